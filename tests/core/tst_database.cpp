/*
 * Runs the storage code against real SQLite files: creating and upgrading a data folder, guarded
 * row writes, and reading through Recordset, its paged model and RowReader. A test makes its own
 * temporary folder, in most cases fills it through makeFolder(), and opens st_drug.mdb there, so
 * the tests share no state and can run alone or in any order. Expected values come from arithmetic
 * on the inserted rows, or from a plain QSqlQuery on the same connection used as the reference.
 * Several tests open a second Database on the same file to play another program, and some compare
 * the raw bytes of a file before and after to show that it was left alone.
 */
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "core/storage/schema.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test: it fills the table of cases for the slot of the same name, which then runs
// once per row and gets its values with QFETCH.
class TestDatabase : public QObject
{
    Q_OBJECT
private slots:
    void firstRunCreatesSchemaAndSuppliedData();
    void existingDatabaseIsNeverOverwritten();
    void openAddsDefaultExtension();
    void openRefusesNonDatabase();
    void checkFindsMissingTable();
    void newerFileIsRefusedUntouched();
    void failedUpgradeStepLeavesFileAsItWas();
    void rebuiltFromDumpIsUpgradedWhole_data();
    void rebuiltFromDumpIsUpgradedWhole();
    void numberColumnsRefuseOutOfRange();
    void tableRecordsetFollowsIndex();
    void querySearchIsLiteralSubstring();
    void writtenRowBecomesCurrent();
    void writesOnlyTheRowAsRead_data();
    void writesOnlyTheRowAsRead();
    void currentRowStaysHighlighted();
    void pagesReadEveryRowOnceInOrder();
    void deletedRowGoesWithoutReading_data();
    void deletedRowGoesWithoutReading();
    void cellReadsMatchWholeRows();
    void rowReaderReadsEachRowOnce();
    void rowReaderReportsErrors();
    void rowFoundByItsPlaceInEachOrder_data();
    void rowFoundByItsPlaceInEachOrder();
    void pagedCellsKeepTheirTypes();

private:
    // Kept out of the slots section, since Qt Test would take a private slot for a test.
    QString makeFolder(QTemporaryDir &dir);
};

// Walks all rows twice over, cell by cell and as whole records, then asks for columns and
// positions that do not exist.
void TestDatabase::cellReadsMatchWholeRows()
{
    // A single cell read gives what the row's record gives, for every row and column, also a
    // null, past the model's first fetch, and by a name in any letter case.
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    // Declared after dir and so destroyed before it: the folder is deleted when the connection
    // object is already gone.
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    // One transaction around the loop spares a commit to disk for each of the 300 inserts.
    QVERIFY(db.transaction());
    for (int i = 0; i < 300; ++i)
        QVERIFY(
            db.insert("St_Drug", {{"EtcName", QStringLiteral("약%1").arg(i)}, {"Cost", i * 10}, {"tmName", "한미"}}));
    QVERIFY(db.commit());
    // NoValue is null in every row, which gives the comparison a null column that the table itself
    // does not have to supply.
    auto rs = Recordset::openQuery(db, "Select *, NULL as NoValue From St_Drug Order By Cost Desc");
    QVERIFY2(rs->isValid(), qPrintable(rs->lastError()));
    const int columns = rs->model()->columnCount();
    int rows = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext(), ++rows) {
        const QSqlRecord whole = rs->model()->record(rs->currentRow());
        for (int c = 0; c < columns; ++c) {
            QCOMPARE(rs->valueAt(c), whole.value(c));
            // QVariant can compare equal across types, so the type is checked apart from the
            // value.
            QCOMPARE(rs->valueAt(c).typeId(), whole.value(c).typeId());
        }
    }
    QCOMPARE(rows, 300);
    // The order is by falling cost, so the last row, 299, is the first one inserted: i = 0 with
    // the name 약0 and cost 0.
    rs->setCurrentRow(299);
    QCOMPARE(rs->text("ETCNAME"), QStringLiteral("약0"));
    QCOMPARE(rs->number("cost"), qint64(0));
    QVERIFY(rs->value("novalue").isNull());
    // A null read as text comes back as an empty string, while value() above still tells that it
    // is null.
    QCOMPARE(rs->text("NoValue"), QString());
    // An unknown name gives an invalid QVariant, not a null one. The same holds for a column index
    // one past the end or below zero, and after moveToEnd() for a known name, as there is no
    // current row.
    QVERIFY(!rs->value("nosuch").isValid());
    QVERIFY(!rs->valueAt(columns).isValid());
    QVERIFY(!rs->valueAt(-1).isValid());
    QCOMPARE(rs->columnOf("TMNAME"), rs->columnOf("tmName"));
    rs->moveToEnd();
    QVERIFY(rs->eof());
    QVERIFY(!rs->value("EtcName").isValid());
}

