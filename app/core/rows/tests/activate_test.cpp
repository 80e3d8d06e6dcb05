// View activation, browse preparation, mode switches and the view and
// layout helpers over fake views of a headless window.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "document_records.h"
#include "window_title.h"
#include "handle_list.h"
#include "layout_areas.h"
#include "layout_helpers.h"
#include "neighbours.h"
#include "platform/win_gdi.h"
#include "qengine.h"
#include "rec_navigation.h"
#include "validation.h"
#include "VLMRES_ids.h"
#include "view_activate.h"
#include "view_helpers.h"
#include "view_modes.h"
#include "view_step.h"

namespace {

using namespace app;

// Layout record kept in a global memory block. Block() fills it with memcpy, so its members must
// stay trivially copyable: a std::string here would break.
struct FakeLayout {
    DocumentRecord* document;
    char name[32];
    uint32_t kind;
    uint8_t dataByte;
    int32_t body;
    SIZE size;
    uint32_t flags;
};

// View record, also copied bytewise into a global block. A scale of 16 shows the layout at 100 %,
// 8 at 200 % and 32 at 50 %.
struct FakeView {
    DocumentRecord* document;
    HGLOBAL layout;
    uint32_t mode;
    uint32_t options;
    int scale;
    RecPosBufferData* row;
};

// Passed around as an ObjSlotData pointer and cast back by the fakes, so code under test may hand
// the pointer on but must not read fields through it. Such pointers go stale when a test assigns a
// new `objects` list.
struct FakeObject {
    uint16_t type;
    void* typeData;
    uint16_t part;
    // Table number in the high word and field number in the low one: 0x00010002 is field 2 of
    // table 1.
    uint32_t source;
    bool selected = false;
    RECT rect{0, 0, 0, 0};
};

// Object procedures: message 5 answers the object's rectangle.
class RectObjects : public ObjectsServices {
public:
    // The word parameter of each rectangle request, in order, so that a test can see which flags
    // reached the objects.
    std::vector<WPARAM> asked;
    std::vector<const ObjSlotData*> notified;
    intptr_t ObjProc(ObjSlotData* o, UINT message, WPARAM w, LPARAM l) override {
        if (message == kObjMsgType) return reinterpret_cast<const FakeObject*>(o)->type;
        // A notification is recorded and then falls through to the 0 returned for messages other
        // than type and rectangle.
        if (message == kObjMsgNotify) notified.push_back(o);
        if (message != kObjMsgRect) return 0;
        asked.push_back(w);
        *reinterpret_cast<RECT*>(l) = reinterpret_cast<const FakeObject*>(o)->rect;
        return 1;
    }
};

// Keeps the state of views and layouts in plain members and logs the calls whose order the tests
// check. Record number, scroll origin, row cache and objects are held once for the whole fake, not
// per view, which is enough for a fixture with one view.
class ActivateViews : public ViewsServices {
public:
    std::map<HWND, HGLOBAL> views;
    std::vector<std::string> log;
    int32_t recordNumber = 0;
    SIZE pageExtent{0, 0};
    int32_t rowsPerPage = 0;
    bool pageCacheEmpty = true;
    // Stays -1 until a dialog runs, which tells "no dialog" apart from a dialog run with flag 0.
    int dialogFlagSeen = -1;
    std::vector<FakeObject> objects;
    int currentPart = 1;
    std::vector<int> switchedParts;
    ViewRowCache cache;
    std::vector<uint8_t> cacheRows;
    std::vector<int32_t> cacheReads;
    int writeBacks = 0;
    // At 0 any request to grow the row cache is refused, so a test that wants growth has to raise
    // it first.
    uint16_t growLimit = 0;

    static FakeView* View(const void* v) { return static_cast<FakeView*>(const_cast<void*>(v)); }
    static const FakeLayout* Layout(const void* l) { return static_cast<const FakeLayout*>(l); }

