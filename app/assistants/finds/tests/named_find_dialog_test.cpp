// The named find and sort dialog on the headless window manager over a
// document's find list, the view and the find assistant recorded: the
// entries and their marks, the buttons a selection allows, renaming and its
// refusals, deleting (twice asked for a find a macro runs), the name dialog,
// performing a find that finds nothing, and find-mode editing left with Esc
// or by closing the main window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app_state.h"
#include "assistant_services.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "find_names.h"
#include "find_record.h"
#include "find_services.h"
#include "message_box.h"
#include "named_find_dialog.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "qengine_find.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace {

using namespace finds;
using platform::DialogStep;
using namespace asst;

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The view with a found set, its macros' find references, and the answers
// the user gives to questions by message id (Yes when none is left).
class RecordingView : public FindServices {
public:
    DocumentRecord* doc = nullptr;
    uint16_t findModeFind = 0, appliedFind = 0, foundSetFind = 0;
    ExpressionList* foundSetSort = nullptr;
    bool findMode = false;
    std::vector<uint16_t> macroRefs;
    std::vector<std::pair<int, std::string>> messages;
    std::map<int, std::deque<int>> answers;
    std::vector<int> runs;
    int beeps = 0, changes = 0, runResult = 0;

    bool CurrentView(FindView* out) override {
        *out = FindView{};
        out->doc = doc;
        out->findModeFind = &findModeFind;
        out->appliedFind = &appliedFind;
        out->foundSetFind = &foundSetFind;
        out->foundSetSort = &foundSetSort;
        out->mainTable = 1;
        out->findMode = findMode;
        return true;
    }
    void SetFindMode(bool on) override { findMode = on; }
    int combos = 0;
    void RefillFindCombo() override { ++combos; }
    int RecCommitCurrent(int, int) override { return 1; }
    int FindRunForView(int find, int, int) override {
        runs.push_back(find);
        return runResult;
    }
    void ViewPrepareBrowse() override {}
    void ForEachMacroFindRef(DocumentRecord*, FindRefVisitor visit, void* context) override {
        for (uint16_t& ref : macroRefs) ref = visit(ref, context);
    }
    bool MayChangeDesign() override { return true; }
    int ShowMessage(int id, UINT, const char* text) override {
        messages.emplace_back(id, text ? text : "");
        std::deque<int>& queue = answers[id];
        if (queue.empty()) return IDYES;
        const int answer = queue.front();
        queue.pop_front();
        return answer;
    }
    void Beep() override { ++beeps; }
    void QueueMenuRefresh() override {}
    void DocSetChanged(DocumentRecord*) override { ++changes; }
};

// The find assistant and find mode as the dialog asks for them. Find mode
// gets the messages `typed` once the dialog has hidden itself.
class RecordingHost : public NamedFindHost {
public:
    std::vector<std::string> assistant;
    std::vector<uint16_t> begun;
    std::vector<MSG> typed;
    int ended = 0, escapes = 0;
    bool dialogHidden = false;

    bool MayOpen() override { return true; }
    int RunFindAssistant(HWND, const char* name) override {
        assistant.emplace_back(name);
        return IDCANCEL;
    }
    bool BeginFindModeEdit(uint16_t index) override {
        begun.push_back(index);
        for (const MSG& m : typed) PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
        return true;
    }
    void EndFindModeEdit() override { ++ended; }
    void PassEscapeToView() override { ++escapes; }
    void Idle() override {
        // Nothing more comes: the edit must have ended before the loop waits.
        ADD_FAILURE() << "find-mode editing waits for input";
        PostMessageA(nullptr, WM_CHAR, 27, 0);
    }
    int RunSort(const ExpressionList*) override { return 0; }
    // The sort dialog: OK with a new empty sort when `sortChosen`.
    bool sortChosen = false;
    std::vector<const ExpressionList*> sortStarts;
    bool EditSort(uint16_t, const ExpressionList* start, ExpressionList** chosen) override {
        sortStarts.push_back(start);
        if (!sortChosen) return false;
        *chosen = nullptr;
        exprCreateS(chosen);
        return true;
    }
};

}  // namespace

namespace asst {
void PrintTo(const NamedFindEntry& e, std::ostream* out) { *out << e.name << " " << e.marks; }
}  // namespace asst

