// The page set-up dialog: units, paper, orientation and margins.
#include <cstring>

#include "../gdi/printer_test_support.h"
#include "platform/display.h"
#include "platform/win_commdlg.h"
#include "platform/win_memory.h"
#include "platform/win_profile.h"

namespace {

using platform::DialogStep;
// Control ids the scripted steps address. They must agree with the dialog templates, or a step
// reaches the wrong control or none.
constexpr int kSetupPortrait = 1056, kSetupLandscape = 1057, kSetupPaper = 1137, kSetupPrinter = 1026;
constexpr int kLeft = 1155, kTop = 1156, kRight = 1157, kBottom = 1158;
// A position in the combo rather than a paper code. It follows the order in which PapersOf lists
// the printer's papers, so a change to that list moves it.
constexpr int kA4 = 5;  // in the paper list

// Copies the mode out, so the block is unlocked again before the test looks at it. The handle must
// not be null.
DEVMODEA SetupReadMode(HGLOBAL h) {
    DEVMODEA dm{};
    std::memcpy(&dm, GlobalLock(h), sizeof dm);
    GlobalUnlock(h);
    return dm;
}

// Gives each test a zeroed request with a valid size, a headless display and the printer set-up of
// PrinterTest.
class PageSetupTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        // A display without a screen; SampleInk later reads the drawn pixels back from it.
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        psd.lStructSize = sizeof psd;
    }
    void TearDown() override {
        // The blocks WriteChoice makes belong to the caller, here the test, and are still set
        // after a successful call. After a cancel the handles may be null, hence the checks.
        if (psd.hDevMode) GlobalFree(psd.hDevMode);
        if (psd.hDevNames) GlobalFree(psd.hDevNames);
        // Drops scripted answers a test did not use, so they cannot answer a dialog of the next
        // test.
        platform::ClearDialogAnswers();
        platform::ResetWindowManager();
        PrinterTest::TearDown();
    }
    // Steps that type all four margins, as text, so that ParseMargin is exercised along with the
    // limits.
    std::vector<DialogStep> Margins(const char* left, const char* top, const char* right, const char* bottom) {
        return {DialogStep::SetText(kLeft, left), DialogStep::SetText(kTop, top), DialogStep::SetText(kRight, right),
                DialogStep::SetText(kBottom, bottom)};
    }
    PAGESETUPDLGA psd{};
};

// Unit and paper are separate matters. With measure "1" and millimetres asked, the paper is still
// Letter, 21590 by 27940; with measure "0" and no flag, the unit is metric and the expected
// default paper is A4.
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
        // A new structure for each case: PSD_RETURNDEFAULT refuses handles left from the case
        // before, and the unit flags are rewritten by the call.
        PAGESETUPDLGA p{};
        p.lStructSize = sizeof p;
        p.Flags = c.flags | PSD_RETURNDEFAULT;
        ASSERT_TRUE(PageSetupDlgA(&p)) << c.what;
        EXPECT_EQ(p.Flags & (PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS), c.unit) << c.what;
        EXPECT_EQ(p.ptPaperSize.x, c.paper.x) << c.what;
        EXPECT_EQ(p.ptPaperSize.y, c.paper.y) << c.what;
        EXPECT_EQ(p.rtMargin.left, c.margin) << c.what;
        EXPECT_EQ(p.rtMargin.bottom, c.margin) << c.what;
        EXPECT_STREQ(reinterpret_cast<char*>(SetupReadMode(p.hDevMode).dmDeviceName), "PDF file") << c.what;
        // This local request is out of TearDown's reach, so its blocks are freed here.
        GlobalFree(p.hDevMode);
        GlobalFree(p.hDevNames);
    }
    // PSD_RETURNDEFAULT must answer without opening a dialog in any of the cases.
    EXPECT_TRUE(platform::DialogsShown().empty());
}

