// The tests' own support: the scoped installers put back what stood before, the strict message
// double fails a test on what it was not told, and the entry builder stores what the program
// would store.
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "gui/print/reportprinter.h"
#include "support/doubles.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"

#include <QPrinter>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

// The tests share nothing: each builds its own context or database, so they can run alone or in
// any order.
class TestTestSupport : public QObject
{
    Q_OBJECT
private slots:
    void installersNestAndRestore();
    void printerDoubleStandsWithoutATestOne();
    void strictMessagesAnswerInOrder();
    void strictMessagesRefuseUnexpected_data();
    void strictMessagesRefuseUnexpected();
    void entryColumnsFollowFromCostAndPacks();
    void entryAmountsAndCountAsGiven();
    void numberedEntriesAllOrNone();
};

void TestTestSupport::installersNestAndRestore()
{
    AppContext context;
    AppContext other; // a second context keeps its own services
    // Addresses are kept because the question is whether the very same service objects come back,
    // not equal ones.
    MessageService *before = &context.messages();
    FileDialogService *filesBefore = &context.fileDialogs();
    RemovableDrives *drivesBefore = &context.drives();
    MessageService *otherBefore = &other.messages();
    {
        RecordingMessages outer(context);
        ScriptedFileDialogs files(context);
        FolderDrives drives(context, {QStringLiteral("/a")});
        {
            // Installed over the outer doubles of the same kind. At the end of this block these
            // two go, and the outer ones must answer again.
            RecordingMessages inner(context);
            FolderDrives otherDrives(context, {QStringLiteral("/b")});
            context.messages().inform(nullptr, QStringLiteral("안쪽"));
            QCOMPARE(inner.texts(), QStringList {QStringLiteral("안쪽")});
            QCOMPARE(context.drives().mountPoints(), QStringList {QStringLiteral("/b")});
        }
        context.messages().inform(nullptr, QStringLiteral("바깥"));
        // Holds the second text alone, which also proves that the message sent inside the inner
        // block never reached the outer double.
        QCOMPARE(outer.texts(), QStringList {QStringLiteral("바깥")});
        QCOMPARE(context.drives().mountPoints(), QStringList {QStringLiteral("/a")});
        // The names are used up one for each call: the first call gets this one, the second finds
        // none left and gets an empty text, as from a cancelled dialog.
        files.names = {QStringLiteral("/tmp/고른 파일.xls")};
        QCOMPARE(context.fileDialogs().openFileName(nullptr, QStringLiteral("열기"), {}),
                 QStringLiteral("/tmp/고른 파일.xls"));
        QCOMPARE(context.fileDialogs().openFileName(nullptr, QStringLiteral("열기"), {}), QString());
        QCOMPARE(&other.messages(), otherBefore);
        // Checked while the doubles are still installed: replacing a service in one context must
        // not reach the other.
        QVERIFY(&other.drives() != &context.drives());
    }
    QCOMPARE(&context.messages(), before);
    QCOMPARE(&context.fileDialogs(), filesBefore);
    QCOMPARE(&context.drives(), drivesBefore);
}

void TestTestSupport::printerDoubleStandsWithoutATestOne()
{
    OwnTestContext own;
    PrinterDialogService *guard = &own.context.printerDialogs();
    // A test context comes with a printer double already in place, so a test that installs none
    // still meets no real printer.
    QCOMPARE(guard, &own.printers);
    QVERIFY(!guard->hasSystemPrinters());
    {
        PdfPrinters printers(own.context);
        QCOMPARE(&own.context.printerDialogs(), &printers);
        printers.file = QStringLiteral("/tmp/never-written.pdf");
        QPrinter printer;
        QVERIFY(own.context.printerDialogs().choosePrinter(nullptr, printer));
        // The double acts on the printer handed to it, so the file name is read from there.
        // Nothing is printed, so the path is never written to.
        QCOMPARE(printer.outputFileName(), printers.file);
        QCOMPARE(printers.calls, 1);
    }
    // The standing double is back, not the service the context was built with.
    QCOMPARE(&own.context.printerDialogs(), guard);
    QPrinter printer;
    QVERIFY(!own.context.printerDialogs().choosePrinter(nullptr, printer)); // the standing one cancels
    // The report's printer is made for the default printer the service names: none.
    QVERIFY(!printerReady(own.context.reportPrinter()));
}

