// The archive form of menu lists and the MENU section: records compared byte
// for byte with encodings worked out by hand, a document's custom menus
// through save and reopen, and records that cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app_state.h"
#include "doc_internal.h"
#include "load_fixture.h"
#include "menu_list.h"
#include "menu_maps.h"
#include "platform/testing/build_bundle.h"
#include "platform/vlmrans1.h"
#include "platform/win_resources.h"

namespace {

using load_test::FileStreams;
using Bytes = std::vector<uint8_t>;

// Fixture for tests that load and save real documents with the MENU section's owner installed.
// What SetUp installs is global, so TearDown has to undo all of it or the next test would inherit
// it.
class MenuSection : public load_test::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        app::MenuInstallSectionOwner();
    }
    // The order matters: the owner is detached and the menu system shut down first, then the base
    // fixture destroys the loaded documents.
    void TearDown() override {
        // The documents the fixture destroys free their menus with them.
        docio::DocSetSectionOwner(docfile::kMenu, nullptr);
        app::MenuSystemShutdown();
        app::App().resources = nullptr;
        LoadTest::TearDown();
        // Cleared last, because the base TearDown still destroys documents, and their menus are
        // released through this hook.
        schema::DocSetNameMapFree(nullptr);
    }
    // The fixture destroys what it loaded, the menus with it.
    DocumentRecord* Reopen() { return Load(path_); }
};

// A list of every item class, and its MENU payload by hand: u32 count,
// the name, then each item as u16 record type and fields.
app::AMenuList* EveryKind() {
    // The caller gets a new list on each call and must store it in a map or delete it. The order
    // of the AddTail calls is the order of the records in kEveryKind, and the sub-menu must stay
    // at index 2, which the round-trip test relies on.
    auto* list = new app::AMenuList(10);
    list->SetName("Top");
    list->AddTail(new app::AMenuCommand("Go", 1005, 0x70));
    list->AddTail(new app::AMenuSeparator());
    auto* sub = new app::AMenuList(10);
    sub->AddTail(new app::AMacroCommand(3, "M"));
    list->AddTail(new app::ASubMenu("S", 851, sub));
    list->AddTail(new app::AOwnerDrawCommand("", 1100, 0, 0xAABBCCDD, true));
    list->AddTail(new app::AViewCommand("Orders", ""));
    list->AddTail(new app::AMenuItem("x", 7));
    return list;
}
// Numbers are little-endian: 0xED, 0x03, 0, 0 is 0x03ED, or 1005. Texts carry a one-byte length
// first. A sub-menu record is followed directly by its own 513 list record, and the outer count of
// 6 leaves out the macro nested in it. The view command writes "Orders" twice, although its second
// constructor argument is empty.
const Bytes kEveryKind = {
    6, 0, 0, 0, 3, 'T', 'o', 'p',
    0x05, 0x02, 0xED, 0x03, 0, 0, 2, 'G', 'o', 0x70, 0,                  // 517 command 1005, key F1
    0x04, 0x02, 0xAC, 0x03, 0, 0, 0,                                     // 516 separator 940
    0x02, 0x02, 0x53, 0x03, 0, 0, 1, 'S',                                // 514 sub-menu 851 "S"
    0x01, 0x02, 1, 0, 0, 0, 0,                                           //   513 list: one item, no name
    0x06, 0x02, 0x47, 0x16, 0, 0, 1, 'M', 0, 0, 3, 0, 0, 0,              //   518 macro 3 = 5703
    0x08, 0x02, 0x4C, 0x04, 0, 0, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 1, 0, // 520 owner-drawn 1100
    0x07, 0x02, 0x5D, 0x12, 0, 0, 6, 'O', 'r', 'd', 'e', 'r', 's', 0, 0, // 519 view command 4701
    6, 'O', 'r', 'd', 'e', 'r', 's',
    0x03, 0x02, 7, 0, 0, 0, 1, 'x',                                      // 515 plain item
};

// The size test must come first; with a tail longer than the data, all.end() - tail.size() would
// point before the beginning.
bool EndsWith(const Bytes& all, const Bytes& tail) {
    return all.size() >= tail.size() && std::equal(tail.begin(), tail.end(), all.end() - tail.size());
}

