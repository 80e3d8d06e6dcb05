// The index slots: Index finds or builds a maintained secondary index for a
// key and hands out its entry of the handle's index map; DeleteIndex
// forgets an entry and deletes the index files; GetIndexes,
// GetSecondaryIndexes and GetSecondaryIndexInfo describe the indexes.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "engine_errors.h"
#include "px_collate.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_index_rules.h"
#include "px_index_upkeep.h"
#include "px_memory.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_share.h"
#include "px_table.h"
#include "px_table_family.h"
#include "px_write_safety.h"

namespace lqpdx {
namespace {

constexpr size_t kMaxIndexSlots = 50;
constexpr size_t kMaxKeyParts = 16;
constexpr int kLastLookedUpComposite = 305;
constexpr uint8_t kFieldReference = 21;
constexpr int kErrIndexNotMaintained = -1041;
constexpr int kErrNoIndexSlot = -1040;
constexpr int kErrIndexInUse = -1044;
constexpr int kErrNoNamedIndex = -1047;
constexpr size_t kNameListSize = 1300;

// The fields of an expression list whose parts are all ascending plain
// field references; -3001 for any other key.
int KeyFields(const uint8_t* list, std::vector<int>* fields) {
    if (!list) return kErrNotSupported;
    const uint32_t parts = bytes::Get32(list + 10);
    if (parts == 0 || parts > kMaxKeyParts) return kErrNotSupported;
    for (uint32_t i = 0; i < parts; ++i) {
        const uint8_t* part = list + 14 + 20 * i;
        const uint8_t* code = list + bytes::Get32(part);
        if (bytes::Get32(part + 16) == 0) return kErrNotSupported;  // descending
        const uint8_t* ref = code[0] == kFieldReference ? code : code[1] == kFieldReference ? code + 1 : nullptr;
        if (!ref || ref[8] != 0) return kErrNotSupported;
        fields->push_back(bytes::Get16(ref + 2));
    }
    return 0;
}

// Case folding of the index itself only where the table's order compares
// bytes (ASCII, or a code it does not know).
bool CaseFlag(const PxTableHandle* t) { return t->caseInsensitive && SortOptionForCode(t->data->h.sortOrder) == 0; }

// An open composite index of the table on the same fields and case flag.
PxSecondary* FindComposite(const PxTableHandle* t, const std::vector<int>& fields) {
    for (PxSecondary* s : t->secondaries)
        if (s->number >= kFirstCompositeIndex && s->number <= kLastLookedUpComposite && s->fields == fields &&
            s->caseInsensitive == CaseFlag(t))
            return s;
    return nullptr;
}

int TakeSlot(PxTableHandle* t, int number, const std::vector<int>& fields) {
    for (size_t i = 0; i < t->indexSlots.size(); ++i)
        if (t->indexSlots[i].number == 0) {
            t->indexSlots[i] = PxIndexSlot{number, fields};
            return static_cast<int>(i + 1);
        }
    t->indexSlots.push_back(PxIndexSlot{number, fields});
    return static_cast<int>(t->indexSlots.size());
}

bool HasFreeSlot(const PxTableHandle* t) {
    if (t->indexSlots.size() < kMaxIndexSlots) return true;
    for (const PxIndexSlot& s : t->indexSlots)
        if (s.number == 0) return true;
    return false;
}

int DeleteSlot(PxTableHandle* t, size_t slot) {
    PxIndexSlot& entry = t->indexSlots[slot - 1];
    if (entry.number == 0) return kErrBadIndex;
    const int number = entry.number;
    // Another entry of the map may name the same index: the files stay then.
    for (size_t i = 0; i < t->indexSlots.size(); ++i)
        if (i != slot - 1 && t->indexSlots[i].number == number) {
            entry = PxIndexSlot{};
            return 0;
        }
    std::vector<PxSecondary*>& list = t->secondaries;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->number == number) {
            PxFlushTable(list[i]->data);
            PxFlushTable(list[i]->tree);
            PxCloseSecondary(list[i]);
            list.erase(list.begin() + static_cast<long>(i));
            break;
        }
    const std::string stem = PxTableStem(t->head.tableName);
    if (PxDeleteIndexFiles(stem, number) != 0 && [&] {
            std::string name;
            return PxMemberFileName(stem, "X", number, &name) == 0 && PxFileExists(name);
        }()) {
        // Another program holds the files: the index stays in use and in
        // step when it opens again; when it does not, the slot goes but the
        // files are still there, which is no success either.
        PxSecondary* s = nullptr;
        PxOpenOptions o;
        o.shared = t->shared;
        o.password = PxTablePassword(t);
        if (PxOpenSecondary(stem, t->data->h, number, o, &s) == 0) {
            t->secondaries.push_back(s);
            PxGuardFile(t, s->data->file, s->data->path);
            PxGuardFile(t, s->tree->file, s->tree->path);
            return kErrIndexInUse;
        }
        entry = PxIndexSlot{};
        return kErrIndexInUse;
    }
    entry = PxIndexSlot{};
    return 0;
}

}  // namespace

