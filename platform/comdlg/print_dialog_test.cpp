// The print and print set-up dialogs, answered through their controls,
// with the printers of a fake CUPS.
#include <cstring>

#include "../gdi/printer_test_support.h"
#include "platform/testing/test_paths.h"
#include "text_fit_test_support.h"
#include "platform/display.h"
#include "platform/win_commdlg.h"
#include "platform/win_memory.h"
#include "platform/win_profile.h"
#include "platform/win_resources.h"

namespace {

using platform::DialogStep;
// Controls of the print set-up dialog. 1056 is also kAll below; the two don't clash because each
// id is looked up in its own dialog.
constexpr int kLandscape = 1057, kPortrait = 1056, kPrinters = 1136, kPaper = 1137;
constexpr int kAll = 1056, kPages = 1058, kFrom = 1152, kTo = 1153, kCopies = 1154, kToFile = 1040, kSetup = 1024;

// Holds copies of the strings, so it stays valid after the global block is unlocked, reallocated
// or freed.
struct Names {
    std::string driver, device, port;
    WORD flags;
};

// DEVNAMES stores offsets from the start of the block, not pointers, so each string is found by
// adding its offset to `p`. wDefault carries the flags, such as DN_DEFAULTPRN.
Names ReadNames(HGLOBAL h) {
    auto* p = static_cast<const char*>(GlobalLock(h));
    DEVNAMES dn;
    std::memcpy(&dn, p, sizeof dn);
    Names n{p + dn.wDriverOffset, p + dn.wDeviceOffset, p + dn.wOutputOffset, dn.wDefault};
    GlobalUnlock(h);
    return n;
}

// Returns a copy, so a later PrintDlgA call may reallocate the block. The block may be larger than
// the structure, as a device mode can be followed by driver data.
DEVMODEA ReadMode(HGLOBAL h) {
    DEVMODEA dm{};
    EXPECT_GE(GlobalSize(h), sizeof dm);
    std::memcpy(&dm, GlobalLock(h), sizeof dm);
    GlobalUnlock(h);
    return dm;
}

// A movable block like the ones a program hands to the dialogs. The caller of this helper frees
// it.
HGLOBAL Block(const void* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    return h;
}

// Builds a DEVNAMES by hand. The header's four WORDs take 8 bytes and "winspool" with its null 9,
// so the device starts at 17; for "office-laser", 12 characters and a null, the port starts at 30
// and the block is 36 bytes long. The caller frees it.
HGLOBAL NamesBlock(const std::string& device) {
    std::string tail = std::string("winspool") + '\0' + device + '\0' + "FILE:" + '\0';
    std::vector<char> block(sizeof(DEVNAMES));
    DEVNAMES dn{8, static_cast<WORD>(8 + 9), static_cast<WORD>(8 + 9 + device.size() + 1), 0};
    std::memcpy(block.data(), &dn, sizeof dn);
    block.insert(block.end(), tail.begin(), tail.end());
    return Block(block.data(), block.size());
}

// Each test fills in `pd` and scripts its dialogs with AnswerDialog before calling PrintDlgA,
// which doesn't return until the dialog has ended. The printer list then has "PDF file", the
// default, and "office-laser" in row 1.
class PrintDialogTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        InstallFakeCups({"office-laser"});
        // A valid request for pages 1 to 10 and one copy; the tests change only what they are
        // about.
        pd.lStructSize = sizeof pd;
        pd.nMinPage = 1;
        pd.nMaxPage = 10;
        pd.nFromPage = 1;
        pd.nToPage = 10;
        pd.nCopies = 1;
    }
    // The DC and both handles belong to the caller of PrintDlgA, so they are released here. `pd`
    // holds the current handles even after several calls in one test, because PrintDlgA writes
    // them back.
    void TearDown() override {
        if (pd.hDC) DeleteDC(pd.hDC);
        if (pd.hDevMode) GlobalFree(pd.hDevMode);
        if (pd.hDevNames) GlobalFree(pd.hDevNames);
        platform::ClearDialogAnswers();
        platform::ResetWindowManager();
        PrinterTest::TearDown();
    }
    PRINTDLGA pd{};
};

