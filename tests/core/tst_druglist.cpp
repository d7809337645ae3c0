// The drug list import: each file kind and writer, the header search, the checks of every row,
// the counts of the summary, the all-or-nothing replacement, the barcode table and its lookup,
// the schema upgrade that adds it, and the command line.
#include "core/druglist/druglist.h"
#include "core/druglist/sheetreader.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "core/workbook/xlswriter.h"
#include "support/entrybuilder.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <iconv.h>
#include <xlsxwriter.h>

namespace {

// Ends with a slash, so a file's name is simply appended.
const QString kFixtures = testpaths::source(QStringLiteral("tests/core/fixtures/"));

// The four drugs of the small lists, as B_Drug holds them after an import.
const QList<QStringList> kFourDrugs = {
    {"641900620", "가나다정10mg", "가나제약(주)", "정", "1200", ""},
    {"057600010", "라마바캡슐", "(주)라마제약", "캡슐", "850", ""},
    {"670600130", "사아자주사액(2mL)", "사아제약", "mL/앰플", "12500", ""},
    {"644500090", "차카크림 0.1%, 20g", "차카약품", "g/관", "3580", ""},
};

// Gives the text in code page 949, or an empty array when a character has no place in it; callers
// with text to encode check for that.
QByteArray toCp949(const QString &text)
{
    iconv_t cd = iconv_open("CP949", "UTF-8");
    QByteArray in = text.toUtf8();
    // A character takes at most two bytes in code page 949 and at least one in UTF-8, so twice the
    // UTF-8 size is enough room.
    QByteArray out(in.size() * 2 + 16, '\0');
    char *inp = in.data();
    char *outp = out.data();
    size_t inLeft = static_cast<size_t>(in.size());
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return QByteArray();
    // iconv counts outLeft down as it writes, so what remains of it is the unused end of the
    // buffer.
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // The number of bytes written is compared too, so a short write counts as a failure. The file
    // is closed when f goes out of scope.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A 13-digit standard code with its check digit, from its first twelve digits.
QString withCheckDigit(const QString &twelve)
{
    // The digits are weighted 1, 3, 1, 3 and so on from the left, and the check digit brings the
    // sum up to a multiple of ten. For 880629400051 the sum is 19 + 3 * 24 = 91, so the digit is 9
    // and the code 8806294000519.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return twelve + QString::number((10 - sum % 10) % 10);
}

// A sheet written by libxlsxwriter in its constant-memory mode, which writes every text as an
// inline string. A cell is a QString (text) or a number.
bool writeXlsxInline(const QString &path, const QList<QVariantList> &rows)
{
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, "목록");
    // In constant-memory mode a row is written out once the next one begins, so the cells must be
    // given row by row from the top, as here.
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QVariant &v = rows.at(r).at(c);
            // The variant's type decides the kind of cell. "1,200" goes in as text and 850.0 as a
            // number, and the import has to understand both; an empty text makes no cell at all.
            if (v.typeId() == QMetaType::QString) {
                if (!v.toString().isEmpty())
                    worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                           v.toString().toUtf8().constData(), nullptr);
            } else {
                worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), v.toDouble(), nullptr);
            }
        }
    }
    // workbook_close writes the file and frees the workbook, so wb must not be used after it.
    return workbook_close(wb) == LXW_NO_ERROR;
}

QList<QStringList> rowsOf(Database &db, const QString &sql)
{
    QList<QStringList> out;
    QSqlQuery q(db.handle());
    // A failed statement comes back as a row beginning with "error", so a comparison with expected
    // rows fails and shows SQLite's message.
    if (!q.exec(sql))
        return {{QStringLiteral("error"), q.lastError().text()}};
    while (q.next()) {
        QStringList row;
        // Values are compared as text: a null gives an empty text, and the number 1200 gives
        // "1200".
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString();
        out << row;
    }
    return out;
}

// Everything an import may touch, to show that a failed one changed nothing.
QList<QStringList> snapshot(Database &db, bool withBarcodes = true)
{
    // Each table's name goes in before its rows, so rows moved from one table to another would
    // show. Ordering by rowid makes a changed sequence show as well.
    QList<QStringList> all;
    for (const char *t : {"B_Drug", "St_Drug", "DrugBarcode", "PharmInfo", "SplData"}) {
        // Left out for a file of an older version, which has no such table; reading it would put
        // an error text into the snapshot.
        if (!withBarcodes && QLatin1String(t) == QLatin1String("DrugBarcode"))
            continue;
        all << QStringList {QLatin1String(t)};
        all << rowsOf(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(t)));
    }
    return all;
}

// Joins the sheet row and the reason, as in "8: 제품코드가 비어 있습니다.". Rows count from 1 at the top of
// the sheet, title and header rows included.
QStringList reasons(const DrugImportSummary &s)
{
    QStringList out;
    for (const DrugListRefusal &r : s.refusals)
        out << QStringLiteral("%1: %2").arg(r.row).arg(r.reason);
    return out;
}

} // namespace

// init and cleanup are names known to Qt Test: they run before and after every test function and
// again for every data row, so each import starts from a freshly prepared folder with two entries.
class TestDrugList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importsEachKindOfFile_data();
    void importsEachKindOfFile();
    void summaryCountsChangesAndKeepsEntries();
    void failedImportChangesNothing_data();
    void failedImportChangesNothing();
    void cancelledImportChangesNothing();
    void standardCodeListFillsBarcodeTable();
    void refusedRowKeepsTheEarlierRow();
    void longValuesAreCutToTheirColumns();
    void csvReaderSplitsFields_data();
    void csvReaderSplitsFields();
    void listDateFromText_data();
    void listDateFromText();
    void upgradeAddsBarcodeTable_data();
    void upgradeAddsBarcodeTable();
    void commandLineImports();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir, so it is destroyed before it: the connection must be closed before its
    // folder is removed.
    std::unique_ptr<Database> m_db;
};

