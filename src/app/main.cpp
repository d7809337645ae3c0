// stockreturn: records the stock medicines a pharmacy returns and produces the reports,
// the workbook and the association's package.
#include "Form1.h"
#include "failuretext.h"
#include "instancelock.h"
#include "module1.h"
#include "platformpaths.h"
#include "startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ConfigureApplication(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("재고의약품 현황 작성용 프로그램"));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("자료 폴더 (기본: 사용자별 응용프로그램 자료 폴더)"),
                                     QStringLiteral("DIR"));
    parser.addOption(dataDir);
    parser.process(app);

    const QString folder = parser.isSet(dataDir) ? parser.value(dataDir) : PlatformPaths::DefaultDataFolder();
    // One program per data folder: a second start ends before it touches any file there.
    QDir().mkpath(folder);
    FileInstanceLock lock;
    if (lock.acquire(folder) == InstanceLock::Outcome::HeldElsewhere) {
        ReportStartProblem(AlreadyRunningText());
        return 0;
    }

    const QString error = Module1.OpenWorkingDatabase(folder);
    if (!error.isEmpty()) {
        ReportStartProblem(FailureText(FailedTask::Start, error));
        Module1.Reset();
        return 1;
    }
    Module1.WinDir = PlatformPaths::ProgramFolder();
    if (!Module1.ReadOnlyReason.isEmpty())
        ReportStartProblem(ReadOnlyFolderText(Module1.ReadOnlyReason));

    int status = 0;
    {
        Form1 w;
        w.show();
        w.activateWindow();
        status = QApplication::exec();
    }
    Module1.Reset();
    return status;
}
