#include "gui/uihelpers.h"

#include "core/storage/database.h"
#include "core/text/bytetext.h"
#include "core/text/numbers.h"
#include "gui/inputmethod.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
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
    static const double dpi = [] {
        const QScreen *s = QGuiApplication::primaryScreen();
        return s ? s->logicalDotsPerInch() : 96.0;
    }();
    return qRound(twips * dpi / 1440.0);
}

QRect twRect(int left, int top, int width, int height)
{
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
    static QPointer<MouseFocusSelector> selector;
    if (!selector && qApp) {
        selector = new MouseFocusSelector(qApp);
        qApp->installEventFilter(selector);
    }
}

QString NumberFormatDelegate::displayText(const QVariant &value, const QLocale &) const
{
    if (value.isNull() || !value.isValid())
        return QString();
    return formatNumber(value.toDouble());
}

void NumberFormatDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    if (option->rect.width() > 0 && !option->text.isEmpty()) {
        // The style leaves a margin of the focus frame's width, plus one pixel, on each side.
        const QWidget *view = option->widget;
        const QStyle *style = view ? view->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        option->font = fontToFit(option->font, option->text, option->rect.width() - 2 * margin);
        option->fontMetrics = QFontMetrics(option->font);
    }
}

QFont fontToFit(const QFont &font, const QString &text, int width)
{
    if (width <= 0 || QFontMetricsF(font).horizontalAdvance(text) <= width)
        return font;
    QFont smaller = font;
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
    grid->setWordWrap(false);
    grid->setTabKeyNavigation(false);
}

void bindGrid(QTableView *grid, Recordset *rs, const QList<GridColumn> &columns)
{
    if (!rs) {
        grid->setModel(nullptr);
        return;
    }
    // A grid shown again on the same recordset (after a new sort order or query) keeps its model
    // and selection model; setting them again would only reconnect the same signals.
    if (grid->model() != rs->model() || grid->selectionModel() != rs->selection()) {
        QItemSelectionModel *old = grid->selectionModel();
        grid->setModel(rs->model());
        QItemSelectionModel *created = grid->selectionModel();
        grid->setSelectionModel(rs->selection());
        // The view made a selection model of its own in setModel; ours replaces it.
        if (created && created != rs->selection() && created->parent() == grid)
            created->deleteLater();
        if (old && old != created && old->parent() == grid)
            old->deleteLater();
    }
    PagedQueryModel *model = rs->model();
    const int count = model->columnCount();
    QHeaderView *header = grid->horizontalHeader();
    for (int c = 0; c < count; ++c) {
        grid->setColumnHidden(c, true);
        grid->setItemDelegateForColumn(c, nullptr);
    }
    int visual = 0;
    for (const GridColumn &col : columns) {
        const int c = rs->columnOf(col.field);
        if (c < 0)
            continue;
        grid->setColumnHidden(c, false);
        model->setHeaderData(c, Qt::Horizontal, col.caption);
        header->moveSection(header->visualIndex(c), visual++);
        grid->setColumnWidth(c, tw(col.widthTwips));
        if (col.number) {
            static NumberFormatDelegate *shared = nullptr;
            if (!shared)
                shared = new NumberFormatDelegate(qApp);
            grid->setItemDelegateForColumn(c, shared);
        }
    }
    if (rs->hasCurrent())
        grid->scrollTo(model->index(rs->currentRow(), 0));
}

namespace {

// Takes every control character out of the box's text as it changes; the rest stays as typed.
class NoControlCharacters : public QValidator
{
public:
    NoControlCharacters(QObject *parent, QChar kept) : QValidator(parent), m_kept(kept) { }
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
    box->setValidator(new NoControlCharacters(box, kept));
}

int FittingLabel::textSpace() const
{
    return contentsRect().width() - 2 * tw(30);
}

QFont FittingLabel::shownFont() const
{
    QFont f = font();
    const QString shown = text();
    const int space = textSpace();
    const auto fits = [&] { return QFontMetrics(f, this).horizontalAdvance(shown) <= space; };
    // Narrower first, down to 60 % of the width, so that the figure keeps its height; then smaller
    // in quarter points until it fits. A figure is never cut: a cut would take its first digits and
    // its sign.
    for (int stretch = 95; !fits() && stretch >= 60; stretch -= 5)
        f.setStretch(stretch);
    while (!fits() && f.pointSizeF() > 1.0)
        f.setPointSizeF(f.pointSizeF() - 0.25);
    return f;
}

void FittingLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawFrame(&p);
    p.setFont(shownFont());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect().adjusted(tw(30), 0, -tw(30), 0);
    p.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

WaitCursor::WaitCursor()
{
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
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, caption);
}
