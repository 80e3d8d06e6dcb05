// Document records: creation, copies, destruction, lookups by id, placed
// calculated-field instances and field names.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "handle_list.h"
#include "pending_services.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

using namespace schema;

namespace {

// Documents are built in memory to check how their records behave when made, searched, copied,
// reset and destroyed. The fixture answers preference queries from this map, and AddTables,
// AddFields and SetFormula fill a document with names, numbers and widths derived from table and
// field positions, so expected values can be worked out by hand. A document held in doc_ is
// destroyed with its segment at tear-down, while one held in a local variable is destroyed by its
// test. The closing tests on quoted names and on the segment heap use no document.
std::map<int, uint32_t> preferences;
// A number missing from the map gets the caller's own default, so an empty map yields a document
// with default options.
uint32_t FakePreference(int number, uint32_t defaultValue) {
    auto it = preferences.find(number);
    return it == preferences.end() ? defaultValue : it->second;
}

// The reader is installed before a test creates its document because DocCreate takes the option
// bits from the preferences. TearDown destroys doc_ while the reader is still in place and removes
// it afterwards.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        preferences.clear();
        SetPreferenceReader(&FakePreference);
    }
    void TearDown() override {
        // A test that destroys doc_ itself must set it to null, or the document would be destroyed
        // a second time here. The 1 disposes of the segment as well.
        if (doc_) DocDestroy(doc_, 1);
        SetPreferenceReader(nullptr);
    }

    // Appends tables until the document has `count`, each with fields named
    // "T<t>F<i>" (3 fields for table t of 3, table t fields otherwise).
    void AddTables(uint16_t count) {
        // The pointer array grows to the full count first, then the loop fills only the new slots.
        // With one table from DocCreate and a count of 3, t runs over 2 and 3 and writes slots 1
        // and 2.
        doc_->tables = static_cast<TableRecord**>(SubReAlloc(doc_->tables, sizeof(TableRecord*) * count, kZeroFill));
        ASSERT_NE(doc_->tables, nullptr);
        for (uint16_t t = doc_->tableCount + 1; t <= count; ++t) {
            // Zero filling leaves fields null and fieldCount 0 until AddFields is called. Table
            // ids count from 1, slots from 0.
            doc_->tables[t - 1] = static_cast<TableRecord*>(SubAlloc(kZeroFill, sizeof(TableRecord), doc_->segment));
            doc_->tables[t - 1]->tableId = t;
        }
        doc_->tableCount = count;
    }
    void AddFields(TableRecord* table, uint16_t count) {
        // The whole field array is replaced, so earlier pointers into it become invalid. The
        // special tables already own one empty slot from DocCreate, which has to be released here.
        dfreeGFixed(table->fields);
        table->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * count));
        ASSERT_NE(table->fields, nullptr);
        table->fieldCount = count;
        for (uint16_t i = 0; i < count; ++i) {
            FieldRecord& f = table->fields[i];
            // The table id is printed in hex and the field number counts from 1, so the second
            // field of table 0x7FFF is called "T7fffF2".
            std::snprintf(f.name, sizeof f.name, "T%xF%u", table->tableId, i + 1);
            // Field 2 (i = 1) gets engine number 11 and field 3 (i = 2) gets width 22. The lookup
            // test depends on both sums.
            f.engineFieldNumber = i + 10u;
            f.width = 20 + i;
        }
    }
    // A calculated field whose formula is based on `baseTable`.
    void SetFormula(FieldRecord& f, uint16_t baseTable) {
        // The base table goes into the first two bytes, low byte first: table 2 is stored as 02
        // 00.
        f.formula = static_cast<uint8_t*>(SubAlloc(kZeroFill, kFormulaHeadSize + 2, doc_->segment));
        f.formula[0] = static_cast<uint8_t>(baseTable);
        f.formula[1] = static_cast<uint8_t>(baseTable >> 8);
    }

    DocumentRecord* doc_ = nullptr;
};

