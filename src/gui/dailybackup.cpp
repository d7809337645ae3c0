/*
 * Makes the day's backup on a thread of its own and announces the result through finished(), with
 * m_running barring a second start and m_cancel asking the copy to stop.
 */
#include "gui/dailybackup.h"

DailyBackup::~DailyBackup()
{
    // Set before joining, so that the wait is for a cancelled copy and not a full one.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void DailyBackup::start(const QString &dataFolder, const Clock &clock)
{
    if (m_running.load())
        return;
    // A thread that has ended stays joinable, and assigning over a joinable std::thread would
    // terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    m_cancel = false;
    m_running = true;
    const int pagesPerStep = m_pagesPerStep;
    // The clock is captured by reference and must outlive the thread; the folder is copied.
    m_thread = std::thread([this, dataFolder, &clock, pagesPerStep] {
        CopyPacing pacing;
        pacing.pagesPerStep = pagesPerStep;
        pacing.cancel = &m_cancel;
        const Result<Backups::Daily> made = Backups(dataFolder, clock).makeDailyBackup(pacing);
        const Status result = made.ok() ? Status() : Status(made.failure());
        m_running = false;
        // Delivered by the event loop of the object's thread; dropped if the object is gone.
        QMetaObject::invokeMethod(
            this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
    });
}

void DailyBackup::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
