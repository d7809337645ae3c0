// Tab 0: the pharmacy's details. The boxes are filled in order with Enter (or the Down arrow);
// Text1(0) searches the association's sub-chapters through the lookup dialog, and the last box
// saves the one row of PharmInfo and opens the entry tab.
#include "gui/main/mainwindow.h"

#include "core/storage/database.h"
#include "core/text/bytetext.h"
#include "core/text/failuretext.h"
#include "gui/appcontext.h"
#include "gui/inputmethod.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/services.h"
#include "gui/uihelpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>

namespace {

const QString kChooseSubChapter = QStringLiteral("분회명을 입력하십시오");
const QString kRequired = QStringLiteral("약국정보는 필수 입력사항입니다!");
const QString kDigitsOnly = QStringLiteral("면허번호는 숫자만 입력할 수 있습니다.!");
const QString kNoSubChapter = QStringLiteral("검색한 분회명이 없습니다");
const QString kSaveCancelled = QStringLiteral("저장이 취소되었습니다.");
const QString kEnterPharmacyFirst = QStringLiteral("약국정보를 반드시 입력하시기 바랍니다.");

// The box's MaxLength, or 0 when none was set (QLineEdit's default is its largest value).
int LimitOf(const QLineEdit *box)
{
    return box->maxLength() < 32767 ? box->maxLength() : 0;
}

bool OnlyAsciiDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Every column gets a text, an empty one where nothing was entered: never a null.
QVariant Stored(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

} // namespace

// The message that keeps the focus in Text1(index), or an empty text when the box may be left.
static QString BoxProblem(const MainWindow &w, int index)
{
    if (index < 0 || index > 8)
        return QString();
    const QString text = w.Text1[static_cast<size_t>(index)]->text().trimmed();
    if (index == 0)
        return w.Label3[0]->text().trimmed().isEmpty() ? kChooseSubChapter : QString();
    if (index >= 1 && index <= 5 && text.isEmpty())
        return kRequired;
    if (index == 3 && !OnlyAsciiDigits(text))
        return kDigitsOnly;
    return QString();
}

void MainWindow::ConnectPharmacy()
{
    // Every connection lives in m_pharmacyWatch, which goes with the window's own members, so
    // that the controls' removal at the end (focus and tab changes) never reaches this tab's code.
    QObject *ctx = &m_pharmacyWatch;
    WatchInputMethod();
    for (size_t i = 0; i < Text1.size(); ++i) {
        QLineEdit *box = Text1[i];
        // The focus colour's own filter runs first: the one installed last is asked first.
        box->installEventFilter(this);
        AttachFocusColor(box, TooltipColor());
        // Only typing counts as a change: filling the boxes from the database never advances.
        connect(box, &QLineEdit::textEdited, ctx, [this, i] { Text1Change(static_cast<int>(i)); });
    }
    // The license, telephone and account numbers take digits and signs as typed, never Hangul.
    for (QLineEdit *box : {Text1[3], Text1[4], Text1[8]})
        TurnOffInputMethod(box);
    // The chosen sub-chapter's fields keep their text off the border.
    for (QLabel *shown : Label3)
        shown->setIndent(Tw(45));
    connect(Command9, &QPushButton::clicked, ctx, [this] { Command9Click(); });
    connect(SSTab1, &QTabWidget::currentChanged, ctx, [this](int index) { PharmacyTabChanged(index); });
    connect(qApp, &QApplication::focusChanged, ctx,
            [this](QWidget *old, QWidget *now) { PharmacyFocusChanged(old, now); });
    m_pharmacyPrevTab = SSTab1->currentIndex();
}

bool MainWindow::PharmacyEvent(QObject *obj, QEvent *e)
{
    int index = -1;
    for (size_t i = 0; i < Text1.size(); ++i) {
        if (obj == Text1[i])
            index = static_cast<int>(i);
    }
    if (index < 0)
        return false;
    QLineEdit *box = Text1[static_cast<size_t>(index)];
    if (e->type() == QEvent::FocusIn) {
        // At once, after the box's own focus handling: a selection made later would move the
        // cursor under a syllable that the input method has begun composing here meanwhile.
        static_cast<QObject *>(box)->event(e);
        SelectTrimmedText(box);
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        // The key itself decides, whatever modifier is held with it.
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Down) {
            Text1KeyDown(index);
            return true;
        }
    }
    return false;
}

void MainWindow::Text1KeyDown(int index)
{
    if (index == 0) {
        SubChapterSearch();
    } else if (index >= 1 && index <= 5) {
        if (Text1[static_cast<size_t>(index)]->text().trimmed().isEmpty()) {
            Messages().inform(this, kRequired, QString(), MsgIcon::Warning);
            activateWindow();
            Text1[static_cast<size_t>(index)]->setFocus();
        } else {
            Text1[static_cast<size_t>(index) + 1]->setFocus();
        }
    } else if (index == 6 || index == 7) {
        Text1[static_cast<size_t>(index) + 1]->setFocus();
    } else if (index == 8) {
        if (SavePharmInfo())
            ShowEntryTab();
    }
}

