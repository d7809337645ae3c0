#pragma once
// The backups of the data folder, newest first, with the day each was made and the number of
// entries it holds; "복원" asks once more and hands the chosen copy back to the caller.
#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
struct AppContext;
struct BackupFile;

class BackupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BackupDialog(AppContext &context, QWidget *parent = nullptr);

    // Fills the list from the data folder's backup folder; call before each showing.
    void showBackupsOf(const QString &dataFolder);
    // After exec() gave Accepted: the copy to restore.
    QString chosenFile() const { return m_chosen; }

private:
    void restoreChosenBackup();
    AppContext &m_context;
    QList<QString> m_files; // the file of each row of the list
    QString m_chosen;

    // The controls and their handlers; tests find the controls by objectName.
    QTableWidget *backupList = nullptr;
    QLabel *folderLabel = nullptr;
    QPushButton *restoreButton = nullptr;
    QPushButton *closeButton = nullptr;
};

// How a copy is named in the list and in the question: its day, and its time for a copy made
// before a restore.
QString backupCaption(const BackupFile &backup);
