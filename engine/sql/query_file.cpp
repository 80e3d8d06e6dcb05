/*
 * Reads the text of saved query files and derives their names. ParseQueryText walks the header
 * lines, stores the values of known keys and finishes at the line whose key is SELECT, taking the
 * rest as the statement. WithoutPasswords walks the same line structure but copies the text,
 * leaving out password lines. Both cut keys at the same length and compare them ignoring case, so
 * they must stay in step about what a password line is.
 */
#include "query_file.h"

#include <strings.h>

#include <cctype>

namespace qengine::sql {
namespace {

// Longer than the longest known key (CONNECTION, 10 characters), so a cut key cannot match by
// accident.
constexpr size_t kKeyRoom = 19;
constexpr size_t kValueRoom = 259;

bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
// Every control character except tab ends a line, NUL included. The cast keeps bytes from 0x80 up
// from counting as negative.
bool EndsLine(char c) { return static_cast<unsigned char>(c) < ' ' && c != '\t'; }

bool KeyIsOneOf(const std::string& key, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (strcasecmp(key.c_str(), n) == 0) return true;
    return false;
}

std::string Cut(std::string s, size_t room) { return s.size() > room ? s.substr(0, room) : s; }

}  // namespace

std::string QueryFileName(const std::string& table) {
    const size_t slash = table.find_last_of("/\\");
    const size_t dot = table.rfind('.');
    // A dot counts only after the last slash: "a.b/orders" becomes "a.b/orders.QRY", while
    // "a/orders.db" becomes "a/orders.QRY".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? table.substr(0, dot) : table) + ".QRY";
}

std::string WithoutPasswords(std::string_view text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && !EndsLine(text[end])) ++end;
        // One line end of any kind: CR LF, CR or LF.
        const size_t lineEnd = end;
        if (end < text.size() && text[end] == '\r') ++end;
        if (end < text.size() && text[end] == '\n') ++end;
        // Without this step a lone control character at the start of a line would leave end equal
        // to at, and the loop would never advance.
        if (end == lineEnd && end < text.size()) ++end;  // another control character
        size_t k = at;
        while (k < end && (text[k] == ' ' || text[k] == '\t')) ++k;
        std::string key;
        while (k < end && IsLetterOrDigit(text[k]) && key.size() < kKeyRoom) key.push_back(text[k++]);
        // From SELECT on everything is copied unread, so a statement line that begins with a word
        // like PASS survives.
        if (strcasecmp(key.c_str(), "SELECT") == 0) {
            out.append(text.substr(at));
            break;
        }
        if (!KeyIsOneOf(key, {"PASS", "PWD", "PASSWORD"})) out.append(text.substr(at, end - at));
        at = end;
    }
    return out;
}

int ParseQueryText(std::string_view text, QueryHeader* h) {
    size_t at = 0;
    while (at < text.size()) {
        // Blank lines and line ends of any kind are skipped.
        if (EndsLine(text[at]) || text[at] == ' ' || text[at] == '\t') {
            ++at;
            continue;
        }
        const size_t lineStart = at;
        std::string key;
        while (at < text.size() && IsLetterOrDigit(text[at])) {
            // Characters beyond the room are still consumed, so they do not turn up in the value.
            if (key.size() < kKeyRoom) key.push_back(text[at]);
            ++at;
        }
        if (strcasecmp(key.c_str(), "SELECT") == 0) {
            std::string sql(text.substr(lineStart));
            // Line breaks and tabs each become one blank, which keeps the statement's length.
            for (char& c : sql)
                if (static_cast<unsigned char>(c) < ' ') c = ' ';
            h->sql = std::move(sql);
            if (!h->hasType) return kQueryNoType;
            // Done only here because NETTYPE and SERVER may come in either order. NETTYPE "TCP"
            // with SERVER "db1" gives "T:db1".
            if (h->netType.size() > 0) h->server = std::string(1, h->netType[0]) + ":" + h->server;
            return 0;
        }
        // A slash or backslash begins a value (a path), not a separator.
        while (at < text.size() && !EndsLine(text[at]) && !IsLetterOrDigit(text[at]) && text[at] != '"' &&
               text[at] != '\\' && text[at] != '/')
            ++at;
        std::string value;
        // A quoted value keeps its trailing blanks and ends at the next quote or line end; the
        // rest of the line is dropped. An unquoted value runs to the line end and loses trailing
        // blanks and tabs.
        if (at < text.size() && text[at] == '"') {
            ++at;
            while (at < text.size() && text[at] != '"' && !EndsLine(text[at])) value.push_back(text[at++]);
            if (at < text.size() && text[at] == '"') ++at;
        } else {
            while (at < text.size() && !EndsLine(text[at])) value.push_back(text[at++]);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        }
        while (at < text.size() && !EndsLine(text[at])) ++at;
        value = Cut(std::move(value), kValueRoom);
        // A repeated key overwrites the earlier value, and an unknown key is ignored.
        if (KeyIsOneOf(key, {"TYPE"})) {
            h->hasType = true;
            h->type = value;
        } else if (KeyIsOneOf(key, {"NETTYPE"})) {
            h->netType = value;
        } else if (KeyIsOneOf(key, {"SERVER", "PATH", "CONNECT", "CONNECTION"})) {
            h->server = Cut(value, 260);
        } else if (KeyIsOneOf(key, {"USER", "USERNAME"})) {
            // Set even for an empty value, so that an empty USER line differs from a missing one.
            h->userGiven = true;
            h->user = Cut(value, 32);
        } else if (KeyIsOneOf(key, {"PASS", "PWD", "PASSWORD"})) {
            h->passwordGiven = true;
            h->password = Cut(value, 31);
        } else if (KeyIsOneOf(key, {"DATABASE"})) {
            h->database = Cut(value, 30);
        }
    }
    return kQueryNoSelect;
}

}  // namespace qengine::sql