void MainWindow::Text1Change(int index)
{
    QLineEdit *box = Text1[static_cast<size_t>(index)];
    const int limit = LimitOf(box);
    if (limit <= 0 || box->text().trimmed().size() != limit)
        return;
    AdvanceWhenFull(box, [this, index](Qt::FocusReason reason) {
        if (index == 8) {
            if (SavePharmInfo())
                ShowEntryTab();
        } else {
            // Text1(0) moves on without a search; leaving it is then refused until a sub-chapter
            // is chosen.
            Text1[static_cast<size_t>(index) + 1]->setFocus(reason);
        }
    });
}

void MainWindow::SubChapterSearch()
{
    const QString text = Text1[0]->text().trimmed();
    auto rs = Recordset::openQuery(
        *Module1.DrugDb, QStringLiteral("Select * From rgCode Where ") + ContainsCondition(QStringLiteral("bunName")),
        {text});
    if (!rs->isValid()) {
        Messages().inform(this, FailureText(FailedTask::Read, rs->lastError()), QString(), MsgIcon::Critical);
        activateWindow();
        Text1[0]->setFocus();
        return;
    }
    Module1.LookupRs = std::move(rs);
    Recordset *found = Module1.LookupRs.get();
    if (found->recordCount() == 0) {
        Messages().inform(this, kNoSubChapter, QString(), MsgIcon::Information);
        activateWindow();
        Text1[0]->setFocus();
        return;
    }
    const bool picked = RunLookup(found, false);
    SSTab1->setCurrentIndex(0);
    activateWindow();
    if (!picked) {
        // SelectedRgCode keeps its value: the save stores whatever was chosen last.
        Label3[0]->clear();
        Label3[1]->clear();
        Text1[0]->setFocus();
        return;
    }
    Label3[0]->setText(found->text(QStringLiteral("jibuName")));
    Label3[1]->setText(found->text(QStringLiteral("bunName")));
    SelectedRgCode = found->text(QStringLiteral("rgCode"));
    Text1[1]->setFocus();
}

void MainWindow::PharmacyFocusChanged(QWidget *old, QWidget *now)
{
    // While a refused box gets its focus back (and while its message is up) nothing is checked.
    if (m_pharmacyValidating)
        return;
    int from = -1;
    int to = -1;
    for (size_t i = 0; i < Text1.size(); ++i) {
        if (old == Text1[i])
            from = static_cast<int>(i);
        if (now == Text1[i])
            to = static_cast<int>(i);
    }
    // Only a move to another control of this window leaves a box; a dialog or another window
    // taking the focus does not.
    if (!now || now->window() != this)
        return;
    if (from >= 0 && now != old) {
        const QString problem = BoxProblem(*this, from);
        if (!problem.isEmpty()) {
            RefuseLeaving(from, problem);
            return;
        }
    }
    m_pharmacyBox = to;
}

void MainWindow::RefuseLeaving(int index, const QString &message)
{
    m_pharmacyValidating = true;
    m_pharmacyBox = index;
    const int refusal = ++m_pharmacyRefusal;
    // Qt has already moved the focus: tell the user, then give it back, once the move is done.
    QTimer::singleShot(0, &m_pharmacyWatch, [this, index, message, refusal] {
        if (!m_pharmacyValidating || refusal != m_pharmacyRefusal)
            return; // the tab guard spoke instead
        Messages().inform(this, message, QString(), MsgIcon::Warning);
        if (SSTab1->currentIndex() != 0)
            SSTab1->setCurrentIndex(0);
        activateWindow();
        Text1[static_cast<size_t>(index)]->setFocus();
        m_pharmacyBox = index;
        m_pharmacyValidating = false;
    });
}

void MainWindow::PharmacyTabChanged(int index)
{
    const int from = m_pharmacyPrevTab;
    m_pharmacyPrevTab = index;
    if (from != 0 || index == 0)
        return; // a change that starts from tab 1 is never stopped
    if (!Module1.PharmInfoRs || Module1.PharmInfoRs->recordCount() == 0) {
        // Nothing stored yet: this message says what is missing, and it replaces the refusal of
        // the box that was left, if any.
        m_pharmacyValidating = true;
        ++m_pharmacyRefusal;
        Messages().inform(this, kEnterPharmacyFirst, QString(), MsgIcon::Warning);
        SSTab1->setCurrentIndex(0);
        activateWindow();
        Text1[0]->setFocus();
        m_pharmacyBox = 0;
        m_pharmacyValidating = false;
        return;
    }
    if (m_pharmacyValidating) {
        // A box of tab 0 refused to be left: its message follows and tab 0 comes back.
        SSTab1->setCurrentIndex(0);
        return;
    }
    // The focus may have left the box without a move to another control (the page was hidden).
    const QString problem = BoxProblem(*this, m_pharmacyBox);
    if (!problem.isEmpty()) {
        RefuseLeaving(m_pharmacyBox, problem);
        SSTab1->setCurrentIndex(0);
    }
}

