// The browse command switch beyond records and finds, on PEOPLE.DBF in a
// view window of the frame's MDI client: availability refusing what it does
// not enable (an internal-error report), the part-label option, the commands
// that go to the spelling, find-and-replace, OLE and macro subsystems, field
// definition from a view, and a file inserted into the field in edit, read
// back with python3-dbfread once the record is left.
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "browse_fixture.h"
#include "app_state.h"
#include "startup_state.h"
#include "blank_layout.h"
#include "design/columns.h"
#include "design/design_undo.h"
#include "design/mouse/design_mouse.h"
#include "design/mouse/summary_commands.h"
#include "design/selection.h"
#include "fieldedit/tab_labels.h"
#include "tab_order_command.h"
#include "browse_more_commands.h"
#include "dialog_runners.h"
#include "command_enabling.h"
#include "dispatcher.h"
#include "doc_utils.h"
#include "find_services.h"
#include "field_edit.h"
#include "field_edit_window.h"
#include "find_replace.h"
#include "fields/field_list_window.h"
#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "field_list_edit.h"
#include "list_window.h"
#include "fieldedit_install.h"
#include "insert_file.h"
#include "menu_services.h"
#include "record_commands.h"
#include "scroll_position.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "shapes/install.h"
#include "objects/obj_slots.h"
#include "shapes/text_operations.h"
#include "fields/layout_from_fields.h"
#include "platform/vlmrsup.h"
#include "platform/win_mdi.h"
#include "replace_field.h"
#include "tab_chain.h"
#include "tab_moves.h"
#include "table_helpers.h"
#include "table_transfer.h"
#include "text_walk.h"
#include "validation.h"

namespace {

using namespace browse_test;

// The subsystems a program may lack, recording what they were asked.
struct Subsystems : app::FilesServices, app::ScriptHostServices, app::MacroServices {
    bool present = true;
    std::vector<std::string> calls;
    bool Note(const std::string& call) {
        calls.push_back(call);
        return present;
    }
    bool SpellRunCheck(int scope) override { return Note("spell " + std::to_string(scope)); }
    bool TextFindReplace(int scope) override { return Note("replace " + std::to_string(scope)); }
    bool OleInsertObjectDialog() override { return Note("insert object"); }
    bool OleItemCommand(UINT command) override { return Note("item " + std::to_string(command)); }
    bool OleDoVerb(void*, int verb) override { return Note("verb " + std::to_string(verb)); }
    bool OleRenderViewCopy(DocumentRecord*, bool cut, uint32_t flags) override {
        return Note("copy view " + std::to_string(cut) + " " + std::to_string(flags));
    }
    bool MacRunViewMacro() override { return Note("view macro"); }
    bool recording = false;
    std::vector<int> steps;   // kind, then the step's code and number
    bool MacRecorderIsRecording() override { return recording; }
    void MacRecorderAddStep(int kind, const void* value, const char*) override {
        steps.push_back(kind);
        int32_t words[2] = {};
        if (value) std::memcpy(words, value, sizeof words);
        steps.insert(steps.end(), {words[0], words[1]});
    }
    void MacRunForView(int macro) override { Note("macro " + std::to_string(macro)); }
};

// The document's macros as the menus see them: the second bound to F3.
struct Macros : app::MenuServices {
    std::vector<MacroEntry> DocumentMacros(DocumentRecord*) override { return {{"Tidy", 0}, {"Sort", 3}}; }
};

// The field definition dialog: what the file held while it ran.
struct FieldDefinitions : app::CommandServices {
    std::function<void(DocumentRecord*, uint32_t)> run;
    void DefineFieldsCommand(DocumentRecord* doc, uint32_t field) override { run(doc, field); }
};

LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefMDIChildProcA(w, m, wp, lp); }

class BrowseCommandsTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        app::Neighbours n = app::Neighbour();
        n.files = &subsystems_;
        n.script = &subsystems_;
        n.macros = &subsystems_;
        app::InstallNeighbours(n);
    }
    void TearDown() override {
        if (pane_ && IsWindow(pane_)) views::ViewCancelFieldEdit();
        if (owner_ && IsWindow(owner_)) {
            RemovePropA(owner_, views::kInstanceProp);
            SendMessageA(frame->m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(owner_), 0);
        }
        app::InstallCommandServices(nullptr);
        app::InstallMenuServices(nullptr);
        DlgCommonDialogs().getOpenFileName = &GetOpenFileNameA;
        BrowseTest::TearDown();
    }

    // The view in a window of the MDI client, active as a document window is.
    void MakeViewWindow() {
        views::RegisterViewPaneClass();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &OwnerProc;
        wc.lpszClassName = "BrowseCommandsOwner";
        RegisterClassA(&wc);
        MDICREATESTRUCTA create{};
        create.szClass = wc.lpszClassName;
        create.szTitle = "PEOPLE";
        create.cx = 600;
        create.cy = 400;
        owner_ = reinterpret_cast<HWND>(
            SendMessageA(frame->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
        ASSERT_NE(owner_, nullptr);
        ASSERT_EQ(app::ActiveDocumentChild(), owner_);
        SetPropA(owner_, views::kInstanceProp, instance_);
        pane_ = CreateWindowExA(0, views::kViewPaneClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 580, 380, owner_,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(666)), nullptr, nullptr);
        ASSERT_NE(pane_, nullptr);
        SetPropA(pane_, views::kPaneOwnerProp, owner_);
        view_->pane = pane_;
        app::ViewMakeCurrent(pane_);
        ASSERT_EQ(app::CurrentView().view, view_);
    }
    // CITY placed with the program's field objects and opened for editing.
    void EditCity() {
        MakeViewWindow();
        if (HasFatalFailure()) return;
        views::InstallFieldObjects();
        views::InstallFieldEditing();
        auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
        ASSERT_EQ(views::LayoutPlaceFields(layout, {Id("CITY")}, views::DefaultFormOptions()), 1);
        uint16_t city = 0;
        for (uint16_t i = 1; i < layout->current.capacity && !city; ++i)
            if (layout->current.objects[i].proc && views::FldData(&layout->current.objects[i])) city = i;
        ASSERT_NE(city, 0);
        ASSERT_TRUE(views::ViewBeginFieldEdit(city, true));
        ASSERT_NE(view_->editWindow, nullptr);
        ASSERT_EQ(views::FldEditText(view_->editWindow), "Denver");
    }
    LRESULT PaneCommand(UINT id, HWND control = nullptr) {
        return SendMessageA(pane_, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(control));
    }
    std::string FileOf(const std::string& name, const std::string& bytes) {
        const std::string path = data_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    int Shown(int id) const { return static_cast<int>(std::count(shown.begin(), shown.end(), id)); }

    Subsystems subsystems_;
    HWND owner_ = nullptr;
    HWND pane_ = nullptr;
};

TEST_F(BrowseCommandsTest, CommandsOfOtherSubsystemsGoToThemOrBeepWithoutThem) {
    Macros macros;
    app::InstallMenuServices(&macros);
    const struct {
        UINT id;
        HWND control;
        bool findMode;
        bool handled;
        const char* call;   // null: nothing asked
    } cases[] = {
        {browse::kCmdSpelling, nullptr, false, true, "spell 1"},
        {browse::kCmdFindReplace, nullptr, false, true, "replace 1"},
        {browse::kCmdInsertObject, nullptr, false, true, "insert object"},
        {browse::kCmdOleItem, nullptr, false, true, "item 4214"},
        {browse::kCmdViewMacro, nullptr, false, true, "view macro"},
        {4203, nullptr, false, true, "copy view 0 32768"},
        {7003, nullptr, false, true, "verb 3"},
        {5703, nullptr, false, true, "macro 3"},
        {9000, nullptr, false, true, "macro 3300"},
        {5703, nullptr, true, false, nullptr},   // no macros in find mode
        {5703, reinterpret_cast<HWND>(0x10), false, false, nullptr},   // a control's notification
        {5960, nullptr, false, true, "macro 1"},   // F3: the macro bound to it
        {5961, nullptr, false, true, nullptr},     // F4: none bound (F1 would show help)
        {5960, nullptr, true, false, nullptr},
    };
    for (bool present : {true, false}) {
        subsystems_.present = present;
        for (const auto& c : cases) {
            subsystems_.calls.clear();
            view_->mode = c.findMode ? views::kViewModeData | views::kViewModeFind : views::kViewModeData;
            LRESULT result = -1;
            EXPECT_EQ(browse::ViewBrowseCommand(nullptr, c.id, c.control, 0, &result), c.handled) << c.id;
            const std::vector<std::string> expected = c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
            EXPECT_EQ(subsystems_.calls, expected) << c.id;
            // MacRunForView has no answer: a macro command is done once asked.
            const bool ran = c.call && (present || c.id == 5703 || c.id == 9000 || c.id == 5960);
            if (c.handled) {
                EXPECT_EQ(result, ran ? 1 : 0) << c.id << (present ? " present" : " missing");
            }
        }
    }
}

// A form of one table offers Duplicate Record; the copy is written when
// the user moves on. In find mode it is not offered.
TEST_F(BrowseCommandsTest, DuplicateRecordIsOfferedInAOneTableForm) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    static_cast<views::LayoutRecord*>(app::CurrentView().layout)->kind = views::kKindForm;
    view_->mode = views::kViewModeData;
    ASSERT_EQ(browse::ViewGotoRecord(3), 1);
    EXPECT_EQ(app::IsCommandAvailable(browse::kCmdDuplicateRecord), 1);
    const unsigned long before = platform::InternalErrorCount();
    PaneCommand(browse::kCmdDuplicateRecord);
    EXPECT_EQ(platform::InternalErrorCount(), before) << "the command was refused";
    EXPECT_TRUE(app::RecIsMainNew(browse::CurrentRow()));
    EXPECT_EQ(browse::ViewEnterCommand(), 1);
    const std::vector<std::string> lines = Read();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kPeopleCount + 1));
    EXPECT_EQ(lines.back(), lines[2]);
    view_->mode = views::kViewModeData | views::kViewModeFind;
    EXPECT_EQ(app::IsCommandAvailable(browse::kCmdDuplicateRecord), 0);
    view_->mode = views::kViewModeData;
}

