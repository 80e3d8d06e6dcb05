// The stored form of grid definitions against bytes worked out by hand,
// the rules for older format versions, the mends for damaged streams, and
// cut and random streams that must fail cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive.h"
#include "doc_file.h"
#include "grid_parts.h"
#include "grid_definition.h"
#include "platform/vlmrans1.h"
#include "platform/vlmrsup.h"
#include "platform/win_memory.h"

using namespace grid;

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian bytes as the tables of the stored form list them.
struct Out {
    Bytes b;
    // Returns the object itself so that writes chain. The wider writers are built from this one,
    // which is what fixes their byte order.
    Out& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // The low byte goes first: 0x1234 becomes 34 12. The 32-bit writer sends its low half first in
    // the same way, so the result does not depend on the machine running the test.
    Out& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Out& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    Out& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Out& append(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// The 56 bytes of a default format with the given fill and font style.
Bytes FormatBytes(uint32_t fill, uint16_t style, bool raised) {
    Out o;
    // This line gives 30 bytes, the four borders below 6 bytes each, and the closing word 2, which
    // makes 56.
    o.u16(0).u32(0xFF000000).u32(fill).u32(0).u32(0xFF000000).u16(76).u16(0).u32(160).u16(0xFFFF).u16(style);
    // Only the first two of the four borders change with raised; the last two have the same colour
    // either way.
    const uint32_t left = raised ? 0xFFFFFF : 0x02808080;
    for (uint32_t c : {left, left, 0x02808080u, 0x02808080u}) o.u16(0).u32(c);
    o.u16(0);
    return o.b;
}
Bytes ListHeading() { return FormatBytes(0x02C0C0C0, 0x1010, true); }
Bytes PlainHeading() { return FormatBytes(0xFFFFFF, 0x1010, false); }
Bytes Body() { return FormatBytes(0xFFFFFF, 0x10, false); }

// The document's file version is global state that steers the reader, so the fixture saves it,
// sets it to 0x80000136 for each test and puts it back afterwards. Tests for older formats change
// it only after writing their expected bytes or just before reading.
class GridStream : public ::testing::Test {
protected:
    void SetUp() override {
        // The reader finds the class of a stored object by its code, so the classes have to be
        // registered before a test reads anything.
        GridRegisterArchiveClasses();
        savedVersion_ = DocContext().fileVersion;
        DocContext().fileVersion = 0x80000136u;
    }
    void TearDown() override { DocContext().fileVersion = savedVersion_; }

    // The caller owns the returned stream and must release it. TRUE ties the memory block to the
    // stream, so the last Release frees both.
    static IStream* NewStream(const Bytes& bytes) {
        IStream* s = nullptr;
        EXPECT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
        if (!bytes.empty()) {
            ULONG put = 0;
            s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put);
            LARGE_INTEGER zero{};
            // Writing leaves the position at the end; without this step a reader would start there
            // and find nothing.
            s->Seek(zero, STREAM_SEEK_SET, nullptr);
        }
        return s;
    }
    static Bytes StreamBytes(IStream* s) {
        HGLOBAL h = nullptr;
        GetHGlobalFromStream(s, &h);
        // The length comes from Stat because the memory block behind the stream may be larger than
        // what was written. STATFLAG_NONAME avoids a name string that would have to be freed here.
        STATSTG st{};
        s->Stat(&st, STATFLAG_NONAME);
        const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
        // The bytes are copied while the block is locked, and callers release the stream only
        // after this copy, since the block goes with it.
        Bytes out(p, p + st.cbSize.QuadPart);
        GlobalUnlock(h);
        return out;
    }
    // The bytes a grid definition writes after its code.
    static Bytes Written(const GridSpec& gridDef) {
        IStream* s = NewStream({});
        {
            // The archive lives in its own block and is flushed there, so that everything it
            // buffered is in the stream before the bytes are fetched.
            AArchive a;
            a.AttachStream(s);
            EXPECT_EQ(gridDef.Write(a), 0);
            EXPECT_EQ(a.Flush(true), 0);
        }
        Bytes out = StreamBytes(s);
        s->Release();
        return out;
    }
    // Reads a grid definition; *rest gets the bytes left in the stream.
    static std::unique_ptr<GridSpec> Read(const Bytes& bytes, int* status, size_t* rest = nullptr) {
        IStream* s = NewStream(bytes);
        std::unique_ptr<GridSpec> gridDef;
        {
            // The archive is gone before the stream position is taken below. The tests need that
            // position to be the end of what the definition used, not the end of what was
            // buffered.
            AArchive a;
            a.AttachStream(s);
            gridDef = GridTableSpecRead(a, status);
        }
        if (rest) {
            // Moving by zero from the current place only reports the position. With 100 bytes in
            // the stream and the position at 98, rest becomes 2. It is filled in for failed reads
            // too.
            ULARGE_INTEGER at{};
            LARGE_INTEGER zero{};
            s->Seek(zero, STREAM_SEEK_CUR, &at);
            *rest = bytes.size() - static_cast<size_t>(at.QuadPart);
        }
        s->Release();
        return gridDef;
    }
    uint32_t savedVersion_ = 0;
};

// Builds a definition from a list part, a record part and a body. The items come in as raw
// pointers that no caller deletes, so an item must be given to one definition only.
std::unique_ptr<GridSpec> Worksheet(std::vector<GridItem*> columns, uint32_t rowHeight, bool table) {
    auto gridDef = std::make_unique<GridSpec>();
    auto* list = new GridListPart();
    for (GridItem* c : columns) list->items.push_back(c);
    auto* records = new GridRecordPart(rowHeight);
    CellTable* cells = nullptr;
    // Without a table the pointer stays null and is stored as a single zero word. With one, every
    // slot starts empty and the table is still written out slot by slot.
    if (table) {
        cells = new CellTable();
        cells->fill(nullptr);
    }
    gridDef->Assemble(list, records, new WorksheetBody(list->First(), records->First()), cells, true);
    return gridDef;
}

// Checks both directions: the writer against bytes put together by hand, then the reader by
// writing its result again and comparing with the same bytes.
TEST_F(GridStream, WorksheetWithoutCellTable) {
    auto gridDef = Worksheet({}, 225, false);
    gridDef->name = "Sheet";
    gridDef->optionB = 0x0009;
    Out want;
    want.u16(260).append(ListHeading()).append(Body()).u16(0);
    want.u16(261).append(PlainHeading()).append(Body());
    want.u16(0).u16(0).u16(0).u16(0).u32(225).u16(0);  // the row item head
    // After the body code 264 come the zero word for the absent cell table, optionA, optionB, and
    // the name as a length byte and its letters.
    want.u16(264).u16(0).u16(0).u16(0x0009).u8(5).text("Sheet");
    EXPECT_EQ(Written(*gridDef), want.b);

    int status = 1;
    auto back = Read(want.b, &status);
    ASSERT_TRUE(back) << status;
    EXPECT_EQ(back->cells, nullptr);
    EXPECT_EQ(back->name, "Sheet");
    EXPECT_EQ(Written(*back), want.b);
}

// The stored zero after 277 is repeated once for each of the 36 slots. The word 0x0100 near the
// end is optionB, which InitCrosstab sets without the test asking for it.
TEST_F(GridStream, CrosstabWithThirtySixEmptyCells) {
    auto gridDef = GridSpec::InitCrosstab({}, {});
    Out want;
    for (int axis = 0; axis < 2; ++axis)
        want.u16(262).append(ListHeading()).append(Body()).u16(0).u16(0).u16(3);
    want.u16(265).u16(277);
    for (int i = 0; i < 36; ++i) want.u16(0);
    want.u16(0).u16(0x0100).u8(0);
    EXPECT_EQ(Written(*gridDef), want.b);
    int status = 1;
    auto back = Read(want.b, &status);
    ASSERT_TRUE(back) << status;
    EXPECT_TRUE(back->IsCrosstab());
    ASSERT_NE(back->cells, nullptr);
    EXPECT_EQ(Written(*back), want.b);
}

TEST_F(GridStream, OptionWordsAndNameFromVersion38) {
    auto gridDef = Worksheet({}, 225, false);
    gridDef->optionA = 7;
    gridDef->optionB = 0x0104;
    gridDef->name = "N";
    // The last 6 bytes are the two option words (4), the length byte of the name (1) and the
    // letter N (1); the old form made below is this stream without them.
    const Bytes full = Written(*gridDef);
    // Version 0x80000037 stops after the cell-table word.
    Bytes old(full.begin(), full.end() - 6);
    // These two bytes are not zero, so a reader that took them for an option word would show it in
    // the option checks as well as in the count of bytes left.
    old.insert(old.end(), {0xEE, 0xEE});  // what follows the grid definition
    DocContext().fileVersion = 0x80000037u;
    int status = 1;
    size_t rest = 0;
    auto back = Read(old, &status, &rest);
    ASSERT_TRUE(back) << status;
    EXPECT_EQ(back->optionA, 0);
    EXPECT_EQ(back->optionB, 0);
    EXPECT_EQ(back->name, "");
    EXPECT_EQ(rest, 2u);
    DocContext().fileVersion = 0x80000038u;
    // The gate includes 0x80000038 itself: the whole stream is used up and all three values come
    // back.
    back = Read(full, &status, &rest);
    ASSERT_TRUE(back) << status;
    EXPECT_EQ(back->optionA, 7);
    EXPECT_EQ(back->optionB, 0x0104);
    EXPECT_EQ(back->name, "N");
    EXPECT_EQ(rest, 0u);
}

// The two texts use different length forms. A title has a presence word and a 16-bit length. A
// name has a length byte, and 300 does not fit in it, so 255 is written as a mark and the real
// length follows in 16 bits.
TEST_F(GridStream, LongTitleAndName) {
    const std::string title(300, 't'), name(300, 'n');
    auto gridDef = Worksheet({new FieldColumnItem(kNoField, title, 900)}, 225, false);
    gridDef->name = name;
    Out column;
    column.u16(273).u16(0).u16(0).u16(0).u16(0).u32(900).u16(0x6020).u32(kNoField);
    // A presence word of 1 with length 0 is an empty text, which is stored differently from no
    // text at all, a lone 0. The final zero word says that there are no edit settings.
    column.u16(1).u16(300).text(title).u16(1).u16(0).u16(0);  // title, empty substitute, no settings
    Out want;
    want.u16(260).append(ListHeading()).append(Body()).u16(1).append(column.b);
    want.u16(261).append(PlainHeading()).append(Body()).u16(0).u16(0).u16(0).u16(0).u32(225).u16(0);
    want.u16(264).u16(0).u16(0).u16(0).u8(255).u16(300).text(name);
    EXPECT_EQ(Written(*gridDef), want.b);
    int status = 1;
    auto back = Read(want.b, &status);
    ASSERT_TRUE(back) << status;
    EXPECT_EQ(Written(*back), want.b);
}

TEST_F(GridStream, ColumnWithoutEditSettingsBeforeVersion109) {
    Out column;
    column.u16(273).u16(0).u16(0).u16(0).u16(0).u32(900).u16(0x6000).u32(12);
    column.u16(1).u16(1).text("A").u16(0);  // title "A", no substitute; nothing more at 0x80000108
    Out stream;
    // Two equal columns follow each other, so a reader that wrongly expected an edit-settings word
    // after the first would swallow the code 273 of the second and lose its place.
    stream.u16(260).append(ListHeading()).append(Body()).u16(2).append(column.b).append(column.b);
    stream.u16(0).u16(0).u16(0).u16(0).u16(0).u8(0);  // no second part, body or cell table
    DocContext().fileVersion = 0x80000108u;
    int status = 1;
    // Starts at a value that the check below would reject, so only a count really taken from the
    // stream can pass.
    size_t rest = 9;
    auto back = Read(stream.b, &status, &rest);
    ASSERT_TRUE(back) << status;
    EXPECT_EQ(rest, 0u);
    auto* list = dynamic_cast<GridListPart*>(back->first);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2u);
    auto* second = dynamic_cast<FieldColumnItem*>(list->ItemAtIndex(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fieldId, 12u);
    EXPECT_EQ(*second->title, "A");
    EXPECT_EQ(second->editSettings, nullptr);
}

// A level is stored as a list part with code 260, the same form as the columns of a worksheet; the
// last word is its item count, here none.
Bytes LevelBytes() { return Out().u16(260).append(ListHeading()).append(Body()).u16(0).b; }

// The level count stands in the axis header and the levels follow the header, so the count can be
// made to disagree with what the reader is ready to keep.
Bytes AxisBytes(uint16_t levels) {
    Out o;
    o.u16(262).append(ListHeading()).append(Body()).u16(levels).u16(0).u16(3);
    for (uint16_t i = 0; i < levels; ++i) o.append(LevelBytes());
    return o.b;
}

// The reader keeps at most five levels but has to consume all that are stored. With 7 stored,
// levels six and seven are read and dropped; otherwise the second axis, which follows directly,
// would be read from the wrong place.
TEST_F(GridStream, AxisLevelsKeptAtFive) {
    struct Case {
        uint16_t stored;
        uint16_t kept;
    } cases[] = {{2, 2}, {5, 5}, {7, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Out stream;
        stream.append(AxisBytes(c.stored)).append(AxisBytes(1)).u16(265).u16(0).u16(0).u16(0).u8(1).text("x");
        int status = 1;
        size_t rest = 9;
        auto back = Read(stream.b, &status, &rest);
        ASSERT_TRUE(back) << status;
        EXPECT_EQ(rest, 0u);  // the objects after the extra levels read correctly
        EXPECT_EQ(back->name, "x");
        auto* axis = dynamic_cast<CrosstabAxis*>(back->first);
        ASSERT_TRUE(axis);
        EXPECT_EQ(axis->levelCount, c.kept);
        // Every slot holds an empty list, including those past levelCount: with 2 stored, the
        // later slots are filled as well, so code may use a slot without a null check.
        for (auto& level : axis->levels) EXPECT_TRUE(level && level->IsEmpty());
    }
}

TEST_F(GridStream, NullLevelEndsTheAxisAndIsReported) {
    Out axis;
    axis.u16(262).append(ListHeading()).append(Body()).u16(3).u16(0).u16(3);
    // The header promises three levels and the middle one is null. The count ends at 1, yet the
    // third level must still be consumed for the name "y" to be found.
    axis.append(LevelBytes()).u16(0).append(LevelBytes());
    Out stream;
    stream.append(axis.b).u16(0).u16(0).u16(0).u16(0).u16(0).u8(1).text("y");
    // The counter covers the whole process, so the test compares with the value before the read
    // instead of expecting exactly 1.
    const unsigned long before = platform::InternalErrorCount();
    int status = 1;
    size_t rest = 9;
    auto back = Read(stream.b, &status, &rest);
    ASSERT_TRUE(back) << status;
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(back->name, "y");
    EXPECT_EQ(static_cast<CrosstabAxis*>(back->first)->levelCount, 1);
    EXPECT_EQ(platform::InternalErrorCount(), before + 1);
}

// In memory the line style has 32 bits, but the stored format has room for 16, so 0x00050003 comes
// back as 0x0003. Cloning does not go through the stored form and loses nothing.
TEST_F(GridStream, LineStyleKeepsItsLowHalf) {
    auto* item = new FieldColumnItem(kNoField, "T", 900);
    item->bodyFormat = std::make_unique<StampedCellFormat>();
    item->bodyFormat->lineStyle = 0x00050003;
    static_cast<StampedCellFormat*>(item->bodyFormat.get())->stamps[kStampFill] = 9;
    const std::unique_ptr<CellFormat> copy = item->bodyFormat->Clone();
    EXPECT_EQ(copy->lineStyle, 0x00050003u);  // a copy keeps all of it
    auto gridDef = Worksheet({item}, 225, false);
    int status = 1;
    auto back = Read(Written(*gridDef), &status);
    ASSERT_TRUE(back) << status;
    const CellFormat* read = static_cast<GridListPart*>(back->first)->ItemAtIndex(0)->bodyFormat.get();
    // The kind of format must survive too: the cast below is valid only if the reader made a
    // stamped format again.
    ASSERT_TRUE(read && read->IsStamped());
    EXPECT_EQ(read->lineStyle, 0x0003u);
    EXPECT_EQ(static_cast<const StampedCellFormat*>(read)->stamps[kStampFill], 9);
}

TEST_F(GridStream, UnknownItemCodeFailsTheRead) {
    Out stream;
    // Read as a null item, the rest would read as a whole grid definition.
    stream.u16(260).append(ListHeading()).append(Body()).u16(1).u16(0x1234).u16(0).u16(0).u16(0).u16(0).u16(0).u8(0);
    // Starts at 0, the value for success, so the check for a negative status passes only if the
    // failing read sets one.
    int status = 0;
    EXPECT_EQ(Read(stream.b, &status), nullptr);
    EXPECT_LT(status, 0);
}

// The old table has 81 slots stored row by row, and the reader moves those with a place into the 6
// by 6 table. Row 1, column 2 is old slot 9 * 1 + 2 = 11 and becomes slot 6 * 1 + 2 = 8.
TEST_F(GridStream, OldNineByNineTable) {
    Out stream;
    stream.append(AxisBytes(1)).append(AxisBytes(1)).u16(265).u16(277);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            // A filled cell is its code, an id count of 1, the id and a 16-bit summary reference,
            // the narrow form of this version. The id 40 + r tells which row a kept cell came
            // from: 41 means row 1.
            if ((r == 1 && c == 2) || (r == 1 && c == 7) || (r == 7 && c == 0)) stream.u16(276).u16(1).u32(40 + r).u16(3);
            else stream.u16(0);
        }
    stream.u16(0).u16(0).u8(0);
    DocContext().fileVersion = 0x80000054u;
    int status = 1;
    size_t rest = 9;
    auto back = Read(stream.b, &status, &rest);
    ASSERT_TRUE(back) << status;
    EXPECT_EQ(rest, 0u);
    ASSERT_NE(back->cells, nullptr);
    int present = 0;
    for (size_t i = 0; i < 36; ++i) present += (*back->cells)[i] != nullptr;
    EXPECT_EQ(present, 1);  // the cells of row 7 and column 7 have no place
    ASSERT_NE((*back->cells)[6 * 1 + 2], nullptr);
    EXPECT_EQ((*back->cells)[8]->fieldIds, std::vector<uint32_t>{41});
    EXPECT_EQ((*back->cells)[8]->summaryReference, 3u);
}

// Only cache entries that are not zero are stored, after a mask with one bit for each. Entries 0
// and 9 give 0x0001 + 0x0200 = 0x0201, followed by their two values in rising order.
TEST_F(GridStream, HeadingCacheMaskAndOldHeadings) {
    FieldColumnItem source(4, "Year", 1000);
    auto* heading = new CrosstabHeading(source, 0, -1);
    heading->cache[0] = 0x11;
    heading->cache[9] = 0x99;
    heading->summaryKind = 3;
    auto* over = new CrosstabHeadingOverride();
    over->extent = 1500;
    heading->overrides["1999"].reset(over);
    auto* axis = new CrosstabAxis();
    axis->levelCount = 1;
    axis->Level(0)->items.push_back(heading);
    auto gridDef = std::make_unique<GridSpec>();
    gridDef->Assemble(axis, nullptr, nullptr, nullptr, true);
    const Bytes bytes = Written(*gridDef);
    Out tail;
    // One override: its key "1999", code 279, two zero words and the extent 1500. Then the
    // heading's own fields follow: base field 0, summary kind 3, the mask and the two cache
    // values.
    tail.u16(1).u16(4).text("1999").u16(279).u16(0).u16(0).u32(1500).u32(0).u16(3).u16(0x0201).u32(0x11).u32(0x99);
    const Bytes& t = tail.b;
    ASSERT_GT(bytes.size(), t.size());
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), t.begin(), t.end()), bytes.end());
    int status = 1;
    auto back = Read(bytes, &status);
    ASSERT_TRUE(back) << status;
    EXPECT_EQ(Written(*back), bytes);

    // Up to 0x80000046 a heading ends after its base field.
    Bytes old = bytes;
    const auto at = std::search(old.begin(), old.end(), t.begin(), t.end());
    // The 12 bytes removed are the kind (2), the mask (2) and two cache values (8). Erasing from a
    // vector leaves iterators before the erased range valid, so at can still be used below.
    old.erase(at + static_cast<std::ptrdiff_t>(t.size()) - 12, at + static_cast<std::ptrdiff_t>(t.size()));
    // ... and its column part has no edit-settings word before the override count.
    ASSERT_EQ(*(at - 4), 0);
    // Takes out the edit-settings word only; the word between it and the override count stays.
    old.erase(at - 4, at - 2);
    DocContext().fileVersion = 0x80000046u;
    back = Read(old, &status);
    ASSERT_TRUE(back) << status;
    auto* h = dynamic_cast<CrosstabHeading*>(static_cast<CrosstabAxis*>(back->first)->Level(0)->ItemAtIndex(0));
    ASSERT_TRUE(h);
    // Fields that the old stream does not hold get fixed values: 0xFFFF for the summary kind and
    // zero for every cache entry.
    EXPECT_EQ(h->summaryKind, 0xFFFF);
    for (uint32_t c : h->cache) EXPECT_EQ(c, 0u);
}

