// The engine's compiled-code format: what it makes reads back; bytes that
// are not its code, cut short anywhere or changed are refused and leave
// the caller's text alone.
#include <gtest/gtest.h>

#include <string>

#include "object_code.h"

namespace {

using scriptengine::ObjectCodeCheck;

TEST(ObjectCode, ReadsBackWhatItMadeAndRefusesTheRest) {
    const std::string source = "Sub Main\r\n  MsgBox \"\xe9t\xe9\"\r\nEnd Sub\r\n";
    const std::string code = scriptengine::MakeObjectCode(source);
    ASSERT_EQ(code.size(), scriptengine::kObjectCodeHeader + source.size());
    std::string read = "kept";
    EXPECT_EQ(scriptengine::ReadObjectCode(code, &read), ObjectCodeCheck::kAccepted);
    EXPECT_EQ(read, source);
    // Empty source is valid input: its code is the header alone, and reading it replaces the
    // earlier text with an empty string.
    EXPECT_EQ(scriptengine::ReadObjectCode(scriptengine::MakeObjectCode(""), &read), ObjectCodeCheck::kAccepted);
    EXPECT_EQ(read, "");

    // Flips one bit of the fourth source byte, the space after "Sub" (0x20 becomes 0x21). The size
    // still agrees, so it takes a check over the contents to refuse it.
    std::string changed = code;
    changed[scriptengine::kObjectCodeHeader + 3] ^= 1;
    std::string longer = code;
    // Byte 8 follows the eight-byte tag and serves here as the low byte of the length. The source
    // has 35 bytes, so the code now claims 36. A longer source must still fit its size plus one in
    // this byte.
    longer[8] = static_cast<char>(source.size() + 1);
    const struct {
        const char* what;
        std::string bytes;
        ObjectCodeCheck check;
    } cases[] = {
        {"empty", "", ObjectCodeCheck::kNoTag},
        {"script text", source, ObjectCodeCheck::kNoTag},
        {"another tag", "VLMRQSO2" + code.substr(8), ObjectCodeCheck::kNoTag},
        {"part of the tag", code.substr(0, 5), ObjectCodeCheck::kTruncated},
        {"the tag alone", code.substr(0, 8), ObjectCodeCheck::kTruncated},
        {"header alone", code.substr(0, scriptengine::kObjectCodeHeader), ObjectCodeCheck::kTruncated},
        {"last byte missing", code.substr(0, code.size() - 1), ObjectCodeCheck::kTruncated},
        {"length too large", longer, ObjectCodeCheck::kTruncated},
        {"a byte after it", code + "\n", ObjectCodeCheck::kDamaged},
        {"a source byte changed", changed, ObjectCodeCheck::kDamaged},
    };
    for (const auto& c : cases) {
        // A known starting text shows a refusal that clears or partly fills the output.
        std::string text = "kept";
        EXPECT_EQ(scriptengine::ReadObjectCode(c.bytes, &text), c.check) << c.what;
        EXPECT_EQ(text, "kept") << c.what;
    }
}

}  // namespace
