// Sets of join keys in the find's temporary B-tree files: each key once, in
// order, keys up to the largest two of which fit a node, -27 beyond, the
// files' open-file slots, and the files gone when the run's files close.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "expr_types.h"
#include "find/find_key_sets.h"
#include "qengine.h"
#include "vlmrexpr.h"

using namespace qengine::find;

namespace {

// A key list of one text part of `width` characters: keys of width + 2 bytes.
ExpressionList* TextKeyList(uint16_t width) {
    const uint16_t size = static_cast<uint16_t>(width + 1);
    uint8_t code[10] = {25, 21, kValueText, 0, 0, 0, 0};
    std::memcpy(code + 7, &size, 2);
    ExpressionList* list = nullptr;
    EXPECT_EQ(exprCreateS(&list), 0);
    EXPECT_EQ(exprAddS(code, sizeof code, kValueText, size, 1, &list), 0);
    return list;
}

std::vector<uint8_t> TextKey(const std::string& text, uint32_t keySize) {
    std::vector<uint8_t> key(keySize, 0);
    std::memcpy(key.data() + 1, text.data(), text.size());
    return key;
}

size_t SetFilesIn(const std::filesystem::path& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("VID", 0) == 0) ++n;
    return n;
}

class KeySets : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("find-key-sets-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        if (const char* old = getenv("TMPDIR")) oldTmp_ = old;
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (oldTmp_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
    std::string oldTmp_;
};

// Keys of 503 bytes (two to a node) are kept and come back in order, each
// once, over several levels of nodes; one more byte is -27. The same in
// memory, and when the keys outgrow the memory a set may take.
TEST_F(KeySets, KeysComeBackOnceInOrderUpToTheLargestThatFit) {
    const struct {
        int width, status;
        size_t memory;
    } cases[] = {{501, 0, 0}, {502, kKeyTooLargeForSets, 0}, {8, 0, 0}, {8, 0, 1000}, {501, 0, 1 << 20}};
    for (const auto& [width, status, memory] : cases) {
        KeySetFiles files;
        ASSERT_EQ(files.Open(), 0);
        EXPECT_EQ(SetFilesIn(folder_), 2u);
        ExpressionList* list = TextKeyList(static_cast<uint16_t>(width));
        const uint32_t keySize = static_cast<uint32_t>(width) + 2;
        KeySet set(memory);
        ASSERT_EQ(set.Make(files.ForDepth(1), list, keySize), status) << width;
        if (status == 0) {
            std::set<std::string> want;
            for (int i = 0; i < 400; ++i) {
                char text[16];
                std::snprintf(text, sizeof text, "K%05d", (i * 7919) % 250);  // each key added once or twice
                want.insert(text);
                ASSERT_EQ(set.Add(TextKey(text, keySize).data()), 0) << text << " " << width;
            }
            EXPECT_EQ(set.inFile(), memory < 400 * keySize) << width << " " << memory;
            std::vector<uint8_t> keys;
            ASSERT_EQ(set.AppendKeys(&keys), 0);
            ASSERT_EQ(keys.size(), want.size() * keySize) << width;
            size_t at = 0;
            for (const std::string& w : want) {
                EXPECT_EQ(reinterpret_cast<const char*>(keys.data() + at + 1), w) << width;
                at += keySize;
            }
        }
        exprDelS(list);
    }
    EXPECT_EQ(SetFilesIn(folder_), 0u);
}

// A set made after the one before it at the same depth is gone starts
// empty; two sets at once in one file are refused.
TEST_F(KeySets, EachDepthsFileHoldsOneSetAtATime) {
    KeySetFiles files;
    ASSERT_EQ(files.Open(), 0);
    ExpressionList* list = TextKeyList(10);
    {
        KeySet first(0);
        ASSERT_EQ(first.Make(files.ForDepth(2), list, 12), 0);
        for (const char* k : {"B", "A", "C"}) ASSERT_EQ(first.Add(TextKey(k, 12).data()), 0);
        KeySet second;
        EXPECT_EQ(second.Make(files.ForDepth(4), list, 12), -1);
        KeySet odd;
        EXPECT_EQ(odd.Make(files.ForDepth(3), list, 12), 0);
    }
    KeySet again(0);
    ASSERT_EQ(again.Make(files.ForDepth(0), list, 12), 0);
    ASSERT_EQ(again.Add(TextKey("Z", 12).data()), 0);
    std::vector<uint8_t> keys;
    ASSERT_EQ(again.AppendKeys(&keys), 0);
    ASSERT_EQ(keys.size(), 12u);
    EXPECT_STREQ(reinterpret_cast<const char*>(keys.data() + 1), "Z");
    exprDelS(list);
}

// Without a free open-file slot the files are not made (-5002).
TEST_F(KeySets, NoFreeOpenFileSlotIsRefused) {
    std::vector<int> taken;
    for (int slot; (slot = FMGetFree(nullptr, nullptr, 1)) >= 0;) taken.push_back(slot);
    {
        KeySetFiles files;
        EXPECT_EQ(files.Open(), kEngineNoFreeTempSlot);
    }
    for (const int slot : taken) FMFree(slot);
    KeySetFiles files;
    EXPECT_EQ(files.Open(), 0);
}

}  // namespace
