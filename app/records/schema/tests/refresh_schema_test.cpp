// A dBASE table that python3-dbf changes while the document is away: the
// document's fields are matched with the file's by name on the next open,
// definitions follow their field, ids follow their place, and the user is
// asked before fields the document knows go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "find_record.h"
#include "message_box.h"
#include "neighbours.h"
#include "refresh_schema.h"
#include "schema.h"
#include "schema_test_support.h"
#include "table_open.h"

namespace {

using namespace docopen_test;

constexpr uint32_t FieldIdOf(uint16_t t, uint16_t n) { return MakeFieldId(t, n); }

class RefreshSchema : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        path = data + "/a/ORDERS.DBF";
        doc = schema::DocCreate("refresh", 0);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(TblAttach(doc, 1, path.c_str(), OpenRaw(path), static_cast<uint32_t>(DbaseType()), nullptr,
                            nullptr, nullptr, {}, 0),
                  1);
    }
    void TearDown() override {
        if (doc) schema::DocDestroy(doc, 1);
        OpenThroughEngine::TearDown();
    }
    // The table is closed, changed by python3-dbf and opened again with its
    // fields loaded by name, as a document's tables are opened.
    void ChangeFile(const std::string& change) {
        TableRecord* t = doc->tables[0];
        XCloseTable(t->engineTable);
        t->engineTable = nullptr;
        const std::string command = std::string(kPython) + " -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); " +
                                    "t.open(dbf.READ_WRITE); t." + change + "; t.close()\" " + path;
        ASSERT_EQ(std::system(command.c_str()), 0) << change;
        t->engineTable = OpenRaw(path);
        ASSERT_EQ(TblLoadFieldList(t, 1), 1);
    }
    finds::FindRecord* FindOn(std::initializer_list<uint32_t> ids) { return schema_ops_test::FindOnFields(doc, ids); }
    static std::vector<uint32_t> Listed(const finds::FindRecord* find) { return schema_ops_test::ListedFields(find); }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (uint16_t i = 0; i < doc->tables[0]->fieldCount; ++i) names.push_back(doc->tables[0]->fields[i].name);
        return names;
    }
    std::string path;
    DocumentRecord* doc = nullptr;
};

struct OutsideChange {
    const char* what;
    std::string change;
    bool asked;
    std::vector<std::string> names;
    std::vector<uint32_t> findFields;  // the find on CUSTOMER and AMOUNT afterwards
    uint32_t amountAt;                 // where AMOUNT's definition went
    bool renumbered;                   // the document is marked modified
};

class RefreshAfter : public RefreshSchema, public ::testing::WithParamInterface<OutsideChange> {};

TEST_P(RefreshAfter, FieldsAreMatchedByNameAndDefinitionsFollow) {
    const OutsideChange& c = GetParam();
    int asked = 0;
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL,
                           {platform::DialogStep::Run([&](HWND) { ++asked; }), platform::DialogStep::Press(IDNO)});
    finds::FindRecord* find = FindOn({FieldIdOf(1, 2), FieldIdOf(1, 3)});
    doc->tables[0]->fields[2].optionFlags = 0x0100;  // a definition only the document knows
    ChangeFile(c.change);
    EXPECT_EQ(schemaops::DocRefreshSchema(doc), 1);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(Listed(find), c.findFields);
    const FieldRecord* amount = schema::FldGetById(doc, c.amountAt);
    ASSERT_NE(amount, nullptr);
    EXPECT_STREQ(amount->name, "AMOUNT");
    EXPECT_EQ(amount->optionFlags, 0x0100);
    EXPECT_EQ(amount->engineFieldNumber, FieldIdIndex(c.amountAt) - 1u);
    // A field added at the end was taken when the table was opened; nothing moves.
    EXPECT_EQ(doc->changedFlags & 0x02, c.renumbered ? 0x02 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    OutsideChanges, RefreshAfter,
    ::testing::Values(
        OutsideChange{"added", "add_fields('note C(10)')", false, {"ID", "CUSTOMER", "AMOUNT", "NOTE"},
                      {FieldIdOf(1, 2), FieldIdOf(1, 3)}, FieldIdOf(1, 3), false},
        OutsideChange{"deleted", "delete_fields('customer')", true, {"ID", "AMOUNT"}, {FieldIdOf(1, 2)}, FieldIdOf(1, 2), true},
        OutsideChange{"renamed", "rename_field('customer', 'client')", true, {"ID", "CLIENT", "AMOUNT"}, {FieldIdOf(1, 3)},
                      FieldIdOf(1, 3), true},
        OutsideChange{"moved", "delete_fields('customer'); t.add_fields('customer C(20)')", false,
                      {"ID", "AMOUNT", "CUSTOMER"}, {FieldIdOf(1, 3), FieldIdOf(1, 2)}, FieldIdOf(1, 2), true}),
    [](const ::testing::TestParamInfo<OutsideChange>& info) { return std::string(info.param.what); });

