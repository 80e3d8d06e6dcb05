// Peer: a table written by python3-dbf (text, number, memo, date and
// logical fields, one memo longer than the 256 characters of a formatted
// value) shown in a worksheet through the program's found-set cells over the
// real engine:
// every cell's text, record by record, equals python3-dbfread's value, and
// a typed value is stored into its record.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "current_record.h"
#include "dialog_runners.h"
#include "editing.h"
#include "engine_table_fixture.h"
#include "found_set_cells.h"
#include "found_set_source.h"
#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "linked_engine.h"
#include "neighbours.h"
#include "open_document.h"
#include "VLMRES_ids.h"
#include "platform/win_dataobject.h"
#include "ole_drag_request.h"
#include "platform/display.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "platform/win_metafile.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_clipboard.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "program_engine.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "status_view_source.h"
#include "model/view_records.h"
#include "screen_units.h"
#include "table_helpers.h"
#include "table_open.h"
#include "view_context.h"
#include "view_objects.h"

namespace {

constexpr int kRecords = 200;
constexpr int kLongMemoRecord = 7;  // 1-based

constexpr char kWriter[] = R"(import datetime, dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(20); QTY N(6,0); NOTES M; DUE D; PAID L', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for i in range(1, int(sys.argv[2]) + 1):
    notes = ' '.join('word%d' % w for w in range(60)) if i == int(sys.argv[3]) else 'note %d' % i
    t.append(('Name %d' % i, i * 3, notes, datetime.date(2024, 1 + i % 12, 1 + i % 28), i % 3 == 0))
t.close()
)";

// The values as the columns' default formats show them: dates month/day/year
// without leading zeros, logicals Yes and No.
constexpr char kReader[] = R"(import dbfread, sys
for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):
    d = r['DUE']
    print('%s|%s|%s|%s|%s' % (r['NAME'].rstrip(), r['QTY'], r['NOTES'], '%d/%d/%d' % (d.month, d.day, d.year) if d else '',
                              'Yes' if r['PAID'] else 'No'))
)";

// Each record's name and whether python3-dbf finds it marked deleted.
constexpr char kMarks[] = R"(import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    print('%s %s' % (r.name.rstrip(), 'deleted' if dbf.is_deleted(r) else 'kept'))
t.close()
)";

// The first `rows` lines of the painted grid as dbfread's values give them:
// the titles, then name, quantity, date and logical of each record.
std::vector<std::string> Expected(const std::vector<std::string>& values, int rows) {
    std::vector<std::string> lines{"NAME|QTY|DUE|PAID"};
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> fields;
        std::stringstream in(values[static_cast<size_t>(r)]);
        for (std::string f; std::getline(in, f, '|');) fields.push_back(f);
        lines.push_back(fields[0] + "|" + fields[1] + "|" + fields[3] + "|" + fields[4]);
    }
    return lines;
}

// The grid painted through PaintAsObject into a placeable metafile and read
// by wmf2svg: the texts of its first `rows` + 1 lines, each line's texts
// left to right joined by "|".
std::vector<std::string> WmfRows(gridview::GridView* grid, int width, int height, int rows) {
    HDC meta = CreateMetaFileA(nullptr);
    gridview::SetTwipsMapping(meta);
    grid->PaintAsObject(meta);
    HMETAFILE mf = CloseMetaFile(meta);
    std::vector<uint8_t> file = platform::PlaceableHeader(RECT{0, 0, width * 15, height * 15}, 1440);
    const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);
    const std::string base = ::testing::TempDir() + "cells-" + std::to_string(getpid());
    const std::string wmf = base + ".wmf", svg = base + ".svg";
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
    const int status = std::system(("/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null").c_str());
    std::stringstream read;
    read << std::ifstream(svg).rdbuf();
    std::remove(wmf.c_str());
    std::remove(svg.c_str());
    if (status != 0) return {"wmf2svg failed"};
    const std::string text = read.str();
    const std::regex element(
        "<text[^>]*matrix\\([-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ ([-0-9.]+) ([-0-9.]+)\\)\"\\s*>([^<]*)</text>");
    std::map<double, std::map<double, std::string>> lines;  // y, then x
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it)
        lines[std::stod((*it)[2].str())][std::stod((*it)[1].str())] = (*it)[3].str();
    std::vector<std::string> out;
    for (const auto& [y, texts] : lines) {
        if (static_cast<int>(out.size()) > rows) break;
        std::string line;
        for (const auto& [x, t] : texts) line += (line.empty() ? "" : "|") + t;
        out.push_back(line);
    }
    return out;
}