// Every label and chosen paper source of both dialogs shows whole.
TEST_F(PrintDialogTest, LabelsAndChosenEntriesFitTheirControls) {
    for (int dialog : {PRNSETUPDLGORD, PRINTDLGORD}) {
        // Starts with an entry, so the comparison with an empty list fails if the scripted step
        // never ran. `fields` guards against a dialog that opens without its OK button.
        std::vector<std::string> cut{"(not shown)"};
        int fields = 0;
        platform::AnswerDialog(dialog, {DialogStep::Run([&](HWND d) {
                                            cut = comdlg_testing::CutTexts(d);
                                            fields = GetDlgItem(d, IDOK) ? 1 : 0;
                                        }),
                                        DialogStep::Press(IDCANCEL)});
        pd.Flags = dialog == PRNSETUPDLGORD ? PD_PRINTSETUP : 0;
        // FALSE because both scripts end with Cancel.
        EXPECT_FALSE(PrintDlgA(&pd));
        EXPECT_EQ(fields, 1);
        EXPECT_EQ(cut, std::vector<std::string>{}) << "dialog " << dialog;
    }
}

TEST_F(PrintDialogTest, SetupModeChoosesPrinterPaperAndOrientationAndReadsThemBack) {
    pd.Flags = PD_PRINTSETUP;
    // Papers are listed as the printer gives them, without the custom size.
    int a4 = 5;
    // Row 1 is "office-laser"; the printer is chosen first because the paper list depends on it.
    platform::AnswerDialog(PRNSETUPDLGORD, {DialogStep::Select(kPrinters, 1), DialogStep::Press(kLandscape),
                                            DialogStep::Select(kPaper, a4), DialogStep::Press(IDOK)});
    ASSERT_TRUE(PrintDlgA(&pd));
    Names names = ReadNames(pd.hDevNames);
    EXPECT_EQ(names.driver, "winspool");
    EXPECT_EQ(names.device, "office-laser");
    EXPECT_EQ(names.port, "CUPS:office-laser");
    EXPECT_EQ(names.flags, 0) << "not the default printer";
    DEVMODEA dm = ReadMode(pd.hDevMode);
    EXPECT_STREQ(reinterpret_cast<char*>(dm.dmDeviceName), "office-laser");
    EXPECT_EQ(dm.dmSize, 156);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);

    // The next run starts from the stored choice; cancelling keeps it.
    HGLOBAL mode = pd.hDevMode, devNames = pd.hDevNames;
    bool landscapeShown = false;
    int printerShown = -1;
    platform::AnswerDialog(PRNSETUPDLGORD, {DialogStep::Run([&](HWND d) {
                                                landscapeShown = IsDlgButtonChecked(d, kLandscape) == BST_CHECKED;
                                                printerShown = static_cast<int>(SendDlgItemMessageA(d, kPrinters, CB_GETCURSEL, 0, 0));
                                            }),
                                            DialogStep::Press(kPortrait), DialogStep::Press(IDCANCEL)});
    // The script presses Portrait and then Cancel. PrintDlgA returns before Finish, so nothing is
    // written and the stored mode stays landscape; the error of 0 marks a cancel, not a failure.
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(landscapeShown);
    EXPECT_EQ(printerShown, 1);
    EXPECT_EQ(pd.hDevMode, mode);
    EXPECT_EQ(pd.hDevNames, devNames);
    EXPECT_EQ(ReadMode(pd.hDevMode).dmOrientation, DMORIENT_LANDSCAPE);
}

