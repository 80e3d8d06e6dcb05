// The document properties dialog run headless over a built document: what
// it shows, what OK writes back, and the result through a save and reopen.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "load_fixture.h"

#include "VLMRES_ids.h"
#include "app_state.h"
#include "doc_info.h"
#include "doc_info_dialog.h"
#include "doc_info_print.h"
#include "doc_info_store.h"
#include "field_info.h"
#include "mail_text.h"
#include "platform/display.h"
#include "platform/testing/command_output.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_print.h"
#include "platform/win_user.h"

using namespace load_test;
using platform::DialogStep;

namespace {

// Control ids of the dialog, used to read its lists and to type into its edits.
constexpr int kTables = 29, kFields = 35, kRecipients = 36, kSubject = 4, kAuthor = 23, kCategories = 5;

// Runs each test with a headless display, the resources of the build tree and dialog steps queued
// beforehand. A test queues its steps with AnswerDialog and then runs the dialog, which plays them
// in order.
class DocInfoDialog : public LoadTest {
protected:
    static void SetUpTestSuite() {
        ExpressionSettingsRecord* settings = nullptr;
        ExpressionCallbackTable* callbacks = nullptr;
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN"), 0);
    }
    void SetUp() override {
        LoadTest::SetUp();
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1600, 1200));
        // Without the bundle there are no dialog resources to show, so the setup stops here when
        // the test is not started through ctest.
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        // Answers left over from another test would be played into this one's dialog, so they are
        // cleared before and after each test.
        platform::ClearDialogAnswers();
        files::InstallDocInfoSection();
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        LoadTest::TearDown();
        // The section owner and the free hook are taken away only after the base class has cleaned
        // up, so they are still in place while it does.
        docio::DocSetSectionOwner(docfile::kExDocInfo, nullptr);
        schema::DocSetDocInfoFree(nullptr);
    }

    DocumentRecord* Built() { return BuildDocument(); }

    // Text typed into an edit at its end, as the keyboard gives it.
    static DialogStep Type(int id, std::string text) {
        // The step runs later, when the dialog is open, so the id and the text are captured by
        // value.
        return DialogStep::Run([id, text](HWND d) {
            HWND edit = GetDlgItem(d, id);
            // A position past the end is brought back to the end, so the text is added after what
            // the edit already shows.
            SendMessageA(edit, EM_SETSEL, 0x7FFF, 0x7FFF);
            SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        });
    }

    // The id of the first variable field, or 0 when there is none. The id is copied out before the
    // list is freed, which is the caller's duty.
    static uint32_t CounterId(DocumentRecord* doc) {
        uint16_t count = 0;
        schema::VariableFieldEntry* fields = schema::DocListVariableFields(doc, &count);
        const uint32_t id = fields && count ? fields[0].id : 0;
        dfreeGFixed(fields);
        return id;
    }

    static std::string ItemText(HWND dialog, int list, int item) {
        // LB_GETTEXT is given no buffer size, so an item must fit in 511 characters. For an index
        // that does not exist the buffer stays zeroed and the result is empty.
        char text[512] = {};
        SendDlgItemMessageA(dialog, list, LB_GETTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
        return text;
    }
};

TEST(DocInfoTexts, JoinLinesAndFieldItems) {
    app::AStringHolder h;
    h.Assign("a\r\nb\r\n\r\nc\nd\re");
    // Each CR LF pair becomes one space, so the empty line leaves two; a lone line feed or
    // carriage return is kept.
    files::DocInfoJoinLines(&h);
    EXPECT_STREQ(h.Text(), "a b  c\nd\re");
    const std::string fifty(50, 'n');
    // Without a value the name stays whole. With one it is cut to 50 characters and a tab goes
    // before the value, and an empty value still gets the tab.
    EXPECT_EQ(files::DocInfoFieldItem((fifty + "xyz").c_str(), nullptr), fifty + "xyz");
    EXPECT_EQ(files::DocInfoFieldItem((fifty + "xyz").c_str(), "42"), fifty + "\t42");
    EXPECT_EQ(files::DocInfoFieldItem("Short", ""), "Short\t");
}

