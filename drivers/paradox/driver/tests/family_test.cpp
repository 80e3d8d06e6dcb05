// Deleting and renaming table families: the table's own files go or move,
// the files other programs keep beside it go with a delete only, and files
// that merely share the base name stay; a rename onto a taken name changes
// nothing.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "byte_order.h"
#include "platform/file_fault.h"
#include "px_driver_state.h"
#include "px_fixture.h"
#include "px_memo_family.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"

using namespace lqpdx;

namespace {

// Runs the driver's create, open, rename, copy and delete calls on real table files in a temporary
// folder and compares the folder's file names before and after. SetUp writes table T with pxlib
// helpers, three records and one memo, and puts small stub files beside it. Tests open T through
// the driver into h_, change it, and then read the result back through pxlib or through the
// driver's own memo call. TearDown closes h_ if it is set, so a test that gives up its handle must
// clear h_ first. The memo file routines and the field list rules are also tested directly.
const std::vector<KeyedField> kFamilyFields = {{"ID", pxfLong, 4}, {"NOTE", pxfMemoBLOb, 15}};

class PxFamily : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> rows;
        for (int i = 1; i <= 3; ++i) {
            // A record is 19 bytes: 4 for the long ID and 15 for the memo field, as in
            // kFamilyFields. The memo part stays zero, which leaves it empty.
            std::string r(19, '\0');
            PutLongField(i, reinterpret_cast<uint8_t*>(r.data()));
            rows.push_back(r);
        }
        // The blob entry counts rows and fields from 0, so the 900 letters belong to the second
        // record, the one with ID 2. That is why the tests below ask for Memo(2).
        ASSERT_TRUE(WriteKeyedTableWithBlobs(folder_.File("T"), kFamilyFields, 1, rows, {{1, 1, std::string(900, 'm')}}, true));
        // Three bytes are enough because the tests compare only the names of these files. The list
        // mixes files that a delete takes with others that must stay.
        for (const char* f : {"T.X01", "T.Y01", "t.xg0", "T.VAL", "T.SET", "T.G", "T.SEQ", "T.F", "T.F1", "T.R12",
                              "T.RTF", "T.FRM", "T.F123", "T.XYZ", "T.TXT", "TX.DB", "CUST.X01"})
            folder_.Write(f, {1, 2, 3});
    }
    void TearDown() override {
        if (h_) {
            CloseTable(h_);
        }
        PxResetDriverForTests();
    }
    // Only a successful open stores the handle, so a failed one leaves h_ as it was. A handle
    // taken through out is not closed by TearDown; the test has to give it back itself.
    int Open(const char* name, SlotWord flags = 0, TableHandle** out = nullptr) {
        SlotWord block[2] = {flags, 0};
        TableHandle* h = nullptr;
        const int r = OpenTable(0, folder_.File(name).c_str(), &h, block, nullptr);
        if (r == 0) *(out ? out : &h_) = h;
        return r;
    }
    std::set<std::string> Files() {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_.path()))
            names.insert(e.path().filename().string());
        return names;
    }
    // Reads the memo of one record, using the 4-byte key as the record id. A failure comes back as
    // a text no test expects, since a fatal assertion cannot be used in a function that returns a
    // value.
    std::string Memo(int id) {
        uint8_t key[4], reference[5];
        PutLongField(id, key);
        std::string value(1000, '\0');
        uint32_t capacity = static_cast<uint32_t>(value.size()), length = 0;
        if (ReadMemo(h_, key, 1, reference, &capacity, reinterpret_cast<uint8_t*>(value.data()), &length, nullptr) != 0)
            return "<failed>";
        // On success capacity holds the size of the value instead of that of the buffer. It counts
        // a closing null, so 900 letters come back as 901 bytes.
        value.resize(capacity);
        return value;
    }

    // A new record with only its key.
    int Insert(int id) {
        // The buffer begins with 8 bytes that hold the total size at 0 and the field count at 6.
        // After them come one 4-byte offset for each field, one more byte, the record id and then
        // the values. With two fields the id is at 8 + 8 + 1 = 17, and with a 4-byte id the value
        // is at 21.
        const uint32_t n = h_->fieldCount, idAt = 8 + 4 * n + 1, valueAt = idAt + h_->recordIdSize;
        std::vector<uint8_t> b(valueAt + 8, 0);
        bytes::Put16(b.data() + 6, n);
        // Numbers are handed to the driver as doubles even though this column is stored as a
        // 4-byte long.
        const double key = id;
        std::memcpy(b.data() + valueAt, &key, 8);
        // Only the first field gets an offset. The memo's offset stays 0, which marks it as not
        // given.
        bytes::Put32(b.data() + 8, valueAt);
        bytes::Put32(b.data(), static_cast<uint32_t>(b.size()));
        return InsertRecord(h_, reinterpret_cast<RecordBuffer*>(b.data()), 0);
    }

    PxTempFolder folder_;
    TableHandle* h_ = nullptr;
};

