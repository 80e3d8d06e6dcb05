// The view's Save As dialog: the hook follows the chosen type, its Options
// button edits the run's HTML options, and "Keep as Default" stores them as
// the preferences of later runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "VLMRES_ids.h"
#include "core_fixture.h"
#include "html_publish.h"
#include "net_library.h"
#include "platform/net_component.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "view_save_dialog.h"

namespace {

using platform::DialogStep;
using publish::HtmlOptions;

// Drives the real dialogs with scripted steps registered per template. The script table is global,
// so it is cleared after each test; an unused answer could otherwise be played into a later test's
// dialog.
class ViewSaveDialog : public CoreTest {
protected:
    void TearDown() override {
        platform::ClearDialogAnswers();
        CoreTest::TearDown();
    }
    // The options dialog's steps: every box checked, the footer typed.
    static std::vector<DialogStep> EditEverything(const std::string& footer) {
        // Every value is the opposite of its default, the bottom bar included, which starts
        // checked. A control that was not read therefore shows up as a wrong value.
        return {DialogStep::Check(IDC_HTML_OPT_INDEX, BST_CHECKED), DialogStep::Check(IDC_HTML_OPT_BORDER, BST_CHECKED),
                DialogStep::Check(IDC_HTML_OPT_NAV_TOP, BST_CHECKED),
                DialogStep::Check(IDC_HTML_OPT_NAV_BOTTOM, BST_UNCHECKED),
                DialogStep::SetText(IDC_HTML_OPT_FOOTER, footer)};
    }
};

// The child template inside the common dialog.
HWND ChildWith(HWND frame, int id) {
    // The template is a child window of the dialog, so its controls are grandchildren that
    // GetDlgItem on the frame would not find. Each direct child is asked in turn; null means the
    // template is not there.
    for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgItem(c, id)) return c;
    return nullptr;
}

TEST_F(ViewSaveDialog, TheOptionsDialogShowsTheRecordAndOkTakesTheControlsTrimmed) {
    HtmlOptions options;
    options.index = true;
    options.footer = "old footer";
    std::string shown;
    bool indexShown = false;
    // This step runs before the editing steps, so it sees the controls as the dialog filled them
    // from the record.
    std::vector<DialogStep> steps{DialogStep::Run([&](HWND d) {
        char text[300] = {};
        GetDlgItemTextA(d, IDC_HTML_OPT_FOOTER, text, sizeof text);
        shown = text;
        indexShown = IsDlgButtonChecked(d, IDC_HTML_OPT_INDEX) == BST_CHECKED;
    })};
    for (DialogStep& s : EditEverything("  (c) The Shop  ")) steps.push_back(s);
    steps.push_back(DialogStep::Press(IDOK));
    platform::AnswerDialog(IDD_HTML_OPTIONS, steps);
    ASSERT_TRUE(publish::HtmlOptionsDialog(nullptr, &options));
    EXPECT_EQ(shown, "old footer");
    EXPECT_TRUE(indexShown);
    EXPECT_TRUE(options.index && options.border && options.navTop);
    EXPECT_FALSE(options.navBottom);
    EXPECT_EQ(options.footer, "(c) The Shop") << "blanks around the footer are dropped";
    // The preferences are read afresh here: OK changes the caller's record only.
    EXPECT_EQ(publish::HtmlOptionsInit().footer, "") << "OK alone stores no defaults";
    EXPECT_FALSE(publish::HtmlOptionsInit().index);
}

TEST_F(ViewSaveDialog, KeepAsDefaultThenCancelKeepsTheNewDefaults) {
    HtmlOptions options;
    std::vector<DialogStep> steps = EditEverything(" footer ");
    // Keep stores the values while the dialog stays open, so the Cancel after it has nothing left
    // to undo.
    steps.push_back(DialogStep::Press(IDC_HTML_OPT_KEEP));
    steps.push_back(DialogStep::Press(IDCANCEL));
    platform::AnswerDialog(IDD_HTML_OPTIONS, steps);
    // False reports the Cancel, yet options has changed; a caller cannot take false to mean an
    // untouched record.
    EXPECT_FALSE(publish::HtmlOptionsDialog(nullptr, &options));
    const HtmlOptions stored = publish::HtmlOptionsInit();
    EXPECT_TRUE(stored.index && stored.border && stored.navTop);
    EXPECT_FALSE(stored.navBottom);
    EXPECT_EQ(stored.footer, "footer");
    EXPECT_TRUE(options.index && options.navTop) << "the run takes the kept values too";
    EXPECT_EQ(options.footer, "footer");
}

