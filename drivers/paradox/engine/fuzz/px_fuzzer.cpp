// libFuzzer entry for the header, block and index-entry readers.
#include "px_fuzz_entry.h"

#include "px_fuzz_net.h"

// Inputs that begin with "PXNT" go to the readers of the sharing files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 4 && data[0] == 'P' && data[1] == 'X' && data[2] == 'N' && data[3] == 'T')
        return PxFuzzNetOne(data + 4, size - 4);
    return PxFuzzOne(data, size);
}
