// qsxdata driven by a fake script engine: the entry point and messages, the
// registration of the three classes with their tables and constants, the
// string library (by the search and through the "Path" setting), the class
// message protocol and the error methods.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "platform/display.h"
#include "platform/keyio.h"
#include "platform/win_dialogs.h"
#include "platform/win_registry.h"
#include "platform/win_user.h"

namespace {

namespace fs = std::filesystem;
using namespace qsx_test;

// Each test gets its own temporary settings folder, a headless display, a freshly bound module and
// a fake engine. Load hands the engine's head to the module, and the tests then judge the module
// by what the engine recorded: classes, constants, errors and the numbers of the services called.
// The setup alone doesn't load the module, so a test can first change the engine's answers, its
// language or the stored settings.
class QsxModule : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so it needs a writable string, and root_ is taken
        // only after the call has put in the real name.
        std::string pattern = (fs::temp_directory_path() / "qsxmodule-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The last argument 1 replaces the folder that an earlier test in the same process left in
        // the variable.
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        // A failed ASSERT only leaves this function. The framework then skips the test body but
        // still runs TearDown, and a derived SetUp must check for the failure itself.
        ASSERT_TRUE(module_.Bind()) << "qsxdata.qsx must load from the library folder";
    }
    void TearDown() override {
        // The scripted answers hold a pointer to this fixture, so they have to go before the
        // fixture does.
        platform::ClearDialogAnswers();
        std::error_code ignored;
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        fs::remove_all(root_, ignored);
    }
    // Gives 0 when the module loaded and 1 when it refused; a refused load is not followed by
    // Unload in these tests.
    int32_t Load() { return module_.message(kQsxMsgLoad, &engine_.head, nullptr); }
    void Unload() { EXPECT_EQ(module_.message(kQsxMsgUnload, nullptr, nullptr), 0); }
    // The texts of the message boxes shown from now on, answered with Enter.
    void AnswerBoxes() {
        // When a box opens, the Run step walks its child windows and keeps the texts that begin
        // with "Unable", which leaves out captions such as a button's; the Key step then closes
        // the box. One call serves several boxes: the string library test calls it once and
        // collects a text from each of two failed loads.
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([this](HWND box) {
                                                            for (HWND c = GetWindow(box, GW_CHILD); c;
                                                                 c = GetWindow(c, GW_HWNDNEXT)) {
                                                                char t[200] = {};
                                                                GetWindowTextA(c, t, sizeof t);
                                                                if (std::string(t).find("Unable") == 0)
                                                                    boxTexts_.push_back(t);
                                                            }
                                                        }),
                                                        DialogStep::Key(VK_RETURN)});
    }
    void SetPath(const std::string& folder) {
        // The written \0 plus the literal's own terminator end these two names with two zero
        // bytes.
        HKEYIO store = KeyIoOpen("Quarn", 0, "Vellomar\0", "99.0\0", "VELLOMAR.INI");
        // In a helper, ASSERT returns only from the helper; the calling test runs on with the
        // setting unwritten and fails at its next load check.
        ASSERT_NE(store, 0u);
        ASSERT_TRUE(KeyIoWriteString(store, HKEY_LOCAL_MACHINE, "", "Path", folder.c_str()));
        KeyIoClose(store);
    }

    using DialogStep = platform::DialogStep;
    std::string root_;
    // Declared before module_, so it is destroyed after it; the module works with this engine from
    // Load until Unload.
    FakeEngine engine_;
    Module module_;
    std::vector<std::string> boxTexts_;
};

