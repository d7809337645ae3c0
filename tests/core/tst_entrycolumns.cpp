// The one description of an entry's columns against what is made from it: the table of a new
// working file and of a file made before the description, the stores' reading and writing, the
// entries' equality, the workbook's captions and order, and the package's entries table.
#include "core/entries/entrycolumns.h"
#include "core/entries/entryfilter.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "core/storage/packagestore.h"
#include "core/storage/schema.h"
#include "core/workbook/export.h"
#include "support/testpaths.h"
#include "support/workbookreaders.h"

#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// Every row of a statement, each row's values joined.
QStringList rows(Database &db, const QString &sql)
{
    QSqlQuery q(db.handle());
    if (!q.exec(sql))
        return {QStringLiteral("failed: ") + sql};
    QStringList out;
    while (q.next()) {
        QStringList values;
        for (int c = 0; c < q.record().count(); ++c)
            values << (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString());
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

QStringList describedNames()
{
    QStringList names;
    for (const EntryColumn &c : kEntryColumns)
        names << c.columnName();
    return names;
}

// The entries' columns of a table, in its order.
QStringList tableColumns(Database &db, const QString &table)
{
    return rows(db, QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table));
}

// A copy of the working file the program made before its columns were described (schema version 2,
// no drug master), holding one entry with a value of its own in every column.
QString olderFile(const QTemporaryDir &dir)
{
    const QString file = dir.filePath(QStringLiteral("older.mdb"));
    QFile::copy(testpaths::source(QStringLiteral("tests/core/fixtures/st_drug_v2.mdb")), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

// An entry with a value of its own in every column.
Entry distinctEntry()
{
    Entry e;
    int i = 0;
    for (const EntryColumn &c : kEntryColumns) {
        ++i;
        if (c.isNumber())
            e.*c.number = 1000 + i;
        else
            e.*c.text = QStringLiteral("값%1").arg(i);
    }
    return e;
}

} // namespace

class TestEntryColumns : public QObject
{
    Q_OBJECT

private slots:
    void describesTheSixteenColumns();
    void newFileHasTheTableOfAnOlderOne();
    void storeReadsAndWritesEveryColumn();
    void equalityTakesEveryColumn();
    void workbookCaptionsFollowTheTable_data();
    void workbookCaptionsFollowTheTable();
    void packageTakesTheDescribedColumns();
};

void TestEntryColumns::describesTheSixteenColumns()
{
    // The names, their order and the captions are what stored files and workbooks rely on.
    struct Expected {
        const char *name;
        const char *list;
        const char *workbook;
    };
    const Expected expected[] = {
        {"EtcName", "약품명", "약품명"},
        {"DrugCode", "약가코드", "약가코드"},
        {"SplName", "제약회사", "제조사명"},
        {"splcode", nullptr, "업소코드"},
        {"Unit", "단위", "단위"},
        {"Cost", "단가", "단가"},
        {"stUnitA", "수량/완", "완포장수량"},
        {"stUnitP", "수량/개", "개봉수량"},
        {"stUnitT", "총수량", "총수량"},
        {"TimeDate", "유효기간", "유효기간"},
        {"tmType", "반품군", "반품군"},
        {"tmName", "반품처", "반품처"},
        {"Price", "금액", "총금액"},
        {"Price_A", nullptr, "완포장금액"},
        {"Price_P", nullptr, "개봉금액"},
        {"indate", nullptr, "구입일자"},
    };
    QCOMPARE(kEntryColumns.size(), std::size(expected));
    QSet<QString> fields;
    for (size_t i = 0; i < kEntryColumns.size(); ++i) {
        const EntryColumn &c = kEntryColumns.at(i);
        QCOMPARE(c.columnName(), QLatin1String(expected[i].name));
        QCOMPARE(QString::fromUtf8(c.listCaption), QString::fromUtf8(expected[i].list));
        QCOMPARE(QString::fromUtf8(c.workbookCaption), QString::fromUtf8(expected[i].workbook));
        // One field of Entry for each column, of the column's kind, and the list's width with its caption.
        QCOMPARE(c.isNumber(), c.kind == ColumnKind::Number);
        QVERIFY((c.text == nullptr) != (c.number == nullptr));
        QCOMPARE(c.listCaption != nullptr, c.listWidth > 0);
        Entry one;
        if (c.isNumber())
            one.*c.number = 7;
        else
            one.*c.text = QStringLiteral("x");
        QVERIFY2(!(one == Entry()), c.name);
        fields << c.columnName();
        if (c.isNumber())
            QCOMPARE(&entryColumn(c.number), &c);
        else
            QCOMPARE(&entryColumn(c.text), &c);
    }
    QCOMPARE(fields.size(), 16);
    QCOMPARE(columnName(&Entry::expiry), QStringLiteral("TimeDate"));
    QCOMPARE(columnName(&Entry::fullPacksAmount), QStringLiteral("Price_A"));
    QCOMPARE(exportCaptions().size(), 16);
}

void TestEntryColumns::newFileHasTheTableOfAnOlderOne()
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new.mdb"));
    QVERIFY2(createWorkingDatabase(fresh).ok(), "no new working file");
    Database made;
    QVERIFY(made.open(fresh).ok());
    Database older;
    QVERIFY(older.open(olderFile(dir)).ok());

    for (const char *sql : {
             "SELECT * FROM pragma_table_info('St_Drug') ORDER BY cid",
             "SELECT type, name, sql FROM sqlite_schema WHERE tbl_name = 'St_Drug' ORDER BY name",
             "SELECT name, \"unique\", origin, partial FROM pragma_index_list('St_Drug') ORDER BY name",
             "SELECT i.name, k.seqno, k.name FROM pragma_index_list('St_Drug') AS i, pragma_index_info(i.name) AS k "
             "ORDER BY 1, 2",
         }) {
        const QStringList made_ = rows(made, QLatin1String(sql));
        QVERIFY2(made_.size() > 0, sql);
        QCOMPARE(made_, rows(older, QLatin1String(sql)));
    }
    QCOMPARE(tableColumns(made, Table::entries()), describedNames());
    // Each column of its kind: numbers are integers the table checks, texts are texts.
    for (const EntryColumn &c : kEntryColumns) {
        const auto type = made.singleRow(
            QStringLiteral("SELECT type, \"notnull\" FROM pragma_table_info('St_Drug') WHERE name = ?"),
            {c.columnName()});
        QVERIFY(type);
        QCOMPARE(type->value(0).toString(), c.isNumber() ? QStringLiteral("INTEGER") : QStringLiteral("TEXT"));
        QCOMPARE(type->value(1).toInt(), 1);
    }
}

void TestEntryColumns::storeReadsAndWritesEveryColumn()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(db.open(olderFile(dir)).ok());
    EntryStore store(db);

    // The older file's entry, each field from its own column.
    const auto read = store.read(1);
    QVERIFY(read && read.value());
    const Entry stored = *read.value();
    QCOMPARE(stored.drugName, QStringLiteral("약품-EtcName"));
    QCOMPARE(stored.purchaseDate, QStringLiteral("2024-02-29"));
    for (const EntryColumn &c : kEntryColumns) {
        const auto raw = db.singleRow(QStringLiteral("SELECT %1 FROM St_Drug WHERE rowid = 1").arg(c.columnName()));
        QVERIFY(raw);
        if (c.isNumber())
            QCOMPARE(stored.*c.number, raw->value(0).toLongLong());
        else
            QCOMPARE(stored.*c.text, raw->value(0).toString());
    }

    // A change writes every column, read back from the file; an add gives the same entry back.
    Entry changed = distinctEntry();
    changed.rowid = 1;
    const Result<bool> written = store.change(1, stored, changed);
    QVERIFY(written && written.value());
    for (const EntryColumn &c : kEntryColumns) {
        const auto raw = db.singleRow(QStringLiteral("SELECT %1 FROM St_Drug WHERE rowid = 1").arg(c.columnName()));
        QVERIFY(raw);
        QCOMPARE(raw->value(0), entryValue(changed, c));
    }
    const Result<qint64> added = store.add(distinctEntry());
    QVERIFY(added);
    Entry expected = distinctEntry();
    expected.rowid = added.value();
    QCOMPARE(store.read(added.value()).value(), std::optional<Entry>(expected));
    // The entry as the list read it no longer matches in any one column: nothing is written.
    for (const EntryColumn &c : kEntryColumns) {
        Entry stale = expected;
        if (c.isNumber())
            stale.*c.number += 1;
        else
            stale.*c.text += QStringLiteral("!");
        const Result<bool> refused = store.change(expected.rowid, stale, distinctEntry());
        QVERIFY2(refused && !refused.value(), c.name);
    }
}

