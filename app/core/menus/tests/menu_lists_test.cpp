// Menu resources, lists and items on the headless window system: parsing
// the bundle's menus, the macros and views sub-menus, renumbering, the list
// a view shows and its menu bar in the frame, and context menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_window.h"
#include "command_enabling.h"
#include "command_handlers.h"
#include "command_state.h"
#include "command_queries.h"
#include "dispatcher.h"
#include "document_records.h"
#include "fake_views.h"
#include "frame_fixture.h"
#include "menu_items.h"
#include "menu_list.h"
#include "menu_maps.h"
#include "menu_names.h"
#include "menu_program.h"
#include "loop_services.h"
#include "app_state.h"
#include "menu_services.h"
#include "caption_help.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "platform/win_controls.h"
#include "platform/win_menus.h"

namespace {

using commands_test::FakeViews;
using commands_test::FrameFixture;
using Bytes = std::vector<uint8_t>;

// One resource entry: flags, unused, value, text and its terminator.
void Entry(Bytes& b, uint16_t flags, uint16_t value, const std::string& text) {
    for (uint16_t w : {flags, uint16_t{0}, value}) {
        b.push_back(static_cast<uint8_t>(w));
        b.push_back(static_cast<uint8_t>(w >> 8));
    }
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}

TEST(MenuResource, EntriesNestAndMalformedResourcesFailWithinTheirBytes) {
    Bytes good = {'M', 0};
    Entry(good, 0x0010, 859, "&File");
    Entry(good, 0, 1005, "&Open");
    Entry(good, 0x0800, 0, "");
    Entry(good, 0x0080, 1013, "E&xit");
    Entry(good, 0x0080, 4203, "&Copy");
    app::AMenuList list(10);
    ASSERT_EQ(app::MenuParseResource(good.data(), good.size(), &list), 0);
    EXPECT_EQ(list.Name(), "M");
    ASSERT_EQ(list.Count(), 2);
    auto* file = dynamic_cast<app::ASubMenu*>(list.At(0));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetValue(), 859u);
    ASSERT_EQ(file->List()->Count(), 3);
    EXPECT_EQ(file->List()->At(1)->RecordType(), app::kRecMenuSeparator);
    EXPECT_EQ(file->List()->At(1)->GetValue(), 940u);
    EXPECT_TRUE(list.ContainsCommand(1013)) << "sub-menus are searched";
    EXPECT_FALSE(list.ContainsCommand(859)) << "a sub-menu's kind is no command";

    Bytes noEnd = {'M', 0};
    Entry(noEnd, 0, 1005, "&Open");
    Bytes noTerminator = {'M', 0};
    Entry(noTerminator, 0x0080, 1005, "&Open");
    noTerminator.pop_back();
    Bytes popupWithoutEnd = {'M', 0};
    Entry(popupWithoutEnd, 0x0090, 859, "&File");
    Entry(popupWithoutEnd, 0, 1005, "&Open");
    Bytes cutShort = {'M', 0, 0x80, 0, 0};
    Bytes deep = {'M', 0};
    for (int i = 0; i < 200; ++i) Entry(deep, 0x0010, 0, "p");
    Entry(deep, 0x0080, 1, "x");
    struct Case {
        const char* what;
        const Bytes* bytes;
    } cases[] = {{"no entry flagged 0x0080", &noEnd},
                 {"text without its terminator", &noTerminator},
                 {"a pop-up without its last entry", &popupWithoutEnd},
                 {"an entry cut short", &cutShort},
                 {"nesting past the end", &deep}};
    for (const Case& c : cases) {
        app::AMenuList bad(10);
        bad.SetName("kept");
        EXPECT_EQ(app::MenuParseResource(c.bytes->data(), c.bytes->size(), &bad), -1) << c.what;
        EXPECT_EQ(bad.Count(), 0) << c.what;
    }
    EXPECT_EQ(app::MenuParseResource(nullptr, 0, &list), -1);
}

TEST(MenuList, DeletingAMacroRenumbersTheCommandsAfterIt) {
    app::AMenuList list(10);
    auto* sub = new app::AMenuList(10);
    for (int16_t i = 0; i < 5; ++i) (i < 3 ? list : *sub).AddTail(new app::AMacroCommand(i, "m"));
    list.AddTail(new app::ASubMenu("More", 0, sub));
    list.AddTail(new app::AMenuCommand("Copy", 4203));
    list.RenumberMacros(3);
    std::vector<uint32_t> values;
    for (int i = 0; i < 3; ++i) values.push_back(list.At(i)->GetValue());
    for (int i = 0; i < 2; ++i) values.push_back(sub->At(i)->GetValue());
    values.push_back(list.At(4)->GetValue());
    EXPECT_EQ(values, (std::vector<uint32_t>{5700, 5701, 5702, 2008, 5703, 4203}));
    EXPECT_EQ(static_cast<app::AMacroCommand*>(sub->At(0))->Macro(), 2008 - 5700);
    EXPECT_EQ(static_cast<app::AMacroCommand*>(sub->At(1))->Macro(), 3);
    // A copy is deep and compares equal item by item.
    app::AMenuList copy(list);
    ASSERT_EQ(copy.Count(), list.Count());
    EXPECT_FALSE(copy.At(0)->Differs(*list.At(0)));
    EXPECT_TRUE(copy.At(3)->Differs(*list.At(3))) << "two sub-menus own different lists";
    EXPECT_NE(static_cast<app::ASubMenu*>(copy.At(3))->List(), sub);
}

class FakeReference : public app::LayoutMenuReference {
public:
    std::string name;
    bool has = true;
    bool Get(const void*, std::string* out) override {
        *out = name;
        return has;
    }
    void Set(void*, const std::string& n) override { name = n; }
};

class FakePrivileges : public app::PrivilegeServices {
public:
    bool design = true;
    bool HasPrivileges(DocumentRecord*) override { return true; }
    bool UserHasDesignRight(DocumentRecord*, bool) override { return design; }
};

