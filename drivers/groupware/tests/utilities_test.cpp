// The driver's utilities: calendar, text order, quoting and escaping,
// universal-id texts, memory blocks and formula texts.
#include <array>
#include <cctype>
#include <cstring>

#include "driver_fixture.h"
#include "vorlo_records.h"

namespace {

using namespace lqvorlo;

// Day 1 is 1 January of year 1, and -1 stands for a date that does not exist. 1900 has no 29
// February while 1600 and 2000 do, which pins the century rule.
TEST(Calendar, DayNumbersAndDatesRoundTrip) {
    EXPECT_EQ(DayNumber(1, 1, 1), 1);
    struct Date {
        int y, m, d;
        bool valid;
    } dates[] = {
        {2000, 3, 1, true},  {2000, 2, 29, true}, {1900, 2, 29, false}, {2004, 2, 29, true},
        {2023, 2, 29, false}, {1999, 12, 31, true}, {0, 1, 1, false},    {2000, 13, 1, false},
        {2000, 0, 1, false},  {2000, 4, 31, false}, {2000, 1, 0, false},  {9999, 12, 31, true},
        {1600, 2, 29, true},  {1, 12, 31, true},
    };
    for (const Date& d : dates) {
        const int32_t n = DayNumber(d.y, d.m, d.d);
        if (!d.valid) {
            EXPECT_EQ(n, -1) << d.y << "-" << d.m << "-" << d.d;
            continue;
        }
        int32_t y = 0, m = 0, day = 0;
        ASSERT_TRUE(DateOfDayNumber(n, y, m, day)) << n;
        // Packing the date into one number, such as 20000301, compares year, month and day in a
        // single check.
        EXPECT_EQ(y * 10000 + m * 100 + day, d.y * 10000 + d.m * 100 + d.d);
    }
    // 29 February lies between the two dates, hence 2 and not 1; the next check counts the same
    // leap day over the whole year.
    EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2);
    EXPECT_EQ(DayNumber(2001, 1, 1) - DayNumber(2000, 1, 1), 366);
    int32_t y, m, d;
    EXPECT_FALSE(DateOfDayNumber(-1, y, m, d));
    // Every day of four centuries turns into a date and back.
    for (int32_t n = DayNumber(1899, 1, 1); n < DayNumber(2301, 1, 1); ++n) {
        ASSERT_TRUE(DateOfDayNumber(n, y, m, d));
        ASSERT_EQ(DayNumber(y, m, d), n);
    }
}

TEST(Calendar, TimesInHundredths) {
    // The last hundredth of a day: 23 * 360000 + 59 * 6000 + 59 * 100 + 99 = 8639999.
    EXPECT_EQ(TimeValue(23, 59, 59, 99), 8639999);
    EXPECT_EQ(TimeValue(0, 0, 0, 0), 0);
    // Four of the five sets go just one past the limit of a single part, and the last has a
    // negative hour; none may carry over into the next part.
    for (auto bad : {std::array<int, 4>{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 100}, {-1, 0, 0, 0}})
        EXPECT_EQ(TimeValue(bad[0], bad[1], bad[2], bad[3]), -1);
    int32_t h, m, s, c;
    TimeOfValue(TimeValue(13, 7, 45, 3), h, m, s, c);
    EXPECT_EQ(h * 1000000 + m * 10000 + s * 100 + c, 13074503);
    // A value beyond the day is held at the last hour and does not wrap: 99999999 / 360000 is 277,
    // which modulo 24 would give 13.
    TimeOfValue(99999999, h, m, s, c);
    EXPECT_EQ(h, 23);
}

TEST(TextOrder, CollationTableWhenTheClientCannotCompare) {
    // Without a procedure table there is no client to ask, so the built-in collation table
    // decides.
    Globals().procedures = nullptr;
    // Case breaks the tie between equal letters, small before capital, but both forms still come
    // before the next letter.
    EXPECT_LT(TextOrder("a", "A"), 0);
    EXPECT_LT(TextOrder("A", "b"), 0);
    EXPECT_LT(TextOrder("a", "b"), 0);
    EXPECT_EQ(TextOrder("abc", "abc"), 0);
    EXPECT_LT(TextOrder("ab", "abc"), 0);  // the shorter first
    EXPECT_GT(TextOrder("abc", "ab"), 0);
    EXPECT_LT(TextOrder("9", "a"), 0);
    EXPECT_LT(TextOrder("e", "\xE9"), 0);  // e before e-acute before f
    EXPECT_LT(TextOrder("\xE9", "f"), 0);
    // The result is the difference of the two letters' table values, here -1, and not merely a
    // sign.
    EXPECT_EQ(CollatedCompare("a", "A"), 0x2F - 0x30);
}

