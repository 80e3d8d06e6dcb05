// The bundle container and the template codecs on their own.
#include <gtest/gtest.h>

#include "bundle_format.h"
#include "platform/resource_templates.h"

namespace {

using namespace platform::bundle;

// Deliberately unsorted, with names and numbers used both as types and as entry names, and data
// lengths of 3, 1, 0, 7 and 5 so that padding and an empty blob are covered.
std::vector<Entry> SampleEntries()
{
    return {
        {ResId::Name("UD_RES_yyYACC"), ResId::Name("yyYACCTBL"), {1, 2, 3}},
        {ResId::Number(kRtRcdata), ResId::Number(26988), {0xFF}},
        {ResId::Number(kRtRcdata), ResId::Name("FuncGroup"), {}},
        {ResId::Number(kRtString), ResId::Number(1), {5, 0, 'h', 'e', 'l', 'l', 'o'}},
        {ResId::Number(858), ResId::Name("FUNC"), {9, 9, 9, 9, 9}},  // a name that is a prefix of another
    };
}

TEST(BundleCodecTest, EntriesRoundTripSortedWithUpperCaseNames)
{
    const std::vector<uint8_t> file = EncodeBundle(SampleEntries());
    std::vector<EntryView> views;
    std::string why;
    ASSERT_TRUE(DecodeBundle(file, views, why)) << why;
    ASSERT_EQ(views.size(), 5u);
    // A strict comparison checks the order and rules out duplicates at once. Named ids carry
    // number 0, so UD_RES_YYYACC comes first, and FUNCGROUP precedes 26988 within its type.
    for (size_t i = 1; i < views.size(); ++i)
        EXPECT_LT(std::tie(views[i - 1].type, views[i - 1].name), std::tie(views[i].type, views[i].name));
    for (const Entry& e : SampleEntries()) {
        // Found by id rather than position, since encoding has reordered the entries.
        auto it = std::find_if(views.begin(), views.end(), [&](const EntryView& v) {
            return v.type == e.type && v.name == e.name;
        });
        ASSERT_NE(it, views.end()) << ToString(e.name);
        EXPECT_EQ(it->offset % 4, 0u);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + it->offset, file.begin() + it->offset + it->size), e.data);
    }
    EXPECT_EQ(ResId::Name("yyYACCtbl").name, "YYYACCTBL");
    // Covers each folding rule: 0xE9 drops by 0x20 to 0xC9, 0x9A drops by 0x10 to 0x8A, 0xFF maps
    // to 0x9F, and 0xF7 is no letter and stays.
    EXPECT_EQ(UpperName("caf\xE9 \xFF\x9A\xF7"), "CAF\xC9 \x9F\x8A\xF7");
}

TEST(BundleCodecTest, EveryDamageIsRefused)
{
    const std::vector<uint8_t> file = EncodeBundle(SampleEntries());
    std::vector<EntryView> views;
    std::string why;
    for (size_t at = 0; at < file.size(); ++at) {
        std::vector<uint8_t> damaged = file;
        // One flipped bit is enough: damage to the magic, version or size field fails its own
        // check, and a CRC-32 catches a single-bit error anywhere else, its own four bytes
        // included.
        damaged[at] ^= 0x01;
        EXPECT_FALSE(DecodeBundle(damaged, views, why)) << "flipped byte " << at;
    }
    // Prefixes below 36 bytes are too short for header and trailer; longer ones disagree with the
    // size stored in the header.
    for (size_t size = 0; size < file.size(); ++size)
        EXPECT_FALSE(DecodeBundle(std::span(file.data(), size), views, why)) << "truncated to " << size;
}

TEST(BundleCodecTest, ConsistentButBadDirectoriesAreRefused)
{
    // Damage that keeps the checksum right (a writer bug, not a disk error).
    auto reseal = [](std::vector<uint8_t> file) {
        // Repeats what EncodeBundle does last: a checksum over all but the final four bytes,
        // stored low byte first. With it valid, the directory checks themselves are put to the
        // test.
        const uint32_t crc = Crc32(std::span(file.data(), file.size() - 4));
        for (int i = 0; i < 4; ++i) file[file.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
        return file;
    };
    const std::vector<uint8_t> good = EncodeBundle(SampleEntries());
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Offsets from 32 on fall in the first directory entry. 32 + 8 + 2 is the third byte of its
    // data offset, so 0x7F moves the data to 0x7F0000 or beyond, far past the end. The count of
    // 200 fails because the pool would then have to start at 32 + 16 * 200 = 3232.
    for (const Case& c : {Case{"entry count", 8, 200}, Case{"data offset", 32 + 8 + 2, 0x7F},
                          Case{"data size", 32 + 12 + 3, 0x10}, Case{"name offset", 32 + 4 + 2, 0x7F},
                          Case{"version", 4, 2}}) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        std::vector<EntryView> views;
        std::string why;
        EXPECT_FALSE(DecodeBundle(reseal(bad), views, why)) << c.what;
    }
}

