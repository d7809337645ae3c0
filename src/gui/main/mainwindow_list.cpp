// Tab 1: the entry list with its expiry marks, its sort order, the totals strip, the return-group
// and expiry filter, and the expiry counts of the status bar.
#include "gui/main/mainwindow.h"

#include "core/entries/entrycolumns.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "core/storage/lookupstores.h"
#include "core/storage/tables.h"
#include "core/text/failuretext.h"
#include "core/text/numbers.h"
#include "gui/appcontext.h"
#include "gui/inputmethod.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/main/expirydelegate.h"
#include "gui/services.h"
#include "gui/uihelpers.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

void MainWindow::connectList()
{
    // The box's own handlers run first, so the selection made here is the one that stays.
    destinationFilterBox->installEventFilter(this);
    attachFocusColor(destinationFilterBox, tooltipColor());
    attachFocusColor(entryList, tooltipColor());

    // A sort option acts when it becomes the chosen one, however it was chosen (a click, the
    // keyboard, a screen reader's action), and when the chosen one is clicked; the click that
    // changed the option finds the list already in its order.
    connect(m_sortGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            chooseSortOrder(id);
    });
    connect(m_sortGroup, &QButtonGroup::idClicked, this, &MainWindow::chooseSortOrder);
    // The return-group options as well: the name box follows the option however it was chosen.
    connect(m_groupFilterGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            chooseReturnGroup(id);
    });
    connect(m_groupFilterGroup, &QButtonGroup::idClicked, this, &MainWindow::chooseReturnGroup);
    connect(filterButton, &QPushButton::clicked, this, &MainWindow::applyFilter);
    m_expiryDelegate = new ExpiryDelegate([this] { return m_context.clock->today(); }, this);
}

void MainWindow::selectTrimmedText(QLineEdit *box)
{
    // From the first character over as many characters as the trimmed text has: the whole text
    // when it does not begin with blanks. Never under a syllable being composed.
    if (isComposing(box))
        return;
    box->setSelection(0, static_cast<int>(box->text().trimmed().size()));
}

bool MainWindow::listEvent(QObject *obj, QEvent *e)
{
    if (obj != destinationFilterBox)
        return false;
    if (e->type() == QEvent::FocusIn) {
        // Let the box take the focus its own way first, then select.
        static_cast<QObject *>(destinationFilterBox)->event(e);
        selectTrimmedText(destinationFilterBox);
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)
            searchDestination();
        return false; // the box still sees these keys
    }
    return false;
}

ExpiryChoice MainWindow::listExpiry() const
{
    const int index = expiryFilterBox->currentIndex();
    return index > 0 ? ExpiryChoice(index) : ExpiryChoice::All;
}

EntryFilter MainWindow::listFilter() const
{
    const int checked = m_groupFilterGroup->checkedId();
    const ReturnGroup group = checked > 0 ? ReturnGroup(checked) : ReturnGroup::All;
    return EntryFilter::forList(group, destinationFilterBox->text().trimmed(), m_listOrder, listExpiry(),
                                m_context.clock->today());
}

void MainWindow::markExpiry()
{
    if (!m_entryRecords)
        return;
    const int column = m_entryRecords->columnOf(Column::expiry());
    if (column >= 0)
        entryList->setItemDelegateForColumn(column, m_expiryDelegate);
}

void MainWindow::refreshExpiryCounts()
{
    if (!m_context.database)
        return;
    const Result<ExpiryCounts> counts
        = EntryStore(*m_context.database, &m_context.entrySummaries).expiryCounts(m_context.clock->today());
    // A failed count leaves the bar empty; the list and its totals tell the reading's failure.
    expiryCountsLabel->setText(counts ? expiryCountsText(counts.value()) : QString());
}

void MainWindow::refreshTotals()
{
    if (!m_context.database)
        return;
    refreshExpiryCounts();
    const Result<EntryTotals> totals = EntryStore(*m_context.database, &m_context.entrySummaries).totals(listFilter());
    if (!totals) {
        m_context.messages().inform(this, totals.message(), QString(), MsgIcon::Warning);
        return;
    }
    itemCountLabel->setText(formatNumber(totals->count));
    fullQuantityLabel->setText(formatNumber(totals->fullPacks));
    fullAmountLabel->setText(formatNumber(totals->fullPacksAmount));
    openedQuantityLabel->setText(formatNumber(totals->openedPacks));
    openedAmountLabel->setText(formatNumber(totals->openedPacksAmount));
    totalAmountLabel->setText(formatNumber(totals->amount));
}

void MainWindow::chooseSortOrder(int index)
{
    if (index < 0 || index > 2)
        return;
    // The options in their order: by drug name, by destination, as stored.
    constexpr EntryOrder kOrders[] = {EntryOrder::DrugName, EntryOrder::Destination, EntryOrder::Stored};
    const EntryOrder order = kOrders[index];
    // Only the whole table follows the choice at once, and only when it is not in that order
    // already; a query result keeps its order until the next query.
    if (m_entryRecords && EntryStore::isWholeTable(*m_entryRecords)
        && m_entryRecords->index().compare(EntryFilter::orderIndex(order), Qt::CaseInsensitive) != 0) {
        const Status ordered
            = EntryStore(*m_context.database, &m_context.entrySummaries).setOrder(*m_entryRecords, order);
        if (!ordered)
            m_context.messages().inform(this, ordered.message(), QString(), MsgIcon::Warning);
        showEntryRecords(m_entryRecords);
    }
    m_listOrder = order;
}

