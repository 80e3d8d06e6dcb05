// Switching a view window between the views of its document through the
// core's view activation over the real views: the old view's field objects
// give up their scroll bars and lists, the new view's paint their own, a
// switch by name reaches the activation, the Views menu lists the views a
// user may see, a new view names the standard menu, and New View and
// Delete View add a copy of the view shown or take it away.
#include "fields_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "browse/browse_queries.h"
#include "command_queries.h"
#include "design/mouse/design_mouse.h"
#include "design/mouse/format_painter.h"
#include "fields/field_scroll_bar.h"
#include "fields/view_form.h"
#include "layout/layouts.h"
#include "menu_items.h"
#include "menu_maps.h"
#include "menu_services.h"
#include "VLMRES_ids.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_menus.h"
#include "rec_pos.h"
#include "view_step.h"
#include "window/view_list_commands.h"
#include "window/view_switching.h"
#include "window/view_window.h"
#include "fields/views_remap.h"

namespace fieldtest {
namespace {

// Views the user may not see: those named here.
class NamedRestrictions : public app::PrivilegeServices {
public:
    std::vector<std::string> restricted;
    bool designRight = true;
    bool HasPrivileges(DocumentRecord*) override { return !designRight; }
    bool UserHasDesignRight(DocumentRecord*, bool) override { return designRight; }
    bool UserMayViewLayout(DocumentRecord*, const char* name) override {
        for (const std::string& r : restricted)
            if (r == name) return false;
        return true;
    }
};

class ViewSwitchTest : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        if (HasFatalFailure()) return;
        InstallObjectMessages();
        app::Neighbours n = app::Neighbour();
        n.privileges = &privileges_;
        app::InstallNeighbours(n);
        InstallViewSwitching();
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        for (const char* name : {"Form", "List", "Secret", "Tucked", "Last"}) {
            HGLOBAL h = LayoutCreate(doc_, kKindForm, nullptr);
            ASSERT_NE(h, nullptr);
            ASSERT_EQ(LayoutSetName(h, name), 1);
            auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
            l->root->rect = LRect{0, 0, Px(600), Px(440)};
            l->root->style = ObjStyleBlock{kColourNone, 0xFFFFFF, 0, kColourNone, 320, 0};
            if (std::string(name) == "Tucked") l->kind |= app::kLayoutKindHidden;
            GlobalUnlock(h);
            layouts_.push_back(h);
        }
        privileges_.restricted = {"Secret"};
        // The window shows the first view with a row of its own.
        View()->recordState = nullptr;
        Show(layouts_[0]);
    }
    void TearDown() override {
        if (ViewInstance* v = View(); v && v->recordState) {
            app::RecPosFree(static_cast<app::RecPosBuffer*>(v->recordState));
            v->recordState = nullptr;
        }
        app::InstallMenuServices(nullptr);
        InstallViewWindowServices(ViewWindowServices{});
        app::ViewReleaseCurrent();
        for (HGLOBAL h : layouts_) LayoutFree(h);
        app::DocFreeRecPos(doc_);
        FieldsTest::TearDown();
    }

    void Show(HGLOBAL layout) {
        app::ViewReleaseCurrent();
        View()->layout = layout;
        View()->mode = kViewModeData;
        if (!View()->recordState) View()->recordState = app::RecPosAllocFor(doc_, 0);
        app::ViewMakeCurrent(pane_);
    }
    HGLOBAL Shown() { return View()->layout; }
    LayoutRecord* LayoutOf(HGLOBAL h) { return static_cast<LayoutRecord*>(GlobalLock(h)); }

