// Line form of registry values in the tree files.
#include <cstdio>

#include "ini_document.h"
#include "registry_store.h"

namespace platform::settings {

namespace {

// Control characters could break the one-line form; the five codes from 0x81 to 0x9D are those
// Windows-1252 leaves undefined.
bool NeedsHexEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// Makes a text fit on one line, in a form Unescape turns back into the same bytes.
std::string Escape(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        // Needed for the hex form: a negative char would be widened with its sign and print more
        // than two digits.
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            // Tested before the hex rule, which would also match line ends and write them as \x0A
            // and \x0D.
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (NeedsHexEscape(c)) {
            // Backslash, 'x', two digits and the NUL make exactly 5.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // The parsers below use -1 to reject a character, so it must stay outside 0 to 15.
    return -1;
}

// Undoes Escape up to an unescaped `stop` character (or the end when 0);
// `pos` ends after the stop. Nothing on a malformed escape.
std::optional<std::string> Unescape(std::string_view text, size_t& pos, char stop)
{
    std::string out;
    while (pos < text.size()) {
        const char c = text[pos++];
        // Only a bare stop character ends the text; an escaped quote is consumed below together
        // with its backslash and does not get here.
        if (stop && c == stop)
            return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end has nothing to escape.
        if (pos >= text.size())
            return std::nullopt;
        const char e = text[pos++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '\\': case '"': out += e; break;
        case 'x': {
            // Takes exactly two digits: \x41 is 4 * 16 + 1 = 65, the letter A, and any digit after
            // that is plain text.
            if (pos + 2 > text.size() || HexDigit(text[pos]) < 0 || HexDigit(text[pos + 1]) < 0)
                return std::nullopt;
            out += static_cast<char>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1]));
            pos += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    // With a stop character, running out of text means the closing one is missing.
    if (stop)
        return std::nullopt;
    return out;
}

std::string HexBytes(std::string_view data)
{
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        // Room for a comma, two digits and the NUL. The bytes 01 and FF come out as "01,ff".
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? ",%02x" : "%02x", static_cast<unsigned char>(data[i]));
        out += hex;
    }
    return out;
}

// Reads what HexBytes writes. An empty text gives no bytes, which is a valid value; blanks between
// bytes are not accepted.
std::optional<std::string> ParseHexBytes(std::string_view text)
{
    std::string out;
    text = Trim(text);
    size_t pos = 0;
    while (pos < text.size()) {
        if (pos + 2 > text.size() || HexDigit(text[pos]) < 0 || HexDigit(text[pos + 1]) < 0)
            return std::nullopt;
        out += static_cast<char>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1]));
        pos += 2;
        // The comma is checked only when something follows the byte, and a single trailing comma
        // is let through.
        if (pos < text.size() && text[pos++] != ',')
            return std::nullopt;
    }
    return out;
}

