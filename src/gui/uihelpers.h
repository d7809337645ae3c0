#pragma once
// Sizes in twips, the program's fonts, focus colours and grids bound to recordsets.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariantMap>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QHelpEvent;
class QLineEdit;
class QTableView;
class QWidget;
class Recordset;

// Destroys an object that has no other owner at once (nothing for a null pointer).
template<typename T> void destroyNow(T *object)
{
    if (object)
        std::default_delete<T>()(object);
}

// Pixels for a size in twips (1/1440 inch) at the screen's logical resolution.
int tw(int twips);
QRect twRect(int left, int top, int width, int height);
// Places a widget at a position and size given in twips.
void placeTw(QWidget *w, int left, int top, int width, int height);

// The Windows fonts the windows were drawn with, falling back to the Nanum fonts here:
// 굴림체 (fixed pitch) to NanumGothicCoding, 굴림 and 돋움 to NanumGothic.
QFont fontGulimChe(double points, bool bold = false);
QFont fontGulim(double points, bool bold = false);
QFont fontDotum(double points, bool bold = false);

// The system's tooltip background (focus colour of the main window and the lookup dialog) and
// the window background of boxes.
QColor tooltipColor();
QColor windowColor();
// Sets the background colour of a box or grid.
void setBackground(QWidget *w, const QColor &color);

// Gives a widget `focusColor` while it has the focus and the window colour otherwise.
void attachFocusColor(QWidget *w, const QColor &focusColor);

// A one-line box that takes the focus by a mouse click has its whole text selected once the click
// is over, as when the focus comes by a key, so that typing replaces the text ("0" and then 100
// gives 100). A click on a box that has the focus already places the cursor, and a drag selects
// what it covers. For the whole program; later calls do nothing.
void selectTextOnMouseFocus();

// One column of a grid bound to a recordset.
struct GridColumn {
    QString field;
    QString caption;
    int widthTwips = 1000;
    bool number = false; // shown in the form "###,###,###"
    bool whole = false; // a code or a short word: the column widens to it rather than cut it
};

// Shows a recordset in a read-only grid: the listed columns in their order with their captions,
// widths and number forms, whole-row highlight; the grid shares the recordset's current row.
// A column keeps the width it has (given at the first binding, dragged by the user, or set by
// setGridColumnWidths) across later bindings; a column of figures is widened to its widest figure
// shown and cannot be dragged narrower than that, so that no figure is cut.
void bindGrid(QTableView *grid, Recordset *rs, const QList<GridColumn> &columns);
// The same for a grid bound to a model of its own, whose columns `columnOf` finds by field.
void bindGrid(QTableView *grid, QAbstractItemModel *model, QItemSelectionModel *selection,
              const std::function<int(const QString &)> &columnOf, int currentRow, const QList<GridColumn> &columns);
// The column of `field` takes the width a wider grid has beyond its columns (the names show more of
// themselves in a larger window) and gives it back when the grid narrows; it never goes narrower
// than the width kept for it, which a window's own filling does not change.
void giveSpareWidthTo(QTableView *grid, const QString &field);
// The widths of a grid's columns by field name, as shown now (for the window's settings), and
// widths to use from the next binding on (read back from them).
QVariantMap gridColumnWidths(const QTableView *grid);
void setGridColumnWidths(QTableView *grid, const QVariantMap &widths);
// The common settings of every grid of the program.
void setupGrid(QTableView *grid, const QFont &textFont, const QFont &headerFont);

// The font, no larger than `font`, in which `text` fits into `width` pixels: the same font when it
// fits, else a smaller size of it (at least 4 points), so that a long figure shows whole instead
// of cut at one end.
QFont fontToFit(const QFont &font, const QString &text, int width);

// Keeps the box's whole text visible: when it is wider than the box, it is shown in a smaller
// size of the box's font (fontToFit), and in the box's own size again when it fits.
void shrinkTextToFit(QLineEdit *box);

// The cells of a grid: a text wider than its cell ends with "…", and the whole text shows in a
// tooltip when the pointer rests on the cell.
class ElidingDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // Whether the cell's text, as shown in `option`, is wider than the room the cell gives it.
    bool textCut(const QStyleOptionViewItem &option, const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// Shows numbers in the form "###,###,###", right-aligned, in the grid's own font; the grid gives
// the column the room of its widest figure (bindGrid).
class NumberFormatDelegate : public ElidingDelegate
{
    Q_OBJECT
public:
    using ElidingDelegate::ElidingDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The width in pixels a grid's column needs for the widest text its delegate shows in the rows
// on the screen now, with the cell's margins.
int widestShownText(const QTableView *grid, int column);

// Keeps control characters (U+0000 to U+001F, U+007F) out of every one-line box of `window`
// that takes free text, whether they come typed, pasted or from an input method.
void refuseControlCharacters(QWidget *window);
// The same for one box that keeps one control character (the group separator of a scanned code).
void refuseControlCharactersBut(QLineEdit *box, QChar kept);

// A one-line label of a figure that always shows it whole, in the label's own font: it asks its
// layout for the room of its text, and at least for the room of `reserved` (the widest figure
// it is meant to show at the window's default size). Only when the layout still gives it less
// (a window made smaller than its minimum by the system) is the text drawn narrower, then
// smaller.
class FittingLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setReservedText(const QString &reserved);
    // The font the text is drawn in now.
    QFont shownFont() const;
    // The width the text may take: the inside of the frame less a small margin on each side.
    int textSpace() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_reserved;
};

// A label of one line (a printer's name, a folder) that takes the room its layout gives it: a text
// wider than that ends with "…" (or, with Qt::ElideMiddle, keeps its start and end) and shows whole
// in a tooltip. text() is always the whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);
    // Whether the text is wider than the label shows it, and the text as drawn.
    bool textCut() const;
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    Qt::TextElideMode m_mode;
};

// Shows the hourglass pointer for as long as it lives.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// A push button whose caption wraps onto several lines when it is wider than the button, as the
// narrow buttons of the main window need ("디스켓 저   장").
class WrapButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *e) override;
};
