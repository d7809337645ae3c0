// Tab 1: the drug search and master pick, new entry, modify, removal of one entry and of all.
#include "gui/main/mainwindow.h"

#include <QTimer>

#include "core/druglist/barcode.h"
#include "core/druglist/druglist.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "core/storage/lookupstores.h"
#include "core/text/failuretext.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/services.h"
#include "gui/uihelpers.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

void MainWindow::connectSearch()
{
    for (QLineEdit *box : {drugSearchBox, entrySearchBox}) {
        box->installEventFilter(this);
        attachFocusColor(box, tooltipColor());
    }
    drugList->installEventFilter(this);
    attachFocusColor(drugList, tooltipColor());

    connect(drugList, &QTableView::doubleClicked, this, [this] { pickDrug(); });
    connect(entryList, &QTableView::doubleClicked, this, &MainWindow::editCurrentEntry);
    connect(newEntryButton, &QPushButton::clicked, this, &MainWindow::enterNewDrug);
    connect(editEntryButton, &QPushButton::clicked, this, &MainWindow::editCurrentEntry);
    connect(deleteEntryButton, &QPushButton::clicked, this, &MainWindow::deleteCurrentEntry);
    connect(deleteAllButton, &QPushButton::clicked, this, &MainWindow::deleteAllEntries);
}

bool MainWindow::searchEvent(QObject *obj, QEvent *e)
{
    if (obj == drugList) {
        // Enter picks the highlighted drug; the grid still sees the key.
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                pickDrug();
        }
        return false;
    }
    if (obj != drugSearchBox && obj != entrySearchBox)
        return false;
    QLineEdit *box = static_cast<QLineEdit *>(obj);
    const bool drugSearch = box == drugSearchBox;
    if (e->type() == QEvent::FocusIn) {
        // No drug is entered before the pharmacy has a name: its box on the first tab comes first.
        // Before anything is stored the tab guard brings the user back instead; the move is made
        // after the event, so that it never runs inside a tab change.
        if (drugSearch && pharmacyNameBox && pharmacyNameBox->text().trimmed().isEmpty() && m_context.pharmacy
            && m_context.pharmacy->recordCount() > 0) {
            QTimer::singleShot(0, this, [this] {
                tabs->setCurrentIndex(0);
                pharmacyNameBox->setFocus();
            });
            return true;
        }
        static_cast<QObject *>(box)->event(e);
        selectTrimmedText(box);
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(e);
        const int key = ke->key();
        // A scanner sends the group separator of a GS1 code as a control character, which the box
        // would drop; the drug search keeps it, as it parts the code's fields.
        if (drugSearch && ke->text() == QString(QChar(kGroupSeparator))) {
            box->insert(ke->text());
            return true;
        }
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Down)
            return false;
        if (drugSearch) {
            if (!searchScannedCode(box))
                searchDrugMaster(box->text().trimmed());
        } else
            searchEntries(box->text().trimmed());
        return true; // the box does not act on the key
    }
    return false;
}

void MainWindow::searchDrugMaster(const QString &text)
{
    if (!m_context.database)
        return;
    auto found = DrugMasterStore(*m_context.database).search(text);
    if (!found) {
        m_context.messages().inform(this, found.message(), QString(), MsgIcon::Warning);
        return;
    }
    std::unique_ptr<Recordset> rs = std::move(found).value();
    // The grid lets go of the old result before it is replaced.
    showDrugRecords(rs.get());
    m_context.drugMaster = std::move(rs);
    drugList->setFocus();
}

void MainWindow::searchEntries(const QString &text)
{
    if (!m_context.database)
        return;
    auto found = EntryStore(*m_context.database, &m_context.entrySummaries).searchByName(text);
    if (!found) {
        m_context.messages().inform(this, found.message(), QString(), MsgIcon::Warning);
        return;
    }
    showEntryQuery(std::move(found).value());
    entryList->setFocus();
}

bool MainWindow::searchScannedCode(QLineEdit *box)
{
    const ScannedBarcode code = parseBarcode(box->text());
    if (code.kind == BarcodeKind::NotABarcode || !m_context.database)
        return false;
    // A refused or unknown code leaves the box as it was, its text selected: the next scan or a
    // typed name replaces it.
    const auto refuse = [this, box](const QString &message) {
        m_context.messages().inform(this, message, QString(), MsgIcon::Warning);
        activateWindow();
        box->setFocus();
        box->selectAll();
        return true;
    };
    if (code.kind == BarcodeKind::Invalid)
        return refuse(code.error);
    const QString standardCode = code.ean13().isEmpty() ? code.gtin : code.ean13();
    const std::optional<QString> drugCode = drugCodeForBarcode(*m_context.database, standardCode);
    if (!drugCode || drugCode->trimmed().isEmpty())
        return refuse(QStringLiteral("등록되지 않은 바코드입니다: %1").arg(standardCode));
    auto picked = DrugMasterStore(*m_context.database).pickByCode(drugCode->trimmed());
    if (!picked)
        return refuse(picked.detail());
    std::unique_ptr<Recordset> rs = std::move(picked).value();
    if (rs->isEmpty())
        return refuse(QStringLiteral("바코드 %1의 약가코드 %2인 약품이 약품 목록에 없습니다.")
                          .arg(standardCode, drugCode->trimmed()));
    // As a search that found the one drug, then its pick.
    showDrugRecords(rs.get());
    m_context.drugMaster = std::move(rs);
    drugList->setFocus();
    pickDrug(code.expiry);
    return true;
}

