// Design undo through the design surface: moves, resizes, nudges, deletes
// and new objects undone and redone with Edit > Undo (4201), objects put
// back in their slots, drawing order and style, and damaged undo scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "design_surface_fixture.h"
#include "design/design_commands.h"
#include "design/design_undo.h"
#include "design/drag_tracking.h"
#include "design/mouse/design_mouse.h"
#include "design/parts.h"
#include "design/selection.h"
#include "design/selection_attributes.h"
#include "document_records.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "message_box.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/tests/pane_host.h"
#include "pane/view_pane.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"
#include "VLMRES_ids.h"

using namespace views;

namespace {

class DesignUndoTest : public design_test::DesignSurfaceTest {
public:
    void Click(int x, int y) {
        Send(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Send(WM_LBUTTONUP, x, y);
    }
    void Undo() { SendMessageA(pane_, WM_COMMAND, 4201, 0); }
    // The page's objects from the bottom of the drawing order up.
    std::vector<uint16_t> DrawingOrder() {
        std::vector<uint16_t> order;
        const LayoutPageEntry& page = Layout()->current;
        for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) order.push_back(i);
        return order;
    }
    std::vector<uint16_t> Selected() {
        std::vector<uint16_t> out;
        for (uint16_t i : DrawingOrder())
            if (Slot(i)->selected) out.push_back(i);
        return out;
    }
};

// Each operation on the middle of three objects: Undo puts the old state
// back into the same slot at the same depth, Undo again redoes it, a third
// Undo undoes it once more.
TEST_F(DesignUndoTest, UndoSwapsTheOperationBackAndForth) {
    const LRect start{Px(100), Px(100), Px(160), Px(140)};
    struct Operation {
        const char* name;
        void (*apply)(DesignUndoTest*);
        LRect after;
    };
    const std::vector<Operation> operations = {
        {"drag move",
         [](DesignUndoTest* t) {
             t->Send(WM_LBUTTONDOWN, 130, 120, MK_LBUTTON);
             t->Send(WM_MOUSEMOVE, 170, 150, MK_LBUTTON);
             t->Send(WM_LBUTTONUP, 170, 150);
         },
         LRect{Px(140), Px(130), Px(200), Px(170)}},
        {"handle resize",
         [](DesignUndoTest* t) {
             t->Send(WM_LBUTTONDOWN, 161, 141, MK_LBUTTON);
             t->Send(WM_MOUSEMOVE, 201, 171, MK_LBUTTON);
             t->Send(WM_LBUTTONUP, 201, 171);
         },
         LRect{Px(100), Px(100), Px(201), Px(171)}},
        {"nudge", [](DesignUndoTest* t) { t->Send(WM_KEYDOWN, 0, 0, VK_RIGHT); },
         LRect{Px(101), Px(100), Px(161), Px(140)}},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        const uint16_t below = AddRect(LRect{Px(10), Px(10), Px(30), Px(30)}, 0x00FF00);
        const uint16_t mid = AddRect(start, 0x0000FF);
        const uint16_t above = AddRect(LRect{Px(300), Px(200), Px(330), Px(230)}, 0xFF0000);
        Click(130, 120);
        ASSERT_EQ(Selected(), std::vector<uint16_t>{mid});
        op.apply(this);
        ExpectRect(Slot(mid)->rect, op.after, "the operation applied");
        EXPECT_EQ(View()->undoKind, kUndoScript);
        for (int round = 0; round < 3; ++round) {
            Undo();
            const bool undone = round % 2 == 0;
            ExpectRect(Slot(mid)->rect, undone ? start : op.after, undone ? "undone" : "redone");
            EXPECT_EQ(DrawingOrder(), (std::vector<uint16_t>{below, mid, above})) << "same slot, same depth";
            EXPECT_EQ(Selected(), std::vector<uint16_t>{mid});
            EXPECT_EQ(Layout()->selectedCount, 1);
            EXPECT_EQ(Slot(mid)->style.fillColour, 0x0000FFu) << "the object's own state comes back";
            EXPECT_EQ(Slot(mid)->part.part, Layout()->root);
        }
        for (uint16_t i : DrawingOrder()) ObjRemoveFromLayout(Layout(), i, false, true);
        Layout()->selectedCount = 0;
        ViewClearUndo();
    }
}

// Delete then Undo: nothing was selected, so the deleted objects come back
// (selected) in their slots and depths and the record has no data; Undo
// again deletes them again.
TEST_F(DesignUndoTest, DeleteThenUndoRestoresThenDeletesAgain) {
    const uint16_t a = AddRect(LRect{Px(10), Px(10), Px(40), Px(40)}, 0x00FF00);
    const uint16_t b = AddRect(LRect{Px(100), Px(100), Px(160), Px(140)}, 0x0000FF);
    const uint16_t c = AddRect(LRect{Px(200), Px(10), Px(240), Px(40)}, 0xFF0000);
    const uint16_t d = AddRect(LRect{Px(250), Px(150), Px(290), Px(190)}, 0x00FFFF);
    Click(130, 120);
    Send(WM_LBUTTONDOWN, 270, 170, MK_LBUTTON | MK_SHIFT);
    Send(WM_LBUTTONUP, 270, 170, MK_SHIFT);
    ASSERT_EQ(Selected(), (std::vector<uint16_t>{b, d}));
    Send(WM_KEYDOWN, 0, 0, VK_DELETE);
    EXPECT_EQ(DrawingOrder(), (std::vector<uint16_t>{a, c}));
    EXPECT_EQ(View()->undoKind, kUndoScript);
    Undo();
    EXPECT_EQ(DrawingOrder(), (std::vector<uint16_t>{a, b, c, d})) << "each back in its slot at its depth";
    EXPECT_EQ(Slot(b)->style.fillColour, 0x0000FFu);
    ExpectRect(Slot(d)->rect, LRect{Px(250), Px(150), Px(290), Px(190)}, "d where it stood");
    EXPECT_EQ(Selected(), (std::vector<uint16_t>{b, d}));
    EXPECT_EQ(View()->undoKind, kUndoNoData);
    Undo();
    EXPECT_EQ(DrawingOrder(), (std::vector<uint16_t>{a, c}));
    EXPECT_EQ(View()->undoKind, kUndoScript);
}

// Objects restored where a recorded slot is taken by another object that
// is being restored too go to other free slots, keeping their depth.
TEST_F(DesignUndoTest, RestoringIntoTakenSlotsKeepsTheDrawingOrder) {
    const uint16_t a = AddRect(LRect{Px(10), Px(10), Px(40), Px(40)}, 0x00FF00);
    const uint16_t b = AddRect(LRect{Px(100), Px(100), Px(160), Px(140)}, 0x0000FF);
    const uint16_t c = AddRect(LRect{Px(200), Px(10), Px(240), Px(40)}, 0xFF0000);
    Slot(b)->selected = Slot(c)->selected = 1;
    Layout()->selectedCount = 2;
    HGLOBAL script = SelDeleteAllKeepScript(Layout());
    const uint16_t e = AddRect(LRect{Px(300), Px(10), Px(320), Px(30)}, 0xFFFFFF);
    ASSERT_EQ(e, b) << "the new object takes the first freed slot";
    EXPECT_EQ(ScriptRestoreObjects(Layout(), script), 2);
    GlobalFree(script);
    const std::vector<uint16_t> order = DrawingOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], a);
    EXPECT_EQ(order[2], c) << "c back in its own free slot";
    EXPECT_EQ(order[3], e);
    EXPECT_EQ(Slot(order[1])->style.fillColour, 0x0000FFu) << "b at its depth in another slot";
}

