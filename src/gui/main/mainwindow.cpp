#include "gui/main/mainwindow.h"

#include "core/druglist/barcode.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/expirydelegate.h"
#include "gui/print/printdialog.h"
#include "gui/uihelpers.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

namespace {

// The window's size and the grids' column widths, kept for the next start in the user's
// configuration folder.
QSettings windowSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("stockreturn"),
                     QStringLiteral("windows"));
}

// A new layout of a group box, with the form's margins.
template<typename Layout> Layout *layOut(QWidget *frame, int spacingTwips = 90)
{
    auto *l = new Layout(frame);
    l->setContentsMargins(tw(120), tw(60), tw(120), tw(90));
    l->setSpacing(tw(spacingTwips));
    return l;
}

QLabel *makeLabel(QWidget *parent, const QString &text, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A caption wrapped onto the lines its minimum size holds. It asks for no height for a width: the
// layouts would then count a list of the same frame below it (a list that asks for no height of
// its own) with none, and let the list run out of its frame.
class WrappedCaption : public QLabel
{
public:
    WrappedCaption(const QString &text, QWidget *parent) : QLabel(text, parent) { setWordWrap(true); }
    bool hasHeightForWidth() const override { return false; }
};

// With `wrap` the button is a WrapButton, used here for the captions that are long for their
// button's width.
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
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    m_firstActivation = true;

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setDocumentMode(true);
    setCentralWidget(tabs);
    auto *page0 = new QWidget;
    auto *page1 = new QWidget;
    tabs->addTab(page0, QStringLiteral("약국정보"));
    tabs->addTab(page1, QStringLiteral("재고의약품 입력"));
    // The number of entries in each expiry horizon, under the tabs.
    expiryCountsLabel = new QLabel(this);
    expiryCountsLabel->setObjectName(QStringLiteral("expiryCountsLabel"));
    statusBar()->addWidget(expiryCountsLabel, 1);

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
    restoreLayout();
}

// The dialogs go first, while the members of this window still exist. Left to Qt's parent and
// child clean-up they would be deleted in the base class destructor, after those members are gone,
// and the print dialog holds a function that reads this window's controls.
MainWindow::~MainWindow()
{
    destroyNow(m_printDialog.data());
    destroyNow(m_entryDialog);
    m_entryDialog = nullptr;
    // m_entryRecords may point to the recordset that m_listQuery owns, so the plain pointers are
    // cleared before the owner lets go of it.
    m_drugRecords = m_entryRecords = m_pharmacyRecords = nullptr;
    m_listQuery.reset();
}

