// The windows' layouts: the main window's lists take the room a larger window gives, no control
// of the main window or of a dialog (print, progress, lookup, backup) overlaps another and every
// caption and figure fits its control at the sizes people use, and the main window's size and the
// lists' column widths come back at the next start.
#include "../support/controls.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/main/backupdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/print/printdialog.h"
#include "gui/print/progresswindow.h"
#include "gui/uihelpers.h"
#include "support/backupfolder.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

// Entries whose texts and figures are the longest the list shows.
[[nodiscard]] bool addLongEntries()
{
    AppContext &context = testContext();
    if (!context.database->transaction())
        return false;
    const char *types[] = {"제조사", "도매상", "약사회"};
    for (int i = 0; i < 30; ++i) {
        if (!EntryBuilder()
                 .drug(QStringLiteral("아모디핀정%1mg(한미약품)").arg(i))
                 .code(QStringLiteral("64305%1").arg(1000 + i))
                 .company("한미약품")
                 .unit("정")
                 .cost(1234567 + i)
                 .quantities(1000 + i, i)
                 .expiry("2026-01-31")
                 .destination(QString::fromUtf8(types[i % 3]), "지오영")
                 .insertInto(*context.database)) {
            context.database->rollback();
            return false;
        }
    }
    return context.database->commit().ok();
}

void showWholeTable(MainWindow *w)
{
    QVERIFY(testContext().entries->requery().ok());
    w->showEntryRecords(testContext().entries.get());
}

// The controls of the tab shown now that overlap a sibling, or that do not show their text whole.
QStringList layoutProblems(MainWindow *w)
{
    return layoutProblems(control<QTabWidget>(w, "tabs")->currentWidget());
}

// The dialogs, each as its caller opens it, with the longest texts they show.
enum Dialog { Print, Progress, SubChapterLookup, SupplierLookup, Backup };

struct OpenDialog {
    QWidget *window = nullptr;
    QSize form; // the size of the form, in pixels
    std::unique_ptr<Recordset> records; // what a lookup shows
    std::unique_ptr<QWidget> owned; // a dialog the test made itself
};

[[nodiscard]] bool openDialog(MainWindowFixture &f, Dialog which, OpenDialog &open)
{
    MainWindow *w = f.window();
    switch (which) {
    case Print:
    case Progress: {
        QTest::mouseClick(control<QPushButton>(w, "printDialogButton"), Qt::LeftButton);
        PrintDialog *print = w->printDialog();
        if (!QTest::qWaitForWindowActive(print))
            return false;
        open.window = print;
        open.form = QSize(tw(6600), tw(3990));
        if (which == Progress) {
            ProgressWindow *progress = print->progressWindow();
            progress->setWindowTitle(QStringLiteral("엑셀파일변환 준비중"));
            progress->showProgress(100);
            progress->show();
            open.window = progress;
            open.form = QSize(tw(4680), tw(1290));
        }
        break;
    }
    case SubChapterLookup:
    case SupplierLookup: {
        if (which == SupplierLookup
            && !f.sql("insert into SplData (splcode, repcode, splname) values "
                      "('도매', '서울', '한국의약품유통주식회사 서울특별시 서초구 지점(본사 직영)')"))
            return false;
        open.records = Recordset::openQuery(f.db(),
                                            which == SupplierLookup ? QStringLiteral("Select * From SplData")
                                                                    : QStringLiteral("Select * From rgCode"));
        if (!open.records || open.records->recordCount() == 0)
            return false;
        auto *lookup = new LookupDialog(nullptr);
        open.owned.reset(lookup);
        lookup->setRecords(open.records.get());
        lookup->setSupplierMode(which == SupplierLookup);
        lookup->show();
        open.window = lookup;
        open.form = QSize(tw(5985), tw(4005));
        break;
    }
    case Backup: {
        if (backUpOn(f.folder(), QDate(2026, 3, 2)).isEmpty())
            return false;
        auto *backup = new BackupDialog(f.context());
        open.owned.reset(backup);
        backup->showBackupsOf(f.folder());
        backup->show();
        open.window = backup;
        open.form = backup->sizeHint();
        break;
    }
    }
    return QTest::qWaitForWindowExposed(open.window);
}

