#pragma once
// A request to end sent by the system (SIGTERM from a shutdown, a service manager or a script;
// SIGINT from Ctrl+C in a terminal) ends the program as its exit button does: the event loop
// returns 0 and everything is closed in order, instead of the process dying mid-write.

class QObject;

// Installs the handlers for SIGTERM and SIGINT. The handler only writes a byte into a pipe; the
// event loop reads it and calls QCoreApplication::quit(). Call once, after the application object
// exists; `context` owns the pipe's notifier.
void quitOnTerminationSignal(QObject *context);
