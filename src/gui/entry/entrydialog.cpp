// The entry dialog's window, lay-out, opening and loading.
#include "gui/entry/entrydialog.h"

#include "core/entries/entryvalues.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/datebox.h"
#include "gui/inputmethod.h"
#include "gui/services.h"
#include "gui/uihelpers.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <utility>

namespace {

QLabel *makeLabel(QWidget *parent, const QString &text, const QString &name, int left, int top, int width)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    placeTw(l, left, top, width, 240);
    return l;
}

// Twips of the rows inside entryFrame: drugCodeBox down to openedBox, expiryDateBox, purchaseDateBox.
constexpr int kRows[] = {240, 600, 945, 1320, 1680, 2040, 2400, 2760, 3180};
constexpr int kBoxHeight = 300;
constexpr int kLabelDrop = 45; // a caption stands a little lower than its box's top

} // namespace

EntryDialog::EntryDialog(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("EntryDialog"));
    setWindowTitle(QStringLiteral("약품선택사항 입력"));
    // A fixed dialog frame: no minimise or maximise button, no resizing, no task-bar entry.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(tw(7095), tw(4575));
    setModal(true);
    setFont(fontGulim(9));

    buildControls();
    connectEditing();
    connectDestination();
    refuseControlCharacters(this);
    selectTextOnMouseFocus();
    m_loadPending = true;
}

void EntryDialog::prepareOpening(EntryMode mode, const std::optional<Entry> &entry)
{
    m_mode = mode;
    m_changing = entry;
    m_loadPending = true;
    if (m_closedByCloseBox) {
        // The close box ends the window as if it were made anew: the next opening starts with
        // "제약회사" and an empty destination, whatever the previous one chose.
        m_closedByCloseBox = false;
        manufacturerButton->setChecked(true);
        destinationBox->clear();
    }
}

void EntryDialog::closeEvent(QCloseEvent *e)
{
    if (isVisible())
        m_closedByCloseBox = true;
    QDialog::closeEvent(e);
}

bool EntryDialog::openAs(EntryMode mode, const std::optional<Entry> &entry)
{
    prepareOpening(mode, entry);
    const bool saved = exec() == QDialog::Accepted;
    m_changing.reset();
    return saved;
}

