// Peer: python3-olefile reads the table objects of a saved worksheet, and a
// checker written from the stored form of grids and object records (not
// from this code) finds each object's own grid right after the object head
// and its common part right after the grid. A worksheet changed in a view
// pane is saved as the pane shows it.
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "grid_definition.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "grid_view_window.h"
#include "neighbours.h"
#include "rec_navigation.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "platform/testing/test_paths.h"
#include "sections_fixture.h"
#include "table_object.h"

using namespace sections_test;

namespace {

// The checker's report on a saved document, one line a record.
std::vector<std::string> RunChecker(const std::string& path) {
    // One interpreter session is kept for the life of the process, so later calls reuse it instead
    // of starting Python again.
    static debian_python::PythonSession python;
    // Starts at -1 so that a run which never reports a status fails the check below, while an exit
    // status of 0 passes. The lines are returned either way, so the caller's comparison still
    // shows what was read.
    int status = -1;
    std::vector<std::string> lines =
        debian_python::CheckerLines(python, {test_paths::Path("TABLE_CHECKER"), "read", path}, &status);
    EXPECT_EQ(status, 0);
    return lines;
}

// One expected column: field id, heading text and width in twips. Tests use it both to build a
// worksheet and to compare what comes back, so the order in a vector of these is the column order.
struct Column {
    uint32_t field;
    std::string title;
    uint32_t twips;
};

// Fixture that puts table objects into layouts, shows a layout in a real window and reads grids
// back. Tests that only store a grid never create the pane; Show creates it and Leave detaches it
// from the layout.
class TablePeer : public ViewSections {
protected:
    void SetUp() override {
        ViewSections::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be tested for here before anything is registered on top of a half-made fixture.
        if (HasFatalFailure()) return;
        grid::GridRegisterArchiveClasses();
        gridtable::InstallTableObject();
    }
    void TearDown() override {
        // The window class uses DefWindowProcA, so destroying the window would not reach the grid
        // handler by itself. WM_DESTROY is therefore handed to it first, while the window handle
        // is still valid.
        if (pane_) {
            LRESULT result = 0;
            gridtable::ViewGridHandleMessage(pane_, WM_DESTROY, 0, 0, &result);
            DestroyWindow(pane_);
        }
        // Guarded by the flag because savedNeighbours_ is only value-initialised until Show has
        // run; installing it without a saved table would replace the real one with an empty one.
        if (neighboursSaved_) app::InstallNeighbours(savedNeighbours_);
        gridtable::TableSharedGridRelease();
        ObjRegisterProc(kObjTable, nullptr);
        ViewSections::TearDown();
    }

