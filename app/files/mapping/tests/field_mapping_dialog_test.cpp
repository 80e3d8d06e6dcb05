// The field mapping dialog headless over the real engine: a CSV written by
// Python's csv module is lined up with a dBASE table by dragging one target
// row onto another, paged through with the preview buttons and imported;
// python3-dbf then reads the mapped columns. The dialog's own refusals and
// its rebuilt maps are checked through its controls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "field_id_map.h"
#include "platform/testing/client_pixels.h"
#include "field_mapping_dialog.h"
#include "import_export.h"
#include "import_picker.h"
#include "open_dialog.h"
#include "platform/win_commdlg.h"
#include "text_file_layout.h"
#include "VLMRES_ids.h"
#include "neighbours.h"
#include "platform/testing/command_output.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_draglist.h"
#include "platform/win_user.h"
#include "schema.h"
#include "schema_test_support.h"
#include "table_create.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace {

using namespace docopen_test;
using platform::DialogStep;

constexpr uint32_t kDelimitedCode = 4;
constexpr uint32_t kDbase4Code = 7;

// The file's columns stand in another order than the table's fields, and its
// last column has no field to go into.
constexpr char kCsvWriter[] = R"(
import csv, sys
rows = [('CITY', 'NAME', 'AMOUNT', 'NOTE'),
        ('Paris, France', 'Ann "Quick" Lee', '12.50', 'first'),
        ('Oslo', 'Bob', '-3.25', 'second'),
        ('Lima', 'Cy', '1000.01', 'third')]
with open(sys.argv[1], 'w', newline='') as f:
    csv.writer(f, quoting=csv.QUOTE_MINIMAL, lineterminator='\r\n').writerows(rows)
)";

