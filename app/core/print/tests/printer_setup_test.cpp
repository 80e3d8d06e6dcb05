// The current printer from WIN.INI [windows] device=, the reference DC in
// twips, device modes, paper sizes and device names, against the platform's
// spooler ("PDF file" and fake CUPS printers).
#include <gtest/gtest.h>

#include <cstring>

#include "app_state.h"
#include "device_modes.h"
#include "pending_services.h"
#include "platform/win_memory.h"
#include "print_fixture.h"
#include "printer_state.h"

namespace {

using print_test::PrintFixture;

// Needs no frame or spooler, so it runs without the fixture. Parts that are missing come back
// empty, spaces around a part are removed and those inside it stay. Past the second comma
// everything is port: ",,," gives the port ",".
TEST(DeviceEntry, SplitsAtTheFirstTwoCommas) {
    struct Case {
        const char* entry;
        const char *device, *driver, *port;
    } cases[] = {
        {"PDF file,winspool,FILE:", "PDF file", "winspool", "FILE:"},
        {"PDF file", "PDF file", "", ""},
        {"PDF file,winspool", "PDF file", "winspool", ""},
        {"office,winspool,CUPS:office,extra", "office", "winspool", "CUPS:office,extra"},
        {" PDF file , winspool , FILE: ", "PDF file", "winspool", "FILE:"},
        {",,,", "", "", ","},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const app::PrinterName name = app::SplitDeviceEntry(c.entry);
        EXPECT_EQ(name.device, c.device) << c.entry;
        EXPECT_EQ(name.driver, c.driver) << c.entry;
        EXPECT_EQ(name.port, c.port) << c.entry;
    }
    // An entry longer than the printer buffer is cut, never overrun.
    const std::string longEntry = std::string(300, 'x') + ",winspool,FILE:";
    // The 300 letters come before the first comma, so the cut falls inside the device name and the
    // driver and port are lost with the rest.
    EXPECT_LT(app::SplitDeviceEntry(longEntry.c_str()).device.size(), 160u);
}

// Each entry is written and read in turn on the same fixture. Without a device or a driver there
// is no printer and the name is empty; an unknown printer keeps its name but has no device mode.
// Case does not matter for finding a printer, and the name stays as the entry spells it.
TEST_F(PrintFixture, TheDeviceEntryDecidesThePrinterItsStateAndItsFonts) {
    struct Case {
        const char* entry;
        const char* device;  // "" no printer
        app::PrinterState state;
        bool screenFonts;
    } cases[] = {
        {"PDF file,winspool,FILE:", "PDF file", app::kPrinterUsable, false},
        {" pdf FILE ,winspool,FILE:", "pdf FILE", app::kPrinterUsable, false},
        {"PDF file,TTY,FILE:", "PDF file", app::kPrinterText, true},
        {"PDF file", "", app::kPrinterNoDevMode, false},
        {",winspool,FILE:", "", app::kPrinterNoDevMode, false},
        {"PDF file,,FILE:", "", app::kPrinterNoDevMode, false},
        {"Nowhere,winspool,LPT1:", "Nowhere", app::kPrinterNoDevMode, false},
    };
    for (const Case& c : cases) {
        SetDeviceEntry(c.entry);
        HDC reference = app::PrintRefreshDefaultPrinter(1);
        // A reference DC is expected even when no printer can be used, so callers can measure text
        // in either case.
        ASSERT_NE(reference, nullptr) << c.entry;
        EXPECT_EQ(reference, app::App().printerDC) << c.entry;
        EXPECT_EQ(app::CurrentPrinter().device, c.device) << c.entry;
        EXPECT_EQ(app::PrintGetState(), c.state) << c.entry;
        EXPECT_EQ(app::App().printerIsTty, c.state == app::kPrinterText) << c.entry;
        // The font list is checked for a usable or a text printer; the text printer takes its
        // faces from the screen.
        if (c.state != app::kPrinterNoDevMode) {
            EXPECT_EQ(app::PrintFontList().fromScreen, c.screenFonts) << c.entry;
            EXPECT_FALSE(app::PrintFontList().faces.empty()) << c.entry;
        }
        // One logical unit is one twip, printer or not: an inch is the
        // device's pixels per inch.
        POINT inch{1440, 720};
        // The point is 1440 twips across and 720 down, one inch and half an inch. At 300 pixels
        // per inch it must become 300 and 150, which checks both axes of the mapping.
        LPtoDP(reference, &inch, 1);
        EXPECT_EQ(inch.x, GetDeviceCaps(reference, LOGPIXELSX)) << c.entry;
        EXPECT_EQ(inch.y, GetDeviceCaps(reference, LOGPIXELSY) / 2) << c.entry;
        if (c.state == app::kPrinterUsable) {
            EXPECT_EQ(GetDeviceCaps(reference, LOGPIXELSX), 300) << c.entry;
            EXPECT_GT(GetDeviceCaps(reference, PHYSICALWIDTH), 0) << c.entry;
        }
    }
}

// A check without a usable entry gives 0 and message 33105. With a good entry the result is the
// entry's length, 8 + 1 + 8 + 1 + 5 = 23, and no message.
TEST_F(PrintFixture, NoPrinterIsReportedOnceAndChecksAsZero) {
    SetDeviceEntry("PDF file");
    EXPECT_EQ(app::PrintCheckDefaultPrinter(), 0);
    EXPECT_EQ(messages, std::vector<int>{33105});
    // The observer appends to this vector, so the first message must go before the second half can
    // expect none.
    messages.clear();
    SetDeviceEntry("PDF file,winspool,FILE:");
    EXPECT_EQ(app::PrintCheckDefaultPrinter(), static_cast<int>(std::strlen("PDF file,winspool,FILE:")));
    EXPECT_TRUE(messages.empty());
}

// The changed check compares the entry with the one last read and does not read the printer
// itself. It therefore answers 1 until a refresh takes the new entry over.
TEST_F(PrintFixture, AChangedEntryIsSeenUntilItIsReadAgain) {
    // The fake printer must be listed before the entry names it, or the second refresh would not
    // find it.
    InstallCups({"office-laser"});
    SetDeviceEntry("PDF file,winspool,FILE:");
    app::PrintRefreshDefaultPrinter(1);
    EXPECT_EQ(app::PrintDefaultPrinterChanged(), 0);
    SetDeviceEntry("office-laser,winspool,CUPS:office-laser");
    EXPECT_EQ(app::PrintDefaultPrinterChanged(), 1);
    app::PrintRefreshDefaultPrinter(1);
    EXPECT_EQ(app::PrintDefaultPrinterChanged(), 0);
    EXPECT_EQ(app::CurrentPrinter().device, "office-laser");
}

// No refresh comes first: the fixture has released the DC, so the first call has to read the entry
// and make it. The second must return the same handle.
TEST_F(PrintFixture, TheReferenceDCIsMadeOnceAndKept) {
    SetDeviceEntry("PDF file,winspool,FILE:");
    HDC first = app::PrintReferenceDC();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(app::PrintReferenceDC(), first);
    EXPECT_EQ(app::CurrentPrinter().device, "PDF file");
}

// Covers both ways to meet the probe's thread: asking for the reference DC while it may be
// running, and ending it explicitly. The probe must also work again after the resources were
// released.
TEST_F(PrintFixture, TheStartUpProbeReadsThePrinterOnItsThread) {
    SetDeviceEntry("PDF file,winspool,FILE:");
    app::PrintStartDefaultPrinterProbe();
    app::PrintReferenceDC();  // waits for the probe's lock when it runs
    app::PrintReleaseResources();
    EXPECT_EQ(app::App().printerDC, nullptr);
    app::PrintStartDefaultPrinterProbe();
    // The state and the DC are set on the other thread, so the probe is ended before they are
    // read.
    app::PrintEndProbe();
    EXPECT_EQ(app::PrintGetState(), app::kPrinterUsable);
    EXPECT_NE(app::App().printerDC, nullptr);
}

// Builds a movable device mode block that the caller frees. The fields mask says which members
// count: a width stored without DM_PAPERWIDTH is to be ignored.
HGLOBAL DevMode(const char* device, short orientation, DWORD fields = DM_ORIENTATION | DM_PAPERSIZE) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(h));
    // At most 31 characters are copied into the 32 byte name, and the zeroed block supplies the
    // end of the text.
    std::strncpy(reinterpret_cast<char*>(dm->dmDeviceName), device, CCHDEVICENAME - 1);
    dm->dmSize = sizeof *dm;
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmFields = fields;
    dm->dmOrientation = orientation;
    dm->dmPaperSize = DMPAPER_LETTER;
    GlobalUnlock(h);
    return h;
}

