// Tab 1: the drug search and master pick, new entry, modify, delete and delete all.
#include "gui/main/mainwindow.h"

#include <QTimer>

#include "core/druglist/barcode.h"
#include "core/druglist/druglist.h"
#include "core/storage/database.h"
#include "core/text/failuretext.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/services.h"
#include "gui/uihelpers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

void MainWindow::ConnectSearch()
{
    for (QLineEdit *box : Text2) {
        box->installEventFilter(this);
        AttachFocusColor(box, TooltipColor());
    }
    DBGrid1->installEventFilter(this);
    AttachFocusColor(DBGrid1, TooltipColor());
    DBGrid1->setTextElideMode(Qt::ElideNone);

    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { PickDrug(); });
    connect(DBGrid2, &QTableView::doubleClicked, this, &MainWindow::Command8Click);
    connect(Command1, &QPushButton::clicked, this, &MainWindow::Command1Click);
    connect(Command8, &QPushButton::clicked, this, &MainWindow::Command8Click);
    connect(Command4, &QPushButton::clicked, this, &MainWindow::Command4Click);
    connect(Command5, &QPushButton::clicked, this, &MainWindow::Command5Click);
}

bool MainWindow::SearchEvent(QObject *obj, QEvent *e)
{
    if (obj == DBGrid1) {
        // Enter picks the highlighted drug; the grid still sees the key.
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                PickDrug();
        }
        return false;
    }
    const int i = obj == Text2[0] ? 0 : obj == Text2[1] ? 1 : -1;
    if (i < 0)
        return false;
    QLineEdit *box = Text2[static_cast<size_t>(i)];
    if (e->type() == QEvent::FocusIn) {
        // No drug is entered before the pharmacy has a name: its box on the first tab comes first.
        // Before anything is stored the tab guard brings the user back instead; the move is made
        // after the event, so that it never runs inside a tab change.
        if (i == 0 && Text1[1] && Text1[1]->text().trimmed().isEmpty() && Module1.PharmInfoRs
            && Module1.PharmInfoRs->recordCount() > 0) {
            QTimer::singleShot(0, this, [this] {
                SSTab1->setCurrentIndex(0);
                Text1[1]->setFocus();
            });
            return true;
        }
        static_cast<QObject *>(box)->event(e);
        SelectTrimmedText(box);
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(e);
        const int key = ke->key();
        // A scanner sends the group separator of a GS1 code as a control character, which the box
        // would drop; the drug search keeps it, as it parts the code's fields.
        if (i == 0 && ke->text() == QString(QChar(kGroupSeparator))) {
            box->insert(ke->text());
            return true;
        }
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Down)
            return false;
        if (i == 0) {
            if (!SearchScannedCode(box))
                SearchDrugMaster(box->text().trimmed());
        } else
            SearchEntries(box->text().trimmed());
        return true; // the box does not act on the key
    }
    return false;
}

// The rows of `table` whose drug name contains the text literally; on an engine error its
// description is shown and nothing comes back.
std::unique_ptr<Recordset> MainWindow::NameSearch(const QString &table, const QString &text)
{
    if (!Module1.DrugDb)
        return nullptr;
    auto rs = Recordset::openQuery(
        *Module1.DrugDb,
        QStringLiteral("Select * From %1 Where ").arg(table) + ContainsCondition(QStringLiteral("EtcName")), {text});
    if (!rs->isValid()) {
        Messages().inform(this, FailureText(FailedTask::Read, rs->lastError()), QString(), MsgIcon::Warning);
        return nullptr;
    }
    return rs;
}

void MainWindow::SearchDrugMaster(const QString &text)
{
    auto rs = NameSearch(QStringLiteral("B_Drug"), text);
    if (!rs)
        return;
    // The grid lets go of the old result before it is replaced.
    SetData1(rs.get());
    Module1.DrugMasterRs = std::move(rs);
    DBGrid1->setFocus();
}

void MainWindow::SearchEntries(const QString &text)
{
    auto rs = NameSearch(QStringLiteral("St_Drug"), text);
    if (!rs)
        return;
    SetData2Query(std::move(rs));
    DBGrid2->setFocus();
}

