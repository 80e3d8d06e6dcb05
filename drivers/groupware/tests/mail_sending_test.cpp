// Mail from form formulas through the client stand-in: which results are
// requests, the argument texts, and memos written through InsertRecord,
// found by sqlite3 in the mail server's "mail.box" and the user's mail file.
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "byte_order.h"
#include "design_list.h"
#include "driver_fixture.h"
#include "mail_sending.h"
#include "peer_shell.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "vorlo_builder.h"
#include "vorlo_records.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

using lqvorlo_test::Hex;
using lqvorlo_test::Shell;

std::vector<uint8_t> TextResult(const std::string& text) {
    std::vector<uint8_t> r(2);
    bytes::Put16(r.data(), kTypeText);
    r.insert(r.end(), text.begin(), text.end());
    return r;
}

class MailSendingTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        harbour_ = folder_ + "/harbour";
        std::filesystem::remove_all(harbour_);
        std::filesystem::remove_all(folder_ + "/vorlo-data");
        std::filesystem::create_directories(harbour_);
        WriteClientSettings(true);
        AnswerUnexpectedBoxes();
        StartWithClient();
        Builder b(Globals().procedures);
        Handle db = 0;
        uint32_t id = 0;
        ASSERT_EQ(b.CreateDatabase("Harbour!!mail/me.vkb", "My mail", db), 0);
        b.CloseDatabase(db);
        ASSERT_EQ(b.CreateDatabase("mail/me.vkb", "My local mail", db), 0);  // in the data folder
        b.CloseDatabase(db);
        path_ = folder_ + "/orders.vkb";
        std::filesystem::remove(path_);
        ASSERT_EQ(b.CreateDatabase(path_, "Orders", db), 0);
        // The request comes from the document: Mail's default formula is
        // Request. A later field refuses orders for "refused"; a given
        // Notify asks for mail through its translation formula, with Who as
        // the subject; Confirm's validation asks for Request's mail again
        // for "confirm".
        ASSERT_EQ(b.AddForm(db, "Order",
                            {{"SendTo", kTypeText},
                             {"Who", kTypeText},
                             {"Request", kTypeText},
                             {"Mail", kTypeText, 2, "Request"},
                             {"Notify", kTypeText, 2, "", "\"%VlmMailSend%(Notify;;;Who)\""},
                             {"Check", kTypeText, 2, "", "",
                              "@If(Who = \"refused\"; @Failure(\"not this one\"); @Success)"},
                             {"Confirm", kTypeText, 2, "", "", "@If(Who = \"confirm\"; Request; @Success)"}},
                            id),
                  0);
        b.CloseDatabase(db);
        char name[300], display[300];
        std::snprintf(name, sizeof name, "%s", path_.c_str());
        ASSERT_EQ(DBLogin(17, 0, 0, name, display, &c_, 0, 0), 0);
        ASSERT_EQ(OpenTable(c_, "Order", &t_, nullptr, 0), 0);
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        if (t_) CloseTable(t_);
        if (c_) DBLogout(c_);
        DriverTest::TearDown();
    }
    // A box no test step expects is answered OK (and seen as a failure).
    void AnswerUnexpectedBoxes() {
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Run([](HWND box) {
                                                            char text[300] = {};
                                                            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                                                            ADD_FAILURE() << "unexpected box: " << text;
                                                        }),
                                                        platform::DialogStep::Press(IDOK)});
    }
    void WriteClientSettings(bool serverKnown) const {
        std::ofstream(folder_ + "/NVORLO.INI")
            << "[Environment]\nMailServer=Harbour\nMailFile=mail/me.vkb\n[Client]\nUserName=Ida Clerk\n"
            << (serverKnown ? "[Servers]\nHarbour=" + harbour_ + "\n" : std::string());
    }
    // Inserts an order with these texts (by field name); the insert's result.
    int Insert(const std::vector<std::pair<std::string, std::string>>& values, uint32_t* id = nullptr) {
        std::vector<uint8_t> image = Image(values, 0);
        const int r = InsertRecord(t_, reinterpret_cast<RecordBuffer*>(image.data()), nullptr);
        if (id) *id = bytes::Get32(image.data() + 9 + 4 * t_->head.fieldCount);
        return r;
    }
    int Modify(uint32_t id, const std::vector<std::pair<std::string, std::string>>& values) {
        std::vector<uint8_t> image = Image(values, id);
        return ModifyRecord(t_, reinterpret_cast<RecordBuffer*>(image.data()), 0);
    }
    std::vector<uint8_t> Image(const std::vector<std::pair<std::string, std::string>>& values, uint32_t id) const {
        const uint32_t n = t_->head.fieldCount;
        std::vector<uint8_t> image(8 + 4 * n + 1 + 4, 0);
        bytes::Put16(image.data() + 6, n);
        bytes::Put32(image.data() + 9 + 4 * n, id);
        for (const auto& [field, text] : values)
            for (uint32_t i = 0; i < n; ++i) {
                if (field != t_->head.fields[i].name) continue;
                bytes::Put32(image.data() + 8 + 4 * t_->head.fields[i].valueSlot, static_cast<uint32_t>(image.size()));
                image.insert(image.end(), text.begin(), text.end());
                image.push_back(0);
            }
        bytes::Put32(image.data(), static_cast<uint32_t>(image.size()));
        return image;
    }
    // What sqlite3 finds in a database file: per memo, its items' texts.
    std::string Query(const std::string& file, const std::string& sql) const {
        if (!std::filesystem::exists(file)) return "no file";
        return Shell("sqlite3 '" + file + "' \"" + sql + "\" 2>&1");
    }
    std::string MailBox() const { return harbour_ + "/mail.box"; }
    std::string MailFile() const { return harbour_ + "/mail/me.vkb"; }
    std::string OrderCount() const { return Query(path_, "SELECT count(*) FROM notes WHERE class = 1"); }
    // Makes sqlite3 refuse (or again take) every note saved into the file.
    void RefuseNotes(const std::string& file, bool refuse) const {
        EXPECT_EQ(Query(file, refuse ? "CREATE TRIGGER refuse BEFORE INSERT ON notes BEGIN "
                                       "SELECT RAISE(ABORT, 'refused'); END;"
                                     : "DROP TRIGGER refuse;"),
                  "");
    }
    std::string Item(const std::string& file, const std::string& name) const {
        return Query(file, "SELECT group_concat(replace(CAST(substr(value, 1) AS TEXT), char(0), '|'), ',') "
                           "FROM items WHERE name = '" + name + "'");
    }
    std::string ListItem(const std::string& file, const std::string& name) const {
        // A text list: u16 count, the lengths, the texts; the texts after them.
        return Query(file, "SELECT group_concat(hex(value), ',') FROM items WHERE name = '" + name + "'");
    }
    std::string MemoCount(const std::string& file) const {
        if (!std::filesystem::exists(file)) return "0";
        return Query(file, "SELECT count(*) FROM notes WHERE class = 1");
    }
    static std::string ListHex(const std::vector<std::string>& names) {
        std::vector<uint8_t> v(2 + 2 * names.size());
        bytes::Put16(v.data(), static_cast<uint32_t>(names.size()));
        for (size_t i = 0; i < names.size(); ++i) {
            bytes::Put16(v.data() + 2 + 2 * i, static_cast<uint32_t>(names[i].size()));
            v.insert(v.end(), names[i].begin(), names[i].end());
        }
        return Hex(v);
    }
    // Runs `action` with its message boxes answered by `button`; their texts.
    template <typename Fn>
    std::string Answered(int button, Fn action) {
        std::string shown;
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Run([&](HWND box) {
                                                            char text[300] = {};
                                                            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                                                            shown += std::string(text) + "|";
                                                        }),
                                                        platform::DialogStep::Press(button)});
        action();
        AnswerUnexpectedBoxes();
        return shown;
    }

    std::string harbour_, path_;
    VorloConnection* c_ = nullptr;
    VorloTable* t_ = nullptr;
};

