// Round trips through pxlib: tables it writes are walked block by block
// through our cache, tables we create and fill are read by it, and its
// protected tables are recognised.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "byte_order.h"
#include "px_cache.h"
#include "px_cipher.h"
#include "px_create.h"
#include "px_files.h"
#include "px_fixture.h"
#include "px_status.h"
#include "px_values.h"
#include "pxlib_peer.h"

using namespace lqpdx;

namespace {

// Every field type pxlib writes, with the widths it gives them.
const std::vector<PeerField> kAllTypes = {
    {"Name", pxfAlpha, 12}, {"Day", pxfDate, 4}, {"Small", pxfShort, 2}, {"Big", pxfLong, 4},
    {"Money", pxfCurrency, 8}, {"Num", pxfNumber, 8}, {"Flag", pxfLogical, 1}, {"Clock", pxfTime, 4},
    {"Stamp", pxfTimestamp, 8}, {"Counter", pxfAutoInc, 4}, {"Dec", pxfBCD, 17, 2}, {"Raw", pxfBytes, 6},
};

// Record i of the all-types table, encoded by our value helpers.
std::string AllTypesRecord(int i) {
    // The widths follow kAllTypes in order and add up to 78. The literal offsets below are their
    // running sums (Day at 12, Small at 16, up to Raw at 72), so widening or inserting a field
    // there shifts every later offset here.
    std::string r(12 + 4 + 2 + 4 + 8 + 8 + 1 + 4 + 8 + 4 + 17 + 6, '\0');
    auto* p = reinterpret_cast<uint8_t*>(r.data());
    PutTextField("row " + std::to_string(i), 12, p);
    PutKeyInt32(730000 + i, p + 12);
    // Signs alternate and zero never occurs: row 0 gives 1, row 1 gives -2, row 2 gives 3.
    PutShortField(i % 2 ? -i - 1 : i + 1, p + 16);
    // Over 250 rows this runs from -50000 to 199000 and is 0 at row 50; Money likewise goes from
    // negative through 0 at row 12.
    PutLongField(i * 1000 - 50000, p + 18);
    PutNumberField(i * 0.25 - 3, p + 22);
    PutNumberField(i * 100.5, p + 30);
    PutLogicalField(i % 3 == 0, p + 38);
    // Row 249 reaches 15,189,001 milliseconds, still inside the 86,400,000 of one day.
    PutTimeField(i * 61000 + 1, p + 39);
    // A timestamp is stored as an eight-byte double, so the number helper writes it; each row is
    // 1000 ms, one second, later.
    PutNumberField(6.3e13 + i * 1000.0, p + 43);
    PutKeyInt32(i + 1, p + 51);
    // BCD: +i.50 with two decimals (sign bit and decimal count, then nibbles).
    uint8_t* bcd = p + 55;
    bcd[0] = 0xC2;
    // Two digits share a byte, tens in the high nibble: row 37 gives 0x37, which with the 0x50
    // after it reads 37.50. Hundreds are dropped, so row 148 holds 48.50.
    bcd[15] = static_cast<uint8_t>(((i / 10) % 10) << 4 | (i % 10));
    bcd[16] = 0x50;
    // Row 0 holds 1 to 6 and row 249 holds 250 to 255. Row 250 would be the first whose last byte
    // wraps to zero.
    for (int k = 0; k < 6; ++k) p[72 + k] = static_cast<uint8_t>(i + k + 1);
    return r;
}

// Our reading of one value, as text in pxlib's style.
std::string OurValueText(char type, int length, const uint8_t* p) {
    // This text stays when a getter reports a blank or the type has no case. Results are compared
    // with PeerValueText character by character, so the marker and the formats below have to stay
    // equal to what that function gives.
    char text[128] = "<blank>";
    int32_t l = 0;
    bool b = false;
    std::string s;
    bool blank = false;
    switch (type) {
        // The text getter has no blank result of its own, so an empty string counts as blank.
        case pxfAlpha: s = GetTextField(p, static_cast<size_t>(length)); if (!s.empty()) std::snprintf(text, sizeof text, "%s", s.c_str()); break;
        case pxfDate: if (GetLongField(p, &l)) std::snprintf(text, sizeof text, "%d", l); break;
        case pxfLong: if (GetLongField(p, &l)) std::snprintf(text, sizeof text, "%d", l); break;
        case pxfTime: if (GetTimeField(p, &l)) std::snprintf(text, sizeof text, "%d", l); break;
        case pxfAutoInc: if (GetAutoIncField(p, &l)) std::snprintf(text, sizeof text, "%d", l); break;
        // This getter returns the value itself and reports a blank through the flag, as
        // GetNumberField does; the getters above that fill l answer false instead.
        case pxfShort: l = GetShortField(p, &blank); if (!blank) std::snprintf(text, sizeof text, "%d", l); break;
        case pxfNumber: case pxfCurrency: {
            const double d = GetNumberField(p, &blank);
            // Seventeen significant digits tell any two different doubles apart, so rounding in
            // the text cannot hide a difference.
            if (!blank) std::snprintf(text, sizeof text, "%.17g", d);
            break;
        }
        case pxfTimestamp: {
            double d = 0;
            if (GetTimestampField(p, &d)) std::snprintf(text, sizeof text, "%.17g", d);
            break;
        }
        case pxfLogical: if (GetLogicalField(p, &b)) std::snprintf(text, sizeof text, "%d", b ? 1 : 0); break;
        case pxfBCD: if (GetBcdField(p, &s)) std::snprintf(text, sizeof text, "%s", s.c_str()); break;
        // Only the length goes into the text. The contents of a bytes field are covered where
        // whole records are compared.
        case pxfBytes: if (GetBytesField(p, static_cast<size_t>(length), &s)) std::snprintf(text, sizeof text, "%d bytes", length); break;
        default: break;
    }
    return text;
}

// Returns the records in chain order, each as its raw bytes. A failed open gives an empty vector,
// so callers have to compare the count or the contents. The options carry no password, and the
// tests of protected tables still expect plain records from here.
std::vector<std::string> OurRecords(const std::string& path, int* status = nullptr) {
    std::vector<std::string> rows;
    PxOpenOptions options;
    options.readOnly = true;
    options.cacheSize = 3;
    PxFileContext* ctx = nullptr;
    const int opened = PxOpenContext(path, options, &ctx);
    if (status) *status = opened;
    if (opened != 0) return rows;
    // The callback captures nothing, so the target vector and the record size reach it through the
    // user pointer.
    struct Sink { std::vector<std::string>* rows; int size; } sink{&rows, ctx->RecordSize()};
    // A failed expectation lets the function go on to close the context; the ASSERT forms cannot
    // be used in a function that returns a value.
    EXPECT_EQ(PxWalkChain(
                  ctx, [](const uint8_t* rec, void* user) {
                      auto* s = static_cast<Sink*>(user);
                      // The length is passed explicitly because records contain zero bytes, where
                      // a plain C string would end.
                      s->rows->emplace_back(reinterpret_cast<const char*>(rec), static_cast<size_t>(s->size));
                  },
                  &sink),
              0);
    PxCloseContext(ctx);
    return rows;
}

}  // namespace

