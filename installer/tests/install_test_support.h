// What the installer's tests share: a fresh settings folder and a headless
// window manager per test, the installer's bundle, a patch folder and an
// installation built from stamped libraries, and message boxes answered
// with their texts kept.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "install_layout.h"
#include "install_state.h"
#include "platform/display.h"
#include "platform/testing/test_paths.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_registry.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"

namespace install_testing {

namespace fs = std::filesystem;

// Maps a stamp's name to its prebuilt library: "stamp_2805" becomes stamp_2805.so in the stamped
// folder.
inline fs::path Stamped(const std::string& name) { return fs::path(test_paths::Path("STAMPED_DIR")) / (name + ".so"); }

// Binary mode keeps every byte, so two libraries can be compared as strings. A file that cannot be
// opened reads as empty text.
inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Makes missing parent folders first and replaces earlier content. The stream is a temporary, so
// the file is written and closed when the statement ends.
inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Overwriting is allowed so that a test can stamp the same path again in a loop.
inline void PutStamped(const fs::path& folder, const std::string& relative, const std::string& stamp)
{
    fs::create_directories((folder / relative).parent_path());
    fs::copy_file(Stamped(stamp), folder / relative, fs::copy_options::overwrite_existing);
}

inline void SetMachineText(const char* key, const char* name, const std::string& value)
{
    HKEY handle = nullptr;
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating NUL, as REG_SZ data should.
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

inline void SetHtmlAssociation()
{
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // A null name sets the key's default value, and 9 is the eight letters of "htmlfile" plus the
    // NUL. HtmlHasAssociation needs only the key, not this value.
    RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("htmlfile"), 9);
    RegCloseKey(handle);
}

struct ShownBox {
    std::string caption, text;
};

// Gives each test its own folder tree and puts the installer's process-wide state back to a known
// start. SetUp makes the root first because the other paths hang from it, and TearDown drops the
// dialog answers and windows before it frees the bundle.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/install-test-XXXXXX";
        // mkdtemp replaces the X's in the string itself, so root_ can be taken from pattern only
        // after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        patch_ = root_ / "patch";
        installation_ = root_ / "Vellomar R9.5";  // a blank in the folder's name
        // The last argument, 1, replaces a value already in the environment, which keeps the tests
        // off the user's own settings.
        setenv("VELLOMAR_CONFIG_DIR", (root_ / "config").c_str(), 1);
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        bundle_ = platform::LoadLanguageBundle(nullptr, "INSTALL", "EN");
        ASSERT_NE(bundle_, nullptr);
        install::SetResources(bundle_);
        // The folder buffer outlives a test, so a path chosen by the one before is cleared here.
        install::SetInstallFolder("");
        // Without this override PatchFolder would work from the place of the test program.
        install::SetPatchFolder(patch_.string());
        platform::ClearDialogAnswers();
        // Records first and presses OK second, so the caption and text are read while the box is
        // still open.
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Run([this](HWND box) {
                                                            char caption[256] = {}, text[1024] = {};
                                                            GetWindowTextA(box, caption, sizeof caption);
                                                            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                                                            boxes_.push_back({caption, text});
                                                        }),
                                                        platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override
    {
        // The recorded answer captures this fixture by pointer, so it must go before the fixture
        // does.
        platform::ClearDialogAnswers();
        platform::ResetWindowManager();
        // An empty folder switches PatchFolder back to the program file's place.
        install::SetPatchFolder("");
        FreeLibrary(bundle_);
        std::error_code ignored;
        // A test may have taken rights away from the root; the owner's are added back so that the
        // tree can be removed. Errors are ignored because cleanup should not decide a test's
        // result.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    // The patch: the two lists of fixes and every other file stamped with
    // the release's version.
    void MakePatch(const std::string& stamp = "stamp_2805")
    {
        for (const install::PatchFile& file : install::kPatchFiles) {
            // The prefix matches both the .txt and the .htm list, which get plain text and so have
            // no version to compare.
            if (std::string(file.path).starts_with(install::kFixesList))
                WriteText(patch_ / file.path, std::string("new fixes ") + file.path);
            else
                PutStamped(patch_, file.path, stamp);
        }
        // Amounts to mode 0755, unlike the 0600 that MakeInstallation sets, so a test can tell
        // whose bits the installed program ended up with.
        fs::permissions(patch_ / install::kMainProgram, fs::perms::owner_all | fs::perms::group_read |
                                                            fs::perms::group_exec | fs::perms::others_read |
                                                            fs::perms::others_exec);
    }
    // An installation of an accepted version, with one plug-in newer than
    // the patch's and one not there at all.
    void MakeInstallation()
    {
        WriteText(installation_ / "VlxFixes.txt", "old fixes");
        // 2803 lies inside the accepted range of 2801 to 2805.
        PutStamped(installation_, install::kMainProgram, "stamp_2803");
        fs::permissions(installation_ / install::kMainProgram, fs::perms::owner_read | fs::perms::owner_write);
        // Against the default 2805 patch, this library and the 2803 one below are older and get
        // replaced.
        PutStamped(installation_, "lib/libqengine.so", "stamp_2801");
        PutStamped(installation_, "lib/libvlmrexpr.so", "stamp_2803");
        // 2806 sorts after 2805, so this file is kept. It also brings lib/vellomar into being, so
        // libraries missing there, such as lqkld.so, are copied in instead of being skipped for
        // want of a folder.
        PutStamped(installation_, "lib/vellomar/lqdbf.so", "stamp_2806");
    }
    // Ends in a separator because the installer appends relative paths directly to its folder.
    std::string Folder() const { return installation_.string() + "/"; }

    fs::path root_, patch_, installation_;
    HMODULE bundle_ = nullptr;
    // Filled by the dialog answer from SetUp, in the order the boxes appear.
    std::vector<ShownBox> boxes_;
};

}  // namespace install_testing
