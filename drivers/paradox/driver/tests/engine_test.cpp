// End to end: the engine loads lqpdx from a sandbox installation, opens
// keyed tables pxlib wrote and walks them; every value reads as pxlib reads it.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_text.h"
#include "px_files.h"
#include "px_fixture.h"
#include "px_sandbox.h"
#include "px_values.h"
#include "pxlib_keyed.h"
#include "pxlib_peer.h"

namespace {

// The order and lengths here are the stored record layout: 31 bytes with columns at 0, 4, 16, 24,
// 28 and 30. MakeRecord writes to those offsets as literals, PxlibRows adds up the lengths, and
// Walk and the edit test pick values by column index, so a change here has to be carried into all
// of them. The tests pass a key count of 1, which makes ID the key.
const std::vector<KeyedField> kFields = {{"ID", pxfLong, 4},    {"NAME", pxfAlpha, 12}, {"AMOUNT", pxfNumber, 8},
                                         {"DAY", pxfDate, 4},   {"QTY", pxfShort, 2},   {"OK", pxfLogical, 1}};

// Record i in key order; some fields blank.
std::string MakeRecord(int i) {
    // A field that is skipped below keeps its zero bytes, and zero bytes are what a blank field
    // looks like in the stored record.
    std::string r(4 + 12 + 8 + 4 + 2 + 1, '\0');
    auto* p = reinterpret_cast<uint8_t*>(r.data());
    // Keys rise by 3 from -100, so they start negative and leave gaps: records 0, 1 and 2 get
    // -100, -97 and -94. The edit test names these keys directly.
    lqpdx::PutLongField(i * 3 - 100, p);
    // The differing divisors mix blank and filled columns from record to record. Record 0 has
    // NAME, AMOUNT and DAY blank at once; record 1 is full, with "name 1", -8.75, 730001, -29 and
    // true.
    if (i % 7 != 0) lqpdx::PutAlphaValue("name " + std::to_string(i), 12, false, p + 4);
    if (i % 5 != 0) lqpdx::PutNumberField(i * 1.25 - 10, p + 16);
    if (i % 6 != 0) lqpdx::PutKeyInt32(730000 + i, p + 24);
    lqpdx::PutShortField(i - 30, p + 28);
    // Gives the logical column its three states: i % 4 of 1 stores true, 0 and 2 store false, and
    // 3 leaves the field blank, so false and blank must stay apart.
    if (i % 4 != 3) lqpdx::PutLogicalField(i % 2 == 1, p + 30);
    return r;
}

std::vector<std::string> MakeRecords(int n) {
    std::vector<std::string> records;
    for (int i = 0; i < n; ++i) records.push_back(MakeRecord(i));
    return records;
}

// A value out of a RecordBuffer in pxlib's text form for the column's type.
std::string OurText(const FieldDescriptor& d, char pxType, const uint8_t* buffer) {
    // A RecordBuffer starts with 8 bytes of header, followed by one 4-byte offset per value slot.
    // Slot 2, for example, has its offset word at byte 16. Offsets count from the start of the
    // buffer, and 0 means the value is blank. The memcpy avoids reading through a pointer that may
    // not be aligned.
    uint32_t offset;
    std::memcpy(&offset, buffer + 8 + 4 * d.valueSlot, 4);
    if (offset == 0) return "<blank>";
    const uint8_t* v = buffer + offset;
    char text[128];
    double x;
    uint32_t w;
    int16_t b;
    // Rows are compared as strings, so each format must give the same characters as pxlib's side.
    // The engine hands long and short columns over as doubles, hence "%.0f" for whole numbers;
    // "%.17g" keeps enough digits to tell any two doubles apart. A type without a case gives "?",
    // which makes the comparison fail.
    switch (pxType) {
        case pxfAlpha: return reinterpret_cast<const char*>(v);
        case pxfDate: std::memcpy(&w, v, 4); std::snprintf(text, sizeof text, "%u", w); break;
        case pxfLong: std::memcpy(&x, v, 8); std::snprintf(text, sizeof text, "%.0f", x); break;
        case pxfShort: std::memcpy(&x, v, 8); std::snprintf(text, sizeof text, "%.0f", x); break;
        case pxfNumber: std::memcpy(&x, v, 8); std::snprintf(text, sizeof text, "%.17g", x); break;
        case pxfLogical: std::memcpy(&b, v, 2); std::snprintf(text, sizeof text, "%d", b ? 1 : 0); break;
        default: return "?";
    }
    return text;
}

// pxlib's decoding of every record of a table, in its text forms.
std::vector<std::vector<std::string>> PxlibRows(const std::string& path) {
    std::vector<std::string> stored;
    std::vector<std::vector<std::string>> rows;
    // A table pxlib can't read gives an empty result and no failure here, so callers assert the
    // row count before they rely on the rows.
    if (!PxlibRecords(path, &stored)) return rows;
    for (const std::string& r : stored) {
        std::vector<std::string> row;
        // Stored fields lie back to back without padding, so the running sum of the lengths is the
        // offset of the next field.
        size_t at = 0;
        for (const KeyedField& f : kFields) {
            std::string text = PeerValueText(path, f.type, f.length, 0, r.substr(at, f.length));
            // pxlib reads blank long and date fields as the smallest 32-bit number.
            if ((f.type == pxfDate || f.type == pxfLong) && text == "-2147483648") text = "<blank>";
            row.push_back(text);
            at += f.length;
        }
        rows.push_back(row);
    }
    return rows;
}

// Gives each test a freshly started engine and the type index that its opens need. Engine
// functions are fetched by name through box_.Get, with the pointer type taken from the declared
// function, so a changed signature shows up when the tests are compiled.
class ThroughEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // These are fatal assertions: if the engine doesn't start or the type isn't found, gtest
        // skips the test body, which would otherwise call into an engine that isn't there.
        ASSERT_EQ(box_.Start(&host_), 0);
        type_ = box_.TypeIndex(2);
        ASSERT_GE(type_, 0);
    }
    // Returns the engine's own code, 0 for an opened table and a negative number for a refusal, so
    // tests can check for the exact refusal. Each successful open needs its own Close.
    int Open(const std::string& path, TableHandle** h) {
        OpenParameterBlock block{};
        return box_.Get<decltype(&XOpenTable)>("XOpenTable")(type_, 0, path.c_str(), h, &block);
    }
    int Close(TableHandle* h) { return box_.Get<decltype(&XCloseTable)>("XCloseTable")(h); }

    // Every record, walking with a read of `batch` records per call from the
    // first (forward) or the last (backward); rows as pxlib-form texts.
    std::vector<std::vector<std::string>> Walk(TableHandle* h, int batch, bool forward) {
        auto first = box_.Get<decltype(&XReadFirst)>(forward ? "XReadFirst" : "XReadLast");
        auto next = box_.Get<decltype(&XReadNext)>(forward ? "XReadNext" : "XReadPrev");
        std::vector<std::vector<std::string>> rows;
        // Room for a full batch at the largest size a record can take. The records that come back
        // may be shorter and are packed by their used size, as the step at the end of the loop
        // shows.
        std::vector<uint8_t> space(h->recordSize * batch);
        std::vector<uint8_t> id(h->recordIdSize);
        // The record id follows the 8 header bytes, the offset words and one more byte. With the
        // six columns of kFields that is 8 + 24 + 1 = 33.
        const uint32_t idAt = 8 + 4 * h->fieldCount + 1;
        for (bool start = true;; start = false) {
            // The count goes in as the number of records wanted and comes back as the number
            // delivered, so it has to be set again before each call.
            int32_t count = batch;
            const SlotWord room = static_cast<SlotWord>(space.size());
            const SlotWord buffers = reinterpret_cast<SlotWord>(space.data());
            const int r = start ? first(h, 0, reinterpret_cast<SlotWord>(&count), room, buffers)
                                : next(h, 0, 0, reinterpret_cast<SlotWord>(id.data()),
                                       reinterpret_cast<SlotWord>(&count), room, buffers);
            // A function that returns a value can't use ASSERT_EQ, so the failure is recorded here
            // and the next line ends the walk.
            EXPECT_EQ(r, 0);
            // A count of 0 is the end of the table; a short batch isn't, and leads to one more
            // call. With 260 records and batches of 7 there are 37 full batches, one of a single
            // record, then the empty one. The row limit stops the loop if the end is never
            // reported.
            if (r != 0 || count == 0 || rows.size() > 100000) return rows;
            const uint8_t* p = space.data();
            for (int32_t i = 0; i < count; ++i) {
                std::vector<std::string> row;
                for (uint32_t f = 0; f < h->fieldCount; ++f) row.push_back(OurText(h->fields[f], kFields[f].type, p));
                rows.push_back(row);
                // Overwritten for each record, so after the batch it holds the id of the last one,
                // which is where the next call continues: upwards for XReadNext, downwards for
                // XReadPrev.
                std::memcpy(id.data(), p + idAt, id.size());
                // The first word of a record's buffer is the number of bytes it uses, and the next
                // record starts right behind them. Stepping by recordSize instead would miss it
                // whenever a record is shorter than the maximum.
                uint32_t used;
                std::memcpy(&used, p, 4);
                p += used;
            }
        }
    }

    PxEngineSandbox box_;
    HostCallbackTable host_{};
    int type_ = -1;
};

