// The DOCINFO record written and read by file version.
#include <cstring>
#include <vector>

#include "doc_fixture.h"
#include "doc_layout.h"
#include "docinfo.h"

using namespace docrecords;
using docfile_test::DocFileTest;

namespace {

// The fields a writer of some version laid down.
struct VersionCase {
    uint32_t version;
    // Number of view-kind counts in the record, 3 to 8 in the cases below; the first `kinds`
    // entries of `viewKinds` are written.
    int kinds;
    // Each flag tells whether the field is present. WriteLayout writes the present ones in this
    // order, with the current view between the option dword and the find number.
    bool documentWord, optionWord, optionDword, findNumber, password;
};

// Records are written either by DocInfoWrite or by hand in an older layout, and then read back
// through ReadBack with the version the layout belongs to.
class DocInfoTest : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        ASSERT_EQ(CreateSectionHeader("DOCINFO"), 0);
        ASSERT_EQ(DocOpenSectionStorage("DOCINFO"), 0);
    }
    // Opens a new record for writing; returns its id.
    uint32_t NewEntry() {
        uint32_t id = 0;
        EXPECT_EQ(DocAddDirEntry(&id, 0), 0);
        return id;
    }
    // Reads record `id` of a file of `version` over `info`.
    int ReadBack(uint32_t id, uint32_t version, DocInfo* info, uint32_t* length = nullptr) {
        EXPECT_EQ(DocOpenRecordStream(id), 0);
        uint32_t n = 0;
        uint16_t type = 0;
        EXPECT_EQ(DocReadRecordHeader(&n, &type), 0);
        EXPECT_EQ(type, docfile::kRecDocInfo);
        if (length) *length = n;
        // The record is read over what `info` already holds. Fields the version lacks can keep
        // their earlier values, which the tests use to tell "absent" from "read as zero".
        return DocInfoRead(n, version, info);
    }
    // A record laid out as a writer of c.version did; returns its id.
    uint32_t WriteLayout(const VersionCase& c, const DocInfo& full) {
        // The 14 are the seven counts and the lone 2 is the current view. With 3 kinds and no
        // optional field that is the path plus 14 + 6 + 2 = 22 bytes; with everything present it
        // is the path plus 42 and the password.
        const uint32_t length = DocStringSize(full.path) + 14 + 2u * c.kinds + (c.documentWord ? 2 : 0) +
                                (c.optionWord ? 2 : 0) + (c.optionDword ? 4 : 0) + 2 + (c.findNumber ? 2 : 0) +
                                (c.password ? full.passwordLength : 0);
        const uint32_t id = NewEntry();
        EXPECT_EQ(DocBeginRecord(length, docfile::kRecDocInfo), 0);
        EXPECT_EQ(DocWriteString(full.path), 0);
        // These seven words have a fixed order and no tags, so the list must follow the reader's
        // order exactly.
        for (uint16_t v : {full.tableCount, full.joinCount, full.viewCount, full.macroCount, full.connectionCount,
                           full.formatCount, full.findCount})
            EXPECT_EQ(DocWriteU16(v), 0);
        for (int i = 0; i < c.kinds; ++i) EXPECT_EQ(DocWriteU16(full.viewKinds[i]), 0);
        if (c.documentWord) {
            EXPECT_EQ(DocWriteU16(full.documentWord), 0);
        }
        if (c.optionWord) {
            EXPECT_EQ(DocWriteU16(full.optionWord), 0);
        }
        if (c.optionDword) {
            EXPECT_EQ(DocWriteU32(full.optionDword), 0);
        }
        EXPECT_EQ(DocWriteU16(full.currentView), 0);
        if (c.findNumber) {
            EXPECT_EQ(DocWriteU16(full.findNumber), 0);
        }
        // No length is written for the password. It comes last, and the reader can only take what
        // remains of the payload as its size, so an error in the record length would show up as a
        // wrong password length.
        if (c.password) {
            EXPECT_EQ(DocWriteBytes(full.password, full.passwordLength), 0);
        }
        return id;
    }
    // The view kinds hold 1 to 8, so entry k - 1 equals k. A test can thus see from one entry
    // whether the right number of kinds was read.
    static DocInfo Sample() {
        DocInfo info{};
        std::strcpy(info.path, "/home/ann/orders.vlm");
        info.tableCount = 3;
        info.joinCount = 2;
        info.viewCount = 5;
        info.macroCount = 1;
        info.connectionCount = 1;
        info.formatCount = 4;
        info.findCount = 6;
        for (int i = 0; i < 8; ++i) info.viewKinds[i] = static_cast<uint16_t>(i + 1);
        info.documentWord = 0x1234;
        info.optionWord = 0x1842;
        info.optionDword = 0x00010011;
        info.currentView = 2;
        info.findNumber = 3;
        // Bytes with no text meaning are enough here: the record carries the password as it is
        // held in memory.
        info.passwordLength = 5;
        std::memcpy(info.password, "\x91\x92\x93\x94\x95", 5);
        return info;
    }
};