class MappingDialog : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        doc = schema::DocCreate("people", 0);
        ASSERT_NE(doc, nullptr);
        app::CurrentView().document = doc;
        TableRecord* table = schema::DocGetTable(doc, 1);
        std::snprintf(table->fileName, sizeof table->fileName, "%s", (data + "/PEOPLE.DBF").c_str());
        table->dataSourceType = kDbase4Code;
        ASSERT_NE(tables::TblInitFields(doc, 1), nullptr);
        const struct {
            const char* name;
            uint32_t type, width;
            int32_t decimals;
        } specs[] = {{"NAME", kValueText, 30, -1}, {"CITY", kValueText, 30, -1}, {"AMOUNT", kValueNumber, 10, 2}};
        auto* fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * 3));
        for (size_t i = 0; i < 3; ++i) {
            fields[i].dataType = specs[i].type;
            fields[i].width = specs[i].width;
            fields[i].decimals = specs[i].decimals;
            std::snprintf(fields[i].name, sizeof fields[i].name, "%s", specs[i].name);
        }
        dfreeGFixed(table->fields);
        table->fields = fields;
        table->fieldCount = 3;
        ASSERT_EQ(tables::TblCreateFromDefinition(doc, 1, nullptr, false), 0);

        csv = data + "/people.csv";
        std::ofstream(data + "/writer.py") << kCsvWriter;
        ASSERT_EQ(test_pictures::CommandOutput(std::string(kPython) + " " + data + "/writer.py " + csv + " 2>&1"), "");
        params = transfer::ImportParamsCreate(doc->segment);
        std::snprintf(params->source.tableSpec.name, sizeof params->source.tableSpec.name, "%s", csv.c_str());
        params->source.typeCode = kDelimitedCode;
        params->format.separator = ',';
        params->format.textWord1 = 0;
        params->format.textWord2 = 1;
        int status = 0;
        source = transfer::OpenSourceDocument(params->source, params->format, &status);
        ASSERT_NE(source, nullptr) << status;
        ASSERT_EQ(schemaops::DocMapFieldIdsByPosition(doc, 1, source, 1, &map.entries, &map.count,
                                                      schemaops::kMapImportPair),
                  0);
        request.mode = 1;
        request.entryCount = map.count;
        request.map = &map;
    }
    void TearDown() override {
        schemaops::FieldMapFree(map.entries);
        if (params) transfer::ImportParamsFree(std::move(params));
        app::CurrentView().document = nullptr;
        for (DocumentRecord* d : {source, doc}) {
            if (!d) continue;
            Close(d);
            schema::DocDestroy(d, 1);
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
    static std::string Text(HWND dialog, int list, int row) {
        char text[300] = {};
        SendDlgItemMessageA(dialog, list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
        return text;
    }
    static std::string Column(HWND dialog, int list) {
        std::string texts;
        const auto n = static_cast<int>(SendDlgItemMessageA(dialog, list, LB_GETCOUNT, 0, 0));
        for (int r = 0; r < n; ++r) texts += Text(dialog, list, r) + "|";
        return texts;
    }
    static std::string Marks(HWND dialog, int list) {
        std::string marks;
        const auto n = static_cast<int>(SendDlgItemMessageA(dialog, list, LB_GETCOUNT, 0, 0));
        for (int r = 0; r < n; ++r) marks += SendDlgItemMessageA(dialog, list, LB_GETSEL, static_cast<WPARAM>(r), 0) > 0 ? "x" : ".";
        return marks;
    }
    // One drag notification of the target list with the cursor over a row
    // (-1: below the rows).
    static LRESULT Drag(HWND dialog, UINT code, int row) {
        HWND list = GetDlgItem(dialog, files::kMapTargetList);
        RECT r{};
        if (row >= 0) {
            SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        } else {
            GetClientRect(list, &r);
            r.top = r.bottom - 2;
        }
        DRAGLISTINFO info{code, list, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
        ClientToScreen(list, &info.ptCursor);
        return SendMessageA(dialog, RegisterWindowMessageA(DRAGLISTMSGSTRING), files::kMapTargetList,
                            reinterpret_cast<LPARAM>(&info));
    }
    static std::string Counter(HWND dialog) {
        if (!IsWindowVisible(GetDlgItem(dialog, files::kMapCounter))) return "hidden";
        char text[40] = {};
        GetDlgItemTextA(dialog, files::kMapCounter, text, sizeof text);
        return text;
    }

    DocumentRecord* doc = nullptr;
    DocumentRecord* source = nullptr;
    std::string csv;
    std::unique_ptr<transfer::ImportParams> params;
    schemaops::FieldIdMap map;
    schemaops::FieldMappingRequest request;
};

// Row 1 dragged onto row 2 exchanges NAME and CITY, the preview pages
// through the three records and back to the names, and the import puts each column where the
// dialog lined it up; the file's fourth column goes nowhere.
TEST_F(MappingDialog, ADraggedPairImportsAsPython3DbfReadsIt) {
    std::vector<std::string> seen;
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Run([&](HWND d) {
        seen.push_back(Column(d, files::kMapSourceList) + " " + Column(d, files::kMapTargetList) + " " +
                       Marks(d, files::kMapMappedList));
        EXPECT_EQ(Drag(d, DL_BEGINDRAG, 0), 1);
        Drag(d, DL_DRAGGING, 1);
        seen.push_back(Column(d, files::kMapTargetList));
        Drag(d, DL_DROPPED, 1);
        seen.push_back(Column(d, files::kMapTargetList) + " " + Marks(d, files::kMapMappedList));
        // The mapped column shows the arrow (dark blue) on the three mapped
        // rows and none on the fourth.
        RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
        HWND marks = GetDlgItem(d, files::kMapMappedList);
        platform::testing::ClientPixels image;
        if (image.Capture(d, marks)) {
            std::string arrows;
            for (int row = 0; row < 4; ++row) {
                RECT r{};
                SendMessageA(marks, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
                int blue = 0;
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) blue += image.At(x, y) == 0x0000A0 || image.At(x, y) == 0xA00000;
                arrows += blue > 0 ? "A" : "-";
            }
            seen.push_back(arrows);
        }
        for (int i = 0; i < 4; ++i) {
            SendMessageA(d, WM_COMMAND, files::kMapNext, 0);
            seen.push_back(Counter(d) + " " + Text(d, files::kMapSourceList, 1));
        }
        SendMessageA(d, WM_COMMAND, files::kMapPrevious, 0);
        seen.push_back(Counter(d) + " " + Text(d, files::kMapSourceList, 1));
    }), DialogStep::Press(IDOK)});
    ASSERT_EQ(files::FileRunFieldMapping(source, doc, 0x36, &request), 1);
    const std::vector<std::string> expected = {
        "CITY|NAME|AMOUNT|NOTE| NAME|CITY|AMOUNT|| xxx.",
        "CITY|NAME|AMOUNT||",
        "CITY|NAME|AMOUNT|| xxx.",
        "AAA-",
        // The engine's text source reads forward only and cannot count its
        // records: no counter, the step past the end finds no last record
        // and a step back brings the field names.
        "hidden Ann \"Quick\" Lee",
        "hidden Bob",
        "hidden Cy",
        "hidden ",
        "hidden NAME",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(request.mode, 1u);
    EXPECT_EQ(request.matchCount, 0);
    ASSERT_EQ(request.entryCount, 4);
    ASSERT_EQ(map.entries, request.map->entries);
    EXPECT_EQ(map.entries[0].targetId, MakeFieldId(1, 2)) << "CITY into CITY";
    EXPECT_EQ(map.entries[1].targetId, MakeFieldId(1, 1)) << "NAME into NAME";
    EXPECT_EQ(map.entries[3].flags, 0u);

    ASSERT_TRUE(schemaops::FieldMapCopy(&params->map, map));
    params->map.options = 1;
    transfer::CopyCounts counts;
    ASSERT_EQ(transfer::ImportRecords(doc, params.get(), 1, &counts), 1);
    EXPECT_EQ(counts.inserted, 3u);
    const std::string dbf = doc->tables[0]->fileName;
    Close(doc);
    EXPECT_EQ(schema_ops_test::DbfRead(dbf, "print(chr(10).join('%s|%s|%.2f' % (r['NAME'].strip(), r['CITY'].strip(), "
                                            "r['AMOUNT']) for r in t))"),
              "Ann \"Quick\" Lee|Paris, France|12.50\nBob|Oslo|-3.25\nCy|Lima|1000.01\n");
}

// Marks and buttons: unmapping all disables OK, a mapped row enables it;
// the update modes are refused for a text file; a map rebuilt in order and
// then by name replaces the whole map; Cancel hands back the map the
// dialog held last.
TEST_F(MappingDialog, MarksModesRebuildsAndCancel) {
    std::vector<std::string> seen;
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Run([&](HWND d) {
        auto ok = [&] { return IsWindowEnabled(GetDlgItem(d, IDOK)) ? "ok" : "no"; };
        SendMessageA(d, WM_COMMAND, files::kMapUnmapAll, 0);
        seen.push_back(std::string(ok()) + " " + Marks(d, files::kMapMappedList));
        SendDlgItemMessageA(d, files::kMapMappedList, LB_SETSEL, TRUE, 2);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(files::kMapMappedList, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, files::kMapMappedList)));
        seen.push_back(std::string(ok()) + " " + Marks(d, files::kMapMappedList));
        SendDlgItemMessageA(d, files::kMapModeList, CB_SETCURSEL, 1, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(files::kMapModeList, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, files::kMapModeList)));
        seen.push_back(std::to_string(SendDlgItemMessageA(d, files::kMapModeList, CB_GETCURSEL, 0, 0)) + " " +
                       (IsWindowVisible(GetDlgItem(d, files::kMapMatchList)) ? "match shown" : "match hidden"));
        SendMessageA(d, WM_COMMAND, files::kMapInOrder, 0);
        seen.push_back(std::string(ok()) + " " + Marks(d, files::kMapMappedList) + " " +
                       (IsWindowEnabled(GetDlgItem(d, files::kMapInOrder)) ? "order on" : "order off"));
        SendMessageA(d, WM_COMMAND, files::kMapByName, 0);
        seen.push_back(std::string(ok()) + " " + Column(d, files::kMapTargetList) + " " + Marks(d, files::kMapMappedList));
    }), DialogStep::Press(IDCANCEL)});
    shown.clear();
    EXPECT_EQ(files::FileRunFieldMapping(source, doc, 0x36, &request), 0);
    const std::vector<std::string> expected = {
        "no ....",
        "ok ..x.",
        "0 match hidden",
        "ok xxx. order off",
        // By name: NAME and CITY find their fields (a text file's columns are text).
        "ok CITY|NAME|AMOUNT|| xx..",
    };
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, files::kMsgUpdateNotForFiles);
    EXPECT_EQ(request.map->entries, map.entries) << "the map rebuilt last comes back";
    EXPECT_EQ(request.entryCount, map.count);
}

