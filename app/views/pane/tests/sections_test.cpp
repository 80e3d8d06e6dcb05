// The VIEW and FONT sections through the document's own save and load: the
// records byte for byte where the layout fixes them, the round trip, the
// incremental save, and the fonts the FONT section names.
#include "sections_fixture.h"

#include "neighbours.h"
#include "platform/win_print.h"

using namespace sections_test;

namespace {

// Two views are saved, loaded and saved again. The loaded document is checked field by field in
// between, so a fault that reading and writing share, and that would cancel out in the final
// stream comparison, still shows.
TEST_F(ViewSections, SaveLoadSaveKeepsEveryLayoutByteForByte) {
    DocumentRecord* doc = BuildDocument();
    AddForm(doc, "Orders form");
    HGLOBAL second = AddForm(doc, "Second");
    // A gap set on the second view alone: finding 77 there after the load shows that each record
    // went back to its own view.
    Lock(second)->labelGaps[0] = 77;
    GlobalUnlock(second);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(shown.empty());
    // These streams are the baseline for the last comparison. They have to be read now, because
    // the second save writes to the same path.
    const Streams first = FileStreams(path_);
    ASSERT_FALSE(ViewStream(first, 1).empty());
    ASSERT_FALSE(ViewStream(first, 2).empty());
    ASSERT_EQ(first.count("FONT/1"), 1u);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(DocLayoutCount(back), 2u);
    // `l`, and the `page` reference taken from it, point into the locked block, so every check on
    // them has to come before the GlobalUnlock below.
    LayoutRecord* l = Lock(DocLayoutAt(back, 0));
    EXPECT_STREQ(l->name, "Orders form");
    EXPECT_EQ(l->pageCount, 2);
    EXPECT_EQ(l->root->bandCount, 1);
    EXPECT_EQ(l->root->style.fillColour, 0xC0FFC0u);
    ASSERT_EQ(l->currentPage, 1);
    const LayoutPageEntry& page = l->current;
    const uint16_t a = page.firstObject;
    // Index 0 ends the object list and is not an object, so both links are asserted before they
    // are used as subscripts.
    ASSERT_NE(a, 0);
    const uint16_t b = page.objects[a].next;
    ASSERT_NE(b, 0);
    EXPECT_EQ(page.objects[b].next, 0);
    EXPECT_EQ(page.objects[a].style.fillColour, 0xFFFF00u);
    EXPECT_EQ(page.objects[a].part.part, l->root) << "the part is found again after the part tree";
    // The style word packs flags with a number shifted up by 7 bits: 0x2 | (7 << 7) is 2 + 896 =
    // 898, so both parts have to survive the file.
    EXPECT_EQ(page.objects[b].font.style, 0x2 | (7 << 7));
    EXPECT_EQ(page.objects[b].font.face, 1) << "face 1 of the FONT record is face 1 here";
    EXPECT_EQ(ObjSend(&page.objects[b], OM_GETTYPE), kObjText);
    // The tab order runs b, then a, the reverse of the object list. A loader that merely copied
    // the list order would fail here.
    EXPECT_EQ(page.tabFirst, b) << "tab order rebuilt from the stored positions";
    EXPECT_EQ(page.objects[b].tabNext, a);
    GlobalUnlock(DocLayoutAt(back, 0));
    EXPECT_EQ(Lock(DocLayoutAt(back, 1))->labelGaps[0], 77);
    GlobalUnlock(DocLayoutAt(back, 1));

    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    ExpectSameButRevision(first, FileStreams(path_));
}

TEST_F(ViewSections, RecordLayoutAndPrinterSettings) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindReport, nullptr);
    // A one-letter name adds exactly one byte to the record, which keeps the length sum below easy
    // to follow.
    LayoutSetName(h, "R");
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const std::vector<uint8_t> v = ViewStream(FileStreams(path_), 1);
    ASSERT_GE(v.size(), 6u);
    LayoutRecord* l = Lock(h);
    const uint32_t length = LayoutRecordLength(l);
    GlobalUnlock(h);
    // The stored length counts its own 6-byte header, a u32 length and a u16 type, while
    // LayoutRecordLength gives the body alone: 361 for the body, 367 in the file.
    EXPECT_EQ(bytes::Get32(v.data()), length + 6);
    EXPECT_EQ(bytes::Get16(v.data() + 4), 3);
    EXPECT_EQ(length, 336u + 1 + 12 + 4 + 8)
        << "name 'R', six count words, an empty printer block, the menu name 'Standard'";
    // The printer block is the 4 bytes before the menu name (2 + 8 bytes),
    // paper code, worksheet and form names (2 + 2 + 2 bytes).
    const uint8_t* menu = v.data() + 6 + length - 16;
    // With a body of 361 bytes the menu name's count stands at offset 6 + 361 - 16 = 351, its text
    // at 353 to 360, and the last six bytes at 361 to 366.
    EXPECT_EQ(bytes::Get16(menu), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(menu + 2), 8), "Standard") << "a new view's menu";
    EXPECT_EQ(bytes::Get32(menu - 4), 0u) << "no printer settings: length 0";
    // The page record that follows: 6 + name + 2 bytes, no objects.
    const uint8_t* page = v.data() + 6 + length;
    // The page record starts at offset 367, directly after the view record in the same stream. Its
    // length of 14 again includes the 6 header bytes.
    EXPECT_EQ(bytes::Get32(page), 6u + 6 + 2);
    EXPECT_EQ(bytes::Get16(page + 4), 4);
    EXPECT_EQ(bytes::Get16(page + 6), 4);
    EXPECT_EQ(bytes::Get16(page + 8), 0) << "object count";
    EXPECT_EQ(bytes::Get16(page + 10), 66);
    // Read back: still no stored settings (the default printer's are used).
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    LayoutRecord* r = Lock(DocLayoutAt(back, 0));
    EXPECT_EQ(r->printerSettings, nullptr);
    EXPECT_GT(r->printerDpi[0], 0);
    EXPECT_STREQ(r->menuName, "Standard");
    GlobalUnlock(DocLayoutAt(back, 0));
}

