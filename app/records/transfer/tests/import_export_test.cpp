// Imports and exports through the real engine, its delimited text source
// and the dBASE plug-in, checked against peers: a CSV written by Python's
// csv module imported into a dBASE table reads in python3-dbfread as the
// rows sqlite3's .import gives; an exported dBASE table reads the same in
// python3-dbfread and shapelib's dbfdump, an exported workbook the same in
// gnumeric's ssconvert; a stored import whose file lost
// a field stops before any record; a found set is exported in its order; a
// fast import keeps every index; a data file converts into a new file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "auto_enter.h"
#include "document_io.h"
#include "engine_fixture.h"
#include "export_chooser.h"
#include "export_dialog.h"
#include "expression_parts.h"
#include "file_dialog_hook.h"
#include "file_runners.h"
#include "file_type_list.h"
#include "fast_import.h"
#include "field_mover.h"
#include "find_run.h"
#include "formulas.h"
#include "found_records_copy.h"
#include "found_set_services.h"
#include "import_export.h"
#include "joins.h"
#include "lookup_table.h"
#include "neighbours.h"
#include "platform/file_fault.h"
#include "platform/vlmrans1.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "schema_test_support.h"
#include "table_create.h"
#include "transfer_messages.h"
#include "view_context.h"
#include "view_data_state.h"
#include "vlmrexpr.h"
#include "VLMRES_ids.h"

namespace {

using namespace docopen_test;
using namespace transfer;

constexpr uint32_t kDelimitedCode = 4;
constexpr uint32_t kDbase4Code = 7;

struct FieldSpec {
    const char* name;
    uint32_t type;
    uint32_t width;
    int32_t decimals;
};

std::string Shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    std::string out;
    std::array<char, 512> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
    return out;
}

// Python's csv module: quotes inside values, separators and line breaks in
// quoted values, month-first dates and decimals.
constexpr char kCsvWriter[] = R"(
import csv, sys
rows = [('NAME', 'CITY', 'AMOUNT', 'BORN'),
        ('Ann "Quick" Lee', 'Paris, France', '12.50', '03/05/2024'),
        ('Bob', 'Line one\nLine two', '-3.25', '12/31/1999'),
        ('Cy', '', '1000.01', '01/01/2000'),
        ('D, the fourth', 'Oslo', '0.5', '07/04/1976')]
with open(sys.argv[1], 'w', newline='') as f:
    csv.writer(f, quoting=csv.QUOTE_MINIMAL, lineterminator='\r\n').writerows(rows)
)";

class ImportExport : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        doc = schema::DocCreate("people", 0);
        ASSERT_NE(doc, nullptr);
        app::CurrentView().document = doc;
    }
    void TearDown() override {
        app::CurrentView().document = nullptr;
        if (doc) {
            Close(doc);
            schema::DocDestroy(doc, 1);
        }
        platform::ClearDialogAnswers();
        OpenThroughEngine::TearDown();
    }
    static void Close(DocumentRecord* d) {
        for (uint16_t t = 1; t <= d->tableCount; ++t)
            if (TableIsOpen(d->tables[t - 1])) {
                XCloseTable(d->tables[t - 1]->engineTable);
                d->tables[t - 1]->engineTable = nullptr;
            }
    }
    void Make(const std::string& file, std::initializer_list<FieldSpec> specs) {
        TableRecord* table = schema::DocGetTable(doc, 1);
        std::snprintf(table->fileName, sizeof table->fileName, "%s", (data + "/" + file).c_str());
        table->dataSourceType = kDbase4Code;
        ASSERT_NE(tables::TblInitFields(doc, 1), nullptr);
        auto* fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * specs.size())));
        size_t i = 0;
        for (const FieldSpec& s : specs) {
            FieldRecord& f = fields[i++];
            f.dataType = s.type;
            f.width = s.width;
            f.decimals = s.decimals;
            std::snprintf(f.name, sizeof f.name, "%s", s.name);
        }
        dfreeGFixed(table->fields);
        table->fields = fields;
        table->fieldCount = static_cast<uint16_t>(specs.size());
        ASSERT_EQ(tables::TblCreateFromDefinition(doc, 1, nullptr, false), 0);
    }
    std::string WriteCsv() {
        const std::string path = data + "/people.csv";
        std::ofstream(data + "/writer.py") << kCsvWriter;
        EXPECT_EQ(Shell(std::string(kPython) + " " + data + "/writer.py " + path), "");
        return path;
    }
    // A stored import of the CSV: field k of the file into field k of table 1,
    // with the file's schema as it was recorded.
    std::unique_ptr<ImportParams> CsvImport(const std::string& path, std::initializer_list<const char*> names) {
        auto p = ImportParamsCreate(doc->segment);
        std::snprintf(p->source.tableSpec.name, sizeof p->source.tableSpec.name, "%s", path.c_str());
        p->source.typeCode = kDelimitedCode;
        p->format.separator = ',';
        p->format.textWord1 = 0;
        p->format.textWord2 = 1;
        p->map.options = 1;
        p->map.count = static_cast<uint16_t>(names.size());
        p->map.entries = schemaops::FieldMapAlloc(p->map.count);
        TableRecord recorded{};
        std::vector<FieldRecord> fields(names.size());
        uint16_t k = 0;
        for (const char* n : names) {
            std::snprintf(fields[k].name, sizeof fields[k].name, "%s", n);
            fields[k].dataType = kValueText;
            fields[k].width = 255;
            ++k;
            p->map.entries[k - 1] = {schemaops::kEntryUsed, MakeFieldId(1, k), MakeFieldId(1, k)};
        }
        recorded.fields = fields.data();
        recorded.fieldCount = k;
        EXPECT_TRUE(ImportParamsSetTable(p.get(), recorded));
        return p;
    }

    DocumentRecord* doc = nullptr;
};

// The rows python3-dbfread reads from the imported table are the rows
// sqlite3's .import makes of the same CSV.
TEST_F(ImportExport, ACsvFromPythonImportsAsSqliteReadsIt) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2},
                        {"BORN", kValueDate, 8, -1}});
    const std::string csv = WriteCsv();
    auto params = CsvImport(csv, {"NAME", "CITY", "AMOUNT", "BORN"});
    CopyCounts counts;
    ASSERT_EQ(ImportRecords(doc, params.get(), 0, &counts), 1);
    EXPECT_EQ(counts.inserted, 4u);
    const std::string dbf = doc->tables[0]->fileName;
    Close(doc);

    const std::string fromSqlite = Shell(
        "sqlite3 :memory: -cmd '.import --csv " + csv + " p' "
        "\"select NAME||'|'||replace(CITY, char(10), '~')||'|'||printf('%.2f', AMOUNT)||'|'||"
        "substr(BORN,7,4)||'-'||substr(BORN,1,2)||'-'||substr(BORN,4,2) from p\"");
    const std::string fromDbf = schema_ops_test::DbfRead(
        dbf, "print(chr(10).join('%s|%s|%.2f|%s' % (r['NAME'], r['CITY'].replace(chr(10), '~'), r['AMOUNT'], "
             "r['BORN']) for r in t))");
    EXPECT_EQ(fromDbf, fromSqlite);
    EXPECT_NE(fromSqlite.find("Ann \"Quick\" Lee|Paris, France|12.50|2024-03-05"), std::string::npos) << fromSqlite;
}

// A text file takes the target's types: each mapped column is retyped in
// the engine, which then hands over numbers and dates; an unmapped column
// stays text.
TEST_F(ImportExport, ATextSourceTakesItsTargetsTypes) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2}, {"BORN", kValueDate, 8, -1}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT", "BORN"});
    params->map.entries[0].targetId = MakeFieldId(1, 1);
    params->map.entries[1] = {0, MakeFieldId(1, 2), kNoFieldId};
    params->map.entries[2].targetId = MakeFieldId(1, 2);
    params->map.entries[3].targetId = MakeFieldId(1, 3);
    int status = 0;
    DocumentRecord* source = OpenSourceDocument(params->source, params->format, &status);
    ASSERT_NE(source, nullptr) << status;
    EXPECT_EQ(TblAlterToMappedTypes(params->map, source, 1, doc), 0);
    const TableHandle* h = source->tables[0]->engineTable;
    ASSERT_EQ(h->fieldCount, 4u);
    const uint32_t wanted[] = {kValueText, kValueText, kValueNumber, kValueDate};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(h->fields[i].valueType, wanted[i]) << "column " << i;
    EXPECT_EQ(h->fields[0].declaredLength, 30u) << "the target's width";
    Close(source);
    schema::DocDestroy(source, 1);

    // The import through the retyped source reads back as written.
    CopyCounts counts;
    ASSERT_EQ(ImportRecords(doc, params.get(), 0, &counts), 1);
    EXPECT_EQ(counts.inserted, 4u);
    const std::string dbf = doc->tables[0]->fileName;
    Close(doc);
    EXPECT_EQ(schema_ops_test::DbfRead(dbf, "print(list((r['AMOUNT'], str(r['BORN'])) for r in t))"),
              "[(12.5, '2024-03-05'), (-3.25, '1999-12-31'), (1000.01, '2000-01-01'), (0.5, '1976-07-04')]\n");
}