// Steps a RowReader and the Recordset it came from side by side, then uses readers built straight
// from SQL, the last one measured against QSqlQuery.
void TestDatabase::rowReaderReadsEachRowOnce()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    QVERIFY(db.transaction());
    for (int i = 0; i < 700; ++i)
        QVERIFY(db.insert("St_Drug", {{"EtcName", QStringLiteral("%1").arg(i % 7)}, {"Cost", i}}));
    QVERIFY(db.commit());
    // Costs run from 0 to 699, so the bound 100 leaves 600 rows. Names are i % 7 and repeat; Cost
    // as the second key makes the order the same for both readings.
    auto rs = Recordset::openQuery(db, "Select * From St_Drug Where Cost >= ? Order By EtcName, Cost", {100});
    // The reader must carry over the recordset's statement together with its bound value; without
    // the 100 it would return 700 rows.
    auto reader = rs->reader();
    QVERIFY(reader->isValid());
    QCOMPARE(reader->fieldCount(), rs->fieldCount()); // the hidden rowid is not a field
    QCOMPARE(reader->fieldCount(), 16);
    QVERIFY(!reader->valueAt(0).isValid()); // before the first row
    int rows = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        // next() is needed before each row, the first included, whereas the recordset stands on
        // its first row after moveFirst().
        QVERIFY(reader->next());
        ++rows;
        QCOMPARE(reader->rowsRead(), qint64(rows));
        for (int c = 0; c < reader->fieldCount(); ++c) {
            QCOMPARE(reader->valueAt(c), rs->valueAt(c));
            QCOMPARE(reader->valueAt(c).typeId(), rs->valueAt(c).typeId()); // a null is a null text
        }
        QCOMPARE(reader->text("etcname"), rs->text("EtcName"));
        QCOMPARE(reader->number("COST"), rs->number("Cost"));
    }
    QCOMPARE(rows, 600);
    // Asked twice because a finished reader must stay finished: it does not start again, the row
    // count stays at 600, and reaching the end is not an error, so isValid() holds.
    QVERIFY(!reader->next());
    QVERIFY(!reader->next());
    QVERIFY(reader->isValid());
    QCOMPARE(reader->rowsRead(), qint64(600));
    QVERIFY(!reader->value("EtcName").isValid());

    // 650 % 7 is 6, hence the name "6". The alias Name is what the column is found by, again in
    // any letter case.
    RowReader plain(db, "Select EtcName as Name, Cost From St_Drug Where Cost = ?", {650});
    QVERIFY(plain.next());
    QCOMPARE(plain.fieldCount(), 2);
    QCOMPARE(plain.text("name"), QStringLiteral("6"));
    QCOMPARE(plain.columnOf("nosuch"), -1);
    QVERIFY(!plain.next());

    // Bound values and the values read back are those of a QSqlQuery on the same statement.
    // Each value is bound twice: once to read it back, once for its stored type.
    const QVariantList values
        = {QString(), QStringLiteral(""), 7, 1.25, QByteArray("a\0b", 3), true, qlonglong(1) << 40};
    // Columns 0 and 1 are literals, a blob that starts with a zero byte and a real. From column 2
    // on each value takes two columns, itself and then its typeof(): the null string is at 2 and
    // 3, the empty string at 4 and 5.
    QString probe = QStringLiteral("Select x'00ff', 2.5");
    QVariantList binds;
    for (const QVariant &v : values) {
        probe += QStringLiteral(", ?, typeof(?)");
        // Appended in the order of the two question marks, since binding goes by position.
        binds << v << v;
    }
    RowReader direct(db, probe, binds);
    QVERIFY2(direct.next(), qPrintable(direct.lastError()));
    QSqlQuery query(db.handle());
    QVERIFY(query.prepare(probe));
    for (const QVariant &v : binds)
        query.addBindValue(v);
    QVERIFY(query.exec() && query.next());
    // Checked before the loop, which takes its bounds from the reader alone and would pass over
    // columns that the reader lacks.
    QCOMPARE(direct.fieldCount(), query.record().count());
    for (int c = 0; c < direct.fieldCount(); ++c) {
        QCOMPARE(direct.valueAt(c), query.value(c));
        QCOMPARE(direct.valueAt(c).typeId(), query.value(c).typeId());
    }
    QCOMPARE(direct.valueAt(3), QVariant(QStringLiteral("null"))); // a null text binds a null
    // An empty string that is not null is stored as text, which keeps it apart from the null
    // string in column 3.
    QCOMPARE(direct.valueAt(5), QVariant(QStringLiteral("text")));
}

// Covers the two moments of failure: a statement that cannot be prepared, and one that runs into
// an error while stepping.
void TestDatabase::rowReaderReportsErrors()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    RowReader bad(db, "Select * From NoSuchTable");
    QVERIFY(!bad.isValid());
    QVERIFY(bad.lastError().contains("NoSuchTable", Qt::CaseInsensitive));
    // A reader that failed at the start may still be asked for rows; it gives none and reports
    // zero rows and zero fields.
    QVERIFY(!bad.next());
    QCOMPARE(bad.rowsRead(), qint64(0));
    QCOMPARE(bad.fieldCount(), 0);
    // An error met while stepping (an integer overflow in a sum) ends the reading with its text.
    QVERIFY(db.insert("St_Drug", {{"Cost", 2000000000}}));
    // Two rows are needed. One product is 2000000000 * 2500000000 = 5e18, which fits a signed
    // 64-bit integer (about 9.2e18); the sum of two is 1e19 and does not. A product that
    // overflowed by itself would become a real in SQLite, and sum() would then raise no error.
    QVERIFY(db.insert("St_Drug", {{"Cost", 2000000000}}));
    RowReader overflow(db, "Select sum(Cost * 2500000000) From St_Drug");
    QVERIFY(!overflow.next());
    // Before the step the statement was sound; the failed next() is what turns the reader invalid,
    // and so lets a caller tell an error from the end of the rows.
    QVERIFY(!overflow.isValid());
    QVERIFY(overflow.lastError().contains("overflow", Qt::CaseInsensitive));
}

// Returns the error text, empty on success, and leaves the check to the caller: QVERIFY and
// QCOMPARE leave a function with a plain return, which does not fit one that returns a value.
// Comparing with QString() then shows the text in the test's report.
QString TestDatabase::makeFolder(QTemporaryDir &dir)
{
    const QString err = prepareDataFolder(dir.path()).message();
    if (!err.isEmpty())
        qWarning() << err;
    return err;
}

// Looks at a folder that was empty before: both files, the exact column order, the indexes, the
// supplied rows and the version mark.
void TestDatabase::firstRunCreatesSchemaAndSuppliedData()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    QVERIFY(QFile::exists(dir.filePath("st_drug.mdb")));
    QVERIFY(QFile::exists(dir.filePath("stinput.mdb")));
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug")));
    QSqlQuery q(db.handle());
    QVERIFY(q.exec("PRAGMA table_info(St_Drug)"));
    QStringList cols;
    // Column 1 of table_info is the column's name; the rows come in the order of the table's
    // definition.
    while (q.next())
        cols << q.value(1).toString();
    QCOMPARE(cols,
             QStringList({"EtcName", "DrugCode", "SplName", "splcode", "Unit", "Cost", "stUnitA", "stUnitP", "stUnitT",
                          "TimeDate", "tmType", "tmName", "Price", "Price_A", "Price_P", "indate"}));
    for (const char *idx : {"drugcode", "ETCNAME", "mt_tmtype"})
        QVERIFY2(db.hasIndex(QLatin1String(idx)), idx);
    // The order of the columns matters as well as their set, since it decides how rows sort in
    // this index. The name is given in another letter case than in the list above.
    QCOMPARE(db.indexColumns("MT_TmType"), QStringList({"tmType", "tmName", "SplName", "EtcName"}));
    auto count = [&](const char *sql) { return db.singleRow(QString::fromUtf8(sql))->value(0).toInt(); };
    QVERIFY(count("select count(*) from rgCode") >= 200);
    QVERIFY(count("select count(*) from rgCode where bunName like '%서초%' and jibuName = '서울'") == 1);
    QVERIFY(count("select count(*) from SplData") >= 100);
    QVERIFY(count("select count(*) from B_Drug") >= 500);
    // Counts the offenders instead of the good rows, so the check does not depend on how many rows
    // are supplied.
    QCOMPARE(count("select count(*) from B_Drug where length(DrugCode) <> 9 or IsPrice <= 0"), 0);
    QCOMPARE(count("PRAGMA user_version"), kSchemaVersion);
    QCOMPARE(checkWorkingDatabase(db).message(), QString());
}