namespace {

struct Row {
    std::string name;
    uintptr_t marks;
    bool operator==(const Row&) const = default;
};

class NamedFinds : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1600, 1200));
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        platform::ClearDialogAnswers();
        schema::SetPreferenceReader(&NoPreference);
        doc_ = schema::DocCreate("finds", 0);
        ASSERT_NE(doc_, nullptr);
        view_.doc = doc_;
        InstallServices(&view_);
        current_ = Text(kStringCurrentFind);
        ASSERT_FALSE(current_.empty());
    }
    void TearDown() override {
        InstallServices(nullptr);
        if (doc_) {
            FindListDestroy(doc_);
            schema::DocDestroy(doc_, 1);
        }
        if (view_.foundSetSort) exprDelS(view_.foundSetSort);
        platform::ClearDialogAnswers();
        schema::SetPreferenceReader(nullptr);
        FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
    }

    static std::string Text(int id) {
        char text[64] = {};
        LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
        return text;
    }
    static ExpressionList* EmptySort() {
        ExpressionList* list = nullptr;
        EXPECT_EQ(exprCreateS(&list), 0);
        return list;
    }
    // A find holding conditions, typed (kind 1) or not, named or not, with
    // a sort or without.
    uint16_t Find(const char* name, uint16_t kind = kKindFind, bool sorted = false) {
        const uint16_t n = FindNewSlot(doc_, false);
        FindRecord* f = FindAt(doc_, n);
        f->kind = kind;
        f->engineFind = FndAlloc(1, 3);
        if (sorted) f->sort = EmptySort();
        if (name) {
            EXPECT_EQ(FindStoreNamed(n, name, false), n);
        }
        return n;
    }
    // The view shows find n (it holds one reference).
    void Show(uint16_t n) {
        view_.foundSetFind = n;
        FindAddRef(doc_, n);
    }

    // Runs the dialog; `steps` then Close (unless the steps end it).
    int Run(std::vector<DialogStep> steps, bool close = true) {
        if (close) steps.push_back(DialogStep::Press(IDOK));
        platform::AnswerDialog(kTemplateNamedFinds, steps);
        return NamedFindDialogRun(nullptr, host_);
    }
    static std::vector<Row> Rows(HWND d) {
        std::vector<Row> rows;
        HWND list = GetDlgItem(d, kNamedFindList);
        for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[80] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            rows.push_back({text, static_cast<uintptr_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0))});
        }
        return rows;
    }
    // Selects exactly the rows named, as a click (and Ctrl-clicks) would.
    static DialogStep Choose(std::vector<std::string> names) {
        return DialogStep::Run([names](HWND d) {
            HWND list = GetDlgItem(d, kNamedFindList);
            SendMessageA(list, LB_SETSEL, FALSE, -1);
            for (const std::string& name : names) {
                const LRESULT row = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                 reinterpret_cast<LPARAM>(name.c_str()));
                ASSERT_GE(row, 0) << name;
                SendMessageA(list, LB_SETSEL, TRUE, row);
            }
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(kNamedFindList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        });
    }
    // The enabled buttons, in the order Edit, Sort, New, Save as, Delete, Perform.
    static std::string Buttons(HWND d) {
        std::string out;
        for (int id : {kNamedFindEdit, kNamedFindSort, kNamedFindNew, kNamedFindSaveAs, kNamedFindDelete,
                       kNamedFindPerform})
            out += IsWindowEnabled(GetDlgItem(d, id)) ? '1' : '0';
        return out;
    }
    static std::string NameEdit(HWND d) {
        char text[80] = {};
        GetDlgItemTextA(d, kNamedFindNameEdit, text, sizeof text);
        return text;
    }

    DocumentRecord* doc_ = nullptr;
    RecordingView view_;
    RecordingHost host_;
    std::string current_;
};

