#include "gui/uihelpers.h"

#include "core/storage/database.h"
#include "core/text/bytetext.h"
#include "core/text/numbers.h"
#include "gui/inputmethod.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QValidator>

#include <algorithm>
#include <optional>

int tw(int twips)
{
    // Read once, at the first call, and kept: a first call before the application object exists
    // would fix 96 for good. At 96 dpi, 1000 twips give 66.67, so 67 pixels.
    static const double dpi = [] {
        const QScreen *s = QGuiApplication::primaryScreen();
        return s ? s->logicalDotsPerInch() : 96.0;
    }();
    return qRound(twips * dpi / 1440.0);
}

QRect twRect(int left, int top, int width, int height)
{
    // The four values are rounded separately, so the right edge may be a pixel off the rounded
    // sum: at 96 dpi, left 20 and width 20 give 1 + 1 = 2, while tw(40) is 3.
    return QRect(tw(left), tw(top), tw(width), tw(height));
}

void placeTw(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twRect(left, top, width, height));
}

namespace {

QFont makeFont(const QStringList &families, double points, bool bold)
{
    // Only the families the system has: each missing one would send every font lookup through
    // the system's substitution search before the one that is there is tried.
    static QHash<QString, bool> known;
    QStringList installed;
    for (const QString &family : families) {
        auto found = known.constFind(family);
        if (found == known.constEnd())
            found = known.insert(family, QFontDatabase::hasFamily(family));
        if (*found)
            installed << family;
    }
    QFont f;
    // With none of the families installed the full list goes in, and the system picks its
    // substitute.
    f.setFamilies(installed.isEmpty() ? families : installed);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

QFont fontGulimChe(double points, bool bold)
{
    QFont f = makeFont({QStringLiteral("굴림체"), QStringLiteral("GulimChe"), QStringLiteral("NanumGothicCoding")},
                       points, bold);
    f.setStyleHint(QFont::Monospace);
    return f;
}

QFont fontGulim(double points, bool bold)
{
    return makeFont({QStringLiteral("굴림"), QStringLiteral("Gulim"), QStringLiteral("NanumGothic")}, points, bold);
}

QFont fontDotum(double points, bool bold)
{
    return makeFont({QStringLiteral("돋움"), QStringLiteral("Dotum"), QStringLiteral("NanumGothic")}, points, bold);
}

QColor tooltipColor()
{
    return QToolTip::palette().color(QPalette::ToolTipBase);
}

QColor windowColor()
{
    return QApplication::palette().color(QPalette::Base);
}

void setBackground(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
}

namespace {

// The widget is the filter's parent, so both go together. Losing the focus sets windowColor(), not
// the colour the widget had before.
class FocusColorFilter : public QObject
{
public:
    FocusColorFilter(QWidget *w, QColor color) : QObject(w), m_color(color) { }
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::FocusIn)
            setBackground(static_cast<QWidget *>(obj), m_color);
        else if (ev->type() == QEvent::FocusOut)
            setBackground(static_cast<QWidget *>(obj), windowColor());
        return false;
    }

private:
    QColor m_color;
};

} // namespace

void attachFocusColor(QWidget *w, const QColor &focusColor)
{
    w->installEventFilter(new FocusColorFilter(w, focusColor));
}

