// The mail component (shared component 5): messages go to the SMTP server
// of its settings (QRTMC11.INI, see mail_settings.h), the inbox is a
// Maildir. The server password is asked through the component's login
// dialog once a run and kept in this process's memory only.
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/files/mail/mail_message.h"
#include "mail_compose.h"
#include "mail_dialogs.h"
#include "mail_settings.h"
#include "maildir_inbox.h"
#include "platform/mail_component.h"
#include "platform/win_clipboard.h"
#include "platform/win_memory.h"
#include "platform/win_types.h"
#include "smtp_transfer.h"

// C linkage keeps the names unmangled, so GetProcAddress finds them by their plain text.
#define MAIL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using files::MailMessage;
using mailcomp::MailHandle;

constexpr uint16_t kMailTypeWithBody = 1;

// One instance serves the whole process; the exported functions share it through State() and not
// through the handle they are given.
struct ComponentState {
    HWND owner = nullptr;      // the program's main frame, owner of the dialogs
    std::string password;      // asked once a run; never written anywhere
    bool passwordKnown = false;
    std::string lastError;
};

ComponentState& State() {
    static ComponentState state;
    return state;
}

// Stores the text for mailErrorText and hands back the status, so a caller can fail in one return
// statement.
uint16_t Fail(const std::string& text, uint16_t status = mailcomp::kStatusFailed) {
    State().lastError = text;
    return status;
}

void ForgetPassword() {
    ComponentState& s = State();
    // The bytes are overwritten before clear(), which only resets the length; volatile keeps the
    // compiler from dropping writes that nothing reads afterwards.
    volatile char* bytes = s.password.data();
    for (size_t i = 0; i < s.password.size(); ++i) bytes[i] = 0;
    s.password.clear();
    s.passwordKnown = false;
}

// The server password of the settings' user, asked when not known yet;
// false when the user cancelled.
bool EnsurePassword(const mailcomp::MailSettings& settings) {
    ComponentState& s = State();
    // Without a user there is no login, so the send goes on with an empty password and no dialog.
    if (settings.user.empty() || s.passwordKnown) return true;
    std::string host;
    mailcomp::ServerUrl(settings, &host);
    // The dialog names the host parsed from the settings, or the server text as it was typed when
    // no host comes out of it. The answer lands directly in the shared state, which is why a
    // cancel wipes it again.
    if (!mailcomp::AskPassword(s.owner, settings.user, host.empty() ? settings.server : host, &s.password)) {
        ForgetPassword();
        return false;
    }
    s.passwordKnown = true;
    return true;
}

// A text format of the clipboard; empty when it holds none.
std::string ClipboardText(UINT format) {
    std::string text;
    auto* data = static_cast<HGLOBAL>(GetClipboardData(format));
    if (!data) return text;
    if (const auto* bytes = static_cast<const char*>(GlobalLock(data))) {
        // A global block can be larger than its text, so the text ends at the first zero byte or,
        // without one, at the block's size. The handle still belongs to the clipboard and is not
        // freed here.
        text.assign(bytes, strnlen(bytes, GlobalSize(data)));
        GlobalUnlock(data);
    }
    return text;
}

// The view the program put on the clipboard for the message's body: its
// rich text and its plain text.
void ViewFromClipboard(mailcomp::ComposeExtras* extras) {
    if (!OpenClipboard(nullptr)) return;
    extras->viewRtf = ClipboardText(RegisterClipboardFormatA("Rich Text Format"));
    extras->viewText = ClipboardText(CF_TEXT);
    CloseClipboard();
}

// The message the send dialog hands back: the defaults with the typed
// recipients, subject and text. Its texts live here until mailSendDlgFree.
struct DialogResult {
    MailMessage message;
    // A deque leaves its elements in place when it grows. The char pointers that Keep returns
    // would dangle with a vector, because short strings hold their characters inside the moved
    // object.
    std::deque<std::string> texts;
    std::vector<files::MailAddress> recipients;
    std::vector<char*> lines;
    char* Keep(std::string text) {
        texts.push_back(std::move(text));
        return texts.back().data();
    }
};

// Holds the one result that is alive at a time; returning a reference to the pointer lets callers
// replace or clear it.
DialogResult*& Result() {
    static DialogResult* result = nullptr;
    return result;
}

std::string Trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

std::string AddressWord(const files::MailAddress& a) {
    const std::string address = a.address ? a.address : "";
    // A missing name, or one equal to the address, gives the bare address. Otherwise the name is
    // quoted, so that a comma in it does not split the recipient when ParseRecipients reads the
    // text back.
    if (!a.displayName || !*a.displayName || address == a.displayName) return address;
    return "\"" + std::string(a.displayName) + "\" <" + address + ">";
}

std::string RecipientsText(const MailMessage& m) {
    std::string to;
    for (uint16_t i = 0; m.recipients.entries && i < m.recipients.count; ++i)
        to += (to.empty() ? "" : ", ") + AddressWord(m.recipients.entries[i]);
    return to;
}