// Runs each case through the real controls with the bounds 1 to 10 from SetUp. A refused case must
// show exactly one warning, an accepted one none.
TEST_F(PrintDialogTest, PageRangeAndCopiesAreChecked) {
    struct Case {
        const char* what;
        DWORD flags;
        std::string from, to, copies;
        bool accepted;
        WORD nFrom, nTo, nCopies;  // when accepted
        // The copies go to one place and the other is set to 1: three copies without
        // PD_USEDEVMODECOPIES give nCopies 3 and dmCopies 1, four copies with it give nCopies 1
        // and dmCopies 4.
        short dmCopies;
    };
    const Case cases[] = {
        {"pages 2-5, 3 copies", 0, "2", "5", "3", true, 2, 5, 3, 1},
        {"device mode copies", PD_USEDEVMODECOPIES, "1", "10", "4", true, 1, 10, 1, 4},
        {"below the first page", 0, "0", "5", "1", false, 0, 0, 0, 0},
        {"beyond the last page", 0, "3", "11", "1", false, 0, 0, 0, 0},
        {"from after to", 0, "7", "3", "1", false, 0, 0, 0, 0},
        {"not a number", 0, "x", "3", "1", false, 0, 0, 0, 0},
        {"no copies", 0, "1", "2", "0", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int warnings = 0;
        // The warning is a message box of its own that would wait for an answer, so its script
        // counts it and presses OK.
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([&](HWND) { ++warnings; }), DialogStep::Press(IDOK)});
        platform::AnswerDialog(PRINTDLGORD, {DialogStep::Press(kPages), DialogStep::SetText(kFrom, c.from),
                                             DialogStep::SetText(kTo, c.to), DialogStep::SetText(kCopies, c.copies),
                                             DialogStep::Press(IDOK)});
        // Assigned anew in each round, because an accepted round leaves PD_PAGENUMS set in the
        // record.
        pd.Flags = c.flags;
        ASSERT_EQ(PrintDlgA(&pd), c.accepted) << c.what;
        EXPECT_EQ(warnings, c.accepted ? 0 : 1) << c.what;
        // The expected numbers of a refused case are only placeholders, so they are not compared.
        if (!c.accepted) continue;
        EXPECT_EQ(pd.Flags & PD_PAGENUMS, static_cast<DWORD>(PD_PAGENUMS)) << c.what;
        EXPECT_EQ(pd.nFromPage, c.nFrom) << c.what;
        EXPECT_EQ(pd.nToPage, c.nTo) << c.what;
        EXPECT_EQ(pd.nCopies, c.nCopies) << c.what;
        EXPECT_EQ(ReadMode(pd.hDevMode).dmCopies, c.dmCopies) << c.what;
    }
    // "All" clears the range flags again.
    platform::AnswerDialog(PRINTDLGORD, {DialogStep::Press(kAll), DialogStep::Press(IDOK)});
    // The record asks for pages 2 to 3, so the dialog opens on the page range and "All" has
    // something to undo.
    pd.Flags = PD_PAGENUMS;
    pd.nFromPage = 2;
    pd.nToPage = 3;
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION), 0u);
}

// A caller that gives no page range (0xFFFF, as the program does) gets
// empty page fields, not "65535" the dialog then refuses; the pages the user
// types are taken.
TEST_F(PrintDialogTest, NoGivenPagesLeaveThePageFieldsEmpty) {
    // Flags stays 0, so CheckPrintRequest doesn't compare 0xFFFF with the bounds. The high upper
    // bound is still below 65535, which AcceptPrint would refuse.
    pd.nMaxPage = 32767;
    pd.nFromPage = pd.nToPage = 0xFFFF;
    // "?" can't be mistaken for an empty field, so the test fails if the texts were never read.
    // They are read in the first step, before the script types pages.
    std::string from = "?", to = "?";
    int warnings = 0;
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([&](HWND) { ++warnings; }), DialogStep::Press(IDOK)});
    platform::AnswerDialog(PRINTDLGORD, {DialogStep::Run([&](HWND d) {
                                             char text[32] = {};
                                             GetDlgItemTextA(d, kFrom, text, sizeof text);
                                             from = text;
                                             GetDlgItemTextA(d, kTo, text, sizeof text);
                                             to = text;
                                         }),
                                         DialogStep::Press(kPages), DialogStep::SetText(kFrom, "2"),
                                         DialogStep::SetText(kTo, "4"), DialogStep::Press(IDOK)});
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(from, "");
    EXPECT_EQ(to, "");
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 4);
}

