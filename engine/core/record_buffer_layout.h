// Byte-level access to a RecordBuffer: used (u32), flags (u16), field count
// (u16), one u32 value offset per field, a status byte, the record id, values.
#pragma once

#include <cstdint>
#include <cstring>

namespace qengine {

inline constexpr uint32_t kBufferOffsetsStart = 8;

inline uint32_t LoadU32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t LoadU16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void StoreU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

inline uint32_t BufferUsed(const uint8_t* b) { return LoadU32(b); }
inline void SetBufferUsed(uint8_t* b, uint32_t used) { StoreU32(b, used); }
inline uint16_t BufferFieldCount(const uint8_t* b) { return LoadU16(b + 6); }
inline uint32_t ValueOffset(const uint8_t* b, uint32_t slot) {
    return LoadU32(b + kBufferOffsetsStart + 4 * slot);
}
inline void SetValueOffset(uint8_t* b, uint32_t slot, uint32_t offset) {
    StoreU32(b + kBufferOffsetsStart + 4 * slot, offset);
}
// Offset of the status byte; the record id follows it.
inline uint32_t StatusOffset(uint32_t fieldCount) { return kBufferOffsetsStart + 4 * fieldCount; }
inline uint32_t HeaderSize(uint32_t fieldCount, uint32_t recordIdSize) {
    return StatusOffset(fieldCount) + 1 + recordIdSize;
}

}  // namespace qengine
