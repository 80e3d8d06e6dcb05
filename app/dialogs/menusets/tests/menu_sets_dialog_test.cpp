// The menu sets dialog through the platform's scripted answers, over a
// document record and an editor that answers as scripted: the names it
// lists, its buttons, New, Copy, Edit and Delete, and the changed bit.
#include "core_fixture.h"

#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "dialog_kit.h"
#include "document_records.h"
#include "menu_maps.h"
#include "menu_set_rules.h"
#include "menu_sets_dialog.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"

using platform::DialogStep;

namespace {

// What the scripted editor was asked and answers.
struct EditorCall {
    std::string name;
    int mode;
    bool stored;
    int items;
    // Held as a copied string, because the set may no longer exist when the test looks at the call
    // after the dialog has closed.
    std::string firstItem;
};
// The editor is installed as a plain function pointer, which can carry no state of its own, so its
// script and its record are globals. SetUp resets all three for each test.
std::vector<EditorCall> calls;
int editorResult = IDOK;
std::string editorRename;  // a new name to give the set; empty: keep it

int ScriptedEditor(app::MenuMap*, app::AMenuList* set, const std::string& name, int mode, const app::AMenuList* stored) {
    // Recorded before the rename, so the entry shows what the dialog passed in. The count is
    // checked first, since an empty set has no first item.
    calls.push_back({name, mode, stored != nullptr, set->Count(), set->Count() ? set->At(0)->Name() : ""});
    if (!editorRename.empty()) set->SetName(editorRename);
    return editorResult;
}

// Runs the real dialog over a bare document record, with ScriptedEditor in the editor's place.
// Each test queues the dialog's answers first, runs it, and then compares the recorded calls, the
// document's sets and its changed bit.
class MenuSetsDialog : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        MakeMainWindow();
        // The runner is shared by the whole program, so the previous one is kept and installed
        // again in TearDown.
        previous_ = app::MenuSetInstallEditor(&ScriptedEditor);
        calls.clear();
        editorResult = IDOK;
        editorRename.clear();
        // "Custom Menus 2" takes a number out of the default names, so the tests can see that it
        // is skipped.
        for (const char* name : {"Mine", "Custom Menus 2"}) {
            auto* set = new app::AMenuList;
            set->SetName(name);
            app::MenuMapStore(app::DocNewNameMap(&doc_), set);
        }
    }
    void TearDown() override {
        app::MenuSetInstallEditor(previous_);
        app::DocMenuMapFree(&doc_);
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        CoreTest::TearDown();
    }
    static std::vector<std::string> Listed(HWND d) {
        std::vector<std::string> names;
        HWND list = GetDlgItem(d, app::kMenuSetsList);
        for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            // LB_GETTEXT is given no buffer size, so the buffer has to be larger than the longest
            // name listed.
            char text[300] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            names.push_back(text);
        }
        return names;
    }
    // One digit for each button in the order Copy, Edit, Delete: "100" means the selected set can
    // only be copied.
    static std::string Buttons(HWND d) {
        std::string states;
        for (int id : {app::kMenuSetsCopy, app::kMenuSetsEdit, app::kMenuSetsDelete})
            states += IsWindowEnabled(GetDlgItem(d, id)) ? '1' : '0';
        return states;
    }
    // LB_GETCURSEL gives -1 when nothing is selected, which is why the test that uses it starts
    // from -2.
    static int Selected(HWND d) { return static_cast<int>(SendDlgItemMessageA(d, app::kMenuSetsList, LB_GETCURSEL, 0, 0)); }
    std::vector<std::string> SetNames() {
        std::vector<std::string> names;
        for (const auto& entry : *app::DocMenuMap(&doc_)) names.push_back(entry.first);
        return names;
    }
    DocumentRecord doc_{};
    app::MenuSetEditorRunner previous_ = nullptr;
};

TEST_F(MenuSetsDialog, BuiltInSetsAreCopiedButNeitherEditedNorDeleted) {
    std::vector<std::string> listed;
    std::string atFirst, onMine;
    platform::AnswerDialog(app::kMenuSetsDialog,
                           {DialogStep::Run([&](HWND d) {
                                listed = Listed(d);
                                atFirst = Buttons(d);
                            }),
                            DialogStep::Select(app::kMenuSetsList, 2),
                            DialogStep::Run([&](HWND d) { onMine = Buttons(d); }),
                            DialogStep::Select(app::kMenuSetsList, 0),
                            DialogStep::Run([](HWND d) {
                                // The notification is sent by hand, with its code in the high
                                // word. Entry 0 is "Reduced", a built-in set, so it must not open
                                // the editor.
                                SendMessageA(d, WM_COMMAND, MAKEWPARAM(app::kMenuSetsList, LBN_DBLCLK),
                                             reinterpret_cast<LPARAM>(GetDlgItem(d, app::kMenuSetsList)));
                            }),
                            DialogStep::Press(app::kMenuSetsCopy), DialogStep::Press(IDOK)});
    EXPECT_EQ(app::MenuSetsDialogRun(&doc_), IDOK);
    // The built-in names come first, then the document's own in the order of its map.
    EXPECT_EQ(listed, (std::vector<std::string>{"Reduced", "Standard", "Custom Menus 2", "Mine"}));
    EXPECT_EQ(atFirst, "100");
    // Entry 2 is "Custom Menus 2", a set of the document's own, so all three buttons are on.
    EXPECT_EQ(onMine, "111");
    // The single call comes from the Copy button; the ASSERT also protects the reads of calls[0].
    ASSERT_EQ(calls.size(), 1u) << "a double click on a built-in name runs no editor";
    // The copy is offered under the first free default name, not under the name of its source.
    EXPECT_EQ(calls[0].name, "Custom Menus 1");
    EXPECT_EQ(calls[0].mode, app::kMenuEditCopy);
    EXPECT_FALSE(calls[0].stored);
    const app::AMenuList* copied = app::DocMenuMap(&doc_)->at("Custom Menus 1");
    // The scripted editor changes nothing, so the stored copy must have as many menus as the
    // built-in set it came from.
    EXPECT_EQ(copied->Count(), app::MenuEnsureStandardMap()->at("Reduced")->Count());
    EXPECT_EQ(doc_.changedFlags & 0x02, 0x02);
}

