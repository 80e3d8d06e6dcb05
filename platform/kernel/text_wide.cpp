// MultiByteToWideChar / WideCharToMultiByte for 1252, the OEM page and UTF-8.
// WCHAR is UTF-16 (char16_t).
#include <string>
#include <string_view>

#include "utf8_codec.h"
#include "platform/text_edge.h"
#include "platform/win_error.h"
#include "platform/win_text.h"
#include "text_oem.h"

using platform::detail::AnsiByteOf;
using platform::detail::AppendUtf8;
using platform::detail::DecodeUtf8;
using platform::detail::Oem;

namespace {

enum class Page { Ansi, Oem, Utf8, Unknown };

// The OEM page is looked up on each call, so its number is accepted only while it is the chosen
// one: with 437 chosen, 850 is Unknown.
Page PageOf(UINT codePage)
{
    if (codePage == CP_ACP || codePage == 1252)
        return Page::Ansi;
    if (codePage == CP_OEMCP || codePage == platform::GetOemCodePage())
        return Page::Oem;
    if (codePage == CP_UTF8)
        return Page::Utf8;
    return Page::Unknown;
}

constexpr char16_t kReplacement = 0xFFFD;

// The five bytes 1252 leaves unassigned map to the C1 controls of the same
// value, so that every byte survives a round trip.
char16_t AnsiToUnit(unsigned char c)
{
    const char32_t cp = platform::AnsiToCodePoint(c);
    return cp == 0xFFFD ? static_cast<char16_t>(c) : static_cast<char16_t>(cp);
}

// Units above 0xFFFF become a surrogate pair. For U+1F600 the rest is 0xF600; its upper bits 0x3D
// give 0xD83D and its low ten bits 0x200 give 0xDE00. The code point must not exceed 0x10FFFF.
void AppendCodePoint(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}


// Returns false only for malformed UTF-8 in strict mode, since each byte of a single-byte page has
// a unit. On false, out may hold the text decoded so far.
bool Decode(Page page, std::string_view in, bool strict, std::u16string& out)
{
    if (page != Page::Utf8) {
        for (char c : in)
            out += page == Page::Ansi ? AnsiToUnit(static_cast<unsigned char>(c)) : Oem().toUnicode[static_cast<unsigned char>(c)];
        return true;
    }
    // The loop does not step by itself: DecodeUtf8 has to move pos forward on failure as well as
    // on success, or it would never end.
    for (size_t pos = 0; pos < in.size();) {
        char32_t cp = 0;
        if (DecodeUtf8(in, pos, cp))
            AppendCodePoint(out, cp);
        else if (strict)
            return false;
        else
            out += kReplacement;
    }
    return true;
}


// The byte of a code point in a single-byte page, or -1.
int SingleByteOf(Page page, char32_t cp, bool bestFit)
{
    if (cp >= 0x80 && cp < 0xA0 && cp != 0x81 && cp != 0x8D && cp != 0x8F && cp != 0x90 && cp != 0x9D)
        return -1;  // C1 controls other than the five unassigned bytes have no 1252 form
    // Tries the byte of the same value first: 0xE9 stands for U+00E9, while U+20AC lies above 0xFF
    // and needs the lookup.
    const int ansi = cp <= 0xFF && AnsiToUnit(static_cast<unsigned char>(cp)) == cp ? static_cast<int>(cp) : AnsiByteOf(cp);
    if (page == Page::Ansi)
        return ansi;
    // An exact match comes before best fit, so a character the OEM page really has is never
    // flattened.
    for (unsigned o = 0; o < 256; ++o)
        if (Oem().toUnicode[o] == cp)
            return static_cast<int>(o);
    if (bestFit && ansi >= 0 && Oem().fromAnsi[ansi] != '?')
        return Oem().fromAnsi[ansi];
    return -1;
}

struct EncodeResult {
    bool ok = true;
    bool usedDefault = false;
};

EncodeResult Encode(Page page, std::u16string_view in, DWORD flags, char defaultChar, std::string& out)
{
    EncodeResult r;
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        bool valid = true;
        // Joins a surrogate pair and steps over its second half: 0xD83D 0xDE00 gives U+1F600. A
        // pair therefore costs one default character, not two. A surrogate without its partner is
        // marked invalid.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            valid = false;
        if (page == Page::Utf8) {
            // WC_ERR_INVALID_CHARS matters only for UTF-8; in a single-byte page a lone surrogate
            // turns into the default character.
            if (!valid && (flags & WC_ERR_INVALID_CHARS))
                return {.ok = false};
            AppendUtf8(out, valid ? cp : kReplacement);
            continue;
        }
        const int b = valid ? SingleByteOf(page, cp, (flags & WC_NO_BEST_FIT_CHARS) == 0) : -1;
        if (b >= 0) {
            out += static_cast<char>(b);
        } else {
            out += defaultChar;
            r.usedDefault = true;
        }
    }
    return r;
}

// With an explicit count, NULs inside are ordinary characters and no terminator is added to the
// result.
template <typename Char>
std::basic_string_view<Char> Input(const Char* text, int count)
{
    // -1: the text and its NUL
    return count < 0 ? std::basic_string_view<Char>(text, std::char_traits<Char>::length(text) + 1)
                     : std::basic_string_view<Char>(text, static_cast<size_t>(count));
}

// Size 0 is a query and leaves out untouched, so it may be null then. A buffer that is too small
// gets nothing rather than a cut text.
template <typename Char>
int DeliverText(const std::basic_string<Char>& result, Char* out, int outCount)
{
    if (outCount == 0)
        return static_cast<int>(result.size());
    if (result.size() > static_cast<size_t>(outCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::char_traits<Char>::copy(out, result.data(), result.size());
    return static_cast<int>(result.size());
}

int FailConversion(DWORD error)
{
    SetLastError(error);
    return 0;
}

}  // namespace

extern "C" {

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int count, LPWSTR wide, int wideCount)
{
    const Page page = PageOf(codePage);
    if (page == Page::Unknown || text == nullptr || count == 0 || count < -1 || wideCount < 0 ||
        (wideCount > 0 && wide == nullptr))
        return FailConversion(ERROR_INVALID_PARAMETER);
    std::u16string result;
    if (!Decode(page, Input(text, count), (flags & MB_ERR_INVALID_CHARS) != 0, result))
        return FailConversion(ERROR_NO_UNICODE_TRANSLATION);
    return DeliverText(result, wide, wideCount);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR text, int count,
                        LPCCH defaultChar, LPBOOL usedDefaultChar)
{
    const Page page = PageOf(codePage);
    if (page == Page::Unknown || wide == nullptr || wideCount == 0 || wideCount < -1 || count < 0 ||
        (count > 0 && text == nullptr))
        return FailConversion(ERROR_INVALID_PARAMETER);
    // UTF-8 can hold every code point, so a default character has no use there and asking for one
    // is an error.
    if (page == Page::Utf8 && (defaultChar != nullptr || usedDefaultChar != nullptr))
        return FailConversion(ERROR_INVALID_PARAMETER);
    std::string result;
    const EncodeResult r = Encode(page, Input(wide, wideCount), flags, defaultChar ? *defaultChar : '?', result);
    if (!r.ok)
        return FailConversion(ERROR_NO_UNICODE_TRANSLATION);
    // Set before delivery, so the caller learns it from a size query or a too small buffer as
    // well.
    if (usedDefaultChar != nullptr)
        *usedDefaultChar = r.usedDefault ? TRUE : FALSE;
    return DeliverText(result, text, count);
}

}  // extern "C"