// Prepares the folder, opens its database and adds the two entries. A check that fails here keeps
// the test function from running.
void TestDrugList::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QCOMPARE(prepareDataFolder(m_dir->path()).message(), QString());
    m_db = std::make_unique<Database>();
    QVERIFY(m_db->open(path("st_drug")));
    // Two entries, which an import must leave exactly as they are.
    QVERIFY(EntryBuilder()
                .drug("가나다정10mg")
                .code("641900620")
                .company("옛제약", "0101")
                .unit("정")
                .cost(1000)
                .quantities(2, 1)
                .expiry("2025-01-01")
                .destination("제조사", "옛제약")
                .purchased("2024-01-01")
                .insertInto(*m_db));
    // An entry written by hand, without a drug code, so no list can match it by code. The one
    // before it has a code of the small lists but an older price and company, which an import must
    // not bring up to date.
    QVERIFY(EntryBuilder()
                .drug("손으로 쓴 약")
                .unit("병")
                .cost(500)
                .quantities(1)
                .destination("약사회", "서울지부")
                .insertInto(*m_db));
}

void TestDrugList::cleanup()
{
    // The database goes first, as an open file may keep the folder from being deleted.
    m_db.reset();
    m_dir.reset();
}

// The same four drugs arrive in each kind of file, so the expected rows are kFourDrugs with the
// differences a case brings. The file name also tells importsEachKindOfFile which file to write or
// to take from the fixtures.
void TestDrugList::importsEachKindOfFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QList<QStringList>>("expected");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("listDate");

    // LibreOffice: shared strings, numbers as numbers (the code that lost its leading zero gets it
    // back), a title row and an empty row above the header, a note below the list.
    // clang-format off
    QTest::newRow("xlsx by LibreOffice") << "druglist_libreoffice.xlsx" << kFourDrugs << QStringList {"8: 제품코드가 비어 있습니다."} << "2024.03.01";

    // libxlsxwriter: inline strings, codes and a price written as text, a reordered and extended
    // header with other common names, a company code, and two prices that do not fit.
    QList<QStringList> withCompanyCodes = kFourDrugs;
    // Two rows of the sheet have a company code, the first and the fourth; the shorter rows in
    // between leave splcode empty.
    withCompanyCodes[0][5] = "C001";
    withCompanyCodes[3][5] = "C004";
    // 3,000,000,000 is over the 32-bit limit and 12.5 is no whole number of won. A row with such a
    // price is refused by itself and the rest of the list goes in.
    QTest::newRow("xlsx by libxlsxwriter") << "inline.xlsx" << withCompanyCodes << QStringList {"6: 상한금액 '3000000000'이(가) 너무 큽니다 (2,147,483,647원까지).", "7: 상한금액 '12.5'이(가) 원 단위 정수가 아닙니다."} << "2024.04.01";

    // The program's own BIFF8 writer: numbers as numbers, the date in the sheet's name.
    QTest::newRow("xls") << "list.xls" << kFourDrugs << QStringList {"6: 상한금액 '-5'이(가) 0보다 작습니다."} << "2024.05.01";

    // Code page 949 without a byte order mark (똠 is outside the KS X 1001 set: Windows' code
    // page holds it), a name too wide for the entry column, a repeated code.
    // The name of 82 bytes is cut to its column's 80, at a character boundary.
    QList<QStringList> cp949 = kFourDrugs;
    // Done before the insert below, which moves this drug from place 2 to place 3.
    cp949[2][2] = "똠양제약";
    cp949.insert(1, {"700000004", QString(40, QChar(u'가')), "가나제약(주)", "정", "100", ""});
    QTest::newRow("csv cp949") << "급여목록_20240601.csv" << cp949 << QStringList {"7: 제품코드 641900620이(가) 앞의 행에 이미 있습니다."} << "2024.06.01";

    // UTF-8 without a mark: the source of the LibreOffice fixture, read as text.
    QTest::newRow("csv utf-8") << "druglist_libreoffice.csv" << kFourDrugs << QStringList {"8: 제품코드가 비어 있습니다."} << "2024.03.01";
    // clang-format on
}

