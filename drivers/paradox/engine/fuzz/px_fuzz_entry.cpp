#include "px_fuzz_entry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "px_cache.h"
#include "px_format.h"

using namespace lqpdx;

namespace {

std::string FuzzPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/pxfuzz" + std::to_string(getpid()) + ".db";
}

void ReadIndexEntries(const uint8_t* data, size_t size, const PxHeader& h) {
    const size_t blockSize = h.BlockSize();
    for (uint32_t block = 1; block <= 4; ++block) {
        const int64_t at = h.BlockOffset(block);
        if (at < 0 || static_cast<size_t>(at) + blockSize > size) break;
        const uint8_t* b = data + at;
        const int count = PxBlockRecordCount(PxReadBlockHead(b).lastOffset, h);
        for (int slot = 0; slot < count; ++slot) {
            PxIndexEntry e;
            if (PxReadIndexEntry(b, blockSize, h, slot, &e) != 0) break;
            volatile uint8_t sink = e.keyLength > 0 ? e.key[e.keyLength - 1] : 0;
            (void)sink;
        }
    }
}

}  // namespace

int PxFuzzOne(const uint8_t* data, size_t size) {
    PxHeader h;
    if (PxParseHeader(data, size, &h) == 0) {
        for (int i = 0; i < h.fieldCount; ++i) {
            const PxField* f;
            PxLookupField(h, i, &f);
        }
        ReadIndexEntries(data, size, h);
    }
    const std::string path = FuzzPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    PxOpenOptions options;
    options.cacheSize = 3;
    options.readOnly = true;
    PxFileContext* ctx = nullptr;
    if (PxOpenContext(path, options, &ctx) == 0) {
        long rows = 0;
        PxWalkChain(ctx, [](const uint8_t* record, void* n) { *static_cast<long*>(n) += record[0]; }, &rows);
        PxCloseContext(ctx);
    }
    std::remove(path.c_str());
    return 0;
}
