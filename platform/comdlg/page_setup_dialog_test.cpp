// The page set-up dialog: units, paper, orientation and margins.
#include <cstring>

#include "../gdi/printer_test_support.h"
#include "platform/display.h"
#include "platform/win_commdlg.h"
#include "platform/win_memory.h"
#include "platform/win_profile.h"

namespace {

using platform::DialogStep;
constexpr int kPortrait = 1056, kLandscape = 1057, kPaper = 1137, kPrinter = 1026;
constexpr int kLeft = 1155, kTop = 1156, kRight = 1157, kBottom = 1158;
constexpr int kA4 = 5;  // in the paper list

DEVMODEA ReadMode(HGLOBAL h) {
    DEVMODEA dm{};
    std::memcpy(&dm, GlobalLock(h), sizeof dm);
    GlobalUnlock(h);
    return dm;
}

class PageSetupTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        psd.lStructSize = sizeof psd;
    }
    void TearDown() override {
        if (psd.hDevMode) GlobalFree(psd.hDevMode);
        if (psd.hDevNames) GlobalFree(psd.hDevNames);
        platform::ClearDialogAnswers();
        platform::ResetWindowManager();
        PrinterTest::TearDown();
    }
    std::vector<DialogStep> Margins(const char* left, const char* top, const char* right, const char* bottom) {
        return {DialogStep::SetText(kLeft, left), DialogStep::SetText(kTop, top), DialogStep::SetText(kRight, right),
                DialogStep::SetText(kBottom, bottom)};
    }
    PAGESETUPDLGA psd{};
};

TEST_F(PageSetupTest, UnitsFromFlagsOrLocale) {
    struct Case {
        const char* what;
        DWORD flags;
        const char* measure;  // WIN.INI [intl] iMeasure
        DWORD unit;
        POINT paper;
        LONG margin;
    };
    const Case cases[] = {
        {"inches asked", PSD_INTHOUSANDTHSOFINCHES, "1", PSD_INTHOUSANDTHSOFINCHES, {8500, 11000}, 1000},
        {"millimetres asked", PSD_INHUNDREDTHSOFMILLIMETERS, "1", PSD_INHUNDREDTHSOFMILLIMETERS, {21590, 27940}, 2500},
        {"US locale", 0, "1", PSD_INTHOUSANDTHSOFINCHES, {8500, 11000}, 1000},
        {"metric locale: A4", 0, "0", PSD_INHUNDREDTHSOFMILLIMETERS, {21000, 29700}, 2500},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteProfileStringA("intl", "iMeasure", c.measure));
        PAGESETUPDLGA p{};
        p.lStructSize = sizeof p;
        p.Flags = c.flags | PSD_RETURNDEFAULT;
        ASSERT_TRUE(PageSetupDlgA(&p)) << c.what;
        EXPECT_EQ(p.Flags & (PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS), c.unit) << c.what;
        EXPECT_EQ(p.ptPaperSize.x, c.paper.x) << c.what;
        EXPECT_EQ(p.ptPaperSize.y, c.paper.y) << c.what;
        EXPECT_EQ(p.rtMargin.left, c.margin) << c.what;
        EXPECT_EQ(p.rtMargin.bottom, c.margin) << c.what;
        EXPECT_STREQ(reinterpret_cast<char*>(ReadMode(p.hDevMode).dmDeviceName), "PDF file") << c.what;
        GlobalFree(p.hDevMode);
        GlobalFree(p.hDevNames);
    }
    EXPECT_TRUE(platform::DialogsShown().empty());
}