// Writes or finds the file, imports it and compares the stored rows, the refusals, the counts and
// the list date; the entries must come out unchanged.
void TestDrugList::importsEachKindOfFile()
{
    QFETCH(QString, fileName);
    QFETCH(QList<QStringList>, expected);
    QFETCH(QStringList, refused);
    QFETCH(QString, listDate);

    QString file = path(fileName);
    if (fileName.startsWith("druglist_libreoffice")) {
        file = kFixtures + fileName;
    } else if (fileName == "inline.xlsx") {
        // The title row puts the header in row 2 and the first drug in row 3, which gives the
        // refusals their numbers 6 and 7. The price header holds a space and a line break, and one
        // name has spaces around it; both have to be cleaned before they are compared or stored.
        QVERIFY(writeXlsxInline(file,
                                {
                                    {QString("2024년 4월 1일 기준 약가 파일")},
                                    {QString("보험코드"), QString("비고"), QString("약 가\n(원)"), QString("품목명"),
                                     QString("제약사"), QString("단위"), QString("업체코드")},
                                    {QString("641900620"), QString(""), QString("1,200"), QString("가나다정10mg"),
                                     QString("가나제약(주)"), QString("정"), QString("C001")},
                                    {QString("057600010"), QString(""), 850.0, QString(" 라마바캡슐 "),
                                     QString("(주)라마제약"), QString("캡슐")},
                                    {QString("670600130"), QString("신규"), 12500.0, QString("사아자주사액(2mL)"),
                                     QString("사아제약"), QString("mL/앰플")},
                                    {QString("700000001"), QString(""), 3000000000.0, QString("너무비싼주"),
                                     QString("가나제약(주)"), QString("병")},
                                    {QString("700000002"), QString(""), QString("12.5"), QString("반원정"),
                                     QString("가나제약(주)"), QString("정")},
                                    {QString("644500090"), QString(""), 3580.0, QString("차카크림 0.1%, 20g"),
                                     QString("차카약품"), QString("g/관"), QString("C004")},
                                }));
    } else if (fileName == "list.xls") {
        // The codes are numbers here, so 057600010 arrives as 57600010 and has to be filled up to
        // nine digits again.
        const Result<QByteArray> bytes = xlsWorkbookBytes(
            {
                {QString("제품코드"), QString("제품명"), QString("업체명"), QString("단위"), QString("상한금액")},
                {641900620.0, QString("가나다정10mg"), QString("가나제약(주)"), QString("정"), 1200.0},
                {57600010.0, QString("라마바캡슐"), QString("(주)라마제약"), QString("캡슐"), 850.0},
                {670600130.0, QString("사아자주사액(2mL)"), QString("사아제약"), QString("mL/앰플"), 12500.0},
                {644500090.0, QString("차카크림 0.1%, 20g"), QString("차카약품"), QString("g/관"), 3580.0},
                {700000003.0, QString("음수정"), QString("차카약품"), QString("정"), -5.0},
            },
            QStringLiteral("2024.05.01"));
        QVERIFY2(bytes.ok(), qPrintable(bytes.message()));
        QVERIFY(writeFile(file, bytes.value()));
    } else {
        // The name of 41 syllables goes in for %1. The percent sign in "0.1%," is not followed by
        // a digit, so arg() leaves it alone. The last row repeats the first code with another
        // price: the first row must win.
        const QString text = QStringLiteral("제품코드,제품명,업체명,단위,상한금액\r\n"
                                            "641900620,가나다정10mg,가나제약(주),정,\"1,200\"\r\n"
                                            "700000004,%1,가나제약(주),정,100\r\n"
                                            "057600010,라마바캡슐,(주)라마제약,캡슐,850\r\n"
                                            "670600130,사아자주사액(2mL),똠양제약,mL/앰플,12500\r\n"
                                            "644500090,\"차카크림 0.1%, 20g\",차카약품,g/관,3580\r\n"
                                            "641900620,가나다정10mg,가나제약(주),정,1300\r\n")
                                 .arg(QString(41, QChar(u'가')));
        const QByteArray bytes = toCp949(text);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(writeFile(file, bytes));
    }

    const QList<QStringList> entries = rowsOf(*m_db, "SELECT * FROM St_Drug ORDER BY rowid");
    const DrugImportSummary s = importDrugListInto(*m_db, file);
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.kind, DrugListKind::Reimbursement);
    // Ordered by rowid, so the drugs must also be stored in the order of the file.
    QCOMPARE(rowsOf(*m_db, "SELECT DrugCode, EtcName, SplName, EffctName, IsPrice, splcode FROM B_Drug ORDER BY rowid"),
             expected);
    QCOMPARE(reasons(s), refused);
    QCOMPARE(s.refused, refused.size());
    // Rows read are those below the header, stored and refused together: 5 + 1 = 6 for the code
    // page 949 file. Title, header and empty rows above the list do not count.
    QCOMPARE(s.rowsRead, expected.size() + refused.size());
    QCOMPARE(s.stored, expected.size());
    QCOMPARE(s.cut, fileName.endsWith("20240601.csv") ? 1 : 0);
    QCOMPARE(s.listDate, listDate);
    // One group, "integer", means that no price was stored as text or as a real, whatever kind of
    // cell it came from.
    QCOMPARE(rowsOf(*m_db, "SELECT typeof(IsPrice) FROM B_Drug GROUP BY 1"), QList<QStringList>({{"integer"}}));
    QCOMPARE(rowsOf(*m_db, "SELECT * FROM St_Drug ORDER BY rowid"), entries);
}

// The first import replaces the supplied list, the second replaces the first with known
// differences, so every count can be told beforehand.
void TestDrugList::summaryCountsChangesAndKeepsEntries()
{
    const int supplied = m_db->singleRow("SELECT count(DISTINCT DrugCode) FROM B_Drug")->value(0).toInt();
    DrugImportSummary s = importDrugListInto(*m_db, kFixtures + "druglist_libreoffice.xlsx");
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.added, 4);
    // The four codes count as new and every supplied one as removed, so the two lists share no
    // code.
    QCOMPARE(s.removed, supplied);
    QCOMPARE(s.changed, 0);

    // A month later: one price, one name and one company changed, one drug gone, one new.
    const QList<QStringList> entries = rowsOf(*m_db, "SELECT * FROM St_Drug ORDER BY rowid");
    // The date stands in the name as 2024.4.1 and is expected in the summary as 2024.04.01.
    const QString next = path("약제급여목록표_2024.4.1.csv");
    QVERIFY(writeFile(next,
                      QByteArray("\xEF\xBB\xBF")
                          + QStringLiteral("제품코드,제품명,업체명,단위,상한금액\n"
                                           "641900620,가나다정10mg,가나제약(주),정,1100\n"
                                           "057600010,라마바캡슐 (새 이름),(주)라마제약,캡슐,850\n"
                                           "670600130,사아자주사액(2mL),사아바이오,mL/앰플,12500\n"
                                           "699900010,타파하정,타파제약,정,400\n")
                                .toUtf8()));
    s = importDrugListInto(*m_db, next);
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.rowsRead, 4);
    QCOMPARE(s.added, 1);
    QCOMPARE(s.removed, 1);
    // Three drugs differ, each in one field: the price of 641900620 from 1200 to 1100, the name of
    // 057600010 and the company of 670600130. 644500090 is gone and 699900010 is new, so four
    // drugs remain.
    QCOMPARE(s.changed, 3);
    QCOMPARE(s.priceChanged, 1);
    QCOMPARE(s.nameChanged, 1);
    QCOMPARE(s.companyChanged, 1);
    QCOMPARE(s.unitChanged, 0);
    QCOMPARE(s.refused, 0);
    QCOMPARE(rowsOf(*m_db, "SELECT * FROM St_Drug ORDER BY rowid"), entries);
    QCOMPARE(drugImportSummaryText(s),
             QStringLiteral("약품목록(급여 상한금액표)을 가져왔습니다.\n"
                            "파일: 약제급여목록표_2024.4.1.csv\n"
                            "목록 기준일: 2024.04.01\n"
                            "읽은 행: 4\n"
                            "추가: 1\n"
                            "변경: 3 (가격 1, 이름 1, 업체 1, 단위 0)\n"
                            "삭제: 1\n"
                            "거부: 0\n"
                            "약품목록에는 이제 4개 약품이 있습니다."));
}

