// stockreturn: records the stock medicines a pharmacy returns and produces the reports,
// the workbook and the association's package.
#include "Form1.h"
#include "druglist.h"
#include "module1.h"
#include "platformpaths.h"
#include "services.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The drug list import for a script: no window and no display needed, the summary is printed.
    if (WantsDrugListImport(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("stockreturn"));
        return RunDrugListImportCommand(QCoreApplication::arguments(), PlatformPaths::DefaultDataFolder());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("stockreturn"));
    QApplication::setApplicationDisplayName(ApplicationTitle());

    // The standard buttons of message boxes and dialogs read in Korean.
    QTranslator qtKorean;
    if (qtKorean.load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtKorean);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("재고의약품 현황 작성용 프로그램"));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("자료 폴더 (기본: 사용자별 응용프로그램 자료 폴더)"),
                                     QStringLiteral("DIR"));
    parser.addOption(dataDir);
    // Listed for --help; a run with it never comes here (see above).
    parser.addOption(
        QCommandLineOption(QStringLiteral("import-drug-master"),
                           QStringLiteral("약품목록 파일(.xlsx, .xls, .csv)을 가져와 요약을 출력하고 끝냅니다 "
                                          "(창을 열지 않음)"),
                           QStringLiteral("FILE")));
    parser.process(app);

    const QString folder = parser.isSet(dataDir) ? parser.value(dataDir) : PlatformPaths::DefaultDataFolder();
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