namespace {

// The box's own mouse handling places the cursor on the press, and a release inside a selection
// made on the focus-in clears it; so the whole text is selected after the release, unless the
// user dragged a selection of their own meanwhile.
class MouseFocusSelector : public QObject
{
public:
    using QObject::QObject;
    // Installed on the application, it sees the events of other objects and passes them on. A
    // click that brings the focus arrives as FocusIn, press, release: the first notes the box, the
    // second the position, the third decides. A click in a box already focused finds m_clicked
    // null and is left alone.
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        switch (ev->type()) {
        case QEvent::FocusIn:
            if (auto *box = qobject_cast<QLineEdit *>(obj);
                box && static_cast<QFocusEvent *>(ev)->reason() == Qt::MouseFocusReason) {
                m_clicked = box;
                m_pressedAt.reset();
            }
            break;
        case QEvent::MouseButtonPress:
            if (obj == m_clicked)
                m_pressedAt = static_cast<QMouseEvent *>(ev)->position().toPoint();
            break;
        case QEvent::MouseButtonRelease:
            if (obj == m_clicked) {
                QPointer<QLineEdit> box = m_clicked;
                m_clicked = nullptr;
                const QPoint releasedAt = static_cast<QMouseEvent *>(ev)->position().toPoint();
                // With a drag distance of 10, a press at (20, 8) released at (23, 10) moved 5 and
                // selects everything; released at (40, 8) it moved 20 and selects nothing here.
                // The timer lets the box handle this release first, since the filter runs before
                // it.
                if (!m_pressedAt || (releasedAt - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
                    QTimer::singleShot(0, box, [box] {
                        if (box && box->hasFocus() && !isComposing(box))
                            box->selectAll();
                    });
            }
            break;
        case QEvent::FocusOut:
            if (obj == m_clicked)
                m_clicked = nullptr;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QLineEdit> m_clicked;
    std::optional<QPoint> m_pressedAt;
};

} // namespace

void selectTextOnMouseFocus()
{
    // Turns null when the application object is destroyed, so a later one gets a selector of its
    // own.
    static QPointer<MouseFocusSelector> selector;
    if (!selector && qApp) {
        selector = new MouseFocusSelector(qApp);
        qApp->installEventFilter(selector);
    }
}

namespace {

// The room a cell gives its text: the cell less the style's margins on each side.
QRect textRoom(const QStyleOptionViewItem &option)
{
    const QWidget *view = option.widget;
    const QStyle *style = view ? view->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
}

} // namespace

void ElidingDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideRight;
}

bool ElidingDelegate::textCut(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    if (shown.text.isEmpty())
        return false;
    // The style keeps one more pixel on each side of the text than the text rectangle shows.
    return QFontMetrics(shown.font).horizontalAdvance(shown.text) > textRoom(shown).width() - 2;
}

bool ElidingDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (textCut(option, index)) {
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        QToolTip::showText(event->globalPos(), shown.text, view, option.rect);
    } else {
        QToolTip::hideText();
    }
    return true;
}

QString NumberFormatDelegate::displayText(const QVariant &value, const QLocale &) const
{
    if (value.isNull() || !value.isValid())
        return QString();
    return formatNumber(value.toDouble());
}

void NumberFormatDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    ElidingDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}

int widestShownText(const QTableView *grid, int column)
{
    const QAbstractItemModel *model = grid->model();
    if (!model || column < 0 || column >= model->columnCount())
        return 0;
    QAbstractItemDelegate *delegate = grid->itemDelegateForColumn(column);
    if (!delegate)
        delegate = grid->itemDelegate();
    auto *styled = qobject_cast<QStyledItemDelegate *>(delegate);
    const int first = std::max(0, grid->rowAt(0));
    int last = grid->rowAt(grid->viewport()->height() - 1);
    if (last < 0)
        last = model->rowCount() - 1;
    int widest = 0;
    const QFontMetrics metrics(grid->font());
    for (int row = first; row <= last && row < model->rowCount(); ++row) {
        const QVariant value = model->index(row, column).data(Qt::DisplayRole);
        const QString text = styled ? styled->displayText(value, grid->locale()) : value.toString();
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    if (widest == 0)
        return 0;
    // The style's margins of a cell's text on each side, the one more pixel the style keeps, and
    // the grid line.
    const QStyle *style = grid->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    return widest + 2 * margin + 2 + (grid->showGrid() ? 1 : 0);
}

QFont fontToFit(const QFont &font, const QString &text, int width)
{
    if (width <= 0 || QFontMetricsF(font).horizontalAdvance(text) <= width)
        return font;
    QFont smaller = font;
    // A font set in pixels reports -1 points and starts from 9. The steps go 8.5, 8, 7.5 and so
    // on; at 4 the font is returned even if the text is still too wide.
    double points = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    while (points > 4.0) {
        points = std::max(4.0, points - 0.5);
        smaller.setPointSizeF(points);
        if (QFontMetricsF(smaller).horizontalAdvance(text) <= width)
            break;
    }
    return smaller;
}

void shrinkTextToFit(QLineEdit *box)
{
    // The full-size font is copied here, so set the box's font before this call. Fitting from the
    // copy, not from the shrunk font, lets the text grow back. Only a text change refits; a resize
    // alone does not.
    const QFont own = box->font();
    auto fit = [box, own] {
        QStyleOptionFrame option;
        option.initFrom(box);
        option.rect = box->contentsRect();
        option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
        const QRect inside = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
        // QLineEdit keeps a margin of two pixels on each side of its text, and one for the cursor.
        const QFont shown = fontToFit(own, box->text(), inside.width() - 5);
        if (shown != box->font())
            box->setFont(shown);
    };
    QObject::connect(box, &QLineEdit::textChanged, box, fit);
    fit();
}

void setupGrid(QTableView *grid, const QFont &textFont, const QFont &headerFont)
{
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(textFont).height() + 4);
    grid->setFont(textFont);
    grid->horizontalHeader()->setFont(headerFont);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->setWordWrap(false);
    grid->setTabKeyNavigation(false);
    grid->setTextElideMode(Qt::ElideRight);
    grid->setItemDelegate(new ElidingDelegate(grid));
}

