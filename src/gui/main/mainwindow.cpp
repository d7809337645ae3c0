#include "gui/main/mainwindow.h"

#include "core/druglist/barcode.h"
#include "core/entries/entrycolumns.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/expirydelegate.h"
#include "gui/print/printdialog.h"
#include "gui/uihelpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

namespace {

// Height in pixels of the tab header: positions on a tab are given from the top of the whole tab
// control, so the controls of a page move up by this much.
int tabHeaderPixels = 0;

void placeOnTab(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(tw(left), tw(top) - tabHeaderPixels, tw(width), tw(height));
}

QLabel *makeLabel(QWidget *parent, const QString &text, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton *makeButton(QWidget *parent, const QString &text, const char *name, bool wrap = false)
{
    auto *b = wrap ? new WrapButton(text, parent) : new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Enter on a focused button presses it, as Space does (a push button outside a dialog would
    // otherwise ignore Enter).
    b->setAutoDefault(true);
    return b;
}

} // namespace

MainWindow::MainWindow(AppContext &context, QWidget *parent) : QMainWindow(parent), m_context(context)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("재고의약품 현황 작성용 프로그램(7.29)"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(tw(11910), tw(8520));
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - rect().center());
    }

    m_firstActivation = true;

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setDocumentMode(true);
    setCentralWidget(tabs);
    auto *page0 = new QWidget;
    auto *page1 = new QWidget;
    tabs->addTab(page0, QStringLiteral("약국정보"));
    tabs->addTab(page1, QStringLiteral("재고의약품 입력"));
    tabHeaderPixels = tabs->tabBar()->sizeHint().height();
    // The number of entries in each expiry horizon, under the tabs; the window grows by the
    // bar's height, so the tabs keep theirs.
    expiryCountsLabel = new QLabel(this);
    expiryCountsLabel->setObjectName(QStringLiteral("expiryCountsLabel"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(expiryCountsLabel, 1);
    setFixedSize(tw(11910), tw(8520) + statusBar()->sizeHint().height());

    buildPharmacyTab(page0);
    buildEntryTab(page1);

    connectPharmacy();
    connectList();
    connectSearch();
    connectReports();
    connectPackage();
    connectBackup();
    connectDrugList();
    connect(quitButton, &QPushButton::clicked, this, &MainWindow::close);
    // A scanned GS1 code parts its fields with the group separator: the drug search keeps it.
    refuseControlCharactersBut(drugSearchBox, QChar(kGroupSeparator));
    refuseControlCharacters(this);
    selectTextOnMouseFocus();
}

MainWindow::~MainWindow()
{
    destroyNow(m_printDialog.data());
    destroyNow(m_entryDialog);
    m_entryDialog = nullptr;
    m_drugRecords = m_entryRecords = m_pharmacyRecords = nullptr;
    m_listQuery.reset();
}

void MainWindow::buildPharmacyTab(QWidget *page)
{
    pharmacyFrame = new QGroupBox(QStringLiteral("약국정보"), page);
    pharmacyFrame->setObjectName(QStringLiteral("pharmacyFrame"));
    placeOnTab(pharmacyFrame, 360, 600, 10000, 7500);

    savePharmacyButton = makeButton(page, QStringLiteral("저 장"), "savePharmacyButton");
    placeOnTab(savePharmacyButton, 10560, 600, 975, 495);
    importDrugListButton = makeButton(page, QStringLiteral("약품목록 가져오기"), "importDrugListButton", true);
    placeOnTab(importDrugListButton, 10560, 1215, 975, 735);

    struct Row {
        QLabel **caption;
        const char *text;
        const char *captionName;
        QLineEdit **box;
        const char *boxName;
        int maxLength;
        int width;
    };
    // Top to bottom, as the boxes are filled.
    const Row rows[] = {
        {&subChapterSearchCaption, "분 회 명", "subChapterSearchCaption", &subChapterSearchBox, "subChapterSearchBox",
         20, 2600},
        {&pharmacyNameCaption, "약 국 명", "pharmacyNameCaption", &pharmacyNameBox, "pharmacyNameBox", 20, 2600},
        {&pharmacistCaption, "약 사 명", "pharmacistCaption", &pharmacistBox, "pharmacistBox", 20, 2600},
        {&licenseCaption, "면허번호", "licenseCaption", &licenseBox, "licenseBox", 0, 1400},
        {&telephoneCaption, "전화번호", "telephoneCaption", &telephoneBox, "telephoneBox", 15, 2000},
        {&addressCaption, "주      소", "addressCaption", &addressBox, "addressBox", 100, 8000},
        {&bankNameCaption, "은 행 명", "bankNameCaption", &bankNameBox, "bankNameBox", 10, 1400},
        {&bankHolderCaption, "예 금 주", "bankHolderCaption", &bankHolderBox, "bankHolderBox", 20, 2600},
        {&bankAccountCaption, "계좌번호", "bankAccountCaption", &bankAccountBox, "bankAccountBox", 20, 2600},
    };
    const QFont boxFont = fontGulimChe(9.75);
    int top = 420;
    for (const Row &r : rows) {
        *r.caption = makeLabel(pharmacyFrame, QString::fromUtf8(r.text), r.captionName);
        placeTw(*r.caption, 360, top + 40, 1200, 300);
        auto *box = new QLineEdit(pharmacyFrame);
        box->setObjectName(QLatin1String(r.boxName));
        box->setFont(boxFont);
        if (r.maxLength > 0)
            box->setMaxLength(r.maxLength);
        placeTw(box, 1680, top, r.width, 330);
        *r.box = box;
        top += 600;
        if (r.box == &subChapterSearchBox) {
            subChapterSearchHint
                = makeLabel(pharmacyFrame, QStringLiteral("예) \"서초\" 입력후 엔터"), "subChapterSearchHint");
            placeTw(subChapterSearchHint, 4440, 460, 3000, 300);
            // The chosen sub-chapter: chapter and sub-chapter on one line.
            chapterCaption = makeLabel(pharmacyFrame, QStringLiteral("소속지부"), "chapterCaption");
            placeTw(chapterCaption, 360, top + 40, 1200, 300);
            subChapterCaption = makeLabel(pharmacyFrame, QStringLiteral("소속분회"), "subChapterCaption");
            placeTw(subChapterCaption, 4440, top + 40, 1200, 300);
            auto makeShown = [&](const char *name, int left, int width) {
                auto *shown = new QLabel(pharmacyFrame);
                shown->setObjectName(QLatin1String(name));
                shown->setFrameStyle(QFrame::Box | QFrame::Plain);
                shown->setFont(fontGulim(9.75, true));
                shown->setTextInteractionFlags(Qt::NoTextInteraction);
                placeTw(shown, left, top, width, 330);
                return shown;
            };
            chapterLabel = makeShown("chapterLabel", 1680, 1400);
            subChapterLabel = makeShown("subChapterLabel", 5640, 2200);
            top += 600;
        }
    }
    addressBox->setFixedWidth(tw(8000));
}

void MainWindow::buildEntryTab(QWidget *page)
{
    // Drug search.
    drugSearchFrame = new QGroupBox(QStringLiteral("약품입력"), page);
    drugSearchFrame->setObjectName(QStringLiteral("drugSearchFrame"));
    placeOnTab(drugSearchFrame, 60, 360, 7980, 3180);
    drugSearchCaption = makeLabel(drugSearchFrame, QStringLiteral("약품명"), "drugSearchCaption");
    placeTw(drugSearchCaption, 180, 225, 720, 300);
    drugSearchBox = new QLineEdit(drugSearchFrame);
    drugSearchBox->setObjectName(QStringLiteral("drugSearchBox"));
    drugSearchBox->setFont(fontGulimChe(9.75));
    placeTw(drugSearchBox, 960, 180, 3795, 330);
    newEntryButton = makeButton(drugSearchFrame, QStringLiteral("신규입력"), "newEntryButton");
    placeTw(newEntryButton, 4920, 180, 975, 375);
    newEntryHintLabel
        = makeLabel(drugSearchFrame, QStringLiteral("약품명이 없을 경우 신규입력 버튼 클릭"), "newEntryHintLabel");
    newEntryHintLabel->setWordWrap(true);
    {
        QPalette p = newEntryHintLabel->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 192));
        newEntryHintLabel->setPalette(p);
    }
    placeTw(newEntryHintLabel, 6000, 180, 1635, 375);
    drugList = new QTableView(drugSearchFrame);
    drugList->setObjectName(QStringLiteral("drugList"));
    setupGrid(drugList, fontGulim(9), fontDotum(9));
    placeTw(drugList, 60, 660, 7815, 2415);

