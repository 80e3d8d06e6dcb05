// Property sheets in wizard mode: pages made when first shown, the PSN_
// notifications of every move, the wizard buttons a page sets, staying on a
// page, Finish and Cancel, all driven through the scripted answers.
#include "platform/testing/test_paths.h"
#include "platform/win_module.h"
#include "platform/win_prsht.h"
#include "platform/win_resources.h"
#include "user_test_support.h"

namespace {

using platform::DialogStep;

// Drives three-page wizards through PropertySheetA with scripted dialog steps and checks what the
// pages were told. The fixture builds the header and pages from a test bundle; PageProc writes
// each creation and named notification into a shared Journal and takes its refusals from there.
// The tests then compare the journal, the button states and the return value with the expected
// course. The page ids must stay consecutive, because the fixture computes them as kFirst + i. A
// script must be queued before the PropertySheetA call that uses it, since that call returns only
// when the wizard has ended.
enum { kFirst = 410, kNamePage = 411, kLast = 412, kNameEdit = 420, kAgree = 421 };
constexpr const char* kCaption = "Test Wizard";

// Each refuse counter is lowered whenever it makes PageProc refuse, so 1 means the first attempt
// fails and the second passes.
struct Journal {
    std::vector<std::string> events;
    int refuseNext = 0;      // Next answers -1 this many times on the name page
    int refuseCancel = 0;    // PSN_QUERYCANCEL keeps the wizard this many times
    int refuseFinish = 0;
    std::string name;
    UINT agreed = 0;
    HWND sheet = nullptr;
};
// PageProc is a plain callback without access to the fixture, so SetUp points this at the running
// test's journal and TearDown clears it.
Journal* journal = nullptr;

// The argument of a page's WM_INITDIALOG is its PROPSHEETPAGEA, whose pszTemplate holds an integer
// id in these tests, not a string.
int TemplateOf(LPARAM page) {
    return static_cast<int>(reinterpret_cast<uintptr_t>(reinterpret_cast<PROPSHEETPAGEA*>(page)->pszTemplate));
}

const char* CodeName(UINT code) {
    switch (code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_WIZNEXT: return "next";
    case PSN_WIZBACK: return "back";
    case PSN_WIZFINISH: return "finish";
    case PSN_QUERYCANCEL: return "querycancel";
    case PSN_RESET: return "reset";
    // Null keeps a notification out of the journal, so the expected lists need only the codes
    // named above.
    default: return nullptr;
    }
}

INT_PTR Result(HWND page, LONG_PTR value) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const int id = TemplateOf(lParam);
        // Later notifications carry no page description, so the id is kept in the window itself
        // for PageProc to read back.
        SetWindowLongPtrA(page, DWLP_USER, id);
        journal->events.push_back("create " + std::to_string(id));
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    const auto* note = reinterpret_cast<const NMHDR*>(lParam);
    const int id = static_cast<int>(GetWindowLongPtrA(page, DWLP_USER));
    if (const char* name = CodeName(note->code)) journal->events.push_back(std::to_string(id) + " " + name);
    journal->sheet = note->hwndFrom;
    switch (note->code) {
    case PSN_SETACTIVE:
        // Each page sets its own buttons on every activation, so going back from the name page to
        // the first one turns Back off again.
        PropSheet_SetWizButtons(note->hwndFrom, id == kFirst ? PSWIZB_NEXT
                                                : id == kNamePage ? PSWIZB_BACK | PSWIZB_NEXT
                                                              : PSWIZB_BACK | PSWIZB_FINISH);
        return Result(page, 0);
    case PSN_WIZNEXT:
        if (id == kNamePage) {
            char text[64] = {};
            GetDlgItemTextA(page, kNameEdit, text, sizeof text);
            // Read before the refusal is decided, so even a refused Next records the text.
            journal->name = text;
            if (journal->refuseNext > 0) {
                --journal->refuseNext;
                return Result(page, -1);
            }
        }
        return Result(page, 0);
    case PSN_WIZFINISH:
        // Like the name, the check box is read before any refusal; the value left in the journal
        // is that of the last Finish.
        journal->agreed = IsDlgButtonChecked(page, kAgree);
        if (journal->refuseFinish > 0) {
            --journal->refuseFinish;
            return Result(page, TRUE);
        }
        return Result(page, 0);
    case PSN_QUERYCANCEL:
        if (journal->refuseCancel > 0) {
            --journal->refuseCancel;
            return Result(page, TRUE);
        }
        return Result(page, FALSE);
    default: return Result(page, 0);
    }
}

class WizardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Drops scripts left over from an earlier test, which could otherwise answer this one's
        // wizard.
        platform::ClearDialogAnswers();
        bundle_ = platform::LoadLanguageBundle(test_paths::Path("DIALOG_TESTDATA_DIR").c_str(), "DLGTEST", "EN");
        ASSERT_NE(bundle_, nullptr);
        journal = &journal_;
        for (int i = 0; i < 3; ++i) {
            pages_[i] = PROPSHEETPAGEA{};
            pages_[i].dwSize = sizeof(PROPSHEETPAGEA);
            pages_[i].hInstance = bundle_;
            // Gives the pages ids 410, 411 and 412 in order, the numbers seen in the journal.
            pages_[i].pszTemplate = MAKEINTRESOURCE(kFirst + i);
            pages_[i].pfnDlgProc = PageProc;
        }
        header_.dwSize = sizeof header_;
        header_.dwFlags = PSH_WIZARD | PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
        header_.hwndParent = Top();
        header_.hInstance = bundle_;
        header_.pszCaption = kCaption;
        header_.nPages = 3;
        header_.ppsp = pages_;
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        journal = nullptr;
        FreeLibrary(bundle_);
        WindowTest::TearDown();
    }
    // The state of the sheet's buttons, as "back next finish" flags.
    static DialogStep Snapshot(std::vector<std::string>& out) {
        return DialogStep::Run([&out](HWND sheet) {
            auto state = [sheet](int id) {
                // Visibility is tested first, so a hidden button reads "-" whether or not it is
                // enabled.
                HWND b = GetDlgItem(sheet, id);
                return std::string(!IsWindowVisible(b) ? "-" : IsWindowEnabled(b) ? "on" : "off");
            };
            // `out` is captured by reference and filled while the wizard runs, so it must outlive
            // the PropertySheetA call.
            out.push_back(state(ID_PSBACK) + " " + state(ID_PSNEXT) + " " + state(ID_PSFINISH));
        });
    }

    HMODULE bundle_ = nullptr;
    PROPSHEETPAGEA pages_[3]{};
    PROPSHEETHEADERA header_{};
    Journal journal_;
};

TEST_F(WizardTest, NextBackAndFinishThroughPagesMadeWhenFirstShown) {
    // One refusal means the name page needs Next twice: the first press stays there, and the one
    // after the trip back to the first page goes on.
    journal_.refuseNext = 1;
    std::vector<std::string> buttons;
    platform::AnswerDialog(kCaption,
                           {Snapshot(buttons), DialogStep::Press(ID_PSNEXT), Snapshot(buttons),
                            DialogStep::SetText(kNameEdit, "Ada"), DialogStep::Press(ID_PSNEXT),  // refused once
                            DialogStep::Press(ID_PSBACK), DialogStep::Press(ID_PSNEXT),
                            DialogStep::Press(ID_PSNEXT), Snapshot(buttons), DialogStep::Check(kAgree, BST_CHECKED),
                            DialogStep::Press(ID_PSFINISH)});
    EXPECT_EQ(PropertySheetA(&header_), 1);
    EXPECT_EQ(journal_.name, "Ada");
    EXPECT_EQ(journal_.agreed, static_cast<UINT>(BST_CHECKED));
    const std::vector<std::string> expected = {
        "create 410", "410 setactive",
        "410 next", "410 killactive", "create 411", "411 setactive",
        "411 next",                                     // refused: the page stays, nothing else is said
        "411 back", "411 killactive", "410 setactive",  // made once, shown again
        "410 next", "410 killactive", "411 setactive",
        "411 next", "411 killactive", "create 412", "412 setactive",
        "412 finish"};
    EXPECT_EQ(journal_.events, expected);
    // Page 410 allows only Next, 411 Back and Next, 412 Back and Finish. On the last page Finish
    // has taken Next's place, hence the "-" in the middle.
    EXPECT_EQ(buttons, (std::vector<std::string>{"off on -", "on on -", "on - on"}));
    EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{"TEST WIZARD"});
}

