#pragma once
// What an action of the program sends to SQLite, recorded on its connection (each statement with
// its bound values and the rows read from it), and the replay of the same statements by SQLite
// alone on a second connection: the anchor that the program's data work is measured against.
#include "core/storage/database.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDriver>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Statement {
    QByteArray sql;
    qint64 rows = 0;
};

// Statements sent on a connection while recording, with the rows each gave.
struct Recording {
    QList<Statement> statements;
    QHash<sqlite3_stmt *, qsizetype> running;
};

int trace(unsigned type, void *context, void *p, void *)
{
    auto *rec = static_cast<Recording *>(context);
    auto *stmt = static_cast<sqlite3_stmt *>(p);
    if (type == SQLITE_TRACE_STMT) {
        char *sql = sqlite3_expanded_sql(stmt);
        rec->statements.append({QByteArray(sql ? sql : sqlite3_sql(stmt)), 0});
        sqlite3_free(sql);
        rec->running.insert(stmt, rec->statements.size() - 1);
    } else if (type == SQLITE_TRACE_ROW) {
        const auto at = rec->running.constFind(stmt);
        if (at != rec->running.constEnd())
            ++rec->statements[*at].rows;
    }
    return 0;
}

sqlite3 *handleOf(Database &db)
{
    const QVariant v = db.handle().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// Steps a statement through `rows` rows, reading every column of each.
void replay(sqlite3 *db, const Statement &s)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, s.sql.constData(), int(s.sql.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "anchor cannot prepare: %s\n", s.sql.constData());
        std::exit(1);
    }
    const int columns = sqlite3_column_count(stmt);
    qint64 read = 0;
    while ((read < s.rows || (s.rows == 0 && read == 0)) && sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER)
                benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
            else
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        }
        ++read;
    }
    sqlite3_finalize(stmt);
}

// Records the statements `act` sends on `db`.
template<typename Act> Recording record(Database &db, Act &&act)
{
    Recording rec;
    sqlite3 *programDb = handleOf(db);
    sqlite3_trace_v2(programDb, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, trace, &rec);
    act();
    sqlite3_trace_v2(programDb, 0, nullptr, nullptr);
    return rec;
}

// Replays `rec` on `anchor` for each round of `state`, and counts its statements and rows.
// STOCKRETURN_BENCH_SQL=1 lists what the action sent, to see where its time goes.
void replayRounds(benchmark::State &state, sqlite3 *anchor, const Recording &rec)
{
    qint64 rows = 0;
    for (const Statement &s : rec.statements) {
        rows += s.rows;
        if (qEnvironmentVariableIsSet("STOCKRETURN_BENCH_SQL"))
            std::fprintf(stderr, "%lld rows: %s\n", qlonglong(s.rows), s.sql.left(300).constData());
    }
    for (auto _ : state)
        for (const Statement &s : rec.statements)
            replay(anchor, s);
    state.counters["statements"] = double(rec.statements.size());
    state.counters["rows"] = double(rows);
}

} // namespace