// Each case has a file name, its bytes and a part of the expected message. A name ending in a
// slash asks for a folder and an empty name for a file that does not exist.
void TestDrugList::failedImportChangesNothing_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expectedError");

    QFile lo(kFixtures + "druglist_libreoffice.xlsx");
    QVERIFY(lo.open(QIODevice::ReadOnly));
    const QByteArray whole = lo.readAll();

    // clang-format off
    QTest::newRow("missing column") << "missing.csv" << QStringLiteral("제품코드,제품명,업체명,단위,비고\n641900620,가나다정,가나제약,정,\n").toUtf8() << "1행의 머리행에 '상한금액'(상한금액, 약가, 단가, 상한가) 열이 없습니다.";
    // The columns found mark this as a standard-code list, so the column reported missing is the
    // one that kind needs, not the price.
    QTest::newRow("missing barcode's drug code") << "codes.csv" << QStringLiteral("한글상품명,표준코드\n가나다정,8806294000519\n").toUtf8() << "1행의 머리행에 '제품코드'(제품코드, 보험코드, 약품코드) 열이 없습니다.";
    // A zip file's directory stands at its end, so half a file begins like a workbook but cannot
    // be opened.
    QTest::newRow("broken zip") << "broken.xlsx" << whole.left(whole.size() / 2) << "'broken.xlsx' 파일은 손상되었거나 엑셀 통합문서(.xlsx)가 아닙니다.";
    // The length is given because the bytes hold zeros, at which a plain literal would end.
    QTest::newRow("random bytes named .xlsx") << "random.xlsx" << QByteArray("\x13\x8e\x00\xf1\x7f\x02\x9a\x00garbage\x05", 16) << "'random.xlsx' 파일은 읽을 수 있는 엑셀 통합문서가 아닙니다.";
    QTest::newRow("a folder chosen") << "목록.xlsx/" << QByteArray() << "'목록.xlsx'은(는) 파일이 아니라 폴더입니다.";
    QTest::newRow("no header") << "notes.csv" << QStringLiteral("회의록\n오늘은 비가 왔다\n").toUtf8() << "처음 30행에서 목록의 머리행을 찾을 수 없습니다.";
    // A list of which nothing can be stored counts as a failure; otherwise it would leave the drug
    // table empty.
    QTest::newRow("every row refused") << "bad.csv" << QStringLiteral("제품코드,제품명,업체명,단위,상한금액\n641900620,가나다정,가나제약,정," "무료\n") .toUtf8() << "가져올 수 있는 행이 하나도 없습니다 (읽은 행 1, 거부 1).";
    QTest::newRow("web page saved as xls") << "list.xls" << QByteArray("<html><body><table><tr><td>제품코드</td></tr>") << "웹 문서(HTML)입니다";
    QTest::newRow("not a workbook") << "list2.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 garbage", 17) << "'list2.xls' 파일을 엑셀 97-2003 통합문서(.xls)로 읽을 수 없습니다";
    QTest::newRow("unclosed quote") << "quote.csv" << QStringLiteral("제품코드,제품명,업체명,단위,상한금액\n641900620,\"가나다정,가나제약,정," "100\n") .toUtf8() << "따옴표가 닫히지 않았습니다.";
    QTest::newRow("neither utf-8 nor cp949") << "bytes.csv" << QByteArray("\xFF\xFF\xFF,\xFE\n") << "읽을 수 없는 글자가 있습니다";
    QTest::newRow("no such file") << "" << QByteArray() << "'absent.xlsx' 파일이 없습니다.";
    // clang-format on
}

// Whatever the failure, the tables must read the same as before, the message must fit the cause
// and the database must stay usable.
void TestDrugList::failedImportChangesNothing()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expectedError);
    QString file = path(fileName.isEmpty() ? QStringLiteral("absent.xlsx") : fileName);
    if (file.endsWith(QLatin1Char('/'))) {
        // The slash is taken off, and a folder is made under the name of a workbook.
        file.chop(1);
        QVERIFY(QDir().mkpath(file));
    } else if (!fileName.isEmpty()) {
        QVERIFY(writeFile(file, bytes));
    }
    // Gives the barcode table a row, so that the snapshot would show it being emptied.
    QVERIFY(m_db->execute("INSERT INTO DrugBarcode (barcode, DrugCode) VALUES ('8806294000519', '641900620')"));
    const QList<QStringList> before = snapshot(*m_db);
    const DrugImportSummary s = importDrugListInto(*m_db, file);
    QVERIFY(!s.ok);
    QVERIFY2(s.error.contains(expectedError), qPrintable(s.error));
    // Told in Korean: a library's own words stand only as the detail, in brackets on a line of
    // their own; a folder is not told as missing, nor random bytes as an encoding.
    const QStringList lines = s.error.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("zip")) || line.contains(QLatin1String("archive")))
            QVERIFY2(line.startsWith(QLatin1Char('(')) && line.endsWith(QLatin1Char(')')), qPrintable(s.error));
    }
    // The check is on the file name as given, which still has its slash; the one in file was taken
    // off above.
    if (fileName.endsWith(QLatin1Char('/')))
        QVERIFY2(!s.error.contains("없습니다"), qPrintable(s.error));
    if (fileName.startsWith(QLatin1String("random")))
        QVERIFY2(!s.error.contains("글자"), qPrintable(s.error));
    QCOMPARE(snapshot(*m_db), before);
    QVERIFY(drugImportSummaryText(s).endsWith("가져오기 전의 자료가 그대로 남아 있습니다."));
    // The connection is usable afterwards: no transaction was left open.
    QVERIFY(m_db->transaction());
    QVERIFY(m_db->rollback());
}

