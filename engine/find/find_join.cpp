// Join steps and the look-up of related records.
#include "find/find_join.h"

#include <algorithm>
#include <cstring>

#include "core/engine_internal.h"
#include "core/record_buffer_layout.h"
#include "find/find_direct.h"
#include "find/find_document.h"
#include "find/find_formula.h"
#include "find/find_in_hand.h"
#include "find/find_index_cursor.h"
#include "find/find_join_ahead.h"
#include "find/find_key_order.h"
#include "find/find_key_part.h"
#include "sql/sql_list.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

constexpr uint8_t kKeyBlankFlag = 0x80;
constexpr uint32_t kJoinEntryBufferBytes = 8192;
constexpr int kMaxCalcWalkDepth = 16;
constexpr size_t kKnownBudget = size_t{32} << 20;  // bytes of related records kept per step


struct MarkWalk {
    const DocumentRecord* doc;
    std::vector<bool>* needed;
    int depth;
};

int MarkReference(uint8_t* operands, void* user);

void MarkCode(const uint8_t* code, MarkWalk walk) {
    if (!code || walk.depth > kMaxCalcWalkDepth) return;
    exprFindFld(const_cast<uint8_t*>(code), MarkReference, &walk);
}

// A field reference's operands: its type byte, then the field id.
int MarkReference(uint8_t* operands, void* user) {
    auto* walk = static_cast<MarkWalk*>(user);
    uint32_t fieldId;
    std::memcpy(&fieldId, operands + 1, 4);
    fieldId = ResolvePlaced(walk->doc, fieldId);
    const uint16_t table = FieldIdTable(fieldId);
    if (IsOrdinaryTable(table) && table <= walk->needed->size()) (*walk->needed)[table - 1] = true;
    if (table == kTableCalculated) MarkCode(CalcCode(walk->doc, fieldId), {walk->doc, walk->needed, walk->depth + 1});
    return 0;
}

// Tables whose fields the sort list reads, directly or through calculated fields.
void MarkSortTables(const ExpressionList* sortList, const DocumentRecord* doc, std::vector<bool>* needed) {
    for (uint32_t part = 0; part < sql::ListPartCount(sortList); ++part) {
        const std::vector<uint8_t> code = sql::ListPartCode(sortList, part);
        MarkCode(code.data(), {doc, needed, 0});
    }
}

// Tables whose fields the find reads: its used rows, and the fields named
// by its condition formulas (or its one formula) and the calculated fields
// they use.
std::vector<bool> NeededTables(const EngineFind* f, const DocumentRecord* doc) {
    std::vector<bool> needed(doc->tableCount, false);
    if (!f) return needed;
    if (IsFormulaFind(f)) {
        MarkCode(FormulaFindCode(f), {doc, &needed, 0});
        return needed;
    }
    for (uint32_t row = 0; row < RowCount(f); ++row) {
        const uint16_t table = RowTable(f, row);
        if (!IsOrdinaryTable(table) || table > doc->tableCount) continue;
        for (uint32_t r = 0; r < RequestCount(f); ++r)
            if (RowSlot(f, row, r) != kNoPart) needed[table - 1] = true;
    }
    for (uint32_t n = 0; n < PartCount(f); ++n) {
        const FindPart* p = Part(f, n);
        if (p->op == kOpUndefined) continue;
        if (IsOrdinaryTable(p->tableId) && p->tableId <= doc->tableCount) needed[p->tableId - 1] = true;
        if (p->tableId == kTableCalculated || p->tableId == kTablePlacedCalc) {
            const uint32_t id = ResolvePlaced(doc, MakeFieldId(p->tableId, static_cast<uint16_t>(p->fieldIndex + 1)));
            MarkCode(CalcCode(doc, id), {doc, &needed, 1});
        }
        for (const FindOperand* o : {&p->first, &p->second})
            if (o->type == kOperandFormula) MarkCode(FormulaCodeOf(f, *o), {doc, &needed, 0});
    }
    return needed;
}

