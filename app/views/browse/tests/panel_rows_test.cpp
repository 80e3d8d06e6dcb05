// A repeating panel of related records on PEOPLE.DBF's form: VISITS.DBF
// (written by python3-dbf, joined by PID to ID) lists each person's visits
// in the panel's rows, the panel scrolls through them with its bar, a click
// on a row edits that visit and a new row adds a visit of the person shown;
// python3-dbfread reads back what was written and sqlite3 says which visits
// each person has.
#include <algorithm>

#include "browse_fixture.h"
#include "design/parts.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "field_edit.h"
#include "field_edit_window.h"
#include "fieldedit_install.h"
#include "layout/layout_panels.h"
#include "panel_order.h"
#include "panel_scroll.h"
#include "scroll_position.h"
#include "pane/view_paint.h"
#include "platform/win_mdi.h"
#include "sorts/sort_list.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

namespace {

using namespace browse_test;

// Ids are handed out in the order tables are appended to the document, which AttachTables asserts
// for this one. They count from 1, so VisitId looks in doc_->tables[kVisits - 1].
constexpr uint16_t kVisits = 2;
constexpr uint16_t kShownRows = 3;
constexpr int kRowPx = 40;   // one panel row, pixels

// Person n has n % 4 visits, person 1 seven; the file lists them shuffled.
constexpr char kVisitWriter[] = R"(
import csv, dbf, random, sys
folder = sys.argv[1]
rows = [(p, 'Place %d-%d' % (p, k)) for p in range(1, 41) for k in range(1, 1 + (7 if p == 1 else p % 4))]
random.Random(3).shuffle(rows)
t = dbf.Table(folder + '/VISITS.DBF', 'VNO N(4,0); PID N(4,0); PLACE C(15)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
with open(folder + '/visits.csv', 'w', newline='') as f:
    w = csv.writer(f)
    w.writerow(['VNO', 'PID', 'PLACE'])
    for i, (p, place) in enumerate(rows):
        t.append((i + 1, p, place))
        w.writerow([i + 1, p, place])
t.close()
)";

// Prints a null value as an empty string, so a visit stored without a VNO comes out as "|2|Quito".
// PlaceOf and the new row test rely on the two bars being there whatever is empty.
constexpr char kVisitReader[] = R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding='cp437'):
    print('|'.join('' if r[k] is None else str(r[k]).strip() for k in ('VNO', 'PID', 'PLACE')))
)";

// An MDI child hands its messages to DefMDIChildProcA rather than DefWindowProcA, or the MDI
// client could not activate, size or destroy it properly.
LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefMDIChildProcA(w, m, wp, lp); }

// What one walk of the paint road met in the panel: the VNO of each row's
// record, 0 for an empty row.
std::vector<int>& Met() {
    // The paint road calls NoteRow through a plain function pointer with no argument for the
    // caller's data, so the results, the watched panel and the field to read are function-local
    // statics instead of fixture members.
    static std::vector<int> met;
    return met;
}
const views::PartRecord*& Watched() {
    static const views::PartRecord* panel = nullptr;
    return panel;
}
uint32_t& VnoField() {
    static uint32_t id = 0;
    return id;
}
// The value starts with a flag byte, whose 0x80 bit is taken here as "no value", followed by a
// double. The double sits at an odd offset, hence the memcpy. The result is 0 for a null record
// and also for a record whose field is empty, so a visit stored without a VNO reads like an empty
// row; Present() tells the two apart.
int Number(const void* record, uint32_t field) {
    const uint8_t* v = record ? editing::RowGetFieldValue(field, static_cast<app::RecPosBuffer*>(const_cast<void*>(record)))
                              : nullptr;
    if (!v || (v[0] & 0x80)) return 0;
    double d = 0;
    std::memcpy(&d, v + 1, sizeof d);
    return static_cast<int>(d);
}
// Whether each row of that walk stood on a record (or a find request).
std::vector<bool>& Present() {
    static std::vector<bool> present;
    return present;
}
int NoteRow(uint16_t, const views::PaintFrame& frame) {
    // Frames that belong to another panel or to none are passed over, so objects on the body add
    // nothing to the lists. Met and Present grow together and have one entry per noted row.
    if (frame.panel != Watched()) return 1;
    Met().push_back(Number(frame.record, VnoField()));
    Present().push_back(frame.record != nullptr);
    return 1;
}

// The suite generates VISITS.DBF and a sqlite3 copy of the same rows once. Before each test the
// fixture attaches a copy of the table, joins it to PEOPLE and builds a window whose layout has
// the panel with PLACE in it. Tests drive the browse calls or send mouse messages, read the shown
// rows back through Rows() and compare them with sqlite3, which keeps the generated state, or with
// the DBF file, which shows what was written.
class PanelRowsTest : public BrowseTest {
protected:
    static void SetUpTestSuite() {
        BrowseTest::SetUpTestSuite();
        if (!havePython_) return;
        std::ofstream(folder_ + "/visit_writer.py") << kVisitWriter;
        std::ofstream(folder_ + "/visit_reader.py") << kVisitReader;
        // The status is 0 only when both commands succeed: the second result is or-ed in, so it
        // cannot hide a failure of the writer. Without Python it keeps its -1.
        visitStatus_ = std::system((std::string(kPython) + " " + folder_ + "/visit_writer.py " + folder_).c_str());
        // The old database goes first because a derived suite runs this setup again and CREATE
        // TABLE would fail on an existing table. Importing the CSV in the order the DBF was
        // written makes rowid follow the file's record order, which Visits() sorts by.
        visitStatus_ |= std::system(("cd " + folder_ +
                                     " && rm -f visits.db && sqlite3 visits.db 'CREATE TABLE visits (VNO INTEGER, PID "
                                     "INTEGER, PLACE TEXT);' '.import --csv --skip 1 visits.csv visits'")
                                        .c_str());
    }

