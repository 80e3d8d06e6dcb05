// Header reading, descriptors, block heads, index entries and the probe.
#include <gtest/gtest.h>

#include "byte_order.h"
#include "px_create.h"
#include "px_files.h"
#include "px_fixture.h"
#include "px_format.h"
#include "px_status.h"

using namespace lqpdx;

namespace {

// A minimal header image: fixed part, descriptors and names.
std::vector<uint8_t> Header(uint8_t version, std::vector<std::pair<uint8_t, uint8_t>> fields, uint16_t recordSize,
                            std::vector<std::string> names = {}) {
    // Bytes not set below stay zero, and the buffer is exactly as long as the header size stored
    // at 2.
    std::vector<uint8_t> h(2048, 0);
    bytes::Put16(&h[0], recordSize);
    bytes::Put16(&h[2], 2048);
    h[hdr::kKind] = kKindUnkeyed;
    h[hdr::kBlockSize] = 2;
    h[hdr::kFieldCount] = static_cast<uint8_t>(fields.size());
    h[hdr::kVersion] = version;
    // Descriptors start at 88, or at 88 + 32 = 120 once the extension of version 5 and above comes
    // between.
    size_t at = 88;
    if (version >= 5) {
        bytes::Put16(&h[hdr::kExtLength], 32);
        at = 120;
    }
    for (auto [type, size] : fields) {
        h[at++] = type;
        h[at++] = size;
    }
    // Skips from the end of the descriptors to the names. Two fields in version 5 end at 124, so
    // the names start at 124 + 4 + 8 + 79 = 215.
    at += 4 + 4 * fields.size() + 79;
    if (names.empty())
        for (size_t i = 0; i < fields.size(); ++i) names.push_back("F" + std::to_string(i));
    for (const std::string& n : names) {
        std::copy(n.begin(), n.end(), h.begin() + static_cast<long>(at));
        // The extra byte is left zero by the fill and ends the name.
        at += n.size() + 1;
    }
    return h;
}

}  // namespace

TEST(PxFormat, DescriptorsAndWidths) {
    PxHeader h;
    // A BCD field takes 17 bytes whatever its size byte says.
    std::vector<uint8_t> v4 = Header(4, {{kTypeBcd, 2}, {kTypeShort, 2}}, 19);
    ASSERT_EQ(PxParseHeader(v4.data(), v4.size(), &h), 0);
    EXPECT_EQ(PxDescriptorOffset(v4.data()), 88u);
    EXPECT_EQ(h.fields[0].width, 17);
    // The second field starts where the 17 bytes of the first end, and 17 + 2 makes the record
    // size of 19 given above.
    EXPECT_EQ(h.fields[1].offset, 17);
    std::vector<uint8_t> v5 = Header(5, {{kTypeAlpha, 3}, {kTypeNumber, 8}}, 11);
    ASSERT_EQ(PxParseHeader(v5.data(), v5.size(), &h), 0);
    EXPECT_EQ(PxDescriptorOffset(v5.data()), 120u);
    EXPECT_EQ(h.fields[1].name, "F1");
    // Zero counters and links read as 1.
    EXPECT_EQ(h.blocksInUse, 1);
    EXPECT_EQ(h.totalBlocks, 1);
    EXPECT_EQ(h.firstBlock, 1);
    EXPECT_EQ(h.lastBlock, 1);
    // An unknown type opens; only its lookup fails.
    std::vector<uint8_t> unknown = Header(5, {{kTypeAlpha, 3}, {99, 4}}, 7);
    // The unknown type takes its width from its size byte, so 3 + 4 still agrees with the record
    // size of 7.
    ASSERT_EQ(PxParseHeader(unknown.data(), unknown.size(), &h), 0);
    const PxField* f;
    EXPECT_EQ(PxLookupField(h, 0, &f), 0);
    EXPECT_EQ(PxLookupField(h, 1, &f), kPxFailed);
    EXPECT_EQ(PxLastDetail(), 1003);
}