// A dBASE table written by python3-dbf as the source: the preview counts
// its three records (next four times stops at 3 of 3, previous steps back,
// the names come back at 0), an update mode shows the match column, a
// match marks its row mapped and an unmapped row loses its match, and OK
// hands back mode 2 with one match pair.
TEST_F(MappingDialog, ADbaseSourcePreviewsAndMatches) {
    transfer::TransferLocation where;
    std::snprintf(where.tableSpec.name, sizeof where.tableSpec.name, "%s", (data + "/a/ORDERS.DBF").c_str());
    where.typeCode = 1;
    int status = 0;
    DocumentRecord* orders = transfer::OpenSourceDocument(where, params->format, &status);
    ASSERT_NE(orders, nullptr) << status;
    schemaops::FieldIdMap byPlace;
    ASSERT_EQ(schemaops::DocMapFieldIdsByPosition(doc, 1, orders, 1, &byPlace.entries, &byPlace.count,
                                                  schemaops::kMapImportPair),
              0);
    schemaops::FieldMappingRequest r;
    r.mode = 1;
    r.entryCount = byPlace.count;
    r.map = &byPlace;
    std::vector<std::string> seen;
    auto mark = [](HWND d, int list, int row, bool on) {
        SendDlgItemMessageA(d, list, LB_SETSEL, on ? TRUE : FALSE, row);
        SendDlgItemMessageA(d, list, LB_SETCARETINDEX, static_cast<WPARAM>(row), 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, list)));
    };
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Run([&](HWND d) {
        seen.push_back(Counter(d));
        for (int command : {files::kMapNext, files::kMapNext, files::kMapNext, files::kMapNext, files::kMapPrevious,
                            files::kMapNames}) {
            SendMessageA(d, WM_COMMAND, command, 0);
            seen.push_back(Counter(d) + " " + Text(d, files::kMapSourceList, 1));
        }
        auto ok = [&] { return std::string(IsWindowEnabled(GetDlgItem(d, IDOK)) ? "ok" : "no"); };
        SendDlgItemMessageA(d, files::kMapModeList, CB_SETCURSEL, 1, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(files::kMapModeList, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, files::kMapModeList)));
        seen.push_back(ok() + (IsWindowVisible(GetDlgItem(d, files::kMapMatchList)) ? " match shown" : " hidden"));
        mark(d, files::kMapMappedList, 1, false);
        mark(d, files::kMapMatchList, 1, true);
        seen.push_back(ok() + " " + Marks(d, files::kMapMappedList) + " " + Marks(d, files::kMapMatchList));
        mark(d, files::kMapMappedList, 1, false);
        seen.push_back(ok() + " " + Marks(d, files::kMapMappedList) + " " + Marks(d, files::kMapMatchList));
        mark(d, files::kMapMatchList, 1, true);
    }), DialogStep::Press(IDOK)});
    shown.clear();
    EXPECT_EQ(files::FileRunFieldMapping(orders, doc, 0x36, &r), 1);
    const std::vector<std::string> expected = {
        "0/3",           "1/3 Customer 1", "2/3 Customer 2", "3/3 Customer 3", "3/3 Customer 3",
        "2/3 Customer 2", "0/3 CUSTOMER",   "no match shown", "ok xxx .x.", "ok x.x ...",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(shown.empty()) << shown.size();
    EXPECT_EQ(r.mode, 2u);
    EXPECT_EQ(r.matchCount, 1);
    EXPECT_EQ(byPlace.entries[1].flags, schemaops::kEntryUsed | schemaops::kEntryKey);
    schemaops::FieldMapFree(byPlace.entries);
    Close(orders);
    schema::DocDestroy(orders, 1);
}

