#include "gui/main/mainwindow.h"

#include "core/druglist/barcode.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/print/printdialog.h"
#include "gui/uihelpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

namespace {

MainWindow *currentMainWindow = nullptr;

// Height in pixels of the tab header: positions on a tab are given from the top of the whole tab
// control, so the controls of a page move up by this much.
int tabHeaderPixels = 0;

void PlaceOnTab(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(Tw(left), Tw(top) - tabHeaderPixels, Tw(width), Tw(height));
}

QLabel *MakeLabel(QWidget *parent, const QString &text, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton *MakeButton(QWidget *parent, const QString &text, const char *name, bool wrap = false)
{
    auto *b = wrap ? new WrapButton(text, parent) : new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Enter on a focused button presses it, as Space does (a push button outside a dialog would
    // otherwise ignore Enter).
    b->setAutoDefault(true);
    return b;
}

} // namespace

MainWindow *MainWindow::instance()
{
    return currentMainWindow;
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    currentMainWindow = this;
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("재고의약품 현황 작성용 프로그램(7.29)"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Tw(11910), Tw(8520));
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - rect().center());
    }

    FirstActivation = true;

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setDocumentMode(true);
    setCentralWidget(SSTab1);
    auto *page0 = new QWidget;
    auto *page1 = new QWidget;
    SSTab1->addTab(page0, QStringLiteral("약국정보"));
    SSTab1->addTab(page1, QStringLiteral("재고의약품 입력"));
    tabHeaderPixels = SSTab1->tabBar()->sizeHint().height();

    BuildPharmacyTab(page0);
    BuildEntryTab(page1);

    ConnectPharmacy();
    ConnectList();
    ConnectSearch();
    ConnectReports();
    ConnectPackage();
    ConnectBackup();
    ConnectDrugList();
    connect(Command6, &QPushButton::clicked, this, &MainWindow::close);
    // A scanned GS1 code parts its fields with the group separator: the drug search keeps it.
    RefuseControlCharactersBut(Text2[0], QChar(kGroupSeparator));
    RefuseControlCharacters(this);
}

MainWindow::~MainWindow()
{
    delete m_printDialog.data();
    delete m_entryDialog;
    m_entryDialog = nullptr;
    Data1 = Data2 = Data3 = nullptr;
    m_listQuery.reset();
    if (currentMainWindow == this)
        currentMainWindow = nullptr;
}

void MainWindow::BuildPharmacyTab(QWidget *page)
{
    Frame1 = new QGroupBox(QStringLiteral("약국정보"), page);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    PlaceOnTab(Frame1, 360, 600, 10000, 7500);

    Command9 = MakeButton(page, QStringLiteral("저 장"), "Command9");
    PlaceOnTab(Command9, 10560, 600, 975, 495);
    importDrugListButton = MakeButton(page, QStringLiteral("약품목록 가져오기"), "importDrugListButton", true);
    PlaceOnTab(importDrugListButton, 10560, 1215, 975, 735);

    struct Row {
        int label;
        const char *caption;
        int box; // index of Text1, or -1 for the two display fields
        int maxLength;
        int width;
    };
    // Top to bottom, as the boxes are filled.
    const Row rows[] = {
        {11, "분 회 명", 0, 20, 2600}, {2, "약 국 명", 1, 20, 2600},  {4, "약 사 명", 2, 20, 2600},
        {3, "면허번호", 3, 0, 1400},   {13, "전화번호", 4, 15, 2000}, {14, "주      소", 5, 100, 8000},
        {15, "은 행 명", 6, 10, 1400}, {16, "예 금 주", 7, 20, 2600}, {5, "계좌번호", 8, 20, 2600},
    };
    const QFont boxFont = FontGulimChe(9.75);
    int top = 420;
    for (const Row &r : rows) {
        Label1[static_cast<size_t>(r.label)] = MakeLabel(
            Frame1, QString::fromUtf8(r.caption), QStringLiteral("Label1(%1)").arg(r.label).toLatin1().constData());
        PlaceTw(Label1[static_cast<size_t>(r.label)], 360, top + 40, 1200, 300);
        auto *box = new QLineEdit(Frame1);
        box->setObjectName(QStringLiteral("Text1(%1)").arg(r.box));
        box->setFont(boxFont);
        if (r.maxLength > 0)
            box->setMaxLength(r.maxLength);
        PlaceTw(box, 1680, top, r.width, 330);
        Text1[static_cast<size_t>(r.box)] = box;
        top += 600;
        if (r.box == 0) {
            Label1[12] = MakeLabel(Frame1, QStringLiteral("예) \"서초\" 입력후 엔터"), "Label1(12)");
            PlaceTw(Label1[12], 4440, 460, 3000, 300);
            // The chosen sub-chapter: chapter and sub-chapter on one line.
            Label1[0] = MakeLabel(Frame1, QStringLiteral("소속지부"), "Label1(0)");
            PlaceTw(Label1[0], 360, top + 40, 1200, 300);
            Label1[1] = MakeLabel(Frame1, QStringLiteral("소속분회"), "Label1(1)");
            PlaceTw(Label1[1], 4440, top + 40, 1200, 300);
            for (int i = 0; i < 2; ++i) {
                auto *shown = new QLabel(Frame1);
                shown->setObjectName(QStringLiteral("Label3(%1)").arg(i));
                shown->setFrameStyle(QFrame::Box | QFrame::Plain);
                shown->setFont(FontGulim(9.75, true));
                shown->setTextInteractionFlags(Qt::NoTextInteraction);
                PlaceTw(shown, i == 0 ? 1680 : 5640, top, i == 0 ? 1400 : 2200, 330);
                Label3[static_cast<size_t>(i)] = shown;
            }
            top += 600;
        }
    }
    Text1[5]->setFixedWidth(Tw(8000));
}

