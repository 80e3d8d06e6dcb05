// The driver's settings with their defaults and clamps, and the setup dialog
// driven by the scripted answers; stored values read back with crudini.
#include <array>
#include <cstdio>
#include <fstream>

#include "LQVR_ids.h"
#include "driver_fixture.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "vorlo_settings.h"

namespace {

using namespace lqvorlo;
using platform::DialogStep;

// Checks the settings through the driver's own read and write calls, and the setup dialog through
// what it leaves on disk. A dialog test presets the values, queues its scripted answers, runs
// Configure and then reads the result from the settings file with a separate tool, so a fault
// shared by the driver's reader and writer would still show. The answers must be queued before
// Configure runs. Shell supplies the tool's output with trailing line ends removed, or an empty
// string if the command cannot be started.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 256> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

constexpr char kSection[] = "Software\\Quarn\\Vellomar\\99.0\\Vorlo";

class SettingsTest : public DriverTest {
protected:
    // The base fixture goes first. The settings handle must be open after DBInfo, because without
    // it reads give back the caller's default and writes return false.
    void SetUp() override {
        DriverTest::SetUp();
        uint32_t number = 1;
        ASSERT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), 0);
        ASSERT_NE(Globals().state->settings, 0u);
    }
    // Answers a test left unused are dropped, so they cannot reach the next test's dialog.
    void TearDown() override {
        platform::ClearDialogAnswers();
        DriverTest::TearDown();
    }
    // The tree file holding the driver's section, found by its header.
    static std::string TreeFile() {
        // The whole line must equal the bracketed section name; the first file with such a line
        // wins, and an empty path means there is none.
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder_)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path());
            std::string line;
            while (std::getline(in, line))
                if (line == std::string("[") + kSection + "]") return e.path().string();
        }
        return {};
    }
    // A value as crudini reads it from the file, quotes and kind removed.
    static std::string Stored(const char* name) {
        const std::string file = TreeFile();
        if (file.empty()) return "<no file>";
        // The value names carry double quotes in the file, so these are passed inside the shell's
        // single quotes. Error output is discarded, so a missing value reads as an empty string.
        std::string v = Shell("crudini --get '" + file + "' '" + kSection + "' '\"" + name + "\"' 2>/dev/null");
        // Numbers are stored in hexadecimal and compared as decimal text: "dword:000000fe" becomes
        // "254".
        if (v.rfind("dword:", 0) == 0) return std::to_string(std::stoul(v.substr(6), nullptr, 16));
        // The outer quotes must go before the kind is looked for, since the prefix sits inside
        // them: "sz:b;a" in quotes becomes b;a.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("sz:", 0) == 0) v = v.substr(3);
        return v;
    }
    static void Preset(const std::string& servers, uint32_t hidden, uint32_t never, uint32_t memo, uint32_t cacheAuto,
                       uint32_t cache) {
        WriteSettingText(kSettingServerList, servers);
        WriteSettingNumber(kSettingShowHiddenViews, hidden);
        WriteSettingNumber(kSettingNeverCreateViews, never);
        WriteSettingNumber(kSettingOpenTextAsMemo, memo);
        WriteSettingNumber(kSettingIntelliCacheAuto, cacheAuto);
        WriteSettingNumber(kSettingIntelliCache, cache);
    }
    // Configure with the dialog answered; returns what Configure returned.
    static int ConfigureAnswering(std::vector<DialogStep> steps) {
        platform::AnswerDialog(IDD_VR_SETUP, std::move(steps));
        return Configure(0, 0, 0, 0);
    }
};

TEST_F(SettingsTest, DefaultsClampsAndOverlongTexts) {
    EXPECT_EQ(ReadSettingNumber(kSettingComputedFieldsReadOnly, 1), 1u);
    EXPECT_EQ(ReadSettingText(kSettingThunkDllList, ""), "");
    EXPECT_EQ(TableFlagsFromSettings(), 0);
    // A stored 0 counts as unset and gives 100, while anything above 254 is held at 254. The pairs
    // 254 and 255 sit on either side of that limit.
    struct Width {
        uint32_t stored;
        uint16_t width;
    } widths[] = {{0, 100}, {1, 1}, {254, 254}, {255, 254}, {300, 254}};
    EXPECT_EQ(TextFieldWidth(), 100);
    for (const Width& w : widths) {
        WriteSettingNumber(kSettingTextFieldWidth, w.stored);
        EXPECT_EQ(TextFieldWidth(), w.width) << w.stored;
    }
    // Both settings move away from their defaults, taking the flags from 0 to 0x0110. The 5 shows
    // that the memo setting need not be exactly 1 to count as on.
    WriteSettingNumber(kSettingComputedFieldsReadOnly, 0);
    WriteSettingNumber(kSettingOpenTextAsMemo, 5);
    EXPECT_EQ(TableFlagsFromSettings(), 0x0110);
    // A text longer than its buffer is refused, not cut.
    WriteSettingText(kSettingThunkDllList, std::string(300, 'x'));
    EXPECT_EQ(ReadSettingText(kSettingThunkDllList, "dflt"), "dflt");
    // 255 characters is the longest text tried that still comes back whole.
    WriteSettingText(kSettingThunkDllList, std::string(255, 'x'));
    EXPECT_EQ(ReadSettingText(kSettingThunkDllList, "").size(), 255u);
    WriteSettingText(kSettingThunkDllList, "");

    // The loop last stored 300, so reading 100 after the close shows that the default was used and
    // not the stored number.
    CloseSettings();
    EXPECT_EQ(ReadSettingNumber(kSettingTextFieldWidth, 100), 100u);  // no handle: defaults
    EXPECT_FALSE(WriteSettingNumber(kSettingTextFieldWidth, 5));
}