// Files that look like family members but are not: T.F1 belongs to the table while T.F123 does
// not, T.R12 does while T.RTF does not, and TX.DB only starts with the same letter.
const std::set<std::string> kOthers = {"T.RTF", "T.FRM", "T.F123", "T.XYZ", "T.TXT", "TX.DB", "CUST.X01"};

TEST_F(PxFamily, DeleteTakesTheFamilyAndLeavesOtherFiles) {
    ASSERT_EQ(Open("T.DB"), 0);
    // Seeing these two first makes their absence after the delete mean something.
    EXPECT_TRUE(Files().count("T.VMX"));
    EXPECT_TRUE(Files().count("T.MB"));
    EXPECT_EQ(DeleteTable(h_), 0);
    // DeleteTable has used up the handle, so TearDown must not close it again.
    h_ = nullptr;
    EXPECT_EQ(Files(), kOthers);
    EXPECT_EQ(Open("T.DB"), kErrNotFound);
}

TEST_F(PxFamily, DeleteRefusesReadOnlyAndSharedHandles) {
    ASSERT_EQ(Open("T.DB", kOpenReadOnly), 0);
    const std::set<std::string> before = Files();
    EXPECT_EQ(DeleteTable(h_), -6);
    // A refused delete gives up its handle too, so the table has to be opened anew below.
    h_ = nullptr;
    EXPECT_EQ(Files(), before);
    ASSERT_EQ(Open("T.DB"), 0);
    // The second handle stays out of h_, because the first must remain open for the memo read at
    // the end.
    TableHandle* second = nullptr;
    ASSERT_EQ(Open("T.DB", 0, &second), 0);
    EXPECT_EQ(DeleteTable(second), -5000);  // closes this user's handle only
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Memo(2), std::string(900, 'm') + '\0');
}

TEST_F(PxFamily, RenameMovesTheTablesOwnFiles) {
    ASSERT_EQ(Open("T.DB"), 0);
    ASSERT_EQ(RenameTable(h_, "ORD"), 0);
    // The .VAL, .SET, .G, .SEQ, .F and .R files, which a delete would take, keep the old name
    // here. The moved index ORD.xg0 keeps its lower-case extension.
    std::set<std::string> want = kOthers;
    for (const char* f : {"ORD.DB", "ORD.PX", "ORD.MB", "ORD.VMX", "ORD.X01", "ORD.Y01", "ORD.xg0", "T.VAL", "T.SET",
                          "T.G", "T.SEQ", "T.F", "T.F1", "T.R12"})
        want.insert(f);
    EXPECT_EQ(Files(), want);
    // The handle serves the table under its new name.
    EXPECT_EQ(Memo(2), std::string(900, 'm') + '\0');
    // The new name was given without folder or extension; the handle now holds the full path with
    // .DB added.
    EXPECT_EQ(std::string(h_->tableName), folder_.File("ORD.DB"));
    EXPECT_EQ(CloseTable(h_), 0);
    h_ = nullptr;
    std::vector<std::string> records;
    ASSERT_TRUE(PxlibRecords(folder_.File("ORD.DB"), &records));
    EXPECT_EQ(records.size(), 3u);
    std::string value;
    // The memo is looked up in row 1, counted from 0, at offset 4 behind the ID, in a field 15
    // bytes wide. pxlib returns the letters without the closing null that Memo shows.
    ASSERT_TRUE(PxlibBlobValue(folder_.File("ORD"), 1, 4, 15, &value));
    EXPECT_EQ(value, std::string(900, 'm'));
}