// The callback given to an import returns false to cancel it. It is tried during the reading and
// at the first call of the writing; both times the tables must stay as they were.
void TestDrugList::cancelledImportChangesNothing()
{
    // Enough rows that the progress is told before the end.
    QByteArray csv = QStringLiteral("제품코드,제품명,업체명,단위,상한금액\n").toUtf8();
    for (int i = 0; i < 2000; ++i)
        csv += QStringLiteral("%1,약품%2정,가나제약,정,%3\n").arg(600000000 + i).arg(i).arg(100 + i).toUtf8();
    QVERIFY(writeFile(path("big.csv"), csv));
    const QList<QStringList> before = snapshot(*m_db);
    QList<double> told;
    const DrugImportSummary s
        = importDrugListInto(*m_db, path("big.csv"), [&told](double share, DrugImportPhase phase) {
              // A share of -1 marks a call from another phase and would fail the range check
              // below, so the three calls are shown to come from the reading.
              if (phase != DrugImportPhase::Reading)
                  share = -1;
              told << share;
              // Returns true for the first two calls and false for the third. A list of exactly
              // three shows that the cancel was obeyed at once.
              return told.size() < 3;
          });
    QVERIFY(!s.ok);
    QVERIFY(s.cancelled);
    QCOMPARE(told.size(), 3);
    QVERIFY(told.at(0) > 0.0 && told.at(0) <= told.at(2) && told.at(2) <= 1.0);
    // A cancel at the start of the writing is still heard: nothing changes.
    int writing = 0;
    const DrugImportSummary late
        = importDrugListInto(*m_db, path("big.csv"), [&writing](double, DrugImportPhase phase) {
              // Adds 1 for a call of the writing phase and 0 for one of the reading. The callback
              // agrees to the reading and refuses the writing, so a count of 1 means it was not
              // asked again after its refusal.
              writing += phase == DrugImportPhase::Writing;
              return phase == DrugImportPhase::Reading;
          });
    QVERIFY(late.cancelled);
    QCOMPARE(writing, 1);
    QCOMPARE(snapshot(*m_db), before);
    QVERIFY(drugImportSummaryText(s).startsWith("약품목록 가져오기를 취소했습니다."));

    // The same file goes in whole when nobody cancels.
    const DrugImportSummary again
        = importDrugListInto(*m_db, path("big.csv"), [](double, DrugImportPhase) { return true; });
    QVERIFY2(again.ok, qPrintable(again.error));
    // The new list replaces the supplied one, so the count is that of the file alone.
    QCOMPARE(m_db->singleRow("SELECT count(*) FROM B_Drug")->value(0).toInt(), 2000);
}

// A standard-code list fills DrugBarcode, which leads from a pack's barcode to its drug code, and
// leaves B_Drug and the entries alone. Several packs may lead to the same drug, as a and b do.
void TestDrugList::standardCodeListFillsBarcodeTable()
{
    const QString a = withCheckDigit("880629400051");
    const QString b = withCheckDigit("880629400052");
    const QString c = withCheckDigit("880111122223");
    const QString d = withCheckDigit("880111122224");
    QString badCheck = withCheckDigit("880999988887");
    // Raises the last digit by one, with 9 going to 0, so it is surely wrong: the right code ends
    // in 1 and this one in 2.
    badCheck[12] = QChar(u'0' + (badCheck.at(12).unicode() - u'0' + 1) % 10);
    // The third drug's company has a line break inside quotes. It is still one row, so the
    // refusals after it are numbered by rows, 5 to 8, and not by lines of text.
    const QString list
        = QStringLiteral("한글상품명,업체명,약품규격,제품총수량,제형구분,포장형태,품목기준코드,표준코드,대표코드,"
                         "전문일반구분,제품코드\r\n"
                         "가나다정10mg,가나제약(주),10mg,30,정제,병,200900001,%1,%1,전문,641900620\r\n"
                         "가나다정10mg,가나제약(주),10mg,100,정제,병,200900001,%2,%1,전문,641900620\r\n"
                         "\"차카크림 0.1%, 20g\",\"차카\n약품\",20g,1,크림,튜브,200900002,%3,%3,일반,644500090\r\n"
                         "비급여영양제,라마제약,,60,정제,병,200900003,%4,%4,일반,\r\n"
                         "잘못된코드,라마제약,,60,정제,병,200900004,%5,%5,일반,641900620\r\n"
                         "지수표기,라마제약,,60,정제,병,200900005,8.80629E+12,,일반,641900620\r\n"
                         "가나다정10mg,가나제약(주),10mg,30,정제,병,200900001,%1,%1,전문,641900620\r\n")
              .arg(a, b, c, d, badCheck);
    QVERIFY(writeFile(path("표준코드목록_20240701.csv"), QByteArray("\xEF\xBB\xBF") + list.toUtf8()));
    const QList<QStringList> master = rowsOf(*m_db, "SELECT * FROM B_Drug ORDER BY rowid");
    const QList<QStringList> entries = rowsOf(*m_db, "SELECT * FROM St_Drug ORDER BY rowid");

    DrugImportSummary s = importDrugListInto(*m_db, path("표준코드목록_20240701.csv"));
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.kind, DrugListKind::StandardCode);
    QCOMPARE(s.listDate, QString("2024.07.01"));
    // Three packs stored and four refused: one without a drug code, one with a wrong check digit,
    // one in the exponent form a spreadsheet gives long numbers, and a repeat of the first.
    QCOMPARE(s.rowsRead, 7);
    QCOMPARE(s.added, 3);
    QCOMPARE(reasons(s),
             QStringList({"5: 제품코드가 비어 있습니다.",
                          QStringLiteral("6: 표준코드 '%1'의 검사 숫자가 맞지 않습니다.").arg(badCheck),
                          "7: 표준코드 '8.80629E+12'이(가) 13자리 숫자가 아닙니다.",
                          QStringLiteral("8: 표준코드 %1이(가) 앞의 행에 이미 있습니다.").arg(a)}));
    // None of these drug codes is in the supplied B_Drug, so a barcode may be stored for a drug
    // the master list does not hold.
    QCOMPARE(rowsOf(*m_db, "SELECT barcode, DrugCode FROM DrugBarcode ORDER BY rowid"),
             QList<QStringList>({{a, "641900620"}, {b, "641900620"}, {c, "644500090"}}));
    QCOMPARE(rowsOf(*m_db, "SELECT * FROM B_Drug ORDER BY rowid"), master);
    QCOMPARE(rowsOf(*m_db, "SELECT * FROM St_Drug ORDER BY rowid"), entries);

    QCOMPARE(drugCodeForBarcode(*m_db, a), std::optional<QString>("641900620"));
    // Spaces and line breaks around a scanned code are ignored, and a 14-digit form with a leading
    // zero finds the 13-digit code.
    QCOMPARE(drugCodeForBarcode(*m_db, " " + c + "\n"), std::optional<QString>("644500090"));
    QCOMPARE(drugCodeForBarcode(*m_db, "0" + b), std::optional<QString>("641900620"));
    // A pack that was refused, a wrong check digit and a text that is no number all give an empty
    // optional.
    QCOMPARE(drugCodeForBarcode(*m_db, d), std::nullopt);
    QCOMPARE(drugCodeForBarcode(*m_db, badCheck), std::nullopt);
    QCOMPARE(drugCodeForBarcode(*m_db, "abc"), std::nullopt);

    // The next list: one pack moved to another drug, one gone, one new; as .xlsx this time.
    const QString e = withCheckDigit("880555566667");
    // The barcode of the second row is a number cell, 8801111222240 plus the check digit 2. A
    // double holds whole numbers of this size exactly, so no digit is lost.
    QVERIFY(writeXlsxInline(path("codes.xlsx"),
                            {
                                {QString("표준코드"), QString("한글상품명"), QString("제품코드")},
                                {a, QString("가나다정10mg"), QString("641900620")},
                                {8801111222240.0 + (d.at(12).unicode() - u'0'), QString("비급여영양제"), QString("")},
                                {c, QString("차카크림"), QString("699900010")},
                                {e, QString("새약"), QString("699900011")},
                            }));
    s = importDrugListInto(*m_db, path("codes.xlsx"));
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.added, 1);
    QCOMPARE(s.changed, 1);
    QCOMPARE(s.removed, 1);
    // The refused row is that of d, which has no drug code and no earlier entry to keep, so it
    // stays unknown in the lookup below.
    QCOMPARE(s.refused, 1);
    QCOMPARE(drugCodeForBarcode(*m_db, b), std::nullopt);
    QCOMPARE(drugCodeForBarcode(*m_db, c), std::optional<QString>("699900010"));
    QCOMPARE(drugCodeForBarcode(*m_db, d), std::nullopt);
    QVERIFY(drugImportSummaryText(s).contains("표준코드 목록을 가져왔습니다.\n"));
    QVERIFY(drugImportSummaryText(s).contains("\n변경: 1 (제품코드)\n"));
}

