#pragma once
// The workers that check and store received uploads. Each takes a batch of waiting submissions
// from the queue table, the oldest of each pharmacy, skipping those another worker holds: it
// takes a session advisory lock on each (pg_try_advisory_lock, so that workers of several servers
// share one queue) and holds it while it works. A worker that dies lets go of its locks with its
// connection, and the submission is taken again by another. The package is checked and stored
// by the collector's code; the submission's status, its version and the audit line are written
// in the same transaction as the package, so a submission is told stored only when it is.
#include "core/collect/submission.h"
#include "core/common/result.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class PgConnection;

// Takes up to `batch` submissions from the queue (the oldest waiting one of each pharmacy, so
// that a pharmacy's versions follow the order it sent them) and handles them on `db`: the sound
// ones stored as one group by the collector's store, each submission's status, version and audit
// lines in the same transaction. Gives how many were handled. Failure: the server could not be
// reached or refused a statement; the submissions stay in the queue.
Result<int> processQueue(PgConnection &db, const SubmissionLimits &limits, int batch = 100);

// Worker threads, each with its own connection, reconnecting after the server went away.
class WorkerPool
{
public:
    WorkerPool(QString conninfo, int workers, SubmissionLimits limits);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void start();
    void stop();
    // Something was enqueued: a waiting worker looks at once.
    void wake();

private:
    void run();
    QString m_conninfo;
    int m_workers;
    SubmissionLimits m_limits;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_pending = 0;
    std::atomic<bool> m_stop {false};
};
