#include "gui/inputmethod.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// How long a full box waits for the input method's next word before it moves on, and how long a
// second copy of a syllable committed at a focus change is looked out for. The input method's
// messages follow each other within milliseconds; these only bound the wait.
constexpr int kSettleMs = 250;
constexpr int kSecondCopyMs = 1500;
// How long the typing past a full box may pause in the middle of a syllable before the syllable
// is taken as it stands and the focus follows it: longer than a pause between two letters.
constexpr int kComposedPauseMs = 1000;

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

bool isFull(const QLineEdit *box)
{
    const int limit = box->maxLength();
    return limit > 0 && limit < 32767 && box->isEnabled() && box->text().trimmed().size() == limit;
}

class InputMethodGuard : public QObject
{
public:
    explicit InputMethodGuard(QObject *parent) : QObject(parent)
    {
        m_settle.setSingleShot(true);
        m_settle.setInterval(kSettleMs);
        connect(&m_settle, &QTimer::timeout, this, [this] { settled(); });
        m_overflowEnd.setSingleShot(true);
        connect(&m_overflowEnd, &QTimer::timeout, this, [this] { overflowPaused(); });
    }

    bool eventFilter(QObject *obj, QEvent *e) override
    {
        auto *w = qobject_cast<QWidget *>(obj);
        if (!w)
            return false;
        switch (e->type()) {
        case QEvent::InputMethodQuery:
            return answerQuery(w, static_cast<QInputMethodQueryEvent *>(e));
        case QEvent::InputMethod:
            return inputMethodEvent(w, static_cast<QInputMethodEvent *>(e));
        case QEvent::KeyPress:
            return keyPressed(w, static_cast<QKeyEvent *>(e));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            pressed(w);
            return false;
        case QEvent::FocusAboutToChange:
            if (w == m_composing && !m_carrying)
                commitComposition();
            return false;
        case QEvent::FocusOut:
            focusLeft(w, static_cast<QFocusEvent *>(e)->reason());
            return false;
        default:
            return false;
        }
    }

    bool composing(const QWidget *box) const { return box && box == m_composing && !m_preedit.isEmpty(); }
    bool waiting() const { return m_settle.isActive() || m_overflowEnd.isActive(); }

    void advance(QLineEdit *box, QWidget *next, std::function<void(Qt::FocusReason)> move)
    {
        if (box != m_delivering) {
            move(Qt::OtherFocusReason);
            return;
        }
        m_pendingBox = box;
        m_pendingNext = next;
        m_pendingMove = std::move(move);
        m_settle.start();
    }

private:
    // A line edit tells the input method that it takes it whenever it is editable, whatever its
    // attribute says; the platform asks before every key. A box without it says no.
    static bool answerQuery(QWidget *w, QInputMethodQueryEvent *query)
    {
        if (w->testAttribute(Qt::WA_InputMethodEnabled) || !(query->queries() & Qt::ImEnabled))
            return false;
        static_cast<QObject *>(w)->event(query);
        query->setValue(Qt::ImEnabled, false);
        return true;
    }