// The entries for each state of the view: no current find and no sort lists
// only the named finds; an unnamed current find comes first under the
// current-find name with its marks (and the view's sort); a sort alone
// gives that entry the sort mark only; a named current find has no entry of
// its own. Sort-only finds carry no find mark, typed finds carry bit 2.
TEST_F(NamedFinds, TheEntriesFollowTheViewsCurrentFindAndSort) {
    const uint16_t typed = Find("Late orders");
    Find("By city", kKindSortOnly, true);
    const uint16_t unnamed = Find(nullptr);
    FindAddRef(doc_, unnamed);  // kept for the previous layout as well
    const std::vector<NamedFindEntry> named{{"Late orders", kEntryConditions | kEntryTyped},
                                            {"By city", kEntryConditions | kEntrySort}};
    struct Case {
        const char* what;
        uint16_t shown;
        bool viewSorted;
        std::vector<NamedFindEntry> first;
    };
    const Case cases[] = {
        {"nothing current", kNoFind, false, {}},
        {"an unnamed find", unnamed, false, {{current_, kEntryConditions | kEntryTyped}}},
        {"an unnamed find, sorted", unnamed, true, {{current_, kEntryConditions | kEntrySort | kEntryTyped}}},
        {"a sort alone", kNoFind, true, {{current_, kEntrySort}}},
        {"a named find", typed, true, {}},
    };
    for (const Case& c : cases) {
        view_.foundSetFind = kNoFind;
        if (c.shown) Show(c.shown);
        if (c.viewSorted) view_.foundSetSort = EmptySort();
        std::vector<NamedFindEntry> expected = c.first;
        expected.insert(expected.end(), named.begin(), named.end());
        EXPECT_EQ(NamedFindEntries(doc_), expected) << c.what;
        if (c.shown) FindRelease(doc_, c.shown);
        if (view_.foundSetSort) exprDelS(view_.foundSetSort);
        view_.foundSetSort = nullptr;
    }
}

// The dialog selects the current-find entry, which cannot be deleted;
// a named find can; several chosen can only be deleted; none chosen
// leaves New and Delete's neighbours off.
TEST_F(NamedFinds, TheButtonsFollowTheSelection) {
    Find("Late orders");
    Find("By city", kKindSortOnly, true);
    FindAt(doc_, FindLookupByName(doc_, "By city"))->engineFind = nullptr;
    FindClear(FindAt(doc_, Find(nullptr)));
    Show(Find(nullptr));
    std::vector<Row> rows;
    std::vector<std::string> states, edits;
    auto note = [&](HWND d) {
        states.push_back(Buttons(d));
        edits.push_back(NameEdit(d));
    };
    Run({DialogStep::Run([&](HWND d) {
             rows = Rows(d);
             note(d);
         }),
         Choose({"Late orders"}), DialogStep::Run(note), Choose({"By city"}), DialogStep::Run(note),
         Choose({"Late orders", "By city"}), DialogStep::Run(note), Choose({}), DialogStep::Run(note)});
    EXPECT_EQ(rows, (std::vector<Row>{{current_, kEntryConditions | kEntryTyped},
                                      {"Late orders", kEntryConditions | kEntryTyped},
                                      {"By city", kEntrySort}}));
    //                                     Edit Sort New SaveAs Delete Perform
    EXPECT_EQ(states, (std::vector<std::string>{"111101", "111111", "011111", "000010", "001000"}));
    EXPECT_EQ(edits[0], current_);
    EXPECT_EQ(edits[1], "Late orders");
    EXPECT_EQ(edits[2], "By city");
}

