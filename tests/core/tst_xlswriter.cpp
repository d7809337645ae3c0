// The workbook writers and the export, read back cell by cell: .xls with FreeXL, xlrd and
// Gnumeric's ssconvert, .xlsx from its sheet's XML (inline strings) and with the program's own
// .xlsx reader.
#include "core/common/jobprogress.h"
#include "core/entries/entryfilter.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "core/workbook/export.h"
#include "core/workbook/xlswriter.h"
#include "core/workbook/xlsxexport.h"
#include "support/entrybuilder.h"
#include "support/workbookreaders.h"

#include <QtEndian>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <xlsxwriter.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Runs the system's unzip with -p, which sends the member's content to standard output and creates
// no file. If the program cannot start or the archive lacks the member, nothing useful comes back,
// and it is the caller's check of the content that fails.
QByteArray unzip(const QString &file, const QString &member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// What a sheet of the given rows reads back as.
Cells expected(const QList<QVariantList> &rows)
{
    Cells cells;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            // A null QVariant is not of type QString, so it would go to the number branch and be
            // expected as 0.0. Rows holding nulls need a list of cells written by hand, as in
            // xlsxCellsKeepTheirValues.
            const QVariant &v = rows[r][c];
            if (v.typeId() == QMetaType::QString) {
                // An empty text makes no cell at all, so the map has no key for it. A key with an
                // empty value would not match what is read back.
                if (!v.toString().isEmpty())
                    cells[{r, c}] = v.toString();
            } else {
                // Each number is compared as a double, whatever integer type the row held:
                // qlonglong 7 is expected as 7.0.
                cells[{r, c}] = v.toDouble();
            }
        }
    return cells;
}

// Builds a header row and count rows below it, so the list has count + 1 rows. Each row has a
// text, a code with a leading zero, a number and an empty text. With count 2 that makes 3 rows and
// 4 + 2 * 3 = 10 cells, since the last column is filled in the header alone.
QList<QVariantList> sampleRows(int count, int textLength = 0)
{
    QList<QVariantList> rows;
    rows << QVariantList {QStringLiteral("약품명"), QStringLiteral("약가코드"), QStringLiteral("단가"),
                          QStringLiteral("빈칸")};
    for (int i = 0; i < count; ++i) {
        // A positive textLength replaces this short name with one syllable repeated. The syllable
        // recurs every 100 rows, so the row number at the end keeps the texts distinct. With i = 3
        // and textLength 3000 the text has 3001 characters.
        QString name = QStringLiteral("타이레놀 %1").arg(i);
        if (textLength > 0)
            name = QString(textLength, QChar(0xAC00 + i % 100)) + QString::number(i);
        // The code is a text, so its leading 0 must survive: i = 5 gives "0640000005". The first
        // row's number is 0, which must come back as a cell of its own, unlike the empty text
        // beside it.
        rows << QVariantList {name, QStringLiteral("0%1").arg(640000000 + i), qlonglong(i * 7), QString()};
    }
    return rows;
}

} // namespace

class TestXlsWriter : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void tooManyRows();
    void xlsxCellsKeepTheirValues();
    void xlsxTemporaryFilesArePrivate_data();
    void xlsxTemporaryFilesArePrivate();
    void exportSelection_data();
    void exportSelection();
    void exportStreamsTheSameBytes();
    void exportReplacesExistingFile();
    void failedExportLeavesNothing_data();
    void failedExportLeavesNothing();
    void exportJob_data();
    void exportJob();
    void killedExportsTemporariesAreRemoved_data();
    void killedExportsTemporariesAreRemoved();
    void killedExportsScratchIsRemoved();
};

void TestXlsWriter::roundTrip_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("textLength");
    for (const char *suffix : {"xls", "xlsx"}) {
        // A count of 0 still gives the header row, so the smallest book tested has one row and not
        // none.
        QTest::addRow("%s header only", suffix) << suffix << 0 << 0;
        QTest::addRow("%s small", suffix) << suffix << 3 << 0;
        QTest::addRow("%s 2,000 rows", suffix) << suffix << 2000 << 0;
        // A BIFF record holds at most 8224 bytes. Each text takes about 6000 bytes in UTF-16, so
        // two do not fit into one record and the shared strings have to continue across record
        // borders.
        QTest::addRow("%s long texts across records", suffix) << suffix << 40 << 3000;
    }
    // The header of a compound file lists 109 FAT sectors. With 512-byte sectors each of them maps
    // 128 sectors, which covers 109 * 128 * 512 = 7,143,424 bytes. A larger file needs further
    // sectors to list its FAT, and only this row makes a book of that size.
    QTest::addRow("xls 60,000 rows (more FAT sectors than the header lists)") << "xls" << 60000 << 0;
}

