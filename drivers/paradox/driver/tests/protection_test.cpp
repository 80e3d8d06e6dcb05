// Giving a table a Paradox password, changing and removing it: the table,
// its primary and secondary indexes and its memo file are re-encoded
// together; pxlib still reads every record and memo value, our open needs
// the new password, removing it restores the original bytes, and write
// faults leave the family as it was.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}


#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "byte_order.h"
#include "platform/file_fault.h"
#include "px_driver_state.h"
#include "px_fixture.h"
#include "px_format.h"
#include "px_password.h"
#include "px_protection.h"
#include "px_status.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"

using namespace lqpdx;

namespace {

// The widths add up to 36 bytes, the record size that Stored builds; the two must change together.
const std::vector<KeyedField> kFields = {{"ID", pxfLong, 4}, {"NAME", pxfAlpha, 12}, {"NOTE", pxfMemoBLOb, 20}};

// Builds one raw record: the ID at byte 0, the name at byte 4, and the last 20 bytes left zero for
// the memo field. Names repeat after 50 records, so IDs 1 and 51 both get name37 and the NAME
// index has to cope with duplicates.
std::string Stored(int i) {
    std::string s(36, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    PutLongField(i, p);
    PutTextField("name" + std::to_string((i * 37) % 50), 12, p + 4);
    return s;
}

// The length varies with the number. Only odd records get a note, so it ends in 30 or 90 plus
// signs: note 3 has 13 + 90 = 103 characters.
std::string NoteOf(int i) { return "the note of " + std::to_string(i) + std::string(static_cast<size_t>(i % 4) * 30, '+'); }

// Builds the key description that Index takes: a 14-byte head, one 20-byte entry and a 12-byte
// part behind it. The 34 written into the entry is 14 + 20, the offset of that last part, so it
// must follow any change of the sizes.
std::vector<uint8_t> NameKeyList() {
    std::vector<uint8_t> list(14 + 20 + 12, 0);
    bytes::Put32(list.data() + 10, 1);
    bytes::Put32(list.data() + 14, 34);
    bytes::Put32(list.data() + 30, 1);
    list[34] = 21;
    bytes::Put16(list.data() + 36, 1);
    return list;
}

// Gives each test an unprotected table with a primary key, a memo file and an index on NAME, plus
// its records as pxlib read them before any encoding. The tests then encode the files on disk and
// compare against that state. The table is left closed, since encoding is refused while it is
// open.
class PxProtection : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> records;
        std::vector<PxlibBlob> blobs;
        for (int i = 1; i <= 120; ++i) {
            records.push_back(Stored(i));
            // The record was just added, so size() - 1 is its zero-based position: ID 1 is record
            // 0.
            if (i % 2) blobs.push_back(PxlibBlob{records.size() - 1, 2, NoteOf(i)});
        }
        ASSERT_TRUE(WriteKeyedTableWithBlobs(stem_, kFields, 1, records, blobs, true));
        // A maintained secondary index on NAME beside the table.
        ASSERT_EQ(Open(), 0);
        // ByName sets the same flag before it asks for this index again.
        AsPx(h_)->caseInsensitive = false;
        int32_t slot = 0;
        ASSERT_EQ(Index(h_, NameKeyList().data(), &slot, 1, nullptr), 0);
        Close();
        ASSERT_TRUE(PxlibRecords(stem_ + ".DB", &plain_));
    }
    void TearDown() override {
        // Comes first, so that a fault left on by a failed test cannot disturb the close.
        platform::SetWriteFaultAfter(-1);
        Close();
        PxGivePassword(nullptr);
        PxResetDriverForTests();
    }
    int Open() {
        SlotWord block[2] = {kOpenNoCompanion, 0};
        return OpenTable(0, (stem_ + ".DB").c_str(), &h_, block, nullptr);
    }
    // May be called repeatedly: the handle is cleared after the close, so TearDown can run it
    // after a test that has already closed the table.
    void Close() {
        if (h_) CloseTable(h_);
        h_ = nullptr;
    }
    // Reads the protection word from a file's header, at an offset that itself depends on the
    // header. A file too short for that counts as unprotected instead of being read past its end.
    uint32_t Protection(const std::string& name) {
        const std::vector<uint8_t> f = folder_.Read(name);
        return f.size() < hdr::kRefreshSize ? 0 : bytes::Get32(f.data() + PxProtectionOffset(f.data()));
    }
    std::set<std::string> Files() const { return folder_.Names(); }
    // Every record in the order of the NAME index, as ids.
    std::vector<int> ByName() {
        int32_t slot = 0;
        AsPx(h_)->caseInsensitive = false;
        EXPECT_EQ(Index(h_, NameKeyList().data(), &slot, 0, nullptr), 0);
        std::vector<uint8_t> space(200 * 200);
        // Room for more than the 120 records, so a single read returns them all.
        int32_t count = 200;
        EXPECT_EQ(ReadFirst(h_, slot, &count, static_cast<SlotWord>(space.size()), reinterpret_cast<RecordBuffer*>(space.data())), 0);
        std::vector<int> ids;
        const uint8_t* p = space.data();
        for (int32_t i = 0; i < count; ++i) {
            double id;
            std::memcpy(&id, p + bytes::Get32(p + 8), 8);
            ids.push_back(static_cast<int>(id));
            p += bytes::Get32(p);
        }
        return ids;
    }

