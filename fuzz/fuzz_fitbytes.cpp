/*
 * Passes each libFuzzer input to checkFitBytes, which aborts on failure.
 */
#include "fuzzchecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkFitBytes(data, size);
    return 0;
}
