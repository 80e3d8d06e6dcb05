// Calculated and variable fields made, changed and deleted by program code
// on a document without table files: a field deleted between two others
// moves the later one up (also when a loaded document is renumbered), and
// formulas and finds that name it follow; the clean-up after fields changed
// re-types formulas and variable values; variables keep their values
// through applied field definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apply_definitions.h"
#include "calc_fields.h"
#include "calc_order.h"
#include "editability.h"
#include "engine_fixture.h"
#include "find_record.h"
#include "field_info.h"
#include "formulas.h"
#include "qengine.h"
#include "remap_modes.h"
#include "variable_fields.h"
#include "field_values.h"
#include "formula_block.h"
#include "schema_fields.h"
#include "schema.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

namespace {

using namespace schemaops;

// The engine (and with it the expression library) started, as in the
// program.
class CalcFields : public docopen_test::OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        doc = schema::DocCreate("calc", 0);
        ASSERT_NE(doc, nullptr);
        TableRecord* t = doc->tables[0];
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
        std::memset(static_cast<void*>(t->fields), 0, sizeof(FieldRecord));
        std::strcpy(t->fields[0].name, "Price");
        t->fieldCount = 1;
    }
    void TearDown() override {
        if (doc) schema::DocDestroy(doc, 1);
        OpenThroughEngine::TearDown();
    }
    uint32_t Make(const char* name, const char* text) {
        uint8_t* block = nullptr;
        EXPECT_EQ(schema::FormulaCompile(text, doc, 1, 0, &block), 0) << text;
        return CalcFieldCreate(doc, name, block, 0);
    }
    // A variable of the type with the typed value, as the dialog adds one.
    uint32_t Variable(const char* name, uint16_t type, const char* text) {
        FieldRecord f{};
        std::snprintf(f.name, sizeof f.name, "%s", name);
        f.decimals = -1;
        auto* typed = schema::DocNewNumberedString(type, text, doc->segment);
        EXPECT_EQ(schema::FldSetDataType(doc->variableTable, typed, &f), 0) << text;
        f.typedText = typed;
        return FldAddToDoc(&f, doc, kTableVariable);
    }
    // The variable's current value as text ("" when empty).
    std::string Held(uint32_t id) {
        TableRecord* t = doc->variableTable;
        FieldRecord* f = schema::FldGetById(doc, id);
        FieldDescriptor scratch;
        const auto* v = static_cast<const uint8_t*>(
            t->currentRecord ? DataBuffGetValuePtr(schema::FldDescriptor(t, f, &scratch), t->currentRecord) : nullptr);
        if (!v) return "";
        if ((f->dataType & 0xFFFF) == schema::kTypeText) return reinterpret_cast<const char*>(v);
        double number = 0;
        std::memcpy(&number, v, sizeof number);
        return std::to_string(static_cast<int>(number));
    }
    void Hold(uint32_t id, double number) {
        uint8_t value[schema::kValueCapacity] = {};
        std::memcpy(value + 1, &number, sizeof number);
        ASSERT_EQ(schema::VarFieldSetStored(doc, id, 1), 0);
        ASSERT_EQ(schema::VarFieldSetValue(doc, id, value), 0);
    }
    // Puts a formula typed for a calculated field into the working copy as
    // the field definition dialog does: the field's name, type and options
    // with the formula compiled afresh.
    void Retype(DocumentRecord* copy, uint32_t id, const char* text) {
        const FieldRecord* was = schema::FldGetById(copy, id);
        ASSERT_NE(was, nullptr);
        FieldRecord edited{};
        std::strcpy(edited.name, was->name);
        edited.dataType = was->dataType;
        edited.decimals = was->decimals;
        edited.optionFlags = was->optionFlags;
        ASSERT_EQ(schema::FormulaCompile(text, copy, 1, 0, &edited.formula), 0) << text;
        ASSERT_EQ(FldChangeKind(&edited, copy, kTableCalculated, id, kChangeFormula), id) << text;
    }
    std::string TypedText(uint32_t id) {
        const auto* typed = static_cast<const uint8_t*>(schema::FldGetById(doc, id)->typedText);
        return typed ? reinterpret_cast<const char*>(typed + 2) : "?";
    }
    DocumentRecord* doc = nullptr;
};

