// Sign-in by the slots: server databases in the current folder with the
// retry without it, the catalogue with and without hidden views, the desktop
// type without a desktop file, and the truncation prompt of a form table.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LQVR_ids.h"
#include "driver_fixture.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "vorlo_builder.h"
#include "vorlo_driver.h"
#include "vorlo_records.h"
#include "vorlo_settings.h"
#include "vorlo_slots.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

// Builds small databases through the client's procedure table and then drives the driver's slot
// functions over them: sign in, list, open a table, read, close, sign out. Two things are shared
// behind the calls: the current category in Globals(), which steers server sign-in, and the queue
// of dialog answers, which must be filled before a call that shows a box. Tables are closed before
// their connection is signed out. Collect is the listing callback; it takes the address of a
// string vector as its value and returns 0 after adding a name.
int Collect(const char* name, SlotWord value) {
    reinterpret_cast<std::vector<std::string>*>(value)->push_back(name);
    return 0;
}

class SignInTest : public DriverTest {
protected:
    // The server folder and the INI file naming it are in place before the client starts. A test
    // that changes the INI file has to restart the client.
    void SetUp() override {
        DriverTest::SetUp();
        server_ = folder_ + "/harbour";
        std::filesystem::create_directories(server_ + "/mail");
        std::ofstream(folder_ + "/NVORLO.INI") << "[Servers]\nHarbour=" << server_ << "\n";
        StartWithClient();
        // A category left over from another test would change the folder in which server names are
        // looked up.
        Globals().currentCategory.clear();
    }
    // The setting is put back before the base fixture is torn down, while the driver can still
    // write it.
    void TearDown() override {
        platform::ClearDialogAnswers();
        WriteSettingNumber(kSettingShowHiddenViews, 0);
        DriverTest::TearDown();
    }
    // Makes a database titled "T" with one form, a view whose parenthesised name marks it as
    // hidden, and one document whose Name has 18 characters. The last document is a design element
    // titled "Shared", there to prove that table listings pass over it.
    void MakeDatabase(const std::string& path, const std::string& form = "Contact") {
        Builder b(Globals().procedures);
        Handle db = 0;
        uint32_t id = 0;
        ASSERT_EQ(b.CreateDatabase(path, "T", db), 0);
        ASSERT_EQ(b.AddForm(db, form, {{"Name", kTypeText}}, id), 0);
        ASSERT_EQ(b.AddView(db, "(Hidden)", "SELECT @All", {{"Name", kTypeText, true}}, id), 0);
        ASSERT_EQ(b.AddDocument(db, form, {{"Name", std::string("A rather long name")}}, id), 0);
        Handle doc = 0;
        ASSERT_EQ(Entry<DocCreateFn>(Globals().procedures, kSlotDocCreate)(db, &doc), 0);
        // The class is set on the open document before it is saved, which turns an ordinary new
        // document into a design one.
        const uint16_t shared = kClassDesign;
        Entry<DocSetHeaderFn>(Globals().procedures, kSlotDocSetHeader)(doc, kHeaderClass, &shared);
        b.AppendItem(doc, {"$TITLE", std::string("Shared")});
        Entry<DocSaveFn>(Globals().procedures, kSlotDocSave)(doc, 0);
        Entry<DocCloseFn>(Globals().procedures, kSlotDocClose)(doc);
        b.CloseDatabase(db);
    }
    // Signs in to a local database by its path.
    VorloConnection* Login(const std::string& path) {
        // The name goes into a writable buffer because DBLogin may rewrite it, as the server test
        // shows.
        char name[300], display[300];
        std::snprintf(name, sizeof name, "%s", path.c_str());
        VorloConnection* c = nullptr;
        // ASSERT cannot be used in a function that returns a value, so a failure is only recorded
        // here and callers check the pointer for null.
        EXPECT_EQ(DBLogin(17, 0, 0, name, display, &c, 0, 0), 0);
        return c;
    }
    std::string server_;
};

