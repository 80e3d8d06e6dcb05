// Tables made from their definitions through the real engine and dBASE
// plug-in, read back with python3-dbfread; new, deleted and temporary
// tables; qualified field names.
#include <gtest/gtest.h>
#include <algorithm>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "find/find_block.h"
#include "find_compile.h"
#include "find_record.h"
#include "formulas.h"
#include "joins.h"
#include "macro_model.h"
#include "macro_services.h"
#include "batch_reads.h"
#include "document_io.h"
#include "editing_internal.h"
#include "field_values.h"
#include "platform/win_files.h"
#include "private_fill.h"
#include "private_set.h"
#include "neighbours.h"
#include "normtable.h"
#include "byte_order.h"
#include "platform/afx/afxcoll.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "rows.h"
#include "app_state.h"
#include "view_walk.h"
#include <map>
#include "rec_pos.h"
#include "table_open.h"
#include "qengine_find.h"
#include "remap_ids.h"
#include "transfer_params.h"
#include "remap_modes.h"
#include "schema.h"
#include "schema_test_support.h"
#include "table_compaction.h"
#include "table_create.h"
#include "table_helpers.h"
#include "table_names.h"
#include "view_context.h"
#include "view_data_state.h"
#include "vlmrexpr.h"
#include "auto_enter.h"
#include "preferences.h"
#include "VLMRES_ids.h"
#ifdef TABLES_TEST_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

namespace {

constexpr uint32_t kTypeCodeParadox = 2;
#ifdef TABLES_TEST_PXLIB
void PxlibIgnoreError(pxdoc_t*, int, const char*, void*) {}
#endif

using namespace docopen_test;
namespace fs = std::filesystem;

// What a python3 program prints for the file (sys.argv[1]).
std::string RunPython(const std::string& program, const std::string& path) {
    const std::string command = std::string(kPython) + " -c \"" + program + "\" " + path + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

struct FieldSpec {
    const char* name;
    uint32_t type;
    uint32_t width;
    int32_t decimals;
};

class TableCreate : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        doc = schema::DocCreate("made", 0);
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        if (doc) {
            for (uint16_t t = 1; t <= doc->tableCount; ++t)
                if (TableIsOpen(doc->tables[t - 1])) XCloseTable(doc->tables[t - 1]->engineTable), doc->tables[t - 1]->engineTable = nullptr;
            schema::DocDestroy(doc, 1);
        }
        OpenThroughEngine::TearDown();
    }
    // Table t described by the fields, to be made at path as typeCode.
    void Define(uint16_t t, const std::string& path, uint32_t typeCode, std::initializer_list<FieldSpec> specs) {
        TableRecord* table = schema::DocGetTable(doc, t);
        ASSERT_NE(table, nullptr);
        std::snprintf(table->fileName, sizeof table->fileName, "%s", path.c_str());
        table->dataSourceType = typeCode;
        ASSERT_NE(tables::TblInitFields(doc, t), nullptr);
        auto* fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * specs.size())));
        ASSERT_NE(fields, nullptr);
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
    }
    std::vector<std::string> FieldNames(uint16_t t) {
        std::vector<std::string> names;
        const TableRecord* table = schema::DocGetTable(doc, t);
        for (uint16_t i = 0; i < table->fieldCount; ++i) names.push_back(table->fields[i].name);
        return names;
    }
    DocumentRecord* doc = nullptr;
};

// dBASE III and IV files as a peer reads them, with the types asked for: a
// number as wide as python3-dbf's N(8,2) reads back as N(8,2), a picture is
// kept as a memo, and two names the data source takes for one ("Amount",
// "amount") keep the first and give the second "_2". Long names stay with
// the open table; the file holds the driver's short forms.
TEST_F(TableCreate, DbaseTablesFromDefinitionsReadBackByDbfread) {
    // The width the engine gives python3-dbf's N(8,2).
    TableHandle* orders = OpenRaw(data + "/a/ORDERS.DBF");
    ASSERT_NE(orders, nullptr);
    uint32_t count = 0;
    FieldDescriptor* given = nullptr;
    ASSERT_EQ(XFieldList(orders, &count, &given), 0);
    ASSERT_EQ(count, 3u);
    const uint32_t amountWidth = given[2].declaredLength;
    XCloseTable(orders);

    struct Case {
        uint32_t typeCode;
        const char* file;
        const char* version;
    } cases[] = {{kTypeCodeDbase3, "MADE3.DBF", "131"}, {7, "MADE4.DBF", "139"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint16_t t = tables::TblAppendNew(doc);
        ASSERT_NE(t, 0);
        Define(t, data + "/" + c.file, c.typeCode,
               {{"Customer Name", kValueText, 20, -1},
                {"Customer Number", kValueText, 8, -1},
                {"Amount", kValueNumber, amountWidth, 2},
                {"amount", kValueNumber, amountWidth, 2},
                {"Born", kValueDate, 8, -1},
                {"Notes", kValueMemo, 10, -1},
                {"Photo", kValuePicture, 10, -1}});
        ASSERT_EQ(tables::TblCreateFromDefinition(doc, t, nullptr, false), 0);
        TableRecord* table = schema::DocGetTable(doc, t);
        EXPECT_TRUE(TableIsOpen(table));
        EXPECT_EQ(table->recordCount, 0);
        EXPECT_EQ(FieldNames(t), (std::vector<std::string>{"Customer Name", "Customer Number", "Amount", "amount_2",
                                                           "Born", "Notes", "Photo"}));
        EXPECT_EQ(table->fields[6].dataType & 0xFFFF, static_cast<uint32_t>(kValueMemo));
        const std::string path = table->fileName;
        XCloseTable(table->engineTable);
        table->engineTable = nullptr;
        EXPECT_EQ(schema_ops_test::DbfRead(path, "print(t.header.dbversion); print(' '.join('%s:%s:%d:%d' % (f.name, "
                                                 "f.type, f.length, f.decimal_count) for f in t.fields)); print(len(t))"),
                  std::string(c.version) + "\n" +
                      "CUSTOMER_N:C:20:0 CUSTOMER_2:C:8:0 AMOUNT:N:8:2 AMOUNT_2:N:8:2 BORN:D:8:0 NOTES:M:10:0 "
                      "PHOTO:M:10:0\n0\n");
    }
}

// A table that cannot be made is reported (32952, with the file named), the
// record keeps its fields and no engine table, and nothing is left behind.
TEST_F(TableCreate, AFailedCreationIsReportedAndLeavesNothing) {
    const std::string path = data + "/missing/folder/LOST.DBF";
    Define(1, path, kTypeCodeDbase3, {{"Name", kValueText, 10, -1}});
    const int status = tables::TblCreateFromDefinition(doc, 1, nullptr, false);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(TableIsOpen(schema::DocGetTable(doc, 1)));
    EXPECT_EQ(FieldNames(1), std::vector<std::string>{"Name"});
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().first, tables::kMsgCannotCreateTable);
    EXPECT_NE(shown.front().second.find("LOST"), std::string::npos) << shown.front().second;
    EXPECT_FALSE(fs::exists(path));
}

// Deleting a made table removes its file; a saved-query table's file goes
// through the file routine, its error given back.
TEST_F(TableCreate, DeletedTablesLeaveNoFile) {
    const std::string path = data + "/GONE.DBF";
    Define(1, path, kTypeCodeDbase3, {{"Name", kValueText, 10, -1}});
    ASSERT_EQ(tables::TblCreateFromDefinition(doc, 1, nullptr, false), 0);
    const std::string made = schema::DocGetTable(doc, 1)->fileName;
    ASSERT_TRUE(fs::exists(made)) << made;
    EXPECT_EQ(tables::TblDelete(schema::DocGetTable(doc, 1)), 0);
    EXPECT_FALSE(TableIsOpen(schema::DocGetTable(doc, 1)));
    EXPECT_FALSE(fs::exists(made));

    TableRecord query{};
    query.dataSourceType = kTypeCodeSavedQuery;
    std::snprintf(query.fileName, sizeof query.fileName, "%s/SAVED.QRY", data.c_str());
    std::ofstream(query.fileName) << "SELECT 1";
    EXPECT_EQ(tables::TblDelete(&query), 0);
    EXPECT_FALSE(fs::exists(query.fileName));
    EXPECT_EQ(tables::TblDelete(&query), static_cast<int>(ERROR_FILE_NOT_FOUND));
}

// The records subsystem's services reach the table operations: a table is
// made and deleted through the interface, and its names read through it.
TEST_F(TableCreate, TheRecordsInterfaceReachesTheTableOperations) {
    const app::Neighbours saved = app::Neighbour();
    rows::InstallRowsServices();
    app::RecordsServices* records = app::Neighbour().records;
    ASSERT_NE(records, nullptr);
    const std::string path = data + "/ROUTED.DBF";
    Define(1, path, kTypeCodeDbase3, {{"Name", kValueText, 10, -1}});
    EXPECT_EQ(records->TblHasNoNamedField(doc, 1), 0);
    EXPECT_EQ(records->TblCreateFile(doc, 1), 0);
    TableRecord* table = schema::DocGetTable(doc, 1);
    const std::string made = table->fileName;
    EXPECT_TRUE(TableIsOpen(table));
    EXPECT_TRUE(fs::exists(made)) << made;
    EXPECT_STREQ(records->TblGetName(doc, 1), table->displayName);
    EXPECT_STREQ(records->TblGetName(doc, 9), "");

    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 200, 120, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("left over"));
    CWordArray ids;
    for (uint16_t id : {9, 1}) ids.Add(id);
    EXPECT_EQ(records->TableIdArrayFillCombo(&ids, combo, doc), 1);
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    char text[64] = {};
    SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, table->displayName);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 0, 0), LPARAM{9} << 16);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), LPARAM{1} << 16);
    DestroyWindow(combo);

    EXPECT_EQ(records->TblDelete(table), 0);
    EXPECT_FALSE(TableIsOpen(table));
    EXPECT_FALSE(fs::exists(made));
    app::InstallNeighbours(saved);
}

