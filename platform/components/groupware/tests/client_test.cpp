// The client stand-in through its procedure table: databases, documents,
// every item kind, text conversion, and damaged store files.
#include <sqlite3.h>

#include <array>
#include <cstring>

#include "byte_order.h"
#include "client_fixture.h"
#include "value_codec.h"

namespace {

using namespace vorlo;

// Drives the procedure table from end to end against real database files in the fixture's folder.
// Most tests create a database through Builder, then call single slots with handles and check both
// the status and the data that comes back. Values come back as memory handles that are locked for
// reading and unlocked afterwards, with a type word in front of the data. Other tests write
// settings files, plain text or deliberately broken stores and check how the table answers. A
// settings file is removed at the end of the test that wrote it, because the folder and the table
// are shared by the suite.
TEST_F(ClientTest, DocumentsKeepEveryItemKindAcrossReopening) {
    Builder b(table_);
    Handle db = 0;
    ASSERT_EQ(b.CreateDatabase(Path("kinds.vkb"), "Kinds", db), 0);
    uint32_t formId = 0, docId = 0;
    ASSERT_EQ(b.AddForm(db, "Order", {{"Customer", kTypeText}, {"Amount", kTypeNumber}}, formId), 0);
    std::vector<uint8_t> body;
    const uint8_t run[] = {0, 0, 0, 0, 'b', 'o', 'l', 'd'};
    AppendCompositeRecord(body, 65413, run, sizeof run);
    ASSERT_EQ(b.AddDocument(db, "Order",
                            {{"Customer", std::string("M\xC3\xBCller")}, {"Amount", 12.5},
                             {"Tags", TextList{{"red", "", "blue"}}}, {"Due", TimeStamp{0x0102030405060708ull}},
                             {"Notes", Composite{body}}},
                            docId),
              0);
    EXPECT_GT(docId, formId);
    // Closing and opening again makes the reads below come from the file.
    ASSERT_EQ(b.CloseDatabase(db), 0);

    ASSERT_EQ(b.OpenDatabase(Path("kinds.vkb"), db), 0);
    std::string text;
    double number = 0;
    EXPECT_EQ(b.ReadText(db, docId, "customer", text), 0);  // item names are case-blind
    EXPECT_EQ(text, "M\xC3\xBCller");
    EXPECT_EQ(b.ReadNumber(db, docId, "Amount", number), 0);
    EXPECT_EQ(number, 12.5);
    EXPECT_EQ(b.ReadText(db, docId, "Tags", text), 0);
    // The empty middle entry keeps its place, which shows as two semicolons in a row.
    EXPECT_EQ(text, "red;;blue");
    EXPECT_EQ(b.ReadText(db, docId, "Missing", text), kStatusItemNotFound);

    Handle doc = 0;
    ASSERT_EQ(E<DocOpenFn>(kSlotDocOpen)(db, docId, 0, &doc), 0);
    uint32_t item = 0, length = 0;
    uint16_t type = 0;
    Handle value = 0;
    ASSERT_EQ(E<ItemFindFn>(kSlotItemFind)(doc, "Notes", 5, &item, &type, &value, &length), 0);
    EXPECT_EQ(type, kTypeComposite);
    // The length counts the two-byte type word in front of the data, so the data itself starts at
    // p + 2.
    ASSERT_EQ(length, 2 + body.size());
    auto* p = static_cast<const uint8_t*>(E<MemLockFn>(kSlotMemLock)(value));
    EXPECT_EQ(bytes::Get16(p), kTypeComposite);
    EXPECT_EQ(std::memcmp(p + 2, body.data(), body.size()), 0);
    int records = 0;
    // The walk takes a plain function pointer, so the lambda captures nothing and reaches the
    // counter through ctx.
    auto count = [](const uint8_t*, uint16_t signature, uint32_t, void* ctx) -> Status {
        if (signature == 65413) ++*static_cast<int*>(ctx);
        return 0;
    };
    // The walk gets the records alone, so the type word is taken off both the pointer and the
    // length.
    EXPECT_EQ(E<CompositeWalkFn>(kSlotCompositeWalk)(p + 2, length - 2, count, &records), 0);
    EXPECT_EQ(records, 1);
    // The handle is unlocked here because the next find overwrites the variable that holds it.
    E<MemUnlockFn>(kSlotMemUnlock)(value);
    ASSERT_EQ(E<ItemFindFn>(kSlotItemFind)(doc, "Due", 3, &item, &type, &value, &length), 0);
    p = static_cast<const uint8_t*>(E<MemLockFn>(kSlotMemLock)(value));
    EXPECT_EQ(bytes::Get64(p + 2), 0x0102030405060708ull);
    E<MemUnlockFn>(kSlotMemUnlock)(value);

    char entry[32];
    uint16_t entryLength = 0;
    // The index counts from 0: 2 is the third entry, "blue", and 3 is already past the end of the
    // three entries.
    EXPECT_EQ(E<ListFirstEntryFn>(kSlotListFirstEntry)(doc, "Tags", 4, 2, entry, sizeof entry, &entryLength), 0);
    EXPECT_STREQ(entry, "blue");
    EXPECT_EQ(E<ListFirstEntryFn>(kSlotListFirstEntry)(doc, "Tags", 4, 3, entry, sizeof entry, &entryLength),
              kStatusItemNotFound);

    uint8_t unid[16];
    // The universal id is read while the document is open, then used to open it again; the 32-bit
    // id must come out the same.
    ASSERT_EQ(E<DocGetHeaderFn>(kSlotDocGetHeader)(doc, kHeaderUnid, unid), 0);
    ASSERT_EQ(E<DocCloseFn>(kSlotDocClose)(doc), 0);
    ASSERT_EQ(E<DocOpenByUnidFn>(kSlotDocOpenByUnid)(db, unid, 0, &doc), 0);
    uint32_t id = 0;
    EXPECT_EQ(E<DocGetHeaderFn>(kSlotDocGetHeader)(doc, kHeaderId, &id), 0);
    EXPECT_EQ(id, docId);
    // Items change and are saved again under the same id.
    EXPECT_EQ(E<ItemSetTextFn>(kSlotItemSetText)(doc, "Customer", 8, "Neu", 3), 0);
    EXPECT_EQ(E<ItemDeleteFn>(kSlotItemDelete)(doc, "Tags", 4), 0);
    EXPECT_EQ(E<ItemDeleteFn>(kSlotItemDelete)(doc, "Tags", 4), kStatusItemNotFound);
    EXPECT_EQ(E<DocSaveFn>(kSlotDocSave)(doc, 0), 0);
    EXPECT_EQ(E<DocCloseFn>(kSlotDocClose)(doc), 0);
    // The document was saved and closed above, so this read through the database shows what was
    // stored, not the edited copy.
    EXPECT_EQ(b.ReadText(db, docId, "Customer", text), 0);
    EXPECT_EQ(text, "Neu");
    EXPECT_EQ(b.ReadText(db, docId, "Tags", text), kStatusItemNotFound);

    uint32_t special = 0;
    // The database holds a single form, so that form has to be the default one.
    EXPECT_EQ(E<SpecialIdFn>(kSlotSpecialId)(db, kSpecialDefaultForm, &special), 0);
    EXPECT_EQ(special, formId);
    uint8_t header[58] = {};
    EXPECT_EQ(E<DesignHeaderFn>(kSlotDesignHeader)(db, formId, 0, header, sizeof header), 0);
    // The header begins with the note class and carries the title as null-terminated text from
    // byte 32.
    EXPECT_EQ(bytes::Get16(header), kClassForm);
    EXPECT_STREQ(reinterpret_cast<char*>(header + 32), "Order");

    EXPECT_EQ(E<DocDeleteFn>(kSlotDocDelete)(db, docId, 0), 0);
    EXPECT_EQ(E<DocOpenFn>(kSlotDocOpen)(db, docId, 0, &doc), kStatusNotFound);
    EXPECT_EQ(b.CloseDatabase(db), 0);
    // A handle is dead after its first close, and using it again gives a status.
    EXPECT_EQ(b.CloseDatabase(db), kStatusBadHandle);
}

TEST_F(ClientTest, DatabasesHaveIdsPathsAndRefuseSecondCreation) {
    Builder b(table_);
    Handle db = 0;
    ASSERT_EQ(b.CreateDatabase(Path("ids.vkb"), "Ids", db), 0);
    // The path is refused while its database exists, even though it was made through the same
    // table.
    EXPECT_EQ(E<DbCreateFn>(kSlotDbCreate)(Path("ids.vkb").c_str(), 0xFF00, 1), kStatusExists);
    uint8_t id1[8], id2[8];
    EXPECT_EQ(E<DbIdFn>(kSlotDbId)(db, id1), 0);
    char path[300];
    EXPECT_EQ(E<DbFindByIdFn>(kSlotDbFindById)(db, id1, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), Path("ids.vkb"));
    // A path that does not fit is reported with a status and not cut short.
    EXPECT_EQ(E<DbFindByIdFn>(kSlotDbFindById)(db, id1, path, 5), kStatusBufferSmall);
    Handle other = 0;
    ASSERT_EQ(b.CreateDatabase(Path("ids2.vkb"), "Ids 2", other), 0);
    EXPECT_EQ(E<DbIdFn>(kSlotDbId)(other, id2), 0);
    EXPECT_NE(std::memcmp(id1, id2, 8), 0);
    // The search depends on the handle passed in: through the second database the first one's id
    // is not found, although both files lie in the same folder and both are open.
    EXPECT_EQ(E<DbFindByIdFn>(kSlotDbFindById)(other, id1, path, sizeof path), kStatusNotFound);
    b.CloseDatabase(db);
    b.CloseDatabase(other);
    EXPECT_EQ(E<DbDeleteFn>(kSlotDbDelete)(Path("ids2.vkb").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("ids2.vkb")));
}

// Copying design: only the notes of the classes asked for (changed since the
// stamp) go into the other database, as new notes with their universal ids.
TEST_F(ClientTest, DesignCopiesTakeTheClassesAsked) {
    Builder b(table_);
    Handle source = 0, target = 0;
    ASSERT_EQ(b.CreateDatabase(Path("design-from.vkb"), "From", source), 0);
    ASSERT_EQ(b.CreateDatabase(Path("design-to.vkb"), "To", target), 0);
    uint32_t formId = 0;
    ASSERT_EQ(b.AddForm(source, "Order", {{"City", kTypeText}}, formId), 0);
    // A note of class 0x10 with one item.
    Handle icon = 0;
    ASSERT_EQ(E<DocCreateFn>(kSlotDocCreate)(source, &icon), 0);
    const uint16_t iconClass = 0x10;
    // The class has to be set before the save, because the copy below selects stored notes by
    // class.
    ASSERT_EQ(E<DocSetHeaderFn>(kSlotDocSetHeader)(icon, kHeaderClass, &iconClass), 0);
    ASSERT_EQ(E<ItemAppendFn>(kSlotItemAppend)(icon, 0, "Picture", 7, kTypeText, "dots", 4), 0);
    ASSERT_EQ(E<DocSaveFn>(kSlotDocSave)(icon, 0), 0);
    uint8_t iconUnid[16], formUnid[16];
    ASSERT_EQ(E<DocGetHeaderFn>(kSlotDocGetHeader)(icon, kHeaderUnid, iconUnid), 0);
    E<DocCloseFn>(kSlotDocClose)(icon);
    Handle form = 0;
    ASSERT_EQ(E<DocOpenFn>(kSlotDocOpen)(source, formId, 0, &form), 0);
    ASSERT_EQ(E<DocGetHeaderFn>(kSlotDocGetHeader)(form, kHeaderUnid, formUnid), 0);
    E<DocCloseFn>(kSlotDocClose)(form);

    // Both stamps are little-endian. As a plain unsigned number the eight FF bytes would be above
    // the future stamp, yet the copy made with them takes the old note, so this value must be
    // handled as a start before all others.
    const uint8_t earliest[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t future[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    // Finding nothing to copy is a success, so the status alone does not show it; the failed open
    // below does.
    ASSERT_EQ(E<DbCopyDesignFn>(kSlotDbCopyDesign)(source, target, future, 0xF2), 0);  // nothing that recent
    Handle copy = 0;
    EXPECT_NE(E<DocOpenByUnidFn>(kSlotDocOpenByUnid)(target, iconUnid, 0, &copy), 0);
    // The last argument is a mask of classes. The icon's class passes, since 0xF2 & 0x10 is 0x10,
    // while a form has class 4 and 0xF2 & 4 is 0.
    ASSERT_EQ(E<DbCopyDesignFn>(kSlotDbCopyDesign)(source, target, earliest, 0xF2), 0);
    // The copy is found by the universal id it had in the source, so copying must not give it a
    // fresh one.
    ASSERT_EQ(E<DocOpenByUnidFn>(kSlotDocOpenByUnid)(target, iconUnid, 0, &copy), 0);
    uint16_t copiedClass = 0;
    ASSERT_EQ(E<DocGetHeaderFn>(kSlotDocGetHeader)(copy, kHeaderClass, &copiedClass), 0);
    EXPECT_EQ(copiedClass, iconClass);
    char text[16] = {};
    EXPECT_EQ(E<ItemTextFn>(kSlotItemText)(copy, "Picture", 7, text, sizeof text, 0), 4);
    EXPECT_STREQ(text, "dots");
    E<DocCloseFn>(kSlotDocClose)(copy);
    EXPECT_NE(E<DocOpenByUnidFn>(kSlotDocOpenByUnid)(target, formUnid, 0, &copy), 0);  // forms are not in 0xF2
    EXPECT_EQ(E<DbCopyDesignFn>(kSlotDbCopyDesign)(source, 9999, earliest, 0xF2), kStatusBadHandle);
    b.CloseDatabase(source);
    b.CloseDatabase(target);
}

TEST_F(ClientTest, PathsResolveThroughServersAndTheDataFolder) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the first slot is called. The table was loaded earlier, so settings cannot be fixed at load
    // time.
    std::ofstream(Path("NVORLO.INI")) << "[Client]\nDataFolder=" << Path("data") << "\nUserName=Ada Brandt\n"
                                      << "[Servers]\nHarbour=" << Path("harbour") << "\n"
                                      << "[Environment]\nDirectory=" << Path("data") << "\n";
    Builder b(table_);
    Handle db = 0;
    char net[256];
    ASSERT_EQ(E<NetPathFn>(kSlotNetPath)("Harbour", "sales.vkb", net), 0);
    EXPECT_STREQ(net, "Harbour!!sales.vkb");
    // The test makes neither the harbour nor the data folder, so creating a database has to make
    // the missing folder as well.
    ASSERT_EQ(b.CreateDatabase(net, "Sales", db), 0);
    EXPECT_TRUE(std::filesystem::exists(Path("harbour/sales.vkb")));
    b.CloseDatabase(db);
    char server[256], file[256];
    // Splitting undoes the joining above: the part before "!!" is the server and the rest is the
    // file.
    EXPECT_EQ(E<NetPathSplitFn>(kSlotNetPathSplit)(net, server, file), 0);
    EXPECT_STREQ(server, "Harbour");
    EXPECT_STREQ(file, "sales.vkb");
    ASSERT_EQ(b.CreateDatabase("local.vkb", "Local", db), 0);  // a bare name lies in the data folder
    EXPECT_TRUE(std::filesystem::exists(Path("data/local.vkb")));
    b.CloseDatabase(db);
    EXPECT_EQ(E<DbOpenFn>(kSlotDbOpen)("Nowhere!!x.vkb", &db), kStatusUnknownServer);
    // A path that climbs out of its folder with ".." gives the same status as a file that is
    // absent, for a server and for the data folder alike.
    EXPECT_EQ(E<DbOpenFn>(kSlotDbOpen)("Harbour!!../escape.vkb", &db), kStatusNoFile);
    EXPECT_EQ(E<DbOpenFn>(kSlotDbOpen)("../escape.vkb", &db), kStatusNoFile);

    char text[256];
    // This slot takes no buffer size, so the caller must provide enough room for the whole path.
    EXPECT_EQ(E<DataFolderFn>(kSlotDataFolder)(text), Path("data").size());
    EXPECT_EQ(std::string(text), Path("data"));
    E<UserNameFn>(kSlotUserName)(text, sizeof text);
    EXPECT_STREQ(text, "Ada Brandt");
    // Four bytes hold three characters and the terminating null, so "Ada Brandt" is cut to "Ada".
    E<UserNameFn>(kSlotUserName)(text, 4);
    EXPECT_STREQ(text, "Ada");
    EXPECT_GT(E<EnvironmentFn>(kSlotEnvironment)("Directory", text, sizeof text), 0);
    // A name that is not set gives length 0 and not an error status.
    EXPECT_EQ(E<EnvironmentFn>(kSlotEnvironment)("Unset", text, sizeof text), 0);
    // Without this, later tests in the suite would run with these servers and this data folder.
    std::filesystem::remove(Path("NVORLO.INI"));
}

TEST_F(ClientTest, TextConvertsBetweenCodePage1252AndUtf8) {
    // The first argument is the direction: 0 goes from code page 1252 to UTF-8 and 1 goes back.
    // The result is the number of bytes written, or 0xFFFF when the conversion fails.
    auto convert = E<ConvertTextFn>(kSlotConvertText);
    const char ansi[] = "Caf\xE9 \x80 5";
    char utf8[32], back[32];
    // The 8 input bytes become 11, because E9 grows to two bytes and 80, the euro sign, to three.
    const uint16_t n = convert(0, ansi, static_cast<uint16_t>(std::strlen(ansi)), utf8, sizeof utf8);
    ASSERT_NE(n, 0xFFFF);
    EXPECT_EQ(std::string(utf8, n), "Caf\xC3\xA9 \xE2\x82\xAC 5");
    // The length from the first call is passed on, so the way back does not rely on a terminating
    // null.
    const uint16_t m = convert(1, utf8, n, back, sizeof back);
    EXPECT_EQ(std::string(back, m), ansi);
    EXPECT_EQ(convert(0, ansi, static_cast<uint16_t>(std::strlen(ansi)), utf8, 5), 0xFFFF);  // no room
    EXPECT_EQ(convert(1, "\xE4\xB8\xAD", 3, back, sizeof back), 0xFFFF);  // no 1252 form
    EXPECT_EQ(convert(1, "\xC3", 1, back, sizeof back), 0xFFFF);          // cut UTF-8
}

TEST_F(ClientTest, TextListsAreBuiltInMemory) {
    Handle list = 0;
    uint32_t size = 0;
    ASSERT_EQ(E<ListAllocateFn>(kSlotListAllocate)(2, 0, &list, &size), 0);
    // Two entries need a count word and two length words, 2 + 2 * 2 = 6 bytes, before any text is
    // set.
    EXPECT_EQ(size, 6u);
    // Entry 1 is set before entry 0 on purpose: the order of the calls must not matter, and
    // setting an earlier entry must not spoil the later one.
    EXPECT_EQ(E<ListSetEntryFn>(kSlotListSetEntry)(list, 0, 1, "two", 3), 0);
    EXPECT_EQ(E<ListSetEntryFn>(kSlotListSetEntry)(list, 0, 0, "one", 3), 0);
    // Setting reaches existing entries only; index 2 is past the two allocated ones, and appending
    // is the way to a third.
    EXPECT_EQ(E<ListSetEntryFn>(kSlotListSetEntry)(list, 0, 2, "x", 1), kStatusBadValue);
    EXPECT_EQ(E<ListAppendFn>(kSlotListAppend)(list, 0, "three", 5), 0);
    auto* p = static_cast<const uint8_t*>(E<MemLockFn>(kSlotMemLock)(list));
    std::vector<std::string_view> entries;
    // The size is now 19 bytes: 2 for the count, 3 * 2 for the lengths and 3 + 3 + 5 for the
    // texts. It is worked out here because the append call reports no new size.
    ASSERT_TRUE(DecodeTextList(p, 2 + 6 + 11, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "one");
    EXPECT_EQ(entries[2], "three");
    // The entries are views that own no text, so they are compared before the memory is unlocked.
    E<MemUnlockFn>(kSlotMemUnlock)(list);
    EXPECT_EQ(E<ListReleaseFn>(kSlotListRelease)(list), 0);
}

// Damaged files: each gives a status with a text and is left as it was.
TEST_F(ClientTest, DamagedStoreFilesGiveAStatusAndStayUntouched) {
    Builder b(table_);
    Handle db = 0;
    ASSERT_EQ(b.CreateDatabase(Path("good.vkb"), "Good", db), 0);
    uint32_t id = 0;
    ASSERT_EQ(b.AddDocument(db, "F", {{"Title", std::string(2000, 'x')}}, id), 0);
    b.CloseDatabase(db);
    // The bytes are taken after closing, when the file is complete, and serve as the sound base
    // for three of the broken files.
    const std::string good = FileBytes(Path("good.vkb"));

    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    };
    std::string noise(4096, '\0');
    // A fixed formula gives the same noise on every run. It begins with 00 DD, since 7919 >> 3 is
    // 989 or 0x3DD, and so cannot pass for an SQLite header.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
    write("noise.vkb", noise);
    // Half the file still has the SQLite header but lacks later pages, so it counts as damaged and
    // not as foreign.
    write("cut.vkb", good.substr(0, good.size() / 2));
    write("empty.vkb", "");
    {
        sqlite3* other = nullptr;
        sqlite3_open(Path("other.vkb").c_str(), &other);
        // This is a sound SQLite file without the "vorlo_database" table, so it must be refused as
        // foreign.
        sqlite3_exec(other, "CREATE TABLE t(a); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    write("newer.vkb", good);
    {
        sqlite3* s = nullptr;
        sqlite3_open(Path("newer.vkb").c_str(), &s);
        // Schema 99 is above kStoreSchemaVersion, which is 1, so the store must be refused though
        // its content is whole.
        sqlite3_exec(s, "UPDATE vorlo_database SET value = 99 WHERE key = 'schema'", nullptr, nullptr, nullptr);
        sqlite3_close(s);
    }
    write("overrun.vkb", good);
    {
        sqlite3* s = nullptr;
        sqlite3_open(Path("overrun.vkb").c_str(), &s);
        // The value claims 3 entries, which would need 2 + 3 * 2 = 8 bytes for the count and
        // lengths alone, but it has 5 bytes in all. SQLite sees nothing wrong with such a row, so
        // the fault shows only when the document is opened.
        sqlite3_exec(s, "INSERT INTO items VALUES (1, 99, 'Bad', 1281, 0, x'0300050061')", nullptr, nullptr, nullptr);
        sqlite3_close(s);
    }
    // The doc status counts only where opening the database succeeds; in the other rows it is not
    // looked at.
    struct Case {
        const char* file;
        Status open;
        Status doc;
    } cases[] = {
        {"noise.vkb", kStatusNotVorlo, 0},   {"cut.vkb", kStatusDamaged, 0},
        {"empty.vkb", kStatusNotVorlo, 0},   {"other.vkb", kStatusNotVorlo, 0},
        {"newer.vkb", kStatusNewerStore, 0}, {"overrun.vkb", 0, kStatusBadValue},
        {"absent.vkb", kStatusNoFile, 0},
    };
    for (const Case& c : cases) {
        // For the absent file this reads as an empty string both before and after.
        const std::string before = FileBytes(Path(c.file));
        Status s = E<DbOpenFn>(kSlotDbOpen)(Path(c.file).c_str(), &db);
        if (s == 0) {
            Handle doc = 0;
            // Note 1 is the document saved in good.vkb, to which the overlong list was added.
            s = E<DocOpenFn>(kSlotDocOpen)(db, 1, 0, &doc);
            EXPECT_EQ(s, c.doc) << c.file;
            b.CloseDatabase(db);
        } else {
            EXPECT_EQ(s, c.open) << c.file;
        }
        EXPECT_FALSE(Text(s).empty()) << c.file;
        EXPECT_EQ(FileBytes(Path(c.file)), before) << c.file << " was changed";
        // SQLite keeps these files beside a database while it works on it; one left behind would
        // mean that a refused file had still left traces in its folder.
        for (const char* companion : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(std::filesystem::exists(Path(std::string(c.file) + companion))) << c.file << companion;
    }
}

}  // namespace

namespace {

using namespace vorlo;

// Time of day goes into the low four bytes and the day into the high four, so stamps read as one
// 64-bit number sort by day first and then by time.
std::array<uint8_t, 8> Stamp(uint32_t date, uint32_t time) {
    std::array<uint8_t, 8> s{};
    bytes::Put32(s.data(), time);
    bytes::Put32(s.data() + 4, date);
    return s;
}

TEST_F(ClientTest, TimesNumbersAndTheirTexts) {
    auto toText = E<TimeToTextFn>(kSlotTimeToText);
    auto fromText = E<TextToTimeFn>(kSlotTextToTime);
    char text[64];
    // 1 March 2000 is day 730180; 13:07:45.03 is 4726503 hundredths.
    auto s = Stamp(730180, 4726503);
    ASSERT_NE(toText(s.data(), text, sizeof text), 0xFFFF);
    EXPECT_STREQ(text, "2000-03-01 13:07:45.03");
    // The full text has 22 characters; ten bytes are refused, not filled with a part of it.
    EXPECT_EQ(toText(s.data(), text, 10), 0xFFFF);  // no room
    uint8_t back[8];
    ASSERT_EQ(fromText(text, static_cast<uint16_t>(std::strlen(text)), back), 0);
    EXPECT_EQ(std::memcmp(back, s.data(), 8), 0);
    // A part left out comes back as kNoPart, which differs from 0, the time of midnight. 23:59 is
    // 23 * 360000 + 59 * 6000 = 8634000 hundredths. 29 February exists in 2000 but not in 1900,
    // because a century year is a leap year only when 400 divides it. An hour without minutes is
    // refused.
    struct Parse {
        const char* text;
        uint32_t date, time;  // kNoPart for a part left out; 0/0 for refused
        bool ok;
    } parses[] = {
        {"0001-01-01", 1, kNoPart, true},
        {"9999-12-31", 3652059, kNoPart, true},
        {"23:59", kNoPart, 8634000, true},
        {"2000-02-29 00:00:00", 730179, 0, true},
        {"1900-02-29", 0, 0, false},
        {"12:60", 0, 0, false},
        {"24:00", 0, 0, false},
        {"2000-03-01 9", 0, 0, false},
        {"", 0, 0, false},
    };
    for (const Parse& p : parses) {
        const Status st = fromText(p.text, static_cast<uint16_t>(std::strlen(p.text)), back);
        EXPECT_EQ(st == 0, p.ok) << p.text;
        // After a refusal the output is not compared, so callers should not count on its content.
        if (p.ok) {
            EXPECT_EQ(bytes::Get32(back + 4), p.date) << p.text;
            EXPECT_EQ(bytes::Get32(back), p.time) << p.text;
        }
    }
    double number = 0;
    EXPECT_EQ(E<TextToNumberFn>(kSlotTextToNumber)("-12.5e2", 7, &number), 0);
    EXPECT_EQ(number, -1250.0);
    // The whole text must be a number: a trailing letter refuses it, and empty text is not taken
    // as zero.
    EXPECT_EQ(E<TextToNumberFn>(kSlotTextToNumber)("12x", 3, &number), kStatusBadValue);
    EXPECT_EQ(E<TextToNumberFn>(kSlotTextToNumber)("", 0, &number), kStatusBadValue);
    number = 0.1;
    E<NumberToTextFn>(kSlotNumberToText)(&number, text, sizeof text);
    // The text is the short form that reads back as the same number, not the longer digits of the
    // stored binary value.
    EXPECT_STREQ(text, "0.1");
}

TEST_F(ClientTest, TimeRecordsPartsAndComparison) {
    uint8_t record[48] = {};
    // The first words are year, month and day; words 4 to 7 are hour, minute, second and
    // hundredths. Each takes four bytes, so the ten words fill 40 bytes and the resulting stamp is
    // written right after them.
    const int32_t words[] = {2024, 2, 29, 0, 23, 59, 58, 99, 1, 5};
    for (int i = 0; i < 10; ++i) bytes::Put32(record + 4 * i, static_cast<uint32_t>(words[i]));
    ASSERT_EQ(E<TimeFromRecordFn>(kSlotTimeFromRecord)(record), 0);
    const uint8_t* stamp = record + 40;
    uint8_t dateOnly[8];
    // Building a stamp from the day alone with kNoPart makes its text end after the date.
    E<TimeBuildFn>(kSlotTimeBuild)(E<TimePartFn>(kSlotTimeDate)(stamp), kNoPart, dateOnly);
    char text[64];
    E<TimeToTextFn>(kSlotTimeToText)(dateOnly, text, sizeof text);
    EXPECT_STREQ(text, "2024-02-29");
    // 23 * 360000 + 59 * 6000 + 58 * 100 + 99 = 8639899, so the time of day is taken over without
    // any shift.
    EXPECT_EQ(E<TimePartFn>(kSlotTimeOfDay)(stamp), 8639899u);
    bytes::Put32(record + 8, 30);  // 30 February
    EXPECT_EQ(E<TimeFromRecordFn>(kSlotTimeFromRecord)(record), 1);
    // The day is put back first, so that the next refusal can come only from minute 60, which is
    // word 5 at byte 20.
    bytes::Put32(record + 8, 29);
    bytes::Put32(record + 20, 60);
    EXPECT_EQ(E<TimeFromRecordFn>(kSlotTimeFromRecord)(record), 1);

    uint8_t first[8], last[8], initial[8], now[8];
    E<TimeConstantFn>(kSlotTimeConstant)(0, first);
    E<TimeConstantFn>(kSlotTimeConstant)(1, last);
    E<TimeConstantFn>(kSlotTimeConstant)(2, initial);
    E<CurrentTimeFn>(kSlotCurrentTime)(now);
    auto compare = E<TimeCompareFn>(kSlotTimeCompare);
    EXPECT_EQ(compare(first, now), -1);
    EXPECT_EQ(compare(now, last), -1);
    // The three constants and the current time must sort as initial, first, now, last.
    EXPECT_EQ(compare(initial, first), -1);
    EXPECT_EQ(compare(now, now), 0);
    EXPECT_GT(E<TimePartFn>(kSlotTimeDate)(now), 738000u);  // after 2021
}

TEST_F(ClientTest, TextComparisonAndKnownServers) {
    auto compare = E<CompareTextFn>(kSlotCompareText);
    int answer = 0;
    struct Case {
        const char* a;
        const char* b;
        uint16_t caseless;
        int sign;
    } cases[] = {
        {"abc", "ABC", 1, 0},      {"abc", "ABC", 0, 1},  {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", 1, 0},
        {"ab", "abc", 1, -1},      {"b", "a", 1, 1},      {"", "", 1, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(compare(c.a, static_cast<uint16_t>(std::strlen(c.a)), c.b, static_cast<uint16_t>(std::strlen(c.b)),
                          c.caseless, &answer),
                  0);
        // Only the sign of the answer counts, so it is reduced to -1, 0 or 1 before the
        // comparison.
        EXPECT_EQ((answer > 0) - (answer < 0), c.sign) << c.a << " / " << c.b;
    }
    // This character has no form in code page 1252, and the comparison reports that as a status
    // instead of giving an order.
    EXPECT_EQ(compare("\xE4\xB8\xAD", 3, "a", 1, 1, &answer), kStatusBadText);

    std::ofstream(Path("NVORLO.INI")) << "[Servers]\nHarbour=/srv/a\nMill=/srv/b\n";
    Handle list = 0;
    ASSERT_EQ(E<KnownServersFn>(kSlotKnownServers)(&list), 0);
    auto* p = static_cast<const uint8_t*>(E<MemLockFn>(kSlotMemLock)(list));
    std::vector<std::string_view> names;
    // 17 bytes: 2 for the count, 2 * 2 for the lengths and 7 + 4 for the two names. The folders
    // the servers point to are not part of the list.
    ASSERT_TRUE(DecodeTextList(p, 2 + 4 + 11, names));
    EXPECT_EQ(names, (std::vector<std::string_view>{"Harbour", "Mill"}));
    E<MemUnlockFn>(kSlotMemUnlock)(list);
    E<MemFreeFn>(kSlotMemFree)(list);
    std::filesystem::remove(Path("NVORLO.INI"));
}

}  // namespace

namespace {

using namespace vorlo;

TEST_F(ClientTest, TypedWritesSummariesAndAttachments) {
    Builder b(table_);
    Handle db = 0, doc = 0;
    ASSERT_EQ(b.CreateDatabase(Path("values.vkb"), "Values", db), 0);
    ASSERT_EQ(E<DocCreateFn>(kSlotDocCreate)(db, &doc), 0);
    const double amount = 7.25;
    ASSERT_EQ(E<ItemSetTextFn>(kSlotItemSetText)(doc, "Form", 4, "Invoice", 7), 0);
    ASSERT_EQ(E<ItemSetNumberFn>(kSlotItemSetNumber)(doc, "Amount", 6, &amount), 0);
    const double changed = 9.5;
    ASSERT_EQ(E<ItemSetNumberFn>(kSlotItemSetNumber)(doc, "Amount", 6, &changed), 0);  // replaces
    uint8_t stamp[8];
    E<TimeBuildFn>(kSlotTimeBuild)(730180, kNoPart, stamp);
    ASSERT_EQ(E<ItemSetTimeFn>(kSlotItemSetTime)(doc, "Due", 3, stamp), 0);
    char text[16];
    EXPECT_EQ(E<ItemGetTextFn>(kSlotItemGetText)(doc, "form", 4, text, sizeof text), 7);
    EXPECT_STREQ(text, "Invoice");
    // The result is the length after cutting: four bytes hold "Inv" and the null.
    EXPECT_EQ(E<ItemGetTextFn>(kSlotItemGetText)(doc, "Form", 4, text, 4), 3);  // cut to the buffer
    // An item of another type gives length 0, the same as an empty text would, so this slot alone
    // cannot tell the two apart.
    EXPECT_EQ(E<ItemGetTextFn>(kSlotItemGetText)(doc, "Amount", 6, text, sizeof text), 0);  // not a text

    // The explicit length 10 keeps the null byte inside the text. With 70000 more bytes the
    // content is longer than a 16-bit length can express, so any such length on the way would show
    // as a difference.
    const std::string content = std::string("PDF\0bytes\xFF", 10) + std::string(70000, 'x');
    std::ofstream(Path("in.bin"), std::ios::binary) << content;
    ASSERT_EQ(E<AttachFileFn>(kSlotAttachFile)(doc, "$FILE", 5, Path("in.bin").c_str(), "report.pdf", 3), 0);
    EXPECT_EQ(E<AttachFileFn>(kSlotAttachFile)(doc, "$FILE", 5, Path("absent.bin").c_str(), "x", 0), kStatusNoFile);
    ASSERT_EQ(E<DocSaveFn>(kSlotDocSave)(doc, 0), 0);
    uint32_t id = 0;
    E<DocGetHeaderFn>(kSlotDocGetHeader)(doc, kHeaderId, &id);
    E<DocCloseFn>(kSlotDocClose)(doc);

    // The document is opened afresh, so the attachment is extracted from what was saved.
    ASSERT_EQ(E<DocOpenFn>(kSlotDocOpen)(db, id, 0, &doc), 0);
    uint32_t item = 0, length = 0;
    uint16_t type = 0;
    Handle value = 0;
    double number = 0;
    EXPECT_EQ(b.ReadNumber(db, id, "Amount", number), 0);
    EXPECT_EQ(number, 9.5);
    ASSERT_EQ(E<ItemFindFn>(kSlotItemFind)(doc, "$FILE", 5, &item, &type, &value, &length), 0);
    EXPECT_EQ(type, kTypeAttachment);
    // The item number comes from the find call above and is valid for this open document.
    ASSERT_EQ(E<ExtractFileFn>(kSlotExtractFile)(doc, item, Path("out.bin").c_str(), 0), 0);
    EXPECT_EQ(FileBytes(Path("out.bin")), content);
    // Item numbers start at 1, and "Form" was set first. It exists but is no attachment, so the
    // status differs from that for number 99.
    EXPECT_EQ(E<ExtractFileFn>(kSlotExtractFile)(doc, 1, Path("out2.bin").c_str(), 0), kStatusBadValue);  // "Form"
    EXPECT_EQ(E<ExtractFileFn>(kSlotExtractFile)(doc, 99, Path("out2.bin").c_str(), 0), kStatusItemNotFound);
    E<DocCloseFn>(kSlotDocClose)(doc);
    b.CloseDatabase(db);

    // Summaries: item tables of name and typed value.
    const char head[] = "\x00\x00\x02\x00\x04\x00\x05\x00\x06\x00\x04\x00";
    // The literals are kept apart because a hex escape runs on over hex digits: joined to "abc",
    // \x05 would take in those letters too.
    const char body[] = "$REF" "\x00\x05" "abc" "$TITLE" "\x00\x05" "xy";
    // The minus 1 drops the null that ends each literal, leaving 12 + 19 = 31 bytes.
    const std::string image = std::string(head, sizeof head - 1) + std::string(body, sizeof body - 1);
    std::vector<uint8_t> summary(image.size());
    std::memcpy(summary.data(), image.data(), image.size());
    bytes::Put16(summary.data(), static_cast<uint32_t>(summary.size()));
    const uint8_t* v = nullptr;
    uint16_t vlen = 0;
    ASSERT_EQ(E<SummaryValueFn>(kSlotSummaryValue)(summary.data(), "$title", &v, &type, &vlen), 0);
    EXPECT_EQ(type, 0x0500);
    // The reported length leaves out the type word: the stored 4 becomes 2, just "xy".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v), vlen), "xy");
    EXPECT_EQ(E<SummaryValueFn>(kSlotSummaryValue)(summary.data(), "Form", &v, &type, &vlen), kStatusItemNotFound);
    // Byte 10 holds the value length of the second item. 40 is more than the whole 31-byte table,
    // so the lookup must refuse it and not hand out a pointer with that length.
    bytes::Put16(summary.data() + 10, 40);  // a value length past the end
    EXPECT_EQ(E<SummaryValueFn>(kSlotSummaryValue)(summary.data(), "$TITLE", &v, &type, &vlen), kStatusBadValue);
}

TEST_F(ClientTest, DeletedIdsAreNeverGivenAgainAndEmptyValuesAreKept) {
    Builder b(table_);
    Handle db = 0;
    ASSERT_EQ(b.CreateDatabase(Path("fresh-ids.vkb"), "Ids", db), 0);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(b.AddDocument(db, "F", {{"Empty", std::string()}}, first), 0);
    // The deleted document was the only note. An id worked out from the highest one still present
    // would now come out the same again, so the count has to outlive the note.
    ASSERT_EQ(E<DocDeleteFn>(kSlotDocDelete)(db, first, 0), 0);
    ASSERT_EQ(b.AddDocument(db, "F", {}, second), 0);
    EXPECT_GT(second, first);
    ASSERT_EQ(b.AddDocument(db, "F", {{"Empty", std::string()}}, first), 0);
    // The starting "x" shows that the read really writes the empty value. An item with an empty
    // value is still found, unlike one that is missing.
    std::string text = "x";
    EXPECT_EQ(b.ReadText(db, first, "Empty", text), 0);
    EXPECT_EQ(text, "");
    b.CloseDatabase(db);
}

}  // namespace