// Renaming from the name edit: each refused name leaves every find as it
// was; a free name renames the find and marks the document changed.
TEST_F(NamedFinds, RenamingRefusesReservedAndTakenNames) {
    const uint16_t late = Find("Late orders");
    Find("Big orders");
    Show(Find(nullptr));
    struct Case {
        std::string typed;
        int key;      // Enter renames, Esc gives the edit its name back
        int message;  // 0: none
        int beeps;
        const char* after;  // the renamed find's name
    };
    const std::string longName(70, 'x');
    const Case cases[] = {
        {current_, VK_RETURN, kMsgFindNameTaken, 0, "Late orders"},
        {Text(kStringAllRecords), VK_RETURN, kMsgFindNameTaken, 0, "Late orders"},
        {"Big orders", VK_RETURN, kMsgFindNameTaken, 0, "Late orders"},
        {"", VK_RETURN, 0, 1, "Late orders"},
        {"Overdue", VK_ESCAPE, 0, 0, "Late orders"},
        {"Overdue", VK_RETURN, 0, 0, "Overdue"},
        {longName, VK_RETURN, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        view_.messages.clear();
        view_.beeps = 0;
        const int changes = view_.changes;
        std::vector<Row> rows;
        std::string edit;
        const std::string before = FindAt(doc_, late)->name;
        EXPECT_EQ(Run({Choose({before}), DialogStep::SetText(kNamedFindNameEdit, c.typed),
                       DialogStep::Run([](HWND d) { SetFocus(GetDlgItem(d, kNamedFindNameEdit)); }),
                       DialogStep::Key(c.key), DialogStep::Run([&](HWND d) {
                           rows = Rows(d);
                           edit = NameEdit(d);
                       })}),
                  1)
            << "the key stays in the edit";
        const std::string expected = c.after ? c.after : longName.substr(0, 63);
        if (c.key == VK_ESCAPE) {
            EXPECT_EQ(edit, before);
        }
        EXPECT_EQ(FindAt(doc_, late)->name, expected) << c.typed;
        EXPECT_EQ(FindAt(doc_, late)->refCount, 1) << "the name holds it once";
        EXPECT_EQ(view_.beeps, c.beeps) << c.typed;
        if (c.message) {
            ASSERT_EQ(view_.messages.size(), 1u) << c.typed;
            EXPECT_EQ(view_.messages[0], std::make_pair(c.message, c.typed));
            EXPECT_EQ(view_.changes, changes);
        } else {
            EXPECT_TRUE(view_.messages.empty()) << c.typed;
        }
        if (c.message == 0 && c.beeps == 0 && c.key == VK_RETURN) {
            EXPECT_GT(view_.changes, changes);
            ASSERT_EQ(rows.size(), 3u);
            EXPECT_EQ(rows[1].name, expected) << "the list shows the new name";
        }
    }
    EXPECT_EQ(FindLookupByName(doc_, "Big orders"), 2);
}

// Deleting asks once for each chosen find; a find a macro runs is asked for
// a second time with a beep, and No there keeps it; the current find is
// never deleted.
TEST_F(NamedFinds, DeletingAFindAMacroRunsAsksTwice) {
    const uint16_t late = Find("Late orders");
    const uint16_t big = Find("Big orders");
    const uint16_t old = Find("Old orders");
    view_.macroRefs = {big, old};
    struct Case {
        std::vector<std::string> chosen;
        std::vector<int> deleteAnswers, macroAnswers;
        std::vector<int> asked;       // the messages in order
        std::vector<uint16_t> gone;   // the finds deleted
        int beeps;
    };
    const Case cases[] = {
        {{"Big orders"}, {IDYES}, {IDNO}, {kMsgDeleteFind, kMsgFindUsedByMacro}, {}, 1},
        {{"Late orders"}, {IDNO}, {}, {kMsgDeleteFind}, {}, 0},
        {{"Late orders", "Big orders", "Old orders"},
         {IDYES, IDYES, IDYES},
         {IDNO, IDYES},
         {kMsgDeleteFind, kMsgDeleteFind, kMsgFindUsedByMacro, kMsgDeleteFind, kMsgFindUsedByMacro},
         {late, old},
         2},
    };
    for (const Case& c : cases) {
        view_.messages.clear();
        view_.beeps = 0;
        view_.answers[kMsgDeleteFind].assign(c.deleteAnswers.begin(), c.deleteAnswers.end());
        view_.answers[kMsgFindUsedByMacro].assign(c.macroAnswers.begin(), c.macroAnswers.end());
        std::vector<Row> rows;
        Run({Choose(c.chosen), DialogStep::Press(kNamedFindDelete), DialogStep::Run([&](HWND d) { rows = Rows(d); })});
        std::vector<int> asked;
        for (const auto& m : view_.messages) asked.push_back(m.first);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(view_.beeps, c.beeps);
        for (uint16_t n : {late, big, old}) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), n) != c.gone.end();
            const FindRecord* f = FindAt(doc_, n);
            EXPECT_EQ(f && f->refCount != 0 && f->name[0], !gone) << n;
        }
        EXPECT_EQ(rows.size(), 3 - c.gone.size());
    }
    EXPECT_EQ(view_.messages.back().second, "Old orders");
}

