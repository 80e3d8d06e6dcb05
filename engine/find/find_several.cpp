// The run over several tables, with record-id sets kept as ascending
// vectors of record numbers.
#include "find/find_several.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "core/engine_internal.h"
#include "core/record_buffer_layout.h"
#include "find/find_document.h"
#include "find/find_eval.h"
#include "find/find_in_hand.h"
#include "find/find_index_cursor.h"
#include "find/find_join.h"
#include "find/find_key_sets.h"
#include "find/find_pushdown.h"
#include "find/find_range.h"
#include "find/find_token.h"
#include "qengine.h"

namespace qengine::find {
namespace {

// Finds the records of a main table when a find's conditions sit on several tables linked by a
// join tree. One route works from the leaves up: a child's qualifying records become join keys,
// the keys are looked up in its parent's index, and the resulting id sets are intersected and
// tested against the parent's own conditions. The other route folds the same tree into one query
// for the driver. Both walk tree_, which TakesTree sets, so that check has to succeed before Run
// or InDriver is called. The set operations rely on every IdSet being ascending and free of
// duplicates.
constexpr uint32_t kQueryBatchBytes = 16384;

using IdSet = std::vector<uint32_t>;  // ascending, each id once


// Many ids of a table are ordered through a bitmap by record number, one
// bit each, read back word by word; few, or ids spread far beyond their
// number, are sorted.
void Normalize(IdSet* ids) {
    constexpr size_t kBitmapFrom = 4096;
    if (ids->size() >= kBitmapFrom) {
        const uint32_t highest = *std::max_element(ids->begin(), ids->end());
        const size_t words = static_cast<size_t>(highest) / 64 + 1;
        // The bitmap may cost at most four 64-bit words per id. With 4096 ids that allows 16384
        // words, so the highest id may be 1048575; one beyond that sends the set to the sort.
        if (words <= ids->size() * 4) {
            std::vector<uint64_t> bits(words, 0);
            // Duplicates fall on the same bit, so they vanish here. Id 130 sets bit 2 of word 2
            // and is read back below as 2 * 64 + 2.
            for (const uint32_t id : *ids) bits[id / 64] |= uint64_t{1} << (id % 64);
            ids->clear();
            // Words go upwards and, within a word, the lowest set bit is taken first and then
            // cleared by b & (b - 1), which gives ascending ids without a sort.
            for (size_t w = 0; w < words; ++w)
                for (uint64_t b = bits[w]; b != 0; b &= b - 1)
                    ids->push_back(static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(b))));
            return;
        }
    }
    std::sort(ids->begin(), ids->end());
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
}

// Record callback of the index range run in WholeTable, with the target IdSet as context. It
// copies exactly four bytes, which is why Takes declines tables whose record ids have another
// size. Ids are appended in arrival order, so the caller has to normalize the set afterwards.
int CollectId(const void* id, const void** entry, void* context) {
    uint32_t value;
    std::memcpy(&value, id, 4);
    static_cast<IdSet*>(context)->push_back(value);
    *entry = id;
    return 0;
}

class SeveralTables {
public:
    SeveralTables(EngineFind* f, uint16_t mainTable, const DocumentRecord* doc)
        : f_(f), main_(mainTable), doc_(doc), n_(doc->tableCount) {}
    // The key list of each cached step belongs to this object; steps that failed to be made never
    // get into steps_ and are freed in StepBetween.
    ~SeveralTables() {
        for (auto& [pair, step] : steps_)
            if (step.keyList) exprDelS(step.keyList);
    }

    // Whether the run can take the find (the tree and its conditions).
    bool Takes(const ExpressionList* sortList) {
        // The tree check goes first because Used and Handle depend on it: it sets tree_ and makes
        // sure that the used tables are open.
        if (!TakesTree(sortList)) return false;
        for (uint16_t t = 1; t <= n_; ++t)
            if (Used(t) && Handle(t)->recordIdSize != 4) return false;
        return true;
    }

