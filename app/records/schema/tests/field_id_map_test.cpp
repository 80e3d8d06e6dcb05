// Matching two schemas by field names: table pairs by name or position,
// fields by name and data type, the short dBASE form of names, fields
// left without a partner, the links made from a map, and the map's stored
// form in a document file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "doc_internal.h"
#include "field_id_map.h"
#include "schema.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

namespace {

using namespace schemaops;

// Builds small documents in memory from literal tables of names and types, matches them in pairs,
// and compares the resulting map as one line of text. Field ids carry the table number in the high
// 16 bits and the field number in the low 16, both counted from 1. In the matching calls the first
// document is the target and the second the source, so a row reads from the second to the first.
// Later tests use hand-made maps to renumber ids, link fields and derive table links, and the last
// one writes a map to a record stream and reads it back.
constexpr uint32_t F(uint16_t t, uint16_t n) { return MakeFieldId(t, n); }

struct Shape {
    const char* name;
    uint32_t type;
};

// Answers every preference with the value the caller passed in, so no stored setting can change a
// result.
uint32_t DefaultPreference(int, uint32_t value) { return value; }

class FieldIdMapTest : public ::testing::Test {
protected:
    void SetUp() override { schema::SetPreferenceReader(&DefaultPreference); }
    void TearDown() override {
        // The documents go while the preference reader is still installed; it is removed only
        // afterwards.
        for (DocumentRecord* d : docs) schema::DocDestroy(d, 1);
        schema::SetPreferenceReader(nullptr);
    }
    // A document whose tables have the given names and fields.
    DocumentRecord* Doc(const std::vector<std::pair<const char*, std::vector<Shape>>>& tables, uint32_t typeCode = 1) {
        DocumentRecord* doc = schema::DocCreate("map", 0);
        // Registered at once, so TearDown destroys the document even when an assertion ends the
        // test early. Tests never destroy a document themselves.
        docs.push_back(doc);
        for (size_t n = 0; n < tables.size(); ++n) {
            // A new document already has its first table, so the first shape list fills that one
            // and only the later ones append.
            TableRecord* t = n == 0 ? doc->tables[0] : schema::DocAppendTable(doc);
            std::snprintf(t->displayName, sizeof t->displayName, "%s", tables[n].first);
            t->dataSourceType = typeCode;
            t->typeIndex = 0xFFFF;
            const std::vector<Shape>& shapes = tables[n].second;
            // The field list is replaced whole, using the same allocator family as the list it
            // replaces, because the document owns it from here on.
            dfreeGFixed(t->fields);
            // One record more than the names need, so a table without fields, such as U in the
            // case of the moved field, still asks for a block of non-zero size. fieldCount leaves
            // the spare one out.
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
        // 0 when every field of B found its partner, even if fields of A are left over; -1 when a
        // field of B did not.
        int result;
        // Rows come in the order of B's fields, followed by the fields of A that got none. An
        // unused row may still hold two ids: Age with another data type gives "~1.2>1.2 ", a pair
        // by place that does not count as a match.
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
        // Table number 0 on both sides matches the whole documents.
        EXPECT_EQ(DocMapFieldIds(a, 0, b, 0, &entries, &count, c.options), c.result);
        EXPECT_EQ(Describe(entries, count), c.map);
    }
}

// Pairing by position answers 0 whatever is left without a partner; only
// the calculated-and-variable flag changes the rows.
TEST_F(FieldIdMapTest, SourcesKnownByPositionPairTheirFieldsByPlace) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::vector<Shape>>> a, b;
        // Numbers from 1 choose a single pair of tables; 0 and 0 take all tables of both
        // documents.
        uint16_t tableA, tableB;
        uint32_t flag;
        std::string map;
    } cases[] = {
        {"names do not count, places do",
         {{"T", {{"Name", 1}, {"Age", 0}}}}, {{"T", {{"F1", 0}, {"F2", 1}}}}, 0, 0, kMapCalcAndVariables,
         "1.1>1.1 1.2>1.2 "},
        {"a source of 5 fields against a target of 3, one pair of tables",
         {{"T", {{"A", 1}, {"B", 1}, {"C", 1}}}}, {{"S", {{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}}}}, 1, 1,
         kMapImportPair, "1.1>1.1 1.2>1.2 1.3>1.3 ~1.4>- ~1.5>- "},
        {"a target wider than the source leaves its last fields without a source",
         {{"T", {{"A", 1}, {"B", 1}}}}, {{"S", {{"1", 1}}}}, 1, 1, kMapImportPair, "1.1>1.1 ~->1.2 "},
        {"tables (A, B) against (B, A) pair by name",
         {{"A", {{"a1", 0}}}, {"B", {{"b1", 1}, {"b2", 1}}}}, {{"B", {{"x", 1}, {"y", 1}}}, {"A", {{"z", 0}}}}, 0, 0,
         kMapCalcAndVariables, "1.1>2.1 1.2>2.2 2.1>1.1 "},
        {"of three source tables the one named like the only target table takes it",
         {{"Sales", {{"A", 1}}}}, {{"People", {{"X", 1}}}, {"Sales", {{"Y", 1}}}, {"Notes", {{"Z", 1}}}}, 0, 0,
         kMapCalcAndVariables, "~1.1>- 2.1>1.1 ~3.1>- "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldIdMapEntry* entries = nullptr;
        uint16_t count = 0;
        // Data types are not compared here: in the first case a text field pairs with a number
        // field because both stand first.
        EXPECT_EQ(DocMapFieldIdsByPosition(Doc(c.a), c.tableA, Doc(c.b), c.tableB, &entries, &count, c.flag), 0);
        EXPECT_EQ(Describe(entries, count), c.map);
    }
}

// Whole documents with the calculated-and-variable flag: 2 variable fields
// against 3 give 3 rows of table 0x7FFE, 2 of them used, then the rows of
// table 0x7FFF; without the flag neither pseudo-table adds rows.
TEST_F(FieldIdMapTest, PositionRowsForVariableAndCalculatedFields) {
    DocumentRecord* a = Doc({{"T", {{"Name", 1}}}});
    DocumentRecord* b = Doc({{"T", {{"Name", 1}}}});
    // Replaces the fields of a pseudo-table. Unlike Doc it allocates no spare record, so the list
    // of names must not be empty.
    auto give = [](TableRecord* t, std::vector<const char*> names) {
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * names.size())));
        std::memset(static_cast<void*>(t->fields), 0, sizeof(FieldRecord) * names.size());
        for (size_t i = 0; i < names.size(); ++i) std::snprintf(t->fields[i].name, sizeof t->fields[i].name, "%s", names[i]);
        t->fieldCount = static_cast<uint16_t>(names.size());
    };
    give(a->variableTable, {"v1", "v2"});
    give(b->variableTable, {"w1", "w2", "w3"});
    // Only the source gets a calculated field, so its row has no target to pair with and comes out
    // unused.
    give(b->calcTable, {"c1"});
    const std::string v = std::to_string(kTableVariable), c = std::to_string(kTableCalculated);
    FieldIdMapEntry* entries = nullptr;
    uint16_t count = 0;
    EXPECT_EQ(DocMapFieldIdsByPosition(a, 0, b, 0, &entries, &count, kMapCalcAndVariables), 0);
    EXPECT_EQ(Describe(entries, count),
              "1.1>1.1 " + v + ".1>" + v + ".1 " + v + ".2>" + v + ".2 ~" + v + ".3>- ~" + c + ".1>- ");
    // The pointer can be reused because Describe has already freed the first result.
    EXPECT_EQ(DocMapFieldIdsByPosition(a, 0, b, 0, &entries, &count, kMapShortNames), 0);
    EXPECT_EQ(Describe(entries, count), "1.1>1.1 ");
}