void MainWindow::chooseReturnGroup(int index)
{
    destinationFilterBox->clear();
    if (index == 1 || index == 2) {
        destinationFilterBox->setEnabled(true);
        destinationFilterBox->setFocus();
    } else if (index == 0 || index == 3) {
        destinationFilterBox->setEnabled(false);
        filterButton->setFocus();
    }
}

void MainWindow::selectReturnGroup(int index)
{
    QAbstractButton *button = m_groupFilterGroup->button(index);
    if (!button)
        return;
    button->setChecked(true);
    chooseReturnGroup(index);
}

void MainWindow::applyFilter()
{
    showFilteredList(EntryListModel::Written::Unknown);
}

void MainWindow::showFilteredList(EntryListModel::Written written, int removedRow)
{
    if (!m_context.database)
        return;
    if (allGroupsButton->isChecked() && listExpiry() == ExpiryChoice::All) {
        showFailure(m_context.messages(), this,
                    EntryStore(*m_context.database, &m_context.entrySummaries).reread(*m_context.entries));
        showListRows(m_context.entries.get(), written, removedRow);
    } else {
        auto rs = EntryStore(*m_context.database, &m_context.entrySummaries).list(listFilter());
        if (!rs) {
            m_context.messages().inform(this, rs.message(), QString(), MsgIcon::Warning);
        } else {
            // The query that the list no longer presents goes only after the list has let go of it.
            Recordset *raw = rs->get();
            const std::unique_ptr<Recordset> old = std::move(m_listQuery);
            m_listQuery = std::move(rs).value();
            showListRows(raw, written, removedRow);
        }
    }
    // A list that could not be read again shows its rows as they are now.
    if (m_listModel && m_listModel->held())
        showEntryRecords(m_entryRecords);
    refreshTotals();
}

bool MainWindow::listShowsFilter() const
{
    if (!m_entryRecords)
        return false;
    if (allGroupsButton->isChecked() && listExpiry() == ExpiryChoice::All)
        return m_entryRecords == m_context.entries.get();
    const EntryFilter filter = listFilter();
    return m_entryRecords == m_listQuery.get() && !m_entryRecords->isTable()
        && m_entryRecords->name() == EntryStore::listQuery(filter) && m_entryRecords->binds() == filter.whereBinds();
}

void MainWindow::showEntryRecords(Recordset *rs)
{
    showListRows(rs, EntryListModel::Written::Unknown);
}

void MainWindow::showEntryQuery(std::unique_ptr<Recordset> rs)
{
    Recordset *raw = rs.get();
    const std::unique_ptr<Recordset> old = std::move(m_listQuery);
    m_listQuery = std::move(rs);
    showEntryRecords(raw);
    // `old` goes only now, after the list has let go of it.
}

void MainWindow::showListRows(Recordset *rs, EntryListModel::Written written, int removedRow)
{
    m_entryRecords = rs;
    if (!m_listModel)
        m_listModel = new EntryListModel(this);
    // The grid is bound to the one model once; its columns are set up again only when the model
    // comes with other columns (across a reset of the same columns the grid's header keeps their
    // order, widths and hidden ones).
    if (m_listModel->show(rs, written, removedRow) || entryList->model() != m_listModel) {
        // The columns that the entries' description gives the list (core/entries/entrycolumns.h).
        QList<GridColumn> columns;
        for (const EntryColumn &c : kEntryColumns) {
            if (c.listCaption)
                columns.append({c.columnName(), QString::fromUtf8(c.listCaption), c.listWidth, c.isNumber(),
                                c.text == &Entry::drugCode || c.text == &Entry::returnGroup});
        }
        bindGrid(
            entryList, m_listModel, m_listModel->selection(),
            [rs](const QString &field) { return rs ? rs->columnOf(field) : -1; }, rs ? rs->currentRow() : -1, columns);
        markExpiry();
    } else if (rs && rs->hasCurrent()) {
        entryList->scrollTo(m_listModel->index(rs->currentRow(), 0));
    }
    // A query result that the list no longer presents is let go.
    if (m_listQuery && rs != m_listQuery.get())
        m_listQuery.reset();
}

void MainWindow::searchDestination()
{
    if (!m_context.database)
        return;
    const QString name = destinationFilterBox->text().trimmed();
    SupplierStore suppliers(*m_context.database);
    auto found = suppliers.search(name);
    if (!found) {
        m_context.messages().inform(this, found.message(), QString(), MsgIcon::Warning);
        return;
    }
    const std::unique_ptr<Recordset> rs = std::move(found).value();
    if (!rs->isEmpty()) {
        const bool picked = runLookup(rs.get(), true);
        activateWindow();
        if (!picked) {
            destinationFilterBox->setFocus();
            return;
        }
        destinationFilterBox->setText(rs->text(Column::supplierName()));
    } else {
        if (!m_context.messages().ask(this, QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"),
                                      QStringLiteral("명칭 추가"), true)) {
            destinationFilterBox->setFocus();
            return;
        }
        const QString kind = manufacturerFilterButton->isChecked() ? QStringLiteral("제약") : QStringLiteral("도매");
        const Status added = suppliers.add(kind, name);
        if (!added) {
            m_context.messages().inform(this, added.message(), QString(), MsgIcon::Warning);
            destinationFilterBox->setFocus();
            return;
        }
    }
    filterButton->setFocus();
}
