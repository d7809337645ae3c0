#pragma once
// The copy of the day, made on a thread of its own after the window is shown, so that a first
// start of the day shows the window as quickly as any other start. The copy reads the working
// database through its own connection a few pages at a time, so that a save meanwhile waits at
// most one step (see CopyPacing). A copy cut short by the end of the program leaves nothing; one
// cut short by a kill leaves a partial file that the next copy removes first.
#include "core/common/clock.h"
#include "core/storage/backup.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

class DailyBackup : public QObject
{
    Q_OBJECT
public:
    DailyBackup() = default;
    ~DailyBackup() override; // stops a copy under way and waits for its thread
    DailyBackup(const DailyBackup &) = delete;
    DailyBackup &operator=(const DailyBackup &) = delete;

    // Starts the copy of `dataFolder`'s working database, unless one is under way.
    void start(const QString &dataFolder, const Clock &clock = systemClock());
    // Waits until a copy under way has ended (it is not stopped), e.g. before a restore. The
    // outcome is still told by finished() from the event loop.
    void wait();
    bool running() const { return m_running.load(); }

    // Pages read per step; small in the tests so that a copy has many steps.
    void setPagesPerStep(int pages) { m_pagesPerStep = pages; }

signals:
    // From the event loop, once the copy has ended (made, made already, or stopped); a failure
    // carries the Korean reason and the engine's or the system's text.
    void finished(const Status &result);

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel {false};
    std::atomic<bool> m_running {false};
    int m_pagesPerStep = 256;
};