// No handles are given, so the default printer is used and its names carry DN_DEFAULTPRN. Checking
// the box changes the port to "FILE:" but not the device.
TEST_F(PrintDialogTest, PrintToFileGivesTheFilePortAndAPrinterDc) {
    pd.Flags = PD_RETURNDC;
    platform::AnswerDialog(PRINTDLGORD, {DialogStep::Check(kToFile, BST_CHECKED), DialogStep::Press(IDOK)});
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_NE(pd.Flags & PD_PRINTTOFILE, 0u);
    Names names = ReadNames(pd.hDevNames);
    EXPECT_EQ(names.device, "PDF file");
    EXPECT_EQ(names.port, "FILE:");
    EXPECT_EQ(names.flags, DN_DEFAULTPRN);
    ASSERT_NE(pd.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
    // The job is printed through the returned DC to show that it is usable: one empty page must
    // give a file that starts with the PDF signature.
    std::string output = root + "/out/printed.pdf";
    DOCINFOA doc{sizeof doc, "to file", output.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(pd.hDC, &doc), 0);
    ASSERT_GT(StartPage(pd.hDC), 0);
    ASSERT_GT(EndPage(pd.hDC), 0);
    ASSERT_EQ(EndDoc(pd.hDC), 1);
    EXPECT_EQ(ReadAll(output).substr(0, 5), "%PDF-");
}

TEST_F(PrintDialogTest, DefaultsWithoutTheDialog) {
    // The default printer is the "device" entry of the "windows" section, written as name, driver
    // and port with commas between them. This makes "office-laser" the default in place of "PDF
    // file".
    ASSERT_TRUE(WriteProfileStringA("windows", "device", "office-laser,winspool,CUPS:office-laser"));
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNIC;
    ASSERT_TRUE(PrintDlgA(&pd));
    // PD_RETURNDEFAULT must answer without opening a dialog; none is scripted here.
    EXPECT_TRUE(platform::DialogsShown().empty());
    Names names = ReadNames(pd.hDevNames);
    EXPECT_EQ(names.device, "office-laser");
    EXPECT_EQ(names.flags, DN_DEFAULTPRN);
    EXPECT_STREQ(reinterpret_cast<char*>(ReadMode(pd.hDevMode).dmDeviceName), "office-laser");
    ASSERT_NE(pd.hDC, nullptr);
    std::string output = root + "/out/x.pdf";
    DOCINFOA doc{sizeof doc, "ic", output.c_str(), nullptr, 0};
    // An information context can be queried but not printed on, so StartDoc has to fail, although
    // the path would do for a printer DC.
    EXPECT_EQ(StartDocA(pd.hDC, &doc), SP_ERROR) << "an information context";
}

TEST_F(PrintDialogTest, Errors) {
    DEVMODEA pdfMode{};
    // Fills a mode that names "PDF file". Together with names for "office-laser" it gives the case
    // where the two handles disagree.
    DocumentPropertiesA(nullptr, nullptr, const_cast<LPSTR>("PDF file"), &pdfMode, nullptr, DM_OUT_BUFFER);
    struct Case {
        const char* what;
        DWORD flags;
        std::string namesDevice;  // empty: no DEVNAMES
        bool withMode;
        DWORD size;
        WORD from;
        DWORD error;
    };
    // The first two errors come from ReadChoice and the others from the checks before it. Page 11
    // lies just beyond the upper bound of 10.
    const Case cases[] = {
        {"unknown printer", 0, "ghost", false, sizeof(PRINTDLGA), 1, PDERR_PRINTERNOTFOUND},
        {"names and mode disagree", 0, "office-laser", true, sizeof(PRINTDLGA), 1, PDERR_DNDMMISMATCH},
        {"defaults over given handles", PD_RETURNDEFAULT, "office-laser", false, sizeof(PRINTDLGA), 1, PDERR_RETDEFFAILURE},
        {"page outside the bounds", PD_PAGENUMS, "", false, sizeof(PRINTDLGA), 11, PDERR_INITFAILURE},
        {"hook flag without a hook", PD_ENABLEPRINTHOOK, "", false, sizeof(PRINTDLGA), 1, CDERR_NOHOOK},
        {"template without an instance", PD_ENABLEPRINTTEMPLATE, "", false, sizeof(PRINTDLGA), 1, CDERR_NOHINSTANCE},
        {"structure size", 0, "", false, 20, 1, CDERR_STRUCTSIZE},
    };
    for (const Case& c : cases) {
        // A copy, so a case can't affect the next one. Its handles are unknown to the fixture and
        // are freed at the end of the round.
        PRINTDLGA p = pd;
        p.lStructSize = c.size;
        p.Flags = c.flags;
        p.nFromPage = c.from;
        // Gives the template case a name, so that the instance is the only thing it lacks.
        p.lpPrintTemplateName = "X";
        if (!c.namesDevice.empty()) p.hDevNames = NamesBlock(c.namesDevice);
        if (c.withMode) p.hDevMode = Block(&pdfMode, sizeof pdfMode);
        EXPECT_FALSE(PrintDlgA(&p)) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
        if (p.hDevNames) GlobalFree(p.hDevNames);
        if (p.hDevMode) GlobalFree(p.hDevMode);
    }
    // Each error has to be found before a dialog appears.
    EXPECT_TRUE(platform::DialogsShown().empty());
}

// The mode has an empty dmDeviceName and only DM_ORIENTATION in dmFields. The result must combine
// the default printer with the caller's landscape, and names are created although none were
// passed.
TEST_F(PrintDialogTest, AModeWithoutAPrinterNameMeansTheDefaultPrinter) {
    DEVMODEA mine{};
    mine.dmSize = sizeof mine;
    mine.dmFields = DM_ORIENTATION;
    mine.dmOrientation = DMORIENT_LANDSCAPE;
    pd.hDevMode = Block(&mine, sizeof mine);
    pd.Flags = PD_PRINTSETUP;
    platform::AnswerDialog(PRNSETUPDLGORD, {DialogStep::Press(IDOK)});
    ASSERT_TRUE(PrintDlgA(&pd));
    DEVMODEA dm = ReadMode(pd.hDevMode);
    EXPECT_STREQ(reinterpret_cast<char*>(dm.dmDeviceName), "PDF file");
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(ReadNames(pd.hDevNames).device, "PDF file");
}

// Reached through lCustData of the record, which the hooks get with WM_INITDIALOG. The two
// pointers stay null if a hook is never called.
struct HookLog {
    PRINTDLGA* seenByPrintHook = nullptr;
    PRINTDLGA* seenBySetupHook = nullptr;
};

// Returns 0 so that PrintProc goes on with its own handling; any other value would swallow the
// message, even the OK button's.
UINT_PTR CALLBACK PrintHook(HWND, UINT message, WPARAM, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* pd = reinterpret_cast<PRINTDLGA*>(lp);
        reinterpret_cast<HookLog*>(pd->lCustData)->seenByPrintHook = pd;
    }
    return 0;
}

