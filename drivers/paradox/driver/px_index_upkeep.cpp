/*
 * Keeps the secondary indexes of an open table in one list, t->secondaries, which every function
 * after opening works through. Opening scans the table's directory for index files, takes in those
 * whose record count equals the table's, and rebuilds others where it can. Each record change then
 * becomes entries to add to or remove from each listed index, built afresh from the record's
 * bytes; when one index refuses, the ones already changed are turned back. Flushing and closing go
 * through the whole list even after a failure.
 */
#include "px_index_upkeep.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "px_collate.h"
#include "px_files.h"
#include "px_password.h"
#include "px_status.h"
#include "px_table_family.h"

namespace lqpdx {
namespace {

// A table whose data context is not loaded counts as not writable.
bool Writable(const PxTableHandle* t) { return !t->readOnly && t->data && !t->data->readOnly; }

PxOpenOptions IndexOptions(const PxTableHandle* t) {
    PxOpenOptions o;
    o.readOnly = !Writable(t);
    o.shared = t->shared;
    o.password = PxTablePassword(t);
    return o;
}

// Entries are added with the block of their record, but looked up for removal with block 0, so
// finding an entry must not depend on the hint.
std::vector<uint8_t> EntryOf(const PxTableHandle* t, const PxSecondary* s, const uint8_t* record, uint16_t block) {
    std::vector<uint8_t> e(static_cast<size_t>(s->data->RecordSize()));
    PxMakeIndexEntry(t->data->h, *s, record, block, e.data());
    return e;
}

}  // namespace

// The directory is read rather than each possible name probed, and names are compared without
// regard to case. A directory that cannot be opened gives an empty list.
std::vector<int> PxIndexNumbersBeside(const std::string& tablePath) {
    const size_t slash = tablePath.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : tablePath.substr(0, slash);
    const std::string file = slash == std::string::npos ? tablePath : tablePath.substr(slash + 1);
    const std::string base = file.substr(0, file.find_last_of('.'));
    std::vector<int> numbers;
    DIR* d = opendir(dir.c_str());
    if (!d) return numbers;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // For ORDERS.DB the base has 6 characters, so only names of 10 pass, such as ORDERS.X05.
        // This length check also keeps the character reads below inside the name.
        if (name.size() != base.size() + 4 || name[base.size()] != '.') continue;
        if (strncasecmp(name.c_str(), base.c_str(), base.size()) != 0) continue;
        if (std::toupper(static_cast<unsigned char>(name[base.size() + 1])) != 'X') continue;
        const char two[3] = {static_cast<char>(std::toupper(static_cast<unsigned char>(name[base.size() + 2]))),
                             static_cast<char>(std::toupper(static_cast<unsigned char>(name[base.size() + 3]))), 0};
        const int n = PxIndexNumberFromExt(two);
        if (n >= 1 && n <= kLastCompositeIndex) numbers.push_back(n);
    }
    closedir(d);
    std::sort(numbers.begin(), numbers.end());
    // Files whose names differ only in case give the same number twice; unique drops only
    // neighbours, hence the sort first.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// A password typed for this table goes before the engine's.
std::string PxTablePassword(const PxTableHandle* t) {
    if (!t->data || !t->data->encrypted) return std::string();
    return t->typedPassword[0] ? std::string(t->typedPassword) : PxEnginePassword();
}

void PxOpenIndexes(PxTableHandle* t) {
    const std::string stem = PxTableStem(t->head.tableName);
    for (int n : PxIndexNumbersBeside(t->head.tableName)) {
        PxSecondary* s = nullptr;
        const int r = PxOpenSecondary(stem, t->data->h, n, IndexOptions(t), &s);
        // Plain indexes and files of other kinds are not this driver's to keep.
        if (r == kPxBadDefinition) continue;
        // Whether an index still matches is judged by its count alone: one entry per record.
        if (r == kPxOk && s->data->h.recordCount == t->data->h.recordCount) {
            t->secondaries.push_back(s);
            continue;
        }
        std::vector<int> fields;
        bool caseInsensitive = false;
        std::string name;
        if (s) {
            // The description is copied out before the close, because the rebuild below needs it
            // after s is gone.
            fields = s->fields;
            caseInsensitive = s->caseInsensitive;
            name = s->name;
            PxCloseSecondary(s);
        } else if (PxSecondary told; PxDescribeSecondary(stem, t->data->h, n, IndexOptions(t), &told) == 0) {
            fields = told.fields;
            caseInsensitive = told.caseInsensitive;
            name = told.name;
        } else if (n < kFirstCompositeIndex && n <= static_cast<int>(t->data->h.fields.size())) {
            // Below the composite range the number itself tells the field: index 3 is on field 2,
            // counted from 0. A composite number tells nothing, so its fields stay empty.
            fields.push_back(n - 1);
        }
        // An index that no longer matches its table is built again; one
        // whose fields cannot be told stays as it is, unused.
        if (fields.empty() || !Writable(t)) continue;
        // Number 305, for example, becomes "CIndex 50", the same form Index gives an unnamed
        // index.
        if (n >= kFirstCompositeIndex && name.empty()) name = "CIndex " + std::to_string(n - 255);
        // The result is not passed on: the table opens without an index that could not be rebuilt.
        PxBuildIndex(t, n, fields, caseInsensitive, name);
    }
}

int PxFlushIndexes(PxTableHandle* t) {
    int kept = 0;
    for (PxSecondary* s : t->secondaries) {
        int r = PxFlushTable(s->data);
        if (r == 0) r = PxFlushTable(s->tree);
        if (r != 0 && kept == 0) kept = r;
    }
    return kept;
}

int PxCloseIndexes(PxTableHandle* t) {
    int kept = 0;
    for (PxSecondary* s : t->secondaries) {
        // Both contexts are closed here to get their results, the tree's failure going before the
        // data's. The pointers are cleared so that PxCloseSecondary does not meet them again.
        int r = s->tree ? PxCloseContext(s->tree) : 0;
        s->tree = nullptr;
        const int d = s->data ? PxCloseContext(s->data) : 0;
        s->data = nullptr;
        if (r == 0) r = d;
        if (r != 0 && kept == 0) kept = r;
        PxCloseSecondary(s);
    }
    t->secondaries.clear();
    return kept;
}

PxSecondary* PxFindSecondary(const PxTableHandle* t, int number) {
    for (PxSecondary* s : t->secondaries)
        if (s->number == number) return s;
    return nullptr;
}

int PxIndexesAdd(PxTableHandle* t, const uint8_t* record, uint16_t block) {
    for (size_t i = 0; i < t->secondaries.size(); ++i) {
        // If index 2 refuses, the loop below takes the entry out of 1 and then 0. Index 2 itself
        // is not touched, so a failed add must leave its index unchanged.
        const int r = PxSecondaryAdd(t->secondaries[i], EntryOf(t, t->secondaries[i], record, block).data());
        if (r == 0) continue;
        while (i-- > 0) PxSecondaryRemove(t->secondaries[i], EntryOf(t, t->secondaries[i], record, block).data());
        return r;
    }
    return 0;
}

int PxIndexesRemove(PxTableHandle* t, const uint8_t* record) {
    for (size_t i = 0; i < t->secondaries.size(); ++i) {
        // The record's block is not known here, so entries put back after a failure carry the hint
        // 0.
        const int r = PxSecondaryRemove(t->secondaries[i], EntryOf(t, t->secondaries[i], record, 0).data());
        if (r == 0) continue;
        while (i-- > 0) PxSecondaryAdd(t->secondaries[i], EntryOf(t, t->secondaries[i], record, 0).data());
        return r;
    }
    return 0;
}

int PxIndexesChange(PxTableHandle* t, const uint8_t* before, const uint8_t* after, uint16_t block) {
    // Which indexes the change touches: an entry whose fields and primary
    // key stay keeps its place (its hint only goes stale).
    std::vector<bool> moves(t->secondaries.size());
    for (size_t i = 0; i < t->secondaries.size(); ++i) {
        const PxSecondary* s = t->secondaries[i];
        // Both entries get block 0, so a record that merely moved to another block does not count
        // as a change.
        moves[i] = std::memcmp(EntryOf(t, s, before, 0).data(), EntryOf(t, s, after, 0).data(), s->order.length) != 0;
    }
    // Turns back the indexes before upTo only. With moves of yes, no, yes and a failure at index
    // 2, it restores index 0 and skips 1.
    const auto undo = [&](size_t upTo) {
        for (size_t j = 0; j < upTo; ++j) {
            if (!moves[j]) continue;
            PxSecondary* s = t->secondaries[j];
            PxSecondaryRemove(s, EntryOf(t, s, after, block).data());
            PxSecondaryAdd(s, EntryOf(t, s, before, 0).data());
        }
    };
    for (size_t i = 0; i < t->secondaries.size(); ++i) {
        if (!moves[i]) continue;
        PxSecondary* s = t->secondaries[i];
        int r = PxSecondaryRemove(s, EntryOf(t, s, before, 0).data());
        if (r == 0) {
            r = PxSecondaryAdd(s, EntryOf(t, s, after, block).data());
            // undo stops short of this index, so its old entry is put back here.
            if (r != 0) PxSecondaryAdd(s, EntryOf(t, s, before, 0).data());
        }
        if (r != 0) {
            undo(i);
            return r;
        }
    }
    return 0;
}

// Fills the index from the table's data file, so changes still pending must be settled first, as
// Index does with PxSettleTable.
int PxBuildIndex(PxTableHandle* t, int number, const std::vector<int>& fields, bool caseInsensitive,
                 const std::string& name) {
    const std::string stem = PxTableStem(t->head.tableName);
    // Other sort orders than ASCII already ignore case at their first level.
    if (SortOptionForCode(t->data->h.sortOrder) != 0) caseInsensitive = false;
    const std::string password = PxTablePassword(t);
    int r = PxCreateIndexFiles(stem, t->data->h, number, fields, caseInsensitive, name, password);
    if (r != 0) return r;
    PxSecondary* s = nullptr;
    r = PxOpenSecondary(stem, t->data->h, number, IndexOptions(t), &s);
    if (r == 0) r = PxBuildSecondary(t->data, s);
    if (r == 0) r = PxFlushTable(s->data);
    if (r == 0) r = PxFlushTable(s->tree);
    if (r != 0) {
        // The files are closed before they are deleted.
        PxCloseSecondary(s);
        PxDeleteIndexFiles(stem, number);
        return r;
    }
    // Listed only once filled and flushed, so record changes never reach a half-built index. It
    // must go at the end: Index reads the new one through secondaries.back().
    t->secondaries.push_back(s);
    return 0;
}

}  // namespace lqpdx
