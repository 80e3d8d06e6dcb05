// The Propbox target on real layouts, the get and set dispatches and the
// common object properties. The views neighbour is a fake that names the
// test's window and its view instance; objects are the layout's own slots
// with the default object procedure (a type code of their own each).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <utility>

#include "app_state.h"
#include "preferences.h"
#include "design/parts.h"
#include "design_surface.h"
#include "dialog_kit.h"
#include "dialog_runners.h"
#include "display_format.h"
#include "format_list.h"
#include "format_records.h"
#include "fieldedit/tab_chain.h"
#include "document_records.h"
#include "handle_list.h"
#include "joins.h"
#include "label_setup.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "macro_model.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pbx_apply_format.h"
#include "pbx_binding.h"
#include "pbx_new_field.h"
#include "pbx_palette.h"
#include "pbx_panel_area.h"
#include "pbx_choices.h"
#include "pbx_fonts.h"
#include "pbx_format_options.h"
#include "pbx_format_panel.h"
#include "pbx_picture_pos.h"
#include "pbx_target.h"
#include "pbx_view.h"
#include "band_dialogs.h"
#include "command_handlers.h"
#include "design/mouse/summary_commands.h"
#include "pbx_answers.h"
#include "pbx_text.h"
#include "pbx_value_list.h"
#include "pbx_value_fill.h"
#include "pbx_button_values.h"
#include "group_object.h"
#include "shapes/check_box.h"
#include "shapes/check_box_data.h"
#include "shapes/object_common.h"
#include "pbx_field.h"
#include "list_string_table.h"
#include "tv_grid.h"
#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "pbx_palette.h"
#include "pane/fonts.h"
#include "VLMRES_ids.h"
#include "message_box.h"
#include "measurements.h"
#include "locale_settings.h"
#include "string_holder.h"
#include "style_dialogs.h"
#include "style_stream.h"
#include "platform/afx/afxstr.h"
#include "platform/display.h"
#include "platform/mempool.h"
#include "platform/win_module.h"
#include "platform/win_dialogs.h"
#include "platform/win_controls.h"
#include "platform/testing/build_bundle.h"
#include "style_classes.h"
#include "field_values.h"
#include "schema.h"
#include "test_documents.h"
#include "vlmrexpr.h"

using namespace views;

namespace {

// Drives the Propbox's get and set requests against a layout held by the test and checks both the
// answers and the fields changed in the layout. A test puts objects in the layout, calls Track so
// that pbx::Target follows the selection, and then sends requests through Get, Set, Text or
// Choices. Object procedures, neighbours and dialog answers are replaced by fakes. Many of these
// keep their state in globals, which outlive a test until a fixture or the next test sets them
// again.
template <uint16_t Type>
intptr_t TypedProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == OM_GETTYPE) return Type;
    return ObjDefaultProc(s, m, w, l);
}

// An embedded object that names its type (message 68) and keeps a text of
// its own (message 63: 0 the size, query copies, set replaces).
std::string ownText = "Caption";
// Keeps its text in the global ownText, so all slots given this procedure share one text. A test
// that uses it sets ownText first.
intptr_t TextedOleProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    switch (m & 0xFFFF) {
        case OM_GETTYPE: return kObjOle;
        // No size comes with the message, so the caller's buffer must have room for the name and
        // its terminator.
        case 68: std::strcpy(reinterpret_cast<char*>(l), "Sketch"); return 1;
        case 63:
            if (w & kOmQuery) std::strcpy(reinterpret_cast<char*>(l), ownText.c_str());
            else if (w & kOmSet) ownText = reinterpret_cast<const char*>(l);
            // The answer counts the terminator and is the same for a size question, a query and a
            // set: "Caption" gives 8. After a set it is already the size of the new text.
            return static_cast<intptr_t>(ownText.size() + 1);
        default: return ObjDefaultProc(s, m, w, l);
    }
}

// Read by the command check that the fixture installs. A test flips it between two requests to
// make a command unavailable without installing another check.
bool commandEnabled = true;
// Global so that the handlers of the choice-list test can reach it without capturing anything.
HWND choiceSource = nullptr;  // the window a choice-list builder reads
HWND documentWindow = nullptr;
// Installed once as the document window source. It reads the variable at the time of the call, so
// a later Show takes effect without installing it again.
HWND Document() { return documentWindow; }

// The views neighbour as the Propbox sees it. The fixture fills in the window and the view state
// through Show and SetUp, and a test sets the document when it needs one.
class Views : public app::ViewsServices {
public:
    // A window other than the one last shown gets no view state, and so does a null window.
    HGLOBAL ViewGetWindowState(HWND w) override { return w && w == window ? state : nullptr; }
    // Null until a test sets it. The test of locked designs points it at a record with flag 0x200
    // and back to null, to see a set refused and then accepted.
    DocumentRecord* LayoutDocument(const void*) override { return document; }
    // Keeps the calls in order, because a redraw held off and then let go must show as the pair
    // false, true for the same window.
    void ViewSetRedraw(HWND w, bool on) override { redraws.emplace_back(w, on); }
    std::vector<std::pair<HWND, bool>> redraws;
    HWND window = nullptr;
    HGLOBAL state = nullptr;
    DocumentRecord* document = nullptr;
};

// The codes in the order they arrived. Tests clear it just before the step they watch, so what it
// holds afterwards comes from that step.
std::vector<int> commands;
// Answers 1 to any code and drops the argument, so a test learns which commands were sent but not
// what came with them.
intptr_t Library(int code, void*) {
    commands.push_back(code);
    return 1;
}

// The base of the fixtures below. It sets up a form layout named People, two windows, a view in
// design mode and the Propbox's global state, and offers helpers that go through the same request
// entry as the panel library. The derived fixtures call this SetUp first and this TearDown last.
class PropboxTarget : public DesignSurface {
protected:
    void SetUp() override {
        DesignSurface::SetUp();
        // The drawing state is reached through a global accessor, so what an earlier test left
        // there is replaced before any object is made.
        ObjDrawing() = ObjDrawState{};
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        // Without the resource bundle texts such as "Form: People" could not be read, so the
        // set-up stops here. Derived fixtures still run TearDown after a stopped set-up.
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        layout.kind = kKindForm;
        std::strcpy(layout.name, "People");
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "PbxTargetWindow";
        RegisterClassA(&wc);
        // Two windows are enough for a switch of view. The second also serves tests as main window
        // or as parent of controls that should not lie in the document window.
        for (HWND& w : windows_)
            w = CreateWindowExA(0, "PbxTargetWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                nullptr, nullptr);
        // The view instance lives in a movable block, so it is reached by locking the handle for
        // each access and unlocking it afterwards.
        state_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ViewInstance));
        // The content of these 16 bytes is never set. What counts is that the view instance and
        // CurrentView name the same handle, while the layout itself is the fixture's own member.
        layoutHandle_ = GlobalAlloc(GMEM_MOVEABLE, 16);
        auto* v = static_cast<ViewInstance*>(GlobalLock(state_));
        *v = ViewInstance{};
        v->mode = kViewModeDesign;
        v->layout = layoutHandle_;
        GlobalUnlock(state_);
        views_.state = state_;
        // Must come after state_ and layoutHandle_ are allocated, because Show copies both handles
        // into CurrentView.
        Show(windows_[0]);
        // The whole set of neighbours is saved and a copy with the views service replaced is
        // installed, so the other services stay as they were and TearDown can put the set back.
        saved_ = app::Neighbour();
        app::Neighbours n = saved_;
        n.views = &views_;
        app::InstallNeighbours(n);
        pbx::SetDocumentWindowSource(&Document);
        pbx::InstallTarget();
        commandEnabled = true;
        // The check looks at commandEnabled when it is called, so a test can change the answer
        // between two requests. The command number is ignored: one flag serves them all.
        pbx::SetCommandCheck([](uint32_t) { return commandEnabled ? 1 : 0; });
        // Target, context and binding are global to the Propbox. They are cleared here so that a
        // test does not start from the target or the remembered alignment of the one before it.
        pbx::Target() = pbx::Tracked{};
        pbx::ContextDestroy();
        pbx::Bound() = pbx::Binding{};
        commands.clear();
    }
    // The hooks, the command check and the window source are taken out first, and only then are
    // the handles they lead to freed.
    void TearDown() override {
        pbx::Bound() = pbx::Binding{};
        pbx::InstallTargetHooks({});
        pbx::SetCommandCheck(nullptr);
        pbx::SetDocumentWindowSource(nullptr);
        app::InstallNeighbours(saved_);
        GlobalFree(state_);
        GlobalFree(layoutHandle_);
        platform::ResetWindowManager();
        // The bundle is freed while App still holds its handle. The next line then replaces the
        // whole application state, which would lose the handle if it came first.
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
        DesignSurface::TearDown();
    }
    // The window the program shows the layout in.
    void Show(HWND w) {
        documentWindow = w;
        views_.window = w;
        app::CurrentView().window = w;
        app::CurrentView().viewHandle = state_;
        app::CurrentView().layoutHandle = layoutHandle_;
    }
    // The mode is held twice, in the locked view instance and in the fixture's own view, and both
    // are changed so that code reading either sees the same mode. Track has to follow before the
    // target reflects it.
    void SetMode(uint16_t mode) {
        auto* v = static_cast<ViewInstance*>(GlobalLock(state_));
        v->mode = mode;
        GlobalUnlock(state_);
        view.mode = mode;
    }
    // Makes an object whose procedure answers the type given as template argument and leaves the
    // rest to the default procedure. The type must therefore be known at compile time; AddWith
    // below takes a ready procedure instead.
    template <uint16_t Type>
    uint16_t Add(LRect r, bool selected = true) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = &TypedProc<Type>;
        t.rect = r;
        // A width of 160 reads back as choice 1 of property 768, the starting value the line-width
        // tests build on.
        t.style.lineWidth = 160;
        const uint16_t index = ObjCreateFromTemplate(&layout, &t, 0, PartRef{kPartPanel, layout.root});
        // The flag is written straight into the slot, past any selection code, so the Propbox
        // learns of it at the next Track.
        layout.current.objects[index].selected = selected ? 1 : 0;
        return index;
    }
    // The answers come from the target found by the last tracking. Tests call this after changing
    // the selection, the mode, the window or the active part, and before sending requests.
    void Track() { pbx::PbxTrackSelection(0, 1); }
    // Sends one get request and returns the record as the handler left it. The state goes in as
    // kQruiValue and may come back as mixed, no value, need a buffer or buffer too small. For a
    // text the buffer's address travels in the value field and its length in size.
    QruiValueRecord Get(uint16_t id, char* buffer = nullptr, uint16_t size = 0) {
        QruiValueRecord r;
        r.id = id;
        r.state = kQruiValue;
        r.value = reinterpret_cast<intptr_t>(buffer);
        r.size = size;
        pbx::PbxOnLibRequest(1, kQruiReqGet, &r);
        return r;
    }
    // Reads a text property into 128 bytes. An empty string comes back both for an empty text and
    // for a refused or mixed one, so a test that must tell them apart passes a state pointer.
    std::string Text(uint16_t id, uint16_t* state = nullptr) {
        char buffer[128] = {};
        const QruiValueRecord r = Get(id, buffer, sizeof buffer);
        if (state) *state = r.state;
        return r.state == kQruiValue ? buffer : "";
    }
    // Sends one set request and returns the state the handler left. For a text or a window the
    // value is the pointer or handle itself, which has to stay valid during the call.
    uint16_t Set(uint16_t id, intptr_t value) {
        QruiValueRecord r;
        r.id = id;
        r.state = kQruiValue;
        r.value = value;
        pbx::PbxOnLibRequest(1, kQruiReqSet, &r);
        return r.state;
    }
    // Returns a copy, so a rectangle taken before a set can be compared with the one after it.
    LRect RectOf(uint16_t index) { return layout.current.objects[index].rect; }
    // The choice list of a property as (text, value) pairs; `marks` gets
    // each item mark's id.
    std::vector<std::pair<std::string, int32_t>> Choices(uint16_t id, std::vector<uint32_t>* marks = nullptr,
                                                         pbx::Handler direct = nullptr) {
        // Large enough for the lists here, and still below 65536, since the record's size field
        // has 16 bits.
        std::vector<uint8_t> block(60000);
        QruiValueRecord r;
        r.id = id;
        r.state = kQruiWantChoices;
        r.value = reinterpret_cast<intptr_t>(block.data());
        r.size = static_cast<uint16_t>(block.size());
        // With a handler given, the request skips the dispatch and its checks of the target and
        // goes to that handler alone. This is how the list builders are tried without a property
        // that uses them.
        if (direct) {
            pbx::Request request{&r, kQruiValue};
            direct(request);
        } else {
            pbx::PbxOnLibRequest(1, kQruiReqGet, &r);
        }
        std::vector<std::pair<std::string, int32_t>> items;
        // A refused request and an empty list both return no items. A test that cares about the
        // difference looks at the record's state itself.
        if (r.state != kQruiValue || r.size == 0) return items;
        QruiChoiceHeader head;
        std::memcpy(&head, block.data(), sizeof head);
        size_t at = sizeof head;
        // The block is a header with the count, then for each item the text, its terminator and a
        // tail of fixed length that begins with the value and the mark. The position moves by the
        // text's length plus one and then by the tail.
        for (uint32_t i = 0; i < head.count; ++i) {
            std::string text(reinterpret_cast<const char*>(block.data() + at));
            at += text.size() + 1;
            int32_t value;
            // Items follow texts of any length, so the numbers may lie at odd addresses. They are
            // copied out with memcpy and not read through a cast pointer.
            std::memcpy(&value, block.data() + at, 4);
            uint32_t mark;
            std::memcpy(&mark, block.data() + at + 4, 4);
            if (marks) marks->push_back(mark);
            at += kQruiItemTail;
            items.emplace_back(text, value);
        }
        return items;
    }

    // The document window is the first one after SetUp. Both are made without a parent.
    HWND windows_[2] = {};
    HGLOBAL state_ = nullptr;
    HGLOBAL layoutHandle_ = nullptr;
    Views views_;
    // The neighbours as they were before SetUp. Tests that install a service of their own can put
    // this set back when their service goes out of scope.
    app::Neighbours saved_{};
};

// A table of selections with the target kind and the panel number they lead to. A picture with a
// rectangle shows the same general panel 33 as two shapes, while a picture with an embedded object
// shows panel 38.
TEST_F(PropboxTarget, TheTargetAndItsPanelFollowTheSelection) {
    struct Case {
        const char* what;
        std::vector<uint16_t> types;
        uint16_t kind;
        intptr_t panel;
    } cases[] = {
        {"nothing", {}, pbx::kTargetView, 100},
        {"a rectangle", {kObjRect}, pbx::kTargetObject, 32},
        {"a line", {kObjLine}, pbx::kTargetObject, 72},
        {"a picture", {kObjPicture}, pbx::kTargetObject, 70},
        {"rectangle and ellipse", {kObjRect, kObjEllipse}, pbx::kTargetSeveral, 33},
        {"picture and rectangle", {kObjPicture, kObjRect}, pbx::kTargetSeveral, 33},
        {"two pictures", {kObjPicture, kObjOle}, pbx::kTargetSeveral, 38},
    };
    for (const Case& c : cases) {
        // Slot indexes start at 1; 0 is the end mark in the object list. Each case begins by
        // removing the objects of the case before it, so that the selection is exactly the types
        // listed.
        for (uint16_t i = 1; i < layout.current.capacity; ++i)
            if (layout.current.objects[i].proc) ObjRemoveFromLayout(&layout, i, false, true);
        int32_t x = 0;
        for (uint16_t type : c.types) {
            const LRect r{x, 0, x + 1600, 1600};
            // The objects are 1600 wide and start 3200 apart, which leaves a gap between
            // neighbours so that none overlap.
            x += 3200;
            // Add needs its type as a template argument, so the types in the table are mapped to
            // the matching instances here. A type without a case becomes an embedded object.
            switch (type) {
            case kObjRect: Add<kObjRect>(r); break;
            case kObjEllipse: Add<kObjEllipse>(r); break;
            case kObjLine: Add<kObjLine>(r); break;
            case kObjPicture: Add<kObjPicture>(r); break;
            default: Add<kObjOle>(r); break;
            }
        }
        Track();
        EXPECT_EQ(pbx::Target().kind, c.kind) << c.what;
        EXPECT_EQ(Get(pbx::kPropPanelCode).value, c.panel) << c.what;
    }
}

// The same set is tried in three modes that must refuse it and then in plain design mode, where it
// works. The last part shows that the refusals came from the mode and not from the property or the
// value.
TEST_F(PropboxTarget, FindModeAndTabOrderShowNoPanelAndRefuseValues) {
    const uint16_t rect = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    // Adding the rectangle may have marked the layout, so the mark is cleared before the refused
    // sets are checked against it.
    layout.modified = 0;
    for (uint16_t mode : {uint16_t(kViewModeDesign | kViewModeFind), uint16_t(kViewModeDesign | kViewModeTabOrder),
                          uint16_t(kViewModeData)}) {
        SetMode(mode);
        Track();
        // Panel 10 is answered although a rectangle is selected: in these modes the selection does
        // not count.
        EXPECT_EQ(Get(pbx::kPropPanelCode).value, 10) << mode;
        EXPECT_EQ(Get(770).state, kQruiNoValue) << mode;
        EXPECT_EQ(Set(1025, 129), kQruiNoValue) << mode;
        EXPECT_EQ(layout.modified, 0) << mode;
    }
    SetMode(kViewModeDesign);
    Track();
    // The colour index 129 is now taken, the rectangle's fill is no longer 0 and bit 0 of the
    // modified word is set.
    EXPECT_EQ(Set(1025, 129), kQruiValue);
    EXPECT_NE(layout.current.objects[rect].style.fillColour, 0u);
    EXPECT_EQ(layout.modified & 1, 1);
}

// Tracking sends a refresh only when something changed. Two windows on the same layout with the
// same empty difference in selection still count as a change.
TEST_F(PropboxTarget, SwitchingWindowsRefreshesEvenOnTheSameLayout) {
    Add<kObjRect>(LRect{0, 0, 1600, 1600});
    pbx::Bound().entry = &Library;
    // The binding is filled by hand to look like an open panel: an entry point, a library object,
    // a client number and an open state. Without it the refresh would have nowhere to go.
    pbx::LibInterface lib(&Library);
    pbx::Bound().lib = &lib;
    pbx::Bound().clientNumber = 0;
    pbx::Bound().openState = 1;
    Track();
    // The first tracking may have sent commands of its own, so the log is emptied before the one
    // that should send none.
    commands.clear();
    Track();
    EXPECT_TRUE(commands.empty()) << "nothing changed";
    Show(windows_[1]);
    Track();
    // Exactly one command, code 2, the refresh of the panel.
    EXPECT_EQ(commands, std::vector<int>{2});
    // The library object is a local of this test, so the global binding lets go of it before it is
    // destroyed. The fixture's TearDown runs too late for that.
    pbx::Bound().lib = nullptr;
}

// Two separate grounds for refusal are tried, each followed by the state in which the same set is
// accepted or the handle is put back.
TEST_F(PropboxTarget, SetsAreRefusedForAnotherViewAndWithoutDesignAccess) {
    Add<kObjRect>(LRect{0, 0, 1600, 1600});
    Track();
    HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 16);
    // CurrentView now names a layout handle other than the one that was tracked. No Track follows
    // on purpose: the set has to notice the difference itself.
    app::CurrentView().layoutHandle = other;
    EXPECT_EQ(Set(770, 5), kQruiNoValue) << "the Propbox tracks another view";
    // Put back before the foreign handle is freed, so that CurrentView does not name a freed
    // block.
    app::CurrentView().layoutHandle = layoutHandle_;
    GlobalFree(other);

    DocumentRecord document{};
    document.flags = 0x200;  // design locked
    views_.document = &document;
    EXPECT_EQ(Set(770, 5), kQruiNoValue);
    // Without a document the design counts as not locked, and the same value that was refused a
    // moment ago goes through.
    views_.document = nullptr;
    EXPECT_EQ(Set(770, 5), kQruiValue);
}

// A set that is refused must leave bit 0 of the modified word clear, and one that is applied must
// set it. The cases run on one rectangle, so the accepted ones add up: width choice 3 and line
// colour 129.
TEST_F(PropboxTarget, OnlyAppliedValuesMarkTheLayoutChanged) {
    const uint16_t rect = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    Track();
    struct Case {
        uint16_t id;
        intptr_t value;
        uint16_t state;
        bool marks;
    } cases[] = {
        {768, 12, kQruiNoValue, false},  // past the ten widths: refused, nothing read past the table
        {768, -1, kQruiNoValue, false},
        {768, 3, kQruiValue, true},      // result 0
        {770, 129, kQruiValue, true},    // result 2
    };
    for (const Case& c : cases) {
        // Cleared for each case, since the mark of an accepted set would otherwise hide a missing
        // or a false one in the next.
        layout.modified = 0;
        EXPECT_EQ(Set(c.id, c.value), c.state) << c.id << " " << c.value;
        EXPECT_EQ(layout.modified & 1, c.marks ? 1 : 0) << c.id << " " << c.value;
    }
    // Choice 3 of the width table is 640 units. The refused 12 and -1 left no trace in it.
    EXPECT_EQ(layout.current.objects[rect].style.lineWidth, 640);
    // The panel code is asked for between the sets and the reads, and both values then come back
    // as the indexes that were set.
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(768).value, 3);
    EXPECT_EQ(Get(770).value, 129);
}

// Typed lengths are read as inches here, and one inch is 1440 * 16 = 23040 layout units. A width
// that would leave the part is cut at the part's edge, and a left that would push the object out
// is reduced.
TEST_F(PropboxTarget, WidthAndLeftStayInsideThePart) {
    const uint16_t rect = Add<kObjRect>(LRect{16000, 1600, 32000, 3200});
    Track();
    Get(pbx::kPropPanelCode);
    const LRect part = LayoutGetPartRefRect(&layout, layout.current.objects[rect].part);
    // 200 inches would be 4608000 units. The right edge stops at the part's and the left edge
    // stays at 16000.
    char wide[] = "200";
    Set(19970, reinterpret_cast<intptr_t>(wide));
    EXPECT_EQ(RectOf(rect).right, part.right);
    EXPECT_EQ(RectOf(rect).left, 16000);
    char one[] = "1";
    Set(19970, reinterpret_cast<intptr_t>(one));
    // One inch fits, so the width becomes 23040 and is not cut.
    EXPECT_EQ(RectOf(rect).right - RectOf(rect).left, 1440 * 16);
    Get(pbx::kPropPanelCode);
    // The text the Propbox shows is typed back unchanged. If showing rounded or added a unit that
    // reading did not accept, the width would drift with each such round.
    std::string shown = Text(19970);
    ASSERT_FALSE(shown.empty());
    Set(19970, reinterpret_cast<intptr_t>(shown.c_str()));
    EXPECT_EQ(RectOf(rect).right - RectOf(rect).left, 1440 * 16) << "the width reads back as it was typed: " << shown;
    char far[] = "500";
    Set(19968, reinterpret_cast<intptr_t>(far));
    // The left edge gives way and not the width: the object keeps its 23040 units and ends at the
    // part's right edge.
    EXPECT_EQ(RectOf(rect).right, part.right) << "moved left until it fits";
    EXPECT_EQ(RectOf(rect).right - RectOf(rect).left, 1440 * 16);
    char bad[] = "wide";
    // Taken after the earlier moves, so it is the clipped position that the unreadable text must
    // leave alone.
    const LRect before = RectOf(rect);
    Set(19970, reinterpret_cast<intptr_t>(bad));
    EXPECT_EQ(RectOf(rect).right, before.right) << "an unreadable length changes nothing";
}

// The two rectangles are equally wide (1600) but 1600 and 3200 high, and only the first has a
// name. Shared values are shown, differing ones are blank or mixed, and left has no value at all
// for several objects.
TEST_F(PropboxTarget, SeveralObjectsKeepOnlyWhatTheyShare) {
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    const uint16_t b = Add<kObjRect>(LRect{3200, 0, 4800, 3200});
    // The name is put straight into the slot as a zeroed block of 257 bytes, without going through
    // the naming message.
    layout.current.objects[a].name = static_cast<char*>(std::calloc(257, 1));
    std::strcpy(layout.current.objects[a].name, "First");
    Track();
    ASSERT_EQ(Get(pbx::kPropPanelCode).value, 33);
    uint16_t state = 0;
    EXPECT_FALSE(Text(19970, &state).empty()) << "equal widths";
    // The state is not checked here: what matters is that neither of the two heights is shown.
    EXPECT_EQ(Text(19971, &state), "") << "different heights";
    EXPECT_EQ(Text(19968, &state), "");
    EXPECT_EQ(state, kQruiNoValue) << "no left for several objects";
    EXPECT_EQ(Text(191, &state), "");
    EXPECT_EQ(state, kQruiNoValue) << "different names: a blank without a value";
    EXPECT_EQ(Get(768).value, 1) << "the same width";
    // The line widths are now 160 and 960. The panel code is asked for again before the shared
    // width is read.
    layout.current.objects[b].style.lineWidth = 960;
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(768).state, kQruiMixed);
    // A set on a mixed value makes it common again: choice 2, 320 units, goes to both rectangles
    // whatever they had.
    Set(768, 2);
    EXPECT_EQ(layout.current.objects[a].style.lineWidth, 320);
    EXPECT_EQ(layout.current.objects[b].style.lineWidth, 320);
}

// The alignments share one word in the context, and a new choice clears the former one instead of
// adding to it. The objects move at the moment of the set, without a separate command.
TEST_F(PropboxTarget, AnAlignmentChoiceReplacesTheLastAndAlignsAtOnce) {
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    const uint16_t b = Add<kObjRect>(LRect{8000, 3200, 12800, 4800});
    Track();
    Get(pbx::kPropPanelCode);
    Set(309, 0);  // tops
    // The mask 0xFF8 picks the alignment choices out of the word, so other bits in it do not
    // disturb the comparison.
    EXPECT_EQ(pbx::Ctx().alignment & 0xFF8, 0x100);
    EXPECT_EQ(RectOf(a).top, RectOf(b).top);
    Set(307, 0);  // centres side by side
    EXPECT_EQ(pbx::Ctx().alignment & 0xFF8, 0x10) << "0x100 cleared, 0x10 chosen";
    // Equal sums of left and right mean equal centres. Comparing the sums avoids the halving,
    // which could hide a difference of one unit.
    EXPECT_EQ(RectOf(a).left + RectOf(a).right, RectOf(b).left + RectOf(b).right);
    EXPECT_EQ(layout.modified & 1, 1);
}

// Objects a and c are in the tab order and b is not, with a and b selected, so property 261 starts
// out mixed. The test follows the toggle from mixed to out and back, then with b alone.
TEST_F(PropboxTarget, AMixedTabOrderTogglesOutAndBackToTheSavedChain) {
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    const uint16_t b = Add<kObjRect>(LRect{3200, 0, 4800, 1600});
    const uint16_t c = Add<kObjRect>(LRect{6400, 0, 8000, 1600}, false);
    for (uint16_t i : {a, b, c}) TabOrderAppend(&layout, i);
    // All three are appended first and b is taken out again, which leaves the chain a, c.
    TabOrderRemove(&layout, b);
    ASSERT_TRUE(ObjIsInTabOrder(&layout, a));
    ASSERT_FALSE(ObjIsInTabOrder(&layout, b));
    Track();
    // The command check is asked at each request, so switching the flag is enough; no new Track is
    // needed.
    commandEnabled = false;
    EXPECT_EQ(Get(261).state, kQruiNoValue) << "no tab order where its command is unavailable";
    commandEnabled = true;
    EXPECT_EQ(Get(261).state, kQruiMixed);
    // This set leaves the mixed state, and it is the moment at which the chain a, c has to be kept
    // for the way back.
    Set(261, 0);
    EXPECT_FALSE(ObjIsInTabOrder(&layout, a)) << "from mixed every selected object leaves";
    EXPECT_FALSE(ObjIsInTabOrder(&layout, b));
    EXPECT_TRUE(ObjIsInTabOrder(&layout, c)) << "an object not selected stays";
    Set(261, 1);
    EXPECT_TRUE(ObjIsInTabOrder(&layout, a)) << "the next toggle restores the saved chain";
    EXPECT_FALSE(ObjIsInTabOrder(&layout, b));
    EXPECT_EQ(Get(261).state, kQruiMixed);
    // With b selected alone there is nothing mixed: it is simply out, and a set of 1 adds it.
    layout.current.objects[a].selected = 0;
    Track();
    EXPECT_EQ(Get(261).value, 0);
    Set(261, 1);
    EXPECT_TRUE(ObjIsInTabOrder(&layout, b));
    EXPECT_EQ(Get(261).value, 1);
}

// The saved chain belongs to the selection it was read for: asking for the
// panel layout with other objects selected lets it go, and the toggle then
// puts every selected object into the chain instead of restoring.
TEST_F(PropboxTarget, ASavedTabOrderGoesWithItsSelection) {
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    const uint16_t b = Add<kObjRect>(LRect{3200, 0, 4800, 1600});
    const uint16_t c = Add<kObjRect>(LRect{6400, 0, 8000, 1600}, false);
    for (uint16_t i : {a, b, c}) TabOrderAppend(&layout, i);
    TabOrderRemove(&layout, b);
    Track();
    ASSERT_EQ(Get(261).state, kQruiMixed);
    // The panel-layout request is what checks the saved chain against the selection. The first
    // call, with a and b still selected, must keep it.
    QruiPanelInfo info{};
    pbx::PbxOnLibRequest(1, kQruiReqPanelInfo, &info);
    EXPECT_TRUE(pbx::PbxSnapshotMatchesSelection()) << "the same objects are selected";
    // Takes a out of the order. From here on the saved chain differs from the current one, so a
    // restore and a plain insertion would give different results for b.
    Set(261, 0);
    ASSERT_FALSE(ObjIsInTabOrder(&layout, a));
    layout.current.objects[c].selected = 1;
    Track();
    EXPECT_FALSE(pbx::PbxSnapshotMatchesSelection());
    // The second request comes with c selected too, so the saved chain no longer belongs to the
    // selection and is dropped.
    pbx::PbxOnLibRequest(1, kQruiReqPanelInfo, &info);
    Set(261, 1);
    // A restore would have brought back a and c but left b out. All three being in shows that the
    // toggle inserted the selected objects.
    for (uint16_t i : {a, b, c}) EXPECT_TRUE(ObjIsInTabOrder(&layout, i)) << i;
    // Nothing selected at either time matches.
    for (uint16_t i : {a, b, c}) layout.current.objects[i].selected = 0;
    pbx::PbxFreeTabOrderSnapshot();
    EXPECT_TRUE(pbx::PbxSnapshotMatchesSelection());
}

// Follows five flag properties through two rectangles: set on both, read back as common, mixed
// when one differs, and without a value when the objects do not have such a flag.
TEST_F(PropboxTarget, FlagPropertiesFollowTheirBitsOnEverySelectedObject) {
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    const uint16_t b = Add<kObjRect>(LRect{3200, 0, 4800, 1600});
    Track();
    Get(pbx::kPropPanelCode);
    // Property 94 depends on bit 0x8000, which property 18436 sets further down. That is why the
    // same property is tried again near the end with success.
    EXPECT_EQ(Get(94).state, kQruiNoValue) << "without flag 0x8000 on all";
    struct Case {
        // The four properties here live in the 16-bit flags word. 162 and 94 live in the 32-bit
        // word and are checked by themselves.
        uint16_t id;
        uint16_t bit;
    } cases[] = {{101, 0x2000}, {102, 0x4000}, {18436, 0x8000}, {161, 0x1000}};
    for (const Case& c : cases) {
        Set(c.id, 1);
        EXPECT_EQ(layout.current.objects[a].flags & c.bit, c.bit) << c.id;
        EXPECT_EQ(layout.current.objects[b].flags & c.bit, c.bit) << c.id;
        EXPECT_EQ(Get(c.id).value, 1) << c.id;
    }
    Set(162, 1);
    EXPECT_EQ(layout.current.objects[b].flags32 & 0x40000000u, 0x40000000u);
    EXPECT_EQ(Get(162).value, 1);
    // The flag is cleared on one object behind the Propbox's back, so that the two disagree.
    layout.current.objects[a].flags32 &= ~0x40000000u;
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(162).state, kQruiMixed);
    // Objects whose bits 0x300 read 0x200 have no such flags.
    for (uint16_t i : {a, b}) layout.current.objects[i].flags = (layout.current.objects[i].flags & ~0x300) | 0x200;
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(161).state, kQruiNoValue);
    EXPECT_EQ(Get(162).state, kQruiNoValue);
    // The bits 0x300 are cleared again before going on.
    for (uint16_t i : {a, b}) layout.current.objects[i].flags &= static_cast<uint16_t>(~0x300);
    // Works now because the loop above set bit 0x8000 on both objects through property 18436.
    Set(94, 1);
    EXPECT_EQ(layout.current.objects[a].flags32 & 0x80000000u, 0x80000000u);
    EXPECT_EQ(Get(94).value, 1);
    // One object loses bit 0x2000 directly, which makes property 101 mixed. The set of 0 below
    // then clears it on the other one too.
    layout.current.objects[b].flags &= static_cast<uint16_t>(~0x2000);
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(101).state, kQruiMixed) << "the objects disagree";
    Set(101, 0);
    EXPECT_EQ(layout.current.objects[a].flags & 0x2000, 0);
    EXPECT_EQ(Get(101).value, 0);
}

// Flags 161 and 162 change how the view lays out, so the whole view is
// laid out again with its redraw held off, then repainted whole.
TEST_F(PropboxTarget, LayoutFlagsRepaintTheWholeView) {
    // The object covers a small corner of the client area, so a repaint of the object alone would
    // not reach the client rectangle's edges compared below.
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 160, 160});
    HWND view = windows_[0];
    // A hidden window collects no update region, so the view is shown before the region is
    // examined.
    ShowWindow(view, SW_SHOW);
    Track();
    Get(pbx::kPropPanelCode);
    RECT client{};
    GetClientRect(view, &client);
    for (uint16_t id : {uint16_t(161), uint16_t(162)}) {
        // Removes the region left by showing the window or by the pass before, so what is found
        // afterwards comes from this set.
        ValidateRect(view, nullptr);
        views_.redraws.clear();
        Set(id, 1);
        RECT dirty{};
        ASSERT_TRUE(GetUpdateRect(view, &dirty, FALSE)) << id;
        EXPECT_EQ(dirty.left, client.left) << id;
        EXPECT_EQ(dirty.top, client.top) << id;
        EXPECT_EQ(dirty.right, client.right) << id;
        EXPECT_EQ(dirty.bottom, client.bottom) << id;
        // Off first and then on again, for the view's window, and nothing besides: a third call or
        // the other order fails the comparison.
        const std::vector<std::pair<HWND, bool>> heldOff{{view, false}, {view, true}};
        EXPECT_EQ(views_.redraws, heldOff) << id;
    }
    EXPECT_EQ(layout.current.objects[a].flags & 0x1000, 0x1000);
    EXPECT_EQ(layout.modified & 1, 1);
}

