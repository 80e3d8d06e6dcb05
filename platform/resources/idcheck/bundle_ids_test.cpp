// Every id that code asks of a bundle (its res/ids/<STEM>_ids.h) exists in the
// compiled English bundle with the type its name prefix promises.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>

#include "bundle_format.h"
#include "platform/testing/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::bundle;

// Ties a name prefix to the resource type to look up and to the word used for that type in
// reports.
struct Prefix {
    const char* text;
    uint16_t type;
    const char* kind;
};

// Longer prefixes first: IDC_CUR_ is checked, other IDC_ ids are control ids.
constexpr Prefix kPrefixes[] = {
    {"IDR_MENU_", kRtMenu, "menu"}, {"IDC_CUR_", kRtGroupCursor, "cursor"}, {"IDRC_", kRtRcdata, "RCDATA"},
    {"IDS_", kRtString, "string"},  {"IDD_", kRtDialog, "dialog"},          {"IDM_", kRtMenu, "menu"},
    {"IDA_", kRtAccelerator, "accelerators"}, {"IDB_", kRtBitmap, "bitmap"}, {"IDI_", kRtGroupIcon, "icon"},
};

// The first match wins, which is why the order of the table matters. Names outside the table, such
// as IDC_SOME_CONTROL, give null and go unchecked.
const Prefix* PrefixOf(const std::string& name)
{
    for (const Prefix& p : kPrefixes)
        if (name.starts_with(p.text)) return &p;
    return nullptr;
}

// A file that can't be opened gives an empty string, which Load then reports as "missing or
// empty".
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the file's bytes next to the decoded entries, because an entry only holds an offset and a
// size into them.
class Bundle {
public:
    bool Load(const fs::path& path, std::string& why)
    {
        const std::string text = ReadText(path);
        bytes_.assign(text.begin(), text.end());
        // The comma operator sets the reason and then yields false as the return value.
        if (bytes_.empty()) return why = "missing or empty", false;
        return DecodeBundle(bytes_, entries_, why);
    }

    // Strings have no entry of their own: the id is split into a block, which is an entry, and a
    // slot inside it. A slot with empty text counts as absent, since LoadString can't tell the two
    // apart either.
    bool Has(uint16_t type, uint16_t id) const
    {
        if (type != kRtString) return Find(type, id) != nullptr;
        const EntryView* block = Find(kRtString, StringBlockOf(id));
        std::string_view text;
        return block && StringInBlock(std::span(bytes_).subspan(block->offset, block->size), StringSlotOf(id), text) &&
               !text.empty();
    }

private:
    const EntryView* Find(uint16_t type, uint16_t name) const
    {
        for (const EntryView& e : entries_)
            if (e.type == ResId::Number(type) && e.name == ResId::Number(name)) return &e;
        return nullptr;
    }

    std::vector<uint8_t> bytes_;
    std::vector<EntryView> entries_;
};

// The checked ids of a header that the bundle lacks, as "NAME (kind n)".
std::vector<std::string> MissingIds(const std::string& header, const Bundle& bundle)
{
    // Group 1 is the name and group 2 a decimal or hex number, optionally in one pair of
    // parentheses and followed by a comment. Anything computed, like (IDS_GREETING + 1), does not
    // match.
    static const std::regex kDefine(R"(^\s*#\s*define\s+(\w+)\s+\(?\s*(0[xX][0-9a-fA-F]+|\d+)\s*\)?\s*(//.*|/\*.*)?$)");
    std::vector<std::string> missing;
    std::istringstream lines(header);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, kDefine)) {
            // A line that failed the strict pattern is reported only if it defines a name with a
            // checked prefix. Include guards and other macros pass without remark.
            const Prefix* p = nullptr;
            std::smatch name;
            if (std::regex_search(line, name, std::regex(R"(#\s*define\s+(\w+))")) && (p = PrefixOf(name[1])))
                missing.push_back(name[1].str() + " (value is not a plain number)");
            continue;
        }
        const Prefix* prefix = PrefixOf(m[1]);
        if (prefix == nullptr) continue;
        // Base 0 follows the C rules for literals: 0x10 is 16, and a leading zero means octal.
        const unsigned long value = std::stoul(m[2], nullptr, 0);
        // The range test must come before the cast, or 65537 would be looked up as id 1.
        if (value > 0xFFFF || !bundle.Has(prefix->type, static_cast<uint16_t>(value)))
            missing.push_back(m[1].str() + " (" + prefix->kind + " " + std::to_string(value) + ")");
    }
    return missing;
}

