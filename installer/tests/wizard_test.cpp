// The whole installer headless: its main window, the wizard driven through
// the scripted answers over a patch folder and an installation made of
// stamped libraries, the launcher it closes, the list of fixes it opens
// through a recording xdg-open on PATH, and the ways it refuses or fails.
#include "INSTALL_ids.h"
#include "file_version.h"
#include "install_test_support.h"
#include "launcher.h"
#include "main_window.h"
#include "platform/win_commctrl.h"
#include "platform/win_commdlg.h"
#include "platform/win_prsht.h"
#include "wizard.h"

namespace {

using namespace install_testing;
using platform::DialogStep;

// What the finish page showed when the closing message box came up.
struct FinishState {
    // The starting values differ from what a finished installation shows, so a page that was never
    // read cannot pass for one.
    int position = -1;
    std::string status;
    bool checkBoxShown = true;
};

// Launcher windows of this process: they log WM_CLOSE with the page the
// wizard stands on, and close unless told to hold on.
struct LauncherLog {
    std::vector<std::string> closes;
    // A stubborn window logs each WM_CLOSE but stays open, which makes the installer use up its
    // tries.
    bool stubborn = false;
};
// A window procedure gets no pointer to the fixture, so the log is reached through this global. It
// is set in SetUp before the class is registered, and must stay valid as long as a launcher window
// can get WM_CLOSE.
LauncherLog* launcherLog = nullptr;

// The page is looked up afresh on each call through the caption of the sheet; null means that no
// wizard is up.
HWND CurrentPage()
{
    HWND sheet = FindWindowA(nullptr, install::kWizardCaption);
    return sheet ? PropSheet_GetCurrentPageHwnd(sheet) : nullptr;
}

LRESULT CALLBACK LauncherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        HWND page = CurrentPage();
        // The location page is told by its folder field, which shows whether the launcher was
        // closed before the wizard moved on.
        launcherLog->closes.push_back(!page ? "no page" : GetDlgItem(page, IDC_INSTALL_FOLDER) ? "location" : "other");
        if (!launcherLog->stubborn)
            DestroyWindow(window);
        // The message ends here in both cases: passed on to DefWindowProcA, it would destroy a
        // stubborn window too.
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The fixture runs the installer in this process against a patch and an installation folder.
// Dialog answers are registered before RunInstaller, which returns only when the wizard has ended;
// message boxes are recorded in boxes_ and confirmed on the way.
class Wizard : public InstallerTest {
protected:
    void SetUp() override
    {
        InstallerTest::SetUp();
        MakePatch();
        MakeInstallation();
        launcherLog = &launcher_;
        WNDCLASSA wc{};
        wc.lpfnWndProc = LauncherProc;
        wc.lpszClassName = install::kLauncherClass;
        ASSERT_NE(RegisterClassA(&wc), 0);
        // The first number is the count of tries, which the test with the stubborn launcher sees
        // as three WM_CLOSE messages. TearDown sets the longer patience again.
        install::SetLauncherPatience(3, 1);
        // xdg-open stands in as a script that writes its folder and arguments.
        record_ = root_ / "opened.txt";
        // The script writes to a ".part" file and renames it when done. Opened() waits for the
        // final name to exist, and so never reads half a record.
        WriteText(root_ / "tools/xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + record_.string() + ".part'\nmv '" +
                      record_.string() + ".part' '" + record_.string() + "'\n");
        fs::permissions(root_ / "tools/xdg-open", fs::perms::owner_all);
        path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((root_ / "tools").string() + ":" + path_).c_str(), 1);
        // The box is read first and confirmed second, since OK destroys it. The finish page is
        // noted in the same step: it is still there while the box is open, and gone once the
        // wizard has closed.
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([this](HWND box) {
                                                            char caption[256] = {}, text[1024] = {};
                                                            GetWindowTextA(box, caption, sizeof caption);
                                                            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                                                            boxes_.push_back({caption, text});
                                                            NoteFinishPage();
                                                        }),
                                                        DialogStep::Press(IDOK)});
    }
    void TearDown() override
    {
        setenv("PATH", path_.c_str(), 1);
        install::SetLauncherPatience(100, 50);
        launcherLog = nullptr;
        InstallerTest::TearDown();
    }
    // Boxes also come up on the location page. Without a progress bar on the current page nothing
    // is noted, and finish_ keeps its starting values.
    void NoteFinishPage()
    {
        HWND page = CurrentPage();
        if (!page || !GetDlgItem(page, IDC_INSTALL_PROGRESS))
            return;
        finish_.position = static_cast<int>(SendDlgItemMessageA(page, IDC_INSTALL_PROGRESS, PBM_GETPOS, 0, 0));
        char status[256] = {};
        GetDlgItemTextA(page, IDC_INSTALL_STATUS, status, sizeof status);
        finish_.status = status;
        finish_.checkBoxShown = IsWindowVisible(GetDlgItem(page, IDC_INSTALL_SHOW_FIXES));
    }
    HWND OpenLauncher()
    {
        return CreateWindowExA(0, install::kLauncherClass, "Quick Start", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
    }
    // The wizard through to Finish with the installation folder typed in.
    void AnswerThrough(const std::string& folder, bool showFixes)
    {
        // The steps follow the pages: the first Next leaves the welcome page, the text goes into
        // the location page, and the second Next leads to the finish page. The check box exists
        // only there, so its step has to come after both.
        std::vector<DialogStep> steps = {DialogStep::Press(ID_PSNEXT), DialogStep::SetText(IDC_INSTALL_FOLDER, folder),
                                         DialogStep::Press(ID_PSNEXT)};
        if (showFixes)
            steps.push_back(DialogStep::Check(IDC_INSTALL_SHOW_FIXES, BST_CHECKED));
        steps.push_back(DialogStep::Press(ID_PSFINISH));
        platform::AnswerDialog(install::kWizardCaption, steps);
    }
    // What xdg-open was started with: its folder, then its arguments.
    std::vector<std::string> Opened()
    {
        // The opener is a process of its own and may still run when the installer has returned.
        // The wait is at most 1000 times 5 ms, about five seconds.
        for (int i = 0; i < 1000 && !fs::exists(record_); ++i)
            usleep(5000);
        std::vector<std::string> lines;
        std::istringstream in(ReadText(record_));
        // The script prints one line for its folder and one for each argument, so the number of
        // lines also shows how the command was split.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string VersionOf(const std::string& relative)
    {
        return install::VersionString((installation_ / relative).c_str());
    }

    LauncherLog launcher_;
    FinishState finish_;
    fs::path record_;
    std::string path_;
};

// One full run covers the cases of the copy: older files are replaced, a newer one is kept, a
// missing one is added, and libraries outside the patch's list stay as they are.
TEST_F(Wizard, UpdatesTheInstallationAndOpensTheTextList)
{
    // The script engine's libraries come with the installation, not with a
    // patch: a patch folder made from a build tree holds newer ones, which
    // must not replace what the installation runs on.
    const std::vector<std::string> engine = {"lib/vellomar/qrnsn40.so", "lib/vellomar/qrnin40.so",
                                             "lib/vellomar/qrnun40.so"};
    // By version alone 2805 would replace 2801, so these libraries keep 2801 only if the installer
    // goes by its own list and not by what lies in the patch folder.
    for (const std::string& library : engine) {
        PutStamped(patch_, library, "stamp_2805");
        PutStamped(installation_, library, "stamp_2801");
    }
    OpenLauncher();
    AnswerThrough(Folder(), true);
    EXPECT_EQ(install::RunInstaller(), 0);

    // A single entry also shows that the launcher was not asked again once it had closed.
    EXPECT_EQ(launcher_.closes, std::vector<std::string>{"location"});  // closed before the finish page
    EXPECT_EQ(FindWindowA(install::kLauncherClass, nullptr), nullptr);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Install Complete");
    EXPECT_EQ(boxes_[0].text, "Congratulations! You have successfully installed this product.");
    EXPECT_EQ(finish_.position, 140);
    EXPECT_EQ(finish_.status, "Updating: lib/vellomar/lqpdx.so");
    // The check box is hidden by now, yet its state still counts: it is read after this message
    // box is closed, and the list opens further down.
    EXPECT_FALSE(finish_.checkBoxShown);

    EXPECT_EQ(VersionOf("bin/vellomar"), "N9.5.9904.2805");
    // The updated program has to stay executable, which a copy of the contents alone would not
    // ensure.
    EXPECT_TRUE((fs::status(installation_ / "bin/vellomar").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(VersionOf("lib/libqengine.so"), "N9.5.9904.2805");
    EXPECT_EQ(VersionOf("lib/vellomar/lqdbf.so"), "N9.5.9904.2806");  // newer than the patch's: kept
    EXPECT_EQ(VersionOf("lib/vellomar/lqkld.so"), "N9.5.9904.2805");  // missing, in a folder that exists
    EXPECT_EQ(ReadText(installation_ / "VlxFixes.txt"), "new fixes VlxFixes.txt");
    EXPECT_EQ(ReadText(installation_ / "VlxFixes.htm"), "new fixes VlxFixes.htm");
    for (const std::string& library : engine)
        EXPECT_EQ(VersionOf(library), "N9.5.9904.2801") << library;

    // No ".htm" association: the text list, its path one argument despite the blank.
    const std::vector<std::string> opened = Opened();
    // The first line is the folder and the second the path; a path split at its blank would give a
    // third line.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], Folder() + "VlxFixes.txt");
}

// With an association for ".htm" the other list is opened. The folder is never typed here, so the
// run also shows that the registry value alone is enough to get past the location page.
TEST_F(Wizard, HtmlAssociationOpensTheHtmlListInTheInstallationFolder)
{
    SetHtmlAssociation();
    SetMachineText("Software\\MyCompany\\MyProduct\\UserInfo\\", "DestinationPath", Folder());
    // The folder comes from the registry: the location page is only passed.
    platform::AnswerDialog(install::kWizardCaption,
                           {DialogStep::Press(ID_PSNEXT), DialogStep::Press(ID_PSNEXT),
                            DialogStep::Check(IDC_INSTALL_SHOW_FIXES, BST_CHECKED), DialogStep::Press(ID_PSFINISH)});
    EXPECT_EQ(install::RunInstaller(), 0);
    EXPECT_EQ(VersionOf("bin/vellomar"), "N9.5.9904.2805");
    // The first entry is the opener's working directory, which the script prints without a slash
    // at the end.
    EXPECT_EQ(Opened(), (std::vector<std::string>{installation_.string(), Folder() + "VlxFixes.htm"}));
}

// Two refusals on one page: a folder without a main program and a folder name that is too long.
// Each shows its own message, and the page stays until the wizard is cancelled.
TEST_F(Wizard, LocationPageRefusesFoldersItCannotPatch)
{
    const fs::path other = root_ / "other";
    fs::create_directories(other);
    // The folder exists, which is all the page asks for before proposing it; the program in it is
    // looked at only on Next.
    SetMachineText("Software\\Quarn\\Vellomar\\99.0", "Path", other.string() + "/");
    // The text has 302 characters, well over the limit of 259 that the message names.
    const std::string tooLong = "/" + std::string(300, 'x') + "/";
    std::string proposed;
    platform::AnswerDialog(install::kWizardCaption,
                           {DialogStep::Press(ID_PSNEXT), DialogStep::Run([&](HWND) {
                                char text[300] = {};
                                GetDlgItemTextA(CurrentPage(), IDC_INSTALL_FOLDER, text, sizeof text);
                                proposed = text;
                            }),
                            DialogStep::Press(ID_PSNEXT),  // no main program there
                            DialogStep::SetText(IDC_INSTALL_FOLDER, tooLong), DialogStep::Press(ID_PSNEXT),
                            DialogStep::Run([&](HWND) {
                                EXPECT_NE(GetDlgItem(CurrentPage(), IDC_INSTALL_FOLDER), nullptr);  // still there
                            }),
                            DialogStep::Press(IDCANCEL)});
    // Cancelling is no error: the installer returns 0 as it does after an installation.
    EXPECT_EQ(install::RunInstaller(), 0);
    EXPECT_EQ(proposed, other.string() + "/");
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text,
              "The Vellomar installed in the directory:\n" + other.string() + "/\nis not Vellomar R9.5.");
    EXPECT_EQ(boxes_[1].text, "The installation directory is longer than 259 characters:\n" + tooLong);
    // The name that was too long left the folder set by the attempt before it in place.
    EXPECT_EQ(install::InstallFolder(), other.string() + "/");  // not cut to 259
    EXPECT_EQ(VersionOf("bin/vellomar"), "N9.5.9904.2803");
}

TEST_F(Wizard, ChangePicksTheInstallationThroughTheFileDialog)
{
    // The answer for the file dialog has to be registered before the wizard runs, because the
    // dialog opens in the middle of the wizard's own steps.
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(edt1, (installation_ / "bin/vellomar").string()),
                                         DialogStep::Press(IDOK)});
    std::string shown;
    platform::AnswerDialog(install::kWizardCaption,
                           {DialogStep::Press(ID_PSNEXT), DialogStep::Press(IDC_INSTALL_CHANGE),
                            DialogStep::Run([&](HWND) {
                                char text[300] = {};
                                GetDlgItemTextA(CurrentPage(), IDC_INSTALL_FOLDER, text, sizeof text);
                                shown = text;
                            }),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(install::RunInstaller(), 0);
    // The picked file was bin/vellomar; the field shows the folder above bin/, with its slash at
    // the end.
    EXPECT_EQ(shown, Folder());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(Wizard, AFailedCopyStopsTheInstallationAndLeavesTheLaterFiles)
{
    // The source is missing while the installation holds an older copy, so the installer has to
    // try this file and fails on it.
    fs::remove(patch_ / "lib/vellomar/lqodbc.so");
    PutStamped(installation_, "lib/vellomar/lqodbc.so", "stamp_2801");
    HWND launcher = OpenLauncher();
    launcher_.stubborn = true;  // it never closes: the wizard moves on after its tries
    AnswerThrough(Folder(), true);
    EXPECT_EQ(install::RunInstaller(), 0);
    // Three messages match the three tries set in SetUp; after them the wizard goes on with the
    // launcher still open.
    EXPECT_EQ(launcher_.closes.size(), 3u);
    EXPECT_TRUE(IsWindow(launcher));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Error");
    EXPECT_EQ(boxes_[0].text, "The Vellomar R9.5 patch installation failed. Contact technical support.");
    // The progress stands at 10 for each file done, so it stays at 50 when the sixth fails.
    EXPECT_EQ(finish_.position, 50);  // five files went through
    EXPECT_EQ(VersionOf("bin/vellomar"), "N9.5.9904.2805");
    EXPECT_EQ(VersionOf("lib/vellomar/lqvorlo.so"), "N9.5.9904.2805");  // before the failed file: updated
    EXPECT_EQ(VersionOf("lib/vellomar/lqodbc.so"), "N9.5.9904.2801");
    EXPECT_EQ(VersionOf("lib/libqengine.so"), "N9.5.9904.2801");  // later in the list: untouched
    // No waiting is needed: after a failure the wizard returns before it comes to the list,
    // although the box was checked.
    EXPECT_FALSE(fs::exists(record_));  // no list of fixes after a failure
}

TEST_F(Wizard, AReadOnlyTargetStopsTheInstallationWithoutAPartialFile)
{
    // Reading stays allowed, so the installed version can still be compared; only the replacement
    // fails.
    fs::permissions(installation_ / "lib/libqengine.so", fs::perms::owner_read);
    AnswerThrough(Folder(), false);
    EXPECT_EQ(install::RunInstaller(), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "The Vellomar R9.5 patch installation failed. Contact technical support.");
    EXPECT_EQ(VersionOf("lib/libqengine.so"), "N9.5.9904.2801");
    EXPECT_EQ(VersionOf("lib/libvlmrexpr.so"), "N9.5.9904.2803");  // after it in the list
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(installation_ / "lib"))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    // Any temporary or partial file left behind would show up as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"libqengine.so", "libvlmrexpr.so", "vellomar"}));
}

TEST_F(Wizard, MainWindowReadsTheDestinationAndKeepsItsPlace)
{
    // The value has to be there before the window is created, as the folder is already expected
    // right after that.
    SetMachineText("Software\\MyCompany\\MyProduct\\UserInfo\\", "DestinationPath", Folder());
    ASSERT_TRUE(install::RegisterMainClass());
    HWND main = install::CreateMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(install::InstallFolder(), Folder());
    char className[64] = {};
    GetClassNameA(main, className, sizeof className);
    EXPECT_STREQ(className, install::kMainClass);
    RECT before{}, after{};
    GetWindowRect(main, &before);
    // The move by 40 and 30 and the new size are both asked for, and the window has to turn both
    // down.
    SetWindowPos(main, nullptr, before.left + 40, before.top + 30, 500, 400, SWP_NOZORDER);
    GetWindowRect(main, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    // The opposite of the current state is asked for, so the check holds whether the window starts
    // shown or hidden.
    const bool visible = IsWindowVisible(main);
    ShowWindow(main, visible ? SW_HIDE : SW_SHOW);
    EXPECT_EQ(IsWindowVisible(main) != FALSE, visible);
    // The wizard it posted itself: cancelled at once, the program ends.
    platform::AnswerDialog(install::kWizardCaption, {DialogStep::Press(IDCANCEL)});
    MSG msg;
    // The posted message waits in the queue until this loop fetches it, so the answer above is
    // registered in time. GetMessageA returns 0 for WM_QUIT, which ends the loop with the exit
    // code in wParam.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    EXPECT_EQ(msg.wParam, 0u);
}

}  // namespace