// The engine, a python session and the window the grids live in; a table
// opened as a document's only table, shown by a view with a row of its own.
class WorksheetCellsPeer : public gridtest::EngineTableTest {
protected:
    void SetUp() override {
        if (!debian_python::PythonModuleAvailable("dbf") || !debian_python::PythonModuleAvailable("dbfread"))
            GTEST_SKIP() << "python3-dbf or python3-dbfread missing";
        StartEngine("cells", {{"writer.py", kWriter}, {"reader.py", kReader}, {"marks.py", kMarks}});
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "CellsPeerParent";
        RegisterClassA(&wc);
        parent_ = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                                  nullptr);
    }
    void TearDown() override {
        if (parent_) DestroyWindow(parent_);
        StopEngine();
    }
    // python3-dbf writes `records` records (the memo of record `longMemo` long).
    void Write(const std::string& path, int records, int longMemo) {
        Python({folder_ + "/writer.py", path, std::to_string(records), std::to_string(longMemo)});
    }
    // The records as python3-dbfread reads them, one line each.
    std::vector<std::string> Read(const std::string& path) {
        int status = -1;
        std::vector<std::string> lines = debian_python::CheckerLines(*python_, {folder_ + "/reader.py", path}, &status);
        EXPECT_EQ(status, 0);
        return lines;
    }
    void Open(const std::string& path) {
        EngineTableTest::Open(path, "notes");
        // As a worksheet's view is prepared: no record number of its own.
        browse::ViewSetPendingRecord(-1);
    }

    HWND parent_ = nullptr;
};

TEST_F(WorksheetCellsPeer, EachCellsTextEqualsDbfreadsValue) {
    const std::string path = folder_ + "/NOTES.DBF";
    Write(path, kRecords, kLongMemoRecord);
    const std::vector<std::string> wanted = Read(path);
    ASSERT_EQ(wanted.size(), static_cast<size_t>(kRecords));
    ASSERT_GT(wanted[kLongMemoRecord - 1].size(), 300u) << "the long memo";
    Open(path);
    app::RecPosBuffer* row = row_;
    DocumentRecord* doc = doc_;
    HWND parent = parent_;
    {
        grid::FoundSetRecordSource source(row, 1);
        gridtable::FoundSetCells cells(doc, &source, row);
        const std::vector<std::pair<uint32_t, std::string>> columns{
            {MakeFieldId(1, 1), "NAME"}, {MakeFieldId(1, 2), "QTY"}, {MakeFieldId(1, 3), "NOTES"},
            {MakeFieldId(1, 4), "DUE"}, {MakeFieldId(1, 5), "PAID"}};
        grid::GridSpec definition(columns, grid::ColumnMeasure{}, &source);
        gridview::GridView* grid = gridview::GridHostCreate(parent, definition);
        ASSERT_NE(grid, nullptr);
        grid->SetCellTextSource(&cells);

        std::unique_ptr<grid::VPos> record = grid->RowAxis()->First()->Clone();
        for (int r = 0; r < kRecords; ++r, record->Next()) {
            ASSERT_FALSE(record->AtEnd()) << "record " << r + 1;
            std::string line;
            std::unique_ptr<grid::VPos> column = grid->ColumnAxis()->First()->Clone();
            for (int c = 0; c < 5; ++c, column->Next()) {
                std::string text;
                ASSERT_TRUE(grid->CellText(*column, *record, &text)) << r + 1 << "/" << c;
                line += (c ? "|" : "") + text;
            }
            EXPECT_EQ(line, wanted[static_cast<size_t>(r)]) << "record " << r + 1;
        }
        record->Next();
        EXPECT_TRUE(record->AtEnd()) << "no record after the last";

        // The grid painted as a form's object into a metafile and drawn by
        // libwmf: its texts, row by row, are the titles, then the values.
        if (access("/usr/bin/wmf2svg", X_OK) == 0) {
            const std::vector<std::pair<uint32_t, std::string>> shown{
                {MakeFieldId(1, 1), "NAME"}, {MakeFieldId(1, 2), "QTY"}, {MakeFieldId(1, 4), "DUE"},
                {MakeFieldId(1, 5), "PAID"}};
            grid::GridSpec sheet(shown, grid::ColumnMeasure{}, &source);
            const uint32_t widths[] = {1800, 900, 1500, 900};
            size_t i = 0;
            for (grid::GridItem* item : static_cast<grid::GridListPart*>(sheet.first)->items)
                item->SetExtent(widths[i++]);
            gridview::GridView* painted = gridview::GridHostCreate(parent, sheet);
            ASSERT_NE(painted, nullptr);
            painted->SetCellTextSource(&cells);
            constexpr int kWidth = 400, kHeight = 400;
            SetWindowPos(painted->HostWindow(), nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOMOVE);
            ShowWindow(painted->HostWindow(), SW_SHOW);
            platform::PumpPendingMessages();
            EXPECT_EQ(WmfRows(painted, kWidth, kHeight, 12), Expected(wanted, 12));
            DestroyWindow(painted->HostWindow());
        }

        // A typed quantity is stored into record 5's field and shown there;
        // an editor of its name starts with the name.
        std::unique_ptr<grid::VPos> fifth = grid->RowAxis()->First()->Clone();
        for (int r = 1; r < 5; ++r) fifth->Next();
        std::unique_ptr<grid::VPos> name = grid->ColumnAxis()->First()->Clone();
        std::unique_ptr<grid::VPos> qty = name->Clone();
        qty->Next();
        std::string text;
        EXPECT_TRUE(grid->CellEditText(*name, *fifth, 3, &text));
        EXPECT_EQ(text, "Name 5");
        EXPECT_TRUE(grid->StoreCellText(*qty, *fifth, "42"));
        ASSERT_TRUE(grid->CellText(*qty, *fifth, &text));
        EXPECT_EQ(text, "42");
        uint16_t flags = 0;
        editing::RowCancelEdit(row, &flags);
        DestroyWindow(grid->HostWindow());
    }
}

