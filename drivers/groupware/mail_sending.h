// Mail from form formulas: a default or translation formula whose text
// starts with the marker is a mail request; the memo goes into the user's
// mail database and the mail server's "mail.box" (the stand-in's, on this
// machine).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vorlo_client.h"
#include "vorlo_records.h"

namespace lqvorlo {

inline constexpr char kMailMarker[] = "%VlmMailSend%";

// Statuses of the mail sender beside the client's.
inline constexpr uint16_t kStatusNoMailServer = 0x3300;
inline constexpr uint16_t kStatusNoMailFile = 0x3301;
inline constexpr uint16_t kStatusMailFileNotOpened = 0x3302;
inline constexpr uint16_t kStatusNoRecipients = 0x3303;

// Whether a formula result (type word first) is a mail request: a text (or
// a text list's first entry) that starts with the marker, followed by
// nothing or by "(". `arguments` gets the text behind the marker.
bool MailRequestText(const uint8_t* result, uint32_t length, std::string& arguments);

// One element of an argument: a quoted text, a bracketed word or an item name.
struct MailElement {
    enum Kind { kQuoted, kBracketed, kItem } kind;
    std::string text;
};
using MailArgument = std::vector<MailElement>;
// The arguments "(a; b; ...)": false for a text that is not one (unbalanced
// quotes or brackets, stray characters, an argument too long).
bool ParseMailArguments(std::string_view text, std::vector<MailArgument>& out);

// A memo composed for a request and not yet sent, with the mail databases
// opened for it; dropping it discards the memo unsent.
struct MailRun;
struct MailRunDeleter {
    void operator()(MailRun* run) const;
};
using PreparedMail = std::unique_ptr<MailRun, MailRunDeleter>;

// Composes the mail the request asks for from the document as it is now.
// Empty arguments mail the document itself to the names of its SendTo item.
// 0, -1 (arguments that cannot be read, or a document link from a form
// table) or a status for the status routine; nothing is kept or sent then.
int PrepareMail(VorloTable& t, vorlo::Handle document, const std::string& arguments, PreparedMail& mail);
// Sends a prepared memo: kept in the user's mail database and put into the
// mail server's "mail.box" (or, when the server could not be reached and the
// user agreed, kept in the local mail file). 0, or a status when nothing
// went out and the mail database keeps no copy.
int DeliverMail(PreparedMail& mail);
// Both at once.
int SendMailFromFormula(VorloTable& t, vorlo::Handle document, const std::string& arguments);

}  // namespace lqvorlo