namespace {

// Properties of a bound grid: the field of each logical column, the columns shown whole (figures,
// codes), and the widths to keep by field.
const char *const kColumnFields = "stockreturnColumnFields";
const char *const kFigureColumns = "stockreturnFigureColumns";
const char *const kKeptWidths = "stockreturnKeptWidths";

QString fieldOf(const QTableView *grid, int logical)
{
    const QStringList fields = grid->property(kColumnFields).toStringList();
    return logical >= 0 && logical < fields.size() ? fields.at(logical) : QString();
}

bool isFigureColumn(const QTableView *grid, int logical)
{
    return grid->property(kFigureColumns).toList().contains(logical);
}

// Set while the spare width is being given to its column, so that this width is not kept as one
// the user chose.
const char *const kFillingSpare = "stockreturnFillingSpare";
const char *const kSpareField = "stockreturnSpareField";

// The logical column of `field` in a bound grid, or -1.
int columnOfField(const QTableView *grid, const QString &field)
{
    return static_cast<int>(grid->property(kColumnFields).toStringList().indexOf(field));
}

// Gives the column of the grid's spare field the width the viewport has beyond the other
// columns, never less than the width kept for it.
void fillSpareWidth(QTableView *grid)
{
    const QString field = grid->property(kSpareField).toString();
    const int spare = columnOfField(grid, field);
    if (spare < 0 || grid->isColumnHidden(spare) || grid->property(kFillingSpare).toBool())
        return;
    const QHeaderView *header = grid->horizontalHeader();
    int others = 0;
    for (int c = 0; c < header->count(); ++c)
        if (c != spare && !header->isSectionHidden(c))
            others += header->sectionSize(c);
    const int base = grid->property(kKeptWidths).toMap().value(field, header->sectionSize(spare)).toInt();
    const int width = std::max(base, grid->viewport()->width() - others);
    if (width == header->sectionSize(spare))
        return;
    grid->setProperty(kFillingSpare, true);
    grid->setColumnWidth(spare, width);
    grid->setProperty(kFillingSpare, false);
}

// Fills the spare width whenever the grid's viewport changes its size. It lives as long as the
// viewport and asks nothing of the grid for another event: the viewport still has events while
// the grid is being destroyed.
class SpareWidthWatcher : public QObject
{
public:
    explicit SpareWidthWatcher(QTableView *grid) : QObject(grid->viewport()), m_grid(grid), m_viewport(grid->viewport())
    { }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Resize && watched == m_viewport)
            fillSpareWidth(m_grid);
        return QObject::eventFilter(watched, e);
    }

private:
    QTableView *m_grid;
    QObject *m_viewport;
};

// Widens each column shown whole (figures, codes) to its widest text on the screen, then gives the
// spare width to its column.
void fitFigureColumns(QTableView *grid)
{
    for (const QVariant &c : grid->property(kFigureColumns).toList()) {
        const int column = c.toInt();
        if (grid->isColumnHidden(column))
            continue;
        const int needed = widestShownText(grid, column);
        if (grid->columnWidth(column) < needed)
            grid->setColumnWidth(column, needed);
    }
    fillSpareWidth(grid);
}

// Once per grid: a dragged width is kept by field, and a column of figures does not go narrower
// than its widest figure; the figures are measured again as rows scroll into view or change.
void watchColumnWidths(QTableView *grid)
{
    if (grid->property("stockreturnWidthsWatched").toBool())
        return;
    grid->setProperty("stockreturnWidthsWatched", true);
    QHeaderView *header = grid->horizontalHeader();
    QObject::connect(header, &QHeaderView::sectionResized, grid, [grid](int logical, int, int width) {
        if (isFigureColumn(grid, logical)) {
            const int needed = widestShownText(grid, logical);
            if (width < needed) {
                grid->setColumnWidth(logical, needed);
                return;
            }
        }
        const QString field = fieldOf(grid, logical);
        if (field.isEmpty() || grid->isColumnHidden(logical) || width <= 0 || grid->property(kFillingSpare).toBool())
            return;
        QVariantMap kept = grid->property(kKeptWidths).toMap();
        kept.insert(field, width);
        grid->setProperty(kKeptWidths, kept);
        // Another column made wider or narrower: the spare column takes what is left. The spare
        // column dragged by the user keeps the width given until the window's size changes.
        if (field != grid->property(kSpareField).toString())
            fillSpareWidth(grid);
    });
    auto refit = [grid] { fitFigureColumns(grid); };
    QObject::connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, grid, refit);
    QObject::connect(grid->verticalScrollBar(), &QScrollBar::rangeChanged, grid, refit);
}

} // namespace

