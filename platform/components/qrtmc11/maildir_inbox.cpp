/*
 * Turns the files of a Maildir into entries for the reader, and marks mail as seen by renaming it.
 * A folder listing gives the paths, each file is read up to a fixed size, and its text is split
 * into headers and body. The headers then go through encoded-word decoding and the body through a
 * search for plain text, which splits nested parts with the same code as the whole message.
 * Nothing is kept between calls.
 */
#include "maildir_inbox.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <utility>

namespace mailcomp {
namespace {

namespace fs = std::filesystem;

// A message cut at this size can lose its closing boundary; PlainText then takes the last part up
// to the end of the text.
constexpr size_t kShownBytes = 256u << 10;  // the reader shows this much of a message

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Headers unfolded, names lowered; the body after the blank line.
struct Parsed {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // `name` must be in lower case, as Split stores the names. The first of repeated headers wins,
    // and a missing header looks the same as an empty one.
    std::string Header(const std::string& name) const {
        for (const auto& [key, value] : headers)
            if (key == name) return value;
        return "";
    }
};

Parsed Split(const std::string& text) {
    Parsed p;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        if (line.empty()) break;
        if ((line[0] == ' ' || line[0] == '\t') && !p.headers.empty()) {
            p.headers.back().second += " " + line.substr(line.find_first_not_of(" \t"));
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        p.headers.emplace_back(Lower(line.substr(0, colon)), value);
    }
    // `at` is one past the end when the last line has no newline, and substr would throw there.
    p.body = at < text.size() ? text.substr(at) : "";
    return p;
}

// A parameter of a header value ("boundary" of a Content-Type).
std::string Parameter(const std::string& value, const std::string& name) {
    // The search runs on the lowered copy but the result is cut from the original, since a
    // boundary must keep its case to match the body. `name` must be in lower case.
    const std::string lower = Lower(value);
    const size_t at = lower.find(name + "=");
    if (at == std::string::npos) return "";
    std::string rest = value.substr(at + name.size() + 1);
    if (!rest.empty() && rest[0] == '"') {
        const size_t close = rest.find('"', 1);
        return rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return rest.substr(0, rest.find_first_of("; \t"));
}

std::string DecodeBase64(const std::string& text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // For a zero byte strchr would find the table's closing NUL and give 64, so zero is kept
        // out. Padding and line breaks are not in the table and are skipped.
        const char* at = c ? std::strchr(table, c) : nullptr;
        if (!at) continue;
        // Each character adds six bits, and a byte leaves once eight are held: "TW" is 19 and 22,
        // so `bits` is 1238 with 12 held, and 1238 >> 4 is 77, 'M'. Bits already used stay above
        // and are masked off.
        bits = bits << 6 | static_cast<uint32_t>(at - table);
        if ((count += 6) >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::string DecodeQuotedPrintable(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;  // soft break
        }
    }
    return out;
}

std::string Decoded(const Parsed& part) {
    const std::string encoding = Lower(part.Header("content-transfer-encoding"));
    if (encoding == "base64") return DecodeBase64(part.body);
    if (encoding == "quoted-printable") return DecodeQuotedPrintable(part.body);
    return part.body;
}

// The first plain-text part, looked for through nested multiparts.
std::string PlainText(const Parsed& p, int depth = 0) {
    const std::string type = Lower(p.Header("content-type"));
    // A leaf is decoded when it is text or has no type. A multipart at depth 5 is neither and
    // gives nothing, which bounds the recursion on deeply nested mail.
    if (type.rfind("multipart/", 0) != 0 || depth > 4) return type.empty() || type.rfind("text/", 0) == 0 ? Decoded(p) : "";
    const std::string boundary = "--" + Parameter(p.Header("content-type"), "boundary");
    if (boundary.size() == 2) return "";
    for (size_t at = p.body.find(boundary); at != std::string::npos;) {
        size_t start = p.body.find('\n', at);
        if (start == std::string::npos || p.body.compare(at + boundary.size(), 2, "--") == 0) break;
        const size_t next = p.body.find(boundary, start);
        const Parsed part = Split(p.body.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
        // An HTML part is passed over here, while a message that is HTML as a whole reaches the
        // leaf case above and is shown with its tags. A part without text lets the search go on.
        const std::string partType = Lower(part.Header("content-type"));
        if (partType.empty() || partType.rfind("text/plain", 0) == 0 || partType.rfind("multipart/", 0) == 0)
            if (std::string text = PlainText(part, depth + 1); !text.empty()) return text;
        at = next;
    }
    return "";
}

// The text of an encoded word in `charset`, as UTF-8; false when the
// charset is unknown or the bytes are not text of it.
bool ToUtf8(const std::string& charset, const std::string& bytes, std::string* out) {
    const std::string name = Lower(charset.substr(0, charset.find('*')));  // "*lang" of RFC 2231
    if (name == "utf-8" || name == "us-ascii") {
        *out = bytes;
        return true;
    }
    iconv_t convert = iconv_open("UTF-8", name.c_str());
    if (convert == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    char* to = result.data();
    size_t inLeft = bytes.size(), outLeft = result.size();
    // iconv returns -1 for bytes that are invalid or break off inside a character; the word is
    // then refused whole rather than half converted.
    const bool done = iconv(convert, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1);
    iconv_close(convert);
    if (!done) return false;
    result.resize(result.size() - outLeft);
    *out = std::move(result);
    return true;
}

// One encoded word "=?charset?B|Q?text?=" starting at `at`: its decoded
// text and the index after it; false when it is none.
bool EncodedWord(const std::string& value, size_t at, std::string* text, size_t* end) {
    if (value.compare(at, 2, "=?") != 0) return false;
    const size_t q1 = value.find('?', at + 2);
    if (q1 == std::string::npos || q1 + 2 >= value.size() || value[q1 + 2] != '?') return false;
    // Starting after the third '?' keeps a text that begins with '=' from ending the word at once,
    // as in "?Q?=41?=".
    const size_t close = value.find("?=", q1 + 3);
    if (close == std::string::npos) return false;
    // In "=?utf-8?Q?a_b?=" at 0, q1 is 7 and close is 13: the charset is the 5 bytes from 2, the
    // text the 3 bytes from 10, and the index handed back is 15.
    const std::string charset = value.substr(at + 2, q1 - at - 2);
    const std::string encoded = value.substr(q1 + 3, close - q1 - 3);
    if (charset.empty() || encoded.find_first_of(" \t") != std::string::npos) return false;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(value[q1 + 1])));
    std::string bytes;
    if (kind == 'B') {
        bytes = DecodeBase64(encoded);
    } else if (kind == 'Q') {
        std::string spaced = encoded;
        // Underscores are replaced before decoding, so that an encoded one, "=5F", still comes out
        // as an underscore.
        std::replace(spaced.begin(), spaced.end(), '_', ' ');
        bytes = DecodeQuotedPrintable(spaced);
    } else {
        return false;
    }
    if (!ToUtf8(charset, bytes, text)) return false;
    *end = close + 2;
    return true;
}

// Control bytes of a decoded header would break the reader's lines.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

// Lines end in CR LF, as the edit control shows them.
std::string ForEdit(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r') continue;
        if (c == '\n') out += '\r';
        out += c == '\0' ? ' ' : c;
    }
    return out;
}

struct Found {
    fs::path path;
    fs::file_time_type time;
};

std::vector<Found> Files(const fs::path& folder) {
    std::vector<Found> files;
    std::error_code error;
    // A folder that is missing or cannot be opened gives an empty list; an error on the way ends
    // the listing with what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code e;
        if (it->is_regular_file(e)) files.push_back({it->path(), it->last_write_time(e)});
    }
    std::sort(files.begin(), files.end(), [](const Found& a, const Found& b) { return a.time > b.time; });
    return files;
}

}  // namespace

