/*
 * Opens a connection to a KLD server and moves buffered values and replies across it. The
 * AKccCommLink constructor looks up the server, fills in the sign-on fields and connects; Begin
 * then starts a call, the put methods fill the buffer and send it when it is full or the value is
 * final, and End closes the call. sentFlag_ lets the put methods switch from the caller's code to
 * 6405 after a send, until Begin clears it. Failures surface as return codes, as raw errors in the
 * caller's result block, or as AKccException.
 */
#include "comm_link.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "kldapi.h"

namespace lqkld {
namespace {

KldSettingReader& Reader() {
    static KldSettingReader reader;
    return reader;
}

// size counts a terminating zero, so 128 keeps up to 127 characters; it must not be 0. Without a
// reader the setting is empty.
std::string Setting(const char* name, size_t size) {
    if (!Reader()) return "";
    std::string v = Reader()(name, size);
    if (v.size() >= size) v.resize(size - 1);
    return v;
}

// Upper-cased, trimmed, runs of blanks, tabs and line ends made one blank.
std::string Normalised(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Writing through a volatile pointer keeps the compiler from dropping the zeros as dead stores,
// which it could otherwise do as the string is cleared right after.
void Wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = '\0';
    secret.clear();
}

void WipeBytes(char* data, size_t size) {
    volatile char* p = data;
    for (size_t i = 0; i < size; ++i) p[i] = '\0';
}

}  // namespace

// Must run before a link is built, because the AKccDssBlock and AKccCommLink constructors read
// their settings through it.
void SetKldSettingReader(KldSettingReader reader) { Reader() = std::move(reader); }

// A failed allocation does not throw; it leaves the handle at 0, which the link's constructor
// tests for.
AKccDssBlock::AKccDssBlock() : dssDir_(Setting("DSSDIR", 128)), dssPath_(Setting("DSSPATH", 128)) {
    const KldAllocateBlock block{8, dssDir_.c_str(), dssPath_.c_str(), 0};
    if (DasAllocate(&handle_, &block) != 0) handle_ = 0;
}

AKccDssBlock::~AKccDssBlock() {
    if (handle_ && DasFree(&handle_) != 0) handle_ = 0;
}

AKccCommLink::AKccCommLink(const std::string& serverName, char* resultBlock, const std::string& userId,
                           std::string password) {
    // password is a by-value copy, and this guard clears it on return and on a throw alike.
    struct PasswordGuard {
        std::string& p;
        ~PasswordGuard() { Wipe(p); }
    } guard{password};
    // When a constructor throws, its class's destructor does not run, so a local guard has to
    // clear details_ on the failing paths.
    struct DetailsGuard {
        char* d;
        bool keep = false;
        ~DetailsGuard() {
            if (!keep) WipeBytes(d, kServerDetailsSize);
        }
    } detailsGuard{details_};

    // A name over 8 characters skips the query and ends at the ServerName exception below. The
    // block used here is a temporary one, freed at the end of this scope; dss_ is checked
    // separately.
    if (serverName.size() < 9) {
        AKccDssBlock own;
        serverName.copy(details_, serverName.size());
        uint32_t handle = own.Handle();
        if (!handle || DasQueryServerDetails(&handle, 1, details_, kServerDetailsSize) != 0)
            std::memset(details_, 0, sizeof details_);
        else
            detailsPointer_ = details_;
    }
    if (detailsPointer_) {
        const AKccServerInfo info = AKccServerInfo::FromDetails(details_);
        if (info.IsAppc()) {
            std::memcpy(details_ + 133, "PGM", 4);
            serverName_ = serverName;
            if (!userId.empty()) {
                if (userId.size() > 8) throw AKccException("UserID is too long.");
                // Nine bytes hold eight characters and a zero, so the field fills 142 to 150 and
                // ends just before the password at 151.
                std::memset(details_ + 142, 0, 9);
                userId.copy(details_ + 142, userId.size());
            }
            if (!password.empty()) {
                if (password.size() > 8) throw AKccException("Password is too long.");
                std::memset(details_ + 151, 0, 9);
                password.copy(details_ + 151, password.size());
            }
        }
    }
    if (!detailsPointer_) throw AKccException("ServerName is not valid.");
    if (!dss_.Handle()) throw AKccException("Quitting after a failure to allocate a DSS Block.");
    traceFlag_ = Normalised(Setting("KDQCommTrace", 5)) == "ON" ? 1 : 0;
    const KldConnectBlock connect{detailsPointer_, kServerDetailsSize, 37, 0, traceFlag_, traceFlag_};
    uint32_t handle = Copy();
    const int32_t rc = DasConnect(&handle, &connect);
    // The password is needed only by the connect.
    WipeBytes(details_ + 151, 9);
    if (rc != 0) {
        const AKccApiError api = ApiError(rc);
        // Stored before the throw, so a caller that catches the exception still finds the raw
        // error in its block.
        if (resultBlock) api.ToRaw(resultBlock + kResultBlockApiOffset);
        throw AKccException(AKccErrorInfo(), api);
    }
    // Set last, because each throw above must still wipe details_.
    detailsGuard.keep = true;
}

AKccCommLink::~AKccCommLink() {
    uint32_t handle = Copy();
    if (handle) {
        const int32_t rc = DasDisconnect(&handle);
        if (rc != 0) ApiError(rc);  // built and dropped
    }
}

// Has to precede the puts of a call: clearing sentFlag_ lets the next send carry the caller's code
// again. If CallInit fails, the flag is left alone.
int32_t AKccCommLink::Begin() {
    uint32_t handle = Copy();
    const int32_t rc = CallInit(&handle);
    if (rc != 0) return rc;
    StartPutBuffer(&handle);
    sentFlag_ = 0;
    return 0;
}

int32_t AKccCommLink::End() {
    uint32_t handle = Copy();
    CallTerm(&handle);
    return 0;
}

// Marks the call as sent only on success, whereas SendWithErrorRecord sets the flag even when
// DSSSend fails.
int32_t AKccCommLink::Send(int32_t code) {
    uint32_t handle = Copy();
    const int32_t rc = DSSSend(&handle, code);
    if (rc == 0) sentFlag_ = 1;
    else Trace("Non-zero return code from DSSSend.");
    return rc;
}

// Adds a value to the buffer and sends when it is final. On a full buffer the contents are sent
// first and the same value is put again; a second failure goes back to the caller.
int32_t AKccCommLink::Put(const char* data, uint32_t length, int32_t code, int final) {
    uint32_t handle = Copy();
    Trace(std::string(data, length));
    int32_t rc = PutValue(&handle, 1, data, length);
    if (rc == -1 || rc == kKldBufferFull) {
        if (const int32_t sent = Send(code); sent != 0) return sent;
        rc = PutValue(&handle, 1, data, length);
        if (rc != 0) {
            ApiError(rc);
            Trace("Error putting DVR after full DVR buffer condition.");
            return rc;
        }
    } else if (rc != 0) {
        Trace("Error sending data to the host.");
        return rc;
    }
    if (final != 1) return 0;
    // If a value with code 5 met a full buffer, 5 went out with the earlier send and the final one
    // goes out as 6405. Code 6410 is exempt and keeps its own number.
    return Send(sentFlag_ == 1 && code != 6410 ? 6405 : code);
}

// Second step for GetReply and CancelTransfer after kKldMoreReplies: sends 6405 and reads once
// more. A further non-zero code, kKldMoreReplies included, ends in kKccApiFailed, not in another
// round.
int32_t AKccCommLink::GetAfterMore(char* buffer, uint32_t capacity, uint32_t& length) {
    uint32_t handle = Copy();
    StartPutBuffer(&handle);
    if (const int32_t rc = Send(6405); rc != 0) {
        Trace("Error sending request after full Buffer, return code = " + std::to_string(rc));
        return kKccApiFailed;
    }
    if (const int32_t rc = GetValue(&handle, 1, buffer, capacity, &length, 0); rc != 0) {
        Trace("Error getting DVR after full Buffer, return code = " + std::to_string(rc));
        return kKccApiFailed;
    }
    return 0;
}

int32_t AKccCommLink::GetReply(char* buffer, uint32_t capacity, uint32_t& length) {
    length = std::max<uint32_t>(length, kExitReplyBufferSize);
    // The line before may have raised length above capacity, so the smaller of the two bounds the
    // fill.
    std::memset(buffer, ' ', std::min(length, capacity));
    uint32_t handle = Copy();
    const int32_t rc = GetValue(&handle, 1, buffer, capacity, &length, 6405);
    if (rc == 0) return 0;
    if (rc == kKldMoreReplies) return GetAfterMore(buffer, capacity, length);
    // A failure of this first read throws, while one in GetAfterMore returns kKccApiFailed;
    // callers have to handle both.
    throw AKccException("Error retrieveing data.", AKccErrorInfo(), ApiError(rc));
}

int32_t AKccCommLink::CancelTransfer(char* buffer, uint32_t capacity, uint32_t& length) {
    uint32_t handle = Copy();
    StartPutBuffer(&handle);
    // Bypasses Send, so sentFlag_ stays as it was.
    if (const int32_t rc = DSSSend(&handle, 6410); rc != 0) {
        Trace("Error sending CANCEL_DVR_XFER function to host, return code = " + std::to_string(rc));
        return kKccApiFailed;
    }
    length = std::max<uint32_t>(length, kExitReplyBufferSize);
    std::memset(buffer, ' ', std::min(length, capacity));
    const int32_t rc = GetValue(&handle, 1, buffer, capacity, &length, 0);
    if (rc == 0) return 0;
    if (rc == kKldMoreReplies) return GetAfterMore(buffer, capacity, length);
    throw AKccException("Error sending CANCEL request.", AKccErrorInfo(), ApiError(rc));
}

int32_t AKccCommLink::SendWithErrorRecord(int32_t code, char* resultBlock) {
    uint32_t handle = Copy();
    const int32_t rc = DSSSend(&handle, code);
    sentFlag_ = 1;
    if (rc == 0) return 0;
    if (resultBlock) ApiError(rc).ToRaw(resultBlock + kResultBlockApiOffset);
    Trace("Unable to send a DVR to DSS");
    return kKccApiFailed;
}

// buffer must hold kReplyBufferSize bytes, and length on entry must not exceed that. A return of 0
// does not mean the host reported success: error information from a valid answer that is no prompt
// goes to the result block instead. When tolerate is kKldMoreReplies, that code returns 0 before
// the answer is parsed.
int32_t AKccCommLink::GetIntoBlock(char* buffer, uint32_t& length, char* resultBlock, int32_t tolerate) {
    length = std::max<uint32_t>(length, kExitReplyBufferSize);
    std::memset(buffer, ' ', length);
    uint32_t handle = Copy();
    const int32_t rc = GetValue(&handle, 1, buffer, kReplyBufferSize, &length, 6405);
    if (rc != 0) {
        if (rc == kKldMoreReplies && tolerate == kKldMoreReplies) return 0;
        if (resultBlock) ApiError(rc).ToRaw(resultBlock + kResultBlockApiOffset);
        Trace("Unable to Get Value from the DSS buffer");
        return kKccApiFailed;
    }
    AKccHostAnswer answer;
    answer.Assign(std::string(buffer, length));
    if (answer.Valid() && !answer.IsPrompt() && resultBlock)
        answer.ErrorInfo().CopyTo(resultBlock + kResultBlockInfoOffset);
    return 0;
}

int32_t AKccCommLink::PutWithReply(const char* data, uint32_t length, int32_t code, int final, char* resultBlock) {
    if (sentFlag_) code = 6405;
    uint32_t handle = Copy();
    // Zero length puts nothing but still allows a final send of what the buffer holds.
    int32_t rc = length > 0 ? PutValue(&handle, 1, data, length) : 0;
    if (rc != 0 && rc != kKldBufferFull) {
        if (resultBlock) ApiError(rc).ToRaw(resultBlock + kResultBlockApiOffset);
        Trace("Unable to put DVR in DSS buffer");
        return rc;
    }
    const auto sendAndRead = [&](int32_t tolerate) -> int32_t {
        if (const int32_t sent = SendWithErrorRecord(code, resultBlock); sent != 0) {
            Trace(rc == kKldBufferFull ? "Unable to send a DVR to DSS" : "Unable to send DVR to the DSS");
            return sent;
        }
        // nothrow turns a failed allocation into kKccNoMemory instead of an exception. The reply
        // itself is dropped once GetIntoBlock has copied out its error information.
        std::unique_ptr<char[]> reply(new (std::nothrow) char[kReplyBufferSize]);
        if (!reply) {
            Trace("Unable to allocate memory for result DVR");
            return kKccNoMemory;
        }
        uint32_t replyLength = 0;
        return GetIntoBlock(reply.get(), replyLength, resultBlock, tolerate);
    };
    if (rc == kKldBufferFull) {
        // The full buffer is sent and its reply read before the value is put again.
        // kKldMoreReplies is tolerated here, but not after a final send.
        if (const int32_t got = sendAndRead(kKldMoreReplies); got != 0) {
            Trace("Unable to get a reply from KLD Server");
            return got;
        }
        return PutValue(&handle, 1, data, length) != 0 ? kKccApiFailed : 0;
    }
    if (final != 1) return 0;
    if (const int32_t got = sendAndRead(0); got != 0) {
        Trace("Error getting a DVR back from Server");
        return got;
    }
    return 0;
}

// Works like PutWithReply but reads no answer, so only API errors reach the result block, not
// those the host reports in a reply.
int32_t AKccCommLink::PutWithoutReply(const char* data, uint32_t length, int32_t code, int final, char* resultBlock) {
    if (sentFlag_) code = 6405;
    uint32_t handle = Copy();
    const int32_t rc = length > 0 ? PutValue(&handle, 1, data, length) : 0;
    if (rc != 0 && rc != kKldBufferFull) {
        if (resultBlock) ApiError(rc).ToRaw(resultBlock + kResultBlockApiOffset);
        Trace("Unable to put DVR in DSS buffer");
        return rc;
    }
    if (rc == kKldBufferFull) {
        if (const int32_t sent = SendWithErrorRecord(code, resultBlock); sent != 0) return sent;
        return PutValue(&handle, 1, data, length) != 0 ? kKccApiFailed : 0;
    }
    if (final != 1) return 0;
    const int32_t sent = SendWithErrorRecord(code, resultBlock);
    if (sent != 0) Trace("Unable to send DVR to the DSS");
    return sent;
}

// Collects what it can in stages: the code, then its detail, then the message text. A query that
// fails, or a message value of 0, ends the search and returns what is filled in so far. Code 0
// makes no call.
AKccApiError AKccCommLink::ApiError(int32_t resultCode) const {
    AKccApiError error;
    error.returnCode = resultCode;
    if (resultCode == 0) return error;
    uint32_t handle = Copy();
    int32_t detail = 0;
    if (DasQueryCodeDetail(&handle, &detail) != 0) return error;
    if (detail != 0) error.codeDetail = detail;
    char text[256] = {};
    int32_t value = 0;
    if (DasQueryAPIMessage(&handle, &value, text, sizeof text) != 0 || value == 0) return error;
    error.messageValue = value;
    error.messageText = text;
    return error;
}

// The two characters open the information area, and the raw API error goes to its own offset.
// Without a block nothing is recorded.
void AKccCommLink::RecordFailure(int32_t resultCode, char* resultBlock) const {
    if (!resultBlock) return;
    resultBlock[kResultBlockInfoOffset] = '1';
    resultBlock[kResultBlockInfoOffset + 1] = '6';
    ApiError(resultCode).ToRaw(resultBlock + kResultBlockApiOffset);
}

}  // namespace lqkld
