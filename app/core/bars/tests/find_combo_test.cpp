// The tool bar's find combo over a fake list of finds: what it lists and
// selects, choosing an entry, and typed names stored by Enter or by
// leaving the box (once), refused with a beep when there is nothing to name.
#include "bar_fixture.h"

#include <string>

#include "find_combo.h"
#include "message_box.h"
#include "neighbours.h"
#include "VLMRES_ids.h"

namespace {

using app::FindComboFill;

// Drives the find combo of a tool bar window while one object answers for the finds, the records,
// the macros and the dialogs. A test changes fill, calls ToolBarRefillFindCombo so that the box
// gathers it again, then acts on the box and reads back what the fake recorded. Storing a name
// closes the circle: the fake adds it to fill, and the refresh that follows lists it. The fixture
// installs the fake before the bar is loaded and withdraws it before the bar is torn down.
class FakeFinds : public app::FindComboSource, public app::RecordsServices, public app::MacroServices,
                  public app::DialogKitServices {
public:
    FindComboFill fill;
    std::vector<std::string> stored, run;
    std::vector<int> recorded;
    // A storeResult other than 0 means stored and becomes the number of the current find; 0 means
    // refused. A runResult other than 0 is a message's worth of failure, as 33008 shows below.
    int storeResult = 7, runResult = 0, refreshes = 0, boxes = 0;
    bool recording = false;

    FindComboFill Gather() override { return fill; }
    // The name is noted even when it is refused, so stored.size() counts attempts. With
    // storeResult 7 the name also joins the list as current find 7; with 0 fill stays as it was.
    int StoreCurrentFind(const char* name) override {
        stored.emplace_back(name);
        if (storeResult) {
            fill.finds.push_back({name, true});
            fill.currentFind = storeResult;
            fill.currentName = name;
        }
        return storeResult;
    }
    // The finds code refills the box whenever its finds change.
    void FrameRefreshFindCombo() override {
        ++refreshes;
        app::ToolBarRefillFindCombo();
    }
    // Only "Late" has a number, 4, which shows up again as the last value of the recorded macro
    // step.
    int FindLookupByName(DocumentRecord*, const char* name) override { return std::string(name) == "Late" ? 4 : 0; }
    int FindRunNamed(const char* name) override {
        run.emplace_back(name);
        return runResult;
    }
    bool MacRecorderIsRecording() override { return recording; }
    void MacRecorderAddStep(int kind, const void* value, const char*) override {
        // The value has to point to at least two ints. They are copied during the call, so the
        // test does not depend on how long the caller keeps them.
        const int* args = static_cast<const int*>(value);
        recorded = {kind, args[0], args[1]};
    }
    INT_PTR DlgBoxParam(HINSTANCE, int, HWND, DLGPROC, LPARAM) override {
        // Counts the box and answers at once, so no modal loop can hold up the test.
        ++boxes;
        return IDOK;
    }
};

class FindCombo : public bars_test::BarFixture {
protected:
    void SetUp() override {
        // The base goes first because the frame and the bar it provides are used below.
        BarFixture::SetUp();
        app::Neighbours n{};
        n.records = &finds;
        n.macros = &finds;
        n.dialogs = &finds;
        app::InstallNeighbours(n);
        app::SetFindComboSource(&finds);
        app::SetMainToolBar(&bar);
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { messages.push_back(id); });
        // A real child window, so that the tests can see the focus return to the view with
        // GetFocus.
        view = ::CreateWindowExA(0, "STATIC", "view", WS_CHILD | WS_VISIBLE, 0, 100, 200, 200, frame->m_hWnd, nullptr,
                                 nullptr, nullptr);
        app::CurrentView().window = view;
        finds.fill.hasView = finds.fill.hasFindList = true;
        // Three of the five belong in the list: the empty name and "gone", which is not in use,
        // are to be left out.
        finds.fill.finds = {{"zebra", true}, {"", true}, {"Apple", true}, {"gone", false}, {"mango", true}};
        finds.fill.currentFind = 0;
        Load(0x2);
        // Fetched after Load, once the bar has its controls.
        combo = bar.FindCombo();
        ASSERT_NE(combo, nullptr);
    }
    void TearDown() override {
        // The observer captures this fixture and the installed services point at its finds member,
        // so neither may outlive the test.
        app::SetMessageObserver(nullptr);
        app::SetFindComboSource(nullptr);
        app::SetMainToolBar(nullptr);
        app::InstallNeighbours(app::Neighbours{});
        BarFixture::TearDown();
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        for (int i = 0; i < combo->GetCount(); ++i) {
            CString text;
            combo->GetLBText(i, text);
            out.emplace_back(static_cast<const char*>(text));
        }
        return out;
    }
    std::string EditText() {
        CString text;
        combo->GetWindowText(text);
        return static_cast<const char*>(text);
    }
    // Hands the key straight to PreTranslateMessage: TRUE means the box swallowed it, FALSE that
    // it may go on to the edit. Nothing is dispatched afterwards, so no character arrives and the
    // tests set the text themselves.
    BOOL Key(WPARAM key) {
        MSG m{combo->m_hWnd, WM_KEYDOWN, key, 0, 0, {0, 0}};
        return combo->PreTranslateMessage(&m);
    }
    // SetCurSel sends no notification, so the CBN_SELCHANGE that a user's choice would cause is
    // sent by hand.
    void Choose(int index) {
        combo->SetCurSel(index);
        bar.SendMessage(WM_COMMAND, MAKEWPARAM(app::kFindComboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
    }

    FakeFinds finds;
    HWND view = nullptr;
    app::ToolBarFindCombo* combo = nullptr;
    std::vector<int> messages;
};

TEST_F(FindCombo, NamedFindsInUseAreListedSortedAfterTheFirstEntry) {
    app::ToolBarRefillFindCombo();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"(All records)", "Apple", "mango", "zebra"}));
    EXPECT_EQ(combo->GetCurSel(), 0) << "current find 0: all records";

    // Find 3 is "mango", at index 2 after "(All records)" and "Apple". An unnamed find selects
    // nothing even though its name "zebra" is listed, and neither does a numbered find with an
    // empty name.
    struct Case {
        int current;
        const char* name;
        int selected;
        const char* edit;
    } cases[] = {{3, "mango", 2, "mango"}, {app::kFindUnnamed, "zebra", -1, "(Current find)"},
                 {5, "", -1, "(Current find)"}};
    for (const Case& c : cases) {
        finds.fill.currentFind = c.current;
        finds.fill.currentName = c.name;
        app::ToolBarRefillFindCombo();
        EXPECT_EQ(combo->GetCurSel(), c.selected) << c.current;
        EXPECT_EQ(EditText(), c.edit) << c.current;
    }

    // A view without a find list leaves the box; no view shows the first text only.
    finds.fill.hasFindList = false;
    // A refill from this empty list would leave a single entry, so the four still counted show
    // that the box was not touched.
    finds.fill.finds.clear();
    app::ToolBarRefillFindCombo();
    EXPECT_EQ(Entries().size(), 4u);
    FindComboFill none;
    app::ToolBarFillFindCombo(none);
    EXPECT_EQ(EditText(), "(All records)");
    EXPECT_EQ(Entries().size(), 4u);
}

