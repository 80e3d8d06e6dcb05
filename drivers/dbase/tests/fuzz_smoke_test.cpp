// A few seconds of fixed-seed mutations of small valid tables through the
// header and record reader: nothing may crash or read past a buffer (run it
// under the sanitizers to see the latter).
#include <gtest/gtest.h>

#include <random>

#include "dbf_fixture.h"
#include "dbf_fuzz_entry.h"

TEST(FuzzSmoke, MutatedTablesNeverCrash) {
    TempFolder folder;
    setenv("TMPDIR", folder.path().c_str(), 1);
    DbfImage image;
    image.fields = {{"NAME", 'C', 6}, {"N", 'N', 6, 2}, {"D", 'D', 8}, {"L", 'L', 1}, {"X", 'X', 10, 2}, {"M", 'M', 10}};
    for (int i = 0; i < 6; ++i)
        image.records.push_back(Record(image, {"row", " 12.50", "20240101", "T", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "        17"}, i % 3 == 1));
    const std::vector<uint8_t> seed = image.Bytes();
    std::mt19937 random(20240517);
    int inputs = 0;
    for (; inputs < 1500; ++inputs) {
        std::vector<uint8_t> bytes = seed;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 4) {
                case 0: bytes[random() % bytes.size()] = static_cast<uint8_t>(random()); break;
                case 1: bytes.resize(random() % (bytes.size() + 1)); break;
                case 2: if (bytes.size() > 12) bytes[8 + random() % 4] = static_cast<uint8_t>(random()); break;
                default: if (bytes.size() > 40) bytes[32 + 11 + 32 * (random() % 6) % (bytes.size() - 44)] = static_cast<uint8_t>(random()); break;
            }
            if (bytes.empty()) break;
        }
        DbfFuzzOne(bytes.data(), bytes.size());
    }
    EXPECT_EQ(inputs, 1500);
}