// The layout borrows a document and two lists that are locals of this test. The test starts
// without a macro list, then adds one, then a style sheet, and detaches everything at the end.
TEST_F(PropboxTarget, EventMacrosAndStylesComeFromTheDocument) {
    DocumentRecord document{};
    layout.document = &document;
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    const uint16_t b = Add<kObjRect>(LRect{3200, 0, 4800, 1600});
    Track();
    Get(pbx::kPropPanelCode);

    // Without a macro list: no value, and a set leaves the objects alone.
    EXPECT_EQ(Get(111).state, kQruiNoValue);
    // The set may not fail loudly; it only has to leave the macro number at 0.
    Set(111, 1);
    EXPECT_EQ(layout.current.objects[a].macros[0], 0);

    macros::AMacroArray list;
    for (const char* name : {"Open", "Total"}) {
        auto macro = std::make_unique<macros::Macro30>();
        macro->name = name;
        list.Append(std::move(macro));
    }
    document.macros = &list;
    // The list entry number is the macro's position counted from 1, and 0 stands for no macro.
    // With Open and Total the values are therefore 0, 1 and 2.
    const std::vector<std::pair<std::string, int32_t>> wantedMacros = {{"", 0}, {"Open", 1}, {"Total", 2}};
    EXPECT_EQ(Choices(112), wantedMacros);
    // Property 112 belongs to the second macro of an object, macros[1]. Property 111 belongs to
    // macros[0], which must stay 0.
    Set(112, 2);
    EXPECT_EQ(layout.current.objects[a].macros[1], 2);
    EXPECT_EQ(layout.current.objects[b].macros[1], 2);
    EXPECT_EQ(layout.current.objects[a].macros[0], 0) << "only the event asked for";
    EXPECT_EQ(Get(112).value, 2);
    // Now the objects hold 2 and 1, so the property has no common number.
    layout.current.objects[b].macros[1] = 1;
    EXPECT_EQ(Get(112).state, kQruiMixed);

    styles::AStyleArrayArray arrays;
    auto own = std::make_unique<styles::AStyleArray>();
    own->kind = 1;
    styles::AStyleSheet heading;
    heading.name = "Heading";
    // The position the sheet got in its array. It is needed for the reference built below.
    const int at = own->AddStyle(heading);
    arrays.SetAt(1, std::move(own));
    document.styleArrays = &arrays;
    // A style reference as a number has the kind in the high word and the index in the low word.
    // Kind 1 with index 0 is 65536, for example.
    const int32_t ref = static_cast<int32_t>(1u << 16 | static_cast<uint32_t>(at));
    const std::vector<std::pair<std::string, int32_t>> wantedStyles = {{"Heading", ref}, {"(none)", -2}};
    EXPECT_EQ(Choices(141), wantedStyles);
    // -2 is the value of the "(none)" entry, so an object without a style shows as that choice and
    // not as a missing value.
    EXPECT_EQ(Get(141).value, -2) << "no common style";
    EXPECT_EQ(Text(317), "");
    Set(141, ref);
    EXPECT_EQ(StyleRefWord(layout.current.objects[a].styleRef), static_cast<uint32_t>(ref));
    EXPECT_EQ(StyleRefWord(layout.current.objects[b].styleRef), static_cast<uint32_t>(ref));
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(141).value, ref);
    EXPECT_EQ(Text(317), "Heading");
    // Choosing the "(none)" entry takes the reference away again, and after the next panel query
    // the property reads -2.
    Set(141, -2);
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(141).value, -2);

    // The document and both lists are locals, so all pointers to them are cleared before the test
    // returns and the fixture goes on using the layout.
    document.macros = nullptr;
    document.styleArrays = nullptr;
    layout.document = nullptr;
}

TEST_F(PropboxTarget, TypeNameObjectTextAndStyleDialogsFollowTheSelection) {
    ownText = "Caption";
    const uint16_t ole = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    // The slot is made as a rectangle and then given the other procedure. From here on it answers
    // as an embedded object with a text.
    layout.current.objects[ole].proc = &TextedOleProc;
    Track();
    Get(pbx::kPropPanelCode);
    // The type name that the object gives through message 68, "Sketch", is put in front of the
    // word object.
    EXPECT_EQ(Text(400), "Sketch object");
    EXPECT_EQ(Text(18688), "Caption");
    char typed[] = "Logo";
    Set(18688, reinterpret_cast<intptr_t>(typed));
    EXPECT_EQ(ownText, "Logo");
    EXPECT_EQ(Text(18688), "Logo");
    EXPECT_EQ(Get(303).state, kQruiValue);
    EXPECT_EQ(Get(314).state, kQruiValue) << "one object that is not a group";

    // Redefining is offered only for a style the user defined.
    struct Case {
        int16_t index, kind;
        uint16_t state;
    } cases[] = {{3, 1, kQruiValue}, {0, 1, kQruiNoValue}, {-1, -1, kQruiNoValue},
                 {2, 0, kQruiNoValue}, {-1, 1, kQruiNoValue}, {0, 2, kQruiValue}};
    // The reference decides alone: index 3 of kind 1 and index 0 of kind 2 can be redefined, while
    // index 0 of kind 1, kind 0 and a missing index or kind cannot.
    for (const Case& c : cases) {
        layout.current.objects[ole].styleRef = StyleRef{c.index, c.kind};
        Get(pbx::kPropPanelCode);
        EXPECT_EQ(Get(315).state, c.state) << c.index << "," << c.kind;
    }

    const uint16_t rect = Add<kObjRect>(LRect{3200, 0, 4800, 1600}, false);
    // The selection moves from the embedded object to a plain rectangle, which has no type name to
    // show.
    layout.current.objects[ole].selected = 0;
    layout.current.objects[rect].selected = 1;
    Track();
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(400).state, kQruiNoValue) << "not an embedded object";

    layout.current.objects[ole].selected = 1;
    Track();
    Get(pbx::kPropPanelCode);
    uint16_t state = 0;
    Text(18688, &state);
    EXPECT_EQ(state, kQruiNoValue) << "several objects";
    EXPECT_EQ(Get(314).state, kQruiNoValue);
    // One past the start of "Logo" is "ogo", a text different from the stored one, so a write that
    // got through would be noticed.
    Set(18688, reinterpret_cast<intptr_t>(typed + 1));
    EXPECT_EQ(ownText, "Logo") << "several objects keep their texts";
}

// The script side of a rename: who owns a name, and the rename's answer;
// a rename that succeeds takes the new name as the script host would.
class NamingScript : public app::ScriptHostServices {
public:
    // Returns the answer the test chose: in the table below 0 means the name is free, while 1 and
    // -1 both stop the rename.
    int ScrObjectNameOwner(const void*, const char* name) override {
        asked.push_back(name);
        return owner;
    }
    int ScrRenameDesignObject(void* object, const char* name) override {
        renamed.push_back(name);
        // Only a result of 0 changes the object, through the same naming message the test uses to
        // give it its first name.
        if (result == 0) ObjSend(static_cast<ObjSlot*>(object), OM_NAME, kOmSet, reinterpret_cast<LPARAM>(name));
        return result;
    }
    int owner = 0, result = 0;
    std::vector<std::string> asked, renamed;
};

// One object is renamed to "Frame" under six combinations of owner and rename result. The table
// gives the message, the name afterwards and whether the panel is asked to show the old name
// again.
TEST_F(PropboxTarget, ANameChangesOnlyThroughItsScriptWrapper) {
    const uint16_t box = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    ObjSend(&layout.current.objects[box], OM_NAME, kOmSet, reinterpret_cast<LPARAM>("Box"));
    NamingScript script;
    app::Neighbours n = app::Neighbour();
    n.script = &script;
    app::InstallNeighbours(n);
    std::vector<std::pair<int, std::string>> shown;
    // The observer notes each message's number and its first text, or an empty string where there
    // is none. It refers to locals, so it is removed before the test ends.
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs& args) {
        shown.emplace_back(id, args.empty() || !args[0].text ? "" : args[0].text);
    });
    // Both kinds of message box are answered with OK beforehand, since a box without an answer
    // would have no user to close it.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    // An open panel: a raised refresh request shows as the library's refresh (command 2).
    pbx::Bound().entry = &Library;
    pbx::LibInterface lib(&Library);
    pbx::Bound().lib = &lib;
    pbx::Bound().clientNumber = 0;
    pbx::Bound().openState = 1;
    Track();
    char typed[] = "Frame";
    struct Case {
        int owner, result;
        int message;       // 0: none
        const char* name;  // the object's name afterwards
        bool refreshed;    // the panel asked to show the old name again
    } cases[] = {{-1, 0, 0, "Box", true},    {1, 0, 32745, "Box", true},   {0, 1, 32743, "Box", false},
                 {0, 2, 32744, "Box", false}, {0, 3, 32745, "Box", false}, {0, 0, 0, "Frame", false}};
    for (const Case& c : cases) {
        // The last case really renames the object, and a test of several cases may be reordered,
        // so each starts from "Box" again.
        ObjSend(&layout.current.objects[box], OM_NAME, kOmSet, reinterpret_cast<LPARAM>("Box"));
        layout.modified = 0;
        script.owner = c.owner, script.result = c.result;
        script.renamed.clear();
        shown.clear();
        commands.clear();
        Set(191, reinterpret_cast<intptr_t>(typed));
        EXPECT_STREQ(layout.current.objects[box].name, c.name) << c.owner << "/" << c.result;
        // An owner other than 0 ends the matter before the rename is tried.
        EXPECT_EQ(script.renamed.size(), c.owner == 0 ? 1u : 0u) << "renamed only when the name is free";
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u) << c.owner << "/" << c.result;
            EXPECT_EQ(shown[0].first, c.message);
            // Message 32743 comes without a name; the other two carry the name that was typed.
            EXPECT_EQ(shown[0].second, c.message == 32743 ? "" : "Frame");
        } else {
            EXPECT_TRUE(shown.empty()) << c.owner << "/" << c.result;
        }
        EXPECT_EQ(layout.modified & 1, std::string(c.name) == "Frame" ? 1 : 0) << "only a rename marks the layout";
        // A refresh is due where the name was refused by its owner. Where the rename itself fails,
        // no refresh is expected.
        EXPECT_EQ(!commands.empty(), c.refreshed) << c.owner << "/" << c.result;
    }
    EXPECT_EQ(Text(191), "Frame");

    // The same name, an empty text and several objects never reach the script side.
    script.asked.clear();
    char same[] = "Frame", empty[] = "";
    Set(191, reinterpret_cast<intptr_t>(same));
    Set(191, reinterpret_cast<intptr_t>(empty));
    // A null pointer stands for no text and is treated like the empty one.
    Set(191, 0);
    const uint16_t other = Add<kObjRect>(LRect{3200, 0, 4800, 1600});
    ObjSend(&layout.current.objects[other], OM_NAME, kOmSet, reinterpret_cast<LPARAM>("Other"));
    Track();
    // The log is cleared after the tracking, so a command found below is the answer to the refused
    // name and not to the new selection.
    commands.clear();
    char fresh[] = "Fresh";
    Set(191, reinterpret_cast<intptr_t>(fresh));
    EXPECT_TRUE(script.asked.empty());
    EXPECT_FALSE(commands.empty()) << "the panel shows the old name again";
    EXPECT_STREQ(layout.current.objects[box].name, "Frame");
    // The library object and the observer's variables are locals of this test, so the global
    // references to them go first.
    pbx::Bound().lib = nullptr;
    app::SetMessageObserver(nullptr);
    platform::ClearDialogAnswers();
}

TEST_F(PropboxTarget, TheFontListHoldsEachOutlineFaceOnce) {
    // The second window is the main window here. The hidden list is made under it.
    app::App().mainWindow = windows_[1];
    pbx::PbxFillFontList();
    const HWND list = pbx::PbxHiddenList(pbx::kHiddenFontList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(pbx::PbxHiddenList(pbx::kHiddenFontList), list) << "made once";
    EXPECT_FALSE(IsWindowVisible(list));
    // The count is taken after the first filling and compared after the second; a list that was
    // not emptied in between would show twice as many lines.
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    ASSERT_GT(count, 0) << "the font enumeration gave no faces";
    pbx::PbxFillFontList();
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), count) << "filled anew, not appended";

    std::vector<uint32_t> marks;
    // The builder is called directly, so the list is read without a text object being selected.
    const auto items = Choices(0, &marks, &pbx::PbxChoicesFromFonts);
    ASSERT_EQ(items.size(), static_cast<size_t>(count));
    std::set<std::string> seen;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& face = items[i].first;
        EXPECT_TRUE(seen.insert(face).second) << "each face once: " << face;
        // The item data holds two halves: the face's index in the low word and the font type bits
        // in the high word.
        const auto data = static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, i, 0));
        // Shifting by 16 drops the type bits and moves the index into the high word, the form in
        // which the font property carries a face. Index 5 is 5 << 16, or 327680.
        EXPECT_EQ(static_cast<uint32_t>(items[i].second), data << 16) << face;
        const int index = FontFindFace(face.c_str());
        // A face the table does not know gives a negative index, which the data keeps as 0xFFFF.
        EXPECT_EQ(data & 0xFFFF, index < 0 ? 0xFFFFu : static_cast<uint32_t>(index)) << face;
        EXPECT_EQ((data >> 16) & RASTER_FONTTYPE, 0u) << face;
        // TrueType faces carry a mark beside their name and others none, judged by the type bits
        // in the same item data.
        EXPECT_EQ(marks[i], (data >> 16) & TRUETYPE_FONTTYPE ? 0x7E800000u : 0u) << face;
    }
    // The list is destroyed here and would otherwise stay for the next user of the hidden list.
    DestroyWindow(list);
}

// Choice lists built from list windows (a window of any other class gives
// an empty list), from string ids with their arguments, and from the
// enabled controls of a dialog.
TEST_F(PropboxTarget, ChoiceListsComeFromListsStringsAndDialogControls) {
    using Items = std::vector<std::pair<std::string, int32_t>>;
    // All the source controls are made under one owner, which later serves as the dialog whose
    // radio buttons are listed.
    HWND owner = windows_[1];
    HWND combo = CreateWindowExA(0, "combobox", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, owner,
                                 reinterpret_cast<HMENU>(50), nullptr, nullptr);
    HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD, 0, 0, 100, 100, owner, reinterpret_cast<HMENU>(51),
                                nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "Edit", "text", WS_CHILD, 0, 0, 100, 20, owner, reinterpret_cast<HMENU>(52),
                                nullptr, nullptr);
    for (const auto& [text, data] : Items{{"Arial", 7}, {"Courier", 9}}) {
        const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(combo, CB_SETITEMDATA, at, data);
        const LRESULT row = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The list box gets ten times the combo's data, 70 and 90 against 7 and 9, so a value read
        // from the wrong control would be seen.
        SendMessageA(list, LB_SETITEMDATA, row, data * 10);
    }
    // The last argument chooses what an item's value is: its data when true, its position when
    // false.
    auto byData = [](pbx::Request& r) { pbx::PbxChoicesFromListWindow(r, choiceSource, true); return 0; };
    auto byPosition = [](pbx::Request& r) { pbx::PbxChoicesFromListWindow(r, choiceSource, false); return 0; };
    choiceSource = combo;
    EXPECT_EQ(Choices(1, nullptr, byData), (Items{{"Arial", 7}, {"Courier", 9}}));
    EXPECT_EQ(Choices(1, nullptr, byPosition), (Items{{"Arial", 0}, {"Courier", 1}}));
    choiceSource = list;
    EXPECT_EQ(Choices(1, nullptr, byData), (Items{{"Arial", 70}, {"Courier", 90}}));
    choiceSource = edit;
    // Choices would return nothing both for an empty list and for a refusal, so the record is
    // built by hand here to see that the state is a value.
    QruiValueRecord r;
    r.state = kQruiWantChoices;
    char block[256];
    r.value = reinterpret_cast<intptr_t>(block);
    r.size = sizeof block;
    pbx::Request request{&r, kQruiValue};
    byData(request);
    EXPECT_EQ(r.state, kQruiValue) << "not a list: an empty list";
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.size, 0);

    // Four entries cover the combinations: an id with an argument, an argument without an id,
    // neither, and an id whose argument is missing.
    auto fromStrings = [](pbx::Request& r) {
        static const int ids[] = {9851, 0, 0, 9852};
        static const int32_t values[] = {16, 2, 3, 32};
        static const char* const arguments[] = {"People", "Alone", nullptr, nullptr};
        pbx::PbxChoicesFromStringIds(r, 4, ids, values, arguments);
        return 0;
    };
    // The argument alone becomes the text, neither gives an empty line, and a string without its
    // argument keeps the "%s" as it stands.
    EXPECT_EQ(Choices(1, nullptr, fromStrings), (Items{{"Form: People", 16}, {"Alone", 2}, {"", 3}, {"Report: %s", 32}}));
    EXPECT_EQ(pbx::Ctx().firstChoiceText, "Form: People");

    // Radios 101 to 104 of a dialog; 103 is disabled, 102 and 103 checked.
    for (int id = 101; id <= 104; ++id)
        CreateWindowExA(0, "Button", ("Choice " + std::to_string(id)).c_str(), WS_CHILD | BS_RADIOBUTTON, 0, 0, 50, 20,
                        owner, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    // A disabled button is left out of the checked search, the count and both lists.
    EnableWindow(GetDlgItem(owner, 103), FALSE);
    SendMessageA(GetDlgItem(owner, 103), BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(pbx::PbxCheckedRadio(owner, 101, 105), 0) << "a disabled button does not count";
    // BM_SETCHECK does not clear the other buttons, so 104 and 102 are now both checked. The
    // search goes by id and not by the order of checking, and finds 102.
    SendMessageA(GetDlgItem(owner, 104), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(GetDlgItem(owner, 102), BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(pbx::PbxCheckedRadio(owner, 101, 105), 102);
    // The three are 101, 102 and 104. No control has the id 105, the end of the range given.
    EXPECT_EQ(pbx::PbxCountEnabled(owner, 101, 105), 3);
    choiceSource = owner;
    auto byIds = [](pbx::Request& r) { pbx::PbxChoicesFromDialogItems(r, choiceSource, 101, 105, true); return 0; };
    auto byOrdinal = [](pbx::Request& r) { pbx::PbxChoicesFromDialogItems(r, choiceSource, 101, 105, false); return 0; };
    EXPECT_EQ(Choices(1, nullptr, byIds), (Items{{"Choice 101", 101}, {"Choice 102", 102}, {"Choice 104", 104}}));
    // The ordinal counts the entries listed, so with 103 left out the button 104 gets 2 and not 3.
    EXPECT_EQ(Choices(1, nullptr, byOrdinal), (Items{{"Choice 101", 0}, {"Choice 102", 1}, {"Choice 104", 2}}));
    // The controls are children of a fixture window, and choiceSource still names that window.
    // They are removed by the test that made them.
    for (HWND w : {combo, list, edit}) DestroyWindow(w);
    for (int id = 101; id <= 104; ++id) DestroyWindow(GetDlgItem(owner, id));
}

// Remembered values live in inner maps that only a reset makes.
TEST_F(PropboxTarget, RememberedValuesNeedTheirKeysMap) {
    pbx::PbxSetMapValue(7, 1, 42);
    EXPECT_EQ(pbx::PbxGetMapValue(7, 1), 0xFF) << "no inner map yet: nothing kept";
    pbx::PbxResetValueMap(7);
    pbx::PbxSetMapValue(7, 1, 42);
    EXPECT_EQ(pbx::PbxGetMapValue(7, 1), 42);
    EXPECT_EQ(pbx::PbxGetMapValue(7, 2), 0xFF);
    EXPECT_EQ(pbx::PbxGetMapValue(8, 1), 0xFF);
    // A second reset of the same key makes no second map but empties the first.
    pbx::PbxResetValueMap(7);
    EXPECT_EQ(pbx::PbxGetMapValue(7, 1), 0xFF) << "a reset empties the key's map";
    pbx::PbxSetMapValue(7, 3, 5);
    // Frees the maps of all keys, after which a value set a moment before is answered with 0xFF
    // again.
    pbx::PbxFreeValueMaps();
    EXPECT_EQ(pbx::PbxGetMapValue(7, 3), 0xFF);
}

// The picture-position picker: arrows and the mouse move the picture's
// place within three by three, and a place chosen goes to the selected
// objects' flags (bits 4-5 across, 6-7 down) unless several are selected.
TEST_F(PropboxTarget, ThePicturePositionPickerPlacesTheSelectedPicture) {
    const uint16_t picture = Add<kObjPictPlus>(LRect{0, 0, 1600, 1600});
    Track();
    // The button is 90 by 60 pixels, so each of the nine places is 30 by 20 pixels. The mouse
    // positions below are chosen by these thirds.
    HWND button = CreateWindowExA(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 3, 3, 90, 60, windows_[1],
                                  reinterpret_cast<HMENU>(pbx::kPicturePosId), nullptr, nullptr);
    // Installing replaces the button's window procedure. If the second call stored the replaced
    // procedure as the original, the picker would call itself.
    pbx::PbxInstallPicturePos(button);
    pbx::PbxInstallPicturePos(button);  // a second time keeps the button's own procedure
    // 0x2001 is DLGC_BUTTON with DLGC_WANTARROWS: the dialog leaves the arrow keys to the picker
    // instead of moving the focus with them.
    EXPECT_EQ(SendMessageA(button, WM_GETDLGCODE, 0, 0), 0x2001);
    // A command with -1 shows a place without choosing it. The low word of the parameter is the
    // place down, the high word the place across.
    SendMessageA(button, WM_COMMAND, static_cast<WPARAM>(-1), MAKELPARAM(1, 2));  // down 1, across 2
    const pbx::PicturePos& at = pbx::PicturePosState();
    EXPECT_EQ(at.horizontal, 2);
    EXPECT_EQ(at.vertical, 1);
    EXPECT_NE(at.icon, nullptr) << "the picture comes from the language bundle";
    // The four bits of the place, read anew from the slot at each call. 0 is both the top left
    // place and the value after the bits were cleared.
    auto place = [&] { return layout.current.objects[picture].flags & 0xF0; };
    EXPECT_EQ(place(), 0) << "showing a place chooses nothing";

    struct Key {
        WPARAM key;
        int horizontal, vertical;
        bool chosen;
    } keys[] = {{VK_RIGHT, 2, 1, false}, {VK_LEFT, 1, 1, true}, {VK_UP, 1, 0, true},
                {VK_UP, 1, 0, false},    {VK_DOWN, 1, 1, true}, {'A', 1, 1, false}};
    for (const Key& k : keys) {
        pbx::Ctx().pictureChanges = 0;
        // The bits are cleared before each key, so a place found afterwards was written by that
        // key. The picker's own position is not touched by this.
        layout.current.objects[picture].flags &= static_cast<uint16_t>(~0xF0);
        SendMessageA(button, WM_KEYDOWN, k.key, 0);
        EXPECT_EQ(at.horizontal, k.horizontal) << k.key;
        EXPECT_EQ(at.vertical, k.vertical) << k.key;
        // Down goes into bits 6-7 and across into 4-5. The left arrow leads to 1, 1, which is
        // 0x50.
        EXPECT_EQ(place(), k.chosen ? (k.vertical << 6 | k.horizontal << 4) : 0) << k.key;
        EXPECT_EQ(pbx::Ctx().pictureChanges, k.chosen ? pbx::kPictureChangePosition : 0u) << k.key;
    }

    // A press in the bottom right third, then a drag from the top left to the middle.
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(80, 50));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(80, 50));
    // The point 80, 50 lies in the third column and the third row, so both places are 2 and the
    // bits read 0xA0.
    EXPECT_EQ(place(), 2 << 6 | 2 << 4);
    // With the bits cleared but the picker still at 2, 2, a second click there shows that it
    // compares with its own place and not with the object.
    layout.current.objects[picture].flags &= static_cast<uint16_t>(~0xF0);
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(80, 50));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(80, 50));
    EXPECT_EQ(place(), 0) << "a click on the place it has changes nothing";
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(at.horizontal, 0);
    EXPECT_EQ(place(), 0) << "nothing is written while dragging";
    // 45, 30 is the centre, place 1, 1. The picture gets it at the release of the button.
    SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(45, 30));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(45, 30));
    EXPECT_EQ(place(), 1 << 6 | 1 << 4);

    // The position message is given 0 across and 7 down. The 7 is brought down to the last place,
    // 2.
    SendMessageA(button, pbx::kMsgSetPicturePos, 0, 7);
    EXPECT_EQ(at.horizontal, 0);
    EXPECT_EQ(at.vertical, 2) << "kept within the three places";

    // Several pictures: the picker moves, their set side writes the place.
    const uint16_t second = Add<kObjPictPlus>(LRect{3200, 0, 4800, 1600});
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetSeveral);
    layout.current.objects[picture].flags &= static_cast<uint16_t>(~0xF0);
    // The picker moves from 0 to 1, but with two pictures selected neither object's bits change
    // here.
    SendMessageA(button, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(at.horizontal, 1);
    EXPECT_EQ(place(), 0);
    EXPECT_EQ(layout.current.objects[second].flags & 0xF0, 0);

    // Destroying the button also clears the global picker state, so a later picker does not start
    // from this one's place or icon.
    DestroyWindow(button);
    EXPECT_EQ(at.horizontal, 0);
    EXPECT_EQ(at.icon, nullptr);
}

// Lines of a rectangle are held in two fields, the four side bits of the flags and the pattern in
// the style. The test checks that a change of either keeps the other consistent.
TEST_F(PropboxTarget, PatternsAndSidesGoTogether) {
    const uint16_t rect = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    Track();
    Get(pbx::kPropPanelCode);
    auto sides = [&] { return layout.current.objects[rect].flags & 0xF; };
    EXPECT_EQ(Get(50).value, 8) << "no side: no line";
    Set(50, 3);
    EXPECT_EQ(sides(), 0xF) << "a pattern brings all four sides";
    EXPECT_EQ(layout.current.objects[rect].style.lineKind, 3u);
    // Choice 8 is no line: it takes away the four sides, the same state that reads as 8.
    Set(50, 8);
    EXPECT_EQ(sides(), 0);
    Set(50, 1);
    EXPECT_EQ(sides(), 0xF);
    // Property 131 governs side bit 0x2: 0xF becomes 0xD. The pattern falls back to 0 at the same
    // time.
    Set(131, 0);
    EXPECT_EQ(sides(), 0xD);
    EXPECT_EQ(layout.current.objects[rect].style.lineKind, 0u) << "pattern 1 needs all sides";
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(131).value, 0);
    // The neighbouring side, property 130, is still on.
    EXPECT_EQ(Get(130).value, 1);
}

TEST_F(PropboxTarget, ChoiceListsHaveTheirSizeAndAskForABuffer) {
    Add<kObjRect>(LRect{0, 0, 1600, 1600});
    Track();
    QruiValueRecord r;
    r.id = pbx::kPropTargetSwitch;
    r.state = kQruiWantChoices;
    // The first request has no buffer. It is answered with the size needed, which a caller then
    // allocates before asking again.
    pbx::PbxOnLibRequest(1, kQruiReqGet, &r);
    EXPECT_EQ(r.state, kQruiNeedBuffer);
    // 36 bytes of header, then for each text its length plus 22. "Rectangle" takes 31 and "Form:
    // People" 34, which makes 101.
    const size_t want = 36 + (std::strlen("Rectangle") + 22) + (std::strlen("Form: People") + 22);
    EXPECT_EQ(r.size, want);
    // One buffer is a byte short and the other has eight to spare. Both are filled with 0xEE, so a
    // write where none should be leaves a trace.
    std::vector<uint8_t> small(want - 1, 0xEE), block(want + 8, 0xEE);
    r.state = kQruiWantChoices;
    r.value = reinterpret_cast<intptr_t>(small.data());
    r.size = static_cast<uint16_t>(small.size());
    pbx::PbxOnLibRequest(1, kQruiReqGet, &r);
    // The state is set back to the request for choices before each try, because the handler
    // answered in the same field.
    EXPECT_EQ(r.state, kQruiBufferSmall);
    EXPECT_EQ(small.back(), 0xEE) << "nothing written into a short buffer";
    r.state = kQruiWantChoices;
    r.value = reinterpret_cast<intptr_t>(block.data());
    r.size = static_cast<uint16_t>(block.size());
    pbx::PbxOnLibRequest(1, kQruiReqGet, &r);
    ASSERT_EQ(r.state, kQruiValue);
    QruiChoiceHeader head;
    std::memcpy(&head, block.data(), sizeof head);
    EXPECT_EQ(head.count, 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 36), "Rectangle");
    // The first byte past the announced size still holds the filling.
    EXPECT_EQ(block[want], 0xEE) << "written within the size asked";

    // A text into a short buffer: the size needed and nothing written.
    Get(pbx::kPropPanelCode);
    // Three bytes are too few for the shown width. They must come back untouched, without even a
    // cut text or a terminator.
    char tiny[3] = {'x', 'x', 'x'};
    const QruiValueRecord text = Get(19970, tiny, sizeof tiny);
    EXPECT_EQ(text.state, kQruiBufferSmall);
    EXPECT_GT(text.size, sizeof tiny);
    EXPECT_EQ(std::string(tiny, 3), "xxx");
    EXPECT_EQ(Get(19970).state, kQruiNeedBuffer);
}

}  // namespace

namespace {

// Character attributes of text objects: what the selected objects share,
// mixed where they differ; a change touches only its own part of each font.
// An object whose text is being edited: it answers the font of its edit
// selection (74) and takes a new one with the view's record state (57).
ObjFontRecord editFont;
// Each entry pairs the message's first parameter with a copy of the font record. The copy is
// needed because the sender's record may be gone when the test looks.
std::vector<std::pair<WPARAM, ObjFontRecord>> editFontsSet;
intptr_t EditedTextProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    switch (m & 0xFFFF) {
        case OM_GETTYPE: return kObjText;
        // Both messages are answered with 1, so the Propbox takes the font as given and the change
        // as made.
        case 74: *reinterpret_cast<ObjFontRecord*>(l) = editFont; return 1;
        case 57: editFontsSet.emplace_back(w, *reinterpret_cast<const ObjFontRecord*>(l)); return 1;
        case OM_CMDENABLED: return 1;
        default: return ObjDefaultProc(s, m, w, l);
    }
}

TEST_F(PropboxTarget, TextInEditShowsAndChangesTheEditSelectionsFont) {
    // The object is not selected. The target comes from the field in edit alone, which is the
    // point of the test.
    const uint16_t edited = Add<kObjText>(LRect{0, 0, 1600, 400}, false);
    layout.current.objects[edited].proc = &EditedTextProc;
    editFont = ObjFontRecord{};
    // Height 240 is 12 points, as a point is 20 twips. The face is 3, and the weight 7 is kept in
    // the style from bit 7 upwards.
    editFont.font = ObjFontPart{240, 3, static_cast<uint16_t>(7 << 7)};
    editFontsSet.clear();
    int recordState = 0;
    // The edit state is written twice, into the locked view instance and into the fixture's view,
    // as with the mode.
    auto* v = static_cast<ViewInstance*>(GlobalLock(state_));
    v->fieldInEdit = edited;
    v->editWindow = windows_[1];
    v->recordState = &recordState;
    GlobalUnlock(state_);
    view.recordState = &recordState;
    view.fieldInEdit = edited;
    view.editWindow = windows_[1];
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetFieldInEdit);
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 15) << "design mode, no format";
    // 240 / 20 gives the size 12.
    EXPECT_EQ(Get(1281).value, 12);
    EXPECT_EQ(Get(1284).value, 1);
    // The face is carried in the high word of the value.
    EXPECT_EQ(Get(1280).value, 3 << 16);
    Set(1285, 1);
    ASSERT_EQ(editFontsSet.size(), 1u);
    // The first parameter is the address of the view's record state, which the edited text needs
    // along with the font.
    EXPECT_EQ(editFontsSet[0].first, reinterpret_cast<WPARAM>(&recordState));
    // The mask names the one style bit to take from the record; the size flag checked below stays
    // 0, so the size is not touched.
    EXPECT_EQ(editFontsSet[0].second.styleMask, 0x2) << "only italic given";
    EXPECT_EQ(editFontsSet[0].second.font.style & 0x2, 0x2);
    EXPECT_EQ(editFontsSet[0].second.sizeGiven, 0u);
    Set(1281, 14);
    ASSERT_EQ(editFontsSet.size(), 2u);
    // 14 points are 280 twips, and this time the size flag is set.
    EXPECT_EQ(editFontsSet[1].second.font.height, 280);
    EXPECT_EQ(editFontsSet[1].second.sizeGiven, 1u);
    EXPECT_EQ(layout.current.objects[edited].font.height, 0) << "the object's own font is not the target";
    Track();
    EXPECT_EQ(Get(pbx::kPropTargetSwitch).value, 32);
    // The switch offers the edited text with 32 and the view with 16. The text entry comes first.
    auto entries = Choices(pbx::kPropTargetSwitch);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (std::pair<std::string, int32_t>{"Text being edited", 32}));
    EXPECT_EQ(entries[1].second, 16);

    // While the view shows data: the browse panel, and no view entry.
    SetMode(kViewModeData);
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 12);
    entries = Choices(pbx::kPropTargetSwitch);
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int32_t>>{{"Field being edited", 32}}));
}

TEST_F(PropboxTarget, TextAttributesFollowTheSharedFont) {
    const uint16_t a = Add<kObjText>(LRect{0, 0, 1600, 400});
    const uint16_t b = Add<kObjText>(LRect{0, 800, 1600, 1200});
    ObjSlot* objects = layout.current.objects;
    // Bold italic: the weight 7 from bit 7 upwards with the italic bit 0x2. The other object gets
    // the normal weight 4 with the same italic bit, so the two share italic but not bold.
    const uint16_t italicBold = static_cast<uint16_t>(7 << 7 | 0x2);
    objects[a].font = ObjFontPart{240, 2, italicBold};
    objects[b].font = ObjFontPart{240, 3, static_cast<uint16_t>(4 << 7 | 0x2)};
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 39);
    const QruiValueRecord size = Get(pbx::kPropSize);
    EXPECT_EQ(size.value, 12);
    EXPECT_EQ(size.size, 255);
    EXPECT_EQ(Get(pbx::kPropFont).state, kQruiMixed);
    EXPECT_EQ(Get(pbx::kPropBold).state, kQruiMixed);
    // Plain is mixed here although neither object is plain, since both the weight and the face of
    // the two differ.
    EXPECT_EQ(Get(pbx::kPropPlain).state, kQruiMixed);
    EXPECT_EQ(Get(pbx::kPropItalic).value, 1);
    EXPECT_EQ(Get(pbx::kPropUnderline).value, 0);

    // Bold off gives the normal weight, whatever the weight was; italic stays.
    Set(pbx::kPropBold, 0);
    // Both end with the normal weight 4 and keep 0x2, so only the weight part of the style was
    // rewritten.
    for (uint16_t i : {a, b}) EXPECT_EQ(objects[i].font.style, 4 << 7 | 0x2) << i;
    EXPECT_EQ(Get(pbx::kPropBold).value, 0);
    Set(pbx::kPropFont, 5 << 16);
    for (uint16_t i : {a, b}) EXPECT_EQ(objects[i].font.face, 5) << i;
    EXPECT_EQ(Get(pbx::kPropFont).value, 5 << 16);
    // 0xFFFF in the high word is no face, and the value leaves face 5 in place.
    Set(pbx::kPropFont, static_cast<intptr_t>(0xFFFFu << 16));
    EXPECT_EQ(objects[a].font.face, 5) << "no face named";

    struct SizeCase {
        intptr_t points;
        int32_t twips;  // what both objects hold afterwards
    } sizes[] = {{12, 240}, {1638, 32760}, {1639, 32760}, {40000, 32760}, {0, 32760}, {-3, 32760}, {9, 180}};
    for (const SizeCase& c : sizes) {
        Set(pbx::kPropSize, c.points);
        for (uint16_t i : {a, b}) EXPECT_EQ(objects[i].font.height, c.twips) << c.points;
    }
    EXPECT_EQ(Get(pbx::kPropSize).value, 9);

    // Underline and strike-out are set to give plain something to clear.
    Set(pbx::kPropUnderline, 1);
    Set(pbx::kPropStrikeOut, 1);
    EXPECT_EQ(Get(pbx::kPropPlain).value, 0);
    Set(pbx::kPropPlain, 1);
    // Plain leaves the normal weight with no other style bit, so 4 << 7 and nothing more.
    for (uint16_t i : {a, b}) EXPECT_EQ(objects[i].font.style, 4 << 7) << i;
    EXPECT_EQ(Get(pbx::kPropPlain).value, 1);

    Set(pbx::kPropTextStyle, 2);
    // Text style 2 is kept as bit 0x8000. The other object is given 0x4000 directly below to make
    // the style mixed.
    EXPECT_EQ(objects[b].font.style, 4 << 7 | 0x8000);
    EXPECT_EQ(Get(pbx::kPropTextStyle).value, 2);
    objects[a].font.style = 4 << 7 | 0x4000;
    EXPECT_EQ(Get(pbx::kPropTextStyle).state, kQruiMixed);

    // The text colour: shared, mixed, set on both; the palette's -2 changes nothing.
    const uint32_t red = pbx::PbxIndexToColor(5), blue = pbx::PbxIndexToColor(9);
    objects[a].style.textColour = objects[b].style.textColour = red;
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(1292).value, 5);
    objects[b].style.textColour = blue;
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(1292).state, kQruiMixed);
    Set(1292, 9);
    for (uint16_t i : {a, b}) EXPECT_EQ(objects[i].style.textColour, blue) << i;
    EXPECT_EQ(Get(1292).value, 9);
    Set(1292, -2);
    for (uint16_t i : {a, b}) EXPECT_EQ(objects[i].style.textColour, blue) << i;
}