// A stored map follows a renumbering of either of its schemas; an entry
// whose field went is no longer used.
TEST_F(FieldIdMapTest, AMapFollowsRenumberedFields) {
    DocumentRecord* d = Doc({{"T", {{"Name", 1}, {"Age", 0}, {"Town", 1}}}});
    TableRecord* t = d->tables[0];
    // remapId holds the new id of a field, and 0 says that the field is gone.
    t->fields[0].remapId = F(1, 2);  // Name moved behind Town
    t->fields[1].remapId = 0;        // Age went
    t->fields[2].remapId = F(1, 1);
    FieldIdMap map;
    map.count = 3;
    map.entries = FieldMapAlloc(3);
    // The ids of table 2 belong to the other schema, so a pass over the source side must leave
    // them as they are.
    map.entries[0] = {kEntryUsed, F(1, 1), F(2, 1)};
    map.entries[1] = {kEntryUsed, F(1, 2), F(2, 2)};
    map.entries[2] = {kEntryUsed, F(1, 3), F(2, 3)};
    // False reports that at least one entry lost its field. Row 1 goes from 1.1 to 1.2, row 3 from
    // 1.3 to 1.1, and row 2 loses both its source id and its used flag; the rows keep their order.
    EXPECT_FALSE(FieldMapRemapIds(d, &map, kMapSourceSide)) << "Age vanished";
    EXPECT_EQ(Describe(map.entries, map.count), "1.2>2.1 ~->2.2 1.1>2.3 ");
    map.count = 1;
    map.entries = FieldMapAlloc(1);
    // The same renumbering applied to the other side: target 1.3 becomes 1.1, while source 2.1
    // stays.
    map.entries[0] = {kEntryUsed, F(2, 1), F(1, 3)};
    EXPECT_TRUE(FieldMapRemapIds(d, &map, kMapTargetSide));
    EXPECT_EQ(Describe(map.entries, map.count), "2.1>1.1 ");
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
    // Age pairs 1.1 of b with 1.2 of a, Name of a stays without a source, and the two Total fields
    // pair in the calculated table.
    EXPECT_EQ(DocMapFieldIds(a, 0, b, 0, &map.entries, &map.count, kMapCalcAndVariables), 0);
    EXPECT_EQ(FieldMapSpansTables(map), 1);
    // Linking writes both ways: each field of a used pair gets its partner's id in remapId.
    DocLinkMappedFields(a, b, map);
    EXPECT_EQ(schema::FldGetById(b, F(1, 1))->remapId, F(1, 2));
    EXPECT_EQ(schema::FldGetById(a, F(1, 2))->remapId, F(1, 1));
    EXPECT_EQ(schema::FldGetById(a, F(1, 1))->remapId, 0u);
    EXPECT_EQ(schema::FldGetById(b, F(kTableCalculated, 1))->remapId, F(kTableCalculated, 1));
    FieldIdMap copy;
    ASSERT_TRUE(FieldMapCopy(&copy, map));
    // The copy has an array of its own, so both maps have to be freed.
    EXPECT_NE(copy.entries, map.entries);
    EXPECT_EQ(std::memcmp(copy.entries, map.entries, sizeof(FieldIdMapEntry) * map.count), 0);
    FieldMapFree(copy.entries);
    FieldMapFree(map.entries);
    EXPECT_EQ(FieldMapAlloc(0), nullptr);
    // 8 bytes of header and 12 for each entry: 8 + 3 * 12 = 44.
    EXPECT_EQ(FieldMapStoredSize(3), 44u);
    EXPECT_EQ(DbaseShortName("1st name of the customer"), "_ST_NAME_O");
    // The short form is upper case, at most 10 characters, with a leading digit and spaces turned
    // into underscores. The cut falls before the hyphen here, so this name does not show what
    // becomes of one.
    EXPECT_EQ(DbaseShortName("1st Quarter-Sales"), "_ST_QUARTE");
    EXPECT_EQ(DbaseShortName("Name"), "NAME");
}