// A crosstab with something of every kind: headings with overrides and
// formats of both kinds, a cache, a total, cells with ids, a name.
std::unique_ptr<GridSpec> RichCrosstab() {
    auto gridDef = GridSpec::InitCrosstab({}, {});
    auto* columns = static_cast<CrosstabAxis*>(gridDef->first);
    // The source item is a local that is gone when the function returns, while the heading made
    // from it lives on in the definition.
    FieldColumnItem source(4, "Year", 1000);
    auto* heading = new CrosstabHeading(source, 0, -1);
    heading->cache[3] = 0x33;
    heading->summaryKind = 3;
    auto* over = new CrosstabHeadingOverride();
    // One override carries a stamped and a plain format, and the other below carries neither, so
    // each form of a stored format turns up in the stream.
    over->formatA = std::make_unique<StampedCellFormat>();
    over->formatB = std::make_unique<CellFormat>();
    over->extent = 1500;
    heading->overrides["1999"].reset(over);
    heading->overrides["2000"] = std::make_unique<CrosstabHeadingOverride>();
    heading->headingFormat = std::make_unique<CellFormat>(true);
    columns->Level(0)->items.push_back(heading);
    // The call to release hands the heading over to the level's item list, so the smart pointer no
    // longer deletes it.
    columns->Level(1)->items.push_back(columns->MakeTotalHeading("All").release());
    // Set by hand to match the two levels filled here; the items are pushed straight into the
    // lists.
    columns->levelCount = 2;
    auto* settings = new FieldEditSettings();
    settings->listBlock = Bytes{9, 8, 7, 6};
    auto* column = new FieldColumnItem(7, "Seven", 800);
    column->editSettings.reset(settings);
    columns->Level(1)->items.push_back(column);
    (*gridDef->cells)[7] = new CrosstabCell();
    (*gridDef->cells)[7]->fieldIds = {4, 5};
    (*gridDef->cells)[7]->summaryReference = 0x1234;
    gridDef->name = "Rich";
    return gridDef;
}