    // Whether the find's tables and conditions fit the join tree, whatever
    // the tables' record ids.
    bool TakesTree(const ExpressionList* sortList) {
        if (Kind(f_) != kKindConditions || (Flags(f_) & (kFlagOtherTable | kFlagCalculated))) return false;
        if (!IsOrdinaryTable(main_) || main_ > n_ || !doc_->joinMatrix || RequestCount(f_) == 0) return false;
        if (SortNamesOtherTables(sortList, main_, doc_)) return false;
        // The matrix has one row of n_ entries per main table, and entry t - 1 of the row is the
        // parent of table t. With 5 tables and main table 3 the row starts at element 10, and the
        // parent of table 4 is element 13.
        tree_ = doc_->joinMatrix + static_cast<size_t>(main_ - 1) * n_;
        for (uint32_t n = 0; n < PartCount(f_); ++n) {
            const FindPart* p = Part(f_, n);
            if (p->op == kOpUndefined) continue;
            if (!IsOrdinaryTable(p->tableId) || p->tableId > n_ || !Reachable(p->tableId)) return false;
            // A chain is tested with only its own table's record in hand, so a formula operand
            // that reads another table could not be evaluated here.
            for (const FindOperand* o : {&p->first, &p->second})
                if (o->type == kOperandFormula && (FormulaRefersToOtherTable(FormulaCodeOf(f_, *o), p->tableId, doc_) ||
                                                   FormulaUsesUnusableCalc(FormulaCodeOf(f_, *o), doc_)))
                    return false;
        }
        for (uint16_t t = 1; t <= n_; ++t)
            if (Used(t) && !TableIsOpen(TableById(doc_, t))) return false;
        // A request without any chain restricts nothing, yet Qualifying would return an empty set
        // for it. Such a find is declined instead.
        for (uint32_t r = 0; r < RequestCount(f_); ++r) {
            bool any = false;
            for (uint32_t row = 0; row < RowCount(f_); ++row) any = any || RowSlot(f_, row, r) != kNoPart;
            if (!any) return false;
        }
        return !SomeChainHoldsForAMissingRecord();
    }

    // Unites the requests' id sets, so a record that satisfies two requests is found once: {2, 5}
    // and {5, 9} give {2, 5, 9}. After a failure *found may still hold the records of earlier
    // requests.
    int Run(IdSet* found) {
        found->clear();
        if (const int rc = files_.Open(); rc != 0) return rc;
        for (uint32_t r = 0; r < RequestCount(f_); ++r) {
            IdSet ids;
            if (const int rc = Qualifying(main_, r, &ids); rc != 0) return rc;
            IdSet united;
            std::set_union(found->begin(), found->end(), ids.begin(), ids.end(), std::back_inserter(united));
            found->swap(united);
        }
        return 0;
    }

    // Builds one driver query for all requests. On 0 the caller owns the query in *index;
    // otherwise *index is 0 and nothing is left to delete. Every failure but a cancellation is
    // reported as kNoPushDown, so the caller sees it as a declined find.
    int InDriver(const ExpressionList* sortList, int32_t* index) {
        *index = 0;
        TableHandle* main = Handle(main_);
        if (!TakesQueries(main)) return kNoPushDown;
        // All requests end up in one query whose joins are shared, so each must need the same
        // tables. If request 0 needs table 2 and request 1 needs tables 2 and 3, the find is
        // declined.
        std::vector<bool> needs(n_, false);
        for (uint32_t r = 0; r < RequestCount(f_); ++r)
            for (uint16_t t = 1; t <= n_; ++t) {
                const bool needed = NeededIn(t, r);
                if (r == 0) needs[t - 1] = needed;
                else if (needs[t - 1] != needed) return kNoPushDown;
            }
        bool joined = false;
        for (uint16_t t = 1; t <= n_; ++t) {
            if (t == main_ || !needs[t - 1]) continue;
            TableHandle* h = Handle(t);
            if (!TakesQueries(h) || XExtJoinTrue(main, h) <= 0 || XExtJoinTrue(Handle(Parent(t)), h) <= 0)
                return kNoPushDown;
            joined = true;
        }
        // A find that needs no table besides the main one has nothing to join and is declined.
        if (!joined) return kNoPushDown;
        given_.clear();
        int rc = 0;
        for (uint32_t r = 0; r < RequestCount(f_) && rc == 0; ++r) {
            int32_t q = 0;
            // Only the first request's query carries the sort list, because it is the one that
            // survives; the later ones are folded into it and deleted.
            if ((rc = Query(main_, r, r == 0 ? sortList : nullptr, &q)) != 0) break;
            if (r == 0) {
                *index = q;
                continue;
            }
            // The requests' conditions join with OR: a null expression starts the next group.
            rc = XExtAddExpr(main, static_cast<SlotWord>(*index), 0);
            if (rc == 0) rc = XExtCombine(main, static_cast<SlotWord>(*index), static_cast<SlotWord>(q));
            XDeleteIndex(main, static_cast<SlotWord>(q));
        }
        if (rc != 0) {
            if (*index) XDeleteIndex(main, static_cast<SlotWord>(*index));
            *index = 0;
            return rc == kEngineCancelled ? rc : kNoPushDown;
        }
        return 0;
    }

private:
    uint16_t Parent(uint16_t t) const { return tree_[t - 1]; }
    TableHandle* Handle(uint16_t t) const { return TableById(doc_, t)->engineTable; }

