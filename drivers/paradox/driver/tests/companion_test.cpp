// The companion file beside a table: created at the first open, its text
// code page as table property 9 (with the column names shown accordingly),
// the password levels at the open, the stored passwords, the check against
// the table's columns, and re-attaching a handle.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <stdlib.h>

extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "px_companion.h"
#include "px_create.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_fixture.h"
#include "px_password.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"

using namespace lqpdx;
using platform::DialogStep;

namespace {

// Must match the column list SetUp passes to WriteKeyedTable (ID, the umlaut name, S). File sizes
// and offsets expected throughout are computed from it.
constexpr size_t kColumns = 3;
// The sequence entries follow the last descriptor directly, so this offset holds for a
// three-column companion. With two columns the entries start one kDescriptorBytes earlier, which
// the column test below has to allow for.
constexpr size_t kEntriesAt = kCompanionDescriptorsAt + kColumns * kDescriptorBytes;

// Gives every test its own temporary folder with a fresh keyed table T.DB of five records and no
// companion yet, so the first Open(0, ...) of a test is the one that creates T.VMX. The tests then
// drive the driver through the handle and check the result by reading or rewriting T.VMX as raw
// bytes.
class PxCompanion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    }
    void SetUp() override {
        setenv("VELLOMAR_CONFIG_DIR", folder_.path().c_str(), 1);
        PxResetDriverForTests();
        Driver().language = LoadLibraryA("LQPXEN.DLL");
        ASSERT_NE(Driver().language, nullptr);
        // Column names in the OEM code page as the file stores them: 0x81 is
        // u-umlaut there (0xFC in the Windows code page).
        std::vector<std::string> records;
        for (int i = 1; i <= 5; ++i) {
            // One record is 18 bytes in column order: the long at 0, the number at 4 and the text
            // at 12. The text fills 3 of its 6 bytes and the rest stay zero.
            std::string r(4 + 8 + 6, '\0');
            PutLongField(i, reinterpret_cast<uint8_t*>(r.data()));
            PutNumberField(i * 1.5, reinterpret_cast<uint8_t*>(r.data()) + 4);
            std::memcpy(r.data() + 12, "abc", 3);
            records.push_back(r);
        }
        // The escape \x81 ends at the S because S is not a hex digit. A letter from A to F after
        // it would be swallowed into the escape, so take care when renaming the column.
        ASSERT_TRUE(WriteKeyedTable(folder_.File("T"), {{"ID", pxfLong, 4}, {"GR\x81SSE", pxfNumber, 8}, {"S", pxfAlpha, 6}},
                                    1, records, true));
        // Taken before the driver first opens the table, so that a later comparison shows whether
        // creating the companion touched the table file.
        original_ = folder_.Read("T.DB");
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        FreeLibrary(Driver().language);
        PxResetDriverForTests();
    }
    // The flags word goes in and comes back through the same slot: OpenTable may change block[0],
    // and `out` receives it whether or not the open succeeded.
    int Open(SlotWord flags, TableHandle** h, SlotWord* out = nullptr) {
        SlotWord block[2] = {flags, 0};
        const int r = OpenTable(0, folder_.File("T.DB").c_str(), h, block, nullptr);
        if (out) *out = block[0];
        return r;
    }
    // Must be called before the open that prompts, because the dialog is answered from this script
    // while OpenTable runs. The text is set before the button is pressed.
    static void Answer(const std::string& typed, int button = IDOK) {
        platform::AnswerDialog(kPasswordDialog, {DialogStep::SetText(kPasswordEdit, typed), DialogStep::Press(button)});
    }
    // SetPassword, GetPassword and PasswordsEqual work on this fixed-size form and not on the
    // typed text, so passwords go through here before they reach the driver.
    static std::vector<uint8_t> Stored(const char* text) {
        std::vector<uint8_t> s(kStoredPasswordSize);
        PasswordStoredForm(text, s.data());
        return s;
    }
    // Opens the table, stores the passwords of both levels (empty = none), closes.
    void StorePasswords(const char* readOnly, const char* full) {
        TableHandle* h = nullptr;
        // No dialog answer is queued here, so the companion must not hold passwords yet. That is
        // why the password level test removes T.VMX before storing the next pair.
        ASSERT_EQ(Open(0, &h), 0);
        ASSERT_EQ(SetPassword(h, 1, Stored(readOnly).data(), nullptr), 0);
        ASSERT_EQ(SetPassword(h, 2, Stored(full).data(), nullptr), 0);
        ASSERT_EQ(CloseTable(h), 0);
    }
    static int Property(TableHandle* h, SlotWord property) {
        // The preset 77 matches no expected value, so a call that reports success without filling
        // the word is noticed. The result is narrowed to int, which would cut a pointer;
        // properties 2 and 7 are therefore read with GetTableProperty directly.
        SlotWord out = 77;
        const int r = GetTableProperty(h, property, &out);
        return r == 0 ? static_cast<int>(out) : r;
    }

    PxTempFolder folder_;
    std::vector<uint8_t> original_;
};

