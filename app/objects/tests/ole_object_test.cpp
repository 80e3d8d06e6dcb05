// OLE objects and controls on a design surface over a recording container:
// their size when created, when they paint, what message 60 answers, the
// control's field edit, and the OLE 1 stream adapter and kept items fed
// streams and records that end early or lie about their lengths.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_state.h"
#include "design_surface.h"
#include "document_records.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects_install.h"
#include "ole_container.h"
#include "ole_item_storage.h"
#include "ole_object.h"
#include "pane/view_paint.h"
#include "picture_draw.h"
#include "platform/storage.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace objects {
namespace {

using namespace views;

// Only the address matters. The recording container compares and stores item pointers but never
// reads through them, so a static int can stand for an item.
int fakeItem = 0;
void* const kItem = &fakeItem;

// A container that records the calls it gets and answers from its fields.
class RecordingContainer final : public OleContainer {
public:
    // Succeeds even when the extent is 0 x 0, so the tests express a missing size as zeros and not
    // as a failed call.
    bool ItemGetExtent(void*, int32_t* w, int32_t* h) override {
        *w = extent.cx, *h = extent.cy;
        return true;
    }
    void ItemDraw(void*, HDC, const RECT&) override { ++draws; }
    bool DoVerb(void*, int verb, const RECT*, const void* record) override {
        verbs.push_back(verb);
        verbRecord = record;
        if (verb == kOleVerbUIActivate && clearPropOnActivate && app::App().mainWindow)
            RemovePropA(app::App().mainWindow, kEndFieldNotProp);
        return true;
    }
    int ItemWrite(void* item) override {
        written.push_back(item);
        return 0;
    }
    // An arbitrary size that the storing test expects to find added to the common part of the
    // record.
    uint32_t ItemWriteSize(void*) override { return 77; }
    void ItemSaveToBuffer(void*, MemBuf*) override {}
    void* ItemLoadFromBuffer(MemBuf*) override { return nullptr; }
    void* ItemRead(ObjSlot*, uint32_t) override { return readItem; }
    void FreeItem(void* item) override { freed.push_back(item); }
    void ItemSetDesignObject(void*, ObjSlot*) override {}
    bool ItemSetRecord(void*, const void* record, bool) override {
        records.push_back(record);
        return true;
    }
    uint32_t ItemMiscStatus(void*) override { return misc; }
    // Any non-null answer means active in place; the object behind it is not used by these tests.
    void* ItemInPlaceObject(void*) override { return inPlace ? kItem : nullptr; }
    HWND ItemInPlaceWindow(void*) override { return inPlaceWindow; }
    void ItemUpdatePresentation(void*) override { ++updates; }
    void ItemSyncInPlaceWindow(void*, ViewInstance*) override {}
    void ItemPrepareSave(void*) override { ++prepared; }
    int ItemRaiseWindow(void*, HWND) override { return 1; }
    void ItemSetTag(void*, uint32_t) override {}
    void CtlFireClick(void*, const RECT&, const void* record) override { clicks.push_back(record); }
    void* CtlInfo(void*) override { return nullptr; }
    bool CreateControlObject(int, ObjSlot*) override { return false; }
    int ControlToolIndex() override { return 0; }
    void DeactivateInPlace(HWND) override { ++deactivations; }

