// Column mapping onto the engine's value types and the decoding of stored
// records into RecordBuffers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "expr_types.h"
#include "px_memo.h"
#include "px_table.h"
#include "px_values.h"

namespace lqpdx {
namespace {

// Turns stored table columns into the engine's typed values and back into comparable key parts.
// PxMapFieldType describes a column once as a FieldDescriptor; from then on Decode reads a
// record's bytes by the stored column type, with the descriptor settling what an alpha column
// means. PxRecordToBuffer and PxPackColumn both build on Decode: the first writes a
// variable-length buffer with an offset per field, the second a flag byte and a fixed-size value.
// PxComparePacked orders two such packed values. PxValueSize ties these together, so a change to a
// value's size or type must be carried through the mapping, both writers and the comparison.
constexpr int64_t kMsPerDay = 86400000;

// The size test comes first because s.size() - n is unsigned and would wrap for a string shorter
// than the suffix. The match is case-sensitive.
bool EndsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The mark may be negative; the cast stores -1 as 0xFFFFFFFF and -2 as 0xFFFFFFFE.
void Set(FieldDescriptor* d, uint32_t type, uint32_t width, int32_t mark, uint32_t subtype) {
    d->valueType = type;
    d->declaredLength = width;
    d->decimals = static_cast<uint32_t>(mark);
    d->driverWord2 = subtype;
}

// A value for the buffer: bytes and whether the field is blank.
struct Value {
    // Starts as true, so a decode path that leaves early or knows no such type yields a blank
    // field.
    bool blank = true;
    double number = 0;
    uint32_t word = 0;
    // Sixteen bits wide because both writers copy exactly two bytes from it.
    int16_t boolean = 0;
    std::string text;
};

Value Decode(const PxTableHandle& t, const FieldDescriptor& d, const PxColumn& c, const uint8_t* p) {
    Value v;
    bool wasBlank = false;
    switch (c.type) {
        // Alpha storage can hold text, a time or a boolean, since PxMapFieldType retypes some
        // columns by name suffix; only the descriptor tells which. An empty string is blank in all
        // three.
        case kTypeAlpha: {
            const std::string s = GetAlphaValue(p, static_cast<size_t>(c.width), t.ansiText, t.oemPage);
            if (d.valueType == kValueTime) {
                if (s.empty()) break;
                v.word = ParseTimeText(s);
            } else if (d.valueType == kValueBoolean) {
                if (s.empty()) break;
                // Only the first character counts: "No", "f" and "0" give 0, while "Y", "T" or "1"
                // give 1.
                v.boolean = std::strchr("0FNfn", s[0]) ? 0 : 1;
            } else {
                if (s.empty()) break;
                v.text = s;
            }
            v.blank = false;
            break;
        }
        case kTypeShort:
            v.number = GetShortField(p, &wasBlank);
            v.blank = wasBlank;
            break;
        case kTypeNumber: case kTypeMoney:
            v.number = GetNumberField(p, &wasBlank);
            v.blank = wasBlank;
            break;
        case kTypeDate: {
            const int32_t day = GetKeyInt32(p);
            // Blankness is judged on the stored bytes, not on the decoded day: four zero bytes
            // mean no date.
            if (bytes::GetBE32(p) == 0) break;
            v.word = static_cast<uint32_t>(day);
            v.blank = false;
            break;
        }
        case kTypeLong: {
            int32_t n;
            if (GetLongField(p, &n)) { v.number = n; v.blank = false; }
            break;
        }
        case kTypeAutoInc: {
            int32_t n;
            if (GetAutoIncField(p, &n)) { v.number = n; v.blank = false; }
            break;
        }
        case kTypeLogical: {
            bool b;
            if (GetLogicalField(p, &b)) { v.boolean = b ? 1 : 0; v.blank = false; }
            break;
        }
        case kTypeTime: {
            int32_t ms;
            // Milliseconds become hundredths of a second: 3723450 (01:02:03.450) gives 372345, and
            // a remainder below 10 ms is dropped.
            if (GetTimeField(p, &ms)) { v.word = static_cast<uint32_t>(ms / 10); v.blank = false; }
            break;
        }
        case kTypeTimestamp: {
            // Milliseconds from the start of day 1; the date half only.
            double ms;
            if (GetTimestampField(p, &ms)) {
                v.word = static_cast<uint32_t>(std::floor(ms / kMsPerDay));
                v.blank = false;
            }
            break;
        }
        case kTypeBcd: {
            std::string text;
            // Going through a double keeps only about 15 to 17 significant digits, which is why
            // the mapping marks this type read-only.
            if (GetBcdField(p, &text)) { v.number = std::strtod(text.c_str(), nullptr); v.blank = false; }
            break;
        }
        case kTypeBytes:
            // All zero bytes are a blank field, as for every other type.
            v.blank = !GetBytesField(p, static_cast<size_t>(c.width), &v.text);
            break;
        case kTypeMemo: case kTypeBinary: case kTypeFormatted: case kTypeOle: case kTypeGraphic:
            // The value itself travels through the memo slots; the record
            // only says whether there is one.
            v.word = 0;
            v.blank = PxGetBlobRef(p, c.width).length == 0;
            break;
        default:
            break;
    }
    return v;
}

}  // namespace

// The two flags are only ever set to true here, so the caller must initialise them and can gather
// them over several columns.
void PxMapFieldType(const PxField& column, FieldDescriptor* d, bool* hasMemo, bool* readOnlyType) {
    std::string name = column.name;
    switch (column.type) {
        case kTypeAlpha:
            // Width and suffix must both match. "START_TIME9" with width 8 becomes a time named
            // "START"; with another width it stays text under its full name.
            if (column.width == 8 && EndsWith(name, "_TIME9")) {
                Set(d, kValueTime, 11, 0, kSubNone);
                name.resize(name.size() - 6);
            } else if (column.width == 1 && EndsWith(name, "_LOGIC9")) {
                Set(d, kValueBoolean, 1, 0, kSubNone);
                name.resize(name.size() - 7);
            } else {
                Set(d, kValueText, static_cast<uint32_t>(column.width), 0, kSubNone);
            }
            break;
        case kTypeNumber:
            // The storage is still a number, so Decode fills the number and leaves the word at 0.
            // The writers then copy that zero word as the four-byte memo or picture slot, as they
            // do for real memo columns.
            if (EndsWith(name, "_MEMO9") || EndsWith(name, "_PICT9")) {
                const bool memo = EndsWith(name, "_MEMO9");
                Set(d, memo ? kValueMemo : kValuePicture, 10, 0, kSubNone);
                name.resize(name.size() - 6);
                *hasMemo = true;
            } else {
                Set(d, kValueNumber, 0, -1, kSubNone);
            }
            break;
        case kTypeMoney: Set(d, kValueNumber, 0, -1, kSubMoney); break;
        case kTypeShort: Set(d, kValueNumber, 15, -2, kSubShort); break;
        case kTypeDate: Set(d, kValueDate, 8, 0, kSubNone); break;
        case kTypeMemo: case kTypeFormatted: case kTypeBinary: {
            const uint32_t sub = column.type == kTypeMemo ? kSubMemo : column.type == kTypeFormatted ? kSubFormatted
                                                                                                   : kSubBinary;
            // The declared length leaves out 10 bytes of the stored width: a width of 20 gives 10.
            // Graphic and OLE columns below keep the full width.
            Set(d, kValueMemo, static_cast<uint32_t>(column.width - 10), 0, sub);
            *hasMemo = true;
            break;
        }
        case kTypeGraphic: case kTypeOle:
            Set(d, kValuePicture, static_cast<uint32_t>(column.width), 0, column.type == kTypeGraphic ? kSubGraphic : kSubOle);
            *hasMemo = true;
            break;
        // Types the old format lacks: read exactly where a value type fits,
        // hidden where none does; the table then opens read-only so that
        // nothing is written back inexactly.
        case kTypeLong: case kTypeAutoInc: Set(d, kValueNumber, 0, -1, kSubNone); break;
        case kTypeLogical: Set(d, kValueBoolean, 1, 0, kSubNone); break;
        case kTypeTime: Set(d, kValueTime, 11, 0, kSubNone); break;
        case kTypeTimestamp: Set(d, kValueDate, 8, 0, kSubNone); *readOnlyType = true; break;
        case kTypeBcd: Set(d, kValueNumber, 0, -1, kSubNone); *readOnlyType = true; break;
        case kTypeBytes:
            Set(d, kValueTypeRaw, static_cast<uint32_t>(column.width), 0, kSubNone);
            *readOnlyType = true;
            break;
        // Decode has no case for such a type either, so the column reads as blank in every record.
        default: Set(d, kValueNumber, 0, 0, kSubNone); *readOnlyType = true; break;
    }
    // Chosen by stored type, not by the mapped value type: plain memo columns and numbers mapped
    // to memo or picture get 0.
    d->flags = (column.type == kTypeBinary || column.type == kTypeFormatted || column.type == kTypeGraphic ||
                column.type == kTypeOle) ? 25 : 0;
    std::memset(d->name, 0, sizeof d->name);
    // Copies the name after any suffix was cut. At most size - 1 bytes go in, so the zero fill
    // leaves a terminator even when a long name is truncated.
    std::memcpy(d->name, name.data(), std::min(name.size(), sizeof d->name - 1));
}

// For text this is the upper bound, including the terminator. Callers that step through packed
// keys rely on it matching what PxPackColumn writes.
uint32_t PxValueSize(const FieldDescriptor& d) {
    switch (d.valueType) {
        case kValueNumber: return 8;
        case kValueText: return d.declaredLength + 1;
        case kValueDate: case kValueTime: case kValueMemo: case kValuePicture: return 4;
        case kValueBoolean: return 2;
        case kValueTypeRaw: return d.declaredLength;
        default: return 0;
    }
}

// The worst case, with no field blank and every text at full length. A 4-byte record id with one
// number and one text of length 10 gives 4 + 8 + 9 + 8 + 11 = 40.
uint32_t PxRecordBufferSize(const PxTableHandle& t) {
    uint32_t size = t.head.recordIdSize + 4 * static_cast<uint32_t>(t.fields.size()) + 9;
    for (const FieldDescriptor& d : t.fields) size += PxValueSize(d);
    return size;
}

// Returns false when the record doesn't fit. The buffer may then hold some values already, but its
// length word is still 0 because that is written last.
bool PxRecordToBuffer(const PxTableHandle& t, const uint8_t* record, uint32_t space, uint8_t* buffer) {
    const uint32_t n = static_cast<uint32_t>(t.fields.size());
    const uint32_t idAt = kOffsetsStart + 4 * n + 1;
    uint32_t used = idAt + t.head.recordIdSize;
    if (space < used) return false;
    std::memset(buffer, 0, used);
    bytes::Put16(buffer + 6, static_cast<uint16_t>(n));
    // The record id is simply the record's leading bytes.
    std::memcpy(buffer + idAt, record, t.head.recordIdSize);
    for (uint32_t i = 0; i < n; ++i) {
        const FieldDescriptor& d = t.fields[i];
        const Value v = Decode(t, d, t.columns[i], record + t.columns[i].offset);
        // A blank field takes no room, and its offset stays 0 from the memset above; that zero is
        // how a reader tells it is blank.
        if (v.blank) continue;
        const void* src;
        uint32_t size;
        switch (d.valueType) {
            case kValueNumber: src = &v.number; size = 8; break;
            // Text takes its actual length plus the terminator, so "abc" uses 4 bytes whatever the
            // declared length.
            case kValueText: src = v.text.c_str(); size = static_cast<uint32_t>(v.text.size()) + 1; break;
            case kValueBoolean: src = &v.boolean; size = 2; break;
            case kValueTypeRaw: src = v.text.data(); size = d.declaredLength; break;
            default: src = &v.word; size = 4; break;
        }
        if (used + size > space) return false;
        std::memcpy(buffer + used, src, size);
        // Values follow each other in column order, but the offset goes to the descriptor's
        // valueSlot, which must be below n to stay inside the offset table. Offsets count from the
        // start of the buffer.
        bytes::Put32(buffer + kOffsetsStart + 4 * d.valueSlot, used);
        used += size;
    }
    bytes::Put32(buffer, used);
    return true;
}

}  // namespace lqpdx