std::string DecodeEncodedWords(const std::string& value) {
    std::string out;
    size_t at = 0;
    bool afterWord = false;  // blanks between two encoded words are dropped
    while (at < value.size()) {
        std::string text;
        size_t end = 0;
        const size_t next = value.find("=?", at);
        if (next == std::string::npos) {
            out += value.substr(at);
            break;
        }
        if (!EncodedWord(value, next, &text, &end)) {
            out += value.substr(at, next + 2 - at);
            at = next + 2;
            afterWord = false;
            continue;
        }
        // "=?utf-8?Q?a?= =?utf-8?Q?b?=" gives "ab", while "=?utf-8?Q?a?= b" keeps its blank and
        // gives "a b".
        const std::string between = value.substr(at, next - at);
        if (!(afterWord && between.find_first_not_of(" \t") == std::string::npos)) out += between;
        out += OneLine(text);
        at = end;
        afterWord = true;
    }
    return out;
}

ReaderEntry ParseMessage(const std::string& text) {
    const Parsed p = Split(text);
    return {DecodeEncodedWords(p.Header("from")), DecodeEncodedWords(p.Header("subject")), p.Header("date"),
            ForEdit(PlainText(p))};
}

bool MaildirHasUnseen(const fs::path& maildir) { return !Files(maildir / "new").empty(); }

std::vector<ReaderEntry> MaildirMessages(const fs::path& maildir) {
    std::vector<ReaderEntry> messages;
    for (const char* folder : {"new", "cur"}) {
        for (const Found& f : Files(maildir / folder)) {
            std::ifstream in(f.path, std::ios::binary);
            std::string text(kShownBytes, '\0');
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            // A file shorter than the buffer sets both fail and eof, which is the normal case.
            // Failure without eof means that the file did not open or the read broke off.
            if (in.bad() || (!in && !in.eof())) {
                messages.push_back({f.path.filename().string(), "(this message cannot be read)", "", ""});
                continue;
            }
            // Without this the unused rest of the buffer would follow the message as NUL bytes.
            text.resize(static_cast<size_t>(in.gcount()));
            messages.push_back(ParseMessage(text));
        }
    }
    return messages;
}

bool MaildirMarkSeen(const fs::path& maildir, std::string* failed) {
    std::error_code error;
    fs::create_directories(maildir / "cur", error);
    for (const Found& f : Files(maildir / "new")) {
        const std::string name = f.path.filename().string();
        std::error_code moved;
        fs::rename(f.path, maildir / "cur" / (name + ":2,S"), moved);
        // The first failure ends the work: files already moved stay in cur/, and a later call
        // takes up those left in new/.
        if (moved) {
            *failed = name;
            return false;
        }
    }
    return true;
}

}  // namespace mailcomp
