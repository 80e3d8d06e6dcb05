// The installer program itself on a private Xvfb server, clicked through by
// xdotool: Next, Next and Finish update an installation from a patch folder
// that holds the program, and the closing message box ends it with 0.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "file_version.h"
#include "install_layout.h"
#include "platform/testing/test_paths.h"
#include "platform/win_dialogs.h"
#include "platform/win_registry.h"
#include "platform/win_user.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kWizard[] = "Product Install";
// The wizard's frame in dialog units: pages of 252 x 218, then the button
// row; Next and Finish share a place.
constexpr double kFrameCx = 252, kFrameCy = 218 + 14 + 14 + 7;
// The point works out to (163, 239) in a frame of 252 x 253, so the click goes to about 65% of the
// width and 94% of the height, whatever size the dialog font gives the window.
constexpr double kNextX = 252 - 7 - 50 - 7 - 25, kNextY = 218 + 14 + 7;

fs::path Stamped(const std::string& name) { return fs::path(test_paths::Path("STAMPED_DIR")) / (name + ".so"); }

// The parent folders come first because copy_file does not make them. An existing target is
// replaced, and a copy that fails throws, which fails the test.
void Put(const fs::path& folder, const std::string& relative, const fs::path& from)
{
    fs::create_directories((folder / relative).parent_path());
    fs::copy_file(from, folder / relative, fs::copy_options::overwrite_existing);
}

bool IsPatchFile(const std::string& relative)
{
    for (const install::PatchFile& f : install::kPatchFiles)
        if (relative == f.path)
            return true;
    return false;
}

class InstallOnXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A machine without Xvfb skips the test, while a missing xdotool next to an installed Xvfb
        // counts as a failure.
        if (!XvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
        // The process id keeps test processes that run at the same time apart; leftovers of an
        // earlier process with the same id are removed next.
        root_ = fs::temp_directory_path() / ("vlmr-install-xvfb-" + std::to_string(getpid()));
        fs::remove_all(root_);
        patch_ = root_ / "patch";
        installation_ = root_ / "Vellomar R9.5";
        MakePatch();
        Put(installation_, install::kMainProgram, Stamped("stamp_2803"));
        Put(installation_, "lib/libqengine.so", Stamped("stamp_2801"));
        // The folder stays empty, so lqpdx.so, which the test expects at 2805 in the end, has to
        // be added and not replaced.
        fs::create_directories(installation_ / "lib/vellomar");
        // The installation folder comes from the registry, as after a set-up.
        setenv("VELLOMAR_CONFIG_DIR", (root_ / "config").c_str(), 1);
        // This process writes the key under the configuration folder set just above; the installer
        // is started with the same folder and finds the value there.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\MyCompany\\MyProduct\\UserInfo", 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string folder = installation_.string() + "/";
        // The size counts the terminating NUL, as a REG_SZ value is stored with it.
        RegSetValueExA(key, "DestinationPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1));
        RegCloseKey(key);
        ASSERT_TRUE(server_.Start(71, "1024x768x24")) << "Xvfb did not start";
        ASSERT_TRUE(x_.Open(server_.Display()));
    }
    void TearDown() override
    {
        std::error_code ignored;
        // TearDown runs even when SetUp skipped or failed early; root_ is still empty then and
        // nothing may be removed.
        if (!root_.empty())
            fs::remove_all(root_, ignored);
    }
    // The patch folder: the program in bin/, the libraries it runs on beside
    // the patch's own files in lib/, and the thirteen files.
    void MakePatch()
    {
        const fs::path program = test_paths::Path("INSTALL_PROGRAM");
        // The program lies in the build's bin/, so two steps up from the file give the build
        // folder.
        const fs::path build = program.parent_path().parent_path();
        Put(patch_, "bin/install", program);
        for (const char* folder : {"lib", "lib/vellomar"}) {
            fs::create_directories(patch_ / folder);
            for (const auto& entry : fs::directory_iterator(build / folder)) {
                const std::string relative = std::string(folder) + "/" + entry.path().filename().string();
                // Patch files must not be linked: the stamped copies made below would be written
                // through the link into the build's own library. The other libraries are only
                // read, so a link is enough.
                if (entry.is_regular_file() && !IsPatchFile(relative))
                    fs::create_symlink(entry.path(), patch_ / relative);
            }
        }
        for (const install::PatchFile& f : install::kPatchFiles) {
            // The lists of fixes are plain text without a stamp; they are told by the start of
            // their path.
            if (std::string(f.path).starts_with(install::kFixesList))
                std::ofstream(patch_ / f.path) << "fixes";
            else
                Put(patch_, f.path, Stamped("stamp_2805"));
        }
    }
    // The screen point of the Next (and Finish) button of the wizard.
    std::optional<std::pair<long, long>> NextButton()
    {
        auto frame = x_.WindowRect(kWizard);
        if (!frame)
            return std::nullopt;
        // Adjusting an empty rectangle leaves just the border widths, negative at the left and
        // top. Taking them off the frame gives the client area, to which the button's share is
        // then applied: a client area of 504 x 506 puts the click 326 to the right and 478 down.
        RECT insets{0, 0, 0, 0};
        AdjustWindowRectEx(&insets, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, FALSE, WS_EX_DLGMODALFRAME);
        const double left = frame->left - insets.left, top = frame->top - insets.top;
        const double cx = frame->right - insets.right - left, cy = frame->bottom - insets.bottom - top;
        return std::make_pair(static_cast<long>(left + cx * kNextX / kFrameCx),
                              static_cast<long>(top + cy * kNextY / kFrameCy));
    }
    // Clicks Next (or Finish) and waits for the wizard to change.
    bool ClickNextAndAwaitChange()
    {
        auto frame = x_.WindowRect(kWizard);
        auto next = NextButton();
        if (!frame || !next)
            return false;
        // The picture is taken before the click, or a fast page change would already be in it.
        const std::vector<uint32_t> before = x_.Grab(*frame);
        if (x_.Click(next->first, next->second) != 0)
            return false;
        // The old rectangle is grabbed again, so both pictures have the same size. More than 200
        // differing pixels count as a new page, and so does a wizard that is gone.
        return Await([&] {
            auto now = x_.WindowRect(kWizard);
            return !now || DifferingPixels(before, x_.Grab(*frame), *frame) > 200;
        });
    }

    // Members are destroyed from the last to the first: the program goes before the X connection,
    // and the connection before the server.
    XvfbServer server_;
    XSide x_;
    DrivenProgram program_;
    fs::path root_, patch_, installation_;
};

