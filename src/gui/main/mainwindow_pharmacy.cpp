// Tab 0: the pharmacy's details. The boxes are filled in order with Enter (or the Down arrow);
// subChapterSearchBox searches the association's sub-chapters through the lookup dialog, and the last box
// saves the one row of PharmInfo and opens the entry tab.
#include "gui/main/mainwindow.h"

#include "core/storage/database.h"
#include "core/storage/lookupstores.h"
#include "core/storage/pharmacystore.h"
#include "core/storage/tables.h"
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

#include <utility>

namespace {

const QString kChooseSubChapter = QStringLiteral("분회명을 입력하십시오");
const QString kRequired = QStringLiteral("약국정보는 필수 입력사항입니다!");
const QString kDigitsOnly = QStringLiteral("면허번호는 숫자만 입력할 수 있습니다.!");
const QString kNoSubChapter = QStringLiteral("검색한 분회명이 없습니다");
const QString kSaveCancelled = QStringLiteral("저장이 취소되었습니다.");
const QString kEnterPharmacyFirst = QStringLiteral("약국정보를 반드시 입력하시기 바랍니다.");

// The box's MaxLength, or 0 when none was set (QLineEdit's default is its largest value).
int limitOf(const QLineEdit *box)
{
    return box->maxLength() < 32767 ? box->maxLength() : 0;
}

bool onlyAsciiDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

// The message that keeps the focus in a pharmacy box, or an empty text when the box may be left.
QString MainWindow::pharmacyBoxProblem(const QLineEdit *box) const
{
    if (!box)
        return QString();
    const QString text = box->text().trimmed();
    if (box == subChapterSearchBox)
        return chapterLabel->text().trimmed().isEmpty() ? kChooseSubChapter : QString();
    if (requiredPharmacyBoxes().contains(box) && text.isEmpty())
        return kRequired;
    if (box == licenseBox && !onlyAsciiDigits(text))
        return kDigitsOnly;
    return QString();
}

QList<QLineEdit *> MainWindow::pharmacyBoxOrder() const
{
    return {subChapterSearchBox, pharmacyNameBox, pharmacistBox, licenseBox,    telephoneBox,
            addressBox,          bankNameBox,     bankHolderBox, bankAccountBox};
}

QList<const QLineEdit *> MainWindow::requiredPharmacyBoxes() const
{
    return {pharmacyNameBox, pharmacistBox, licenseBox, telephoneBox, addressBox};
}

QLineEdit *MainWindow::pharmacyBox(const QObject *obj) const
{
    for (QLineEdit *box : pharmacyBoxOrder()) {
        if (obj == box)
            return box;
    }
    return nullptr;
}

QLineEdit *MainWindow::nextPharmacyBox(const QLineEdit *box) const
{
    const QList<QLineEdit *> order = pharmacyBoxOrder();
    const qsizetype at = order.indexOf(box);
    return at >= 0 && at + 1 < order.size() ? order.at(at + 1) : nullptr;
}

void MainWindow::connectPharmacy()
{
    // Every connection lives in m_pharmacyWatch, which goes with the window's own members, so
    // that the controls' removal at the end (focus and tab changes) never reaches this tab's code.
    QObject *ctx = &m_pharmacyWatch;
    watchInputMethod();
    for (QLineEdit *box : pharmacyBoxOrder()) {
        // The focus colour's own filter runs first: the one installed last is asked first.
        box->installEventFilter(this);
        attachFocusColor(box, tooltipColor());
        // Only typing counts as a change: filling the boxes from the database never advances.
        connect(box, &QLineEdit::textEdited, ctx, [this, box] { pharmacyBoxEdited(box); });
    }
    // The license, telephone and account numbers take digits and signs as typed, never Hangul.
    for (QLineEdit *box : {licenseBox, telephoneBox, bankAccountBox})
        turnOffInputMethod(box);
    // The chosen sub-chapter's fields keep their text off the border.
    for (QLabel *shown : {chapterLabel, subChapterLabel})
        shown->setIndent(tw(45));
    connect(savePharmacyButton, &QPushButton::clicked, ctx, [this] { savePharmacyDetails(); });
    connect(tabs, &QTabWidget::currentChanged, ctx, [this](int index) { pharmacyTabChanged(index); });
    connect(qApp, &QApplication::focusChanged, ctx,
            [this](QWidget *old, QWidget *now) { pharmacyFocusChanged(old, now); });
    m_pharmacyPrevTab = tabs->currentIndex();
}

bool MainWindow::pharmacyEvent(QObject *obj, QEvent *e)
{
    QLineEdit *box = pharmacyBox(obj);
    if (!box)
        return false;
    if (e->type() == QEvent::FocusIn) {
        // At once, after the box's own focus handling: a selection made later would move the
        // cursor under a syllable that the input method has begun composing here meanwhile.
        static_cast<QObject *>(box)->event(e);
        selectTrimmedText(box);
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        // The key itself decides, whatever modifier is held with it.
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Down) {
            pharmacyBoxKeyDown(box);
            return true;
        }
    }
    return false;
}

