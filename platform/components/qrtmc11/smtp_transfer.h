// One message handed to an SMTP server with libcurl.
#pragma once

#include <string>

#include "mail_compose.h"
#include "mail_settings.h"

namespace mailcomp {

enum class SmtpResult { Sent, LoginRefused, Failed };

// Sends `mail` to the server of the settings, logging in as the settings'
// user with `password` when there is a user. A connection that stalls for
// long or a server that never answers ends the send with a failure.
// `error` says why a send failed.
SmtpResult SendOverSmtp(const MailSettings& settings, const std::string& password, const ComposedMail& mail,
                        std::string* error);

}  // namespace mailcomp