TEST_F(ThroughEngine, KeyedPxlibTableReadsAsPxlibReadsIt) {
    PxTempFolder folder;
    const std::string stem = folder.File("PEOPLE");
    const int n = 260;  // several 2 KB blocks
    ASSERT_TRUE(WriteKeyedTable(stem, kFields, 1, MakeRecords(n), true));
    const std::vector<std::vector<std::string>> want = PxlibRows(stem + ".DB");
    ASSERT_EQ(want.size(), static_cast<size_t>(n));

    TableHandle* h = nullptr;
    // The file on disk ends in ".DB" and is opened as ".db", so on a case-sensitive file system
    // the open also has to find a name that differs in case.
    ASSERT_EQ(Open(stem + ".db", &h), 0);
    ASSERT_EQ(h->fieldCount, kFields.size());
    // The record id is the key itself, here the single 4-byte ID field.
    EXPECT_EQ(h->recordIdSize, 4u);
    for (size_t f = 0; f < kFields.size(); ++f) EXPECT_STREQ(h->fields[f].name, kFields[f].name.c_str());
    // Starts at -1 so that a call that returns 0 without storing a count still fails the check.
    int32_t count = -1;
    EXPECT_EQ(box_.Get<decltype(&XRecordCount)>("XRecordCount")(h, reinterpret_cast<SlotWord>(&count), 0), 0);
    EXPECT_EQ(count, n);

    // Batch size must not change the result. 1 makes each record a continuation from an id, 7 ends
    // in a batch of one record, and 64 gives four full batches and a last one of 4.
    for (int batch : {1, 7, 64}) EXPECT_EQ(Walk(h, batch, true), want) << "batch " << batch;
    // The backward walk must deliver descending keys within a batch as well as from batch to
    // batch, since its rows are compared with the exact reverse.
    std::vector<std::vector<std::string>> backward(want.rbegin(), want.rend());
    EXPECT_EQ(Walk(h, 5, false), backward);
    EXPECT_EQ(Close(h), 0);
}

