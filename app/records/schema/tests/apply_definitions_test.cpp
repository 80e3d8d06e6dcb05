// Field definitions applied to real dBASE tables that python3-dbf writes
// (ORDERS.DBF: ID N(5,0), CUSTOMER C(20), AMOUNT N(8,2), three records),
// read back with python3-dbfread: renames, delete and add in one use, a
// field turned calculated, a change the file does not see, and a table
// that cannot be restructured while another one can.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apply_definitions.h"
#include "display_order.h"
#include "engine_fixture.h"
#include "find/find_block.h"
#include "find_compile.h"
#include "find_record.h"
#include "formulas.h"
#include "qengine_find.h"
#include "remap_ids.h"
#include "schema_test_support.h"
#include "schema.h"
#include "schema_fields.h"
#include "table_helpers.h"
#include "table_open.h"
#include "vlmrexpr.h"

namespace {

using namespace docopen_test;

constexpr uint32_t F(uint16_t t, uint16_t n) { return MakeFieldId(t, n); }

// Field names, record count and the first record's values as dbfread reads the file.
std::string ReadBack(const std::string& path) {
    // The result has three lines, each ended by a newline, for example "ID|CUSTOMER|AMOUNT", "3"
    // and "1|Customer 1|10.5". The file needs at least one record, because r[0] is read.
    return schema_ops_test::DbfRead(
        path, "print('|'.join(t.field_names)); r=list(t); print(len(r)); print('|'.join(str(v) for v in r[0].values()))");
}

// Each test starts with a document whose table 1 is a/ORDERS.DBF. A typical test copies the
// schema, edits the copy through schemaops, applies it, and then checks the document, its finds
// and the file on disk, with the messages collected in shown.
class ApplyDefinitions : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the engine is used.
        if (IsSkipped() || HasFatalFailure()) return;
        doc = schema::DocCreate("apply", 0);
        ASSERT_NE(doc, nullptr);
        Attach(data + "/a/ORDERS.DBF");
    }
    void TearDown() override {
        // doc is still null when SetUp stopped early. The document goes before the base class
        // tears down the engine.
        if (doc) schema::DocDestroy(doc, 1);
        OpenThroughEngine::TearDown();
    }
    void Attach(const std::string& path) {
        // The new document has its first table already.
        if (attached++) {
            ASSERT_NE(schema::DocAppendTable(doc), nullptr);
        }
        TableHandle* h = OpenRaw(path);
        ASSERT_NE(h, nullptr);
        // The file is attached to the last table, which is the one just appended, or table 1 on
        // the first call.
        ASSERT_EQ(TblAttach(doc, doc->tableCount, path.c_str(), h, static_cast<uint32_t>(DbaseType()), nullptr,
                            nullptr, nullptr, {}, 0),
                  1);
    }
    // A find whose condition fields are the given ids.
    finds::FindRecord* FindOn(std::initializer_list<uint32_t> ids) {
        finds::FindRecord* find = schema_ops_test::FindOnFields(doc, ids);
        // Sorted on the first field, compiled against the document.
        uint8_t* block = nullptr;
        // A field's name alone is a valid formula, so compiling the first id's name gives a sort
        // on that field. The id list must not be empty.
        EXPECT_EQ(schema::FormulaCompile(schema::FldGetById(doc, *ids.begin())->name, doc, 1, 0, &block), 0);
        EXPECT_EQ(exprCreateS(&find->sort), 0);
        // The code length is stored in two bytes, low byte first: 0x2C followed by 0x01 means 300.
        EXPECT_EQ(exprAddS(FormulaCode(block), block[kFormulaCodeLengthAt] | (block[kFormulaCodeLengthAt + 1] << 8),
                           kValueText, 8, 1, &find->sort),
                  0);
        schema::FormulaFree(block);
        return find;
    }
    // Conditions of one request on fields of table 1 (text, value).
    void AddConditions(finds::FindRecord* find, std::initializer_list<std::pair<uint32_t, const char*>> conditions) {
        // The parts of all conditions go into one engine find. FndParse and FndAddTblPtr take the
        // address of f, so f has to be read again after each call rather than kept in a second
        // pointer.
        EngineFind* f = FndAlloc(1, 1);
        int requestFirst = -1;
        for (const auto& [id, text] : conditions) {
            // The count before parsing locates the end of the previous condition: if it was 3,
            // part 2 is the one linked to the new condition.
            const uint16_t before = qengine::find::PartCount(f);
            int first = -1;
            // The parser wants a field position counted from 0, while ids count from 1, so F(1, 3)
            // is passed as 2.
            ASSERT_EQ(FndParse(text, &f, 1, static_cast<uint16_t>(FieldIdIndex(id) - 1), &first, doc), 0) << text;
            if (requestFirst < 0) requestFirst = first;
            else if (before > 0) qengine::find::Part(f, before - 1u)->connector = finds::kLinkNextField;
        }
        // The table entry points at the first part of the first condition, so it is added once
        // parsing has given that position. An empty condition list would leave requestFirst at -1.
        ASSERT_EQ(FndAddTblPtr(&f, 0, 1, static_cast<uint16_t>(requestFirst)), 0);
        qengine::find::Part(f, qengine::find::PartCount(f) - 1u)->connector = finds::kLinkEndColumn;
        find->engineFind = f;
    }
    // The fields the find's conditions name, in order.
    static std::vector<uint32_t> ConditionFields(const finds::FindRecord* find) {
        std::vector<uint32_t> ids;
        // The callback has no captures and so converts to a plain function pointer; the vector
        // reaches it through the data argument.
        FndFindField(find->engineFind, [](uint8_t* operands, void* data) {
            uint32_t id = 0;
            // The id starts one byte into the operands and may be unaligned, hence memcpy instead
            // of a cast.
            std::memcpy(&id, operands + 1, 4);
            static_cast<std::vector<uint32_t>*>(data)->push_back(id);
            return 0;
        }, &ids);
        return ids;
    }
    static uint32_t SortField(const finds::FindRecord* find) {
        uint32_t id = 0;
        // Zero stands both for a find without a sort and for a sort whose field cannot be read.
        return find->sort && GetSortField(find->sort, &id, nullptr, 0) == 0 ? id : 0;
    }
    static std::vector<uint32_t> Listed(const finds::FindRecord* find) { return schema_ops_test::ListedFields(find); }
    static FieldRecord Plain(const char* name, uint32_t type, uint32_t width, int32_t decimals) {
        // Everything not set here stays zero. With neither a formula nor typed text,
        // FieldHomeTable returns the table passed in, so the record counts as an ordinary field.
        FieldRecord f{};
        std::snprintf(f.name, sizeof f.name, "%s", name);
        f.dataType = type;
        f.width = width;
        f.decimals = decimals;
        return f;
    }
    std::vector<std::string> Names(uint16_t t = 1) {
        std::vector<std::string> names;
        const TableRecord* table = schema::DocGetTable(doc, t);
        // Nameless slots would show up as empty strings, so the expected lists also prove that
        // deleted slots are gone after applying.
        for (uint16_t i = 0; table && i < table->fieldCount; ++i) names.push_back(table->fields[i].name);
        return names;
    }
    DocumentRecord* doc = nullptr;
    int attached = 0;
};

