// Lookup tables made from fields of a dBASE table through the real engine:
// the new file read by python3-dbfread, the table joined and named in the
// document, its lookup information kept in its NORMTABLE block, and its file
// filled again from the source table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "byte_order.h"
#include "document_startup.h"
#include "document_io.h"
#include "engine_fixture.h"
#include "field_id_map.h"
#include "import_export.h"
#include "joins.h"
#include "lookup_table.h"
#include "neighbours.h"
#include "platform/testing/python_session.h"
#include "platform/vlmrans1.h"
#include "platform/win_dialogs.h"
#include "rows.h"
#include "schema.h"
#include "table_create.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace {

using namespace docopen_test;
using namespace transfer;

constexpr uint32_t kDbase4Code = 7;
constexpr uint32_t kDelimitedCode = 4;

// Takes the table file as its argument and prints the field names parted by spaces, then one line
// per record with its values parted by bars. Two people cut down to ID and CITY thus read "ID
// CITY", "A1|Paris", "B2|Oslo", the form the tests compare with.
constexpr char kRows[] = R"(
import dbfread, sys
t = dbfread.DBF(sys.argv[1])
print(' '.join(f.name for f in t.fields))
for r in t: print('|'.join(str(v) for v in r.values()))
)";

class LookupTables : public OpenThroughEngine {
protected:
    // A skip or a fatal failure in the base's SetUp ends only that call, so its outcome is checked
    // here before a document is made. The document must exist and belong to the current view
    // before MakePeople fills its first table.
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        doc = schema::DocCreate("people", 0);
        ASSERT_NE(doc, nullptr);
        app::CurrentView().document = doc;
        MakePeople();
        std::ofstream(data + "/rows.py") << kRows;
    }
    void TearDown() override {
        // The view lets go of the document before it is destroyed, so that it never points to a
        // freed one.
        app::CurrentView().document = nullptr;
        if (doc) {
            // Table numbers start at 1 and the array at 0, so table t is tables[t - 1]. The loop
            // runs to the present tableCount and so also closes the lookup tables a test has
            // added.
            for (uint16_t t = 1; t <= doc->tableCount; ++t)
                if (TableIsOpen(doc->tables[t - 1])) {
                    XCloseTable(doc->tables[t - 1]->engineTable);
                    doc->tables[t - 1]->engineTable = nullptr;
                }
            schema::DocDestroy(doc, 1);
        }
        platform::ClearDialogAnswers();
        OpenThroughEngine::TearDown();
    }
    // Table 1: ID, NAME, CITY, filled from a CSV.
    void MakePeople() {
        TableRecord* table = schema::DocGetTable(doc, 1);
        std::snprintf(table->fileName, sizeof table->fileName, "%s", (data + "/PEOPLE.DBF").c_str());
        table->dataSourceType = kDbase4Code;
        ASSERT_NE(tables::TblInitFields(doc, 1), nullptr);
        // The table takes this array over in place of the one freed below with dfreeGFixed, so it
        // comes from the matching allocator. Zeroing it leaves every member not set in the loop at
        // zero.
        auto* fields = static_cast<FieldRecord*>(dallocGFixed(3 * sizeof(FieldRecord)));
        std::memset(static_cast<void*>(fields), 0, 3 * sizeof(FieldRecord));
        const char* names[] = {"ID", "NAME", "CITY"};
        for (int i = 0; i < 3; ++i) {
            fields[i].dataType = kValueText;
            fields[i].width = 20;
            fields[i].decimals = -1;
            std::snprintf(fields[i].name, sizeof fields[i].name, "%s", names[i]);
        }
        dfreeGFixed(table->fields);
        table->fields = fields;
        // The count must match the new array before the file is created from this definition.
        table->fieldCount = 3;
        ASSERT_EQ(tables::TblCreateFromDefinition(doc, 1, nullptr, false), 0);
        AddRows("ID,NAME,CITY\r\nA1,Ann,Paris\r\nB2,Bob,Oslo\r\n");
    }
    // Imports the text into table 1 behind the records already there; a second call overwrites
    // add.csv but not the table. The columns must be ID, NAME and CITY in this order, as the map
    // below goes by position.
    void AddRows(const std::string& csv) {
        const std::string path = data + "/add.csv";
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the import reads it. Binary mode keeps the line ends just as given.
        std::ofstream(path, std::ios::binary) << csv;
        auto p = ImportParamsCreate(doc->segment);
        std::snprintf(p->source.tableSpec.name, sizeof p->source.tableSpec.name, "%s", path.c_str());
        p->source.typeCode = kDelimitedCode;
        p->format.separator = ',';
        p->format.textWord2 = 1;
        p->map.options = 1;
        p->map.count = 3;
        p->map.entries = schemaops::FieldMapAlloc(3);
        // Describes the CSV's columns to the import. It only points into the vector, which lives
        // to the end of this method and so through ImportRecords.
        TableRecord recorded{};
        std::vector<FieldRecord> fields(3);
        const char* names[] = {"ID", "NAME", "CITY"};
        for (uint16_t k = 0; k < 3; ++k) {
            std::snprintf(fields[k].name, sizeof fields[k].name, "%s", names[k]);
            fields[k].dataType = kValueText;
            fields[k].width = 255;
            // Column k stands for field k + 1 on both sides of the entry: k = 2 gives field 3,
            // CITY.
            p->map.entries[k] = {schemaops::kEntryUsed, MakeFieldId(1, k + 1u), MakeFieldId(1, k + 1u)};
        }
        recorded.fields = fields.data();
        recorded.fieldCount = 3;
        ASSERT_TRUE(ImportParamsSetTable(p.get(), recorded));
        ASSERT_EQ(ImportRecords(doc, p.get(), 0), 1);
    }
    // The lookup table dialog's answer: the fields by id, in order.
    uint16_t Make(std::initializer_list<uint32_t> ids, bool inTemp = false) {
        auto params = ExportParamsCreate();
        params->map.count = static_cast<uint16_t>(ids.size());
        params->map.entries = schemaops::FieldMapAlloc(params->map.count);
        uint16_t k = 0;
        // The second id stays empty, since the fields chosen have no counterpart until the new
        // table is made.
        for (uint32_t id : ids) params->map.entries[k++] = {schemaops::kEntryUsed, id, kNoFieldId};
        // The number of the new table, or 0 when none was made. It is held in a variable so that
        // the parameters can be freed before returning.
        const uint16_t made = MakeLookupTable(doc, params.get(), inTemp, data.c_str());
        ExportParamsFree(std::move(params));
        return made;
    }
    std::string Rows(uint16_t table) {
        // Starting at -1 makes the check below fail if no exit status was ever stored.
        int status = -1;
        const std::string out = python.Run({data + "/rows.py", schema::DocGetTable(doc, table)->fileName}, &status, true);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    // Null until SetUp has made the document, which is why TearDown tests it after a skip.
    DocumentRecord* doc = nullptr;
    debian_python::PythonSession python;
};

