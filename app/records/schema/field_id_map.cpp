/*
 * Pairs the fields of one document with those of another and keeps the result as rows of a source
 * id and a target id. DocMapFieldIds and DocMapFieldIdsByPosition lay out one row per field place,
 * source ids from b and target ids from a; the first then exchanges target ids between rows until
 * names agree. Only kEntryUsed makes a row a real pair: without it, two ids merely share a row.
 * DocLinkMappedFields writes the pairs into the fields' remapId, and DocDeriveTableLinks and
 * FieldMapFromLinks read them back from there, so they must run after the links are set.
 */
#include "field_id_map.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "doc_file.h"
#include "names.h"
#include "remap_ids.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "vlmrexpr.h"

namespace schemaops {

namespace {

// Table number 0 stands for no table and counts as empty, which lets a pair with one side missing
// go through AddSlots like any other.
uint16_t FieldCountOf(DocumentRecord* doc, uint16_t t) {
    const TableRecord* table = t ? schema::DocGetTable(doc, t) : nullptr;
    return table && table->fields ? table->fieldCount : 0;
}

const FieldRecord* FieldOf(DocumentRecord* doc, uint32_t id) {
    return id == kNoFieldId ? nullptr : schema::FldGetById(doc, id);
}

// Whether B's field names A's field under A's rules (and, asked for, in
// the short form of a dBASE-family B table), with the same data type.
bool Partners(DocumentRecord* a, uint32_t aId, DocumentRecord* b, uint32_t bId, uint32_t options, bool typed) {
    const FieldRecord* fa = FieldOf(a, aId);
    const FieldRecord* fb = FieldOf(b, bId);
    if (!fa || !fb || !fa->name[0] || !fb->name[0]) return false;
    // Untyped matching, used for variables and calculated fields, goes by name alone and ignores a
    // difference in data type.
    if (!typed) return strcasecmp(fa->name, fb->name) == 0;
    // Only the low 16 bits of the data type have to agree; differences above them do not prevent a
    // pair.
    if ((fa->dataType & 0xFFFF) != (fb->dataType & 0xFFFF)) return false;
    const TableRecord* ta = schema::DocGetTable(a, FieldIdTable(aId));
    if (docopen::TblSameFieldName(ta, fa->name, fb->name)) return true;
    const TableRecord* tb = schema::DocGetTable(b, FieldIdTable(bId));
    // The shortened name is upper case and compared exactly: B's "Customer Name" becomes
    // "CUSTOMER_N" and pairs only with an A field spelled that way.
    return (options & kMapShortNames) && TblIsDbaseFamily(tb) && DbaseShortName(fb->name) == fa->name;
}

// Table numbers of one pair, 0 where a side has no table. b is declared first, so braces must list
// B's table before A's.
struct Pair {
    uint16_t b = 0, a = 0;
};

// Gives entry e the A field `target`; the entry that held it takes e's
// former target, so that every A id stays in the map once.
bool Claim(std::vector<FieldIdMapEntry>& entries, size_t e, uint32_t target) {
    for (size_t other = 0; other < entries.size(); ++other) {
        if (entries[other].targetId != target) continue;
        // A target that another row has already claimed is not taken away; the first claim wins.
        if (other != e && (entries[other].flags & kEntryUsed)) return false;
        // With rows (B1, A1) and (B2, A2), claiming A2 for the first gives (B1, A2) and (B2, A1).
        // When the row already holds the target, both assignments leave it as it is and only the
        // flag is set.
        entries[other].targetId = entries[e].targetId;
        entries[e].targetId = target;
        entries[e].flags |= kEntryUsed;
        return true;
    }
    return false;
}

// Matches the entries [first, last) among themselves.
bool MatchRange(DocumentRecord* a, DocumentRecord* b, std::vector<FieldIdMapEntry>& entries, size_t first,
                size_t last, uint32_t options, bool typed) {
    // Stays true for an empty range, and rows without a named B field do not count against it.
    bool complete = true;
    for (size_t e = first; e < last; ++e) {
        const FieldRecord* fb = FieldOf(b, entries[e].sourceId);
        if (!fb || !fb->name[0]) continue;
        bool found = false;
        for (size_t k = first; k < last && !found; ++k) {
            if (!Partners(a, entries[k].targetId, b, entries[e].sourceId, options, typed)) continue;
            found = Claim(entries, e, entries[k].targetId);
            // The first partner in row order decides; later rows are not tried once it turns out
            // to be taken.
            if (!found) break;  // another field of B has it
        }
        complete = complete && found;
    }
    return complete;
}

void AddSlots(std::vector<FieldIdMapEntry>& entries, uint16_t bTable, uint16_t bCount, uint16_t aTable,
              uint16_t aCount) {
    // The longer table sets the number of rows. With 3 fields in B and 5 in A there are 5 rows,
    // the last two with kNoFieldId as their source. No row is flagged yet.
    const uint16_t slots = std::max(bCount, aCount);
    for (uint16_t k = 0; k < slots; ++k)
        entries.push_back({0, k < bCount ? MakeFieldId(bTable, static_cast<uint16_t>(k + 1)) : kNoFieldId,
                           k < aCount ? MakeFieldId(aTable, static_cast<uint16_t>(k + 1)) : kNoFieldId});
}

std::vector<Pair> PairTables(DocumentRecord* a, uint16_t ta, DocumentRecord* b, uint16_t tb, uint32_t options,
                             bool* unmatched) {
    std::vector<Pair> pairs;
    // A single pair results only when both table numbers are given; with either one 0, the whole
    // documents are paired.
    if (ta && tb) return {{tb, ta}};
    const uint16_t na = a->tableCount, nb = b->tableCount;
    const uint16_t n = std::max(na, nb);
    // Tables are first paired by number, so with 2 tables in B and 3 in A the third pair has b =
    // 0. The names below then correct this start.
    for (uint16_t m = 1; m <= n; ++m) pairs.push_back({m <= nb ? m : uint16_t(0), m <= na ? m : uint16_t(0)});
    for (uint16_t l = 1; l <= nb; ++l) {
        char name[300] = {};
        std::snprintf(name, sizeof name, "%s", b->tables[l - 1] ? b->tables[l - 1]->displayName : "");
        schema::NameQuoteIfNeeded(name, sizeof name);
        const uint16_t o = *name ? schema::DocFindTableByName(a, name) : 0;
        if (!o) {
            // When neither document has more than one table, a differing table name is not
            // reported, as the two tables are paired by number anyway.
            if ((options & kMapCalcAndVariables) && n > 1) *unmatched = true;
            continue;
        }
        Pair* mine = nullptr;
        Pair* theirs = nullptr;
        for (Pair& p : pairs) {
            if (p.b == l) mine = &p;
            if (p.a == o) theirs = &p;
        }
        // Exchanging the A sides keeps each A table in exactly one pair: if B's table 1 has the
        // name of A's table 2, then (1,1) and (2,2) become (1,2) and (2,1).
        if (mine && theirs && mine != theirs) std::swap(mine->a, theirs->a);
    }
    if ((options & kMapCalcAndVariables) && na > nb) *unmatched = true;
    return pairs;
}

}  // namespace

// Returns null both for n = 0 and when memory runs out, so callers have to look at their count to
// tell the two apart. A new row names no field on either side.
FieldIdMapEntry* FieldMapAlloc(uint32_t n) {
    if (n == 0) return nullptr;
    auto* entries = static_cast<FieldIdMapEntry*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldIdMapEntry) * n)));
    for (uint32_t i = 0; entries && i < n; ++i) entries[i] = {0, kNoFieldId, kNoFieldId};
    return entries;
}