// Settings whose size words state more bytes than their block holds are
// read as none: the default printer's stand in.
TEST_F(ViewSections, PrinterSettingsCutShortAreReadAsNone) {
    DocumentRecord* doc = BuildDocument();
    // With 0 extra bytes the two size words add up to exactly the allocated block, the largest
    // claim that still fits; with 4000 they reach 4000 bytes past its end.
    for (const WORD extra : {WORD{0}, WORD{4000}}) {
        HGLOBAL h = LayoutCreate(doc, kKindReport, nullptr);
        HGLOBAL settings = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
        auto* dm = static_cast<DEVMODEA*>(GlobalLock(settings));
        // Nine bytes are the eight characters of the name and its terminator.
        std::memcpy(dm->dmDeviceName, "PDF file", 9);
        dm->dmSize = sizeof(DEVMODEA);
        dm->dmDriverExtra = extra;
        GlobalUnlock(settings);
        Lock(h)->printerSettings = settings;
        GlobalUnlock(h);
    }
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    // Both views must still be there: unusable printer settings cost a view its settings, not its
    // place in the document.
    ASSERT_EQ(DocLayoutCount(back), 2u);
    HGLOBAL whole = Lock(DocLayoutAt(back, 0))->printerSettings;
    GlobalUnlock(DocLayoutAt(back, 0));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(GlobalSize(whole), sizeof(DEVMODEA));
    EXPECT_EQ(Lock(DocLayoutAt(back, 1))->printerSettings, nullptr) << "4000 driver bytes past the block";
    GlobalUnlock(DocLayoutAt(back, 1));
}