void MainWindow::buildPharmacyTab(QWidget *page)
{
    // Every control keeps the parent it always had, in the order it always had: the keyboard
    // order follows it.
    pharmacyFrame = new QGroupBox(QStringLiteral("약국정보"), page);
    pharmacyFrame->setObjectName(QStringLiteral("pharmacyFrame"));

    savePharmacyButton = makeButton(page, QStringLiteral("저 장"), "savePharmacyButton");
    importDrugListButton = makeButton(page, QStringLiteral("약품목록 가져오기"), "importDrugListButton", true);
    savePharmacyButton->setMinimumSize(tw(975), tw(495));
    importDrugListButton->setMinimumSize(tw(975), tw(735));

    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(tw(360), tw(240), tw(300), tw(300));
    pageLayout->setSpacing(tw(200));
    pageLayout->addWidget(pharmacyFrame, 1);
    auto *buttonColumn = new QVBoxLayout;
    buttonColumn->setObjectName(QStringLiteral("pharmacyButtons"));
    buttonColumn->setSpacing(tw(120));
    buttonColumn->addWidget(savePharmacyButton);
    buttonColumn->addWidget(importDrugListButton);
    buttonColumn->addStretch(1);
    pageLayout->addLayout(buttonColumn);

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
    // Captions in the first column, the boxes from the second; the chosen sub-chapter's line has
    // a caption of its own in the third.
    auto *grid = new QGridLayout(pharmacyFrame);
    grid->setContentsMargins(tw(360), tw(300), tw(360), tw(300));
    grid->setHorizontalSpacing(tw(120));
    grid->setVerticalSpacing(tw(270));
    const QFont boxFont = fontGulimChe(9.75);
    int line = 0;
    for (const Row &r : rows) {
        *r.caption = makeLabel(pharmacyFrame, QString::fromUtf8(r.text), r.captionName);
        auto *box = new QLineEdit(pharmacyFrame);
        box->setObjectName(QLatin1String(r.boxName));
        box->setFont(boxFont);
        if (r.maxLength > 0)
            box->setMaxLength(r.maxLength);
        box->setMinimumWidth(tw(r.width));
        *r.box = box;
        grid->addWidget(*r.caption, line, 0);
        if (r.box == &addressBox)
            grid->addWidget(box, line, 1, 1, 4);
        else
            grid->addWidget(box, line, 1, Qt::AlignLeft);
        box->setSizePolicy(r.box == &addressBox ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
        box->setFixedWidth(r.box == &addressBox ? box->minimumWidth() : tw(r.width));
        ++line;
        if (r.box == &subChapterSearchBox) {
            subChapterSearchHint
                = makeLabel(pharmacyFrame, QStringLiteral("예) \"서초\" 입력후 엔터"), "subChapterSearchHint");
            grid->addWidget(subChapterSearchHint, line - 1, 2, 1, 3);
            // The chosen sub-chapter: chapter and sub-chapter on one line.
            chapterCaption = makeLabel(pharmacyFrame, QStringLiteral("소속지부"), "chapterCaption");
            subChapterCaption = makeLabel(pharmacyFrame, QStringLiteral("소속분회"), "subChapterCaption");
            auto makeShown = [&](const char *name, int width) {
                auto *shown = new QLabel(pharmacyFrame);
                shown->setObjectName(QLatin1String(name));
                shown->setFrameStyle(QFrame::Box | QFrame::Plain);
                shown->setFont(fontGulim(9.75, true));
                shown->setTextInteractionFlags(Qt::NoTextInteraction);
                shown->setMinimumSize(tw(width), tw(330));
                return shown;
            };
            chapterLabel = makeShown("chapterLabel", 1400);
            subChapterLabel = makeShown("subChapterLabel", 2200);
            grid->addWidget(chapterCaption, line, 0);
            grid->addWidget(chapterLabel, line, 1);
            grid->addWidget(subChapterCaption, line, 2);
            grid->addWidget(subChapterLabel, line, 3);
            ++line;
        }
    }
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(line, 1);
}

void MainWindow::buildEntryTab(QWidget *page)
{
    // The controls are made in the keyboard's order, each with the parent it always had; the
    // layouts only place them. The drug list and the entry list take the room the window gains.
    // Drug search.
    drugSearchFrame = new QGroupBox(QStringLiteral("약품입력"), page);
    drugSearchFrame->setObjectName(QStringLiteral("drugSearchFrame"));
    drugSearchCaption = makeLabel(drugSearchFrame, QStringLiteral("약품명"), "drugSearchCaption");
    drugSearchBox = new QLineEdit(drugSearchFrame);
    drugSearchBox->setObjectName(QStringLiteral("drugSearchBox"));
    drugSearchBox->setFont(fontGulimChe(9.75));
    drugSearchBox->setMinimumWidth(tw(2400));
    newEntryButton = makeButton(drugSearchFrame, QStringLiteral("신규입력"), "newEntryButton");
    newEntryHintLabel = new WrappedCaption(QStringLiteral("약품명이 없을 경우 신규입력 버튼 클릭"), drugSearchFrame);
    newEntryHintLabel->setObjectName(QStringLiteral("newEntryHintLabel"));
    {
        // On two lines, as in the form: the narrowest width from the form's on that holds it in
        // two, and the height of those two.
        const int twoLines = 2 * newEntryHintLabel->fontMetrics().lineSpacing();
        int width = tw(1635);
        while (newEntryHintLabel->heightForWidth(width) > twoLines && width < tw(6000))
            width += 2;
        newEntryHintLabel->setMinimumSize(width, newEntryHintLabel->heightForWidth(width));
    }
    {
        QPalette p = newEntryHintLabel->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 192));
        newEntryHintLabel->setPalette(p);
    }
    drugList = new QTableView(drugSearchFrame);
    drugList->setObjectName(QStringLiteral("drugList"));
    setupGrid(drugList, fontGulim(9), fontDotum(9));
    giveSpareWidthTo(drugList, QStringLiteral("EtcName")); // the names take the room a wider window gives
    // The lists ask for no height of their own: each keeps a few rows and takes its share of the
    // room left.
    drugList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    drugList->setMinimumHeight(tw(2000));
    {
        auto *frame = layOut<QVBoxLayout>(drugSearchFrame);
        auto *searchLine = new QHBoxLayout;
        searchLine->setSpacing(tw(90));
        searchLine->addWidget(drugSearchCaption);
        searchLine->addWidget(drugSearchBox, 1);
        searchLine->addWidget(newEntryButton);
        searchLine->addWidget(newEntryHintLabel);
        frame->addLayout(searchLine);
        frame->addWidget(drugList, 1);
    }

    // Search among the entries made.
    entrySearchFrame = new QGroupBox(QStringLiteral("입력약품 검색"), page);
    entrySearchFrame->setObjectName(QStringLiteral("entrySearchFrame"));
    entrySearchCaption = makeLabel(entrySearchFrame, QStringLiteral("약품명"), "entrySearchCaption");
    entrySearchBox = new QLineEdit(entrySearchFrame);
    entrySearchBox->setObjectName(QStringLiteral("entrySearchBox"));
    entrySearchBox->setFont(fontGulimChe(9.75));
    {
        auto *frame = layOut<QHBoxLayout>(entrySearchFrame);
        frame->addWidget(entrySearchCaption);
        frame->addWidget(entrySearchBox, 1);
    }

    // Sort order.
    sortFrame = new QGroupBox(QStringLiteral("정렬"), page);
    sortFrame->setObjectName(QStringLiteral("sortFrame"));
    // The button ids are the sort options of chooseSortOrder.
    m_sortGroup = new QButtonGroup(this);
    auto *sortLine = layOut<QHBoxLayout>(sortFrame, 150);
    auto makeSortButton = [&](const char *caption, const char *name, int option) {
        auto *o = new QRadioButton(QString::fromUtf8(caption), sortFrame);
        o->setObjectName(QLatin1String(name));
        m_sortGroup->addButton(o, option);
        sortLine->addWidget(o);
        return o;
    };
    sortByNameButton = makeSortButton("약품명", "sortByNameButton", 0);
    sortByDestinationButton = makeSortButton("반품처", "sortByDestinationButton", 1);
    sortByEntryOrderButton = makeSortButton("입력순", "sortByEntryOrderButton", 2);
    sortByNameButton->setChecked(true);

    // Return-group filter.
    groupFilterFrame = new QGroupBox(QStringLiteral("반품군별 조회"), page);
    groupFilterFrame->setObjectName(QStringLiteral("groupFilterFrame"));
    auto *filterColumn = layOut<QVBoxLayout>(groupFilterFrame, 45);
    filterColumn->setContentsMargins(tw(240), tw(60), tw(120), tw(90));
    // The button ids are the return groups (ReturnGroup) that the list shows.
    m_groupFilterGroup = new QButtonGroup(this);
    auto makeGroupButton = [&](const char *caption, const char *name, ReturnGroup group) {
        auto *o = new QRadioButton(QString::fromUtf8(caption), groupFilterFrame);
        o->setObjectName(QLatin1String(name));
        m_groupFilterGroup->addButton(o, static_cast<int>(group));
        filterColumn->addWidget(o);
        return o;
    };
    allGroupsButton = makeGroupButton("전체", "allGroupsButton", ReturnGroup::All);
    manufacturerFilterButton = makeGroupButton("제약회사", "manufacturerFilterButton", ReturnGroup::Manufacturer);
    wholesalerFilterButton = makeGroupButton("도매상", "wholesalerFilterButton", ReturnGroup::Wholesaler);
    associationFilterButton = makeGroupButton("약사회", "associationFilterButton", ReturnGroup::Association);
    allGroupsButton->setChecked(true);
    filterColumn->addSpacing(tw(60));
    destinationFilterCaption = makeLabel(groupFilterFrame, QStringLiteral("반품처명 입력"), "destinationFilterCaption");
    destinationFilterBox = new QLineEdit(groupFilterFrame);
    destinationFilterBox->setObjectName(QStringLiteral("destinationFilterBox"));
    destinationFilterBox->setFont(fontGulim(9, true));
    destinationFilterBox->setEnabled(false);
    destinationFilterBox->setMinimumWidth(tw(1755));
    filterColumn->addWidget(destinationFilterCaption);
    filterColumn->addWidget(destinationFilterBox);
    // The expiry horizon, combined with the group and the destination; the item index is the
    // ExpiryChoice.
    expiryFilterCaption = makeLabel(groupFilterFrame, QStringLiteral("유효기간"), "expiryFilterCaption");
    expiryFilterBox = new QComboBox(groupFilterFrame);
    expiryFilterBox->setObjectName(QStringLiteral("expiryFilterBox"));
    for (const ExpiryChoice choice : {ExpiryChoice::All, ExpiryChoice::Expired, ExpiryChoice::Within3Months,
                                      ExpiryChoice::Within6Months, ExpiryChoice::Within12Months})
        expiryFilterBox->addItem(expiryChoiceText(choice));
    {
        auto *expiryLine = new QHBoxLayout;
        expiryLine->setSpacing(tw(60));
        expiryLine->addWidget(expiryFilterCaption);
        expiryLine->addWidget(expiryFilterBox, 1);
        filterColumn->addSpacing(tw(60));
        filterColumn->addLayout(expiryLine);
    }
    filterButton = makeButton(groupFilterFrame, QStringLiteral("조  회"), "filterButton");
    filterButton->setMinimumSize(tw(975), tw(435));
    filterColumn->addWidget(filterButton, 0, Qt::AlignHCenter);
    filterColumn->addStretch(1);

    // Command column.
    struct Btn {
        QPushButton **slot;
        const char *caption;
        const char *name;
    };
    const Btn buttons[] = {
        {&quitButton, "종  료", "quitButton"},
        {&printDialogButton, "인  쇄", "printDialogButton"},
        {&savePackageButton, "디스켓 저   장", "savePackageButton"},
        {&editEntryButton, "수  정", "editEntryButton"},
        {&deleteEntryButton, "삭  제", "deleteEntryButton"},
        {&deleteAllButton, "전체삭제", "deleteAllButton"},
    };
    auto *commandColumn = new QVBoxLayout;
    commandColumn->setContentsMargins(0, tw(120), 0, 0);
    commandColumn->setSpacing(tw(60));
    for (const Btn &b : buttons) {
        *b.slot = makeButton(page, QString::fromUtf8(b.caption), b.name);
        (*b.slot)->setMinimumSize(tw(915), tw(495));
        commandColumn->addWidget(*b.slot);
    }
    commandColumn->addStretch(1);

    // Entry list.
    entryList = new QTableView(page);
    entryList->setObjectName(QStringLiteral("entryList"));
    setupGrid(entryList, fontGulim(9), fontDotum(9));
    giveSpareWidthTo(entryList, QStringLiteral("EtcName")); // the names take the room a wider window gives
    entryList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    entryList->setMinimumHeight(tw(2400));

    // Totals strip: each caption at its text's width, each figure in a box that the layout gives
    // the room of its figure, at least of "-2,147,483,643".
    totalsFrame = new QGroupBox(page);
    totalsFrame->setObjectName(QStringLiteral("totalsFrame"));
    auto *strip = layOut<QHBoxLayout>(totalsFrame, 30);
    strip->setContentsMargins(tw(90), tw(120), tw(90), tw(120));
    const QFont bold = fontGulim(9, true);
    auto makeCaption = [&](QLabel **slot, const char *text, const char *name, bool isBold) {
        *slot = makeLabel(totalsFrame, QString::fromUtf8(text), name);
        (*slot)->setFont(isBold ? bold : fontGulim(9));
        (*slot)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        strip->addWidget(*slot);
    };
    auto makeValue = [&](QLabel **slot, const char *name, bool amount, const QString &reserved) {
        auto *l = new FittingLabel(totalsFrame);
        l->setObjectName(QLatin1String(name));
        l->setFont(bold);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setReservedText(reserved);
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, amount ? QColor(192, 0, 192) : QColor(0, 0, 192));
        l->setPalette(p);
        strip->addWidget(l, static_cast<int>(reserved.size()));
        *slot = l;
    };
    const QString figure = QStringLiteral("-2,147,483,643");
    makeCaption(&itemCountCaption, "(총품목)", "itemCountCaption", true);
    makeValue(&itemCountLabel, "itemCountLabel", false, QStringLiteral("99,999"));
    makeCaption(&fullPacksCaption, "(완포장)", "fullPacksCaption", true);
    makeCaption(&fullQuantityCaption, "수량", "fullQuantityCaption", false);
    makeValue(&fullQuantityLabel, "fullQuantityLabel", false, figure);
    makeCaption(&fullAmountCaption, "금액", "fullAmountCaption", false);
    makeValue(&fullAmountLabel, "fullAmountLabel", true, figure);
    makeCaption(&openedCaption, "(개봉)", "openedCaption", true);
    makeCaption(&openedQuantityCaption, "수량", "openedQuantityCaption", false);
    makeValue(&openedQuantityLabel, "openedQuantityLabel", false, figure);
    makeCaption(&openedAmountCaption, "금액", "openedAmountCaption", false);
    makeValue(&openedAmountLabel, "openedAmountLabel", true, figure);
    makeCaption(&totalAmountCaption, "(총금액)", "totalAmountCaption", true);
    makeValue(&totalAmountLabel, "totalAmountLabel", true, figure);

    // The page: the search, the filter and the commands side by side over the entry list and
    // its totals.
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, tw(60), 0, 0);
    pageLayout->setSpacing(tw(45));
    auto *top = new QHBoxLayout;
    top->setContentsMargins(tw(60), 0, tw(90), 0);
    top->setSpacing(tw(120));
    auto *searchColumn = new QVBoxLayout;
    searchColumn->setSpacing(0);
    searchColumn->addWidget(drugSearchFrame, 1);
    auto *underSearch = new QHBoxLayout;
    underSearch->setSpacing(tw(105));
    underSearch->addWidget(entrySearchFrame, 1);
    underSearch->addWidget(sortFrame);
    searchColumn->addLayout(underSearch);
    top->addLayout(searchColumn, 1);
    top->addWidget(groupFilterFrame);
    top->addLayout(commandColumn);
    pageLayout->addLayout(top, 1);
    pageLayout->addWidget(entryList, 1);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(tw(60), 0, tw(60), tw(30));
    bottom->addWidget(totalsFrame);
    pageLayout->addLayout(bottom);
}