TEST(PxPeer, PxlibTablesWalkedThroughOurCache) {
    PxTempFolder folder;
    std::vector<std::string> records;
    for (int i = 0; i < 250; ++i) records.push_back(AllTypesRecord(i));
    const std::string path = folder.File("PEER.DB");
    ASSERT_TRUE(PeerWriteTable(path, kAllTypes, records));
    const std::vector<std::string> ours = OurRecords(path);
    // This must stop the test on a mismatch, since the value loop below indexes ours up to row
    // 222.
    ASSERT_EQ(ours.size(), records.size());
    std::vector<PeerField> fields;
    std::vector<std::string> theirs;
    ASSERT_TRUE(PeerReadTable(path, &fields, &theirs));
    ASSERT_EQ(theirs, ours);  // the same bytes block by block

    // The header as we read it: names, types, widths.
    PxOpenOptions options;
    PxFileContext* ctx = nullptr;
    ASSERT_EQ(PxOpenContext(path, options, &ctx), 0);
    ASSERT_EQ(ctx->h.fields.size(), kAllTypes.size());
    for (size_t f = 0; f < kAllTypes.size(); ++f) {
        EXPECT_EQ(ctx->h.fields[f].name, kAllTypes[f].name);
        EXPECT_EQ(ctx->h.fields[f].type, static_cast<uint8_t>(kAllTypes[f].type));
        EXPECT_EQ(ctx->h.fields[f].width, kAllTypes[f].length);
    }
    // Every value: pxlib's decoding and ours agree.
    for (int i = 0; i < 250; i += 37) {
        // The step of 37 picks rows 0, 37, 74, 111, 148, 185 and 222, odd and even ones; with 12
        // fields that makes 84 comparisons.
        for (size_t f = 0; f < kAllTypes.size(); ++f) {
            const PxField& field = ctx->h.fields[f];
            // Both decoders get this same slice, cut with the offset and width from our header, so
            // the check compares decoding alone.
            const std::string value = ours[i].substr(static_cast<size_t>(field.offset), static_cast<size_t>(field.width));
            EXPECT_EQ(OurValueText(kAllTypes[f].type, field.width, reinterpret_cast<const uint8_t*>(value.data())),
                      PeerValueText(path, kAllTypes[f].type, field.width, kAllTypes[f].decimals, value))
                << "row " << i << " field " << kAllTypes[f].name;
        }
    }
    ctx->readOnly = true;
    PxCloseContext(ctx);
}