// What the objects of the format test receive: the object's tag (type × 10 +
// its binding), the message and its parameters.
struct FormatSent {
    int tag;
    UINT message;
    WPARAM w;
    LPARAM l;
    bool operator==(const FormatSent&) const = default;
};
// Shared by all objects with the recording procedure, in the order in which they were served. That
// makes it possible to check the order between objects and within one.
std::vector<FormatSent> formatLog;
// Filled by the fixture's SetUp once the tables exist, because the table number is part of a field
// id.
uint32_t boundIds[3] = {};  // the field ids of bindings 1 to 3

// Each pair of type and binding is a function of its own. That is how an entry can carry the
// object's tag, with no data in the slot: type 3 with binding 1 would give 31.
template <uint16_t Type, int Binding>
intptr_t FormatRecordingProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    const UINT message = m & 0xFFFF;
    if (message == OM_GETTYPE) return Type;
    if (message == OM_GETFIELD) {
        // The constexpr test keeps the index -1 from being compiled for objects without a binding.
        if constexpr (Binding > 0) return boundIds[Binding - 1];
        return 0;
    }
    // These three messages are noted and answered with 0, and none reaches the default procedure.
    // The log therefore shows what was asked, while nothing is redrawn.
    if (message == pbx::kMsgDisplayFormat || message == OM_HANDLES || message == OM_INVALIDATE) {
        formatLog.push_back({Type * 10 + Binding, message, w, l});
        return 0;
    }
    return ObjDefaultProc(s, m, w, l);
}

// Adds a document with a table People to the fixture: a date field Born, a text field Name and an
// id for a field that does not exist. Most tests on fields, tables and formats build on it.
class PropboxApplyFormat : public PropboxTarget {
protected:
    void SetUp() override {
        PropboxTarget::SetUp();
        doc_ = schema::DocCreate("apply", 0);
        ASSERT_NE(doc_, nullptr);
        // Table numbers count from 1, hence the minus one when the record is fetched from the
        // array. A fresh document already has one table, so People is number 2.
        const uint16_t table = fieldtest::AddTable(doc_, "People");
        fieldtest::SetFields(doc_->tables[table - 1], {{"Born", schema::kTypeDate}, {"Name", schema::kTypeText}});
        boundIds[0] = MakeFieldId(table, 1);
        boundIds[1] = MakeFieldId(table, 2);
        boundIds[2] = MakeFieldId(table, 9);  // no such field
        layout.document = doc_;
        // The layout and CurrentView both point at the document, and both are cleared in TearDown.
        app::CurrentView().document = doc_;
        formatLog.clear();
    }
    // The pointers are cleared before the document is destroyed, and the base fixture goes last,
    // so nothing it does can reach the freed document.
    void TearDown() override {
        layout.document = nullptr;
        app::CurrentView().document = nullptr;
        schema::DocDestroy(doc_, 1);
        PropboxTarget::TearDown();
    }
    // Like Add, but with a procedure chosen at run time. The object is small and is placed at the
    // same spot each time, so several of these lie on top of one another.
    uint16_t AddWith(ObjProc proc, bool selected = true) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = proc;
        t.rect = LRect{10, 10, 40, 30};
        const uint16_t index = ObjCreateFromTemplate(&layout, &t, 0, PartRef{kPartPanel, layout.root});
        layout.current.objects[index].selected = selected ? 1 : 0;
        return index;
    }
    // A format blob: the header and `code` bytes of code.
    static std::vector<uint8_t> Blob(std::vector<uint8_t> code) {
        // The first byte is the length of the whole blob, header included: four bytes of code give
        // 12. The code must therefore stay short enough for the length to fit one byte.
        std::vector<uint8_t> b{static_cast<uint8_t>(8 + code.size()), 0, 0xFF, 0xFF, 0, 0, 0, 0};
        b.insert(b.end(), code.begin(), code.end());
        return b;
    }
    DocumentRecord* doc_ = nullptr;
};

// Six objects cover the ways of being served or passed over. The format is for dates, so of the
// bound fields only the selected one on Born may get it.
TEST_F(PropboxApplyFormat, TheFormatGoesToTablesAndFittingFieldsOnce) {
    AddWith(&FormatRecordingProc<kObjTable, 0>);
    AddWith(&FormatRecordingProc<kObjField, 1>);         // a date field
    AddWith(&FormatRecordingProc<kObjField, 2>);         // a text field
    AddWith(&FormatRecordingProc<kObjField, 3>);         // a field that does not exist
    AddWith(&FormatRecordingProc<kObjRect, 0>);          // bound to nothing
    AddWith(&FormatRecordingProc<kObjField, 1>, false);  // not selected
    pbx::Context::FormatDescription& f = pbx::Ctx().format;
    f = {};
    f.blob = Blob({1, 2, 3, 4});
    // One bit for each field type. With the date bit alone the text field is no candidate.
    f.typeMask = 1 << schema::kTypeDate;
    f.word = pbx::kFormatWordMark;
    f.lineSpacing = 2;
    pbx::Bound().openState = 1;

    // Called with 1 the function sends nothing and stores nothing. The same state then leads to a
    // change when it is called with 0.
    EXPECT_EQ(pbx::PbxApplyFormat(1), 0);
    EXPECT_TRUE(formatLog.empty());
    EXPECT_EQ(doc_->formatCount, 0);

    ASSERT_EQ(pbx::PbxApplyFormat(0), 1);
    ASSERT_EQ(doc_->formatCount, 1);
    // The parameter expected when the format word has the mark. The bit 0x40 appears in this call,
    // which has a line spacing, and not in the later ones without it.
    const WPARAM marked = 0x2008 | 0x40;
    const int table = kObjTable * 10, date = kObjField * 10 + 1;
    // The table gets the format alone. The date field has its handles message first, then an
    // invalidate before and after the format, and the handles message again at the end. The other
    // four objects are absent.
    const std::vector<FormatSent> expected{
        {table, pbx::kMsgDisplayFormat, marked, 1}, {date, OM_HANDLES, 0, 0},
        {date, OM_INVALIDATE, 256, 0},              {date, pbx::kMsgDisplayFormat, marked, 1},
        {date, OM_INVALIDATE, 256, 0},              {date, OM_HANDLES, 0, 0}};
    EXPECT_EQ(formatLog, expected);
    // The open state goes from 1 to 2 through applying. It is set to 0 at once, so the rest of the
    // test runs as without an open panel.
    EXPECT_EQ(pbx::Bound().openState, 2);
    pbx::Bound().openState = 0;

    // Applied again: nothing left to do.
    formatLog.clear();
    EXPECT_EQ(pbx::PbxApplyFormat(0), 0);
    EXPECT_TRUE(formatLog.empty());

    // The same format from a target without one is found in the list, not added.
    f.id = 0;
    f.lineSpacing = 0;
    f.word = f.previousWord = 0;
    ASSERT_EQ(pbx::PbxApplyFormat(0), 1);
    EXPECT_EQ(doc_->formatCount, 1);
    ASSERT_FALSE(formatLog.empty());
    // Without the mark the parameter is 0x3000, and the id is 1 again, the one entry already
    // stored.
    EXPECT_EQ(formatLog.front(), (FormatSent{table, pbx::kMsgDisplayFormat, 0x3000, 1}));

    // Only the mark changing still applies; an emptied format sends id 0.
    formatLog.clear();
    f.word = pbx::kFormatWordMark;
    EXPECT_EQ(pbx::PbxApplyFormat(0), 1);
    // The id stays 1 and only the first parameter changes to the marked form.
    EXPECT_EQ(formatLog.front(), (FormatSent{table, pbx::kMsgDisplayFormat, 0x2008, 1}));
    formatLog.clear();
    f.blob.clear();
    EXPECT_EQ(pbx::PbxApplyFormat(0), 1);
    // An empty blob means no format, which is sent as id 0 with the mark still given.
    EXPECT_EQ(formatLog.front(), (FormatSent{table, pbx::kMsgDisplayFormat, 0x2008, 0}));
    EXPECT_EQ(f.id, 0);
}

// Each pair names the same format twice, once by id and once by blob, so applying has nothing to
// do. That an id does not lead to a format counts as no format, the same as an empty blob.
TEST_F(PropboxApplyFormat, NothingIsAppliedWithoutAChange) {
    AddWith(&FormatRecordingProc<kObjTable, 0>);
    pbx::Context::FormatDescription& f = pbx::Ctx().format;
    // A table of (id, blob) that names the format the target already has:
    // no format either way, a locale default the locale does not give, a
    // blob too short for any code, a number past the list.
    struct Case {
        uint16_t id;
        std::vector<uint8_t> blob;
    };
    const std::vector<Case> cases{{0, {}}, {0, {8, 0, 0xFF, 0xFF, 0, 0, 0, 0}}, {0x2000, {}}, {0x6000, {}}, {7, {}}};
    for (const Case& c : cases) {
        f = {};
        f.id = c.id;
        f.blob = c.blob;
        // All the lower type bits are set, so the table object is not passed over because of its
        // type.
        f.typeMask = 0x7F;
        EXPECT_EQ(pbx::PbxApplyFormat(0), 0) << c.id;
    }
    EXPECT_TRUE(formatLog.empty());
    EXPECT_EQ(doc_->formatCount, 0);
    // A blob whose length claims more than it holds is no format either.
    f = {};
    // The first byte claims 200 bytes but only ten are there. Trusting it would read past the end
    // of the vector.
    f.blob = {200, 0, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2};
    EXPECT_EQ(pbx::PbxApplyFormat(0), 0);
    EXPECT_EQ(doc_->formatCount, 0);
}

// A field object that keeps its binding and its own text.
uint32_t heldField = 0;
std::string heldText;
intptr_t BoundTextProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    switch (m & 0xFFFF) {
        case OM_GETTYPE: return kObjField;
        case OM_GETFIELD:
            // A query writes the id only when a place for it is given, but the id is returned in
            // any case. Callers can use either way.
            if (w & kOmQuery) {
                if (l) *reinterpret_cast<uint32_t*>(l) = heldField;
            } else if (w & kOmSet) {
                heldField = static_cast<uint32_t>(l);
            }
            return heldField;
        case pbx::kMsgObjectText:
            if (w & kOmQuery) std::strcpy(reinterpret_cast<char*>(l), heldText.c_str());
            else if (w & kOmSet) heldText = reinterpret_cast<const char*>(l);
            // The size includes the terminator, and after a set it is the new text's.
            return static_cast<intptr_t>(heldText.size() + 1);
        default: return ObjDefaultProc(s, m, w, l);
    }
}

// Binding goes first through the command of the panel area and then through a real list in it. The
// object's text follows the field only when it was the old field's name or empty; a text the user
// wrote stays.
TEST_F(PropboxApplyFormat, TheFieldListBindsTheTargetAndItsTextFollowsTheName) {
    AddWith(&BoundTextProc);
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetObject);
    HWND area = CreateWindowExA(0, "PbxTargetWindow", "", WS_CHILD, 0, 0, 100, 100, windows_[0], nullptr, nullptr,
                                nullptr);
    // The area window becomes the place that answers the bind command and the list's
    // notifications.
    pbx::PbxInstallPanelArea(area);
    const uint32_t born = boundIds[0], name = boundIds[1], missing = boundIds[2];
    struct Case {
        uint32_t before;
        const char* text;
        uint32_t chosen;
        uint32_t after;
        const char* textAfter;
    };
    // Each row gives the state before, the field chosen and the state after. In the fifth row the
    // choice is 0, no field, and neither binding nor text moves.
    const std::vector<Case> cases{
        {born, "Born", name, name, "Name"},                          // the old name follows the field
        {born, "Custom", pbx::kNoFieldEntry, pbx::kNoFieldEntry, "Custom"},  // a text of one's own stays
        {born, "Born", pbx::kNoFieldEntry, pbx::kNoFieldEntry, "(any field)"},
        {pbx::kNoFieldEntry, "", born, born, "Born"},               // an empty text of the binding-free entry
        {pbx::kNoFieldEntry, "", 0, pbx::kNoFieldEntry, ""},        // no field chosen
        {born, "Born", born, born, "Born"},                          // the same field
    };
    for (const Case& c : cases) {
        heldField = c.before;
        heldText = c.text;
        // The changed flags are cleared for each row, so that choosing the same field can be seen
        // to leave the document unmarked.
        doc_->changedFlags = 0;
        SendMessageA(area, WM_COMMAND, pbx::kCmdBindField, static_cast<LPARAM>(c.chosen));
        EXPECT_EQ(heldField, c.after) << c.text << " " << c.chosen;
        EXPECT_EQ(heldText, c.textAfter) << c.text << " " << c.chosen;
        EXPECT_EQ(doc_->changedFlags & 1, c.before != c.after ? 1u : 0u) << c.chosen;
    }

    // Through the list: a field that does not exist is not taken; several
    // objects take nothing.
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 80, 80, area,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(pbx::kFieldListControl)), nullptr,
                                nullptr);
    for (uint32_t id : {missing, name}) {
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("field"));
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(id));
    }
    heldField = born;
    heldText = "Born";
    auto choose = [&](int item) {
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
        // LB_SETCURSEL sends no notification, so the message the list would send its parent on a
        // user's click (code 1, LBN_SELCHANGE) is sent by hand.
        SendMessageA(area, WM_COMMAND, MAKEWPARAM(pbx::kFieldListControl, 1), reinterpret_cast<LPARAM>(list));
    };
    choose(0);
    EXPECT_EQ(heldField, born);
    choose(1);
    EXPECT_EQ(heldField, name);
    EXPECT_EQ(heldText, "Name");
    // The binding is put back to Born before the second object is added, so that a wrong change to
    // Name would be seen.
    heldField = born;
    AddWith(&FormatRecordingProc<kObjRect, 0>);
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetSeveral);
    choose(1);
    EXPECT_EQ(heldField, born);

    // The list's old-style colour message: black on white, answered 0.
    HDC dc = CreateCompatibleDC(nullptr);
    // Red on blue is set first, so that black on white afterwards is the area's doing and not the
    // default of a new device context.
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    EXPECT_EQ(SendMessageA(area, WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc), MAKELPARAM(0, 2)), 0);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    DeleteDC(dc);
    DestroyWindow(area);
}

// Follows three list properties through one document: the table list (1), the field list (2) and
// the column list (7), the latter two each in a container window of its own.
TEST_F(PropboxApplyFormat, ChoosingATableBindsItsFirstRealField) {
    const uint16_t pets = fieldtest::AddTable(doc_, "Pets");
    fieldtest::SetFields(doc_->tables[pets - 1], {{"Kind", schema::kTypeText}, {"Age", schema::kTypeNumber}});
    app::App().mainWindow = windows_[1];  // the hidden lists' parent
    AddWith(&BoundTextProc);
    heldField = boundIds[0];
    heldText = "Born";
    Track();
    HWND container = CreateWindowExA(0, "PbxTargetWindow", "", WS_CHILD, 0, 0, 120, 160, windows_[0], nullptr,
                                     nullptr, nullptr);
    // The value of the set is a window, not a choice. The field list is created inside that window
    // and is found there by its control id.
    EXPECT_EQ(Set(2, reinterpret_cast<intptr_t>(container)), kQruiValue);
    ASSERT_NE(GetDlgItem(container, pbx::kFieldListControl), nullptr) << "the field list is placed in the panel";
    {
        // The panel's Tab goes from the control before the area to its list.
        HWND panel = CreateWindowExA(0, "PbxTargetWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                                     nullptr, nullptr);
        HWND before = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 20, 20, panel,
                                      nullptr, nullptr, nullptr);
        // The container is moved into a visible panel for the question about the Tab key and moved
        // back before the panel is destroyed, since destroying a window destroys its children too.
        SetParent(container, panel);
        ShowWindow(container, SW_SHOW);
        // The list is reached although it lies one level below the panel, inside the container.
        EXPECT_EQ(GetNextDlgTabItem(panel, before, FALSE), GetDlgItem(container, pbx::kFieldListControl));
        ShowWindow(container, SW_HIDE);
        SetParent(container, windows_[0]);
        DestroyWindow(panel);
    }
    const auto tables = Choices(1);
    // The values are looked up by name, because the test should not depend on how a table is coded
    // in the list. -1 stays when a table is missing.
    int32_t people = -1, petsData = -1;
    for (const auto& [name, data] : tables) {
        if (name == "People") people = data;
        if (name == "Pets") petsData = data;
    }
    ASSERT_TRUE(people >= 0 && petsData >= 0) << tables.size();
    EXPECT_EQ(Get(1).value, people) << "the bound field's table";
    EXPECT_EQ(static_cast<uint32_t>(Get(2).value), boundIds[0]) << "the bound field chosen in the list";

    // Another table: its first real field (not the binding-free entry) is
    // bound at once and the object's text follows the field's name.
    Set(1, petsData);
    EXPECT_EQ(heldField, MakeFieldId(pets, 1));
    EXPECT_EQ(heldText, "Kind");
    EXPECT_EQ(Get(1).value, petsData);
    EXPECT_EQ(static_cast<uint32_t>(Get(2).value), MakeFieldId(pets, 1));

    // Each list property keeps its own container: the column list (7)
    // fills its own, shows the bound field, or the first entry while the
    // target flags say no column is chosen; list 2 keeps its place.
    HWND columns = CreateWindowExA(0, "PbxTargetWindow", "", WS_CHILD, 0, 0, 120, 160, windows_[0], nullptr,
                                   nullptr, nullptr);
    EXPECT_EQ(Set(7, reinterpret_cast<intptr_t>(columns)), kQruiValue);
    HWND columnList = GetDlgItem(columns, pbx::kFieldListControl);
    ASSERT_NE(columnList, nullptr);
    // The binding is changed directly. The next get of property 7 has to read it from the object
    // and move the list's choice.
    heldField = MakeFieldId(pets, 2);
    EXPECT_EQ(static_cast<uint32_t>(Get(7).value), MakeFieldId(pets, 2));
    EXPECT_TRUE(IsWindowEnabled(columnList));
    // Flag 0x10 of the target says that no single column is chosen. The property then answers the
    // list's first entry whatever the object is bound to.
    pbx::Target().flags |= 0x10;
    const uint32_t firstEntry = static_cast<uint32_t>(SendMessageA(columnList, LB_GETITEMDATA, 0, 0));
    EXPECT_EQ(static_cast<uint32_t>(Get(7).value), firstEntry);
    pbx::Target().flags &= ~0x10u;
    EXPECT_EQ(static_cast<uint32_t>(Get(2).value), MakeFieldId(pets, 2));
    EXPECT_GT(SendMessageA(GetDlgItem(container, pbx::kFieldListControl), LB_GETCOUNT, 0, 0), 0);
    DestroyWindow(columns);
    // Several objects: no table is answered and nothing is bound.
    AddWith(&FormatRecordingProc<kObjRect, 0>);
    Track();
    EXPECT_EQ(Get(1).state, kQruiNoValue);
    // With two objects selected a table choice is dropped: the binding stays at the second field
    // of Pets.
    Set(1, people);
    EXPECT_EQ(heldField, MakeFieldId(pets, 2));
    DestroyWindow(container);
}

// A band breaking on a field shows that field's table and the field in its
// own list; choosing another table breaks it on that table's first real
// field. Other bands show no table and leave their list disabled.
// The view's main table, a lower part's own table and a report's second
// table, each chosen from the document's tables by its list value.
TEST_F(PropboxApplyFormat, TheTablesOfTheViewItsPartsAndAReportsSecondTable) {
    app::App().mainWindow = windows_[1];
    layout.kind = kKindReport;
    // The body's code is the number of the view's main table, here the unnamed first one.
    layout.root->code = 1;
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetView);
    // A table's value in the list is its number in the high word with 0 below it. Table 3 is
    // 196608.
    const auto value = [](uint16_t table) { return static_cast<intptr_t>(table) << 16; };
    // Returns the texts of a choice list without the values, for comparing which tables are
    // offered and in what order.
    const auto names = [&](uint16_t id) {
        std::vector<std::string> out;
        for (const auto& item : Choices(id)) out.push_back(item.first);
        return out;
    };
    // A fresh document has a single table. It is used to show that a second table cannot be turned
    // on where there is none to choose.
    DocumentRecord* single = schema::DocCreate("single", 0);
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->tableCount, 1);
    layout.document = single;
    Set(286, 1);
    EXPECT_EQ(layout.secondTable, 0) << "one table: no second";
    layout.document = doc_;
    // Destroyed after the layout points at the fixture's document again.
    schema::DocDestroy(single, 1);

    // Table 1 has no name; People is 2.
    const uint16_t people = FieldIdTable(boundIds[0]);
    const uint16_t pets = fieldtest::AddTable(doc_, "Pets");
    const uint16_t towns = fieldtest::AddTable(doc_, "Towns");
    EXPECT_EQ(Get(1).value, value(1));
    EXPECT_EQ(names(1), (std::vector<std::string>{"", "People", "Pets", "Towns"}));
    for (uint16_t id : {287, 313}) {
        EXPECT_EQ(Get(id).state, kQruiNoValue) << id;
        EXPECT_TRUE(Choices(id).empty()) << id;
    }
    EXPECT_EQ(Get(286).value, 0);
    Set(286, 1);
    // Turning the second table on picks the first table that is not the main one, which is People.
    EXPECT_EQ(layout.secondTable, people) << "main table 1: the second is 2";
    EXPECT_EQ(Get(286).value, 1);
    EXPECT_EQ(Get(287).value, value(people));
    EXPECT_EQ(names(287), (std::vector<std::string>{"People", "Pets", "Towns"})) << "the main table left out";
    EXPECT_EQ(Get(313).value, value(1));
    struct Step {
        intptr_t chosen;
        uint16_t wantSecond;
    };
    // Each row starts from the table left by the row before. The main table, a number past the
    // list and a value with something in the low word are not taken, so towns stays until pets is
    // chosen.
    const Step steps[] = {{value(towns), towns}, {value(1), towns}, {value(9), towns}, {value(pets) | 1, towns},
                          {value(pets), pets}};
    for (const Step& step : steps) {
        Set(287, step.chosen);
        EXPECT_EQ(layout.secondTable, step.wantSecond) << std::hex << step.chosen;
    }
    Set(313, value(pets));
    EXPECT_EQ(layout.root->code, pets) << "313 chooses the main table";
    // The main table moved from 1 to Pets, which was the second. The second becomes 1, so the two
    // still differ.
    EXPECT_EQ(layout.secondTable, 1) << "the second table gives way to the main one";
    Set(286, 0);
    EXPECT_EQ(layout.secondTable, 0);
    Set(1, value(9));
    EXPECT_EQ(layout.root->code, pets) << "no such table";
    Set(1, value(towns));
    EXPECT_EQ(layout.root->code, towns);
    // The view's main table is chosen among the tables not joined below it
    // (Towns - Pets - People, at every depth).
    for (const auto& [a, b] : {std::pair{pets, towns}, std::pair{people, pets}}) {
        const auto join = static_cast<uint16_t>(joins::JoinNew(doc_));
        ASSERT_EQ(joins::JoinSetTables(doc_, join, a, 0, b, 0), 0);
        ASSERT_EQ(joins::JoinAddFieldPair(doc_, join, MakeFieldId(a, 1), MakeFieldId(b, 1)), 0);
    }
    // The list of tables depends on the matrix, so it must be built after the joins are complete
    // and before the list is asked for.
    ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
    // Pets and People are reached from Towns, one directly and one through Pets, so both are
    // missing. The unnamed table is not joined to anything and stays.
    EXPECT_EQ(names(1), (std::vector<std::string>{"", "Towns"}));
    EXPECT_EQ(Get(1).value, value(towns));

    // A repeating panel below the body keeps a table of its own.
    LRect inner{0, 1000, 50000, 4000};
    PartRecord* panel = PartCreate(pets, kPartKindRepeated | 2, layout.root, &inner);
    ASSERT_NE(panel, nullptr);
    // The part gets its place in the index through this recalculation, so it has to come before
    // the lookup in the next line.
    LayoutRecalcParts(&layout, kViewModeDesign);
    LayoutSetActivePart(&layout, LayoutPartIndexOf(&layout, PartRef{kPartPanel, panel}), true);
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetPart);
    EXPECT_EQ(Get(1).value, value(pets));
    EXPECT_EQ(names(1), (std::vector<std::string>{"", "People", "Pets"})) << "the main table left out";
    Set(1, value(people));
    // The table goes to the panel's own code and not to the body's.
    EXPECT_EQ(panel->code, people);
    EXPECT_EQ(layout.root->code, towns) << "the main table stays";
}

// A report's objects reach past their part unless the body clips them (72),
// and any view keeps a trimmed description (312).
TEST_F(PropboxApplyFormat, AReportsSpillOverAndAViewsDescription) {
    layout.kind = kKindReport;
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetView);
    EXPECT_EQ(Get(72).value, 1);
    Set(72, 0);
    EXPECT_EQ(layout.root->kind & 0x400, 0x400u);
    EXPECT_EQ(Get(72).value, 0);
    Set(72, 1);
    EXPECT_EQ(layout.root->kind & 0x400, 0u);
    // With repeated columns the property has no value at all, whatever the bit says.
    layout.repeatColumns = 1;
    EXPECT_EQ(Get(72).state, kQruiNoValue) << "columns always spill over";

    std::string text = "  Orders by town ";
    // Blanks at both ends are removed before the text is stored.
    Set(312, reinterpret_cast<intptr_t>(text.c_str()));
    ASSERT_NE(layout.description, nullptr);
    EXPECT_STREQ(layout.description, "Orders by town");
    EXPECT_EQ(Text(312), "Orders by town");
    text = "   ";
    Set(312, reinterpret_cast<intptr_t>(text.c_str()));
    ASSERT_NE(layout.description, nullptr) << "an empty text is kept as an empty block";
    EXPECT_STREQ(layout.description, "");
    // The description is a heap block owned by the layout. The test frees it and clears the
    // pointer, so the layout does not keep a freed block.
    std::free(layout.description);
    layout.description = nullptr;
}

// The macro button (110) asks the main window for its macro command; the
// styles button (303) opens the document's style list. A view answers both
// as its body part does.
TEST_F(PropboxApplyFormat, TheMacroAndStyleButtonsOfAViewAndOfItsParts) {
    constexpr WPARAM kMacroCommand = 1210;
    app::App().mainWindow = windows_[1];
    ASSERT_TRUE(DlgRegisterClasses(nullptr));
    // The style list is built from a template in the resource bundle, so its module must be named
    // before the button is pressed.
    AfxSetResourceHandle(app::App().resources);
    const struct {
        uint16_t kind;
        bool part;
    } cases[] = {{kKindForm, false}, {kKindReport, false}, {kKindLabels, false}, {kKindReport, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.part ? " body" : " view"));
        layout.kind = c.kind;
        if (c.part) {
            LayoutRecalcParts(&layout, kViewModeDesign);
            // The body is looked up by its index, which must be above 0, as 0 stands for no active
            // part.
            const int index = LayoutPartIndexOf(&layout, PartRef{kPartPanel, layout.root});
            ASSERT_GT(index, 0);
            LayoutSetActivePart(&layout, index, true);
        } else {
            LayoutSetActivePart(&layout, 0, false);
        }
        Track();
        ASSERT_EQ(pbx::Target().kind, c.part ? pbx::kTargetPart : pbx::kTargetView);
        MSG m{};
        // Messages left in the queue by the step before are removed first, so the command found
        // below belongs to this set.
        while (PeekMessageA(&m, windows_[1], 0, 0, PM_REMOVE)) {
        }
        EXPECT_EQ(Set(110, 1), kQruiValue);
        // The command is posted and not sent. It has to be fetched from the queue of the main
        // window, and the range given leaves out other messages.
        ASSERT_TRUE(PeekMessageA(&m, windows_[1], WM_COMMAND, WM_COMMAND, PM_REMOVE)) << "no macro command";
        EXPECT_EQ(LOWORD(m.wParam), kMacroCommand);

        EXPECT_EQ(Get(303).state, kQruiValue);
        int shown = 0;
        // The first step counts that the dialog opened and the second closes it. The list is
        // modal, so without an answer the set would not return.
        platform::AnswerDialog(styles::kStyleListTemplate,
                               {platform::DialogStep::Run([&](HWND) { ++shown; }),
                                platform::DialogStep::Press(IDCANCEL)});  // the dialog's Escape
        EXPECT_EQ(Set(303, 1), kQruiValue);
        EXPECT_EQ(shown, 1) << "the style list did not open";
    }
    // The document destroyed by the fixture does not have to deal with these styles, because they
    // are freed here.
    styles::StyleArraysFree(doc_);  // the style list gave the document its styles
    LayoutSetActivePart(&layout, 0, false);
    AfxSetResourceHandle(nullptr);
}

// The style dialogs of a view and of a part: a new style is defined from the
// active part's record, or the body's without one; a style is redefined only
// when that record uses one the user defined.
TEST_F(PropboxApplyFormat, AViewsAndAPartsStyleDialogsWorkOnTheirOwnRecord) {
    ASSERT_TRUE(DlgRegisterClasses(nullptr));
    AfxSetResourceHandle(app::App().resources);
    layout.kind = kKindReport;
    LRect inner{0, 1000, 50000, 4000};
    PartRecord* panel = PartCreate(layout.root->code, kPartKindRepeated | 2, layout.root, &inner);
    ASSERT_NE(panel, nullptr);
    LayoutRecalcParts(&layout, kViewModeDesign);
    const int panelIndex = LayoutPartIndexOf(&layout, PartRef{kPartPanel, panel});
    // Index 2 of kind 1, a reference that can be redefined.
    const StyleRef userStyle{2, 1};
    layout.root->styleRef = userStyle;
    panel->styleRef = StyleRef{};
    struct Case {
        const char* what;
        bool panelActive;
        bool redefinable;
    };
    for (const Case& c : {Case{"the view: its body", false, true}, Case{"the panel without a style", true, false}}) {
        SCOPED_TRACE(c.what);
        if (c.panelActive) LayoutSetActivePart(&layout, panelIndex, true);
        else LayoutSetActivePart(&layout, 0, false);
        Track();
        ASSERT_EQ(pbx::Target().kind, c.panelActive ? pbx::kTargetPart : pbx::kTargetView);
        EXPECT_EQ(Get(314).state, kQruiValue);
        EXPECT_EQ(Get(315).state, c.redefinable ? kQruiValue : kQruiNoValue);
        int defined = 0, redefined = 0;
        // Both dialogs get an answer in each case, though the second is not expected to open for
        // the panel. If it did, the counter would show it.
        platform::AnswerDialog(styles::kDefineStyleTemplate,
                               {platform::DialogStep::Run([&](HWND) { ++defined; }),
                                platform::DialogStep::Press(IDCANCEL)});
        platform::AnswerDialog(styles::kRedefineStyleTemplate,
                               {platform::DialogStep::Run([&](HWND) { ++redefined; }),
                                platform::DialogStep::Press(IDCANCEL)});
        EXPECT_EQ(Set(314, 1), kQruiValue);
        // The set answers as accepted even where nothing can be redefined, so the counters below
        // tell what really happened.
        EXPECT_EQ(Set(315, 1), kQruiValue);
        EXPECT_EQ(defined, 1) << "the define dialog did not open";
        EXPECT_EQ(redefined, c.redefinable ? 1 : 0);
        // An answer that was not used would otherwise remain for the next case.
        platform::ClearDialogAnswers();
    }
    // Both references are compared after the dialogs were cancelled: the body still has index 2
    // and the panel still -1, no style.
    EXPECT_EQ(layout.root->styleRef.index, userStyle.index) << "Cancel changes nothing";
    EXPECT_EQ(panel->styleRef.index, -1);
    styles::StyleArraysFree(doc_);
    LayoutSetActivePart(&layout, 0, false);
    AfxSetResourceHandle(nullptr);
}