void MainWindow::pickDrug(const QString &expiry)
{
    // A search without matches leaves nothing to pick.
    if (!m_drugRecords || !m_drugRecords->hasCurrent())
        return;
    entryDialog()->setScannedExpiry(expiry);
    const bool saved = openEntryDialog(EntryMode::PickedDrug);
    activateWindow();
    if (!saved) {
        drugList->setFocus();
    } else {
        selectReturnGroup(0);
        drugSearchBox->setFocus();
    }
    refreshTotals();
}

bool MainWindow::openEntryDialog(EntryMode mode, const std::optional<Entry> &entry)
{
    if (m_listModel && m_listModel->shown())
        m_listModel->hold();
    const bool saved = entryDialog()->openAs(mode, entry);
    // Nothing saved: the list shows its rows as they are now.
    if (m_listModel && m_listModel->held())
        showEntryRecords(m_entryRecords);
    return saved;
}

void MainWindow::enterNewDrug()
{
    openEntryDialog(EntryMode::TypedDrug);
    activateWindow();
    refreshTotals();
}

void MainWindow::editCurrentEntry()
{
    // A change needs an entry to change.
    if (!m_entryRecords || !m_entryRecords->hasCurrent())
        return;
    const bool saved = openEntryDialog(EntryMode::ChangeEntry, EntryStore::current(*m_entryRecords));
    activateWindow();
    refreshTotals();
    if (!saved)
        drugList->setFocus();
    else
        drugSearchBox->setFocus();
}

void MainWindow::showSavedEntry()
{
    // The entry dialog made the written entry the current row of the whole table.
    showListRows(m_context.entries.get(), EntryListModel::Written::Saved);
    if (destinationFilterBox)
        destinationFilterBox->setText(QString());
    expiryFilterBox->setCurrentIndex(0);
    refreshExpiryCounts();
}

void MainWindow::deleteCurrentEntry()
{
    if (!m_context.database)
        return;
    // Disabling the focused button hands the focus on to "전체삭제"; it comes back afterwards, so
    // that a second Enter deletes the next entry and never reaches delete-all.
    const bool hadFocus = deleteEntryButton->hasFocus();
    deleteEntryButton->setEnabled(false);
    bool changedElsewhere = false;
    const std::optional<Entry> shown = m_entryRecords ? EntryStore::current(*m_entryRecords) : std::nullopt;
    const int shownRow = m_entryRecords ? m_entryRecords->currentRow() : -1;
    bool dropped = false;
    if (shown) {
        // The list goes without the deleted row alone, rather than be read anew as a whole.
        if (m_listModel)
            m_listModel->hold();
        // Only the entry as the list shows it: one changed elsewhere, or whose number another
        // entry has taken since, stays.
        const std::optional<Database::WriteStamp> before = m_context.database->writeStamp();
        const Result<bool> removed
            = EntryStore(*m_context.database, &m_context.entrySummaries).remove(shown->rowid, *shown);
        if (!removed)
            m_context.messages().inform(this, removed.message(), QString(), MsgIcon::Warning);
        else
            changedElsewhere = !removed.value();
        // The list of the chosen options, read when nothing but this delete has been written
        // since, is that list without the row: nothing needs reading again.
        dropped = removed && removed.value() && listShowsFilter() && m_entryRecords->dropDeletedRow(shownRow, before);
    }
    if (dropped) {
        if (m_entryRecords != m_context.entries.get())
            showFailure(m_context.messages(), this,
                        EntryStore(*m_context.database, &m_context.entrySummaries).reread(*m_context.entries));
        showEntryRecords(m_entryRecords);
        refreshTotals();
    } else if (shown) {
        // The whole table again, its first entry current; the query below shows the list anew.
        // When the list is the whole table, the query below reads it once more and tells a
        // failure there.
        const Status reread = EntryStore(*m_context.database, &m_context.entrySummaries).reread(*m_context.entries);
        if (!allGroupsButton->isChecked())
            showFailure(m_context.messages(), this, reread);
    }
    if (!dropped)
        showFilteredList(
            shown && !changedElsewhere ? EntryListModel::Written::Removed : EntryListModel::Written::Unknown, shownRow);
    if (changedElsewhere)
        listChangedElsewhere(this);
    deleteEntryButton->setEnabled(true);
    if (hadFocus)
        deleteEntryButton->setFocus();
}

void MainWindow::listChangedElsewhere(QWidget *parent)
{
    if (m_entryRecords) {
        // One failure is told once: the whole table and the list read the same file.
        Status reread;
        if (m_entryRecords != m_context.entries.get())
            reread = EntryStore(*m_context.database, &m_context.entrySummaries).reread(*m_context.entries);
        if (reread)
            reread = m_entryRecords->requery();
        showFailure(m_context.messages(), parent, reread);
        showEntryRecords(m_entryRecords);
    }
    refreshTotals();
    m_context.messages().inform(parent, QStringLiteral("다른 곳에서 바뀐 항목입니다. 목록을 다시 읽었습니다."),
                                QString(), MsgIcon::Warning);
}

void MainWindow::deleteAllEntries()
{
    if (!m_context.database)
        return;
    if (m_context.messages().ask(this, QStringLiteral("전체품목을 삭제하시겠습니까?"), QStringLiteral("품목 삭제"),
                                 false)) {
        const Status removed = EntryStore(*m_context.database, &m_context.entrySummaries).removeAll();
        if (!removed)
            m_context.messages().inform(this, removed.message(), QString(), MsgIcon::Warning);
        // The list reads its rows again, and the whole table too, whichever the list shows.
        Status reread = EntryStore(*m_context.database, &m_context.entrySummaries).reread(*m_context.entries);
        if (reread && m_entryRecords && m_entryRecords != m_context.entries.get())
            reread = m_entryRecords->requery();
        showFailure(m_context.messages(), this, reread);
        showEntryRecords(m_entryRecords);
    }
    refreshTotals();
}