// HTML offers the options; rich text does not; back to HTML offers them
// again. Options edits the run's record; the chosen type and the typed name
// decide what is written.
TEST_F(ViewSaveDialog, TheHookFollowsTheTypeAndOptionsEditTheRun) {
    std::vector<bool> enabled;
    // Runs once per type change and records the button's state, giving one entry for each of the
    // three checks below. The fatal assertion leaves only this lambda, not the test.
    auto optionsEnabled = [&](HWND frame) {
        HWND child = ChildWith(frame, IDC_VIEW_SAVE_OPTIONS);
        ASSERT_NE(child, nullptr) << "the child template is shown";
        enabled.push_back(IsWindowEnabled(GetDlgItem(child, IDC_VIEW_SAVE_OPTIONS)));
    };
    // Registered before the save dialog runs, because the options dialog opens from inside it.
    platform::AnswerDialog(IDD_HTML_OPTIONS, {DialogStep::Check(IDC_HTML_OPT_INDEX, BST_CHECKED),
                                              DialogStep::SetText(IDC_HTML_OPT_FOOTER, " run "),
                                              DialogStep::Press(IDOK)});
    // Normalised so that a doubled slash from the temporary folder cannot spoil the comparison
    // with the returned path.
    const std::string name = (std::filesystem::path(testing::TempDir()) / "sales").lexically_normal().string();
    // The type list counts from 0: HTML, rich text, plain text. The steps go from the initial 0 to
    // 1, back to 0, then open the options while HTML is chosen, and end on 2 before OK.
    platform::AnswerDialog(FILEOPENORD,
                           {DialogStep::Run(optionsEnabled), DialogStep::Select(cmb1, 1), DialogStep::Run(optionsEnabled),
                            DialogStep::Select(cmb1, 0), DialogStep::Run(optionsEnabled),
                            DialogStep::Run([](HWND frame) {
                                HWND child = ChildWith(frame, IDC_VIEW_SAVE_OPTIONS);
                                // Sends the child the notification a real click would give.
                                // SendMessage returns only after it is handled, so the nested
                                // options dialog is finished before the type changes to 2.
                                SendMessageA(child, WM_COMMAND, MAKEWPARAM(IDC_VIEW_SAVE_OPTIONS, BN_CLICKED),
                                             reinterpret_cast<LPARAM>(GetDlgItem(child, IDC_VIEW_SAVE_OPTIONS)));
                            }),
                            DialogStep::Select(cmb1, 2), DialogStep::SetText(edt1, name),
                            DialogStep::Press(IDOK)});
    HtmlOptions options;
    std::string path;
    publish::ViewOutput output = publish::ViewOutput::kHtml;
    ASSERT_TRUE(publish::ViewSaveAsDialog(nullptr, &path, &output, &options));
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(publish::ViewSaveChosenIndex(), 2);
    // The edits made while HTML was chosen stay in the record although plain text is saved in the
    // end.
    EXPECT_TRUE(options.index);
    EXPECT_EQ(options.footer, "run");
    EXPECT_EQ(output, publish::ViewOutput::kText);
    EXPECT_EQ(path, name + ".txt") << "a name without extension takes the chosen type's";
}

// An Internet component whose save answers as the test says.
int saveAnswer = 0;
// Counts the publishing saves; its address also serves as the library handle.
int publishes = 0;
extern "C" {
int ViewNetReady(const char*, netcomp::HelpCallback) { return 0; }
int ViewNetAvailable() { return 0; }
void ViewNetClean() {}
int ViewNetSaveAs(HWND, char*, int, char*, char*, netcomp::TypeCallback, netcomp::SaveCallback, int flags) {
    // Only a save with the publish flag counts, so a plain save through the component would leave
    // the count at 0 and fail the test.
    publishes += flags == netcomp::kSavePublish;
    return saveAnswer;
}
// Given out for every name without a function of its own, so a lookup never yields null, and a
// call to it reports failure.
int ViewNetNotCalled() { return netcomp::kFailed; }
}
// Ignores the handle and looks only at the name.
void* ViewNetSymbol(void*, const char* name) {
    const std::string n = name;
    if (n == "NETInit") return reinterpret_cast<void*>(&ViewNetReady);
    if (n == "NETAvailable") return reinterpret_cast<void*>(&ViewNetAvailable);
    if (n == "NETClean") return reinterpret_cast<void*>(&ViewNetClean);
    if (n == "NETSaveAs") return reinterpret_cast<void*>(&ViewNetSaveAs);
    return reinterpret_cast<void*>(&ViewNetNotCalled);
}

// The INTERNET button publishes the view through the Internet component;
// published, the dialog ends, otherwise it stays for a local choice.
TEST_F(ViewSaveDialog, TheInternetButtonPublishesAndADoneOneEndsTheDialog) {
    files::NetLibrarySource source;
    // Any non-null pointer will do as a handle, since ViewNetSymbol never uses it.
    source.open = []() -> void* { return &publishes; };
    source.symbol = &ViewNetSymbol;
    // The failing answer comes first, then 0, which means published.
    for (const int answer : {netcomp::kFailed, 0}) {
        SCOPED_TRACE(answer);
        // Each round starts with the library reset, then installs the fake source again.
        files::NetLibraryReset();
        files::NetInstallLibrarySource(source);
        saveAnswer = answer;
        publishes = 0;
        bool stayed = false;
        platform::AnswerDialog(FILEOPENORD, {DialogStep::Run([](HWND frame) {
                                                 HWND child = ChildWith(frame, IDC_FDLG_INTERNET);
                                                 ASSERT_NE(child, nullptr);
                                                 SendMessageA(child, WM_COMMAND, MAKEWPARAM(IDC_FDLG_INTERNET, BN_CLICKED),
                                                              reinterpret_cast<LPARAM>(GetDlgItem(child, IDC_FDLG_INTERNET)));
                                             }),
                                             DialogStep::Run([&](HWND) { stayed = true; })});
        HtmlOptions options;
        std::string path;
        publish::ViewOutput output = publish::ViewOutput::kHtml;
        // False in both rounds: even a successful publish leaves no local file for the caller to
        // write.
        EXPECT_FALSE(publish::ViewSaveAsDialog(nullptr, &path, &output, &options));
        EXPECT_EQ(publishes, 1);
        EXPECT_EQ(stayed, answer != 0);
    }
    // Puts back an empty source so that later tests do not reach these fakes.
    files::NetLibraryReset();
    files::NetInstallLibrarySource({});
}

TEST_F(ViewSaveDialog, CancelSavesNothing) {
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Press(IDCANCEL)});
    HtmlOptions options;
    // Preset to a recognisable text, so that a Cancel that wrote to the path would be noticed.
    std::string path = "unchanged";
    publish::ViewOutput output = publish::ViewOutput::kRichText;
    EXPECT_FALSE(publish::ViewSaveAsDialog(nullptr, &path, &output, &options));
    EXPECT_EQ(path, "unchanged");
}

}  // namespace
