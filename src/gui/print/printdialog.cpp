/*
 * Narrows the stock entries by destination, package form and expiry, then prints, exports or
 * previews them. The widgets hold the choice until readOptions() turns it into m_selection, so
 * that call has to come before printSelection() or exportToExcel(). For those two the dialog is
 * hidden first, and a job under one reused progress window gets the filter and the database path
 * as values and hands back a result to report. The preview keeps the dialog open instead, reads
 * the rows here and lays out its pages before it shows them. Commands hide the dialog, so its
 * options last until the close box deletes it.
 */
#include "gui/print/printdialog.h"

#include "core/common/jobprogress.h"
#include "core/report/report.h"
#include "core/storage/entrystore.h"
#include "core/storage/lookupstores.h"
#include "core/storage/tables.h"
#include "core/text/failuretext.h"
#include "core/workbook/export.h"
#include "gui/appcontext.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/print/progresswindow.h"
#include "gui/print/reportprinter.h"
#include "gui/services.h"
#include "gui/uihelpers.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// A button of the form's size, or wider where its caption needs it; it keeps that size.
QPushButton *button(QWidget *parent, const QString &name, const QString &text, int width, int height,
                    const QFont *font = nullptr)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // QDialog lets Enter in another field press an autoDefault button. Switched off, Enter in the
    // expiry box, say, does not start a print job.
    b->setAutoDefault(false);
    if (font)
        b->setFont(*font);
    // The font has to be set by now, as the caption is measured with it. A caption 90 pixels wide
    // gets at least 106, even where tw(width) is less.
    b->setFixedSize(std::max(tw(width), b->fontMetrics().horizontalAdvance(text) + 16), tw(height));
    return b;
}

QRadioButton *optionButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *o = new QRadioButton(text, parent);
    o->setObjectName(name);
    o->setMinimumHeight(tw(315));
    return o;
}

// The layout of a frame's options, one under the other from its top, with the form's margins.
QVBoxLayout *optionColumn(QGroupBox *frame)
{
    // Constructing the layout with the frame also installs it there. Callers end the column with a
    // stretch, which takes the spare height and holds the options at the top.
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(tw(180), tw(90), tw(120), tw(120));
    column->setSpacing(tw(75));
    return column;
}

} // namespace