    // Search among the entries made.
    entrySearchFrame = new QGroupBox(QStringLiteral("입력약품 검색"), page);
    entrySearchFrame->setObjectName(QStringLiteral("entrySearchFrame"));
    placeOnTab(entrySearchFrame, 60, 3540, 4755, 705);
    entrySearchCaption = makeLabel(entrySearchFrame, QStringLiteral("약품명"), "entrySearchCaption");
    placeTw(entrySearchCaption, 60, 285, 660, 300);
    entrySearchBox = new QLineEdit(entrySearchFrame);
    entrySearchBox->setObjectName(QStringLiteral("entrySearchBox"));
    entrySearchBox->setFont(fontGulimChe(9.75));
    placeTw(entrySearchBox, 720, 240, 3915, 330);

    // Sort order.
    sortFrame = new QGroupBox(QStringLiteral("정렬"), page);
    sortFrame->setObjectName(QStringLiteral("sortFrame"));
    placeOnTab(sortFrame, 4920, 3540, 3135, 705);
    // The button ids are the sort options of chooseSortOrder.
    m_sortGroup = new QButtonGroup(this);
    auto makeSortButton = [&](const char *caption, const char *name, int option) {
        auto *o = new QRadioButton(QString::fromUtf8(caption), sortFrame);
        o->setObjectName(QLatin1String(name));
        placeTw(o, 150 + option * 1000, 300, 960, 300);
        m_sortGroup->addButton(o, option);
        return o;
    };
    sortByNameButton = makeSortButton("약품명", "sortByNameButton", 0);
    sortByDestinationButton = makeSortButton("반품처", "sortByDestinationButton", 1);
    sortByEntryOrderButton = makeSortButton("입력순", "sortByEntryOrderButton", 2);
    sortByNameButton->setChecked(true);