// Definitions are compared through their written bytes, so a field lost in reading or copying
// shows up only if it is written. The copy is made from the definition that was read, which tests
// both steps in a row.
TEST_F(GridStream, RichCrosstabRoundTrip) {
    auto gridDef = RichCrosstab();
    const Bytes bytes = Written(*gridDef);
    int status = 1;
    auto back = Read(bytes, &status);
    ASSERT_TRUE(back) << status;
    EXPECT_EQ(Written(*back), bytes);
    auto copy = GridSpec::Copy(*back);
    EXPECT_EQ(Written(*copy), bytes);  // a deep copy writes the same
}

// ---- Every format gate: old streams read, then written and read again ----------

// A worksheet and a crosstab holding what each format version can hold: the
// option words and name from 0x80000038, heading summary kinds and caches
// after 0x80000046, column edit settings after 0x80000108.
std::unique_ptr<GridSpec> GateWorksheet(uint32_t version) {
    auto* plain = new FieldColumnItem(12, "Alpha", 900);
    auto* edited = new FieldColumnItem(13, "Beta", 1100);
    // The gate excludes 0x80000108 itself. What a version cannot hold keeps the value that the
    // reader fills in, so writing the definition after an old read can give the same bytes again.
    if (version > 0x80000108u) {
        auto* settings = new FieldEditSettings();
        settings->flags = 5;
        settings->listBlock = Bytes{4, 3, 2};
        edited->editSettings.reset(settings);
    }
    auto gridDef = Worksheet({plain, edited}, 225, false);
    if (version >= 0x80000038u) {
        gridDef->optionA = 7;
        gridDef->optionB = 0x0104;
        gridDef->name = "Sheet";
    }
    return gridDef;
}