// Follows one request through two calls. The first changes paper, orientation and margins; the
// second starts from the blocks the first gave back and changes the printer.
TEST_F(PageSetupTest, PaperOrientationAndMarginsGoBack) {
    psd.Flags = PSD_INTHOUSANDTHSOFINCHES | PSD_MARGINS;
    psd.rtMargin = RECT{750, 750, 750, 750};
    std::string shownLeft;
    // Has to be the first step: it reads the caller's 750 as shown, before the typed margins
    // replace it.
    std::vector<DialogStep> steps{DialogStep::Run([&](HWND d) {
                                      char text[16];
                                      GetDlgItemTextA(d, kLeft, text, sizeof text);
                                      shownLeft = text;
                                  }),
                                  DialogStep::Select(kSetupPaper, kA4), DialogStep::Press(kSetupLandscape)};
    // "0,25" covers the decimal comma and should come back as 250. The margins fit landscape A4:
    // 500 + 1000 across 11693 and 250 + 2000 down 8268.
    for (auto& s : Margins("0.5", "0,25", "1", "2")) steps.push_back(s);
    steps.push_back(DialogStep::Press(IDOK));
    platform::AnswerDialog(PAGESETUPDLGORD, steps);
    ASSERT_TRUE(PageSetupDlgA(&psd));
    EXPECT_EQ(shownLeft, "0.75");
    EXPECT_EQ(psd.rtMargin.left, 500);
    EXPECT_EQ(psd.rtMargin.top, 250);
    EXPECT_EQ(psd.rtMargin.right, 1000);
    EXPECT_EQ(psd.rtMargin.bottom, 2000);
    // The long side is 2970 tenths of a millimetre, and 2970 * 1000 / 254 = 11692.9 rounds to
    // 11693. It stands in x because landscape swaps the sides.
    EXPECT_EQ(psd.ptPaperSize.x, 11693) << "A4 across, in thousandths of an inch";
    EXPECT_EQ(psd.ptPaperSize.y, 8268);
    DEVMODEA dm = SetupReadMode(psd.hDevMode);
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);

    // The printer button's set-up dialog changes the printer behind the page.
    InstallFakeCups({"office-laser"});
    // Both answers are set before the call, since the printer dialog opens from inside the page
    // dialog. It picks the second printer and turns the page back to portrait.
    platform::AnswerDialog(PRNSETUPDLGORD, {DialogStep::Select(1136, 1), DialogStep::Press(kSetupPortrait), DialogStep::Press(IDOK)});
    platform::AnswerDialog(PAGESETUPDLGORD, {DialogStep::Press(kSetupPrinter), DialogStep::Press(IDOK)});
    ASSERT_TRUE(PageSetupDlgA(&psd));
    dm = SetupReadMode(psd.hDevMode);
    EXPECT_STREQ(reinterpret_cast<char*>(dm.dmDeviceName), "office-laser");
    EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
    // A4 was chosen in the first call, so it must survive both the trip through the device mode
    // and the change of printer.
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
    // The returned size follows the orientation picked in the nested dialog: the short side, 2100
    // tenths of a millimetre or 8268, is across again.
    EXPECT_EQ(psd.ptPaperSize.x, 8268);
}

// Each case breaks one rule of AcceptPageSetup: 5000 + 4000 exceeds the 8500 of Letter, 100 is
// under the minimum of 250, "one" is no number, and -1 is below zero.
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
        // Counts the warning boxes and closes each with OK; one refused press must give exactly
        // one.
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([&](HWND) { ++warnings; }), DialogStep::Press(IDOK)});
        std::vector<DialogStep> steps = c.margins;
        steps.push_back(DialogStep::Press(IDOK));
        platform::AnswerDialog(PAGESETUPDLGORD, steps);
        // Set again in each pass. Without PSD_MARGINS the call starts from one-inch margins, so
        // typed values from the previous case do not carry over.
        psd.Flags = PSD_INTHOUSANDTHSOFINCHES | PSD_MINMARGINS;
        psd.rtMinMargin = RECT{250, 250, 250, 250};
        // The refused OK leaves the dialog without an IDOK result, so the call returns FALSE. The
        // error stays 0 because the dialog did open, which ps.created records.
        EXPECT_FALSE(PageSetupDlgA(&psd)) << c.what;
        EXPECT_EQ(warnings, 1) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), 0u) << c.what;
    }
}

