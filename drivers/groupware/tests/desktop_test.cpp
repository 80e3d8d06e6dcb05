// The client's desktop file: versions 7 and 9 read into the desktop list,
// titles with their server and the database extension, damaged counts and
// sizes refused, and sign-in to a desktop database by its title.
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "LQVR_ids.h"
#include "byte_order.h"
#include "desktop_list.h"
#include "driver_fixture.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "vorlo_builder.h"
#include "vorlo_records.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

// Describes one entry for DesktopObject. The single key byte is repeated over the entry's eight
// key bytes, so a test can recognise an entry's key by its first byte.
struct Item {
    std::string path, title, server;  // server: version 7 only
    uint8_t key;
};

// Builds the object as a 58-byte header, `blocks` areas of 40 zero bytes, and then the entries end
// to end. Version 7 entries take 449 bytes and others 828. Two version 9 entries with one block
// therefore give 58 + 40 + 2 * 828 = 1754 bytes.
std::vector<uint8_t> DesktopObject(int version, const std::vector<Item>& items, uint16_t blocks = 1) {
    const size_t size = version == 7 ? 449 : 828;
    std::vector<uint8_t> out(58 + 40 * blocks, 0);
    bytes::Put16(out.data(), static_cast<uint32_t>(version));
    bytes::Put16(out.data() + 4, 0x5444);
    bytes::Put16(out.data() + 12, static_cast<uint32_t>(items.size()));
    bytes::Put16(out.data() + 18, blocks);
    for (const Item& i : items) {
        std::vector<uint8_t> e(size, 0);
        // The title starts 100 bytes after the path, so a path cut to 99 bytes keeps a zero behind
        // it. The title has no such spare byte: 110 + 33 = 143 is where the key begins, so a full
        // 33-byte title runs straight into the key and must be read by length.
        const size_t path = version == 7 ? 10 : 9, title = version == 7 ? 110 : 109, key = version == 7 ? 143 : 142;
        std::memcpy(&e[path], i.path.data(), std::min<size_t>(i.path.size(), 99));
        std::memcpy(&e[title], i.title.data(), std::min<size_t>(i.title.size(), 33));
        std::memset(&e[key], i.key, 8);
        // The server field starts at 417, and at most 31 bytes are copied, so byte 448, the
        // entry's last, stays zero as the terminator.
        if (version == 7) std::memcpy(&e[417], i.server.data(), std::min<size_t>(i.server.size(), 31));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// Starts the driver with its client on a settings file and data folder made for the test. Both
// must exist before Start, and the temporary stream closes at the end of its statement, so the
// settings are on disk by then.
class DesktopTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        std::ofstream(folder_ + "/NVORLO.INI") << "[Client]\nDataFolder=" << folder_ << "/data\n";
        std::filesystem::create_directories(folder_ + "/data");
        Start();
    }
    // Queued dialog answers are dropped first, so one that a test left unused cannot answer a
    // dialog in the next test.
    void TearDown() override {
        platform::ClearDialogAnswers();
        DriverTest::TearDown();
    }
    static void Start() { StartWithClient(); }
    // Feeds ParseDesktop from memory through three callbacks: a bounded read, one that takes the
    // server from a "server!!path" string (empty when there is no mark), and one that joins the
    // two. The caller owns the list and gives it to FreeDesktopList.
    static VorloDesktopList* Parse(const std::vector<uint8_t>& object) {
        return ParseDesktop(
            [&](uint32_t offset, uint8_t* buffer, uint32_t size) {
                // The offset is compared first because the subtraction is unsigned: with offset 60
                // in a 50-byte object it would wrap to a huge number and let the read through.
                if (offset > object.size() || size > object.size() - offset) return false;
                std::memcpy(buffer, object.data() + offset, size);
                return true;
            },
            [](const std::string& path) {
                const size_t mark = path.find("!!");
                return mark == std::string::npos ? std::string() : path.substr(0, mark);
            },
            [](const std::string& server, const std::string& path) { return server + "!!" + path; });
    }
};

TEST_F(DesktopTest, VersionsSevenAndNineGiveTitlesPathsAndKeys) {
    const std::string on = OwnString(IDS_VR_DESKTOP_ON, 7);
    VorloDesktopList* list = Parse(DesktopObject(9, {{"Harbour!!sales.vkb", "Sales", "", 1},
                                                     {"local.vkb", "Local.VKB", "", 2},
                                                     {"Harbour!!long.vkb", std::string(30, 'L'), "", 3}}));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(DesktopCount(list), 3u);
    // Entries are looked up by title, so the test does not depend on the order in which the list
    // keeps them.
    const int sales = DesktopFind(list, "Sales" + on + "Harbour.vkb");
    ASSERT_GE(sales, 0);
    EXPECT_EQ(DesktopEntryAt(list, static_cast<size_t>(sales))->path, "Harbour!!sales.vkb");
    EXPECT_EQ(DesktopEntryAt(list, static_cast<size_t>(sales))->key[0], 1);
    EXPECT_GE(DesktopFind(list, "Local.VKB"), 0);  // already ends with the extension
    // Too long for the server; cut so that title and extension make 33.
    EXPECT_GE(DesktopFind(list, std::string(29, 'L') + ".vkb"), 0);
    FreeDesktopList(list);

    // With zero blocks the entry begins right behind the header at byte 58. The server comes from
    // the entry's own field here, yet the path must come out in the same joined form as for
    // version 9.
    list = Parse(DesktopObject(7, {{"sales.vkb", "Old", "Harbour", 4}}, 0));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(DesktopCount(list), 1u);
    EXPECT_EQ(DesktopEntryAt(list, 0)->path, "Harbour!!sales.vkb");
    EXPECT_EQ(DesktopEntryAt(list, 0)->title, "Old" + on + "Harbour.vkb");
    FreeDesktopList(list);
}

