// Tab 0: the "백업/복원" button. It lists the data folder's backups and restores the chosen one;
// the window then shows the restored data as at a start.
#include "gui/main/mainwindow.h"

#include "core/storage/backup.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/main/backupdialog.h"
#include "gui/print/printdialog.h"
#include "gui/services.h"
#include "gui/uihelpers.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

void MainWindow::connectBackup()
{
    // Below the save and the drug list buttons, at the top right of the tab, their right edges in
    // line.
    backupRestoreButton = new QPushButton(QStringLiteral("백업/복원"), savePharmacyButton->parentWidget());
    backupRestoreButton->setObjectName(QStringLiteral("backupRestoreButton"));
    backupRestoreButton->setAutoDefault(true);
    // A click leaves the focus where it is: a restore must not wait for the boxes' checks (it is
    // often what mends them), and the box keeps its focus when the dialog closes.
    backupRestoreButton->setFocusPolicy(Qt::TabFocus);
    backupRestoreButton->setMinimumSize(savePharmacyButton->minimumSize());
    if (auto *column = savePharmacyButton->parentWidget()->findChild<QBoxLayout *>(QStringLiteral("pharmacyButtons")))
        column->insertWidget(column->indexOf(importDrugListButton) + 1, backupRestoreButton);
    connect(backupRestoreButton, &QPushButton::clicked, this, &MainWindow::openBackups);
}

void MainWindow::openBackups()
{
    if (m_context.dataFolder.isEmpty())
        return;
    if (!m_backupDialog)
        m_backupDialog = new BackupDialog(m_context, this);
    m_backupDialog->showBackupsOf(m_context.dataFolder);
    const bool chosen = m_backupDialog->exec() == QDialog::Accepted;
    activateWindow();
    if (chosen)
        restoreBackup(m_backupDialog->chosenFile());
}

void MainWindow::restoreBackup(const QString &backupFile)
{
    const QString folder = m_context.dataFolder;
    const QString winDir = m_context.userFolder;
    // A copy of the day still under way ends first: the restore clears partial copies away and
    // writes over the file that copy reads.
    m_context.dailyBackup.wait();
    // Everything that reads the database lets go of it, so that the restore is the only user of
    // the file; the print dialog is made anew at its next use.
    destroyNow(m_printDialog.data());
    showDrugRecords(nullptr);
    showEntryRecords(nullptr);
    m_pharmacyRecords = nullptr;
    m_listQuery.reset();
    m_context.reset();

    const Result<QString> restored = Backups(folder).restore(backupFile);

    const Status reopened = m_context.openWorkingDatabase(folder);
    m_context.userFolder = winDir;
    if (!reopened) {
        m_context.messages().inform(this, QStringLiteral("데이터베이스를 열 수 없습니다.\n%1").arg(reopened.detail()),
                                    QString(), MsgIcon::Critical);
        close();
        return;
    }
    showDrugRecords(m_context.drugMaster.get());
    showEntryRecords(m_context.entries.get());
    m_pharmacyRecords = m_context.pharmacy.get();
    for (QLineEdit *box : pharmacyBoxOrder())
        box->clear();
    chapterLabel->clear();
    subChapterLabel->clear();
    m_subChapterCode.clear();
    if (m_pharmacyRecords->recordCount() > 0)
        loadPharmInfo();
    // The list shows every entry again, in the order chosen.
    allGroupsButton->setChecked(true);
    destinationFilterBox->clear();
    destinationFilterBox->setEnabled(false);
    expiryFilterBox->setCurrentIndex(0);
    if (m_sortGroup->checkedId() >= 0)
        chooseSortOrder(m_sortGroup->checkedId());
    refreshTotals();

    if (!restored) {
        m_context.messages().inform(this, restored.message(), QString(), MsgIcon::Warning);
        return;
    }
    // A working file that had gone missing left nothing to keep.
    if (restored.value().isEmpty()) {
        m_context.messages().inform(this, QStringLiteral("복원했습니다."));
        return;
    }
    m_context.messages().inform(
        this,
        QStringLiteral("복원했습니다.\n복원하기 전의 자료는 백업 폴더에 '%1'(으)로 보관했습니다.")
            .arg(QFileInfo(restored.value()).fileName()));
}