TEST_F(ApplyDefinitions, RenameKeepsDataAndIdAndFindsFollow) {
    finds::FindRecord* find = FindOn({F(1, 2), F(1, 3)});
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    FieldRecord renamed = Plain("CLIENT", kValueText, 20, -1);
    // The record stays in table 1, so FldChangeKind updates in place and returns the same id.
    EXPECT_EQ(schemaops::FldChangeKind(&renamed, copy, 1, F(1, 2), 0), F(1, 2));
    // The copy is handed over here; the tests do not use it again afterwards.
    schemaops::DocApplyFieldDefinitions(doc, copy);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"ID", "CLIENT", "AMOUNT"}));
    // Engine field numbers count from 0, so the second field has number 1.
    EXPECT_EQ(doc->tables[0]->fields[1].engineFieldNumber, 1u);
    EXPECT_EQ(Listed(find), (std::vector<uint32_t>{F(1, 2), F(1, 3)}));
    EXPECT_EQ(SortField(find), F(1, 2));
    EXPECT_EQ(doc->changedFlags & 0x02, 0x02);
    EXPECT_EQ(ReadBack(data + "/a/ORDERS.DBF"), "ID|CLIENT|AMOUNT\n3\n1|Customer 1|10.5\n");
}

TEST_F(ApplyDefinitions, DeleteAndAddOfOneNameDropsTheOldReferences) {
    finds::FindRecord* find = FindOn({F(1, 2), F(1, 3)});
    AddConditions(find, {{F(1, 2), "Customer 2"}, {F(1, 3), ">10"}});
    ASSERT_EQ(ConditionFields(find), (std::vector<uint32_t>{F(1, 2), F(1, 3)}));
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    schemaops::FldDeleteFromDoc(copy, F(1, 2));
    FieldRecord added = Plain("CUSTOMER", kValueText, 30, -1);
    // The deleted field keeps its nameless slot 2 in the copy, so the new field becomes number 4
    // and not 3.
    EXPECT_EQ(schemaops::FldAddToDoc(&added, copy, 1), F(1, 4));
    schemaops::DocApplyFieldDefinitions(doc, copy);
    EXPECT_TRUE(shown.empty());
    // Applying closes the gap: AMOUNT moves from 3 to 2 and the new CUSTOMER from 4 to 3.
    EXPECT_EQ(Names(), (std::vector<std::string>{"ID", "AMOUNT", "CUSTOMER"}));
    // The name alone does not tell the two CUSTOMER fields apart; the width of 30 shows that this
    // is the added one.
    EXPECT_EQ(doc->tables[0]->fields[2].width, 30u);
    // The old CUSTOMER went with its references; AMOUNT moved up.
    EXPECT_EQ(Listed(find), (std::vector<uint32_t>{F(1, 2)}));
    EXPECT_EQ(find->sort, nullptr) << "its only part was on the old field";
    EXPECT_EQ(ConditionFields(find), (std::vector<uint32_t>{F(1, 2)})) << "the find keeps its other condition";
    // The last value is empty because the new column does not inherit the old CUSTOMER data.
    EXPECT_EQ(ReadBack(data + "/a/ORDERS.DBF"), "ID|AMOUNT|CUSTOMER\n3\n1|10.5|\n");
}

