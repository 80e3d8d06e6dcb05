// ReportError: the status rules, the presentation rows (message, style and
// typed arguments as ShowMessageId receives them), the driver's second box,
// and every authored message against the argument kinds it declares.
#include <cstring>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "document_records.h"
#include "error_report.h"
#include "msg_args.h"
#include "VLMRES_ids.h"

using namespace app;
using platform::DialogStep;

namespace {

using Args = std::vector<std::string>;

// Builds one document with one table, one field and one data source type, joined by pointers
// between the members: Engine() points at types_, doc_ at tables_, and table_ at field_. A test
// can therefore change field_ or table_ in place and the next ReportError reads the new values.
// Table id 1 names table_, and id 0 stands for no table.
class ErrorReportTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The boxes are modal, so an answer has to be registered before ReportError opens one.
        // Escape is registered here for the seven box templates.
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP, IDD_MSGBOX_OKCANCEL, IDD_MSGBOX_ABORTRETRYIGNORE,
                      IDD_MSGBOX_YESNOCANCEL, IDD_MSGBOX_YESNO, IDD_MSGBOX_RETRYCANCEL})
            platform::AnswerDialog(t, {DialogStep::Key(VK_ESCAPE)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
        // Zeroes the capability entries that are not filled in below, so just entry 2 carries
        // limits. Rows with number 2 select that entry.
        std::memset(&types_, 0, sizeof types_);
        std::strcpy(types_[0].displayName, "dBASE IV");
        types_[0].typeCode = 7;
        // The 10 comes back as "number:10" in the name rows for -5011 and -5012. The row for -5017
        // expects 15, well below the 254 set next.
        types_[0].capabilities[2].defineLimit = 10;
        types_[0].capabilities[2].maxLength = 254;
        // The null third member is getPKProperty: without it no driver text can be fetched, so a
        // second box needs a test that installs its own function.
        Engine() = EngineLink{types_, 1, nullptr};

        table_ = TableRecord{};
        std::strcpy(table_.fileName, "C:\\data\\cust.dbf");
        std::strcpy(table_.displayName, "Customers");
        // Must equal types_[0].typeCode, which ties the table to the one type the engine link
        // lists.
        table_.dataSourceType = 7;
        table_.fieldCount = 1;
        table_.fields = &field_;
        field_ = FieldRecord{};
        std::strcpy(field_.name, "Amount");
        field_.storageSize = 12;
        tables_[0] = &table_;
        doc_ = DocumentRecord{};
        doc_.tableCount = 1;
        doc_.tables = tables_;
    }
    void TearDown() override {
        // Engine() outlives the fixture and holds a pointer to types_, a member, so the link is
        // emptied before the fixture goes away.
        Engine() = EngineLink{};
        CoreTest::TearDown();
    }

    // The caller's proposed message goes into messageId, the same field in which ReportError
    // leaves the id it finally chose. The record borrows doc_, so it must not outlive the fixture.
    ErrorReportRecord Record(int status, int caller = 0) {
        ErrorReportRecord r;
        r.status = status;
        r.messageId = caller;
        r.document = &doc_;
        return r;
    }

    DataSourceTypeRecord types_[1];
    TableRecord table_;
    FieldRecord field_;
    TableRecord* tables_[1];
    DocumentRecord doc_;
};

