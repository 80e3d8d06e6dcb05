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
    // there (a few more may come), a stretch of records is passed or the
    // table ends. 0 or the driver's failure.
    // Each record passed on the way is remembered with its key's place.
    int Gather(const JoinStep& s, size_t most, std::vector<uint8_t>* keys, size_t* count);
    // After the keys of the last gathering became known: their places.
    void Resolve(const KnownKeys& known, const std::vector<uint8_t>& keys);
    // The known keys were forgotten: so are the places remembered.
    void Forget();
    // The place among the step's known keys of the key of main record
    // `number` (kNone: it has no related record), when the cursor passed
    // that record and the main scan comes to it in order: the scan then
    // neither converts its key nor looks it up.
    bool PlaceOf(uint32_t number, uint32_t* place);
    // Whether the cursor is past main record `number` (or at the end).
    bool Ahead(uint32_t number) const { return ended_ || (direct_.started() && *direct_.id() > number); }

private:
    struct Passed {
        uint32_t number;  // the main record
        uint32_t place;   // its key's place, or kGathered plus its place among the gathered keys
    };
    static constexpr uint32_t kGathered = 0x80000000u;

    DirectRecords direct_;
    bool ended_ = false;
    std::vector<uint8_t> key_;
    FlatKeyIndex gathered_;          // the keys of one gathering
    std::vector<uint8_t> inFlight_;  // keys made and not yet looked up
    std::vector<uint32_t> numbers_;  // their records
    std::vector<Passed> passed_;     // records passed and not yet come to by the scan, from `next_`
    size_t next_ = 0;
    size_t unresolved_ = 0;          // passed_ from here on wait for Resolve
    Passed last_{0, KnownKeys::kNone};  // the record the scan came to last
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
