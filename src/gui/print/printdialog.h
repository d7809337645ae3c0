#pragma once
// The print/export dialog, shown beside the main window without being modal: which entries go
// into the status report or the Excel workbook (by return destination, package form and expiry
// horizon), the printer, and the commands that print, preview or export them.
#include "core/entries/entryfilter.h"

#include "gui/widgetdeclarations.h"

#include <QDialog>

#include <QPointer>

#include <functional>
#include <memory>

struct AppContext;
class ProgressWindow;

class PrintDialog : public QDialog
{
    Q_OBJECT
public:
    // The entry list's filter that the dialog takes over at its first activation: the chosen
    // return-group option (0 to 3), the destination name typed there (empty when none) and the
    // expiry horizon.
    struct ListFilter {
        int group = 0;
        QString destination;
        ExpiryChoice expiry = ExpiryChoice::All;
    };
    // `listFilter` gives the filter of the window that opens the dialog as it stands when asked.
    PrintDialog(AppContext &context, std::function<ListFilter()> listFilter, QWidget *parent);
    ~PrintDialog() override;

    // False until the end of the dialog's first activation, which takes over the list's filter.
    bool activated() const { return !m_firstActivation; }
    // The selection last read from the options.
    const EntryFilter &selection() const { return m_selection; }
    // The entries that the last report or export took.
    int jobRows() const { return m_jobRows; }

    // Reads the options and reportDestinationBox into m_selection.
    void readOptions();
    // readOptions and the selection query into m_selectionEntries (for the preview). False (after
    // showing the engine's description) when the query fails.
    bool buildSelection();
    // The printed status report of m_selection, as a job under the progress window.
    void printSelection();
    // The workbook of m_selection under m_exportFileName, as a job under the progress window.
    void exportToExcel();

    // Selects a destination option with the effects of a click.
    void selectDestination(int index);

    void reject() override; // Escape: hide, as "취  소"
    void accept() override;

    // The window that shows the progress of a report or an export, made at its first use.
    ProgressWindow *progressWindow();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void showPrinterName();
    void copyMainFilter();
    // Asks for a PDF file when the system has no printer and none was chosen; false when the
    // user cancelled.
    bool ensurePrinter();
    void printFailed(const QString &why);
    // Whether m_selection takes no entry (asked before the printer is chosen).
    bool selectionEmpty();

    AppContext &m_context;
    bool m_firstActivation = true; // set when the dialog is made, cleared at the end of its first activation
    EntryFilter m_selection; // the selection last built
    std::unique_ptr<Recordset> m_selectionEntries; // its entries, for the preview
    QString m_exportFileName;
    int m_jobRows = 0;
    std::function<ListFilter()> m_listFilter;
    QWidget *m_main; // the window that opened the dialog: the parent of its messages
    QPointer<ProgressWindow> m_progress;

    // The controls and their handlers; tests find the controls by objectName.
    QGroupBox *reportDestinationFrame = nullptr; // "반품처별 출력형태"
    // The destination options 0 to 4 (kOneDestination): the ids in m_destinationGroup.
    static constexpr int kOneDestination = 4;
    QButtonGroup *m_destinationGroup = nullptr;
    QRadioButton *allDestinationsButton = nullptr; // "전체"
    QRadioButton *manufacturersButton = nullptr; // "제약회사 전체"
    QRadioButton *wholesalersButton = nullptr; // "도매상 전체"
    QRadioButton *associationButton = nullptr; // "약사회 전체"
    QRadioButton *oneDestinationButton = nullptr; // "반품처 지정"
    QLineEdit *reportDestinationBox = nullptr;
    QGroupBox *packageFormFrame = nullptr; // "포장형태별 출력형태"
    QButtonGroup *m_packageGroup = nullptr;
    QRadioButton *allPackagesButton = nullptr; // "전체"
    QRadioButton *fullPacksOnlyButton = nullptr; // "완포장만"
    QRadioButton *openedOnlyButton = nullptr; // "개봉약품만"
    QGroupBox *reportExpiryFrame = nullptr; // "유효기간별 출력형태"
    QComboBox *reportExpiryBox = nullptr; // the horizons (ExpiryChoice), "전체" first
    QGroupBox *printerFrame = nullptr; // "프린트 설정"
    QLabel *printerNameLabel = nullptr;
    QPushButton *choosePrinterButton = nullptr; // "수 정"
    QPushButton *printButton = nullptr; // "인  쇄"
    QPushButton *excelButton = nullptr; // "Excel"
    QPushButton *previewButton = nullptr; // "미리보기"
    QPushButton *cancelPrintButton = nullptr; // "취  소"
    void chooseDestination(int index);
    void searchDestination();
    void printReport();
    void closeDialog();
    void choosePrinter();
    void exportWorkbook();
    void previewReport();
};
