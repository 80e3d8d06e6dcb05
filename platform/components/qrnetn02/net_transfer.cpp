/*
 * Runs HTTP and FTP transfers through libcurl's easy interface; each call blocks until its
 * transfer ends. Download, Upload and ListFolder share one path: Refusal vets the location and
 * credentials, MakeEasy sets the common options, the caller adds its own, and curl_easy_perform
 * does the work. Incoming bytes go through WriteSink, whose Sink remembers why it stopped so that
 * Describe can word the error. CURLE_OK alone is not success: HttpOrFtpSucceeded must agree.
 */
#include "net_transfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/win_profile.h"

namespace netcomp {
namespace {

constexpr char kIniFile[] = "VELLOMAR.INI";
constexpr char kSection[] = "Internet";
constexpr char kProtocols[] = "http,https,ftp,ftps";
// 1,048,576 bytes. Listings are held in memory, so they get this cap instead of options.maxBytes.
constexpr int64_t kMaxListing = 1 << 20;

// The overloads let one deleter serve three kinds of handle. Strings from libcurl must go back
// through curl_free, not delete or free.
struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(char* text) const { curl_free(text); }
};
using Easy = std::unique_ptr<CURL, CurlFree>;
using Url = std::unique_ptr<CURLU, CurlFree>;
using CurlText = std::unique_ptr<char, CurlFree>;

void GlobalInit() {
    // A function-local static is initialised once even when several threads arrive together, so
    // callers may repeat this call freely.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

bool StartsWithNoCase(const std::string& text, const char* start) {
    const size_t n = std::char_traits<char>::length(start);
    return text.size() >= n && strncasecmp(text.c_str(), start, n) == 0;
}

bool Encrypted(const std::string& location) {
    return StartsWithNoCase(location, "https://") || StartsWithNoCase(location, "ftps://");
}

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// Where a download goes while it runs: bytes counted against the limit.
struct Sink {
    // Used only when `memory` is null.
    int fd = -1;
    int64_t written = 0;
    int64_t limit = 0;
    // This flag and writeFailed exist because libcurl reports both stops as the same write error;
    // Describe tells them apart here.
    bool overLimit = false;
    bool writeFailed = false;
    std::string* memory = nullptr;  // a listing kept in memory instead
};

// libcurl calls this once per chunk. Returning anything other than the chunk's size makes it abort
// the transfer.
size_t WriteSink(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Checked before storing, so no byte past the limit is kept. With a limit of 1048576 and
    // 1048000 written, a chunk of 576 still fits and one of 577 is refused.
    if (sink->written + static_cast<int64_t>(n) > sink->limit) {
        sink->overLimit = true;
        return 0;
    }
    if (sink->memory) {
        sink->memory->append(data, n);
    } else {
        // write() may take only part of the chunk; the loop goes on from where it stopped.
        for (size_t done = 0; done < n;) {
            const ssize_t w = write(sink->fd, data + done, n - done);
            if (w <= 0) {
                sink->writeFailed = true;
                return 0;
            }
            done += static_cast<size_t>(w);
        }
    }
    sink->written += static_cast<int64_t>(n);
    return n;
}

// Returns null when libcurl gives no handle, which each caller tests. libcurl copies the string
// options but keeps the errorBuffer pointer, so the buffer must outlive the handle: callers
// declare it first.
Easy MakeEasy(const std::string& location, const Credentials& credentials, const TransferOptions& options,
              char* errorBuffer) {
    GlobalInit();
    Easy easy(curl_easy_init());
    if (!easy) return easy;
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, location.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, kProtocols);
    // Redirect targets have their own list in libcurl; this one holds them to the same four
    // schemes as the first request.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host; the line before checks who issued it.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectSeconds);
    // Together with the next line: under 1 byte/s for stallSeconds ends the transfer with
    // CURLE_OPERATION_TIMEDOUT. No total time is set, so a large but moving transfer may run as
    // long as it needs.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    // Turns an HTTP status of 400 or more into an error, so a server's error page is not saved as
    // if it were the file.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "vellomar-internet/1");
    if (!credentials.user.empty() || !credentials.password.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, credentials.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, credentials.password.c_str());
        // Redirects to another host get no credentials (libcurl's default, kept on purpose).
        curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    return easy;
}

// The sink's own reasons come first, since libcurl knows them only as a general write error.
// `sink` is null for uploads.
std::string Describe(CURL* c, CURLcode code, const char* errorBuffer, const Sink* sink, int64_t limit) {
    if (sink && sink->overLimit) return "The file is larger than the limit of " + std::to_string(limit) + " bytes.";
    if (sink && sink->writeFailed) return "The downloaded file could not be written.";
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_FILESIZE_EXCEEDED)
        return "The file is larger than the limit of " + std::to_string(limit) + " bytes.";
    if (code == CURLE_TOO_MANY_REDIRECTS) return "The server redirected the request too often.";
    // Covers both a connect timeout and a stall.
    if (code == CURLE_OPERATION_TIMEDOUT) return "The server stopped answering.";
    // The status may also be an FTP reply: a 550 gives "The server answered 550."
    if (code == CURLE_HTTP_RETURNED_ERROR || status >= 400)
        return "The server answered " + std::to_string(status) + ".";
    // libcurl may leave the buffer empty; the general text for the code stands in then.
    std::string text = errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(code);
    return "The transfer failed: " + text;
}