TEST_F(SchemaTest, NewDocumentHasOneEmptyTableAndTwoSpecialTables) {
    // Passing segment 0 makes DocCreate obtain a segment itself. The document record lives inside
    // that segment, which is why SubSeg of the record must equal its segment member.
    doc_ = DocCreate("orders.vlm", 0);
    ASSERT_NE(doc_, nullptr);
    EXPECT_STREQ(doc_->name, "orders.vlm");
    EXPECT_NE(doc_->segment, 0);
    EXPECT_EQ(SubSeg(doc_), doc_->segment);
    ASSERT_EQ(doc_->tableCount, 1);
    EXPECT_EQ(doc_->tables[0]->tableId, 1);
    EXPECT_EQ(doc_->tables[0]->fieldCount, 0);
    EXPECT_EQ(doc_->totalRecordSize, 1);
    struct { TableRecord* table; uint16_t id; } specials[] = {{doc_->calcTable, kTableCalculated},
                                                              {doc_->variableTable, kTableVariable}};
    for (auto& s : specials) {
        ASSERT_NE(s.table, nullptr);
        EXPECT_EQ(s.table->tableId, s.id);
        EXPECT_EQ(s.table->dataSourceType, kNoDataSource);
        EXPECT_EQ(s.table->thirdEngineWord, kNoDataSource);
        EXPECT_FALSE(TableIsOpen(s.table));
        EXPECT_EQ(s.table->fieldCount, 0);
        EXPECT_NE(s.table->fields, nullptr);  // one empty slot
    }
    // The id for placed calculated fields has no table record of its own and resolves to the
    // calculated table.
    EXPECT_EQ(DocGetTable(doc_, kTablePlacedCalc), doc_->calcTable);
}

TEST_F(SchemaTest, SegmentKeptOrDisposedByTheFreeSegmentFlag) {
    const uint16_t segment = AllocSubSeg(0, kDocSegmentSize);
    ASSERT_NE(segment, 0);
    DocumentRecord* doc = DocCreate("a", 0x50000u | segment);  // only the low word names the segment
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->segment, segment);
    // Allocated before the document goes, so that its size can be read afterwards as proof that
    // the segment was kept.
    void* before = SubAlloc(kZeroFill, 16, segment);
    EXPECT_EQ(DocDestroy(doc, 0), 1);
    // Kept: blocks of the segment outlive the record, a new segment gets another id.
    void* after = SubAlloc(kZeroFill, 16, segment);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(MemSizePtr(before), 16u);
    // The kept segment still occupies its id, so the engine has to hand out a different one.
    const uint16_t other = AllocSubSeg(0, 10);
    EXPECT_NE(other, segment);
    DisposeSubSeg(other);

    // The same segment serves a second document, this time destroyed with flag 1, which takes the
    // segment along.
    doc = DocCreate("b", segment);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(DocDestroy(doc, 1), 1);
    // Disposed: its id is free again.
    const uint16_t reused = AllocSubSeg(0, 10);
    EXPECT_EQ(reused, segment);
    DisposeSubSeg(reused);
}

TEST_F(SchemaTest, DestroyingADocumentFreesItsViewList) {
    // The list of layout handles goes with the document (the leak check of
    // the sanitizer run sees it otherwise); the layouts are the views'.
    DocumentRecord* doc = DocCreate("views", 0);
    ASSERT_NE(doc, nullptr);
    auto* list = static_cast<app::AHandleList*>(doc->viewList);
    ASSERT_NE(list, nullptr);  // made with the document, empty
    EXPECT_EQ(list->Count(), 0u);
    // Two plain numbers act as layout handles, so the destruction meets a list that is not empty.
    // No layouts stand behind them.
    for (uint32_t h : {7u, 9u}) ASSERT_NE(app::HandleListAddTail(list, h), nullptr);
    EXPECT_EQ(DocDestroy(doc, 1), 1);
}

int nameMapsMade = 0;
int nameMapsFreed = 0;
int MakeNameMap(DocumentRecord* doc) {
    // The map is set even when the call is about to report failure, so a failed creation has
    // something to hand to FreeNameMap. The address of the counter is merely a recognisable
    // non-null pointer.
    doc->nameMap = &nameMapsMade;
    // The first call raises the count to 1 and returns 1. The second raises it to 2 and returns 0,
    // which makes DocCreate fail.
    return ++nameMapsMade <= 1;  // the second document finds no memory
}
void FreeNameMap(DocumentRecord* doc) {
    ++nameMapsFreed;
    doc->nameMap = nullptr;
}

