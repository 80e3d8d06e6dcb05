// Item values into value images: the conversion matrix as one table, the
// text-copy rules, and reading a field from a document and from a summary.
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "driver_fixture.h"
#include "item_values.h"
#include "value_codec.h"
#include "vorlo_builder.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

// Copies the double's bits through memcpy, which avoids aliasing trouble, and stores them with
// Put64. Expect reads numbers back the same way with Get64, so input and output images share one
// byte order.
std::vector<uint8_t> Num(double d) {
    std::vector<uint8_t> v(8);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    bytes::Put64(v.data(), bits);
    return v;
}
// The arguments are date first, but the image holds the time at offset 0 and the date at offset 4.
// Passing kNoPart for either one makes a stamp that lacks that part.
std::vector<uint8_t> Stamp(uint32_t date, uint32_t time) {
    std::vector<uint8_t> v(8);
    bytes::Put32(v.data(), time);
    bytes::Put32(v.data() + 4, date);
    return v;
}
// Builds a 4-byte header with the entry count stored twice, then the entries back to back. Entry
// sizes are not checked, so callers pass 8-byte images from Num or Stamp; two of them give 4 + 16
// = 20 bytes.
std::vector<uint8_t> List8(const std::vector<std::vector<uint8_t>>& entries) {
    std::vector<uint8_t> v(4);
    bytes::Put16(v.data(), static_cast<uint32_t>(entries.size()));
    bytes::Put16(v.data() + 2, static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries) v.insert(v.end(), e.begin(), e.end());
    return v;
}
// Embedded zero bytes are kept, provided the caller builds the string with an explicit length, as
// the text break cases do.
std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// The expected image: blank, a number, a u32, a u16 or a text.
struct Want {
    // kUntouched still expects a leading 0 byte; it differs from the value kinds in that nothing
    // after that byte is compared.
    enum Kind { kBlank, kNumber, kWord, kShort, kText, kUntouched } kind;
    double number = 0;
    // Shared by kWord and kShort; the kind decides whether 32 or 16 bits of the output are
    // compared with it.
    uint32_t word = 0;
    std::string text;
};
Want Blank() { return {Want::kBlank, 0, 0, {}}; }
Want Number(double d) { return {Want::kNumber, d, 0, {}}; }
Want Word(uint32_t w) { return {Want::kWord, 0, w, {}}; }
Want Short(uint32_t w) { return {Want::kShort, 0, w, {}}; }
Want Txt(const std::string& t) { return {Want::kText, 0, 0, t}; }

class ItemValuesTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        StartWithClient();
        // A fatal assertion only leaves the function it is in, so steps added to SetUp belong
        // after this check.
        if (HasFatalFailure()) return;
    }
    // Value-initialization zeroes the members not set here. The length matters to the text cases,
    // where Expect also uses it as an upper bound.
    static FieldDescriptor Field(uint32_t type, uint32_t length = 0) {
        FieldDescriptor f{};
        f.valueType = type;
        f.declaredLength = length;
        return f;
    }
    // Byte 0 of an image is the blank indicator and the value starts at byte 1. For a blank, the
    // bytes behind the indicator are not examined.
    static void Expect(const std::string& what, const FieldDescriptor& field, const uint8_t* out, const Want& want) {
        SCOPED_TRACE(what);
        switch (want.kind) {
        case Want::kBlank:
            EXPECT_EQ(out[0], kBlankValue);
            return;
        case Want::kUntouched:
            EXPECT_EQ(out[0], 0);
            return;
        default:
            // Stops before a value is read from an image that is not marked as present. It leaves
            // only Expect, so the loop in ConversionMatrix goes on to the next case.
            ASSERT_EQ(out[0], 0);
        }
        if (want.kind == Want::kNumber) {
            double d;
            const uint64_t bits = bytes::Get64(out + 1);
            std::memcpy(&d, &bits, 8);
            EXPECT_EQ(d, want.number);
        } else if (want.kind == Want::kWord) {
            EXPECT_EQ(bytes::Get32(out + 1), want.word);
        } else if (want.kind == Want::kShort) {
            EXPECT_EQ(bytes::Get16(out + 1), want.word);
        } else {
            // Text must end in a zero byte that is not part of declaredLength, so an output buffer
            // needs declaredLength + 2 bytes: indicator, text and terminator.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 1)), want.text);
            EXPECT_LE(std::strlen(reinterpret_cast<const char*>(out + 1)), field.declaredLength);
        }
    }
};