// A find's values follow their fields' new types: a number condition on a
// field turned text becomes that text; a text that is no number goes, and
// the find keeps its other conditions.
TEST_F(ApplyDefinitions, RetypedFieldsConvertTheFindsValues) {
    finds::FindRecord* find = FindOn({F(1, 2), F(1, 3)});
    AddConditions(find, {{F(1, 2), "Smith"}, {F(1, 3), "10.5"}, {F(1, 1), "2"}});
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    FieldRecord amount = Plain("AMOUNT", kValueText, 12, -1);
    FieldRecord customer = Plain("CUSTOMER", kValueNumber, 10, 0);
    // Both changes keep the fields ordinary, so the ids stay the same and only the types of the
    // values in the find have to follow.
    schemaops::FldChangeKind(&amount, copy, 1, F(1, 3), 0);
    schemaops::FldChangeKind(&customer, copy, 1, F(1, 2), 0);
    schemaops::DocApplyFieldDefinitions(doc, copy);
    EXPECT_TRUE(shown.empty());
    // "Smith" cannot become a number, so the condition on F(1, 2) is gone, while those on AMOUNT
    // and ID remain in their order.
    EXPECT_EQ(ConditionFields(find), (std::vector<uint32_t>{F(1, 3), F(1, 1)}));
    char* text = nullptr;
    ASSERT_EQ(FndDisplay(find->engineFind, 0, 2, 1, &text, doc), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "= 10.5");
    for (uint32_t n = 0; n < qengine::find::PartCount(find->engineFind); ++n) {
        const FindPart* p = qengine::find::Part(find->engineFind, n);
        // fieldIndex counts from 0, so 2 is AMOUNT. Its operand must now carry the text type, not
        // just display the same characters.
        if (p->op != qengine::find::kOpUndefined && p->fieldIndex == 2) {
            EXPECT_EQ(p->first.type, kValueText);
        }
    }
    // The text from FndDisplay is the caller's to free, with DocHeapFree.
    schema::DocHeapFree(text);
}

TEST_F(ApplyDefinitions, AFieldTurnedCalculatedTakesEveryReference) {
    finds::FindRecord* find = FindOn({F(1, 3), F(1, 1)});
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    FieldRecord calc = Plain("AMOUNT", kValueNumber, 8, -1);
    // The formula is compiled against the copy, because that is the document the new field is
    // added to.
    ASSERT_EQ(schema::FormulaCompile("ID * 2", copy, 1, 0, &calc.formula), 0);
    const uint32_t calcId = schemaops::FldChangeKind(&calc, copy, 1, F(1, 3), 0);
    // The formula makes the calculated table the home. It was empty, so the field gets index 1
    // there, and the ordinary slot F(1, 3) is emptied and marked with this id.
    EXPECT_EQ(calcId, F(kTableCalculated, 1));
    schemaops::DocApplyFieldDefinitions(doc, copy);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"ID", "CUSTOMER"}));
    EXPECT_EQ(Names(kTableCalculated), (std::vector<std::string>{"AMOUNT"}));
    // The references to F(1, 3) follow to the calculated field, in the list and in the sort,
    // instead of being dropped as for a plain deletion.
    EXPECT_EQ(Listed(find), (std::vector<uint32_t>{calcId, F(1, 1)}));
    EXPECT_EQ(SortField(find), calcId);
    const uint8_t* formula = doc->calcTable->fields[0].formula;
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(exprUsesFld(FormulaCode(formula), F(1, 1)), 1);
    // A calculated field has no column in the file, so AMOUNT and its data are gone from it.
    EXPECT_EQ(ReadBack(data + "/a/ORDERS.DBF"), "ID|CUSTOMER\n3\n1|Customer 1\n");
}

