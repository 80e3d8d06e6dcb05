// A document saved on a dBASE table whose fields python3-dbf then changes
// (a field dropped, one added, one moved) and opened again: the fields are
// paired by name, and the form's objects, the find's fields and its sort
// follow their fields to their new places. A table pointed at another file
// with the same fields in another order keeps what names its fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "calc_eval.h"
#include "calc_order.h"
#include "change_source.h"
#include "document_io.h"
#include "document_loader.h"
#include "engine_fixture.h"
#include "fields/field_objects.h"
#include "fields/view_form.h"
#include "fields/views_remap.h"
#include "find_record.h"
#include "find/find_block.h"
#include "find_compile.h"
#include "find_section.h"
#include "qengine_find.h"
#include "formulas.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "neighbours.h"
#include "objects/obj_slots.h"
#include "open_document.h"
#include "pane/view_section.h"
#include "records_finds.h"
#include "records_schema.h"
#include "remap_modes.h"
#include "schema.h"
#include "schema_test_support.h"
#include "calc_fields.h"
#include "schema_fields.h"
#include "variable_fields.h"
#include "vlmrexpr.h"

namespace {

using namespace docopen;
using namespace docopen_test;

constexpr uint32_t F(uint16_t t, uint16_t n) { return MakeFieldId(t, n); }

class Reopen : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        InstallDocumentLoader();
        app::Neighbours n{};
        n.records = &records;
        app::InstallNeighbours(n);
        views::InstallViewsServices();
        views::InstallFieldObjectsInProgram();
        views::InstallViewSectionOwners();
        finds::InstallFindSection();
        remap_ = schemaops::SetViewsRemapPass(&views::ViewsRemapFieldIds);
        fix_ = schemaops::SetViewsFixPass(&views::ViewsFixAfterRemap);
        table = data + "/a/ORDERS.DBF";
        ASSERT_NE(OpenDocumentFromFrame(table.c_str(), 0), nullptr);
        doc = OpenDocuments()[0].document;
    }
    void TearDown() override {
        CloseAll();
        while (views::ViewInstanceCount()) views::ViewInstanceFree(views::ViewInstanceAt(0));
        views::UninstallViewSectionOwners();
        schemaops::SetViewsRemapPass(remap_);
        schemaops::SetViewsFixPass(fix_);
        app::InstallNeighbours(app::Neighbours{});
        SetDocumentReader(nullptr);
        OpenThroughEngine::TearDown();
    }
    static void CloseAll() {
        for (const OpenDocument& d : std::vector<OpenDocument>(OpenDocuments())) SendMessageA(d.window, WM_CLOSE, 0, 0);
        platform::PumpPendingMessages();
    }
    static void ChangeTable(const std::string& path, const std::string& change) {
        const std::string command = std::string(kPython) + " -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); " +
                                    "t.open(dbf.READ_WRITE); " + change + "; t.close()\" " + path;
        ASSERT_EQ(std::system(command.c_str()), 0) << change;
    }
    // A named find on the fields (a document keeps its named finds),
    // sorted on the first, with a condition on the second (a find keeps its
    // field list with its conditions).
    void FindOn(std::initializer_list<uint32_t> ids) {
        finds::FindRecord* find = schema_ops_test::FindOnFields(doc, ids);
        ASSERT_NE(find, nullptr);
        EngineFind* f = FndAlloc(1, 1);
        int first = -1;
        ASSERT_EQ(FndParse("1", &f, 1, static_cast<uint16_t>(FieldIdIndex(*(ids.begin() + 1)) - 1), &first, doc), 0);
        ASSERT_EQ(FndAddTblPtr(&f, 0, 1, static_cast<uint16_t>(first)), 0);
        qengine::find::Part(f, qengine::find::PartCount(f) - 1u)->connector = finds::kLinkEndColumn;
        find->engineFind = f;
        std::snprintf(find->name, sizeof find->name, "%s", "Orders found");
        uint8_t* block = nullptr;
        ASSERT_EQ(schema::FormulaCompile(schema::FldGetById(doc, *ids.begin())->name, doc, 1, 0, &block), 0);
        ASSERT_EQ(exprCreateS(&find->sort), 0);
        ASSERT_EQ(exprAddS(FormulaCode(block), block[kFormulaCodeLengthAt] | (block[kFormulaCodeLengthAt + 1] << 8),
                           kValueText, 8, 1, &find->sort),
                  0);
        schema::FormulaFree(block);
    }
    static finds::FindRecord* TheFind(DocumentRecord* d) {
        for (uint16_t i = 1; i <= d->findCount; ++i)
            if (finds::FindRecord* f = finds::FindAt(d, i); f && f->fieldList) return f;
        return nullptr;
    }
    // The fields the find's conditions name.
    static std::vector<uint32_t> ConditionFields(const finds::FindRecord* find) {
        std::vector<uint32_t> ids;
        for (uint32_t n = 0; find->engineFind && n < qengine::find::PartCount(find->engineFind); ++n) {
            const FindPart* p = qengine::find::Part(find->engineFind, n);
            if (p->op != qengine::find::kOpUndefined && p->op != qengine::find::kOpIf)
                ids.push_back(MakeFieldId(p->tableId, static_cast<uint16_t>(p->fieldIndex + 1)));
        }
        return ids;
    }
    static uint32_t SortField(const finds::FindRecord* find) {
        uint32_t id = 0;
        return find->sort && GetSortField(find->sort, &id, nullptr, 0) == 0 ? id : 0;
    }
    // The names of the fields the first layout's field objects show ("-": none).
    static std::vector<std::string> FormShows(DocumentRecord* d) {
        std::vector<std::string> names;
        HGLOBAL h = views::DocLayoutAt(d, 0);
        auto* l = h ? static_cast<views::LayoutRecord*>(GlobalLock(h)) : nullptr;
        if (!l) return names;
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
            views::ObjSlot* s = &l->current.objects[i];
            if (views::ObjSend(s, views::OM_GETTYPE) != views::kObjField) continue;
            const FieldRecord* f = schema::FldGetById(d, views::FldData(s)->field);
            names.push_back(f ? f->name : "-");
        }
        GlobalUnlock(h);
        return names;
    }
    static std::vector<std::string> Names(DocumentRecord* d) {
        std::vector<std::string> names;
        for (uint16_t i = 0; i < d->tables[0]->fieldCount; ++i) names.push_back(d->tables[0]->fields[i].name);
        return names;
    }
    static std::vector<std::string> NamesOf(DocumentRecord* d, const std::vector<uint32_t>& ids) {
        std::vector<std::string> names;
        for (uint32_t id : ids) {
            const FieldRecord* f = schema::FldGetById(d, id);
            names.push_back(f ? f->name : "-");
        }
        return names;
    }

    schemaops::SchemaRecordsServices<finds::FindRecordsServices<app::RecordsServices>> records;
    schemaops::ViewsRemapPass remap_ = nullptr;
    schemaops::ViewsFixPass fix_ = nullptr;
    std::string table;
    DocumentRecord* doc = nullptr;
};