TEST_F(CalcFields, DeletingAnUnusedFieldMovesTheLaterOnesAndTheirUsersFollow) {
    const uint32_t first = Make("Net", "Price * 2");
    const uint32_t middle = Make("Tax", "Price / 5");
    const uint32_t last = Make("Gross", "Net + 1");
    ASSERT_EQ(last, MakeFieldId(kTableCalculated, 3));
    const uint32_t user = Make("Twice", "Gross * 2");
    finds::FindRecord* find = finds::FindAt(doc, finds::FindNewSlot(doc, false));
    find->fieldList = static_cast<uint32_t*>(SubAlloc(0x40, 12, doc->segment));
    find->fieldList[0] = middle;
    find->fieldList[1] = last;

    // A field in use stays.
    schema::FldGetById(doc, middle)->flags |= schema::kFieldMarked;
    EXPECT_EQ(CalcFieldDeleteUnused(doc, middle), 0);
    schema::FldGetById(doc, middle)->flags &= ~schema::kFieldMarked;
    EXPECT_EQ(CalcFieldDeleteUnused(doc, MakeFieldId(1, 1)), 0) << "not a calculated field";

    EXPECT_EQ(CalcFieldDeleteUnused(doc, middle), 1);
    ASSERT_EQ(doc->calcTable->fieldCount, 3);
    EXPECT_STREQ(schema::FldGetById(doc, first)->name, "Net");
    EXPECT_STREQ(schema::FldGetById(doc, middle)->name, "Gross");
    EXPECT_STREQ(schema::FldGetById(doc, MakeFieldId(kTableCalculated, 3))->name, "Twice");
    EXPECT_EQ(find->fieldList[0], middle) << "Gross took the place of Tax";
    EXPECT_EQ(find->fieldList[1], 0u);
    const uint8_t* twice = schema::FldGetById(doc, MakeFieldId(kTableCalculated, 3))->formula;
    EXPECT_EQ(exprUsesFld(FormulaCode(twice), middle), 1);
    EXPECT_EQ(exprUsesFld(FormulaCode(twice), user), 0);
    EXPECT_EQ(exprUsesFld(FormulaCode(schema::FldGetById(doc, middle)->formula), first), 1);
}

TEST_F(CalcFields, SettingAFormulaNeedsAFieldAndAFormula) {
    const uint32_t id = Make("Net", "Price * 2");
    uint8_t* block = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Price * 3", doc, 1, 0, &block), 0);
    EXPECT_EQ(CalcFieldSetFormula(doc, id, nullptr), 0);
    EXPECT_EQ(CalcFieldSetFormula(doc, MakeFieldId(kTableCalculated, 9), block), 0);
    EXPECT_EQ(CalcFieldSetFormula(doc, id, block), 1);
    EXPECT_EQ(schema::FldGetById(doc, id)->formula, block);
    EXPECT_EQ(schema::FldGetById(doc, id)->changedFlags & 0x01, 0x01);
    EXPECT_EQ(Make("", "Price"), 0u);
}