TEST_F(QsxModule, EntryPointAndMessageNumbers) {
    QsxEntryRecord record{};
    EXPECT_EQ(module_.entry(&record, nullptr), &record);
    EXPECT_EQ(record.version, 0x10000u);
    EXPECT_EQ(record.messageProc, module_.message);

    struct Case {
        uint32_t message;
        uintptr_t argument;
        int32_t wanted;
    };
    // Each row is message, argument, answer. For message 0 the argument decides: 8 is accepted
    // with 1 and 7 is turned down with 0. The numbers 6 and 258 show what the module answers to
    // messages it doesn't handle, -1. The argument travels as a plain number in a pointer
    // parameter, so it must not be read as an address.
    const Case cases[] = {{0, 8, 1}, {0, 7, 0}, {4, 0, 1}, {5, 0, 1}, {6, 0, -1}, {258, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(module_.message(c.message, reinterpret_cast<void*>(c.argument), nullptr), c.wanted) << c.message;
    QsxEntryRecord versioned{};
    // Message 1 fills in the version of the record it is given, as the entry point does, and
    // answers 0.
    EXPECT_EQ(module_.message(1, &versioned, nullptr), 0);
    EXPECT_EQ(versioned.version, 0x10000u);
    EXPECT_TRUE(engine_.calls.empty()) << "messages other than load call no service";
}

TEST_F(QsxModule, LoadRegistersTheThreeClassesInOrderWithTheirTables) {
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(engine_.classes.size(), 3u);
    struct Wanted {
        const char* name;
        const char* procedure;
        uint32_t number;
        uint16_t classId, properties, methods;
        uint32_t help;
    };
    // The order of the rows is the order of registration, and it differs from the order of the
    // class ids: Connection comes first with id 3, ResultSet last with id 1. Changing a class's
    // member tables means changing its two counts here.
    const Wanted wanted[] = {{"Connection", "SAVellomarConnectionControlProc", 2, 3, 5, 10, 62011},
                             {"Query", "SAVellomarQueryControlProc", 3, 2, 3, 5, 62032},
                             {"ResultSet", "SAVellomarDataControlProc", 4, 1, 6, 27, 62037}};
    for (size_t i = 0; i < 3; ++i) {
        const Registration& r = engine_.classes[i];
        SCOPED_TRACE(wanted[i].name);
        EXPECT_EQ(r.module, "QSXDATA.QSX");
        EXPECT_EQ(r.procedure, wanted[i].procedure);
        EXPECT_EQ(r.number, wanted[i].number);
        EXPECT_STREQ(r.descriptor->name, wanted[i].name);
        EXPECT_EQ(r.descriptor->classId, wanted[i].classId);
        EXPECT_EQ(r.descriptor->propertyCount, wanted[i].properties);
        EXPECT_EQ(r.descriptor->methodCount, wanted[i].methods);
        EXPECT_EQ(r.descriptor->helpContext, wanted[i].help);
        EXPECT_STREQ(r.helpFile, "QVSN60EN");
        // Member ids follow the class id; the constructor comes first.
        for (uint16_t p = 0; p < r.descriptor->propertyCount; ++p)
            EXPECT_EQ(r.descriptor->properties[p].id >> 8, wanted[i].classId) << r.descriptor->properties[p].name;
        EXPECT_STREQ(r.descriptor->methods[0].name, "New");
        EXPECT_EQ(r.descriptor->methods[0].flags, kScrConstructor);
        // Worked for Query: class id 2 times 256 is 0x200, so its constructor is 0x04000200, and
        // its other methods, such as 0x04000208, count on from there.
        EXPECT_EQ(r.descriptor->methods[0].id, 0x04000000u + wanted[i].classId * 256u);
    }
    // Constants follow their class: Connection's 2, Query none, ResultSet's 42.
    ASSERT_EQ(engine_.constants.size(), 44u);
    // Checked by position, so an inserted or moved constant shows up even when the total still
    // fits: 0 and 1 belong to Connection, 2 to 43 to ResultSet.
    EXPECT_EQ(engine_.constants[0], (std::pair<std::string, uint32_t>{"VLMTRANSACTIONCOMMIT", 1}));
    EXPECT_EQ(engine_.constants[1], (std::pair<std::string, uint32_t>{"VLMTRANSACTIONROLLBACK", 2}));
    EXPECT_EQ(engine_.constants[2], (std::pair<std::string, uint32_t>{"DB_UNDEFINED", 1}));
    EXPECT_EQ(engine_.constants[11], (std::pair<std::string, uint32_t>{"SQL_CHAR", 1}));
    EXPECT_EQ(engine_.constants[18], (std::pair<std::string, uint32_t>{"DBOPT_OPTIMISTIC", 101}));
    EXPECT_EQ(engine_.constants[21], (std::pair<std::string, uint32_t>{"DBERR_NODATAAVAILABLE", 13000}));
    EXPECT_EQ(engine_.constants[43], (std::pair<std::string, uint32_t>{"DBERR_EXECUTE_QUERY", 13022}));
    // The two 11s between the 13s are Connection's two constants, which go out before the next
    // class is registered.
    const std::vector<uint32_t> order(engine_.calls.begin(), engine_.calls.begin() + 5);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 13, 11, 11, 13}));
    Unload();
}