// A move recorded, then the moved object changed without a record (here
// by selecting another object and moving the first by hand): Undo would
// double it, so it refuses and drops the record.
TEST_F(DesignUndoTest, AStaleRecordIsDroppedNotRestored) {
    const uint16_t a = AddRect(LRect{Px(10), Px(10), Px(40), Px(40)}, 0x00FF00);
    const uint16_t b = AddRect(LRect{Px(100), Px(100), Px(160), Px(140)}, 0x0000FF);
    Click(20, 20);
    Send(WM_KEYDOWN, 0, 0, VK_RIGHT);
    ASSERT_EQ(View()->undoKind, kUndoScript);
    Click(130, 120);
    ASSERT_EQ(Selected(), std::vector<uint16_t>{b});
    Undo();
    EXPECT_EQ(DrawingOrder(), (std::vector<uint16_t>{a, b})) << "nothing doubled, nothing removed";
    EXPECT_EQ(Slot(a)->rect.left, Px(11));
    EXPECT_EQ(View()->undoKind, kUndoNone);
}

// Aligning the selection is one operation: Undo puts every aligned object
// back, Undo again aligns them again.
TEST_F(DesignUndoTest, AlignmentIsUndoneForTheWholeSelection) {
    const uint16_t a = AddRect(LRect{Px(10), Px(10), Px(40), Px(40)}, 0x00FF00);
    const uint16_t b = AddRect(LRect{Px(100), Px(100), Px(160), Px(140)}, 0x0000FF);
    Slot(a)->selected = Slot(b)->selected = 1;
    Layout()->selectedCount = 2;
    ObjAlignSelection(Layout(), kAlignLeft | 0x1);
    ASSERT_EQ(Slot(b)->rect.left, Px(10));
    Undo();
    ExpectRect(Slot(a)->rect, LRect{Px(10), Px(10), Px(40), Px(40)}, "a");
    ExpectRect(Slot(b)->rect, LRect{Px(100), Px(100), Px(160), Px(140)}, "b back");
    EXPECT_EQ(Selected(), (std::vector<uint16_t>{a, b}));
    Undo();
    EXPECT_EQ(Slot(b)->rect.left, Px(10)) << "aligned again";
    // A style applied to nothing selected leaves the record alone.
    ObjDeselectAll(Layout());
    SelSetStyleRef(Layout(), 0);
    EXPECT_EQ(View()->undoKind, kUndoScript);
}

