// The menu sets dialog's changes to a document: its map of sets, the menu
// name its views show and its macros' menu switch steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "document_records.h"
#include "macro_model.h"
#include "menu_maps.h"
#include "menu_set_store.h"
#include "neighbours.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "view_list.h"

namespace {

// A layout block holding only the name of the set its view shows.
struct FakeLayout {
    char menuName[64];
};

// Stands in for the views service, so that the store's reads and writes of a view's menu name land
// in FakeLayout blocks. Both methods get a pointer to the block's contents, not its handle, so the
// caller has to have locked it.
class MenuNameViews : public app::ViewsServices {
public:
    const char* LayoutMenuName(const void* layout) override {
        const auto* l = static_cast<const FakeLayout*>(layout);
        // An empty field is reported as null, the answer for a view that names no set.
        return l->menuName[0] ? l->menuName : nullptr;
    }
    void LayoutSetMenuName(void* layout, const char* name) override {
        // A longer name is cut to 63 characters and its terminator, and the "%s" keeps percent
        // signs in a name from being read as a format.
        std::snprintf(static_cast<FakeLayout*>(layout)->menuName, sizeof(FakeLayout::menuName), "%s", name);
    }
};

class MenuSetStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        // Kept so that TearDown can put it back: views_ is a member and goes away with the
        // fixture.
        saved_ = app::Neighbour().views;
        app::Neighbour().views = &views_;
        // Two views show "Mine", one shows no name and one another set, so a change to "Mine" must
        // reach views 0 and 2 and leave 1 and 3 alone.
        for (const char* shown : {"Mine", "", "Mine", "Other"}) {
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FakeLayout));
            auto* l = static_cast<FakeLayout*>(GlobalLock(h));
            std::snprintf(l->menuName, sizeof l->menuName, "%s", shown);
            GlobalUnlock(h);
            // Recorded before the ASSERT, so the block is freed in TearDown even if the document
            // does not take it.
            layouts_.push_back(h);
            ASSERT_GE(docsupport::DocAddLayout(&document_, h), 0);
        }
        for (const char* name : {"Mine", "Other"}) {
            auto* set = new app::AMenuList;
            set->SetName(name);
            set->AddTail(new app::ASubMenu(name, 858));
            app::MenuMapStore(app::DocNewNameMap(&document_), set);
        }
    }
    void TearDown() override {
        app::DocMenuMapFree(&document_);
        docsupport::DocFreeViewList(&document_);
        // The blocks belong to the test: freeing the view list does not free them, so each handle
        // is freed here once.
        for (HGLOBAL h : layouts_) GlobalFree(h);
        // Only the rename test makes a macro array; in the others the pointer is null and the
        // delete does nothing.
        delete static_cast<macros::AMacroArray*>(document_.macros);
        app::Neighbour().views = saved_;
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> names;
        for (HGLOBAL h : layouts_) {
            names.push_back(static_cast<FakeLayout*>(GlobalLock(h))->menuName);
            GlobalUnlock(h);
        }
        return names;
    }
    std::vector<std::string> SetNames() {
        std::vector<std::string> names;
        for (const auto& entry : *app::DocMenuMap(&document_)) {
            // The key and the set's own name have to agree, so a rename must move the entry to a
            // new key and not just change the set.
            EXPECT_EQ(entry.first, entry.second->Name());
            names.push_back(entry.first);
        }
        return names;
    }
    DocumentRecord document_{};
    MenuNameViews views_;
    app::ViewsServices* saved_ = nullptr;
    std::vector<HGLOBAL> layouts_;
};

TEST_F(MenuSetStoreTest, ARenameReachesTheViewsAndTheMacrosMenuSwitchSteps) {
    auto* list = macros::MacArrayEnsure(&document_);
    auto macro = std::make_unique<macros::Macro30>();
    macro->name = "Switch";
    macros::MacStep step(macros::kStepMenuSwitch);
    step.valueText = "Mine";
    macro->steps.push_back(step);
    list->Append(std::move(macro));

    // The change is made on a copy, as the stored set has to stay under its old name until the
    // store call swaps the two. That call takes over the copy.
    auto* edited = new app::AMenuList(*app::DocMenuMap(&document_)->at("Mine"));
    edited->SetName("Renamed");
    app::MenuSetStoreEdited(&document_, "Mine", edited);
    EXPECT_EQ(SetNames(), (std::vector<std::string>{"Other", "Renamed"}));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Renamed", "", "Renamed", "Other"}));
    // The step refers to the set by name, so it would point at nothing if the rename did not reach
    // it.
    EXPECT_EQ(list->At(0)->steps[0].valueText, "Renamed");

    // Keeping the name re-stores the edited copy and touches no view.
    auto* again = new app::AMenuList(*app::DocMenuMap(&document_)->at("Other"));
    again->AddTail(new app::ASubMenu("More", 858));
    app::MenuSetStoreEdited(&document_, "Other", again);
    // The map holds the very pointer passed in, so `again` can still be used below but must not be
    // deleted here.
    EXPECT_EQ(app::DocMenuMap(&document_)->at("Other"), again);
    EXPECT_EQ(again->Count(), 2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Renamed", "", "Renamed", "Other"}));
}

TEST_F(MenuSetStoreTest, DeletingAUsedSetFallsBackToTheDefaultSet) {
    EXPECT_TRUE(app::MenuSetDelete(&document_, "Mine", "Standard"));
    EXPECT_EQ(SetNames(), (std::vector<std::string>{"Other"}));
    // The default name goes only to views that showed the deleted set; the view without a name
    // stays without one.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Standard", "", "Standard", "Other"}));
    EXPECT_FALSE(app::MenuSetDelete(&document_, "Mine", "Standard")) << "already gone";
    EXPECT_FALSE(app::MenuSetDelete(&document_, "mine", "Standard"));
}

TEST_F(MenuSetStoreTest, CopiesComeFromTheBuiltInSetsOrTheDocument) {
    const app::AMenuList* standard = app::MenuSetSource(&document_, "Standard", "Standard", "Reduced");
    ASSERT_NE(standard, nullptr);
    EXPECT_GT(standard->Count(), 3) << "the program's own menu bar";
    // The result is the stored set itself, not a copy, so a caller that wants to change it has to
    // copy it first, as done below.
    EXPECT_EQ(app::MenuSetSource(&document_, "Other", "Standard", "Reduced"), app::DocMenuMap(&document_)->at("Other"));
    EXPECT_EQ(app::MenuSetSource(&document_, "Nothing", "Standard", "Reduced"), nullptr);

    auto* copy = new app::AMenuList(*standard);
    copy->SetName("Copied");
    app::MenuSetStoreNew(&document_, copy);
    EXPECT_EQ(SetNames(), (std::vector<std::string>{"Copied", "Mine", "Other"}));
    EXPECT_EQ(copy->Count(), standard->Count());
}

}  // namespace