// The first half has the engine answer 17 to every class and constant and expects a complete load.
// The second half answers 5 to constants only: Connection is registered, its first constant is
// refused, and Load gives 1 before Query is reached.
TEST_F(QsxModule, StatusSeventeenCountsAsSuccessAnyOtherEndsTheLoad) {
    engine_.classStatus = 17;
    engine_.constantStatus = 17;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(engine_.classes.size(), 3u);
    EXPECT_EQ(engine_.constants.size(), 44u);
    Unload();

    // A second engine keeps the refused load's records apart from the 44 constants already counted
    // in engine_.
    FakeEngine refusing;
    refusing.constantStatus = 5;
    EXPECT_EQ(module_.message(kQsxMsgLoad, &refusing.head, nullptr), 1);
    EXPECT_EQ(refusing.classes.size(), 1u) << "the first refused constant ends the registration";
    EXPECT_EQ(refusing.constants.size(), 1u);
    // No module state was left: a class's failure reaches no engine.
    Object connection(module_.connection);
    // On a loaded module this same call raises 13012, as the error test shows; here it must leave
    // the engine's list empty.
    connection.Call(0x04000301, {Str("")});
    EXPECT_TRUE(refusing.errors.empty());
}

// The engine's language picks the file: "XX" leads to dbtxt1xx.vrb, which exists only as the copy
// made here. Three loads follow, with no setting, with the folder lacking its last separator, and
// with the separator; only the third finds the text.
TEST_F(QsxModule, StringLibraryFoundThroughThePathSettingOnlyWithItsSeparator) {
    const std::string folder = root_ + "/strings";
    fs::create_directories(folder);
    const char* build = getenv("VLMR_BUILD_DIR");
    const fs::path bundle = fs::path(build ? build : "..") / "lib/vellomar/dbtxt1en.vrb";
    // Stops with the file's name in the message, where copy_file would throw.
    ASSERT_TRUE(fs::exists(bundle)) << bundle;
    fs::copy_file(bundle, folder + "/dbtxt1xx.vrb");
    engine_.language = "XX";  // no such bundle beside the program

    AnswerBoxes();
    EXPECT_EQ(Load(), 1);
    // Comparing the whole list also proves that a failed load shows exactly one such box.
    EXPECT_EQ(boxTexts_, std::vector<std::string>{"Unable to load DBTXT1 resource DLL"});

    // Cleared before each load so that the count belongs to that load alone.
    boxTexts_.clear();
    SetPath(folder);  // no separator at its end: not joined into a file name
    EXPECT_EQ(Load(), 1);
    EXPECT_EQ(boxTexts_.size(), 1u);

    boxTexts_.clear();
    SetPath(folder + "/");
    ASSERT_EQ(Load(), 0);
    EXPECT_TRUE(boxTexts_.empty());
    Object connection(module_.connection);
    // Reading a real message shows that the copied bundle is the one in use, not merely that the
    // load went through.
    ScrValue message = connection.Call(0x0400030B, {Int(13012)});
    EXPECT_EQ(Text(message), "The data source does not exist.");
    Unload();
}

// Adds a loaded module to the base fixture, for tests that talk to the class procedures. Setting
// up runs base first, then Load; taking down runs in reverse, so the module is unloaded while its
// settings folder and engine still exist.
class QsxProtocol : public QsxModule {
protected:
    void SetUp() override {
        QsxModule::SetUp();
        // An ASSERT that failed in the base SetUp returned only from there; without this line Load
        // would call a module that was never bound.
        if (HasFatalFailure()) return;
        ASSERT_EQ(Load(), 0);
    }
    void TearDown() override {
        Unload();
        // Counted after Unload, so texts given back during unloading are included.
        EXPECT_EQ(engine_.textsOut, 0) << "every text read from the engine is given back";
        QsxModule::TearDown();
    }
};

TEST_F(QsxProtocol, ClassMessagesCreateCountAndIgnoreWhatTheyDoNotKnow) {
    for (ScrClassProc proc : {module_.connection, module_.query, module_.resultSet}) {
        void* found = nullptr;
        EXPECT_EQ(proc(nullptr, kScrMsgFindByName, &found, nullptr), 0);
        EXPECT_EQ(found, nullptr) << "259 creates nothing";
        Object o(proc);
        ASSERT_NE(o.self, nullptr);
        // A second reference keeps the object alive past one release.
        EXPECT_EQ(proc(nullptr, kScrMsgAddRef, &o.self, nullptr), 0);
        EXPECT_EQ(proc(nullptr, kScrMsgRelease, &o.self, nullptr), 0);
        // The class byte of this id is 0, which none of the three classes has.
        ScrValue unknown = o.Call(0x040000FF);
        EXPECT_EQ(unknown.type, 0) << "an unknown method leaves the result unset";
        // 999 is 0x3E7: its high byte is Connection's 3, yet Connection has no such property, so a
        // matching class byte isn't enough.
        ScrValue property = o.Get(999);
        EXPECT_EQ(property.type, 0);
        // Picks each class's last-error method, 0x30A, 0x205 or 0x119. The 0 shows that unknown
        // members don't count as errors.
        EXPECT_EQ(o.Call(0x04000000u + (proc == module_.connection ? 0x30A : proc == module_.query ? 0x205 : 0x119))
                      .value.i16,
                  0);
    }
    EXPECT_TRUE(engine_.errors.empty());
}

