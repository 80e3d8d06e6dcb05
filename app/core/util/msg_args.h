// Message arguments as tagged values: each argument says whether it is a
// text or a number, and the formatter checks every placeholder against the
// argument it meets, so that "%s" never reads a number as a pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace app {

struct MsgArg {
    enum Kind : uint8_t { kNone, kText, kNumber };
    Kind kind = kNone;
    const char* text = nullptr;
    intptr_t number = 0;

    MsgArg() = default;
    MsgArg(const char* t) : kind(kText), text(t) {}  // NOLINT: implicit on purpose
    MsgArg(const std::string& t) = delete;           // would dangle
    MsgArg(int n) : kind(kNumber), number(n) {}       // NOLINT
    MsgArg(long n) : kind(kNumber), number(n) {}      // NOLINT
    MsgArg(unsigned n) : kind(kNumber), number(static_cast<intptr_t>(n)) {}       // NOLINT
    MsgArg(unsigned long n) : kind(kNumber), number(static_cast<intptr_t>(n)) {}  // NOLINT
    static MsgArg Text(const char* t) { return MsgArg(t); }
    static MsgArg Number(intptr_t n) {
        MsgArg a;
        a.kind = kNumber;
        a.number = n;
        return a;
    }
    bool operator==(const MsgArg& o) const;
    std::string Describe() const;  // "text:..." or "number:..." (tests, logs)
};

using MsgArgs = std::vector<MsgArg>;

// Formats `format` (wsprintf placeholders: %s %c %d %i %u %x %X %ld %lu %lx
// with flags, width and precision, and %%) with `args` into at most
// `size` - 1 characters. A placeholder whose argument is missing or of the
// other kind gets a safe stand-in: a number for "%s" is written in decimal,
// a text for a number placeholder writes the text; a missing one writes
// nothing. Returns the length written.
size_t FormatMessageText(char* out, size_t size, const char* format, const MsgArgs& args);

// The argument kinds a format text expects, one letter per placeholder:
// 's' text, 'd' number. Used to check every authored message.
std::string PlaceholderKinds(const char* format);

}  // namespace app