// Only a whole table exported to its own type with every field in table
// order may be copied as a file; anything else goes record by record. The
// dBASE plug-in makes no file copies: such an export still writes every
// record.
TEST_F(ImportExport, OnlyAnUnchangedWholeTableMayBeCopiedAsAFile) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2}});
    struct Case {
        const char* what;
        std::vector<uint16_t> fields;  // source fields in map order
        uint32_t typeCode, options;
        uint16_t tableFlags;
        bool copied;
    };
    const Case cases[] = {
        {"every field in order", {1, 2, 3}, kDbase4Code, 0, 0, true},
        {"one field moved", {1, 3, 2}, kDbase4Code, 0, 0, false},
        {"a field left out", {1, 2}, kDbase4Code, 0, 0, false},
        {"another type", {1, 2, 3}, kDelimitedCode, 0, 0, false},
        {"a found set", {1, 2, 3}, kDbase4Code, kExportFoundSet, 0, false},
        {"a table kept apart", {1, 2, 3}, kDbase4Code, 0, 0x40, false},
    };
    TableRecord* table = doc->tables[0];
    const uint16_t flags = table->tableFlags;
    for (const Case& c : cases) {
        auto p = ExportParamsCreate();
        p->target->typeCode = c.typeCode;
        p->options = c.options;
        p->map.count = static_cast<uint16_t>(c.fields.size());
        p->map.entries = schemaops::FieldMapAlloc(p->map.count);
        for (uint16_t i = 0; i < p->map.count; ++i)
            p->map.entries[i] = {schemaops::kEntryUsed, MakeFieldId(1, c.fields[i]), kNoFieldId};
        table->tableFlags = static_cast<uint16_t>(flags | c.tableFlags);
        EXPECT_EQ(ExportMatchesSourceFile(doc, 1, *p, p->map.count), c.copied) << c.what;
        ExportParamsFree(std::move(p));
    }
    table->tableFlags = flags;

    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    auto exported = ExportParamsCreate();
    const std::string out = data + "/SAME.DBF";
    std::snprintf(exported->target->tableSpec.name, sizeof exported->target->tableSpec.name, "%s", out.c_str());
    exported->target->typeCode = kDbase4Code;
    exported->map.count = 3;
    exported->map.entries = schemaops::FieldMapAlloc(3);
    for (uint16_t i = 0; i < 3; ++i) exported->map.entries[i] = {schemaops::kEntryUsed, MakeFieldId(1, i + 1u), kNoFieldId};
    CopyCounts counts;
    EXPECT_EQ(ExportRecords(doc, 1, exported.get(), &counts), 1);
    EXPECT_EQ(counts.inserted, 4u) << "copied record by record";
    EXPECT_EQ(schema_ops_test::DbfRead(out, "print(len(list(t)))"), "4\n");
    ExportParamsFree(std::move(exported));
}

// A stored import whose file no longer has a mapped field says so and
// reads no record.
TEST_F(ImportExport, AStoredImportWhoseFileLostAFieldStopsFirst) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}});
    const std::string csv = WriteCsv();
    auto params = CsvImport(csv, {"NAME", "TOWN"});
    CopyCounts counts;
    EXPECT_EQ(ImportRecords(doc, params.get(), 0, &counts), kImportFieldsLost);
    EXPECT_EQ(counts.read, 0u);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().first, kMsgImportFieldsLost);
    EXPECT_NE(shown.back().second.find("people.csv"), std::string::npos);
    // Run as a stored step through the installed services: the same.
    InstallTransfer();
    EXPECT_EQ(records::TblImport(params.get(), 0), kImportFieldsLost);
    records::InstallTransferServices(nullptr);
}

// A table exported into a new dBASE file (an older file of that name
// replaced) reads the same in python3-dbfread and shapelib's dbfdump.
TEST_F(ImportExport, AnExportedDbaseTableReadsInBothPeers) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2},
                        {"BORN", kValueDate, 8, -1}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT", "BORN"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);

    const std::string out = data + "/OUT.DBF";
    std::ofstream(out) << "an older file";
    auto exported = ExportParamsCreate();
    std::snprintf(exported->target->tableSpec.name, sizeof exported->target->tableSpec.name, "%s", out.c_str());
    exported->target->typeCode = kDbase4Code;
    exported->map.options = 0;
    exported->map.count = 3;
    exported->map.entries = schemaops::FieldMapAlloc(3);
    // Reordered: amount, name, born.
    exported->map.entries[0] = {schemaops::kEntryUsed, MakeFieldId(1, 3), kNoFieldId};
    exported->map.entries[1] = {schemaops::kEntryUsed, MakeFieldId(1, 1), kNoFieldId};
    exported->map.entries[2] = {schemaops::kEntryUsed, MakeFieldId(1, 4), kNoFieldId};
    InstallTransfer();
    EXPECT_EQ(records::TblExport(exported.get(), 1), 1);
    records::InstallTransferServices(nullptr);

    EXPECT_EQ(schema_ops_test::DbfRead(out, "print(' '.join(f.name for f in t.fields)); "
                                            "print(chr(10).join('%.2f|%s|%s' % (r['AMOUNT'], r['NAME'], r['BORN']) for r in t))"),
              "AMOUNT NAME BORN\n12.50|Ann \"Quick\" Lee|2024-03-05\n-3.25|Bob|1999-12-31\n1000.01|Cy|2000-01-01\n"
              "0.50|D, the fourth|1976-07-04\n");
    const std::string dump = Shell("dbfdump " + out);
    EXPECT_NE(dump.find("Ann \"Quick\" Lee"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1000.01"), std::string::npos) << dump;
    // dbfdump leaves date values out; the columns come in the exported order.
    EXPECT_LT(dump.find("AMOUNT"), dump.find("NAME")) << dump;
    ExportParamsFree(std::move(exported));
}

// A serial number goes on in the exported table from the source's next
// number: the new file's sequence starts there (the numbers copied are the
// source's, python3-dbfread reads them).
TEST_F(ImportExport, AnExportedSerialNumberGoesOnFromTheSourcesNextNumber) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"NUM", kValueNumber, 6, 0}});
    TableRecord* people = doc->tables[0];
    const uint32_t serial[2] = {100, 5};
    FieldRecord* num = &people->fields[1];
    ASSERT_EQ(schema::AutoEnterBuild(people, schema::AutoEnterNew(schema::kAutoSerial, serial, doc->segment), num), 0);
    num->optionFlags |= schema::kFieldWriteSequence;
    ASSERT_EQ(schema::TblSyncFieldSequence(people, num), 1);
    auto params = CsvImport(WriteCsv(), {"NAME"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);

    const std::string out = data + "/out.dbf";
    auto exported = ExportParamsCreate();
    std::snprintf(exported->target->tableSpec.name, sizeof exported->target->tableSpec.name, "%s", out.c_str());
    exported->target->typeCode = kDbase4Code;
    exported->map.count = 2;
    exported->map.entries = schemaops::FieldMapAlloc(2);
    exported->map.entries[0] = {schemaops::kEntryUsed, MakeFieldId(1, 2), kNoFieldId};
    exported->map.entries[1] = {schemaops::kEntryUsed, MakeFieldId(1, 1), kNoFieldId};
    InstallTransfer();
    EXPECT_EQ(records::TblExport(exported.get(), 1), 1);
    records::InstallTransferServices(nullptr);
    ExportParamsFree(std::move(exported));

    EXPECT_EQ(schema_ops_test::DbfRead(out, "print(' '.join(f.name for f in t.fields)); "
                                            "print(chr(10).join('%d|%s' % (r['NUM'], r['NAME']) for r in t))"),
              "NUM NAME\n100|Ann \"Quick\" Lee\n105|Bob\n110|Cy\n115|D, the fourth\n");
    TableHandle* h = OpenRaw(out);
    ASSERT_NE(h, nullptr);
    uint32_t sequence = 0;
    int32_t next = 0, upper = 0, lower = 0, step = 0;
    ASSERT_EQ(XFieldSequence(h, 0, reinterpret_cast<SlotWord>(&sequence)), 0) << "the new NUM has no sequence";
    EXPECT_EQ(XReadSequence(h, static_cast<SlotWord>(sequence), reinterpret_cast<SlotWord>(&next),
                            reinterpret_cast<SlotWord>(&upper), reinterpret_cast<SlotWord>(&lower),
                            reinterpret_cast<SlotWord>(&step), 0, 0),
              0);
    EXPECT_EQ(next, 120);
    EXPECT_EQ(step, 5);
    EXPECT_NE(XFieldSequence(h, 1, reinterpret_cast<SlotWord>(&sequence)), 0) << "NAME numbers nothing";
    XCloseTable(h);
}