TEST_F(DocInfoTest, CurrentRecordRoundTrips) {
    const DocInfo info = Sample();
    const uint32_t id = NewEntry();
    ASSERT_EQ(DocInfoWrite(info), 0);
    DocInfo back{};
    uint32_t length = 0;
    ASSERT_EQ(ReadBack(id, docfile::kVersionCurrent, &back, &length), 0);
    // The 42 are seven counts (14), eight kinds (16), document word, option word, option dword
    // (8), current view and find number (4). The 5 are the password.
    EXPECT_EQ(length, DocStringSize(info.path) + 5 + 42);
    EXPECT_EQ(DocInfoSize(info), length);
    EXPECT_EQ(DocCheckRecordComplete(), 0);
    // The whole structure is compared, including the bytes after the end of the path and the
    // password. This works because both sides start zeroed and the reader leaves nothing behind
    // there.
    EXPECT_EQ(std::memcmp(&back, &info, sizeof info), 0);
}

// Fields were added over the versions, and each case names the ones its version has. A reader that
// takes one field too many or too few shifts everything after it, which the checks on the later
// fields and on completeness reveal.
TEST_F(DocInfoTest, OlderRecordsHoldTheFieldsOfTheirVersion) {
    const std::vector<VersionCase> cases = {
        {0x80000005u, 3, false, false, false, false, false},
        {0x80000008u, 3, false, false, false, false, true},
        {0x80000010u, 4, false, true, false, false, true},
        {0x80000022u, 5, true, true, false, false, true},
        {0x80000031u, 7, true, true, false, false, true},
        {0x80000111u, 8, true, true, false, false, true},
        {0x80000112u, 8, true, true, true, false, true},
        {0x8000012Cu, 8, true, true, true, true, true},
    };
    const DocInfo full = Sample();
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        const uint32_t id = WriteLayout(c, full);
        DocInfo back{};
        // These marks must survive when the version has no such field. The find number and the
        // password length start at 0 instead and are expected to remain 0.
        back.optionWord = 0x7777;
        back.optionDword = 0x77777777;
        back.documentWord = 0x7777;
        ASSERT_EQ(ReadBack(id, c.version, &back), 0);
        EXPECT_EQ(DocCheckRecordComplete(), 0);
        EXPECT_STREQ(back.path, full.path);
        EXPECT_EQ(back.findCount, 6);
        // With 5 kinds, entry 4 must be 5 and entry 5 must still be 0.
        EXPECT_EQ(back.viewKinds[c.kinds - 1], c.kinds);
        // With 8 kinds there is no entry after the last one to look at.
        if (c.kinds < 8) {
            EXPECT_EQ(back.viewKinds[c.kinds], 0);
        }
        EXPECT_EQ(back.documentWord, c.documentWord ? 0x1234 : 0x7777);
        EXPECT_EQ(back.optionWord, c.optionWord ? 0x1842 : 0x7777);
        EXPECT_EQ(back.optionDword, c.optionDword ? 0x00010011u : 0x77777777u);
        EXPECT_EQ(back.currentView, 2);
        EXPECT_EQ(back.findNumber, c.findNumber ? 3 : 0);
        EXPECT_EQ(back.passwordLength, c.password ? 5 : 0);
    }
}

// The earliest files hold one block of fixed size, with the path at its start and ten words at
// kFixedBlockCountsAt.
TEST_F(DocInfoTest, FixedBlockOfTheEarliestFiles) {
    std::vector<uint8_t> block(kFixedBlockSize, 0);
    // Only the 10 characters are copied; the zeroed block supplies the terminator.
    std::memcpy(block.data(), "C:\\OLD.VLM", 10);
    const uint16_t counts[] = {2, 1, 4, 0, 0, 3, 1, 2, 1, 1};
    // The first seven words are the counts in their usual order and the last three are the view
    // kinds. Word 5 is thus the format count 3, and words 7 to 9 give the kinds 2, 1, 1.
    for (int i = 0; i < 10; ++i) bytes::Put16(&block[kFixedBlockCountsAt + 2 * i], counts[i]);
    const uint32_t id = NewEntry();
    ASSERT_EQ(DocBeginRecord(kFixedBlockSize, docfile::kRecDocInfo), 0);
    ASSERT_EQ(DocWriteBytes(block.data(), kFixedBlockSize), 0);
    DocInfo back{};
    // Version 0x80000004 selects the fixed block; the field-by-field cases above start at
    // 0x80000005.
    ASSERT_EQ(ReadBack(id, 0x80000004u, &back), 0);
    EXPECT_STREQ(back.path, "C:\\OLD.VLM");
    EXPECT_EQ(back.tableCount, 2);
    EXPECT_EQ(back.viewCount, 4);
    EXPECT_EQ(back.formatCount, 3);
    EXPECT_EQ(back.viewKinds[0], 2);
    EXPECT_EQ(back.viewKinds[2], 1);
    EXPECT_EQ(back.currentView, 4);  // the view count doubles as the current view
}