const JoinRecord* JoinBetween(const DocumentRecord* doc, uint16_t a, uint16_t b, const JoinSide** aSide,
                              const JoinSide** bSide) {
    for (const JoinRecord* j = doc->joins; j; j = j->next) {
        if (j->sideA.tableId == a && j->sideB.tableId == b) {
            *aSide = &j->sideA;
            *bSide = &j->sideB;
            return j;
        }
        if (j->sideB.tableId == a && j->sideA.tableId == b) {
            *aSide = &j->sideB;
            *bSide = &j->sideA;
            return j;
        }
    }
    return nullptr;
}

bool EngineFields(const DocumentRecord* doc, const JoinSide& side, uint16_t pairs, std::vector<uint32_t>* out) {
    for (uint16_t k = 0; k < pairs; ++k) {
        const FieldRecord* field = FieldById(doc, side.fieldIds[k]);
        if (!field || FieldIdTable(side.fieldIds[k]) != side.tableId) return false;
        out->push_back(field->engineFieldNumber);
    }
    return true;
}

}  // namespace

uint32_t KeyValueBytes(const FieldDescriptor& d) {
    switch (d.valueType) {
        case kValueText: return d.declaredLength + 1;  // text and its NUL
        case kValueNumber: return 8;
        case kValueDate: case kValueTime: return 4;
        case kValueBoolean: return 2;
        default: return 0;
    }
}

int AppendFieldKeyPart(const FieldDescriptor& d, uint32_t reference, ExpressionList** list) {
    const uint32_t bytes = KeyValueBytes(d);
    if (bytes == 0 || bytes > 0xFFFF) return kJoinNoIndex;
    uint8_t code[10] = {25, 21, static_cast<uint8_t>(d.valueType)};
    std::memcpy(code + 3, &reference, 4);
    const uint16_t length = static_cast<uint16_t>(bytes);
    std::memcpy(code + 7, &length, 2);
    return exprAddS(code, sizeof code, d.valueType, bytes, 1, list);
}

int MakeJoinStep(const DocumentRecord* doc, uint16_t from, uint16_t to, JoinStep* step) {
    JoinStep& s = *step;
    s.toTable = to;
    s.fromTable = from;
    const JoinSide *fromSide = nullptr, *toSide = nullptr;
    const JoinRecord* j = JoinBetween(doc, from, to, &fromSide, &toSide);
    const TableRecord* fromRecord = TableById(doc, from);
    const TableRecord* toRecord = TableById(doc, to);
    if (!j || j->pairCount == 0 || !TableIsOpen(fromRecord) || !TableIsOpen(toRecord)) return kJoinNoIndex;
    s.from = fromRecord->engineTable;
    s.to = toRecord->engineTable;
    if (!EngineFields(doc, *fromSide, j->pairCount, &s.fromFields) ||
        !EngineFields(doc, *toSide, j->pairCount, &s.toFields))
        return kJoinNoIndex;
    s.fromIds.assign(fromSide->fieldIds, fromSide->fieldIds + j->pairCount);
    if (exprCreateS(&s.keyList) != 0) return kEngineOutOfMemory;
    for (uint32_t field : s.toFields) {
        if (field >= s.to->fieldCount) return kJoinNoIndex;
        const FieldDescriptor& d = s.to->fields[field];
        // A key part holds its flag and value.
        if (AppendFieldKeyPart(d, field, &s.keyList) != 0) return kJoinNoIndex;
        s.keySize += 1 + KeyValueBytes(d);
    }
    if (s.keySize != exprSizeS(s.keyList)) return kJoinNoIndex;
    std::vector<uint32_t> textBytes;
    for (uint32_t field : s.toFields)
        textBytes.push_back(s.to->fields[field].valueType == kValueText ? KeyValueBytes(s.to->fields[field]) : 0);
    s.form.Prepare(textBytes);
    s.known.Reset(s.keySize);
    int32_t index = 0;
    const int r = XIndex(s.to, reinterpret_cast<SlotWord>(s.keyList), reinterpret_cast<SlotWord>(&index),
                         kIndexKindOnDemand, 0);
    if (r == kEngineCancelled) return r;
    if (r != 0) return kJoinNoIndex;
    s.index = static_cast<uint32_t>(index);
    return 0;
}