TEST_F(BrowseCommandsTest, AvailabilityRefusesWhatItDoesNotEnableWithAnInternalErrorReport) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    view_->options |= views::kViewOptPartLabels;
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    constexpr uint16_t kBrowse = views::kViewModeData, kFind = views::kViewModeData | views::kViewModeFind;
    const struct {
        const char* step;
        UINT id;
        uint16_t kind;
        uint16_t mode;
        bool refused;
        bool labelsAfter;
        const char* call;   // what the subsystems were asked (null: nothing)
    } steps[] = {
        {"4343 toggles only a report's labels in find mode", browse::kCmdTogglePartLabels, views::kKindForm, kBrowse,
         true, true, nullptr},
        {"in find mode of a report it toggles them off", browse::kCmdTogglePartLabels, views::kKindReport, kFind,
         false, false, nullptr},
        {"and on again", browse::kCmdTogglePartLabels, views::kKindReport, kFind, false, true, nullptr},
        {"4345 clears them in any mode", browse::kCmdHidePartLabels, views::kKindForm, kBrowse, false, false, nullptr},
        {"4207 without a field in edit is refused", browse::kCmdInsertFile, views::kKindForm, kBrowse, true, false,
         nullptr},
        {"4038 without a field marked for it is refused", browse::kCmdDefineFields, views::kKindForm, kBrowse, true,
         false, nullptr},
        {"find and replace in browse", browse::kCmdFindReplace, views::kKindForm, kBrowse, false, false, "replace 1"},
        {"but not in find mode", browse::kCmdFindReplace, views::kKindForm, kFind, true, false, nullptr},
        {"spelling only where the machine switch offers it", browse::kCmdSpelling, views::kKindForm, kBrowse, true,
         false, nullptr},
        {"insert object without a field that takes it", browse::kCmdInsertObject, views::kKindForm, kBrowse, true,
         false, nullptr},
        {"an OLE item command without a server item", browse::kCmdOleItem, views::kKindForm, kBrowse, true, false,
         nullptr},
        {"the macro menu in browse", browse::kCmdViewMacro, views::kKindForm, kBrowse, false, false, "view macro"},
        {"but not in find mode", browse::kCmdViewMacro, views::kKindForm, kFind, true, false, nullptr},
        {"macro 2 in browse", 5702, views::kKindForm, kBrowse, false, false, "macro 2"},
    };
    for (const auto& s : steps) {
        layout->kind = s.kind;
        view_->mode = s.mode;
        subsystems_.calls.clear();
        const unsigned long before = platform::InternalErrorCount();
        app::App().idle.propboxSync = false;
        PaneCommand(s.id);
        EXPECT_EQ(platform::InternalErrorCount() - before, s.refused ? 1u : 0u) << s.step;
        EXPECT_EQ(app::App().idle.propboxSync, !s.refused) << s.step << ": a command run asks for the deferred refresh";
        EXPECT_EQ((view_->options & views::kViewOptPartLabels) != 0, s.labelsAfter) << s.step;
        EXPECT_EQ(subsystems_.calls, s.call ? std::vector<std::string>{s.call} : std::vector<std::string>{}) << s.step;
    }
}

TEST_F(BrowseCommandsTest, TheBlankLayoutLeavesTheRecordsAndBringsThemBack) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    views::InstallFieldObjects();
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    layout->kind = views::kKindForm;
    ASSERT_EQ(views::LayoutPlaceFields(layout, {Id("CITY")}, views::DefaultFormOptions()), 1);
    const uint16_t object = layout->current.lastObject;
    ASSERT_NE(object, 0);
    view_->mode = views::kViewModeData;
    ASSERT_EQ(browse::ViewGotoRecord(3), 1);
    ASSERT_NE(view_->recordState, nullptr);
    constexpr uint16_t kDesign = views::kViewModeDesign | views::kViewModeData;
    view_->mode = kDesign;
    view_->options |= 0x80 | views::kViewOptPageView;
    layout->current.objects[object].selected = 1;
    const unsigned long errors = platform::InternalErrorCount();
    // On: no records, options 0x80 and 0x8 gone; the selection stays
    // without an active part.
    PaneCommand(browse::kCmdBlankLayout);
    EXPECT_EQ(view_->options & (views::kViewOptBlankLayout | 0x80 | views::kViewOptPageView),
              views::kViewOptBlankLayout);
    EXPECT_EQ(view_->mode, views::kViewModeDesign) << "data bit cleared";
    EXPECT_EQ(view_->recordState, nullptr) << "the record state ended";
    EXPECT_NE(layout->current.objects[object].selected, 0u);
    // Off: design with its records again.
    PaneCommand(browse::kCmdBlankLayout);
    EXPECT_EQ(view_->options & views::kViewOptBlankLayout, 0);
    EXPECT_EQ(view_->mode & kDesign, kDesign) << "the current mode entered again, with data";
    EXPECT_NE(layout->current.objects[object].selected, 0u) << "design entered again keeps the selection";
    // With an active part the selection goes.
    layout->activePart = 1;
    PaneCommand(browse::kCmdBlankLayout);
    EXPECT_EQ(layout->current.objects[object].selected, 0u);
    EXPECT_EQ(view_->options & views::kViewOptBlankLayout, views::kViewOptBlankLayout);
    layout->activePart = 0;
    EXPECT_EQ(platform::InternalErrorCount(), errors) << "4341 is available in design";
    // Browse mode does not switch it.
    view_->mode = views::kViewModeData;
    PaneCommand(browse::kCmdBlankLayout);
    EXPECT_EQ(view_->options & views::kViewOptBlankLayout, views::kViewOptBlankLayout);
}

// Layout > Show Tab Order in design: the selection and the undo record go
// and every field of the chain gets its numbered label; the command again,
// Done or Enter hide the labels. Enter outside the display is not the
// display's.
TEST_F(BrowseCommandsTest, ShowTabOrderShowsAndHidesTheNumberedLabels) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    views::InstallFieldObjects();
    views::InstallFieldEditing();   // the labels, as the program has them
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    layout->kind = views::kKindForm;
    ASSERT_EQ(views::LayoutPlaceFields(layout, {Id("CITY")}, views::DefaultFormOptions()), 1);
    uint16_t object = 0;
    for (uint16_t i = 1; i < layout->current.capacity && !object; ++i)
        if (layout->current.objects[i].proc && views::FldData(&layout->current.objects[i])) object = i;
    ASSERT_NE(object, 0);
    if (!views::ObjIsInTabOrder(layout, object)) views::TabOrderAppend(layout, object);
    view_->mode = views::kViewModeDesign;
    for (UINT hide : {browse::kCmdShowTabOrder, browse::kCmdTabOrderDone, browse::kCmdTabOrderEnter}) {
        SCOPED_TRACE(hide);
        layout->current.objects[object].selected = 1;
        views::ViewRecordSelection(layout);
        ASSERT_NE(view_->undoKind, views::kUndoNone);
        PaneCommand(browse::kCmdShowTabOrder);
        EXPECT_NE(view_->mode & views::kViewModeTabOrder, 0) << "shown";
        EXPECT_NE(views::TabLabelWindow(object), nullptr) << "the field's label";
        EXPECT_EQ(layout->current.objects[object].selected, 0u) << "the selection went";
        EXPECT_EQ(view_->undoKind, views::kUndoNone) << "the undo record went";
        PaneCommand(hide);
        EXPECT_EQ(view_->mode & views::kViewModeTabOrder, 0) << "hidden";
        EXPECT_EQ(views::TabLabelWindow(object), nullptr) << "its label gone";
    }
    LRESULT result = 1;
    EXPECT_FALSE(browse::ViewTabOrderCommand(browse::kCmdTabOrderEnter, &result)) << "Enter Record is not the display's";
    EXPECT_EQ(view_->mode & views::kViewModeTabOrder, 0);
}