    // An unknown window gives null rather than an empty view, so that making it current can fail.
    HGLOBAL ViewGetWindowState(HWND w) override {
        auto it = views.find(w);
        return it == views.end() ? nullptr : it->second;
    }
    DocumentRecord* ViewDocument(const void* v) override { return View(v)->document; }
    HGLOBAL ViewLayoutHandle(const void* v) override { return View(v)->layout; }
    DocumentRecord* LayoutDocument(const void* l) override { return Layout(l)->document; }
    void* DocumentViewList(DocumentRecord* d) override { return d ? d->viewList : nullptr; }
    uint32_t ViewModeWord(const void* v) override { return View(v)->mode; }
    void ViewSetModeWord(void* v, uint32_t m) override { View(v)->mode = m; }
    uint32_t ViewOptionWord(const void* v) override { return View(v)->options; }
    void ViewSetOptionWord(void* v, uint32_t o) override { View(v)->options = o; }
    int ViewScale(const void* v) override { return View(v)->scale; }
    void ViewSetScale(void* v, int s) override { View(v)->scale = s; }
    RecPosBufferData* ViewRowBuffer(const void* v) override { return View(v)->row; }
    void ViewSetRowBuffer(void* v, RecPosBufferData* r) override { View(v)->row = r; }
    int32_t ViewRecordNumber(const void*) override { return recordNumber; }
    void ViewSetRecordNumber(void*, int32_t n) override { recordNumber = n; }
    uint32_t LayoutKindWord(const void* l) override { return Layout(l)->kind; }
    uint32_t LayoutFlags(const void* l) override { return Layout(l)->flags; }
    const char* LayoutName(const void* l) override { return Layout(l)->name; }
    void LayoutSetName(void* l, const char* n) override {
        // Copies at most 31 characters. The last byte is zero from the creation of the block, so a
        // longer name is cut but still terminated.
        std::strncpy(static_cast<FakeLayout*>(l)->name, n, sizeof FakeLayout::name - 1);
    }
    uint8_t LayoutDataByte(const void* l) override { return Layout(l)->dataByte; }
    SIZE LayoutSize(const void* l) override { return Layout(l)->size; }
    int32_t LayoutBodyHeight(const void* l) override { return Layout(l)->body; }
    void LayoutSetPageExtent(void*, int32_t w, int32_t h) override { pageExtent = SIZE{w, h}; }
    void ViewSetRowsPerPage(void*, int32_t rows) override { rowsPerPage = rows; }
    void ViewAttachLayoutRecord(void* v, HGLOBAL layout) override { View(v)->layout = layout; }
    bool ViewPageCacheEmpty(const void*) override { return pageCacheEmpty; }
    void ViewBuildPage(void*) override { log.push_back("build"); }
    void ViewRedisplay(void*) override { log.push_back("redisplay"); }
    INT_PTR FormDialogRun(HWND, HGLOBAL) override {
        // The flag is read while the dialog counts as running, because it is back at 0 once
        // ViewActivate returns.
        dialogFlagSeen = FormDialogFlag();
        log.push_back("dialog");
        return 1;
    }
    // Objects of the current page.
    uint32_t LayoutObjectCount(const void*) override { return static_cast<uint32_t>(objects.size()); }
    ObjSlotData* LayoutObjectSlot(void*, uint32_t i) override {
        // Object numbers start at 1; 0 and numbers past the end give null.
        return i >= 1 && i <= objects.size() ? reinterpret_cast<ObjSlotData*>(&objects[i - 1]) : nullptr;
    }
    static const FakeObject* Obj(const ObjSlotData* o) { return reinterpret_cast<const FakeObject*>(o); }
    uint16_t ObjTypeCode(const ObjSlotData* o) override { return Obj(o)->type; }
    void* ObjTypeData(const ObjSlotData* o) override { return Obj(o)->typeData; }
    uint16_t ObjPartCode(const ObjSlotData* o) override { return Obj(o)->part; }
    uint32_t ObjRecordSource(const ObjSlotData* o) override { return Obj(o)->source; }
    int LayoutCurrentPart(const void*) override { return currentPart; }
    int partCount = 0;
    std::vector<uint32_t> chained;
    int LayoutPartCount(const void*) override { return partCount; }
    void LayoutChainSelect(void*, uint32_t index) override { chained.push_back(index); }
    void LayoutSetFlags(void* l, uint32_t flags) override { static_cast<FakeLayout*>(l)->flags = flags; }
    void* LayoutObjectList(void*) override { return &objects; }
    // Every part shows the same object list. Visiting three parts with four objects therefore
    // reaches twelve objects, which the notification test counts on.
    void* LayoutSwitchPart(void*, int part) override {
        switchedParts.push_back(part);
        currentPart = part;
        return &objects;
    }
    POINT origin{0, 0};
    ViewScrollExtent extent;
    POINT ViewScrollOrigin(const void*) override { return origin; }
    void ViewSetScrollOrigin(void*, POINT o) override { origin = o; }
    void ViewSetScrollExtent(void*, const ViewScrollExtent& e) override { extent = e; }
    std::vector<const RecPosBufferData*> shownRows;
    std::vector<int32_t> pendingIndexes;
    void ViewShowRecord(void*, const RecPosBufferData* row) override { shownRows.push_back(row); }
    // A fixed index that differs from -1, so a test can tell a position that was looked up from
    // one that was not.
    int32_t ViewRowFoundIndex(const void*, const RecPosBufferData*) override { return 41; }
    void ViewSetPendingRecord(void*, const RecPosBufferData*, int32_t index) override {
        pendingIndexes.push_back(index);
    }
    bool propboxOpen = false;
    bool PropboxIsOpen() override { return propboxOpen; }
    void PropboxClose() override {
        propboxOpen = false;
        log.push_back("propbox closed");
    }
    // Parts and bands.
    RECT partRect{0, 0, 1000, 800};
    uint32_t partFlags = 0;
    std::vector<BandEntry> bands;
    int32_t maskHeight = 0;
    // The rectangle encodes the area code: code 3 gives 3, 3, 30, 30. A test can read from the
    // right edge which area was chosen.
    RECT LayoutAreaRect(const void*, int code) override { return RECT{code, code, 10 * code, 10 * code}; }
    RECT PartRect(const void*) override { return partRect; }
    uint32_t PartFlags(const void*) override { return partFlags; }
    int PartBands(const void*, std::vector<BandEntry>* b) override {
        *b = bands;
        return static_cast<int>(bands.size());
    }
    // The same height for whatever mask is passed.
    int32_t PartMaskHeight(const void*, uint32_t) override { return maskHeight; }
    bool ObjSelected(const ObjSlotData* o) override { return Obj(o)->selected; }
    void LayoutDeselectAll(void*) override {
        for (FakeObject& o : objects) o.selected = false;
    }
    // The row cache: rows hold their own row number.
    ViewRowCache* ViewGetRowCache(void*) override { return &cache; }
    bool ViewGrowRowCache(void*, uint16_t more) override {
        // With a limit of 9, a cache of 6 may grow by 3, but the next 3 are refused and the caller
        // has to move the window instead.
        if (cache.count + more > growLimit) return false;
        cache.count = static_cast<uint16_t>(cache.count + more);
        Fill();
        return true;
    }
    void ViewRowCacheWriteBack(void*) override { ++writeBacks; }
    // Fill numbers the rows from cache.firstRow and not from `first`, so the caller must have
    // moved firstRow before it reads.
    void ViewRowCacheRead(void*, int32_t first) override {
        cacheReads.push_back(first);
        Fill();
    }
    void Fill() {
        // Reassigning the vector can move it, so entry pointers taken before a growth or a read
        // are no longer valid.
        cacheRows.assign(static_cast<size_t>(cache.count) * cache.entrySize, 0);
        const int32_t start = cache.firstRow ? cache.firstRow : 1;
        // Byte 0 of an entry is its row number: with firstRow 5, entry 6 holds 11. A firstRow of 0
        // stands for a window that was not moved and counts from 1.
        for (uint16_t i = 0; i < cache.count; ++i) cacheRows[i * cache.entrySize] = static_cast<uint8_t>(start + i);
        cache.entries = cacheRows.data();
    }
};

class RestrictedViews : public PrivilegeServices {
public:
    // Refuses the one name "Secret", compared with its exact case.
    bool UserMayViewLayout(DocumentRecord*, const char* name) override { return std::strcmp(name, "Secret") != 0; }
};

// The fake views show no table (the document has none).
class DataState : public RecordsServices {
public:
    // Set by a test to choose whether a kept record goes with its found-set position.
    bool summaries = false;
    bool DataStateHasSummaries(const void*) override { return summaries; }
    uint16_t DataStateMainTable(const void*) override { return 0; }
    uint16_t DataStateDetailTable(const void*) override { return 0; }
};

// Sets up one window on a document with three views: Form as number 1, Report as 2 and Secret as
// 3. Form is shown in browse mode. ViewActivate usually leaves no current view behind, so tests
// call ViewMakeCurrent again before they use View().
class ActivateTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A fatal failure in the base only returns from its own SetUp, so it has to be asked for
        // here before going on.
        if (HasFatalFailure()) return;
        Neighbours n{};
        n.views = &views_;
        n.privileges = &privileges_;
        n.records = &records_;
        n.objects = &objects_;
        // The services must be in place before ViewMakeCurrent, which finds the window's view
        // through them.
        InstallNeighbours(n);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "RowsTestView";
        RegisterClassA(&wc);
        // Zero flags mean that design is allowed, and a table count of 0 leaves the rows without
        // records.
        std::memset(&doc_, 0, sizeof doc_);
        doc_.viewList = &list_;
        window_ = CreateWindowExA(0, "RowsTestView", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
        form_ = AddLayout("Form", kLayoutForm, 300, SIZE{4000, 3000});
        report_ = AddLayout("Report", kLayoutReport, 300, SIZE{4000, 3000});
        secret_ = AddLayout("Secret", kLayoutForm, 300, SIZE{4000, 3000});
        // Mode data, no options, scale 16 and no row buffer yet; browse preparation makes the row.
        views_.views[window_] = Block(FakeView{&doc_, form_, kModeData, 0, 16, nullptr});
        ViewMakeCurrent(window_);
        ASSERT_NE(CurrentView().view, nullptr);
        // Message boxes are answered with OK beforehand, so a refusal that reports something does
        // not wait for a user.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        // The row pointer is read out of the view block, so this has to come before the context is
        // released and the blocks are freed below.
        if (CurrentView().view) RecPosFree(views_.ViewRowBuffer(CurrentView().view));
        ViewReleaseCurrent();
        CurrentView() = CurrentViewContext{};
        DestroyWindow(window_);
        // Freed after the context has let go of the view and layout it held.
        for (HGLOBAL h : blocks_) GlobalFree(h);
        CoreTest::TearDown();
    }
    template <typename T>
    HGLOBAL Block(const T& value) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(T));
        std::memcpy(GlobalLock(h), &value, sizeof(T));
        GlobalUnlock(h);
        blocks_.push_back(h);
        return h;
    }
    HGLOBAL AddLayout(const char* name, uint32_t kind, int32_t body, SIZE size, uint8_t dataByte = 0) {
        FakeLayout l{&doc_, {}, kind, dataByte, body, size, 0};
        std::strncpy(l.name, name, sizeof l.name - 1);
        HGLOBAL h = Block(l);
        // The list keeps handles as 32-bit values, and checks on its entries apply the same cast.
        // The order of the AddLayout calls decides the view numbers.
        list_.AddTail(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)));
        return h;
    }
    FakeView& View() { return *static_cast<FakeView*>(CurrentView().view); }
    // Goes through the window's own block and not through CurrentView(), because the context is
    // gone after an activation.
    HGLOBAL CurrentLayoutHandle() {
        const FakeView* v = static_cast<const FakeView*>(GlobalLock(views_.views[window_]));
        HGLOBAL h = v->layout;
        GlobalUnlock(views_.views[window_]);
        return h;
    }
    // Reads the mode from the block for the same reason; the lock is given back before returning,
    // so the block can still be freed.
    uint32_t CurrentMode() {
        const FakeView* v = static_cast<const FakeView*>(GlobalLock(views_.views[window_]));
        const uint32_t mode = v->mode;
        GlobalUnlock(views_.views[window_]);
        return mode;
    }

    ActivateViews views_;
    RestrictedViews privileges_;
    DataState records_;
    RectObjects objects_;
    DocumentRecord doc_;
    AHandleList list_;
    HWND window_ = nullptr;
    HGLOBAL form_ = nullptr, report_ = nullptr, secret_ = nullptr;
    std::vector<HGLOBAL> blocks_;
};