// The plug-in the engine loaded exports its entry points and every slot by
// name, except CopyTable, which the engine reaches through the vector only.
TEST_F(ThroughEngine, PlugInExportsItsEntryPointsAndSlotsByName) {
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so a non-null
    // result shows that the engine itself loaded the plug-in from the sandbox folder. It still
    // adds a reference, which the dlclose at the end gives back.
    void* plugIn = dlopen((box_.folder() + "/vellomar/lqpdx.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(plugIn, nullptr);
    for (const char* name : {"DBInfo", "GetFuncVec", "DllMain", "DlgPxPwd", "InitDB", "OpenTable", "SearchIdx",
                             "RelativeRead", "GetPKProperty", "IsSameTable", "GetSecondaryIndexInfo"})
        EXPECT_NE(dlsym(plugIn, name), nullptr) << name;
    EXPECT_EQ(dlsym(plugIn, "CopyTable"), nullptr);
    dlclose(plugIn);
}

TEST_F(ThroughEngine, OneHandleServesTwoPathForms) {
    PxTempFolder folder;
    const std::string stem = folder.File("T");
    ASSERT_TRUE(WriteKeyedTable(stem, kFields, 1, MakeRecords(3), true));
    TableHandle *a = nullptr, *b = nullptr;
    ASSERT_EQ(Open(stem + ".DB", &a), 0);
    // The second form goes through "/./" and leaves out the extension, yet names the same file.
    ASSERT_EQ(Open(folder.path() + "/./T", &b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(box_.Get<decltype(&XIsSameTable)>("XIsSameTable")(a, b), 1);
    // Both names hold the same pointer, so this closes one handle twice. The opens are counted:
    // the first close must leave the handle valid for the second, which also has to return 0.
    EXPECT_EQ(Close(b), 0);
    EXPECT_EQ(Close(a), 0);
}

// The companion file made at the open answers the engine's text question.
TEST_F(ThroughEngine, TextCodePageThroughTheEngine) {
    PxTempFolder folder;
    const std::string stem = folder.File("T");
    ASSERT_TRUE(WriteKeyedTable(stem, kFields, 1, MakeRecords(3), true));
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(stem + ".DB", &h), 0);
    EXPECT_TRUE(lqpdx::PxFileExists(stem + ".VMX"));
    auto get = box_.Get<decltype(&XGetTableProperty)>("XGetTableProperty");
    auto set = box_.Get<decltype(&XSetTableProperty)>("XSetTableProperty");
    // -1 is neither of the expected answers, so the check also shows that the property call stored
    // something.
    SlotWord oem = -1;
    ASSERT_EQ(get(h, 9, reinterpret_cast<SlotWord>(&oem)), 0);
    EXPECT_EQ(oem, 1);
    ASSERT_EQ(set(h, 9, 0), 0);
    ASSERT_EQ(get(h, 9, reinterpret_cast<SlotWord>(&oem)), 0);
    EXPECT_EQ(oem, 0);
    EXPECT_EQ(Close(h), 0);
    // The value set to 0 is read again through a new open, which shows that it was kept with the
    // table and not just in the handle that was closed. A fresh table answers 1, so a 0 here can't
    // be the default.
    ASSERT_EQ(Open(stem + ".DB", &h), 0);
    ASSERT_EQ(get(h, 9, reinterpret_cast<SlotWord>(&oem)), 0);
    EXPECT_EQ(oem, 0);
    EXPECT_EQ(Close(h), 0);
}

TEST_F(ThroughEngine, RefusalsLeaveTheFilesAsTheyWere) {
    PxTempFolder folder;
    // pxlib's own version 12 is beyond what the driver serves.
    ASSERT_TRUE(WriteKeyedTable(folder.File("NEW"), kFields, 1, MakeRecords(3), false));
    TableHandle* h = nullptr;
    // Each refusal has its own code: -1053 for the table version, -3003 for the missing primary
    // index and -1001 for a file that doesn't exist. No handle results from any of them, so there
    // is nothing to close.
    EXPECT_EQ(Open(folder.File("NEW.DB"), &h), -1053);
    // A keyed table without its primary index keeps its key and its bytes.
    ASSERT_TRUE(WriteKeyedTable(folder.File("NOPX"), kFields, 1, MakeRecords(3), true, false));
    // Taken before the open, so the comparison afterwards catches a refusal that first wrote to
    // the table, for instance to its header.
    const std::vector<uint8_t> before = folder.Read("NOPX.DB");
    EXPECT_EQ(Open(folder.File("NOPX.DB"), &h), -3003);
    EXPECT_EQ(folder.Read("NOPX.DB"), before);
    EXPECT_EQ(Open(folder.File("MISSING.DB"), &h), -1001);
}

// A protected table opens through the answered prompt and reads as its
// unprotected twin (whose values equal pxlib's, above); a wrong password is
// refused after one prompt, a cancelled prompt answers -999.
TEST_F(ThroughEngine, ProtectedTableOpensThroughThePrompt) {
    // The prompt has to run without a real screen. The headless backend is in place before the
    // first open that can raise the dialog.
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    PxTempFolder folder;
    ASSERT_TRUE(WriteKeyedTable(folder.File("SECRET"), kFields, 1, MakeRecords(20), true, true, "swordfish"));
    ASSERT_TRUE(WriteKeyedTable(folder.File("PLAIN"), kFields, 1, MakeRecords(20), true));
    // Queues the answer for the next open: text typed into control 101 of dialog 20000, then a
    // button. Earlier answers are dropped first, so one that an open left unused can't answer the
    // prompt of the next.
    const auto answer = [](const char* typed, int button) {
        platform::ClearDialogAnswers();
        platform::AnswerDialog(20000, {platform::DialogStep::SetText(101, typed), platform::DialogStep::Press(button)});
    };
    TableHandle* h = nullptr;
    answer("wrong", IDOK);
    EXPECT_EQ(Open(folder.File("SECRET.DB"), &h), -18);
    // The right password is typed here but the dialog is cancelled, so -999 shows that the button
    // decides and the text is ignored. Both failures come before the successful open, which
    // therefore also shows that they left the table usable.
    answer("swordfish", IDCANCEL);
    EXPECT_EQ(Open(folder.File("SECRET.DB"), &h), -999);
    answer("swordfish", IDOK);
    ASSERT_EQ(Open(folder.File("SECRET.DB"), &h), 0);
    TableHandle* plain = nullptr;
    ASSERT_EQ(Open(folder.File("PLAIN.DB"), &plain), 0);
    const auto rows = Walk(h, 7, true);
    // Checked on its own because two walks that both came back empty would compare equal.
    EXPECT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows, Walk(plain, 7, true));
    EXPECT_EQ(Close(plain), 0);
    EXPECT_EQ(Close(h), 0);
    // Dialog answers are held outside the fixture, so they are cleared here to keep them from
    // reaching a later test.
    platform::ClearDialogAnswers();
}

TEST_F(ThroughEngine, EmptyKeyedTableReadsNothing) {
    PxTempFolder folder;
    ASSERT_TRUE(WriteKeyedTable(folder.File("E"), kFields, 1, {}, true));
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(folder.File("E.DB"), &h), 0);
    // An empty table is a successful read with a count of 0, from either end. Walk records a
    // failure for any non-zero code, so an empty result alone can't hide an error.
    EXPECT_TRUE(Walk(h, 4, true).empty());
    EXPECT_TRUE(Walk(h, 4, false).empty());
    EXPECT_EQ(Close(h), 0);
}

// A user's edits through the engine's record calls: a record inserted, one
// changed in place, one moved to a new key and one deleted; the table then
// reads in pxlib as the engine reads it, with the values the user gave.
TEST_F(ThroughEngine, EditsThroughTheEngineReadBackInPxlib) {
    PxTempFolder folder;
    const std::string stem = folder.File("EDIT");
    ASSERT_TRUE(WriteKeyedTable(stem, kFields, 1, MakeRecords(20), true));
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(stem + ".DB", &h), 0);
    auto init = box_.Get<decltype(&DataBuffInit)>("DataBuffInit");
    auto set = box_.Get<decltype(&DataBuffSetValue)>("DataBuffSetValue");
    const uint32_t idAt = 8 + 4 * h->fieldCount + 1;
    std::vector<uint8_t> b(h->recordSize + 64);
    auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
    const uint32_t cap = static_cast<uint32_t>(b.size());
    // Builds a complete record in the shared buffer. Clearing and DataBuffInit come before the
    // values because the engine calls write into the buffer too, and what they left must not leak
    // into the next record. Values go in by the engine's types, not the column's: a double for ID,
    // AMOUNT and QTY, a 32-bit word for DAY and a 16-bit one for OK.
    const auto fill = [&](double id, const char* name, double amount, uint32_t day, double qty, int16_t ok) {
        std::fill(b.begin(), b.end(), 0);
        init(h->fieldCount, h->recordIdSize, rb);
        set(&h->fields[0], rb, cap, &id);
        set(&h->fields[1], rb, cap, name);
        set(&h->fields[2], rb, cap, &amount);
        set(&h->fields[3], rb, cap, &day);
        set(&h->fields[4], rb, cap, &qty);
        set(&h->fields[5], rb, cap, &ok);
    };
    // Reads the record id from the buffer, where insert and modify leave the key of the stored
    // record. It is in the table's key encoding, so it goes through GetLongField and not a plain
    // copy.
    const auto id = [&] {
        int32_t v = 0;
        lqpdx::GetLongField(b.data() + idAt, &v);
        return v;
    };
    auto insert = box_.Get<decltype(&XInsertRecord)>("XInsertRecord");
    auto modify = box_.Get<decltype(&XModifyRecord)>("XModifyRecord");

    fill(500, "Inserted", 1234.5, 740000, -12, 1);
    ASSERT_EQ(insert(h, reinterpret_cast<SlotWord>(rb), 0), 0);
    EXPECT_EQ(id(), 500);
    // The buffer is filled again because the first insert wrote to it. With the same key 500 the
    // second insert must be refused with -3004, and the row count further down shows that it added
    // nothing.
    fill(500, "Inserted", 1234.5, 740000, -12, 1);
    EXPECT_EQ(insert(h, reinterpret_cast<SlotWord>(rb), 0), -3004);

    // Record 0 (ID -100) changed in place, record 1 (ID -97) moved to 600.
    fill(-100, "Changed", -0.25, 730001, 7, 0);
    // Modify finds the record by the old key in the id place and takes the new values from the
    // fields. The id must be put in after fill, which clears the buffer.
    lqpdx::PutLongField(-100, b.data() + idAt);
    ASSERT_EQ(modify(h, reinterpret_cast<SlotWord>(rb), 0), 0);
    EXPECT_EQ(id(), -100);
    fill(600, "Moved", 3, 730002, 8, 1);
    // Here the two keys differ: the id says -97 and the ID field says 600, so the record moves.
    // Afterwards the id place holds 600, the key under which it can now be found.
    lqpdx::PutLongField(-97, b.data() + idAt);
    ASSERT_EQ(modify(h, reinterpret_cast<SlotWord>(rb), 0), 0);
    EXPECT_EQ(id(), 600);

    // The delete takes a count and the encoded keys themselves, without a record buffer. -94 is
    // the key of record 2, from 2 * 3 - 100.
    uint8_t gone[4];
    lqpdx::PutLongField(-94, gone);
    ASSERT_EQ(box_.Get<decltype(&XDeleteRecord)>("XDeleteRecord")(h, 1, reinterpret_cast<SlotWord>(gone)), 0);
    EXPECT_EQ(box_.Get<decltype(&XExecEnd)>("XExecEnd")(), 0);
    // The engine's view is taken while the handle is open, and pxlib reads the file after the
    // close, so the comparison covers what reached the disk.
    const auto ours = Walk(h, 8, true);
    EXPECT_EQ(Close(h), 0);

    const auto peer = PxlibRows(stem + ".DB");
    ASSERT_EQ(peer.size(), 20u);  // 20 + 1 inserted - 1 deleted
    EXPECT_EQ(peer, ours);
    // Equality with the engine's rows wouldn't notice an error that both sides read alike, so the
    // edited rows are also checked against literal values. OK was given as 0 and must read "0",
    // not blank.
    EXPECT_EQ(peer.front(), (std::vector<std::string>{"-100", "Changed", "-0.25", "730001", "7", "0"}));
    EXPECT_EQ(peer[1][0], "-91");  // -97 moved away, -94 deleted
    // The highest original key is 19 * 3 - 100 = -43, so 500 and 600 sort behind all the others
    // and are the last two rows.
    EXPECT_EQ(peer[peer.size() - 2], (std::vector<std::string>{"500", "Inserted", "1234.5", "740000", "-12", "1"}));
    EXPECT_EQ(peer.back(), (std::vector<std::string>{"600", "Moved", "3", "730002", "8", "1"}));
}

}  // namespace

