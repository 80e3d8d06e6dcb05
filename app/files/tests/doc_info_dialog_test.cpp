// The document properties dialog run headless over a built document: what
// it shows, what OK writes back, and the result through a save and reopen.
#include <string>

#include "load_fixture.h"

#include "VLMRES_ids.h"
#include "app_state.h"
#include "doc_info.h"
#include "doc_info_dialog.h"
#include "doc_info_store.h"
#include "field_info.h"
#include "mail_text.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_user.h"

using namespace load_test;
using platform::DialogStep;

namespace {

constexpr int kTables = 29, kFields = 35, kRecipients = 36, kSubject = 4, kAuthor = 23, kCategories = 5;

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
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        platform::ClearDialogAnswers();
        files::InstallDocInfoSection();
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        LoadTest::TearDown();
        docio::DocSetSectionOwner(docfile::kExDocInfo, nullptr);
        schema::DocSetDocInfoFree(nullptr);
    }

    DocumentRecord* Built() { return BuildDocument(); }

    // Text typed into an edit at its end, as the keyboard gives it.
    static DialogStep Type(int id, std::string text) {
        return DialogStep::Run([id, text](HWND d) {
            HWND edit = GetDlgItem(d, id);
            SendMessageA(edit, EM_SETSEL, 0x7FFF, 0x7FFF);
            SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        });
    }

    static uint32_t CounterId(DocumentRecord* doc) {
        uint16_t count = 0;
        schema::VariableFieldEntry* fields = schema::DocListVariableFields(doc, &count);
        const uint32_t id = fields && count ? fields[0].id : 0;
        dfreeGFixed(fields);
        return id;
    }

    static std::string ItemText(HWND dialog, int list, int item) {
        char text[512] = {};
        SendDlgItemMessageA(dialog, list, LB_GETTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
        return text;
    }
};

TEST(DocInfoTexts, JoinLinesAndFieldItems) {
    app::AStringHolder h;
    h.Assign("a\r\nb\r\n\r\nc\nd\re");
    files::DocInfoJoinLines(&h);
    EXPECT_STREQ(h.Text(), "a b  c\nd\re");
    const std::string fifty(50, 'n');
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
    edits.modified[0] = true;
    edits.modified[3] = true;
    EXPECT_TRUE(files::DocInfoApplyEdits(&info, edits, false));
    EXPECT_STREQ(info.author.Text(), "Ann Lee");
    EXPECT_EQ(info.subject.Length(), 350u);      // not edited: kept whole
    EXPECT_EQ(info.categories.Length(), 300u);   // edited: cut
    files::DocInfoEdits none;
    EXPECT_FALSE(files::DocInfoApplyEdits(&info, none, false));
    EXPECT_TRUE(files::DocInfoApplyEdits(&info, none, true));
    EXPECT_STREQ(info.author.Text(), "Ann Lee");
}

TEST_F(DocInfoDialog, EditedPropertiesSurviveSaveAndReopen) {
    DocumentRecord* doc = Built();
    const std::string longSubject(340, 'q');
    files::DocInfoEnsure(doc)->subject.Assign(longSubject.c_str());
    files::DocInfoOf(doc)->author.Assign("Ann");
    std::string tables, fieldItem;
    bool fieldSelected = false;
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
    EXPECT_TRUE(doc->changedFlags & 0x02);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    const files::DocInfoRecord* read = files::DocInfoOf(back);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->author.Text(), "Ann Lee");
    EXPECT_STREQ(read->categories.Text(), "finance");
    EXPECT_EQ(read->subject.Text(), longSubject);  // shown cut, never edited: kept whole
}

TEST_F(DocInfoDialog, ClearingTheExchangeSelectionIsStored) {
    DocumentRecord* doc = Built();
    const uint32_t counter = CounterId(doc);
    ASSERT_NE(counter, 0u);
    ASSERT_TRUE(schema::VarFieldGetStored(doc, counter));
    platform::AnswerDialog(IDD_DOC_INFO, {DialogStep::Run([](HWND d) {
                                              SendDlgItemMessageA(d, kFields, LB_SETSEL, FALSE, 0);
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
    m.recipients.entries = static_cast<files::MailAddress*>(app::MemAllocZeroed(sizeof(files::MailAddress) * 3));
    m.recipients.entries[0].address = files::MailDupText("ann@example.org", 255, 0);
    m.recipients.entries[1].address = files::MailDupText("bob@example.org", 255, 0);
    m.recipients.entries[2].address = files::MailDupText("cy@example.org", 255, 0);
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

    m.routeFlag = 0;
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

}  // namespace
