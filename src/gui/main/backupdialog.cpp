/*
 * Shows the backups of a data folder and lets the user choose one; the restoring itself is not
 * done here. showBackupsOf fills the table and, row for row, the list of paths in m_files.
 * restoreChosenBackup turns the current row into a path, asks for confirmation, and stores the
 * path in m_chosen before accept() ends the dialog. The two must stay in step: row n of the table
 * stands for m_files[n].
 */
#include "gui/main/backupdialog.h"

#include "core/storage/backup.h"
#include "core/text/numbers.h"
#include "gui/appcontext.h"
#include "gui/uihelpers.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// A backup made before a restore carries its time as well, since several restores on one day would
// otherwise read alike. The caption also appears in the question that restoreChosenBackup asks.
QString backupCaption(const BackupFile &backup)
{
    if (backup.beforeRestore)
        return QStringLiteral("%1 (복원 전 자료)").arg(backup.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return backup.taken.toString(QStringLiteral("yyyy-MM-dd"));
}

BackupDialog::BackupDialog(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("BackupDialog"));
    setWindowTitle(QStringLiteral("백업/복원"));
    setModal(true);

    auto *intro
        = new QLabel(QStringLiteral("프로그램을 시작할 때 하루 한 번 자료를 백업하며, 최근 14개를 보관합니다.\n"
                                    "복원할 백업을 고른 뒤 [복원]을 누르십시오. 지금의 자료는 먼저 백업해 둡니다."),
                     this);
    // A deep folder keeps its start and end, and shows whole in a tooltip.
    folderLabel = new ElidedLabel(this, Qt::ElideMiddle);
    folderLabel->setObjectName(QStringLiteral("folderLabel"));

    backupList = new QTableWidget(0, 2, this);
    backupList->setObjectName(QStringLiteral("backupList"));
    backupList->setHorizontalHeaderLabels({QStringLiteral("백업 날짜"), QStringLiteral("입력 건수")});
    backupList->verticalHeader()->hide();
    backupList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    backupList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows, one at a time: the restore works on the table's current row, so the highlight
    // must stand for exactly one backup.
    backupList->setSelectionMode(QAbstractItemView::SingleSelection);
    backupList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    backupList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    backupList->setMinimumSize(420, 300);

    restoreButton = new QPushButton(QStringLiteral("복  원"), this);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    closeButton = new QPushButton(QStringLiteral("닫  기"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(restoreButton);
    buttons->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(backupList);
    layout->addWidget(folderLabel);
    layout->addLayout(buttons);

    connect(restoreButton, &QPushButton::clicked, this, &BackupDialog::restoreChosenBackup);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // A double click takes the same way as the button, confirmation included.
    connect(backupList, &QTableWidget::itemDoubleClicked, this, &BackupDialog::restoreChosenBackup);
}

void BackupDialog::showBackupsOf(const QString &dataFolder)
{
    // Both are emptied first so that the dialog can be filled again: paths are appended below, and
    // leftovers would shift them against the rows.
    m_chosen.clear();
    m_files.clear();
    const Backups backups(dataFolder);
    const QList<BackupFile> list = backups.list();
    backupList->setRowCount(static_cast<int>(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        const BackupFile &b = list[row];
        auto *when = new QTableWidgetItem(backupCaption(b));
        // A negative count marks a backup whose entries could not be counted: -1 gives the
        // "unreadable" text instead of a number. Its row stays in the list and can still be
        // chosen.
        auto *count = new QTableWidgetItem(
            b.entryCount < 0 ? QStringLiteral("읽을 수 없음")
                             : QStringLiteral("%1건").arg(formatNumber(static_cast<qint64>(b.entryCount))));
        // Zero is written out here, so its text does not depend on how formatNumber shows a 0.
        if (b.entryCount == 0)
            count->setText(QStringLiteral("0건"));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of the items and deletes those they replace.
        backupList->setItem(row, 0, when);
        backupList->setItem(row, 1, count);
        m_files << b.path;
    }
    folderLabel->setText(QStringLiteral("백업 폴더: %1").arg(QDir::toNativeSeparators(backups.folder())));
    restoreButton->setEnabled(!list.isEmpty());
    // Selecting a row also makes it the current one, so the restore button has a backup to work on
    // at once.
    if (!list.isEmpty())
        backupList->selectRow(0);
    backupList->setFocus();
}

void BackupDialog::restoreChosenBackup()
{
    const int row = backupList->currentRow();
    // currentRow() is -1 when no row is current; the upper bound protects the lookup in m_files.
    if (row < 0 || row >= m_files.size()) {
        m_context.messages().inform(this, QStringLiteral("복원할 백업을 고르십시오."));
        return;
    }
    const QString when = backupList->item(row, 0)->text();
    const QString count = backupList->item(row, 1)->text();
    // The question quotes the row's own texts, so it names what the user sees. Declining leaves
    // the dialog open and m_chosen untouched.
    if (!m_context.messages().ask(this,
                                  QStringLiteral("%1 백업(입력 %2)으로 복원하시겠습니까?\n"
                                                 "지금의 자료는 먼저 백업해 두고, 백업의 자료로 바꿉니다.")
                                      .arg(when, count),
                                  QStringLiteral("백업/복원"), false))
        return;
    // Set before accept(), so the path is in place by the time exec() returns.
    m_chosen = m_files[row];
    accept();
}
