// Print Setup with the program's hook, the print dialog's templates and
// hook by print kind (page ranges, form letters, special jobs), and the
// failures the dialogs report.
#include <gtest/gtest.h>

#include <cstring>

#include "child_window.h"
#include "dispatcher.h"
#include "device_modes.h"
#include "fake_pane.h"
#include "fake_views.h"
#include "platform/win_commdlg.h"
#include "platform/win_controls.h"
#include "locale_settings.h"
#include "platform/win_memory.h"
#include "print_dialogs.h"
#include "print_fixture.h"
#include "print_layout.h"
#include "print_commands.h"
#include "print_view.h"

namespace {

using platform::DialogStep;
using print_test::PrintFixture;

// Control ids in the Print Setup dialog. The first is checked before an entry is selected in the
// second, so the job goes to a named printer.
constexpr int kSetupSpecific = 1059, kSetupPrinters = 1136;

// A layout that prints with the kind and pages a test gives.
class FakeLayouts : public app::PrintLayoutServices {
public:
    // Set by a test before it opens a dialog. LayoutPrint copies it out at each call, so a later
    // change shows at the next query.
    app::LayoutPrintInfo info;
    // The layout pointer is ignored, which is why the fixture can pass the address of a plain int
    // as the layout.
    bool LayoutPrint(void*, app::LayoutPrintInfo* out) override {
        *out = info;
        return true;
    }
};

class PrintDialogs : public PrintFixture {
protected:
    // An ASSERT that fails in the base SetUp returns from that function alone, hence the check
    // before going on. The order then matters: the printer list and the device entry must be in
    // place before the refresh reads them.
    void SetUp() override {
        PrintFixture::SetUp();
        if (HasFatalFailure()) return;
        InstallCups({"office-laser"});
        SetDeviceEntry("PDF file,winspool,FILE:");
        app::PrintRefreshDefaultPrinter(1);
        // The service keeps pointing at a member of this fixture, so TearDown has to uninstall it
        // before the object goes away.
        app::InstallPrintLayoutServices(&layouts);
    }
    // Clears the global state that still points into this fixture or would leak into the next
    // test: the layout services, the current view's layout and the macro flag. The view is
    // released before its window is destroyed. It may be null, since some tests make no view and
    // SetUp may have stopped early.
    void TearDown() override {
        app::InstallPrintLayoutServices(nullptr);
        app::ViewReleaseCurrent();
        app::CurrentView().layout = nullptr;
        app::PrintSetMacroDriven(false);
        if (view) DestroyWindow(view);
        PrintFixture::TearDown();
    }
    // A view whose layout is the fake one.
    HWND MakeView() {
        // The view has to be made current first, because CurrentView().layout is set on whatever
        // view is current at that moment.
        view = print_test::MakeFakePane();
        app::ViewMakeCurrent(view);
        app::CurrentView().layout = &layoutRecord;
        return view;
    }
    // A text longer than 127 characters is cut to fit the buffer. The labels and margins compared
    // here are far shorter.
    static std::string Text(HWND dialog, int id) {
        char text[128] = {};
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }

