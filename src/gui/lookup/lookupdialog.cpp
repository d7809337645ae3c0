/*
 * Lets the user pick one row of a recordset in a modal dialog with two grids, both bound to that
 * recordset and shown one at a time. runLookup drives a whole search: it fills a dialog of its
 * own, chooses the grid, runs it, then unbinds the recordset and puts the chosen row back. Enter
 * in a grid, a double click and the confirm button all end in accept(), so the answer is the
 * exec() code together with the recordset's current row.
 */
#include "gui/lookup/lookupdialog.h"

#include "core/storage/database.h"
#include "gui/uihelpers.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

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
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Both grids get the same looks and handlers here. The event filter installed on each is what
    // lets the dialog see Enter before the grid does.
    auto makeGrid = [this](const char *name) {
        auto *g = new QTableView(this);
        g->setObjectName(QLatin1String(name));
        setupGrid(g, fontGulim(9), fontDotum(9));
        g->setMinimumSize(tw(3000), tw(2000));
        // The last column (the name) takes the room a wider window gives.
        g->horizontalHeader()->setStretchLastSection(true);
        attachFocusColor(g, tooltipColor());
        g->installEventFilter(this);
        connect(g, &QTableView::doubleClicked, this, [this] { accept(); });
        return g;
    };
    subChapterList = makeGrid("subChapterList");
    supplierList = makeGrid("supplierList");
    // Matches the initial m_supplierMode of false, so a dialog that never gets setSupplierMode
    // still shows one grid with the fitting caption.
    supplierList->hide();

    pickButton = new QPushButton(QStringLiteral("확 인"), this);
    pickButton->setObjectName(QStringLiteral("pickButton"));
    // The width grows with the font: a caption 90 pixels wide asks for 106, and tw(975) applies
    // when that is larger.
    pickButton->setFixedSize(std::max(tw(975), pickButton->fontMetrics().horizontalAdvance(pickButton->text()) + 16),
                             tw(435));
    // Enter on a focused button presses it; in the grids Enter confirms (see eventFilter).
    pickButton->setAutoDefault(true);
    connect(pickButton, &QPushButton::clicked, this, [this] { accept(); });

    cancelLookupButton = new QPushButton(QStringLiteral("취 소"), this);
    cancelLookupButton->setObjectName(QStringLiteral("cancelLookupButton"));
    cancelLookupButton->setFixedSize(
        std::max(tw(975), cancelLookupButton->fontMetrics().horizontalAdvance(cancelLookupButton->text()) + 16),
        tw(435));
    cancelLookupButton->setAutoDefault(true);
    connect(cancelLookupButton, &QPushButton::clicked, this, [this] { reject(); });

    // The list on the left takes the room; the two buttons stand at the top on the right.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(tw(120), tw(120), tw(90), tw(150));
    layout->setSpacing(tw(105));
    // Both grids may claim the stretch because a hidden widget takes no room in a layout: the
    // visible one gets the whole left side.
    layout->addWidget(subChapterList, 1);
    layout->addWidget(supplierList, 1);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(tw(105));
    buttons->addWidget(pickButton);
    buttons->addWidget(cancelLookupButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->activate();
    resize(tw(5985), tw(4005));
}

void LookupDialog::setRecords(Recordset *rs)
{
    // The pointer is only borrowed; runLookup passes nullptr to let go of it.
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

bool LookupDialog::event(QEvent *e)
{
    // On each activation the focus goes to the visible grid, even if a button had it before, so
    // arrow keys and Enter work on the rows without a click.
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
            accept();
            // Consuming the key keeps the grid and the dialog's default button from acting on the
            // same Enter.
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
    // Starting on the first row makes an immediate Enter pick it.
    if (rs && rs->model()->rowCount() > 0)
        rs->setCurrentRow(0);
    // Taken before exec(), as the dialog itself becomes the active window while it runs.
    QWidget *caller = QApplication::activeWindow();
    const bool picked = dlg.exec() == QDialog::Accepted;
    // Read before the grids are unbound and written back afterwards, so that unbinding cannot cost
    // the caller the row. This happens after a cancel too: only the return value tells whether the
    // row was picked.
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
