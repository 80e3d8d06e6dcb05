/*
 * Expands printf-like formats from tagged arguments. Parse reads one placeholder and is shared by
 * FormatMessageText, which writes the text, and PlaceholderKinds, which reports what a format
 * expects, so the two agree on what counts as a placeholder. The length and conversion passed to
 * snprintf are chosen here to fit the argument's real type, rather than taken as written in the
 * format.
 */
#include "msg_args.h"

#include <cstdio>
#include <cstring>

namespace app {

// Texts compare by content, with null equal to an empty text; two arguments of kind kNone are
// equal whatever their other fields hold.
bool MsgArg::operator==(const MsgArg& o) const {
    if (kind != o.kind) return false;
    if (kind == kText) return std::strcmp(text ? text : "", o.text ? o.text : "") == 0;
    return kind == kNone || number == o.number;
}

std::string MsgArg::Describe() const {
    switch (kind) {
        case kText: return std::string("text:") + (text ? text : "");
        case kNumber: return "number:" + std::to_string(number);
        default: return "none";
    }
}

namespace {

// One parsed placeholder; end is where scanning goes on, whether or not a conversion was
// recognised.
struct Placeholder {
    std::string format;  // "%-5" etc. without the conversion letter and size
    bool isLong = false;
    char conversion = 0;
    const char* end = nullptr;
};

// Parses the placeholder at `p` (just after '%'); conversion 0 when it is
// not one this formatter knows (the text is then copied as it stands).
Placeholder Parse(const char* p) {
    Placeholder ph;
    ph.format = "%";
    while (*p == '-' || *p == '#' || *p == '0' || *p == '+' || *p == ' ') ph.format += *p++;
    // Width and precision take at most four digits each. In "%12345d" the 5 then stands where a
    // conversion should, so "%1234" is copied as it is and "5d" follows as plain text.
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 4) ph.format += *p++, ++digits;
    if (*p == '.') {
        ph.format += *p++;
        digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 4) ph.format += *p++, ++digits;
    }
    // The size letter is consumed but kept out of format, because the formatter adds its own.
    if (*p == 'l' || *p == 'h') ph.isLong = *p++ == 'l';
    // The test of *p is needed because strchr also finds the terminating zero. S is treated as s.
    if (*p && std::strchr("sScdiuxX", *p)) ph.conversion = *p++ == 'S' ? 's' : p[-1];
    ph.end = p;
    return ph;
}

// A character placeholder counts as a number, since its argument is a character code.
char KindOf(char conversion) { return conversion == 's' ? 's' : 'd'; }

}  // namespace

size_t FormatMessageText(char* out, size_t size, const char* format, const MsgArgs& args) {
    if (!out || size == 0) return 0;
    std::string result;
    size_t next = 0;
    for (const char* p = format ? format : ""; *p;) {
        if (*p != '%') {
            result += *p++;
            continue;
        }
        if (p[1] == '%') {
            result += '%';
            p += 2;
            continue;
        }
        Placeholder ph = Parse(p + 1);
        if (!ph.conversion) {
            // Not a known placeholder: it is copied unchanged and uses up no argument.
            result.append(p, ph.end);
            p = ph.end;
            continue;
        }
        p = ph.end;
        const MsgArg arg = next < args.size() ? args[next] : MsgArg();
        // Advances even when the argument is missing, so that later placeholders keep their
        // positions.
        ++next;
        // One placeholder adds at most 511 characters; longer text is cut here.
        char piece[512];
        piece[0] = '\0';
        if (arg.kind == MsgArg::kNone) {
            // nothing
        } else if (KindOf(ph.conversion) == 's' || arg.kind == MsgArg::kText) {
            // A text placeholder, or a text met by a number placeholder.
            std::string text = arg.kind == MsgArg::kText ? (arg.text ? arg.text : "") : std::to_string(arg.number);
            std::snprintf(piece, sizeof piece, (ph.format + "s").c_str(), text.c_str());
        } else if (ph.conversion == 'c') {
            std::snprintf(piece, sizeof piece, (ph.format + "c").c_str(), static_cast<int>(arg.number));
        } else {
            // The value is passed as a long long, so the format always says ll: "%5d" and "%5ld"
            // both become "%5lld".
            std::string full = ph.format + "ll" + (ph.conversion == 'i' ? 'd' : ph.conversion);
            long long v = arg.number;
            // 32-bit conversions as the message's C text meant them.
            if (ph.conversion == 'd' || ph.conversion == 'i') v = static_cast<int32_t>(arg.number);
            else v = static_cast<uint32_t>(arg.number);
            std::snprintf(piece, sizeof piece, full.c_str(), v);
        }
        result += piece;
        // The output is already full, so the remaining placeholders cannot change it.
        if (result.size() >= size) break;
    }
    const size_t n = result.size() < size ? result.size() : size - 1;
    std::memcpy(out, result.data(), n);
    out[n] = '\0';
    return n;
}

// Walks the format as FormatMessageText does: "%s: %ld of 100%%" gives "sd".
std::string PlaceholderKinds(const char* format) {
    std::string kinds;
    for (const char* p = format ? format : ""; *p;) {
        if (*p != '%') {
            ++p;
            continue;
        }
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        Placeholder ph = Parse(p + 1);
        if (ph.conversion) kinds += KindOf(ph.conversion);
        p = ph.end;
    }
    return kinds;
}

}  // namespace app