// The name dialog of Save As: an empty name keeps it open, a reserved name
// gives -9840, another find's name -9847; a name typed copies the find into
// a new slot the name holds.
TEST_F(NamedFinds, SaveAsAsksANameItRefusesWhenReservedOrTaken) {
    const uint16_t late = Find("Late orders", kKindFind, true);
    std::vector<std::string> typed = {"", current_, "Late orders", "Late orders 2"};
    std::vector<DialogStep> nameSteps;
    for (const std::string& t : typed) {
        nameSteps.push_back(DialogStep::SetText(kFindNameEdit, t));
        nameSteps.push_back(DialogStep::Press(IDOK));
    }
    platform::AnswerDialog(kTemplateFindName, nameSteps);
    std::vector<Row> rows;
    Run({Choose({"Late orders"}), DialogStep::Press(kNamedFindSaveAs), DialogStep::Run([&](HWND d) { rows = Rows(d); })});
    ASSERT_EQ(view_.messages.size(), 2u);
    EXPECT_EQ(view_.messages[0], std::make_pair(kMsgFindNameReserved, current_));
    EXPECT_EQ(view_.messages[1], std::make_pair(kMsgFindNameOfOther, std::string("Late orders")));
    const uint16_t copy = FindLookupByName(doc_, "Late orders 2");
    ASSERT_NE(copy, kNoFind);
    EXPECT_NE(copy, late);
    EXPECT_EQ(FindAt(doc_, copy)->refCount, 1);
    EXPECT_NE(FindAt(doc_, copy)->engineFind, FindAt(doc_, late)->engineFind) << "a copy of its own";
    EXPECT_NE(FindAt(doc_, copy)->sort, nullptr);
    EXPECT_EQ(rows, (std::vector<Row>{{"Late orders", kEntryConditions | kEntrySort | kEntryTyped},
                                      {"Late orders 2", kEntryConditions | kEntrySort | kEntryTyped}}));

    // Cancel copies nothing.
    platform::AnswerDialog(kTemplateFindName, {DialogStep::SetText(kFindNameEdit, "Other"), DialogStep::Press(IDCANCEL)});
    Run({Choose({"Late orders"}), DialogStep::Press(kNamedFindSaveAs)});
    EXPECT_EQ(FindLookupByName(doc_, "Other"), kNoFind);
}

// Perform runs the chosen find for the view and ends the dialog; a find
// that finds nothing asks 33008: No leaves the dialog open, Yes edits the
// find (a typed one in find mode).
TEST_F(NamedFinds, PerformingAFindThatFindsNothingAsksToChangeIt) {
    const uint16_t late = Find("Late orders");
    EXPECT_EQ(Run({Choose({"Late orders"}), DialogStep::Press(kNamedFindPerform)}, false), 0);
    EXPECT_EQ(view_.runs, std::vector<int>{late});

    view_.runs.clear();
    view_.runResult = kMsgNothingFound;
    view_.answers[kMsgNothingFound] = {IDNO};
    bool open = false;
    EXPECT_EQ(Run({Choose({"Late orders"}), DialogStep::Press(kNamedFindPerform),
                   DialogStep::Run([&](HWND d) { open = IsWindow(d) && Rows(d).size() == 1; })}),
              1);
    EXPECT_TRUE(open);
    EXPECT_EQ(view_.runs, std::vector<int>{late});
    EXPECT_TRUE(host_.begun.empty());

    view_.answers[kMsgNothingFound] = {IDYES};
    host_.typed = {MSG{nullptr, WM_CHAR, 27, 0, 0, {}}};
    Run({Choose({"Late orders"}), DialogStep::Press(kNamedFindPerform)});
    EXPECT_EQ(host_.begun, std::vector<uint16_t>{late});
    EXPECT_EQ(host_.ended, 1);
}