TEST_F(Reopen, FieldsChangedOutsideAreFollowedByNameByTheFormAndTheFind) {
    ASSERT_EQ(FormShows(doc), (std::vector<std::string>{"ID", "CUSTOMER", "AMOUNT"}));
    FindOn({F(1, 3), F(1, 2)});
    const std::string file = doc->name;
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    CloseAll();
    ASSERT_TRUE(OpenDocuments().empty());
    // ID goes, NOTE comes, CUSTOMER moves to the end.
    ChangeTable(table, "t.delete_fields(['id', 'customer']); t.add_fields('note C(10); customer C(20)')");
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(IDNO)});
    ASSERT_NE(OpenDocumentFromFrame(file.c_str(), 0), nullptr);
    DocumentRecord* back = OpenDocuments()[0].document;
    EXPECT_EQ(Names(back), (std::vector<std::string>{"AMOUNT", "NOTE", "CUSTOMER"}));
    EXPECT_EQ(FormShows(back), (std::vector<std::string>{"-", "CUSTOMER", "AMOUNT"}));
    const finds::FindRecord* find = TheFind(back);
    ASSERT_NE(find, nullptr) << "the find was saved";
    EXPECT_EQ(NamesOf(back, schema_ops_test::ListedFields(find)), (std::vector<std::string>{"AMOUNT", "CUSTOMER"}));
    EXPECT_EQ(NamesOf(back, {SortField(find)}), std::vector<std::string>{"AMOUNT"});
    EXPECT_EQ(NamesOf(back, ConditionFields(find)), std::vector<std::string>{"CUSTOMER"});
}