void EntryDialog::buildControls()
{
    entryFrame = new QGroupBox(this);
    entryFrame->setObjectName(QStringLiteral("entryFrame"));
    placeTw(entryFrame, 90, 105, 5775, 4335);

    const QFont boxFont = fontGulim(9, true);
    auto makeBox = [&](const char *name, int left, int top, int width) {
        auto *box = new QLineEdit(entryFrame);
        box->setObjectName(QLatin1String(name));
        box->setFont(boxFont);
        placeTw(box, left, top, width, kBoxHeight);
        return box;
    };
    auto makeCaption = [&](const char *text, const char *name, int row, int width) {
        return makeLabel(entryFrame, QString::fromUtf8(text), QLatin1String(name), 60, kRows[row] + kLabelDrop, width);
    };

    // The drug: code, name, company, unit.
    drugCodeCaption = makeCaption("약가코드", "drugCodeCaption", 0, 930);
    drugCodeBox = makeBox("drugCodeBox", 1020, kRows[0], 1350);
    drugCodeBox->setMaxLength(9);
    noCodeHintLabel = makeLabel(entryFrame, QStringLiteral("비보험약은 코드입력하지 않음"),
                                QStringLiteral("noCodeHintLabel"), 2460, kRows[0] + kLabelDrop, 3200);
    noCodeHintLabel->hide();
    drugNameCaption = makeCaption("약 품 명", "drugNameCaption", 1, 930);
    drugNameBox = makeBox("drugNameBox", 1020, kRows[1], 4455);
    drugNameBox->setMaxLength(80);
    companyCaption = makeCaption("제약회사", "companyCaption", 2, 930);
    companyBox = makeBox("companyBox", 1020, kRows[2], 4455);
    companyBox->setMaxLength(30);
    unitCaption = makeCaption("단      위", "unitCaption", 3, 930);
    unitBox = makeBox("unitBox", 1020, kRows[3], 1350);
    unitBox->setMaxLength(20);

    // Price and quantities.
    priceCaption = makeCaption("구입단가", "priceCaption", 4, 930);
    priceBox = makeBox("priceBox", 1020, kRows[4], 1350);
    fullPacksCaption = makeCaption("완포장수량", "fullPacksCaption", 5, 960);
    fullPacksBox = makeBox("fullPacksBox", 1020, kRows[5], 1350);
    openedCaption = makeCaption("개봉수량", "openedCaption", 6, 930);
    openedBox = makeBox("openedBox", 1020, kRows[6], 1350);
    const QColor noteColor(0, 0, 192);
    auto makeUnitNote = [&](const char *name, int row) {
        auto *note = makeLabel(entryFrame, QStringLiteral("(단위 기준)"), QLatin1String(name), 2430,
                               kRows[row] + kLabelDrop, 1080);
        QPalette p = note->palette();
        p.setColor(QPalette::WindowText, noteColor);
        note->setPalette(p);
        return note;
    };
    fullPacksUnitNote = makeUnitNote("fullPacksUnitNote", 5);
    openedUnitNote = makeUnitNote("openedUnitNote", 6);

    // The amounts, computed by the dialog and never typed.
    const QColor amountColor(217, 223, 247);
    auto makeAmount = [&](QLabel **caption, const char *captionName, const char *text, const char *name, int row) {
        *caption = makeLabel(entryFrame, QString::fromUtf8(text), QLatin1String(captionName), 3540,
                             kRows[row] + kLabelDrop, 840);
        QLineEdit *box = makeBox(name, 4380, kRows[row], 1215);
        box->setEnabled(false);
        box->setFocusPolicy(Qt::NoFocus);
        setBackground(box, amountColor);
        // Disabled, yet the amounts must stay easy to read: dark text instead of the grey one.
        QPalette p = box->palette();
        p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
        box->setPalette(p);
        return box;
    };
    fullAmountBox = makeAmount(&fullAmountCaption, "fullAmountCaption", "금      액", "fullAmountBox", 5);
    openedAmountBox = makeAmount(&openedAmountCaption, "openedAmountCaption", "금      액", "openedAmountBox", 6);
    totalAmountBox = makeAmount(&totalAmountCaption, "totalAmountCaption", "합계금액", "totalAmountBox", 7);
    for (QLineEdit *box : numberBoxes()) {
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The largest stored figure, "-2,147,483,648", shows whole.
        shrinkTextToFit(box);
    }

    // Input modes: codes and numbers as typed, without the input method; names in Hangul.
    for (QLineEdit *box : {drugCodeBox, priceBox, fullPacksBox, openedBox})
        turnOffInputMethod(box);

    // The dates.
    expiryDateCaption = makeLabel(entryFrame, QStringLiteral("유효기간"), QStringLiteral("expiryDateCaption"), 60,
                                  kRows[7] + kLabelDrop, 930);
    expiryDateBox = new DateBox(entryFrame);
    expiryDateBox->setObjectName(QStringLiteral("expiryDateBox"));
    purchaseDateCaption = makeLabel(entryFrame, QStringLiteral("구 입 일"), QStringLiteral("purchaseDateCaption"), 60,
                                    kRows[8] + kLabelDrop, 930);
    purchaseDateBox = new DateBox(entryFrame);
    purchaseDateBox->setObjectName(QStringLiteral("purchaseDateBox"));
    for (int i = 0; i < 2; ++i) {
        DateBox *d = i == 0 ? expiryDateBox : purchaseDateBox;
        d->setFont(boxFont);
        placeTw(d, 1020, kRows[7 + i], 1350, kBoxHeight);
        d->setMaskedText(kEmptyDate);
    }

    // The return destination: the group and the name.
    destinationFrame = new QGroupBox(QStringLiteral("반품처"), entryFrame);
    destinationFrame->setObjectName(QStringLiteral("destinationFrame"));
    placeTw(destinationFrame, 60, 3600, 5655, 675);
    m_optionGroup = new QButtonGroup(this);
    m_optionGroup->setExclusive(true);
    auto makeOption = [&](const char *caption, const char *name, int option, int left, int width) {
        auto *o = new QRadioButton(QString::fromUtf8(caption), destinationFrame);
        o->setObjectName(QLatin1String(name));
        placeTw(o, left, 270, width, 280);
        m_optionGroup->addButton(o, option);
        return o;
    };
    // The button ids are the stored return-group options.
    manufacturerButton = makeOption("제약회사", "manufacturerButton", 0, 120, 1080);
    wholesalerButton = makeOption("도매상", "wholesalerButton", 1, 1230, 900);
    associationButton = makeOption("약사회", "associationButton", 2, 2160, 900);
    manufacturerButton->setChecked(true);
    destinationBox = new QLineEdit(destinationFrame);
    destinationBox->setObjectName(QStringLiteral("destinationBox"));
    destinationBox->setFont(boxFont);
    placeTw(destinationBox, 3120, 255, 2415, kBoxHeight);

    setBackground(drugNameBox, windowColor());
    setBackground(destinationBox, windowColor());

    saveEntryButton = new QPushButton(QStringLiteral("확  인"), this);
    saveEntryButton->setObjectName(QStringLiteral("saveEntryButton"));
    placeTw(saveEntryButton, 6000, 240, 975, 495);
    cancelEntryButton = new QPushButton(QStringLiteral("취  소"), this);
    cancelEntryButton->setObjectName(QStringLiteral("cancelEntryButton"));
    placeTw(cancelEntryButton, 6000, 840, 975, 495);
    // Enter on a focused button presses it, as on Windows; no button answers Enter elsewhere,
    // since every box handles Enter itself.
    saveEntryButton->setAutoDefault(true);
    cancelEntryButton->setAutoDefault(true);
    connect(saveEntryButton, &QPushButton::clicked, this, &EntryDialog::confirmEntry);
    connect(cancelEntryButton, &QPushButton::clicked, this, &EntryDialog::reject);

    // Tab order: the boxes top to bottom, the dates, the options, the destination, the buttons.
    QList<QWidget *> order;
    for (QLineEdit *box : typedBoxes())
        order << box;
    order << expiryDateBox << purchaseDateBox << manufacturerButton << wholesalerButton << associationButton
          << destinationBox << saveEntryButton << cancelEntryButton;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

QList<QLineEdit *> EntryDialog::drugBoxes() const
{
    return {drugCodeBox, drugNameBox, companyBox, unitBox};
}

QList<QLineEdit *> EntryDialog::typedBoxes() const
{
    return {drugCodeBox, drugNameBox, companyBox, unitBox, priceBox, fullPacksBox, openedBox};
}

QList<QLineEdit *> EntryDialog::numberBoxes() const
{
    return {priceBox, fullPacksBox, openedBox, fullAmountBox, openedAmountBox, totalAmountBox};
}

QRadioButton *EntryDialog::returnGroupButton(int option) const
{
    switch (option) {
    case 1:
        return wholesalerButton;
    case 2:
        return associationButton;
    default:
        return manufacturerButton;
    }
}

int EntryDialog::selectedReturnGroup() const
{
    const int option = m_optionGroup->checkedId();
    return option < 0 ? 0 : option;
}

void EntryDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_centred && !e->spontaneous()) {
        // Opened in the centre of the screen the first time; later openings keep the place.
        if (const QScreen *s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
        m_centred = true;
    }
    // Some window systems show a window without activating it; the opening loads on activation.
    if (!e->spontaneous())
        activateWindow();
}