    void AttachTables() override {
        ASSERT_EQ(visitStatus_, 0);
        // Tests write to this copy, so the generated file stays as it was for the next test and
        // still agrees with visits.db.
        fs::copy_file(folder_ + "/VISITS.DBF", data_ + "/VISITS.DBF");
        const std::string path = data_ + "/VISITS.DBF";
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(dbaseType_, 0, path.c_str(), &h, &block), 0);
        TableRecord* t = schema::DocAppendTable(doc_);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->tableId, kVisits);
        ASSERT_EQ(docopen::TblAttach(doc_, kVisits, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr,
                                     nullptr, nullptr, {}, 0),
                  1);
        // PID of VISITS is paired with ID of PEOPLE. The panel finds a person's rows through this
        // relation, and a new row gets its PID from it without anyone typing one.
        const uint16_t join = static_cast<uint16_t>(joins::JoinNew(doc_));
        ASSERT_EQ(joins::JoinSetTables(doc_, join, kVisits, 0, kPeople, 0), 0);
        ASSERT_EQ(joins::JoinAddFieldPair(doc_, join, VisitId("PID"), Id("ID")), 0);
    }

    // ASSERT macros return only from the function they stand in, so after each helper that may
    // assert the fatal failure is checked here before its results are used.
    void SetUp() override {
        BrowseTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        VnoField() = VisitId("VNO");
        MakeViewWindow();
        if (HasFatalFailure()) return;
        views::InstallFieldObjects();
        views::InstallFieldEditing();
        // Three rows under the body's top; PLACE in the first.
        auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
        const views::LRect rect{Px(20), Px(200), Px(400), Px(200 + kRowPx * kShownRows)};
        // The number of rows is packed into the part's kind together with the repeated flag. The
        // rectangle spans the rows together, 200 to 320 pixels for three rows of 40.
        panel_ = views::PartCreate(kVisits, views::kPartKindRepeated | kShownRows, l->root, &rect);
        ASSERT_NE(panel_, nullptr);
        Watched() = panel_;
        // Kept inside the first row (202 to 238 of 200 to 240 pixels). The object exists once in
        // the layout, at the first row's place, and is repeated for the rows below.
        const views::LRect firstRow{Px(24), Px(202), Px(390), Px(200 + kRowPx - 2)};
        views::PlaceOptions options = views::DefaultFormOptions();
        options.fieldFlags = 0;
        options.target = &firstRow;
        ASSERT_EQ(views::LayoutPlaceFields(l, {VisitId("PLACE")}, options), 1);
        // The first slot with a procedure and field data is the PLACE object just placed. The
        // search starts at 1 because 0 in place_ means not found.
        for (uint16_t i = 1; i < l->current.capacity && !place_; ++i)
            if (l->current.objects[i].proc && views::FldData(&l->current.objects[i])) place_ = i;
        ASSERT_NE(place_, 0);
        views::ObjSlot& s = l->current.objects[place_];
        // Placing the field does not tie it to the panel here; this assignment does. The two
        // checks after it make sure the object fits in one row, as the click positions and the
        // repeated rows assume.
        s.part = views::PartRef{views::kPartPanel, panel_};
        ASSERT_GE(s.rect.top, firstRow.top);
        ASSERT_LE(s.rect.bottom, firstRow.bottom);
        // Comes last, once the panel and its object are in the layout, so that the browse state
        // picks up the panel and its rows for the current person.
        browse::PanelsFollowCurrentRecord();
    }
    // The order matters: the edit is cancelled while its pane still exists, and the property is
    // removed before its window goes. The owner is destroyed through the MDI client, as MDI
    // children must be, and takes the pane with it. The watched pointer is dropped before the base
    // class tears down the rest.
    void TearDown() override {
        if (pane_ && IsWindow(pane_)) views::ViewCancelFieldEdit();
        if (owner_ && IsWindow(owner_)) {
            RemovePropA(owner_, views::kInstanceProp);
            SendMessageA(frame->m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(owner_), 0);
        }
        Watched() = nullptr;
        BrowseTest::TearDown();
    }

    // Layout coordinates have 15 * 16 = 240 units to the pixel, so Px(20) is 4800. The divisions
    // by 240 in the tests are the way back to pixels.
    static int32_t Px(int n) { return n * 15 * 16; }
    // Field numbers count from 1 in file order, which gives VNO 1, PID 2 and PLACE 3. An unknown
    // name fails the test through ADD_FAILURE, since ASSERT cannot be used in a function that
    // returns a value.
    uint32_t VisitId(const char* name) const {
        const TableRecord* t = doc_->tables[kVisits - 1];
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(kVisits, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << name;
        return 0;
    }

    // The view in a window of the MDI client, as a document window shows it.
    void MakeViewWindow() {
        views::RegisterViewPaneClass();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &OwnerProc;
        wc.lpszClassName = "PanelRowsOwner";
        // The result is not checked: the class stays registered for the life of the process, so a
        // later test finds it there already.
        RegisterClassA(&wc);
        MDICREATESTRUCTA create{};
        create.szClass = wc.lpszClassName;
        create.szTitle = "PEOPLE";
        create.cx = 600;
        create.cy = 400;
        owner_ = reinterpret_cast<HWND>(
            SendMessageA(frame->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
        ASSERT_NE(owner_, nullptr);
        SetPropA(owner_, views::kInstanceProp, instance_);
        // For a child window the menu argument carries the child's id, not a menu.
        pane_ = CreateWindowExA(0, views::kViewPaneClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 580, 380, owner_,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(666)), nullptr, nullptr);
        ASSERT_NE(pane_, nullptr);
        SetPropA(pane_, views::kPaneOwnerProp, owner_);
        // The view must know its pane before the pane is made current; the assertion after it
        // confirms that the current view is then the fixture's own.
        view_->pane = pane_;
        app::ViewMakeCurrent(pane_);
        ASSERT_EQ(app::CurrentView().view, view_);
    }

    // The frame and the document window on the screen, so that the pane
    // gathers what is to be drawn again.
    void ShowOnScreen() {
        // Showing the pane alone is not enough, since a window counts as visible only when its
        // parents are visible too. Tests that look at update regions need this call first.
        ShowWindow(frame->m_hWnd, SW_SHOW);
        ShowWindow(owner_, SW_SHOW);
        ASSERT_TRUE(IsWindowVisible(pane_));
        UpdateWindow(frame->m_hWnd);
    }

    // The VNO of each row the panel shows, as the paint road walks them.
    std::vector<int> Rows() {
        // Both lists are emptied first, as they outlive a walk and a test. Present() stays filled
        // afterwards, so a test may call Rows() just for that. The walked rectangle reaches 100000
        // units, about 416 pixels, each way, which takes in the panel's right edge at 96000 and
        // its bottom at 76800.
        Met().clear();
        Present().clear();
        views::ViewPaint(views::LRect{-100000, -100000, 100000, 100000}, &NoteRow,
                         views::kPaintVisit | views::kPaintNoStop, false);
        return Met();
    }
    // sqlite3's visits of a person in file order, padded with empty rows.
    static std::vector<int> Visits(int person, size_t from = 0, size_t rows = kShownRows) {
        std::vector<int> all =
            SqliteVisits("SELECT VNO FROM visits WHERE PID = " + std::to_string(person) + " ORDER BY rowid");
        std::vector<int> shown;
        // Person 2 has two visits, so the default call gives both numbers and a 0. For person 1,
        // from = 4 gives the last three of the seven.
        for (size_t i = from; i < from + rows; ++i) shown.push_back(i < all.size() ? all[i] : 0);
        return shown;
    }
    static std::vector<int> SqliteVisits(const std::string& query) {
        std::vector<int> numbers;
        // The query is put between double quotes for the shell, so text in it must use single
        // quotes, as in PLACE = 'Place 3-2'. If the command fails to run the result is an empty
        // list, which a comparison with expected rows then shows.
        FILE* p = popen(("cd " + folder_ + " && sqlite3 visits.db \"" + query + "\"").c_str(), "r");
        if (!p) return numbers;
        char line[64];
        while (fgets(line, sizeof line, p)) numbers.push_back(std::atoi(line));
        pclose(p);
        return numbers;
    }
    // python3-dbfread's visits: "VNO|PID|PLACE" lines.
    std::vector<std::string> ReadVisits() { return ReadThrough("visit_reader.py", "VISITS.DBF"); }
    // Reads the file anew on each call, so it sees what has been written and not what is still in
    // the editor. Matching "1|" at the start of the line keeps VNO 1 from finding 11. A visit that
    // is no longer there gives "?".
    std::string PlaceOf(int vno) {
        const std::string prefix = std::to_string(vno) + "|";
        for (const std::string& line : ReadVisits())
            if (line.rfind(prefix, 0) == 0) return line.substr(line.rfind('|') + 1);
        return "?";
    }
    // A click on PLACE in a shown row of the panel (0-based).
    void ClickRow(int row) {
        // The object's rectangle is that of the first row, and lower rows are reached by adding 40
        // pixels for each. The row counts from the top of what is shown, so after scrolling it is
        // not the visit's index. The view's own origin is not taken into account, so the view must
        // stand at its top left.
        const views::ObjSlot& s = browse::CurrentLayout()->current.objects[place_];
        const int x = (s.rect.left + s.rect.right) / 2 / 240;
        const int y = (s.rect.top + s.rect.bottom) / 2 / 240 + kRowPx * row;
        SendMessageA(pane_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(pane_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    std::string EditorText() { return view_->editWindow ? views::FldEditText(view_->editWindow) : "<no editor>"; }
    void Type(const char* text) {
        ASSERT_NE(view_->editWindow, nullptr);
        SetWindowTextA(view_->editWindow, text);
        // Setting the text of an edit control leaves its modify flag clear, so the flag is raised
        // by hand to make the text count as typed by the user.
        SendMessageA(view_->editWindow, EM_SETMODIFY, TRUE, 0);
    }
    // The top of the bar's range is the number of rows less the rows shown, 7 - 3 = 4 for person
    // 1. It is -1 when the panel has no bar.
    int BarRange() {
        HWND bar = browse::CurrentBrowse()->panels[0].bar;
        int low = 0, high = -1;
        if (bar) GetScrollRange(bar, SB_CTL, &low, &high);
        return high;
    }

    // Gives the panel a sort order on one field of VISITS (none for null).
    void SortPanelBy(const char* field, uint32_t direction) {
        if (panel_->sortOrder) GlobalFree(panel_->sortOrder);
        panel_->sortOrder = nullptr;
        // The order worked out from the previous sort list must be forgotten whenever sortOrder
        // changes, also when it is removed, or the rows would keep the old order.
        browse::PanelOrderForget();
        if (!field) return;
        const uint32_t id = VisitId(field);
        ExpressionList* list = sorts::SortListFromFields(doc_, &id, 1, &direction, 1);
        ASSERT_NE(list, nullptr);
        const uint32_t bytes = sorts::SortListSize(list) - 4;
        // The panel gets a movable block of its own with the list's bytes, so the list itself can
        // be deleted at the end.
        panel_->sortOrder = GlobalAlloc(GMEM_MOVEABLE, bytes);
        ASSERT_NE(panel_->sortOrder, nullptr);
        std::memcpy(GlobalLock(panel_->sortOrder), list, bytes);
        GlobalUnlock(panel_->sortOrder);
        exprDelS(list);
    }
    int CurrentVisit() { return Number(browse::CurrentRow(), VnoField()); }

    static inline int visitStatus_ = -1;
    HWND owner_ = nullptr;
    HWND pane_ = nullptr;
    views::PartRecord* panel_ = nullptr;
    // The slot of the PLACE object in the layout's current objects; 0 means not found.
    uint16_t place_ = 0;
};

TEST_F(PanelRowsTest, RowsListThePersonsVisitsAndScrollWithTheBar) {
    ASSERT_EQ(views::LayoutPanelOfTable(browse::CurrentLayout(), kVisits), browse::PanelNumber(0));
    // Person 1 has seven visits: three shown, a bar over 0..4; person 2 has
    // two (the third row empty, no bar); person 4 none.
    EXPECT_EQ(Rows(), Visits(1));
    EXPECT_EQ(BarRange(), 7 - kShownRows);
    struct Step {
        int code;
        // The panel's first row after the step, counted from 0. Each step starts where the last
        // one ended: 0, a line to 1, a page of three to 4, then another line stays at 4 because 7
        // - 3 is the last first row.
        size_t first;
    } steps[] = {{SB_LINEDOWN, 1}, {SB_PAGEDOWN, 4}, {SB_LINEDOWN, 4}, {SB_TOP, 0}, {SB_BOTTOM, 4}, {SB_LINEUP, 3}};
    for (const Step& s : steps) {
        browse::PanelScroll(0, s.code, 0);
        EXPECT_EQ(Rows(), Visits(1, s.first)) << "scroll code " << s.code;
        EXPECT_EQ(GetScrollPos(browse::CurrentBrowse()->panels[0].bar, SB_CTL), static_cast<int>(s.first));
    }
    // The steps leave the panel at row 3, so person 2 shows whether a new person starts at the top
    // again. Person 3 has exactly three visits, which fit without a bar.
    for (int person : {2, 4, 3}) {
        ASSERT_EQ(browse::ViewGotoRecord(person), 1);
        ASSERT_EQ(Current(), person);
        EXPECT_EQ(Rows(), Visits(person)) << "person " << person << " starts at the panel's first row";
        EXPECT_EQ(browse::CurrentBrowse()->panels[0].bar, nullptr);
    }
}

TEST_F(PanelRowsTest, AClickEditsTheVisitOfThatRowAndLeavingTheRowWritesIt) {
    const std::vector<int> visits = Visits(1, 0, 7);
    ClickRow(1);
    EXPECT_EQ(browse::CurrentBrowse()->panelRow, 1);
    EXPECT_EQ(EditorText(), PlaceOf(visits[1]));
    Type("Lisbon");
    // The next row: the visit left is written before the row changes.
    ClickRow(2);
    EXPECT_EQ(EditorText(), PlaceOf(visits[2]));
    EXPECT_EQ(PlaceOf(visits[1]), "Lisbon");
    EXPECT_EQ(PlaceOf(visits[0]).rfind("Place 1-", 0), 0u) << "the row above keeps its visit";
    // Scrolled down, the third shown row is the sixth visit.
    views::ViewCancelFieldEdit();
    browse::PanelScroll(0, SB_BOTTOM, 0);
    ClickRow(2);
    // SB_BOTTOM puts panel row 4 at the top, so the third shown row is 4 + 2 = 6, counted from 0.
    // panelRow counts over all of the person's visits, not over the shown ones.
    EXPECT_EQ(browse::CurrentBrowse()->panelRow, 6);
    EXPECT_EQ(EditorText(), PlaceOf(visits[6]));
    Type("Porto");
    // Moving the form to another person also leaves the panel's row and must write its edit.
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(PlaceOf(visits[6]), "Porto");
    EXPECT_EQ(PlaceOf(visits[1]), "Lisbon");
    // Edits must neither add nor drop a record; the database still has the count from before them.
    EXPECT_EQ(static_cast<int>(ReadVisits().size()), SqliteVisits("SELECT COUNT(*) FROM visits").at(0));
}

// Delete Record with the edit in a panel row deletes that row's visit, not
// the person the form shows; the person stays current.
TEST_F(PanelRowsTest, DeletingInAPanelRowDeletesThatVisitOnly) {
    const std::vector<int> visits = Visits(1, 0, 7);
    const size_t people = Read().size();
    const size_t before = ReadVisits().size();
    // The click puts the edit into the panel's row, which is what makes the delete command act on
    // a visit instead of the person.
    ClickRow(1);
    ASSERT_EQ(EditorText(), PlaceOf(visits[1]));
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, browse::kDeleteNoQuestion), 1);
    EXPECT_EQ(Read().size(), people) << "the person was deleted";
    // A DBF record is marked as deleted rather than cut out of the file, and dbfread passes over
    // marked records, so the count falls by one either way.
    EXPECT_EQ(ReadVisits().size(), before - 1);
    EXPECT_EQ(PlaceOf(visits[1]), "?") << "the visit of the row is gone";
    EXPECT_NE(PlaceOf(visits[0]), "?");
    EXPECT_NE(PlaceOf(visits[2]), "?");
    EXPECT_EQ(Current(), 1);
}

TEST_F(PanelRowsTest, ANewRowAddsAVisitOfThePersonShown) {
    ASSERT_EQ(browse::ViewGotoRecord(2), 1);
    const size_t before = ReadVisits().size();
    ASSERT_EQ(browse::ViewNewRecord(browse::kCmdNewRecord, browse::PanelNumber(0)), 1);
    // Rows count from 0, so the two stored visits are 0 and 1 and the new one is 2.
    EXPECT_EQ(browse::CurrentBrowse()->panelRow, 2) << "after the person's two visits";
    Type("Quito");
    ASSERT_EQ(browse::ViewPrevRecord(), 1);
    const std::vector<std::string> after = ReadVisits();
    ASSERT_EQ(after.size(), before + 1);
    // The new record is the last in the file. Its VNO is empty and its PID of 2 was never typed:
    // it comes from the person shown through the join.
    EXPECT_NE(after.back().find("|2|Quito"), std::string::npos) << after.back();
    // Only the PID stands between two bars, so "|2|" cannot match a VNO or a place that contains a
    // 2.
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& l) { return l.find("|2|") != std::string::npos; }),
              3) << "person 2 has three visits now";
}

