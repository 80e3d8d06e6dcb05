// Running document code: text run as a whole, the run-error box, default
// procedure names, and when a document's scripts may run by themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "document_records.h"
#include "downloaded_files.h"
#include "macro_model.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "command_enabling.h"
#include "dispatcher.h"
#include "preferences.h"
#include "program_scripts.h"
#include "script_program.h"
#include "script_input_box.h"
#include "script_run.h"
#include "script_trust.h"
#include "script_yield.h"
#include "view_context.h"
#include "shared_components.h"

namespace {

using namespace app::script;
using macros::DocumentCodePolicy;

class ScriptRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string folder = platform::testing::BuildTreeBundleFolder();
        app::App().resources = platform::LoadLanguageBundle(folder.c_str(), "VLMRES", "EN");
        app::SetSharedComponentFolder(folder.c_str());
        InstallScriptHost();
        started = ScrEnsureEngine();
    }
    void SetUp() override { AnswerOk(); }
    // The error box, with or without its help button.
    static void AnswerOk() {
        platform::ClearDialogAnswers();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        macros::MacFreeDocumentLists(&doc);
        ScrForgetForeignCode(&doc);
    }
    static size_t Shown() { return platform::DialogsShown().size(); }
    static bool started;
    DocumentRecord doc{};
};
bool ScriptRun::started = false;

// Main runs; a module without it does not; text that makes no module was
// reported and counts as run; a run error is reported with its number.
TEST_F(ScriptRun, TextRunsItsMain) {
    ASSERT_TRUE(started);
    struct Case {
        const char* text;
        bool ran;
        size_t boxes;
    } cases[] = {
        {"Sub Main\nx = 1\nEnd Sub\n", true, 0},
        {"Sub Other\nEnd Sub\n", false, 0},
        {"", true, 0},
        {"  \n\t\n", true, 0},
        {"Sub Main\nx = (\nEnd Sub\n", true, 1},     // no module: its compile error is shown
        {"Sub Main\nx = 1 / 0\nEnd Sub\n", false, 1},  // the run error is shown
    };
    for (const Case& c : cases) {
        AnswerOk();
        EXPECT_EQ(ScrRunScriptText(c.text), c.ran) << c.text;
        EXPECT_EQ(Shown(), c.boxes) << c.text;
    }
}

// An endless loop ends on Ctrl+Break with the run-error box; the next run
// is not broken by it.
TEST_F(ScriptRun, CtrlBreakEndsAnEndlessLoop) {
    ASSERT_TRUE(started);
    int reads = 0;
    SetScrYieldHooks([&reads] { return ++reads == 3; }, [] {});
    EXPECT_FALSE(ScrRunScriptText("Sub Main\nDo\nx = x + 1\nLoop\nEnd Sub\n"));
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(Shown(), 1u);
    EXPECT_FALSE(ScrBreakRequested());
    AnswerOk();
    EXPECT_TRUE(ScrRunScriptText("Sub Main\nFor i = 1 To 1000\nNext\nEnd Sub\n"));
    SetScrYieldHooks(nullptr, nullptr);
}

// Commands 2017 to 2019 and 2022 run their file of the program folder;
// without it they stay grey.
TEST_F(ScriptRun, ProgramFolderScriptFilesRunFromTheirCommands) {
    ASSERT_TRUE(started);
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("script_files_" + std::to_string(getpid()));
    fs::create_directories(folder);
    app::RegWriteAppString(IDS_APPKEY_PROGRAM_FOLDER, app::App().languageCode, (folder.string() + "/").c_str());
    ScrInstallScriptCommands();
    for (UINT id : {2017u, 2018u, 2019u, 2022u}) {
        EXPECT_FALSE(app::ProgramScriptFileExists(id)) << id;
        EXPECT_EQ(app::IsCommandAvailable(id), 0) << id;
    }
    EXPECT_TRUE(app::ProgramScriptFile(2020).empty());
    std::ofstream(folder / "qrtcss.qss") << "Sub Main\r\nMessageBox \"styles\"\r\nEnd Sub\r\n";
    EXPECT_TRUE(app::ProgramScriptFileExists(2019));
    EXPECT_NE(app::IsCommandAvailable(2019), 0);
    EXPECT_FALSE(app::ProgramScriptFileExists(2017));
    AnswerOk();
    app::CommandNeighbours().RunScriptFile(app::ProgramScriptFile(2019).c_str());
    EXPECT_EQ(Shown(), 1u) << "the script's box";
    // The box was the script's own, not a run error.
    AnswerOk();
    EXPECT_TRUE(ScrRunScriptFile(app::ProgramScriptFile(2019).c_str()));
    EXPECT_EQ(Shown(), 1u);
    EXPECT_FALSE(ScrRunScriptFile((folder / "missing.qss").c_str()));
    app::RegWriteAppString(IDS_APPKEY_PROGRAM_FOLDER, app::App().languageCode, "");
    fs::remove_all(folder);
}

