// A short, fixed-seed mutation run over generated compound files: damaged
// headers, chains, directories and sizes must give errors, never a crash or
// a hang. The libFuzzer build of the same target runs much longer.
#include <gtest/gtest.h>

#include <random>

#include "test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace storage_test;

// Builds a valid file in memory. Variant 0 has 6 numbered streams of 0 to 85 bytes, variant 1 has
// 16 of 1 to 256 bytes.
std::vector<uint8_t> SeedFile(int variant) {
    auto* bytes = new VectorLockBytes();
    Ref<ILockBytes> keep(bytes);
    {
        Ref<IStorage> root;
        EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, kCreateMode, 0, root.put()), S_OK);
        Ref<IStorage> sub;
        EXPECT_EQ(root->CreateStorage("TABLE_1", kCreateMode, 0, 0, sub.put()), S_OK);
        for (int i = 0; i < 6 + variant * 10; ++i)
            EXPECT_EQ(PutStream(sub.get(), std::to_string(i).c_str(), Pattern(17 * i + variant, i)), S_OK);
        EXPECT_EQ(PutStream(root.get(), "HEADER", Pattern(118, 1)), S_OK);
        EXPECT_EQ(PutStream(root.get(), "Book", Pattern(variant == 0 ? 5000 : 20000, 2)), S_OK);
        EXPECT_EQ(PutStream(root.get(), "empty", {}), S_OK);
    }
    // The scope above has released the storages, and the returned copy is made before keep lets go
    // of the bytes.
    return bytes->bytes();
}

// Applies one to four random edits. The loop tests for an empty file because a truncation to 0
// would make the next rng() % file.size() divide by zero.
void Mutate(std::vector<uint8_t>& file, std::mt19937& rng) {
    static const uint32_t kSpecial[] = {0, 1, 2, 3, 0x7F, 0xFFFFFFFEu, 0xFFFFFFFDu, 0xFFFFFFFCu, 0xFFFFFFFFu,
                                        0x7FFFFFFFu, 4095, 4096, 4097, 109};
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits && !file.empty(); ++i) {
        size_t at = rng() % file.size();
        switch (rng() % 5) {
        case 0: file[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1:  // a sector number, size or id replaced by an interesting value
            // Rounds down to a multiple of four, 515 to 512 for example; the check below then
            // skips a value that would run past the end.
            at &= ~size_t{3};
            if (at + 4 <= file.size()) {
                uint32_t v = kSpecial[rng() % std::size(kSpecial)];
                std::memcpy(&file[at], &v, 4);
            }
            break;
        case 2: file.resize(at); break;
        case 3: {  // one sector copied over another
            size_t sectors = file.size() / 512;
            if (sectors > 2) {
                size_t from = 512 * (rng() % sectors), to = 512 * (rng() % sectors);
                // Both picks may be the same sector, which memmove permits.
                std::memmove(&file[to], &file[from], 512);
            }
            break;
        }
        default: file[at] = static_cast<uint8_t>(rng()); break;
        }
    }
}

TEST(StorageFuzzSmoke, MutatedFilesGiveErrorsNotCrashes) {
    TempDir temp;
    std::vector<std::vector<uint8_t>> seeds = {SeedFile(0), SeedFile(1)};
    // The intact seeds go first, so a crash here is not the work of a mutation.
    for (const auto& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());

    // This generator gives the same sequence for a given seed on any platform, so a failing round
    // can be repeated.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 8000; ++round) {
        // Starts from a fresh copy so that damage does not pile up; even rounds use variant 0, odd
        // ones variant 1.
        std::vector<uint8_t> file = seeds[round % seeds.size()];
        Mutate(file, rng);
        LLVMFuzzerTestOneInput(file.data(), file.size());
    }
}

}  // namespace
