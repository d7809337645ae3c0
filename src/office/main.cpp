// stockreturn-office: the association's submission service, and its administrator's commands.
#include "core/collect/collectstore.h"
#include "core/collect/ingest.h"
#include "core/collect/pgconnection.h"
#include "core/collect/submission.h"
#include "core/office/officecrypto.h"
#include "core/office/officeserver.h"
#include "core/office/officestore.h"
#include "core/office/worker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <thread>

namespace {

// Exit codes, for scripts that call the program. 0 means the command did all it was asked to; 1
// means it got as far as its work, but something failed or was refused; 2 means it stopped before
// that, for wrong arguments, a database that could not be opened or a failed checkOfficeSchema.
// One refused roster row or package is enough for 1, even when the others went in.
constexpr int kExitClean = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// Messages go to stderr and results to stdout (printOut), so a caller can redirect the results
// alone. The newline is added only when the text lacks one: usage() already ends with one and gets
// no blank line after it.
void printErr(const QString &text)
{
    const QByteArray bytes = (text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// The flush after each text lets a reader at the other end of a pipe see a row as soon as it is
// printed, which matters in long runs such as ingest or serve.
void printOut(const QString &text)
{
    const QByteArray bytes = (text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString usage()
{
    return QStringLiteral(
        "사용법:\n"
        "  stockreturn-office init --db 연결정보\n"
        "  stockreturn-office roster import --db 연결정보 파일(.csv, .xlsx)\n"
        "  stockreturn-office campaign open --db 연결정보 --name 이름 --from YYYY-MM-DD --to YYYY-MM-DD\n"
        "  stockreturn-office campaign close --db 연결정보 --name 이름\n"
        "  stockreturn-office enrol --db 연결정보 (--license 면허번호 | --all) [--letter 파일.pdf]\n"
        "  stockreturn-office ingest --db 연결정보 --campaign 이름 경로...   (드라이브로 온 패키지)\n"
        "  stockreturn-office versions --db 연결정보 (--license 면허번호 | --receipt 접수번호 --out 파일)\n"
        "  stockreturn-office serve --db 연결정보 --listen 127.0.0.1:포트 [--workers N] [--public-url 주소]\n"
        "                           [--max-upload-mb N]\n"
        "연결정보는 'host=... dbname=...' 또는 'postgresql://사용자@서버/데이터베이스' 형식입니다. 비밀번호는\n"
        "~/.pgpass 파일이나 PGPASSWORD 환경 변수로만 받습니다.\n");
}

// Returns the exit code so that a caller can print and leave in one statement, "return
// usageError(...)". The whole usage text follows the message.
int usageError(const QString &text)
{
    printErr(text + QLatin1Char('\n') + usage());
    return kExitUsage;
}

// Parses `args` with the given value options (and flags); the database opened from --db.
struct Command {
    QCommandLineParser parser;
    // Null until prepare returns 0. After that the command may dereference it freely, and the
    // connection closes when the Command goes out of scope.
    std::unique_ptr<PgConnection> db;
    // An option that was not given yields an empty string. So does a name that was never passed to
    // prepare: Qt only warns about that, and quietQt drops the warning, so a misspelt name shows
    // up as nothing but an empty value.
    QString value(const char *name) const { return parser.value(QString::fromLatin1(name)); }
    bool isSet(const char *name) const { return parser.isSet(QString::fromLatin1(name)); }
};

// 0 when parsed and connected, else the exit code (the message printed).
int prepare(Command &c, const QStringList &args, std::initializer_list<const char *> options,
            std::initializer_list<const char *> flags = {})
{
    // The third argument, a value name, is what makes an option take a value. The flags below are
    // added without one, so the word after a flag such as --all is read as a positional argument
    // and not as its value.
    c.parser.addOption({QStringLiteral("db"), QString(), QStringLiteral("db")});
    for (const char *o : options)
        c.parser.addOption({QString::fromLatin1(o), QString(), QStringLiteral("value")});
    for (const char *f : flags)
        c.parser.addOption({QString::fromLatin1(f), QString()});
    // parse() is used rather than process(), which would print its own message and exit by itself.
    // The parser takes the first element of args for the program's name and skips it, so args must
    // still begin with that name, and the command word must already have been removed or it would
    // count as a positional argument.
    if (!c.parser.parse(args))
        return usageError(QStringLiteral("잘못된 인수입니다: %1").arg(c.parser.errorText()));
    if (!c.isSet("db"))
        return usageError(QStringLiteral("--db 연결정보가 필요합니다."));
    // The connection is opened last, so a mistake in the options is reported without touching the
    // database.
    auto db = PgConnection::open(c.value("db"));
    if (!db) {
        printErr(db.failure().text());
        return kExitUsage;
    }
    c.db = std::move(db.value());
    return 0;
}

// The one command that calls initOfficeSchema. The roster, campaign, enrol, ingest and versions
// commands only call checkOfficeSchema and stop with code 2 when it fails.
int runInit(const QStringList &args)
{
    Command c;
    if (int rc = prepare(c, args, {}); rc != 0)
        return rc;
    if (Status s = initOfficeSchema(*c.db); !s) {
        printErr(s.failure().text());
        return kExitRefused;
    }
    printOut(QStringLiteral("접수 서비스의 데이터베이스가 준비되었습니다(구조 버전 %1).").arg(kOfficeSchemaVersion));
    return kExitClean;
}

// Takes its own copy of args because it removes the subcommand from it. main has already taken out
// "roster", so the list here is the program's name, "import", then the options and the file.
int runRoster(QStringList args)
{
    if (args.size() < 2 || args.at(1) != QStringLiteral("import"))
        return usageError(QStringLiteral("roster 다음에는 import가 와야 합니다."));
    // Without this "import" would be a positional argument beside the file, and the check for
    // exactly one file below would fail.
    args.removeAt(1);
    Command c;
    if (int rc = prepare(c, args, {}); rc != 0)
        return rc;
    if (c.parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("명단 파일을 하나 적으십시오."));
    if (Status s = checkOfficeSchema(*c.db); !s) {
        printErr(s.failure().text());
        return kExitUsage;
    }
    auto imported = importRoster(*c.db, c.parser.positionalArguments().constFirst());
    if (!imported) {
        printErr(imported.failure().text());
        return kExitRefused;
    }
    // Refused rows do not undo the import: they are listed on stderr, the counts go to stdout, and
    // the exit code is 1. With 120 rows imported and 3 refused, three lines go to stderr and one
    // summary line to stdout.
    for (const QString &r : imported->refused)
        printErr(QStringLiteral("거부: ") + r);
    printOut(QStringLiteral("약국 %1곳을 명단에 넣었습니다. 거부한 행: %2")
                 .arg(imported->imported)
                 .arg(imported->refused.size()));
    return imported->refused.isEmpty() ? kExitClean : kExitRefused;
}

int runCampaign(QStringList args)
{
    // Read before the options are parsed, so the word open or close must come directly after
    // "campaign". With nothing after it the string is empty and fails the check below.
    const QString what = args.size() > 1 ? args.at(1) : QString();
    if (what != QStringLiteral("open") && what != QStringLiteral("close"))
        return usageError(QStringLiteral("campaign 다음에는 open이나 close가 와야 합니다."));
    args.removeAt(1);
    Command c;
    if (int rc = prepare(c, args, {"name", "from", "to"}); rc != 0)
        return rc;
    // Trimmed here and in runIngest alike, so that a name typed with stray blanks still means the
    // same campaign in both commands. A name of blanks alone counts as missing.
    const QString name = c.value("name").trimmed();
    if (name.isEmpty())
        return usageError(QStringLiteral("--name 수거 행사 이름이 필요합니다."));
    if (Status s = checkOfficeSchema(*c.db); !s) {
        printErr(s.failure().text());
        return kExitUsage;
    }
    if (what == QStringLiteral("open")) {
        const QDate from = QDate::fromString(c.value("from"), Qt::ISODate);
        const QDate to = QDate::fromString(c.value("to"), Qt::ISODate);
        if (Status s = openCampaign(*c.db, name, from, to); !s) {
            printErr(s.failure().text());
            return kExitRefused;
        }
        printOut(QStringLiteral("수거 행사 '%1'의 접수를 엽니다: %2 ~ %3")
                     .arg(name, from.toString(Qt::ISODate), to.toString(Qt::ISODate)));
        return kExitClean;
    }
    if (Status s = closeCampaign(*c.db, name); !s) {
        printErr(s.failure().text());
        return kExitRefused;
    }
    printOut(QStringLiteral("수거 행사 '%1'의 접수를 마감했습니다.").arg(name));
    return kExitClean;
}

// A letter per pharmacy, a page each: its name, license and enrolment code.
bool writeLetters(const QString &path, const QList<QStringList> &letters, QString *error)
{
    // The letters are drawn into a file beside the target and renamed at the end, so a run that
    // stops while drawing never leaves a half-written PDF under the requested name.
    const QString partial = path + QStringLiteral(".part");
    {
        // The braces around this part matter: the writer must be destroyed, and its file closed,
        // before the rename below.
        QPdfWriter pdf(partial);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // Positions below are in dots at this resolution. At 150 per inch, 120 dots are 0.8 inch
        // and a line step of 60 is 0.4 inch; changing the resolution alone would move all the
        // text, while the point sizes of the font would stay the same on paper.
        pdf.setResolution(150);
        pdf.setTitle(QStringLiteral("반품 접수 등록 안내"));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            *error = QStringLiteral("'%1'에 쓸 수 없습니다.").arg(path);
            return false;
        }
        QFont font(QStringLiteral("NanumGothic"));
        for (int i = 0; i < letters.size(); ++i) {
            // The writer starts with a page already open, so a new one is needed only between
            // letters: three letters call newPage twice.
            if (i > 0)
                pdf.newPage();
            // The order is fixed by runEnrol, which builds each entry as license, name, code.
            // Changing it there without changing the indexes here would print the code in the
            // wrong place.
            const QStringList &l = letters.at(i);
            font.setPointSize(18);
            painter.setFont(font);
            painter.drawText(QPointF(120, 200), QStringLiteral("반품 접수 등록 안내"));
            font.setPointSize(12);
            painter.setFont(font);
            const QStringList lines {QStringLiteral("약국: %1").arg(l.at(1)),
                                     QStringLiteral("면허번호: %1").arg(l.at(0)),
                                     QStringLiteral("등록 코드: %1").arg(l.at(2)),
                                     QString(),
                                     QStringLiteral("접수 사이트에서 면허번호와 이 등록 코드로 비밀번호를 정하십시오."),
                                     QStringLiteral("등록 코드는 한 번만 쓸 수 있고 30일 동안 유효합니다.")};
            double y = 360;
            for (const QString &line : lines) {
                painter.drawText(QPointF(120, y), line);
                y += 60;
            }
        }
        painter.end();
    }
    // QFile::rename does not overwrite, so an older file of that name has to go first or the
    // rename would fail.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        *error = QStringLiteral("'%1'에 쓸 수 없습니다.").arg(path);
        return false;
    }
    return true;
}

int runEnrol(const QStringList &args)
{
    Command c;
    if (int rc = prepare(c, args, {"license", "letter", "days"}, {"all"}); rc != 0)
        return rc;
    // Equal means both were given or neither was, and both cases are refused: exactly one of the
    // two must choose the pharmacies.
    if (c.isSet("license") == c.isSet("all"))
        return usageError(QStringLiteral("--license 면허번호나 --all 가운데 하나를 적으십시오."));
    // Must come before newEnrolmentCode in the loop below, since libsodium has to be initialised
    // before its functions are used.
    if (!initOfficeCrypto()) {
        printErr(QStringLiteral("암호 라이브러리(libsodium)를 시작하지 못했습니다."));
        return kExitRefused;
    }
    if (Status s = checkOfficeSchema(*c.db); !s) {
        printErr(s.failure().text());
        return kExitUsage;
    }
    QStringList licenses;
    if (c.isSet("all")) {
        auto all = rosterLicenses(*c.db);
        if (!all) {
            printErr(all.failure().text());
            return kExitRefused;
        }
        licenses = all.value();
    } else {
        licenses.append(c.value("license").trimmed());
    }
    QList<QStringList> letters;
    // The first license that fails ends the command. The codes printed up to then stay on stdout,
    // but no letter file is written, because the letters are drawn only after the whole loop.
    for (const QString &license : licenses) {
        auto code = newEnrolmentCode(*c.db, license);
        if (!code) {
            printErr(code.failure().text());
            return kExitRefused;
        }
        // The name is only for display, so a failed lookup or an unknown pharmacy leaves it empty
        // and does not stop the command: the code has already been made.
        auto p = rosterPharmacy(*c.db, license);
        const QString name = p && p.value() ? p.value()->name : QString();
        letters.append({license, name, code.value()});
        printOut(QStringLiteral("%1\t%2\t%3").arg(license, code.value(), name));
    }
    if (c.isSet("letter")) {
        QString error;
        if (!writeLetters(c.value("letter"), letters, &error)) {
            printErr(error);
            return kExitRefused;
        }
        // Sent to stderr though it is no error, so that stdout holds nothing but the tab-separated
        // rows of license, code and name.
        printErr(QStringLiteral("안내문 %1장을 '%2'에 썼습니다.").arg(letters.size()).arg(c.value("letter")));
    }
    return kExitClean;
}

// Packages that came on a drive: queued as the uploads are (as sent by the office), then checked
// and stored here by the workers' own code, each a version like an upload.
int runIngest(const QStringList &args)
{
    Command c;
    if (int rc = prepare(c, args, {"campaign"}); rc != 0)
        return rc;
    const QString campaign = c.value("campaign").trimmed();
    if (campaign.isEmpty())
        return usageError(QStringLiteral("--campaign 수거 행사 이름이 필요합니다."));
    if (c.parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("받을 패키지 파일이나 폴더를 적으십시오."));
    if (Status s = checkOfficeSchema(*c.db); !s) {
        printErr(s.failure().text());
        return kExitUsage;
    }
    auto id = campaignId(*c.db, campaign, false);
    if (!id) {
        printErr(id.failure().text());
        return kExitRefused;
    }
    // An id of 0 stands for a campaign that does not exist, which is not the same as a failed
    // query, handled just above.
    if (id.value() == 0) {
        printErr(QStringLiteral("수거 행사 '%1'이(가) 없습니다. 먼저 'campaign open'으로 여십시오.").arg(campaign));
        return kExitRefused;
    }
    QStringList missing;
    const QStringList files = collectArchives(c.parser.positionalArguments(), &missing);
    // Checked before anything is queued, so one mistyped path stops the run with no package taken
    // in.
    if (!missing.isEmpty())
        return usageError(QStringLiteral("찾을 수 없는 경로: %1").arg(missing.join(QStringLiteral(", "))));
    bool clean = true;
    QList<std::pair<QString, QString>> queued; // file, receipt
    for (const QString &file : files) {
        const QString license = licenseOfArchiveName(QFileInfo(file).fileName());
        // A file name that gives no license skips the query and yields a successful but empty
        // result. Such a file then takes the same path as a license that is not in the roster: a
        // refusal row for this file, and on to the next one. Only a failure of the query itself
        // ends the run.
        auto pharmacy = license.isEmpty() ? Result<std::optional<RosterPharmacy>>(std::optional<RosterPharmacy>())
                                          : rosterPharmacy(*c.db, license);
        if (!pharmacy) {
            printErr(pharmacy.failure().text());
            return kExitRefused;
        }
        if (!pharmacy.value()) {
            printOut(QStringLiteral("%1\t거부\t파일 이름이 명단에 있는 약국의 면허번호가 아닙니다.").arg(file));
            clean = false;
            continue;
        }
        QFile f(file);
        // The size is tested before readAll, so an oversized file is never loaded into memory. The
        // limit is 64 shifted left by 20, 67108864 bytes; a file of exactly that size is still
        // accepted.
        if (!f.open(QIODevice::ReadOnly) || f.size() > (std::int64_t {64} << 20)) {
            printOut(QStringLiteral("%1\t거부\t파일을 읽을 수 없거나 64MB를 넘습니다.").arg(file));
            clean = false;
            continue;
        }
        auto receipt = enqueueUpload(
            *c.db, Upload {license, id.value(), f.readAll(), QStringLiteral("drive"), QStringLiteral("office")});
        if (!receipt) {
            printErr(receipt.failure().text());
            return kExitRefused;
        }
        queued.append({file, receipt->receipt});
    }
    // Works the queue until processQueue reports 0, then asks whether this run's own receipts are
    // still unfinished. If so, another process may hold them, so it pauses 200 ms and tries the
    // queue again; it leaves only when none is waiting or a call fails.
    for (;;) {
        auto done = processQueue(*c.db, SubmissionLimits {});
        if (!done) {
            printErr(done.failure().text());
            return kExitRefused;
        }
        if (done.value() > 0)
            continue;
        // Nothing left for this program; a running server's workers may still have some.
        QStringList receipts;
        // Builds a PostgreSQL array literal for the query below: receipts A1 and B2 become
        // {"A1","B2"}. With nothing queued it is {}, which matches no row, so the count is 0 and
        // the loop ends at once.
        for (const auto &q : queued)
            receipts.append(QLatin1Char('"') + q.second + QLatin1Char('"'));
        auto waiting = c.db->query("SELECT count(*) FROM office_submission WHERE receipt = ANY($1::text[]) AND status "
                                   "IN ('received', 'checking')",
                                   {(QLatin1Char('{') + receipts.join(QLatin1Char(',')) + QLatin1Char('}')).toUtf8()});
        if (!waiting) {
            printErr(waiting.failure().text());
            return kExitRefused;
        }
        if (waiting->number(0, 0) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (const auto &[file, receipt] : queued) {
        // Worked out again from the file name because the queued pairs keep only the file and its
        // receipt. It gives the same license the upload was queued under.
        const QString license = licenseOfArchiveName(QFileInfo(file).fileName());
        auto s = findSubmission(*c.db, license, receipt);
        if (!s || !s.value()) {
            printErr(QStringLiteral("%1: 접수번호 %2의 결과를 읽지 못했습니다.").arg(file, receipt));
            return kExitRefused;
        }
        const SubmissionView &v = *s.value();
        // A status text that statusOf does not know is treated as Received, which the next
        // statement counts as not clean, so an unknown outcome can never give exit code 0.
        const SubmissionStatus status = statusOf(v.status).value_or(SubmissionStatus::Received);
        clean = clean && status != SubmissionStatus::Refused && status != SubmissionStatus::Received
            && status != SubmissionStatus::Checking;
        // The last column is the version number when the package became one, such as 3판, and
        // otherwise the reason recorded for it.
        printOut(
            QStringLiteral("%1\t%2\t%3\t%4")
                .arg(file, receipt, statusText(status), v.version ? QStringLiteral("%1판").arg(*v.version) : v.reason));
    }
    return clean ? kExitClean : kExitRefused;
}

// The office's view of a pharmacy's versions, and the download of any of them.
int runVersions(const QStringList &args)
{
    Command c;
    if (int rc = prepare(c, args, {"license", "receipt", "out"}); rc != 0)
        return rc;
    if (Status s = checkOfficeSchema(*c.db); !s) {
        printErr(s.failure().text());
        return kExitUsage;
    }
    // With --receipt the command downloads a single package and returns; a --license given along
    // with it is not looked at.
    if (c.isSet("receipt")) {
        if (!c.isSet("out"))
            return usageError(QStringLiteral("--out 파일이 필요합니다."));
        auto bytes = officeArchive(*c.db, c.value("receipt"));
        if (!bytes) {
            printErr(bytes.failure().text());
            return kExitRefused;
        }
        // Two levels are checked: the result for a failed query, then the optional inside it for a
        // receipt that has no package.
        if (!bytes.value()) {
            printErr(QStringLiteral("접수번호 %1인 패키지가 없습니다.").arg(c.value("receipt")));
            return kExitRefused;
        }
        QFile out(c.value("out"));
        // Comparing the written count with the size catches a short write, and flush catches an
        // error that shows only when the buffered bytes reach the disk, so success is reported
        // only after both.
        if (!out.open(QIODevice::WriteOnly) || out.write(*bytes.value()) != bytes.value()->size() || !out.flush()) {
            printErr(QStringLiteral("'%1'에 쓸 수 없습니다.").arg(c.value("out")));
            return kExitRefused;
        }
        out.close();
        printOut(QStringLiteral("'%1'에 %2바이트를 썼습니다.").arg(c.value("out")).arg(bytes.value()->size()));
        return kExitClean;
    }
    if (!c.isSet("license"))
        return usageError(QStringLiteral("--license 면허번호나 --receipt 접수번호가 필요합니다."));
    auto versions = listVersions(*c.db, c.value("license").trimmed());
    if (!versions) {
        printErr(versions.failure().text());
        return kExitRefused;
    }
    // The heading is printed even when the pharmacy has no versions. Its ten columns must keep the
    // order of the arguments below; Qt reads %10 as marker ten, not as marker one followed by a
    // zero.
    printOut(QStringLiteral("수거 행사\t판\t접수번호\t보낸 이\t보낸 때\t크기\tSHA-256\t항목\t금액 합계\t정산"));
    for (const VersionView &v : versions.value()) {
        printOut(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10")
                     .arg(v.campaign)
                     .arg(v.number)
                     .arg(v.receipt, v.sentBy, v.sentAt)
                     .arg(v.size)
                     .arg(v.sha256)
                     .arg(v.entries)
                     .arg(v.total)
                     .arg(v.current ? QStringLiteral("정산에 쓰임") : QString()));
    }
    return kExitClean;
}

int runServe(const QStringList &args)
{
    Command c;
    if (int rc = prepare(c, args, {"listen", "workers", "public-url", "max-upload-mb", "threads"}); rc != 0)
        return rc;
    // The connection made by prepare has served its purpose here, which is to show at the start
    // that --db works. The server is given the connection text instead, not this connection.
    c.db.reset();
    OfficeServerOptions o;
    o.conninfo = c.value("db");
    const QString listen = c.value("listen");
    if (listen.startsWith(QStringLiteral("unix:")))
        return usageError(QStringLiteral("이 판의 HTTP 라이브러리(cpp-httplib 0.11)는 유닉스 소켓에서 기다리지 "
                                         "못합니다. --listen 127.0.0.1:포트를 쓰십시오."));
    // The last colon is the separator, so an IPv6 host keeps its own: ::1:8080 gives host ::1 and
    // port 8080. A text with no colon, or with its only colon in front, leaves the host empty and
    // is refused below.
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    o.port = colon > 0 ? listen.mid(colon + 1).toInt(&portOk) : 0;
    o.host = colon > 0 ? listen.left(colon) : QString();
    if (!portOk || o.port < 0 || o.port > 65535 || o.host.isEmpty())
        return usageError(QStringLiteral("--listen은 127.0.0.1:포트 형식이어야 합니다."));
    if (o.host != QStringLiteral("127.0.0.1") && o.host != QStringLiteral("::1")
        && o.host != QStringLiteral("localhost"))
        return usageError(
            QStringLiteral("접수 서버는 이 컴퓨터 안의 주소(127.0.0.1)에서만 기다립니다. 밖에서는 nginx를 "
                           "거쳐 받으십시오."));
    // Reads an optional whole number into *out. An option that was not given returns true and
    // leaves the default in place; text that is no number, or a value outside low to high (both
    // allowed), returns false, and the caller leaves at once.
    auto number = [&c](const char *name, int low, int high, int *out) {
        if (!c.isSet(name))
            return true;
        bool ok = false;
        *out = c.value(name).toInt(&ok);
        return ok && *out >= low && *out <= high;
    };
    int mb = 64;
    if (!number("workers", 0, 64, &o.workers))
        return usageError(QStringLiteral("--workers는 0에서 64 사이의 수여야 합니다."));
    if (!number("threads", 1, 512, &o.threads))
        return usageError(QStringLiteral("--threads는 1에서 512 사이의 수여야 합니다."));
    if (!number("max-upload-mb", 1, 1024, &mb))
        return usageError(QStringLiteral("--max-upload-mb는 1에서 1024 사이의 수여야 합니다."));
    // One option sets both limits, so the upload and the later check of the archive agree on the
    // size. With the default of 64 that is 67108864 bytes.
    o.uploadLimit = std::int64_t {mb} << 20;
    o.limits.archiveBytes = o.uploadLimit;
    o.publicUrl = c.value("public-url");

    // SIGTERM and SIGINT stop the server: taken by one thread, not by whichever thread they hit.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    // Has to stay ahead of the server and the waiter thread: new threads inherit the mask, and a
    // thread without it could take the signal with its default action and end the process at once.
    // sigtimedwait also needs the signals to be blocked.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    OfficeServer server(o);
    if (Status s = server.bind(); !s) {
        printErr(s.failure().text());
        return kExitRefused;
    }
    // Prints the port the server reports rather than o.port, because the check above lets 0
    // through as well.
    printOut(QStringLiteral("접수 서버가 %1:%2에서 기다립니다.").arg(o.host).arg(server.port()));
    std::atomic<bool> finished {false};
    std::thread waiter([&server, &finished, stopping] {
        const timespec tick {0, 200000000L};
        while (!finished) {
            // Returns the signal's number, or -1 when the 200 ms pass without one. The timeout is
            // what lets this thread look at finished again; a plain wait would never return if the
            // server ended without a signal, and the join below would hang.
            if (sigtimedwait(&stopping, nullptr, &tick) > 0) {
                server.stop();
                return;
            }
        }
    });
    server.run();
    // Stopped by a signal, or by a failure of the listener (then the waiter ends at its next tick).
    finished = true;
    // Must be joined before this function returns: destroying a thread that is still joinable
    // calls std::terminate, and the thread uses server and finished by reference.
    waiter.join();
    // After a signal this is the second call to stop, the first having come from the waiter, so
    // stop has to accept being called twice.
    server.stop();
    return kExitClean;
}

// Replaces Qt's own handler, so Qt's warnings do not mix with the lines from printErr. A fatal
// message is not printed either, but it still aborts the program.
void quietQt(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietQt);
    // The enrolment letters draw with QtGui (off-screen); the other commands need no more than
    // the core.
    std::unique_ptr<QCoreApplication> app;
    bool letters = false;
    // Looks at the raw arguments because the kind of application object has to be chosen before Qt
    // can supply its own list.
    for (int i = 1; i < argc; ++i)
        letters = letters || QByteArray(argv[i]) == "--letter";
    if (letters) {
        // Has to be set before QGuiApplication is created, which loads the platform plugin. A
        // value already in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return usageError(QStringLiteral("명령이 없습니다."));
    // Removes the command word but leaves the program's name at index 0, which the parser in
    // prepare expects to find there.
    const QString command = args.takeAt(1);
    if (command == QStringLiteral("init"))
        return runInit(args);
    if (command == QStringLiteral("roster"))
        return runRoster(args);
    if (command == QStringLiteral("campaign"))
        return runCampaign(args);
    if (command == QStringLiteral("enrol"))
        return runEnrol(args);
    if (command == QStringLiteral("serve"))
        return runServe(args);
    if (command == QStringLiteral("versions"))
        return runVersions(args);
    if (command == QStringLiteral("ingest"))
        return runIngest(args);
    // Help that was asked for goes to stdout with code 0, whereas the same text after a mistake
    // goes to stderr with code 2.
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") || command == QStringLiteral("help")) {
        printOut(usage());
        return kExitClean;
    }
    return usageError(QStringLiteral("알 수 없는 명령입니다: %1").arg(command));
}
