/*
 * Turns the program's arguments into a CommandLine and carries out the commands that need no
 * window. parseCommandLine() first drops the window system's arguments, then fills in one action
 * with its file and folder; it prints nothing, and an error travels in the result. runCommand()
 * acts on that result, prints the outcome and gives the exit status. An empty data folder stands
 * for the default one until runCommand() replaces it, so the restore and the import are handed a
 * definite folder.
 */
#include "gui/commandline.h"

#include "core/druglist/druglist.h"
#include "core/storage/backup.h"
#include "platform/instancelock.h"
#include "platform/platformpaths.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

#ifndef STOCKRETURN_VERSION
// Used only when the build does not define the version itself.
#define STOCKRETURN_VERSION "0"
#endif

namespace {

// Writes the text as UTF-8 and ends it with exactly the line break it needs: the help text brings
// its own, while the version text gets one here.
void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stream);
}

// Both texts of a pair need the same placeholders, because callers apply arg() to whichever one is
// returned.
QString localized(const char *korean, const char *english)
{
    return QString::fromUtf8(koreanCommandLine() ? korean : english);
}

// The arguments that the application object takes for the window system (-platform offscreen,
// -style fusion, ...), left out before the program reads its own.
QStringList withoutWindowSystemArguments(const QStringList &arguments)
{
    // Each of these takes the argument after it as its value, so the two have to be dropped
    // together.
    static const QStringList withValue = {QStringLiteral("-platform"),
                                          QStringLiteral("-platformpluginpath"),
                                          QStringLiteral("-platformtheme"),
                                          QStringLiteral("-plugin"),
                                          QStringLiteral("-display"),
                                          QStringLiteral("-style"),
                                          QStringLiteral("-stylesheet"),
                                          QStringLiteral("-geometry"),
                                          QStringLiteral("-qwindowgeometry"),
                                          QStringLiteral("-qwindowtitle"),
                                          QStringLiteral("-qwindowicon"),
                                          QStringLiteral("-session"),
                                          QStringLiteral("-name"),
                                          QStringLiteral("-title")};
    // These stand alone; dropping the argument after one of them would lose one of the program's
    // own.
    static const QStringList alone = {QStringLiteral("-reverse"), QStringLiteral("-widgetcount"),
                                      QStringLiteral("-nograb"), QStringLiteral("-dograb"), QStringLiteral("-sync")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString a = arguments[i];
        // Two dashes are reduced to one for the comparison, so "--platform" matches "-platform". A
        // bare "--" is left as it is by the size check, and index 0, the program's name, is never
        // matched.
        if (i > 0 && a.startsWith(QLatin1String("--")) && a.size() > 2)
            a.remove(0, 1);
        if (i > 0 && withValue.contains(a)) {
            // Steps over the value as well. From "stockreturn -platform offscreen --data-dir D",
            // index 1 matches, index 2 is skipped here, and "stockreturn --data-dir D" remains. If
            // the option comes last, the loop simply ends.
            ++i;
            continue;
        }
        // A value attached with "=" is part of the same argument, so "-style=fusion" drops one
        // argument where "-style fusion" drops two.
        if (i > 0
            && (alone.contains(a) || a.startsWith(QLatin1String("-style="))
                || a.startsWith(QLatin1String("-qmljsdebugger="))))
            continue;
        // The argument is kept as it was typed, not in the shortened form used for comparing.
        kept << arguments[i];
    }
    return kept;
}

} // namespace

