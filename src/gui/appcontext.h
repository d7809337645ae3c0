#pragma once
// The state of one run that the windows share: the working database, the shared recordsets, the
// folders, the clock and the services that reach the user or the machine (messages, file dialogs,
// the printer choice, the removable drives). `main` owns the one context of the program and hands
// it to the main window, which hands it on to the windows it opens; a test makes its own and
// installs its doubles of the services in it.
#include "core/common/clock.h"
#include "core/common/result.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "gui/dailybackup.h"
#include "gui/print/printerservice.h"
#include "gui/services.h"
#include "platform/removabledrives.h"

#include <QString>

#include <memory>

class QPrinter;

struct AppContext {
    AppContext();
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    std::unique_ptr<Database> database;
    std::unique_ptr<Recordset> entries; // every entry, table-type on St_Drug
    std::unique_ptr<Recordset> drugMaster; // the drug master, then the latest drug search
    std::unique_ptr<Recordset> pharmacy; // the pharmacy's details
    std::unique_ptr<Recordset> lookupResult; // the last sub-chapter search

    QString dataFolder; // the folder of the working database and the package template
    QString userFolder; // the program's per-user folder; places the package's working folder
    QString packageFolder;
    QString packageFileName;
    // Why the data folder or its working database cannot be written ("path: description"), or
    // empty. The program then goes on read-only: it shows the data, and a save fails with its
    // message.
    QString readOnlyReason;
    // The program's clock: today's date for the expiry horizons. The system's unless a test sets
    // its own (a clock that outlives the context); reset() leaves it as set.
    const Clock *clock = &systemClock();

    // The list's totals and the expiry counts as last read, kept true by the entry store's writes.
    EntrySummaries entrySummaries;

    // The copy of the day, made in the background after the window is shown; a restore waits
    // for it first.
    DailyBackup dailyBackup;

    // Opens the working database of `folder` (creating it on a first run) and the shared
    // recordsets. A failure carries the start-up message and, as its detail, the engine's or the
    // system's text; nothing stays open and the files are left as they were.
    Status openWorkingDatabase(const QString &folder);
    // Closes everything and returns every value but the clock, the services and the report's
    // printer to its start.
    void reset();

    // The services: the real ones unless a double is installed; installing nullptr restores the
    // real one. They stay as installed across reset().
    MessageService &messages() const { return m_messages ? *m_messages : *m_realMessages; }
    void setMessages(MessageService *service) { m_messages = service; }
    FileDialogService &fileDialogs() const { return m_fileDialogs ? *m_fileDialogs : *m_realFileDialogs; }
    void setFileDialogs(FileDialogService *service) { m_fileDialogs = service; }
    PrinterDialogService &printerDialogs() const { return m_printers ? *m_printers : *m_realPrinters; }
    void setPrinterDialogs(PrinterDialogService *service) { m_printers = service; }
    RemovableDrives &drives() const { return m_drives ? *m_drives : *m_realDrives; }
    void setDrives(RemovableDrives *drives) { m_drives = drives; }

    // The printer the report prints on: the one last chosen in this run, else the default
    // printer that the printer service names when it is first asked for (none: the user is asked
    // before the first print). It outlives the print dialog, so a choice is kept when the dialog
    // is made again.
    QPrinter &reportPrinter();
    // Back to the system's default printer, at the next reportPrinter().
    void resetReportPrinter();

private:
    std::unique_ptr<MessageService> m_realMessages;
    std::unique_ptr<FileDialogService> m_realFileDialogs;
    std::unique_ptr<PrinterDialogService> m_realPrinters;
    std::unique_ptr<RemovableDrives> m_realDrives;
    MessageService *m_messages = nullptr;
    FileDialogService *m_fileDialogs = nullptr;
    PrinterDialogService *m_printers = nullptr;
    RemovableDrives *m_drives = nullptr;
    std::unique_ptr<QPrinter> m_reportPrinter;
};
