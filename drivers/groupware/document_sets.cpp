/*
 * Keeps the ids of the documents that belong to a table, in sorted blocks, and refreshes them by
 * searching the database. NewDocumentSet compiles the selection formula; FillDocumentSet runs it
 * for what changed since the set's last search, and the client hands matches to VKBTableCallback,
 * which adds or removes the id. Block ranges ascend and do not overlap, and AddId, RemoveId and
 * the walking methods depend on that. The current block and its cursor are only a shortcut to the
 * id a caller stands on, so Locate checks them before use.
 */
#include "document_sets.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "response_checks.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

constexpr uint16_t kSearchIdTable = 0x10;
constexpr uint16_t kSearchTestingParents = 0x02;
constexpr uint16_t kMatchDeleted = 0x8000;
// Must be the same in NewDocumentSet and DocumentSetUnread: a set counts as unread while its last
// search time equals this constant's time.
constexpr uint16_t kTimeSearchStart = 2;

// The block whose id range holds the id, else -1.
int CoveringBlock(const VorloDocumentSet& set, uint32_t id) {
    // The ranges do not overlap, so at most one block fits. Fitting does not mean holding: a block
    // of 10 and 20 covers 15.
    for (size_t b = 0; b < set.blocks.size(); ++b) {
        const auto& ids = set.blocks[b].ids;
        if (!ids.empty() && ids.front() <= id && id <= ids.back()) return static_cast<int>(b);
    }
    return -1;
}

// Where the current id sits: its block and index; false when it is not in the set.
bool Locate(VorloDocumentSet& set, uint32_t id, size_t& block, size_t& index) {
    // The remembered place is used only if the id is really there, since inserts and removals move
    // ids about; otherwise a search by range finds it.
    if (set.current < set.blocks.size()) {
        const VorloIdBlock& b = set.blocks[set.current];
        if (b.cursor >= 0 && static_cast<size_t>(b.cursor) < b.ids.size() && b.ids[b.cursor] == id) {
            block = set.current;
            index = static_cast<size_t>(b.cursor);
            return true;
        }
    }
    const int b = CoveringBlock(set, id);
    if (b < 0) return false;
    const auto& ids = set.blocks[b].ids;
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return false;
    block = static_cast<size_t>(b);
    index = static_cast<size_t>(it - ids.begin());
    return true;
}

int Place(VorloDocumentSet& set, size_t block, size_t index, uint32_t& id) {
    set.current = block;
    set.blocks[block].cursor = static_cast<int>(index);
    id = set.blocks[block].ids[index];
    return kOk;
}

}  // namespace

bool TableSelectionText(const VorloTable& table, char* text, size_t size) {
    static const char kPrefix[] = "SELECT Form = ";
    const size_t prefix = sizeof kPrefix - 1;
    if (size <= prefix) return false;
    std::memcpy(text, kPrefix, prefix);
    // The name goes in as a formula text, so a quote in it cannot end it early.
    if (!QuoteForFormula(text + prefix, table.head.tableName, size - prefix)) {
        text[0] = 0;
        return false;
    }
    return true;
}

void AddId(VorloDocumentSet& set, uint32_t id, bool& added) {
    added = false;
    if (set.blocks.empty()) set.blocks.emplace_back();
    int b = CoveringBlock(set, id);
    if (b < 0) {
        // Below every block goes into the first, otherwise into the last one below it.
        b = 0;
        // With blocks 10..20 and 40..50, id 30 goes to the end of the first, which keeps the
        // ranges ascending and apart.
        for (size_t i = 0; i < set.blocks.size(); ++i)
            if (!set.blocks[i].ids.empty() && set.blocks[i].ids.front() < id) b = static_cast<int>(i);
    }
    auto* ids = &set.blocks[b].ids;
    if (std::binary_search(ids->begin(), ids->end(), id)) return;
    if (ids->size() >= kIdsPerBlock) {
        // A full block gives its upper half to a new block after it.
        VorloIdBlock upper;
        const size_t moved = ids->size() / 2;
        upper.ids.assign(ids->end() - static_cast<ptrdiff_t>(moved), ids->end());
        ids->resize(ids->size() - moved);
        set.blocks[b].cursor = -1;
        set.blocks.insert(set.blocks.begin() + b + 1, std::move(upper));
        // Blocks after the split have shifted by one, so the current number follows its block.
        if (set.current > static_cast<size_t>(b)) ++set.current;
        // An id between the two halves goes to the front of the upper one.
        if (id > set.blocks[b].ids.back()) ++b;
        // Inserting a block may have moved the others in memory, so the pointer is taken again.
        ids = &set.blocks[b].ids;
    }
    ids->insert(std::lower_bound(ids->begin(), ids->end(), id), id);
    // The insert may have shifted the id under the cursor, so Locate has to search again.
    if (set.current == static_cast<size_t>(b)) set.blocks[b].cursor = -1;
    added = true;
}