// Pictures and memos: in an import a text cannot go into a picture field
// (33512) nor a picture into a text field (33511), and a memo cannot find
// records (-9833); the views of another document ask instead (33517), and
// Cancel leaves the row unmarked.
TEST_F(MappingDialog, PicturesAndMemosAreRefusedOrAsked) {
    auto make = [](const char* name, std::vector<std::pair<const char*, uint32_t>> fields) {
        DocumentRecord* d = schema::DocCreate(name, 0);
        TableRecord* t = d->tables[0];
        std::snprintf(t->displayName, sizeof t->displayName, "%s", name);
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(fields.size() * sizeof(FieldRecord))));
        std::memset(static_cast<void*>(t->fields), 0, fields.size() * sizeof(FieldRecord));
        for (size_t i = 0; i < fields.size(); ++i) {
            std::snprintf(t->fields[i].name, sizeof t->fields[i].name, "%s", fields[i].first);
            t->fields[i].dataType = fields[i].second;
        }
        t->fieldCount = static_cast<uint16_t>(fields.size());
        return d;
    };
    DocumentRecord* from = make("S", {{"Name", kValueText}, {"Text", kValueText}, {"Pic", 6}});
    DocumentRecord* into = make("T", {{"Photo", 6}, {"Notes", 4}, {"Title", kValueText}});
    auto mark = [](HWND d, int list, int row) {
        SendDlgItemMessageA(d, list, LB_SETSEL, TRUE, row);
        SendDlgItemMessageA(d, list, LB_SETCARETINDEX, static_cast<WPARAM>(row), 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, list)));
    };
    struct Case {
        int purpose;
        std::vector<int> messages;
        std::string marks;
    } cases[] = {{0x36, {files::kMsgOtherIntoPicture, files::kMsgPictureIntoOther, files::kMsgMatchMemo}, ".x. ..."},
                 {0x41, {files::kMsgAskOtherIntoPicture, files::kMsgAskPictureIntoOther}, ".x. ..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purpose);
        schemaops::FieldIdMap m;
        ASSERT_EQ(schemaops::DocMapFieldIdsByPosition(into, 0, from, 0, &m.entries, &m.count, 0), 0);
        schemaops::FieldMappingRequest r;
        r.entryCount = m.count;
        r.map = &m;
        std::string marks;
        platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {DialogStep::Press(IDCANCEL)});
        platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Run([&](HWND d) {
            SendMessageA(d, WM_COMMAND, files::kMapUnmapAll, 0);
            for (int row : {0, 2, 1}) mark(d, files::kMapMappedList, row);
            if (c.purpose == 0x36) {
                SendDlgItemMessageA(d, files::kMapModeList, CB_SETCURSEL, 1, 0);
                SendMessageA(d, WM_COMMAND, MAKEWPARAM(files::kMapModeList, CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(GetDlgItem(d, files::kMapModeList)));
                mark(d, files::kMapMatchList, 1);
            }
            marks = Marks(d, files::kMapMappedList) + " " + Marks(d, files::kMapMatchList);
        }), DialogStep::Press(IDCANCEL)});
        shown.clear();
        EXPECT_EQ(files::FileRunFieldMapping(from, into, c.purpose, &r), 0);
        std::vector<int> ids;
        for (const auto& m2 : shown) ids.push_back(m2.first);
        EXPECT_EQ(ids, c.messages);
        EXPECT_EQ(marks, c.marks);
        schemaops::FieldMapFree(m.entries);
    }
    schema::DocDestroy(from, 1);
    schema::DocDestroy(into, 1);
}