// Writes the sample rows, reads them back and compares the cell maps. For .xls it then looks at
// the bytes of the container too, because a lenient reader could accept a structure that others
// refuse.
void TestXlsWriter::roundTrip()
{
    QFETCH(QString, suffix);
    QFETCH(int, count);
    QFETCH(int, textLength);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.") + suffix);
    const QList<QVariantList> rows = sampleRows(count, textLength);
    const Status written = writeWorkbook(rows, file, workbookFormatFor(file));
    QVERIFY2(written.ok(), qPrintable(written.message()));
    const ReadBack back = readWorkbook(file);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    // The header counts as a row. The row count is checked apart from the cells, since a map of
    // filled cells cannot show a surplus empty row.
    QCOMPARE(back.rows, count + 1);
    QString why;
    QVERIFY2(sameCells(back.cells, expected(rows), &why), qPrintable(why));
    if (suffix == QLatin1String("xls")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The signature that opens every compound file.
        QCOMPARE(bytes.left(8), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
        // The workbook stream lies in normal sectors, never in the mini stream: the compound
        // file has no mini FAT, and the stream is at least as long as the mini stream cutoff.
        const auto u32 = [&bytes](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
        QCOMPARE(u32(0x3C), quint32(0xFFFFFFFE)); // no first mini FAT sector
        QCOMPARE(u32(0x40), quint32(0)); // and no mini FAT sectors
        // Offset 0x30 holds the number of the first directory sector, and sector n starts at 512 +
        // n * 512, after the header. Entries are 128 bytes long and the first is the root, so the
        // second is taken as the workbook's. For directory sector 3 that is 512 + 1536 + 128 =
        // 2176.
        const qsizetype workbookEntry = 512 + qsizetype(u32(0x30)) * 512 + 128;
        QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + workbookEntry), 8),
                 QStringLiteral("Workbook"));
        // Offset 120 of a directory entry is the stream's size. A stream below 4096 bytes would be
        // looked up in the mini stream, which this file does not have, so even the book with only
        // a header must reach that length.
        QVERIFY(u32(workbookEntry + 120) >= 4096);
        // Offset 116 of the entry is the starting sector. Sector 0 puts the stream directly behind
        // the 512-byte header.
        QCOMPARE(u32(workbookEntry + 116), quint32(0)); // its first sector
        const QString readers = checkXlsReaders(file);
        QVERIFY2(readers.isEmpty(), qPrintable(readers));
    }
}

// One row past the limit must give an error that names both the limit and the actual count, 65536
// and 65537. The bytes are built in memory, so no file is involved.
void TestXlsWriter::tooManyRows()
{
    QList<QVariantList> rows(kXlsMaxRows + 1, QVariantList {1});
    const Result<QByteArray> bytes = xlsWorkbookBytes(rows, QStringLiteral("Sheet1"));
    QVERIFY(!bytes.ok());
    QCOMPARE(bytes.message(), QStringLiteral("Excel 97-2003 통합 문서에는 65536행까지만 들어갑니다 (65537행)."));
}

