// A view printed to the "PDF file" printer, read back by poppler: pdfinfo
// gives the pages and their size, pdftotext the text the view drew on
// message 1224.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "fake_pane.h"
#include "platform/win_commdlg.h"
#include "preferences.h"
#include "print_fixture.h"
#include "print_view.h"

namespace {

using platform::DialogStep;
using print_test::Pane;
using print_test::PrintFixture;

// The file name box of the save dialog.
constexpr int kSaveName = 1152;

using print_test::RunCommand;

// A field of pdfinfo's report ("Pages", "Page size", "Title"), trimmed.
std::string Field(const std::string& info, const std::string& name) {
    // The leading newline ties the name to the start of a line, so a field name inside another
    // value does not match. The first line has no newline before it and gets its own test; a
    // missing field gives an empty string.
    const size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos && info.rfind(name + ":", 0) != 0) return {};
    // In "Title: x\nPages:   2\n" the newline is at 8, so the search starts at 8 + 1 + 5 + 1 = 15,
    // just past the colon, and skips the spaces to the 2 at 18. Spaces at the end of a value are
    // kept, and the title check below relies on that.
    const size_t start = info.find_first_not_of(' ', (at == std::string::npos ? 0 : at + 1) + name.size() + 1);
    const size_t end = info.find('\n', start);
    return info.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The exit status is 0 when pdfinfo can be started. The fixture puts its own folder in front of
// PATH but keeps the old one behind it, so the real tool is still found.
bool HavePoppler() { return std::system("pdfinfo -v > /dev/null 2>&1") == 0; }

class PrintViewPeer : public PrintFixture {
protected:
    // The device entry must be written before the refresh that reads it, and the printer be known
    // before a test prints the view.
    void SetUp() override {
        PrintFixture::SetUp();
        if (HasFatalFailure()) return;
        SetDeviceEntry("PDF file,winspool,FILE:");
        app::PrintRefreshDefaultPrinter(1);
        view = print_test::MakeFakePane();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        app::ViewReleaseCurrent();
        if (view) DestroyWindow(view);
        PrintFixture::TearDown();
    }
    // The file the job prints to is typed into the save dialog.
    std::string AnswerOutputFile(const char* name) {
        // Call this before PrintView, which runs the dialog inside itself. The path is returned so
        // that the test can read the same file back.
        const std::string file = root + "/out/" + name;
        platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kSaveName, file), DialogStep::Press(IDOK)});
        return file;
    }
    // Error output is dropped, so a file that is missing or unreadable gives an empty report and
    // the field checks fail.
    std::string Info(const std::string& file) { return RunCommand("pdfinfo '" + file + "' 2>/dev/null"); }
    std::string Text(const std::string& file) { return RunCommand("pdftotext '" + file + "' - 2>/dev/null"); }

    HWND view = nullptr;
};

// The view is asked once and draws both pages in that one request, so 1 request goes with 2 pages.
TEST_F(PrintViewPeer, AViewPrintedWithoutTheDialogIsReadBackByPoppler) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo is missing";
    const std::string file = AnswerOutputFile("view.pdf");
    ASSERT_EQ(app::PrintView(view, app::kPrintNoDialog, nullptr), 1);
    EXPECT_EQ(Pane().printRequests, 1);
    EXPECT_TRUE(Pane().drewOnCurrentDC) << "the printer DC is the view's drawing DC while it prints";
    const std::string info = Info(file);
    EXPECT_EQ(Field(info, "Pages"), "2") << info;
    // Compared as a prefix because pdfinfo may add the paper's name after the size. Letter is 8.5
    // x 72 = 612 by 11 x 72 = 792 points.
    EXPECT_EQ(Field(info, "Page size").rfind("612 x 792 pts", 0), 0u) << info;
    EXPECT_EQ(Field(info, "Title"), "Quarn Vellomar - ") << "the job is named for the program\n" << info;
    const std::string text = Text(file);
    EXPECT_NE(text.find("Vellomar prints page 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Vellomar prints page 2"), std::string::npos) << text;
    // The screen's DCs are the view's again.
    EXPECT_NE(app::CurrentView().drawDC, Pane().printer);
}

