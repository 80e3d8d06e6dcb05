// The field definition dialog on a real dBASE table (python3-dbf writes
// it, python3-dbfread reads it back): a field renamed in the dialog and
// confirmed with OK is renamed in the file, with its data and its id, and
// the document's form still shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "define_fields.h"
#include "dialog_kit.h"
#include "display_order.h"
#include "engine_fixture.h"
#include "file_create_table.h"
#include "file_dialog_accept.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "fields/view_form.h"
#include "fields/views_remap.h"
#include "layout/layouts.h"
#include "layout/views_services.h"
#include "objects/obj_slots.h"
#include "message_box.h"
#include "rec_pos.h"
#include "remap_modes.h"
#include "grid_fake.h"
#include "neighbours.h"
#include "new_table_fields.h"
#include "records_schema.h"
#include "schema.h"
#include "schema_test_support.h"
#include "table_open.h"
#include "VLMRES_ids.h"

namespace {

using namespace docopen_test;

std::string FieldNames(const std::string& path) {
    return schema_ops_test::DbfRead(path, "print('|'.join(t.field_names)); print(list(t)[1]['CLIENT'])");
}

class DefineFieldsOnAFile : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        DlgRegisterClasses(nullptr);
        RegisterFakeGrid();
        app::Neighbours n = app::Neighbour();
        saved_ = n.records;
        n.records = &records_;
        app::InstallNeighbours(n);
        path = data + "/a/ORDERS.DBF";
        doc = schema::DocCreate("orders", 0);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(TblAttach(doc, 1, path.c_str(), OpenRaw(path), static_cast<uint32_t>(DbaseType()), nullptr,
                            nullptr, nullptr, {}, 0),
                  1);
    }
    void TearDown() override {
        if (doc) schema::DocDestroy(doc, 1);
        app::Neighbours n = app::Neighbour();
        n.records = saved_;
        app::InstallNeighbours(n);
        OpenThroughEngine::TearDown();
    }
    schemaops::SchemaRecordsServices<app::RecordsServices> records_;
    app::RecordsServices* saved_ = nullptr;
    std::string path;
    DocumentRecord* doc = nullptr;
};

TEST_F(DefineFieldsOnAFile, OkRenamesTheFieldInTheFile) {
    fields::DocSetFieldOrder(doc, fields::kOrderAlphabetical);
    platform::AnswerDialog(32691, {platform::DialogStep::Run([](HWND d) {
                                       HWND grid = GetDlgItem(d, 104);
                                       ASSERT_TRUE(GridType(grid, 1, 0, "CLIENT"));
                                       ASSERT_TRUE(GridMoveTo(grid, 0, 0));
                                   }),
                                   platform::DialogStep::Press(IDOK)});
    EXPECT_NE(DefineFieldsFor(doc, 0, 1, 0), 0u);
    EXPECT_TRUE(shown.empty());
    const FieldRecord* renamed = schema::FldGetById(doc, MakeFieldId(1, 2));
    ASSERT_NE(renamed, nullptr);
    EXPECT_STREQ(renamed->name, "CLIENT");
    EXPECT_EQ(doc->tables[0]->fieldCount, 3);
    EXPECT_EQ(FieldNames(path), "ID|CLIENT|AMOUNT\nCustomer 2\n");
    EXPECT_EQ(fields::DocFieldOrder(doc), fields::kOrderAlphabetical) << "the document keeps its field order";
}

// The fields as python3-dbfread reads them: name:type+length, then the
// first record's values.
std::string FileFields(const std::string& path) {
    return schema_ops_test::DbfRead(
        path, "print('|'.join('%s:%s%d' % (f.name, f.type, f.length) for f in t.fields)); "
              "print('|'.join(str(v).strip() for v in list(t)[0].values()))");
}

