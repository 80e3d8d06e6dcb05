// The instance broadcast between copies of the program: a second copy
// started with BROADCAST=n hands n to the first, which answers with message
// 1998 on its main frame. Our windows live in one process, so the copies
// meet through a datagram socket in a folder of the user's own (mode 0700)
// under XDG_RUNTIME_DIR; only a decimal number is accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// The socket's folder (created 0700 when missing; refused when it belongs
// to another user or others may enter it); empty when unusable.
std::string BroadcastFolder();
std::string BroadcastSocketPath();

// A number sent as text: only 1 to 10 decimal digits that fit in 32 bits.
std::optional<uint32_t> ParseBroadcastPayload(const char* data, size_t size);

// Sends `value` to the listening copy; false when none listens.
bool SendBroadcast(uint32_t value);

class BroadcastListener {
public:
    BroadcastListener() = default;
    ~BroadcastListener();
    BroadcastListener(const BroadcastListener&) = delete;
    BroadcastListener& operator=(const BroadcastListener&) = delete;

    // Binds the socket; false when another copy already listens or the
    // folder is unusable. A socket left behind by a copy that has ended is
    // replaced.
    bool Open();
    bool IsOpen() const { return fd_ >= 0; }
    // The next number received, without waiting; payloads that are not a
    // number are read and dropped.
    std::optional<uint32_t> Poll();
    void Close();

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace app