void giveSpareWidthTo(QTableView *grid, const QString &field)
{
    grid->setProperty(kSpareField, field);
    grid->viewport()->installEventFilter(new SpareWidthWatcher(grid));
    fillSpareWidth(grid);
}

QVariantMap gridColumnWidths(const QTableView *grid)
{
    return grid->property(kKeptWidths).toMap();
}

void setGridColumnWidths(QTableView *grid, const QVariantMap &widths)
{
    QVariantMap kept = grid->property(kKeptWidths).toMap();
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        bool ok = false;
        const int width = it.value().toInt(&ok);
        // A width that is no number or outside reason (a damaged settings file) is left out.
        if (ok && width > 0 && width < 10000)
            kept.insert(it.key(), width);
    }
    grid->setProperty(kKeptWidths, kept);
    const QStringList fields = grid->property(kColumnFields).toStringList();
    for (int c = 0; c < fields.size(); ++c)
        if (!grid->isColumnHidden(c) && kept.contains(fields.at(c)))
            grid->setColumnWidth(c, kept.value(fields.at(c)).toInt());
    fitFigureColumns(grid);
}

void bindGrid(QTableView *grid, Recordset *rs, const QList<GridColumn> &columns)
{
    if (!rs) {
        grid->setModel(nullptr);
        return;
    }
    bindGrid(
        grid, rs->model(), rs->selection(), [rs](const QString &field) { return rs->columnOf(field); },
        rs->currentRow(), columns);
}

void bindGrid(QTableView *grid, QAbstractItemModel *model, QItemSelectionModel *selection,
              const std::function<int(const QString &)> &columnOf, int currentRow, const QList<GridColumn> &columns)
{
    watchColumnWidths(grid);
    // A grid shown again on the same model (after a new sort order or query) keeps its model and
    // selection model; setting them again would only reconnect the same signals.
    if (grid->model() != model || grid->selectionModel() != selection) {
        QItemSelectionModel *old = grid->selectionModel();
        grid->setModel(model);
        QItemSelectionModel *created = grid->selectionModel();
        grid->setSelectionModel(selection);
        // The view made a selection model of its own in setModel; ours replaces it.
        if (created && created != selection && created->parent() == grid)
            created->deleteLater();
        if (old && old != created && old->parent() == grid)
            old->deleteLater();
        QObject::connect(model, &QAbstractItemModel::modelReset, grid, [grid] { fitFigureColumns(grid); });
        QObject::connect(model, &QAbstractItemModel::dataChanged, grid, [grid] { fitFigureColumns(grid); });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, grid, [grid] { fitFigureColumns(grid); });
    }
    const int count = model->columnCount();
    QHeaderView *header = grid->horizontalHeader();
    // The kept widths are taken before any column changes, as hiding and moving sections
    // reports resizes of their own.
    QVariantMap kept = grid->property(kKeptWidths).toMap();
    grid->setProperty(kColumnFields, QStringList());
    grid->setProperty(kFigureColumns, QVariantList());
    for (int c = 0; c < count; ++c) {
        grid->setColumnHidden(c, true);
        grid->setItemDelegateForColumn(c, nullptr);
    }
    QStringList fields(count);
    QVariantList figures;
    const QFontMetrics headerMetrics(header->font());
    int visual = 0;
    for (const GridColumn &col : columns) {
        const int c = columnOf(col.field);
        if (c < 0)
            continue;
        fields[c] = col.field;
        grid->setColumnHidden(c, false);
        model->setHeaderData(c, Qt::Horizontal, col.caption);
        header->moveSection(header->visualIndex(c), visual++);
        // The caption fits its column at the first width; a width the user chose stays.
        const int first = std::max(tw(col.widthTwips), headerMetrics.horizontalAdvance(col.caption) + 12);
        grid->setColumnWidth(c, kept.value(col.field, first).toInt());
        kept.insert(col.field, grid->columnWidth(c));
        if (col.number) {
            static NumberFormatDelegate *shared = nullptr;
            if (!shared)
                shared = new NumberFormatDelegate(qApp);
            grid->setItemDelegateForColumn(c, shared);
        }
        if (col.number || col.whole)
            figures << c;
    }
    grid->setProperty(kKeptWidths, kept);
    grid->setProperty(kColumnFields, fields);
    grid->setProperty(kFigureColumns, figures);
    if (currentRow >= 0)
        grid->scrollTo(model->index(currentRow, 0));
    fitFigureColumns(grid);
}