bool StepKey(const JoinStep& s, RecordBuffer* fromRecord, std::vector<uint8_t>* key) {
    if (!fromRecord) return false;
    return StepKeyOf(
        s, [&](size_t k) { return DataBuffGetValuePtr(&s.from->fields[s.fromFields[k]], fromRecord); }, key);
}

bool StepKeyFromFromKey(const JoinStep& s, const uint8_t* fromKey, std::vector<uint8_t>* key) {
    return StepKeyOf(
        s,
        [&](size_t k) -> const void* {
            uint32_t at = 0;
            for (size_t i = 0; i < k; ++i) at += 1 + KeyValueBytes(s.from->fields[s.fromFields[i]]);
            return (fromKey[at] & kKeyBlankFlag) ? nullptr : fromKey + at + 1;
        },
        key);
}

ExpressionList* FromKeyList(const JoinStep& s) {
    ExpressionList* list = nullptr;
    if (exprCreateS(&list) != 0) return nullptr;
    for (size_t k = 0; k < s.fromFields.size(); ++k) {
        if (AppendFieldKeyPart(s.from->fields[s.fromFields[k]], s.fromIds[k], &list) != 0) {
            exprDelS(list);
            return nullptr;
        }
    }
    return list;
}

ExpressionList* JoinSideKeyList(const DocumentRecord* doc, uint16_t table, uint16_t other) {
    const JoinSide *side = nullptr, *otherSide = nullptr;
    const JoinRecord* j = JoinBetween(doc, table, other, &side, &otherSide);
    const TableRecord* record = TableById(doc, table);
    std::vector<uint32_t> fields;
    if (!j || j->pairCount == 0 || !TableIsOpen(record) || !EngineFields(doc, *side, j->pairCount, &fields))
        return nullptr;
    ExpressionList* list = nullptr;
    if (exprCreateS(&list) != 0) return nullptr;
    for (const uint32_t field : fields) {
        const FieldDescriptor* d = field < record->engineTable->fieldCount ? &record->engineTable->fields[field] : nullptr;
        if (!d || field >= 0xFFFF ||
            AppendFieldKeyPart(*d, MakeFieldId(table, static_cast<uint16_t>(field + 1)), &list) != 0) {
            exprDelS(list);
            return nullptr;
        }
    }
    return list;
}

uint32_t FromKeySize(const JoinStep& s) {
    uint32_t size = 0;
    for (uint32_t field : s.fromFields) size += 1 + KeyValueBytes(s.from->fields[field]);
    return size;
}

bool StepKeyOf(const JoinStep& s, const std::function<const void*(size_t)>& valueOf, std::vector<uint8_t>* keyOut) {
    std::vector<uint8_t>& key = *keyOut;
    key.assign(s.keySize, 0);
    uint32_t at = 0;
    for (size_t k = 0; k < s.fromFields.size(); ++k) {
        const FieldDescriptor& from = s.from->fields[s.fromFields[k]];
        const FieldDescriptor& to = s.to->fields[s.toFields[k]];
        const uint32_t bytes = KeyValueBytes(to);
        const void* value = valueOf(k);
        if (!value) return false;
        uint8_t* out = key.data() + at + 1;
        if (from.valueType == to.valueType && to.valueType != kValueText) {
            std::memcpy(out, value, bytes);
        } else {
            ConversionTarget target{to.valueType, to.valueType == kValueText ? bytes : 0u, static_cast<uint32_t>(-1)};
            // A key is made per record of a scan: the usual sizes convert on the stack.
            const size_t room = std::max<uint32_t>(bytes, 300) + 8;
            char onStack[512];
            std::vector<char> onHeap;
            char* converted = onStack;
            if (room <= sizeof onStack) {
                std::memset(onStack, 0, room);
            } else {
                onHeap.assign(room, '\0');
                converted = onHeap.data();
            }
            int error = 0;
            ConvertVal(from.valueType, 0, value, &target, &error, converted);
            if (error) return false;
            if (to.valueType == kValueText) {
                const size_t length = std::strlen(converted);
                // A longer text cannot equal any key of the related side.
                if (length == 0 || length >= bytes) return false;
                std::memcpy(out, converted, length);
            } else {
                std::memcpy(out, converted, bytes);
            }
        }
        at += 1 + bytes;
    }
    return true;
}