// Every change of the calculated fields leaves them in calculation order:
// a formula set on a field defined before what it uses, a field deleted
// between them (the others renumbered), a formula that closes a cycle
// (refused in find mode with its message, no value) and one that opens it.
TEST_F(CalcFields, FormulaChangesKeepTheCalculationOrderAndRefuseACycle) {
    const auto order = [this] {
        const TableRecord* calc = doc->calcTable;
        return calc->calculationOrder ? std::vector<uint16_t>(calc->calculationOrder, calc->calculationOrder + calc->fieldCount)
                                      : std::vector<uint16_t>{};
    };
    const auto set = [this](uint32_t id, const char* text) {
        uint8_t* block = nullptr;
        EXPECT_EQ(schema::FormulaCompile(text, doc, 1, 0, &block), 0) << text;
        return CalcFieldSetFormula(doc, id, block);
    };
    const auto findRefusal = [this](uint32_t id) {
        fields::EditQuestion find;
        find.findMode = true;
        uint16_t table = 0;
        return fields::FldEditRefusal(doc, id, find, &table);
    };
    const uint32_t tax = Make("Tax", "Price / 5");
    uint32_t gross = Make("Gross", "Price");
    uint32_t net = Make("Net", "Price * 2");
    EXPECT_EQ(order(), (std::vector<uint16_t>{1, 2, 3}));
    ASSERT_EQ(set(gross, "Net + 1"), 1);
    EXPECT_EQ(order(), (std::vector<uint16_t>{1, 3, 2}));

    ASSERT_EQ(CalcFieldDeleteUnused(doc, tax), 1);
    gross = MakeFieldId(kTableCalculated, 1);
    net = MakeFieldId(kTableCalculated, 2);
    ASSERT_STREQ(schema::FldGetById(doc, net)->name, "Net");
    EXPECT_EQ(order(), (std::vector<uint16_t>{2, 1}));
    EXPECT_EQ(findRefusal(gross), 0);

    ASSERT_EQ(set(net, "Gross * 2"), 1);
    EXPECT_EQ(findRefusal(gross), fields::kFindCycle);
    EXPECT_EQ(findRefusal(net), fields::kFindCycle);
    EXPECT_EQ(order().size(), 2u);

    ASSERT_EQ(set(net, "Price * 3"), 1);
    EXPECT_EQ(findRefusal(gross), 0);
    EXPECT_EQ(findRefusal(net), 0);
    EXPECT_EQ(order(), (std::vector<uint16_t>{2, 1}));
}

// A loaded document whose calculated table still holds a deleted field is
// renumbered densely; a document without one is left alone.
TEST_F(CalcFields, RenumberingDropsDeletedCalculatedFieldsAndEveryUserFollows) {
    const uint32_t net = Make("Net", "Price * 2");
    const uint32_t tax = Make("Tax", "Price / 5");
    const uint32_t gross = Make("Gross", "Net + 1");
    const uint32_t twice = Make("Twice", "Gross * 2");
    doc->changedFlags = 0;
    EXPECT_FALSE(DocRenumberCalcFields(doc)) << "nothing deleted, nothing moves";
    EXPECT_EQ(doc->changedFlags, 0);
    EXPECT_EQ(doc->calcTable->fieldCount, 4);

    finds::FindRecord* find = finds::FindAt(doc, finds::FindNewSlot(doc, false));
    find->fieldList = static_cast<uint32_t*>(SubAlloc(0x40, 16, doc->segment));
    find->fieldList[0] = tax;
    find->fieldList[1] = twice;
    find->fieldList[2] = MakeFieldId(1, 1);
    FldDeleteFromDoc(doc, tax);
    DocRemapFieldIds(doc, doc, kRemapCalcFields);
    ASSERT_EQ(doc->calcTable->fieldCount, 3);
    EXPECT_STREQ(schema::FldGetById(doc, net)->name, "Net");
    EXPECT_STREQ(schema::FldGetById(doc, tax)->name, "Gross") << "Gross moved up";
    EXPECT_STREQ(schema::FldGetById(doc, gross)->name, "Twice");
    EXPECT_EQ(find->fieldList[0], gross) << "Twice is the third field now; Tax went, Price stays";
    EXPECT_EQ(find->fieldList[1], MakeFieldId(1, 1));
    EXPECT_EQ(find->fieldList[2], 0u);
    EXPECT_EQ(exprUsesFld(FormulaCode(schema::FldGetById(doc, gross)->formula), tax), 1) << "Twice uses Gross";
    EXPECT_EQ(exprUsesFld(FormulaCode(schema::FldGetById(doc, tax)->formula), net), 1) << "Gross uses Net";
    EXPECT_EQ(exprUsesFld(FormulaCode(schema::FldGetById(doc, net)->formula), MakeFieldId(1, 1)), 1);
    EXPECT_EQ(doc->forceFullSave, 1) << "the stored calculated fields are written anew";
    EXPECT_EQ(doc->changedFlags & 0x02, 0x02);
}

std::vector<DocumentRecord*> fixedDocs;
void RecordFix(DocumentRecord* d) { fixedDocs.push_back(d); }

