#include "gui/startup.h"

#include "gui/appcontext.h"
#include "gui/dailybackup.h"
#include "gui/services.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <utility>

QString alreadyRunningText()
{
    return QStringLiteral("이미 실행 중인 프로그램이 이 자료 폴더를 쓰고 있습니다.");
}

void configureApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("stockreturn"));
    // The standard buttons of message boxes and dialogs read in Korean.
    auto *qtKorean = new QTranslator(&app);
    if (qtKorean->load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtKorean);
}

void reportStartProblem(MessageService &messages, const QString &text)
{
    // Standard error always has it, for a run without a screen and for whoever reads the log.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    // Nobody may be there to answer: the box closes by itself after half a minute.
    messages.notify(nullptr, text, MsgIcon::Warning, 30000);
}

namespace {

// Calls `then` once, from the event loop, after the watched widget's first paint; after a few
// seconds without one (a window kept hidden) it is called all the same.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> then) : QObject(widget), m_then(std::move(then))
    {
        widget->installEventFilter(this);
        QTimer::singleShot(5000, this, &AfterFirstPaint::fire);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            QTimer::singleShot(0, this, &AfterFirstPaint::fire);
        return false;
    }

private:
    void fire()
    {
        if (m_then)
            std::exchange(m_then, nullptr)();
        deleteLater();
    }
    std::function<void()> m_then;
};

} // namespace

void startDailyBackup(const AppContext &context, DailyBackup &backup, const QString &dataFolder, QWidget *window)
{
    QObject::connect(&backup, &DailyBackup::finished, &backup, [&context](const Status &result) {
        if (result.ok())
            return;
        const QString message = result.message();
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        context.messages().inform(QApplication::activeWindow(), message, QString(), MsgIcon::Warning);
    });
    auto start = [&backup, dataFolder] { backup.start(dataFolder); };
    if (window)
        new AfterFirstPaint(window, start);
    else
        QTimer::singleShot(0, &backup, start);
}