TEST_F(PxCompanion, FirstOpenCreatesTheFileAndPxlibStillReadsTheTable) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(0, &h), 0);
    const std::vector<uint8_t> f = folder_.Read("T.VMX");
    ASSERT_EQ(f.size(), kEntriesAt + kColumns * kSequenceEntryBytes);
    EXPECT_EQ(bytes::Get16(&f[0]), 4);
    EXPECT_EQ(bytes::Get16(&f[2]), 0);
    EXPECT_EQ(bytes::Get16(&f[4]), kColumns);
    EXPECT_EQ(bytes::Get32(&f[6]), 0u);  // text as OEM
    // The stored password of level 2 fills the 17 bytes from 27 to 43, the range StoredPasswords
    // compares, so the three letters checked next begin right behind it at 44. A zero first byte
    // means no password.
    EXPECT_EQ(f[10], 0);
    EXPECT_EQ(f[27], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[44]), 3), "enu");
    for (size_t i = 47; i < kCompanionDescriptorsAt; ++i) ASSERT_EQ(f[i], 0) << i;
    // The second descriptor: number column, position 1, at byte 4, OEM name.
    const uint8_t* d = &f[kCompanionDescriptorsAt + kDescriptorBytes];
    EXPECT_EQ(bytes::Get32(d), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 12)), "GR\x81SSE");
    EXPECT_EQ(bytes::Get32(d + 45), 1u);
    // 4 is the width of the long column ID, which lies in front of this one in the record.
    EXPECT_EQ(bytes::Get32(d + 53), 4u);
    // An unused sequence entry is filled with 0xFF, so its leading column number reads as 65535.
    // Later tests look for that value to tell an empty entry.
    for (size_t i = kEntriesAt; i < f.size(); ++i) ASSERT_EQ(f[i], 0xFF) << i;

    // Without Windows text the names reach the engine converted.
    EXPECT_STREQ(h->fields[1].name, "GR\xFCSSE");
    EXPECT_EQ(Property(h, 9), 1);
    EXPECT_EQ(Property(h, 8), 0);
    EXPECT_EQ(Property(h, 5), 0);
    SlotWord out = 0;
    // Property 2 answers the handle itself and property 7 a pointer to the table name without
    // folder or extension, both carried in a SlotWord.
    ASSERT_EQ(GetTableProperty(h, 2, &out), 0);
    EXPECT_EQ(out, reinterpret_cast<SlotWord>(h));
    ASSERT_EQ(GetTableProperty(h, 7, &out), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(out), "T");
    EXPECT_EQ(GetTableProperty(h, 3, &out), -3001);
    // Property 8 tells whether the handle is read-only. That is settled at the open, so setting it
    // is refused with the status an unknown property gets.
    EXPECT_EQ(SetTableProperty(h, 8, 1), -3001);
    EXPECT_EQ(CloseTable(h), 0);

    // Compared after CloseTable, so that anything written at the close would show up as well.
    EXPECT_EQ(folder_.Read("T.DB"), original_);
    std::vector<std::string> records;
    ASSERT_TRUE(PxlibRecords(folder_.File("T.DB"), &records));
    EXPECT_EQ(records.size(), 5u);
}

TEST_F(PxCompanion, TextCodePageIsKeptInTheFlagsWord) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(0, &h), 0);
    // The property and the file count in opposite directions: property 9 is 1 for OEM text, while
    // the flags word at byte 6 is 0 for it. Setting the property to 0 therefore stores a 1.
    ASSERT_EQ(SetTableProperty(h, 9, 0), 0);
    EXPECT_EQ(bytes::Get32(&folder_.Read("T.VMX")[6]), 1u);
    EXPECT_EQ(Property(h, 9), 0);
    EXPECT_STREQ(h->fields[1].name, "GR\x81SSE");  // Windows text: as stored
    EXPECT_EQ(SetTableProperty(h, 9, 0), 0);        // already so
    EXPECT_EQ(CloseTable(h), 0);

    ASSERT_EQ(Open(0, &h), 0);
    EXPECT_STREQ(h->fields[1].name, "GR\x81SSE");
    EXPECT_EQ(Property(h, 9), 0);
    ASSERT_EQ(SetTableProperty(h, 9, 1), 0);
    EXPECT_EQ(bytes::Get32(&folder_.Read("T.VMX")[6]), 0u);
    // The switch also renames the columns of the handle that is already open; no reopen is needed
    // to see 0x81 turn into 0xFC.
    EXPECT_STREQ(h->fields[1].name, "GR\xFCSSE");
    EXPECT_EQ(CloseTable(h), 0);

    // A read-only handle changes nothing.
    ASSERT_EQ(Open(kOpenReadOnly, &h), 0);
    // The file is back to OEM text at this point, so 0 asks for a real change. Were the text
    // already Windows text, a status of 0 could simply mean that nothing had to be done.
    EXPECT_EQ(SetTableProperty(h, 9, 0), -6);
    EXPECT_EQ(CloseTable(h), 0);
}