// The one value preset to 0 among the ones shows that each control is loaded and saved on its own.
TEST_F(SettingsTest, OkUntouchedStoresWhatWasRead) {
    Preset("b;a", 1, 0, 1, 1, 1);
    EXPECT_EQ(ConfigureAnswering({DialogStep::Press(IDOK)}), -1);  // then the servers of type 0: none
    EXPECT_EQ(Stored(kSettingServerList), "b;a");
    EXPECT_EQ(Stored(kSettingShowHiddenViews), "1");
    EXPECT_EQ(Stored(kSettingNeverCreateViews), "0");
    EXPECT_EQ(Stored(kSettingOpenTextAsMemo), "1");
    EXPECT_EQ(Stored(kSettingIntelliCacheAuto), "1");
    EXPECT_EQ(Stored(kSettingIntelliCache), "1");
}

TEST_F(SettingsTest, AddingAServerKeepsNamesUniqueWithoutRegardToCase) {
    Preset("b;a", 0, 0, 0, 0, 0);
    // "A" meets the existing "a" and adds nothing, and the earlier spelling stays. The names are
    // stored in descending order, which puts Harbour first.
    ConfigureAnswering({DialogStep::SetText(IDC_VR_SERVER_EDIT, "A"), DialogStep::Press(IDC_VR_ADD),
                        DialogStep::SetText(IDC_VR_SERVER_EDIT, "Harbour"), DialogStep::Press(IDC_VR_ADD),
                        DialogStep::Check(IDC_VR_NEVER_CREATE, BST_CHECKED), DialogStep::Press(IDOK)});
    EXPECT_EQ(Stored(kSettingServerList), "Harbour;b;a");
    EXPECT_EQ(Stored(kSettingNeverCreateViews), "1");
    EXPECT_EQ(Stored(kSettingIntelliCache), "0");
}

TEST_F(SettingsTest, RemovingAndTheEditFollowingTheList) {
    Preset("gamma;beta;alpha", 0, 0, 0, 0, 0);
    ConfigureAnswering({DialogStep::Run([](HWND d) {
                            // Typing a prefix selects the entry and allows Remove.
                            SetDlgItemTextA(d, IDC_VR_SERVER_EDIT, "be");
                            // The change notice is sent by hand so that the dialog has handled the
                            // new text before the checks below.
                            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_VR_SERVER_EDIT, EN_CHANGE),
                                         reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_VR_SERVER_EDIT)));
                            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_VR_REMOVE)));
                            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_VR_ADD)));
                            EXPECT_EQ(SendDlgItemMessageA(d, IDC_VR_SERVER_LIST, LB_GETCURSEL, 0, 0), 1);
                        }),
                        DialogStep::Press(IDC_VR_REMOVE), DialogStep::Press(IDOK)});
    // Remove took the selected entry, beta, although the edit held only "be".
    EXPECT_EQ(Stored(kSettingServerList), "gamma;alpha");
}

TEST_F(SettingsTest, LongServerListsKeepTheWholeNamesThatFitFromTheEnd) {
    std::string names;
    for (char c : {'a', 'b', 'c', 'd'}) names += (names.empty() ? "" : ";") + std::string(60, c);
    Preset(names, 0, 0, 0, 0, 0);  // 243 characters
    // Five names of 60 with four separators make 304 characters, over the limit of 255. Counting
    // back from z, four names with three separators make 243, so a is dropped whole.
    ConfigureAnswering({DialogStep::SetText(IDC_VR_SERVER_EDIT, std::string(60, 'z')), DialogStep::Press(IDC_VR_ADD),
                        DialogStep::Press(IDOK)});
    const std::string stored = Stored(kSettingServerList);
    EXPECT_LE(stored.size(), 255u);
    EXPECT_EQ(stored, std::string(60, 'z') + ";" + std::string(60, 'd') + ";" + std::string(60, 'c') + ";" +
                          std::string(60, 'b'));
}

TEST_F(SettingsTest, CacheChoicesAndCancel) {
    Preset("", 0, 0, 0, 1, 1);
    // Choosing automatic stores 2 for the first value and must not touch the second.
    ConfigureAnswering({DialogStep::Press(IDC_VR_CACHE_AUTO), DialogStep::Press(IDOK)});
    EXPECT_EQ(Stored(kSettingIntelliCacheAuto), "2");
    EXPECT_EQ(Stored(kSettingIntelliCache), "1");  // left as it was
    // This run starts from the 2 and 1 stored above. Choosing off writes both values, 1 and 0.
    ConfigureAnswering({DialogStep::Run([](HWND d) { CheckRadioButton(d, IDC_VR_CACHE_AUTO, IDC_VR_CACHE_ON, IDC_VR_CACHE_OFF); }),
                        DialogStep::Press(IDOK)});
    EXPECT_EQ(Stored(kSettingIntelliCacheAuto), "1");
    EXPECT_EQ(Stored(kSettingIntelliCache), "0");
    // The box is ticked before Cancel, so the 0 still stored proves that Cancel discards the
    // change.
    ConfigureAnswering({DialogStep::Check(IDC_VR_SHOW_HIDDEN, BST_CHECKED), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(Stored(kSettingShowHiddenViews), "0");
}

}  // namespace