// Fields placed on a form as the program places them (placing puts them
// in the tab order in that order); their objects in list order.
std::vector<uint16_t> PlacePeopleFields(views::LayoutRecord* layout, const std::vector<uint32_t>& ids) {
    layout->kind = views::kKindForm;
    if (views::LayoutPlaceFields(layout, ids, views::DefaultFormOptions()) != static_cast<int>(ids.size())) return {};
    std::vector<uint16_t> objects;
    views::LayoutPageEntry& p = layout->current;
    for (uint16_t i = p.firstObject; i && i < p.capacity; i = p.objects[i].next)
        if (views::FldData(&p.objects[i])) objects.push_back(i);
    return objects;
}

// The chain as the layout keeps it: from the head along the next links,
// each object's previous link checked on the way.
std::vector<uint16_t> StoredChain(views::LayoutRecord* layout) {
    std::vector<uint16_t> chain;
    uint16_t previous = 0;
    for (uint16_t i = static_cast<uint16_t>(layout->current.tabFirst); i && chain.size() < 64; i = layout->current.objects[i].tabNext) {
        EXPECT_EQ(layout->current.objects[i].tabPrevious, previous) << "object " << i;
        chain.push_back(i);
        previous = i;
    }
    EXPECT_EQ(static_cast<uint16_t>(layout->current.tabLast), previous);
    return chain;
}

// The summary rows of a report in design, through the view: a band
// below with nothing selected summarises the whole set; a total of the
// selected AGE column is placed in it under the column, offered only with
// the columnar option and a summarisable selection; Undo takes it away.
uint32_t SummaryOfAge(DocumentRecord*, int command, uint32_t) {
    return command == 4427 ? MakeFieldId(kTableCalculated, 1) : 0;
}

TEST_F(BrowseCommandsTest, ASummaryBandAndATotalAreAddedToAReportInDesign) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    views::InstallFieldObjects();
    views::InstallFieldEditing();
    views::InstallDesignSurface();
    views::InstallSummaryFieldMaker(&SummaryOfAge);
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const std::vector<uint16_t> f = PlacePeopleFields(layout, {Id("AGE")});
    ASSERT_EQ(f.size(), 1u);
    layout->kind = views::kKindReport;
    view_->mode = views::kViewModeDesign;
    views::ObjDeselectAll(layout);

    EXPECT_EQ(app::IsCommandEnabled(views::kCmdTrailingSummaryBand), 1) << "nothing selected: a grand summary";
    EXPECT_EQ(app::IsCommandEnabled(4427), 0) << "nothing to total";
    PaneCommand(views::kCmdTrailingSummaryBand);
    ASSERT_EQ(layout->root->bandCount, 1);
    EXPECT_EQ(layout->root->bands[0].flags, views::kBandFlagsNewBand);
    const uint16_t band = layout->root->bands[0].code;

    views::ObjSelect(layout, f[0], 0);
    EXPECT_EQ(app::IsCommandEnabled(4427), 0) << "only with the columnar option";
    view_->options |= views::kViewOptColumnar;
    EXPECT_EQ(app::IsCommandEnabled(4427), 1);
    PaneCommand(4427);
    std::vector<uint16_t> inBand;
    for (uint16_t i = layout->current.firstObject; i && i < layout->current.capacity;
         i = layout->current.objects[i].next)
        if (layout->current.objects[i].part.code == band) inBand.push_back(i);
    ASSERT_EQ(inBand.size(), 1u);
    const views::ObjSlot& total = layout->current.objects[inBand[0]];
    EXPECT_EQ(FieldIdTable(views::FldData(&total)->field), kTablePlacedCalc);
    EXPECT_EQ(total.rect.left, layout->current.objects[f[0]].rect.left);
    EXPECT_EQ(total.rect.right, layout->current.objects[f[0]].rect.right);
    EXPECT_TRUE(total.selected);

    PaneCommand(4201);   // Edit > Undo
    for (uint16_t i = layout->current.firstObject; i && i < layout->current.capacity;
         i = layout->current.objects[i].next)
        EXPECT_NE(layout->current.objects[i].part.code, band) << "the total is gone";
    EXPECT_EQ(layout->root->bandCount, 1) << "the band stays";
    views::InstallSummaryFieldMaker(nullptr);
}

