#pragma once
// Number forms shared by every window, the report and the export.
#include <QString>

#include <cstdint>
#include <optional>

// "###,###,###" and "###,###": the value rounded to a whole number (halves away from zero),
// digits grouped by three with commas, no leading zeros, a leading "-" when negative, and an
// empty text for zero. A value that is not finite gives an empty text.
QString formatNumber(double value);
QString formatNumber(qint64 value);

// The number that a text begins with, as the entry dialog reads its price and quantity boxes for
// the amounts: blanks, tabs and line feeds anywhere are ignored, grouping commas in the whole
// part are skipped (so "1,200" is 1200, as the save reads it), then an optional sign, digits, an
// optional decimal point with digits and an optional exponent. Reading stops at the first
// character that cannot continue the number; a text that does not begin with one reads as 0.
double leadingNumber(const QString &text);

// The whole-number rule of the save: the text with spaces around it, optional sign, digits with
// optional grouping commas, an optional decimal fraction and exponent; rounded to the nearest
// whole number with halves to the even neighbour. Empty when the text is not such a number or
// the result lies outside the 32-bit signed range.
std::optional<std::int32_t> wholeNumber(const QString &text);

// Rounds halves away from zero, as the amount boxes show their values.
double roundHalfAway(double value);