    PxTempFolder folder_;
    // Must stay below folder_, because members are initialised in the order of their declaration
    // and this one uses the folder.
    std::string stem_ = folder_.File("T");
    std::vector<std::string> plain_;
    TableHandle* h_ = nullptr;
};

TEST_F(PxProtection, TheWholeFamilyIsEncodedAndPxlibStillReadsIt) {
    const std::vector<uint8_t> db = folder_.Read("T.DB"), mb = folder_.Read("T.MB"), x = folder_.Read("T.X02");
    EXPECT_EQ(PxEncryptTable(stem_ + ".DB", ""), -4);
    ASSERT_EQ(PxEncryptTable(stem_ + ".DB", "Secret"), 0);
    for (const char* name : {"T.DB", "T.PX", "T.X02", "T.Y02"}) EXPECT_NE(Protection(name), 0u) << name;
    // The memo file is compared by its bytes, not by a protection word like the four files above.
    EXPECT_NE(folder_.Read("T.MB"), mb);
    EXPECT_EQ(PxEncryptTable(stem_ + ".DB", "Other"), -14);
    std::vector<std::string> peer;
    ASSERT_TRUE(PxlibRecords(stem_ + ".DB", &peer));
    EXPECT_EQ(peer, plain_);
    std::string note;
    // Record position 2 is ID 3, and the memo field starts at byte 16, after 4 bytes of ID and 12
    // of name.
    ASSERT_TRUE(PxlibBlobValue(stem_, 2, 16, 20, &note));
    EXPECT_EQ(note, NoteOf(3));
    EXPECT_EQ(Files(), (std::set<std::string>{"T.DB", "T.PX", "T.MB", "T.X02", "T.Y02"}));

    // Taking the password away gives back the bytes it had.
    EXPECT_EQ(PxChangeTablePassword(stem_ + ".DB", "wrong", ""), kPxWrongPassword);
    ASSERT_EQ(PxChangeTablePassword(stem_ + ".DB", "Secret", ""), 0);
    EXPECT_EQ(folder_.Read("T.DB"), db);
    EXPECT_EQ(folder_.Read("T.MB"), mb);
    EXPECT_EQ(folder_.Read("T.X02"), x);
}

TEST_F(PxProtection, OnlyTheNewPasswordOpensAndTheIndexStillServes) {
    ASSERT_EQ(Open(), 0);
    const std::vector<int> order = ByName();
    ASSERT_EQ(order.size(), 120u);
    EXPECT_EQ(PxEncryptTable(stem_ + ".DB", "Secret"), kErrSharing);  // open here
    Close();
    ASSERT_EQ(PxEncryptTable(stem_ + ".DB", "Secret"), 0);
    ASSERT_EQ(PxChangeTablePassword(stem_ + ".DB", "Secret", "Newer"), 0);
    PxGivePassword("Secret");
    EXPECT_NE(Open(), 0);
    // Drops whatever the refused open left here, so that Close does not act on it.
    h_ = nullptr;
    PxGivePassword("Newer");
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(ByName(), order);
    std::vector<uint8_t> buffer(256);
    uint32_t capacity = static_cast<uint32_t>(buffer.size()), length = 0;
    uint8_t reference[16] = {};
    std::vector<uint8_t> id(4);
    PutLongField(5, id.data());
    ASSERT_EQ(ReadMemo(h_, id.data(), 2, reference, &capacity, buffer.data(), &length, nullptr), 0);
    // The text ends at the first zero byte or at the reported length, whichever comes first.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), strnlen(reinterpret_cast<const char*>(buffer.data()), length)), NoteOf(5));
}

TEST_F(PxProtection, WriteFaultsLeaveTheFamilyAsItWas) {
    const std::set<std::string> files = Files();
    std::vector<std::vector<uint8_t>> before;
    for (const std::string& name : files) before.push_back(folder_.Read(name));
    // The growing limits make the run fail at different points. Each round relies on the one
    // before having left the family unchanged.
    for (const int64_t limit : {0, 3000, 9000, 14000, 20000}) {
        platform::SetWriteFaultAfter(limit);
        EXPECT_NE(PxEncryptTable(stem_ + ".DB", "Secret"), 0) << limit;
        platform::SetWriteFaultAfter(-1);
        EXPECT_EQ(Files(), files) << limit;
        size_t i = 0;
        // The set iterates in sorted order both times, so the counter pairs each file with its own
        // saved bytes.
        for (const std::string& name : files) EXPECT_EQ(folder_.Read(name), before[i++]) << name << " " << limit;
    }
}

}  // namespace
