#pragma once
// What each fuzz target checks on one input; a broken rule aborts. The regression test replays
// the kept inputs through the same functions.
#include <cstddef>
#include <cstdint>

void CheckFitBytes(const uint8_t *data, size_t size);
void CheckNumberReaders(const uint8_t *data, size_t size);
void CheckDateText(const uint8_t *data, size_t size);
// Cells made from the input (texts of any Unicode, numbers of any value, empty cells) written as
// an .xls workbook: the writer never fails on cell content and its compound file stays whole.
void CheckWorkbookCells(const uint8_t *data, size_t size);
// A scanned text: a code read as valid has a GTIN-14 with a right check digit, a real expiry
// date and fields without control characters, and reads the same written in the other forms; a
// refused code has a message and nothing else; ordinary text carries nothing.
void CheckBarcode(const uint8_t *data, size_t size);