// A change that can lose stored values asks first, with the facts asked of
// the real engine: retyping a number to text and deleting a field. Cancel
// keeps the file's field (even when the dialog then ends with OK); OK
// changes the file.
TEST_F(DefineFieldsOnAFile, ChangesThatLoseStoredValuesAskFirst) {
    struct Case {
        const char* what;
        int row;            // ID, CUSTOMER, AMOUNT in creation order
        const char* retype; // the new type, or null to delete the row
        int answer;         // to the OK/Cancel question
        int question;
        const char* file;   // python3-dbfread's view afterwards
    };
    const Case cases[] = {
        {"retype AMOUNT, Cancel", 2, "Text", IDCANCEL, 32885, "ID:N5|CUSTOMER:C20|AMOUNT:N8\n1|Customer 1|10.5\n"},
        {"delete CUSTOMER, Cancel", 1, nullptr, IDCANCEL, 32887, "ID:N5|CUSTOMER:C20|AMOUNT:N8\n1|Customer 1|10.5\n"},
        {"retype AMOUNT, OK", 2, "Text", IDOK, 32885, "ID:N5|CUSTOMER:C20|AMOUNT:C10\n1|Customer 1|10.50\n"},
        {"delete CUSTOMER, OK", 1, nullptr, IDOK, 32887, "ID:N5|AMOUNT:C10\n1|10.50\n"},
    };
    for (const Case& c : cases) {
        shown.clear();
        platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {platform::DialogStep::Press(c.answer)});
        bool left = false, rowKept = false;
        platform::AnswerDialog(32691, {platform::DialogStep::Run([&](HWND d) {
                                           HWND grid = GetDlgItem(d, 104);
                                           ASSERT_TRUE(GridMoveTo(grid, c.row, 0));
                                           const size_t rows = FakeGridOf(grid)->rows.size();
                                           if (c.retype) {
                                               HWND combo = GetDlgItem(d, 105);
                                               SendMessageA(combo, CB_SETCURSEL,
                                                            static_cast<WPARAM>(SendMessageA(
                                                                combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                reinterpret_cast<LPARAM>(c.retype))),
                                                            0);
                                               SendMessageA(d, WM_COMMAND, MAKEWPARAM(105, CBN_SELCHANGE),
                                                            reinterpret_cast<LPARAM>(combo));
                                               left = GridMoveTo(grid, 0, 0);  // commits the row
                                           } else {
                                               SendMessageA(d, WM_COMMAND, 108, 0);
                                               rowKept = FakeGridOf(grid)->rows.size() == rows;
                                           }
                                       }),
                                       platform::DialogStep::Press(IDOK), platform::DialogStep::Press(IDCANCEL)});
        const uint32_t result = DefineFieldsFor(doc, 0, 1, 0);
        bool asked = false;
        for (const auto& message : shown) asked = asked || message.first == c.question;
        EXPECT_TRUE(asked) << c.what;
        if (c.retype) {
            EXPECT_EQ(left, c.answer == IDOK) << c.what;
            EXPECT_EQ(result != 0, c.answer == IDOK) << c.what << ": OK cannot leave a refused row";
        } else {
            EXPECT_EQ(rowKept, c.answer == IDCANCEL) << c.what;
            EXPECT_NE(result, 0u) << c.what;
        }
        EXPECT_EQ(FileFields(path), c.file) << c.what;
    }
}

