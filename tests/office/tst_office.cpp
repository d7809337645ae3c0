// The office's submission service as an office runs it: the real program against a private
// PostgreSQL server, its HTTP server on a loopback port, pharmacies enrolling, logging in and
// uploading through the API and the pages, and the faults it must survive.
#include "core/collect/pgconnection.h"
#include "packagemaker.h"
#include "pgserver.h"
#include "support/testpaths.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <httplib.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the office program as separate processes and judges it from outside, by exit codes, printed
// text, HTTP answers and counts read from its tables. One private PostgreSQL server lasts the
// whole run, while the temporary folder and package maker are new for each test. A typical test
// makes a database, starts a ServerProcess on it, trades an enrolment code for a token or a
// browser session, uploads a package and polls until its status is final. The polling is needed
// because workers check a package after the upload was answered. Several tests kill or restart a
// server midway and count what the tables kept.
QString officeProgram()
{
    return testpaths::fromEnvironment("STOCKRETURN_OFFICE");
}

// The result of one finished command. The -1 lies outside the codes a Linux process can return (0
// to 255), so it can't be mistaken for an answer of the program.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs one command of the program and blocks until it ends. The two output streams stay apart
// because the tests read codes and receipts from the first and the reasons for a refusal from the
// second.
Run office(const QStringList &args)
{
    QProcess p;
    p.start(officeProgram(), args);
    // Waiting also drains both pipes into QProcess's buffers, so a command that prints a lot
    // doesn't stall on a full pipe before it can end.
    p.waitForFinished(120000);
    // After a crash exitCode has no meaning, so it is replaced by -1; a test that expects 0, 1 or
    // 2 then fails instead of passing by chance.
    return Run {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// A running `stockreturn-office serve`, killed (or stopped) when the object goes.
class ServerProcess
{
public:
    // Starts a server on a database and returns once its port is known. Listening on port 0 lets
    // the system choose a free one, so two servers can run side by side, and the chosen port is
    // read from what the program prints. With 0 workers uploads are received but stay in the
    // queue. The strings in more go to the end of the command line, and error is written only when
    // the result is false.
    bool start(const QString &db, int workers, QString *error, const QStringList &more = {})
    {
        // A second start on the same object would destroy the earlier QProcess, and that kills its
        // child. A test that needs two servers at once therefore needs two objects.
        m_process = std::make_unique<QProcess>();
        // Only standard output is searched for the port; standard error is kept separate and is
        // added to the message when the start fails.
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->start(officeProgram(),
                         QStringList {QStringLiteral("serve"), QStringLiteral("--db"), db, QStringLiteral("--listen"),
                                      QStringLiteral("127.0.0.1:0"), QStringLiteral("--workers"),
                                      QString::number(workers)}
                             + more);
        static const QRegularExpression listening(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        // Waits at most 30 seconds for the address. waitForReadyRead returns as soon as output
        // arrives, so the 200 ms are only the longest gap between two looks at the process. A
        // program that ended, for instance because it refused an option, leaves the loop at once,
        // and what it printed becomes the error text.
        while (clock.elapsed() < 30000) {
            if (m_process->state() == QProcess::NotRunning)
                break;
            m_process->waitForReadyRead(200);
            out += m_process->readAllStandardOutput();
            const auto m = listening.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return true;
            }
        }
        *error = QString::fromUtf8(out + m_process->readAllStandardError());
        return false;
    }
    // Ends the server with SIGKILL, so the program can't finish or tidy up anything: the tests of
    // sudden death rely on that. It returns after the process has been waited for. Calling it
    // before a start, or again after the end, does nothing.
    void kill()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
    }
    // SIGTERM: the server stops and the program ends by itself.
    bool terminate()
    {
        m_process->terminate();
        // True only for an end within 20 seconds, without a crash and with exit code 0. A test
        // that closes with this call thus also checks that the server shuts down in order after
        // the work it was given. It needs an earlier start, since the process is used without a
        // check for null.
        return m_process->waitForFinished(20000) && m_process->exitStatus() == QProcess::NormalExit
            && m_process->exitCode() == 0;
    }
    // A failed QVERIFY or QCOMPARE returns from the test function at once, so this is what stops
    // the server of a failed test. After a successful terminate it finds nothing left to do.
    ~ServerProcess() { kill(); }
    int port() const { return m_port; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }

private:
    std::unique_ptr<QProcess> m_process;
    // Stays 0 until start has read the port from the server's output.
    int m_port = 0;
};

// A body that is not JSON, or whose top level is not an object, gives an empty object. Looking up
// a key in it yields an empty string or 0, so the caller's comparison fails with a readable value.
QJsonObject jsonOf(const std::string &body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// A file that can't be opened reads as empty, the same as an empty file. Callers that depend on
// the content check it afterwards, by its first bytes, by isEmpty or by comparing it with what was
// sent.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A raw request on a socket of its own: what a hostile client sends, and the status line back.
QByteArray rawExchange(int port, const QByteArray &request)
{
    // Works below the HTTP client because that client would work out the Content-Length itself,
    // while the caller wants a length that doesn't match what is sent. The result is all the
    // server wrote until it closed the connection or fell silent, and it is empty when the
    // connection failed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        // The limit holds for each recv: after 10 seconds without a byte it returns -1. Without
        // it, a server that keeps the connection open after its answer would block the test for
        // good.
        timeval tv {10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // The count sent is not looked at, because the server may answer and close early; the
        // answer alone decides.
        [[maybe_unused]] const ssize_t sent = ::send(fd, request.constData(), static_cast<size_t>(request.size()), 0);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // 0 means the server closed the connection, -1 a timeout or a reset. Both end the
            // reading, and what came before is kept.
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
    }
    ::close(fd);
    return answer;
}

// The cookie jar of one browser: the session cookie as the server last set it.
struct Browser {
    httplib::Client http;
    std::string sid;
    explicit Browser(int port) : http("127.0.0.1", port) { http.set_read_timeout(60, 0); }
    httplib::Headers headers() const
    {
        // With no session yet, no Cookie header is sent at all, as when a browser comes for the
        // first time. Tests may also assign sid themselves to present an old or a foreign session.
        return sid.empty() ? httplib::Headers {} : httplib::Headers {{"Cookie", "sid=" + sid}};
    }
    void take(const httplib::Result &r)
    {
        if (!r)
            return;
        // Cuts the value out of the header: for "sid=abc; HttpOnly" the semicolon is at 7, so 3
        // characters from position 4 give "abc". Without a semicolon the length becomes huge and
        // substr takes the rest. A header that doesn't begin with sid= leaves the stored session
        // as it is.
        const std::string set = r->get_header_value("Set-Cookie");
        if (set.rfind("sid=", 0) == 0)
            sid = set.substr(4, set.find(';') - 4);
    }
    httplib::Result get(const std::string &path)
    {
        // Redirects are not followed, httplib's default, so a test sees the 303 itself. The cookie
        // is taken from each answer before it is returned, which lets the next request carry a
        // session the server has just changed.
        auto r = http.Get(path.c_str(), headers());
        take(r);
        return r;
    }
    httplib::Result post(const std::string &path, const httplib::Params &form)
    {
        // Sends the form as it stands and adds no CSRF token; callers take one from a page with
        // csrfOf, and the tests of refusals leave it out.
        auto r = http.Post(path.c_str(), headers(), form);
        take(r);
        return r;
    }
    // The CSRF token of the form on a page.
    static std::string csrfOf(const std::string &page)
    {
        // Expects the attributes in just this order and a token of lower-case hexadecimal digits.
        // A page without such a field gives an empty string, so a changed template shows up as a
        // form that is refused.
        static const QRegularExpression field(QStringLiteral("name=\"csrf\" value=\"([0-9a-f]+)\""));
        return field.match(QString::fromStdString(page)).captured(1).toStdString();
    }
};

} // namespace

// Qt Test runs the slots in the order they are declared here, with init before each. No test uses
// another's database, so a single one can be run by name.
class TestOffice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void setUpCommands();
    void rosterRowsRefusedWithReasons();
    void enrolmentCodeOnceOnly();
    void apiUploadStatusesAndVersions();
    void apiRefusals();
    void pagesLoginUploadAndList();
    void pagesSecurity();
    void bruteForceLocksOut();
    void pageEscapesPackageTexts();
    void workerKilledDuringCheck();
    void twoServersOneQueue();
    void manyClientsFewConnections();
    void resendsWaitingTogetherKeepTheirOrder();
    void driveIngestRecordsVersions();
    void postgresRestarted();
    void behindNginx();
    void zipBombsThroughTheWeb();
    void serverKilledDuringUpload();

private:
    QString package(const QString &license, int entries, int variant);
    // A database with the service's tables, a roster of `licenses` and an open campaign.
    QString officeDatabase(const QStringList &licenses);
    QString enrolCode(const QString &db, const QString &license);
    std::string token(int port, const QString &db, const QString &license);
    QJsonObject upload(int port, const std::string &token, const QByteArray &body, int expectStatus = 202);
    QJsonObject waitFinal(int port, const std::string &token, const QString &receipt);
    qint64 count(const QString &db, const char *sql);

    // One server for all tests. The restart in postgresRestarted cuts off everything connected to
    // it, which is harmless there because the tests run one after another.
    PrivateServer m_server;
    // Replaced in init; destroying the old QTemporaryDir removes the previous test's files from
    // the disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PackageMaker> m_maker;
    // Not reset between tests, so the names o1, o2 and so on don't repeat on the shared PostgreSQL
    // server.
    int m_databases = 0;
};

// A skip in this slot skips the whole class: without PostgreSQL's programs no test could make a
// database. Looking for initdb first tells a missing installation, which is a skip, from a server
// that won't start, which is a failure.
void TestOffice::initTestCase()
{
    QString error;
    if (!QFileInfo(postgresBinFolder() + QStringLiteral("/initdb")).isExecutable())
        QSKIP("PostgreSQL 15's server programs are not installed (Debian postgresql-15)");
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestOffice::cleanupTestCase()
{
    m_server.stop();
}

// Gives each test an empty folder, so rosters, packages and letters of an earlier test can't be
// picked up by mistake. The package maker works in a subfolder of it and must be opened before
// package is called.
void TestOffice::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_maker = std::make_unique<PackageMaker>();
    QString error;
    QVERIFY2(m_maker->open(m_dir->filePath(QStringLiteral("work")), &error), qPrintable(error));
}

