// The tab chain: joining and leaving it, numbering, moving an object to a
// typed position, the saved order, the label windows of design mode, and
// Tab and Shift+Tab across fields, pages and records.
#include <gtest/gtest.h>

#include <vector>

#include "fieldedit_fixture.h"
#include "field_edit.h"
#include "platform/display.h"
#include "tab_chain.h"
#include "tab_labels.h"
#include "tab_moves.h"

using namespace views;
using fieldedit_test::PaneFixture;

namespace {

// What the moves asked of the records.
struct RecordMoves {
    int record = 1;       // current record number
    int count = 3;        // records in the found set
    bool isNew = false;
    std::vector<int> steps;
    std::vector<uint32_t> notEditable;
} moves;

bool StepRecord(int direction) {
    moves.steps.push_back(direction);
    const int to = moves.record + direction;
    if (to < 1 || to > moves.count) return false;
    moves.record = to;
    return true;
}

bool FieldEditable(uint32_t field) {
    for (uint32_t f : moves.notEditable)
        if (f == field) return false;
    return true;
}

// A field object whose edit begins without records: the moves are seen
// through the view's object in edit.
intptr_t EditingFieldProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    if ((m & 0xFFFF) == OM_EDIT) return (w & kEditBegin) ? 1 : 0;
    return fieldedit_test::FieldProc(s, m, w, l);
}

class TabOrderTest : public PaneFixture {
protected:
    void SetUp() override {
        PaneFixture::SetUp();
        if (HasFatalFailure()) return;
        moves = RecordMoves{};
        TabMoveServices s;
        s.stepRecord = &StepRecord;
        s.onNewRecord = [] { return moves.isNew; };
        s.fieldEditable = &FieldEditable;
        InstallTabMoveServices(s);
    }
    void TearDown() override {
        InstallTabMoveServices(TabMoveServices{});
        PaneFixture::TearDown();
    }
    uint16_t InEdit() { return View()->fieldInEdit; }
    // Four chained fields and one unchained.
    void FourFields() {
        for (int k = 0; k < 4; ++k) f[k] = AddField(10 + 100 * k, 10, 0x00010001u + k);
        outside = AddField(10, 60, 0x00010009u, false);
        for (uint16_t i : {f[0], f[1], f[2], f[3], outside}) Obj(i).proc = &EditingFieldProc;
    }
    uint16_t f[4] = {};
    uint16_t outside = 0;
};

}  // namespace