TEST_F(RefreshSchema, CancelLeavesTheDocumentAndAnUnchangedFileChangesNothing) {
    EXPECT_EQ(schemaops::DocRefreshSchema(doc), 1);
    EXPECT_EQ(doc->changedFlags, 0);
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(IDCANCEL)});
    ChangeFile("delete_fields('customer')");
    const uint16_t before = doc->tables[0]->fieldCount;
    EXPECT_EQ(schemaops::DocRefreshSchema(doc), 0);
    EXPECT_EQ(doc->tables[0]->fieldCount, before);
    EXPECT_EQ(doc->changedFlags, 0);
}

// A field a join uses that went outside is named with its table once the
// user chose to go on; a used field that is still there, or a deleted
// field nothing uses, is not.
TEST_F(RefreshSchema, AUsedFieldThatWentIsNamed) {
    struct Case {
        const char* change;
        uint16_t usedField;  // 1-based
        bool named;
    } cases[] = {
        {"delete_fields('customer')", 2, true},
        {"delete_fields('customer')", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change + std::string(" used ") + std::to_string(c.usedField));
        TearDown();
        SetUp();
        platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(IDNO)});
        doc->tables[0]->fields[c.usedField - 1].optionFlags |= 0x0020;
        ChangeFile(c.change);
        shown.clear();
        EXPECT_EQ(schemaops::DocRefreshSchema(doc), 1);
        std::string named;
        for (const auto& [id, args] : shown)
            if (id == schemaops::kMsgUsedFieldLost) named = args;
        EXPECT_EQ(!named.empty(), c.named) << named;
        if (c.named) {
            EXPECT_NE(named.find("CUSTOMER"), std::string::npos) << named;
            EXPECT_NE(named.find(doc->tables[0]->displayName), std::string::npos) << named;
        }
    }
}

// Yes to the question, or a used field left without partner, lets the user
// pair the fields in the mapping dialog, shown the old fields beside the
// new list: a renamed field paired there keeps its definitions and its id
// follows; a cancelled dialog leaves the pairs found by name.
TEST_F(RefreshSchema, TheMappingDialogPairsARenamedField) {
    struct Mapping : app::FilesServices {
        int FileRunFieldMapping(DocumentRecord* source, DocumentRecord* target, int kind,
                                schemaops::FieldMappingRequest* request) override {
            ++runs;
            purpose = kind;
            fromDocument = source;
            for (uint16_t i = 0; i < target->tables[0]->fieldCount; ++i) newNames.push_back(target->tables[0]->fields[i].name);
            schemaops::FieldIdMap& map = *request->map;
            for (uint16_t e = 0; e < map.count; ++e) {
                schemaops::FieldIdMapEntry& entry = map.entries[e];
                if (entry.flags == 0 && entry.sourceId == FieldIdOf(1, 2) && entry.targetId == kNoFieldId) {
                    offeredUnpaired = true;
                    entry.sourceId = kNoFieldId;
                }
                if (entry.targetId == FieldIdOf(1, 2)) entry = {schemaops::kEntryUsed, FieldIdOf(1, 2), FieldIdOf(1, 2)};
            }
            return confirm;
        }
        int confirm = 1;
        int runs = 0;
        int purpose = 0;
        DocumentRecord* fromDocument = nullptr;
        std::vector<std::string> newNames;
        bool offeredUnpaired = false;
    };
    struct Case {
        const char* what;
        int answer;
        uint16_t usedField;  // 1-based, 0 none
        int confirm;
        bool shown;
        bool paired;
    } cases[] = {
        {"yes, confirmed", IDYES, 0, 1, true, true},
        {"yes, cancelled", IDYES, 0, 0, true, false},
        {"no", IDNO, 0, 1, false, false},
        {"no, a used field went", IDNO, 2, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Mapping mapping;
        mapping.confirm = c.confirm;
        const app::Neighbours saved = app::Neighbour();
        app::Neighbours installed = saved;
        installed.files = &mapping;
        app::InstallNeighbours(installed);
        platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(c.answer)});
        finds::FindRecord* find = FindOn({FieldIdOf(1, 2), FieldIdOf(1, 3)});
        doc->tables[0]->fields[1].optionFlags = 0x0100;
        if (c.usedField) doc->tables[0]->fields[c.usedField - 1].optionFlags |= 0x0020;
        ChangeFile("rename_field('customer', 'client')");
        const int result = schemaops::DocRefreshSchema(doc);
        app::InstallNeighbours(saved);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(mapping.runs, c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(mapping.purpose, 0x8B);
            EXPECT_EQ(mapping.fromDocument, doc);
            EXPECT_EQ(mapping.newNames, (std::vector<std::string>{"ID", "CLIENT", "AMOUNT"}));
            EXPECT_TRUE(mapping.offeredUnpaired);
        }
        EXPECT_EQ(Names(), (std::vector<std::string>{"ID", "CLIENT", "AMOUNT"}));
        EXPECT_EQ((doc->tables[0]->fields[1].optionFlags & 0x0100) != 0, c.paired);
        EXPECT_EQ(Listed(find), c.paired ? (std::vector<uint32_t>{FieldIdOf(1, 2), FieldIdOf(1, 3)})
                                         : std::vector<uint32_t>{FieldIdOf(1, 3)});
    }
}

}  // namespace
