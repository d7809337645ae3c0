#pragma once
// The main window: tab 0 holds the pharmacy's details, tab 1 the drug search, the entry list
// with its sort order, return-group filter and totals, and the command buttons. The class is
// split by area over several files: MainWindow.cpp (load, layout, activation, shutdown),
// mainwindow_pharmacy.cpp, mainwindow_list.cpp (list, sort, totals, filter), mainwindow_search.cpp (drug
// search, master pick, modify, delete), mainwindow_reports.cpp (print dialog), mainwindow_package.cpp,
// mainwindow_druglist.cpp (import of the official drug lists).
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class Recordset;
class EntryDialog;
class PrintDialog;
class BackupDialog;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Load: builds the window. The working database must already be open (Module1).
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The one main window of the run (the last one created).
    static MainWindow *instance();

    // ---- shared controls and values --------------------------------------------------------
    QTabWidget *SSTab1 = nullptr;
    QPushButton *Command6 = nullptr; // "종  료"
    std::array<QLabel *, 17> Label1 {}; // captions of both tabs, by their index

    bool FirstActivation = true;
    QString LicenseNo;
    QString SelectedRgCode;
    QString OrderClause;

    // The data views: which recordset each grid presents.
    Recordset *Data1 = nullptr; // the drug master grid DBGrid1
    Recordset *Data2 = nullptr; // the entry list DBGrid2
    Recordset *Data3 = nullptr; // the pharmacy's details
    void SetData1(Recordset *rs);
    void SetData2(Recordset *rs);
    // Presents a query result of St_Drug in the entry list; the window keeps it alive.
    void SetData2Query(std::unique_ptr<Recordset> rs);
    // A change or delete found its entry changed or removed elsewhere since the list read it and
    // wrote nothing: the list reads its rows again, the totals follow, and the user is told over
    // `parent`.
    void ListChangedElsewhere(QWidget *parent);

    // ---- tab 0: pharmacy details -------------------------------------------------------------
    QGroupBox *Frame1 = nullptr;
    std::array<QLineEdit *, 9> Text1 {};
    std::array<QLabel *, 2> Label3 {};
    QPushButton *Command9 = nullptr; // "저 장"
    QPushButton *importDrugListButton = nullptr; // "약품목록 가져오기"
    void LoadPharmInfo();
    // Stores the tab. Every box that may not be left as it is is checked first, as leaving it
    // does; the first that fails shows its message, takes the focus and nothing is stored:
    // then false. A failure of the store itself is told and gives true (the caller goes on).
    bool SavePharmInfo();
    QPushButton *backupRestoreButton = nullptr; // "백업/복원"
    void BackupRestoreClick();
    // Restores the working database from `backupFile` and shows its content in every control.
    void RestoreBackup(const QString &backupFile);

    // ---- tab 1: drug search ------------------------------------------------------------------
    QGroupBox *Frame2 = nullptr;
    QGroupBox *Frame4 = nullptr;
    std::array<QLineEdit *, 2> Text2 {};
    QPushButton *Command1 = nullptr; // "신규입력"
    std::array<QLabel *, 2> Label2 {};
    QTableView *DBGrid1 = nullptr;

    // ---- tab 1: entry list, sort, totals, filter ----------------------------------------------
    QTableView *DBGrid2 = nullptr;
    QGroupBox *Frame6 = nullptr;
    std::array<QRadioButton *, 3> Option2 {};
    QGroupBox *Frame5 = nullptr;
    std::array<QLabel *, 6> Label5 {};
    QLabel *Label4 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label10 = nullptr,
           *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr;
    QGroupBox *Frame3 = nullptr;
    std::array<QRadioButton *, 4> Option1 {};
    QLabel *Label9 = nullptr;
    QLineEdit *Text3 = nullptr;
    QPushButton *Command7 = nullptr; // "조  회"
    void RefreshTotals();
    void Option2Click(int index);
    void Option1Click(int index);
    void Command7Click();
    // Selects a return-group option with the effects of a click.
    void ChooseOption1(int index);

    // ---- tab 1: command column -----------------------------------------------------------------
    QPushButton *Command2 = nullptr; // "인  쇄"
    QPushButton *Command3 = nullptr; // "디스켓 저   장"
    QPushButton *Command8 = nullptr; // "수  정"
    QPushButton *Command4 = nullptr; // "삭  제"
    QPushButton *Command5 = nullptr; // "전체삭제"
    void Command1Click();
    void Command8Click();
    void Command4Click();
    void Command5Click();
    void Command2Click();
    void Command3Click();
    void BuildPackage();

    // The entry dialog and the print dialog, created at their first use.
    EntryDialog *entryDialog();
    PrintDialog *printDialog();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void BuildPharmacyTab(QWidget *page);
    void BuildEntryTab(QWidget *page);
    void FirstActivate();

    // Each area connects its controls and filters their events in its own file.
    void ConnectPharmacy();
    void ConnectList();
    void ConnectSearch();
    void ConnectReports();
    void ConnectPackage();
    void ConnectBackup();
    bool PharmacyEvent(QObject *obj, QEvent *e);
    bool ListEvent(QObject *obj, QEvent *e);
    bool SearchEvent(QObject *obj, QEvent *e);

    std::unique_ptr<Recordset> m_listQuery; // the entry list's query or search result
    EntryDialog *m_entryDialog = nullptr;
    QPointer<PrintDialog> m_printDialog;
    BackupDialog *m_backupDialog = nullptr;

    // ---- state of the pharmacy tab (mainwindow_pharmacy.cpp) ----
    bool m_pharmacyValidating = false; // a refused box is being given its focus back
    int m_pharmacyBox = -1; // the Text1 box that holds the focus, or -1
    int m_pharmacyPrevTab = 0; // the tab shown before the last change
    int m_pharmacyRefusal = 0; // counts refusals, so that a superseded one is dropped
    QObject m_pharmacyWatch; // context of the tab's connections: gone before the controls
    void Text1KeyDown(int index);
    void Text1Change(int index);
    void SubChapterSearch();
    void PharmacyFocusChanged(QWidget *old, QWidget *now);
    void RefuseLeaving(int index, const QString &message);
    void PharmacyTabChanged(int index);
    void ShowEntryTab();
    void Command9Click();

    // ---- the drug list import (mainwindow_druglist.cpp) ----
    void ConnectDrugList();
    void ImportDrugListClick();

    // ---- state of the entry list and filter (mainwindow_list.cpp) ----
    // The table and conditions of the chosen return group and destination ("From st_Drug ..."),
    // shared by the totals and the query; the destination name goes into `binds`.
    QString FilterConditions(QVariantList &binds) const;
    // The destination search of Text3: the supplier lookup, or the offer to add the name.
    void SearchDestination();
    // Selects a box's text from its first character over the length of its trimmed text.
    static void SelectTrimmedText(QLineEdit *box);

    // ---- state of the drug search (mainwindow_search.cpp) ----
    // The name searches of Text2(0) (drug master, shown in DBGrid1) and Text2(1) (entries, shown
    // in the list).
    std::unique_ptr<Recordset> NameSearch(const QString &table, const QString &text);
    void SearchDrugMaster(const QString &text);
    void SearchEntries(const QString &text);
    // A barcode scanned (or typed) into Text2(0): its drug alone in DBGrid1 and the entry dialog
    // opened for it, the pack's expiry filled in. False when the text is no barcode, so that it
    // is searched as a name.
    bool SearchScannedCode(QLineEdit *box);
    // Opens the entry dialog for the drug highlighted in DBGrid1; a scanned pack's expiry
    // ("YYYY-MM-DD") goes into its expiry box.
    void PickDrug(const QString &expiry = QString());

    // ---- state of the package (mainwindow_package.cpp) ----
    bool MakePackage(); // builds; a failure is shown and gives false
    QString PackageTarget(); // the archive's place on a medium or in a folder
    void SavePackageTo(const QString &target); // checked copy, then the working files go
};