int PxCheckIndexNumber(const PxTableHandle* t, SlotWord index) {
    if (index == 0) return 0;
    if (index < 0 || static_cast<size_t>(index) > t->indexSlots.size()) return kErrBadIndex;
    const PxIndexSlot& slot = t->indexSlots[static_cast<size_t>(index - 1)];
    return slot.number != 0 && PxFindSecondary(t, slot.number) ? 0 : kErrBadIndex;
}

PxSecondary* PxSlotIndex(const PxTableHandle* t, SlotWord index) {
    if (index <= 0 || static_cast<size_t>(index) > t->indexSlots.size()) return nullptr;
    return PxFindSecondary(t, t->indexSlots[static_cast<size_t>(index - 1)].number);
}

}  // namespace lqpdx

using namespace lqpdx;

VLMR_EXPORT int Index(TableHandle* h, const void* key, int32_t* slotOut, SlotWord create, const char* name) {
    PxTableHandle* t = AsPx(h);
    std::vector<int> fields;
    if (const int r = KeyFields(static_cast<const uint8_t*>(key), &fields)) return r;
    const bool composite = t->caseInsensitive || fields.size() > 1;
    if (composite && t->memoMode == 1) return kErrNotSupported;
    for (int f : fields)
        if (f < 0 || static_cast<size_t>(f) >= t->fields.size()) return kErrNotSupported;
    // The same key answers the entry it has.
    for (size_t i = 0; i < t->indexSlots.size(); ++i) {
        const PxIndexSlot& s = t->indexSlots[i];
        if (s.number == 0 || !PxFindSecondary(t, s.number)) continue;
        if (composite ? (s.number >= kFirstCompositeIndex && s.fields == fields) : s.number == fields[0] + 1) {
            if (slotOut) *slotOut = static_cast<int32_t>(i + 1);
            return 0;
        }
    }
    if (!HasFreeSlot(t)) return kErrNoIndexSlot;
    int number = composite ? 0 : fields[0] + 1;
    if (composite) {
        if (PxSecondary* s = FindComposite(t, fields)) number = s->number;
    } else if (!PxFindSecondary(t, number)) {
        std::string file;
        if (PxMemberFileName(PxTableStem(t->head.tableName), "X", number, &file) == 0 && PxFileExists(file))
            return kErrIndexNotMaintained;  // a plain index or one that could not be rebuilt
    }
    if (number == 0 || !PxFindSecondary(t, number)) {
        if (create != 1) return kErrIndexKind;
        if (t->readOnly || t->data->readOnly) return kEngineAccessDenied;
        if (composite) {
            number = PxChooseIndexNumber(PxTableStem(t->head.tableName), fields, true);
            if (number < 0 || number > kLastLookedUpComposite) return kErrNoIndexSlot;
        }
        std::string indexName;
        if (composite) {
            char text[32];
            std::snprintf(text, sizeof text, "CIndex %d", number - 255);
            indexName = name && name[0] ? std::string(name) : std::string(text);
        }
        // A shared table is indexed only while no other user has it open
        // (their open handles would not keep the new index in step): -3.
        const bool shared = t->shared && t->share;
        if (shared)
            if (const int r = PxShareTableLock(t, 1, 1)) return r;
        // The index is built from the table as it is on disk: all of it.
        int r = PxSettleTable(t);
        if (r == 0) {
            r = PxBuildIndex(t, number, fields, composite && CaseFlag(t), indexName);
            if (r != 0) {
                r = PxMapStatus(r);
            } else {
                PxGuardFile(t, t->secondaries.back()->data->file, t->secondaries.back()->data->path);
                PxGuardFile(t, t->secondaries.back()->tree->file, t->secondaries.back()->tree->path);
            }
        }
        if (shared) PxShareTableLock(t, 2, 1);
        if (r != 0) return r;
    }
    const int slot = TakeSlot(t, number, fields);
    if (slotOut) *slotOut = slot;
    return 0;
}

