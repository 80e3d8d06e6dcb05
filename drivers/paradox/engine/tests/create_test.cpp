// Table-file creation: header fields, names area, limits and the memo file.
#include <gtest/gtest.h>

#include "byte_order.h"
#include "px_create.h"
#include "px_files.h"
#include "px_fixture.h"
#include "px_status.h"

using namespace lqpdx;

namespace {
// Builds a request with the first column as the key. The key list is set for unkeyed tables too.
PxCreateRequest Request(const std::string& path, std::vector<PxColumnDef> fields, unsigned kind = kKindKeyed) {
    PxCreateRequest r;
    r.kindWord = kind;
    r.path = path;
    // The count must be taken before the fields are moved into the request, since the vector's
    // contents are unspecified afterwards.
    r.count = static_cast<int>(fields.size());
    r.fields = std::move(fields);
    r.keyList = {1};
    return r;
}
}  // namespace

TEST(PxCreate, NewFormExample) {
    PxTempFolder folder;
    ASSERT_EQ(PxCreateTableFile(Request(folder.File("T.DB"), {{"Name", "A20"}, {"Amount", "N"}, {"Day", "D"}})), 0);
    const std::vector<uint8_t> f = folder.Read("T.DB");
    // A new table is a header only; no data block exists until a record is added.
    ASSERT_EQ(f.size(), 2048u);
    EXPECT_EQ(f[hdr::kVersion], 9);
    // The record size is the sum of the stored widths: 20 for the alpha field, 8 for the number
    // and 4 for the date.
    EXPECT_EQ(bytes::Get16(&f[0]), 32);
    EXPECT_EQ(f[hdr::kBlockSize], 2);
    EXPECT_EQ(bytes::Get16(&f[2]), 2048);
    // From byte 120 each field has a type byte followed by a width byte, so the three types are at
    // 120, 122 and 124.
    EXPECT_EQ(f[120], kTypeAlpha);
    EXPECT_EQ(f[121], 20);
    EXPECT_EQ(f[122], kTypeNumber);
    EXPECT_EQ(f[124], kTypeDate);
    EXPECT_EQ(f[45], 212);
    EXPECT_EQ(f[46], 211);
    EXPECT_EQ(f[88], 9);
    EXPECT_EQ(f[91], 1);
    // The words at 102 and 110 count from byte 88, not from the start of the file, so 88 is added
    // to both.
    const size_t sortName = 88 + bytes::Get16(&f[110]);
    EXPECT_STREQ(reinterpret_cast<const char*>(&f[sortName]), "ascii");
    const size_t numbers = 88 + bytes::Get16(&f[102]);
    EXPECT_EQ(bytes::Get16(&f[numbers]), 1);
    EXPECT_EQ(bytes::Get16(&f[numbers + 4]), 3);
    // Three field numbers of two bytes each take 6 bytes.
    EXPECT_EQ(numbers + 6, sortName);  // the sort-order name follows the field numbers
    PxHeader h;
    ASSERT_EQ(PxParseHeader(f.data(), f.size(), &h), 0);
    EXPECT_EQ(h.fields[0].name, "Name");
    EXPECT_EQ(h.fields[2].name, "Day");
    // Day follows Name and Amount in the record: 20 + 8 = 28.
    EXPECT_EQ(h.fields[2].offset, 28);
    EXPECT_EQ(h.keyFieldCount, 1);
    EXPECT_FALSE(PxFileExists(folder.File("T.MB")));
}

TEST(PxCreate, OldFormTwin) {
    PxTempFolder folder;
    PxCreateRequest r = Request(folder.File("T.DB"), {{"Name", "A20"}, {"Amount", "N"}, {"Day", "D"}});
    r.newForm = false;
    ASSERT_EQ(PxCreateTableFile(r), 0);
    const std::vector<uint8_t> f = folder.Read("T.DB");
    EXPECT_EQ(f[hdr::kVersion], 3);
    // Without the extension the type and width pairs start at 88, not at 120 as in the new form.
    EXPECT_EQ(f[88], kTypeAlpha);  // no header extension
    EXPECT_EQ(bytes::Get16(&f[hdr::kExtLength]), 0);
    PxHeader h;
    ASSERT_EQ(PxParseHeader(f.data(), f.size(), &h), 0);
    EXPECT_EQ(h.fields[1].name, "Amount");
    // The sum is 189, the start of the field names. The 20 bytes taken run past the first name,
    // and c_str cuts them at its closing zero.
    const std::string names(f.begin() + 88 + 6 + 4 + 12 + 79, f.begin() + 88 + 6 + 4 + 12 + 79 + 20);
    EXPECT_EQ(std::string(names.c_str()), "Name");
    // The names with their closing zeros take 5 + 7 + 4 = 16 bytes, so 189 + 16 is the first byte
    // behind them.
    EXPECT_EQ(f[189 + 16], 0);  // no field numbers, no sort-order name after the names
    EXPECT_EQ(f[189 + 17], 0);
    // A memo column cannot be stored in the old form and is refused. The count has to be raised
    // along with the list.
    r.fields.push_back({"Notes", "M10"});
    r.count = 4;
    EXPECT_EQ(PxCreateTableFile(r), kPxBadDefinition);
}

