// The exchange-flow pop-up of a served document: the flow list read through
// a fake groupware client's entries 100, 101 and 106, hidden flows leaving
// gaps in the command ids, at most 40 items, and every way the list can be
// missing or damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document_records.h"
#include "flow_menu.h"
#include "neighbours.h"
#include "platform/vorlo_client.h"
#include "platform/win_memory.h"
#include "platform/win_menus.h"

namespace {

// Lays out flow lists in plain memory, sound or damaged, and has DocInfoBuildFlowMenu read them
// through fakes. The way leads from the document's flags and server item to a global block, from
// the handle in that block to the client's list, and from there each name goes through Convert
// into the menu. The client is one global object because the procedure table holds bare function
// pointers that carry no state, so SetUp has to reset it for each test. Lock counts are compared
// at the end to show that nothing stays locked.
constexpr vorlo::Handle kListHandle = 77;
// Entry i starts at 6 + 138 * i, so entry 2 is at 282. The name has the entry's first 128 bytes
// and the flags are in byte 128.
constexpr size_t kEntrySize = 138, kListHead = 6;

// The client's side: one flow list behind its handle, lock and unlock
// counted, names converted from UTF-8 (the only character used here
// outside ASCII is "é").
struct Client {
    std::vector<uint8_t> list;
    bool lockFails = false;
    bool convertFails = false;
    int locks = 0, unlocks = 0;
} client;

void* Lock(vorlo::Handle handle) {
    // A failed lock is not counted, so the balance of locks and unlocks also holds where the
    // caller rightly never unlocks.
    if (handle != kListHandle || client.lockFails) return nullptr;
    ++client.locks;
    return client.list.data();
}
vorlo::Status Unlock(vorlo::Handle handle) {
    if (handle == kListHandle) ++client.unlocks;
    return 0;
}
// Returns the number of bytes placed without the closing zero, or 0xFFFF for another direction, a
// forced failure or too little room.
uint16_t Convert(uint16_t direction, const char* source, uint16_t length, char* destination, uint16_t room) {
    if (direction != 1 || client.convertFails) return 0xFFFF;
    uint16_t placed = 0;
    for (uint16_t i = 0; i < length; ++i) {
        // Keeps one byte for the closing zero: a room of 4 takes three characters, and a fourth
        // fails the whole call instead of cutting the text.
        if (placed + 1 >= room) return 0xFFFF;
        const auto c = static_cast<uint8_t>(source[i]);
        // The bound on i + 1 keeps a lone 0xC3 at the end from reading past the source. The pair
        // C3 A9 becomes the single byte E9, so the result can be shorter than the source.
        if (c == 0xC3 && i + 1 < length && static_cast<uint8_t>(source[i + 1]) == 0xA9) {
            destination[placed++] = static_cast<char>(0xE9);
            ++i;
        } else {
            destination[placed++] = static_cast<char>(c);
        }
    }
    destination[placed] = '\0';
    return placed;
}

// Just the three entries the menu needs are filled; the rest stay null.
vorlo::ProcedureTable MakeTable() {
    vorlo::ProcedureTable t{};
    t.entries[vorlo::kSlotConvertText] = reinterpret_cast<vorlo::Procedure>(&Convert);
    t.entries[vorlo::kSlotMemLock] = reinterpret_cast<vorlo::Procedure>(&Lock);
    t.entries[vorlo::kSlotMemUnlock] = reinterpret_cast<vorlo::Procedure>(&Unlock);
    return t;
}

// Only its address matters: FakeScript hands it out and FakeFiles recognises it, which shows that
// the item is passed on unchanged.
int serverItem = 0;

class FakeScript : public app::ScriptHostServices {
public:
    bool served = true;
    void* ServerItemOf(DocumentRecord*) override { return served ? &serverItem : nullptr; }
};

class FakeFiles : public app::FilesServices {
public:
    vorlo::ProcedureTable table = MakeTable();
    bool loaded = true;
    int kind = 2;
    HGLOBAL block = nullptr;
    const vorlo::ProcedureTable* GroupwareProcedureTable() override { return loaded ? &table : nullptr; }
    int GroupwareClientKind() override { return kind; }
    // Gives the block only for the item that FakeScript served. The block stays the fixture's to
    // free.
    HGLOBAL DocInfoFlowListBlock(void* item) override { return item == &serverItem ? block : nullptr; }
};

// The exchange record's block: count at 316, list handle at 318.
HGLOBAL MakeBlock(size_t size, uint16_t count, uint32_t handle) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    // Count and handle take bytes 316 to 321. A block of 329 bytes still gets both, so that case
    // differs from a sound one in its size alone.
    if (size >= 322) {
        p[316] = static_cast<uint8_t>(count), p[317] = static_cast<uint8_t>(count >> 8);
        std::memcpy(p + 318, &handle, 4);
    }
    GlobalUnlock(block);
    return block;
}