TEST_F(ViewSections, UnchangedLayoutsKeepTheirChangeCounts) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL a = AddForm(doc, "A");
    HGLOBAL b = AddForm(doc, "B");
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    (void)a;
    (void)b;
    HGLOBAL changed = DocLayoutAt(back, 1);
    // Only the second view is marked as modified. The first stays as loaded, which lets the save
    // leave its entry alone.
    Lock(changed)->modified |= 1;
    GlobalUnlock(changed);
    // A save into the file the document came from rewrites the changed one.
    ASSERT_EQ(DocSnapshotStorage(path_.c_str()), 1);
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    uint16_t count = 0;
    DocDirectoryEntry* entries = nullptr;
    IStorage* root = nullptr;
    ASSERT_TRUE(SUCCEEDED(AnsStgOpenStorage(path_.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)));
    // The directory reader takes no storage argument and works on the shared context, so the
    // context is cleared of what the save left before the reopened root is put in.
    DocResetContext();
    DocContext().root = root;
    ASSERT_EQ(DocReadSectionDirectory("VIEW", &count, &entries), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(entries[0].changeCount, 0u) << "unchanged";
    EXPECT_EQ(entries[1].changeCount, 1u) << "rewritten";
    EXPECT_STREQ(entries[1].name, "B");
    // The directory read allocates the entry array and leaves it to the caller to delete.
    delete[] entries;
    DocResetContext();
}

// The font choices carry the document's face numbers: each layout read
// has the property panel make them again.
TEST_F(ViewSections, EveryLayoutReadRemakesThePanelsFontChoices) {
    struct Panels : app::PropertyPanelServices {
        void PbxFillFontList() override { ++fills; }
        int fills = 0;
    } panels;
    DocumentRecord* doc = BuildDocument();
    AddForm(doc, "A");
    AddForm(doc, "B");
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const app::Neighbours saved = app::Neighbour();
    app::Neighbours n = saved;
    // The counting panel goes in after the save, so that only calls made during the load are
    // counted. The other neighbours keep their installed values.
    n.panels = &panels;
    app::InstallNeighbours(n);
    DocumentRecord* back = Load(path_);
    // The old neighbours go back before the assertion. A failed ASSERT leaves the test at once,
    // and the installed table would then point at the destroyed local `panels`.
    app::InstallNeighbours(saved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(panels.fills, 2);
}

TEST_F(ViewSections, LongNamesKeep79Characters) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
    LayoutRecord* l = Lock(h);
    // Fills the name up to its last byte, which is not written here and has to be zero already for
    // the name to end.
    std::memset(l->name, 'n', sizeof l->name - 1);
    GlobalUnlock(h);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::strlen(Lock(DocLayoutAt(back, 0))->name), 79u);
    GlobalUnlock(DocLayoutAt(back, 0));
}

// A report's second table and a view's description follow the form name
// only in records of views that have them; the others keep their length.
TEST_F(ViewSections, SecondTableAndDescriptionAreKeptOnlyWhereGiven) {
    DocumentRecord* doc = BuildDocument();
    struct Case {
        const char* name;
        uint16_t secondTable;
        const char* description;
    };
    // The cases cover neither value, both, each one alone, and an empty text. View stream numbers
    // start at 1, so the case at index i is read from stream i + 1.
    const Case cases[] = {{"Plain", 0, nullptr}, {"Both", 2, "Orders by town"}, {"Table", 3, nullptr},
                          {"Text", 0, "Only a note"}, {"Empty text", 0, ""}};
    for (const Case& c : cases) {
        HGLOBAL h = LayoutCreate(doc, kKindReport, nullptr);
        LayoutSetName(h, c.name);
        LayoutRecord* l = Lock(h);
        l->secondTable = c.secondTable;
        if (c.description) l->description = strdup(c.description);
        GlobalUnlock(h);
    }
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const Streams first = FileStreams(path_);
    const uint32_t plain = bytes::Get32(ViewStream(first, 1).data());
    const uint32_t both = bytes::Get32(ViewStream(first, 2).data());
    // 'Both' has one letter less than 'Plain', the table takes 2 bytes, the text's count 2 and
    // 'Orders by town' 14, so the record is 17 bytes longer.
    EXPECT_EQ(both, plain - 1 + 2 + 2 + 14) << "a letter less in the name; the table, the text and its count";
    // 'Empty text' has ten letters against five in 'Plain'. The difference of 5 is the name alone,
    // so neither a count nor a text was written.
    EXPECT_EQ(bytes::Get32(ViewStream(first, 5).data()), plain + 5) << "an empty text is no text";

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(DocLayoutCount(back), std::size(cases));
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        LayoutRecord* l = Lock(DocLayoutAt(back, i));
        EXPECT_EQ(l->secondTable, c.secondTable);
        // Null and empty descriptions compare as equal, because an empty one is not stored and
        // cannot be told from none after loading.
        EXPECT_EQ(std::string(l->description ? l->description : ""), std::string(c.description ? c.description : ""));
        GlobalUnlock(DocLayoutAt(back, i));
    }
    HGLOBAL copy = LayoutDuplicate(DocLayoutAt(back, 1), true, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(Lock(copy)->description, "Orders by town") << "a copy has a text of its own";
    GlobalUnlock(copy);
    // The copy is freed before the last save. That save still has to write the original's
    // description, so a text shared between the two would show up there.
    LayoutFree(copy);
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    ExpectSameButRevision(first, FileStreams(path_));
}