TEST_F(PxFamily, RenameOntoATakenNameChangesNothing) {
    folder_.Write("ORD.DB", {9});
    folder_.Write("NEW.MB", {9});  // a member of the new name taken: the moved ones go back
    ASSERT_EQ(Open("T.DB"), 0);
    const std::set<std::string> before = Files();
    // Here the table file's own name is taken. The handle survives the refusal and is used again
    // for the calls below without a new open.
    EXPECT_EQ(RenameTable(h_, "ORD"), -5);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(RenameTable(h_, "NEW.DB"), -5);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(folder_.Read("ORD.DB"), std::vector<uint8_t>{9});
    EXPECT_EQ(folder_.Read("NEW.MB"), std::vector<uint8_t>{9});
    EXPECT_EQ(Memo(2), std::string(900, 'm') + '\0');
    // LPT1 is a reserved device name on Windows, so it is refused with a status of its own rather
    // than as a taken name.
    EXPECT_EQ(RenameTable(h_, "LPT1"), -5505);
    EXPECT_EQ(Files(), before);
}

// The memo file's own routines: the .MB (or, for old-format tables, the
// .DBQ) follows its table and keeps the case of its extension; a missing one
// answers -7, a taken name -5 with both files left as they were.
TEST(PxMemoFamily, TheMemoFileFollowsItsTable) {
    PxTempFolder folder;
    const auto file = [&](const char* name) { return folder.File(name); };
    const auto names = [&] { return folder.Names(); };
    struct Case {
        const char* what;
        std::vector<const char*> before;
        // Mode 2 stands for a table with an .MB file and mode 1 for an old-format table with a
        // .DBQ. The other kind of file beside it must not move.
        int memoMode;
        int status;
        std::set<std::string> after;
    } cases[] = {
        {"memo file", {"A.MB", "A.DBQ"}, 2, 0, {"B.MB", "A.DBQ"}},
        {"lower-case memo file", {"A.mb"}, 2, 0, {"B.mb"}},
        {"old-format table's .DBQ", {"A.MB", "A.DBQ"}, 1, 0, {"A.MB", "B.DBQ"}},
        {"no memo file", {"A.DBQ"}, 2, -7, {"A.DBQ"}},
        {"taken name", {"A.MB", "B.MB"}, 2, -5, {"A.MB", "B.MB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so each begins by emptying it.
        for (const std::string& n : names()) std::remove(file(n.c_str()).c_str());
        // Names here have one letter and a dot, so n[2] is the first letter of the extension. A.MB
        // gets the byte 'M' and A.DBQ the byte 'D', and since a rename keeps the extension, the
        // byte expected afterwards can be worked out from the new name.
        for (const char* n : c.before) folder.Write(n, {static_cast<uint8_t>(n[2])});
        EXPECT_EQ(PxRenameMemoFile(file("A.DB"), file("B.DB"), c.memoMode), c.status);
        EXPECT_EQ(names(), c.after);
        for (const std::string& n : c.after)  // every file keeps its bytes
            EXPECT_EQ(folder.Read(n), std::vector<uint8_t>{static_cast<uint8_t>(n[2])});
    }
    for (const std::string& n : names()) std::remove(file(n.c_str()).c_str());
    for (const char* n : {"A.MB", "A.DBQ", "A.PX"}) folder.Write(n, {1});
    // Mode 1 removes the .DBQ alone and mode 2 the .MB alone; the .PX is left in both.
    PxDeleteMemoFile(file("A.DB"), 1);
    EXPECT_EQ(names(), (std::set<std::string>{"A.MB", "A.PX"}));
    PxDeleteMemoFile(file("A.DB"), 2);
    EXPECT_EQ(names(), std::set<std::string>{"A.PX"});
    PxDeleteMemoFile(file("A.DB"), 2);  // none left: nothing happens
    EXPECT_EQ(names(), std::set<std::string>{"A.PX"});
    uint8_t field[20] = {}, out[20] = {};
    EXPECT_EQ(PxCopyBlobToTable(nullptr, field, 20, nullptr, out, 20, 1), -1051);
}

}  // namespace

namespace {

// Builds a column description for CreateTable. A nativePosition of 1 asks for a key column and 0
// for a plain one. The subtype picks the stored form within a type: for type 0 the values 0, 1 and
// 2 give Number, Short and Currency, and for type 6 the value 4 gives OLE.
FieldDescriptor FamilyField(const char* name, uint32_t type, uint32_t width, bool key = false, uint32_t subtype = 0) {
    FieldDescriptor d{};
    d.valueType = type;
    d.declaredLength = width;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.nativePosition = key ? 1 : 0;
    d.driverWord2 = subtype;
    return d;
}

struct PeerColumn {
    std::string name;
    int type, length;
    // Lets whole column lists be compared at once, so the order of columns in the file is tested
    // too.
    bool operator==(const PeerColumn&) const = default;
};

// pxlib's view of a table's columns and key count.
std::vector<PeerColumn> PeerColumns(const std::string& path, int* keys) {
    std::vector<PeerColumn> out;
    PX_boot();
    pxdoc_t* doc = PX_new();
    // A file that cannot be opened gives an empty list and leaves *keys alone, so callers set keys
    // to 0 beforehand. The document is freed on this path as well.
    if (PX_open_file(doc, path.c_str()) < 0) {
        PX_delete(doc);
        return out;
    }
    for (int i = 0; i < doc->px_head->px_numfields; ++i) {
        const pxfield_t& f = doc->px_head->px_fields[i];
        out.push_back({f.px_fname, f.px_ftype, f.px_flen});
    }
    *keys = doc->px_head->px_primarykeyfields;
    PX_close(doc);
    PX_delete(doc);
    return out;
}

TEST_F(PxFamily, CreateMakesAKeyedTablePxlibReads) {
    // Two columns ask to be keys, but OK is a boolean and cannot be one, so pxlib must report a
    // single key. ID stands second here and has to move to the front, as a Paradox key takes the
    // leading columns.
    std::vector<FieldDescriptor> fields = {
        FamilyField("NAME", 1, 20),          FamilyField("ID", 0, 0, true),      FamilyField("WHEN", 2, 8),
        FamilyField("AT", 3, 11),            FamilyField("OK", 5, 1, true),      FamilyField("NOTE", 4, 65535),
        FamilyField("PIC", 6, 20, false, 4), FamilyField("AMT", 0, 0, false, 2), FamilyField("QTY", 0, 0, false, 1),
    };
    SlotWord block[2] = {0, 0};
    TableHandle* h = nullptr;
    // The name is given as NEW.db, while the finished family is looked up below in upper case.
    ASSERT_EQ(CreateTable(0, folder_.File("NEW.db").c_str(), static_cast<SlotWord>(fields.size()), fields.data(), &h,
                          block, nullptr), 0);
    EXPECT_EQ(fields[5].declaredLength, 30u);  // the default memo width, told back
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->fieldCount, 9u);
    EXPECT_EQ(std::string(h->fields[0].name), "ID");  // the key column first
    EXPECT_EQ(std::string(h->fields[4].name), "OK");  // a boolean never keys; suffixes hidden again
    EXPECT_EQ(h->fields[4].valueType, 5u);
    // A record and a memo value, then pxlib reads the table.
    h_ = h;
    // Nine fields put the record id at 8 + 36 + 1 = 45, with the value right behind it.
    const uint32_t n = h->fieldCount, idAt = 8 + 4 * n + 1, valueAt = idAt + h->recordIdSize;
    std::vector<uint8_t> b(valueAt + 8, 0);
    bytes::Put16(b.data() + 6, n);
    const double id = 7;
    std::memcpy(b.data() + valueAt, &id, 8);
    bytes::Put32(b.data() + 8, valueAt);
    bytes::Put32(b.data(), static_cast<uint32_t>(b.size()));
    ASSERT_EQ(InsertRecord(h_, reinterpret_cast<RecordBuffer*>(b.data()), 0), 0);
    const std::string note(500, 'n');
    uint8_t reference[5];
    // InsertRecord has put the new record's id into the buffer at idAt, so this call has to follow
    // it. The 5 is the memo's place in the table, counted from 0 after ID has moved to the front.
    ASSERT_EQ(WriteMemo(h_, b.data() + idAt, 5, reference, 500, reinterpret_cast<const uint8_t*>(note.data())), 0);
    EXPECT_EQ(CloseTable(h_), 0);
    h_ = nullptr;
    int keys = 0;
    // Memo and picture columns are stored 10 bytes wider than declared: the default of 30 gives 40
    // and the declared 20 gives 30. Time and boolean columns become text, with a suffix on the
    // stored name that the driver hides.
    const std::vector<PeerColumn> want = {
        {"ID", pxfNumber, 8},        {"NAME", pxfAlpha, 20}, {"WHEN", pxfDate, 4},  {"AT_TIME9", pxfAlpha, 8},
        {"OK_LOGIC9", pxfAlpha, 1},  {"NOTE", pxfMemoBLOb, 40}, {"PIC", pxfOLE, 30}, {"AMT", pxfCurrency, 8},
        {"QTY", pxfShort, 2},
    };
    EXPECT_EQ(PeerColumns(folder_.File("NEW.DB"), &keys), want);
    EXPECT_EQ(keys, 1);
    EXPECT_TRUE(Files().count("NEW.PX"));
    EXPECT_TRUE(Files().count("NEW.MB"));
    std::string value;
    // The memo's offset is the sum of the widths before it: 8 + 20 + 4 + 8 + 1 = 41.
    ASSERT_TRUE(PxlibBlobValue(folder_.File("NEW"), 0, 41, 40, &value));
    EXPECT_EQ(value, note);
    // It opens again as a keyed table.
    ASSERT_EQ(Open("NEW.DB"), 0);
    int32_t count = -1;
    EXPECT_EQ(RecordCount(h_, &count, 0), 0);
    EXPECT_EQ(count, 1);
}

// A table in a deep folder: the full path is longer than the header's name
// area, which holds the file name alone. The family is made, takes a record
// and a memo, and pxlib reads it.
TEST_F(PxFamily, CreateInADeepFolder) {
    // The loop adds 19 characters at a time until the folder's path has at least 200.
    std::string folder = folder_.path();
    while (folder.size() < 200) folder += "/a long folder name";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/DEEP.DB";
    std::vector<FieldDescriptor> fields = {FamilyField("ID", 0, 0, true), FamilyField("NOTE", 4, 20)};
    SlotWord block[2] = {0, 0};
    TableHandle* h = nullptr;
    ASSERT_EQ(CreateTable(0, path.c_str(), 2, fields.data(), &h, block, nullptr), 0);
    h_ = h;
    const uint32_t n = h_->fieldCount, idAt = 8 + 4 * n + 1, valueAt = idAt + h_->recordIdSize;
    std::vector<uint8_t> b(valueAt + 8, 0);
    bytes::Put16(b.data() + 6, n);
    const double id = 3;
    std::memcpy(b.data() + valueAt, &id, 8);
    bytes::Put32(b.data() + 8, valueAt);
    bytes::Put32(b.data(), static_cast<uint32_t>(b.size()));
    ASSERT_EQ(InsertRecord(h_, reinterpret_cast<RecordBuffer*>(b.data()), 0), 0);
    const std::string note(300, 'd');
    uint8_t reference[5];
    ASSERT_EQ(WriteMemo(h_, b.data() + idAt, 1, reference, 300, reinterpret_cast<const uint8_t*>(note.data())), 0);
    EXPECT_EQ(CloseTable(h_), 0);
    h_ = nullptr;
    int keys = 0;
    const std::vector<PeerColumn> columns = PeerColumns(path, &keys);
    // This must stop the test on a wrong count, because both columns are indexed below.
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(keys, 1);
    std::string value;
    // The memo lies right behind the ID column, so that column's width is its offset. The widths
    // come from pxlib's view instead of being written out here.
    ASSERT_TRUE(PxlibBlobValue(folder + "/DEEP", 0, columns[0].length, columns[1].length, &value));
    EXPECT_EQ(value, note);
}

TEST_F(PxFamily, CompatibilityModeCreatesAnOldFormatTableWithItsDbq) {
    // The destructor puts the flag back even when an ASSERT leaves the test early, and it does so
    // before TearDown runs.
    struct Compatibility {
        Compatibility() { Driver().compatibility = true; }
        ~Compatibility() { Driver().compatibility = false; }
    } mode;
    std::vector<FieldDescriptor> fields = {FamilyField("K", 1, 10, true), FamilyField("AT", 3, 11), FamilyField("OK", 5, 1),
                                           FamilyField("NOTE", 4, 65535), FamilyField("PIC", 6, 20)};
    SlotWord block[2] = {0, 0};
    ASSERT_EQ(CreateTable(0, folder_.File("OLD.DB").c_str(), static_cast<SlotWord>(fields.size()), fields.data(), &h_,
                          block, nullptr), 0);
    EXPECT_TRUE(Files().count("OLD.DBQ"));
    EXPECT_EQ(folder_.Read("OLD.DB")[57], 3);  // the old form
    EXPECT_EQ(h_->fields[3].valueType, 4u);   // the memo column, its suffix hidden
    // A record and a memo value through the .DBQ.
    const uint32_t n = h_->fieldCount, idAt = 8 + 4 * n + 1, valueAt = idAt + h_->recordIdSize;
    // The 11 bytes hold a text of up to 10 characters and its null. The 8 copied below are the
    // seven letters of "key one" with theirs.
    std::vector<uint8_t> b(valueAt + 11, 0);
    bytes::Put16(b.data() + 6, n);
    std::memcpy(b.data() + valueAt, "key one", 8);
    bytes::Put32(b.data() + 8, valueAt);
    bytes::Put32(b.data(), static_cast<uint32_t>(b.size()));
    ASSERT_EQ(InsertRecord(h_, reinterpret_cast<RecordBuffer*>(b.data()), 0), 0);
    const std::string note(900, 'q');
    uint8_t reference[5];
    ASSERT_EQ(WriteMemo(h_, b.data() + idAt, 3, reference, 900, reinterpret_cast<const uint8_t*>(note.data())), 0);
    EXPECT_EQ(ExecEnd(), 0);
    EXPECT_EQ(CloseTable(h_), 0);
    h_ = nullptr;
    int keys = 0;
    // In the old format the memo and picture columns are plain 8-byte numbers to pxlib, which is
    // why the memo's text is read back through the driver below.
    const std::vector<PeerColumn> want = {{"K", pxfAlpha, 10}, {"AT_TIME9", pxfAlpha, 8}, {"OK_LOGIC9", pxfAlpha, 1},
                                          {"NOTE_MEMO9", pxfNumber, 8}, {"PIC_PICT9", pxfNumber, 8}};
    EXPECT_EQ(PeerColumns(folder_.File("OLD.DB"), &keys), want);
    ASSERT_EQ(Open("OLD.DB"), 0);
    std::vector<uint8_t> value(1000);
    uint32_t capacity = static_cast<uint32_t>(value.size()), length = 0;
    // The id saved from the insert still finds the record after the table has been closed and
    // opened again.
    std::vector<uint8_t> id(b.begin() + idAt, b.begin() + idAt + h_->recordIdSize);
    ASSERT_EQ(ReadMemo(h_, id.data(), 3, reference, &capacity, value.data(), &length, nullptr), 0);
    // strnlen stops at a null or at length, so the comparison holds whether or not length counts a
    // closing null.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.data()), strnlen(reinterpret_cast<const char*>(value.data()), length)), note);
}

TEST_F(PxFamily, CreateReplacesATableWithoutStaleMembers) {
    std::vector<FieldDescriptor> fields = {FamilyField("K", 0, 0, true), FamilyField("S", 1, 4)};
    SlotWord block[2] = {0, 0};
    // T.DB already exists with three records. Creating over it succeeds, and the count of 0 below
    // shows that none of them remain.
    ASSERT_EQ(CreateTable(0, folder_.File("T.DB").c_str(), 2, fields.data(), &h_, block, nullptr), 0);
    int32_t count = -1;
    EXPECT_EQ(RecordCount(h_, &count, 0), 0);
    EXPECT_EQ(count, 0);
    // The new table has a key but no memo column, so T.PX is there and T.MB is not. The .VAL, .SET
    // and similar files stay, as they do in a rename.
    std::set<std::string> want = kOthers;
    for (const char* f : {"T.DB", "T.PX", "T.VMX", "T.VAL", "T.SET", "T.G", "T.SEQ", "T.F", "T.F1", "T.R12"})
        want.insert(f);
    EXPECT_EQ(Files(), want);  // the old indexes and memo file are gone
}

TEST_F(PxFamily, CreateRefusesBadFieldLists) {
    struct Case {
        const char* what;
        std::vector<FieldDescriptor> fields;
        int status;
    };
    // A boolean marked as key does not count, so the second case fails like the first. Text widths
    // are refused just outside 1 to 255.
    const Case cases[] = {
        {"no key", {FamilyField("A", 1, 5), FamilyField("N", 0, 0)}, -3003},
        {"only a boolean key", {FamilyField("B", 5, 1, true), FamilyField("N", 0, 0)}, -3003},
        {"text width 0", {FamilyField("N", 0, 0, true), FamilyField("A", 1, 0)}, -5016},
        {"text width 256", {FamilyField("N", 0, 0, true), FamilyField("A", 1, 256)}, -5016},
        {"unknown value type", {FamilyField("N", 0, 0, true), FamilyField("X", 7, 4)}, -1038},
    };
    const std::set<std::string> before = Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // CreateTable may write into the list, as it does with the default memo width, so it gets
        // a copy of the constant case.
        std::vector<FieldDescriptor> fields = c.fields;
        SlotWord block[2] = {0, 0};
        TableHandle* h = nullptr;
        EXPECT_EQ(CreateTable(0, folder_.File("BAD").c_str(), static_cast<SlotWord>(fields.size()), fields.data(), &h,
                              block, nullptr), c.status);
        // A refused list must leave no half-made file behind.
        EXPECT_EQ(Files(), before);
    }
}

}  // namespace