TEST_F(SignInTest, ServerDatabasesOpenInTheCurrentFolderElseWithoutIt) {
    MakeDatabase(server_ + "/mail/db.vkb");
    MakeDatabase(server_ + "/other.vkb");
    const uint16_t server = 18;
    // This sets the category that the next sign-in of type 18 puts between server and file name.
    ASSERT_EQ(OpenCategory(&server, 0, "mail"), 0);
    char name[300] = "Harbour\\db.vkb", display[300] = {};
    VorloConnection* c = nullptr;
    ASSERT_EQ(DBLogin(18, 0, 0, name, display, &c, 0, 0), 0);
    // The caller's name is rewritten to the full place: Harbour\db.vkb becomes
    // Harbour\mail\db.vkb.
    EXPECT_STREQ(name, "Harbour\\mail\\db.vkb");
    EXPECT_STREQ(c->folder, "mail");
    uint32_t length = 0;
    char current[300] = {};
    ASSERT_EQ(GetCurrentCat(c, &length, current), 0);
    // The connection's category is its path on the server, without the server's name.
    EXPECT_STREQ(current, "mail\\db.vkb");
    ASSERT_EQ(DBLogout(c), 0);

    // other.vkb is not in mail: the folder is dropped and the server root tried.
    std::strcpy(name, "Harbour\\other.vkb");
    ASSERT_EQ(DBLogin(18, 0, 0, name, display, &c, 0, 0), 0);
    EXPECT_STREQ(name, "Harbour\\other.vkb");
    // The successful retry also clears the shared category, so later names start from the server's
    // root.
    EXPECT_EQ(Globals().currentCategory, "");
    ASSERT_EQ(DBLogout(c), 0);

    // A file found neither way gives kErrNotFound, while a server with no file name after it, or
    // the type 20, is refused as not supported.
    std::strcpy(name, "Harbour\\missing.vkb");
    EXPECT_EQ(DBLogin(18, 0, 0, name, display, &c, 0, 0), kErrNotFound);
    std::strcpy(name, "Harbour\\");
    EXPECT_EQ(DBLogin(18, 0, 0, name, display, &c, 0, 0), kErrNotSupported);
    EXPECT_EQ(DBLogin(20, 0, 0, name, display, &c, 0, 0), kErrNotSupported);
}

TEST_F(SignInTest, HiddenViewsAreListedOnlyWithTheSetting) {
    MakeDatabase(folder_ + "/hidden.vkb");
    VorloConnection* c = Login(folder_ + "/hidden.vkb");
    ASSERT_NE(c, nullptr);
    std::vector<std::string> tables;
    ASSERT_EQ(GetTables(c, &Collect, reinterpret_cast<SlotWord>(&tables)), 0);
    EXPECT_EQ(tables, (std::vector<std::string>{"Contact"}));
    // The setting is read at each listing, so the connection already open shows the hidden view
    // without a new sign-in.
    ASSERT_TRUE(WriteSettingNumber(kSettingShowHiddenViews, 1));
    // Collect only appends, so the earlier names must be cleared first.
    tables.clear();
    ASSERT_EQ(GetTables(c, &Collect, reinterpret_cast<SlotWord>(&tables)), 0);
    EXPECT_EQ(tables, (std::vector<std::string>{"(Hidden)", "Contact"}));  // never the shared field
    ASSERT_EQ(DBLogout(c), 0);
}

TEST_F(SignInTest, TheDesktopTypeWithoutADesktopFileTellsTheUser) {
    // The queued OK closes the message box; the call then returns 42 and leaves the connection
    // null.
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(IDOK)});
    char name[300] = "anything", display[300];
    VorloConnection* c = nullptr;
    EXPECT_EQ(DBLogin(19, 0, 0, name, display, &c, 0, 0), 42);
    EXPECT_EQ(c, nullptr);
}