// Gets the print record as well when the set-up dialog is opened from the print dialog. It
// disables kPortrait and kLandscape by their numbers.
UINT_PTR CALLBACK SetupHook(HWND dialog, UINT message, WPARAM, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* pd = reinterpret_cast<PRINTDLGA*>(lp);
        reinterpret_cast<HookLog*>(pd->lCustData)->seenBySetupHook = pd;
        // The program keeps the orientation fixed for this kind of layout.
        EnableWindow(GetDlgItem(dialog, 1056), FALSE);
        EnableWindow(GetDlgItem(dialog, 1057), FALSE);
    }
    return 0;
}

TEST_F(PrintDialogTest, HooksSeeTheRecordAndTheSetupButtonOpensTheSetupDialog) {
    HookLog log;
    pd.Flags = PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK;
    pd.lpfnPrintHook = PrintHook;
    pd.lpfnSetupHook = SetupHook;
    pd.lCustData = reinterpret_cast<LPARAM>(&log);
    // Starts as true, so only a step that ran after the hook had disabled the button can turn it
    // false.
    bool orientationEnabled = true;
    platform::AnswerDialog(PRNSETUPDLGORD, {DialogStep::Run([&](HWND d) { orientationEnabled = IsWindowEnabled(GetDlgItem(d, kLandscape)); }),
                                            DialogStep::Select(kPrinters, 1), DialogStep::Press(IDOK)});
    // The Setup button opens the second dialog while the first is still open, so both scripts must
    // be in place before the call. The printer chosen there reaches the result only after OK in
    // both dialogs.
    platform::AnswerDialog(PRINTDLGORD, {DialogStep::Press(kSetup), DialogStep::Press(IDOK)});
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(log.seenByPrintHook, &pd);
    EXPECT_EQ(log.seenBySetupHook, &pd);
    EXPECT_FALSE(orientationEnabled);
    EXPECT_EQ(ReadNames(pd.hDevNames).device, "office-laser");
    // #1538 is the print dialog and #1539 the set-up dialog, in the order they opened.
    EXPECT_EQ((std::vector<std::string>{"#1538", "#1539"}), platform::DialogsShown());
}