    FakeLayouts layouts;
    // Its address stands for a layout; the value is not read by the fake services.
    int layoutRecord = 0;
    HWND view = nullptr;
};

// Runs Print Setup twice: once accepted, where the new printer, the device mode and the changed
// flag must agree, and once cancelled.
TEST_F(PrintDialogs, PrintSetupTakesTheChosenPrinter) {
    HGLOBAL devMode = nullptr;
    bool changed = false;
    // The answer is queued before the call because the dialog is modal and the call returns after
    // it closes. Index 1 is the second entry of the list, which the checks below expect to be
    // office-laser.
    platform::AnswerDialog(PRNSETUPDLGORD, {DialogStep::Check(kSetupSpecific, BST_CHECKED),
                                            DialogStep::Select(kSetupPrinters, 1), DialogStep::Press(IDOK)});
    EXPECT_EQ(app::PrintSetupDialog(&devMode, &changed), 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(app::CurrentPrinter().device, "office-laser");
    // Asserted rather than expected, since the next lines lock the handle and read through it.
    ASSERT_NE(devMode, nullptr);
    auto* dm = static_cast<const DEVMODEA*>(GlobalLock(devMode));
    EXPECT_STREQ(reinterpret_cast<const char*>(dm->dmDeviceName), "office-laser");
    GlobalUnlock(devMode);
    // The handle was made by the call and belongs to the caller, so the test frees it.
    GlobalFree(devMode);

    platform::AnswerDialog(PRNSETUPDLGORD, {DialogStep::Press(IDCANCEL)});
    // The changed flag is still true from the first run, so reading false afterwards proves that a
    // cancelled dialog writes it. A null device mode pointer is accepted.
    EXPECT_EQ(app::PrintSetupDialog(nullptr, &changed), 0);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(messages.empty()) << "a cancel is no failure";
}

// Sets the form letter kind on the layout, then looks into the open Print Setup from a Run step
// and records what it finds for the checks after the dialog has closed.
TEST_F(PrintDialogs, FormLettersKeepTheirSetupAndAnswerTheHelpQuery) {
    layouts.info.printKind = app::kPrintKindFormLetter;
    MakeView();
    bool locked = false;
    LRESULT help = 0;
    // The flag starts false and is set inside the step, so a step that never runs fails the test.
    // A control missing from the template is passed over; one that exists and is enabled clears
    // the flag.
    platform::AnswerDialog(PRNSETUPDLGORD, {DialogStep::Run([&](HWND d) {
                                                locked = true;
                                                for (int id : {1084, 1056, 1057, 1072})
                                                    if (GetDlgItem(d, id) && IsWindowEnabled(GetDlgItem(d, id)))
                                                        locked = false;
                                                // Sent while the dialog is still open, before the
                                                // cancel step ends it. The result of message 1997
                                                // must be the help value for form letters.
                                                help = SendMessageA(d, 1997, 0, 0);
                                            }),
                                            DialogStep::Press(IDCANCEL)});
    app::PrintSetupDialog(nullptr, nullptr);
    EXPECT_TRUE(locked);
    EXPECT_EQ(help, app::kFormLetterSetupHelp);
}

// Follows the two page boxes as the user changes them. With 5 pages both boxes hold 5 entries and
// the second starts on index 4, page 5. Choosing index 1 in the first means page 2, so the second
// is refilled with pages 2, 3, 4 and 5. Index 2 there is page 4, giving the range 2 to 4.
TEST_F(PrintDialogs, PageRangesAreChosenInTheirOwnBoxes) {
    layouts.info.printKind = app::kPrintKindPageRanges;
    layouts.info.pageCount = 5;
    // The current page is neither the first nor the last, yet the dialog must still open with all
    // pages chosen.
    layouts.info.currentPage = 3;
    MakeView();
    // The starting values differ from the expected ones, so a step that does not run cannot pass
    // unnoticed.
    int fromCount = 0, toCount = 0, toChoice = -1, refilled = 0;
    bool allFirst = false, rangeChosen = false;
    platform::AnswerDialog(app::kPrintTemplateRanges,
                           {DialogStep::Run([&](HWND d) {
                                allFirst = IsDlgButtonChecked(d, app::kRangeAll) == BST_CHECKED;
                                fromCount = static_cast<int>(SendDlgItemMessageA(d, app::kRangeFrom, CB_GETCOUNT, 0, 0));
                                toCount = static_cast<int>(SendDlgItemMessageA(d, app::kRangeTo, CB_GETCOUNT, 0, 0));
                                toChoice = static_cast<int>(SendDlgItemMessageA(d, app::kRangeTo, CB_GETCURSEL, 0, 0));
                            }),
                            DialogStep::Select(app::kRangeFrom, 1),
                            DialogStep::Run([&](HWND d) {
                                refilled = static_cast<int>(SendDlgItemMessageA(d, app::kRangeTo, CB_GETCOUNT, 0, 0));
                                // No step presses this button: choosing a page in the first box
                                // must have switched the choice from all pages to the range.
                                rangeChosen = IsDlgButtonChecked(d, app::kRangePages) == BST_CHECKED;
                            }),
                            DialogStep::Select(app::kRangeTo, 2), DialogStep::Press(IDOK)});
    // After the print dialog is confirmed the "PDF file" printer asks for a file. Cancelling there
    // ends the job with 0, while the chosen range can still be read back.
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(app::PrintView(view, 0, nullptr), 0);
    EXPECT_TRUE(allFirst);
    EXPECT_EQ(fromCount, 5);
    EXPECT_EQ(toCount, 5);
    EXPECT_EQ(toChoice, 4);
    EXPECT_EQ(refilled, 4) << "pages 2 to 5";
    EXPECT_TRUE(rangeChosen);
    EXPECT_EQ(app::PrintGetFirstPage(), 2);
    EXPECT_EQ(app::PrintGetLastPage(), 4);
}

// Flag 0x08 brings up the one-page template. Its first choice is renamed for the records, and the
// controls 1058 and 1057 must be disabled. Both flags start true so that an unrun step fails.
TEST_F(PrintDialogs, SpecialJobsNameTheirRecordsAndLockTheRest) {
    MakeView();
    std::string all;
    bool pagesEnabled = true, blankEnabled = true;
    platform::AnswerDialog(app::kPrintTemplateOnePage, {DialogStep::Run([&](HWND d) {
                                                            // The ampersand marking the keyboard shortcut is
                                                            // part of the control's text, so it is in the
                                                            // expected string too.
                                                            all = Text(d, 1056);
                                                            pagesEnabled = IsWindowEnabled(GetDlgItem(d, 1058));
                                                            blankEnabled = IsWindowEnabled(GetDlgItem(d, 1057));
                                                        }),
                                                        DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(app::PrintView(view, 0x08, nullptr), 0);
    EXPECT_EQ(all, "&All records being browsed");
    EXPECT_FALSE(pagesEnabled);
    EXPECT_FALSE(blankEnabled);
    EXPECT_EQ(print_test::Pane().printRequests, 0);
}

// With no flags the name ends in the last part of the path, split at either kind of slash. Flags
// 0x08 and 0x40 put a fixed text there and the path is not used.
TEST_F(PrintDialogs, JobNamesFollowTheFlagsAndStayShort) {
    struct Case {
        int flags;
        const char* path;
        const char* name;
    } cases[] = {
        {0, "/home/me/Orders.vlm", "Quarn Vellomar - Orders.vlm"},
        {0, "C:\\data\\Stock.vlm", "Quarn Vellomar - Stock.vlm"},
        {0x08, "/x.vlm", "Quarn Vellomar - Definitions"},
        {0x40, "/x.vlm", "Quarn Vellomar - Field list"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::PrintJobName(c.flags, c.path), c.name);
    const std::string longName = "/" + std::string(100, 'n') + ".vlm";
    // The prefix has 17 characters and the file name 104, so the full name would have 121. It must
    // come back as 59.
    EXPECT_EQ(app::PrintJobName(0, longName.c_str()).size(), 59u);
}

// No answer is queued for the print dialog itself. Reaching the file dialog, listed as "#1536"
// after its template number, shows that the print dialog was confirmed without a user.
TEST_F(PrintDialogs, AMacroDrivenJobConfirmsTheDialogAtOnce) {
    MakeView();
    app::PrintSetMacroDriven(true);
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Press(IDCANCEL)});
    app::PrintView(view, 0, nullptr);
    const std::vector<std::string> shown = platform::DialogsShown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "#1536"), shown.end()) << "the file was asked for";
}

// Comparing the whole vector checks the message's id and that it was given exactly once.
TEST_F(PrintDialogs, DialogFailuresNameThePrinter) {
    platform::AnswerDialog(IDD_MSGBOX_OK, {DialogStep::Press(IDOK)});
    app::PrintReportDialogFailure(0x1001);
    EXPECT_EQ(messages, std::vector<int>{33104});
}

TEST_F(PrintDialogs, PageSetupShowsTheLayoutsMarginsInTheLocalesUnit) {
    // Letter with margins of one inch left and right, half an inch above and below.
    layouts.info.page = RECT{0, 0, 195840, 253440};
    // One inch is 23040 layout units: the page is 195840 / 23040 = 8.5 inches wide and the left
    // margin 23040 / 23040 = 1 inch. The right and bottom edges are positions, so the margin is
    // subtracted from the page size.
    layouts.info.printable = RECT{23040, 11520, 195840 - 23040, 253440 - 11520};
    layouts.info.disableOrientation = true;
    MakeView();
    // Measurement 1 means inches. The same margin is then expected as 1.00 or, in millimetres, as
    // 25.4.
    const bool metric = app::Locale().measurement != 1;
    std::string left, top;
    bool marginsLocked = false, orientationLocked = false;
    // Both start at 1, so a 0 must have been written by the dialog in answer to the query.
    int32_t sampleFlag = 1, otherFlag = 1;
    // Registering the same string gives the same message number throughout the session, so the
    // test and the dialog agree on it without sharing a constant.
    const UINT subclassQuery = RegisterWindowMessageA("QRNDLG_SUBCLASSWND");
    platform::AnswerDialog(PAGESETUPDLGORD,
                           {DialogStep::Run([&](HWND d) {
                                left = Text(d, 1155);
                                top = Text(d, 1156);
                                marginsLocked = !IsWindowEnabled(GetDlgItem(d, 1155));
                                orientationLocked = !IsWindowEnabled(GetDlgItem(d, 1056));
                                // The query carries the control's window in wParam and the address
                                // of the flag in lParam. It is sent for two controls to show that
                                // the refusal is for 1080 and not for 1155.
                                SendMessageA(d, subclassQuery, reinterpret_cast<WPARAM>(GetDlgItem(d, 1080)),
                                             reinterpret_cast<LPARAM>(&sampleFlag));
                                SendMessageA(d, subclassQuery, reinterpret_cast<WPARAM>(GetDlgItem(d, 1155)),
                                             reinterpret_cast<LPARAM>(&otherFlag));
                            }),
                            DialogStep::Press(IDCANCEL)});
    bool changed = true;
    EXPECT_EQ(app::PageSetupDialog(nullptr, &changed), 0);
    EXPECT_FALSE(changed);
    EXPECT_EQ(left, metric ? "25.4" : "1.00");
    EXPECT_EQ(top, metric ? "12.7" : "0.50");
    EXPECT_TRUE(marginsLocked);
    EXPECT_TRUE(orientationLocked);
    EXPECT_EQ(sampleFlag, 0) << "the page sample is not the dialog library's to subclass";
    EXPECT_EQ(otherFlag, 1);
}

// A print record naming a printer by its device names block.
PRINTDLGA RecordFor(const char* device, const char* port) {
    PRINTDLGA record{};
    record.lStructSize = sizeof record;
    // The names block is allocated here and passes to the caller, who frees it. The device mode
    // handle stays null, so PrintView starts with no settings for that printer.
    record.hDevNames = app::PrintMakeDevNames(app::PrinterName{device, "winspool", port});
    return record;
}

// Prints twice from a caller's record: to a printer that exists, then to one that does not. The
// fake lp script and the output folder show where each job went.
TEST_F(PrintDialogs, AGivenPrintRecordChoosesThePrinterForThatJobOnly) {
    MakeView();
    PRINTDLGA record = RecordFor("office-laser", "CUPS:office-laser");
    ASSERT_EQ(app::PrintView(view, app::kPrintNoDialog, &record), 1);
    const std::vector<std::string> args = LpArguments();
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[0], "-d");
    EXPECT_EQ(args[1], "office-laser");
    // The script copies its last argument to this name, so the file's existence proves that lp was
    // given a readable document.
    EXPECT_TRUE(std::filesystem::exists(root + "/bin/lp-received.pdf"));
    EXPECT_EQ(app::CurrentPrinter().device, "PDF file") << "the current printer is kept";
    GlobalFree(record.hDevNames);
    // PrintView may have filled in a device mode, and the record's handles are the caller's to
    // free.
    if (record.hDevMode) GlobalFree(record.hDevMode);