// Checks shared by every transfer; empty when it may start.
std::string Refusal(const std::string& location, const Credentials& credentials) {
    std::string why = CheckLocation(location);
    if (!why.empty()) return why;
    if ((!credentials.user.empty() || !credentials.password.empty()) && !CredentialsMayGo(location))
        return "A password is sent only over an encrypted connection (https:// or ftps://).";
    return {};
}

// CURLCOPT_FAILONERROR lets 3xx answers pass as CURLE_OK. Upload does not follow redirects, so a
// 301 to a PUT is caught here and not taken for a stored file. The "http" prefix matches https as
// well; for FTP the curl code decides alone.
bool HttpOrFtpSucceeded(CURL* c, const std::string& location) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (StartsWithNoCase(location, "http")) return status >= 200 && status < 300;
    return true;
}

}  // namespace

TransferOptions LoadTransferOptions() {
    TransferOptions o;
    // A missing key gives the fallback, then the value is clamped: a ConnectTimeout of 0 becomes 1
    // and 9999 becomes 600. The lower bound of 1 matters for the timeouts, as libcurl reads 0 as
    // its default or as no stall check.
    auto value = [](const char* key, long fallback, long low, long high) {
        const long v = static_cast<long>(GetPrivateProfileIntA(kSection, key, static_cast<int>(fallback), kIniFile));
        return v < low ? low : v > high ? high : v;
    };
    o.connectSeconds = value("ConnectTimeout", o.connectSeconds, 1, 600);
    o.stallSeconds = value("StallTimeout", o.stallSeconds, 1, 3600);
    o.maxRedirects = value("MaxRedirects", o.maxRedirects, 0, 20);
    // Stored in units of 1 MiB: the default 256 << 20 goes in as 256. The cast precedes the shift
    // because 4096 << 20 is 4294967296, too large for 32 bits.
    o.maxBytes = static_cast<int64_t>(value("MaxMegabytes", o.maxBytes >> 20, 1, 4096)) << 20;
    return o;
}

void SaveTransferOptions(const TransferOptions& o) {
    auto store = [](const char* key, long long v) {
        WritePrivateProfileStringA(kSection, key, std::to_string(v).c_str(), kIniFile);
    };
    store("ConnectTimeout", o.connectSeconds);
    store("StallTimeout", o.stallSeconds);
    store("MaxRedirects", o.maxRedirects);
    // The shift drops any part of a MiB: 1572864 bytes is stored as 1. A limit under 1 MiB is
    // stored as 0 and loads as 1.
    store("MaxMegabytes", o.maxBytes >> 20);
}

std::string CheckLocation(const std::string& location) {
    if (location.empty()) return "No location was given.";
    // unsigned char keeps bytes from 0x80 up from turning negative and counting as control
    // characters.
    for (unsigned char ch : location)
        if (ch < 0x20 || ch == 0x7F) return "The location holds a line break or another control character.";
    for (const char* scheme : {"http://", "https://", "ftp://", "ftps://"})
        if (StartsWithNoCase(location, scheme)) return LocationHost(location).empty() ? "The location names no host." : "";
    return "Only http://, https://, ftp:// and ftps:// locations can be used.";
}

std::string LocationHost(const std::string& location) {
    GlobalInit();
    Url url(curl_url());
    // Flags of 0 make the parser insist on a scheme and not guess one.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return {};
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return {};
    // Takes over libcurl's string; it is freed only after the returned std::string has been built
    // from it.
    CurlText owned(host);
    return host;
}

bool CredentialsMayGo(const std::string& location) {
    return Encrypted(location) || IsLoopback(LocationHost(location));
}