// A schema refresh: every field the document uses must stay mapped into its
// own table. OK with the used field unmapped shows 33136 and keeps the
// dialog open; mapped again, OK hands back the map with the window title
// of a refresh.
TEST_F(MappingDialog, ARefreshKeepsEveryUsedFieldMapped) {
    DocumentRecord* before = schema::DocCreate("before", 0);
    DocumentRecord* after = schema::DocCreate("after", 0);
    for (DocumentRecord* d : {before, after}) {
        TableRecord* t = d->tables[0];
        std::snprintf(t->displayName, sizeof t->displayName, "T");
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(2 * sizeof(FieldRecord)));
        std::memset(static_cast<void*>(t->fields), 0, 2 * sizeof(FieldRecord));
        std::snprintf(t->fields[0].name, sizeof t->fields[0].name, "Used");
        std::snprintf(t->fields[1].name, sizeof t->fields[1].name, "Spare");
        t->fieldCount = 2;
    }
    before->tables[0]->fields[0].optionFlags = 0x20;
    schemaops::FieldIdMap refresh;
    ASSERT_EQ(schemaops::DocMapFieldIdsByPosition(after, 0, before, 0, &refresh.entries, &refresh.count, 0x80), 0);
    schemaops::FieldMappingRequest r;
    r.entryCount = refresh.count;
    r.map = &refresh;
    std::string title;
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Run([&](HWND d) {
        char text[100] = {};
        GetWindowTextA(d, text, sizeof text);
        title = text;
        SendDlgItemMessageA(d, files::kMapMappedList, LB_SETSEL, FALSE, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(files::kMapMappedList, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, files::kMapMappedList)));
    }), DialogStep::Press(IDOK), DialogStep::Run([&](HWND d) {
        SendDlgItemMessageA(d, files::kMapMappedList, LB_SETSEL, TRUE, 0);
    }), DialogStep::Press(IDOK)});
    shown.clear();
    EXPECT_EQ(files::FileRunFieldMapping(before, after, 0x8B, &r), 1);
    EXPECT_EQ(title, "Changed Tables: Pair Fields");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, files::kMsgUsedFieldLost);
    EXPECT_EQ(r.map->entries[0].flags, schemaops::kEntryUsed);
    EXPECT_EQ(r.map->entries[1].flags, schemaops::kEntryUsed);
    schemaops::FieldMapFree(refresh.entries);
    schema::DocDestroy(before, 1);
    schema::DocDestroy(after, 1);
}