TEST_F(ActivateTest, AReportWithoutDesignAccessIsBrowsedInPrintPreview) {
    doc_.flags = 0x200;  // design locked
    // Without a layout handle the number selects the view: 2 is Report, the second in the list.
    ASSERT_TRUE(ViewActivate(2, nullptr, false));
    EXPECT_EQ(CurrentLayoutHandle(), report_);
    EXPECT_EQ(CurrentMode(), 66u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(window_, "RestoreMode")), 2u);
    // "NoBrowse" kept the browse page from being built before the preview.
    EXPECT_EQ(views_.log, (std::vector<std::string>{"redisplay"}));
    EXPECT_EQ(GetPropA(window_, "NoBrowse"), nullptr) << "taken by the browse preparation";
    EXPECT_EQ(CurrentView().view, nullptr) << "the context is released";
}

TEST_F(ActivateTest, AReportWithDesignAccessOpensInDesign) {
    // A layout handle selects the view directly, and the number 0 plays no part.
    ASSERT_TRUE(ViewActivate(0, report_, false));
    EXPECT_EQ(CurrentLayoutHandle(), report_);
    EXPECT_EQ(CurrentMode() & kModeDesign, kModeDesign);
    EXPECT_EQ(GetPropA(window_, "RestoreMode"), nullptr);
}

TEST_F(ActivateTest, ARestrictedOrMissingViewIsNotActivated) {
    // Number 3 is Secret, which the privileges refuse, and 9 lies beyond the three views. Both
    // leave Form in the window and the log empty.
    EXPECT_FALSE(ViewActivate(3, nullptr, false));
    EXPECT_FALSE(ViewActivate(9, nullptr, false));
    EXPECT_EQ(CurrentLayoutHandle(), form_);
    EXPECT_TRUE(views_.log.empty());
}

