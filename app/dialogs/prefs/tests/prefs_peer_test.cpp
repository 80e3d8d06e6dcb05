// The preferences the dialog shows and writes, set and read by crudini in
// the user settings file: View > Display Settings… without a document shows
// what crudini stored, and its OK writes values crudini reads back.
#include "core_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "VLMRES_ids.h"
#include "dialog_kit.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "pref_values.h"
#include "prefs_dialog.h"
#include "str_helpers.h"

using platform::DialogStep;

namespace {

// The first three controls are reached through page 0 and kKeepPosition through page 1, so each id
// must be used with its own page's window.
constexpr int kUnitSystems = 60, kUnits = 61, kDesignGrid = 63, kKeepPosition = 160;

class PrefsPeer : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A skip still runs TearDown but not the test body, so file_ may stay empty without any
        // command being built from it.
        if (std::system("crudini --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "crudini is not installed";
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        MakeMainWindow();
        file_ = root_ + "/config/registry-user.ini";
    }
    void TearDown() override {
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        CoreTest::TearDown();
    }
    // The section and value name the preference `id` is stored under.
    std::string Where(int id) {
        // The single quotes are for the shell and keep the backslashes literal. The double quotes
        // inside them belong to the value's name, because the settings file stores names quoted.
        return "'Software\\Quarn\\Vellomar\\99.0\\" + app::UtilLoadText(IDS_PREFS_KEY) + "' '\"" +
               app::UtilLoadText(id) + "\"'";
    }
    void Write(int id, uint32_t value) {
        char text[32];
        std::snprintf(text, sizeof text, "dword:0x%08x", value);
        const std::string command = "crudini --set " + file_ + " " + Where(id) + " '" + text + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The settings are closed after crudini's edit, otherwise the program could go on
        // answering from what it had loaded earlier.
        app::AppSettingsClose();  // read afresh by the dialog
    }
    std::string Read(int id) {
        app::AppSettingsClose();  // the program's writes reach the file
        // Error output is merged into the result, so a missing value shows up in the failed
        // comparison as crudini's own message.
        const std::string command = "crudini --get " + file_ + " " + Where(id) + " 2>&1";
        std::string text;
        if (FILE* out = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
            ::pclose(out);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    // Must format exactly as Write does, since the comparison is textual: 250 becomes
    // dword:0x000000fa.
    static std::string Dword(uint32_t value) {
        char text[32];
        std::snprintf(text, sizeof text, "dword:0x%08x", value);
        return text;
    }
    // Usable only from a step that runs while the dialog is open, because the pages are taken from
    // the current dialog's state.
    static HWND Page(int index) { return app::PrefsCurrentState()->pages[index]; }

    std::string file_;
};

TEST_F(PrefsPeer, TheDialogShowsWhatCrudiniStoredAndOkWritesWhatCrudiniReads) {
    // Unit choices count from zero, so 2 is the third unit and must come back as combo selection
    // 2.
    const uint16_t stored = app::UnitWordFromChoice(app::kUnitSystemA, 2);
    Write(352, stored);
    Write(585, 1);  // the design grid shown
    Write(369, 250);
    Write(370, 300);
    LRESULT shownSystem = -1, shownUnit = -1;
    bool gridShown = false, positionKept = false;
    // The answers are queued before the command is called, since the command returns only once the
    // dialog has closed. The step therefore writes into locals that are still alive.
    platform::AnswerDialog(
        app::kPrefsTemplate,
        {DialogStep::Run([&](HWND) {
             HWND display = Page(0), general = Page(1);
             const LRESULT at = ::SendDlgItemMessageA(display, kUnitSystems, CB_GETCURSEL, 0, 0);
             // The selected row is only a position; the unit system is the item data attached to
             // that row.
             shownSystem = ::SendDlgItemMessageA(display, kUnitSystems, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
             shownUnit = ::SendDlgItemMessageA(display, kUnits, CB_GETCURSEL, 0, 0);
             gridShown = ::IsDlgButtonChecked(display, kDesignGrid) == BST_CHECKED;
             positionKept = ::IsDlgButtonChecked(general, kKeepPosition) == BST_CHECKED;
             // The fourth unit of the same system; the design grid off; positions forgotten.
             ::SendDlgItemMessageA(display, kUnits, CB_SETCURSEL, 3, 0);
             ::CheckDlgButton(display, kDesignGrid, BST_UNCHECKED);
             ::CheckDlgButton(general, kKeepPosition, BST_UNCHECKED);
         }),
         DialogStep::Press(IDOK)});
    app::AppPreferencesCommand();
    EXPECT_EQ(shownSystem, app::kUnitSystemA);
    EXPECT_EQ(shownUnit, 2);
    EXPECT_TRUE(gridShown);
    EXPECT_TRUE(positionKept);
    EXPECT_EQ(Read(352), Dword(app::UnitWordFromChoice(app::kUnitSystemA, 3)));
    EXPECT_EQ(Read(585), Dword(0));
    // Unchecking the position box replaces 250 and 300 by -9999, which as an unsigned dword reads
    // 0xffffd8f1.
    EXPECT_EQ(Read(369), Dword(static_cast<uint32_t>(-9999)));
    EXPECT_EQ(Read(370), Dword(static_cast<uint32_t>(-9999)));
}

}  // namespace