// Where a window stands inside the pane, in its pixels.
RECT PlaceInParent(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    // A null source window means screen coordinates. A RECT is laid out as two POINTs, its top
    // left and bottom right corners, so both are mapped in one call.
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(PanelRowsTest, TheViewsMovesTakeThePanelsAndTheFieldsBarsAlong) {
    ShowOnScreen();
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    // The page is made much larger than the 580 by 380 pane, so that the view has room to move
    // both down and to the right.
    l->page = views::LRect{0, 0, Px(1200), Px(2000)};
    browse::ViewSyncRowsToWindow(true, false);
    HWND panelBar = browse::CurrentBrowse()->panels[0].bar;
    ASSERT_NE(panelBar, nullptr);
    // NAME in a box of three lines on the body, holding ten lines: painting
    // gives it a bar over them (range 0..7).
    const views::LRect target{Px(20), Px(20), Px(560), Px(120)};
    views::PlaceOptions options = views::DefaultFormOptions();
    options.fieldFlags = 0;
    options.target = &target;
    ASSERT_EQ(views::LayoutPlaceFields(l, {Id("NAME")}, options), 1);
    views::ObjSlot* field = nullptr;
    for (uint16_t i = 1; i < l->current.capacity && !field; ++i)
        if (i != place_ && l->current.objects[i].proc && views::FldData(&l->current.objects[i]))
            field = &l->current.objects[i];
    ASSERT_NE(field, nullptr);
    views::FldObjData* d = views::FldData(field);
    // Three lines and a quarter of one, so that exactly three whole lines fit. The layout call
    // after it works out lineCount from the new height.
    field->rect.bottom = field->rect.top + 3 * d->lineHeight + d->lineHeight / 4;
    views::FldObjLayoutLabel(field, true);
    ASSERT_EQ(d->lineCount, 3);
    int flags = 0;
    // Ten lines in a box of three give the bar its range of 10 - 3 = 7. The text is set in the
    // current row, not typed into an editor.
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("NAME"), "1\n2\n3\n4\n5\n6\n7\n8\n9\n0", &flags), 1);
    InvalidateRect(pane_, nullptr, TRUE);
    // Painting is what creates the field's bar, so the paint is forced now instead of waiting for
    // the message loop.
    UpdateWindow(pane_);
    ASSERT_NE(d->scrollBar, nullptr);

    const struct {
        const char* what;
        UINT message;
        int code;
    } moves[] = {{"a line down", WM_VSCROLL, SB_LINEDOWN}, {"a page down", WM_VSCROLL, SB_PAGEDOWN},
                 {"a line right", WM_HSCROLL, SB_LINERIGHT}, {"back to the top", WM_VSCROLL, SB_TOP},
                 {"back to the left", WM_HSCROLL, SB_LEFT}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        const RECT panelBefore = PlaceInParent(panelBar), fieldBefore = PlaceInParent(d->scrollBar);
        const int32_t x = view_->origin[0], y = view_->origin[1];
        if (m.message == WM_VSCROLL) EXPECT_TRUE(browse::ViewOnVScroll(pane_, nullptr, m.code, 0));
        else EXPECT_TRUE(browse::ViewOnHScroll(pane_, nullptr, m.code, 0));
        // The contents move against the origin: when a line down raises the origin by some pixels,
        // the bars must move up by as many, so dy is negative.
        const int dx = (x - view_->origin[0]) / 240, dy = (y - view_->origin[1]) / 240;
        // Without this check a move that did nothing would pass the comparisons below with both
        // differences at 0.
        ASSERT_TRUE(dx != 0 || dy != 0) << "the view moved";
        // Both bars move with the view's contents, pixel for pixel.
        for (const auto& [bar, before] : {std::pair{panelBar, panelBefore}, std::pair{d->scrollBar, fieldBefore}}) {
            const RECT now = PlaceInParent(bar);
            const char* which = bar == panelBar ? "the panel's bar" : "the field's bar";
            EXPECT_EQ(now.left - before.left, dx) << which;
            EXPECT_EQ(now.top - before.top, dy) << which;
            EXPECT_EQ(now.bottom - now.top, before.bottom - before.top);
        }
        int low = -1, high = -1;
        GetScrollRange(d->scrollBar, SB_CTL, &low, &high);
        EXPECT_EQ(high, 7) << "the field's bar keeps its range";
        EXPECT_EQ(browse::CurrentBrowse()->panels[0].bar, panelBar);
    }
}