// A drawn object: Undo removes exactly it, Undo again brings it back.
TEST_F(DesignUndoTest, UndoAfterDrawingRemovesExactlyTheNewObject) {
    const uint16_t a = AddRect(LRect{Px(10), Px(10), Px(40), Px(40)}, 0x00FF00);
    DesignSetTool(kObjRect);
    Send(WM_LBUTTONDOWN, 100, 100, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 150, 140, MK_LBUTTON);
    Send(WM_LBUTTONUP, 150, 140);
    const uint16_t made = Layout()->current.lastObject;
    ASSERT_NE(made, a);
    EXPECT_EQ(View()->undoKind, kUndoNoData);
    Undo();
    EXPECT_EQ(DrawingOrder(), std::vector<uint16_t>{a});
    EXPECT_EQ(View()->undoKind, kUndoScript);
    Undo();
    EXPECT_EQ(DrawingOrder(), (std::vector<uint16_t>{a, made}));
    ExpectRect(Slot(made)->rect, LRect{Px(100), Px(100), Px(150), Px(140)}, "the drawn rectangle back");
}

// No record: Undo changes nothing. Clearing frees the record and the
// storage property of the view window.
TEST_F(DesignUndoTest, ClearingAndAnEmptyRecord) {
    const uint16_t a = AddRect(LRect{Px(10), Px(10), Px(40), Px(40)}, 0x00FF00);
    Click(20, 20);
    Undo();
    EXPECT_EQ(DrawingOrder(), std::vector<uint16_t>{a}) << "kind 0: the selection stays";
    ViewSetUndo(ScriptSaveSelection(Layout()), 0);
    ViewSetUndoStorage(pane_, GlobalAlloc(GMEM_MOVEABLE, 16));
    EXPECT_NE(GetPropA(pane_, kUndoStorageProp), nullptr);
    ViewClearUndo();
    EXPECT_EQ(View()->undoKind, kUndoNone);
    EXPECT_EQ(View()->undo, nullptr);
    EXPECT_EQ(GetPropA(pane_, kUndoStorageProp), nullptr);
}

std::vector<std::pair<UINT, WPARAM>>& EditCommands() {
    static std::vector<std::pair<UINT, WPARAM>> commands;
    return commands;
}
intptr_t EditedProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    if (message == OM_EDITCMD) {
        EditCommands().emplace_back(message, w);
        return 1;
    }
    return ObjDefaultProc(s, message, w, l);
}