TEST_F(PxCompanion, WithoutCompanionTheTextIsOem) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(kOpenNoCompanion, &h), 0);
    EXPECT_FALSE(PxFileExists(folder_.File("T.VMX")));
    EXPECT_EQ(Property(h, 9), 1);
    // Without a companion, reads fall back to defaults (OEM text, blank passwords), while calls
    // that would have to store something answer -28.
    EXPECT_EQ(SetTableProperty(h, 9, 0), -28);
    uint8_t stored[kStoredPasswordSize];
    // Filled with 0x55 so that the zeros expected afterwards prove GetPassword cleared the whole
    // buffer and not just its first byte.
    std::memset(stored, 0x55, sizeof stored);
    EXPECT_EQ(GetPassword(h, 2, stored), 0);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + kStoredPasswordSize), std::vector<uint8_t>(kStoredPasswordSize, 0));
    EXPECT_EQ(SetPassword(h, 2, Stored("x").data(), nullptr), -28);
    EXPECT_STREQ(h->fields[1].name, "GR\xFCSSE");
    EXPECT_EQ(CloseTable(h), 0);
    EXPECT_FALSE(PxFileExists(folder_.File("T.VMX")));
}

TEST_F(PxCompanion, StoredPasswords) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(0, &h), 0);
    ASSERT_EQ(SetPassword(h, 2, Stored("Alpha").data(), nullptr), 0);
    const std::vector<uint8_t> before = folder_.Read("T.VMX");
    // The text was given as "Alpha" yet the bytes equal the stored form of "ALPHA": letter case is
    // lost in the stored form, so passwords compare without regard to it.
    EXPECT_EQ(std::vector<uint8_t>(&before[27], &before[27 + 17]), Stored("ALPHA"));
    // The last argument names the password being replaced. "wrong" is refused with -6 and leaves
    // the file byte for byte as it was, while "alpha" is accepted for "Alpha".
    EXPECT_EQ(SetPassword(h, 2, Stored("beta").data(), Stored("wrong").data()), -6);
    EXPECT_EQ(folder_.Read("T.VMX"), before);
    EXPECT_EQ(SetPassword(h, 2, Stored("beta").data(), Stored("alpha").data()), 0);
    EXPECT_EQ(SetPassword(h, 3, Stored("beta").data(), nullptr), -2008);
    uint8_t got[kStoredPasswordSize];
    ASSERT_EQ(GetPassword(h, 2, got), 0);
    EXPECT_EQ(PasswordsEqual(got, Stored("BETA").data()), 1);
    // Level 1 was not set in this test, so its first byte is zero. Levels 0 and 3 lie outside the
    // valid 1 and 2 and answer -2008.
    ASSERT_EQ(GetPassword(h, 1, got), 0);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(GetPassword(h, 0, got), -2008);
    EXPECT_EQ(CloseTable(h), 0);
}