TEST_F(PanelRowsTest, AWindowGrownPastThePageScrollsBackAndTheBarsFollow) {
    ShowOnScreen();
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    l->page = views::LRect{0, 0, Px(560), Px(700)};
    browse::ViewSyncRowsToWindow(true, false);
    HWND bar = browse::CurrentBrowse()->panels[0].bar;
    ASSERT_NE(bar, nullptr);
    // The bar's top in the pane's pixels, measured afresh at each call because the scrolling and
    // sizing below move the bar.
    auto barTop = [&] {
        RECT r{};
        GetWindowRect(bar, &r);
        MapWindowPoints(nullptr, pane_, reinterpret_cast<POINT*>(&r), 2);
        return r.top;
    };
    const LONG top = barTop();
    ASSERT_TRUE(browse::ViewOnVScroll(pane_, nullptr, SB_BOTTOM, 0));
    const int32_t bottom = browse::ViewScrollPosition().y;
    ASSERT_GT(bottom, 0) << "the page is taller than the window";
    EXPECT_EQ(barTop(), top - bottom / 240);
    // Empties the update region, so that what is found there after the resize comes from the
    // resize and not from the scrolling before it.
    ValidateRect(pane_, nullptr);
    // Taller than the page: the window shows it from its top.
    MoveWindow(pane_, 0, 0, 580, 760, FALSE);
    EXPECT_EQ(browse::ViewScrollPosition().y, 0);
    EXPECT_EQ(view_->origin[1], 0);
    EXPECT_EQ(barTop(), top) << "the panel's bar stands by its panel again";
    RECT update{}, client{};
    GetClientRect(pane_, &client);
    ASSERT_TRUE(GetUpdateRect(pane_, &update, FALSE));
    EXPECT_TRUE(update.top <= 0 && update.bottom >= client.bottom && update.right >= client.right)
        << "the whole pane is drawn again";
    // A size that keeps the position leaves the pane as it is.
    ValidateRect(pane_, nullptr);
    MoveWindow(pane_, 0, 0, 580, 780, FALSE);
    EXPECT_EQ(browse::ViewScrollPosition().y, 0);
    EXPECT_FALSE(GetUpdateRect(pane_, &update, FALSE));
}