void MainWindow::pharmacyBoxKeyDown(QLineEdit *box)
{
    if (box == subChapterSearchBox) {
        subChapterSearch();
    } else if (requiredPharmacyBoxes().contains(box)) {
        if (box->text().trimmed().isEmpty()) {
            m_context.messages().inform(this, kRequired, QString(), MsgIcon::Warning);
            activateWindow();
            box->setFocus();
        } else {
            nextPharmacyBox(box)->setFocus();
        }
    } else if (box == bankNameBox || box == bankHolderBox) {
        nextPharmacyBox(box)->setFocus();
    } else if (box == bankAccountBox) {
        if (savePharmInfo())
            showEntryTab();
    }
}

void MainWindow::pharmacyBoxEdited(QLineEdit *box)
{
    const int limit = limitOf(box);
    if (limit <= 0 || box->text().trimmed().size() != limit)
        return;
    // The first box moves on only once a sub-chapter is chosen, and the last one saves: what is
    // typed past them has no box of its own to go to.
    QLineEdit *next = nextPharmacyBox(box);
    advanceWhenFull(box, box == subChapterSearchBox ? nullptr : next, [this, box, next](Qt::FocusReason reason) {
        if (box == bankAccountBox) {
            if (savePharmInfo())
                showEntryTab();
        } else {
            // subChapterSearchBox moves on without a search; leaving it is then refused until a
            // sub-chapter is chosen.
            next->setFocus(reason);
        }
    });
}

void MainWindow::subChapterSearch()
{
    const QString text = subChapterSearchBox->text().trimmed();
    auto rs = SubChapterStore(*m_context.database).search(text);
    if (!rs) {
        m_context.messages().inform(this, rs.message(), QString(), MsgIcon::Critical);
        activateWindow();
        subChapterSearchBox->setFocus();
        return;
    }
    m_context.lookupResult = std::move(rs).value();
    Recordset *found = m_context.lookupResult.get();
    if (found->recordCount() == 0) {
        m_context.messages().inform(this, kNoSubChapter, QString(), MsgIcon::Information);
        activateWindow();
        subChapterSearchBox->setFocus();
        return;
    }
    const bool picked = runLookup(found, false);
    tabs->setCurrentIndex(0);
    activateWindow();
    if (!picked) {
        // m_subChapterCode keeps its value: the save stores whatever was chosen last.
        chapterLabel->clear();
        subChapterLabel->clear();
        subChapterSearchBox->setFocus();
        return;
    }
    setSubChapter(found->text(Column::chapterName()), found->text(Column::subChapterName()),
                  found->text(Column::subChapterCode()));
    pharmacyNameBox->setFocus();
}

void MainWindow::pharmacyFocusChanged(QWidget *old, QWidget *now)
{
    // While a refused box gets its focus back (and while its message is up) nothing is checked.
    if (m_pharmacyValidating)
        return;
    QLineEdit *from = pharmacyBox(old);
    QLineEdit *to = pharmacyBox(now);
    // Only a move to another control of this window leaves a box; a dialog or another window
    // taking the focus does not.
    if (!now || now->window() != this)
        return;
    if (from && now != old) {
        const QString problem = pharmacyBoxProblem(from);
        if (!problem.isEmpty()) {
            refuseLeaving(from, problem);
            return;
        }
    }
    m_pharmacyBox = to;
}

void MainWindow::refuseLeaving(QLineEdit *box, const QString &message)
{
    m_pharmacyValidating = true;
    m_pharmacyBox = box;
    const int refusal = ++m_pharmacyRefusal;
    // Qt has already moved the focus: tell the user, then give it back, once the move is done.
    QTimer::singleShot(0, &m_pharmacyWatch, [this, box, message, refusal] {
        if (!m_pharmacyValidating || refusal != m_pharmacyRefusal)
            return; // the tab guard spoke instead
        m_context.messages().inform(this, message, QString(), MsgIcon::Warning);
        if (tabs->currentIndex() != 0)
            tabs->setCurrentIndex(0);
        activateWindow();
        box->setFocus();
        m_pharmacyBox = box;
        m_pharmacyValidating = false;
    });
}

