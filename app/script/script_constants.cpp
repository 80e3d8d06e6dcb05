/*
 * Decodes a packed list of values and names into ScriptConstant records, stopping at the end
 * marker or at the first incomplete record.
 */
#include "script_constants.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace app::script {

std::vector<ScriptConstant> ReadConstantList(const uint8_t* data, size_t size, int valueBytes) {
    std::vector<ScriptConstant> out;
    // Any width other than 2 is read as 4 bytes.
    const size_t width = valueBytes == 2 ? 2 : 4;
    const uint32_t end = width == 2 ? kShortListEnd : kLongListEnd;
    size_t at = 0;
    while (data && at + width <= size) {
        uint32_t raw = 0;
        for (size_t i = 0; i < width; ++i) raw |= static_cast<uint32_t>(data[at + i]) << (8 * i);
        if (raw == end) break;
        at += width;
        const void* nul = std::memchr(data + at, 0, size - at);
        // Also ends the list when the value was the last data and no name follows.
        if (!nul) break;
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data + at));
        // Sign extension comes after the marker test: bytes FF FF give -1 in a short list and
        // 65535 in a long one padded with 00 00.
        const int32_t value = width == 2 ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw);
        out.push_back({std::string(reinterpret_cast<const char*>(data + at), length), value});
        at += length + 1;
    }
    return out;
}

}  // namespace app::script