TEST_F(FindCombo, TheFirstEntryShowsAllRecordsAndANameRunsItsFind) {
    // Sorts in between "Apple" and "mango", which makes it index 2 for the choice below.
    finds.fill.finds.push_back({"Late", true});
    app::ToolBarRefillFindCombo();
    Choose(0);
    EXPECT_EQ(frame->commands, std::vector<UINT>{4403});
    EXPECT_TRUE(finds.run.empty()) << "no find runs for the first entry";
    EXPECT_EQ(::GetFocus(), view);

    finds.recording = true;
    finds.runResult = 33008;
    Choose(2);  // "Late"
    EXPECT_EQ(finds.run, std::vector<std::string>{"Late"});
    // Step kind 9 with the values 500 and 4, the latter from FindLookupByName.
    EXPECT_EQ(finds.recorded, (std::vector<int>{9, 500, 4}));
    EXPECT_EQ(messages, std::vector<int>{VBAR_MSG_FIND_FOUND_NOTHING});
    EXPECT_EQ(::GetFocus(), view);
    EXPECT_EQ(combo->GetCurSel(), 0) << "the box goes back to the kept text";
}

TEST_F(FindCombo, WithNothingToNameTypingOnlyBeeps) {
    app::ToolBarRefillFindCombo();
    struct Case {
        // Each row takes away one thing that naming needs: the content, the find list or the
        // current find.
        const char* what;
        bool findList, content;
        int current;
    } cases[] = {{"no condition and no sort", true, false, app::kFindUnnamed},
                 {"no find list", false, true, app::kFindUnnamed},
                 {"no current find", true, true, -1}};
    for (const Case& c : cases) {
        finds.fill.hasFindList = c.findList;
        finds.fill.currentHasContent = c.content;
        finds.fill.currentFind = c.current;
        // The counter runs on from case to case, so each case compares with its own start: one
        // beep for the letter and one for Enter.
        const unsigned beeps = app::BeepCount();
        EXPECT_TRUE(Key('A')) << c.what;
        EXPECT_TRUE(Key(VK_RETURN)) << c.what;
        EXPECT_EQ(app::BeepCount(), beeps + 2) << c.what;
        EXPECT_FALSE(app::ToolBarFindCombo::Editing()) << c.what;
    }
    EXPECT_TRUE(finds.stored.empty());
}