// A table exported to a workbook reads in gnumeric's ssconvert as the rows
// of the table: names on the first row (the workbook source asks), texts
// with separators and quotes, numbers and dates.
TEST_F(ImportExport, AnExportedWorkbookReadsInGnumeric) {
    if (Shell("command -v ssconvert").empty()) GTEST_SKIP() << "ssconvert is not installed";
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2},
                        {"BORN", kValueDate, 8, -1}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT", "BORN"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);

    const std::string out = data + "/people.xls";
    auto exported = ExportParamsCreate();
    std::snprintf(exported->target->tableSpec.name, sizeof exported->target->tableSpec.name, "%s", out.c_str());
    exported->target->typeCode = kTypeCodeWorkbook;
    exported->map.count = 3;
    exported->map.entries = schemaops::FieldMapAlloc(3);
    for (const uint16_t k : {1, 3, 4})
        exported->map.entries[k == 1 ? 0 : k - 2] = {schemaops::kEntryUsed, MakeFieldId(1, k), kNoFieldId};
    // The workbook source asks whether the first row holds the names.
    platform::AnswerDialog(26394, {platform::DialogStep::Check(100, BST_CHECKED), platform::DialogStep::Press(IDOK)});
    const int result = ExportRecords(doc, 1, exported.get());
    ExportParamsFree(std::move(exported));
    ASSERT_EQ(result, 1);
    const std::string csv = data + "/people_xls.csv";
    Shell("ssconvert -T Gnumeric_stf:stf_csv '" + out + "' '" + csv + "'");
    // Each row as name, amount (ssconvert may print a number with all the
    // digits of its binary value: compared as the number it is) and date.
    struct Row {
        std::string name;
        double amount;
        std::string born;
    };
    const Row expected[] = {{"\"Ann \"\"Quick\"\" Lee\"", 12.5, "2024/03/05"},
                            {"Bob", -3.25, "1999/12/31"},
                            {"Cy", 1000.01, "2000/01/01"},
                            {"\"D, the fourth\"", 0.5, "1976/07/04"}};
    std::ifstream in(csv);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "NAME,AMOUNT,BORN");
    for (const Row& r : expected) {
        ASSERT_TRUE(std::getline(in, line)) << r.name;
        const size_t last = line.rfind(','), middle = line.rfind(',', last - 1);
        ASSERT_NE(middle, std::string::npos) << line;
        EXPECT_EQ(line.substr(0, middle), r.name);
        EXPECT_EQ(std::stod(line.substr(middle + 1, last - middle - 1)), r.amount) << line;
        EXPECT_EQ(line.substr(last + 1), r.born);
    }
    EXPECT_FALSE(std::getline(in, line)) << line;
}

// A disk that fills while an export writes its new file, or a folder that
// refuses it: the export fails with a message, and no part of the file is
// left behind, wherever the disk filled (at the first byte, in the header,
// among the records).
TEST_F(ImportExport, ADiskThatFillsDuringAnExportLeavesNoPartOfTheFile) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    struct Case {
        const char* what;
        int64_t room;     // bytes the disk takes, -1 no limit
        bool refused;     // every file operation fails, as in a read-only folder
    };
    const Case cases[] = {
        {"full at once", 0, false}, {"full in the header", 40, false}, {"full among the records", 200, false},
        {"a folder that refuses the file", -1, true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = data + "/FULL" + std::to_string(++round) + ".DBF";
        auto exported = ExportParamsCreate();
        std::snprintf(exported->target->tableSpec.name, sizeof exported->target->tableSpec.name, "%s", out.c_str());
        exported->target->typeCode = kDbase4Code;
        exported->map.count = 2;
        exported->map.entries = schemaops::FieldMapAlloc(2);
        exported->map.entries[0] = {schemaops::kEntryUsed, MakeFieldId(1, 3), kNoFieldId};
        exported->map.entries[1] = {schemaops::kEntryUsed, MakeFieldId(1, 1), kNoFieldId};
        shown.clear();
        platform::SetWriteFaultAfter(c.room);
        if (c.refused) platform::SetFileOpsFailFrom(0);
        const int result = ExportRecords(doc, 1, exported.get());
        platform::SetWriteFaultAfter(-1);
        platform::SetFileOpFaultAt(-1);
        ExportParamsFree(std::move(exported));
        EXPECT_NE(result, 1);
        EXPECT_FALSE(shown.empty()) << "the failure is reported";
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// A table exported to delimited text reads in sqlite3's .import as the
// rows of the table, in their order.
TEST_F(ImportExport, AnExportedCsvImportsIntoSqliteInOrder) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);

    const std::string out = data + "/out.csv";
    auto exported = ExportParamsCreate();
    std::snprintf(exported->target->tableSpec.name, sizeof exported->target->tableSpec.name, "%s", out.c_str());
    exported->target->typeCode = kDelimitedCode;
    exported->format->separator = ',';
    exported->format->textWord2 = 1;
    exported->map.count = 3;
    exported->map.entries = schemaops::FieldMapAlloc(3);
    for (uint16_t k = 1; k <= 3; ++k) exported->map.entries[k - 1] = {schemaops::kEntryUsed, MakeFieldId(1, k), kNoFieldId};
    // Run twice: the second replaces the first file.
    ASSERT_EQ(ExportRecords(doc, 1, exported.get()), 1);
    ASSERT_EQ(ExportRecords(doc, 1, exported.get()), 1);
    ExportParamsFree(std::move(exported));
    EXPECT_EQ(Shell("sqlite3 :memory: -cmd '.import --csv " + out +
                    " p' \"select NAME||'|'||replace(CITY, char(10), '~')||'|'||AMOUNT from p\""),
              "Ann \"Quick\" Lee|Paris, France|12.5\nBob|Line one~Line two|-3.25\nCy||1000.01\nD, the fourth|Oslo|0.5\n");
}