// With a field in edit, Undo undoes the typing in the object's editor and
// drops the design record instead of swapping objects; the views interface
// clears the record too (record moves and mode changes go through it).
TEST_F(DesignUndoTest, AFieldInEditTakesTheUndoAndTheRecordGoes) {
    const uint16_t a = AddRect(LRect{Px(10), Px(10), Px(40), Px(40)}, 0x00FF00);
    const uint16_t field = AddRect(LRect{Px(100), Px(100), Px(160), Px(140)}, 0x0000FF);
    Slot(field)->proc = &EditedProc;
    EditCommands().clear();
    Click(20, 20);
    Send(WM_KEYDOWN, 0, 0, VK_RIGHT);
    ASSERT_EQ(View()->undoKind, kUndoScript);
    const LRect nudged = Slot(a)->rect;
    View()->fieldInEdit = field;
    Undo();
    View()->fieldInEdit = 0;
    EXPECT_EQ(EditCommands(), (std::vector<std::pair<UINT, WPARAM>>{{OM_EDITCMD, 0x304}}));
    ExpectRect(Slot(a)->rect, nudged, "the move stays");
    EXPECT_EQ(View()->undoKind, kUndoNone);
    EXPECT_EQ(View()->undo, nullptr);

    Send(WM_KEYDOWN, 0, 0, VK_RIGHT);
    ASSERT_EQ(View()->undoKind, kUndoScript);
    SetPropA(pane_, kUndoStorageProp, GlobalAlloc(GMEM_MOVEABLE, 8));
    app::Neighbour().views->ViewClearUndo(View());
    EXPECT_EQ(View()->undoKind, kUndoNone);
    EXPECT_EQ(GetPropA(pane_, kUndoStorageProp), nullptr);
}

// Going to another form page drops the record: its slots are the other
// page's, and an Undo there must not put objects onto this one.
TEST_F(DesignUndoTest, AnotherFormPageDropsTheRecord) {
    AddRect(LRect{Px(10), Px(10), Px(40), Px(40)}, 0x00FF00);
    Click(20, 20);
    Send(WM_KEYDOWN, 0, 0, VK_DELETE);
    ASSERT_EQ(View()->undoKind, kUndoScript);
    Layout()->pageCount = 2;
    FormGotoPage(pane_, 2);
    ASSERT_EQ(Layout()->currentPage, 2);
    EXPECT_EQ(View()->undoKind, kUndoNone);
    Undo();
    EXPECT_TRUE(DrawingOrder().empty()) << "nothing restored onto page 2";
    FormGotoPage(pane_, 1);
}

intptr_t RectProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    return message == OM_GETTYPE ? kObjRect : ObjDefaultProc(s, message, w, l);
}
intptr_t LineProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    return message == OM_GETTYPE ? kObjLine : ObjDefaultProc(s, message, w, l);
}

// Select All (4205): every object with the pointer tool, only the drawing
// tool's type with another tool; the selection before it goes, and so does
// the undo record.
TEST_F(DesignUndoTest, SelectAllTakesThePageOrTheToolsType) {
    const uint16_t a = AddRect(LRect{Px(10), Px(10), Px(40), Px(40)}, 0x00FF00);
    const uint16_t line = AddRect(LRect{Px(100), Px(100), Px(160), Px(101)}, 0x0000FF);
    const uint16_t b = AddRect(LRect{Px(200), Px(10), Px(240), Px(40)}, 0xFF0000);
    Slot(a)->proc = Slot(b)->proc = &RectProc;
    Slot(line)->proc = &LineProc;
    struct Case {
        uint16_t tool;
        std::vector<uint16_t> selected;
    };
    const std::vector<Case> cases = {
        {kObjSelectTool, {a, line, b}},
        {kObjLine, {line}},
        {kObjRect, {a, b}},
        {kObjEllipse, {}},
    };
    for (const Case& c : cases) {
        Click(20, 20);
        Send(WM_KEYDOWN, 0, 0, VK_RIGHT);
        ASSERT_EQ(View()->undoKind, kUndoScript);
        DesignSetTool(c.tool);
        SendMessageA(pane_, WM_COMMAND, 4205, 0);
        EXPECT_EQ(Selected(), c.selected) << "tool " << c.tool;
        EXPECT_EQ(Layout()->selectedCount, static_cast<int>(c.selected.size())) << "tool " << c.tool;
        EXPECT_EQ(View()->undoKind, kUndoNone) << "tool " << c.tool;
        DesignSetTool(kObjSelectTool);
    }
}