    // A notes field on a layout whose value box holds four lines (its text
    // of ten lines gets a scroll bar when painted).
    ObjSlot* AddNotes(HGLOBAL layout) {
        LayoutRecord* l = LayoutOf(layout);
        FldCreateParams p;
        p.base.rect = LRect{Px(20), Px(20), Px(20), Px(20)};
        p.flags = kFldLabelShown | kFldLabelLeft;
        p.field = kNotes;
        ObjSlot t;
        FldInitTemplate(&t);
        EXPECT_NE(ObjSend(&t, OM_CREATE, 10, reinterpret_cast<LPARAM>(&p)), 0);
        const uint16_t i = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
        EXPECT_NE(i, 0);
        ObjSlot* s = &l->current.objects[i];
        FldObjData* d = FldData(s);
        s->rect.bottom = s->rect.top + 4 * d->lineHeight + d->lineHeight / 4;
        FldObjLayoutLabel(s, true);
        GlobalUnlock(layout);
        return s;
    }
    // Which commands and texts the Views sub-menu lists now.
    std::pair<std::vector<UINT>, std::vector<std::string>> ViewsMenu() {
        app::ASubMenu views("&Views", app::kSubMenuViews);
        HMENU bar = CreateMenu();
        views.AppendTo(bar);
        HMENU sub = GetSubMenu(bar, 0);
        std::vector<UINT> ids;
        std::vector<std::string> texts;
        for (int i = 0; sub && i < GetMenuItemCount(sub); ++i) {
            ids.push_back(GetMenuItemID(sub, i));
            char text[64] = {};
            GetMenuStringA(sub, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            texts.push_back(text);
        }
        RemoveMenu(bar, 0, MF_BYPOSITION);
        DestroyMenu(bar);
        return {ids, texts};
    }

    NamedRestrictions privileges_;
    std::vector<HGLOBAL> layouts_;
};

TEST_F(ViewSwitchTest, TheOldViewsBarsAndListsGoAndTheNewViewPaintsItsOwn) {
    records_.values[kNotes] = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
    FldObjData* first = FldData(AddNotes(layouts_[0]));
    FldObjData* second = FldData(AddNotes(layouts_[1]));
    Repaint();
    HWND bar = first->scrollBar;
    ASSERT_NE(bar, nullptr) << "the first view's notes do not fit";
    ASSERT_TRUE(IsWindowVisible(bar));
    // A list standing over a value box of the first view.
    first->listWindow = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 10, 200, 100, 60, pane_, nullptr,
                                        nullptr, nullptr);
    HWND list = first->listWindow;

    ASSERT_TRUE(app::ViewStepCommand(pane_, app::kCmdNextView));
    ASSERT_EQ(Shown(), layouts_[1]) << "the next view is shown";
    EXPECT_FALSE(IsWindow(bar)) << "the old view's scroll bar stayed";
    EXPECT_EQ(first->scrollBar, nullptr);
    EXPECT_TRUE(IsWindow(list));
    EXPECT_FALSE(IsWindowVisible(list)) << "the old view's list stayed on screen";
    Repaint();
    ASSERT_NE(second->scrollBar, nullptr) << "the new view's notes get their bar";
    EXPECT_TRUE(IsWindowVisible(second->scrollBar));
    EXPECT_NE(View()->recordState, nullptr) << "browsing the new view from a row of its own";

    // And back by the Views menu's entry of the first view.
    HWND secondBar = second->scrollBar;
    ASSERT_TRUE(app::ViewStepCommand(pane_, app::kCmdFirstViewNumber));
    ASSERT_EQ(Shown(), layouts_[0]);
    EXPECT_FALSE(IsWindow(secondBar));
    Repaint();
    ASSERT_NE(first->scrollBar, nullptr);
    EXPECT_TRUE(IsWindowVisible(first->scrollBar));
    DestroyWindow(list);
    first->listWindow = nullptr;
}

TEST_F(ViewSwitchTest, ASwitchByNameGoesThroughTheViewActivation) {
    records_.values[kNotes] = "1\n2\n3\n4\n5\n6";
    FldObjData* first = FldData(AddNotes(layouts_[0]));
    Repaint();
    HWND bar = first->scrollBar;
    ASSERT_NE(bar, nullptr);
    struct Case {
        const char* name;
        int result;
        size_t shown;
    } cases[] = {
        {"Last", 0, 4},
        {"Secret", 0, 4},     // found, but the user may not see it: the view stays
        {"Nowhere", 1, 4},    // no such view
        {"List", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ViewSwitchByName(c.name), c.result);
        EXPECT_EQ(Shown(), layouts_[c.shown]);
    }
    EXPECT_FALSE(IsWindow(bar)) << "left through the activation, which ends the old view's record";
}

// After a switch browsing is prepared again with a row the core made; the
// view owns it, and closing the window (its data state released) frees it.
TEST_F(ViewSwitchTest, ClosingAfterASwitchFreesTheRowBrowsingMadeForTheView) {
    InstallFieldObjectsInProgram();
    ASSERT_EQ(ViewSwitchByName("List"), 0);
    ViewInstance* v = View();
    ASSERT_NE(v->recordState, nullptr) << "the switch prepared browsing with a row";
    const auto release = InstalledViewDataStateServices().release;
    ASSERT_NE(release, nullptr);
    release(v);
    EXPECT_EQ(v->recordState, nullptr) << "the view's row went with its data state";
    InstallViewDataStateServices(ViewDataStateServices{});
    InstallViewFormServices(ViewFormServices{});
}