TEST_F(SchemaTest, ANewDocumentGetsItsNameMapFromTheMenus) {
    DocSetNameMapNew(&MakeNameMap);
    DocSetNameMapFree(&FreeNameMap);
    doc_ = DocCreate("menus", 0);
    ASSERT_NE(doc_, nullptr);
    EXPECT_EQ(doc_->nameMap, &nameMapsMade);
    // A map that cannot be made fails the creation; what was built goes,
    // the map included, and so does the segment the creation made (the
    // engine hands out the lowest free segment id).
    const uint16_t free = AllocSubSeg(0, 10);
    DisposeSubSeg(free);
    EXPECT_EQ(DocCreate("short", 0), nullptr);
    EXPECT_EQ(nameMapsFreed, 1);
    const uint16_t next = AllocSubSeg(0, 10);
    EXPECT_EQ(next, free) << "the failed creation kept its segment";
    DisposeSubSeg(next);
    // Destroyed by hand while FreeNameMap is still installed, so that the second release can be
    // counted: one from the failed creation, one from here. doc_ is then cleared for TearDown.
    DocDestroy(doc_, 1);
    doc_ = nullptr;
    EXPECT_EQ(nameMapsFreed, 2);
    // The hooks are global and outlive the fixture, so they are removed before another test
    // creates a document.
    DocSetNameMapNew(nullptr);
    DocSetNameMapFree(nullptr);
}

TEST_F(SchemaTest, OptionBitsComeFromThePreferences) {
    struct Case { std::map<int, uint32_t> prefs; uint16_t options; uint32_t flags; };
    // The first row is the default. Setting 582 to 0 adds 0x0100, and setting 583 to 0 clears the
    // 0x2 in flags. The last row changes five preferences at once, so it checks only their joint
    // result, 0x8002.
    const Case cases[] = {
        {{}, 0x0001 | 0x0040 | 0x0080 | 0x0400, 0x2},
        {{{582, 0}}, 0x0001 | 0x0040 | 0x0080 | 0x0100 | 0x0400, 0x2},
        {{{582, 1}, {583, 0}}, 0x0001 | 0x0040 | 0x0080 | 0x0400, 0},
        {{{353, 2}, {589, 0}, {590, 0}, {839, 0}, {354, 7}}, 0x0002 | 0x8000, 0x2},
    };
    for (const Case& c : cases) {
        // The map must be replaced before DocCreate, because the bits are read while the document
        // is made.
        preferences = c.prefs;
        DocumentRecord* doc = DocCreate("p", 0);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->optionBits, c.options);
        EXPECT_EQ(doc->flags, c.flags);
        EXPECT_EQ(doc->optionBits & (kDocTemporaryTables | kDocOptionEditTemporary), 0);
        DocDestroy(doc, 1);
    }
}