TEST_F(CalcFields, CleanUpRetypesFormulasAndVariablesAndLetsTheViewsRefresh) {
    const uint32_t echo = Make("Echo", "Price");
    EXPECT_EQ(schema::FormulaResultType(schema::FldGetById(doc, echo)->formula), schema::kTypeNumber);
    const uint32_t count = Variable("Count", schema::kTypeText, "twelve");
    const uint32_t kept = Variable("Kept", schema::kTypeText, "12");
    FieldRecord& price = doc->tables[0]->fields[0];
    price.optionFlags |= kOptionInUse;
    // Price turns to text; the variables to numbers.
    price.dataType = schema::kTypeText;
    price.storageSize = 21;
    schema::FldGetById(doc, count)->dataType = schema::kTypeNumber;
    schema::FldGetById(doc, kept)->dataType = schema::kTypeNumber;
    fixedDocs.clear();
    const ViewsFixPass old = SetViewsFixPass(&RecordFix);
    EXPECT_EQ(DocRemapFieldIds(doc, doc, kRemapClean), 0);
    EXPECT_EQ(fixedDocs, std::vector<DocumentRecord*>{doc});
    fixedDocs.clear();
    const FieldRecord* e = schema::FldGetById(doc, echo);
    EXPECT_EQ(schema::FormulaResultType(e->formula), schema::kTypeText);
    EXPECT_EQ(e->dataType & 0xFFFF, schema::kTypeText) << "the calculated field takes its formula's new type";
    EXPECT_EQ(TypedText(count), "") << "\"twelve\" is no number";
    EXPECT_EQ(TypedText(kept), "12");
    EXPECT_EQ(price.optionFlags & kOptionInUse, 0) << "no join uses Price";
    // A join side on Price marks it used.
    uint32_t priceId = MakeFieldId(1, 1);
    JoinRecord join{};
    join.pairCount = 1;
    join.sideA.tableId = join.sideB.tableId = 1;
    join.sideA.fieldIds = join.sideB.fieldIds = &priceId;
    doc->joins = &join;
    DocRemapFieldIds(doc, doc, kRemapClean);
    doc->joins = nullptr;
    EXPECT_EQ(price.optionFlags & kOptionInUse, kOptionInUse);

    // A field that went: the formula's reference is dropped.
    price.name[0] = '\0';
    EXPECT_FALSE(CodeRetype(const_cast<uint8_t*>(FormulaCode(schema::FldGetById(doc, echo)->formula)), doc));
    EXPECT_EQ(exprUsesFld(FormulaCode(schema::FldGetById(doc, echo)->formula), kNoFieldId), 1);

    // An unchanged document leaves its views alone.
    fixedDocs.clear();
    doc->flags |= kDocUnchanged;
    DocRemapFieldIds(doc, doc, kRemapClean);
    EXPECT_TRUE(fixedDocs.empty());
    SetViewsFixPass(old);
}

TEST_F(CalcFields, NewVariablesTakeASpareOneOrAUniqueNameAndValuesStay) {
    const uint32_t first = VariableFieldNew(doc, schema::kTypeNumber);
    ASSERT_EQ(first, MakeFieldId(kTableVariable, 1));
    EXPECT_STREQ(schema::FldGetById(doc, first)->name, "(any field)");
    EXPECT_EQ(schema::FldGetById(doc, first)->flags & 0x61u, 0x61u);
    Hold(first, 7);
    const uint32_t second = VariableFieldNew(doc, schema::kTypeText);
    ASSERT_EQ(second, MakeFieldId(kTableVariable, 2));
    EXPECT_STREQ(schema::FldGetById(doc, second)->name, "(any field)_2");
    EXPECT_EQ(schema::FldGetById(doc, second)->dataType & 0xFFFF, schema::kTypeText);
    EXPECT_EQ(Held(first), "7") << "the first keeps its value in the longer buffer";
    EXPECT_EQ(VariableFieldNew(doc, schema::kTypeNumber), MakeFieldId(kTableVariable, 3));
    // A variable no object uses any longer is taken again.
    schema::FldGetById(doc, second)->flags &= ~kVariableInUse;
    EXPECT_EQ(VariableFieldNew(doc, schema::kTypeText), second);
    EXPECT_EQ(doc->variableTable->fieldCount, 3);
}