void TestXlsWriter::xlsxCellsKeepTheirValues()
{
    // Markup characters, spaces at the ends, a control character, numbers of every kind, a value
    // a sheet cannot hold, and columns past Z.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cells.xlsx"));
    // Thirty columns run from A to AD, which takes the column names past the single letters.
    QVariantList wide;
    for (int c = 0; c < 30; ++c)
        wide << QStringLiteral("열%1").arg(c);
    // The second row is there for its width; the first holds the difficult values. 1 << 40 is
    // below 2^53, so a double holds it exactly and it can be compared without tolerance.
    const QList<QVariantList> rows = {{QStringLiteral("a&b<c>\"d\""), QStringLiteral(" 앞 공백"),
                                       QStringLiteral("뒤 공백 "), QStringLiteral("탭\t안"), QStringLiteral("x\x01y"),
                                       0.1, 1e300, qQNaN(), qlonglong(1) << 40, true, -3, QVariant(), QString()},
                                      wide};
    const Status written = writeWorkbook(rows, file, WorkbookFormat::Xlsx);
    QVERIFY2(written.ok(), qPrintable(written.message()));
    const ReadBack back = readXlsx(file);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    // Written out by hand because expected() would turn the null and the NaN into number cells.
    // Columns 7, 11 and 12 are absent on purpose, and true is expected as the number 1.
    Cells want = {{{0, 0}, QStringLiteral("a&b<c>\"d\"")},
                  {{0, 1}, QStringLiteral(" 앞 공백")},
                  {{0, 2}, QStringLiteral("뒤 공백 ")},
                  {{0, 3}, QStringLiteral("탭\t안")},
                  {{0, 4}, QStringLiteral("x_x0001_y")}, // Excel's escape of a control character
                  {{0, 5}, 0.1},
                  {{0, 6}, 1e300},
                  {{0, 8}, double(qlonglong(1) << 40)},
                  {{0, 9}, 1.0},
                  {{0, 10}, -3.0}}; // nothing for the NaN, the null and the empty text
    for (int c = 0; c < 30; ++c)
        want[{1, c}] = wide[c];
    QString why;
    QVERIFY2(sameCells(back.cells, want, &why), qPrintable(why));
    // Column index 29 is 26 + 3, hence AD, and row index 1 is row 2. The raw XML is searched
    // because a reader would return the same text whether it was stored inline or in a shared
    // table.
    QVERIFY(unzip(file, QStringLiteral("xl/worksheets/sheet1.xml")).contains(R"(<c r="AD2" t="inlineStr">)"));
    const QString problems = ssconvertProblems(file);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    // A text longer than a cell holds is refused, not cut.
    const QList<QVariantList> tooLong = {{QString(32767, QChar(0xAC00))}, {QString(32768, QLatin1Char('x'))}};
    const Status refused = writeXlsxFile(tooLong, file);
    QVERIFY(!refused.ok());
    QCOMPARE(refused.message(),
             QStringLiteral("Excel 파일을 쓰지 못했습니다: Excel 셀 하나에는 32767자까지만 들어갑니다 (2행)."));
    // The message is a fixed opening followed by the reason; the detail is the reason alone.
    QCOMPARE(refused.detail(), QStringLiteral("Excel 셀 하나에는 32767자까지만 들어갑니다 (2행)."));

    // An error of the library is told in Korean, with the library's words as the detail.
    const Status failed = writeXlsxFile(rows, dir.filePath(QStringLiteral("없는 폴더/cells.xlsx")));
    QVERIFY(!failed.ok());
    // The library's wording is fetched from the library itself, so the test does not depend on the
    // exact phrase it uses.
    QCOMPARE(failed.message(),
             QStringLiteral("Excel 파일을 쓰지 못했습니다: 파일을 만들 수 없습니다 (%1).")
                 .arg(QString::fromUtf8(lxw_strerror(LXW_ERROR_CREATING_XLSX_FILE))));
}

void TestXlsWriter::xlsxTemporaryFilesArePrivate_data()
{
    QTest::addColumn<QString>("end"); // "closed", "refused" (a text too long) or "abandoned"
    QTest::newRow("closed") << "closed";
    QTest::newRow("refused") << "refused";
    QTest::newRow("abandoned") << "abandoned";
}

