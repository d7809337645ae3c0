#include "gui/main/expirydelegate.h"

#include "gui/uihelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

ExpiryDelegate::ExpiryDelegate(std::function<QDate()> today, QObject *parent)
    : QStyledItemDelegate(parent), m_today(std::move(today))
{ }

ExpiryHorizon ExpiryDelegate::horizonAt(const QModelIndex &index) const
{
    return horizonOf(index.data().toString(), m_today());
}

QString ExpiryDelegate::shownText(const QModelIndex &index) const
{
    const QString date = index.data().toString().trimmed();
    const QString mark = horizonMark(horizonAt(index));
    if (date.isEmpty() || mark.isEmpty())
        return date.isEmpty() ? mark : date;
    return date + QLatin1Char(' ') + mark;
}

QColor ExpiryDelegate::horizonColor(ExpiryHorizon horizon)
{
    // Light tints under black text, from red (gone) over orange and yellow to blue (a year);
    // grey for a date that cannot be read.
    switch (horizon) {
    case ExpiryHorizon::Expired:
        return {255, 168, 168};
    case ExpiryHorizon::Within3Months:
        return {255, 204, 140};
    case ExpiryHorizon::Within6Months:
        return {255, 240, 150};
    case ExpiryHorizon::Within12Months:
        return {205, 228, 255};
    case ExpiryHorizon::Later:
        break;
    case ExpiryHorizon::NoDate:
        return {222, 222, 222};
    }
    return {};
}

void ExpiryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const ExpiryHorizon horizon = horizonAt(index);
    const QColor color = horizonColor(horizon);
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    // The cell's own background (the highlight on the current row), without its text.
    const QString date = opt.text.trimmed();
    opt.text.clear();
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    painter->save();
    if (color.isValid()) {
        // On the highlighted row the tint sits inside a frame of the highlight, so the row still
        // reads as one highlighted line and the text keeps its contrast.
        painter->fillRect(selected ? opt.rect.adjusted(2, 2, -2, -2) : opt.rect, color);
        painter->setPen(QColor(Qt::black));
    } else {
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    }
    const QRect text = opt.rect.adjusted(4, 0, -4, 0);
    painter->setFont(opt.font);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, date);
    const QString mark = horizonMark(horizon);
    if (!mark.isEmpty()) {
        // The mark takes the room the date leaves; a mark wider than that is drawn smaller, never
        // over the date.
        QFont bold = opt.font;
        bold.setBold(true);
        const int room = text.width() - QFontMetrics(opt.font).horizontalAdvance(date) - 4;
        painter->setFont(date.isEmpty() ? bold : fontToFit(bold, mark, qMax(room, 1)));
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, mark);
    }
    painter->restore();
}