class FakeMenus : public app::MenuServices {
public:
    std::vector<ViewEntry> views;
    std::vector<MacroEntry> macros;
    std::vector<ViewEntry> DocumentViews(DocumentRecord*) override { return views; }
    std::vector<MacroEntry> DocumentMacros(DocumentRecord*) override { return macros; }
    // The context menu and the selection it is for (0: the program's own).
    int contextResource = 0;
    int selectionType = 0;
    unsigned selectionFlags = 0;
    int ContextMenuResourceId() override {
        return contextResource ? contextResource : app::MenuServices::ContextMenuResourceId();
    }
    int SelectionType(unsigned* flags) override {
        *flags = selectionFlags;
        return selectionType;
    }
};

HWND NoOpener(const char*, UINT) { return nullptr; }

class MenuFrame : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        app::InstallCommandPath(&path);
        app::InstallMenuServices(&menus);
        app::InstallLayoutMenuReference(&reference);
        app::Neighbours n{};
        n.views = &views;
        n.privileges = &privileges;
        app::InstallNeighbours(n);
        ASSERT_TRUE(MakeFrame());
        app::MenuSystemInit();
    }
    void TearDown() override {
        views.Free();
        DestroyFrame();
        app::MenuSystemShutdown();
        app::DocMenuMapFree(&document);
        app::InstallMenuServices(nullptr);
        app::InstallLayoutMenuReference(nullptr);
        app::InstallNeighbours(app::Neighbours{});
        FrameFixture::TearDown();
    }
    HWND MakeViewChild(uint32_t mode) {
        auto* child = new app::CChild;
        if (!child->CreateInFrame(frame, true)) return nullptr;
        views.Attach(child->m_hWnd, mode);
        views.document = &document;
        app::ViewMakeCurrent(child->m_hWnd);
        return child->m_hWnd;
    }
    // The texts of a built menu's items.
    static std::vector<std::string> Texts(HMENU menu) {
        std::vector<std::string> out;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[100] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            out.push_back(text);
        }
        return out;
    }
    static std::vector<UINT> Ids(HMENU menu) {
        std::vector<UINT> out;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) out.push_back(GetMenuItemID(menu, i));
        return out;
    }

    app::ProgramCommandPath path{&NoOpener};
    FakeMenus menus;
    FakeReference reference;
    FakeViews views;
    FakePrivileges privileges;
    DocumentRecord document{};
};

TEST_F(MenuFrame, TheStandardMenusComeFromTheBundle) {
    app::MenuMap* standard = app::MenuGetStandardMap();
    ASSERT_NE(standard, nullptr);
    ASSERT_EQ(standard->size(), 2u);
    const app::AMenuList* bar = standard->at("Standard");
    ASSERT_GE(bar->Count(), 5);
    EXPECT_EQ(bar->At(0)->GetValue(), app::kSubMenuFile);
    EXPECT_TRUE(bar->ContainsCommand(4203));
    EXPECT_TRUE(bar->ContainsCommand(1999));
    EXPECT_GT(standard->at("Reduced")->Count(), 0);
    // Both offer the record commands a person browsing needs; in the Records
    // pop-up each entry has its own mnemonic and none is R, the pop-up's own.
    for (const char* name : {"Standard", "Reduced"}) {
        const app::AMenuList* list = standard->at(name);
        for (UINT id : {4405u, 4406u, 4413u, 4401u, 4403u})
            EXPECT_TRUE(list->ContainsCommand(id)) << name << " " << id;
        const app::AMenuList* records = nullptr;
        for (int i = 0; i < list->Count(); ++i)
            if (list->At(i)->Name() == "&Records")
                records = static_cast<const app::ASubMenu*>(list->At(i))->List();
        ASSERT_NE(records, nullptr) << name;
        std::set<char> mnemonics;
        for (int i = 0; i < records->Count(); ++i) {
            const std::string& text = records->At(i)->Name();
            const size_t amp = text.find('&');
            if (amp == std::string::npos || amp + 1 >= text.size()) continue;
            const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(text[amp + 1])));
            EXPECT_NE(key, 'R') << name << ": " << text;
            EXPECT_TRUE(mnemonics.insert(key).second) << name << ": " << text << " repeats a mnemonic";
        }
    }
    EXPECT_TRUE(bar->ContainsCommand(4419) && bar->ContainsCommand(4399) && bar->ContainsCommand(4398));
    // The design commands of the context menus and the object verbs have a
    // place in the menu bar too.
    for (UINT id : {7000u, 4323u, 4325u, 4601u, 4602u, 4605u, 4606u, 4506u, 4510u, 4511u, 4608u, 4622u, 4628u})
        EXPECT_TRUE(bar->ContainsCommand(id)) << id;
    // So have the frame's and the view's commands that run something now.
    for (UINT id : {1001u, 942u, 1012u, 1030u, 1035u, 4207u, 4205u, 4216u, 4609u, 4613u, 4614u, 4350u, 4351u, 4352u, 4353u, 4354u,
                    4355u, 1330u, 4343u, 1543u, 4625u, 4626u, 4603u, 4604u, 4627u, 4018u, 4445u, 2010u, 2012u, 1020u,
                    1995u, 2000u, 1997u})
        EXPECT_TRUE(bar->ContainsCommand(id)) << id;
    // Every entry has a text but the macros' placeholder, and the letters
    // that choose an entry by keyboard in the View pop-up (Browse, Design)
    // each choose one entry only.
    std::function<void(const app::AMenuList*, const std::string&)> walk = [&](const app::AMenuList* list,
                                                                              const std::string& title) {
        std::map<char, int> letters;
        for (int i = 0; i < list->Count(); ++i) {
            const app::AMenuItem* item = list->At(i);
            if (item->RecordType() == app::kRecMenuSeparator) continue;
            if (item->RecordType() == app::kRecSubMenu)
                walk(static_cast<const app::ASubMenu*>(item)->List(), item->Name());
            EXPECT_TRUE(item->GetValue() == 2008 || !item->Name().empty()) << item->GetValue();
            const size_t amp = item->Name().find('&');
            if (amp != std::string::npos && amp + 1 < item->Name().size())
                ++letters[static_cast<char>(std::toupper(static_cast<unsigned char>(item->Name()[amp + 1])))];
        }
        if (title == "&View") {
            EXPECT_EQ(letters['B'], 1) << "one entry for Browse";
            EXPECT_EQ(letters['D'], 1) << "one entry for Design";
        }
    };
    walk(bar, "");
    EXPECT_EQ(app::LayoutGetMenuList(nullptr), bar) << "no layout: the standard menu";
}