TEST_F(DesktopTest, DamagedDesktopsAreRefused) {
    std::vector<uint8_t> object = DesktopObject(9, {{"a.vkb", "A", "", 1}, {"b.vkb", "B", "", 2}});
    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
    };
    // Each case overwrites one 16-bit header value of a 1754-byte object. A count of 3 would need
    // 58 + 40 + 3 * 828 = 2582 bytes, and 40 blocks would need 58 + 1600 + 1656 = 3314. In 0x0109
    // the low byte is still 9, so a check of that byte alone would accept it.
    const Case cases[] = {{"count past the object", 12, 3},
                          {"blocks past the object", 18, 40},
                          {"signature", 4, 0x5445},
                          {"version 6", 0, 6},
                          {"high version byte", 0, 0x0109}};
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = object;
        bytes::Put16(damaged.data() + c.at, c.value);
        EXPECT_EQ(Parse(damaged), nullptr) << c.what;
    }
    object.resize(object.size() - 1);  // the last entry is cut short
    EXPECT_EQ(Parse(object), nullptr);
}

TEST_F(DesktopTest, RandomDamageStaysInsideTheObject) {
    // A fixed seed makes the generator give the same damage on every run, so a failing round can
    // be repeated.
    std::mt19937 random(3);
    const std::vector<uint8_t> seeds[] = {DesktopObject(9, {{"a.vkb", "A", "", 1}, {"Harbour!!b.vkb", "B", "", 2}}),
                                          DesktopObject(7, {{"c.vkb", "C", "Harbour", 3}}, 2)};
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> object = seeds[round % 2];
        for (int e = 1 + static_cast<int>(random() % 3); e > 0; --e) {
            const size_t at = random() % 80;  // the header and the first entry's start
            if (random() % 4 == 0)
                object.resize(at + 58);
            else
                object[at] = static_cast<uint8_t>(random());
        }
        // Shrinking a vector keeps its old capacity; the copy is made for the reduced contents.
        std::vector<uint8_t> exact(object);
        FreeDesktopList(Parse(exact));
    }
    // No result is compared, since damage may leave a readable object or not. Getting through all
    // rounds is the outcome.
    SUCCEED();
}

TEST_F(DesktopTest, SignInToADesktopDatabaseByItsTitle) {
    Builder b(Globals().procedures);
    Handle db = 0;
    uint32_t id = 0;
    ASSERT_EQ(b.CreateDatabase(folder_ + "/data/sales.vkb", "Sales", db), 0);
    ASSERT_EQ(b.AddForm(db, "Order", {{"Customer", kTypeText}}, id), 0);
    b.CloseDatabase(db);
    ASSERT_EQ(b.CreateDatabase(folder_ + "/data/desktop.dsk", "Desktop", db), 0);
    Handle doc = 0;
    ASSERT_EQ(Entry<DocCreateFn>(Globals().procedures, kSlotDocCreate)(db, &doc), 0);
    const uint16_t design = kClassDesign;
    Entry<DocSetHeaderFn>(Globals().procedures, kSlotDocSetHeader)(doc, kHeaderClass, &design);
    // DesktopObject gives version 8 the 828-byte layout of version 9. The path is relative, so
    // sign-in has to find the file by way of the configured data folder.
    const std::vector<uint8_t> object = DesktopObject(8, {{"sales.vkb", "Sales", "", 9}});
    ASSERT_EQ(Entry<ItemAppendFn>(Globals().procedures, kSlotItemAppend)(doc, 0, "$Object", 7, 0, object.data(),
                                                                         static_cast<uint32_t>(object.size())),
              0);
    ASSERT_EQ(Entry<DocSaveFn>(Globals().procedures, kSlotDocSave)(doc, 0), 0);
    Entry<DocCloseFn>(Globals().procedures, kSlotDocClose)(doc);
    b.CloseDatabase(db);

    // SetUp started the driver before desktop.dsk existed, so it is ended and started again to
    // obtain the list from the new file.
    ExitDB(0);
    Start();
    ASSERT_NE(Globals().state->desktopList, nullptr);
    char name[300] = "Sales.vkb", display[300] = {};
    VorloConnection* c = nullptr;
    ASSERT_EQ(DBLogin(19, 0, 0, name, display, &c, 0, 0), 0);
    // The connection keeps both names: the desktop title as its folder, which GetCurrentCat also
    // reports, and the path from the entry as its file name.
    EXPECT_STREQ(c->folder, "Sales.vkb");
    EXPECT_STREQ(c->fileName, "sales.vkb");
    uint32_t length = 0;
    char current[300] = {};
    GetCurrentCat(c, &length, current);
    EXPECT_STREQ(current, "Sales.vkb");
    std::vector<std::string> tables;
    ASSERT_EQ(GetTables(
                  c,
                  [](const char* n, SlotWord v) {
                      reinterpret_cast<std::vector<std::string>*>(v)->push_back(n);
                      return 0;
                  },
                  reinterpret_cast<SlotWord>(&tables)),
              0);
    EXPECT_EQ(tables, (std::vector<std::string>{"Order"}));
    ASSERT_EQ(DBLogout(c), 0);

    // The answer is queued before the call because the failing sign-in puts up a message box,
    // which would otherwise have nobody to close it.
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Press(IDOK)});
    std::strcpy(name, "Elsewhere");
    EXPECT_EQ(DBLogin(19, 0, 0, name, display, &c, 0, 0), kErrGeneral);  // not on the desktop
}

}  // namespace
