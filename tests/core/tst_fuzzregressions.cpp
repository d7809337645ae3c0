// Replays every input kept under fuzz/regressions/<target>/ through the fuzz targets' checks: an
// input that once broke a rule stays a test case.
#include "fuzzchecks.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QTest>

// A new input for a known target needs only its file in the folder. A new target needs a branch in
// replay as well.
class TestFuzzRegressions : public QObject
{
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void TestFuzzRegressions::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("file");
    const QDir root(testpaths::source(QStringLiteral("fuzz/regressions")));
    // The folder's name is the target's name and later chooses the check, so the two have to be
    // spelled alike.
    for (const QString &target : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir dir(root.filePath(target));
        for (const QString &f : dir.entryList(QDir::Files))
            QTest::newRow(qPrintable(target + "/" + f)) << target << dir.filePath(f);
    }
}

void TestFuzzRegressions::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The pointer looks into bytes and copies nothing, so bytes has to live until the check
    // returns.
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    // A folder name without a branch ends in QFAIL, so inputs kept for an unknown target cannot
    // pass unnoticed.
    if (target == "fitbytes")
        checkFitBytes(data, static_cast<size_t>(bytes.size()));
    else if (target == "numbers")
        checkNumberReaders(data, static_cast<size_t>(bytes.size()));
    else if (target == "datetext")
        checkDateText(data, static_cast<size_t>(bytes.size()));
    else if (target == "workbook")
        checkWorkbookCells(data, static_cast<size_t>(bytes.size()));
    else if (target == "barcode")
        checkBarcode(data, static_cast<size_t>(bytes.size()));
    else if (target == "sheetreader")
        checkSheetReaders(data, static_cast<size_t>(bytes.size()));
    else
        QFAIL(qPrintable("no check for " + target));
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
