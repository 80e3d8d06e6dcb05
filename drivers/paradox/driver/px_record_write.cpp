// Encoding a RecordBuffer's values into a stored record: the reverse of the
// decoding in px_fields.cpp, column by column in field order.
#include <cmath>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "engine_errors.h"
#include "expr_types.h"
#include "px_record_write.h"
#include "px_values.h"

namespace lqpdx {
namespace {

double NumberOf(const uint8_t* v) {
    double x;
    std::memcpy(&x, v, 8);
    return x;
}

uint32_t WordOf(const uint8_t* v) {
    uint32_t x;
    std::memcpy(&x, v, 4);
    return x;
}

int16_t BooleanOf(const uint8_t* v) {
    int16_t x;
    std::memcpy(&x, v, 2);
    return x;
}

// A number truncated toward zero into [low, high]; false when it does not
// fit (or is not a number).
bool Whole(double x, double low, double high, int32_t* out) {
    if (!(x >= low - 1 && x <= high + 1)) return false;
    const double t = std::trunc(x);
    if (t < low || t > high) return false;
    *out = static_cast<int32_t>(t);
    return true;
}

// Writes one value (never null) into the column at `p`.
int Encode(const PxTableHandle& t, const FieldDescriptor& d, const PxColumn& c, const uint8_t* v, uint8_t* p) {
    const size_t width = static_cast<size_t>(c.width);
    switch (c.type) {
        case kTypeAlpha:
            if (d.valueType == kValueTime) {
                PutTextField(FormatTimeText(WordOf(v)), width, p);
            } else if (d.valueType == kValueBoolean) {
                PutTextField(BooleanOf(v) ? "1" : "0", width, p);
            } else {
                const char* s = reinterpret_cast<const char*>(v);
                PutAlphaValue(std::string(s, strnlen(s, d.declaredLength + 1)), width, t.ansiText, p, t.oemPage);
            }
            return 0;
        case kTypeShort: {
            // -32768 has the blank form and cannot be stored as a value.
            int32_t n;
            if (!Whole(NumberOf(v), -32767, 32767, &n)) return kEngineBadArgument;
            PutShortField(n, p);
            return 0;
        }
        case kTypeNumber: case kTypeMoney:
            PutNumberField(NumberOf(v), p);
            return 0;
        case kTypeLong: {
            int32_t n;
            if (!Whole(NumberOf(v), -2147483647.0, 2147483647.0, &n)) return kEngineBadArgument;
            PutLongField(n, p);
            return 0;
        }
        case kTypeDate: {
            const uint32_t day = WordOf(v);
            if (day == 0x80000000u) return kEngineBadArgument;  // the blank form
            PutKeyInt32(static_cast<int32_t>(day), p);
            return 0;
        }
        case kTypeLogical:
            PutLogicalField(BooleanOf(v) != 0, p);
            return 0;
        case kTypeTime: {
            const uint32_t hundredths = WordOf(v);
            if (hundredths >= 8640000u) return kEngineBadArgument;  // past the end of a day
            PutTimeField(static_cast<int32_t>(hundredths * 10), p);
            return 0;
        }
        default:
            return kEngineBadArgument;  // a type the driver never writes (the table is read-only)
    }
}

}  // namespace

bool PxIsMemoColumn(const FieldDescriptor& d) { return d.valueType == kValueMemo || d.valueType == kValuePicture; }

const uint8_t* PxBufferValue(const FieldDescriptor& d, const uint8_t* buffer) {
    const uint32_t offset = bytes::Get32(buffer + kOffsetsStart + 4 * d.valueSlot);
    return offset == 0 ? nullptr : buffer + offset;
}

void PxClearBufferValue(const FieldDescriptor& d, uint8_t* buffer) {
    bytes::Put32(buffer + kOffsetsStart + 4 * d.valueSlot, 0);
}

uint32_t PxBufferIdOffset(const PxTableHandle& t) {
    return kOffsetsStart + 4 * static_cast<uint32_t>(t.fields.size()) + 1;
}

int PxEncodeColumn(const PxTableHandle& t, size_t column, const uint8_t* value, uint8_t* record) {
    const PxColumn& c = t.columns[column];
    uint8_t* p = record + c.offset;
    if (!value) {
        std::memset(p, 0, static_cast<size_t>(c.width));
        return 0;
    }
    if (c.type == kTypeAutoInc) {
        PutKeyInt32(static_cast<int32_t>(NumberOf(value)), p);
        return 0;
    }
    return Encode(t, t.fields[column], c, value, p);
}

int PxBufferToRecord(const PxTableHandle& t, const uint8_t* buffer, uint8_t* record) {
    // Encoded into a copy first, so that a refused value leaves the image whole.
    std::string image(reinterpret_cast<const char*>(record), static_cast<size_t>(t.data->RecordSize()));
    auto* out = reinterpret_cast<uint8_t*>(image.data());
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const FieldDescriptor& d = t.fields[i];
        const PxColumn& c = t.columns[i];
        // Memo contents travel through the memo slots; counters are the
        // table's to assign.
        if (PxIsMemoColumn(d) || c.type == kTypeAutoInc) continue;
        uint8_t* p = out + c.offset;
        const uint8_t* v = PxBufferValue(d, buffer);
        if (!v) {
            std::memset(p, 0, static_cast<size_t>(c.width));
            continue;
        }
        if (const int r = Encode(t, d, c, v, p)) return r;
    }
    std::memcpy(record, image.data(), image.size());
    return 0;
}

}  // namespace lqpdx