// Empties a supplied table, prepares the folder a second time and expects the table to be still
// empty. Had the file been made anew, B_Drug would hold its supplied rows again.
void TestDatabase::existingDatabaseIsNeverOverwritten()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    {
        // The inner block ends this connection before the folder is prepared again, as between two
        // runs of a program.
        Database db;
        QVERIFY(db.open(dir.filePath("st_drug.mdb")));
        QVERIFY(db.execute("delete from B_Drug"));
    }
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    QCOMPARE(db.singleRow("select count(*) from b_drug")->value(0).toInt(), 0);
}

// The extension is added to a name without one and leaves another extension, such as .db, as it
// is.
void TestDatabase::openAddsDefaultExtension()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    QCOMPARE(Database::withDefaultExtension("/x/st_drug"), QStringLiteral("/x/st_drug.mdb"));
    QCOMPARE(Database::withDefaultExtension("/x/a.db"), QStringLiteral("/x/a.db"));
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug")));
    // path() reports the completed name, not the one passed in.
    QCOMPARE(db.path(), dir.filePath("st_drug.mdb"));
    QVERIFY(!db.open(dir.filePath("missing")));
    // SQLite by default creates a file that is missing; here a failed open must leave no empty
    // database behind.
    QVERIFY(!QFile::exists(dir.filePath("missing.mdb")));
}

// Uses no makeFolder(), as the file must be something other than a database.
void TestDatabase::openRefusesNonDatabase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("st_drug.mdb");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 4096 bytes of text without the header that an SQLite file starts with. An empty file would
    // not do, because SQLite takes it for a new, empty database.
    const QByteArray junk(4096, 'x');
    f.write(junk);
    f.close();
    Database db;
    QVERIFY(!db.open(path));
    QVERIFY2(db.lastError().contains("not a database"), qPrintable(db.lastError()));
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    // The refusal must not have written to the file, so all bytes are compared.
    QCOMPARE(again.readAll(), junk);
}

// The detail has to name the table that is gone, so that the message tells what is wrong with the
// file.
void TestDatabase::checkFindsMissingTable()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    QVERIFY(db.dropTable("b_drug"));
    QVERIFY(checkWorkingDatabase(db).detail().contains("b_drug"));
}

namespace {

// Gives an empty array when the file cannot be opened. Callers compare whole contents, which also
// catches changes that no query would show.
QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestDatabase::newerFileIsRefusedUntouched()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    const QString file = dir.filePath("st_drug.mdb");
    {
        // Closed by the end of the block, so that the bytes taken next are those of a file at
        // rest.
        Database db;
        QVERIFY(db.open(file));
        // A newer program may have renamed what this one needs: the version is looked at first.
        QVERIFY(
            db.executeAll({QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1), "DROP INDEX drugcode"}));
    }
    const QByteArray before = bytesOf(file);
    // Two failed reads would both be empty and compare equal; this makes sure that there is
    // something to compare.
    QVERIFY(!before.isEmpty());

    Database db;
    QVERIFY(db.open(file));
    const Status checked = checkWorkingDatabase(db);
    QVERIFY(!checked.ok());
    // The dropped index is a second reason to refuse the file. Getting the version text here shows
    // that the version was judged before the index.
    QCOMPARE(checked.detail(), newerSchemaText(kSchemaVersion + 1));
    QVERIFY2(checked.detail().contains(
                 QStringLiteral("판 %1, 프로그램의 판 %2").arg(kSchemaVersion + 1).arg(kSchemaVersion)),
             qPrintable(checked.detail()));
    QCOMPARE(checked.message(), "데이터베이스를 열 수 없습니다.\n(" + newerSchemaText(kSchemaVersion + 1) + ")");
    const Status upgraded = upgradeWorkingDatabase(db);
    QVERIFY(!upgraded.ok());
    // The upgrade refuses with the same words as the check, so it does not rely on the check
    // having been called first.
    QCOMPARE(upgraded.message(), checked.message());
    QCOMPARE(db.singleRow("PRAGMA user_version")->value(0).toInt(), kSchemaVersion + 1);
    // The connection is closed before the bytes are read again, so anything it would write on
    // closing counts too.
    db.close();
    QCOMPARE(bytesOf(file), before);
}

// An upgrade step either takes effect whole or not at all; the file is brought to a state in which
// the step stops midway.
void TestDatabase::failedUpgradeStepLeavesFileAsItWas()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    const QString file = dir.filePath("st_drug.mdb");
    {
        // A file of version 1 on which the step to 2 fails halfway: its barcode table can be made,
        // its index cannot, for an index of that name is already there.
        Database db;
        QVERIFY(db.open(file));
        // The order counts: dropping the table takes its own index along, which frees the name
        // barcode for the index on St_Drug. The version is set back last.
        QVERIFY(db.executeAll(
            {"DROP TABLE DrugBarcode", "CREATE INDEX barcode ON St_Drug (Unit)", "PRAGMA user_version = 1"}));
    }
    const QByteArray before = bytesOf(file);

    Database db;
    QVERIFY(db.open(file));
    // The check lets an older version pass, so the failure below comes from the upgrade itself.
    QCOMPARE(checkWorkingDatabase(db).message(), QString());
    const Status upgraded = upgradeWorkingDatabase(db);
    QVERIFY(!upgraded.ok());
    QVERIFY2(upgraded.detail().contains("barcode"), qPrintable(upgraded.detail()));
    QVERIFY(upgraded.message().startsWith("데이터베이스를 열 수 없습니다. "));
    QCOMPARE(db.singleRow("PRAGMA user_version")->value(0).toInt(), 1);
    // The table is made before the index fails, so finding no table here shows that the first half
    // was undone too.
    QVERIFY(!db.hasTable("DrugBarcode"));
    db.close();
    QCOMPARE(bytesOf(file), before);
}

