/*
 * Passes each libFuzzer input to checkNumberReaders, which aborts on failure.
 */
#include "fuzzchecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkNumberReaders(data, size);
    return 0;
}