// Calls ErrorMessageForStatus directly, so message choice is tested apart from any box. The same
// status can lead to several messages depending on the caller's: -5000 gives -9903 with caller
// -9890, -9905 with 33120 and 32934 with 77. A caller's message may also be kept, as 40000 is
// under -901.
TEST_F(ErrorReportTest, StatusRules) {
    struct Case {
        int status, caller, kind;
        uint32_t subCode;
        const char* arg1;
        int expected;
    } cases[] = {
        {-7055, 5, 0, 0, nullptr, -9853},   {-1007, 0, 0, 0, nullptr, -1036}, {-1000, 0, 0, 0, nullptr, 32800},
        {-5011, 0, 148, 0, nullptr, 33214}, {-5011, 0, 149, 0, nullptr, 33211}, {-5012, 0, 144, 0, nullptr, 33199},
        {-5016, 0, 152, 0, nullptr, 33224}, {-5017, 0, 7, 0, nullptr, 33198},  {-5000, -9890, 0, 0, nullptr, -9903},
        {-5000, 33120, 0, 0, nullptr, -9905}, {-5000, 77, 0, 0, nullptr, 32934}, {-2003, 0, 0, 0, nullptr, 32769},
        {-2003, 32967, 0, 0, nullptr, 32965}, {-900, 0, 0, 4103, nullptr, 33106}, {-900, 0, 0, 4106, "tty", 33108},
        {-900, 0, 0, 4106, "LPT", 33107},   {-900, 0, 0, 1, nullptr, 33104},   {-910, 32979, 0, 0, nullptr, 32750},
        {-901, 32981, 0, 0, nullptr, 32992}, {-902, 32978, 0, 0, nullptr, 33002}, {-901, 40000, 0, 0, nullptr, 40000},
        {-6, -9995, 0, 0, nullptr, -9895},  {-6, 0, 0, 0, nullptr, -6},        {-6135, 0, 0, 0, nullptr, -6135},
        {-6135, -9890, 0, 0, nullptr, -9890}, {-3, 0, 0, 0, nullptr, 0},       {-1030, 33333, 0, 0, nullptr, 33333},
        {4, 0, 0, 0, nullptr, -5002},       {53, 0, 0, 0, nullptr, 32975},     {200, 0, 0, 0, nullptr, 32946},
        {200, 33005, 0, 0, nullptr, 33005}, {-4242, 0, 0, 0, nullptr, 32769},  {-4242, 33006, 0, 0, nullptr, 33006},
        {32608, 32608, 0, 0, nullptr, 32608},
        // A file of a format version the source does not read, refused at
        // open, says so; the create message stays the status's own.
        {-5005, -9995, 0, 0, nullptr, IDS_MSG_FORMAT_VERSION}, {-5005, 0, 0, 0, nullptr, -5005},
    };
    for (const Case& c : cases) {
        ErrorReportRecord r = Record(c.status, c.caller);
        // Kind and subCode refine one status further: -5011 gives 33214 for kind 148 but 33211 for
        // 149, and -900 gives 33106 for subCode 4103 but 33104 for 1.
        r.kind = static_cast<uint16_t>(c.kind);
        r.subCode = c.subCode;
        // Under -900 with subCode 4106 the text itself decides: "tty" gives 33108 and "LPT" gives
        // 33107. Rows without a text keep the record's default.
        if (c.arg1) r.msgArg1 = c.arg1;
        EXPECT_EQ(ErrorMessageForStatus(r, 0, false), c.expected) << c.status << " / " << c.caller;
    }
}

// The preferences are changed step by step, so the order of the checks matters. With the dBASE
// locking preference untouched, type 7 gets -9902 for either flag; once it is 0, types 7 and 1 get
// -9894 while type 4 keeps -9902. Type 2 follows its own preference and changes from -9894 to
// -9902 when a net path is set.
TEST_F(ErrorReportTest, SharingViolationOfDbaseDependsOnLockingPreference) {
    ErrorReportRecord r = Record(-5000, -9995);
    EXPECT_EQ(ErrorMessageForStatus(r, 7, true), -9902);
    EXPECT_EQ(ErrorMessageForStatus(r, 7, false), -9902);
    ASSERT_TRUE(PrefSetInt(IDS_PREF_DBASE_LOCKING, 0));
    EXPECT_EQ(ErrorMessageForStatus(r, 7, true), -9894);
    EXPECT_EQ(ErrorMessageForStatus(r, 1, true), -9894);
    EXPECT_EQ(ErrorMessageForStatus(r, 4, true), -9902);
    EXPECT_EQ(ErrorMessageForStatus(r, 2, true), -9894);  // Paradox without a net path
    ASSERT_TRUE(PrefSetString(IDS_PREF_PARADOX_NET_PATH, "\\\\server\\net"));
    EXPECT_EQ(ErrorMessageForStatus(r, 2, true), -9902);
}