// Clear Tab Order and Add to Tab Order work on the shown labels: Clear
// empties the chain and every label goes blank; clicks on the labels then
// number their objects; Add puts the selected object back at the end. Done
// keeps the new order and Tab in browse follows it.
TEST_F(BrowseCommandsTest, ClearingAndRebuildingTheTabOrderOnItsLabels) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    views::InstallFieldObjects();
    views::InstallFieldEditing();
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const std::vector<uint16_t> f = PlacePeopleFields(layout, {Id("NAME"), Id("CITY"), Id("AGE")});
    ASSERT_EQ(f.size(), 3u);
    const uint16_t name = f[0], city = f[1], age = f[2];
    ASSERT_EQ(StoredChain(layout), f) << "placed fields join in their order";
    view_->mode = views::kViewModeDesign;

    // Outside the display both are greyed and not taken.
    EXPECT_EQ(app::IsCommandEnabled(browse::kCmdClearTabOrder), 0);
    EXPECT_EQ(app::IsCommandEnabled(browse::kCmdAddToTabOrder), 0);
    LRESULT result = 0;
    EXPECT_FALSE(browse::ViewTabOrderCommand(browse::kCmdClearTabOrder, &result));
    EXPECT_FALSE(browse::ViewTabOrderCommand(browse::kCmdAddToTabOrder, &result));
    EXPECT_EQ(StoredChain(layout), f);

    PaneCommand(browse::kCmdShowTabOrder);
    ASSERT_NE(view_->mode & views::kViewModeTabOrder, 0);
    EXPECT_EQ(app::IsCommandEnabled(browse::kCmdClearTabOrder), 1);
    EXPECT_EQ(app::IsCommandEnabled(browse::kCmdAddToTabOrder), 1);
    doc_->changedFlags = 0;
    PaneCommand(browse::kCmdClearTabOrder);
    EXPECT_TRUE(StoredChain(layout).empty());
    EXPECT_NE(doc_->changedFlags & 0x01, 0) << "the document is marked changed";
    for (uint16_t i : f) {
        SCOPED_TRACE(i);
        ASSERT_NE(views::TabLabelWindow(i), nullptr) << "labels stay for the clicks";
        EXPECT_EQ(views::TabOrderNumber(layout, i), 0) << "and show no number";
    }

    // The user clicks AGE, then NAME; CITY is selected and added.
    SendMessageA(views::TabLabelWindow(age), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(views::TabLabelWindow(name), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(StoredChain(layout), (std::vector<uint16_t>{age, name}));
    EXPECT_EQ(views::TabOrderNumber(layout, name), 2);
    layout->current.objects[city].selected = 1;
    EXPECT_EQ(PaneCommand(browse::kCmdAddToTabOrder), 1) << "one object added";
    EXPECT_EQ(PaneCommand(browse::kCmdAddToTabOrder), 0) << "already in: nothing";
    layout->current.objects[city].selected = 0;
    EXPECT_EQ(views::TabOrderNumber(layout, city), 3);

    PaneCommand(browse::kCmdTabOrderDone);
    EXPECT_EQ(view_->mode & views::kViewModeTabOrder, 0);
    ASSERT_EQ(StoredChain(layout), (std::vector<uint16_t>{age, name, city})) << "the order the user gave";

    // Browsing follows it: from AGE, Tab goes to NAME, then CITY.
    view_->mode = views::kViewModeData;
    ASSERT_TRUE(views::ViewBeginFieldEdit(age, true));
    views::ViewTabToNextField();
    EXPECT_EQ(view_->fieldInEdit, name);
    views::ViewTabToNextField();
    EXPECT_EQ(view_->fieldInEdit, city);
    views::ViewTabToPrevField();
    EXPECT_EQ(view_->fieldInEdit, name);
}

// The button row of the Tab Order menu: with one button selected it is
// offered, checked while the button is in the chain, and takes it out or
// puts it back; a button taken out stays out when the labels are shown and
// hidden again. Anything else selected leaves the chain alone.
struct AsButton {
    static inline views::ObjProc original = nullptr;
    static intptr_t Proc(views::ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
        if (message == views::OM_GETTYPE) return views::kObjButton;
        return original(s, message, w, l);
    }
};

TEST_F(BrowseCommandsTest, AButtonIsTakenOutOfTheTabOrderAndPutBack) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    views::InstallFieldObjects();
    views::InstallFieldEditing();
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const std::vector<uint16_t> f = PlacePeopleFields(layout, {Id("NAME"), Id("CITY"), Id("AGE")});
    ASSERT_EQ(f.size(), 3u);
    const uint16_t button = f[1];
    AsButton::original = layout->current.objects[button].proc;
    layout->current.objects[button].proc = &AsButton::Proc;
    view_->mode = views::kViewModeDesign;

    // A field alone, or the button with another object: greyed, nothing done.
    layout->current.objects[f[0]].selected = 1;
    EXPECT_EQ(app::IsCommandEnabled(browse::kCmdButtonInTabOrder), 0);
    EXPECT_EQ(PaneCommand(browse::kCmdButtonInTabOrder), -1);
    layout->current.objects[button].selected = 1;
    EXPECT_EQ(app::IsCommandEnabled(browse::kCmdButtonInTabOrder), 0);
    EXPECT_EQ(PaneCommand(browse::kCmdButtonInTabOrder), -1);
    EXPECT_EQ(StoredChain(layout), f);
    layout->current.objects[f[0]].selected = 0;

    EXPECT_EQ(app::IsCommandEnabled(browse::kCmdButtonInTabOrder), 1);
    EXPECT_EQ(app::IsCommandChecked(browse::kCmdButtonInTabOrder), 1);
    EXPECT_EQ(PaneCommand(browse::kCmdButtonInTabOrder), 0) << "taken out";
    EXPECT_EQ(StoredChain(layout), (std::vector<uint16_t>{f[0], f[2]}));
    EXPECT_EQ(app::IsCommandChecked(browse::kCmdButtonInTabOrder), 0);

    PaneCommand(browse::kCmdShowTabOrder);
    EXPECT_EQ(views::TabLabelWindow(button), nullptr) << "no label outside the chain";
    PaneCommand(browse::kCmdTabOrderDone);
    EXPECT_EQ(StoredChain(layout), (std::vector<uint16_t>{f[0], f[2]})) << "hiding does not put it back";

    layout->current.objects[button].selected = 1;
    EXPECT_EQ(PaneCommand(browse::kCmdButtonInTabOrder), 1) << "put back";
    EXPECT_EQ(StoredChain(layout), f) << "between its old neighbours";
    EXPECT_EQ(app::IsCommandChecked(browse::kCmdButtonInTabOrder), 1);

    // Taken out while the labels show: its label goes, and Done leaves it out.
    PaneCommand(browse::kCmdShowTabOrder);
    ASSERT_NE(views::TabLabelWindow(button), nullptr);
    layout->current.objects[button].selected = 1;
    EXPECT_EQ(PaneCommand(browse::kCmdButtonInTabOrder), 0);
    EXPECT_EQ(views::TabLabelWindow(button), nullptr);
    EXPECT_EQ(views::TabOrderNumber(layout, f[2]), 2) << "the next one moves up";
    PaneCommand(browse::kCmdTabOrderDone);
    EXPECT_EQ(StoredChain(layout), (std::vector<uint16_t>{f[0], f[2]}));
    layout->current.objects[button].proc = AsButton::original;
}

TEST_F(BrowseCommandsTest, DefiningFieldsCommitsFirstAndBrowsesAgainAfter) {
    FieldDefinitions dialog;
    std::vector<std::string> fileDuringDialog;
    DocumentRecord* asked = nullptr;
    dialog.run = [&](DocumentRecord* doc, uint32_t) {
        asked = doc;
        fileDuringDialog = Read();
        EXPECT_EQ(browse::CurrentRow(), nullptr) << "no row outlives the old fields";
    };
    app::InstallCommandServices(&dialog);
    ASSERT_EQ(browse::ViewGotoRecord(3), 1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Quito", &flags), 1);
    LRESULT result = 0;
    ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, browse::kCmdDefineFields, nullptr, 0, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(asked, doc_);
    ASSERT_GE(fileDuringDialog.size(), 3u);
    EXPECT_EQ(fileDuringDialog[2], "3|Person 03|Quito|69") << "committed before";
    EXPECT_EQ(Current(), 3) << "browsing goes on at the record that was shown";
    EXPECT_EQ(browse::ViewPendingRecord(), 3);

    // A shared read-only document is refused before anything happens.
    asked = nullptr;
    doc_->flags |= browse::kDocShared | browse::kDocReadOnly;
    ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, browse::kCmdDefineFields, nullptr, 0, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(asked, nullptr);
    EXPECT_EQ(Shown(browse::kMsgDesignLocked), 1);
    doc_->flags &= ~(browse::kDocShared | browse::kDocReadOnly);

    // A find being typed is given up, not run.
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Boston", &flags), 1);
    ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, browse::kCmdDefineFields, nullptr, 0, &result));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(browse::InFindMode());
    EXPECT_EQ(browse::BrowseFoundCount(), kPeopleCount);

    // In its window the view shows its design while the dialog runs, and
    // browses again after.
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    static std::vector<uint16_t> switches;
    switches.clear();
    views::PaneServices modes = views::InstalledPaneServices();
    modes.switchMode = [](uint16_t mode) {
        switches.push_back(mode);
        auto* v = static_cast<views::ViewInstance*>(app::CurrentView().view);
        v->mode = static_cast<uint16_t>((v->mode & ~(views::kViewModeDesign | views::kViewModeData)) | mode);
        return 1;
    };
    views::InstallPaneServices(modes);
    uint16_t modeDuringDialog = 0;
    dialog.run = [&](DocumentRecord*, uint32_t) { modeDuringDialog = view_->mode; };
    ASSERT_EQ(browse::DesignDefineFields(pane_), 1);
    EXPECT_EQ(modeDuringDialog & (views::kViewModeDesign | views::kViewModeData), views::kViewModeDesign);
    EXPECT_EQ(switches, (std::vector<uint16_t>{views::kViewModeDesign, views::kViewModeData}));
    EXPECT_EQ(view_->mode & views::kViewModeDesign, 0);
    EXPECT_EQ(Current(), 1);
}

// Each navigation is recorded as a step 15 with its code (and the number
// for a go-to), also when it cannot move.
TEST_F(BrowseCommandsTest, NavigationIsRecordedWithItsCodes) {
    subsystems_.recording = true;
    EXPECT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(browse::ViewPrevRecord(), 1);
    EXPECT_EQ(browse::ViewLastRecord(), 1);
    EXPECT_EQ(browse::ViewNextRecord(), 0);
    EXPECT_EQ(browse::ViewFirstRecord(), 1);
    EXPECT_EQ(browse::ViewGotoRecord(5), 1);
    subsystems_.recording = false;
    EXPECT_EQ(subsystems_.steps,
              (std::vector<int>{15, 510, 0, 15, 520, 0, 15, 560, 0, 15, 510, 0, 15, 550, 0, 15, 540, 5}));
    EXPECT_EQ(Current(), 5);
}

// Delete Found Records asks first (No deletes nothing), then deletes
// exactly what the find found, as sqlite3 selects it, and finds again.
TEST_F(BrowseCommandsTest, DeletingTheFoundRecordsAsksThenDeletesExactlyThose) {
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Boston", &flags), 1);
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    const std::vector<int> boston = Sqlite("SELECT ID FROM people WHERE CITY = 'Boston' ORDER BY rowid");
    ASSERT_EQ(browse::BrowseFoundCount(), static_cast<int32_t>(boston.size()));
    const std::vector<int> rest = Sqlite("SELECT ID FROM people WHERE CITY <> 'Boston' ORDER BY rowid");
    LRESULT result = -1;
    Answer(IDD_MSGBOX_YESNO, IDNO);
    ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, browse::kCmdDeleteFound, nullptr, 0, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shown.back(), browse::kMsgDeleteFoundRecords);
    EXPECT_EQ(ReadIds().size(), static_cast<size_t>(kPeopleCount)) << "No deletes nothing";
    Answer(IDD_MSGBOX_YESNO, IDYES);
    ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, browse::kCmdDeleteFound, nullptr, 0, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadIds(), rest);
    EXPECT_EQ(browse::BrowseFoundCount(), 0) << "the find runs again and finds none";
    EXPECT_EQ(browse::ViewShowAllRecords(), 1);
    EXPECT_EQ(browse::BrowseFoundCount(), static_cast<int32_t>(rest.size()));
}

