// The colour dialog, answered through its controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/display.h"
#include "platform/win_commdlg.h"
#include "platform/win_gdi.h"

namespace {

using platform::DialogStep;

// Runs ChooseColorA against a headless display and checks the returned colour, the custom slots
// and the error code. Steps are queued with AnswerDialog before the call, because the modal dialog
// doesn't return until it has ended. The fixture prepares a valid structure for the tests to
// alter, and TearDown clears the answers and the window manager so nothing carries over to the
// next test.
class ColorDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        cc.lStructSize = sizeof cc;
        cc.lpCustColors = custom;
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        platform::ResetWindowManager();
    }
    COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
};

TEST_F(ColorDialogTest, AnswersGiveTheColour) {
    struct Case {
        const char* what;
        DWORD flags;
        COLORREF initial;
        std::vector<DialogStep> steps;
        BOOL chosen;
        COLORREF result;
    };
    std::vector<Case> cases;
    cases.push_back({"initial kept", CC_RGBINIT, RGB(1, 2, 3), {DialogStep::Press(IDOK)}, TRUE, RGB(1, 2, 3)});
    // Row 9, counted from 0, is Red in the basic list.
    cases.push_back({"basic colour", CC_RGBINIT, RGB(1, 2, 3), {DialogStep::Select(COLOR_BASIC_LIST, 9), DialogStep::Press(IDOK)}, TRUE, RGB(255, 0, 0)});
    // Without CC_RGBINIT the initial colour is ignored, and the typed 300 is clamped to 255.
    cases.push_back({"typed parts", 0, RGB(9, 9, 9),
                     {DialogStep::SetText(COLOR_RED, "10"), DialogStep::SetText(COLOR_GREEN, "300"),
                      DialogStep::SetText(COLOR_BLUE, "30"), DialogStep::Press(IDOK)}, TRUE, RGB(10, 255, 30)});
    // Red was picked before Cancel, yet rgbResult must keep its initial value.
    cases.push_back({"cancelled", CC_RGBINIT, RGB(1, 2, 3), {DialogStep::Select(COLOR_BASIC_LIST, 9), DialogStep::Press(IDCANCEL)}, FALSE, RGB(1, 2, 3)});
    for (Case& c : cases) {
        platform::AnswerDialog(COLORDLGORD, c.steps);
        cc.Flags = c.flags;
        cc.rgbResult = c.initial;
        EXPECT_EQ(ChooseColorA(&cc), c.chosen) << c.what;
        EXPECT_EQ(cc.rgbResult, c.result) << c.what;
        // Holds for the cancelled case too: cancelling is not an error.
        EXPECT_EQ(CommDlgExtendedError(), 0u) << c.what;
    }
}

TEST_F(ColorDialogTest, AddingStoresCustomColoursInTurn) {
    custom[5] = RGB(7, 8, 9);
    // Rows 12 and 11 are Blue and Yellow, which land in slots 0 and 1. Slot 5 is then picked to
    // show that a stored colour can be the result.
    platform::AnswerDialog(COLORDLGORD, {DialogStep::Select(COLOR_BASIC_LIST, 12), DialogStep::Press(COLOR_ADD),
                                         DialogStep::Select(COLOR_BASIC_LIST, 11), DialogStep::Press(COLOR_ADD),
                                         DialogStep::Select(COLOR_CUSTOM_LIST, 5), DialogStep::Press(IDOK)});
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(custom[0], RGB(0, 0, 255));
    EXPECT_EQ(custom[1], RGB(255, 255, 0));
    EXPECT_EQ(cc.rgbResult, RGB(7, 8, 9));
}

TEST_F(ColorDialogTest, Errors) {
    cc.lStructSize = 4;
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    // Made valid again, since the size is checked first and would hide the missing custom colours.
    cc.lStructSize = sizeof cc;
    cc.lpCustColors = nullptr;
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}

}  // namespace
