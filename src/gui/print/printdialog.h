#pragma once
// The print/export dialog, shown beside the main window without being modal: which entries go
// into the status report or the Excel workbook (by return destination and package form), the
// printer, and the commands that print, preview or export them.
#include "core/entries/reportselection.h"

#include <QDialog>

#include <array>
#include <memory>

class MainWindow;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class Recordset;

class PrintDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PrintDialog(MainWindow *main);
    ~PrintDialog() override;

    QGroupBox *Frame1 = nullptr; // "반품처별 출력형태"
    std::array<QRadioButton *, 5> Option1 {};
    QLineEdit *Text1 = nullptr;
    QGroupBox *Frame3 = nullptr; // "포장형태별 출력형태"
    std::array<QRadioButton *, 3> Option3 {};
    QGroupBox *Frame6 = nullptr; // "프린트 설정"
    QLabel *Label5 = nullptr;
    QPushButton *Command3 = nullptr; // "수 정"
    QPushButton *Command1 = nullptr; // "인  쇄"
    QPushButton *Command4 = nullptr; // "Excel"
    QPushButton *Command5 = nullptr; // "미리보기"
    QPushButton *Command2 = nullptr; // "취  소"

    // Set when the dialog is made, cleared at the end of its first activation.
    bool FirstActivation = true;

    // The selection last built, its conditions and its result.
    ReportSelection Selection;
    QString DestinationFilter() const { return Selection.DestinationFilter(); }
    QString PackageFilter() const { return Selection.PackageFilter(); }
    std::unique_ptr<Recordset> SelectionRs;
    QString ExportFileName;

    // The totals of the destination group printed last.
    qint32 GroupCount = 0;
    qint32 GroupSum = 0;
    // The entries that the last report or export took.
    int JobRows = 0;

    // Reads the options and Text1 into Selection.
    void ReadOptions();
    // ReadOptions and the selection query into SelectionRs (for the preview). False (after
    // showing the engine's description) when the query fails.
    bool BuildSelection();
    // The printed status report of Selection, as a job under the progress window.
    void bPrnCode();
    // The workbook of Selection under ExportFileName, as a job under the progress window.
    void ExportToExcel();

    void Option1Click(int index);
    // Selects a destination option with the effects of a click.
    void ChooseOption1(int index);
    void Text1Search();
    void Command1Click();
    void Command2Click();
    void Command3Click();
    void Command4Click();
    void Command5Click();

    void reject() override; // Escape: hide, as "취  소"
    void accept() override;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void ShowPrinterName();
    void CopyMainFilter();
    // Asks for a PDF file when the system has no printer and none was chosen; false when the
    // user cancelled.
    bool EnsurePrinter();
    void PrintFailed(const QString &why);
    // Whether Selection takes no entry (asked before the printer is chosen).
    bool SelectionEmpty();

    MainWindow *m_main;
};