// The parent is kept as m_main too, because messages and the progress window need a visible owner
// while this dialog is hidden. listFilter may be an empty function; copyMainFilter() then leaves
// the options as they are set here.
PrintDialog::PrintDialog(AppContext &context, std::function<ListFilter()> listFilter, QWidget *parent)
    : QDialog(parent), m_context(context), m_listFilter(std::move(listFilter)), m_main(parent)
{
    setObjectName(QStringLiteral("PrintDialog"));
    setWindowTitle(QStringLiteral("재고의약품 인쇄"));
    // A window of its own beside the main window; its close box discards it (the commands only
    // hide it, so the options survive until then).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    reportDestinationFrame = new QGroupBox(QStringLiteral("반품처별 출력형태"), this);
    reportDestinationFrame->setObjectName(QStringLiteral("reportDestinationFrame"));
    // The button ids are the destination options: every entry, the three return groups, one
    // destination.
    m_destinationGroup = new QButtonGroup(this);
    // The option number becomes the button id, which selectDestination() looks up and
    // readOptions() gets back from checkedId(). The captions are Korean and decoded as UTF-8; the
    // object names are plain ASCII.
    auto makeDestination = [&](const char *caption, const char *name, int option) {
        QRadioButton *o = optionButton(reportDestinationFrame, QLatin1String(name), QString::fromUtf8(caption));
        m_destinationGroup->addButton(o, option);
        // However the option was chosen (a click, the keyboard, a screen reader's action); a
        // click on the chosen one moves the focus to the name box again.
        connect(o, &QRadioButton::toggled, this, [this, option](bool checked) {
            // toggled also comes from the button being switched off. Only the one switched on may
            // decide the state of the name box, or the result would depend on the order of the two
            // signals.
            if (checked)
                chooseDestination(option);
        });
        connect(o, &QRadioButton::clicked, this, [this, option] { chooseDestination(option); });
        return o;
    };
    allDestinationsButton = makeDestination("전체", "allDestinationsButton", 0);
    manufacturersButton = makeDestination("제약회사 전체", "manufacturersButton", 1);
    wholesalersButton = makeDestination("도매상 전체", "wholesalersButton", 2);
    associationButton = makeDestination("약사회 전체", "associationButton", 3);
    oneDestinationButton = makeDestination("반품처 지정", "oneDestinationButton", kOneDestination);
    reportDestinationBox = new QLineEdit(reportDestinationFrame);
    reportDestinationBox->setObjectName(QStringLiteral("reportDestinationBox"));
    reportDestinationBox->setFont(fontGulim(9, true));
    // This has to wait until the name box exists: the toggled signal runs chooseDestination(),
    // which uses the box at once.
    allDestinationsButton->setChecked(true); // which disables the name box
    reportDestinationBox->setMinimumWidth(tw(1995));
    {
        QVBoxLayout *column = optionColumn(reportDestinationFrame);
        // The group returns its buttons in the order they were added, so the order of the
        // makeDestination() calls above is the order on the screen.
        for (QAbstractButton *o : m_destinationGroup->buttons())
            column->addWidget(o);
        // The name box under its option, indented as in the form.
        auto *box = new QHBoxLayout;
        box->setContentsMargins(tw(240), 0, 0, 0);
        box->addWidget(reportDestinationBox);
        column->addLayout(box);
        column->addStretch(1);
    }
    reportDestinationBox->installEventFilter(this);

    packageFormFrame = new QGroupBox(QStringLiteral("포장형태별 출력형태"), this);
    packageFormFrame->setObjectName(QStringLiteral("packageFormFrame"));
    // The button ids are the package choices (PackageChoice).
    m_packageGroup = new QButtonGroup(this);
    // The enum value serves as the button id, and readOptions() casts the checked id straight back
    // to PackageChoice.
    auto makePackage = [&](const char *caption, const char *name, PackageChoice choice) {
        const int id = static_cast<int>(choice);
        QRadioButton *o = optionButton(packageFormFrame, QLatin1String(name), QString::fromUtf8(caption));
        m_packageGroup->addButton(o, id);
        return o;
    };
    allPackagesButton = makePackage("전체", "allPackagesButton", PackageChoice::All);
    fullPacksOnlyButton = makePackage("완포장만", "fullPacksOnlyButton", PackageChoice::FullPacks);
    openedOnlyButton = makePackage("개봉약품만", "openedOnlyButton", PackageChoice::OpenedOnly);
    allPackagesButton->setChecked(true);
    {
        QVBoxLayout *column = optionColumn(packageFormFrame);
        for (QAbstractButton *o : m_packageGroup->buttons())
            column->addWidget(o);
        column->addStretch(1);
    }

    // The expiry horizon; the item index is the ExpiryChoice.
    reportExpiryFrame = new QGroupBox(QStringLiteral("유효기간별 출력형태"), this);
    reportExpiryFrame->setObjectName(QStringLiteral("reportExpiryFrame"));
    reportExpiryBox = new QComboBox(reportExpiryFrame);
    reportExpiryBox->setObjectName(QStringLiteral("reportExpiryBox"));
    // The order here is part of the data: copyMainFilter() sets the index from the enum value and
    // readOptions() casts it back. Index 2, for example, is Within3Months, so a new choice must go
    // where its enum value puts it.
    for (const ExpiryChoice choice : {ExpiryChoice::All, ExpiryChoice::Expired, ExpiryChoice::Within3Months,
                                      ExpiryChoice::Within6Months, ExpiryChoice::Within12Months})
        reportExpiryBox->addItem(expiryChoiceText(choice));
    reportExpiryBox->setMinimumSize(tw(2175), tw(345));
    {
        QVBoxLayout *column = optionColumn(reportExpiryFrame);
        // Replaces the margins optionColumn() has just set, as this frame holds a combo box rather
        // than radio buttons.
        column->setContentsMargins(tw(180), tw(150), tw(180), tw(150));
        column->addWidget(reportExpiryBox);
        column->addStretch(1);
    }

    printerFrame = new QGroupBox(QStringLiteral("프린트 설정"), this);
    printerFrame->setObjectName(QStringLiteral("printerFrame"));
    // A long printer name (a PDF file's path) ends with "…" and shows whole in a tooltip.
    auto *printerName = new ElidedLabel(printerFrame, Qt::ElideMiddle);
    printerNameLabel = printerName;
    printerNameLabel->setObjectName(QStringLiteral("printerNameLabel"));
    printerNameLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
    printerNameLabel->setMargin(1);
    printerNameLabel->setMinimumHeight(tw(315));
    const QFont choose = fontGulim(9.75, true);
    choosePrinterButton
        = button(printerFrame, QStringLiteral("choosePrinterButton"), QStringLiteral("수 정"), 975, 375, &choose);
    {
        auto *line = new QHBoxLayout(printerFrame);
        line->setContentsMargins(tw(120), tw(60), tw(120), tw(90));
        line->setSpacing(tw(105));
        line->addWidget(printerNameLabel, 1);
        line->addWidget(choosePrinterButton);
    }

    printButton = button(this, QStringLiteral("printButton"), QStringLiteral("인  쇄"), 1000, 555);
    excelButton = button(this, QStringLiteral("excelButton"), QStringLiteral("Excel"), 1000, 555);
    previewButton = button(this, QStringLiteral("previewButton"), QStringLiteral("미리보기"), 1000, 555);
    cancelPrintButton = button(this, QStringLiteral("cancelPrintButton"), QStringLiteral("취  소"), 1000, 555);

    // The form's arrangement: the destinations on the left, the package forms over the expiry
    // horizon beside them, the printer under both, the commands down the right. A larger window
    // gives the frames the room; the commands keep their size.
    {
        auto *layout = new QGridLayout(this);
        layout->setContentsMargins(tw(120), tw(180), tw(140), tw(135));
        layout->setHorizontalSpacing(tw(105));
        layout->setVerticalSpacing(tw(120));
        layout->addWidget(reportDestinationFrame, 0, 0, 2, 1);
        layout->addWidget(packageFormFrame, 0, 1);
        layout->addWidget(reportExpiryFrame, 1, 1);
        layout->addWidget(printerFrame, 2, 0, 1, 2);
        auto *commands = new QVBoxLayout;
        commands->setContentsMargins(0, tw(60), 0, 0);
        commands->setSpacing(tw(105));
        for (QPushButton *b : {printButton, excelButton, previewButton, cancelPrintButton})
            commands->addWidget(b);
        commands->addStretch(1);
        layout->addLayout(commands, 0, 2, 3, 1);
        layout->setColumnStretch(0, 1);
        layout->setColumnStretch(1, 1);
        layout->setRowStretch(0, 3);
        layout->setRowStretch(1, 2);
        // The form's size, or what the captions need where the screen's font is larger. Taller,
        // the options would only stand further apart: the dialog widens only.
        layout->activate();
        // activate() has worked out the smallest size the contents need, and resize() does not go
        // below it. height() in the next line is therefore the form's height or the larger one
        // needed, and becomes the upper limit.
        resize(tw(6600), tw(3990));
        setMaximumHeight(height());
    }
    connect(printButton, &QPushButton::clicked, this, &PrintDialog::printReport);
    connect(cancelPrintButton, &QPushButton::clicked, this, &PrintDialog::closeDialog);
    connect(choosePrinterButton, &QPushButton::clicked, this, &PrintDialog::choosePrinter);
    connect(excelButton, &QPushButton::clicked, this, &PrintDialog::exportWorkbook);
    connect(previewButton, &QPushButton::clicked, this, &PrintDialog::previewReport);
    refuseControlCharacters(this);
    selectTextOnMouseFocus();

    showPrinterName();
}