// Records added in the new row past the last record, over a table with
// records and over an empty one: what is typed there is written when the
// row is left with Enter, which starts another new row; an empty new row
// left adds nothing, and a copy of a record is written as it stands.
// python3-dbfread reads the table afterwards.
TEST_F(WorksheetCellsPeer, TheNewRowAddsWhatIsTypedAndNothingWhenLeftEmpty) {
    for (const uint32_t count : {3u, 0u}) {
        SCOPED_TRACE(count);
        const std::string path = folder_ + "/NEW" + std::to_string(count) + ".DBF";
        Write(path, static_cast<int>(count), 0);
        Open(path);
        {
            grid::FoundSetRecordSource source(row_, 1);
            gridtable::FoundSetCells cells(doc_, &source, row_);
            const std::vector<std::pair<uint32_t, std::string>> columns{{MakeFieldId(1, 1), "NAME"},
                                                                        {MakeFieldId(1, 2), "QTY"}};
            grid::GridSpec definition(columns, grid::ColumnMeasure{}, &source);
            gridview::GridView* grid = gridview::GridHostCreate(parent_, definition);
            ASSERT_NE(grid, nullptr);
            grid->SetCellTextSource(&cells);
            grid::GridBody* body = grid->GridBodyPart();
            grid::GridPart* records = grid->RowAxis();
            auto onNewRow = [&] {
                grid::RecordPos* at = body->CurrentRow() ? body->CurrentRow()->AsRecordPosition() : nullptr;
                return at && at->row && grid->IsNewRecordRow(*at->row);
            };

            // The new record command: the current cell enters the new row at its first column.
            SendMessageA(grid->HostWindow(), WM_COMMAND, gridview::kCommandNewRecord, 0);
            ASSERT_TRUE(onNewRow());
            EXPECT_EQ(body->CurrentRow()->Index(), count);
            EXPECT_EQ(body->CurrentColumn()->Index(), 0u);
            EXPECT_EQ(records->Count(), count + 1);
            std::unique_ptr<grid::VPos> name = body->CurrentColumn()->Clone(), qty = name->Clone();
            qty->Next();
            std::unique_ptr<grid::VPos> typed = body->CurrentRow()->Clone();
            EXPECT_TRUE(grid->StoreCellText(*name, *typed, "Typed"));
            EXPECT_TRUE(grid->StoreCellText(*qty, *typed, "77"));
            std::string text;
            EXPECT_TRUE(grid->CellText(*name, *typed, &text));
            EXPECT_EQ(text, "Typed");

            // Enter writes it; another new row follows, which Enter leaves
            // new and empty.
            for (int enter = 0; enter < 2; ++enter) {
                EXPECT_TRUE(grid->LeaveRecordAndContinue()) << enter;
                EXPECT_TRUE(onNewRow()) << enter;
                EXPECT_EQ(body->CurrentRow()->Index(), count + 1) << enter;
                EXPECT_EQ(records->Count(), count + 2) << enter;
            }
            EXPECT_TRUE(grid->CellText(*name, *typed, &text));
            EXPECT_EQ(text, "Typed") << "the written record in its row";

            // Going to the first record gives the empty new row up.
            std::unique_ptr<grid::VPos> first = records->First()->Clone();
            ASSERT_TRUE(grid->SetCurrentCell(grid->CurrentBody(), *qty, *first, 0, 0));
            EXPECT_EQ(records->Count(), count + 1);
            std::unique_ptr<grid::VPos> walk = records->First()->Clone();
            for (uint32_t r = 0; r <= count; ++r) walk->Next();
            EXPECT_TRUE(walk->AtEnd()) << "no row after the written record";

            // Escape gives up what the record holds pending; on a new row
            // the row goes with it and the current cell moves up.
            const std::string firstName = count ? "Name 1" : "Typed";
            EXPECT_TRUE(grid->StoreCellText(*name, *first, "Changed"));
            SendMessageA(grid->HostWindow(), WM_CHAR, VK_ESCAPE, 0);
            EXPECT_TRUE(grid->CellText(*name, *first, &text));
            EXPECT_EQ(text, firstName);
            SendMessageA(grid->HostWindow(), WM_COMMAND, gridview::kCommandNewRecord, 0);
            ASSERT_TRUE(onNewRow());
            EXPECT_TRUE(grid->StoreCellText(*name, *body->CurrentRow(), "Dropped"));
            SendMessageA(grid->HostWindow(), WM_CHAR, VK_ESCAPE, 0);
            EXPECT_FALSE(onNewRow());
            EXPECT_EQ(body->CurrentRow()->Index(), count);
            EXPECT_EQ(records->Count(), count + 1);
            first = records->First()->Clone();
            ASSERT_TRUE(grid->SetCurrentCell(grid->CurrentBody(), *qty, *first, 0, 0));

            // A copy of the first record is written though nothing was typed.
            SendMessageA(grid->HostWindow(), WM_COMMAND, gridview::kCommandDuplicateRecord, 0);
            ASSERT_TRUE(onNewRow());
            EXPECT_TRUE(grid->CellText(*name, *body->CurrentRow(), &text));
            EXPECT_EQ(text, count ? "Name 1" : "Typed");
            first = records->First()->Clone();
            ASSERT_TRUE(grid->SetCurrentCell(grid->CurrentBody(), *name, *first, 0, 0));
            EXPECT_EQ(records->Count(), count + 2);
            DestroyWindow(grid->HostWindow());
        }
        Close();
        const std::vector<std::string> read = Read(path);
        ASSERT_EQ(read.size(), count + 2);
        EXPECT_EQ(read[count], "Typed|77|None||No");
        EXPECT_EQ(read[count + 1], count ? "Name 1|3|note 1|2/2/2024|No" : "Typed|77|None||No");
    }
}