TEST_F(PropboxApplyFormat, ABandsTableIsItsBreakFieldsAndChoosingOneBreaksOnItsFirstField) {
    const uint16_t pets = fieldtest::AddTable(doc_, "Pets");
    fieldtest::SetFields(doc_->tables[pets - 1], {{"Kind", schema::kTypeText}, {"Age", schema::kTypeNumber}});
    app::App().mainWindow = windows_[1];
    layout.kind = kKindReport;
    // Inserts a band into the body and returns its code. The insertion writes the code into the
    // part reference, and bands are found by it later.
    auto addBand = [&](uint16_t flags, uint32_t breakValue) {
        BandEntry band;
        BandInit(&band);
        band.flags = flags;
        band.breakValue = breakValue;
        band.size = 400;
        PartRef ref{kPartPanel, layout.root};
        EXPECT_EQ(PartInsertBand(&layout, &ref, &band), 1);
        return ref.code;
    };
    // Makes a band the active part. The parts are recalculated first, since a band just inserted
    // has no index before that, and the panel code is asked for last.
    auto activate = [&](uint16_t code) {
        LayoutRecalcParts(&layout, kViewModeDesign);
        const int index = LayoutPartIndexOf(&layout, PartRef{code, layout.root});
        ASSERT_GT(index, 0);
        LayoutSetActivePart(&layout, index, true);
        Track();
        ASSERT_EQ(pbx::Target().kind, pbx::kTargetPart);
        Get(pbx::kPropPanelCode);
    };
    // Looks the band up by code at each use, so no reference is held while bands may move in their
    // array. Without a match the first band is returned, to have something to refer to.
    auto band = [&](uint16_t code) -> BandEntry& {
        for (int i = 0; i < layout.root->bandCount; ++i)
            if (layout.root->bands[i].code == code) return layout.root->bands[i];
        return layout.root->bands[0];
    };
    // One band breaks on the field Name. The other one breaks after three records, so its break
    // value is a count and must not be taken for a field id.
    const uint16_t byField = addBand(views::kBandBreakField | views::kBandTop, boundIds[1]);
    const uint16_t everyN = addBand(0x1 | views::kBandBottom, 3);
    activate(byField);
    HWND container = CreateWindowExA(0, "PbxTargetWindow", "", WS_CHILD, 0, 0, 120, 160, windows_[0], nullptr,
                                     nullptr, nullptr);
    // Property 5 is the band's field list. It takes a container window as property 2 does.
    EXPECT_EQ(Set(5, reinterpret_cast<intptr_t>(container)), kQruiValue);
    HWND list = GetDlgItem(container, pbx::kFieldListControl);
    ASSERT_NE(list, nullptr);
    int32_t people = -1, petsData = -1;
    for (const auto& [name, data] : Choices(1)) {
        if (name == "People") people = data;
        if (name == "Pets") petsData = data;
    }
    ASSERT_TRUE(people >= 0 && petsData >= 0);
    EXPECT_EQ(Get(1).value, people) << "the break field's table";
    EXPECT_EQ(static_cast<uint32_t>(Get(5).value), boundIds[1]);
    EXPECT_TRUE(IsWindowEnabled(list));
    // A field chosen in the list is the band's new break field.
    const auto choose = [&](uint32_t field) {
        const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i)
            if (static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == field)
                SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        SendMessageA(container, WM_COMMAND, MAKEWPARAM(pbx::kFieldListControl, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    };
    choose(boundIds[0]);
    EXPECT_EQ(band(byField).breakValue, boundIds[0]);
    EXPECT_EQ(static_cast<uint32_t>(Get(5).value), boundIds[0]);

    // Choosing the table alone replaces the break field: it becomes the first field of Pets, and
    // the other band is left alone.
    Set(1, petsData);
    EXPECT_EQ(band(byField).breakValue, MakeFieldId(pets, 1)) << "the new table's first real field";
    EXPECT_EQ(Get(1).value, petsData);
    EXPECT_EQ(band(everyN).breakValue, 3u);

    activate(everyN);
    EXPECT_EQ(Get(1).state, kQruiNoValue) << "a band breaking on no field has no table";
    EXPECT_TRUE(Choices(1).empty());
    // The count 3 must survive a table choice, for it would turn into a field id otherwise.
    Set(1, people);
    EXPECT_EQ(band(everyN).breakValue, 3u) << "a count is no field";
    // The get is what updates the list window, so it comes before the look at its enabled state.
    Get(5);
    EXPECT_FALSE(IsWindowEnabled(list)) << "the list serves only a field break";
    // Messages still reach a disabled list. The band's kind has to be checked by the receiver of
    // the notification.
    choose(boundIds[1]);
    EXPECT_EQ(band(everyN).breakValue, 3u) << "a count takes no field from the list";
    DestroyWindow(container);
}

// Field objects that keep the display-format word of message 46 as the
// program's field objects do (the set's bit 8 marks it a kind default).
uint16_t heldFormats[4] = {};
// The two template arguments choose the field the object is bound to and the place where it keeps
// its format, so that two objects on different fields can hold different words.
template <int Binding, int Which>
intptr_t FormatHoldingProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    switch (m & 0xFFFF) {
        case OM_GETTYPE: return kObjField;
        case OM_GETFIELD:
            // Both the written and the returned id are given, since a caller may use either.
            if ((w & kOmQuery) && l) *reinterpret_cast<uint32_t*>(l) = boundIds[Binding - 1];
            return boundIds[Binding - 1];
        case pbx::kMsgDisplayFormat:
            if (w & kOmSet) {
                // A set replaces the whole word. Format 5 sent with bit 8 is kept as 0x8005, and
                // sent with the clear bit as 5.
                heldFormats[Which] = static_cast<uint16_t>(l);
                if (w & 8) heldFormats[Which] |= 0x8000;
                else if (w & kOmClear) heldFormats[Which] &= 0x7FFF;
            }
            return heldFormats[Which];
        default: return ObjDefaultProc(s, m, w, l);
    }
}

// Runs the format panel with the real expression library, so the texts shown are those of formats
// actually compiled. The fake fields hold the format words that the panel writes.
class PropboxFormatPanel : public PropboxApplyFormat {
protected:
    // The expression library compiles and shows the formats the panel builds.
    static void SetUpTestSuite() {
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings_, &callbacks_, 1, "EN"), 0);
    }
    static void TearDownTestSuite() { ExprExit(); }
    void SetUp() override {
        PropboxApplyFormat::SetUp();
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        // The panel is a dialog from the resource bundle, so the module has to be set before the
        // first query that creates it.
        AfxSetResourceHandle(app::App().resources);
        for (uint16_t& f : heldFormats) f = 0;
    }
    void TearDown() override {
        // The panel outlives the requests that made it. It is destroyed while the resource module
        // and the document are still there.
        pbx::PbxFormatPanelDestroy();
        AfxSetResourceHandle(nullptr);
        PropboxApplyFormat::TearDown();
    }
    // The values of a choice list without their texts. For the format kinds these are the numbers
    // 101 to 106.
    std::vector<int32_t> Values(uint16_t id) {
        std::vector<int32_t> values;
        for (const auto& item : Choices(id)) values.push_back(item.second);
        return values;
    }
    void SetText(uint16_t id, const char* text) {
        // The text is copied into a local string that lives until the set returns.
        std::string copy = text;
        Set(id, reinterpret_cast<intptr_t>(copy.data()));
    }
    static inline ExpressionSettingsRecord* settings_ = nullptr;
    static inline ExpressionCallbackTable* callbacks_ = nullptr;
    // What a stored format of the document shows for a value.
    std::string Shown(uint16_t formatId, uint32_t type, const void* value) {
        // Format numbers count from 1 and 0 is none. A number outside the document's list gives a
        // fixed text instead of a read past its end.
        if (!formatId || formatId > doc_->formatCount) return "(none)";
        char text[128] = {};
        int length = 0;
        records::FmtEvalFormulaText(type, formats::FormatEntries(doc_)[formatId - 1].blob, value, &length, text,
                                    sizeof text);
        return text;
    }
};

// Walks a date field from no format to a date format, through two patterns and back. After each
// step the test looks at the field's word, the panel's answers and the number of stored formats.
TEST_F(PropboxFormatPanel, APatternChosenForADateFieldIsAppliedAndReadBack) {
    AddWith(&FormatHoldingProc<1, 0>);  // Born, a date field
    Track();
    ASSERT_EQ(Get(pbx::kPropPanelCode).value, 20);
    ASSERT_NE(pbx::PbxFormatPanel(), nullptr) << "the panel is made on the first query";
    EXPECT_EQ(Get(pbx::kPropFormatKind).value, 101);
    // A date field offers no format or a date format only.
    EXPECT_EQ(Values(pbx::kPropFormatKind), (std::vector<int32_t>{101, 102}));
    EXPECT_EQ(Choices(pbx::kPropFormatKind)[1].first, "Date") << "no mnemonic mark";
    EXPECT_EQ(Set(pbx::kPropFormatKind, 103), kQruiNoValue) << "a disabled kind is refused";

    // The date kind alone applies a date format, read back as one.
    Set(pbx::kPropFormatKind, 102);
    // Choosing the kind is enough: a format is built, stored and given to the field before any
    // pattern is chosen.
    EXPECT_NE(heldFormats[0], 0);
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(pbx::kPropFormatKind).value, 102);
    EXPECT_EQ(Get(pbx::kPropFormatChoice).state, kQruiValue);
    const auto patterns = Choices(pbx::kPropFormatChoice);
    // At least three patterns are needed, because the loop below picks the third and then the
    // first.
    ASSERT_GE(patterns.size(), 3u);
    // Each choice shows its pattern on 23 June 1957; the chosen one is applied
    // to the field and shows the same.
    const uint32_t sample = toDate(1957, 6, 23);
    // Two different picks, so that the second has to replace the format of the first.
    for (size_t pick : {size_t{2}, size_t{0}}) {
        Set(pbx::kPropFormatChoice, patterns[pick].second);
        ASSERT_NE(heldFormats[0], 0) << pick;
        // The top bit marks a kind's default and is no part of the format number, so it is masked
        // off before the lookup.
        EXPECT_EQ(Shown(heldFormats[0] & 0x7FFF, kValueDate, &sample), patterns[pick].first) << pick;
        // Queried again, the panel reads the field's format back.
        Get(pbx::kPropPanelCode);
        EXPECT_EQ(Get(pbx::kPropFormatKind).value, 102) << pick;
        EXPECT_EQ(Get(pbx::kPropFormatChoice).value, patterns[pick].second) << pick;
    }
    // Each format built is stored once: choosing a pattern again adds none.
    const uint16_t stored = doc_->formatCount;
    Set(pbx::kPropFormatChoice, patterns[2].second);
    EXPECT_EQ(doc_->formatCount, stored);

    // No format again: the field's reference goes back to 0.
    Set(pbx::kPropFormatKind, 101);
    EXPECT_EQ(heldFormats[0] & 0x7FFF, 0);
}

TEST_F(PropboxFormatPanel, SeveralFieldsShareTheirTypesAndOnlyACommonFormat) {
    AddWith(&FormatHoldingProc<1, 0>);  // date
    AddWith(&FormatHoldingProc<2, 1>);  // text
    Track();
    ASSERT_EQ(Get(pbx::kPropPanelCode).value, 34);
    // The mask is what the fields have in common. The text field takes every kind and the date
    // field only dates, so the date bit is left.
    EXPECT_EQ(pbx::Ctx().format.typeMask, 1 << schema::kTypeDate) << "what a date and a text field both take";
    // Two differing formats: the panel opens on reference 0, no format.
    const std::vector<uint8_t> a = Blob({1, 2, 3}), b = Blob({4, 5, 6});
    // Two blobs with different code get two different numbers, neither of them 0.
    const uint16_t first = records::FmtFindOrAdd(doc_, a.data()), second = records::FmtFindOrAdd(doc_, b.data());
    ASSERT_TRUE(first && second && first != second);
    // The format shown is the common one, or 0 where they differ. The mark for the kind's default
    // is dropped unless both fields carry it; the number still counts as common when only one
    // does.
    struct Case {
        uint16_t held[2];
        uint16_t reference;
        bool kindDefault;
    } cases[] = {{{first, second}, 0, false},
                 {{first, first}, first, false},
                 {{static_cast<uint16_t>(first | 0x8000), first}, first, false},
                 {{static_cast<uint16_t>(first | 0x8000), static_cast<uint16_t>(first | 0x8000)}, first, true}};
    for (const Case& c : cases) {
        heldFormats[0] = c.held[0];
        heldFormats[1] = c.held[1];
        Get(pbx::kPropPanelCode);
        EXPECT_EQ(pbx::Ctx().format.id, c.reference) << c.held[0] << " " << c.held[1];
        EXPECT_EQ((pbx::Ctx().format.word & pbx::kFormatWordMark) != 0, c.kindDefault) << c.held[0];
    }

    // A text field alone takes every kind.
    layout.current.objects[1].selected = 0;
    Track();
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Values(pbx::kPropFormatKind), (std::vector<int32_t>{101, 102, 103, 104, 105, 106}));
}

TEST_F(PropboxFormatPanel, NumberDecimalsAreCountedAndRewritten) {
    AddWith(&FormatHoldingProc<2, 0>);  // a text field takes a number format
    Track();
    Get(pbx::kPropPanelCode);
    Set(pbx::kPropFormatKind, 104);
    EXPECT_EQ(Get(pbx::kPropFormatDecimals).state, kQruiValue);
    // The patterns of the number kind: pick the one with two decimals.
    int32_t twoDecimals = -1;
    // The patterns are tried one after the other, each being applied to the field as it is chosen.
    // The last one that counts two decimals is kept.
    for (const auto& [text, value] : Choices(pbx::kPropFormatChoice)) {
        Set(pbx::kPropFormatChoice, value);
        if (Get(pbx::kPropFormatDecimals).value == 2) twoDecimals = value;
    }
    ASSERT_GE(twoDecimals, 0) << "no pattern with two decimals";
    Set(pbx::kPropFormatChoice, twoDecimals);
    // Four decimals make the rounding visible: three give .568, one gives .6, and none rounds the
    // whole number up to 1,235.
    const double value = 1234.5678;
    struct Case {
        intptr_t decimals;
        const char* ends;  // how the field shows 1234.5678 afterwards
    } cases[] = {{3, ".568"}, {0, "1,235"}, {1, ".6"}};
    for (const Case& c : cases) {
        Set(pbx::kPropFormatDecimals, c.decimals);
        EXPECT_EQ(Get(pbx::kPropFormatDecimals).value, c.decimals);
        const std::string shown = Shown(heldFormats[0] & 0x7FFF, kValueNumber, &value);
        // Only the end is compared, since what stands before the decimals depends on the pattern
        // that was found. The length is checked first.
        EXPECT_TRUE(shown.size() >= std::strlen(c.ends) && shown.ends_with(c.ends)) << shown << " " << c.decimals;
        // The panel's sample line must show something for the rewritten pattern.
        EXPECT_EQ(Text(pbx::kPropFormatSample).empty(), false);
        // No decimals still keeps the separator in the pattern.
        EXPECT_NE(Text(pbx::kPropFormatText).find('.'), std::string::npos) << c.decimals;
    }
}

TEST_F(PropboxFormatPanel, DatePartsFollowTheOrderAndTimePartsTheClock) {
    AddWith(&FormatHoldingProc<2, 0>);  // a text field takes every kind
    Track();
    Get(pbx::kPropPanelCode);
    Set(pbx::kPropFormatKind, 102);
    HWND panel = pbx::PbxFormatPanel();
    ASSERT_NE(panel, nullptr);
    // Day-month-year: 211 is the day list (127), 212 the month list (126).
    Set(pbx::kPropFormatDetail, 120);
    EXPECT_EQ(Get(pbx::kPropFormatDetail).value, 120);
    struct Part {
        uint16_t id;
        int combo;
        intptr_t index;
    } parts[] = {{211, 127, 2}, {212, 126, 4}, {213, 128, 2}, {210, 125, 2}};
    // Each place is set and then looked up in the combo box that should serve it under this order,
    // which shows the mapping from place to part.
    for (const Part& p : parts) {
        Set(p.id, p.index);
        EXPECT_EQ(SendDlgItemMessageA(panel, p.combo, CB_GETCURSEL, 0, 0), p.index) << p.id;
        EXPECT_EQ(Get(p.id).value, p.index) << p.id;
    }
    // The literals between the parts (220 to 222).
    const char* literals[] = {", ", " ", " "};
    for (uint16_t i = 0; i < 3; ++i) SetText(static_cast<uint16_t>(220 + i), literals[i]);
    EXPECT_EQ(Text(220), ", ");
    // A Sunday with a day below ten, so the weekday's name and the leading zero of 05 both show in
    // the text.
    const uint32_t sunday = toDate(1967, 2, 5);
    EXPECT_EQ(Shown(heldFormats[0] & 0x7FFF, kValueDate, &sunday), "Sunday, 05 February 1967");
    // Month-day-year: 211 now reads the month list.
    Set(pbx::kPropFormatDetail, 121);
    // The parts keep their choices and only change places: the month list's 4 is now read at 211
    // and the day list's 2 at 212.
    EXPECT_EQ(Get(211).value, 4);
    EXPECT_EQ(Get(212).value, 2);

    // The time kind: the clock and the suffix texts.
    Set(pbx::kPropFormatKind, 103);
    // The same ids have no value for a time, though they held one a moment ago.
    EXPECT_EQ(Get(211).state, kQruiNoValue) << "no date parts for a time";
    Set(pbx::kPropFormatClock, 1);
    EXPECT_EQ(Get(pbx::kPropFormatClock).value, 1);
    Set(pbx::kPropFormatClock, 0);
    EXPECT_EQ(Get(pbx::kPropFormatClock).value, 0);
    // The suffix is typed with its leading blank, which must be kept, as it is found again in the
    // shown time.
    SetText(pbx::kPropFormatSuffix1, " h");
    EXPECT_EQ(Text(pbx::kPropFormatSuffix1), " h");
    // A time is counted in hundredths of a second. 12:30 is 45000 seconds, so 4500000.
    const uint32_t noon = (12 * 3600 + 30 * 60) * 100;
    EXPECT_NE(Shown(heldFormats[0] & 0x7FFF, kValueTime, &noon).find(" h"), std::string::npos);
}

// The panel's labels name only the controls of the chosen kind; the date
// parts' labels follow the order.
TEST_F(PropboxFormatPanel, LabelsFollowTheKindAndTheDateOrder) {
    AddWith(&FormatHoldingProc<2, 0>);  // a text field takes every kind
    Track();
    Get(pbx::kPropPanelCode);
    // Reads the eleven label texts, 250 to 260, in order. A label without a use is a single blank
    // and not an empty text, so the row of labels keeps its length.
    auto labels = [&] {
        std::vector<std::string> out;
        for (uint16_t id = 250; id <= 260; ++id) out.push_back(Text(id));
        return out;
    };
    const std::string _ = " ";
    EXPECT_EQ(labels(), std::vector<std::string>(11, _)) << "no format kind chosen";
    // Each row is a kind with an order and the eleven labels expected. The three date orders
    // differ only in the names at the places 253 to 255.
    struct Case {
        intptr_t kind, detail;
        std::vector<std::string> shown;
    } cases[] = {
        {102, 120, {"Format:", _, "Order:", "Day:", "Month:", "Year:", _, _, _, _, _}},
        {102, 121, {"Format:", _, "Order:", "Month:", "Day:", "Year:", _, _, _, _, _}},
        {102, 122, {"Format:", _, "Order:", "Year:", "Month:", "Day:", _, _, _, _, _}},
        {102, 0x7B, {"Format:", "Pattern:", _, _, _, _, _, _, _, _, "Date pattern:"}},
        {103, -1, {"Format:", _, _, _, _, _, "Clock:", _, "Morning:", "Afternoon:", _}},
        {104, -1, {"Format:", "Pattern:", _, _, _, _, _, _, _, _, _}},
    };
    for (const Case& c : cases) {
        Set(pbx::kPropFormatKind, c.kind);
        // A detail of -1 means the kind has no order to choose, and the property is not set for
        // it.
        if (c.detail >= 0) Set(pbx::kPropFormatDetail, c.detail);
        EXPECT_EQ(labels(), c.shown) << c.kind << " " << c.detail;
    }
}

// Two roads to no format are tried: an object that cannot have one, and a field whose reference
// leads nowhere. The first has no value for the format properties, the second shows kind 101.
TEST_F(PropboxFormatPanel, FormatPropertiesAnswerNothingWithoutAFormat) {
    // A text object, a field whose kind default does not exist, and a
    // reference past the document's list: no format shown.
    Add<kObjText>(LRect{0, 0, 1600, 400});
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 11);
    for (uint16_t id : {pbx::kPropFormatKind, pbx::kPropFormatChoice, pbx::kPropFormatDecimals})
        EXPECT_EQ(Get(id).state, kQruiNoValue) << id;
    // A set is refused as well, although 102 is a valid kind for other targets.
    EXPECT_EQ(Set(pbx::kPropFormatKind, 102), kQruiNoValue);

    layout.current.objects[1].selected = 0;
    AddWith(&FormatHoldingProc<1, 0>);
    // Three of the words are defaults that give no format here, with and without the top bit, and
    // 9 is beyond the empty list. All four must read as reference 0.
    for (uint16_t held : {uint16_t{0x2000}, uint16_t{0x6000}, uint16_t{0x8000 | 0x2000}, uint16_t{9}}) {
        heldFormats[0] = held;
        Track();
        Get(pbx::kPropPanelCode);
        EXPECT_EQ(Get(pbx::kPropFormatKind).value, 101) << held;
        EXPECT_EQ(pbx::Ctx().format.id, 0) << held;
    }
}

// The grid of a worksheet or crosstab: option bits (message 98) and a
// title (message 99), or no answer at all while it has no live grid.
struct GridState {
    bool live = true;
    uint16_t bits = 0;
    std::string title;
} grid;
// Both messages answer 0 and leave everything alone while the grid is not live. This is how the
// Propbox tells a missing grid from one whose options are all off.
intptr_t GridProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    switch (m & 0xFFFF) {
    case 98:
        if (!grid.live) return 0;
        // A set takes the parameter itself as the new word. A query treats the same parameter as
        // the address to write to.
        if (w & kOmSet) grid.bits = static_cast<uint16_t>(l);
        else if (l) *reinterpret_cast<uint16_t*>(l) = grid.bits;
        return grid.bits;
    case 99: {
        // The title travels in a string holder in both directions, not as a plain character
        // pointer.
        auto* text = reinterpret_cast<app::AStringHolder*>(l);
        if (!grid.live || !text) return 0;
        if (w & kOmSet) grid.title = text->Text();
        else text->Assign(grid.title.c_str());
        return 1;
    }
    default: return ObjDefaultProc(s, m, w, l);
    }
}

// A worksheet's and a crosstab's grid options are shown from the grid and
// changed in it; the title typed turns on its display.
TEST_F(PropboxTarget, GridViewsShowAndChangeTheirGridsOptionsAndTitle) {
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = &GridProc;
    t.rect = LRect{0, 0, 23040, 23040};
    // The grid object has to be the layout's first object, for the view looks for its grid there.
    // The next line checks this.
    const uint16_t index = ObjCreateFromTemplate(&layout, &t, 0, PartRef{kPartPanel, layout.root});
    ASSERT_EQ(layout.current.firstObject, index);
    // Left unselected, so that the target is the view and not the object.
    layout.current.objects[index].selected = 0;
    struct Bit {
        uint16_t id;
        uint16_t bit;
        bool inverted;
    };
    // Property 280 is the reverse of its bit 0x200: the bit set reads as 0. The others read as
    // their bits.
    const Bit bits[] = {{180, 0x1, false}, {182, 0x2, false}, {183, 0x4, false},
                        {184, 0x8, false}, {279, 0x100, false}, {280, 0x200, true}};
    for (uint16_t kind : {kKindWorksheet, kKindCrosstab}) {
        SCOPED_TRACE(kind);
        layout.kind = kind;
        grid = GridState{};
        Track();
        ASSERT_EQ(pbx::Target().kind, pbx::kTargetView);
        for (const Bit& b : bits) {
            SCOPED_TRACE(b.id);
            // 0x8000 is a bit that belongs to none of the properties. It stays in the word through
            // each set, which shows that single bits are changed and not the whole word.
            grid.bits = static_cast<uint16_t>(0x8000 | b.bit);
            EXPECT_EQ(Get(b.id).value, b.inverted ? 0 : 1);
            grid.bits = 0x8000;
            EXPECT_EQ(Get(b.id).value, b.inverted ? 1 : 0);
            Set(b.id, 1);
            EXPECT_EQ(grid.bits, b.inverted ? 0x8000 : (0x8000 | b.bit)) << "the other bits stay";
            // The word is set up again so that clearing has something to clear, whatever the set
            // before it left.
            grid.bits = static_cast<uint16_t>(0x8000 | b.bit);
            Set(b.id, 0);
            EXPECT_EQ(grid.bits, b.inverted ? (0x8000 | b.bit) : 0x8000);
        }
        // The title's display bit 0x1 is off while the grid already has a title. This separates
        // the two cases below.
        grid.bits = 0x4;
        grid.title = "Sales";
        EXPECT_EQ(Text(181), "Sales");
        const char* same = "Sales";
        Set(181, reinterpret_cast<intptr_t>(same));
        EXPECT_EQ(grid.bits, 0x4) << "the same title changes nothing";
        const char* typed = "Sales by town";
        Set(181, reinterpret_cast<intptr_t>(typed));
        EXPECT_EQ(grid.title, "Sales by town");
        // Typing a different title adds bit 0x1 to the 0x4 that was there.
        EXPECT_EQ(grid.bits, 0x5) << "a new title is shown";

        // Without a live grid nothing is shown and nothing changes.
        grid.live = false;
        uint16_t state = 0;
        EXPECT_EQ(Get(180).state, kQruiNoValue);
        EXPECT_EQ(Text(181, &state), "");
        EXPECT_EQ(state, kQruiNoValue);
        // Both sets are dropped: the word still holds 5 from the step before.
        Set(180, 0);
        Set(280, 1);
        EXPECT_EQ(grid.bits, 0x5);
        EXPECT_EQ(Get(1025).state, kQruiNoValue) << "a grid view has no fill of its own";
    }
}

// Field objects with a label font of their own (message 48 with 0x400 carries
// the font part) whose text needs the value and label heights together.
ObjFontPart labelFonts[2];
template <int Which>
intptr_t LabelledFieldProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    switch (m & 0xFFFF) {
        case OM_GETTYPE: return kObjField;
        case OM_FONT:
            if (!(w & 0x400)) return ObjDefaultProc(s, m, w, l);
            if (w & kOmSet) labelFonts[Which] = *reinterpret_cast<ObjFontPart*>(l);
            else *reinterpret_cast<ObjFontPart*>(l) = labelFonts[Which];
            return 1;
        case OM_MINSIZE: {
            // The height needed is the sum of value font and label font; the other three edges are
            // the object's present ones. With 200 and 600 it is 800.
            auto* need = reinterpret_cast<LRect*>(l);
            *need = LRect{s->rect.left, s->rect.top, s->rect.right, s->rect.top + s->font.height + labelFonts[Which].height};
            return 1;
        }
        default: return ObjDefaultProc(s, m, w, l);
    }
}

// The objects are 600 and 1200 high with value fonts of 200. Changing the label font must grow
// only the one that becomes too low.
TEST_F(PropboxTarget, LabelFontsChangeOnEveryFieldAndATallerLabelLowersTheBottom) {
    const uint16_t a = Add<kObjText>(LRect{0, 0, 1600, 600});
    const uint16_t b = Add<kObjText>(LRect{0, 800, 1600, 2000});
    ObjSlot* objects = layout.current.objects;
    objects[a].proc = &LabelledFieldProc<0>;
    objects[b].proc = &LabelledFieldProc<1>;
    objects[a].font = objects[b].font = ObjFontPart{200, 1, 4 << 7};
    // Equal label sizes but different faces and weights, so size reads as common and the other two
    // as mixed.
    labelFonts[0] = ObjFontPart{240, 2, 4 << 7};
    labelFonts[1] = ObjFontPart{240, 3, static_cast<uint16_t>(7 << 7)};
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 34);
    const QruiValueRecord size = Get(41);
    EXPECT_EQ(size.value, 12);
    EXPECT_EQ(size.size, 255);
    EXPECT_EQ(Get(40).state, kQruiMixed);
    EXPECT_EQ(Get(42).state, kQruiMixed);

    // 30 points: a needs 200 + 600 twips and grows to them; b is tall enough.
    Set(41, 30);
    for (int i : {0, 1}) EXPECT_EQ(labelFonts[i].height, 600) << i;
    // The first object grows downwards from 600 to 800, while the second, at 1200, already has the
    // room and keeps its bottom.
    EXPECT_EQ(RectOf(a).bottom - RectOf(a).top, 800);
    EXPECT_EQ(RectOf(b).bottom, 2000);
    EXPECT_EQ(objects[a].font.height, 200) << "the value font stays";
    // 1639 points would be 32780 twips, above the 32767 a signed 16-bit height can hold.
    Set(41, 1639);
    EXPECT_EQ(labelFonts[0].height, 600) << "a size past 16-bit twips is refused";

    // Bold off gives the normal weight; plain clears the rest; effect and style.
    Set(42, 0);
    for (int i : {0, 1}) EXPECT_EQ(labelFonts[i].style, 4 << 7) << i;
    // Two style properties are turned on so that plain reads 0 and has something to clear.
    Set(43, 1);
    Set(45, 1);
    EXPECT_EQ(Get(39).value, 0);
    Set(39, 1);
    for (int i : {0, 1}) EXPECT_EQ(labelFonts[i].style, 4 << 7) << i;
    EXPECT_EQ(Get(39).value, 1);
    Set(46, 2);
    // The text style has three bits of the label's style word to itself, 0x70. The value 2 is kept
    // there as 0x40.
    EXPECT_EQ(labelFonts[1].style & 0x70, 0x40);
    EXPECT_EQ(Get(46).value, 2);
    Set(52, 1);
    EXPECT_EQ(Get(52).value, 1);
    Set(40, 7 << 16);
    // Face 7 goes to both labels, which had faces 2 and 3 before.
    for (int i : {0, 1}) EXPECT_EQ(labelFonts[i].face, 7) << i;
    EXPECT_EQ(Get(40).value, 7 << 16);
}

}  // namespace

// A field object keeping its data block as the program's field objects do:
// the bound field, the own value list and the four lookup words (message 69).
intptr_t ListFieldProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    auto* d = static_cast<views::FldObjData*>(s->typeData);
    if ((m & 0xFFFF) == OM_GETTYPE) return kObjField;
    if (!d) return ObjDefaultProc(s, m, w, l);  // while being made
    switch (m & 0xFFFF) {
        case OM_GETFIELD:
            if ((w & kOmQuery) && l) *reinterpret_cast<uint32_t*>(l) = d->field;
            return d->field;
        case views::kFldMsgLookup:
            // The four words are taken over only when set, the bit 0x40 and an address come
            // together. In other cases the message is still answered with 1.
            if ((w & kOmSet) && (w & 0x40) && l) std::memcpy(d->lookup, reinterpret_cast<uint32_t*>(l), sizeof d->lookup);
            return 1;
        default: return ObjDefaultProc(s, m, w, l);
    }
}

// The stored values a fake reader hands out per field, a chunk at a time;
// the reading fails on chunk `failingChunk` (counting from 0) when set.
std::map<uint32_t, std::vector<std::string>> storedValues;
// Counts from 0 and is compared with the number of the chunk being read. -1 never matches, which
// is the setting for a reading without failure.
int failingChunk = -1;
// Plays a reader over one field's values. It keeps its own copy and its own position, so a new
// reader for the same field starts at the beginning.
class FakeChunks : public pbx::ValueChunkReader {
public:
    explicit FakeChunks(std::vector<std::string> values) : values_(std::move(values)) {}
    bool Next(uint32_t wanted, std::vector<std::string>* out) override {
        // The count goes up at each call, also at the failing one. A failure leaves the output
        // untouched.
        if (chunk_++ == failingChunk) return false;
        // The last chunk is as short as what remains, and a call after the end gives an empty
        // chunk with success. An empty chunk is therefore how the end shows.
        const size_t end = std::min(values_.size(), at_ + wanted);
        out->assign(values_.begin() + static_cast<std::ptrdiff_t>(at_), values_.begin() + static_cast<std::ptrdiff_t>(end));
        at_ = end;
        return true;
    }

private:
    std::vector<std::string> values_;
    size_t at_ = 0;
    int chunk_ = 0;
};

// Adds a table Pets with a field object whose data block belongs to the fixture, and replaces the
// reading of stored values by the fake. Dialog answers are cleared before and after each test.
class PropboxValueList : public PropboxApplyFormat {
protected:
    void SetUp() override {
        PropboxApplyFormat::SetUp();
        storedValues.clear();
        failingChunk = -1;
        // The document and the table are ignored. The values are chosen by the value field alone,
        // from the map that the test fills.
        pbx::SetValueChunkOpener([](DocumentRecord*, uint32_t, uint32_t valueField) {
            return std::make_unique<FakeChunks>(storedValues[valueField]);
        });
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        const uint16_t pets = fieldtest::AddTable(doc_, "Pets");
        fieldtest::SetFields(doc_->tables[pets - 1],
                             {{"Kind", schema::kTypeText}, {"Age", schema::kTypeNumber}, {"Owner", schema::kTypeText}});
        kind_ = MakeFieldId(pets, 1);
        age_ = MakeFieldId(pets, 2);
        owner_ = MakeFieldId(pets, 3);
        platform::ClearDialogAnswers();
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        pbx::SetValueChunkOpener(nullptr);
        // The list handle sits in the fixture's own block, so no object frees it. It is released
        // here before the document and the layout go.
        if (data_.valueList) GlobalFree(data_.valueList);
        PropboxApplyFormat::TearDown();
    }
    // The object's data pointer leads to the one block of the fixture. A second call binds the
    // same block to another field, and both objects then share it.
    uint16_t AddListField(uint32_t field) {
        data_.field = field;
        const uint16_t index = AddWith(&ListFieldProc);
        // The procedure answers from this block, so it is attached before Track asks the object
        // anything.
        layout.current.objects[index].typeData = &data_;
        Track();
        return index;
    }
    // The grid has no control id that the tests rely on, so it is found by its window class among
    // the dialog's children.
    static HWND Grid(HWND d) { return FindWindowExA(d, nullptr, kTvGridClassName, nullptr); }
    // Values typed into the custom-values grid, one row each.
    static platform::DialogStep TypeValues(std::vector<std::string> values) {
        // The values are captured by copy, for the step runs later, when the dialog is open and
        // the caller's list may be gone.
        return platform::DialogStep::Run([values](HWND d) {
            HWND grid = Grid(d);
            ASSERT_NE(grid, nullptr);
            for (size_t row = 0; row < values.size(); ++row) {
                // Rows are added until the wanted one exists. Then the row and the column are made
                // current, since the text message writes to the current cell.
                while (SendMessageA(grid, kTvgCount, 0, 0) <= static_cast<LRESULT>(row))
                    SendMessageA(grid, kTvgAddRow, 0, 0);
                SendMessageA(grid, kTvgRow, row, 1);
                SendMessageA(grid, kTvgColumn, 0, 1);
                SendMessageA(grid, kTvgSetText, 0, reinterpret_cast<LPARAM>(values[row].c_str()));
            }
        });
    }
    static std::vector<std::string> GridLines(HWND d) {
        std::vector<std::string> lines;
        HWND grid = Grid(d);
        const int rows = grid ? static_cast<int>(SendMessageA(grid, kTvgCount, 0, 0)) : 0;
        for (int row = 0; row < rows; ++row) {
            std::string text;
            // The cell is named by the row in the high word and the column in the low word, here
            // column 0.
            SendMessageA(grid, kTvgGetCellText, static_cast<WPARAM>(row) << 16, reinterpret_cast<LPARAM>(&text));
            lines.push_back(text);
        }
        return lines;
    }
    // Finds the line of a list whose data is the field id, or -1. Going by the data keeps the
    // tests independent of the texts and the order.
    static int LineOf(HWND d, int id, uint32_t field) {
        const int count = static_cast<int>(SendDlgItemMessageA(d, id, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            if (static_cast<uint32_t>(SendDlgItemMessageA(d, id, LB_GETITEMDATA, i, 0)) == field) return i;
        return -1;
    }
    views::FldObjData data_;
    uint32_t kind_ = 0, age_ = 0, owner_ = 0;
};

// The edit styles of property 90 are walked through: 120 is the plain field, and 122 and 121 need
// a value list. The first such choice opens the editor, and its outcome decides whether the style
// is taken.
TEST_F(PropboxValueList, AListStyleOpensTheEditorAndCancellingKeepsThePlainField) {
    const uint16_t index = AddListField(kind_);
    ObjSlot& object = layout.current.objects[index];
    EXPECT_EQ(Get(90).value, 120);
    EXPECT_EQ(Get(126).state, kQruiNoValue) << "no value list yet";

    platform::AnswerDialog(IDD_FIELD_VALUE_LIST, {platform::DialogStep::Press(IDCANCEL)});
    Set(90, 122);
    // The style bits follow the dialog's result and not the choice itself: after Cancel they are
    // still 0.
    EXPECT_EQ(object.flags & views::kFldListMask, 0) << "cancelled: the field stays plain";
    EXPECT_EQ(Get(90).value, 120);

    std::vector<std::string> shown;
    platform::AnswerDialog(IDD_FIELD_VALUE_LIST, {TypeValues({"Cat", "", "Dog"}),
                                                  platform::DialogStep::Run([&](HWND d) { shown = GridLines(d); }),
                                                  platform::DialogStep::Press(IDOK)});
    Set(90, 122);
    EXPECT_EQ(object.flags & views::kFldListMask, views::kFldListDropDown);
    EXPECT_EQ(Get(90).value, 122);
    EXPECT_EQ(Get(126).state, kQruiValue);
    // Three rows were typed and the middle one was empty. Two are stored.
    EXPECT_EQ(ListTableLines(data_.valueList), (std::vector<std::string>{"Cat", "Dog"})) << "empty rows dropped";

    // The editor opens on the stored lines with one empty row to type into;
    // another style keeps the list without asking.
    platform::AnswerDialog(IDD_FIELD_VALUE_LIST, {platform::DialogStep::Run([&](HWND d) { shown = GridLines(d); }),
                                                  platform::DialogStep::Press(IDCANCEL)});  // the dialog's Escape
    // Property 126 is the button for the list. Its value plays no part, since the set opens the
    // editor.
    EXPECT_EQ(Set(126, 0), kQruiValue);
    EXPECT_EQ(shown, (std::vector<std::string>{"Cat", "Dog", ""}));
    // This also empties the record of dialogs shown, so the next check sees only what the change
    // of style does.
    platform::ClearDialogAnswers();
    Set(90, 121);
    EXPECT_EQ(object.flags & views::kFldListMask, views::kFldListCombo);
    EXPECT_TRUE(platform::DialogsShown().empty()) << "the list exists: no editor";
    Set(90, 120);
    EXPECT_EQ(object.flags & views::kFldListMask, 0);
}

// Custom lines and values from a field exclude each other. The test stores one custom line, then
// chooses the field Owner with Kind for display, and opens the dialog again to see both choices
// kept.
TEST_F(PropboxValueList, ValuesFromAFieldReplaceTheCustomListAndReopenOnIt) {
    AddListField(kind_);
    // A list left in the block would make the editor open on it, so the test begins without one.
    data_.valueList = nullptr;
    platform::AnswerDialog(IDD_FIELD_VALUE_LIST,
                           {TypeValues({"Cat"}), platform::DialogStep::Press(IDOK)});
    Set(126, 0);
    ASSERT_NE(data_.valueList, nullptr);

    // Values of Owner, shown with Kind beside them.
    bool radioChecked = false;
    // Button 121 switches to values from a field. List 126 then offers the value fields, and check
    // box 127 unlocks list 128 for the display field.
    platform::AnswerDialog(
        IDD_FIELD_VALUE_LIST,
        {platform::DialogStep::Press(121), platform::DialogStep::Run([&](HWND d) {
             radioChecked = IsDlgButtonChecked(d, 121) == BST_CHECKED;
             const int owner = LineOf(d, 126, owner_);
             ASSERT_GE(owner, 0);
             SendDlgItemMessageA(d, 126, LB_SETCURSEL, owner, 0);
             // A selection made by message does not notify the dialog, so the notification is sent
             // along with it.
             SendMessageA(d, WM_COMMAND, MAKEWPARAM(126, LBN_SELCHANGE), 0);
         }),
         platform::DialogStep::Check(127, BST_CHECKED), platform::DialogStep::Run([&](HWND d) {
             EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 128)));
             SendDlgItemMessageA(d, 128, LB_SETCURSEL, LineOf(d, 128, kind_), 0);
             SendMessageA(d, WM_COMMAND, MAKEWPARAM(128, LBN_SELCHANGE), 0);
         }),
         platform::DialogStep::Press(IDOK)});
    Set(126, 0);
    EXPECT_TRUE(radioChecked);
    EXPECT_EQ(data_.valueList, nullptr) << "the custom lines are gone";
    // Word 0 of the lookup is the field the values come from and word 1 the one shown beside them.
    EXPECT_EQ(data_.lookup[0], owner_);
    EXPECT_EQ(data_.lookup[1], kind_);

    // Reopened on the field values; clearing 127 drops the display field.
    int valueLine = -1, displayLine = -1;
    platform::AnswerDialog(IDD_FIELD_VALUE_LIST, {platform::DialogStep::Run([&](HWND d) {
                                                      EXPECT_EQ(IsDlgButtonChecked(d, 121), BST_CHECKED);
                                                      EXPECT_EQ(IsDlgButtonChecked(d, 127), BST_CHECKED);
                                                      valueLine = LineOf(d, 126, owner_);
                                                      displayLine = LineOf(d, 128, kind_);
                                                      // The list's choice must be the line of the stored
                                                      // field, not simply the first line.
                                                      EXPECT_EQ(SendDlgItemMessageA(d, 126, LB_GETCURSEL, 0, 0), valueLine);
                                                      EXPECT_EQ(SendDlgItemMessageA(d, 128, LB_GETCURSEL, 0, 0), displayLine);
                                                  }),
                                                  platform::DialogStep::Check(127, BST_UNCHECKED),
                                                  platform::DialogStep::Press(IDOK)});
    Set(126, 0);
    EXPECT_GE(valueLine, 0);
    EXPECT_EQ(data_.lookup[0], owner_);
    // Word 0 stays, and word 1 goes back to the id that means no field.
    EXPECT_EQ(data_.lookup[1], kNoFieldId);
}