// The script editor's window counts the layout changes it is told of.
int g_ideTold = 0;
LRESULT CALLBACK IdeProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Counts the notice and still passes it on to the default procedure.
    if (m == 1036) ++g_ideTold;
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(ActivateTest, TheWindowTakesTheNewViewsNameAndBecomesTheActiveView) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = IdeProc;
    wc.lpszClassName = "RowsTestIde";
    RegisterClassA(&wc);
    HWND ide = CreateWindowExA(0, "RowsTestIde", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The property ties the editor's window to the view's window; the notice counted below arrives
    // through it.
    SetPropA(window_, "hIDE", ide);
    g_ideTold = 0;
    // A full path, so that the caption shows whether the directory is cut off.
    std::strcpy(doc_.name, "/data/sales/PEOPLE.DBF");
    HGLOBAL other = AddLayout("Other", kLayoutForm, 300, SIZE{4000, 3000});
    ASSERT_TRUE(ViewActivate(0, other, false));
    char title[64] = {};
    GetWindowTextA(window_, title, sizeof title);
    EXPECT_STREQ(title, "PEOPLE.DBF:Other") << "the document's file name stays in the caption";
    // One successful activation, one notice.
    EXPECT_EQ(g_ideTold, 1);
    EXPECT_FALSE(ViewActivate(3, nullptr, false));
    GetWindowTextA(window_, title, sizeof title);
    EXPECT_STREQ(title, "PEOPLE.DBF:Other") << "a refused view leaves the name";
    doc_.optionBits |= kDocOptionNoFileName;
    // The activation let go of the context, so the window is made current again before viewHandle
    // is read.
    ViewMakeCurrent(window_);
    ViewAttachLayout(CurrentView().viewHandle, form_, true);
    GetWindowTextA(window_, title, sizeof title);
    EXPECT_STREQ(title, "PEOPLE.DBF") << "a document that hides the view's name";
    doc_.optionBits = 0;
    // Taken off before the editor's window is destroyed, so that the view's window does not keep a
    // dead handle.
    RemovePropA(window_, "hIDE");
    DestroyWindow(ide);

    // A window whose "RARERizo" names the view window activates that one
    // and asks for the menu and icon-bar refreshes.
    HWND frame = CreateWindowExA(0, "RowsTestView", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetPropA(frame, "RARERizo", window_);
    // Starting with no current view and cleared idle flags shows that the context and the refresh
    // requests checked below come from MdiActivateView.
    ViewMakeCurrent(nullptr);
    App().idle = IdleFlags{};
    MdiActivateView(frame, false, false);
    EXPECT_EQ(CurrentView().window, window_);
    EXPECT_NE(CurrentView().view, nullptr);
    EXPECT_TRUE(App().idle.menuBar);
    EXPECT_TRUE(App().idle.iconBarContext);
    RemovePropA(frame, "RARERizo");
    DestroyWindow(frame);
}

TEST_F(ActivateTest, BrowsePreparationSizesThePageAndMakesTheRow) {
    // The width is the layout's plus 4800: 1000 gives 5800. The height is whole bodies: 2200 / 500
    // gives 4 rows and 4 x 500 = 2000, dropping the remainder of 200. An empty body cannot be
    // divided by, so it gives 0 rows and 2000 + 4800 = 6800.
    struct Case {
        int32_t body;
        SIZE size;
        int32_t rows;
        SIZE extent;
    } cases[] = {
        {0, {1000, 2000}, 0, {5800, 6800}},     // empty body: layout height + 4800
        {500, {1000, 2200}, 4, {5800, 2000}},   // whole bodies only
        {300, {1000, 300}, 1, {5800, 300}},
    };
    for (const Case& c : cases) {
        HGLOBAL layout = AddLayout("Plain", kLayoutForm, c.body, c.size);
        // Cleared in each pass, so the single "build" expected below belongs to this layout.
        views_.log.clear();
        ASSERT_TRUE(ViewActivate(0, layout, false)) << c.body;
        EXPECT_EQ(views_.rowsPerPage, c.rows) << c.body;
        EXPECT_EQ(views_.pageExtent.cx, c.extent.cx) << c.body;
        EXPECT_EQ(views_.pageExtent.cy, c.extent.cy) << c.body;
        EXPECT_EQ(views_.log, (std::vector<std::string>{"build"})) << c.body;
        ViewMakeCurrent(window_);
        ASSERT_NE(View().row, nullptr);
        EXPECT_EQ(View().options & 0x10, 0x10u) << "prepared";
    }
}

// Preparing a grid's view for browsing tells the grids its window, in find
// mode too (a worksheet's rows become the find requests); a form's view
// tells nothing.
TEST_F(ActivateTest, PreparingAGridsViewTellsTheGrids) {
    // Overrides the one call of interest and records the window it was given.
    struct TellingGrids : GridServices {
        std::vector<HWND> told;
        void GridRefreshAfterFoundSet(HWND view) override { told.push_back(view); }
    } grids;
    Neighbours n = Neighbour();
    // The former services are put back at the end, because `grids` is local and the installed
    // pointer would outlive it.
    const Neighbours kept = n;
    n.grids = &grids;
    InstallNeighbours(n);
    HGLOBAL crosstab = AddLayout("Crosstab", kLayoutGridKinds, 300, SIZE{4000, 3000});
    struct Case {
        const char* what;
        HGLOBAL layout;
        bool find;
        size_t times;
    } cases[] = {
        {"a crosstab", crosstab, false, 1},
        {"a crosstab in find mode", crosstab, true, 1},
        {"a form", form_, false, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ViewActivate(0, c.layout, false)) << c.what;
        ViewMakeCurrent(window_);
        if (c.find) View().mode |= kModeFind;
        // Activation prepares browsing too. Clearing here leaves just the explicit
        // ViewPrepareBrowse to be counted.
        grids.told.clear();
        ViewPrepareBrowse();
        EXPECT_EQ(grids.told.size(), c.times) << c.what;
        if (!grids.told.empty()) {
            EXPECT_EQ(grids.told[0], CurrentView().window) << c.what;
        }
        // The cases share one view block, so the find bit must not carry over into the next.
        View().mode &= ~kModeFind;
    }
    InstallNeighbours(kept);
}

TEST_F(ActivateTest, AKeptRecordIsShownInTheNewView) {
    HGLOBAL other = AddLayout("Other", kLayoutForm, 300, SIZE{4000, 3000});
    // Makes the row buffer first; without a row there would be no record to keep.
    ViewPrepareBrowse();
    ASSERT_NE(View().row, nullptr);
    // Without keep: nothing shown; with it: a copy, with its found-set
    // position when the view shows summaries.
    ASSERT_TRUE(ViewActivate(0, other, false));
    EXPECT_TRUE(views_.shownRows.empty());
    ViewMakeCurrent(window_);
    // With summaries the fake's found index 41 is expected to reach the view.
    records_.summaries = true;
    ASSERT_TRUE(ViewActivate(0, form_, true));
    ASSERT_EQ(views_.shownRows.size(), 1u);
    EXPECT_NE(views_.shownRows[0], nullptr);
    EXPECT_EQ(views_.pendingIndexes, (std::vector<int32_t>{41}));
    ViewMakeCurrent(window_);
    records_.summaries = false;
    views_.shownRows.clear();
    ASSERT_TRUE(ViewActivate(0, other, true));
    // Without summaries the record is still shown, but its index is passed as -1, meaning no
    // position was looked up.
    EXPECT_EQ(views_.shownRows.size(), 1u);
    EXPECT_EQ(views_.pendingIndexes, (std::vector<int32_t>{41, -1}));
}

TEST_F(ActivateTest, AViewThatOpensAsADialogRunsModally) {
    // The data byte 0x10 is what makes this layout open as a dialog; the other layouts of the
    // fixture have 0.
    HGLOBAL dialogForm = AddLayout("Dialog", kLayoutForm, 300, SIZE{4000, 3000}, 0x10);
    ASSERT_TRUE(ViewActivate(0, dialogForm, false));
    EXPECT_EQ(views_.dialogFlagSeen, 2);
    EXPECT_EQ(FormDialogFlag(), 0);
    EXPECT_EQ(CurrentLayoutHandle(), form_) << "the window keeps its view";
    // Not from design mode.
    View().mode = kModeDesign;
    views_.log.clear();
    ASSERT_TRUE(ViewActivate(0, dialogForm, false));
    EXPECT_EQ(CurrentLayoutHandle(), dialogForm);
}

TEST_F(ActivateTest, DesignNeedsDesignAccess) {
    doc_.flags = 0x200;
    // The refusal returns 0 and leaves the mode word as it was.
    EXPECT_EQ(ViewSwitchMode(kModeDesign, false), 0);
    EXPECT_EQ(View().mode, kModeData);
    doc_.flags = 0;
    EXPECT_EQ(ViewSwitchMode(kModeDesign, false), 1);
    EXPECT_EQ(View().mode & kModeDesign, kModeDesign);
    // Browsing would give 10 whole bodies of 300, that is 3000. The design page adds the extra
    // height although the body is not empty.
    EXPECT_EQ(views_.pageExtent.cy, 3000 + kEmptyBodyExtra) << "design page extent";
}

TEST_F(ActivateTest, LeavingDesignPreparesBrowsingAndPutsThePropboxAway) {
    View().mode = kModeDesign;
    views_.propboxOpen = true;
    views_.recordNumber = 4;  // the record browsed before design
    EXPECT_EQ(ViewSwitchMode(kModeData, false), 1);
    EXPECT_EQ(View().mode, kModeData);
    // Browsing starts again on the first record: the number of the record
    // left is dropped (this fake's table has no record to stand on, so the
    // number is counted again when it is shown).
    EXPECT_EQ(views_.recordNumber, -1);
    // The order matters here: the page is built first and the propbox is closed after it.
    EXPECT_EQ(views_.log, (std::vector<std::string>{"build", "propbox closed"}));
    EXPECT_EQ(View().options & 0x1000, 0x1000u) << "shown again when design comes back";
    EXPECT_NE(View().row, nullptr);
    // On one side of design only the mode word changes.
    views_.log.clear();
    // Both modes lie outside design, so nothing is rebuilt and the row is kept.
    EXPECT_EQ(ViewSwitchMode(kModeData | kModePreview, false), 1);
    EXPECT_EQ(View().mode, kModeData | kModePreview);
    EXPECT_TRUE(views_.log.empty());
    // Back to design: the row goes with the record state.
    EXPECT_EQ(ViewSwitchMode(kModeDesign, false), 1);
    EXPECT_EQ(View().row, nullptr);
    // The option bit 0x1000 remembers that the propbox was open; coming back to design uses it up.
    EXPECT_EQ(View().options & 0x1000, 0u);
}

TEST_F(ActivateTest, LeavingDesignClearsTheSelectionUnlessDesignIsForcedAgain) {
    // The first and third objects are selected and the second is not, so a count of 2 means the
    // selection is untouched.
    views_.objects = {FakeObject{1, nullptr, 1, 0, true}, FakeObject{1, nullptr, 1, 0, false},
                      FakeObject{1, nullptr, 1, 0, true}};
    const auto selected = [&] {
        int n = 0;
        for (const FakeObject& o : views_.objects) n += o.selected ? 1 : 0;
        return n;
    };
    View().mode = kModeDesign;
    // Re-entering design by force, or staying on its side, keeps it.
    EXPECT_EQ(ViewSwitchMode(kModeDesign, true), 1);
    EXPECT_EQ(selected(), 2);
    // The new mode still contains the design bit, so this does not count as leaving design.
    EXPECT_EQ(ViewSwitchMode(kModeDesign | kModeData, false), 1);
    EXPECT_EQ(selected(), 2);
    // Leaving design, forced or not, clears it.
    for (const bool force : {false, true}) {
        // The pass before cleared the selection, so it is made again for the forced switch.
        views_.objects[0].selected = views_.objects[2].selected = true;
        View().mode = kModeDesign;
        EXPECT_EQ(ViewSwitchMode(kModeData, force), 1) << force;
        EXPECT_EQ(selected(), 0) << force;
    }
}

TEST_F(ActivateTest, ScrollBarsCoverWhatTheWindowCannotShow) {
    View().mode = kModeDesign;
    auto* layout = static_cast<FakeLayout*>(CurrentView().layout);
    RECT client{};
    ViewGetClientRect(&client);
    ASSERT_GT(client.right, 0);
    // At 200 % the window shows half as much of the layout, at 50 % twice.
    for (const int scale : {8, 32}) {
        View().scale = scale;
        RECT zoomed{};
        ViewGetClientRect(&zoomed);
        // Multiplying both sides keeps the check in whole numbers: a client width of 6400 units
        // has to become 3200 at scale 8 and 12800 at scale 32.
        EXPECT_EQ(zoomed.right * 16, client.right * scale) << scale;
        EXPECT_EQ(zoomed.bottom * 16, client.bottom * scale) << scale;
    }
    View().scale = 16;
    // A layout smaller than the window: no ranges, the origin back at 0, 0.
    layout->size = SIZE{100, 100};
    // An origin away from 0, 0 shows that the update itself moves it back.
    views_.origin = POINT{500, 700};
    ViewUpdateScrollBars(false);
    int low = 0, high = -1;
    GetScrollRange(window_, SB_HORZ, &low, &high);
    EXPECT_EQ(high, 0);
    GetScrollRange(window_, SB_VERT, &low, &high);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(views_.origin.x, 0);
    EXPECT_EQ(views_.origin.y, 0);
    // A large one: ranges in steps of 320 layout units (a point) of what
    // does not fit; the client rectangle is in layout units too.
    layout->size = SIZE{1536000, 1024000};
    EXPECT_EQ(ViewUpdateScrollBars(false), 1);
    GetScrollRange(window_, SB_HORZ, &low, &high);
    // The scroll bars may take some of the client area, so the range is checked between two
    // bounds: what is left over with the full client width and with half of it.
    EXPECT_LE(high, ScrollUnits(1536000 - (client.right - client.left) / 2));
    EXPECT_GE(high, ScrollUnits(1536000 - (client.right - client.left)));
    GetScrollRange(window_, SB_VERT, &low, &high);
    EXPECT_GE(high, ScrollUnits(1024000 - (client.bottom - client.top)));
    EXPECT_EQ(views_.extent.width, 1536000);
    EXPECT_EQ(views_.extent.height, 1024000);
    // The return value tells whether anything changed, and a second call with the same sizes has
    // nothing to do.
    EXPECT_EQ(ViewUpdateScrollBars(false), 0) << "nothing changed";
    // The scroll position follows the origin in the same steps.
    const POINT origin{170, 3200};
    ViewSetScrollPos(&origin, false);
    EXPECT_EQ(GetScrollPos(window_, SB_HORZ), 1);
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), 10);
    // A null origin puts the positions back to 0.
    ViewSetScrollPos(nullptr, false);
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), 0);
}

