// The mail component (shared component 5): messages are written as
// Internet messages into an outbox folder, the inbox is a Maildir. It
// reaches no network. The outbox is $VELLOMAR_MAIL_OUTBOX (default
// ~/Maildir/.Outbox), the inbox $VELLOMAR_MAILDIR (default ~/Maildir), the
// user's address $VELLOMAR_MAIL_USER (default the login name at localhost).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/files/mail/mail_message.h"
#include "platform/mail_component.h"
#include "platform/win_types.h"

#define MAIL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace fs = std::filesystem;
using files::MailMessage;
using mailcomp::MailHandle;

constexpr uint16_t kMailTypeWithBody = 1;
constexpr size_t kMaxAttachment = 64u << 20;  // larger files are refused

std::string& LastError() {
    static std::string text;
    return text;
}

uint16_t Fail(const std::string& text, uint16_t status = mailcomp::kStatusFailed) {
    LastError() = text;
    return status;
}

std::string Setting(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string Home() { return Setting("HOME", "/tmp"); }
fs::path Inbox() { return Setting("VELLOMAR_MAILDIR", Home() + "/Maildir"); }
fs::path Outbox() { return Setting("VELLOMAR_MAIL_OUTBOX", Home() + "/Maildir/.Outbox"); }

std::string User() {
    const char* login = std::getenv("USER");
    return Setting("VELLOMAR_MAIL_USER", std::string(login && *login ? login : "user") + "@localhost");
}

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n"); }

std::string Base64(const std::string& data) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(data[i]) << 16;
        if (i + 1 < data.size()) n |= static_cast<uint8_t>(data[i + 1]) << 8;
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

std::string Now() {
    char text[64];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &tm);
    return text;
}

// Display name and address as a header word: "Name <address>".
std::string Mailbox(const files::MailAddress& a) {
    const std::string address = a.address ? a.address : "";
    if (!a.displayName || !*a.displayName || address == a.displayName) return address;
    return "\"" + std::string(a.displayName) + "\" <" + address + ">";
}

// A message written where nothing else can have the same name.
uint16_t WriteUnique(const fs::path& folder, const std::string& text) {
    std::error_code error;
    fs::create_directories(folder / "tmp", error);
    fs::create_directories(folder / "new", error);
    std::string pattern = (folder / "tmp" / "msgXXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return Fail("The outbox " + folder.string() + " cannot be written.");
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    const fs::path target = folder / "new" / (fs::path(pattern).filename().string() + ".eml");
    if (!written || (fs::rename(pattern, target, error), error)) {
        fs::remove(pattern, error);
        return Fail("The message could not be written to " + folder.string() + ".");
    }
    return 0;
}

bool ReadFile(const char* path, std::string* data) {
    std::error_code error;
    if (!path || !fs::is_regular_file(path, error) || fs::file_size(path, error) > kMaxAttachment) return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    *data = s.str();
    return static_cast<bool>(in) || in.eof();
}

std::string BodyText(const MailMessage& m) {
    std::string body;
    for (uint16_t i = 0; m.strings.strings && i < m.strings.count; ++i)
        if (m.strings.strings[i]) body += std::string(m.strings.strings[i]) + "\r\n";
    return body;
}

uint16_t Compose(const MailMessage& m, std::string* out) {
    if (!m.recipients.count || !m.recipients.entries) return Fail("The message has no recipient.", mailcomp::kStatusBadInput);
    std::string to;
    for (uint16_t i = 0; i < m.recipients.count; ++i) {
        const files::MailAddress& a = m.recipients.entries[i];
        if (!a.address || !*a.address || HasLineBreak(a.address) || HasLineBreak(a.displayName))
            return Fail("A recipient's address is empty or holds a line break.", mailcomp::kStatusBadInput);
        to += (to.empty() ? "" : ", ") + Mailbox(a);
    }
    std::string from = User();
    if (m.sender.count && m.sender.entries) {
        const files::MailAddress& s = m.sender.entries[0];
        if (HasLineBreak(s.address) || HasLineBreak(s.displayName))
            return Fail("The sender holds a line break.", mailcomp::kStatusBadInput);
        if (s.address && *s.address) from = Mailbox(s);
    }
    if (HasLineBreak(m.firstText)) return Fail("The subject holds a line break.", mailcomp::kStatusBadInput);
    const std::string boundary = "=_vellomar_" + std::to_string(static_cast<long>(getpid())) + "_" +
                                 std::to_string(static_cast<long>(std::time(nullptr)));
    std::string text = "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + (m.firstText ? m.firstText : "") +
                       "\r\nDate: " + Now() + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" +
                       boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + BodyText(m) + "\r\n";
    for (uint16_t i = 0; m.attachmentPaths && i < m.attachmentCount; ++i) {
        std::string data;
        const char* path = m.attachmentPaths[i];
        if (!ReadFile(path, &data)) return Fail(std::string("The attachment ") + (path ? path : "") + " cannot be read.");
        std::string name = m.attachmentNames && m.attachmentNames[i] ? m.attachmentNames[i] : fs::path(path).filename().string();
        if (HasLineBreak(name.c_str()) || name.find('"') != std::string::npos) name = fs::path(path).filename().string();
        text += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
                "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
                "\"\r\n\r\n" + Base64(data);
    }
    *out = text + "--" + boundary + "--\r\n";
    return 0;
}

}  // namespace

