#pragma once
// The progress window of the report and the export: the percentage done, a progress bar and a
// button that stops the job. The job runs on a worker thread while this window, modal for the
// whole program, keeps the event loop turning: it is painted at once and follows the work.
#include <QDialog>

#include <functional>

class JobProgress;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class ProgressWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget *parent = nullptr);

    // percentLabel shows the whole-number part of the percentage after one space.
    void showPercent(double percent);
    // showPercent and the bar at the percentage.
    void showProgress(double percent);

    // Shows the window with `title`, " 0" and the bar at 0, runs `work` on a worker thread and
    // shows its progress whenever the whole-number percentage changes, until the work has ended.
    // "취 소" (or Escape) asks the work to stop. The window stays shown afterwards.
    void runJob(const QString &title, const std::function<void(JobProgress &)> &work);
    bool jobRunning() const { return m_progress != nullptr; }
    // Empties and hides the bar (a job that shows its percentage alone).
    void hideBar();

    void reject() override; // Escape: stop the job

signals:
    // The percentage just shown (for the benchmark and the tests).
    void percentShown(int percent);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void cancelJob();
    void poll();

    JobProgress *m_progress = nullptr;
    QTimer *m_poll = nullptr;
    int m_shown = -1;

    // The controls and their handlers; tests find the controls by objectName.
    QLabel *percentLabel = nullptr; // " 45"
    QLabel *percentCaption = nullptr; // "% 완료!"
    QProgressBar *progressBar = nullptr; // 0 to 100
    QPushButton *cancelJobButton = nullptr; // "취 소"
};