std::unique_ptr<GridSpec> GateCrosstab(uint32_t version) {
    auto gridDef = GridSpec::InitCrosstab({}, {});
    auto* columns = static_cast<CrosstabAxis*>(gridDef->first);
    FieldColumnItem source(4, "Year", 1000);
    auto* heading = new CrosstabHeading(source, 0, -1);
    // The value the reader gives a heading from a stream without a summary kind; later versions
    // replace it below.
    heading->summaryKind = 0xFFFF;
    if (version > 0x80000046u) {
        heading->summaryKind = 3;
        heading->cache[0] = 0x11;
    }
    columns->Level(0)->items.push_back(heading);
    columns->levelCount = 1;
    (*gridDef->cells)[6 * 1 + 2] = new CrosstabCell();
    (*gridDef->cells)[6 * 1 + 2]->fieldIds = {41};
    (*gridDef->cells)[6 * 1 + 2]->summaryReference = 3;
    gridDef->optionB = 0;  // older formats hold no option words: they read as 0
    if (version >= 0x80000038u) {
        gridDef->optionA = 2;
        gridDef->optionB = 0x0100;
        gridDef->name = "Cross";
    }
    return gridDef;
}

// The stream a document of `version` holds for what `b` (the current form of
// `gridDef`) holds, built from the format's rules independently of the reader.
Bytes OldForm(Bytes b, const GridSpec& gridDef, uint32_t version) {
    // Searches the current bytes each time it is called. Every erase or insert in a step makes
    // later iterators invalid, so each step looks for its place again. A missing pattern is
    // reported as a test failure and gives the end.
    auto find = [&b](const Bytes& what) {
        const auto at = std::search(b.begin(), b.end(), what.begin(), what.end());
        EXPECT_NE(at, b.end());
        return at;
    };
    // The fixed 5 bytes are two option words and the length byte of the name. This holds for names
    // short enough to need no longer length form.
    if (version < 0x80000038u) b.resize(b.size() - 5 - gridDef.name.size());  // options and name
    if (version <= 0x80000108u) {
        // No edit-settings word after each column's substitute text.
        for (const char* title : {"Alpha", "Beta", "Year"}) {
            const Bytes t(title, title + std::strlen(title));
            // The worksheet has the titles Alpha and Beta and the crosstab has Year, so titles
            // that are absent are passed over and not treated as failures.
            if (std::search(b.begin(), b.end(), t.begin(), t.end()) == b.end()) continue;
            auto at = find(t) + static_cast<std::ptrdiff_t>(t.size());
            // The word after the title tells whether a substitute text follows. If it is 1, the
            // step is that word, a length word and the text: 4 bytes for an empty substitute. If
            // it is 0, the step is the 2 bytes of the word itself.
            const uint16_t sub = static_cast<uint16_t>(at[0] | at[1] << 8);
            at += sub == 1 ? 4 + (at[2] | at[3] << 8) : 2;
            // The word about to be erased must be zero, because definitions for these versions are
            // built without edit settings.
            EXPECT_EQ(at[0] | at[1] << 8, 0);
            b.erase(at, at + 2);
        }
    }
    if (version <= 0x800000FFu) {
        // Narrow summary references.
        const Bytes cell = Out().u16(276).u16(1).u32(41).u32(3).b;
        if (std::search(b.begin(), b.end(), cell.begin(), cell.end()) != b.end()) {
            const auto at = find(cell);
            // The cell takes 2 bytes of code, 2 of count, 4 of id and 4 of reference. Bytes 10 and
            // 11 are the high half of the reference, so 03 00 00 00 becomes 03 00.
            if (at != b.end()) b.erase(at + 10, at + 12);
        }
    }
    if (version < 0x80000055u && gridDef.cells) {
        // A 9 x 9 table: the 36 cells go to their rows and columns of 81.
        const Bytes marker = Out().u16(265).u16(277).b;
        auto start = find(marker);
        if (start == b.end()) return b;
        start += 4;
        auto at = start;
        std::vector<Bytes> cells;
        // The step above has already narrowed the references where the version asks for it, so the
        // width used to walk the cells must follow the same limit. Swapping the two steps would
        // break the walk.
        const size_t reference = version <= 0x800000FFu ? 2 : 4;
        for (int i = 0; i < 36; ++i) {
            size_t length = 2;
            // An empty slot is a single zero word. A filled one depends on its id count: one id
            // with a narrow reference takes 4 + 4 + 2 = 10 bytes.
            if ((at[0] | at[1] << 8) == 276) length = 4 + 4 * static_cast<size_t>(at[2] | at[3] << 8) + reference;
            cells.emplace_back(at, at + static_cast<std::ptrdiff_t>(length));
            at += static_cast<std::ptrdiff_t>(length);
        }
        Out old;
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 9; ++c) {
                // The cell at row 1, column 2 is number 8 of the 36 and lands in place 11 of the
                // 81; places in the last three rows or columns get a zero word.
                if (r < 6 && c < 6) old.append(cells[static_cast<size_t>(6 * r + c)]);
                else old.u16(0);
            }
        // Kept as a number because the erase makes start invalid before the insert needs it.
        const auto offset = start - b.begin();
        b.erase(start, at);
        b.insert(b.begin() + offset, old.b.begin(), old.b.end());
    }
    if (version <= 0x80000046u && gridDef.IsCrosstab()) {
        // The heading ends after its base field: no kind, mask or cache.
        const auto* axis = static_cast<const CrosstabAxis*>(gridDef.first);
        const auto* heading = static_cast<const CrosstabHeading*>(axis->levels[0]->items.front());
        // The pattern is an override count of 0, the base field, the kind 0xFFFF and an empty
        // mask. It fits because the crosstab for these versions has no overrides, kind or cache.
        // Bytes 6 to 9, the kind and the mask, are cut.
        const Bytes tail = Out().u16(0).u32(heading->baseField).u16(0xFFFF).u16(0).b;
        const auto at = find(tail);
        if (at != b.end()) b.erase(at + 6, at + 10);
    }
    return b;
}

