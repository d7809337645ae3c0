#pragma once
// The program's command line: the data folder for a run, and the commands that need no window
// (help, version, restore of a backup, import of a drug list). Help and version read in Korean, or in English under a
// system locale that is not Korean.
#include <QString>
#include <QStringList>

// The exit statuses: 0 a normal end, 1 a failed command, 2 a command line in error, 3 another
// program holds the data folder (a second start, or a restore while the program runs there).
constexpr int kExitFailed = 1;
constexpr int kExitWrongArguments = 2;
constexpr int kExitFolderInUse = 3;

struct CommandLine {
    enum class Action { Run, Help, Version, Restore, ImportDrugList, Error };
    Action action = Action::Run;
    QString dataFolder; // empty: the default data folder
    QString restoreFile;
    QString drugListFile; // for Action::ImportDrugList
    QString error; // for Action::Error, in the language of the help
};

// Reads the arguments (the program's name first); the window system's own arguments (-platform
// offscreen, ...) are passed over.
CommandLine parseCommandLine(const QStringList &arguments);

// True when help and version are to be given in Korean: the system locale is Korean.
bool koreanCommandLine();

QString helpText();
QString versionText();

// Carries out a command that needs no window; gives the exit status. Help and version go to the
// standard output, failures to the standard error.
int runCommand(const CommandLine &command);

// Restores the working database of `dataFolder` from `backupFile` unless a program runs on that
// folder; a bare file name is looked for in the folder's backup folder too. Reports in Korean;
// gives the exit status.
int restoreFromCommandLine(const QString &backupFile, const QString &dataFolder);
