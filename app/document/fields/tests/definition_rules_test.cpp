// Size cells of the field grid and the questions before a stored field changes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "definition_rules.h"
#include "locale_settings.h"
#include "measurements.h"
#include "schema.h"
#include "test_documents.h"

using namespace fields;

namespace {

// Checks three decisions made when a field is defined: what a typed size cell means, whether a
// change to a stored field needs a question or a refusal, and whether a name is already taken. The
// size tests use this fixture, since they overwrite the process-wide locale record, which SetUp
// copies and TearDown puts back. The stored-change test passes plain values and needs no document.
// The name test builds a small document and supplies its own comparison in place of a data
// source's.
class DefinitionRules : public ::testing::Test {
protected:
    void SetUp() override { saved_ = app::Locale(); }
    void TearDown() override { app::Locale() = saved_; }
    app::LocaleRecord saved_;
};

struct SizeCase {
    char separator;
    const char* cell;
    int kind;
    int status, size, decimals;
    const char* shown;
};

// Decimals are read as a whole number, so "8.007" gives 7 and is shown as "8.7". A missing size
// counts as 1: ".2" becomes "1.2". Text fields drop the decimals and report -1. A refused cell may
// still carry its parsed size: "17" leaves 17, while "8..3" leaves 0.
TEST_F(DefinitionRules, SizeCellsGiveSizeDecimalsOrTheirMessage) {
    const SizeCase cases[] = {
        {'.', "8.3", kStringTypeNumber, 0, 8, 3, "8.3"},
        {'.', "8.007", kStringTypeNumber, 0, 8, 7, "8.7"},
        {'.', "8.3", kStringTypeText, 0, 8, -1, "8"},
        {'.', " 8 ", kStringTypeNumber, 0, 8, 0, "8.0"},
        {'.', "12", kStringTypeText, 0, 12, -1, "12"},
        {'.', ".2", kStringTypeNumber, 0, 1, 2, "1.2"},
        {',', "8,3", kStringTypeNumber, 0, 8, 3, "8,3"},
        {'.', "16", kStringTypeNumber, 0, 16, 0, "16.0"},
        {'.', "17", kStringTypeNumber, kSizeBad, 17, 0, "17.0"},
        {'.', "14.3", kStringTypeNumber, kSizeBad, 14, 3, "14.3"},
        {'.', "0", kStringTypeNumber, kSizeZeroNumber, 0, -1, "0"},
        {'.', "0", kStringTypeText, kSizeBad, 0, -1, "0"},
        {'.', "8..3", kStringTypeNumber, kSizeBad, 0, -1, "8..3"},
        {'.', "-1", kStringTypeNumber, kSizeBad, 0, -1, "-1"},
        {'.', "99999999999", kStringTypeText, kSizeBad, 0, -1, "99999999999"},
        {'.', "abc", kStringTypeText, kSizeBad, 0, -1, "abc"},
        {'.', "255", kStringTypeText, kSizeBad, 255, -1, "255"},
        {'.', "8.99", kStringTypeNumber, kSizeTooManyDecimals, 0, 99, "8.99"},
        {'.', "-", kStringTypeDate, 0, 8, -1, "-"},
        {'.', "-", kStringTypeNumber, kSizeBad, 0, -1, " "},
        {'.', "", kStringKindCalculated, 0, 0, -1, ""},
    };
    const TypeLimits limits;
    for (const SizeCase& c : cases) {
        // The separator drives both reading and the text shown, so it must be set before the call:
        // with ',' the cell "8,3" comes back as "8,3".
        app::Locale().decimalSep = c.separator;
        SizeCell cell;
        const int status = FieldSizeFromCell(c.cell, c.kind, limits, "-", &cell);
        EXPECT_EQ(status, c.status) << c.cell << " " << c.kind;
        // For the other two statuses the size column of the table is only a filler and is not
        // compared.
        if (status == 0 || status == kSizeBad) {
            EXPECT_EQ(cell.size, c.size) << c.cell;
        }
        EXPECT_EQ(cell.decimals, c.decimals) << c.cell;
        EXPECT_STREQ(cell.text, c.shown) << c.cell;
    }
    EXPECT_EQ(SizeMessage(kSizeBad), 33197);
    EXPECT_EQ(SizeMessage(kSizeTooManyDecimals), 33198);
    EXPECT_EQ(SizeMessage(kSizeZeroNumber), 33309);
}

TEST_F(DefinitionRules, DataSourcesWithoutNumberSizesTakeTheNoSizeText) {
    TypeLimits limits;
    // With no limit on number sizes, "-" becomes acceptable for a number and yields 8, the value
    // put in maxSize[0]. Under the default limits the same cell is refused.
    limits.numberMaxSize = kNoLimit;
    limits.maxSize[0] = 8;
    SizeCell cell;
    EXPECT_EQ(FieldSizeFromCell("-", kStringTypeNumber, limits, "-", &cell), 0);
    EXPECT_EQ(cell.size, 8);
    EXPECT_EQ(FieldSizeFromCell("10", kStringTypeNumber, limits, "-", &cell), 0);
    // Size and text differ here: decimals stay unset at -1, although the text still reads "10.0".
    EXPECT_EQ(cell.decimals, -1);
    EXPECT_STREQ(cell.text, "10.0");
}

TEST(StoredChanges, ShrinkingAsksAndIndexKeysRefuse) {
    // The values run as stored, working copy, then new definition, each with kind, size and
    // decimals. Here 10.2 shrinks to 8.2, which only asks; an index key turns it into a stop.
    StoredChange number{kStringTypeNumber, 10, 2, 10, 2, kStringTypeNumber, 8, 2};
    EXPECT_EQ(FieldStoredChangeVerdict(number).message, 32885);
    EXPECT_FALSE(FieldStoredChangeVerdict(number).stop);
    number.indexKey = true;
    EXPECT_EQ(FieldStoredChangeVerdict(number).message, 32880);
    EXPECT_TRUE(FieldStoredChangeVerdict(number).stop);

    StoredChange decimals{kStringTypeNumber, 10, 2, 10, 2, kStringTypeNumber, 10, 1};
    EXPECT_EQ(FieldStoredChangeVerdict(decimals).message, 32886);
    decimals.indexKey = true;
    EXPECT_EQ(FieldStoredChangeVerdict(decimals).message, 32881);

    StoredChange text{kStringTypeText, 30, -1, 30, -1, kStringTypeText, 20, -1};
    EXPECT_EQ(FieldStoredChangeVerdict(text).message, 32886);
    text.groupware = true;
    EXPECT_EQ(FieldStoredChangeVerdict(text).message, 0);
    StoredChange grows{kStringTypeText, 30, -1, 30, -1, kStringTypeText, 40, -1};
    EXPECT_EQ(FieldStoredChangeVerdict(grows).message, 0);
    // Already shrunk in the working copy: asked once only.
    StoredChange again{kStringTypeText, 30, -1, 20, -1, kStringTypeText, 20, -1};
    EXPECT_EQ(FieldStoredChangeVerdict(again).message, 0);

    StoredChange kind{kStringTypeText, 30, -1, 30, -1, kStringTypeMemo, 0, -1};
    EXPECT_EQ(FieldStoredChangeVerdict(kind).message, 32885);
    // The flags add up from here on, so the last check has both set and shows that the index key
    // outranks the lock.
    kind.locked = true;
    EXPECT_EQ(FieldStoredChangeVerdict(kind).message, 32884);
    kind.indexKey = true;
    EXPECT_EQ(FieldStoredChangeVerdict(kind).message, 32879);
}

uint32_t RulesPreference(int, uint32_t value) { return value; }
// A data source whose names ignore case and treat "_" as a blank.
int LooseNames(int, const char* a, const char* b) {
    // The loop ends at the shorter name; the final comparison then matches only if both ended, so
    // "City" and "City Hall" differ.
    for (; *a && *b; ++a, ++b) {
        const char x = *a == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(*a)));
        const char y = *b == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(*b)));
        if (x != y) return 0;
    }
    return *a == *b;
}

TEST(FieldNames, ARenameOntoAnotherFieldsNameIsRefused) {
    schema::SetPreferenceReader(&RulesPreference);
    DocumentRecord* doc = schema::DocCreate("names", 0);
    ASSERT_NE(doc, nullptr);
    fieldtest::SetFields(schema::DocGetTable(doc, 1), {{"First name"}, {"City"}, {""}});
    const uint32_t city = MakeFieldId(1, 2);
    EXPECT_EQ(FieldNameClash(doc, 1, city, "first_NAME", &LooseNames), kMsgNameClash);
    EXPECT_EQ(FieldNameClash(doc, 1, city, "CITY", &LooseNames), 0);  // its own name
    // Id 0 stands for a field not yet in the table, so no entry is exempt as its own.
    EXPECT_EQ(FieldNameClash(doc, 1, 0, "city", &LooseNames), kMsgNameClash);
    EXPECT_EQ(FieldNameClash(doc, 1, 0, "Town", &LooseNames), 0);
    // An empty name does not clash, even though the third field is unnamed too.
    EXPECT_EQ(FieldNameClash(doc, 1, 0, "", &LooseNames), 0);
    schema::DocDestroy(doc, 1);
    schema::SetPreferenceReader(nullptr);
}

}  // namespace