// On WM_INITDIALOG lParam is the caller's structure, and its lCustData points to the HWND to fill.
// Returning 0 lets the dialog go on handling its messages.
UINT_PTR CALLBACK PageSetupHook(HWND dialog, UINT message, WPARAM, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* psd = reinterpret_cast<PAGESETUPDLGA*>(lp);
        *reinterpret_cast<HWND*>(psd->lCustData) = dialog;
    }
    return 0;
}

// Checks that the hook sees the same window as the script, and that OK still works with margins
// and orientation disabled, as AcceptPageSetup reads disabled edits too.
TEST_F(PageSetupTest, HookAndDisabledParts) {
    HWND seen = nullptr;
    psd.Flags = PSD_ENABLEPAGESETUPHOOK | PSD_DISABLEORIENTATION | PSD_DISABLEMARGINS;
    psd.lpfnPageSetupHook = PageSetupHook;
    psd.lCustData = reinterpret_cast<LPARAM>(&seen);
    HWND dialog = nullptr;
    bool orientationEnabled = true, marginsEnabled = true;
    platform::AnswerDialog(PAGESETUPDLGORD, {DialogStep::Run([&](HWND d) {
                                                 dialog = d;
                                                 orientationEnabled = IsWindowEnabled(GetDlgItem(d, kSetupLandscape));
                                                 marginsEnabled = IsWindowEnabled(GetDlgItem(d, kLeft));
                                             }),
                                             DialogStep::Press(IDOK)});
    ASSERT_TRUE(PageSetupDlgA(&psd));
    EXPECT_EQ(seen, dialog);
    EXPECT_FALSE(orientationEnabled);
    EXPECT_FALSE(marginsEnabled);

    // Copies the request after a successful call, so its handles are filled. They stay owned by
    // `psd`; `bad` must not free them.
    PAGESETUPDLGA bad = psd;
    bad.lpfnPageSetupHook = nullptr;
    EXPECT_FALSE(PageSetupDlgA(&bad));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_NOHOOK));
    bad = psd;
    // The filled handles together with this flag are the error under test. The flags are replaced
    // as a whole, so no hook or template check can fail first.
    bad.Flags = PSD_RETURNDEFAULT;
    EXPECT_FALSE(PageSetupDlgA(&bad)) << "defaults need empty handles";
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_RETDEFFAILURE));
}

// What the page-paint hook is told while the sample page is drawn.
struct PaintCall {
    UINT message;
    WPARAM wp;
    RECT rect;
};
// Collects what one sample page reports. It also steers the hook, which answers TRUE to one chosen
// message.
struct PaintLog {
    std::vector<PaintCall> calls;
    // 0 chooses none, because PaintHook handles no message below WM_PSD_PAGESETUPDLG.
    UINT answerTrue = 0;  // the message the hook answers TRUE
};
// The way PaintHook finds the log, as its arguments carry no pointer to it. Tests set it before
// the dialog and clear it before their local log goes out of scope.
PaintLog* paintLog = nullptr;

UINT_PTR CALLBACK PaintHook(HWND, UINT message, WPARAM wp, LPARAM lp) {
    // Relies on the paint messages being one unbroken range, from WM_PSD_PAGESETUPDLG to
    // WM_PSD_YAFULLPAGERECT.
    if (!paintLog || message < WM_PSD_PAGESETUPDLG || message > WM_PSD_YAFULLPAGERECT) return 0;
    RECT r{};
    // The first message carries no rectangle in lParam and must not be read as one; the others
    // point to a RECT, copied here because the log outlives the call.
    if (message != WM_PSD_PAGESETUPDLG) r = *reinterpret_cast<RECT*>(lp);
    // wParam is kept for the first message alone and logged as 0 for the rest.
    paintLog->calls.push_back({message, message == WM_PSD_PAGESETUPDLG ? wp : 0, r});
    return message == paintLog->answerTrue;
}