    SIZE extent{0, 0};
    uint32_t misc = 0;
    bool inPlace = false;
    // Null unless a test sets it, in which case mouse messages are accepted but have nowhere to
    // go.
    HWND inPlaceWindow = nullptr;
    bool clearPropOnActivate = false;
    void* readItem = nullptr;
    int draws = 0, updates = 0, prepared = 0, deactivations = 0;
    std::vector<int> verbs;
    const void* verbRecord = nullptr;
    // Raw pointers, compared by identity. A null entry still counts as a call: it shows that the
    // item was handed no record.
    std::vector<const void*> records, clicks;
    std::vector<void*> written, freed;
};

class OleObjects : public DesignSurface {
protected:
    void SetUp() override {
        DesignSurface::SetUp();
        InstallObjects();
        // The container in use is global, so the previous one is kept for TearDown to put back.
        before_ = InstallOleContainer(&container);
        dc_ = CreateCompatibleDC(nullptr);
        // Gives painting a device context without needing a window.
        app::CurrentView().drawDC = dc_;
    }
    void TearDown() override {
        for (ObjSlot* s : made_) {
            // These slots are deleted without OM_DESTROY, so `freed` gets no entry for them. The
            // pointer is dropped first because it leads to a static int, which nobody may free.
            s->typeData = nullptr;
            delete s;
        }
        // The page's objects give their items back to the recording container.
        DesignSurface::TearDown();
        DeleteDC(dc_);
        // Restored only after the base fixture has gone. Earlier, the page's objects would hand
        // kItem to a container that never made it.
        InstallOleContainer(before_);
        ObjRegisterProc(kObjOle, nullptr);
        ObjRegisterProc(kObjOleControl, nullptr);
    }
    // An object of `type` holding `item` (through message 1).
    ObjSlot* Make(uint16_t type, void* item = kItem) {
        // The slot goes into made_ before the message is sent, so it is deleted even if creation
        // fails. The check is an EXPECT because ASSERT can't be used in a function that returns a
        // value.
        auto* s = new ObjSlot;
        ObjInitSlot(s);
        ObjGetProc(type, s);
        made_.push_back(s);
        EXPECT_EQ(ObjSend(s, OM_CREATE, 0, reinterpret_cast<LPARAM>(item)), 1);
        return s;
    }
    RecordingContainer container;
    HDC dc_ = nullptr;

private:
    OleContainer* before_ = nullptr;
    std::vector<ObjSlot*> made_;
};

// Converts a HIMETRIC length to layout units, 16 to the logical unit. 2540 HIMETRIC is an inch,
// about 1440 logical units, and so about 23040 layout units.
int32_t LayoutUnits(int32_t himetric) { return HimetricToLogical(SIZE{himetric, himetric}).cx * 16; }

TEST_F(OleObjects, ASmallOrMissingExtentBecomes3000HimetricAndLargeOnesAreHalvedToFitThePage) {
    layout.page = LRect{0, 0, 200000, 150000};
    // One side that is too small resets both: 99 x 3000 and 3000 x 50 each become a 3000 square,
    // although the other side was already large enough.
    const int32_t full = LayoutUnits(3000);
    const struct Case {
        SIZE extent;
        int32_t width, height;
    } cases[] = {
        {{0, 0}, full, full},
        {{99, 3000}, full, full},
        {{3000, 50}, full, full},
        // Too wide and too high: halved both ways until both fit.
        {{100000, 30000}, LayoutUnits(100000) / 8, LayoutUnits(30000) / 8},
    };
    // In the last case 100000 HIMETRIC is about 907,000 layout units. Halving gives 453,500, then
    // 226,800, then 113,400, the first to fit in 200,000. The height is halved along with it, from
    // about 272,100 to 34,000, which keeps the proportions and explains the division by 8.
    for (const Case& c : cases) {
        container.extent = c.extent;
        ObjSlot* s = Make(kObjOle);
        // Right and bottom now hold the width and height, so this slot's rectangle is no longer a
        // position. That is why the check of the origin below makes a new object.
        s->rect.right -= s->rect.left;
        s->rect.bottom -= s->rect.top;
        const int32_t w = s->rect.right, h = s->rect.bottom;
        EXPECT_NEAR(w, c.width, 16 * 2) << c.extent.cx;
        EXPECT_NEAR(h, c.height, 16 * 2) << c.extent.cy;
        EXPECT_LE(w, 200000);
        EXPECT_LE(h, 150000);
        EXPECT_EQ(s->typeData, kItem);
    }
    ObjSlot* s = Make(kObjOle);
    EXPECT_EQ(s->rect.left, 960) << "without an insertion point the object lands 960 into the drawing origin";
    EXPECT_EQ(s->rect.top, 960);
    EXPECT_EQ(ObjSend(s, OM_GETTYPE), kObjOle);
}

TEST_F(OleObjects, ControlsInvisibleAtRunTimeAndHiddenOrActiveItemsAreNotPainted) {
    const struct Case {
        const char* what;
        uint16_t mode;
        uint32_t misc;
        bool inPlace;
        uint32_t flags32;
        bool drawn;
    } cases[] = {
        {"plain, browsing", kViewModeData, 0, false, 0, true},
        {"invisible at run time, design", kViewModeDesign, kOleMiscInvisibleAtRuntime, false, 0, true},
        {"invisible at run time, browsing", kViewModeData, kOleMiscInvisibleAtRuntime, false, 0, false},
        {"hidden while data shows, browsing", kViewModeData, 0, false, kObjHiddenInData, false},
        {"hidden while data shows, design", kViewModeDesign, 0, false, kObjHiddenInData, true},
        {"active in place, design", kViewModeDesign, 0, true, 0, false},
        {"active in place, browsing", kViewModeData, 0, true, 0, true},
    };
    for (const Case& c : cases) {
        // View and container are shared by all rows, so each row sets every input itself and
        // inherits nothing from the one before.
        view.mode = c.mode;
        container.misc = c.misc;
        container.inPlace = c.inPlace;
        ObjSlot* s = Make(kObjOleControl);
        // Set after Make, which initialises the slot and would wipe flags given earlier.
        s->flags32 = c.flags32;
        // Cleared after Make, so that only drawing caused by the paint message is counted.
        container.draws = 0;
        ObjSend(s, OM_PAINT, 0x10, 0);
        EXPECT_EQ(container.draws, c.drawn ? 1 : 0) << c.what;
    }
    ObjSlot* empty = Make(kObjOle, nullptr);
    container.draws = 0;
    // An object without an item must not reach the container at all, neither to draw nor to set a
    // record.
    container.records.clear();
    ObjSend(empty, OM_PAINT, 0x10, 0);
    EXPECT_EQ(container.draws, 0) << "nothing without an item";
    EXPECT_TRUE(container.records.empty());
}

TEST_F(OleObjects, PaintingBindsTheItemToTheFramesRecordExceptInABrowsingOutputPass) {
    container.misc = 0;
    ObjSlot* s = Make(kObjOle);
    PaintFrame frame;
    frame.row.row = 3;
    view.mode = kViewModeData;
    ObjSend(s, OM_PAINT, 0x10, reinterpret_cast<LPARAM>(&frame));
    ASSERT_EQ(container.records.size(), 1u);
    // The item is given the address of the frame's own row, not of a copy.
    EXPECT_EQ(container.records[0], &frame.row);
    ObjSend(s, OM_PAINT, 0x20, reinterpret_cast<LPARAM>(&frame));
    EXPECT_EQ(container.records.size(), 1u) << "printing outside design leaves the record alone";
    view.mode = kViewModeDesign;
    // The same output pass that was ignored while browsing does set the record in design, so mode
    // and pass decide together.
    ObjSend(s, OM_PAINT, 0x20, reinterpret_cast<LPARAM>(&frame));
    EXPECT_EQ(container.records.size(), 2u);
    // Without a frame the container is still called, with null, so the item doesn't go on showing
    // the record of an earlier paint.
    ObjSend(s, OM_PAINT, 0x10, 0);
    ASSERT_EQ(container.records.size(), 3u);
    EXPECT_EQ(container.records[2], nullptr) << "no frame clears the item's record";
}

TEST_F(OleObjects, Notification100And101AnswerWhetherTheObjectMayBeEdited) {
    DocumentRecord readOnly{}, writable{};
    readOnly.flags = kDocReadOnly;
    ViewInstance designRO, designRW, browsing;
    designRO.mode = designRW.mode = kViewModeDesign;
    designRO.document = &readOnly;
    designRW.document = &writable;
    // The mode is left at its default, which the third case relies on not being design.
    browsing.document = &writable;
    ObjSlot* object = Make(kObjOle);
    ObjSlot* noItem = Make(kObjOle, nullptr);
    ObjSlot* control = Make(kObjOleControl);
    const struct Case {
        const char* what;
        ObjSlot* slot;
        uint16_t mode;
        WPARAM code;
        const ViewInstance* given;
        intptr_t answer;
    } cases[] = {
        {"read-only document in design", object, kViewModeDesign, kOleNotifyMayEdit, &designRO, 0},
        {"writable document in design", object, kViewModeData, kOleNotifyMayEdit, &designRW, 1},
        {"writable document browsing", object, kViewModeDesign, kOleNotifyMayEdit, &browsing, 0},
        {"current view in design", object, kViewModeDesign, kOleNotifyMayEdit, nullptr, 1},
        {"current view browsing", object, kViewModeData, kOleNotifyMayEdit, nullptr, 0},
        {"answered without an item", noItem, kViewModeDesign, kOleNotifyMayEdit, nullptr, 1},
        {"other codes without an item", noItem, kViewModeDesign, kOleNotifyVerb, nullptr, 0},
        {"tab order shown", object, kViewModeDesign | kViewModeTabOrder, kOleNotifyTabOrder, nullptr, 1},
        {"tab order not shown", object, kViewModeDesign, kOleNotifyTabOrder, nullptr, 0},
        {"control in design", control, kViewModeDesign, kOleNotifyMayEdit, &designRW, 0},
        {"control in preview", control, kViewModePreview, kOleNotifyMayEditControl, nullptr, 0},
        {"control browsing", control, kViewModeData, kOleNotifyMayEditControl, nullptr, 1},
    };
    for (const Case& c : cases) {
        // In the second and third rows the current view is in the opposite mode to the view passed
        // in lParam, so the expected answers can only come from the passed one. The current view
        // decides when lParam is null.
        view.mode = c.mode;
        EXPECT_EQ(ObjSend(c.slot, kOleMsgNotify, c.code, reinterpret_cast<LPARAM>(c.given)), c.answer) << c.what;
    }
    // Drops anything the table left behind, so that the list below holds just the verb sent here.
    container.verbs.clear();
    view.mode = kViewModeData;
    // For this code lParam carries the verb number itself, not a pointer.
    EXPECT_EQ(ObjSend(object, kOleMsgNotify, kOleNotifyVerb, 7), 1);
    EXPECT_EQ(container.verbs, std::vector<int>{7});
    EXPECT_EQ(ObjSend(object, kOleMsgNotify, kOleNotifySaved, 0), 0);
    // Exactly one update also shows that none of the codes sent in the table refreshed the
    // presentation.
    EXPECT_EQ(container.updates, 1);
}

TEST_F(OleObjects, AResizeInDesignGrowsByTheDeltasNormalisedAndKeptInsideItsPart) {
    view.mode = kViewModeDesign;
    ObjSlot* made = Make(kObjOle);
    made->rect = LRect{1000, 1000, 5000, 5000};
    // Resizing clamps against the part an object lies in, so the object must be on the page. The
    // message then goes to the page's slot, not to the one Make returned.
    const uint16_t index = ObjCreateFromTemplate(&layout, made, kCreateUnregistered, PartRef{1, layout.root});
    made->typeData = nullptr;   // the page's copy holds the item
    ASSERT_NE(index, 0);
    ObjSlot* s = &layout.current.objects[index];
    // Each field is added to the matching edge. Left becomes 1000 - 2000 = -1000 and is held at 0,
    // and right becomes 205000 and is held at the part's edge. Bottom becomes 5000 - 8000 = -3000,
    // above the top at 1000, so the two change places.
    const LRect grow{-2000, 0, 200000, -8000};   // left out of the part, bottom above top
    EXPECT_EQ(ObjSend(s, kOleMsgNotify, kOleNotifyResize, reinterpret_cast<LPARAM>(&grow)), 1);
    EXPECT_EQ(s->rect.left, 0);
    EXPECT_EQ(s->rect.right, layout.root->rect.right);
    EXPECT_EQ(s->rect.top, 0) << "bottom and top swapped, then clamped";
    EXPECT_EQ(s->rect.bottom, 1000);
    view.mode = kViewModeData;
    EXPECT_EQ(ObjSend(s, kOleMsgNotify, kOleNotifyResize, reinterpret_cast<LPARAM>(&grow)), 0) << "design only";
}

TEST_F(OleObjects, StoringWritesTheItemsRecordOrAZeroLengthAndCountsItsSize) {
    ObjSlot* s = Make(kObjOle);
    ObjSlot* bare = Make(kObjOle, nullptr);
    // Asking the default procedure about the same slot gives the common size, so the checks hold
    // even if the common record grows.
    const intptr_t common = ObjDefaultProc(s, OM_WRITESIZE, 0, 0);
    EXPECT_EQ(ObjSend(s, OM_WRITESIZE), common + 77);
    EXPECT_EQ(ObjSend(bare, OM_WRITESIZE), ObjDefaultProc(bare, OM_WRITESIZE, 0, 0) + 4);
    ObjSlot* control = Make(kObjOleControl);
    ObjSend(control, OM_WRITESIZE);
    // Two plain objects were asked for their size before this, so a count of 1 also shows that
    // they are not prepared.
    EXPECT_EQ(container.prepared, 1) << "a control is prepared before its size is asked";
    ObjSend(s, OM_DESTROY);
    // Destroying hands the item back exactly once and clears the pointer, so nothing is left in
    // the slot to free a second time.
    EXPECT_EQ(container.freed, std::vector<void*>{kItem});
    EXPECT_EQ(s->typeData, nullptr);
}

TEST_F(OleObjects, AControlsFieldEditEndsItsActivationUnlessTheFrameSaysNot) {
    HWND main = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    // The mark that keeps a control active is a property on the main window, so the test needs a
    // real window here.
    app::App().mainWindow = main;
    ObjSlot* s = Make(kObjOleControl);
    // Flag 0x1 begins the edit and runs the activation verb; 0x4 below ends it and deactivates the
    // control.
    EXPECT_EQ(ObjSend(s, OM_EDIT, 0x1), 1);
    EXPECT_EQ(container.verbs, std::vector<int>{kOleVerbUIActivate});
    EXPECT_EQ(GetPropA(main, kEndFieldNotProp), nullptr) << "the mark lasts only while the control activates";
    EXPECT_EQ(ObjSend(s, OM_EDIT, 0x4), 0);
    EXPECT_EQ(container.deactivations, 1);
    // Set by hand, as if the frame had asked for the control to stay active. The same message as
    // before must now leave the count at 1.
    SetPropA(main, kEndFieldNotProp, reinterpret_cast<HANDLE>(1));
    ObjSend(s, OM_EDIT, 0x4);
    EXPECT_EQ(container.deactivations, 1) << "FSEndFieldNot keeps the control active in place";
    RemovePropA(main, kEndFieldNotProp);
    EXPECT_EQ(ObjSend(s, OM_EDIT, 0x8), 0);
    s->rect.bottom = s->rect.top;
    EXPECT_EQ(ObjSend(s, OM_EDIT, 0x1), 0) << "nothing for a control of no height";
    // Still the one verb from the first edit: neither 0x8 nor the control of no height started
    // another.
    EXPECT_EQ(container.verbs.size(), 1u);
    // The global is cleared before the window is destroyed, so later tests don't find a dead
    // handle.
    app::App().mainWindow = nullptr;
    DestroyWindow(main);
}

TEST_F(OleObjects, ActivationRunsThePrimaryVerbOrTheControlsClickWithTheRecordWhenAsked) {
    RowPos row;
    ObjSlot* object = Make(kObjOle);
    ObjSlot* control = Make(kObjOleControl);
    EXPECT_EQ(ObjSend(object, OM_ACTIVATE, 0x10, reinterpret_cast<LPARAM>(&row)), 0);
    EXPECT_EQ(container.verbs, std::vector<int>{kOleVerbPrimary});
    // With 0x10 in wParam the record in lParam is passed on. The control below gets the same
    // lParam without the flag, and its click carries null.
    EXPECT_EQ(container.verbRecord, &row);
    ObjSend(control, OM_ACTIVATE, 0, reinterpret_cast<LPARAM>(&row));
    ASSERT_EQ(container.clicks.size(), 1u);
    EXPECT_EQ(container.clicks[0], nullptr) << "the record only with 0x10";
    EXPECT_EQ(ObjSend(control, OM_GETTYPE), kObjOleControl);
    EXPECT_EQ(ObjSend(object, OM_CMDENABLED, 4800), 0);
    EXPECT_EQ(ObjSend(object, kOleMsgItem, 0), reinterpret_cast<intptr_t>(kItem));
    EXPECT_EQ(ObjSend(control, kOleMsgMouse, 0, 0), 0) << "no mouse record";
    // Unlike the null record above, this one is accepted and answered with 1, though there is no
    // window to pass it to.
    OleMouseRecord m;
    EXPECT_EQ(ObjSend(control, kOleMsgMouse, 0, reinterpret_cast<LPARAM>(&m)), 1) << "without a window: ignored";
}

// What the control's window got.
struct Received {
    // Just what the checks read; wParam is not kept.
    UINT message;
    LPARAM lParam;
};
// At namespace scope because a window procedure gets no pointer to the test. It is cleared before
// each message sent.
std::vector<Received> received;
LRESULT CALLBACK ControlWindow(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Creation, painting and the like are left out, so the test can rely on an exact count.
    // Recorded messages still go on to the default handling.
    if (m == WM_LBUTTONDOWN || m == WM_MOUSEACTIVATE) received.push_back({m, lp});
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(OleObjects, AMouseMessageOverTheControlsWindowReachesItAtItsOwnPoint) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ControlWindow;
    wc.lpszClassName = "OleTestControl";
    RegisterClassA(&wc);
    // Inside this test the name hides the fixture's `view` member, so a mode can't be set here
    // through `view`.
    HWND view = CreateWindowExA(0, "STATIC", "view", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
    HWND control = CreateWindowExA(0, "OleTestControl", "", WS_CHILD | WS_VISIBLE, 40, 30, 100, 80, view, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    // Mouse points are measured in this window's client area, so the current view has to name it
    // before the message is sent.
    app::CurrentView().window = view;
    container.inPlaceWindow = control;
    ObjSlot* s = Make(kObjOleControl);
    // The view's logical units are twips: a point 50 x 40 pixels into the
    // view's client area, whatever the screen's resolution.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // At 96 dpi, 50 pixels become 50 * 1440 / 96 = 750 twips. The record holds 16-bit coordinates,
    // so the distances must stay small enough to fit.
    auto twips = [&](int px) { return static_cast<int16_t>(px * 1440 / dpi); };
    received.clear();
    OleMouseRecord m{nullptr, MK_LBUTTON, WM_LBUTTONDOWN, twips(50), twips(40)};
    EXPECT_EQ(ObjSend(s, kOleMsgMouse, 0, reinterpret_cast<LPARAM>(&m)), 1);
    // The order counts: the window is first asked about activation, then gets the click.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, static_cast<UINT>(WM_MOUSEACTIVATE));
    // The activation message carries the number of the mouse message that caused it in its high
    // word.
    EXPECT_EQ(HIWORD(received[0].lParam), WM_LBUTTONDOWN);
    EXPECT_EQ(received[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
    // The child sits at 40, 30 in the view's client area, so the point 50, 40 arrives as 10, 10.
    EXPECT_EQ(static_cast<int16_t>(LOWORD(received[1].lParam)), 10) << "in the control's client coordinates";
    EXPECT_EQ(static_cast<int16_t>(HIWORD(received[1].lParam)), 10);
    // Outside the control's window nothing reaches it.
    received.clear();
    // The child covers 40 to 140 across and 30 to 110 down, so 300, 200 misses it. The answer is
    // still 1: the record was handled, but nothing was delivered.
    OleMouseRecord outside{nullptr, MK_LBUTTON, WM_LBUTTONDOWN, twips(300), twips(200)};
    EXPECT_EQ(ObjSend(s, kOleMsgMouse, 0, reinterpret_cast<LPARAM>(&outside)), 1);
    EXPECT_TRUE(received.empty());
    // The records above name no window and are accepted. This one names the view's window, not the
    // control's, and is refused with 0.
    OleMouseRecord foreign{view, 0, WM_LBUTTONDOWN, 0, 0};
    EXPECT_EQ(ObjSend(s, kOleMsgMouse, 0, reinterpret_cast<LPARAM>(&foreign)), 0) << "a record for another window";
    // Destroying the parent destroys the control's window with it.
    DestroyWindow(view);
}

// ---- OLE 1 streams -----------------------------------------------------------------------------

void Put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The length covers exactly the bytes that follow, so a name's closing NUL counts only if the
// caller puts it in the string.
void PutRun(std::vector<uint8_t>* b, const std::string& s) {
    Put32(b, static_cast<uint32_t>(s.size()));
    b->insert(b->end(), s.begin(), s.end());
}

// An embedded OLE 1 object: header, names, native data and a metafile presentation.
std::vector<uint8_t> Ole1Embedded() {
    std::vector<uint8_t> b;
    Put32(&b, 0x0501);
    Put32(&b, 2);
    // The explicit length keeps the closing NUL, which a plain literal would lose: 13 letters and
    // the NUL make 14. An empty name is a single NUL, hence length 1 and not 0.
    PutRun(&b, std::string("Paint.Picture\0", 14));
    PutRun(&b, std::string("\0", 1));
    PutRun(&b, std::string("\0", 1));
    // Native data is raw bytes with no closing NUL, 26 here. The length field before it is at
    // offset 36, which the tests below use.
    PutRun(&b, "native bytes of the object");
    Put32(&b, 0x0501);
    Put32(&b, 5);
    PutRun(&b, std::string("METAFILEPICT\0", 13));
    Put32(&b, 2000);
    Put32(&b, 1000);
    PutRun(&b, std::string(40, 'm'));
    return b;
}

uint32_t LengthOf(std::vector<uint8_t> bytes) {
    // The block is copied to a buffer of exactly its size, so a read past
    // it is a heap overflow the sanitizers see.
    std::vector<uint8_t> exact(bytes);
    OleStreamInit(nullptr);
    MemCursor cursor{exact.data(), exact.size()};
    OleStreamSetMode(kOle1Memory, nullptr, &cursor);
    const uint32_t n = Ole1ObjectLength(OleStreamRecord());
    // `left` should only go down. If a read took more than remained, the unsigned value would wrap
    // to a huge number and fail here.
    EXPECT_LE(cursor.left, exact.size());
    return n;
}

TEST(Ole1Streams, AWholeObjectReadsToItsEndAndOneCutShortOrLyingReadsAsFailed) {
    const std::vector<uint8_t> whole = Ole1Embedded();
    EXPECT_EQ(LengthOf(whole), whole.size());
    // The whole object is 143 bytes. The cuts give nothing at all, only the first field, part of a
    // name's length, a native length with no data after it, a break in the presentation's header
    // at 71, and the last byte missing. Each must answer 0, not the part that was read.
    for (size_t cut : {size_t{0}, size_t{4}, size_t{9}, size_t{40}, whole.size() / 2, whole.size() - 1}) {
        EXPECT_EQ(LengthOf(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))), 0u)
            << "cut at " << cut;
    }
    std::vector<uint8_t> lying = whole;
    // The sum is the offset of the native length, 36: 8 bytes of header, then three names with
    // their length fields. Changing its first and last bytes turns 26 into 0x7F0000FF, which is
    // still positive as a signed number.
    lying[8 + 4 + 14 + 4 + 1 + 4 + 1] = 0xFF;   // the native data's length
    lying[8 + 4 + 14 + 4 + 1 + 4 + 1 + 3] = 0x7F;
    EXPECT_EQ(LengthOf(lying), 0u) << "a native length past the block";
    std::vector<uint8_t> wrongKind = whole;
    // Byte 4 is the low byte of the second field, which is 2 for the embedded object built above.
    wrongKind[4] = 9;
    EXPECT_EQ(LengthOf(wrongKind), 0u);
}

TEST(Ole1Streams, TheAdaptersModesCountCopyOrOnlyAnswer) {
    OleStreamInit(nullptr);
    Ole1Stream* s = OleStreamRecord();
    ASSERT_NE(s->calls, nullptr);
    uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    // Starts as zeros, so a byte that the adapter didn't copy can be told from one that it did.
    uint8_t out[8] = {};
    MemCursor cursor{block, sizeof block};
    EXPECT_EQ(OleStreamSetMode(kOle1Memory, nullptr, &cursor), reinterpret_cast<intptr_t>(&cursor));
    EXPECT_EQ(s->calls->get(s, out, 4), 4u);
    // Only two of the block's six bytes are left, so that is all the call returns.
    EXPECT_EQ(s->calls->get(s, out + 4, 4), 2u) << "the copy stops at the block's end";
    EXPECT_EQ(out[5], 6);
    EXPECT_EQ(out[6], 0);
    // The count adds up the bytes asked for, 4 + 4, not the 6 that were copied.
    EXPECT_EQ(OleStreamCounted(), 8u);
    // Counting only: no cursor.
    OleStreamSetMode(kOle1Memory, nullptr, nullptr);
    // Without a cursor nothing is copied, so a length of 100 is harmless although `out` holds 8
    // bytes. The count is exactly 100 because setting the mode started it again from zero.
    EXPECT_EQ(s->calls->put(s, out, 100), 100u);
    EXPECT_EQ(OleStreamCounted(), 100u);
    // Unlike the mode before, this one doesn't reset the count; the 100 from the last call is
    // still there below.
    EXPECT_EQ(OleStreamSetMode(kOle1Count, nullptr, nullptr), 1);
    EXPECT_EQ(s->calls->get(s, out, 3), 3u);
    EXPECT_EQ(OleStreamCounted(), 100u) << "mode 2 only answers";
}

// ---- Kept items ----------------------------------------------------------------------------------

TEST(KeptItems, ARecordLyingAboutItsLengthMakesNoItemAndLeavesTheBuffer) {
    OleContainer& kept = Ole();
    void* item = KeptItemFromBytes("abc", 3);
    MemBuf buffer;
    // Each save appends a 4-byte length and the 3 bytes of the item, so the two records start at 0
    // and 7. Saving leaves the item usable and still the caller's.
    kept.ItemSaveToBuffer(item, &buffer);
    kept.ItemSaveToBuffer(item, &buffer);
    void* first = kept.ItemLoadFromBuffer(&buffer);
    ASSERT_NE(first, nullptr);
    uint32_t n = 0;
    // Kept bytes have no terminator, so the length is given explicitly.
    EXPECT_EQ(std::string(static_cast<const char*>(KeptItemBytes(first, &n)), 3), "abc");
    EXPECT_EQ(buffer.readPos, 7u);
    // Byte 7 is the low byte of the second record's length: 3 becomes 200, with only 3 bytes
    // behind it.
    buffer.bytes[7] = 200;   // the second record now claims more than the buffer holds
    EXPECT_EQ(kept.ItemLoadFromBuffer(&buffer), nullptr);
    // A refused record must not move the read position, or whatever is read next would start in
    // the middle of it.
    EXPECT_EQ(buffer.readPos, 7u);
    // Leaves two of the second length's four bytes, so the length itself can't be read.
    buffer.bytes.resize(9);
    EXPECT_EQ(kept.ItemLoadFromBuffer(&buffer), nullptr) << "a length cut short";
    int32_t w = 0, h = 0;
    EXPECT_FALSE(kept.ItemGetExtent(item, &w, &h)) << "bytes that are no storage have no cached picture";
    // Loading made an item of its own, so both have to be freed.
    kept.FreeItem(first);
    kept.FreeItem(item);
}

TEST(KeptItems, AnItemIsDrawnFromItsCachedPictureOrAsAFrameWithoutOne) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/ole-kept-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/item.stg";
    const std::vector<uint8_t> bytes = ole_test::StorageWithPicture(path);
    ASSERT_FALSE(bytes.empty());
    OleContainer& kept = Ole();
    void* item = KeptItemFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    void* plain = KeptItemFromBytes("not a storage", 13);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(kept.ItemGetExtent(item, &w, &h));
    EXPECT_EQ(w, 2540);
    EXPECT_EQ(h, 2540);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen because a bitmap compatible with a new memory device context is
    // monochrome, and red could not be read back from it.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 60, 60);   // in colour, as the screen
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 60, 60, WHITENESS);
    kept.ItemDraw(item, dc, RECT{10, 10, 50, 50});
    EXPECT_EQ(GetPixel(dc, 30, 30), RGB(255, 0, 0)) << "the cached picture fills the rectangle";
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255)) << "and nothing beyond it";
    // Whitened again so that the red of the first item can't be taken for something the second one
    // drew.
    PatBlt(dc, 0, 0, 60, 60, WHITENESS);
    kept.ItemDraw(plain, dc, RECT{10, 10, 50, 50});
    // 10, 30 lies on the rectangle's left edge and 30, 30 at its centre: the border is drawn and
    // the inside is left alone.
    EXPECT_EQ(GetPixel(dc, 10, 30), RGB(0, 0, 0)) << "a frame";
    EXPECT_EQ(GetPixel(dc, 30, 30), RGB(255, 255, 255));
    // GDI doesn't delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    kept.FreeItem(item);
    kept.FreeItem(plain);
    std::filesystem::remove_all(folder);
}

TEST(OleServices, PointsBecomeHimetricAndTheWarningNeedsAView) {
    POINT p[2] = {{0, 0}, {1440, 1440}};
    // The points are converted in place. The checks compare distances, so a shifted origin doesn't
    // matter, and the absolute value below allows for a y axis that points the other way.
    LogicalPointsToHimetric(p);
    EXPECT_NEAR(p[1].x - p[0].x, 2540, 30) << "an inch";
    EXPECT_NEAR(std::abs(p[1].y - p[0].y), 2540, 30);
    EXPECT_EQ(OleWarningBox(322), 0) << "no view window, no box";
}

}  // namespace
}  // namespace objects