// The drawing-order commands on five objects (a at the bottom, e on top):
// a run of selected objects moves as one, the selection keeps its own
// order at either end, nothing moves past an end; Undo gives the old
// order back with the same selection, Undo again the new one.
TEST_F(DesignUndoTest, DrawingOrderCommandsMoveTheSelectionAndUndo) {
    auto fiveObjects = [this] {
        std::vector<uint16_t> made;
        for (int k = 0; k < 5; ++k)
            made.push_back(AddRect(LRect{Px(20 + 30 * k), Px(20), Px(80 + 30 * k), Px(60)}, 0x202020u * (k + 1u)));
        return made;
    };
    std::vector<uint16_t> o = fiveObjects();
    const uint16_t a = o[0], b = o[1], c = o[2], d = o[3], e = o[4];
    ASSERT_EQ(DrawingOrder(), o);
    struct Case {
        const char* name;
        UINT command;
        std::vector<uint16_t> selected, after;
    };
    const std::vector<Case> cases = {
        {"forward one", 4603, {b}, {a, c, b, d, e}},
        {"forward a run and a single", 4603, {b, c, e}, {a, d, b, c, e}},
        {"forward the topmost", 4603, {e}, {a, b, c, d, e}},
        {"forward a run already on top", 4603, {d, e}, {a, b, c, d, e}},
        {"backward a run already at the bottom", 4604, {a, b}, {a, b, c, d, e}},
        {"backward a run", 4604, {c, d}, {a, c, d, b, e}},
        {"backward the bottom one and another", 4604, {a, c}, {a, c, b, d, e}},
        {"to front, own order kept", 4601, {a, c}, {b, d, e, a, c}},
        {"to front already there", 4601, {d, e}, {a, b, c, d, e}},
        {"to back, own order kept", 4602, {b, e}, {b, e, a, c, d}},
    };
    for (const Case& t : cases) {
        for (uint16_t i : t.selected) Slot(i)->selected = 1;
        Layout()->selectedCount = static_cast<int16_t>(t.selected.size());
        SendMessageA(pane_, WM_COMMAND, t.command, 0);
        EXPECT_EQ(DrawingOrder(), t.after) << t.name;
        EXPECT_EQ(Selected().size(), t.selected.size()) << t.name;
        Undo();
        EXPECT_EQ(DrawingOrder(), o) << t.name << ": undo gives the old order, same slots";
        EXPECT_EQ(Selected().size(), t.selected.size()) << t.name << ": undo";
        Undo();
        EXPECT_EQ(DrawingOrder(), t.after) << t.name << ": undo again";
        // Back to the starting order for the next case.
        for (uint16_t i : DrawingOrder()) ObjRemoveFromLayout(Layout(), i, false, true);
        Layout()->selectedCount = 0;
        ViewClearUndo();
        o = fiveObjects();
        ASSERT_EQ(o, (std::vector<uint16_t>{a, b, c, d, e})) << "the same slots again";
    }
    // Nothing selected: nothing moves and no record is made.
    SendMessageA(pane_, WM_COMMAND, 4601, 0);
    EXPECT_EQ(DrawingOrder(), o);
    EXPECT_EQ(View()->undoKind, kUndoNone);
}

