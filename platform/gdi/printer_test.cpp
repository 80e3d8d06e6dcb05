// Printer DCs, print jobs and the spooler functions, with fake CUPS programs.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "platform/win_error.h"
#include "platform/win_profile.h"
#include "printer_test_support.h"

namespace {

// Zero quality leaves DM_PRINTQUALITY out of dmFields, so the printer keeps its own resolution,
// 300 dpi in the cases below. Callers that set copies or a custom size must add those field bits
// themselves, since a value without its bit is not marked as given.
DEVMODEA Mode(short paper, short orientation, short quality = 0) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION | (quality ? DM_PRINTQUALITY : 0);
    dm.dmPaperSize = paper;
    dm.dmOrientation = orientation;
    dm.dmPrintQuality = quality;
    return dm;
}

// Prints up to count pages on a DC whose document is already started. A refused StartPage returns
// the number of pages finished so far, while a failing EndPage returns its own code, which lets
// StoppedJobsLeaveNoFile compare the result with SP_APPABORT.
int Pages(HDC dc, int count) {
    for (int i = 0; i < count; ++i) {
        if (StartPage(dc) <= 0) return i;
        TextOutA(dc, 100, 100, "page", 4);
        int ended = EndPage(dc);
        if (ended <= 0) return ended;
    }
    return count;
}

TEST_F(PrinterTest, DeviceCapsFollowPaperOrientationAndResolution) {
    struct Case {
        const char* what;
        DEVMODEA mode;
        // Width and height are the whole sheet in pixels, after turning. A4 is 210 mm wide, and
        // 210 / 25.4 * 300 is 2480.3, so 2480 at 300 dpi; landscape swaps the pair.
        int dpi, width, height, widthMm, heightMm;
    };
    // Custom lengths are in tenths of a millimetre, so 1000 by 2000 is 100 by 200 mm, or 1181 by
    // 2362 pixels at 300 dpi. Without the two extra field bits the sizes would not count as set.
    DEVMODEA custom = Mode(DMPAPER_USER, DMORIENT_PORTRAIT);
    custom.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    custom.dmPaperWidth = 1000;
    custom.dmPaperLength = 2000;
    const Case cases[] = {
        {"A4 portrait", Mode(DMPAPER_A4, DMORIENT_PORTRAIT), 300, 2480, 3508, 210, 297},
        {"A4 landscape", Mode(DMPAPER_A4, DMORIENT_LANDSCAPE), 300, 3508, 2480, 297, 210},
        {"Letter portrait", Mode(DMPAPER_LETTER, DMORIENT_PORTRAIT), 300, 2550, 3300, 216, 279},
        {"Letter landscape", Mode(DMPAPER_LETTER, DMORIENT_LANDSCAPE), 300, 3300, 2550, 279, 216},
        {"A4 at 600 dpi", Mode(DMPAPER_A4, DMORIENT_PORTRAIT, 600), 600, 4961, 7016, 210, 297},
        {"custom 100 x 200 mm", custom, 300, 1181, 2362, 100, 200},
    };
    for (const Case& c : cases) {
        // The PDF printer keeps a quarter inch round the sheet, as office
        // printers do: the printable area is the paper less that margin.
        const int margin = c.dpi / 4;
        // Rounds to the nearest millimetre: 2480 pixels at 300 dpi are 209.97 mm, so 210. The same
        // rounding serves the whole sheet and the printable area.
        const auto millimetres = [&](int pixels) { return static_cast<int>(std::lround(pixels * 25.4 / c.dpi)); };
        // A DC for measuring and a DC for printing must report the same numbers. The two calls
        // also differ in the driver name, "WINSPOOL" against null, and both forms have to find the
        // printer.
        for (bool information : {false, true}) {
            HDC dc = information ? CreateICA("WINSPOOL", platform::kPdfPrinterName, nullptr, &c.mode)
                                 : CreateDCA(nullptr, platform::kPdfPrinterName, nullptr, &c.mode);
            ASSERT_NE(dc, nullptr) << c.what;
            EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER) << c.what;
            EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi) << c.what;
            EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi) << c.what;
            // HORZRES and VERTRES cover the printable area, unlike PHYSICALWIDTH and
            // PHYSICALHEIGHT, which cover the sheet. A4 at 300 dpi has a margin of 75, so 2480 -
            // 150 = 2330 pixels remain across.
            EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width - 2 * margin) << c.what;
            EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height - 2 * margin) << c.what;
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.width) << c.what;
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.height) << c.what;
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), margin) << c.what;
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), margin) << c.what;
            EXPECT_EQ(millimetres(c.width), c.widthMm) << c.what;
            EXPECT_EQ(millimetres(c.height), c.heightMm) << c.what;
            EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), millimetres(c.width - 2 * margin)) << c.what;
            EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), millimetres(c.height - 2 * margin)) << c.what;
            // Colour depth may be split between bits per pixel and planes, so the product is
            // checked rather than either factor.
            EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES), 24) << c.what;
            EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT, 0) << c.what;
            EXPECT_TRUE(DeleteDC(dc));
        }
    }
}