TEST_F(DocInfoTest, DamagedRecordsAreRefused) {
    struct Damaged {
        const char* name;
        uint16_t tables;
        // 5 + 16 = 21 bytes, one more than the password may have.
        uint32_t extraPassword;  // bytes beyond the 5 of the sample
    };
    const std::vector<Damaged> cases = {{"password over 20 bytes", 3, 16}, {"300 tables", 300, 0}};
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        DocInfo info = Sample();
        info.tableCount = c.tables;
        const uint32_t id = NewEntry();
        // The length includes the extra password bytes, so the record is consistent in itself. The
        // refusal must come from the limits on the fields and not from a payload that ends too
        // early.
        ASSERT_EQ(DocBeginRecord(DocInfoSize(info) + c.extraPassword, docfile::kRecDocInfo), 0);
        // Written field by field so that an over-long password can be laid down.
        ASSERT_EQ(DocWriteString(info.path), 0);
        for (uint16_t v : {info.tableCount, info.joinCount, info.viewCount, info.macroCount, info.connectionCount,
                           info.formatCount, info.findCount})
            ASSERT_EQ(DocWriteU16(v), 0);
        for (uint16_t v : info.viewKinds) ASSERT_EQ(DocWriteU16(v), 0);
        // Document word, option word and option dword are zero, then come current view 1 and find
        // number 0. The fields and their order have to match the current layout so that the
        // password starts where the reader expects it.
        ASSERT_EQ(DocWriteU16(0), 0);
        ASSERT_EQ(DocWriteU16(0), 0);
        ASSERT_EQ(DocWriteU32(0), 0);
        ASSERT_EQ(DocWriteU16(1), 0);
        ASSERT_EQ(DocWriteU16(0), 0);
        std::vector<uint8_t> password(5 + c.extraPassword, 0x90);
        ASSERT_EQ(DocWriteBytes(password.data(), static_cast<uint32_t>(password.size())), 0);
        DocInfo back{};
        EXPECT_EQ(ReadBack(id, docfile::kVersionCurrent, &back), -1);
    }
    // A fixed block shorter than its counts.
    const uint32_t id = NewEntry();
    ASSERT_EQ(DocBeginRecord(40, docfile::kRecDocInfo), 0);
    std::vector<uint8_t> cut(40, 0);
    ASSERT_EQ(DocWriteBytes(cut.data(), 40), 0);
    DocInfo back{};
    // The version must be one that uses the fixed block, or these 40 bytes would be taken for a
    // field-by-field record.
    EXPECT_EQ(ReadBack(id, 0x80000003u, &back), -1);
}

// The two readers answer alike for any preference number, so each rule is tried with its
// preference off and on.
uint32_t NoPreferences(int) { return 0; }
uint32_t AllPreferences(int) { return 1; }

// `optionIn` and `dwordIn` are the words as loaded and the `Out` fields what the rules must turn
// them into. Every case starts with find number 3.
struct RuleCase {
    const char* name;
    uint32_t version;
    DocInfoPreference preference;
    uint16_t optionIn;
    uint32_t dwordIn;
    uint16_t optionOut;
    uint32_t dwordOut;
    uint16_t findOut;
};

