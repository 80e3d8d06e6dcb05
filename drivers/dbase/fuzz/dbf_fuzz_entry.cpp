/*
 * Turns one input into a temporary table file, opens it through the driver and runs the read slots
 * over it. Setup happens once per process, and each input overwrites the same path, which is
 * removed afterwards. Slot errors are mostly ignored, because the run is about how the reader
 * copes with the bytes, not about results.
 */
#include "dbf_fuzz_entry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "slots.h"
#include "qengine.h"

namespace {

std::string FuzzTablePath() {
    const char* folder = std::getenv("TMPDIR");
    // The process number keeps parallel runs from overwriting each other's file.
    return std::string(folder && folder[0] ? folder : "/tmp") + "/lqdbf_fuzz_" + std::to_string(getpid()) + ".dbf";
}

void Walk(TableHandle* h) {
    int32_t count = 0;
    RecordCount(h, &count, 0);
    // Reads below ask for at most three records, so the space holds three plus 64 bytes.
    std::vector<uint8_t> space(h->recordSize * 3 + 64);
    auto* buffers = reinterpret_cast<RecordBuffer*>(space.data());
    int32_t n = 3;
    uint32_t id = 0;
    // The pass limit ends the walk even if a damaged header promises endless records.
    for (int pass = 0; pass < 50 && ReadFirst(h, 0, &n, static_cast<SlotWord>(space.size()), buffers) == 0 && n > 0; ++pass) {
        ++id;
        n = 3;
        if (ReadNext(h, 0, nullptr, &id, &n, static_cast<SlotWord>(space.size()), buffers) != 0 || n == 0) break;
    }
    n = 2;
    ReadLast(h, 0, &n, static_cast<SlotWord>(space.size()), buffers);
    int32_t distance = 5;
    n = 1;
    id = 2;
    RelativeRead(h, 0, nullptr, &id, &distance, &n, static_cast<SlotWord>(space.size()), buffers);
    distance = -3;
    n = 1;
    RelativeRead(h, 0, nullptr, &id, &distance, &n, static_cast<SlotWord>(space.size()), buffers);
    const uint32_t block[1] = {1};
    const uint32_t ids[1] = {1};
    ReadRecord(h, block, ids, static_cast<SlotWord>(space.size()), buffers, 0);
}

}  // namespace

int DbfFuzzOne(const uint8_t* data, size_t size) {
    static bool started = InitDB() == 0;
    if (!started) return 0;
    const std::string path = FuzzTablePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TableHandle* h = nullptr;
    SlotWord block[5] = {0, 1, 0, 0, 0};
    if (OpenTable(0, path.c_str(), &h, block, nullptr) == 0) {
        Walk(h);
        CloseTable(h);
    }
    std::remove(path.c_str());
    return 0;
}