PrintDialog::~PrintDialog()
{
    // The progress window is a child of the main window, not of this dialog, so it would outlive
    // the dialog if it were not destroyed here.
    destroyNow(m_progress.data());
}

// Creates the window at the first job and returns the same one for later jobs. It belongs to
// m_main, so hiding this dialog does not hide it.
ProgressWindow *PrintDialog::progressWindow()
{
    // Centred on the window that opened this dialog, as the job concerns the whole program.
    if (!m_progress)
        m_progress = new ProgressWindow(m_main);
    return m_progress;
}

bool PrintDialog::event(QEvent *e)
{
    // Activation comes again whenever the user returns to this window, and the printer may have
    // been changed in the meantime, so its name is read each time. The main list's filter is
    // copied at the first activation alone; later copies would overwrite what the user has chosen
    // here.
    if (e->type() == QEvent::WindowActivate) {
        showPrinterName();
        if (m_firstActivation) {
            copyMainFilter();
            m_firstActivation = false;
        }
    }
    return QDialog::event(e);
}

bool PrintDialog::eventFilter(QObject *obj, QEvent *e)
{
    if (obj == reportDestinationBox && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // Returning true keeps the key from the box and from the dialog's own Enter handling, so
        // it does nothing but start the search.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            searchDestination();
            return true;
        }
    }
    return QDialog::eventFilter(obj, e);
}