namespace {

// Hands `take` each entry (record id, then key) of the to side's index whose
// key equals `key`. Only an empty batch ends the matches: a cache in front
// of a source hands over a few at a time.
template <typename Take>
int ForEachMatch(const JoinStep& s, const std::vector<uint8_t>& key, uint32_t idSize, std::vector<uint8_t>* entries,
                 Take take) {
    const uint32_t entrySize = idSize + s.keySize;
    if (entries->size() < std::max(kJoinEntryBufferBytes, entrySize)) entries->resize(std::max(kJoinEntryBufferBytes, entrySize));
    const int32_t capacity = static_cast<int32_t>(entries->size() / entrySize);
    IndexCursor cursor(s.to, static_cast<int32_t>(s.index), kSearchExact, idSize, entrySize);
    cursor.key = key.data();
    for (int32_t count = capacity; count > 0;) {
        count = capacity;
        if (const int r = cursor.Next(&count, entries->data()); r != 0) return r;
        for (int32_t i = 0; i < count; ++i) take(entries->data() + static_cast<size_t>(i) * entrySize);
    }
    return 0;
}

}  // namespace

int StepMatchIds(const JoinStep& s, const std::vector<uint8_t>& key, uint32_t idSize, std::vector<uint8_t>* ids,
                 std::vector<uint8_t>* entries) {
    return ForEachMatch(s, key, idSize, entries, [&](const uint8_t* e) { ids->insert(ids->end(), e, e + idSize); });
}

int StepMatches(const JoinStep& s, const std::vector<uint8_t>& key, std::vector<uint32_t>* ids,
                std::vector<uint8_t>* entries) {
    return ForEachMatch(s, key, 4, entries, [&](const uint8_t* e) {
        uint32_t id;
        std::memcpy(&id, e, 4);
        ids->push_back(id);
    });
}