TEST_F(PrintViewPeer, AViewCanPrintItsPageBandByBand) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo is missing";
    const std::string file = AnswerOutputFile("bands.pdf");
    // Has to be set before PrintView, since the fake pane looks at it when the print request
    // arrives.
    Pane().banded = true;
    ASSERT_EQ(app::PrintView(view, app::kPrintNoDialog, nullptr), 1);
    EXPECT_EQ(Pane().bands, 1) << "the printer gives the whole page as one band";
    EXPECT_EQ(Field(Info(file), "Pages"), "1") << Info(file);
    EXPECT_NE(Text(file).find("Vellomar prints in bands"), std::string::npos) << Text(file);
}

// Control 1154 takes the number of copies. The view draws 2 pages per request, so 3 copies make 3
// requests and 6 pages in the one file.
TEST_F(PrintViewPeer, CopiesChosenInTheDialogArePrintedAsSets) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo is missing";
    platform::AnswerDialog(app::kPrintTemplate, {DialogStep::SetText(1154, "3"), DialogStep::Press(IDOK)});
    const std::string file = AnswerOutputFile("copies.pdf");
    ASSERT_EQ(app::PrintView(view, 0, nullptr), 1);
    // A file holds one copy: the program prints the three sets itself.
    EXPECT_EQ(Pane().printRequests, 3);
    EXPECT_EQ(Field(Info(file), "Pages"), "6") << Info(file);
}

// A cancel in the file dialog is an ordinary end: the result is 0, the view is not asked to print
// and no message appears. Nothing is read back, so poppler is not needed.
TEST_F(PrintViewPeer, ACancelledFileChoicePrintsNothing) {
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(app::PrintView(view, app::kPrintNoDialog, nullptr), 0);
    EXPECT_EQ(Pane().printRequests, 0);
    EXPECT_TRUE(messages.empty());
}

// While the view prints, the abort procedure lets messages through; the
// frame is disabled meanwhile, so that no command of the user's closes the
// printing document under the job, and enabled again after it.
TEST_F(PrintViewPeer, TheFrameIsDisabledWhileTheViewPrints) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo is missing";
    // A plain window takes the frame's place in the application state, so its enabled state can be
    // watched on its own.
    HWND main = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                                nullptr, nullptr, nullptr);
    app::App().mainWindow = main;
    AnswerOutputFile("disabled.pdf");
    ASSERT_EQ(app::PrintView(view, app::kPrintNoDialog, nullptr), 1);
    EXPECT_EQ(Pane().printRequests, 1);
    // Noted by the fake pane during the print request, as the state after PrintView returns would
    // not show it.
    EXPECT_FALSE(Pane().mainEnabledWhilePrinting);
    EXPECT_TRUE(IsWindowEnabled(main)) << "enabled again after the job";
    // Cleared before the window is destroyed, so that the application state does not hold a dead
    // handle.
    app::App().mainWindow = nullptr;
    DestroyWindow(main);
}

TEST_F(PrintViewPeer, TheProgressDialogComesBackInsideTheScreen) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo is missing";
    // A left edge of 5000 is off the screen while a top of 40 is fine, so the first must be
    // corrected and the second kept.
    app::PrefSetInt(IDS_PREF_PROGRESS_LEFT, 5000);
    app::PrefSetInt(IDS_PREF_PROGRESS_TOP, 40);
    AnswerOutputFile("placed.pdf");
    ASSERT_EQ(app::PrintView(view, app::kPrintNoDialog, nullptr), 1);
    // The preference is read after the job, when the dialog's place has been stored again. The
    // default and a negative position are both huge as unsigned numbers, so a missing or negative
    // value fails the comparison with 1024 as well.
    const DWORD left = app::GetPreference(IDS_PREF_PROGRESS_LEFT, 0x80000000u);
    EXPECT_LT(left, 1024u);
    EXPECT_EQ(app::GetPreference(IDS_PREF_PROGRESS_TOP, 0x80000000u), 40u);
}

}  // namespace