// The rules add up with age. At 0x80000035 with all preferences, option 0 becomes 0x44C0 and the
// dword gains bit 0x01; with none, 0x4000 is cleared and 0x0100 set. At 0x80000040 bit 0x4000
// stays and 0x0100 is added, giving 0x4100, and at 0x80000111 only the dword changes.
TEST_F(DocInfoTest, LoadRulesByVersion) {
    const std::vector<RuleCase> cases = {
        {"current, nothing changes", docfile::kVersionCurrent, &AllPreferences, 0x1800, 0x10, 0x1800, 0x10, 3},
        {"current, 0x0800 needs 0x1000", docfile::kVersionCurrent, &AllPreferences, 0x0800, 0x10, 0x0000, 0x10, 3},
        {"current, find dropped without 0x10", docfile::kVersionCurrent, &NoPreferences, 0, 0, 0, 0, 0},
        {"before 0x80000036, all preferences", 0x80000035u, &AllPreferences, 0x0000, 0x10, 0x44C0, 0x11, 0},
        {"before 0x80000036, none", 0x80000035u, &NoPreferences, 0x4000, 0x10, 0x0100, 0x11, 0},
        {"before 0x80000050 only", 0x80000040u, &NoPreferences, 0x4000, 0x10, 0x4100, 0x11, 0},
        {"before 0x80000112 only", 0x80000111u, &AllPreferences, 0, 0x10, 0, 0x11, 0},
        {"find number from 0x8000012C", 0x8000012Cu, &NoPreferences, 0, 0x10, 0, 0x10, 3},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        DocInfo info{};
        info.optionWord = c.optionIn;
        info.optionDword = c.dwordIn;
        // The 3 survives only in the cases that have both a version from 0x8000012C on and bit
        // 0x10 in the dword; otherwise it must become 0.
        info.findNumber = 3;
        DocInfoApplyLoadRules(&info, c.version, c.preference);
        EXPECT_EQ(info.optionWord, c.optionOut);
        EXPECT_EQ(info.optionDword, c.dwordOut);
        EXPECT_EQ(info.findNumber, c.findOut);
    }
}

// Holds the password length passed in the last call, not a number of calls; 0 means the hook was
// not called.
uint8_t upperCalls = 0;
void CountUpper(uint8_t* masked, uint8_t length) {
    upperCalls = length;
    // Flipping one bit in place leaves a trace that is easy to check: 0x91 becomes 0xB1.
    for (uint8_t i = 0; i < length; ++i) masked[i] ^= 0x20;
}

TEST_F(DocInfoTest, MixedCasePasswordsOfOldFilesAreUpperCased) {
    // The hook is global, so it is removed again at the end; otherwise later tests would read old
    // passwords through it.
    DocInfoSetPasswordUpperCaser(&CountUpper);
    // The two versions lie on either side of the limit: 0x80000014 is still converted, 0x80000015
    // is not.
    for (uint32_t version : {0x80000014u, 0x80000015u}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        upperCalls = 0;
        const DocInfo info = Sample();
        // Both versions share one layout of 4 kinds, option word and password, so only the version
        // number can cause a difference.
        const uint32_t id = WriteLayout({version, 4, false, true, false, false, true}, info);
        DocInfo back{};
        ASSERT_EQ(ReadBack(id, version, &back), 0);
        ASSERT_EQ(back.passwordLength, 5);
        const bool upper = version == 0x80000014u;
        EXPECT_EQ(upperCalls, upper ? 5 : 0);
        EXPECT_EQ(back.password[0], upper ? (0x91 ^ 0x20) : 0x91);
    }
    DocInfoSetPasswordUpperCaser(nullptr);
}

}  // namespace

namespace {

// The result says whether the stored path differs from the real one, compared with case. With
// option bit 0x1000 the stored path is handed out and the result is false even when the file lies
// elsewhere.
TEST(DocInfoPath, TheStoredPathOrWhetherItDiffers) {
    struct Case {
        const char* name;
        uint16_t option;
        const char* stored;
        const char* real;
        const char* path;
        bool differs;
    };
    const std::vector<Case> cases = {
        {"same place", 0, "/data/Orders.vlm", "/data/Orders.vlm", "/data/Orders.vlm", false},
        {"moved", 0, "/data/Orders.vlm", "/home/ann/Orders.vlm", "/home/ann/Orders.vlm", true},
        {"case counts", 0, "/data/orders.vlm", "/data/Orders.vlm", "/data/Orders.vlm", true},
        {"stored path kept", 0x1000, "/data/Orders.vlm", "/home/ann/Orders.vlm", "/data/Orders.vlm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocInfo info{};
        std::strcpy(info.path, c.stored);
        info.optionWord = c.option;
        char path[260] = {};
        EXPECT_EQ(DocInfoApplyPathRule(info, c.real, path, sizeof path), c.differs);
        EXPECT_STREQ(path, c.path);
    }
    DocInfo info{};
    std::strcpy(info.path, "/a/long/stored/path.vlm");
    info.optionWord = 0x1000;
    // Eight bytes hold seven characters and the terminator, so the stored path must be cut to
    // "/a/long" and still be ended.
    char small[8];
    DocInfoApplyPathRule(info, "/x", small, sizeof small);
    EXPECT_STREQ(small, "/a/long");
}

}  // namespace