void PrintDialog::showPrinterName()
{
    printerNameLabel->setText(printerDisplayName(m_context.reportPrinter()));
}

// Takes over the main list's filter. A destination name outranks the return group: with both set,
// the one-destination option is chosen, the name filled in, and the group ignored.
void PrintDialog::copyMainFilter()
{
    if (!m_listFilter)
        return;
    const ListFilter filter = m_listFilter();
    reportExpiryBox->setCurrentIndex(static_cast<int>(filter.expiry));
    if (!filter.destination.trimmed().isEmpty()) {
        selectDestination(kOneDestination);
        reportDestinationBox->setText(filter.destination);
        return;
    }
    // Groups 0 to 3 are also the ids of the first four options, 0 being every entry. Any other
    // number leaves the checked option alone.
    if (filter.group >= 0 && filter.group < 4)
        selectDestination(filter.group);
    reportDestinationBox->clear();
}

// Calls chooseDestination() itself, because setChecked() on a button already checked sends no
// toggled signal. Where the option does change, the call runs twice with the same outcome. An
// index without a button checks nothing.
void PrintDialog::selectDestination(int index)
{
    if (QAbstractButton *button = m_destinationGroup->button(index))
        button->setChecked(true);
    chooseDestination(index);
}

void PrintDialog::chooseDestination(int index)
{
    // The box is enabled before it is given the focus, since a disabled widget cannot take it.
    reportDestinationBox->setEnabled(index == kOneDestination);
    if (index == kOneDestination)
        reportDestinationBox->setFocus();
}

// Looks up the typed name among the suppliers and lets the user pick one. A failed search, no
// match or a cancelled pick leaves the text unchanged and returns the focus to the box, ready for
// another try.
void PrintDialog::searchDestination()
{
    auto found = SupplierStore(*m_context.database).search(reportDestinationBox->text().trimmed());
    if (!found) {
        m_context.messages().inform(this, found.message(), QString(), MsgIcon::Warning);
        reportDestinationBox->setFocus();
        return;
    }
    // The lookup gets a plain pointer, and the picked name is read from this same recordset
    // afterwards, so it has to stay alive until the end of the method.
    const std::unique_ptr<Recordset> rs = std::move(found).value();
    if (rs->recordCount() == 0) {
        m_context.messages().inform(this, QStringLiteral("입력한 제약/도매가 없습니다!"), QString(), MsgIcon::Warning);
        reportDestinationBox->setFocus();
        return;
    }
    const bool picked = runLookup(rs.get(), true);
    activateWindow();
    if (picked) {
        reportDestinationBox->setText(rs->text(Column::supplierName()));
        printButton->setFocus();
    } else {
        reportDestinationBox->setFocus();
    }
}

// Starts from a fresh EntryFilter, so nothing from an earlier job remains, and sets just the parts
// that narrow the list. Option 2 with the first expiry item, for example, gives ReturnGroup(2), no
// destination name and the default expiry.
void PrintDialog::readOptions()
{
    // The options in their order: every entry, the three return groups, one destination.
    m_selection = EntryFilter();
    const int destination = m_destinationGroup->checkedId();
    if (destination >= 1 && destination <= 3)
        m_selection.group = ReturnGroup(destination);
    if (oneDestinationButton->isChecked())
        m_selection.destination = reportDestinationBox->text();
    // checkedId() is -1 when no button is checked; the filter's default package choice then
    // stands.
    if (m_packageGroup->checkedId() >= 0)
        m_selection.package = PackageChoice(m_packageGroup->checkedId());
    if (reportExpiryBox->currentIndex() > 0)
        m_selection.expiry = ExpiryChoice(reportExpiryBox->currentIndex());
    // The date is fixed along with the options, so the expiry limits of one job are all reckoned
    // from the same day, even past midnight.
    m_selection.today = m_context.clock->today();
}