TEST_F(MenuFrame, MacrosListKeyBoundOnesFirstThenFourteenAtMostByName) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    auto fill = [&](int count) {
        menus.macros.clear();
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "m%02d", count - i);  // stored in reverse name order
            menus.macros.push_back({name, 0, false});
        }
    };
    auto build = [&] {
        app::ASubMenu macros("&Macros", app::kSubMenuMacros);
        HMENU bar = CreateMenu();
        macros.AppendTo(bar);
        std::vector<UINT> ids = Ids(GetSubMenu(bar, 0));
        std::vector<std::string> texts = Texts(GetSubMenu(bar, 0));
        RemoveMenu(bar, 0, MF_BYPOSITION);
        DestroyMenu(bar);
        return std::make_pair(ids, texts);
    };
    fill(20);
    menus.macros[4].functionKey = 1;
    menus.macros[9].functionKey = 2;
    menus.macros[15].functionKey = 5;
    auto [ids, texts] = build();
    ASSERT_EQ(ids.size(), 15u);
    EXPECT_EQ(std::vector<UINT>(ids.begin(), ids.begin() + 3), (std::vector<UINT>{5704, 5709, 5715}));
    EXPECT_EQ(texts[0], "m16\tF1");
    EXPECT_EQ(texts[2], "m05\tF5");
    EXPECT_EQ(texts[3], "m01") << "then by name";
    EXPECT_EQ(ids[3], 5719u);
    EXPECT_EQ(ids[14], 5956u);

    fill(14);
    std::tie(ids, texts) = build();
    ASSERT_EQ(ids.size(), 15u);
    EXPECT_EQ(ids.back(), 5956u) << "exactly 14: all listed and 5956 follows";
    fill(13);
    std::tie(ids, texts) = build();
    EXPECT_EQ(ids.size(), 13u);
    EXPECT_NE(ids.back(), 5956u);
    fill(0);
    std::tie(ids, texts) = build();
    EXPECT_EQ(ids, std::vector<UINT>{2008});
    // Hidden macros are not listed.
    fill(2);
    menus.macros[0].hidden = true;
    std::tie(ids, texts) = build();
    EXPECT_EQ(ids, std::vector<UINT>{5701});
}

TEST_F(MenuFrame, AViewsSubMenuOfHiddenViewsIsGreyed) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    app::AMenuList list(10);
    list.AddTail(new app::ASubMenu("Views", app::kSubMenuViews));
    menus.views = {{"Orders", true}, {"Customers", true}};
    HMENU bar = list.BuildMenu(true);
    list.UpdateMenuStates(0);
    EXPECT_TRUE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_GRAYED);
    menus.views[1].hidden = false;
    bar = list.BuildMenu(true);
    list.UpdateMenuStates(0);
    EXPECT_FALSE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(Ids(GetSubMenu(bar, 0)), std::vector<UINT>{4702}) << "the view's position in the view list";
}

TEST_F(MenuFrame, TheViewsMenuFollowsItsReferenceModeAndDesignAccess) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    app::MenuMap* own = app::DocNewNameMap(&document);
    auto* custom = new app::AMenuList(10);
    custom->SetName("Orders menu");
    custom->AddTail(new app::AMenuCommand("&Copy", 4203));
    app::MenuMapStore(own, custom);
    app::MenuMap* standard = app::MenuGetStandardMap();
    const void* layout = app::CurrentView().layout;

    reference.name = "Orders menu";
    EXPECT_EQ(app::LayoutGetMenuList(layout), custom);
    views.SetMode(app::kModeDesign | app::kModeData);
    EXPECT_EQ(app::LayoutGetMenuList(layout), standard->at("Standard")) << "design shows the standard menu";
    views.SetMode(app::kModeData);
    // Without design access on a document flagged 0x4000: the reduced menu.
    reference.name = "Standard";
    document.flags = 0x4000;
    privileges.design = false;
    EXPECT_EQ(app::LayoutGetMenuList(layout), standard->at("Reduced"));
    privileges.design = true;
    EXPECT_EQ(app::LayoutGetMenuList(layout), standard->at("Standard"));
    // A deleted custom menu resets the view's reference.
    reference.name = "Gone";
    EXPECT_EQ(app::LayoutGetMenuList(layout), standard->at("Standard"));
    EXPECT_EQ(reference.name, "Standard");
    document.flags = 0;
}