TEST_F(PropboxValueList, AnInvalidCustomValueIsKeptOnlyWhenTheUserSaysYes) {
    AddListField(age_);  // a number field
    // The refusal is tried first. With Yes a list is stored in the block, and the check for an
    // empty one would then fail.
    for (int answer : {IDNO, IDYES}) {
        platform::ClearDialogAnswers();
        for (int box : {IDD_MSGBOX_YESNO, IDD_MSGBOX_OK})
            platform::AnswerDialog(box, {platform::DialogStep::Press(answer == IDYES ? IDYES : IDNO)});
        // The question may come as either kind of box or through the general message-box key, so
        // an answer is laid ready for each.
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(answer)});
        bool stayedOpen = false;
        platform::AnswerDialog(IDD_FIELD_VALUE_LIST,
                               {TypeValues({"12", "twelve"}), platform::DialogStep::Press(IDOK),
                                platform::DialogStep::Run([&](HWND d) { stayedOpen = IsWindow(d) && IsWindowVisible(d); }),
                                platform::DialogStep::Press(IDCANCEL)});  // the dialog's Escape
        Set(126, 0);
        EXPECT_EQ(platform::DialogsShown().size(), 2u) << "the value list, then the parse message";
        if (answer == IDNO) {
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(data_.valueList, nullptr) << "cancelled after the refusal";
        } else {
            // Both lines are kept as typed, including the one that is no number.
            EXPECT_EQ(ListTableLines(data_.valueList), (std::vector<std::string>{"12", "twelve"}));
        }
    }
}

// Two ways that must not open a dialog: a selection of several objects, and a request that names
// no field. The record of dialogs shown stays empty in both.
TEST_F(PropboxValueList, SeveralObjectsOrAFieldlessRequestGetNoDialog) {
    AddListField(kind_);
    AddWith(&FormatRecordingProc<kObjRect, 0>);
    Track();
    EXPECT_EQ(Get(126).state, kQruiNoValue);
    EXPECT_EQ(Get(90).state, kQruiNoValue);
    Set(126, 0);
    Set(90, 122);
    EXPECT_TRUE(platform::DialogsShown().empty());
    pbx::FieldValueListRequest request;
    request.document = doc_;
    request.field = 0;
    EXPECT_EQ(pbx::FieldValueListDialogRun(&request), 0);
    EXPECT_TRUE(platform::DialogsShown().empty());
}

// Check box 201 opens a second dialog in which the value field's records are limited by a match
// field. The two fields of the match go into lookup words 2 and 3.
TEST_F(PropboxValueList, ARelationLimitsTheValuesAndUncheckingItDropsIt) {
    AddListField(kind_);
    data_.lookup[0] = owner_;
    bool editedListed = true;
    std::string sentence;
    // The inner dialog's answer is prepared before the outer one's, because it opens from within a
    // step of the outer.
    platform::AnswerDialog(IDD_VALUE_LIST_RELATION, {platform::DialogStep::Run([&](HWND d) {
                                                         // Whether the edited field is among the match fields
                                                         // is noted here and judged after the dialogs are
                                                         // closed.
                                                         editedListed = LineOf(d, 128, kind_) >= 0;
                                                         EXPECT_EQ(static_cast<uint32_t>(SendDlgItemMessageA(
                                                                       d, 126, LB_GETITEMDATA,
                                                                       SendDlgItemMessageA(d, 126, LB_GETCURSEL, 0, 0), 0)),
                                                                   kind_)
                                                             << "compared with the edited field at first";
                                                         SendDlgItemMessageA(d, 128, LB_SETCURSEL, LineOf(d, 128, age_), 0);
                                                         SendMessageA(d, WM_COMMAND, MAKEWPARAM(128, LBN_SELCHANGE), 0);
                                                         char text[256] = {};
                                                         // Control 400 shows the relation as a sentence. It
                                                         // is read after the choice, so it must have followed
                                                         // the notification.
                                                         GetDlgItemTextA(d, 400, text, sizeof text);
                                                         sentence = text;
                                                     }),
                                                     platform::DialogStep::Press(IDOK)});
    bool relationChecked = false;
    platform::AnswerDialog(IDD_FIELD_VALUE_LIST, {platform::DialogStep::Check(201, BST_CHECKED),
                                                  platform::DialogStep::Run([&](HWND d) {
                                                      // Read after the inner dialog's OK: the box stays
                                                      // checked because a relation was chosen.
                                                      relationChecked = IsDlgButtonChecked(d, 201) == BST_CHECKED;
                                                  }),
                                                  platform::DialogStep::Press(IDOK)});
    Set(126, 0);
    EXPECT_FALSE(editedListed) << "the edited field is no match field";
    EXPECT_EQ(sentence, "List Owner only of the records whose Age equals Kind.");
    EXPECT_TRUE(relationChecked);
    EXPECT_EQ(data_.lookup[0], owner_);
    // Word 2 is the match field and word 3 the field it is compared with.
    EXPECT_EQ(data_.lookup[2], age_);
    EXPECT_EQ(data_.lookup[3], kind_);

    // Reopened with the relation on; clearing the box drops it.
    platform::ClearDialogAnswers();
    platform::AnswerDialog(IDD_FIELD_VALUE_LIST, {platform::DialogStep::Run([&](HWND d) {
                                                      relationChecked = IsDlgButtonChecked(d, 201) == BST_CHECKED;
                                                  }),
                                                  platform::DialogStep::Check(201, BST_UNCHECKED),
                                                  platform::DialogStep::Press(IDOK)});
    Set(126, 0);
    EXPECT_TRUE(relationChecked);
    // Both words of the relation go back together, while the value field in word 0 is not asked
    // about here.
    EXPECT_EQ(data_.lookup[2], kNoFieldId);
    EXPECT_EQ(data_.lookup[3], kNoFieldId);
    EXPECT_EQ(platform::DialogsShown().size(), 1u) << "no relation dialog when the box is cleared";
}

namespace {

// Lays an OK ready for the box kinds a message may use. It has to be called again after the
// answers were cleared.
void AnswerMessagesWithOk() {
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP, IDD_MSGBOX_YESNO})
        platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(IDOK)});
}

// Gives values such as v0, v1 and so on, so that the first line of a filled list is known and no
// two are equal.
std::vector<std::string> Numbered(const char* prefix, int count) {
    std::vector<std::string> values;
    for (int i = 0; i < count; ++i) values.push_back(prefix + std::to_string(i));
    return values;
}

// Reads a list box line by line through a buffer of 64 bytes, which bounds the length of the
// values a test may use with it.
std::vector<std::string> ListLines(HWND list) {
    std::vector<std::string> lines;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[64] = {};
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        lines.emplace_back(text);
    }
    return lines;
}

}  // namespace

// Chunks of 20 stop once more than 200 lines were added; a failed reading
// puts the former lines back; both report the message with the field.
TEST_F(PropboxValueList, ListingAFieldsValuesStopsPastTwoHundredAndKeepsTheOldLinesOnFailure) {
    // With chunks of 20 the count is looked at after each chunk. 250 values stop after 11 chunks
    // with 220 lines, 201 end with a last chunk of one, and 200 are not past the limit. The row
    // with 50 fails at its third chunk, after 40 lines.
    struct Case {
        int values;
        int failAt;
        int added;      // -1: failed
        bool message;
    } cases[] = {{5, -1, 5, false}, {200, -1, 200, false}, {201, -1, 201, true},
                 {250, -1, 220, true}, {50, 2, -1, true}, {0, -1, 0, false}};
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        platform::ClearDialogAnswers();
        AnswerMessagesWithOk();
        storedValues[owner_] = Numbered("v", c.values);
        failingChunk = c.failAt;
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        // Two lines are there before each filling. They must be gone after a success and back
        // after a failure.
        for (const char* old : {"old1", "old2"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(old));
        const int added = pbx::ValueListFillFromField(list, doc_, kind_, owner_, pbx::kValueFillTooManyMessage);
        EXPECT_EQ(added, c.added) << c.values;
        // One dialog at most is expected: the message for too many values or for the failed
        // reading.
        EXPECT_EQ(platform::DialogsShown().size(), c.message ? 1u : 0u) << c.values;
        const std::vector<std::string> lines = ListLines(list);
        ASSERT_FALSE(lines.empty()) << c.values;
        EXPECT_EQ(lines.back(), "") << "an empty line closes the list";
        // The empty line at the end is also the chosen one, so the user can type a new value there
        // at once.
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), static_cast<LRESULT>(lines.size() - 1)) << c.values;
        if (c.added < 0) {
            EXPECT_EQ(lines, (std::vector<std::string>{"old1", "old2", ""})) << "the former lines are back";
        } else {
            // The closing empty line makes one more than the number returned.
            EXPECT_EQ(lines.size(), static_cast<size_t>(c.added) + 1) << c.values;
            if (c.added > 0) {
                EXPECT_EQ(lines.front(), "v0") << c.values;
            }
        }
    }
    DestroyWindow(list);
}

TEST_F(PropboxValueList, ChoosingAValueFieldCopiesItsValuesIntoTheGridAndExpandingGrowsTheDialog) {
    AddListField(kind_);
    storedValues[owner_] = {"Ann", "Bob"};
    int collapsedHeight = 0, expandedHeight = 0;
    bool areaBefore = true, areaAfter = false;
    std::vector<std::string> shown;
    // The first step measures the dialog as it opens. Button 129 then expands it, and the next
    // step measures again, chooses a value field and reads the grid.
    platform::AnswerDialog(
        IDD_FIELD_VALUE_LIST,
        {platform::DialogStep::Run([&](HWND d) {
             RECT r{};
             GetWindowRect(d, &r);
             collapsedHeight = r.bottom - r.top;
             // Control 500 lies in the part that the collapsed dialog hides, so its visibility
             // shows which state the dialog is in.
             areaBefore = IsWindowVisible(GetDlgItem(d, 500));
         }),
         platform::DialogStep::Press(129), platform::DialogStep::Run([&](HWND d) {
             RECT r{}, mark{};
             GetWindowRect(d, &r);
             GetWindowRect(GetDlgItem(d, 105), &mark);
             expandedHeight = r.bottom - r.top;
             // The expanded height is given by a control: mark 105 sits near the lower edge, and
             // the window ends 42 pixels below its top.
             EXPECT_EQ(r.bottom, mark.top + 42) << "the dialog ends 42 pixels below the mark";
             areaAfter = IsWindowVisible(GetDlgItem(d, 500));
             SendDlgItemMessageA(d, 126, LB_SETCURSEL, LineOf(d, 126, owner_), 0);
             SendMessageA(d, WM_COMMAND, MAKEWPARAM(126, LBN_SELCHANGE), 0);
             // The grid is read within the same step, right after the notification, so the values
             // must have been copied during it.
             shown = GridLines(d);
         }),
         platform::DialogStep::Press(IDOK)});
    Set(126, 0);
    EXPECT_FALSE(areaBefore);
    EXPECT_TRUE(areaAfter);
    EXPECT_GT(expandedHeight, collapsedHeight);
    EXPECT_EQ(shown, (std::vector<std::string>{"Ann", "Bob", ""}));
    // Copying the values into the grid for viewing does not turn them into a custom list.
    EXPECT_EQ(data_.lookup[0], owner_) << "the values still come from the field";

    // Values of the edited field itself: reopened collapsed; of another
    // field: expanded at once.
    struct Case {
        uint32_t valueField;
        bool expanded;
    } cases[] = {{kind_, false}, {owner_, true}};
    for (const Case& c : cases) {
        data_.lookup[0] = c.valueField;
        bool expandable = false, fieldRadio = false;
        platform::ClearDialogAnswers();
        platform::AnswerDialog(IDD_FIELD_VALUE_LIST, {platform::DialogStep::Run([&](HWND d) {
                                                          expandable = IsWindowEnabled(GetDlgItem(d, 129));
                                                          fieldRadio = IsDlgButtonChecked(d, 121) == BST_CHECKED;
                                                      }),
                                                      platform::DialogStep::Press(IDCANCEL)});  // the dialog's Escape
        Set(126, 0);
        EXPECT_EQ(expandable, !c.expanded) << c.valueField;
        EXPECT_TRUE(fieldRadio) << c.valueField;
    }
}

// Real check boxes and groups over the fake field objects.
class PropboxButtonValues : public PropboxValueList {
protected:
    void SetUp() override {
        PropboxValueList::SetUp();
        ObjRegisterProc(kObjCheckBox, CheckBoxObjProc);
        ObjRegisterProc(kObjGroup, objects::GroupObjProc);
        ObjRegisterProc(kObjCheckGroup, objects::GroupObjProc);
    }
    void TearDown() override {
        // The base TearDown runs before the procedures are unregistered, so objects of these types
        // still have them while the layout is taken down.
        PropboxValueList::TearDown();
        ObjRegisterProc(kObjCheckBox, nullptr);
        ObjRegisterProc(kObjGroup, nullptr);
        ObjRegisterProc(kObjCheckGroup, nullptr);
    }
    // Builds the value list from a temporary list box, the form the conversion function reads. The
    // handle in the block is overwritten, so a caller that already has a list frees it first.
    void CustomValues(const std::vector<std::string>& values) {
        HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        for (const std::string& v : values) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(v.c_str()));
        data_.valueList = DlgListToTable(nullptr, list);
        DestroyWindow(list);
    }
    // The objects of the page's list, in order.
    std::vector<uint16_t> PageObjects() {
        std::vector<uint16_t> out;
        // The objects are linked by index and the chain ends with 0. Members of a group do not
        // appear in it as objects of the page.
        for (uint16_t i = layout.current.firstObject; i; i = layout.current.objects[i].next) out.push_back(i);
        return out;
    }
    // What a test compares of one button: value when on, value when off, label, whether it is
    // drawn as a box, and the bound field.
    struct Button {
        std::string on, off, label;
        bool box;
        uint32_t field;
        bool operator==(const Button&) const = default;
    };
    Button Read(uint16_t i) {
        ObjSlot& s = layout.current.objects[i];
        EXPECT_EQ(ObjSend(&s, OM_GETTYPE), kObjCheckBox);
        // The texts lie in a packed block in the slot, and its size is needed to read it.
        const CheckBoxContents c = CheckBoxDataRead(s.typeData, TypeDataSize(s.typeData));
        return Button{c.on, c.off, c.label, (s.flags & kCheckIsBox) != 0, c.fieldId};
    }
    // The one object left on the page: a group's buttons or the one button.
    std::vector<Button> Buttons(uint16_t* groupFlags = nullptr) {
        const std::vector<uint16_t> objects = PageObjects();
        EXPECT_EQ(objects.size(), 1u);
        if (objects.size() != 1) return {};
        ObjSlot& s = layout.current.objects[objects.front()];
        std::vector<Button> out;
        if (ObjSend(&s, OM_GETTYPE) == kObjGroup) {
            // The kind is masked out of the group's flags. A single button has no group and
            // reports 0.
            if (groupFlags) *groupFlags = s.flags & pbx::kButtonsRadio;
            for (uint16_t m : objects::GroupMembers(s)) out.push_back(Read(m));
        } else {
            if (groupFlags) *groupFlags = 0;
            out.push_back(Read(objects.front()));
        }
        return out;
    }
    // Takes the string by value, so the pointer handed on is to a copy that lives until the set
    // returns.
    void SetText(uint16_t id, std::string text) { Set(id, reinterpret_cast<intptr_t>(text.data())); }
    // Like TypeValues, but with several columns in a row: value, off value and label for check
    // boxes, value and label for radio buttons.
    static platform::DialogStep TypeRows(std::vector<std::vector<std::string>> rows) {
        return platform::DialogStep::Run([rows](HWND d) {
            HWND grid = Grid(d);
            ASSERT_NE(grid, nullptr);
            for (size_t row = 0; row < rows.size(); ++row) {
                while (SendMessageA(grid, kTvgCount, 0, 0) <= static_cast<LRESULT>(row))
                    SendMessageA(grid, kTvgAddRow, 0, 0);
                SendMessageA(grid, kTvgRow, row, 1);
                for (size_t column = 0; column < rows[row].size(); ++column) {
                    SendMessageA(grid, kTvgColumn, column, 1);
                    SendMessageA(grid, kTvgSetText, 0, reinterpret_cast<LPARAM>(rows[row][column].c_str()));
                }
            }
        });
    }
};

// A field with three own values goes to a group of check boxes, to radio buttons and back to a
// field with a drop-down list. The values, the binding and the place must survive the way round.
TEST_F(PropboxButtonValues, AFieldWithValuesBecomesAGroupWhoseKindCanChange) {
    AddListField(kind_);
    CustomValues({"Cat", "Dog", "Bird"});
    EXPECT_EQ(Set(90, 125), kQruiValue);
    EXPECT_TRUE(platform::DialogsShown().empty()) << "the values are there: no dialog";
    uint16_t kind = 0;
    // The list has one text for each value. It becomes both the value and the label, and the off
    // value is empty.
    EXPECT_EQ(Buttons(&kind), (std::vector<Button>{{"Cat", "", "Cat", true, kind_},
                                                   {"Dog", "", "Dog", true, kind_},
                                                   {"Bird", "", "Bird", true, kind_}}));
    EXPECT_EQ(kind, pbx::kButtonsCheck);
    // Each button below the one before it.
    const uint16_t group = PageObjects().front();
    const std::vector<uint16_t> members = objects::GroupMembers(layout.current.objects[group]);
    ASSERT_EQ(members.size(), 3u);
    // The second button's top is the first one's bottom, so they follow without a gap.
    EXPECT_EQ(layout.current.objects[members[1]].rect.top, layout.current.objects[members[0]].rect.bottom);

    // The group in the Propbox: its kind, then back to a field object whose
    // list holds the labels, in the group's place.
    Track();
    EXPECT_EQ(Get(90).value, 125);
    // From check boxes to radio buttons the same objects change their look; the page still has the
    // one group.
    Set(90, 124);
    std::vector<Button> radios = Buttons(&kind);
    EXPECT_EQ(kind, pbx::kButtonsRadio);
    for (const Button& b : radios) EXPECT_FALSE(b.box) << b.label;
    EXPECT_EQ(Get(90).value, 124);
    // A copy of the rectangle, for the group is gone after the next set.
    const LRect groupRect = layout.current.objects[group].rect;
    // The way back makes a new field object by its type, so the real procedure must be registered
    // for that moment. It is removed again because the fixture's other fields are fakes.
    ObjRegisterProc(kObjField, FieldObjProc);
    Set(90, 122);
    ObjRegisterProc(kObjField, nullptr);
    ASSERT_EQ(PageObjects().size(), 1u) << "the buttons are gone";
    ObjSlot* field = &layout.current.objects[PageObjects().front()];
    EXPECT_EQ(ObjSend(field, OM_GETTYPE), kObjField);
    ASSERT_NE(FldData(field), nullptr);
    EXPECT_EQ(FldData(field)->field, kind_);
    EXPECT_EQ(field->flags & views::kFldListMask, views::kFldListDropDown);
    // The labels and not the values would be kept if the two differed; here they are the same.
    EXPECT_EQ(ListTableLines(FldData(field)->valueList), (std::vector<std::string>{"Cat", "Dog", "Bird"}));
    EXPECT_EQ(field->rect.top, groupRect.top);
    EXPECT_EQ(field->rect.bottom, groupRect.bottom);
}

// One value gives a single check box without a group. Its on and off texts are properties 25 and
// 26, and its label is not changed by them.
TEST_F(PropboxButtonValues, OneCheckBoxShowsAndTakesItsTexts) {
    const uint16_t index = AddListField(kind_);
    CustomValues({"Yes"});
    // The conversion is called directly here, without the style property, so the target has to be
    // tracked anew.
    pbx::PbxConvertToButtons(&layout.current.objects[index], pbx::kButtonsCheck);
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 23);
    EXPECT_EQ(Choices(pbx::kPropTargetSwitch)[0], (std::pair<std::string, int32_t>{"Check box", 2}));
    EXPECT_EQ(Get(90).value, 125);
    EXPECT_EQ(Text(25), "Yes");
    SetText(25, "Y");
    SetText(26, "N");
    // The label is still "Yes", the value the box was made from, while on and off have the typed
    // texts.
    EXPECT_EQ(Buttons(), (std::vector<Button>{{"Y", "N", "Yes", true, kind_}}));
    Set(90, 124);
    EXPECT_EQ(Get(90).value, 124);
    EXPECT_EQ(Get(26).state, kQruiNoValue) << "a radio button has no off text";
    // The target is tracked again after the change of kind, and the panel and the switch entry
    // then follow the radio button.
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 27);
    EXPECT_EQ(Choices(pbx::kPropTargetSwitch)[0], (std::pair<std::string, int32_t>{"Radio button", 2}));
}

// Several selected buttons: check boxes when every one has the box bit.
TEST_F(PropboxButtonValues, SeveralButtonsShowTheCheckBoxOrRadioPanel) {
    const uint16_t index = AddListField(kind_);
    CustomValues({"Cat", "Dog"});
    const uint16_t group = PageObjects().front();
    ASSERT_EQ(group, index);
    pbx::PbxConvertToButtons(&layout.current.objects[index], pbx::kButtonsCheck);
    const uint16_t made = PageObjects().front();
    Track();
    EXPECT_EQ(Choices(pbx::kPropTargetSwitch)[0], (std::pair<std::string, int32_t>{"Check-box group", 4}));
    // The group is only deselected and stays on the page. The boxes made next are separate objects
    // beside it.
    layout.current.objects[made].selected = 0;
    // Two single check boxes, both selected.
    std::vector<uint16_t> members;
    for (int i = 0; i < 2; ++i) {
        // The list from the step before is freed, since CustomValues stores a new handle over it.
        GlobalFree(data_.valueList);
        CustomValues({"Yes"});
        const uint16_t field = AddListField(kind_);
        ObjSlot* box = pbx::PbxConvertToButtons(&layout.current.objects[field], pbx::kButtonsCheck);
        ASSERT_NE(box, nullptr);
        // The conversion returns a pointer into the slot array. Its distance from the start is the
        // index, which stays meaningful when the pointer might not.
        members.push_back(static_cast<uint16_t>(box - layout.current.objects));
    }
    // Everything is deselected first, so that the selection is just the two boxes.
    for (uint16_t i = 1; i < layout.current.capacity; ++i) layout.current.objects[i].selected = 0;
    for (uint16_t m : members) layout.current.objects[m].selected = 1;
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 24);
    // Without the box bit the same two objects are radio buttons, and the panel changes from 24 to
    // 28.
    for (uint16_t m : members) layout.current.objects[m].flags &= static_cast<uint16_t>(~kCheckIsBox);
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 28);
}

TEST_F(PropboxButtonValues, WithoutValuesTheDialogAsksForRowsAndRadioButtonsHaveNoSecondValue) {
    const uint16_t index = AddListField(kind_);
    // Converting directly does not ask for values, so it has nothing to make buttons from. The
    // style property below opens the dialog in the same situation.
    EXPECT_EQ(pbx::PbxConvertToButtons(&layout.current.objects[index], pbx::kButtonsRadio), nullptr) << "no values";
    AnswerMessagesWithOk();
    int columns = 0;
    bool stayedOpen = false;
    std::string caption;
    platform::AnswerDialog(IDD_RADIO_BUTTON_VALUES,
                           {platform::DialogStep::Run([&](HWND d) {
                                // The count message with 1 asks for columns, and with 0 for rows.
                                columns = static_cast<int>(SendMessageA(Grid(d), kTvgCount, 1, 0));
                                char text[128] = {};
                                GetDlgItemTextA(d, 3, text, sizeof text);
                                caption = text;
                            }),
                            platform::DialogStep::Press(IDOK),
                            platform::DialogStep::Run([&](HWND d) { stayedOpen = IsWindow(d) && IsWindowVisible(d); }),
                            TypeRows({{"1", "One"}, {"", ""}, {"2", "Two"}}), platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(Set(90, 124), kQruiValue);
    EXPECT_EQ(columns, 2) << "value and label only";
    EXPECT_EQ(caption, "Radio buttons of Kind:");
    EXPECT_TRUE(stayedOpen) << "no row: the message, and the dialog stays";
    EXPECT_EQ(platform::DialogsShown().size(), 2u) << "the dialog and message 33028";
    uint16_t kind = 0;
    // Three rows were typed, and the empty one in the middle makes no button. The off text of a
    // radio button is empty.
    EXPECT_EQ(Buttons(&kind), (std::vector<Button>{{"1", "", "One", false, kind_}, {"2", "", "Two", false, kind_}}));
    EXPECT_EQ(kind, pbx::kButtonsRadio);
}

TEST_F(PropboxButtonValues, AHundredAndFiftyValuesFillOnlyTheFirstRowsAndOneRowLeftMakesASingleBox) {
    const uint16_t index = AddListField(kind_);
    // 150 values are more than the grid takes over. The test counts the rows and leaves without a
    // change.
    CustomValues(Numbered("k", 150));
    int rows = 0, columns = 0;
    platform::AnswerDialog(IDD_CHECK_BOX_VALUES, {platform::DialogStep::Run([&](HWND d) {
                                                      rows = static_cast<int>(SendMessageA(Grid(d), kTvgCount, 0, 0));
                                                      columns = static_cast<int>(SendMessageA(Grid(d), kTvgCount, 1, 0));
                                                  }),
                                                  platform::DialogStep::Press(IDCANCEL)});  // the dialog's Escape
    EXPECT_EQ(pbx::PbxDefineButtonValues(&layout.current.objects[index], 0, 1), IDCANCEL);
    // 150 values are cut to 128, and the one empty row for typing comes on top.
    EXPECT_EQ(rows, 128 + 1) << "128 values and the empty row";
    EXPECT_EQ(columns, 3);
    // The object on the page is still the field with its old index, so nothing was made and
    // removed in between.
    EXPECT_EQ(PageObjects(), (std::vector<uint16_t>{index})) << "cancelled: the field stays";

    // Three check boxes, then every row but the first deleted.
    GlobalFree(data_.valueList);
    CustomValues({"Cat", "Dog", "Bird"});
    pbx::PbxConvertToButtons(&layout.current.objects[index], pbx::kButtonsCheck);
    const uint16_t group = PageObjects().front();
    std::vector<std::string> shown;
    platform::AnswerDialog(IDD_CHECK_BOX_VALUES, {platform::DialogStep::Run([&](HWND d) {
                                                      HWND grid = Grid(d);
                                                      std::string text;
                                                      // Row 1 in the high word and column 2 in the low
                                                      // word is the label of the second button.
                                                      SendMessageA(grid, kTvgGetCellText, 1 << 16 | 2,
                                                                   reinterpret_cast<LPARAM>(&text));
                                                      shown.push_back(text);
                                                      // Row 1 is made current and button 191 pressed
                                                      // twice. After the first deletion the third row has
                                                      // moved up and goes with the second press.
                                                      SendMessageA(grid, kTvgRow, 1, 1);
                                                  }),
                                                  platform::DialogStep::Press(191), platform::DialogStep::Press(191),
                                                  TypeRows({{"Cat", "no cat", "A cat"}}),
                                                  platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(pbx::PbxDefineButtonValues(&layout.current.objects[group], 0, 0), IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"Dog"}));
    // Starts at 1 so that the 0 found afterwards was really written by Buttons.
    uint16_t kind = 1;
    // With one row left the group is dissolved into a single check box, which takes the three
    // texts typed last.
    EXPECT_EQ(Buttons(&kind), (std::vector<Button>{{"Cat", "no cat", "A cat", true, kind_}}));
    EXPECT_EQ(kind, 0) << "a single check box without a group";
}

TEST_F(PropboxButtonValues, AValueTheFieldRefusesIsKeptOnlyWithYes) {
    const uint16_t index = AddListField(age_);
    // No comes before Yes, because Yes converts the field, and the check that it is still there
    // would fail afterwards.
    for (int answer : {IDNO, IDYES}) {
        platform::ClearDialogAnswers();
        platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(answer)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(answer)});
        // The bound field Age holds numbers, so "12" and "0" pass and "twelve" brings the
        // question. After No the dialog is still open, and the last step closes it.
        platform::AnswerDialog(IDD_CHECK_BOX_VALUES, {TypeRows({{"12", "0", "Twelve"}, {"twelve", "", "Word"}}),
                                                      platform::DialogStep::Press(IDOK),
                                                      platform::DialogStep::Press(IDCANCEL)});  // the dialog's Escape
        const int result = pbx::PbxDefineButtonValues(&layout.current.objects[index], 0, 1);
        if (answer == IDNO) {
            EXPECT_NE(result, IDOK);
            EXPECT_EQ(PageObjects(), (std::vector<uint16_t>{index})) << "refused: nothing converted";
        } else {
            EXPECT_EQ(result, IDOK);
            // Both rows become buttons, the refused value included.
            EXPECT_EQ(Buttons().size(), 2u);
        }
    }
}

// The group exists as a template outside the layout, as it does while the user draws it. The
// dialog must first choose a field, because the group brings none.
TEST_F(PropboxButtonValues, AGroupJustDrawnChoosesItsFieldAndTakesTheButtons) {
    ObjSlot g;
    ObjInitSlot(&g);
    ObjGetProc(kObjCheckGroup, &g);
    // The drawn rectangle gives the group its place; the buttons are made within the template.
    g.rect = LRect{1000, 1000, 5000, 3000};
    bool listsShown = false, okBeforeChoice = true;
    platform::AnswerDialog(IDD_CHECK_BOX_VALUES,
                           {platform::DialogStep::Run([&](HWND d) {
                                // The lists 102 and 132 are shown only because there is no field
                                // yet. OK is disabled until one is chosen.
                                listsShown = IsWindowVisible(GetDlgItem(d, 102)) && IsWindowVisible(GetDlgItem(d, 132));
                                okBeforeChoice = IsWindowEnabled(GetDlgItem(d, IDOK));
                                SendDlgItemMessageA(d, 102, LB_SETCURSEL, LineOf(d, 102, owner_), 0);
                                SendMessageA(d, WM_COMMAND, MAKEWPARAM(102, LBN_SELCHANGE), 0);
                            }),
                            TypeRows({{"Ann", "", "Ann"}, {"Bob", "", "Bob"}}), platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(pbx::PbxDefineButtonValues(&g, FieldIdTable(kind_), 0), IDOK);
    EXPECT_TRUE(listsShown);
    EXPECT_FALSE(okBeforeChoice) << "no field chosen yet";
    // Nothing has been added to the page at this point. The buttons come into the layout with the
    // group, when the template is created there.
    EXPECT_EQ(PageObjects().size(), 0u) << "the buttons belong to the group being drawn";
    ASSERT_NE(ObjCreateFromTemplate(&layout, &g, 0, PartRef{kPartPanel, layout.root}), 0);
    uint16_t kind = 0;
    EXPECT_EQ(Buttons(&kind), (std::vector<Button>{{"Ann", "", "Ann", true, owner_}, {"Bob", "", "Bob", true, owner_}}));
    EXPECT_EQ(kind, pbx::kButtonsCheck);
}

// Uses the program's own field procedure in place of the fakes, for properties that work on the
// field's data block. Objects are made by AddField.
class PropboxFieldObjects : public PropboxButtonValues {
protected:
    void SetUp() override {
        PropboxButtonValues::SetUp();
        ObjRegisterProc(kObjField, FieldObjProc);
    }
    void TearDown() override {
        // The objects are removed while their procedure is still registered, since it has to free
        // the data blocks they own. The registration is taken back afterwards.
        for (uint16_t i = 1; i < layout.current.capacity; ++i)
            if (layout.current.objects[i].proc) ObjRemoveFromLayout(&layout, i, false, true);
        // The no-entry list the objects made belongs to this stack layout.
        delete layout.fieldList;
        layout.fieldList = nullptr;
        ObjRegisterProc(kObjField, nullptr);
        PropboxButtonValues::TearDown();
    }
    // A program field object bound to `field`, selected.
    uint16_t AddField(uint32_t field, int32_t top) {
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(kObjField, &t);
        FldCreateParams params;
        params.base.rect = LRect{0, top, 3000, top + 600};
        params.field = field;
        // The create call is expected to answer 1; with any other answer the template would have
        // no field data.
        EXPECT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&params)), 1);
        const uint16_t i = ObjCreateFromTemplate(&layout, &t, 0, PartRef{kPartPanel, layout.root});
        layout.current.objects[i].selected = 1;
        return i;
    }
};