TEST_F(PanelRowsTest, StaleObjectsAreInvalidatedOnTheRowsThatShowThem) {
    // The records say which visit changed: the panel's second row shows it.
    static int staleVisit = 0;
    staleVisit = Visits(1)[1];
    // The test hook is a plain function, so the lambda cannot capture; this is why staleVisit is
    // static. It answers 1 just for PLACE on the record whose VNO matches.
    views::InstallFieldRefreshTest([](uint32_t field, const void* row, int) {
        return field == VnoField() + 2 && Number(row, VnoField()) == staleVisit ? 1 : 0;
    });
    // The hook takes PLACE to lie two fields after VNO, and this confirms it for the attached
    // table.
    ASSERT_EQ(VisitId("PLACE"), VnoField() + 2);
    ShowOnScreen();
    UpdateWindow(pane_);
    ValidateRect(pane_, nullptr);
    views::ViewInvalidateStaleObjects(kVisits);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(pane_, &update, FALSE)) << "the stale PLACE is drawn again";
    const views::ObjSlot& s = browse::CurrentLayout()->current.objects[place_];
    // The top of PLACE in the second row, in pixels: the first row's position plus one row of 40.
    // The bounds below allow a few pixels around it for frame and shadow.
    const int rowTop = s.rect.top / 240 + kRowPx;
    EXPECT_GE(update.top, rowTop - 2);
    // Its area with frame and shadow, on the second row alone.
    EXPECT_LE(update.bottom, rowTop + (s.rect.bottom - s.rect.top) / 240 + 8);
    EXPECT_LT(update.bottom, rowTop + kRowPx) << "the third row stays";
    EXPECT_GE(update.left, s.rect.left / 240 - 2);
    EXPECT_LE(update.right, s.rect.right / 240 + 8);
    // Nothing stale: nothing drawn again.
    staleVisit = -1;
    ValidateRect(pane_, nullptr);
    views::ViewInvalidateStaleObjects(kVisits);
    EXPECT_FALSE(GetUpdateRect(pane_, &update, FALSE));
    // The hook is shared by the whole program and would otherwise stay in place for the tests that
    // follow.
    views::InstallFieldRefreshTest(nullptr);
}