TEST_F(SignInTest, ATextLongerThanItsFieldAsksWhetherToGoOn) {
    // The width is lowered before the table is opened, so the 18-character Name no longer fits its
    // field.
    ASSERT_TRUE(WriteSettingNumber(kSettingTextFieldWidth, 6));
    MakeDatabase(folder_ + "/long.vkb");
    VorloConnection* c = Login(folder_ + "/long.vkb");
    ASSERT_NE(c, nullptr);
    VorloTable* t = nullptr;
    ASSERT_EQ(OpenTable(c, "Contact", &t, nullptr, 0), 0);
    std::vector<uint8_t> space(2048);
    // The count goes in as the number of records wanted and comes back as the number read: 5 are
    // asked for and the single document gives 1.
    int32_t count = 5;
    // Answering No gives up the read and reports no records; the table stays usable for the second
    // attempt, where Yes accepts the cut text.
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(IDNO)});
    EXPECT_EQ(ReadFirst(&t->head, 0, &count, static_cast<SlotWord>(space.size()),
                        reinterpret_cast<RecordBuffer*>(space.data())),
              kErrCancelled);
    EXPECT_EQ(count, 0);
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(IDYES)});
    count = 5;
    ASSERT_EQ(ReadFirst(&t->head, 0, &count, static_cast<SlotWord>(space.size()),
                        reinterpret_cast<RecordBuffer*>(space.data())),
              0);
    ASSERT_EQ(count, 1);
    uint32_t offset = 0;
    // A record has 8 bytes before a table of 4-byte offsets, one for each field. Field 1 has its
    // offset at byte 12, and that offset counts from the start of the record.
    std::memcpy(&offset, space.data() + 8 + 4 * 1, 4);  // the Name field
    EXPECT_STREQ(reinterpret_cast<const char*>(space.data() + offset), "A rath");
    // A refused sign-out leaves the connection valid, so it can be repeated once the table is
    // closed.
    EXPECT_EQ(DBLogout(c), -7020);  // the table is open
    ASSERT_EQ(CloseTable(t), 0);
    ASSERT_EQ(DBLogout(c), 0);
    // With 254 the texts used here fit again and raise no prompt.
    WriteSettingNumber(kSettingTextFieldWidth, 254);
}

TEST_F(SignInTest, SealedDocumentsAreUnsealedOnlyForTheirReaders) {
    const std::string path = folder_ + "/sealed.vkb";
    Builder b(Globals().procedures);
    Handle db = 0;
    uint32_t id = 0;
    ASSERT_EQ(b.CreateDatabase(path, "Sealed", db), 0);
    ASSERT_EQ(b.AddForm(db, "Memo", {{"Secret", kTypeText}}, id), 0);
    // The database handle is captured by reference, so the second use below writes through the
    // handle that OpenDatabase has just given.
    auto sealedDocument = [&](const std::vector<std::string>& readers) {
        Handle doc = 0;
        ASSERT_EQ(Entry<DocCreateFn>(Globals().procedures, kSlotDocCreate)(db, &doc), 0);
        b.AppendItem(doc, {"Form", std::string("Memo")});
        b.AppendItem(doc, {"$Readers", TextList{readers}});
        // Name and value are passed with explicit lengths, 6 for "Secret" and 4 for "hush", so no
        // closing NUL is stored. The sealed flag is why this item does not go through AppendItem
        // like the others.
        ASSERT_EQ(Entry<ItemAppendFn>(Globals().procedures, kSlotItemAppend)(doc, kItemSealed, "Secret", 6, kTypeText,
                                                                             "hush", 4),
                  0);
        ASSERT_EQ(Entry<DocSaveFn>(Globals().procedures, kSlotDocSave)(doc, 0), 0);
        Entry<DocCloseFn>(Globals().procedures, kSlotDocClose)(doc);
    };
    // "Vellomar User" is the reader that matters: with it in the list the text is unsealed, and
    // without it further down the read fails.
    sealedDocument({"Someone", "Vellomar User"});
    b.CloseDatabase(db);

    VorloConnection* c = Login(path);
    ASSERT_NE(c, nullptr);
    VorloTable* t = nullptr;
    ASSERT_EQ(OpenTable(c, "Memo", &t, nullptr, 0), 0);
    std::vector<uint8_t> space(1024);
    int32_t count = 5;
    ASSERT_EQ(ReadFirst(&t->head, 0, &count, static_cast<SlotWord>(space.size()),
                        reinterpret_cast<RecordBuffer*>(space.data())),
              0);
    ASSERT_EQ(count, 1);
    uint32_t offset = 0;
    std::memcpy(&offset, space.data() + 8 + 4 * 1, 4);
    // This must stop the test, since the next check reads through the offset.
    ASSERT_NE(offset, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(space.data() + offset), "hush");
    ASSERT_EQ(CloseTable(t), 0);
    ASSERT_EQ(DBLogout(c), 0);

    // Another user's sealed document is refused with the client's text.
    ASSERT_EQ(b.OpenDatabase(path, db), 0);
    // The database now holds a readable document followed by an unreadable one, so one read covers
    // both outcomes.
    sealedDocument({"Someone"});
    b.CloseDatabase(db);
    c = Login(path);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(OpenTable(c, "Memo", &t, nullptr, 0), 0);
    std::string shown;
    // The text is copied out in a step before OK, because the box is gone once OK is pressed.
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Run([&](HWND d) {
                                                        char text[256] = {};
                                                        GetDlgItemTextA(d, 0xFFFF, text, sizeof text);
                                                        shown = text;
                                                    }),
                                                    platform::DialogStep::Press(IDOK)});
    count = 5;
    // The error belongs to the second record. The count still reports the first, so a caller must
    // look at the count even when the call fails.
    EXPECT_EQ(ReadFirst(&t->head, 0, &count, static_cast<SlotWord>(space.size()),
                        reinterpret_cast<RecordBuffer*>(space.data())),
              kErrGeneral);
    EXPECT_EQ(count, 1);  // the first document was read
    EXPECT_EQ(shown, "You are not a reader of this sealed document");
    ASSERT_EQ(CloseTable(t), 0);
    ASSERT_EQ(DBLogout(c), 0);
}