TEST_F(PrinterTest, PpdMarginsGiveThePrintableArea) {
    std::filesystem::create_directory(root + "/cups/ppd");
    // The boxes give left, bottom, right and top in points, 72 to the inch, measured from the
    // lower left corner. ImageableAreaX is a near miss that must not be taken for ImageableArea,
    // the A4 line holds no numbers, and the Legal box covers just a corner of the sheet.
    std::ofstream(root + "/cups/ppd/office-laser.ppd")
        << "*PPD-Adobe: \"4.3\"\n*ImageableAreaX Letter: \"0 0 1 1\"\n"
           "*ImageableArea Letter/US Letter: \"18 36 594 756\"\n*ImageableArea A4/A4: \"a b c d\"\n"
           "*ImageableArea Legal/US Legal: \"0 0 10 10\"\n*HWMargins: 12 12 12 12\n";
    // Sends the PPD lookup to the test's own folder, so it has to be set before the first DC is
    // created.
    setenv("CUPS_SERVERROOT", (root + "/cups").c_str(), 1);
    InstallFakeCups({"office-laser", "no-ppd"});
    DEVMODEA custom = Mode(DMPAPER_USER, DMORIENT_PORTRAIT);
    custom.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    custom.dmPaperWidth = 1000;
    custom.dmPaperLength = 2000;
    struct Case {
        const char* what;
        const char* printer;
        DEVMODEA mode;
        int offsetX, offsetY, width, height;
    };
    // Letter is 612 by 792 points: the left margin of 18 points is 75 pixels at 300 dpi, and the
    // top margin of 792 - 756 = 36 points is 150. Turning the sheet swaps the offsets. The custom
    // sheet falls back to HWMargins, where 12 points are 50 pixels a side, leaving 1181 - 100 =
    // 1081. Boxes that can't be used give no margin instead of a failed DC.
    const Case cases[] = {
        {"Letter", "office-laser", Mode(DMPAPER_LETTER, DMORIENT_PORTRAIT), 75, 150, 2400, 3000},
        {"Letter turned", "office-laser", Mode(DMPAPER_LETTER, DMORIENT_LANDSCAPE), 150, 75, 3000, 2400},
        {"custom size: hardware margins", "office-laser", custom, 50, 50, 1081, 2262},
        {"unreadable numbers", "office-laser", Mode(DMPAPER_A4, DMORIENT_PORTRAIT), 0, 0, 2480, 3508},
        {"margins past a third of the paper", "office-laser", Mode(DMPAPER_LEGAL, DMORIENT_PORTRAIT), 0, 0, 2550, 4200},
        {"no PPD", "no-ppd", Mode(DMPAPER_LETTER, DMORIENT_PORTRAIT), 0, 0, 2550, 3300},
        {"the PDF printer: a quarter inch round", platform::kPdfPrinterName, Mode(DMPAPER_LETTER, DMORIENT_PORTRAIT),
         75, 75, 2400, 3150},
    };
    for (const Case& c : cases) {
        HDC dc = CreateDCA("WINSPOOL", c.printer, nullptr, &c.mode);
        ASSERT_NE(dc, nullptr) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), c.offsetX) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), c.offsetY) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height) << c.what;
        // Adding the offset twice rebuilds the sheet width because the left and right margins are
        // equal in each of these cases: 2400 + 2 * 75 = 2550.
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.width + (c.offsetX ? 2 * c.offsetX : 0)) << c.what;
        // Starts at values no case expects, so an Escape that succeeds without writing the point
        // fails even where the offset is zero.
        POINT offset{-1, -1};
        EXPECT_EQ(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 1) << c.what;
        EXPECT_EQ(offset.x, c.offsetX) << c.what;
        EXPECT_EQ(offset.y, c.offsetY) << c.what;
        EXPECT_TRUE(DeleteDC(dc));
    }
    // The folder is deleted in TearDown, so the variable must not outlive this test and send later
    // PPD lookups there.
    unsetenv("CUPS_SERVERROOT");
}