TEST_F(MenuSection, CustomMenusSurviveSaveAndReopenAndTheStandardOnesAreNeverWritten) {
    DocumentRecord* doc = BuildDocument();
    app::MenuMap* map = app::DocNewNameMap(doc);
    ASSERT_NE(map, nullptr);
    app::MenuMapStore(map, EveryKind());
    auto* longName = new app::AMenuList(10);
    // Both lengths are past 254, the longest that fits the plain one-byte form: a first byte of
    // 255 is the escape that announces a wider length. 255 is the edge case and 300 lies clearly
    // beyond it.
    longName->SetName(std::string(300, 'n'));
    longName->AddTail(new app::AMenuCommand(std::string(255, 'c'), 4203));
    app::MenuMapStore(map, longName);
    // Lists under the two standard names stay out of the file.
    auto* standard = new app::AMenuList(10);
    standard->SetName("Standard");
    app::MenuMapStore(map, standard);
    auto* reduced = new app::AMenuList(10);
    reduced->SetName("Reduced");
    app::MenuMapStore(map, reduced);

    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const load_test::Streams streams = FileStreams(path_);
    int menuRecords = 0;
    // Four lists were stored and the two with standard names are dropped, so two records remain.
    // The section's header stream shares the prefix and must not be counted.
    for (const auto& s : streams)
        if (s.first.rfind("MENU/", 0) == 0 && s.first != "MENU/HEADER") ++menuRecords;
    EXPECT_EQ(menuRecords, 2);
    bool found = false;
    // Only the tail of each stream is compared, so the test depends neither on the record's name
    // nor on bytes written ahead of the payload.
    for (const auto& s : streams) found = found || EndsWith(s.second, kEveryKind);
    EXPECT_TRUE(found) << "the record's payload is the hand encoding";

    DocumentRecord* back = Reopen();
    ASSERT_NE(back, nullptr);
    app::MenuMap* read = app::DocMenuMap(back);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->size(), 2u);
    ASSERT_TRUE(read->count("Top"));
    const app::AMenuList* top = read->at("Top");
    // A newly built list serves as the reference, since the one stored above was handed to the
    // first document's map.
    app::AMenuList* original = EveryKind();
    ASSERT_EQ(top->Count(), original->Count());
    for (int i = 0; i < top->Count(); ++i) {
        EXPECT_EQ(top->At(i)->RecordType(), original->At(i)->RecordType()) << i;
        EXPECT_EQ(top->At(i)->GetValue(), original->At(i)->GetValue()) << i;
        // The sub-menu is left out of Differs; its nested list is checked item by item below.
        if (i != 2) {
            EXPECT_FALSE(top->At(i)->Differs(*original->At(i))) << i;
        }
    }
    auto* sub = dynamic_cast<app::ASubMenu*>(top->At(2));
    ASSERT_NE(sub, nullptr);
    auto* macro = dynamic_cast<app::AMacroCommand*>(sub->List()->At(0));
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->Macro(), 3);
    EXPECT_EQ(macro->Name(), "M");
    delete original;
    const std::string longKey(300, 'n');
    ASSERT_TRUE(read->count(longKey)) << "names of 255 and more bytes through the escape";
    EXPECT_EQ(read->at(longKey)->At(0)->Name(), std::string(255, 'c'));
}

// An item of a kind no reader knows.
class UnknownItem : public app::AMenuItem {
public:
    UnknownItem() : AMenuItem("?", 1) {}
    // Only the type number is changed. Saving still succeeds with it, so the failure arises when
    // the record is read back.
    uint16_t RecordType() const override { return 0x0999; }
};

TEST_F(MenuSection, ARecordThatCannotBeReadAddsNoListAndTheDocumentStillOpens) {
    DocumentRecord* doc = BuildDocument();
    app::MenuMap* map = app::DocNewNameMap(doc);
    app::MenuMapStore(map, EveryKind());
    auto* bad = new app::AMenuList(10);
    bad->SetName("Bad");
    // A readable item comes before the unknown one, so reading fails partway through. The list
    // must then be missing altogether, not present with one item.
    bad->AddTail(new app::AMenuCommand("ok", 4203));
    bad->AddTail(new UnknownItem);
    app::MenuMapStore(map, bad);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    DocumentRecord* back = Reopen();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(app::DocMenuMap(back), nullptr);
    EXPECT_EQ(app::DocMenuMap(back)->count("Bad"), 0u);
    EXPECT_EQ(app::DocMenuMap(back)->count("Top"), 1u);
}

// Payloads read from a memory stream: each fails without reading past its end.
TEST_F(MenuSection, MalformedPayloadsFailWithinTheirBytes) {
    // The payloads go straight to AMenuList::Read without a document being opened, so the record
    // classes are registered here.
    app::MenuRegisterArchiveClasses();
    // Each payload breaks one rule. The first promises 200 items but holds one complete command;
    // the third has type 517 where a sub-menu needs 513. In the fifth the item count is 0, so only
    // the name can fail: 255 is the escape and 0x00, 0x10 asks for 4096 bytes that are not there.
    struct Case {
        const char* what;
        Bytes payload;
    } cases[] = {
        {"a count past the payload", {200, 0, 0, 0, 1, 'A', 0x05, 0x02, 1, 0, 0, 0, 0, 0, 0}},
        {"a huge count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 'B'}},
        {"a sub-menu whose list is not a list", {1, 0, 0, 0, 1, 'C', 0x02, 0x02, 1, 0, 0, 0, 0, 0x05, 0x02}},
        {"an unknown record type", {1, 0, 0, 0, 1, 'D', 0x99, 0x09, 0, 0}},
        {"a name longer than the payload", {0, 0, 0, 0, 255, 0x00, 0x10}},
        {"an empty payload", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IStream* stream = nullptr;
        ASSERT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
        if (!c.payload.empty()) stream->Write(c.payload.data(), static_cast<ULONG>(c.payload.size()), nullptr);
        LARGE_INTEGER zero{};
        // Writing left the position at the end; without the rewind every case would look like an
        // empty payload.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        {
            // The inner scope destroys the archive and the list before the stream they were
            // reading from is released.
            AArchive archive;
            archive.AttachStream(stream);
            app::AMenuList list(10);
            EXPECT_NE(list.Read(archive), 0);
        }
        stream->Release();
    }
}

}  // namespace