// Two fields are changed together through five properties, each read back from both. Each property
// is then made mixed by changing one object directly.
TEST_F(PropboxFieldObjects, FieldFlagsFollowEverySelectedFieldObject) {
    auto add = [&](uint32_t field, int32_t top) { return AddField(field, top); };
    const uint16_t a = add(kind_, 0), b = add(owner_, 1000);
    Track();
    // Property 30 has the places 31 to 35. Property 92 reads 1 for the first four and 0 for 35.
    for (intptr_t place : {31, 32, 33, 34, 35}) {
        Set(30, place);
        EXPECT_EQ(Get(30).value, place);
        EXPECT_EQ(Get(92).value, place == 35 ? 0 : 1) << place;
    }
    Set(95, 1);
    EXPECT_EQ(Get(95).value, 1);
    EXPECT_EQ(Get(95).state, kQruiValue);
    for (uint16_t i : {a, b}) EXPECT_NE(layout.current.objects[i].flags & 0x800, 0) << i;
    Set(95, 0);
    EXPECT_EQ(Get(95).value, 0);
    // The set of 0 cleared the bit on both, so giving it to one makes them differ.
    layout.current.objects[b].flags |= 0x800;
    Track();
    EXPECT_EQ(Get(95).state, kQruiMixed);

    // Ruled lines (91) are flags bit 0x10 beside the border sides; the label
    // inside the frame (22) is message 96's bit clear.
    layout.current.objects[a].flags |= 0x5;
    // On, off, on: the last pass leaves the bit set, which the mixed check further down starts
    // from.
    for (intptr_t on : {1, 0, 1}) {
        Set(91, on);
        EXPECT_EQ(Get(91).value, on);
        EXPECT_EQ(Get(91).state, kQruiValue);
        for (uint16_t i : {a, b}) EXPECT_EQ((layout.current.objects[i].flags & 0x10) != 0, on == 1) << i;
    }
    EXPECT_EQ(layout.current.objects[a].flags & 0xF, 0x5) << "the sides stay";
    for (intptr_t inside : {0, 1}) {
        Set(22, inside);
        EXPECT_EQ(Get(22).value, inside);
        // Inside is the cleared state of bit 0x2 in the 32-bit flags, so 1 must find the bit off.
        for (uint16_t i : {a, b}) EXPECT_EQ((layout.current.objects[i].flags32 & 0x2) == 0, inside == 1) << i;
    }
    // The second object now differs in both flags from the first, which has ruled lines and the
    // label inside.
    layout.current.objects[b].flags &= static_cast<uint16_t>(~0x10);
    layout.current.objects[b].flags32 |= 0x2;
    Track();
    EXPECT_EQ(Get(91).state, kQruiMixed);
    EXPECT_EQ(Get(22).state, kQruiMixed);

    // A calculated field alone: no entry cannot apply, and it has no macros.
    layout.current.objects[a].selected = layout.current.objects[b].selected = 0;
    // Table number 0x7FFF marks the id of a calculated field.
    add(MakeFieldId(0x7FFF, 1), 2000);
    Track();
    const QruiValueRecord noEntry = Get(95);
    EXPECT_EQ(noEntry.state, kQruiNoValue);
    // The value says 1, no entry, although the state says there is no value to change.
    EXPECT_EQ(noEntry.value, 1);
    EXPECT_EQ(Get(111).state, kQruiNoValue);
}

// A new field defined from the Propbox is bound when it suits the object;
// an object without a field asks once more after a Cancel.
TEST_F(PropboxFieldObjects, ANewFieldIsBoundWhenItSuitsTheObject) {
    const uint16_t photos = fieldtest::AddTable(doc_, "Photos");
    // Type 6 is the picture type, which a text field object cannot show.
    fieldtest::SetFields(doc_->tables[photos - 1], {{"Photo", 6}});
    std::vector<std::pair<uint32_t, uint16_t>> asked;
    std::vector<uint32_t> answers;
    // Notes the field and the table it is asked for and gives the next prepared answer, or 0 for a
    // cancelled dialog when none is left. It refers to locals, so it is removed at the end.
    pbx::SetNewFieldDefiner([&](uint32_t field, uint16_t table) {
        asked.emplace_back(field, table);
        const uint32_t answer = answers.empty() ? 0 : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return answer;
    });
    const uint16_t a = AddField(kind_, 0);
    Track();
    EXPECT_EQ(Get(6).state, kQruiValue);
    struct Case {
        uint32_t before;
        std::vector<uint32_t> answers;
        size_t asks;
        uint32_t after;
    } cases[] = {
        {kind_, {age_}, 1, age_},                                    // defined and bound
        {kind_, {MakeFieldId(photos, 1)}, 1, kind_},                 // a picture does not fit
        {kind_, {0}, 1, kind_},                                      // cancelled
        {kNoFieldId, {0, owner_}, 2, owner_},                        // no field: asked again
        {kNoFieldId, {0, 0}, 2, kNoFieldId},                         // a second Cancel leaves
    };
    for (const Case& c : cases) {
        // The binding is put into the data block directly, so each row starts from the state it
        // names.
        FldData(&layout.current.objects[a])->field = c.before;
        asked.clear();
        answers = c.answers;
        EXPECT_EQ(Set(6, 0), kQruiValue);
        EXPECT_EQ(asked.size(), c.asks) << c.before;
        EXPECT_EQ(FldData(&layout.current.objects[a])->field, c.after) << c.before;
    }
    FldData(&layout.current.objects[a])->field = kind_;
    asked.clear();
    answers = {age_};
    Set(6, 0);
    ASSERT_EQ(asked.size(), 1u);
    // The definer is told the bound field and its table, so the new field can be offered for the
    // same table.
    EXPECT_EQ(asked[0], (std::pair<uint32_t, uint16_t>{kind_, FieldIdTable(kind_)})) << "the bound field's table";

    // Several objects: nothing is asked.
    AddField(owner_, 1000);
    Track();
    EXPECT_EQ(Get(6).state, kQruiNoValue);
    asked.clear();
    Set(6, 0);
    EXPECT_TRUE(asked.empty());
    pbx::SetNewFieldDefiner(nullptr);
}

// The label colour goes to every selected label and reads back from them;
// the target switch names the field.
TEST_F(PropboxFieldObjects, LabelColourAndTheObjectEntryFollowTheFields) {
    const uint16_t a = AddField(kind_, 0), b = AddField(owner_, 1000);
    Track();
    // The value's colour is kept before the change, to show that setting the label's colour leaves
    // it alone.
    const uint32_t valueText = layout.current.objects[a].style.textColour;
    Set(47, 5);
    EXPECT_EQ(Get(47).value, 5);
    EXPECT_EQ(Get(47).state, kQruiValue);
    for (uint16_t i : {a, b}) EXPECT_EQ(FldData(&layout.current.objects[i])->labelStyle.textColour, pbx::PbxIndexToColor(5));
    EXPECT_EQ(layout.current.objects[a].style.textColour, valueText) << "the value's text keeps its colour";
    Set(47, -2);
    EXPECT_EQ(Get(47).value, 5) << "no colour chosen: nothing changes";
    // One label gets another colour directly, and after the tracking the property has no common
    // value.
    FldData(&layout.current.objects[b])->labelStyle.textColour = pbx::PbxIndexToColor(9);
    Track();
    EXPECT_EQ(Get(47).state, kQruiMixed);

    layout.current.objects[b].selected = 0;
    Track();
    const auto entries = Choices(pbx::kPropTargetSwitch);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (std::pair<std::string, int32_t>{"Field: Kind", 2}));
    EXPECT_EQ(entries[1].second, 16);
    EXPECT_EQ(Get(pbx::kPropTargetSwitch).value, 2);
    layout.current.objects[a].selected = 0;
    AddField(MakeFieldId(0x7FFF, 1), 2000);
    Track();
    // Only the start of the entry is compared, because the name after it is not known to the test.
    EXPECT_EQ(Choices(pbx::kPropTargetSwitch)[0].first.rfind("Calculated field: ", 0), 0u);
}

namespace {

// Parts and bands of the body with the active one shown in the Propbox.
class PropboxParts : public PropboxTarget {
protected:
    void SetUp() override {
        PropboxTarget::SetUp();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        PropboxTarget::TearDown();
    }
    // A band of the body; its code.
    uint16_t AddBand(uint16_t flags, uint32_t breakValue, int32_t size = 400) {
        BandEntry band;
        BandInit(&band);
        band.flags = flags;
        band.breakValue = breakValue;
        band.size = size;
        PartRef ref{kPartPanel, layout.root};
        EXPECT_EQ(PartInsertBand(&layout, &ref, &band), 1);
        return ref.code;
    }
    // The order matters: the parts are recalculated so the band has an index, the index is made
    // active, and only then is the target tracked.
    void Activate(uint16_t code) {
        LayoutRecalcParts(&layout, kViewModeDesign);
        const int index = LayoutPartIndexOf(&layout, PartRef{code, layout.root});
        ASSERT_GT(index, 0);
        LayoutSetActivePart(&layout, index, true);
        Track();
        ASSERT_EQ(pbx::Target().kind, pbx::kTargetPart);
        Get(pbx::kPropPanelCode);
    }
    // Returns a pointer into the body's band array, or null when no band has the code. The tests
    // fetch it again after a change that may rebuild the array.
    BandEntry* Band(uint16_t code) {
        for (int i = 0; i < layout.root->bandCount; ++i)
            if (layout.root->bands[i].code == code) return &layout.root->bands[i];
        return nullptr;
    }
};

// The band starts as one that breaks after three records. Property 60 chooses the kind of break
// and 62 the count.
TEST_F(PropboxParts, BreakKindsCountsAndPanelCodes) {
    layout.kind = kKindReport;
    const uint16_t code = AddBand(0x1 | kBandTop, 3);
    Activate(code);
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 52);
    EXPECT_EQ(Get(60).value, 61);
    EXPECT_EQ(Get(62).value, 3);
    struct Step {
        uint16_t id;
        intptr_t value;
        uint16_t wantKind;
        uint32_t wantBreak;
    };
    // The steps build on one another. Going back to kind 61 gives the count 5, not the 3 from the
    // beginning. A count of 0 leaves the 5 in place, and 9 replaces it.
    const Step steps[] = {
        {60, 64, views::kBandBreakField, 0x10001},  // no field list: none listed
        {60, 64, views::kBandBreakField, 0x10001},  // the same kind keeps the value
        {60, 63, views::kBandGrandSummary, 0},      // the main table (none here)
        {60, 61, 0x1, 5},
        {62, 0, 0x1, 5},                            // refused
        {62, 9, 0x1, 9},
    };
    for (const Step& s : steps) {
        Set(s.id, s.value);
        EXPECT_EQ(Band(code)->flags & 0x7, s.wantKind) << s.id << "=" << s.value;
        EXPECT_EQ(Band(code)->breakValue, s.wantBreak) << s.id << "=" << s.value;
    }
    // The same body has panel 53 in a report and 50 in a form. The kind of the layout is read at
    // the request, without a new Track.
    Activate(kPartPanel);
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 53) << "a report's body without a field break";
    layout.kind = kKindForm;
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 50);
}

// The low byte of the body's kind is the number of repetitions. A change of it scales the height,
// so a single repetition keeps its size.
TEST_F(PropboxParts, RepetitionsScaleThePartAndOutOfRangeIsRefused) {
    layout.root->kind = (layout.root->kind & ~0xFFu) | 2;
    Activate(kPartPanel);
    const int32_t top = layout.root->rect.top;
    const int32_t height = layout.root->rect.bottom - top;
    EXPECT_EQ(Get(11).value, 2);
    Set(11, 4);
    // 4 / 2 = 2, so the part becomes twice as high, with the top edge in its place.
    EXPECT_EQ(layout.root->rect.bottom - top, 2 * height) << "2 to 4 doubles the height";
    EXPECT_EQ(layout.root->kind & 0xFF, 4u);
    std::vector<int> refused;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs&) { refused.push_back(id); });
    // 31 is past the limit. The set brings message 32779 and leaves the number at 4.
    Set(11, 31);
    app::SetMessageObserver(nullptr);
    EXPECT_EQ(refused, (std::vector<int>{32779}));
    EXPECT_EQ(layout.root->kind & 0xFF, 4u);
}

// A summary line at the left becomes a heading line at the top and then moves below the records.
// The band is looked up by its code after each step, since its place among the bands may change.
TEST_F(PropboxParts, AHeadingLineTakesTheFontsLineAndAPositionKeepsTheHeading) {
    layout.kind = kKindReport;
    // The height of 2000 units is far from that of one line of text, so the new size below cannot
    // be the old one.
    const uint16_t code = AddBand(kBandGrandSummary | kBandLeft, 1, 2000);
    Activate(code);
    EXPECT_EQ(Get(70).value, 0);
    Set(70, 1);
    BandEntry* band = Band(code);
    ASSERT_NE(band, nullptr) << "the band keeps its code";
    EXPECT_EQ(band->flags & views::kBandLevelMask, views::kBandTop);
    // The expected height is worked out from the dialog font's own metrics, so the test does not
    // depend on the font installed.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The text height plus 160, times 16. A font 13 high gives (13 + 160) * 16 = 2768.
    EXPECT_EQ(band->size, (metrics.tmHeight + 160) * 16);
    Set(65, 67);
    band = Band(code);
    ASSERT_NE(band, nullptr);
    // The level has gone to the bottom and a second bit remembers that this was made from a
    // heading. That bit is why property 70 still reads 1.
    EXPECT_EQ(band->flags & (views::kBandLevelMask | views::kBandMadeTrailing),
              views::kBandBottom | views::kBandMadeTrailing)
        << "a summary line after the records is a bottom line";
    EXPECT_EQ(Get(65).value, 67);
    EXPECT_EQ(Get(70).value, 1);
}

TEST_F(PropboxParts, DroppingTheOrderAndColourBringsSides) {
    Activate(kPartPanel);
    // Any block will do as an order here: property 85 only asks whether there is one, and the set
    // of 0 drops it.
    layout.root->sortOrder = GlobalAlloc(GMEM_MOVEABLE, 16);
    layout.root->frameFlags = 0;
    EXPECT_EQ(Get(85).value, 1);
    Set(85, 0);
    EXPECT_EQ(layout.root->sortOrder, nullptr);
    EXPECT_EQ(Get(85).value, 0);
    Set(770, pbx::kNoColourIndex);
    EXPECT_EQ(layout.root->frameFlags & 0xF, 0) << "no colour brings no sides";
    // The body has no side bits, so a line colour would not be seen. The set turns on all four
    // with it.
    Set(770, 5);
    EXPECT_EQ(layout.root->frameFlags & 0xF, 0xF) << "a colour without sides turns all four on";
}

}  // namespace

namespace {

// The view in the Propbox with nothing selected and no part active.
using PropboxView = PropboxParts;

// The page is 12 by 11 inches and the body leaves one inch at each side, at 23040 units an inch.
// The header lies at the top of the body and has to move with it.
TEST_F(PropboxView, MarginsAreMeasurementTextsAndMoveThePageBody) {
    layout.page = LRect{0, 0, 12 * 23040, 11 * 23040};
    layout.content = LRect{23040, 23040, 11 * 23040, 10 * 23040};
    layout.areas[0] = LRect{23040, 23040, 11 * 23040, 23040 + 4000};
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetView);
    // The expected texts are made by the same function that shows a length, so the test does not
    // fix a unit or a number of decimals.
    char inch[64] = {}, half[64] = {};
    pbx::MeasureText(23040, inch, sizeof inch);
    pbx::MeasureText(11520, half, sizeof half);
    for (uint16_t id : {103, 104, 105, 106}) EXPECT_EQ(Text(id), inch) << id;
    Set(105, reinterpret_cast<intptr_t>(half));
    // The top margin goes from one inch to half an inch, so both edges move from 23040 to 11520.
    EXPECT_EQ(layout.content.top, 11520) << "the top margin moved the body";
    EXPECT_EQ(layout.areas[0].top, 11520) << "and the header with it";
    EXPECT_EQ(Text(105), half);
    Set(103, reinterpret_cast<intptr_t>("not a length"));
    EXPECT_EQ(layout.content.left, 23040);
    // A bottom margin of 11 inches is the full height of the page. It is refused with 0, as is a
    // side that does not exist.
    EXPECT_EQ(pbx::LayoutSetMargin(&layout, pbx::kMarginBottom, 11 * 23040), 0) << "no body would be left";
    EXPECT_EQ(pbx::LayoutSetMargin(&layout, 182, 0), 0);
    // A margin of 0 is allowed, and the body then ends at the page's edge.
    EXPECT_EQ(pbx::LayoutSetMargin(&layout, pbx::kMarginRight, 0), 1);
    EXPECT_EQ(layout.content.right, layout.page.right);
}

// The name is trimmed before it is compared. " People " is therefore the present name, and the
// change counter must not move.
TEST_F(PropboxView, TheNameItsOwnNameAndTheOptionBit) {
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetView);
    EXPECT_EQ(Text(18688), "People");
    const uint32_t changes = layout.changeCount;
    Set(18688, reinterpret_cast<intptr_t>(" People "));
    EXPECT_EQ(layout.changeCount, changes) << "its own name changes nothing";
    Set(18688, reinterpret_cast<intptr_t>("  Staff "));
    EXPECT_STREQ(layout.name, "Staff");
    // Only blanks are left after trimming to nothing, so the name set before stays.
    Set(18688, reinterpret_cast<intptr_t>("   "));
    EXPECT_STREQ(layout.name, "Staff") << "an empty name is not taken";
    Set(21, 1);
    // Property 21 is one bit of the layout's options.
    EXPECT_EQ(layout.options & kLayoutOptNewForm, kLayoutOptNewForm);
    EXPECT_EQ(Get(21).value, 1);
}

}  // namespace

namespace {

// Layout > Add Band (4506) runs the band dialog; its band becomes the
// active part the Propbox shows.
TEST_F(PropboxView, AddBandDefinesTheBandInTheBandDialog) {
    EXPECT_TRUE(app::CommandHasHandler(views::kCmdAddBand));
    layout.kind = kKindReport;
    // The layout's command calls whatever band dialog is installed. The Propbox's own is put in
    // for this call and taken out afterwards.
    views::InstallBandDialog(&pbx::BandDlgRunForCurrentView);
    platform::AnswerDialog(IDD_BAND, {platform::DialogStep::Check(IDC_BAND_EVERY, BST_CHECKED),
                                      platform::DialogStep::Run([](HWND d) {
                                          // The notification is sent along so that the dialog is
                                          // sure to take up the count before OK.
                                          SetDlgItemTextA(d, IDC_BAND_COUNT, "3");
                                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_BAND_COUNT, EN_CHANGE), 0);
                                      }),
                                      platform::DialogStep::Press(IDOK)});
    const uint16_t code = views::LayoutAddBandWithDialog(&layout, false);
    views::InstallBandDialog(nullptr);
    ASSERT_NE(code, 0);
    const BandEntry* band = Band(code);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->flags & 0x7, 0x1) << "every n records";
    // The count is in the low word of the break value, so the rest is masked off.
    EXPECT_EQ(band->breakValue & 0xFFFF, 3u);
    // No Activate is called: adding the band has already made it the active part, and tracking is
    // enough to show it.
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetPart);
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 52);
    EXPECT_EQ(Get(62).value, 3);
}

}  // namespace

namespace {

// The switch between the object and the view works through the selection: going to the view
// deselects, and going back selects the object that was shown. The layout keeps its objects
// throughout.
TEST_F(PropboxView, SwitchingBackReselectsTheObjectShownBefore) {
    const uint16_t rect = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetObject);
    Set(pbx::kPropTargetSwitch, pbx::kTargetView);
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetView);
    EXPECT_FALSE(layout.current.objects[rect].selected);
    // Choosing the view while it is the target must not count as a step back to the rectangle.
    Set(pbx::kPropTargetSwitch, pbx::kTargetView);
    Track();
    EXPECT_EQ(pbx::Target().kind, pbx::kTargetView) << "the view itself: nothing";
    Set(pbx::kPropTargetSwitch, pbx::kTargetObject);
    Track();
    EXPECT_TRUE(layout.current.objects[rect].selected);
    EXPECT_EQ(pbx::Target().kind, pbx::kTargetObject);
    EXPECT_EQ(pbx::Target().index, rect);
}

}  // namespace

namespace {

// The view's switch offers the target shown before it under that target's
// own entry: one object always, a part only in a design without data, and
// several objects never; going back to a part makes that part active again.
TEST_F(PropboxView, TheViewsSwitchOffersTheTargetShownBeforeIt) {
    using Items = std::vector<std::pair<std::string, int32_t>>;
    // The view's entry is always the last one of the lists compared here, with the value 16.
    const std::string viewEntry = "Form: People";
    const uint16_t rect = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    Track();
    ASSERT_EQ(Choices(pbx::kPropTargetSwitch), (Items{{"Rectangle", 2}, {viewEntry, 16}}));
    Set(pbx::kPropTargetSwitch, pbx::kTargetView);
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetView);
    // The list looks the same as before the switch, but the target is now the view and the
    // rectangle's entry stands for the way back.
    EXPECT_EQ(Choices(pbx::kPropTargetSwitch), (Items{{"Rectangle", 2}, {viewEntry, 16}}));
    Set(pbx::kPropTargetSwitch, pbx::kTargetObject);
    Track();
    EXPECT_EQ(pbx::Target().index, rect);

    // Several objects: the view alone, and nothing to go back to.
    Add<kObjRect>(LRect{3200, 0, 4800, 1600});
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetSeveral);
    // Leaving a selection of several objects keeps nothing to return to, so the view's list is
    // down to its own entry.
    Set(pbx::kPropTargetSwitch, pbx::kTargetView);
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetView);
    EXPECT_EQ(Choices(pbx::kPropTargetSwitch), (Items{{viewEntry, 16}}));
    Set(pbx::kPropTargetSwitch, pbx::kTargetSeveral);
    Track();
    EXPECT_EQ(pbx::Target().kind, pbx::kTargetView) << "the previous target was forgotten";

    // The body: the switch to the view leaves it; back to it only while
    // the design shows no data.
    LayoutRecalcParts(&layout, kViewModeDesign);
    const int body = LayoutPartIndexOf(&layout, PartRef{kPartPanel, layout.root});
    // The same steps run with and without data in the view. The step to the view works in both,
    // and only the way back differs.
    for (const bool blank : {false, true}) {
        SCOPED_TRACE(blank ? "blank layout" : "with data");
        view.options = blank ? kViewOptBlankLayout : 0;
        LayoutSetActivePart(&layout, body, true);
        Track();
        ASSERT_EQ(pbx::Target().kind, pbx::kTargetPart);
        // The index of the part is kept, because coming back has to make the same part active and
        // not just some part.
        const uint16_t active = layout.activePart;
        const auto own = Choices(pbx::kPropTargetSwitch);
        ASSERT_EQ(own.size(), 2u);
        Set(pbx::kPropTargetSwitch, pbx::kTargetView);
        Track();
        ASSERT_EQ(pbx::Target().kind, pbx::kTargetView) << "the part steps back";
        EXPECT_EQ(layout.activePart, 0);
        if (!blank) {
            EXPECT_EQ(Choices(pbx::kPropTargetSwitch), (Items{{viewEntry, 16}}));
            continue;
        }
        // The part's entry has the same text as in its own list, with the value 8.
        EXPECT_EQ(Choices(pbx::kPropTargetSwitch), (Items{{own[0].first, 8}, {viewEntry, 16}}));
        Set(pbx::kPropTargetSwitch, pbx::kTargetPart);
        Track();
        EXPECT_EQ(pbx::Target().kind, pbx::kTargetPart);
        EXPECT_EQ(layout.activePart, active) << "the same part again";
    }
    view.options = 0;
}

// The layout stores the columns after the first, so three columns are kept as 2 and a plain report
// reads 1.
TEST_F(PropboxView, AReportHasOneToTenColumns) {
    layout.kind = kKindReport;
    Track();
    EXPECT_EQ(Get(170).value, 1);
    Set(170, 3);
    EXPECT_EQ(layout.repeatColumns, 2);
    EXPECT_EQ(Get(170).value, 3);
    std::vector<int> refused;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs&) { refused.push_back(id); });
    Set(170, 11);
    Set(170, 0);
    app::SetMessageObserver(nullptr);
    // Both 11 and 0 lie outside 1 to 10. Each brings the message once, and the two stored before
    // stay.
    EXPECT_EQ(refused, (std::vector<int>{32775, 32775}));
    EXPECT_EQ(layout.repeatColumns, 2);
}

}  // namespace

namespace {

// Here the body's line is the view's default. The colour, the pattern and the sides depend on one
// another as they do for a part and for a rectangle.
TEST_F(PropboxView, TheDefaultLineBringsItsSides) {
    layout.root->frameFlags = 0;
    Track();
    EXPECT_EQ(Get(50).value, 8) << "no sides: no line";
    Set(770, 5);
    EXPECT_EQ(layout.root->frameFlags & 0xF, 0xF) << "a line colour without sides turns all four on";
    EXPECT_EQ(Get(770).value, 5);
    // Choice 8 takes the sides away, so the colour set next starts from a body without sides
    // again.
    Set(50, 8);
    EXPECT_EQ(layout.root->frameFlags & 0xF, 0);
    Set(770, pbx::kNoColourIndex);
    EXPECT_EQ(layout.root->frameFlags & 0xF, 0) << "no colour brings no sides";
    Set(50, 3);
    // A pattern brings all four sides too, not only a colour.
    EXPECT_EQ(layout.root->frameFlags & 0xF, 0xF);
    EXPECT_EQ(Get(50).value, 3);
    Set(1025, 7);
    EXPECT_EQ(Get(1025).value, 7);
}

}  // namespace

namespace {

// The script side of a view or band rename.
class RenameRecorder : public app::ScriptHostServices {
public:
    void ScrRenameObject(DocumentRecord*, const char* oldName, const char* newName) override {
        renames.emplace_back(oldName, newName);
    }
    std::vector<std::pair<std::string, std::string>> renames;
};

// Bands and parts of one layout share a set of names. The test gives names to two bands and the
// body and checks which are refused: one that is taken, one that is too long, and the target's
// own.
TEST_F(PropboxParts, ABandOrPartIsNamedOnceInTheLayoutAndTheSwitchNamesIt) {
    layout.kind = kKindReport;
    const uint16_t first = AddBand(0x1 | kBandTop, 3), second = AddBand(0x1 | kBandBottom, 4);
    RenameRecorder script;
    app::Neighbours n = app::Neighbour();
    n.script = &script;
    app::InstallNeighbours(n);
    Activate(first);
    uint16_t state = 0;
    // No name is shown as a single blank with a value, unlike the names of several objects, which
    // give no value.
    EXPECT_EQ(Text(191, &state), " ") << "no name shows a blank";
    Set(191, reinterpret_cast<intptr_t>("  Totals "));
    ASSERT_NE(Band(first)->text, nullptr);
    // The blanks at both ends are gone before the name is stored.
    EXPECT_STREQ(Band(first)->text, "Totals");
    EXPECT_EQ(Text(191), "Totals");
    Set(191, reinterpret_cast<intptr_t>("Totals"));
    // The old name of a band without one is passed on as an empty text. A second entry would mean
    // that typing the same name was taken for a rename.
    EXPECT_EQ(script.renames, (std::vector<std::pair<std::string, std::string>>{{"", "Totals"}}))
        << "its own name again renames nothing";

    Activate(second);
    // The comparison with other names does not tell capitals from small letters, so TOTALS counts
    // as Totals.
    Set(191, reinterpret_cast<intptr_t>("TOTALS"));
    EXPECT_EQ(Band(second)->text, nullptr) << "a name another band has is not taken";
    // 300 characters are more than a band's name may have. The whole name is refused and not cut.
    const std::string tooLong(300, 'x');
    Set(191, reinterpret_cast<intptr_t>(tooLong.c_str()));
    EXPECT_EQ(Band(second)->text, nullptr) << "a name past the band's block is not taken";
    Set(191, reinterpret_cast<intptr_t>("Body"));
    EXPECT_STREQ(Band(second)->text, "Body");

    const auto bandEntries = Choices(pbx::kPropTargetSwitch);
    ASSERT_EQ(bandEntries.size(), 2u);
    // The switch entry names the kind of part and not the name given to it: the band named Body is
    // still listed as Band.
    EXPECT_EQ(bandEntries[0], (std::pair<std::string, int32_t>{"Band", 8}));
    EXPECT_EQ(bandEntries[1], (std::pair<std::string, int32_t>{"Report: People", 16}));
    Activate(kPartPanel);
    EXPECT_EQ(Choices(pbx::kPropTargetSwitch)[0], (std::pair<std::string, int32_t>{"Body", 8}));
    Set(191, reinterpret_cast<intptr_t>("Body"));
    // The body cannot take the name, as the second band has it. The switch entry "Body" above
    // comes from the kind of the part.
    EXPECT_EQ(layout.root->text, nullptr) << "the band already goes by that name";
    // The band's break is changed directly and the body's entry is asked for again without a new
    // Track.
    Band(second)->flags = static_cast<uint16_t>(kBandBreakField | kBandBottom);
    EXPECT_EQ(Choices(pbx::kPropTargetSwitch)[0].first, "Repeating panel") << "a body breaking on a field";
    // The recorder is a local, so the fixture's saved neighbours are put back before it is
    // destroyed.
    app::InstallNeighbours(saved_);
}

// The sort dialog: OK with a one-part list (ascending or not), or Cancel.
class PartSortChooser : public app::DialogKitServices {
public:
    INT_PTR FldListDialogRun(int, int mode, uint16_t, const ExpressionList* start, ExpressionList** chosen) override {
        modes.push_back(mode);
        hadStart = start != nullptr;
        // On Cancel the output is not touched, so a caller must go by the result and not by the
        // list.
        if (!accept) return IDCANCEL;
        exprCreateS(chosen);
        const uint8_t code[] = {0};
        // The flag for ascending is the one thing a test varies. Two runs with the same flag give
        // equal lists, and another value gives a different one.
        exprAddS(code, sizeof code, 1, 10, ascending, chosen);
        return IDOK;
    }
    bool accept = true, hadStart = false;
    uint32_t ascending = 1;
    std::vector<int> modes;
};

// Properties 86 and 85 both lead to the dialog. The handle of the stored order is compared,
// because a block that is kept shows that an equal list was noticed.
TEST_F(PropboxParts, ThePartsSortOrderIsEditedAndKeptWhenUnchangedOrCancelled) {
    PartSortChooser kit;
    app::Neighbours n = app::Neighbour();
    n.dialogs = &kit;
    app::InstallNeighbours(n);
    Activate(kPartPanel);
    EXPECT_EQ(Get(85).value, 0);
    Set(86, 0);
    ASSERT_NE(layout.root->sortOrder, nullptr) << "a new order is stored";
    EXPECT_EQ(kit.modes, (std::vector<int>{3}));
    EXPECT_FALSE(kit.hadStart);
    EXPECT_EQ(Get(85).value, 1);
    // The first order's handle. It is compared after OK with the same order, after Cancel and
    // after OK with a changed order.
    const HGLOBAL first = layout.root->sortOrder;
    Set(86, 0);
    EXPECT_TRUE(kit.hadStart) << "the dialog starts from the part's order";
    EXPECT_EQ(layout.root->sortOrder, first) << "the same order again keeps the old block";
    kit.accept = false;
    // The changed direction is set while the dialog still cancels. The next accepted run then
    // brings the new list.
    kit.ascending = 0;
    Set(85, 1);
    EXPECT_EQ(layout.root->sortOrder, first) << "cancelled";
    kit.accept = true;
    Set(85, 1);
    ASSERT_NE(layout.root->sortOrder, first) << "a changed order replaces the old";
    const auto* list = static_cast<const ExpressionList*>(GlobalLock(layout.root->sortOrder));
    // The stored block is an expression list of its own and can be read by locking the handle.
    EXPECT_EQ(exprCountS(list), 1u);
    GlobalUnlock(layout.root->sortOrder);
    Set(85, 0);
    EXPECT_EQ(layout.root->sortOrder, nullptr);
    // The chooser is a local and must not stay installed.
    app::InstallNeighbours(saved_);
}

// The same property is asked of a band and of the view, whose style is the body's. A missing style
// reads -2 in the Propbox but is index -1 in the record.
TEST_F(PropboxParts, StylesOfABandAndTheViewShowNoneAsMinusTwo) {
    layout.kind = kKindReport;
    const uint16_t code = AddBand(0x1 | kBandTop, 3);
    Activate(code);
    EXPECT_EQ(Get(141).value, -2);
    Band(code)->styleRef = views::StyleRef{3, 1};
    // Kind 1 in the high word and index 3 below it make 65539.
    EXPECT_EQ(Get(141).value, (1 << 16) | 3);
    Set(141, -2);
    EXPECT_EQ(Band(code)->styleRef.index, -1) << "none clears the band's style";
    EXPECT_EQ(Get(140).state, kQruiNoValue);
    // Clearing the active part directly turns the target back to the view at the next Track.
    layout.activePart = 0;
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetView);
    layout.root->styleRef = views::StyleRef{2, 1};
    EXPECT_EQ(Get(141).value, (1 << 16) | 2);
    Set(141, -2);
    EXPECT_EQ(Get(141).value, -2);
}