TEST_F(PageSetupTest, PaperOrientationAndMarginsGoBack) {
    psd.Flags = PSD_INTHOUSANDTHSOFINCHES | PSD_MARGINS;
    psd.rtMargin = RECT{750, 750, 750, 750};
    std::string shownLeft;
    std::vector<DialogStep> steps{DialogStep::Run([&](HWND d) {
                                      char text[16];
                                      GetDlgItemTextA(d, kLeft, text, sizeof text);
                                      shownLeft = text;
                                  }),
                                  DialogStep::Select(kPaper, kA4), DialogStep::Press(kLandscape)};
    for (auto& s : Margins("0.5", "0,25", "1", "2")) steps.push_back(s);
    steps.push_back(DialogStep::Press(IDOK));
    platform::AnswerDialog(PAGESETUPDLGORD, steps);
    ASSERT_TRUE(PageSetupDlgA(&psd));
    EXPECT_EQ(shownLeft, "0.75");
    EXPECT_EQ(psd.rtMargin.left, 500);
    EXPECT_EQ(psd.rtMargin.top, 250);
    EXPECT_EQ(psd.rtMargin.right, 1000);
    EXPECT_EQ(psd.rtMargin.bottom, 2000);
    EXPECT_EQ(psd.ptPaperSize.x, 11693) << "A4 across, in thousandths of an inch";
    EXPECT_EQ(psd.ptPaperSize.y, 8268);
    DEVMODEA dm = ReadMode(psd.hDevMode);
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);

    // The printer button's set-up dialog changes the printer behind the page.
    InstallFakeCups({"office-laser"});
    platform::AnswerDialog(PRNSETUPDLGORD, {DialogStep::Select(1136, 1), DialogStep::Press(kPortrait), DialogStep::Press(IDOK)});
    platform::AnswerDialog(PAGESETUPDLGORD, {DialogStep::Press(kPrinter), DialogStep::Press(IDOK)});
    ASSERT_TRUE(PageSetupDlgA(&psd));
    dm = ReadMode(psd.hDevMode);
    EXPECT_STREQ(reinterpret_cast<char*>(dm.dmDeviceName), "office-laser");
    EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(psd.ptPaperSize.x, 8268);
}

TEST_F(PageSetupTest, MarginsThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        std::vector<DialogStep> margins;
    };
    const Case cases[] = {
        {"wider than the paper", Margins("5", "1", "4", "1")},
        {"below the minimum", Margins("0.1", "1", "1", "1")},
        {"not a number", Margins("one", "1", "1", "1")},
        {"negative", Margins("-1", "1", "1", "1")},
    };
    for (const Case& c : cases) {
        int warnings = 0;
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([&](HWND) { ++warnings; }), DialogStep::Press(IDOK)});
        std::vector<DialogStep> steps = c.margins;
        steps.push_back(DialogStep::Press(IDOK));
        platform::AnswerDialog(PAGESETUPDLGORD, steps);
        psd.Flags = PSD_INTHOUSANDTHSOFINCHES | PSD_MINMARGINS;
        psd.rtMinMargin = RECT{250, 250, 250, 250};
        EXPECT_FALSE(PageSetupDlgA(&psd)) << c.what;
        EXPECT_EQ(warnings, 1) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), 0u) << c.what;
    }
}

UINT_PTR CALLBACK Hook(HWND dialog, UINT message, WPARAM, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* psd = reinterpret_cast<PAGESETUPDLGA*>(lp);
        *reinterpret_cast<HWND*>(psd->lCustData) = dialog;
    }
    return 0;
}

TEST_F(PageSetupTest, HookAndDisabledParts) {
    HWND seen = nullptr;
    psd.Flags = PSD_ENABLEPAGESETUPHOOK | PSD_DISABLEORIENTATION | PSD_DISABLEMARGINS;
    psd.lpfnPageSetupHook = Hook;
    psd.lCustData = reinterpret_cast<LPARAM>(&seen);
    HWND dialog = nullptr;
    bool orientationEnabled = true, marginsEnabled = true;
    platform::AnswerDialog(PAGESETUPDLGORD, {DialogStep::Run([&](HWND d) {
                                                 dialog = d;
                                                 orientationEnabled = IsWindowEnabled(GetDlgItem(d, kLandscape));
                                                 marginsEnabled = IsWindowEnabled(GetDlgItem(d, kLeft));
                                             }),
                                             DialogStep::Press(IDOK)});
    ASSERT_TRUE(PageSetupDlgA(&psd));
    EXPECT_EQ(seen, dialog);
    EXPECT_FALSE(orientationEnabled);
    EXPECT_FALSE(marginsEnabled);

    PAGESETUPDLGA bad = psd;
    bad.lpfnPageSetupHook = nullptr;
    EXPECT_FALSE(PageSetupDlgA(&bad));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_NOHOOK));
    bad = psd;
    bad.Flags = PSD_RETURNDEFAULT;
    EXPECT_FALSE(PageSetupDlgA(&bad)) << "defaults need empty handles";
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_RETDEFFAILURE));
}

}  // namespace