int FieldMapFree(FieldIdMapEntry* entries) {
    if (entries) dfreeGFixed(entries);
    return 0;
}

// Writes options, key count and row count, then flags, source id and target id of each row;
// FieldMapRead depends on this order. The first nonzero status ends the writing and is returned.
int FieldMapWrite(const FieldIdMap& map) {
    int s = DocWriteU32(map.options);
    if (s == 0) s = DocWriteU16(map.keyCount);
    // A map without a block is written with count 0, so the reader does not expect rows that were
    // never written.
    if (s == 0) s = DocWriteU16(map.entries ? map.count : 0);
    for (uint16_t i = 0; s == 0 && map.entries && i < map.count; ++i) {
        const FieldIdMapEntry& e = map.entries[i];
        s = DocWriteU32(e.flags);
        if (s == 0) s = DocWriteU32(e.sourceId);
        if (s == 0) s = DocWriteU32(e.targetId);
    }
    return s;
}

// Earlier rows of the map are not freed here, only forgotten, so the caller must release them
// first. If reading stops partway, the map keeps its block and full count, and the rows not
// reached still hold kNoFieldId.
int FieldMapRead(FieldIdMap* map) {
    map->entries = nullptr;
    map->count = 0;
    uint16_t count = 0;
    int s = DocReadU32(&map->options);
    if (s == 0) s = DocReadU16(&map->keyCount);
    if (s == 0) s = DocReadU16(&count);
    if (s != 0 || count == 0) return s;
    map->entries = FieldMapAlloc(count);
    if (!map->entries) return 1;
    map->count = count;
    for (uint16_t i = 0; s == 0 && i < count; ++i) {
        FieldIdMapEntry& e = map->entries[i];
        s = DocReadU32(&e.flags);
        if (s == 0) s = DocReadU32(&e.sourceId);
        if (s == 0) s = DocReadU32(&e.targetId);
    }
    return s;
}