TEST_F(SchemaTest, LookupsByIdFollowTheIdRules) {
    doc_ = DocCreate("ids", 0);
    AddTables(3);
    for (uint16_t t = 1; t <= 3; ++t) AddFields(doc_->tables[t - 1], 3);
    AddFields(doc_->calcTable, 3);
    AddFields(doc_->variableTable, 1);
    // Only the second calculated field gets a formula, so 0x7FFF0002 has an owner table and
    // 0x7FFF0001 has none.
    SetFormula(doc_->calcTable->fields[1], 2);

    struct Case { uint32_t id; const char* name; };
    // An id holds the table in its high word and the 1-based field number in its low word. Field
    // 0, field 4 of 3, table 0 and table 4 of 3 all find nothing. Table 0x7FFD finds nothing
    // either, as no instance has been placed yet.
    const Case cases[] = {
        {0x00010001, "T1F1"}, {0x00030003, "T3F3"}, {0x00010000, nullptr}, {0x00010004, nullptr},
        {0x00040001, nullptr}, {0x00000001, nullptr}, {kNoFieldId, nullptr}, {0x7FFF0002, "T7fffF2"},
        {0x7FFE0001, "T7ffeF1"}, {0x7FFE0002, nullptr}, {0x7FFD0001, nullptr},
    };
    for (const Case& c : cases) {
        const FieldRecord* f = FldGetById(doc_, c.id);
        if (!c.name) {
            EXPECT_EQ(f, nullptr) << std::hex << c.id;
        } else {
            ASSERT_NE(f, nullptr) << std::hex << c.id;
            EXPECT_STREQ(f->name, c.name);
        }
    }
    EXPECT_EQ(FldOwnerTable(doc_, 0x00030002), 3);
    // A calculated field is owned by the base table of its formula, here table 2, and not by the
    // table that its id names.
    EXPECT_EQ(FldOwnerTable(doc_, 0x7FFF0002), 2);
    EXPECT_EQ(FldOwnerTable(doc_, 0x7FFF0001), 0);  // no formula
    EXPECT_EQ(FldOwnerTable(doc_, 0x7FFE0001), 0);
    EXPECT_EQ(FldOwnerTable(doc_, kNoFieldId), 0);
    EXPECT_EQ(FldEngineIndex(doc_, 0x00020002), 11u);
    // A missing field is answered with 0xFFFF by the getters, which is a value callers must test
    // for before using the result.
    EXPECT_EQ(FldEngineIndex(doc_, 0x00020009), 0xFFFFu);
    EXPECT_EQ(FldGetWidth(doc_, 0x00010003), 22u);
    EXPECT_EQ(FldGetDecimals(doc_, 0x00090001), 0xFFFFu);
    EXPECT_EQ(FldIncUseCount(doc_, 0x00010001), 1u);
    EXPECT_EQ(FldIncUseCount(doc_, 0x00010001), 2u);
    EXPECT_EQ(FldDecUseCount(doc_, 0x00010001), 1u);
    EXPECT_EQ(FldDecUseCount(doc_, 0x00010001), 0u);
    EXPECT_EQ(FldDecUseCount(doc_, 0x00010001), 0u);  // stops at 0
    // Raising the count of a missing field gives 0xFFFE, a different mark from the 0xFFFF of the
    // getters above.
    EXPECT_EQ(FldIncUseCount(doc_, 0x00050001), 0xFFFEu);
    // Ordinary ids have a table number from 1 to 0xFF: table 0 and table 0x100 both fall outside.
    EXPECT_TRUE(FieldIdIsOrdinary(0x00010001));
    EXPECT_TRUE(FieldIdIsOrdinary(0x00FF0001));
    EXPECT_FALSE(FieldIdIsOrdinary(0x0000FFFF));
    EXPECT_FALSE(FieldIdIsOrdinary(0x01000000));
}