// The replace dialog as a user answers it: what it was preset with, and
// the text, field and formula flag it gives back (no text: cancelled).
struct ReplaceAnswer {
    static inline uint32_t presetField = 0;
    static inline std::string presetText;
    static inline const char* text = nullptr;
    static inline uint32_t field = 0;
    static inline int formula = 0;
    static HGLOBAL Run(DocumentRecord*, uint32_t* fieldId, HGLOBAL preset, int* isFormula) {
        presetField = *fieldId;
        presetText = preset ? static_cast<const char*>(GlobalLock(preset)) : "<none>";
        if (preset) GlobalUnlock(preset);
        if (!text) return nullptr;
        HGLOBAL chosen = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
        std::memcpy(GlobalLock(chosen), text, std::strlen(text) + 1);
        GlobalUnlock(chosen);
        *fieldId = field;
        *isFormula = formula;
        return chosen;
    }
};

// A value picked with the mouse in a drop-down: the list puts its text in
// the typing part (set as a text is set: the caret before it, nothing
// selected) and tells the view, which ends the edit with the value stored.
// A list shown in place does the same.
TEST_F(BrowseCommandsTest, AValuePickedWithTheMouseInAListEndsTheEditWithIt) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    views::InstallFieldObjects();
    views::InstallFieldEditing();
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_EQ(views::LayoutPlaceFields(layout, {Id("CITY")}, views::DefaultFormOptions()), 1);
    views::ObjSlot* city = nullptr;
    uint16_t index = 0;
    for (uint16_t i = 1; i < layout->current.capacity && !index; ++i)
        if (layout->current.objects[i].proc && views::FldData(&layout->current.objects[i])) index = i;
    ASSERT_NE(index, 0);
    city = &layout->current.objects[index];
    city->flags = static_cast<uint16_t>((city->flags & ~views::kFldListMask) | views::kFldListDropDown);
    views::FldData(city)->valueList = views::FieldListBlock({"Boston", "Denver", "Perth"});
    const auto selection = [](HWND edit) {
        DWORD start = 99, end = 99;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return std::make_pair(start, end);
    };

    ASSERT_TRUE(views::ViewBeginFieldEdit(index, true));
    HWND combo = view_->editWindow;
    ASSERT_TRUE(views::IsFieldListWindow(combo));
    HWND edit = GetWindow(combo, GW_CHILD);
    ASSERT_NE(edit, nullptr) << "a drop-down types into its edit part";
    EXPECT_EQ(views::FldEditText(edit), "Denver");
    EXPECT_EQ(selection(edit), std::make_pair(DWORD{0}, DWORD{6})) << "begun wholly selected";

    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = views::FldGetListData(combo);
    ASSERT_NE(list, nullptr);
    const auto itemHeight = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(itemHeight, 0);
    const LPARAM third = MAKELPARAM(5, 2 * itemHeight + itemHeight / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, third);
    SendMessageA(list, WM_LBUTTONUP, 0, third);
    EXPECT_EQ(views::FldEditText(edit), "Perth");
    EXPECT_EQ(selection(edit), std::make_pair(DWORD{0}, DWORD{0}));
    EXPECT_EQ(view_->editWindow, combo) << "in edit until the view hears of the pick";

    for (MSG m; PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&m);
    EXPECT_EQ(view_->editWindow, nullptr) << "the pick ended the edit";
    EXPECT_EQ(view_->fieldInEdit, 0);
    EXPECT_FALSE(IsWindow(combo));
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(Read().front(), "1|Person 01|Perth|35");

    // A list shown in place: a click on another value in it, in edit,
    // stores that value and ends the edit the same way.
    ASSERT_EQ(browse::ViewPrevRecord(), 1);
    city->flags = static_cast<uint16_t>((city->flags & ~views::kFldListMask) | views::kFldListInPlace);
    city->rect.bottom = city->rect.top + 60 * 15 * 16;   // room for the three values
    views::FldObjLayoutLabel(city, true);
    ASSERT_TRUE(views::ViewBeginFieldEdit(index, false));
    list = view_->editWindow;
    ASSERT_TRUE(views::IsFieldListWindow(list));
    ASSERT_EQ(GetDlgCtrlID(list), views::kFieldInPlaceListId);
    ASSERT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
    const LPARAM first = MAKELPARAM(5, itemHeight / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, first);
    SendMessageA(list, WM_LBUTTONUP, 0, first);
    for (MSG m; PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&m);
    EXPECT_EQ(view_->editWindow, nullptr) << "the pick ended the edit";
    EXPECT_FALSE(IsWindow(list));
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(Read().front(), "1|Person 01|Boston|35");
    GlobalFree(views::FldData(city)->valueList);
    views::FldData(city)->valueList = nullptr;
}

// Replace Field Contents: the dialog starts from the field in edit and the
// text it shows; its answer goes into every found record, a formula that
// does not compile and a cancelled dialog change nothing.
TEST_F(BrowseCommandsTest, ReplaceFieldContentsStartsFromTheFieldInEdit) {
    EditCity();
    ASSERT_FALSE(HasFatalFailure());
    SetWindowTextA(view_->editWindow, "Lim");
    DlgInstallReplaceFieldRunner(&ReplaceAnswer::Run);
    const std::vector<std::string> before = Read();
    const struct {
        const char* text;
        uint32_t field;
        int formula;
        LRESULT result;
        const char* city;   // every record's CITY afterwards; null: unchanged
    } cases[] = {
        {nullptr, 0, 0, 0, nullptr},                                  // cancelled
        {"Left(Name; ", Id("CITY"), 1, 1, nullptr},                   // does not compile
        {"Lima", Id("CITY"), 0, 1, "Lima"},
        {"NAME", Id("CITY"), 1, 1, "=NAME"},   // each record's own NAME
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "cancelled");
        ReplaceAnswer::text = c.text;
        ReplaceAnswer::field = c.field;
        ReplaceAnswer::formula = c.formula;
        ReplaceAnswer::presetText.clear();
        LRESULT result = -1;
        ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, 4415, nullptr, 0, &result));
        EXPECT_EQ(result, c.result);
        const std::vector<std::string> after = Read();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            if (!c.city) {
                EXPECT_EQ(after[i], before[i]);
                continue;
            }
            // ID|NAME|CITY|AGE
            const size_t name = after[i].find('|') + 1;
            const size_t bar = after[i].find('|', name);
            const size_t end = after[i].find('|', bar + 1);
            const std::string expected =
                std::string(c.city) == "=NAME" ? after[i].substr(name, bar - name) : std::string(c.city);
            EXPECT_EQ(after[i].substr(bar + 1, end - bar - 1), expected) << after[i];
        }
        if (&c == &cases[0]) {
            EXPECT_EQ(ReplaceAnswer::presetField, Id("CITY"));
            EXPECT_EQ(ReplaceAnswer::presetText, "Lim") << "what the field shows, not what is stored";
        }
    }
    DlgInstallReplaceFieldRunner(nullptr);
    // Without a dialog nothing is replaced.
    LRESULT result = -1;
    ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, 4415, nullptr, 0, &result));
    EXPECT_EQ(result, 0);
}

// The scroll codes the pane was sent.
struct ScrollsSeen {
    static inline WNDPROC original = nullptr;
    static inline std::vector<int> codes;
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_VSCROLL) codes.push_back(LOWORD(wp));
        return CallWindowProcA(original, w, m, wp, lp);
    }
};