// In the first case three columns give (5000 - 4000) / 3 = 333 across. Down, three labels of 300
// fit into 1000 and leave 100 for two gaps, 50 each. The other cases have no gap to share out and
// must give 0 without dividing by zero.
TEST(ViewRecords, LabelGapsOfOlderFiles) {
    struct Case {
        int32_t labelW, labelH, contentW, contentH;
        uint16_t columns;
        int32_t gapX, gapY;
    } cases[] = {
        {1000, 300, 5000, 1000, 3, (5000 - 4 * 1000) / 3, (1000 % 300) / (3 - 1)},
        {1000, 600, 5000, 1000, 1, 0, 0},   // one label down, one column
        {1000, 0, 5000, 1000, 0, 0, 0},     // no label height
    };
    for (const Case& c : cases) {
        LayoutRecord l;
        l.labelSize[0] = c.labelW, l.labelSize[1] = c.labelH;
        l.content = LRect{0, 0, c.contentW, c.contentH};
        l.repeatColumns = c.columns;
        LayoutComputeLabelGaps(&l);
        EXPECT_EQ(l.labelGaps[0], c.gapX);
        EXPECT_EQ(l.labelGaps[1], c.gapY);
    }
}

TEST(ViewRecords, StyleBlocksOfOlderFormats) {
    struct Case {
        uint32_t version;
        // Values are little-endian: 0x40, 0x01 is 0x0140 = 320. The older layout takes 4 + 4 + 2 =
        // 10 bytes, the later one four colours and two words, 20 bytes. In the older one a top
        // byte of 0xDF or 0xBF in the first colour gives line kind 1 or 2 and a line colour of 0.
        std::vector<uint8_t> bytes;
        ObjStyleBlock want;
    } cases[] = {
        // 0x8000001B: no text or shadow colours, no line kind; the text keeps
        // the colour as stored.
        {0x8000001B, {0x00, 0x00, 0x00, 0xDF, 0xFF, 0xFF, 0xFF, 0x00, 0x40, 0x01},
         ObjStyleBlock{0, 0xFFFFFF, 0xDF000000, kColourNone, 320, 1}},
        {0x8000001B, {0x00, 0x00, 0x00, 0xBF, 0xFF, 0xFF, 0xFF, 0x00, 0x40, 0x01},
         ObjStyleBlock{0, 0xFFFFFF, 0xBF000000, kColourNone, 320, 2}},
        {0x8000001B, {0x11, 0x22, 0x33, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x40, 0x01},
         ObjStyleBlock{0x332211, 0xFFFFFF, 0x332211, kColourNone, 320, 0}},
        // 0x8000001D: colours and a u16 line kind.
        {0x8000001D, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0x40, 0x01, 5, 0},
         ObjStyleBlock{1, 2, 3, 4, 320, 5}},
    };
    for (const Case& c : cases) {
        SpanReader r{c.bytes.data(), c.bytes.size()};
        ObjStyleBlock got;
        ASSERT_TRUE(StyleBlock(r, c.version, &got));
        // The reader must stop exactly at the end of its format's block; a byte too many or too
        // few would shift whatever is read after it.
        EXPECT_EQ(r.pos, c.bytes.size());
        EXPECT_EQ(got.lineColour, c.want.lineColour);
        EXPECT_EQ(got.fillColour, c.want.fillColour);
        EXPECT_EQ(got.textColour, c.want.textColour);
        EXPECT_EQ(got.shadowColour, c.want.shadowColour);
        EXPECT_EQ(got.lineKind, c.want.lineKind);
    }
}