// Lists give their first entry, not the smallest: the time list holding day + 1 and day yields day
// + 1. Fractions are dropped, so 730000.7 becomes date 730000. A boolean made from a number keeps
// its whole part, so 2.9 gives 2 rather than 1.
TEST_F(ItemValuesTest, ConversionMatrix) {
    struct Case {
        const char* what;
        FieldDescriptor field;
        uint16_t itemType;
        std::vector<uint8_t> value;
        Want want;
    };
    const uint32_t day = DayNumber(2024, 1, 2);
    std::vector<uint8_t> textLike = Text("hello");
    // Appends eight bytes of value 7, making 13 in all. The companion case with exactly 8 bytes
    // expects a blank, so an item of this type needs more than 8 bytes to yield text.
    textLike.insert(textLike.end(), 8, 7);
    // Declared lengths are chosen to hit the edges. A zero byte in text becomes CR LF only if both
    // fit: with length 3, "ab" plus two is 4, so the break is dropped and "c" follows directly.
    // List entries are joined with ";" while they fit whole: "a;bb" takes 4 of 5 and ";ccc" would
    // need 8, yet a first entry that is too long is cut. Times count hundredths of a second, so
    // 360000 * 13 + 6000 * 5 is 13:05.
    const Case cases[] = {
        {"number from number", Field(kFieldNumber), kTypeNumber, Num(12.5), Number(12.5)},
        {"number from summary type 0", Field(kFieldNumber), 0, Num(-3), Number(-3)},
        {"number from number list", Field(kFieldNumber), kTypeNumberList, List8({Num(3), Num(4)}), Number(3)},
        {"number from time", Field(kFieldNumber), kTypeTime, Stamp(day, 5000), Number(day)},
        {"number from time without date", Field(kFieldNumber), kTypeTime, Stamp(kNoPart, 5000), Blank()},
        {"number from readable text", Field(kFieldNumber), kTypeText, Text("42.5"), Number(42.5)},
        {"number from unreadable text", Field(kFieldNumber), kTypeText, Text("abc"), Blank()},
        {"number from formula", Field(kFieldNumber), kTypeFormula, Text("1"), Blank()},
        {"text from text", Field(kFieldText, 20), kTypeText, Text("M\xC3\xBCller"), Txt("M\xFCller")},
        {"text cut at a break", Field(kFieldText, 3), kTypeText, Text(std::string("abc\0d", 5)), Txt("abc")},
        {"text break as CR LF", Field(kFieldText, 10), kTypeText, Text(std::string("ab\0cd", 5)), Txt("ab\r\ncd")},
        {"text break without room", Field(kFieldText, 3), kTypeText, Text(std::string("ab\0cd", 5)), Txt("abc")},
        {"empty text", Field(kFieldText, 10), kTypeText, {}, Blank()},
        {"text from number", Field(kFieldText, 10), kTypeNumber, Num(3.25), Txt("3.25")},
        {"text from time", Field(kFieldText, 40), kTypeTime, Stamp(day, 360000 * 13 + 6000 * 5),
         Txt("2024-01-02 13:05:00.00")},
        {"text from time list", Field(kFieldText, 10), kTypeTimeList, List8({Stamp(day, kNoPart)}), Txt("2024-01-02")},
        {"text list joined within the length", Field(kFieldText, 5), kTypeTextList, EncodeTextList({"a", "bb", "ccc"}),
         Txt("a;bb")},
        {"text list first entry cut", Field(kFieldText, 2), kTypeTextList, EncodeTextList({"abcd", "e"}), Txt("ab")},
        {"text-like item", Field(kFieldText, 3), kItemTextLike, textLike, Txt("hel")},
        {"text-like item of 8 bytes", Field(kFieldText, 3), kItemTextLike, std::vector<uint8_t>(8, 1), Blank()},
        {"date from time", Field(kFieldDate), kTypeTime, Stamp(day, 100), Word(day)},
        {"date from time list", Field(kFieldDate), kTypeTimeList, List8({Stamp(day + 1, 0), Stamp(day, 0)}),
         Word(day + 1)},
        {"date from number", Field(kFieldDate), kTypeNumber, Num(730000.7), Word(730000)},
        {"date from text", Field(kFieldDate), kTypeText, Text("2024-01-02"), Word(day)},
        {"date from bad text", Field(kFieldDate), kTypeText, Text("soon"), Blank()},
        {"date of a time only", Field(kFieldDate), kTypeTime, Stamp(kNoPart, 100), Blank()},
        {"time from time", Field(kFieldTime), kTypeTime, Stamp(day, 4500), Word(4500)},
        {"time of a date only", Field(kFieldTime), kTypeTime, Stamp(day, kNoPart), Blank()},
        {"boolean from number", Field(kFieldBoolean), kTypeNumber, Num(2.9), Short(2)},
        {"boolean from number list", Field(kFieldBoolean), kTypeNumberList, List8({Num(1)}), Short(1)},
        {"boolean from empty text", Field(kFieldBoolean), kTypeText, {}, Short(0)},
        {"boolean from text", Field(kFieldBoolean), kTypeText, Text("x"), Short(1)},
        {"boolean from empty list", Field(kFieldBoolean), kTypeTextList, EncodeTextList({}), Short(0)},
        {"boolean from list", Field(kFieldBoolean), kTypeTextList, EncodeTextList({"y"}), Short(1)},
        {"boolean from a time", Field(kFieldBoolean), kTypeTime, Stamp(day, 0), Short(1)},
        {"memo gets nothing", Field(kFieldMemo), kTypeText, Text("long"), {Want::kUntouched, 0, 0, {}}},
        {"picture is blank", Field(kFieldPicture), kTypeComposite, Text("x"), Blank()},
    };
    for (const Case& c : cases) {
        uint8_t out[300];
        // The nonzero fill makes a missing write visible: an indicator that was never set reads
        // 0x55 and fails the checks for 0, including the memo case.
        std::memset(out, 0x55, sizeof out);
        // The size is passed separately because data() of an empty vector may be null; the empty
        // text cases rely on a length of 0.
        ConvertItemValue(c.field, c.value.data(), c.itemType, static_cast<uint32_t>(c.value.size()), out);
        Expect(c.what, c.field, out, c.want);
    }
}