// Makes a package file and returns its path. The file is named by the license alone, so each
// variant gets its own folder: in1/20001.ZIP and in2/20001.ZIP can exist together. Tests use
// another variant for a package of different content.
QString TestOffice::package(const QString &license, int entries, int variant)
{
    const QString out = m_dir->filePath(QStringLiteral("in%1").arg(variant));
    QDir().mkpath(out);
    QString error;
    // QVERIFY leaves a function with a plain return, which doesn't fit one that returns a value.
    // So the helpers warn here and the calling test fails on what it gets.
    if (!m_maker->make(out, license, entries, variant, &error))
        qWarning("%s", qPrintable(error));
    return out + QLatin1Char('/') + license + QStringLiteral(".ZIP");
}

// Prepares a database in the order the steps build on each other: create it, let the program make
// its tables, import the roster, open the campaign. With an empty list the roster file holds its
// heading only, for tests that bring a roster of their own.
QString TestOffice::officeDatabase(const QStringList &licenses)
{
    QString error;
    const QString name = QStringLiteral("o%1").arg(++m_databases);
    if (!m_server.createDatabase(name, &error))
        qWarning("%s", qPrintable(error));
    const QString db = m_server.conninfo(name);
    const Run init = office({QStringLiteral("init"), QStringLiteral("--db"), db});
    if (init.exitCode != 0)
        qWarning("%s", qPrintable(init.err));
    QFile roster(m_dir->filePath(QStringLiteral("roster%1.csv").arg(m_databases)));
    if (roster.open(QIODevice::WriteOnly)) {
        roster.write("면허번호,약국명,지부,분회\n");
        // For 40001 the row reads "40001,40001 약국,서울,강남", so a pharmacy's name can be told from
        // its license; pagesLoginUploadAndList looks for that name on the receipt.
        for (const QString &l : licenses)
            roster.write(QStringLiteral("%1,%1 약국,서울,강남\n").arg(l).toUtf8());
        roster.close();
    }
    // The results of this command and of the next are not looked at. A failure here shows later,
    // as a code that is not issued or an upload that is refused.
    office({QStringLiteral("roster"), QStringLiteral("import"), QStringLiteral("--db"), db, roster.fileName()});
    const QDate today = QDate::currentDate();
    // The period runs from yesterday to tomorrow, so a test that passes midnight, or a database
    // that counts days in another time zone, still falls within it. The campaign's name is the one
    // the tests later close, ingest into and look for on the upload page.
    office({QStringLiteral("campaign"), QStringLiteral("open"), QStringLiteral("--db"), db, QStringLiteral("--name"),
            QStringLiteral("2027 상반기"), QStringLiteral("--from"), today.addDays(-1).toString(Qt::ISODate),
            QStringLiteral("--to"), today.addDays(1).toString(Qt::ISODate)});
    return db;
}

// Issues a code by running the program, so the license must be on the roster of that database. The
// output is separated by tabs and the code is its second field; when the command prints nothing
// the result is empty.
QString TestOffice::enrolCode(const QString &db, const QString &license)
{
    const Run r = office({QStringLiteral("enrol"), QStringLiteral("--db"), db, QStringLiteral("--license"), license});
    return r.out.section(QLatin1Char('\t'), 1, 1);
}

// Enrols a pharmacy through the API: a code is issued on the command line and spent at once for a
// token. The server at the port must run on the same database. Any refusal gives an empty string.
std::string TestOffice::token(int port, const QString &db, const QString &license)
{
    httplib::Client c("127.0.0.1", port);
    auto r
        = c.Post("/api/v1/enrol",
                 httplib::Params {{"license", license.toStdString()}, {"code", enrolCode(db, license).toStdString()}});
    if (!r || r->status != 200)
        return {};
    return jsonOf(r->body).value(QStringLiteral("token")).toString().toStdString();
}

// Sends a package and returns the answer's JSON with the HTTP status added under "http". An
// unexpected status is only a warning, since the callers check the fields they need; a missing
// answer gives an empty object, whose "http" reads as 0. A receipt in the answer says that the
// package was received, not that it passed its check.
QJsonObject TestOffice::upload(int port, const std::string &token, const QByteArray &body, int expectStatus)
{
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    auto r = c.Post("/api/v1/submissions", httplib::Headers {{"Authorization", "Bearer " + token}},
                    std::string(body.constData(), static_cast<size_t>(body.size())), "application/zip");
    if (!r) {
        qWarning("upload: no answer (%s)", httplib::to_string(r.error()).c_str());
        return {};
    }
    if (r->status != expectStatus)
        qWarning("upload: %d %s", r->status, r->body.c_str());
    QJsonObject o = jsonOf(r->body);
    o.insert(QStringLiteral("http"), r->status);
    return o;
}

// Asks every 50 ms, for up to two minutes, until the status is neither received nor checking.
// Failed requests and other HTTP statuses are passed over, so a database restart in between
// doesn't end the waiting. When the time runs out the last state seen is returned, possibly an
// empty object, and the caller's comparison of the status fails. The port may be that of another
// server on the same database.
QJsonObject TestOffice::waitFinal(int port, const std::string &token, const QString &receipt)
{
    httplib::Client c("127.0.0.1", port);
    QElapsedTimer clock;
    clock.start();
    QJsonObject last;
    while (clock.elapsed() < 120000) {
        auto r = c.Get(("/api/v1/submissions/" + receipt.toStdString()).c_str(),
                       httplib::Headers {{"Authorization", "Bearer " + token}});
        if (r && r->status == 200) {
            last = jsonOf(r->body);
            const QString s = last.value(QStringLiteral("status")).toString();
            if (s != QStringLiteral("received") && s != QStringLiteral("checking"))
                return last;
        }
        QThread::msleep(50);
    }
    return last;
}

// Returns the first column of the first row as a number, so it serves max and plain columns as
// well as count. A failed connection, a failed query or no row gives -1, which no count can be.
// Each call opens its own connection and so sees what the service has committed, not what is still
// under way.
qint64 TestOffice::count(const QString &db, const char *sql)
{
    auto c = PgConnection::open(db);
    if (!c)
        return -1;
    auto r = c.value()->query(sql);
    return r && r->rows() > 0 ? r->number(0, 0) : -1;
}

// Takes the office's commands in the order an office uses them. It makes its database by hand, not
// with officeDatabase, because here init itself is tested and its exit code matters.
void TestOffice::setUpCommands()
{
    QString error;
    QVERIFY(m_server.createDatabase(QStringLiteral("setup"), &error));
    const QString db = m_server.conninfo(QStringLiteral("setup"));
    // Twice: the second run finds everything in place.
    for (int i = 0; i < 2; ++i) {
        const Run init = office({QStringLiteral("init"), QStringLiteral("--db"), db});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
    }
    // There are two version tables, one for the office's tables and one for the collector's. Both
    // must still stand at 1 after the second init, so repeating it applies nothing twice.
    QCOMPARE(count(db, "SELECT max(version) FROM office_schema_version"), 1);
    QCOMPARE(count(db, "SELECT max(version) FROM schema_version"), 1);
    // A roster as a workbook, then a letter per pharmacy.
    const QString book = m_dir->filePath(QStringLiteral("roster.xlsx"));
    // The name comes before the license here, while the CSV rosters of officeDatabase begin with
    // the license. The import has to go by the headings and not by position, in a workbook as in a
    // CSV.
    lxw_workbook *wb = workbook_new(QFile::encodeName(book).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    const char *cells[3][4] = {{"약국명", "면허번호", "지부", "분회"},
                               {"하나 약국", "12001", "경기", "수원"},
                               {"둘 약국", "12002", "경기", "용인"}};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 4; ++col)
            worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(col), cells[r][col], nullptr);
    }
    // libxlsxwriter writes the file only when the workbook is closed, so this must come before the
    // import.
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    const Run roster = office({QStringLiteral("roster"), QStringLiteral("import"), QStringLiteral("--db"), db, book});
    QVERIFY2(roster.exitCode == 0, qPrintable(roster.err));
    QCOMPARE(count(db, "SELECT count(*) FROM office_pharmacy WHERE chapter = '경기'"), 2);
    const QString letters = m_dir->filePath(QStringLiteral("letters.pdf"));
    const Run all = office({QStringLiteral("enrol"), QStringLiteral("--db"), db, QStringLiteral("--all"),
                            QStringLiteral("--letter"), letters});
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    // One printed line for each of the two pharmacies; the first line's code is looked for in the
    // letters below.
    QCOMPARE(all.out.count(QLatin1Char('\n')), 2);
    QVERIFY(readFile(letters).startsWith("%PDF"));
    QProcess text;
    // The "-" sends the text to standard output. The letters are checked as extracted text,
    // because inside the PDF the text may be compressed. A missing pdftotext fails the test here
    // and doesn't skip it.
    text.start(QStringLiteral("pdftotext"), {letters, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(pages.contains(QStringLiteral("12002")) && pages.contains(all.out.section(QLatin1Char('\t'), 1, 1)),
             qPrintable(pages));
    // pdftotext ends each page with a form feed, so two of them mean two pages, one letter for
    // each pharmacy.
    QCOMPARE(pages.count(QLatin1Char('\f')), 2);
    const Run noRoster = office(
        {QStringLiteral("enrol"), QStringLiteral("--db"), db, QStringLiteral("--license"), QStringLiteral("99999")});
    QCOMPARE(noRoster.exitCode, 1);
    QVERIFY2(noRoster.err.contains(QStringLiteral("명단에 없습니다")), qPrintable(noRoster.err));
    // Bad periods and a close of a campaign that is not open.
    const Run badPeriod = office({QStringLiteral("campaign"), QStringLiteral("open"), QStringLiteral("--db"), db,
                                  QStringLiteral("--name"), QStringLiteral("x"), QStringLiteral("--from"),
                                  QStringLiteral("2027-02-01"), QStringLiteral("--to"), QStringLiteral("2027-01-01")});
    // A period that ends before it begins is refused with code 1, like the other requests here
    // that the program understood but could not carry out.
    QCOMPARE(badPeriod.exitCode, 1);
    QVERIFY(badPeriod.err.contains(QStringLiteral("접수 기간")));
    const Run closeNone = office({QStringLiteral("campaign"), QStringLiteral("close"), QStringLiteral("--db"), db,
                                  QStringLiteral("--name"), QStringLiteral("없는 행사")});
    QCOMPARE(closeNone.exitCode, 1);
    const Run socketListen = office({QStringLiteral("serve"), QStringLiteral("--db"), db, QStringLiteral("--listen"),
                                     QStringLiteral("unix:/tmp/x.sock")});
    // The code is 2 here and not 1: the address to listen on is refused as an option, before any
    // service runs.
    QCOMPARE(socketListen.exitCode, 2);
    QVERIFY(socketListen.err.contains(QStringLiteral("유닉스 소켓")));
    // The audit log keeps what happened and cannot be changed.
    auto c = PgConnection::open(db);
    QVERIFY(c.ok());
    // Uses the same connection string as the program, so the refusal has to come from the database
    // itself and not from the program's own care.
    QVERIFY(!c.value()->execute("DELETE FROM office_audit").ok());
    QVERIFY(!c.value()->execute("UPDATE office_audit SET who = 'x'").ok());
}

// The good rows of a roster are kept and each bad one is named with its line and reason. The exit
// code is 1 all the same, so a script notices that something was left out.
void TestOffice::rosterRowsRefusedWithReasons()
{
    const QString db = officeDatabase({});
    const QString path = m_dir->filePath(QStringLiteral("bad.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("분회,약국명,면허번호,지부\n"
            "강남,좋은 약국,11111,서울\n"
            "강남,짧은 번호,1234,서울\n"
            "강남,,22222,서울\n"
            "강남,두 번,11111,서울\n"
            "강남,'; DROP TABLE office_pharmacy; --,33333,서울\n");
    f.close();
    const Run r = office({QStringLiteral("roster"), QStringLiteral("import"), QStringLiteral("--db"), db, path});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("3행: 면허번호 '1234'")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("4행: 약국명이 비어")));
    QVERIFY(r.err.contains(QStringLiteral("5행: 면허번호 11111이(가) 명단에 두 번")));
    QCOMPARE(count(db, "SELECT count(*) FROM office_pharmacy"), 2);
    // The name that looks like SQL is stored as plain text. That the count can be read at all
    // shows the table is still there.
    QCOMPARE(count(db, "SELECT count(*) FROM office_pharmacy WHERE name LIKE '%DROP TABLE%'"), 1);
    // Without the headings nothing is imported.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("license,name\n44444,x\n");
    f.close();
    const Run none = office({QStringLiteral("roster"), QStringLiteral("import"), QStringLiteral("--db"), db, path});
    QCOMPARE(none.exitCode, 1);
    QVERIFY(none.err.contains(QStringLiteral("'면허번호' 열이 없습니다")));
    // Still the two of the first import: a file refused as a whole neither adds rows nor removes
    // earlier ones.
    QCOMPARE(count(db, "SELECT count(*) FROM office_pharmacy"), 2);
}