    // Return-group filter.
    groupFilterFrame = new QGroupBox(QStringLiteral("반품군별 조회"), page);
    groupFilterFrame->setObjectName(QStringLiteral("groupFilterFrame"));
    placeOnTab(groupFilterFrame, 8160, 360, 2475, 3855);
    // The button ids are the return groups (ReturnGroup) that the list shows.
    m_groupFilterGroup = new QButtonGroup(this);
    auto makeGroupButton = [&](const char *caption, const char *name, ReturnGroup group) {
        auto *o = new QRadioButton(QString::fromUtf8(caption), groupFilterFrame);
        o->setObjectName(QLatin1String(name));
        placeTw(o, 360, 420 + static_cast<int>(group) * 420, 1800, 300);
        m_groupFilterGroup->addButton(o, static_cast<int>(group));
        return o;
    };
    allGroupsButton = makeGroupButton("전체", "allGroupsButton", ReturnGroup::All);
    manufacturerFilterButton = makeGroupButton("제약회사", "manufacturerFilterButton", ReturnGroup::Manufacturer);
    wholesalerFilterButton = makeGroupButton("도매상", "wholesalerFilterButton", ReturnGroup::Wholesaler);
    associationFilterButton = makeGroupButton("약사회", "associationFilterButton", ReturnGroup::Association);
    allGroupsButton->setChecked(true);
    destinationFilterCaption = makeLabel(groupFilterFrame, QStringLiteral("반품처명 입력"), "destinationFilterCaption");
    placeTw(destinationFilterCaption, 360, 2100, 1755, 240);
    destinationFilterBox = new QLineEdit(groupFilterFrame);
    destinationFilterBox->setObjectName(QStringLiteral("destinationFilterBox"));
    destinationFilterBox->setFont(fontGulim(9, true));
    destinationFilterBox->setEnabled(false);
    placeTw(destinationFilterBox, 360, 2340, 1755, 315);
    // The expiry horizon, combined with the group and the destination; the item index is the
    // ExpiryChoice.
    expiryFilterCaption = makeLabel(groupFilterFrame, QStringLiteral("유효기간"), "expiryFilterCaption");
    placeTw(expiryFilterCaption, 120, 2835, 700, 240);
    expiryFilterBox = new QComboBox(groupFilterFrame);
    expiryFilterBox->setObjectName(QStringLiteral("expiryFilterBox"));
    for (const ExpiryChoice choice : {ExpiryChoice::All, ExpiryChoice::Expired, ExpiryChoice::Within3Months,
                                      ExpiryChoice::Within6Months, ExpiryChoice::Within12Months})
        expiryFilterBox->addItem(expiryChoiceText(choice));
    placeTw(expiryFilterBox, 840, 2790, 1515, 330);
    filterButton = makeButton(groupFilterFrame, QStringLiteral("조  회"), "filterButton");
    placeTw(filterButton, 780, 3270, 975, 435);

