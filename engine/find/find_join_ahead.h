// Reading ahead of a scan with join steps: a second cursor over the main
// table gathers the join keys of the records the scan comes to next, so
// that a look-up that misses fetches the related records of many keys at
// once (one ordered walk of the related side's index, many records a read)
// instead of searching and reading key by key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "find/find_direct.h"
#include "find/find_join.h"

namespace qengine::find {

class KeyScout {
public:
    // Starts the cursor at the main table's first record; false when its
    // driver offers no direct access.
    bool Start(TableHandle* main, uint32_t typeIndex) { return direct_.Start(main, typeIndex); }

    // Appends to `keys` (`*count` keys of the step's key size, already
    // distinct) the step's keys of the main records ahead of the cursor,
    // each once and none the step already knows, until `most` keys are
    // there or the table ends. 0 or the driver's failure.
    int Gather(const JoinStep& s, size_t most, std::vector<uint8_t>* keys, size_t* count);

private:
    DirectRecords direct_;
    bool ended_ = false;
    std::vector<uint8_t> key_;
    FlatKeyIndex gathered_;  // the keys of one gathering
};

// Work buffers of FetchMatchesOfKeys, kept from one call to the next.
struct FetchBuffers {
    std::vector<uint32_t> ids;       // the matches' record ids, in index order
    std::vector<uint32_t> owners;    // the key each of them belongs to
    std::vector<uint32_t> byRecord;  // positions in ids, by record id
    std::vector<uint32_t> sorted;    // the ids by record id
    std::vector<uint32_t> at;        // each match's image in `images`
    std::vector<uint8_t> images;
    std::vector<uint8_t> entries;
    std::vector<uint8_t> batch;
};

// Looks up the related records of `count` distinct keys at once and adds
// each key with its matches (in index order; none for a key without
// related records) to the step's known matches. 0 or the driver's failure.
int FetchMatchesOfKeys(JoinStep& s, const std::vector<uint8_t>& keys, size_t count, FetchBuffers* work);

}  // namespace qengine::find