TEST_F(MenuFrame, AViewNamingACustomMenuGetsItAsTheFrameMenuBar) {
    HWND child = MakeViewChild(app::kModeData);
    ASSERT_TRUE(child);
    app::MenuMap* own = app::DocNewNameMap(&document);
    auto* custom = new app::AMenuList(10);
    custom->SetName("Orders menu");
    auto* records = new app::AMenuList(10);
    records->AddTail(new app::AMenuCommand("&Copy", 4203));
    records->AddTail(new app::AMenuCommand("Cu&t", 4202));
    records->AddTail(new app::AMenuCommand("&Browse", 4322));
    custom->AddTail(new app::ASubMenu("&Records", 0, records));
    custom->AddTail(new app::AMenuCommand("Ne&ver", 2008));
    app::MenuMapStore(own, custom);
    reference.name = "Orders menu";

    app::FrameRestoreLayoutMenu(app::CurrentView().layout);
    HMENU bar = app::MenuCurrentBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenu(frame->m_hWnd), bar);
    EXPECT_EQ(Texts(bar), (std::vector<std::string>{"&Records", "Ne&ver"}));
    EXPECT_TRUE(GetMenuState(bar, 1, MF_BYPOSITION) & MF_GRAYED) << "2008 is never available";
    EXPECT_FALSE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_GRAYED);
    // The pop-up's items grey and check themselves when it opens.
    HMENU popup = GetSubMenu(bar, 0);
    SendMessageA(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_FALSE(GetMenuState(popup, 0, MF_BYPOSITION) & MF_GRAYED) << "copy in browse";
    EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED) << "cut without an edit";
    EXPECT_TRUE(GetMenuState(popup, 2, MF_BYPOSITION) & MF_CHECKED) << "browse is checked";
    // The custom menu now filters the view's commands.
    EXPECT_EQ(app::IsCommandEnabled(4203), 1);
    EXPECT_EQ(app::IsCommandEnabled(1030), 0) << "a filtered command the menu leaves out";

    // A maximised child: the item states start at position 1.
    SendMessageA(frame->m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0);
    BOOL maximized = FALSE;
    SendMessageA(frame->m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized));
    EXPECT_TRUE(maximized);
    if (maximized) {
        app::FrameRestoreLayoutMenu(app::CurrentView().layout);
        bar = app::MenuCurrentBar();
        // The child's system menu takes position 0 (its buttons go last).
        ASSERT_GE(GetMenuItemCount(bar), 3);
        EXPECT_FALSE(GetMenuState(bar, 1, MF_BYPOSITION) & MF_GRAYED);
        EXPECT_TRUE(GetMenuState(bar, 2, MF_BYPOSITION) & MF_GRAYED) << "2008 moved to position 2";
    }
}

TEST_F(MenuFrame, AMenuRefreshRequestInstallsTheViewsMenuBarAtIdle) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    app::MenuShutdownProgram();  // the fixture's start-up is redone by the idle task
    app::MenuInstallProgram();
    reference.name = "Standard";
    app::App().idle.menuBar = true;
    app::Loop().RestoreLayoutMenu();
    EXPECT_FALSE(app::App().idle.menuBar);
    HMENU bar = GetMenu(frame->m_hWnd);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, app::MenuCurrentBar());
    const std::vector<std::string> texts = Texts(bar);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "&File");
    app::MenuShutdownProgram();
    app::MenuSystemInit();  // for the fixture's shutdown
}

class FieldQueries : public app::CommandQueries {
public:
    bool field = false;
    bool HasCurrentFieldObject(const void*) override { return field; }
};

TEST_F(MenuFrame, CommandsNameThemselvesByTheViewKindModeAndSelection) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    FieldQueries queries;
    app::InstallCommandQueries(&queries);
    auto label = [](uint32_t id) {
        app::AMenuCommand command("stored", id);
        HMENU popup = CreatePopupMenu();
        command.AppendTo(popup);
        char text[100] = {};
        GetMenuStringA(popup, 0, text, sizeof text, MF_BYPOSITION);
        DestroyMenu(popup);
        return std::string(text);
    };
    EXPECT_EQ(label(4203), "Cop&y View\tCtrl+C") << "nothing to copy but the view";
    queries.field = true;
    EXPECT_EQ(label(4203), "&Copy\tCtrl+C");
    EXPECT_EQ(label(4208), "&New Form...");
    EXPECT_EQ(label(4401), "&Find in Form");
    EXPECT_EQ(label(4006), "&Import Records...");
    views.kind = 32;
    EXPECT_EQ(label(4209), "De&lete Report");
    views.SetMode(app::kModeData | app::kModeFind);
    EXPECT_EQ(label(4401), "New Req&uest") << "in find mode the item adds a request row";
    EXPECT_EQ(label(1004), "Save &As...");
    EXPECT_EQ(label(4100), "stored");
    views.SetMode(app::kModeDesign);
    EXPECT_EQ(label(4006), "&Import Views...") << "in design the item brings in another document's views";
    app::InstallCommandQueries(nullptr);
}

TEST_F(MenuFrame, NestedPopupsAreGreyedWhenNothingInThemIsAvailable) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    HMENU outer = CreatePopupMenu();
    HMENU dead = CreatePopupMenu();
    AppendMenuA(dead, MF_STRING, 2008, "Never");
    AppendMenuA(dead, MF_SEPARATOR, 0, nullptr);
    HMENU live = CreatePopupMenu();
    AppendMenuA(live, MF_STRING, 2008, "Never");
    AppendMenuA(live, MF_STRING, 4203, "Copy");
    AppendMenuA(outer, MF_POPUP, reinterpret_cast<UINT_PTR>(dead), "Dead");
    AppendMenuA(outer, MF_POPUP, reinterpret_cast<UINT_PTR>(live), "Live");
    EXPECT_EQ(app::MenuPopupHasAvailable(outer), 0) << "only pop-ups: nothing met directly";
    EXPECT_TRUE(GetMenuState(outer, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(outer, 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(app::MenuPopupHasAvailable(live), 1);
    DestroyMenu(outer);
}

TEST_F(MenuFrame, AContextMenuWithoutWindowCommandsGetsTheClipboardCommandsOnTop) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    app::AMenuList plain(10);
    plain.AddTail(new app::AMenuCommand("&Browse", 4322));
    HMENU popup = app::ContextMenuPrepare(&plain);
    EXPECT_EQ(Ids(popup), (std::vector<UINT>{4202, 4203, 4204, 0, 4322}));
    EXPECT_TRUE(GetMenuState(popup, 0, MF_BYPOSITION) & MF_GRAYED) << "cut is not available";
    EXPECT_FALSE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED) << "copy is";
    EXPECT_TRUE(GetMenuState(popup, 4, MF_BYPOSITION) & MF_CHECKED) << "states from position 0";

    // With window commands they follow the last of them and the item after it.
    app::AMenuList windowed(10);
    windowed.AddTail(new app::AMenuCommand("&Properties", 1540));
    windowed.AddTail(new app::AMenuSeparator());
    windowed.AddTail(new app::AMenuCommand("&Browse", 4322));
    popup = app::ContextMenuPrepare(&windowed);
    EXPECT_EQ(Ids(popup), (std::vector<UINT>{1540, 0, 4202, 4203, 4204, 0, 4322}));

    // The bundle's context menu for a view without a selection.
    app::AMenuList* context = app::ContextMenuBuild(true);
    ASSERT_NE(context, nullptr);
    EXPECT_GE(context->IndexOfCommand(1540), 0);
    delete context;
}