bool MainWindow::SearchScannedCode(QLineEdit *box)
{
    const ScannedBarcode code = ParseBarcode(box->text());
    if (code.kind == BarcodeKind::NotABarcode || !Module1.DrugDb)
        return false;
    // A refused or unknown code leaves the box as it was, its text selected: the next scan or a
    // typed name replaces it.
    const auto refuse = [this, box](const QString &message) {
        Messages().inform(this, message, QString(), MsgIcon::Warning);
        activateWindow();
        box->setFocus();
        box->selectAll();
        return true;
    };
    if (code.kind == BarcodeKind::Invalid)
        return refuse(code.error);
    const QString standardCode = code.ean13().isEmpty() ? code.gtin : code.ean13();
    const std::optional<QString> drugCode = DrugCodeForBarcode(*Module1.DrugDb, standardCode);
    if (!drugCode || drugCode->trimmed().isEmpty())
        return refuse(QStringLiteral("등록되지 않은 바코드입니다: %1").arg(standardCode));
    auto rs = Recordset::openQuery(*Module1.DrugDb, QStringLiteral("Select * From B_Drug Where DrugCode = ?"),
                                   {drugCode->trimmed()});
    if (!rs->isValid())
        return refuse(rs->lastError());
    if (rs->isEmpty())
        return refuse(QStringLiteral("바코드 %1의 약가코드 %2인 약품이 약품 목록에 없습니다.")
                          .arg(standardCode, drugCode->trimmed()));
    // As a search that found the one drug, then its pick.
    SetData1(rs.get());
    Module1.DrugMasterRs = std::move(rs);
    DBGrid1->setFocus();
    PickDrug(code.expiry);
    return true;
}

void MainWindow::PickDrug(const QString &expiry)
{
    // A search without matches leaves nothing to pick.
    if (!Data1 || !Data1->hasCurrent())
        return;
    Module1.EntryManual = false;
    entryDialog()->ScannedExpiry = expiry;
    entryDialog()->FirstState = true;
    entryDialog()->exec();
    activateWindow();
    if (Module1.DialogCancelled) {
        DBGrid1->setFocus();
    } else {
        ChooseOption1(0);
        Text2[0]->setFocus();
    }
    RefreshTotals();
}

void MainWindow::Command1Click()
{
    Module1.EntryManual = true;
    entryDialog()->FirstState = true;
    entryDialog()->exec();
    activateWindow();
    RefreshTotals();
}

void MainWindow::Command8Click()
{
    // A change needs an entry to change.
    if (!Data2 || !Data2->hasCurrent())
        return;
    Module1.EntryEdit = true;
    entryDialog()->FirstState = true;
    entryDialog()->exec();
    activateWindow();
    RefreshTotals();
    if (Module1.DialogCancelled)
        DBGrid1->setFocus();
    else
        Text2[0]->setFocus();
    Module1.EntryEdit = false;
}

void MainWindow::Command4Click()
{
    if (!Module1.DrugDb)
        return;
    // Disabling the focused button hands the focus on to "전체삭제"; it comes back afterwards, so
    // that a second Enter deletes the next entry and never reaches delete-all.
    const bool hadFocus = Command4->hasFocus();
    Command4->setEnabled(false);
    bool changedElsewhere = false;
    if (Data2 && Data2->hasCurrent()) {
        // Only the entry as the list shows it: one changed elsewhere, or whose number another
        // entry has taken since, stays.
        switch (Data2->removeCurrent()) {
        case Recordset::RowWrite::Written:
            break;
        case Recordset::RowWrite::ChangedElsewhere:
            changedElsewhere = true;
            break;
        case Recordset::RowWrite::Failed:
            Messages().inform(this, FailureText(FailedTask::Delete, Module1.DrugDb->lastError()), QString(),
                              MsgIcon::Warning);
            break;
        }
        // The whole table again, its first entry current; the query below shows the list anew.
        Module1.StockRs->requery();
    }
    Command7Click();
    if (changedElsewhere)
        ListChangedElsewhere(this);
    Command4->setEnabled(true);
    if (hadFocus)
        Command4->setFocus();
}

void MainWindow::ListChangedElsewhere(QWidget *parent)
{
    if (Data2) {
        if (Data2 != Module1.StockRs.get())
            Module1.StockRs->requery();
        Data2->requery();
        SetData2(Data2);
    }
    RefreshTotals();
    Messages().inform(parent, QStringLiteral("다른 곳에서 바뀐 항목입니다. 목록을 다시 읽었습니다."), QString(),
                      MsgIcon::Warning);
}

void MainWindow::Command5Click()
{
    if (!Module1.DrugDb)
        return;
    if (Messages().ask(this, QStringLiteral("전체품목을 삭제하시겠습니까?"), QStringLiteral("품목 삭제"), false)) {
        if (!Module1.DrugDb->execute(QStringLiteral("delete from st_drug ")))
            Messages().inform(this, FailureText(FailedTask::Delete, Module1.DrugDb->lastError()), QString(),
                              MsgIcon::Warning);
        // The list reads its rows again, and the whole table too, whichever the list shows.
        Module1.StockRs->requery();
        if (Data2 && Data2 != Module1.StockRs.get())
            Data2->requery();
        SetData2(Data2);
    }
    RefreshTotals();
}
