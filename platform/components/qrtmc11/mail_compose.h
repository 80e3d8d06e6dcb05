// A program's mail record written as an Internet message: headers, the
// text, the view's rich text when the message carries it, and every
// attachment in base64.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace files {
struct MailMessage;
}

namespace mailcomp {

struct ComposedMail {
    std::string envelopeFrom;             // bare addresses, as the server is told them
    std::vector<std::string> envelopeTo;
    std::string text;                     // the message, lines ending in CR LF
};

// What goes with the record's own texts: the sender's address when the
// record names none, the view's rich text (empty: no such part) and the
// view's plain text put after the message text.
struct ComposeExtras {
    std::string defaultSender;
    std::string viewRtf;
    std::string viewText;
};

// 0, or a status of platform/mail_component.h with the reason in `error`:
// no recipient, or a line break in an address, a name or the subject
// (kStatusBadInput); an attachment that cannot be read (kStatusFailed).
uint16_t ComposeMail(const files::MailMessage& message, const ComposeExtras& extras, ComposedMail* out,
                     std::string* error);

std::string Base64(const std::string& data);

}  // namespace mailcomp
