// The preferences dialog in the program on a private Xvfb server over
// PEOPLE.DBF: View > Display Settings…, Ctrl+Tab to the next page and
// Ctrl+Shift+Tab back, the unit system chosen by its label's mnemonic and
// one key, Save as Defaults, Cancel; crudini reads the stored unit word from the
// user settings. Then the General page's Folders… sub-dialog, whose working
// folder reaches the settings with Save as Defaults. Without a document, OK
// stores the chosen unit. Each key is sent once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "people_on_xvfb.h"
#include "platform/testing/test_paths.h"

namespace prefs_xvfb {

using namespace platform::testing;
using people_program::kProgramTitle;

class PrefsOnXvfb : public people_program::PeopleOnXvfb {
protected:
    PrefsOnXvfb() : PeopleOnXvfb("prefs", 251) {}
    std::string StoredUnit() { return Stored("Preferences", "MeasurementUnit"); }
    std::string Stored(const std::string& key, const std::string& name) {
        std::string text = Run("crudini --get " + (home / "registry-user.ini").string() +
                               " 'Software\\Quarn\\Vellomar\\99.0\\" + key + "' '\"" + name + "\"'");
        if (text == "<failed>") return "";  // no such value (or no file)
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    void Shot(const char* name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root prefs-xvfb-" + std::string(name) + ".png");
    }
};

TEST_F(PrefsOnXvfb, DisplaySettingsSavedAsDefaultsKeepTheChosenUnitAfterCancel) {
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0) << "the program did not come up";
    EXPECT_EQ(StoredUnit(), "");
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("s"), 0);
    ASSERT_TRUE(x.AwaitFocus("Preferences")) << "the preferences dialog did not come";
    ASSERT_EQ(x.Key("ctrl+Tab"), 0);
    Shot("1-next-page");
    ASSERT_EQ(x.Key("ctrl+shift+Tab"), 0);
    // Without a stored word the second system (Imperial) is shown; Up
    // chooses the first, and with it its first unit (centimetres, "c").
    ASSERT_EQ(x.Key("alt+u"), 0);
    ASSERT_EQ(x.Key("Up"), 0);
    Shot("2-unit");
    // Save as Defaults writes the preferences; Cancel afterwards keeps them.
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle)) << "the dialog did not close";
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(StoredUnit(), "dword:0x00001063") << Run("cat " + (home / "registry-user.ini").string());
}

TEST_F(PrefsOnXvfb, WithoutADocumentOkStoresTheChosenUnit) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM")}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the program did not come up";
    // Started without a document, the start-up dialog comes first.
    ASSERT_TRUE(x.AwaitFocus("Welcome to Vellomar")) << "no start-up dialog";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle));
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("s"), 0);
    ASSERT_TRUE(x.AwaitFocus("Preferences")) << "the preferences dialog did not come";
    ASSERT_EQ(x.Key("alt+u"), 0);
    ASSERT_EQ(x.Key("Up"), 0);
    // Without a view the other page is General; OK applies both.
    ASSERT_EQ(x.Key("ctrl+Tab"), 0);
    Shot("4-general");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle)) << "the dialog did not close";
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(StoredUnit(), "dword:0x00001063") << Run("cat " + (home / "registry-user.ini").string());
}

TEST_F(PrefsOnXvfb, TheFoldersSubDialogsWorkingFolderIsStoredBySaveAsDefaults) {
    DrivenProgram program;
    const ScreenRect pane = StartOnPeople(program);
    ASSERT_GT(pane.width(), 0) << "the program did not come up";
    const std::string work = home.string();
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("s"), 0);
    ASSERT_TRUE(x.AwaitFocus("Preferences")) << "the preferences dialog did not come";
    // With a view: Display, Sort Order, Password, Database, then General.
    for (int page = 0; page < 4; ++page) ASSERT_EQ(x.Key("ctrl+Tab"), 0);
    ASSERT_EQ(x.Key("alt+o"), 0);
    ASSERT_TRUE(x.AwaitFocus("Folders")) << "the folders sub-dialog did not come";
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_EQ(x.Tool({"type", work}), 0);
    Shot("3-folders");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus("Preferences")) << "the folders sub-dialog did not close";
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kProgramTitle)) << "the dialog did not close";
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(Stored("Installation\\LanguageValues", "EN"), "sz:" + work)
        << Run("cat " + (home / "registry-user.ini").string());
}

}  // namespace prefs_xvfb