constexpr int kSample = 1080;

// Paints the sample now and returns what the hook was told.
// What the hook was told since the last call, once pending painting is done.
std::vector<PaintCall> Repaint(HWND dialog) {
    // Pumping delivers the painting already pending, and UpdateWindow then forces whatever the
    // sample still has to draw, so the log is complete when it is taken.
    platform::PumpPendingMessages();
    UpdateWindow(GetDlgItem(dialog, kSample));
    std::vector<PaintCall> calls;
    // The swap empties the log as it hands the calls over, so the next Repaint reports later
    // drawing alone.
    calls.swap(paintLog->calls);
    return calls;
}

std::vector<UINT> Messages(const std::vector<PaintCall>& calls) {
    std::vector<UINT> out;
    for (const PaintCall& c : calls) out.push_back(c.message);
    return out;
}

// Gives the first call with that message, or null. The pointer leads into `calls`, so that vector
// must outlive it; tests compare the message sequence before they dereference it.
const PaintCall* Find(const std::vector<PaintCall>& calls, UINT message) {
    for (const PaintCall& c : calls)
        if (c.message == message) return &c;
    return nullptr;
}

// The sample's pixels: how many are black and how many grey, inside its frame.
struct Ink {
    // Counts exact colours, so a blended shade counts in none of the three.
    long black = 0, grey = 0, white = 0;
};
Ink SampleInk(HWND dialog) {
    HWND sample = GetDlgItem(dialog, kSample);
    std::vector<uint32_t> pixels;
    int surfaceWidth = 0, surfaceHeight = 0;
    EXPECT_TRUE(platform::GetWindowImage(dialog, pixels, surfaceWidth, surfaceHeight));
    POINT origin{0, 0};
    // The image covers the whole dialog window, so a sample pixel is found by its screen position
    // less the window's corner. With the sample at 110, 220 and the window at 100, 200, its pixel
    // 0, 0 is image pixel 10, 20.
    ClientToScreen(sample, &origin);
    RECT frame, client;
    GetWindowRect(dialog, &frame);
    GetClientRect(sample, &client);
    Ink ink;
    // Starts at 1 and stops one short on both axes, which leaves the one-pixel frame out of the
    // count.
    for (int y = 1; y < client.bottom - 1; ++y)
        for (int x = 1; x < client.right - 1; ++x) {
            // The mask drops the top byte, so that the colour alone is compared.
            uint32_t p = pixels[static_cast<size_t>(origin.y - frame.top + y) * surfaceWidth + (origin.x - frame.left + x)] & 0xffffff;
            ink.black += p == 0;
            ink.grey += p == 0x808080;
            ink.white += p == 0xffffff;
        }
    return ink;
}

// The order for ordinary paper. Tests compare it whole, so a missing, repeated or reordered
// message fails.
const std::vector<UINT> kPaperSequence{WM_PSD_PAGESETUPDLG, WM_PSD_FULLPAGERECT, WM_PSD_MINMARGINRECT,
                                       WM_PSD_MARGINRECT, WM_PSD_GREEKTEXTRECT};

