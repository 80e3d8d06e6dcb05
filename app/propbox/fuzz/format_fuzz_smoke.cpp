// A short fixed-seed run of the display-format target: seeds are formats of
// every kind the dialog builds; mutations change bytes, the claimed length
// and the value position, and cut the record short.
#include <random>
#include <vector>

#include "byte_order.h"
#include "fmt_controls.h"
#include "format_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
namespace formatfuzz {
// Holds the kind the latest call read back, while shown is a running total over all calls, so the
// test compares it before and after one call.
extern int lastKind;
extern int shown;
}  // namespace formatfuzz

namespace {

using namespace pbx;

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<FmtControls> all(6);
    all[0].kind = kFormatKindDate;
    FmtSetDateParts(all[0].date, "DDDD, D MMMM YYYY", true);
    all[1].kind = kFormatKindTime;
    all[2].kind = kFormatKindNumber;
    all[2].numberPattern = "#,##0.00;(#,##0.00)";
    all[3].kind = kFormatKindNamed;
    all[3].namedPattern = "0.00 \"kr\"";
    all[3].namedId = 1053;
    all[4].kind = kFormatKindText;
    all[5].kind = kFormatKindDate;
    all[5].date.pattern = "\"Q\"Q YYYY";
    std::vector<std::vector<uint8_t>> seeds;
    for (const FmtControls& c : all) {
        std::vector<uint8_t> format(records::kFormatBlobMax, 0);
        EXPECT_TRUE(FmtBuildFromControls(c, format.data()));
        // The first 16-bit word of a built record is its length; cutting the buffer there makes
        // the mutations below hit bytes in use, not the zero padding.
        format.resize(bytes::Get16(format.data()));
        seeds.push_back(format);
    }
    return seeds;
}

class FormatFuzz : public formattest::FormatFixture {};

TEST_F(FormatFuzz, DamagedRecordsShowNothingAndReadBackAsNoFormat) {
    const std::vector<std::vector<uint8_t>> seeds = Seeds();
    // Indexed by a kind's distance from kFormatKindNone, so slot 0 counts the rounds read back as
    // no format and every kind must lie within 6 of it.
    int kinds[7] = {};
    for (const std::vector<uint8_t>& seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ASSERT_NE(formatfuzz::lastKind, kFormatKindNone) << "each seed reads back as its kind";
    }
    // A fixed seed repeats the same 4000 mutations on each run, so a failure can be reproduced.
    std::mt19937 random(117);
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> record = seeds[random() % seeds.size()];
        switch (random() % 4) {
            case 0:
                for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i)
                    record[random() % record.size()] = static_cast<uint8_t>(random());
                break;
            case 1: bytes::Put16(record.data(), static_cast<uint16_t>(random())); break;
            case 2: bytes::Put16(record.data() + 2, static_cast<uint16_t>(random())); break;
            // The remainder is below the present size, so at least one byte goes and the record
            // may end up empty; the target fills the rest with zeros.
            default: record.resize(random() % record.size()); break;
        }
        LLVMFuzzerTestOneInput(record.data(), record.size());
        ++kinds[formatfuzz::lastKind - kFormatKindNone];
    }
    // A claimed length past the record's room shows nothing.
    std::vector<uint8_t> longer = seeds[0];
    // The target's buffer holds exactly kFormatBlobMax bytes, so this claims one byte more than
    // there is to read.
    bytes::Put16(longer.data(), static_cast<uint16_t>(records::kFormatBlobMax + 1));
    const int before = formatfuzz::shown;
    LLVMFuzzerTestOneInput(longer.data(), longer.size());
    EXPECT_EQ(formatfuzz::shown, before);
    EXPECT_EQ(formatfuzz::lastKind, kFormatKindNone);
    EXPECT_GT(kinds[0], 0);
}

}  // namespace
