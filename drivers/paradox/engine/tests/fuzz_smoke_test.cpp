// Fixed-seed mutations of a small valid table through the header, block and
// index-entry readers: nothing may crash, loop or read past a buffer (run it
// under the sanitizers to see the latter).
#include <gtest/gtest.h>

#include <random>

#include "byte_order.h"
#include "px_fixture.h"
#include "px_fuzz_entry.h"
#include "px_fuzz_net.h"
#include "px_net_locks.h"
#include "px_values.h"

TEST(PxFuzzSmoke, MutatedTablesNeverCrash) {
    PxTempFolder folder;
    setenv("TMPDIR", folder.path().c_str(), 1);
    lqpdx::PxFileContext* ctx =
        CreateAndOpen(folder.File("S.DB"), {{"Name", "A40"}, {"N", "N"}, {"D", "D"}, {"Id", "+"}}, lqpdx::kKindUnkeyed);
    std::vector<uint8_t> row(ctx->RecordSize(), 0);
    for (int i = 0; i < 90; ++i) {
        lqpdx::PutTextField("row " + std::to_string(i), 40, row.data());
        lqpdx::PutNumberField(i * 1.5, row.data() + 40);
        ASSERT_EQ(lqpdx::PxAppendRecord(ctx, row.data()), 0);
    }
    ASSERT_EQ(lqpdx::PxCloseContext(ctx), 0);
    const std::vector<uint8_t> seed = folder.Read("S.DB");
    std::mt19937 random(20261213);
    int inputs = 0;
    for (; inputs < 600; ++inputs) {
        std::vector<uint8_t> bytes = seed;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            switch (random() % 5) {
                case 0: bytes[random() % bytes.size()] = static_cast<uint8_t>(random()); break;
                case 1: bytes.resize(random() % (bytes.size() + 1)); break;
                case 2: if (bytes.size() > 130) bytes[random() % 130] = static_cast<uint8_t>(random()); break;
                case 3: {  // a block link or count
                    const size_t block = 2048 + 2048 * (random() % 3) + 2 * (random() % 3);
                    if (block + 2 <= bytes.size()) bytes::Put16(&bytes[block], static_cast<uint32_t>(random()));
                    break;
                }
                default: if (bytes.size() > 20) bytes::Put16(&bytes[10 + 2 * (random() % 4)], static_cast<uint32_t>(random() % 8)); break;
            }
        }
        PxFuzzOne(bytes.data(), bytes.size());
    }
    EXPECT_EQ(inputs, 600);
}

// Mutated primary indexes beside a valid keyed table: roots, levels, child
// links and counts out of range or looping never crash, loop or overrun.
TEST(PxFuzzSmoke, MutatedIndexTreesNeverCrash) {
    PxTempFolder folder;
    setenv("TMPDIR", folder.path().c_str(), 1);
    const std::vector<uint8_t> seed = PxFuzzIndexSeed();
    ASSERT_GT(seed.size(), 2048u);
    ASSERT_EQ(seed[lqpdx::hdr::kKind], lqpdx::kKindPrimaryIndex);
    ASSERT_EQ(seed[lqpdx::hdr::kIndexLevels], 3);
    PxFuzzOne(seed.data(), seed.size());
    const size_t headerSize = bytes::Get16(&seed[2]), blockSize = size_t{seed[5]} * 1024;
    std::mt19937 random(7);
    for (int input = 0; input < 400; ++input) {
        std::vector<uint8_t> bytes = seed;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t block = headerSize + blockSize * (random() % 6);
            switch (random() % 5) {
                case 0:  // root, levels, entry count
                    bytes[std::vector<size_t>{30, 31, 32, 6, 12}[random() % 5]] = static_cast<uint8_t>(random());
                    break;
                case 1:  // a child link or a count of an entry (key 8 bytes, then child and counts)
                    if (block + 6 + 14 * 3 <= bytes.size())
                        bytes::Put16(&bytes[block + 6 + 14 * (random() % 3) + 8 + 2 * (random() % 3)],
                                     static_cast<uint32_t>(random() % 12));
                    break;
                case 2:  // a block's last offset
                    if (block + 6 <= bytes.size()) bytes::Put16(&bytes[block + 4], static_cast<uint32_t>(random()));
                    break;
                case 3: bytes.resize(random() % (bytes.size() + 1)); break;
                default: bytes[random() % bytes.size()] = static_cast<uint8_t>(random()); break;
            }
            if (bytes.size() <= lqpdx::hdr::kKind) break;
        }
        if (bytes.size() > lqpdx::hdr::kKind) bytes[lqpdx::hdr::kKind] = lqpdx::kKindPrimaryIndex;
        PxFuzzOne(bytes.data(), bytes.size());
    }
}

