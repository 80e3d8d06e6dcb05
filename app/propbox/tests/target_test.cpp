// The Propbox target on real layouts, the get and set dispatches and the
// common object properties. The views neighbour is a fake that names the
// test's window and its view instance; objects are the layout's own slots
// with the default object procedure (a type code of their own each).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "design/parts.h"
#include "design_surface.h"
#include "fieldedit/tab_chain.h"
#include "document_records.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pbx_binding.h"
#include "pbx_target.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"

using namespace views;

namespace {

template <uint16_t Type>
intptr_t TypedProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == OM_GETTYPE) return Type;
    return ObjDefaultProc(s, m, w, l);
}

HWND documentWindow = nullptr;
HWND Document() { return documentWindow; }

class Views : public app::ViewsServices {
public:
    HGLOBAL ViewGetWindowState(HWND w) override { return w && w == window ? state : nullptr; }
    DocumentRecord* LayoutDocument(const void*) override { return document; }
    HWND window = nullptr;
    HGLOBAL state = nullptr;
    DocumentRecord* document = nullptr;
};

std::vector<int> commands;
intptr_t Library(int code, void*) {
    commands.push_back(code);
    return 1;
}

class PropboxTarget : public DesignSurface {
protected:
    void SetUp() override {
        DesignSurface::SetUp();
        ObjDrawing() = ObjDrawState{};
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        layout.kind = kKindForm;
        std::strcpy(layout.name, "People");
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "PbxTargetWindow";
        RegisterClassA(&wc);
        for (HWND& w : windows_)
            w = CreateWindowExA(0, "PbxTargetWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                nullptr, nullptr);
        state_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ViewInstance));
        layoutHandle_ = GlobalAlloc(GMEM_MOVEABLE, 16);
        auto* v = static_cast<ViewInstance*>(GlobalLock(state_));
        *v = ViewInstance{};
        v->mode = kViewModeDesign;
        v->layout = layoutHandle_;
        GlobalUnlock(state_);
        views_.state = state_;
        Show(windows_[0]);
        saved_ = app::Neighbour();
        app::Neighbours n = saved_;
        n.views = &views_;
        app::InstallNeighbours(n);
        pbx::SetDocumentWindowSource(&Document);
        pbx::InstallTarget();
        pbx::Target() = pbx::Tracked{};
        pbx::ContextDestroy();
        pbx::Bound() = pbx::Binding{};
        commands.clear();
    }
    void TearDown() override {
        pbx::Bound() = pbx::Binding{};
        pbx::InstallTargetHooks({});
        pbx::SetDocumentWindowSource(nullptr);
        app::InstallNeighbours(saved_);
        GlobalFree(state_);
        GlobalFree(layoutHandle_);
        platform::ResetWindowManager();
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
    void SetMode(uint16_t mode) {
        auto* v = static_cast<ViewInstance*>(GlobalLock(state_));
        v->mode = mode;
        GlobalUnlock(state_);
        view.mode = mode;
    }
    template <uint16_t Type>
    uint16_t Add(LRect r, bool selected = true) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = &TypedProc<Type>;
        t.rect = r;
        t.style.lineWidth = 160;
        const uint16_t index = ObjCreateFromTemplate(&layout, &t, 0, PartRef{kPartPanel, layout.root});
        layout.current.objects[index].selected = selected ? 1 : 0;
        return index;
    }
    void Track() { pbx::PbxTrackSelection(0, 1); }
    QruiValueRecord Get(uint16_t id, char* buffer = nullptr, uint16_t size = 0) {
        QruiValueRecord r;
        r.id = id;
        r.state = kQruiValue;
        r.value = reinterpret_cast<intptr_t>(buffer);
        r.size = size;
        pbx::PbxOnLibRequest(1, kQruiReqGet, &r);
        return r;
    }
    std::string Text(uint16_t id, uint16_t* state = nullptr) {
        char buffer[128] = {};
        const QruiValueRecord r = Get(id, buffer, sizeof buffer);
        if (state) *state = r.state;
        return r.state == kQruiValue ? buffer : "";
    }
    uint16_t Set(uint16_t id, intptr_t value) {
        QruiValueRecord r;
        r.id = id;
        r.state = kQruiValue;
        r.value = value;
        pbx::PbxOnLibRequest(1, kQruiReqSet, &r);
        return r.state;
    }
    LRect RectOf(uint16_t index) { return layout.current.objects[index].rect; }

    HWND windows_[2] = {};
    HGLOBAL state_ = nullptr;
    HGLOBAL layoutHandle_ = nullptr;
    Views views_;
    app::Neighbours saved_{};
};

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
        for (uint16_t i = 1; i < layout.current.capacity; ++i)
            if (layout.current.objects[i].proc) ObjRemoveFromLayout(&layout, i, false, true);
        int32_t x = 0;
        for (uint16_t type : c.types) {
            const LRect r{x, 0, x + 1600, 1600};
            x += 3200;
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

TEST_F(PropboxTarget, FindModeAndTabOrderShowNoPanelAndRefuseValues) {
    const uint16_t rect = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    layout.modified = 0;
    for (uint16_t mode : {uint16_t(kViewModeDesign | kViewModeFind), uint16_t(kViewModeDesign | kViewModeTabOrder),
                          uint16_t(kViewModeData)}) {
        SetMode(mode);
        Track();
        EXPECT_EQ(Get(pbx::kPropPanelCode).value, 10) << mode;
        EXPECT_EQ(Get(770).state, kQruiNoValue) << mode;
        EXPECT_EQ(Set(1025, 129), kQruiNoValue) << mode;
        EXPECT_EQ(layout.modified, 0) << mode;
    }
    SetMode(kViewModeDesign);
    Track();
    EXPECT_EQ(Set(1025, 129), kQruiValue);
    EXPECT_NE(layout.current.objects[rect].style.fillColour, 0u);
    EXPECT_EQ(layout.modified & 1, 1);
}

TEST_F(PropboxTarget, SwitchingWindowsRefreshesEvenOnTheSameLayout) {
    Add<kObjRect>(LRect{0, 0, 1600, 1600});
    pbx::Bound().entry = &Library;
    pbx::LibInterface lib(&Library);
    pbx::Bound().lib = &lib;
    pbx::Bound().clientNumber = 0;
    pbx::Bound().openState = 1;
    Track();
    commands.clear();
    Track();
    EXPECT_TRUE(commands.empty()) << "nothing changed";
    Show(windows_[1]);
    Track();
    EXPECT_EQ(commands, std::vector<int>{2});
    pbx::Bound().lib = nullptr;
}

TEST_F(PropboxTarget, SetsAreRefusedForAnotherViewAndWithoutDesignAccess) {
    Add<kObjRect>(LRect{0, 0, 1600, 1600});
    Track();
    HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 16);
    app::CurrentView().layoutHandle = other;
    EXPECT_EQ(Set(770, 5), kQruiNoValue) << "the Propbox tracks another view";
    app::CurrentView().layoutHandle = layoutHandle_;
    GlobalFree(other);

    DocumentRecord document{};
    document.flags = 0x200;  // design locked
    views_.document = &document;
    EXPECT_EQ(Set(770, 5), kQruiNoValue);
    views_.document = nullptr;
    EXPECT_EQ(Set(770, 5), kQruiValue);
}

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
        layout.modified = 0;
        EXPECT_EQ(Set(c.id, c.value), c.state) << c.id << " " << c.value;
        EXPECT_EQ(layout.modified & 1, c.marks ? 1 : 0) << c.id << " " << c.value;
    }
    EXPECT_EQ(layout.current.objects[rect].style.lineWidth, 640);
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(768).value, 3);
    EXPECT_EQ(Get(770).value, 129);
}