TEST_F(ActivateTest, ScrollUnitsAndRowCacheWindows) {
    // Lengths round to the nearest step of 320, with halves going up: 159 gives 0, 160 gives 1 and
    // 480, one and a half steps, gives 2.
    struct Units {
        int32_t length, units;
    } units[] = {{0, 0}, {150, 0}, {159, 0}, {160, 1}, {170, 1}, {480, 2}, {3200, 10}};
    for (const Units& u : units) EXPECT_EQ(ScrollUnits(u.length), u.units) << u.length;

    views_.cache.entrySize = 4;
    views_.cache.count = 6;
    // Room for a single growth: 6 + 3 reaches 9, and another 3 would make 12.
    views_.growLimit = 9;
    views_.Fill();
    // Never moved: rows from 1, growing by 3 while it can.
    ASSERT_NE(ViewGetRowCacheEntry(2), nullptr);
    EXPECT_EQ(ViewGetRowCacheEntry(2)[0], 2);
    // Row 8 lies past the 6 cached rows, so the cache grows to 9 without reading a new window.
    EXPECT_EQ(ViewGetRowCacheEntry(8)[0], 8);
    EXPECT_EQ(views_.cache.count, 9);
    EXPECT_TRUE(views_.cacheReads.empty());
    // Cannot grow: written back, moved to start 5 rows before the end.
    EXPECT_EQ(ViewGetRowCacheEntry(11)[0], 11);
    EXPECT_EQ(views_.cacheReads, (std::vector<int32_t>{5}));
    EXPECT_EQ(views_.writeBacks, 1);
    // A moved window: row 5 and row 3 start it at row 1.
    for (int32_t row : {5, 3}) {
        // Put back to 20 in each pass, because the lookup before has moved the window to row 1.
        // Both rows lie before 20 and force a move backwards.
        views_.cache.firstRow = 20;
        views_.Fill();
        views_.cacheReads.clear();
        ASSERT_NE(ViewGetRowCacheEntry(row), nullptr);
        EXPECT_EQ(ViewGetRowCacheEntry(row)[0], row);
        EXPECT_EQ(views_.cacheReads, (std::vector<int32_t>{1})) << row;
    }
    // Row numbers start at 1, so row 0 has no entry.
    EXPECT_EQ(ViewGetRowCacheEntry(0), nullptr);
}

TEST_F(ActivateTest, RenamingToAnotherViewsNameIsRefused) {
    // The comparison ignores case: "report" clashes with "Report". The message id is returned as
    // well as shown, and neither name nor change flags are touched.
    EXPECT_EQ(ViewListRenameTo(&doc_, form_, "report"), kMsgViewNameTaken);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, kMsgViewNameTaken);
    EXPECT_EQ(shown[0].style, static_cast<UINT>(MB_ICONASTERISK));
    const auto* kept = static_cast<const FakeLayout*>(GlobalLock(form_));
    EXPECT_STREQ(kept->name, "Form");
    GlobalUnlock(form_);
    EXPECT_EQ(doc_.changedFlags, 0);
    EXPECT_EQ(ViewListRenameTo(&doc_, form_, "Orders"), 0);
    kept = static_cast<const FakeLayout*>(GlobalLock(form_));
    EXPECT_STREQ(kept->name, "Orders");
    GlobalUnlock(form_);
    // A successful rename marks the document as changed in both low bits.
    EXPECT_EQ(doc_.changedFlags & 3, 3);
    // Moving the first view after the last.
    EXPECT_EQ(ViewListMove(&doc_, 1, 99), 1);
    EXPECT_EQ(list_.Tail()->handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(form_)));
    // Going before entry 2 is where entry 1 already stands, so nothing moves and the result is 0.
    EXPECT_EQ(ViewListMove(&doc_, 1, 2), 0) << "already in place";
}

