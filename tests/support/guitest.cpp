/*
 * Sets up a main window on a temporary database and drives it as a person would, with keys, clicks
 * and modal dialogs. The fixtures publish their context through one shared pointer, which
 * testContext() hands to the helpers. Nearly everything that has to wait goes through waitFor(),
 * which keeps the event loop running; whenModal() builds on it, and openEntry() on whenModal().
 * The last part measures the visible controls of a window and reports those that are cut, overlap
 * or stick out.
 */
#include "support/guitest.h"

#include "controls.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/uihelpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStyleOption>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Not owned. A fixture sets it when it is made and clears it when it goes, so it is null between
// fixtures.
AppContext *liveContext = nullptr;

} // namespace

AppContext &testContext()
{
    // qFatal ends the program, so the dereference below never meets a null pointer.
    if (!liveContext)
        qFatal("no main window fixture is open");
    return *liveContext;
}

void useSettingsFolder(const QString &folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

OwnTestContext::OwnTestContext()
{
    useSettingsFolder(settingsFolder.path());
    liveContext = &context;
}

OwnTestContext::~OwnTestContext()
{
    // The context is reset in the body, while the members declared after it, such as the printer
    // service, still exist.
    context.reset();
    // A fixture made later may have put its own context here, and that one must stay.
    if (liveContext == &context)
        liveContext = nullptr;
}

MainWindowFixture::MainWindowFixture(bool withPharmacy)
{
    useSettingsFolder(QDir(m_dir.path()).filePath(QStringLiteral("config")));
    liveContext = &m_context;
    // Set before the database and the window are opened, so that both start with the fixed time.
    // m_clock is declared before m_context and therefore outlives it.
    m_context.clock = &m_clock;
    const QString err = m_context.openWorkingDatabase(m_dir.path()).message();
    if (!err.isEmpty())
        qFatal("cannot open the working database: %s", qPrintable(err));
    m_context.userFolder = QDir(m_dir.path()).filePath(QStringLiteral("windir"));
    QDir().mkpath(m_context.userFolder);
    if (withPharmacy) {
        sql(QStringLiteral(
            "insert into PharmInfo (pName, Name, license, tel, Address, bkName, bkMaster, bkNumber, "
            "jibuname, bunName, rgCode) values ('행복약국', '홍길동', '01234', '02-123-4567', "
            "'서울시 서초구 서초대로 1', '국민은행', '홍길동', '123-45-678', '서울', '서초구', '0115')"));
        // The row was inserted with plain SQL, past the pharmacy recordset, so the recordset has
        // to read again before the window is built on it.
        if (const Status reread = m_context.pharmacy->requery(); !reread)
            qFatal("cannot read the pharmacy details: %s", qPrintable(reread.detail()));
    }
    m_window = std::make_unique<MainWindow>(m_context);
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("the main window did not become active");
    waitFor([this] { return m_window->activated(); });
}

MainWindowFixture::~MainWindowFixture()
{
    // The window works on m_context, so it must be gone before the context is reset.
    m_window.reset();
    m_context.reset();
    if (liveContext == &m_context)
        liveContext = nullptr;
}

Database &MainWindowFixture::db() const
{
    return *m_context.database;
}

bool MainWindowFixture::sql(const QString &statement)
{
    QSqlQuery q(m_context.database->handle());
    if (!q.exec(statement)) {
        qWarning() << "set-up statement failed:" << statement << q.lastError().text();
        return false;
    }
    return true;
}

int MainWindowFixture::count(const QString &query)
{
    auto r = m_context.database->singleRow(query);
    // -1 tells a query that gave no row from a count that is really 0.
    return r ? r->value(0).toInt() : -1;
}

void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        // Goes by UTF-16 unit, so a composed syllable such as 가 is one commit. A control character
        // such as a tab fails isPrint() and is sent by one of the other two ways, not as a click
        // of its key.
        if (c.unicode() < 128 && c.isPrint()) {
            QTest::keyClick(w, c.toLatin1());
        } else if (!w->testAttribute(Qt::WA_InputMethodEnabled)) {
            // A box without the input method gets other characters from the keyboard itself (a
            // layout or a scanner that sends them), as key presses.
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        } else {
            QInputMethodEvent ev;
            ev.setCommitString(QString(c));
            QApplication::sendEvent(w, &ev);
        }
    }
}