QString settingsFile(const MainWindowFixture &f)
{
    return QDir(f.folder()).filePath(QStringLiteral("config/stockreturn/windows.ini"));
}

std::unique_ptr<MainWindow> startAgain(MainWindowFixture &f)
{
    auto w = std::make_unique<MainWindow>(f.context());
    w->show();
    w->activateWindow();
    waitFor([&w] { return w->activated(); });
    return w;
}

} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT
private slots:
    void controlsFitWithoutOverlap_data();
    void controlsFitWithoutOverlap();
    void largerWindowGrowsTheLists();
    void opensWithinTheScreen();
    void sizeAndColumnsKeptAcrossStarts();
    void damagedSettingsGiveTheDefaults();
    void cutTextEndsWithEllipsisAndShowsWholeInTooltip();
    void figureColumnsNeverNarrowerThanTheirFigures();
    void namesTakeTheSpareWidth();
    void dialogsFitWithoutOverlap_data();
    void dialogsFitWithoutOverlap();
    void dialogsGiveTheRoomToTheirLists();
};

void TestWindowLayout::controlsFitWithoutOverlap_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("tab");
    for (const QSize s : {QSize(0, 0), QSize(1280, 1024), QSize(1920, 1080)})
        for (int tab : {0, 1})
            QTest::addRow("%dx%d tab %d", s.width(), s.height(), tab) << s << tab;
}