void TestEntryColumns::equalityTakesEveryColumn()
{
    const Entry a = distinctEntry();
    QVERIFY(a == distinctEntry());
    for (const EntryColumn &c : kEntryColumns) {
        Entry b = a;
        if (c.isNumber()) {
            b.*c.number = -1;
        } else {
            b.*c.text = QString();
            Entry empty = a;
            empty.*c.text = QStringLiteral("");
            // A null text (read from an older file) equals only a null.
            QVERIFY2(!(b == empty), c.name);
        }
        QVERIFY2(!(a == b), c.name);
    }
    Entry other = a;
    other.rowid = 5;
    QVERIFY(!(a == other));
}

void TestEntryColumns::workbookCaptionsFollowTheTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("xls") << QStringLiteral("out.xls");
    QTest::newRow("xlsx") << QStringLiteral("out.xlsx");
}

void TestEntryColumns::workbookCaptionsFollowTheTable()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    Database db;
    QVERIFY(db.open(olderFile(dir)).ok());
    Entry second = distinctEntry();
    QVERIFY(EntryStore(db).add(second));

    EntryFilter all;
    all.order = EntryOrder::Stored;
    auto selection = Recordset::openQuery(db, all.query(), all.whereBinds());
    const QString file = dir.filePath(name);
    const Status exported = exportSelectionTo(*selection, file);
    QVERIFY2(exported.ok(), qPrintable(exported.message()));

    const ReadBack back = readWorkbook(file);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    QCOMPARE(back.rows, 3);
    QCOMPARE(back.columns, 16);
    const Entry first = EntryStore(db).read(1).value().value();
    for (int c = 0; c < 16; ++c) {
        const EntryColumn &column = kEntryColumns.at(size_t(c));
        QCOMPARE(back.cells.at({0, c}).toString(), QString::fromUtf8(column.workbookCaption));
        // Under each caption the value of its column, texts as texts and numbers as numbers.
        int row = 1;
        for (const Entry &e : {first, second}) {
            const QVariant cell = back.cells.at({row++, c});
            if (column.isNumber())
                QCOMPARE(cell.toLongLong(), e.*column.number);
            else
                QCOMPARE(cell.toString(), e.*column.text);
        }
    }
}