bool koreanCommandLine()
{
    // Only the language is compared, so the country part of the locale makes no difference.
    return QLocale::system().language() == QLocale::Korean;
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // With this mode "-help" is read as the option "help" and not as the separate letters h, e, l
    // and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The options carry no descriptions because the help shown to the user comes from helpText();
    // an option added here has to be described there too, in both languages.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption restore(QStringLiteral("restore"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption importList(QStringLiteral("import-drug-master"), QString(), QStringLiteral("FILE"));
    parser.addOptions({help, version, dataDir, restore, importList});

    CommandLine command;
    // parse() only reports a failure, whereas process() would print and end the program itself;
    // this way the caller decides what happens.
    if (!parser.parse(withoutWindowSystemArguments(arguments))) {
        command.action = CommandLine::Action::Error;
        command.error
            = localized("명령줄을 알아볼 수 없습니다: %1", "Cannot read the command line: %1").arg(parser.errorText());
        return command;
    }
    // No command takes a free argument, so a file name without its option is an error. Only the
    // first such argument is named.
    if (!parser.positionalArguments().isEmpty()) {
        command.action = CommandLine::Action::Error;
        command.error
            = localized("알 수 없는 인수입니다: %1", "Unknown argument: %1").arg(parser.positionalArguments().first());
        return command;
    }
    // The value is empty when the option was not given, which CommandLine takes as the default
    // folder.
    command.dataFolder = parser.value(dataDir);
    // The first match wins when several commands are given: help, version, restore, then import.
    // "--restore a --help" therefore shows the help and leaves restoreFile empty. With none of
    // them set, the action stays Run.
    if (parser.isSet(help))
        command.action = CommandLine::Action::Help;
    else if (parser.isSet(version))
        command.action = CommandLine::Action::Version;
    else if (parser.isSet(restore)) {
        command.action = CommandLine::Action::Restore;
        command.restoreFile = parser.value(restore);
    } else if (parser.isSet(importList)) {
        command.action = CommandLine::Action::ImportDrugList;
        command.drugListFile = parser.value(importList);
    }
    return command;
}

QString versionText()
{
    return localized("stockreturn %1 (재고의약품 반품 관리)", "stockreturn %1 (stock medicine returns)")
        .arg(QLatin1String(STOCKRETURN_VERSION));
}

QString helpText()
{
    // The folder goes into the "%1" of either language's text, written with the separators of the
    // platform.
    const QString folder = QDir::toNativeSeparators(PlatformPaths::defaultDataFolder());
    return localized("사용법: stockreturn [옵션]\n"
                     "재고의약품 반품 관리: 약국에서 반품할 재고의약품을 입력하고, 반품처별 현황표를 인쇄하고,\n"
                     "엑셀 파일과 약사회 제출 파일을 만듭니다.\n"
                     "\n"
                     "옵션:\n"
                     "  -h, --help           이 도움말을 보여 줍니다.\n"
                     "  -v, --version        프로그램의 판을 보여 줍니다.\n"
                     "  --data-dir <폴더>    이 자료 폴더로 실행합니다. (기본: %1)\n"
                     "  --restore <파일>     백업 파일로 자료 폴더의 st_drug.mdb를 되살립니다. 지금의 자료는\n"
                     "                       먼저 백업해 둡니다. 프로그램이 그 폴더로 실행 중이면 복원하지 않습니다.\n"
                     "  --import-drug-master <파일>\n"
                     "                       약품목록(.xlsx, .xls, .csv)을 가져와 요약을 출력하고 끝냅니다.\n"
                     "\n"
                     "종료 상태:\n"
                     "  0  정상 종료\n"
                     "  1  명령이 실패함\n"
                     "  2  명령줄이 잘못됨\n"
                     "  3  자료 폴더를 다른 프로그램이 쓰는 중이므로 시작(복원)하지 않음\n"
                     "\n"
                     "프로그램을 시작할 때 하루 한 번 자료를 자료 폴더의 backup 폴더에 백업하며,\n"
                     "최근 14개를 보관합니다.\n",
                     "Usage: stockreturn [options]\n"
                     "Stock medicine returns for community pharmacies: records the medicines to return,\n"
                     "prints the status report per destination, exports an Excel workbook and builds the\n"
                     "pharmacists' association's package.\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help           Show this help.\n"
                     "  -v, --version        Show the program's version.\n"
                     "  --data-dir <folder>  Run on this data folder (default: %1).\n"
                     "  --restore <file>     Restore the data folder's st_drug.mdb from a backup file; the\n"
                     "                       current data is backed up first. Refused while the program\n"
                     "                       runs on that folder.\n"
                     "  --import-drug-master <file>\n"
                     "                       Import a drug list (.xlsx, .xls, .csv), print the summary and end.\n"
                     "\n"
                     "Exit status:\n"
                     "  0  normal end\n"
                     "  1  the command failed\n"
                     "  2  wrong command line\n"
                     "  3  the data folder is in use by another program: not started (not restored)\n"
                     "\n"
                     "At start, once a day, the data is copied into the data folder's backup folder; the\n"
                     "last 14 copies are kept.\n")
        .arg(folder);
}

