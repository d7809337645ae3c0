#pragma once
// What the program's start needs besides the main window: the application's settings and the
// messages of a start that cannot go on (or goes on read-only).
#include <QString>

class QApplication;

// The texts of a refused second start.
QString AlreadyRunningText();

// Names the application and loads the Korean texts of the standard buttons. The window titles
// stay exactly the captions the windows give themselves: no application display name is set,
// since the X11 platform appends one to every title.
void ConfigureApplication(QApplication &app);

// Tells a problem of the start on standard error and through the message service, as a message
// that closes by itself after a while (nobody may be there to answer it).
void ReportStartProblem(const QString &text);