TEST_F(WizardTest, FinishAndCancelCanBeHeldBackByThePage) {
    journal_.refuseFinish = 1;
    // Jumps from the first page straight to index 2, so page 411 is passed over and its window is
    // never made.
    platform::AnswerDialog(kCaption, {DialogStep::Run([](HWND sheet) { PropSheet_SetCurSel(sheet, nullptr, 2); }),
                                      DialogStep::Press(ID_PSFINISH),  // held back
                                      DialogStep::Run([](HWND sheet) {
                                          HWND page = PropSheet_GetCurrentPageHwnd(sheet);
                                          // Recorded between the two presses of Finish, which
                                          // shows that the refused one left the last page current.
                                          journal->events.push_back("current " +
                                                                    std::to_string(GetWindowLongPtrA(page, DWLP_USER)));
                                      }),
                                      DialogStep::Press(ID_PSFINISH)});
    EXPECT_EQ(PropertySheetA(&header_), 1);
    EXPECT_EQ(journal_.events.back(), "412 finish");
    EXPECT_NE(std::find(journal_.events.begin(), journal_.events.end(), "current 412"), journal_.events.end());
    EXPECT_EQ(std::count(journal_.events.begin(), journal_.events.end(), "create 411"), 0);  // never shown

    // Assigning a fresh value keeps the object's address, so the global `journal` pointer still
    // refers to it for the second run.
    journal_ = Journal{};
    journal_.refuseCancel = 1;
    // The first cancel is refused and Escape asks again, so querycancel appears twice before the
    // wizard closes with 0.
    platform::AnswerDialog(kCaption, {DialogStep::Press(ID_PSNEXT), DialogStep::Press(IDCANCEL),
                                      DialogStep::Key(VK_ESCAPE)});
    EXPECT_EQ(PropertySheetA(&header_), 0);
    // Only the last four events matter here. Page 412 was never made in this run, so it gets no
    // reset.
    const std::vector<std::string> tail(journal_.events.end() - 4, journal_.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"411 querycancel", "411 querycancel", "410 reset", "411 reset"}));
}

TEST_F(WizardTest, TabMovesThroughThePageAndTheButtons) {
    std::vector<int> focus;
    // The same step is used six times, each adding the id of the control that has the focus at
    // that moment.
    auto note = DialogStep::Run([&focus](HWND) { focus.push_back(GetDlgCtrlID(GetFocus())); });
    platform::AnswerDialog(kCaption, {DialogStep::Press(ID_PSNEXT), note, DialogStep::Key(VK_TAB), note,
                                      DialogStep::Key(VK_TAB), note, DialogStep::Key(VK_TAB), note,
                                      DialogStep::Key(VK_TAB), note, DialogStep::SetText(kNameEdit, "Key"),
                                      DialogStep::Key(VK_RETURN), note, DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(PropertySheetA(&header_), 0);
    // The page's edit first, then Back, Next and Cancel (Finish is hidden),
    // then the edit again; Enter in it is Next, and the last page takes the focus.
    EXPECT_EQ(focus, (std::vector<int>{kNameEdit, ID_PSBACK, ID_PSNEXT, IDCANCEL, kNameEdit, kAgree}));
    // The name is stored only in the PSN_WIZNEXT branch, so finding it here proves that Enter
    // worked as Next.
    EXPECT_EQ(journal_.name, "Key");
    EXPECT_NE(std::find(journal_.events.begin(), journal_.events.end(), "create 412"), journal_.events.end());
}

TEST_F(WizardTest, OnlyWizardsAreMade) {
    header_.dwFlags = PSH_PROPSHEETPAGE;
    // Clears the last error, so that the value checked below must come from this call.
    SetLastError(0);
    EXPECT_EQ(PropertySheetA(&header_), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    header_.dwFlags = PSH_WIZARD | PSH_PROPSHEETPAGE;
    // Every template is loaded before the frame is run, so one bad id on the second page fails the
    // whole call and no page procedure runs, which leaves the journal empty.
    pages_[1].pszTemplate = MAKEINTRESOURCE(499);  // no such template
    EXPECT_EQ(PropertySheetA(&header_), -1);
    EXPECT_TRUE(journal_.events.empty());
    EXPECT_EQ(PropertySheetA(nullptr), -1);
}

}  // namespace