    // A query of table t's records that satisfy its chain in request r and
    // relate to qualifying records of every needed child, the children's
    // queries folded into it with their joins.
    int Query(uint16_t t, uint32_t r, const ExpressionList* sortList, int32_t* index) {
        // Works depth first: the table's own conditions go in, then each needed child's finished
        // query is combined and deleted. On failure the table's own query is deleted and *index
        // reset, so a caller releases an index only after a 0.
        TableHandle* h = Handle(t);
        int rc = CreateQuery(h, sortList, doc_, index);
        if (rc == 0 && Chain(t, r) != kNoPart) {
            std::string text;
            ExpressionList* conditions = nullptr;
            if (!ChainsAsText(f_, Chain(t, r), t, false, doc_, &text) ||
                !(conditions = CompileConditionText(text, doc_, t))) {
                rc = kNotTranslated;
            } else {
                rc = XExtAddExpr(h, static_cast<SlotWord>(*index), reinterpret_cast<SlotWord>(conditions));
                exprDelS(conditions);
            }
        }
        for (uint16_t c = 1; c <= n_ && rc == 0; ++c) {
            if (c == main_ || Parent(c) != t || !NeededIn(c, r)) continue;
            int32_t child = 0;
            if ((rc = Query(c, r, nullptr, &child)) != 0) break;
            rc = XExtCombine(h, static_cast<SlotWord>(*index), static_cast<SlotWord>(child));
            // Each join pair goes to the driver once in the run: later
            // requests' queries are combined into the first one's.
            if (rc == 0 && given_.insert({t, c}).second) rc = AddJoin(h, *index, t, c);
            // The child's query is deleted through the child's own handle, whether or not
            // combining and joining succeeded.
            XDeleteIndex(Handle(c), static_cast<SlotWord>(child));
        }
        if (rc != 0 && *index) {
            XDeleteIndex(h, static_cast<SlotWord>(*index));
            *index = 0;
        }
        return rc;
    }

    // Joins the two tables in the driver's query by the key expression of each side. A side
    // without a key list gives kNoPushDown. Both lists are made here and freed here, on success
    // and on failure.
    int AddJoin(TableHandle* h, int32_t index, uint16_t parent, uint16_t child) {
        ExpressionList* parentKey = JoinSideKeyList(doc_, parent, child);
        ExpressionList* childKey = parentKey ? JoinSideKeyList(doc_, child, parent) : nullptr;
        int rc = kNoPushDown;
        if (childKey)
            rc = XExtAddJoin(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(QueryName(Handle(parent))),
                             reinterpret_cast<SlotWord>(parentKey), reinterpret_cast<SlotWord>(QueryName(Handle(child))),
                             reinterpret_cast<SlotWord>(childKey));
        if (parentKey) exprDelS(parentKey);
        if (childKey) exprDelS(childKey);
        return rc;
    }