TEST_F(ActivateTest, TheViewListShowsTheViewsTheUserMaySeeAndTakesDrops) {
    HGLOBAL hidden = AddLayout("Hidden", kLayoutForm, 300, SIZE{4000, 3000});
    auto* hiddenRecord = static_cast<FakeLayout*>(GlobalLock(hidden));
    // This flag keeps the view out of the list box in both modes, yet it keeps its place in list_.
    // A drop at the end has to take that place into account.
    hiddenRecord->flags = 0x20;
    GlobalUnlock(hidden);
    HWND owner = CreateWindowExA(0, "RowsTestView", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    // The box is found by going down from the owner window through the control ids of the panel
    // and the list, so both ids and the nesting have to be right.
    HWND panel = CreateWindowExA(0, "RowsTestView", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 300, owner,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kViewListPanelId)), nullptr, nullptr);
    HWND box = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 300, panel,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(kViewListBoxId)), nullptr, nullptr);
    ASSERT_TRUE(box);
    // The property on the view's window leads to the owner, the starting point for finding the
    // list box.
    SetPropA(CurrentView().window, "RARERizo", owner);
    ASSERT_EQ(ViewListBox(), box);
    // Reads the texts back from the list box itself, so the checks cover what is displayed and not
    // just the order in list_.
    auto names = [&] {
        std::vector<std::string> out;
        const LRESULT count = SendMessageA(box, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[80] = {};
            SendMessageA(box, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    };
    ViewRefillViewList();
    EXPECT_EQ(names(), (std::vector<std::string>{"Form", "Report"}));
    // The selection marks the view shown in the window, which is Form.
    EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), 0);
    View().mode = kModeDesign;
    ViewRefillViewList();
    // Design brings in the view refused by the privileges, but the one with flag 0x20 is still
    // left out.
    EXPECT_EQ(names(), (std::vector<std::string>{"Form", "Report", "Secret"})) << "design lists every view";
    // "Secret" dropped on "Form" goes before it; "Form" dropped below the last item goes last.
    SendMessageA(box, LB_SETCURSEL, 2, 0);
    RECT item{};
    SendMessageA(box, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // The point is in the list box's own coordinates, half way down item 0.
    EXPECT_EQ(ViewListDrop(box, POINT{item.left + 2, (item.top + item.bottom) / 2}), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Secret", "Form", "Report"}));
    EXPECT_EQ(doc_.changedFlags & 3, 3);
    SendMessageA(box, LB_SETCURSEL, 1, 0);
    // At 290 the point is still inside the box, which is 300 high, but below its last item.
    EXPECT_EQ(ViewListDrop(box, POINT{5, 290}), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Secret", "Report", "Form"}));
    EXPECT_EQ(list_.Tail()->handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(form_))) << "after the hidden view";
    EXPECT_EQ(ViewListDrop(box, POINT{500, 500}), 0) << "outside the list";

    // In-place rename: Enter renames, Escape keeps, a taken name is refused.
    const LRESULT height = SendMessageA(box, LB_GETITEMHEIGHT, 1, 0);
    // Opens the edit field on an item, sets its text and ends it with the given key. SendMessageA
    // returns after the key has been handled, so the field must already be gone on the next line.
    auto rename = [&](int item, const char* text, WPARAM key) {
        EXPECT_EQ(ViewListRename(box, item), 1);
        HWND edit = FindWindowExA(box, nullptr, "EDIT", nullptr);
        EXPECT_NE(edit, nullptr);
        EXPECT_GE(SendMessageA(box, LB_GETITEMHEIGHT, static_cast<WPARAM>(item), 0), 200);
        SetWindowTextA(edit, text);
        SendMessageA(edit, WM_KEYDOWN, key, 0);
        EXPECT_EQ(FindWindowExA(box, nullptr, "EDIT", nullptr), nullptr) << "the edit goes";
    };
    rename(1, "Summary", VK_RETURN);
    EXPECT_EQ(names(), (std::vector<std::string>{"Secret", "Summary", "Form"}));
    EXPECT_EQ(SendMessageA(box, LB_GETITEMHEIGHT, 1, 0), height);
    rename(1, "Ignored", VK_ESCAPE);
    EXPECT_EQ(names(), (std::vector<std::string>{"Secret", "Summary", "Form"}));
    // Drops earlier messages, so the single one counted below comes from this rename.
    shown.clear();
    // Differs from "Secret" in case alone and is therefore refused.
    rename(2, "secret", VK_RETURN);
    EXPECT_EQ(names(), (std::vector<std::string>{"Secret", "Summary", "Form"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, kMsgViewNameTaken);
    RemovePropA(CurrentView().window, "RARERizo");
    DestroyWindow(owner);
}

TEST_F(ActivateTest, AreaRectanglesTakeBandsOffInOrder) {
    int part = 0;
    // Type, size and side of each band. 0x800 comes off the left (10 + 50 = 60) and 0x200 off the
    // bottom. 0x100 goes to the top or the bottom by the mask bit of the band's index. With mask
    // 1, band 0 lowers the top to 20 + 100 = 120; with mask 0 the bottom rises to 820 - 100 - 60 =
    // 660.
    views_.bands = {{3, 100, 0x100}, {4, 50, 0x800}, {5, 60, 0x200}, {6, 40, 0x100}};
    const RECT start{10, 20, 0, 0};
    // Code 16 takes off every band: 820 - 60 - 40 = 720 at the bottom, band 3 having no mask bit.
    // With two columns the height of 640 between 120 and 760 is halved to 320, giving 440.
    struct Case {
        int code;
        uint32_t mask, partFlags;
        RECT expected;
    } cases[] = {
        {6, 1, 0, {60, 120, 1010, 760}},          // bands before type 6; band 0 from the top (mask bit 0)
        {6, 0, 0, {60, 20, 1010, 660}},           // band 0 from the bottom
        {6 | 0x100, 1, 0, {60, 120, 1010, 160}},  // band 6 itself, at the top
        {5 | 0x100, 1, 0, {60, 730, 1010, 790}},  // a bottom band above the raised bottom
        {16, 1, 0, {60, 120, 1010, 720}},         // every band
        {6, 1, 0x802, {60, 120, 1010, 440}},      // two columns halve the height
        {17, 1, 0x802, {60, 120, 1010, 720}},     // not for 17
        {9, 1, 0, {60, 120, 1010, 720}},          // a type the part lacks: every band
    };
    // Shows in the case of the bottom band itself: its lower edge is 820 - 30 = 790 and its upper
    // edge 790 - 60 = 730.
    views_.maskHeight = 30;
    for (const Case& c : cases) {
        views_.partFlags = c.partFlags;
        const RECT r = LayoutGetAreaRect(&part, c.code, c.mask, start);
        EXPECT_EQ(r.left, c.expected.left) << c.code;
        EXPECT_EQ(r.top, c.expected.top) << c.code;
        EXPECT_EQ(r.right, c.expected.right) << c.code;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.code;
    }
    const RECT header = LayoutGetAreaRect(&part, 1, 0, start);
    EXPECT_EQ(header.right, 10) << "codes 1 to 5 are the layout's areas";

    // Object parts: header and footer while page areas are not shown or
    // data is; margins while page areas or data are shown; else the page.
    struct PartCase {
        uint32_t flags, mode;
        // The right edge is ten times the area code, so it names the area chosen: 50 is area 5,
        // the page.
        int code, expectedRight;
    } parts[] = {
        {0, kModeDesign, 1, 10}, {0x02, kModeDesign, 1, 50}, {0x02, kModeData, 2, 20},
        {0, kModeDesign, 3, 50}, {0x02, kModeDesign, 4, 40}, {0, kModeData, 3, 30},
    };
    views_.partFlags = 0;
    for (const PartCase& c : parts) {
        auto* layout = static_cast<FakeLayout*>(CurrentView().layout);
        layout->flags = c.flags;
        View().mode = c.mode;
        EXPECT_EQ(LayoutGetObjectPartRect(c.code).right, c.expectedRight) << c.code << " " << c.flags;
    }
    // The last case left data mode without flags, so code 1 is the header area, 9 units wide,
    // moved to start at 7, 9.
    LayoutGetDrawOrigin() = DrawOriginRecord{POINT{7, 9}, true};
    const RECT moved = LayoutGetObjectPartRect(1);
    // The draw origin is shared state; left set, it would shift the rectangles of later calls.
    LayoutGetDrawOrigin() = DrawOriginRecord{};
    EXPECT_EQ(moved.left, 7);
    EXPECT_EQ(moved.top, 9);
    EXPECT_EQ(moved.right, 7 + 9) << "the header, its size kept";
}

TEST_F(ActivateTest, TheSelectedObjectsBoundingRectangle) {
    int data = 0;
    views_.objects = {{7, &data, 3, 0, true, {100, 100, 300, 200}},
                      {7, &data, 3, 0, false, {0, 0, 50, 50}},
                      {7, &data, 4, 0, true, {250, 150, 400, 500}}};
    RECT r{};
    SIZE size{};
    // The rectangle is the union of the two selected objects, and the unselected one at 0, 0 does
    // not widen it.
    EXPECT_EQ(LayoutGetObjectsRect(&r, &size, 0x12, 0), 2);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 500);
    // Widths and heights are summed object by object, so the size is 350 x 450 while the union
    // measures 300 x 400.
    EXPECT_EQ(size.cx, 200 + 150);
    EXPECT_EQ(size.cy, 100 + 350);
    EXPECT_EQ(objects_.asked, (std::vector<WPARAM>{0x12, 0x12}));
    // Selection is ignored here and the part decides: objects 1 and 2 reach from 0 to 300. The
    // flag is not passed on, and the objects are asked with 0.
    EXPECT_EQ(LayoutGetObjectsRect(&r, &size, 0x4000, 3), 2) << "0x4000: every object of part 3";
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(objects_.asked.back(), 0u);
}

TEST_F(ActivateTest, BitmapsAreDrawnAtTheirPosition) {
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 20, 20);
    HGDIOBJ oldCanvas = SelectObject(target, canvas);
    HDC paint = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, 4, 3);
    HGDIOBJ oldPicture = SelectObject(paint, picture);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) SetPixel(paint, x, y, RGB(200, 10, 10));
    // A bitmap can be selected into one device context at a time, so the picture has to leave this
    // one before it can be drawn from another.
    SelectObject(paint, oldPicture);
    DeleteDC(paint);
    RECT all{0, 0, 20, 20};
    FillRect(target, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(GdiDrawBitmap(target, picture, 5, 6, SRCCOPY));
    // A 4 x 3 picture at 5, 6 covers columns 5 to 8 and rows 6 to 8. Two opposite corners are
    // checked, then the pixels just past the right and lower edges.
    EXPECT_EQ(GetPixel(target, 5, 6), RGB(200, 10, 10));
    EXPECT_EQ(GetPixel(target, 8, 8), RGB(200, 10, 10));
    EXPECT_EQ(GetPixel(target, 9, 8), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(target, 8, 9), RGB(255, 255, 255));
    EXPECT_FALSE(GdiDrawBitmap(target, nullptr, 0, 0, SRCCOPY));
    // The canvas must be out of the device context before it can be deleted.
    SelectObject(target, oldCanvas);
    DeleteObject(picture);
    DeleteObject(canvas);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
}