// Tables follow the fields that link them: each table of A links to the B
// table most of its fields come from, the lower one on a tie, and to 1
// when nothing links.
TEST_F(FieldIdMapTest, TablesLinkWhereMostOfTheirFieldsGo) {
    DocumentRecord* a = Doc({{"orders", {{"ID", kValueNumber}, {"NAME", kValueText}, {"CITY", kValueText}}},
                             {"lines", {{"QTY", kValueNumber}, {"ITEM", kValueText}}},
                             {"empty", {{"X", kValueText}}}});
    DocumentRecord* b = Doc({{"one", {{"A", kValueText}}}, {"two", {{"B", kValueText}, {"C", kValueText}}},
                             {"three", {{"D", kValueText}}}});
    FieldIdMap map;
    map.count = 4;
    map.entries = FieldMapAlloc(4);
    map.entries[0] = {kEntryUsed, F(2, 1), F(1, 1)};  // orders: two from table 2, one from table 3
    map.entries[1] = {kEntryUsed, F(2, 2), F(1, 2)};
    map.entries[2] = {kEntryUsed, F(3, 1), F(1, 3)};
    map.entries[3] = {kEntryUsed, F(1, 1), F(2, 1)};  // lines: one from 1 ...
    DocLinkMappedFields(a, b, map);
    // Set on the field directly, after the map was linked and before the table links are derived,
    // since DocDeriveTableLinks gets no map and works from the documents alone.
    schema::FldGetById(a, F(2, 2))->remapId = F(3, 1);  // ... and one from 3: the tie goes to 1
    DocDeriveTableLinks(a, b);
    // counter holds the number of the linked table: orders has two fields from table 2 against one
    // from table 3.
    EXPECT_EQ(a->tables[0]->counter, 2u);
    EXPECT_EQ(a->tables[1]->counter, 1u);
    EXPECT_EQ(a->tables[2]->counter, 1u) << "no links";
    // The pseudo-tables link to their own numbers, not to the fallback 1.
    EXPECT_EQ(a->calcTable->counter, static_cast<uint32_t>(kTableCalculated));
    EXPECT_EQ(a->variableTable->counter, static_cast<uint32_t>(kTableVariable));
    FieldMapFree(map.entries);
}