// Runs whole records through ReportError and checks what reaches the message box call. The id
// shown may differ from the status while the number argument still carries the status: -6110
// appears as message -6109 with "number:-6110". A message that needs a table or file falls back to
// the generic 32769 when -5008 has neither.
TEST_F(ErrorReportTest, PresentationRows) {
    struct Case {
        const char* what;
        int status, caller;
        uint16_t tableId;
        uint32_t fieldId;
        uint16_t kind, number;
        const char* arg1;
        int id;
        UINT style;
        Args args;
    } cases[] = {
        {"file message without table", -1002, 0, 0, 0, 0, 0, "C:\\data\\broken.dbf", -1002, 0x10,
         {"text:C:\\data\\broken.dbf", "number:-1002"}},
        {"file message with table", -1002, 0, 1, 0, 0, 0, nullptr, -1002, 0x10,
         {"text:C:\\data\\cust.dbf", "number:-1002"}},
        {"table or file", -5008, 0, 1, 0, 0, 0, nullptr, -5008, 0x10, {"text:Customers", "number:-5008"}},
        {"table or file, neither", -5008, 0, 0, 0, 0, 0, nullptr, 32769, 0x10, {"number:-5008"}},
        {"format version at open", -5005, -9995, 0, 0, 0, 0, "/data/book.xls", IDS_MSG_FORMAT_VERSION, 0x10,
         {"text:/data/book.xls", "text:dBASE IV", "number:-5005"}},
        {"record message with table", -9983, -9983, 1, 0, 0, 0, nullptr, -9983, 0x11,
         {"text:Customers", "number:-9983"}},
        {"-6110 shown as -6109", -6110, 0, 1, 0, 0, 0, nullptr, -6109, 0x11, {"text:Customers", "number:-6110"}},
        {"name check", -5011, 0, 0, 0, 148, 2, nullptr, 33214, 0x10, {"text:dBASE IV", "number:10"}},
        {"name length capped", -5012, 0, 0, 0, 0, 2, nullptr, 33196, 0x10, {"text:dBASE IV", "number:10"}},
        {"name length B capped at 15", -5017, 0, 0, 0, 0, 2, nullptr, 33198, 0x10, {"text:dBASE IV", "number:15"}},
        {"layout name", -5016, 0, 0, 0, 150, 0, nullptr, 33218, 0x10, {"number:19"}},
        {"kind text", -5014, 0, 0, 0, 150, 0, nullptr, 32869, 0x10, {"none", "text:Calculation"}},
        {"conversion, number field", -910, 32976, 1, 0x00010001, 0, 0, nullptr, 32755, 0x134,
         {"text:Amount", "number:12"}},
        {"field message", -9973, -9973, 1, 0x00010001, 0, 0, nullptr, -9973, 0x11, {"text:Amount"}},
        {"field message under -903", -903, -9973, 1, 0x00010001, 0, 0, nullptr, -9973, 0x10, {"text:Amount"}},
        {"memo check on a number field", -4005, 0, 1, 0x00010001, 0, 0, nullptr, -9973, 0x11, {"text:Amount"}},
        {"number by kind", -902, 32976, 0, 0, 1, 40, nullptr, 33001, 0x10, {"number:40"}},
        {"delete refused on a read-only table", 41906, 41906, 1, 0, 0, 0, nullptr, 41906, 0x10, {"text:Customers"}},
        {"record not deleted", -1006, 41904, 1, 0, 0, 0, nullptr, 41904, 0x10, {"text:Customers", "number:-1006"}},
        {"file that is no document", 0, -10000, 0, 0, 0, 0, "C:\\data\\NOISE.VLM", -10000, 0x10,
         {"text:C:\\data\\NOISE.VLM"}},
        {"status is its own message", 32608, 32608, 0, 0, 0, 0, "sales.vlm", 32608, 0x34, {"text:sales.vlm"}},
        {"generic", -2003, 0, 0, 0, 0, 0, nullptr, 32769, 0x10, {"number:-2003"}},
        {"retry box", -5101, 0, 0, 0, 0, 0, nullptr, -5101, 0x15, {}},
        {"string of kind", 33358, 33358, 0, 0, 10602, 0, nullptr, 33358, 0x10, {"text:Pianta drawing"}},
        {"locked with caller's message", -3, 32918, 0, 0, 0, 0, "a.vlm", 32918, 0x24, {"text:a.vlm"}},
        {"internal string error", -3, 0, 0, 0, 0, 0, nullptr, 0, 0x10, {"number:-3"}},
    };
    for (const Case& c : cases) {
        // The list grows with each message, so it is emptied here to make shown[0] belong to the
        // current row.
        shown.clear();
        ErrorReportRecord r = Record(c.status, c.caller);
        r.tableId = c.tableId;
        // 0x00010001 finds field_, while 0x00010009, used in the next test, finds no field because
        // the table has just one.
        r.fieldId = c.fieldId;
        r.kind = c.kind;
        r.number = c.number;
        if (c.arg1) r.msgArg1 = c.arg1;
        ReportError(&r);
        // Has to be an ASSERT, since the lines below read shown[0]. A row that shows nothing
        // therefore ends the test and the later rows are not run.
        ASSERT_FALSE(shown.empty()) << c.what;
        EXPECT_EQ(shown[0].id, c.id) << c.what;
        EXPECT_EQ(shown[0].style, c.style) << c.what;
        EXPECT_EQ(shown[0].ArgTexts(), c.args) << c.what;
    }
}