// The kinds' own properties, then the common ones.
TEST_F(PropboxView, FormOptionsReportVariantAndMacros) {
    layout.kind = kKindForm;
    Track();
    EXPECT_EQ(Get(24).state, kQruiMixed) << "24 is shown only with 23";
    struct Case {
        uint16_t kind, id;
        intptr_t value;
        uint32_t wantOptions;
        uint16_t wantKindBits;
    };
    // The rows add up: the option bits go 0x10, 0x50, 0x40, and the last three rows concern a
    // report and leave them at 0x40.
    const Case cases[] = {
        {kKindForm, 23, 1, 0x10, 0},
        {kKindForm, 24, 1, 0x50, 0},
        {kKindForm, 23, 0, 0x40, 0},
        {kKindReport, 20, 1, 0x40, 0x1},
        {kKindReport, 23, 1, 0x40, 0x1},  // not a report's: nothing
        {kKindReport, 20, 0, 0x40, 0},
    };
    for (const Case& c : cases) {
        // The kind is replaced but its two low bits are carried over, because the report's variant
        // is kept there.
        layout.kind = static_cast<uint16_t>(c.kind | (layout.kind & 0x3));
        // Before the variant is turned off, bit 0x2 is set as well. The expected 0 then shows that
        // both low bits are cleared and not just the first.
        if (c.id == 20 && c.value == 0) layout.kind |= 0x2;
        Track();
        Set(c.id, c.value);
        EXPECT_EQ(layout.options & 0x50, c.wantOptions) << c.id << "=" << c.value;
        EXPECT_EQ(layout.kind & 0x3, c.wantKindBits) << c.id << "=" << c.value;
        // A report has no property 23, so its value is not compared there.
        if (c.id != 23 || c.kind == kKindForm) {
            EXPECT_EQ(Get(c.id).value, c.value) << c.id;
        }
    }
    EXPECT_EQ(Get(111).state, kQruiNoValue) << "no macros in the document";

    // The default line's width: a choice of the table, only for the plain pattern.
    layout.defaultStyle.lineKind = 0;
    layout.defaultStyle.lineWidth = 300;
    // The table holds 160 as entry 1 and 320 as entry 2. A width of 300 lies between them and
    // shows as 2.
    EXPECT_EQ(Get(768).value, 2) << "the first entry not below the width";
    layout.defaultStyle.lineWidth = 5000;
    // No entry is as wide as 5000, so there is none to show. A set still works from this state.
    EXPECT_EQ(Get(768).state, kQruiMixed) << "wider than every entry";
    Set(768, 4);
    EXPECT_EQ(layout.defaultStyle.lineWidth, 960);
    Set(768, 10);
    EXPECT_EQ(layout.defaultStyle.lineWidth, 960) << "past the table: refused";
    layout.defaultStyle.lineKind = 3;
    // With another pattern than the plain one the width has no meaning and no value.
    EXPECT_EQ(Get(768).state, kQruiNoValue);

    Set(18436, 1);
    EXPECT_EQ(layout.kind & 0x2000, 0x2000) << "hidden from the view list";
    EXPECT_EQ(Get(18436).value, 1);
    // The flag 0x2000 shares the word with the kind, so the kind is checked through its mask.
    EXPECT_EQ(layout.kind & kLayoutKindMask, kKindReport) << "the kind itself stays";
    Set(18436, 0);
    EXPECT_EQ(layout.kind & 0x2000, 0);
}

TEST_F(PropboxView, TheCustomMenuSetIsChosenByIndexFromTheProgramsAndTheDocuments) {
    Track();
    // The list has at least the program's own two sets. The second is chosen, so that its index 1
    // cannot be mistaken for a default.
    const auto sets = Choices(150);
    ASSERT_GE(sets.size(), 2u) << "the program's standard and reduced sets";
    EXPECT_EQ(Get(150).state, kQruiNoValue) << "the view names no set";
    Set(150, sets[1].second);
    ASSERT_NE(layout.menuName, nullptr);
    // The layout keeps the set's name and not its index. The index is found again from the name at
    // the next get.
    EXPECT_EQ(layout.menuName, sets[1].first);
    EXPECT_EQ(Get(150).value, 1);
    // The number of sets is the first index past the list, and the name stays as it was.
    Set(150, static_cast<intptr_t>(sets.size()));
    EXPECT_EQ(layout.menuName, sets[1].first) << "past the list: nothing";
    // The name is a heap block, freed here because the layout of the fixture goes on to other
    // tests' teardown with the pointer cleared.
    std::free(layout.menuName);
    layout.menuName = nullptr;

    // The linked view is chosen among the document's views.
    auto doc = std::make_unique<DocumentRecord>();
    app::AHandleList list;
    doc->viewList = &list;
    DocumentRecord* const ownDocument = layout.document;
    layout.document = doc.get();
    HGLOBAL sheet = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(LayoutRecord));
    ASSERT_NE(sheet, nullptr);
    // The record is constructed in place inside the zeroed block, so that its members have their
    // initial values before the name is written.
    auto* record = new (GlobalLock(sheet)) LayoutRecord;
    std::strcpy(record->name, "Sheet");
    GlobalUnlock(sheet);
    list.AddTail(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sheet)));
    const auto views = Choices(262);
    EXPECT_EQ(views, (std::vector<std::pair<std::string, int32_t>>{{"Sheet", 0}}));
    EXPECT_EQ(Get(262).state, kQruiNoValue) << "no linked view";
    Set(262, 0);
    ASSERT_NE(layout.worksheetName, nullptr);
    EXPECT_STREQ(layout.worksheetName, "Sheet");
    EXPECT_EQ(Get(262).value, 0);
    Set(262, 1);
    // One view is listed, so 1 is past the end and the name stays.
    EXPECT_STREQ(layout.worksheetName, "Sheet") << "past the list: nothing";
    std::free(layout.worksheetName);
    layout.worksheetName = nullptr;
    layout.document = ownDocument;
    GlobalFree(sheet);
}

}  // namespace

namespace {

using platform::DialogStep;

// Compares the four edges, for use in expectations on a whole rectangle.
bool SameRect(const LRect& a, const LRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The setup dialog with the assistants' label page, answered on a headless
// display; lengths are shown in inches.
class PropboxLabelSetup : public PropboxParts {
protected:
    void SetUp() override {
        PropboxParts::SetUp();
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        AfxSetResourceHandle(app::App().resources);
        savedMeasurement_ = app::Locale().measurement;
        // The measurement setting decides the unit of the shown lengths, 1 for inches here. The
        // old one is put back in TearDown.
        app::Locale().measurement = 1;
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
        // The page-given flag marks the tractor feed. Two repeated columns are three across.
        layout.kind = kKindLabels | kKindPageGiven;
        layout.repeatColumns = 2;
        // 2.625 inches are 60480 units. The column gap of 2880 is an eighth of an inch, so a
        // column takes 63360.
        layout.labelSize[0] = 2625 * 23040 / 1000;  // 2.625 x 1 inch
        layout.labelSize[1] = 23040;
        layout.labelGaps[0] = 2880, layout.labelGaps[1] = 0;
        // Tractor feed: the paper is the block of 3 x 10 labels, half an
        // inch in from the feed's edge.
        const int32_t left = 11520 + 3200, right = left + 3 * (layout.labelSize[0] + 2880);
        layout.page = LRect{left, 0, right, 10 * 23040};
        layout.content = LRect{left, 0, right - 2880, 10 * 23040};
        layout.printable = layout.page;
        Track();
    }
    void TearDown() override {
        app::SetMessageObserver(nullptr);
        app::Locale().measurement = savedMeasurement_;
        AfxSetResourceHandle(nullptr);
        PropboxParts::TearDown();
    }
    // The label page inside the setup dialog.
    static HWND Page(HWND dialog) {
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (GetDlgItem(c, asst::kIdLabelAcross)) return c;
        return nullptr;
    }
    static std::string Text(HWND dialog, int id) {
        char text[64] = {};
        GetDlgItemTextA(Page(dialog), id, text, sizeof text);
        return text;
    }
    // Reads a length control in thousandths of an inch through the program's own parser, so the
    // comparison does not depend on the unit's spelling. A text that is no length gives -1.
    static int32_t Thousandths(HWND dialog, int id) {
        bool error = false;
        const int32_t v = fields::ParseMeasurement(Text(dialog, id).c_str(), fields::kUnitIn1000, &error).value;
        return error ? -1 : v;
    }
    // The text is set through the control, which tells the page of the change as typing would.
    static DialogStep Type(int id, const char* text) {
        return DialogStep::Run([id, text](HWND d) { SetDlgItemTextA(Page(d), id, text); });
    }
    // The order of filling is a pair of radio buttons, which are checked together, and the state
    // argument plays no part for them. The page is told of the click by message, since checking
    // sends none.
    static DialogStep Click(int id, UINT state) {
        return DialogStep::Run([id, state](HWND d) {
            HWND page = Page(d);
            if (id == asst::kIdLabelDownFirst || id == asst::kIdLabelAcrossFirst)
                CheckRadioButton(page, asst::kIdLabelDownFirst, asst::kIdLabelAcrossFirst, id);
            else
                CheckDlgButton(page, id, state);
            SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
        });
    }
    // Runs property 151 with the steps; the layout's fields that the setup writes.
    void Run(std::vector<DialogStep> steps) {
        platform::ClearDialogAnswers();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        platform::AnswerDialog(pbx::kLabelSetupTemplate, std::move(steps));
        Set(151, 0);
    }
    std::vector<int> shown;

private:
    int savedMeasurement_ = 0;
};

// Reads the controls by their ids into a map and compares them all at once. Then OK must store
// just what was there.
TEST_F(PropboxLabelSetup, ThePageShowsTheLayoutAndOkUnchangedStoresTheSame) {
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetView);
    std::map<int, int32_t> seen;
    bool topEnabled = true, downFirstShown = true, acrossFirstShown = false;
    Run({DialogStep::Run([&](HWND d) {
             HWND page = Page(d);
             ASSERT_NE(page, nullptr);
             seen[340] = std::atoi(Text(d, asst::kIdLabelAcross).c_str());
             seen[341] = std::atoi(Text(d, asst::kIdLabelDown).c_str());
             // The six lengths: height and width of a label, the margins at the top and the left,
             // and the gaps between columns and between rows.
             for (int id : {365, 366, 386, 388, 390, 392}) seen[id] = Thousandths(d, id);
             seen[379] = static_cast<int32_t>(IsDlgButtonChecked(page, asst::kIdLabelTractorFeed));
             seen[333] = static_cast<int32_t>(IsDlgButtonChecked(page, asst::kIdLabelAcrossFirst));
             topEnabled = IsWindowEnabled(GetDlgItem(page, asst::kIdLabelTopMargin));
             downFirstShown = IsWindowVisible(GetDlgItem(page, asst::kIdLabelDownPicture));
             acrossFirstShown = IsWindowVisible(GetDlgItem(page, asst::kIdLabelAcrossPicture));
         }),
         DialogStep::Press(IDOK)});
    const std::map<int, int32_t> want = {{340, 3},   {341, 10},  {365, 1000}, {366, 2625}, {386, 0}, {388, 500},
                                         {390, 125}, {392, 0},   {379, 1},    {333, 1}};
    EXPECT_EQ(seen, want) << "3 columns shown as 3; tractor feed shows no top margin";
    EXPECT_FALSE(topEnabled);
    EXPECT_FALSE(downFirstShown);
    EXPECT_TRUE(acrossFirstShown);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(layout.repeatColumns, 2) << "stored again unchanged";
    EXPECT_NE(layout.kind & kKindPageGiven, 0);
    // 500 thousandths are 11520 units, plus the fixed 3200: the same 14720 as in the fixture.
    EXPECT_EQ(layout.page.left, 500 * 23040 / 1000 + 3200) << "the label area starts at the given margin";
    // The width is three times label and gap, 190080 units, so reading the layout into the page
    // and back lost nothing.
    EXPECT_EQ(layout.page.right - layout.page.left, 3 * (2625 + 125) * 23040 / 1000);
    EXPECT_EQ(layout.page.bottom - layout.page.top, 10 * 23040);
}

// Centimetres show the inch lengths rounded; lengths left as they were keep
// their exact values.
TEST_F(PropboxLabelSetup, LengthsLeftUntouchedKeepTheirValuesInCentimetres) {
    app::Locale().measurement = 0;
    std::string width;
    Run({DialogStep::Run([&](HWND d) { width = Text(d, asst::kIdLabelWidth); }), DialogStep::Press(IDOK)});
    EXPECT_NE(width.find("6.67"), std::string::npos) << width;
    EXPECT_EQ(layout.page.left, 500 * 23040 / 1000 + 3200);
    EXPECT_EQ(layout.page.right - layout.page.left, 3 * (2625 + 125) * 23040 / 1000);

    Run({Type(asst::kIdLabelWidth, "7 cm"), DialogStep::Press(IDOK)});
    // 7 cm are 2.756 inches when rounded to thousandths. The gap was not typed and keeps its exact
    // 2880 units.
    EXPECT_EQ(layout.page.right - layout.page.left, 3 * (fields::MeasureToLayoutUnits(2756, fields::kUnitIn1000) +
                                                         125 * 23040 / 1000))
        << "a typed length is taken (7 cm, 2.756 in)";
}

// The same three edits are made twice, first closed with Cancel and then with OK. The first run
// must leave no trace for the second to start from.
TEST_F(PropboxLabelSetup, WithoutTractorFeedThePaperStaysAndCancelChangesNothing) {
    // The paper and its printable area as they were. Turning the tractor feed off must not replace
    // them.
    const LRect paper = layout.page, margins = layout.printable;
    const std::vector<DialogStep> edits = {Click(asst::kIdLabelTractorFeed, BST_UNCHECKED),
                                           Click(asst::kIdLabelDownFirst, BST_CHECKED),
                                           Type(asst::kIdLabelAcross, "2")};
    std::vector<DialogStep> cancelled = edits;
    cancelled.push_back(DialogStep::Press(IDCANCEL));
    Run(cancelled);
    EXPECT_EQ(layout.repeatColumns, 2);
    EXPECT_NE(layout.kind & kKindPageGiven, 0);
    EXPECT_EQ(layout.kind & asst::kLabelDownFirst, 0);

    bool topEnabled = false, downFirstShown = false;
    std::vector<DialogStep> accepted = edits;
    accepted.push_back(DialogStep::Run([&](HWND d) {
        // The top margin is meaningful on single sheets, so its control becomes enabled. The
        // picture follows the order of filling.
        topEnabled = IsWindowEnabled(GetDlgItem(Page(d), asst::kIdLabelTopMargin));
        downFirstShown = IsWindowVisible(GetDlgItem(Page(d), asst::kIdLabelDownPicture));
    }));
    accepted.push_back(DialogStep::Press(IDOK));
    Run(accepted);
    EXPECT_TRUE(topEnabled);
    EXPECT_TRUE(downFirstShown);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(layout.kind & kKindPageGiven, 0) << "379 cleared clears the kind bit";
    EXPECT_EQ(layout.kind & asst::kLabelDownFirst, asst::kLabelDownFirst) << "labels down the columns first";
    // Two labels across are stored as one repeated column.
    EXPECT_EQ(layout.repeatColumns, 1);
    EXPECT_TRUE(SameRect(layout.page, paper));
    EXPECT_TRUE(SameRect(layout.printable, margins));
}

// Labels that do not fit the page (Letter or A4 without a printer) keep the
// dialog open with the page's message and the edit to mend chosen.
TEST_F(PropboxLabelSetup, ALabelGeometryThatDoesNotFitKeepsTheDialogOpenWithItsMessage) {
    // Each row changes one thing in the fixture's labels, some after switching to plain paper, and
    // gives the message and the control that must have the focus.
    struct Case {
        const char* what;
        std::vector<DialogStep> steps;
        int message;
        int edit;
    };
    // Without the tractor feed the paper has a fixed size. Three labels take 7.875 inches across,
    // which fits, but with two gaps of half an inch it is 8.875 and does not.
    const DialogStep plainPaper = Click(asst::kIdLabelTractorFeed, BST_UNCHECKED);
    const Case cases[] = {
        {"narrower than a tenth of an inch", {Type(asst::kIdLabelWidth, "0.05 in")}, asst::kMsgLabelTooNarrow, 366},
        {"lower than a tenth of an inch", {Type(asst::kIdLabelHeight, "0.09 in")}, asst::kMsgLabelTooLow, 365},
        {"a count that is not a number", {Type(asst::kIdLabelAcross, "three")}, asst::kMsgLabelNotANumber, 340},
        {"a length that is not one", {Type(asst::kIdLabelRowGap, "wide")}, asst::kMsgLabelNotANumber, 392},
        {"wider than the paper", {plainPaper, Type(asst::kIdLabelWidth, "9 in")}, asst::kMsgLabelNoneFit, 366},
        {"more rows than the paper", {plainPaper, Type(asst::kIdLabelDown, "20")}, asst::kMsgLabelDownPage, 341},
        {"more columns than the paper", {plainPaper, Type(asst::kIdLabelAcross, "4")}, asst::kMsgLabelAcrossPage, 340},
        {"columns with their gaps", {plainPaper, Type(asst::kIdLabelColumnGap, "0.5 in")},
         asst::kMsgLabelAcrossWithGaps, 340},
        {"rows with their gaps", {plainPaper, Type(asst::kIdLabelRowGap, "0.2 in")}, asst::kMsgLabelDownWithGaps, 341},
        {"no rows", {plainPaper, Type(asst::kIdLabelDown, "0")}, asst::kMsgLabelDownWithGaps, 341},
        {"no rows on a tractor feed", {Type(asst::kIdLabelDown, "0")}, asst::kMsgLabelNoneFit, 366},
        {"ten across", {Type(asst::kIdLabelWidth, "0.5 in"), Type(asst::kIdLabelAcross, "10")},
         asst::kMsgLabelTooManyAcross, 340},
    };
    // Kept once before the loop, since no row is allowed to change the layout.
    const uint16_t kind = layout.kind, columns = layout.repeatColumns;
    const LRect paper = layout.page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        int focused = 0;
        std::vector<DialogStep> steps = c.steps;
        steps.push_back(DialogStep::Press(IDOK));
        // The focus is looked at after the refused OK, while the dialog is still open.
        steps.push_back(DialogStep::Run([&](HWND) { focused = GetDlgCtrlID(GetFocus()); }));
        Run(steps);
        EXPECT_EQ(shown, std::vector<int>{c.message});
        EXPECT_EQ(focused, c.edit);
        EXPECT_EQ(layout.kind, kind);
        EXPECT_EQ(layout.repeatColumns, columns);
        EXPECT_TRUE(SameRect(layout.page, paper));
    }
}


// Where the preview puts the paper and its labels: a table of label
// definitions on a preview 171 by 221 pixels (20 pixels an inch for Letter, 8.5 a
// centimetre for a 20 cm square).
TEST(LabelPreview, LabelsStandAtTheirMarginsAndStepBySizeAndGapOnThePaper) {
    constexpr int32_t kInch = 23040;
    // A format with its paper size, and what the plan should hold: the paper's rectangle, the
    // first and the last label, and their number.
    struct Case {
        const char* what;
        asst::LabelFormatRecord format;  // across, down, tractor, unit, width, height, left, top, column gap, row gap
        int32_t paperWidth, paperHeight;
        RECT paper, first, last;
        size_t count;
    };
    // On Letter the scale is 20 pixels an inch. The first label starts at 0.188 * 20 = 3.76, cut
    // to 3, and the third column at 5.688 * 20 = 113.76, cut to 113. Nine inches of labels scale
    // to 170 / 9 pixels an inch, which leaves a paper 207 high, centred from 6.
    const Case cases[] = {
        {"3 x 10 address labels on Letter", {3, 10, 0, fields::kUnitIn1000, 2625, 1000, 188, 500, 125, 0},
         17 * kInch / 2, 11 * kInch, {0, 0, 170, 220}, {3, 10, 56, 30}, {113, 190, 166, 210}, 30},
        {"labels wider than the paper: both scaled to fit the block, centred down",
         {3, 1, 0, fields::kUnitIn1000, 3000, 1000, 0, 0, 0, 0}, 17 * kInch / 2, 11 * kInch, {0, 6, 160, 213},
         {0, 6, 56, 24}, {113, 6, 170, 24}, 3},
        {"centimetres: 2 x 2 of 5 by 2 cm on a 20 cm square", {2, 2, 0, fields::kUnitCm100, 500, 200, 100, 100, 50, 50},
         fields::MeasureToLayoutUnits(2000, fields::kUnitCm100), fields::MeasureToLayoutUnits(2000, fields::kUnitCm100),
         {0, 25, 170, 195}, {8, 33, 51, 50}, {55, 54, 97, 71}, 4},
    };
    const RECT area{0, 0, 171, 221};
    auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const asst::LabelPreviewPlan plan = asst::LabelPreviewPlace(c.format, c.paperWidth, c.paperHeight, area);
        ASSERT_EQ(plan.labels.size(), c.count);
        EXPECT_TRUE(same(plan.paper, c.paper)) << plan.paper.left << " " << plan.paper.top << " " << plan.paper.right
                                              << " " << plan.paper.bottom;
        const RECT &first = plan.labels.front(), &last = plan.labels.back();
        EXPECT_TRUE(same(first, c.first)) << first.left << " " << first.top << " " << first.right << " " << first.bottom;
        EXPECT_TRUE(same(last, c.last)) << last.left << " " << last.top << " " << last.right << " " << last.bottom;
    }
    // Counts far past any page draw a bounded number of labels.
    const asst::LabelFormatRecord many{65535, 65535, 0, fields::kUnitIn1000, 10, 10, 0, 0, 0, 0};
    EXPECT_EQ(asst::LabelPreviewPlace(many, kInch, kInch, area).labels.size(),
              size_t{asst::kMostPreviewLabels} * asst::kMostPreviewLabels);
    // With no area and no paper the scale has nothing to divide by, but the number of labels is
    // still the bounded one.
    EXPECT_EQ(asst::LabelPreviewPlace(many, 0, 0, RECT{}).labels.size(),
              size_t{asst::kMostPreviewLabels} * asst::kMostPreviewLabels)
        << "an empty preview and paper divide by nothing";
}

