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

namespace {

QLabel *MakeLabel(QWidget *parent, const QString &text, const QString &name, int left, int top, int width)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    PlaceTw(l, left, top, width, 240);
    return l;
}

// Twips of the rows inside entryFrame: entryBoxes(0) to entryBoxes(6), expiryDateBox, purchaseDateBox.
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
    setFixedSize(Tw(7095), Tw(4575));
    setModal(true);
    setFont(FontGulim(9));

    BuildControls();
    ConnectEditing();
    ConnectDestination();
    RefuseControlCharacters(this);
    SelectTextOnMouseFocus();
    FirstState = true;
}

void EntryDialog::PrepareOpening(EntryMode mode, Recordset *list)
{
    m_mode = mode;
    m_list = list;
    FirstState = true;
    if (m_closedByCloseBox) {
        // The close box ends the window as if it were made anew: the next opening starts with
        // "제약회사" and an empty destination, whatever the previous one chose.
        m_closedByCloseBox = false;
        returnGroupButtons[0]->setChecked(true);
        destinationBox->clear();
    }
}

void EntryDialog::closeEvent(QCloseEvent *e)
{
    if (isVisible())
        m_closedByCloseBox = true;
    QDialog::closeEvent(e);
}

bool EntryDialog::Open(EntryMode mode, Recordset *list)
{
    PrepareOpening(mode, list);
    const bool saved = exec() == QDialog::Accepted;
    m_list = nullptr;
    return saved;
}