TEST_F(TabOrderTest, ChainEditsKeepTheLinksConsistent) {
    FourFields();
    LayoutRecord* l = Layout();
    EXPECT_EQ(Chain(), (std::vector<uint16_t>{f[0], f[1], f[2], f[3]}));
    EXPECT_FALSE(ObjIsInTabOrder(l, outside));
    // Moving by typed positions, past the end, and to the head.
    struct Case {
        int object, position;
        std::vector<int> expected;   // indexes into f
    } cases[] = {
        {3, 1, {3, 0, 1, 2}},   // typing 1 on the fourth makes it the head
        {3, 9, {0, 1, 2, 3}},   // a number past the chain makes it the tail
        {0, 3, {1, 2, 0, 3}},
        {0, 1, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        TabOrderMoveTo(l, f[c.object], c.position);
        std::vector<uint16_t> want;
        for (int k : c.expected) want.push_back(f[k]);
        EXPECT_EQ(Chain(), want) << c.object << " to " << c.position;
        EXPECT_EQ(l->current.objects[Chain().front()].tabPrevious, 0);
        EXPECT_EQ(l->current.objects[Chain().back()].tabNext, 0);
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(TabOrderNumber(l, f[k]), k + 1);
    EXPECT_EQ(TabOrderNumber(l, outside), 0);

    // Removed with its links kept: restored between the same neighbours...
    TabOrderRemove(l, f[1]);
    EXPECT_EQ(Chain(), (std::vector<uint16_t>{f[0], f[2], f[3]}));
    EXPECT_TRUE(TabOrderRestoreObject(l, f[1]));
    EXPECT_EQ(Chain(), (std::vector<uint16_t>{f[0], f[1], f[2], f[3]}));
    // ...unless they no longer meet: then after its nearest old predecessor.
    TabOrderRemove(l, f[1]);
    TabOrderMoveTo(l, f[3], 2);   // f0 f3 f2
    EXPECT_FALSE(TabOrderRestoreObject(l, f[1]));
    EXPECT_TRUE(TabOrderReinsertAfter(l, f[1]));
    EXPECT_EQ(Chain(), (std::vector<uint16_t>{f[0], f[1], f[3], f[2]}));
    // An object never in the chain is appended.
    TabOrderIncludeObject(l, outside);
    EXPECT_EQ(Chain().back(), outside);
}

TEST_F(TabOrderTest, SavedOrderComesBackAndTheCachedMarksFollowTheChain) {
    FourFields();
    LayoutRecord* l = Layout();
    ASSERT_TRUE(TabOrderSave(pane_, l));
    auto block = static_cast<HGLOBAL>(GetPropA(pane_, kTabOrderListProp));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 14u + 6 * 4);
    TabOrderClear(l);
    EXPECT_TRUE(Chain().empty());
    EXPECT_EQ(doc_.changedFlags & 0x03, 0x03) << "clearing marks the document changed";
    ASSERT_TRUE(TabOrderRestore(pane_, l));
    EXPECT_EQ(Chain(), (std::vector<uint16_t>{f[0], f[1], f[2], f[3]}));
    TabOrderDropSaved(pane_);
    EXPECT_EQ(GetPropA(pane_, kTabOrderListProp), nullptr);
    EXPECT_FALSE(TabOrderRestore(pane_, l));

    TabOrderSyncMarks(l);
    EXPECT_TRUE(ObjTabMarkClear(Obj(f[2])));
    EXPECT_FALSE(ObjTabMarkClear(Obj(outside)));
}

TEST_F(TabOrderTest, AGroupIsInTheChainWhenItsLastMemberIs) {
    const uint16_t a = AddField(10, 10, 0x00010001u, false), b = AddField(110, 10, 0x00010002u, false);
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = [](ObjSlot* s, UINT m, WPARAM w, LPARAM l) -> intptr_t {
        return (m & 0xFFFF) == OM_GETTYPE ? kObjGroup : ObjDefaultProc(s, m, w, l);
    };
    t.typeData = reinterpret_cast<void*>(static_cast<uintptr_t>(a | (b << 16)));
    const uint16_t group = ObjCreateFromTemplate(Layout(), &t, kCreateUnregistered, PartRef{kPartPanel, Layout()->root});
    ASSERT_NE(group, 0);
    LayoutRecord* l = Layout();
    EXPECT_EQ(TabOrderGroupState(l, group), 0);
    TabOrderAppend(l, a);
    EXPECT_EQ(TabOrderGroupState(l, group), -1) << "members differ";
    EXPECT_FALSE(ObjIsInTabOrder(l, group)) << "the last member decides";
    TabOrderIncludeObject(l, group);
    EXPECT_TRUE(ObjIsInTabOrder(l, group));
    EXPECT_EQ(TabOrderGroupState(l, group), 1);
    TabOrderRemove(l, group);
    EXPECT_TRUE(Chain().empty());
}

TEST_F(TabOrderTest, LabelsNumberTheChainAndTheUserReordersOnThem) {
    FourFields();
    View()->mode = kViewModeDesign;
    ViewShowTabOrder();
    EXPECT_TRUE(View()->mode & kViewModeTabOrder);
    for (int k = 0; k < 4; ++k) {
        HWND label = TabLabelWindow(f[k]);
        ASSERT_NE(label, nullptr) << k;
        EXPECT_EQ(GetDlgCtrlID(label), kTabLabelFirstId + f[k]);
        RECT r{};
        GetClientRect(label, &r);
        EXPECT_EQ(r.right, kTabLabelSize);
    }
    EXPECT_EQ(TabLabelWindow(outside), nullptr) << "objects outside the chain get no label";

    // Typing 1 on the fourth label makes it the head.
    HWND fourth = TabLabelWindow(f[3]);
    SendMessageA(fourth, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
    HWND number = GetDlgItem(fourth, 11111);
    ASSERT_NE(number, nullptr) << "a click on a chained object's label opens its number";
    char text[8] = {};
    GetWindowTextA(number, text, sizeof text);
    EXPECT_STREQ(text, "4");
    SetWindowTextA(number, "1");
    SendMessageA(number, WM_CHAR, '\r', 0);
    EXPECT_EQ(GetDlgItem(fourth, 11111), nullptr) << "Enter commits the number";
    EXPECT_EQ(Chain(), (std::vector<uint16_t>{f[3], f[0], f[1], f[2]}));
    EXPECT_EQ(Layout()->modified & 1, 1);

    // A number that is not one leaves the order.
    SendMessageA(TabLabelWindow(f[0]), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
    SetWindowTextA(GetDlgItem(TabLabelWindow(f[0]), 11111), "x2");
    SendMessageA(GetDlgItem(TabLabelWindow(f[0]), 11111), WM_CHAR, '\t', 0);
    EXPECT_EQ(Chain(), (std::vector<uint16_t>{f[3], f[0], f[1], f[2]}));

    // A double click on any label empties the chain; clicks then append.
    SendMessageA(TabLabelWindow(f[1]), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(8, 8));
    EXPECT_TRUE(Chain().empty());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(TabOrderNumber(Layout(), f[k]), 0);
    for (int k : {2, 0}) SendMessageA(TabLabelWindow(f[k]), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
    EXPECT_EQ(Chain(), (std::vector<uint16_t>{f[2], f[0]}));

    // Hiding completes the chain with the objects that were in it when the
    // display began; the one outside then stays outside.
    ViewHideTabOrder();
    EXPECT_FALSE(View()->mode & kViewModeTabOrder);
    EXPECT_EQ(Chain(), (std::vector<uint16_t>{f[2], f[0], f[1], f[3]}));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(TabLabelWindow(f[k]), nullptr);
}

TEST_F(TabOrderTest, TabWalksTheQualifyingFieldsAndCrossesRecords) {
    FourFields();
    moves.notEditable = {0x00010002u};   // f[1] refused by the field rules
    const uint16_t plain = AddField(10, 100, 0xAAAAAAAAu);   // no field: never entered
    const uint16_t calc = AddField(110, 100, 0x7FFF0001u);   // calculated: not in browse mode
    (void)plain;
    (void)calc;
    EXPECT_EQ(FldNextInTabOrder(0, nullptr, nullptr), f[0]);
    EXPECT_EQ(FldNextInTabOrder(f[0], nullptr, nullptr), f[2]);
    EXPECT_EQ(FldPrevInTabOrder(0, nullptr, nullptr), f[3]);
    EXPECT_EQ(FldNextInTabOrder(f[3], nullptr, nullptr), 0);

    // The pane's Tab: walks, then the next record from the head.
    View()->fieldInEdit = f[2];
    ViewTabToNextField();
    EXPECT_EQ(moves.steps.size(), 0u);
    ViewTabToNextField();   // past f[3]: next record
    EXPECT_EQ(moves.steps, std::vector<int>{1});
    EXPECT_EQ(moves.record, 2);
    // Shift+Tab from the head: the previous record's tail.
    ViewTabToPrevField();
    EXPECT_EQ(moves.steps, (std::vector<int>{1, -1}));
    EXPECT_EQ(moves.record, 1);
}

TEST_F(TabOrderTest, TabPastTheLastFieldOfANewRecordAsksForAnother) {
    FourFields();
    std::vector<UINT> commands;
    static std::vector<UINT>* seen = nullptr;
    seen = &commands;
    PaneServices p = InstalledPaneServices();
    p.browseCommand = [](UINT id, UINT, HWND) {
        seen->push_back(id);
        return true;
    };
    InstallPaneServices(p);
    View()->options |= kViewOptDataReady;
    moves.isNew = true;
    ViewTabToNextField();
    ASSERT_TRUE(moves.steps.empty());
    for (int k = 0; k < 3; ++k) ViewTabToNextField();
    EXPECT_TRUE(commands.empty());
    ViewTabToNextField();
    EXPECT_EQ(commands, std::vector<UINT>{kCmdNewRecord}) << "4405 goes to the view window";
    EXPECT_TRUE(moves.steps.empty()) << "no move to another record";

    // At the last record of the found set the Tab stays.
    moves.isNew = false;
    moves.record = moves.count;
    commands.clear();
    View()->fieldInEdit = f[3];
    ViewTabToNextField();
    EXPECT_EQ(moves.steps, std::vector<int>{1});
    EXPECT_EQ(moves.record, moves.count);
    EXPECT_EQ(InEdit(), f[3]) << "the user stays in the last field";
    EXPECT_TRUE(commands.empty());
    seen = nullptr;
}

TEST_F(TabOrderTest, TabCrossesThePagesOfAForm) {
    LayoutRecord* l = Layout();
    l->pageCount = 3;
    ASSERT_TRUE(LayoutSelectPage(l, 2));   // page 2 holds no field that may be entered
    const uint16_t plain = AddField(10, 10, 0xAAAAAAAAu);
    ASSERT_TRUE(LayoutSelectPage(l, 3));
    const uint16_t c1 = AddField(10, 10, 0x00010005u), c2 = AddField(110, 10, 0x00010006u);
    ASSERT_TRUE(LayoutSelectPage(l, 1));
    const uint16_t a1 = AddField(10, 10, 0x00010001u), a2 = AddField(110, 10, 0x00010002u);
    for (int page : {3, 1}) {
        LayoutSelectPage(l, static_cast<uint16_t>(page));
        for (uint16_t i = l->current.firstObject; i; i = l->current.objects[i].next) Obj(i).proc = &EditingFieldProc;
    }
    (void)plain;
    View()->currentPage = 1;
    View()->fieldInEdit = a2;
    struct Step {
        bool forward;
        uint16_t page, object;
        int records;   // record moves so far
    } steps[] = {
        {true, 3, c1, 0},    // page 2 has nothing to enter: on to page 3
        {true, 3, c2, 0},
        {true, 1, a1, 1},    // past the last page: the next record's first page
        {false, 3, c2, 2},   // back past the first page: the previous record's last page
        {false, 3, c1, 2},
        {false, 1, a2, 2},
    };
    for (const Step& s : steps) {
        if (s.forward) ViewTabToNextField();
        else ViewTabToPrevField();
        EXPECT_EQ(View()->currentPage, s.page);
        EXPECT_EQ(InEdit(), s.object) << "page " << s.page;
        EXPECT_EQ(static_cast<int>(moves.steps.size()), s.records);
    }
}

TEST_F(TabOrderTest, HeaderTextOfAReportStaysOutOfTheChain) {
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = [](ObjSlot* s, UINT m, WPARAM w, LPARAM l) -> intptr_t {
        return (m & 0xFFFF) == OM_GETTYPE ? kObjText : ObjDefaultProc(s, m, w, l);
    };
    LayoutRecord* l = Layout();
    const uint16_t header = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartAreaHeader, nullptr});
    const uint16_t body = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
    TabOrderAppend(l, header);
    EXPECT_TRUE(ObjIsInTabOrder(l, header)) << "a form takes it";
    l->kind = kKindReport;
    const uint16_t second = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartAreaFooter, nullptr});
    TabOrderIncludeObject(l, second);
    TabOrderAppend(l, body);
    EXPECT_FALSE(ObjIsInTabOrder(l, second)) << "a report's footer text does not join";
    EXPECT_EQ(Chain(), (std::vector<uint16_t>{header, body}));
}

TEST_F(TabOrderTest, WithoutAChainTabFollowsTheObjectList) {
    uint16_t o[3];
    for (int k = 0; k < 3; ++k) {
        o[k] = AddField(10 + 100 * k, 10, 0x00010001u + k, false);
        Obj(o[k]).proc = &EditingFieldProc;
    }
    Obj(o[1]).flags32 |= kTabOutsideMark;   // taken out of the tab order
    ASSERT_TRUE(Chain().empty());
    EXPECT_EQ(FldNextInTabOrder(0, nullptr, nullptr), o[0]);
    EXPECT_EQ(FldNextInTabOrder(o[0], nullptr, nullptr), o[2]);
    EXPECT_EQ(FldPrevInTabOrder(0, nullptr, nullptr), o[2]);
    View()->fieldInEdit = o[0];
    ViewTabToNextField();
    EXPECT_EQ(InEdit(), o[2]);
    EXPECT_TRUE(Chain().empty()) << "the stored order is not made up";
}