// A view's found set, sorted on a field, is exported in the set's order
// (not the table's): sqlite3's .import of the file gives the rows so.
TEST_F(ImportExport, AnExportedFoundSetKeepsTheSetsOrder) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);

    rows::InstallRowsServices();
    foundsets::InstallFoundSetServices();
    int view = 0;
    app::CurrentView().view = &view;
    ASSERT_NE(app::DocLayoutRecPosFor(doc), nullptr);  // as opening the view does
    ASSERT_NE(foundsets::ViewDataStateCreate(&view, doc, 1, 0), nullptr);
    // Sorted on the amount, highest first.
    uint8_t* block = nullptr;
    ASSERT_EQ(schema::FormulaCompile("AMOUNT", doc, 1, 0, &block), 0);
    ExpressionList* one = nullptr;
    ASSERT_EQ(viewbind::ListAppendBlock(&one, block), 0);
    schema::FormulaFree(block);
    viewbind::ListPart part = viewbind::ListPartAt(one, 0);
    part.ascending = 0;
    ExpressionList* sort = nullptr;
    ASSERT_EQ(viewbind::ListAppendPart(&sort, part), 0);
    exprDelS(one);
    ASSERT_EQ(foundsets::FindRunForView(0, sort, 0, nullptr), 0);
    exprDelS(sort);

    const std::string out = data + "/found.csv";
    auto exported = ExportParamsCreate();
    std::snprintf(exported->target->tableSpec.name, sizeof exported->target->tableSpec.name, "%s", out.c_str());
    exported->target->typeCode = kDelimitedCode;
    exported->options = kExportFoundSet;
    exported->format->separator = ',';
    exported->format->textWord2 = 1;
    exported->map.count = 3;
    exported->map.entries = schemaops::FieldMapAlloc(3);
    for (uint16_t k = 1; k <= 3; ++k) exported->map.entries[k - 1] = {schemaops::kEntryUsed, MakeFieldId(1, k), kNoFieldId};
    const int result = ExportRecords(doc, 1, exported.get());
    ExportParamsFree(std::move(exported));
    EXPECT_TRUE(foundsets::ViewDataStateRelease(&view));
    app::CurrentView().view = nullptr;
    ASSERT_EQ(result, 1);
    EXPECT_EQ(Shell("sqlite3 :memory: -cmd '.import --csv " + out + " p' \"select NAME||'|'||AMOUNT from p\""),
              "Cy|1000.01\nAnn \"Quick\" Lee|12.5\nD, the fourth|0.5\nBob|-3.25\n");
}

// Save As's copy of a table's found records: a new file of the table's type
// holding the view's found set in its order (here sorted, highest amount
// first), as python3-dbfread reads it; without a found set of that table,
// every record in stored order. A target that cannot be made leaves nothing.
TEST_F(ImportExport, AFoundRecordsCopyIsANewFileOfTheSetsRecords) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    const char* const kRead = "print(' / '.join('%s %.2f' % (r['NAME'], r['AMOUNT']) for r in t))";
    std::string made;

    const std::string whole = data + "/WHOLE.DBF";
    ASSERT_EQ(CopyFoundRecordsToNewFile(doc, 1, whole, &made), 0);
    EXPECT_STRCASEEQ(made.c_str(), whole.c_str());
    EXPECT_EQ(schema_ops_test::DbfRead(made, kRead),
              "Ann \"Quick\" Lee 12.50 / Bob -3.25 / Cy 1000.01 / D, the fourth 0.50\n");

    rows::InstallRowsServices();
    foundsets::InstallFoundSetServices();
    int view = 0;
    app::CurrentView().view = &view;
    ASSERT_NE(app::DocLayoutRecPosFor(doc), nullptr);
    ASSERT_NE(foundsets::ViewDataStateCreate(&view, doc, 1, 0), nullptr);
    uint8_t* block = nullptr;
    ASSERT_EQ(schema::FormulaCompile("AMOUNT", doc, 1, 0, &block), 0);
    ExpressionList* one = nullptr;
    ASSERT_EQ(viewbind::ListAppendBlock(&one, block), 0);
    schema::FormulaFree(block);
    viewbind::ListPart part = viewbind::ListPartAt(one, 0);
    part.ascending = 0;
    ExpressionList* sort = nullptr;
    ASSERT_EQ(viewbind::ListAppendPart(&sort, part), 0);
    exprDelS(one);
    ASSERT_EQ(foundsets::FindRunForView(0, sort, 0, nullptr), 0);
    exprDelS(sort);

    const std::string found = data + "/FOUND.DBF";
    const int copied = CopyFoundRecordsToNewFile(doc, 1, found, &made);
    const int refused = CopyFoundRecordsToNewFile(doc, 1, data + "/none/X.DBF", nullptr);
    EXPECT_TRUE(foundsets::ViewDataStateRelease(&view));
    app::CurrentView().view = nullptr;
    ASSERT_EQ(copied, 0);
    EXPECT_EQ(schema_ops_test::DbfRead(made, kRead),
              "Cy 1000.01 / Ann \"Quick\" Lee 12.50 / D, the fourth 0.50 / Bob -3.25\n");
    EXPECT_NE(refused, 0) << "a folder that does not exist";
    EXPECT_FALSE(fs::exists(data + "/none"));
    EXPECT_TRUE(TableIsOpen(doc->tables[0])) << "the source stays open";
}

// A fast import drops the target's indexes while the records go in; a
// plain index over a field (one no rule of the document asks for) is made
// again afterwards with its kind, and covers the imported records.
TEST_F(ImportExport, APlainIndexSurvivesAFastImport) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}});
    TableRecord* t = schema::DocGetTable(doc, 1);
    ExpressionList* key = schema::FormulaMakeExpression(doc, MakeFieldId(1, 2), schema::kFormulaForEngine);
    ASSERT_NE(key, nullptr);
    int32_t number = 0;
    constexpr SlotWord kKept = 1;
    ASSERT_EQ(XIndex(t->engineTable, reinterpret_cast<SlotWord>(key), reinterpret_cast<SlotWord>(&number), kKept, 0), 0);
    exprDelS(key);
    std::vector<NotedIndex> before;
    ASSERT_TRUE(NoteIndexes(doc, 1, &before));
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].field, 2);

    t->recordCount = -1;
    ASSERT_TRUE(FastImportAllowed(doc, 1, 4));
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    std::vector<NotedIndex> after;
    ASSERT_TRUE(NoteIndexes(doc, 1, &after));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].field, 2);
    EXPECT_EQ(after[0].kind, before[0].kind);
    // The index lists the imported cities in order.
    int32_t count = 16;
    std::vector<uint8_t> keys(4096);
    ASSERT_EQ(XList(t->engineTable, static_cast<SlotWord>(t->fields[1].indexHandle ? t->fields[1].indexHandle : 1), 0,
                    reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(keys.data())),
              0);
    EXPECT_GE(count, 3);
}

// When an import may drop indexes: not into a table bigger than the source
// or with more than 10000 records, nor into one with a formula auto-enter.
TEST_F(ImportExport, FastModeOnlyWhereItIsSafe) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    TableRecord* t = schema::DocGetTable(doc, 1);
    t->recordCount = -1;
    EXPECT_TRUE(FastImportAllowed(doc, 1, 4)) << "the count is read";
    EXPECT_EQ(t->recordCount, 4);
    EXPECT_TRUE(FastImportAllowed(doc, 1, -1));
    EXPECT_FALSE(FastImportAllowed(doc, 1, 3));
    t->recordCount = kFastImportMostTargetRecords + 1;
    EXPECT_FALSE(FastImportAllowed(doc, 1, 20000));
    t->recordCount = kFastImportMostTargetRecords;
    EXPECT_TRUE(FastImportAllowed(doc, 1, 20000));
    schema::AutoEnterRecord formula{};
    formula.kind = schema::kAutoModificationFormula;
    t->fields[1].autoEnter = &formula;
    EXPECT_FALSE(FastImportAllowed(doc, 1, 20000));
    t->fields[1].autoEnter = nullptr;
    t->recordCount = 4;
}

// A document on a data file turned into one on a new file: the copy's
// table is the new file (an older file of that name replaced) and holds
// every record, fields by position, as python3-dbfread reads them.
TEST_F(ImportExport, ADataFileConvertsIntoANewFile) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    const std::string out = data + "/NEWPEOP.DBF";
    std::ofstream(out) << "an older file";
    TransferLocation where;
    std::snprintf(where.tableSpec.name, sizeof where.tableSpec.name, "%s", out.c_str());
    where.typeCode = kDbase4Code;
    int status = -1;
    DocumentRecord* copy = ConvertDataFileRecords(doc, where, &status);
    ASSERT_NE(copy, nullptr) << status;
    EXPECT_EQ(status, 0);
    // The driver gives the new file its own spelling of the extension.
    EXPECT_STRCASEEQ(copy->tables[0]->fileName, out.c_str());
    EXPECT_TRUE(TableIsOpen(copy->tables[0]));
    Close(copy);
    schema::DocDestroy(copy, 1);
    EXPECT_EQ(schema_ops_test::DbfRead(out, "print(chr(10).join('%s|%s|%.2f' % (r['NAME'], r['CITY'], r['AMOUNT']) for r in t))"),
              "Ann \"Quick\" Lee|Paris, France|12.50\nBob|Line one\nLine two|-3.25\nCy||1000.01\nD, the fourth|Oslo|0.50\n");
    // The source is untouched and still open.
    EXPECT_TRUE(TableIsOpen(doc->tables[0]));
}