// The preview drawn by the page: grey labels on white paper, its outline
// red once the labels no longer fit (ten across).
TEST_F(PropboxLabelSetup, ThePreviewDrawsTheLabelsAndMarksAPaperTheyDoNotFit) {
    // Three colours sampled from one drawing: the paper's edge, the middle of a label and the
    // margin between them.
    struct Seen {
        COLORREF edge = 0, label = 0, gap = 0;
    };
    // The fixture's tractor-feed labels: the paper is the block of labels.
    auto look = [](HWND d, uint16_t across, Seen* seen) {
        HWND page = Page(d), preview = GetDlgItem(page, asst::kIdLabelPreview);
        ASSERT_NE(preview, nullptr);
        RECT area{};
        GetClientRect(preview, &area);
        // The format is written out as the page should have it at that moment, with the count
        // across as the only difference between the two calls.
        const asst::LabelFormatRecord f{across, 10, 1, fields::kUnitIn1000, 2625, 1000, 500, 0, 125, 0};
        // The paper of a tractor feed is the half inch at the left and the labels with their gaps,
        // less the gap after the last column.
        const int32_t inch = 23040, paperWidth = inch / 2 + across * (2625 + 125) * inch / 1000 - 125 * inch / 1000;
        const asst::LabelPreviewPlan plan = asst::LabelPreviewPlace(f, paperWidth, 10 * inch, area);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_STATIC;
        item.CtlID = asst::kIdLabelPreview;
        item.hwndItem = preview;
        item.hDC = dc;
        item.rcItem = area;
        SendMessageA(page, WM_DRAWITEM, asst::kIdLabelPreview, reinterpret_cast<LPARAM>(&item));
        const RECT& first = plan.labels.front();
        seen->edge = GetPixel(dc, plan.paper.left, (plan.paper.top + plan.paper.bottom) / 2);
        seen->label = GetPixel(dc, (first.left + first.right) / 2, (first.top + first.bottom) / 2);
        // Half way between the paper's left edge and the first label lies in the left margin.
        seen->gap = GetPixel(dc, (plan.paper.left + first.left) / 2, (first.top + first.bottom) / 2);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    };
    Seen fitting, tooMany;
    // The second look follows the typing directly, without OK, so the preview must have taken the
    // new count from the page's controls.
    Run({DialogStep::Run([&](HWND d) { look(d, 3, &fitting); }), Type(asst::kIdLabelAcross, "10"),
         DialogStep::Run([&](HWND d) { look(d, 10, &tooMany); }), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(fitting.edge, RGB(0, 0, 0));
    EXPECT_EQ(fitting.label, RGB(192, 192, 192));
    EXPECT_EQ(fitting.gap, RGB(255, 255, 255)) << "the left margin is paper";
    // The outline alone turns red; the labels stay grey in both drawings.
    EXPECT_EQ(tooMany.edge, RGB(255, 0, 0)) << "the count typed is taken at once";
    EXPECT_EQ(tooMany.label, RGB(192, 192, 192));
    EXPECT_TRUE(shown.empty()) << "typing shows no message";
    EXPECT_EQ(layout.repeatColumns, 2);
}


// What is typed is what the layout keeps: the labels' size and gaps, the
// body they make (on single sheets from the margins, on a tractor feed the
// paper itself placed at them) and its columns; the setup opened again
// shows the same.
TEST_F(PropboxLabelSetup, TypedMeasuresAreKeptAndShownAgain) {
    constexpr int32_t kInch = 23040;
    struct Case {
        const char* what;
        uint16_t kind;
        const char* top;
        int32_t bodyLeft, bodyTop;  // from the paper's corner
        int32_t paperLeft, paperTop;
    };
    // For single sheets the body starts a quarter and a half inch inside the paper. For a tractor
    // feed the paper itself is placed at the margin and the body starts at its corner. -1 leaves
    // the paper unchecked.
    const Case cases[] = {
        {"single sheets", kKindLabels, "0.5 in", kInch / 4, kInch / 2, -1, -1},
        {"a tractor feed", kKindLabels | kKindPageGiven, "0", 0, 0, kInch / 4 + asst::kLabelLeftEdge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layout.kind = c.kind;
        Run({Type(asst::kIdLabelAcross, "2"), Type(asst::kIdLabelDown, "12"), Type(asst::kIdLabelWidth, "2.5 in"),
             Type(asst::kIdLabelHeight, "0.75 in"), Type(asst::kIdLabelLeftMargin, "0.25 in"),
             Type(asst::kIdLabelTopMargin, c.top), Type(asst::kIdLabelColumnGap, "0.2 in"),
             Type(asst::kIdLabelRowGap, "0.1 in"), DialogStep::Press(IDOK)});
        ASSERT_TRUE(shown.empty()) << "the labels did not fit";
        EXPECT_EQ(layout.labelSize[0], kInch * 5 / 2);
        EXPECT_EQ(layout.labelSize[1], kInch * 3 / 4);
        EXPECT_EQ(layout.labelGaps[0], kInch / 5);
        EXPECT_EQ(layout.labelGaps[1], kInch / 10);
        if (c.paperLeft >= 0) {
            EXPECT_EQ(layout.page.left, c.paperLeft);
            EXPECT_EQ(layout.page.top, c.paperTop);
        }
        EXPECT_EQ(layout.content.left - layout.page.left, c.bodyLeft);
        EXPECT_EQ(layout.content.top - layout.page.top, c.bodyTop);
        // One column is 57600 + 4608 = 62208 units. Two of them less the last gap make a body of
        // 119808.
        const int32_t pitch = kInch * 5 / 2 + kInch / 5;
        EXPECT_EQ(layout.content.right - layout.content.left, 2 * pitch - kInch / 5);
        // Twelve rows of 17280 + 2304, less one row gap, are 232704 units.
        EXPECT_EQ(layout.content.bottom - layout.content.top, 12 * (kInch * 3 / 4 + kInch / 10) - kInch / 10);
        EXPECT_EQ(layout.repeatColumns, 1);
        EXPECT_EQ(layout.columnStarts[1] - layout.columnStarts[0], (layout.page.right - layout.page.left) / 2)
            << "the columns divide the body by their new count";
        // Opened again, and again after OK unchanged.
        for (int round = 0; round < 2; ++round) {
            std::map<int, int32_t> again;
            Run({DialogStep::Run([&](HWND d) {
                     for (int id : {asst::kIdLabelAcross, asst::kIdLabelDown})
                         again[id] = static_cast<int32_t>(GetDlgItemInt(Page(d), id, nullptr, FALSE));
                     for (int id : {asst::kIdLabelWidth, asst::kIdLabelHeight, asst::kIdLabelLeftMargin,
                                    asst::kIdLabelTopMargin, asst::kIdLabelColumnGap, asst::kIdLabelRowGap})
                         again[id] = Thousandths(d, id);
                 }),
                 DialogStep::Press(round == 0 ? IDOK : IDCANCEL)});
            EXPECT_EQ(again, (std::map<int, int32_t>{{asst::kIdLabelAcross, 2},
                                                     {asst::kIdLabelDown, 12},
                                                     {asst::kIdLabelWidth, 2500},
                                                     {asst::kIdLabelHeight, 750},
                                                     {asst::kIdLabelLeftMargin, 250},
                                                     {asst::kIdLabelTopMargin, c.bodyTop ? 500 : 0},
                                                     {asst::kIdLabelColumnGap, 200},
                                                     {asst::kIdLabelRowGap, 100}}))
                << "round " << round;
        }
    }
}

// A tractor-feed label layout as the assistant has it made shows the
// margins it was made with, and OK unchanged keeps its paper.
TEST_F(PropboxLabelSetup, ATractorFeedLayoutAsCreatedShowsTheMarginsItWasMadeWith) {
    LabelDefinition def;
    // The definition holds one less than the number of columns, here two across.
    def.columnsLessOne = 1;
    def.rows = 12;
    def.feed = 1;
    def.unitCode = views::kUnitInches;
    // The measures are thousandths of an inch: labels of 2.5 by 0.75 with a left offset of a
    // quarter.
    def.labelWidth = 2500;
    def.labelHeight = 750;
    def.leftOffset = 250;
    def.horizontalGap = 200;
    def.verticalGap = 100;
    HGLOBAL h = LayoutCreate(nullptr, kKindLabels, &def, true);
    ASSERT_NE(h, nullptr);
    const auto* made = static_cast<const LayoutRecord*>(GlobalLock(h));
    // Reads the page's data straight from the layout, without the dialog, so a wrong margin is
    // found before the round through the controls.
    const asst::LabelPageData page = pbx::LabelPageFromLayout(*made);
    EXPECT_EQ(page.format.pageMargins, 1);
    EXPECT_EQ(page.format.leftMargin, 250);
    EXPECT_EQ(page.format.topMargin, 0);
    EXPECT_EQ(page.format.columns, 2);
    EXPECT_EQ(page.format.rows, 12);
    // The fields the setup works on are copied into the fixture's layout, because the dialog runs
    // on that one. The arrays are copied as blocks, and the made layout is unlocked and freed
    // afterwards.
    layout.kind = made->kind;
    layout.page = made->page;
    layout.printable = made->printable;
    layout.content = made->content;
    layout.repeatColumns = made->repeatColumns;
    std::memcpy(layout.labelSize, made->labelSize, sizeof layout.labelSize);
    std::memcpy(layout.labelGaps, made->labelGaps, sizeof layout.labelGaps);
    GlobalUnlock(h);
    LayoutFree(h);
    // The paper before the dialog, so that OK without a change can be compared with it.
    const LRect paper = layout.page;

    int32_t shownLeft = -1;
    Run({DialogStep::Run([&](HWND d) { shownLeft = Thousandths(d, asst::kIdLabelLeftMargin); }),
         DialogStep::Press(IDOK)});
    ASSERT_TRUE(shown.empty()) << "the labels did not fit";
    EXPECT_EQ(shownLeft, 250);
    EXPECT_EQ(layout.page.left, paper.left);
    EXPECT_EQ(layout.page.top, paper.top);
}

// A label's outline (the first object, a rounded rectangle with flag 0x1)
// keeps its place and takes the size of the labels set up; any other first
// object is left alone.
TEST_F(PropboxLabelSetup, TheLabelsOutlineTakesTheNewLabelSize) {
    constexpr int32_t kInch = 23040;
    struct Case {
        const char* what;
        bool roundRect;
        uint16_t flags;
        bool fitted;
    };
    // Type and flag are both needed. The second case has the right type without the flag and the
    // third the flag with the wrong type, and neither may be resized.
    for (const Case& c : {Case{"the outline", true, 0x1, true}, Case{"a rounded rectangle unmarked", true, 0, false},
                          Case{"a rectangle marked", false, 0x1, false}}) {
        SCOPED_TRACE(c.what);
        // The page is emptied first, since the outline is looked for in the first object and
        // nowhere else.
        for (uint16_t o = layout.current.firstObject; o; o = layout.current.firstObject)
            ObjRemoveFromLayout(&layout, o, false, true);
        layout.kind = kKindLabels;  // single sheets: the paper stays
        const int32_t x = layout.content.left, y = layout.content.top;
        // The object starts at 2 by half an inch, different in both directions from the label size
        // typed below.
        const LRect placed{x, y, x + 2 * kInch, y + kInch / 2};
        const uint16_t frame = c.roundRect ? Add<kObjRoundRect>(placed, false) : Add<kObjRect>(placed, false);
        layout.current.objects[frame].flags = c.flags;
        Run({Type(asst::kIdLabelWidth, "2.5 in"), Type(asst::kIdLabelHeight, "0.75 in"), DialogStep::Press(IDOK)});
        ASSERT_TRUE(shown.empty()) << "the labels did not fit";
        ASSERT_EQ(layout.labelSize[0], 5 * kInch / 2);
        const LRect& r = layout.current.objects[frame].rect;
        EXPECT_EQ(r.left, placed.left);
        EXPECT_EQ(r.top, placed.top);
        // An outline becomes 57600 by 17280 units with its corner in place. The others keep 46080
        // by 11520.
        EXPECT_EQ(r.right - r.left, c.fitted ? 5 * kInch / 2 : placed.right - placed.left);
        EXPECT_EQ(r.bottom - r.top, c.fitted ? 3 * kInch / 4 : placed.bottom - placed.top);
    }
}

// The page's picture of a label sheet (bitmap 27925): the sheet and a label
// are drawn in the middle of its control, and the picture's teal background
// leaves the control's own colour showing.
TEST_F(PropboxLabelSetup, TheLabelSheetPictureIsDrawnWithoutItsBackground) {
    COLORREF outside = 0, sheet = 0, label = 0, face = 0;
    // Draws the control into a bitmap by sending the page the owner-draw message, then samples
    // three points. The colours are judged after the dialog is closed.
    auto look = [&](HWND d) {
        HWND page = Page(d), picture = GetDlgItem(page, asst::kIdLabelSheetPicture);
        ASSERT_NE(picture, nullptr);
        RECT area{};
        GetClientRect(picture, &area);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_STATIC;
        item.CtlID = asst::kIdLabelSheetPicture;
        item.hwndItem = picture;
        item.hDC = dc;
        item.rcItem = area;
        SendMessageA(page, WM_DRAWITEM, asst::kIdLabelSheetPicture, reinterpret_cast<LPARAM>(&item));
        // The 100 by 64 picture: its top left corner is background, the sheet
        // starts 4 pixels in, and a label lies 25 pixels across and down.
        const int x = (area.right - 100) / 2, y = (area.bottom - 64) / 2;
        outside = GetPixel(dc, x + 1, y + 1);
        sheet = GetPixel(dc, x + 10, y + 60);
        label = GetPixel(dc, x + 30, y + 25);
        // The button face colour is asked for at the same moment, since it is a system setting and
        // no fixed value.
        face = GetSysColor(COLOR_BTNFACE);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    };
    Run({DialogStep::Run(look), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(outside, face) << "the teal background is left out";
    EXPECT_EQ(sheet, RGB(255, 255, 255));
    EXPECT_EQ(label, RGB(255, 244, 200));
}

// The print set-up as a user who chooses the label printer answers it: the
// device mode handed in is replaced by a new one.
BOOL ChooseLabelPrinter(PRINTDLGA* pd) {
    // The old block is freed here, as the caller hands it over. If the setup passed on the
    // layout's own handle, the layout would be left with a freed one.
    if (pd->hDevMode) GlobalFree(pd->hDevMode);
    pd->hDevMode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
    auto* mode = static_cast<DEVMODEA*>(GlobalLock(pd->hDevMode));
    std::strcpy(reinterpret_cast<char*>(mode->dmDeviceName), "label-printer");
    // The size field is filled as in any valid device mode; the rest of the block is zero.
    mode->dmSize = sizeof(DEVMODEA);
    GlobalUnlock(pd->hDevMode);
    return TRUE;
}

// The label's own printer: the set-up works on a copy, which only an
// accepted page hands to the layout (freeing the layout's old settings).
TEST_F(PropboxLabelSetup, ThePrinterChosenForTheLabelsReachesTheLayoutOnlyWithOk) {
    auto& common = DlgCommonDialogs();
    // The print dialog is reached through a table of functions. The entry is replaced for this
    // test and put back at the end.
    const auto savedPrintDlg = common.printDlg;
    common.printDlg = &ChooseLabelPrinter;
    const auto pressPrinter = DialogStep::Run([](HWND d) {
        HWND page = Page(d);
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdLabelPrinter, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, asst::kIdLabelPrinter)));
    });
    // Reads the device's name from the layout's settings, or "-" while it has none. The handle is
    // locked just for the copy.
    auto device = [this] {
        if (!layout.printerSettings) return std::string("-");
        const auto* mode = static_cast<const DEVMODEA*>(GlobalLock(layout.printerSettings));
        std::string name = reinterpret_cast<const char*>(mode->dmDeviceName);
        GlobalUnlock(layout.printerSettings);
        return name;
    };
    // The button is pressed twice, so the second set-up gets the block the first one made. Each
    // replaces the one before, and Cancel then drops the last.
    Run({pressPrinter, pressPrinter, DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(device(), "-") << "a cancelled page leaves the layout's settings";
    Run({pressPrinter, pressPrinter, DialogStep::Press(IDOK)});
    EXPECT_EQ(device(), "label-printer");
    // The handle of the settings that OK gave the layout. The cancelled run below works with a
    // copy, so the same handle must still be there.
    const HGLOBAL first = layout.printerSettings;
    Run({pressPrinter, DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(layout.printerSettings, first) << "the layout's own settings are copied, never handed to the set-up";
    Run({pressPrinter, DialogStep::Press(IDOK)});
    EXPECT_EQ(device(), "label-printer");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(layout.repeatColumns, 2);
    common.printDlg = savedPrintDlg;
}

// The user's own label formats saved, updated, chosen and removed on the
// page, in a settings folder of their own, read back by crudini.
class PropboxLabelFormats : public PropboxLabelSetup {
protected:
    void SetUp() override {
        std::string root = (std::filesystem::temp_directory_path() / "labelpageXXXXXX").string();
        // mkdtemp writes the chosen name into the string it is given, replacing the six X, so the
        // string is stored afterwards.
        ASSERT_NE(mkdtemp(root.data()), nullptr);
        root_ = root;
        const char* saved = std::getenv("VELLOMAR_CONFIG_DIR");
        savedDir_ = saved ? saved : "";
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        // Settings already open would go on using the former folder. They are closed after the
        // variable is set and before the base SetUp, which may read them.
        app::AppSettingsClose();
        PropboxLabelSetup::SetUp();
        if (std::system("crudini --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "crudini is not installed";
    }
    void TearDown() override {
        PropboxLabelSetup::TearDown();
        // Closed before the folder is removed, so that the next user opens the settings where the
        // restored variable points.
        app::AppSettingsClose();
        setenv("VELLOMAR_CONFIG_DIR", savedDir_.c_str(), 1);
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    // Every key of the file as crudini reads it, as "section/key".
    std::map<std::string, std::string> Keys() {
        const std::string command = "crudini --get --format=lines '" + root_ + "/VELLOMAR.INI' 2>/dev/null";
        std::map<std::string, std::string> keys;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return keys;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) {
            const std::string line = buffer;  // "[ section ] key = value"
            const size_t close = line.find(" ] "), equals = line.find(" = ");
            // A line that does not have the three marks in it is passed over and not guessed at.
            if (line.rfind("[ ", 0) != 0 || close == std::string::npos || equals == std::string::npos) continue;
            std::string value = line.substr(equals + 3);
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
            // "[ Label Format 1 ] Width = 2625" becomes the key "Label Format 1/Width" with the
            // value 2625. The offsets skip "[ " and " ] ".
            keys[line.substr(2, close - 2) + "/" + line.substr(close + 3, equals - close - 3)] = value;
        }
        pclose(pipe);
        return keys;
    }
    // Clicks a button of the page, not of the dialog around it, by sending the page the command
    // that a click would.
    static DialogStep Press(int id) {
        return DialogStep::Run([id](HWND d) {
            HWND page = Page(d);
            SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
        });
    }
    // Types a name into the combo box. A chosen line is given up first, and the edit notification
    // is sent by hand, because setting the text does not count as typing.
    static DialogStep Name(const char* text) {
        return DialogStep::Run([text](HWND d) {
            HWND page = Page(d), combo = GetDlgItem(page, asst::kIdLabelFormatName);
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            SetWindowTextA(combo, text);
            SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdLabelFormatName, CBN_EDITCHANGE),
                         reinterpret_cast<LPARAM>(combo));
        });
    }
    // Chooses a saved format by its exact name and notifies the page, which then fills its
    // controls from the settings.
    static DialogStep Choose(const char* text) {
        return DialogStep::Run([text](HWND d) {
            HWND page = Page(d), combo = GetDlgItem(page, asst::kIdLabelFormatName);
            const LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(text));
            ASSERT_GE(at, 0) << text;
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdLabelFormatName, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(combo));
        });
    }
    // The name box's text and which of save, update and remove are enabled.
    static std::string Buttons(HWND d) {
        HWND page = Page(d);
        char text[100] = {};
        GetDlgItemTextA(page, asst::kIdLabelFormatName, text, sizeof text);
        std::string seen = text;
        for (int id : {asst::kIdLabelFormatSave, asst::kIdLabelFormatUpdate, asst::kIdLabelFormatDelete})
            seen += IsWindowEnabled(GetDlgItem(page, id)) ? " +" : " -";
        return seen;
    }
    std::string root_, savedDir_;
};

// Three runs of the dialog: saving three formats, then choosing, updating and removing one, then
// opening again on what is left. Each run ends with Cancel, because the formats are kept apart
// from the layout.
TEST_F(PropboxLabelFormats, SavedFormatsAreWrittenNumberedChosenUpdatedAndRemoved) {
    std::vector<std::string> seen;
    auto note = [&seen](HWND d) { seen.push_back(Buttons(d)); };
    // A fresh system: the first format is number 1 and the count becomes 1.
    Run({DialogStep::Run(note), Press(asst::kIdLabelFormatSave), DialogStep::Run(note), Name("Shipping"),
         DialogStep::Run(note), Type(asst::kIdLabelWidth, "3 in"), Press(asst::kIdLabelFormatSave),
         Name("Third"), Type(asst::kIdLabelDown, "7"), Press(asst::kIdLabelFormatSave), DialogStep::Press(IDCANCEL)});
    // Save is enabled while the name is new. After saving, the same name can be updated or removed
    // instead.
    EXPECT_EQ(seen, (std::vector<std::string>{"Label Format 1 + - -", "Label Format 1 - + +", "Shipping + - -"}));
    // The eleven keys of one format, with the values of the fixture's labels: lengths in
    // thousandths of an inch and the counts as they are shown.
    const std::map<std::string, std::string> first = {
        {"Name", "Label Format 1"}, {"Width", "2625"}, {"Height", "1000"},     {"Across", "3"},
        {"Down", "10"},             {"Top Margin", "0"}, {"Left Margin", "500"}, {"Column Gap", "125"},
        {"Row Gap", "0"},           {"Page Margins", "1"}, {"Units", "5"}};
    std::map<std::string, std::string> keys = Keys();
    for (const auto& [key, value] : first) EXPECT_EQ(keys["Label Format 1/" + key], value) << key;
    EXPECT_EQ(keys["Label Format 2/Name"], "Shipping");
    EXPECT_EQ(keys["Label Format 2/Width"], "3000");
    EXPECT_EQ(keys["Label Format 3/Down"], "7");
    EXPECT_EQ(app::GetPreference(779, 0), 3u) << "the count of formats";
    EXPECT_EQ(layout.repeatColumns, 2) << "saving a format leaves the view alone";

    // Choosing a saved format fills the page; updating keeps its number;
    // removing format 2 of 3 makes 2 the next number.
    seen.clear();
    int32_t width = 0, down = 0;
    Run({Choose("Shipping"), DialogStep::Run([&](HWND d) {
             width = Thousandths(d, asst::kIdLabelWidth);
             note(d);
         }),
         Type(asst::kIdLabelHeight, "1.5 in"), Press(asst::kIdLabelFormatUpdate),
         DialogStep::Run([&](HWND) { keys = Keys(); }), Choose("Third"),
         DialogStep::Run([&](HWND d) { down = std::atoi(Text(d, asst::kIdLabelDown).c_str()); }),
         Choose("Shipping"), Press(asst::kIdLabelFormatDelete), DialogStep::Run(note), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(width, 3000);
    EXPECT_EQ(keys["Label Format 2/Height"], "1500") << "updated under its own number";
    EXPECT_EQ(keys["Label Format 2/Name"], "Shipping");
    // Three formats with eleven keys are 33. An update that had made a new section would give 44.
    EXPECT_EQ(keys.size(), 33u) << "no section added";
    EXPECT_EQ(down, 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"Shipping - + +", "Label Format 2 + - -"}));
    keys = Keys();
    EXPECT_EQ(keys.count("Label Format 2/Name"), 0u) << "the section is gone";
    EXPECT_EQ(keys["Label Format 3/Name"], "Third");
    EXPECT_EQ(keys.size(), 22u) << "two formats of eleven keys";
    // The count stays 3 after the removal, because it is the highest number in use: format 3 is
    // still there.
    EXPECT_EQ(app::GetPreference(779, 0), 3u) << "the count of formats";

    // The list when the page opens again; a format whose unit is none
    // the page knows leaves the page as it was.
    ASSERT_EQ(std::system(("crudini --set '" + root_ + "/VELLOMAR.INI' 'Label Format 1' Units 77").c_str()), 0);
    app::AppSettingsClose();
    std::vector<std::string> listed;
    Run({DialogStep::Run([&](HWND d) {
             HWND combo = GetDlgItem(Page(d), asst::kIdLabelFormatName);
             for (int i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
                 char text[100] = {};
                 SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                 listed.push_back(text);
             }
             note(d);
         }),
         Choose("Label Format 1"), DialogStep::Run([&](HWND d) { down = std::atoi(Text(d, asst::kIdLabelDown).c_str()); }),
         DialogStep::Press(IDCANCEL)});
    // The order in the combo box is not under test, so the names are sorted before they are
    // compared.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Label Format 1", "Third"}));
    EXPECT_EQ(seen.back(), "Label Format 2 + - -");
    // The rows are 10 from the layout, and the format with the unknown unit brought nothing into
    // the page.
    EXPECT_EQ(down, 10) << "the layout's own rows stay";
}

}  // namespace

namespace {

// The appearance of check boxes: both ids read and set the three-way value
// the object keeps; several boxes share it or answer mixed.
TEST_F(PropboxButtonValues, BothAppearanceIdsAreTheThreeWayValueAndTheLabelIsTheBoxs) {
    std::vector<uint16_t> boxes;
    for (int i = 0; i < 2; ++i) {
        GlobalFree(data_.valueList);
        CustomValues({"Yes"});
        const uint16_t field = AddListField(kind_);
        ObjSlot* box = pbx::PbxConvertToButtons(&layout.current.objects[field], pbx::kButtonsCheck);
        ASSERT_NE(box, nullptr);
        boxes.push_back(static_cast<uint16_t>(box - layout.current.objects));
        // Deselects everything on the page after each conversion, so that the next field is
        // converted and tracked alone.
        for (uint16_t o : PageObjects()) layout.current.objects[o].selected = 0;
    }
    // Asks the object itself by message 117. The variable starts at -2, which no case expects, so
    // a message that is not answered would be noticed.
    auto appearance = [&](uint16_t i) {
        int32_t v = -2;
        ObjSend(&layout.current.objects[i], 117, kOmQuery, reinterpret_cast<LPARAM>(&v));
        return v;
    };
    layout.current.objects[boxes[0]].selected = 1;
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetObject);
    struct Case {
        uint16_t id;
        intptr_t value;
        int32_t stored;
    };
    // The object keeps 0, 1 or 2. The values 3 and -1 are outside and leave the 0 of the row
    // before, though the set still answers as accepted.
    for (const Case& c : {Case{295, 2, 2}, Case{296, 1, 1}, Case{295, 0, 0}, Case{296, 3, 0}, Case{295, -1, 0}}) {
        EXPECT_EQ(Set(c.id, c.value), kQruiValue) << c.id << " " << c.value;
        EXPECT_EQ(appearance(boxes[0]), c.stored) << c.id << " " << c.value;
        for (uint16_t id : {295, 296}) EXPECT_EQ(Get(id).value, c.stored) << id;
    }
    // The label: read and replaced, the texts kept.
    EXPECT_EQ(Text(18688), "Yes");
    SetText(18688, "Agreed");
    // Only the label has changed; the on value is still the text the box was made from.
    EXPECT_EQ(Read(boxes[0]), (Button{"Yes", "", "Agreed", true, kind_}));
    EXPECT_EQ(Text(18688), "Agreed");

    // Both boxes: one value for all, mixed while they differ.
    layout.current.objects[boxes[1]].selected = 1;
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetSeveral);
    Set(295, 2);
    EXPECT_EQ(appearance(boxes[0]), 2);
    EXPECT_EQ(appearance(boxes[1]), 2);
    EXPECT_EQ(Get(296).value, 2);
    // One box is changed by message, past the Propbox, and both ids must then answer mixed.
    ObjSend(&layout.current.objects[boxes[1]], 117, kOmSet, 1);
    EXPECT_EQ(Get(295).state, kQruiMixed);
    EXPECT_EQ(Get(296).state, kQruiMixed);
}

// Radio buttons back to a field: a drop-down list gives the list bits, the
// plain box none.
TEST_F(PropboxButtonValues, RadioButtonsBackToAFieldTakeTheStylesListBits) {
    struct Case {
        intptr_t style;
        uint16_t bits;
    };
    for (const Case& c : {Case{122, 0x100}, Case{120, 0}}) {
        for (uint16_t o : PageObjects()) layout.current.objects[o].selected = 0;
        // The former list is freed before CustomValues stores the next one in the same block.
        GlobalFree(data_.valueList);
        CustomValues({"Cat", "Dog"});
        const std::vector<uint16_t> before = PageObjects();
        const uint16_t index = AddListField(kind_);
        pbx::PbxConvertToButtons(&layout.current.objects[index], pbx::kButtonsRadio);
        Track();
        ASSERT_EQ(Get(90).value, 124) << c.style;
        // The real field procedure is registered only while the new field is made, as in the round
        // trip of the check boxes.
        ObjRegisterProc(kObjField, FieldObjProc);
        Set(90, c.style);
        ObjRegisterProc(kObjField, nullptr);
        std::vector<uint16_t> made;
        for (uint16_t o : PageObjects())
            if (std::find(before.begin(), before.end(), o) == before.end()) made.push_back(o);
        ASSERT_EQ(made.size(), 1u) << c.style;
        ObjSlot* field = &layout.current.objects[made.front()];
        EXPECT_EQ(ObjSend(field, OM_GETTYPE), kObjField) << c.style;
        // Style 122 must give the drop-down bit 0x100 and style 120 must leave the list bits at 0.
        EXPECT_EQ(field->flags & views::kFldListMask, c.bits) << c.style;
    }
}

// Buttons whose type data is a plain text block. The fixture keeps their indexes and frees the
// blocks itself, since the fake objects have no procedure that would.
class PropboxButtons : public PropboxTarget {
protected:
    void TearDown() override {
        platform::ClearDialogAnswers();
        for (uint16_t i : made_) {
            TypeDataFree(layout.current.objects[i].typeData);
            layout.current.objects[i].typeData = nullptr;
        }
        // The pool of the test with the fixed block is released after the ordinary blocks and
        // before the layout goes.
        if (pool_) MemPoolFree(pool_);
        PropboxTarget::TearDown();
    }
    uint16_t AddButton(const char* label, LRect r = LRect{0, 0, 1600, 400}) {
        const uint16_t index = Add<kObjButton>(r);
        // The block is just large enough for the label and its terminator, so a longer label needs
        // a new size.
        auto* block = static_cast<char*>(TypeDataAlloc(std::strlen(label) + 1));
        std::strcpy(block, label);
        layout.current.objects[index].typeData = block;
        made_.push_back(index);
        return index;
    }
    std::string Label(uint16_t i) { return static_cast<const char*>(layout.current.objects[i].typeData); }
    std::vector<uint16_t> made_;
    MEM_POOL pool_ = nullptr;
};

// The label is property 18688, as the text of an embedded object is. With a second button selected
// the property changes neither.
TEST_F(PropboxButtons, OneButtonsLabelIsReadAndReplacedAndSeveralKeepTheirs) {
    const uint16_t button = AddButton("Go");
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 40);
    EXPECT_EQ(Choices(pbx::kPropTargetSwitch)[0].second, 2);
    EXPECT_EQ(Text(18688), "Go");
    std::string longer = "Print the summary";
    Set(18688, reinterpret_cast<intptr_t>(longer.data()));
    EXPECT_EQ(Label(button), "Print the summary");
    // The block has grown to hold the new text, its terminator and at least one byte more.
    EXPECT_GE(TypeDataSize(layout.current.objects[button].typeData), longer.size() + 2);
    Set(18688, 0);
    EXPECT_EQ(Label(button), "") << "no text is the empty label";

    const uint16_t second = AddButton("Stop", LRect{0, 800, 1600, 1200});
    std::string typed = "Both";
    Track();
    ASSERT_EQ(pbx::Target().kind, pbx::kTargetSeveral);
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 37);
    Set(18688, reinterpret_cast<intptr_t>(typed.data()));
    // The first button still has the empty label it was given before, and the second its own.
    EXPECT_EQ(Label(button), "");
    EXPECT_EQ(Label(second), "Stop");
}

// A label block that cannot grow keeps the old label and tells the user
// that memory is short, in place of writing past the block.
TEST_F(PropboxButtons, ALabelBlockThatCannotGrowKeepsTheOldLabel) {
    const uint16_t button = Add<kObjButton>(LRect{0, 0, 1600, 400});
    // A pool of one block of four bytes: "Go" fits, and the block cannot grow.
    pool_ = MemPoolInitFS(4, 1, 0);
    ASSERT_NE(pool_, nullptr);
    auto* block = static_cast<char*>(MemAllocFS(pool_));
    ASSERT_NE(block, nullptr);
    std::strcpy(block, "Go");
    layout.current.objects[button].typeData = block;
    Track();
    // The message for short memory is a system box and is closed with Enter.
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Key(VK_RETURN)});
    std::string typed = "A much longer label";
    EXPECT_EQ(Set(18688, reinterpret_cast<intptr_t>(typed.data())), kQruiValue);
    // The pointer is the same as before, so the failed growth has not replaced the block.
    EXPECT_EQ(layout.current.objects[button].typeData, block);
    EXPECT_EQ(Label(button), "Go");
    const std::vector<std::string> shown = platform::DialogsShown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), MESSAGE_BOX_ANSWER_KEY), shown.end());
    // Two bytes fit: a one-letter label is stored.
    std::string shorter = "X";
    Set(18688, reinterpret_cast<intptr_t>(shorter.data()));
    EXPECT_EQ(Label(button), "X");
    // The block belongs to the pool, which TearDown frees. The slot lets go of it here so that
    // nothing frees it as ordinary type data.
    layout.current.objects[button].typeData = nullptr;
}

// Picture-plus options follow their flag bits for one object; several
// objects show and change nothing.
TEST_F(PropboxButtons, PictureOptionsFollowTheirBitsOnOneObject) {
    const uint16_t picture = Add<kObjPictPlus>(LRect{0, 0, 1600, 1600});
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 22);
    ObjSlot& s = layout.current.objects[picture];
    struct Case {
        uint16_t id;
        intptr_t value;
        uint16_t bit;
        bool on;
        intptr_t shown;
    };
    for (const Case& c : {Case{80, 82, 0x4, true, 82}, Case{80, 83, 0x4, false, 83}, Case{80, 1, 0x4, false, 83},
                          Case{81, 1, 0x8, true, 1}, Case{81, 0, 0x8, false, 0}, Case{93, 1, 0x1, true, 1},
                          Case{93, 0, 0x1, false, 0}}) {
        Set(c.id, c.value);
        EXPECT_EQ((s.flags & c.bit) != 0, c.on) << c.id << " " << c.value;
        EXPECT_EQ(Get(c.id).value, c.shown) << c.id << " " << c.value;
    }
    s.flags |= 0x800;
    EXPECT_EQ(Get(93).state, kQruiNoValue) << "bit 0x800 hides the option";
    // The bit that hides property 93 is cleared before the second picture is added.
    s.flags &= static_cast<uint16_t>(~0x800);

    Add<kObjPictPlus>(LRect{3200, 0, 4800, 1600});
    Track();
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 35);
    EXPECT_EQ(Get(81).state, kQruiNoValue);
    Set(81, 1);
    // The loop above left bit 0x8 off, so a set that got through would show.
    EXPECT_EQ(s.flags & 0x8, 0) << "several objects change nothing";
}

// The picture panel hands over its area: the picker is made in it once,
// three pixels inside, and shows the one picture's place; several pictures
// leave it disabled.
TEST_F(PropboxButtons, ThePicturePanelsAreaGetsAPickerAtThePicturesPlace) {
    const uint16_t picture = Add<kObjPictPlus>(LRect{0, 0, 1600, 1600});
    ObjSlot& s = layout.current.objects[picture];
    // The place is written before tracking: across 2 in bits 4-5 and down 1 in bits 6-7, or 0x60.
    s.flags = static_cast<uint16_t>((s.flags & ~0xF0) | 2 << 4 | 1 << 6);  // across 2, down 1
    Track();
    HWND area = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 80, windows_[1],
                                reinterpret_cast<HMENU>(intptr_t{36}), nullptr, nullptr);
    Set(36, reinterpret_cast<intptr_t>(area));
    HWND picker = GetDlgItem(area, pbx::kPicturePosId);
    ASSERT_NE(picker, nullptr);
    RECT r{};
    GetWindowRect(picker, &r);
    // The picker's rectangle comes in screen positions and is mapped into the area. 100 by 80 less
    // three pixels at each side is 3, 3, 97, 77.
    MapWindowPoints(nullptr, area, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.right, 97);
    EXPECT_EQ(r.bottom, 77);
    EXPECT_EQ(GetWindowLongPtrA(picker, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&pbx::PbxPicturePosWndProc));
    const pbx::PicturePos& at = pbx::PicturePosState();
    EXPECT_EQ(at.horizontal, 2);
    EXPECT_EQ(at.vertical, 1);
    EXPECT_TRUE(IsWindowEnabled(picker));
    EXPECT_NE(at.icon, nullptr);
    Set(36, reinterpret_cast<intptr_t>(area));
    int children = 0;
    // Counts the children of the area, because a second picker would lie hidden under or over the
    // first.
    for (HWND c = GetWindow(area, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++children;
    EXPECT_EQ(children, 1) << "a second hand-over makes no second picker";

    // The panel asked again shows a place changed elsewhere.
    s.flags = static_cast<uint16_t>((s.flags & ~0xF0) | 0 << 4 | 2 << 6);
    // Asking for property 36 brings the picker to the object's present place; there was no message
    // to it when the flags changed.
    Get(36);
    EXPECT_EQ(at.horizontal, 0);
    EXPECT_EQ(at.vertical, 2);
    // A change of the fit keeps the picker's place.
    Set(80, 83);
    EXPECT_EQ(s.flags & 0x4, 0);
    EXPECT_EQ(at.horizontal, 0);
    EXPECT_NE(at.icon, nullptr);

    Add<kObjPictPlus>(LRect{3200, 0, 4800, 1600});
    Track();
    ASSERT_EQ(Get(pbx::kPropPanelCode).value, 35);
    Get(36);
    // The picker stays in the area but takes no input. The panel is now the one for several
    // pictures, 35.
    EXPECT_FALSE(IsWindowEnabled(picker)) << "several pictures have no one place";
    DestroyWindow(area);
}

// A table object whose chosen part (message 92) the test sets, and whose
// column options (message 102) answer only when `tableOptions` is not -2.
uint32_t tablePart = 0;
// -2 is no answer at all, while -1 is an answer that means mixed. The tests use both, so the two
// must not be confused.
intptr_t tableOptions = -2;
// The current column's display format (message 46), the object's text
// (message 63) and how often the grid dropped its selection (92 with 0x1000).
uint16_t tableFormat = 0;
// Filled for the switch entry test, which clears it at the end. It is put into the string holder
// of a query.
std::string tableTitle;
int tableDrops = 0;
// One procedure plays a whole table: its chosen part, the options and the format of the current
// column and its title. The tests change the globals and track again.
intptr_t TableProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    switch (m & 0xFFFF) {
        case OM_GETTYPE: return kObjTable;
        case 46:
            if (l) *reinterpret_cast<uint16_t*>(l) = tableFormat;
            return tableFormat;
        case 63:
            if (auto* text = reinterpret_cast<app::AStringHolder*>(l); text && (w & kOmQuery)) text->Assign(tableTitle.c_str());
            return 1;
        case 92:
            // 0x1000 alone as the parameter is the order to drop the selection. The chosen part
            // itself is not changed by it, only counted.
            if (w == 0x1000) ++tableDrops;
            return static_cast<intptr_t>(tablePart);
        case 102:
            // Without options the message is answered with 0, as by a table that does not know it.
            if (tableOptions == -2) return 0;
            if (w & kOmSet) tableOptions = l;
            else if (auto* out = reinterpret_cast<intptr_t*>(l)) *out = tableOptions;
            return 1;
        default: return ObjDefaultProc(s, m, w, l);
    }
}

// Which handlers answer a table object: its own for a column or a cell, and
// for a heading only in a crosstab; the view's for the rest.
TEST_F(PropboxButtons, ATableObjectAnswersItselfOrThroughItsView) {
    struct Case {
        uint16_t kind;
        uint32_t part;
        intptr_t options;
        int panel;
    };
    // The part 0x2 is a heading: panel 64 in a crosstab but 104 in a worksheet. The part 0x1F is
    // the whole grid, which leads to the view's panel or, with options, to 112 and 63.
    for (const Case& c : {Case{kKindCrosstab, 0x2, -2, 64}, Case{kKindWorksheet, 0x2, -2, 104},
                          Case{kKindWorksheet, 0x1, -2, 60}, Case{kKindWorksheet, 0x8, 3, 62},
                          Case{kKindCrosstab, 0x1F, 3, 112}, Case{kKindWorksheet, 0x1F, 3, 63},
                          Case{kKindCrosstab, 0x4, -2, 110}}) {
        // The first object is removed until none is left, so the new table object is the only one
        // on the page.
        for (uint16_t o = layout.current.firstObject; o; o = layout.current.firstObject) ObjRemoveFromLayout(&layout, o, false, true);
        layout.kind = c.kind;
        tablePart = c.part;
        tableOptions = c.options;
        const uint16_t table = Add<kObjTable>(LRect{0, 0, 3200, 1600});
        layout.current.objects[table].proc = &TableProc;
        Track();
        ASSERT_EQ(pbx::Target().kind, pbx::kTargetObject);
        // The target's flags are the chosen part as the object gave it.
        EXPECT_EQ(pbx::Target().flags, c.part);
        EXPECT_EQ(Get(pbx::kPropPanelCode).value, c.panel) << c.kind << " " << c.part;
    }
    // The summary function: kinds 8 to 15 show as their function 0 to 7,
    // and the last function, 7 (net present value), as itself.
    tablePart = 0x1;
    layout.kind = kKindWorksheet;
    Track();
    // The functions repeat after eight: 11 shows as 3 and 15 as 7, while 2 and 7 show as
    // themselves.
    for (const auto& [stored, shown] : {std::pair<intptr_t, intptr_t>{2, 2}, {7, 7}, {8, 0}, {11, 3}, {15, 7}}) {
        tableOptions = stored;
        EXPECT_EQ(Get(190).state, kQruiValue) << stored;
        EXPECT_EQ(Get(190).value, shown) << stored;
    }
    tableOptions = -1;
    EXPECT_EQ(Get(190).state, kQruiMixed);
    QruiValueRecord r;
    r.id = 190;
    r.state = kQruiValue;
    r.value = 13;
    pbx::PbxOnLibRequest(1, kQruiReqSet, &r);
    EXPECT_EQ(tableOptions, 13);
    // The handler writes the shown function back into the record: 13 is stored and 13 - 8 = 5 is
    // answered. The record is built by hand because Set returns only the state.
    EXPECT_EQ(r.value, 5);
    tableOptions = -2;
    EXPECT_EQ(Get(190).state, kQruiNoValue);
}

// Records the modal dialogs run through the dialog kit.
class TemplateRecorder : public app::DialogKitServices {
public:
    INT_PTR DlgBoxParam(HINSTANCE, int templateId, HWND, DLGPROC, LPARAM) override {
        templates.push_back(templateId);
        return IDCANCEL;
    }
    std::vector<int> templates;
};

// The switch names the table's chosen part and goes back to the grid as a
// whole; a column with a display format shows the format panel, from which
// the format options run.
TEST_F(PropboxButtons, ATableObjectsSwitchEntryFormatPanelAndFormatOptions) {
    struct Case {
        uint16_t kind;
        uint32_t part;
        const char* title;
        std::string entry;
    };
    const std::string view = "Worksheet: People", crosstab = "Crosstab: People";
    // The title is added for a single column in a worksheet only. The bit 0x10 makes the name
    // plural for columns, and for rows in 0x1C, while 0x18 is still one row.
    for (const Case& c : {Case{kKindWorksheet, 0x1, "", "Column"}, Case{kKindWorksheet, 0x1, "Price", "Column: Price"},
                          Case{kKindCrosstab, 0x1, "Price", "Column"}, Case{kKindCrosstab, 0x2, "", "Column heading"},
                          Case{kKindWorksheet, 0x11, "Price", "Columns"}, Case{kKindCrosstab, 0x12, "", "Column headings"},
                          Case{kKindWorksheet, 0x15, "", "Columns"}, Case{kKindWorksheet, 0x8, "", "Header"},
                          Case{kKindWorksheet, 0xC, "", "Row"}, Case{kKindWorksheet, 0x1C, "", "Rows"},
                          Case{kKindWorksheet, 0x18, "", "Row"}}) {
        for (uint16_t o = layout.current.firstObject; o; o = layout.current.firstObject) ObjRemoveFromLayout(&layout, o, false, true);
        layout.kind = c.kind;
        tablePart = c.part;
        tableTitle = c.title;
        const uint16_t table = Add<kObjTable>(LRect{0, 0, 3200, 1600});
        layout.current.objects[table].proc = &TableProc;
        Track();
        const auto entries = Choices(pbx::kPropTargetSwitch);
        ASSERT_EQ(entries.size(), 2u) << c.part;
        EXPECT_EQ(entries[0], (std::pair<std::string, int32_t>{c.entry, 2})) << c.kind << " " << c.part;
        EXPECT_EQ(entries[1].second, 16);
        EXPECT_EQ(Get(pbx::kPropTargetSwitch).value, 2);
    }
    // Property 150 is answered for a column in the same way as for the view it belongs to.
    EXPECT_GE(Choices(150).size(), 2u) << "a column lists the program's menu sets as its view does";
    // Every part selected: the view's own entry.
    tablePart = 0x1F;
    Track();
    EXPECT_EQ(Get(pbx::kPropTargetSwitch).value, 16) << "the whole grid is the view";

    // Back to the view: the grid drops its selection once.
    tablePart = 0x1;
    Track();
    // Counted from here, so that a drop caused by the tracking before does not enter the result.
    tableDrops = 0;
    // A previous target is planted. Going back to the view through a table must clear it, since
    // the grid's selection is not an object to return to.
    pbx::Ctx().previousKind = pbx::kTargetObject;
    Set(pbx::kPropTargetSwitch, 2);
    EXPECT_EQ(tableDrops, 0) << "the table's own entry changes nothing";
    Set(pbx::kPropTargetSwitch, 16);
    EXPECT_EQ(tableDrops, 1);
    EXPECT_EQ(pbx::Ctx().previousKind, 0) << "the previous target is forgotten";

    // Panel codes with a column format: 61 loads the format panel, except
    // for a cell outside a crosstab; the column options and a whole grid
    // still win.
    struct Panel {
        uint16_t kind;
        uint32_t part;
        uint16_t format;
        intptr_t options;
        int code;
    };
    // Column options come before the format (62 and not 61), and the whole grid before both. In a
    // crosstab a column keeps 64 even with a format, while the part 0x8 shows the format panel
    // there.
    for (const Panel& p : {Panel{kKindWorksheet, 0x1, 5, -2, 61}, Panel{kKindWorksheet, 0x1, 0, -2, 60},
                           Panel{kKindWorksheet, 0x8, 5, -2, 60}, Panel{kKindCrosstab, 0x8, 5, -2, 61},
                           Panel{kKindWorksheet, 0x1, 5, 3, 62}, Panel{kKindCrosstab, 0x1, 5, -2, 64},
                           Panel{kKindWorksheet, 0x1F, 5, 3, 63}}) {
        layout.kind = p.kind;
        tablePart = p.part;
        tableFormat = p.format;
        tableOptions = p.options;
        Track();
        EXPECT_EQ(Get(pbx::kPropPanelCode).value, p.code) << p.kind << " " << p.part << " " << p.format;
        EXPECT_EQ(pbx::Ctx().format.word != 0, p.format != 0) << "the column's format reaches the context";
    }
    TemplateRecorder kit;
    app::Neighbours n = app::Neighbour();
    n.dialogs = &kit;
    app::InstallNeighbours(n);
    // A panel left from the loop would let the options run. It is destroyed, so that the first try
    // really has none.
    pbx::PbxFormatPanelDestroy();
    ASSERT_TRUE(DlgRegisterClasses(nullptr));
    AfxSetResourceHandle(app::App().resources);
    layout.kind = kKindWorksheet;
    tablePart = 0x1;
    tableOptions = -2;
    tableFormat = 0;
    Track();
    Set(pbx::kPropFormatOptions, 0);
    // Without a format panel the property does nothing, not even with a column selected.
    EXPECT_TRUE(kit.templates.empty()) << "no format panel, no options dialog";
    tableFormat = 5;
    // Asking for the panel code is what creates the format panel, now that the column has a
    // format. The options property then finds it.
    EXPECT_EQ(Get(pbx::kPropPanelCode).value, 61);
    ASSERT_NE(pbx::PbxFormatPanel(), nullptr);
    Set(pbx::kPropFormatOptions, 0);
    EXPECT_EQ(kit.templates, (std::vector<int>{IDD_FORMAT_OPTIONS}));
    // The panel goes before the resource module is cleared and before the recorder, a local, is
    // replaced by the saved neighbours.
    pbx::PbxFormatPanelDestroy();
    AfxSetResourceHandle(nullptr);
    app::InstallNeighbours(saved_);
    tableFormat = 0;
    tableTitle.clear();
}

}  // namespace