TEST_F(SchemaTest, PlacedInstancesResolveToTheirCalculatedField) {
    doc_ = DocCreate("calc", 0);
    AddTables(2);
    AddFields(doc_->calcTable, 3);
    SetFormula(doc_->calcTable->fields[2], 2);

    // An instance is identified by all four values together. New ones are numbered from 1 under
    // table 0x7FFD in the order they are added.
    const uint32_t a = CalcInstanceFindOrAdd(doc_, 0x7FFF0003, 7, 2, 40);
    const uint32_t b = CalcInstanceFindOrAdd(doc_, 0x7FFF0001, 7, 2, 41);
    EXPECT_EQ(a, 0x7FFD0001u);
    EXPECT_EQ(b, 0x7FFD0002u);
    EXPECT_EQ(CalcInstanceFindOrAdd(doc_, 0x7FFF0003, 7, 2, 40), a);  // same four values, same id
    // One differing value, 3 instead of 2, is enough for no match, and a plain find adds nothing
    // to the list.
    EXPECT_EQ(CalcInstanceFind(doc_, 0x7FFF0003, 7, 3, 40), kNoFieldId);
    EXPECT_EQ(FldGetById(doc_, a), &doc_->calcTable->fields[2]);
    // The owner is reached in two steps: the instance leads to calculated field 3, and the formula
    // of that field names table 2.
    EXPECT_EQ(FldOwnerTable(doc_, a), 2);
    EXPECT_EQ(FldGetById(doc_, 0x7FFD0003), nullptr);  // no such entry

    // The core's lookup resolves instances the same way.
    for (uint32_t id : {a, b, 0x7FFD0003u, 0x7FFF0003u, 0x7FFD0000u})
        EXPECT_EQ(app::FldGetById(doc_, id), FldGetById(doc_, id)) << std::hex << id;

    // The remap id of a placed instance is written to its list entry. Id b is number 2, hence
    // entries[1].
    FldSetRemapId(doc_, b, 0x12345678);
    EXPECT_EQ(doc_->calcInstances->entries[1].remapId, 0x12345678u);
    // A freed entry is reused before the list grows.
    doc_->calcInstances->entries[0].calculatedField = kNoFieldId;
    EXPECT_EQ(CalcInstanceFindOrAdd(doc_, 0x7FFF0002, 9, 1, 5), a);
    EXPECT_EQ(doc_->calcInstances->count, 2);
    // With no free entry left the list has to grow, so the new instance becomes number 3.
    EXPECT_EQ(CalcInstanceFindOrAdd(doc_, 0x7FFF0002, 9, 1, 6), 0x7FFD0003u);
    EXPECT_EQ(doc_->calcInstances->count, 3);
    CalcInstanceFreeList(doc_);
    EXPECT_EQ(doc_->calcInstances, nullptr);
    // A search must cope with the list being gone and report no match.
    EXPECT_EQ(CalcInstanceFind(doc_, 0x7FFF0002, 9, 1, 6), kNoFieldId);
}

TEST_F(SchemaTest, CopyOfThreeTablesCarriesIdsOfTheCopy) {
    doc_ = DocCreate("src", 0);
    doc_->optionBits = 0x1234;
    AddTables(3);
    for (uint16_t t = 1; t <= 3; ++t) {
        // Table t gets t fields, so a copy that mixed up its tables would show a wrong field
        // count.
        AddFields(doc_->tables[t - 1], t);
        doc_->tables[t - 1]->dataSourceType = 100 + t;
        std::snprintf(doc_->tables[t - 1]->displayName, 260, "Table %u", t);
    }
    AddFields(doc_->calcTable, 2);
    SetFormula(doc_->calcTable->fields[0], 3);
    doc_->tables[1]->fields[1].text = DocHeapStrDup("note", doc_->segment);
    doc_->tables[1]->queryText = DocHeapStrDup("SELECT 1", doc_->segment);
    CalcInstanceFindOrAdd(doc_, 0x7FFF0001, 1, 1, 1);
    CalcInstanceFindOrAdd(doc_, 0x7FFF0002, 1, 1, 2);

    // With 0 the copy shares the segment of the source, with 1 it gets its own. Contents and ids
    // must come out alike in both cases.
    for (int newSegment : {0, 1}) {
        DocumentRecord* copy = DocCopySchema(doc_, 1, newSegment);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->segment == doc_->segment, newSegment == 0);
        EXPECT_EQ(copy->optionBits, 0x1234);
        ASSERT_EQ(copy->tableCount, 3);
        const uint16_t ids[] = {1, 2, 3, kTableCalculated, kTableVariable};
        TableRecord* tables[] = {copy->tables[0], copy->tables[1], copy->tables[2], copy->calcTable,
                                 copy->variableTable};
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(tables[i], nullptr);
            EXPECT_EQ(tables[i]->tableId, ids[i]);
            for (uint16_t n = 1; n <= tables[i]->fieldCount; ++n) {
                // Each copied field carries its own id in copyMark and, since remapping was asked
                // for, in remapId too. Field 2 of table 3 holds 0x00030002 in both.
                EXPECT_EQ(tables[i]->fields[n - 1].copyMark, MakeFieldId(ids[i], n));
                EXPECT_EQ(tables[i]->fields[n - 1].remapId, MakeFieldId(ids[i], n));
            }
        }
        EXPECT_EQ(copy->tables[2]->fieldCount, 3);
        EXPECT_EQ(copy->tables[2]->dataSourceType, 103u);
        EXPECT_STREQ(copy->tables[2]->displayName, "Table 3");
        EXPECT_EQ(copy->calcTable->dataSourceType, kNoDataSource);
        EXPECT_FALSE(TableIsOpen(copy->calcTable));
        // Sub-records are copies in the copy's segment.
        char* text = copy->tables[1]->fields[1].text;
        ASSERT_NE(text, nullptr);
        // The text must be a separate block even when both documents share a segment, or
        // destroying the copy would take the source's text with it.
        EXPECT_NE(text, doc_->tables[1]->fields[1].text);
        EXPECT_STREQ(text, "note");
        EXPECT_EQ(SubSeg(text), copy->segment);
        EXPECT_STREQ(copy->tables[1]->queryText, "SELECT 1");
        EXPECT_EQ(FldOwnerTable(copy, 0x7FFF0001), 3);
        ASSERT_NE(copy->calcInstances, nullptr);
        ASSERT_EQ(copy->calcInstances->count, 2);
        EXPECT_EQ(copy->calcInstances->entries[1].calculatedField, 0x7FFF0002u);
        EXPECT_EQ(copy->calcInstances->entries[1].copyMark, 0x7FFD0002u);
        EXPECT_EQ(copy->calcInstances->entries[0].remapId, 0x7FFD0001u);
        // The flag repeats newSegment: a copy in the shared segment must leave it standing,
        // because the source still lives there.
        DocDestroy(copy, newSegment);
    }
    // The source is untouched by the copies' destruction.
    EXPECT_STREQ(doc_->tables[1]->fields[1].text, "note");
    // Marks are written to the copy only.
    EXPECT_EQ(doc_->tables[1]->fields[0].copyMark, 0u);
}