TEST(PxCreate, Refusals) {
    PxTempFolder folder;
    struct Case { std::vector<PxColumnDef> fields; int status; };
    // Widths out of range and names that are too long give kPxBadName. A missing width, an unknown
    // type, a blank name or a repeated one gives kPxBadDefinition.
    const Case cases[] = {
        {{{"A", "A0"}}, kPxBadName},
        {{{"A", "A256"}}, kPxBadName},
        {{{"A", "A"}}, kPxBadDefinition},
        {{{"A", "Q"}}, kPxBadDefinition},
        {{{"A", "M241"}}, kPxBadName},
        {{{"A", "N"}, {"A", "S"}}, kPxBadDefinition},
        {{{" ", "N"}}, kPxBadDefinition},
        {{{std::string(26, 'x'), "N"}}, kPxBadName},
        {{{"A", "+"}, {"B", "+"}}, kPxSecondAutoIncrement},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PxCreateTableFile(Request(folder.File("R.DB"), c.fields)), c.status) << c.fields[0].type;
        // A refused request must not leave a file behind, which also keeps the cases independent
        // of each other.
        EXPECT_FALSE(PxFileExists(folder.File("R.DB")));
    }
    EXPECT_EQ(PxCreateTableFile(Request(folder.File("R.DB"), {{"A", "N"}, {"a", "N"}})), 0);  // names compare with case
    // All 256 columns share one name, yet the status is kPxBadArgument and not the one for
    // repeated names, so the number of columns is checked first.
    std::vector<PxColumnDef> many(256, PxColumnDef{"F", "S"});
    PxCreateRequest r = Request(folder.File("M.DB"), many);
    EXPECT_EQ(PxCreateTableFile(r), kPxBadArgument);
    EXPECT_FALSE(PxFileExists(folder.File("M.DB")));
}

TEST(PxCreate, BlockSizesAndMemoFile) {
    PxTempFolder folder;
    ASSERT_EQ(PxCreateTableFile(Request(folder.File("K.DB"), {{"A", "A255"}, {"B", "A255"}, {"C", "A190"}})), 0);
    // Only two records of 700 bytes fit in the 2042 usable bytes of a 2 KB block; 3 KB leaves 3066
    // bytes, enough for four. The unkeyed table with the same columns stays at 2 KB.
    EXPECT_EQ(folder.Read("K.DB")[hdr::kBlockSize], 3);  // 700 bytes keyed
    ASSERT_EQ(PxCreateTableFile(Request(folder.File("U.DB"), {{"A", "A255"}, {"B", "A255"}, {"C", "A190"}}, kKindUnkeyed)), 0);
    EXPECT_EQ(folder.Read("U.DB")[hdr::kBlockSize], 2);  // unkeyed
    ASSERT_EQ(PxCreateTableFile(Request(folder.File("M.DB"), {{"Id", "I"}, {"Notes", "M20"}})), 0);
    // The memo file is created along with the table because of the M column, under the same name
    // with the extension MB.
    const std::vector<uint8_t> mb = folder.Read("M.MB");
    ASSERT_EQ(mb.size(), 4096u);
    EXPECT_EQ(bytes::Get16(&mb[11]), 4096);
    EXPECT_EQ(bytes::Get16(&mb[5]), 29570);
    PxHeader h;
    const std::vector<uint8_t> db = folder.Read("M.DB");
    ASSERT_EQ(PxParseHeader(db.data(), db.size(), &h), 0);
    // A memo field takes 10 bytes more in the record than its declared width: 20 + 10.
    EXPECT_EQ(h.fields[1].width, 30);
}

TEST(PxCreate, PrimaryIndexHeader) {
    PxTempFolder folder;
    ASSERT_EQ(PxCreateTableFile(Request(folder.File("T.DB"), {{"Name", "A20"}, {"N", "N"}})), 0);
    const std::vector<uint8_t> db = folder.Read("T.DB");
    PxHeader table;
    ASSERT_EQ(PxParseHeader(db.data(), db.size(), &table), 0);
    PxCreateRequest r;
    // The request has no field list of its own. The key columns come from the parsed table header,
    // with count telling how many, so table must stay alive during the call.
    r.source = 1;
    r.kindWord = kKindPrimaryIndex;
    r.path = folder.File("T.PX");
    r.count = 1;
    r.table = &table;
    r.sortOption = 1;
    ASSERT_EQ(PxCreateTableFile(r), 0);
    const std::vector<uint8_t> px = folder.Read("T.PX");
    EXPECT_EQ(bytes::Get16(&px[0]), 26);  // key 20 + 6
    EXPECT_EQ(px[88], kTypeAlpha);
    EXPECT_EQ(px[hdr::kRootBlock], 1);
    // Sort option 1 is stored as its sort code, 183, and not as the option number.
    EXPECT_EQ(px[hdr::kSortOrder], 183);
    // The sum 183 + 1 + 212 is 396, and 396 modulo 255 gives 141.
    EXPECT_EQ(px[44], (183 + 1 + 212) % 255);  // one's-complement sum
    EXPECT_EQ(px[45], 1);
    PxHeader h;
    ASSERT_EQ(PxParseHeader(px.data(), px.size(), &h), 0);
    // The key length leaves out the 6 bytes that follow the key in each entry: 26 - 6 = 20.
    EXPECT_EQ(h.IndexKeyLength(), 20);
    EXPECT_TRUE(h.IndexHasHighCount());
}
