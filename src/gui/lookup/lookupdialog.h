#pragma once
// The lookup dialog: the user picks one row of a name search's result. The caller hands it the
// result; the dialog reports only whether the user confirmed or cancelled (the result of exec()),
// and the chosen row is the current row of the caller's recordset. Whoever searches opens one of
// its own for the search (runLookup).
#include <QDialog>

class QPushButton;
class QTableView;
class Recordset;

class LookupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LookupDialog(QWidget *parent = nullptr);

    // The data view: both grids show this recordset.
    void setRecords(Recordset *rs);
    Recordset *records() const { return m_records; }
    // Shows the supplier grid (true) or the sub-chapter grid, under its caption.
    void setSupplierMode(bool supplierMode);
    bool supplierMode() const { return m_supplierMode; }

    // Confirm (button, Enter, double click) ends exec() with Accepted; cancel (button, Escape,
    // close box) with Rejected.

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    Recordset *m_records = nullptr;
    bool m_supplierMode = false;

    // The controls and their handlers; tests find the controls by objectName.
    QPushButton *pickButton = nullptr; // "확 인"
    QPushButton *cancelLookupButton = nullptr; // "취 소"
    QTableView *subChapterList = nullptr; // sub-chapters
    QTableView *supplierList = nullptr; // suppliers
};

// The caller's protocol: shows `rs` (which must hold at least one row) in a lookup dialog of its
// own, in the sub-chapter grid or, with `supplierMode`, in the supplier grid, under its caption,
// modally. Gives true when the user picked a row, which is then the current row of `rs`.
bool runLookup(Recordset *rs, bool supplierMode);

// Captions of the two searches.
QString subChapterLookupCaption();
QString supplierLookupCaption();