void MainWindow::ShowEntryTab()
{
    SSTab1->setCurrentIndex(1);
    // The tab guard may have brought tab 0 back and placed the focus there.
    if (SSTab1->currentIndex() == 1)
        Text2[0]->setFocus();
}

void MainWindow::Command9Click()
{
    // A click that left a box that refused to be left does not count: the box keeps the focus.
    if (m_pharmacyValidating || !BoxProblem(*this, m_pharmacyBox).isEmpty())
        return;
    if (SavePharmInfo())
        ShowEntryTab();
}

void MainWindow::LoadPharmInfo()
{
    Recordset *rs = Module1.PharmInfoRs.get();
    if (!rs)
        return;
    rs->moveFirst();
    if (!rs->hasCurrent())
        return;
    // setText is not typing: textEdited stays silent, so nothing advances or saves here.
    const char *const fields[] = {"pName", "Name", "license", "tel", "Address", "bkName", "bkMaster", "bkNumber"};
    for (size_t i = 0; i < 8; ++i)
        Text1[i + 1]->setText(rs->text(QLatin1String(fields[i])));
    Label3[0]->setText(rs->text(QStringLiteral("jibuname")));
    Label3[1]->setText(rs->text(QStringLiteral("bunName")));
    SelectedRgCode = rs->text(QStringLiteral("rgCode"));
}

bool MainWindow::SavePharmInfo()
{
    // The boxes in their order: the first that refuses keeps the focus, as if it were left.
    for (int i = 0; i < static_cast<int>(Text1.size()); ++i) {
        const QString problem = BoxProblem(*this, i);
        if (problem.isEmpty())
            continue;
        m_pharmacyValidating = true;
        ++m_pharmacyRefusal; // a refusal still on its way is replaced by this one
        Messages().inform(this, problem, QString(), MsgIcon::Warning);
        SSTab1->setCurrentIndex(0);
        activateWindow();
        Text1[static_cast<size_t>(i)]->setFocus();
        m_pharmacyBox = i;
        m_pharmacyValidating = false;
        return false;
    }
    Recordset *rs = Module1.PharmInfoRs.get();
    auto cancelled = [this](const QString &engineError = QString()) {
        Messages().inform(this, engineError.isEmpty() ? kSaveCancelled : FailureText(kSaveCancelled, engineError),
                          QString(), MsgIcon::Warning);
        return true;
    };
    if (!rs || !Module1.DrugDb)
        return cancelled();
    auto field = [this](int index, int width) {
        return Stored(FitBytes(Text1[static_cast<size_t>(index)]->text().trimmed(), width));
    };
    // The license number is padded on the left with "0" to five characters.
    const QString license = Text1[3]->text().trimmed();
    if (license.size() > 5)
        return cancelled();
    const FieldValues values = {
        {QStringLiteral("pName"), field(1, 20)},
        {QStringLiteral("Name"), field(2, 20)},
        {QStringLiteral("rgCode"), Stored(SelectedRgCode)},
        {QStringLiteral("jibuname"), Stored(FitBytes(Label3[0]->text().trimmed(), 4))},
        {QStringLiteral("bunName"), Stored(FitBytes(Label3[1]->text().trimmed(), 12))},
        {QStringLiteral("license"), Stored(QString(5 - license.size(), QLatin1Char('0')) + FitBytes(license, 5))},
        {QStringLiteral("tel"), field(4, 15)},
        {QStringLiteral("Address"), field(5, 100)},
        {QStringLiteral("bkName"), field(6, 10)},
        {QStringLiteral("bkMaster"), field(7, 20)},
        {QStringLiteral("bkNumber"), field(8, 20)},
    };
    bool ok = false;
    if (rs->recordCount() > 0) {
        rs->moveFirst();
        const qint64 rowid = rs->currentRowid();
        ok = rowid >= 0 && Module1.DrugDb->update(QStringLiteral("PharmInfo"), rowid, values);
    } else {
        ok = Module1.DrugDb->insert(QStringLiteral("PharmInfo"), values).has_value();
    }
    if (!ok)
        return cancelled(Module1.DrugDb->lastError());
    rs->requery(); // Data3 shows the stored row
    return true;
}