namespace {

constexpr int kSearchGreaterEqual = 2;
constexpr uint32_t kWalkBufferBytes = 65535;
// A search costs about as much as stepping over this many index entries
// within one call (its locks and checks on a shared table): at one wanted
// key in fewer entries than that the keys are met in one walk.
constexpr int64_t kWalkDensity = 256;

// Meets the sorted keys in one walk of the index; false when the index
// turns out not to be in the keys' order (the caller searches key by key).
// With `forms` (the keys' byte forms, in the keys' order) the entries' keys
// are compared through their forms. With `owners`, each id's key goes there
// too, as its place among the keys from `base`. 0 or the driver's failure.
int WalkIndexForKeys(const JoinStep& s, const std::vector<const uint8_t*>& order, const std::vector<uint8_t>& forms,
                     const uint8_t* base, std::vector<uint32_t>* ids, std::vector<uint32_t>* owners,
                     std::vector<uint8_t>* entries, const std::function<int()>& tick, bool* inOrder) {
    *inOrder = true;
    const uint32_t entrySize = 4 + s.keySize;
    if (entries->size() < std::max(kWalkBufferBytes, entrySize)) entries->resize(std::max(kWalkBufferBytes, entrySize));
    const int32_t capacity = static_cast<int32_t>(entries->size() / entrySize);
    const bool byForm = !forms.empty();
    const uint32_t width = byForm ? s.form.width() : 0;
    const auto formOf = [&](size_t p) { return forms.data() + p * width; };
    // The form of the key before (`before`) and of the entry at hand (`form`).
    std::vector<uint8_t> before(width), form(width);
    // The entry's key against the one before it / wanted key p against it.
    const auto afterPrevious = [&](const uint8_t* k, const uint8_t* previous) {
        if (!byForm) return exprCmpValS(k, previous, s.keyList);
        s.form.Make(k, form.data());
        return std::memcmp(form.data(), before.data(), width);
    };
    const auto wantedAgainst = [&](size_t p, const uint8_t* k) {
        return byForm ? std::memcmp(formOf(p), form.data(), width) : exprCmpValS(order[p], k, s.keyList);
    };
    std::vector<uint8_t> lastKey(s.keySize);
    uint32_t lastRecord = 0;
    size_t p = 0;
    bool fresh = true;
    while (p < order.size()) {
        int32_t count = capacity;
        const uint8_t* seek = order[p];
        const int r = fresh ? XSearchIdx(s.to, s.index, reinterpret_cast<SlotWord>(seek), kSearchGreaterEqual,
                                         reinterpret_cast<SlotWord>(&count),
                                         reinterpret_cast<SlotWord>(entries->data()))
                            : XSearchNextIdx(s.to, s.index, reinterpret_cast<SlotWord>(seek),
                                             reinterpret_cast<SlotWord>(lastKey.data()),
                                             reinterpret_cast<SlotWord>(&lastRecord), kSearchGreaterEqual,
                                             reinterpret_cast<SlotWord>(&count),
                                             reinterpret_cast<SlotWord>(entries->data()));
        if (r == kEngineNotFound) return 0;
        if (r != 0) return r;
        if (const int t = tick(); t != 0) return t;
        const uint8_t* previous = fresh ? seek : lastKey.data();
        if (byForm && fresh) std::memcpy(before.data(), formOf(p), width);
        bool matched = false;
        for (int32_t i = 0; i < count && p < order.size(); ++i) {
            const uint8_t* e = entries->data() + static_cast<size_t>(i) * entrySize;
            const uint8_t* k = e + 4;
            // Entries of one key follow each other: only a new key is compared.
            if (i == 0 || std::memcmp(k, previous, s.keySize) != 0) {
                if (afterPrevious(k, previous) < 0) {
                    *inOrder = false;
                    return 0;
                }
                int c = 0;
                while (p < order.size() && (c = wantedAgainst(p, k)) < 0) ++p;
                matched = p < order.size() && c == 0;
                before.swap(form);
            }
            previous = k;
            if (matched) {
                uint32_t id;
                std::memcpy(&id, e, 4);
                ids->push_back(id);
                if (owners) owners->push_back(static_cast<uint32_t>((order[p] - base) / s.keySize));
            }
        }
        // Only an empty batch ends the index: a cache in front of a source
        // hands over a few entries at a time.
        if (count <= 0 || p == order.size()) return 0;
        const uint8_t* last = entries->data() + static_cast<size_t>(count - 1) * entrySize;
        std::memcpy(&lastRecord, last, 4);
        std::memcpy(lastKey.data(), last + 4, s.keySize);
        // The last key's entries may go on past the batch: read on from
        // there; else search anew at the next wanted key. (`before` holds
        // the last key's form.)
        fresh = byForm ? std::memcmp(formOf(p), before.data(), width) != 0
                       : exprCmpValS(order[p], lastKey.data(), s.keyList) != 0;
    }
    return 0;
}

// StepMatchesOfKeys, and with `owners` each id's key (its place in `keys`).
int MatchesOfKeys(const JoinStep& s, const std::vector<uint8_t>& keys, size_t keyCount, int32_t toRecords,
                  std::vector<uint32_t>* ids, std::vector<uint32_t>* owners, std::vector<uint8_t>* entries,
                  const std::function<int()>& tick) {
    const size_t start = ids->size();
    const size_t ownersStart = owners ? owners->size() : 0;
    if (toRecords >= 0 && static_cast<int64_t>(keyCount) * kWalkDensity >= toRecords && keyCount > 1) {
        std::vector<const uint8_t*> order;
        std::vector<uint8_t> forms;
        SortDistinctKeys(keys.data(), keyCount, s.keySize, s.keyList, s.form, &order, &forms);
        bool inOrder = true;
        if (const int r = WalkIndexForKeys(s, order, forms, keys.data(), ids, owners, entries, tick, &inOrder); r != 0)
            return r;
        if (inOrder) return 0;
        ids->resize(start);
        if (owners) owners->resize(ownersStart);
    }
    std::vector<uint8_t> key;
    std::vector<uint8_t> packed;
    for (size_t k = 0; k < keyCount; ++k) {
        key.assign(keys.begin() + static_cast<ptrdiff_t>(k * s.keySize),
                   keys.begin() + static_cast<ptrdiff_t>((k + 1) * s.keySize));
        if (const int t = tick(); t != 0) return t;
        if (!owners) {
            if (const int r = StepMatches(s, key, ids, entries); r != 0) return r;
            continue;
        }
        packed.clear();
        if (const int r = StepMatchIds(s, key, 4, &packed, entries); r != 0) return r;
        for (size_t at = 0; at < packed.size(); at += 4) {
            uint32_t id;
            std::memcpy(&id, packed.data() + at, 4);
            ids->push_back(id);
            owners->push_back(static_cast<uint32_t>(k));
        }
    }
    return 0;
}

}  // namespace