void TestXlsWriter::xlsxTemporaryFilesArePrivate()
{
    // While the sheet is written, the library's temporary files lie in a folder of the writer's
    // own that only the user may enter; whatever the end, nothing is left there.
    QFETCH(QString, end);
    // Both folders are made before TMPDIR changes. Made afterwards, dir would lie inside
    // temporaries and be counted among the writer's leftovers.
    QTemporaryDir dir, temporaries;
    // qgetenv gives a null array for a variable that is not set, which differs from one set to
    // nothing. The distinction decides below between unsetting and restoring.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporaries.path()));
    const QString file = dir.filePath(QStringLiteral("book.xlsx"));
    bool closed = false;
    QFileInfoList during;
    {
        // The writer lives in a block of its own, so its destructor has run before the folder is
        // searched for leftovers. In the abandoned case that destructor is the only thing that can
        // clean up.
        XlsxSheetWriter writer(file);
        writer.addRow({QStringLiteral("약품명"), 1});
        during = QDir(temporaries.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // One character too many for a cell. The refusal is not checked here: it has to show in
        // the result of close().
        if (end == QLatin1String("refused"))
            writer.addRow({QString(32768, QLatin1Char('x'))});
        if (end != QLatin1String("abandoned"))
            closed = writer.close().ok();
    }
    // The environment is restored before the first check, because a failing QCOMPARE returns from
    // the function at once and would leave the later tests with a TMPDIR that no longer exists.
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);
    QCOMPARE(during.size(), 1);
    QVERIFY(during[0].isDir());
    // Masks out the owner's bits and requires that nothing remains, so neither the group nor
    // others may read, write or enter.
    QCOMPARE(during[0].permissions()
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                    | QFile::ExeOther),
             QFile::Permissions());
    QCOMPARE(QDir(temporaries.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Of the three ends only "closed" may report success. Both of the others leave closed at
    // false, and the next check then demands that no target file exists.
    QCOMPARE(closed, end == QLatin1String("closed"));
    QCOMPARE(QFile::exists(file), closed); // nothing is written before Close
    if (closed) {
        const ReadBack back = readXlsx(file);
        QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
        QString why;
        QVERIFY2(sameCells(back.cells, {{{0, 0}, QStringLiteral("약품명")}, {{0, 1}, 1.0}}, &why), qPrintable(why));
    }
}

void TestXlsWriter::exportSelection_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xls") << "xls";
    QTest::newRow("xlsx") << "xlsx";
}

// Takes three entries through the whole export: a fresh database, a sorted recordset, the file,
// and the cells read back. Columns are addressed by index, in the order of exportCaptions().
void TestXlsWriter::exportSelection()
{
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("st_drug.mdb"));
    QCOMPARE(createWorkingDatabase(dbFile).message(), QString());
    Database db;
    QVERIFY(db.open(dbFile));
    // A master drug with full packs only, a drug typed by hand, and one of another destination.
    QVERIFY(EntryBuilder()
                .drug("타이레놀정")
                .code("064500010")
                .company("한국얀센", "A123")
                .unit("T")
                .cost(120)
                .quantities(30)
                .expiry("2026-05-31")
                .destination("제조사", "한국얀센")
                .purchased("2024-03-02")
                .insertInto(db));
    QVERIFY(EntryBuilder()
                .drug("손으로 쓴 약")
                .company("동네제약")
                .unit("병")
                .cost(1000)
                .quantities(0, 2)
                .destination("도매상", "지오영")
                .insertInto(db));
    QVERIFY(EntryBuilder()
                .drug("게보린정")
                .code("0012")
                .company("삼진제약", "B9")
                .unit("T")
                .cost(150)
                .quantities(1, 1)
                .expiry("2025-__-__")
                .destination("도매상", "가나상사")
                .purchased("2023-12-01")
                .insertInto(db));
    // The sort order is not the order of insertion. The entry inserted first, under 제조사, has to
    // come out as the last row, so a writer that ignored the selection's order would be noticed.
    auto rs
        = Recordset::openQuery(db, QStringLiteral("Select * From St_Drug  Order By tmType, tmName, splName, EtcName"));
    const QString file = dir.filePath(QStringLiteral("내보내기.") + suffix);
    QList<double> progress;
    const Status exported = exportSelectionTo(*rs, file, [&](double p) { progress << p; });
    QVERIFY2(exported.ok(), qPrintable(exported.message()));
    // The export moves the caller's own recordset and leaves it at its end.
    QVERIFY(rs->eof());
    // Three entries give three reports of progress, and the last must be exactly 100.
    QCOMPARE(progress.size(), 3);
    QCOMPARE(progress.last(), 100.0);

    const ReadBack back = readWorkbook(file);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    if (suffix == QLatin1String("xls")) {
        const QString readers = checkXlsReaders(file);
        QVERIFY2(readers.isEmpty(), qPrintable(readers));
    }
    QCOMPARE(back.rows, 4);
    for (int c = 0; c < 16; ++c)
        QCOMPARE(back.cells.at({0, c}).toString(), exportCaptions()[c]);
    // Rows in the selection's order: 도매상 가나상사, 도매상 지오영, 제조사 한국얀센.
    QCOMPARE(back.cells.at({1, 11}).toString(), QStringLiteral("가나상사"));
    QCOMPARE(back.cells.at({1, 1}).toString(), QStringLiteral("0012")); // a code keeps its zeros
    QCOMPARE(back.cells.at({1, 9}).toString(), QStringLiteral("2025-__-__"));
    QCOMPARE(back.cells.at({2, 0}).toString(), QStringLiteral("손으로 쓴 약"));
    // count() asks whether a cell exists at all. Reading it with at() would presuppose the very
    // cell that must be missing.
    QVERIFY(!back.cells.count({2, 1})); // no drug code
    QVERIFY(!back.cells.count({2, 3})); // no company code
    QVERIFY(!back.cells.count({2, 15})); // no purchase date
    QCOMPARE(back.cells.at({2, 6}), QVariant(0.0)); // no full packs: 0, not empty
    QCOMPARE(back.cells.at({2, 13}), QVariant(0.0));
    QCOMPARE(back.cells.at({3, 1}).toString(), QStringLiteral("064500010"));
    QCOMPARE(back.cells.at({3, 5}), QVariant(120.0));
    QCOMPARE(back.cells.at({3, 14}), QVariant(0.0)); // no opened quantity: 0
    QCOMPARE(back.cells.at({3, 15}).toString(), QStringLiteral("2024-03-02"));
    QVERIFY(!back.cells.count({2, 9})); // no expiry date
    // The header and two of the entries fill all 16 columns. The entry typed by hand lacks columns
    // 1, 3, 9 and 15, which leaves 12. The total of 60 also catches a stray cell that none of the
    // checks above looks at.
    QCOMPARE(back.cells.size(), size_t(16 + 16 + 12 + 16));
}

