// The client library's calls: DSS blocks by handle word, a value buffer
// that fills up at 32767 bytes, and the replies of the last send.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kldapi.h"
#include "profile.h"
#include "wire.h"

namespace {

// All state behind one handle word. It is read and changed only while g_mutex is held.
struct DssBlock {
    std::string dssDir, dssPath;
    // -1 means not connected; the calls that need a server test for this.
    int fd = -1;
    std::vector<std::string> values;  // put since the last StartPutBuffer or send
    // The sum of the sizes in `values`. Both are reset together, or PutValue would measure against
    // a stale total.
    size_t valueBytes = 0;
    std::deque<std::string> replies;
    // Whether the latest answer said that the host holds more. GetValue uses it to tell an empty
    // queue from the end of the replies.
    bool more = false;
    // Set by Fail and not cleared by later successful calls, so the query calls report the most
    // recent failure, not the outcome of the most recent call.
    int32_t lastResult = 0, lastDetail = 0;
    std::string lastMessage;
};

// One lock serves all handles and is held for a whole call, including the exchange with the server
// in DSSSend. It is not recursive, so an exported call must not call another one while holding it;
// CallTerm takes no lock of its own for that reason.
std::mutex g_mutex;
std::map<uint32_t, std::unique_ptr<DssBlock>> g_blocks;
// Zero is skipped when handles are given out, because DasFree writes zero into the caller's word
// to mark it as unallocated.
uint32_t g_nextHandle = 1;

// The caller must hold g_mutex. The pointer stays valid until DasFree erases the entry; a null or
// unknown handle gives nullptr.
DssBlock* Find(const uint32_t* handle) {
    if (!handle) return nullptr;
    const auto it = g_blocks.find(*handle);
    return it == g_blocks.end() ? nullptr : it->second.get();
}

// Records the failure for DasQueryCodeDetail and DasQueryAPIMessage and hands `result` back, so a
// caller can return it in one statement.
int32_t Fail(DssBlock& block, int32_t result, int32_t detail, std::string message) {
    block.lastResult = result;
    block.lastDetail = detail;
    block.lastMessage = std::move(message);
    return result;
}

// Can be called with no link open. Unread replies go with the link, but values already put and the
// last error stay.
void CloseLink(DssBlock& block) {
    if (block.fd >= 0) ::close(block.fd);
    block.fd = -1;
    block.replies.clear();
    block.more = false;
}

// Takes the name from the first 9 bytes at most, so a name that fills the field without a
// terminator is still read within bounds.
std::string DetailsName(const char* details) {
    return std::string(details, strnlen(details, 9));
}

// Stores the descriptor in the block only after the connect succeeds, so a failure leaves the
// block unconnected.
int32_t ConnectSocket(DssBlock& block, const std::string& server) {
    const std::string path = kld::ProfileValue(server, "Socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminator: the copy below moves size() + 1 bytes into
    // sun_path.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return Fail(block, kKldCannotConnect, 0, "The profile of " + server + " names no usable socket.");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(block, kKldCannotConnect, errno, "Cannot make a socket.");
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved first because close may change errno, and this value becomes the detail code.
        const int error = errno;
        ::close(fd);
        return Fail(block, kKldCannotConnect, error, "Cannot reach server " + server + " at " + path + ".");
    }
    block.fd = fd;
    return 0;
}

}  // namespace

extern "C" {

// The new word is neither zero nor in use, even after the counter wraps round. Null directory or
// path pointers leave those strings empty.
int32_t DasAllocate(uint32_t* handle, const KldAllocateBlock* block) {
    if (!handle || !block) return kKldBadArgument;
    std::lock_guard lock(g_mutex);
    auto dss = std::make_unique<DssBlock>();
    if (block->dssDir) dss->dssDir = block->dssDir;
    if (block->dssPath) dss->dssPath = block->dssPath;
    while (g_nextHandle == 0 || g_blocks.count(g_nextHandle)) ++g_nextHandle;
    *handle = g_nextHandle++;
    g_blocks[*handle] = std::move(dss);
    return 0;
}

// The entry is erased by the caller's word before that word is zeroed; a second DasFree on the
// same word then returns kKldNotAllocated.
int32_t DasFree(uint32_t* handle) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    CloseLink(*block);
    g_blocks.erase(*handle);
    *handle = 0;
    return 0;
}