    // A worksheet of the columns at their widths, rows `rowTwips` high.
    static std::unique_ptr<grid::GridSpec> Sheet(const std::vector<Column>& columns, uint32_t rowTwips,
                                                 const std::string& name) {
        // The constructor takes only ids and titles, so the widths are set afterwards by walking
        // the made items in step with `columns`. This relies on one item for each column, in the
        // same order, since `i` is not checked against the size.
        std::vector<std::pair<uint32_t, std::string>> made;
        for (const Column& c : columns) made.emplace_back(c.field, c.title);
        auto definition = std::make_unique<grid::GridSpec>(made, grid::ColumnMeasure{});
        auto* list = static_cast<grid::GridListPart*>(definition->first);
        size_t i = 0;
        for (grid::GridItem* item : list->items) item->SetExtent(columns[i++].twips);
        // A worksheet's second part is the record part, whose single row item carries the row
        // height. The cast is unchecked, so this helper fits only a definition built from a column
        // list as above.
        static_cast<grid::GridRecordPart*>(definition->second)->rowItem.SetExtent(rowTwips);
        definition->name = name;
        return definition;
    }
    // Creates a table object holding `definition` and adds it to the layout under its root panel.
    // The layout must be locked, and the tests name it in CurrentView first. The assertions return
    // only from this function; the calling test runs on after a failure.
    static void AddTable(LayoutRecord* l, std::unique_ptr<grid::GridSpec> definition, LRect rect) {
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(kObjTable, &t);
        // release() gives up ownership as the grid goes out through the message parameter, so
        // nothing in this function deletes it afterwards, even if the assertion fails.
        ASSERT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(definition.release())), 1);
        // The rectangle has to be set before the slot serves as the template for the layout's
        // object, or the object would not get the requested position.
        t.rect = rect;
        ASSERT_NE(ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root}), 0);
    }
    // Builds the line the checker should print for one table. The layout part is fixed to VIEW/1
    // page 1, so it suits documents where the tested layout is the first. Column {0x30002,
    // "Total", 960} contributes " Total=00030002/960".
    static std::string Expected(int object, const std::vector<Column>& columns, uint32_t rowTwips,
                                const std::string& name, LRect r) {
        std::string line = "table VIEW/1 page 1 object " + std::to_string(object) + ": first 260";
        for (const Column& c : columns) {
            // Eight hex digits and the terminator need 9 bytes, so the buffer holds any 32-bit id.
            char field[16];
            std::snprintf(field, sizeof field, "%08X", c.field);
            line += " " + c.title + "=" + field + "/" + std::to_string(c.twips);
        }
        line += " second 261 row " + std::to_string(rowTwips) + " body 264 cells 0 options 0 0 name " + name;
        line += " rect " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                std::to_string(r.bottom);
        return line;
    }

    // The worksheet layout `h` shown in a view pane: the pane's grid.
    gridview::GridView* Show(HGLOBAL h) {
        // The neighbours are saved only once, before InstallViewGrids replaces them. Saving again
        // on a second Show would record the installed table, and TearDown would then restore the
        // wrong one.
        if (!neighboursSaved_) {
            savedNeighbours_ = app::Neighbour();
            neighboursSaved_ = true;
            gridtable::InstallViewGrids();
        }
        // The window is made once for each test and reused by later Show calls, including those
        // after Leave. Registering the class again in a later test of the same process fails
        // harmlessly, because the name is still registered.
        if (!pane_) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "VlmrTablePeerPane";
            RegisterClassA(&wc);
            pane_ = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 400, nullptr, nullptr,
                                    nullptr, nullptr);
        }
        auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
        // The current view has to name the layout before the size message below, because the
        // handler gets only the window and the message, not the layout.
        app::CurrentView().layout = l;
        app::CurrentView().layoutHandle = h;
        app::CurrentView().document = l->document;
        GlobalUnlock(h);
        LRESULT result = 0;
        // Messages are passed to the handler by hand since the window procedure does not forward
        // them. The grid is asked for only after the pane has been given its size.
        gridtable::ViewGridHandleMessage(pane_, WM_SIZE, 0, MAKELPARAM(640, 400), &result);
        return gridtable::ViewGridOf(pane_);
    }
    // The pane leaves the layout it shows (its grid is dropped).
    void Leave() {
        // The commit comes before WM_DESTROY: it takes the shown grid into the layout, and once
        // the pane has dropped its grid there would be nothing left to take. The window itself
        // stays for the next Show.
        app::Neighbour().grids->GridCommit(pane_, app::kCommitLeave);
        LRESULT result = 0;
        gridtable::ViewGridHandleMessage(pane_, WM_DESTROY, 0, 0, &result);
        // Clears the layout pointer and handle, so that a test may free the layout after leaving
        // without the current view still naming it.
        app::CurrentView() = app::CurrentViewContext{};
    }
    // Flattens a definition's column list into comparable values. A null definition or a missing
    // first part gives an empty vector, and a column with no title reads the same as one with an
    // empty title.
    static std::vector<Column> Columns(const grid::GridSpec* definition) {
        std::vector<Column> out;
        if (!definition || !definition->first) return out;
        for (const grid::GridItem* item : static_cast<const grid::GridListPart*>(definition->first)->items) {
            const std::optional<std::string>* title = item->GetTitle();
            out.push_back({item->GetFieldId(), title && *title ? **title : "", item->GetExtent()});
        }
        return out;
    }
    // Returns the grid of the first table in the layout's object chain, or null if there is none.
    // Objects are linked by index with 0 as the end, and the capacity test keeps a bad index from
    // being followed. The result belongs to the layout's object, not to the caller.
    static const grid::GridSpec* Stored(HGLOBAL h) {
        LayoutRecord* l = Lock(h);
        const grid::GridSpec* definition = nullptr;
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity && !definition;
             i = l->current.objects[i].next)
            definition = gridtable::TableStoredSpec(&l->current.objects[i]);
        GlobalUnlock(h);
        return definition;
    }
    // In the shown grid: the last column moved to the front, the first
    // widened to `width` and the second renamed `caption`.
    static void Rework(gridview::GridView* grid, uint32_t width, const std::string& caption) {
        // Edits the live list behind the pane, so no stored grid changes here. At least three
        // columns are needed, as positions 1 and 2 are used after the move: Name, Balance, Note
        // becomes Note, Name, Balance, with Name taking the width and Balance the caption.
        auto* list = static_cast<grid::GridListPart*>(grid->ColumnAxis());
        // Splicing relinks the node without copying or destroying the item, so pointers to the
        // item stay valid.
        list->items.splice(list->items.begin(), list->items, std::prev(list->items.end()));
        (*std::next(list->items.begin()))->SetExtent(width);
        (*std::next(list->items.begin(), 2))->SetTitle(caption);
    }

    // Null until the first Show; Leave keeps the handle, and TearDown destroys the window.
    HWND pane_ = nullptr;
    app::Neighbours savedNeighbours_{};
    bool neighboursSaved_ = false;
};