// Every context menu of the bundle loads; the preparation adds the clipboard
// commands, so none carries them itself; each offers its properties; the
// report body's selection and a report part have no title.
TEST_F(MenuFrame, EveryContextMenuOfTheBundleLoadsWithItsProperties) {
    for (int id = 26418; id <= 26448; ++id) {
        if (id == 26422) continue;  // the action bar's docking menu
        app::AMenuList list(10);
        ASSERT_TRUE(list.LoadFromResource(id)) << id;
        EXPECT_GT(list.Count(), 1) << id;
        for (UINT clip : {4202u, 4203u, 4204u}) EXPECT_FALSE(list.ContainsCommand(clip)) << id << " " << clip;
        EXPECT_TRUE(list.ContainsCommand(1540) || list.ContainsCommand(5542)) << id;
        EXPECT_EQ(list.Name().empty(), id == 26429 || id == 26441) << id << " " << list.Name();
    }
}

}  // namespace

TEST_F(MenuFrame, MenuNamesFillACombo) {
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 120, 200, frame->m_hWnd,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(combo);
    auto names = [&] {
        std::vector<std::string> out;
        const auto count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[100] = {};
            SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        return out;
    };
    app::MenuListNamesToCombo(nullptr, combo);
    EXPECT_EQ(names(), (std::vector<std::string>{"Reduced", "Standard"})) << "no document: the standard menus";
    app::MenuMap* own = app::DocNewNameMap(&document);
    for (const char* name : {"Orders menu", "Archive"}) {
        auto* list = new app::AMenuList(10);
        list->SetName(name);
        app::MenuMapStore(own, list);
    }
    app::MenuListNamesToCombo(own, combo);
    EXPECT_EQ(names(), (std::vector<std::string>{"Reduced", "Standard", "Archive", "Orders menu"}))
        << "the standard menus, then the document's";
    app::MenuMapNamesToCombo(own, combo);
    EXPECT_EQ(names(), (std::vector<std::string>{"Archive", "Orders menu"})) << "one map alone";

    // A new layout's reference names the standard menu, which its view shows.
    std::string holder = "stale";
    app::StrHolderLoadDefaultName(&holder);
    EXPECT_EQ(holder, "Standard");
    reference.name = holder;
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    EXPECT_EQ(app::LayoutGetMenuList(app::CurrentView().layout), app::MenuGetStandardMap()->at(holder));
    DestroyWindow(combo);
}

TEST_F(MenuFrame, WithoutAnInstalledReferenceTheLayoutRecordNamesTheMenu) {
    app::InstallLayoutMenuReference(nullptr);
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    app::MenuMap* own = app::DocNewNameMap(&document);
    auto* custom = new app::AMenuList(10);
    custom->SetName("Orders menu");
    custom->AddTail(new app::AMenuCommand("&Copy", 4203));
    app::MenuMapStore(own, custom);
    const void* layout = app::CurrentView().layout;
    const app::AMenuList* standard = app::MenuGetStandardMap()->at("Standard");

    views.menuName.clear();
    EXPECT_EQ(app::LayoutGetMenuList(layout), standard) << "a layout naming no menu";
    views.menuName = "Orders menu";
    EXPECT_EQ(app::LayoutGetMenuList(layout), custom);
    views.menuName = "Gone";
    EXPECT_EQ(app::LayoutGetMenuList(layout), standard);
    EXPECT_EQ(views.menuName, "Standard") << "the layout's reference is reset";
}

// Every command of the frame's and the views' command tables and of the
// availability table has a place in the standard menu bar; left out are the
// aliases of placed commands, requests that carry a record, the entries the
// Views and flow menus fill at run time, and the chart engine's commands.
// The frame's keys show beside their items in both standard menus, and a
// label the item makes for the view keeps its key.
TEST_F(MenuFrame, TheFramesKeysShowBesideTheirItems) {
    const std::pair<UINT, const char*> keys[] = {
        {1005, "Ctrl+O"},    {1011, "Ctrl+P"},      {4405, "Ctrl+E"},   {4406, "Ctrl+D"},   {4413, "Ctrl+G"},
        {4401, "Ctrl+F"},    {4403, "Ctrl+J"},      {4409, "Ctrl+Down"}, {4410, "Ctrl+Up"}, {4411, "Ctrl+Home"},
        {4412, "Ctrl+End"},
    };
    std::function<const app::AMenuItem*(const app::AMenuList*, UINT)> find = [&](const app::AMenuList* list, UINT id) {
        for (int i = 0; i < list->Count(); ++i) {
            const app::AMenuItem* item = list->At(i);
            if (item->RecordType() == app::kRecSubMenu) {
                if (const app::AMenuItem* inner = find(static_cast<const app::ASubMenu*>(item)->List(), id)) return inner;
            } else if (item->GetValue() == id) {
                return item;
            }
        }
        return static_cast<const app::AMenuItem*>(nullptr);
    };
    for (const char* name : {"Standard", "Reduced"}) {
        const app::AMenuList* list = app::MenuGetStandardMap()->at(name);
        ASSERT_NE(list, nullptr) << name;
        for (const auto& [id, key] : keys) {
            const app::AMenuItem* item = find(list, id);
            if (!item) continue;   // the reduced menu lacks some
            EXPECT_NE(item->Name().find(std::string("\t") + key), std::string::npos) << name << ": " << item->Name();
        }
        ASSERT_NE(find(list, 1005), nullptr) << name;
    }
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    FieldQueries queries;
    app::InstallCommandQueries(&queries);
    app::AMenuCommand find4401("&Find\tCtrl+F", 4401);
    HMENU popup = CreatePopupMenu();
    find4401.AppendTo(popup);
    char text[100] = {};
    GetMenuStringA(popup, 0, text, sizeof text, MF_BYPOSITION);
    DestroyMenu(popup);
    EXPECT_STREQ(text, "&Find in Form\tCtrl+F");
    app::InstallCommandQueries(nullptr);
}