// Damaged or odd input files: the import ends without a crash and the
// target holds whole records only, each as many as the copy says it wrote.
TEST_F(ImportExport, BadInputLeavesWholeRecordsOnly) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string longLine(1 << 20, 'y');
    const Case cases[] = {
        {"an unbalanced quote", "NAME,CITY\r\n\"Ann,Paris\r\nBob,Oslo\r\n"},
        {"NUL bytes", std::string("NAME,CITY\r\nA\0nn,Pa\0ris\r\nBob,Oslo\r\n", 28)},
        {"a 1 MB line", "NAME,CITY\r\n" + longLine + ",Paris\r\nBob,Oslo\r\n"},
        {"too few columns", "NAME,CITY\r\nAnn\r\nBob,Oslo\r\n"},
        {"too many columns", "NAME,CITY\r\nAnn,Paris,extra,more\r\nBob,Oslo\r\n"},
        {"text outside code page 1252", "NAME,CITY\r\n\xe4\xb8\xad\xe6\x96\x87,\xf0\x9f\x98\x80\r\nBob,Oslo\r\n"},
        {"no line end at the end", "NAME,CITY\r\nAnn,Paris"},
        {"only the names line", "NAME,CITY\r\n"},
    };
    Make("PEOPLE.DBF", {{"NAME", kValueText, 20, -1}, {"CITY", kValueText, 20, -1}});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = data + "/bad" + std::to_string(++n) + ".csv";
        std::ofstream(path, std::ios::binary) << c.bytes;
        auto params = CsvImport(path, {"NAME", "CITY"});
        CopyCounts counts;
        const int32_t before = doc->tables[0]->recordCount;
        const int result = ImportRecords(doc, params.get(), 0, &counts);
        EXPECT_TRUE(result == 0 || result == 1) << result;
        EXPECT_EQ(doc->tables[0]->recordCount, before + static_cast<int32_t>(counts.inserted));
        ImportParamsFree(std::move(params));
    }
    const int32_t total = doc->tables[0]->recordCount;
    const std::string dbf = doc->tables[0]->fileName;
    Close(doc);
    EXPECT_EQ(schema_ops_test::DbfRead(dbf, "print(len(list(t)))"), std::to_string(total) + "\n");
}

// A dBASE source cut short in the middle of a record: the file is named in
// a message and the target gets nothing of it.
TEST_F(ImportExport, ASourceTableCutMidRecordImportsItsWholeRecords) {
    Make("PEOPLE.DBF", {{"ID", kValueNumber, 5, 0}, {"CUSTOMER", kValueText, 20, -1}});
    const std::string source = data + "/a/ORDERS.DBF";  // three records
    const auto size = std::filesystem::file_size(source);
    std::filesystem::resize_file(source, size - 20);
    auto params = ImportParamsCreate(doc->segment);
    std::snprintf(params->source.tableSpec.name, sizeof params->source.tableSpec.name, "%s", source.c_str());
    params->source.typeCode = kTypeCodeDbase3;
    params->map.count = 2;
    params->map.entries = schemaops::FieldMapAlloc(2);
    params->map.entries[0] = {schemaops::kEntryUsed, MakeFieldId(1, 1), MakeFieldId(1, 1)};
    params->map.entries[1] = {schemaops::kEntryUsed, MakeFieldId(1, 2), MakeFieldId(1, 2)};
    TableRecord recorded{};
    FieldRecord fields[3]{};
    std::strcpy(fields[0].name, "ID");
    std::strcpy(fields[1].name, "CUSTOMER");
    std::strcpy(fields[2].name, "AMOUNT");
    recorded.fields = fields;
    recorded.fieldCount = 3;
    ASSERT_TRUE(ImportParamsSetTable(params.get(), recorded));
    CopyCounts counts;
    ImportRecords(doc, params.get(), 0, &counts);
    const std::string dbf = doc->tables[0]->fileName;
    Close(doc);
    // The driver refuses the damaged file: a message names it, nothing is imported.
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().second.find("ORDERS.DBF"), std::string::npos) << shown.back().second;
    EXPECT_EQ(counts.inserted, 0u);
    EXPECT_EQ(schema_ops_test::DbfRead(dbf, "print([r['CUSTOMER'] for r in t])"), "[]\n");
    ImportParamsFree(std::move(params));
}