// A refused row whose code is already known must not make that drug vanish: its earlier row stays.
// Only a drug the new list does not mention is removed.
void TestDrugList::refusedRowKeepsTheEarlierRow()
{
    DrugImportSummary s = importDrugListInto(*m_db, kFixtures + "druglist_libreoffice.xlsx");
    QVERIFY2(s.ok, qPrintable(s.error));
    const QList<QStringList> first
        = rowsOf(*m_db, "SELECT DrugCode, EtcName, SplName, EffctName, IsPrice FROM B_Drug ORDER BY DrugCode");
    QCOMPARE(first.size(), 4);

    // The next list: a price that cannot be read and an empty name for two known drugs, one drug
    // gone, one new, and a refused new code (which has no earlier row).
    QVERIFY(writeFile(path("next.csv"),
                      QStringLiteral("제품코드,제품명,업체명,단위,상한금액\n"
                                     "641900620,가나다정10mg,가나제약(주),정,무료\n"
                                     "057600010,라마바캡슐,(주)라마제약,캡슐,900\n"
                                     "670600130,,사아제약,mL/앰플,12500\n"
                                     "699900010,타파하정,타파제약,정,400\n"
                                     "699900011,새약,타파제약,정,-1\n")
                          .toUtf8()));
    s = importDrugListInto(*m_db, path("next.csv"));
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.refused, 3);
    // Refused are 641900620 (a price in words), 670600130 (no name) and 699900011 (a negative
    // price). The first two had earlier rows and are kept; the third had none.
    QCOMPARE(s.kept, 2);
    QCOMPARE(s.added, 1);
    QCOMPARE(s.removed, 1);
    QCOMPARE(s.changed, 1);
    // Two kept rows, the changed 057600010 and the new 699900010.
    QCOMPARE(s.stored, 4);
    const auto row = [&](const char *code) {
        return rowsOf(*m_db,
                      QStringLiteral("SELECT DrugCode, EtcName, SplName, EffctName, IsPrice FROM B_Drug WHERE "
                                     "DrugCode = '%1'")
                          .arg(QLatin1String(code)));
    };
    for (const QStringList &earlier : first) {
        if (earlier.at(0) == "641900620" || earlier.at(0) == "670600130")
            QCOMPARE(row(earlier.at(0).toLatin1().constData()), QList<QStringList>({earlier}));
    }
    // One drug is missing from the new list and the other was refused without an earlier row, so
    // neither is stored.
    QCOMPARE(row("644500090"), QList<QStringList>());
    QCOMPARE(row("699900011"), QList<QStringList>());
    QVERIFY2(drugImportSummaryText(s).contains("\n거부된 행의 약품 2개는 이전 목록의 것을 그대로 둡니다.\n"),
             qPrintable(drugImportSummaryText(s)));

    // The standard-code list alike: a pack whose drug code is now empty keeps its earlier one.
    const QString a = withCheckDigit("880629400051");
    const QString b = withCheckDigit("880629400052");
    QVERIFY(writeFile(path("codes1.csv"),
                      QStringLiteral("표준코드,제품코드\n%1,641900620\n%2,057600010\n").arg(a, b).toUtf8()));
    s = importDrugListInto(*m_db, path("codes1.csv"));
    QVERIFY2(s.ok, qPrintable(s.error));
    // The pack a loses its drug code in this list and keeps the earlier one; b moves from
    // 057600010 to 670600130.
    QVERIFY(writeFile(path("codes2.csv"), QStringLiteral("표준코드,제품코드\n%1,\n%2,670600130\n").arg(a, b).toUtf8()));
    s = importDrugListInto(*m_db, path("codes2.csv"));
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(reasons(s), QStringList({"2: 제품코드가 비어 있습니다."}));
    QCOMPARE(s.kept, 1);
    QCOMPARE(drugCodeForBarcode(*m_db, a), std::optional<QString>("641900620"));
    QCOMPARE(drugCodeForBarcode(*m_db, b), std::optional<QString>("670600130"));
    QVERIFY2(drugImportSummaryText(s).contains("거부된 행의 표준코드 1개는 이전 목록의 제품코드를 그대로 둡니다."),
             qPrintable(drugImportSummaryText(s)));
}