void TestTestSupport::strictMessagesAnswerInOrder()
{
    AppContext context;
    StrictMessages msgs(context);
    // Each expectation is a fragment looked for in the shown text: "0입니다" is met by "재고금액이 0입니다!".
    // For a question, the flag is the answer the double will give.
    msgs.expectQuestion(QStringLiteral("추가하시겠습니까"), true)
        .expectMessage(QStringLiteral("0입니다"))
        .expectQuestion(QStringLiteral("삭제"), false);
    QVERIFY(context.messages().ask(nullptr, QStringLiteral("없습니다! 추가하시겠습니까?"), QStringLiteral("명칭 추가"),
                                   true));
    // One of three has been shown, so the double must still report some outstanding.
    QVERIFY(!msgs.allShown());
    context.messages().inform(nullptr, QStringLiteral("재고금액이 0입니다!"));
    // A confirmation counts as a question too, and gets the false announced for it.
    QVERIFY(!context.messages().confirm(nullptr, QStringLiteral("전체품목을 삭제하시겠습니까?"), QString()));
    QVERIFY(msgs.allShown());
    QCOMPARE(msgs.shown.size(), 3);
    QCOMPARE(msgs.shown.at(1).kind, QStringLiteral("inform"));
}

void TestTestSupport::strictMessagesRefuseUnexpected_data()
{
    QTest::addColumn<QString>("situation");
    // clang-format off
    QTest::newRow("message not announced") << "message";
    QTest::newRow("question without an answer") << "question";
    QTest::newRow("other text than announced") << "text";
    QTest::newRow("message where a question was announced") << "kind";
    QTest::newRow("announced but never shown") << "missing";
    // clang-format on
}

void TestTestSupport::strictMessagesRefuseUnexpected()
{
    QFETCH(QString, situation);
    // Turns the next failing check into a pass for this row, and goes on after it. If the double
    // let the situation through, the row would fail, so this one line tests all five.
    QEXPECT_FAIL("", "the strict double fails the test", Continue);
    AppContext context;
    StrictMessages msgs(context);
    if (situation == QLatin1String("message")) {
        context.messages().inform(nullptr, QStringLiteral("뜻밖의 알림"));
    } else if (situation == QLatin1String("question")) {
        // The call runs before the outer check, so the double's own failure uses up the expected
        // one. The outer check must then hold: a question nobody announced is answered with no.
        QVERIFY(!context.messages().ask(nullptr, QStringLiteral("뜻밖의 질문?"), QString(), true));
    } else if (situation == QLatin1String("text")) {
        msgs.expectMessage(QStringLiteral("저장완료"));
        context.messages().inform(nullptr, QStringLiteral("저장하지 못했습니다"));
    } else if (situation == QLatin1String("kind")) {
        // The fragment does occur in "저장완료!", so the text fits and the kind alone is wrong.
        msgs.expectQuestion(QStringLiteral("저장"), true);
        context.messages().inform(nullptr, QStringLiteral("저장완료!"));
    } else {
        // Nothing is shown after this, so the missing message can only be noticed when the double
        // goes out of scope.
        msgs.expectMessage(QStringLiteral("저장완료"));
    }
}

namespace {

// A fresh working database in a temporary folder.
struct WorkingDatabase {
    WorkingDatabase()
    {
        const QString file = dir.filePath(QStringLiteral("st_drug.mdb"));
        // The file is opened only if it was created. A constructor returns nothing, so the result
        // is kept in ok, which every test checks before using the database.
        ok = createWorkingDatabase(file).ok() && db.open(file).ok();
    }
    QVariantList row(qint64 rowid)
    {
        // The values come in the table's column order, and the tests pick them by position; a
        // column added in the middle would shift those numbers.
        const auto r = db.singleRow(QStringLiteral("select * from St_Drug where rowid = ?"), {rowid});
        QVariantList values;
        // A row that does not exist gives an empty list, so a comparison fails plainly instead of
        // reading a missing record.
        for (int i = 0; r && i < r->count(); ++i)
            values << r->value(i);
        return values;
    }
    // A count gives one row even for an empty table, so the result is used without a check.
    int count() { return db.singleRow(QStringLiteral("select count(*) from St_Drug"))->value(0).toInt(); }
    // Declared before the database because members are destroyed in reverse: the database goes
    // first, then the folder its file lies in.
    QTemporaryDir dir;
    Database db;
    bool ok = false;
};

} // namespace