TEST_F(SignInTest, ServersDescriptionsAndIdentity) {
    // The closing separator yields an empty last name. Servers from the INI file come before those
    // of the setting.
    ASSERT_TRUE(WriteSettingText(kSettingServerList, "a;b;"));
    std::vector<std::string> servers;
    EXPECT_EQ(GetServers(18, 0, &Collect, reinterpret_cast<SlotWord>(&servers)), 0);
    EXPECT_EQ(servers, (std::vector<std::string>{"Harbour", "a", "b", ""}));
    EXPECT_EQ(GetServers(16, 0, &Collect, reinterpret_cast<SlotWord>(&servers)), kErrGeneral);
    WriteSettingText(kSettingServerList, "");

    MakeDatabase(folder_ + "/described.vkb");
    VorloConnection* c = Login(folder_ + "/described.vkb");
    ASSERT_NE(c, nullptr);
    std::vector<std::string> described;
    ASSERT_EQ(GetCategoryInfo(2, c, 0, "Contact", &Collect, reinterpret_cast<SlotWord>(&described)), 0);
    ASSERT_EQ(described.size(), 1u);
    // Only the start is compared, because the modification time that follows differs from run to
    // run.
    EXPECT_EQ(described[0].rfind(OwnString(IDS_VR_DESCRIBE_FORM, 21), 0), 0u);
    EXPECT_EQ(described[0].back(), '.');  // with the modification time
    // The callback value is null in these two calls, so they must fail before any name is
    // reported.
    EXPECT_EQ(GetCategoryInfo(2, c, 0, "Nothing", &Collect, 0), kErrNotFound);
    EXPECT_EQ(GetCategoryInfo(1, c, 0, "Contact", &Collect, 0), kErrNotSupported);
    uint8_t id[8] = {};
    // The length goes in as the room in the buffer: 4 is too small for the 8-byte identity and is
    // refused.
    uint32_t length = 4;
    EXPECT_EQ(GetConnectionID(c, id, &length), kErrNotSupported);
    length = 8;
    ASSERT_EQ(GetConnectionID(c, id, &length), 0);
    uint8_t expected[8] = {};
    // The identity is checked against the client's own answer for the same open database.
    ASSERT_EQ(Entry<DbIdFn>(Globals().procedures, kSlotDbId)(c->database, expected), 0);
    EXPECT_EQ(std::memcmp(id, expected, 8), 0);
    ASSERT_EQ(DBLogout(c), 0);
}