std::string LocationFileName(const std::string& location) {
    std::string path = location.substr(0, location.find_first_of("?#"));
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only `name` is escaped, its slashes included, so it stays a single segment: "a b/c" becomes
// "a%20b%2Fc". `folder` must already be a valid URL.
std::string JoinLocation(const std::string& folder, const std::string& name) {
    GlobalInit();
    std::string joined = folder;
    if (joined.empty() || joined.back() != '/') joined += '/';
    CurlText escaped(curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size())));
    return joined + (escaped ? escaped.get() : "");
}

bool Download(const std::string& location, const Credentials& credentials, const TransferOptions& options,
              std::string* localFile, std::string* error) {
    *error = Refusal(location, credentials);
    if (!error->empty()) return false;
    std::string pattern = (std::filesystem::temp_directory_path() / "netXXXXXX").string();
    Sink sink;
    // mkstemp creates the file and writes its real name over the X's, so from here `pattern` is
    // the path to hand out or remove.
    sink.fd = mkstemp(pattern.data());
    if (sink.fd < 0) {
        *error = "No temporary file could be made for the download.";
        return false;
    }
    sink.limit = options.maxBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Easy easy = MakeEasy(location, credentials, options, errorBuffer);
    CURLcode code = CURLE_FAILED_INIT;
    if (easy) {
        CURL* c = easy.get();
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.maxRedirects);
        // Stops early when the server announces the size; WriteSink enforces the limit when it
        // does not.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteSink);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        code = curl_easy_perform(c);
    }
    // Closed on success and failure alike, before the result is judged, because a write error may
    // show only at close.
    const bool closed = close(sink.fd) == 0;
    if (code == CURLE_OK && closed && easy && HttpOrFtpSucceeded(easy.get(), location)) {
        *localFile = pattern;
        return true;
    }
    *error = easy ? Describe(easy.get(), code, errorBuffer, &sink, options.maxBytes) : "The transfer could not start.";
    // The caller gets no path on failure, so nobody else could remove the file.
    unlink(pattern.c_str());
    return false;
}

bool Upload(const std::string& localFile, const std::string& location, const Credentials& credentials,
            const TransferOptions& options, std::string* error) {
    *error = Refusal(location, credentials);
    if (!error->empty()) return false;
    FILE* in = std::fopen(localFile.c_str(), "rb");
    struct stat st {};
    // fstat looks at the file already open, so type and size belong to what will be sent. Folders
    // are refused here, since fopen can succeed on one.
    if (!in || fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in) std::fclose(in);
        *error = "The file " + localFile + " cannot be read.";
        return false;
    }
    // Checked before any connection is made; a file of exactly maxBytes passes.
    if (st.st_size > options.maxBytes) {
        std::fclose(in);
        *error = "The file is larger than the limit of " + std::to_string(options.maxBytes) + " bytes.";
        return false;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Easy easy = MakeEasy(location, credentials, options, errorBuffer);
    CURLcode code = CURLE_FAILED_INIT;
    if (easy) {
        CURL* c = easy.get();
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        // With no read callback set, libcurl reads this FILE* itself, so it must stay open until
        // curl_easy_perform returns.
        curl_easy_setopt(c, CURLOPT_READDATA, in);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
        // An FTP folder that is not there yet is made, as a PUT makes it.
        curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR));
        code = curl_easy_perform(c);
    }
    std::fclose(in);
    if (code == CURLE_OK && easy && HttpOrFtpSucceeded(easy.get(), location)) return true;
    *error = easy ? Describe(easy.get(), code, errorBuffer, nullptr, options.maxBytes) : "The transfer could not start.";
    return false;
}

bool ListFolder(const std::string& folder, const Credentials& credentials, const TransferOptions& options,
                std::string* listing, std::string* error) {
    std::string location = folder;
    // libcurl lists an FTP path as a folder only when it ends in a slash.
    if (location.empty() || location.back() != '/') location += '/';
    *error = Refusal(location, credentials);
    if (!error->empty()) return false;
    Sink sink;
    // WriteSink appends, so bytes already in *listing stay ahead of the new ones.
    sink.memory = listing;
    sink.limit = kMaxListing;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Easy easy = MakeEasy(location, credentials, options, errorBuffer);
    if (!easy) {
        *error = "The transfer could not start.";
        return false;
    }
    CURL* c = easy.get();
    // Asks FTP for bare names without sizes and dates; it changes nothing for HTTP.
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteSink);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK && HttpOrFtpSucceeded(c, location)) return true;
    *error = Describe(c, code, errorBuffer, &sink, kMaxListing);
    // Drops the part that arrived before the failure.
    listing->clear();
    return false;
}

}  // namespace netcomp