void TestDatabase::rebuiltFromDumpIsUpgradedWhole_data()
{
    // What the file held before it was dumped; the dump drops its version mark.
    QTest::addColumn<QStringList>("before");
    // False marks the case where the upgrade has to refuse the file.
    QTest::addColumn<bool>("upgraded");
    QTest::newRow("a file of this version") << QStringList {} << true;
    QTest::newRow("without the barcode index") << QStringList {"DROP INDEX barcode"} << true;
    QTest::newRow("of the first version, without the barcode table") << QStringList {"DROP TABLE DrugBarcode"} << true;
    // The name barcode is taken by an index on another table. That the name exists is therefore
    // not enough for the upgrade; it has to belong to the right table.
    QTest::newRow("an index of the barcode's name on the entries")
        << QStringList {"DROP INDEX barcode", "CREATE INDEX barcode ON St_Drug (Unit)"} << false;
}

// Takes a file through the sqlite3 command-line tool, which must be installed, and upgrades the
// result. A dump keeps tables, indexes and rows but not user_version, so the version alone cannot
// tell what the file holds.
void TestDatabase::rebuiltFromDumpIsUpgradedWhole()
{
    QFETCH(QStringList, before);
    QFETCH(bool, upgraded);
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    const QString old = dir.filePath("old.mdb");
    const QString file = dir.filePath("st_drug.mdb");
    // Moves the prepared file aside, so that the name st_drug.mdb is free for the one that the
    // load creates.
    QVERIFY(QFile::rename(file, old));
    {
        Database db;
        QVERIFY(db.open(old));
        QVERIFY(
            db.executeAll(before + QStringList {"INSERT INTO St_Drug (EtcName, DrugCode) VALUES ('가약', '0640')"}));
        // One of the cases has dropped this table, and an insert would then fail.
        if (db.hasTable("DrugBarcode"))
            QVERIFY(db.execute("INSERT INTO DrugBarcode (barcode, DrugCode) VALUES ('8806433000011', '0640')"));
    }
    // sqlite3 old.mdb .dump | sqlite3 st_drug.mdb
    QProcess dump;
    QProcess load;
    // The pipe has to be set before either process is started.
    dump.setStandardOutputProcess(&load);
    dump.start("sqlite3", {old, ".dump"});
    load.start("sqlite3", {file});
    QVERIFY(dump.waitForFinished(30000) && dump.exitCode() == 0);
    // The load ends after the dump has closed its output. Its file is complete only then, so the
    // bytes are read after this wait.
    QVERIFY(load.waitForFinished(30000));
    QCOMPARE(load.exitCode(), 0);
    const QByteArray rebuilt = bytesOf(file);

    Database db;
    QVERIFY(db.open(file));
    // 0 is SQLite's value for a file that was never given a version. The check still accepts it
    // and leaves the work to the upgrade.
    QCOMPARE(db.singleRow("PRAGMA user_version")->value(0).toInt(), 0);
    QCOMPARE(checkWorkingDatabase(db).message(), QString());
    const Status status = upgradeWorkingDatabase(db);
    QCOMPARE(status.ok(), upgraded);
    if (!upgraded) {
        // Refused: the message tells the engine's words, and the file is as the dump made it.
        QCOMPARE(db.singleRow("PRAGMA user_version")->value(0).toInt(), 0);
        QVERIFY(status.message().startsWith("데이터베이스를 열 수 없습니다. "));
        QVERIFY2(status.detail().contains("index barcode already exists"), qPrintable(status.detail()));
        db.close();
        QCOMPARE(bytesOf(file), rebuilt);
        return;
    }
    QVERIFY2(status.ok(), qPrintable(status.detail()));
    QCOMPARE(db.singleRow("PRAGMA user_version")->value(0).toInt(), kSchemaVersion);
    QCOMPARE(db.singleRow("SELECT count(*) FROM St_Drug")->value(0).toInt(), 1);
    // With the table kept, the one barcode row must survive the upgrade; with the table dropped,
    // the upgrade makes it empty.
    QCOMPARE(db.singleRow("SELECT count(*) FROM DrugBarcode")->value(0).toInt(),
             before.contains("DROP TABLE DrugBarcode") ? 0 : 1);
    // Asks for the table the index belongs to, as an index of this name could also stand on
    // St_Drug.
    QCOMPARE(db.singleRow("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = 'barcode'")
                 ->value(0)
                 .toString(),
             QStringLiteral("DrugBarcode"));
    // The barcode index is the unique one: a second row of the same code is refused.
    QVERIFY(db.execute("INSERT INTO DrugBarcode (barcode, DrugCode) VALUES ('8806433000028', '0640')"));
    QVERIFY(!db.execute("INSERT INTO DrugBarcode (barcode, DrugCode) VALUES ('8806433000028', '0641')"));
    // A second start finds nothing to do.
    QVERIFY(upgradeWorkingDatabase(db).ok());
}

// SQLite itself would store such values, so the limits come from CHECK constraints in the schema.
// 2147483648 is one more than a signed 32-bit integer holds, 2147483647 is the largest that fits.
void TestDatabase::numberColumnsRefuseOutOfRange()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    // The qint64 keeps the value whole up to the database; as an int it would no longer be out of
    // range.
    QVERIFY(!db.insert("St_Drug", {{"EtcName", "x"}, {"Price", qint64(2147483648LL)}}));
    QVERIFY2(db.lastError().contains("CHECK constraint failed"), qPrintable(db.lastError()));
    QVERIFY(!db.insert("St_Drug", {{"EtcName", "x"}, {"Cost", 1.5}}));
    QVERIFY(db.insert("St_Drug", {{"EtcName", "x"}, {"Price", 2147483647}}));
    // Null strings in text columns are accepted, so the constraints do not stand in the way of
    // empty fields.
    QVERIFY2(db.insert("St_Drug", {{"EtcName", QString()}, {"tmName", QString()}}), qPrintable(db.lastError()));
    // The two accepted rows; the two refused ones left nothing behind.
    QCOMPARE(db.singleRow("select count(*) from st_drug")->value(0).toInt(), 2);
}