// The user's answer to the question before records are deleted.
class AnsweredCells : public gridtable::FoundSetCells {
public:
    using FoundSetCells::FoundSetCells;
    bool ConfirmDeleteRecords() override {
        ++asked;
        return yes;
    }
    bool ConfirmDeleteFoundSet() override {
        ++askedAll;
        return yesAll;
    }
    bool yes = false, yesAll = false;
    int asked = 0, askedAll = 0;
};

TEST_F(WorksheetCellsPeer, DeletingRemovesTheSelectedRowsRecordsOnlyAfterYes) {
    const std::string path = folder_ + "/GONE.DBF";
    Write(path, 6, 0);
    Open(path);
    {
        grid::FoundSetRecordSource source(row_, 1);
        AnsweredCells cells(doc_, &source, row_);
        const std::vector<std::pair<uint32_t, std::string>> columns{{MakeFieldId(1, 1), "NAME"}};
        grid::GridSpec definition(columns, grid::ColumnMeasure{}, &source);
        gridview::GridView* grid = gridview::GridHostCreate(parent_, definition);
        ASSERT_NE(grid, nullptr);
        grid->SetCellTextSource(&cells);
        grid::GridBody* body = grid->GridBodyPart();
        grid::GridPart* records = grid->RowAxis();
        auto rowAt = [&](uint32_t index) {
            std::unique_ptr<grid::VPos> at = records->First()->Clone();
            if (index) at->SkipForward(index);
            return at;
        };
        auto currentName = [&] {
            std::string text;
            EXPECT_TRUE(grid->CellText(*body->CurrentColumn(), *body->CurrentRow(), &text));
            return text;
        };
        const std::unique_ptr<grid::VPos> name = grid->ColumnAxis()->First()->Clone();
        ASSERT_TRUE(grid->SetCurrentCell(grid->CurrentBody(), *name, *rowAt(1), 0, 0));

        // Rows 2 to 4 selected: No keeps them, Yes deletes the three.
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(yes);
            records->selection.Set(rowAt(1).get(), rowAt(3).get());
            cells.yes = yes;
            EXPECT_EQ(grid->DeleteRecords(false, false), yes);
            EXPECT_EQ(records->Count(), yes ? 3u : 6u);
        }
        EXPECT_EQ(cells.asked, 2);
        EXPECT_EQ(body->CurrentRow()->Index(), 1u);
        EXPECT_EQ(currentName(), "Name 5") << "the record after the deleted ones";

        // Without selected rows the command deletes the current cell's
        // record; the last one gone, the cell moves up to the new last.
        ASSERT_TRUE(grid->SetCurrentCell(grid->CurrentBody(), *name, *rowAt(2), 0, 0));
        EXPECT_TRUE(grid->CanDeleteRecords());
        SendMessageA(grid->HostWindow(), WM_COMMAND, gridview::kCommandDeleteRecord, 0);
        EXPECT_EQ(cells.asked, 3);
        EXPECT_EQ(records->Count(), 2u);
        EXPECT_EQ(currentName(), "Name 5");

        // A new row alone is given up, nothing asked.
        SendMessageA(grid->HostWindow(), WM_COMMAND, gridview::kCommandNewRecord, 0);
        EXPECT_EQ(records->Count(), 3u);
        EXPECT_FALSE(grid->DeleteRecords(false, false));
        EXPECT_EQ(cells.asked, 3);
        EXPECT_EQ(records->Count(), 2u);
        DestroyWindow(grid->HostWindow());
    }
    Close();
    int status = -1;
    const std::vector<std::string> marks =
        debian_python::CheckerLines(*python_, {folder_ + "/marks.py", path}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(marks, (std::vector<std::string>{"Name 1 kept", "Name 2 deleted", "Name 3 deleted", "Name 4 deleted",
                                               "Name 5 kept", "Name 6 deleted"}));
}