void pressKey(int key, Qt::KeyboardModifiers mods)
{
    QWidget *w = QApplication::focusWidget();
    // With no focus widget the key goes to the active window; with no active window either,
    // nothing is pressed.
    if (!w)
        w = QApplication::activeWindow();
    if (w)
        QTest::keyClick(w, static_cast<Qt::Key>(key), mods);
}

QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

bool waitFor(const std::function<bool()> &cond, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. It is called again on every round and should have no side effects.
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is waiting; this short pause keeps the loop
        // from spinning.
        QTest::qWait(5);
    }
    return true;
}

void settleEvents()
{
    // A marker posted behind the events that are waiting runs after them; a second one, posted
    // when the first has run, runs after what they posted in turn.
    for (int round = 0; round < 2; ++round) {
        bool reached = false;
        // Declared after `reached`, so it is destroyed first. If the wait times out, its
        // destruction drops the queued call, which can then no longer write to a variable that is
        // gone.
        QObject marker;
        QMetaObject::invokeMethod(
            &marker, [&reached] { reached = true; }, Qt::QueuedConnection);
        if (!waitFor([&reached] { return reached; }))
            qWarning("the event loop did not reach the marker");
    }
}

void whenModal(std::function<void(QWidget *dialog)> steps)
{
    // The timer fires only once an event loop runs, normally the one inside the dialog's exec().
    // The steps are moved into the timer because this function has returned by then; whatever they
    // capture by reference must still be alive.
    QTimer::singleShot(0, [steps = std::move(steps)] {
        QWidget *dlg = nullptr;
        waitFor([&] {
            dlg = QApplication::activeModalWidget();
            return dlg && dlg->isVisible();
        });
        if (!dlg) {
            qWarning("no modal dialog appeared");
            return;
        }
        dlg->activateWindow();
        // The result is not looked at: after two seconds the steps run even if the dialog is not
        // active.
        waitFor([&] { return dlg->isActiveWindow(); }, 2000);
        steps(dlg);
    });
}

QStringList rowNames(Recordset *rs)
{
    PagedQueryModel *m = rs->model();
    // rowCount() covers only the pages fetched so far, so a long list would come back short
    // without this loop.
    while (m->canFetchMore())
        m->fetchMore();
    const int col = rs->columnOf(QStringLiteral("EtcName"));
    QStringList names;
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->index(r, col).data().toString();
    return names;
}

void clickOption(QAbstractButton *option)
{
    // Near the left edge, at half height. The centre of a wide option can lie beyond its caption,
    // where a radio button does not react to a click.
    QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(8, option->height() / 2));
}

void chooseOptionBy(QAbstractButton *option, const QString &way)
{
    if (way == QLatin1String("setChecked")) {
        // This emits toggled() but not clicked(), so code that listens only to clicks is not run.
        option->setChecked(true);
        return;
    }
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(option);
    QAccessibleActionInterface *actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions) {
        qWarning() << "no accessible actions on" << option->objectName();
        return;
    }
    // Any `way` other than "press" ends up as the toggle action.
    actions->doAction(way == QLatin1String("press") ? QAccessibleActionInterface::pressAction()
                                                    : QAccessibleActionInterface::toggleAction());
    // A press is an animated click, done a moment later.
    if (!QTest::qWaitFor([option] { return option->isChecked() && !option->isDown(); }, 5000))
        qWarning() << "option not chosen:" << option->objectName() << way;
}

QStringList totalsOf(MainWindow *w)
{
    QStringList t;
    for (const QString &name : totalLabelNames())
        t << control<QLabel>(w, name)->text();
    return t;
}