// Reads the same four rows in stored order and by two indexes, switched on an open recordset and
// chosen at opening.
void TestDatabase::tableRecordsetFollowsIndex()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    // Stored order, name order and code order all differ, so a wrong order cannot pass by chance.
    // Two codes are equal, both empty, to show how ties are settled.
    const QList<QPair<QString, QString>> rows = {{"다", "3"}, {"가", "2"}, {"나", ""}, {"라", ""}};
    for (const auto &r : rows)
        QVERIFY(db.insert("St_Drug", {{"EtcName", r.first}, {"DrugCode", r.second}}));
    auto rs = Recordset::openTable(db, "st_drug");
    QVERIFY(rs->isValid());
    QCOMPARE(rs->name(), QStringLiteral("st_drug"));
    // Moves the recordset through all its rows and leaves it at the end; moveFirst() makes it
    // usable again after each change of index.
    auto order = [&] {
        QStringList names;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            names << rs->text("etcname");
        return names.join("");
    };
    QCOMPARE(order(), QStringLiteral("다가나라")); // stored order
    QVERIFY(rs->setIndex("drugcode"));
    QCOMPARE(order(), QStringLiteral("나라가다")); // equal codes keep their stored order
    QVERIFY(rs->setIndex("etcName"));
    QCOMPARE(order(), QStringLiteral("가나다라"));
    // A refused index leaves the rows readable, as the count of 4 on the next line shows.
    QVERIFY(!rs->setIndex("nosuch"));
    QCOMPARE(rs->recordCount(), 4);
    QCOMPARE(rs->fieldCount(), 16);
    QCOMPARE(rs->fieldName(15), QStringLiteral("indate"));

    // Opened in an index's order at once.
    auto byCode = Recordset::openTable(db, "st_drug", "drugcode");
    QVERIFY(byCode->isValid());
    QCOMPARE(byCode->index(), QStringLiteral("drugcode"));
    QStringList names;
    for (byCode->moveFirst(); !byCode->eof(); byCode->moveNext())
        names << byCode->text("EtcName");
    QCOMPARE(names.join(""), QStringLiteral("나라가다"));
    auto wrong = Recordset::openTable(db, "st_drug", "nosuch");
    // openTable() still returns an object when it fails, and the reason is read from that object.
    QVERIFY(!wrong->isValid());
    QCOMPARE(wrong->lastError(), QStringLiteral("'nosuch' 인덱스가 이 테이블에 없습니다."));
}

// The search text is full of characters that mean something in LIKE, GLOB or an SQL string. Each
// must match itself: as a LIKE pattern, "%" would find all 9 names instead of the one that
// contains it.
void TestDatabase::querySearchIsLiteralSubstring()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    for (const char *n : {"100% 알코올", "1000 알코올", "a_b", "axb", "O'Neil", "x*y", "xzy", "[약]", "ABC"})
        QVERIFY(db.insert("St_Drug", {{"EtcName", QString::fromUtf8(n)}}));
    auto hits = [&](const QString &text) {
        auto rs = Recordset::openQuery(db, "Select * From St_Drug Where " + containsCondition("EtcName"), {text});
        return rs->recordCount();
    };
    QCOMPARE(hits("%"), 1);
    QCOMPARE(hits("_"), 1);
    QCOMPARE(hits("'"), 1);
    QCOMPARE(hits("*"), 1);
    QCOMPARE(hits("["), 1);
    QCOMPARE(hits("abc"), 1); // letter case ignored
    // An empty text is contained in every name, so an empty search lists all rows.
    QCOMPARE(hits(""), 9);
    auto rs = Recordset::openQuery(
        db, Recordset::selectWithRowid() + "From St_Drug Where " + containsCondition("EtcName"), {"'"});
    // No move came before this: a recordset that has rows stands on the first one when opened.
    QVERIFY(rs->currentRowid() > 0);
    // The selected rowid is hidden from the fields; the count is the table's own 16.
    QCOMPARE(rs->fieldCount(), 16);
    // A query gives the rowids it selects, and no others: its text is run as it is.
    auto plain = Recordset::openQuery(db, "Select * From St_Drug Where " + containsCondition("EtcName"), {"'"});
    QCOMPARE(plain->fieldCount(), 16);
    // -1 means that no rowid is known. Code that writes by rowid needs a query built with
    // selectWithRowid().
    QCOMPARE(plain->currentRowid(), -1);
    QCOMPARE(plain->sql(), QStringLiteral("Select * From St_Drug Where ") + containsCondition("EtcName"));
}

// After a row is added, the list is read again and the new row is found by its rowid, wherever its
// key puts it.
void TestDatabase::writtenRowBecomesCurrent()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    for (int i = 0; i < 600; ++i)
        QVERIFY(db.insert("St_Drug", {{"EtcName", QString::number(i)}, {"DrugCode", QString::number(1000 + i)}}));
    auto rs = Recordset::openTable(db, "st_drug");
    QVERIFY(rs->setIndex("drugcode"));
    // Codes run from 1000 to 1599, and "1500x" sorts between 1500 and 1501. The new row thus lands
    // at row 501, although it was stored last.
    const auto id = db.insert("St_Drug", {{"EtcName", "new"}, {"DrugCode", "1500x"}});
    QVERIFY(id);
    // The reading made before the insert does not hold the new row, so this must come before the
    // search.
    QVERIFY(rs->requery());
    QVERIFY(rs->makeCurrentByRowid(*id));
    QCOMPARE(rs->text("EtcName"), QStringLiteral("new"));
    QVERIFY(db.update("St_Drug", *id, {{"EtcName", "changed"}}));
    QVERIFY(db.remove("St_Drug", *id));
    // Update and remove touched the added row and no other: the 600 from the loop remain.
    QCOMPARE(db.singleRow("select count(*) from st_drug")->value(0).toInt(), 600);
}

