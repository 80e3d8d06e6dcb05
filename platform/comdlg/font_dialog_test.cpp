// The font dialog, answered through its controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/win_commdlg.h"

namespace {

using platform::DialogStep;
// Runs ChooseFontA with scripted answers and checks the font, size and type it hands back. Each
// test queues its DialogStep list with AnswerDialog before the call, because the dialog is modal
// and the test gets no turn until it ends. The fixture asks the drawing layer for an available
// face and the screen resolution, so expected values follow the environment. Height uses the same
// rounding as the dialog.
constexpr int kFace = 1136, kStyle = 1137, kSize = 1138, kUnderline = 1041;

int CALLBACK FirstFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
    *reinterpret_cast<std::string*>(data) = font->lfFaceName;
    // Returning 0 stops the enumeration, leaving the first face in the string.
    return 0;
}

class FontDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        HDC dc = GetDC(nullptr);
        // Using an enumerated face rather than a fixed name keeps the tests independent of which
        // fonts exist.
        EnumFontsA(dc, nullptr, FirstFace, reinterpret_cast<LPARAM>(&face));
        dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        ASSERT_FALSE(face.empty());
        cf.lStructSize = sizeof cf;
        cf.lpLogFont = &lf;
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        platform::ResetWindowManager();
    }
    // At 96 pixels per inch 14 points give -(1380 / 72) = -19, as in AcceptFont.
    LONG Height(int points) const { return -((points * dpi + 36) / 72); }
    std::string face;
    int dpi = 96;
    LOGFONTA lf{};
    CHOOSEFONTA cf{};
};

TEST_F(FontDialogTest, AnswersGiveTheFont) {
    // The fields after the expected result are compared only when a font was chosen, so refused
    // rows leave them zero.
    struct Case {
        const char* what;
        DWORD flags;
        std::vector<DialogStep> steps;
        BOOL chosen;
        LONG weight;
        BYTE italic, underline;
        int points;
        WORD type;
    };
    std::vector<Case> cases;
    // Style entry 3 combines italic (1) and bold (2), hence both type bits in the expectation.
    cases.push_back({"bold italic 12", CF_EFFECTS,
                     {DialogStep::SetText(kFace, face), DialogStep::Select(kStyle, 3), DialogStep::SetText(kSize, "12"),
                      DialogStep::Check(kUnderline, BST_CHECKED), DialogStep::Press(IDOK)},
                     TRUE, FW_BOLD, 1, 1, 12, SCREEN_FONTTYPE | BOLD_FONTTYPE | ITALIC_FONTTYPE});
    // Size entry 2 is 10, after 8 and 9. The style is left alone and stays regular, and the ticked
    // underline is ignored because CF_EFFECTS is missing.
    cases.push_back({"listed size, effects off", 0,
                     {DialogStep::SetText(kFace, face), DialogStep::Select(kSize, 2), DialogStep::Check(kUnderline, BST_CHECKED),
                      DialogStep::Press(IDOK)},
                     TRUE, FW_NORMAL, 0, 0, 10, SCREEN_FONTTYPE | REGULAR_FONTTYPE});
    // OK is refused here, so no font is chosen; the same happens below when 100 exceeds the
    // maximum of 72.
    cases.push_back({"unknown face refused", CF_FORCEFONTEXIST,
                     {DialogStep::SetText(kFace, "No Such Face"), DialogStep::SetText(kSize, "12"), DialogStep::Press(IDOK)},
                     FALSE, 0, 0, 0, 0, 0});
    cases.push_back({"size out of the limits refused", CF_LIMITSIZE,
                     {DialogStep::SetText(kFace, face), DialogStep::SetText(kSize, "100"), DialogStep::Press(IDOK)},
                     FALSE, 0, 0, 0, 0, 0});
    for (Case& c : cases) {
        platform::AnswerDialog(FORMATDLGORD31, c.steps);
        // The font is cleared on each pass so that a value left by an earlier case cannot satisfy
        // a check.
        lf = LOGFONTA{};
        cf.Flags = c.flags;
        // The limits are filled in for all cases but count only where CF_LIMITSIZE is set.
        cf.nSizeMin = 8;
        cf.nSizeMax = 72;
        cf.iPointSize = 0;
        ASSERT_EQ(ChooseFontA(&cf), c.chosen) << c.what;
        // A refused choice reports no error either, because the dialog did open and its end counts
        // as a cancel.
        EXPECT_EQ(CommDlgExtendedError(), 0u) << c.what;
        if (!c.chosen) continue;
        EXPECT_EQ(std::string(lf.lfFaceName), face) << c.what;
        EXPECT_EQ(lf.lfWeight, c.weight) << c.what;
        EXPECT_EQ(lf.lfItalic, c.italic) << c.what;
        EXPECT_EQ(lf.lfUnderline, c.underline) << c.what;
        EXPECT_EQ(lf.lfHeight, Height(c.points)) << c.what;
        EXPECT_EQ(cf.iPointSize, c.points * 10) << c.what;
        EXPECT_EQ(cf.nFontType, c.type) << c.what;
    }
}

TEST_F(FontDialogTest, StartsFromTheGivenFont) {
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face.c_str());
    // At 96 pixels per inch this stores -19, which the dialog must turn back into 14 points.
    lf.lfHeight = Height(14);
    lf.lfWeight = FW_BOLD;
    lf.lfStrikeOut = 1;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    std::string shownStyle;
    // The step runs while the dialog is open and before OK, so it captures the size text as
    // InitFontDialog set it.
    platform::AnswerDialog(FORMATDLGORD31, {DialogStep::Run([&](HWND d) {
                                               char text[64];
                                               GetDlgItemTextA(d, kSize, text, sizeof text);
                                               shownStyle = text;
                                           }),
                                            DialogStep::Press(IDOK)});
    ASSERT_TRUE(ChooseFontA(&cf));
    EXPECT_EQ(shownStyle, "14");
    // OK is pressed without edits, so the size, weight, strikeout and face must survive a full
    // round trip.
    EXPECT_EQ(cf.iPointSize, 140);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfStrikeOut, 1);
    EXPECT_EQ(std::string(lf.lfFaceName), face);
}

TEST_F(FontDialogTest, Errors) {
    // A minimum above the maximum is rejected before a dialog is created, so no answers are
    // queued.
    cf.Flags = CF_LIMITSIZE;
    cf.nSizeMin = 20;
    cf.nSizeMax = 10;
    EXPECT_FALSE(ChooseFontA(&cf));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CFERR_MAXLESSTHANMIN));
    // The contradictory limits are still in place; the size error is returned because that check
    // comes first.
    cf.lStructSize = 4;
    EXPECT_FALSE(ChooseFontA(&cf));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

}  // namespace