// A table's display order and custom order (its two id arrays) go into the
// copy as blocks of its own: the field definition dialog works on the copy
// and shows the custom order from it.
TEST_F(SchemaTest, CopyCarriesTheTablesFieldOrders) {
    doc_ = DocCreate("src", 0);
    AddFields(doc_->tables[0], 3);
    // The order 3, 1, 2 differs from the natural one, so an order rebuilt from the field list
    // would not pass for a copied one.
    const uint32_t custom[] = {MakeFieldId(1, 3), MakeFieldId(1, 1), MakeFieldId(1, 2)};
    for (int k = 0; k < 2; ++k) {
        doc_->tables[0]->idArrays[k] = static_cast<uint32_t*>(dallocGFixed(sizeof custom));
        ASSERT_NE(doc_->tables[0]->idArrays[k], nullptr);
        std::memcpy(doc_->tables[0]->idArrays[k], custom, sizeof custom);
    }
    for (int newSegment : {0, 1}) {
        DocumentRecord* copy = DocCopySchema(doc_, 1, newSegment);
        ASSERT_NE(copy, nullptr);
        for (int k = 0; k < 2; ++k) {
            const uint32_t* ids = copy->tables[0]->idArrays[k];
            ASSERT_NE(ids, nullptr) << k;
            EXPECT_NE(ids, doc_->tables[0]->idArrays[k]) << k;
            EXPECT_EQ(std::vector<uint32_t>(ids, ids + 3), std::vector<uint32_t>(custom, custom + 3)) << k;
        }
        EXPECT_EQ(copy->calcTable->idArrays[1], nullptr) << "a table without orders gets none";
        DocDestroy(copy, newSegment);
    }
    EXPECT_EQ(doc_->tables[0]->idArrays[1][0], MakeFieldId(1, 3)) << "the source keeps its own";
}

