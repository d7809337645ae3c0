#pragma once
// The main window: tab 0 holds the pharmacy's details, tab 1 the drug search, the entry list
// with its sort order, return-group filter and totals, and the command buttons. The class is
// split by area over several files: MainWindow.cpp (load, layout, activation, shutdown),
// mainwindow_pharmacy.cpp, mainwindow_list.cpp (list, sort, totals, filter), mainwindow_search.cpp (drug
// search, master pick, modify, delete), mainwindow_reports.cpp (print dialog), mainwindow_package.cpp,
// mainwindow_druglist.cpp (import of the official drug lists).
#include "core/entries/entry.h"
#include "core/entries/entryfilter.h"
#include "gui/main/entrylistmodel.h"
#include "gui/widgetdeclarations.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

struct AppContext;
class EntryDialog;
enum class EntryMode;
class ExpiryDelegate;
class PrintDialog;
class BackupDialog;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Load: builds the window on `context`, whose working database must already be open; the
    // context outlives the window and is handed on to the windows it opens.
    explicit MainWindow(AppContext &context, QWidget *parent = nullptr);
    ~MainWindow() override;

    // False until the first activation has shown the grids.
    bool activated() const { return !m_firstActivation; }
    // The license number of the package built last.
    const QString &license() const { return m_license; }
    // The chosen sub-chapter's code, which the save stores.
    const QString &subChapterCode() const { return m_subChapterCode; }
    // Shows a chosen sub-chapter and keeps its code for the save, as a pick in the sub-chapter
    // search does.
    void setSubChapter(const QString &chapter, const QString &subChapter, const QString &code);
    // The entry list's order, chosen by the sort options.
    EntryOrder listOrder() const { return m_listOrder; }

    Recordset *drugRecords() const { return m_drugRecords; }
    Recordset *entryRecords() const { return m_entryRecords; }
    Recordset *pharmacyRecords() const { return m_pharmacyRecords; }
    void showDrugRecords(Recordset *rs);
    void showEntryRecords(Recordset *rs);
    // The entry list's one model, which the grid is bound to (created at the first showing).
    EntryListModel *entryListModel() const { return m_listModel; }
    // Presents a query result of St_Drug in the entry list; the window keeps it alive.
    void showEntryQuery(std::unique_ptr<Recordset> rs);
    // A change or a removal found its entry changed or removed elsewhere since the list read it and
    // wrote nothing: the list reads its rows again, the totals follow, and the user is told over
    // `parent`.
    void listChangedElsewhere(QWidget *parent);

    // ---- tab 0: pharmacy details -------------------------------------------------------------
    void loadPharmInfo();
    // Stores the tab. Every box that may not be left as it is is checked first, as leaving it
    // does; the first that fails shows its message, takes the focus and nothing is stored:
    // then false. A failure of the store itself is told and gives true (the caller goes on).
    bool savePharmInfo();
    // Restores the working database from `backupFile` and shows its content in every control.
    void restoreBackup(const QString &backupFile);

    // ---- tab 1: entry list, sort, totals, filter ----------------------------------------------
    // The totals strip of the list's filter, and the expiry counts of the status bar.
    void refreshTotals();
    // The status bar's number of entries in each expiry horizon, counted over every entry.
    void refreshExpiryCounts();
    // Selects a return-group option with the effects of a click.
    void selectReturnGroup(int index);

    // ---- tab 1: command column -----------------------------------------------------------------
    void buildPackage();

    // The entry dialog and the print dialog, created at their first use.
    EntryDialog *entryDialog();
    PrintDialog *printDialog();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void buildPharmacyTab(QWidget *page);
    void buildEntryTab(QWidget *page);
    // The window's size and the lists' column widths: taken from the last close at the start,
    // kept at the close.
    void restoreLayout();
    void keepLayout();
    void firstActivate();

    // Each area connects its controls and filters their events in its own file.
    void connectPharmacy();
    void connectList();
    void connectSearch();
    void connectReports();
    void connectPackage();
    void connectBackup();
    bool pharmacyEvent(QObject *obj, QEvent *e);
    bool listEvent(QObject *obj, QEvent *e);
    bool searchEvent(QObject *obj, QEvent *e);

    AppContext &m_context;
    bool m_firstActivation = true;
    QString m_license;
    QString m_subChapterCode;
    EntryOrder m_listOrder = EntryOrder::Stored;
    std::unique_ptr<Recordset> m_listQuery; // the entry list's query or search result
    EntryListModel *m_listModel = nullptr; // what entryList shows: m_entryRecords' rows
    EntryDialog *m_entryDialog = nullptr;
    QPointer<PrintDialog> m_printDialog;
    BackupDialog *m_backupDialog = nullptr;

    // ---- state of the pharmacy tab (mainwindow_pharmacy.cpp) ----
    bool m_pharmacyValidating = false; // a refused box is being given its focus back
    QLineEdit *m_pharmacyBox = nullptr; // the pharmacy box that holds the focus, or null
    int m_pharmacyPrevTab = 0; // the tab shown before the last change
    int m_pharmacyRefusal = 0; // counts refusals, so that a superseded one is dropped
    QObject m_pharmacyWatch; // context of the tab's connections: gone before the controls
    // The pharmacy boxes top to bottom, the order in which Enter moves through them and the save
    // checks them; the five that may not be left empty; `obj` as one of them, or null; the box
    // after `box`, or null after the last.
    QList<QLineEdit *> pharmacyBoxOrder() const;
    QList<const QLineEdit *> requiredPharmacyBoxes() const;
    QLineEdit *pharmacyBox(const QObject *obj) const;
    QLineEdit *nextPharmacyBox(const QLineEdit *box) const;
    void pharmacyBoxKeyDown(QLineEdit *box);
    void pharmacyBoxEdited(QLineEdit *box);
    void subChapterSearch();
    void pharmacyFocusChanged(QWidget *old, QWidget *now);
    void refuseLeaving(QLineEdit *box, const QString &message);
    void pharmacyTabChanged(int index);
    void showEntryTab();
    void savePharmacyDetails();

    // ---- the drug list import (mainwindow_druglist.cpp) ----
    void connectDrugList();
    void importDrugList();

    // ---- state of the entry list and filter (mainwindow_list.cpp) ----
    // The chosen return group, destination and expiry horizon in the list's order, shared by the
    // totals and the list.
    EntryFilter listFilter() const;
    ExpiryChoice listExpiry() const;
    // Puts the expiry marks on the list's expiry column (after each binding of the grid).
    void markExpiry();
    // The destination search of destinationFilterBox: the supplier lookup, or the offer to add the name.
    void searchDestination();
    // Selects a box's text from its first character over the length of its trimmed text.
    static void selectTrimmedText(QLineEdit *box);

    // The entry dialog wrote an entry: the list shows the whole table, the entry current, and the
    // destination search box is emptied.
    void showSavedEntry();
    // Shows `rs` in the list after one entry's write, which changes the list by that one row when
    // the rows are read the same way as before (EntryListModel::show).
    void showListRows(Recordset *rs, EntryListModel::Written written, int removedRow = -1);
    // Whether the list shows the rows that "조  회" gives for the options as they are chosen now.
    bool listShowsFilter() const;
    // The list of the chosen return group, destination and expiry horizon, as "조  회" shows it.
    void showFilteredList(EntryListModel::Written written, int removedRow = -1);
    // The entry dialog opened from the list; the list is held while it is open, so that a saved
    // entry comes in as one row (EntryListModel::hold).
    bool openEntryDialog(EntryMode mode, const std::optional<Entry> &entry = std::nullopt);

    // ---- state of the drug search (mainwindow_search.cpp) ----
    // The name searches of drugSearchBox (drug master, shown in drugList) and entrySearchBox (entries, shown
    // in the list).
    void searchDrugMaster(const QString &text);
    void searchEntries(const QString &text);
    // A barcode scanned (or typed) into drugSearchBox: its drug alone in drugList and the entry dialog
    // opened for it, the pack's expiry filled in. False when the text is no barcode, so that it
    // is searched as a name.
    bool searchScannedCode(QLineEdit *box);
    // Opens the entry dialog for the drug highlighted in drugList; a scanned pack's expiry
    // ("YYYY-MM-DD") goes into its expiry box.
    void pickDrug(const QString &expiry = QString());

    // ---- state of the package (mainwindow_package.cpp) ----
    bool makePackage(); // builds; a failure is shown and gives false
    QString packageTarget(); // the archive's place on a medium or in a folder
    void savePackageTo(const QString &target); // checked copy, then the working files go

    // The controls and their handlers; tests find the controls by objectName.
    QTabWidget *tabs = nullptr;
    QPushButton *quitButton = nullptr; // "종  료"
    // The data views: which recordset each grid presents.
    Recordset *m_drugRecords = nullptr; // the drug master grid drugList
    Recordset *m_entryRecords = nullptr; // the entry list entryList
    Recordset *m_pharmacyRecords = nullptr; // the pharmacy's details
    QGroupBox *pharmacyFrame = nullptr;
    QLabel *subChapterSearchCaption = nullptr; // "분 회 명"
    QLineEdit *subChapterSearchBox = nullptr; // searches the association's sub-chapters
    QLabel *subChapterSearchHint = nullptr;
    QLabel *chapterCaption = nullptr; // "소속지부"
    QLabel *chapterLabel = nullptr; // the chosen sub-chapter's chapter
    QLabel *subChapterCaption = nullptr; // "소속분회"
    QLabel *subChapterLabel = nullptr; // the chosen sub-chapter
    QLabel *pharmacyNameCaption = nullptr; // "약 국 명"
    QLineEdit *pharmacyNameBox = nullptr;
    QLabel *pharmacistCaption = nullptr; // "약 사 명"
    QLineEdit *pharmacistBox = nullptr;
    QLabel *licenseCaption = nullptr; // "면허번호"
    QLineEdit *licenseBox = nullptr;
    QLabel *telephoneCaption = nullptr; // "전화번호"
    QLineEdit *telephoneBox = nullptr;
    QLabel *addressCaption = nullptr; // "주      소"
    QLineEdit *addressBox = nullptr;
    QLabel *bankNameCaption = nullptr; // "은 행 명"
    QLineEdit *bankNameBox = nullptr;
    QLabel *bankHolderCaption = nullptr; // "예 금 주"
    QLineEdit *bankHolderBox = nullptr;
    QLabel *bankAccountCaption = nullptr; // "계좌번호"
    QLineEdit *bankAccountBox = nullptr;
    QPushButton *savePharmacyButton = nullptr; // "저 장"
    QPushButton *importDrugListButton = nullptr; // "약품목록 가져오기"
    QPushButton *backupRestoreButton = nullptr; // "백업/복원"
    QGroupBox *drugSearchFrame = nullptr;
    QGroupBox *entrySearchFrame = nullptr;
    QLabel *drugSearchCaption = nullptr; // "약품명"
    QLineEdit *drugSearchBox = nullptr;
    QLabel *entrySearchCaption = nullptr; // "약품명"
    QLineEdit *entrySearchBox = nullptr;
    QPushButton *newEntryButton = nullptr; // "신규입력"
    QLabel *newEntryHintLabel = nullptr;
    QTableView *drugList = nullptr;
    QTableView *entryList = nullptr;
    QGroupBox *sortFrame = nullptr;
    QButtonGroup *m_sortGroup = nullptr;
    QRadioButton *sortByNameButton = nullptr; // "약품명"
    QRadioButton *sortByDestinationButton = nullptr; // "반품처"
    QRadioButton *sortByEntryOrderButton = nullptr; // "입력순"
    QGroupBox *totalsFrame = nullptr;
    QLabel *itemCountLabel = nullptr;
    QLabel *fullQuantityLabel = nullptr;
    QLabel *fullAmountLabel = nullptr;
    QLabel *openedQuantityLabel = nullptr;
    QLabel *openedAmountLabel = nullptr;
    QLabel *totalAmountLabel = nullptr;
    QLabel *itemCountCaption = nullptr;
    QLabel *fullPacksCaption = nullptr;
    QLabel *fullQuantityCaption = nullptr;
    QLabel *fullAmountCaption = nullptr;
    QLabel *openedCaption = nullptr;
    QLabel *openedQuantityCaption = nullptr;
    QLabel *openedAmountCaption = nullptr;
    QLabel *totalAmountCaption = nullptr;
    QGroupBox *groupFilterFrame = nullptr;
    QButtonGroup *m_groupFilterGroup = nullptr;
    QRadioButton *allGroupsButton = nullptr; // "전체"
    QRadioButton *manufacturerFilterButton = nullptr; // "제약회사"
    QRadioButton *wholesalerFilterButton = nullptr; // "도매상"
    QRadioButton *associationFilterButton = nullptr; // "약사회"
    QLabel *destinationFilterCaption = nullptr;
    QLineEdit *destinationFilterBox = nullptr;
    QLabel *expiryFilterCaption = nullptr; // "유효기간"
    QComboBox *expiryFilterBox = nullptr; // the horizons (ExpiryChoice), "전체" first
    QPushButton *filterButton = nullptr; // "조  회"
    QLabel *expiryCountsLabel = nullptr; // in the status bar
    ExpiryDelegate *m_expiryDelegate = nullptr; // the entry list's expiry column
    QPushButton *printDialogButton = nullptr; // "인  쇄"
    QPushButton *savePackageButton = nullptr; // "디스켓 저   장"
    QPushButton *editEntryButton = nullptr; // "수  정"
    QPushButton *deleteEntryButton = nullptr; // "삭  제"
    QPushButton *deleteAllButton = nullptr; // "전체삭제"
    void chooseSortOrder(int index);
    void chooseReturnGroup(int index);
    void applyFilter();
    void enterNewDrug();
    void editCurrentEntry();
    void deleteCurrentEntry();
    void deleteAllEntries();
    void openPrintDialog();
    void savePackage();
    void openBackups();
    // The message that keeps the focus in `box`, or an empty text when the box may be left.
    QString pharmacyBoxProblem(const QLineEdit *box) const;
};