TEST(BundleCodecTest, StringBlocksFollowWin32Grouping)
{
    EXPECT_EQ(StringBlockOf(0), 1);
    EXPECT_EQ(StringBlockOf(15), 1);
    EXPECT_EQ(StringBlockOf(16), 2);
    // The highest id: 65535 >> 4 is 4095, plus 1 gives 4096, which still fits the 16-bit block
    // number.
    EXPECT_EQ(StringBlockOf(65535), 4096);
    EXPECT_EQ(StringSlotOf(17), 1u);
    // Slot 0 is empty, slot 1 holds two bytes and slot 2 holds one. The array ends there, so
    // asking for slot 3 finds no length field.
    const std::vector<uint8_t> block = {0, 0, 2, 0, 'h', 'i', 1, 0, 'x'};
    std::string_view text;
    ASSERT_TRUE(StringInBlock(block, 1, text));
    EXPECT_EQ(text, "hi");
    ASSERT_TRUE(StringInBlock(block, 2, text));
    EXPECT_EQ(text, "x");
    EXPECT_FALSE(StringInBlock(block, 3, text));
    // Five bytes cut slot 1 short: its length says 2, but only the 'h' is left.
    EXPECT_FALSE(StringInBlock(std::span(block.data(), 5), 1, text));
}

TEST(TemplateCodecTest, TemplatesRoundTripAndTruncationsFail)
{
    platform::DialogTemplate dialog;
    dialog.extended = true;
    dialog.style = 0x80C80048;
    // A negative coordinate, to check that the sign survives the round trip.
    dialog.x = -5;
    dialog.cy = 300;
    dialog.menu = platform::TemplateRef::Number(200);
    dialog.windowClass = platform::TemplateRef::Name("MyClass");
    dialog.caption = "Caption \xE9";
    dialog.pointSize = 8;
    dialog.faceName = "MS Sans Serif";
    dialog.controls.push_back({platform::TemplateRef::Name("BUTTON"), platform::TemplateRef::Name("OK"), 1, 1, 2, 3, 4,
                               0x50010001, 0x200, 77});
    // The counterpart of the control above: numeric references in place of names, and -1 where
    // that one has 1.
    dialog.controls.push_back({platform::TemplateRef::Number(0x82), platform::TemplateRef::Number(300), -1, 0, 0, 0, 0,
                               0, 0, 0});
    // A popup inside a popup, so that nested item lists are encoded and decoded too.
    platform::MenuTemplate menu{{{platform::kMenuPopup, 0, "&File",
                                  {{0, 300, "&Open", {}}, {platform::kMenuPopup, 0, "Sub", {{0, 301, "Deep", {}}}}}}}};
    platform::AcceleratorTable accels = {{platform::kAccelVirtKey | platform::kAccelControl, 'C', 302}, {0, 3, 303}};

    const auto dialogBytes = platform::EncodeDialogTemplate(dialog);
    const auto menuBytes = platform::EncodeMenuTemplate(menu);
    const auto accelBytes = platform::EncodeAcceleratorTable(accels);
    platform::DialogTemplate dialogBack;
    platform::MenuTemplate menuBack;
    platform::AcceleratorTable accelsBack;
    ASSERT_TRUE(platform::DecodeDialogTemplate(dialogBytes, dialogBack));
    ASSERT_TRUE(platform::DecodeMenuTemplate(menuBytes, menuBack));
    ASSERT_TRUE(platform::DecodeAcceleratorTable(accelBytes, accelsBack));
    EXPECT_EQ(dialogBack, dialog);
    EXPECT_EQ(menuBack, menu);
    EXPECT_EQ(accelsBack, accels);

    // Every proper prefix must be refused, so no decoder may accept a template that stops early.
    for (size_t n = 0; n < dialogBytes.size(); ++n)
        EXPECT_FALSE(platform::DecodeDialogTemplate(std::span(dialogBytes.data(), n), dialogBack)) << n;
    for (size_t n = 0; n < menuBytes.size(); ++n)
        EXPECT_FALSE(platform::DecodeMenuTemplate(std::span(menuBytes.data(), n), menuBack)) << n;
    for (size_t n = 0; n < accelBytes.size(); ++n)
        EXPECT_FALSE(platform::DecodeAcceleratorTable(std::span(accelBytes.data(), n), accelsBack)) << n;
    // The opposite case: bytes left over after a complete menu are an error as well.
    std::vector<uint8_t> extra = menuBytes;
    extra.push_back(0);
    EXPECT_FALSE(platform::DecodeMenuTemplate(extra, menuBack));
}

TEST(TemplateCodecTest, EndlesslyNestedMenuIsRefused)
{
    // Each level: count 1, a popup item with empty text, then its own items.
    std::vector<uint8_t> bytes = {1, 0};
    // Builds 10004 bytes in all, a small input that asks for 1000 levels. The decoder has to
    // return false instead of following the nesting as deep as the data goes.
    for (int level = 0; level < 1000; ++level)
        bytes.insert(bytes.end(), {1, 0, platform::kMenuPopup, 0, 0, 0, 0, 0, 0, 0});
    bytes.insert(bytes.end(), {0, 0});
    platform::MenuTemplate menu;
    EXPECT_FALSE(platform::DecodeMenuTemplate(bytes, menu));
}

}  // namespace