TEST_F(Reopen, AnotherFileWithTheFieldsInAnotherOrderKeepsWhatNamesThem) {
    const std::string other = data + "/b/ORDERS.DBF";
    ChangeTable(other, "t.delete_fields('id'); t.add_fields('id N(5,0)')");  // CUSTOMER, AMOUNT, ID
    FindOn({F(1, 3), F(1, 1)});
    doc->tables[0]->fields[2].optionFlags |= 0x0100;  // a definition only the document knows (AMOUNT)
    EXPECT_EQ(schemaops::TblChangeSource(doc, 1, 0, other.c_str(), nullptr), 1);
    EXPECT_EQ(std::string(doc->tables[0]->fileName), other);
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"CUSTOMER", "AMOUNT", "ID"}));
    EXPECT_EQ(FormShows(doc), (std::vector<std::string>{"ID", "CUSTOMER", "AMOUNT"}));
    const finds::FindRecord* find = TheFind(doc);
    EXPECT_EQ(NamesOf(doc, schema_ops_test::ListedFields(find)), (std::vector<std::string>{"AMOUNT", "ID"}));
    EXPECT_EQ(NamesOf(doc, {SortField(find)}), std::vector<std::string>{"AMOUNT"});
    EXPECT_EQ(NamesOf(doc, ConditionFields(find)), std::vector<std::string>{"ID"});
    EXPECT_EQ(schema::FldGetById(doc, F(1, 2))->optionFlags & 0x0100, 0x0100) << "AMOUNT keeps its definition";
    // Records are read from the new file.
    const char* engineName = XTableName(doc->tables[0]->engineTable);
    EXPECT_NE(std::string(engineName ? engineName : "").find("/b/"), std::string::npos) << engineName;

    // A file that cannot be opened leaves the source as it was.
    EXPECT_EQ(schemaops::TblChangeSource(doc, 1, 0, (data + "/none/ORDERS.DBF").c_str(), nullptr), 0);
    EXPECT_EQ(std::string(doc->tables[0]->fileName), other);
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"CUSTOMER", "AMOUNT", "ID"}));
}

// Through a map, a field the new file names otherwise keeps its place in
// the form and the find, and nobody is asked.
TEST_F(Reopen, AMapPairsAFieldTheNewFileNamesOtherwise) {
    const std::string other = data + "/b/ORDERS.DBF";
    ChangeTable(other, "t.rename_field('customer', 'client')");
    FindOn({F(1, 2), F(1, 3)});
    schemaops::FieldIdMap map;
    map.count = 3;
    map.entries = schemaops::FieldMapAlloc(3);
    for (uint16_t i = 1; i <= 3; ++i) map.entries[i - 1] = {schemaops::kEntryUsed, F(1, i), F(1, i)};
    // The answers stay registered after the test (the close at tear-down
    // may be asked too): the count lives as long as they do.
    const auto asked = std::make_shared<int>(0);
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL,
                           {platform::DialogStep::Run([asked](HWND) { ++*asked; }), platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(schemaops::TblChangeSource(doc, 1, 0, other.c_str(), &map), 1);
    schemaops::FieldMapFree(map.entries);
    EXPECT_EQ(*asked, 0);
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"ID", "CLIENT", "AMOUNT"}));
    EXPECT_EQ(FormShows(doc), (std::vector<std::string>{"ID", "CLIENT", "AMOUNT"}));
    EXPECT_EQ(NamesOf(doc, schema_ops_test::ListedFields(TheFind(doc))), (std::vector<std::string>{"CLIENT", "AMOUNT"}));
    EXPECT_EQ(doc->tables[0]->fields[1].engineFieldNumber, 1u);

    // By name the same file loses CUSTOMER: the user is asked, and Cancel
    // keeps the source as it was.
    *asked = 0;
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL,
                           {platform::DialogStep::Run([asked](HWND) { ++*asked; }), platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(schemaops::TblChangeSource(doc, 1, 0, table.c_str(), nullptr), 0);
    EXPECT_EQ(*asked, 1);
    EXPECT_EQ(std::string(doc->tables[0]->fileName), other);
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"ID", "CLIENT", "AMOUNT"}));
}

// A variable made for program code is saved with the document and comes
// back with its name and type.
TEST_F(Reopen, AVariableMadeForProgramCodeIsSavedAndLoaded) {
    const uint32_t id = schemaops::VariableFieldNew(doc, kValueText);
    ASSERT_EQ(id, F(kTableVariable, 1));
    const std::string file = doc->name;
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    doc->changedFlags = 0;  // saved, as the save command leaves it
    CloseAll();
    ASSERT_TRUE(OpenDocuments().empty());
    ASSERT_NE(OpenDocumentFromFrame(file.c_str(), 0), nullptr);
    DocumentRecord* back = OpenDocuments()[0].document;
    ASSERT_EQ(back->variableTable->fieldCount, 1);
    const FieldRecord& v = back->variableTable->fields[0];
    EXPECT_STREQ(v.name, "(any field)");
    EXPECT_EQ(v.dataType & 0xFFFF, static_cast<uint32_t>(kValueText));
    ASSERT_NE(v.typedText, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(v.typedText)[0], kValueText);
    // The next one made gets a name of its own.
    EXPECT_EQ(schemaops::VariableFieldNew(back, kValueNumber), F(kTableVariable, 2));
    EXPECT_STREQ(back->variableTable->fields[1].name, "(any field)_2");
}

