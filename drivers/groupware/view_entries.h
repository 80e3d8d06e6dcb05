// Reading a view's entries for the index operations: chunks of entries with
// their ids, universal ids, positions and summaries, and placing a position
// at a key image through the client's find.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vorlo_client.h"
#include "vorlo_records.h"

namespace lqvorlo {

inline constexpr uint32_t kChunkLimit = 1000;
inline constexpr uint32_t kNotADocument = 0xC0000000u;  // a category or a total
inline constexpr uint32_t kEntryMask = vorlo::kReadId | vorlo::kReadUnid | vorlo::kReadPosition | vorlo::kReadSummary;

// One read of entries; the buffer is released with the chunk.
class Chunk {
public:
    ~Chunk() { Release(); }
    vorlo::Status Read(uint16_t collection, vorlo::CollectionPosition& position, uint16_t skipNav, uint32_t skip,
                       uint16_t nav, uint32_t count, uint32_t mask);
    uint32_t returned = 0;
    uint16_t signal = 0;
    const uint8_t* bytes = nullptr;

private:
    void Release();
    vorlo::Handle buffer_ = 0;
};

// One entry of a chunk read with kEntryMask.
struct Entry {
    uint32_t id;
    const uint8_t* unid;
    vorlo::CollectionPosition position;
    const uint8_t* summary;
};
const uint8_t* ParseEntry(const uint8_t* p, Entry& e);

vorlo::CollectionPosition StartPosition();
// The client's find key for the leading non-null parts of a key image.
std::vector<uint8_t> FindKey(const VorloTable& t, const VorloIndexSlot& slot, const uint8_t* key, size_t parts);
// Places `position` on the first entry at or after the key (the client may
// leave it on the last entry when none lies there); false when the view has
// no entry. `matches` gets the number of entries equal to the key.
bool PositionAtKey(const VorloTable& t, const VorloIndexSlot& slot, const uint8_t* key, bool prefix,
                   vorlo::CollectionPosition& position, uint32_t* matches, vorlo::Status& status);
// The last entry of the view, down to its lowest level.
vorlo::Status PositionAtLast(uint16_t collection, vorlo::CollectionPosition& position);

}  // namespace lqvorlo
