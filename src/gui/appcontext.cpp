/*
 * Holds the state of one run and replaces it as a whole when a working database is opened.
 * openWorkingDatabase() first empties the context through reset(), then opens the database and its
 * recordsets in locals, and moves them into the members only after every step has succeeded, so a
 * failure leaves no half-open state behind. The report's printer is made on first use and stays
 * outside that cycle, as do the services.
 */
#include "gui/appcontext.h"

#include "core/storage/entrystore.h"
#include "core/storage/lookupstores.h"
#include "core/storage/pharmacystore.h"
#include "core/storage/schema.h"
#include "core/text/failuretext.h"
#include "platform/platformpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>

namespace {

Failure startFailure(const QString &reason)
{
    return Failure {failureText(FailedTask::Start, reason), reason};
}

} // namespace

// The printer dialogs get a function instead of a service, so each call of it gives the file
// dialogs installed at that moment, a test's double included.
AppContext::AppContext()
    : m_realMessages(newMessageBoxes()), m_realFileDialogs(newSystemFileDialogs()),
      m_realPrinters(newSystemPrinterDialogs([this]() -> FileDialogService & { return fileDialogs(); })),
      m_realDrives(std::make_unique<SystemRemovableDrives>())
{ }

AppContext::~AppContext()
{
    reset();
}

QPrinter &AppContext::reportPrinter()
{
    // The reference handed out stays valid until resetReportPrinter(), since later calls return
    // the same object.
    if (!m_reportPrinter)
        m_reportPrinter = newReportPrinter(printerDialogs().defaultPrinterName());
    return *m_reportPrinter;
}

void AppContext::resetReportPrinter()
{
    m_reportPrinter.reset();
}

Status AppContext::openWorkingDatabase(const QString &folder)
{
    reset();
    // A folder that cannot be written is opened as it is: nothing missing can be made there,
    // but an existing working database can still be read.
    const QString workingFile = QDir(folder).filePath(QLatin1String(kWorkingDatabaseFile));
    QString readOnly = PlatformPaths::writeProblem(folder);
    if (readOnly.isEmpty())
        readOnly = PlatformPaths::writeProblem(workingFile);
    // Preparation is skipped only for an unwritable place that already has its database; without
    // the file there is nothing to read, so preparing is still tried and its failure is returned.
    if (readOnly.isEmpty() || !QFileInfo::exists(workingFile)) {
        if (Status prepared = prepareDataFolder(folder); !prepared)
            return prepared;
    }
    auto db = std::make_unique<Database>();
    if (!db->open(QDir(folder).filePath(QStringLiteral("st_drug"))))
        return startFailure(db->lastError());
    if (Status sound = checkWorkingDatabase(*db); !sound)
        return sound;
    // An upgrade changes the file, so a read-only database is used as it stands.
    if (readOnly.isEmpty()) {
        if (Status current = upgradeWorkingDatabase(*db); !current)
            return current;
    }
    // The entries come in drug-code order from the first reading.
    auto stock = EntryStore(*db).openAll();
    if (!stock)
        return startFailure(stock.detail());
    auto master = DrugMasterStore(*db).openAll();
    if (!master)
        return startFailure(master.detail());
    auto pharm = PharmacyStore(*db).open();
    if (!pharm)
        return startFailure(pharm.detail());
    dataFolder = QDir(folder).absolutePath();
    readOnlyReason = readOnly;
    database = std::move(db);
    entries = std::move(stock).value();
    drugMaster = std::move(master).value();
    pharmacy = std::move(pharm).value();
    return {};
}

void AppContext::reset()
{
    // The recordsets are released before the database they work on.
    lookupResult.reset();
    pharmacy.reset();
    drugMaster.reset();
    entries.reset();
    entrySummaries.clear();
    database.reset();
    dataFolder.clear();
    userFolder.clear();
    packageFolder.clear();
    packageFileName.clear();
    readOnlyReason.clear();
}
