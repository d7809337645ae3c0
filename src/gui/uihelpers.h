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

#include <memory>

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
};

// Shows a recordset in a read-only grid: the listed columns in their order with their captions,
// widths and number forms, whole-row highlight; the grid shares the recordset's current row.
void bindGrid(QTableView *grid, Recordset *rs, const QList<GridColumn> &columns);
// The common settings of every grid of the program.
void setupGrid(QTableView *grid, const QFont &textFont, const QFont &headerFont);

// The font, no larger than `font`, in which `text` fits into `width` pixels: the same font when it
// fits, else a smaller size of it (at least 4 points), so that a long figure shows whole instead
// of cut at one end.
QFont fontToFit(const QFont &font, const QString &text, int width);

// Keeps the box's whole text visible: when it is wider than the box, it is shown in a smaller
// size of the box's font (fontToFit), and in the box's own size again when it fits.
void shrinkTextToFit(QLineEdit *box);

// Shows numbers in the form "###,###,###", right-aligned; a figure wider than its cell is drawn
// in a smaller size, whole.
class NumberFormatDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// Keeps control characters (U+0000 to U+001F, U+007F) out of every one-line box of `window`
// that takes free text, whether they come typed, pasted or from an input method.
void refuseControlCharacters(QWidget *window);
// The same for one box that keeps one control character (the group separator of a scanned code).
void refuseControlCharactersBut(QLineEdit *box, QChar kept);

// A one-line label that shows its whole text: when the text is wider than the label, it is
// drawn in a narrower (down to 60 %), then a smaller size of the label's font, as large as still
// fits.
class FittingLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    // The font the text is drawn in now.
    QFont shownFont() const;
    // The width the text may take: the inside of the frame less a small margin on each side.
    int textSpace() const;

protected:
    void paintEvent(QPaintEvent *e) override;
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