TEST_F(PxCompanion, PasswordLevelsAtTheOpen) {
    struct Case {
        const char* readOnly;
        const char* full;
        const char* typed;
        int status;
        bool readOnlyAccess;
    };
    // The password typed decides the access. "look" gives read-only access even where no full
    // password exists, and "boss" gives full access. With just a full password stored, a wrong
    // entry is refused with -6 and does not fall back to read-only.
    const Case cases[] = {
        {"look", "", "LOOK", 0, true},  {"look", "", "nope", -6, false}, {"look", "boss", "Boss", 0, false},
        {"look", "boss", "look", 0, true}, {"look", "boss", "other", -6, false}, {"", "boss", "look", -6, false},
        {"", "boss", "boss", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.readOnly) + "/" + c.full + " typed " + c.typed);
        std::remove(folder_.File("T.VMX").c_str());
        StorePasswords(c.readOnly, c.full);
        platform::ClearDialogAnswers();
        Answer(c.typed);
        TableHandle* h = nullptr;
        SlotWord out = 0;
        ASSERT_EQ(Open(0, &h, &out), c.status);
        // Clearing the answers also restarts this list, so the count belongs to the open just
        // made. It is one for a wrong password too: the user gets no second try within the same
        // open.
        EXPECT_EQ(platform::DialogsShown().size(), 1u);
        if (c.status != 0) continue;
        EXPECT_EQ(out & kOpenReadOnly, c.readOnlyAccess ? 1u : 0u);
        EXPECT_EQ(Property(h, 8), c.readOnlyAccess ? 1 : 0);
        if (c.readOnlyAccess) {
            // An empty password would remove the level 2 password. A handle opened with the
            // read-only password may not do that, although the file itself is writable.
            EXPECT_EQ(SetPassword(h, 2, Stored("").data(), nullptr), -6);
        }
        EXPECT_EQ(CloseTable(h), 0);
    }
    // Read-only asked for: the read-only password sets no flag of its own.
    std::remove(folder_.File("T.VMX").c_str());
    StorePasswords("look", "");
    platform::ClearDialogAnswers();
    Answer("look");
    TableHandle* h = nullptr;
    SlotWord out = 0;
    ASSERT_EQ(Open(kOpenReadOnly, &h, &out), 0);
    // The flag went in set and comes back clear, yet property 8 still reports a read-only handle.
    // The returned flag tells that the password restricted the access, so the property is the one
    // to ask about the actual access.
    EXPECT_EQ(out & kOpenReadOnly, 0u);
    EXPECT_EQ(Property(h, 8), 1);
    EXPECT_EQ(CloseTable(h), 0);
    // Cancelled prompt.
    platform::ClearDialogAnswers();
    // The correct password is typed here, so -999 can come from the cancel alone; a wrong password
    // would give -6.
    Answer("look", IDCANCEL);
    EXPECT_EQ(Open(0, &h), -999);
}

TEST_F(PxCompanion, ColumnsChangedOutsideDropTheirSequences) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(0, &h), 0);
    EXPECT_EQ(CloseTable(h), 0);
    std::vector<uint8_t> f = folder_.Read("T.VMX");
    // Sequences on columns 0 and 2; column 0's descriptor says another name
    // and column 2's another width, as if the table had been restructured.
    for (size_t column : {0u, 1u, 2u}) {
        // An entry in use starts with its column number and holds its next value at byte 6. The
        // values 100, 101 and 102 differ so that the surviving entry can be recognised.
        uint8_t* e = &f[kEntriesAt + column * kSequenceEntryBytes];
        std::memset(e, 0, kSequenceEntryBytes);
        bytes::Put16(e, static_cast<uint16_t>(column));
        bytes::Put32(e + 6, 100 + static_cast<uint32_t>(column));
    }
    f[kCompanionDescriptorsAt + 12] = 'X';
    // The dword at byte 4 of a descriptor is the column width: S is 6 wide in the table and now
    // claims 9. The name starts at byte 12, where ID has just become XD.
    bytes::Put32(&f[kCompanionDescriptorsAt + 2 * kDescriptorBytes + 4], 9);
    folder_.Write("T.VMX", f);
    ASSERT_EQ(Open(0, &h), 0);
    EXPECT_EQ(CloseTable(h), 0);
    const std::vector<uint8_t> g = folder_.Read("T.VMX");
    ASSERT_EQ(g.size(), f.size());
    EXPECT_EQ(bytes::Get16(&g[kEntriesAt]), 65535);
    EXPECT_EQ(bytes::Get16(&g[kEntriesAt + kSequenceEntryBytes]), 1);
    // Column 1 still matches the table, so its entry keeps 101 although both neighbours are
    // dropped. The check works column by column and does not discard the entries as a whole.
    EXPECT_EQ(bytes::Get32(&g[kEntriesAt + kSequenceEntryBytes + 6]), 101u);
    EXPECT_EQ(bytes::Get16(&g[kEntriesAt + 2 * kSequenceEntryBytes]), 65535);
    EXPECT_EQ(g[kCompanionDescriptorsAt + 12], 'I');  // the table's descriptors again

    // A companion of fewer columns grows to the table's, new entries empty.
    std::vector<uint8_t> shorter(f.begin(), f.begin() + kCompanionDescriptorsAt + 2 * kDescriptorBytes);
    bytes::Put16(&shorter[4], 2);
    const size_t oldEntries = shorter.size();
    shorter.insert(shorter.end(), 2 * kSequenceEntryBytes, 0xFF);
    bytes::Put16(&shorter[oldEntries + kSequenceEntryBytes], 1);
    // f still carries the X written above. Restoring the letter leaves the column count as the
    // difference that matters for the entry being checked.
    shorter[kCompanionDescriptorsAt + 12] = 'I';
    folder_.Write("T.VMX", shorter);
    ASSERT_EQ(Open(0, &h), 0);
    EXPECT_EQ(CloseTable(h), 0);
    const std::vector<uint8_t> grown = folder_.Read("T.VMX");
    ASSERT_EQ(grown.size(), kEntriesAt + kColumns * kSequenceEntryBytes);
    EXPECT_EQ(bytes::Get16(&grown[4]), kColumns);
    // The entry has moved back by one descriptor length to make room for the third descriptor, and
    // it still belongs to column 1.
    EXPECT_EQ(bytes::Get16(&grown[kEntriesAt + kSequenceEntryBytes]), 1);
    EXPECT_EQ(bytes::Get16(&grown[kEntriesAt + 2 * kSequenceEntryBytes]), 65535);
}