TEST_F(PropboxTarget, WidthAndLeftStayInsideThePart) {
    const uint16_t rect = Add<kObjRect>(LRect{16000, 1600, 32000, 3200});
    Track();
    Get(pbx::kPropPanelCode);
    const LRect part = LayoutGetPartRefRect(&layout, layout.current.objects[rect].part);
    char wide[] = "200";
    Set(19970, reinterpret_cast<intptr_t>(wide));
    EXPECT_EQ(RectOf(rect).right, part.right);
    EXPECT_EQ(RectOf(rect).left, 16000);
    char one[] = "1";
    Set(19970, reinterpret_cast<intptr_t>(one));
    EXPECT_EQ(RectOf(rect).right - RectOf(rect).left, 1440 * 16);
    Get(pbx::kPropPanelCode);
    std::string shown = Text(19970);
    ASSERT_FALSE(shown.empty());
    Set(19970, reinterpret_cast<intptr_t>(shown.c_str()));
    EXPECT_EQ(RectOf(rect).right - RectOf(rect).left, 1440 * 16) << "the width reads back as it was typed: " << shown;
    char far[] = "500";
    Set(19968, reinterpret_cast<intptr_t>(far));
    EXPECT_EQ(RectOf(rect).right, part.right) << "moved left until it fits";
    EXPECT_EQ(RectOf(rect).right - RectOf(rect).left, 1440 * 16);
    char bad[] = "wide";
    const LRect before = RectOf(rect);
    Set(19970, reinterpret_cast<intptr_t>(bad));
    EXPECT_EQ(RectOf(rect).right, before.right) << "an unreadable length changes nothing";
}