TEST_F(GridStream, EveryFormatGateReadsAndWritesAgainTheSame) {
    // The list has both sides of each limit used in OldForm, such as 0x80000046 and 0x80000047, so
    // a comparison that is off by one fails for one of the pair.
    const uint32_t gates[] = {0x80000037u, 0x80000038u, 0x80000046u, 0x80000047u, 0x80000054u, 0x80000055u,
                              0x800000FFu, 0x80000100u, 0x80000108u, 0x80000109u, 0x8000012Eu, 0x80000136u};
    for (uint32_t version : gates) {
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(::testing::Message() << std::hex << version << (kind ? " crosstab" : " worksheet"));
            auto gridDef = kind ? GateCrosstab(version) : GateWorksheet(version);
            // The file version is 0x80000136 here in every round, as it is set back before the
            // second read.
            const Bytes current = Written(*gridDef);
            const Bytes old = OldForm(current, *gridDef, version);

            DocContext().fileVersion = version;
            int status = 1;
            size_t rest = 9;
            auto back = Read(old, &status, &rest);
            ASSERT_TRUE(back) << status;
            EXPECT_EQ(rest, 0u);
            // Written while the old version is still set: the result must equal the current form,
            // so the writer does not follow the version of the document that was read.
            const Bytes first = Written(*back);
            EXPECT_EQ(first, current);  // nothing the old version held is lost

            // The bytes in first are in the current form, so the version has to be raised before
            // they are read; the old rules would misplace the fields.
            DocContext().fileVersion = 0x80000136u;
            auto again = Read(first, &status);
            ASSERT_TRUE(again) << status;
            EXPECT_EQ(Written(*again), first);
        }
    }
}