TEST(PxPeer, TablesWeCreateAreReadByPxlib) {
    for (bool newForm : {true, false}) {
        PxTempFolder folder;
        const std::string path = folder.File("OURS.DB");
        PxCreateRequest r;
        r.kindWord = kKindUnkeyed;
        r.path = path;
        r.fields = {{"Name", "A20"}, {"Amount", "N"}, {"Day", "D"}, {"Small", "S"}, {"Id", "I"}, {"Ok", "L"},
                    {"Clock", "T"}, {"Money", "$"}};
        r.count = static_cast<int>(r.fields.size());
        r.newForm = newForm;
        ASSERT_EQ(PxCreateTableFile(r), 0);
        PxOpenOptions options;
        options.cacheSize = 3;
        PxFileContext* ctx = nullptr;
        ASSERT_EQ(PxOpenContext(path, options, &ctx), 0);
        std::vector<std::string> written;
        for (int i = 0; i < 300; ++i) {
            // The eight fields take 51 bytes: Name at 0, Amount at 20, Day at 28, Small at 32, Id
            // at 34, Ok at 38, Clock at 39 and Money at 43. The offsets below depend on the order
            // of r.fields.
            std::string row(static_cast<size_t>(ctx->RecordSize()), '\0');
            auto* p = reinterpret_cast<uint8_t*>(row.data());
            PutTextField("name " + std::to_string(i), 20, p);
            PutNumberField(i * 1.5 - 7, p + 20);
            PutKeyInt32(730000 + i, p + 28);
            PutShortField(i - 150, p + 32);
            PutLongField(-i * 7, p + 34);
            PutLogicalField(i % 2 == 0, p + 38);
            PutTimeField(i * 1000, p + 39);
            PutNumberField(i * 0.01, p + 43);
            ASSERT_EQ(PxAppendRecord(ctx, p), 0);
            written.push_back(row);
        }
        // pxlib opens the path by itself, so our context is closed first, and a close that fails
        // ends the test here rather than in the comparison.
        ASSERT_EQ(PxCloseContext(ctx), 0);
        std::vector<PeerField> fields;
        std::vector<std::string> theirs;
        ASSERT_TRUE(PeerReadTable(path, &fields, &theirs)) << newForm;
        ASSERT_EQ(fields.size(), r.fields.size());
        EXPECT_EQ(fields[0].name, "Name");
        EXPECT_EQ(fields[7].name, "Money");
        EXPECT_EQ(fields[2].type, pxfDate);
        EXPECT_EQ(theirs, written) << (newForm ? "version 9" : "version 3");
        // Row 10 stored 10 * 1.5 - 7 = 8 as Amount and 10 - 150 = -140 as Small; row 11 is odd, so
        // its Ok is false.
        EXPECT_EQ(PeerValueText(path, pxfNumber, 8, 0, theirs[10].substr(20, 8)), "8");
        EXPECT_EQ(PeerValueText(path, pxfShort, 2, 0, theirs[10].substr(32, 2)), "-140");
        EXPECT_EQ(PeerValueText(path, pxfLogical, 1, 0, theirs[11].substr(38, 1)), "0");
    }
}

TEST(PxPeer, ProtectedTablesOfPxlib) {
    PxTempFolder folder;
    const std::string path = folder.File("SECRET.DB");
    std::vector<std::string> records;
    for (int i = 0; i < 40; ++i) records.push_back(AllTypesRecord(i));
    ASSERT_TRUE(PeerWriteTable(path, kAllTypes, records, "secret"));
    // The probe takes the path without its extension and answers a set of bits; the mask leaves
    // the others out of the check.
    EXPECT_EQ(PxProbeTableFile(folder.File("SECRET")) & kProbeEncrypted, kProbeEncrypted);
    PxOpenOptions options;
    options.checkPassword = true;
    options.password = "secret";
    PxFileContext* ctx = nullptr;
    // The status is kept instead of asserted at once, because the right answer depends on whether
    // the cipher is available.
    const int status = PxOpenContext(path, options, &ctx);
    if (!PxCipherAvailable()) {
        EXPECT_EQ(status, kPxCipherUnavailable);  // a clear status, never garbage
        return;
    }
    ASSERT_EQ(status, 0);
    PxCloseContext(ctx);
    // OurRecords does not ask for a password check, so this shows that decryption works without
    // the caller giving the password.
    EXPECT_EQ(OurRecords(path), records);
    options.password = "other";
    EXPECT_EQ(PxOpenContext(path, options, &ctx), kPxWrongPassword);
}