// Mutated memo files: headers, free lists, piece directories and block
// counts out of range never crash, loop or overrun; values are read, freed
// and stored over them.
TEST(PxFuzzSmoke, MutatedMemoFilesNeverCrash) {
    PxTempFolder folder;
    setenv("TMPDIR", folder.path().c_str(), 1);
    const std::vector<uint8_t> seed = PxFuzzMemoSeed();
    ASSERT_GE(seed.size(), 5u * 4096u);
    std::mt19937 random(41);
    for (int inputs = 0; inputs < 400; ++inputs) {
        std::vector<uint8_t> bytes = seed;
        const int edits = 1 + static_cast<int>(random() % 5);
        for (int e = 0; e < edits; ++e) {
            const size_t block = 4096 * (random() % (bytes.size() / 4096));
            switch (random() % 5) {
                case 0: bytes[random() % bytes.size()] = static_cast<uint8_t>(random()); break;
                case 1: bytes[block + random() % 340] = static_cast<uint8_t>(random()); break;  // type, directory
                case 2: bytes::Put32(&bytes[56 + 8 * (random() % 6) + 4 * (random() % 2)], static_cast<uint32_t>(random())); break;
                case 3: bytes[block] = static_cast<uint8_t>(random() % 6); break;
                default: bytes.resize(4096 + random() % (bytes.size() - 4096)); break;
            }
            if (bytes.size() < 4096) break;
        }
        PxFuzzOne(bytes.data(), bytes.size());
    }
}

// Mutated secondary index files beside a valid table and the other file of
// the index: wrong kinds, field lists, counts, looping links and trees that
// do not fit are refused or walked without a crash, loop or overrun.
TEST(PxFuzzSmoke, MutatedSecondaryIndexesNeverCrash) {
    PxTempFolder folder;
    setenv("TMPDIR", folder.path().c_str(), 1);
    for (const bool tree : {false, true}) {
        const std::vector<uint8_t> seed = PxFuzzSecondarySeed(tree);
        ASSERT_GT(seed.size(), 2048u);
        ASSERT_EQ(seed[lqpdx::hdr::kKind], tree ? lqpdx::kKindSecondaryTree : lqpdx::kKindMaintainedSingle);
        PxFuzzOne(seed.data(), seed.size());
        const size_t headerSize = bytes::Get16(&seed[2]), blockSize = size_t{seed[5]} * 1024;
        std::mt19937 random(tree ? 11 : 12);
        for (int input = 0; input < 150; ++input) {
            std::vector<uint8_t> bytes = seed;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits && bytes.size() > 130; ++e) {
                const size_t block = headerSize + blockSize * (random() % 14);
                switch (random() % 6) {
                    case 0:  // counts, links, root, levels, field and key counts, case flag
                        bytes[std::vector<size_t>{6, 10, 12, 14, 16, 30, 32, 33, 35, 85}[random() % 10]] =
                            static_cast<uint8_t>(random() % 16);
                        break;
                    case 1:  // a block's next or previous link, looping ones among them
                        if (block + 4 <= bytes.size())
                            bytes::Put16(&bytes[block + 2 * (random() % 2)], static_cast<uint32_t>(random() % 16));
                        break;
                    case 2:  // a block's last offset
                        if (block + 6 <= bytes.size()) bytes::Put16(&bytes[block + 4], static_cast<uint32_t>(random()));
                        break;
                    case 3: bytes.resize(random() % (bytes.size() + 1)); break;
                    case 4: bytes[120 + random() % 16] = static_cast<uint8_t>(random()); break;  // descriptors
                    default: bytes[random() % bytes.size()] = static_cast<uint8_t>(random()); break;
                }
            }
            if (bytes.size() > lqpdx::hdr::kKind)
                bytes[lqpdx::hdr::kKind] = tree ? lqpdx::kKindSecondaryTree
                                                : (random() % 4 == 0 ? lqpdx::kKindMaintainedComposite
                                                                     : lqpdx::kKindMaintainedSingle);
            PxFuzzOne(bytes.data(), bytes.size());
        }
    }
}

// Mutated lock images, directory lock files and control files: statuses,
// never a crash, a write past a block or a spin.
TEST(PxFuzzSmoke, MutatedSharingFilesNeverCrash) {
    PxTempFolder folder;
    setenv("TMPDIR", folder.path().c_str(), 1);
    // Nothing releases a lock a mutated image holds: each wait for one only
    // costs time, and 900 inputs waited 20 ms each.
    lqpdx::PxSetWaitBoundForTests(1);
    std::mt19937 random(45);
    for (const std::vector<uint8_t>& seed : PxFuzzNetSeeds()) {
        ASSERT_GT(seed.size(), 20u);
        PxFuzzNetOne(seed.data(), seed.size());
        for (int input = 0; input < 120; ++input) {
            std::vector<uint8_t> bytes = seed;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits && bytes.size() > 30; ++e) {
                switch (random() % 5) {
                    case 0:  // header words: counts, area bounds, block sizes, list entries
                        bytes[1 + std::vector<size_t>{2, 4, 6, 10, 12, 14, 16, 22, 242, 264, 1026, 1030}[random() % 12] %
                                      (bytes.size() - 1)] = static_cast<uint8_t>(random());
                        break;
                    case 1: bytes.resize(1 + random() % bytes.size()); break;
                    case 2: bytes[1 + random() % (bytes.size() - 1)] = 0; break;
                    default: bytes[1 + random() % (bytes.size() - 1)] = static_cast<uint8_t>(random()); break;
                }
            }
            PxFuzzNetOne(bytes.data(), bytes.size());
        }
    }
    lqpdx::PxSetWaitBoundForTests(10000);
}