void TestTestSupport::entryColumnsFollowFromCostAndPacks()
{
    WorkingDatabase w;
    QVERIFY(w.ok);
    const auto full = EntryBuilder()
                          .drug("타이레놀정")
                          .code("064500010")
                          .company("한국얀센", "A123")
                          .unit("T")
                          .cost(120)
                          .quantities(30, 2)
                          .expiry("2026-05-31")
                          .destination("제조사", "한국얀센")
                          .purchased("2024-03-02")
                          .insertInto(w.db);
    QVERIFY(full);
    // The derived columns follow from cost 120 and quantities 30 and 2: count 30 + 2 = 32, amounts
    // 120 × 32 = 3840, 120 × 30 = 3600 and 120 × 2 = 240.
    QCOMPARE(w.row(*full),
             (QVariantList {"타이레놀정", "064500010", "한국얀센", "A123", "T", 120, 30, 2, 32, "2026-05-31", "제조사",
                            "한국얀센", 3840, 3600, 240, "2024-03-02"}));
    // Nothing given: empty texts (not nulls) and zeros, as the table's defaults.
    const auto bare = EntryBuilder().insertInto(w.db);
    QVERIFY(bare);
    QCOMPARE(w.row(*bare), (QVariantList {"", "", "", "", "", 0, 0, 0, 0, "", "", "", 0, 0, 0, ""}));
    // Needs its own check, because Qt treats a null text and an empty one as equal in the
    // comparison above.
    QVERIFY(!w.row(*bare).at(0).isNull());
}

void TestTestSupport::entryAmountsAndCountAsGiven()
{
    WorkingDatabase w;
    QVERIFY(w.ok);
    const auto rowid
        = EntryBuilder().drug("약").cost(100).quantities(3).count(0).amounts(1000, 900, 50).insertInto(w.db);
    QVERIFY(rowid);
    const QVariantList r = w.row(*rowid);
    QCOMPARE((QVariantList {r.at(5), r.at(6), r.at(7), r.at(8), r.at(12), r.at(13), r.at(14)}),
             (QVariantList {100, 3, 0, 0, 1000, 900, 50}));
    // An amount the table refuses: nothing stored, nothing given back.
    QVERIFY(!EntryBuilder().drug("큰 약").cost(2000000000).quantities(2).insertInto(w.db));
    QCOMPARE(w.count(), 1);
}

void TestTestSupport::numberedEntriesAllOrNone()
{
    WorkingDatabase w;
    QVERIFY(w.ok);
    // Kept const and used for both batches, so what the callback sets on its builder must not
    // carry over into the base.
    const EntryBuilder base = EntryBuilder().destination("도매상", "가나도매").cost(100).quantities(1);
    QVERIFY(base.insertNumbered(w.db, 3, [](EntryBuilder &e, int i) { e.drug(QStringLiteral("약 %1").arg(i)); }));
    QCOMPARE(w.count(), 3);
    // Numbering starts at 1, and in a fresh table the third entry has rowid 3. The wholesaler
    // checked next comes from the base, which the callback left alone.
    QCOMPARE(w.row(3).at(0).toString(), QStringLiteral("약 3"));
    QCOMPARE(w.row(3).at(11).toString(), QStringLiteral("가나도매"));
    // The fourth of five cannot be stored: none of the five is.
    QVERIFY(!base.insertNumbered(w.db, 5, [](EntryBuilder &e, int i) {
        // Only number 4 has the amount 2000000000 × 2; the three before it are good and would
        // remain if each were stored for itself.
        e.drug(QStringLiteral("새 약 %1").arg(i)).cost(i == 4 ? 2000000000 : 100).quantities(i == 4 ? 2 : 1);
    }));
    // Still the three of the first batch: 6 would mean that the good ones before the failure had
    // stayed.
    QCOMPARE(w.count(), 3);
}

QTEST_MAIN(TestTestSupport)
#include "tst_testsupport.moc"