// In page view of a report the navigation commands page through it and
// leave the record: next and previous go to the top of the next page and
// back (a printed page each, not a window's height), first and last
// scroll to the ends (the bar's bottom shows the last record, as a list's
// does); a form in page view moves the record as ever.
TEST_F(BrowseCommandsTest, InAReportsPageViewNavigationPagesInstead) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    ScrollsSeen::original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(pane_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ScrollsSeen::Proc)));
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const uint16_t kind = layout->kind;
    view_->options |= views::kViewOptPageView;
    layout->kind = views::kKindReport;
    const struct {
        UINT id;
        int code;
        int record;
        uint16_t page;   // the page row shown at the window's top (0: not checked)
    } pages[] = {{4409, 0, 1, 2}, {4409, 0, 1, 3}, {4410, 0, 1, 2}, {4412, SB_BOTTOM, 40, 0}, {4411, SB_TOP, 40, 0}};
    for (const auto& c : pages) {
        ScrollsSeen::codes.clear();
        LRESULT result = 0;
        ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, c.id, nullptr, 0, &result)) << c.id;
        EXPECT_EQ(result, 1);
        EXPECT_EQ(ScrollsSeen::codes, c.code ? std::vector<int>{c.code} : std::vector<int>{}) << c.id;
        EXPECT_EQ(Current(), c.record) << c.id;
        if (c.page) {
            const views::RowPos shown = browse::ViewScrollPosition();
            EXPECT_EQ(shown.row, c.page) << c.id;
            EXPECT_EQ(shown.y, 0) << c.id << ": the page's top";
        }
    }
    // A form in page view moves the record.
    ScrollsSeen::codes.clear();
    layout->kind = views::kKindForm;
    LRESULT result = 0;
    ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, 4410, nullptr, 0, &result));
    EXPECT_EQ(Current(), 39);
    EXPECT_TRUE(ScrollsSeen::codes.empty());
    layout->kind = kind;
    view_->options &= ~views::kViewOptPageView;
    SetWindowLongPtrA(pane_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ScrollsSeen::original));
}

// Tab past the last field goes to the next record, Shift+Tab before the
// first to the previous one, as the navigation commands go: the record
// number follows (the status bar shows it), the Tab key alone is recorded.
TEST_F(BrowseCommandsTest, TabAcrossRecordsKeepsTheRecordNumber) {
    EditCity();
    ASSERT_FALSE(HasFatalFailure());
    subsystems_.recording = true;
    const struct {
        bool forward;
        int record;
    } steps[] = {{true, 2}, {true, 3}, {false, 2}, {false, 1}, {false, 1}};
    for (const auto& c : steps) {
        if (c.forward) views::ViewTabToNextField();
        else views::ViewTabToPrevField();
        EXPECT_EQ(Current(), c.record);
        EXPECT_EQ(browse::ViewPendingRecord(), c.record) << "the number shown is the record's";
        ASSERT_NE(view_->editWindow, nullptr) << "the edit goes on in CITY";
    }
    EXPECT_TRUE(subsystems_.steps.empty()) << "no navigation step beside the recorded key";
    subsystems_.recording = false;
    // Go To Record counts from the right place afterwards.
    ASSERT_EQ(browse::ViewGotoRecord(5), 1);
    EXPECT_EQ(Current(), 5);
}

// Moving records between tables: what the import and export were asked
// and what the file held when they were.
struct Transfers : records::TransferServices {
    std::function<int(const std::string&)> run;
    std::vector<std::string> calls;
    int TblImport(void* record, int mode) override {
        calls.push_back("import " + std::to_string(record != nullptr) + " " + std::to_string(mode));
        return run(calls.back());
    }
    int TblExport(void* record, int withoutDialog) override {
        calls.push_back("export " + std::to_string(record != nullptr) + " " + std::to_string(withoutDialog));
        return run(calls.back());
    }
};

// Import and export commit the record first and ask the user through their
// subsystem's dialogs; a cancelled import leaves the record shown, one that
// brought records binds the found set again. In page view they say why not.
TEST_F(BrowseCommandsTest, ImportAndExportCommitFirstAndGoToTheirSubsystem) {
    Transfers transfers;
    std::vector<std::string> fileDuringCall;
    int answer = 0;
    transfers.run = [&](const std::string&) {
        fileDuringCall = Read();
        return answer;
    };
    records::InstallTransferServices(&transfers);
    const struct {
        UINT id;
        int answer;
        LRESULT result;
        int pendingAfter;   // the record number shown after the command
    } cases[] = {
        {4006, 0, 0, 3},   // cancelled: nothing bound again
        {4006, 1, 1, 1},   // records came: browsing starts again
        {4007, 0, 0, 3},
        {4007, 1, 1, 1},
    };
    int flags = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " answering " + std::to_string(c.answer));
        transfers.calls.clear();
        fileDuringCall.clear();
        answer = c.answer;
        ASSERT_EQ(browse::ViewGotoRecord(3), 1);
        ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), c.answer ? "Quito" : "Lima", &flags), 1);
        LRESULT result = -1;
        ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, c.id, nullptr, 0, &result));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(transfers.calls, std::vector<std::string>{(c.id == 4006 ? "import 0 1" : "export 0 0")});
        ASSERT_GE(fileDuringCall.size(), 3u);
        EXPECT_EQ(fileDuringCall[2], std::string("3|Person 03|") + (c.answer ? "Quito" : "Lima") + "|69")
            << "committed before";
        EXPECT_EQ(browse::ViewPendingRecord(), c.pendingAfter);
        EXPECT_EQ(Current(), c.pendingAfter) << "the number shown is the record's";
    }

    // Page view: the message, nothing asked.
    view_->options |= views::kViewOptPageView;
    for (UINT id : {4006u, 4007u}) {
        transfers.calls.clear();
        shown.clear();
        LRESULT result = -1;
        ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, id, nullptr, 0, &result));
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(transfers.calls.empty()) << id;
        EXPECT_EQ(Shown(id == 4006 ? browse::kMsgImportInPageView : browse::kMsgExportInPrintLook), 1) << id;
    }
    view_->options &= ~views::kViewOptPageView;
    records::InstallTransferServices(nullptr);
}

// Moving fields adds a table to the document while the view browses a
// found set: the rows are let go meanwhile and laid out for the new table
// after, the found set is made again, and the record shown before is
// shown again with its number; the records read on as before.
TEST_F(BrowseCommandsTest, MovingFieldsToANewTableBrowsesTheFoundSetAgainOnTheRecordShown) {
    struct Mover : records::TransferServices {
        std::function<uint16_t(DocumentRecord*, uint16_t)> run;
        uint16_t TblMoveFieldsToNewTable(DocumentRecord* doc, uint16_t table) override { return run(doc, table); }
    } mover;
    fs::copy_file(data_ + "/PEOPLE.DBF", data_ + "/SPLIT.DBF");
    uint16_t asked = 0;
    mover.run = [&](DocumentRecord* doc, uint16_t table) -> uint16_t {
        asked = table;
        EXPECT_EQ(browse::CurrentRow(), nullptr) << "no row outlives the old tables";
        const std::string path = data_ + "/SPLIT.DBF";
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        EXPECT_EQ(XOpenTable(dbaseType_, 0, path.c_str(), &h, &block), 0);
        TableRecord* t = schema::DocAppendTable(doc);
        if (!h || !t) return 0;
        EXPECT_EQ(docopen::TblAttach(doc, t->tableId, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr,
                                     nullptr, nullptr, {}, 0),
                  1);
        app::DocLayoutRecPosFor(doc);
        return t->tableId;
    };
    records::InstallTransferServices(&mover);
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Boston", &flags), 1);
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    const std::vector<int> boston = Sqlite("SELECT ID FROM people WHERE CITY = 'Boston' ORDER BY rowid");
    ASSERT_EQ(browse::BrowseFoundCount(), static_cast<int32_t>(boston.size()));
    ASSERT_EQ(browse::ViewGotoRecord(3), 1);
    LRESULT result = -1;
    ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, browse::kCmdMoveFields, nullptr, 0, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(asked, kPeople);
    ASSERT_EQ(doc_->tableCount, 2);
    EXPECT_EQ(browse::BrowseFoundCount(), static_cast<int32_t>(boston.size()));
    EXPECT_EQ(Current(), boston[2]);
    EXPECT_EQ(browse::ViewPendingRecord(), 3);
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(Current(), boston[3]);
    records::InstallTransferServices(nullptr);
}

// The field object in edit gets the file (message 45: 18 for a path given,
// 16 for one the user picked) with the file open; a text field's object
// takes none, and nothing changes.
struct FileTaker {
    static inline views::ObjProc original = nullptr;
    static inline std::vector<std::pair<WPARAM, std::string>> got;
    static inline bool takes = true;
    static intptr_t Proc(views::ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
        if (message == browse::kObjMsgPutFile) {
            const auto* request = reinterpret_cast<const browse::FieldFileRequest*>(l);
            char first[8] = {};
            DWORD read = 0;
            ReadFile(request->file, first, sizeof first - 1, &read, nullptr);
            got.emplace_back(w, std::string(request->path) + ":" + first);
            if (takes) return 1;
        }
        return original(s, message, w, l);
    }
};