// New-table mode with the shipped template catalogue: the chosen template's
// field lines become the table's fields through the real field-adding path
// and the dBASE plug-in's name rules; the file made from those fields (as
// table creation makes it) is read back by python3-dbfread.
TEST_F(DefineFieldsOnAFile, ATemplateBecomesTheFieldsOfANewDbaseTable) {
    DocumentRecord* made = schema::DocCreate("invoices", 0);
    ASSERT_NE(made, nullptr);
    TableRecord* table = schema::DocGetTable(made, 1);
    ASSERT_NE(table, nullptr);
    table->typeIndex = static_cast<uint32_t>(DbaseType());
    table->engineTable = nullptr;
    std::snprintf(table->displayName, sizeof table->displayName, "Invoices");
    uint32_t current = 0;
    char templateName[80] = {};
    FieldDefArgs args;
    args.document = made;
    args.fieldId = &current;
    args.tableId = 1;
    args.mode = kFieldDefNewTable;
    args.initialTemplate = 4;  // Blank document, Contacts, Inventory, Invoices
    args.templateName = templateName;
    std::vector<std::string> rows;
    platform::AnswerDialog(32691, {platform::DialogStep::Run([&](HWND d) {
                                       for (const FakeGridRow& row : FakeGridOf(GetDlgItem(d, 104))->rows)
                                           rows.push_back(row.cells[0].text + ":" + row.cells[2].text);
                                   }),
                                   platform::DialogStep::Press(IDOK)});
    EXPECT_NE(FieldDefDialogRun(&args), 0u);
    EXPECT_STREQ(templateName, "Invoices");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "Invoice number:8.0");
    EXPECT_EQ(rows.back(), ":") << "the row for a new field";

    std::vector<FieldDescriptor> descriptors(table->fieldCount);
    for (size_t i = 0; i < descriptors.size(); ++i) {
        const FieldRecord& f = table->fields[i];
        descriptors[i].valueType = f.dataType & 0xFFFF;
        descriptors[i].declaredLength = f.width;
        descriptors[i].decimals = f.decimals > 0 ? static_cast<uint32_t>(f.decimals) : 0;
        std::memcpy(descriptors[i].name, f.name, sizeof descriptors[i].name);
    }
    const std::string file = data + "/a/INVOICES.DBF";
    OpenParameterBlock block{};
    TableHandle* handle = nullptr;
    ASSERT_EQ(XCreateTable(DbaseType(), 0, file.c_str(), static_cast<SlotWord>(descriptors.size()),
                           reinterpret_cast<SlotWord>(descriptors.data()), &handle, &block),
              0);
    ASSERT_NE(handle, nullptr);
    XCloseTable(handle);
    schema::DocDestroy(made, 0);
    EXPECT_EQ(schema_ops_test::DbfRead(file, "print('|'.join('%s:%s%d.%d' % (f.name, f.type, f.length, "
                                             "f.decimal_count) for f in t.fields))"),
              "INVOICE_NU:N8.0|CUSTOMER:C40.0|INVOICE_DA:D8.0|DUE_DATE:D8.0|AMOUNT:N13.2|TAX_RATE:N8.2|PAID:L1.0|"
              "PAID_ON:D8.0|REMARKS:M10.0\n")
        << "the plug-in writes names in its own short form and numbers with their decimals";
}

// The table's default form, with the views' passes installed as the
// program installs them.
class DefineFieldsWithAForm : public DefineFieldsOnAFile {
protected:
    void SetUp() override {
        DefineFieldsOnAFile::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        views::InstallViewsServices();
        views::InstallFieldObjectsInProgram();
        remap_ = schemaops::SetViewsRemapPass(&views::ViewsRemapFieldIds);
        fix_ = schemaops::SetViewsFixPass(&views::ViewsFixAfterRemap);
        form_ = views::ViewCreateLayoutFromFields(doc, views::kKindForm, nullptr, "orders");
        ASSERT_NE(form_, nullptr);
    }
    void TearDown() override {
        if (form_) views::LayoutFree(form_);
        schemaops::SetViewsRemapPass(remap_);
        schemaops::SetViewsFixPass(fix_);
        DefineFieldsOnAFile::TearDown();
    }
    // The names of the fields the form's field objects show ("-": none).
    std::vector<std::string> Shown() {
        std::vector<std::string> names;
        auto* l = static_cast<views::LayoutRecord*>(GlobalLock(form_));
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
            views::ObjSlot* s = &l->current.objects[i];
            if (views::ObjSend(s, views::OM_GETTYPE) != views::kObjField) continue;
            const FieldRecord* f = schema::FldGetById(doc, views::FldData(s)->field);
            names.push_back(f ? f->name : "-");
        }
        GlobalUnlock(form_);
        return names;
    }
    HGLOBAL form_ = nullptr;
    schemaops::ViewsRemapPass remap_ = nullptr;
    schemaops::ViewsFixPass fix_ = nullptr;
};