TEST_F(ActivateTest, ObjectProceduresLookupsAndParts) {
    // Starts with values that differ from the defaults, so the checks show which fields each type
    // overwrites: type 11 resets the procedure and type data but keeps the flags.
    ObjSlotProc slot{ObjProcKind::Text, &slot, 77};
    ObjGetProc(11, &slot);
    EXPECT_EQ(slot.proc, ObjProcKind::Default);
    EXPECT_EQ(slot.typeData, nullptr);
    EXPECT_EQ(slot.flags, 77u);
    ObjGetProc(103, &slot);
    EXPECT_EQ(slot.proc, ObjProcKind::Group);
    EXPECT_EQ(slot.flags, 2u);
    ObjGetProc(105, &slot);
    EXPECT_EQ(slot.proc, ObjProcKind::FieldColumn);
    EXPECT_EQ(slot.flags, 0u);

    int data = 0;
    views_.objects = {{7, nullptr, 1, 5}, {13, &data, 3, 0x10002}, {13, &data, 3, 0x10003}};
    // Results are object numbers from 1. The first object has no type data and is passed over.
    EXPECT_EQ(LayoutFindObject(nullptr), 2u) << "the first with type data";
    // Objects 2 and 3 are both in part 3, so the record source decides between them.
    LayoutObjectKey key{3, 0x10003};
    EXPECT_EQ(LayoutFindObject(&key), 3u);
    // Part and source must both match: object 1 is in part 1 but has another source, so the answer
    // is 0.
    key.partCode = 1;
    EXPECT_EQ(LayoutFindObject(&key), 0u);
    // The current part answers without saving or loading.
    EXPECT_EQ(LayoutSelectPart(CurrentView().layout, 1), &views_.objects);
    EXPECT_TRUE(views_.switchedParts.empty());
    LayoutSelectPart(CurrentView().layout, 2);
    EXPECT_EQ(views_.switchedParts, (std::vector<int>{2}));
}

TEST_F(ActivateTest, TheSelectionChainAndOneNotificationOfEveryPart) {
    // Header (1) and footer (2) text objects of a layout with a fixed
    // header and footer stay out of the selection; others join it.
    views_.objects = {{6, nullptr, 1, 0}, {13, nullptr, 1, 0}, {6, nullptr, 2, 0}, {6, nullptr, 5, 0}};
    for (uint32_t i = 1; i <= 4; ++i) LayoutSelectAddObject(i);
    EXPECT_EQ(views_.chained, (std::vector<uint32_t>{1, 2, 3, 4})) << "header and footer not fixed";
    views_.chained.clear();
    // With this flag set, objects 1 and 3 drop out, being type 6 in parts 1 and 2. Object 2 stays
    // for its type and object 4 for its part.
    static_cast<FakeLayout*>(CurrentView().layout)->flags = 0x20;
    for (uint32_t i = 1; i <= 4; ++i) LayoutSelectAddObject(i);
    EXPECT_EQ(views_.chained, (std::vector<uint32_t>{2, 4}));
    // Every object of every part hears message 32 once; the current part
    // is selected again and a marked layout is not told twice.
    views_.partCount = 3;
    // Starting on part 2 shows that the walk over parts 1, 2 and 3 returns to where it began.
    views_.currentPart = 2;
    LayoutNotifyObjectsOnce(false);
    // Three parts with the fake's four shared objects each.
    EXPECT_EQ(objects_.notified.size(), 12u);
    EXPECT_EQ(views_.switchedParts, (std::vector<int>{1, 2, 3, 2}));
    EXPECT_EQ(views_.currentPart, 2);
    LayoutNotifyObjectsOnce(false);
    EXPECT_EQ(objects_.notified.size(), 12u) << "told once";
    // This call ignores the mark left by the other one, so the twelve are told again.
    LayoutNotifyObjects(0);
    EXPECT_EQ(objects_.notified.size(), 24u);
}