TEST_F(MailSendingTest, OnlyTheMarkerAloneOrBeforeAParenthesisAsksForMail) {
    const struct {
        std::string text;
        bool request;
        const char* arguments;
    } cases[] = {
        {"%VlmMailSend%", true, ""},
        {"%VlmMailSend%(\"a\")", true, "(\"a\")"},
        {"%VlmMailSend% (\"a\")", false, ""},
        {"%VlmMailSend%x", false, ""},
        {"%vlmmailsend%(\"a\")", false, ""},
        {"Note: %VlmMailSend%(\"a\")", false, ""},
    };
    for (const auto& c : cases) {
        std::string arguments;
        const std::vector<uint8_t> result = TextResult(c.text);
        EXPECT_EQ(MailRequestText(result.data(), static_cast<uint32_t>(result.size()), arguments), c.request)
            << c.text;
        if (c.request) {
            EXPECT_EQ(arguments, c.arguments);
        }
    }
    // A text list's first entry counts; a number never does.
    const std::vector<uint8_t> list = {0x01, 0x05, 2, 0, 13, 0, 1, 0, '%', 'V', 'l', 'm', 'M', 'a', 'i',
                                       'l', 'S', 'e', 'n', 'd', '%', 'x'};
    std::string arguments;
    EXPECT_TRUE(MailRequestText(list.data(), static_cast<uint32_t>(list.size()), arguments));
    const std::vector<uint8_t> number = {0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(MailRequestText(number.data(), static_cast<uint32_t>(number.size()), arguments));
}

TEST_F(MailSendingTest, ArgumentTextsAreReadOrRefusedWhole) {
    std::vector<MailArgument> a;
    ASSERT_TRUE(ParseMailArguments(" ( \"amy\" : Who ;;\t\"\" ; \"a \\\"b\\\" ; c\";\"x\";[PriorityHigh]:[x] ) ", a));
    ASSERT_EQ(a.size(), 6u);
    ASSERT_EQ(a[0].size(), 2u);
    EXPECT_EQ(a[0][0].kind, MailElement::kQuoted);
    EXPECT_EQ(a[0][1].kind, MailElement::kItem);
    EXPECT_EQ(a[0][1].text, "Who");
    EXPECT_TRUE(a[1].empty());
    EXPECT_EQ(a[3][0].text, "a \"b\" ; c");
    EXPECT_EQ(a[5][1].kind, MailElement::kBracketed);
    ASSERT_TRUE(ParseMailArguments("(\"amy\";)", a));
    EXPECT_EQ(a.size(), 2u);
    for (const std::string& bad :
         {std::string("(\"amy"), std::string("(\"amy\""), std::string("(\"amy\"]"), std::string("(\"a\";[x)"),
          std::string("(a b)"), std::string("(\"a\") x"), std::string("\"a\""), std::string("(\"a\\"),
          std::string("(\"a\";[[x]])"), "(\"" + std::string(5000, 'x') + "\")"})
        EXPECT_FALSE(ParseMailArguments(bad, a)) << bad.substr(0, 40);
}

TEST_F(MailSendingTest, AMemoLandsInTheMailBoxAndTheMailFile) {
    const std::string request =
        "%VlmMailSend%(Who;\"boss\";\"auditor\";\"Order placed\";\"First line\";"
        "[PriorityHigh]:[ReturnReceipt]:[returnreceipt])";
    ASSERT_EQ(Insert({{"Who", "amy: bob"}, {"Request", request}}), 0);
    for (const std::string& file : {MailBox(), harbour_ + "/mail/me.vkb"}) {
        EXPECT_EQ(MemoCount(file), "1") << file;
        EXPECT_EQ(Item(file, "Subject"), "Order placed");
        EXPECT_EQ(Item(file, "Form"), "Memo");
        EXPECT_EQ(Item(file, "From"), "Ida Clerk");
        EXPECT_EQ(Item(file, "DeliveryPriority"), "H");
        EXPECT_EQ(Item(file, "DeliveryReport"), "B");
        EXPECT_EQ(Item(file, "ReturnReceipt"), "Y");  // asked twice, written once
        EXPECT_EQ(ListItem(file, "SendTo"), ListHex({"amy", "bob"}));
        EXPECT_EQ(ListItem(file, "CopyTo"), ListHex({"boss"}));
        // The blind copy is a recipient only.
        EXPECT_EQ(ListItem(file, "Recipients"), ListHex({"amy", "bob", "boss", "auditor"}));
        EXPECT_NE(Query(file, "SELECT count(*) FROM items WHERE name = 'Body' AND type = 1"), "0");
        EXPECT_EQ(Query(file, "SELECT count(*) FROM items WHERE name IN ('PostedDate', 'ComposedDate')"), "2");
    }
    // The mail box and the mail file hold the memo under different identities.
    EXPECT_NE(Query(MailBox(), "SELECT hex(unid) FROM notes"), Query(harbour_ + "/mail/me.vkb", "SELECT hex(unid) FROM notes"));
    // The request is no value of the order.
    EXPECT_EQ(Item(path_, "Mail"), "");
    EXPECT_EQ(Item(path_, "Who"), "amy: bob");
}

TEST_F(MailSendingTest, MarkersThatAreNoRequestAreStoredAndEmptyCopiesWriteNothing) {
    ASSERT_EQ(Insert({{"Request", "%VlmMailSend% soon"}}), 0);
    ASSERT_EQ(Insert({{"Request", "%VlmMailSendx"}}), 0);
    EXPECT_EQ(Item(path_, "Mail"), "%VlmMailSend% soon,%VlmMailSendx");
    EXPECT_EQ(MemoCount(MailBox()), "0");

    ASSERT_EQ(Insert({{"Request", "%VlmMailSend%(\"carl\";\"\")"}}), 0);
    EXPECT_EQ(MemoCount(MailBox()), "1");
    EXPECT_EQ(ListItem(MailBox(), "CopyTo"), "");
    EXPECT_EQ(ListItem(MailBox(), "SendTo"), ListHex({"carl"}));
    EXPECT_EQ(Item(MailBox(), "Subject"), "");
    EXPECT_EQ(Item(MailBox(), "DeliveryPriority"), "N");
}

TEST_F(MailSendingTest, BadRequestsSendNothing) {
    // No recipients: the client's status is told and nothing is written.
    std::string shown = Answered(IDOK, [&] { EXPECT_EQ(Insert({{"Request", "%VlmMailSend%(\"\";\"x\")"}}), -1); });
    EXPECT_FALSE(shown.empty());
    // Unreadable arguments.
    EXPECT_EQ(Insert({{"Request", "%VlmMailSend%(\"amy"}}), -1);
    EXPECT_EQ(Insert({{"Request", "%VlmMailSend%(\"amy\"];\"s\")"}}), -1);
    // A document link needs a view.
    EXPECT_EQ(Insert({{"Request", "%VlmMailSend%(\"amy\";;;\"s\";\"b\";[IncludeDocLink])"}}), -1);
    EXPECT_EQ(MemoCount(MailBox()), "0");
    EXPECT_EQ(MemoCount(harbour_ + "/mail/me.vkb"), "0");
    EXPECT_EQ(Query(path_, "SELECT count(*) FROM notes WHERE class = 1"), "0");
}

// Mail goes only with a record that is written: a later field's validation
// that refuses the record leaves its mail unsent. A validation formula may
// ask for mail itself.
TEST_F(MailSendingTest, MailGoesOnlyWithARecordThatIsWritten) {
    const std::string shown = Answered(IDOK, [&] {
        EXPECT_EQ(Insert({{"Who", "refused"}, {"Request", "%VlmMailSend%(\"amy\";;;\"refused order\")"}}), -1);
    });
    EXPECT_EQ(shown, "Check: not this one|");
    EXPECT_EQ(OrderCount(), "0");
    EXPECT_EQ(MemoCount(MailBox()), "0");
    EXPECT_EQ(MemoCount(MailFile()), "0");

    ASSERT_EQ(Insert({{"Who", "amy"}, {"Request", "%VlmMailSend%(Who;;;\"order\")"}}), 0);
    EXPECT_EQ(OrderCount(), "1");
    EXPECT_EQ(MemoCount(MailBox()), "1");
    EXPECT_EQ(Item(MailBox(), "Subject"), "order");
    // A validation formula's mail request lets the record through and is sent with it.
    ASSERT_EQ(Insert({{"Who", "confirm"}, {"Request", "%VlmMailSend%(Who;;;\"checked\")"}}), 0);
    EXPECT_EQ(OrderCount(), "2");
    EXPECT_EQ(MemoCount(MailBox()), "3");
    EXPECT_EQ(Item(MailBox(), "Subject"), "order,checked,checked");
}

// A mail that cannot be saved into the user's mail file or into the mail
// box is told as a failure of the write: then nothing went out, the mail
// file keeps no copy, and the record is not written (a new one) or stays as
// it was (a changed one).
TEST_F(MailSendingTest, AMailThatCannotBeSavedLeavesNothingAndNoRecordChange) {
    uint32_t id = 0;
    ASSERT_EQ(Insert({{"Who", "amy"}, {"Request", "%VlmMailSend%(\"amy\";;;\"first\")"}}, &id), 0);
    ASSERT_EQ(MemoCount(MailBox()), "1");
    ASSERT_EQ(MemoCount(MailFile()), "1");
    for (const std::string& refusing : {MailFile(), MailBox()}) {
        SCOPED_TRACE(refusing);
        RefuseNotes(refusing, true);
        Answered(IDOK, [&] {
            EXPECT_EQ(Insert({{"Who", "bob"}, {"Request", "%VlmMailSend%(\"bob\";;;\"second\")"}}), -1);
            EXPECT_EQ(Modify(id, {{"Who", "changed"}, {"Notify", "carl"}}), -1);
        });
        RefuseNotes(refusing, false);
        EXPECT_EQ(MemoCount(MailBox()), "1");
        EXPECT_EQ(MemoCount(MailFile()), "1");
        EXPECT_EQ(OrderCount(), "1");
        EXPECT_EQ(Item(path_, "Who"), "amy");
        EXPECT_EQ(Item(path_, "Notify"), "");
    }
    // The change goes through with its mail once both files take it.
    ASSERT_EQ(Modify(id, {{"Who", "changed"}, {"Notify", "carl"}}), 0);
    EXPECT_EQ(Item(path_, "Who"), "changed");
    EXPECT_EQ(MemoCount(MailBox()), "2");
    EXPECT_EQ(MemoCount(MailFile()), "2");
    EXPECT_EQ(Item(MailBox(), "Subject"), "first,changed");
}

// The bare marker mails the document itself to its SendTo names; without
// them it is refused.
TEST_F(MailSendingTest, TheBareMarkerMailsTheDocumentToItsSendToNames) {
    Answered(IDOK, [&] { EXPECT_EQ(Insert({{"Request", "%VlmMailSend%"}}), -1); });
    EXPECT_EQ(MemoCount(MailBox()), "0");
    ASSERT_EQ(Insert({{"SendTo", "dora"}, {"Who", "ed"}, {"Request", "%VlmMailSend%"}}), 0);
    EXPECT_EQ(MemoCount(MailBox()), "1");
    EXPECT_EQ(ListItem(MailBox(), "SendTo"), ListHex({"dora"}));
    EXPECT_EQ(Item(MailBox(), "Who"), "ed");  // the document's own items
    EXPECT_EQ(Item(MailBox(), "Form"), "Order");
    EXPECT_EQ(Query(path_, "SELECT count(*) FROM notes WHERE class = 1"), "1");
}

TEST_F(MailSendingTest, AnUnreachableServerKeepsTheMemoInTheLocalMailFileWhenTheUserAgrees) {
    WriteClientSettings(false);
    const std::string local = folder_ + "/vorlo-data/mail/me.vkb";
    std::string shown = Answered(IDCANCEL, [&] { EXPECT_EQ(Insert({{"Request", "%VlmMailSend%(\"amy\")"}}), -1); });
    EXPECT_NE(shown.find("cannot be reached"), std::string::npos) << shown;
    EXPECT_EQ(MemoCount(local), "0");
    Answered(IDOK, [&] { EXPECT_EQ(Insert({{"Request", "%VlmMailSend%(\"amy\";;;\"kept\")"}}), 0); });
    EXPECT_EQ(MemoCount(local), "1");
    EXPECT_EQ(Item(local, "Subject"), "kept");
    EXPECT_FALSE(std::filesystem::exists(MailBox()));
}

}  // namespace