TEST_F(PropboxTarget, SeveralObjectsKeepOnlyWhatTheyShare) {
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    const uint16_t b = Add<kObjRect>(LRect{3200, 0, 4800, 3200});
    layout.current.objects[a].name = static_cast<char*>(std::calloc(257, 1));
    std::strcpy(layout.current.objects[a].name, "First");
    Track();
    ASSERT_EQ(Get(pbx::kPropPanelCode).value, 33);
    uint16_t state = 0;
    EXPECT_FALSE(Text(19970, &state).empty()) << "equal widths";
    EXPECT_EQ(Text(19971, &state), "") << "different heights";
    EXPECT_EQ(Text(19968, &state), "");
    EXPECT_EQ(state, kQruiNoValue) << "no left for several objects";
    EXPECT_EQ(Text(191, &state), "");
    EXPECT_EQ(state, kQruiNoValue) << "different names: a blank without a value";
    EXPECT_EQ(Get(768).value, 1) << "the same width";
    layout.current.objects[b].style.lineWidth = 960;
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(768).state, kQruiMixed);
    Set(768, 2);
    EXPECT_EQ(layout.current.objects[a].style.lineWidth, 320);
    EXPECT_EQ(layout.current.objects[b].style.lineWidth, 320);
}

TEST_F(PropboxTarget, AnAlignmentChoiceReplacesTheLastAndAlignsAtOnce) {
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    const uint16_t b = Add<kObjRect>(LRect{8000, 3200, 12800, 4800});
    Track();
    Get(pbx::kPropPanelCode);
    Set(309, 0);  // tops
    EXPECT_EQ(pbx::Ctx().alignment & 0xFF8, 0x100);
    EXPECT_EQ(RectOf(a).top, RectOf(b).top);
    Set(307, 0);  // centres side by side
    EXPECT_EQ(pbx::Ctx().alignment & 0xFF8, 0x10) << "0x100 cleared, 0x10 chosen";
    EXPECT_EQ(RectOf(a).left + RectOf(a).right, RectOf(b).left + RectOf(b).right);
    EXPECT_EQ(layout.modified & 1, 1);
}

TEST_F(PropboxTarget, AMixedTabOrderTogglesOutAndBackToTheSavedChain) {
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    const uint16_t b = Add<kObjRect>(LRect{3200, 0, 4800, 1600});
    const uint16_t c = Add<kObjRect>(LRect{6400, 0, 8000, 1600}, false);
    for (uint16_t i : {a, b, c}) TabOrderAppend(&layout, i);
    TabOrderRemove(&layout, b);
    ASSERT_TRUE(ObjIsInTabOrder(&layout, a));
    ASSERT_FALSE(ObjIsInTabOrder(&layout, b));
    Track();
    EXPECT_EQ(Get(261).state, kQruiMixed);
    Set(261, 0);
    EXPECT_FALSE(ObjIsInTabOrder(&layout, a)) << "from mixed every selected object leaves";
    EXPECT_FALSE(ObjIsInTabOrder(&layout, b));
    EXPECT_TRUE(ObjIsInTabOrder(&layout, c)) << "an object not selected stays";
    Set(261, 1);
    EXPECT_TRUE(ObjIsInTabOrder(&layout, a)) << "the next toggle restores the saved chain";
    EXPECT_FALSE(ObjIsInTabOrder(&layout, b));
    EXPECT_EQ(Get(261).state, kQruiMixed);
    layout.current.objects[a].selected = 0;
    Track();
    EXPECT_EQ(Get(261).value, 0);
    Set(261, 1);
    EXPECT_TRUE(ObjIsInTabOrder(&layout, b));
    EXPECT_EQ(Get(261).value, 1);
}