void TestXlsWriter::exportStreamsTheSameBytes()
{
    // The export reads each row once and writes it as it goes; the workbook is byte for byte the
    // one made from all the rows read through the recordset first. Enough distinct texts that
    // the shared strings run over several records, some empty texts and zeros.
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("st_drug.mdb"));
    QCOMPARE(createWorkingDatabase(dbFile).message(), QString());
    Database db;
    QVERIFY(db.open(dbFile));
    // All 3000 inserts share one transaction instead of being committed one at a time.
    QVERIFY(db.transaction());
    const QStringList types = {QStringLiteral("제조사"), QStringLiteral("도매상"), QStringLiteral("약사회")};
    // The remainders mix empty texts and zeros at different intervals. For i = 36 the strength is
    // 36 * 10 = 360 mg, the code is empty (36 % 9 = 0), the expiry date is empty (36 % 4 = 0), the
    // quantities are 0, 1 and their sum 1, and the amounts are 252, 0 and 252.
    for (int i = 0; i < 3000; ++i) {
        QVERIFY(
            db.execute(QStringLiteral("insert into St_Drug values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("시험약품%1 정제 %2mg").arg(i).arg(i % 50 * 10),
                        i % 9 ? QStringLiteral("6%1").arg(i) : "", QStringLiteral("제약%1").arg(i % 40), "", "T",
                        i % 700, i % 3, i % 5, i % 3 + i % 5, i % 4 ? "2026-01-31" : "", types[i % 3],
                        QStringLiteral("반품처%1").arg(i % 60), i * 7, 0, i * 7, "2024-02-01"}));
    }
    QVERIFY(db.commit());
    auto rs = Recordset::openQuery(db, EntryFilter().query());
    QList<QVariantList> rows;
    QVariantList captions;
    for (const QString &c : exportCaptions())
        captions << c;
    // The captions go in as the first row, as in the exported sheet; without them every later row
    // would be shifted.
    rows << captions;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        QVariantList row;
        for (int c = 0; c < rs->fieldCount(); ++c)
            row << rs->valueAt(c);
        rows << row;
    }
    QCOMPARE(rows.size(), 3001);
    // The sheet name is part of the bytes, so it has to be the same one the export gives its
    // sheet.
    const Result<QByteArray> bytes = xlsWorkbookBytes(rows, QStringLiteral("Sheet1"));
    QVERIFY2(bytes.ok(), qPrintable(bytes.message()));
    const QByteArray expected = bytes.value();

    const QString file = dir.filePath(QStringLiteral("streamed.xls"));
    // The loop above left this recordset at its end. The export therefore has to go back to the
    // first row by itself, or the file would hold nothing but captions.
    const Status exported = exportSelectionTo(*rs, file);
    QVERIFY2(exported.ok(), qPrintable(exported.message()));
    QVERIFY(rs->eof());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == expected);
    QCOMPARE(readXls(file).rows, 3001);
}

