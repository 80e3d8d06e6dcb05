// The design clipboard through the surface: Copy, Cut and Paste of
// selected objects (Edit commands 4202-4204), the paste point, Undo after
// a paste, objects from another process, and damaged object scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "design_surface_fixture.h"
#include "design/design_commands.h"
#include "design/design_undo.h"
#include "design/mouse/design_clipboard.h"
#include "design/object_script.h"
#include "design/selection.h"
#include "platform/win_clipboard.h"
#include "platform/win_system.h"
#include "shapes/install.h"

using namespace views;

namespace {

constexpr uint16_t kBoundType = kObjField;

// A field object of the tests: its field id in the type data, written
// after the default data of message 34.
intptr_t BoundObject(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    switch (m & 0xFFFF) {
        case OM_GETTYPE: return kBoundType;
        case OM_GETFIELD:
            if (w & kOmSet) s->typeData = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(l)));
            return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(s->typeData));
        case OM_SAVE: {
            if (!ObjDefaultProc(s, m, w, l)) return 0;
            auto* buf = reinterpret_cast<MemBuf*>(l);
            const auto field = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s->typeData));
            for (int i = 0; i < 4; ++i) buf->bytes.push_back(static_cast<uint8_t>(field >> (8 * i)));
            return 1;
        }
        case OM_LOAD: {
            if (!ObjDefaultProc(s, m, w, l)) return 0;
            auto* buf = reinterpret_cast<MemBuf*>(l);
            if (buf->bytes.size() - buf->readPos < 4) return 0;
            uint32_t field = 0;
            std::memcpy(&field, buf->bytes.data() + buf->readPos, 4);
            buf->readPos += 4;
            s->typeData = reinterpret_cast<void*>(static_cast<uintptr_t>(field));
            return 1;
        }
        case OM_DESTROY:
            s->typeData = nullptr;
            return ObjDefaultProc(s, m, w, l);
        default: return ObjDefaultProc(s, m, w, l);
    }
}

uint32_t FieldOf(ObjSlot* s) { return static_cast<uint32_t>(ObjSend(s, OM_GETFIELD, kOmQuery, 0)); }