TEST_F(QsxProtocol, ErrorsAreRaisedWithTheLibraryTextAndKeptForTheErrorMethods) {
    Object connection(module_.connection);
    // An empty source name with the rest omitted fails before any connection is tried for; the
    // script sees False as integer 0, while success would be -1.
    const ScrValue answer = connection.Call(0x04000301, {Str(""), Omitted(kScrString), Omitted(kScrString),
                                                         Omitted(kScrString)});
    EXPECT_EQ(answer.type, kScrInteger);
    EXPECT_EQ(answer.value.i16, 0);
    ASSERT_EQ(engine_.errors.size(), 1u);
    EXPECT_EQ(engine_.errors[0].code, 13012u);
    EXPECT_TRUE(engine_.errors[0].withMessage);
    EXPECT_EQ(engine_.errors[0].message, "The data source does not exist.");
    EXPECT_EQ(connection.Call(0x0400030A).value.i16, 13012);

    struct Case {
        uint32_t method;
        ScrValue code;
        const char* wanted;
    };
    // Method 0x30B gives the short message and 0x30C the longer advice. An omitted code or 0
    // stands for the last error, here still 13012, so row six answers for that one. 1000 means no
    // error, and numbers without a text, such as 5 and 12999, give "Unknown error."
    const Case cases[] = {
        {0x0400030B, Omitted(), "The data source does not exist."},
        {0x0400030B, Int(1000), "No error."},
        {0x0400030B, Int(5), "Unknown error."},
        {0x0400030B, Int(13004), "The column does not exist."},
        {0x0400030C, Int(13004), "Columns are named by their number (from 1) or by their field name."},
        {0x0400030C, Int(0), "Give one of the names that ListDataSources returns."},
        {0x0400030C, Int(1000), "No error."},
        {0x0400030C, Int(12999), "Unknown error."},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(connection.Call(c.method, {c.code})), c.wanted) << c.code.value.i16;
    // The error methods leave the last error as it was; any other operation clears it.
    EXPECT_EQ(connection.Call(0x0400030A).value.i16, 13012);
    EXPECT_EQ(Text(connection.Get(769)), "");
    EXPECT_EQ(connection.Call(0x0400030A).value.i16, 0);
    // The same call gave the ListDataSources advice above; after the property read cleared the
    // last error, 0 stands for no error.
    EXPECT_EQ(Text(connection.Call(0x0400030C, {Int(0)})), "No error.");
}

TEST_F(QsxProtocol, ConnectionPropertiesBeforeConnecting) {
    Object connection(module_.connection);
    connection.Set(768, Str("ann"));
    connection.Set(769, Str("secret"));
    EXPECT_EQ(Text(connection.Get(768)), "ann");
    EXPECT_EQ(Text(connection.Get(769)), "") << "the password is never handed out";
    EXPECT_EQ(connection.Get(773).value.i16, 0);
    EXPECT_EQ(connection.Get(776).value.i16, -1) << "a mode never set reads True";
    connection.Set(776, Int(0));
    EXPECT_EQ(connection.Get(776).value.i16, 0);
    // Without a connection: not connected for the methods that need one.
    const uint32_t needing[] = {0x04000302, 0x04000305, 0x04000306};
    // The list is cleared on each turn, so every method must raise 13016 exactly once by itself.
    for (uint32_t method : needing) {
        engine_.errors.clear();
        connection.Call(method, {Str("x")});
        EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13016}) << std::hex << method;
    }
    engine_.errors.clear();
    // Unconnected, both values raise 13021 and not 13016. The ODBC test shows the difference once
    // connected: 1 succeeds and 3 still raises 13021.
    EXPECT_EQ(connection.Call(0x0400030D, {Int(3)}).value.i16, 0);
    EXPECT_EQ(connection.Call(0x0400030D, {Int(1)}).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), (std::vector<uint32_t>{13021, 13021}));
    // Texts past the connection's limits are refused whole.
    engine_.errors.clear();
    connection.Set(769, Str(std::string(260, 'p')));
    connection.Set(768, Str(std::string(512, 'u')));
    EXPECT_EQ(ErrorCodes(), (std::vector<uint32_t>{13013, 13013}));
    // The earlier value survives a refused one. The same can't be checked for 769, which always
    // reads back empty.
    EXPECT_EQ(Text(connection.Get(768)), "ann");
}