    // Command column.
    struct Btn {
        QPushButton **slot;
        const char *caption;
        const char *name;
        int top;
        int width;
    };
    const Btn buttons[] = {
        {&quitButton, "종  료", "quitButton", 480, 915},
        {&printDialogButton, "인  쇄", "printDialogButton", 1080, 915},
        {&savePackageButton, "디스켓 저   장", "savePackageButton", 1680, 885},
        {&editEntryButton, "수  정", "editEntryButton", 2340, 915},
        {&deleteEntryButton, "삭  제", "deleteEntryButton", 3000, 915},
        {&deleteAllButton, "전체삭제", "deleteAllButton", 3600, 915},
    };
    for (const Btn &b : buttons) {
        *b.slot = makeButton(page, QString::fromUtf8(b.caption), b.name, b.slot == &savePackageButton);
        placeOnTab(*b.slot, 10800, b.top, b.width, 495);
    }

    // Entry list.
    entryList = new QTableView(page);
    entryList->setObjectName(QStringLiteral("entryList"));
    setupGrid(entryList, fontGulim(9), fontDotum(9));
    placeOnTab(entryList, 0, 4320, 11775, 3495);

    // Totals strip.
    totalsFrame = new QGroupBox(page);
    totalsFrame->setObjectName(QStringLiteral("totalsFrame"));
    placeOnTab(totalsFrame, 60, 7800, 11715, 675);
    const QFont bold = fontGulim(9, true);
    struct Caption {
        QLabel **slot;
        const char *text;
        const char *name;
        int left;
        int width;
        bool bold;
    };
    const Caption captions[] = {
        {&itemCountCaption, "(총품목)", "itemCountCaption", 120, 760, true},
        {&fullPacksCaption, "(완포장)", "fullPacksCaption", 1875, 760, true},
        {&fullQuantityCaption, "수량", "fullQuantityCaption", 2640, 440, false},
        {&fullAmountCaption, "금액", "fullAmountCaption", 3900, 420, false},
        {&openedCaption, "(개봉)", "openedCaption", 5790, 610, true},
        {&openedQuantityCaption, "수량", "openedQuantityCaption", 6405, 480, false},
        {&openedAmountCaption, "금액", "openedAmountCaption", 7680, 420, false},
        {&totalAmountCaption, "(총금액)", "totalAmountCaption", 9570, 800, true},
    };
    for (const Caption &c : captions) {
        *c.slot = makeLabel(totalsFrame, QString::fromUtf8(c.text), c.name);
        (*c.slot)->setFont(c.bold ? bold : fontGulim(9));
        placeTw(*c.slot, c.left, 240, c.width, 285);
    }
    // Each value reaches up to the caption that follows it; a figure wider than its label is
    // drawn narrower, then smaller, rather than cut (FittingLabel), whatever the sums are.
    auto makeValue = [&](const char *name, bool amount, int left, int width) {
        auto *l = new FittingLabel(totalsFrame);
        l->setObjectName(QLatin1String(name));
        l->setFont(bold);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, amount ? QColor(192, 0, 192) : QColor(0, 0, 192));
        l->setPalette(p);
        placeTw(l, left, 210, width, 315);
        return l;
    };
    itemCountLabel = makeValue("itemCountLabel", false, 885, 960);
    fullQuantityLabel = makeValue("fullQuantityLabel", false, 3090, 780);
    fullAmountLabel = makeValue("fullAmountLabel", true, 4320, 1440);
    openedQuantityLabel = makeValue("openedQuantityLabel", false, 6900, 750);
    openedAmountLabel = makeValue("openedAmountLabel", true, 8100, 1440);
    totalAmountLabel = makeValue("totalAmountLabel", true, 10380, 1260);
}