std::optional<std::string> ParseDword(std::string_view text)
{
    text = Trim(text);
    // The prefix is optional and the digits are hexadecimal either way: "10" and "0x10" both mean
    // 16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Eight digits are the most a DWORD holds, so the loop below cannot overflow.
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    DWORD value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<DWORD>(digit);
    }
    // Registry data holds the lowest byte first: 0x12345678 becomes 78 56 34 12.
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::optional<RegValue> DecodeData(std::string name, std::string_view data)
{
    // Only the first colon separates kind and data, so a text such as "sz:C:" keeps its own colon.
    const auto colon = data.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto kind = data.substr(0, colon);
    const auto body = data.substr(colon + 1);
    size_t pos = 0;
    std::optional<std::string> bytes;
    DWORD type = REG_NONE;
    if (kind == "sz" || kind == "expand") {
        type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
        // Stop 0 reads to the end of the line, so quotes in the data need no special care here.
        bytes = Unescape(body, pos, 0);
    } else if (kind == "dword") {
        type = REG_DWORD;
        bytes = ParseDword(body);
    } else if (kind == "hex") {
        type = REG_BINARY;
        bytes = ParseHexBytes(body);
    } else if (kind.size() > 5 && kind.substr(0, 4) == "hex(" && kind.back() == ')') {
        // The type number is hexadecimal: for "hex(7)" the substring is the single digit 7. The
        // length test above ensures at least one digit.
        unsigned parsed = 0;
        for (const char c : kind.substr(4, kind.size() - 5)) {
            const int digit = HexDigit(c);
            // Above 0xFFFFFFF one more digit would overflow 32 bits; at that value, times 16 plus
            // 15 gives just 0xFFFFFFFF.
            if (digit < 0 || parsed > 0xFFFFFFF)
                return std::nullopt;
            parsed = parsed * 16 + static_cast<unsigned>(digit);
        }
        type = parsed;
        bytes = ParseHexBytes(body);
    }
    // Covers malformed data and an unknown kind, which leaves `bytes` unset. Empty data is set, so
    // it passes.
    if (!bytes)
        return std::nullopt;
    return RegValue{std::move(name), type, std::move(*bytes)};
}

}  // namespace

// Writes the form DecodeValueLine reads: the name, '=', a kind, ':' and the data. The default
// value has no name and is written as "@", without quotes.
std::string EncodeValueLine(const RegValue& value)
{
    std::string line = value.name.empty() ? "@" : "\"" + Escape(value.name) + "\"";
    line += '=';
    switch (value.type) {
    case REG_SZ: return line + "sz:" + Escape(value.data);
    case REG_EXPAND_SZ: return line + "expand:" + Escape(value.data);
    case REG_DWORD:
        if (value.data.size() == 4) {
            // Builds the number from the last byte down, as the lowest is stored first: 78 56 34
            // 12 gives dword:0x12345678.
            DWORD number = 0;
            for (int i = 3; i >= 0; --i)
                number = (number << 8) | static_cast<unsigned char>(value.data[i]);
            char hex[24];
            std::snprintf(hex, sizeof hex, "dword:0x%08x", number);
            return line + hex;
        }
        // A DWORD value that is not 4 bytes long has no number form; it falls through to hex(4),
        // which keeps its bytes and type.
        break;
    case REG_BINARY: return line + "hex:" + HexBytes(value.data);
    default: break;
    }
    char kind[24];
    // Other types carry their number in the kind, so they come back with the same type: type 7 is
    // written as "hex(7):".
    std::snprintf(kind, sizeof kind, "hex(%x):", static_cast<unsigned>(value.type));
    return line + kind + HexBytes(value.data);
}

std::optional<RegValue> DecodeValueLine(std::string_view line)
{
    const auto text = Trim(line);
    if (text.empty())
        return std::nullopt;
    std::string name;
    size_t pos = 0;
    if (text[0] == '@') {
        pos = 1;
    } else if (text[0] == '"') {
        pos = 1;
        // The closing quote is found while unescaping, so '=' or an escaped quote may be part of
        // the name; `pos` then stands right after it.
        auto unescaped = Unescape(text, pos, '"');
        if (!unescaped)
            return std::nullopt;
        name = std::move(*unescaped);
    } else {
        return std::nullopt;
    }
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    if (pos >= text.size() || text[pos] != '=')
        return std::nullopt;
    // Text values keep their trailing blanks: take the line, not the trimmed text.
    const auto start = static_cast<size_t>(text.data() - line.data()) + pos + 1;
    // `pos` counts from the trimmed text, so the blanks cut off in front are added: in "  @=sz:x"
    // they are 2, '=' is at 1, and the data starts at 4.
    auto data = line.substr(start);
    // Only blanks before the kind are dropped; those after its colon belong to a text value.
    while (!data.empty() && data.front() == ' ')
        data.remove_prefix(1);
    return DecodeData(std::move(name), data);
}

}  // namespace platform::settings