TEST_F(ApplyDefinitions, AFormatChangeLeavesTheFileAloneAndMarksTheDocument) {
    const std::string path = data + "/a/ORDERS.DBF";
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    // An untouched copy needs no alteration; this is the baseline for the check after the edit.
    EXPECT_TRUE(schemaops::TblBuildAlterList(doc, copy, 1).empty());
    const FieldRecord& stored = doc->tables[0]->fields[2];
    // Type, width and decimals come from the stored field, so the option bits are the only
    // difference.
    FieldRecord same = Plain("AMOUNT", stored.dataType, stored.width, stored.decimals);
    // Bit 0x0100 lies outside both the kept bits 0x3020 and the indexed bit 0x0010, so it has to
    // arrive unchanged.
    same.optionFlags = 0x0100;
    schemaops::FldChangeKind(&same, copy, 1, F(1, 3), 0);
    EXPECT_TRUE(schemaops::TblBuildAlterList(doc, copy, 1).empty());
    // Cleared so that bit 0x02 below can only come from applying the definitions.
    doc->changedFlags = 0;
    const TableHandle* before = doc->tables[0]->engineTable;
    schemaops::DocApplyFieldDefinitions(doc, copy);
    // The same handle shows that the table was not closed and opened again for a restructure.
    EXPECT_EQ(doc->tables[0]->engineTable, before);
    EXPECT_EQ(doc->changedFlags & 0x02, 0x02);
    EXPECT_EQ(doc->tables[0]->fields[2].optionFlags, 0x0100);
    EXPECT_EQ(ReadBack(path), "ID|CUSTOMER|AMOUNT\n3\n1|Customer 1|10.5\n");
}

TEST_F(ApplyDefinitions, ATableThatCannotChangeIsReportedAndTheOtherChanges) {
    Attach(data + "/b/ORDERS.DBF");
    doc->tables[0]->tableFlags |= schema::kTableReadOnly;
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    for (uint16_t t : {uint16_t(1), uint16_t(2)}) {
        // The record is built anew for each table, because FldChangeKind empties the one it takes.
        FieldRecord renamed = Plain("CLIENT", kValueText, 20, -1);
        schemaops::FldChangeKind(&renamed, copy, t, F(t, 2), 0);
    }
    schemaops::DocApplyFieldDefinitions(doc, copy);
    ASSERT_EQ(shown.size(), 1u);
    // A read-only table is refused (-6) and reported with that reason.
    EXPECT_EQ(shown[0].first, -6);
    // The refused table keeps its old definition in the document as well, in step with its file,
    // although the copy had it renamed.
    EXPECT_EQ(Names(1), (std::vector<std::string>{"ID", "CUSTOMER", "AMOUNT"}));
    EXPECT_EQ(Names(2), (std::vector<std::string>{"ID", "CLIENT", "AMOUNT"}));
    EXPECT_EQ(ReadBack(data + "/a/ORDERS.DBF"), "ID|CUSTOMER|AMOUNT\n3\n1|Customer 1|10.5\n");
    EXPECT_EQ(ReadBack(data + "/b/ORDERS.DBF"), "ID|CLIENT|AMOUNT\n2\n1|Customer 1|10.5\n");
}

}  // namespace

