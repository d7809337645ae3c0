#pragma once
// What each fuzz target checks on one input; a broken rule aborts. The regression test replays
// the kept inputs through the same functions.
#include <cstddef>
#include <cstdint>

void CheckFitBytes(const uint8_t *data, size_t size);
void CheckNumberReaders(const uint8_t *data, size_t size);