// RunVellomarMacro answers 0 also when nothing can run.
TEST_F(ScriptRun, RunVellomarMacroWithoutADocumentDoesNothing) {
    ASSERT_TRUE(started);
    ScrInstallDocumentFunctions();
    app::CurrentView().document = nullptr;
    EXPECT_TRUE(ScrRunScriptText("Sub Main\nRunVellomarMacro \"Next\"\nVellomarDial \"555\"\nEnd Sub\n"));
    SetScriptFunctionHandler(nullptr);
    EXPECT_FALSE(ScrRunScriptText("Sub Main\nRunVellomarMacro \"Next\"\nEnd Sub\n"));
}

// InputBox shows dialog 26392 with the default text; OK gives the edited
// text, an empty field the empty text, Cancel the empty text.
TEST_F(ScriptRun, InputBoxGivesTheTextEntered) {
    ASSERT_TRUE(started);
    const std::string script = "Sub Main\nx = InputBox(\"Your name?\", \"Greet\", \"Ann\")\n"
                               "MessageBox \"[\" & x & \"]\" & VarType(x)\nEnd Sub\n";
    struct Case {
        const char* what;
        std::vector<platform::DialogStep> steps;
        const char* wanted;
    };
    const Case cases[] = {
        {"default kept", {platform::DialogStep::Press(IDOK)}, "[Ann]8"},
        {"edited", {platform::DialogStep::SetText(kInputBoxEdit, "Bo"), platform::DialogStep::Press(IDOK)}, "[Bo]8"},
        {"emptied", {platform::DialogStep::SetText(kInputBoxEdit, ""), platform::DialogStep::Press(IDOK)}, "[]8"},
        {"cancelled", {platform::DialogStep::SetText(kInputBoxEdit, "Cy"), platform::DialogStep::Press(IDCANCEL)}, "[]8"},
    };
    for (const Case& c : cases) {
        std::string seen, title;
        platform::ClearDialogAnswers();
        std::vector<platform::DialogStep> steps{platform::DialogStep::Run([&title](HWND d) {
            char text[64] = {};
            GetWindowTextA(d, text, sizeof text);
            title = text;
        })};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        platform::AnswerDialog(kInputBoxDialog, steps);
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Run([&seen](HWND d) {
                                             char text[256] = {};
                                             GetDlgItemTextA(d, IDC_MSGBOX_TEXT, text, sizeof text);
                                             seen = text;
                                         }),
                                         platform::DialogStep::Press(IDOK)});
        EXPECT_TRUE(ScrRunScriptText(script)) << c.what;
        EXPECT_EQ(title, "Greet") << c.what;
        EXPECT_EQ(seen, c.wanted) << c.what;
    }
}