namespace {

TEST_F(ApplyDefinitions, TwoTablesOfAnAliasGroupShareOneRestructure) {
    Attach(data + "/a/ORDERS.DBF");
    // The high byte of the flags is the group number, so 0x0100 puts both tables in group 1.
    for (TableRecord* t : {doc->tables[0], doc->tables[1]}) t->tableFlags |= 0x0100;
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    FieldRecord renamed = Plain("CLIENT", kValueText, 20, -1);
    // Only table 1 is edited; FldUpdateDefinition carries the rename to field 2 of table 2.
    EXPECT_EQ(schemaops::FldChangeKind(&renamed, copy, 1, F(1, 2), 0), F(1, 2));
    EXPECT_STREQ(schema::FldGetById(copy, F(2, 2))->name, "CLIENT") << "the alias follows in the copy";
    // The rename is a single entry in the alias's list as well, though only the first table was
    // edited directly.
    EXPECT_TRUE(schemaops::TblBuildAlterList(doc, copy, 2).size() == 1);
    schemaops::DocApplyFieldDefinitions(doc, copy);
    EXPECT_TRUE(shown.empty());
    for (uint16_t t : {uint16_t(1), uint16_t(2)}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(Names(t), (std::vector<std::string>{"ID", "CLIENT", "AMOUNT"}));
        // Both tables share the restructured file, so each must be open again with its engine
        // field numbers in place.
        EXPECT_TRUE(TableIsOpen(doc->tables[t - 1]));
        EXPECT_EQ(doc->tables[t - 1]->fields[1].engineFieldNumber, 1u);
    }
    EXPECT_EQ(ReadBack(data + "/a/ORDERS.DBF"), "ID|CLIENT|AMOUNT\n3\n1|Customer 1|10.5\n");
}

// A table that shares its file with the group's first table shows the
// head's custom order with its own ids: when it is attached, and when
// Define Fields gave the head a new custom order.
TEST_F(ApplyDefinitions, AnAliasShowsItsGroupHeadsCustomOrder) {
    auto ids = [](const TableRecord* t, int k) {
        // This reads fieldCount ids, so the array must be at least that long when it is called.
        const uint32_t* list = t->idArrays[k];
        return list ? std::vector<uint32_t>(list, list + t->fieldCount) : std::vector<uint32_t>{};
    };
    auto setCustom = [](TableRecord* t, std::vector<uint32_t> order) {
        // The old array is released and the new one holds just the ids given, whatever the table's
        // field count is.
        dfreeGFixed(t->idArrays[1]);
        t->idArrays[1] = static_cast<uint32_t*>(dallocGFixed(static_cast<uint32_t>(sizeof(uint32_t) * order.size())));
        std::memcpy(t->idArrays[1], order.data(), sizeof(uint32_t) * order.size());
    };
    TableRecord* head = doc->tables[0];
    head->tableFlags |= 0x0100;
    setCustom(head, {F(1, 3), F(1, 1), F(1, 2)});
    // With the custom order chosen, the display list in idArrays[0] is expected to match the
    // custom list in idArrays[1].
    fields::DocSetFieldOrder(doc, fields::kOrderCustom);
    ASSERT_NE(schema::DocAppendTable(doc), nullptr);
    TableRecord* alias = doc->tables[1];
    alias->tableFlags |= 0x0100;
    setCustom(alias, {F(2, 1), F(2, 2)});  // an order of its own, and too short for the head's fields
    const std::string path = data + "/a/ORDERS.DBF";
    TableHandle* h = OpenRaw(path);
    ASSERT_NE(h, nullptr);
    // Attach is not used here because the alias needs its group flag and its own order before the
    // file is attached.
    ASSERT_EQ(TblAttach(doc, 2, path.c_str(), h, static_cast<uint32_t>(DbaseType()), nullptr, nullptr, nullptr, {}, 0), 1);
    // The head's order is translated by field index: F(1, 3), F(1, 1), F(1, 2) becomes F(2, 3),
    // F(2, 1), F(2, 2).
    EXPECT_EQ(ids(alias, 1), (std::vector<uint32_t>{F(2, 3), F(2, 1), F(2, 2)}));
    EXPECT_EQ(ids(head, 1), (std::vector<uint32_t>{F(1, 3), F(1, 1), F(1, 2)})) << "the head keeps its own";
    ASSERT_EQ(fields::FieldDefOrderBuild(nullptr, doc, 2, 0), 0);
    EXPECT_EQ(ids(alias, 0), (std::vector<uint32_t>{F(2, 3), F(2, 1), F(2, 2)})) << "what Define Fields and lists show";

    // Define Fields reorders the head: the alias follows once applied.
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    ASSERT_NE(copy, nullptr);
    // Only the head's list changes in the copy and no field definition does, so the alias's new
    // order further down must come from the head.
    setCustom(copy->tables[0], {F(1, 2), F(1, 3), F(1, 1)});
    schemaops::DocApplyFieldDefinitions(doc, copy);
    EXPECT_EQ(ids(doc->tables[0], 1), (std::vector<uint32_t>{F(1, 2), F(1, 3), F(1, 1)}));
    EXPECT_EQ(ids(doc->tables[1], 1), (std::vector<uint32_t>{F(2, 2), F(2, 3), F(2, 1)}));
    EXPECT_EQ(Names(2), (std::vector<std::string>{"ID", "CUSTOMER", "AMOUNT"}));
}

}  // namespace