// Views that answer for windows made here: each window's state names its
// document; redrawing switched off and on is recorded.
class WindowViews : public app::ViewsServices {
public:
    HGLOBAL ViewGetWindowState(HWND w) override { return states.count(w) ? states[w] : nullptr; }
    DocumentRecord* ViewDocument(const void* view) override { return *static_cast<DocumentRecord* const*>(view); }
    void ViewSetRedraw(HWND w, bool on) override { redraw.emplace_back(w, on); }
    bool ViewRedrawDeferred(HWND w) override { return w == alreadyDeferred; }
    void Add(HWND w, DocumentRecord* d) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof d);
        *static_cast<DocumentRecord**>(GlobalLock(h)) = d;
        GlobalUnlock(h);
        states[w] = h;
    }
    ~WindowViews() override {
        for (auto& [w, h] : states) GlobalFree(h);
    }
    std::map<HWND, HGLOBAL> states;
    std::vector<std::pair<HWND, bool>> redraw;
    HWND alreadyDeferred = nullptr;
};

// Every window of the document is visited with its view current and its
// redrawing held (unless it was held already); another document's window
// is passed over; the view current before is current again.
TEST_F(TableCreate, EveryViewOfTheDocumentIsVisitedAsTheCurrentView) {
    const app::Neighbours saved = app::Neighbour();
    const HWND savedClient = app::App().mdiClient;
    WindowViews views;
    app::Neighbours n = saved;
    n.views = &views;
    app::InstallNeighbours(n);
    DocumentRecord* other = schema::DocCreate("other", 0);
    ASSERT_NE(other, nullptr);
    HWND client = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(client, nullptr);
    app::App().mdiClient = client;
    auto child = [&] {
        return CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, client, nullptr, nullptr, nullptr);
    };
    HWND a = child(), b = child(), c = child(), outside = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 50, 50,
                                                                          nullptr, nullptr, nullptr, nullptr);
    views.Add(a, doc);
    views.Add(b, other);
    views.Add(c, doc);
    views.Add(outside, other);
    views.alreadyDeferred = c;
    app::ViewMakeCurrent(outside);
    ASSERT_EQ(app::CurrentView().document, other);

    std::vector<HWND> seen;
    EXPECT_EQ(schemaops::DocForEachView(doc, [&] {
                  EXPECT_EQ(app::CurrentView().document, doc);
                  seen.push_back(app::CurrentView().window);
              }),
              2);
    std::sort(seen.begin(), seen.end());
    std::vector<HWND> want{a, c};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
    EXPECT_EQ(views.redraw, (std::vector<std::pair<HWND, bool>>{{a, false}, {a, true}}));
    EXPECT_EQ(app::CurrentView().window, outside);
    EXPECT_EQ(app::CurrentView().document, other);

    app::ViewMakeCurrent(nullptr);
    for (HWND w : {a, b, c, outside, client}) DestroyWindow(w);
    app::App().mdiClient = savedClient;
    app::InstallNeighbours(saved);
    schema::DocDestroy(other, 1);
}

TEST_F(TableCreate, QualifiedFieldNames) {
    Define(1, data + "/A.DBF", kTypeCodeDbase3, {{"Name", kValueText, 10, -1}, {"Town", kValueText, 10, -1}});
    std::snprintf(doc->tables[0]->displayName, sizeof doc->tables[0]->displayName, "%s", "Bob\"s");
    struct Case {
        const char* text;
        int64_t want;
        const char* rest;
    } cases[] = {
        {"\"Bob\"\"s\".Town, more", MakeFieldId(1, 2), ", more"},
        {"\"Bob\"\"s\".\"Name\"", MakeFieldId(1, 1), ""},
        {"Town", MakeFieldId(1, 2), ""},        // the default table
        {"Nobody.Town", -3, nullptr},
        {"\"Bob\"\"s\".Street", -2, nullptr},
        {"Street", -2, nullptr},
        {"\"Bob.Town", -1, nullptr},           // the quote is never closed
        {"\"Bob\"\"s\".", -1, nullptr},
        {"", -1, nullptr},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        char table[260] = {}, field[40] = {};
        EXPECT_EQ(tables::ParseQualifiedFieldName(&cursor, doc, 1, table, sizeof table, field, sizeof field), c.want)
            << c.text;
        if (c.rest) {
            EXPECT_STREQ(cursor, c.rest) << c.text;
        } else {
            EXPECT_EQ(cursor, c.text) << c.text;
        }
    }
}

