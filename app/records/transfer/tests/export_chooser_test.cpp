// The Export dialog's field chooser rules: the target type's field limit,
// which chosen fields a type keeps and what it asks, the checks of a saved
// query file, and when a fixed-length layout is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "export_chooser.h"
#include "field_mover.h"

namespace {

using namespace transfer;

TEST(ExportChooser, AddingStopsAtTheTypesFieldLimit) {
    const struct Case {
        int32_t max;
        size_t listed, selected;
        bool fits;
    } cases[] = {
        {255, 0, 3, true},    {3, 1, 2, true},   {3, 2, 2, false}, {3, 3, 1, false},
        {0, 900, 100, true},  {-1, 10, 10, true},  // no limit
        {1, 0, 1, true},      {1, 0, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportAddFits(c.max, c.listed, c.selected), c.fits) << c.max << " " << c.listed << "+" << c.selected;
}

// Text targets keep texts and numbers but no pictures; the type record says.
TEST(ExportChooser, ATypeKeepsTheFieldsItStoresAndAsksAboutTheOthers) {
    DataSourceTypeRecord text{};
    for (uint32_t t : {kValueNumber, kValueText, kValueDate, kValueTime, kValueMemo}) text.capabilities[t].storable = 1;
    const struct Case {
        std::vector<uint32_t> types;
        int message;
        std::vector<size_t> kept;
    } cases[] = {
        {{}, kMsgExportNoFields, {}},
        {{kValueText, kValueNumber}, 0, {0, 1}},
        {{kValueText, kValuePicture, kValueNumber}, kMsgExportSomeNotStored, {0, 2}},
        {{kValuePicture}, kMsgExportNoneStored, {}},
        {{kValuePicture, kValuePicture, kValueMemo}, kMsgExportSomeNotStored, {2}},
        // A calculated or summary value type past the table's eight: kept.
        {{9}, 0, {0}},
    };
    for (const Case& c : cases) {
        const ExportFieldCheck check = ExportCheckFields(c.types, text);
        EXPECT_EQ(check.messageId, c.message) << c.types.size();
        EXPECT_EQ(check.kept, c.kept) << c.types.size();
    }
}

TEST(ExportChooser, ASavedQueryTakesOneServerTableAndAFoundSetOfIt) {
    const struct Case {
        const char* what;
        ExportQueryChoice choice;
        int message;
    } cases[] = {
        {"no field", {{}, true, false, {}, {}}, kMsgExportNoFields},
        {"a file table", {{1, 1}, false, false, {}, {}}, kMsgExportQueryNeedsServer},
        {"two tables", {{1, 2}, true, false, {}, {}}, kMsgExportQueryOneTable},
        {"one table, all records", {{2, 2}, true, false, {1, 3}, {4}}, 0},
        {"sorted on two tables", {{2}, true, true, {2, 3}, {}}, kMsgExportSortTables},
        {"sorted on another table", {{2}, true, true, {3}, {}}, kMsgExportSortOtherTable},
        {"found on two tables", {{2}, true, true, {2}, {2, 1}}, kMsgExportFindTables},
        {"found on another table", {{2}, true, true, {}, {1}}, kMsgExportFindOtherTable},
        {"sorted and found on the table", {{2, 2}, true, true, {2}, {2}}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ExportQueryFileCheck(c.choice), c.message) << c.what;
}

FieldRecord Field(const char* name, uint32_t type) {
    FieldRecord f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.dataType = type;
    return f;
}

FixedLengthFieldRecord Entry(const char* name, uint32_t start, uint32_t width) {
    FixedLengthFieldRecord e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.startColumn = start;
    e.width = width;
    return e;
}

// The user's columns stay while the fields keep their names and number;
// a renamed, added or removed field resets them.
TEST(ExportChooser, AFixedLayoutIsKeptOnlyForTheSameFields) {
    const std::vector<FixedLengthFieldRecord> stored = {Entry("NAME", 1, 20), Entry("AMOUNT", 30, 8)};
    const struct Case {
        const char* what;
        std::vector<FieldRecord> fields;
        bool keeps;
    } cases[] = {
        {"the same fields", {Field("NAME", kValueText), Field("AMOUNT", kValueNumber)}, true},
        {"a field renamed", {Field("NAME", kValueText), Field("TOTAL", kValueNumber)}, false},
        {"case counts", {Field("Name", kValueText), Field("AMOUNT", kValueNumber)}, false},
        {"a field added", {Field("NAME", kValueText), Field("AMOUNT", kValueNumber), Field("CITY", kValueText)}, false},
        {"a field removed", {Field("NAME", kValueText)}, false},
    };
    for (const Case& c : cases) {
        std::vector<FixedLengthFieldRecord> entries = stored;
        EXPECT_EQ(ExportKeepsFixedLayout(static_cast<uint32_t>(entries.size()), entries.data(),
                                         static_cast<uint32_t>(c.fields.size()), c.fields.data()),
                  c.keeps)
            << c.what;
    }
    // Kept entries take the fields' types; their columns stay.
    std::vector<FixedLengthFieldRecord> entries = stored;
    const std::vector<FieldRecord> same = {Field("NAME", kValueText), Field("AMOUNT", kValueNumber)};
    ASSERT_TRUE(ExportKeepsFixedLayout(2, entries.data(), 2, same.data()));
    // The record is packed: its members are copied out before comparing.
    const FixedLengthFieldRecord second = entries[1];
    const uint32_t type = second.valueType, start = second.startColumn, width = second.width;
    EXPECT_EQ(type, static_cast<uint32_t>(kValueNumber));
    EXPECT_EQ(start, 30u);
    EXPECT_EQ(width, 8u);
    EXPECT_FALSE(ExportKeepsFixedLayout(0, nullptr, 0, nullptr)) << "no stored layout";
}

// The moved fields' new table starts with the join field, chosen or not.
TEST(FieldMover, TheJoinFieldAlwaysComesFirstAndOnce) {
    const struct Case {
        std::vector<uint32_t> chosen, fields;
    } cases[] = {
        {{}, {0x10001}},
        {{0x10003, 0x10002}, {0x10001, 0x10003, 0x10002}},
        {{0x10003, 0x10001}, {0x10001, 0x10003}},
        {{0x10002, 0x10002}, {0x10001, 0x10002}},
    };
    for (const Case& c : cases) EXPECT_EQ(FieldMoverNewFields(0x10001, c.chosen), c.fields) << c.chosen.size();
}

}  // namespace
