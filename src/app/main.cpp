// stockreturn: records the stock medicines a pharmacy returns and produces the reports,
// the workbook and the association's package.
#include "core/text/failuretext.h"
#include "gui/appcontext.h"
#include "gui/commandline.h"
#include "gui/main/mainwindow.h"
#include "gui/services.h"
#include "gui/startup.h"
#include "platform/instancelock.h"
#include "platform/platformpaths.h"
#include "platform/terminationsignal.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Help, version, restore, the drug list import and a command line in error need no window system: they are done
    // before one is sought.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = parseCommandLine(arguments);
    if (command.action != CommandLine::Action::Run) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("stockreturn"));
        return runCommand(command);
    }
    QApplication app(argc, argv);
    configureApplication(app);
    QGuiApplication::setDesktopFileName(QStringLiteral("stockreturn"));
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/stockreturn-%1.png").arg(size));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("stockreturn"), icon));

    // A request to end from the system closes the window as the exit button does.
    quitOnTerminationSignal(&app);

    const QString folder = command.dataFolder.isEmpty() ? PlatformPaths::defaultDataFolder() : command.dataFolder;
    // One program per data folder: a second start ends before it touches any file there.
    QDir().mkpath(folder);
    FileInstanceLock lock;
    if (lock.acquire(folder) == InstanceLock::Outcome::HeldElsewhere) {
        // No context yet: the lock comes first, and the context is closed before it goes.
        reportStartProblem(*newMessageBoxes(), alreadyRunningText());
        return kExitFolderInUse;
    }

    // The state of the run, handed to the main window; it closes the working database before the
    // application object goes.
    AppContext context;
    if (const Status opened = context.openWorkingDatabase(folder); !opened) {
        reportStartProblem(context.messages(), opened.message());
        return 1;
    }
    context.userFolder = PlatformPaths::programFolder();
    const bool writable = context.readOnlyReason.isEmpty();
    if (!writable)
        reportStartProblem(context.messages(), readOnlyFolderText(context.readOnlyReason));

    int status = 0;
    {
        MainWindow w(context);
        w.show();
        w.activateWindow();
        // The copy of the day, once the window is up; a failure is told, and the work goes on.
        if (writable)
            startDailyBackup(context, context.dailyBackup, folder, &w);
        status = QApplication::exec();
    }
    return status;
}