void MainWindow::pharmacyTabChanged(int index)
{
    const int from = m_pharmacyPrevTab;
    m_pharmacyPrevTab = index;
    if (from != 0 || index == 0)
        return; // a change that starts from tab 1 is never stopped
    if (!m_context.pharmacy || m_context.pharmacy->recordCount() == 0) {
        // Nothing stored yet: this message says what is missing, and it replaces the refusal of
        // the box that was left, if any.
        m_pharmacyValidating = true;
        ++m_pharmacyRefusal;
        m_context.messages().inform(this, kEnterPharmacyFirst, QString(), MsgIcon::Warning);
        tabs->setCurrentIndex(0);
        activateWindow();
        subChapterSearchBox->setFocus();
        m_pharmacyBox = subChapterSearchBox;
        m_pharmacyValidating = false;
        return;
    }
    if (m_pharmacyValidating) {
        // A box of tab 0 refused to be left: its message follows and tab 0 comes back.
        tabs->setCurrentIndex(0);
        return;
    }
    // The focus may have left the box without a move to another control (the page was hidden).
    const QString problem = pharmacyBoxProblem(m_pharmacyBox);
    if (!problem.isEmpty()) {
        refuseLeaving(m_pharmacyBox, problem);
        tabs->setCurrentIndex(0);
    }
}

void MainWindow::showEntryTab()
{
    tabs->setCurrentIndex(1);
    // The tab guard may have brought tab 0 back and placed the focus there.
    if (tabs->currentIndex() == 1)
        drugSearchBox->setFocus();
}

void MainWindow::savePharmacyDetails()
{
    // A click that left a box that refused to be left does not count: the box keeps the focus.
    if (m_pharmacyValidating || !pharmacyBoxProblem(m_pharmacyBox).isEmpty())
        return;
    if (savePharmInfo())
        showEntryTab();
}

void MainWindow::loadPharmInfo()
{
    Recordset *rs = m_context.pharmacy.get();
    if (!rs)
        return;
    rs->moveFirst();
    if (!rs->hasCurrent())
        return;
    // setText is not typing: textEdited stays silent, so nothing advances or saves here.
    const std::pair<QLineEdit *, const char *> fields[] = {
        {pharmacyNameBox, "pName"}, {pharmacistBox, "Name"}, {licenseBox, "license"},     {telephoneBox, "tel"},
        {addressBox, "Address"},    {bankNameBox, "bkName"}, {bankHolderBox, "bkMaster"}, {bankAccountBox, "bkNumber"},
    };
    for (const auto &[box, field] : fields)
        box->setText(rs->text(QLatin1String(field)));
    setSubChapter(rs->text(QStringLiteral("jibuname")), rs->text(QStringLiteral("bunName")),
                  rs->text(QStringLiteral("rgCode")));
}

void MainWindow::setSubChapter(const QString &chapter, const QString &subChapter, const QString &code)
{
    chapterLabel->setText(chapter);
    subChapterLabel->setText(subChapter);
    m_subChapterCode = code;
}

bool MainWindow::savePharmInfo()
{
    // The boxes in their order: the first that refuses keeps the focus, as if it were left.
    for (QLineEdit *box : pharmacyBoxOrder()) {
        const QString problem = pharmacyBoxProblem(box);
        if (problem.isEmpty())
            continue;
        m_pharmacyValidating = true;
        ++m_pharmacyRefusal; // a refusal still on its way is replaced by this one
        m_context.messages().inform(this, problem, QString(), MsgIcon::Warning);
        tabs->setCurrentIndex(0);
        activateWindow();
        box->setFocus();
        m_pharmacyBox = box;
        m_pharmacyValidating = false;
        return false;
    }
    Recordset *rs = m_context.pharmacy.get();
    if (!rs || !m_context.database) {
        m_context.messages().inform(this, kSaveCancelled, QString(), MsgIcon::Warning);
        return true;
    }
    PharmacyInput input;
    input.pharmacyName = pharmacyNameBox->text();
    input.pharmacistName = pharmacistBox->text();
    input.license = licenseBox->text();
    input.tel = telephoneBox->text();
    input.address = addressBox->text();
    input.bankName = bankNameBox->text();
    input.accountHolder = bankHolderBox->text();
    input.accountNumber = bankAccountBox->text();
    input.subChapterCode = m_subChapterCode;
    input.chapterName = chapterLabel->text();
    input.subChapterName = subChapterLabel->text();
    // m_pharmacyRecords shows the stored row afterwards. A save that did not happen is told, and the tab
    // still changes, as it always has.
    const Status saved = PharmacyStore(*m_context.database).save(*rs, input);
    if (!saved)
        m_context.messages().inform(this, saved.message(), QString(), MsgIcon::Warning);
    return true;
}