    // A main record without a related record reads that table's fields as
    // empty; when a related table's chain holds for empty fields, such a main
    // record is found, which only the scan sees.
    bool SomeChainHoldsForAMissingRecord() {
        RecordContext records;
        Evaluator evaluator(f_, doc_, nullptr, nullptr, &records);
        for (uint32_t r = 0; r < RequestCount(f_); ++r)
            for (uint16_t t = 1; t <= n_; ++t) {
                const uint16_t first = Chain(t, r);
                if (t == main_ || first == kNoPart) continue;
                // The null buffer stands for the missing related record. The main table is skipped
                // above because its record is always present when it is tested. One such chain in
                // one request is enough to decline the whole find.
                records.slots.assign(1, {t, nullptr});
                if (evaluator.ChainHolds(first, false)) return true;
            }
        return false;
    }

    // The table lies below the main table in its join tree (or is it).
    bool Reachable(uint16_t t) const {
        for (int hops = 0; t != main_; ++hops) {
            // The parent is checked before it is followed, so tree_ is not read outside its row.
            // The hop limit ends a walk round a loop: with 3 tables, 2 and 3 naming each other as
            // parent give false at hop 4.
            if (hops > n_ || !IsOrdinaryTable(Parent(t)) || Parent(t) > n_) return false;
            t = Parent(t);
        }
        return true;
    }

    // The first part of the table's chain in request r, or kNoPart.
    uint16_t Chain(uint16_t t, uint32_t r) const {
        const int row = FindRow(f_, t);
        return row < 0 ? kNoPart : RowSlot(f_, static_cast<uint32_t>(row), r);
    }

    // A table counts as needed even without conditions of its own when a table below it has some.
    // With 3 below 2 below main table 1 and conditions only on 3, table 2 is needed because the
    // relation runs through it.
    bool NeededIn(uint16_t t, uint32_t r) const {
        if (Chain(t, r) != kNoPart) return true;
        for (uint16_t c = 1; c <= n_; ++c)
            if (c != main_ && Parent(c) == t && NeededIn(c, r)) return true;
        return false;
    }

    bool Used(uint16_t t) const {
        for (uint32_t r = 0; r < RequestCount(f_); ++r)
            if (NeededIn(t, r)) return true;
        return false;
    }

    // The records of table t that satisfy its chain in request r and relate
    // to qualifying records of every needed child.
    int Qualifying(uint16_t t, uint32_t r, IdSet* out) {
        // Tells "no child restricts this table" apart from "the children leave no record", since
        // allowed is empty in both cases. Only the first may lead to reading the whole table.
        bool restricted = false;
        IdSet allowed;
        for (uint16_t c = 1; c <= n_; ++c) {
            if (c == main_ || Parent(c) != t || !NeededIn(c, r)) continue;
            IdSet related;
            if (const int rc = RelatedUp(c, t, r, &related); rc != 0) return rc;
            if (!restricted) {
                allowed.swap(related);
                restricted = true;
            } else {
                // Each needed child must have a related record, so the sets are intersected: {1,
                // 4, 7} and {4, 7, 9} leave {4, 7}.
                IdSet both;
                std::set_intersection(allowed.begin(), allowed.end(), related.begin(), related.end(),
                                      std::back_inserter(both));
                allowed.swap(both);
            }
            if (allowed.empty()) break;
        }
        const uint16_t first = Chain(t, r);
        // Without own conditions the children's result is the answer. A needed table without a
        // chain has a needed child, so allowed has been filled by then.
        if (first == kNoPart) {
            out->swap(allowed);
            return 0;
        }
        if (restricted) return Test(t, first, allowed, out);
        return WholeTable(t, first, out);
    }

    // The records of table `to` related to the qualifying records of its
    // child `from` in request r, found through the index of to's join key.
    int RelatedUp(uint16_t from, uint16_t to, uint32_t r, IdSet* out) {
        JoinStep* step = nullptr;
        if (const int rc = StepBetween(from, to, &step); rc != 0) return rc;
        std::vector<uint8_t> keys;
        if (const int rc = ChildKeys(from, r, *step, &keys); rc != 0) return rc;
        const size_t count = keys.size() / step->keySize;
        // The parent's record count is asked for only when there is more than one key. It stays -1
        // when not asked for or when the count fails, which does not fail the run.
        int32_t toRecords = -1;
        if (count > 1 && XRecordCount(step->to, reinterpret_cast<SlotWord>(&toRecords), 0) != 0) toRecords = -1;
        if (const int rc = StepMatchesOfKeys(*step, keys, count, toRecords, out, &entries_, [this] { return Tick(); });
            rc != 0)
            return rc;
        // Different keys' matches need not arrive in id order, and Qualifying intersects these
        // sets, which needs them ascending and unique.
        Normalize(out);
        return 0;
    }