TEST_F(PrinterTest, TwipMappingReachesDevicePixels) {
    HDC dc = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // The mapping mode comes first: window and viewport extents are ignored while a fixed mode
    // such as MM_TEXT is selected.
    SetMapMode(dc, MM_ANISOTROPIC);
    // 1440 twips make an inch, mapped to one inch of device dots. At 300 dpi, 2880 twips become
    // 600 pixels and 720 become 150.
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    POINT p{2880, 720};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 600);
    EXPECT_EQ(p.y, 150);
    // Metric modes use the printer's resolution too.
    SetMapMode(dc, MM_LOENGLISH);
    // MM_LOENGLISH counts hundredths of an inch with y pointing up. 100 units are one inch, or 300
    // pixels, and y = -200 lies two inches down the page, at 600.
    POINT q{100, -200};
    LPtoDP(dc, &q, 1);
    EXPECT_EQ(q.x, 300);
    EXPECT_EQ(q.y, 600);
    DeleteDC(dc);
}

TEST_F(PrinterTest, PrinterListComesFromLpstatAndRefusesUnsafeNames) {
    // No scripts are installed yet and PATH holds just the empty bin folder, so running lpstat
    // fails and the built-in printer must be enough.
    EXPECT_EQ(platform::PrinterNames(), std::vector<std::string>{platform::kPdfPrinterName}) << "no lpstat: PDF only";
    EXPECT_EQ(platform::DefaultPrinterName(), platform::kPdfPrinterName);
    // The fake lpstat reports names with shell characters and one that lp could read as an option.
    // The list drops those three and keeps the order of the rest.
    InstallFakeCups({"office-laser", "bad;name", "$(touch pwned)", "-dashed", "Lab_2.color"}, "Lab_2.color");
    EXPECT_EQ(platform::PrinterNames(),
              (std::vector<std::string>{platform::kPdfPrinterName, "office-laser", "Lab_2.color"}));
    EXPECT_EQ(platform::DefaultPrinterName(), "Lab_2.color");
    // Listing and opening must agree: the three names lpstat did report are refused just like an
    // unknown name and an empty one, through each of the three ways to reach a printer.
    for (const char* refused : {"bad;name", "$(touch pwned)", "-dashed", "nowhere", ""}) {
        SetLastError(0);
        EXPECT_EQ(CreateDCA("WINSPOOL", refused, nullptr, nullptr), nullptr) << refused;
        HANDLE h = nullptr;
        EXPECT_FALSE(OpenPrinterA(const_cast<LPSTR>(refused), &h, nullptr)) << refused;
        EXPECT_EQ(DeviceCapabilitiesA(refused, nullptr, DC_FIELDS, nullptr, nullptr), -1) << refused;
    }
    // The path is relative because a shell running the name would have created the file in the
    // current directory.
    EXPECT_FALSE(std::filesystem::exists("pwned")) << "no name reaches a shell";
    // WIN.INI names the default when it names a known printer.
    ASSERT_TRUE(WriteProfileStringA("windows", "device", "office-laser,winspool,CUPS:office-laser"));
    // The printer name is the part of the entry before the first comma, and it beats the default
    // reported by lpstat.
    EXPECT_EQ(platform::DefaultPrinterName(), "office-laser");
    char name[64];
    // Three bytes are too few, so the call fails and stores the size it needs: 12 characters of
    // "office-laser" and the terminating null make 13. The second call passes that size back.
    DWORD size = 3;
    EXPECT_FALSE(GetDefaultPrinterA(name, &size));
    EXPECT_EQ(size, 13u);
    EXPECT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, "office-laser");
    // A stored name missing from the printer list is passed over, and the lpstat default applies
    // again.
    ASSERT_TRUE(WriteProfileStringA("windows", "device", "gone,winspool,CUPS:gone"));
    EXPECT_EQ(platform::DefaultPrinterName(), "Lab_2.color");
}