int32_t DasConnect(uint32_t* handle, const KldConnectBlock* connect) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    if (!connect || !connect->details || connect->detailsLength != kKldServerDetailsSize)
        return Fail(*block, kKldBadArgument, 0, "The connect block is not valid.");
    const std::string server = DetailsName(static_cast<const char*>(connect->details));
    if (!kld::ProfileExists(server)) return Fail(*block, kKldNoProfile, 0, "Server " + server + " has no profile.");
    // The old link is dropped only once the arguments and the profile have been accepted. From
    // here on a failed connect leaves the handle disconnected.
    CloseLink(*block);
    return ConnectSocket(*block, server);
}

int32_t DasDisconnect(uint32_t* handle) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    if (block->fd < 0) return Fail(*block, kKldNotConnected, 0, "Not connected.");
    CloseLink(*block);
    return 0;
}

// `details` is both input and output: the server name is read from its start and copied, then the
// whole block is filled in over it.
int32_t DasQueryServerDetails(uint32_t* handle, int32_t level, char* details, uint32_t length) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    if (level != 1 || !details || length != kKldServerDetailsSize)
        return Fail(*block, kKldBadArgument, 0, "Only level 1 details of 244 bytes are known.");
    const std::string server = DetailsName(details);
    if (!kld::ProfileExists(server)) return Fail(*block, kKldNoProfile, 0, "Server " + server + " has no profile.");
    kld::FillServerDetails(server, details);
    return 0;
}

int32_t DasQueryServerString(uint32_t* handle, const char* serverName, int32_t which, char* buffer, uint32_t size) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    if (!serverName || !buffer || size == 0 || (which != 1 && which != 2))
        return Fail(*block, kKldBadArgument, 0, "Profile strings are 1 and 2.");
    if (!kld::ProfileExists(serverName))
        return Fail(*block, kKldNoProfile, 0, std::string("Server ") + serverName + " has no profile.");
    const std::string text = kld::ProfileValue(serverName, which == 1 ? "Profile" : "Startup");
    // Longer text is cut and the call still returns 0: with a size of 5, "STARTUP" comes back as
    // "STAR". The check for size 0 above keeps size - 1 from wrapping.
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 0;
}

// Places as many whole entries as fit and reports the full number in `available`. A null buffer
// with size 0 therefore just counts the servers.
int32_t DasQueryServerNameSet(uint32_t* handle, uint32_t* placed, uint32_t* available, char* buffer, uint32_t size) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    if (!placed || !available || (!buffer && size > 0)) return Fail(*block, kKldBadArgument, 0, "Null argument.");
    const auto names = kld::ProfileNames();
    *available = static_cast<uint32_t>(names.size());
    *placed = std::min<uint32_t>(*available, size / kKldServerEntrySize);
    for (uint32_t i = 0; i < *placed; ++i) {
        // The details are built whole in a local array, since an entry takes only their first
        // kKldServerEntrySize bytes.
        char details[kKldServerDetailsSize];
        kld::FillServerDetails(names[i], details);
        std::memcpy(buffer + i * kKldServerEntrySize, details, kKldServerEntrySize);
    }
    return 0;
}

int32_t DasQueryCodeDetail(uint32_t* handle, int32_t* detail) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    // Returned without Fail, so a bad pointer here does not overwrite the failure being asked
    // about.
    if (!detail) return kKldBadArgument;
    *detail = block->lastDetail;
    return 0;
}

// Text that does not fit is cut and always terminated. The message value is 0 when the last
// failure had no text, even though its result was not 0.
int32_t DasQueryAPIMessage(uint32_t* handle, int32_t* messageValue, char* buffer, uint32_t size) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    if (!messageValue || !buffer || size == 0) return kKldBadArgument;
    *messageValue = block->lastMessage.empty() ? 0 : block->lastResult;
    const size_t n = std::min<size_t>(block->lastMessage.size(), size - 1);
    std::memcpy(buffer, block->lastMessage.data(), n);
    buffer[n] = '\0';
    return 0;
}