void TestWindowLayout::controlsFitWithoutOverlap()
{
    // Size 0x0 is the window's opening size (794x587 in the form, more only where a figure needs).
    QFETCH(QSize, size);
    QFETCH(int, tab);
    MainWindowFixture f;
    MainWindow *w = f.window();
    QVERIFY(addLongEntries());
    showWholeTable(w);
    w->refreshTotals();
    // The sums of the largest quantities and amounts a list can hold.
    QVERIFY(f.sql("update St_Drug set stUnitA = -2147483648, stUnitP = 5, Price = -2147483648, "
                  "Price_A = -2147483648, Price_P = 5 where rowid = (select min(rowid) from St_Drug)"));
    QVERIFY(f.sql("delete from St_Drug where rowid > (select min(rowid) from St_Drug)"));
    w->refreshTotals();
    if (!size.isEmpty())
        w->resize(size);
    control<QTabWidget>(w, "tabs")->setCurrentIndex(tab);
    settleEvents();
    if (!size.isEmpty())
        QCOMPARE(w->size(), size);
    else
        QVERIFY2(w->width() <= 830 && w->height() <= 600,
                 qPrintable(QStringLiteral("%1x%2").arg(w->width()).arg(w->height())));
    if (tab == 1)
        QVERIFY(control<QLabel>(w, "fullAmountLabel")->text().startsWith(QStringLiteral("-2,147,483,6")));
    const QStringList problems = layoutProblems(w);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void TestWindowLayout::largerWindowGrowsTheLists()
{
    MainWindowFixture f;
    MainWindow *w = f.window();
    auto *drugs = control<QTableView>(w, "drugList");
    auto *entries = control<QTableView>(w, "entryList");
    settleEvents();
    const QSize drugsBefore = drugs->size();
    const QSize entriesBefore = entries->size();
    const QSize buttonBefore = control<QPushButton>(w, "quitButton")->size();
    w->resize(1280, 1024);
    settleEvents();
    QVERIFY2(entries->height() > entriesBefore.height() + 200, qPrintable(QString::number(entries->height())));
    QVERIFY(entries->width() > entriesBefore.width() + 400);
    QVERIFY2(drugs->height() > drugsBefore.height() + 100,
             qPrintable(QStringLiteral("%1 -> %2").arg(drugsBefore.height()).arg(drugs->height())));
    QVERIFY(drugs->width() > drugsBefore.width() + 400);
    // The buttons keep their size; the room goes to the lists.
    QCOMPARE(control<QPushButton>(w, "quitButton")->size(), buttonBefore);
    // And back: the window made small again shows the lists as before.
    w->resize(w->minimumSize());
    settleEvents();
    QVERIFY(entries->height() <= entriesBefore.height());
}

void TestWindowLayout::opensWithinTheScreen()
{
    MainWindowFixture f;
    MainWindow *w = f.window();
    w->resize(5000, 4000);
    QVERIFY(w->close());
    const auto again = startAgain(f);
    const QSize screen = again->screen()->availableGeometry().size();
    QVERIFY(again->width() <= std::max(screen.width(), again->minimumWidth()));
    QVERIFY(again->height() <= std::max(screen.height(), again->minimumHeight()));
}

void TestWindowLayout::sizeAndColumnsKeptAcrossStarts()
{
    MainWindowFixture f;
    MainWindow *w = f.window();
    QVERIFY(addLongEntries());
    showWholeTable(w);
    const int name = w->entryRecords()->columnOf(QStringLiteral("EtcName"));
    const int drugName = w->drugRecords()->columnOf(QStringLiteral("EtcName"));
    QVERIFY(name >= 0 && drugName >= 0);
    QVERIFY(!QFile::exists(settingsFile(f)));
    // The user widens the window and drags two columns, then closes.
    w->resize(900, 600);
    control<QTableView>(w, "entryList")->horizontalHeader()->resizeSection(name, 250);
    control<QTableView>(w, "drugList")->horizontalHeader()->resizeSection(drugName, 140);
    // A new query keeps the dragged width.
    control<QPushButton>(w, "filterButton")->click();
    QCOMPARE(control<QTableView>(w, "entryList")->columnWidth(name), 250);
    QVERIFY(w->close());
    QVERIFY(QFile::exists(settingsFile(f)));

    // Second start: the same size and widths; the user narrows the column again and closes.
    {
        const auto second = startAgain(f);
        QCOMPARE(second->size(), QSize(900, 600));
        auto *list = control<QTableView>(second.get(), "entryList");
        QCOMPARE(list->columnWidth(second->entryRecords()->columnOf(QStringLiteral("EtcName"))), 250);
        // The drug list's names keep the width dragged, and show wider where the list has room.
        auto *drugs = control<QTableView>(second.get(), "drugList");
        QCOMPARE(gridColumnWidths(drugs).value(QStringLiteral("EtcName")).toInt(), 140);
        QVERIFY(drugs->columnWidth(drugName) >= 140);
        list->horizontalHeader()->resizeSection(second->entryRecords()->columnOf(QStringLiteral("EtcName")), 180);
        second->resize(1000, 700);
        QVERIFY(second->close());
    }
    // Third start: what the second left.
    const auto third = startAgain(f);
    QCOMPARE(third->size(), QSize(1000, 700));
    auto *list = control<QTableView>(third.get(), "entryList");
    QCOMPARE(gridColumnWidths(list).value(QStringLiteral("EtcName")).toInt(), 180);
    QVERIFY(list->columnWidth(third->entryRecords()->columnOf(QStringLiteral("EtcName"))) >= 180);
}

void TestWindowLayout::damagedSettingsGiveTheDefaults()
{
    MainWindowFixture f;
    const QSize opening = f.window()->size();
    QVERIFY(f.window()->close());
    QFile file(settingsFile(f));
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[MainWindow]\nsize=@Size(-5 x)\nentryListColumns=@Variant(garbage\n\x01\x02\xff");
    file.close();
    const auto again = startAgain(f);
    QCOMPARE(again->size(), opening);
    const QStringList problems = layoutProblems(again.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void TestWindowLayout::cutTextEndsWithEllipsisAndShowsWholeInTooltip()
{
    MainWindowFixture f;
    MainWindow *w = f.window();
    QVERIFY(addLongEntries());
    showWholeTable(w);
    auto *list = control<QTableView>(w, "entryList");
    const int name = w->entryRecords()->columnOf(QStringLiteral("EtcName"));
    const int type = w->entryRecords()->columnOf(QStringLiteral("tmType"));
    list->horizontalHeader()->resizeSection(name, 60);
    settleEvents();
    const QModelIndex cell = list->model()->index(0, name);
    const QString whole = cell.data().toString();
    QVERIFY(whole.startsWith(QStringLiteral("아모디핀정0mg")));
    auto *delegate = qobject_cast<ElidingDelegate *>(list->itemDelegateForIndex(cell));
    QVERIFY(delegate);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.widget = list;
    option.font = list->font();
    option.rect = list->visualRect(cell);
    QVERIFY(delegate->textCut(option, cell));
    QStyleOptionViewItem shown = option;
    QCOMPARE(list->textElideMode(), Qt::ElideRight);
    // The pointer resting on the cell shows the whole name.
    const QPoint at = option.rect.center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), whole);
    QToolTip::hideText();
    // The return group shows whole at the opening width ("도매상", never "도매싱").
    for (int row = 0; row < 3; ++row) {
        const QModelIndex group = list->model()->index(row, type);
        QStyleOptionViewItem groupOption = option;
        groupOption.rect = list->visualRect(group);
        QVERIFY2(!delegate->textCut(groupOption, group), qPrintable(group.data().toString()));
    }
}

void TestWindowLayout::figureColumnsNeverNarrowerThanTheirFigures()
{
    MainWindowFixture f;
    MainWindow *w = f.window();
    QVERIFY(addLongEntries());
    showWholeTable(w);
    auto *list = control<QTableView>(w, "entryList");
    for (const char *field : {"Cost", "stUnitA", "Price", "DrugCode"}) {
        const int c = w->entryRecords()->columnOf(QString::fromLatin1(field));
        QVERIFY(c >= 0);
        // Dragged to almost nothing, the column keeps the room of its widest figure, in the
        // grid's own font.
        list->horizontalHeader()->resizeSection(c, 8);
        QVERIFY2(list->columnWidth(c) >= widestShownText(list, c), field);
        QVERIFY(widestShownText(list, c) > 40);
        const QModelIndex cell = list->model()->index(0, c);
        auto *delegate = qobject_cast<ElidingDelegate *>(list->itemDelegateForIndex(cell));
        QVERIFY(delegate);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.widget = list;
        option.font = list->font();
        option.rect = list->visualRect(cell);
        QVERIFY2(!delegate->textCut(option, cell), field);
    }
}

void TestWindowLayout::namesTakeTheSpareWidth()
{
    MainWindowFixture f;
    MainWindow *w = f.window();
    QVERIFY(addLongEntries());
    showWholeTable(w);
    auto *list = control<QTableView>(w, "entryList");
    const int name = w->entryRecords()->columnOf(QStringLiteral("EtcName"));
    const int opening = list->columnWidth(name);
    // The columns shown, side by side, from the first to the right end of the last.
    const auto columnsEnd = [list] {
        const QHeaderView *header = list->horizontalHeader();
        return header->sectionViewportPosition(header->logicalIndex(header->count() - 1 - header->hiddenSectionCount()))
            + header->sectionSize(header->logicalIndex(header->count() - 1 - header->hiddenSectionCount()));
    };
    w->resize(1920, 1080);
    settleEvents();
    // The names take the room; the list ends at the right end of its columns, with no blank.
    QVERIFY2(list->columnWidth(name) > opening + 500, qPrintable(QString::number(list->columnWidth(name))));
    QCOMPARE(columnsEnd(), list->viewport()->width());
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    // The width given by the window is not one to keep.
    QCOMPARE(gridColumnWidths(list).value(QStringLiteral("EtcName")).toInt(), opening);
    // A wider column beside it takes its room from the names.
    const int cost = w->entryRecords()->columnOf(QStringLiteral("SplName"));
    const int wide = list->columnWidth(name);
    list->horizontalHeader()->resizeSection(cost, list->columnWidth(cost) + 100);
    QCOMPARE(list->columnWidth(name), wide - 100);
    QCOMPARE(columnsEnd(), list->viewport()->width());
    // A new query keeps the filling.
    control<QPushButton>(w, "filterButton")->click();
    settleEvents();
    QCOMPARE(list->columnWidth(name), wide - 100);
    // Back to the opening size: the names go back to their own width.
    w->resize(w->minimumSize());
    settleEvents();
    QCOMPARE(list->columnWidth(name), opening);
}

void TestWindowLayout::dialogsFitWithoutOverlap_data()
{
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QSize>("larger");
    const char *names[] = {"print", "progress", "sub-chapter lookup", "supplier lookup", "backup"};
    for (int d = Print; d <= Backup; ++d) {
        QTest::addRow("%s, opening size", names[d]) << d << QSize();
        QTest::addRow("%s, larger", names[d]) << d << QSize(400, 300);
    }
}

void TestWindowLayout::dialogsFitWithoutOverlap()
{
    QFETCH(int, dialog);
    QFETCH(QSize, larger);
    MainWindowFixture f;
    OpenDialog open;
    QVERIFY(openDialog(f, Dialog(dialog), open));
    QWidget *d = open.window;
    settleEvents();
    // At its opening the dialog has the form's size, or hardly more where a caption needs it.
    QVERIFY2(d->width() >= open.form.width() && d->width() <= open.form.width() * 11 / 10
                 && d->height() >= open.form.height() && d->height() <= open.form.height() * 11 / 10,
             qPrintable(QStringLiteral("%1x%2 for a form of %3x%4")
                            .arg(d->width())
                            .arg(d->height())
                            .arg(open.form.width())
                            .arg(open.form.height())));
    if (larger.isValid()) {
        d->resize(d->size() + larger);
        settleEvents();
    }
    const QStringList problems = layoutProblems(d);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void TestWindowLayout::dialogsGiveTheRoomToTheirLists()
{
    MainWindowFixture f;
    struct Grown {
        Dialog dialog;
        const char *grows; // the control that takes the room
        const char *keeps; // a button that keeps its size
    };
    for (const Grown &g :
         {Grown {Print, "printerNameLabel", "printButton"}, Grown {Progress, "progressBar", "cancelJobButton"},
          Grown {SupplierLookup, "supplierList", "pickButton"}, Grown {Backup, "backupList", "restoreButton"}}) {
        OpenDialog open;
        QVERIFY(openDialog(f, g.dialog, open));
        settleEvents();
        auto *grows = open.window->findChild<QWidget *>(QLatin1String(g.grows));
        auto *keeps = open.window->findChild<QPushButton *>(QLatin1String(g.keeps));
        QVERIFY(grows && keeps);
        const QSize before = grows->size();
        const QSize button = keeps->size();
        open.window->resize(open.window->size() + QSize(300, 200));
        settleEvents();
        QVERIFY2(grows->width() >= before.width() + 250, g.grows);
        QCOMPARE(keeps->size(), button);
        // The options and the one line of figures over one bar only widen.
        if (g.dialog == Progress || g.dialog == Print)
            QCOMPARE(open.window->height(), open.window->maximumHeight());
        if (g.dialog == SupplierLookup) {
            // The name, the last column, takes the width.
            auto *list = qobject_cast<QTableView *>(grows);
            const int name = open.records->columnOf(QStringLiteral("splname"));
            QVERIFY(list->columnWidth(name) >= tw(2900) + 250);
        }
        if (g.dialog == Backup)
            QVERIFY(grows->height() >= before.height() + 150);
        open.window->hide();
    }
}

// A screen of 1920x1080, so that the sizes people use fit on it (the offscreen platform's own
// screen is 800x600).
int main(int argc, char **argv)
{
    QTemporaryDir screens;
    QFile config(QDir(screens.path()).filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly)
        || config.write(R"({"screens":[{"name":"wide","x":0,"y":0,"width":1920,"height":1080,)"
                        R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
            <= 0)
        return 1;
    config.close();
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen")))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=") + config.fileName().toUtf8());
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestWindowLayout tests;
    return QTest::qExec(&tests, argc, argv);
}
#include "tst_windowlayout.moc"
