#pragma once
// Doubles of the services that reach the user or the machine (message boxes, file dialogs, the
// printer choice, the removable drives) and scoped installers for them: an installer puts its
// double in a context when it is made and puts back the service that stood there before when it
// goes, so that doubles nest and no test leaves its double behind.
#include "gui/appcontext.h"
#include "gui/print/printerservice.h"
#include "gui/services.h"
#include "platform/removabledrives.h"

#include <QList>
#include <QString>
#include <QStringList>

// Installs `double_` as the service that the context's Get() gives while the installer lives;
// restores the service that stood there before. The context must outlive the installer.
template<typename Service, Service &(AppContext::*Get)() const, void (AppContext::*Set)(Service *)> class ScopedService
{
public:
    ScopedService(AppContext &context, Service &double_) : m_context(context), m_previous(&(context.*Get)())
    {
        (m_context.*Set)(&double_);
    }
    ~ScopedService() { (m_context.*Set)(m_previous); }
    ScopedService(const ScopedService &) = delete;
    ScopedService &operator=(const ScopedService &) = delete;

private:
    AppContext &m_context;
    Service *m_previous;
};

using ScopedMessages = ScopedService<MessageService, &AppContext::messages, &AppContext::setMessages>;
using ScopedFileDialogs = ScopedService<FileDialogService, &AppContext::fileDialogs, &AppContext::setFileDialogs>;
using ScopedPrinterDialogs
    = ScopedService<PrinterDialogService, &AppContext::printerDialogs, &AppContext::setPrinterDialogs>;
using ScopedDrives = ScopedService<RemovableDrives, &AppContext::drives, &AppContext::setDrives>;

struct ShownMessage {
    QString kind; // "inform", "ask" or "confirm"
    QString text;
    QString title;
    bool yesIsDefault = false;
    MsgIcon icon = MsgIcon::None;
};

// Records every message and answers questions from a queue; installed in `context` while it lives.
class RecordingMessages : public MessageService
{
public:
    explicit RecordingMessages(AppContext &context) : m_installed(context, *this) { }
    void inform(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override;
    bool ask(QWidget *parent, const QString &text, const QString &title, bool yesIsDefault) override;
    bool confirm(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override;

    QList<ShownMessage> shown;
    QList<bool> answers; // for ask and confirm, taken from the front; empty answers No / Cancel
    QStringList texts() const;
    void clear() { shown.clear(); }

private:
    ScopedMessages m_installed;
};

// A message double for tests that drive dialogs: every message and question must be announced
// beforehand, in the order they come. A message that was not expected, a question without a
// queued answer, a text other than the one announced, or an announced one that never came
// (checked when the double goes) fails the test. Everything shown is recorded as well.
class StrictMessages : public RecordingMessages
{
public:
    using RecordingMessages::RecordingMessages;
    ~StrictMessages() override;
    // A message with an OK button whose text contains `text`.
    StrictMessages &expectMessage(const QString &text);
    // A question (Yes/No or OK/Cancel) whose text contains `text`, answered with `answer`.
    StrictMessages &expectQuestion(const QString &text, bool answer);
    // Whether every announced message and question has come.
    bool allShown() const { return m_expected.isEmpty(); }

    void inform(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override;
    bool ask(QWidget *parent, const QString &text, const QString &title, bool yesIsDefault) override;
    bool confirm(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override;

private:
    struct Expected {
        bool question;
        QString text;
        bool answer;
    };
    bool take(bool question, const QString &text);
    QList<Expected> m_expected;
};

// Answers file dialogs with the names queued; installed in `context` while it lives.
class ScriptedFileDialogs : public FileDialogService
{
public:
    explicit ScriptedFileDialogs(AppContext &context) : m_installed(context, *this) { }
    QString saveFileName(QWidget *parent, const QString &title, const QStringList &filters, QString *selectedFilter,
                         const QString &proposedPath) override;
    QString openFileName(QWidget *parent, const QString &title, const QStringList &filters) override;
    QStringList names; // answers from the front; empty gives a cancelled dialog
    QString lastTitle;
    QString lastProposed;
    QStringList lastFilters;

private:
    ScopedFileDialogs m_installed;
};

// The printer service of every window test, so that no test ever reaches the machine's printers,
// whatever printers the machine has: every context that the test support makes (the main-window
// fixture, OwnTestContext) stands on one from its start, and a test's own one is installed in
// `context` while it lives. It answers that the system has no printer and cancels every printer
// choice; with `file` set, it "chooses" printing to that PDF file instead.
class PdfPrinters : public PrinterDialogService
{
public:
    explicit PdfPrinters(AppContext &context) : m_installed(context, *this) { }
    bool choosePrinter(QWidget *parent, QPrinter &printer) override;
    bool hasSystemPrinters() override { return false; }
    QString defaultPrinterName() override { return QString(); }
    QString file;
    int calls = 0;

private:
    ScopedPrinterDialogs m_installed;
};

// A fixed list of folders as the removable drives, installed in `context` while it lives.
class FolderDrives : public FixedRemovableDrives
{
public:
    FolderDrives(AppContext &context, QStringList folders)
        : FixedRemovableDrives(std::move(folders)), m_installed(context, *this)
    { }

private:
    ScopedDrives m_installed;
};
