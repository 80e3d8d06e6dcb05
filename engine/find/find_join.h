// Join steps: the tables a find needs beyond the main table, in join-tree
// order, and the look-up of a main record's related records through the
// related side's index.
#pragma once

#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "find/find_block.h"
#include "find/find_eval.h"
#include "find/find_key_order.h"
#include "find/find_known_keys.h"

namespace qengine::find {

inline constexpr int kJoinNoIndex = -1021;

class KeyScout;
struct FetchBuffers;

struct JoinStep {
    uint16_t fromTable = 0;                 // the side nearer to the main table
    uint16_t toTable = 0;
    std::vector<uint32_t> fromFields;       // engine field numbers of the key pairs
    std::vector<uint32_t> toFields;
    std::vector<uint32_t> fromIds;          // the from side's key fields as field ids of the document
    TableHandle* from = nullptr;
    TableHandle* to = nullptr;
    ExpressionList* keyList = nullptr;      // the related side's key (owned)
    KeyOrder form;                          // its keys as bytes in its order, when they are texts
    uint32_t keySize = 0;
    uint32_t index = 0;                     // index handle on the related side's key
    int depth = 1;
    KnownKeys known;                        // the related records of the keys met in this run
    uint32_t current = KnownKeys::kNone;    // the current key's place in `known`; kNone: no related record
};

// A step from table `from` to the table `to` joined to it, with the index
// of the to side's key (made on demand). 0, kJoinNoIndex, -999 or -1000;
// the step's key list is the caller's to free, also after a failure.
int MakeJoinStep(const DocumentRecord* doc, uint16_t from, uint16_t to, JoinStep* step);
// The key of a record of the step's from table in the form of the to
// side's index; false when some key field is blank or cannot be converted.
bool StepKey(const JoinStep& s, RecordBuffer* fromRecord, std::vector<uint8_t>* key);
// The same from the values of the from side's key fields (null: blank).
bool StepKeyOf(const JoinStep& s, const std::function<const void*(size_t)>& valueOf, std::vector<uint8_t>* key);
// The same from a key of the from side's key list (FromKeyList).
bool StepKeyFromFromKey(const JoinStep& s, const uint8_t* fromKey, std::vector<uint8_t>* key);
// A new key list of the step's from side (document field ids), or null; and its key size.
ExpressionList* FromKeyList(const JoinStep& s);
uint32_t FromKeySize(const JoinStep& s);
// A new key list of table `table`'s side of its join with `other`, for a
// driver that joins the two itself: each key field named by the table's id
// and its engine field number plus one. Null when the tables are not joined.
ExpressionList* JoinSideKeyList(const DocumentRecord* doc, uint16_t table, uint16_t other);
// Appends the ids of the to table's records whose key equals `key`;
// `entries` is a work buffer. 0 or the driver's failure.
int StepMatches(const JoinStep& s, const std::vector<uint8_t>& key, std::vector<uint32_t>* ids,
                std::vector<uint8_t>* entries);

// The same for a related table of any record-id size: the ids packed, each
// `idSize` bytes.
int StepMatchIds(const JoinStep& s, const std::vector<uint8_t>& key, uint32_t idSize, std::vector<uint8_t>* ids,
                 std::vector<uint8_t>* entries);

// The same for many keys at once (`keys`: `keyCount` keys of the to side's
// index form, one after another), in any order; ids may come in any order.
// When the keys are many beside the to table's `toRecords` records, they
// are met in one ordered walk of the index, which skips the stretches
// between them with a new search: one driver call serves many keys. `tick`
// is called after every call (nonzero ends the walk with its code).
int StepMatchesOfKeys(const JoinStep& s, const std::vector<uint8_t>& keys, size_t keyCount, int32_t toRecords,
                      std::vector<uint32_t>* ids, std::vector<uint8_t>* entries, const std::function<int()>& tick);

// The same for the look-ahead of a scan: every id's key also goes to
// `owners` (its place among `keys`), and only an empty batch ends the
// matches of a key.
int StepMatchesByKey(const JoinStep& s, const std::vector<uint8_t>& keys, size_t keyCount, int32_t toRecords,
                     std::vector<uint32_t>* ids, std::vector<uint32_t>* owners, std::vector<uint8_t>* entries);

// Reads the records of `count` ids (packed, `idSize` bytes each) of table
// `t` many a call, handing each image in turn to `take` with its place and
// size. `batch` is a work buffer. 0 or the driver's failure.
int ReadRecordImages(TableHandle* t, const uint8_t* ids, size_t count, uint32_t idSize, std::vector<uint8_t>* batch,
                     const std::function<void(size_t, const uint8_t*, uint32_t)>& take);

// Whether the sort list reads fields of a table 1..255 other than `table`.
bool SortNamesOtherTables(const ExpressionList* sortList, uint16_t table, const DocumentRecord* doc);

class JoinSteps {
public:
    JoinSteps();
    JoinSteps(const JoinSteps&) = delete;
    JoinSteps& operator=(const JoinSteps&) = delete;
    ~JoinSteps();

