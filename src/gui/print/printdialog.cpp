#include "gui/print/printdialog.h"

#include "core/common/jobprogress.h"
#include "core/report/report.h"
#include "core/text/failuretext.h"
#include "core/workbook/export.h"
#include "gui/appcontext.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/print/progresswindow.h"
#include "gui/print/reportprinter.h"
#include "gui/services.h"
#include "gui/uihelpers.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace {

QPushButton *Button(QWidget *parent, const QString &name, const QString &text, int left, int top, int width, int height)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    PlaceTw(b, left, top, width, height);
    return b;
}

QRadioButton *Option(QWidget *parent, const QString &name, const QString &text, int top)
{
    auto *o = new QRadioButton(text, parent);
    o->setObjectName(name);
    PlaceTw(o, 180, top, 2235, 315);
    return o;
}

} // namespace

PrintDialog::PrintDialog(MainWindow *main) : QDialog(main), m_main(main)
{
    setObjectName(QStringLiteral("PrintDialog"));
    setWindowTitle(QStringLiteral("재고의약품 인쇄"));
    // A window of its own beside the main window; its close box discards it (the commands only
    // hide it, so the options survive until then).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Tw(6600), Tw(3990));

    Frame1 = new QGroupBox(QStringLiteral("반품처별 출력형태"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    PlaceTw(Frame1, 120, 300, 2535, 2655);
    const QStringList destinations
        = {QStringLiteral("전체"), QStringLiteral("제약회사 전체"), QStringLiteral("도매상 전체"),
           QStringLiteral("약사회 전체"), QStringLiteral("반품처 지정")};
    auto *group1 = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        Option1[i] = Option(Frame1, QStringLiteral("Option1(%1)").arg(i), destinations[i], 300 + 390 * i);
        group1->addButton(Option1[i], i);
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1Click(i); });
    }
    Option1[0]->setChecked(true);
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setFont(FontGulim(9, true));
    Text1->setEnabled(false);
    PlaceTw(Text1, 420, 2220, 1995, 315);
    Text1->installEventFilter(this);

    Frame3 = new QGroupBox(QStringLiteral("포장형태별 출력형태"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    PlaceTw(Frame3, 2760, 300, 2535, 2655);
    const QStringList packages = {QStringLiteral("전체"), QStringLiteral("완포장만"), QStringLiteral("개봉약품만")};
    auto *group3 = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        Option3[i] = Option(Frame3, QStringLiteral("Option3(%1)").arg(i), packages[i], 300 + 390 * i);
        group3->addButton(Option3[i], i);
    }
    Option3[0]->setChecked(true);

    Frame6 = new QGroupBox(QStringLiteral("프린트 설정"), this);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    PlaceTw(Frame6, 120, 3120, 5175, 735);
    Label5 = new QLabel(Frame6);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFrameStyle(QFrame::Box | QFrame::Plain);
    PlaceTw(Label5, 120, 300, 3855, 315);
    Command3 = Button(Frame6, QStringLiteral("Command3"), QStringLiteral("수 정"), 4080, 255, 975, 375);
    Command3->setFont(FontGulim(9.75, true));

    Command1 = Button(this, QStringLiteral("Command1"), QStringLiteral("인  쇄"), 5460, 360, 1000, 555);
    Command4 = Button(this, QStringLiteral("Command4"), QStringLiteral("Excel"), 5460, 1020, 1000, 555);
    Command5 = Button(this, QStringLiteral("Command5"), QStringLiteral("미리보기"), 5460, 1680, 1000, 555);
    Command2 = Button(this, QStringLiteral("Command2"), QStringLiteral("취  소"), 5460, 2340, 1000, 555);
    connect(Command1, &QPushButton::clicked, this, &PrintDialog::Command1Click);
    connect(Command2, &QPushButton::clicked, this, &PrintDialog::Command2Click);
    connect(Command3, &QPushButton::clicked, this, &PrintDialog::Command3Click);
    connect(Command4, &QPushButton::clicked, this, &PrintDialog::Command4Click);
    connect(Command5, &QPushButton::clicked, this, &PrintDialog::Command5Click);
    RefuseControlCharacters(this);

    ShowPrinterName();
}

PrintDialog::~PrintDialog() = default;