// The files interface with the mapping dialog, as the program installs it.
class MappingFiles : public app::FilesServices {
public:
    int FileRunFieldMapping(DocumentRecord* source, DocumentRecord* target, int purpose,
                            schemaops::FieldMappingRequest* request) override {
        return files::FileRunFieldMapping(source, target, purpose, request);
    }
};

// A stored import changed in the dialog (NAME and CITY exchanged) imports
// nothing; run afterwards as a stored step it finds the file's columns by
// name and puts them where the dialog lined them up.
TEST_F(MappingDialog, AStoredImportEditedInTheDialogRunsAsLinedUp) {
    MappingFiles mappingFiles;
    const app::Neighbours saved = app::Neighbour();
    app::Neighbours n = saved;
    n.files = &mappingFiles;
    app::InstallNeighbours(n);
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Run([&](HWND d) {
        Drag(d, DL_BEGINDRAG, 1);
        Drag(d, DL_DRAGGING, 0);
        Drag(d, DL_DROPPED, -1);
    }), DialogStep::Press(IDOK)});
    EXPECT_EQ(transfer::ImportEditInDialog(doc, params.get()), 1);
    ASSERT_EQ(params->map.count, 4);
    EXPECT_EQ(params->map.options, 1u) << "mode 1 adds the records";
    EXPECT_EQ(params->map.entries[0].targetId, MakeFieldId(1, 2));
    EXPECT_EQ(params->sourceTable.fieldCount, 4);

    // Cancel leaves the record as it was.
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Run([&](HWND d) {
        SendMessageA(d, WM_COMMAND, files::kMapUnmapAll, 0);
    }), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(transfer::ImportEditInDialog(doc, params.get()), 0);
    EXPECT_EQ(params->map.entries[0].flags, schemaops::kEntryUsed);
    app::InstallNeighbours(saved);

    transfer::CopyCounts counts;
    ASSERT_EQ(transfer::ImportRecords(doc, params.get(), 0, &counts), 1);
    EXPECT_EQ(counts.inserted, 3u);
    const std::string dbf = doc->tables[0]->fileName;
    Close(doc);
    EXPECT_EQ(schema_ops_test::DbfRead(dbf, "print(chr(10).join('%s|%s' % (r['NAME'].strip(), r['CITY'].strip()) "
                                            "for r in t))"),
              "Ann \"Quick\" Lee|Paris, France\nBob|Oslo\nCy|Lima\n");
}

// The Import command's path for a file chosen: lined up in the dialog
// (CITY dragged onto NAME) and imported at once; Cancel imports nothing.
TEST_F(MappingDialog, AChosenFileIsLinedUpAndImported) {
    MappingFiles mappingFiles;
    const app::Neighbours saved = app::Neighbour();
    app::Neighbours n = saved;
    n.files = &mappingFiles;
    app::InstallNeighbours(n);
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(transfer::ImportChosenFile(doc, params.get()), 0);
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Run([&](HWND d) {
        Drag(d, DL_BEGINDRAG, 0);
        Drag(d, DL_DRAGGING, 1);
        Drag(d, DL_DROPPED, 1);
    }), DialogStep::Press(IDOK)});
    transfer::CopyCounts counts;
    EXPECT_EQ(transfer::ImportChosenFile(doc, params.get(), &counts), 1);
    app::InstallNeighbours(saved);
    EXPECT_EQ(counts.inserted, 3u);
    const std::string dbf = doc->tables[0]->fileName;
    Close(doc);
    EXPECT_EQ(schema_ops_test::DbfRead(dbf, "print(chr(10).join('%s|%s' % (r['NAME'].strip(), r['CITY'].strip()) "
                                            "for r in t))"),
              "Ann \"Quick\" Lee|Paris, France\nBob|Oslo\nCy|Lima\n");
}