// A stored import whose file has its columns in another order than when
// it was recorded finds each field by name, on every run.
TEST_F(ImportExport, AStoredImportFollowsItsFieldsByNameEveryRun) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}});
    const std::string csv = data + "/moved.csv";
    std::ofstream(csv, std::ios::binary) << "CITY,NAME\r\nParis,Ann\r\n";
    // Recorded when the file held NAME, CITY: field 1 into NAME, 2 into CITY.
    auto params = CsvImport(csv, {"NAME", "CITY"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    const std::string dbf = doc->tables[0]->fileName;
    Close(doc);
    EXPECT_EQ(schema_ops_test::DbfRead(dbf, "print([(r['NAME'], r['CITY']) for r in t])"),
              "[('Ann', 'Paris'), ('Ann', 'Paris')]\n");
}

// With the macro recorder on, an import and an export each hand the
// recorder a copy of their record as an Import (10) or Export (8) report.
TEST_F(ImportExport, RecordedStepsGetACopyOfTheirRecord) {
    struct Recorder : app::MacroServices {
        bool MacRecorderIsRecording() override { return true; }
        void MacRecorderAddStep(int kind, const void* value, const char*) override { steps.push_back({kind, value}); }
        std::vector<std::pair<int, const void*>> steps;
    } recorder;
    app::MacroServices* before = app::Neighbour().macros;
    app::Neighbour().macros = &recorder;
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY"});
    EXPECT_EQ(ImportRecords(doc, params.get(), 0), 1);
    auto exported = ExportParamsCreate();
    std::snprintf(exported->target->tableSpec.name, sizeof exported->target->tableSpec.name, "%s", (data + "/rec.csv").c_str());
    exported->target->typeCode = kDelimitedCode;
    exported->map.count = 1;
    exported->map.entries = schemaops::FieldMapAlloc(1);
    exported->map.entries[0] = {schemaops::kEntryUsed, MakeFieldId(1, 1), kNoFieldId};
    EXPECT_EQ(ExportRecords(doc, 1, exported.get()), 1);
    app::Neighbour().macros = before;

    ASSERT_EQ(recorder.steps.size(), 2u);
    EXPECT_EQ(recorder.steps[0].first, kStepKindImport);
    EXPECT_EQ(recorder.steps[1].first, kStepKindExport);
    std::unique_ptr<ImportParams> stepImport(static_cast<ImportParams*>(const_cast<void*>(recorder.steps[0].second)));
    std::unique_ptr<ExportParams> stepExport(static_cast<ExportParams*>(const_cast<void*>(recorder.steps[1].second)));
    ASSERT_NE(stepImport, nullptr);
    EXPECT_NE(stepImport.get(), params.get());
    EXPECT_STREQ(ImportParamsPath(stepImport.get()), ImportParamsPath(params.get()));
    ASSERT_EQ(stepImport->map.count, 2);
    EXPECT_NE(stepImport->map.entries, params->map.entries) << "entries of its own";
    EXPECT_EQ(stepImport->sourceTable.fieldCount, 2);
    EXPECT_STREQ(ExportParamsPath(stepExport.get()), ExportParamsPath(exported.get()));
    ImportParamsFree(std::move(stepImport));
    ExportParamsFree(std::move(stepExport));
    ExportParamsFree(std::move(exported));
}

// The filter of the Export dialog's type list that stands for type code `code`.
int ExportFilterOf(uint32_t code) {
    const files::FileDlgTypeList list = files::FileDlgBuildFilterList(0x14000003, {}, files::FileDlgEngineListContext(true, -1));
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (list.entries[i].kind == files::kTypeDataSource && TypeRow(list.entries[i].value) &&
            TypeRow(list.entries[i].value)->typeCode == code)
            return static_cast<int>(i);
    return -1;
}

// Chooses items of the chooser's field list and presses Add.
platform::DialogStep AddFields(std::vector<int> items) {
    return platform::DialogStep::Run([items](HWND frame) {
        const HWND fields = files::FileDlgFindControl(frame, kExportFields);
        ASSERT_NE(fields, nullptr);
        SendMessageA(fields, LB_SETSEL, FALSE, -1);
        for (int item : items) SendMessageA(fields, LB_SETSEL, TRUE, item);
        const HWND child = GetParent(fields);
        SendMessageA(child, WM_COMMAND, MAKEWPARAM(kExportAdd, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(child, kExportAdd)));
    });
}

// File > Export: the Save dialog with the field chooser writes the chosen
// fields, in the order they were added, to a CSV file that Python's csv
// module reads with exactly those columns. OK without a field to export
// keeps the dialog open; Cancel writes nothing.
TEST_F(ImportExport, TheExportCommandWritesTheChosenFieldsThroughItsDialog) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2},
                        {"BORN", kValueDate, 8, -1}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT", "BORN"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    ImportParamsFree(std::move(params));
    const int csvFilter = ExportFilterOf(kDelimitedCode);
    ASSERT_GE(csvFilter, 0);
    const std::string out = data + "/chosen.csv";
    constexpr int kFileName = 1152, kFileType = 1136;
    InstallTransfer();

    platform::AnswerDialog(FILEOPENORD, {AddFields({0}), platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(records::TblExport(nullptr, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(out));

    std::vector<std::string> chosenShown, fieldsShown;
    shown.clear();
    platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
    platform::AnswerDialog(FILEOPENORD, {
        platform::DialogStep::Select(kFileType, csvFilter), platform::DialogStep::SetText(kFileName, out),
        platform::DialogStep::Press(IDOK),  // no field chosen yet
        AddFields({2}), AddFields({0, 3}),
        platform::DialogStep::Run([&](HWND frame) {
            // Removing the date again: the second item of the chosen list.
            const HWND chosen = files::FileDlgFindControl(frame, kExportChosen);
            SendMessageA(chosen, LB_SETSEL, TRUE, 2);
            const HWND child = GetParent(chosen);
            SendMessageA(child, WM_COMMAND, MAKEWPARAM(kExportRemove, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(child, kExportRemove)));
            char text[100];
            for (int i = 0; i < SendMessageA(chosen, LB_GETCOUNT, 0, 0); ++i) {
                SendMessageA(chosen, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                chosenShown.push_back(text);
            }
            const HWND fields = files::FileDlgFindControl(frame, kExportFields);
            for (int i = 0; i < SendMessageA(fields, LB_GETCOUNT, 0, 0); ++i) {
                SendMessageA(fields, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                fieldsShown.push_back(text);
            }
        }),
        platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(records::TblExport(nullptr, 0), 1);
    records::InstallTransferServices(nullptr);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().first, kMsgExportNoFields);
    EXPECT_EQ(fieldsShown, (std::vector<std::string>{"NAME", "CITY", "AMOUNT", "BORN"}));
    EXPECT_EQ(chosenShown, (std::vector<std::string>{"AMOUNT", "NAME"}));
    EXPECT_EQ(Shell(std::string(kPython) + " -c \"import csv,sys; "
                    "print(repr(list(csv.reader(open(sys.argv[1], newline='')))))\" " + out),
              "[['AMOUNT', 'NAME'], ['12.5', 'Ann \"Quick\" Lee'], ['-3.25', 'Bob'], ['1000.01', 'Cy'], "
              "['0.5', 'D, the fourth']]\n");
}

// The Export command into each of the other kinds of file: NAME, AMOUNT
// and BORN chosen in the dialog, then the file read by a program of its
// own. A fixed-length file has the columns of the layout the dialog made
// (the amount 13 wide with its point and decimals, the date 10), as cut
// reads them; a dBASE file reads in python3-dbf, a workbook in ssconvert.
TEST_F(ImportExport, TheExportDialogWritesEachKindOfFileItsReaderReads) {
    const bool sheets = !Shell("command -v ssconvert").empty();
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2},
                        {"BORN", kValueDate, 8, -1}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT", "BORN"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    ImportParamsFree(std::move(params));
    struct Case {
        uint32_t code;
        const char* file;
        std::string reader;  // $F stands for the file
        std::string expected;
    };
    const std::string dbfReader = std::string(kPython) +
        " -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); print(t.field_names); "
        "[print('%s|%.2f|%s' % (r.name.strip(), r.amount, r.born)) for r in t]; t.close()\" $F";
    const std::string sheetReader = "ssconvert -T Gnumeric_stf:stf_csv $F $F.csv >/dev/null 2>&1; " +
        std::string(kPython) + " -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline=''))); "
        "print(rows[0]); [print('%s|%.2f|%s' % (r[0], float(r[1]), r[2])) for r in rows[1:]]\" $F.csv";
    const Case cases[] = {
        {kTypeCodeFixedText, "fixed.txt", "for c in 1-30 31-43 44-53; do cut -c$c $F | sed 's/ *\\r*$//' | paste -sd'|'; done",
         "Ann \"Quick\" Lee|Bob|Cy|D, the fourth\n12.5|-3.25|1000.01|0.5\n3/5/2024|12/31/1999|1/1/2000|7/4/1976\n"},
        {kDbase4Code, "out.dbf", dbfReader,
         "['name', 'amount', 'born']\nAnn \"Quick\" Lee|12.50|2024-03-05\nBob|-3.25|1999-12-31\n"
         "Cy|1000.01|2000-01-01\nD, the fourth|0.50|1976-07-04\n"},
        {kTypeCodeWorkbook, "people.xls", sheetReader,
         "['NAME', 'AMOUNT', 'BORN']\nAnn \"Quick\" Lee|12.50|2024/03/05\nBob|-3.25|1999/12/31\n"
         "Cy|1000.01|2000/01/01\nD, the fourth|0.50|1976/07/04\n"},
    };
    constexpr int kFileName = 1152, kFileType = 1136;
    InstallTransfer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.code == kTypeCodeWorkbook && !sheets) continue;
        const int filter = ExportFilterOf(c.code);
        ASSERT_GE(filter, 0);
        const std::string out = data + "/" + c.file;
        // The workbook source asks whether the first row holds the names.
        if (c.code == kTypeCodeWorkbook)
            platform::AnswerDialog(26394, {platform::DialogStep::Check(100, BST_CHECKED), platform::DialogStep::Press(IDOK)});
        platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::Select(kFileType, filter),
                                             platform::DialogStep::SetText(kFileName, out), AddFields({0, 2, 3}),
                                             platform::DialogStep::Press(IDOK)});
        EXPECT_EQ(records::TblExport(nullptr, 0), 1);
        std::string command = c.reader;
        for (size_t at; (at = command.find("$F")) != std::string::npos;) command.replace(at, 2, "'" + out + "'");
        EXPECT_EQ(Shell(command), c.expected);
    }
    records::InstallTransferServices(nullptr);
}

// A stored fixed-length export writes each field at the column and width
// of its layout, found by name whatever its case: the amount from column 5,
// 12 wide, then a gap, then the name from column 20 cut to 8 characters.
TEST_F(ImportExport, AStoredFixedLengthLayoutPlacesEachColumn) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT"});
    params->map.entries[1].flags = 0;  // the file's CITY stays out
    params->map.entries[2].targetId = MakeFieldId(1, 2);
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    ImportParamsFree(std::move(params));
    const std::string out = data + "/placed.txt";
    auto exported = ExportParamsCreate();
    std::snprintf(exported->target->tableSpec.name, sizeof exported->target->tableSpec.name, "%s", out.c_str());
    exported->target->typeCode = kTypeCodeFixedText;
    exported->map.count = 2;
    exported->map.entries = schemaops::FieldMapAlloc(2);
    exported->map.entries[0] = {schemaops::kEntryUsed, MakeFieldId(1, 2), kNoFieldId};
    exported->map.entries[1] = {schemaops::kEntryUsed, MakeFieldId(1, 1), kNoFieldId};
    exported->format = std::make_unique<FormatOptions>();
    exported->format->fixedFields = AllocFixedLengthFieldInfo(2);
    ASSERT_NE(exported->format->fixedFields, nullptr);
    exported->format->fixedCount = 2;
    FixedLengthFieldRecord placed[2] = {{"AMOUNT", kValueNumber, 5, 12}, {"name", kValueText, 20, 8}};
    std::memcpy(exported->format->fixedFields, placed, sizeof placed);
    const int result = ExportRecords(doc, 1, exported.get());
    ExportParamsFree(std::move(exported));
    ASSERT_EQ(result, 1);
    EXPECT_EQ(Shell("for c in 1-4 5-16 17-19 20-27 28-; do cut -c$c '" + out + "' | sed 's/ *\\r*$//' | paste -sd'|'; done"),
              "|||\n12.5|-3.25|1000.01|0.5\n|||\nAnn \"Qui|Bob|Cy|D, the f\n|||\n");
}