// Works on a copy, so the block is unlocked again at once and the handle stays with the caller.
// The block must hold at least a whole DEVMODEA.
DEVMODEA Read(HGLOBAL h) {
    DEVMODEA dm{};
    std::memcpy(&dm, GlobalLock(h), sizeof dm);
    GlobalUnlock(h);
    return dm;
}

// A device mode that already names the current printer gives null and leaves the handle alone. One
// of another printer is replaced by a new block for the current printer, with the landscape
// setting carried over.
TEST_F(PrintFixture, ADeviceModeOfAnotherPrinterIsReplacedKeepingItsOrientation) {
    SetDeviceEntry("PDF file,winspool,FILE:");
    app::PrintRefreshDefaultPrinter(1);
    HGLOBAL mine = DevMode("PDF file", DMORIENT_LANDSCAPE);
    HGLOBAL kept = mine;
    EXPECT_EQ(app::PrintGetDefaultDevMode(&mine), nullptr);
    EXPECT_EQ(mine, kept);

    HGLOBAL other = DevMode("Gone printer", DMORIENT_LANDSCAPE);
    HGLOBAL made = app::PrintGetDefaultDevMode(&other);
    ASSERT_NE(made, nullptr);
    // The new handle is stored in the caller's variable as well as returned, so one GlobalFree of
    // it serves both.
    EXPECT_EQ(other, made);
    const DEVMODEA dm = Read(made);
    EXPECT_STREQ(reinterpret_cast<const char*>(dm.dmDeviceName), "PDF file");
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    bool hasOrientation = false;
    EXPECT_EQ(app::PrintIsLandscape(&hasOrientation, made), 1);
    EXPECT_TRUE(hasOrientation);
    // The result tells whether the block was changed: 0 when the orientation was already as asked,
    // 1 when it was switched.
    EXPECT_EQ(app::PrintSetLandscape(true, made, false), 0) << "already landscape";
    EXPECT_EQ(app::PrintSetLandscape(false, made, false), 1);
    EXPECT_EQ(app::PrintIsLandscape(nullptr, made), 0);
    GlobalFree(made);
    GlobalFree(mine);
}