void TestOffice::enrolmentCodeOnceOnly()
{
    const QString db = officeDatabase({QStringLiteral("10001"), QStringLiteral("10002")});
    ServerProcess server;
    QString error;
    // No workers are needed, because nothing is uploaded in this test.
    QVERIFY2(server.start(db, 0, &error), qPrintable(error));
    httplib::Client c("127.0.0.1", server.port());
    const std::string code = enrolCode(db, QStringLiteral("10001")).toStdString();
    // Three groups of four characters and two hyphens, 3 * 4 + 2 = 14, the shape of the
    // AAAA-AAAA-AAAA tried below.
    QCOMPARE(static_cast<int>(code.size()), 14);
    // Another pharmacy's code is not this one's.
    const std::string other = enrolCode(db, QStringLiteral("10002")).toStdString();
    // This wrong try is made against license 10001, yet its own code must still work right after
    // it: one mistake does not spend a code.
    auto wrong = c.Post("/api/v1/enrol", httplib::Params {{"license", "10001"}, {"code", other}});
    QVERIFY(wrong);
    QCOMPARE(wrong->status, 401);
    auto ok = c.Post("/api/v1/enrol", httplib::Params {{"license", "10001"}, {"code", code}});
    QVERIFY(ok);
    QCOMPARE(ok->status, 200);
    const QString tok = jsonOf(ok->body).value(QStringLiteral("token")).toString();
    // 64 hexadecimal digits are 32 bytes. The exact form matters to the next check, which looks
    // for this very text among the stored hashes and must not find it.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(tok).hasMatch());
    // Only hashes are kept.
    QCOMPARE(count(db, "SELECT count(*) FROM office_token WHERE encode(token_hash, 'hex') = '" + tok.toUtf8() + "'"),
             0);
    // Used once: the same code again is refused.
    auto again = c.Post("/api/v1/enrol", httplib::Params {{"license", "10001"}, {"code", code}});
    QVERIFY(again);
    QCOMPARE(again->status, 401);
    // A code tried wrongly kCodeTries times is spent, even when the right one comes next.
    const std::string fresh = enrolCode(db, QStringLiteral("10002")).toStdString();
    // The guesses have the right shape, so they count as wrong codes and not as malformed ones.
    // Five use up the tries, and the sixth request, with the true code, is answered 401 like the
    // others.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(c.Post("/api/v1/enrol", httplib::Params {{"license", "10002"}, {"code", "AAAA-AAAA-AAAA"}})->status,
                 401);
    QCOMPARE(c.Post("/api/v1/enrol", httplib::Params {{"license", "10002"}, {"code", fresh}})->status, 401);
    // An expired code.
    const std::string expired = enrolCode(db, QStringLiteral("10002")).toStdString();
    auto conn = PgConnection::open(db);
    QVERIFY(conn.ok());
    // Moves the expiry of all codes into the past, since a test can't wait for it. The code then
    // fails although it was never tried before.
    QVERIFY(conn.value()->execute("UPDATE office_enrolment SET expires_at = now() - interval '1 day'").ok());
    QCOMPARE(c.Post("/api/v1/enrol", httplib::Params {{"license", "10002"}, {"code", expired}})->status, 401);
    // Nine refusals were sent above: one with another pharmacy's code, one with a used code, five
    // guesses, one with a spent code and one with an expired one. At least seven of them must be
    // in the audit log.
    QVERIFY(count(db, "SELECT count(*) FROM office_audit WHERE action = 'enrol failed'") >= 7);
    QVERIFY(server.terminate());
}

