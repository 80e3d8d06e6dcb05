// Decoders and encoders of item values as the store keeps them: text lists
// (u16 count, count u16 lengths, the texts) and composite record streams.
// Every decoder checks each length against the bytes it was given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vorlo_client.h"

namespace vorlo {

// The entries of a text-list value (without its type word); false when a
// count or a length runs past the value.
bool DecodeTextList(const uint8_t* value, size_t length, std::vector<std::string_view>& entries);
std::vector<uint8_t> EncodeTextList(const std::vector<std::string>& entries);

// One record of a composite stream: a record whose second byte is 0 has a u16
// signature and a u32 length, one whose second byte is 0xFF a u16 signature
// and a u16 length, any other a one-byte signature and a one-byte length. The
// length counts the whole record; records are padded to an even length.
struct CompositeRecord {
    const uint8_t* bytes;
    uint16_t signature;
    uint32_t length;
};

// Reads the record at `offset`; false when the stream is damaged there.
// `next` is the offset of the record after it.
bool ReadCompositeRecord(const uint8_t* stream, size_t size, size_t offset, CompositeRecord& record, size_t& next);

// Walks every record; kStatusBadValue when the stream is damaged, else the
// callback's first nonzero answer, else 0.
Status WalkComposite(const uint8_t* stream, size_t size, CompositeCallback callback, void* context);

// Appends one record in the framing its signature and length call for.
void AppendCompositeRecord(std::vector<uint8_t>& stream, uint16_t signature, const uint8_t* body, size_t bodyLength);

}  // namespace vorlo
