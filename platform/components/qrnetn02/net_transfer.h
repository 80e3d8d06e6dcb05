// Transfers of the Internet component over libcurl: one download into a
// fresh temporary file, one upload by HTTP PUT or FTP. Only http, https,
// ftp and ftps locations are taken, certificates are verified, redirects
// are limited, a transfer stops at the size limit and when it stalls, and
// a password never travels unencrypted to a host off the loopback.
#pragma once

#include <cstdint>
#include <string>

namespace netcomp {

struct TransferOptions {
    long connectSeconds = 20;
    long stallSeconds = 30;      // a transfer slower than 1 byte/s this long stops
    long maxRedirects = 5;
    int64_t maxBytes = 256ll << 20;
};

struct Credentials {
    std::string user;
    std::string password;
};

// The options as the settings hold them, and stored.
TransferOptions LoadTransferOptions();
void SaveTransferOptions(const TransferOptions& options);

// An empty text when `location` may be used: a location of one of the
// four schemes, without control bytes; otherwise why not.
std::string CheckLocation(const std::string& location);
// The host `location` names (empty when it cannot be parsed).
std::string LocationHost(const std::string& location);
// Whether credentials may go to `location`: always over https and ftps,
// over http and ftp only to the loopback.
bool CredentialsMayGo(const std::string& location);
// The location's last path segment (no query or fragment).
std::string LocationFileName(const std::string& location);
// `folder` with a '/' after it and `name` escaped for a URL.
std::string JoinLocation(const std::string& folder, const std::string& name);

// False with *error set when the download failed; the partial file is
// removed then. *localFile is a new temporary file of the caller's.
bool Download(const std::string& location, const Credentials& credentials, const TransferOptions& options,
              std::string* localFile, std::string* error);
bool Upload(const std::string& localFile, const std::string& location, const Credentials& credentials,
            const TransferOptions& options, std::string* error);
// The names a folder location lists (FTP: the names; HTTP: the page).
bool ListFolder(const std::string& folder, const Credentials& credentials, const TransferOptions& options,
                std::string* listing, std::string* error);

}  // namespace netcomp
