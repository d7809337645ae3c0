#include "gui/appcontext.h"

#include "core/storage/schema.h"
#include "platform/platformpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

AppContext Module1;

QString AppContext::OpenWorkingDatabase(const QString &dataFolder)
{
    // Whatever is still open when the application object goes is closed then, while the
    // database driver still exists.
    static const bool closeAtExit = [] {
        qAddPostRoutine([] { Module1.Reset(); });
        return true;
    }();
    Q_UNUSED(closeAtExit);
    Reset();
    // A folder that cannot be written is opened as it is: nothing missing can be made there,
    // but an existing working database can still be read.
    const QString workingFile = QDir(dataFolder).filePath(QLatin1String(kWorkingDatabaseFile));
    QString readOnly = PlatformPaths::WriteProblem(dataFolder);
    if (readOnly.isEmpty())
        readOnly = PlatformPaths::WriteProblem(workingFile);
    QString err;
    if (readOnly.isEmpty() || !QFileInfo::exists(workingFile))
        err = PrepareDataFolder(dataFolder);
    if (!err.isEmpty())
        return err;
    auto db = std::make_unique<Database>();
    if (!db->open(QDir(dataFolder).filePath(QStringLiteral("st_drug"))))
        return db->lastError();
    err = CheckWorkingDatabase(*db);
    if (err.isEmpty() && readOnly.isEmpty())
        err = UpgradeWorkingDatabase(*db);
    if (!err.isEmpty())
        return err;
    // The entries come in drug-code order from the first reading.
    auto stock = Recordset::openTable(*db, QStringLiteral("st_drug"), QStringLiteral("drugcode"));
    auto master = Recordset::openTable(*db, QStringLiteral("b_drug"));
    auto pharm = Recordset::openTable(*db, QStringLiteral("PharmInfo"));
    for (Recordset *rs : {stock.get(), master.get(), pharm.get()}) {
        if (!rs->isValid())
            return rs->lastError();
    }
    DataFolder = QDir(dataFolder).absolutePath();
    ReadOnlyReason = readOnly;
    DrugDb = std::move(db);
    StockRs = std::move(stock);
    DrugMasterRs = std::move(master);
    PharmInfoRs = std::move(pharm);
    return QString();
}

void AppContext::Reset()
{
    LookupRs.reset();
    PharmInfoRs.reset();
    DrugMasterRs.reset();
    StockRs.reset();
    DrugDb.reset();
    DialogCancelled = LookupSupplierMode = EntryManual = EntryEdit = false;
    DataFolder.clear();
    WinDir.clear();
    PackageDir.clear();
    PackageZipName.clear();
    ReadOnlyReason.clear();
}
