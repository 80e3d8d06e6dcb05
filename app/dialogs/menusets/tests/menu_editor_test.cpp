// The custom menu editor through the platform's scripted answers: a new
// set's first menu, an added and a deleted menu, and
// the buttons that follow the rows.
#include "core_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "dialog_kit.h"
#include "menu_editor.h"
#include "menu_maps.h"
#include "menu_set_rules.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "tv_grid.h"

using platform::DialogStep;

namespace {

class MenuEditor : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        MakeMainWindow();
        auto* other = new app::AMenuList;
        other->SetName("Other");
        app::MenuMapStore(&sets_, other);
    }
    void TearDown() override {
        for (auto& entry : sets_) delete entry.second;
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        CoreTest::TearDown();
    }
    static std::string Enabled(HWND d) {
        std::string states;
        for (int id : {app::kMenuEditorAddItem, app::kMenuEditorDeleteItem, app::kMenuEditorDeleteMenu})
            states += IsWindowEnabled(GetDlgItem(d, id)) ? '1' : '0';
        return states;
    }
    static int Rows(HWND d, int grid) { return static_cast<int>(SendDlgItemMessageA(d, grid, kTvgCount, 0, 0)); }
    app::MenuMap sets_;
};

TEST_F(MenuEditor, ANewSetsMenuGetsOneSeparatorAndMenusComeAndGo) {
    std::unique_ptr<app::AMenuList> set(app::MenuSetNewSet());
    std::string atFirst, afterAdd, afterDelete;
    int itemRows = -1, menuRows = -1;
    platform::AnswerDialog(
        app::kMenuEditorDialog,
        {DialogStep::Run([&](HWND d) {
             atFirst = Enabled(d);
             itemRows = Rows(d, app::kMenuEditorItemsGrid);
         }),
         DialogStep::Press(app::kMenuEditorAddMenu), DialogStep::Run([&](HWND d) {
             afterAdd = Enabled(d);
             menuRows = Rows(d, app::kMenuEditorMenusGrid);
         }),
         DialogStep::Press(app::kMenuEditorDeleteMenu), DialogStep::Run([&](HWND d) { afterDelete = Enabled(d); }),
         DialogStep::SetText(app::kMenuEditorName, "  Mine"), DialogStep::Press(IDOK)});
    EXPECT_EQ(app::MenuEditorRun(&sets_, set.get(), "Custom Menus 1", app::kMenuEditNew, nullptr), IDOK);
    EXPECT_EQ(atFirst, "100") << "one separator: no delete; one menu: no delete";
    EXPECT_EQ(itemRows, 1);
    EXPECT_EQ(afterAdd, "101");
    EXPECT_EQ(menuRows, 2);
    EXPECT_EQ(afterDelete, "100") << "the last row deleted: the first menu is current again";
    EXPECT_EQ(set->Name(), "Mine");
    ASSERT_EQ(set->Count(), 1);
    auto* first = dynamic_cast<app::ASubMenu*>(set->At(0));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->List()->Count(), 1);
    EXPECT_EQ(first->List()->At(0)->GetValue(), app::kCmdSeparator);
}

}  // namespace
