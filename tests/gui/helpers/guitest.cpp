/*
 * Keeps window tests away from real message boxes, file dialogs and printers, and drives the
 * window as a person would. Each double installs itself as the service when it is built, records
 * what the program asks and answers from what the test set beforehand. The fixture opens the
 * database into the global Module1, builds the window on it, and takes the window down first.
 * Modal dialogs block their caller, so steps are queued with WhenModal beforehand and run inside
 * the dialog's event loop.
 */
#include "guitest.h"

#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPrinter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTest>
#include <QTimer>

namespace {

// The printer service that stands whenever no test has its own.
PdfPrinters &TestPrinterGuard()
{
    static PdfPrinters *guard = new PdfPrinters; // never destroyed: it outlives every test
    return *guard;
}

// Runs during static initialisation, before main and so before a QApplication exists; building the
// guard there must need nothing from one.
void InstallTestPrinterGuard()
{
    SetPrinterDialogs(&TestPrinterGuard());
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(InstallTestPrinterGuard)

PdfPrinters::~PdfPrinters()
{
    // A test's double hands over to the guard, not to a double that stood before it, so nested
    // doubles do not restore each other.
    SetPrinterDialogs(this == &TestPrinterGuard() ? nullptr : &TestPrinterGuard());
}

bool PdfPrinters::choosePrinter(QWidget *, QPrinter &printer)
{
    ++calls;
    if (file.isEmpty())
        return false;
    // With PDF set as the format, a name without the .pdf suffix still gives a PDF.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return true;
}

void RecordingMessages::inform(QWidget *, const QString &text, const QString &title, MsgIcon icon)
{
    shown.append({QStringLiteral("inform"), text, title, false, icon});
}

bool RecordingMessages::ask(QWidget *, const QString &text, const QString &title, bool yesIsDefault)
{
    shown.append({QStringLiteral("ask"), text, title, yesIsDefault, MsgIcon::Question});
    return answers.isEmpty() ? false : answers.takeFirst();
}

bool RecordingMessages::confirm(QWidget *, const QString &text, const QString &title, MsgIcon icon)
{
    shown.append({QStringLiteral("confirm"), text, title, false, icon});
    return answers.isEmpty() ? false : answers.takeFirst();
}

QStringList RecordingMessages::texts() const
{
    QStringList t;
    for (const ShownMessage &m : shown)
        t << m.text;
    return t;
}

QString ScriptedFileDialogs::saveFileName(QWidget *, const QString &title, const QStringList &filters,
                                          QString *selectedFilter, const QString &proposedPath)
{
    lastTitle = title;
    lastProposed = proposedPath;
    lastFilters = filters;
    const QString name = names.isEmpty() ? QString() : names.takeFirst();
    // The filter follows the scripted name: with two filters, "a.xlsx" selects the second, while
    // "a.csv" or a cancelled dialog selects the first. An empty filter list gives an empty string.
    if (selectedFilter)
        *selectedFilter
            = name.endsWith(QStringLiteral(".xlsx")) && filters.size() > 1 ? filters.at(1) : filters.value(0);
    return name;
}

QString ScriptedFileDialogs::openFileName(QWidget *, const QString &title, const QStringList &filters)
{
    lastTitle = title;
    lastFilters = filters;
    return names.isEmpty() ? QString() : names.takeFirst();
}

MainWindowFixture::MainWindowFixture(bool withPharmacy)
{
    const QString err = Module1.OpenWorkingDatabase(m_dir.path());
    if (!err.isEmpty())
        qFatal("cannot open the working database: %s", qPrintable(err));
    Module1.WinDir = QDir(m_dir.path()).filePath(QStringLiteral("windir"));
    QDir().mkpath(Module1.WinDir);
    if (withPharmacy) {
        sql(QStringLiteral(
            "insert into PharmInfo (pName, Name, license, tel, Address, bkName, bkMaster, bkNumber, "
            "jibuname, bunName, rgCode) values ('행복약국', '홍길동', '01234', '02-123-4567', "
            "'서울시 서초구 서초대로 1', '국민은행', '홍길동', '123-45-678', '서울', '서초구', '0115')"));
        // The row went in by plain SQL, so the recordset is read again before the window is built.
        Module1.PharmInfoRs->requery();
    }
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("the main window did not become active");
    WaitFor([this] { return !m_window->FirstActivation; });
}

MainWindowFixture::~MainWindowFixture()
{
    // The window goes while Module1 still holds its data; the temporary folder is removed last,
    // after this body.
    m_window.reset();
    Module1.Reset();
}

bool MainWindowFixture::sql(const QString &statement)
{
    QSqlQuery q(Module1.DrugDb->handle());
    if (!q.exec(statement)) {
        qWarning() << "set-up statement failed:" << statement << q.lastError().text();
        return false;
    }
    return true;
}

int MainWindowFixture::count(const QString &query)
{
    auto r = Module1.DrugDb->singleRow(query);
    return r ? r->value(0).toInt() : -1;
}

void TypeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        // 'A' goes as a key click, '가' (above 127) as a commit or a key event; control characters
        // such as a newline also miss this branch.
        if (c.unicode() < 128 && c.isPrint()) {
            QTest::keyClick(w, c.toLatin1());
        } else if (!w->testAttribute(Qt::WA_InputMethodEnabled)) {
            // A box without the input method gets other characters from the keyboard itself (a
            // layout or a scanner that sends them), as key presses.
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        } else {
            QInputMethodEvent ev;
            ev.setCommitString(QString(c));
            QApplication::sendEvent(w, &ev);
        }
    }
}