bool openEntry(MainWindow *w, bool manual, bool edit, const std::function<void(EntryDialog *)> &steps)
{
    EntryDialog *d = w->entryDialog();
    // `edit` wins over `manual`. The current entry is handed over only for a change and when the
    // window has a list; otherwise the dialog gets no entry.
    d->prepareOpening(edit         ? EntryMode::ChangeEntry
                          : manual ? EntryMode::TypedDrug
                                   : EntryMode::PickedDrug,
                      edit && w->entryRecords() ? EntryStore::current(*w->entryRecords()) : std::nullopt);
    bool ran = false;
    // Must be arranged before exec(), which blocks until the dialog closes. That also keeps the
    // locals captured by reference alive while the steps run.
    whenModal([&](QWidget *) {
        steps(d);
        ran = true;
        if (d->isVisible())
            d->reject();
    });
    const bool saved = d->exec() == QDialog::Accepted;
    w->activateWindow();
    // On failure QVERIFY does a plain `return;`, which a function returning bool cannot contain,
    // so it stands in a void lambda. The failure is recorded and openEntry still returns `saved`.
    [ran] { QVERIFY(ran); }();
    return saved;
}

bool entryCancelled(MainWindow *w)
{
    return w->entryDialog()->result() != QDialog::Accepted;
}

bool lookupShown()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // A closed dialog can still exist as a top-level widget, so being visible is what counts.
        if (qobject_cast<LookupDialog *>(top) && top->isVisible())
            return true;
    }
    return false;
}

MainWindow *MainWindowFixture::openOnEntryTab()
{
    MainWindow *w = window();
    // A name already in the box is kept; only a blank one, or one of spaces alone, is filled.
    if (control<QLineEdit>(w, "pharmacyNameBox")->text().trimmed().isEmpty())
        control<QLineEdit>(w, "pharmacyNameBox")->setText(QStringLiteral("행복약국"));
    control<QTabWidget>(w, "tabs")->setCurrentIndex(1);
    // Comes last because changing the tab can move the focus.
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    return w;
}

namespace {

// The visible controls directly inside `container` and inside its group boxes.
QList<QWidget *> controlsIn(QWidget *container)
{
    QList<QWidget *> found;
    for (QObject *child : container->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // A dialog can be a child of the container and yet a window of its own; it takes no room
        // in this layout.
        if (!w || !w->isVisible() || w->isWindow())
            continue;
        if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QComboBox *>(w) || qobject_cast<QTableView *>(w) || qobject_cast<QGroupBox *>(w)
            || qobject_cast<QProgressBar *>(w))
            found << w;
        // Only group boxes are entered. Controls inside other kinds of container are not found, so
        // such a container has to be passed to layoutProblems() itself.
        if (qobject_cast<QGroupBox *>(w))
            found << controlsIn(w);
    }
    return found;
}