// Crosses nine things another program may do with both ways of reading and both kinds of write, 36
// rows in all. The last column tells whether the write should still go through.
void TestDatabase::writesOnlyTheRowAsRead_data()
{
    QTest::addColumn<bool>("query"); // a "select * from" query, else the table itself
    QTest::addColumn<bool>("remove"); // delete, else change
    QTest::addColumn<QStringList>("elsewhere"); // what another connection does meanwhile
    QTest::addColumn<bool>("written");
    // Rowid 2 is the row to be written. Rewriting it with equal values does not count as a change,
    // but a change in any of the listed columns does, even in one that the write itself leaves
    // alone. In the last case the insert can get the freed rowid 2, since 1 is then the highest;
    // the rowid alone would point at a different entry.
    const struct {
        const char *name;
        QStringList statements;
        bool written;
    } cases[] = {
        {"nothing", {}, true},
        {"another row", {"update St_Drug set EtcName = 'x' where rowid = 1"}, true},
        {"the same value again", {"update St_Drug set tmName = '지오영' where rowid = 2"}, true},
        {"name", {"update St_Drug set EtcName = 'x' where rowid = 2"}, false},
        {"quantity", {"update St_Drug set stUnitP = 1 where rowid = 2"}, false},
        {"destination", {"update St_Drug set tmName = '백제' where rowid = 2"}, false},
        {"date", {"update St_Drug set indate = '2024-01-01' where rowid = 2"}, false},
        {"deleted", {"delete from St_Drug where rowid = 2"}, false},
        {"rowid reused",
         {"delete from St_Drug where rowid = 2", "insert into St_Drug (EtcName, tmName) values ('새로운정', '지오영')"},
         false},
    };
    // clang-format off
    for (bool query : {false, true}) {
        for (bool remove : {false, true}) {
            for (const auto &c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3") .arg(QLatin1String(query ? "query" : "table"), QLatin1String(remove ? "delete" : "change"), QString::fromUtf8(c.name)))) << query << remove << c.statements << c.written;
        }
    }
    // clang-format on
}

// Reads an entry, lets another connection act, then writes and compares the table as a whole. The
// write must hold back when the stored row no longer equals the entry that was read.
void TestDatabase::writesOnlyTheRowAsRead()
{
    QFETCH(bool, query);
    QFETCH(bool, remove);
    QFETCH(QStringList, elsewhere);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    QVERIFY(db.insert("St_Drug", {{"EtcName", "가스터정"}, {"tmName", "지오영"}, {"stUnitA", 3}}));
    QVERIFY(db.insert("St_Drug", {{"EtcName", "나제론정"}, {"tmName", "지오영"}, {"stUnitA", 2}}));
    auto rs = query ? Recordset::openQuery(db, Recordset::selectWithRowid() + "From st_Drug where tmName = ?",
                                           {QStringLiteral("지오영")})
                    : Recordset::openTable(db, "st_drug");
    // A query names no source table even when it reads from one, so the store has to work from the
    // entry and its rowid.
    QCOMPARE(rs->sourceTable().toLower(), query ? QString() : QStringLiteral("st_drug"));
    QVERIFY(rs->makeCurrentByRowid(2));
    QCOMPARE(rs->text("EtcName"), QStringLiteral("나제론정"));

    // A second connection, acting after rs has read its rows, so rs still holds the old values.
    Database other;
    QVERIFY(other.open(dir.filePath("st_drug.mdb")));
    for (const QString &statement : elsewhere)
        QVERIFY2(other.execute(statement), qPrintable(other.lastError()));
    // Gives each row as one string with bars between the columns, read afresh from the file. The
    // rowid comes first and orders the rows, so rowid 2 is at position 1.
    const auto rows = [&db] {
        QStringList r;
        QSqlQuery q(db.handle());
        q.exec("select rowid, EtcName, tmName, stUnitA, stUnitP, indate from St_Drug order by rowid");
        while (q.next())
            r << QStringList({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString(), q.value(4).toString(), q.value(5).toString()})
                     .join('|');
        return r;
    };
    // Taken after the other connection's statements, so what they did is part of the expected
    // state.
    const QStringList before = rows();
    // The entry as the list read it, written through the store by its number.
    const std::optional<Entry> shown = EntryStore::current(*rs);
    QVERIFY(shown);
    Entry updated = *shown;
    updated.fullPacks = 7;
    EntryStore store(db);
    const Result<bool> outcome
        = remove ? store.remove(shown->rowid, *shown) : store.change(shown->rowid, *shown, updated);
    // A write that was held back is not an error: the result is ok and its value is false. A
    // database error would show as a result that is not ok.
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.value(), written);
    if (!written) {
        QCOMPARE(rows(), before);
        return;
    }
    // Builds the expected table from the earlier one: the second row is removed, or its stUnitA
    // goes from 2 to 7. The bars on both sides keep the replacement off the rowid, which is also 2
    // but has no bar before it.
    QStringList after = before;
    if (remove)
        after.removeAt(1);
    else
        after[1].replace(QStringLiteral("|2|"), QStringLiteral("|7|"));
    QCOMPARE(rows(), after);
}