    // The join keys (in the parent's index form) of the child's qualifying
    // records, each once, in the key's order, one after another in *keys.
    int ChildKeys(uint16_t child, uint32_t r, const JoinStep& step, std::vector<uint8_t>* keys) {
        // A table with conditions and no children below it goes to its driver
        // when the driver runs queries: the entries carry the join key.
        if (Chain(child, r) != kNoPart && !HasNeededChild(child, r)) {
            KeySet set;
            int rc = DriverKeys(child, r, step, &set);
            if (rc == 0) rc = set.AppendKeys(keys);
            // Only a driver that declines, or conditions that cannot be translated, lead on to
            // reading the records here. Success and real failures both return.
            if (rc != kNoPushDown && rc != kNotTranslated) return rc;
        }
        IdSet ids;
        if (const int rc = Qualifying(child, r, &ids); rc != 0) return rc;
        // Made only now: the sets below the child, built meanwhile, may use the same file.
        KeySet set;
        if (const int rc = set.Make(files_.ForDepth(Depth(child)), step.keyList, step.keySize); rc != 0) return rc;
        std::vector<uint8_t> key;
        const int rc = ForEachRecord(step.from, ids, [&](RecordBuffer* record) {
            // A record for which no key can be formed is passed over: it adds nothing to the set
            // and does not stop the run.
            return StepKey(step, record, &key) ? set.Add(key.data()) : 0;
        });
        return rc != 0 ? rc : set.AppendKeys(keys);
    }

    // Levels below the main table.
    int Depth(uint16_t t) const {
        // Picks the key set file. Tables at the same depth can share one, because Qualifying
        // finishes one child's keys before it starts the next, while a parent and its child get
        // different files.
        int depth = 0;
        for (; t != main_ && depth <= n_; t = Parent(t)) ++depth;
        return depth;
    }