void MainWindow::restoreLayout()
{
    // The form's size unless the layout needs more, then the size kept at the last close; never
    // more than the screen shows.
    QSize size = QSize(tw(11910), tw(8520) + statusBar()->sizeHint().height()).expandedTo(minimumSizeHint());
    const QSettings settings = windowSettings();
    const QSize kept = settings.value(QStringLiteral("MainWindow/size")).toSize();
    if (kept.isValid())
        size = kept.expandedTo(minimumSizeHint());
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    setGridColumnWidths(drugList, settings.value(QStringLiteral("MainWindow/drugListColumns")).toMap());
    setGridColumnWidths(entryList, settings.value(QStringLiteral("MainWindow/entryListColumns")).toMap());
}

void MainWindow::keepLayout()
{
    QSettings settings = windowSettings();
    // A maximized window keeps the size it comes back to.
    settings.setValue(QStringLiteral("MainWindow/size"), isMaximized() ? normalGeometry().size() : size());
    settings.setValue(QStringLiteral("MainWindow/drugListColumns"), gridColumnWidths(drugList));
    settings.setValue(QStringLiteral("MainWindow/entryListColumns"), gridColumnWidths(entryList));
    settings.sync();
}

// The window is filled on its first activation only; later activations go straight to the base
// class, which also gets the first one.
bool MainWindow::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && m_firstActivation)
        firstActivate();
    return QMainWindow::event(e);
}