// Showing the header or footer: an area without height gets one that
// holds its objects and is never less than the minimum; an area with a
// height keeps it; the title page's areas where the view shows them. The
// area shown becomes the active part.
TEST_F(DesignUndoTest, ShowingTheHeaderOrFooterGivesItAHeight) {
    LayoutRecord* l = Layout();
    const LRect header{0, 0, Px(380), 0}, footer{0, Px(280), Px(380), Px(280)};
    struct Case {
        const char* name;
        UINT command;
        bool titlePage;
        int32_t heightBefore, objectReach;  // objectReach 0: no object in the area
        uint16_t area;
        int32_t heightAfter;
    };
    const int32_t m = kShownAreaMinimum;
    const std::vector<Case> cases = {
        {"empty header", 4510, false, 0, 0, kPartAreaHeader, m},
        {"header holding a tall object", 4510, false, 0, m + 4000, kPartAreaHeader, m + 4000},
        {"header holding a short object", 4510, false, 0, 3000, kPartAreaHeader, m},
        {"empty footer", 4511, false, 0, 0, kPartAreaFooter, m},
        {"footer holding a tall object", 4511, false, 0, m + 2000, kPartAreaFooter, m + 2000},
        {"header with a height", 4510, false, 5000, 0, kPartAreaHeader, 5000},
        {"title page header", 4510, true, 0, 0, kPartAreaHeader2, m},
        {"title page footer", 4511, true, 0, 0, kPartAreaFooter2, m},
    };
    for (const Case& c : cases) {
        for (LRect& a : l->areas) a = LRect{};
        l->areas[0] = l->areas[2] = header;
        l->areas[1] = l->areas[3] = footer;
        const bool isHeader = c.command == 4510;
        LRect& area = l->areas[c.area - 1];
        if (isHeader) area.bottom = area.top + c.heightBefore;
        else area.top = area.bottom - c.heightBefore;
        l->kind = c.titlePage ? kKindReport | kKindAreaVariant : kKindReport;
        View()->options = static_cast<uint16_t>(c.titlePage ? View()->options | 0x40 : View()->options & ~0x40);
        LayoutRecalcParts(l, View()->mode);
        uint16_t object = 0;
        if (c.objectReach) {
            ObjSlot t;
            ObjInitSlot(&t);
            t.proc = ObjDefaultProc;
            t.rect = isHeader ? LRect{Px(10), area.top + 500, Px(60), area.top + c.objectReach}
                              : LRect{Px(10), area.bottom - c.objectReach, Px(60), area.bottom - 500};
            object = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{c.area, nullptr});
            ASSERT_NE(object, 0) << c.name;
            Slot(object)->selected = 1;
        }
        EXPECT_EQ(LayoutShowHeaderFooter(l, c.command), c.area) << c.name;
        const LRect& shown = l->areas[c.area - 1];
        EXPECT_EQ(shown.bottom - shown.top, c.heightAfter) << c.name;
        EXPECT_EQ(isHeader ? shown.top : shown.bottom, isHeader ? header.top : footer.bottom) << c.name << ": its edge stays";
        ASSERT_GT(l->activePart, 0) << c.name;
        EXPECT_EQ(l->partTable[l->activePart - 1].code, c.area) << c.name;
        EXPECT_EQ(SelCount(l), 0) << c.name << ": everything deselected";
        if (object) ObjRemoveFromLayout(l, object, false, true);
    }
    EXPECT_EQ(LayoutShowHeaderFooter(l, 4512), 0) << "not a header or footer command";
}