    int DriverKeys(uint16_t child, uint32_t r, const JoinStep& step, KeySet* keys) {
        ExpressionList* keyList = FromKeyList(step);
        if (!keyList) return kNoPushDown;
        int32_t index = 0;
        const int made = KeyQuery(doc_, child, f_, Chain(child, r), keyList, &index);
        exprDelS(keyList);
        if (made != 0) return made;
        TableHandle* h = step.from;
        if (const int rc = keys->Make(files_.ForDepth(Depth(child)), step.keyList, step.keySize); rc != 0) {
            XDeleteIndex(h, static_cast<SlotWord>(index));
            return rc;
        }
        // An entry is four leading bytes followed by the child's join key, hence the e + 4 below.
        // A 12-byte key makes 16-byte entries, and 1024 of them fit in a batch; a larger entry
        // than the batch size still gets room for one.
        const uint32_t entrySize = 4 + FromKeySize(step);
        std::vector<uint8_t> entries(std::max(kQueryBatchBytes, entrySize));
        const int32_t capacity = static_cast<int32_t>(entries.size() / entrySize);
        std::vector<uint8_t> key;
        IndexCursor cursor(h, index, kSearchKeyedEntries, 4, entrySize);
        int rc = 0;
        // Only an empty batch ends the query: a cache in front of a source
        // hands over a few records at a time.
        for (int32_t count = capacity; count > 0;) {
            count = capacity;
            if ((rc = cursor.Next(&count, entries.data())) != 0 || (rc = Tick()) != 0) break;
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* e = entries.data() + static_cast<size_t>(i) * entrySize;
                if (StepKeyFromFromKey(step, e + 4, &key) && (rc = keys->Add(key.data())) != 0) break;
            }
            // The break inside the entry loop leaves only that loop, so a failed Add is checked
            // again here. Either way the query is deleted below.
            if (rc != 0) break;
        }
        XDeleteIndex(h, static_cast<SlotWord>(index));
        return rc;
    }

    bool HasNeededChild(uint16_t t, uint32_t r) const {
        for (uint16_t c = 1; c <= n_; ++c)
            if (c != main_ && Parent(c) == t && NeededIn(c, r)) return true;
        return false;
    }

    // Makes each join step once per run and hands out a pointer into the map. RelatedUp keeps that
    // pointer while ChildKeys recurses and adds deeper steps, so the container must not move its
    // elements on insertion.
    int StepBetween(uint16_t from, uint16_t to, JoinStep** step) {
        const auto known = steps_.find({from, to});
        if (known != steps_.end()) {
            *step = &known->second;
            return 0;
        }
        JoinStep made;
        if (const int rc = MakeJoinStep(doc_, from, to, &made); rc != 0) {
            // A step that failed halfway may already own a key list, and the destructor will not
            // see it.
            if (made.keyList) exprDelS(made.keyList);
            return rc;
        }
        *step = &steps_.emplace(std::make_pair(from, to), std::move(made)).first->second;
        return 0;
    }

    // The ids of the table's records that satisfy the chain at `first`.
    int WholeTable(uint16_t t, uint16_t first, IdSet* out) {
        // An index range on the chain is tried first, with CollectId filling *out. Only
        // kNoUsableRange goes on to the scan below; any other result, failures included, is
        // returned.
        ScanRequest request{f_, const_cast<DocumentRecord*>(doc_), t, CollectId, out, 4, nullptr, nullptr};
        int32_t found = 0;
        if (const int rc = RunIndexRange(request, first, &found); rc != kNoUsableRange) {
            Normalize(out);
            return rc;
        }
        out->clear();
        TableHandle* h = TableById(doc_, t)->engineTable;
        RecordContext records;
        records.slots.push_back({t, nullptr});
        Evaluator evaluator(f_, doc_, nullptr, nullptr, &records);
        evaluator.PrepareForScan(t);
        // The floor of 16 keeps the division below valid for a record size of 0 and bounds the
        // records asked for in one batch.
        const uint32_t recordSize = std::max<uint32_t>(h->recordSize, 16);
        int32_t perBatch = std::max<int32_t>(1, static_cast<int32_t>(kReadBatchBytes / recordSize));
        std::vector<uint8_t> batch(std::max<size_t>(kReadBatchBytes, recordSize));
        uint32_t lastId[2] = {0, 0};
        for (bool started = false;;) {
            int32_t count = perBatch;
            const int r = started ? XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(lastId), reinterpret_cast<SlotWord>(&count),
                                              static_cast<SlotWord>(batch.size()), reinterpret_cast<SlotWord>(batch.data()))
                                  : XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(batch.size()),
                                               reinterpret_cast<SlotWord>(batch.data()));
            started = true;
            // Either this code or an empty batch ends the scan normally; every other nonzero code
            // is a failure.
            if (r == -1020 || (r == 0 && count == 0)) break;
            if (r != 0) return r;
            const uint8_t* image = batch.data();
            for (int32_t i = 0; i < count; ++i, image += BufferUsed(image)) {
                if (const int rc2 = Tick(); rc2 != 0) return rc2;
                // Taken from each record before the test, matching or not, so that after the batch
                // it names the last record read, from which XReadNext continues.
                std::memcpy(lastId, image + StatusOffset(h->fieldCount) + 1, 4);
                records.slots[0].buffer = reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(image));
                if (evaluator.ChainHolds(first, false)) out->push_back(lastId[0]);
            }
        }
        Normalize(out);
        return 0;
    }

    // The given records of the table that satisfy the chain at `first`.
    int Test(uint16_t t, uint16_t first, const IdSet& ids, IdSet* out) {
        TableHandle* h = TableById(doc_, t)->engineTable;
        RecordContext records;
        records.slots.push_back({t, nullptr});
        Evaluator evaluator(f_, doc_, nullptr, nullptr, &records);
        evaluator.PrepareForScan(t);
        size_t i = 0;
        const int rc = ForEachRecord(h, ids, [&](RecordBuffer* record) {
            records.slots[0].buffer = record;
            // Pairs each record with its id by position, relying on ForEachRecord to hand records
            // over in the order of ids. The counter therefore moves for failing records too, and
            // the output stays ascending without a Normalize.
            if (evaluator.ChainHolds(first, false)) out->push_back(ids[i]);
            ++i;
            return 0;
        });
        return rc;
    }

    // Reads the records of the ids in batches and hands each to `use`.
    template <typename Use>
    int ForEachRecord(TableHandle* h, const IdSet& ids, Use use) {
        // The images live in the shared batch_, so a record is valid only until the next batch is
        // read, and `use` must not call ForEachRecord itself. With room for 400 records, 1000 ids
        // are read as 400, 400 and 200.
        const uint32_t recordSize = std::max<uint32_t>(h->recordSize, 16);
        const uint32_t perBatch = std::max<uint32_t>(1, kReadBatchBytes / recordSize);
        batch_.resize(std::max<size_t>(kReadBatchBytes, recordSize));
        for (size_t next = 0; next < ids.size();) {
            const uint32_t n = std::min<uint32_t>(perBatch, static_cast<uint32_t>(ids.size() - next));
            // A separate copy is passed by address, so the loop below counts by n whatever the
            // call leaves in it.
            uint32_t countBlock = n;
            if (const int r = XReadRecord(h, reinterpret_cast<SlotWord>(&countBlock),
                                          reinterpret_cast<SlotWord>(const_cast<uint32_t*>(&ids[next])),
                                          static_cast<SlotWord>(batch_.size()), reinterpret_cast<SlotWord>(batch_.data()), 0);
                r != 0)
                return r;
            uint8_t* image = batch_.data();
            for (uint32_t k = 0; k < n; ++k, image += BufferUsed(image)) {
                if (const int rc = Tick(); rc != 0) return rc;
                if (const int rc = use(reinterpret_cast<RecordBuffer*>(image)); rc != 0) return rc;
            }
            next += n;
        }
        return 0;
    }

    // Counts across all tables of the run and asks the host once every kRecordsPerProgressStep
    // calls; a nonzero answer cancels. DriverKeys calls it per batch, the reading loops per
    // record.
    int Tick() {
        if (++read_ % kRecordsPerProgressStep == 0 && Engine().host.progressStep && Engine().host.progressStep())
            return kEngineCancelled;
        return 0;
    }

    EngineFind* f_;
    uint16_t main_;
    const DocumentRecord* doc_;
    uint16_t n_;
    // The main table's row of the document's join matrix, borrowed from the document; null until
    // TakesTree sets it.
    const uint16_t* tree_ = nullptr;
    std::map<std::pair<uint16_t, uint16_t>, JoinStep> steps_;
    std::vector<uint8_t> batch_;
    // Working buffer passed to each StepMatchesOfKeys call, kept here so that it lasts across the
    // run's lookups.
    std::vector<uint8_t> entries_;
    int32_t read_ = 0;
    std::set<std::pair<uint16_t, uint16_t>> given_;  // join pairs a query of the driver holds
    KeySetFiles files_;
};

}  // namespace

// Leaves *ids untouched when the find is declined, so the caller can tell "not taken" from
// "nothing found", which is 0 with an empty set.
int RunSeveralTables(EngineFind* f, uint16_t mainTable, const DocumentRecord* doc, const ExpressionList* sortList,
                     std::vector<uint32_t>* ids) {
    if (!f || !doc) return kSeveralTablesDeclined;
    SeveralTables run(f, mainTable, doc);
    if (!run.Takes(sortList)) return kSeveralTablesDeclined;
    return run.Run(ids);
}

int JoinedQuery(EngineFind* f, uint16_t mainTable, const DocumentRecord* doc, const ExpressionList* sortList,
                int32_t* index) {
    *index = 0;
    if (!f || !doc) return kNoPushDown;
    SeveralTables run(f, mainTable, doc);
    // The four-byte id check of Takes is not needed here, since this route collects no record ids.
    if (!run.TakesTree(sortList)) return kNoPushDown;
    return run.InDriver(sortList, index);
}

}  // namespace qengine::find