// Find-mode editing from Edit Find: the dialog hides while requests are
// typed; Esc (and the find-mode cancel) gives the edit back to the view and
// returns to the dialog with the find, its name and its references as they
// were. A find not typed opens in the find assistant instead.
TEST_F(NamedFinds, EscInFindModeEditingReturnsWithNothingChanged) {
    const uint16_t late = Find("Late orders");
    const uint16_t assistantMade = Find("From the assistant", 0);
    const uint16_t shown = Find(nullptr);
    Show(shown);
    for (MSG typed : {MSG{nullptr, WM_CHAR, 27, 0, 0, {}}, MSG{nullptr, WM_COMMAND, 4403, 0, 0, {}}}) {
        host_ = RecordingHost{};
        host_.typed = {typed};
        const int changes = view_.changes;
        bool hiddenDuringEdit = false, shownAfter = false;
        std::vector<Row> before, after;
        Run({Choose({"Late orders"}), DialogStep::Run([&](HWND d) { before = Rows(d); }),
             DialogStep::Run([&](HWND d) {
                 // The loop's first message arrives while the dialog is hidden.
                 host_.typed.insert(host_.typed.begin(), MSG{d, WM_NULL, 0, 0, 0, {}});
                 SendMessageA(d, WM_COMMAND, kNamedFindEdit, 0);
                 hiddenDuringEdit = !host_.begun.empty();
                 shownAfter = IsWindowVisible(d);
                 after = Rows(d);
             })});
        EXPECT_EQ(host_.begun, std::vector<uint16_t>{late});
        EXPECT_TRUE(hiddenDuringEdit);
        EXPECT_TRUE(shownAfter);
        EXPECT_EQ(host_.escapes, 1);
        EXPECT_EQ(host_.ended, 1);
        EXPECT_EQ(after, before);
        EXPECT_STREQ(FindAt(doc_, late)->name, "Late orders");
        EXPECT_EQ(FindAt(doc_, late)->refCount, 1) << "the edit's reference is given back";
        EXPECT_EQ(view_.changes, changes);
    }
    // The view's own find, unnamed, is edited without a reference of the
    // edit's: Esc leaves the view's reference alone.
    host_ = RecordingHost{};
    host_.typed = {MSG{nullptr, WM_CHAR, 27, 0, 0, {}}};
    Run({Choose({current_}), DialogStep::Press(kNamedFindEdit)});
    EXPECT_EQ(host_.begun, std::vector<uint16_t>{shown});
    ASSERT_NE(FindAt(doc_, shown), nullptr);
    EXPECT_EQ(FindAt(doc_, shown)->refCount, 1) << "still the view's";
    EXPECT_EQ(FindLookupByName(doc_, current_.c_str()), shown);

    host_ = RecordingHost{};
    Run({Choose({"From the assistant"}), DialogStep::Press(kNamedFindEdit)});
    EXPECT_EQ(host_.assistant, std::vector<std::string>{"From the assistant"});
    EXPECT_TRUE(host_.begun.empty());
    EXPECT_EQ(FindAt(doc_, assistantMade)->refCount, 1);
}

// Closing the main window while requests are typed ends the edit and the
// dialog (result 0), and the close is posted again for its window.
TEST_F(NamedFinds, ClosingTheMainWindowDuringFindModeEditingEndsTheDialog) {
    const uint16_t late = Find("Late orders");
    static int closes = 0;
    closes = 0;
    WNDCLASSA frameClass{};
    frameClass.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_CLOSE) {
            ++closes;
            return 0;
        }
        return DefWindowProcA(w, m, wp, lp);
    };
    frameClass.lpszClassName = "NamedFindsTestFrame";
    RegisterClassA(&frameClass);
    HWND frame = CreateWindowExA(0, frameClass.lpszClassName, "frame", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    host_.typed = {MSG{frame, WM_CLOSE, 0, 0, 0, {}}};
    EXPECT_EQ(Run({Choose({"Late orders"}), DialogStep::Press(kNamedFindEdit)}, false), 0);
    EXPECT_EQ(host_.ended, 1);
    EXPECT_EQ(FindAt(doc_, late)->refCount, 1);
    for (MSG m{}; PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&m);
    EXPECT_EQ(closes, 1) << "the close reaches the frame once, after the dialog";
    DestroyWindow(frame);
    UnregisterClassA(frameClass.lpszClassName, nullptr);
}