TEST_F(PrinterTest, MissingDeviceEntryNamesTheDefaultPrinter) {
    // Reads the entry as a program would. The default passed in is empty, so any text that comes
    // back was stored or made up by the profile code.
    auto device = [] {
        char entry[128] = "";
        GetProfileStringA("windows", "device", "", entry, sizeof entry);
        return std::string(entry);
    };
    EXPECT_EQ(device(), "PDF file,winspool,FILE:");
    InstallFakeCups({"office-laser", "Lab_2.color"}, "Lab_2.color");
    EXPECT_EQ(device(), "Lab_2.color,winspool,CUPS:Lab_2.color");
    // The entry is computed on each read. Saving it would freeze the default, and the change from
    // the PDF printer to Lab_2.color above would not show.
    EXPECT_FALSE(std::filesystem::exists(root + "/config/WIN.INI")) << "reading writes nothing";
    // The stored entry wins, even one naming a printer that has gone.
    ASSERT_TRUE(WriteProfileStringA("windows", "device", "gone,winspool,CUPS:gone"));
    // The profile call returns the stored text as it stands, while DefaultPrinterName checks it
    // against the printer list; the two may therefore disagree.
    EXPECT_EQ(device(), "gone,winspool,CUPS:gone");
    EXPECT_EQ(platform::DefaultPrinterName(), "Lab_2.color");
    // Writing a null value deletes the key, which brings the computed entry back.
    ASSERT_TRUE(WriteProfileStringA("windows", "device", nullptr));
    EXPECT_EQ(device(), "Lab_2.color,winspool,CUPS:Lab_2.color");
}