// An inch is 23040 layout units and 254 tenths of a millimetre, so 8.5 inches become 2159 and 4
// inches 1016. The last case gives 46090 x 254 / 23040 = 508.1, stored as 508.
TEST_F(PrintFixture, PaperIsTheListedCodeOrACustomSizeInTenthsOfAMillimetre) {
    SetDeviceEntry("PDF file,winspool,FILE:");
    app::PrintRefreshDefaultPrinter(1);
    struct Case {
        int code;
        int32_t width, height;  // layout units
        short paper, widthTenths, lengthTenths;
    } cases[] = {
        {0, 23040 * 17 / 2, 23040 * 11, DMPAPER_USER, 2159, 2794},    // 8.5 x 11 inches
        {DMPAPER_A4, 0, 0, DMPAPER_A4, 0, 0},
        {999, 23040 * 4, 23040 * 6, DMPAPER_USER, 1016, 1524},         // not listed: 4 x 6 inches
        {DMPAPER_USER, 23040, 23040 * 2 + 10, DMPAPER_USER, 254, 508}, // rounded to the nearest tenth
    };
    for (const Case& c : cases) {
        HGLOBAL h = DevMode("PDF file", DMORIENT_PORTRAIT);
        EXPECT_EQ(app::PrintSetPaperSize(h, c.code, c.width, c.height), 1) << c.code;
        const DEVMODEA dm = Read(h);
        EXPECT_EQ(dm.dmPaperSize, c.paper) << c.code;
        // A listed paper is known by its code, so its width and length are not compared.
        if (c.paper == DMPAPER_USER) {
            EXPECT_EQ(dm.dmPaperWidth, c.widthTenths) << c.code;
            EXPECT_EQ(dm.dmPaperLength, c.lengthTenths) << c.code;
            EXPECT_TRUE(dm.dmFields & DM_PAPERLENGTH);
        }
        GlobalFree(h);
    }
}