TEST_F(LookupTables, ChosenFieldsBecomeAJoinedTableOfTheirOwn) {
    const uint16_t id = Make({MakeFieldId(1, 1), MakeFieldId(1, 3)});
    ASSERT_EQ(id, 2);
    const TableRecord* t = schema::DocGetTable(doc, id);
    // The name comes from the first field chosen after field 1.
    EXPECT_STREQ(t->displayName, "CITY");
    EXPECT_EQ(Rows(id), "ID CITY\nA1|Paris\nB2|Oslo\n");
    // Read-only lookup table, file beside the document's tables.
    EXPECT_EQ(t->tableFlags & 0xFF, kLookupReadOnly | kLookupTable);
    // Own id, source table, the source of field 2.
    const auto* block = static_cast<const uint8_t*>(t->temporaryBlock);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes::Get16(block), id);
    EXPECT_EQ(bytes::Get16(block + 2), 1);
    // Sources take four bytes each from offset 4, beginning with field 2, so field n stands at 4 +
    // 4 * (n - 2): field 3 at 8.
    EXPECT_EQ(bytes::Get32(block + 4), MakeFieldId(1, 3));
    // Joined on field 1 of each.
    ASSERT_EQ(doc->joinCount, 1);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(joins::JoinGetFieldPair(doc, 1, 1, &a, &b), 0);
    EXPECT_EQ(a, MakeFieldId(1, 1));
    EXPECT_EQ(b, MakeFieldId(id, 1));
}

TEST_F(LookupTables, TheSameFieldsAgainGetNumberedNames) {
    ASSERT_EQ(Make({MakeFieldId(1, 1), MakeFieldId(1, 3)}), 2);
    ASSERT_EQ(Make({MakeFieldId(1, 1), MakeFieldId(1, 3)}), 3);
    ASSERT_EQ(Make({MakeFieldId(1, 1), MakeFieldId(1, 3)}), 4);
    // The first table keeps the plain name and numbering starts at 0000 with the second, so table
    // 4 gets 0001.
    EXPECT_STREQ(schema::DocGetTable(doc, 3)->displayName, "CITY0000");
    EXPECT_STREQ(schema::DocGetTable(doc, 4)->displayName, "CITY0001");
    // Each has a file of its own.
    EXPECT_STRNE(schema::DocGetTable(doc, 2)->fileName, schema::DocGetTable(doc, 3)->fileName);
    EXPECT_EQ(Rows(4), "ID CITY\nA1|Paris\nB2|Oslo\n");
}

TEST_F(LookupTables, FieldsOfTwoTablesOrWithoutFieldOneMakeNoTable) {
    // This first table makes field 2 of table 2 a real field, so the next call is refused for
    // mixing tables and not for an unknown id.
    ASSERT_EQ(Make({MakeFieldId(1, 1), MakeFieldId(1, 2)}), 2);
    const uint16_t tables = doc->tableCount;
    EXPECT_EQ(Make({MakeFieldId(1, 1), MakeFieldId(2, 2)}), 0);
    EXPECT_EQ(Make({MakeFieldId(1, 2), MakeFieldId(1, 3)}), 0);
    EXPECT_EQ(Make({MakeFieldId(1, 1)}), 0);
    // A refusal leaves nothing behind: no table, and no join beyond the one of the first call.
    EXPECT_EQ(doc->tableCount, tables);
    EXPECT_EQ(doc->joinCount, 1);
}