// Tools > Named Finds and Sorts… reaches the dialog through the assistants'
// services, and the tool bar's find combo is refilled after it.
TEST_F(NamedFinds, TheCommandOpensTheDialogAndTheFindComboFollows) {
    Find("Late orders");
    const app::Neighbours saved = app::Neighbour();
    InstallAssistantServices();
    InstallNamedFindDialog();
    std::vector<Row> rows;
    platform::AnswerDialog(kTemplateNamedFinds,
                           {DialogStep::Run([&](HWND d) { rows = Rows(d); }), DialogStep::Press(IDOK)});
    app::Neighbour().assistants->NamedFindSortDialogRun();
    InstallNamedFindRunner(nullptr);
    app::InstallNeighbours(saved);
    EXPECT_EQ(rows, (std::vector<Row>{{"Late orders", kEntryConditions | kEntryTyped}}));
    EXPECT_EQ(view_.combos, 1);
}

// New asks how the find is to be described: the first answer opens the
// find assistant on a new find, the second types requests into the view, the
// third does nothing.
TEST_F(NamedFinds, NewOffersTheAssistantOrTypedRequests) {
    constexpr int kThreeButtons = 32715;
    struct Case {
        int button;
        size_t assistant, typed;
        bool changed;
    };
    for (const Case& c : {Case{102, 1, 0, true}, Case{103, 0, 1, true}, Case{104, 0, 0, false}}) {
        host_ = RecordingHost{};
        host_.typed = {MSG{nullptr, WM_CHAR, 27, 0, 0, {}}};
        std::vector<std::string> captions;
        platform::AnswerDialog(kThreeButtons, {DialogStep::Run([&](HWND d) {
                                                   for (int id : {102, 103, 104}) {
                                                       char text[64] = {};
                                                       GetDlgItemTextA(d, id, text, sizeof text);
                                                       captions.push_back(text);
                                                   }
                                               }),
                                               DialogStep::Press(c.button)});
        const int changes = view_.changes;
        Run({DialogStep::Press(kNamedFindNew)});
        EXPECT_EQ(captions, (std::vector<std::string>{Text(kStringNewFindAssistant), Text(kStringNewFindTyped),
                                                      Text(kStringNewFindCancel)}));
        EXPECT_EQ(host_.assistant.size(), c.assistant) << c.button;
        if (c.assistant) {
            EXPECT_EQ(host_.assistant[0], "") << "a new find";
        }
        EXPECT_EQ(host_.begun, std::vector<uint16_t>(c.typed, kNoFind)) << c.button;
        EXPECT_EQ(view_.changes > changes, c.changed) << c.button;
    }
}

// Sort edits the chosen find's sort: a named find takes the new sort; the
// current find becomes a named find under a name asked for, and Cancel
// there keeps everything.
TEST_F(NamedFinds, SortGivesANamedFindItsSortAndNamesTheCurrentFind) {
    const uint16_t late = Find("Late orders");
    const uint16_t shown = Find(nullptr);
    Show(shown);
    host_.sortChosen = true;
    Run({Choose({"Late orders"}), DialogStep::Press(kNamedFindSort)});
    EXPECT_EQ(host_.sortStarts, std::vector<const ExpressionList*>{nullptr});
    EXPECT_NE(FindAt(doc_, late)->sort, nullptr);

    platform::AnswerDialog(kTemplateFindName, {DialogStep::SetText(kFindNameEdit, "Sorted"), DialogStep::Press(IDCANCEL)});
    const int changes = view_.changes;
    Run({Choose({current_}), DialogStep::Press(kNamedFindSort)});
    EXPECT_EQ(FindLookupByName(doc_, "Sorted"), kNoFind);
    EXPECT_EQ(FindAt(doc_, shown)->sort, nullptr);
    EXPECT_EQ(view_.changes, changes);

    platform::AnswerDialog(kTemplateFindName, {DialogStep::SetText(kFindNameEdit, "Sorted"), DialogStep::Press(IDOK)});
    std::vector<Row> rows;
    Run({Choose({current_}), DialogStep::Press(kNamedFindSort), DialogStep::Run([&](HWND d) { rows = Rows(d); })});
    const uint16_t sorted = FindLookupByName(doc_, "Sorted");
    ASSERT_NE(sorted, kNoFind);
    EXPECT_NE(FindAt(doc_, sorted)->sort, nullptr);
    EXPECT_GT(view_.changes, changes);
    EXPECT_NE(std::find(rows.begin(), rows.end(), Row{"Sorted", kEntryConditions | kEntrySort | kEntryTyped}),
              rows.end());
}

}  // namespace