// An empty list gives an empty string, which the second test compares against.
std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) out += "\n  " + item;
    return out;
}

TEST(BundleIdsTest, EveryBundleHasEveryIdOfItsHeader)
{
    const char* source = std::getenv("VLMR_SOURCE_DIR");
    const char* build = std::getenv("VLMR_BUILD_DIR");
    // Both variables have to be set by the test runner; without them no path can be built.
    ASSERT_TRUE(source && build) << "run through ctest";
    const fs::path sources = fs::path(source) / "res/en";
    if (!fs::exists(sources)) GTEST_SKIP() << "no bundle sources yet";
    for (const auto& item : fs::directory_iterator(sources)) {
        // Each .rc file's stem names both of its partners. For a stem RESTEST these are
        // RESTEST_ids.h in res/ids and restesten.vrb in the build's library folder.
        if (item.path().extension() != ".rc") continue;
        const std::string stem = item.path().stem().string();
        SCOPED_TRACE(stem);
        const fs::path header = fs::path(source) / "res/ids" / (stem + "_ids.h");
        ASSERT_TRUE(fs::exists(header)) << header << " is missing";
        std::string lower = stem + "en.vrb";
        // The unsigned char cast is needed because tolower is undefined for negative values.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Bundle bundle;
        std::string why;
        ASSERT_TRUE(bundle.Load(fs::path(build) / "lib/vellomar" / lower, why)) << lower << ": " << why;
        const std::vector<std::string> missing = MissingIds(ReadText(header), bundle);
        // EXPECT rather than ASSERT, so one run lists the lacking ids of all bundles it reaches.
        EXPECT_TRUE(missing.empty()) << lower << " lacks ids of " << header.filename() << ":" << Join(missing);
    }
}

// Tests the checker itself: first a header that agrees with its bundle, then one with deliberate
// mistakes.
TEST(BundleIdsTest, CheckNamesWhatIsMissingOrOfTheWrongType)
{
    Bundle sample;
    std::string why;
    ASSERT_TRUE(sample.Load(test_paths::Path("SAMPLE_BUNDLE"), why)) << why;
    EXPECT_EQ(Join(MissingIds(ReadText(test_paths::Path("SAMPLE_IDS_HEADER")), sample)), "");

    // 26988 appears twice on purpose: it exists as RCDATA, so IDRC_WORDS passes while
    // IDD_WRONG_TYPE fails on the type alone.
    const std::string header =
        "#define IDS_GREETING 1\n"
        "#define IDS_NOPE 4242  // a string nobody wrote\n"
        "#define IDS_EMPTY_SLOT 3\n"
        "#define IDD_SAMPLE 26394\n"
        "#define IDD_WRONG_TYPE 26988\n"
        "#define IDRC_WORDS (26988)\n"
        "#define IDB_NOPE 0x10\n"
        "#define IDC_CUR_NOPE 5\n"
        "#define IDC_SOME_CONTROL 5\n"
        "#define IDM_NOPE 7\n"
        "#define IDS_COMPUTED (IDS_GREETING + 1)\n";
    // Results come in header order and values print in decimal, so 0x10 shows up as 16.
    const std::vector<std::string> expected = {
        "IDS_NOPE (string 4242)",   "IDS_EMPTY_SLOT (string 3)", "IDD_WRONG_TYPE (dialog 26988)",
        "IDB_NOPE (bitmap 16)",     "IDC_CUR_NOPE (cursor 5)",   "IDM_NOPE (menu 7)",
        "IDS_COMPUTED (value is not a plain number)",
    };
    EXPECT_EQ(MissingIds(header, sample), expected);
}

}  // namespace