TEST_F(PrinterTest, TextMetricsUseThePrinterResolution) {
    // 600 dpi differs from the 300 dpi default, so metrics taken at the printer's default
    // resolution would be caught.
    DEVMODEA fine = Mode(DMPAPER_A4, DMORIENT_PORTRAIT, 600);
    HDC dc = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, &fine);
    ASSERT_NE(dc, nullptr);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmDigitizedAspectX, 600);
    EXPECT_EQ(tm.tmDigitizedAspectY, 600);
    // Enumerated fonts come at a size readable on this device: 12 points.
    LONG height = 0;
    // The callback captures nothing, as it must convert to a plain function pointer, so the
    // address of height travels in the LPARAM.
    EnumFontsA(dc, "Arial", [](const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data) {
        *reinterpret_cast<LONG*>(data) = lf->lfHeight;
        // Zero stops the enumeration after the first font, so height keeps that font's value.
        return 0;
    }, reinterpret_cast<LPARAM>(&height));
    // 12 points at 600 dpi are 12 * 600 / 72 = 100 pixels.
    EXPECT_EQ(height, 100);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(PrinterTest, EnumeratesPrintersAtEveryLevel) {
    InstallFakeCups({"office-laser"}, "office-laser");
    for (DWORD level : {1u, 2u, 4u}) {
        // returned starts at 9 to show that the failing call resets it to zero.
        DWORD needed = 0, returned = 9;
        // The first call has no buffer and serves to learn the size; the second passes exactly
        // that size, so a needed value that is too small would fail it.
        EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(returned, 0u);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, level, buffer.data(), needed, &needed, &returned));
        // The built-in PDF printer comes first and the one from lpstat second; the indexes below
        // rely on that order.
        ASSERT_EQ(returned, 2u);
        if (level == 2) {
            // The strings and the DEVMODE are reached through pointers in the returned records, so
            // buffer has to stay alive while info is read.
            auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
            EXPECT_STREQ(info[0].pPrinterName, "PDF file");
            EXPECT_STREQ(info[0].pPortName, "FILE:");
            EXPECT_STREQ(info[1].pPrinterName, "office-laser");
            EXPECT_NE(info[1].Attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);
            EXPECT_EQ(info[0].Attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);
            ASSERT_NE(info[1].pDevMode, nullptr);
            // 156 is the size in bytes of the full ANSI DEVMODE, the same number
            // DocumentPropertiesA reports when asked for a size.
            EXPECT_EQ(info[1].pDevMode->dmSize, 156);
            EXPECT_STREQ(reinterpret_cast<char*>(info[1].pDevMode->dmDeviceName), "office-laser");
        }
        if (level == 1) {
            EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_1A*>(buffer.data())[1].pName, "office-laser");
        }
        if (level == 4) {
            EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_4A*>(buffer.data())[0].pPrinterName, "PDF file");
        }
    }
    DWORD needed = 0, returned = 0;
    // Level 3 has no buffer either, yet the error must name the level and not the buffer, or a
    // caller would retry with more memory.
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(PrinterTest, DriverDocumentPropertiesAndCapabilities) {
    HANDLE printer = nullptr;
    // Printer names match without regard to case, so this opens "PDF file".
    ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("pdf FILE"), &printer, nullptr));
    // A small first buffer, grown on demand.
    BYTE small[24];
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverA(printer, nullptr, 2, small, sizeof small, &needed));
    // Makes sure the 24 bytes really were too few, so that the growing path is the one tested.
    ASSERT_GT(needed, sizeof small);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverA(printer, nullptr, 2, buffer.data(), needed, &needed));
    EXPECT_STREQ(reinterpret_cast<DRIVER_INFO_2A*>(buffer.data())->pName, "PDF");

    // With no mode flags and no buffers the return value is the number of bytes a caller must
    // allocate, not a success code.
    EXPECT_EQ(DocumentPropertiesA(nullptr, printer, nullptr, nullptr, nullptr, 0), 156);
    // The input mixes values to keep (orientation, paper, copies) with a device name that belongs
    // to another printer. Merging must keep the first and replace the second, as a program may
    // hand over a mode saved for a different printer.
    DEVMODEA in = Mode(DMPAPER_A4, DMORIENT_LANDSCAPE);
    // DM_FORMNAME is flagged but the name is left empty; the output must still carry "A4", derived
    // from the paper code.
    in.dmFields |= DM_COPIES | DM_FORMNAME;
    in.dmCopies = 3;
    std::strcpy(reinterpret_cast<char*>(in.dmDeviceName), "someone else");
    DEVMODEA out{};
    ASSERT_EQ(DocumentPropertiesA(nullptr, printer, nullptr, &out, &in, DM_OUT_BUFFER | DM_IN_BUFFER), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(out.dmDeviceName), "PDF file");
    EXPECT_EQ(out.dmSize, 156);
    EXPECT_EQ(out.dmDriverExtra, 0);
    EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(out.dmCopies, 3);
    EXPECT_STREQ(reinterpret_cast<char*>(out.dmFormName), "A4");
    EXPECT_EQ(out.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u) << "the paper code decides the size";
    // Without DM_IN_BUFFER the defaults come back; a too short mode is refused.
    ASSERT_EQ(DocumentPropertiesA(nullptr, printer, nullptr, &out, &in, DM_OUT_BUFFER), 1);
    // The input still asks for landscape and three copies, so these values prove that it was
    // ignored.
    EXPECT_EQ(out.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(out.dmCopies, 1);
    // The 32-byte device name and four 16-bit fields fill 40 bytes, so a mode of this size ends
    // just before dmFields and can't say which values are set.
    in.dmSize = 40;
    EXPECT_EQ(DocumentPropertiesA(nullptr, printer, nullptr, &out, &in, DM_OUT_BUFFER | DM_IN_BUFFER), -1);
    EXPECT_TRUE(ClosePrinter(printer));
    // The first close ends the handle, so closing it again must fail rather than count as success.
    EXPECT_FALSE(ClosePrinter(printer));

    const char* pdf = platform::kPdfPrinterName;
    // A null output pointer asks for the number of entries. The buffers below are sized from it,
    // so the later calls must return the same count.
    int count = DeviceCapabilitiesA(pdf, nullptr, DC_PAPERS, nullptr, nullptr);
    ASSERT_GT(count, 2);
    std::vector<WORD> papers(count);
    std::vector<POINT> sizes(count);
    // DC_PAPERNAMES writes fixed slots of 64 characters, so name i starts at 64 * i.
    std::vector<char> names(64 * count);
    EXPECT_EQ(DeviceCapabilitiesA(pdf, nullptr, DC_PAPERS, reinterpret_cast<LPSTR>(papers.data()), nullptr), count);
    EXPECT_EQ(DeviceCapabilitiesA(pdf, nullptr, DC_PAPERSIZE, reinterpret_cast<LPSTR>(sizes.data()), nullptr), count);
    EXPECT_EQ(DeviceCapabilitiesA(pdf, nullptr, DC_PAPERNAMES, names.data(), nullptr), count);
    // The three arrays run in parallel: the index found in papers also picks the size and the
    // name. Sizes are in tenths of a millimetre, so A4 is 2100 by 2970.
    auto a4 = std::find(papers.begin(), papers.end(), DMPAPER_A4) - papers.begin();
    ASSERT_LT(a4, count);
    EXPECT_EQ(sizes[a4].x, 2100);
    EXPECT_EQ(sizes[a4].y, 2970);
    EXPECT_STREQ(&names[64 * a4], "A4");
    EXPECT_NE(std::find(papers.begin(), papers.end(), DMPAPER_USER), papers.end()) << "custom sizes are offered";
    DWORD fields = static_cast<DWORD>(DeviceCapabilitiesA(pdf, nullptr, DC_FIELDS, nullptr, nullptr));
    EXPECT_EQ(fields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION | DM_COPIES),
              static_cast<DWORD>(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION | DM_COPIES));
    // The answer is the angle in degrees between portrait and landscape, not a yes or no.
    EXPECT_EQ(DeviceCapabilitiesA(pdf, nullptr, DC_ORIENTATION, nullptr, nullptr), 90);
    EXPECT_GT(DeviceCapabilitiesA(pdf, nullptr, DC_COPIES, nullptr, nullptr), 1);
}