// Clears both directions, values and replies, but sends nothing to the server. StartPutBuffer
// clears the values alone and needs no connection.
int32_t CallInit(uint32_t* handle) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    if (block->fd < 0) return Fail(*block, kKldNotConnected, 0, "Not connected to a server.");
    block->values.clear();
    block->valueBytes = 0;
    block->replies.clear();
    block->more = false;
    return 0;
}

// Ending a transaction and starting a new buffer both drop the values put.
int32_t CallTerm(uint32_t* handle) { return StartPutBuffer(handle); }

int32_t StartPutBuffer(uint32_t* handle) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    block->values.clear();
    block->valueBytes = 0;
    return 0;
}

// A refused value is not stored, so the caller can send what is there and put it again. With 32000
// bytes held, a value of 800 is refused because 32800 exceeds 32767.
int32_t PutValue(uint32_t* handle, int32_t kind, const void* data, uint32_t length) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    if (kind != 1 || (!data && length > 0)) return Fail(*block, kKldBadArgument, 0, "Bad value.");
    // A value that alone exceeds the buffer still goes, in a buffer of its own.
    if (!block->values.empty() && block->valueBytes + length > kKldValueBufferSize)
        return Fail(*block, kKldBufferFull, 0, "The value buffer is full.");
    block->values.emplace_back(static_cast<const char*>(data), length);
    block->valueBytes += length;
    return 0;
}

// One request and one answer on the socket. Replies go behind those not read yet, so GetValue
// returns them in order of arrival.
int32_t DSSSend(uint32_t* handle, int32_t requestCode) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    if (block->fd < 0) return Fail(*block, kKldNotConnected, 0, "Not connected to a server.");
    kld::WireMessage request;
    request.code = static_cast<uint32_t>(requestCode);
    // The values leave the block before anything is written, so they are gone after a failed send
    // too and must be put again.
    request.values.swap(block->values);
    block->valueBytes = 0;
    kld::WireMessage answer;
    if (!kld::WriteMessage(block->fd, request) || !kld::ReadMessage(block->fd, answer)) {
        // After a broken exchange the position in the stream is unknown, so the link is closed and
        // the caller has to connect again.
        CloseLink(*block);
        return Fail(*block, kKldLinkFailed, 0, "The connection to the server was lost.");
    }
    // A cancel ends the transfer: replies not read yet are dropped.
    if (requestCode == 6410) block->replies.clear();
    block->more = (answer.flags & kld::kWireMore) != 0;
    // A failure carries its message as the first value. Nothing from such an answer joins the
    // replies, though `more` has already been updated.
    if (answer.result != 0)
        return Fail(*block, answer.result, answer.detail, answer.values.empty() ? "" : answer.values.front());
    for (auto& v : answer.values) block->replies.push_back(std::move(v));
    return 0;
}

// The stand-in fetches further replies only on an explicit 6405 send, so
// the continuation argument changes nothing here.
int32_t GetValue(uint32_t* handle, int32_t kind, void* buffer, uint32_t capacity, uint32_t* length,
                 int32_t /*continuation*/) {
    std::lock_guard lock(g_mutex);
    DssBlock* block = Find(handle);
    if (!block) return kKldNotAllocated;
    if (kind != 1 || !buffer || !length) return Fail(*block, kKldBadArgument, 0, "Bad reply buffer.");
    // kKldMoreReplies tells the caller to send 6405 and try again; kKldNoReply means that nothing
    // is left.
    if (block->replies.empty()) {
        if (block->more) return Fail(*block, kKldMoreReplies, 0, "More replies wait at the host.");
        return Fail(*block, kKldNoReply, 0, "No reply is waiting.");
    }
    std::string value = std::move(block->replies.front());
    // The reply leaves the queue before its size is checked, so after kKldValueTooLong the next
    // call gives the following reply.
    block->replies.pop_front();
    if (value.size() > capacity)
        return Fail(*block, kKldValueTooLong, 0,
                    "A reply of " + std::to_string(value.size()) + " bytes does not fit a buffer of " +
                        std::to_string(capacity) + ".");
    // No terminator is added; the caller relies on `length`.
    std::memcpy(buffer, value.data(), value.size());
    *length = static_cast<uint32_t>(value.size());
    return 0;
}

}  // extern "C"