TEST_F(PrintDialogTest, TheProgramsOwnTemplate) {
    HMODULE bundle = platform::LoadLanguageBundle(test_paths::Path("COMDLG_TESTDATA_DIR").c_str(), "PDTEST", "EN");
    ASSERT_NE(bundle, nullptr);
    pd.Flags = PD_ENABLEPRINTTEMPLATE;
    pd.hInstance = bundle;
    // The template is named by number, so the name pointer holds the integer 800 and not the
    // address of a string.
    pd.lpPrintTemplateName = MAKEINTRESOURCE(800);
    platform::AnswerDialog(800, {DialogStep::Press(kPages), DialogStep::SetText(kFrom, "4"),
                                 DialogStep::SetText(kTo, "6"), DialogStep::Press(IDOK)});
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(pd.nFromPage, 4);
    EXPECT_EQ(pd.nToPage, 6);
    // AcceptPrint finds no copies control and keeps its starting value of 1 instead of refusing
    // the dialog.
    EXPECT_EQ(pd.nCopies, 1) << "the template has no copies field";
    EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{"#800"});
}

// An owner window that counts the help messages it is sent.
struct HelpLog {
    int count = 0;
    HWND dialog = nullptr;
    LPARAM data = 0;
};
// The window procedure has no parameter for a log, so it finds the current one here. It points to
// a local of the running loop round and must be replaced or cleared before it is used again.
HelpLog* helpLog = nullptr;

// HELPMSGSTRING has no fixed message number; registering the same string again gives the same
// number, so it can be compared directly. wParam is the dialog and lParam the caller's record.
LRESULT CALLBACK HelpOwnerProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (helpLog && message == RegisterWindowMessageA(HELPMSGSTRING)) {
        ++helpLog->count;
        helpLog->dialog = reinterpret_cast<HWND>(wp);
        helpLog->data = lp;
        return 0;
    }
    return DefWindowProcA(window, message, wp, lp);
}