void MainWindow::BuildEntryTab(QWidget *page)
{
    // Drug search.
    Frame2 = new QGroupBox(QStringLiteral("약품입력"), page);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    PlaceOnTab(Frame2, 60, 360, 7980, 3180);
    Label1[6] = MakeLabel(Frame2, QStringLiteral("약품명"), "Label1(6)");
    PlaceTw(Label1[6], 180, 225, 720, 300);
    Text2[0] = new QLineEdit(Frame2);
    Text2[0]->setObjectName(QStringLiteral("Text2(0)"));
    Text2[0]->setFont(FontGulimChe(9.75));
    PlaceTw(Text2[0], 960, 180, 3795, 330);
    Command1 = MakeButton(Frame2, QStringLiteral("신규입력"), "Command1");
    PlaceTw(Command1, 4920, 180, 975, 375);
    Label2[1] = MakeLabel(Frame2, QStringLiteral("약품명이 없을 경우 신규입력 버튼 클릭"), "Label2(1)");
    Label2[1]->setWordWrap(true);
    {
        QPalette p = Label2[1]->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 192));
        Label2[1]->setPalette(p);
    }
    PlaceTw(Label2[1], 6000, 180, 1635, 375);
    DBGrid1 = new QTableView(Frame2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    SetupGrid(DBGrid1, FontGulim(9), FontDotum(9));
    PlaceTw(DBGrid1, 60, 660, 7815, 2415);

    // Search among the entries made.
    Frame4 = new QGroupBox(QStringLiteral("입력약품 검색"), page);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    PlaceOnTab(Frame4, 60, 3540, 4755, 705);
    Label1[7] = MakeLabel(Frame4, QStringLiteral("약품명"), "Label1(7)");
    PlaceTw(Label1[7], 60, 285, 660, 300);
    Text2[1] = new QLineEdit(Frame4);
    Text2[1]->setObjectName(QStringLiteral("Text2(1)"));
    Text2[1]->setFont(FontGulimChe(9.75));
    PlaceTw(Text2[1], 720, 240, 3915, 330);

    // Sort order.
    Frame6 = new QGroupBox(QStringLiteral("정렬"), page);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    PlaceOnTab(Frame6, 4920, 3540, 3135, 705);
    auto *sortGroup = new QButtonGroup(this);
    const char *sortCaptions[] = {"약품명", "반품처", "입력순"};
    for (int i = 0; i < 3; ++i) {
        auto *o = new QRadioButton(QString::fromUtf8(sortCaptions[i]), Frame6);
        o->setObjectName(QStringLiteral("Option2(%1)").arg(i));
        PlaceTw(o, 150 + i * 1000, 300, 960, 300);
        sortGroup->addButton(o, i);
        Option2[static_cast<size_t>(i)] = o;
    }
    Option2[0]->setChecked(true);

    // Return-group filter.
    Frame3 = new QGroupBox(QStringLiteral("반품군별 조회"), page);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    PlaceOnTab(Frame3, 8160, 360, 2475, 3855);
    auto *groupGroup = new QButtonGroup(this);
    const char *groupCaptions[] = {"전체", "제약회사", "도매상", "약사회"};
    for (int i = 0; i < 4; ++i) {
        auto *o = new QRadioButton(QString::fromUtf8(groupCaptions[i]), Frame3);
        o->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        PlaceTw(o, 360, 420 + i * 420, 1800, 300);
        groupGroup->addButton(o, i);
        Option1[static_cast<size_t>(i)] = o;
    }
    Option1[0]->setChecked(true);
    Label9 = MakeLabel(Frame3, QStringLiteral("반품처명 입력"), "Label9");
    PlaceTw(Label9, 360, 2280, 1755, 240);
    Text3 = new QLineEdit(Frame3);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setFont(FontGulim(9, true));
    Text3->setEnabled(false);
    PlaceTw(Text3, 360, 2520, 1755, 315);
    Command7 = MakeButton(Frame3, QStringLiteral("조  회"), "Command7");
    PlaceTw(Command7, 780, 3120, 975, 435);

    // Command column.
    struct Btn {
        QPushButton **slot;
        const char *caption;
        const char *name;
        int top;
        int width;
    };
    const Btn buttons[] = {
        {&Command6, "종  료", "Command6", 480, 915},          {&Command2, "인  쇄", "Command2", 1080, 915},
        {&Command3, "디스켓 저   장", "Command3", 1680, 885}, {&Command8, "수  정", "Command8", 2340, 915},
        {&Command4, "삭  제", "Command4", 3000, 915},         {&Command5, "전체삭제", "Command5", 3600, 915},
    };
    for (const Btn &b : buttons) {
        *b.slot = MakeButton(page, QString::fromUtf8(b.caption), b.name, b.slot == &Command3);
        PlaceOnTab(*b.slot, 10800, b.top, b.width, 495);
    }

    // Entry list.
    DBGrid2 = new QTableView(page);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    SetupGrid(DBGrid2, FontGulim(9), FontDotum(9));
    PlaceOnTab(DBGrid2, 0, 4320, 11775, 3495);

    // Totals strip.
    Frame5 = new QGroupBox(page);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    PlaceOnTab(Frame5, 60, 7800, 11715, 675);
    const QFont bold = FontGulim(9, true);
    struct Caption {
        QLabel **slot;
        const char *text;
        const char *name;
        int left;
        int width;
        bool bold;
    };
    const Caption captions[] = {
        {&Label8, "(총품목)", "Label8", 120, 760, true},  {&Label12, "(완포장)", "Label12", 1875, 760, true},
        {&Label10, "수량", "Label10", 2640, 440, false},  {&Label4, "금액", "Label4", 3900, 420, false},
        {&Label13, "(개봉)", "Label13", 5790, 610, true}, {&Label11, "수량", "Label11", 6405, 480, false},
        {&Label6, "금액", "Label6", 7680, 420, false},    {&Label7, "(총금액)", "Label7", 9570, 800, true},
    };
    for (const Caption &c : captions) {
        *c.slot = MakeLabel(Frame5, QString::fromUtf8(c.text), c.name);
        (*c.slot)->setFont(c.bold ? bold : FontGulim(9));
        PlaceTw(*c.slot, c.left, 240, c.width, 285);
    }
    // Each value reaches up to the caption that follows it; a figure wider than its label is
    // drawn smaller rather than cut (up to the largest sums: 20,380,013,953 or 10,000,000).
    const int valueLeft[] = {885, 3090, 4320, 6900, 8100, 10380};
    const int valueWidth[] = {960, 780, 1440, 750, 1440, 1260};
    for (int i = 0; i < 6; ++i) {
        auto *l = new FittingLabel(Frame5);
        l->setObjectName(QStringLiteral("Label5(%1)").arg(i));
        l->setFont(bold);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        QPalette p = l->palette();
        const bool amount = i == 2 || i == 4 || i == 5;
        p.setColor(QPalette::WindowText, amount ? QColor(192, 0, 192) : QColor(0, 0, 192));
        l->setPalette(p);
        PlaceTw(l, valueLeft[i], 210, valueWidth[i], 315);
        Label5[static_cast<size_t>(i)] = l;
    }
}

