#pragma once
// What each fuzz target checks on one input; a broken rule aborts. The regression test replays
// the kept inputs through the same functions.
#include <cstddef>
#include <cstdint>

void checkFitBytes(const uint8_t *data, size_t size);
void checkNumberReaders(const uint8_t *data, size_t size);
void checkDateText(const uint8_t *data, size_t size);
// Cells made from the input (texts of any Unicode, numbers of any value, empty cells) written as
// an .xls workbook: the writer never fails on cell content and its compound file stays whole.
void checkWorkbookCells(const uint8_t *data, size_t size);
// A scanned text: a code read as valid has a GTIN-14 with a right check digit, a real expiry
// date and fields without control characters, and reads the same written in the other forms; a
// refused code has a message and nothing else; ordinary text carries nothing.
void checkBarcode(const uint8_t *data, size_t size);
// The input read as a drug list, both as an .xlsx package and as CSV text: a reader either
// refuses it with a reason or gives rows, with row numbers that only grow and a progress between
// 0 and 1 (1 at a clean end of CSV text); reading stops, never hangs or crashes.
void checkSheetReaders(const uint8_t *data, size_t size);
