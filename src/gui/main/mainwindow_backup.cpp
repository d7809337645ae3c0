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

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

void MainWindow::ConnectBackup()
{
    // Below the save and the drug list buttons, at the top right of the tab, their right edges in
    // line.
    backupRestoreButton = new QPushButton(QStringLiteral("백업/복원"), Command9->parentWidget());
    backupRestoreButton->setObjectName(QStringLiteral("backupRestoreButton"));
    backupRestoreButton->setAutoDefault(true);
    // A click leaves the focus where it is: a restore must not wait for the boxes' checks (it is
    // often what mends them), and the box keeps its focus when the dialog closes.
    backupRestoreButton->setFocusPolicy(Qt::TabFocus);
    const int width = Command9->width();
    const QRect above = importDrugListButton->geometry();
    backupRestoreButton->setGeometry(above.right() + 1 - width, above.bottom() + 1 + Tw(120), width,
                                     Command9->height());
    connect(backupRestoreButton, &QPushButton::clicked, this, &MainWindow::BackupRestoreClick);
}

void MainWindow::BackupRestoreClick()
{
    if (Module1.DataFolder.isEmpty())
        return;
    if (!m_backupDialog)
        m_backupDialog = new BackupDialog(this);
    m_backupDialog->ShowBackupsOf(Module1.DataFolder);
    const bool chosen = m_backupDialog->exec() == QDialog::Accepted;
    activateWindow();
    if (chosen)
        RestoreBackup(m_backupDialog->ChosenFile());
}

void MainWindow::RestoreBackup(const QString &backupFile)
{
    const QString folder = Module1.DataFolder;
    const QString winDir = Module1.WinDir;
    // Everything that reads the database lets go of it, so that the restore is the only user of
    // the file; the print dialog is made anew at its next use.
    delete m_printDialog.data();
    SetData1(nullptr);
    SetData2(nullptr);
    Data3 = nullptr;
    m_listQuery.reset();
    Module1.Reset();

    QString kept;
    const QString error = Backups(folder).restore(backupFile, &kept);

    const QString reopenError = Module1.OpenWorkingDatabase(folder);
    Module1.WinDir = winDir;
    if (!reopenError.isEmpty()) {
        Messages().inform(this, QStringLiteral("데이터베이스를 열 수 없습니다.\n%1").arg(reopenError), QString(),
                          MsgIcon::Critical);
        close();
        return;
    }
    SetData1(Module1.DrugMasterRs.get());
    SetData2(Module1.StockRs.get());
    Data3 = Module1.PharmInfoRs.get();
    for (QLineEdit *box : Text1)
        box->clear();
    for (QLabel *label : Label3)
        label->clear();
    SelectedRgCode.clear();
    if (Data3->recordCount() > 0)
        LoadPharmInfo();
    // The list shows every entry again, in the order chosen.
    Option1[0]->setChecked(true);
    Text3->clear();
    Text3->setEnabled(false);
    for (int i = 0; i < static_cast<int>(Option2.size()); ++i) {
        if (Option2[static_cast<size_t>(i)]->isChecked())
            Option2Click(i);
    }
    RefreshTotals();

    if (!error.isEmpty()) {
        Messages().inform(this, error, QString(), MsgIcon::Warning);
        return;
    }
    Messages().inform(this,
                      QStringLiteral("복원했습니다.\n복원하기 전의 자료는 백업 폴더에 '%1'(으)로 보관했습니다.")
                          .arg(QFileInfo(kept).fileName()));
}