// Why a control does not show what it holds whole, or an empty text.
QString cut(QWidget *w)
{
    const QString name = w->objectName();
    // The first matching type decides, so the special labels are asked before the general QLabel.
    // A type with no branch here, such as a line edit or a progress bar, gives an empty text and
    // is checked only for its place.
    if (auto *value = qobject_cast<FittingLabel *>(w)) {
        if (QFontMetrics(value->shownFont(), value).horizontalAdvance(value->text()) > value->textSpace())
            return name + QStringLiteral(": figure wider than its box");
        // A figure that fits is still reported when it had to be drawn in another font to do so.
        if (value->shownFont() != value->font())
            return name + QStringLiteral(": figure drawn smaller");
    } else if (auto *elided = qobject_cast<ElidedLabel *>(w)) {
        const QFontMetrics m(elided->font(), elided);
        if (elided->textCut() && !elided->shownText().contains(QChar(0x2026)))
            return name + QStringLiteral(": text cut without \"…\"");
        if (m.height() > elided->contentsRect().height())
            return name + QStringLiteral(": text lower than its box");
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        const QRect room = label->contentsRect();
        const QFontMetrics m(label->font(), label);
        // Wrapped text is laid out in the real width, so too much of it shows as extra height.
        // Other text gets a huge rectangle and is measured at full length: a caption 130 wide in a
        // room of 100 is cut.
        const QRect needed = label->wordWrap() ? m.boundingRect(room, Qt::TextWordWrap, label->text())
                                               : m.boundingRect(QRect(0, 0, 100000, 100000), 0, label->text());
        if (needed.width() > room.width() || needed.height() > room.height())
            return name + QStringLiteral(": caption cut");
    } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        if (radio->sizeHint().width() > radio->width() || radio->sizeHint().height() > radio->height())
            return name + QStringLiteral(": option cut");
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
        const QFontMetrics m(button->font(), button);
        // Leaves two pixels free on each side: contents of 80 x 24 give a room of 76 x 20.
        const QRect room = button->contentsRect().adjusted(2, 2, -2, -2);
        // A WrapButton's caption is meant to stand on two lines.
        const QRect needed = qobject_cast<WrapButton *>(button)
            ? m.boundingRect(room, Qt::TextWordWrap | Qt::AlignCenter, button->text())
            : QRect(0, 0, m.horizontalAdvance(button->text()), m.height());
        if (needed.width() > room.width() || needed.height() > room.height())
            return name + QStringLiteral(": button caption cut");
    } else if (auto *box = qobject_cast<QComboBox *>(w)) {
        // Every choice fits, not only the one shown now.
        QStyleOptionComboBox option;
        option.initFrom(box);
        // The edit field is the part left beside the arrow, so it is narrower than the box.
        const QRect room
            = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        for (int i = 0; i < box->count(); ++i)
            if (QFontMetrics(box->font(), box).horizontalAdvance(box->itemText(i)) > room.width())
                return name + QStringLiteral(": choice cut: ") + box->itemText(i);
    } else if (auto *frame = qobject_cast<QGroupBox *>(w)) {
        if (frame->minimumSizeHint().width() > frame->width())
            return name + QStringLiteral(": title or contents cut");
    } else if (auto *grid = qobject_cast<QTableView *>(w)) {
        const QHeaderView *header = grid->horizontalHeader();
        for (int c = 0; grid->model() && c < header->count(); ++c) {
            // A hidden section has size 0, so its caption would always count as cut.
            if (header->isSectionHidden(c))
                continue;
            const QString caption = grid->model()->headerData(c, Qt::Horizontal).toString();
            // Four pixels are kept free: a caption 58 wide passes in a column of 62 and is
            // reported in one of 61.
            if (QFontMetrics(header->font()).horizontalAdvance(caption) > header->sectionSize(c) - 4)
                return name + QStringLiteral(": column caption cut: ") + caption;
        }
    }
    return QString();
}

} // namespace

QStringList layoutProblems(QWidget *container)
{
    QStringList problems;
    const QList<QWidget *> shown = controlsIn(container);
    for (QWidget *a : shown) {
        if (const QString c = cut(a); !c.isEmpty())
            problems << c;
        // Tested twice, in the container's coordinates and in the parent's, because a control can
        // leave its group box and still lie within the container.
        if (!container->rect().contains(QRect(a->mapTo(container, QPoint(0, 0)), a->size()))
            || !a->parentWidget()->rect().contains(a->geometry()))
            problems << a->objectName()
                    + QStringLiteral(": outside its window or frame (%1,%2 %3x%4 in %5x%6)")
                          .arg(a->x())
                          .arg(a->y())
                          .arg(a->width())
                          .arg(a->height())
                          .arg(a->parentWidget()->width())
                          .arg(a->parentWidget()->height());
        for (QWidget *b : shown)
            if (a < b && a->parentWidget() == b->parentWidget() && a->geometry().intersects(b->geometry()))
                problems << a->objectName() + QStringLiteral(" overlaps ") + b->objectName();
    }
    return problems;
}
