#pragma once
// Shared pieces of the window tests: the service doubles (support/doubles.h), a fresh data folder
// with an open main window, typing Hangul, and driving modal dialogs.
#include "core/common/clock.h"
#include "gui/appcontext.h"
#include "support/doubles.h"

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
class Database;

// A fresh data folder with the working database, opened into a context of the fixture's own (its
// printer service a PdfPrinters from the start), and the main window on that context shown and
// activated. With `withPharmacy` the pharmacy's details
// are stored first, so the window opens on tab 1. The one way the window tests make a context and
// a main window.
class MainWindowFixture
{
public:
    explicit MainWindowFixture(bool withPharmacy = true);
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    QString folder() const { return m_dir.path(); }
    MainWindow *window() const { return m_window.get(); }
    // The window on the entry tab with the focus in the drug search, as after a start with the
    // pharmacy's details stored (a name is put in when there is none).
    MainWindow *openOnEntryTab();
    // The working database (test set-up: entries with EntryBuilder::insertInto).
    Database &db() const;
    AppContext &context() { return m_context; }
    // Runs SQL on the working database (test set-up), failing the test on an error.
    bool sql(const QString &statement);
    int count(const QString &query);
    // The context's clock: 15 June 2025, 9:00, from before the window opens.
    FixedClock &clock() { return m_clock; }
    // The printer service that the context stands on: no printer, every choice cancelled unless
    // its `file` is set.
    PdfPrinters &printers() { return m_printers; }

private:
    QTemporaryDir m_dir;
    FixedClock m_clock {QDateTime(QDate(2025, 6, 15), QTime(9, 0))};
    AppContext m_context;
    PdfPrinters m_printers {m_context}; // no window test reaches the machine's printers
    std::unique_ptr<MainWindow> m_window;
};

// Points the windows' kept settings (size, column widths) at `folder`, for every window opened
// from now on; the fixtures point them at a folder of their own.
void useSettingsFolder(const QString &folder);

// A context for a test that opens its main window itself; while it lives it is testContext().
class OwnTestContext
{
public:
    OwnTestContext();
    ~OwnTestContext();
    OwnTestContext(const OwnTestContext &) = delete;
    OwnTestContext &operator=(const OwnTestContext &) = delete;
    QTemporaryDir settingsFolder; // the windows' kept settings
    AppContext context;
    PdfPrinters printers {context}; // no window test reaches the machine's printers
};

// The context of the fixture (or OwnTestContext) alive now, the most recent one, for the set-up
// helpers of a test.
AppContext &testContext();

// Types text into the focused widget: ASCII as key presses, other characters as an input method
// commits them (works for Hangul), or as key presses into a box that takes no input method.
void typeText(QWidget *w, const QString &text);
// Presses a key on the widget that has the focus.
void pressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
// The widget that has the focus now, by object name (empty when none).
QString focusName();
// Waits until a modal dialog is active and runs `steps` inside its event loop; call before the
// action that opens the dialog.
void whenModal(std::function<void(QWidget *dialog)> steps);

// Opens the entry dialog as the main window does (a drug typed by hand or picked; a new entry or a
// change of the list's current entry) and runs `steps` inside it. A dialog that the steps leave
// open is cancelled, so a failing step cannot hang the test. Gives true when an entry was written.
bool openEntry(MainWindow *w, bool manual, bool edit, const std::function<void(EntryDialog *)> &steps);
// Whether the last opening of the main window's entry dialog ended without writing an entry.
bool entryCancelled(MainWindow *w);
// Whether a lookup dialog is on the screen.
bool lookupShown();
// Waits (processing events) until `cond` holds or the time is up.
bool waitFor(const std::function<bool()> &cond, int ms = 5000);
// Runs the event loop until every event posted before the call, and every event those post in
// turn, has been handled: for a check that something did not happen (trigger, settle, then
// assert) without a pause of a guessed length. Timers still to expire are not waited for.
void settleEvents();
// The drug names (EtcName) of every row of a recordset, top to bottom.
QStringList rowNames(Recordset *rs);
// Clicks an option on its caption, where a person clicks it.
void clickOption(QAbstractButton *option);
// Chooses an option without a click on it: "setChecked" (what the keyboard's arrows and a program
// do), or a screen reader's accessible action "press" or "toggle"; returns once it is chosen.
void chooseOptionBy(QAbstractButton *option, const QString &way);
// The six values of the main window's totals strip, left to right.
QStringList totalsOf(MainWindow *w);
// What keeps the visible controls of `container` (labels, buttons, boxes, lists, bars, group
// boxes and the controls inside them) from showing whole: a control outside `container` or its
// own parent, two controls of one parent that overlap, a caption, title, option, choice, column
// caption or figure cut. A label that ends its text with "…" and shows it whole in a tooltip
// (ElidedLabel) is not cut. Empty when there is nothing.
QStringList layoutProblems(QWidget *container);

// A widget of a window by its object name.
template<typename T> T *find(QWidget *window, const QString &name);

#include <QWidget>
template<typename T> T *find(QWidget *window, const QString &name)
{
    if (window->objectName() == name)
        return qobject_cast<T *>(window);
    return window->findChild<T *>(name);
}