// New file names in the temporary folder: the base name made safe, the
// file claimed for the user alone, a taken name replaced by the engine's.
TEST_F(TableCreate, TemporaryPathsAreSafeAndClaimed) {
    const std::string folder = data + "/tmp";
    fs::create_directories(folder);
    const char* oldTmp = getenv("TMPDIR");
    const std::string kept = oldTmp ? oldTmp : "";
    setenv("TMPDIR", folder.c_str(), 1);
    struct Case {
        const char* base;
        const char* name;
    } cases[] = {{"my table.x", "my_table.DBF"}, {"../etc/passwd", "___etc_p.DBF"}, {"a:b|c?d", "a_b_c_d.DBF"}};
    for (const Case& c : cases) {
        char path[300] = {};
        ASSERT_EQ(tables::TblTempPath(path, sizeof path, c.base, true), 0) << c.base;
        EXPECT_EQ(std::string(path), folder + "/" + c.name);
        struct stat st {};
        ASSERT_EQ(::stat(path, &st), 0) << path;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    // Taken: the engine's name from the first four characters.
    char path[300] = {};
    ASSERT_EQ(tables::TblTempPath(path, sizeof path, "my table.x", true), 0);
    const std::string made = fs::path(path).filename().string();
    EXPECT_EQ(made.rfind("my_t", 0), 0u) << made;
    EXPECT_NE(made, "my_table.DBF");
    EXPECT_EQ(fs::path(path).parent_path().string(), folder);
    // Outside the temporary folder the buffer names the folder.
    std::snprintf(path, sizeof path, "%s", data.c_str());
    ASSERT_EQ(tables::TblTempPath(path, sizeof path, "Orders 2", false), 0);
    EXPECT_EQ(std::string(path), data + "/Orders_2.DBF");
    // A path that cannot fit leaves the buffer alone.
    char small[8] = "keep";
    EXPECT_EQ(tables::TblTempPath(small, sizeof small, "long name", true), -1);
    EXPECT_STREQ(small, "keep");
    if (oldTmp) setenv("TMPDIR", kept.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(TableNames, SanitisedNames) {
    char name[] = "a b'c<d>e=f+g-h/i*j(k)l,m.n\to\"p";
    tables::TblSanitizeName(name);
    EXPECT_STREQ(name, "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p");
}

}  // namespace

namespace {

// A private temporary copy of a table: a dBASE IV file in the temporary
// folder, the user's alone, with the table's fields (python3-dbfread reads
// it), outside the document's table array; freed, it leaves no file. With
// no temporary folder to write to, no copy and no file.
TEST_F(TableCreate, TemporaryCopiesAreLocalDbaseFilesThatGoWithTheirRecord) {
    const std::string folder = data + "/tmp";
    fs::create_directories(folder);
    struct TmpDirRestored {
        const char* old = getenv("TMPDIR");
        std::string kept = old ? old : "";
        ~TmpDirRestored() {
            if (old) setenv("TMPDIR", kept.c_str(), 1);
            else unsetenv("TMPDIR");
        }
    } restored;
    setenv("TMPDIR", folder.c_str(), 1);
    Define(1, data + "/ORIGIN.DBF", kTypeCodeDbase3,
           {{"Name", kValueText, 10, -1}, {"Qty", kValueNumber, 8, 2}, {"Born", kValueDate, 8, -1}, {"Notes", kValueMemo, 10, -1}});
    ASSERT_EQ(tables::TblCreateFromDefinition(doc, 1, nullptr, false), 0);
    std::snprintf(doc->tables[0]->displayName, sizeof doc->tables[0]->displayName, "Orders of May");

    int status = 1;
    TableRecord* copy = tables::TblCreateTempCopy(doc, 1, &status);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(TableIsOpen(copy));
    EXPECT_EQ(copy->tableId, 1);
    EXPECT_EQ(doc->tableCount, 1);
    EXPECT_NE(copy, doc->tables[0]);
    const std::string path = copy->fileName;
    EXPECT_EQ(fs::path(path).parent_path().string(), folder) << path;
    EXPECT_EQ(fs::path(path).filename().string(), "ORDERS_O.DBF") << path;
    struct stat st {};
    std::string listed;
    for (const auto& e : fs::directory_iterator(folder)) listed += e.path().filename().string() + " ";
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path << " among " << listed;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The header as a dBASE reader sees it (the temporary number type is
    // the engine's own, which python3-dbfread does not know): version,
    // names and type letters.
    const std::string header = RunPython(
        "import sys; d=open(sys.argv[1],'rb').read(); n=(int.from_bytes(d[8:10],'little')-33)//32; "
        "print(d[0], [d[32+32*i:43+32*i].split(bytes(1))[0].decode().lower()+chr(d[43+32*i]) for i in range(n)], "
        "int.from_bytes(d[4:8],'little'))",
        path);
    EXPECT_EQ(header.substr(0, header.find(']') + 1), "139 ['nameC', 'qtyX', 'bornD', 'notesM']") << header;
    EXPECT_EQ(header.substr(header.find(']') + 1), " 0\n") << header;
    // The document's own table is untouched.
    EXPECT_TRUE(TableIsOpen(doc->tables[0]));
    EXPECT_EQ(FieldNames(1), (std::vector<std::string>{"Name", "Qty", "Born", "Notes"}));

    tables::TblFreeTempCopy(doc, copy);
    EXPECT_TRUE(fs::is_empty(folder)) << "the table and its memo file are gone";

    setenv("TMPDIR", (data + "/no/such/folder").c_str(), 1);
    status = 0;
    EXPECT_EQ(tables::TblCreateTempCopy(doc, 1, &status), nullptr);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(fs::is_empty(folder));
}

// A view's private copy filled from its table: 120 records in batches of
// 50, 50 and 20, a record the view already holds not copied again, memo
// values written into the copy's own memo file; a close of the view that
// arrives while the fill pumps messages waits until the fill is over.
struct HeldDuringFill {
    std::string heldKey;
    const void* view = nullptr;
    int seen = 0;
    int releasedAt = 0;
    bool releaseAnswer = true;
};

bool HeldAndCloseOnce(const std::string& key, void* context) {
    auto* c = static_cast<HeldDuringFill*>(context);
    if (++c->seen == 60) {
        c->releasedAt = c->seen;
        c->releaseAnswer = foundsets::ViewDataStateRelease(c->view);
    }
    return key == c->heldKey;
}

TEST_F(TableCreate, PrivateCopiesAreFilledInBatchesWithTheirMemos) {
    const std::string path = data + "/REMOTE.DBF";
    const std::string program =
        "import dbf,sys; t=dbf.Table(sys.argv[1], 'NAME C(10); QTY N(8,2); NOTES M', dbf_type='db3'); "
        "t.open(dbf.READ_WRITE); [t.append(('N%03d' % k, k, ('memo %d' % k) if k % 10 == 0 else '')) for k in range(1, 121)]; "
        "t.close()";
    ASSERT_EQ(std::system((std::string(kPython) + " -c \"" + program + "\" " + path).c_str()), 0);
    ASSERT_EQ(TblAttach(doc, 1, path.c_str(), OpenRaw(path), static_cast<uint32_t>(DbaseType()), nullptr, nullptr,
                        nullptr, {}, 0),
              1);
    TableRecord* source = doc->tables[0];
    ASSERT_TRUE(TableIsOpen(source));
    // The rows lay out the table's record image, as for a view.
    ASSERT_NE(app::DocLayoutRecPosFor(doc), nullptr);
    ASSERT_GT(source->recordImageSize, 1);
    // The view already holds the seventh record.
    rows::BatchResult firstBatch;
    ASSERT_EQ(rows::ReadTableBatch(source, rows::BatchRequest{}, &firstBatch), 0);
    ASSERT_GE(firstBatch.records.size(), 7u);
    HeldDuringFill context;
    context.heldKey = rows::RecordKey(source, firstBatch.records[6].bytes, firstBatch.records[6].size);
    int view = 0;
    context.view = &view;
    ASSERT_NE(foundsets::ViewDataStateCreate(&view, doc, 1, 0), nullptr);
    const app::CurrentViewContext saved = app::CurrentView();
    app::CurrentView().view = &view;

    int status = 1;
    TableRecord* copy = tables::TblCreateTempCopy(doc, 1, &status);
    ASSERT_NE(copy, nullptr) << status;
    tables::PrivateFillReport report;
    EXPECT_EQ(tables::PrivateSetFill(source, copy, &HeldAndCloseOnce, &context, &report), 0);
    app::CurrentView() = saved;
    EXPECT_EQ(report.batches, (std::vector<int>{50, 50, 20}));
    EXPECT_EQ(report.copied, 119);
    EXPECT_EQ(report.skipped, 1);
    EXPECT_EQ(context.releasedAt, 60);
    EXPECT_FALSE(context.releaseAnswer) << "the close waited for the fill";
    EXPECT_EQ(foundsets::ViewDataStateOf(&view), nullptr) << "and happened once it was over";

    // The copy: every record but the held one, in order, memos included
    // (read as the rows read it once it is swapped in and laid out).
    ASSERT_TRUE(schema::TblAllocRecordBuffer(copy));
    copy->recordImageSize = static_cast<uint16_t>(1 + copy->recordBufferSize);
    std::vector<std::string> names;
    std::vector<std::string> memos;
    rows::BatchRequest request;
    std::string last;
    for (bool more = true; more;) {
        rows::BatchResult batch;
        ASSERT_EQ(rows::ReadTableBatch(copy, request, &batch), 0);
        for (const rows::BatchRecord& r : batch.records) {
            auto* record = reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(r.bytes));
            FieldDescriptor scratch{};
            const FieldDescriptor* name = schema::FldDescriptor(copy, &copy->fields[0], &scratch);
            const void* value = DataBuffGetValuePtr(name, record);
            names.emplace_back(value ? static_cast<const char*>(value) : "");
            FieldDescriptor memoScratch{};
            const FieldDescriptor* notes = schema::FldDescriptor(copy, &copy->fields[2], &memoScratch);
            std::vector<uint8_t> memo;
            uint8_t stamp[16];
            if (DataBuffGetValuePtr(notes, record)) editing::ReadStoredMemo(copy, 2, notes, record, &memo, stamp);
            if (!memo.empty()) memos.emplace_back(reinterpret_cast<const char*>(memo.data()), strnlen(reinterpret_cast<const char*>(memo.data()), memo.size()));
        }
        more = !batch.atEnd && !batch.records.empty();
        if (more) last = rows::RecordKey(copy, batch.records.back().bytes, batch.records.back().size);
        request.type = 1;
        request.referenceKey = &last;
    }
    ASSERT_EQ(names.size(), 119u);
    EXPECT_EQ(names[0], "N001");
    EXPECT_EQ(names[5], "N006");
    EXPECT_EQ(names[6], "N008") << "N007 was held";
    EXPECT_EQ(names.back(), "N120");
    ASSERT_EQ(memos.size(), 12u);
    EXPECT_EQ(memos.front(), "memo 10");
    EXPECT_EQ(memos.back(), "memo 120");
    const std::string copyPath = copy->fileName;
    tables::TblFreeTempCopy(doc, copy);
    EXPECT_FALSE(fs::exists(copyPath));
}

// A view's private table set: never for a local dBASE table; made, it holds
// a filled copy in the main table's slot, swaps in and out of the
// document's place, and goes (with its file) when the view lets it go or
// its data state is released.
TEST_F(TableCreate, PrivateTableSetsSwapAndLeaveNoFile) {
    const std::string path = data + "/SHOP.DBF";
    const std::string program =
        "import dbf,sys; t=dbf.Table(sys.argv[1], 'NAME C(10)', dbf_type='db3'); "
        "t.open(dbf.READ_WRITE); [t.append(('S%d' % k,)) for k in range(1, 8)]; t.close()";
    ASSERT_EQ(std::system((std::string(kPython) + " -c \"" + program + "\" " + path).c_str()), 0);
    ASSERT_EQ(TblAttach(doc, 1, path.c_str(), OpenRaw(path), static_cast<uint32_t>(DbaseType()), nullptr, nullptr,
                        nullptr, {}, 0),
              1);
    ASSERT_NE(app::DocLayoutRecPosFor(doc), nullptr);
    TableRecord* own = doc->tables[0];
    tables::InstallPrivateTableSets();
    int view = 0;
    foundsets::ViewDataState* state = foundsets::ViewDataStateCreate(&view, doc, 1, 0);
    ASSERT_NE(state, nullptr);
    const app::CurrentViewContext saved = app::CurrentView();
    app::CurrentView().view = &view;

    // A dBASE file gets no private set, also when the driver shares it and
    // answers that it is not local: the view's edits stay on the file.
    EXPECT_EQ(tables::ViewUseTempMainTable(2), 1);
    EXPECT_EQ(state->privateTables, nullptr) << "local: " << XIsLocal(own->engineTable);

    tables::PrivateFillReport report;
    ASSERT_EQ(tables::PrivateSetMake(state, &report), 0);
    auto* set = static_cast<tables::PrivateTableSet*>(state->privateTables);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(report.copied, 7);
    EXPECT_EQ(state->flags & foundsets::kStatePrivateTables, foundsets::kStatePrivateTables);
    const std::string copyFile = set->copy->fileName;
    EXPECT_TRUE(fs::exists(copyFile));
    EXPECT_TRUE(tables::ViewSwapTableSet(state, 1));
    EXPECT_EQ(doc->tables[0], set->copy);
    EXPECT_FALSE(tables::ViewSwapTableSet(state, 1)) << "already in";
    EXPECT_TRUE(tables::ViewSwapTableSet(state, 2));
    EXPECT_EQ(doc->tables[0], own);
    // Mode 1 drops the set with its file.
    EXPECT_EQ(tables::ViewUseTempMainTable(1), 1);
    EXPECT_EQ(state->privateTables, nullptr);
    EXPECT_EQ(state->flags & foundsets::kStatePrivateTables, 0);
    EXPECT_FALSE(fs::exists(copyFile));
    // A set still swapped in when the view's state goes: the document gets
    // its own tables back and the copy's file goes.
    ASSERT_EQ(tables::PrivateSetMake(state, nullptr), 0);
    set = static_cast<tables::PrivateTableSet*>(state->privateTables);
    const std::string secondFile = set->copy->fileName;
    ASSERT_TRUE(tables::ViewSwapTableSet(state, 1));
    EXPECT_TRUE(foundsets::ViewDataStateRelease(&view));
    app::CurrentView() = saved;
    EXPECT_EQ(doc->tables[0], own);
    EXPECT_FALSE(fs::exists(secondFile));
    foundsets::SetPrivateTablesFree(nullptr);
}

// Closing the gaps of closed tables: the links first, then the move.
class Compaction : public ::testing::Test {
protected:
    void SetUp() override {
        doc = schema::DocCreate("compact", 0);
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        for (uint16_t t = 1; doc && t <= doc->tableCount; ++t) doc->tables[t - 1]->engineTable = nullptr;
        if (doc) schema::DocDestroy(doc, 1);
    }
    // Tables 1..n, open where the pattern says 'O' (a stand-in handle that
    // is never called), each with two fields and its letter as its name.
    void Make(const std::string& pattern) {
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (i) {
                ASSERT_NE(schema::DocAppendTable(doc), nullptr);
            }
            TableRecord* t = doc->tables[i];
            std::snprintf(t->displayName, sizeof t->displayName, "%c", static_cast<char>('A' + i));
            dfreeGFixed(t->fields);
            t->fields = static_cast<FieldRecord*>(dallocGFixed(2 * sizeof(FieldRecord)));
            t->fieldCount = 2;
            std::snprintf(t->fields[0].name, sizeof t->fields[0].name, "one");
            std::snprintf(t->fields[1].name, sizeof t->fields[1].name, "two");
            t->engineTable = pattern[i] == 'O' ? reinterpret_cast<TableHandle*>(&standIn_) : nullptr;
        }
    }
    DocumentRecord* doc = nullptr;

private:
    int standIn_ = 0;
};

TEST_F(Compaction, LastOpenTablesFillTheGaps) {
    struct Case {
        const char* pattern;
        std::vector<uint32_t> links;
        std::string after;  // the display names in their new order
    } cases[] = {
        {"OCO", {1, 0, 2}, "AC"},        // table 3 of 3 becomes 2
        {"OCCOO", {1, 0, 0, 3, 2}, "AED"},
        {"CO", {0, 1}, "B"},
        {"OO", {1, 2}, "AB"},
        {"OOC", {1, 2, 0}, "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        TearDown();
        SetUp();
        Make(c.pattern);
        doc->flags |= 0x20;
        tables::TblCompactLinks(doc);
        EXPECT_EQ(doc->flags & 0x20, 0u);
        std::vector<uint32_t> links;
        for (uint16_t t = 1; t <= doc->tableCount; ++t) links.push_back(doc->tables[t - 1]->counter);
        EXPECT_EQ(links, c.links);
        // Each field links to its place in the table's new place.
        for (uint16_t t = 1; t <= doc->tableCount; ++t) {
            const uint16_t link = static_cast<uint16_t>(c.links[t - 1]);
            EXPECT_EQ(doc->tables[t - 1]->fields[1].remapId, link ? MakeFieldId(link, 2) : 0u) << t;
        }
        tables::TblApplyCompaction(doc);
        std::string after;
        for (uint16_t t = 1; t <= doc->tableCount; ++t) {
            after += doc->tables[t - 1]->displayName;
            EXPECT_EQ(doc->tables[t - 1]->tableId, t);
        }
        EXPECT_EQ(after, c.after);
    }
}

}  // namespace

namespace {

TEST_F(TableCreate, SmallTableQuestions) {
    Define(1, data + "/Q.DBF", kTypeCodeDbase3, {{"", kValueText, 10, -1}});
    EXPECT_TRUE(tables::TblHasNoNamedFields(doc, 1));
    EXPECT_TRUE(tables::TblHasNoNamedFields(doc, 9));
    std::snprintf(doc->tables[0]->fields[0].name, sizeof doc->tables[0]->fields[0].name, "Name");
    EXPECT_FALSE(tables::TblHasNoNamedFields(doc, 1));

    uint32_t typeIndex = 0;
    ASSERT_TRUE(schema::DsTypeFindIndex(&typeIndex, kTypeCodeDbase3));
    doc->tables[0]->typeIndex = typeIndex;
    EXPECT_FALSE(tables::TblHasKeySupport(doc, 1));  // dBASE files have no primary keys
    doc->tables[0]->dataSourceType = kTypeCodeGroupware1;
    EXPECT_TRUE(tables::TblHasKeySupport(doc, 1));
    EXPECT_FALSE(tables::TblHasKeySupport(doc, 9));
    // The stricter name check: the type offers it (dBASE does) and the document asks for it.
    doc->tables[0]->dataSourceType = kTypeCodeDbase3;
    for (const bool asked : {false, true}) {
        doc->optionBits = asked ? tables::kDocOptionStrictNames : 0;
        EXPECT_EQ(tables::TblTypeOptionOn(doc, 1), asked);
    }
    doc->tables[0]->dataSourceType = kTypeCodeDelimitedText;
    EXPECT_FALSE(tables::TblTypeOptionOn(doc, 1)) << "delimited text offers no such check";
    EXPECT_FALSE(tables::TblTypeOptionOn(doc, 9));
    doc->optionBits = 0;

    uint32_t a = 1, b = 2;
    EXPECT_EQ(tables::TblGetEngineIds(doc, 9, &a, &b), -1);
    tables::TblSetEngineWords(doc, 1, 0x11, 0x22);
    EXPECT_EQ(tables::TblGetEngineIds(doc, 1, &a, &b), 0);
    EXPECT_EQ(a, 0x11u);
    EXPECT_EQ(b, 0x22u);
}

}  // namespace

namespace {

// A delimited text file made from a definition, as Python's csv reads it:
// a names line with the fields asked for, the picture left out (of the file
// and of the table).
TEST_F(TableCreate, DelimitedTextFromDefinitionReadByPythonCsv) {
    Define(1, data + "/PARTS.CSV", kTypeCodeDelimitedText,
           {{"Part", kValueText, 20, -1}, {"Photo", kValuePicture, 10, -1}, {"Qty", kValueNumber, 5, 0}});
    ASSERT_EQ(tables::TblCreateFromDefinition(doc, 1, nullptr, false), 0);
    TableRecord* t = schema::DocGetTable(doc, 1);
    // The picture's place stays, unnamed: Qty keeps its id.
    EXPECT_EQ(FieldNames(1), (std::vector<std::string>{"Part", "", "Qty"}));
    EXPECT_EQ(t->fields[2].engineFieldNumber, 1u);
    const std::string path = t->fileName;
    XCloseTable(t->engineTable);
    t->engineTable = nullptr;
    const std::string command = std::string(kPython) +
                                " -c \"import csv,sys; print(next(csv.reader(open(sys.argv[1], newline=''))))\" " + path;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe.get()), nullptr);
    EXPECT_STREQ(line, "['Part', 'Qty']\n");
}

}  // namespace

