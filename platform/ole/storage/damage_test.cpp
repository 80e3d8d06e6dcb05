// Damaged compound files: every kind of broken header, chain, directory and
// size gives an error result, never a crash or an endless walk.
#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace {

using namespace storage_test;
using Bytes = std::vector<uint8_t>;

// The top byte is widened before the shift, as shifting it into the sign bit of an int would go
// wrong for values from 128 up.
uint32_t Get32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24; }
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Sector 0 follows the 512-byte header, so sector 2 starts at 1536.
size_t SectorAt(uint32_t sector) { return 512 + size_t{sector} * 512; }

// Offset of the directory entry with the given name (the directory of our
// small sample files fits in its first sector chain run).
size_t EntryOf(const Bytes& file, const std::string& name) {
    // Header offset 48 holds the directory's first sector. Entries are 128 bytes each, with the
    // name at 0 and its byte length at 64.
    size_t dir = SectorAt(Get32(file, 48));
    for (size_t at = dir; at + 128 <= file.size(); at += 128) {
        // The stored length counts two bytes per character plus the terminator, so "big" is stored
        // as 8. Comparing it first keeps a longer name with the same beginning from matching.
        bool same = file[at + 64] == (name.size() + 1) * 2;
        for (size_t i = 0; same && i < name.size(); ++i) same = file[at + 2 * i] == static_cast<uint8_t>(name[i]);
        if (same) return at;
    }
    ADD_FAILURE() << "no entry " << name;
    return dir;
}

// Builds a file with both kinds of stream: the big one takes regular sectors, the other two are
// short enough for the mini stream. The inner scope releases the storages before the bytes are
// taken, because a direct-mode file writes its image when its last object goes.
Bytes SampleFile(size_t bigSize) {
    auto* lb = new VectorLockBytes();
    Ref<ILockBytes> keep(lb);
    {
        Ref<IStorage> root, sub;
        EXPECT_EQ(StgCreateDocfileOnILockBytes(lb, kCreateMode, 0, root.put()), S_OK);
        EXPECT_EQ(PutStream(root.get(), "big", Pattern(bigSize, 1)), S_OK);
        EXPECT_EQ(PutStream(root.get(), "small", Pattern(100, 2)), S_OK);
        EXPECT_EQ(root->CreateStorage("sub", kCreateMode, 0, 0, sub.put()), S_OK);
        EXPECT_EQ(PutStream(sub.get(), "x", Pattern(50, 3)), S_OK);
    }
    return lb->bytes();
}

// Reads every stream as well as opening the file, since damage may show only when a chain is
// followed. The first failure is returned.
HRESULT OpenAndReadAll(const Bytes& file) {
    Ref<ILockBytes> lb(new VectorLockBytes(file));
    Ref<IStorage> root, sub;
    HRESULT hr = StgOpenStorageOnILockBytes(lb.get(), nullptr, kOpenRead, nullptr, 0, root.put());
    if (FAILED(hr)) return hr;
    std::vector<uint8_t> got;
    for (const char* name : {"big", "small"})
        if (FAILED(hr = GetStream(root.get(), name, got))) return hr;
    if (FAILED(hr = root->OpenStorage("sub", nullptr, kOpenRead, nullptr, 0, sub.put()))) return hr;
    return GetStream(sub.get(), "x", got);
}

struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
    HRESULT expected;
};