TEST_F(PrinterTest, DefaultPaperFollowsTheLocale) {
    DEVMODEA out{};
    // With a null handle the printer is found by its name alone.
    ASSERT_EQ(DocumentPropertiesA(nullptr, nullptr, const_cast<LPSTR>("PDF file"), &out, nullptr, DM_OUT_BUFFER), 1);
    // SetUp selects the C locale, which stands for US measures. Setting iMeasure to "0" means
    // metric, overrides the locale and turns the default into A4.
    EXPECT_EQ(out.dmPaperSize, DMPAPER_LETTER);
    ASSERT_TRUE(WriteProfileStringA("intl", "iMeasure", "0"));
    ASSERT_EQ(DocumentPropertiesA(nullptr, nullptr, const_cast<LPSTR>("PDF file"), &out, nullptr, DM_OUT_BUFFER), 1);
    EXPECT_EQ(out.dmPaperSize, DMPAPER_A4);
}

TEST_F(PrinterTest, JobGoesToLpAndTheSpoolFileIsRemoved) {
    InstallFakeCups({"office-laser"});
    DEVMODEA mode = Mode(DMPAPER_A4, DMORIENT_PORTRAIT);
    mode.dmFields |= DM_COPIES;
    mode.dmCopies = 2;
    // The spelling differs from the list on purpose: the name matches without case, and lp must
    // receive "office-laser" as CUPS spells it.
    HDC dc = CreateDCA("WINSPOOL", "Office-Laser", nullptr, &mode);
    ASSERT_NE(dc, nullptr);
    // The title is full of shell syntax and must reach lp unchanged as a single argument, which
    // shows that no shell splits or expands it.
    DOCINFOA doc{sizeof doc, "Quarterly report; $(rm -rf ~)", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &doc), 0);
    EXPECT_EQ(Pages(dc, 2), 2);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    auto args = LpArguments();
    // Three options with their values and the spooled file at the end make seven arguments.
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 6),
              (std::vector<std::string>{"-d", "office-laser", "-n", "2", "-t", "Quarterly report; $(rm -rf ~)"}));
    EXPECT_EQ(args[6].substr(0, root.size()), root) << "spooled in TMPDIR";
    // The fake lp copies the file while it runs, so the content can still be checked after the
    // spooled original is gone.
    EXPECT_EQ(ReadAll(root + "/cups/lp-received.pdf").substr(0, 5), "%PDF-");
    EXPECT_FALSE(std::filesystem::exists(args[6])) << "the spooled file is removed";
    EXPECT_TRUE(FilesIn(root + "/tmp").empty());
}