TEST_F(MenuSetsDialog, NewSetsTakeFreeNamesAndACancelledEditorAddsNothing) {
    std::vector<std::string> listed;
    platform::AnswerDialog(app::kMenuSetsDialog,
                           {DialogStep::Press(app::kMenuSetsNew), DialogStep::Press(app::kMenuSetsNew),
                            DialogStep::Run([&](HWND d) {
                                listed = Listed(d);
                                // Changed only now, while the dialog is open: the first two
                                // presses of New were accepted, and the third one is cancelled.
                                editorResult = 0;
                            }),
                            DialogStep::Press(app::kMenuSetsNew), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(app::MenuSetsDialogRun(&doc_), IDCANCEL);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "Custom Menus 1");
    EXPECT_EQ(calls[1].name, "Custom Menus 3") << "2 is taken";
    // By then 1 and 3 have been added and 2 was there before, so 4 is the first free number.
    EXPECT_EQ(calls[2].name, "Custom Menus 4");
    EXPECT_EQ(calls[0].mode, app::kMenuEditNew);
    EXPECT_EQ(calls[0].items, 1);
    EXPECT_EQ(calls[0].firstItem, "0");
    // Two built-in sets, two from SetUp and the two accepted ones.
    EXPECT_EQ(listed.size(), 6u);
    EXPECT_EQ(SetNames(), (std::vector<std::string>{"Custom Menus 1", "Custom Menus 2", "Custom Menus 3", "Mine"}))
        << "accepted sets stay after Cancel";
    // The sets are stored as soon as the editor accepts them, but the changed bit is set only when
    // the dialog itself ends with OK.
    EXPECT_EQ(doc_.changedFlags & 0x02, 0) << "Cancel marks nothing";
}

TEST_F(MenuSetsDialog, EditRenamesTheListedSetAndDeleteAsksFirst) {
    std::vector<std::string> afterRename, afterDelete;
    int selected = -2;
    // Only the first question is answered in advance. The Yes is queued by a step between the two
    // presses of Delete, so it cannot be used up by the first.
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDNO)});
    platform::AnswerDialog(app::kMenuSetsDialog,
                           {DialogStep::Select(app::kMenuSetsList, 3),
                            DialogStep::Run([](HWND) { editorRename = "Zebra"; }),
                            DialogStep::Press(app::kMenuSetsEdit),
                            DialogStep::Run([&](HWND d) { afterRename = Listed(d); }),
                            DialogStep::Press(app::kMenuSetsDelete),
                            DialogStep::Run([](HWND) {
                                platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)});
                            }),
                            DialogStep::Press(app::kMenuSetsDelete),
                            DialogStep::Run([&](HWND d) {
                                afterDelete = Listed(d);
                                selected = Selected(d);
                            }),
                            DialogStep::Press(IDOK)});
    EXPECT_EQ(app::MenuSetsDialogRun(&doc_), IDOK);
    // Only Edit runs the editor; neither press of Delete does.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "Mine");
    EXPECT_EQ(calls[0].mode, app::kMenuEditExisting);
    // An existing set is passed along with its stored original, which New and Copy do not have.
    EXPECT_TRUE(calls[0].stored);
    // "Zebra" takes the place of "Mine" as entry 3 and stays selected, so the presses of Delete
    // that follow act on it.
    EXPECT_EQ(afterRename, (std::vector<std::string>{"Reduced", "Standard", "Custom Menus 2", "Zebra"}));
    EXPECT_EQ(afterDelete, (std::vector<std::string>{"Reduced", "Standard", "Custom Menus 2"}))
        << "No kept it, Yes deleted it";
    // Entry 3 was the last of four; with entries 0 to 2 left, the selection moves to 2.
    EXPECT_EQ(selected, 2) << "the last name deleted: the one before it";
    EXPECT_EQ(SetNames(), (std::vector<std::string>{"Custom Menus 2"}));
    bool asked = false;
    // Looks for the question anywhere among the messages shown, without checking how often or in
    // which order they came.
    for (const ShownMessage& m : shown) asked = asked || m.id == app::kMsgMenuSetDelete;
    EXPECT_TRUE(asked);
}

}  // namespace
