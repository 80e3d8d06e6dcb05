#include <gtest/gtest.h>

#include <cstring>

#include "drivermgr/driver_list.h"
#include "drivermgr/type_record_image.h"

using namespace qengine;

namespace {

DataSourceTypeRecord Sample(const char* library, uint32_t code) {
    DataSourceTypeRecord r{};
    std::strcpy(r.libraryName, library);
    r.typeCode = code;
    r.driverRow = kNoDriverRow;
    std::strcpy(r.inlineExtension, "dbf");
    std::strcpy(r.displayName, "dBASE III+");
    r.slotBitmap[0] = 0x80;
    r.writeTimeLow = 0x11223344;
    return r;
}

TEST(DriverList, ImageRoundTripsAndChecksumIsThePartSum) {
    std::vector<DataSourceTypeRecord> types = {Sample("lqdbf.so", 1), Sample("", 7)};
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
    WriteTypeRecordImage(list.records[1].record, again);
    EXPECT_EQ(std::memcmp(again, image.data() + 14 + 1495 + 12, sizeof again), 0);
}

TEST(DriverList, DamagedImagesAreIgnoredAsAWhole) {
    std::vector<DataSourceTypeRecord> types = {Sample("lqdbf.so", 1)};
    types[0].extensions = types[0].inlineExtension;
    const std::vector<uint8_t> good = EncodeDriverList(types, "EN", {});
    struct Case { const char* what; size_t at; uint8_t value; const char* language; };
    const Case cases[] = {
        {"magic", 0, 0xFF, "EN"}, {"format", 4, 6, "EN"}, {"count zero", 10, 0, "EN"},
        {"record byte", 14 + 12 + 700, 0x5A, "EN"}, {"language", 0, 0xFE, "DE"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(DecodeDriverList(bad, c.language).read) << c.what;
    }
    std::vector<uint8_t> shortImage(good.begin(), good.begin() + 14 + 1000);
    EXPECT_FALSE(DecodeDriverList(shortImage, "EN").read);
    std::vector<uint8_t> noProbes(good.begin(), good.begin() + 14 + 1495);
    EXPECT_TRUE(DecodeDriverList(noProbes, "EN").read);
}

}  // namespace
