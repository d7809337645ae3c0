// Tab 1: the entry list, its sort order, the totals strip and the return-group filter.
#include "gui/main/mainwindow.h"

#include "core/entries/reportselection.h"
#include "core/storage/database.h"
#include "core/text/failuretext.h"
#include "core/text/numbers.h"
#include "gui/appcontext.h"
#include "gui/inputmethod.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/services.h"
#include "gui/uihelpers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace {

// The ordering of each sort option: the clause that the group query appends and the index that
// orders the whole table.
struct SortOrder {
    const char *clause;
    const char *index;
};
constexpr SortOrder kSortOrders[] = {
    {" Order By EtcName", "etcName"},
    {" Order By tmType, tmName, SplName, EtcName", "MT_TmType"},
    {"", ""},
};

} // namespace

void MainWindow::ConnectList()
{
    // The box's own handlers run first, so the selection made here is the one that stays.
    Text3->installEventFilter(this);
    AttachFocusColor(Text3, TooltipColor());
    AttachFocusColor(DBGrid2, TooltipColor());
    // A cell too narrow for its text is cut at its edge, as the grids have always shown it; an
    // ellipsis would hide the last digits of a code or an amount.
    DBGrid2->setTextElideMode(Qt::ElideNone);

    for (int i = 0; i < 3; ++i)
        connect(Option2[static_cast<size_t>(i)], &QAbstractButton::clicked, this, [this, i] { Option2Click(i); });
    for (int i = 0; i < 4; ++i)
        connect(Option1[static_cast<size_t>(i)], &QAbstractButton::clicked, this, [this, i] { Option1Click(i); });
    connect(Command7, &QPushButton::clicked, this, &MainWindow::Command7Click);
}

void MainWindow::SelectTrimmedText(QLineEdit *box)
{
    // From the first character over as many characters as the trimmed text has: the whole text
    // when it does not begin with blanks. Never under a syllable being composed.
    if (IsComposing(box))
        return;
    box->setSelection(0, static_cast<int>(box->text().trimmed().size()));
}

bool MainWindow::ListEvent(QObject *obj, QEvent *e)
{
    if (obj != Text3)
        return false;
    if (e->type() == QEvent::FocusIn) {
        // Let the box take the focus its own way first, then select.
        static_cast<QObject *>(Text3)->event(e);
        SelectTrimmedText(Text3);
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)
            SearchDestination();
        return false; // the box still sees these keys
    }
    return false;
}

QString MainWindow::FilterConditions(QVariantList &binds) const
{
    int group = 0;
    for (int i = 1; i < 4; ++i)
        if (Option1[static_cast<size_t>(i)]->isChecked())
            group = i;
    // The destination box holds text only under a group; a name without a group has nothing to
    // join and is left out rather than giving a broken query.
    return ListSource(group, Text3->text().trimmed(), binds);
}

void MainWindow::RefreshTotals()
{
    if (!Module1.DrugDb)
        return;
    QVariantList binds;
    const QString sql = ListTotalsQuery(FilterConditions(binds));
    const auto row = Module1.DrugDb->singleRow(sql, binds);
    if (!row) {
        Messages().inform(this, FailureText(FailedTask::Read, Module1.DrugDb->lastError()), QString(),
                          MsgIcon::Warning);
        return;
    }
    const char *fields[] = {"cnt_t", "sumN_a", "sum_a", "sumN_p", "sum_p", "sum_t"};
    for (size_t i = 0; i < Label5.size(); ++i)
        Label5[i]->setText(FormatNumber(row->value(QLatin1String(fields[i])).toLongLong()));
}

void MainWindow::Option2Click(int index)
{
    if (index < 0 || index > 2)
        return;
    const SortOrder &order = kSortOrders[index];
    // Only the whole table follows the choice at once; a query result keeps its order until the
    // next query.
    if (Data2 && Data2->name() == QLatin1String("st_drug")) {
        if (!Data2->setIndex(QLatin1String(order.index)))
            Messages().inform(this, FailureText(FailedTask::Read, Data2->lastError()), QString(), MsgIcon::Warning);
        SetData2(Data2);
    }
    OrderClause = QLatin1String(order.clause);
}

void MainWindow::Option1Click(int index)
{
    Text3->clear();
    if (index == 1 || index == 2) {
        Text3->setEnabled(true);
        Text3->setFocus();
    } else if (index == 0 || index == 3) {
        Text3->setEnabled(false);
        Command7->setFocus();
    }
}

void MainWindow::ChooseOption1(int index)
{
    if (index < 0 || index >= static_cast<int>(Option1.size()))
        return;
    Option1[static_cast<size_t>(index)]->setChecked(true);
    Option1Click(index);
}

void MainWindow::Command7Click()
{
    if (!Module1.DrugDb)
        return;
    QVariantList binds;
    const QString conditions = FilterConditions(binds);
    if (Option1[0]->isChecked()) {
        Module1.StockRs->requery();
        SetData2(Module1.StockRs.get());
    } else {
        auto rs = Recordset::openQuery(*Module1.DrugDb, QStringLiteral("Select * ") + conditions + OrderClause, binds);
        if (!rs->isValid())
            Messages().inform(this, FailureText(FailedTask::Read, rs->lastError()), QString(), MsgIcon::Warning);
        else
            SetData2Query(std::move(rs));
    }
    RefreshTotals();
}

void MainWindow::SearchDestination()
{
    if (!Module1.DrugDb)
        return;
    const QString name = Text3->text().trimmed();
    auto rs = Recordset::openQuery(
        *Module1.DrugDb, QStringLiteral("Select * From SplData Where ") + ContainsCondition(QStringLiteral("splname")),
        {name});
    if (!rs->isValid()) {
        Messages().inform(this, FailureText(FailedTask::Read, rs->lastError()), QString(), MsgIcon::Warning);
        return;
    }
    if (!rs->isEmpty()) {
        const bool picked = RunLookup(rs.get(), true);
        activateWindow();
        if (!picked) {
            Text3->setFocus();
            return;
        }
        Text3->setText(rs->text(QStringLiteral("splname")));
    } else {
        if (!Messages().ask(this, QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"),
                            QStringLiteral("명칭 추가"), true)) {
            Text3->setFocus();
            return;
        }
        const QString kind = Option1[1]->isChecked() ? QStringLiteral("제약") : QStringLiteral("도매");
        if (!Module1.DrugDb->insert(QStringLiteral("SplData"),
                                    {{QStringLiteral("splcode"), kind}, {QStringLiteral("splname"), name}})) {
            Messages().inform(this, FailureText(FailedTask::Save, Module1.DrugDb->lastError()), QString(),
                              MsgIcon::Warning);
            Text3->setFocus();
            return;
        }
    }
    Command7->setFocus();
}