// The highlight follows the current row whatever a grid asks of the selection model, so the row
// that gets edited is the one the user sees marked.
void TestDatabase::currentRowStaysHighlighted()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    for (const char *name : {"가", "나", "다"})
        QVERIFY(db.insert("St_Drug", {{"EtcName", QString::fromUtf8(name)}}));
    auto rs = Recordset::openTable(db, "st_drug");
    QItemSelectionModel *sel = rs->selection();
    const auto highlighted = [sel] {
        QList<int> rows;
        for (const QModelIndex &i : sel->selectedRows())
            rows << i.row();
        return rows;
    };
    rs->setCurrentRow(1);
    QCOMPARE(highlighted(), QList<int>({1}));
    // What a grid asks on a click below the rows, a Ctrl+click or Ctrl+Space.
    sel->clearSelection();
    QCOMPARE(highlighted(), QList<int>({1}));
    sel->select(rs->model()->index(1, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QCOMPARE(highlighted(), QList<int>({1}));
    sel->select(rs->model()->index(1, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    QCOMPARE(highlighted(), QList<int>({1}));
    // Moving the current row without selecting moves the highlight along.
    sel->setCurrentIndex(rs->model()->index(2, 3), QItemSelectionModel::NoUpdate);
    QCOMPARE(highlighted(), QList<int>({2}));
    QCOMPARE(rs->text("EtcName"), QStringLiteral("다"));
    // Past the last row: no current row and nothing highlighted.
    rs->moveNext();
    QVERIFY(!rs->hasCurrent());
    QCOMPARE(highlighted(), QList<int>());
}

// Reads 1500 rows through pages and looks for gaps, repeats and wrong order at the seams.
void TestDatabase::pagesReadEveryRowOnceInOrder()
{
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    // More rows than several pages, in an order that differs from the stored one.
    QVERIFY(db.execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1500) "
                       "INSERT INTO St_Drug (EtcName, DrugCode) SELECT printf('%04d', (i * 7) % 1500), '' FROM k"));
    auto rs = Recordset::openTable(db, "st_drug");
    QVERIFY(rs->setIndex("etcName"));
    // A whole table has every row at once; its pages are read where they are asked for.
    QCOMPARE(rs->model()->rowCount(), 1500);
    QStringList names;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        names << rs->text("EtcName");
    QCOMPARE(names.size(), 1500);
    QCOMPARE(rs->recordCount(), 1500);
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(names, sorted);
    // With 1500 names read and 1500 of them different, no row came twice and none was left out.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 1500);
    // Between two pages no statement is open: another connection writes at once.
    rs->setCurrentRow(300);
    Database other;
    QVERIFY(other.open(dir.filePath("st_drug.mdb")));
    QVERIFY2(other.execute("INSERT INTO SplData (splcode, splname) VALUES ('도매', '다른')"),
             qPrintable(other.lastError()));
    // A query's pages carry its bound values.
    auto found = Recordset::openQuery(db, "Select * From St_Drug Where EtcName >= ? Order By EtcName", {"1000"});
    // A query grows a page at a time.
    QCOMPARE(found->model()->rowCount(), PagedQueryModel::kFirstPage);
    // Names 1000 to 1499 make 500 rows, and row 499 is the last of them. Reaching it takes the
    // bound "1000" in the later pages too.
    QCOMPARE(found->recordCount(), 500);
    found->setCurrentRow(499);
    QCOMPARE(found->text("EtcName"), QStringLiteral("1499"));
}

// A row may be dropped from the reading without a new one if nothing but the delete has happened
// to the file since. The two cases with a write in between expect a refusal.
void TestDatabase::deletedRowGoesWithoutReading_data()
{
    QTest::addColumn<bool>("query"); // a query's growing rows, or a whole table's pages
    QTest::addColumn<QString>("between"); // a write after the reading, before the delete
    QTest::addColumn<bool>("dropped");
    QTest::newRow("whole table") << false << QString() << true;
    QTest::newRow("query") << true << QString() << true;
    QTest::newRow("whole table, another program wrote") << false << "other" << false;
    QTest::newRow("query, this program wrote too") << true << "own" << false;
}

// dropDeletedRow() takes the row's position and the write stamp from just before the delete. If it
// returns true the rows below move up by one; if false the recordset is left as it was.
void TestDatabase::deletedRowGoesWithoutReading()
{
    QFETCH(bool, query);
    QFETCH(QString, between);
    QFETCH(bool, dropped);
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    // Rows over several pages, in drug-name order.
    QVERIFY(db.execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 900) "
                       "INSERT INTO St_Drug (EtcName, DrugCode) SELECT printf('%04d', i), '' FROM k"));
    auto rs = query ? Recordset::openQuery(
                  db, Recordset::selectWithRowid() + "From St_Drug Where EtcName >= ? Order By EtcName", {"0001"})
                    : Recordset::openTable(db, "st_drug");
    if (!query)
        QVERIFY(rs->setIndex("etcName"));
    // The rows far down are read, and so is a page before the deleted row.
    rs->setCurrentRow(700);
    QCOMPARE(rs->text("EtcName"), QStringLiteral("0701"));
    rs->setCurrentRow(300);
    const qint64 rowid = rs->currentRowid();
    const int rows = rs->model()->rowCount();
    // The name "0000" sorts before all others, so in the whole table every row would stand one
    // place lower than was read. The query does not even select it, yet the drop is refused there
    // as well.
    if (between == "other") {
        Database other;
        QVERIFY(other.open(dir.filePath("st_drug.mdb")));
        QVERIFY(other.insert("St_Drug", {{"EtcName", "0000"}}));
    } else if (between == "own") {
        QVERIFY(db.insert("St_Drug", {{"EtcName", "0000"}}));
    }
    // Taken after the write in between. The stamp thus covers the delete alone, and the earlier
    // write has to show in a difference from the rows as they were read.
    const std::optional<Database::WriteStamp> before = db.writeStamp();
    QVERIFY(db.remove("St_Drug", rowid));
    QCOMPARE(rs->dropDeletedRow(300, before), dropped);
    if (!dropped) {
        // Nothing changed: the caller reads the rows again.
        QCOMPARE(rs->model()->rowCount(), rows);
        QCOMPARE(rs->currentRow(), 300);
        return;
    }
    QCOMPARE(rs->model()->rowCount(), rows - 1);
    // The current row was the deleted one, and the recordset goes to its first row instead of the
    // neighbour.
    QCOMPARE(rs->currentRow(), 0);
    const int name = rs->columnOf("EtcName");
    const auto at = [&](int row) { return rs->model()->index(row, name).data().toString(); };
    QCOMPARE(at(0), QStringLiteral("0001"));
    // Row 300 held 0301. Rows before it keep their places, 0302 moves up into it, and 0701 goes
    // from row 700 to 699.
    QCOMPARE(at(299), QStringLiteral("0300"));
    QCOMPARE(at(300), QStringLiteral("0302"));
    QCOMPARE(at(699), QStringLiteral("0701"));
    QCOMPARE(rs->recordCount(), 899);
    // Each row as a reading of the file gives it, the last one too.
    auto fresh = Recordset::openTable(db, "st_drug", "etcName");
    // Besides the places around the gap, this takes rows on both sides of 256 and 512, where the
    // shift by one could go wrong between separately read blocks.
    for (int row : {0, 255, 256, 299, 300, 511, 512, 699, 897})
        QCOMPARE(at(row), fresh->model()->index(row, name).data().toString());
    if (!query)
        QCOMPARE(at(898), QStringLiteral("0900"));
    // A second delete follows the first.
    const std::optional<Database::WriteStamp> second = db.writeStamp();
    rs->setCurrentRow(0);
    QVERIFY(db.remove("St_Drug", rs->currentRowid()));
    // The first drop must leave the recordset in step with the file; otherwise this one would be
    // refused like a foreign write.
    QVERIFY(rs->dropDeletedRow(0, second));
    QCOMPARE(at(0), QStringLiteral("0002"));
}