// A database found again by its identity on the known servers, in the
// servers' order after the one given: a server that cannot be opened or does
// not hold it passes the search on.
TEST_F(SignInTest, ADatabaseIsFoundAgainByItsIdentity) {
    const std::string quay = folder_ + "/quay";
    std::filesystem::create_directories(quay + "/mail");
    // Harbour opens but holds only another database, Lost points to a folder that is not created,
    // and Quay holds the one wanted. A search from the beginning therefore has to get past both
    // kinds of miss.
    std::ofstream(folder_ + "/NVORLO.INI") << "[Servers]\nHarbour=" << server_ << "\nLost=" << folder_
                                           << "/nowhere\nQuay=" << quay << "\n";
    // The client is stopped and started again so that it works with the rewritten list of servers.
    ExitDB(0);
    StartWithClient();
    MakeDatabase(server_ + "/elsewhere.vkb");
    MakeDatabase(quay + "/mail/moved.vkb");
    uint8_t id[8] = {};
    {
        // The identity is taken through a local sign-in by path, so the searches below have to
        // find the server name by themselves.
        VorloConnection* c = Login(quay + "/mail/moved.vkb");
        ASSERT_NE(c, nullptr);
        uint32_t length = 8;
        ASSERT_EQ(GetConnectionID(c, id, &length), 0);
        ASSERT_EQ(DBLogout(c), 0);
    }
    const std::string sep(1, ServerSeparator());
    const std::string found = "Quay" + sep + "mail\\moved.vkb";
    const std::string harbourOther = "harbour" + sep + "elsewhere.vkb", last = found;
    // Each case gives the place to search after, the room in the name buffer, and the result and
    // name that must come back. An empty or null start searches all servers. A start on Quay, the
    // last one, ends with success and an empty name. Room equal to the name's length is one short,
    // because the NUL needs a place too.
    struct Case {
        const char* start;
        SlotWord room;
        int result;
        std::string name;
    } cases[] = {
        {"", 300, 0, found},
        {nullptr, 300, 0, found},
        {"Harbour", 300, 0, found},
        {harbourOther.c_str(), 300, 0, found},  // cut at the separator, any case
        {last.c_str(), 300, 0, ""},             // no server left to ask
        {"", static_cast<SlotWord>(found.size()), kErrNotSupported, ""},  // no room for the NUL
    };
    for (const Case& k : cases) {
        const std::string shown = k.start ? k.start : "null";
        char name[300];
        // The filler shows that even an empty result was written and ended by the call.
        std::memset(name, 'x', sizeof name);
        SlotWord room = k.room, type = 0;
        EXPECT_EQ(GetConnectionInfoByID(18, id, k.start, name, &room, &type), k.result) << shown;
        EXPECT_EQ(std::string(name), k.name) << shown;
        // The room comes back as the length of the name without its NUL, and the type is 18 only
        // when a name was found.
        EXPECT_EQ(room, static_cast<SlotWord>(k.name.size())) << shown;
        EXPECT_EQ(type, k.name.empty() ? 0 : 18) << shown;
    }
    // The name found signs in to the same database.
    char name[300];
    // Room and type are changed by the call, so the full size has to be set again before each
    // search.
    SlotWord room = sizeof name, type = 0;
    ASSERT_EQ(GetConnectionInfoByID(18, id, "", name, &room, &type), 0);
    char display[300];
    VorloConnection* c = nullptr;
    ASSERT_EQ(DBLogin(type, 0, 0, name, display, &c, 0, 0), 0);
    uint8_t again[8] = {};
    uint32_t length = 8;
    ASSERT_EQ(GetConnectionID(c, again, &length), 0);
    EXPECT_EQ(std::memcmp(id, again, 8), 0);
    ASSERT_EQ(DBLogout(c), 0);

    uint8_t unknown[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    room = sizeof name;
    // An identity that no server holds is an error when the search starts from the beginning,
    // unlike the empty success after the last server.
    EXPECT_EQ(GetConnectionInfoByID(18, unknown, "", name, &room, &type), kErrNotFound);
    EXPECT_EQ(name[0], 0);
}

TEST_F(SignInTest, TableOperationsAndProperties) {
    MakeDatabase(folder_ + "/ops.vkb");
    {
        // The database is opened again to add a view without parentheses.
        Builder b(Globals().procedures);
        Handle db = 0;
        uint32_t id = 0;
        ASSERT_EQ(b.OpenDatabase(folder_ + "/ops.vkb", db), 0);
        ASSERT_EQ(b.AddView(db, "Names", "SELECT @All", {{"Name", kTypeText, true}}, id), 0);
        b.CloseDatabase(db);
    }
    VorloConnection* c = Login(folder_ + "/ops.vkb");
    ASSERT_NE(c, nullptr);
    VorloTable *view = nullptr, *form = nullptr, *again = nullptr;
    // The first word goes in as 1 and the second is filled by OpenTable with the database type.
    SlotWord block[5] = {1, 0, 0, 0, 0};
    ASSERT_EQ(OpenTable(c, "Names", &view, block, 0), 0);
    EXPECT_EQ(block[1], 17u);  // a local database
    EXPECT_NE(view->flags & kTableOpenOption0, 0);
    ASSERT_EQ(OpenTable(c, "Contact", &form, nullptr, 0), 0);
    ASSERT_EQ(OpenTable(c, "Names", &again, nullptr, 0), 0);
    // The two pointers differ, so sameness is judged by the view they were opened on.
    EXPECT_EQ(IsSameTable(view, again), 1);
    EXPECT_EQ(IsSameTable(view, form), 0);
    SlotWord value = 9;
    // Property 4 tells a view, 1, from a form, 0.
    ASSERT_EQ(GetTableProperty(view, 4, &value), 0);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(GetTableProperty(form, 4, &value), 0);
    EXPECT_EQ(value, 0u);
    // Property 10 can be set and read back, setting 11 is answered with 1, and reading the unknown
    // 99 is an error.
    EXPECT_EQ(SetTableProperty(form, 10, 1), 0);
    ASSERT_EQ(GetTableProperty(form, 10, &value), 0);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(SetTableProperty(form, 11, 1), 1);
    EXPECT_EQ(GetTableProperty(form, 99, &value), kErrNotSupported);
    uint32_t count = 0;
    FieldDescriptor* fields = nullptr;
    ASSERT_EQ(FieldList(form, &count, &fields), 0);
    // Name is the second field, at index 1, which is why the record reads above take their offset
    // from entry 1.
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(fields[1].name, "Name");

    // The form of a view's row: its "Form" item names a form of the database.
    std::vector<uint8_t> space(1024);
    int32_t read = 1;
    ASSERT_EQ(ReadFirst(&view->head, 0, &read, static_cast<SlotWord>(space.size()),
                        reinterpret_cast<RecordBuffer*>(space.data())),
              0);
    ASSERT_EQ(read, 1);
    uint32_t id = 0;
    // The row's id follows the 8 leading bytes, the 4-byte offsets and one more byte. With two
    // fields that is byte 17, which is unaligned, hence the memcpy.
    std::memcpy(&id, space.data() + 8 + 4 * view->head.fieldCount + 1, 4);
    char rowForm[261] = {};
    ASSERT_EQ(GetRowForm(view, &id, rowForm), 0);
    EXPECT_STREQ(rowForm, "Contact");
    // For a form table the answer is the form itself.
    ASSERT_EQ(GetRowForm(form, &id, rowForm), 0);
    EXPECT_STREQ(rowForm, "Contact");

    // The name is quoted in place, so the buffer needs room for two more characters: Name grows
    // from 4 to 6.
    char field[16] = "Name";
    ASSERT_EQ(FldNmConvert(0, 0, field), 0);
    EXPECT_STREQ(field, "\"Name\"");
    char quote[16] = "A\"B";
    EXPECT_EQ(FldNmConvert(0, 0, quote), kErrNotSupported);  // its escape would pass the buffer
    EXPECT_STREQ(quote, "A\"B");
    // Equal names give 1 and different ones 0, the reverse of strcmp.
    EXPECT_EQ(CmpFldNm(0, 0, "name", "NAME"), 1);
    EXPECT_EQ(CmpFldNm(0, 0, "name", "names"), 0);

    EXPECT_EQ(CloseTable(again), 0);
    // DeleteTable also ends the use of this table: it is not closed afterwards, and the sign-out
    // below still succeeds.
    EXPECT_EQ(DeleteTable(view), 0);
    std::vector<std::string> tables;
    ASSERT_EQ(GetTables(c, &Collect, reinterpret_cast<SlotWord>(&tables)), 0);
    // The hidden view is still in the database but is not listed, as its setting is off.
    EXPECT_EQ(tables, (std::vector<std::string>{"Contact"}));
    ASSERT_EQ(CloseTable(form), 0);
    ASSERT_EQ(DBLogout(c), 0);
}

TEST_F(SignInTest, DataSourceProperties) {
    struct Case {
        SlotWord type, kind, recordKind;
        const char* text;
        int result;
        int32_t value;
    };
    // The -7 is the value set before each call, so it marks the cases where nothing was written.
    // Type 19 with kind 10 and record kind 7 succeeds and still writes nothing. For type 18 the
    // brackets decide: "[apps]" gives 3002 and "apps" gives 3000.
    const Case cases[] = {
        {17, 3, 0, nullptr, 0, 8},       {18, 11, 0, nullptr, 0, 1},     {17, 9, 0, nullptr, 0, 3006},
        {19, 9, 0, nullptr, 0, 3000},    {16, 9, 0, nullptr, -3001, -7}, {18, 10, 1, nullptr, 0, 3004},
        {18, 10, 0, "[apps]", 0, 3002},  {18, 10, 0, "apps", 0, 3000},   {18, 10, 0, nullptr, -3001, -7},
        {19, 10, 3, nullptr, -3001, -7}, {19, 10, 7, nullptr, 0, -7},    {17, 13, 3006, nullptr, 0, 1},
        {18, 13, 3006, nullptr, 0, 0},   {19, 18, 0, nullptr, 0, 2},     {17, 18, 0, nullptr, -3001, -7},
        {17, 19, 0, nullptr, 0, 1},      {19, 28, 0, nullptr, 0, 1},     {17, 99, 0, nullptr, -3001, -7},
    };
    for (const Case& k : cases) {
        // The record is two words, a kind and the address of a text, which may be null.
        const SlotWord record[2] = {k.recordKind, reinterpret_cast<SlotWord>(k.text)};
        int32_t value = -7;
        EXPECT_EQ(GetPKProperty(k.type, k.kind, record, &value), k.result) << k.type << " " << k.kind;
        EXPECT_EQ(value, k.value) << k.type << " " << k.kind;
    }
}

TEST_F(SignInTest, ServerFoldersListTheirDatabasesAndFolders) {
    std::filesystem::create_directories(server_ + "/apps/tools");
    MakeDatabase(server_ + "/apps/crm.vkb");
    std::ofstream(server_ + "/apps/readme.txt") << "not a database";
    std::vector<std::string> names;
    // The folder is named with its brackets, as listings show it, but the category is kept without
    // them. The text file is left out of the names.
    ASSERT_EQ(OpenSpecialCategory(18, "Harbour", "[apps]", &Collect, reinterpret_cast<SlotWord>(&names)), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"T", "[tools]"}));  // the database by its title
    EXPECT_EQ(Globals().currentCategory, "apps");
    names.clear();
    ASSERT_EQ(GetSpecialCategories(18, "Harbour", &Collect, reinterpret_cast<SlotWord>(&names)), 0);
    // The root holds the folders (and the databases other tests left there).
    EXPECT_NE(std::find(names.begin(), names.end(), "[apps]"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "[mail]"), names.end());
    // The callback value is null here and in the next call, so neither may report a name: Collect
    // would write through it.
    EXPECT_EQ(OpenSpecialCategory(18, "Harbour", nullptr, &Collect, 0), 0);
    EXPECT_EQ(OpenSpecialCategory(17, "", "x", &Collect, 0), 1);
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(IDOK)});
    // A server that is not known is reported to the user as well as returned, so the box needs its
    // answer queued first. The desktop type below needs an answer of its own.
    EXPECT_EQ(OpenSpecialCategory(18, "Nowhere", "apps", &Collect, 0), -7053);
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(OpenSpecialCategory(19, "", "", &Collect, 0), -7053);  // no desktop file
}

}  // namespace