bool EntryDialog::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && m_loadPending && isVisible())
        loadOpening();
    return QDialog::event(e);
}

void EntryDialog::loadOpening()
{
    if (isChange()) {
        if (!m_changing) {
            // Nothing to change: the dialog does not open on a missing row.
            m_loadPending = false;
            QTimer::singleShot(0, this, [this] {
                m_context.messages().inform(this, QStringLiteral("수정할 약품을 목록에서 먼저 선택하십시오."));
                reject();
            });
            return;
        }
        // m_loadPending stays True while the entry loads: the option it selects keeps tmName.
        loadEntry();
        giveOpeningFocus(priceBox);
        m_loadPending = false;
        return;
    }
    if (!isTyped() && !(m_context.drugMaster && m_context.drugMaster->hasCurrent())) {
        m_loadPending = false;
        QTimer::singleShot(0, this, [this] {
            m_context.messages().inform(this, QStringLiteral("입력할 약품을 먼저 선택하십시오."));
            reject();
        });
        return;
    }
    prepareNewEntry();
    if (!isTyped() && !m_scannedExpiry.isEmpty())
        expiryDateBox->setMaskedText(m_scannedExpiry);
    m_scannedExpiry.clear();
    giveOpeningFocus(isTyped() ? drugCodeBox : priceBox);
    m_loadPending = false;
}