// Every grid definition of these tests, cut at every length, fails with a
// status and leaves nothing behind.
TEST_F(GridStream, CutStreamsFail) {
    auto crosstab = GridSpec::InitCrosstab({}, {});
    (*crosstab->cells)[7] = new CrosstabCell();
    (*crosstab->cells)[7]->fieldIds = {1, 2};
    // The table is included so that cuts also fall between its 36 empty slots.
    auto sheet = Worksheet({new FieldColumnItem(kNoField, "T", 900), new FieldColumnItem(3, "U", 900)}, 225, true);
    auto* settings = new FieldEditSettings();
    settings->listBlock = Bytes{1, 2, 3};
    static_cast<FieldColumnItem*>(static_cast<GridListPart*>(sheet->first)->ItemAtIndex(1))->editSettings.reset(settings);
    auto rich = RichCrosstab();
    for (const GridSpec* gridDef : {crosstab.get(), sheet.get(), rich.get()}) {
        const Bytes full = Written(*gridDef);
        // Runs over every proper prefix, from no bytes to all but one. Even the last byte counts:
        // it is the name's length byte, or for the rich crosstab the final letter of "Rich". The
        // full length is checked after the loop and must succeed.
        for (size_t n = 0; n < full.size(); ++n) {
            int status = 0;
            auto back = Read(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)), &status);
            EXPECT_EQ(back, nullptr) << n;
            EXPECT_NE(status, 0) << n;
        }
        int status = 1;
        EXPECT_TRUE(Read(full, &status)) << status;
    }
}