void TestEntryColumns::packageTakesTheDescribedColumns()
{
    QTemporaryDir dir;
    const QString templateFile = dir.filePath(QStringLiteral("stinput.mdb"));
    QVERIFY(createWorkingDatabase(templateFile).ok());
    Database package;
    QVERIFY(package.open(templateFile).ok());

    // A working file whose entries' table has a column of its own and the described ones in
    // another order: the package gets the described columns, in their order, and the values.
    const QString working = dir.filePath(QStringLiteral("working.mdb"));
    {
        Database db;
        QVERIFY(createWorkingDatabase(working).ok());
        QVERIFY(db.open(working).ok());
        QStringList reversed = describedNames();
        std::reverse(reversed.begin(), reversed.end());
        QVERIFY(db.executeAll(
                      {QStringLiteral("DROP TABLE St_Drug"),
                       QStringLiteral("CREATE TABLE St_Drug (memo TEXT, %1)").arg(reversed.join(QStringLiteral(", "))),
                       QStringLiteral("INSERT INTO St_Drug (memo, EtcName, tmType, Price_A, indate) VALUES "
                                      "('메모', '마약', '약사회', 120, '2024-01-02')"),
                       QStringLiteral("INSERT INTO St_Drug (EtcName, tmType) VALUES ('남는약', '제조사')")})
                    .ok());
    }
    const Status filled = PackageStore(package).fillFrom(working);
    QVERIFY2(filled.ok(), qPrintable(filled.detail()));
    QCOMPARE(tableColumns(package, Table::entries()), describedNames());
    QCOMPARE(rows(package, QStringLiteral("SELECT EtcName, tmType, Price_A, indate FROM St_Drug")),
             QStringList {QStringLiteral("마약|약사회|120|2024-01-02")});

    // A working file without one of the columns: the package is refused here, with the column
    // named, and its template stays as it was.
    {
        Database db;
        QVERIFY(db.open(working).ok());
        QVERIFY(db.execute(QStringLiteral("ALTER TABLE St_Drug DROP COLUMN indate")));
    }
    const Status refused = PackageStore(package).fillFrom(working);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.message().startsWith(QStringLiteral("저장 파일에 자료를 옮기지 못했습니다.")),
             qPrintable(refused.message()));
    QVERIFY2(refused.detail().contains(QStringLiteral("indate")), qPrintable(refused.detail()));
    QCOMPARE(tableColumns(package, Table::entries()), describedNames());
    QCOMPARE(rows(package, QStringLiteral("SELECT EtcName FROM St_Drug")), QStringList {QStringLiteral("마약")});
}

QTEST_GUILESS_MAIN(TestEntryColumns)
#include "tst_entrycolumns.moc"