bool MainWindow::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && FirstActivation)
        FirstActivate();
    return QMainWindow::event(e);
}

void MainWindow::FirstActivate()
{
    FirstActivation = false;
    Module1.EntryEdit = false;
    SetData1(Module1.DrugMasterRs.get());
    SetData2(Module1.StockRs.get());
    Data3 = Module1.PharmInfoRs.get();
    if (Data3 && Data3->recordCount() > 0) {
        LoadPharmInfo();
        RefreshTotals();
        SSTab1->setCurrentIndex(1);
        Text2[0]->setFocus();
    } else {
        SSTab1->setCurrentIndex(0);
        Text1[0]->setFocus();
    }
}

void MainWindow::SetData1(Recordset *rs)
{
    Data1 = rs;
    BindGrid(DBGrid1, rs,
             {{QStringLiteral("DrugCode"), QStringLiteral("약가코드"), 1095, false},
              {QStringLiteral("EtcName"), QStringLiteral("약품명"), 2790, false},
              {QStringLiteral("SplName"), QStringLiteral("제조업체"), 1500, false},
              {QStringLiteral("EffctName"), QStringLiteral("단위"), 975, false},
              {QStringLiteral("IsPrice"), QStringLiteral("단가"), 1155, true}});
}

void MainWindow::SetData2(Recordset *rs)
{
    Data2 = rs;
    BindGrid(DBGrid2, rs,
             {{QStringLiteral("EtcName"), QStringLiteral("약품명"), 2055, false},
              {QStringLiteral("DrugCode"), QStringLiteral("약가코드"), 1080, false},
              {QStringLiteral("SplName"), QStringLiteral("제약회사"), 1050, false},
              {QStringLiteral("Unit"), QStringLiteral("단위"), 600, false},
              {QStringLiteral("Cost"), QStringLiteral("단가"), 765, true},
              {QStringLiteral("stUnitA"), QStringLiteral("수량/완"), 810, true},
              {QStringLiteral("stUnitP"), QStringLiteral("수량/개"), 780, true},
              {QStringLiteral("stUnitT"), QStringLiteral("총수량"), 690, true},
              {QStringLiteral("TimeDate"), QStringLiteral("유효기간"), 1170, false},
              {QStringLiteral("tmType"), QStringLiteral("반품군"), 480, false},
              {QStringLiteral("tmName"), QStringLiteral("반품처"), 1065, false},
              {QStringLiteral("Price"), QStringLiteral("금액"), 960, true}});
    // A query result that the list no longer presents is let go.
    if (m_listQuery && rs != m_listQuery.get())
        m_listQuery.reset();
}

void MainWindow::SetData2Query(std::unique_ptr<Recordset> rs)
{
    Recordset *raw = rs.get();
    std::unique_ptr<Recordset> old = std::move(m_listQuery);
    m_listQuery = std::move(rs);
    SetData2(raw);
    // `old` goes only now, after the grid has let go of it.
}

bool MainWindow::eventFilter(QObject *obj, QEvent *e)
{
    if (PharmacyEvent(obj, e) || ListEvent(obj, e) || SearchEvent(obj, e))
        return true;
    return QMainWindow::eventFilter(obj, e);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    // Every change was committed when it was made: closing needs no further step.
    if (m_printDialog)
        m_printDialog->close();
    e->accept();
}

EntryDialog *MainWindow::entryDialog()
{
    if (!m_entryDialog)
        m_entryDialog = new EntryDialog(this);
    return m_entryDialog;
}

PrintDialog *MainWindow::printDialog()
{
    if (!m_printDialog)
        m_printDialog = new PrintDialog(this);
    return m_printDialog;
}