TEST_F(PanelRowsTest, APanelsSortOrderOrdersItsRowsAsSqliteOrdersThem) {
    // Person 1's seven visits lie shuffled in the file.
    struct Case {
        const char* field;
        uint32_t direction;
        const char* order;
    } cases[] = {{"PLACE", sorts::kAscending, "PLACE"}, {"VNO", sorts::kDescending, "VNO DESC"}};
    for (const Case& c : cases) {
        SortPanelBy(c.field, c.direction);
        browse::PanelScroll(0, SB_TOP, 0);
        const std::vector<int> all = SqliteVisits("SELECT VNO FROM visits WHERE PID = 1 ORDER BY " + std::string(c.order));
        ASSERT_EQ(all.size(), 7u);
        const auto shown = [&](size_t from) { return std::vector<int>(all.begin() + from, all.begin() + from + 3); };
        EXPECT_EQ(Rows(), shown(0)) << c.order;
        browse::PanelScroll(0, SB_LINEDOWN, 0);
        EXPECT_EQ(Rows(), shown(1)) << c.order;
        browse::PanelScroll(0, SB_BOTTOM, 0);
        EXPECT_EQ(Rows(), shown(4)) << c.order;
        // A row picked stands on that row's visit.
        ASSERT_TRUE(browse::PanelSelectRow(0, 5));
        EXPECT_EQ(CurrentVisit(), all[5]) << c.order;
        ASSERT_TRUE(browse::PanelSelectRow(0, 0));
        EXPECT_EQ(CurrentVisit(), all[0]) << c.order;
    }
    // Without a sort order the file's order comes back.
    SortPanelBy(nullptr, 0);
    browse::PanelScroll(0, SB_TOP, 0);
    EXPECT_EQ(Rows(), Visits(1));
}

