#pragma once
// Shared pieces of the window tests: a message double that records every message and answers
// from a queue, a file-dialog double, a fresh data folder with an open main window, typing
// Hangul, and driving modal dialogs.
#include "gui/print/reportprinter.h"
#include "gui/services.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class MainWindow;
class EntryDialog;
class QAbstractButton;
class QWidget;
class Recordset;

struct ShownMessage {
    QString kind; // "inform", "ask" or "confirm"
    QString text;
    QString title;
    bool yesIsDefault = false;
    MsgIcon icon = MsgIcon::None;
};

class RecordingMessages : public MessageService
{
public:
    RecordingMessages() { SetMessages(this); }
    ~RecordingMessages() override { SetMessages(nullptr); }
    void inform(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override;
    bool ask(QWidget *parent, const QString &text, const QString &title, bool yesIsDefault) override;
    bool confirm(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override;

    QList<ShownMessage> shown;
    QList<bool> answers; // for ask and confirm, taken from the front; empty answers No / Cancel
    QStringList texts() const;
    void clear() { shown.clear(); }
};

class ScriptedFileDialogs : public FileDialogService
{
public:
    ScriptedFileDialogs() { SetFileDialogs(this); }
    ~ScriptedFileDialogs() override { SetFileDialogs(nullptr); }
    QString saveFileName(QWidget *parent, const QString &title, const QStringList &filters, QString *selectedFilter,
                         const QString &proposedPath) override;
    QString openFileName(QWidget *parent, const QString &title, const QStringList &filters) override;
    QStringList names; // answers from the front; empty gives a cancelled dialog
    QString lastTitle;
    QString lastProposed;
    QStringList lastFilters;
};

// The printer service of every window test, so that no test ever reaches the machine's printers,
// whatever printers the machine has: it is installed before any test runs and again whenever a
// test's own printer double goes. It answers that the system has no printer and cancels every
// printer choice; with `file` set, it "chooses" printing to that PDF file instead.
class PdfPrinters : public PrinterDialogService
{
public:
    PdfPrinters() { SetPrinterDialogs(this); }
    ~PdfPrinters() override;
    bool choosePrinter(QWidget *parent, QPrinter &printer) override;
    bool hasSystemPrinters() override { return false; }
    QString defaultPrinterName() override { return QString(); }
    QString file;
    int calls = 0;
};

// A fresh data folder with the working database, opened into Module1, and the main window shown
// and activated. With `withPharmacy` the pharmacy's details are stored first, so the window opens
// on tab 1.
class MainWindowFixture
{
public:
    explicit MainWindowFixture(bool withPharmacy = true);
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    QString folder() const { return m_dir.path(); }
    MainWindow *window() const { return m_window.get(); }
    // Runs SQL on the working database (test set-up), failing the test on an error.
    bool sql(const QString &statement);
    int count(const QString &query);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

// Types text into the focused widget: ASCII as key presses, other characters as an input method
// commits them (works for Hangul), or as key presses into a box that takes no input method.
void TypeText(QWidget *w, const QString &text);
// Presses a key on the widget that has the focus.
void PressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
// The widget that has the focus now, by object name (empty when none).
QString FocusName();
// Waits until a modal dialog is active and runs `steps` inside its event loop; call before the
// action that opens the dialog.
void WhenModal(std::function<void(QWidget *dialog)> steps);

// Opens the entry dialog as the main window does (a drug typed by hand or picked; a new entry or a
// change) and runs `steps` inside it. A dialog that the steps leave open is cancelled, so a failing
// step cannot hang the test.
void OpenEntry(MainWindow *w, bool manual, bool edit, const std::function<void(EntryDialog *)> &steps);
// Waits (processing events) until `cond` holds or the time is up.
bool WaitFor(const std::function<bool()> &cond, int ms = 5000);
// The drug names (EtcName) of every row of a recordset, top to bottom.
QStringList RowNames(Recordset *rs);
// Clicks an option on its caption, where a person clicks it.
void ClickOption(QAbstractButton *option);
// The six values of the main window's totals strip, left to right.
QStringList Totals(MainWindow *w);
// A widget of a window by its object name.
template<typename T> T *Find(QWidget *window, const QString &name);

#include <QWidget>
template<typename T> T *Find(QWidget *window, const QString &name)
{
    if (window->objectName() == name)
        return qobject_cast<T *>(window);
    return window->findChild<T *>(name);
}