TEST(Quoting, FormulaLiteralsAndBackslashesFailWhenTheyDoNotFit) {
    char out[32];
    // The size counts the closing NUL. The last case needs two quotes, two plain letters, a
    // two-byte escape and the NUL, 7 bytes in all, so 6 are refused.
    struct Case {
        const char* text;
        size_t size;
        const char* quoted;  // null: refused
    } quotes[] = {
        {"plain", 32, "\"plain\""},
        {"say \"hi\"", 32, "\"say \\\"hi\\\"\""},
        {"a\\b", 32, "\"a\\\\b\""},
        {"", 3, "\"\""},
        {"abc", 6, "\"abc\""},    // quotes 2 + 3 + the NUL: just fits
        {"abc", 5, nullptr},
        {"a\"b", 6, nullptr},       // the escape does not fit
    };
    for (const Case& c : quotes) {
        // Filled with a letter first, so a missing NUL or a half-written result shows up. A
        // refused text must leave an empty string, not a cut one.
        std::memset(out, 'Z', sizeof out);
        const bool ok = QuoteForFormula(out, c.text, c.size);
        EXPECT_EQ(ok, c.quoted != nullptr) << c.text << " in " << c.size;
        if (c.quoted) EXPECT_STREQ(out, c.quoted);
        else EXPECT_STREQ(out, "");
    }
    // A text of three characters with one backslash becomes four plus the NUL, so 5 bytes fit and
    // 4 do not. With two backslashes it needs 8, one more than the 7 given.
    struct Doubling {
        const char* text;
        size_t size;
        const char* doubled;
    } doublings[] = {
        {"C:\\data\\x", 32, "C:\\\\data\\\\x"},
        {"none", 5, "none"},
        {"a\\b", 5, "a\\\\b"},
        {"a\\b", 4, nullptr},
        {"a\\b\\c", 7, nullptr},
    };
    for (const Doubling& d : doublings) {
        std::memset(out, 'Z', sizeof out);
        EXPECT_EQ(DoubleBackslashes(out, d.text, d.size), d.doubled != nullptr) << d.text;
        EXPECT_STREQ(out, d.doubled ? d.doubled : "");
    }
}