void TestXlsWriter::exportReplacesExistingFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.xls"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old content is no workbook, so three rows read back can only come from the new file.
    old.write(QByteArray(100000, 'x'));
    old.close();
    const Status written = writeWorkbook(sampleRows(2), file, WorkbookFormat::Xls);
    QVERIFY2(written.ok(), qPrintable(written.message()));
    QCOMPARE(readXls(file).rows, 3);
    const QString readers = checkXlsReaders(file);
    QVERIFY2(readers.isEmpty(), qPrintable(readers));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"old.xls"}); // no temporary left
}

void TestXlsWriter::failedExportLeavesNothing_data()
{
    QTest::addColumn<QString>("target"); // relative to a fresh folder
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<bool>("noTemporaryFolder"); // TMPDIR names a file, not a folder
    QTest::addColumn<QString>("error");
    // Outside the Basic Multilingual Plane: 20,000 characters, 40,000 UTF-16 units as Excel counts.
    QString emoji;
    // Each of these characters is a surrogate pair. 20,000 would pass a count of characters, but
    // their 40,000 units exceed 32,767.
    for (int i = 0; i < 20000; ++i)
        emoji += QString::fromUcs4(U"\U0001F48A", 1);
    // clang-format off
    QTest::newRow("missing folder") << "missing/book.xls" << sampleRows(2) << false << "폴더 %1/missing이(가) 없습니다.";
    QTest::newRow("target is a folder") << "folder.xls" << sampleRows(2) << false << "%1/folder.xls은(는) 폴더입니다.";
    QTest::newRow("too many rows") << "big.xls" << sampleRows(70000) << false << "Excel 97-2003 통합 문서에는 65536행까지만 들어갑니다 (70001행).";
    QTest::newRow("xlsx, too many rows") << "big.xlsx" << QList<QVariantList>(1048577, QVariantList {1}) << false
        << "Excel 파일을 쓰지 못했습니다: Excel 통합 문서에는 1048576행, 16384열까지만 들어갑니다.";
    QTest::newRow("xlsx, a text too long in UTF-16") << "long.xlsx" << QList<QVariantList> {{1}, {2, emoji}} << false
        << "Excel 파일을 쓰지 못했습니다: Excel 셀 하나에는 32767자까지만 들어갑니다 (2행).";
    // The rows themselves are valid here; the only obstacle is that the writer cannot make its
    // temporary folder.
    QTest::newRow("xlsx, no temporary folder") << "book.xlsx" << sampleRows(2) << true
        << "Excel 파일을 쓰지 못했습니다: 임시 폴더를 만들 수 없습니다 (%2).";
    // clang-format on
}

