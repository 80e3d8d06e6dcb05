// Named styles in the archive stream: the bytes of a style worked out field
// by field, a round trip, what older files hold, and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive.h"
#include "platform/storage.h"
#include "platform/win_memory.h"
#include "style_stream.h"

using namespace styles;

namespace {

// Tests the style serializer on memory alone, without a document. Written turns arrays into bytes
// and Read turns bytes back under a chosen file version, giving null when they are refused. The
// tests compare the output with bytes laid out by hand through Bytes, round-trip it, feed in
// layouts of older versions, and then damage valid output both in chosen places and at random.
// Title supplies the sample style and OneArray puts entries into array 1.
constexpr uint32_t kCurrent = 0x80000136u;

// Little-endian bytes written by hand.
struct Bytes {
    std::vector<uint8_t> b;
    // Low byte first, with bits above 16 dropped: 770 (0x0302) becomes 02 03, and an unset -1
    // becomes FF FF.
    Bytes& w16(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& w32(uint32_t v) { return w16(v & 0xFFFF).w16(v >> 16); }
    // Writes the short form only, a single length byte, so the text must stay under 255
    // characters.
    Bytes& str(const std::string& s) {
        b.push_back(static_cast<uint8_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& words(std::initializer_list<uint32_t> list) {
        for (uint32_t v : list) w16(v);
        return *this;
    }
};

// Copies the bytes out because the buffer belongs to the archive, which ends with this function.
std::vector<uint8_t> Written(const AStyleArrayArray& arrays) {
    AArchive a(true);
    EXPECT_EQ(WriteStyleArrays(a, arrays), 0);
    return std::vector<uint8_t>(a.buffer, a.buffer + a.count);
}

std::unique_ptr<AStyleArrayArray> Read(const std::vector<uint8_t>& bytes, uint32_t version) {
    // A moveable block of zero bytes would be allocated as discarded, so empty input still gets
    // one byte.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) {
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
    }
    IStream* s = nullptr;
    // TRUE hands the memory block to the stream, which frees it on its last release.
    EXPECT_EQ(CreateStreamOnHGlobal(h, TRUE, &s), S_OK);
    AArchive a;
    a.AttachStream(s);
    // Gives up this function's own reference; the read below goes through the one the archive
    // holds.
    s->Release();
    if (bytes.empty()) return nullptr;
    return ReadStyleArrays(a, version);
}

// Sets the main font and object style but leaves the parent, label font and part style at their
// defaults, so the byte test sees set and unset groups side by side.
AStyleSheet Title() {
    AStyleSheet s;
    s.flags = kDefPicturePos | kDefLabel;
    s.fieldOption = 1;
    s.shrinkPicture = 0;
    s.enlargePicture = -1;
    s.pictureOption = 1;
    s.picturePos.h = 2;
    s.picturePos.v = 1;
    s.label.h = 0;
    s.label.v = 1;
    s.label.shown = 1;
    s.font.size = 12;
    s.font.underline = 1;
    s.font.style = AFontStyle(1, 700);
    s.font.align = AFlagged{1, 2};
    s.font.face = 3;
    s.objectStyle.flags = kDefFill | kDefText;
    s.objectStyle.fill = 0xFF0000;
    s.objectStyle.text = 0x00FF00;
    s.objectStyle.line = ABorderWidth{3, 640};
    s.objectStyle.borders.bits = 0x0F;
    s.objectStyle.option96 = 1;
    s.name = "Title";
    s.description = "Big";
    return s;
}

AStyleArrayArray OneArray(std::vector<std::unique_ptr<AStyleSheet>> entries) {
    AStyleArrayArray arrays;
    auto array = std::make_unique<AStyleArray>();
    array->entries = std::move(entries);
    arrays.SetAt(1, std::move(array));
    return arrays;
}

TEST(StyleStream, AStyleIsWrittenFieldByField) {
    std::vector<std::unique_ptr<AStyleSheet>> entries;
    entries.push_back(std::make_unique<AStyleSheet>(Title()));
    Bytes want;
    // Outer tag 779 with one array, then tag 769 with one entry of kind 1, the array's empty name,
    // and tag 770 opening the style.
    want.words({779, 1, 769, 1, 1}).str("").w16(770);
    // Two words for the absent parent, two flags, the field option, then shrink 0, enlarge -1 as
    // 0xFFFF, the picture option, its position 2, 1 and the label 0, 1, 1.
    want.words({0xFFFF, 0xFFFF, 1, 1, 1, 0, 0xFFFF, 1, 2, 1, 0, 1, 1});
    // The size takes 32 bits. Among the words, 1, 700 is the font style, 1, 2 the alignment and
    // the last one the face.
    want.w32(12).words({0, 1, 1, 1, 700, 1, 2, 0, 0, 3});               // font
    want.w32(0xFFFFFFFF).words({0, 0, 1, 0, 400, 0, 0, 0, 0, 0xFFFF});  // label font, nothing set
    // Seven flag words, then five colours. Fill is first and text fourth in both lists, so words 1
    // and 4 are set and those two colours are filled in.
    want.words({1, 0, 0, 1, 0, 0, 0}).w32(0xFF0000).w32(0).w32(0).w32(0x00FF00).w32(0);
    // Line kind 3 and width 640, the border bits 0x0F spread over five words as 1, 1, 1, 1, 0,
    // then option96 and the unset text option.
    want.words({3, 640, 1, 1, 1, 1, 0, 1, 0xFFFF});                     // object style
    want.words({0, 0, 0, 0, 0, 0, 0}).w32(0).w32(0).w32(0).w32(0).w32(0);
    want.words({0, 320, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF});                // part style
    want.str("Title").str("Big");
    EXPECT_EQ(Written(OneArray(std::move(entries))), want.b);
}

TEST(StyleStream, RoundTripKeepsEveryStyleAndEmptyEntries) {
    std::vector<std::unique_ptr<AStyleSheet>> entries;
    entries.push_back(std::make_unique<AStyleSheet>(Title()));
    entries.push_back(nullptr);
    AStyleSheet child = Title();
    child.name = "Sub:title";
    child.parent = StyleRef{0, 1};
    // Written as 0xFFFF in 16 bits, so the reader has to turn it back into -1 and not 65535.
    child.font.face = -1;
    child.partStyle.flags = kDefBorders | kDefLine;
    // Zero is a set value, distinct from the unset -1, and Equals must see it survive.
    child.partStyle.textOption = 0;
    entries.push_back(std::make_unique<AStyleSheet>(child));
    const AStyleArrayArray arrays = OneArray(std::move(entries));
    const std::vector<uint8_t> bytes = Written(arrays);

    auto back = Read(bytes, kCurrent);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->At(1));
    EXPECT_FALSE(back->At(0)) << "the standard styles are never written";
    const AStyleArray& a = *back->At(1);
    ASSERT_EQ(a.entries.size(), 3u);
    EXPECT_FALSE(a.entries[1]) << "an empty entry keeps its place";
    ASSERT_TRUE(a.entries[2]);
    EXPECT_EQ(a.entries[2]->name, "Sub:title");
    EXPECT_EQ(a.entries[2]->description, "Big");
    EXPECT_EQ(a.entries[2]->parent, (StyleRef{0, 1}));
    EXPECT_EQ(a.entries[2]->font.face, -1) << "an undefined face reads back undefined";
    EXPECT_TRUE(a.entries[2]->Equals(child));
    EXPECT_TRUE(a.entries[0]->Equals(Title()));
    EXPECT_EQ(Written(*back), bytes);
}

// A style in the form an older file holds.
Bytes OldStyle(uint32_t version, const std::string& name) {
    // Builds one style as the given version lays it out. Below 0x8000004B the font face is a name,
    // later a number; style blocks gain a word at 0x80000036 and another at 0x8000012A, and the
    // description arrives at 0x8000012C.
    Bytes b;
    b.w16(770).words({0xFFFF, 0xFFFF, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1});
    for (int font = 0; font < 2; ++font) {
        b.w32(9).words({0, 0, 1, 0, 400, 0, 0, 0, 0});
        if (version < 0x8000004Bu) b.str("Old Face");
        else b.w16(2);
    }
    for (int part = 0; part < 2; ++part) {
        b.words({1, 0, 0, 0, 0, 0, 0}).w32(0x0000FF).w32(0).w32(0).w32(0).w32(0).words({0, 320, 0, 0, 0, 0, 0});
        if (version >= 0x80000036u) b.w16(1);
        if (version >= 0x8000012Au) b.w16(0);
    }
    b.str(name);
    if (version >= 0x8000012Cu) b.str("about");
    return b;
}

TEST(StyleStream, OlderFilesAreReadInTheirOwnForm) {
    struct Case {
        uint32_t version;
        const char* name;
        int face;
        int option96;
        bool description;
    };
    // The versions sit around the format's changes. A stored "A:B" reads as "A.B" up to 0x80000104
    // and unchanged from 0x80000105; at 0x8000004A the face is stored by name and comes back as 0.
    for (const Case& c : {Case{0x8000004Au, "A.B", 0, 1, false}, Case{0x80000103u, "A.B", 2, 1, false},
                          Case{0x80000104u, "A.B", 2, 1, false}, Case{0x80000105u, "A:B", 2, 1, false},
                          Case{0x8000012Cu, "A:B", 2, 1, true}}) {
        Bytes b;
        // Before 0x80000104 there is just the array tag and the entry count, with no outer tag,
        // kind or name.
        if (c.version < 0x80000104u) b.words({769, 2});
        else b.words({779, 1, 769, 2, 1}).str("stored");
        // A zero word where a style's tag would be marks the empty entry, so the style itself is
        // at index 1.
        b.b.insert(b.b.end(), {0, 0});  // an empty entry
        const Bytes style = OldStyle(c.version, "A:B");
        b.b.insert(b.b.end(), style.b.begin(), style.b.end());
        auto back = Read(b.b, c.version);
        ASSERT_TRUE(back) << std::hex << c.version;
        const AStyleArray* a = back->At(1);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->entries.size(), 2u);
        ASSERT_TRUE(a->entries[1]);
        const AStyleSheet& s = *a->entries[1];
        EXPECT_EQ(s.name, c.name) << std::hex << c.version;
        EXPECT_EQ(s.font.face, c.face) << std::hex << c.version;
        EXPECT_EQ(s.objectStyle.fill, 0x0000FFu);
        EXPECT_EQ(s.objectStyle.option96, ThreeState(c.option96));
        // Files older than 0x8000012A do not hold this option, so it must come back as unset, not
        // as 0.
        EXPECT_EQ(s.objectStyle.textOption, ThreeState(c.version >= 0x8000012Au ? 0 : -1));
        EXPECT_EQ(s.description, c.description ? "about" : "");
    }
}

TEST(StyleStream, DamagedInputIsRefusedOrRepaired) {
    std::vector<std::unique_ptr<AStyleSheet>> entries;
    for (int i = 0; i < 3; ++i) {
        entries.push_back(std::make_unique<AStyleSheet>(Title()));
        entries.back()->parent = StyleRef{static_cast<uint16_t>((i + 1) % 3), 1};  // 0 -> 1 -> 2 -> 0
    }
    entries.push_back(std::make_unique<AStyleSheet>(Title()));
    // The array has four entries, so index 9 points past its end.
    entries.back()->parent = StyleRef{9, 1};
    const std::vector<uint8_t> looped = Written(OneArray(std::move(entries)));
    auto back = Read(looped, kCurrent);
    ASSERT_TRUE(back);
    int parents = 0;
    for (const auto& e : back->At(1)->entries) parents += e->parent.None() ? 0 : 1;
    // Four parents go in. Cutting the loop removes one and the bad index another, which leaves
    // two.
    EXPECT_EQ(parents, 2) << "the loop is cut once and the parent past the array dropped";

    std::vector<uint8_t> otherKind = looped;
    // Offset 8 follows four words: the outer tag, the array count, the array tag and the entry
    // count.
    otherKind[8] = 2;  // the array's kind
    EXPECT_FALSE(Read(otherKind, kCurrent));
    std::vector<uint8_t> otherTag = looped;
    otherTag[11] = 0x01;  // the first entry's tag: 770 -> 258
    EXPECT_FALSE(Read(otherTag, kCurrent));
    // The cuts fall inside the first tag, inside the array's kind, halfway through, and one byte
    // short of the end.
    for (size_t cut : {size_t{1}, size_t{9}, looped.size() / 2, looped.size() - 1})
        EXPECT_FALSE(Read(std::vector<uint8_t>(looped.begin(), looped.begin() + cut), kCurrent)) << cut;
    EXPECT_FALSE(Read(Bytes().words({769, 0}).b, kCurrent)) << "an old array in a new file";
}

TEST(StyleStream, FuzzSmoke) {
    std::vector<std::unique_ptr<AStyleSheet>> entries;
    for (int i = 0; i < 4; ++i) {
        entries.push_back(i == 2 ? nullptr : std::make_unique<AStyleSheet>(Title()));
        // Entry 0 has no parent, entry 1 derives from 0, and entry 3 from the empty entry 2.
        if (entries.back()) entries.back()->parent = StyleRef{static_cast<uint16_t>(i ? i - 1 : 0xFFFF), 1};
    }
    const std::vector<uint8_t> seed = Written(OneArray(std::move(entries)));
    // The fixed seed gives the same damage each time, so the run number in a failure message can
    // be reproduced.
    std::mt19937 random(105);
    int read = 0;
    for (int run = 0; run < 3000; ++run) {
        std::vector<uint8_t> bytes = seed;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
            const size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0: bytes[at] = static_cast<uint8_t>(random()); break;
                // At least one byte is kept, because the next change takes a remainder by the
                // size.
                case 1: bytes.resize(std::max<size_t>(at, 1)); break;
                default: bytes[at] = (random() & 1) ? 0xFF : 0x00; break;
            }
        }
        // Half the runs read the bytes as an older version, whose arrays have no outer tag.
        const uint32_t version = (random() & 1) ? kCurrent : 0x80000100u;
        auto back = Read(bytes, version);
        if (!back) continue;
        ++read;
        AStyleArrayArray& arrays = *back;
        for (const auto& a : arrays.arrays) {
            if (!a) continue;
            for (size_t i = 0; i < a->entries.size(); ++i) {
                // The result does not matter; the call has to return whatever parent links the
                // damaged bytes produced.
                StyleIsDerivedFrom(StyleRef{0, 1}, StyleRef{static_cast<uint16_t>(i), a->kind}, &arrays);
                // Each style is replaced by itself, so the source is a reference into the very
                // entry being replaced.
                if (a->entries[i]) a->ReplaceStyle(static_cast<int>(i), *a->entries[i]);
            }
        }
        // Output is read as the current version, whichever version the damaged bytes were read
        // under.
        auto again = Read(Written(arrays), kCurrent);
        ASSERT_TRUE(again) << "what was read is written readable, run " << run;
    }
    // If every damaged input were refused, the checks in the loop would never have run.
    EXPECT_GT(read, 0);
}

}  // namespace