// An alias takes its group head's custom order with its own ids: each of
// the head's ids once, only those of the head's table that the alias has,
// zero after them; its own arrays go, and with none at the head it has none.
TEST_F(SchemaTest, AnAliasTakesItsGroupHeadsCustomOrder) {
    doc_ = DocCreate("alias", 0);
    AddTables(2);
    TableRecord* head = doc_->tables[0];
    TableRecord* alias = doc_->tables[1];
    AddFields(head, 4);
    AddFields(alias, 3);
    // Replaces one of the two arrays: index 0 is the display order and index 1 the custom order.
    // The lists given to the head hold four ids, one for each of its fields.
    auto give = [](TableRecord* t, int k, std::vector<uint32_t> ids) {
        dfreeGFixed(t->idArrays[k]);
        t->idArrays[k] = static_cast<uint32_t*>(dallocGFixed(static_cast<uint32_t>(sizeof(uint32_t) * ids.size())));
        std::memcpy(t->idArrays[k], ids.data(), sizeof(uint32_t) * ids.size());
    };
    // Field 4 the alias lacks, a stray id of table 3 and field 3 twice.
    give(head, 1, {MakeFieldId(1, 3), MakeFieldId(3, 1), MakeFieldId(1, 4), MakeFieldId(1, 3)});
    give(alias, 0, {MakeFieldId(2, 1)});
    give(alias, 1, {MakeFieldId(2, 2)});
    ASSERT_EQ(TblTakeGroupOrder(head, alias), 0);
    ASSERT_NE(alias->idArrays[1], nullptr);
    EXPECT_EQ(std::vector<uint32_t>(alias->idArrays[1], alias->idArrays[1] + 3),
              (std::vector<uint32_t>{MakeFieldId(2, 3), 0, 0}));
    EXPECT_EQ(alias->idArrays[0], nullptr) << "the display order is built again";
    // Now three of the head's four ids have a counterpart, so the alias array is full and needs no
    // zeros.
    give(head, 1, {MakeFieldId(1, 2), MakeFieldId(1, 1), MakeFieldId(1, 3), MakeFieldId(1, 4)});
    ASSERT_EQ(TblTakeGroupOrder(head, alias), 0);
    EXPECT_EQ(std::vector<uint32_t>(alias->idArrays[1], alias->idArrays[1] + 3),
              (std::vector<uint32_t>{MakeFieldId(2, 2), MakeFieldId(2, 1), MakeFieldId(2, 3)}));
    dfreeGFixed(head->idArrays[1]);
    // The pointer is cleared after the release, as a null array is what tells TblTakeGroupOrder
    // that the head has no order.
    head->idArrays[1] = nullptr;
    ASSERT_EQ(TblTakeGroupOrder(head, alias), 0);
    EXPECT_EQ(alias->idArrays[1], nullptr);
}

TEST_F(SchemaTest, CopyWithoutRemapLeavesRemapIds) {
    doc_ = DocCreate("src", 0);
    AddFields(doc_->tables[0], 2);
    doc_->tables[0]->fields[0].remapId = 0x00050005;
    DocumentRecord* copy = DocCopySchema(doc_, 0, 0);
    ASSERT_NE(copy, nullptr);
    // With the remap argument 0, a remapId set earlier survives the copy, while copyMark is still
    // filled with the field's own id.
    EXPECT_EQ(copy->tables[0]->fields[0].remapId, 0x00050005u);
    EXPECT_EQ(copy->tables[0]->fields[0].copyMark, 0x00010001u);
    DocDestroy(copy, 0);
}