namespace {

// Every field type pxlib writes, in a version-9 table. pxlib encodes each
// value; the engine walks the table and reads the memo values; each value
// must be the one pxlib decodes from the same bytes, under the driver's
// mapping (time in hundredths, a timestamp's date, bytes hidden raw). pxlib
// 0.6.8 writes BCD fields two bytes wide with a descriptor length of 0, so
// no BCD column here.
struct TypedColumn {
    const char* name;
    char type;
    int length;
};
// The position in this table is the column number used by PxlibEncodedRecord (at(12) is AT) and by
// AllTypesBlobs (7 is NOTE, 11 is PIC), so a column put in the middle shifts them all. The lengths
// add up to 130 bytes per record.
const TypedColumn kAllTypes[] = {
    {"ID", pxfLong, 4},     {"NAME", pxfAlpha, 10},   {"DAY", pxfDate, 4},      {"QTY", pxfShort, 2},
    {"PRICE", pxfCurrency, 8}, {"AMT", pxfNumber, 8}, {"OK", pxfLogical, 1},    {"NOTE", pxfMemoBLOb, 20},
    {"BIN", pxfBLOb, 12},   {"FMT", pxfFmtMemoBLOb, 15}, {"OLE", pxfOLE, 12},   {"PIC", pxfGraphic, 12},
    {"AT", pxfTime, 4},     {"STAMP", pxfTimestamp, 8}, {"SEQ", pxfAutoInc, 4}, {"RAW", pxfBytes, 6}};
constexpr int kAllTypesRecords = 40;

// Sums the lengths of the columns before the given one: column 7, NOTE, starts at 4 + 10 + 4 + 2 +
// 8 + 8 + 1 = 37. Passing the number of columns gives the record length.
int ColumnOffset(size_t column) {
    int at = 0;
    for (size_t i = 0; i < column; ++i) at += kAllTypes[i].length;
    return at;
}

// Relies on pxlib's codes for the five blob types being consecutive, from memo up to graphic.
bool IsBlobColumn(char type) { return type >= pxfMemoBLOb && type <= pxfGraphic; }

// Record i, encoded by pxlib; some values blank.
std::string PxlibEncodedRecord(pxdoc_t* doc, int i) {
    std::string r(static_cast<size_t>(ColumnOffset(std::size(kAllTypes))), '\0');
    // Returns pointers into r, which is why r gets its full size first and isn't resized while the
    // record is built. The blob columns stay zero here; their values are passed separately to
    // WriteKeyedTableWithBlobs.
    const auto at = [&](size_t column) { return r.data() + ColumnOffset(column); };
    // The key is i * 10 + 1. The memo checks compute the same formula to find a blob's record, so
    // both must change together.
    PX_put_data_long(doc, at(0), 4, i * 10 + 1);
    std::string name = "n" + std::to_string(i);
    if (i % 6 != 0) PX_put_data_alpha(doc, at(1), 10, name.data());
    if (i % 5 != 0) PX_put_data_long(doc, at(2), 4, 730000 + i * 3);
    if (i % 9 != 0) PX_put_data_short(doc, at(3), 2, static_cast<short>(i - 20));
    if (i % 7 != 0) PX_put_data_double(doc, at(4), 8, i * 1.25 - 3);
    if (i % 8 != 3) PX_put_data_double(doc, at(5), 8, i * -3.5e10 + 0.1);
    if (i % 3 != 2) PX_put_data_byte(doc, at(6), 1, static_cast<char>(i % 3));
    // Milliseconds since midnight, kept to multiples of 10 so that hundredths hold them exactly:
    // record 2 gets 7342 * 1000 + 20 = 7342020, which reads as 734202.
    if (i % 4 != 1) PX_put_data_long(doc, at(12), 4, (i * 3671 % 86400) * 1000 + i * 10);
    // Milliseconds again, whole days plus i seconds. Dividing by 86400000 and dropping the
    // fraction gives the day back: record 3 gives 730003.
    if (i % 6 != 2) PX_put_data_double(doc, at(13), 8, (730000.0 + i) * 86400000.0 + i * 1000.0);
    PX_put_data_long(doc, at(14), 4, i + 1);
    // Bytes that text handling would spoil: 0xFF in each record and, in record 0, zeros in the
    // middle. They have to be copied and compared by length.
    char raw[6] = {'r', static_cast<char>(i), '\xFF', 'a', static_cast<char>(i * 7), 1};
    if (i % 5 != 4) std::memcpy(at(15), raw, 6);
    return r;
}

// The memo values pxlib writes: in the record, in a shared block, in
// blocks of their own; a formatted memo with no runs.
std::vector<PxlibBlob> AllTypesBlobs() {
    // Two zero bytes, 14 characters of text and a closing NUL, 17 bytes in all. The memo check
    // cuts the text out again by these positions.
    std::string formatted(2, '\0');
    formatted += "formatted text";
    formatted += '\0';
    std::string binary;
    for (int k = 0; k < 700; ++k) binary += static_cast<char>(k % 251);
    // Each entry is a record number from 0, a column number in kAllTypes and the value. Record 3
    // is therefore the one with key 31.
    return {{1, 7, "short"},
            {2, 7, std::string(300, 'm')},
            {3, 7, std::string(5000, 'q') + "end"},
            {2, 8, binary},
            {4, 9, formatted},
            {3, 10, std::string(50, '\x11')},
            {2, 11, "BM" + std::string(3000, '\x7F')},
            {5, 11, "GIF89a" + std::string(100, '\x01')}};
}

// pxlib's reading of one value in the engine's terms.
std::string PxlibText(pxdoc_t* doc, const TypedColumn& c, char* p) {
    // The pxlib getters return a positive number when there is a value, so out stays "<blank>" for
    // a null field. The caller handles blob columns, which would end up in the default case.
    long l = 0;
    short s = 0;
    double d = 0;
    char b = 0;
    char* str = nullptr;
    std::string out = "<blank>";
    switch (c.type) {
        case pxfAlpha:
            if (PX_get_data_alpha(doc, p, c.length, &str) > 0 && str) out = str;
            break;
        // pxlib reads a blank long, date or time as the smallest 32-bit number.
        case pxfDate: case pxfLong: case pxfAutoInc:
            if (PX_get_data_long(doc, p, 4, &l) > 0 && l != INT32_MIN) out = std::to_string(l);
            break;
        case pxfTime:
            // Milliseconds to the hundredths the engine uses.
            if (PX_get_data_long(doc, p, 4, &l) > 0 && l != INT32_MIN) out = std::to_string(l / 10);
            break;
        case pxfShort:
            if (PX_get_data_short(doc, p, 2, &s) > 0) out = std::to_string(s);
            break;
        case pxfCurrency: case pxfNumber: {
            if (PX_get_data_double(doc, p, 8, &d) > 0) {
                char text[40];
                std::snprintf(text, sizeof text, "%.17g", d);
                out = text;
            }
            break;
        }
        case pxfTimestamp:
            if (PX_get_data_double(doc, p, 8, &d) > 0) out = std::to_string(static_cast<long>(d / 86400000.0));
            break;
        case pxfLogical:
            if (PX_get_data_byte(doc, p, 1, &b) > 0) out = b ? "1" : "0";
            break;
        case pxfBytes:
            // Takes the declared length and not a C string, because a zero byte may be part of the
            // value.
            if (PX_get_data_bytes(doc, p, c.length, &str) > 0 && str) out.assign(str, static_cast<size_t>(c.length));
            break;
        default: break;
    }
    // pxlib allocates the string for alpha and bytes values, so it is released through the
    // document's own free function, after out has taken its copy.
    if (str) doc->free(doc, str);
    return out;
}

// The engine's value of column `f` in a RecordBuffer, in the same terms.
std::string EngineText(const TableHandle* h, size_t f, const uint8_t* buffer) {
    const FieldDescriptor& d = h->fields[f];
    uint32_t offset;
    std::memcpy(&offset, buffer + 8 + 4 * d.valueSlot, 4);
    if (offset == 0) return "<blank>";
    const uint8_t* v = buffer + offset;
    double x;
    uint32_t w;
    int16_t b;
    char text[40];
    // Chooses by the value type the engine reports, so a column mapped to an unexpected type shows
    // up as a mismatch. Type 0 is a double and serves whole-number columns and amounts alike, so
    // the column's pxlib type decides between "%.0f" and "%.17g".
    switch (d.valueType) {
        case 0:
            std::memcpy(&x, v, 8);
            if (kAllTypes[f].type == pxfCurrency || kAllTypes[f].type == pxfNumber)
                std::snprintf(text, sizeof text, "%.17g", x);
            else
                std::snprintf(text, sizeof text, "%.0f", x);
            return text;
        case 1: return reinterpret_cast<const char*>(v);
        case 2: case 3: std::memcpy(&w, v, 4); return std::to_string(w);
        case 5: std::memcpy(&b, v, 2); return b ? "1" : "0";
        // Raw bytes have no terminator; the descriptor's declared length says where they end.
        case 9: return std::string(reinterpret_cast<const char*>(v), d.declaredLength);
        default: return "<value>";  // memo and picture: read through the memo slot
    }
}

TEST_F(ThroughEngine, EveryFieldTypePxlibWritesReadsAsPxlibReadsIt) {
    PxTempFolder folder;
    const std::string stem = folder.File("TYPES");
    std::vector<KeyedField> fields;
    for (const TypedColumn& c : kAllTypes) fields.push_back({c.name, c.type, c.length});
    std::vector<std::string> records;
    {
        PX_boot();
        // This document has no file behind it; it serves as the context that pxlib's encoding
        // calls take.
        pxdoc_t* encoder = PX_new();
        for (int i = 0; i < kAllTypesRecords; ++i) records.push_back(PxlibEncodedRecord(encoder, i));
        PX_delete(encoder);
    }
    const std::vector<PxlibBlob> blobs = AllTypesBlobs();
    ASSERT_TRUE(WriteKeyedTableWithBlobs(stem, fields, 1, records, blobs, true));

    // pxlib's values, record by record.
    std::vector<std::vector<std::string>> want;
    {
        std::vector<std::string> stored;
        ASSERT_TRUE(PxlibRecords(stem + ".DB", &stored));
        ASSERT_EQ(stored.size(), static_cast<size_t>(kAllTypesRecords));
        // PxlibRecords delivers undecoded bytes, and a document opened on the same table decodes
        // them. It is closed before the engine opens the file.
        pxdoc_t* doc = PX_new();
        ASSERT_GE(PX_open_file(doc, (stem + ".DB").c_str()), 0);
        for (std::string& r : stored) {
            std::vector<std::string> row;
            for (size_t f = 0; f < std::size(kAllTypes); ++f)
                row.push_back(IsBlobColumn(kAllTypes[f].type) ? "<memo>"
                                                              : PxlibText(doc, kAllTypes[f], r.data() + ColumnOffset(f)));
            want.push_back(row);
        }
        PX_close(doc);
        PX_delete(doc);
    }

    TableHandle* h = nullptr;
    ASSERT_EQ(Open(stem + ".DB", &h), 0);
    ASSERT_EQ(h->fieldCount, std::size(kAllTypes));
    // Bytes columns have no value type that writes them back exactly.
    SlotWord readOnly = -1;
    ASSERT_EQ(box_.Get<decltype(&XGetTableProperty)>("XGetTableProperty")(h, 8, reinterpret_cast<SlotWord>(&readOnly)), 0);
    EXPECT_EQ(readOnly, 1);

    auto first = box_.Get<decltype(&XReadFirst)>("XReadFirst");
    auto next = box_.Get<decltype(&XReadNext)>("XReadNext");
    std::vector<std::vector<std::string>> got;
    std::vector<uint8_t> space(h->recordSize * 6), id(h->recordIdSize);
    const uint32_t idAt = 8 + 4 * h->fieldCount + 1;
    // Walk can't be used because it takes its types from kFields. The 40 records come as six
    // batches of 6 and one of 4, and the condition still allows the call that returns 0. If the
    // engine gave too many rows the loop would end just past 40 and the size check would fail.
    for (bool start = true; got.size() <= want.size(); start = false) {
        int32_t count = 6;
        const SlotWord room = static_cast<SlotWord>(space.size());
        const SlotWord buffers = reinterpret_cast<SlotWord>(space.data());
        ASSERT_EQ(start ? first(h, 0, reinterpret_cast<SlotWord>(&count), room, buffers)
                        : next(h, 0, 0, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(&count), room,
                               buffers),
                  0);
        if (count == 0) break;
        const uint8_t* p = space.data();
        for (int32_t i = 0; i < count; ++i) {
            std::vector<std::string> row;
            for (size_t f = 0; f < h->fieldCount; ++f)
                row.push_back(IsBlobColumn(kAllTypes[f].type) ? "<memo>" : EngineText(h, f, p));
            got.push_back(row);
            std::memcpy(id.data(), p + idAt, id.size());
            uint32_t used;
            std::memcpy(&used, p, 4);
            p += used;
        }
    }
    // Fatal, because the loops below index both lists with the same row number.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        for (size_t f = 0; f < std::size(kAllTypes); ++f) EXPECT_EQ(got[i][f], want[i][f]) << i << " " << kAllTypes[f].name;

    // Memo values through the engine against pxlib's (texts end in a NUL,
    // pictures come behind a value header, formatted memos give their text).
    auto read = box_.Get<decltype(&XReadMemo)>("XReadMemo");
    const auto word = [](auto* p) { return reinterpret_cast<SlotWord>(p); };
    for (const PxlibBlob& b : blobs) {
        SCOPED_TRACE(std::string(kAllTypes[b.field].name) + " of record " + std::to_string(b.record));
        // The record is addressed by its encoded key, the same bytes the engine uses as record id.
        uint8_t key[4], reference[5] = {};
        lqpdx::PutLongField(static_cast<int32_t>(b.record) * 10 + 1, key);
        // Reads in two calls. The first offers no room and asks for the length; the second offers
        // one byte more, for the NUL that ends a text. Capacity then holds the number of bytes
        // delivered, so "short" comes back as 6.
        uint32_t capacity = 0, length = 0;
        ASSERT_EQ(read(h, word(key), b.field, word(reference), word(&capacity), 0, word(&length), 0), 0);
        std::string ours(length + 1, '\0');
        capacity = length + 1;
        ASSERT_EQ(read(h, word(key), b.field, word(reference), word(&capacity), word(ours.data()), word(&length), 0), 0);
        ours.resize(capacity);
        std::string theirs;
        // pxlib finds the field by record position and byte offset, the engine by key and column.
        // Both reach the same record because the records were written in key order.
        ASSERT_TRUE(PxlibBlobValue(stem, static_cast<int>(b.record), ColumnOffset(static_cast<size_t>(b.field)),
                                   kAllTypes[b.field].length, &theirs));
        EXPECT_EQ(theirs, b.value);
        switch (kAllTypes[b.field].type) {
            case pxfMemoBLOb: EXPECT_EQ(ours, theirs + std::string(1, '\0')); break;
            // Drops the two leading bytes and the closing NUL, 17 - 3 = 14 characters, and then
            // expects the NUL that the engine puts behind a text.
            case pxfFmtMemoBLOb: EXPECT_EQ(ours, theirs.substr(2, theirs.size() - 3) + std::string(1, '\0')); break;
            // Skips the 23 bytes of the value header; what follows must be the stored value
            // unchanged.
            case pxfOLE: case pxfGraphic: EXPECT_EQ(ours.substr(23), theirs); break;
            case pxfBLOb:   // a binary BLOB reads blank
                EXPECT_EQ(ours, "");
                EXPECT_EQ(reference[0], 0x80);
                break;
            default: EXPECT_EQ(ours, theirs); break;
        }
    }
    EXPECT_EQ(Close(h), 0);
}

// Memo and picture values as a user edits them: a record inserted through
// the engine takes a 100 KB text with accents and a picture; pxlib reads
// them back, and pxlib's own memo reads through the engine.
TEST_F(ThroughEngine, MemosThroughTheEngineReadBackInPxlib) {
    const std::vector<KeyedField> fields = {{"ID", pxfLong, 4}, {"NOTE", pxfMemoBLOb, 30}, {"PIC", pxfGraphic, 20}};
    PxTempFolder folder;
    const std::string stem = folder.File("MEMO");
    std::vector<std::string> records;
    for (int i = 1; i <= 3; ++i) {
        // 4 + 30 + 20 bytes, which puts NOTE at offset 4 and PIC at 34. The pxlib checks at the
        // end of the test repeat these numbers.
        std::string r(54, '\0');
        lqpdx::PutLongField(i, reinterpret_cast<uint8_t*>(r.data()));
        records.push_back(r);
    }
    const std::string theirs(3000, 'p');
    ASSERT_TRUE(WriteKeyedTableWithBlobs(stem, fields, 1, records, {{0, 1, theirs}}, true));
    TableHandle* h = nullptr;
    ASSERT_EQ(Open(stem + ".DB", &h), 0);
    auto read = box_.Get<decltype(&XReadMemo)>("XReadMemo");
    auto write = box_.Get<decltype(&XWriteMemo)>("XWriteMemo");
    // The same two-call read as in the test above: first the length, then the value with one byte
    // to spare, cut to what was delivered.
    const auto get = [&](int key, int field) {
        uint8_t id[4], reference[5] = {};
        lqpdx::PutLongField(key, id);
        uint32_t capacity = 0, length = 0;
        const auto word = [](auto* p) { return reinterpret_cast<SlotWord>(p); };
        EXPECT_EQ(read(h, word(id), field, word(reference), word(&capacity), 0, word(&length), 0), 0);
        std::string value(length + 1, '\0');
        capacity = length + 1;
        EXPECT_EQ(read(h, word(id), field, word(reference), word(&capacity), word(value.data()), word(&length), 0), 0);
        value.resize(capacity);
        return value;
    };
    EXPECT_EQ(get(1, 1), theirs + std::string(1, '\0'));

    // A new record, then its values.
    std::vector<uint8_t> b(h->recordSize + 64);
    auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
    box_.Get<decltype(&DataBuffInit)>("DataBuffInit")(h->fieldCount, h->recordIdSize, rb);
    // A long column takes its value as a double. NOTE and PIC aren't set, so the record goes in
    // with both blank and gets its memos by separate writes.
    const double key = 50;
    box_.Get<decltype(&DataBuffSetValue)>("DataBuffSetValue")(&h->fields[0], rb, static_cast<uint32_t>(b.size()), &key);
    ASSERT_EQ(box_.Get<decltype(&XInsertRecord)>("XInsertRecord")(h, reinterpret_cast<SlotWord>(rb), 0), 0);
    // Points into the buffer at 8 + 12 + 1 = 21, where the insert left the new key. The buffer
    // must stay as it is until both writes are done.
    const uint8_t* id = b.data() + 8 + 4 * h->fieldCount + 1;
    // The accents are single ANSI bytes. The e after \xE9 is written as \x65 because a hex escape
    // takes in each hex digit that follows, and a plain e would become part of it.
    std::string text;
    while (text.size() < 100 * 1024) text += "Cr\xE8me br\xFBl\xE9\x65 \xE0 la fa\xE7on. ";
    // The zeros near the end, with text behind them, show that the value is handled by its length:
    // a copy that stopped at a NUL would lose "end".
    const std::string picture = "BM" + std::string(6000, '\x7F') + std::string(3, '\0') + "end";
    uint8_t reference[5] = {};
    ASSERT_EQ(write(h, reinterpret_cast<SlotWord>(id), 1, reinterpret_cast<SlotWord>(reference),
                    static_cast<SlotWord>(text.size()), reinterpret_cast<SlotWord>(text.data())), 0);
    ASSERT_EQ(write(h, reinterpret_cast<SlotWord>(id), 2, reinterpret_cast<SlotWord>(reference),
                    static_cast<SlotWord>(picture.size()), reinterpret_cast<SlotWord>(picture.data())), 0);
    EXPECT_EQ(get(50, 1), text + std::string(1, '\0'));
    EXPECT_EQ(get(50, 2).substr(23), picture);
    EXPECT_EQ(box_.Get<decltype(&XExecEnd)>("XExecEnd")(), 0);
    EXPECT_EQ(Close(h), 0);

    std::string oem = text, value;
    // The table holds text in the OEM code page and pxlib returns the stored bytes, so the
    // expected text is converted before the comparison. Each character stays one byte, so the
    // conversion can run in place.
    CharToOemBuffA(oem.data(), oem.data(), static_cast<DWORD>(oem.size()));
    // Key 50 sorts behind 1, 2 and 3, so the new record is number 3 counted from 0.
    ASSERT_TRUE(PxlibBlobValue(stem, 3, 4, 30, &value));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 100 KB.
    EXPECT_TRUE(value == oem);
    ASSERT_TRUE(PxlibBlobValue(stem, 3, 34, 20, &value));
    EXPECT_TRUE(value == picture);
    // The memo pxlib wrote must have survived the two new values. It is plain ASCII, so it needs
    // no conversion.
    ASSERT_TRUE(PxlibBlobValue(stem, 0, 4, 30, &value));
    EXPECT_EQ(value, theirs);
}

}  // namespace
