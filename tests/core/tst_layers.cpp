// The rooms of src/core include only rooms below them (ARCHITECTURE.md), read from the sources.
#include "support/testpaths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void nothingIncludesUpwards();
};

void TestLayers::nothingIncludesUpwards()
{
    // Lower number: lower room. Rooms of one rank do not include each other either.
    const QMap<QString, int> rank {
        {QStringLiteral("common"), 0},  {QStringLiteral("text"), 0},     {QStringLiteral("entries"), 1},
        {QStringLiteral("storage"), 2}, {QStringLiteral("report"), 3},   {QStringLiteral("workbook"), 3},
        {QStringLiteral("package"), 3}, {QStringLiteral("druglist"), 3}, {QStringLiteral("collect"), 4},
        {QStringLiteral("office"), 5},
    };
    // Without MultilineOption, ^ would match only at the start of a file's text. Quoted paths
    // beginning with core/ are matched, so an include written relative to its own folder goes
    // unnoticed.
    const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s+"core/(\w+)/)"),
                                     QRegularExpression::MultilineOption);
    const QString core = testpaths::source(QStringLiteral("src/core"));
    QStringList upwards;
    int files = 0;
    QDirIterator it(core, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The + 1 skips the slash: src/core/storage/database.h gives "storage". A file lying
        // directly in src/core gives its own name, which has no rank, and fails below.
        const QString room = path.mid(core.size() + 1).section(QLatin1Char('/'), 0, 0);
        QVERIFY2(rank.contains(room), qPrintable(QStringLiteral("a room without a place: ") + room));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        ++files;
        for (auto m = include.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();) {
            const QString to = m.next().captured(1);
            // Checked before value(), which returns 0 for an unknown key and would pass it off as
            // a lowest room.
            QVERIFY2(rank.contains(to), qPrintable(path + QStringLiteral(": ") + to));
            // storage (2) may include entries (1); report (3) including workbook (3) is recorded.
            if (to != room && rank.value(to) >= rank.value(room))
                upwards << QStringLiteral("%1 includes core/%2").arg(path.mid(core.size() + 1), to);
        }
    }
    // An empty or mistaken folder would leave upwards empty too, and pass with nothing read.
    QVERIFY(files > 50);
    QVERIFY2(upwards.isEmpty(), qPrintable(upwards.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