TEST_F(PanelRowsTest, AChangedKeyMovesItsRowOnceWrittenAndANewVisitSortsIn) {
    SortPanelBy("PLACE", sorts::kAscending);
    const std::vector<int> all = SqliteVisits("SELECT VNO FROM visits WHERE PID = 1 ORDER BY PLACE");
    ClickRow(2);
    EXPECT_EQ(EditorText(), PlaceOf(all[2]));
    Type("Aachen");
    // Still in its row until written: leaving the row writes it, and the
    // rows are sorted again, Aachen first.
    EXPECT_EQ(Rows(), std::vector<int>(all.begin(), all.begin() + 3));
    // The click lands on the second shown row, the old row is written and the list is sorted
    // again. Aachen goes from third to first and pushes the others down, so the second row is now
    // all[0], Place 1-1, and the editor must open on that visit.
    ClickRow(1);
    EXPECT_EQ(PlaceOf(all[2]), "Aachen");
    EXPECT_EQ(Rows(), (std::vector<int>{all[2], all[0], all[1]}));
    EXPECT_EQ(CurrentVisit(), all[0]) << "the second row now shows the first visit of before";
    EXPECT_EQ(EditorText(), PlaceOf(all[0]));
    views::ViewCancelFieldEdit();
    // A new row comes after the seven stored visits; once stored it sorts
    // in by its place.
    ASSERT_EQ(browse::ViewNewRecord(browse::kCmdNewRecord, browse::PanelNumber(0)), 1);
    EXPECT_EQ(browse::CurrentBrowse()->panelRow, 7);
    Type("Aardvark");
    // Going to the next person stores the new visit; coming back lists the rows anew from the top.
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    ASSERT_EQ(browse::ViewPrevRecord(), 1);
    // Aachen sorts before Aardvark, as c comes before r, and both come before Place. The 0 here is
    // a stored record without a VNO, not an empty row.
    EXPECT_EQ(Rows(), (std::vector<int>{all[2], 0, all[0]})) << "Aachen, the new visit (no VNO), then Place 1-…";
}

TEST_F(PanelRowsTest, AFindTypedInThePanelsRowFindsThePersonsWithSuchAVisit) {
    const std::vector<std::string> before = ReadVisits();
    // Leaves the panel at row 4 before find mode starts, to show that this position is not carried
    // over into the request.
    browse::PanelScroll(0, SB_BOTTOM, 0);
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    ASSERT_TRUE(browse::InFindMode());
    // A request has one row in the panel, though browse mode scrolled it.
    Rows();
    // VNO would read 0 in all three rows of a request, so the presence of a record is checked
    // instead: one row for the request and two without any.
    EXPECT_EQ(Present(), (std::vector<bool>{true, false, false}));
    // The request's first panel row takes the condition, as the user types it.
    ClickRow(1);
    EXPECT_EQ(view_->editWindow, nullptr) << "the empty rows take no click";
    ClickRow(0);
    ASSERT_NE(view_->editWindow, nullptr) << "a click on the panel's first row edits the request";
    EXPECT_NE(GetWindowLongA(view_->editWindow, GWL_STYLE) & WS_VISIBLE, 0) << "the editor stands on the request's row";
    Type("Place 3-2");
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    EXPECT_FALSE(browse::InFindMode());
    EXPECT_EQ(StepThrough(), SqliteVisits("SELECT DISTINCT PID FROM visits WHERE PLACE = 'Place 3-2' ORDER BY PID"));
    EXPECT_EQ(ReadVisits(), before) << "a condition is never written into a visit";
    // The person found shows all of their visits, and Show All brings every person back.
    EXPECT_EQ(Rows(), Visits(3));
    EXPECT_EQ(browse::ViewShowAllRecords(), 1);
    EXPECT_EQ(StepThrough(), Sqlite("SELECT ID FROM people ORDER BY rowid"));
}