// Follows one pharmacy through a first package, a changed one and the same one again, then lets a
// second pharmacy try to reach them. The counts depend on this order, because each step adds to
// the tables of the step before.
void TestOffice::apiUploadStatusesAndVersions()
{
    const QStringList licenses {QStringLiteral("20001"), QStringLiteral("20002")};
    const QString db = officeDatabase(licenses);
    ServerProcess server;
    QString error;
    QVERIFY2(server.start(db, 2, &error), qPrintable(error));
    const std::string tok = token(server.port(), db, licenses[0]);
    QVERIFY(!tok.empty());

    const QByteArray first = readFile(package(licenses[0], 30, 1));
    QJsonObject r = upload(server.port(), tok, first);
    QCOMPARE(r.value(QStringLiteral("http")).toInt(), 202);
    const QString receipt1 = r.value(QStringLiteral("receipt")).toString();
    QVERIFY(!receipt1.isEmpty());
    // Only the end of the address is compared, as its beginning depends on the public address the
    // server works with.
    QVERIFY(
        r.value(QStringLiteral("status_url")).toString().endsWith(QStringLiteral("/api/v1/submissions/") + receipt1));
    QJsonObject s = waitFinal(server.port(), tok, receipt1);
    QCOMPARE(s.value(QStringLiteral("status")).toString(), QStringLiteral("stored"));
    QCOMPARE(s.value(QStringLiteral("entries")).toInt(), 30);
    QCOMPARE(s.value(QStringLiteral("version")).toInt(), 1);
    QVERIFY(s.value(QStringLiteral("replaced_version")).isNull());
    // The collector's store holds it, with the same total.
    QCOMPARE(count(db, "SELECT count(*) FROM entry"), 30);
    // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2^53, so the cast
    // loses nothing for totals of this size.
    QCOMPARE(count(db, "SELECT amount_total FROM package"),
             static_cast<qint64>(s.value(QStringLiteral("total")).toDouble()));

    // A different package: version 2, which replaced version 1; both stay listed.
    const QByteArray second = readFile(package(licenses[0], 12, 2));
    const QString receipt2 = upload(server.port(), tok, second).value(QStringLiteral("receipt")).toString();
    s = waitFinal(server.port(), tok, receipt2);
    QCOMPARE(s.value(QStringLiteral("status")).toString(), QStringLiteral("stored"));
    QCOMPARE(s.value(QStringLiteral("version")).toInt(), 2);
    QCOMPARE(s.value(QStringLiteral("replaced_version")).toInt(), 1);
    // The collector's store holds only the latest package, so the 30 lines of the first are gone
    // and 12 remain. The versions are counted apart, and there both stay.
    QCOMPARE(count(db, "SELECT count(*) FROM entry"), 12);
    QCOMPARE(count(db, "SELECT count(*) FROM office_version"), 2);
    // The same file again is unchanged and makes no version.
    const QString receipt3 = upload(server.port(), tok, second).value(QStringLiteral("receipt")).toString();
    s = waitFinal(server.port(), tok, receipt3);
    // The check finds the content already stored, so the submission gets a receipt and a final
    // status of its own but no version: the count stays at 2.
    QCOMPARE(s.value(QStringLiteral("status")).toString(), QStringLiteral("unchanged"));
    QCOMPARE(count(db, "SELECT count(*) FROM office_version"), 2);
    // The first version can still be downloaded, byte for byte.
    httplib::Client c("127.0.0.1", server.port());
    const httplib::Headers auth {{"Authorization", "Bearer " + tok}};
    auto archive = c.Get(("/api/v1/submissions/" + receipt1.toStdString() + "/archive").c_str(), auth);
    QVERIFY(archive);
    QCOMPARE(archive->status, 200);
    QVERIFY(QByteArray::fromStdString(archive->body) == first);
    // The office lists the versions and downloads any of them.
    const Run versions
        = office({QStringLiteral("versions"), QStringLiteral("--db"), db, QStringLiteral("--license"), licenses[0]});
    QCOMPARE(versions.exitCode, 0);
    QCOMPARE(versions.out.count(QLatin1Char('\n')), 3);
    QVERIFY(versions.out.contains(receipt2 + QLatin1Char('\t')));
    QVERIFY(versions.out.contains(QStringLiteral("정산에 쓰임")));
    const QString kept = m_dir->filePath(QStringLiteral("kept.zip"));
    // Here --receipt with --out writes that version's archive to a file. It must equal the
    // uploaded bytes, as the download through the API did.
    QCOMPARE(office({QStringLiteral("versions"), QStringLiteral("--db"), db, QStringLiteral("--receipt"), receipt1,
                     QStringLiteral("--out"), kept})
                 .exitCode,
             0);
    QVERIFY(readFile(kept) == first);
    // The list has all three, newest first.
    auto list = c.Get("/api/v1/submissions", auth);
    QVERIFY(list);
    const QJsonArray items = jsonOf(list->body).value(QStringLiteral("submissions")).toArray();
    QCOMPARE(items.size(), 3);
    // The third receipt belongs to the unchanged upload, so the list shows submissions and not
    // only versions.
    QCOMPARE(items.at(0).toObject().value(QStringLiteral("receipt")).toString(), receipt3);

    // Another pharmacy sees none of them, and its own package cannot carry this one's license.
    const std::string tok2 = token(server.port(), db, licenses[1]);
    const httplib::Headers auth2 {{"Authorization", "Bearer " + tok2}};
    // The answer is 404, as for a receipt that doesn't exist, so another pharmacy can't learn from
    // it that the number is in use.
    QCOMPARE(c.Get(("/api/v1/submissions/" + receipt1.toStdString()).c_str(), auth2)->status, 404);
    QCOMPARE(c.Get(("/api/v1/submissions/" + receipt1.toStdString() + "/archive").c_str(), auth2)->status, 404);
    QCOMPARE(jsonOf(c.Get("/api/v1/submissions", auth2)->body).value(QStringLiteral("submissions")).toArray().size(),
             0);
    // The package carries the license of the first pharmacy while the token is the second's. The
    // upload still gets a receipt; the mismatch is found in the check, so the refusal shows in the
    // status and its reasons.
    const QString foreign = upload(server.port(), tok2, first).value(QStringLiteral("receipt")).toString();
    s = waitFinal(server.port(), tok2, foreign);
    QCOMPARE(s.value(QStringLiteral("status")).toString(), QStringLiteral("refused"));
    QVERIFY(!s.value(QStringLiteral("reasons")).toArray().isEmpty());
    // The refused package changed nothing: the one row is still the first pharmacy's second
    // package.
    QCOMPARE(count(db, "SELECT count(*) FROM package"), 1);
    // Each upload was checked once.
    QCOMPARE(count(db, "SELECT max(attempts) FROM office_submission"), 1);
    QVERIFY(count(db, "SELECT count(*) FROM office_audit WHERE action = 'version replaced'") == 1);
    QVERIFY(server.terminate());
}

// Each refusal here comes before anything is stored, so the submissions are counted as 0 after
// them. The limit is set to 1 MB to make the size in the message predictable.
void TestOffice::apiRefusals()
{
    const QString db = officeDatabase({QStringLiteral("30001")});
    ServerProcess server;
    QString error;
    QVERIFY2(server.start(db, 1, &error, {QStringLiteral("--max-upload-mb"), QStringLiteral("1")}), qPrintable(error));
    const std::string tok = token(server.port(), db, QStringLiteral("30001"));
    const QByteArray body = readFile(package(QStringLiteral("30001"), 5, 1));
    httplib::Client c("127.0.0.1", server.port());
    // No token, a wrong one, and SQL for a token: 401 and nothing stored.
    for (const std::string &header :
         {std::string(), std::string("Bearer ") + std::string(64, 'a'), std::string("Bearer ' OR '1'='1")}) {
        // The empty string stands for a request with no Authorization header at all, which differs
        // from a header without a value.
        httplib::Headers h;
        if (!header.empty())
            h.emplace("Authorization", header);
        auto r = c.Post("/api/v1/submissions", h, std::string(body.constData(), static_cast<size_t>(body.size())),
                        "application/zip");
        QVERIFY(r);
        QCOMPARE(r->status, 401);
        QVERIFY(jsonOf(r->body).value(QStringLiteral("error")).toString().contains(QStringLiteral("토큰")));
    }
    // Over the limit, told by the length before a byte of the body is sent.
    const QByteArray big = "POST /api/v1/submissions HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
        + QByteArray::fromStdString(tok) + "\r\nContent-Type: application/zip\r\nContent-Length: 5000000000\r\n\r\n";
    // Only the head is sent, announcing 5,000,000,000 bytes. A server that waited for the body
    // would stay silent, rawExchange would give up after 10 seconds with an empty answer, and the
    // next line would fail.
    const QByteArray answer = rawExchange(server.port(), big);
    QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
    QVERIFY(QString::fromUtf8(answer).contains(QStringLiteral("1MB를 넘습니다")));
    QCOMPARE(count(db, "SELECT count(*) FROM office_submission"), 0);
    // Outside the campaign's period: the reason, and nothing stored.
    QCOMPARE(office({QStringLiteral("campaign"), QStringLiteral("close"), QStringLiteral("--db"), db,
                     QStringLiteral("--name"), QStringLiteral("2027 상반기")})
                 .exitCode,
             0);
    // Passing 403 keeps the helper from warning about a refusal that is wanted. The same token and
    // package would be accepted while the campaign is open.
    QJsonObject closed = upload(server.port(), tok, body, 403);
    QCOMPARE(closed.value(QStringLiteral("http")).toInt(), 403);
    QVERIFY(closed.value(QStringLiteral("error")).toString().contains(QStringLiteral("마감")));
    QCOMPARE(count(db, "SELECT count(*) FROM office_submission"), 0);
    QVERIFY(server.terminate());
}

// Goes the way of a person with a browser: from the setup page with a code from the letter to the
// upload, the list, the receipt and the logout. The Browser carries the session from step to step.
void TestOffice::pagesLoginUploadAndList()
{
    const QString db = officeDatabase({QStringLiteral("40001")});
    ServerProcess server;
    QString error;
    QVERIFY2(server.start(db, 1, &error), qPrintable(error));
    Browser b(server.port());
    auto first = b.get("/submissions");
    QVERIFY(first);
    // Without a login the page answers with a redirect and not with an error.
    QCOMPARE(first->status, 303);
    auto setup = b.get("/setup");
    QCOMPARE(setup->status, 200);
    QVERIFY(QString::fromStdString(setup->body).contains(QStringLiteral("등록 코드")));
    // The session given out before any login. It is kept to show that a completed setup replaces
    // it.
    const std::string anonymous = b.sid;
    QCOMPARE(static_cast<int>(anonymous.size()), 64);
    // The cookie's attributes (the public address here is plain 127.0.0.1: no Secure).
    QVERIFY(setup->get_header_value("Set-Cookie").find("HttpOnly; SameSite=Strict") != std::string::npos);
    const std::string code = enrolCode(db, QStringLiteral("40001")).toStdString();
    // Setup spends the enrolment code, sets the password and logs in at once: the upload page
    // opens right after it without a login form.
    auto done = b.post("/setup",
                       {{"csrf", Browser::csrfOf(setup->body)},
                        {"license", "40001"},
                        {"code", code},
                        {"password", "correct horse battery"},
                        {"password2", "correct horse battery"}});
    QVERIFY(done);
    QCOMPARE(done->status, 303);
    QVERIFY(b.sid != anonymous);
    auto page = b.get("/upload");
    QCOMPARE(page->status, 200);
    QVERIFY(QString::fromStdString(page->body).contains(QStringLiteral("2027 상반기")));
    const QByteArray zip = readFile(package(QStringLiteral("40001"), 7, 1));
    httplib::MultipartFormDataItems items {
        {"csrf", Browser::csrfOf(page->body), "", ""},
        {"package", std::string(zip.constData(), static_cast<size_t>(zip.size())), "40001.ZIP", "application/zip"}};
    // Browser's post sends plain forms only, so the multipart upload goes through its client
    // directly. The session must then be passed by hand, and a cookie in this answer would not be
    // taken over.
    auto sent = b.http.Post("/upload", b.headers(), items);
    QVERIFY(sent);
    QCOMPARE(sent->status, 303);
    const std::string receiptPath = sent->get_header_value("Location");
    // The address is a path and not a full URL, so it can be given to get as it is.
    QVERIFY(receiptPath.rfind("/submissions/", 0) == 0);
    // The receipt page tells the status; the list shows it with its version once stored.
    QElapsedTimer clock;
    clock.start();
    std::string list;
    // The upload is answered before the check, so the list is read again until the package shows
    // as stored, for a minute at most.
    while (clock.elapsed() < 60000) {
        list = b.get("/submissions")->body;
        if (QString::fromStdString(list).contains(QStringLiteral("저장됨")))
            break;
        QThread::msleep(50);
    }
    QVERIFY(QString::fromStdString(list).contains(QStringLiteral("1판")));
    auto receipt = b.get(receiptPath);
    QCOMPARE(receipt->status, 200);
    QVERIFY(QString::fromStdString(receipt->body).contains(QStringLiteral("접수증")));
    QVERIFY(QString::fromStdString(receipt->body).contains(QStringLiteral("40001 약국")));
    // Its lines as the collector's store holds them, with their totals.
    const QString receiptPage = QString::fromStdString(receipt->body);
    QVERIFY(receiptPage.contains(QStringLiteral("반품 품목")));
    // One such cell for each line of the package, and it was made with 7 entries.
    QCOMPARE(receiptPage.count(QStringLiteral("<td data-label=\"약품명\">")), 7);
    QVERIFY(receiptPage.contains(PackageMaker::companies().at(1)));
    QVERIFY(receiptPage.contains(QStringLiteral("합계 (7품목)")));
    // Logged out: the session is gone.
    const std::string before = b.sid;
    QCOMPARE(b.post("/logout", {{"csrf", Browser::csrfOf(receipt->body)}})->status, 303);
    // The answer to the logout may have changed the browser's cookie. Putting the old one back
    // shows that the server itself has ended the session and not just the browser.
    b.sid = before;
    QCOMPARE(b.get("/submissions")->status, 303);
    QVERIFY(server.terminate());
}

