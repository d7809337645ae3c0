#include "gui/lookup/lookupdialog.h"

#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/uihelpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

QString SubChapterLookupCaption()
{
    return QStringLiteral("분회명 검색");
}

QString SupplierLookupCaption()
{
    return QStringLiteral("제약/도매 명칭 검색");
}

LookupDialog::LookupDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LookupDialog"));
    setWindowTitle(SubChapterLookupCaption());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Tw(5985), Tw(4005));

    auto makeGrid = [this](const char *name) {
        auto *g = new QTableView(this);
        g->setObjectName(QLatin1String(name));
        SetupGrid(g, FontGulim(9), FontDotum(9));
        PlaceTw(g, 120, 120, 4695, 3735);
        AttachFocusColor(g, TooltipColor());
        g->installEventFilter(this);
        connect(g, &QTableView::doubleClicked, this, [this] { accept(); });
        return g;
    };
    DBGrid1 = makeGrid("DBGrid1");
    DBGrid2 = makeGrid("DBGrid2");
    DBGrid2->hide();

    Command1 = new QPushButton(QStringLiteral("확 인"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    PlaceTw(Command1, 4920, 120, 975, 435);
    // Enter on a focused button presses it; in the grids Enter confirms (see eventFilter).
    Command1->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { accept(); });

    Command2 = new QPushButton(QStringLiteral("취 소"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    PlaceTw(Command2, 4920, 660, 975, 435);
    Command2->setAutoDefault(true);
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });
}

void LookupDialog::SetData1(Recordset *rs)
{
    m_data1 = rs;
    BindGrid(DBGrid1, rs,
             {{QStringLiteral("jibuName"), QStringLiteral("지부명"), 1400, false},
              {QStringLiteral("bunName"), QStringLiteral("분회명"), 2800, false}});
    BindGrid(DBGrid2, rs,
             {{QStringLiteral("splcode"), QStringLiteral("분류"), 700, false},
              {QStringLiteral("repcode"), QStringLiteral("지역"), 800, false},
              {QStringLiteral("splname"), QStringLiteral("명칭"), 2900, false}});
}

void LookupDialog::accept()
{
    Module1.DialogCancelled = false;
    QDialog::accept();
}

void LookupDialog::reject()
{
    // The close box cancels too: the user never chose the highlighted row.
    Module1.DialogCancelled = true;
    QDialog::reject();
}

bool LookupDialog::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate) {
        QTableView *grid = Module1.LookupSupplierMode ? DBGrid2 : DBGrid1;
        grid->setFocus(Qt::ActiveWindowFocusReason);
    }
    return QDialog::event(e);
}

bool LookupDialog::eventFilter(QObject *obj, QEvent *e)
{
    if ((obj == DBGrid1 || obj == DBGrid2) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(obj, e);
}

LookupDialog &SharedLookupDialog()
{
    static QPointer<LookupDialog> dialog;
    if (!dialog)
        dialog = new LookupDialog(nullptr); // top-level, centred on the screen; kept for the whole run
    return *dialog;
}

bool RunLookup(Recordset *rs, bool supplierMode)
{
    LookupDialog &dlg = SharedLookupDialog();
    dlg.SetData1(rs);
    Module1.DialogCancelled = false;
    Module1.LookupSupplierMode = supplierMode;
    dlg.DBGrid1->setVisible(!supplierMode);
    dlg.DBGrid2->setVisible(supplierMode);
    dlg.setWindowTitle(supplierMode ? SupplierLookupCaption() : SubChapterLookupCaption());
    if (rs && rs->model()->rowCount() > 0)
        rs->setCurrentRow(0);
    QWidget *caller = QApplication::activeWindow();
    dlg.exec();
    const int chosen = rs ? rs->currentRow() : -1;
    dlg.SetData1(nullptr); // the caller's recordset may not outlive this call
    if (rs && chosen >= 0)
        rs->setCurrentRow(chosen);
    if (caller) {
        caller->activateWindow();
        caller->raise();
    }
    return !Module1.DialogCancelled;
}