// A panel through two relations: ITEMS (joined by VNO to VISITS) listed on
// PEOPLE's form shows every item of every visit of the person shown, visit
// by visit, the visits without items passed over.
constexpr uint16_t kItems = 3;
// Visit v gets v % 3 items, so visits 3, 6, 9 and so on have none. Item numbers start at 100,
// above the visit numbers, so a row that wrongly showed a visit's VNO would not match.
constexpr char kItemWriter[] = R"(
import csv, dbf, random, sys
folder = sys.argv[1]
visits = [int(r['VNO']) for r in csv.DictReader(open(folder + '/visits.csv'))]
rows = [(v, k) for v in visits for k in range(v % 3)]
random.Random(5).shuffle(rows)
t = dbf.Table(folder + '/ITEMS.DBF', 'INO N(5,0); VNO N(4,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
with open(folder + '/items.csv', 'w', newline='') as f:
    w = csv.writer(f)
    w.writerow(['INO', 'VNO'])
    for i, (v, k) in enumerate(rows):
        t.append((100 + i, v))
        w.writerow([100 + i, v])
t.close()
)";

// Reuses the window, panel and checks of the base fixture, adds ITEMS with its own join to VISITS
// and then turns the same panel over to the items. The panel has to go from person to visits to
// items, as no join links ITEMS to PEOPLE directly.
class PanelPathTest : public PanelRowsTest {
protected:
    static void SetUpTestSuite() {
        // Must run first: it writes visits.csv, which the item writer reads, and creates the
        // database that the items table is added to.
        PanelRowsTest::SetUpTestSuite();
        if (!havePython_ || visitStatus_ != 0) return;
        std::ofstream(folder_ + "/item_writer.py") << kItemWriter;
        itemStatus_ = std::system((std::string(kPython) + " " + folder_ + "/item_writer.py " + folder_).c_str());
        itemStatus_ |= std::system(("cd " + folder_ +
                                    " && sqlite3 visits.db 'DROP TABLE IF EXISTS items; CREATE TABLE items (INO "
                                    "INTEGER, VNO INTEGER);' '.import --csv --skip 1 items.csv items'")
                                       .c_str());
    }
    void AttachTables() override {
        PanelRowsTest::AttachTables();
        // A failed assertion in the base version returns only from there, so without this check
        // the items would be attached to a document that lacks VISITS.
        if (HasFatalFailure()) return;
        ASSERT_EQ(itemStatus_, 0);
        fs::copy_file(folder_ + "/ITEMS.DBF", data_ + "/ITEMS.DBF");
        const std::string path = data_ + "/ITEMS.DBF";
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(dbaseType_, 0, path.c_str(), &h, &block), 0);
        TableRecord* t = schema::DocAppendTable(doc_);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->tableId, kItems);
        ASSERT_EQ(docopen::TblAttach(doc_, kItems, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr,
                                     nullptr, nullptr, {}, 0),
                  1);
        const uint16_t join = static_cast<uint16_t>(joins::JoinNew(doc_));
        ASSERT_EQ(joins::JoinSetTables(doc_, join, kItems, 0, kVisits, 0), 0);
        // VNO is the second field of ITEMS, after INO.
        ASSERT_EQ(joins::JoinAddFieldPair(doc_, join, MakeFieldId(kItems, 2), VisitId("VNO")), 0);
    }
    void SetUp() override {
        PanelRowsTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // The panel lists the items now; the rows note each item's INO.
        panel_->code = kItems;
        VnoField() = MakeFieldId(kItems, 1);
        browse::PanelsFollowCurrentRecord();
    }
    static std::vector<int> Items(int person) {
        // Ordering by the visit's rowid first and the item's second gives the order the panel must
        // keep: visit by visit in file order, and file order within each visit. The inner join
        // drops visits without items.
        return SqliteVisits("SELECT i.INO FROM items i JOIN visits v ON i.VNO = v.VNO WHERE v.PID = " +
                            std::to_string(person) + " ORDER BY v.rowid, i.rowid");
    }
    static inline int itemStatus_ = -1;
};

TEST_F(PanelPathTest, RowsListTheItemsOfAllThePersonsVisits) {
    const auto shown = [](const std::vector<int>& all, size_t from) {
        std::vector<int> rows;
        for (size_t i = from; i < from + kShownRows; ++i) rows.push_back(i < all.size() ? all[i] : 0);
        return rows;
    };
    // Person 5 has a single visit and person 4 none, so the walk is also tried where there is
    // little or nothing to list.
    for (int person : {1, 2, 5, 4}) {
        ASSERT_EQ(browse::ViewGotoRecord(person), 1);
        const std::vector<int> items = Items(person);
        EXPECT_EQ(Rows(), shown(items, 0)) << "person " << person;
        // Counts the rows over both relations, not just the three that are shown, so it must match
        // the full list from sqlite3.
        EXPECT_EQ(browse::PanelCountRows(browse::CurrentRow(), browse::PanelNumber(0), browse::InstalledPanelRecordWalk()),
                  items.size())
            << "person " << person;
        if (items.size() > kShownRows) {
            browse::PanelScroll(0, SB_BOTTOM, 0);
            EXPECT_EQ(Rows(), shown(items, items.size() - kShownRows)) << "person " << person;
        }
    }
}

}  // namespace
