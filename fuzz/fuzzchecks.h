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