int StepMatchesOfKeys(const JoinStep& s, const std::vector<uint8_t>& keys, size_t keyCount, int32_t toRecords,
                      std::vector<uint32_t>* ids, std::vector<uint8_t>* entries, const std::function<int()>& tick) {
    return MatchesOfKeys(s, keys, keyCount, toRecords, ids, nullptr, entries, tick);
}

int StepMatchesByKey(const JoinStep& s, const std::vector<uint8_t>& keys, size_t keyCount, int32_t toRecords,
                     std::vector<uint32_t>* ids, std::vector<uint32_t>* owners, std::vector<uint8_t>* entries) {
    return MatchesOfKeys(s, keys, keyCount, toRecords, ids, owners, entries, [] { return 0; });
}

JoinSteps::JoinSteps() = default;

JoinSteps::~JoinSteps() {
    for (JoinStep& s : steps_)
        if (s.keyList) exprDelS(s.keyList);
}

bool SortNamesOtherTables(const ExpressionList* sortList, uint16_t table, const DocumentRecord* doc) {
    if (!sortList || !doc) return false;
    std::vector<bool> needed(doc->tableCount, false);
    MarkSortTables(sortList, doc, &needed);
    for (uint16_t t = 1; t <= needed.size(); ++t)
        if (needed[t - 1] && t != table) return true;
    return false;
}

int JoinSteps::Build(const EngineFind* f, uint16_t mainTable, const DocumentRecord* doc,
                     const ExpressionList* sortList) {
    doc_ = doc;
    mainTable_ = mainTable;
    const uint16_t n = doc->tableCount;
    if (!IsOrdinaryTable(mainTable) || mainTable > n) return kEngineGeneralFailure;
    std::vector<bool> needed = NeededTables(f, doc);
    if (sortList) MarkSortTables(sortList, doc, &needed);
    needed[mainTable - 1] = false;
    if (!doc->joinMatrix) return std::find(needed.begin(), needed.end(), true) == needed.end() ? 0 : kJoinNoIndex;
    const uint16_t* row = doc->joinMatrix + static_cast<size_t>(mainTable - 1) * n;
    // Tables on the path from the main table to a needed one, with their depth.
    std::vector<int> depth(n, 0);
    std::vector<bool> onPath(n, false);
    for (uint16_t t = 1; t <= n; ++t) {
        if (!needed[t - 1]) continue;
        int hops = 0;
        for (uint16_t x = t; x != mainTable && hops <= n; ++hops) {
            const uint16_t parent = row[x - 1];
            if (!IsOrdinaryTable(parent) || parent > n) {
                hops = -1;  // not below the main table: its fields stay empty
                break;
            }
            x = parent;
        }
        if (hops <= 0) continue;
        int d = hops;
        for (uint16_t x = t; x != mainTable; x = row[x - 1], --d) {
            onPath[x - 1] = true;
            depth[x - 1] = d;
        }
    }
    std::vector<uint16_t> order;
    for (uint16_t t = 1; t <= n; ++t)
        if (onPath[t - 1]) order.push_back(t);
    std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return depth[a - 1] < depth[b - 1]; });
    for (const uint16_t t : order) {
        JoinStep s;
        if (const int r = MakeJoinStep(doc, row[t - 1], t, &s); r != 0) {
            if (s.keyList) exprDelS(s.keyList);
            return r;
        }
        s.depth = depth[t - 1];
        steps_.push_back(std::move(s));
    }
    return 0;
}

