// Preferences and registry values over a fresh settings folder: defaults,
// string holders, oversized and malformed values, companion programs and
// their versions, and the recent-file list.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "platform/keyio.h"
#include "platform/win_registry.h"
#include "str_helpers.h"
#include "string_holder.h"
#include "VLMRES_ids.h"

using namespace app;

namespace {

// Replaces the start of companion programs with a recorder, so a test can check which program
// would run without running it. The recorder answers 33, the lowest result above 32, which counts
// as success.
class PreferencesTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        started.clear();
        // A lambda passed as a plain function pointer cannot capture anything, so the list it
        // fills is a static member and has to be cleared before a test.
        SetProgramStarter([](const char* host) {
            started.push_back(host);
            return 33;
        });
    }
    void TearDown() override {
        SetProgramStarter(nullptr);
        CoreTest::TearDown();
    }
    // Binary mode writes the line ends exactly as given. The stream is a temporary that closes at
    // the end of the statement, so the file is complete when this returns.
    void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // An unset preference reads as an empty string. The buffer is longer than the 260 characters a
    // path can have here.
    std::string Pref(int id) {
        char buffer[300] = {};
        PrefGetString(id, "", buffer, sizeof buffer);
        return buffer;
    }
    // The function returns void because ASSERT_EQ leaves it with a plain return. The stored size
    // counts the terminating zero, as REG_SZ data should: "x" is stored as 2 bytes.
    static void SetMachineText(const std::string& path, const char* name, const std::string& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key), ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
        RegCloseKey(key);
    }
    static std::vector<std::string> started;
};
std::vector<std::string> PreferencesTest::started;

TEST_F(PreferencesTest, ReadsGiveDefaultsUntilWritten) {
    EXPECT_EQ(GetPreference(IDS_PREF_DBASE_LOCKING, 42), 42u);
    EXPECT_EQ(GetPreference(IDS_PREF_DBASE_LOCKING, 42), 42u);
    char buffer[16];
    // The returned length leaves out the terminating zero, so "fallback" gives 8.
    EXPECT_EQ(PrefGetString(IDS_PREF_PARADOX_NET_PATH, "fallback", buffer, sizeof buffer), 8u);
    EXPECT_STREQ(buffer, "fallback");
    ASSERT_TRUE(PrefSetInt(IDS_PREF_PROGRESS_LEFT, 120));
    EXPECT_EQ(GetPreference(IDS_PREF_PROGRESS_LEFT, 0x80000000u), 120u);
    // A value written for the left position must not show up under the top position, which still
    // gives the caller's default.
    EXPECT_EQ(GetPreference(IDS_PREF_PROGRESS_TOP, 0x80000000u), 0x80000000u);
    EXPECT_NE(PrefGetRegistryHandle(), 0u);
}

// A store that does not answer (as after a failed open): every read gives
// the caller's default, every time, and writes fail without effect.
TEST_F(PreferencesTest, ReadsGiveDefaultsWhenTheStoreFailed) {
    // Closes the store behind the preference code, which goes on using the handle it has kept
    // because that is not 0. The second round shows that one failed read does not change the
    // answer of the next.
    KeyIoClose(AppSettingsHandle());
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(GetPreference(IDS_PREF_DBASE_LOCKING, 42), 42u);
        char buffer[16];
        EXPECT_EQ(PrefGetString(IDS_PREF_PARADOX_NET_PATH, "fallback", buffer, sizeof buffer), 8u);
        EXPECT_STREQ(buffer, "fallback");
        AStringHolder holder("kept");
        EXPECT_EQ(PrefReadStringInto(holder, IDS_PREF_PARADOX_NET_PATH, EmptyStringHolder()), 0);
        EXPECT_STREQ(holder.Text(), "kept");
    }
    EXPECT_FALSE(PrefSetInt(IDS_PREF_DBASE_LOCKING, 7));
    EXPECT_EQ(GetPreference(IDS_PREF_DBASE_LOCKING, 42), 42u);
}

