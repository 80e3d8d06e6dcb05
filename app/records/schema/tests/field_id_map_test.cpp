// Matching two schemas by field names: table pairs by name or position,
// fields by name and data type, the short dBASE form of names, fields
// left without a partner, and the links made from a map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field_id_map.h"
#include "schema.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

namespace {

using namespace schemaops;

constexpr uint32_t F(uint16_t t, uint16_t n) { return MakeFieldId(t, n); }

struct Shape {
    const char* name;
    uint32_t type;
};

uint32_t DefaultPreference(int, uint32_t value) { return value; }

class FieldIdMapTest : public ::testing::Test {
protected:
    void SetUp() override { schema::SetPreferenceReader(&DefaultPreference); }
    void TearDown() override {
        for (DocumentRecord* d : docs) schema::DocDestroy(d, 1);
        schema::SetPreferenceReader(nullptr);
    }
    // A document whose tables have the given names and fields.
    DocumentRecord* Doc(const std::vector<std::pair<const char*, std::vector<Shape>>>& tables, uint32_t typeCode = 1) {
        DocumentRecord* doc = schema::DocCreate("map", 0);
        docs.push_back(doc);
        for (size_t n = 0; n < tables.size(); ++n) {
            TableRecord* t = n == 0 ? doc->tables[0] : schema::DocAppendTable(doc);
            std::snprintf(t->displayName, sizeof t->displayName, "%s", tables[n].first);
            t->dataSourceType = typeCode;
            t->typeIndex = 0xFFFF;
            const std::vector<Shape>& shapes = tables[n].second;
            dfreeGFixed(t->fields);
            t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (shapes.size() + 1))));
            std::memset(static_cast<void*>(t->fields), 0, sizeof(FieldRecord) * (shapes.size() + 1));
            t->fieldCount = static_cast<uint16_t>(shapes.size());
            for (size_t i = 0; i < shapes.size(); ++i) {
                std::snprintf(t->fields[i].name, sizeof t->fields[i].name, "%s", shapes[i].name);
                t->fields[i].dataType = shapes[i].type;
            }
        }
        return doc;
    }
    // The used pairs (source, target) and the other entries, as one text.
    static std::string Describe(FieldIdMapEntry* entries, uint16_t count) {
        std::string text;
        for (uint16_t i = 0; i < count; ++i) {
            auto id = [](uint32_t v) {
                return v == kNoFieldId ? std::string("-") : std::to_string(v >> 16) + "." + std::to_string(v & 0xFFFF);
            };
            text += (entries[i].flags & kEntryUsed ? "" : "~") + id(entries[i].sourceId) + ">" + id(entries[i].targetId) + " ";
        }
        FieldMapFree(entries);
        return text;
    }
    std::vector<DocumentRecord*> docs;
};

TEST_F(FieldIdMapTest, SchemasMatchByNameAndType) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::vector<Shape>>> a, b;
        uint32_t options;
        int result;
        std::string map;
    } cases[] = {
        {"tables of other names still pair; fields by name",
         {{"People", {{"Name", 1}, {"Age", 0}}}}, {{"Persons", {{"Age", 0}, {"Name", 1}}}}, 0, 0, "1.1>1.2 1.2>1.1 "},
        {"same name, another type: no partner, paired by position",
         {{"T", {{"Name", 1}, {"Age", 0}}}}, {{"T", {{"Name", 1}, {"Age", 1}}}}, 0, -1, "1.1>1.1 ~1.2>1.2 "},
        {"A has more fields: they have no source",
         {{"T", {{"Name", 1}, {"Age", 0}, {"Town", 1}}}}, {{"T", {{"Name", 1}}}}, 0, 0, "1.1>1.1 ~->1.2 ~->1.3 "},
        {"tables matched by name in another order",
         {{"Orders", {{"Total", 0}}}, {"People", {{"Name", 1}}}}, {{"People", {{"Name", 1}}}, {"Orders", {{"Total", 0}}}},
         0, 0, "1.1>2.1 2.1>1.1 "},
        {"a field moved to another table is found across tables",
         {{"T", {{"Name", 1}}}, {"U", {{"Town", 1}}}}, {{"T", {{"Name", 1}, {"Town", 1}}}, {"U", {}}}, 0, 0,
         "1.1>1.1 1.2>2.1 ~->- "},
        {"the short dBASE form of a name, asked for",
         {{"T", {{"_ST_NAME", 1}}}}, {{"T", {{"1st name", 1}}}}, kMapShortNames, 0, "1.1>1.1 "},
        {"the short form only when asked for",
         {{"T", {{"_ST_NAME", 1}}}}, {{"T", {{"1st name", 1}}}}, 0, -1, "~1.1>1.1 "},
        {"two fields of B never claim one field of A",
         {{"T", {{"Name", 1}}}}, {{"T", {{"NAME", 1}, {"name", 1}}}}, 0, -1, "1.1>1.1 ~1.2>- "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentRecord* a = Doc(c.a);
        DocumentRecord* b = Doc(c.b);
        FieldIdMapEntry* entries = nullptr;
        uint16_t count = 0;
        EXPECT_EQ(DocMapFieldIds(a, 0, b, 0, &entries, &count, c.options), c.result);
        EXPECT_EQ(Describe(entries, count), c.map);
    }
}

TEST_F(FieldIdMapTest, CalculatedAndVariableFieldsAndLinks) {
    DocumentRecord* a = Doc({{"T", {{"Name", 1}, {"Age", 0}}}});
    DocumentRecord* b = Doc({{"T", {{"Age", 0}}}});
    FieldRecord calc{};
    std::strcpy(calc.name, "Total");
    for (DocumentRecord* d : {a, b}) {
        TableRecord* t = d->calcTable;
        t->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
        std::memset(static_cast<void*>(t->fields), 0, sizeof(FieldRecord));
        t->fields[0] = calc;
        t->fieldCount = 1;
    }
    FieldIdMap map;
    EXPECT_EQ(DocMapFieldIds(a, 0, b, 0, &map.entries, &map.count, kMapCalcAndVariables), 0);
    EXPECT_EQ(FieldMapSpansTables(map), 1);
    DocLinkMappedFields(a, b, map);
    EXPECT_EQ(schema::FldGetById(b, F(1, 1))->remapId, F(1, 2));
    EXPECT_EQ(schema::FldGetById(a, F(1, 2))->remapId, F(1, 1));
    EXPECT_EQ(schema::FldGetById(a, F(1, 1))->remapId, 0u);
    EXPECT_EQ(schema::FldGetById(b, F(kTableCalculated, 1))->remapId, F(kTableCalculated, 1));
    FieldIdMap copy;
    ASSERT_TRUE(FieldMapCopy(&copy, map));
    EXPECT_NE(copy.entries, map.entries);
    EXPECT_EQ(std::memcmp(copy.entries, map.entries, sizeof(FieldIdMapEntry) * map.count), 0);
    FieldMapFree(copy.entries);
    FieldMapFree(map.entries);
    EXPECT_EQ(FieldMapAlloc(0), nullptr);
    EXPECT_EQ(FieldMapStoredSize(3), 44u);
    EXPECT_EQ(DbaseShortName("1st name of the customer"), "_ST_NAME_O");
}

}  // namespace