// The page keeps its left edge at 960 and the right edge is that plus the width: 960 + 195840 =
// 196800 upright. The landscape flag passed in swaps the sides, giving 960 + 253440 = 254400, even
// when the device mode itself says portrait.
TEST_F(PrintFixture, ThePageTakesThePapersSizeWhereTheDeviceModeLeavesItOpen) {
    SetDeviceEntry("PDF file,winspool,FILE:");
    app::PrintRefreshDefaultPrinter(1);
    const LONG letterWidth = 23040 * 17 / 2, letterHeight = 23040 * 11;
    struct Case {
        short orientation;
        DWORD extraFields;
        short paperWidth;
        bool landscapeFlag;
        int result;
        RECT page;
    } cases[] = {
        {DMORIENT_PORTRAIT, 0, 0, false, 1, {960, 0, 960 + letterWidth, letterHeight}},
        {DMORIENT_PORTRAIT, 0, 0, true, 1, {960, 0, 960 + letterHeight, letterWidth}},
        {DMORIENT_LANDSCAPE, 0, 0, true, 1, {960, 0, 960 + letterHeight, letterWidth}},
        {DMORIENT_PORTRAIT, DM_PAPERWIDTH, 1000, false, 1, {960, 0, 1, letterHeight}},  // width kept
    };
    for (const Case& c : cases) {
        HGLOBAL h = DevMode("PDF file", c.orientation, DM_ORIENTATION | DM_PAPERSIZE | c.extraFields);
        DEVMODEA dm = Read(h);
        dm.dmPaperWidth = c.paperWidth;
        // The right and bottom edges start at 1, a value no paper gives, so an edge that was left
        // alone can be told from one that was set.
        RECT page{960, 0, 1, 1};
        EXPECT_EQ(app::PrintGetPaperSize(&dm, &page, c.landscapeFlag), c.result);
        EXPECT_EQ(page.right, c.page.right) << c.orientation << c.landscapeFlag;
        EXPECT_EQ(page.bottom, c.page.bottom) << c.orientation << c.landscapeFlag;
        GlobalFree(h);
    }
    DEVMODEA custom = Read(DevMode("PDF file", DMORIENT_PORTRAIT));
    // A custom paper with no width or length bits has no size to take. The result is then 0 and
    // the rectangle keeps its 7s.
    custom.dmPaperSize = DMPAPER_USER;
    RECT page{0, 0, 7, 7};
    EXPECT_EQ(app::PrintGetPaperSize(&custom, &page, false), 0);
    EXPECT_EQ(page.right, 7);
}

// The name is matched without regard to case, and the port comes back in the printer's own
// spelling, not the caller's. An unknown or empty name gives an empty port.
TEST_F(PrintFixture, PortsOfPrintersAreFoundByNameIgnoringCase) {
    InstallCups({"office-laser"});
    EXPECT_EQ(app::PrintGetPrinterPort("pdf FILE"), "FILE:");
    EXPECT_EQ(app::PrintGetPrinterPort("OFFICE-LASER"), "CUPS:office-laser");
    EXPECT_EQ(app::PrintGetPrinterPort("nowhere"), "");
    EXPECT_EQ(app::PrintGetPrinterPort(""), "");
}

// First makes a block for the current printer and reads it back, then reads a damaged one. Each
// text must lie behind the header, inside the block, and end there.
TEST_F(PrintFixture, DeviceNamesBlocksAreMadeAndReadSafely) {
    SetDeviceEntry("PDF file,winspool,FILE:");
    app::PrintRefreshDefaultPrinter(1);
    PRINTDLGA record{};
    app::PrintCopyDefaultDevNames(&record);
    ASSERT_NE(record.hDevNames, nullptr);
    ASSERT_NE(record.hDevMode, nullptr);
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(record.hDevNames));
    // The texts start right after the header, whose four 16-bit members take 8 bytes.
    EXPECT_EQ(names->wDriverOffset, 8);
    GlobalUnlock(record.hDevNames);
    const app::PrinterName read = app::PrintReadDevNames(record.hDevNames);
    EXPECT_EQ(read.device, "PDF file");
    EXPECT_EQ(read.driver, "winspool");
    EXPECT_EQ(read.port, "FILE:");
    EXPECT_EQ(GlobalSize(record.hDevMode), app::kOwnDevModeSize);
    EXPECT_STREQ(reinterpret_cast<const char*>(Read(record.hDevMode).dmDeviceName), "PDF file");
    GlobalFree(record.hDevNames);
    GlobalFree(record.hDevMode);

    // Offsets outside the block, or texts without their end, read as empty.
    HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 12);
    auto* bytes = static_cast<char*>(GlobalLock(bad));
    // The block has 12 bytes. The driver at 8 runs to the end without a zero, the device at 400 is
    // far outside, and the port at 2 points into the header, where the offsets' own bytes would be
    // read as text.
    const DEVNAMES header{8, 400, 2, 0};
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + 8, "ABCD", 4);  // no terminating zero
    GlobalUnlock(bad);
    const app::PrinterName odd = app::PrintReadDevNames(bad);
    EXPECT_EQ(odd.driver, "");
    EXPECT_EQ(odd.device, "");
    EXPECT_EQ(odd.port, "");
    GlobalFree(bad);
}

}  // namespace