TEST_F(CalcFields, AppliedDefinitionsKeepVariableValuesConvertedToTheirNewType) {
    const uint32_t amount = Variable("Amount", schema::kTypeNumber, "");
    const uint32_t rate = Variable("Rate", schema::kTypeNumber, "");
    ASSERT_EQ(schema::TblAllocRecordBuffer(doc->variableTable), 1) << "as a loaded document has it";
    Hold(amount, 12);
    Hold(rate, 3);
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    ASSERT_NE(copy, nullptr);
    // In the copy: Amount becomes text, Rate goes, Note is new.
    FieldRecord* a = schema::FldGetById(copy, amount);
    auto* typed = schema::DocNewNumberedString(schema::kTypeText, "", copy->segment);
    ASSERT_EQ(schema::FldSetDataType(copy->variableTable, typed, a), 0);
    schema::DocHeapFree(typed);
    FldDeleteFromDoc(copy, rate);
    FieldRecord note{};
    std::strcpy(note.name, "Note");
    note.decimals = -1;
    typed = schema::DocNewNumberedString(schema::kTypeText, "", copy->segment);
    ASSERT_EQ(schema::FldSetDataType(copy->variableTable, typed, &note), 0);
    note.typedText = typed;
    ASSERT_NE(FldAddToDoc(&note, copy, kTableVariable), 0u);
    DocApplyFieldDefinitions(doc, copy);
    ASSERT_EQ(doc->variableTable->fieldCount, 2);
    EXPECT_STREQ(schema::FldGetById(doc, amount)->name, "Amount");
    EXPECT_STREQ(schema::FldGetById(doc, rate)->name, "Note");
    EXPECT_EQ(Held(amount), "12") << "the number became text";
    EXPECT_EQ(Held(rate), "") << "the new variable starts empty";
}

// A document marked unchanged keeps the mark through applied definitions
// that leave its calculated fields and variables as they were, and loses
// it when a formula changed.
TEST_F(CalcFields, TheUnchangedMarkGoesOnlyWithChangedCalculatedFields) {
    const uint32_t net = Make("Net", "Price * 2");
    Variable("Rate", schema::kTypeNumber, "3");
    doc->flags |= kDocUnchanged;
    DocApplyFieldDefinitions(doc, schema::DocCopySchema(doc, 1, 0));
    EXPECT_EQ(doc->flags & kDocUnchanged, kDocUnchanged);
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    uint8_t* block = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Price * 3", copy, 1, 0, &block), 0);
    ASSERT_EQ(CalcFieldSetFormula(copy, net, block), 1);
    DocApplyFieldDefinitions(doc, copy);
    EXPECT_EQ(doc->flags & kDocUnchanged, 0u);
}

// Define Fields puts a formula into the working copy compiled afresh, before
// the calculation order gave it its dependency flags. Typed again as it was
// (a summary, a formula over one) it is no change: the document stays
// unchanged and the field keeps its index; another formula loses both.
TEST_F(CalcFields, AFormulaTypedAgainAsItWasKeepsTheUnchangedMarkAndTheIndex) {
    const uint32_t total = Make("Total", "Sum(Price)");
    const uint32_t twice = Make("Twice", "Total * 2");
    ASSERT_NE(FormulaFlags(schema::FldGetById(doc, twice)->formula) & kFormulaDerivedFlags, 0)
        << "over a summary: the order gave it flags";
    struct Case {
        uint32_t id;
        const char* text;
        bool same;
    };
    for (const Case& c : {Case{total, "Sum(Price)", true}, Case{twice, "Total * 2", true},
                          Case{twice, "Total * 3", false}}) {
        SCOPED_TRACE(c.text);
        doc->flags |= kDocUnchanged;
        schema::FldGetById(doc, c.id)->optionFlags |= kOptionIndexed;
        DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
        ASSERT_NE(copy, nullptr);
        Retype(copy, c.id, c.text);
        EXPECT_EQ((schema::FldGetById(copy, c.id)->optionFlags & kOptionIndexed) != 0, c.same) << "in the copy";
        DocApplyFieldDefinitions(doc, copy);
        EXPECT_EQ((doc->flags & kDocUnchanged) != 0, c.same);
        EXPECT_EQ((schema::FldGetById(doc, c.id)->optionFlags & kOptionIndexed) != 0, c.same);
        EXPECT_NE(FormulaFlags(schema::FldGetById(doc, twice)->formula) & kFormulaDerivedFlags, 0)
            << "the applied formulas get their flags again";
    }
}