TEST(Damage, BrokenFilesGiveErrors) {
    // The undamaged file must read correctly, or the errors below would prove nothing about the
    // damage.
    const Bytes good = SampleFile(10000);
    ASSERT_EQ(OpenAndReadAll(good), S_OK);

    const Damage damages[] = {
        {"no signature", [](Bytes& f) { f[0] = 'P'; }, STG_E_FILEALREADYEXISTS},
        {"shorter than a header", [](Bytes& f) { f.resize(300); }, STG_E_FILEALREADYEXISTS},
        {"byte order mark", [](Bytes& f) { f[28] = 0; }, STG_E_INVALIDHEADER},
        {"sector size", [](Bytes& f) { f[30] = 10; }, STG_E_INVALIDHEADER},
        {"mini stream limit", [](Bytes& f) { Put32(f, 56, 100); }, STG_E_INVALIDHEADER},
        {"more FAT sectors than the file", [](Bytes& f) { Put32(f, 44, 5000); }, STG_E_DOCFILECORRUPT},
        {"FAT sector outside", [](Bytes& f) { Put32(f, 76, 9999); }, STG_E_DOCFILECORRUPT},
        {"directory outside", [](Bytes& f) { Put32(f, 48, 9999); }, STG_E_DOCFILECORRUPT},
        {"directory chain loops",
         [](Bytes& f) {
             // The writer puts the FAT in sector 0, so the entry of sector n is at 512 + 4 * n.
             // Here the directory's first sector names itself as its successor.
             uint32_t dir = Get32(f, 48);
             Put32(f, 512 + 4 * dir, dir);
         },
         STG_E_DOCFILECORRUPT},
        {"directory tree loops", [](Bytes& f) { Put32(f, EntryOf(f, "big") + 68, 0); }, STG_E_DOCFILECORRUPT},
        {"entry is its own child",
         [](Bytes& f) {
             // Offset 76 is the child link, and an entry's id is its distance from the directory
             // start divided by 128. "sub" lies 256 bytes in, so its id is 2.
             size_t sub = EntryOf(f, "sub");
             Put32(f, sub + 76, static_cast<uint32_t>((sub - SectorAt(Get32(f, 48))) / 128));
         },
         STG_E_DOCFILECORRUPT},
        {"sibling id past the directory", [](Bytes& f) { Put32(f, EntryOf(f, "x") + 72, 100000); },
         STG_E_DOCFILECORRUPT},
        {"unknown entry type", [](Bytes& f) { f[EntryOf(f, "small") + 66] = 7; }, STG_E_DOCFILECORRUPT},
        {"stream size past the end", [](Bytes& f) { Put32(f, EntryOf(f, "big") + 120, 10000000); },
         STG_E_DOCFILECORRUPT},
        {"stream starts outside", [](Bytes& f) { Put32(f, EntryOf(f, "big") + 116, 70000); }, STG_E_DOCFILECORRUPT},
        {"stream chain loops",
         [](Bytes& f) {
             // Sends the stream's second sector back to its first. Using start + 1 relies on the
             // writer laying streams out contiguously; 10000 bytes take 20 sectors.
             uint32_t start = Get32(f, EntryOf(f, "big") + 116);
             Put32(f, 512 + 4 * (start + 1), start);
         },
         STG_E_DOCFILECORRUPT},
        {"mini stream outside its container", [](Bytes& f) { Put32(f, EntryOf(f, "small") + 116, 1000); },
         STG_E_DOCFILECORRUPT},
        {"mini container larger than the file", [](Bytes& f) { Put32(f, SectorAt(Get32(f, 48)) + 120, 1u << 30); },
         STG_E_DOCFILECORRUPT},
        {"file cut inside a stream", [](Bytes& f) { f.resize(f.size() - 3000); }, STG_E_DOCFILECORRUPT},
    };
    for (const auto& d : damages) {
        // Each case starts from a new copy, so damages do not add up.
        Bytes file = good;
        d.apply(file);
        EXPECT_EQ(OpenAndReadAll(file), d.expected) << d.what;
    }
}

// A FAT longer than the header's list continues in DIFAT sectors; a DIFAT
// chain that loops must end in an error too.
TEST(Damage, LoopingDifatChainEnds) {
    // 8 MiB fill 16384 sectors, which needs more FAT sectors than the 109 the header can list.
    Bytes file = SampleFile(8u << 20);
    ASSERT_GT(Get32(file, 72), 0u);  // the sample needs a DIFAT sector
    ASSERT_EQ(OpenAndReadAll(file), S_OK);
    uint32_t difat = Get32(file, 68);
    // Offset 508 is the last of the sector's 128 slots, the one that links to the next DIFAT
    // sector.
    Put32(file, SectorAt(difat) + 508, difat);               // next DIFAT sector: itself
    // The count rises from 130 to 330, above the 109 + 127 that the header and one DIFAT sector
    // can name, so the count alone cannot end the walk before the link.
    Put32(file, 44, Get32(file, 44) + 200);                   // and more FAT sectors than it lists
    EXPECT_EQ(OpenAndReadAll(file), STG_E_DOCFILECORRUPT);
}

}  // namespace