TEST_F(PropboxTarget, FlagPropertiesFollowTheirBitsOnEverySelectedObject) {
    const uint16_t a = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    const uint16_t b = Add<kObjRect>(LRect{3200, 0, 4800, 1600});
    Track();
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(94).state, kQruiNoValue) << "without flag 0x8000 on all";
    struct Case {
        uint16_t id;
        uint16_t bit;
    } cases[] = {{101, 0x2000}, {102, 0x4000}, {18436, 0x8000}};
    for (const Case& c : cases) {
        Set(c.id, 1);
        EXPECT_EQ(layout.current.objects[a].flags & c.bit, c.bit) << c.id;
        EXPECT_EQ(layout.current.objects[b].flags & c.bit, c.bit) << c.id;
        EXPECT_EQ(Get(c.id).value, 1) << c.id;
    }
    Set(94, 1);
    EXPECT_EQ(layout.current.objects[a].flags32 & 0x80000000u, 0x80000000u);
    EXPECT_EQ(Get(94).value, 1);
    layout.current.objects[b].flags &= static_cast<uint16_t>(~0x2000);
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(101).state, kQruiMixed) << "the objects disagree";
    Set(101, 0);
    EXPECT_EQ(layout.current.objects[a].flags & 0x2000, 0);
    EXPECT_EQ(Get(101).value, 0);
}

TEST_F(PropboxTarget, PatternsAndSidesGoTogether) {
    const uint16_t rect = Add<kObjRect>(LRect{0, 0, 1600, 1600});
    Track();
    Get(pbx::kPropPanelCode);
    auto sides = [&] { return layout.current.objects[rect].flags & 0xF; };
    EXPECT_EQ(Get(50).value, 8) << "no side: no line";
    Set(50, 3);
    EXPECT_EQ(sides(), 0xF) << "a pattern brings all four sides";
    EXPECT_EQ(layout.current.objects[rect].style.lineKind, 3u);
    Set(50, 8);
    EXPECT_EQ(sides(), 0);
    Set(50, 1);
    EXPECT_EQ(sides(), 0xF);
    Set(131, 0);
    EXPECT_EQ(sides(), 0xD);
    EXPECT_EQ(layout.current.objects[rect].style.lineKind, 0u) << "pattern 1 needs all sides";
    Get(pbx::kPropPanelCode);
    EXPECT_EQ(Get(131).value, 0);
    EXPECT_EQ(Get(130).value, 1);
}

TEST_F(PropboxTarget, ChoiceListsHaveTheirSizeAndAskForABuffer) {
    Add<kObjRect>(LRect{0, 0, 1600, 1600});
    Track();
    QruiValueRecord r;
    r.id = pbx::kPropTargetSwitch;
    r.state = kQruiWantChoices;
    pbx::PbxOnLibRequest(1, kQruiReqGet, &r);
    EXPECT_EQ(r.state, kQruiNeedBuffer);
    const size_t want = 36 + (std::strlen("Rectangle") + 22) + (std::strlen("Form: People") + 22);
    EXPECT_EQ(r.size, want);
    std::vector<uint8_t> small(want - 1, 0xEE), block(want + 8, 0xEE);
    r.state = kQruiWantChoices;
    r.value = reinterpret_cast<intptr_t>(small.data());
    r.size = static_cast<uint16_t>(small.size());
    pbx::PbxOnLibRequest(1, kQruiReqGet, &r);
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
    EXPECT_EQ(block[want], 0xEE) << "written within the size asked";

    // A text into a short buffer: the size needed and nothing written.
    Get(pbx::kPropPanelCode);
    char tiny[3] = {'x', 'x', 'x'};
    const QruiValueRecord text = Get(19970, tiny, sizeof tiny);
    EXPECT_EQ(text.state, kQruiBufferSmall);
    EXPECT_GT(text.size, sizeof tiny);
    EXPECT_EQ(std::string(tiny, 3), "xxx");
    EXPECT_EQ(Get(19970).state, kQruiNeedBuffer);
}

}  // namespace