TEST_F(ActivateTest, ValueListsOfFieldObjectsComeFromTheValidationRule) {
    FieldRecord fields[2]{};
    TableRecord table{};
    table.fields = fields;
    table.fieldCount = 2;
    TableRecord* tables[] = {&table};
    doc_.tables = tables;
    doc_.tableCount = 1;
    CurrentView().document = &doc_;
    // A member list of three items of 6 bytes.
    schema::ValidationRecord rule{};
    // The rule belongs to the second field, which the object reaches as field number 2.
    fields[1].validation = &rule;
    const char* items[] = {"red", "green", "blue"};
    // The value list lives in a segment of its own, which is disposed of at the end together with
    // the list.
    const uint16_t segment = AllocSubSeg(0, 256);
    schema::ValueList* members = schema::ValueListFromTexts(schema::kListMembers, items, 3, segment);
    ASSERT_NE(members, nullptr);
    rule.members = members;
    int data = 0;
    // Object 1 refers to table 1, field 2. Object 2 has no record source and so no rule to take a
    // list from.
    views_.objects = {{13, &data, 3, 0x00010002}, {7, &data, 3, 0}};
    auto* field = views_.LayoutObjectSlot(nullptr, 1);
    ObjValueRange range;
    HGLOBAL list = nullptr;
    const uint32_t flags = ObjGetValueList(field, &range, &list);
    // The bit goes with a list handed back in a global block, which the caller has to free.
    EXPECT_EQ(flags & 0x8000, 0x8000u);
    ASSERT_NE(list, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(list));
    uint16_t count = 0, size = 0;
    // The block starts with two 16-bit words, item count and item size, and the items follow at
    // byte 4. Slots have a fixed size, 6 bytes for "green" with its terminator, so the second item
    // starts at 4 + 6 = 10.
    std::memcpy(&count, bytes, 2);
    std::memcpy(&size, bytes + 2, 2);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 4 + size), "green");
    GlobalUnlock(list);
    GlobalFree(list);
    // A member list sets no range, so the first range word says that there is no value.
    EXPECT_EQ(range.words[0], kNoValue);
    // A lookup rule gives the lookup field in the range; other objects nothing.
    rule.members = nullptr;
    rule.lookupField = 0x00020001;
    // `list` still holds the handle freed above, so the call has to reset it to null when it has
    // no list to give.
    EXPECT_EQ(ObjGetValueList(field, &range, &list), 0u);
    EXPECT_EQ(range.words[0], 0x00020001u);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(ObjGetValueList(views_.LayoutObjectSlot(nullptr, 2), &range, &list), 0u);
    EXPECT_EQ(range.words[0], kNoValue);
    rule.members = members;
    fields[1].validation = nullptr;
    // The table and field arrays are local to this test, while the document lives on until
    // TearDown.
    doc_.tables = nullptr;
    doc_.tableCount = 0;
    DisposeSubSeg(segment);
}

}  // namespace

namespace {

// Commands 4625, 4626 and 4701 on over the views Hidden (first), Form, Report, Secret
// (not allowed), Tucked (hidden), Last.
class ViewStepTest : public ActivateTest {
protected:
    void SetUp() override {
        ActivateTest::SetUp();
        if (HasFatalFailure()) return;
        // Hidden through a bit in the kind word, while the layout flags stay 0.
        const uint32_t hidden = kLayoutForm | kLayoutKindHidden;
        FakeLayout first{&doc_, "Hidden", hidden, 0, 300, SIZE{4000, 3000}, 0};
        hiddenFirst_ = Block(first);
        // Goes to the head, so that stepping back from Form meets a hidden view and not the end of
        // the list.
        list_.AddHead(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hiddenFirst_)));
        tucked_ = AddLayout("Tucked", hidden, 300, SIZE{4000, 3000});
        last_ = AddLayout("Last", kLayoutForm, 300, SIZE{4000, 3000});
    }
    // The window shows `layout` in browse mode and is the current view.
    void Show(HGLOBAL layout) {
        // The context is released before the block is changed and made current afterwards, so that
        // CurrentView() takes up the new layout and does not keep the old one.
        ViewReleaseCurrent();
        auto* v = static_cast<FakeView*>(GlobalLock(views_.views[window_]));
        v->layout = layout;
        v->mode = kModeData;
        GlobalUnlock(views_.views[window_]);
        ViewMakeCurrent(window_);
        // Leaves the log for what the command itself does.
        views_.log.clear();
    }
    HGLOBAL hiddenFirst_ = nullptr, tucked_ = nullptr, last_ = nullptr;
};

TEST_F(ViewStepTest, NextAndPreviousSkipHiddenAndRestrictedViewsAndStopAtTheEnds) {
    struct Case {
        const char* what;
        HGLOBAL from;
        unsigned command;
        HGLOBAL to;
    };
    // From Report, number 3, the next step passes Secret and Tucked and lands on Last, number 6.
    // With nothing to step to, the window stays on its view.
    const Case cases[] = {
        {"previous of the first visible view", form_, kCmdPreviousView, form_},
        {"next of the first", form_, kCmdNextView, report_},
        {"next over a restricted and a hidden view", report_, kCmdNextView, last_},
        {"next of the last", last_, kCmdNextView, last_},
        {"previous over a hidden and a restricted view", last_, kCmdPreviousView, report_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.from);
        // True means that the command was one of the steps', even if the view did not change.
        EXPECT_TRUE(ViewStepCommand(window_, c.command));
        EXPECT_EQ(CurrentLayoutHandle(), c.to);
        EXPECT_EQ(CurrentView().window, window_) << "the window is current again";
        if (c.from == c.to) {
            EXPECT_TRUE(views_.log.empty()) << "nothing was redrawn or built";
        }
    }
    Show(form_);
    EXPECT_FALSE(ViewStepCommand(window_, 4627)) << "other commands are not the steps'";
    EXPECT_EQ(CurrentLayoutHandle(), form_);
}

TEST_F(ViewStepTest, AViewsMenuEntryShowsTheViewOfItsNumber) {
    struct Case {
        const char* what;
        HGLOBAL from;
        unsigned command;
        HGLOBAL to;
    };
    // The command minus 4700 is the number in the full list, with hidden and restricted views
    // counted: 4703 is Report and 4706 is Last. 4704 is Secret and is refused; 4707 would be a
    // seventh view.
    const Case cases[] = {
        {"the third view", form_, 4703, report_},
        {"the sixth view", form_, 4706, last_},
        {"a view the user may not see", form_, 4704, form_},
        {"a number beyond the list", report_, 4707, report_},
        {"the last entry of the range", report_, 4799, report_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.from);
        // Commands from 4701 to 4799 are taken as handled whether or not a view has that number.
        EXPECT_TRUE(ViewStepCommand(window_, c.command));
        EXPECT_EQ(CurrentLayoutHandle(), c.to);
        EXPECT_EQ(CurrentView().window, window_) << "the window is current again";
    }
    Show(form_);
    // The two neighbours of the range are left for others to handle, and the view stays.
    EXPECT_FALSE(ViewStepCommand(window_, 4700)) << "below the range";
    EXPECT_FALSE(ViewStepCommand(window_, 4800)) << "above the range";
    EXPECT_EQ(CurrentLayoutHandle(), form_);
}

}  // namespace