void MakeList(int flows, std::vector<int> hidden) {
    // Filled with zeros, which also end each name. Three flows take 6 + 3 * 138 = 420 bytes.
    client.list.assign(kListHead + kEntrySize * static_cast<size_t>(flows), 0);
    for (int i = 0; i < flows; ++i) {
        uint8_t* e = client.list.data() + kListHead + kEntrySize * static_cast<size_t>(i);
        const std::string name = "Flow " + std::to_string(i) + " r\xC3\xA9vision";
        std::memcpy(e, name.data(), name.size());
        e[128] = 0x02;  // another flag bit: shown
        for (int h : hidden)
            if (h == i) e[128] |= 0x01;
    }
}

std::vector<UINT> Ids(HMENU menu) {
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(GetMenuItemID(menu, i));
    return ids;
}

std::string Text(HMENU menu, int position) {
    char text[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

class FlowMenu : public ::testing::Test {
public:
    // Also called by hand for each row of the table test, so it must put the client, the document
    // and the services back. It leaves files alone, and that test renews it itself.
    void SetUp() override {
        client = Client{};
        script.served = true;
        document = DocumentRecord{};
        document.flags = 0x1000;
        app::Neighbours n{};
        // The services point at members of this fixture, so TearDown has to uninstall them before
        // the fixture goes.
        n.files = &files;
        n.script = &script;
        app::InstallNeighbours(n);
    }
    void TearDown() override {
        app::InstallNeighbours(app::Neighbours{});
        if (files.block) GlobalFree(files.block);
    }
    DocumentRecord document{};
    FakeFiles files;
    FakeScript script;
};

TEST_F(FlowMenu, FortyFiveFlowsWithTheFourthHiddenGiveFortyPositionsLessTheGap) {
    MakeList(45, {3});
    files.block = MakeBlock(330, 45, kListHandle);
    HMENU menu = app::DocInfoBuildFlowMenu(&document);
    ASSERT_NE(menu, nullptr);
    // Positions 0 to 39 have the ids 4650 to 4689. Without 4653 for the hidden flow 3, 39 items
    // remain, and position 3 shows flow 4.
    std::vector<UINT> expected;
    for (UINT i = 0; i < 40; ++i)
        if (i != 3) expected.push_back(4650 + i);
    EXPECT_EQ(Ids(menu), expected) << "the hidden flow's id stays unused; flows past the 40th are left out";
    EXPECT_EQ(Text(menu, 0), "Flow 0 r\xE9vision") << "the name in the system's code page";
    EXPECT_EQ(Text(menu, 3), "Flow 4 r\xE9vision");
    EXPECT_EQ(client.locks, 1);
    EXPECT_EQ(client.unlocks, 1);
    EXPECT_EQ(GlobalFlags(files.block) & GMEM_LOCKCOUNT, 0u) << "the block is unlocked again";
    DestroyMenu(menu);
}

TEST_F(FlowMenu, NamesFillingTheirRoomOrWithoutAConversionStayBounded) {
    MakeList(2, {});
    // Stops just short of byte 128, so the flags keep their 0x02 and the flow is still shown.
    std::memset(client.list.data() + kListHead, 'x', 128);  // no terminator in the name's room
    files.block = MakeBlock(330, 2, kListHandle);
    HMENU menu = app::DocInfoBuildFlowMenu(&document);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Text(menu, 0), std::string(79, 'x')) << "cut to the item's room";
    DestroyMenu(menu);
    // The same list is built once more; with no conversion the two bytes C3 A9 reach the menu as
    // they are.
    client.convertFails = true;
    menu = app::DocInfoBuildFlowMenu(&document);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Text(menu, 1), "Flow 1 r\xC3\xA9vision") << "the client's own text";
    DestroyMenu(menu);
}