// Each case spoils one sound version 9 header in one way and must be refused with a status, with
// no read past the bytes given.
TEST(PxFormat, BadHeadersGiveAStatus) {
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    std::vector<Case> cases;
    const std::vector<uint8_t> good = Header(9, {{kTypeAlpha, 10}, {kTypeLong, 4}}, 14);
    // 60 bytes end inside the 88-byte fixed part; the 100 bytes of the next case hold that part
    // whole but cut the extension, which runs to 120.
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 60)});
    cases.push_back({"truncated extension", std::vector<uint8_t>(good.begin(), good.begin() + 100)});
    auto patched = [&](const char* what, size_t at, uint8_t v) {
        // Works on a fresh copy, so damage does not add up from case to case.
        std::vector<uint8_t> b = good;
        b[at] = v;
        cases.push_back({what, b});
    };
    patched("block size 0", hdr::kBlockSize, 0);
    patched("block size 65 KB", hdr::kBlockSize, 65);
    patched("record size disagrees", hdr::kRecordSize, 15);
    patched("no fields", hdr::kFieldCount, 0);
    // Only the stored header size shrinks, the buffer stays 2048 bytes: the reader has to respect
    // the header's own limit. The descriptors take bytes 120 to 123, so 122 cuts the second one,
    // and 130 ends before the names at 215.
    for (auto [what, size] : {std::pair{"descriptors past the header", 122}, std::pair{"names past the header", 130}}) {
        std::vector<uint8_t> b = good;
        bytes::Put16(&b[hdr::kHeaderSize], static_cast<uint32_t>(size));
        cases.push_back({what, b});
    }
    patched("kind", hdr::kKind, 9);
    // This is the high byte of the record size: 0x200E is 8206 bytes, against a block of 2 KB.
    patched("record larger than a block", hdr::kRecordSize + 1, 0x20);
    std::vector<uint8_t> longName = Header(9, {{kTypeAlpha, 10}}, 10, {std::string(26, 'n')});
    std::vector<uint8_t> unterminated = good;
    // The names start at 215, so no zero is left to end them before the header does.
    std::fill(unterminated.begin() + 200, unterminated.end(), 'z');
    cases.push_back({"names past the header", unterminated});
    for (const Case& c : cases) {
        PxHeader h;
        EXPECT_EQ(PxParseHeader(c.bytes.data(), c.bytes.size(), &h), kPxBadFile) << c.what;
    }
    PxHeader h;
    EXPECT_EQ(PxParseHeader(longName.data(), longName.size(), &h), kPxBadName);  // a name of 26 characters
    // The undamaged header still parses, so the refusals above come from the damage alone.
    EXPECT_EQ(PxParseHeader(good.data(), good.size(), &h), 0);
}

TEST(PxFormat, IndexEntries) {
    PxHeader h;
    // Both layouts fill 14 bytes: the old one is a 10-byte key and two words, the new one an
    // 8-byte key and three words.
    h.recordSize = 14;
    h.blockSizeK = 1;
    h.headerSize = 171;  // old entries: key, child, count
    uint8_t block[1024] = {};
    const uint8_t key[10] = {'k', 'e', 'y'};
    PxWriteIndexEntry(h, key, 7, 42, block + kBlockHeaderSize);
    PxIndexEntry e;
    ASSERT_EQ(PxReadIndexEntry(block, sizeof block, h, 0, &e), 0);
    EXPECT_EQ(e.keyLength, 10);
    EXPECT_EQ(e.child, 7);
    EXPECT_EQ(e.count, 42u);
    h.headerSize = 2048;  // new entries: the third word extends the count
    // 70000 does not fit in 16 bits: it is 1 x 65536 + 4464, so it reads back whole only if the
    // third word is used.
    PxWriteIndexEntry(h, key, 9, 70000, block + kBlockHeaderSize);
    ASSERT_EQ(PxReadIndexEntry(block, sizeof block, h, 0, &e), 0);
    EXPECT_EQ(e.keyLength, 8);
    EXPECT_EQ(e.child, 9);
    EXPECT_EQ(e.count, 70000u);
    EXPECT_EQ(block[kBlockHeaderSize + 8], 0x80);  // key-order child number
    // Entry 73 would start at 6 + 73 x 14 = 1028, past the 1024 bytes of the block.
    EXPECT_EQ(PxReadIndexEntry(block, sizeof block, h, 73, &e), kPxBadFile);
    // The argument is the offset of the last record, not a length: -14 means an empty block, and
    // 28 means 28 / 14 + 1 = 3 records. An offset that is no multiple of the record size gives -1.
    EXPECT_EQ(PxBlockRecordCount(-14, h), 0);
    EXPECT_EQ(PxBlockRecordCount(28, h), 3);
    EXPECT_EQ(PxBlockRecordCount(27, h), -1);
    EXPECT_EQ(PxBlockRecordCount(14 * 80, h), -1);  // more than a block holds
}

