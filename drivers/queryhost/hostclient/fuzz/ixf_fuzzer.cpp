/*
 * Feeds each libFuzzer input to both IXF entry points in turn.
 */
#include "ixf_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzIxfRecords(data, size);
    return FuzzIxfResultFile(data, size);
}