TEST_F(InstallOnXvfb, NextNextFinishUpdatesTheInstallation)
{
    // The environment ties the child to the private server and keeps its settings and temporary
    // files under root_, which TearDown removes.
    ASSERT_TRUE(program_.Start({(patch_ / "bin/install").string()},
                               {"DISPLAY=" + server_.Display(), "VELLOMAR_DISPLAY=sdl",
                                "VELLOMAR_CONFIG_DIR=" + (root_ / "config").string(), "TMPDIR=" + root_.string()}));
    ASSERT_TRUE(x_.AwaitFocus(kWizard)) << "the wizard did not come up";
    ASSERT_TRUE(ClickNextAndAwaitChange()) << "Next did not leave the welcome page";
    ASSERT_TRUE(ClickNextAndAwaitChange()) << "Next did not leave the location page";
    // Finish is clicked directly because a message box is awaited after it, not a changed page.
    auto next = NextButton();
    ASSERT_TRUE(next);
    ASSERT_EQ(x_.Click(next->first, next->second), 0);  // Finish
    ASSERT_TRUE(x_.AwaitFocus("Install Complete")) << "no closing message after Finish";
    ASSERT_EQ(x_.Key("Return"), 0);
    EXPECT_EQ(program_.Exit(kXWait), std::optional<int>(0)) << "the program did not end cleanly";
    // The three files cover a program raised from 2803, a library raised from 2801 and a library
    // that was not there before.
    EXPECT_EQ(install::VersionString((installation_ / "bin/vellomar").c_str()), "N9.5.9904.2805");
    EXPECT_EQ(install::VersionString((installation_ / "lib/libqengine.so").c_str()), "N9.5.9904.2805");
    EXPECT_EQ(install::VersionString((installation_ / "lib/vellomar/lqpdx.so").c_str()), "N9.5.9904.2805");
}

}  // namespace