// The destination's former block is not freed. When memory runs out the destination is left
// untouched.
bool FieldMapCopy(FieldIdMap* destination, const FieldIdMap& source) {
    FieldIdMapEntry* entries = FieldMapAlloc(source.count);
    if (source.count && !entries) return false;
    if (entries) std::memcpy(entries, source.entries, sizeof(FieldIdMapEntry) * source.count);
    *destination = source;
    // The assignment above also copied the source's pointer; without this line both maps would
    // own, and later free, the same block.
    destination->entries = entries;
    return true;
}

// Looks at target ids whether or not their rows are flagged as used. Targets in tables 1, 1 and 2
// give 1; a map with no targets gives 0.
int FieldMapSpansTables(const FieldIdMap& map) {
    uint16_t table = 0;
    for (uint16_t i = 0; i < map.count; ++i) {
        const uint32_t id = map.entries[i].targetId;
        if (id == kNoFieldId) continue;
        if (table && FieldIdTable(id) != table) return 1;
        table = FieldIdTable(id);
    }
    return 0;
}

bool TblIsDbaseFamily(const TableRecord* t) {
    return t && (t->dataSourceType == 1 || t->dataSourceType == 7 || t->dataSourceType == 9);
}

// Letters become upper case, and a digit is kept except in first place: "1st Order" gives
// "_ST_ORDER". Other characters turn into "_", and the result stops at 10 characters. A null name
// gives an empty string.
std::string DbaseShortName(const char* name) {
    std::string out;
    for (size_t i = 0; name && name[i] && out.size() < 10; ++i) {
        const unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(name[i])));
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9' && i > 0);
        out.push_back(keep ? static_cast<char>(c) : '_');
    }
    return out;
}

