#pragma once
// The expiry column of the entry list: each date marked by its horizon (expiry.h) counted from the
// program's today, with a background colour and a short text mark at the cell's right end, so that
// it reads without colour too (a black-and-white print of the screen). On the highlighted row the
// colour stays inside a frame of the highlight and the text stays black.
#include "core/entries/expiry.h"

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>

class ExpiryDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // `today` gives the day the horizons count from, asked at each painting.
    ExpiryDelegate(std::function<QDate()> today, QObject *parent);

    ExpiryHorizon horizonAt(const QModelIndex &index) const;
    // The cell's date and its mark as they read: "2025-06-14 지남", "없음"; the date alone later.
    QString shownText(const QModelIndex &index) const;
    // The background of a horizon; none (invalid) for Later.
    static QColor horizonColor(ExpiryHorizon horizon);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    std::function<QDate()> m_today;
};