namespace {

// Deleting tables and closing the gaps: three dBASE tables A, B, C with a
// join A-B, a join A-C, a find on C's city sorted by it and a view whose
// main table is C and whose detail table is B.
class SchemaRebuild : public TableCreate {
protected:
    void MakeTables(std::initializer_list<const char*> files) {
        uint16_t t = 1;
        for (const char* file : files) {
            if (t > 1) {
                ASSERT_EQ(tables::TblAppendNew(doc), t);
            }
            Define(t, data + "/" + file, kTypeCodeDbase3, {{"Id", kValueText, 6, -1}, {"City", kValueText, 12, -1}});
            ASSERT_EQ(tables::TblCreateFromDefinition(doc, t, nullptr, false), 0) << file;
            ++t;
        }
    }
    void Join(uint16_t a, uint16_t b) {
        const uint32_t n = joins::JoinNew(doc);
        ASSERT_NE(n, 0u);
        ASSERT_EQ(joins::JoinSetTables(doc, static_cast<uint16_t>(n), a, 0, b, 0), 0);
        ASSERT_EQ(joins::JoinAddFieldPair(doc, static_cast<uint16_t>(n), MakeFieldId(a, 1), MakeFieldId(b, 1)), 0);
    }
    // A find of one request: City = value on table t, sorted by that
    // field, its field list naming the field and `alsoListed`.
    finds::FindRecord* FindOnCity(uint16_t t, const char* value, uint32_t alsoListed) {
        const uint32_t city = MakeFieldId(t, 2);
        finds::FindRecord* find = schema_ops_test::FindOnFields(doc, {city, alsoListed});
        if (!find) return nullptr;
        EngineFind* f = FndAlloc(1, 1);
        int first = -1;
        EXPECT_EQ(FndParse(value, &f, t, 1, &first, doc), 0);
        EXPECT_EQ(FndAddTblPtr(&f, 0, t, static_cast<uint16_t>(first)), 0);
        qengine::find::Part(f, qengine::find::PartCount(f) - 1u)->connector = finds::kLinkEndColumn;
        find->engineFind = f;
        find->sortTable = t;
        uint8_t* block = nullptr;
        EXPECT_EQ(schema::FormulaCompile((std::string(schema::DocGetTable(doc, t)->displayName) + ".City").c_str(), doc, 1,
                                         0, &block),
                  0);
        if (block) {
            EXPECT_EQ(exprCreateS(&find->sort), 0);
            EXPECT_EQ(exprAddS(FormulaCode(block), block[kFormulaCodeLengthAt] | (block[kFormulaCodeLengthAt + 1] << 8),
                               kValueText, 12, 1, &find->sort),
                      0);
            schema::FormulaFree(block);
        }
        return find;
    }
    // A sort list of the formulas `parts` (text keys, ascending).
    ExpressionList* SortList(const std::vector<const char*>& parts) {
        ExpressionList* list = nullptr;
        EXPECT_EQ(exprCreateS(&list), 0);
        for (const char* part : parts) {
            uint8_t* block = nullptr;
            EXPECT_EQ(schema::FormulaCompile(part, doc, 1, 0, &block), 0) << part;
            if (!block) continue;
            EXPECT_EQ(exprAddS(FormulaCode(block), block[kFormulaCodeLengthAt] | (block[kFormulaCodeLengthAt + 1] << 8),
                               kValueText, 12, 1, &list),
                      0);
            schema::FormulaFree(block);
        }
        return list;
    }
    // The fields a sort list's parts name, in order.
    static std::vector<uint32_t> SortFields(ExpressionList* list) {
        std::vector<uint32_t> ids;
        uint32_t id = 0;
        for (int part = 0; list && GetSortField(list, &id, nullptr, part) == 0; ++part) ids.push_back(id);
        return ids;
    }
    std::string Names() {
        std::string names;
        for (uint16_t t = 1; t <= doc->tableCount; ++t) names += std::string(t > 1 ? "," : "") + doc->tables[t - 1]->displayName;
        return names;
    }
    std::vector<std::pair<uint16_t, uint16_t>> JoinedTables() {
        std::vector<std::pair<uint16_t, uint16_t>> joined;
        for (const JoinRecord* j = doc->joins; j; j = j->next) joined.emplace_back(j->sideA.tableId, j->sideB.tableId);
        return joined;
    }
    int view_ = 0;
};

// Table 2 of 3 deleted and the gaps closed: table 3 becomes 2 and its join,
// find, sort and the view's tables follow; the join to the deleted table is
// dropped with a message naming it.
TEST_F(SchemaRebuild, DeletingTableTwoOfThreeMovesTheThirdEverywhere) {
    MakeTables({"A.DBF", "B.DBF", "C.DBF"});
    ASSERT_EQ(Names(), "A,B,C");
    Join(1, 2);
    Join(1, 3);
    ASSERT_EQ(doc->joinCount, 2);
    finds::FindRecord* find = FindOnCity(3, "Oslo", MakeFieldId(2, 1));
    ASSERT_NE(find, nullptr);
    ASSERT_NE(find->sort, nullptr);
    foundsets::ViewDataState* state = foundsets::ViewDataStateCreate(&view_, doc, 3, 2);
    ASSERT_NE(state, nullptr);
    const app::CurrentViewContext saved = app::CurrentView();
    app::CurrentView().view = &view_;

    const std::string bFile = schema::DocGetTable(doc, 2)->fileName;
    ASSERT_EQ(tables::TblDelete(schema::DocGetTable(doc, 2)), 0);
    shown.clear();
    tables::DocRebuildAfterSchemaChange(doc);
    app::CurrentView() = saved;

    EXPECT_EQ(Names(), "A,C");
    EXPECT_FALSE(fs::exists(bFile));
    // Joins: A-C is now A-2 on the same fields; A-B is gone, and said so.
    EXPECT_EQ(JoinedTables(), (std::vector<std::pair<uint16_t, uint16_t>>{{1, 2}}));
    EXPECT_EQ(doc->joinCount, 1);
    uint32_t idA = 0, idB = 0;
    EXPECT_EQ(joins::JoinGetFieldPair(doc, 1, 1, &idA, &idB), 0);
    EXPECT_EQ(idA, MakeFieldId(1, 1));
    EXPECT_EQ(idB, MakeFieldId(2, 1));
    EXPECT_NE(joins::DocGetJoinEntry(doc, 1, 2), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, schemaops::kMsgJoinTableGone);
    EXPECT_NE(shown[0].second.find("B"), std::string::npos) << shown[0].second;
    // The find: its condition on C's city is on table 2 now, its row too;
    // its sort and field list follow, the field of B leaves the list.
    ASSERT_NE(find->engineFind, nullptr);
    EXPECT_EQ(FndGetTableId(find->engineFind, 0), 2);
    EXPECT_EQ(FndGetTableId(find->engineFind, 1), qengine::find::kFreeRow);
    const FindPart* part = qengine::find::Part(find->engineFind, 0);
    EXPECT_EQ(part->tableId, 2);
    EXPECT_EQ(part->fieldIndex, 1);
    EXPECT_EQ(schema_ops_test::ListedFields(find), std::vector<uint32_t>{MakeFieldId(2, 2)});
    uint32_t sortField = 0;
    ASSERT_NE(find->sort, nullptr);
    EXPECT_EQ(GetSortField(find->sort, &sortField, nullptr, 0), 0);
    EXPECT_EQ(sortField, MakeFieldId(2, 2));
    EXPECT_EQ(find->sortTable, 2);
    // The view's data state: main table C is 2; the detail table went, so
    // the main table is listed.
    EXPECT_EQ(state->mainTable, 2);
    EXPECT_EQ(state->detailTable, 2);
    foundsets::ViewDataStateRelease(&view_);
}

// The view's main table goes: the view lists the first table, the joins to
// the table that went are dropped.
TEST_F(SchemaRebuild, AViewWhoseMainTableWentListsTheFirstTable) {
    MakeTables({"A.DBF", "B.DBF", "C.DBF"});
    Join(1, 3);
    Join(2, 3);
    foundsets::ViewDataState* state = foundsets::ViewDataStateCreate(&view_, doc, 3, 0);
    ASSERT_NE(state, nullptr);
    const app::CurrentViewContext saved = app::CurrentView();
    app::CurrentView().view = &view_;
    ASSERT_EQ(tables::TblDelete(schema::DocGetTable(doc, 3)), 0);
    shown.clear();
    tables::DocRebuildAfterSchemaChange(doc);
    app::CurrentView() = saved;
    EXPECT_EQ(Names(), "A,B");
    EXPECT_EQ(doc->joins, nullptr);
    EXPECT_EQ(doc->joinCount, 0);
    ASSERT_EQ(shown.size(), 1u) << "the table is named once for its two joins";
    EXPECT_NE(shown[0].second.find("C"), std::string::npos) << shown[0].second;
    EXPECT_EQ(state->mainTable, 1);
    EXPECT_EQ(state->detailTable, 1);
    foundsets::ViewDataStateRelease(&view_);
}

// The compacted document saved: python3-olefile, through the schema
// sections' own parser, finds the two tables that are left and the join
// between them on their new ids; nothing names the deleted table.
TEST_F(SchemaRebuild, ACompactedDocumentSavedNamesOnlyItsTables) {
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) GTEST_SKIP() << "python3-olefile is needed";
    MakeTables({"A.DBF", "B.DBF", "C.DBF"});
    Join(1, 2);
    Join(1, 3);
    // The files as the driver made them.
    const std::string aFile = doc->tables[0]->fileName, bFile = doc->tables[1]->fileName, cFile = doc->tables[2]->fileName;
    ASSERT_TRUE(fs::exists(aFile) && fs::exists(bFile) && fs::exists(cFile));
    ASSERT_EQ(tables::TblDelete(schema::DocGetTable(doc, 2)), 0);
    tables::DocRebuildAfterSchemaChange(doc);
    const std::string path = data + "/compacted.vdb";
    std::snprintf(doc->name, sizeof doc->name, "%s", path.c_str());
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const char* source = std::getenv("VLMR_SOURCE_DIR");
    const std::string checker =
        std::string(source ? source : "../..") + "/app/document/records/tests/peer/schema_sections.py";
    const std::string out = RunPython("import runpy,sys; sys.argv=sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')",
                                      checker + " " + path);
    std::vector<std::string> tablesSaved, joinsSaved;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind("TABLE ", 0) == 0) tablesSaved.push_back(line.substr(0, line.find(" code=")));
        if (line.rfind("JOIN ", 0) == 0) joinsSaved.push_back(line);
        at = end == std::string::npos ? out.size() : end + 1;
    }
    EXPECT_EQ(tablesSaved, (std::vector<std::string>{"TABLE 1 path=" + aFile, "TABLE 2 path=" + cFile})) << out;
    EXPECT_EQ(joinsSaved, std::vector<std::string>{"JOIN 1: 1(0) 2(0) 10001=20001"}) << out;
    EXPECT_EQ(out.find(fs::path(bFile).filename().string()), std::string::npos) << out;
}