class DesignClipboardTest : public design_test::DesignSurfaceTest {
public:
    void SetUp() override {
        DesignSurfaceTest::SetUp();
        ObjRegisterProc(kBoundType, BoundObject);
        format_ = RegisterClipboardFormatA(kObjectScriptFormat);
    }
    void TearDown() override {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        ObjRegisterProc(kBoundType, nullptr);
        DesignSurfaceTest::TearDown();
    }
    void Click(int x, int y, WPARAM keys = 0) {
        Send(WM_LBUTTONDOWN, x, y, MK_LBUTTON | keys);
        Send(WM_LBUTTONUP, x, y, keys);
    }
    void Command(UINT id) { SendMessageA(pane_, WM_COMMAND, id, 0); }
    uint16_t AddBound(LRect r, uint32_t field, uint16_t macro = 0) {
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(kBoundType, &t);
        t.rect = r;
        t.typeData = reinterpret_cast<void*>(static_cast<uintptr_t>(field));
        t.macros[0] = macro;
        return ObjCreateFromTemplate(Layout(), &t, kCreateUnregistered, PartRef{kPartPanel, Layout()->root});
    }
    std::vector<uint16_t> Objects() {
        std::vector<uint16_t> out;
        const LayoutPageEntry& page = Layout()->current;
        for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) out.push_back(i);
        return out;
    }
    std::vector<uint16_t> Selected() {
        std::vector<uint16_t> out;
        for (uint16_t i : Objects())
            if (Slot(i)->selected) out.push_back(i);
        return out;
    }
    // The object script on the clipboard; empty when there is none.
    std::vector<uint8_t> ClipboardScript() {
        std::vector<uint8_t> bytes;
        if (!OpenClipboard(nullptr)) return bytes;
        if (auto h = static_cast<HGLOBAL>(GetClipboardData(format_))) {
            const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
            if (p) bytes.assign(p, p + GlobalSize(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return bytes;
    }
    void PutScript(const std::vector<uint8_t>& bytes) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        SetClipboardData(format_, h);
        CloseClipboard();
    }
    UINT format_ = 0;
};

// Copy and Paste of a selected object: a second object whose top left is
// the last press, alone selected, with the same field; Undo removes exactly
// it, Undo again brings it back into its slot.
TEST_F(DesignClipboardTest, PasteGivesASecondObjectAtTheLastPressThatUndoRemoves) {
    const uint16_t other = AddRect(LRect{Px(250), Px(20), Px(300), Px(60)});
    const uint16_t field = AddBound(LRect{Px(40), Px(40), Px(120), Px(60)}, 0x00010007);
    Click(60, 50);
    ASSERT_EQ(Selected(), std::vector<uint16_t>{field});
    Command(4203);
    ASSERT_FALSE(ClipboardScript().empty());
    Click(200, 150);  // an empty place: nothing selected, the paste point
    Command(4204);
    const std::vector<uint16_t> pasted = Selected();
    ASSERT_EQ(pasted.size(), 1u);
    const uint16_t copy = pasted[0];
    EXPECT_NE(copy, field);
    EXPECT_NE(copy, other);
    ExpectRect(Slot(copy)->rect, LRect{Px(200), Px(150), Px(280), Px(170)}, "pasted at the press");
    EXPECT_EQ(FieldOf(Slot(copy)), 0x00010007u) << "the same document keeps the binding";
    EXPECT_EQ(Slot(copy)->part.part, Layout()->root);
    EXPECT_EQ(Objects().size(), 3u);

    Command(4201);
    EXPECT_EQ(Objects(), (std::vector<uint16_t>{other, field})) << "undo removes the pasted object only";
    Command(4201);
    EXPECT_EQ(Objects().size(), 3u);
    ASSERT_NE(Slot(copy)->proc, nullptr) << "redo puts it back into its slot";
    ExpectRect(Slot(copy)->rect, LRect{Px(200), Px(150), Px(280), Px(170)}, "redone");
}

// Pasting the same script twice makes new slots each time; with the paste
// point far left of the objects all of them move by the same offset.
TEST_F(DesignClipboardTest, EachPasteMakesNewSlotsKeepingTheArrangement) {
    const uint16_t a = AddRect(LRect{Px(200), Px(100), Px(240), Px(130)});
    const uint16_t b = AddRect(LRect{Px(260), Px(140), Px(300), Px(160)});
    Slot(a)->selected = Slot(b)->selected = 1;
    Layout()->selectedCount = 2;
    ASSERT_EQ(ViewCopy(kClipCopy), 1);
    std::vector<uint16_t> slots;
    for (int round = 0; round < 2; ++round) {
        Click(10, 20);
        ASSERT_EQ(ViewPaste(0), 2) << round;
        const std::vector<uint16_t> pasted = Selected();
        ASSERT_EQ(pasted.size(), 2u);
        ExpectRect(Slot(pasted[0])->rect, LRect{Px(10), Px(20), Px(50), Px(50)}, "first keeps its size");
        ExpectRect(Slot(pasted[1])->rect, LRect{Px(70), Px(60), Px(110), Px(80)}, "second keeps its distance");
        slots.insert(slots.end(), pasted.begin(), pasted.end());
    }
    std::vector<uint16_t> all = {a, b};
    all.insert(all.end(), slots.begin(), slots.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()) << "six different slots";
    EXPECT_EQ(Objects().size(), 6u);
}

// Without a selection Copy and Cut leave the clipboard as it was.
TEST_F(DesignClipboardTest, AnEmptySelectionLeavesTheClipboardAlone) {
    AddRect(LRect{Px(40), Px(40), Px(80), Px(80)});
    const std::vector<uint8_t> before = {0, 0, 1, 2, 3, 4};
    PutScript(before);
    ObjDeselectAll(Layout());
    Command(4203);
    Command(4202);
    EXPECT_EQ(ClipboardScript(), before);
    EXPECT_EQ(Objects().size(), 1u);
}

// Cut removes the selection and puts it on the clipboard; Undo brings the
// objects back, and a paste makes them again.
TEST_F(DesignClipboardTest, CutRemovesTheSelectionUndoably) {
    const uint16_t keep = AddRect(LRect{Px(10), Px(10), Px(30), Px(30)});
    const uint16_t cut = AddRect(LRect{Px(100), Px(100), Px(150), Px(140)});
    Click(120, 120);
    Command(4202);
    EXPECT_EQ(Objects(), std::vector<uint16_t>{keep});
    EXPECT_FALSE(ClipboardScript().empty());
    Command(4201);
    EXPECT_EQ(Objects().size(), 2u);
    EXPECT_NE(Slot(cut)->proc, nullptr);
    ExpectRect(Slot(cut)->rect, LRect{Px(100), Px(100), Px(150), Px(140)}, "undone cut");
    Click(200, 200);
    Command(4204);
    EXPECT_EQ(Objects().size(), 3u);
}

// A script written by another process, or for another document, pastes
// its objects without their field binding and event macros; the same
// document and process keep both.
TEST_F(DesignClipboardTest, ObjectsFromElsewhereLoseBindingAndMacros) {
    const uint16_t field = AddBound(LRect{Px(40), Px(40), Px(120), Px(60)}, 0x00010003, 5);
    Slot(field)->selected = 1;
    Layout()->selectedCount = 1;
    const std::vector<uint8_t> script = ScriptSaveObjectBytes(Layout(), kScriptSelected);
    ASSERT_FALSE(script.empty());
    struct Case {
        const char* name;
        size_t at;  // offset of the word changed
        uint32_t delta;
        bool foreign;
    };
    const Case cases[] = {{"same process and document", 2, 0, false},
                          {"another process", 2, 1, true},
                          {"another document", 12, 1, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = script;
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + c.at, 4);
        word += c.delta;
        std::memcpy(bytes.data() + c.at, &word, 4);
        ObjDeselectAll(Layout());
        const POINT at{Px(200), Px(200)};
        const ScriptPasteResult r = ScriptLoadObjectBytes(Layout(), bytes.data(), bytes.size(), 1, &at, nullptr);
        ASSERT_EQ(r.pasted, 1) << c.name;
        ObjSlot* s = Slot(r.first);
        EXPECT_EQ(FieldOf(s), c.foreign ? 0xAAAAAAAAu : 0x00010003u) << c.name;
        EXPECT_EQ(s->macros[0], c.foreign ? 0 : 5) << c.name;
    }
}

// Damaged scripts: nothing is made from the damaged part, the objects
// before it stay.
TEST_F(DesignClipboardTest, DamagedScriptsPasteOnlyWhatIsWhole) {
    AddRect(LRect{Px(10), Px(10), Px(30), Px(30)});
    AddRect(LRect{Px(40), Px(10), Px(60), Px(30)});
    ASSERT_EQ(ViewSelectAll(Layout(), kObjSelectTool), 2);
    const std::vector<uint8_t> script = ScriptSaveObjectBytes(Layout(), kScriptSelected);
    ASSERT_FALSE(script.empty());
    ObjectScriptHeader h;
    ASSERT_TRUE(ScriptReadHeader(script.data(), script.size(), &h));
    ASSERT_EQ(h.count, 2);
    const size_t firstRecord = kScriptHeaderBytes;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int pasted;
    };
    auto with = [&](size_t at, uint16_t value) {
        std::vector<uint8_t> b = script;
        b[at] = static_cast<uint8_t>(value);
        b[at + 1] = static_cast<uint8_t>(value >> 8);
        return b;
    };
    const size_t secondRecord = firstRecord + (script.size() - firstRecord) / 2;
    const std::vector<Case> cases = {
        {"whole", script, 2},
        {"header cut short", std::vector<uint8_t>(script.begin(), script.begin() + 10), 0},
        {"title longer than the data", with(0, 0xFFFF), 0},
        {"count past the data", with(10, 0x7FFF), 0},
        {"second record cut short", std::vector<uint8_t>(script.begin(), script.end() - 3), 1},
        {"first record of an unknown type", with(firstRecord, 0x4242), 0},
        {"second record of an unknown type", with(secondRecord, 0x4242), 1},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        const size_t before = Objects().size();
        const ScriptPasteResult r = ScriptLoadObjectBytes(Layout(), c.bytes.data(), c.bytes.size(), 0, nullptr, nullptr);
        EXPECT_EQ(r.pasted, c.pasted) << c.name;
        EXPECT_EQ(Objects().size(), before + static_cast<size_t>(c.pasted)) << c.name;
    }
}