TEST_F(BrowseCommandsTest, AFileGoesToTheFieldObjectInEdit) {
    EXPECT_EQ(browse::FldInsertFromFile(FileOf("pic.bmp", "BM").c_str()), 0) << "no field in edit";
    EditCity();
    ASSERT_FALSE(HasFatalFailure());
    HWND edit = view_->editWindow;
    views::ObjSlot* field = browse::FieldInEditSlot();
    ASSERT_NE(field, nullptr);

    // A text field's own object takes no file: nothing changes.
    EXPECT_EQ(browse::FldInsertFromFile(FileOf("lima.txt", "Lima\n").c_str()), 0);
    EXPECT_EQ(views::FldEditText(edit), "Denver");

    FileTaker::original = field->proc;
    FileTaker::got.clear();
    field->proc = &FileTaker::Proc;
    const std::string given = FileOf("pic.bmp", "BM");
    EXPECT_EQ(browse::FldInsertFromFile(given.c_str()), 1);
    static std::string picked;
    picked = FileOf("other.bmp", "BX");
    static int pickerTemplate;
    pickerTemplate = 0;
    DlgCommonDialogs().getOpenFileName = [](OPENFILENAMEA* ofn) -> BOOL {
        // The program's own dialog: its hook and general child template.
        if ((ofn->Flags & OFN_ENABLETEMPLATE) && ofn->lpfnHook && ofn->lCustData)
            pickerTemplate = static_cast<int>(reinterpret_cast<uintptr_t>(ofn->lpTemplateName));
        std::strncpy(ofn->lpstrFile, picked.c_str(), ofn->nMaxFile - 1);
        return TRUE;
    };
    EXPECT_EQ(browse::FldInsertFromFile(nullptr), 1);
    EXPECT_EQ(pickerTemplate, 32478);
    const std::vector<std::pair<WPARAM, std::string>> expected = {{browse::kPutFileGiven, given + ":BM"},
                                                                  {browse::kPutFilePicked, picked + ":BX"}};
    EXPECT_EQ(FileTaker::got, expected);

    // A cancelled dialog and a file that cannot be opened reach no object;
    // the second says so.
    FileTaker::got.clear();
    DlgCommonDialogs().getOpenFileName = [](OPENFILENAMEA*) -> BOOL { return FALSE; };
    EXPECT_EQ(browse::FldInsertFromFile(nullptr), 0);
    shown.clear();
    EXPECT_EQ(browse::FldInsertFromFile((data_ + "/absent.bmp").c_str()), 0);
    EXPECT_EQ(shown, std::vector<int>{browse::kMsgInsertFileUnreadable});
    EXPECT_TRUE(FileTaker::got.empty());
    field->proc = FileTaker::original;
    EXPECT_EQ(views::FldEditText(edit), "Denver");
}

TEST_F(BrowseCommandsTest, FindOperatorsGoIntoTheFieldInEditAtItsSelection) {
    EditCity();
    ASSERT_FALSE(HasFatalFailure());
    HWND edit = view_->editWindow;
    view_->mode |= views::kViewModeFind;
    const struct {
        UINT id;
        DWORD from, to;
        const char* text;
    } cases[] = {
        {3806, 0, 0, ">Denver"},      // at the caret
        {3805, 0, 1, ">=Denver"},     // over the selection
        {3800, 8, 8, ">=Denver*"},
        {3814, 0, 9, "<>"},
        {3801, 2, 2, "<>?"},
    };
    for (const auto& c : cases) {
        SendMessageA(edit, EM_SETSEL, c.from, c.to);
        PaneCommand(c.id);
        EXPECT_EQ(views::FldEditText(edit), c.text) << c.id;
    }
    // Without a formula dialog to build one, 3815 puts nothing in.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    PaneCommand(3815);
    EXPECT_EQ(views::FldEditText(edit), "<>?");
    view_->mode &= static_cast<uint16_t>(~views::kViewModeFind);
}

TEST_F(BrowseCommandsTest, TodaysDateAndTimeGoIntoATextFieldAtTheCaret) {
    EditCity();
    ASSERT_FALSE(HasFatalFailure());
    HWND edit = view_->editWindow;
    const auto valueText = [](UINT command) {
        char text[64] = {};
        bool replace = true;
        EXPECT_TRUE(browse::InsertValueText(command, kValueText, nullptr, text, sizeof text, &replace));
        EXPECT_FALSE(replace) << "a text field keeps its text";
        return std::string(text);
    };
    for (UINT command : {browse::kCmdInsertDate, browse::kCmdInsertTime}) {
        SetWindowTextA(edit, "at ");
        SendMessageA(edit, EM_SETSEL, 2, 3);   // the blank selected
        const std::string before = valueText(command);
        PaneCommand(command);
        const std::string after = valueText(command);   // the clock may have gone on meanwhile
        const std::string got = views::FldEditText(edit);
        EXPECT_TRUE(got == "at" + before || got == "at" + after) << command << ": " << got;
        EXPECT_FALSE(before.empty());
    }
}

// The formula dialog as the program installs it for find mode: what it was
// given, and the formula it builds (none: cancelled).
struct FormulaDialogDouble {
    static inline std::vector<std::string> given;
    static inline std::vector<uint16_t> tables;
    static inline std::string built;
    static bool Run(DocumentRecord* doc, uint16_t table, char* text, uint32_t size) {
        given.push_back(doc ? text : "<no document>");
        tables.push_back(table);
        if (built.empty()) return false;
        std::snprintf(text, size, "%s", built.c_str());
        return true;
    }
};

TEST_F(BrowseCommandsTest, TheFormulaCommandReplacesTheFormulaAroundTheCaretByTheDialogsOne) {
    EditCity();
    ASSERT_FALSE(HasFatalFailure());
    HWND edit = view_->editWindow;
    view_->mode |= views::kViewModeFind;
    finds::InstallFormulaDialogRunner(&FormulaDialogDouble::Run);
    const struct {
        const char* text;
        DWORD from, to;
        const char* built;   // empty: the dialog is cancelled
        const char* given;
        const char* after;
    } cases[] = {
        {"=If(1,2,3)", 5, 5, "If(1,2,4)", "If(1,2,3)", "=If(1,2,4)"},        // the call around the caret
        {"=If(1,If(2,3,4),5)", 9, 9, "9", "If(2,3,4)", "=If(1,9,5)"},       // the smallest one
        {"=If(1,If(2,3,4),5)", 1, 1, "0", "If(1,If(2,3,4),5)", "=0"},        // caret on the outer name
        {"3 * 4", 0, 5, "12", "3 * 4", "12"},                                 // a formula selected as it is
        {"Denver", 2, 2, "1", "", "De1nver"},                                 // no formula: at the caret
        {"=If(1,2,3)", 5, 5, "", "If(1,2,3)", "=If(1,2,3)"},                // cancelled: nothing changes
    };
    for (const auto& c : cases) {
        SetWindowTextA(edit, c.text);
        SendMessageA(edit, EM_SETSEL, c.from, c.to);
        FormulaDialogDouble::given.clear();
        FormulaDialogDouble::tables.clear();
        FormulaDialogDouble::built = c.built;
        PaneCommand(3815);
        EXPECT_EQ(FormulaDialogDouble::given, std::vector<std::string>{c.given}) << c.text;
        EXPECT_EQ(FormulaDialogDouble::tables, std::vector<uint16_t>{browse::BrowseMainTable()}) << c.text;
        EXPECT_EQ(views::FldEditText(edit), c.after) << c.text;
    }
    EXPECT_NE(browse::BrowseMainTable(), 0);
    finds::InstallFormulaDialogRunner(nullptr);
    view_->mode &= static_cast<uint16_t>(~views::kViewModeFind);
}


// Replace all, confirmed.
struct ReplaceAllPrompt : files::FindPrompt {
    int WaitCommand(bool) override { return files::kFindReplaceAll; }
    int Poll() override { return 0; }
    bool ConfirmReplaceAll() override { return true; }
};

// NAME must be unique: replacing "Person 01" by "Person 02" is refused. The
// record's whole edit goes with the refusal, the city typed before too, so
// nothing of it is written when the user moves on.
TEST_F(BrowseCommandsTest, AReplacementTheFieldRefusesGivesUpTheRecordsEdit) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    views::InstallFieldObjects();
    views::InstallFieldEditing();
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_EQ(views::LayoutPlaceFields(layout, {Id("NAME"), Id("CITY")}, views::DefaultFormOptions()), 2);
    schema::ValidationRecord* rule = schema::ValidationNew(doc_->segment);
    rule->unique = true;
    ASSERT_EQ(schema::ValidationCheckBounds(doc_->tables[0], rule, schema::FldGetById(doc_, Id("NAME"))), 0);
    ASSERT_EQ(rows::DocCheckTablesAndJoins(doc_), 1);
    Answer(IDD_MSGBOX_OKCANCEL, IDCANCEL);
    const std::vector<std::string> before = Read();

    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Lima", &flags), 1);
    std::unique_ptr<files::TextWalk> walk = files::TextWalkBegin(files::kWalkBrowse, 0);
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->scope, files::kScopeRecord);
    ReplaceAllPrompt prompt;
    files::FindReplaceContext c;
    c.walk = walk.get();
    c.prompt = &prompt;
    c.find = "person 01";
    c.replace = "Person 02";
    shown.clear();
    walk->Run([&](files::WalkText& text) { return files::FindReplaceText(&c, text); });
    EXPECT_EQ(shown, std::vector<int>{schema::kValidUnique});
    std::string city;
    ASSERT_TRUE(views::FieldValueText(Id("CITY"), browse::CurrentRow(), &city));
    EXPECT_EQ(city, "Denver") << "the city typed before the refusal is still pending";
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(Read(), before);
}

}  // namespace