// An alias group of two tables on one file loses one: the survivor moves
// into the gap, loses its group mark and the ":2" of its name.
TEST_F(SchemaRebuild, AnAliasSurvivorLosesItsMarkAndSuffix) {
    MakeTables({"P.DBF", "Q.DBF", "R.DBF"});
    TableRecord* first = schema::DocGetTable(doc, 1);
    TableRecord* third = schema::DocGetTable(doc, 3);
    first->tableFlags |= 1 << 8;
    third->tableFlags |= 1 << 8;
    std::snprintf(first->displayName, sizeof first->displayName, "P:1");
    std::snprintf(third->displayName, sizeof third->displayName, "P:2");
    ASSERT_EQ(tables::TblDelete(first), 0);
    tables::DocRebuildAfterSchemaChange(doc);
    ASSERT_EQ(doc->tableCount, 2);
    EXPECT_EQ(Names(), "P,Q");
    EXPECT_EQ(doc->tables[0]->tableFlags >> 8, 0);
    EXPECT_EQ(doc->tables[0]->tableId, 1);
}

// The document's macros follow their fields when table 3 becomes 2: a Set
// step's target and formula, a Sort step and a text's field reference;
// what named the deleted table's field names none (a sort part on it goes).
TEST_F(SchemaRebuild, MacroStepsFollowTheirFields) {
    MakeTables({"A.DBF", "B.DBF", "C.DBF"});
    const app::Neighbours saved = app::Neighbour();
    macros::InstallMacros();
    const uint32_t cityC = MakeFieldId(3, 2), idB = MakeFieldId(2, 1);
    auto compile = [&](const char* text) {
        uint8_t* block = nullptr;
        EXPECT_EQ(schema::FormulaCompile(text, doc, 1, 0, &block), 0) << text;
        return block;
    };
    auto macro = std::make_unique<macros::Macro30>();
    macro->name = "Tidy";
    for (uint32_t target : {cityC, idB}) {
        macros::MacStep set(macros::kStepSet);
        set.value = target;
        uint8_t* block = compile("C.City");
        set.formula = macros::CopyFormula(block);
        schema::FormulaFree(block);
        macro->steps.push_back(std::move(set));
    }
    macros::MacStep sort(macros::kStepSort);
    ExpressionList* list = nullptr;
    ASSERT_EQ(exprCreateS(&list), 0);
    for (const char* part : {"B.Id", "C.City"}) {
        uint8_t* block = compile(part);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(exprAddS(FormulaCode(block), block[kFormulaCodeLengthAt] | (block[kFormulaCodeLengthAt + 1] << 8),
                           kValueText, 12, 1, &list),
                  0);
        schema::FormulaFree(block);
    }
    sort.list.reset(list);
    macro->steps.push_back(std::move(sort));
    macros::MacStep message(macros::kStepMessage);
    message.valueText = "Town <<30002>>, id <<20001>>, new <<7FFE>>, <<not>>";
    macro->steps.push_back(std::move(message));
    macros::MacArrayEnsure(doc)->Append(std::move(macro));

    ASSERT_EQ(tables::TblDelete(schema::DocGetTable(doc, 2)), 0);
    tables::DocRebuildAfterSchemaChange(doc);
    app::InstallNeighbours(saved);

    const macros::Macro30* after = macros::MacArray(doc)->At(0);
    ASSERT_EQ(after->steps.size(), 4u);
    EXPECT_EQ(after->steps[0].value, MakeFieldId(2, 2));
    EXPECT_EQ(after->steps[1].value, kNoFieldId);
    std::vector<uint32_t> referenced;
    exprFindFld(const_cast<uint8_t*>(FormulaCode(after->steps[0].formula.get())),
                [](uint8_t* operands, void* out) {
                    uint32_t id = 0;
                    std::memcpy(&id, operands + 1, 4);
                    static_cast<std::vector<uint32_t>*>(out)->push_back(id);
                    return 0;
                },
                &referenced);
    EXPECT_EQ(referenced, std::vector<uint32_t>{MakeFieldId(2, 2)});
    ASSERT_NE(after->steps[2].list, nullptr);
    uint32_t sortField = 0;
    EXPECT_EQ(GetSortField(after->steps[2].list.get(), &sortField, nullptr, 0), 0);
    EXPECT_EQ(sortField, MakeFieldId(2, 2));
    EXPECT_NE(GetSortField(after->steps[2].list.get(), nullptr, nullptr, 1), 0);
    EXPECT_EQ(after->steps[3].valueText.value_or(""), "Town <<20002>>, id <<AAAAAAAA>>, new <<7FFE>>, <<not>>");
    macros::MacFreeDocumentLists(doc);
}