TEST_F(ViewSwitchTest, TheViewsMenuListsTheViewsTheUserMaySeeUnderTheirNumbers) {
    auto [ids, texts] = ViewsMenu();
    EXPECT_EQ(texts, (std::vector<std::string>{"Form", "List", "Last"})) << "hidden and restricted views left out";
    EXPECT_EQ(ids, (std::vector<UINT>{4701, 4702, 4705})) << "each under its place in the view list";
    // The current view is checked.
    app::AViewCommand list("List", {});
    app::AViewCommand form("Form", {});
    EXPECT_FALSE(list.IsChecked());
    EXPECT_TRUE(form.IsChecked());
    // Choosing the third entry shows the view it names.
    ASSERT_TRUE(app::ViewStepCommand(pane_, ids[2]));
    EXPECT_EQ(Shown(), layouts_[4]);
    // A restricted view comes back once allowed.
    privileges_.restricted.clear();
    std::tie(ids, texts) = ViewsMenu();
    EXPECT_EQ(texts, (std::vector<std::string>{"Form", "List", "Secret", "Last"}));
    EXPECT_EQ(views::DocumentViewEntries(doc_).size(), 5u) << "every view, the hidden one marked";
}

// A new view names the standard menu: the name goes into the document with
// the view and comes back, and a user without design access of a document
// that reduces menus gets the reduced menu bar for it. A reference no map
// holds goes back to the standard menu.
TEST_F(ViewSwitchTest, ANewViewNamesTheStandardMenu) {
    const app::MenuMap* standard = app::MenuEnsureStandardMap();
    const app::AMenuList* full = standard->at("Standard");
    const app::AMenuList* reduced = standard->at("Reduced");
    LayoutRecord* l = LayoutOf(layouts_[1]);
    ASSERT_NE(l->menuName, nullptr);
    EXPECT_STREQ(l->menuName, "Standard");
    Show(layouts_[1]);
    EXPECT_EQ(app::LayoutGetMenuList(l), full);
    doc_->flags |= 0x4000;
    privileges_.designRight = false;
    EXPECT_EQ(app::LayoutGetMenuList(l), reduced) << "no design access: the reduced menu";
    privileges_.designRight = true;
    EXPECT_EQ(app::LayoutGetMenuList(l), full);
    doc_->flags &= ~0x4000u;
    std::free(l->menuName);
    l->menuName = strdup("Gone");
    EXPECT_EQ(app::LayoutGetMenuList(l), full);
    EXPECT_STREQ(l->menuName, "Standard") << "the reference no map holds is reset";
    GlobalUnlock(layouts_[1]);
}

// The Views menu's entries are checked by the command check state, which
// asks the program's queries whether the view of a number is the one shown.
TEST_F(ViewSwitchTest, TheViewOfANumberIsCurrentWhileTheWindowShowsIt) {
    browse::InstallBrowseCommandQueries();
    const auto current = [this] {
        std::vector<uint32_t> numbers;
        for (uint32_t n = 0; n <= 6; ++n)
            if (app::CmdQueries().IsCurrentViewNumber(doc_, n)) numbers.push_back(n);
        return numbers;
    };
    EXPECT_EQ(current(), std::vector<uint32_t>{0}) << "the first view";
    ASSERT_TRUE(app::ViewStepCommand(pane_, 4705));
    EXPECT_EQ(current(), std::vector<uint32_t>{4}) << "the last view, after the hidden and restricted ones";
    ASSERT_TRUE(app::ViewStepCommand(pane_, app::kCmdPreviousView));
    EXPECT_EQ(current(), std::vector<uint32_t>{1}) << "stepping back passes the views the user may not see";
    app::ViewReleaseCurrent();
    EXPECT_EQ(current(), std::vector<uint32_t>{}) << "no current view";
    app::InstallCommandQueries(nullptr);
}

// The commands' questions about the design surface, as the program
// answers them: the selection of the view shown, the objects' answers to
// the command query (with the record state as argument), the active part
// and the format painter the view keeps.
int painterToken = 0;
void* PainterFromObject(LayoutRecord*, ObjSlot*) { return &painterToken; }
void PainterFree(void*) {}