namespace {

TEST_F(PxFamily, CopyTakesTheTableAsItStandsWithItsMemos) {
    ASSERT_EQ(Open("T.DB"), 0);
    ASSERT_EQ(Insert(9), 0);  // still in the cache
    uint8_t key[4], reference[5];
    PutLongField(9, key);
    const std::string note(3000, 'c');
    ASSERT_EQ(WriteMemo(h_, key, 1, reference, 3000, reinterpret_cast<const uint8_t*>(note.data())), 0);
    // The copy must hold the new record and its memo although the table has not been closed since
    // they were added.
    ASSERT_EQ(CopyTable(h_, "CPY"), 0);
    for (const char* f : {"CPY.DB", "CPY.PX", "CPY.MB", "CPY.VMX"}) EXPECT_TRUE(Files().count(f)) << f;
    std::vector<std::string> records;
    ASSERT_TRUE(PxlibRecords(folder_.File("CPY.DB"), &records));
    EXPECT_EQ(records.size(), 4u);
    std::string value;
    // IDs 1, 2, 3 and 9 are in key order, so the new record is row 3, counted from 0.
    ASSERT_TRUE(PxlibBlobValue(folder_.File("CPY"), 3, 4, 15, &value));
    EXPECT_EQ(value, note);
    ASSERT_TRUE(PxlibBlobValue(folder_.File("CPY"), 1, 4, 15, &value));
    EXPECT_EQ(value, std::string(900, 'm'));
    // The copy opens on its own; the original goes on.
    TableHandle* copy = nullptr;
    // The copy is opened beside the original into its own variable, so h_ keeps the original for
    // the last check.
    ASSERT_EQ(Open("CPY.DB", 0, &copy), 0);
    EXPECT_NE(copy, h_);
    EXPECT_EQ(CloseTable(copy), 0);
    EXPECT_EQ(Memo(2), std::string(900, 'm') + '\0');
}

TEST_F(PxFamily, CopyOntoTakenNamesOrAFullDiskLeavesNoFiles) {
    ASSERT_EQ(Open("T.DB"), 0);
    folder_.Write("A.DB", {9});
    folder_.Write("B.MB", {9});  // a later member taken: the earlier copies go again
    const std::set<std::string> before = Files();
    EXPECT_EQ(CopyTable(h_, "A"), -5);
    EXPECT_EQ(CopyTable(h_, "B"), -5);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(folder_.Read("A.DB"), std::vector<uint8_t>{9});
    // The budgets stop the copy at different depths: 0 at the first write, the larger ones after
    // some data has been written. Each time the files already made have to go again.
    for (int64_t budget : {0, 100, 3000, 9000}) {
        SCOPED_TRACE(budget);
        platform::SetWriteFaultAfter(budget);
        const int r = CopyTable(h_, "C");
        // The limit is lifted straight after the call, before anything else can write under it.
        platform::SetWriteFaultAfter(-1);
        EXPECT_EQ(r, -5);
        EXPECT_EQ(Files(), before);
    }
    // The failed copies leave the source handle working.
    EXPECT_EQ(Memo(2), std::string(900, 'm') + '\0');
}

}  // namespace