// File > Import: the open dialog names a file divided by semicolons, the
// delimiter dialog starts on the semicolon the file uses, the mapping dialog
// lines it up (CITY dragged onto NAME) and the records go in, as
// python3-dbf reads them. A cancelled open dialog imports nothing.
TEST_F(MappingDialog, TheImportCommandPicksLaysOutLinesUpAndImports) {
    const std::string semicolons = data + "/people_sc.txt";
    std::ofstream(data + "/writer_sc.py") << std::string(kCsvWriter).replace(
        std::string(kCsvWriter).find("quoting="), 8, "delimiter=';', quoting=");
    ASSERT_EQ(test_pictures::CommandOutput(std::string(kPython) + " " + data + "/writer_sc.py " + semicolons + " 2>&1"),
              "");
    std::vector<int> typeOfEntry;
    docopen::DataSourceFilter(&typeOfEntry);
    int delimitedEntry = -1;
    for (size_t i = 0; i < typeOfEntry.size(); ++i)
        if (delimitedEntry < 0 && app::Engine().types[typeOfEntry[i]].typeCode == kDelimitedCode)
            delimitedEntry = static_cast<int>(i);
    ASSERT_GE(delimitedEntry, 0);
    // The name's extension wins over an entry that does not take it.
    const std::string filter = docopen::DataSourceFilter(nullptr);
    const int delimitedType = typeOfEntry[static_cast<size_t>(delimitedEntry)];
    for (size_t entry = 0; entry < typeOfEntry.size(); ++entry)
        EXPECT_EQ(transfer::ImportTypeOfChoice(filter, typeOfEntry, entry, csv.c_str()), delimitedType) << entry;
    EXPECT_EQ(transfer::ImportTypeOfChoice(filter, typeOfEntry, typeOfEntry.size(), csv.c_str()), -1);
    const std::string noExtension = data + "/people";
    EXPECT_EQ(transfer::ImportTypeOfChoice(filter, typeOfEntry, 0, noExtension.c_str()), typeOfEntry[0]);

    MappingFiles mappingFiles;
    const app::Neighbours saved = app::Neighbour();
    app::Neighbours n = saved;
    n.files = &mappingFiles;
    app::InstallNeighbours(n);
    transfer::InstallImportSourcePicker(&transfer::ImportPickSource);
    transfer::TransferServicesImpl services;
    constexpr int kFileName = 1152, kFileType = 1136;

    platform::AnswerDialog(FILEOPENORD, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(services.TblImport(nullptr, 1), 0);

    // A macro step's settings that name no file yet: the user picks one
    // first; the record takes the choice and nothing is imported.
    auto stepSettings = transfer::ImportParamsCreate(doc->segment);
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Select(kFileType, delimitedEntry),
                                         DialogStep::SetText(kFileName, semicolons), DialogStep::Press(IDOK)});
    platform::AnswerDialog(IDD_DELIMITER, {DialogStep::Press(IDOK)});
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Press(IDOK)});
    EXPECT_EQ(services.TblImport(stepSettings.get(), 1), 1);
    EXPECT_STREQ(transfer::ImportParamsPath(stepSettings.get()), semicolons.c_str());
    transfer::ImportParamsFree(std::move(stepSettings));

    bool semicolonProposed = false;
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Select(kFileType, delimitedEntry),
                                         DialogStep::SetText(kFileName, semicolons), DialogStep::Press(IDOK)});
    platform::AnswerDialog(IDD_DELIMITER, {DialogStep::Run([&](HWND d) {
        semicolonProposed = IsDlgButtonChecked(d, files::kDelimiterSemicolon) == BST_CHECKED;
    }), DialogStep::Press(IDOK)});
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Run([&](HWND d) {
        Drag(d, DL_BEGINDRAG, 0);
        Drag(d, DL_DRAGGING, 1);
        Drag(d, DL_DROPPED, 1);
    }), DialogStep::Press(IDOK)});
    EXPECT_EQ(services.TblImport(nullptr, 1), 1);
    transfer::InstallImportSourcePicker(nullptr);
    app::InstallNeighbours(saved);
    EXPECT_TRUE(semicolonProposed);
    const std::string dbf = doc->tables[0]->fileName;
    Close(doc);
    EXPECT_EQ(schema_ops_test::DbfRead(dbf, "print(chr(10).join('%s|%s|%s' % (r['NAME'].strip(), r['CITY'].strip(), "
                                            "r['AMOUNT']) for r in t))"),
              "Ann \"Quick\" Lee|Paris, France|12.5\nBob|Oslo|-3.25\nCy|Lima|1000.01\n");
}