TEST_F(FindCombo, ATypedNameIsStoredOnceByEnterOrByLeavingTheBox) {
    finds.fill.currentFind = app::kFindUnnamed;
    finds.fill.currentHasContent = true;
    app::ToolBarRefillFindCombo();

    // Enter: stored, the view gets the focus back (leaving the box stores nothing more).
    combo->SetFocus();
    // The key is let through, and this marks the box as being edited; without it, leaving the box
    // would store nothing.
    EXPECT_FALSE(Key('N'));
    combo->SetWindowText("Northern");
    EXPECT_TRUE(Key(VK_RETURN));
    EXPECT_EQ(finds.stored, std::vector<std::string>{"Northern"});
    EXPECT_EQ(::GetFocus(), view);
    EXPECT_EQ(finds.refreshes, 1);
    // The order ignores case: "(All records)", "Apple", "mango", "Northern", "zebra" put the new
    // name at 3. By character codes it would stand before "mango".
    EXPECT_EQ(combo->GetCurSel(), 3) << "the new name is listed and selected";

    // Leaving the box after typing stores the name as Enter does, once.
    combo->SetFocus();
    EXPECT_FALSE(Key('S'));
    combo->SetWindowText("Southern");
    ::SetFocus(view);
    EXPECT_EQ(finds.stored, (std::vector<std::string>{"Northern", "Southern"}));
    // Focus goes in and out with no key between, so the count must stay at 2.
    combo->SetFocus();
    ::SetFocus(view);
    EXPECT_EQ(finds.stored.size(), 2u) << "leaving without typing stores nothing";

    // A refused name leaves the focus in the box; leaving it tries once more.
    finds.storeResult = 0;
    combo->SetFocus();
    EXPECT_FALSE(Key('X'));
    EXPECT_TRUE(Key(VK_RETURN));
    // The focus sits in the combo's inner edit window, not in the combo itself, hence IsChild.
    EXPECT_TRUE(::IsChild(combo->m_hWnd, ::GetFocus())) << "the focus stays in the box's edit";
    // Two names stored before plus the refused Enter make 3; the next key and leaving the box make
    // 4.
    EXPECT_EQ(finds.stored.size(), 3u);
    EXPECT_FALSE(Key('Y'));
    ::SetFocus(view);
    EXPECT_EQ(finds.stored.size(), 4u);
}

TEST_F(FindCombo, TheSixtyFourthTypedCharacterIsRefused) {
    HWND edit = FindWindowExA(combo->m_hWnd, nullptr, "Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    // From 62 characters the typed one fits and gives 63; from 63 it is refused and the length
    // stays 63.
    for (size_t start : {size_t{62}, size_t{63}}) {
        combo->SetWindowText(std::string(start, 'a').c_str());
        ::SendMessageA(edit, EM_SETSEL, start, start);
        ::SendMessageA(edit, WM_CHAR, 'b', 0);
        EXPECT_EQ(combo->GetWindowTextLength(), 63) << "typed after " << start;
    }
}

}  // namespace