HWND HelpOwner() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HelpOwnerProc;
    wc.lpszClassName = "PrintHelpOwner";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "PrintHelpOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(PrintDialogTest, HelpButtonsTellTheOwner) {
    struct Case {
        const char* what;
        DWORD flags;
        std::vector<int> templates;  // the dialog whose Help is pressed comes last
        bool shown;
    };
    const Case cases[] = {
        {"print", PD_SHOWHELP, {PRINTDLGORD}, true},
        {"print set-up", PD_PRINTSETUP | PD_SHOWHELP, {PRNSETUPDLGORD}, true},
        {"set-up from the print dialog", PD_SHOWHELP, {PRINTDLGORD, PRNSETUPDLGORD}, true},
        {"print without help", 0, {PRINTDLGORD}, false},
        {"set-up without help", PD_PRINTSETUP, {PRNSETUPDLGORD}, false},
    };
    HWND owner = HelpOwner();
    ASSERT_NE(owner, nullptr);
    for (const Case& c : cases) {
        HelpLog log;
        helpLog = &log;
        pd.hwndOwner = owner;
        pd.Flags = c.flags;
        HWND helpDialog = nullptr;
        // Starts as the opposite of what is expected, so the check fails if the step never ran.
        bool visible = !c.shown;
        std::vector<DialogStep> last{DialogStep::Run([&](HWND d) {
                                         helpDialog = d;
                                         visible = IsWindowVisible(GetDlgItem(d, 1038));
                                     }),
                                     DialogStep::Press(1038), DialogStep::Press(IDCANCEL)};
        // The script that presses Help goes to the last dialog listed. With two templates, the
        // print dialog gets its own script, which opens the set-up dialog and then cancels.
        platform::AnswerDialog(c.templates.back(), last);
        if (c.templates.size() == 2) platform::AnswerDialog(c.templates[0], {DialogStep::Press(kSetup), DialogStep::Press(IDCANCEL)});
        EXPECT_FALSE(PrintDlgA(&pd)) << c.what;
        EXPECT_EQ(visible, c.shown) << c.what;
        EXPECT_EQ(log.count, c.shown ? 1 : 0) << c.what;
        if (c.shown) {
            EXPECT_EQ(log.dialog, helpDialog) << c.what;
            // The record is the same `pd` for Help in the print dialog and in a set-up dialog
            // opened from it.
            EXPECT_EQ(log.data, reinterpret_cast<LPARAM>(&pd)) << c.what;
        }
        // Removes scripts left over from this case, so they can't answer a dialog of the next one.
        platform::ClearDialogAnswers();
    }

    // The page set-up dialog's Help, and that of the set-up dialog its
    // Printer button opens, give the page set-up record.
    for (bool fromPrinterButton : {false, true}) {
        HelpLog log;
        helpLog = &log;
        PAGESETUPDLGA psd{};
        psd.lStructSize = sizeof psd;
        psd.hwndOwner = owner;
        psd.Flags = PSD_SHOWHELP;
        HWND helpDialog = nullptr;
        std::vector<DialogStep> help{DialogStep::Run([&](HWND d) { helpDialog = d; }), DialogStep::Press(1038),
                                     DialogStep::Press(IDCANCEL)};
        if (fromPrinterButton) {
            platform::AnswerDialog(PRNSETUPDLGORD, help);
            // 1026 is the Printer button; the set-up dialog it opens runs the Help script, then
            // this dialog is cancelled.
            platform::AnswerDialog(PAGESETUPDLGORD, {DialogStep::Press(1026), DialogStep::Press(IDCANCEL)});
        } else {
            platform::AnswerDialog(PAGESETUPDLGORD, help);
        }
        EXPECT_FALSE(PageSetupDlgA(&psd));
        EXPECT_EQ(log.count, 1) << fromPrinterButton;
        EXPECT_EQ(log.dialog, helpDialog) << fromPrinterButton;
        EXPECT_EQ(log.data, reinterpret_cast<LPARAM>(&psd)) << fromPrinterButton;
        // The fixture frees only the handles in `pd`, so those of this local record are freed
        // here, if the cancelled dialog left any.
        if (psd.hDevMode) GlobalFree(psd.hDevMode);
        if (psd.hDevNames) GlobalFree(psd.hDevNames);
        platform::ClearDialogAnswers();
    }
    // Cleared before DestroyWindow, which sends the owner more messages when the last HelpLog no
    // longer exists.
    helpLog = nullptr;
    DestroyWindow(owner);
}

}  // namespace

