#include "gui/startup.h"

#include "gui/services.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

QString AlreadyRunningText()
{
    return QStringLiteral("이미 실행 중인 프로그램이 이 자료 폴더를 쓰고 있습니다.");
}

void ConfigureApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("stockreturn"));
    // The standard buttons of message boxes and dialogs read in Korean.
    auto *qtKorean = new QTranslator(&app);
    if (qtKorean->load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtKorean);
}

void ReportStartProblem(const QString &text)
{
    // Standard error always has it, for a run without a screen and for whoever reads the log.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    // Nobody may be there to answer: the box closes by itself after half a minute.
    Messages().notify(nullptr, text, MsgIcon::Warning, 30000);
}