// The counterpart of the rows above: a message that lacks the table, field or file it names is
// dropped with result 0 instead of being shown with a gap. Message -9983 appears when tableId is 1
// and stays silent here with 0. A cancel returns its own status, -999, and subCode 4104 returns 1.
TEST_F(ErrorReportTest, NothingShownCases) {
    struct Case {
        const char* what;
        int status, caller;
        uint16_t tableId;
        uint32_t fieldId;
        uint32_t subCode;
        int result;
    } cases[] = {
        {"cancelled", -999, 0, 1, 0, 0, -999},
        {"print dialog closed", -900, 0, 0, 0, 4104, 1},
        {"record message without table", -9983, -9983, 0, 0, 0, 0},
        {"field message without field", -9973, -9973, 1, 0x00010009, 0, 0},
        {"file message without file", -1002, 0, 0, 0, 0, 0},
        {"validation list unknown", 32984, 32984, 1, 0x00010001, 0, 0},
    };
    for (const Case& c : cases) {
        shown.clear();
        // None of these rows may open a box, so the fixture's answers are withdrawn.
        platform::ClearDialogAnswers();
        ErrorReportRecord r = Record(c.status, c.caller);
        r.tableId = c.tableId;
        r.fieldId = c.fieldId;
        r.subCode = c.subCode;
        // Raises the wait cursor count to 1 so the check below can see whether a silent return
        // leaves it balanced. One unmatched call inside ReportError would leave 0 or 2.
        BeginWaitCursor();
        EXPECT_EQ(ReportError(&r), c.result) << c.what;
        EXPECT_EQ(WaitCursorLevel(), 1u) << c.what;
        EndWaitCursor();
        EXPECT_TRUE(shown.empty()) << c.what;
        EXPECT_TRUE(platform::DialogsShown().empty()) << c.what;
    }
}