TEST_F(PxCompanion, DamagedOrOldFilesRefuseTheOpen) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(0, &h), 0);
    EXPECT_EQ(CloseTable(h), 0);
    const std::vector<uint8_t> good = folder_.Read("T.VMX");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int status;
    };
    std::vector<uint8_t> old = good, noColumns = good, tooMany = good, cut = good;
    bytes::Put16(&old[0], 3);
    bytes::Put16(&noColumns[4], 0);
    bytes::Put16(&tooMany[4], 256);
    // The header is whole but the first descriptor ends after 10 bytes. This gives -1030, whereas
    // a header that is too short or has an impossible column count gives -1032.
    cut.resize(kCompanionDescriptorsAt + 10);
    const Case cases[] = {{"version 3", old, -5006},
                          {"no columns", noColumns, -1032},
                          {"256 columns", tooMany, -1032},
                          {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 30), -1032},
                          {"cut descriptors", cut, -1030}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.Write("T.VMX", c.bytes);
        EXPECT_EQ(Open(0, &h), c.status);
        // A refused open must leave the file alone. Replacing it with a new companion would lose
        // the stored passwords and sequences.
        EXPECT_EQ(folder_.Read("T.VMX"), c.bytes);
    }
}

TEST_F(PxCompanion, ReattachKeepsTheHandleAndAsksNothing) {
    StorePasswords("look", "boss");
    Answer("boss");
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(0, &h), 0);
    platform::ClearDialogAnswers();
    // Removed while the handle is open, so the attach below has to make the companion again. The
    // new one has no passwords, and no prompt may appear.
    std::remove(folder_.File("T.VMX").c_str());
    PxTableHandle* t = AsPx(h);
    ASSERT_EQ(PxAttachTable(t, nullptr), 0);
    EXPECT_TRUE(platform::DialogsShown().empty());
    EXPECT_TRUE(PxFileExists(folder_.File("T.VMX")));  // made again
    EXPECT_EQ(h->fieldCount, kColumns);
    EXPECT_STREQ(h->fields[1].name, "GR\xFCSSE");
    std::vector<uint8_t> space(h->recordSize * 8);
    // Goes in as the room available, eight records, and comes back as the number read, five.
    int32_t count = 8;
    ASSERT_EQ(ReadFirst(h, 0, &count, static_cast<SlotWord>(space.size()), reinterpret_cast<RecordBuffer*>(space.data())), 0);
    EXPECT_EQ(count, 5);
    // The same handle still serves a second open.
    TableHandle* again = nullptr;
    ASSERT_EQ(Open(0, &again), 0);
    // Both opens share one handle, yet each needs its own CloseTable, hence the two closes.
    EXPECT_EQ(again, h);
    EXPECT_EQ(CloseTable(again), 0);
    EXPECT_EQ(CloseTable(h), 0);
}

TEST_F(PxCompanion, OldFormatTableWithoutItsMemoFile) {
    for (const bool withMemoFile : {false, true}) {
        SCOPED_TRACE(withMemoFile);
        // A folder per round, apart from the fixture's own, so that the second round does not meet
        // the files of the first.
        PxTempFolder folder;
        PxCreateRequest table;
        table.kindWord = kKindKeyed;
        table.path = folder.File("OLD.DB");
        table.count = 2;
        table.fields = {{"ID", "N"}, {"NOTE_MEMO9", "N"}};
        table.keyList = {1};
        table.newForm = false;
        ASSERT_EQ(PxCreateTableFile(table), 0);
        PxFileContext* data = nullptr;
        ASSERT_EQ(PxOpenContext(table.path, PxOpenOptions{}, &data), 0);
        PxCreateRequest index;
        index.source = 1;
        index.kindWord = kKindPrimaryIndex;
        index.path = folder.File("OLD.PX");
        index.count = 1;
        // The index is made from the header of the open data file, so the context has to stay open
        // until the index file is written.
        index.table = &data->h;
        ASSERT_EQ(PxCreateTableFile(index), 0);
        ASSERT_EQ(PxCloseContext(data), 0);
        // A single zero byte is enough, because this open only depends on the file being there. A
        // missing memo file does not fail the open either; it is reported in the returned flags.
        if (withMemoFile) folder.Write("OLD.DBQ", {0});
        SlotWord block[2] = {0, 0};
        TableHandle* h = nullptr;
        ASSERT_EQ(OpenTable(0, table.path.c_str(), &h, block, nullptr), 0);
        EXPECT_EQ(AsPx(h)->memoMode, 1);
        EXPECT_EQ(block[0] & kOpenMemoFileMissing, withMemoFile ? 0u : kOpenMemoFileMissing);
        EXPECT_EQ(block[1], 2u);
        EXPECT_EQ(CloseTable(h), 0);
    }
}