TEST_F(MenuFrame, EveryCommandHasAPlaceInTheStandardMenu) {
    constexpr std::pair<UINT, UINT> kCommands[] = {
        {941, 942},     {1001, 1005},   {1008, 1017},   {1020, 1020},   {1029, 1030},   {1032, 1037},
        {1040, 1040},   {1061, 1064},   {1210, 1210},   {1279, 1279},   {1330, 1330},   {1359, 1359},
        {1504, 1504},   {1529, 1533},   {1538, 1544},   {1550, 1550},   {1616, 1617},   {1620, 1620},
        {1630, 1638},   {1901, 1901},   {1995, 1997},   {1999, 2005},   {2007, 2007},   {2010, 2013},
        {2015, 2019},   {2022, 2024},   {3403, 3403},   {3405, 3405},   {3408, 3408},   {3410, 3419},
        {3424, 3425},   {3800, 3814},   {4006, 4008},   {4018, 4018},   {4038, 4038},   {4201, 4209},
        {4211, 4214},   {4216, 4218},   {4240, 4250},   {4252, 4253},   {4256, 4256},   {4261, 4277},
        {4321, 4328},   {4331, 4331},   {4335, 4335},   {4338, 4343},   {4346, 4355},   {4398, 4399},
        {4401, 4401},   {4403, 4412},   {4414, 4417},   {4419, 4420},   {4422, 4422},   {4425, 4434},
        {4439, 4447},   {4501, 4503},   {4505, 4513},   {4520, 4529},   {4545, 4547},   {4601, 4610},
        {4613, 4614},   {4618, 4618},   {4622, 4622},   {4625, 4629},   {4650, 4689},   {4701, 4799},
        {5538, 5549},   {5958, 5958},   {7000, 7000},   {10000, 10011}, {10013, 10027}, {10031, 10031},
        {10301, 10330},
    };
    // The tool bar's tool buttons are chosen from Layout > Tools through
    // 4240-4250, each of which stands for one of them.
    const std::set<UINT> aliases = {1544, 3408, 3411, 3412, 3413, 3414, 3415, 3416, 3417, 3418, 3419, 3424,
                                    3425, 4327, 4338, 4339, 4340, 4347, 4348, 4349, 4420, 4422, 5958};
    const std::set<UINT> requests = {4528, 4529};
    auto leftOut = [&](UINT id) {
        return aliases.count(id) || requests.count(id) || (id > 4650 && id <= 4689) || (id >= 4701 && id <= 4799) ||
               id > 10000;
    };
    const app::AMenuList* bar = app::MenuGetStandardMap()->at("Standard");
    ASSERT_NE(bar, nullptr);
    int placed = 0;
    for (const auto& [first, last] : kCommands)
        for (UINT id = first; id <= last; ++id) {
            if (leftOut(id)) continue;
            EXPECT_TRUE(bar->ContainsCommand(id)) << id << " has no place in the standard menu";
            ++placed;
        }
    EXPECT_GT(placed, 250);
}

// Every command of the standard and the reduced bar, nested pop-ups
// included, shows a prompt in the caption while it is highlighted: a
// blank dark bar tells the user nothing.
TEST_F(MenuFrame, EveryCommandOfTheBarsHasAPrompt) {
    std::map<UINT, std::string> blank;
    std::function<void(const app::AMenuList&, const std::string&)> walk = [&](const app::AMenuList& list,
                                                                             const std::string& where) {
        for (int i = 0; i < list.Count(); ++i) {
            const app::AMenuItem* item = list.At(i);
            if (const auto* sub = dynamic_cast<const app::ASubMenu*>(item)) {
                if (sub->List()) walk(*sub->List(), where + " > " + item->Name());
            } else if (dynamic_cast<const app::AMenuCommand*>(item) && item->GetValue() != 0 &&
                       item->GetValue() != app::kCmdMacroPlaceholder &&  // stands for the macros, never shown
                       status::StatusCommandHelpText(static_cast<int>(item->GetValue()), nullptr).size() < 2) {
                blank.emplace(item->GetValue(), where + " > " + item->Name());
            }
        }
    };
    int commands = 0;
    for (const char* name : {"Standard", "Reduced"}) {
        const app::AMenuList* bar = app::MenuGetStandardMap()->at(name);
        ASSERT_NE(bar, nullptr) << name;
        walk(*bar, name);
        commands += bar->Count();
    }
    std::string all;
    for (const auto& [id, where] : blank) all += std::to_string(id) + " " + where + "\n";
    EXPECT_TRUE(blank.empty()) << blank.size() << " commands without a prompt:\n" << all;
    EXPECT_GT(commands, 10);
}

