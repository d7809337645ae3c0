#pragma once
// The lookup dialog: the user picks one row of a name search's result. The caller hands it the
// result; the dialog reports only whether the user confirmed (Module1.DialogCancelled False) or
// cancelled, and the chosen row is the current row of the caller's recordset.
#include <QDialog>

class QPushButton;
class QTableView;
class Recordset;

class LookupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LookupDialog(QWidget *parent = nullptr);

    QPushButton *Command1 = nullptr; // "확 인"
    QPushButton *Command2 = nullptr; // "취 소"
    QTableView *DBGrid1 = nullptr; // sub-chapters
    QTableView *DBGrid2 = nullptr; // suppliers

    // The data view: both grids show this recordset.
    void SetData1(Recordset *rs);
    Recordset *Data1() const { return m_data1; }

    void accept() override; // confirm: DialogCancelled False, hide
    void reject() override; // cancel (button, Escape, close box): DialogCancelled True, hide

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    Recordset *m_data1 = nullptr;
};

// The one lookup dialog of the program, created at its first use and then only hidden and shown.
LookupDialog &SharedLookupDialog();

// The caller's protocol: shows `rs` (which must hold at least one row) in the sub-chapter grid or,
// with `supplierMode`, in the supplier grid, under its caption, modally. Sets DialogCancelled and
// LookupSupplierMode. Gives true when the user picked a row, which is then the current row of `rs`.
bool RunLookup(Recordset *rs, bool supplierMode);

// Captions of the two searches.
QString SubChapterLookupCaption();
QString SupplierLookupCaption();