// Title Page through the surface's command switch: the first time on, the
// title header and footer start as copies of the page's; Title Page Off
// clears both bits; on again later keeps the title areas as they were
// given. The window title names the title page while it is on.
TEST_F(DesignUndoTest, TheTitlePageCopiesThePageAreasOnlyTheFirstTime) {
    LayoutRecord* l = Layout();
    const LRect header{0, 0, Px(380), Px(30)}, footer{0, Px(250), Px(380), Px(280)};
    const LRect titleHeader{0, 0, Px(380), Px(60)};
    l->kind = kKindReport;
    l->options &= ~kLayoutOptTitleAreasMade;
    l->areas[0] = header, l->areas[1] = footer;
    l->areas[2] = l->areas[3] = LRect{};
    LayoutRecalcParts(l, View()->mode);
    AddRect(LRect{Px(10), Px(40), Px(60), Px(80)});
    Slot(1)->selected = 1;
    l->selectedCount = 1;
    char page[64] = {};
    ASSERT_GT(app::UtilLoadString(VSTA_STR_FIRST_PAGE, page, sizeof page), 0);
    const std::string pageMark = std::string(" (") + page + ")";
    auto title = [&] {
        char text[256] = {};
        GetWindowTextA(owner_, text, sizeof text);
        return std::string(text);
    };
    auto command = [&](UINT id) { SendMessageA(pane_, WM_COMMAND, id, 0); };

    command(kCmdTitlePage);
    EXPECT_EQ(l->kind & 0x3, 0x3) << "title page on";
    ExpectRect(l->areas[2], header, "title header copied from the page header");
    ExpectRect(l->areas[3], footer, "title footer copied from the page footer");
    EXPECT_EQ(SelCount(l), 0) << "everything deselected";
    EXPECT_NE(title().find(pageMark), std::string::npos) << title();
    EXPECT_EQ(View()->options & kViewOptBlankLayout, 0) << "the blank layout was only on for the command";

    l->areas[2] = titleHeader;
    command(kCmdTitlePageOff);
    EXPECT_EQ(l->kind & 0x3, 0) << "Title Page Off clears both bits";
    EXPECT_EQ(title().find(pageMark), std::string::npos) << title();
    command(kCmdTitlePage);
    EXPECT_EQ(l->kind & 0x3, 0x3);
    ExpectRect(l->areas[2], titleHeader, "the title header kept, not copied again");
    command(kCmdTitlePage);
    EXPECT_EQ(l->kind & 0x3, 0x1) << "Title Page again hides the title areas, the title page stays on";
    ExpectRect(l->areas[2], titleHeader, "still kept");
    EXPECT_EQ(l->kind & kLayoutKindMask, kKindReport) << "the kind proper is untouched";
    EXPECT_EQ(LayoutToggleTitlePage(l, 4510), 0) << "not a title page command";
}

// Layout > Align through the surface's switch: each command lines the
// selection up on one side (or the centre line) of its bounding rectangle,
// keeping sizes and the other axis; Undo puts both back.
TEST_F(DesignUndoTest, TheAlignCommandsLineTheSelectionUp) {
    const LRect first{Px(20), Px(30), Px(80), Px(50)}, second{Px(150), Px(100), Px(250), Px(160)};
    struct Case {
        UINT command;
        LRect a, b;   // after
    };
    // Bounds: left 20, right 250, top 30, bottom 160; centre x 135, middle y 95.
    const Case cases[] = {
        {4272, first, LRect{Px(20), Px(100), Px(120), Px(160)}},
        {4273, LRect{Px(105), Px(30), Px(165), Px(50)}, LRect{Px(85), Px(100), Px(185), Px(160)}},
        {4274, LRect{Px(190), Px(30), Px(250), Px(50)}, second},
        {4275, first, LRect{Px(150), Px(30), Px(250), Px(90)}},
        {4276, LRect{Px(20), Px(85), Px(80), Px(105)}, LRect{Px(150), Px(65), Px(250), Px(125)}},
        {4277, LRect{Px(20), Px(140), Px(80), Px(160)}, second},
    };
    const uint16_t a = AddRect(first), b = AddRect(second, 0x00FF00);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Slot(a)->selected = Slot(b)->selected = 1;
        Layout()->selectedCount = 2;
        SendMessageA(pane_, WM_COMMAND, c.command, 0);
        ExpectRect(Slot(a)->rect, c.a, "first");
        ExpectRect(Slot(b)->rect, c.b, "second");
        Undo();
        ExpectRect(Slot(a)->rect, first, "first undone");
        ExpectRect(Slot(b)->rect, second, "second undone");
        ViewClearUndo();
    }
    // One object selected: the command does nothing, records nothing.
    Slot(b)->selected = 0;
    Layout()->selectedCount = 1;
    SendMessageA(pane_, WM_COMMAND, 4274, 0);
    ExpectRect(Slot(a)->rect, first, "alone");
    EXPECT_EQ(View()->undoKind, kUndoNone);
    EXPECT_EQ(ViewAlignCommand(Layout(), 4271), 0) << "not an align command";
}

