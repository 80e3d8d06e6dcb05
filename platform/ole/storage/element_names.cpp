/*
 * Converts names between ANSI and UTF-16 and folds them into directory keys. Names are checked on
 * the way in, while the way out accepts whatever a file holds and replaces what it cannot express.
 */
#include "element_names.h"

#include <array>

#include "cfb_format.h"
#include "platform/text_edge.h"

namespace platform::cfb {
namespace {

// Upper case of the characters the ANSI code page can hold.
char16_t FoldUpper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    // 0xF7 is the division sign, and 0x20 below it is the multiplication sign, not its capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    // These letters have capitals that do not lie 0x20 below them.
    switch (c) {
    case 0xFF: return 0x178;
    case 0x161: return 0x160;
    case 0x153: return 0x152;
    case 0x17E: return 0x17D;
    default: return c;
    }
}

bool IsForbidden(char16_t c) { return c == u'/' || c == u'\\' || c == u':' || c == u'!'; }

}  // namespace

HRESULT NameFromAnsi(const char* ansi, std::u16string& out) {
    if (ansi == nullptr) return STG_E_INVALIDPOINTER;
    std::u16string name;
    for (const char* p = ansi; *p != '\0'; ++p) {
        auto c = static_cast<char16_t>(AnsiToCodePoint(static_cast<unsigned char>(*p)));
        // The length is tested before the append, so a name of exactly kMaxNameChars passes. On
        // failure out stays untouched.
        if (IsForbidden(c) || name.size() >= kMaxNameChars) return STG_E_INVALIDNAME;
        name.push_back(c);
    }
    if (name.empty()) return STG_E_INVALIDNAME;
    out = std::move(name);
    return S_OK;
}

std::string NameToAnsi(std::u16string_view name) {
    // Built once, on the first call, by running all 256 byte values through the forward
    // conversion.
    static const auto reverse = [] {
        std::array<std::pair<char16_t, char>, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[b] = {static_cast<char16_t>(AnsiToCodePoint(static_cast<unsigned char>(b))), static_cast<char>(b)};
        return table;
    }();
    std::string out;
    for (char16_t c : name) {
        char ansi = '?';
        if (c < 0x80) {
            ansi = static_cast<char>(c);
        } else {
            for (const auto& [cp, b] : reverse)
                if (cp == c && c != 0xFFFD) ansi = b;
        }
        out.push_back(ansi);
    }
    return out;
}

// Folding makes "Sub" and "SUB" the same key, so they cannot coexist in one storage. Ordering by
// length is left to NameKeyLess.
std::u16string NameKey(std::u16string_view name) {
    std::u16string key(name);
    for (auto& c : key) c = FoldUpper(c);
    return key;
}

}  // namespace platform::cfb