// Definitions that close a cycle of calculated fields warn once, naming
// the first field in it; applied again with the cycle kept, or breaking
// it, or with the formula marked as the dialog marks one it warned of,
// they do not.
TEST_F(CalcFields, DefinitionsThatCloseACycleWarnOnce) {
    const uint32_t net = Make("Net", "Price * 2");
    const uint32_t gross = Make("Gross", "Net + 1");
    struct Case {
        uint32_t id;
        const char* text;
        const char* warned;  // the field named, or null for no warning
        bool markedInDialog = false;
    };
    for (const Case& c : {Case{net, "Gross * 2", nullptr, true}, Case{net, "Price * 3", nullptr},
                          Case{net, "Gross * 2", "Net"}, Case{gross, "Net + 1", nullptr},
                          Case{net, "Price * 3", nullptr}}) {
        SCOPED_TRACE(c.text);
        DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
        ASSERT_NE(copy, nullptr);
        Retype(copy, c.id, c.text);
        if (c.markedInDialog) fields::MarkFormulaInCycle(schema::FldGetById(copy, c.id)->formula);
        shown.clear();
        DocApplyFieldDefinitions(doc, copy);
        std::vector<std::string> warned;
        for (const auto& [id, args] : shown)
            if (id == fields::kMsgFormulaCycle) warned.push_back(args);
        const std::vector<std::string> expected =
            c.warned ? std::vector<std::string>{"text:" + std::string(c.warned) + " "} : std::vector<std::string>{};
        EXPECT_EQ(warned, expected);
        const uint8_t* formula = schema::FldGetById(doc, net)->formula;
        EXPECT_EQ((fields::FormulaDependencyFlags(formula) & fields::kDependsVisiting) != 0,
                  std::strcmp(c.text, "Price * 3") != 0);
    }
}

// The base table of an alias group takes its members' use marks.
TEST_F(CalcFields, AliasesShareTheirUseMarksWithTheirBase) {
    TableRecord* alias = schema::DocAppendTable(doc);
    ASSERT_NE(alias, nullptr);
    alias->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
    std::memset(static_cast<void*>(alias->fields), 0, sizeof(FieldRecord));
    std::strcpy(alias->fields[0].name, "Price");
    alias->fieldCount = 1;
    doc->tables[0]->tableFlags |= 0x0100;
    alias->tableFlags |= 0x0100;
    alias->fields[0].optionFlags = kOptionInUse | 0x0100;
    DocShareAliasUseFlags(doc);
    EXPECT_EQ(doc->tables[0]->fields[0].optionFlags, kOptionInUse) << "only the use mark";
    // Outside a group nothing is shared.
    doc->tables[0]->fields[0].optionFlags = 0;
    alias->tableFlags = 0;
    DocShareAliasUseFlags(doc);
    EXPECT_EQ(doc->tables[0]->fields[0].optionFlags, 0);
}