TEST(DocInfoTexts, OnlyChangedTextsAreWrittenBack) {
    files::DocInfoRecord info;
    const std::string longSubject(350, 's');
    info.subject.Assign(longSubject.c_str());
    info.categories.Assign("old");
    files::DocInfoEdits edits;
    edits.text[0] = "Ann\r\nLee";
    edits.text[2] = longSubject.substr(0, 255);  // what the edit shows
    edits.text[3] = std::string(320, 'c');
    // Only author (0) and categories (3) are marked as edited. The shortened subject in slot 2
    // must be ignored, or showing a long subject would cut it.
    edits.modified[0] = true;
    edits.modified[3] = true;
    EXPECT_TRUE(files::DocInfoApplyEdits(&info, edits, false));
    EXPECT_STREQ(info.author.Text(), "Ann Lee");
    EXPECT_EQ(info.subject.Length(), 350u);      // not edited: kept whole
    EXPECT_EQ(info.categories.Length(), 300u);   // edited: cut
    files::DocInfoEdits none;
    // Without edits the result is the last argument, and the texts stay as they were.
    EXPECT_FALSE(files::DocInfoApplyEdits(&info, none, false));
    EXPECT_TRUE(files::DocInfoApplyEdits(&info, none, true));
    EXPECT_STREQ(info.author.Text(), "Ann Lee");
}

TEST_F(DocInfoDialog, EditedPropertiesSurviveSaveAndReopen) {
    DocumentRecord* doc = Built();
    // Longer than the edit shows, so any write-back of the unedited subject would appear as a
    // shortened text after reopening.
    const std::string longSubject(340, 'q');
    files::DocInfoEnsure(doc)->subject.Assign(longSubject.c_str());
    files::DocInfoOf(doc)->author.Assign("Ann");
    std::string tables, fieldItem;
    bool fieldSelected = false;
    // The first step reads the lists as the dialog opened them, before any typing; the texts then
    // go in and OK stores them.
    platform::AnswerDialog(IDD_DOC_INFO, {DialogStep::Run([&](HWND d) {
                                              tables = std::to_string(SendDlgItemMessageA(d, kTables, LB_GETCOUNT, 0, 0));
                                              fieldItem = ItemText(d, kFields, 0);
                                              fieldSelected = SendDlgItemMessageA(d, kFields, LB_GETSEL, 0, 0) > 0;
                                          }),
                                          Type(kAuthor, "\r\nLee"),
                                          Type(kCategories, "finance"), DialogStep::Press(IDOK)});
    EXPECT_EQ(files::DocInfoRunDialog(doc), IDOK);
    EXPECT_EQ(tables, "2");
    EXPECT_EQ(fieldItem.substr(0, 7), "Counter");
    EXPECT_TRUE(fieldSelected);
    // OK must set this mark, which Cancel leaves alone.
    EXPECT_TRUE(doc->changedFlags & 0x02);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    // Read back from the file, so the checks below cover what was stored and not the record still
    // in memory.
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    const files::DocInfoRecord* read = files::DocInfoOf(back);
    ASSERT_NE(read, nullptr);
    // The typed line break was joined: "Ann", CR LF and "Lee" became "Ann Lee".
    EXPECT_STREQ(read->author.Text(), "Ann Lee");
    EXPECT_STREQ(read->categories.Text(), "finance");
    EXPECT_EQ(read->subject.Text(), longSubject);  // shown cut, never edited: kept whole
}