// An id outside every block's range gives kErrGeneral, one inside a range but absent gives kOk;
// `removed` tells whether anything was taken out.
int RemoveId(VorloDocumentSet& set, uint32_t id, bool& removed) {
    removed = false;
    const int b = CoveringBlock(set, id);
    if (b < 0) return kErrGeneral;
    VorloIdBlock& block = set.blocks[b];
    const auto it = std::lower_bound(block.ids.begin(), block.ids.end(), id);
    if (it == block.ids.end() || *it != id) return kOk;
    const int at = static_cast<int>(it - block.ids.begin());
    block.ids.erase(it);
    // Removing an id before the cursor moves the cursor down one, so that it stays on the same id:
    // cursor 5 and a removal at 2 give 4.
    if (set.current == static_cast<size_t>(b) && block.cursor >= at)
        block.cursor = block.cursor == at ? 0 : block.cursor - 1;
    removed = true;
    if (block.ids.empty() && set.blocks.size() > 1) {
        set.blocks.erase(set.blocks.begin() + b);
        if (set.current >= set.blocks.size() || set.current > static_cast<size_t>(b)) set.current = 0;
    }
    return kOk;
}

size_t CountIds(const VorloDocumentSet& set) {
    size_t n = 0;
    for (const VorloIdBlock& b : set.blocks) n += b.ids.size();
    return n;
}

// The caller's id is the position. At the end it stays unchanged with kErrGeneral, while an id no
// longer in the set becomes 0, so the two failures can be told apart.
int NextId(VorloDocumentSet& set, bool first, uint32_t& id) {
    size_t block = 0, index = 0;
    if (first) {
        while (block < set.blocks.size() && set.blocks[block].ids.empty()) ++block;
        if (block >= set.blocks.size()) return kErrGeneral;
        return Place(set, block, 0, id);
    }
    if (!Locate(set, id, block, index)) {
        id = 0;
        return kErrGeneral;
    }
    if (index + 1 < set.blocks[block].ids.size()) return Place(set, block, index + 1, id);
    for (size_t b = block + 1; b < set.blocks.size(); ++b)
        if (!set.blocks[b].ids.empty()) return Place(set, b, 0, id);
    return kErrGeneral;
}

int PreviousId(VorloDocumentSet& set, bool last, uint32_t& id) {
    size_t block = 0, index = 0;
    if (last) {
        // The test comes before the step down, so the unsigned index reaches 0 in the body without
        // wrapping.
        for (size_t b = set.blocks.size(); b-- > 0;)
            if (!set.blocks[b].ids.empty()) return Place(set, b, set.blocks[b].ids.size() - 1, id);
        return kErrGeneral;
    }
    if (!Locate(set, id, block, index)) {
        id = 0;
        return kErrGeneral;
    }
    if (index > 0) return Place(set, block, index - 1, id);
    for (size_t b = block; b-- > 0;)
        if (!set.blocks[b].ids.empty()) return Place(set, b, set.blocks[b].ids.size() - 1, id);
    return kErrGeneral;
}

int RelativeMove(VorloDocumentSet& set, int32_t& n, uint32_t& id) {
    const bool forward = n > 0;
    // Forward it walks one step less than `n`, backward one more than its size: 3 gives two steps
    // forward, 0 one back, -2 three back. On return `n` holds the steps done, negative for
    // backward.
    const int32_t steps = forward ? n - 1 : 1 - n;
    int32_t done = 0;
    int result = kOk;
    while (done < steps) {
        // The move works on a copy, since a failed one may set it to 0; `id` stays at the last
        // document reached.
        uint32_t next = id;
        result = forward ? NextId(set, false, next) : PreviousId(set, false, next);
        if (result != kOk) break;
        id = next;
        ++done;
    }
    n = forward ? done : -done;
    return result;
}