// Text longer than the reader's limit is cut, not refused. Of 5000 characters a holder receives
// 260, and a buffer of 32 receives 31 and the terminating zero. The returned length is that of the
// cut text.
TEST_F(PreferencesTest, StringHoldersAndOversizedValues) {
    AStringHolder holder("kept");
    EXPECT_EQ(PrefReadStringInto(holder, IDS_PREF_PARADOX_NET_PATH, EmptyStringHolder()), 0);
    EXPECT_STREQ(holder.Text(), "kept");  // a read of nothing leaves it unchanged
    const std::string huge(5000, 'x');
    ASSERT_TRUE(PrefSetString(IDS_PREF_PARADOX_NET_PATH, huge.c_str()));
    EXPECT_EQ(PrefReadStringInto(holder, IDS_PREF_PARADOX_NET_PATH, EmptyStringHolder()), 260);
    EXPECT_EQ(std::string(holder.Text()), std::string(260, 'x'));
    char small[32];
    EXPECT_EQ(PrefGetString(IDS_PREF_PARADOX_NET_PATH, "", small, sizeof small), 31u);
    EXPECT_EQ(std::string(small), std::string(31, 'x'));
    AStringHolder setting("default");
    EXPECT_EQ(setting.ReadSetting(IDS_PREFS_KEY, IDS_PREF_PARADOX_NET_PATH), 260);

    char user[32];
    // The result tells where the text came from: 0 for the built-in text, 1 for a stored
    // preference.
    EXPECT_EQ(PrefGetStringOrResource(user), 0);
    EXPECT_STREQ(user, "(no name)");
    ASSERT_TRUE(PrefSetString(IDS_PREF_USER_TEXT, "Anna"));
    EXPECT_EQ(PrefGetStringOrResource(user), 1);
    EXPECT_STREQ(user, "Anna");

    // With nothing stored the built-in choice applies, which is not OEM. Storing "oem" turns both
    // answers round.
    EXPECT_TRUE(PrefCharSetIsNotOem());
    EXPECT_FALSE(PrefIsNonDefaultChoice());
    ASSERT_TRUE(PrefSetString(IDS_PREF_NAME_CHARSET, "oem"));
    EXPECT_FALSE(PrefCharSetIsNotOem());
    EXPECT_TRUE(PrefIsNonDefaultChoice());
    // The built-in choice in other letters is still that choice.
    ASSERT_TRUE(PrefSetString(IDS_PREF_NAME_CHARSET, "ansi"));
    EXPECT_FALSE(PrefIsNonDefaultChoice());
}