// Widths are counted in bytes of code page 949, where a Hangul syllable takes two and a Latin
// letter one. The columns hold 80, 30 and 20 bytes.
void TestDrugList::longValuesAreCutToTheirColumns()
{
    // A real list's long names: cut to the column at a character boundary (a split two-byte
    // character gives way to a space), counted in the summary, never refused.
    const QString longName = QStringLiteral("A") + QString(45, QChar(u'가')); // 91 bytes
    const QString longCompany = QString(16, QChar(u'나')); // 32 bytes
    const QString longUnit = QStringLiteral("mL/") + QString(10, QChar(u'병')); // 23 bytes
    QVERIFY(writeFile(path("long.csv"),
                      QStringLiteral("제품코드,제품명,업체명,단위,상한금액\n"
                                     "641900620,%1,%2,%3,1200\n"
                                     "057600010,라마바캡슐,(주)라마제약,캡슐,850\n"
                                     "670600130,%1,사아제약,정,100\n")
                          .arg(longName, longCompany, longUnit)
                          .toUtf8()));
    const DrugImportSummary s = importDrugListInto(*m_db, path("long.csv"));
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.refused, 0);
    // Counts rows, not values: the first row has three values cut and counts once, the third has
    // its long name.
    QCOMPARE(s.cut, 2);
    QCOMPARE(s.stored, 3);
    // The name keeps "A" and 39 syllables, 79 bytes, and a space fills the 80th; the unit keeps 3
    // + 8 * 2 = 19 bytes and a space. The company's 15 syllables fill 30 bytes exactly, so it gets
    // no space.
    QCOMPARE(rowsOf(*m_db, "SELECT EtcName, SplName, EffctName FROM B_Drug WHERE DrugCode = '641900620'"),
             QList<QStringList>({{QStringLiteral("A") + QString(39, QChar(u'가')) + QLatin1Char(' '),
                                  QString(15, QChar(u'나')), QStringLiteral("mL/") + QString(8, QChar(u'병')) + " "}}));
    QVERIFY2(drugImportSummaryText(s).contains("\n잘라서 저장: 2 ("), qPrintable(drugImportSummaryText(s)));
}

// The reader is tested on bytes alone, without a header search: how it finds the encoding and the
// separator, and how it forms rows and fields.
void TestDrugList::csvReaderSplitsFields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QStringList>>("rows");

    // clang-format off
    QTest::newRow("quotes, doubled quotes, line breaks inside") << QByteArray("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\"two\r\nlines\",,x\r\n") << QList<QStringList>({{"a", "b,c", "say \"hi\""}, {"two\r\nlines", "", "x"}});
    // With tabs as the separator a comma is ordinary text, so "b,c" stays one field. The last row
    // counts although no line break ends it.
    QTest::newRow("tabs, no final line break") << QByteArray("a\tb,c\td\n1\t2") << QList<QStringList>({{"a", "b,c", "d"}, {"1", "2"}});
    // An empty line and a line of empty fields both give a row without cells. They are not
    // skipped, so the numbers of the rows after them still fit the file.
    QTest::newRow("blank lines") << QByteArray("a,b\n\n,\nc,d\n") << QList<QStringList>({{"a", "b"}, {}, {}, {"c", "d"}});
    // The literal is in two pieces because "a" is a hexadecimal digit and would otherwise be read
    // as part of the escape before it. The length is given because of the zero bytes.
    QTest::newRow("utf-16 with mark") << QByteArray("\xFF\xFE" "a\0,\0\x00\xAC\n\0", 10) << QList<QStringList>({{"a", QStringLiteral("가")}});
    // A Hangul syllable cut by the reader's chunk boundary (code page 949).
    QByteArray longCp949 = toCp949(QStringLiteral("제품명\n"));
    // 200,000 syllables of two bytes each make 400,000 bytes, far more than the short cases.
    const QByteArray syllables = toCp949(QString(200000, QChar(u'똠')));
    longCp949 += "xy" + syllables + "\n"; // 9 bytes before them: the chunk ends inside one
    QTest::newRow("cp949 across chunks") << longCp949 << QList<QStringList>({{QStringLiteral("제품명")}, {"xy" + QString(200000, QChar(u'똠'))}});
    // clang-format on
}

// Runs the reader to its end and compares the texts of the cells row by row.
void TestDrugList::csvReaderSplitsFields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QStringList>, rows);
    SheetOpening opened = openCsvBytes(bytes);
    QVERIFY2(opened, qPrintable(opened.message()));
    const std::unique_ptr<SheetReader> reader = std::move(opened).value();
    QList<QStringList> got;
    SheetRow row;
    while (reader->next(row)) {
        QStringList texts;
        for (const SheetCell &c : row)
            texts << c.text;
        got << texts;
    }
    // next() returns false both at the end and on an error, so an empty error text is what shows
    // that the whole input was read.
    QCOMPARE(reader->error(), QString());
    QCOMPARE(got, rows);
    QCOMPARE(reader->progress(), 1.0);
}

