// wsprintfA: the desktop's small printf. Integers are 32-bit with or without
// "l"; no floating point; output stops at 1024 bytes with the NUL.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win_text.h"

namespace {

constexpr size_t kMaxOutput = 1024;

struct Conversion {
    bool left = false;
    bool zero = false;
    bool alternate = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    // -1 means none was given, which differs from 0: a zero value prints "0" with "%d" and nothing
    // with "%.0d".
    int precision = -1;
    bool wide = false;  // "l" or "S"/"C" with a string or character
    char type = 0;
};

// Reads flags, width, precision and size, and returns a pointer to the type character itself, not
// past it, because the caller's loop steps over it. At the end of the format the type is NUL.
const char* ParseConversion(const char* p, Conversion& s)
{
    for (;; ++p) {
        if (*p == '-')
            s.left = true;
        else if (*p == '0')
            s.zero = true;
        else if (*p == '#')
            s.alternate = true;
        else if (*p == '+')
            s.plus = true;
        else if (*p == ' ')
            s.space = true;
        else
            break;
    }
    // The flag loop has already taken any leading zero, so "%08x" arrives here as zero = true with
    // the width 8 still to read.
    while (*p >= '0' && *p <= '9')
        s.width = s.width * 10 + (*p++ - '0');
    if (*p == '.') {
        // A bare "." counts as precision 0.
        s.precision = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p)
            s.precision = s.precision * 10 + (*p - '0');
    }
    if (*p == 'l' || *p == 'h') {
        s.wide = *p == 'l';
        ++p;
    }
    s.type = *p;
    return p;
}

// Fills body up to the width; a longer body is never cut. signLength is the number of leading sign
// or "0x" characters that must stay in front of zero padding: "-42" with "%05d" has signLength 1
// and becomes "-0042".
void Pad(std::string& out, std::string body, const Conversion& s, size_t signLength)
{
    const size_t width = static_cast<size_t>(s.width);
    if (body.size() >= width) {
        out += body;
    } else if (s.left) {
        // Tested before the zero flag, so "-" wins when both are given.
        out += body + std::string(width - body.size(), ' ');
    } else if (s.zero && s.type != 's' && s.type != 'c') {
        body.insert(signLength, width - body.size(), '0');
        out += body;
    } else {
        out += std::string(width - body.size(), ' ') + body;
    }
}

// Precision is the least number of digits. The loop yields an empty string for 0, and the default
// minimum of 1 turns that into "0".
std::string Digits(unsigned long long v, unsigned base, bool upper, int precision)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    for (; v != 0; v /= base)
        s.insert(s.begin(), digits[v % base]);
    const size_t minimum = precision < 0 ? 1 : static_cast<size_t>(precision);
    if (s.size() < minimum)
        s.insert(0, minimum - s.size(), '0');
    return s;
}

// The list is taken by reference so that each va_arg moves it on for the next conversion.
void FormatInteger(std::string& out, const Conversion& s, va_list& args)
{
    std::string prefix;
    std::string body;
    if (s.type == 'd' || s.type == 'i') {
        const int v = va_arg(args, int);
        // Widened before negating, since -2147483648 has no positive counterpart in a 32-bit int.
        const long long wide = v;
        prefix = wide < 0 ? "-" : s.plus ? "+" : s.space ? " " : "";
        body = Digits(static_cast<unsigned long long>(wide < 0 ? -wide : wide), 10, false, s.precision);
    } else if (s.type == 'p') {
        // Always two digits per pointer byte, so 16 digits for a 64-bit pointer, without a "0x"
        // prefix.
        body = Digits(reinterpret_cast<uintptr_t>(va_arg(args, void*)), 16, true, 2 * sizeof(void*));
    } else {
        const unsigned v = va_arg(args, unsigned);
        const bool hex = s.type == 'x' || s.type == 'X';
        body = Digits(v, hex ? 16 : 10, s.type == 'X', s.precision);
        if (hex && s.alternate && v != 0)
            prefix = s.type == 'X' ? "0X" : "0x";
    }
    Pad(out, prefix + body, s, prefix.size());
}

// Converts one unit at a time, so that limit counts output characters; a negative limit means up
// to the NUL. The '?' stays if the conversion writes nothing.
std::string WideToAnsi(const WCHAR* w, int limit)
{
    std::string s;
    for (; *w != 0 && (limit < 0 || s.size() < static_cast<size_t>(limit)); ++w) {
        char c = '?';
        WideCharToMultiByte(CP_ACP, 0, w, 1, &c, 1, nullptr, nullptr);
        s += c;
    }
    return s;
}

void FormatText(std::string& out, const Conversion& s, va_list& args)
{
    const bool wide = s.wide || s.type == 'S' || s.type == 'C';
    std::string body;
    if (s.type == 'c' || s.type == 'C') {
        // Characters are promoted to int when passed through "...", so they must be read back as
        // int.
        const int v = va_arg(args, int);
        const WCHAR w[2] = {static_cast<WCHAR>(v), 0};
        body = wide ? WideToAnsi(w, 1) : std::string(1, static_cast<char>(v));
    } else if (wide) {
        const auto* w = va_arg(args, const WCHAR*);
        body = w ? WideToAnsi(w, s.precision) : "(null)";
    } else {
        const char* a = va_arg(args, const char*);
        // With a precision, strnlen reads no further than that many bytes, so the argument needs
        // no NUL within them.
        body = a ? std::string(a, s.precision < 0 ? std::char_traits<char>::length(a) : strnlen(a, s.precision)) : "(null)";
    }
    Pad(out, body, s, 0);
}

}  // namespace

extern "C" {

int wvsprintfA(LPSTR out, LPCSTR format, va_list args)
{
    if (out == nullptr || format == nullptr)
        return -1;
    va_list ap;
    // The helpers need a real va_list to bind by reference; on some platforms a va_list parameter
    // has decayed to a pointer.
    va_copy(ap, args);
    std::string text;
    // The size is tested between items only, so one long conversion can overshoot the limit; the
    // cut after the loop deals with that.
    for (const char* p = format; *p != '\0' && text.size() < kMaxOutput; ++p) {
        if (*p != '%') {
            text += *p;
            continue;
        }
        Conversion s;
        p = ParseConversion(p + 1, s);
        switch (s.type) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'p':
            FormatInteger(text, s, ap);
            break;
        case 's': case 'S': case 'c': case 'C':
            FormatText(text, s, ap);
            break;
        case '\0':
            // Steps back so that the loop's ++p lands on the NUL and ends there instead of running
            // past it.
            --p;  // a lone % at the end
            break;
        default:
            text += s.type;  // unknown types and %% print the character
        }
    }
    va_end(ap);
    if (text.size() >= kMaxOutput)
        text.resize(kMaxOutput - 1);
    // out must have room for the text and its NUL, up to 1024 bytes. The returned length leaves
    // out the NUL.
    std::char_traits<char>::copy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

int wsprintfA(LPSTR out, LPCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = wvsprintfA(out, format, args);
    va_end(args);
    return n;
}

}  // extern "C"