TEST_F(FlowMenu, NoMenuOrAnEmptyOneWhenTheListIsMissingOrDamaged) {
    MakeList(3, {});
    // The change gets the document pointer by reference, so that a row can replace it with null as
    // well as alter what it points to.
    struct Case {
        const char* what;
        void (*change)(FlowMenu&, DocumentRecord*&);
        bool menu;  // an empty menu rather than none
    } const cases[] = {
        {"no document", [](FlowMenu&, DocumentRecord*& d) { d = nullptr; }, false},
        {"not served", [](FlowMenu&, DocumentRecord*& d) { d->flags = 0x0200; }, false},
        {"no client", [](FlowMenu& f, DocumentRecord*&) { f.files.loaded = false; }, false},
        {"no server item", [](FlowMenu& f, DocumentRecord*&) { f.script.served = false; }, false},
        {"no flow block", [](FlowMenu& f, DocumentRecord*&) { GlobalFree(f.files.block), f.files.block = nullptr; }, false},
        {"another client kind", [](FlowMenu& f, DocumentRecord*&) { f.files.kind = 1; }, false},
        {"block of 329 bytes",
         [](FlowMenu& f, DocumentRecord*&) { GlobalFree(f.files.block), f.files.block = MakeBlock(329, 3, kListHandle); },
         false},
        {"no flows", [](FlowMenu& f, DocumentRecord*&) { GlobalFree(f.files.block), f.files.block = MakeBlock(330, 0, kListHandle); },
         false},
        {"no list handle", [](FlowMenu& f, DocumentRecord*&) { GlobalFree(f.files.block), f.files.block = MakeBlock(330, 3, 0); },
         false},
        {"the list cannot be locked", [](FlowMenu&, DocumentRecord*&) { client.lockFails = true; }, true},
    };
    // Every row starts from a sound setting of three flows and spoils one thing, so the outcome
    // can be put down to that alone.
    for (const Case& c : cases) {
        SetUp();
        MakeList(3, {});
        // Assigned in place, so the pointer installed by SetUp stays good. The old block was
        // already freed at the end of the previous row.
        files = FakeFiles{};
        files.block = MakeBlock(330, 3, kListHandle);
        DocumentRecord* d = &document;
        c.change(*this, d);
        HMENU menu = app::DocInfoBuildFlowMenu(d);
        // Only a list that cannot be locked gives an empty menu: by then the block has proved
        // sound, while the other rows give none at all.
        EXPECT_EQ(menu != nullptr, c.menu) << c.what;
        if (menu) {
            EXPECT_EQ(GetMenuItemCount(menu), 0) << c.what;
            DestroyMenu(menu);
        }
        if (files.block) {
            EXPECT_EQ(GlobalFlags(files.block) & GMEM_LOCKCOUNT, 0u) << c.what << ": the block is unlocked again";
            GlobalFree(files.block);
            // Set to null so that TearDown does not free the last row's block a second time.
            files.block = nullptr;
        }
        EXPECT_EQ(client.locks, client.unlocks) << c.what;
    }
}

}  // namespace