void TestXlsWriter::failedExportLeavesNothing()
{
    QFETCH(QString, target);
    QFETCH(QList<QVariantList>, rows);
    QFETCH(bool, noTemporaryFolder);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // Made for every row, not only for the one that targets it, so that the final listing can be
    // the same in all cases.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.xls")));
    const QByteArray tmpdir = qgetenv("TMPDIR");
    QTemporaryFile notAFolder;
    if (noTemporaryFolder) {
        // The file is created while TMPDIR still has its old value, and stays open and present
        // until the test ends.
        QVERIFY(notAFolder.open());
        qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
    }
    const QString file = dir.filePath(target);
    const Status written = writeWorkbook(rows, file, workbookFormatFor(file));
    if (noTemporaryFolder) {
        // Restored ahead of the checks, which may leave the function early. The single arg() fills
        // %2 because QString replaces the lowest-numbered marker present, and this message has no
        // %1.
        if (tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir);
        // The reason QTemporaryDir gives, in the system's words.
        error = error.arg(QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    }
    QVERIFY(!written.ok());
    // Only the messages about folders contain %1. Calling arg() on a text without a marker would
    // log a warning.
    QCOMPARE(written.message(), error.contains(QLatin1String("%1")) ? error.arg(dir.path()) : error);
    // Hidden entries are listed too, since the temporaries beside a target begin with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"folder.xls"});
}

void TestXlsWriter::killedExportsTemporariesAreRemoved_data()
{
    QTest::addColumn<bool>("xlsx");
    QTest::addColumn<QString>("name");
    QTest::newRow("xlsx") << true << "재고.xlsx";
    QTest::newRow("xls") << false << "재고.xls";
}

void TestXlsWriter::killedExportsTemporariesAreRemoved()
{
    // Two exports killed before their rename left their hidden temporaries beside the target, as
    // large as the file; a third is still writing its own. The next export into the folder
    // removes the two, and nothing else: not the running export's, not another target's, not a
    // user's file of a like name.
    QFETCH(bool, xlsx);
    QFETCH(QString, name);
    const WorkbookFormat format = xlsx ? WorkbookFormat::Xlsx : WorkbookFormat::Xls;
    QTemporaryDir dir;
    QStringList killed;
    for (int i = 0; i < 2; ++i) {
        // The six X's are replaced by random characters, which gives the name form of the export's
        // own temporaries: a dot, the target's name, a dot and six characters.
        QTemporaryFile left(dir.filePath(QStringLiteral(".%1.XXXXXX").arg(name)));
        QVERIFY(left.open());
        left.write(QByteArray(200000, 'k'));
        // Without this the file would vanish at the end of each pass, when the object is
        // destroyed, and there would be nothing for the export to remove.
        left.setAutoRemove(false);
        killed << QFileInfo(left.fileName()).fileName();
    }
    // Its name has the same form as the two killed ones. It has to stay open until the export
    // below is done, as the file of an export still running would be.
    QTemporaryFile running(dir.filePath(QStringLiteral(".%1.XXXXXX").arg(name)));
    QVERIFY(running.open());
    running.write("still writing");
    running.flush();
    // Each name misses the pattern in one way: another target, five characters at the end, seven
    // characters, no leading dot, and a hyphen among the six.
    const QStringList others = {QStringLiteral(".다른.xlsx.abc123"), QStringLiteral(".%1.abc12").arg(name),
                                QStringLiteral(".%1.abc1234").arg(name), QStringLiteral("%1.abc123").arg(name),
                                QStringLiteral(".%1.ab-123").arg(name)};
    for (const QString &other : others) {
        QFile f(dir.filePath(other));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("user's");
    }

    const Status written = writeWorkbook(sampleRows(2), dir.filePath(name), format);
    QVERIFY2(written.ok(), qPrintable(written.message()));
    QStringList expected = others;
    expected << name << QFileInfo(running.fileName()).fileName();
    // The random part of the running file's name makes its place in the list unpredictable, so
    // both sides are sorted by name.
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    // The folder equals the expected list, so a killed name missing from that list is also gone
    // from the disk.
    for (const QString &k : killed)
        QVERIFY(!expected.contains(k));
}

namespace {

// A child process that has begun writing an .xlsx sheet and waits there to be killed, as an
// export would be halfway; its id once it has begun, or -1.
pid_t startExportThatWaits(const QString &file)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        XlsxSheetWriter book(file);
        for (const QVariantList &row : sampleRows(10))
            book.addRow(row);
        const char begun = 'b';
        if (::write(ready[1], &begun, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char begun = 0;
    const bool started = child > 0 && ::read(ready[0], &begun, 1) == 1;
    ::close(ready[0]);
    if (!started && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return started ? child : -1;
}

void endChild(pid_t child)
{
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void TestXlsWriter::killedExportsScratchIsRemoved()
{
    // An .xlsx export killed (SIGKILL) while it wrote left the library's scratch folder in the
    // temporary folder; another export is still writing. The next export removes the killed
    // one's, never the running one's nor what is not an export's.
    QTemporaryDir dir, temporaries;
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporaries.path()));
    const auto restore = qScopeGuard([&] {
        if (tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir);
    });
    pid_t killed = startExportThatWaits(dir.filePath("killed.xlsx"));
    const auto endKilled = qScopeGuard([&] { endChild(killed); });
    QVERIFY(killed > 0);
    const QStringList left = entriesOf(temporaries.path());
    QCOMPARE(left.size(), 1);
    endChild(killed);
    killed = -1;
    QCOMPARE(entriesOf(temporaries.path()), left); // the kill left it
    const pid_t running = startExportThatWaits(dir.filePath("running.xlsx"));
    const auto endRunning = qScopeGuard([&] { endChild(running); });
    QVERIFY(running > 0);
    QStringList runs = entriesOf(temporaries.path());
    runs.removeAll(left.first());
    QCOMPARE(runs.size(), 1);

    // Not an export's: names of other forms, and an empty folder of an earlier version's form,
    // touched just now.
    QStringList others = {QStringLiteral("stockreturn-xlsx-12ab-abcdef"), QStringLiteral("stockreturn-xlsx-abc123"),
                          QStringLiteral("stockreturn-abc123")};
    for (const QString &other : others)
        QVERIFY(QDir(temporaries.path()).mkdir(other));
    // Of the earlier version's form, two days old: an empty folder, and one that holds a file.
    QVERIFY(QDir(temporaries.path()).mkdir(QStringLiteral("stockreturn-old123")));
    QVERIFY(QDir(temporaries.path()).mkdir(QStringLiteral("stockreturn-full12")));
    QFile kept(temporaries.filePath(QStringLiteral("stockreturn-full12/notes.txt")));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    const time_t twoDaysAgo = ::time(nullptr) - 2 * 24 * 3600;
    const utimbuf old {twoDaysAgo, twoDaysAgo};
    for (const char *name : {"stockreturn-old123", "stockreturn-full12"})
        QVERIFY(::utime(QFile::encodeName(temporaries.filePath(QLatin1String(name))).constData(), &old) == 0);
    others << QStringLiteral("stockreturn-full12");

    const Status written = writeWorkbook(sampleRows(3), dir.filePath("next.xlsx"), WorkbookFormat::Xlsx);
    QVERIFY2(written.ok(), qPrintable(written.message()));
    QStringList expected = others + runs;
    expected.sort();
    QCOMPARE(entriesOf(temporaries.path()), expected);
}

void TestXlsWriter::exportJob_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("runs to its end") << false;
    QTest::newRow("cancelled") << true;
}

// Runs the job from the database's file name to the finished workbook, over an existing file. A
// cancelled job must leave that file exactly as it was.
void TestXlsWriter::exportJob()
{
    QFETCH(bool, cancel);
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("st_drug.mdb"));
    QCOMPARE(createWorkingDatabase(dbFile).message(), QString());
    {
        // The block closes this connection before the job opens the same database by its path.
        Database db;
        QVERIFY(db.open(dbFile));
        // Odd numbers go to 도매상 and even ones to 제조사, so the group selected below matches 250 of
        // the 500 entries.
        QVERIFY(plainTabletEntry().insertNumbered(db, 500, [](EntryBuilder &e, int i) {
            e.drug(QStringLiteral("약품%1").arg(i)).destination(i % 2 == 0 ? "제조사" : "도매상", "반품처");
        }));
    }
    const QString file = dir.filePath(QStringLiteral("재고.xls"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EntryFilter selection;
    selection.group = ReturnGroup::Wholesaler;
    JobProgress progress;
    // Cancelled before the job starts, so the outcome does not depend on timing.
    if (cancel)
        progress.cancel();
    const ExportJobResult result = runExportJob(dbFile, selection, file, progress);
    QCOMPARE(result.cancelled, cancel);
    QCOMPARE(result.saved, !cancel);
    // The exact listing rules out a leftover temporary as well as any side file of the database.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList {"st_drug.mdb", "재고.xls"}));
    if (cancel) {
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        return;
    }
    QCOMPARE(result.rows, 250);
    QCOMPARE(progress.percent(), 100);
    const ReadBack back = readXls(file);
    // The 250 selected entries and the header.
    QCOMPARE(back.rows, 251);
    QCOMPARE(back.cells.at({1, 10}).toString(), QStringLiteral("도매상"));
    const QString readers = checkXlsReaders(file);
    QVERIFY2(readers.isEmpty(), qPrintable(readers));
}

// Supplies a main() with a core application only, so no display is needed. The .moc file is
// included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same translation unit.
QTEST_GUILESS_MAIN(TestXlsWriter)
#include "tst_xlswriter.moc"