TEST_F(ViewSwitchTest, TheDesignQueriesAnswerTheSelectionTheActivePartAndThePainter) {
    browse::InstallBrowseCommandQueries();
    InstallDesignSurface();
    PainterServices painter;
    painter.fromObject = &PainterFromObject;
    painter.free = &PainterFree;
    InstallPainterServices(painter);
    app::CommandQueries& q = app::CmdQueries();
    LayoutRecord* l = LayoutOf(Shown());
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = ObjDefaultProc;
    t.rect = LRect{Px(20), Px(20), Px(80), Px(60)};
    const uint16_t i = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
    ASSERT_NE(i, 0);
    l->current.objects[i].selected = 1;
    EXPECT_EQ(q.SelectedCount(l), 0) << "browse has no design selection";
    EXPECT_EQ(q.ObjQueryCommand(kCmdFormatPainter, View()), 0u);

    View()->mode = kViewModeDesign;
    EXPECT_EQ(q.SelectedCount(l), 1);
    EXPECT_EQ(q.ObjQueryCommand(kCmdFormatPainter, View()), 1u) << "the selected object takes the painter";
    EXPECT_EQ(q.ObjQueryCommand(4202, View()), 0u) << "cut is the field editor's, with a record state";
    EXPECT_FALSE(q.ActivePartHasEntry(l));
    l->activePart = 1;
    EXPECT_TRUE(q.ActivePartHasEntry(l));
    l->kind |= kKindGrid;
    EXPECT_FALSE(q.ActivePartHasEntry(l)) << "a worksheet has no parts (its grid keeps no painter either)";
    l->kind &= static_cast<uint16_t>(~kKindGrid);
    l->activePart = 0;

    EXPECT_FALSE(q.DesignPaneObject(View(), 0));
    SendMessageA(pane_, WM_COMMAND, kCmdFormatPainter, 0);
    EXPECT_TRUE(q.DesignPaneObject(View(), 0)) << "the painter picked up";
    EXPECT_FALSE(q.DesignPaneObject(View(), 1)) << "the grids' own painter is another";
    SendMessageA(pane_, WM_COMMAND, kCmdFormatPainterEnd, 0);
    EXPECT_FALSE(q.DesignPaneObject(View(), 0));

    l->current.objects[i].selected = 0;
    View()->mode = kViewModeData;
    InstallPainterServices(PainterServices{});
    app::InstallCommandQueries(nullptr);
}

}  // namespace
}  // namespace fieldtest

namespace fieldtest {
namespace {

// New View copies the view shown under a name of its own, shows the copy
// and marks it and the document changed; a second copy of the same view
// takes the next number. The menu bar, made for the view shown before, is
// to be built again.
TEST_F(ViewSwitchTest, NewViewShowsACopyOfTheViewShownMarkedChanged) {
    for (const char* expected : {"Copy of Form", "Copy 2 of Form"}) {
        SCOPED_TRACE(expected);
        Show(layouts_[0]);
        doc_->changedFlags = 0;
        const uint32_t before = DocLayoutCount(doc_);
        app::App().idle.menuBar = false;
        LRESULT result = 0;
        ASSERT_TRUE(ViewListCommand(pane_, kCmdNewView, &result));
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(app::App().idle.menuBar) << "the bar of the view shown is asked for";
        ASSERT_EQ(DocLayoutCount(doc_), before + 1);
        HGLOBAL copy = DocLayoutAt(doc_, before);
        layouts_.push_back(copy);
        EXPECT_EQ(Shown(), copy) << "the copy is shown";
        const LayoutRecord* l = LayoutOf(copy);
        EXPECT_STREQ(l->name, expected);
        EXPECT_EQ(l->modified & 0x1, 1u);
        GlobalUnlock(copy);
        EXPECT_EQ(doc_->changedFlags & 0x01, 0x01u);
    }
}

// Delete View asks first: No keeps the view (and its menu bar); Yes takes
// it out of the document (marked changed) and shows the first view the
// user may see, whose bar is to be built; without one the view stays.
TEST_F(ViewSwitchTest, DeleteViewTakesTheViewShownAwayOnlyWhenTheUserAgrees) {
    Show(layouts_[1]);
    doc_->changedFlags = 0;
    app::App().idle.menuBar = false;
    LRESULT result = 0;
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDNO)});
    ASSERT_TRUE(ViewListCommand(pane_, kCmdDeleteView, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(DocLayoutCount(doc_), 5u);
    EXPECT_EQ(Shown(), layouts_[1]);
    EXPECT_EQ(doc_->changedFlags, 0u);
    EXPECT_FALSE(app::App().idle.menuBar) << "the view and its bar stay";

    platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDYES)});
    ASSERT_TRUE(ViewListCommand(pane_, kCmdDeleteView, &result));
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(app::App().idle.menuBar);
    layouts_.erase(layouts_.begin() + 1);   // freed with its deletion
    ASSERT_EQ(DocLayoutCount(doc_), 4u);
    for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(DocLayoutAt(doc_, n), layouts_[n]) << n;
    EXPECT_EQ(Shown(), layouts_[0]) << "the first view is shown";
    EXPECT_EQ(doc_->changedFlags & 0x01, 0x01u);

    // The window goes on with the first view the user may see ("Secret"
    // is not one); with no such view left nothing goes.
    HGLOBAL form = layouts_[0], tucked = layouts_[2];
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDYES)});
    ASSERT_TRUE(ViewListCommand(pane_, kCmdDeleteView, &result));
    EXPECT_EQ(result, 1);
    layouts_.erase(layouts_.begin());
    EXPECT_EQ(Shown(), tucked);
    EXPECT_EQ(DocLayoutCount(doc_), 3u);
    EXPECT_NE(DocLayoutAt(doc_, 0), form);
    privileges_.restricted = {"Secret", "Last"};
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDYES)});
    ASSERT_TRUE(ViewListCommand(pane_, kCmdDeleteView, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(DocLayoutCount(doc_), 3u);
    EXPECT_EQ(Shown(), tucked) << "the window never keeps a deleted view";
}

}  // namespace
}  // namespace fieldtest

