/*
 * Turns a message into one run of bytes on a stream socket and back again. Writing builds the
 * complete frame in memory before sending it, while reading takes it field by field in the same
 * order, so a change to the layout must be made on both sides. Nothing is kept between calls.
 * After a false result the stream may stand in the middle of a frame, so the descriptor cannot be
 * used for another message.
 */
#include "wire.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace kld {
namespace {

void AppendU32(std::string& out, uint32_t v) {
    // Shifting makes the order independent of the machine: 0x0102 goes out as 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t ReadU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* buffer, size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // 0 is end of stream, a failure here even when some bytes have arrived.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadU32From(int fd, uint32_t& v) {
    unsigned char b[4];
    if (!ReadAll(fd, b, 4)) return false;
    v = ReadU32(b);
    return true;
}

}  // namespace

bool WriteMessage(int fd, const WireMessage& message) {
    std::string frame = "KLDW";
    AppendU32(frame, message.code);
    AppendU32(frame, static_cast<uint32_t>(message.result));
    AppendU32(frame, static_cast<uint32_t>(message.detail));
    AppendU32(frame, message.flags);
    AppendU32(frame, static_cast<uint32_t>(message.values.size()));
    for (const auto& v : message.values) {
        AppendU32(frame, static_cast<uint32_t>(v.size()));
        frame += v;
    }
    return WriteAll(fd, frame.data(), frame.size());
}

bool ReadMessage(int fd, WireMessage& message) {
    char magic[4];
    if (!ReadAll(fd, magic, 4) || std::memcmp(magic, "KLDW", 4) != 0) return false;
    uint32_t result = 0, detail = 0, count = 0;
    if (!ReadU32From(fd, message.code) || !ReadU32From(fd, result) || !ReadU32From(fd, detail) ||
        !ReadU32From(fd, message.flags) || !ReadU32From(fd, count) || count > kWireMaxValues)
        return false;
    message.result = static_cast<int32_t>(result);
    message.detail = static_cast<int32_t>(detail);
    message.values.assign(count, std::string());
    for (auto& v : message.values) {
        uint32_t length = 0;
        // The length is checked before the resize, so a bad one cannot ask for a huge allocation.
        if (!ReadU32From(fd, length) || length > kWireMaxValueLength) return false;
        v.resize(length);
        if (length > 0 && !ReadAll(fd, v.data(), length)) return false;
    }
    return true;
}

}  // namespace kld