TEST_F(DocInfoDialog, ClearingTheExchangeSelectionIsStored) {
    DocumentRecord* doc = Built();
    const uint32_t counter = CounterId(doc);
    ASSERT_NE(counter, 0u);
    // The field must start out stored, or finding it cleared at the end would prove nothing.
    ASSERT_TRUE(schema::VarFieldGetStored(doc, counter));
    platform::AnswerDialog(IDD_DOC_INFO, {DialogStep::Run([](HWND d) {
                                              SendDlgItemMessageA(d, kFields, LB_SETSEL, FALSE, 0);
                                              // A list box sends no notification for a selection
                                              // set by message, so the step sends the one that a
                                              // user's click would cause.
                                              SendMessageA(d, WM_COMMAND, MAKEWPARAM(kFields, LBN_SELCHANGE),
                                                           reinterpret_cast<LPARAM>(GetDlgItem(d, kFields)));
                                          }),
                                          DialogStep::Press(IDOK)});
    EXPECT_EQ(files::DocInfoRunDialog(doc), IDOK);
    EXPECT_FALSE(schema::VarFieldGetStored(doc, counter));
    EXPECT_TRUE(doc->changedFlags & 0x02);

    // Cancel writes nothing.
    doc->changedFlags = 0;
    platform::AnswerDialog(IDD_DOC_INFO, {Type(kSubject, "other"), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(files::DocInfoRunDialog(doc), IDCANCEL);
    // The built document has no subject, so an empty one shows that the typed text was dropped.
    EXPECT_STREQ(files::DocInfoOf(doc)->subject.Text(), "");
    EXPECT_EQ(doc->changedFlags & 0x02, 0);
}

TEST_F(DocInfoDialog, RoutingRecipientsAndPosition) {
    DocumentRecord* doc = Built();
    files::DocInfoRecord* info = files::DocInfoEnsure(doc);
    files::MailMessage& m = info->routing;
    m.routeFlag = 1;
    m.recipients.present = 1;
    m.recipients.count = 3;
    // Zeroed memory leaves the display names null, so the list has only the addresses to show.
    m.recipients.entries = static_cast<files::MailAddress*>(app::MemAllocZeroed(sizeof(files::MailAddress) * 3));
    m.recipients.entries[0].address = files::MailDupText("ann@example.org", 255, 0);
    m.recipients.entries[1].address = files::MailDupText("bob@example.org", 255, 0);
    m.recipients.entries[2].address = files::MailDupText("cy@example.org", 255, 0);
    // With three recipients, position -2 must open the list on the second one, index 1.
    info->routingPosition = -2;
    std::string selected;
    bool enabled = false;
    platform::AnswerDialog(IDD_DOC_INFO, {DialogStep::Run([&](HWND d) {
                                              const LRESULT i = SendDlgItemMessageA(d, kRecipients, LB_GETCURSEL, 0, 0);
                                              selected = ItemText(d, kRecipients, static_cast<int>(i));
                                              enabled = IsWindowEnabled(GetDlgItem(d, kRecipients));
                                          }),
                                          DialogStep::Press(IDCANCEL)});
    files::DocInfoRunDialog(doc);
    EXPECT_EQ(selected, "bob@example.org");
    EXPECT_TRUE(enabled);

    // The recipients stay in the record; the flag alone must empty and disable the list.
    m.routeFlag = 0;
    // Starts at -1 so that a step that never ran cannot pass for an empty list.
    LRESULT count = -1;
    platform::AnswerDialog(IDD_DOC_INFO, {DialogStep::Run([&](HWND d) {
                                              count = SendDlgItemMessageA(d, kRecipients, LB_GETCOUNT, 0, 0);
                                              enabled = IsWindowEnabled(GetDlgItem(d, kRecipients));
                                          }),
                                          DialogStep::Press(IDCANCEL)});
    files::DocInfoRunDialog(doc);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(enabled);
}

// The Print button's job, as the print job runs it: the "PDF file"
// printer's DC handed to the dialog with message 1224. It marks the
// document changed, as a job may; the dialog puts the marks back.
std::string printedPdf;
// PrintToPdf receives just the dialog and the flags, so the test hands it the output path and the
// document through these two globals, set before the dialog runs.
DocumentRecord* printedDoc = nullptr;
void PrintToPdf(HWND dialog, int flags) {
    EXPECT_EQ(flags, files::kDocInfoPrintJob);
    HDC printer = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    // The third member names the output file, which puts the PDF where the test reads it.
    DOCINFOA job{sizeof job, "Properties", printedPdf.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(printer, &job), 0);
    // SendMessageA returns only when the dialog has handled the message, so the pages are drawn
    // before EndDoc closes the job.
    EXPECT_EQ(SendMessageA(dialog, files::kDocInfoPrintPages, reinterpret_cast<WPARAM>(printer), 0), 1);
    EXPECT_EQ(EndDoc(printer), 1);
    DeleteDC(printer);
    printedDoc->changedFlags |= 0x40;
}

// A page as pdftotext lays it out, runs of spaces as one.
std::string PdfPage(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    const std::string text = test_pictures::CommandOutput("pdftotext -layout -f " + n + " -l " + n + " " + pdf + " -");
    std::string words;
    for (const char c : text)
        if (c != ' ' || (!words.empty() && words.back() != ' ')) words += c;
    return words;
}

// Printed, the head shows the texts beside their labels and the views of a
// long list go on on the second page; the document stays unchanged.
TEST_F(DocInfoDialog, PrintedPropertiesContinueOnTheNextPage) {
    if (access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "poppler-utils is not installed";
    DocumentRecord* doc = Built();
    files::DocInfoEnsure(doc)->author.Assign("Ann Lee");
    files::DocInfoOf(doc)->subject.Assign("Quarterly figures");
    // Cleared after the texts are set, so that any mark found at the end comes from printing.
    doc->changedFlags = 0;
    // A writable array, because mkdtemp puts the real name over the X's.
    char folder[] = "/tmp/docinfo-print-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    printedPdf = std::string(folder) + "/properties.pdf";
    printedDoc = doc;
    files::DocInfoSetPrinter(&PrintToPdf);
    // Views with names of 50 characters, more than a page holds.
    auto view = [](int i) { return "View " + std::to_string(100 + i) + std::string(42, 'v'); };
    platform::AnswerDialog(IDD_DOC_INFO, {DialogStep::Run([&](HWND d) {
                                              // The numbers run from 100 to 144, always three
                                              // digits, so each name has the same 50 characters.
                                              for (int i = 0; i < 45; ++i)
                                                  SendDlgItemMessageA(d, 30, LB_ADDSTRING, 0,
                                                                      reinterpret_cast<LPARAM>(view(i).c_str()));
                                              // The printed line "Views: 45" is expected to take
                                              // its number from this control, so it is set to
                                              // match the items added.
                                              SetDlgItemTextA(d, 33, "45");
                                          }),
                                          DialogStep::Press(40), DialogStep::Press(IDCANCEL)});
    files::DocInfoRunDialog(doc);
    // Reset at once, so that no later test prints through this function and its stale globals.
    files::DocInfoSetPrinter(nullptr);
    // PrintToPdf set 0x40 on the document, so 0 here means the dialog restored the marks from
    // before the job.
    EXPECT_EQ(doc->changedFlags, 0) << "printing changed the document";
    const std::string first = PdfPage(printedPdf, 1), second = PdfPage(printedPdf, 2);
    EXPECT_NE(first.find("Author: Ann Lee"), std::string::npos) << first;
    EXPECT_NE(first.find("Subject: Quarterly figures"), std::string::npos) << first;
    EXPECT_NE(first.find("Views: 45"), std::string::npos) << first;
    EXPECT_NE(first.find(view(0)), std::string::npos) << first;
    // The first view is on page one only and the last on page two, so the list was continued and
    // not started again.
    EXPECT_EQ(second.find(view(0)), std::string::npos) << second;
    EXPECT_NE(second.find(view(44)), std::string::npos) << second;
    EXPECT_NE(second.find("Routing to:"), std::string::npos) << second;
    std::filesystem::remove_all(folder);
}

}  // namespace
