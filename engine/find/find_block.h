// Byte layout of the find block, shared with the main program: a header,
// 32-byte condition parts from offset 276 upwards, free space, the value area
// (allocated downwards from its low mark), the id-set stack and the request
// matrix at the end. Offsets are from the start of the block, little-endian.
#pragma once

#include <cstdint>
#include <cstring>

#include "qengine_find.h"

#pragma pack(push, 1)
struct FindOperand {
    uint16_t type;      // ValueType, kOperandFormula or kOperandNone
    uint8_t mark;       // first operand: 255 while an index search guarantees the part
    uint8_t empty;      // kOperandEmpty
    uint8_t value[8];   // double, u32 day/time, i16 boolean, or u32 offset of a stored value
};

struct FindPart {
    uint8_t op;
    uint8_t exactCase;
    uint16_t connector;
    uint16_t fieldIndex;   // from 0
    uint16_t tableId;
    FindOperand first;
    FindOperand second;
};
#pragma pack(pop)
static_assert(sizeof(FindOperand) == 12 && sizeof(FindPart) == 32);

namespace qengine::find {

inline constexpr uint16_t kOperandFormula = 1000;
inline constexpr uint16_t kOperandNone = 1001;
inline constexpr uint8_t kOperandEmpty = 128;
inline constexpr uint8_t kOperandGuaranteed = 255;

inline constexpr uint16_t kConnectAnd = 0;
inline constexpr uint16_t kConnectOr = 1;
inline constexpr uint16_t kConnectNextCell = 2;
inline constexpr uint16_t kConnectEnd = 128;
inline constexpr uint16_t kConnectLastRequest = 129;
inline bool EndsChain(uint16_t connector) { return (connector & 0x80) != 0; }

enum FindOp : uint8_t {
    kOpUndefined = 0, kOpGreaterEqual = 1, kOpGreater = 2, kOpBeginsWith = 3, kOpRange = 4, kOpLessEqual = 5,
    kOpLess = 6, kOpEqual = 7, kOpNotEqual = 8, kOpSoundsLike = 9, kOpIf = 10, kOpLike = 11,
};

inline constexpr uint32_t kKindConditions = 1;
inline constexpr uint32_t kKindFormula = 2;

// Header offsets.
inline constexpr uint32_t kOffSize = 0;
inline constexpr uint32_t kOffKind = 4;
inline constexpr uint32_t kOffMemoCache = 8;
inline constexpr uint32_t kOffPartCount = 252;
inline constexpr uint32_t kOffRequestCount = 254;
inline constexpr uint32_t kOffRowCount = 256;
inline constexpr uint32_t kOffRowsTaken = 258;
inline constexpr uint32_t kOffMatrix = 260;
inline constexpr uint32_t kOffLowMark = 264;
inline constexpr uint32_t kOffFlags = 268;
inline constexpr uint32_t kOffIdSetCount = 270;
inline constexpr uint32_t kOffValueTop = 272;
inline constexpr uint32_t kOffParts = 276;

inline constexpr uint8_t kFlagOtherTable = 2;
inline constexpr uint8_t kFlagCalculated = 4;
inline constexpr uint16_t kFreeRow = 0xAAAA;
inline constexpr uint16_t kNoPart = 0xFFFF;

// Stored text: a flag byte (128 = empty), the characters, a NUL.
// Stored formula: four u32 (code length, result type, result size, compared type), then the code.
inline constexpr uint32_t kFormulaHeaderSize = 16;

inline uint8_t* Bytes(EngineFind* f) { return reinterpret_cast<uint8_t*>(f); }
inline const uint8_t* Bytes(const EngineFind* f) { return reinterpret_cast<const uint8_t*>(f); }
inline uint32_t U32(const EngineFind* f, uint32_t off) { uint32_t v; std::memcpy(&v, Bytes(f) + off, 4); return v; }
inline uint16_t U16(const EngineFind* f, uint32_t off) { uint16_t v; std::memcpy(&v, Bytes(f) + off, 2); return v; }
inline void SetU32(EngineFind* f, uint32_t off, uint32_t v) { std::memcpy(Bytes(f) + off, &v, 4); }
inline void SetU16(EngineFind* f, uint32_t off, uint16_t v) { std::memcpy(Bytes(f) + off, &v, 2); }
inline uint8_t Flags(const EngineFind* f) { return Bytes(f)[kOffFlags]; }
inline void AddFlags(EngineFind* f, uint8_t bits) { Bytes(f)[kOffFlags] |= bits; }

inline uint32_t Kind(const EngineFind* f) { return U32(f, kOffKind); }
inline uint16_t PartCount(const EngineFind* f) { return U16(f, kOffPartCount); }
inline uint16_t RequestCount(const EngineFind* f) { return U16(f, kOffRequestCount); }
inline uint16_t RowCount(const EngineFind* f) { return U16(f, kOffRowCount); }
inline FindPart* Part(EngineFind* f, uint32_t n) { return reinterpret_cast<FindPart*>(Bytes(f) + kOffParts + 32 * n); }
inline const FindPart* Part(const EngineFind* f, uint32_t n) {
    return reinterpret_cast<const FindPart*>(Bytes(f) + kOffParts + 32 * n);
}
inline uint32_t PartNumber(const EngineFind* f, const FindPart* p) {
    return static_cast<uint32_t>((reinterpret_cast<const uint8_t*>(p) - Bytes(f) - kOffParts) / 32);
}
inline uint32_t RowOffset(const EngineFind* f, uint32_t row) { return U32(f, kOffMatrix) + 4u * RequestCount(f) * row; }
inline uint16_t RowTable(const EngineFind* f, uint32_t row) { return U16(f, RowOffset(f, row)); }
inline uint16_t RowSlot(const EngineFind* f, uint32_t row, uint32_t r) { return U16(f, RowOffset(f, row) + 2 * (r + 1)); }
inline void SetRowSlot(EngineFind* f, uint32_t row, uint32_t r, uint16_t v) { SetU16(f, RowOffset(f, row) + 2 * (r + 1), v); }
// Row of a table id, or -1.
inline int FindRow(const EngineFind* f, uint16_t table) {
    for (uint32_t row = 0; row < RowCount(f); ++row)
        if (RowTable(f, row) == table) return static_cast<int>(row);
    return -1;
}

inline uint32_t OperandWord(const FindOperand& o) { uint32_t v; std::memcpy(&v, o.value, 4); return v; }
inline void SetOperandWord(FindOperand& o, uint32_t v) { std::memset(o.value, 0, 8); std::memcpy(o.value, &v, 4); }
inline double OperandNumber(const FindOperand& o) { double v; std::memcpy(&v, o.value, 8); return v; }
inline bool StoredInBlock(uint16_t type) { return type == kValueText || type == kValueMemo || type == kOperandFormula; }
inline const char* OperandText(const EngineFind* f, const FindOperand& o) {
    return reinterpret_cast<const char*>(Bytes(f) + OperandWord(o) + 1);
}
inline uint32_t FormulaWord(const EngineFind* f, const FindOperand& o, int i) { return U32(f, OperandWord(o) + 4 * i); }
inline const uint8_t* FormulaCodeOf(const EngineFind* f, const FindOperand& o) {
    return Bytes(f) + OperandWord(o) + kFormulaHeaderSize;
}

inline uint32_t FreeSpace(const EngineFind* f) { return U32(f, kOffLowMark) - 32u * PartCount(f) - kOffParts; }

// Grows the block by at least `need` bytes. Unless `appendOnly`, the value area
// and matrix move to the new end and every stored offset is raised, also in
// the operands `extra` being built. 0 or -1000.
int Grow(EngineFind** handle, uint32_t need, bool appendOnly, FindOperand* extra1 = nullptr,
         FindOperand* extra2 = nullptr);

// Stores a text in the value area (flag byte, characters, NUL); its offset, 0 on failure.
uint32_t StoreText(EngineFind** handle, const char* text, bool empty);
// Reserves n bytes in the value area and lowers the low mark; offset or 0.
uint32_t ReserveValue(EngineFind** handle, uint32_t n);

}  // namespace qengine::find