// A command whose handler this program lacks is greyed wherever its item
// shows, even where its availability row would offer it; the menu bar's
// items follow, in browse and in design.
TEST_F(MenuFrame, ItemsWithoutAHandlerAreGreyedNeverOfferedToDoNothing) {
    const struct {
        UINT id;
        bool handled;
    } table[] = {
        {4601, true},  {4605, true},  {4607, false}, {1540, true},  {1504, true},  {4208, true},  {4209, true},  {1529, true},  {1531, false},
        {1008, true},  {4342, true},  {5545, true},  {4622, true}, {10000, false}, {4650, true}, {1010, false},
        {4401, true},  {4403, true},  {1011, true},  {1003, true},  {4321, true},  {4322, true},  {4609, true},
        {4326, true},  {1330, true},  {1543, true},  {3800, true},  {4625, true},  {5700, true},  {1999, true},
        {5548, true},  {5549, true},  {5550, true},  {1029, true},
        // New Form, New Report, New Mailing Labels, New Form Letter, New
        // Crosstab and New Envelope run their assistants; the kinds without
        // theirs stay greyed.
        {4501, true},  {4502, true}, {4503, true}, {4513, true}, {4520, false}, {4521, true}, {4522, false},
        {4523, true},
    };
    for (const auto& row : table) EXPECT_EQ(app::CommandHasHandler(row.id), row.handled) << row.id;

    // In design with two objects selected the row offers the property
    // panel; without a handler it stays greyed.
    ASSERT_TRUE(MakeViewChild(app::kModeDesign));
    views.selected = 2;
    for (UINT id : {4607u}) {
        int row = -1;
        ASSERT_TRUE(app::AvailabilityRow(id, app::MakeCommandContext(), &row)) << id;
        EXPECT_EQ(row, 1) << id << ": the row offers it";
        EXPECT_EQ(app::IsCommandAvailable(id), 0) << id;
    }
    // Cut and copy of a selection, the drawing order, grouping and
    // alignment: the design surface takes them.
    for (UINT id : {4202u, 4203u, 4601u, 4602u, 4605u, 4272u, 4277u}) {
        int row = -1;
        ASSERT_TRUE(app::AvailabilityRow(id, app::MakeCommandContext(), &row)) << id;
        EXPECT_EQ(row, 1) << id << ": the selection offers it";
        EXPECT_EQ(app::IsCommandAvailable(id), 1) << id;
    }

    // Every item of the standard bar, opened in browse and in design.
    for (uint32_t mode : {app::kModeData, app::kModeDesign}) {
        views.SetMode(mode);
        app::FrameRestoreLayoutMenu(app::CurrentView().layout);
        HMENU bar = app::MenuCurrentBar();
        ASSERT_NE(bar, nullptr);
        int greyed = 0, offered = 0, reached = 0;
        std::function<void(HMENU)> walk = [&](HMENU popup) {
            SendMessageA(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
            for (int i = 0; i < GetMenuItemCount(popup); ++i) {
                if (HMENU sub = GetSubMenu(popup, i)) {
                    walk(sub);
                    continue;
                }
                const UINT id = GetMenuItemID(popup, i);
                if (id == 0 || id == static_cast<UINT>(-1)) continue;
                ++reached;
                const bool grey = (GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) != 0;
                if (!app::CommandHasHandler(id) || (mode == app::kModeDesign && !app::CommandHasDesignHandler(id))) {
                    EXPECT_TRUE(grey) << id << " is offered but nothing runs it (mode " << mode << ")";
                    ++greyed;
                } else if (!grey) {
                    ++offered;
                }
            }
        };
        for (int i = 0; i < GetMenuItemCount(bar); ++i)
            if (HMENU popup = GetSubMenu(bar, i)) walk(popup);
        // The walk reached the menus' items (fewer are greyed as commands
        // gain handlers; a handled command its availability greys is in
        // neither count).
        EXPECT_GT(reached, 150) << "mode " << mode;
        EXPECT_GT(greyed, 60) << "mode " << mode;
        EXPECT_GT(offered, 10) << "mode " << mode << ": the commands that run are offered";
    }
    views.selected = 0;
}

// Each title of the standard bar has its own help at 8010 + its position:
// a new pop-up must not leave the titles after it with their neighbour's.
TEST_F(MenuFrame, EachTitleOfTheStandardBarHasItsOwnHelp) {
    const std::map<std::string, std::string> help = {
        {"&File", "Opens, saves, prints and closes documents"},
        {"&Edit", "Undoes, cuts, copies and pastes"},
        {"&View", "Switches the view mode and shows the bars"},
        {"&Layout", "Arranges, groups and adds the parts of the design"},
        {"Vie&ws", "Chooses the view of the document"},
        {"&Records", "Moves through, finds and sorts records"},
        {"&Macros", "Runs and records macros"},
        {"&Tools", "Checks spelling and runs the assistants"},
        {"Wi&ndow", "Arranges the document windows"},
        {"&Help", "Shows help"},
    };
    const app::AMenuList* bar = app::MenuGetStandardMap()->at("Standard");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->Count(), static_cast<int>(help.size()));
    for (int p = 0; p < bar->Count(); ++p) {
        const std::string& title = bar->At(p)->Name();
        char text[128] = {};
        LoadStringA(app::App().resources, static_cast<UINT>(8010 + p), text, sizeof text);
        ASSERT_TRUE(help.count(title)) << title;
        EXPECT_EQ(text, help.at(title)) << "title " << title << " at " << p;
    }
}

namespace {

// The letter that picks a menu item by keyboard: the one after a lone '&'
// before any tab; 0 without one.
char MenuMnemonicOf(const std::string& text) {
    const std::string shown = text.substr(0, text.find('\t'));
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
        if (shown[i] != '&') continue;
        if (shown[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(shown[i + 1])));
    }
    return 0;
}

// "pop-up: letter X on 'a' and 'b'" for each letter two items of one pop-up
// share, in the pop-up and every pop-up inside it, as the menu shows them.
void MenuRepeatedMnemonics(HMENU popup, const std::string& where, std::vector<std::string>* out) {
    std::map<char, std::string> seen;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        char text[128] = {};
        GetMenuStringA(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(popup, i)) MenuRepeatedMnemonics(sub, where + " > " + text, out);
        const char key = MenuMnemonicOf(text);
        if (!key) continue;
        auto [at, added] = seen.emplace(key, text);
        if (!added) out->push_back(where + ": " + key + " on '" + at->second + "' and '" + text + "'");
    }
}