// A field that went from a table (its definitions applied, the clean pass
// after the renumbering): a Set step on it names none, as does a text's
// reference to it; the steps on the field that stays keep it.
TEST_F(SchemaRebuild, MacroStepsOnAFieldThatWentNameNone) {
    MakeTables({"A.DBF"});
    const app::Neighbours saved = app::Neighbour();
    macros::InstallMacros();
    const uint32_t id = MakeFieldId(1, 1), city = MakeFieldId(1, 2);
    auto macro = std::make_unique<macros::Macro30>();
    macro->name = "Tidy";
    for (uint32_t target : {id, city}) {
        macros::MacStep set(macros::kStepSet);
        set.value = target;
        macro->steps.push_back(std::move(set));
    }
    macros::MacStep message(macros::kStepMessage);
    message.valueText = "Town <<10002>>, id <<10001>>";
    macro->steps.push_back(std::move(message));
    macros::MacArrayEnsure(doc)->Append(std::move(macro));

    doc->tables[0]->fields[1].name[0] = '\0';
    schemaops::DocRemapFieldIds(doc, nullptr, schemaops::kRemapClean);
    app::InstallNeighbours(saved);

    const macros::Macro30* after = macros::MacArray(doc)->At(0);
    ASSERT_EQ(after->steps.size(), 3u);
    EXPECT_EQ(after->steps[0].value, id);
    EXPECT_EQ(after->steps[1].value, kNoFieldId);
    EXPECT_EQ(after->steps[2].valueText.value_or(""), "Town <<AAAAAAAA>>, id <<10001>>");
    macros::MacFreeDocumentLists(doc);
}

// The clean pass after a field went: a Set step on it loses its target
// and its formula; a Sort step keeps its other part, a sort on it alone is
// freed, as is a stored find's sort on it; an Export step taking its
// values loses its settings.
TEST_F(SchemaRebuild, SortsAndSetStepsOnAFieldThatWentAreCleaned) {
    MakeTables({"A.DBF"});
    const app::Neighbours saved = app::Neighbour();
    macros::InstallMacros();
    const uint32_t id = MakeFieldId(1, 1), city = MakeFieldId(1, 2);
    finds::FindRecord* find = FindOnCity(1, "Oslo", id);
    ASSERT_NE(find, nullptr);
    ASSERT_EQ(SortFields(find->sort), std::vector<uint32_t>{city});
    auto macro = std::make_unique<macros::Macro30>();
    macro->name = "Tidy";
    for (uint32_t target : {city, id}) {
        macros::MacStep set(macros::kStepSet);
        set.value = target;
        uint8_t* block = nullptr;
        ASSERT_EQ(schema::FormulaCompile("A.Id", doc, 1, 0, &block), 0);
        set.formula = macros::CopyFormula(block);
        schema::FormulaFree(block);
        macro->steps.push_back(std::move(set));
    }
    for (auto parts : {std::initializer_list<const char*>{"A.City", "A.Id"}, std::initializer_list<const char*>{"A.City"}}) {
        macros::MacStep sort(macros::kStepSort);
        sort.list.reset(SortList(parts));
        macro->steps.push_back(std::move(sort));
    }
    for (uint32_t field : {city, id}) {
        macros::MacStep out(macros::kStepExport);
        out.exported.reset(transfer::ExportParamsCreate().release());
        out.exported->map.count = 1;
        out.exported->map.entries = schemaops::FieldMapAlloc(1);
        out.exported->map.entries[0] = {schemaops::kEntryUsed, field, MakeFieldId(1, 1)};
        macro->steps.push_back(std::move(out));
    }
    macros::MacArrayEnsure(doc)->Append(std::move(macro));
    ASSERT_EQ(SortFields(macros::MacArray(doc)->At(0)->steps[2].list.get()), (std::vector<uint32_t>{city, id}));

    doc->tables[0]->fields[1].name[0] = '\0';
    schemaops::DocRemapFieldIds(doc, nullptr, schemaops::kRemapClean);
    app::InstallNeighbours(saved);

    const macros::Macro30* after = macros::MacArray(doc)->At(0);
    ASSERT_EQ(after->steps.size(), 6u);
    EXPECT_EQ(after->steps[0].value, kNoFieldId);
    EXPECT_EQ(after->steps[0].formula, nullptr);
    EXPECT_EQ(after->steps[4].exported, nullptr) << "its field went";
    EXPECT_NE(after->steps[5].exported, nullptr);
    EXPECT_EQ(after->steps[1].value, id);
    EXPECT_NE(after->steps[1].formula, nullptr);
    EXPECT_EQ(SortFields(after->steps[2].list.get()), std::vector<uint32_t>{id});
    EXPECT_EQ(after->steps[3].list, nullptr);
    EXPECT_EQ(find->sort, nullptr);
    macros::MacFreeDocumentLists(doc);
}