// Fields made for imports: equal formulas share one field, names follow the
// base field and stay free within 32 characters.
TEST_F(CalcFields, ImportedFieldsAreSharedAndNamedFree) {
    char text[64] = "Price * 3";
    const uint32_t price = MakeFieldId(1, 1);
    const uint32_t first = CalcFindOrCreateFromText(doc, text, sizeof text, price, 0);
    ASSERT_NE(first, 0u);
    EXPECT_STREQ(text, "Calc_Price");
    std::strcpy(text, "Price  *  3");
    EXPECT_EQ(CalcFindOrCreateFromText(doc, text, sizeof text, price, 0), first) << "the same compiled formula";
    EXPECT_STREQ(text, "Calc_Price");
    std::strcpy(text, "Price * 4");
    EXPECT_NE(CalcFindOrCreateFromText(doc, text, sizeof text, price, 0), first);
    EXPECT_STREQ(text, "Calc_Price_2");
    std::strcpy(text, "Price * 5");
    CalcFindOrCreateFromText(doc, text, sizeof text, price, 0);
    EXPECT_STREQ(text, "Calc_Price_3");
    std::strcpy(text, "Price * 3");
    const uint32_t always = CalcFindOrCreateFromText(doc, text, sizeof text, price, 1);
    EXPECT_NE(always, first) << "flag 1 always makes a field";
    EXPECT_STREQ(text, "Calc");
    std::strcpy(text, "Price *");
    EXPECT_EQ(CalcFindOrCreateFromText(doc, text, sizeof text, price, 0), 0u);
    const uint16_t count = doc->calcTable->fieldCount;
    std::strcpy(text, "Price * 3");
    EXPECT_EQ(CalcFindOrCreateFromText(doc, text, sizeof text, price, 0), first) << "after the rebuild too";
    EXPECT_EQ(doc->calcTable->fieldCount, count);

    // A name field of the document that another calculated field has taken
    // in other case is taken too.
    Make("calc_PRICE_4", "Price + 4");
    std::strcpy(text, "Price * 6");
    CalcFindOrCreateFromText(doc, text, sizeof text, price, 0);
    EXPECT_STREQ(text, "Calc_Price_5");

    // Names at the 32-character limit.
    char name[kCalcNameSize] = {};
    const std::string long27(27, 'L'), long24(24, 'M');
    std::strcpy(doc->tables[0]->fields[0].name, long27.c_str());
    Make(("Calc_" + long27).c_str(), "27 + 1");
    CalcMakeImportName(doc, price, name);
    EXPECT_EQ(std::string(name), "Calc_" + long27.substr(0, 24) + "_2") << "29 characters and \"_2\"";
    std::strcpy(doc->tables[0]->fields[0].name, long24.c_str());
    Make(("Calc_" + long24).c_str(), "24 + 1");
    CalcMakeImportName(doc, price, name);
    EXPECT_EQ(std::string(name), "Calc_" + long24 + "_2");
    CalcMakeImportName(doc, MakeFieldId(1, 9), name);
    EXPECT_STREQ(name, "Calc_2") << "no base field: the pattern alone, taken by the flag-1 field";
}

TEST_F(CalcFields, SummariesAndPercentagesAreReused) {
    ExpressionSettingsRecord settings{};
    settings.functionNames[61] = "Average";
    settings.functionNames[63] = "Sum";
    const uint32_t price = MakeFieldId(1, 1);
    const uint32_t total = CalcFindOrCreateSummary(doc, &settings, 4427, price, 0);
    ASSERT_NE(total, 0u);
    EXPECT_EQ(CalcFindOrCreateSummary(doc, &settings, 4427, price, 0), total);
    EXPECT_NE(CalcFindOrCreateSummary(doc, &settings, 4427, price, 1), total) << "ungrouped makes its own";
    const uint32_t average = CalcFindOrCreateSummary(doc, &settings, 4425, price, 0);
    EXPECT_NE(average, total);
    EXPECT_EQ(CalcFindOrCreateSummary(doc, &settings, 4426, price, 0), 0u) << "no name for the function";
    // The last summary command names the net present value (entry 68),
    // which wants a rate besides the field: nothing is made.
    settings.functionNames[68] = "NPV";
    const uint16_t calculated = doc->calcTable ? doc->calcTable->fieldCount : 0;
    EXPECT_EQ(CalcFindOrCreateSummary(doc, &settings, 4432, price, 0), 0u);
    EXPECT_EQ(doc->calcTable ? doc->calcTable->fieldCount : 0, calculated);
    uint8_t* sum = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Sum(Price)", doc, 1, 0, &sum), 0);
    EXPECT_TRUE(CalcFormulasSame(schema::FldGetById(doc, total)->formula, sum));
    schema::FormulaFree(sum);

    const uint32_t percent = CalcMakePercentOf(doc, price);
    ASSERT_NE(percent, 0u);
    EXPECT_EQ(CalcMakePercentOf(doc, price), percent);
    uint8_t* hundredth = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Price / 100", doc, 1, 0, &hundredth), 0);
    EXPECT_TRUE(CalcFormulasSame(schema::FldGetById(doc, percent)->formula, hundredth));
    EXPECT_FALSE(CalcFormulasSame(schema::FldGetById(doc, total)->formula, hundredth));
    EXPECT_FALSE(CalcFormulasSame(nullptr, hundredth));
    EXPECT_TRUE(CalcFormulasSame(nullptr, nullptr));
    schema::FormulaFree(hundredth);
}

}  // namespace