static std::string MailHexOf(const std::string& text) { return Hex(std::vector<uint8_t>(text.begin(), text.end())); }

// Through a view the memo's body carries a link to the document: a link
// record (not text) naming the database, the view and the document, after
// the body's own text.
TEST_F(MailSendingTest, ALinkThroughAViewIsALinkRecordOfTheBody) {
    Builder b(Globals().procedures);
    uint32_t viewId = 0;
    ASSERT_EQ(b.AddView(c_->database, "By who", "SELECT Form = \"Order\"",
                        {{"Who", kTypeText, true}}, viewId),
              0);
    ASSERT_EQ(RebuildDesignList(*c_, 0), 0);
    VorloTable* view = nullptr;
    ASSERT_EQ(OpenTable(c_, "By who", &view, nullptr, 0), 0);
    // The document the mail is sent from.
    Handle document = 0;
    uint8_t unid[16] = {};
    ASSERT_EQ(ClientEntry<DocCreateFn>(kSlotDocCreate)(c_->database, &document), 0);
    ASSERT_EQ(ClientEntry<DbNewUnidFn>(kSlotDbNewUnid)(c_->database, unid), 0);
    ASSERT_EQ(ClientEntry<DocSetHeaderFn>(kSlotDocSetHeader)(document, kHeaderUnid, unid), 0);
    const int sent = SendMailFromFormula(*view, document, "(\"amy\";;;\"s\";\"see below\";[IncludeDocLink])");
    ClientEntry<DocCloseFn>(kSlotDocClose)(document);
    CloseTable(view);
    ASSERT_EQ(sent, 0);
    const std::string body = Query(MailBox(), "SELECT hex(value) FROM items WHERE name = 'Body'");
    const std::string docUnid = Hex(std::vector<uint8_t>(unid, unid + 16));
    const size_t text = body.find(MailHexOf("see below"));
    const size_t link = body.find("8CFF");
    ASSERT_NE(text, std::string::npos) << body;
    ASSERT_NE(link, std::string::npos) << body;
    EXPECT_LT(text, link);
    EXPECT_NE(body.find(docUnid.substr(0, 32), link), std::string::npos) << body;
    EXPECT_NE(body.find(MailHexOf("Link to the document:"), link), std::string::npos);
    EXPECT_EQ(body.find(MailHexOf("vorlo:")), std::string::npos);
}