void EntryDialog::BuildControls()
{
    entryFrame = new QGroupBox(this);
    entryFrame->setObjectName(QStringLiteral("entryFrame"));
    PlaceTw(entryFrame, 90, 105, 5775, 4335);

    const QFont boxFont = FontGulim(9, true);
    auto makeBox = [&](int index, int left, int top, int width) {
        auto *box = new QLineEdit(entryFrame);
        box->setObjectName(QStringLiteral("entryBoxes(%1)").arg(index));
        box->setFont(boxFont);
        PlaceTw(box, left, top, width, kBoxHeight);
        entryBoxes[static_cast<size_t>(index)] = box;
        return box;
    };

    // The drug: code, name, company, unit.
    entryCaptionLabels[0] = MakeLabel(entryFrame, QStringLiteral("약가코드"), QStringLiteral("entryCaptionLabels(0)"),
                                      60, kRows[0] + kLabelDrop, 930);
    makeBox(0, 1020, kRows[0], 1350)->setMaxLength(9);
    noCodeHintLabel = MakeLabel(entryFrame, QStringLiteral("비보험약은 코드입력하지 않음"),
                                QStringLiteral("noCodeHintLabel"), 2460, kRows[0] + kLabelDrop, 3200);
    noCodeHintLabel->hide();
    drugNameCaption = MakeLabel(entryFrame, QStringLiteral("약 품 명"), QStringLiteral("drugNameCaption"), 60,
                                kRows[1] + kLabelDrop, 930);
    makeBox(1, 1020, kRows[1], 4455)->setMaxLength(80);
    entryCaptionLabels[1] = MakeLabel(entryFrame, QStringLiteral("제약회사"), QStringLiteral("entryCaptionLabels(1)"),
                                      60, kRows[2] + kLabelDrop, 930);
    makeBox(2, 1020, kRows[2], 4455)->setMaxLength(30);
    entryCaptionLabels[2] = MakeLabel(entryFrame, QStringLiteral("단      위"), QStringLiteral("entryCaptionLabels(2)"),
                                      60, kRows[3] + kLabelDrop, 930);
    makeBox(3, 1020, kRows[3], 1350)->setMaxLength(20);

    // Price and quantities.
    entryCaptionLabels[3] = MakeLabel(entryFrame, QStringLiteral("구입단가"), QStringLiteral("entryCaptionLabels(3)"),
                                      60, kRows[4] + kLabelDrop, 930);
    makeBox(4, 1020, kRows[4], 1350);
    entryCaptionLabels[4] = MakeLabel(entryFrame, QStringLiteral("완포장수량"), QStringLiteral("entryCaptionLabels(4)"),
                                      60, kRows[5] + kLabelDrop, 960);
    makeBox(5, 1020, kRows[5], 1350);
    entryCaptionLabels[5] = MakeLabel(entryFrame, QStringLiteral("개봉수량"), QStringLiteral("entryCaptionLabels(5)"),
                                      60, kRows[6] + kLabelDrop, 930);
    makeBox(6, 1020, kRows[6], 1350);
    const QColor noteColor(0, 0, 192);
    for (int i : {9, 10}) {
        auto *note = MakeLabel(entryFrame, QStringLiteral("(단위 기준)"),
                               QStringLiteral("entryCaptionLabels(%1)").arg(i), 2430, kRows[i - 4] + kLabelDrop, 1080);
        QPalette p = note->palette();
        p.setColor(QPalette::WindowText, noteColor);
        note->setPalette(p);
        entryCaptionLabels[static_cast<size_t>(i)] = note;
    }

    // The amounts, computed by the dialog and never typed.
    const QColor amountColor(217, 223, 247);
    const struct {
        int box, label, row;
        const char *caption;
    } amounts[] = {{7, 7, 5, "금      액"}, {8, 8, 6, "금      액"}, {9, 6, 7, "합계금액"}};
    for (const auto &a : amounts) {
        entryCaptionLabels[static_cast<size_t>(a.label)]
            = MakeLabel(entryFrame, QString::fromUtf8(a.caption), QStringLiteral("entryCaptionLabels(%1)").arg(a.label),
                        3540, kRows[a.row] + kLabelDrop, 840);
        QLineEdit *box = makeBox(a.box, 4380, kRows[a.row], 1215);
        box->setEnabled(false);
        box->setFocusPolicy(Qt::NoFocus);
        SetBackground(box, amountColor);
        // Disabled, yet the amounts must stay easy to read: dark text instead of the grey one.
        QPalette p = box->palette();
        p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
        box->setPalette(p);
    }
    for (int i = 4; i <= 9; ++i) {
        entryBoxes[static_cast<size_t>(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The largest stored figure, "-2,147,483,648", shows whole.
        ShrinkTextToFit(entryBoxes[static_cast<size_t>(i)]);
    }

    // Input modes: codes and numbers as typed, without the input method; names in Hangul.
    for (int i : {0, 4, 5, 6})
        TurnOffInputMethod(entryBoxes[static_cast<size_t>(i)]);

    // The dates.
    expiryDateCaption = MakeLabel(entryFrame, QStringLiteral("유효기간"), QStringLiteral("expiryDateCaption"), 60,
                                  kRows[7] + kLabelDrop, 930);
    expiryDateBox = new DateBox(entryFrame);
    expiryDateBox->setObjectName(QStringLiteral("expiryDateBox"));
    purchaseDateCaption = MakeLabel(entryFrame, QStringLiteral("구 입 일"), QStringLiteral("purchaseDateCaption"), 60,
                                    kRows[8] + kLabelDrop, 930);
    purchaseDateBox = new DateBox(entryFrame);
    purchaseDateBox->setObjectName(QStringLiteral("purchaseDateBox"));
    for (int i = 0; i < 2; ++i) {
        DateBox *d = i == 0 ? expiryDateBox : purchaseDateBox;
        d->setFont(boxFont);
        PlaceTw(d, 1020, kRows[7 + i], 1350, kBoxHeight);
        d->setMaskedText(kEmptyDate);
    }

    // The return destination: the group and the name.
    destinationFrame = new QGroupBox(QStringLiteral("반품처"), entryFrame);
    destinationFrame->setObjectName(QStringLiteral("destinationFrame"));
    PlaceTw(destinationFrame, 60, 3600, 5655, 675);
    m_optionGroup = new QButtonGroup(this);
    m_optionGroup->setExclusive(true);
    const char *captions[] = {"제약회사", "도매상", "약사회"};
    const int optionLeft[] = {120, 1230, 2160};
    const int optionWidth[] = {1080, 900, 900};
    for (int i = 0; i < 3; ++i) {
        auto *o = new QRadioButton(QString::fromUtf8(captions[i]), destinationFrame);
        o->setObjectName(QStringLiteral("returnGroupButtons(%1)").arg(i));
        PlaceTw(o, optionLeft[i], 270, optionWidth[i], 280);
        m_optionGroup->addButton(o, i);
        returnGroupButtons[static_cast<size_t>(i)] = o;
    }
    returnGroupButtons[0]->setChecked(true);
    destinationBox = new QLineEdit(destinationFrame);
    destinationBox->setObjectName(QStringLiteral("destinationBox"));
    destinationBox->setFont(boxFont);
    PlaceTw(destinationBox, 3120, 255, 2415, kBoxHeight);

    SetBackground(entryBoxes[1], WindowColor());
    SetBackground(destinationBox, WindowColor());

    saveEntryButton = new QPushButton(QStringLiteral("확  인"), this);
    saveEntryButton->setObjectName(QStringLiteral("saveEntryButton"));
    PlaceTw(saveEntryButton, 6000, 240, 975, 495);
    cancelEntryButton = new QPushButton(QStringLiteral("취  소"), this);
    cancelEntryButton->setObjectName(QStringLiteral("cancelEntryButton"));
    PlaceTw(cancelEntryButton, 6000, 840, 975, 495);
    // Enter on a focused button presses it, as on Windows; no button answers Enter elsewhere,
    // since every box handles Enter itself.
    saveEntryButton->setAutoDefault(true);
    cancelEntryButton->setAutoDefault(true);
    connect(saveEntryButton, &QPushButton::clicked, this, &EntryDialog::confirmEntry);
    connect(cancelEntryButton, &QPushButton::clicked, this, &EntryDialog::reject);

    // Tab order: the boxes top to bottom, the dates, the options, the destination, the buttons.
    QList<QWidget *> order;
    for (int i = 0; i <= 6; ++i)
        order << entryBoxes[static_cast<size_t>(i)];
    order << expiryDateBox << purchaseDateBox << returnGroupButtons[0] << returnGroupButtons[1] << returnGroupButtons[2]
          << destinationBox << saveEntryButton << cancelEntryButton;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

int EntryDialog::selectedReturnGroup() const
{
    for (int i = 0; i < 3; ++i) {
        if (returnGroupButtons[static_cast<size_t>(i)]->isChecked())
            return i;
    }
    return 0;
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
    if (e->type() == QEvent::WindowActivate && FirstState && isVisible())
        LoadOpening();
    return QDialog::event(e);
}

void EntryDialog::LoadOpening()
{
    if (IsChange()) {
        Recordset *rs = m_list;
        if (!rs || !rs->hasCurrent()) {
            // Nothing to change: the dialog does not open on a missing row.
            FirstState = false;
            QTimer::singleShot(0, this, [this] {
                Messages().inform(this, QStringLiteral("수정할 약품을 목록에서 먼저 선택하십시오."));
                reject();
            });
            return;
        }
        // FirstState stays True while the entry loads: the option it selects keeps tmName.
        LoadEntry();
        GiveOpeningFocus(entryBoxes[4]);
        FirstState = false;
        return;
    }
    if (!IsTyped() && !(m_context.DrugMasterRs && m_context.DrugMasterRs->hasCurrent())) {
        FirstState = false;
        QTimer::singleShot(0, this, [this] {
            Messages().inform(this, QStringLiteral("입력할 약품을 먼저 선택하십시오."));
            reject();
        });
        return;
    }
    PrepareNewEntry();
    if (!IsTyped() && !ScannedExpiry.isEmpty())
        expiryDateBox->setMaskedText(ScannedExpiry);
    ScannedExpiry.clear();
    GiveOpeningFocus(IsTyped() ? entryBoxes[0] : entryBoxes[4]);
    FirstState = false;
}

void EntryDialog::PrepareNewEntry()
{
    Recordset *master = m_context.DrugMasterRs.get();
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

    if (IsTyped()) {
        noCodeHintLabel->show();
        for (int i = 0; i <= 3; ++i) {
            entryBoxes[static_cast<size_t>(i)]->setEnabled(true);
            entryBoxes[static_cast<size_t>(i)]->setText(QString());
        }
        entryBoxes[4]->setText(QStringLiteral("0"));
    } else {
        noCodeHintLabel->hide();
        for (int i = 0; i <= 3; ++i)
            entryBoxes[static_cast<size_t>(i)]->setEnabled(false);
        if (masterRow) {
            entryBoxes[0]->setText(master->text(QStringLiteral("DrugCode")));
            entryBoxes[1]->setText(master->text(QStringLiteral("EtcName")));
            entryBoxes[2]->setText(master->text(QStringLiteral("SplName")));
            entryBoxes[3]->setText(master->text(QStringLiteral("EffctName")));
            entryBoxes[4]->setText(master->text(QStringLiteral("IsPrice")));
        }
    }
    for (int i = 5; i <= 9; ++i)
        entryBoxes[static_cast<size_t>(i)]->setText(QStringLiteral("0"));
    expiryDateBox->setMaskedText(kEmptyDate);
    purchaseDateBox->setMaskedText(kEmptyDate);
}

void EntryDialog::LoadEntry()
{
    Recordset *rs = m_list;
    if (!rs || !rs->hasCurrent())
        return;
    destinationBox->setText(rs->text(QStringLiteral("tmName")));
    // Selecting the option runs its click, which leaves destinationBox alone while an entry loads.
    const int option = ReturnGroupOption(rs->text(QStringLiteral("tmType")));
    returnGroupButtons[static_cast<size_t>(option)]->setChecked(true);

    noCodeHintLabel->hide();
    for (int i = 0; i <= 3; ++i)
        entryBoxes[static_cast<size_t>(i)]->setEnabled(false);
    const char *fields[]
        = {"DrugCode", "EtcName", "SplName", "Unit", "Cost", "stUnitA", "stUnitP", "Price_A", "Price_P", "Price"};
    for (int i = 0; i <= 9; ++i)
        entryBoxes[static_cast<size_t>(i)]->setText(rs->text(QLatin1String(fields[i])));

    const QString expiry = rs->text(QStringLiteral("TimeDate"));
    const QString purchase = rs->text(QStringLiteral("indate"));
    expiryDateBox->setMaskedText(expiry.isEmpty() ? kEmptyDate : expiry);
    purchaseDateBox->setMaskedText(purchase.isEmpty() ? kEmptyDate : purchase);
}
