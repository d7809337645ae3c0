/*
 * Runs a modal search dialog in which the user picks one row of a caller's recordset. Two grids
 * lie on the same spot, both bound to that recordset, and setSupplierMode decides which one is
 * seen. The choice travels back as the recordset's current row, so runLookup has to bind before
 * exec() and unbind before it returns.
 */
#include "gui/lookup/lookupdialog.h"

#include "core/storage/database.h"
#include "gui/uihelpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

QString subChapterLookupCaption()
{
    return QStringLiteral("분회명 검색");
}

QString supplierLookupCaption()
{
    return QStringLiteral("제약/도매 명칭 검색");
}

LookupDialog::LookupDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LookupDialog"));
    setWindowTitle(subChapterLookupCaption());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(tw(5985), tw(4005));

    // Both grids get the same place, and this dialog as event filter, so Enter and a double click
    // confirm in whichever is shown.
    auto makeGrid = [this](const char *name) {
        auto *g = new QTableView(this);
        g->setObjectName(QLatin1String(name));
        setupGrid(g, fontGulim(9), fontDotum(9));
        placeTw(g, 120, 120, 4695, 3735);
        attachFocusColor(g, tooltipColor());
        g->installEventFilter(this);
        connect(g, &QTableView::doubleClicked, this, [this] { accept(); });
        return g;
    };
    subChapterList = makeGrid("subChapterList");
    supplierList = makeGrid("supplierList");
    // Matches m_supplierMode, which starts as false.
    supplierList->hide();

    pickButton = new QPushButton(QStringLiteral("확 인"), this);
    pickButton->setObjectName(QStringLiteral("pickButton"));
    placeTw(pickButton, 4920, 120, 975, 435);
    // Enter on a focused button presses it; in the grids Enter confirms (see eventFilter).
    pickButton->setAutoDefault(true);
    connect(pickButton, &QPushButton::clicked, this, [this] { accept(); });

    cancelLookupButton = new QPushButton(QStringLiteral("취 소"), this);
    cancelLookupButton->setObjectName(QStringLiteral("cancelLookupButton"));
    placeTw(cancelLookupButton, 4920, 660, 975, 435);
    cancelLookupButton->setAutoDefault(true);
    connect(cancelLookupButton, &QPushButton::clicked, this, [this] { reject(); });
}

// Binds both grids, the hidden one too, so this and setSupplierMode can be called in either order.
void LookupDialog::setRecords(Recordset *rs)
{
    m_records = rs;
    bindGrid(subChapterList, rs,
             {{QStringLiteral("jibuName"), QStringLiteral("지부명"), 1400, false},
              {QStringLiteral("bunName"), QStringLiteral("분회명"), 2800, false}});
    bindGrid(supplierList, rs,
             {{QStringLiteral("splcode"), QStringLiteral("분류"), 700, false},
              {QStringLiteral("repcode"), QStringLiteral("지역"), 800, false},
              {QStringLiteral("splname"), QStringLiteral("명칭"), 2900, false}});
}

void LookupDialog::setSupplierMode(bool supplierMode)
{
    m_supplierMode = supplierMode;
    subChapterList->setVisible(!supplierMode);
    supplierList->setVisible(supplierMode);
    setWindowTitle(supplierMode ? supplierLookupCaption() : subChapterLookupCaption());
}

// Each activation puts the focus in the visible grid, so the arrow keys and Enter work there at
// once. The base class still handles the event afterwards.
bool LookupDialog::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate) {
        QTableView *grid = m_supplierMode ? supplierList : subChapterList;
        grid->setFocus(Qt::ActiveWindowFocusReason);
    }
    return QDialog::event(e);
}

bool LookupDialog::eventFilter(QObject *obj, QEvent *e)
{
    if ((obj == subChapterList || obj == supplierList) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true ends the key here, so that neither the grid nor an auto-default
            // button acts on it as well.
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(obj, e);
}

bool runLookup(Recordset *rs, bool supplierMode)
{
    LookupDialog dlg(nullptr); // top-level, centred on the screen; gone when the search is done
    dlg.setRecords(rs);
    dlg.setSupplierMode(supplierMode);
    if (rs && rs->model()->rowCount() > 0)
        rs->setCurrentRow(0);
    // Has to be read before exec(), after which the dialog itself is the active window. It is null
    // when no window of the program was active.
    QWidget *caller = QApplication::activeWindow();
    const bool picked = dlg.exec() == QDialog::Accepted;
    // The row is read while the grids are still bound and set again once they are released, so
    // unbinding cannot change what the caller finds. This happens after a cancel too; only the
    // return value tells the two apart.
    const int chosen = rs ? rs->currentRow() : -1;
    dlg.setRecords(nullptr); // the caller's recordset may not outlive this call
    if (rs && chosen >= 0)
        rs->setCurrentRow(chosen);
    if (caller) {
        caller->activateWindow();
        caller->raise();
    }
    return picked;
}
