// stockreturn: records the stock medicines a pharmacy returns and produces the reports,
// the workbook and the association's package.
#include "Form1.h"
#include "backup.h"
#include "commandline.h"
#include "module1.h"
#include "platformpaths.h"
#include "services.h"
#include "terminationsignal.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Help, version, restore and a command line in error need no window system: they are done
    // before one is sought.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = ParseCommandLine(arguments);
    if (command.action != CommandLine::Action::Run) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("stockreturn"));
        return RunCommand(command);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("stockreturn"));
    QApplication::setApplicationDisplayName(ApplicationTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("stockreturn"));
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/stockreturn-%1.png").arg(size));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("stockreturn"), icon));

    // The standard buttons of message boxes and dialogs read in Korean.
    QTranslator qtKorean;
    if (qtKorean.load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtKorean);

    // A request to end from the system closes the window as the exit button does.
    QuitOnTerminationSignal(&app);

    const QString folder = command.dataFolder.isEmpty() ? PlatformPaths::DefaultDataFolder() : command.dataFolder;
    const QString error = Module1.OpenWorkingDatabase(folder);
    if (!error.isEmpty()) {
        const QString text = QStringLiteral("데이터베이스를 열 수 없습니다.\n%1").arg(error);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
            QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok);
            // Nobody may be there to answer (a start from a script): the box closes by itself.
            QTimer::singleShot(30000, &box, &QMessageBox::accept);
            box.exec();
        }
        Module1.Reset();
        return 1;
    }
    Module1.WinDir = PlatformPaths::ProgramFolder();
    // The copy of the day; a failure is told, and the program goes on with its work.
    QString backupError;
    if (Backups(folder).makeDailyBackup(&backupError) == Backups::Outcome::Failed) {
        std::fprintf(stderr, "%s\n", backupError.toLocal8Bit().constData());
        QTimer::singleShot(0, &app, [backupError] {
            Messages().inform(QApplication::activeWindow(), backupError, QString(), MsgIcon::Warning);
        });
    }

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