// The text an item shows without its mnemonic mark and trailing dots, in
// capitals: "&Import..." and "Import" are one label.
std::string MenuPlainLabel(const std::string& text) {
    std::string plain;
    for (char c : text.substr(0, text.find('\t')))
        if (c != '&') plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!plain.empty() && (plain.back() == '.' || plain.back() == ' ')) plain.pop_back();
    return plain;
}

// Every command item's label with the commands that show it, over the pop-up
// and every pop-up inside it.
void MenuLabelCommands(HMENU popup, std::map<std::string, std::set<UINT>>* out) {
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        if (HMENU sub = GetSubMenu(popup, i)) {
            MenuLabelCommands(sub, out);
            continue;
        }
        const UINT id = GetMenuItemID(popup, i);
        char text[128] = {};
        GetMenuStringA(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (id != 0 && id != static_cast<UINT>(-1) && text[0]) (*out)[MenuPlainLabel(text)].insert(id);
    }
}

// The labels the menu lists give each command, over nested lists.
void MenuStoredLabels(const app::AMenuList& list, std::map<UINT, std::set<std::string>>* out) {
    for (int i = 0; i < list.Count(); ++i) {
        const app::AMenuItem* item = list.At(i);
        if (const auto* sub = dynamic_cast<const app::ASubMenu*>(item)) {
            if (sub->List()) MenuStoredLabels(*sub->List(), out);
        } else if (dynamic_cast<const app::AMenuCommand*>(item) && !item->Name().empty()) {
            (*out)[item->GetValue()].insert(MenuPlainLabel(item->Name()));
        }
    }
}

}  // namespace

// No two items of one pop-up share a mnemonic — a key would pick the first
// and never reach the other: every pop-up of the standard and the reduced
// bar as shown in browse, find and design, for a form and a report, with
// and without a current field; every context menu as prepared (clipboard
// commands added) for each kind of selection; and the frame menu.
TEST_F(MenuFrame, NoTwoItemsOfAnyPopupShareAMnemonic) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    FieldQueries queries;
    app::InstallCommandQueries(&queries);
    std::vector<std::string> repeated;
    std::map<std::string, std::set<UINT>> labels;
    auto walkBar = [&](const std::string& where) {
        app::FrameRestoreLayoutMenu(app::CurrentView().layout);
        HMENU bar = app::MenuCurrentBar();
        ASSERT_NE(bar, nullptr) << where;
        for (int i = 0; i < GetMenuItemCount(bar); ++i)
            if (HMENU popup = GetSubMenu(bar, i)) SendMessageA(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        MenuRepeatedMnemonics(bar, where, &repeated);
        MenuLabelCommands(bar, &labels);
    };
    const struct {
        uint32_t mode;
        const char* name;
    } modes[] = {{app::kModeData, "browse"}, {app::kModeData | app::kModeFind, "find"}, {app::kModeDesign, "design"}};
    for (uint32_t kind : {16u, 32u})
        for (bool field : {false, true})
            for (const auto& mode : modes) {
                views.kind = kind;
                queries.field = field;
                views.SetMode(mode.mode);
                walkBar(std::string(mode.name) + (field ? " field" : "") + " kind " + std::to_string(kind));
            }
    views.kind = 16;
    views.SetMode(app::kModeData);
    document.flags = 0x4000;
    privileges.design = false;
    walkBar("reduced");
    privileges.design = true;
    document.flags = 0;

    views.SetMode(app::kModeDesign);
    const struct {
        int type;
        unsigned flags;
    } selections[] = {{0, 0},  {-1, 0}, {14, 0},  {14, 1},  {102, 0}, {102, 2}, {102, 4}, {102, 0x104}, {103, 0},
                      {6, 0},  {7, 0},  {8, 0},   {9, 0},   {10, 0},  {12, 0},  {13, 0},  {15, 0},      {18, 0},
                      {19, 0}};
    for (int id = 26418; id <= 26448; ++id) {
        if (id == 26422) continue;  // the action bar's docking menu
        menus.contextResource = id;
        for (const auto& selection : selections) {
            menus.selectionType = selection.type;
            menus.selectionFlags = selection.flags;
            for (bool withTitle : {true, false}) {
                app::AMenuList* list = app::ContextMenuBuild(withTitle);
                ASSERT_NE(list, nullptr) << id;
                HMENU popup = app::ContextMenuPrepare(list);
                MenuRepeatedMnemonics(popup, "context " + std::to_string(id) + " " + list->Name(), &repeated);
                delete list;
            }
        }
    }
    menus.contextResource = menus.selectionType = 0;
    menus.selectionFlags = 0;

    HMENU frameMenu = LoadMenuA(app::App().resources, MAKEINTRESOURCE(app::kMenuResFrame));
    ASSERT_NE(frameMenu, nullptr);
    MenuRepeatedMnemonics(frameMenu, "frame", &repeated);
    DestroyMenu(frameMenu);
    app::InstallCommandQueries(nullptr);

    std::sort(repeated.begin(), repeated.end());
    repeated.erase(std::unique(repeated.begin(), repeated.end()), repeated.end());
    std::string all;
    for (const std::string& r : repeated) all += r + "\n";
    EXPECT_TRUE(repeated.empty()) << repeated.size() << " repeated mnemonics:\n" << all;
    // A label the program gives an item at run time is its own: never the
    // label another command has in the bars.
    std::map<UINT, std::set<std::string>> stored;
    for (const char* name : {"Standard", "Reduced"})
        if (auto it = app::MenuGetStandardMap()->find(name); it != app::MenuGetStandardMap()->end())
            MenuStoredLabels(*it->second, &stored);
    ASSERT_FALSE(stored.empty());
    std::string taken;
    for (const auto& [label, ids] : labels)
        for (UINT id : ids) {
            if (stored[id].count(label)) continue;  // the item's own text
            for (const auto& [other, texts] : stored)
                if (other != id && texts.count(label))
                    taken += "'" + label + "' on " + std::to_string(id) + " is " + std::to_string(other) + "'s\n";
        }
    EXPECT_TRUE(taken.empty()) << taken;
}