// Lets whole column vectors be compared, so a difference in order, id, title or width fails the
// test.
bool operator==(const Column& a, const Column& b) {
    return a.field == b.field && a.title == b.title && a.twips == b.twips;
}

// Used by the test framework to print a column when a comparison fails. The stream is set back to
// decimal after the id, or the width and later numbers would come out in hex.
std::ostream& operator<<(std::ostream& out, const Column& c) {
    return out << c.title << "=" << std::hex << c.field << std::dec << "/" << c.twips;
}

TEST_F(TablePeer, OlefileFindsEachTableObjectsGridBeforeItsCommonPart) {
    if (!debian_python::PythonModuleAvailable("olefile")) GTEST_SKIP() << "python3-olefile missing";
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindWorksheet, nullptr);
    ASSERT_NE(h, nullptr);
    LayoutSetName(h, "Sheet");
    const std::vector<Column> first{{MakeFieldId(1, 1), "Name", 1500}, {MakeFieldId(1, 2), "Balance", 960}};
    const std::vector<Column> second{{MakeFieldId(1, 3), "Note", 4200}};
    // A name past 255 characters takes the long form of its length.
    const std::string longName(300, 'n');
    const LRect a{3200, 3200, 96000, 48000}, b{3200, 64000, 64000, 96000};
    LayoutRecord* l = Lock(h);
    // Names the layout while its objects are made. It is cleared again before the save, so this
    // test saves the stored grids with no view involved.
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    AddTable(l, Sheet(first, 285, "Customers"), a);
    AddTable(l, Sheet(second, 330, longName), b);
    GlobalUnlock(h);
    app::CurrentView() = app::CurrentViewContext{};
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    // Objects are expected under numbers 1 and 2 in the order they were added, each with its own
    // columns, row height, name and rectangle. A reader that lost its place after the first grid,
    // or in the 300-character name, would miss the second line.
    EXPECT_EQ(RunChecker(path_), (std::vector<std::string>{Expected(1, first, 285, "Customers", a),
                                                           Expected(2, second, 330, longName, b)}));

    // Read back, each object holds its own grid.
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    LayoutRecord* r = Lock(DocLayoutAt(back, 0));
    std::vector<std::string> names;
    // Unlike Stored, this walks the whole chain and collects every table's name; objects without a
    // stored grid are skipped.
    for (uint16_t i = r->current.firstObject; i && i < r->current.capacity; i = r->current.objects[i].next)
        if (const grid::GridSpec* definition = gridtable::TableStoredSpec(&r->current.objects[i]))
            names.push_back(definition->name);
    GlobalUnlock(DocLayoutAt(back, 0));
    EXPECT_EQ(names, (std::vector<std::string>{"Customers", longName}));
}