MAIL_EXPORT uint16_t mailRegister(MailHandle** handle, HWND, const char*) {
    if (!handle) return mailcomp::kStatusFailed;
    *handle = new MailHandle{sizeof(MailHandle), 1, kMailTypeWithBody, 0};
    return 0;
}

MAIL_EXPORT uint16_t mailUnregister(MailHandle** handle) {
    if (handle) {
        delete *handle;
        *handle = nullptr;
    }
    return 0;
}

// Unseen mail: a file in the Maildir's "new".
MAIL_EXPORT uint16_t mailCheck(MailHandle*) {
    std::error_code error;
    for (fs::directory_iterator it(Inbox() / "new", error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) return 1;
    return 0;
}

// Reading marks every unseen message seen (moved to "cur" with the S flag).
MAIL_EXPORT uint16_t mailRead(MailHandle*) {
    std::error_code error;
    const fs::path inbox = Inbox();
    fs::create_directories(inbox / "cur", error);
    for (fs::directory_iterator it(inbox / "new", error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const std::string name = it->path().filename().string();
        std::error_code moved;
        fs::rename(it->path(), inbox / "cur" / (name + ":2,S"), moved);
        if (moved) return Fail("The message " + name + " could not be marked as read.");
    }
    return 0;
}

MAIL_EXPORT uint16_t mailSendEx(MailHandle*, MailMessage* message, mailcomp::SendExResult** result) {
    if (result) *result = nullptr;
    if (!message) return Fail("There is no message.", mailcomp::kStatusBadInput);
    std::string text;
    if (const uint16_t status = Compose(*message, &text)) return status;
    return WriteUnique(Outbox(), text);
}

MAIL_EXPORT uint16_t mailSend(MailHandle* handle, MailMessage* message) { return mailSendEx(handle, message, nullptr); }
MAIL_EXPORT uint16_t mailSendExFree(mailcomp::SendExResult** result) {
    if (result) *result = nullptr;
    return 0;
}
MAIL_EXPORT uint16_t mailVersion() { return 1; }

MAIL_EXPORT uint16_t mailLogin(MailHandle*, uint8_t* block) {
    if (!block) return mailcomp::kStatusFailed;
    const std::string user = User();
    std::snprintf(reinterpret_cast<char*>(block + mailcomp::kLoginNameAt), mailcomp::kLoginNameSize, "%s", user.c_str());
    return 0;
}

MAIL_EXPORT uint16_t mailLogout(MailHandle*) { return 0; }

// The message goes out as the program prepared it: addresses, subject and
// text come from the message it defines.
MAIL_EXPORT uint16_t mailSendDlg(MailHandle*, uint8_t*, MailMessage* defaults, MailMessage** result) {
    if (!result) return mailcomp::kStatusFailed;
    *result = defaults;
    return 0;
}

MAIL_EXPORT uint16_t mailSendDlgFree(MailHandle*) { return 0; }

MAIL_EXPORT uint16_t mailSetDate(MailMessage* message) {
    if (!message) return 0;
    char text[files::kMailDateTextSize];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    for (files::MailAddressList* list : {&message->sender, &message->recipients})
        for (uint16_t i = 0; list->entries && i < list->count; ++i)
            if (char* date = list->entries[i].dateText) std::memcpy(date, text, sizeof text);
    return 0;
}

MAIL_EXPORT uint16_t mailErrorText(char* buffer, int size, MailHandle*) {
    if (!buffer || size <= 0) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", LastError().c_str());
    return 0;
}
