// Fixed-seed byte patches and cuts of a valid own index file: opening,
// searching, listing and writing through it may fail, never crash (run it
// under the sanitizers to see reads past a buffer).
#include <gtest/gtest.h>

#include <random>

#include "dbf_fixture.h"
#include "vdx_fuzz_entry.h"

TEST(VdxFuzzSmoke, PatchedIndexFilesNeverCrash) {
    TempFolder folder;
    setenv("TMPDIR", folder.path().c_str(), 1);
    ASSERT_EQ(VdxFuzzOne(nullptr, 0), 0);
    ASSERT_TRUE(VdxFuzzSeedReady());
    std::mt19937 random(77);
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> input;
        if (random() % 4 == 0) input = {0x80, static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
        const int patches = 1 + static_cast<int>(random() % 5);
        for (int p = 0; p < patches; ++p) {
            // Mostly the header and the directory; sometimes anywhere.
            const uint32_t offset = random() % 3 ? random() % 320 : random();
            input.push_back(static_cast<uint8_t>(offset));
            input.push_back(static_cast<uint8_t>(offset >> 8));
            input.push_back(static_cast<uint8_t>(random()));
        }
        if (input[0] & 0x80 && input.size() < 3) continue;
        VdxFuzzOne(input.data(), input.size());
    }
}