// Takes the log after three states of one dialog: as opened, after landscape, and after a typed
// left margin. Each must have caused one full redraw. The dialog is then cancelled, hence the
// FALSE result.
TEST_F(PageSetupTest, SamplePageFollowsPaperOrientationAndMargins) {
    PaintLog log;
    paintLog = &log;
    psd.Flags = PSD_INTHOUSANDTHSOFINCHES | PSD_MARGINS | PSD_MINMARGINS | PSD_ENABLEPAGEPAINTHOOK;
    psd.lpfnPagePaintHook = PaintHook;
    psd.rtMargin = RECT{1000, 1000, 1000, 1000};
    psd.rtMinMargin = RECT{250, 250, 250, 250};
    std::vector<PaintCall> portrait, landscape, wideMargin;
    platform::AnswerDialog(PAGESETUPDLGORD, {DialogStep::Run([&](HWND d) { portrait = Repaint(d); }),
                                             DialogStep::Press(kSetupLandscape),
                                             DialogStep::Run([&](HWND d) { landscape = Repaint(d); }),
                                             DialogStep::SetText(kLeft, "2.75"),
                                             DialogStep::Run([&](HWND d) { wideMargin = Repaint(d); }),
                                             DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(PageSetupDlgA(&psd));
    paintLog = nullptr;

    ASSERT_EQ(Messages(portrait), kPaperSequence);
    // The low word is the paper code. The high word is expected to differ between the portrait and
    // the landscape page.
    EXPECT_EQ(portrait[0].wp, static_cast<WPARAM>(MAKELONG(DMPAPER_LETTER, 0x0007)));
    const RECT page = Find(portrait, WM_PSD_FULLPAGERECT)->rect;
    ASSERT_GT(page.right, 20);
    // Compares proportions, since the size in pixels depends on the room in the dialog: 8.5 / 11
    // is about 0.77.
    EXPECT_NEAR(static_cast<double>(page.right) / page.bottom, 8.5 / 11, 0.03);
    // Margins scale with the page: 1000 of 8500 on a page 85 pixels wide is 10 pixels. One pixel
    // either way is allowed for rounding.
    EXPECT_NEAR(Find(portrait, WM_PSD_MARGINRECT)->rect.left, page.right * 1000 / 8500, 1);
    EXPECT_NEAR(Find(portrait, WM_PSD_MARGINRECT)->rect.bottom, page.bottom - page.bottom * 1000 / 11000, 1);
    EXPECT_NEAR(Find(portrait, WM_PSD_MINMARGINRECT)->rect.top, page.bottom * 250 / 11000, 1);

    ASSERT_EQ(Messages(landscape), kPaperSequence) << "the orientation redraws the sample";
    EXPECT_EQ(landscape[0].wp, static_cast<WPARAM>(MAKELONG(DMPAPER_LETTER, 0x0003)));
    const RECT across = Find(landscape, WM_PSD_FULLPAGERECT)->rect;
    EXPECT_NEAR(static_cast<double>(across.right) / across.bottom, 11 / 8.5, 0.03);
    EXPECT_GE(across.right, page.bottom - 1) << "the page keeps the room's size";

    ASSERT_EQ(Messages(wideMargin), kPaperSequence) << "a typed margin redraws the sample";
    // 2.75 inches is 2750 of the 11000 across the landscape page, so the margin starts a quarter
    // of the way in.
    EXPECT_NEAR(Find(wideMargin, WM_PSD_MARGINRECT)->rect.left, across.right * 2750 / 11000, 1);
}

// Checks both sides of each answer: how many messages still follow, and which ink still appears.
// Black pixels stand for the margins and grey ones for the text.
TEST_F(PageSetupTest, HookAnswersSkipTheirPartOfTheSample) {
    struct Case {
        const char* what;
        DWORD flags;
        UINT answerTrue;
        size_t messages;
        bool margins, text;
    };
    // TRUE to the first message ends everything after 1 call, and TRUE to the full page after 2.
    // TRUE to the margins or the text skips that part's drawing but still leaves 5 calls.
    const Case cases[] = {
        {"all drawn", PSD_ENABLEPAGEPAINTHOOK, 0, 5, true, true},
        {"hook draws the margins", PSD_ENABLEPAGEPAINTHOOK, WM_PSD_MARGINRECT, 5, false, true},
        {"hook draws the text", PSD_ENABLEPAGEPAINTHOOK, WM_PSD_GREEKTEXTRECT, 5, true, false},
        {"hook draws everything", PSD_ENABLEPAGEPAINTHOOK, WM_PSD_PAGESETUPDLG, 1, false, false},
        {"hook takes the page", PSD_ENABLEPAGEPAINTHOOK, WM_PSD_FULLPAGERECT, 2, false, false},
        {"no hook", 0, 0, 0, true, true},
        {"painting disabled", PSD_ENABLEPAGEPAINTHOOK | PSD_DISABLEPAGEPAINTING, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        PaintLog log;
        log.answerTrue = c.answerTrue;
        paintLog = &log;
        // The hook pointer below is set in all cases, so "no hook" shows that the flag decides and
        // not the pointer.
        psd.Flags = PSD_INTHOUSANDTHSOFINCHES | c.flags;
        psd.lpfnPagePaintHook = PaintHook;
        std::vector<PaintCall> calls;
        Ink ink;
        platform::AnswerDialog(PAGESETUPDLGORD, {DialogStep::Run([&](HWND d) {
                                                     calls = Repaint(d);
                                                     // Read after Repaint, so that the pixels belong to
                                                     // the drawing just logged.
                                                     ink = SampleInk(d);
                                                 }),
                                                 DialogStep::Press(IDCANCEL)});
        EXPECT_FALSE(PageSetupDlgA(&psd)) << c.what;
        paintLog = nullptr;
        EXPECT_EQ(calls.size(), c.messages) << c.what;
        // A threshold of 20 in place of 0 lets a few stray pixels pass without counting as a drawn
        // part.
        EXPECT_EQ(ink.black > 20, c.margins) << c.what << ": " << ink.black << " black pixels";
        EXPECT_EQ(ink.grey > 20, c.text) << c.what << ": " << ink.grey << " grey pixels";
        EXPECT_GT(ink.white, (ink.black + ink.grey) * 2) << c.what << ": the page stays white";
        // Clears this case's script so the next case's dialog is answered by its own.
        platform::ClearDialogAnswers();
    }
}

TEST_F(PageSetupTest, EnvelopesAreToldWithStampAndReturnAddress) {
    DEVMODEA dm{};
    // ModeFromHandle refuses a mode whose dmSize is too small, so it must be set.
    dm.dmSize = sizeof dm;
    // With no device names block, ReadChoice takes the printer from this name.
    std::strcpy(reinterpret_cast<char*>(dm.dmDeviceName), "PDF file");
    // Marks the two fields below as set, so that they count when the mode is merged with the
    // printer's defaults.
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm.dmPaperSize = DMPAPER_ENV_10;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    // A movable block, so it must be locked to be written. TearDown frees it through psd.
    psd.hDevMode = GlobalAlloc(GMEM_MOVEABLE, sizeof dm);
    std::memcpy(GlobalLock(psd.hDevMode), &dm, sizeof dm);
    GlobalUnlock(psd.hDevMode);
    PaintLog log;
    paintLog = &log;
    psd.Flags = PSD_INTHOUSANDTHSOFINCHES | PSD_ENABLEPAGEPAINTHOOK;
    psd.lpfnPagePaintHook = PaintHook;
    std::vector<PaintCall> calls;
    platform::AnswerDialog(PAGESETUPDLGORD, {DialogStep::Run([&](HWND d) { calls = Repaint(d); }), DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(PageSetupDlgA(&psd));
    paintLog = nullptr;
    std::vector<UINT> expected = kPaperSequence;
    // An envelope gets the ordinary sequence first and then these two messages, in this order.
    expected.push_back(WM_PSD_ENVSTAMPRECT);
    expected.push_back(WM_PSD_YAFULLPAGERECT);
    ASSERT_EQ(Messages(calls), expected);
    EXPECT_EQ(calls[0].wp, static_cast<WPARAM>(MAKELONG(DMPAPER_ENV_10, 0x001f)));
    const RECT page = Find(calls, WM_PSD_FULLPAGERECT)->rect;
    const RECT stamp = Find(calls, WM_PSD_ENVSTAMPRECT)->rect;
    // Past the middle from the left and above the middle from the top, without tying the test to
    // exact pixels.
    EXPECT_GT(stamp.left, page.right / 2) << "the stamp is in the top right corner";
    EXPECT_LT(stamp.bottom, page.bottom / 2);
}

}  // namespace

