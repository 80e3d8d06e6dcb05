/*
 * Sends one composed message with libcurl's blocking easy interface. The settings give the URL and
 * the login, the recipients become a libcurl list, and a read callback feeds the message text to
 * the transfer, keeping its position in a local struct. The list, the text and that struct must
 * stay alive until the transfer returns; the handle and the list are freed on every way out.
 */
#include "smtp_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace mailcomp {
namespace {

constexpr long kConnectSeconds = 20;
constexpr long kStallSeconds = 60;     // less than one byte a second for this long ends the send
constexpr long kWholeSendSeconds = 600;

struct Upload {
    const std::string* text;
    size_t at = 0;
};

size_t ReadMore(char* buffer, size_t size, size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    // `at` never passes the text's size, so the subtraction cannot wrap. For 40000 bytes and a
    // buffer of 16384 the calls give 16384, 16384 and 7232; a further call gives 0, which means
    // the end of the text.
    const size_t n = std::min(size * count, upload->text->size() - upload->at);
    std::memcpy(buffer, upload->text->data() + upload->at, n);
    upload->at += n;
    return n;
}

// Owns the handle and the list; a copy would free both twice.
struct Easy {
    CURL* handle = curl_easy_init();
    curl_slist* recipients = nullptr;
    ~Easy() {
        curl_slist_free_all(recipients);
        if (handle) curl_easy_cleanup(handle);
    }
};

std::string Angled(const std::string& address) { return "<" + address + ">"; }

}  // namespace

SmtpResult SendOverSmtp(const MailSettings& settings, const std::string& password, const ComposedMail& mail,
                        std::string* error) {
    std::string host;
    const std::string url = ServerUrl(settings, &host);
    if (url.empty()) {
        *error = settings.server.empty() ? "No mail server is set (Server in QRTMC11.INI)."
                                         : "The mail server's name is not usable.";
        return SmtpResult::Failed;
    }
    Easy easy;
    if (!easy.handle) {
        *error = "The mail connection could not be set up.";
        return SmtpResult::Failed;
    }
    for (const std::string& to : mail.envelopeTo) {
        // A failed append returns null and leaves the old list as it was, so the result is tested
        // before it replaces the pointer that Easy frees.
        curl_slist* grown = curl_slist_append(easy.recipients, Angled(to).c_str());
        if (!grown) {
            *error = "Out of memory.";
            return SmtpResult::Failed;
        }
        easy.recipients = grown;
    }
    const bool withLogin = !settings.user.empty();
    // Stays empty when libcurl writes no text of its own; the general text for the result code is
    // used then.
    char curlError[CURL_ERROR_SIZE] = {};
    Upload upload{&mail.text};
    const std::string from = Angled(mail.envelopeFrom);
    CURL* c = easy.handle;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kWholeSendSeconds);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, easy.recipients);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadMore);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail.text.size()));
    // Certificates are always checked (libcurl's default, kept on purpose).
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // CURLUSESSL_ALL ends the send when TLS cannot be had, CURLUSESSL_TRY goes on without it. An
    // smtps URL needs neither, as its connection starts with TLS.
    switch (TlsDemandFor(url, host, withLogin)) {
        case TlsDemand::Required: curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)); break;
        case TlsDemand::Offered: curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY)); break;
        case TlsDemand::Implicit: break;
    }
    if (withLogin) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    }
    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) return SmtpResult::Sent;
    *error = std::string("The mail server: ") + (*curlError ? curlError : curl_easy_strerror(code));
    // Kept apart from the other failures so that the caller can tell a refused login; `error` is
    // already filled here.
    if (code == CURLE_LOGIN_DENIED) return SmtpResult::LoginRefused;
    if (code == CURLE_USE_SSL_FAILED) *error = "The mail server offers no TLS: the login is not sent in the clear.";
    return SmtpResult::Failed;
}

}  // namespace mailcomp