void PressKey(int key, Qt::KeyboardModifiers mods)
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        w = QApplication::activeWindow();
    if (w)
        QTest::keyClick(w, static_cast<Qt::Key>(key), mods);
}

QString FocusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

bool WaitFor(const std::function<bool()> &cond, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that holds already returns true at once,
    // without running events.
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

void WhenModal(std::function<void(QWidget *dialog)> steps)
{
    // The timer fires once events run again, normally inside the dialog's exec; whatever the steps
    // capture by reference must live until then.
    QTimer::singleShot(0, [steps = std::move(steps)] {
        QWidget *dlg = nullptr;
        WaitFor([&] {
            dlg = QApplication::activeModalWidget();
            return dlg && dlg->isVisible();
        });
        if (!dlg) {
            qWarning("no modal dialog appeared");
            return;
        }
        dlg->activateWindow();
        // The result is not checked: the steps run after 2 seconds even if the window system gives
        // no activation.
        WaitFor([&] { return dlg->isActiveWindow(); }, 2000);
        steps(dlg);
    });
}

QStringList RowNames(Recordset *rs)
{
    PagedQueryModel *m = rs->model();
    // rowCount covers just the rows fetched so far, so the rest are loaded first.
    while (m->canFetchMore())
        m->fetchMore();
    const int col = rs->columnOf(QStringLiteral("EtcName"));
    QStringList names;
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->index(r, col).data().toString();
    return names;
}

void ClickOption(QAbstractButton *option)
{
    QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(8, option->height() / 2));
}

QStringList Totals(MainWindow *w)
{
    QStringList t;
    for (QLabel *l : w->Label5)
        t << l->text();
    return t;
}

void OpenEntry(MainWindow *w, bool manual, bool edit, const std::function<void(EntryDialog *)> &steps)
{
    Module1.EntryManual = manual;
    Module1.EntryEdit = edit;
    EntryDialog *d = w->entryDialog();
    d->FirstState = true;
    bool ran = false;
    // Queued before exec, which blocks; the captured locals stay alive because exec returns in
    // this function.
    WhenModal([&](QWidget *) {
        steps(d);
        ran = true;
        if (d->isVisible())
            d->reject();
    });
    d->exec();
    w->activateWindow();
    Module1.EntryEdit = false;
    QVERIFY(ran);
}
