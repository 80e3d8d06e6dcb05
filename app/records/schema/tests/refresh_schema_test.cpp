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

}  // namespace