TEST(PxFormat, Probe) {
    PxTempFolder folder;
    PxCreateRequest r;
    r.kindWord = kKindKeyed;
    r.path = folder.File("T.DB");
    r.count = 1;
    r.fields = {{"A", "A10"}};
    r.keyList = {1};
    ASSERT_EQ(PxCreateTableFile(r), 0);
    // The probe is given the path without its extension and finds T.DB itself.
    EXPECT_EQ(PxProbeTableFile(folder.File("T")), kProbeKeyed | kProbeMiddle);
    std::vector<uint8_t> f = folder.Read("T.DB");
    f[hdr::kWriteProtected] = 1;
    bytes::Put32(&f[hdr::kNewProtection], 0x12345678);
    folder.Write("T.DB", f);
    // A plain number here ties the test to the flags' values, which the named flags in the other
    // checks do not.
    EXPECT_EQ(PxProbeTableFile(folder.File("T")), 43);
    f[hdr::kVersion] = 12;
    f[hdr::kKind] = kKindUnkeyed;
    // Clearing the write protection drops its flag, while the protection word set earlier stays
    // and still reports the table as encrypted.
    f[hdr::kWriteProtected] = 0;
    folder.Write("T.DB", f);
    EXPECT_EQ(PxProbeTableFile(folder.File("T")), kProbeUnkeyed | kProbeNew | kProbeEncrypted);
    f[hdr::kVersion] = 4;
    // Version 4 keeps its protection at the old place. The word at the new place is still
    // 0x12345678 and must be ignored.
    std::fill(f.begin() + hdr::kOldProtection, f.begin() + hdr::kOldProtection + 4, 0);
    folder.Write("T.DB", f);
    EXPECT_EQ(PxProbeTableFile(folder.File("T")), kProbeUnkeyed | kProbeOld);  // protection at 37 is zero
    f[hdr::kKind] = kKindPrimaryIndex;
    folder.Write("T.DB", f);
    EXPECT_EQ(PxProbeTableFile(folder.File("T")), kPxBadFile);
    EXPECT_EQ(PxLastDetail(), 1354);
    // The kind is still that of an index, yet the detail is 1353 and not 1354: the length is
    // judged before the kind.
    folder.Write("T.DB", std::vector<uint8_t>(f.begin(), f.begin() + 95));
    EXPECT_EQ(PxProbeTableFile(folder.File("T")), kPxBadFile);
    EXPECT_EQ(PxLastDetail(), 1353);
    EXPECT_EQ(PxProbeTableFile(folder.File("none")), kPxNotFound);
}

// A primary index of version 5 and above has no header extension: its bytes
// from 88 on are descriptors and the file name, never a protection word.
TEST(PxFormat, IndexHeadersKeepTheirProtectionAt37) {
    PxTempFolder folder;
    PxCreateRequest r;
    r.kindWord = kKindKeyed;
    r.path = folder.File("T.DB");
    r.count = 1;
    r.fields = {{"A", "A10"}};
    r.keyList = {1};
    ASSERT_EQ(PxCreateTableFile(r), 0);
    PxFileContext* table = nullptr;
    ASSERT_EQ(PxOpenContext(r.path, PxOpenOptions{}, &table), 0);
    PxCreateRequest index;
    index.source = 1;
    index.kindWord = kKindPrimaryIndex;
    index.path = folder.File("T.PX");
    index.count = 1;
    // The request points into the open table's header, so the table is closed only after both
    // indexes are made.
    index.table = &table->h;
    ASSERT_EQ(PxCreateTableFile(index), 0);
    // The same request is used again with only path and password changed, so the two files can be
    // compared byte for byte.
    index.path = folder.File("P.PX");
    index.password = "secret";
    ASSERT_EQ(PxCreateTableFile(index), 0);
    PxCloseContext(table);

    const std::vector<uint8_t> plain = folder.Read("T.PX");
    // Guards the test itself: if these bytes were zero, a reader looking in the wrong place would
    // also find no protection, and the checks below would prove nothing.
    ASSERT_NE(bytes::Get32(&plain[hdr::kNewProtection]), 0u);  // the file name's bytes
    EXPECT_EQ(PxProtectionOffset(plain.data()), hdr::kOldProtection);
    PxHeader h;
    ASSERT_EQ(PxParseHeader(plain.data(), plain.size(), &h), 0);
    EXPECT_EQ(h.protection, 0u);
    const std::vector<uint8_t> secret = folder.Read("P.PX");
    ASSERT_EQ(PxParseHeader(secret.data(), secret.size(), &h), 0);
    EXPECT_NE(h.protection, 0u);
    // The descriptor stays as in the plain index; the name area holds each
    // file's own name, without its folders.
    EXPECT_EQ(std::vector<uint8_t>(secret.begin() + 88, secret.begin() + 94),
              std::vector<uint8_t>(plain.begin() + 88, plain.begin() + 94));
    // With one field the name starts at 88 + 2 + 4 = 94. It is readable in the index with a
    // password too.
    EXPECT_STREQ(reinterpret_cast<const char*>(&secret[94]), "P.PX");
    EXPECT_STREQ(reinterpret_cast<const char*>(&plain[94]), "T.PX");
}
