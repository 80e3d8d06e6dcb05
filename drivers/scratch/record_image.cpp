// Record images: packing a record buffer's values into the stored image and
// unpacking them again, and the record id in a record buffer.
#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "scratch_table.h"

namespace lqzdb {
namespace {


uint8_t* Bytes(RecordBuffer* b) { return reinterpret_cast<uint8_t*>(b); }

}  // namespace

// A record buffer starts with its own used size as a 32-bit word.
uint32_t BufferUsedBytes(const RecordBuffer* b) { return bytes::Get32(reinterpret_cast<const uint8_t*>(b)); }

// The id follows the 8-byte head, one 4-byte word per field and one further byte. With 5 fields it
// starts at 8 + 20 + 1 = 29.
uint8_t* BufferRecordId(const ScratchTable* t, RecordBuffer* b) { return Bytes(b) + 8 + 4 * t->head.fieldCount + 1; }

// A record id is the source table's id, then a 32-bit position, then a 32-bit length. With a
// sourceIdSize of 6, the position is at byte 6 and the length at byte 10.
uint32_t IdPosition(const ScratchTable* t, const uint8_t* id) { return bytes::Get32(id + t->sourceIdSize); }
uint32_t IdLength(const ScratchTable* t, const uint8_t* id) { return bytes::Get32(id + t->sourceIdSize + 4); }
void SetIdPlace(const ScratchTable* t, uint8_t* id, uint32_t position, uint32_t length) {
    bytes::Put32(id + t->sourceIdSize, position);
    bytes::Put32(id + t->sourceIdSize + 4, length);
}

// These readers look at t->image, which holds one record at a time, so each further
// ReadStoredRecord or PackRecord changes their answers.
uint32_t ImageNext(const ScratchTable* t) { return bytes::Get32(t->image.data()); }
uint32_t ImagePrev(const ScratchTable* t) { return bytes::Get32(t->image.data() + 4); }
uint32_t ImageLength(const ScratchTable* t) { return bytes::Get32(t->image.data() + 8); }
bool ImageIsRow(const ScratchTable* t) { return bytes::Get16(t->image.data() + 12) == 1; }
// A row image keeps the source id directly behind the header, any other image at sourceIdAt.
const uint8_t* ImageSourceId(const ScratchTable* t) {
    return t->image.data() + (ImageIsRow(t) ? kHeaderSize : t->sourceIdAt);
}

uint32_t MemoWord(const ScratchTable* t, uint32_t field) {
    return bytes::Get32(t->image.data() + t->fields[field].driverWord1);
}
void SetMemoWord(ScratchTable* t, uint32_t field, uint32_t word) {
    bytes::Put32(t->image.data() + t->fields[field].driverWord1, word);
}

// Builds the image in t->image: fixed places first, texts appended from fixedEnd on. When neither
// newRecord nor memosAtSource is set, memo words are left as they are, so t->image must already
// hold the stored record or its memos are lost.
int PackRecord(ScratchTable* t, RecordBuffer* b, bool newRecord, bool memosAtSource, uint32_t* length) {
    uint8_t* image = t->image.data();
    uint32_t at = t->fixedEnd;
    bytes::Put16(image + 12, 0);
    for (size_t i = 0; i < t->fields.size(); ++i) {
        const FieldDescriptor& f = t->fields[i];
        if (IsMemoType(f.valueType)) {
            if (memosAtSource) {
                // A memo the source holds no value for stays blank.
                void* word = DataBuffGetValuePtr(&f, b);
                SetMemoWord(t, static_cast<uint32_t>(i), word ? kMemoAtSource : kNoMemo);
                // The buffer's own word is replaced only in place: buffers of a
                // batch stand back to back and must not grow.
                if (word) bytes::Put32(static_cast<uint8_t*>(word), kMemoAtSource);
            } else if (newRecord) {
                SetMemoWord(t, static_cast<uint32_t>(i), kNoMemo);
            }
            continue;
        }
        const void* v = DataBuffGetValuePtr(&f, b);
        uint8_t* place = image + f.driverWord1;
        switch (f.valueType) {
            case kText: {
                const auto* text = static_cast<const char*>(v);
                // The text is cut to the smaller of declaredLength and kMaxTextLength. With a
                // declaredLength of 10, a text of 14 characters stores 10 plus a zero byte, and at
                // moves on by 11.
                const size_t n = text ? std::min<size_t>(std::strlen(text), std::min(f.declaredLength, kMaxTextLength)) : 0;
                // For a text field driverWord1 is an index into the 16-bit offset words behind the
                // header, not a byte offset as for the other types.
                uint8_t* offsetWord = image + kHeaderSize + 2 * f.driverWord1;
                if (n == 0) {
                    // Offset 0 means no value, so an empty text and a missing one are stored alike
                    // and both come back as blank.
                    bytes::Put16(offsetWord, 0);
                    break;
                }
                bytes::Put16(offsetWord, static_cast<uint16_t>(at));
                std::memcpy(image + at, text, n);
                image[at + n] = 0;
                at += static_cast<uint32_t>(n) + 1;
                break;
            }
            case kNumber:
                if (v) std::memcpy(place, v, 8);
                else bytes::Put64(place, kNullNumberBits);
                break;
            case kDate: case kTime:
                if (v) std::memcpy(place, v, 4);
                else bytes::Put32(place, 0xFFFFFFFFu);
                break;
            case kBoolean:
                place[0] = v ? (bytes::Get16(static_cast<const uint8_t*>(v)) != 0 ? 1 : 0) : kNullBoolean;
                break;
            default: break;
        }
    }
    // A record without any text still gets one zero byte, so the length is always greater than
    // fixedEnd.
    if (at == t->fixedEnd) image[at++] = 0;
    if (t->cache && t->sourceIdSize) std::memcpy(image + t->sourceIdAt, BufferRecordId(t, b), t->sourceIdSize);
    bytes::Put32(image + 8, at);
    *length = at;
    return 0;
}

int UnpackRecord(ScratchTable* t, RecordBuffer* b, uint32_t space) {
    const uint32_t fieldCount = t->head.fieldCount;
    // Checks the room for head, field words and id before anything is written. With 5 fields and a
    // 14-byte id that is 9 + 20 + 14 = 43 bytes.
    if (space < 9 + 4 * fieldCount + t->head.recordIdSize) return kStatusBufferSmall;
    DataBuffInit(fieldCount, t->head.recordIdSize, b);
    const uint8_t* image = t->image.data();
    const bool row = ImageIsRow(t);
    // A row image holds no field values in these places, so its fields all stay blank and only the
    // source id is copied below.
    for (size_t i = 0; i < t->fields.size() && !row; ++i) {
        const FieldDescriptor& f = t->fields[i];
        const uint8_t* place = image + f.driverWord1;
        const void* value = nullptr;
        // Declared outside the switch because value may point to it until DataBuffSetValue has
        // run.
        int16_t boolean = 0;
        switch (f.valueType) {
            case kText: {
                const uint16_t offset = bytes::Get16(image + kHeaderSize + 2 * f.driverWord1);
                if (offset) value = image + offset;
                break;
            }
            case kNumber:
                if (bytes::Get64(place) != kNullNumberBits) value = place;
                break;
            case kDate: case kTime: case kMemo: case kPicture:
                if (bytes::Get32(place) != 0xFFFFFFFFu) value = place;
                break;
            case kBoolean:
                if (place[0] != kNullBoolean) {
                    boolean = place[0] ? 1 : 0;
                    value = &boolean;
                }
                break;
            default: break;
        }
        if (value && DataBuffSetValue(&f, b, space, value) != 0) return kStatusBufferSmall;
    }
    // Only the source part of the id is filled in here; position and length are not set by this
    // function.
    if (t->cache && t->sourceIdSize) std::memcpy(BufferRecordId(t, b), ImageSourceId(t), t->sourceIdSize);
    return 0;
}

}  // namespace lqzdb