    // The steps from `mainTable` to every table the find (may be null) or
    // the sort list (may be null) uses; none when they use only the main
    // table. 0, kJoinNoIndex or a driver failure.
    int Build(const EngineFind* f, uint16_t mainTable, const DocumentRecord* doc,
              const ExpressionList* sortList = nullptr);
    bool empty() const { return steps_.empty(); }
    // Adds a record slot per related table.
    void AddSlots(RecordContext* records) const;
    // For a scan of the whole main table `main` through its driver's direct
    // access: the steps from the main table read its records ahead, so
    // that a look-up that misses fetches the keys of many records at once.
    void ReadAhead(TableHandle* main, uint32_t typeIndex);

    // Whether some combination of related records of the main record in
    // `records` satisfies `matches`; related tables without a record get a
    // null buffer (every field empty). Negative on a driver failure.
    template <typename Matches>
    int AnyCombination(RecordContext* records, Matches matches) {
        auto leaf = [&] { return matches() ? 1 : 0; };
        return Combine(0, records, leaf);
    }

private:
    template <typename Leaf>
    int Combine(size_t i, RecordContext* records, Leaf& leaf) {
        if (i == steps_.size()) return leaf();
        JoinStep& s = steps_[i];
        if (const int r = Lookup(s, *records); r < 0) return r;
        RecordSlot& slot = SlotOf(records, s.toTable);
        const uint32_t count = s.current == KnownKeys::kNone ? 0 : s.known.MatchCount(s.current);
        if (count == 0) {
            slot.buffer = nullptr;
            return Combine(i + 1, records, leaf);
        }
        // Later steps change only their own matches, so these stay put.
        for (uint32_t n = 0; n < count; ++n) {
            slot.buffer = reinterpret_cast<RecordBuffer*>(s.known.Match(s.current, n));
            const int r = Combine(i + 1, records, leaf);
            if (r != 0) return r;
        }
        return 0;
    }
    static RecordSlot& SlotOf(RecordContext* records, uint16_t table);
    int Lookup(JoinStep& s, const RecordContext& records);
    // The matches of `key` (its place in the step's known keys, or kNone),
    // fetched with those of the keys ahead; the scout reads on.
    int LookupAhead(JoinStep& s, KeyScout& scout, const std::vector<uint8_t>& key, uint32_t known);
    // After step `parent` fetched the matches of many keys (in fetch_): the
    // steps below it fetch, each in one walk, the related records of those
    // matches that they do not know yet, and so on down the tree.
    int FetchBelow(size_t parent);

    std::vector<JoinStep> steps_;
    std::vector<std::unique_ptr<KeyScout>> scouts_;  // per step; null: key by key
    std::unique_ptr<FetchBuffers> fetch_;
    std::vector<uint8_t> aheadKeys_;
    uint16_t mainTable_ = 0;
    const DocumentRecord* doc_ = nullptr;
    std::vector<uint8_t> key_;       // the key of one look-up (reused)
    std::vector<uint8_t> entries_;   // index entries of one search (reused)
    std::vector<uint8_t> batch_;     // record images of one read (reused)
    std::vector<uint8_t> ids_;       // record ids of one look-up, packed (reused)
    std::vector<uint32_t> at_;       // where each match's image begins in images_ (reused)
    std::vector<uint32_t> owners_;   // the key of each match: the one looked up (reused)
    std::vector<uint8_t> images_;    // the matches' images of one look-up (reused)
};

}  // namespace qengine::find