// Values handed out by GetSequence until it refuses (at most `limit`).
std::vector<int64_t> HandOut(TableHandle* h, SlotWord column, int limit, int* last) {
    // When the limit is reached first, `last` holds the 0 of the final successful draw; otherwise
    // it holds the status that ended the run. With a limit of 0 it is left unset by this function.
    std::vector<int64_t> values;
    for (int i = 0; i < limit; ++i) {
        int32_t v = 0;
        *last = GetSequence(h, column, &v);
        if (*last != 0) break;
        values.push_back(v);
    }
    return values;
}

// Another holder of the companion's lock byte (another user of a shared
// table) keeps GetSequence from drawing: -3 after half a second, and the
// value is not used up; once the lock is gone the draw goes on.
TEST_F(PxCompanion, GetSequenceWaitsForTheLockByte) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(0, &h), 0);
    // The numbers after the column are next value, maximum, minimum, increment and cycle.
    // INT32_MAX as the minimum stands for none, as INT32_MIN does for the maximum.
    ASSERT_EQ(WriteSequence(h, nullptr, 1, 7, 1000, static_cast<SlotWord>(INT32_MAX), 1, 0), 0);
    const int other = open(folder_.File("T.VMX").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // Zeroed because an open file description lock requires l_pid to be 0; otherwise fcntl refuses
    // the request.
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(kCompanionLockAt);
    region.l_len = 1;
    // Such a lock belongs to this open of the file, not to the process, so it conflicts with the
    // driver's own descriptor. An ordinary F_SETLK lock would not block a holder in the same
    // process and could not play the other user.
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &region), 0);
    int32_t v = 0;
    EXPECT_EQ(GetSequence(h, 1, &v), -3);
    EXPECT_EQ(WriteSequence(h, nullptr, 2, 1, 9, 0, 1, 0), -3);
    // Readers are not blocked.
    int32_t next = 0, maximum = 0, minimum = 0, increment = 0, cycle = 0, exhausted = 0;
    EXPECT_EQ(ReadSequence(h, 1, &next, &maximum, &minimum, &increment, &cycle, &exhausted), 0);
    EXPECT_EQ(next, 7);
    region.l_type = F_UNLCK;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &region), 0);
    close(other);
    ASSERT_EQ(GetSequence(h, 1, &v), 0);
    EXPECT_EQ(v, 7);
    ASSERT_EQ(GetSequence(h, 1, &v), 0);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(CloseTable(h), 0);
}