// A typed value that does not fit names the limit the user typed past: the
// integer digits of a number field (N(10,2) holds 7), the characters of a
// text field, never the bytes the value takes in a record buffer.
TEST_F(ErrorReportTest, TheDoesNotFitMessageNamesTheLimitTypedPast) {
    struct Case {
        const char* what;
        uint32_t type, width;
        int32_t decimals;
        uint16_t storageSize;
        int caller, id;
        std::string limit;
    } cases[] = {
        {"N(10,2)", 0, 7, 2, 8, 32976, 32978, "number:7"},
        {"N(5,0)", 0, 5, 0, 8, 32976, 32978, "number:5"},
        {"C(10)", 1, 10, 0, 11, 32976, 32977, "number:10"},
        {"N(10,2), keep it anyway", 0, 7, 2, 8, -910, 32755, "number:7"},
    };
    for (const Case& c : cases) {
        // Width and storageSize differ on purpose: C(10) takes 11 bytes but must report 10, and
        // N(5,0) takes 8 but must report 5. The fixture's own field sets no width, and there the
        // conversion row expects its storageSize, 12.
        field_.dataType = c.type;
        field_.width = c.width;
        field_.decimals = c.decimals;
        field_.storageSize = c.storageSize;
        shown.clear();
        // In the table -910 marks the row whose status is -910 with 32976 as the caller's message.
        // The other rows pass 32976 as both, which becomes 32978 for a number field and 32977 for
        // a text field.
        ErrorReportRecord r = c.caller == -910 ? Record(-910, 32976) : Record(c.caller, c.caller);
        r.tableId = 1;
        r.fieldId = 0x00010001;
        ReportError(&r);
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].id, c.id) << c.what;
        EXPECT_EQ(shown[0].ArgTexts(), (Args{"text:Amount", c.limit})) << c.what;
    }
}

// The bounds arrive as ready text in msgArg4 and msgArg5, so "5,000" keeps its separator, and they
// follow the field name in the order low, high. Without bounds the same message 32984 shows
// nothing, as the silent cases check.
TEST_F(ErrorReportTest, TheRangeMessageNamesTheFieldAndBothBounds) {
    shown.clear();
    ErrorReportRecord r = Record(32984, 32984);
    r.tableId = 1;
    r.fieldId = 0x00010001;
    r.msgArg4 = "-100";
    r.msgArg5 = "5,000";
    ReportError(&r);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, 32984);
    EXPECT_EQ(shown[0].style, 0x11u);
    EXPECT_EQ(shown[0].ArgTexts(), (Args{"text:Amount", "text:-100", "text:5,000"}));
}

TEST_F(ErrorReportTest, OutOfMemoryUsesTheTextLoadedAtStartUp) {
    // Drops the template answers and restores just the plain message box, so this path must get by
    // without a dialog template.
    platform::ClearDialogAnswers();
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
    ErrorReportRecord r = Record(-1000);
    EXPECT_EQ(ReportError(&r), IDOK);
    EXPECT_EQ(r.messageId, IDS_MSG_LOW_MEMORY_2);
    EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{MESSAGE_BOX_ANSWER_KEY});
}

// Message 33154 is held back twice: calls one and two return 0 without a box, and the third shows
// it and returns IDOK. The list is not cleared between calls, so its size of 1 covers all three.
TEST_F(ErrorReportTest, BeepFirstMessages) {
    MakeMainWindow();
    for (int call = 1; call <= 3; ++call) {
        ErrorReportRecord r = Record(33154, 33154);
        r.value = 9;
        const int result = ReportError(&r);
        EXPECT_EQ(result, call < 3 ? 0 : IDOK) << call;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].ArgTexts(), Args{"number:9"});
}

