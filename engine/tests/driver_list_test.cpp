/*
 * Checks the encoded image of the driver list: records written by EncodeDriverList must come back
 * from DecodeDriverList, and a damaged image must be turned down whole through the read flag. The
 * tests take records from Sample, encode them, then patch or cut bytes at fixed offsets. As laid
 * out here, an image is a 14-byte header, one 1495-byte entry per type with its checksum first and
 * the type image 12 bytes in, then 318 bytes of probe record per type.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "drivermgr/driver_list.h"
#include "drivermgr/type_record_image.h"

using namespace qengine;

namespace {

// The extensions pointer is not set here, so each test points it at a text once the record is in
// its vector.
DataSourceTypeRecord Sample(const char* library, uint32_t code) {
    DataSourceTypeRecord r{};
    std::strcpy(r.libraryName, library);
    r.typeCode = code;
    r.driverRow = kNoDriverRow;
    std::strcpy(r.inlineExtension, "dbf");
    std::strcpy(r.displayName, "dBASE III+");
    r.slotBitmap[0] = 0x80;
    r.writeTimeLow = 0x11223344;
    r.libraryKind = kLibraryKindDriver;
    r.versionMs = (9u << 16) | 5u;
    return r;
}

TEST(DriverList, ImageRoundTripsAndChecksumIsThePartSum) {
    std::vector<DataSourceTypeRecord> types = {Sample("lqdbf.so", 1), Sample("", 7)};
    // Points into the vector's own element, so it is set after the records have been copied in; a
    // pointer set inside Sample would still refer to the earlier object.
    types[0].extensions = types[0].inlineExtension;
    char semicolons[] = "dbf;dbt";
    types[1].extensions = semicolons;
    std::array<ProbeRecord, 2> probes{};
    probes[1][0] = 9;
    const std::vector<uint8_t> image = EncodeDriverList(types, "EN", probes);
    ASSERT_EQ(image.size(), 14u + 2 * 1495 + 2 * 318);

    // s = 2s + (signed byte): for bytes {1, 0xFF} that is 2*1 - 1 = 1.
    const uint8_t bytes[] = {1, 0xFF};
    EXPECT_EQ(ImageChecksum(bytes, 2), 1u);

    const DriverList list = DecodeDriverList(image, "EN");
    ASSERT_TRUE(list.read);
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_STREQ(list.records[0].record.libraryName, "lqdbf.so");
    EXPECT_EQ(list.records[0].record.writeTimeLow, 0x11223344u);
    EXPECT_EQ(list.records[0].extensions, "dbf");
    EXPECT_EQ(list.records[1].extensions, "dbf;dbt");
    EXPECT_EQ(list.records[1].record.typeCode, 7u);
    EXPECT_EQ(list.probes[1][0], 9);
    uint8_t again[kTypeRecordImageSize];
    // Writing the decoded record again must give the bytes of the second entry's image, which also
    // covers fields not compared above.
    WriteTypeRecordImage(list.records[1].record, again);
    EXPECT_EQ(std::memcmp(again, image.data() + 14 + 1495 + 12, sizeof again), 0);
}

TEST(DriverList, DamagedImagesAreIgnoredAsAWhole) {
    std::vector<DataSourceTypeRecord> types = {Sample("lqdbf.so", 1)};
    types[0].extensions = types[0].inlineExtension;
    const std::vector<uint8_t> good = EncodeDriverList(types, "EN", {});
    struct Case { const char* what; size_t at; uint8_t value; const char* language; };
    // Byte 700 of the record lies far before the last 32 bytes that the checksum reflects, so that
    // case depends on the field checks.
    const Case cases[] = {
        {"magic", 0, 0xFF, "EN"}, {"format", 4, 6, "EN"}, {"count zero", 10, 0, "EN"},
        {"record byte", 14 + 12 + 700, 0x5A, "EN"}, {"language", 0, 0xFE, "DE"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(DecodeDriverList(bad, c.language).read) << c.what;
    }
    // Cut after 1000 of the 1495 entry bytes, the image is rejected; cut exactly behind the entry,
    // with the probe records gone, it is still read.
    std::vector<uint8_t> shortImage(good.begin(), good.begin() + 14 + 1000);
    EXPECT_FALSE(DecodeDriverList(shortImage, "EN").read);
    std::vector<uint8_t> noProbes(good.begin(), good.begin() + 14 + 1495);
    EXPECT_TRUE(DecodeDriverList(noProbes, "EN").read);
}

// Damage inside the record that its checksum does not see: the checksum only
// reflects the last 32 bytes, so the reader checks the record's own fields.
TEST(DriverList, RecordsTheEngineCannotHaveWrittenAreRejected) {
    std::vector<DataSourceTypeRecord> types = {Sample("lqdbf.so", 1)};
    types[0].extensions = types[0].inlineExtension;
    const std::vector<uint8_t> good = EncodeDriverList(types, "EN", {});
    ASSERT_TRUE(DecodeDriverList(good, "EN").read);
    constexpr size_t kRecord = 14 + 12;  // the first record's type image
    struct Case { const char* what; size_t at; std::vector<uint8_t> bytes; };
    // Slot 74 lies in bitmap byte 74 / 8 = 9 under the mask 0x80 >> (74 % 8) = 0x20. The bytes {4,
    // 0, 9, 0} read little-endian as 0x00090004, version 9.4.
    const Case cases[] = {
        {"library name unterminated", kRecord + 409, std::vector<uint8_t>(13, 'a')},
        {"display name unterminated", kRecord + 422, std::vector<uint8_t>(64, 'a')},
        {"open filter unterminated", kRecord + 502, std::vector<uint8_t>(80, 'a')},
        {"index filter unterminated", kRecord + 586, std::vector<uint8_t>(64, 'a')},
        {"extension text unterminated", kRecord + 715, std::vector<uint8_t>(256, 'a')},
        {"further text unterminated", kRecord + 715 + 512, std::vector<uint8_t>(256, 'a')},
        {"library kind of a built-in source", kRecord + 348, {2, 0, 0, 0}},
        {"library kind 4 without code 352", kRecord + 348, {4, 0, 0, 0}},
        {"version 9.4", kRecord + 654, {4, 0, 9, 0}},
        {"slot 74 bit", kRecord + 678 + 9, {0x20}},
        {"slot bit beyond the vector", kRecord + 678 + 20, {0x01}},
        {"header size below 14", 8, {13, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.at));
        // The checksum is computed afresh over the patched record and stored little-endian in the
        // entry's first four bytes, so the rejection has to come from the field checks and not
        // from a mismatch.
        const uint32_t sum = ImageChecksum(bad.data() + kRecord, kTypeRecordImageSize);
        for (int i = 0; i < 4; ++i) bad[14 + i] = static_cast<uint8_t>(sum >> (8 * i));
        EXPECT_FALSE(DecodeDriverList(bad, "EN").read) << c.what;
    }
}

TEST(DriverList, CountsBeyondTheFileAreIgnoredSafely) {
    std::vector<DataSourceTypeRecord> types = {Sample("lqdbf.so", 1)};
    types[0].extensions = types[0].inlineExtension;
    std::vector<uint8_t> image = EncodeDriverList(types, "EN", {});
    image[10] = 0xFF;  // 65535 records announced
    image[11] = 0xFF;
    EXPECT_FALSE(DecodeDriverList(image, "EN").read);
    // The true count goes back first, so that the header size alone is out of range in the next
    // check.
    image[10] = 1;
    image[11] = 0;
    image[8] = 0xFF;  // header size far beyond the file
    image[9] = 0xFF;
    EXPECT_FALSE(DecodeDriverList(image, "EN").read);
    EXPECT_FALSE(DecodeDriverList({}, "EN").read);
    EXPECT_FALSE(DecodeDriverList(std::vector<uint8_t>(14, 0), "EN").read);
}

}  // namespace
