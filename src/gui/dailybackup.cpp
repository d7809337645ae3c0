#include "gui/dailybackup.h"

DailyBackup::~DailyBackup()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void DailyBackup::start(const QString &dataFolder, const Clock &clock)
{
    if (m_running.load())
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_cancel = false;
    m_running = true;
    const int pagesPerStep = m_pagesPerStep;
    m_thread = std::thread([this, dataFolder, &clock, pagesPerStep] {
        CopyPacing pacing;
        pacing.pagesPerStep = pagesPerStep;
        pacing.cancel = &m_cancel;
        QString error;
        const Backups::Outcome outcome = Backups(dataFolder, clock).makeDailyBackup(&error, nullptr, pacing);
        m_running = false;
        // Delivered by the event loop of the object's thread; dropped if the object is gone.
        QMetaObject::invokeMethod(
            this, [this, outcome, error] { emit finished(outcome, error); }, Qt::QueuedConnection);
    });
}

void DailyBackup::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