// Text on the clipboard becomes a text object at the last press, within
// the body's width however long the text; Undo removes it. A text cut to
// the block's size (no terminator) is read within the block; megabytes
// of text are cut short.
TEST_F(DesignClipboardTest, TextBecomesATextObjectAtThePress) {
    InstallShapeObjects();
    struct Case {
        const char* name;
        std::string text;
        bool terminated;
    };
    const Case cases[] = {{"one word", "Hello", true},
                          {"a long paragraph", std::string(4000, 'w') + " " + std::string(200, 'x'), true},
                          {"no terminator", "Unended", false},
                          {"several megabytes", std::string(3 << 20, 'm'), true}};
    for (const Case& c : cases) {
        const size_t bytes = c.text.size() + (c.terminated ? 1 : 0);
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(h), c.text.data(), bytes);
        GlobalUnlock(h);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        SetClipboardData(CF_TEXT, h);
        CloseClipboard();
        Click(40, 50);
        ASSERT_EQ(ViewPasteFormat(), static_cast<UINT>(CF_TEXT)) << c.name;
        ASSERT_EQ(ViewPaste(0), 1) << c.name;
        const std::vector<uint16_t> pasted = Selected();
        ASSERT_EQ(pasted.size(), 1u) << c.name;
        ObjSlot* s = Slot(pasted[0]);
        EXPECT_EQ(ObjSend(s, OM_GETTYPE), kObjText) << c.name;
        EXPECT_EQ(s->rect.left, Px(40)) << c.name;
        EXPECT_EQ(s->rect.top, Px(50)) << c.name;
        EXPECT_GT(s->rect.bottom, s->rect.top) << c.name;
        EXPECT_LE(s->rect.right, Layout()->root->rect.right) << c.name;
        Command(4201);
        EXPECT_TRUE(Objects().empty()) << c.name;
    }
}

