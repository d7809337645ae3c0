// The entry dialog's window, lay-out, opening and loading.
#include "gui/entry/entrydialog.h"

#include "core/entries/entryvalues.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/datebox.h"
#include "gui/inputmethod.h"
#include "gui/main/mainwindow.h"
#include "gui/services.h"
#include "gui/uihelpers.h"

#include <QButtonGroup>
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

// Twips of the rows inside Frame1: Text2(0) to Text2(6), MaskEdBox1, MaskEdBox2.
constexpr int kRows[] = {240, 600, 945, 1320, 1680, 2040, 2400, 2760, 3180};
constexpr int kBoxHeight = 300;
constexpr int kLabelDrop = 45; // a caption stands a little lower than its box's top

} // namespace

EntryDialog::EntryDialog(MainWindow *main) : QDialog(main)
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
    FirstState = true;
}

void EntryDialog::BuildControls()
{
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    PlaceTw(Frame1, 90, 105, 5775, 4335);

    const QFont boxFont = FontGulim(9, true);
    auto makeBox = [&](int index, int left, int top, int width) {
        auto *box = new QLineEdit(Frame1);
        box->setObjectName(QStringLiteral("Text2(%1)").arg(index));
        box->setFont(boxFont);
        PlaceTw(box, left, top, width, kBoxHeight);
        Text2[static_cast<size_t>(index)] = box;
        return box;
    };

    // The drug: code, name, company, unit.
    Label1[0]
        = MakeLabel(Frame1, QStringLiteral("약가코드"), QStringLiteral("Label1(0)"), 60, kRows[0] + kLabelDrop, 930);
    makeBox(0, 1020, kRows[0], 1350)->setMaxLength(9);
    Label3 = MakeLabel(Frame1, QStringLiteral("비보험약은 코드입력하지 않음"), QStringLiteral("Label3"), 2460,
                       kRows[0] + kLabelDrop, 3200);
    Label3->hide();
    Label2 = MakeLabel(Frame1, QStringLiteral("약 품 명"), QStringLiteral("Label2"), 60, kRows[1] + kLabelDrop, 930);
    makeBox(1, 1020, kRows[1], 4455)->setMaxLength(80);
    Label1[1]
        = MakeLabel(Frame1, QStringLiteral("제약회사"), QStringLiteral("Label1(1)"), 60, kRows[2] + kLabelDrop, 930);
    makeBox(2, 1020, kRows[2], 4455)->setMaxLength(30);
    Label1[2]
        = MakeLabel(Frame1, QStringLiteral("단      위"), QStringLiteral("Label1(2)"), 60, kRows[3] + kLabelDrop, 930);
    makeBox(3, 1020, kRows[3], 1350)->setMaxLength(20);

    // Price and quantities.
    Label1[3]
        = MakeLabel(Frame1, QStringLiteral("구입단가"), QStringLiteral("Label1(3)"), 60, kRows[4] + kLabelDrop, 930);
    makeBox(4, 1020, kRows[4], 1350);
    Label1[4]
        = MakeLabel(Frame1, QStringLiteral("완포장수량"), QStringLiteral("Label1(4)"), 60, kRows[5] + kLabelDrop, 960);
    makeBox(5, 1020, kRows[5], 1350);
    Label1[5]
        = MakeLabel(Frame1, QStringLiteral("개봉수량"), QStringLiteral("Label1(5)"), 60, kRows[6] + kLabelDrop, 930);
    makeBox(6, 1020, kRows[6], 1350);
    const QColor noteColor(0, 0, 192);
    for (int i : {9, 10}) {
        auto *note = MakeLabel(Frame1, QStringLiteral("(단위 기준)"), QStringLiteral("Label1(%1)").arg(i), 2430,
                               kRows[i - 4] + kLabelDrop, 1080);
        QPalette p = note->palette();
        p.setColor(QPalette::WindowText, noteColor);
        note->setPalette(p);
        Label1[static_cast<size_t>(i)] = note;
    }

    // The amounts, computed by the dialog and never typed.
    const QColor amountColor(217, 223, 247);
    const struct {
        int box, label, row;
        const char *caption;
    } amounts[] = {{7, 7, 5, "금      액"}, {8, 8, 6, "금      액"}, {9, 6, 7, "합계금액"}};
    for (const auto &a : amounts) {
        Label1[static_cast<size_t>(a.label)]
            = MakeLabel(Frame1, QString::fromUtf8(a.caption), QStringLiteral("Label1(%1)").arg(a.label), 3540,
                        kRows[a.row] + kLabelDrop, 840);
        QLineEdit *box = makeBox(a.box, 4380, kRows[a.row], 1215);
        box->setEnabled(false);
        box->setFocusPolicy(Qt::NoFocus);
        SetBackground(box, amountColor);
        // Disabled, yet the amounts must stay easy to read: dark text instead of the grey one.
        QPalette p = box->palette();
        p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
        box->setPalette(p);
    }
    for (int i = 4; i <= 9; ++i)
        Text2[static_cast<size_t>(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Input modes: codes and numbers as typed, without the input method; names in Hangul.
    for (int i : {0, 4, 5, 6})
        TurnOffInputMethod(Text2[static_cast<size_t>(i)]);

    // The dates.
    Label5 = MakeLabel(Frame1, QStringLiteral("유효기간"), QStringLiteral("Label5"), 60, kRows[7] + kLabelDrop, 930);
    MaskEdBox1 = new DateBox(Frame1);
    MaskEdBox1->setObjectName(QStringLiteral("MaskEdBox1"));
    Label4 = MakeLabel(Frame1, QStringLiteral("구 입 일"), QStringLiteral("Label4"), 60, kRows[8] + kLabelDrop, 930);
    MaskEdBox2 = new DateBox(Frame1);
    MaskEdBox2->setObjectName(QStringLiteral("MaskEdBox2"));
    for (int i = 0; i < 2; ++i) {
        DateBox *d = i == 0 ? MaskEdBox1 : MaskEdBox2;
        d->setFont(boxFont);
        PlaceTw(d, 1020, kRows[7 + i], 1350, kBoxHeight);
        d->setMaskedText(kEmptyDate);
    }

    // The return destination: the group and the name.
    Frame2 = new QGroupBox(QStringLiteral("반품처"), Frame1);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    PlaceTw(Frame2, 60, 3600, 5655, 675);
    m_optionGroup = new QButtonGroup(this);
    m_optionGroup->setExclusive(true);
    const char *captions[] = {"제약회사", "도매상", "약사회"};
    const int optionLeft[] = {120, 1230, 2160};
    const int optionWidth[] = {1080, 900, 900};
    for (int i = 0; i < 3; ++i) {
        auto *o = new QRadioButton(QString::fromUtf8(captions[i]), Frame2);
        o->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        PlaceTw(o, optionLeft[i], 270, optionWidth[i], 280);
        m_optionGroup->addButton(o, i);
        Option1[static_cast<size_t>(i)] = o;
    }
    Option1[0]->setChecked(true);
    Text1 = new QLineEdit(Frame2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setFont(boxFont);
    PlaceTw(Text1, 3120, 255, 2415, kBoxHeight);

    SetBackground(Text2[1], WindowColor());
    SetBackground(Text1, WindowColor());

    Command1 = new QPushButton(QStringLiteral("확  인"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    PlaceTw(Command1, 6000, 240, 975, 495);
    Command2 = new QPushButton(QStringLiteral("취  소"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    PlaceTw(Command2, 6000, 840, 975, 495);
    // Enter on a focused button presses it, as on Windows; no button answers Enter elsewhere,
    // since every box handles Enter itself.
    Command1->setAutoDefault(true);
    Command2->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, &EntryDialog::Command1Click);
    connect(Command2, &QPushButton::clicked, this, &EntryDialog::reject);

    // Tab order: the boxes top to bottom, the dates, the options, the destination, the buttons.
    QList<QWidget *> order;
    for (int i = 0; i <= 6; ++i)
        order << Text2[static_cast<size_t>(i)];
    order << MaskEdBox1 << MaskEdBox2 << Option1[0] << Option1[1] << Option1[2] << Text1 << Command1 << Command2;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

int EntryDialog::SelectedOption() const
{
    for (int i = 0; i < 3; ++i) {
        if (Option1[static_cast<size_t>(i)]->isChecked())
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
    MainWindow *main = MainWindow::instance();
    if (Module1.EntryEdit) {
        Recordset *rs = main ? main->Data2 : nullptr;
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
        GiveOpeningFocus(Text2[4]);
        FirstState = false;
        return;
    }
    if (!Module1.EntryManual && !(Module1.DrugMasterRs && Module1.DrugMasterRs->hasCurrent())) {
        FirstState = false;
        QTimer::singleShot(0, this, [this] {
            Messages().inform(this, QStringLiteral("입력할 약품을 먼저 선택하십시오."));
            reject();
        });
        return;
    }
    PrepareNewEntry();
    if (!Module1.EntryManual && !ScannedExpiry.isEmpty())
        MaskEdBox1->setMaskedText(ScannedExpiry);
    ScannedExpiry.clear();
    GiveOpeningFocus(Module1.EntryManual ? Text2[0] : Text2[4]);
    FirstState = false;
}

void EntryDialog::PrepareNewEntry()
{
    Recordset *master = Module1.DrugMasterRs.get();
    const bool masterRow = master && master->hasCurrent();

    // The destination follows the option chosen now; the option itself stays as it was.
    switch (SelectedOption()) {
    case 0:
        // Without a current master row (a drug search that found nothing) the box stays empty.
        Text1->setText(masterRow ? master->text(QStringLiteral("SplName")) : QString());
        break;
    case 1:
        break; // keeps the destination of the previous entry
    default:
        Text1->setText(QStringLiteral("약사회"));
        break;
    }

    if (Module1.EntryManual) {
        Label3->show();
        for (int i = 0; i <= 3; ++i) {
            Text2[static_cast<size_t>(i)]->setEnabled(true);
            Text2[static_cast<size_t>(i)]->setText(QString());
        }
        Text2[4]->setText(QStringLiteral("0"));
    } else {
        Label3->hide();
        for (int i = 0; i <= 3; ++i)
            Text2[static_cast<size_t>(i)]->setEnabled(false);
        if (masterRow) {
            Text2[0]->setText(master->text(QStringLiteral("DrugCode")));
            Text2[1]->setText(master->text(QStringLiteral("EtcName")));
            Text2[2]->setText(master->text(QStringLiteral("SplName")));
            Text2[3]->setText(master->text(QStringLiteral("EffctName")));
            Text2[4]->setText(master->text(QStringLiteral("IsPrice")));
        }
    }
    for (int i = 5; i <= 9; ++i)
        Text2[static_cast<size_t>(i)]->setText(QStringLiteral("0"));
    MaskEdBox1->setMaskedText(kEmptyDate);
    MaskEdBox2->setMaskedText(kEmptyDate);
}

void EntryDialog::LoadEntry()
{
    MainWindow *main = MainWindow::instance();
    Recordset *rs = main ? main->Data2 : nullptr;
    if (!rs || !rs->hasCurrent())
        return;
    Text1->setText(rs->text(QStringLiteral("tmName")));
    // Selecting the option runs its click, which leaves Text1 alone while an entry loads.
    const int option = ReturnGroupOption(rs->text(QStringLiteral("tmType")));
    Option1[static_cast<size_t>(option)]->setChecked(true);

    Label3->hide();
    for (int i = 0; i <= 3; ++i)
        Text2[static_cast<size_t>(i)]->setEnabled(false);
    const char *fields[]
        = {"DrugCode", "EtcName", "SplName", "Unit", "Cost", "stUnitA", "stUnitP", "Price_A", "Price_P", "Price"};
    for (int i = 0; i <= 9; ++i)
        Text2[static_cast<size_t>(i)]->setText(rs->text(QLatin1String(fields[i])));

    const QString expiry = rs->text(QStringLiteral("TimeDate"));
    const QString purchase = rs->text(QStringLiteral("indate"));
    MaskEdBox1->setMaskedText(expiry.isEmpty() ? kEmptyDate : expiry);
    MaskEdBox2->setMaskedText(purchase.isEmpty() ? kEmptyDate : purchase);
}