// The number entry runs for real, answered by the steps a test gives it.
class NumberEntryRuns : public app::DialogKitServices {
public:
    INT_PTR DlgBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param) override {
        return ::DlgBoxParam(instance, MAKEINTRESOURCE(templateId), owner, proc, param);
    }
};

TEST_F(WorksheetCellsPeer, GoToRecordMovesThereAndTheFoundSetGoesOnlyAfterYes) {
    using platform::DialogStep;
    constexpr int kGoToRecord = 32700, kNumberField = 101;
    const std::string path = folder_ + "/GOTO.DBF";
    Write(path, 5, 0);
    Open(path);
    views::LayoutRecord layout;
    layout.kind = views::kKindGrid;
    app::CurrentView().layout = &layout;
    NumberEntryRuns dialogs;
    const app::Neighbours kept = app::Neighbour();
    app::Neighbours n = kept;
    n.dialogs = &dialogs;
    app::InstallNeighbours(n);
    {
        grid::FoundSetRecordSource source(row_, 1);
        AnsweredCells cells(doc_, &source, row_);
        const std::vector<std::pair<uint32_t, std::string>> columns{{MakeFieldId(1, 1), "NAME"}};
        grid::GridSpec definition(columns, grid::ColumnMeasure{}, &source);
        gridview::GridView* grid = gridview::GridHostCreate(parent_, definition);
        ASSERT_NE(grid, nullptr);
        grid->SetCellTextSource(&cells);
        grid::GridBody* body = grid->GridBodyPart();
        grid::GridPart* records = grid->RowAxis();
        browse::BrowseStatusSource status;
        auto currentName = [&] {
            std::string text;
            if (body->CurrentRow()) {
                EXPECT_TRUE(grid->CellText(*body->CurrentColumn(), *body->CurrentRow(), &text));
            }
            return text;
        };
        auto goTo = [&](std::vector<DialogStep> steps) {
            platform::AnswerDialog(kGoToRecord, std::move(steps));
            SendMessageA(grid->HostWindow(), WM_COMMAND, gridview::kCommandGoToRecord, 0);
        };

        EXPECT_EQ(status.RecordNumber(), 1) << "a fresh worksheet stands on its first record";
        goTo({DialogStep::SetText(kNumberField, "4"), DialogStep::Press(IDOK)});
        EXPECT_EQ(currentName(), "Name 4");
        EXPECT_EQ(grid->CurrentBody()->RowHeader()->FirstVisible()->Index(), 3u) << "the record is the first row shown";
        EXPECT_EQ(status.RecordNumber(), 4) << "the status bar numbers the worksheet's row";
        goTo({DialogStep::Press(IDCANCEL)});
        EXPECT_EQ(currentName(), "Name 4") << "cancelled";
        for (const int32_t outside : {0, 6, -1}) {
            EXPECT_FALSE(grid->GoToRecord(outside)) << outside;
            EXPECT_EQ(currentName(), "Name 4") << outside;
        }
        EXPECT_TRUE(grid->GoToRecord(1));
        EXPECT_EQ(status.RecordNumber(), 1);

        // Every record of the found set: No keeps them, Yes deletes them all.
        SendMessageA(grid->HostWindow(), WM_COMMAND, gridview::kCommandDeleteFoundSet, 0);
        EXPECT_EQ(cells.askedAll, 1);
        EXPECT_EQ(records->Count(), 5u);
        EXPECT_EQ(currentName(), "Name 1");
        cells.yesAll = true;
        EXPECT_TRUE(grid->DeleteAllRecords(false));
        EXPECT_EQ(cells.askedAll, 2);
        EXPECT_TRUE(records->First()->AtEnd()) << "no row is left";
        EXPECT_EQ(body->CurrentRow(), nullptr);
        EXPECT_EQ(status.RecordNumber(), -1) << "no record is left";
        DestroyWindow(grid->HostWindow());
    }
    app::InstallNeighbours(kept);
    Close();
    int status = -1;
    const std::vector<std::string> marks =
        debian_python::CheckerLines(*python_, {folder_ + "/marks.py", path}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(marks, (std::vector<std::string>{"Name 1 deleted", "Name 2 deleted", "Name 3 deleted", "Name 4 deleted",
                                               "Name 5 deleted"}));
}

}  // namespace