    bool inputMethodEvent(QWidget *w, QInputMethodEvent *ev)
    {
        const QString commit = ev->commitString();
        const QString preedit = ev->preeditString();
        const bool empty = commit.isEmpty() && preedit.isEmpty() && ev->replacementLength() == 0;

        // A box that takes no input method gets nothing from it: a syllable that was still being
        // composed when the focus came here is dropped, never split over two boxes.
        if (!w->testAttribute(Qt::WA_InputMethodEnabled)) {
            if (!empty)
                m_secondCopy.clear();
            if (w == m_composing)
                forgetComposition();
            return true;
        }

        // What is typed past a full box goes to the box after it.
        if (w == m_overflowFrom) {
            overflow(ev);
            return true;
        }

        // ibus commits a syllable again after the focus moved on (its reset commits what the
        // toolkit already committed): that second copy lands wherever the focus is now.
        if (!m_secondCopy.isEmpty()) {
            const bool inTime = m_secondCopyClock.elapsed() <= kSecondCopyMs;
            const bool isCopy = inTime && preedit.isEmpty() && ev->replacementLength() == 0 && commit == m_secondCopy;
            // Expected no longer once its time is over, once it came, or once other text came.
            if (!inTime || isCopy || !empty)
                m_secondCopy.clear();
            if (isCopy)
                return true;
        }

        // The next syllable starts while a full box waits to move on: it belongs to the next box.
        if (w == m_pendingBox && !preedit.isEmpty() && commit.isEmpty() && !m_carrying) {
            if (m_pendingNext)
                startOverflow(m_pendingBox, ev);
            else
                carryOn(w, ev);
            return true;
        }

        auto *box = qobject_cast<QLineEdit *>(w);
        if (!box)
            return false;
        const QString before = w == m_composing ? m_preedit : QString();
        QPointer<QWidget> outer = m_delivering;
        m_delivering = box;
        static_cast<QObject *>(box)->event(ev);
        m_delivering = outer;

        if (!preedit.isEmpty()) {
            m_composing = box;
            m_preedit = preedit;
            m_lastCommitBox = nullptr;
        } else if (w == m_composing) {
            forgetComposition();
        }
        if (!commit.isEmpty() && preedit.isEmpty()) {
            m_lastCommitBox = box;
            m_lastCommit = commit;
            m_lastCommitWasComposed = commit == before;
        }
        // One event that committed a syllable, filled the box and began the next one.
        if (box == m_pendingBox && !preedit.isEmpty() && !m_carrying) {
            QInputMethodEvent clear;
            static_cast<QObject *>(box)->event(&clear);
            forgetComposition();
            QInputMethodEvent next(preedit, ev->attributes());
            if (m_pendingNext)
                startOverflow(box, &next);
            else
                carryOn(box, &next);
        }
        return true;
    }

    // The full box keeps the focus, so that the input method goes on composing; the syllable is
    // shown in the next box. A next box that takes no Hangul gets nothing of it: the syllable is
    // refused there as any key it does not take.
    void startOverflow(QLineEdit *from, QInputMethodEvent *preeditEvent)
    {
        m_overflowFrom = from;
        m_overflowTo = m_pendingNext;
        m_overflowRefused = m_pendingNext && !m_pendingNext->testAttribute(Qt::WA_InputMethodEnabled);
        // What is typed there replaces its text, as when the focus arrives in it.
        if (auto *next = qobject_cast<QLineEdit *>(m_pendingNext); next && !m_overflowRefused)
            next->selectAll();
        m_overflowMove = std::move(m_pendingMove);
        clearPending();
        m_lastCommitBox = nullptr;
        overflow(preeditEvent);
    }

    // An event of the input method for the full box, handed to the next one: it shows what is
    // composed and takes what is committed. The input method commits a syllable as the next one
    // begins, in an event of its own just before it: so only when nothing more comes for a moment
    // is the typing paused, and the focus follows it to the next box.
    void overflow(QInputMethodEvent *ev)
    {
        QPointer<QLineEdit> from = m_overflowFrom;
        QPointer<QWidget> to = m_overflowTo;
        const QString &preedit = ev->preeditString();
        const QString &commit = ev->commitString();
        if (to && !m_overflowRefused) {
            QInputMethodEvent shown(preedit,
                                    preedit.isEmpty() ? QList<QInputMethodEvent::Attribute>() : ev->attributes());
            shown.setCommitString(commit);
            QPointer<QWidget> outer = m_delivering;
            m_delivering = to;
            static_cast<QObject *>(to.data())->event(&shown);
            m_delivering = outer;
            if (!commit.isEmpty())
                m_overflowCommit = commit;
        }
        if (!preedit.isEmpty()) {
            m_composing = from;
            m_preedit = preedit;
            m_overflowEnd.start(kComposedPauseMs);
            return;
        }
        if (from && m_composing == from)
            forgetComposition();
        m_overflowEnd.start(kSettleMs);
    }

    // The typing past the full box paused: a syllable still composed is taken as it stands, and
    // the focus follows the typing to the next box.
    void overflowPaused()
    {
        if (!m_overflowFrom)
            return;
        if (composing(m_overflowFrom))
            commitComposition();
        if (m_overflowFrom)
            finishOverflow();
    }

    void finishOverflow()
    {
        QPointer<QLineEdit> from = m_overflowFrom;
        std::function<void(Qt::FocusReason)> move = m_overflowMove;
        QPointer<QWidget> to = endOverflow();
        if (from && from->hasFocus() && to && move)
            followTyping(to, move);
    }