namespace lqpdx {

// Writes and returns 1 + PxValueSize bytes even for a blank, so the parts of a key can be walked
// without looking at their flags. The caller must provide that much room.
uint32_t PxPackColumn(const PxTableHandle& t, size_t i, const uint8_t* record, uint8_t* out) {
    const FieldDescriptor& d = t.fields[i];
    const uint32_t size = PxValueSize(d);
    std::memset(out, 0, 1 + size);
    const Value v = Decode(t, d, t.columns[i], record + t.columns[i].offset);
    if (v.blank) {
        out[0] = 128;
        return 1 + size;
    }
    uint8_t* p = out + 1;
    switch (d.valueType) {
        case kValueNumber: std::memcpy(p, &v.number, 8); break;
        // Stopping at size - 1 keeps the last zero byte from the memset as terminator.
        case kValueText: std::memcpy(p, v.text.data(), std::min<size_t>(v.text.size(), size - 1)); break;
        case kValueBoolean: std::memcpy(p, &v.boolean, 2); break;
        case kValueTypeRaw: std::memcpy(p, v.text.data(), std::min<size_t>(v.text.size(), size)); break;
        default: std::memcpy(p, &v.word, 4); break;
    }
    return 1 + size;
}

int PxComparePacked(const PxTableHandle& t, size_t i, const uint8_t* a, const uint8_t* b) {
    const bool blankA = (a[0] & 0x80) != 0, blankB = (b[0] & 0x80) != 0;
    // A blank sorts below every value, and two blanks are equal.
    if (blankA || blankB) return blankA == blankB ? 0 : blankA ? -1 : 1;
    const FieldDescriptor& d = t.fields[i];
    const uint8_t* x = a + 1;
    const uint8_t* y = b + 1;
    const auto order = [](auto u, auto v) { return u < v ? -1 : u > v ? 1 : 0; };
    switch (d.valueType) {
        case kValueNumber: {
            double u, v;
            // Values sit one byte past the flag and may be unaligned, so they are copied out
            // rather than read through a cast pointer.
            std::memcpy(&u, x, 8);
            std::memcpy(&v, y, 8);
            return order(u, v);
        }
        case kValueText: {
            const size_t n = PxValueSize(d);
            for (size_t k = 0; k < n; ++k) {
                uint8_t u = x[k], v = y[k];
                // Folds only ASCII letters; other bytes compare by value. "a" against "B" is 65
                // against 66 and sorts first, but unfolded 97 against 66 sorts last.
                if (t.caseInsensitive) {
                    if (u >= 'a' && u <= 'z') u = static_cast<uint8_t>(u - 32);
                    if (v >= 'a' && v <= 'z') v = static_cast<uint8_t>(v - 32);
                }
                if (u != v) return u < v ? -1 : 1;
                // Both strings ended together, so bytes after the terminator don't count.
                if (u == 0) return 0;
            }
            return 0;
        }
        case kValueBoolean: {
            int16_t u, v;
            std::memcpy(&u, x, 2);
            std::memcpy(&v, y, 2);
            // Any nonzero value counts as true, and false sorts before true.
            return order(u != 0, v != 0);
        }
        case kValueTypeRaw: {
            const int r = std::memcmp(x, y, PxValueSize(d));
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }
        // Covers dates and times, and also memos and pictures, whose packed word is 0, so any two
        // that are not blank compare equal.
        default: {
            uint32_t u, v;
            std::memcpy(&u, x, 4);
            std::memcpy(&v, y, 4);
            return order(u, v);
        }
    }
}

}  // namespace lqpdx