// Joins the lines with CRLF, a null line counting as an empty one; SplitLines is the way back.
std::string BodyText(const MailMessage& m) {
    std::string text;
    for (uint16_t i = 0; m.strings.strings && i < m.strings.count; ++i)
        text += (i ? "\r\n" : "") + std::string(m.strings.strings[i] ? m.strings.strings[i] : "");
    return text;
}

// "Name <address>" or a bare address, split at commas and semicolons
// outside quotes.
void ParseRecipients(const std::string& to, DialogResult* r) {
    // Starts with one empty piece, so words.back() is valid from the first character on.
    std::vector<std::string> words(1);
    bool quoted = false;
    for (const char c : to) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ',' || c == ';')) words.emplace_back();
        else words.back() += c;
    }
    for (const std::string& raw : words) {
        const std::string word = Trimmed(raw);
        // Doubled or trailing separators leave empty pieces, which add no recipient.
        if (word.empty()) continue;
        files::MailAddress a;
        // Searching from the end takes the last bracket pair, so a bracket inside the name does
        // not start the address.
        const size_t open = word.rfind('<'), close = word.rfind('>');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            std::string name = Trimmed(word.substr(0, open));
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
            a.address = r->Keep(Trimmed(word.substr(open + 1, close - open - 1)));
            a.displayName = r->Keep(name);
        } else {
            a.address = r->Keep(word);
            a.displayName = r->Keep("");
        }
        // The message counts its recipients in 16 bits, so the list stops at 65535.
        if (r->recipients.size() < 0xFFFF) r->recipients.push_back(a);
    }
}

void SplitLines(const std::string& text, DialogResult* r) {
    size_t at = 0;
    // The test is <= so that text after a final line break still yields a last, empty line.
    // "a\r\nb\n" gives "a", "b" and "", and the loop at the end then drops the trailing empty
    // lines, leaving two. Empty text ends with no lines at all.
    while (at <= text.size() && r->lines.size() < 0xFFFF) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        r->lines.push_back(r->Keep(line));
        at = end + 1;
    }
    while (!r->lines.empty() && !*r->lines.back()) r->lines.pop_back();
}

// The defaults with what the user typed; what the user left as it was
// stays the defaults' own (recipients keep their names, dates and states).
DialogResult* MakeResult(const MailMessage& defaults, const mailcomp::SendFields& typed,
                         const mailcomp::SendFields& offered) {
    auto* r = new DialogResult;
    // This copies the pointers and not what they point to, so fields that are not replaced below
    // still refer to the program's own arrays. The defaults must therefore live as long as the
    // result.
    r->message = defaults;
    r->message.firstText = r->Keep(typed.subject);
    if (typed.to != offered.to) {
        ParseRecipients(typed.to, r);
        // The pointer is taken only after the list is complete, since a growing vector moves its
        // entries.
        r->message.recipients = {1, static_cast<uint16_t>(r->recipients.size()), 0, r->recipients.data()};
    }
    if (typed.text != offered.text) {
        SplitLines(typed.text, r);
        r->message.strings = {r->lines.empty() ? 0u : 1u, static_cast<uint16_t>(r->lines.size()), 0, r->lines.data()};
    }
    return r;
}

std::string AttachmentsText(const MailMessage& m) {
    std::string names;
    for (uint16_t i = 0; m.attachmentPaths && i < m.attachmentCount; ++i) {
        // The display name wins over the path, and only the last path component of either is
        // shown.
        const char* name = m.attachmentNames && m.attachmentNames[i] ? m.attachmentNames[i] : m.attachmentPaths[i];
        if (name) names += (names.empty() ? "" : ", ") + std::filesystem::path(name).filename().string();
    }
    return names;
}

}  // namespace

MAIL_EXPORT uint16_t mailRegister(MailHandle** handle, HWND frame, const char*) {
    if (!handle) return mailcomp::kStatusFailed;
    // The matching cleanup is in mailUnregister, so the two calls have to be paired.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return Fail("The mail connection library did not start.");
    State().owner = frame;
    *handle = new MailHandle{sizeof(MailHandle), 1, kMailTypeWithBody, 0};
    return 0;
}

MAIL_EXPORT uint16_t mailUnregister(MailHandle** handle) {
    // The handle is set to null after the delete, so a second call neither frees it again nor runs
    // the cleanup twice. The password is wiped in either case.
    if (handle && *handle) {
        delete *handle;
        *handle = nullptr;
        curl_global_cleanup();
    }
    ForgetPassword();
    return 0;
}

// The result is an answer here and not a status: 1 when unseen mail is waiting, 0 when there is
// none.
MAIL_EXPORT uint16_t mailCheck(MailHandle*) { return mailcomp::MaildirHasUnseen(mailcomp::LoadMailSettings().maildir); }

// The reader shows the inbox; what it showed is then seen.
MAIL_EXPORT uint16_t mailRead(MailHandle*) {
    const std::filesystem::path maildir = mailcomp::LoadMailSettings().maildir;
    const std::vector<mailcomp::ReaderEntry> messages = mailcomp::MaildirMessages(maildir);
    // Marking comes after the dialog, so messages that could not be shown stay unseen.
    if (!mailcomp::RunReaderDialog(State().owner, messages)) return Fail("The mail reader could not be shown.");
    std::string failed;
    if (!mailcomp::MaildirMarkSeen(maildir, &failed)) return Fail("The message " + failed + " could not be marked as read.");
    return 0;
}