void JoinSteps::AddSlots(RecordContext* records) const {
    for (const JoinStep& s : steps_) records->slots.push_back({s.toTable, nullptr});
}

void JoinSteps::ReadAhead(TableHandle* main, uint32_t typeIndex) {
    scouts_.clear();
    scouts_.resize(steps_.size());
    for (size_t i = 0; i < steps_.size(); ++i) {
        const JoinStep& s = steps_[i];
        // The index walk hands over 4-byte record numbers.
        if (s.fromTable != mainTable_ || s.to->recordIdSize != 4) continue;
        auto scout = std::make_unique<KeyScout>();
        if (scout->Start(main, typeIndex)) scouts_[i] = std::move(scout);
    }
    if (!fetch_) fetch_ = std::make_unique<FetchBuffers>();
}

int ReadRecordImages(TableHandle* t, const uint8_t* ids, size_t count, uint32_t idSize, std::vector<uint8_t>* batch,
                     const std::function<void(size_t, const uint8_t*, uint32_t)>& take) {
    const uint32_t recordSize = std::max<uint32_t>(t->recordSize, 16);
    const uint32_t perBatch = std::max<uint32_t>(1, kReadBatchBytes / recordSize);
    if (batch->size() < std::max<size_t>(kReadBatchBytes, recordSize))
        batch->resize(std::max<size_t>(kReadBatchBytes, recordSize));
    for (size_t next = 0; next < count;) {
        const uint32_t n = std::min<uint32_t>(perBatch, static_cast<uint32_t>(count - next));
        uint32_t countBlock = n;
        const int r = XReadRecord(t, reinterpret_cast<SlotWord>(&countBlock), reinterpret_cast<SlotWord>(&ids[next * idSize]),
                                  static_cast<SlotWord>(batch->size()), reinterpret_cast<SlotWord>(batch->data()), 0);
        if (r != 0) return r;
        const uint8_t* image = batch->data();
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t used = BufferUsed(image);
            take(next + i, image, used);
            image += used;
        }
        next += n;
    }
    return 0;
}

RecordSlot& JoinSteps::SlotOf(RecordContext* records, uint16_t table) {
    for (RecordSlot& s : records->slots)
        if (s.table == table) return s;
    return records->slots.front();  // not reached: every step has a slot
}

// The related records whose key equals the parent's current key fields.
int JoinSteps::Lookup(JoinStep& s, const RecordContext& records) {
    std::vector<uint8_t>& key = key_;
    s.current = KnownKeys::kNone;
    // A record read through the driver's direct access gives its key fields
    // converted one by one (XDirectConvFld), each once per record.
    const RecordSlot* from = records.Slot(s.fromTable);
    const size_t step = static_cast<size_t>(&s - steps_.data());
    KeyScout* scout = step < scouts_.size() ? scouts_[step].get() : nullptr;
    if (scout && from && from->direct && scout->PlaceOf(*from->direct->id(), &s.current)) return 0;
    if (from && from->direct) {
        DirectRecords* direct = from->direct;
        if (!StepKeyOf(s, [&](size_t k) { return direct->Value(s.fromFields[k]); }, &key)) return 0;
    } else if (!StepKey(s, from ? from->buffer : nullptr, &key)) {
        return 0;
    }
    const uint32_t known = s.known.Find(key.data());
    // A scout that has fallen behind the scan reads on, also when every key
    // is known: the scan then comes to records whose keys' places it has.
    if (scout && from && from->direct && (known == KnownKeys::kNone || !scout->Ahead(*from->direct->id())))
        return LookupAhead(s, *scout, key, known);
    if (known != KnownKeys::kNone) {
        s.current = known;
        return 0;
    }
    if (s.known.bytes() > kKnownBudget) s.known.Clear();
    // The matches' record ids, packed at the related table's id size.
    const uint32_t idSize = std::max<uint32_t>(s.to->recordIdSize, 1);
    std::vector<uint8_t>& ids = ids_;
    ids.clear();
    int r = StepMatchIds(s, key, idSize, &ids, &entries_);
    if (r != 0) return r;
    // The matches' record images, read in batches, then known as one block.
    images_.clear();
    at_.clear();
    r = ReadRecordImages(s.to, ids.data(), ids.size() / idSize, idSize, &batch_,
                         [&](size_t, const uint8_t* image, uint32_t used) {
                             at_.push_back(static_cast<uint32_t>(images_.size()));
                             images_.insert(images_.end(), image, image + used);
                         });
    if (r != 0) return r;
    owners_.assign(at_.size(), 0);  // every match belongs to the one key
    s.known.Add(key.data(), 1, images_.data(), images_.size(), owners_.data(), at_.data(), at_.size());
    s.current = s.known.Find(key.data());
    return 0;
}