// Connects the window to the data and chooses where the user starts: with a pharmacy record on the
// entry tab, ready to search for a drug, otherwise on the pharmacy tab, where the details have to
// be entered first. The recordsets stay the property of the context.
void MainWindow::firstActivate()
{
    // Cleared before anything else, so that an activation arriving while the data is loading does
    // not start the loading again.
    m_firstActivation = false;
    showDrugRecords(m_context.drugMaster.get());
    showEntryRecords(m_context.entries.get());
    m_pharmacyRecords = m_context.pharmacy.get();
    refreshExpiryCounts();
    if (m_pharmacyRecords && m_pharmacyRecords->recordCount() > 0) {
        loadPharmInfo();
        refreshTotals();
        // The page comes to the front before its box is given the focus, since a box on a hidden
        // page cannot hold it.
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
             {{QStringLiteral("DrugCode"), QStringLiteral("약가코드"), 1095, false, true},
              {QStringLiteral("EtcName"), QStringLiteral("약품명"), 2790, false},
              {QStringLiteral("SplName"), QStringLiteral("제조업체"), 1500, false},
              {QStringLiteral("EffctName"), QStringLiteral("단위"), 975, false},
              {QStringLiteral("IsPrice"), QStringLiteral("단가"), 1155, true}});
}

// The handlers are asked in this order, and the first to return true ends the event: the later
// ones and the control itself do not see it.
bool MainWindow::eventFilter(QObject *obj, QEvent *e)
{
    if (pharmacyEvent(obj, e) || listEvent(obj, e) || searchEvent(obj, e))
        return true;
    return QMainWindow::eventFilter(obj, e);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    // Every change was committed when it was made: closing keeps only the window's layout.
    if (m_printDialog)
        m_printDialog->close();
    keepLayout();
    e->accept();
}

// Makes the dialog on the first call and returns the same one afterwards. The signals are
// connected only at its creation, so a saved entry reaches showSavedEntry once, however often the
// dialog is opened. Code that needs the dialog should come through here, as m_entryDialog is null
// until then.
EntryDialog *MainWindow::entryDialog()
{
    if (!m_entryDialog) {
        m_entryDialog = new EntryDialog(m_context, this);
        connect(m_entryDialog, &EntryDialog::entrySaved, this, &MainWindow::showSavedEntry);
        connect(m_entryDialog, &EntryDialog::entryChangedElsewhere, this, &MainWindow::listChangedElsewhere);
    }
    return m_entryDialog;
}

// Makes the dialog when there is none and otherwise returns the existing one. The function handed
// to it captures this window, so the dialog must not outlive the window; the destructor sees to
// that.
PrintDialog *MainWindow::printDialog()
{
    if (!m_printDialog) {
        // The dialog takes over the list's filter as it stands at the dialog's first activation.
        auto listFilter = [this] {
            // Filled from the controls at the time of the call and not when the dialog is made.
            // One button of the group has been checked since buildEntryTab, so checkedId() gives a
            // ReturnGroup value and not the -1 of a group without a choice.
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