void FreeDocumentSet(VorloDocumentSet*& set) {
    if (!set) return;
    if (set->compute)
        if (auto end = ClientEntry<ComputeEndFn>(kSlotComputeEnd)) end(set->compute);
    if (set->formula)
        if (auto free = ClientEntry<MemFreeFn>(kSlotMemFree)) free(set->formula);
    delete set;
    set = nullptr;
}

int CreateDocumentSet(VorloTable& table) {
    VorloDocumentSet* set = nullptr;
    if (const int r = NewDocumentSet(table, set)) return r;
    table.documentSet = set;
    return kOk;
}

bool DocumentSetUnread(const VorloDocumentSet& set) {
    uint8_t start[8] = {};
    ClientEntry<TimeConstantFn>(kSlotTimeConstant)(kTimeSearchStart, start);
    return ClientEntry<TimeCompareFn>(kSlotTimeCompare)(set.lastSearch, start) == 0;
}

int NewDocumentSet(const VorloTable& table, VorloDocumentSet*& out) {
    out = nullptr;
    auto* set = new (std::nothrow) VorloDocumentSet();
    if (!set) return kErrNoMemory;
    set->blocks.emplace_back();
    // An index's set of a table whose own set tests parents tests them too.
    if (table.documentSet && (table.documentSet->kind & kSetParentsTested)) set->kind |= kSetParentsTested;
    ClientEntry<TimeConstantFn>(kSlotTimeConstant)(kTimeSearchStart, set->lastSearch);
    char text[kSetFormulaRoom];
    if (!TableSelectionText(table, text, sizeof text)) {
        delete set;
        return kErrGeneral;
    }
    std::string converted;
    if (!ToClientText(text, converted, kSetFormulaRoom - 1)) {
        delete set;
        return kErrGeneral;
    }
    uint16_t length = 0, offset = 0;
    if (Status s = ClientEntry<FormulaCompileFn>(kSlotFormulaCompile)(
            converted.data(), static_cast<uint16_t>(converted.size()), &set->formula, &length, &offset)) {
        delete set;
        return MapClientStatus(s, 0);
    }
    out = set;
    return kOk;
}

int FillDocumentSet(VorloTable& table) { return FillDocumentSet(table, table.documentSet); }

VorloSearchContext SearchContext(const VorloTable& table, VorloDocumentSet* set) {
    // Parents are looked up in the table's own set, also when an index's set is being filled;
    // without one the set itself serves.
    return {&table, set, table.documentSet ? table.documentSet : set};
}

int FillDocumentSet(const VorloTable& table, VorloDocumentSet* set) {
    if (!set) return kErrGeneral;
    uint8_t until[8] = {};
    const uint16_t flags = kSearchIdTable | ((set->kind & kSetParentsTested) ? kSearchTestingParents : 0);
    VorloSearchContext context = SearchContext(table, set);
    const Status s =
        ClientEntry<SearchFn>(vorlo::kSlotSearch)(table.connection->database, set->formula, nullptr, flags,
                                                  kClassDocument, set->lastSearch, &VKBTableCallback, &context, until);
    if (s) return MapClientStatus(s, 0);
    // Moved on only after success, so a failed search is repeated from the same time; ids it had
    // already added are skipped by AddId.
    std::memcpy(set->lastSearch, until, 8);
    return kOk;
}

}  // namespace lqvorlo

using namespace lqvorlo;

uint16_t VKBTableCallback(void* context, const uint8_t* match, const uint8_t* summary) {
    auto* c = static_cast<VorloSearchContext*>(context);
    VorloDocumentSet* set = c->set;
    const uint32_t id = bytes::Get32(match + 16);
    bool changed = false;
    // A deleted document is handled before its selection or summary is looked at. Removing an id
    // the set never held is normal here, so the result is ignored.
    if (bytes::Get16(match + 48) & kMatchDeleted) {
        RemoveId(*set, id, changed);
        return 0;
    }
    // Once parents are tested, a response whose parent fails is left out (and
    // dropped when an earlier search put it in).
    const bool keep = (match[50] & kSearchMatchSelected) &&
                      !((set->kind & kSetParentsTested) && SummaryResponseLeftOut(*c->table, *c->parentSet, summary));
    if (keep)
        AddId(*set, id, changed);
    else
        RemoveId(*set, id, changed);  // changed since the last search and no longer selected
    return 0;
}