namespace {

// A worksheet of NAME, QTY and DUE over the open table's found set.
struct NameQtyDueSheet {
    NameQtyDueSheet(DocumentRecord* doc, app::RecPosBuffer* row, HWND parent)
        : source(row, 1), cells(doc, &source, row), definition(kColumns, grid::ColumnMeasure{}, &source) {
        grid = gridview::GridHostCreate(parent, definition);
        if (grid) grid->SetCellTextSource(&cells);
    }
    ~NameQtyDueSheet() {
        if (grid) DestroyWindow(grid->HostWindow());
    }
    inline static const std::vector<std::pair<uint32_t, std::string>> kColumns{
        {MakeFieldId(1, 1), "NAME"}, {MakeFieldId(1, 2), "QTY"}, {MakeFieldId(1, 4), "DUE"}};
    grid::FoundSetRecordSource source;
    gridtable::FoundSetCells cells;
    grid::GridSpec definition;
    gridview::GridView* grid = nullptr;
};

// The entry `index` steps from the first of `part`.
std::unique_ptr<grid::VPos> At(grid::GridPart* part, uint32_t index) {
    std::unique_ptr<grid::VPos> p = part->First()->Clone();
    if (index) p->SkipForward(index);
    return p;
}

// Copy, cut and clear of selected cells without an open editor: the texts
// go to the clipboard a tab between cells and "\r\n" after each row, and
// cleared cells are written empty, as python3-dbfread then reads them.
TEST_F(WorksheetCellsPeer, CopyCutAndClearWorkOnTheSelectedCells) {
    const std::string path = folder_ + "/CLIP.DBF";
    Write(path, 4, 0);
    Open(path);
    {
        NameQtyDueSheet sheet(doc_, row_, parent_);
        gridview::GridView* grid = sheet.grid;
        ASSERT_NE(grid, nullptr);
        platform::ResetClipboard();
        struct Case {
            int command;
            uint32_t column0, row0, column1, row1;  // given the wrong way round in one case
            const char* clipboard;                  // what the clipboard holds afterwards
        };
        const Case kCases[] = {
            {gridview::kCommandCopy, 0, 1, 1, 2, "Name 2\t6\r\nName 3\t9\r\n"},
            {gridview::kCommandCut, 2, 0, 1, 0, "3\t2/2/2024\r\n"},
            {gridview::kCommandClear, 0, 3, 0, 3, "3\t2/2/2024\r\n"},
        };
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.command);
            grid->GridBodyPart()->SetSelection(At(grid->ColumnAxis(), c.column0).get(), At(grid->RowAxis(), c.row0).get(),
                                               At(grid->ColumnAxis(), c.column1).get(),
                                               At(grid->RowAxis(), c.row1).get());
            EXPECT_EQ(SendMessageA(grid->HostWindow(), WM_COMMAND, static_cast<WPARAM>(c.command), 0), 1);
            EXPECT_EQ(platform::ClipboardText(grid->HostWindow()), c.clipboard);
        }
        platform::ResetClipboard();
    }
    Close();
    EXPECT_EQ(Read(path), (std::vector<std::string>{"Name 1|None|note 1||No", "Name 2|6|note 2|3/3/2024|No",
                                                    "Name 3|9|note 3|4/4/2024|Yes", "|12|note 4|5/5/2024|No"}));
}