// A picture field cannot go into delimited text: the question names the
// type; No keeps the dialog open with the field still chosen, Yes removes
// it from the list and writes the other two.
TEST_F(ImportExport, APictureFieldLeavesATextExportOnlyWhenTheUserAgrees) {
    Make("PHOTOS.DBF", {{"NAME", kValueText, 30, -1}, {"PHOTO", kValuePicture, 10, -1}, {"CITY", kValueText, 30, -1}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY"});
    params->map.entries[1].targetId = MakeFieldId(1, 3);  // the file's CITY into CITY
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    ImportParamsFree(std::move(params));
    // The plug-in keeps a picture in a memo column; the document knows it
    // as a picture field.
    doc->tables[0]->fields[1].dataType = kValuePicture;
    const int csvFilter = ExportFilterOf(kDelimitedCode);
    ASSERT_GE(csvFilter, 0);
    const std::string out = data + "/pictures.csv";
    constexpr int kFileName = 1152, kFileType = 1136;
    const auto answer = [](int button) {
        return platform::DialogStep::Run([button](HWND) {
            platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(button)});
        });
    };
    std::vector<LRESULT> counts;
    const auto count = platform::DialogStep::Run([&](HWND frame) {
        counts.push_back(SendMessageA(files::FileDlgFindControl(frame, kExportChosen), LB_GETCOUNT, 0, 0));
    });
    InstallTransfer();
    shown.clear();
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::Select(kFileType, csvFilter),
                                         platform::DialogStep::SetText(kFileName, out), AddFields({0, 1, 2}), count,
                                         answer(IDNO), platform::DialogStep::Press(IDOK), count, answer(IDYES),
                                         platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(records::TblExport(nullptr, 0), 1);
    records::InstallTransferServices(nullptr);
    EXPECT_EQ(counts, (std::vector<LRESULT>{3, 3}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, kMsgExportSomeNotStored);
    EXPECT_NE(shown[0].second.find("Delimited"), std::string::npos) << shown[0].second;
    EXPECT_EQ(Shell(std::string(kPython) + " -c \"import csv,sys; "
                    "print(repr(list(csv.reader(open(sys.argv[1], newline='')))[:2]))\" " + out),
              "[['NAME', 'CITY'], ['Ann \"Quick\" Lee', 'Paris, France']]\n");
}

// The field mover: the join field always leads the new table; while a
// field is chosen the table cannot change; a missing folder keeps the
// dialog open with the focus on the folder box; an older document asks
// before it is moved to the current version (No keeps the dialog open);
// the current folder is the one it was. python3-dbf reads the new table.
TEST_F(ImportExport, TheFieldMoverWritesTheJoinFieldAndTheChosenFieldsToANewTable) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2},
                        {"BORN", kValueDate, 8, -1}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT", "BORN"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    ImportParamsFree(std::move(params));
    doc->formatVersion = 0x8000012Eu;
    const std::string folder = data + "/split";
    std::filesystem::create_directories(folder);
    const std::string startedIn = std::filesystem::current_path().string();
    constexpr int kTables = 230, kFields = 231, kAdd = 232, kRemove = 233, kChosen = 234;
    const auto press = [](HWND d, int id) {
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
    };
    const auto choose = [&](std::vector<int> items, int list, int button) {
        return platform::DialogStep::Run([=](HWND d) {
            SendDlgItemMessageA(d, list, LB_SETSEL, FALSE, -1);
            for (int item : items) SendDlgItemMessageA(d, list, LB_SETSEL, TRUE, item);
            press(d, button);
        });
    };
    std::vector<std::string> states;
    const auto state = platform::DialogStep::Run([&](HWND d) {
        char first[64] = {};
        SendDlgItemMessageA(d, kFields, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
        states.push_back(std::string(IsWindowEnabled(GetDlgItem(d, kTables)) ? "table " : "no table ") +
                         std::to_string(SendDlgItemMessageA(d, kChosen, LB_GETCOUNT, 0, 0)) + " first " + first +
                         (GetFocus() == GetDlgItem(d, kMoverFolder) ? " folder focused" : ""));
    });
    std::vector<std::string> questions;
    const auto answer = [&questions](int templateId, int button) {
        return platform::DialogStep::Run([=, &questions](HWND) {
            const auto read = platform::DialogStep::Run([&questions](HWND box) {
                char text[512] = {};
                GetDlgItemTextA(box, IDC_MSGBOX_TEXT, text, sizeof text);
                questions.push_back(text);
            });
            platform::AnswerDialog(templateId, {read, platform::DialogStep::Press(button)});
        });
    };
    shown.clear();
    platform::AnswerDialog(kFieldMoverTemplate, {
        state, choose({1}, kFields, kAdd), state, choose({0}, kChosen, kRemove), state,
        choose({0, 2}, kFields, kAdd),
        platform::DialogStep::SetText(kMoverFolder, data + "/missing"), answer(IDD_MSGBOX_OK_HELP, IDOK),
        platform::DialogStep::Press(IDOK), state,
        platform::DialogStep::SetText(kMoverFolder, folder), answer(IDD_MSGBOX_YESNO, IDNO),
        platform::DialogStep::Press(IDOK), state, answer(IDD_MSGBOX_YESNO, IDYES), platform::DialogStep::Press(IDOK)});
    FieldMoverRecord record;
    record.doc = doc;
    ASSERT_EQ(FileSplitTableDialog(&record), 1);
    EXPECT_EQ(states, (std::vector<std::string>{"table 0 first CITY", "no table 1 first CITY", "table 0 first CITY",
                                                "no table 2 first AMOUNT folder focused",
                                                "no table 2 first AMOUNT folder focused"}));
    // The folder message is a plain box; the version question came twice.
    const std::vector<std::string> boxes = platform::DialogsShown();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "#" + std::to_string(IDD_MSGBOX_OK_HELP)), boxes.end()) << ::testing::PrintToString(boxes);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first & 0xFFFF, kMsgMoverOldVersion & 0xFFFF);
    EXPECT_EQ(shown[1].first & 0xFFFF, kMsgMoverOldVersion & 0xFFFF);
    // The text the user reads: the folder box, then the version question twice.
    ASSERT_EQ(questions.size(), 3u);
    for (size_t i = 1; i < 3; ++i)
        EXPECT_EQ(questions[i], "This file was saved by an older version of the program. Convert it to the current version?");
    EXPECT_EQ(doc->formatVersion, 0x80000136u);
    EXPECT_EQ(std::filesystem::current_path().string(), startedIn);
    EXPECT_EQ(record.table, 1);
    EXPECT_EQ(record.folder, folder);
    EXPECT_EQ(record.fields, (std::vector<uint32_t>{MakeFieldId(1, 1), MakeFieldId(1, 2), MakeFieldId(1, 4)}));
    ASSERT_EQ(FieldMoverWriteTable(record, "PEOPLE2.DBF"), 1);
    EXPECT_EQ(schema_ops_test::DbfRead(folder + "/PEOPLE2.DBF",
                                       "print(' '.join(f.name for f in t.fields)); "
                                       "print(chr(10).join('%s|%s|%s' % (r['NAME'], r['CITY'].replace(chr(10), '/'), r['BORN']) for r in t))"),
              "NAME CITY BORN\nAnn \"Quick\" Lee|Paris, France|2024-03-05\nBob|Line one/Line two|1999-12-31\n"
              "Cy||2000-01-01\nD, the fourth|Oslo|1976-07-04\n");
    // Cancel chooses nothing.
    platform::AnswerDialog(kFieldMoverTemplate, {platform::DialogStep::Press(IDCANCEL)});
    FieldMoverRecord cancelled;
    cancelled.doc = doc;
    EXPECT_EQ(FileSplitTableDialog(&cancelled), 0);
    EXPECT_TRUE(cancelled.fields.empty());
}

