// stockreturn-collect: the association's collector of the pharmacies' submission packages.
#include "core/collect/collectreport.h"
#include "core/collect/collectstore.h"
#include "core/collect/ingest.h"
#include "core/collect/pgconnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// Clean also covers help. Refused means the work was tried but not wholly accepted: a schema that
// could not be set up, a report not written, an ingest that was not clean.
constexpr int kExitClean = 0;
constexpr int kExitRefused = 1;
// Also returned when the database cannot be opened, when the report's schema check fails and when
// an ingest fails as a whole, not only for a wrong command line.
constexpr int kExitUsage = 2;

void printErr(const QString &text)
{
    // Adds the line end only when the text lacks one, so callers may pass either form.
    const QByteArray bytes = (text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void printOut(const QByteArray &bytes)
{
    // Written by length and with nothing added, so JSON and text reach standard output exactly as
    // built.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString usage()
{
    return QStringLiteral(
        "사용법:\n"
        "  stockreturn-collect init --db 연결정보\n"
        "  stockreturn-collect ingest --db 연결정보 --campaign 이름 [--dry-run] [--jobs N] [--json] 경로...\n"
        "  stockreturn-collect report --db 연결정보 --campaign 이름 --by manufacturer|pharmacy|drug\n"
        "                             [--chapter 지부] [--sub-chapter 분회] --out 파일(.xlsx, .csv, .pdf)\n"
        "연결정보는 'host=... dbname=...' 또는 'postgresql://사용자@서버/데이터베이스' 형식입니다. 비밀번호는\n"
        "~/.pgpass 파일이나 PGPASSWORD 환경 변수로만 받습니다.\n");
}

// Returns the exit code, so that a command can print the reason and end in one statement.
int usageError(const QString &text)
{
    printErr(text + QLatin1Char('\n') + usage());
    return kExitUsage;
}

// Parses `args` with `options`; the reason in Korean when they cannot be read (Qt's own texts
// are in English).
QString parseFailure(QCommandLineParser &p, const QList<QCommandLineOption> &options, const QStringList &args)
{
    // The parser belongs to the caller, which reads its values from it afterwards. An empty result
    // means success.
    p.addOptions(options);
    if (p.parse(args))
        return QString();
    if (!p.unknownOptionNames().isEmpty())
        return QStringLiteral("알 수 없는 옵션입니다: %1")
            .arg(shownPath(QStringLiteral("--") + p.unknownOptionNames().first()));
    // The other failures: an option that needs a value given last, or a value given to an option
    // that takes none ("--json=1").
    for (qsizetype i = 1; i < args.size(); ++i) {
        // The search starts at 1 because the first argument is the program's name, which the
        // parser skips as well.
        const QString &a = args.at(i);
        if (!a.startsWith(QStringLiteral("--")))
            continue;
        // Cuts off the dashes and any value: "--json=1" gives "json".
        const QString name = a.mid(2).section(QLatin1Char('='), 0, 0);
        for (const QCommandLineOption &o : options) {
            if (!o.names().contains(name))
                continue;
            // A value name marks an option that takes a value. "--db" as the last argument has
            // none after it, while "--db=..." carries its own.
            if (!o.valueName().isEmpty() && !a.contains(QLatin1Char('=')) && i + 1 == args.size())
                return QStringLiteral("--%1 다음에 값이 없습니다.").arg(name);
            if (o.valueName().isEmpty() && a.contains(QLatin1Char('=')))
                return QStringLiteral("--%1은(는) 값을 받지 않습니다.").arg(name);
        }
    }
    return QStringLiteral("명령줄 인수를 읽을 수 없습니다.");
}

QString durationText(qint64 seconds)
{
    // Minutes are not carried over into hours: 125 seconds give "2:05" and 3700 give "61:40".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The progress line of an ingest on a terminal: count, rate, time left; redrawn at most five
// times a second and once at the end.
class ProgressLine
{
public:
    ProgressLine() { m_clock.start(); }
    void operator()(int done, int total)
    {
        const qint64 ms = m_clock.elapsed();
        // The last call, with done equal to total, is never held back, so the line always ends on
        // the full count.
        if (done < total && ms - m_lastDraw < 200)
            return;
        m_lastDraw = ms;
        // Both divisions are guarded against zero at the very start. With 50 of 200 done after 10
        // seconds the rate is 5.0 a second, and the 150 left take 30 seconds, shown as "0:30".
        const double rate = ms > 0 ? done * 1000.0 / static_cast<double>(ms) : 0.0;
        const qint64 left = rate > 0 ? static_cast<qint64>((total - done) / rate) : 0;
        // The carriage return puts each drawing over the one before; only the last adds a line
        // end, so that later output starts on a fresh line.
        const QString line = QStringLiteral("\r%1/%2 패키지  %3개/초  남은 시간 %4 ")
                                 .arg(done)
                                 .arg(total)
                                 .arg(rate, 0, 'f', 1)
                                 .arg(durationText(left));
        const QByteArray bytes = line.toUtf8() + (done == total ? QByteArray("\n") : QByteArray());
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }

private:
    QElapsedTimer m_clock;
    // Far enough below zero that the first call draws even at 0 ms: 0 - (-1000) is over the 200 ms
    // limit.
    qint64 m_lastDraw = -1000;
};

int runInit(const QStringList &args)
{
    QCommandLineParser p;
    if (const QString failed = parseFailure(p, {{QStringLiteral("db"), QString(), QStringLiteral("db")}}, args);
        !failed.isEmpty())
        return usageError(failed);
    if (!p.isSet(QStringLiteral("db")))
        return usageError(QStringLiteral("--db 연결정보가 필요합니다."));
    // A path given to init is refused before the database is touched.
    if (!p.positionalArguments().isEmpty())
        return usageError(QStringLiteral("init은 경로를 받지 않습니다."));
    auto db = PgConnection::open(p.value(QStringLiteral("db")));
    if (!db) {
        printErr(db.failure().text());
        return kExitUsage;
    }
    if (Status s = initCollectSchema(*db.value()); !s) {
        printErr(s.failure().text());
        return kExitRefused;
    }
    printOut(QStringLiteral("수집 데이터베이스가 준비되었습니다(구조 버전 %1).\n").arg(kCollectSchemaVersion).toUtf8());
    return kExitClean;
}

int runIngest(const QStringList &args)
{
    QCommandLineParser p;
    // The three parts are name, description and value name. Options without a value name are plain
    // switches, and parseFailure tells the two kinds apart by it.
    const QList<QCommandLineOption> known = {{QStringLiteral("db"), QString(), QStringLiteral("db")},
                                             {QStringLiteral("campaign"), QString(), QStringLiteral("name")},
                                             {QStringLiteral("dry-run"), QString()},
                                             {QStringLiteral("jobs"), QString(), QStringLiteral("n")},
                                             {QStringLiteral("json"), QString()}};
    if (const QString failed = parseFailure(p, known, args); !failed.isEmpty())
        return usageError(failed);
    if (!p.isSet(QStringLiteral("db")))
        return usageError(QStringLiteral("--db 연결정보가 필요합니다."));
    // Trimmed first, so a name of spaces alone counts as missing.
    const QString campaign = p.value(QStringLiteral("campaign")).trimmed();
    if (campaign.isEmpty())
        return usageError(QStringLiteral("--campaign 수거 행사 이름이 필요합니다."));
    IngestOptions options;
    options.conninfo = p.value(QStringLiteral("db"));
    options.campaign = campaign;
    options.dryRun = p.isSet(QStringLiteral("dry-run"));
    // Without --jobs the default of IngestOptions stays. Text that is not a number fails through
    // ok, and a number outside 1 to kMaxIngestJobs is refused, not clamped.
    if (p.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        options.jobs = p.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || options.jobs < 1 || options.jobs > kMaxIngestJobs)
            return usageError(QStringLiteral("--jobs는 1에서 %1 사이의 수여야 합니다.").arg(kMaxIngestJobs));
    }
    if (p.positionalArguments().isEmpty())
        return usageError(QStringLiteral("받을 패키지 파일이나 폴더를 적으십시오."));
    QStringList missing;
    const QStringList files = collectArchives(p.positionalArguments(), &missing);
    // One path that cannot be found stops the whole run before any package is taken in, and all
    // such paths are named together.
    if (!missing.isEmpty()) {
        QStringList shown;
        for (const QString &m : missing)
            shown.append(shownPath(m));
        return usageError(QStringLiteral("찾을 수 없는 경로: %1").arg(shown.join(QStringLiteral(", "))));
    }
    ProgressLine line;
    // Drawn only when standard error is a terminal, so a redirected log gets no carriage returns.
    // The lambda holds a reference to the line, which must therefore outlive the call of ingest.
    if (::isatty(STDERR_FILENO) != 0)
        options.progress = [&line](int done, int total) { line(done, total); };
    auto summary = ingest(files, options);
    // No summary at all means the run itself failed. Packages that were not accepted show up in
    // the summary instead, and in the exit code at the end.
    if (!summary) {
        printErr(summary.failure().text());
        return kExitUsage;
    }
    if (p.isSet(QStringLiteral("json")))
        printOut(summaryJson(summary.value(), options.dryRun));
    else
        printOut(summaryText(summary.value(), options.dryRun).toUtf8());
    return summary->clean() ? kExitClean : kExitRefused;
}

int runReport(const QStringList &args)
{
    QCommandLineParser p;
    QList<QCommandLineOption> options;
    // All six options take a value, so a single placeholder name serves them all.
    for (const char *name : {"db", "campaign", "by", "chapter", "sub-chapter", "out"})
        options.append({QString::fromLatin1(name), QString(), QStringLiteral("value")});
    if (const QString failed = parseFailure(p, options, args); !failed.isEmpty())
        return usageError(failed);
    // The chapter and the sub-chapter are left out of this check: they are optional and reach the
    // report as empty text when not given.
    for (const char *name : {"db", "campaign", "by", "out"}) {
        if (p.value(QString::fromLatin1(name)).trimmed().isEmpty())
            return usageError(QStringLiteral("--%1이(가) 필요합니다.").arg(QString::fromLatin1(name)));
    }
    CollectReportOptions o;
    o.campaign = p.value(QStringLiteral("campaign")).trimmed();
    o.chapter = p.value(QStringLiteral("chapter")).trimmed();
    o.subChapter = p.value(QStringLiteral("sub-chapter")).trimmed();
    o.out = p.value(QStringLiteral("out"));
    const QString by = p.value(QStringLiteral("by"));
    if (by == QStringLiteral("manufacturer"))
        o.by = ReportBy::Manufacturer;
    else if (by == QStringLiteral("pharmacy"))
        o.by = ReportBy::Pharmacy;
    else if (by == QStringLiteral("drug"))
        o.by = ReportBy::Drug;
    else
        return usageError(QStringLiteral("--by는 manufacturer, pharmacy, drug 가운데 하나여야 합니다."));
    // The text after the last dot decides, in any case: "a.b.PDF" gives "pdf". It is checked
    // before connecting, so a wrong name fails without a database.
    const QString suffix = o.out.section(QLatin1Char('.'), -1).toLower();
    if (suffix != QStringLiteral("csv") && suffix != QStringLiteral("xlsx") && suffix != QStringLiteral("pdf"))
        return usageError(QStringLiteral("보고서 파일은 .xlsx, .csv 또는 .pdf로 끝나야 합니다."));
    auto db = PgConnection::open(p.value(QStringLiteral("db")));
    if (!db) {
        printErr(db.failure().text());
        return kExitUsage;
    }
    // The schema is checked, not created, here: init is the command that sets it up.
    if (Status s = checkCollectSchema(*db.value()); !s) {
        printErr(s.failure().text());
        return kExitUsage;
    }
    // A second connection reads the settlement's lines while the first reads its totals.
    auto linesDb = PgConnection::open(p.value(QStringLiteral("db")));
    if (!linesDb) {
        printErr(linesDb.failure().text());
        return kExitUsage;
    }
    // The second connection is only lent as a raw pointer; linesDb keeps owning it until this
    // function returns.
    if (Status s = writeCollectReport(*db.value(), o, linesDb.value().get()); !s) {
        printErr(s.failure().text());
        return kExitRefused;
    }
    printOut(QStringLiteral("보고서를 '%1'에 썼습니다.\n").arg(shownPath(o.out)).toUtf8());
    return kExitClean;
}

// The .pdf report needs QtGui's fonts; a command line has no screen, so it draws off-screen.
bool wantsPdf(int argc, char *argv[])
{
    // Looks at the raw arguments, because the kind of application object must be chosen before the
    // options are parsed. Any argument ending in .pdf counts, whatever the command or option it
    // belongs to.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.toLower().endsWith(".pdf"))
            return true;
    }
    return false;
}

// The program speaks to its user through its own Korean lines; Qt's own diagnostics (in English,
// such as a missing runtime folder for the fonts of a .pdf) stay out of its output.
void quietQt(QtMsgType type, const QMessageLogContext &, const QString &)
{
    // The other levels are dropped without a trace, so a Qt warning that matters must be looked
    // for with this handler taken out.
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

int main(int argc, char *argv[])
{
    // Installed before the application object is made, so that messages from its start-up are
    // caught too.
    qInstallMessageHandler(quietQt);
    // Held by the base class, since both kinds serve the commands alike, and kept until main
    // returns.
    std::unique_ptr<QCoreApplication> app;
    if (wantsPdf(argc, argv)) {
        // A platform already chosen in the environment is kept. The variable has to be set before
        // the application object is made, which reads it.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return usageError(QStringLiteral("명령이 없습니다."));
    // Taken out of the list so that the program's name stays first and the command's own arguments
    // follow, as the parser expects; otherwise the command would be read as a path.
    const QString command = args.takeAt(1);
    if (command == QStringLiteral("init"))
        return runInit(args);
    if (command == QStringLiteral("ingest"))
        return runIngest(args);
    if (command == QStringLiteral("report"))
        return runReport(args);
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") || command == QStringLiteral("help")) {
        printOut(usage().toUtf8());
        return kExitClean;
    }
    return usageError(QStringLiteral("알 수 없는 명령입니다: %1").arg(command));
}
