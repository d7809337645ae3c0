#pragma once
// What the program's start needs besides the main window: the application's settings and the
// messages of a start that cannot go on (or goes on read-only).
#include <QString>

class QApplication;
class DailyBackup;
class MessageService;
struct AppContext;
class QWidget;

// The texts of a refused second start.
QString alreadyRunningText();

// Names the application and loads the Korean texts of the standard buttons. The window titles
// stay exactly the captions the windows give themselves: no application display name is set,
// since the X11 platform appends one to every title.
void configureApplication(QApplication &app);

// Tells a problem of the start on standard error and through the message service, as a message
// that closes by itself after a while (nobody may be there to answer it).
void reportStartProblem(MessageService &messages, const QString &text);

// Starts the copy of the day of `dataFolder` on its own thread once `window` has been painted for
// the first time (or, without a window, once the event loop runs), so that the copy takes nothing
// from the start; a failure is told on standard error and in a warning, as a failed copy was
// always told (through the context's message service), and the program goes on with its work.
void startDailyBackup(const AppContext &context, DailyBackup &backup, const QString &dataFolder,
                      QWidget *window = nullptr);