    // Moves the focus to the next box, where the typing went: what was typed there stays as it is,
    // with the cursor after it, so that typing goes on and Backspace takes back its last character.
    // A box that refused the typing is entered as by any move.
    void followTyping(QWidget *to, const std::function<void(Qt::FocusReason)> &move)
    {
        auto *box = qobject_cast<QLineEdit *>(to);
        const bool typedThere = box && to->testAttribute(Qt::WA_InputMethodEnabled);
        const int cursor = box ? box->cursorPosition() : 0;
        const QString last = m_overflowLastCommit;
        m_overflowLastCommit.clear();
        move(Qt::OtherFocusReason);
        if (typedThere && box->hasFocus()) {
            box->deselect();
            box->setCursorPosition(cursor);
        }
        // ibus commits the last syllable once more when the focus has moved on.
        if (!last.isEmpty())
            expectSecondCopy(last);
    }

    // Ends the typing past a full box; gives the box it went to.
    QPointer<QWidget> endOverflow()
    {
        m_overflowEnd.stop();
        m_overflowLastCommit = m_overflowRefused ? QString() : m_overflowCommit;
        m_overflowCommit.clear();
        QPointer<QWidget> to = m_overflowTo;
        m_overflowFrom = nullptr;
        m_overflowTo = nullptr;
        m_overflowMove = nullptr;
        // Whatever the next box still shows of a composition goes.
        if (to && !m_overflowRefused) {
            QInputMethodEvent clear;
            static_cast<QObject *>(to.data())->event(&clear);
        }
        m_overflowRefused = false;
        return to;
    }

    // Moves the focus on from the full box without letting the input method commit, so that the
    // syllable it composes goes on in the next box, which then shows it.
    void carryOn(QWidget *from, QInputMethodEvent *preeditEvent)
    {
        std::function<void(Qt::FocusReason)> move = std::move(m_pendingMove);
        clearPending();
        m_carrying = true;
        move(Qt::PopupFocusReason);
        m_carrying = false;
        QWidget *now = QApplication::focusWidget();
        if (!now || now == from)
            return;
        if (!now->testAttribute(Qt::WA_InputMethodEnabled)) {
            // The next box takes no Hangul: the syllable is dropped.
            QGuiApplication::inputMethod()->reset();
            return;
        }
        QInputMethodEvent moved(preeditEvent->preeditString(), preeditEvent->attributes());
        QCoreApplication::sendEvent(now, &moved);
    }

    bool keyPressed(QWidget *w, QKeyEvent *ke)
    {
        const int key = ke->key();
        // A key after a commit was the key that committed; the commit was no flush.
        if (w == m_lastCommitBox)
            m_lastCommitBox = nullptr;
        // Enter, Down and the like make their own move from a full box.
        if (w == m_pendingBox && isNavigationKey(key))
            clearPending();
        // A key that reaches the full box while the typing goes on past it belongs to the next box,
        // where the user sees the typing: the syllable is committed there, the focus moves there,
        // and the key goes on from there (Backspace takes back the last character typed there).
        // Past a box that refused the syllable, Backspace stays in the full box, where the typing
        // stood.
        if (w == m_overflowFrom && endsTypingPast(ke)) {
            QPointer<QWidget> to = m_overflowTo;
            std::function<void(Qt::FocusReason)> move = m_overflowMove;
            const bool refused = m_overflowRefused;
            commitComposition();
            if (m_overflowFrom)
                endOverflow();
            if (refused && key == Qt::Key_Backspace)
                return false;
            if (to && move) {
                followTyping(to, move);
                if (QWidget *now = QApplication::focusWidget(); now && now == to) {
                    QKeyEvent again(ke->type(), key, ke->modifiers(), ke->text(), ke->isAutoRepeat(),
                                    static_cast<ushort>(ke->count()));
                    QCoreApplication::sendEvent(now, &again);
                }
            }
            return true;
        }
        return false;
    }

    // A key that the input method handed on: a move, Backspace or a character of its own (a digit
    // or a space in Hangul mode). Shift and the like are part of the typing.
    static bool endsTypingPast(const QKeyEvent *ke)
    {
        if (isNavigationKey(ke->key()) || ke->key() == Qt::Key_Backspace)
            return true;
        const QString text = ke->text();
        return !text.isEmpty() && text.at(0).isPrint();
    }