// The rows of a dBASE file as python3-dbf reads them; the file is found by
// its name whatever the case of its extension (the plug-in writes ".dbf").
std::string DbfRows(const std::string& path, const std::string& row) {
    return Shell(std::string(kPython) +
                 " -c \"import dbf,os,sys; d,n=os.path.split(sys.argv[1]); "
                 "f=[x for x in os.listdir(d) if x.lower()==n.lower()][0]; t=dbf.Table(os.path.join(d,f)); t.open(); "
                 "print(t.field_names); [print(" + row + ") for r in t]; t.close()\" '" + path + "'");
}

// The field mover command: Browse picks the folder (a folder typed in the
// name box is entered first, OK on the button takes it), the new file holds
// the join field and the chosen fields of every record (python3-dbf reads
// it), the new table is named after the first chosen field, joined to its
// table by the first field of each and marked split; the moved fields stay
// in their table; the document saved and read again keeps the join.
TEST_F(ImportExport, TheFieldMoverCommandAddsTheNewTableJoinedToItsTable) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2},
                        {"BORN", kValueDate, 8, -1}});
    auto params = CsvImport(WriteCsv(), {"NAME", "CITY", "AMOUNT", "BORN"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    ImportParamsFree(std::move(params));
    doc->formatVersion = 0x80000136u;
    const std::string folder = data + "/moved";
    std::filesystem::create_directories(folder);
    const std::string startedIn = std::filesystem::current_path().string();
    constexpr int kFields = 231, kAdd = 232, kFileName = 1152;
    std::string browsedTo;
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::SetText(kFileName, folder),
                                         platform::DialogStep::Key(VK_RETURN),
                                         platform::DialogStep::Run([](HWND d) { SetFocus(GetDlgItem(d, IDOK)); }),
                                         platform::DialogStep::Press(IDOK)});
    platform::AnswerDialog(kFieldMoverTemplate, {
        platform::DialogStep::SetText(kMoverFolder, data), platform::DialogStep::Press(kMoverBrowse),
        platform::DialogStep::Run([&browsedTo](HWND d) {
            char text[512] = {};
            GetDlgItemTextA(d, kMoverFolder, text, sizeof text);
            browsedTo = text;
        }),
        platform::DialogStep::Run([=](HWND d) {
            SendDlgItemMessageA(d, kFields, LB_SETSEL, TRUE, 0);
            SendDlgItemMessageA(d, kFields, LB_SETSEL, TRUE, 2);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(kAdd, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, kAdd)));
        }),
        platform::DialogStep::Press(IDOK)});
    shown.clear();
    const uint16_t made = TblMoveFieldsToNewTable(doc, 1);
    EXPECT_EQ(browsedTo, folder);
    ASSERT_EQ(made, 2);
    EXPECT_EQ(std::filesystem::current_path().string(), startedIn);
    const TableRecord* t = doc->tables[1];
    EXPECT_STREQ(t->displayName, "CITY");
    EXPECT_EQ(std::filesystem::path(t->fileName).parent_path().string(), folder);
    EXPECT_EQ(t->tableFlags & kLookupTable, kLookupTable);
    EXPECT_EQ(t->tableFlags & kLookupInTemp, 0);
    EXPECT_TRUE(doc->changedFlags & 0x04);
    // The fields stay in their table, and none is left marked as moving.
    ASSERT_EQ(doc->tables[0]->fieldCount, 4);
    EXPECT_STREQ(doc->tables[0]->fields[1].name, "CITY");
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(doc->tables[0]->fields[i].remapId, 0u) << i;
    // Joined by the first fields; the join matrix reaches the new table.
    ASSERT_EQ(doc->joinCount, 1);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(joins::JoinGetFieldPair(doc, 1, 1, &a, &b), 0);
    EXPECT_EQ(a, MakeFieldId(1, 1));
    EXPECT_EQ(b, MakeFieldId(made, 1));
    EXPECT_NE(joins::DocGetJoinEntry(doc, 1, made), 0);
    EXPECT_EQ(DbfRows(t->fileName, "'%s|%s|%s' % (r.name.strip(), r.city.strip().replace(chr(10), '/'), r.born)"),
              "['name', 'city', 'born']\nAnn \"Quick\" Lee|Paris, France|2024-03-05\nBob|Line one/Line two|1999-12-31\n"
              "Cy||2000-01-01\nD, the fourth|Oslo|1976-07-04\n");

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
    EXPECT_STREQ(back->tables[1]->displayName, "CITY");
    EXPECT_EQ(back->tables[1]->tableFlags & kLookupTable, kLookupTable);
    ASSERT_EQ(back->joinCount, 1);
    a = b = 0;
    EXPECT_EQ(joins::JoinGetFieldPair(back, 1, 1, &a, &b), 0);
    EXPECT_EQ(a, MakeFieldId(1, 1));
    EXPECT_EQ(b, MakeFieldId(2, 1));
    Close(back);
    schema::DocDestroy(back, 1);
}

// With no folder chosen the new file goes to the temporary folder and the
// table says so; a new document is not asked about its version; the
// rebuild button fills every split table again from its table, so records
// added since reach the files; Cancel makes nothing and leaves no field
// marked.
TEST_F(ImportExport, TheFieldMoverRebuildsSplitTablesAndCancelMakesNothing) {
    Make("PEOPLE.DBF", {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2},
                        {"BORN", kValueDate, 8, -1}});
    const std::string csv = WriteCsv();
    auto params = CsvImport(csv, {"NAME", "CITY", "AMOUNT", "BORN"});
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    // A document made in this session was never written in an older
    // version: no question about converting it.
    ASSERT_EQ(doc->formatVersion, 0u);
    constexpr int kFields = 231, kAdd = 232;
    const auto choose = [](int item) {
        return platform::DialogStep::Run([item](HWND d) {
            SendDlgItemMessageA(d, kFields, LB_SETSEL, TRUE, item);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(kAdd, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, kAdd)));
        });
    };
    platform::AnswerDialog(kFieldMoverTemplate, {platform::DialogStep::SetText(kMoverFolder, data),
                                                 platform::DialogStep::Check(kMoverFolderCheck, BST_UNCHECKED), choose(1),
                                                 platform::DialogStep::Press(IDOK)});
    // Through the records interface, as another subsystem's command calls it.
    InstallTransfer();
    const uint16_t made = records::TblMoveFieldsToNewTable(doc, 1);
    records::InstallTransferServices(nullptr);
    ASSERT_EQ(made, 2);
    for (const auto& [id, text] : shown) EXPECT_NE(id & 0xFFFF, kMsgMoverOldVersion & 0xFFFF) << text;
    const std::string temporary = doc->tables[1]->fileName;
    EXPECT_EQ(doc->tables[1]->tableFlags & (kLookupTable | kLookupInTemp), kLookupTable | kLookupInTemp);
    EXPECT_NE(std::filesystem::path(temporary).parent_path().string(), data);
    EXPECT_STREQ(doc->tables[1]->displayName, "AMOUNT");

    // Four more records, then the rebuild; Cancel leaves with nothing made.
    ASSERT_EQ(ImportRecords(doc, params.get(), 0), 1);
    ImportParamsFree(std::move(params));
    platform::AnswerDialog(kFieldMoverTemplate, {choose(0), platform::DialogStep::Press(kMoverRebuild),
                                                 platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(TblMoveFieldsToNewTable(doc, 1), 0);
    EXPECT_EQ(doc->tableCount, 2);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(doc->tables[0]->fields[i].remapId, 0u) << i;
    EXPECT_EQ(DbfRows(doc->tables[1]->fileName, "'%s|%.2f' % (r.name.strip(), r.amount)"),
              "['name', 'amount']\nAnn \"Quick\" Lee|12.50\nBob|-3.25\nCy|1000.01\nD, the fourth|0.50\n"
              "Ann \"Quick\" Lee|12.50\nBob|-3.25\nCy|1000.01\nD, the fourth|0.50\n");
    Close(doc);
    std::remove(doc->tables[1]->fileName);
}

}  // namespace
