// Text blocks: field references in their three forms, the reference table,
// and the conversion of formatted-text streams to the current version.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app_state.h"
#include "core_fixture.h"
#include "message_box.h"
#include "shapes/object_common.h"
#include "text_stream.h"
#include "text_tokens.h"

namespace objects {
namespace {

using StreamBytes = std::vector<uint8_t>;

// Writes straight into the application-wide keyword state, so a change outlasts the test unless
// something resets it. snprintf cuts a keyword that is too long for its array and still ends it
// with a NUL.
void SetKeywords(const char* date, const char* page, const char* time) {
    app::TextKeywords& k = app::App().textKeywords;
    std::snprintf(k.date, sizeof k.date, "%s", date);
    std::snprintf(k.page, sizeof k.page, "%s", page);
    std::snprintf(k.time, sizeof k.time, "%s", time);
}

// Fixes the keywords before each test, so the expected kinds do not depend on a loaded language
// bundle, and puts an empty set back afterwards so later tests do not inherit them.
class TokenTest : public ::testing::Test {
protected:
    void SetUp() override { SetKeywords("Date", "Page", "Time"); }
    void TearDown() override { app::App().textKeywords = app::TextKeywords{}; }
};

// A null token means that no token is expected, in which case the start pointer must be null as
// well.
struct ScanCase {
    const char* text;
    TokenForm form;
    int kind;
    const char* token;  // from "<<" to ">>"
};

TEST_F(TokenTest, ScannerFindsTheTokenAndItsKindInEachForm) {
    // These two lengths sit on either side of the limit: 254 characters between the brackets still
    // make a field token, 255 make a too-long one, whose bounds are reported all the same.
    const std::string longName(254, 'n'), tooLong(255, 'n');
    // Both strings need names of their own because the table below keeps pointers into them. In
    // the first, the leading x puts the token at offset 1, hence the "+ 1" in its row.
    const std::string fits = "x<<" + longName + ">>", over = "<<" + tooLong + ">>";
    const ScanCase cases[] = {
        {"<<a<<b>>", TokenForm::Display, kTokenField, "<<b>>"},
        {"x <<Date>> y", TokenForm::Display, kTokenDate, "<<Date>>"},
        {"<<DateLong>>", TokenForm::Display, kTokenDate, "<<DateLong>>"},  // prefix is enough
        {"<<Time\t2>>", TokenForm::Display, kTokenTime, "<<Time\t2>>"},
        {"<<Page>>", TokenForm::Display, kTokenPage, "<<Page>>"},
        {"<<Pages>>", TokenForm::Display, kTokenField, "<<Pages>>"},      // page is exact
        {"<<Ready>>", TokenForm::Display, kTokenField, "<<Ready>>"},
        {"<<#>>", TokenForm::Stored, kTokenPage, "<<#>>"},
        {"<<7eee0000\t1\t0>>", TokenForm::Stored, kTokenDate, "<<7eee0000\t1\t0>>"},
        {"<<7eef0000\t1\t3>>", TokenForm::Stored, kTokenTime, "<<7eef0000\t1\t3>>"},
        {"<<DATE>>", TokenForm::Legacy, kTokenDate, "<<DATE>>"},
        {"<<DATE>>", TokenForm::Stored, kTokenField, "<<DATE>>"},
        {"<<Date>>", TokenForm::Legacy, kTokenField, "<<Date>>"},
        {fits.c_str(), TokenForm::Display, kTokenField, fits.c_str() + 1},
        {over.c_str(), TokenForm::Display, kTokenTooLong, over.c_str()},
        {"no token", TokenForm::Display, kTokenNone, nullptr},
        {"<<open only", TokenForm::Display, kTokenNone, nullptr},
        {"a>> <<", TokenForm::Display, kTokenNone, nullptr},
    };
    for (const ScanCase& c : cases) {
        const char *s = nullptr, *e = nullptr;
        EXPECT_EQ(TextScanToken(c.text, &s, &e, c.form), c.kind) << c.text;
        if (c.token) {
            // This has to stop the test, since building a string from a null start pointer on the
            // next line would be undefined.
            ASSERT_NE(s, nullptr) << c.text;
            EXPECT_EQ(std::string(s, e), c.token);
        } else {
            EXPECT_EQ(s, nullptr) << c.text;
        }
    }
}

// A date keyword matches as a prefix, and an empty string is a prefix of everything, so without a
// guard any token would count as a date. In the same way an empty page keyword would equal the
// empty name in "<<>>". Both must come out as ordinary fields.
TEST_F(TokenTest, UnloadedKeywordsMatchNothing) {
    SetKeywords("", "", "");
    const char *s, *e;
    EXPECT_EQ(TextScanToken("<<anything>>", &s, &e, TokenForm::Display), kTokenField);
    EXPECT_EQ(TextScanToken("<<>>", &s, &e, TokenForm::Display), kTokenField);
}

// The keywords come from the language bundle's strings 640-642.
class KeywordBundleTest : public CoreTest {};

TEST_F(KeywordBundleTest, TheBundleGivesTheDatePageAndTimeKeywords) {
    app::LoadTextKeywords(&app::App().textKeywords);
    EXPECT_STREQ(app::App().textKeywords.date, "Date");
    EXPECT_STREQ(app::App().textKeywords.page, "Page");
    EXPECT_STREQ(app::App().textKeywords.time, "Time");
    const char *s, *e;
    EXPECT_EQ(TextScanToken("<<Ready>>", &s, &e, TokenForm::Display), kTokenField);
    EXPECT_EQ(TextScanToken("<<Record>>", &s, &e, TokenForm::Display), kTokenField);
    EXPECT_EQ(TextScanToken("<<Date>>", &s, &e, TokenForm::Display), kTokenDate);
    EXPECT_EQ(TextScanToken("<<Page>>", &s, &e, TokenForm::Display), kTokenPage);
}

// A document of two fields and one record.
class FakeFields : public TextFieldSource {
public:
    // The ids appear in hexadecimal inside stored tokens, so field 0x12 is written "<<12\t1\t0>>".
    // The date and time ids are not in these maps; Value answers for them separately.
    std::map<uint32_t, std::string> names{{0x12, "ORDNO"}, {0x13, "NOTE"}};
    std::map<uint32_t, std::string> values{{0x12, "1001"}, {0x13, ""}};
    bool FieldExists(uint32_t id) override { return names.count(id) != 0; }
    // at() throws for an id that is not in the map, so a caller has to ask FieldExists first. The
    // "<<99\t1\t0>>" row below depends on that order to leave its token as it stands.
    std::string DisplayName(uint32_t id) override { return names.at(id); }
    // Compares the names one by one and gives 0 for an unknown one, so 0 cannot serve as a field's
    // id here.
    uint32_t IdOfName(const std::string& name) override {
        for (const auto& [id, n] : names)
            if (n == name) return id;
        return 0;
    }
    // The format is appended to the value so that a test can see which one arrived: field 0x12
    // with format 5 gives "1001/5", with format 0 just "1001". Field 0x13 with format 0 gives an
    // empty string, which the line-removal rows need. The time ignores its format.
    std::string Value(uint32_t id, uint16_t format) override {
        if (id == kDateFieldId) return "16.12.2026/" + std::to_string(format);
        if (id == kTimeFieldId) return "06:00";
        return values.at(id) + (format ? "/" + std::to_string(format) : "");
    }
    int PageNumber() override { return 3; }
    // The selection test sees this type as a bit position: ORDNO's 1 becomes mask 0x2 and NOTE's 0
    // becomes 0x1. The date shows up there as 0x4, although this method would answer 0 for its id.
    int ValueType(uint32_t id) override { return id == 0x12 ? 1 : 0; }
};

// The flags are the return value expected from the rewrite, checked beside the text it produces.
struct RewriteCase {
    const char* in;
    int op;
    const char* out;
    uint32_t flags;
};

TEST_F(TokenTest, RewritingConvertsEveryTokenBetweenTheForms) {
    FakeFields fields;
    FieldRefTable table;
    // Gives ORDNO two instances, number 1 with format 0 and number 2 with format 5. A display
    // token carries at most the instance, so "<<ORDNO\t2>>" can become "<<12\t2\t5>>" only by
    // looking up the 5 here.
    FieldRefAdd(&table, 0x12, 0, 1);
    FieldRefAdd(&table, 0x12, 5, 2);
    // In these rows 0x20 comes back when no token could be converted and 0x22 as soon as one was,
    // even if another stays, as "<<X>>" does. An unknown name is left alone without an instance,
    // but with one it is still rewritten, under the id aaaaaaaa and format 0.
    const RewriteCase cases[] = {
        {"No <<ORDNO>> and <<ORDNO\t2>>", kRewriteDisplayToStored, "No <<12\t1\t0>> and <<12\t2\t5>>", 0x22},
        {"<<Date>> p<<Page>> <<Time>>", kRewriteDisplayToStored, "<<7eee0000\t1\t0>> p<<#>> <<7eef0000\t1\t0>>", 0x22},
        {"<<NOPE>> stays", kRewriteDisplayToStored, "<<NOPE>> stays", 0x20},
        {"<<NOPE\t2>>", kRewriteDisplayToStored, "<<aaaaaaaa\t2\t0>>", 0x22},
        {"<<12\t1\t0>>,<<12\t2\t5>>,<<#>>", kRewriteStoredToDisplay, "<<ORDNO>>,<<ORDNO\t2>>,<<Page>>", 0x22},
        {"<<99\t1\t0>>", kRewriteStoredToDisplay, "<<99\t1\t0>>", 0x20},  // no such field
        {"<<12\t0\t0>>", kRewriteStoredToDisplay, "<<12\t0\t0>>", 0x20},  // no instance
        {"Order <<12\t1\t0>> p<<#>>", kRewriteStoredToValues, "Order 1001 p3", 0x22},
        {"<<12\t2\t5>>", kRewriteStoredToValues, "1001/5", 0x22},
        {"<<7eee0000\t1\t4>>", kRewriteStoredToValues, "16.12.2026/4", 0x22},
        {"A\n\t<<13\t1\t0>>\r\nB", kRewriteStoredToValues, "A\nB", 0x22},  // empty value's line removed
        {"A\nx <<13\t1\t0>>\nB", kRewriteStoredToValues, "A\nx \nB", 0x22},   // not alone: only the token
        {"A\n<<13\t1\t0>>", kRewriteStoredToValues, "A", 0x22},
        {"on <<DATE>> at <<X>>", kRewriteLegacyDates, "on <<7eee0000\t1\t9>> at <<X>>", 0x22},
        {"<<12-1-0>> x-y", kRewriteLegacySeparators, "<<12\t1\t0>> x-y", 0x22},
        {"<<a<<12\t1\t0>>", kRewriteStoredToValues, "<<a1001", 0x22},
    };
    for (const RewriteCase& c : cases) {
        std::string out;
        // The 9 is the format for converted legacy dates; among these rows it surfaces only in
        // "<<7eee0000\t1\t9>>". A display-form date gets format 0 instead.
        EXPECT_EQ(TextRewriteTokens(c.in, c.op, &fields, &table, 9, &out), c.flags) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST_F(TokenTest, TwoFormatsOfOneFieldKeepTheirFormatsThroughAnEdit) {
    FakeFields fields;
    const std::string stored = "<<12\t1\t0>> <<12\t2\t5>>";
    // Built from the stored text before the edit, because the display form drops the formats and
    // this table is then the only place that still knows instance 2 had format 5.
    FieldRefTable table = FieldRefTableBuild(stored.c_str());
    std::string display, back;
    // No table is needed in this direction: a stored token already holds its id, instance and
    // format. Instance 1 is left out of the display form, and higher ones follow the name after a
    // TAB.
    TextRewriteTokens(stored, kRewriteStoredToDisplay, &fields, nullptr, 0, &display);
    EXPECT_EQ(display, "<<ORDNO>> <<ORDNO\t2>>");
    TextRewriteTokens(display, kRewriteDisplayToStored, &fields, &table, 0, &back);
    EXPECT_EQ(back, stored);
}

// The references of a selection for the format dialog: their value types
// and their common format (0 once two differ, the scan stopping there);
// tokens that end past the selection, page numbers and plain text do not
// count.
TEST_F(TokenTest, ASelectionsReferencesGiveTheirTypesAndCommonFormat) {
    FakeFields fields;
    const std::string text = "<<ORDNO>> x <<NOTE>> <<Date>> <<Page>> <<ORDNO\t2>>";
    FieldRefTable table;
    FieldRefAdd(&table, 0x12, 3, 1);
    FieldRefAdd(&table, 0x13, 3, 1);
    FieldRefAdd(&table, kDateFieldId, 3, 1);
    FieldRefAdd(&table, 0x12, 5, 2);
    // The offset of the space before "<<Page>>", which is also one past the end of the date token.
    // Selection ends are exclusive, so the date is still wholly inside.
    const size_t dateEnd = text.find("<<Page>>") - 1;
    const struct {
        // Offsets into the text, the end exclusive. A token counts when its end lies inside the
        // selection, even if its start does not: from 2, the rest of "<<ORDNO>>" is no longer a
        // token, but NOTE after it counts. The mask has one bit for each kind of value found.
        size_t from, to;
        uint16_t mask, format;
    } cases[] = {
        {0, text.size(), 0x7, 0},           // the second ORDNO's format differs
        {0, dateEnd, 0x7, 3},               // ORDNO (type 1), NOTE (type 0), the date
        {0, text.find("NOTE"), 0x2, 3},     // NOTE ends past the selection
        {2, text.find("<<Date"), 0x1, 3},   // from inside the first token
        {text.find("<<Page"), text.find(" <<ORDNO\t2"), 0, 0},
        {text.find("<<ORDNO\t2"), text.size(), 0x2, 5},
        {9, 12, 0, 0},                      // " x "
        {4, 4, 0, 0},                       // empty
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a call that returns without setting the format
        // fails even where the answer is 0.
        uint16_t format = 99;
        EXPECT_EQ(TextSelectionFieldInfo(text, c.from, c.to, &fields, table, &format), c.mask) << c.from << "-" << c.to;
        EXPECT_EQ(format, c.format) << c.from << "-" << c.to;
    }
}

// A new format for selected references: each use moves to the instance of
// that format, and a token whose instance changes is rewritten.
TEST_F(TokenTest, ANewFormatMovesTheSelectedReferencesToItsInstance) {
    FakeFields fields;
    const std::string text = "<<ORDNO>> and <<ORDNO\t2>>";
    // Made from the stored form of the same text, so each instance begins with exactly one use.
    // Moving a single token is therefore enough to empty its instance.
    FieldRefTable table = FieldRefTableBuild("<<12\t1\t0>> and <<12\t2\t5>>");
    // The first takes the second's format: it becomes the second's instance.
    std::vector<TokenEdit> edits = TextUpdateFieldRefs(text, 0, 9, &fields, &table, 5);
    ASSERT_EQ(edits.size(), 1u);
    // An edit gives the range to replace in the text as it was: the 9 characters of "<<ORDNO>>"
    // give way to the 11 of "<<ORDNO\t2>>".
    EXPECT_EQ(edits[0].start, 0u);
    EXPECT_EQ(edits[0].length, 9u);
    EXPECT_EQ(edits[0].text, "<<ORDNO\t2>>");
    // The last argument is the instance and the result its format, with -1 for an instance that is
    // not in use. Format 0 is valid, so it cannot stand for "not found".
    EXPECT_EQ(FieldRefFind(table, 0x12, 2), 5);
    EXPECT_EQ(FieldRefFind(table, 0x12, 1), -1) << "instance 1 has no use left";

    // Both take a third format: the first keeps instance 1, the second joins it.
    table = FieldRefTableBuild("<<12\t1\t0>> and <<12\t2\t5>>");
    edits = TextUpdateFieldRefs(text, 0, text.size(), &fields, &table, 7);
    ASSERT_EQ(edits.size(), 1u);
    // The second token starts at 14, after 9 characters of token and 5 of " and ". The first needs
    // no edit: its instance changes format but keeps its number, so its display text stays the
    // same.
    EXPECT_EQ(edits[0].start, 14u);
    EXPECT_EQ(edits[0].length, 11u);
    EXPECT_EQ(edits[0].text, "<<ORDNO>>");
    EXPECT_EQ(FieldRefFind(table, 0x12, 1), 7);
    EXPECT_EQ(FieldRefFind(table, 0x12, 2), -1);
    // An unknown name and a page number have no instance to move, so selecting all 17 characters
    // yields no edits.
    EXPECT_TRUE(TextUpdateFieldRefs("<<NOPE>> <<Page>>", 0, 17, &fields, &table, 7).empty());
}

TEST(FieldRefTable, InstancesUsesAndFreeEntries) {
    FieldRefTable t;
    EXPECT_EQ(FieldRefNextInstance(t, 7), 1);
    // Add returns the instance it used. Left to choose, it reuses the one that already has the
    // format and counts one more use, or else takes the next free number.
    EXPECT_EQ(FieldRefAdd(&t, 7, 0), 1);
    EXPECT_EQ(FieldRefAdd(&t, 7, 0), 1) << "the same format shares its instance";
    EXPECT_EQ(FieldRefAdd(&t, 7, 4), 2);
    EXPECT_EQ(FieldRefFind(t, 7, 2), 4);
    // With instance 0 the search goes the other way: it looks for the format, here 4, and returns
    // the instance that has it.
    EXPECT_EQ(FieldRefFind(t, 7, 0, 4), 2);
    EXPECT_EQ(FieldRefFind(t, 8, 1), -1);
    // Format 0 was added twice, so it takes two releases before instance 1 disappears.
    FieldRefRelease(&t, 7, 1);
    EXPECT_EQ(FieldRefFind(t, 7, 1), 0) << "one use is left";
    FieldRefRelease(&t, 7, 1);
    EXPECT_EQ(FieldRefFind(t, 7, 1), -1);
    EXPECT_EQ(FieldRefNextInstance(t, 7), 1) << "below the smallest instance left";
    EXPECT_EQ(FieldRefAdd(&t, 9, 3), 1);
    // Two entries are left, field 7 with instance 2 and field 9 with instance 1. A freed entry
    // stays in the table for reuse, so the size does not show how many references were ever added.
    EXPECT_EQ(t.size(), 2u) << "the freed entry is taken again";
}

TEST(TextPlain, FlagsAndCarriageReturns) {
    EXPECT_EQ(TextPlainFlags("plain"), 0);
    EXPECT_EQ(TextPlainFlags("a\tb"), 0x4);
    // A page number sets only the token bit 0x20, while a field reference also sets 0x2. A TAB
    // outside any token adds 0x4.
    EXPECT_EQ(TextPlainFlags("<<#>>"), 0x20);
    EXPECT_EQ(TextPlainFlags("<<12\t1\t0>>"), 0x22) << "a token's own TABs are not tab stops";
    EXPECT_EQ(TextPlainFlags("x\t<<12\t1\t0>>"), 0x26);
    // A carriage return goes only when a line feed follows it; one in the middle of a line or at
    // the end of the text stays.
    EXPECT_EQ(TextRemoveCarriageReturns("a\r\nb\rc\r"), "a\nb\rc\r");
}

// Streams written by hand from the layouts' tables.
struct StreamWriter {
    StreamBytes b;
    // Keeps the low eight bits only, which lets u16 and u32 pass whole values down. Returning the
    // writer allows a record to be written as one chain.
    StreamWriter& u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
    // Low byte first, whatever the machine's own byte order: 0x1234 is stored as 34 12.
    StreamWriter& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    StreamWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    StreamWriter& raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    StreamWriter& name(const char* s) {
        // Names take up 32 bytes whatever their length. The array starts zeroed and the copy stops
        // at 31 characters, so the unused part is zero and the last byte is always a NUL.
        char n[32] = {};
        std::strncpy(n, s, sizeof n - 1);
        return raw(n, sizeof n);
    }
    StreamWriter& zeros(size_t n) { b.insert(b.end(), n, uint8_t{0}); return *this; }
};

// Writes the 16-byte head, then the version at offset 16, the text length at 18 and the text at
// 22. The length leaves out the NUL, but the NUL is written. For "Hi there" the records' size
// field therefore lands at 16 + 6 + 9 = 31, the sum the damage tests use.
StreamWriter StreamStart(uint16_t version, const char* text, uint16_t flags = 0x13) {
    StreamWriter w;
    w.u16(1).u16(flags).u16(100).u16(20).zeros(8);
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    w.u16(version).u32(n).raw(text, n + 1);
    return w;
}

constexpr uint8_t kEight[8] = {'a', 'b', 'c', 'd', 'e', 'f', '0', '0'};

void TabStops(StreamWriter& w) {
    // Three bytes for each stop, 42 in all, which with the 24 bytes before them make up the
    // 66-byte record, or 56 with the 14 bytes of the 205/211 layout.
    for (uint32_t i = 1; i <= 14; ++i) w.u8(1).u16(720 * i);
}
void OldWide(StreamWriter& w) {
    // Numbers the bytes 1 to 24, so a comparison shows which ones a conversion kept, moved or
    // cleared.
    for (uint32_t i = 1; i <= 24; ++i) w.u8(i);
}
// The 24-byte record after the old layouts' rebuild.
void RebuiltWide(StreamWriter& w) {
    // The bytes that survive keep their places: 3, 4, 9 to 16 and 21 to 24. The others become
    // zero, and the record is still 24 bytes long.
    w.zeros(2).u8(3).u8(4).zeros(4);
    for (uint32_t i = 9; i <= 16; ++i) w.u8(i);
    w.zeros(4);
    for (uint32_t i = 21; i <= 24; ++i) w.u8(i);
}
// The current records every golden converts to.
void CurrentRecords(StreamWriter& w, bool rebuiltWide) {
    // Twenty bytes for the run. The values are chosen to expose a wrong conversion: 0xFFFFFFFD is
    // -3, which the 205/211 stream stores in 16 bits as 0xFFFD, so widening it without its sign
    // would give 0x0000FFFD.
    w.u16(0x0101).u16(0).u16(2).u32(0xFFFFFFFD).u32(0x11223344).u16(1).u16(0x5566).u8(0x77).u8(0x88);
    w.u32(0xFFFFFFFF).u32(2).u32(3).u32(4).u32(5).raw(kEight, 8).name("Arial").u8(0);
    w.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
    w.u16(0xC000).u32(10).u32(0xFFFFFFEC).u32(30).u32(40).u32(50).u16(0x0909);
    TabStops(w);
    if (rebuiltWide) RebuiltWide(w);
    else OldWide(w);
}
StreamBytes CurrentStream(const char* text, bool rebuiltWide, uint16_t flags = 0x13) {
    StreamWriter w = StreamStart(301, text, flags);
    // The size field covers what follows it but not itself: the record bytes plus 20 for six
    // 16-bit counts and eight zero bytes. The older streams have five counts, so they add 18.
    w.u32(20 + 61 + 6 + 66 + 24 + 20).u16(1).u16(1).u16(0).u16(1).u16(1).u16(1).zeros(8);
    CurrentRecords(w, rebuiltWide);
    return w.b;
}

// The size can be overridden while the records stay the same, so a test can make the two disagree.
// By default they add up to 170.
StreamBytes Version211(uint32_t sizeField = 16 + 50 + 6 + 56 + 24 + 18) {
    StreamWriter w = StreamStart(211, "Hi there");
    // The filler after the counts is deliberately not zero: the current stream has zeros there, so
    // copying it across would fail the comparison.
    w.u32(sizeField).u16(1).u16(1).u16(1).u16(1).u16(1).u32(0xEEEEEEEE).u32(0xEEEEEEEE);
    w.u16(0x0101).u16(0).u16(2).u16(0xFFFD).u32(0x11223344).u16(0x5566).u8(0x77).u8(0x88);
    w.u16(0xFFFF).u16(2).u16(3).u16(4).u16(5).raw(kEight, 8).name("Arial");
    w.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
    w.u16(0xC000).u16(10).u16(0xFFEC).u16(30).u16(40).u16(50).u16(0x0909);
    TabStops(w);
    OldWide(w);
    return w.b;
}

// Already has the wide fields but lacks the 16-bit 1 in the run, which is 18 bytes long here and
// 20 in the B variant. Both carry version 250, so the version alone cannot tell them apart; their
// size fields are 193 and 195.
StreamBytes Version250A() {
    StreamWriter w = StreamStart(250, "Hi there");
    w.u32(18 + 61 + 6 + 66 + 24 + 18).u16(1).u16(1).u16(1).u16(1).u16(1).zeros(8);
    w.u16(0x0101).u16(0).u16(2).u32(0xFFFFFFFD).u32(0x11223344).u16(0x5566).u8(0x77).u8(0x88);
    w.u32(0xFFFFFFFF).u32(2).u32(3).u32(4).u32(5).raw(kEight, 8).name("Arial").u8(0);
    w.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
    w.u16(0xC000).u32(10).u32(0xFFFFFFEC).u32(30).u32(40).u32(50).u16(0x0909);
    TabStops(w);
    OldWide(w);
    return w.b;
}

StreamBytes Version250B() {
    StreamWriter w = StreamStart(250, "Hi there");
    w.u32(20 + 61 + 6 + 66 + 24 + 18).u16(1).u16(1).u16(1).u16(1).u16(1).zeros(8);
    w.u16(0x0101).u16(0).u16(2).u32(0xFFFFFFFD).u32(0x11223344).u16(1).u16(0x5566).u8(0x77).u8(0x88);
    w.u32(0xFFFFFFFF).u32(2).u32(3).u32(4).u32(5).raw(kEight, 8).name("Arial").u8(0);
    w.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
    w.u16(0xC000).u32(10).u32(0xFFFFFFEC).u32(30).u32(40).u32(50).u16(0x0909);
    TabStops(w);
    OldWide(w);
    return w.b;
}

// An empty result means that nothing was written, which happens on a refusal but also when the
// conversion succeeds with nothing to do. The status is therefore checked here as well.
StreamBytes ConvertStream(const StreamBytes& in, StreamLayout from, uint32_t doc, int expect = kStreamDone) {
    StreamBytes out;
    EXPECT_EQ(TextStreamConvert(in.data(), in.size(), from, doc, &out), expect);
    return out;
}

TEST(TextStream, OldVersionsConvertByteForByteToTheCurrentOne) {
    EXPECT_EQ(ConvertStream(Version211(), StreamLayout::Old, 0), CurrentStream("Hi there", true));
    StreamBytes v205 = Version211();
    // Offset 16 is the low byte of the version. 205 and 211 both fit in it, so this one byte turns
    // the stream into version 205 with the same layout.
    v205[16] = 205;
    EXPECT_EQ(ConvertStream(v205, StreamLayout::Old, 0), CurrentStream("Hi there", true));
    EXPECT_TRUE(TextStreamIsLayoutA(Version250A().data(), Version250A().size()));
    EXPECT_EQ(ConvertStream(Version250A(), StreamLayout::A, kDocFormatStreamsAB), CurrentStream("Hi there", true));
    EXPECT_FALSE(TextStreamIsLayoutA(Version250B().data(), Version250B().size()));
    EXPECT_TRUE(ConvertStream(Version250B(), StreamLayout::A, kDocFormatStreamsAB).empty()) << "left for layout B";
    // Layout B keeps its 24-byte record as it was, while the 205/211 streams and layout A get
    // theirs rebuilt.
    EXPECT_EQ(ConvertStream(Version250B(), StreamLayout::B, kDocFormatStreamsAB), CurrentStream("Hi there", false));
    // Already current, or not for this document.
    EXPECT_TRUE(ConvertStream(CurrentStream("x", true), StreamLayout::Old, 0).empty());
    ConvertStream(Version250B(), StreamLayout::B, kDocFormatStreamsAB - 1, kStreamNotApplicable);
    ConvertStream(Version250A(), StreamLayout::Old, 0, kStreamRefused);
    // A plain block is left alone.
    StreamWriter plain;
    // The zeroed head has no stream flag, so the text after it must not be taken for a version and
    // a length.
    plain.zeros(16).raw("plain", 6);
    EXPECT_TRUE(ConvertStream(plain.b, StreamLayout::Old, 0).empty());
}

TEST(TextStream, RepairDropsTheRunPastTheTextAndEveryRunAfterIt) {
    StreamWriter w = StreamStart(301, "abcd");
    w.u32(4 * 20 + 20).u16(4).zeros(10).zeros(8);
    // Each pair is a start and a length. The second run ends at 5, one past the four letters, and
    // is kept, so the NUL counts as part of the text. The last one would fit by itself but goes
    // because it follows the bad one.
    const uint16_t runs[][2] = {{0, 2}, {2, 3}, {3, 3}, {0, 1}};  // the third ends two past the text
    for (const auto& r : runs) w.u16(0).u16(r[0]).u16(r[1]).zeros(14);
    StreamWriter want = StreamStart(301, "abcd");
    // The size field and the run count must shrink with the runs: 2 * 20 + 20 = 60 instead of 100.
    want.u32(2 * 20 + 20).u16(2).zeros(10).zeros(8);
    for (int i = 0; i < 2; ++i) want.u16(0).u16(runs[i][0]).u16(runs[i][1]).zeros(14);
    EXPECT_EQ(ConvertStream(w.b, StreamLayout::Current, kDocFormatStreamsCurrent + 1), want.b);
    ConvertStream(Version211(), StreamLayout::Current, kDocFormatStreamsCurrent + 1, kStreamRefused);
}

// What a damaged block turns into.
StreamBytes TextOnlyBlock(const char* text, uint16_t flags) {
    StreamWriter w;
    w.u16(1).u16(flags).u16(100).u16(20).zeros(8).raw(text, std::strlen(text) + 1);
    return w.b;
}

TEST(TextStream, DamagedStreamsKeepTheirTextOnly) {
    // Starting from 0x3F shows which flags outlive the loss of the stream: 0x22 remains. The same
    // holds for 0x13 below, which leaves 0x02.
    StreamBytes lengthDiffers = CurrentStream("Hi there", true, 0x3F);
    lengthDiffers[18] = 5;
    StreamBytes runsPastBlock = CurrentStream("Hi there", true, 0x3F);
    runsPastBlock[16 + 6 + 9 + 4] = 0xFF;  // the run count
    StreamBytes sizeOff = CurrentStream("Hi there", true, 0x3F);
    sizeOff[16 + 6 + 9] += 1;
    StreamBytes noNul = CurrentStream("Hi there", true, 0x3F);
    // Cuts the block after "Hi t". The text then ends where the block does, and the result gets a
    // NUL of its own.
    noNul.resize(16 + 6 + 4);
    StreamBytes headerCut = CurrentStream("Hi there", true, 0x3F);
    headerCut.resize(16 + 6 + 9 + 10);
    const struct {
        const char* what;
        StreamBytes in;
        const char* text;
    } cases[] = {
        {"stored length differs", lengthDiffers, "Hi there"},
        {"run count past the block", runsPastBlock, "Hi there"},
        {"size field does not add up", sizeOff, "Hi there"},
        {"text without its NUL", noNul, "Hi t"},
        {"record header cut", headerCut, "Hi there"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertStream(c.in, StreamLayout::Current, kDocFormatStreamsCurrent + 1), TextOnlyBlock(c.text, 0x22)) << c.what;
    // A 205/211 stream with counts past the block (its size field agreeing).
    StreamBytes oldPast = Version211(0xFF * 16 + 50 + 6 + 56 + 24 + 18);
    // The size field was computed for 255 runs, so it agrees with this count. Only a comparison
    // with the block's real length can find the fault.
    oldPast[16 + 6 + 9 + 4] = 0xFF;
    EXPECT_EQ(ConvertStream(oldPast, StreamLayout::Old, 0), TextOnlyBlock("Hi there", 0x02));
    // Shorter than the 16-byte head, so there is no text to save and the call refuses.
    StreamBytes shortBlock(10, 0);
    ConvertStream(shortBlock, StreamLayout::Old, 0, kStreamRefused);
}

struct ReadCase {
    const char* what;
    StreamBytes in;
    uint32_t doc;
    StreamBytes want;
};

TEST(TextStream, ReadingABlockMakesItsStreamCurrentOrEmpty) {
    // On reading, a stream that cannot be used becomes 18 zero bytes: its head and text go too,
    // unlike in the direct conversion above, which saves the text.
    StreamBytes empty(18, 0);
    StreamBytes unknown = CurrentStream("Hi there", true);
    unknown[16] = 0xE7;  // version 999
    unknown[17] = 0x03;
    // The document's version decides what is accepted: layout B is converted for 0x80000110 but
    // emptied for 0x80000050. A size of 171 is one more than the records add up to.
    const ReadCase cases[] = {
        {"211 in an old document", Version211(), 0x80000050, CurrentStream("Hi there", true)},
        {"211 with a bad size", Version211(171), 0x80000050, empty},
        {"layout A", Version250A(), 0x80000110, CurrentStream("Hi there", true)},
        {"layout B", Version250B(), 0x80000110, CurrentStream("Hi there", false)},
        {"206-300 in a document before them", Version250B(), 0x80000050, empty},
        {"current", CurrentStream("Hi there", true), 0x80000200, CurrentStream("Hi there", true)},
        {"unknown version", unknown, 0x80000200, empty},
    };
    for (const ReadCase& c : cases) {
        void* block = views::TypeDataAlloc(c.in.size());
        std::memcpy(block, c.in.data(), c.in.size());
        // Takes the address of the pointer because the upgrade may put another block in its place.
        // From here on only the updated pointer may be read, measured and freed.
        TextStreamUpgradeOnRead(&block, c.doc);
        ASSERT_NE(block, nullptr) << c.what;
        const auto* p = static_cast<const uint8_t*>(block);
        EXPECT_EQ(StreamBytes(p, p + views::TypeDataSize(block)), c.want) << c.what;
        views::TypeDataFree(block);
    }
}

// Random damage to valid streams: never a read past the block (the
// sanitizer build watches), and what comes out is current or plain.
TEST(TextStream, FixedSeedDamageSmoke) {
    const StreamBytes seeds[] = {Version211(), Version250A(), Version250B(), CurrentStream("Hi there", true)};
    // The standard fixes this generator's output for a given seed, so a failing round comes back
    // on every run.
    std::mt19937 random(20261216);
    const StreamLayout layouts[] = {StreamLayout::Old, StreamLayout::A, StreamLayout::B, StreamLayout::Current};
    for (int i = 0; i < 20000; ++i) {
        StreamBytes b = seeds[random() % 4];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < edits; ++k) b[random() % b.size()] = static_cast<uint8_t>(random());
        // One block in four is cut to between 1 byte and its full length; it never becomes empty.
        if (random() % 4 == 0) b.resize(1 + random() % b.size());
        // Shrinking a vector keeps its larger allocation, where a read past the new end could go
        // unnoticed; the copy is allocated afresh.
        StreamBytes exact(b);  // sized to the block: a read past it is caught
        StreamBytes out;
        const int result = TextStreamConvert(exact.data(), exact.size(), layouts[random() % 4], 0x80000200, &out);
        ASSERT_TRUE(result == kStreamDone || result == kStreamRefused || result == kStreamNotApplicable);
        // Nothing to check when no output was written or only the text was kept. Otherwise a
        // second pass must succeed and return the same bytes.
        if (out.empty() || !(out[2] & kTextFlagStream)) continue;
        StreamBytes again;
        ASSERT_EQ(TextStreamConvert(out.data(), out.size(), StreamLayout::Current, 0x80000200, &again), kStreamDone);
        ASSERT_EQ(again, out) << "a converted stream is current and consistent";
    }
}

}  // namespace
}  // namespace objects