bool MainWindow::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && m_firstActivation)
        firstActivate();
    return QMainWindow::event(e);
}

void MainWindow::firstActivate()
{
    m_firstActivation = false;
    showDrugRecords(m_context.drugMaster.get());
    showEntryRecords(m_context.entries.get());
    m_pharmacyRecords = m_context.pharmacy.get();
    refreshExpiryCounts();
    if (m_pharmacyRecords && m_pharmacyRecords->recordCount() > 0) {
        loadPharmInfo();
        refreshTotals();
        tabs->setCurrentIndex(1);
        drugSearchBox->setFocus();
    } else {
        tabs->setCurrentIndex(0);
        subChapterSearchBox->setFocus();
    }
}

void MainWindow::showDrugRecords(Recordset *rs)
{
    m_drugRecords = rs;
    bindGrid(drugList, rs,
             {{QStringLiteral("DrugCode"), QStringLiteral("약가코드"), 1095, false},
              {QStringLiteral("EtcName"), QStringLiteral("약품명"), 2790, false},
              {QStringLiteral("SplName"), QStringLiteral("제조업체"), 1500, false},
              {QStringLiteral("EffctName"), QStringLiteral("단위"), 975, false},
              {QStringLiteral("IsPrice"), QStringLiteral("단가"), 1155, true}});
}

void MainWindow::showEntryRecords(Recordset *rs)
{
    m_entryRecords = rs;
    // The columns that the entries' description gives the list (core/entries/entrycolumns.h).
    QList<GridColumn> columns;
    for (const EntryColumn &c : kEntryColumns) {
        if (c.listCaption)
            columns.append({c.columnName(), QString::fromUtf8(c.listCaption), c.listWidth, c.isNumber()});
    }
    bindGrid(entryList, rs, columns);
    markExpiry();
    // A query result that the list no longer presents is let go.
    if (m_listQuery && rs != m_listQuery.get())
        m_listQuery.reset();
}

void MainWindow::showEntryQuery(std::unique_ptr<Recordset> rs)
{
    Recordset *raw = rs.get();
    std::unique_ptr<Recordset> old = std::move(m_listQuery);
    m_listQuery = std::move(rs);
    showEntryRecords(raw);
    // `old` goes only now, after the grid has let go of it.
}

bool MainWindow::eventFilter(QObject *obj, QEvent *e)
{
    if (pharmacyEvent(obj, e) || listEvent(obj, e) || searchEvent(obj, e))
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
    if (!m_entryDialog) {
        m_entryDialog = new EntryDialog(m_context, this);
        connect(m_entryDialog, &EntryDialog::entrySaved, this, &MainWindow::showSavedEntry);
        connect(m_entryDialog, &EntryDialog::entryChangedElsewhere, this, &MainWindow::listChangedElsewhere);
    }
    return m_entryDialog;
}

PrintDialog *MainWindow::printDialog()
{
    if (!m_printDialog) {
        // The dialog takes over the list's filter as it stands at the dialog's first activation.
        auto listFilter = [this] {
            PrintDialog::ListFilter filter;
            filter.destination = destinationFilterBox->text();
            filter.group = m_groupFilterGroup->checkedId();
            filter.expiry = listExpiry();
            return filter;
        };
        m_printDialog = new PrintDialog(m_context, listFilter, this);
    }
    return m_printDialog;
}
