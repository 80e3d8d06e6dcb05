/*
 * Turns text lists and composite streams from raw bytes into C++ values and back.
 * ReadCompositeRecord holds the framing rules, WalkComposite applies it from one offset to the
 * next, and AppendCompositeRecord writes the same three forms. Decoded results point into the
 * caller's bytes, which must outlive them.
 */
#include "value_codec.h"

#include <cstring>

#include "byte_order.h"

namespace vorlo {

bool DecodeTextList(const uint8_t* value, size_t length, std::vector<std::string_view>& entries) {
    entries.clear();
    if (length < 2) return false;
    const size_t count = bytes::Get16(value);
    // The texts start after the count and the lengths: two lengths of 3 and 1 put them at byte 6
    // and the second text at 9.
    size_t textAt = 2 + 2 * count;
    if (textAt > length) return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t n = bytes::Get16(value + 2 + 2 * i);
        // textAt never passes length here, so the subtraction cannot wrap. On failure the entries
        // read so far stay in the list.
        if (n > length - textAt) return false;
        entries.emplace_back(reinterpret_cast<const char*>(value + textAt), n);
        textAt += n;
    }
    return true;
}

std::vector<uint8_t> EncodeTextList(const std::vector<std::string>& entries) {
    std::vector<uint8_t> out(2 + 2 * entries.size());
    bytes::Put16(out.data(), static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        bytes::Put16(out.data() + 2 + 2 * i, static_cast<uint32_t>(entries[i].size()));
        // This insert can move the buffer, so out.data() is taken anew for each length.
        out.insert(out.end(), entries[i].begin(), entries[i].end());
    }
    return out;
}

bool ReadCompositeRecord(const uint8_t* stream, size_t size, size_t offset, CompositeRecord& record, size_t& next) {
    if (offset >= size || size - offset < 2) return false;
    const uint8_t* p = stream + offset;
    const size_t left = size - offset;
    size_t head;
    if (p[1] == 0) {
        if (left < 6) return false;
        record.signature = bytes::Get16(p);
        record.length = bytes::Get32(p + 2);
        head = 6;
    } else if (p[1] == 0xFF) {
        if (left < 4) return false;
        record.signature = bytes::Get16(p);
        record.length = bytes::Get16(p + 2);
        head = 4;
    } else {
        record.signature = p[0];
        record.length = p[1];
        head = 2;
    }
    // A length shorter than its own head is refused; a long-form length of 0 would keep
    // WalkComposite at the same offset forever.
    if (record.length < head || record.length > left) return false;
    record.bytes = p;
    const size_t padded = record.length + (record.length & 1);
    // The last record may lack its pad byte: length 5 with 5 bytes left gives offset + 5, not
    // offset + 6.
    next = offset + (padded > left ? left : padded);
    return true;
}

Status WalkComposite(const uint8_t* stream, size_t size, CompositeCallback callback, void* context) {
    size_t offset = 0;
    while (offset < size) {
        CompositeRecord r{};
        size_t next = 0;
        if (!ReadCompositeRecord(stream, size, offset, r, next)) return kStatusBadValue;
        // Without a callback the walk only checks the framing.
        if (callback)
            if (const Status s = callback(r.bytes, r.signature, r.length, context)) return s;
        offset = next;
    }
    return kStatusOk;
}

void AppendCompositeRecord(std::vector<uint8_t>& stream, uint16_t signature, const uint8_t* body, size_t bodyLength) {
    uint8_t head[6];
    size_t headLength;
    // The second byte tells the forms apart, so a total of 255 cannot be short: a one-byte
    // signature with a 253-byte body takes the long form, length 259.
    if (signature < 0x100 && bodyLength + 2 < 0x100 && bodyLength + 2 != 0xFF && bodyLength + 2 != 0) {
        head[0] = static_cast<uint8_t>(signature);
        head[1] = static_cast<uint8_t>(bodyLength + 2);
        headLength = 2;
    } else if ((signature >> 8) == 0xFF && bodyLength + 4 <= 0xFFFF) {
        bytes::Put16(head, signature);
        bytes::Put16(head + 2, static_cast<uint32_t>(bodyLength + 4));
        headLength = 4;
    } else {
        // The long form needs a signature whose high byte is 0.
        bytes::Put16(head, signature & 0xFF);
        bytes::Put32(head + 2, static_cast<uint32_t>(bodyLength + 6));
        headLength = 6;
    }
    stream.insert(stream.end(), head, head + headLength);
    if (bodyLength) stream.insert(stream.end(), body, body + bodyLength);
    // The pad byte is not counted in the stored length.
    if ((headLength + bodyLength) & 1) stream.push_back(0);
}

}  // namespace vorlo