// The layout asked of a chosen file goes by its type's text kind: the
// layout dialog for fixed-length text (Cancel gives up the pick and leaves
// no layout), nothing for a dBASE table.
TEST_F(MappingDialog, OnlyTextFilesAreAskedTheirLayout) {
    int fixedType = -1, dbaseType = -1;
    for (uint32_t i = 0; i < app::Engine().typeCount; ++i) {
        const DataSourceTypeRecord& type = app::Engine().types[i];
        if (fixedType < 0 && type.textFileKind == 1) fixedType = static_cast<int>(i);
        if (dbaseType < 0 && type.typeCode == kDbase4Code) dbaseType = static_cast<int>(i);
    }
    ASSERT_GE(fixedType, 0);
    ASSERT_GE(dbaseType, 0);
    transfer::TransferLocation where;
    transfer::FormatOptions format;
    ASSERT_TRUE(transfer::ImportLocationFor(fixedType, csv.c_str(), &where));
    platform::AnswerDialog(IDD_FIXED_LAYOUT, {DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(transfer::ImportAskTextLayout(where, &format));
    EXPECT_EQ(format.fixedFields, nullptr);
    EXPECT_EQ(format.fixedCount, 0u);
    platform::ClearDialogAnswers();
    ASSERT_TRUE(transfer::ImportLocationFor(dbaseType, doc->tables[0]->fileName, &where));
    EXPECT_EQ(where.typeCode, kDbase4Code);
    EXPECT_TRUE(transfer::ImportAskTextLayout(where, &format));
    EXPECT_TRUE(platform::DialogsShown().empty());
    EXPECT_FALSE(transfer::ImportLocationFor(static_cast<int>(app::Engine().typeCount), csv.c_str(), &where));
}

// File > Import of a fixed-length text file: the layout dialog takes the
// columns from the file's first line, the mapping dialog lines them up by
// position, and python3-dbf reads the imported rows (the names line is not
// a record).
TEST_F(MappingDialog, AFixedLengthFileImportsWithTheLayoutOfItsFirstLine) {
    const std::string fixed = data + "/people_fixed.txt";
    std::ofstream(fixed) << "NAME      CITY      AMOUNT    \r\n"
                            "Ann       Paris     12.5      \r\n"
                            "Bob       Oslo      -3.25     \r\n"
                            "Cy        Lima      1000.01   \r\n";
    std::vector<int> typeOfEntry;
    docopen::DataSourceFilter(&typeOfEntry);
    int fixedEntry = -1;
    for (size_t i = 0; i < typeOfEntry.size(); ++i)
        if (fixedEntry < 0 && app::Engine().types[typeOfEntry[i]].textFileKind == 1) fixedEntry = static_cast<int>(i);
    ASSERT_GE(fixedEntry, 0);
    MappingFiles mappingFiles;
    const app::Neighbours saved = app::Neighbour();
    app::Neighbours n = saved;
    n.files = &mappingFiles;
    app::InstallNeighbours(n);
    transfer::InstallImportSourcePicker(&transfer::ImportPickSource);
    transfer::TransferServicesImpl services;
    constexpr int kFileName = 1152, kFileType = 1136;
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Select(kFileType, fixedEntry), DialogStep::SetText(kFileName, fixed),
                                         DialogStep::Press(IDOK)});
    platform::AnswerDialog(IDD_FIXED_LAYOUT, {DialogStep::Check(files::kNamesLineBox, BST_CHECKED), DialogStep::Press(IDOK)});
    platform::AnswerDialog(files::kMappingTemplate, {DialogStep::Press(IDOK)});
    EXPECT_EQ(services.TblImport(nullptr, 1), 1);
    transfer::InstallImportSourcePicker(nullptr);
    app::InstallNeighbours(saved);
    const std::string dbf = doc->tables[0]->fileName;
    Close(doc);
    EXPECT_EQ(schema_ops_test::DbfRead(dbf, "print(chr(10).join('%s|%s|%s' % (r['NAME'].strip(), r['CITY'].strip(), "
                                            "r['AMOUNT']) for r in t))"),
              "Ann|Paris|12.5\nBob|Oslo|-3.25\nCy|Lima|1000.01\n");
}

}  // namespace