void TestOffice::pagesSecurity()
{
    const QString db = officeDatabase({QStringLiteral("50001"), QStringLiteral("50002")});
    ServerProcess server;
    QString error;
    // With an https public address the cookie must be marked Secure, even though the test talks
    // plain HTTP to the port. Browser sends the cookie back whatever its attributes say.
    QVERIFY2(server.start(db, 1, &error, {QStringLiteral("--public-url"), QStringLiteral("https://office.example")}),
             qPrintable(error));
    // Pharmacy 50002 has a submission.
    const std::string tok2 = token(server.port(), db, QStringLiteral("50002"));
    const QString receipt2 = upload(server.port(), tok2, readFile(package(QStringLiteral("50002"), 3, 1)))
                                 .value(QStringLiteral("receipt"))
                                 .toString();
    QVERIFY(!receipt2.isEmpty());

    // Session fixation: an id planted before login is not the one after it, and stays anonymous.
    Browser b(server.port());
    auto setup = b.get("/setup");
    QVERIFY(setup->get_header_value("Set-Cookie").find("; Secure") != std::string::npos);
    const std::string planted = b.sid;
    // A POST without its CSRF token, or with another session's, is refused.
    const std::string code = enrolCode(db, QStringLiteral("50001")).toStdString();
    const httplib::Params form {
        {"license", "50001"}, {"code", code}, {"password", "0123456789ab"}, {"password2", "0123456789ab"}};
    // The refused form must not spend the enrolment code: the same code is sent again below, with
    // the token, and is accepted.
    QCOMPARE(b.post("/setup", form)->status, 403);
    httplib::Params withCsrf = form;
    withCsrf.emplace("csrf", Browser::csrfOf(setup->body));
    QCOMPARE(b.post("/setup", withCsrf)->status, 303);
    QVERIFY(b.sid != planted);
    Browser attacker(server.port());
    attacker.sid = planted;
    // 303 is the answer for a visitor who is not logged in, so the id known before the login
    // gained nothing from it.
    QCOMPARE(attacker.get("/submissions")->status, 303);
    // Another pharmacy's receipt page, its archive, and guessed receipts: not found.
    for (const std::string &path :
         {"/submissions/" + receipt2.toStdString(), "/submissions/" + receipt2.toStdString() + "/archive",
          std::string("/submissions/2027-0000001-0000")}) {
        auto r = b.get(path);
        QVERIFY(r);
        QCOMPARE(r->status, 404);
    }
    // An upload form without its token.
    const QByteArray zip = readFile(package(QStringLiteral("50001"), 3, 2));
    httplib::MultipartFormDataItems items {
        {"package", std::string(zip.constData(), static_cast<size_t>(zip.size())), "50001.ZIP", "application/zip"}};
    // The session is valid and logged in; only the csrf field is missing. So the 403 is due to the
    // token alone, and the count below shows that nothing was stored.
    QCOMPARE(b.http.Post("/upload", b.headers(), items)->status, 403);
    QCOMPARE(count(db, "SELECT count(*) FROM office_submission WHERE license = '50001'"), 0);
    // Paths outside the static folder.
    for (const char *path : {"/static/../../../../etc/passwd", "/static/%2e%2e/%2e%2e/etc/passwd",
                             "/static/..%2f..%2fetc%2fpasswd", "/static/style.css/../../officeserver.cpp"}) {
        auto r = b.get(path);
        QVERIFY(r);
        QVERIFY2(r->status == 404 || r->status == 400, path);
        // The password file of a Linux system has a line beginning with root:, so its absence
        // shows the content did not leak, whatever the status says.
        QVERIFY(r->body.find("root:") == std::string::npos);
    }
    // A page that must be found: without it, the refusals above would also pass if the static
    // folder were not served at all.
    QCOMPARE(b.get("/static/style.css")->status, 200);
    // SQL in every field of the login form.
    Browser sql(server.port());
    auto login = sql.get("/login");
    // Each text goes into both fields and must end as an ordinary failed login, 401 and not a
    // server error. One token serves all three tries, as a failed login keeps the session's token
    // valid.
    for (const char *evil : {"' OR '1'='1", "50001'--", "1; DROP TABLE office_pharmacy"}) {
        auto r = sql.post("/login", {{"csrf", Browser::csrfOf(login->body)}, {"license", evil}, {"password", evil}});
        QVERIFY(r);
        QCOMPARE(r->status, 401);
    }
    QCOMPARE(count(db, "SELECT count(*) FROM office_pharmacy"), 2);
    QVERIFY(server.terminate());
}

// The guesses come from a browser other than the one that set the password, and the lock is kept
// with the pharmacy in the database.
void TestOffice::bruteForceLocksOut()
{
    const QString db = officeDatabase({QStringLiteral("60001")});
    ServerProcess server;
    QString error;
    QVERIFY2(server.start(db, 0, &error), qPrintable(error));
    Browser b(server.port());
    auto setup = b.get("/setup");
    QCOMPARE(b.post("/setup",
                    {{"csrf", Browser::csrfOf(setup->body)},
                     {"license", "60001"},
                     {"code", enrolCode(db, QStringLiteral("60001")).toStdString()},
                     {"password", "the right password"},
                     {"password2", "the right password"}})
                 ->status,
             303);
    Browser guesser(server.port());
    auto login = guesser.get("/login");
    const std::string csrf = Browser::csrfOf(login->body);
    // The first four wrong passwords are answered 401; the fifth sets the lock and is itself
    // answered 429.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(guesser.post("/login", {{"csrf", csrf}, {"license", "60001"}, {"password", "guess"}})->status, 401);
    QCOMPARE(guesser.post("/login", {{"csrf", csrf}, {"license", "60001"}, {"password", "guess"}})->status, 429);
    // Locked: the right password does not open it now.
    auto right = guesser.post("/login", {{"csrf", csrf}, {"license", "60001"}, {"password", "the right password"}});
    QCOMPARE(right->status, 429);
    QVERIFY(QString::fromStdString(right->body).contains(QStringLiteral("잠겼습니다")));
    // One entry although two requests were answered 429: the try during the lock does not count as
    // another lockout.
    QCOMPARE(count(db, "SELECT count(*) FROM office_audit WHERE action = 'lockout'"), 1);
    // Once the lock has passed, the right password logs in.
    auto c = PgConnection::open(db);
    QVERIFY(c.ok());
    // Moves the end of the lock into the past, since waiting for it would take too long. The row
    // stays otherwise as the guesses left it.
    QVERIFY(c.value()->execute("UPDATE office_pharmacy SET locked_until = now() - interval '1 second'").ok());
    QCOMPARE(guesser.post("/login", {{"csrf", csrf}, {"license", "60001"}, {"password", "the right password"}})->status,
             303);
    QVERIFY(server.terminate());
}