TEST(FontRecords, FacesInUseInTableOrder) {
    // The face table has to exist before faces are counted or named. At least two faces are
    // needed, since the test uses face 1.
    FontBuildFaceTable();
    ASSERT_GE(FontFaceCount(), 2);
    std::vector<uint16_t> counts(0x8000, 0);
    // The counts are indexed by face number. Three uses of face 1 still make one entry: a u16
    // entry count, then 36 bytes that begin with the face number and go on with its name.
    counts[1] = 3;
    const std::vector<uint8_t> r = FontEncodeRecord(counts, false);
    ASSERT_EQ(r.size(), 2u + 36);
    EXPECT_EQ(bytes::Get16(r.data()), 1);
    EXPECT_EQ(bytes::Get16(r.data() + 2), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 4), FontFaceName(1));
    EXPECT_EQ(r.size(), FontEncodeRecord(counts, false).size());
    EXPECT_EQ(FontEncodeRecord(counts, true).size(), 2u + 36u * static_cast<size_t>(FontFaceCount()));
    // Read back: the stored index maps to the face of that name.
    std::vector<uint16_t> map;
    ASSERT_TRUE(FontDecodeRecord(r.data(), r.size(), &map));
    EXPECT_EQ(map[1], 1);
    // A count that does not match the record's length is refused.
    std::vector<uint8_t> bad = r;
    // This changes the low byte of the entry count. Two entries would need 2 + 2 * 36 = 74 bytes,
    // but the record has 38.
    bad[0] = 2;
    EXPECT_FALSE(FontDecodeRecord(bad.data(), bad.size(), &map));
}

}  // namespace

#include "pane/shared_drawing.h"

namespace {

TEST_F(ViewSections, StoredPointsByFormat) {
    const std::string file = (dir_ / "points.bin").string();
    DocResetContext();
    DocContext().flatFile = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_EQ(DocBeginRecord(8, 99), 0);
    // The file holds F6 FF FF FF 70 11 01 00. Read as two 32-bit values it gives -10 and 70000.
    // Formats before 0x80000100 read two unsigned 16-bit words, so both coordinates come from the
    // first four bytes: 65526 and 65535.
    ASSERT_EQ(DocWriteU32(0xFFFFFFF6u), 0);   // -10
    ASSERT_EQ(DocWriteU32(70000), 0);
    // The writing handle was opened without sharing, so it has to be closed before the file can be
    // opened for reading.
    CloseHandle(DocContext().flatFile);
    DocResetContext();
    struct Case {
        uint32_t version;
        POINT want;
    } cases[] = {{0x80000100, POINT{-10, 70000}}, {0x800000FF, POINT{0xFFF6, 0xFFFF}}};
    for (const Case& c : cases) {
        DocContext().flatFile = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        uint32_t length = 0;
        uint16_t type = 0;
        // The header is read first: it moves past the length and type and sets the record end that
        // the later reads are held to.
        ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
        POINT p{};
        ASSERT_TRUE(DocReadPoint(&p, c.version));
        EXPECT_EQ(p.x, c.want.x) << std::hex << c.version;
        EXPECT_EQ(p.y, c.want.y);
        uint32_t rest = 0;
        // Only the newer format uses up all 8 bytes. After an older read 4 bytes remain, so a
        // further read would not meet the record's end.
        if (c.version >= 0x80000100) {
            EXPECT_FALSE(DocReadU32Value(&rest)) << "the record ended";
        }
        CloseHandle(DocContext().flatFile);
        DocResetContext();
    }
}

}  // namespace
