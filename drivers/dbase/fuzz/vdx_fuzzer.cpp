// libFuzzer entry for the own index file reader.
#include "vdx_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return VdxFuzzOne(data, size); }