// Texts reach the pages from two sources outside the service, the roster's names and the member
// names inside an uploaded archive. Both are filled with markup here and must come out as text.
void TestOffice::pageEscapesPackageTexts()
{
    const QString db = officeDatabase({});
    const QString path = m_dir->filePath(QStringLiteral("evil.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Inside a quoted CSV field two quotation marks stand for one, so the imported name is
    // <script>alert(1)</script> "&' 약국, with all five characters that matter in HTML.
    f.write("면허번호,약국명,지부,분회\n70001,\"<script>alert(1)</script> \"\"&' 약국\",서울,강남\n");
    f.close();
    QCOMPARE(office({QStringLiteral("roster"), QStringLiteral("import"), QStringLiteral("--db"), db, path}).exitCode,
             0);
    ServerProcess server;
    QString error;
    QVERIFY2(server.start(db, 1, &error), qPrintable(error));
    Browser b(server.port());
    auto setup = b.get("/setup");
    QCOMPARE(b.post("/setup",
                    {{"csrf", Browser::csrfOf(setup->body)},
                     {"license", "70001"},
                     {"code", enrolCode(db, QStringLiteral("70001")).toStdString()},
                     {"password", "0123456789ab"},
                     {"password2", "0123456789ab"}})
                 ->status,
             303);
    // A hostile archive whose member is named with markup: refused, and its reason shown escaped.
    auto page = b.get("/upload");
    const QString work = m_dir->filePath(QStringLiteral("evil"));
    QDir().mkpath(work);
    QByteArray zip;
    {
        const QString zipPath = work + QStringLiteral("/70001.ZIP");
        int code = 0;
        zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        QVERIFY(za);
        // libzip reads the buffer only when the archive is closed, and the final 0 leaves the
        // memory with the caller, so the data must live until then.
        static const char data[] = "x";
        zip_source_t *src = zip_source_buffer(za, data, 1, 0);
        QVERIFY(zip_file_add(za, "<img src=x onerror=\"alert('&')\">.mdb", src, ZIP_FL_ENC_UTF_8) >= 0);
        QCOMPARE(zip_close(za), 0);
        zip = readFile(zipPath);
    }
    httplib::MultipartFormDataItems items {
        {"csrf", Browser::csrfOf(page->body), "", ""},
        {"package", std::string(zip.constData(), static_cast<size_t>(zip.size())), "70001.ZIP", "application/zip"}};
    auto sent = b.http.Post("/upload", b.headers(), items);
    // The upload is taken like any other. The refusal, which names the member, comes from the
    // check and has to be waited for.
    QCOMPARE(sent->status, 303);
    QElapsedTimer clock;
    clock.start();
    std::string list;
    while (clock.elapsed() < 60000) {
        list = b.get("/submissions")->body;
        if (QString::fromStdString(list).contains(QStringLiteral("거부됨")))
            break;
        QThread::msleep(50);
    }
    QVERIFY(QString::fromStdString(list).contains(QStringLiteral("거부됨")));
    // Both pages show the name and the reason, so both are searched. The raw tags must not occur
    // anywhere, so a script tag without attributes, or any image, added to these templates would
    // fail here too. Escaped, the equals sign becomes &#61; and the apostrophe &#39;.
    for (const std::string &body : {list, b.get(sent->get_header_value("Location"))->body}) {
        QVERIFY(body.find("<script>") == std::string::npos);
        QVERIFY(body.find("<img") == std::string::npos);
        QVERIFY(body.find("&lt;script&gt;alert(1)&lt;/script&gt; &quot;&amp;&#39; 약국") != std::string::npos);
        QVERIFY(body.find("onerror&#61;&quot;alert(&#39;&amp;&#39;)&quot;") != std::string::npos);
    }
    QVERIFY(server.terminate());
}

// The package has 60,000 entries so that its check lasts long enough to be caught in the middle.
void TestOffice::workerKilledDuringCheck()
{
    const QString db = officeDatabase({QStringLiteral("80001")});
    const QByteArray body = readFile(package(QStringLiteral("80001"), 60000, 1));
    QString error;
    std::string tok;
    QString receipt;
    {
        ServerProcess server;
        QVERIFY2(server.start(db, 1, &error), qPrintable(error));
        tok = token(server.port(), db, QStringLiteral("80001"));
        receipt = upload(server.port(), tok, body).value(QStringLiteral("receipt")).toString();
        QVERIFY(!receipt.isEmpty());
        // Killed while the worker has it.
        QElapsedTimer clock;
        clock.start();
        // Reads the table directly every 5 ms, to kill the server as soon as a worker has marked
        // the package. Should the check be over sooner, the test goes on, and the next count
        // allows for that.
        while (clock.elapsed() < 60000
               && count(db, "SELECT count(*) FROM office_submission WHERE status = 'checking'") == 0)
            QThread::msleep(5);
        server.kill();
    }
    const qint64 stored = count(db, "SELECT count(*) FROM office_version");
    // 0 when the kill came before the worker's result was committed, 1 when it came after. Either
    // is right; what matters is that the new server brings it to exactly 1.
    QVERIFY(stored == 0 || stored == 1);
    // A new server takes it again and it ends stored, once.
    ServerProcess again;
    QVERIFY2(again.start(db, 1, &error), qPrintable(error));
    // The token and the receipt are in the database, not in the server that gave them out, so both
    // still work with the new process on another port.
    const QJsonObject s = waitFinal(again.port(), tok, receipt);
    QCOMPARE(s.value(QStringLiteral("status")).toString(), QStringLiteral("stored"));
    QCOMPARE(s.value(QStringLiteral("entries")).toInt(), 60000);
    QCOMPARE(count(db, "SELECT count(*) FROM office_version"), 1);
    QCOMPARE(count(db, "SELECT count(*) FROM entry"), 60000);
    QVERIFY(again.terminate());
}

// Four workers in two processes share one queue in the database. The pharmacies alternate between
// the servers, so each server receives six of the packages.
void TestOffice::twoServersOneQueue()
{
    QStringList licenses;
    for (int i = 0; i < 12; ++i)
        licenses.append(QString::number(81000 + i));
    const QString db = officeDatabase(licenses);
    ServerProcess one;
    ServerProcess two;
    QString error;
    QVERIFY2(one.start(db, 2, &error), qPrintable(error));
    QVERIFY2(two.start(db, 2, &error), qPrintable(error));
    QList<std::pair<std::string, QString>> sent;
    for (int i = 0; i < licenses.size(); ++i) {
        const int port = i % 2 == 0 ? one.port() : two.port();
        const std::string tok = token(port, db, licenses[i]);
        const QString receipt
            = upload(port, tok, readFile(package(licenses[i], 200, 1))).value(QStringLiteral("receipt")).toString();
        QVERIFY(!receipt.isEmpty());
        sent.append({tok, receipt});
    }
    // All are asked of the first server, also those sent to the second, because the status comes
    // from the shared database.
    for (const auto &[tok, receipt] : sent)
        QCOMPARE(waitFinal(one.port(), tok, receipt).value(QStringLiteral("status")).toString(),
                 QStringLiteral("stored"));
    // No package was taken twice: a second worker picking up the same one would have raised its
    // attempts to 2. The entries must add up to 12 * 200 = 2400.
    QCOMPARE(count(db, "SELECT max(attempts) FROM office_submission"), 1);
    QCOMPARE(count(db, "SELECT count(*) FROM office_version"), licenses.size());
    QCOMPARE(count(db, "SELECT count(*) FROM entry"), 200 * licenses.size());
    QVERIFY(one.terminate());
    QVERIFY(two.terminate());
}

void TestOffice::manyClientsFewConnections()
{
    // More clients at once than the service keeps database connections (24), each sending
    // several packages: all are received and stored, and the database serves no more sessions
    // than the requests' connections and the workers' own.
    constexpr int clients = 48;
    constexpr int rounds = 3;
    QStringList licenses;
    for (int i = 0; i < clients; ++i)
        licenses.append(QString::number(83000 + i));
    const QString db = officeDatabase(licenses);
    ServerProcess server;
    QString error;
    // One HTTP thread for each client, so the requests really run side by side and compete for the
    // database connections, not for a thread.
    QVERIFY2(server.start(db, 2, &error, {QStringLiteral("--threads"), QString::number(clients)}), qPrintable(error));
    std::vector<std::string> tokens;
    std::vector<QByteArray> bodies;
    for (const QString &l : licenses) {
        tokens.push_back(token(server.port(), db, l));
        bodies.push_back(readFile(package(l, 5, 1)));
    }
    // Sized before the threads start, and thread i touches only element i, so no lock is needed.
    std::vector<QStringList> receipts(clients);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < rounds; ++k) {
                httplib::Client c("127.0.0.1", server.port());
                c.set_read_timeout(60, 0);
                auto r = c.Post("/api/v1/submissions", httplib::Headers {{"Authorization", "Bearer " + tokens[i]}},
                                std::string(bodies[i].constData(), static_cast<size_t>(bodies[i].size())),
                                "application/zip");
                // No check macros are used inside the threads. A failed upload simply leaves its
                // receipt out, and the number of receipts is compared after all threads have been
                // joined.
                if (r && r->status == 202)
                    receipts[i].append(jsonOf(r->body).value(QStringLiteral("receipt")).toString());
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const qint64 sessions = count(db,
                                  "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                  "backend_type = 'client backend' AND pid <> pg_backend_pid()");
    // At most 24 connections for the requests and one for each of the 2 workers. The query leaves
    // out its own session by its pid, since count opens one more.
    QVERIFY2(sessions >= 1 && sessions <= 24 + 2, qPrintable(QString::number(sessions)));
    for (int i = 0; i < clients; ++i) {
        QCOMPARE(receipts[i].size(), rounds);
        for (const QString &r : receipts[i]) {
            const QString status = waitFinal(server.port(), tokens[i], r).value(QStringLiteral("status")).toString();
            // Each client sends the same package three times. The one checked first is stored and
            // the others are unchanged, so 48 * 3 = 144 uploads end in 48 versions.
            QVERIFY2(status == QStringLiteral("stored") || status == QStringLiteral("unchanged"), qPrintable(status));
        }
    }
    QCOMPARE(count(db, "SELECT count(*) FROM office_version"), clients);
    QVERIFY(server.terminate());
}

// The 20,000 entries make it likely that the restart meets the worker at its work. The test holds
// whichever moment it hits, since it looks only at the end state.
void TestOffice::postgresRestarted()
{
    const QString db = officeDatabase({QStringLiteral("90001")});
    ServerProcess server;
    QString error;
    QVERIFY2(server.start(db, 1, &error), qPrintable(error));
    const std::string tok = token(server.port(), db, QStringLiteral("90001"));
    const QString r1 = upload(server.port(), tok, readFile(package(QStringLiteral("90001"), 20000, 1)))
                           .value(QStringLiteral("receipt"))
                           .toString();
    QVERIFY(!r1.isEmpty());
    // The server restarts while the package may be in its check or its store.
    QVERIFY2(m_server.restart(&error), qPrintable(error));
    // The first request after it is answered: no connection from before the restart is used.
    httplib::Client c("127.0.0.1", server.port());
    // Sent once, without a retry: the service must notice by itself that its kept connections are
    // dead before it uses one for this request.
    auto listed = c.Get("/api/v1/submissions", httplib::Headers {{"Authorization", "Bearer " + tok}});
    QVERIFY(listed);
    QCOMPARE(listed->status, 200);
    // The service answers again without a restart of its own, and the package ends stored once.
    QJsonObject s = waitFinal(server.port(), tok, r1);
    QCOMPARE(s.value(QStringLiteral("status")).toString(), QStringLiteral("stored"));
    QCOMPARE(count(db, "SELECT count(*) FROM entry"), 20000);
    QCOMPARE(count(db, "SELECT count(*) FROM office_version"), 1);
    // A second, small package shows that the worker also goes on to new work and did not just
    // finish the interrupted one.
    const QString r2 = upload(server.port(), tok, readFile(package(QStringLiteral("90001"), 5, 2)))
                           .value(QStringLiteral("receipt"))
                           .toString();
    s = waitFinal(server.port(), tok, r2);
    QCOMPARE(s.value(QStringLiteral("status")).toString(), QStringLiteral("stored"));
    // Every submission told stored is in the collector's store as its latest version.
    QCOMPARE(count(db,
                   "SELECT count(*) FROM office_submission s JOIN office_version v ON v.submission_id = s.id "
                   "WHERE s.status = 'stored'"),
             2);
    // Joined by the archive's SHA-256, this shows that the collector's store holds the second
    // package itself and not merely some package of this pharmacy.
    QCOMPARE(count(db,
                   "SELECT count(*) FROM package p JOIN office_submission s ON s.sha256 = p.sha256 WHERE "
                   "s.receipt = '"
                       + r2.toUtf8() + "'"),
             1);
    QVERIFY(server.terminate());
}

namespace {

// Binding to port 0 makes the system choose a port, which getsockname then tells. The socket is
// closed before returning because nginx has to bind the port itself. A failure gives 0.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

} // namespace

void TestOffice::behindNginx()
{
    if (!QFileInfo(QStringLiteral("/usr/sbin/nginx")).isExecutable())
        QSKIP("nginx is not installed (Debian nginx-light)");
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("openssl is not installed (Debian openssl)");
    const QString db = officeDatabase({QStringLiteral("95001")});
    ServerProcess server;
    QString error;
    // The public address makes the service write https links and Secure cookies although it speaks
    // plain HTTP to nginx itself. The limit of 1 MB is the one the oversized upload below runs
    // into.
    QVERIFY2(server.start(db, 1, &error,
                          {QStringLiteral("--public-url"), QStringLiteral("https://127.0.0.1"),
                           QStringLiteral("--max-upload-mb"), QStringLiteral("1")}),
             qPrintable(error));
    // A self-signed certificate for 127.0.0.1.
    const QString dir = m_dir->filePath(QStringLiteral("nginx"));
    // nginx makes the last folder of each temporary path itself but not its parents, so temp has
    // to exist before it starts.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/temp")));
    const QString cert = dir + QStringLiteral("/cert.pem");
    const QString key = dir + QStringLiteral("/key.pem");
    QProcess openssl;
    // The address is also given as a subjectAltName, since the client connects by IP address and
    // verifies the certificate against it. -nodes leaves the key without a passphrase, which nginx
    // would otherwise ask for.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    // The site file as it ships, on this test's ports and certificate.
    QString site
        = QString::fromUtf8(readFile(testpaths::source(QStringLiteral("packaging/office/stockreturn-office.nginx"))));
    QVERIFY(!site.isEmpty());
    const int tlsPort = freePort();
    const int plainPort = freePort();
    // These replacements look for the exact text of the shipped file. One that finds nothing
    // changes nothing and reports nothing, so a reworded listen line or path there has to be
    // followed here. The IPv6 lines are dropped and the standard ports replaced, as ports below
    // 1024 normally need root.
    site.replace(QStringLiteral("127.0.0.1:8470"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    site.replace(QStringLiteral("listen [::]:80;"), QString());
    site.replace(QStringLiteral("listen [::]:443 ssl http2;"), QString());
    site.replace(QStringLiteral("listen 80;"), QStringLiteral("listen 127.0.0.1:%1;").arg(plainPort));
    site.replace(QStringLiteral("listen 443 ssl"), QStringLiteral("listen 127.0.0.1:%1 ssl").arg(tlsPort));
    site.replace(QStringLiteral("/etc/ssl/certs/stockreturn-office.pem"), cert);
    site.replace(QStringLiteral("/etc/ssl/private/stockreturn-office.key"), key);
    QFile siteFile(dir + QStringLiteral("/site.conf"));
    QVERIFY(siteFile.open(QIODevice::WriteOnly));
    siteFile.write(site.toUtf8());
    siteFile.close();
    QFile conf(dir + QStringLiteral("/nginx.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // With daemon and master_process off, nginx stays the one process that QProcess started, so
    // terminating it stops all of it. All paths point into the test's folder, so no root rights
    // and no system folders are needed.
    conf.write(QStringLiteral("daemon off;\nmaster_process off;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
                              "events { worker_connections 64; }\nhttp {\n access_log %1/access.log;\n"
                              " client_body_temp_path %1/temp/body;\n proxy_temp_path %1/temp/proxy;\n"
                              " fastcgi_temp_path %1/temp/fastcgi;\n uwsgi_temp_path %1/temp/uwsgi;\n"
                              " scgi_temp_path %1/temp/scgi;\n include %1/site.conf;\n}\n")
                   .arg(dir)
                   .toUtf8());
    conf.close();
    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::MergedChannels);
    nginx.start(QStringLiteral("/usr/sbin/nginx"), {QStringLiteral("-p"), dir, QStringLiteral("-c"), conf.fileName()});
    QVERIFY(nginx.waitForStarted(10000));
    // Stops nginx on any way out, also when a check fails halfway. It is declared after the
    // process and so runs before the process object is destroyed.
    auto stopNginx = qScopeGuard([&nginx] {
        nginx.terminate();
        if (!nginx.waitForFinished(10000)) {
            nginx.kill();
            nginx.waitForFinished(10000);
        }
    });
    httplib::SSLClient c("127.0.0.1", tlsPort);
    // A self-signed certificate is its own issuer, so naming it as the CA lets full verification
    // stay on.
    c.set_ca_cert_path(cert.toLocal8Bit().constData());
    c.enable_server_certificate_verification(true);
    c.set_read_timeout(30, 0);
    // nginx is up once it answers.
    QElapsedTimer clock;
    clock.start();
    // Until nginx listens, the request fails at once and is tried again, for 20 seconds at most.
    // If it never answers, the check of the login page prints what nginx wrote.
    while (clock.elapsed() < 20000 && !c.Get("/static/style.css"))
        QThread::msleep(50);
    auto login = c.Get("/login");
    QVERIFY2(login, qPrintable(QString::fromUtf8(nginx.readAll())));
    QCOMPARE(login->status, 200);
    QVERIFY(login->get_header_value("Set-Cookie").find("; Secure") != std::string::npos);
    QVERIFY(!login->get_header_value("Strict-Transport-Security").empty());
    // Plain HTTP is sent to HTTPS.
    httplib::Client plain("127.0.0.1", plainPort);
    auto moved = plain.Get("/login");
    QVERIFY(moved);
    QCOMPARE(moved->status, 301);
    // A program enrols and uploads through nginx; the service sees the client's address.
    auto enrolled = c.Post(
        "/api/v1/enrol",
        httplib::Params {{"license", "95001"}, {"code", enrolCode(db, QStringLiteral("95001")).toStdString()}});
    QVERIFY(enrolled);
    QCOMPARE(enrolled->status, 200);
    const std::string tok = jsonOf(enrolled->body).value(QStringLiteral("token")).toString().toStdString();
    const QByteArray zip = readFile(package(QStringLiteral("95001"), 10, 1));
    const httplib::Headers auth {{"Authorization", "Bearer " + tok}};
    auto sent = c.Post("/api/v1/submissions", auth, std::string(zip.constData(), static_cast<size_t>(zip.size())),
                       "application/zip");
    QVERIFY(sent);
    QCOMPARE(sent->status, 202);
    const QJsonObject receipt = jsonOf(sent->body);
    QVERIFY(
        receipt.value(QStringLiteral("status_url")).toString().startsWith(QStringLiteral("https://127.0.0.1/api/v1/")));
    // Asks the service's own port, because waitFinal speaks plain HTTP and the TLS port would not
    // answer it.
    QCOMPARE(waitFinal(server.port(), tok, receipt.value(QStringLiteral("receipt")).toString())
                 .value(QStringLiteral("status"))
                 .toString(),
             QStringLiteral("stored"));
    // Over the service's limit: its own answer with the reason, through nginx.
    const std::string big(2 << 20, 'x');
    auto tooBig = c.Post("/api/v1/submissions", auth, big, "application/zip");
    QVERIFY(tooBig);
    QCOMPARE(tooBig->status, 413);
    // 2 MiB are over the service's 1 MB. The JSON reason shows that the service answered: nginx's
    // own 413 is an HTML page, from which jsonOf would give an empty object. The limit in the site
    // file thus has to stay above the service's.
    QVERIFY(jsonOf(tooBig->body).value(QStringLiteral("error")).toString().contains(QStringLiteral("1MB")));
    QCOMPARE(count(db, "SELECT count(*) FROM office_submission"), 1);
    QCOMPARE(count(db, "SELECT count(*) FROM office_audit WHERE action = 'upload' AND address = '127.0.0.1'"), 1);
    QVERIFY(server.terminate());
}

namespace {

// Overwrites four bytes, the lowest first, as the ZIP format stores its numbers: 1024 becomes 00
// 04 00 00. The bytes must already exist.
void putLittleEndian32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// An archive of one member `name` holding `size` zero bytes, its declared size then set to
// `declared` in the local and the central header, as a forger would.
QByteArray zeroArchive(const QString &path, const char *name, qint64 size, quint32 declared)
{
    // libzip reads this buffer at zip_close, so it must outlive that call.
    const QByteArray zeros(size, '\0');
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return {};
    zip_source_t *src = zip_source_buffer(za, zeros.constData(), static_cast<zip_uint64_t>(zeros.size()), 0);
    if (zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8) < 0 || zip_close(za) != 0)
        return {};
    QByteArray bytes = readFile(path);
    // The local header of the only member begins the file and its central entry follows the data.
    // Any other layout gives an empty result, and the caller's check for that fails.
    const qsizetype local = bytes.indexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    if (local != 0 || central < 0)
        return {};
    // In the ZIP format the uncompressed size stands 22 bytes into the local header and 24 bytes
    // into the central one. Both are changed so that the two agree on the false size; the
    // compressed size and the checksum stay true.
    putLittleEndian32(bytes, local + 22, declared);
    putLittleEndian32(bytes, central + 24, declared);
    return bytes;
}

} // namespace

void TestOffice::zipBombsThroughTheWeb()
{
    const QString db = officeDatabase({QStringLiteral("96001")});
    ServerProcess server;
    QString error;
    QVERIFY2(server.start(db, 1, &error), qPrintable(error));
    Browser b(server.port());
    auto setup = b.get("/setup");
    QCOMPARE(b.post("/setup",
                    {{"csrf", Browser::csrfOf(setup->body)},
                     {"license", "96001"},
                     {"code", enrolCode(db, QStringLiteral("96001")).toStdString()},
                     {"password", "0123456789ab"},
                     {"password2", "0123456789ab"}})
                 ->status,
             303);
    // 8 MiB of zeros that say they are 300 MiB: refused by the declared size; and 8 MiB that say
    // they are one KiB: no more than that KiB is unpacked, which is no database.
    struct Bomb {
        // The size written into the headers, not the size of the data, which is 8 MiB in both
        // cases.
        quint32 declared;
        QString reason;
    };
    // 300 << 20 is 314,572,800 bytes, above the 268,435,456 of 256 MiB, so the first falls to the
    // limit on the declared size. The second declares too little and has to be caught by its
    // content.
    const QList<Bomb> bombs {{300U << 20, QStringLiteral("256MB를 넘습니다")},
                             {1024U, QStringLiteral("패키지 데이터베이스가 아닙니다")}};
    for (const Bomb &bomb : bombs) {
        const QByteArray zip
            = zeroArchive(m_dir->filePath(QStringLiteral("bomb.zip")), "96001.mdb", 8 << 20, bomb.declared);
        QVERIFY(!zip.isEmpty());
        // 8 MiB of zeros pack into less than 1 MiB, so it is what the archive holds, and not the
        // size of the upload, that gets it refused.
        QVERIFY(zip.size() < (1 << 20));
        auto page = b.get("/upload");
        httplib::MultipartFormDataItems items {
            {"csrf", Browser::csrfOf(page->body), "", ""},
            {"package", std::string(zip.constData(), static_cast<size_t>(zip.size())), "96001.ZIP", "application/zip"}};
        auto sent = b.http.Post("/upload", b.headers(), items);
        QVERIFY(sent);
        QCOMPARE(sent->status, 303);
        QElapsedTimer clock;
        clock.start();
        std::string receipt;
        while (clock.elapsed() < 60000) {
            // Reads the receipt page of this upload and not the list, where in the second round
            // the refusal of the first would already be shown.
            receipt = b.get(sent->get_header_value("Location"))->body;
            if (QString::fromStdString(receipt).contains(QStringLiteral("거부됨")))
                break;
            QThread::msleep(50);
        }
        QVERIFY2(QString::fromStdString(receipt).contains(bomb.reason),
                 qPrintable(QString::fromStdString(receipt).section(QStringLiteral("class=\"reason\""), 1).left(300)));
    }
    QCOMPARE(count(db, "SELECT count(*) FROM package"), 0);
    QCOMPARE(count(db, "SELECT count(*) FROM office_submission WHERE status = 'refused'"), 2);
    QVERIFY(server.terminate());
}

// The connection is made by hand because the client library would send the whole body in one call
// and leave no moment to kill the server in between.
void TestOffice::serverKilledDuringUpload()
{
    const QString db = officeDatabase({QStringLiteral("97001")});
    ServerProcess server;
    QString error;
    QVERIFY2(server.start(db, 1, &error), qPrintable(error));
    const std::string tok = token(server.port(), db, QStringLiteral("97001"));
    // Half of the body sent, then the server is killed: the client gets no receipt.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // The head promises 200,000 bytes and only 100,000 follow, so the server is still waiting for
    // the rest when it is killed.
    const QByteArray head = "POST /api/v1/submissions HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
        + QByteArray::fromStdString(tok) + "\r\nContent-Type: application/zip\r\nContent-Length: 200000\r\n\r\n";
    const QByteArray half(100000, 'z');
    QCOMPARE(::send(fd, head.constData(), static_cast<size_t>(head.size()), 0), static_cast<ssize_t>(head.size()));
    QCOMPARE(::send(fd, half.constData(), static_cast<size_t>(half.size()), 0), static_cast<ssize_t>(half.size()));
    // Gives the server time to begin reading the body; the kill then meets a request under way and
    // not one it has not seen.
    QThread::msleep(200);
    server.kill();
    timeval tv {10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    // 0 or -1 both mean that not one byte of an answer arrived. Without a receipt on the client's
    // side, the tables must hold neither a submission nor an audit entry for the upload.
    QVERIFY(n <= 0);
    QCOMPARE(count(db, "SELECT count(*) FROM office_submission"), 0);
    QCOMPARE(count(db, "SELECT count(*) FROM office_audit WHERE action = 'upload'"), 0);
}

void TestOffice::resendsWaitingTogetherKeepTheirOrder()
{
    const QString db = officeDatabase({QStringLiteral("83001"), QStringLiteral("83002")});
    QString error;
    std::string tok;
    std::string other;
    QStringList receipts;
    QByteArray last;
    {
        // A server without workers takes the uploads: they wait in the queue together.
        ServerProcess front;
        QVERIFY2(front.start(db, 0, &error), qPrintable(error));
        tok = token(front.port(), db, QStringLiteral("83001"));
        other = token(front.port(), db, QStringLiteral("83002"));
        // The packages have 5, 6 and 7 entries and the second is sent twice, so the receipts stand
        // for variants 1, 2, 2 and 3. With the one package of the other pharmacy this makes the 5
        // waiting rows counted below.
        for (int v = 1; v <= 3; ++v) {
            last = readFile(package(QStringLiteral("83001"), 4 + v, v));
            receipts.append(upload(front.port(), tok, last).value(QStringLiteral("receipt")).toString());
            if (v == 2) // the same file again, right behind it
                receipts.append(upload(front.port(), tok, last).value(QStringLiteral("receipt")).toString());
        }
        QVERIFY(!upload(front.port(), other, readFile(package(QStringLiteral("83002"), 3, 1)))
                     .value(QStringLiteral("receipt"))
                     .toString()
                     .isEmpty());
        // The queue is in the database, so the uploads outlast the server that received them.
        QVERIFY(front.terminate());
    }
    QCOMPARE(count(db, "SELECT count(*) FROM office_submission WHERE status = 'received'"), 5);
    // Two servers with two workers each: every pharmacy's uploads are taken in the order sent.
    ServerProcess one;
    ServerProcess two;
    QVERIFY2(one.start(db, 2, &error), qPrintable(error));
    QVERIFY2(two.start(db, 2, &error), qPrintable(error));
    // The repeated upload is unchanged only if it is checked directly after its twin; taken after
    // the third package it would be stored as a new version. It has no version number, which reads
    // as 0.
    const QList<std::pair<QString, int>> expected {{QStringLiteral("stored"), 1},
                                                   {QStringLiteral("stored"), 2},
                                                   {QStringLiteral("unchanged"), 0},
                                                   {QStringLiteral("stored"), 3}};
    for (int i = 0; i < receipts.size(); ++i) {
        const QJsonObject s = waitFinal(one.port(), tok, receipts[i]);
        QCOMPARE(s.value(QStringLiteral("status")).toString(), expected[i].first);
        QCOMPARE(s.value(QStringLiteral("version")).toInt(), expected[i].second);
    }
    // The campaign counts the last one sent.
    QCOMPARE(count(db,
                   "SELECT count(*) FROM package p JOIN office_submission s ON s.sha256 = p.sha256 AND s.receipt "
                   "= '"
                       + receipts.last().toUtf8() + "'"),
             1);
    // 7 entries are the third package (4 + 3). Had an earlier one been checked last, 5 or 6 would
    // stand here.
    QCOMPARE(count(db, "SELECT entry_count FROM package WHERE license = '83001'"), 7);
    QVERIFY(one.terminate());
    QVERIFY(two.terminate());
}

// Packages that come on a drive go through the command line and no server, yet must be recorded as
// versions like those sent over the web.
void TestOffice::driveIngestRecordsVersions()
{
    const QString db = officeDatabase({QStringLiteral("84001"), QStringLiteral("84002")});
    const QString drive = m_dir->filePath(QStringLiteral("drive"));
    QVERIFY(QDir().mkpath(drive));
    QVERIFY(QFile::copy(package(QStringLiteral("84001"), 6, 1), drive + QStringLiteral("/84001.ZIP")));
    QVERIFY(QFile::copy(package(QStringLiteral("84002"), 2, 1), drive + QStringLiteral("/84002.ZIP")));
    // The package inside belongs to 84001, but the file is named 99999, a license missing from the
    // roster. It must be refused without touching the good package of 84001 beside it.
    QVERIFY(QFile::copy(package(QStringLiteral("84001"), 3, 2), drive + QStringLiteral("/99999.ZIP")));
    const QStringList ingest {QStringLiteral("ingest"),     QStringLiteral("--db"),        db,
                              QStringLiteral("--campaign"), QStringLiteral("2027 상반기"), drive};
    Run r = office(ingest);
    QCOMPARE(r.exitCode, 1); // 99999 is no pharmacy of the roster
    QVERIFY2(r.out.contains(QStringLiteral("84001.ZIP\t")) && r.out.contains(QStringLiteral("저장됨\t1판")),
             qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("99999.ZIP\t거부")));
    QCOMPARE(count(db, "SELECT count(*) FROM office_version WHERE sent_by LIKE '%drive%'"), 2);
    // A new package of 84001 on the drive: version 2; 84002's the same again: unchanged.
    QVERIFY(QFile::remove(drive + QStringLiteral("/84001.ZIP")));
    QVERIFY(QFile::remove(drive + QStringLiteral("/99999.ZIP")));
    QVERIFY(QFile::copy(package(QStringLiteral("84001"), 9, 3), drive + QStringLiteral("/84001.ZIP")));
    r = office(ingest);
    // An unchanged package is no failure: the exit code is 0, unlike in the first run with its
    // refused file.
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("저장됨\t2판")) && r.out.contains(QStringLiteral("변경 없음")),
             qPrintable(r.out));
    QCOMPARE(count(db, "SELECT entry_count FROM package WHERE license = '84001'"), 9);
    // The second version names the first as the one it replaced, the same record an upload through
    // the API leaves.
    QCOMPARE(count(db, "SELECT replaced FROM office_version WHERE license = '84001' AND number = 2"), 1);
}

// Runs with a QCoreApplication, so no display is needed. The processes are handled with the
// blocking waitFor calls, which work without a running event loop.
QTEST_GUILESS_MAIN(TestOffice)
#include "tst_office.moc"