TEST(PxPeer, PasswordCheckWordsMatchPxlib) {
    PxTempFolder folder;
    // The lengths run from 1 to 15 characters; the 16 characters tried after the loop are refused,
    // which pins the limit from both sides.
    for (const std::string password : {"x", "Q", "fifteen-chars-!", "Vellomar"}) {
        const std::string path = folder.File("W.DB");
        ASSERT_TRUE(PeerWriteTable(path, kAllTypes, {AllTypesRecord(1)}, password));
        const std::vector<uint8_t> f = folder.Read("W.DB");
        uint16_t second = 0, first = 0;
        // The second word is the first output argument, while the header stores the first word at
        // kNewProtection and the second two bytes later. Swapping the arguments would break both
        // checks below.
        ASSERT_EQ(PxPasswordWords(password, &second, &first), 0);
        EXPECT_EQ(bytes::Get16(&f[hdr::kNewProtection]), first) << password;
        EXPECT_EQ(bytes::Get16(&f[hdr::kNewProtection + 2]), second) << password;
    }
    uint16_t second = 0, first = 0;
    EXPECT_EQ(PxPasswordWords("sixteen-chars-!!", &second, &first), kPxBadArgument);
}

TEST(PxPeer, ProtectedTablesWeCreateAreReadByPxlib) {
    for (bool newForm : {true, false}) {
        PxTempFolder folder;
        const std::string path = folder.File("LOCKED.DB");
        PxCreateRequest r;
        r.kindWord = kKindUnkeyed;
        r.path = path;
        r.fields = {{"Name", "A40"}, {"Amount", "N"}};
        r.count = 2;
        r.newForm = newForm;
        r.password = "open sesame";
        ASSERT_EQ(PxCreateTableFile(r), 0);
        PxOpenOptions options;
        options.cacheSize = 3;
        options.checkPassword = true;
        options.password = "open sesame";
        PxFileContext* ctx = nullptr;
        ASSERT_EQ(PxOpenContext(path, options, &ctx), 0);
        ASSERT_TRUE(ctx->encrypted);
        std::vector<std::string> written;
        for (int i = 0; i < 120; ++i) {
            // Every record the same: blocks 1 and 2 hold the same plain bytes.
            std::string row(48, '\0');
            // A40 and N make the 48 bytes of a row, with the number at offset 40.
            PutTextField("same", 40, reinterpret_cast<uint8_t*>(row.data()));
            PutNumberField(1.0, reinterpret_cast<uint8_t*>(row.data()) + 40);
            ASSERT_EQ(PxAppendRecord(ctx, reinterpret_cast<const uint8_t*>(row.data())), 0);
            written.push_back(row);
        }
        // Both sizes are taken while the context is still open, for finding the blocks in the raw
        // file afterwards.
        const size_t headerSize = ctx->h.headerSize, blockSize = ctx->h.BlockSize();
        ASSERT_EQ(PxCloseContext(ctx), 0);
        const std::vector<uint8_t> f = folder.Read("LOCKED.DB");
        // The block comparison below reads up to 512 bytes into the second block, so two whole
        // blocks must be there.
        ASSERT_GE(f.size(), headerSize + 2 * blockSize);
        EXPECT_EQ(std::search(f.begin(), f.end(), std::begin("same"), std::end("same") - 1), f.end())
            << "no plain text on disk";
        // Bytes 256 to 511 of the two blocks are compared. Starting past the block header matters:
        // its links differ between blocks even in plain text, and would make this pass without any
        // encryption.
        EXPECT_FALSE(std::equal(f.begin() + static_cast<long>(headerSize + 256),
                                f.begin() + static_cast<long>(headerSize + 512),
                                f.begin() + static_cast<long>(headerSize + blockSize + 256)))
            << "the same contents differ as block 1 and block 2";
        std::vector<PeerField> fields;
        std::vector<std::string> theirs;
        ASSERT_TRUE(PeerReadTable(path, &fields, &theirs));
        EXPECT_EQ(theirs, written) << (newForm ? "version 9" : "version 3");
        EXPECT_EQ(OurRecords(path), written);
        // Only the case of the last letter differs, so the check has to be case-sensitive and
        // cover the password to its end.
        options.password = "open sesamE";
        EXPECT_EQ(PxOpenContext(path, options, &ctx), kPxWrongPassword);
    }
}