TEST(Texts, PathsSetsQuotesAndFormulaTexts) {
    std::string part;
    // A leading separator yields no empty part. The return value points at what is left, and null
    // means that the part just delivered was the last.
    const char* rest = NextPathPart("\\Server\\Folder", '\\', part);
    EXPECT_EQ(part, "Server");
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(NextPathPart(rest, '\\', part), nullptr);
    EXPECT_EQ(part, "Folder");
    EXPECT_STREQ(FileNameOfPath("C:\\a\\b.vkb"), "b.vkb");
    // A drive or server colon ends the directory part just as a backslash does.
    EXPECT_STREQ(FileNameOfPath("srv:x.vkb"), "x.vkb");
    EXPECT_STREQ(FirstOfSet("abc;d", ";,"), ";d");
    EXPECT_EQ(FirstOfSet("abc", ";"), nullptr);
    const char* text = "\"a=b\" a=b";
    // Offset 6 is the second a=b; the first sits inside the quotes at offset 1.
    EXPECT_EQ(FindOutsideQuotes(text, "a=b"), text + 6);
    EXPECT_EQ(FindOutsideQuotes("\"a=b\"", "a=b"), nullptr);
    EXPECT_STREQ(FindOutsideQuotes("\"a=b", "a=b"), "a=b");  // unbalanced: the first
    EXPECT_EQ(FindOutsideQuotes("\"x\\\"a=b\"", "a=b"), nullptr);  // an escaped quote does not close

    // Zero means equal and -1 different. Letter case is ignored outside quotes but counts inside
    // them, and the last argument limits how many characters are compared.
    EXPECT_EQ(FormulaTextsEqual("@IF(X=\"a\")", "@if(x=\"a\")", 10), 0);
    EXPECT_EQ(FormulaTextsEqual("@IF(X=\"A\")", "@if(x=\"a\")", 10), -1);
    EXPECT_EQ(FormulaTextsEqual("abc", "abd", 2), 0);
    // The two brackets differ only in the bit that separates capital from small letters (0x5B and
    // 0x7B), so folding by that bit alone would wrongly match them.
    EXPECT_EQ(FormulaTextsEqual("a[", "A{", 2), -1);  // '[' and '{' are not one letter
    // An escaped quote stays inside the quoted text.
    EXPECT_EQ(FormulaTextsEqual("F = \"a\\\"b\" & X", "f = \"a\\\"b\" & x", 14), 0);
    EXPECT_EQ(FormulaTextsEqual("F = \"a\\\"b\" & X", "f = \"a\\\"B\" & x", 14), -1);
    EXPECT_EQ(AllowedInColumn("@DbLookup(\"\"; \"x\")"), 0);
    EXPECT_EQ(AllowedInColumn("\"@DbLookup\""), 0);  // quotes do not hide it
    // The search for the forbidden function respects letter case, so the small-letter spelling is
    // let through.
    EXPECT_EQ(AllowedInColumn("@dblookup"), 1);
    EXPECT_EQ(AllowedInColumn("Total * 2"), 1);

    EXPECT_EQ(AppendTimeSuffix("Due", "_Time"), "Due_Time");
    // For a name in parentheses the suffix goes inside the closing one.
    EXPECT_EQ(AppendTimeSuffix("(Due)", "_Time"), "(Due_Time)");
    // 30 letters and the 5 of the suffix would make 35; the result is held to 32.
    EXPECT_EQ(AppendTimeSuffix(std::string(30, 'n'), "_Time").size(), 32u);

    char number[8];
    uint16_t size = sizeof number;
    EXPECT_EQ(NumberText(number, &size, -1234567), 0xFFFF);  // 8 characters need 9 bytes
    // The size is passed by address, so it is set again before the second call. That number has 7
    // characters and with its NUL fills the 8 bytes exactly.
    size = sizeof number;
    EXPECT_EQ(NumberText(number, &size, -123456), 7);
    EXPECT_STREQ(number, "-123456");
}

TEST(Records, UniversalIdTextAndFieldInfo) {
    uint8_t unid[16];
    // Byte i becomes 0x11 * i, that is 00, 11, 22 up to FF, so each byte can be recognised in the
    // text. The text shows the two halves of eight bytes one after the other, each from its last
    // byte to its first.
    for (int i = 0; i < 16; ++i) unid[i] = static_cast<uint8_t>(0x10 * i + i);
    const std::string text = UnidText(unid);
    EXPECT_EQ(text, "7766554433221100FFEEDDCCBBAA9988");
    uint8_t back[16] = {};
    // Reading the text back must accept small hex digits as well.
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(UnidFromText(lower.c_str(), back));
    EXPECT_EQ(std::memcmp(back, unid, 16), 0);
    // Too short a text is refused, and so is one of full length with a single character that is no
    // hex digit.
    EXPECT_FALSE(UnidFromText("7766", back));
    EXPECT_FALSE(UnidFromText("G766554433221100FFEEDDCCBBAA9988", back));

    uint8_t buffer[200];
    // The size is 44 bytes whatever the texts, plus their lengths 5 + 1 + 3, so 53. The null text
    // adds nothing and gets length 0.
    const uint16_t size = PackFieldInfo(buffer, 1280, 7, 0x80, "Title", "x", 1, nullptr, 0, "v>1", 3);
    const auto* info = reinterpret_cast<const VorloFieldInfo*>(buffer);
    EXPECT_EQ(size, 44 + 5 + 1 + 3);
    EXPECT_STREQ(info->Name(), "Title");
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer) + info->validationOffset, "v>1");
    EXPECT_EQ(info->translationLength, 0);
}

TEST(Blocks, CarryTheirHandleAndResize) {
    auto* p = static_cast<uint8_t*>(AllocateBlock(10));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
    // The reported size takes in at least 4 bytes beyond the 10 asked for, as it does after the
    // resize.
    EXPECT_GE(BlockSize(p), 14u);
    std::memcpy(p, "keep", 4);
    // Resizing may move the block, so it takes the address of the pointer; the old pointer must
    // not be used afterwards.
    void* address = p;
    ASSERT_EQ(ResizeBlock(&address, 100000), 0);
    EXPECT_EQ(std::memcmp(address, "keep", 4), 0);
    EXPECT_GE(BlockSize(address), 100004u);
    // Resizing to zero frees the block and clears the pointer, so nothing is left to free here.
    ASSERT_EQ(ResizeBlock(&address, 0), 0);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(FreeBlock(nullptr), 0);
}

}  // namespace