static int DeleteIndexBody(PxTableHandle* t, SlotWord slot);

VLMR_EXPORT int DeleteIndex(TableHandle* h, SlotWord slot) {
    PxTableHandle* t = AsPx(h);
    if (t->openCount > 1) return kErrSharing;
    if (!t->shared || !t->share) return DeleteIndexBody(t, slot);
    // Other users' open handles keep the indexes they found in step: only
    // while none has the table open (-3 otherwise).
    if (const int r = PxShareTableLock(t, 1, 1)) return r;
    const int r = DeleteIndexBody(t, slot);
    PxShareTableLock(t, 2, 1);
    return r;
}

static int DeleteIndexBody(PxTableHandle* t, SlotWord slot) {
    if (slot == 0) {
        for (size_t i = 1; i <= t->indexSlots.size(); ++i)
            if (t->indexSlots[i - 1].number != 0) DeleteSlot(t, i);
        return 0;
    }
    if (slot < 0 || static_cast<size_t>(slot) > t->indexSlots.size()) return kErrBadIndex;
    return DeleteSlot(t, static_cast<size_t>(slot));
}

VLMR_EXPORT int GetIndexes(TableHandle* h, uint8_t* buffer) {
    PxTableHandle* t = AsPx(h);
    std::memset(buffer, 0, t->fields.size());
    for (const PxIndexSlot& s : t->indexSlots)
        if (s.number > 0 && s.number < kFirstCompositeIndex && static_cast<size_t>(s.number) <= t->fields.size())
            buffer[s.number - 1] = 1;
    for (const PxSecondary* s : t->secondaries)
        if (s->number < kFirstCompositeIndex && static_cast<size_t>(s->number) <= t->fields.size())
            buffer[s->number - 1] = 1;
    return 0;
}

VLMR_EXPORT int GetSecondaryIndexes(TableHandle* h, int32_t* count, char** list) {
    PxTableHandle* t = AsPx(h);
    auto* out = reinterpret_cast<char*>(PxAlloc(kNameListSize));
    if (!out) return kErrNoMemory;
    size_t at = 0;
    int32_t n = 0;
    const auto add = [&](const std::string& name) {
        if (at + name.size() + 2 > kNameListSize) return;
        std::memcpy(out + at, name.c_str(), name.size() + 1);
        at += name.size() + 1;
        ++n;
    };
    if (!CaseFlag(t))
        for (size_t f = 1; f <= t->fields.size(); ++f)
            if (PxFindSecondary(t, static_cast<int>(f))) add(t->fields[f - 1].name);
    for (int number = kFirstCompositeIndex; number <= kLastLookedUpComposite; ++number)
        if (const PxSecondary* s = PxFindSecondary(t, number); s && s->caseInsensitive == CaseFlag(t)) add(s->name);
    if (count) *count = n;
    if (list) *list = out;
    else PxFree(reinterpret_cast<uint8_t*>(out));
    return 0;
}

VLMR_EXPORT int GetSecondaryIndexInfo(TableHandle* h, const char* name, int32_t* count, int32_t** list) {
    PxTableHandle* t = AsPx(h);
    if (!name) return kErrNoNamedIndex;
    std::vector<int> fields;
    for (size_t f = 0; f < t->fields.size() && fields.empty(); ++f)
        if (strcasecmp(t->fields[f].name, name) == 0) fields.push_back(static_cast<int>(f));
    for (int number = kFirstCompositeIndex; number <= kLastLookedUpComposite && fields.empty(); ++number)
        if (const PxSecondary* s = PxFindSecondary(t, number);
            s && s->name.compare(0, std::strlen(name), name) == 0)
            fields = s->fields;
    if (fields.empty()) return kErrNoNamedIndex;
    auto* out = reinterpret_cast<int32_t*>(PxAlloc(64));
    if (!out) return kErrNoMemory;
    for (size_t i = 0; i < fields.size() && i < 16; ++i) out[i] = fields[i];
    if (count) *count = static_cast<int32_t>(fields.size());
    if (list) *list = out;
    else PxFree(reinterpret_cast<uint8_t*>(out));
    return 0;
}
