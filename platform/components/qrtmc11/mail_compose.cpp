/*
 * Builds a complete MIME message and its envelope from a mail record. ComposeMail picks the
 * addressees, checks them, the sender and the subject, writes the headers, then appends a plain
 * text part, an optional rich text part and the attachments, all split by one boundary. Addresses,
 * display names and a subject with a line break are refused, since it would end the header early
 * and start another. The envelope is filled along the way but the text is stored last, so the
 * output is complete only when the status is 0.
 */
#include "mail_compose.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/files/mail/mail_message.h"
#include "platform/mail_component.h"

namespace mailcomp {
namespace {

namespace fs = std::filesystem;

// The limit holds for each file, not for their sum, and is inclusive: exactly 67,108,864 bytes
// still pass.
constexpr size_t kMaxAttachment = 64u << 20;  // larger files are refused

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n"); }

// An address the server can be given: no control bytes, spaces or brackets.
bool PlainAddress(const std::string& address) {
    if (address.empty()) return false;
    // Bytes are read as unsigned, so those from 0x80 up pass instead of turning negative and
    // failing the first test. A comma is refused because it separates the mailboxes of the To
    // header.
    for (const unsigned char c : address)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',' || c == '"') return false;
    return true;
}

bool Ascii(const std::string& text) {
    for (const unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// A header text: plain when it is ASCII, else encoded words of at most 45
// bytes each (never splitting a character), folded onto their own lines.
std::string HeaderText(const std::string& text) {
    if (Ascii(text)) return text;
    std::string out;
    for (size_t at = 0; at < text.size();) {
        // Takes up to 45 bytes, then steps back while the next word would begin with a UTF-8
        // continuation byte (10xxxxxx). With a two-byte character at offsets 44 and 45 the cut
        // moves from 45 to 44. At least one byte is kept, so the loop advances even on malformed
        // text.
        size_t end = std::min(text.size(), at + 45);
        while (end < text.size() && end > at + 1 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
        // 45 bytes give 60 Base64 characters, too few for Base64 to break the line, so its only CR
        // LF is the closing one, cut off below. With its markers a word has at most 72 characters,
        // within the 75 allowed.
        const std::string word = Base64(text.substr(at, end - at));
        out += (out.empty() ? "" : "\r\n ") + ("=?utf-8?B?" + word.substr(0, word.size() - 2) + "?=");
        at = end;
    }
    return out;
}

std::string Mailbox(const char* name, const std::string& address) {
    if (!name || !*name || address == name) return address;
    std::string quoted;
    for (const char c : std::string(name)) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    // An encoded word is not read inside quotes, so a non-ASCII name is encoded from the original,
    // without the added backslashes.
    return (Ascii(quoted) ? "\"" + quoted + "\"" : HeaderText(name)) + " <" + address + ">";
}

std::string Now() {
    char text[64];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &tm);
    return text;
}

// Lines end in CR LF whatever they ended in before.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Dropping each CR and adding one before each LF leaves text that already has CR LF
        // unchanged instead of doubling its CRs. A CR without LF disappears.
        if (text[i] == '\r') continue;
        if (text[i] == '\n') out += '\r';
        out += text[i];
    }
    return out;
}

bool ReadFile(const char* path, std::string* data) {
    std::error_code error;
    // The error_code overloads don't throw. A failed file_size returns the largest uintmax_t,
    // which is over the limit, so that case is refused too.
    if (!path || !fs::is_regular_file(path, error) || fs::file_size(path, error) > kMaxAttachment) return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    *data = s.str();
    // Tests the input stream, not the string stream: inserting an empty file sets the failbit of
    // s, yet an empty attachment is valid. A file that could not be opened gives false.
    return static_cast<bool>(in) || in.eof();
}

std::string MessageText(const files::MailMessage& m, const std::string& viewText) {
    std::string body;
    for (uint16_t i = 0; m.strings.strings && i < m.strings.count; ++i)
        if (m.strings.strings[i]) body += std::string(m.strings.strings[i]) + "\n";
    if (!viewText.empty()) body += (body.empty() ? "" : "\n") + viewText + "\n";
    return WithCrLf(body);
}

// An attachment's file name as the header carries it: no line breaks,
// quotes or folders.
std::string AttachmentName(const files::MailMessage& m, uint16_t i) {
    // The path must not be null here; ComposeMail calls this only after ReadFile has accepted the
    // same path.
    const std::string path = m.attachmentPaths[i];
    std::string name = m.attachmentNames && m.attachmentNames[i] ? m.attachmentNames[i] : "";
    if (name.empty() || HasLineBreak(name.c_str()) || name.find_first_of("\"/\\") != std::string::npos)
        name = fs::path(path).filename().string();
    return HeaderText(name);
}

}  // namespace