// Kept at namespace scope because getPKProperty is a plain function pointer and cannot carry state
// from the test.
std::string driverText;
int FakeProperty(int typeIndex, SlotWord property, SlotWord, SlotWord buffer) {
    // A negative status means the driver has no text. An empty driverText takes this path too,
    // which gives the test its pass without a second box.
    if (property != 27 || typeIndex != 0 || driverText.empty()) return -3001;
    // The buffer's address travels in a SlotWord and is turned back into a pointer here.
    std::strcpy(reinterpret_cast<char*>(buffer), driverText.c_str());
    return 0;
}

TEST_F(ErrorReportTest, DriverTextInASecondBoxOnlyWhenTheDriverHasOne) {
    Engine().getPKProperty = FakeProperty;
    std::string second;
    platform::AnswerDialog(IDD_MSGBOX_OK, {DialogStep::Run([&](HWND d) {
                                               char t[200] = {};
                                               GetDlgItemTextA(d, IDC_MSGBOX_TEXT, t, sizeof t);
                                               second = t;
                                           }),
                                           DialogStep::Press(IDOK)});
    for (const std::string text : {"", "The index file CUST.MDX is older than its table."}) {
        driverText = text;
        platform::ClearDialogAnswers();
        platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {DialogStep::Key(VK_ESCAPE)});
        // The text is read in a step before IDOK is pressed, because the control is gone once the
        // box closes.
        platform::AnswerDialog(IDD_MSGBOX_OK, {DialogStep::Run([&](HWND d) {
                                                   char t[200] = {};
                                                   GetDlgItemTextA(d, IDC_MSGBOX_TEXT, t, sizeof t);
                                                   second = t;
                                               }),
                                               DialogStep::Press(IDOK)});
        // Emptied so that a text left from an earlier box cannot satisfy the comparison below.
        second.clear();
        ErrorReportRecord r = Record(-1021);
        r.tableId = 1;
        // FakeProperty answers for type index 0 alone, so the table has to carry that index for
        // the driver to be asked successfully.
        table_.typeIndex = 0;
        EXPECT_EQ(ReportError(&r), IDOK);
        if (text.empty()) {
            EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{"#32611"});
        } else {
            EXPECT_EQ(platform::DialogsShown(), (std::vector<std::string>{"#32611", "#32605"}));
            EXPECT_EQ(second, text);
        }
    }
}

// Checks the resource strings against the kinds the code declares, so changing a message's
// placeholders or its declaration alone fails here.
TEST_F(ErrorReportTest, EveryAuthoredMessageMatchesItsDeclaredArguments) {
    int checked = 0;
    for (int id : ReportedMessageIds()) {
        char text[512] = {};
        // String resource ids have 16 bits, so a negative message id is cut to its low word: -1002
        // is loaded as 64534. LoadStringA returns 0 when there is no such string.
        ASSERT_GT(LoadStringA(App().resources, static_cast<UINT>(id) & 0xFFFFu, text, sizeof text), 0)
            << "message " << id << " is not authored";
        const char* declared = DeclaredArgumentKinds(id);
        ASSERT_NE(declared, nullptr);
        // Compares number, order and kind of the placeholders at once: "%s ... %d" must be
        // declared as "sd".
        EXPECT_EQ(PlaceholderKinds(text), declared) << "message " << id << ": " << text;
        // Formatting with arguments of the declared kinds leaves no placeholder.
        MsgArgs args;
        for (const char* k = declared; *k; ++k) args.push_back(*k == 's' ? MsgArg::Text("x") : MsgArg::Number(1));
        char out[1024];
        FormatMessageText(out, sizeof out, text, args);
        // A percent sign may remain in the result exactly when the message holds the escape "%%";
        // otherwise it would be an unfilled placeholder.
        EXPECT_EQ(std::strchr(out, '%') == nullptr, std::strstr(text, "%%") == nullptr) << id;
        ++checked;
    }
    // Guards against a short or empty id list, with which the loop would pass without checking
    // much.
    EXPECT_GT(checked, 250);
}

}  // namespace