// SendKeys plays its text as keyboard messages to the focused window.
std::vector<std::string> g_keys;
LRESULT CALLBACK KeyWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) g_keys.push_back(std::string("char ") + static_cast<char>(wParam));
    if (message == WM_KEYDOWN) g_keys.push_back("down " + std::to_string(wParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(ScriptRun, SendKeysTypesIntoTheFocusedWindow) {
    ASSERT_TRUE(started);
    WNDCLASSA wc{};
    wc.lpfnWndProc = KeyWindow;
    wc.lpszClassName = "ScriptKeyWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "ScriptKeyWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    SetFocus(window);
    ASSERT_EQ(GetFocus(), window);
    g_keys.clear();
    EXPECT_TRUE(ScrRunScriptText("Sub Main\nSendKeys \"a+b{TAB}{+}\"\nEnd Sub\n"));
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    EXPECT_EQ(g_keys, (std::vector<std::string>{"down 65", "char a", "down 16", "down 66", "char B", "down 9", "char \t",
                                                "char +"}));
    // Text the player cannot read is an invalid call (5), shown as a run error.
    EXPECT_FALSE(ScrRunScriptText("Sub Main\nSendKeys \"{NOSUCHKEY}\"\nEnd Sub\n"));
    DestroyWindow(window);
}

TEST_F(ScriptRun, ADefaultNameForANewProcedureIsOneNotTaken) {
    std::string name = "unchanged";
    EXPECT_EQ(ScrNextMacroName(nullptr, &name), 0);
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(ScrNextMacroName(&doc, &name), 1);
    EXPECT_EQ(name, "Macro");
    macros::AMacroArray* array = macros::MacArrayEnsure(&doc);
    ASSERT_TRUE(array);
    array->procedures = {"Greet", "MACRO1"};
    EXPECT_EQ(ScrNextMacroName(&doc, &name), 2);
    EXPECT_EQ(name, "Macro2");
    array->procedures.clear();
    for (int n = 1; n <= 99; ++n) array->procedures.push_back("Macro" + std::to_string(n));
    EXPECT_EQ(ScrNextMacroName(&doc, &name), 0);
    EXPECT_EQ(name, "Macro99");
}

// The decision as one table: setting, trusted folder, the session's Yes,
// the pasted mark, and the way the script comes to run.
TEST_F(ScriptRun, WhenADocumentsScriptsRunByThemselves) {
    using V = ScriptTrustVerdict;
    using W = ScriptRunWay;
    const W automatic[] = {W::Open, W::Event, W::Timer, W::Button, W::RunStep};
    struct Case {
        DocumentCodePolicy policy;
        bool folder, session, mark;
        V wanted;
    } cases[] = {
        {DocumentCodePolicy::Ask, false, false, false, V::Ask},
        {DocumentCodePolicy::Ask, true, false, false, V::Run},
        {DocumentCodePolicy::Ask, false, true, false, V::Run},
        {DocumentCodePolicy::Ask, true, false, true, V::Ask},   // pasted scripts: the folder no longer vouches
        {DocumentCodePolicy::Ask, false, true, true, V::Run},   // Yes given after the mark
        {DocumentCodePolicy::Always, false, false, true, V::Run},
        {DocumentCodePolicy::Never, true, true, false, V::Skip},
        {DocumentCodePolicy::Never, false, false, true, V::Skip},
    };
    for (const Case& c : cases) {
        const ScriptTrustFacts facts{c.policy, c.folder, c.session, c.mark};
        for (W way : automatic)
            EXPECT_EQ(ScrScriptTrustVerdict(way, facts), c.wanted)
                << static_cast<int>(c.policy) << c.folder << c.session << c.mark << " way " << static_cast<int>(way);
        // A procedure the user picks by name always runs.
        EXPECT_EQ(ScrScriptTrustVerdict(W::ByName, facts), V::Run);
    }
}

// The settings, the question and its answer, the folder and the mark.
TEST_F(ScriptRun, TheQuestionIsAskedUntilTheUserSaysYes) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("script_trust_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "GREET.VLM").string();
    std::ofstream(file) << "";
    std::snprintf(doc.name, sizeof doc.name, "%s", file.c_str());
    app::RegWriteStringById(IDS_PREFS_KEY, "RunDocumentCode", "Ask");
    app::RegWriteStringById(IDS_PREFS_KEY, "TrustedFolders", "");
    auto answer = [](int button) {
        platform::ClearDialogAnswers();
        platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(button)});
    };

    answer(IDNO);
    EXPECT_FALSE(ScrMayRunDocumentScript(&doc, ScriptRunWay::Open, "Greet"));
    EXPECT_EQ(Shown(), 1u);
    answer(IDNO);
    EXPECT_TRUE(ScrMayRunDocumentScript(&doc, ScriptRunWay::ByName, "Greet"));
    EXPECT_EQ(Shown(), 0u) << "by name: no question";
    answer(IDYES);
    EXPECT_TRUE(ScrMayRunDocumentScript(&doc, ScriptRunWay::Event, "Greet"));
    EXPECT_EQ(Shown(), 1u);
    answer(IDNO);
    EXPECT_TRUE(ScrMayRunDocumentScript(&doc, ScriptRunWay::Timer, "Greet"));
    EXPECT_EQ(Shown(), 0u) << "Yes holds for the session";

    // Pasted scripts take the trust back; the folder does not vouch for them.
    app::RegWriteStringById(IDS_PREFS_KEY, "TrustedFolders", folder.c_str());
    ScrMarkForeignCode(&doc);
    answer(IDNO);
    EXPECT_FALSE(ScrMayRunDocumentScript(&doc, ScriptRunWay::Button, "Greet"));
    EXPECT_EQ(Shown(), 1u);
    ScrForgetForeignCode(&doc);
    answer(IDNO);
    EXPECT_TRUE(ScrMayRunDocumentScript(&doc, ScriptRunWay::RunStep, "Greet"));
    EXPECT_EQ(Shown(), 0u) << "a trusted folder is not asked";
    // A document downloaded into that folder gets no trust from it.
    app::MarkDownloadedFile(file);
    answer(IDNO);
    EXPECT_FALSE(ScrMayRunDocumentScript(&doc, ScriptRunWay::Button, "Greet"));
    EXPECT_EQ(Shown(), 1u);
    app::ForgetDownloadedFile(file);

    app::RegWriteStringById(IDS_PREFS_KEY, "TrustedFolders", "");
    app::RegWriteStringById(IDS_PREFS_KEY, "RunDocumentCode", "Never");
    answer(IDYES);
    macros::MacArrayEnsure(&doc)->trusted = false;
    EXPECT_FALSE(ScrMayRunDocumentScript(&doc, ScriptRunWay::Open, "Greet"));
    EXPECT_EQ(Shown(), 0u) << "Never skips without a word";
    app::RegWriteStringById(IDS_PREFS_KEY, "RunDocumentCode", "Always");
    EXPECT_TRUE(ScrMayRunDocumentScript(&doc, ScriptRunWay::Open, "Greet"));
    EXPECT_FALSE(ScrMayRunDocumentScript(nullptr, ScriptRunWay::Open, "Greet"));
    fs::remove_all(folder);
}

}  // namespace
