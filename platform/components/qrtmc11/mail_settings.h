// The mail component's settings: the file QRTMC11.INI of the settings
// folder, section [Mail]. Server names the SMTP server (a host, or a URL
// "smtp://host" or "smtps://host" for TLS from the first byte), Port its
// port, User the login name (empty: the server is used without a login),
// Sender the address messages come from and Maildir the inbox.
#pragma once

#include <string>

namespace mailcomp {

inline constexpr char kSettingsFile[] = "QRTMC11.INI";
inline constexpr char kSettingsSection[] = "Mail";

struct MailSettings {
    std::string server;   // empty: no server set
    int port = 0;         // 0: the scheme's usual port (587 for smtp, 465 for smtps)
    std::string user;
    std::string sender;   // the user at localhost when neither is set
    std::string maildir;  // ~/Maildir when not set
};

MailSettings LoadMailSettings();

// How a connection must be secured.
enum class TlsDemand {
    Offered,   // STARTTLS when the server offers it, plain otherwise
    Required,  // STARTTLS or the send fails
    Implicit,  // TLS from the first byte (smtps)
};

// A host of the loopback network, named as such (localhost, 127.x.x.x,
// ::1); any other name counts as a host off this machine.
bool IsLoopbackHost(const std::string& host);

// The server's URL ("smtp://host:port" or "smtps://host:port"); the host
// alone in `host`. Empty when the setting holds no usable server name.
std::string ServerUrl(const MailSettings& settings, std::string* host);

// Credentials never cross the network in the clear: a login to a host off
// the loopback needs TLS.
TlsDemand TlsDemandFor(const std::string& url, const std::string& host, bool withLogin);

}  // namespace mailcomp