// Reads the options and the matching rows for the preview. If reading fails, the rows of an
// earlier preview are dropped, the user is told and false comes back; after true,
// m_selectionEntries is set.
bool PrintDialog::buildSelection()
{
    readOptions();
    auto selected = EntryStore(*m_context.database, &m_context.entrySummaries).list(m_selection);
    if (!selected) {
        m_selectionEntries.reset();
        m_context.messages().inform(m_main, selected.message(), QString(), MsgIcon::Warning);
        return false;
    }
    m_selectionEntries = std::move(selected).value();
    return true;
}

// Asks for a printer only when the current one is not ready, and returns false if the user
// declines. The question belongs to the main window, as this dialog is already hidden when a print
// starts.
bool PrintDialog::ensurePrinter()
{
    QPrinter &printer = m_context.reportPrinter();
    if (!printerReady(printer)) {
        if (!m_context.printerDialogs().choosePrinter(m_main, printer))
            return false;
        showPrinterName();
    }
    return true;
}

void PrintDialog::printFailed(const QString &why)
{
    m_context.messages().inform(m_main, failureText(FailedTask::Print, why), QString(), MsgIcon::Warning);
}

// A failed count returns false, not true: the user is then not told that there is nothing to
// print, and the job goes ahead and reports its own outcome.
bool PrintDialog::selectionEmpty()
{
    const Result<qint64> count = EntryStore(*m_context.database, &m_context.entrySummaries).count(m_selection);
    return count && count.value() == 0;
}

// Works on m_selection as readOptions() left it. Emptiness is tested before the printer, so nobody
// has to choose a printer for a report without rows.
void PrintDialog::printSelection()
{
    if (selectionEmpty()) {
        m_context.messages().inform(m_main, QStringLiteral("인쇄할 약품이 없습니다!"));
        return;
    }
    if (!ensurePrinter()) {
        m_context.messages().inform(m_main, jobCancelledText());
        return;
    }
    const QString databaseFile = m_context.database->path();
    const EntryFilter selection = m_selection;
    const PrintTarget target = printTargetOf(m_context.reportPrinter());
    PrintJobResult result;
    ProgressWindow &progress = *progressWindow();
    // The lambda writes to the local result by reference, and the lines below read it straight
    // away, so the job has to be finished when runJob() returns.
    progress.runJob(QStringLiteral("인쇄작업 준비중"),
                    [&](JobProgress &job) { result = runPrintJob(databaseFile, selection, target, job); });
    progress.hide();
    m_jobRows = result.rows;
    // Cancelling is tested first, so a stopped job is not reported as empty or failed. Empty is
    // possible in spite of the count above, as entries may change before the job reads them. A
    // successful print shows no message.
    if (result.cancelled)
        m_context.messages().inform(m_main, jobCancelledText());
    else if (result.empty)
        m_context.messages().inform(m_main, QStringLiteral("인쇄할 약품이 없습니다!"));
    else if (!result.printed)
        printFailed(result.error);
}

// Needs both m_selection and m_exportFileName set beforehand, which exportWorkbook() does. Unlike
// a print, a successful export is confirmed, with the name of the file.
void PrintDialog::exportToExcel()
{
    const QString databaseFile = m_context.database->path();
    const EntryFilter selection = m_selection;
    const QString fileName = m_exportFileName;
    ExportJobResult result;
    ProgressWindow &progress = *progressWindow();
    progress.runJob(QStringLiteral("엑셀파일변환 준비중"),
                    [&](JobProgress &job) { result = runExportJob(databaseFile, selection, fileName, job); });
    progress.hideBar();
    progress.hide();
    m_jobRows = result.rows;
    if (result.cancelled)
        m_context.messages().inform(m_main, jobCancelledText());
    else if (result.saved)
        m_context.messages().inform(m_main, m_exportFileName + QStringLiteral("로 저장되었습니다."),
                                    QStringLiteral("전송완료"));
    else
        m_context.messages().inform(m_main, failureText(FailedTask::Export, result.error), QString(), MsgIcon::Warning);
}