    void pressed(QWidget *w)
    {
        // A click elsewhere, also on a control that takes no focus (a tab), commits the syllable
        // into the box where it was typed before anything else happens.
        if (!m_composing || w == m_composing || m_composing->isAncestorOf(w))
            return;
        commitComposition();
    }

    void commitComposition()
    {
        QPointer<QWidget> box = m_composing;
        const QString text = m_preedit;
        if (!box || text.isEmpty())
            return;
        // ibus hands over the syllable on a commit; fcitx5 only on a reset, and a syllable that
        // arrived from here first would come twice.
        QGuiApplication::inputMethod()->commit();
        if (box && box == m_composing)
            QGuiApplication::inputMethod()->reset();
        if (box && box == m_composing) {
            // The platform did not deliver it: the box gets its syllable from here.
            QInputMethodEvent ev;
            ev.setCommitString(text);
            QCoreApplication::sendEvent(box, &ev);
            if (box == m_composing)
                forgetComposition();
        }
        expectSecondCopy(text);
        m_lastCommitBox = nullptr;
    }

    void focusLeft(QWidget *w, Qt::FocusReason reason)
    {
        if (w == m_pendingBox && !m_carrying)
            clearPending();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return;
        if (w == m_overflowFrom)
            endOverflow();
        // The toolkit commits a composed syllable as the focus leaves (as a click does); ibus
        // then sends it once more.
        if (w == m_lastCommitBox && m_lastCommitWasComposed)
            expectSecondCopy(m_lastCommit);
        if (w == m_lastCommitBox)
            m_lastCommitBox = nullptr;
        if (w == m_composing)
            forgetComposition();
    }

    void expectSecondCopy(const QString &text)
    {
        m_secondCopy = text;
        m_secondCopyClock.start();
    }

    void settled()
    {
        QPointer<QLineEdit> box = m_pendingBox;
        std::function<void(Qt::FocusReason)> move = std::move(m_pendingMove);
        clearPending();
        if (box && box->hasFocus() && !composing(box) && isFull(box) && move)
            move(Qt::OtherFocusReason);
    }

    void clearPending()
    {
        m_settle.stop();
        m_pendingBox = nullptr;
        m_pendingNext = nullptr;
        m_pendingMove = nullptr;
    }

    void forgetComposition()
    {
        m_composing = nullptr;
        m_preedit.clear();
    }

    QPointer<QWidget> m_composing;
    QString m_preedit;
    QPointer<QWidget> m_delivering;
    bool m_carrying = false;

    QPointer<QWidget> m_lastCommitBox;
    QString m_lastCommit;
    bool m_lastCommitWasComposed = false;

    QString m_secondCopy;
    QElapsedTimer m_secondCopyClock;

    QPointer<QLineEdit> m_pendingBox;
    QPointer<QWidget> m_pendingNext;
    std::function<void(Qt::FocusReason)> m_pendingMove;
    QTimer m_settle;

    // A full box that keeps the focus while the syllable typed past it is shown in, and committed
    // to, the box after it.
    QPointer<QLineEdit> m_overflowFrom;
    QPointer<QWidget> m_overflowTo;
    std::function<void(Qt::FocusReason)> m_overflowMove;
    QTimer m_overflowEnd;
    QString m_overflowCommit; // the last syllable committed to the next box
    // The next box takes no Hangul: what is composed past the full box goes nowhere.
    bool m_overflowRefused = false;
    QString m_overflowLastCommit; // m_overflowCommit of the typing just ended
};

InputMethodGuard *guard()
{
    static QPointer<InputMethodGuard> guard;
    if (!guard && qApp) {
        guard = new InputMethodGuard(qApp);
        qApp->installEventFilter(guard);
    }
    return guard;
}

} // namespace

void watchInputMethod()
{
    guard();
}

bool isComposing(const QWidget *box)
{
    InputMethodGuard *g = guard();
    return g && g->composing(box);
}

bool advanceWaiting()
{
    InputMethodGuard *g = guard();
    return g && g->waiting();
}

void turnOffInputMethod(QWidget *box)
{
    guard();
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    box->setInputMethodHints(box->inputMethodHints() | Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
}

void advanceWhenFull(QLineEdit *box, QWidget *next, std::function<void(Qt::FocusReason)> move)
{
    if (InputMethodGuard *g = guard())
        g->advance(box, next, std::move(move));
    else
        move(Qt::OtherFocusReason);
}