// The clean pass over older Find steps' inline finds: a field that went
// names none and one whose type changed takes its new type and size; a
// find left with no field to search on becomes a Find step that asks.
TEST_F(SchemaRebuild, OlderFindStepsFollowTheirFieldsTypes) {
    MakeTables({"A.DBF"});
    const app::Neighbours saved = app::Neighbour();
    macros::InstallMacros();
    const uint32_t id = MakeFieldId(1, 1);
    struct Case {
        std::vector<const char*> parts;  // owned: an initializer_list member would dangle
        int16_t typeAfter;
        std::vector<uint32_t> fieldsAfter;
    };
    const std::vector<Case> cases = {
        {{"A.City", "A.Id"}, macros::kStepOldFind, {kNoFieldId, id}},
        {{"A.City"}, macros::kStepFind, {}},
        {{"A.Id"}, macros::kStepOldFind, {id}},
    };
    auto macro = std::make_unique<macros::Macro30>();
    macro->name = "Look";
    for (const Case& c : cases) {
        macros::MacStep find(macros::kStepOldFind);
        find.list.reset(SortList(c.parts));
        macro->steps.push_back(std::move(find));
    }
    macros::MacArrayEnsure(doc)->Append(std::move(macro));

    // City went; Id became a number of 8 bytes.
    FieldRecord& idField = doc->tables[0]->fields[0];
    idField.dataType = (idField.dataType & 0xFFFF0000u) | kValueNumber;
    idField.storageSize = 8;
    doc->tables[0]->fields[1].name[0] = '\0';
    schemaops::DocRemapFieldIds(doc, nullptr, schemaops::kRemapClean);
    app::InstallNeighbours(saved);

    struct Reference {
        uint8_t type;
        uint32_t field;
        uint16_t size;
    };
    const macros::Macro30* after = macros::MacArray(doc)->At(0);
    ASSERT_EQ(after->steps.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const macros::MacStep& step = after->steps[i];
        EXPECT_EQ(step.type, cases[i].typeAfter);
        if (step.type == macros::kStepFind) {
            EXPECT_EQ(step.list, nullptr);
            EXPECT_EQ(step.option, macros::kFindAssistant);
            continue;
        }
        ASSERT_NE(step.list, nullptr);
        std::vector<Reference> refs;
        exprFindFldS(step.list.get(),
                     [](uint8_t* operands, void* out) {
                         Reference r{operands[0], 0, 0};
                         std::memcpy(&r.field, operands + 1, 4);
                         std::memcpy(&r.size, operands + 5, 2);
                         static_cast<std::vector<Reference>*>(out)->push_back(r);
                         return 0;
                     },
                     &refs);
        ASSERT_EQ(refs.size(), cases[i].fieldsAfter.size());
        for (size_t r = 0; r < refs.size(); ++r) {
            EXPECT_EQ(refs[r].field, cases[i].fieldsAfter[r]);
            const bool gone = refs[r].field == kNoFieldId;
            EXPECT_EQ(refs[r].type, gone ? kValueText : kValueNumber);
            EXPECT_EQ(refs[r].size, gone ? 1 : 8);
        }
    }
    macros::MacFreeDocumentLists(doc);
}

// Export and Import steps' settings follow their fields when table 3
// becomes 2; an export of the deleted table's field loses its settings (the
// step asks again when it runs).
TEST_F(SchemaRebuild, ExportAndImportSettingsFollowTheirFields) {
    MakeTables({"A.DBF", "B.DBF", "C.DBF"});
    const app::Neighbours saved = app::Neighbour();
    macros::InstallMacros();
    auto macro = std::make_unique<macros::Macro30>();
    macro->name = "Move";
    for (uint32_t field : {MakeFieldId(3, 2), MakeFieldId(2, 1)}) {
        macros::MacStep out(macros::kStepExport);
        out.exported.reset(transfer::ExportParamsCreate().release());
        out.exported->map.count = 1;
        out.exported->map.entries = schemaops::FieldMapAlloc(1);
        out.exported->map.entries[0] = {schemaops::kEntryUsed, field, MakeFieldId(1, 1)};
        macro->steps.push_back(std::move(out));
    }
    macros::MacStep in(macros::kStepImport);
    in.imported.reset(transfer::ImportParamsCreate(doc->segment).release());
    in.imported->map.count = 1;
    in.imported->map.entries = schemaops::FieldMapAlloc(1);
    in.imported->map.entries[0] = {schemaops::kEntryUsed, MakeFieldId(1, 1), MakeFieldId(3, 1)};
    macro->steps.push_back(std::move(in));
    macros::MacArrayEnsure(doc)->Append(std::move(macro));

    ASSERT_EQ(tables::TblDelete(schema::DocGetTable(doc, 2)), 0);
    tables::DocRebuildAfterSchemaChange(doc);
    app::InstallNeighbours(saved);

    const macros::Macro30* after = macros::MacArray(doc)->At(0);
    ASSERT_EQ(after->steps.size(), 3u);
    ASSERT_NE(after->steps[0].exported, nullptr);
    EXPECT_EQ(after->steps[0].exported->map.entries[0].sourceId, MakeFieldId(2, 2));
    EXPECT_EQ(after->steps[1].type, macros::kStepExport);
    EXPECT_EQ(after->steps[1].exported, nullptr);
    ASSERT_NE(after->steps[2].imported, nullptr);
    EXPECT_EQ(after->steps[2].imported->map.entries[0].targetId, MakeFieldId(2, 1));
    macros::MacFreeDocumentLists(doc);
}

// Lookup tables keep their source table and source fields: with B deleted,
// E moves into its place, and the lookup table D made of E follows it to 2
// with its source field; C, made of B's field, names none.
TEST_F(SchemaRebuild, LookupTablesFollowTheirSources) {
    MakeTables({"A.DBF", "B.DBF", "C.DBF", "D.DBF", "E.DBF"});
    auto makeLookup = [&](uint16_t t, uint16_t sourceTable) {
        TableRecord* table = schema::DocGetTable(doc, t);
        auto* block = static_cast<uint8_t*>(dallocGFixed(docrecords::NormBlockSize(table->fieldCount)));
        ASSERT_NE(block, nullptr);
        bytes::Put16(block, t);
        bytes::Put16(block + 2, sourceTable);
        bytes::Put32(block + 4, MakeFieldId(sourceTable, 2));
        table->temporaryBlock = block;
        table->tableFlags |= docrecords::kTableNormTable;
    };
    makeLookup(4, 5);
    makeLookup(3, 2);
    ASSERT_EQ(tables::TblDelete(schema::DocGetTable(doc, 2)), 0);
    shown.clear();
    tables::DocRebuildAfterSchemaChange(doc);
    ASSERT_EQ(Names(), "A,E,C,D");
    struct Wanted {
        uint16_t table, own, source;
        uint32_t field;
    };
    for (const Wanted& w : {Wanted{4, 4, 2, MakeFieldId(2, 2)}, Wanted{3, 3, kTableUnused, kNoFieldId}}) {
        const auto* block = static_cast<const uint8_t*>(schema::DocGetTable(doc, w.table)->temporaryBlock);
        ASSERT_NE(block, nullptr) << w.table;
        EXPECT_EQ(bytes::Get16(block), w.own) << w.table;
        EXPECT_EQ(bytes::Get16(block + 2), w.source) << w.table;
        EXPECT_EQ(bytes::Get32(block + 4), w.field) << w.table;
    }
}

// Callers outside the tables reach the rebuild through the records
// interface: the deleted first table's place is closed.
TEST_F(SchemaRebuild, TheRecordsInterfaceRebuildsAfterATableWent) {
    MakeTables({"A.DBF", "B.DBF"});
    Join(1, 2);
    const app::Neighbours saved = app::Neighbour();
    rows::InstallRowsServices();
    app::RecordsServices* records = app::Neighbour().records;
    ASSERT_EQ(records->TblDelete(schema::DocGetTable(doc, 1)), 0);
    EXPECT_EQ(records->DocRebuildAfterSchemaChange(doc), 0);
    app::InstallNeighbours(saved);
    EXPECT_EQ(Names(), "B");
    EXPECT_EQ(doc->joinCount, 0);
}

}  // namespace