void PrintDialog::printReport()
{
    // The dialog is off the screen before the work starts; the progress window shows the job.
    readOptions();
    hide();
    printSelection();
}

void PrintDialog::closeDialog()
{
    hide();
}

// Escape and the close box both arrive here. QDialog's own reject() would delete a dialog that has
// WA_DeleteOnClose, and the options with it; hiding keeps them after Escape, while the close box
// still goes on to delete.
void PrintDialog::reject()
{
    closeDialog();
}

// Hides for the same reason as reject(): the inherited accept() would delete the dialog.
void PrintDialog::accept()
{
    hide();
}

// The answer is not needed, since the name is read again either way and a cancelled choice shows
// the old one.
void PrintDialog::choosePrinter()
{
    m_context.printerDialogs().choosePrinter(this, m_context.reportPrinter());
    activateWindow();
    showPrinterName();
}

void PrintDialog::exportWorkbook()
{
    const QString xls = QStringLiteral("excel(*.xls)");
    const QString xlsx = QStringLiteral("Excel 통합 문서(*.xlsx)");
    // Receives the text of the chosen filter, which decides the type added below. "stock" becomes
    // "stock.xlsx" under the xlsx filter and "stock.xls" otherwise; "stock.XLS" stays as typed,
    // and "stock.v2" still gets a type.
    QString filter;
    m_exportFileName
        = m_context.fileDialogs().saveFileName(this, QStringLiteral("저장할 Excel파일명"), {xls, xlsx}, &filter);
    activateWindow();
    // An empty name means the file dialog was cancelled. The dialog has not been hidden yet, so
    // the user is back at the options.
    if (m_exportFileName.isEmpty()) {
        m_context.messages().inform(this, QStringLiteral("작업이 취소되었습니다!"));
        return;
    }
    // A name typed without its type gets the one of the chosen filter.
    if (!m_exportFileName.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)
        && !m_exportFileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        m_exportFileName += filter == xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    readOptions();
    hide();
    exportToExcel();
}

// Each step depends on the one before: rows, then the pharmacy's details for the report, then the
// finished pages. A step that fails tells the user and leaves the dialog open.
void PrintDialog::previewReport()
{
    if (!buildSelection())
        return;
    if (m_selectionEntries->recordCount() == 0) {
        m_context.messages().inform(this, QStringLiteral("인쇄할 약품이 없습니다!"));
        return;
    }
    const std::optional<PharmacyDetails> pharmacy = readPharmacyDetails(*m_context.pharmacy);
    if (!pharmacy) {
        m_context.messages().inform(this,
                                    QStringLiteral("미리보기를 만들지 못했습니다.\n약국정보가 저장되어 있지 않습니다."),
                                    QString(), MsgIcon::Warning);
        return;
    }
    // The lambda limits the wait cursor to the layout work; it is gone before a failure message or
    // the preview appears.
    Result<QList<ReportPage>> laid = [&] {
        WaitCursor wait;
        return layoutStatusReport(*m_context.database, *m_selectionEntries, m_selection, *pharmacy);
    }();
    if (!laid) {
        m_context.messages().inform(this, failureText(QStringLiteral("미리보기를 만들지 못했습니다."), laid.detail()),
                                    QString(), MsgIcon::Warning);
        return;
    }
    // The paint slot below holds a reference to these pages. They stay valid because exec() does
    // not return until the preview is closed.
    const QList<ReportPage> pages = std::move(laid).value();
    QPrintPreviewDialog preview(&m_context.reportPrinter(), this);
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.setWindowTitle(QStringLiteral("재고의약품 현황 미리보기"));
    // The preview may ask for painting more than once, for instance after a change of page
    // settings. Each time the same finished pages are drawn, without reading the database again.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this, &pages](QPrinter *printer) {
        if (const Status printed = printPages(*printer, pages); !printed)
            printFailed(printed.detail());
    });
    preview.exec();
    activateWindow();
    // The preview works on the shared report printer, so a printer chosen inside it also applies
    // here and its name has to be shown anew.
    showPrinterName();
}