// The clipboard holds `text` as CF_TEXT.
void PutText(HWND owner, const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

// The view's mode word as the record layer reads it: the instance's own.
struct ViewModeOf : app::ViewsServices {
    uint32_t ViewModeWord(const void* view) override {
        return view ? static_cast<const views::ViewInstance*>(view)->mode : 0;
    }
};

// Today as month/day/year without leading zeros.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
           std::to_string(local.tm_year + 1900);
}

// A pasted table taken back by Undo leaves its records as they were, and
// today's date goes into a date cell (whole, replacing what an open editor
// held) but not into a number, nor the time into a date: python3-dbfread
// reads exactly that.
TEST_F(WorksheetCellsPeer, UndoTakesAPasteBackAndTodayGoesIntoADateCell) {
    const std::string path = folder_ + "/UNDO.DBF";
    Write(path, 4, 0);
    Open(path);
    const std::string today = Today();
    {
        NameQtyDueSheet sheet(doc_, row_, parent_);
        gridview::GridView* grid = sheet.grid;
        ASSERT_NE(grid, nullptr);
        auto cell = [&](uint32_t column, uint32_t row) {
            std::string text;
            EXPECT_TRUE(grid->CellText(*At(grid->ColumnAxis(), column), *At(grid->RowAxis(), row), &text));
            return text;
        };
        auto goTo = [&](uint32_t column, uint32_t row) {
            ASSERT_TRUE(grid->SetCurrentCell(grid->CurrentBody(), *At(grid->ColumnAxis(), column),
                                             *At(grid->RowAxis(), row), 0, 0));
        };
        auto command = [&](int id) { return SendMessageA(grid->HostWindow(), WM_COMMAND, static_cast<WPARAM>(id), 0); };

        goTo(0, 1);
        PutText(grid->HostWindow(), "Lyon\t70\r\nParis\t80\r\n");
        EXPECT_EQ(command(gridview::kCommandPaste), 1);
        EXPECT_EQ(cell(0, 1) + "|" + cell(1, 1) + "|" + cell(0, 2) + "|" + cell(1, 2), "Lyon|70|Paris|80");
        ASSERT_TRUE(grid->CanUndo());
        EXPECT_EQ(command(gridview::kCommandUndo), 1);
        EXPECT_EQ(cell(0, 1) + "|" + cell(1, 1) + "|" + cell(0, 2) + "|" + cell(1, 2), "Name 2|6|Name 3|9");
        EXPECT_FALSE(grid->CanUndo());

        // Without an editor the value is the cell's; what a field cannot
        // take leaves it as it was.
        goTo(2, 0);
        EXPECT_TRUE(grid->CanInsertCurrentValue(gridview::kCommandInsertDate));
        EXPECT_FALSE(grid->CanInsertCurrentValue(gridview::kCommandInsertTime)) << "no time into a date";
        EXPECT_EQ(command(gridview::kCommandInsertTime), 1);
        EXPECT_EQ(cell(2, 0), "2/2/2024");
        EXPECT_EQ(command(gridview::kCommandInsertDate), 1);
        EXPECT_EQ(cell(2, 0), today);
        goTo(1, 0);
        EXPECT_FALSE(grid->CanInsertCurrentValue(gridview::kCommandInsertDate)) << "no date into a number";
        EXPECT_FALSE(grid->InsertCurrentValue(gridview::kCommandInsertDate));

        // In an open editor the date replaces all that was typed.
        goTo(2, 2);
        ASSERT_TRUE(grid->BeginCellEdit(3, '9'));
        ASSERT_NE(grid->cellEditor, nullptr);
        EXPECT_EQ(command(gridview::kCommandInsertDate), 1);
        char typed[64] = {};
        GetWindowTextA(grid->cellEditor, typed, sizeof typed);
        EXPECT_EQ(std::string(typed), today);
        EXPECT_TRUE(grid->EndCellEdit(false));
        goTo(0, 3);

        // In find mode the cells are find requests: with none typed (no
        // fourth request) nothing typed, inserted, pasted or cleared reaches
        // a record.
        ViewModeOf modes;
        const app::Neighbours kept = app::Neighbour();
        app::Neighbours n = kept;
        n.views = &modes;
        app::InstallNeighbours(n);
        view_.mode |= views::kViewModeFind;
        EXPECT_TRUE(grid->InFindRequests());
        EXPECT_FALSE(grid->BeginCellEdit(3, 'X'));
        EXPECT_FALSE(grid->InsertCurrentValue(gridview::kCommandInsertDate));
        EXPECT_FALSE(grid->StoreCellText(*At(grid->ColumnAxis(), 0), *At(grid->RowAxis(), 3), "X"));
        EXPECT_FALSE(grid->ClearSelectedCells());
        view_.mode &= static_cast<uint16_t>(~views::kViewModeFind);
        app::InstallNeighbours(kept);
    }
    Close();
    EXPECT_EQ(Read(path), (std::vector<std::string>{"Name 1|3|note 1|" + today + "|No", "Name 2|6|note 2|3/3/2024|No",
                                                    "Name 3|9|note 3|" + today + "|Yes", "Name 4|12|note 4|5/5/2024|No"}));
}