TEST_F(TablePeer, AWorksheetChangedInItsPaneIsSavedAsShownAndSavedAgainIntoItsOwnFile) {
    if (!debian_python::PythonModuleAvailable("olefile")) GTEST_SKIP() << "python3-olefile missing";
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindWorksheet, nullptr);
    ASSERT_NE(h, nullptr);
    LayoutSetName(h, "Sheet");
    const uint32_t name = MakeFieldId(1, 1), balance = MakeFieldId(1, 2), note = MakeFieldId(1, 3);
    const LRect r{0, 0, 96000, 48000};
    LayoutRecord* l = Lock(h);
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    AddTable(l, Sheet({{name, "Name", 1500}, {balance, "Balance", 960}, {note, "Note", 4200}}, 285, "Customers"), r);
    GlobalUnlock(h);
    app::CurrentView() = app::CurrentViewContext{};

    // Moved, widened and renamed in the pane; the save takes the pane's grid.
    gridview::GridView* grid = Show(h);
    ASSERT_NE(grid, nullptr);
    Rework(grid, 2400, "Owed");
    // The view is cleared but the pane still holds its grid, and Leave has not run. The changed
    // columns can therefore reach the file only through the save itself.
    app::CurrentView() = app::CurrentViewContext{};
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    // Traced from the start order Name, Balance, Note: Note moves to the front at its old width,
    // Name goes from 1500 to 2400, and Balance keeps 960 under the caption Owed.
    const std::vector<Column> reworked{{note, "Note", 4200}, {name, "Name", 2400}, {balance, "Owed", 960}};
    EXPECT_EQ(RunChecker(path_), (std::vector<std::string>{Expected(1, reworked, 285, "Customers", r)}));
    Leave();

    // Read back, changed again and saved into the file it came from: only
    // layouts counted as changed are written again there.
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    HGLOBAL sheet = DocLayoutAt(back, 0);
    EXPECT_EQ(Columns(Stored(sheet)), reworked);
    grid = Show(sheet);
    ASSERT_NE(grid, nullptr);
    Rework(grid, 1200, "Notes");
    app::CurrentView() = app::CurrentViewContext{};
    // Has to succeed before the save, since the document is about to be written into the very file
    // it was loaded from.
    ASSERT_EQ(DocSnapshotStorage(path_.c_str()), 1);
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    Leave();
    // The second rework starts from Note, Name, Owed. Owed moves to the front, Note is narrowed
    // from 4200 to 1200, and the Name field gets the caption Notes, so "Notes" here belongs to
    // `name` and not to `note`.
    const std::vector<Column> again{{balance, "Owed", 960}, {note, "Note", 1200}, {name, "Notes", 2400}};
    EXPECT_EQ(RunChecker(path_), (std::vector<std::string>{Expected(1, again, 285, "Customers", r)}));
    // A third load checks with the program's own reader what the checker has just confirmed from
    // outside.
    DocumentRecord* third = Load(path_);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Columns(Stored(DocLayoutAt(third, 0))), again);
}