// A line without '=', a section header without its bracket and an entry without a key must not
// keep the entries after them from being found. Blanks around the key and the value are dropped,
// so "Scheda = C:\scheda.exe " gives the bare path. An entry the section lacks gives the default
// text, here 4 characters long.
TEST_F(PreferencesTest, SharedIniEntriesMalformedOrOversized) {
    WriteFile(root_ + "/config/QUARN.INI",
              "garbage line without equals\n[Other\nTabra=broken section\n[Companions]\n=no key\nPianta=" +
                  std::string(1000, 'p') + "\nScheda = C:\\scheda.exe \n");
    char buffer[261];
    EXPECT_EQ(IniReadSharedString(IDS_INI_COMPANION_SECTION, 9627, "", buffer, sizeof buffer), 260u);
    EXPECT_EQ(std::string(buffer), std::string(260, 'p'));
    EXPECT_GT(IniReadSharedString(IDS_INI_COMPANION_SECTION, 9626, "", buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "C:\\scheda.exe");
    EXPECT_EQ(IniReadSharedString(IDS_INI_COMPANION_SECTION, 9629, "none", buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "none");
}

TEST_F(PreferencesTest, CompanionVersionAndVersionOrder) {
    // The newest version is stored last and a key that is no version number stands between the
    // two, so taking the first key found would give the wrong path.
    SetMachineText("Software\\Quarn\\Pianta\\97.0", "Path", "C:\\pianta97.exe");
    SetMachineText("Software\\Quarn\\Pianta\\abc", "Path", "C:\\bad.exe");
    SetMachineText("Software\\Quarn\\Pianta\\98.0", "Path", "C:\\pianta98.exe");
    char path[261] = {};
    EXPECT_GT(RegReadCompanionPath(9610, path, sizeof path), 0u);
    EXPECT_STREQ(path, "C:\\pianta98.exe");
    EXPECT_EQ(RegReadCompanionPath(9611, path, sizeof path), 0u);  // no product key

    // Values below 50 count 100 more, so 9.0 counts as 109, 1.0 as 101 and 97.0 as 97. With the
    // highest first, that gives 9.0, 1.0, 97.0. A missing minor part counts as zero: "97" equals
    // "97.0".
    std::vector<std::string> versions = {"1.0", "97.0", "9.0"};
    std::sort(versions.begin(), versions.end(),
              [](const std::string& a, const std::string& b) { return CompareVersionText(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(versions, (std::vector<std::string>{"9.0", "1.0", "97.0"}));
    EXPECT_EQ(CompareVersionText("9.5", "98.0"), -1);
    EXPECT_EQ(CompareVersionText("97", "97.0"), 0);

    for (const char* v : {"97.0", "9.5", "12.0"}) SetMachineText(std::string("Software\\Quarn\\Tabra\\") + v, "Path", "x");
    char newest[10];
    RegFindSpreadsheetVersion(newest, sizeof newest);
    EXPECT_STREQ(newest, "12.0");  // 12.0 counts as 112, 9.5 as 109.5
}

TEST_F(PreferencesTest, CompanionStartsWithoutAShell) {
    const std::string folder = root_ + "/Tabra Program";
    std::filesystem::create_directories(folder);
    // The file merely has to exist; the recorder stands in for the start, so its content does not
    // run.
    WriteFile(folder + "/tabra", "#!/bin/sh\n");
    WriteFile(root_ + "/config/QUARN.INI", "[Companions]\nTabra=" + folder + "/tabra /automation\n");
    EXPECT_GT(AppLaunchCompanion(1632), 32);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], folder + "/tabra");  // blanks in the path work, the switch is dropped
    EXPECT_TRUE(shown.empty());

    // "; rm -rf" and the like are never run: only an existing file starts.
    WriteFile(root_ + "/config/QUARN.INI", "[Companions]\nTabra=" + root_ + "/missing; touch " + root_ + "/x\n");
    // The message box opens inside the launch call, so its answer has to be set up beforehand.
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    EXPECT_LE(AppLaunchCompanion(1632), 32);
    // The one entry is still that of the first launch; the failed one added nothing and showed a
    // message with the program's name instead.
    EXPECT_EQ(started.size(), 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, IDS_MSG_COMPANION_NOT_FOUND);
    EXPECT_EQ(shown[0].ArgTexts(), std::vector<std::string>{"text:Tabra spreadsheet"});
}

// The ten slots have consecutive preference ids, slot 1 first. A path already in the list moves to
// the front, and the entries that stood before it move down by one. Adding doc3 thus turns 1, 2,
// 3, 4 into 3, 1, 2, 4 and leaves the later slots alone.
TEST_F(PreferencesTest, RecentFilesShift) {
    auto path = [this](int n) { return root_ + "/doc" + std::to_string(n) + ".vlm"; };
    for (int k = 0; k < 10; ++k) ASSERT_TRUE(PrefSetString(IDS_PREF_RECENT_1 + k, path(k + 1).c_str()));

    AppAddRecentFile(path(3).c_str());  // already in slot 3
    std::vector<std::string> expected = {path(3), path(1), path(2)};
    for (int k = 4; k <= 10; ++k) expected.push_back(path(k));
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Pref(IDS_PREF_RECENT_1 + k), expected[k]) << k;

    AppAddRecentFile(path(11).c_str());  // new: the tenth drops out
    expected.insert(expected.begin(), path(11));
    expected.pop_back();
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Pref(IDS_PREF_RECENT_1 + k), expected[k]) << k;

    AppAddRecentFile((root_ + "/sales.dbf").c_str());  // another extension: unchanged
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Pref(IDS_PREF_RECENT_1 + k), expected[k]) << k;

    // The same file under another spelling of its path is found, not added.
    std::filesystem::create_directories(root_ + "/sub");
    WriteFile(path(5), "x");
    AppAddRecentFile((root_ + "/sub/../doc5.vlm").c_str());
    // The test leaves open which spelling of the path is stored, so it looks for the file name
    // alone. doc5 stood in slot 6, so slots 1 to 5 move down and slot 10 keeps its entry.
    EXPECT_EQ(Pref(IDS_PREF_RECENT_1).find("doc5.vlm") != std::string::npos, true);
    EXPECT_EQ(Pref(IDS_PREF_RECENT_1 + 9), expected[9]);  // nothing dropped
}

TEST_F(PreferencesTest, AppFoldersAndEnvironment) {
    char folder[261];
    UtilGetLanguageFolder(folder);
    const std::string viaModule = folder;
    // With no folder stored, the path is found in another way, but it still has to end in a
    // separator because callers append file names to it. A stored folder without one gets a
    // backslash added.
    EXPECT_TRUE(!viaModule.empty() && (viaModule.back() == '\\' || viaModule.back() == '/'));
    ASSERT_TRUE(RegWriteAppString(IDS_APPKEY_LANGUAGE_FOLDER, "EN", "C:\\lang"));
    UtilGetLanguageFolder(folder);
    EXPECT_STREQ(folder, "C:\\lang\\");
    // The value written here is the one AppGetProgramFolder reads back. A null buffer makes that
    // function return 0.
    ASSERT_TRUE(AppWriteLanguageValue2("C:\\prog"));
    EXPECT_EQ(AppGetProgramFolder(folder), 1);
    EXPECT_STREQ(folder, "C:\\prog\\");
    EXPECT_EQ(AppGetProgramFolder(nullptr), 0);

    setenv("APPCORE_TEST_VALUE", "yes", 1);
    EXPECT_STREQ(EnvGetValue("APPCORE_TEST_VALUE"), "yes");
    // The name asked for is the beginning of the one that is set, so a comparison of the first
    // characters alone would wrongly find it.
    EXPECT_EQ(EnvGetValue("APPCORE_TEST"), nullptr);  // exact name only
    EXPECT_EQ(EnvGetValue("appcore_test_value"), nullptr);
}

}  // namespace
