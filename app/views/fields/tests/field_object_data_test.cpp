// The field object's stored block: its byte layout, the upgrades of older
// documents and bounded reading.
#include <gtest/gtest.h>

#include <cstring>

#include "fields/field_object_data.h"
#include "model/byte_io.h"

namespace views {
namespace {

// Reads four bytes, lowest first. The top byte is widened to unsigned before the shift, because a
// value of 0x80 or more would not fit in a signed int.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A block with a different value in nearly every field, so that a swapped or shifted field shows
// up. The handles are mere numbers and are never used as windows; the last two lookup words keep
// their defaults.
FldObjData Sample() {
    FldObjData d;
    d.scrollBar = reinterpret_cast<HWND>(0x1234);
    d.listWindow = reinterpret_cast<HWND>(0x5678);
    d.spare[0] = 7;
    d.spare[1] = 9;
    d.field = 0x00010003;
    d.format = 0x8005;
    d.labelStyle = ObjStyleBlock{0x000080, 0xFFFFFF, 0x112233, kColourNone, 320, 2};
    d.labelFont = ObjFontPart{240, 3, 0x4040};
    d.labelWidth = 9600;
    d.labelHeight = 3840;
    d.lineHeight = 240;
    d.lineCount = 3;
    d.lookup[0] = 0x00020001;
    d.lookup[1] = 0x00020002;
    d.label = "Surname";
    return d;
}

// Checks the encoded bytes at fixed offsets, then decodes and encodes again. Documents depend on
// these offsets, so a field added or widened in the middle would break reading them.
TEST(FieldObjectData, StoredBlockHasTheFixedLayoutAndNoHandles) {
    FldObjData d = Sample();
    d.valueList = reinterpret_cast<HGLOBAL>(0x9999);
    std::vector<uint8_t> b;
    FldObjDataEncode(d, &b);
    // The fixed part ends at byte 85. "Surname" takes bytes 85 to 91, its NUL is at 92, and one
    // more byte follows, which gives 94.
    ASSERT_EQ(b.size(), 87u + 7u);
    EXPECT_EQ(Get32(b, 0), 0u) << "scroll bar handle never stored";
    EXPECT_EQ(Get32(b, 4), 7u);
    EXPECT_EQ(Get32(b, 12), 0u) << "list window handle never stored";
    EXPECT_EQ(Get32(b, 16), 0x00010003u);
    EXPECT_EQ(b[20] | (b[21] << 8), 0x8005);
    EXPECT_EQ(Get32(b, 22), 0x000080u);   // label line colour
    EXPECT_EQ(Get32(b, 34), kColourNone);  // label shadow colour
    EXPECT_EQ(b[38] | (b[39] << 8), 320);  // label line width
    EXPECT_EQ(Get32(b, 40), 2u);           // label line kind
    EXPECT_EQ(Get32(b, 44), 240u);         // label font height
    EXPECT_EQ(b[48], 3);                   // face index
    // A handle means nothing in another session, so only the fact that a list exists is stored;
    // decoding reports it through hadList and leaves valueList null.
    EXPECT_EQ(Get32(b, 52), 1u) << "own value list marked, not its handle";
    EXPECT_EQ(Get32(b, 56), 9600u);
    EXPECT_EQ(Get32(b, 64), 240u);
    EXPECT_EQ(b[68], 3);
    EXPECT_EQ(Get32(b, 69), 0x00020001u);
    EXPECT_EQ(Get32(b, 81), kNoFieldId);
    EXPECT_EQ(std::memcmp(&b[85], "Surname", 8), 0);

    FldObjData back;
    bool hadList = false;
    ASSERT_TRUE(FldObjDataDecode(b.data(), b.size(), 0x80000130, &back, &hadList));
    EXPECT_TRUE(hadList);
    EXPECT_EQ(back.scrollBar, nullptr);
    EXPECT_EQ(back.listWindow, nullptr);
    EXPECT_EQ(back.valueList, nullptr);
    std::vector<uint8_t> again;
    FldObjDataEncode(back, &again, false);
    // The decoded block has no list and is encoded with false, so its marker is 0. Clearing the
    // marker here leaves the other bytes to match exactly.
    b[52] = 0;
    EXPECT_EQ(again, b);
}

// A block in the layout of an older document: the label style as that
// version kept it and as many lookup words as it stored.
std::vector<uint8_t> OldBlock(uint32_t version, uint32_t lineColour, int32_t fontHeight, uint16_t format) {
    // Writes the fields in stored order and leaves out those the given version lacks. For
    // 0x80000130 the fixed part comes to 85 bytes; for 0x80000025, with two lookup words fewer, to
    // 77.
    std::vector<uint8_t> b;
    PutU32(&b, 0xDEADBEEF);  // a stale window handle
    PutU32(&b, 0);
    PutU32(&b, 0);
    PutU32(&b, 0xDEADBEEF);
    PutU32(&b, 0x00010005);
    PutU16(&b, format);
    PutU32(&b, lineColour);
    PutU32(&b, 0xFFFFFF);
    // Two further colours exist from this version on, but the line kind only after it, hence >=
    // here and > below. In the version between, the kind has to come from the line colour.
    if (version >= kFldFmtLabelLineKind) {
        PutU32(&b, 0x0000FF);
        PutU32(&b, kColourNone);
    }
    PutU16(&b, 15);
    if (version > kFldFmtLabelLineKind) PutU32(&b, 7);
    PutU32(&b, static_cast<uint32_t>(fontHeight));
    PutU16(&b, 2);
    PutU16(&b, 0x0400);
    PutU32(&b, 0);
    PutU32(&b, 1000);
    PutU32(&b, 2000);
    PutU32(&b, 200);
    b.push_back(1);
    // No lookup words at first, then two, then four. Their values count up from 0x00030001, so the
    // fourth is 0x00030004.
    const int words = version < kFldFmtLookupFirstPair ? 0 : version < kFldFmtLookupSecondPair ? 2 : 4;
    for (int i = 0; i < words; ++i) PutU32(&b, 0x00030001 + i);
    for (char c : std::string("City")) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    return b;
}

// The same values are written in the layout of each version, and the table lists what decoding
// must make of them. Neighbouring versions bracket each change, for example 0x80000025 and
// 0x80000026 for the second lookup pair.
TEST(FieldObjectData, OlderDocumentsAreUpgraded) {
    struct Case {
        uint32_t version;
        uint32_t lineColour;
        uint32_t wantLineColour;
        uint32_t wantLineKind;
        int32_t wantFontHeight;   // stored 480
        uint16_t wantFormat;      // stored 5
        uint32_t wantLookup0;
        uint32_t wantLookup3;
    };
    // At kFldFmtLabelLineKind the line colour may hold a kind: 0xDF000000 becomes kind 1 and
    // 0xBF000000 kind 2, both with colour 0, while an ordinary colour stays with kind 0. Versions
    // up to 0x80000019 gain the 0x8000 bit, so format 5 becomes 0x8005. In 0x80000009 the font
    // height is halved, 480 to 240.
    const Case cases[] = {
        {0x80000130, 0x000080, 0x000080, 7, 480, 5, 0x00030001, 0x00030004},
        {0x80000026, 0x000080, 0x000080, 7, 480, 5, 0x00030001, 0x00030004},
        {0x80000025, 0x000080, 0x000080, 7, 480, 5, 0x00030001, kNoFieldId},
        {kFldFmtLabelLineKind, 0xDF000000, 0, 1, 480, 5, 0x00030001, kNoFieldId},
        {kFldFmtLabelLineKind, 0xBF000000, 0, 2, 480, 5, 0x00030001, kNoFieldId},
        {kFldFmtLabelLineKind, 0x0000FF, 0x0000FF, 0, 480, 5, 0x00030001, kNoFieldId},
        {0x8000001B, 0x000080, 0x000080, 0, 480, 5, 0x00030001, kNoFieldId},
        {0x80000019, 0x000080, 0x000080, 0, 480, 0x8005, 0x00030001, kNoFieldId},
        {0x8000000D, 0x000080, 0x000080, 0, 480, 0x8005, kNoFieldId, kNoFieldId},
        {0x80000009, 0x000080, 0x000080, 0, 240, 0x8005, kNoFieldId, kNoFieldId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.lineColour);
        const std::vector<uint8_t> b = OldBlock(c.version, c.lineColour, 480, 5);
        // The 5 is "City" with its NUL. This ties the block built here to the size the decoder
        // expects for that version.
        EXPECT_EQ(b.size(), FldObjDataStoredFixedSize(c.version) + 5);
        FldObjData d;
        ASSERT_TRUE(FldObjDataDecode(b.data(), b.size(), c.version, &d));
        EXPECT_EQ(d.scrollBar, nullptr);
        EXPECT_EQ(d.listWindow, nullptr);
        EXPECT_EQ(d.field, 0x00010005u);
        EXPECT_EQ(d.labelStyle.lineColour, c.wantLineColour);
        EXPECT_EQ(d.labelStyle.lineKind, c.wantLineKind);
        EXPECT_EQ(d.labelStyle.lineWidth, 15);
        EXPECT_EQ(d.labelFont.height, c.wantFontHeight);
        EXPECT_EQ(d.labelFont.face, 2);
        EXPECT_EQ(d.format, c.wantFormat);
        EXPECT_EQ(d.lookup[0], c.wantLookup0);
        EXPECT_EQ(d.lookup[3], c.wantLookup3);
        EXPECT_EQ(d.lineHeight, 200);
        EXPECT_EQ(d.label, "City");
        // These versions stored no shadow colour, so decoding must supply "none" and not leave a
        // colour that would draw a shadow.
        if (c.version < kFldFmtLabelLineKind) {
            EXPECT_EQ(d.labelStyle.shadowColour, kColourNone);
        }
    }
}

// Lengths and contents a damaged document could hold: too short, a label without end, a label too
// long. The decoder must refuse or cut them and not read beyond the given length.
TEST(FieldObjectData, DamagedBlocksReadBounded) {
    const std::vector<uint8_t> whole = OldBlock(0x80000130, 0, 240, 0);
    const size_t fixed = FldObjDataStoredFixedSize(0x80000130);
    ASSERT_EQ(fixed, 85u);
    FldObjData d;
    // Every length from 0 to 84 is refused; 85 is the first that is accepted, with an empty label.
    for (size_t n = 0; n < fixed; ++n) EXPECT_FALSE(FldObjDataDecode(whole.data(), n, 0x80000130, &d)) << n;
    // A label without its NUL ends with the block.
    ASSERT_TRUE(FldObjDataDecode(whole.data(), fixed + 2, 0x80000130, &d));
    EXPECT_EQ(d.label, "Ci");
    ASSERT_TRUE(FldObjDataDecode(whole.data(), fixed, 0x80000130, &d));
    EXPECT_EQ(d.label, "");
    // No lookup: the further words are cleared.
    std::vector<uint8_t> b = whole;
    // Overwrites the first lookup word, at bytes 69 to 72. The others still hold 0x00030002 to
    // 0x00030004 in the block, so it is the decoder that must clear them.
    for (int i = 0; i < 4; ++i) b[69 + i] = 0xAA;
    ASSERT_TRUE(FldObjDataDecode(b.data(), b.size(), 0x80000130, &d));
    EXPECT_EQ(d.lookup[1], kNoFieldId);
    EXPECT_EQ(d.lookup[3], kNoFieldId);
    // A long label keeps 255 characters.
    b.resize(fixed);
    // 400 characters with no NUL, so both the end of the block and the limit of 255 come into
    // play.
    b.insert(b.end(), 400, 'x');
    ASSERT_TRUE(FldObjDataDecode(b.data(), b.size(), 0x80000130, &d));
    EXPECT_EQ(d.label.size(), 255u);
}

}  // namespace
}  // namespace views