// Leaving the view takes the grid into the layout, which counts as changed
// (and the document with it) only when the grid was changed; shown again,
// the worksheet is what was left.
TEST_F(TablePeer, LeavingAWorksheetStoresItsGridAndCountsOnlyARealChange) {
    struct Case {
        const char* what;
        bool rework;
    };
    for (const Case& c : {Case{"unchanged", false}, Case{"reworked", true}}) {
        SCOPED_TRACE(c.what);
        DocumentRecord* doc = BuildDocument();
        HGLOBAL h = LayoutCreate(doc, kKindWorksheet, nullptr);
        ASSERT_NE(h, nullptr);
        const std::vector<Column> first{{MakeFieldId(1, 1), "Name", 1500}, {MakeFieldId(1, 2), "Balance", 960},
                                        {MakeFieldId(1, 3), "Note", 4200}};
        LayoutRecord* l = Lock(h);
        app::CurrentView().layout = l;
        app::CurrentView().layoutHandle = h;
        AddTable(l, Sheet(first, 285, "Customers"), LRect{0, 0, 96000, 48000});
        // Building the worksheet may itself mark the layout and the document, so both marks are
        // cleared here and below; whatever is set later comes from showing and leaving.
        l->modified = 0;
        GlobalUnlock(h);
        doc->changedFlags = 0;
        // Kept for its address: an unchanged pane must leave the same grid object in place, not an
        // equal copy.
        const grid::GridSpec* before = Stored(h);

        gridview::GridView* grid = Show(h);
        ASSERT_NE(grid, nullptr);
        if (c.rework) Rework(grid, 2400, "Owed");
        Leave();
        // The reworked case gives Note 4200, Name 2400, Owed 960; the unchanged case gives the
        // original three columns.
        const std::vector<Column> expected =
            c.rework ? std::vector<Column>{first[2], {first[0].field, "Name", 2400}, {first[1].field, "Owed", 960}}
                     : first;
        EXPECT_EQ(Columns(Stored(h)), expected);
        // Bit 0 is the changed mark. Lock is called inside the expression, so the GlobalUnlock
        // that follows balances it.
        EXPECT_EQ(Lock(h)->modified & 1, c.rework ? 1 : 0);
        GlobalUnlock(h);
        EXPECT_EQ(doc->changedFlags & 1, c.rework ? 1u : 0u);
        if (!c.rework) {
            EXPECT_EQ(Stored(h), before) << "the stored worksheet is left alone";
        }

        grid = Show(h);
        ASSERT_NE(grid, nullptr);
        // Columns reads a definition, so the pane's live axes are assembled into one to compare
        // what is shown, not what is stored.
        grid::GridSpec shown;
        shown.Assemble(grid->ColumnAxis(), grid->RowAxis(), nullptr, nullptr, false);
        EXPECT_EQ(Columns(&shown), expected) << "shown again";
        Leave();
        // The layout is freed only after Leave, when the pane and the current view no longer refer
        // to it.
        LayoutFree(h);
    }
}

// Field ids renumbered with the document reach the grid a pane shows from
// the worksheet, so that leaving the view keeps the new numbers.
TEST_F(TablePeer, ARenumberingReachesTheShownGridSoThatLeavingKeepsIt) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindWorksheet, nullptr);
    ASSERT_NE(h, nullptr);
    const std::vector<Column> first{{MakeFieldId(1, 1), "Name", 1500}, {MakeFieldId(1, 2), "Balance", 960}};
    LayoutRecord* l = Lock(h);
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    AddTable(l, Sheet(first, 285, "Customers"), LRect{0, 0, 96000, 48000});
    // The table is the only object the test adds, so the head of the chain is taken as its slot
    // and used below to send it the renumbering message.
    ObjSlot* table = &l->current.objects[l->current.firstObject];
    GlobalUnlock(h);

    gridview::GridView* grid = Show(h);
    ASSERT_NE(grid, nullptr);
    // A lambda without captures converts to a plain function pointer, which can travel in the
    // message parameter; with a capture this would not compile. Field 2 becomes field 4 and other
    // ids pass through unchanged.
    uint32_t (*renumber)(uint32_t) = [](uint32_t id) { return id == MakeFieldId(1, 2) ? MakeFieldId(1, 4) : id; };
    EXPECT_EQ(ObjSend(table, 70, 0, reinterpret_cast<LPARAM>(renumber)), 1);
    const std::vector<Column> renumbered{first[0], {MakeFieldId(1, 4), "Balance", 960}};
    grid::GridSpec shown;
    shown.Assemble(grid->ColumnAxis(), grid->RowAxis(), nullptr, nullptr, false);
    EXPECT_EQ(Columns(&shown), renumbered) << "the shown grid";
    // Leaving stores the pane's grid over the worksheet's. Had the pane kept the old id, this step
    // would bring it back, which is why both the shown and the stored grid are checked.
    Leave();
    EXPECT_EQ(Columns(Stored(h)), renumbered) << "the worksheet left";
    LayoutFree(h);
}

// The summary fields of a crosstab's value headings: function 4425 + k over
// field f is field 0x30000 + 0x100 * k + the field's own number.
uint32_t SummaryField(int function, uint32_t field) {
    // Function 4429 over a field whose low byte is 2 gives 0x30000 + 0x400 + 2 = 0x30402.
    // `function` must not be below 4425, as the difference is cast to unsigned.
    return 0x30000 + 0x100 * static_cast<uint32_t>(function - 4425) + (field & 0xFF);
}