namespace {

// Design objects whose texts live here, by their first type word: type 6
// answers the text messages as the program's text objects do, type 7 is a
// shape without words.
std::vector<std::string> designTexts;

intptr_t DesignTextProc(views::ObjSlot* s, UINT message, WPARAM, LPARAM l) {
    std::string& text = designTexts[s->typeWords[0]];
    switch (message) {
        case views::OM_GETTYPE: return s->typeWords[1] ? views::kObjRect : views::kObjText;
        case 87: {
            if (s->typeWords[1]) return 0;
            auto* request = reinterpret_cast<views::TextRequest*>(l);
            request->text = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
            std::memcpy(GlobalLock(request->text), text.c_str(), text.size() + 1);
            GlobalUnlock(request->text);
            return 1;
        }
        case 88: {
            const auto* request = reinterpret_cast<const views::TextRequest*>(l);
            text.replace(request->rangeStart, request->rangeEnd - request->rangeStart, request->replacement,
                         request->newLength);
            return 1;
        }
        default: return 0;
    }
}

}  // namespace

// Design mode walks the selected text objects from the bottom of the list
// up; shapes and objects left unselected are passed by, and without a
// selected text nothing is walked.
TEST_F(BrowseCommandsTest, FindAndReplaceInDesignWalksTheSelectedTextObjects) {
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_NE(layout, nullptr);
    designTexts = {"a cat", "cat and dog", "no cat here", "cat"};
    struct Made { bool shape; bool selected; };
    const Made made[] = {{false, true}, {false, false}, {true, true}, {false, true}};
    std::vector<uint16_t> index;
    for (uint32_t i = 0; i < 4; ++i) {
        views::ObjSlot t;
        views::ObjInitSlot(&t);
        t.proc = &DesignTextProc;
        t.typeWords[0] = i;
        t.typeWords[1] = made[i].shape ? 1 : 0;
        t.rect = views::LRect{0, static_cast<int32_t>(i) * 2000, 4000, static_cast<int32_t>(i) * 2000 + 1000};
        index.push_back(views::ObjCreateFromTemplate(layout, &t, views::kCreateUnregistered,
                                                     views::PartRef{views::kPartPanel, layout->root}));
        ASSERT_NE(index.back(), 0);
    }
    view_->mode = views::kViewModeDesign;
    EXPECT_EQ(files::TextWalkBegin(files::kWalkDesign, 0), nullptr) << "nothing selected";
    for (uint32_t i = 0; i < 4; ++i) layout->current.objects[index[i]].selected = made[i].selected ? 1 : 0;
    view_->mode = views::kViewModeData;
    EXPECT_EQ(files::TextWalkBegin(files::kWalkDesign, 0), nullptr) << "not in design";
    view_->mode = views::kViewModeDesign;

    std::unique_ptr<files::TextWalk> walk = files::TextWalkBegin(files::kWalkDesign, 0);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->scope, files::kScopeSelection);
    std::vector<std::string> seen;
    walk->Run([&](files::WalkText& text) { seen.push_back(text.text); return true; });
    EXPECT_EQ(seen, (std::vector<std::string>{"a cat", "cat"}));
    seen.clear();
    walk->Run([&](files::WalkText& text) { seen.push_back(text.text); return false; });
    EXPECT_EQ(seen, std::vector<std::string>{"a cat"}) << "a callback's 0 ends the walk";

    // A replacement before the saved selection moves it; one inside it
    // stretches it.
    struct Shift { int start, end; const char* with; int sel0, sel1; int want0, want1; };
    const Shift shifts[] = {{0, 1, "one", 2, 5, 4, 7}, {2, 5, "lion", 0, 5, 0, 6}, {2, 5, "", 0, 1, 0, 1}};
    for (const Shift& c : shifts) {
        designTexts[0] = "a cat";
        walk->Run([&](files::WalkText& text) {
            text.selStart = c.sel0;
            text.selEnd = c.sel1;
            EXPECT_TRUE(walk->Replace(text, c.start, c.end, c.with));
            EXPECT_EQ(text.text, designTexts[0]);
            EXPECT_EQ(text.selStart, c.want0) << c.with;
            EXPECT_EQ(text.selEnd, c.want1) << c.with;
            return false;
        });
    }

    designTexts = {"a cat", "cat and dog", "no cat here", "cat"};
    ReplaceAllPrompt prompt;
    files::FindReplaceContext c;
    c.walk = walk.get();
    c.prompt = &prompt;
    c.find = "cat";
    c.replace = "lion";
    walk->Run([&](files::WalkText& text) { return files::FindReplaceText(&c, text); });
    EXPECT_EQ(designTexts, (std::vector<std::string>{"a lion", "cat and dog", "no cat here", "lion"}));
    walk.reset();
    view_->mode = views::kViewModeData;
}

// In design the spelling check walks the design's texts (scope 2) where the
// machine switch offers it; find and replace walks them too, but not while
// the tab order is designed.
TEST_F(BrowseCommandsTest, DesignModeRoutesSpellingToTheDesignWalk) {
    MakeViewWindow();
    ASSERT_FALSE(HasFatalFailure());
    view_->mode = views::kViewModeDesign;
    const uint32_t switches = app::Startup().machineSwitches;
    const struct { uint32_t switches; UINT id; const char* call; } cases[] = {
        {1, browse::kCmdSpelling, "spell 2"},
        {0, browse::kCmdSpelling, nullptr},
        {1, browse::kCmdFindReplace, "replace 2"},
        {0, browse::kCmdFindReplace, "replace 2"},
    };
    for (const auto& c : cases) {
        app::Startup().machineSwitches = c.switches;
        subsystems_.calls.clear();
        PaneCommand(c.id);
        EXPECT_EQ(subsystems_.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}) << c.id;
    }
    view_->mode = views::kViewModeDesign | views::kViewModeTabOrder;
    subsystems_.calls.clear();
    PaneCommand(browse::kCmdFindReplace);
    EXPECT_EQ(subsystems_.calls, std::vector<std::string>{}) << "tab-order design";
    app::Startup().machineSwitches = switches;
    view_->mode = views::kViewModeData;
}

// The program's own text objects: the replacement is what they store.
TEST_F(BrowseCommandsTest, FindAndReplaceInDesignChangesTheStoredTextOfTextObjects) {
    views::InstallShapeObjects();
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_NE(layout, nullptr);
    const char* texts[] = {"Dear customer", "customer number"};
    std::vector<uint16_t> index;
    for (const char* text : texts) {
        views::ObjSlot t;
        views::ObjInitSlot(&t);
        views::ObjGetProc(views::kObjText, &t);
        views::ObjCreateParams p;
        p.rect = views::LRect{0, static_cast<int32_t>(index.size()) * 2000, 6400, 1600};
        p.text = text;
        ASSERT_EQ(views::ObjSend(&t, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        index.push_back(views::ObjCreateFromTemplate(layout, &t, views::kCreateUnregistered,
                                                     views::PartRef{views::kPartPanel, layout->root}));
        ASSERT_NE(index.back(), 0);
        layout->current.objects[index.back()].selected = 1;
    }
    view_->mode = views::kViewModeDesign;
    std::unique_ptr<files::TextWalk> walk = files::TextWalkBegin(files::kWalkDesign, 0);
    ASSERT_NE(walk, nullptr);
    ReplaceAllPrompt prompt;
    files::FindReplaceContext c;
    c.walk = walk.get();
    c.prompt = &prompt;
    c.find = "customer";
    c.replace = "reader";
    walk->Run([&](files::WalkText& text) { return files::FindReplaceText(&c, text); });
    EXPECT_EQ(views::TextObjText(&layout->current.objects[index[0]]), "Dear reader");
    EXPECT_EQ(views::TextObjText(&layout->current.objects[index[1]]), "reader number");
    walk.reset();
    view_->mode = views::kViewModeData;
}