bool PrintDialog::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate) {
        ShowPrinterName();
        if (FirstActivation) {
            CopyMainFilter();
            FirstActivation = false;
        }
    }
    return QDialog::event(e);
}

bool PrintDialog::eventFilter(QObject *obj, QEvent *e)
{
    if (obj == Text1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            Text1Search();
            return true;
        }
    }
    return QDialog::eventFilter(obj, e);
}

void PrintDialog::ShowPrinterName()
{
    Label5->setText(PrinterDisplayName(ReportPrinterDevice()));
}

void PrintDialog::CopyMainFilter()
{
    if (!m_main)
        return;
    if (!m_main->Text3->text().trimmed().isEmpty()) {
        ChooseOption1(4);
        Text1->setText(m_main->Text3->text());
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (m_main->Option1[i] && m_main->Option1[i]->isChecked()) {
            ChooseOption1(i);
            break;
        }
    }
    Text1->clear();
}

void PrintDialog::ChooseOption1(int index)
{
    Option1[index]->setChecked(true);
    Option1Click(index);
}

void PrintDialog::Option1Click(int index)
{
    Text1->setEnabled(index == 4);
    if (index == 4)
        Text1->setFocus();
}

void PrintDialog::Text1Search()
{
    auto rs = Recordset::openQuery(
        *Module1.DrugDb, QStringLiteral("Select * From SplData Where ") + ContainsCondition(QStringLiteral("splname")),
        {Text1->text().trimmed()});
    if (!rs->isValid()) {
        Messages().inform(this, FailureText(FailedTask::Read, rs->lastError()), QString(), MsgIcon::Warning);
        Text1->setFocus();
        return;
    }
    if (rs->recordCount() == 0) {
        Messages().inform(this, QStringLiteral("입력한 제약/도매가 없습니다!"), QString(), MsgIcon::Warning);
        Text1->setFocus();
        return;
    }
    const bool picked = RunLookup(rs.get(), true);
    activateWindow();
    if (picked) {
        Text1->setText(rs->text(QStringLiteral("splname")));
        Command1->setFocus();
    } else {
        Text1->setFocus();
    }
}

void PrintDialog::ReadOptions()
{
    Selection = ReportSelection();
    for (int i = 0; i < 5; ++i)
        if (Option1[i]->isChecked())
            Selection.destination = DestinationChoice(i);
    if (Selection.destination == DestinationChoice::Named)
        Selection.name = Text1->text();
    for (int i = 0; i < 3; ++i)
        if (Option3[i]->isChecked())
            Selection.package = PackageChoice(i);
}

bool PrintDialog::BuildSelection()
{
    ReadOptions();
    SelectionRs = Recordset::openQuery(*Module1.DrugDb, Selection.Query(), Selection.Binds());
    if (!SelectionRs->isValid()) {
        Messages().inform(m_main, FailureText(FailedTask::Read, SelectionRs->lastError()), QString(), MsgIcon::Warning);
        return false;
    }
    return true;
}

bool PrintDialog::EnsurePrinter()
{
    QPrinter &printer = ReportPrinterDevice();
    if (!PrinterReady(printer)) {
        if (!PrinterDialogs().choosePrinter(m_main, printer))
            return false;
        ShowPrinterName();
    }
    return true;
}

void PrintDialog::PrintFailed(const QString &why)
{
    Messages().inform(m_main, FailureText(FailedTask::Print, why), QString(), MsgIcon::Warning);
}

bool PrintDialog::SelectionEmpty()
{
    const std::optional<QSqlRecord> row = Module1.DrugDb->singleRow(
        QStringLiteral("Select count(*) From St_Drug ") + DestinationFilter() + PackageFilter(), Selection.Binds());
    return row && row->value(0).toLongLong() == 0;
}