TEST_F(DefineFieldsWithAForm, OkRenamingOneFieldAndDeletingAnotherKeepsTheFormOnItsFields) {
    ASSERT_EQ(Shown(), (std::vector<std::string>{"ID", "CUSTOMER", "AMOUNT"}));
    ASSERT_NE(app::DocLayoutRecPosFor(doc), nullptr) << "the rows are laid out, as for an open document";
    const uint16_t recordsBefore = doc->totalRecordSize;
    // Deleting a field the file holds asks first.
    platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {platform::DialogStep::Press(IDOK)});
    platform::AnswerDialog(32691, {platform::DialogStep::Run([](HWND d) {
                                       HWND grid = GetDlgItem(d, 104);
                                       ASSERT_TRUE(GridType(grid, 1, 0, "CLIENT"));
                                       ASSERT_TRUE(GridMoveTo(grid, 0, 0));
                                       SendMessageA(d, WM_COMMAND, 108, 0);  // delete ID
                                   }),
                                   platform::DialogStep::Press(IDOK)});
    EXPECT_NE(DefineFieldsFor(doc, 0, 1, 0), 0u);
    EXPECT_EQ(schema_ops_test::DbfRead(path, "print('|'.join(t.field_names)); print(list(t)[2]['CLIENT'])"),
              "CLIENT|AMOUNT\nCustomer 3\n");
    ASSERT_EQ(doc->tables[0]->fieldCount, 2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"-", "CLIENT", "AMOUNT"}))
        << "ID's object shows no field; the others follow their fields";
    // The rows' record layout follows the new fields.
    const uint16_t laidOut = doc->totalRecordSize;
    EXPECT_LT(laidOut, recordsBefore) << "ID went";
    ASSERT_NE(app::DocLayoutRecPosFor(doc), nullptr);
    EXPECT_EQ(doc->totalRecordSize, laidOut);
}

// A table named in a file dialog that does not exist (the driver answers
// -3003): after OK to the question the user picks a template in the field
// definition dialog and the dBASE file is made from it (python3-dbfread
// reads its fields), open in the dialog's location, its serial sequence
// starting after its records. Cancelling the field dialog makes nothing.
TEST_F(DefineFieldsOnAFile, AMissingTableNamedInAFileDialogIsDefinedAndCreated) {
    using platform::DialogStep;
    const files::NewTableCalls creationBefore = files::FileNewTableCalls();
    const files::AcceptCalls acceptBefore = files::FileDlgAcceptCalls();
    InstallNewTableDefinition();
    files::FileDlgAcceptCalls().makePath = [](const char* name, int selector, EngineConnectionRecord**,
                                              OpenParameterBlock*, schema::ATableSpec* tableSpec, int) {
        std::snprintf(tableSpec->name, sizeof tableSpec->name, "%s", name);
        tableSpec->typeIndex = selector - 1;
        return -3003;
    };
    const std::string file = data + "/a/INVOICES.DBF";
    const files::FileDlgTypeEntry entry{files::kTypeDataSource, DbaseType(), 0};
    for (const int button : {IDCANCEL, IDOK}) {
        platform::ClearDialogAnswers();
        platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {DialogStep::Press(IDOK)});
        // The template replaces the (empty) field list.
        platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)});
        platform::AnswerDialog(32691, {DialogStep::Select(124, 3), DialogStep::Press(button)});
        files::FileDlgLocation location{};
        files::FileDlgRecord record;
        record.location = &location;
        const int refused = files::FileDlgExOpenChosen(record, file.c_str(), &entry);
        if (button == IDCANCEL) {
            EXPECT_EQ(refused, 1);
            EXPECT_EQ(location.tableSpec.table, nullptr);
            EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is made when the field dialog is cancelled";
            continue;
        }
        ASSERT_EQ(refused, 0);
        ASSERT_NE(location.tableSpec.table, nullptr);
        EXPECT_EQ(location.tableSpec.typeIndex, DbaseType());
        int32_t next = 0, upper = 0;
        EXPECT_EQ(XReadSequence(location.tableSpec.table, 0, reinterpret_cast<SlotWord>(&next),
                                reinterpret_cast<SlotWord>(&upper), 0, 0, 0, 0),
                  0);
        EXPECT_EQ(next, 1) << "after the new table's 0 records";
        EXPECT_EQ(upper, 0x7FFFFFFF);
        schema::TblCloseSource(&location.tableSpec);
        EXPECT_EQ(schema_ops_test::DbfRead(file, "print(len(t), '|'.join(t.field_names[:3]))"),
                  "0 INVOICE_NU|CUSTOMER|INVOICE_DA\n");
    }
    std::vector<int> asked;
    for (const auto& [id, text] : shown) asked.push_back(id);
    // Each time: whether to create it, then whether the template replaces the fields.
    EXPECT_EQ(asked, std::vector<int>({IDS_MSG_CREATE_MISSING_TABLE, 33510, IDS_MSG_CREATE_MISSING_TABLE, 33510}));
    platform::ClearDialogAnswers();
    files::FileDlgAcceptCalls() = acceptBefore;
    files::FileNewTableCalls() = creationBefore;
}

}  // namespace
