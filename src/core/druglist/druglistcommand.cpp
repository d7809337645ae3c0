// `stockreturn --import-drug-master FILE [--data-dir DIR]`: the drug list import for a monthly
// script, without a window. The summary goes to standard output, a failure to standard error.
#include "core/druglist/druglist.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"

#include <QCommandLineParser>
#include <QDir>

#include <cstdio>

namespace {

// Writes the text as UTF-8 whatever the locale and flushes at once, so a script reading a pipe has
// the whole message before the exit status arrives.
void print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fputc('\n', to);
    std::fflush(to);
}

} // namespace

int runDrugListImportCommand(const QStringList &arguments, const QString &defaultDataFolder)
{
    QCommandLineParser parser;
    const QCommandLineOption file(QStringLiteral("import-drug-master"),
                                  QStringLiteral("약품목록 파일(.xlsx, .xls, .csv)을 가져옵니다."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("자료 폴더"), QStringLiteral("DIR"));
    parser.addOption(file);
    parser.addOption(dataDir);
    // parse() reports a fault and returns, where process() would end the program itself, so a
    // wrong argument can come back as status 2.
    if (!parser.parse(arguments)) {
        print(stderr, parser.errorText());
        return 2;
    }
    // The path is the option's value, so a leftover word, such as the second half of an unquoted
    // path with a space, is refused rather than dropped.
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("알 수 없는 인수: %1").arg(parser.positionalArguments().join(QLatin1Char(' '))));
        return 2;
    }
    const QString path = parser.value(file);
    if (path.isEmpty()) {
        print(stderr, QStringLiteral("가져올 파일을 지정하십시오: --import-drug-master FILE"));
        return 2;
    }
    return importDrugListIntoFolder(path, parser.isSet(dataDir) ? parser.value(dataDir) : defaultDataFolder);
}

int importDrugListIntoFolder(const QString &path, const QString &folder)
{
    QString err;
    Database db;
    // The order matters: the folder is prepared before the database in it is opened, and the open
    // database is checked before it is upgraded. Each step is tried only when the one before it
    // succeeded.
    if (Status prepared = prepareDataFolder(folder); !prepared)
        err = prepared.detail();
    else if (!db.open(QDir(folder).filePath(QStringLiteral("st_drug"))))
        err = db.lastError();
    else if (Status sound = checkWorkingDatabase(db); !sound)
        err = sound.detail();
    else if (Status current = upgradeWorkingDatabase(db); !current)
        err = current.detail();
    if (!err.isEmpty()) {
        print(stderr, QStringLiteral("데이터베이스를 열 수 없습니다.\n%1").arg(err));
        return 1;
    }
    // No progress callback is passed, so an import started here is never cancelled.
    const DrugImportSummary summary = importDrugListInto(db, path);
    db.close();
    if (!summary.ok) {
        print(stderr, drugImportSummaryText(summary));
        return 1;
    }
    print(stdout, drugImportSummaryText(summary));
    return 0;
}