// The stored form, written and read back through a record of the document
// file: the bytes as laid down, and a record cut short.
class StoredMap : public docfile_test::DocFileTest {};

TEST_F(StoredMap, AMapIsWrittenLittleEndianAndReadBackWhole) {
    FieldIdMap map;
    map.options = 0x5;
    map.keyCount = 1;
    map.count = 2;
    map.entries = FieldMapAlloc(2);
    map.entries[0] = {kEntryUsed | kEntryKey, F(1, 2), F(2, 1)};
    map.entries[1] = {0, kNoFieldId, F(2, 2)};
    ASSERT_EQ(DocCreateRootRecordStream("MAP"), 0);
    // The length is declared before anything is written: 8 + 2 * 12 = 32 bytes, which
    // FieldMapWrite must fill exactly for the completeness check to pass.
    ASSERT_EQ(DocBeginRecord(FieldMapStoredSize(2), 77), 0);
    ASSERT_EQ(FieldMapWrite(map), 0);
    ASSERT_EQ(DocCheckRecordComplete(), 0) << "the record holds exactly the stored size";
    DocReleaseSection();

    ASSERT_EQ(DocOpenRootRecordStream("MAP"), 0);
    uint32_t length = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
    EXPECT_EQ(type, 77);
    FieldIdMap back;
    // The record header has to be read first; the map starts right behind it. The reader allocates
    // the entries, and the caller frees them.
    ASSERT_EQ(FieldMapRead(&back), 0);
    EXPECT_EQ(back.options, 0x5u);
    EXPECT_EQ(back.keyCount, 1);
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(std::memcmp(back.entries, map.entries, 2 * sizeof(FieldIdMapEntry)), 0);
    FieldMapFree(back.entries);
    FieldMapFree(map.entries);

    // A record cut short after the first entry: the reader's status, the
    // entries read so far kept.
    std::vector<uint8_t> cut(6 + 8 + 12 + 4);
    // The length in the header counts the header's own 6 bytes. The 30 bytes are that header, 8 of
    // map header, one entry of 12 and the flags of a second.
    bytes::Put32(cut.data(), static_cast<uint32_t>(cut.size()));
    bytes::Put16(cut.data() + 4, 77);
    // The count still promises two entries; options and key count before it stay zero.
    bytes::Put16(cut.data() + 12, 2);
    bytes::Put32(cut.data() + 14, kEntryUsed);
    bytes::Put32(cut.data() + 18, F(1, 2));
    bytes::Put32(cut.data() + 22, F(2, 1));
    // The data ends after these flags, so the reader fails on the source id of the second entry.
    bytes::Put32(cut.data() + 26, 0);
    Put(Root(), "CUT", cut);
    ASSERT_EQ(DocOpenRootRecordStream("CUT"), 0);
    ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
    FieldIdMap part;
    EXPECT_NE(FieldMapRead(&part), 0);
    // The count stays as stored, though only the first entry is known to be complete. The array
    // must be freed after a failed read too.
    ASSERT_EQ(part.count, 2);
    EXPECT_EQ(part.entries[0].flags, kEntryUsed);
    EXPECT_EQ(part.entries[0].sourceId, F(1, 2));
    EXPECT_EQ(part.entries[0].targetId, F(2, 1));
    FieldMapFree(part.entries);
    DocReleaseSection();

    // The bytes as laid down: u32 options, u16 key count, u16 count, then
    // u32 flags, source, target per entry.
    const std::vector<uint8_t> bytes = Get(Root(), "MAP");
    ASSERT_EQ(bytes.size(), 6u + FieldMapStoredSize(2));
    // The vector has the same name as the namespace, but a name before :: is looked up only among
    // namespaces and types, so the helper is still found.
    EXPECT_EQ(bytes::Get32(&bytes[6]), 0x5u);
    EXPECT_EQ(bytes::Get16(&bytes[10]), 1);
    EXPECT_EQ(bytes::Get16(&bytes[12]), 2);
    // Used and key flags together, as set on the first entry.
    EXPECT_EQ(bytes::Get32(&bytes[14]), 3u);
    EXPECT_EQ(bytes::Get32(&bytes[18]), F(1, 2));
    EXPECT_EQ(bytes::Get32(&bytes[22]), F(2, 1));
    // The second entry starts at 14 + 12 = 26, and its source id follows 4 bytes of flags.
    EXPECT_EQ(bytes::Get32(&bytes[30]), kNoFieldId);
}

}  // namespace