void EntryDialog::prepareNewEntry()
{
    Recordset *master = m_context.drugMaster.get();
    const bool masterRow = master && master->hasCurrent();

    // The destination follows the option chosen now; the option itself stays as it was.
    switch (selectedReturnGroup()) {
    case 0:
        // Without a current master row (a drug search that found nothing) the box stays empty.
        destinationBox->setText(masterRow ? master->text(QStringLiteral("SplName")) : QString());
        break;
    case 1:
        break; // keeps the destination of the previous entry
    default:
        destinationBox->setText(QStringLiteral("약사회"));
        break;
    }

    if (isTyped()) {
        noCodeHintLabel->show();
        for (QLineEdit *box : drugBoxes()) {
            box->setEnabled(true);
            box->setText(QString());
        }
        priceBox->setText(QStringLiteral("0"));
    } else {
        noCodeHintLabel->hide();
        for (QLineEdit *box : drugBoxes())
            box->setEnabled(false);
        if (masterRow) {
            drugCodeBox->setText(master->text(QStringLiteral("DrugCode")));
            drugNameBox->setText(master->text(QStringLiteral("EtcName")));
            companyBox->setText(master->text(QStringLiteral("SplName")));
            unitBox->setText(master->text(QStringLiteral("EffctName")));
            priceBox->setText(master->text(QStringLiteral("IsPrice")));
        }
    }
    for (QLineEdit *box : {fullPacksBox, openedBox, fullAmountBox, openedAmountBox, totalAmountBox})
        box->setText(QStringLiteral("0"));
    expiryDateBox->setMaskedText(kEmptyDate);
    purchaseDateBox->setMaskedText(kEmptyDate);
}

void EntryDialog::loadEntry()
{
    if (!m_changing)
        return;
    const Entry &e = *m_changing;
    destinationBox->setText(e.destination);
    // Selecting the option runs its click, which leaves destinationBox alone while an entry loads.
    const int option = returnGroupOption(e.returnGroup);
    returnGroupButton(option)->setChecked(true);

    noCodeHintLabel->hide();
    for (QLineEdit *box : drugBoxes())
        box->setEnabled(false);
    const std::pair<QLineEdit *, QString> texts[] = {
        {drugCodeBox, e.drugCode},
        {drugNameBox, e.drugName},
        {companyBox, e.company},
        {unitBox, e.unit},
        {priceBox, QString::number(e.cost)},
        {fullPacksBox, QString::number(e.fullPacks)},
        {openedBox, QString::number(e.openedPacks)},
        {fullAmountBox, QString::number(e.fullPacksAmount)},
        {openedAmountBox, QString::number(e.openedPacksAmount)},
        {totalAmountBox, QString::number(e.amount)},
    };
    for (const auto &[box, text] : texts)
        box->setText(text);

    expiryDateBox->setMaskedText(e.expiry.isEmpty() ? kEmptyDate : e.expiry);
    purchaseDateBox->setMaskedText(e.purchaseDate.isEmpty() ? kEmptyDate : e.purchaseDate);
}
