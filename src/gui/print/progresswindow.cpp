/*
 * Runs a job on a worker thread while a modal window shows its percentage and offers to cancel it.
 * runJob blocks its caller in a local event loop, so the window keeps painting and reacting.
 * Worker and window share only a JobProgress: a timer reads the percentage from it, and cancelling
 * marks it. m_progress is set just while a job runs, and the other methods use it to tell whether
 * there is one.
 */
#include "gui/print/progresswindow.h"

#include "core/common/jobprogress.h"
#include "gui/uihelpers.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace {

// How often the window looks at the job's progress; it shows a change at the next look.
const int kPollMs = 50;

} // namespace

ProgressWindow::ProgressWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(tw(4680), tw(1290));

    percentLabel = new QLabel(this);
    percentLabel->setObjectName(QStringLiteral("percentLabel"));
    percentLabel->setFont(fontGulim(9.75));
    percentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeTw(percentLabel, 1500, 240, 615, 255);

    percentCaption = new QLabel(QStringLiteral("% 완료!"), this);
    percentCaption->setObjectName(QStringLiteral("percentCaption"));
    percentCaption->setFont(fontGulim(9.75));
    placeTw(percentCaption, 2100, 240, 1200, 255);

    cancelJobButton = new QPushButton(QStringLiteral("취 소"), this);
    cancelJobButton->setObjectName(QStringLiteral("cancelJobButton"));
    cancelJobButton->setAutoDefault(false);
    placeTw(cancelJobButton, 3420, 150, 975, 420);
    connect(cancelJobButton, &QPushButton::clicked, this, &ProgressWindow::cancelJob);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    placeTw(progressBar, 180, 720, 4215, 435);

    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &ProgressWindow::poll);
}

void ProgressWindow::showPercent(double percent)
{
    percentLabel->setText(QStringLiteral(" ") + QString::number(static_cast<int>(percent)));
}

// The percentage is cut, not rounded: 99.7 shows as 99.
void ProgressWindow::showProgress(double percent)
{
    progressBar->setValue(static_cast<int>(percent));
    showPercent(percent);
    emit percentShown(static_cast<int>(percent));
}

// The work runs off the GUI thread and must not touch widgets. The JobProgress lives on this stack
// frame, so the method may not return before the worker has ended. The window stays visible
// afterwards; the caller hides it.
void ProgressWindow::runJob(const QString &title, const std::function<void(JobProgress &)> &work)
{
    JobProgress progress;
    m_progress = &progress;
    m_shown = 0;
    setWindowTitle(title);
    progressBar->setValue(0);
    progressBar->setVisible(true);
    showPercent(0);
    cancelJobButton->setEnabled(true);
    // Modal for the whole program: no second job, no change to the entries while this one runs.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();

    QEventLoop loop;
    QThread *worker = QThread::create([&work, &progress] { work(progress); });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // The work starts from the event loop, after what was already waiting there (the first
    // painting of this window among it).
    QTimer::singleShot(0, worker, [worker] { worker->start(); });
    m_poll->start();
    loop.exec();
    // The finished signal comes shortly before the thread has really ended, and a QThread must not
    // be destroyed while still running.
    worker->wait();
    destroyNow(worker);
    m_poll->stop();
    poll(); // the last percentage
    m_progress = nullptr;
}

// Passes on changes only: a percentage read as 41 twice in a row updates the bar and emits
// percentShown once.
void ProgressWindow::poll()
{
    if (!m_progress)
        return;
    const int percent = m_progress->percent();
    if (percent != m_shown) {
        m_shown = percent;
        showProgress(percent);
    }
}

// Only a request: the window stays until the work returns. The button remains disabled until the
// next runJob enables it.
void ProgressWindow::cancelJob()
{
    if (!m_progress)
        return;
    m_progress->cancel();
    cancelJobButton->setEnabled(false);
}

void ProgressWindow::reject()
{
    cancelJob(); // the window itself closes when its job has ended
}

// During a job a close counts as a cancel request and is refused, so the window outlasts the work.
void ProgressWindow::closeEvent(QCloseEvent *e)
{
    if (m_progress) {
        cancelJob();
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void ProgressWindow::hideBar()
{
    progressBar->setValue(0);
    progressBar->setVisible(false);
}