// Packs three bytes into 24 bits and writes them as four characters, with = for missing bytes:
// "Hi" is 0x486900, which gives SGk=. A line breaks after 19 groups, or 76 characters. The result
// ends in CR LF even for empty data, so a boundary can follow directly.
std::string Base64(const std::string& data) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(data[i])) << 16;
        if (i + 1 < data.size()) n |= static_cast<uint32_t>(static_cast<uint8_t>(data[i + 1])) << 8;
        if (i + 2 < data.size()) n |= static_cast<uint8_t>(data[i + 2]);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < data.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? table[n & 63] : '=';
        if (++line == 19) {
            out += "\r\n";
            line = 0;
        }
    }
    return out + "\r\n";
}

namespace {

// The entries a message goes to: all its recipients, but a routing step
// only the one it stands at, or its sender once past the last.
std::vector<const files::MailAddress*> Addressees(const files::MailMessage& m) {
    // The pointers lead into the record, which must outlive the list. With three recipients in a
    // routing step, current 1 gives the second entry and current 3 gives the sender.
    std::vector<const files::MailAddress*> to;
    if (!m.recipients.entries) return to;
    if (!m.routingStep) {
        for (uint16_t i = 0; i < m.recipients.count; ++i) to.push_back(&m.recipients.entries[i]);
    } else if (m.recipients.current < m.recipients.count) {
        to.push_back(&m.recipients.entries[m.recipients.current]);
    } else if (m.sender.count && m.sender.entries) {
        to.push_back(&m.sender.entries[0]);
    }
    return to;
}

}  // namespace

uint16_t ComposeMail(const files::MailMessage& m, const ComposeExtras& extras, ComposedMail* out,
                     std::string* error) {
    const std::vector<const files::MailAddress*> addressees = Addressees(m);
    // The count is tested as well because a routing step without recipients would otherwise count
    // as past the last one and go to the sender.
    if (!m.recipients.count || addressees.empty()) {
        *error = "The message has no recipient.";
        return kStatusBadInput;
    }
    std::string to;
    out->envelopeTo.clear();
    for (const files::MailAddress* entry : addressees) {
        const files::MailAddress& a = *entry;
        // The null test must come first, as PlainAddress builds a std::string from the pointer. A
        // null display name is accepted.
        if (!a.address || HasLineBreak(a.address) || HasLineBreak(a.displayName) || !PlainAddress(a.address)) {
            *error = "A recipient's address is empty, holds a line break or is not an address.";
            return kStatusBadInput;
        }
        out->envelopeTo.emplace_back(a.address);
        to += (to.empty() ? "" : ", ") + Mailbox(a.displayName, a.address);
    }
    std::string fromAddress = extras.defaultSender;
    const char* fromName = nullptr;
    if (m.sender.count && m.sender.entries) {
        const files::MailAddress& s = m.sender.entries[0];
        if (HasLineBreak(s.address) || HasLineBreak(s.displayName)) {
            *error = "The sender holds a line break.";
            return kStatusBadInput;
        }
        // The program names the sender with the login's mail name; only a
        // real address replaces the one of the settings.
        if (s.address && PlainAddress(s.address) && std::strchr(s.address, '@')) {
            fromAddress = s.address;
            fromName = s.displayName;
        }
    }
    // Covers the address from the settings too, which has not been tested before this point.
    if (!PlainAddress(fromAddress)) {
        *error = "The sender's address is not an address.";
        return kStatusBadInput;
    }
    if (HasLineBreak(m.firstText)) {
        *error = "The subject holds a line break.";
        return kStatusBadInput;
    }
    out->envelopeFrom = fromAddress;
    // Base64 has no underscore, so no line of an encoded part can match the boundary.
    const std::string boundary = "=_vellomar_" + std::to_string(static_cast<long>(getpid())) + "_" +
                                 std::to_string(static_cast<long>(std::time(nullptr)));
    std::string text = "From: " + Mailbox(fromName, fromAddress) + "\r\nTo: " + to +
                       "\r\nSubject: " + HeaderText(m.firstText ? m.firstText : "") + "\r\nDate: " + Now() +
                       "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary +
                       "\"\r\n\r\n";
    // The CR LF after the body belongs to the next boundary, which has to start on a line of its
    // own.
    text += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
            MessageText(m, extras.viewText) + "\r\n";
    if (!extras.viewRtf.empty())
        text += "--" + boundary +
                "\r\nContent-Type: text/rtf; name=\"view.rtf\"\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-Disposition: inline; filename=\"view.rtf\"\r\n\r\n" +
                Base64(extras.viewRtf);
    for (uint16_t i = 0; m.attachmentPaths && i < m.attachmentCount; ++i) {
        std::string data;
        const char* path = m.attachmentPaths[i];
        if (!ReadFile(path, &data)) {
            *error = std::string("The attachment ") + (path ? fs::path(path).filename().string() : "") +
                     " cannot be read.";
            // By now the envelope is already filled, but out->text still holds whatever it held
            // before the call.
            return kStatusFailed;
        }
        const std::string name = AttachmentName(m, i);
        text += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
                "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
                "\"\r\n\r\n" + Base64(data);
    }
    // The two trailing dashes mark the last boundary and end the multipart body.
    out->text = text + "--" + boundary + "--\r\n";
    return 0;
}

}  // namespace mailcomp