TEST_F(LookupTables, ARefreshFillsTheFileFromItsTableAgain) {
    const uint16_t id = Make({MakeFieldId(1, 1), MakeFieldId(1, 2), MakeFieldId(1, 3)});
    ASSERT_EQ(id, 2);
    AddRows("ID,NAME,CITY\r\nC3,Cy,Rome\r\n");
    // New records in the source do not reach the lookup table until it is refreshed.
    EXPECT_EQ(Rows(id), "ID NAME CITY\nA1|Ann|Paris\nB2|Bob|Oslo\n");
    // Copied before the refresh, so that the comparison is with the old name and not with the
    // record's own buffer.
    const std::string path = schema::DocGetTable(doc, id)->fileName;
    ASSERT_EQ(TblRefreshLookupTable(doc, id), 1);
    EXPECT_EQ(schema::DocGetTable(doc, id)->fileName, path);
    EXPECT_EQ(Rows(id), "ID NAME CITY\nA1|Ann|Paris\nB2|Bob|Oslo\nC3|Cy|Rome\n");
    EXPECT_EQ(schema::DocGetTable(doc, id)->recordCount, 3);
    EXPECT_TRUE(TableIsOpen(schema::DocGetTable(doc, id)));
    // A table that is no lookup table is left alone.
    EXPECT_EQ(TblRefreshLookupTable(doc, 1), 0);
}

// Reading a document fills its lookup tables kept in the temporary folder
// again from their source tables, through the records interface; a lookup
// table beside the document's tables that holds records is left as it is.
TEST_F(LookupTables, ReadingTheDocumentFillsItsLookupTablesAgain) {
    const uint16_t kept = Make({MakeFieldId(1, 1), MakeFieldId(1, 2)}, true);
    const uint16_t beside = Make({MakeFieldId(1, 1), MakeFieldId(1, 3)});
    ASSERT_EQ(kept, 2);
    ASSERT_EQ(beside, 3);
    AddRows("ID,NAME,CITY\r\nC3,Cy,Rome\r\n");
    // The installed services are shared by the whole program, so the present ones are saved here
    // and put back after the reading.
    const app::Neighbours before = app::Neighbour();
    rows::InstallRowsServices();
    InstallTransfer();
    EXPECT_TRUE(docopen::DocPrepareReadDocument(doc));
    records::InstallTransferServices(nullptr);
    app::InstallNeighbours(before);
    EXPECT_EQ(Rows(kept), "ID NAME\nA1|Ann\nB2|Bob\nC3|Cy\n");
    EXPECT_EQ(Rows(beside), "ID CITY\nA1|Paris\nB2|Oslo\n");
    // The name is copied and the table closed before its file is deleted; clearing the handle
    // keeps TearDown from closing it a second time.
    const std::string temporary = schema::DocGetTable(doc, kept)->fileName;
    XCloseTable(doc->tables[kept - 1]->engineTable);
    doc->tables[kept - 1]->engineTable = nullptr;
    std::remove(temporary.c_str());
}

// Saved and opened again, the document still knows the table as a lookup
// table of table 1 with its sources, and keeps its join.
TEST_F(LookupTables, TheLookupInformationSurvivesSaveAndReopen) {
    // CITY is chosen before NAME, unlike their order in table 1, so the sources checked below also
    // show that the order of choice is kept.
    const uint16_t id = Make({MakeFieldId(1, 1), MakeFieldId(1, 3), MakeFieldId(1, 2)});
    ASSERT_EQ(id, 2);
    const std::string path = data + "/people.vlm";
    std::snprintf(doc->name, sizeof doc->name, "%s", path.c_str());
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
    ASSERT_TRUE(SUCCEEDED(AnsStgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                            &request.root)));
    DocumentRecord* back = nullptr;
    void* view = nullptr;
    uint16_t find = 0;
    ASSERT_TRUE(docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, &view, &find, &back, nullptr));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->tableCount, 2);
    const TableRecord* t = back->tables[1];
    EXPECT_STREQ(t->displayName, "CITY");
    EXPECT_STREQ(t->fileName, doc->tables[1]->fileName);
    EXPECT_EQ(t->tableFlags & 0xFF, kLookupReadOnly | kLookupTable);
    const auto* block = static_cast<const uint8_t*>(t->temporaryBlock);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes::Get16(block), id);
    EXPECT_EQ(bytes::Get16(block + 2), 1);
    EXPECT_EQ(bytes::Get32(block + 4), MakeFieldId(1, 3));
    EXPECT_EQ(bytes::Get32(block + 8), MakeFieldId(1, 2));
    uint32_t a = 0, b = 0;
    EXPECT_EQ(joins::JoinGetFieldPair(back, 1, 1, &a, &b), 0);
    EXPECT_EQ(b, MakeFieldId(id, 1));
    // TearDown destroys only doc, so the document read back is destroyed here.
    schema::DocDestroy(back, 1);
}

}  // namespace