// An object lined up with one in another part moves into that part.
TEST_F(DesignUndoTest, AnObjectAlignedIntoAnotherPartBelongsToIt) {
    LayoutRecord* l = Layout();
    l->kind = kKindReport;
    l->areas[0] = LRect{0, 0, Px(380), Px(40)};
    l->root->rect.top = Px(40);
    LayoutRecalcParts(l, View()->mode);
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = ObjDefaultProc;
    t.rect = LRect{Px(10), Px(10), Px(60), Px(30)};
    const uint16_t inHeader = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartAreaHeader, nullptr});
    ASSERT_NE(inHeader, 0);
    ASSERT_EQ(Slot(inHeader)->part.code, kPartAreaHeader);
    const uint16_t inBody = AddRect(LRect{Px(100), Px(200), Px(160), Px(240)});
    Slot(inHeader)->selected = Slot(inBody)->selected = 1;
    l->selectedCount = 2;
    SendMessageA(pane_, WM_COMMAND, 4277, 0);
    EXPECT_EQ(Slot(inHeader)->rect.bottom, Px(240));
    EXPECT_EQ(Slot(inHeader)->part.code, kPartPanel) << "now in the body";
    EXPECT_EQ(Slot(inHeader)->part.part, l->root);
    EXPECT_EQ(Slot(inBody)->part.part, l->root);
}

// View > Grid (and the tool bar's 4336) through the surface's switch:
// each toggles the design grid option and nothing else.
TEST_F(DesignUndoTest, TheGridCommandsToggleTheDesignGrid) {
    View()->options = static_cast<uint16_t>(View()->options & ~kViewOptDesignGrid) | kViewOptSnapToGrid;
    const uint16_t others = View()->options;
    for (UINT id : {4335u, 4336u}) {
        SendMessageA(pane_, WM_COMMAND, id, 0);
        EXPECT_EQ(View()->options, others | kViewOptDesignGrid) << id << " shows the grid";
        SendMessageA(pane_, WM_COMMAND, id, 0);
        EXPECT_EQ(View()->options, others) << id << " hides it again";
    }
}

// A cut-short script restores the whole objects before the damage and
// nothing of the rest; a foreign block restores nothing.
TEST_F(DesignUndoTest, DamagedScriptsRestoreOnlyWholeObjects) {
    const uint16_t a = AddRect(LRect{Px(10), Px(10), Px(40), Px(40)}, 0x00FF00);
    const uint16_t b = AddRect(LRect{Px(100), Px(100), Px(160), Px(140)}, 0x0000FF);
    Slot(a)->selected = Slot(b)->selected = 1;
    Layout()->selectedCount = 2;
    HGLOBAL whole = SelDeleteAllKeepScript(Layout());
    ASSERT_NE(whole, nullptr);
    ASSERT_TRUE(DrawingOrder().empty());
    const SIZE_T size = GlobalSize(whole);
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), GlobalLock(whole), size);
    GlobalUnlock(whole);
    GlobalFree(whole);
    auto block = [](const std::vector<uint8_t>& b) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, b.size());
        std::memcpy(GlobalLock(h), b.data(), b.size());
        GlobalUnlock(h);
        return h;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t restored;
    };
    std::vector<uint8_t> foreign = bytes;
    foreign[0] ^= 0xFF;
    std::vector<uint8_t> hugeCount = bytes;
    hugeCount[4] = 0xFF, hugeCount[5] = 0xFF, hugeCount[6] = 0xFF, hugeCount[7] = 0x7F;
    const std::vector<Case> cases = {
        {"whole", bytes, 2},
        {"last byte missing", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), 1},
        {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), 0},
        {"magic wrong", foreign, 0},
        {"count past the data", hugeCount, 2},
        {"shorter than a header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5), 0},
    };
    for (const Case& c : cases) {
        HGLOBAL h = block(c.bytes);
        EXPECT_EQ(static_cast<size_t>(ScriptRestoreObjects(Layout(), h)), c.restored) << c.name;
        GlobalFree(h);
        EXPECT_EQ(DrawingOrder().size(), c.restored) << c.name;
        for (uint16_t i : DrawingOrder()) ObjRemoveFromLayout(Layout(), i, false, true);
        Layout()->selectedCount = 0;
    }
}

}  // namespace
