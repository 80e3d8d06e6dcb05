// The wire between the client library and the host simulator: one framed
// message per send and one per answer over a Unix-domain stream socket.
// Frame: "KLDW", code, result, detail, flags, value count (u32 each, little
// endian), then each value as its u32 length and its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kld {

struct WireMessage {
    uint32_t code = 0;     // request code; 0 in answers
    int32_t result = 0;    // answers: the library result the send gives
    int32_t detail = 0;    // answers: its code detail
    uint32_t flags = 0;    // answers: kWireMore while replies wait at the host
    std::vector<std::string> values;
};

constexpr uint32_t kWireMore = 1;
// Bounds a reader accepts; a hostile peer gets its connection dropped.
constexpr uint32_t kWireMaxValues = 1u << 16;
constexpr uint32_t kWireMaxValueLength = 1u << 22;

bool WriteMessage(int fd, const WireMessage& message);
// False on end of stream, a broken frame or a bound exceeded.
bool ReadMessage(int fd, WireMessage& message);

}  // namespace kld
