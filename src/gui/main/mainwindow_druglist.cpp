// The drug list import on the pharmacy tab: the user picks the reimbursement list or the
// standard-code list, a progress window with a cancel button follows the reading, and a summary
// closes it. The import itself is the core's; it runs here in the window's thread and hands
// back control every few hundred rows, when the progress window repaints and its cancel button
// is heard.
#include "gui/main/mainwindow.h"

#include "core/druglist/druglist.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>

namespace {

const QString kImportTitle = QStringLiteral("약품목록 가져오기");

} // namespace

void MainWindow::connectDrugList()
{
    // A click does not take the focus: the import has nothing to do with the box being filled,
    // whose check on leaving would otherwise stand in the way.
    importDrugListButton->setFocusPolicy(Qt::TabFocus);
    connect(importDrugListButton, &QPushButton::clicked, this, [this] { importDrugList(); });
}

void MainWindow::importDrugList()
{
    if (!m_context.database)
        return;
    const QString file = m_context.fileDialogs().openFileName(
        this, kImportTitle, {QStringLiteral("약품목록 (*.xlsx *.xls *.csv)"), QStringLiteral("모든 파일 (*)")});
    if (file.isEmpty())
        return;
    // The master grid reads its rows as they are scrolled to; a read left open would lock the
    // table against its replacement, so the grid reads to the end first.
    if (m_drugRecords) {
        while (m_drugRecords->model()->canFetchMore())
            m_drugRecords->model()->fetchMore();
    }

    QProgressDialog progress(QStringLiteral("약품목록을 읽고 있습니다..."), QStringLiteral("취  소"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("drugListProgress"));
    progress.setWindowTitle(kImportTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    progress.show();
    QApplication::processEvents();

    // The cancel button is the dialog's own; it is found to tell, once the writing begins, that
    // the import can no longer be cancelled.
    auto *cancelButton = progress.findChild<QPushButton *>();
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    const auto told = [&](double share, DrugImportPhase phase) {
        if (phase == DrugImportPhase::Writing) {
            // A cancel pressed up to now is still heard; from here on the table is written whole.
            QApplication::processEvents();
            if (progress.wasCanceled())
                return false;
            progress.setLabelText(QStringLiteral("약품목록을 저장하고 있습니다... (이제 취소할 수 없습니다)"));
            if (cancelButton) {
                cancelButton->setText(QStringLiteral("취소할 수 없음"));
                cancelButton->setEnabled(false);
            }
            progress.setValue(1000);
            QApplication::processEvents();
            return true;
        }
        // Repaint and listen for the cancel button a few times a second; more would slow the reading.
        if (sinceRepaint.elapsed() >= 50 || share >= 1.0) {
            progress.setValue(static_cast<int>(share * 1000));
            QApplication::processEvents();
            sinceRepaint.restart();
        }
        return !progress.wasCanceled();
    };
    const DrugImportSummary summary = importDrugListInto(*m_context.database, file, told);
    progress.hide();

    // The master grid reads the table again, whether it changed or the reading was cut off.
    if (m_drugRecords) {
        showFailure(m_context.messages(), this, m_drugRecords->requery());
        showDrugRecords(m_drugRecords);
    }
    m_context.messages().inform(this, drugImportSummaryText(summary), kImportTitle,
                                summary.ok || summary.cancelled ? MsgIcon::Information : MsgIcon::Warning);
}