TEST_F(PrinterTest, CopyCountEscapeAndFailingLp) {
    InstallFakeCups({"office-laser"});
    HDC dc = CreateDCA(nullptr, "office-laser", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // QUERYESCSUPPORT takes the number of the escape in question through the input pointer, hence
    // the variable.
    int escape = SETCOPYCOUNT;
    EXPECT_GT(Escape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), nullptr), 0);
    // The count goes in through asked and the count accepted comes back in taken; a printer may
    // grant fewer than asked.
    int asked = 3, taken = 0;
    EXPECT_GT(Escape(dc, SETCOPYCOUNT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), &taken), 0);
    EXPECT_EQ(taken, 3);
    DOCINFOA doc{sizeof doc, "copies", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &doc), 0);
    EXPECT_EQ(Pages(dc, 1), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    // Argument 3 is the value after -n, so the count set by the escape reached lp although the DC
    // was created without a DEVMODE.
    EXPECT_EQ(LpArguments().at(3), "3");
    // A printer that refuses the job makes EndDoc fail, and leaves nothing.
    std::ofstream(root + "/bin/lp") << "#!/bin/sh\nexit 1\n";
    // Rewriting the script in place keeps its execute permission, so lp still runs and now exits
    // with 1. The same DC starts a second document once the first has ended.
    ASSERT_GT(StartDocA(dc, &doc), 0);
    EXPECT_EQ(Pages(dc, 1), 1);
    // Pages are only spooled until EndDoc hands them to lp, so this is the first call that can
    // report the refusal.
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_TRUE(FilesIn(root + "/tmp").empty());
    DeleteDC(dc);
    // The PDF printer's file holds one copy: the program prints the others.
    HDC pdf = CreateDCA(nullptr, platform::kPdfPrinterName, nullptr, nullptr);
    EXPECT_GT(Escape(pdf, SETCOPYCOUNT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), &taken), 0);
    EXPECT_EQ(taken, 1);
    DeleteDC(pdf);
}

// Returns TRUE on its first call and FALSE from the second on. The count is static and not reset,
// so another job using this procedure would be stopped at once.
BOOL CALLBACK StopOnSecondPage(HDC, int) {
    static int calls = 0;
    return ++calls < 2;
}

TEST_F(PrinterTest, StoppedJobsLeaveNoFile) {
    std::string output = root + "/out/report.pdf";
    struct Case {
        const char* what;
        std::function<void(HDC)> stop;
        int expectedPages;
    };
    const Case cases[] = {
        {"abort procedure says no", [](HDC dc) {
             // Installed after StartDocA and before the first page, so the pages that Pages prints
             // are subject to it.
             SetAbortProc(dc, StopOnSecondPage);
             // The negative code comes from EndPage, which Pages passes through. Once it has been
             // returned the job is closed, and further calls give SP_ERROR, not SP_APPABORT.
             EXPECT_EQ(Pages(dc, 3), SP_APPABORT);
             EXPECT_EQ(StartPage(dc), SP_ERROR) << "the job is over";
             EXPECT_EQ(EndDoc(dc), SP_ERROR);
         }, 0},
        {"AbortDoc", [](HDC dc) {
             EXPECT_EQ(Pages(dc, 1), 1);
             EXPECT_GT(AbortDoc(dc), 0);
         }, 0},
        {"deleted while printing", [](HDC dc) { StartPage(dc); }, 0},
    };
    // The cases share one output path, so a file left by one of them would also show up in the
    // checks of the next.
    for (const Case& c : cases) {
        HDC dc = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
        DOCINFOA doc{sizeof doc, "stopped", output.c_str(), nullptr, 0};
        ASSERT_GT(StartDocA(dc, &doc), 0) << c.what;
        c.stop(dc);
        // In the third case this is the stop itself: a page is still open and neither EndDoc nor
        // AbortDoc has run.
        DeleteDC(dc);
        // Both folders matter: one would hold a half-written result under the user's file name,
        // the other the temporary spool file.
        EXPECT_TRUE(FilesIn(root + "/out").empty()) << c.what;
        EXPECT_TRUE(FilesIn(root + "/tmp").empty()) << c.what;
    }
}

TEST_F(PrinterTest, StartDocErrors) {
    HDC pdf = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    // With no output name given, the PDF printer has nowhere to write, while a CUPS printer
    // accepts the same kind of DOCINFOA.
    DOCINFOA noFile{sizeof noFile, "nowhere", nullptr, nullptr, 0};
    EXPECT_EQ(StartDocA(pdf, &noFile), SP_ERROR) << "the PDF printer needs a file";
    EXPECT_EQ(StartPage(pdf), SP_ERROR) << "no document";
    // The folders above the file do not exist; StartDocA must report that at once, before the
    // program draws its pages.
    std::string nowhere = root + "/no/such/folder/x.pdf";
    DOCINFOA missingFolder{sizeof missingFolder, "x", nowhere.c_str(), nullptr, 0};
    EXPECT_EQ(StartDocA(pdf, &missingFolder), SP_ERROR);
    HDC ic = CreateICA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    std::string output = root + "/out/ic.pdf";
    DOCINFOA doc{sizeof doc, "ic", output.c_str(), nullptr, 0};
    EXPECT_EQ(StartDocA(ic, &doc), SP_ERROR) << "an information context does not print";
    // The refused jobs must not leave an empty output or a spool file behind.
    EXPECT_TRUE(FilesIn(root + "/out").empty());
    EXPECT_TRUE(FilesIn(root + "/tmp").empty());
    // Measuring works on the information context as on the printer.
    SIZE a{}, b{};
    GetTextExtentPoint32A(ic, "measure", 7, &a);
    GetTextExtentPoint32A(pdf, "measure", 7, &b);
    EXPECT_GT(a.cx, 0);
    // Programs lay out text on an information context and print it on a printer DC, so equal
    // widths keep line breaks the same.
    EXPECT_EQ(a.cx, b.cx);
    DeleteDC(ic);
    DeleteDC(pdf);
    EXPECT_EQ(CreateDCA("DISPLAY", nullptr, nullptr, nullptr), nullptr);
}