MAIL_EXPORT uint16_t mailSendEx(MailHandle*, MailMessage* message, mailcomp::SendExResult** result) {
    if (result) *result = nullptr;
    if (!message) return Fail("There is no message.", mailcomp::kStatusBadInput);
    // The settings are read anew for each send, so a changed file takes effect without registering
    // again.
    const mailcomp::MailSettings settings = mailcomp::LoadMailSettings();
    mailcomp::ComposeExtras extras;
    extras.defaultSender = settings.sender;
    if (message->bodyFromClipboard) ViewFromClipboard(&extras);
    mailcomp::ComposedMail mail;
    std::string error;
    // Composing comes before the login, so a message that cannot be sent fails without a password
    // dialog.
    if (const uint16_t status = mailcomp::ComposeMail(*message, extras, &mail, &error)) return Fail(error, status);
    if (!EnsurePassword(settings)) return Fail("The login was cancelled.", mailcomp::kStatusCancelled);
    switch (mailcomp::SendOverSmtp(settings, State().password, mail, &error)) {
        case mailcomp::SmtpResult::Sent: return 0;
        // A refused password is dropped at once; otherwise the next send would reuse it without
        // asking.
        case mailcomp::SmtpResult::LoginRefused: ForgetPassword(); return Fail(error);
        case mailcomp::SmtpResult::Failed: return Fail(error);
    }
    return Fail(error);
}

MAIL_EXPORT uint16_t mailSend(MailHandle* handle, MailMessage* message) { return mailSendEx(handle, message, nullptr); }
// mailSendEx hands out no result object, so there is only the caller's pointer to clear.
MAIL_EXPORT uint16_t mailSendExFree(mailcomp::SendExResult** result) {
    if (result) *result = nullptr;
    return 0;
}
MAIL_EXPORT uint16_t mailVersion() { return 1; }

// The login block names the sender; a server with a user asks the
// password now, once a run.
MAIL_EXPORT uint16_t mailLogin(MailHandle*, uint8_t* block) {
    if (!block) return mailcomp::kStatusFailed;
    const mailcomp::MailSettings settings = mailcomp::LoadMailSettings();
    // The name is filled in before the password is asked, so the block holds it even when the
    // login is cancelled. A longer sender is cut to the field, with its terminator.
    std::snprintf(reinterpret_cast<char*>(block + mailcomp::kLoginNameAt), mailcomp::kLoginNameSize, "%s",
                  settings.sender.c_str());
    return EnsurePassword(settings) ? 0 : mailcomp::kStatusCancelled;
}

MAIL_EXPORT uint16_t mailLogout(MailHandle*) {
    ForgetPassword();
    return 0;
}

MAIL_EXPORT uint16_t mailSendDlgFree(MailHandle*) {
    // Deleting null does nothing, so this may be called with no result or twice in a row.
    delete Result();
    Result() = nullptr;
    return 0;
}

// The send dialog, filled from the defaults; the message as completed.
MAIL_EXPORT uint16_t mailSendDlg(MailHandle* handle, uint8_t*, MailMessage* defaults, MailMessage** result) {
    if (!result || !defaults) return Fail("There is no message.");
    *result = nullptr;
    // The previous result ends here, even if the dialog is then cancelled. The defaults must not
    // point into it, as they are read afterwards.
    mailSendDlgFree(handle);
    // The offered fields are kept beside the typed ones, so that MakeResult can tell by comparison
    // which of them the user changed.
    const mailcomp::SendFields offered{RecipientsText(*defaults), defaults->firstText ? defaults->firstText : "",
                                       BodyText(*defaults), AttachmentsText(*defaults)};
    mailcomp::SendFields typed = offered;
    if (!mailcomp::RunSendDialog(State().owner, &typed)) return mailcomp::kStatusCancelled;
    Result() = MakeResult(*defaults, typed, offered);
    *result = &Result()->message;
    return 0;
}

MAIL_EXPORT uint16_t mailSetDate(MailMessage* message) {
    if (!message) return 0;
    char text[files::kMailDateTextSize];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    // Every entry with a date buffer gets the same time. The copy takes the full array size, so
    // each buffer must hold kMailDateTextSize bytes.
    for (files::MailAddressList* list : {&message->sender, &message->recipients})
        for (uint16_t i = 0; list->entries && i < list->count; ++i)
            if (char* date = list->entries[i].dateText) std::memcpy(date, text, sizeof text);
    return 0;
}

MAIL_EXPORT uint16_t mailErrorText(char* buffer, int size, MailHandle*) {
    if (!buffer || size <= 0) return 0;
    // A longer text is cut to size - 1 characters. A success does not clear the stored text, so it
    // has a meaning only after a call that failed.
    std::snprintf(buffer, static_cast<size_t>(size), "%s", State().lastError.c_str());
    return 0;
}