// Keys gathered ahead per look-up that misses: enough for the walk of the
// related index to serve many keys a call, few enough to keep in memory.
constexpr size_t kAheadKeys = 4096;

int JoinSteps::LookupAhead(JoinStep& s, KeyScout& scout, const std::vector<uint8_t>& key, uint32_t known) {
    // Forgotten before gathering: every key gathered is then kept until used.
    if (s.known.bytes() > kKnownBudget) {
        s.known.Clear();
        scout.Forget();
        known = KnownKeys::kNone;
    }
    aheadKeys_.clear();
    size_t count = 0;
    if (known == KnownKeys::kNone) {
        aheadKeys_.assign(key.begin(), key.end());
        count = 1;
    }
    if (const int r = scout.Gather(s, kAheadKeys, &aheadKeys_, &count); r != 0) return r;
    if (count > 0) {
        if (const int r = FetchMatchesOfKeys(s, aheadKeys_, count, fetch_.get()); r != 0) return r;
        if (const int r = FetchBelow(static_cast<size_t>(&s - steps_.data())); r != 0) return r;
    }
    scout.Resolve(s.known, aheadKeys_);
    s.current = s.known.Find(key.data());
    return 0;
}

int JoinSteps::FetchBelow(size_t parent) {
    const JoinStep& from = steps_[parent];
    // The keys of every step below, gathered from the parent's matches
    // before any of them fetches (each fetch reuses the buffers).
    std::vector<size_t> below;
    std::vector<FlatKeyIndex> keys;
    std::vector<uint8_t> key;  // not key_: the caller's look-up still holds its key there
    for (size_t c = parent + 1; c < steps_.size(); ++c) {
        JoinStep& step = steps_[c];
        if (step.fromTable != from.toTable || step.to->recordIdSize != 4) continue;
        // Forgotten before fetching, as a look-up does, so that what comes is kept.
        if (step.known.bytes() > kKnownBudget) step.known.Clear();
        FlatKeyIndex gathered;
        gathered.Reset(step.keySize);
        bool added = false;
        for (size_t m = 0; m < fetch_->ids.size(); ++m) {
            auto* image = reinterpret_cast<RecordBuffer*>(fetch_->images.data() + fetch_->at[m]);
            if (StepKey(step, image, &key) && step.known.Find(key.data()) == KnownKeys::kNone)
                gathered.Insert(key.data(), &added);
        }
        if (gathered.size() == 0) continue;
        below.push_back(c);
        keys.push_back(std::move(gathered));
    }
    std::vector<uint8_t> block;
    for (size_t i = 0; i < below.size(); ++i) {
        const FlatKeyIndex& k = keys[i];
        block.assign(k.Key(0), k.Key(0) + static_cast<size_t>(k.size()) * k.keySize());
        if (const int r = FetchMatchesOfKeys(steps_[below[i]], block, k.size(), fetch_.get()); r != 0) return r;
        if (const int r = FetchBelow(below[i]); r != 0) return r;
    }
    return 0;
}

}  // namespace qengine::find