TEST_F(PxCompanion, SequencesHandOutValuesUntilTheirEnd) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(0, &h), 0);
    // Passes through uint32_t so that a negative number is not sign-extended into a wider
    // SlotWord: -2 becomes 0xFFFFFFFE.
    const auto word = [](int32_t v) { return static_cast<SlotWord>(static_cast<uint32_t>(v)); };
    struct Case {
        const char* what;
        int32_t next, maximum, minimum, increment;
        bool cycle;
        std::vector<int64_t> values;
        int status;  // after the values
    };
    // The bound a sequence runs towards is not handed out: 1 with maximum 4 gives 1, 2, 3. The
    // bound it restarts from is: cycling up to 4 with minimum -2 continues at -2. Without a bound
    // it runs to the end of the 32-bit range, and a step that would pass it ends the sequence, so
    // INT32_MAX - 4 by 3 gives two values.
    const Case cases[] = {
        {"up to a maximum", 1, 4, INT32_MAX, 1, false, {1, 2, 3}, -20},
        {"cycling without minimum", 1, 4, INT32_MAX, 1, true, {1, 2, 3, INT32_MIN, INT32_MIN + 1}, 0},
        {"cycling to its minimum", 1, 4, -2, 1, true, {1, 2, 3, -2, -1, 0, 1}, 0},
        {"down to a minimum", 3, INT32_MIN, 0, -1, false, {3, 2, 1}, -20},
        {"down to the end of the numbers", INT32_MIN + 2, INT32_MIN, INT32_MAX, -1, false,
         {INT32_MIN + 2, INT32_MIN + 1, INT32_MIN}, -20},
        {"up past the end of the numbers", INT32_MAX - 4, INT32_MIN, INT32_MAX, 3, false, {INT32_MAX - 4, INT32_MAX - 1}, -20},
        {"down cycling to its maximum", 2, 9, 0, -1, true, {2, 1, 9, 8}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t column = -1;
        ASSERT_EQ(WriteSequence(h, &column, 2, word(c.next), word(c.maximum), word(c.minimum), word(c.increment), c.cycle), 0);
        EXPECT_EQ(column, 2);
        int last = 0;
        // Where an end is expected, three more draws are allowed than there are values, so a
        // sequence that runs on too long is caught. Cycling ones would not stop and get exactly
        // the listed number.
        EXPECT_EQ(HandOut(h, 2, static_cast<int>(c.values.size()) + (c.status ? 3 : 0), &last), c.values);
        EXPECT_EQ(last, c.status);
    }
    // The entry as stored after a used-up sequence.
    int32_t next = 0, maximum = 0, minimum = 0, increment = 0, cycle = 0, exhausted = 0;
    ASSERT_EQ(WriteSequence(h, nullptr, 1, 1, 4, word(INT32_MAX), 1, 0), 0);
    int last = 0;
    HandOut(h, 1, 10, &last);
    ASSERT_EQ(ReadSequence(h, 1, &next, &maximum, &minimum, &increment, &cycle, &exhausted), 0);
    // A used-up sequence keeps the last value handed out, 3, as its next value. The exhausted mark
    // is what stops another draw from returning it again.
    EXPECT_EQ(next, 3);
    EXPECT_EQ(maximum, 4);
    EXPECT_EQ(minimum, INT32_MAX);
    EXPECT_EQ(increment, 1);
    EXPECT_EQ(cycle, 0);
    EXPECT_EQ(exhausted, 1);
    const std::vector<uint8_t> f = folder_.Read("T.VMX");
    const uint8_t* e = &f[kEntriesAt + kSequenceEntryBytes];
    EXPECT_EQ(bytes::Get16(e), 1);
    EXPECT_EQ(bytes::Get32(e + 6), 3u);
    EXPECT_EQ(bytes::Get32(e + 22), 1u);
    for (int i = 26; i < 32; ++i) EXPECT_EQ(e[i], 0) << i;

    int32_t which = -1;
    EXPECT_EQ(FieldSequence(h, 1, &which), 0);
    EXPECT_EQ(which, 1);
    EXPECT_EQ(FieldSequence(h, 0, &which), -19);
    EXPECT_EQ(ReadSequence(h, 0, &next, nullptr, nullptr, nullptr, nullptr, nullptr), -19);
    int32_t v = 0;
    EXPECT_EQ(GetSequence(h, 0, &v), -19);
    EXPECT_EQ(DeleteSequence(h, 1), 0);
    EXPECT_EQ(FieldSequence(h, 1, &which), -19);
    EXPECT_EQ(bytes::Get16(&folder_.Read("T.VMX")[kEntriesAt + kSequenceEntryBytes]), 65535);
    EXPECT_EQ(WriteSequence(h, nullptr, 3, 1, 4, 0, 1, 0), -2008);  // no fourth column
    EXPECT_EQ(CloseTable(h), 0);

    // Kept across opens; a read-only handle reads but changes nothing.
    ASSERT_EQ(Open(kOpenReadOnly, &h), 0);
    // Outputs the caller does not want may be null. The 7 read here comes from the last case
    // above: after 2, 1, 9, 8 the next step down is 7, kept in the file across the close.
    ASSERT_EQ(ReadSequence(h, 2, &next, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(next, 7);
    EXPECT_EQ(GetSequence(h, 2, &v), -6);
    EXPECT_EQ(WriteSequence(h, nullptr, 2, 1, 4, 0, 1, 0), -6);
    EXPECT_EQ(DeleteSequence(h, 2), -6);
    EXPECT_EQ(SetPassword(h, 2, Stored("x").data(), nullptr), -6);
    EXPECT_EQ(CloseTable(h), 0);
}

// A version-3 file (51-byte column records, 28-byte sequence entries) made
// from the current one.
std::vector<uint8_t> Version3(const std::vector<uint8_t>& current) {
    // The header is taken over unchanged except for the version word, so the column records begin
    // at the same offset in both versions.
    std::vector<uint8_t> f(current.begin(), current.begin() + kCompanionDescriptorsAt);
    bytes::Put16(&f[0], 3);
    for (size_t i = 0; i < kColumns; ++i) {
        const uint8_t* d = &current[kCompanionDescriptorsAt + i * kDescriptorBytes];
        uint8_t r[51] = {};
        // The older record holds most numbers in 16 bits where the current one uses 32, and the 33
        // name bytes move from 12 to 6 accordingly. The last field stays 32 bits wide.
        bytes::Put16(r, static_cast<uint16_t>(bytes::Get32(d)));
        bytes::Put16(r + 2, static_cast<uint16_t>(bytes::Get32(d + 4)));
        bytes::Put16(r + 4, static_cast<uint16_t>(bytes::Get32(d + 8)));
        std::memcpy(r + 6, d + 12, 33);
        bytes::Put16(r + 39, static_cast<uint16_t>(bytes::Get32(d + 45)));
        bytes::Put16(r + 43, static_cast<uint16_t>(bytes::Get32(d + 53)));
        bytes::Put16(r + 45, static_cast<uint16_t>(bytes::Get32(d + 57)));
        bytes::Put32(r + 47, bytes::Get32(d + 61));
        f.insert(f.end(), r, r + sizeof r);
    }
    for (size_t i = 0; i < kColumns; ++i) {
        uint8_t e[28];
        std::memset(e, 0xFF, sizeof e);
        // Column 2 alone gets a sequence: next value 5, no maximum, no minimum, step 2. The
        // upgraded file must therefore hand out 5 and then 7, while column 1 stays without one.
        if (i == 2) {
            bytes::Put16(e, 2);
            bytes::Put16(e + 2, 0);
            bytes::Put32(e + 4, 5);
            bytes::Put32(e + 8, 0x80000000u);
            bytes::Put32(e + 12, 0x7FFFFFFFu);
            bytes::Put32(e + 16, 2);
            bytes::Put16(e + 20, 0);
            std::memset(e + 22, 0, 6);
        }
        f.insert(f.end(), e, e + sizeof e);
    }
    return f;
}

TEST_F(PxCompanion, OlderCompanionUpgradedOnRequest) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(0, &h), 0);
    EXPECT_EQ(CloseTable(h), 0);
    const std::vector<uint8_t> current = folder_.Read("T.VMX");
    const std::vector<uint8_t> old = Version3(current);
    folder_.Write("T.VMX", old);
    // An older companion is refused and left as it is unless the caller passes the upgrade flag;
    // converting it is not a side effect of an ordinary open.
    EXPECT_EQ(Open(0, &h), -5006);
    EXPECT_EQ(folder_.Read("T.VMX"), old);
    ASSERT_EQ(Open(kOpenUpgradeCompanion, &h), 0);
    const std::vector<uint8_t> f = folder_.Read("T.VMX");
    ASSERT_EQ(f.size(), current.size());
    EXPECT_EQ(bytes::Get16(&f[0]), 4);
    // The descriptors as the table's own (nothing dropped by the check).
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + kEntriesAt),
              std::vector<uint8_t>(current.begin(), current.begin() + kEntriesAt));
    int32_t v = 0;
    EXPECT_EQ(GetSequence(h, 2, &v), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(GetSequence(h, 2, &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(GetSequence(h, 1, &v), -19);
    EXPECT_EQ(CloseTable(h), 0);
}


// A table copy takes the companion file along: the copy asks for the same
// passwords, shows its text in the same code page and hands out the next
// values of the same sequences.
TEST_F(PxCompanion, ACopyKeepsPasswordsTextCodePageAndSequences) {
    StorePasswords("look", "full");
    Answer("full");
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(0, &h), 0);
    int32_t column = -1, v = 0;
    ASSERT_EQ(WriteSequence(h, &column, 0, 5, 100, 1, 1, 0), 0);
    // One value is drawn before the copy, so the 6 drawn from the copy later shows that the
    // current position was taken along and not just the starting value.
    ASSERT_EQ(GetSequence(h, 0, &v), 0);
    EXPECT_EQ(v, 5);
    ASSERT_EQ(SetTableProperty(h, 9, 0), 0);
    ASSERT_EQ(CopyTable(h, "CPY"), 0);
    ASSERT_EQ(CloseTable(h), 0);
    platform::ClearDialogAnswers();

    Answer("look");
    SlotWord block[2] = {0, 0};
    TableHandle* copy = nullptr;
    ASSERT_EQ(OpenTable(0, folder_.File("CPY.DB").c_str(), &copy, block, nullptr), 0);
    EXPECT_EQ(block[0] & kOpenReadOnly, 1);  // the read-only password
    EXPECT_EQ(Property(copy, 9), 0);
    EXPECT_STREQ(copy->fields[1].name, "GR\x81SSE");  // Windows text: the name as stored
    EXPECT_EQ(CloseTable(copy), 0);
    platform::ClearDialogAnswers();
    Answer("full");
    // The open with the read-only password left kOpenReadOnly in this word. Passed on unchanged it
    // would ask for a read-only handle, and the draw below would answer -6.
    block[0] = 0;
    ASSERT_EQ(OpenTable(0, folder_.File("CPY.DB").c_str(), &copy, block, nullptr), 0);
    ASSERT_EQ(GetSequence(copy, 0, &v), 0);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(CloseTable(copy), 0);
}

}  // namespace