// A PDF printed to a file is made as any new file of the user's: the
// permissions follow the umask.
TEST_F(PrinterTest, PrintedFilesFollowTheUmask) {
    // Two masks tell a mode that follows the umask from a fixed one: 022 gives 0644 and 077 gives
    // 0600.
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        std::string output = root + "/out/mode.pdf";
        // The umask belongs to the whole process. It has to cover the job from StartDocA to EndDoc
        // and is put back before the file is checked.
        mode_t old = umask(mask);
        HDC dc = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
        DOCINFOA doc{sizeof doc, "mode", output.c_str(), nullptr, 0};
        ASSERT_GT(StartDocA(dc, &doc), 0);
        EXPECT_EQ(Pages(dc, 1), 1);
        EXPECT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        umask(old);
        struct stat st {};
        ASSERT_EQ(stat(output.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
        // An existing file can keep its old permissions when it is overwritten, so the second mask
        // needs a fresh one.
        unlink(output.c_str());
    }
}

TEST_F(PrinterTest, BandLoopHandsOutTheWholePageOnce) {
    HDC dc = CreateDCA(nullptr, platform::kPdfPrinterName, nullptr, nullptr);
    std::string output = root + "/out/bands.pdf";
    DOCINFOA doc{sizeof doc, "bands", output.c_str(), nullptr, 0};
    for (int escape : {NEXTBAND, GETPHYSPAGESIZE, GETPRINTINGOFFSET, QUERYESCSUPPORT})
        EXPECT_GT(Escape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), nullptr), 0);
    // An escape number that is not supported must answer zero, since programs use this query to
    // choose between banding and plain pages.
    int unknown = 9999;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof unknown, reinterpret_cast<LPCSTR>(&unknown), nullptr), 0);
    // The offset starts at a non-zero value and the size at zero, so the comparisons with
    // GetDeviceCaps below show that both were written.
    POINT size{}, offset{1, 1};
    EXPECT_GT(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size), 0);
    EXPECT_GT(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 0);
    EXPECT_EQ(size.x, GetDeviceCaps(dc, PHYSICALWIDTH));
    EXPECT_EQ(size.y, GetDeviceCaps(dc, PHYSICALHEIGHT));
    EXPECT_EQ(offset.x, GetDeviceCaps(dc, PHYSICALOFFSETX));
    EXPECT_EQ(offset.y, GetDeviceCaps(dc, PHYSICALOFFSETY));
    EXPECT_GT(offset.x, 0) << "the PDF printer's margin";
    ASSERT_GT(StartDocA(dc, &doc), 0);
    // Two pages show that banding starts afresh with each StartPage.
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        // NEXTBAND returns the area to draw in band. The first call yields the whole printable
        // area and the next an empty rectangle, which ends the loop; without it the loop would
        // draw the page again.
        RECT band{};
        std::vector<RECT> bands;
        while (Escape(dc, NEXTBAND, 0, nullptr, &band) > 0 && !IsRectEmpty(&band)) bands.push_back(band);
        ASSERT_EQ(bands.size(), 1u);
        // The band is the printable area.
        EXPECT_EQ(bands[0].right, GetDeviceCaps(dc, HORZRES));
        EXPECT_EQ(bands[0].bottom, GetDeviceCaps(dc, VERTRES));
        // Programs written for banding often call EndPage after the last band as well, so it must
        // succeed without harm.
        EXPECT_GT(EndPage(dc), 0) << "the empty band ended the page already";
    }
    EXPECT_EQ(EndDoc(dc), 1);
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_TRUE(FilesIn(root + "/tmp").empty());
    DeleteDC(dc);
}

}  // namespace