// The block returned through out is the caller's to release with FieldMapFree. An empty result is
// a null block with count 0 and is no failure. kMapNoMemory also answers missing arguments and a
// map with too many rows.
int DocMapFieldIds(DocumentRecord* a, uint16_t ta, DocumentRecord* b, uint16_t tb, FieldIdMapEntry** out,
                   uint16_t* count, uint32_t options) {
    if (!a || !b || !out || !count) return kMapNoMemory;
    *out = nullptr;
    *count = 0;
    bool unmatched = false;
    const std::vector<Pair> pairs = PairTables(a, ta, b, tb, options, &unmatched);
    std::vector<FieldIdMapEntry> entries;
    std::vector<size_t> starts;
    for (const Pair& p : pairs) {
        starts.push_back(entries.size());
        AddSlots(entries, p.b, FieldCountOf(b, p.b), p.a, FieldCountOf(a, p.a));
    }
    // The closing entry gives the last pair an end too: pair p owns the rows from starts[p] up to,
    // but not including, starts[p + 1].
    starts.push_back(entries.size());
    const size_t ordinary = entries.size();
    if (options & kMapCalcAndVariables) {
        AddSlots(entries, kTableVariable, FieldCountOf(b, kTableVariable), kTableVariable,
                 FieldCountOf(a, kTableVariable));
        AddSlots(entries, kTableCalculated, FieldCountOf(b, kTableCalculated), kTableCalculated,
                 FieldCountOf(a, kTableCalculated));
    }
    // The row count is handed back in 16 bits, so a larger map is refused rather than cut.
    if (entries.size() > 0xFFFF) return kMapNoMemory;
    // Within each pair, then across the pairs for what is left.
    for (size_t p = 0; p < pairs.size(); ++p)
        if (pairs[p].a && pairs[p].b) MatchRange(a, b, entries, starts[p], starts[p + 1], options, true);
    // Finds fields that have moved to another table. It runs second so that a partner in the
    // paired table is preferred, and it offers only targets nobody has claimed.
    for (size_t e = 0; e < ordinary; ++e) {
        const FieldRecord* fb = FieldOf(b, entries[e].sourceId);
        if (!fb || !fb->name[0] || (entries[e].flags & kEntryUsed)) continue;
        bool found = false;
        for (size_t k = 0; k < ordinary && !found; ++k)
            if (!(entries[k].flags & kEntryUsed) && Partners(a, entries[k].targetId, b, entries[e].sourceId, options, true))
                found = Claim(entries, e, entries[k].targetId);
        // Only a named B field left without a partner counts here; leftover A fields do not.
        unmatched = unmatched || !found;
    }
    if ((options & kMapCalcAndVariables) && !MatchRange(a, b, entries, ordinary, entries.size(), options, false))
        unmatched = true;
    FieldIdMapEntry* block = FieldMapAlloc(static_cast<uint32_t>(entries.size()));
    if (!entries.empty() && !block) return kMapNoMemory;
    if (block) std::memcpy(block, entries.data(), sizeof(FieldIdMapEntry) * entries.size());
    *out = block;
    *count = static_cast<uint16_t>(entries.size());
    return unmatched ? kMapUnmatched : kMapComplete;
}

// The rows run opposite to the map given to DocLinkMappedFields: y's own fields are the targets
// here and the linked ids the sources. Variables and calculated fields are not included.
int FieldMapFromLinks(DocumentRecord*, DocumentRecord* y, FieldIdMapEntry** out, uint16_t* count) {
    std::vector<FieldIdMapEntry> entries;
    auto add = [&](uint16_t t) {
        const TableRecord* table = schema::DocGetTable(y, t);
        for (uint16_t i = 0; table && table->fields && i < table->fieldCount; ++i) {
            // A remapId of 0 means no link; such a field still gets a row, unflagged and without a
            // source.
            const uint32_t link = table->fields[i].remapId;
            entries.push_back({link ? kEntryUsed : 0u, link ? link : kNoFieldId, MakeFieldId(t, static_cast<uint16_t>(i + 1))});
        }
    };
    for (uint16_t t = 1; t <= y->tableCount; ++t) add(t);
    *out = FieldMapAlloc(static_cast<uint32_t>(entries.size()));
    *count = *out ? static_cast<uint16_t>(entries.size()) : 0;
    if (*out) std::memcpy(*out, entries.data(), sizeof(FieldIdMapEntry) * entries.size());
    return 0;
}

void DocLinkMappedFields(DocumentRecord* x, DocumentRecord* y, const FieldIdMap& map) {
    schema::DocResetTableCounters(x);
    schema::DocResetTableCounters(y);
    for (uint16_t i = 0; i < map.count; ++i) {
        const FieldIdMapEntry& e = map.entries[i];
        // Rows that only share a place are skipped, as linking them would tie unrelated fields
        // together.
        if (!(e.flags & kEntryUsed)) continue;
        FieldRecord* source = e.sourceId == kNoFieldId ? nullptr : schema::FldGetById(y, e.sourceId);
        FieldRecord* target = e.targetId == kNoFieldId ? nullptr : schema::FldGetById(x, e.targetId);
        if (!source || !target) continue;
        // Source ids belong to y and target ids to x, so each field stores the id its partner has
        // in the other document.
        source->remapId = e.targetId;
        target->remapId = e.sourceId;
    }
}