TEST_F(ItemValuesTest, FieldsReadFromDocumentsAndSummaries) {
    Builder b(Globals().procedures);
    Handle db = 0;
    ASSERT_EQ(b.CreateDatabase(folder_ + "/values.vkb", "Values", db), 0);
    uint32_t id = 0;
    ASSERT_EQ(b.AddDocument(db, "F", {{"Name", std::string("A long name")}, {"Count", 3.0}}, id), 0);
    Handle doc = 0;
    ASSERT_EQ(Entry<DocOpenFn>(Globals().procedures, kSlotDocOpen)(db, id, 0, &doc), 0);
    uint8_t out[64];
    const FieldDescriptor text = ItemValuesTest::Field(kFieldText, 4);
    // This call and the next differ only in the fifth argument. With true the 11-character name is
    // refused for a length of 4 and returns -4; with false it is cut to "A lo" and returns 0.
    EXPECT_EQ(ReadFieldFromDocument(text, "Name", false, doc, true, out), -4);
    ASSERT_EQ(ReadFieldFromDocument(text, "Name", false, doc, false, out), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(out + 1), "A lo");
    // An absent item is not an error: the call returns 0 and the image is blank.
    ASSERT_EQ(ReadFieldFromDocument(ItemValuesTest::Field(kFieldBoolean), "Missing", false, doc, false, out), 0);
    EXPECT_EQ(out[0], kBlankValue);
    uint8_t unid[16];
    // Distinct ascending bytes expose the order used in the text form: each 8-byte half is written
    // in reverse, as uppercase hex, so it starts with 07 and the second half with 0F. Sixteen
    // bytes need 32 characters, hence the length of key.
    for (int i = 0; i < 16; ++i) unid[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(Entry<DocSetHeaderFn>(Globals().procedures, kSlotDocSetHeader)(doc, kHeaderUnid, unid), 0);
    const FieldDescriptor key = ItemValuesTest::Field(kFieldText, 32);
    // Reads through the same open handle that had its header set, with no save in between.
    ASSERT_EQ(ReadFieldFromDocument(key, "$VReprUNID", true, doc, false, out), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(out + 1), "07060504030201000F0E0D0C0B0A0908");
    Entry<DocCloseFn>(Globals().procedures, kSlotDocClose)(doc);

    // A summary: "Count" as a number.
    std::vector<uint8_t> summary(8);
    // The header fields are the total size at 0, the item count at 2, then the name length 5 and
    // the value length 10. The value length covers the 2-byte type as well as the 8-byte number.
    bytes::Put16(summary.data() + 2, 1);
    bytes::Put16(summary.data() + 4, 5);
    bytes::Put16(summary.data() + 6, 10);
    const std::string name = "Count";
    summary.insert(summary.end(), name.begin(), name.end());
    // The type goes in low byte first, directly after the name and ahead of the number.
    summary.push_back(kTypeNumber & 0xFF);
    summary.push_back(kTypeNumber >> 8);
    const auto seven = Num(7);
    summary.insert(summary.end(), seven.begin(), seven.end());
    // Filled in last, when the size is final: 8 + 5 + 10 = 23 bytes.
    bytes::Put16(summary.data(), static_cast<uint32_t>(summary.size()));
    ReadFieldFromSummary(ItemValuesTest::Field(kFieldNumber), "Count", false, summary.data(), nullptr, out);
    EXPECT_EQ(out[0], 0);
    ReadFieldFromSummary(ItemValuesTest::Field(kFieldNumber), "Other", false, summary.data(), nullptr, out);
    EXPECT_EQ(out[0], kBlankValue);
    // The summary holds only "Count", so this value has to come from the unid argument. The
    // ordinary lookups above pass null for it.
    ReadFieldFromSummary(key, "$VReprUNID", true, summary.data(), unid, out);
    EXPECT_STREQ(reinterpret_cast<const char*>(out + 1), "07060504030201000F0E0D0C0B0A0908");
    b.CloseDatabase(db);
}

// Lower results go with closer item types: a number list ranks 0 for a number field, while text
// ranks 2. A memo field gives -1, in line with the matrix, where it receives no converted value.
TEST_F(ItemValuesTest, ItemTypeOrderByFieldKind) {
    EXPECT_EQ(ItemTypeOrder(Field(kFieldNumber), kTypeText), 2);
    EXPECT_EQ(ItemTypeOrder(Field(kFieldNumber), kTypeNumberList), 0);
    EXPECT_EQ(ItemTypeOrder(Field(kFieldText), kTypeNumber), 1);
    EXPECT_EQ(ItemTypeOrder(Field(kFieldDate), kTypeText), 2);
    EXPECT_EQ(ItemTypeOrder(Field(kFieldMemo), kTypeText), -1);
}

}  // namespace