// Text dragged from another program: a data object that gives its CF_TEXT
// as a new block on each request.
struct DraggedText : IDataObject {
    std::string text;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format->cfFormat != CF_TEXT) return DV_E_FORMATETC;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return S_OK; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
};

// Text dropped on a cell is pasted there (several rows after the user's
// yes), only where its record and the ones after it take every row; No, or
// a cell too near the end, stores nothing. python3-dbfread reads the rest.
TEST_F(WorksheetCellsPeer, TextDroppedOnACellIsPastedWhereItsRowsFit) {
    using platform::DialogStep;
    const std::string path = folder_ + "/DROP.DBF";
    Write(path, 4, 0);
    Open(path);
    {
        grid::FoundSetRecordSource source(row_, 1);
        gridtable::FoundSetCells cells(doc_, &source, row_);
        const std::vector<std::pair<uint32_t, std::string>> columns{{MakeFieldId(1, 1), "NAME"},
                                                                     {MakeFieldId(1, 2), "QTY"}};
        grid::GridSpec definition(columns, grid::ColumnMeasure{}, &source);
        gridview::GridView* grid = gridview::GridHostCreate(parent_, definition);
        ASSERT_NE(grid, nullptr);
        grid->SetCellTextSource(&cells);
        // Room for every row.
        MoveWindow(grid->HostWindow(), 0, 0, 600, 400, TRUE);
        const RECT body = grid->Body(gridview::kBodyTopLeft)->Rect();
        const int rowHeight = static_cast<int>(static_cast<grid::GridRecordPart*>(grid->RowAxis())->RowExtent()) /
                              grid->PixelTwips();
        ASSERT_GT(rowHeight, 0);
        DraggedText dragged;
        auto drag = [&](uint32_t operation, int row) {
            POINT at{body.left + 5, body.top + row * rowHeight + rowHeight / 2};
            ClientToScreen(grid->HostWindow(), &at);
            views::OleDragRequest request;
            request.operation = operation;
            request.x = at.x;
            request.y = at.y;
            request.data = operation == views::kOleDragEnter || operation == views::kOleDragDrop ? &dragged : nullptr;
            return SendMessageA(grid->HostWindow(), views::kMsgOleDrag, 0, reinterpret_cast<LPARAM>(&request));
        };
        struct Case {
            const char* what;
            const char* text;
            int row;
            bool yes;
            int effect;  // of entering, moving and dropping
        } cases[] = {
            {"two rows over the last record", "Lyon\t70\r\nParis\t80\r\n", 3, true, 0},
            {"two rows, No to the question", "Lyon\t70\r\nParis\t80\r\n", 2, false, 1},
            {"two rows, Yes", "Lyon\t70\r\nParis\t80\r\n", 2, true, 1},
            {"one row, no question", "Nice\t5", 0, false, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            dragged.text = c.text;
            platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(c.yes ? IDYES : IDNO)});
            EXPECT_EQ(drag(views::kOleDragEnter, c.row), c.effect);
            EXPECT_EQ(drag(views::kOleDragOver, c.row), c.effect);
            EXPECT_EQ(drag(views::kOleDragDrop, c.row) != 0, c.effect != 0 && (c.yes || std::string(c.text).find('\n') == std::string::npos));
            EXPECT_EQ(drag(views::kOleDragOver, c.row), 0) << "nothing is dragged after the drop";
            platform::ClearDialogAnswers();
        }
        grid->SetCurrentCell(grid->CurrentBody(), *grid->ColumnAxis()->First(), *grid->RowAxis()->First(), 0, 0);
        DestroyWindow(grid->HostWindow());
    }
    Close();
    EXPECT_EQ(Read(path), (std::vector<std::string>{"Nice|5|note 1|2/2/2024|No", "Name 2|6|note 2|3/3/2024|No",
                                                    "Lyon|70|note 3|4/4/2024|Yes", "Paris|80|note 4|5/5/2024|No"}));
}

}  // namespace