// A date may be written with dots, dashes, Korean words or as eight digits together, and always
// comes out as yyyy.MM.dd. Without one the result is empty.
void TestDrugList::listDateFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("date");
    // clang-format off
    QTest::newRow("dots") << "약제급여목록및급여상한금액표_(2024.1.1.)(수정)" << "2024.01.01";
    QTest::newRow("words") << "2023년 12월 15일 기준" << "2023.12.15";
    QTest::newRow("packed") << "표준코드_20240301_1" << "2024.03.01";
    QTest::newRow("dashes") << "list 2024-02-29" << "2024.02.29";
    // February has no 30th and there is no month 13: a group that looks like a date but is none
    // must not be taken.
    QTest::newRow("no such day") << "2024.02.30 20241301" << "";
    // Eight digits count as a date only when they stand alone, not as part of a barcode.
    QTest::newRow("inside a longer number") << "8806294000519" << "";
    QTest::newRow("nothing") << "약가파일" << "";
    // clang-format on
}

void TestDrugList::listDateFromText()
{
    QFETCH(QString, text);
    QFETCH(QString, date);
    QCOMPARE(drugListDate(text), date);
}

// An older file may bear the version 1 or 0; both have to reach version 2 by the same call.
void TestDrugList::upgradeAddsBarcodeTable_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 1") << 1;
    QTest::newRow("version 0") << 0;
}

// Turns the prepared file back into an older one and upgrades it through a new connection. The
// data in the other tables must not change.
void TestDrugList::upgradeAddsBarcodeTable()
{
    QFETCH(int, version);
    // A file as the first release made it: no barcode table.
    QVERIFY(m_db->executeAll({"DROP TABLE DrugBarcode", QStringLiteral("PRAGMA user_version = %1").arg(version)}));
    QVERIFY(!m_db->hasTable("DrugBarcode"));
    // Taken without DrugBarcode, which does not exist at this moment.
    const QList<QStringList> before = snapshot(*m_db, false);
    m_db->close();

    Database db;
    QVERIFY(db.open(path("st_drug")));
    QCOMPARE(checkWorkingDatabase(db).message(), QString());
    QCOMPARE(upgradeWorkingDatabase(db).message(), QString());
    // The version is written as a plain 2 here, so a further schema step needs this line changed
    // as well.
    QCOMPARE(db.singleRow("PRAGMA user_version")->value(0).toInt(), 2);
    QVERIFY(db.hasTable("DrugBarcode"));
    QCOMPARE(db.indexColumns("barcode"), QStringList({"barcode"}));
    QCOMPARE(snapshot(db, false), before);
    // Once more does nothing; the lookup works on the upgraded file.
    QCOMPARE(upgradeWorkingDatabase(db).message(), QString());
    QVERIFY(db.execute("INSERT INTO DrugBarcode (barcode, DrugCode) VALUES ('8806294000519', '641900620')"));
    // The same barcode with another drug code is refused, so the lookup has one answer for a
    // barcode.
    QVERIFY(!db.execute("INSERT INTO DrugBarcode (barcode, DrugCode) VALUES ('8806294000519', '641900621')"));
    QCOMPARE(drugCodeForBarcode(db, "8806294000519"), std::optional<QString>("641900620"));
}

// The command returns 0 when the list was imported, 1 when the import failed and 2 when the
// arguments make no valid command. Its second parameter is the data folder used when --data-dir is
// not given.
void TestDrugList::commandLineImports()
{
    const QList<QStringList> entries = rowsOf(*m_db, "SELECT * FROM St_Drug ORDER BY rowid");
    // The command opens the database by itself, so this connection is closed first and opened
    // again to look at the result.
    m_db->close();
    const QString app = QStringLiteral("stockreturn");
    QCOMPARE(runDrugListImportCommand(
                 {app, "--import-drug-master", kFixtures + "druglist_libreoffice.xlsx", "--data-dir", m_dir->path()},
                 path("elsewhere")),
             0);
    // With --data-dir given, the default folder is not used and not even created.
    QVERIFY(!QFileInfo::exists(path("elsewhere")));
    QCOMPARE(runDrugListImportCommand({app, "--import-drug-master", path("absent.csv"), "--data-dir", m_dir->path()},
                                      QString()),
             1);
    // First the option without its file, then a call with a stray word and no import option.
    QCOMPARE(runDrugListImportCommand({app, "--import-drug-master"}, QString()), 2);
    QCOMPARE(runDrugListImportCommand({app, "--data-dir", m_dir->path(), "stray"}, QString()), 2);
    // A new folder gets its database first, then the list.
    QCOMPARE(runDrugListImportCommand({app, "--import-drug-master=" + kFixtures + "druglist_libreoffice.csv"},
                                      path("fresh")),
             0);

    QVERIFY(m_db->open(path("st_drug")));
    // The import of the missing file came after the good one, so this also shows that the failure
    // left the list in place.
    QCOMPARE(rowsOf(*m_db, "SELECT DrugCode, EtcName, SplName, EffctName, IsPrice, splcode FROM B_Drug ORDER BY rowid"),
             kFourDrugs);
    QCOMPARE(rowsOf(*m_db, "SELECT * FROM St_Drug ORDER BY rowid"), entries);
    Database fresh;
    QVERIFY(fresh.open(QDir(path("fresh")).filePath("st_drug")));
    // The new folder's list came from the .csv fixture by the --option=value form, and its four
    // drugs have replaced the supplied ones.
    QCOMPARE(rowsOf(fresh, "SELECT DrugCode FROM B_Drug ORDER BY rowid").size(), 4);
}

// No window is needed, so the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestDrugList)
#include "tst_druglist.moc"