namespace {

// The dialog kit's key question as a test answers it: what it was asked,
// and the answer and key fields it gives.
class KeyAnswers : public app::DialogKitServices {
public:
    int TableKeyDialog(const char* table, const char* const* fields, int count, uint8_t* chosen) override {
        ++asked;
        askedFor = table ? table : "";
        offered.assign(fields, fields + count);
        for (size_t i = 0; i < pick.size() && i < static_cast<size_t>(count); ++i) chosen[i] = pick[i];
        return answer;
    }
    int answer = -1;
    std::vector<uint8_t> pick;
    int asked = 0;
    std::string askedFor;
    std::vector<std::string> offered;
};

// pxlib's reading of a Paradox file: its number of key fields, then its
// field names in file order ("" when pxlib cannot read it).
std::string PxlibKeyAndNames(const std::string& path) {
#ifdef TABLES_TEST_PXLIB
    PX_boot();
    pxdoc_t* px = PX_new2(PxlibIgnoreError, nullptr, nullptr, nullptr);
    if (PX_open_file(px, path.c_str()) < 0) {
        PX_delete(px);
        return "";
    }
    std::string out = std::to_string(px->px_head->px_primarykeyfields);
    for (int i = 0; i < PX_get_num_fields(px); ++i) out += std::string(" ") + PX_get_field(px, i)->px_fname;
    PX_close(px);
    PX_delete(px);
    return out;
#else
    (void)path;
    return "";
#endif
}

class TableKeys : public TableCreate {
protected:
    void SetUp() override {
        TableCreate::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        app::Neighbours n = app::Neighbour();
        n.dialogs = &kit;
        app::InstallNeighbours(n);
    }
    FieldRecord* Field(uint16_t t, const char* name) {
        TableRecord* table = schema::DocGetTable(doc, t);
        for (uint16_t i = 0; table && i < table->fieldCount; ++i)
            if (std::strcmp(table->fields[i].name, name) == 0) return &table->fields[i];
        return nullptr;
    }
    void CloseTable(uint16_t t) {
        TableRecord* table = schema::DocGetTable(doc, t);
        XCloseTable(table->engineTable);
        table->engineTable = nullptr;
    }
    KeyAnswers kit;
};

// A new Paradox table names no key: the user is asked over its fields.
// The automatic key is a number field put first, named clear of the
// table's own fields, whose sequence hands out 1, 2 ...; chosen fields
// become the key; without the dialog kit the automatic key serves; a
// cancel leaves no file and the record as it was.
TEST_F(TableKeys, ANewKeyedTableWithoutAKeyAsksForOne) {
    struct Case {
        const char* what;
        int answer;
        std::vector<uint8_t> pick;
        int status;
        const char* keyField;      // the new table's key, first in the file
        const char* pxlib;         // key count and file fields
    };
    const Case cases[] = {
        {"automatic", tables::kKeyAnswerAutomatic, {}, 0, "ID_2", "1 ID_2 Name ID Born"},
        {"chosen", tables::kKeyAnswerChosen, {0, 1, 0}, 0, "ID", "1 ID Name Born"},
        {"no dialog kit", -1, {}, 0, "ID_2", "1 ID_2 Name ID Born"},
        {"cancelled", tables::kKeyAnswerCancel, {}, tables::kStatusKeyCancelled, nullptr, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = data + "/KEYS" + std::to_string(++n) + ".DB";
        const uint16_t t = tables::TblAppendNew(doc);
        ASSERT_NE(t, 0);
        Define(t, path, kTypeCodeParadox, {{"Name", kValueText, 20, -1}, {"ID", kValueNumber, 8, 0}, {"Born", kValueDate, 8, -1}});
        kit = KeyAnswers{};
        kit.answer = c.answer;
        kit.pick = c.pick;
        shown.clear();
        EXPECT_EQ(tables::TblCreateFromDefinition(doc, t, nullptr, false), c.status);
        EXPECT_EQ(kit.asked, 1);
        EXPECT_EQ(kit.offered, (std::vector<std::string>{"Name", "ID", "Born"}));
        EXPECT_EQ(kit.askedFor, schema::DocGetTable(doc, t)->displayName);
        if (!c.keyField) {
            EXPECT_FALSE(TableIsOpen(schema::DocGetTable(doc, t)));
            EXPECT_FALSE(fs::exists(path));
            EXPECT_EQ(FieldNames(t), (std::vector<std::string>{"Name", "ID", "Born"}));
            EXPECT_TRUE(shown.empty()) << "a cancel is no failure to report";
            continue;
        }
        TableRecord* table = schema::DocGetTable(doc, t);
        ASSERT_TRUE(TableIsOpen(table));
        FieldRecord* key = Field(t, c.keyField);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->engineFieldNumber & 0xFFFF, 0u);
        EXPECT_GT(XIsKeyField(table->engineTable, 0), 0);
        EXPECT_EQ(XIsKeyField(table->engineTable, 1), 0);
        // The user's fields keep their places (their ids); the automatic key comes after them.
        EXPECT_EQ(FieldNames(t)[0], "Name");
        const schema::AutoEnterRecord* serial = schema::AutoEnterGet(key);
        if (std::strcmp(c.keyField, "ID_2") == 0) {
            ASSERT_NE(serial, nullptr);
            EXPECT_EQ(serial->kind, schema::kAutoSerial);
            for (int32_t expected : {1, 2, 3}) {
                int32_t value = 0;
                ASSERT_EQ(XGetSequence(table->engineTable, static_cast<SlotWord>(serial->sequenceId),
                                       reinterpret_cast<SlotWord>(&value)), 0);
                EXPECT_EQ(value, expected);
            }
        } else {
            EXPECT_EQ(serial, nullptr) << "a chosen key is typed in";
        }
        CloseTable(t);
#ifdef TABLES_TEST_PXLIB
        EXPECT_EQ(PxlibKeyAndNames(path), c.pxlib);
#endif
    }
}

// Fields described from an open keyed table take its key without a
// question; a type whose new tables have no keys (dBASE) never asks.
TEST_F(TableKeys, AKeyListGivesTheKeyAndUnkeyedTypesAreNotAsked) {
    const std::string first = data + "/FIRST.DB", second = data + "/SECOND.DB";
    Define(1, first, kTypeCodeParadox, {{"Name", kValueText, 20, -1}, {"Code", kValueText, 6, -1}});
    kit.answer = tables::kKeyAnswerChosen;
    kit.pick = {0, 1};
    ASSERT_EQ(tables::TblCreateFromDefinition(doc, 1, nullptr, false), 0);
    ASSERT_EQ(kit.asked, 1);

    const uint16_t t = tables::TblAppendNew(doc);
    Define(t, second, kTypeCodeParadox, {{"Name", kValueText, 20, -1}, {"Code", kValueText, 6, -1}});
    for (const char* name : {"Name", "Code"}) Field(t, name)->engineFieldNumber = Field(1, name)->engineFieldNumber;
    ASSERT_EQ(tables::TblCreateFromDefinition(doc, t, nullptr, false, doc->tables[0]->engineTable), 0);
    EXPECT_EQ(kit.asked, 1) << "the key list answered";
    EXPECT_GT(XIsKeyField(doc->tables[t - 1]->engineTable, 0), 0);
    EXPECT_EQ(FieldNames(t), (std::vector<std::string>{"Name", "Code"}));
    CloseTable(1);
    CloseTable(t);
#ifdef TABLES_TEST_PXLIB
    EXPECT_EQ(PxlibKeyAndNames(second), "1 Code Name");
#endif

    const uint16_t d = tables::TblAppendNew(doc);
    Define(d, data + "/NOKEY.DBF", kTypeCodeDbase3, {{"Name", kValueText, 20, -1}});
    ASSERT_EQ(tables::TblCreateFromDefinition(doc, d, nullptr, false), 0);
    EXPECT_EQ(kit.asked, 1);
    EXPECT_EQ(FieldNames(d), std::vector<std::string>{"Name"});
}

// Preference 816 changed from its built-in choice makes new tables follow
// the OEM character set (the Paradox table's text property 9), as does a
// type that asks for it whatever the preference.
TEST_F(TableKeys, TheCharacterSetPreferenceReachesNewTables) {
    kit.answer = tables::kKeyAnswerAutomatic;
    uint32_t paradox = 0;
    ASSERT_TRUE(schema::DsTypeFindIndex(&paradox, kTypeCodeParadox));
    // A stand-in for a type that does not ask: the engine's record changed for the test.
    auto& type = const_cast<DataSourceTypeRecord&>(app::Engine().types[paradox]);
    const uint32_t asks = type.dbaseCap376;
    ASSERT_NE(asks, 0u) << "the Paradox type asks for OEM names";
    struct Case {
        const char* preference;
        bool typeAsks;
        SlotWord oem;
    } cases[] = {{nullptr, false, 0}, {"OEM", false, 1}, {"ansi", false, 0}, {"ansi", true, 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preference ? c.preference : "unset") + (c.typeAsks ? ", asked by the type" : ""));
        type.dbaseCap376 = c.typeAsks ? asks : 0;
        if (c.preference) {
            ASSERT_TRUE(app::PrefSetString(IDS_PREF_NAME_CHARSET, c.preference));
        }
        const uint16_t t = tables::TblAppendNew(doc);
        Define(t, data + "/CHARS" + std::to_string(++n) + ".DB", kTypeCodeParadox, {{"Name", kValueText, 20, -1}});
        ASSERT_EQ(tables::TblCreateFromDefinition(doc, t, nullptr, false), 0);
        SlotWord oem = 7;
        ASSERT_EQ(XGetTableProperty(doc->tables[t - 1]->engineTable, 9, reinterpret_cast<SlotWord>(&oem)), 0);
        EXPECT_EQ(oem, c.oem);
        CloseTable(t);
    }
    type.dbaseCap376 = asks;
}

}  // namespace

namespace {

// A view whose data state names table 1 as its main table.
class MainTableOne : public tables::TableRecordsServices<app::RecordsServices> {
public:
    uint16_t DataStateMainTable(const void*) override { return 1; }
};

// The row form is asked of the main table's data source only for a row
// holding a stored record of it (dBASE names no forms: the engine's
// -3001 comes back); a new or empty row, or no open table, answers -1.
TEST_F(TableCreate, ARowFormIsAskedOnlyForAStoredMainRecord) {
    Define(1, data + "/FORMS.DBF", kTypeCodeDbase3, {{"Name", kValueText, 10, -1}});
    ASSERT_EQ(tables::TblCreateFromDefinition(doc, 1, nullptr, false), 0);
    MainTableOne records;
    app::Neighbours n = app::Neighbour();
    n.records = &records;
    app::InstallNeighbours(n);
    const app::CurrentViewContext savedView = app::CurrentView();
    int view = 0;
    app::CurrentView().view = &view;
    app::CurrentView().document = doc;
    ASSERT_NE(app::DocLayoutRecPosFor(doc), nullptr);
    app::RecPosBuffer* row = app::RecPosAllocFor(doc, 0);
    ASSERT_NE(row, nullptr);
    char form[261] = {};
    struct Case {
        uint8_t status;
        int want;
    } cases[] = {{app::kRowLoaded, kEngineNotSupported}, {app::kRowNew, -1}, {app::kRowEmpty, -1},
                 {app::kRowUnknown, -1}};
    for (const Case& c : cases) {
        app::RecPosSetStatus(doc, row, 1, c.status);
        EXPECT_EQ(tables::ViewGetRowForm(doc, row, form), c.want) << int{c.status};
    }
    app::RecPosSetStatus(doc, row, 1, app::kRowLoaded);
    EXPECT_EQ(tables::ViewGetRowForm(doc, nullptr, form), -1);
    TableRecord* table = schema::DocGetTable(doc, 1);
    XCloseTable(table->engineTable);
    table->engineTable = nullptr;
    EXPECT_EQ(tables::ViewGetRowForm(doc, row, form), -1) << "no open table";
    app::RecPosFree(row);
    app::CurrentView() = savedView;
}

}  // namespace
