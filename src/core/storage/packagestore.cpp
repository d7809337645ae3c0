#include "core/storage/packagestore.h"

#include "core/storage/database.h"
#include "core/storage/tables.h"
#include "core/text/failuretext.h"

Status PackageStore::fillFrom(const QString &workingDatabase)
{
    if (!m_db.execute(QStringLiteral("ATTACH DATABASE ? AS src"), {workingDatabase})) {
        return Failure {failureText(QStringLiteral("작업 데이터베이스를 읽을 수 없습니다."), m_db.lastError()),
                        m_db.lastError()};
    }
    const QString entries = Table::entries();
    const QString pharmacy = Table::pharmacy();
    // The entries' columns by name in the table's order, whatever order or extra columns the
    // working file's table has; a file without one of them fails here, not at the association.
    QStringList columns;
    for (const EntryColumn &c : kEntryColumns)
        columns << c.columnName();
    const Status filled = m_db.executeAll({
        QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(entries),
        QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(pharmacy),
        QStringLiteral("CREATE TABLE main.%1 AS SELECT %2 FROM src.%1 WHERE %3 = '%4'")
            .arg(entries, columns.join(QStringLiteral(", ")), Column::returnGroup(), GroupValue::association()),
        QStringLiteral("CREATE TABLE main.%1 AS SELECT * FROM src.%1").arg(pharmacy),
    });
    [[maybe_unused]] const Status detached = m_db.execute(QStringLiteral("DETACH DATABASE src"));
    if (!filled)
        return Failure {failureText(QStringLiteral("저장 파일에 자료를 옮기지 못했습니다."), filled.detail()),
                        filled.detail()};
    return {};
}