// A document whose calculated table still holds a deleted field is
// renumbered when it is read with the modifier held: the later fields move
// up and the form's, the find's and the formulas' references follow.
TEST_F(Reopen, ReadingWithTheModifierHeldRenumbersTheCalculatedFields) {
    auto make = [&](const char* name, const char* text) {
        uint8_t* block = nullptr;
        EXPECT_EQ(schema::FormulaCompile(text, doc, 1, 0, &block), 0) << text;
        return schemaops::CalcFieldCreate(doc, name, block, 0);
    };
    make("Net", "AMOUNT * 2");
    const uint32_t tax = make("Tax", "AMOUNT / 5");
    const uint32_t gross = make("Gross", "Net + 1");
    FindOn({F(1, 3), gross});
    schemaops::FldDeleteFromDoc(doc, tax);
    const std::string file = doc->name;
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    doc->changedFlags = 0;  // saved, as the save command leaves it
    doc->calcTableChanged = 0;
    CloseAll();
    ASSERT_TRUE(OpenDocuments().empty());
    docio::DocIoHooks hooks = docio::DocGetIoHooks();
    hooks.modifierHeld = [] { return true; };
    docio::DocSetIoHooks(&hooks);
    ASSERT_NE(OpenDocumentFromFrame(file.c_str(), 0), nullptr);
    DocumentRecord* back = OpenDocuments()[0].document;
    ASSERT_EQ(back->calcTable->fieldCount, 2);
    EXPECT_STREQ(back->calcTable->fields[1].name, "Gross");
    const finds::FindRecord* find = TheFind(back);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(schema_ops_test::ListedFields(find), (std::vector<uint32_t>{F(1, 3), tax})) << "Gross took Tax's id";
    EXPECT_EQ(exprUsesFld(FormulaCode(back->calcTable->fields[1].formula), F(kTableCalculated, 1)), 1);
}

// Calculated fields defined out of order (Gross, made first, is later set
// to use Net) and a summary with a field over it, saved and opened again
// after python3-dbf changed an amount: the document read gets its
// calculation order and flags back and computes from the changed record.
TEST_F(Reopen, CalculatedFieldsComeBackInCalculationOrderAndComputeFromTheTable) {
    auto compile = [&](const char* text) {
        uint8_t* block = nullptr;
        EXPECT_EQ(schema::FormulaCompile(text, doc, 1, 0, &block), 0) << text;
        return block;
    };
    const uint32_t gross = schemaops::CalcFieldCreate(doc, "Gross", compile("AMOUNT"), 0);
    schemaops::CalcFieldCreate(doc, "Net", compile("AMOUNT * 2"), 0);
    schemaops::CalcFieldCreate(doc, "Total", compile("Sum(AMOUNT)"), 0);
    schemaops::CalcFieldCreate(doc, "Share", compile("Net / Total"), 0);
    ASSERT_EQ(schemaops::CalcFieldSetFormula(doc, gross, compile("Net + 1")), 1);
    const std::string file = doc->name;
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    doc->changedFlags = 0;  // saved, as the save command leaves it
    doc->calcTableChanged = 0;
    CloseAll();
    ChangeTable(table, "dbf.write(t[0], amount=7.25)");

    ASSERT_NE(OpenDocumentFromFrame(file.c_str(), 0), nullptr);
    DocumentRecord* back = OpenDocuments()[0].document;
    const TableRecord* calc = back->calcTable;
    ASSERT_EQ(calc->fieldCount, 4);
    ASSERT_NE(calc->calculationOrder, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(calc->calculationOrder, calc->calculationOrder + 4),
              (std::vector<uint16_t>{2, 1, 3, 4}));
    const auto flags = [&](uint16_t n) { return fields::FormulaDependencyFlags(calc->fields[n - 1].formula) & fields::kDependsBuilt; };
    EXPECT_EQ(flags(1), 0);
    EXPECT_EQ(flags(3), fields::kDependsComputed | fields::kDependsSummaryNoDef);
    EXPECT_EQ(flags(4), fields::kDependsComputed | fields::kDependsSummaryNoDef);
    const TableRecord* orders = back->tables[0];
    ASSERT_NE(orders->calculationOrder, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(orders->calculationOrder, orders->calculationOrder + 3),
              (std::vector<uint16_t>{1, 2, 3}));

    // Gross over the first record as the table holds it now: 7.25 * 2 + 1.
    int32_t count = 1;
    ASSERT_EQ(XReadFirst(orders->engineTable, 0, reinterpret_cast<SlotWord>(&count),
                         static_cast<SlotWord>(orders->recordBufferSize), reinterpret_cast<SlotWord>(orders->currentRecord)),
              0);
    std::vector<uint8_t> out(16, 0xEE);
    ASSERT_EQ(records::CalcEvalOverBuffer(calc->fields[0].formula, orders->currentRecord, 0, back, 1, out.data(), 16), 1);
    ASSERT_EQ(out[0], 0);
    double value = 0;
    std::memcpy(&value, out.data() + 1, sizeof value);
    EXPECT_EQ(value, 15.5);
}

}  // namespace