TEST_F(GridStream, LengthsPastTheRecordFail) {
    // An edit-settings block that claims 4 GB in a stream of a few bytes.
    Out stream;
    stream.u16(260).append(ListHeading()).append(Body()).u16(1);
    // The last two zero words mean no title and no substitute, so the next word is where the edit
    // settings begin, which the fixture's version does read.
    stream.u16(273).u16(0).u16(0).u16(0).u16(0).u32(900).u16(0).u32(3).u16(0).u16(0);
    // The length 0xFFFFFFFF is followed by a single byte, so the read has to end with a status
    // instead of a definition.
    stream.u16(281).u32(0).u32(0).u32(0).u32(0).u32(0).u32(1).u32(0xFFFFFFFF).u8(1);
    int status = 0;
    EXPECT_EQ(Read(stream.b, &status), nullptr);
    EXPECT_NE(status, 0);
}

// Random changes of valid streams: every read either succeeds or fails with
// a status, without a crash or a leak (the sanitizer build checks both).
TEST_F(GridStream, FixedSeedFuzzSmoke) {
    auto crosstab = GridSpec::InitCrosstab({}, {});
    (*crosstab->cells)[0] = new CrosstabCell();
    auto sheet = Worksheet({new FieldColumnItem(kNoField, "T", 900)}, 225, true);
    auto rich = RichCrosstab();
    // The generator gives the same numbers for the same seed on every platform, so a failing round
    // can be repeated. It runs on through all three definitions, so extra draws in one shift the
    // changes made in the next.
    std::mt19937 random(20261216);
    for (const GridSpec* gridDef : {crosstab.get(), sheet.get(), rich.get()}) {
        const Bytes full = Written(*gridDef);
        for (int round = 0; round < 3000; ++round) {
            Bytes bytes = full;
            // Between 1 and 4 bytes are changed. A change may hit the same place twice or write
            // the value already there, so a round can leave a valid stream and success must be
            // allowed.
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i)
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            int status = 0;
            auto back = Read(bytes, &status);
            // Ties the two results together: a definition comes with status 0 and a null with any
            // other value. As status starts at 0, a failure that forgets to set it is caught.
            EXPECT_EQ(back != nullptr, status == 0) << round;
        }
    }
}

}  // namespace
