// libFuzzer entry for the header, block and index-entry readers.
#include "px_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return PxFuzzOne(data, size); }