namespace fieldtest {
namespace {

// Macros that record the view renames they are told of.
class ViewRenames : public app::MacroServices {
public:
    void MacRenameViewReferences(DocumentRecord*, const char* oldName, const char* newName) override {
        renames.emplace_back(oldName, newName);
    }
    std::vector<std::pair<std::string, std::string>> renames;
};

// A window whose view lost its body's table after the tables were
// renumbered goes on with the first view the user may see that still has
// one; macro steps switching to the lost view follow and the lost view is
// deleted, while a lost view no window shows stays on the first table.
// With no view left on a table the window gets a new default form.
TEST_F(ViewSwitchTest, AWindowWhoseViewLostItsTableGoesOnWithAnother) {
    ViewRenames macros;
    const app::Neighbours saved = app::Neighbour();
    app::Neighbours n = saved;
    n.macros = &macros;
    app::InstallNeighbours(n);
    const HWND savedClient = app::App().mdiClient;
    app::App().mdiClient = owner_;   // the pane is the document's one window
    auto loseTable = [&](HGLOBAL h) {
        LayoutOf(h)->root->code = kTableUnused;
        GlobalUnlock(h);
    };
    auto bodyTable = [&](HGLOBAL h) {
        const uint16_t code = LayoutOf(h)->root->code;
        GlobalUnlock(h);
        return code;
    };
    HGLOBAL list = layouts_[1], tucked = layouts_[3];
    loseTable(layouts_[0]);   // "Form", shown
    loseTable(list);          // not shown
    loseTable(layouts_[2]);   // "Secret", which the user may not see
    doc_->changedFlags = 0;
    ViewsFixAfterRemap(doc_);
    layouts_.erase(layouts_.begin());   // freed with its deletion
    EXPECT_EQ(Shown(), tucked);
    ASSERT_EQ(DocLayoutCount(doc_), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(DocLayoutAt(doc_, i), layouts_[i]) << i;
    EXPECT_EQ(macros.renames, (std::vector<std::pair<std::string, std::string>>{{"Form", "Tucked"}}));
    EXPECT_EQ(bodyTable(list), 1) << "a view no window shows lists the first table";
    EXPECT_EQ(doc_->changedFlags & 0x01, 0x01u);

    for (HGLOBAL h : layouts_) loseTable(h);
    ViewsFixAfterRemap(doc_);
    HGLOBAL made = Shown();
    ASSERT_NE(made, nullptr);
    layouts_.erase(layouts_.begin() + 2);   // "Tucked" went
    EXPECT_EQ(std::find(layouts_.begin(), layouts_.end(), made), layouts_.end()) << "a new view is shown";
    layouts_.push_back(made);
    ASSERT_EQ(DocLayoutCount(doc_), 4u);
    EXPECT_EQ(DocLayoutAt(doc_, 3), made);
    EXPECT_EQ(bodyTable(made), 1);
    EXPECT_EQ(LayoutOf(made)->kind & kLayoutKindMask, kKindForm);
    EXPECT_NE(LayoutObjFindLast(LayoutOf(made)), 0) << "the default form holds the document's fields";
    GlobalUnlock(made);
    GlobalUnlock(made);
    EXPECT_EQ(macros.renames.size(), 2u);

    app::App().mdiClient = savedClient;
    app::InstallNeighbours(saved);
}

}  // namespace
}  // namespace fieldtest
