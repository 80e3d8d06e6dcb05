// The macro chooser through the answer hook over a stand-in macro list:
// the lines with their function keys, the preselected macro, the chosen
// index back, -1 for Cancel and for OK without a selection.
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "dialog_kit.h"
#include "macro_chooser.h"
#include "neighbour_objects.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "VLMRES_ids.h"

namespace {

using platform::DialogStep;

// Drives the macro chooser with no user: the fixture puts this fixed list of three in place of the
// program's macros, platform::AnswerDialog takes the steps to play, and DlgChooseMacro then runs
// the dialog through them and returns an index. The steps have to be given before the call, since
// it returns once the dialog has closed. One test looks at the returned index, the other at what
// the dialog shows while it is open.
class ThreeMacros : public app::MacroServices {
public:
    bool MacListEntry(DocumentRecord*, int index, std::string* name, int* key, uint16_t* flags) override {
        static const char* const names[] = {"Print labels", "Sort by town", "Mail merge"};
        // False for an index outside 0 to 2 marks the end of the list for a caller that counts
        // upwards.
        if (index < 0 || index >= 3) return false;
        *name = names[index];
        *key = index == 1 ? 3 : 0;
        *flags = 0;
        return true;
    }
};

class MacroChooser : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        DlgInstallKit();
        // The whole set is copied and put back with one member changed, so the other services stay
        // as the base fixture left them.
        app::Neighbours n = app::Neighbour();
        n.macros = &macros;
        app::InstallNeighbours(n);
    }
    ThreeMacros macros;
};

TEST_F(MacroChooser, OkGivesTheSelectedMacrosIndex) {
    struct Case {
        const char* name;
        int preselect;
        std::vector<DialogStep> steps;
        int result;
    };
    // LB_SETCURSEL from a program sends no notification, so the selection change is sent by hand
    // for the dialog to learn that nothing is selected.
    auto clear = DialogStep::Run([](HWND d) {
        SendDlgItemMessageA(d, IDC_MACRO_CHOOSER_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_MACRO_CHOOSER_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_MACRO_CHOOSER_LIST)));
    });
    // The last case sends IDOK straight to the dialog instead of pressing the button, because OK
    // is disabled without a selection. Its preselected 1 shows that -1 comes from the cleared
    // selection and not from a missing preselection.
    const std::vector<Case> cases = {
        {"the first is selected at first", -1, {DialogStep::Press(IDOK)}, 0},
        {"a preselected macro", 2, {DialogStep::Press(IDOK)}, 2},
        {"another chosen", -1, {DialogStep::Select(IDC_MACRO_CHOOSER_LIST, 1), DialogStep::Press(IDOK)}, 1},
        {"cancelled", 2, {DialogStep::Press(IDCANCEL)}, -1},
        {"no selection", 1, {clear, DialogStep::Run([](HWND d) { SendMessageA(d, WM_COMMAND, IDOK, 0); })}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AnswerDialog(IDD_MACRO_CHOOSER, c.steps);
        EXPECT_EQ(DlgChooseMacro(nullptr, c.preselect, 1), c.result);
    }
}

TEST_F(MacroChooser, TheListShowsNamesAndKeysAndOkFollowsTheSelection) {
    std::vector<std::string> lines;
    // Starts true, so the test fails if the step that reads the button never runs.
    bool okWithout = true;
    platform::AnswerDialog(IDD_MACRO_CHOOSER,
                           {DialogStep::Run([&](HWND d) {
                                HWND list = GetDlgItem(d, IDC_MACRO_CHOOSER_LIST);
                                for (int k = 0; k < SendMessageA(list, LB_GETCOUNT, 0, 0); ++k) {
                                    char text[80] = {};
                                    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text));
                                    lines.push_back(text);
                                }
                                SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
                                SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_MACRO_CHOOSER_LIST, LBN_SELCHANGE),
                                             reinterpret_cast<LPARAM>(list));
                                okWithout = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
                            }),
                            DialogStep::Press(IDCANCEL)});
    DlgChooseMacro(nullptr, -1, 1);
    // Macro 1 has key 3, shown as a tab and "F3"; key 0 adds nothing to the line.
    EXPECT_EQ(lines, (std::vector<std::string>{"Print labels", "Sort by town\tF3", "Mail merge"}));
    EXPECT_FALSE(okWithout);
}

}  // namespace