// The action has to be settled by parseCommandLine() beforehand. Run is no command here: it does
// nothing and gives 0, so the caller must tell it apart by the action and not by the status.
int runCommand(const CommandLine &command)
{
    switch (command.action) {
    case CommandLine::Action::Help:
        print(stdout, helpText());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, versionText());
        return 0;
    case CommandLine::Action::Restore:
        return restoreFromCommandLine(command.restoreFile,
                                      command.dataFolder.isEmpty() ? PlatformPaths::defaultDataFolder()
                                                                   : command.dataFolder);
    case CommandLine::Action::ImportDrugList:
        return importDrugListIntoFolder(command.drugListFile,
                                        command.dataFolder.isEmpty() ? PlatformPaths::defaultDataFolder()
                                                                     : command.dataFolder);
    case CommandLine::Action::Error:
        // The reason and the hint go to the standard error, which keeps the standard output free
        // for a command's own result.
        print(stderr, command.error);
        print(stderr, localized("도움말: stockreturn --help", "Help: stockreturn --help"));
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    return 0;
}

int restoreFromCommandLine(const QString &backupFile, const QString &dataFolder)
{
    // Made absolute so that the messages name the full folder even when a relative one was typed.
    const QString folder = QDir(dataFolder).absolutePath();
    // Checked before the lock and the restore, so a mistyped folder ends here with status 1.
    if (!QFileInfo(folder).isDir()) {
        print(stderr, QStringLiteral("자료 폴더 '%1'이(가) 없으므로 복원하지 않았습니다.").arg(folder));
        return 1;
    }
    Backups backups(folder);
    QString file = backupFile;
    // A name that exists relative to the current directory comes first. Otherwise a name without
    // "/" is looked up in the backup folder, so "a.mdb" becomes "a.mdb" inside backups.folder(),
    // while "x/a.mdb" is left alone and fails in the restore if it is missing.
    if (!QFileInfo::exists(file) && !file.contains(QLatin1Char('/')))
        file = QDir(backups.folder()).filePath(file);
    file = QFileInfo(file).absoluteFilePath();

    // Nobody may start the program on the folder while its database is being replaced.
    FileInstanceLock lock;
    // The lock is a local of the whole function, so it lasts beyond the restore below. Moving it
    // into a narrower scope would let the program start in the middle of the replacement.
    if (lock.acquire(folder) == InstanceLock::Outcome::HeldElsewhere) {
        print(stderr,
              QStringLiteral("프로그램이 이 자료 폴더로 실행 중이므로 복원하지 않았습니다.\n"
                             "프로그램을 닫은 뒤에 다시 하십시오.\n'%1'")
                  .arg(folder));
        return kExitFolderInUse;
    }
    const Result<QString> restored = backups.restore(file);
    if (!restored) {
        print(stderr, restored.message());
        return 1;
    }
    // The path under which the earlier data was kept; when it is empty, the second message is left
    // out.
    const QString &kept = restored.value();
    print(stdout, QStringLiteral("'%1'의 자료로 복원했습니다.").arg(file));
    if (!kept.isEmpty())
        print(stdout, QStringLiteral("복원하기 전의 자료는 '%1'에 보관했습니다.").arg(kept));
    return 0;
}
