// libFuzzer entry for the table header and record reader.
#include "dbf_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return DbfFuzzOne(data, size); }
