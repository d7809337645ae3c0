#pragma once
// How near an entry's expiry (TimeDate) is, counted from a given day. The one definition of the
// horizons: the list's marks are computed from ExpiryRange, and the filter binds the same days as
// its SQL parameters (entryfilter.h), so that a mark and a filter never disagree.
//
// The edges: an expiry of today is not yet expired (expired is before today); "within N months"
// runs from today through today.addMonths(N), both included (30 November + 3 months is 28 or
// 29 February). A stored text that is not a whole date of the calendar ("YYYY-MM-DD": empty, a
// month without its day, 2025-02-29, anything else) has no date and is never expired.
#include <QDate>
#include <QString>

#include <optional>

// The horizon choice of the list, the report and the export. Each "within" choice counts from
// today and leaves the expired out; a longer one holds the shorter ones.
enum class ExpiryChoice { All, Expired, Within3Months, Within6Months, Within12Months };

// Where one entry's expiry falls; the "within" horizons are exclusive here (an entry within 3
// months is Within3Months only).
enum class ExpiryHorizon { Expired, Within3Months, Within6Months, Within12Months, Later, NoDate };

// The stored expiry as a date: exactly "YYYY-MM-DD" of a day that exists (year 1 and on); none
// for anything else.
std::optional<QDate> readExpiry(const QString &stored);

// A date in the stored form "YYYY-MM-DD".
QString storedExpiry(const QDate &date);

// The first and the last day, both included, of a choice counted from `today`. All: every date
// that can be stored; Expired: from the first of them through yesterday.
struct ExpiryRange {
    QDate first;
    QDate last;
    bool contains(const QDate &date) const { return date >= first && date <= last; }
};
ExpiryRange rangeOf(ExpiryChoice choice, const QDate &today);

ExpiryHorizon horizonOf(const QString &stored, const QDate &today);

// "전체", "기한 지남", "3개월 이내", "6개월 이내", "12개월 이내".
QString expiryChoiceText(ExpiryChoice choice);
// The short mark of a horizon in the list: "지남", "3개월", "6개월", "12개월", "없음"; empty for
// Later.
QString horizonMark(ExpiryHorizon horizon);

// The number of entries in each horizon, the "within" ones counted as their choices are (6
// months holds the 3-month ones).
struct ExpiryCounts {
    qint64 expired = 0;
    qint64 within3Months = 0;
    qint64 within6Months = 0;
    qint64 within12Months = 0;
    qint64 later = 0;
    qint64 noDate = 0;
};

// "기한 지남 12 · 3개월 이내 40 · 6개월 이내 75 · 12개월 이내 130 · 날짜 없음 3".
QString expiryCountsText(const ExpiryCounts &counts);