// Each table of x goes to the table of y that most of its linked fields point into, and the number
// is left in the table's counter. With 3 links into table 2 and 2 into table 1 the counter becomes
// 2.
void DocDeriveTableLinks(DocumentRecord* x, DocumentRecord* y) {
    if (!x || !y) return;
    for (uint16_t t = 1; t <= x->tableCount; ++t) {
        TableRecord* table = schema::DocGetTable(x, t);
        if (!table) continue;
        std::vector<uint32_t> votes(y->tableCount + 1u, 0);
        for (uint16_t i = 0; table->fields && i < table->fieldCount; ++i) {
            const uint32_t link = table->fields[i].remapId;
            const uint16_t into = FieldIdTable(link);
            if (link != 0 && link != kNoFieldId && into >= 1 && into <= y->tableCount) ++votes[into];
        }
        // A tie goes to the lower table number, and a table without links ends up with 1.
        uint16_t best = 1;
        for (uint16_t k = 2; k <= y->tableCount; ++k)
            if (votes[k] > votes[best]) best = k;
        table->counter = best;
    }
    // Calculated fields and variables have one table each, so these correspond directly and need
    // no vote.
    if (x->calcTable) x->calcTable->counter = kTableCalculated;
    if (x->variableTable) x->variableTable->counter = kTableVariable;
}

int DocMapFieldIdsByPosition(DocumentRecord* a, uint16_t ta, DocumentRecord* b, uint16_t tb, FieldIdMapEntry** out,
                             uint16_t* count, uint32_t buildFlag) {
    if (!a || !b || !out || !count) return kMapNoMemory;
    *out = nullptr;
    *count = 0;
    bool unused = false;
    std::vector<FieldIdMapEntry> entries;
    // A row pairs two fields whenever both tables have a field at its place.
    auto addPair = [&](uint16_t bTable, uint16_t aTable) {
        const uint16_t bCount = FieldCountOf(b, bTable), aCount = FieldCountOf(a, aTable);
        const size_t first = entries.size();
        AddSlots(entries, bTable, bCount, aTable, aCount);
        for (size_t e = first; e < entries.size(); ++e)
            if (bTable && aTable && e - first < std::min(bCount, aCount)) entries[e].flags = kEntryUsed;
    };
    // Names still decide which tables belong together unless both numbers are given; only the
    // fields within them go by position. With options 0 PairTables never sets its unmatched flag,
    // so the result is not needed.
    for (const Pair& p : PairTables(a, ta, b, tb, 0, &unused)) addPair(p.b, p.a);
    if (buildFlag & kMapCalcAndVariables) {
        addPair(kTableVariable, kTableVariable);
        addPair(kTableCalculated, kTableCalculated);
    }
    if (entries.size() > 0xFFFF) return kMapNoMemory;
    FieldIdMapEntry* block = FieldMapAlloc(static_cast<uint32_t>(entries.size()));
    if (!entries.empty() && !block) return kMapNoMemory;
    if (block) std::memcpy(block, entries.data(), sizeof(FieldIdMapEntry) * entries.size());
    *out = block;
    *count = static_cast<uint16_t>(entries.size());
    return kMapComplete;
}

// Rewrites the ids of one side in place through FldRemapId. A row whose id is lost stays in the
// map with its other id but is no longer a pair. Only a loss on the source side makes the result
// false; a null map gives true.
bool FieldMapRemapIds(const DocumentRecord* source, FieldIdMap* map, int side) {
    bool kept = true;
    for (uint16_t i = 0; map && map->entries && i < map->count; ++i) {
        FieldIdMapEntry& e = map->entries[i];
        uint32_t& id = side == kMapSourceSide ? e.sourceId : e.targetId;
        if (id == kNoFieldId) continue;
        id = FldRemapId(source, id);
        if (id != kNoFieldId) continue;
        e.flags &= ~kEntryUsed;
        if (side == kMapSourceSide) kept = false;
    }
    return kept;
}

}  // namespace schemaops