// An empty index name means the stored order, which is by rowid.
void TestDatabase::rowFoundByItsPlaceInEachOrder_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("index");
    QTest::newRow("stored order") << "St_Drug"
                                  << "";
    QTest::newRow("by name") << "St_Drug"
                             << "etcName";
    QTest::newRow("by group, destination, company, name") << "St_Drug"
                                                          << "MT_TmType";
    // A key that may be null cannot be counted in one range: the row is looked for instead.
    QTest::newRow("nullable key") << "SplData"
                                  << "byRepcode";
}

// makeCurrentByRowid() has to find the position of a row, not just its contents. The positions are
// checked against a list of all rowids in the same order.
void TestDatabase::rowFoundByItsPlaceInEachOrder()
{
    QFETCH(QString, table);
    QFETCH(QString, index);
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    // Many equal keys (the rowid then decides), over several pages, some keys null where allowed.
    QVERIFY(db.execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1500) "
                       "INSERT INTO St_Drug (EtcName, tmType, tmName, SplName) SELECT printf('%03d', (i * 7) % 300), "
                       "CASE i % 3 WHEN 0 THEN '제조사' WHEN 1 THEN '도매상' ELSE '약사회' END, 'D' || (i % 5), "
                       "'C' || (i % 4) FROM k"));
    QVERIFY(db.execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 700) "
                       "INSERT INTO SplData (splcode, repcode, splname) SELECT i, CASE WHEN i % 4 = 0 THEN NULL "
                       "ELSE i % 9 END, 'S' || i FROM k"));
    // Made by the test before the recordset is opened, so that openTable() finds it among the
    // table's indexes.
    QVERIFY(db.execute("CREATE INDEX byRepcode ON SplData (repcode)"));
    auto rs = Recordset::openTable(db, table, index);
    QVERIFY(rs->isValid());
    // The order as SQLite gives it, nulls first and equal keys by rowid.
    const QStringList keys = db.indexColumns(index);
    QSqlQuery q(db.handle());
    // Without an index the key list is empty, and the order becomes the rowid alone.
    QVERIFY(q.exec(
        QStringLiteral("SELECT rowid FROM %1 ORDER BY %2").arg(table, (keys + QStringList {"rowid"}).join(", "))));
    QList<qint64> order;
    while (q.next())
        order << q.value(0).toLongLong();
    QCOMPARE(rs->recordCount(), order.size());
    // The first two and last two rows, both sides of 256, and a row far down.
    for (const int at : {0, 1, 255, 256, 700, int(order.size()) - 2, int(order.size()) - 1}) {
        QVERIFY(rs->makeCurrentByRowid(order.at(at)));
        QCOMPARE(rs->currentRow(), at);
        QCOMPARE(rs->currentRowid(), order.at(at));
        // The rows around it, read by their keys backwards and forwards, stand in the order.
        const int rowidColumn = rs->model()->record().indexOf("_rowid_");
        // Starts and stops within the rows, at most 300 to either side. The steps of 7 cross into
        // neighbouring blocks without reading every row.
        for (int r = std::max(0, at - 300); r < std::min(int(order.size()), at + 300); r += 7)
            QCOMPARE(rs->model()->data(rs->model()->index(r, rowidColumn)).toLongLong(), order.at(r));
    }
    // No row has this number, and the search must say so instead of settling on a near one.
    QVERIFY(!rs->makeCurrentByRowid(99999));
    // A row added by another program after the reading is not in it until it is read again.
    Database other;
    QVERIFY(other.open(dir.filePath("st_drug.mdb")));
    const auto added = other.insert(table, {{table == "SplData" ? "splname" : "EtcName", "000"}});
    QVERIFY(added);
    // Both answers are allowed before the reading is renewed: not found, or found and really that
    // row. Making some other row current is what must not happen.
    QVERIFY(!rs->makeCurrentByRowid(*added) || rs->currentRowid() == *added);
    QVERIFY(rs->requery());
    QVERIFY(rs->makeCurrentByRowid(*added));
    QCOMPARE(rs->currentRowid(), *added);
    QCOMPARE(rs->recordCount(), order.size() + 1);
}

// Compares a paged query with a QSqlQuery on the same text, row by row.
void TestDatabase::pagedCellsKeepTheirTypes()
{
    // Integers, reals, nulls, Korean texts and byte arrays over several pages read back as a
    // QSqlQuery reads them: the same values of the same types.
    QTemporaryDir dir;
    QCOMPARE(makeFolder(dir), QString());
    Database db;
    QVERIFY(db.open(dir.filePath("st_drug.mdb")));
    // The five columns are an integer, a real, a text that is null in every third row, a blob and
    // an empty text. Blob and text are kept apart, as are empty and null: i = 10 gives the blob
    // "a", i = 3 gives a null name.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 700) "
        "SELECT i, i * 0.25, CASE WHEN i % 3 = 0 THEN NULL ELSE '약품 ' || i END, CAST(printf('%x', i) AS BLOB), "
        "'' FROM k ORDER BY i");
    auto rs = Recordset::openQuery(db, sql);
    QVERIFY(rs->isValid());
    QSqlQuery q(db.handle());
    QVERIFY(q.exec(sql));
    int row = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext(), ++row) {
        QVERIFY(q.next());
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(rs->valueAt(c), q.value(c));
            QCOMPARE(rs->valueAt(c).typeId(), q.value(c).typeId());
        }
    }
    QCOMPARE(row, 700);
    // The reference must end at the same row; otherwise the recordset would have stopped early.
    QVERIFY(!q.next());
}

// Starts with a QCoreApplication, so no display is needed; even the selection model is part of
// QtCore. The class with Q_OBJECT is defined in a .cpp file, which is why its moc output is
// included below.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