namespace {

using namespace lqvorlo;

// With the client loaded its comparison answers (letter case ignored); the
// table decides only when the client cannot compare.
TEST_F(DriverTest, TextOrderAsksTheClientFirst) {
    uint32_t number = 1;
    ASSERT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), 0);
    EXPECT_EQ(TextOrder("a", "A"), 0);
    EXPECT_LT(TextOrder("abc", "ABD"), 0);
    EXPECT_GT(TextOrder("\xC9t\xE9", "ETE"), 0);  // accented letters after plain ones
    vorlo::ProcedureTable* loaded = Globals().procedures;
    // Only a copy loses its comparison entry; the loaded table stays whole. The global pointer
    // must be set back before this local copy goes out of scope.
    vorlo::ProcedureTable without = *loaded;
    without.entries[vorlo::kSlotCompareText] = nullptr;
    Globals().procedures = &without;
    EXPECT_LT(TextOrder("a", "A"), 0);
    Globals().procedures = loaded;
}

}  // namespace

#include "item_tables.h"

namespace {

using namespace lqvorlo;

// A table of three fields: Name (text), Due (date half), Due_Time (time half).
struct KeyFixture {
    // The field infos lie in this buffer and the table points into it and into the pointer array,
    // so the buffer must not grow and the fixture must not be copied.
    std::vector<uint8_t> infoBytes = std::vector<uint8_t>(512);
    VorloFieldInfo* infos[3] = {};
    VorloTable table{};
    VorloIndexSlot slot{};
    KeyFixture() {
        uint16_t at = 0;
        // Both halves of the date are packed under the one name "Due"; only the flag tells them
        // apart.
        const struct {
            const char* name;
            uint16_t type;
            uint32_t flags;
        } fields[] = {{"Name", 1280, 0}, {"Due", 1024, kFieldDateHalf}, {"Due", 1024, kFieldTimeHalf}};
        for (int i = 0; i < 3; ++i) {
            infos[i] = reinterpret_cast<VorloFieldInfo*>(&infoBytes[at]);
            at = static_cast<uint16_t>(at + PackFieldInfo(&infoBytes[at], fields[i].type, 0, fields[i].flags,
                                                          fields[i].name, nullptr, 0, nullptr, 0, nullptr, 0));
            // Rounds up to the next multiple of 8 so that each info starts aligned: the second one
            // ends at 48 + 47 = 95 and the third starts at 96.
            at = static_cast<uint16_t>((at + 7) & ~7);
        }
        table.head.fieldCount = 3;
        table.fieldInfos = infos;
        // Key fields are numbered from 1, and -1 ends the list.
        slot.keyFields[0] = 1;
        slot.keyFields[1] = 2;
        slot.keyFields[2] = 3;
        slot.keyFields[3] = -1;
    }
};

TEST(ItemTables, KeyItemsAndCopiedValues) {
    KeyFixture f;
    uint8_t* keys = KeyItemTable(f.table, f.slot);
    ASSERT_NE(keys, nullptr);
    std::vector<ItemTableEntry> entries;
    ASSERT_TRUE(DecodeItemTable(keys, BlockSize(keys) - 8, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Name");
    EXPECT_EQ(entries[1].name, "Due");
    EXPECT_EQ(entries[2].name, "");  // the time half that follows its date half
    EXPECT_TRUE(entries[0].value.empty());

    // Each value starts with its type word, low byte first: 0x00, 0x05 is 1280 (text) and 0x00,
    // 0x04 is 1024 (date). "name" is spelled small and comes second, so the lookup must ignore
    // case and position.
    const std::vector<uint8_t> source =
        EncodeItemTable({{"Other", {0, 5}}, {"name", {0x00, 0x05, 'A', 'd', 'a'}}, {"Due", {0x00, 0x04, 1, 2, 3, 4, 5, 6, 7, 8}}});
    ASSERT_EQ(CopyKeyValue(f.table, f.slot, 0, keys, source.data()), 0);
    ASSERT_EQ(CopyKeyValue(f.table, f.slot, 1, keys, source.data()), 0);
    ASSERT_TRUE(DecodeItemTable(keys, BlockSize(keys) - 8, entries));
    EXPECT_EQ(entries[0].value, (std::vector<uint8_t>{0x00, 0x05, 'A', 'd', 'a'}));
    // The type word and the eight bytes of the date are copied together, hence 10.
    EXPECT_EQ(entries[1].value.size(), 10u);
    // A source without a value (only its type word) removes the one held.
    const std::vector<uint8_t> empty = EncodeItemTable({{"Name", {0x00, 0x05}}});
    ASSERT_EQ(CopyKeyValue(f.table, f.slot, 0, keys, empty.data()), 0);
    ASSERT_TRUE(DecodeItemTable(keys, BlockSize(keys) - 8, entries));
    EXPECT_TRUE(entries[0].value.empty());
    // Removing one key's value must leave the value of the other key untouched.
    EXPECT_EQ(entries[1].value.size(), 10u);
    EXPECT_EQ(CopyKeyValue(f.table, f.slot, 5, keys, source.data()), -1);
    FreeBlock(keys);

    f.slot.keyFlags[0] = 0x8000;  // an expression key names no field here
    EXPECT_EQ(KeyItemTable(f.table, f.slot), nullptr);

    // Shorter rows are filled up with zeros and all 8 bytes are handed over. The first words are
    // 8, 3 and 20, and none of the three may decode.
    const uint8_t damaged[][8] = {{8, 0, 1, 0, 9, 0, 0, 0}, {3, 0, 0, 0}, {20, 0, 0, 0}};
    for (const auto& d : damaged) EXPECT_FALSE(DecodeItemTable(d, sizeof d, entries));
}

TEST(Files, AttachmentNamesEndInAtt) {
    std::string path, name;
    // Asserted because the substr calls below need a path of at least three characters.
    ASSERT_TRUE(AttachmentFileName(path, name));
    EXPECT_EQ(path.substr(path.size() - 3), "ATT");
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    EXPECT_NE(name[0], '~');
    // Only a name is chosen; no file is created under it.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

namespace {

TEST_F(DriverTest, FieldNamesLoseTheirQuotesAndMeetTheNameRules) {
    StartWithClient();
    // The last column is the name left in the buffer. An unclosed quote or an empty quoted name
    // leaves it unchanged, while "9 lives" loses its quotes even when the name is then refused.
    // Mode -1 accepts that same name, and 32 bytes is the longest length accepted.
    struct Case {
        const char* name;
        SlotWord mode;
        int result;
        const char* after;
    } cases[] = {
        {"\"Amount\"  ", 0, 0, "Amount"},
        {"\"", 0, -5013, "\""},
        {"\"Amount", 0, -5013, "\"Amount"},
        {"\"\"", 0, -5011, "\"\""},
        {"\"9 lives\"", static_cast<SlotWord>(-1), 0, "9 lives"},
        {"\"9 lives\"", 0, -5014, "9 lives"},
        {"9lives", 0, -5014, "9lives"},
        {"two words", 0, -5014, "two words"},
        {"Price$_2", 0, 0, "Price$_2"},
        {"Abcdefghijklmnopqrstuvwxyzabcdef", 0, 0, "Abcdefghijklmnopqrstuvwxyzabcdef"},
        {"Abcdefghijklmnopqrstuvwxyzabcdefg", 0, -5012, "Abcdefghijklmnopqrstuvwxyzabcdefg"},
        {"Abcdefghijklmnopqrstuvwxyzabcde\xE9", 0, -5012, "Abcdefghijklmnopqrstuvwxyzabcde\xE9"},  // 33 bytes once converted
        {"", 0, -5011, ""},
    };
    for (const Case& k : cases) {
        // The name is edited in place, so each case needs a writable copy.
        char name[64];
        std::snprintf(name, sizeof name, "%s", k.name);
        EXPECT_EQ(ChkFldName(17, 0, 0, name, k.mode, 0), k.result) << k.name;
        EXPECT_STREQ(name, k.after) << k.name;
    }
}

TEST(FieldTypes, WhichTypesMayChangeInEachMode) {
    // Types 0 to 6 in modes 0 to 3.
    const char* expected[] = {"1111110", "1111110", "0100101", "0000000"};
    // A string's row is the mode and the position in it the type: "0100101" says that in mode 2
    // the types 1, 4 and 6 may change.
    for (SlotWord mode = 0; mode < 4; ++mode) {
        std::string got;
        for (SlotWord type = 0; type <= 6; ++type) got += IsFieldTypeModifiable(0, type, mode) ? '1' : '0';
        EXPECT_EQ(got, expected[mode]) << mode;
    }
}

}  // namespace