// A fixed-seed run of damaged scripts (bytes changed, cut short, words
// set to extremes): every paste stays within its bytes, every object it
// makes is a whole one on the page, and none is selected.
TEST_F(DesignClipboardTest, DamagedScriptsSmokeRun) {
    AddRect(LRect{Px(10), Px(10), Px(30), Px(30)});
    AddBound(LRect{Px(40), Px(40), Px(120), Px(60)}, 0x00010003, 2);
    AddRect(LRect{Px(140), Px(10), Px(180), Px(50)});
    ASSERT_EQ(ViewSelectAll(Layout(), kObjSelectTool), 3);
    const std::vector<uint8_t> script = ScriptSaveObjectBytes(Layout(), kScriptSelected);
    ASSERT_FALSE(script.empty());
    ObjDeselectAll(Layout());
    std::mt19937 random(104);
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bytes = script;
        switch (random() % 3) {
            case 0:
                for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
                break;
            case 1: bytes.resize(random() % bytes.size()); break;
            default: {
                const size_t at = random() % (bytes.size() - 1);
                const uint16_t word = (random() % 2) ? 0xFFFF : 0x8000;
                bytes[at] = static_cast<uint8_t>(word);
                bytes[at + 1] = static_cast<uint8_t>(word >> 8);
            }
        }
        const size_t before = Objects().size();
        const ScriptPasteResult r = ScriptLoadObjectBytes(Layout(), bytes.data(), bytes.size(), 0, nullptr, nullptr, false);
        ASSERT_LE(r.pasted + r.dropped, 3) << round;
        ASSERT_EQ(Objects().size(), before + static_cast<size_t>(r.pasted)) << round;
        ASSERT_EQ(Selected().size(), 0u) << round;
        // The page is emptied now and then so that it never fills.
        if (Objects().size() > 300) {
            ASSERT_EQ(ViewSelectAll(Layout(), kObjSelectTool), static_cast<int>(Objects().size()));
            SelDeleteAll(Layout(), false);
        }
    }
}

}  // namespace