// The kinds of the crosstab headings in a checker line, in stored order.
std::vector<int> HeadingKinds(const std::string& line) {
    std::vector<int> kinds;
    // Only the digits are captured, so a line with "/kind 2" and later "/kind 4" yields {2, 4}.
    const std::regex kind("/kind ([0-9]+)");
    for (std::sregex_iterator at(line.begin(), line.end(), kind), end; at != end; ++at)
        kinds.push_back(std::stoi((*at)[1]));
    return kinds;
}

// A summary command in a crosstab view gives the selected value headings
// its kind: the cells follow, the layout counts as changed, and the save
// writes the kind (read back by olefile and by the program). Nothing
// selected, or a worksheet, takes nothing and changes nothing.
TEST_F(TablePeer, ASummaryCommandGivesACrosstabsSelectedHeadingsItsKindAndTheSaveKeepsIt) {
    if (!debian_python::PythonModuleAvailable("olefile")) GTEST_SKIP() << "python3-olefile missing";
    // The services are shared by the whole process, so a copy is taken and put back at the end.
    // The replacements answer without a real data file.
    grid::GridFieldServices& fs = grid::FieldServices();
    const grid::GridFieldServices savedServices = fs;
    fs.fieldType = [](uint32_t) { return 0; };
    fs.displayName = [](uint32_t id, std::string& name) {
        name = "F" + std::to_string(id & 0xFF);
        return true;
    };
    // The same function serves the program and the expectations below, so the ids in the headings
    // can be predicted from command and field.
    fs.findOrCreateSummary = &SummaryField;
    DocumentRecord* doc = BuildDocument();
    const uint32_t name = MakeFieldId(1, 1), balance = MakeFieldId(1, 2), note = MakeFieldId(1, 3);
    HGLOBAL h = LayoutCreate(doc, kKindCrosstab, nullptr);
    ASSERT_NE(h, nullptr);
    LayoutSetName(h, "Cross");
    // Columns group by Name and rows by Note, with one summary over Balance on the row side. That
    // is why the value heading is looked for on the row axis.
    grid::CrosstabAxisSpec columns, rows;
    columns.groupFields = {name};
    rows.groupFields = {note};
    rows.summaryFields = {balance};
    rows.summaryCodes = {2};
    LayoutRecord* l = Lock(h);
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    std::unique_ptr<grid::GridSpec> definition = grid::GridSpec::InitCrosstab(columns, rows);
    ASSERT_TRUE(definition);
    AddTable(l, std::move(definition), LRect{0, 0, 96000, 48000});
    GlobalUnlock(h);
    app::CurrentView() = app::CurrentViewContext{};
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    std::vector<std::string> lines = RunChecker(path_);
    ASSERT_EQ(lines.size(), 1u);
    // The kinds as first saved are the baseline for the comparison after the commands.
    const std::vector<int> stored = HeadingKinds(lines[0]);

    gridview::GridView* grid = Show(h);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->IsCrosstab());
    // The value headings sit in level 0 of the row axis. The cast and the role check make sure the
    // test watches a value heading and not a group heading.
    auto* valueLevel = static_cast<grid::CrosstabAxis*>(grid->RowAxis())->Level(0);
    auto* value = dynamic_cast<grid::CrosstabHeading*>(valueLevel->ItemAtIndex(0));
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->Role(), grid::kItemSummaryValue);
    // Gives -1 when the handler does not take the message, and its result otherwise, so a refused
    // command can be told from a taken one.
    const auto command = [&](UINT id) {
        LRESULT result = 0;
        const int taken = gridtable::ViewGridHandleMessage(pane_, WM_COMMAND, id, 0, &result);
        return taken ? result : -1;
    };
    // True only when both the layout and the document carry the changed mark.
    const auto changed = [&] {
        const bool layout = (Lock(h)->modified & 1) != 0;
        GlobalUnlock(h);
        return layout && (doc->changedFlags & 1);
    };
    const auto clearChanged = [&] {
        Lock(h)->modified = 0;
        GlobalUnlock(h);
        doc->changedFlags = 0;
    };
    clearChanged();
    EXPECT_EQ(app::Neighbour().grids->GridQueryCommand(pane_, 4425), 0) << "nothing selected";
    EXPECT_EQ(command(4425), -1) << "nothing selected";
    EXPECT_FALSE(changed());

    // The selection runs from the first to the last position of the row axis, so it covers more
    // than the value heading; the comparison of kinds after the save shows that only that heading
    // changes.
    grid::CrosstabPosition first(static_cast<grid::CrosstabAxis*>(grid->RowAxis()));
    grid::CrosstabPosition last(static_cast<grid::CrosstabAxis*>(grid->RowAxis()));
    first.GoFirst();
    last.GoLast();
    grid->RowAxis()->selection.Set(&first, &last);
    EXPECT_EQ(app::Neighbour().grids->GridQueryCommand(pane_, 4425), 1);
    struct Case {
        UINT command;
        int kind;
    };
    // The kind is the command's distance from 4425: 4432 gives 7 and 4429 gives 4. The marks are
    // cleared each round, so each command must set them itself. 4429 comes last, which leaves kind
    // 4 for the save.
    for (const Case c : {Case{4425, 0}, Case{4432, 7}, Case{4429, 4}}) {
        SCOPED_TRACE(c.command);
        clearChanged();
        EXPECT_EQ(command(c.command), 1);
        EXPECT_EQ(value->summaryKind, c.kind);
        EXPECT_EQ(value->fieldId, SummaryField(4425 + c.kind, balance));
        EXPECT_TRUE(changed());
    }
    app::CurrentView() = app::CurrentViewContext{};
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    Leave();
    lines = RunChecker(path_);
    ASSERT_EQ(lines.size(), 1u);
    // Only the value heading's kind moved, from the total to the maximum.
    const std::vector<int> saved = HeadingKinds(lines[0]);
    ASSERT_EQ(saved.size(), stored.size()) << lines[0];
    std::vector<std::pair<int, int>> moved;
    // Compares position by position, which is why the sizes are asserted equal first. One pair, 2
    // to 4, means that no other heading's kind was touched.
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i] != stored[i]) moved.emplace_back(stored[i], saved[i]);
    EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{2, 4}})) << lines[0];

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    const auto* read = dynamic_cast<const grid::CrosstabAxis*>(Stored(DocLayoutAt(back, 0))->second);
    ASSERT_NE(read, nullptr);
    const auto* readValue = dynamic_cast<const grid::CrosstabHeading*>(read->Level(0)->items.front());
    ASSERT_NE(readValue, nullptr);
    EXPECT_EQ(readValue->summaryKind, 4);
    EXPECT_EQ(readValue->fieldId, SummaryField(4429, balance));

    // A worksheet's grid takes no summary command.
    HGLOBAL sheet = LayoutCreate(doc, kKindWorksheet, nullptr);
    ASSERT_NE(sheet, nullptr);
    l = Lock(sheet);
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = sheet;
    AddTable(l, Sheet({{name, "Name", 1500}}, 285, "Sheet"), LRect{0, 0, 96000, 48000});
    GlobalUnlock(sheet);
    app::CurrentView() = app::CurrentViewContext{};
    gridview::GridView* worksheet = Show(sheet);
    ASSERT_NE(worksheet, nullptr);
    // Everything is selected, so the refusal below comes from the grid being a worksheet and not
    // from an empty selection.
    worksheet->ColumnAxis()->selection.Set(worksheet->ColumnAxis()->First(), worksheet->ColumnAxis()->Last());
    // Cleared after Show and just before the command, so a mark found afterwards could only come
    // from the command.
    Lock(sheet)->modified = 0;
    GlobalUnlock(sheet);
    EXPECT_EQ(app::Neighbour().grids->GridQueryCommand(pane_, 4425), 0);
    EXPECT_EQ(command(4425), -1);
    EXPECT_EQ(Lock(sheet)->modified & 1, 0);
    GlobalUnlock(sheet);
    Leave();
    fs = savedServices;
}

}  // namespace