TEST_F(QsxProtocol, QueryTextModesAndItsConnection) {
    Object query(module_.query);
    // A value of type 0 is no connection: it raises 13010 and the property stays unset.
    query.Set(515, ScrValue{});
    EXPECT_EQ(query.Get(515).type, 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13010});
    // SQL text (512) and table name (513) exclude each other: whichever was set last is readable
    // and the other reads as unset.
    query.Set(513, Str("PEOPLE.DBF"));
    EXPECT_EQ(query.Get(512).type, 0) << "SQL is unset in table-name mode";
    EXPECT_EQ(Text(query.Get(513)), "PEOPLE.DBF");
    query.Set(512, Str("SELECT 1"));
    EXPECT_EQ(query.Get(513).type, 0);
    EXPECT_EQ(Text(query.Get(512)), "SELECT 1");
    engine_.errors.clear();
    // Executing checks in steps: without a Connection object it raises 13002, and below, with an
    // object that isn't connected, 13016.
    query.Call(0x04000208);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13002});

    Object connection(module_.connection);
    // The 3 is Connection's class id, as in the registration table; Obj for a query takes 2.
    query.Set(515, Obj(connection, 3));
    const ScrValue held = query.Get(515);
    EXPECT_EQ(held.type, kScrObject);
    EXPECT_EQ(held.value.object, connection.self);
    // The query's reference keeps the connection once the script drops its own.
    connection.Drop();
    engine_.errors.clear();
    query.Call(0x04000208);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13016});

    engine_.errors.clear();
    // 8192 is the first length that is too long. The check below shows that the old text stays and
    // is not cut or emptied.
    query.Set(512, Str(std::string(8192, 'x')));
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13022}) << "SQL text past 8191 characters is refused";
    EXPECT_EQ(Text(query.Get(512)), "SELECT 1");
}

TEST_F(QsxProtocol, ResultSetWithoutAnOpenResult) {
    Object rs(module_.resultSet);
    struct Case {
        uint32_t method;
        uint32_t wanted;
    };
    // Executing without a query gives 13001, methods that need a current row or result give 13000,
    // and 0x115 gives 13004 for a column that can't exist yet. All get the same argument 1,
    // whether they use it or not.
    const Case cases[] = {{0x04000101, 13001}, {0x04000102, 13000}, {0x04000103, 13000}, {0x04000104, 13000},
                          {0x04000106, 13000}, {0x0400010B, 13000}, {0x0400010D, 13000}, {0x0400010E, 13000},
                          {0x0400011F, 13001}, {0x04000115, 13004}};
    for (const Case& c : cases) {
        engine_.errors.clear();
        rs.Call(c.method, {Int(1)});
        EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{c.wanted}) << std::hex << c.method;
    }
    engine_.errors.clear();
    // A new result set answers False for option 104 and True for 101, the value registered as
    // DBOPT_OPTIMISTIC.
    EXPECT_EQ(rs.Call(0x04000112, {Int(104)}).value.i16, 0);
    EXPECT_EQ(rs.Call(0x04000112, {Int(101)}).value.i16, -1);
    EXPECT_TRUE(engine_.errors.empty()) << "Options raises nothing";
    // Closing with nothing open counts as success, so a script may close twice.
    EXPECT_EQ(rs.Call(0x04000110).value.i16, -1);
    EXPECT_EQ(rs.Get(265).value.i16, 0);
    EXPECT_EQ(rs.Get(263).value.i16, 0);
    // The bridge: too small a record, or a hand-over without a table, answers -1.
    QsxTableBridge bridge{};
    // One byte short is enough for a refusal; the size is checked against the full record.
    bridge.size = sizeof bridge - 1;
    bridge.request = kQsxBridgeHandOver;
    ScrValue record{};
    // The record is passed by address in the object field and stays owned by the caller.
    record.value.object = &bridge;
    EXPECT_EQ(rs.Call(kQsxBridgeMethod, {record}).value.i32, -1);
    bridge.size = sizeof bridge;
    EXPECT_EQ(rs.Call(kQsxBridgeMethod, {record}).value.i32, -1);
    EXPECT_EQ(bridge.table, nullptr);
    EXPECT_EQ(bridge.size, sizeof bridge) << "the record stays unchanged";
    bridge.request = 3;
    EXPECT_EQ(rs.Call(kQsxBridgeMethod, {record}).value.i32, -1);
}

}  // namespace
