// Record buffers: one packed block per record, laid out only here.
#include <cstring>
#include <vector>

#include "qengine.h"
#include "record_buffer_layout.h"
#include "platform/win_text.h"

namespace qengine {
namespace {

enum : uint32_t {
    kNumber = 0, kText = 1, kDate = 2, kTime = 3, kMemo = 4, kBoolean = 5, kPicture = 6,
};

uint8_t* Bytes(RecordBuffer* b) { return reinterpret_cast<uint8_t*>(b); }
const uint8_t* Bytes(const RecordBuffer* b) { return reinterpret_cast<const uint8_t*>(b); }

// Closes a gap of count bytes and lowers the offsets of the values behind it. Removing 6 bytes at
// 25 with 45 used moves 14 bytes from 31 to 25, leaves 39 used and turns offset 31 into 25. Null
// fields keep offset 0, which never exceeds the given offset.
void RemoveBytes(uint8_t* b, uint32_t offset, uint32_t count) {
    if (count == 0) return;
    const uint32_t used = BufferUsed(b);
    std::memmove(b + offset, b + offset + count, used - offset - count);
    SetBufferUsed(b, used - count);
    const uint32_t n = BufferFieldCount(b);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t o = ValueOffset(b, i);
        if (o > offset) SetValueOffset(b, i, o - count);
    }
}

// The tolerance is absolute: under the 1e-13 that DataBuffCmpValues passes, doubles that differ by
// rounding alone, such as 0.1 + 0.2 and 0.3, count as equal.
int Sign(long double d, long double tolerance) {
    if (d < -tolerance) return -1;
    if (d > tolerance) return 1;
    return 0;
}

// The two modes differ in more than the code page: lstrcmpiA ignores case and follows the locale,
// while the OEM loop tells a from A.
int CompareText(const char* a, const char* b, bool oem) {
    if (!oem) {
        const int r = lstrcmpiA(a, b);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // Byte by byte in the OEM code page (unsigned, as strcmp compares).
    char ca[2] = {}, cb[2] = {}, oa[2] = {}, ob[2] = {};
    int r = 0;
    for (size_t i = 0;; ++i) {
        ca[0] = a[i];
        cb[0] = b[i];
        CharToOemA(ca, oa);
        CharToOemA(cb, ob);
        r = static_cast<unsigned char>(oa[0]) - static_cast<unsigned char>(ob[0]);
        if (r != 0 || oa[0] == 0 || a[i] == 0 || b[i] == 0) break;
    }
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Values are packed without padding and may sit at an unaligned address, so they are copied out,
// not read through a cast pointer.
template <typename T>
T Load(const void* p) { T v; std::memcpy(&v, p, sizeof v); return v; }

}  // namespace
}  // namespace qengine

using namespace qengine;

VLMR_EXPORT uint32_t XFieldSize(const FieldDescriptor* field) {
    switch (field->valueType) {
        case kNumber: return 8;
        case kText: return field->declaredLength + 1;
        case kDate: case kTime: case kMemo: case kPicture: return 4;
        case kBoolean: return 2;
        case kValueTypeRaw: return field->declaredLength;
        default: return 0;
    }
}

// Clearing the header makes each field null, because offset 0 stands for null; no value can start
// there, as the header fills those bytes. With 3 fields and a 4-byte record id, used becomes 8 +
// 12 + 1 + 4 = 25.
VLMR_EXPORT uint16_t DataBuffInit(uint32_t fieldCount, uint32_t recordIdSize, RecordBuffer* buffer) {
    uint8_t* b = Bytes(buffer);
    const uint32_t used = HeaderSize(fieldCount, recordIdSize);
    std::memset(b, 0, used);
    SetBufferUsed(b, used);
    StoreU16(b + 6, static_cast<uint16_t>(fieldCount));
    return static_cast<uint16_t>(fieldCount);
}

VLMR_EXPORT uint32_t DataBuffRecSize(const TableHandle* table) {
    uint32_t size = table->recordIdSize + 4 * table->fieldCount + 9;
    for (uint32_t i = 0; i < table->fieldCount; ++i) size += XFieldSize(&table->fields[i]);
    return size;
}

VLMR_EXPORT uint32_t DataBuffValueSz(const FieldDescriptor* field, const void* value) {
    if (!value) return 0;
    if (field->valueType == kText) return static_cast<uint32_t>(std::strlen(static_cast<const char*>(value))) + 1;
    return XFieldSize(field);
}

// The pointer leads into the buffer itself, so a later DataBuffSetValue on that buffer may move
// the value away from it.
VLMR_EXPORT void* DataBuffGetValuePtr(const FieldDescriptor* field, RecordBuffer* buffer) {
    const uint32_t offset = ValueOffset(Bytes(buffer), field->valueSlot);
    return offset ? Bytes(buffer) + offset : nullptr;
}

// Returns 0 once the value is stored, or the capacity required if it does not fit, leaving the
// buffer unchanged. With 40 bytes used, replacing 6 bytes by 10 needs 44, so a capacity of 42
// returns 44.
VLMR_EXPORT uint32_t DataBuffSetValue(const FieldDescriptor* field, RecordBuffer* buffer,
                                      uint32_t capacity, const void* value) {
    uint8_t* b = Bytes(buffer);
    const uint32_t slot = field->valueSlot;
    const uint32_t offset = ValueOffset(b, slot);
    const uint32_t current = offset ? DataBuffValueSz(field, b + offset) : 0;
    if (!value) {
        SetValueOffset(b, slot, 0);
        if (offset) RemoveBytes(b, offset, current);
        return 0;
    }
    const uint32_t size = DataBuffValueSz(field, value);
    const uint32_t needed = BufferUsed(b) + size - current;
    if (needed > capacity) return needed;
    // A value inside this very buffer is copied first, since bytes are about
    // to move; a value from elsewhere (the usual case) is taken as it is.
    const auto* source = static_cast<const uint8_t*>(value);
    uint8_t small[256];
    std::vector<uint8_t> large;
    if (source + size > b && source < b + BufferUsed(b)) {
        if (size <= sizeof small) {
            std::memcpy(small, source, size);
            source = small;
        } else {
            large.assign(source, source + size);
            source = large.data();
        }
    }
    // A value that grows is cut out and appended, so values need not lie in slot order. The end
    // must be read after RemoveBytes, which lowers it.
    if (size > current) {
        if (offset) RemoveBytes(b, offset, current);
        const uint32_t end = BufferUsed(b);
        SetValueOffset(b, slot, end);
        SetBufferUsed(b, end + size);
        std::memcpy(b + end, source, size);
    } else {
        if (size < current) RemoveBytes(b, offset + size, current - size);
        if (offset) std::memcpy(b + offset, source, size);
    }
    return 0;
}

// Null sorts before a value and equals another null. Booleans compare by truth, so 1 and -1 are
// equal. Two non-null memo, picture or raw values count as equal whatever they hold.
VLMR_EXPORT int DataBuffCmpValues(const FieldDescriptor* field, const void* a, const void* b, int oem) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    switch (field->valueType) {
        case kNumber:
            return Sign(static_cast<long double>(Load<double>(a)) - Load<double>(b), 1e-13L);
        case kText:
            return CompareText(static_cast<const char*>(a), static_cast<const char*>(b), oem != 0);
        case kDate: case kTime: {
            const uint32_t x = Load<uint32_t>(a), y = Load<uint32_t>(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case kBoolean:
            return (Load<int16_t>(a) != 0) - (Load<int16_t>(b) != 0);
        default:
            return 0;
    }
}

VLMR_EXPORT int DataBuffCmpBuffs(const TableHandle* table, RecordBuffer* a, RecordBuffer* b, int oem) {
    for (uint32_t i = 0; i < table->fieldCount; ++i) {
        const FieldDescriptor* f = &table->fields[i];
        if (f->valueType == kMemo || f->valueType == kPicture) continue;
        const int r = DataBuffCmpValues(f, DataBuffGetValuePtr(f, a), DataBuffGetValuePtr(f, b), oem);
        if (r != 0) return r;
    }
    return 0;
}

VLMR_EXPORT uint32_t DataBuffCopyBuff(uint32_t sourceIdSize, const RecordBuffer* source,
                                      uint32_t destIdSize, uint32_t capacity, RecordBuffer* dest) {
    const uint8_t* s = Bytes(source);
    uint8_t* d = Bytes(dest);
    const uint32_t used = BufferUsed(s);
    // The block is copied as it stands, status and record id included. Offsets count from the
    // buffer start, so they stay right even when destIdSize is smaller.
    if (destIdSize <= sourceIdSize && capacity >= used) {
        std::memmove(d, s, used);
        return 0;
    }
    // Growing the id from 4 to 10 bytes with 3 fields moves the values from 25 to 31 and adds 6 to
    // each non-null offset.
    const uint32_t needed = destIdSize + used - sourceIdSize;
    if (capacity < needed) return needed;
    const uint32_t n = BufferFieldCount(s);
    const uint32_t sourceValues = HeaderSize(n, sourceIdSize);
    const uint32_t destValues = HeaderSize(n, destIdSize);
    // The values move before the header is written, so a wider header does not overwrite them when
    // source and dest are the same buffer.
    std::memmove(d + destValues, s + sourceValues, used - sourceValues);
    std::memmove(d + 4, s + 4, 4);  // flags and field count
    SetBufferUsed(d, needed);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t o = ValueOffset(s, i);
        SetValueOffset(d, i, o ? o + destIdSize - sourceIdSize : 0);
    }
    std::memset(d + StatusOffset(n), 0, 1 + destIdSize);
    return 0;
}