namespace {

// Takes every control character out of the box's text as it changes; the rest stays as typed.
class NoControlCharacters : public QValidator
{
public:
    NoControlCharacters(QObject *parent, QChar kept) : QValidator(parent), m_kept(kept) { }
    // The text is cleaned in place, and pos goes along so that the cursor can be kept in step.
    // Acceptable is the only answer, so editingFinished is not held back.
    State validate(QString &input, int &pos) const override
    {
        input = withoutControlCharacters(input, &pos, m_kept);
        return Acceptable;
    }

private:
    QChar m_kept;
};

} // namespace

void refuseControlCharacters(QWidget *window)
{
    // Finds boxes at any depth, but only those that exist now: call it once the window is built.
    const QList<QLineEdit *> boxes = window->findChildren<QLineEdit *>();
    for (QLineEdit *box : boxes) {
        // A masked box takes only what its mask allows, and a box with a validator of its own
        // keeps it.
        if (!box->inputMask().isEmpty() || box->validator())
            continue;
        box->setValidator(new NoControlCharacters(box, QChar()));
    }
}

void refuseControlCharactersBut(QLineEdit *box, QChar kept)
{
    // Replaces a validator set before, so this works before or after refuseControlCharacters,
    // which passes over boxes that have one.
    box->setValidator(new NoControlCharacters(box, kept));
}

void FittingLabel::setReservedText(const QString &reserved)
{
    m_reserved = reserved;
    updateGeometry();
}

QSize FittingLabel::sizeHint() const
{
    const QFontMetrics metrics(font(), this);
    const int text = std::max(metrics.horizontalAdvance(this->text()), metrics.horizontalAdvance(m_reserved));
    const int frame = 2 * frameWidth();
    return {text + frame + 2 * tw(30), std::max(metrics.height(), QLabel::minimumSizeHint().height()) + frame};
}

QSize FittingLabel::minimumSizeHint() const
{
    return sizeHint();
}

int FittingLabel::textSpace() const
{
    // paintEvent leaves the same 30 twips on each side, so change both together. At 96 dpi an
    // inside of 100 pixels leaves 96.
    return contentsRect().width() - 2 * tw(30);
}

QFont FittingLabel::shownFont() const
{
    QFont f = font();
    const QString shown = text();
    const int space = textSpace();
    const auto fits = [&] { return QFontMetrics(f, this).horizontalAdvance(shown) <= space; };
    // The layout gives the label the room of its text; only a window held smaller than its
    // minimum draws the figure narrower, then smaller, rather than cut its first digits and sign.
    for (int stretch = 95; !fits() && stretch >= 60; stretch -= 5)
        f.setStretch(stretch);
    while (!fits() && f.pointSizeF() > 1.0)
        f.setPointSizeF(f.pointSizeF() - 0.25);
    return f;
}

// Takes the place of QLabel's own painting: a frame and one line of plain text, no rich text or
// pixmap.
void FittingLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawFrame(&p);
    p.setFont(shownFont());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect().adjusted(tw(30), 0, -tw(30), 0);
    p.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

ElidedLabel::ElidedLabel(QWidget *parent, Qt::TextElideMode mode) : QLabel(parent), m_mode(mode)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool ElidedLabel::textCut() const
{
    return QFontMetrics(font(), this).horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
}

QString ElidedLabel::shownText() const
{
    return QFontMetrics(font(), this).elidedText(text(), m_mode, contentsRect().width() - 2 * margin());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for a few characters and the "…"; the layout gives it more when there is more.
    const QFontMetrics metrics(font(), this);
    const QSize whole = QLabel::minimumSizeHint();
    return {std::min(whole.width(), metrics.horizontalAdvance(QStringLiteral("가나다…")) + 2 * frameWidth()),
            whole.height()};
}

bool ElidedLabel::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        if (textCut())
            QToolTip::showText(help->globalPos(), text(), this, rect());
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(e);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawFrame(&p);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    p.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, shownText());
}

WaitCursor::WaitCursor()
{
    // Qt keeps override cursors on a stack, so these objects may be nested; each destructor takes
    // off one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void WrapButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Left in, the caption would appear twice, once unwrapped from the style and once wrapped from
    // below.
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, caption);
}
