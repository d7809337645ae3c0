#pragma once
// What a long job (the report, the export) shares with the window that shows it while the job
// runs on a worker thread: the whole-number percentage done, and the user's request to stop.
#include <QString>

#include <atomic>

class JobProgress
{
public:
    // The percentage done; only its whole-number part is kept.
    void setPercent(double percent) { m_percent.store(static_cast<int>(percent), std::memory_order_relaxed); }
    int percent() const { return m_percent.load(std::memory_order_relaxed); }

    // Asks the job to stop; the job checks it often and then leaves nothing behind.
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_percent {0};
    std::atomic<bool> m_cancelled {false};
};

// The message a stopped job ends with.
inline QString jobCancelledText()
{
    return QStringLiteral("작업이 취소되었습니다!");
}
