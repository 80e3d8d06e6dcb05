/*
 * Reads the mail settings from a profile file, fills gaps from the environment, and derives the
 * server URL and the TLS demand from them. ServerUrl also yields the bare host that TlsDemandFor
 * expects.
 */
#include "mail_settings.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "platform/win_profile.h"

namespace mailcomp {
namespace {

// A missing key gives an empty string, and values are cut at 1023 characters.
std::string Setting(const char* key) {
    char text[1024] = {};
    GetPrivateProfileStringA(kSettingsSection, key, "", text, sizeof text, kSettingsFile);
    return text;
}

std::string Home() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/tmp";
}

bool HasControlByte(const std::string& text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

MailSettings LoadMailSettings() {
    MailSettings s;
    s.server = Setting("Server");
    // 0 stands for no port given; ServerUrl then picks one.
    s.port = static_cast<int>(GetPrivateProfileIntA(kSettingsSection, "Port", 0, kSettingsFile));
    s.user = Setting("User");
    s.sender = Setting("Sender");
    if (s.sender.empty()) {
        const char* login = std::getenv("USER");
        // A user name with an @ serves as the sender; otherwise the login name is put before
        // @localhost.
        s.sender = s.user.find('@') != std::string::npos ? s.user
                                                           : std::string(login && *login ? login : "user") + "@localhost";
    }
    s.maildir = Setting("Maildir");
    if (s.maildir.empty()) s.maildir = Home() + "/Maildir";
    return s;
}

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    in_addr v4{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

std::string ServerUrl(const MailSettings& settings, std::string* host) {
    std::string scheme = "smtp", name = settings.server;
    for (const char* known : {"smtp", "smtps"}) {
        const std::string prefix = std::string(known) + "://";
        if (name.compare(0, prefix.size(), prefix) == 0) {
            scheme = known;
            name.erase(0, prefix.size());
        }
    }
    while (!name.empty() && name.back() == '/') name.pop_back();
    // A port may be given with the host; the Port setting wins.
    int port = settings.port;
    if (const size_t colon = name.rfind(':'); colon != std::string::npos && name.find(']') == std::string::npos) {
        if (!port) port = std::atoi(name.c_str() + colon + 1);
        name.erase(colon);
    }
    if (name.empty() || HasControlByte(name) || name.find_first_of("/@?# ") != std::string::npos) return "";
    // A port that atoi could not read is 0 and so gets the default as well.
    if (port <= 0 || port > 65535) port = scheme == "smtps" ? 465 : 587;
    *host = name;
    return scheme + "://" + name + ":" + std::to_string(port);
}

TlsDemand TlsDemandFor(const std::string& url, const std::string& host, bool withLogin) {
    if (url.rfind("smtps://", 0) == 0) return TlsDemand::Implicit;
    // A login beyond this machine requires TLS, as it would otherwise expose the password on the
    // network.
    return withLogin && !IsLoopbackHost(host) ? TlsDemand::Required : TlsDemand::Offered;
}

}  // namespace mailcomp