    // A printer that is gone: the current printer prints, and the record
    // learns its names.
    PRINTDLGA gone = RecordFor("Gone printer", "LPT1:");
    // The file dialog belongs to the "PDF file" printer, so a file at this path shows that the job
    // fell back to it.
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(1152, root + "/out/gone.pdf"), DialogStep::Press(IDOK)});
    ASSERT_EQ(app::PrintView(view, app::kPrintNoDialog, &gone), 1);
    EXPECT_TRUE(std::filesystem::exists(root + "/out/gone.pdf"));
    EXPECT_EQ(app::PrintReadDevNames(gone.hDevNames).device, "PDF file");
    GlobalFree(gone.hDevNames);
    if (gone.hDevMode) GlobalFree(gone.hDevMode);
}

// Opens nothing, whatever it is asked for; the commands tested here need no document opened.
HWND NoOpener(const char*, UINT) { return nullptr; }

// Sends the menu's command numbers to a real child window whose pane is replaced by the fake one,
// and counts the print requests that arrive there.
TEST_F(PrintDialogs, TheFileMenusPrintCommandsPrintTheActiveView) {
    commands_test::FakeViews views;
    app::Neighbours doubles{};
    doubles.views = &views;
    app::InstallNeighbours(doubles);
    app::ProgramCommandPath path(&NoOpener);
    app::InstallCommandPath(&path);
    app::InstallPrinting();
    auto* child = new app::CChild;
    ASSERT_TRUE(child->CreateInFrame(frame, true));
    views.Attach(child->m_hWnd, 0x1);  // design mode
    ASSERT_NE(views.pane, nullptr);
    // From here the pane answers with the fake procedure, which counts requests in the shared
    // Pane() record. That record is reset on the next line so that counts from an earlier test do
    // not remain.
    SetWindowLongPtrA(views.pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&print_test::FakePaneProc));
    print_test::Pane() = print_test::FakePane{};
    app::ViewMakeCurrent(child->m_hWnd);

    // 1017 (and /P) print without the dialog; 1011 asks first.
    const std::string file = root + "/out/command.pdf";
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(1152, file), DialogStep::Press(IDOK)});
    Command(1017);
    EXPECT_EQ(print_test::Pane().printRequests, 1);
    EXPECT_TRUE(std::filesystem::exists(file));
    // Drops answers left from the first command so that 1011 meets just the cancel queued below.
    // The request count is not reset, which is why it must still be 1.
    platform::ClearDialogAnswers();
    platform::AnswerDialog(app::kPrintTemplate, {DialogStep::Press(IDCANCEL)});
    Command(1011);
    EXPECT_EQ(print_test::Pane().printRequests, 1) << "cancelled in the dialog";
    // 1012 runs Print Setup.
    platform::AnswerDialog(PRNSETUPDLGORD, {DialogStep::Press(IDCANCEL)});
    Command(1012);
    const std::vector<std::string> shown = platform::DialogsShown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "#32706"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "#1539"), shown.end());

    // The view is released before its window goes. The command path and the neighbours point at
    // locals of this test, so they are uninstalled before it returns.
    app::ViewReleaseCurrent();
    DestroyWindow(child->m_hWnd);
    views.Free();
    app::InstallCommandPath(nullptr);
    app::InstallNeighbours(app::Neighbours{});
}

}  // namespace