TEST_F(SchemaTest, ResettingTheCountersClearsEveryLinkOfTablesFieldsAndJoins) {
    doc_ = DocCreate("links", 0);
    AddTables(2);
    AddFields(doc_->tables[0], 2);
    AddFields(doc_->tables[1], 3);
    AddFields(doc_->calcTable, 1);
    AddFields(doc_->variableTable, 2);
    // Ordinary and special tables are gathered in one list, because the reset has to reach both
    // kinds.
    std::vector<TableRecord*> tables = {doc_->tables[0], doc_->tables[1], doc_->calcTable, doc_->variableTable};
    for (TableRecord* t : tables) {
        // Every counter and remapId starts out non-zero, so a zero afterwards can only come from
        // the reset.
        t->counter = 0x00020000u | t->tableId;
        for (uint16_t i = 0; i < t->fieldCount; ++i) t->fields[i].remapId = MakeFieldId(2, 7);
    }
    for (int n = 0; n < 2; ++n) {
        auto* join = static_cast<JoinRecord*>(SubAlloc(kZeroFill, sizeof(JoinRecord), doc_->segment));
        ASSERT_NE(join, nullptr);
        join->counter = 5u + n;
        // Each join is put at the head of the chain, so next must take the old head before joins
        // is changed.
        join->next = doc_->joins;
        doc_->joins = join;
        ++doc_->joinCount;
    }
    const uint32_t copyMark = doc_->tables[1]->fields[2].copyMark = 0x00010003;
    DocResetTableCounters(doc_);
    for (TableRecord* t : tables) {
        EXPECT_EQ(t->counter, 0u) << t->tableId;
        for (uint16_t i = 0; i < t->fieldCount; ++i) EXPECT_EQ(t->fields[i].remapId, 0u) << t->tableId << "/" << i;
    }
    for (JoinRecord* join = doc_->joins; join; join = join->next) EXPECT_EQ(join->counter, 0u);
    EXPECT_EQ(doc_->tables[1]->fields[2].copyMark, copyMark);  // not a link: left alone
    // A null document is accepted and nothing is done.
    DocResetTableCounters(nullptr);
}

TEST(SchemaNames, QuotedNamesAreCheckedAndUnquoted) {
    // The limit is 32 characters and the enclosing quotes do not count: 32 inside quotes pass, 33
    // fail with or without them.
    const std::string long33(33, 'x');
    const std::string long32(32, 'y');
    struct Case { std::string in; int status; std::string out; };
    const Case cases[] = {
        {"Name", 0, "Name"},
        {"\"First name\"", 0, "First name"},
        {"\"" + long32 + "\"", 0, long32},
        {"\"" + long33 + "\"", kNameTooLong, "\"" + long33 + "\""},
        {long33, kNameTooLong, long33},
        {"", kNameEmpty, ""},
        {"\"\"", kNameEmpty, "\"\""},
        {"\"", kNameQuoteOpen, "\""},
        {"\"open", kNameQuoteOpen, "\"open"},
        {"\"a\"b\"", kNameQuoteInside, "\"a\"b\""},
    };
    for (const Case& c : cases) {
        // The check removes the quotes in place, so it needs a writable buffer. On any status
        // other than 0 the text has to stay as it was, quotes included.
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.in.c_str());
        EXPECT_EQ(FldCheckQuotedName(text), c.status) << c.in;
        EXPECT_EQ(std::string(text), c.out) << c.in;
    }
}

TEST(SchemaHeap, StringsAndBlocksLiveInTheirSegment) {
    const uint16_t a = AllocSubSeg(0, 100);
    const uint16_t b = AllocSubSeg(0, 100);
    char* text = DocHeapStrDup("hello", a);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SubSeg(text), a);
    // This copy takes its segment from the source block, whereas DocHeapBlockCopy below is told
    // where to put the result.
    char* copy = DocHeapStrCopy(text);
    EXPECT_EQ(SubSeg(copy), a);
    EXPECT_STREQ(copy, "hello");
    auto* block = static_cast<uint8_t*>(DocHeapBlockCopy(text, b));
    EXPECT_EQ(SubSeg(block), b);
    // Five characters and the terminator.
    EXPECT_EQ(MemSizePtr(block), 6u);
    EXPECT_EQ(DocHeapStrDup(nullptr, a), nullptr);
    EXPECT_EQ(DocHeapStrCopy(nullptr), nullptr);
    // The number is stored low byte first, so 0x0102 becomes 02 01. A null text gives an empty
    // string after it, leaving a terminator at index 2.
    uint8_t* typed = DocNewNumberedString(0x0102, nullptr, a);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed[0], 0x02);
    EXPECT_EQ(typed[1], 0x01);
    EXPECT_EQ(typed[2], 0);
    // Disposing of a segment releases the blocks in it, so none of the strings above is freed
    // singly.
    DisposeSubSeg(a);
    DisposeSubSeg(b);
}

}  // namespace