void PrintDialog::bPrnCode()
{
    if (SelectionEmpty()) {
        Messages().inform(m_main, QStringLiteral("인쇄할 약품이 없습니다!"));
        return;
    }
    if (!EnsurePrinter()) {
        Messages().inform(m_main, JobCancelledText());
        return;
    }
    const QString databaseFile = Module1.DrugDb->path();
    const ReportSelection selection = Selection;
    const PrintTarget target = PrintTargetOf(ReportPrinterDevice());
    PrintJobResult result;
    ProgressWindow &progress = SharedProgressWindow();
    progress.RunJob(QStringLiteral("인쇄작업 준비중"),
                    [&](JobProgress &job) { result = RunPrintJob(databaseFile, selection, target, job); });
    progress.hide();
    JobRows = result.rows;
    GroupCount = result.groupCount;
    GroupSum = result.groupSum;
    if (result.cancelled)
        Messages().inform(m_main, JobCancelledText());
    else if (result.empty)
        Messages().inform(m_main, QStringLiteral("인쇄할 약품이 없습니다!"));
    else if (!result.printed)
        PrintFailed(result.error);
}

void PrintDialog::ExportToExcel()
{
    const QString databaseFile = Module1.DrugDb->path();
    const ReportSelection selection = Selection;
    const QString fileName = ExportFileName;
    ExportJobResult result;
    ProgressWindow &progress = SharedProgressWindow();
    progress.RunJob(QStringLiteral("엑셀파일변환 준비중"),
                    [&](JobProgress &job) { result = RunExportJob(databaseFile, selection, fileName, job); });
    progress.ProgressBar1->setValue(0);
    progress.ProgressBar1->setVisible(false);
    progress.hide();
    JobRows = result.rows;
    if (result.cancelled)
        Messages().inform(m_main, JobCancelledText());
    else if (result.saved)
        Messages().inform(m_main, ExportFileName + QStringLiteral("로 저장되었습니다."), QStringLiteral("전송완료"));
    else
        Messages().inform(m_main, FailureText(FailedTask::Export, result.error), QString(), MsgIcon::Warning);
}

void PrintDialog::Command1Click()
{
    // The dialog is off the screen before the work starts; the progress window shows the job.
    ReadOptions();
    hide();
    bPrnCode();
}

void PrintDialog::Command2Click()
{
    hide();
}

void PrintDialog::reject()
{
    Command2Click();
}

void PrintDialog::accept()
{
    hide();
}

void PrintDialog::Command3Click()
{
    PrinterDialogs().choosePrinter(this, ReportPrinterDevice());
    activateWindow();
    ShowPrinterName();
}

void PrintDialog::Command4Click()
{
    const QString xls = QStringLiteral("excel(*.xls)");
    const QString xlsx = QStringLiteral("Excel 통합 문서(*.xlsx)");
    QString filter;
    ExportFileName = FileDialogs().saveFileName(this, QStringLiteral("저장할 Excel파일명"), {xls, xlsx}, &filter);
    activateWindow();
    if (ExportFileName.isEmpty()) {
        Messages().inform(this, QStringLiteral("작업이 취소되었습니다!"));
        return;
    }
    // A name typed without its type gets the one of the chosen filter.
    if (!ExportFileName.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)
        && !ExportFileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        ExportFileName += filter == xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    ReadOptions();
    hide();
    ExportToExcel();
}

void PrintDialog::Command5Click()
{
    if (!BuildSelection())
        return;
    if (SelectionRs->recordCount() == 0) {
        Messages().inform(this, QStringLiteral("인쇄할 약품이 없습니다!"));
        return;
    }
    const std::optional<PharmacyDetails> pharmacy = ReadPharmacyDetails(*Module1.PharmInfoRs);
    if (!pharmacy) {
        Messages().inform(this, QStringLiteral("미리보기를 만들지 못했습니다.\n약국정보가 저장되어 있지 않습니다."),
                          QString(), MsgIcon::Warning);
        return;
    }
    QList<ReportPage> pages;
    QString error;
    {
        WaitCursor wait;
        pages = LayoutStatusReport(*Module1.DrugDb, *SelectionRs, Selection, *pharmacy, &error);
    }
    if (!error.isEmpty()) {
        Messages().inform(this, FailureText(QStringLiteral("미리보기를 만들지 못했습니다."), error), QString(),
                          MsgIcon::Warning);
        return;
    }
    QPrintPreviewDialog preview(&ReportPrinterDevice(), this);
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.setWindowTitle(QStringLiteral("재고의약품 현황 미리보기"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this, &pages](QPrinter *printer) {
        QString why;
        if (!PrintPages(*printer, pages, &why))
            PrintFailed(why);
    });
    preview.exec();
    activateWindow();
    ShowPrinterName();
}
