// Key ranges of a field's conditions and their reading from the field's index.
#include "find/find_range.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "core/engine_internal.h"
#include "core/record_buffer_layout.h"
#include "find/find_deliver.h"
#include "find/find_document.h"
#include "find/find_eval.h"
#include "find/find_in_hand.h"
#include "find/find_index_cursor.h"
#include "find/find_key_part.h"
#include "qengine.h"
#include "qengine_index.h"
#include "qengine_sort.h"
#include "vlmrexpr.h"

extern "C" int CmpPrefix(const char* prefix, int prefixBlank, const char* text, int textBlank, int caseSensitive,
                         int evaluatorFlag);

namespace qengine::find {
namespace {

constexpr size_t kMaxAlternatives = 30;
constexpr uint32_t kEntryBufferBytes = 65535;
constexpr int32_t kRangeRecordsPerProgressStep = 40;
constexpr size_t kScanShare = 16;
constexpr size_t kDenseShare = 20;  // a set above a twentieth of the table is dense

// Driver search modes.
constexpr int kSearchFromFirst = 5;
constexpr int kSearchBeginsWith = 7;
constexpr int32_t kFirstBatchEntries = 64;

uint32_t ValueBytes(uint32_t type) {
    switch (type) {
        case kValueNumber: return 8;
        case kValueDate: case kValueTime: return 4;
        default: return 0;
    }
}

bool Indexable(uint32_t type) { return type == kValueText || ValueBytes(type) != 0; }

// A text or a scalar of `type` as a flagged key of `keySize` bytes; false
// when it cannot be one.
bool ValueKey(uint32_t type, std::string_view text, const void* scalar, uint32_t width, uint32_t keySize,
              std::vector<uint8_t>* key) {
    key->assign(keySize, 0);
    if (type == kValueText) {
        const size_t length = std::min(text.size(), text.find('\0'));
        if (length == 0 || length > width || length + 2 > keySize) return false;
        std::memcpy(key->data() + 1, text.data(), length);
        return true;
    }
    const uint32_t bytes = ValueBytes(type);
    if (bytes == 0 || bytes + 1 > keySize) return false;
    std::memcpy(key->data() + 1, scalar, bytes);
    return true;
}

// The operand as a flagged key of the field's index; false when it cannot
// be one. A formula operand qualifies when it names no field but variable
// fields: its value, taken once, holds for every record of the run.
bool OperandKey(const EngineFind* f, const FindOperand& o, uint32_t type, uint32_t width, uint32_t keySize,
                const DocumentRecord* doc, std::vector<uint8_t>* key) {
    if (o.type == kOperandFormula) {
        if (!doc) return false;
        Evaluator evaluator(const_cast<EngineFind*>(f), doc, nullptr, nullptr, nullptr);
        FetchedValue v;
        if (!evaluator.RunConstantOperand(o, &v) || v.type != type) return false;
        return ValueKey(type, type == kValueText ? v.Text() : std::string_view(), v.value, width, keySize, key);
    }
    if (o.type != type || o.empty == kOperandEmpty) return false;
    return ValueKey(type, type == kValueText ? std::string_view(OperandText(f, o)) : std::string_view(), o.value,
                    width, keySize, key);
}

int CompareWithBound(const std::vector<uint8_t>& a, const uint8_t* b, uint32_t type) {
    return CmpValues(a.data(), b, type, 0);
}

// Takes a lower bound when it is tighter than the current one (strict wins at equal values).
void TightenLower(KeyRange* r, int kind, std::vector<uint8_t>&& key, uint32_t type) {
    if (r->lowerKind != kBoundOpen) {
        const int c = CompareWithBound(key, r->lower.data(), type);
        if (c < 0 || (c == 0 && !(kind == kBoundGreater && r->lowerKind == kBoundGreaterEqual))) return;
    }
    r->lowerKind = kind;
    r->lower = std::move(key);
}

void TightenUpper(KeyRange* r, int kind, std::vector<uint8_t>&& key, uint32_t type) {
    if (r->upperKind != kBoundOpen) {
        const int c = CompareWithBound(key, r->upper.data(), type);
        if (c > 0 || (c == 0 && !(kind == kBoundLess && r->upperKind == kBoundLessEqual))) return;
    }
    r->upperKind = kind;
    r->upper = std::move(key);
}

bool SamePrefixIgnoringCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    return CmpPrefix(std::string(a, 0, n).c_str(), 0, b.c_str(), 0, 0, 0) != 0;
}

// The text of a text operand, or of a formula operand whose value is the
// same for every record of the run (constants and variable fields, taken
// now); false for an empty value or any other operand.
bool ConstantText(const EngineFind* f, const FindOperand& o, const DocumentRecord* doc, std::string* text) {
    if (o.type == kValueText) {
        if (o.empty == kOperandEmpty) return false;
        *text = OperandText(f, o);
        return true;
    }
    if (o.type != kOperandFormula || !doc) return false;
    Evaluator evaluator(const_cast<EngineFind*>(f), doc, nullptr, nullptr, nullptr);
    FetchedValue v;
    if (!evaluator.RunConstantOperand(o, &v) || v.type != kValueText) return false;
    *text = std::string(v.Text());
    return true;
}

// Merges one part into the alternative's range; false when the part cannot narrow it.
bool MergePart(const EngineFind* f, const FindPart& p, uint32_t type, uint32_t width, uint32_t keySize,
               const DocumentRecord* doc, KeyRange* r) {
    std::vector<uint8_t> key, second;
    if (p.op == kOpBeginsWith) {
        std::string prefix;
        if (type != kValueText || !ConstantText(f, p.first, doc, &prefix) ||
            !ValueKey(type, prefix, nullptr, width, keySize, &key))
            return false;
        if (r->prefix.empty()) r->prefix = prefix;
        else if (!SamePrefixIgnoringCase(r->prefix, prefix)) r->lowerKind = kBoundEmpty;
        else if (prefix.size() > r->prefix.size()) r->prefix = prefix;
        return true;
    }
    if (p.op == kOpLike) {
        // The pattern's literal beginning bounds the keys; the rest is tested on the record.
        std::string pattern;
        if (type != kValueText || !ConstantText(f, p.first, doc, &pattern)) return false;
        const std::string prefix = pattern.substr(0, pattern.find_first_of("*?"));
        if (prefix.empty() || prefix.size() > width) return false;
        if (r->prefix.empty()) r->prefix = prefix;
        else if (!SamePrefixIgnoringCase(r->prefix, prefix)) r->lowerKind = kBoundEmpty;
        else if (prefix.size() > r->prefix.size()) r->prefix = prefix;
        r->undecided = r->undecided || prefix.size() != pattern.size();
        return true;
    }
    if (!OperandKey(f, p.first, type, width, keySize, doc, &key)) return false;
    switch (p.op) {
        case kOpGreaterEqual: TightenLower(r, kBoundGreaterEqual, std::move(key), type); return true;
        case kOpGreater: TightenLower(r, kBoundGreater, std::move(key), type); return true;
        case kOpLessEqual: TightenUpper(r, kBoundLessEqual, std::move(key), type); return true;
        case kOpLess: TightenUpper(r, kBoundLess, std::move(key), type); return true;
        case kOpEqual:
            TightenLower(r, kBoundGreaterEqual, std::vector<uint8_t>(key), type);
            TightenUpper(r, kBoundLessEqual, std::move(key), type);
            return true;
        case kOpRange:
            if (!OperandKey(f, p.second, type, width, keySize, doc, &second)) return false;
            TightenLower(r, kBoundGreaterEqual, std::move(key), type);
            TightenUpper(r, kBoundLessEqual, std::move(second), type);
            return true;
        default: return false;
    }
}

// A range that no key can satisfy: crossed bounds, or a prefix outside them.
bool Crossed(const KeyRange& r, uint32_t type) {
    if (r.lowerKind == kBoundEmpty) return true;
    if (r.lowerKind == kBoundOpen || r.upperKind == kBoundOpen) return false;
    const int c = CompareWithBound(r.lower, r.upper.data(), type);
    return c > 0 || (c == 0 && (r.lowerKind == kBoundGreater || r.upperKind == kBoundLess));
}

bool KeyBeginsWith(const uint8_t* key, const std::string& prefix) {
    if (key[0] & 0x80) return false;
    return CmpPrefix(prefix.c_str(), 0, reinterpret_cast<const char*>(key + 1), 0, 0, 0) != 0;
}

}  // namespace

CellRanges RangesOfCell(const EngineFind* f, uint32_t first, uint32_t type, uint32_t width, uint32_t keySize,
                        bool caseSensitiveTable, const DocumentRecord* doc) {
    CellRanges cell;
    if (!Indexable(type) || (type == kValueText && caseSensitiveTable)) return cell;
    const uint32_t count = PartCount(f);
    KeyRange current;
    bool bounded = false, severalParts = false;
    size_t partsInAlternative = 0, alternatives = 0;
    for (uint32_t n = first; n < count; ++n) {
        const FindPart& p = *Part(f, n);
        ++partsInAlternative;
        if (p.exactCase && type == kValueText) current.undecided = true;
        if (MergePart(f, p, type, width, keySize, doc, &current)) bounded = true;
        else current.undecided = true;
        const bool endsCell = p.connector == kConnectNextCell || EndsChain(p.connector) || n + 1 == count;
        if (p.connector != kConnectOr && !endsCell) continue;
        if (!bounded) return CellRanges{};  // an alternative that reads every key
        if (++alternatives > kMaxAlternatives) return CellRanges{};
        if (partsInAlternative > 1) severalParts = true;
        if (!Crossed(current, type)) cell.ranges.push_back(std::move(current));
        current = KeyRange{};
        bounded = false;
        partsInAlternative = 0;
        if (endsCell) {
            cell.lastPart = n;
            break;
        }
    }
    cell.usable = alternatives > 0;
    // The engine walks a chain left to right; that equals the union of the
    // alternatives only when the cell is all ANDs or all ORs.
    cell.exact = !(severalParts && alternatives > 1);
    for (const KeyRange& r : cell.ranges)
        if (r.undecided) cell.exact = false;
    return cell;
}

namespace {

// The field's key list in its key cache, compiled on first use.
int CompileKeyList(FieldRecord* field, const FieldDescriptor& d) {
    if (field->keyList) return 0;
    ExpressionList* list = nullptr;
    if (exprCreateS(&list) != 0) return kEngineOutOfMemory;
    if (AppendFieldKeyPart(d, field->engineFieldNumber, &list) != 0) {
        exprDelS(list);
        return kNoUsableRange;
    }
    field->keyList = list;
    field->keySize = static_cast<uint16_t>(exprSizeS(list));
    return 0;
}

// The handle is trusted only beside the key list the engine wrote with it
// (a copied field record keeps the handle of another table's open).
bool HeldIndex(const FieldRecord& field) { return field.keyIndex != 0 && field.keyList; }

// The fields of the table with an index the driver already keeps (by
// engine field number); empty when the driver cannot tell.
std::vector<uint8_t> DriverIndexes(TableHandle* h) {
    std::vector<uint8_t> kinds(h->fieldCount, 0);
    if (XGetIndexes(h, reinterpret_cast<SlotWord>(kinds.data())) != 0) kinds.clear();
    return kinds;
}

bool IndexExists(const FieldRecord& field, const std::vector<uint8_t>& driverIndexes) {
    return HeldIndex(field) ||
           (field.engineFieldNumber < driverIndexes.size() && driverIndexes[field.engineFieldNumber] != 0);
}

}  // namespace

bool MayIndexField(TableRecord* t, FieldRecord* field, const FieldDescriptor& d, bool readsToEnd, int32_t records) {
    if (HeldIndex(*field)) return true;
    // On a large table the first find of a field scans (a seventh of what
    // building the index costs); its compiled key list marks the field as
    // searched, and a second find of it builds the index the finds to come
    // then use. (Where the answer is yes anyway the driver is not asked.)
    const bool searchedBefore = field->keyList != nullptr;
    if (readsToEnd && (searchedBefore || (records >= 0 && records <= kSmallTableRecords))) return true;
    if (IndexExists(*field, DriverIndexes(t->engineTable))) return true;
    // A find that may give its ranges up for a scan would leave behind an
    // index nobody used.
    if (!readsToEnd) return false;
    CompileKeyList(field, d);
    return false;
}

// A held index its driver has since dropped (another program changed the
// table) is forgotten: the find scans instead, and a later one may make the
// index afresh.
int ScanIfIndexDropped(int rc, FieldRecord* field) {
    if (rc != kIndexNoState) return rc;
    field->keyIndex = 0;
    return kNoUsableRange;
}

int FieldIndex(TableRecord* t, FieldRecord* field, const FieldDescriptor& d, uint32_t* index) {
    if (HeldIndex(*field)) {
        *index = field->keyIndex;
        return 0;
    }
    if (const int r = CompileKeyList(field, d); r != 0) return r;
    const HostCallbackTable& host = Engine().host;
    if (host.beginWaitCursor) host.beginWaitCursor();
    int32_t handle = 0;
    const int r = XIndex(t->engineTable, reinterpret_cast<SlotWord>(field->keyList),
                         reinterpret_cast<SlotWord>(&handle), kIndexKindOnDemand, 0);
    if (host.endWaitCursor) host.endWaitCursor();
    field->keyIndex = r == 0 ? static_cast<uint32_t>(handle) : 0;
    if (r != 0) return r;
    *index = field->keyIndex;
    return 0;
}

namespace {

// The key cell of a chain: the first cell whose field has an index already,
// else the first that can use one.
struct KeyCell {
    uint32_t first = 0;
    FieldRecord* field = nullptr;
    const FieldDescriptor* descriptor = nullptr;
    CellRanges cell;
};

bool ChooseKeyCell(const ScanRequest& r, uint32_t first, KeyCell* chosen, bool* otherParts) {
    const EngineFind* f = r.find;
    TableRecord* t = TableById(r.doc, r.table);
    const TableHandle* h = t->engineTable;
    const bool caseSensitive = TableCaseSensitive(r.doc, r.table) != 0;
    std::vector<KeyCell> cells;
    uint32_t n = first;
    size_t cellCount = 0;
    while (n < PartCount(f)) {
        ++cellCount;
        const FindPart& p = *Part(f, n);
        KeyCell k;
        k.first = n;
        if (p.tableId == r.table && p.op != kOpIf && p.fieldIndex < t->fieldCount) {
            FieldRecord* field = &t->fields[p.fieldIndex];
            if (field->engineFieldNumber < h->fieldCount) {
                const FieldDescriptor& d = h->fields[field->engineFieldNumber];
                k.field = field;
                k.descriptor = &d;
                const uint32_t provisionalKey =
                    d.valueType == kValueText ? d.declaredLength + 2u : ValueBytes(d.valueType) + 1u;
                k.cell = RangesOfCell(f, n, d.valueType, d.declaredLength, provisionalKey, caseSensitive, r.doc);
            }
        }
        uint32_t last = n;
        while (last < PartCount(f) && Part(f, last)->connector != kConnectNextCell && !EndsChain(Part(f, last)->connector))
            ++last;
        if (k.field && k.cell.usable) cells.push_back(k);
        if (last >= PartCount(f) || EndsChain(Part(f, last)->connector)) break;
        n = last + 1;
    }
    const KeyCell* pick = nullptr;
    for (const KeyCell& k : cells)
        if (HeldIndex(*k.field)) {
            pick = &k;
            break;
        }
    if (!pick && cells.size() > 1) {
        const std::vector<uint8_t> driverIndexes = DriverIndexes(t->engineTable);
        for (const KeyCell& k : cells)
            if (IndexExists(*k.field, driverIndexes)) {
                pick = &k;
                break;
            }
    }
    if (!pick && !cells.empty()) pick = &cells.front();
    if (!pick) return false;
    *chosen = *pick;
    *otherParts = cellCount > 1;
    return true;
}

class RangeReader {
public:
    RangeReader(const ScanRequest& r, TableHandle* h, uint32_t index, uint32_t type, uint32_t keySize)
        : r_(r), h_(h), index_(index), type_(type), keySize_(keySize) {}

    // Reads the ids of every range into ids_ (key order, each id once);
    // kNoUsableRange as soon as there are more than `limit`.
    int Gather(const std::vector<KeyRange>& ranges, size_t limit = SIZE_MAX) {
        limit_ = limit;
        const uint32_t entrySize = 4 + keySize_;
        entries_.resize(std::max(kEntryBufferBytes, entrySize));
        capacity_ = static_cast<int32_t>(entries_.size() / entrySize);
        const bool dedupe = ranges.size() > 1 && !DistinctValues(ranges);
        // The searches follow one another: a driver of a shared table may
        // keep its locks and checks from one to the next.
        TableReadHold hold(h_);
        for (const KeyRange& range : ranges)
            if (const int rc = ReadRange(range, dedupe); rc != 0) return rc;
        return 0;
    }

    std::vector<uint32_t> ids_;

private:
    static bool SingleValue(const KeyRange& r) {
        return r.prefix.empty() && r.lowerKind == kBoundGreaterEqual && r.upperKind == kBoundLessEqual;
    }

    // Ranges of one value each, no two the same (an IN list, "a, b"): no id
    // can come from two of them, so none needs remembering.
    bool DistinctValues(const std::vector<KeyRange>& ranges) const {
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (!SingleValue(ranges[i]) || CmpValues(ranges[i].lower.data(), ranges[i].upper.data(), type_, 0) != 0)
                return false;
            for (size_t j = 0; j < i; ++j)
                if (CmpValues(ranges[i].lower.data(), ranges[j].lower.data(), type_, 0) == 0) return false;
        }
        return true;
    }

    int ReadRange(const KeyRange& range, bool dedupe) {
        std::vector<uint8_t> start;
        int mode = kSearchFromFirst;
        if (range.lowerKind == kBoundGreater || range.lowerKind == kBoundGreaterEqual) {
            start = range.lower;
            mode = range.lowerKind;
        } else if (!range.prefix.empty()) {
            start.assign(keySize_, 0);
            std::memcpy(start.data() + 1, range.prefix.data(), std::min<size_t>(range.prefix.size(), keySize_ - 2));
            mode = kSearchBeginsWith;
        }
        std::vector<uint8_t> prefixKey;
        if (!range.prefix.empty()) {
            prefixKey.assign(keySize_, 0);
            std::memcpy(prefixKey.data() + 1, range.prefix.data(), std::min<size_t>(range.prefix.size(), keySize_ - 2));
        }
        // Exactly one value: the driver's own exact search ends at its last entry.
        if (range.lowerKind == kBoundGreaterEqual && range.upperKind == kBoundLessEqual &&
            CmpValues(range.lower.data(), range.upper.data(), type_, 0) == 0)
            mode = kSearchExact;
        const uint32_t entrySize = 4 + keySize_;
        const SlotWord key = start.empty() ? 0 : reinterpret_cast<SlotWord>(start.data());
        // A search that starts at the lower bound delivers no key below it.
        const bool lowerBySearch = mode == range.lowerKind || mode == kSearchExact;
        // The driver reads as many entries as asked for, also past the upper
        // bound: a small batch first, then four times as many while the range
        // goes on (each call on a shared table costs its locks and checks).
        int32_t wanted = std::min(capacity_, kFirstBatchEntries);
        int32_t count = wanted;
        int rc = XSearchIdx(h_, index_, key, mode, reinterpret_cast<SlotWord>(&count),
                            reinterpret_cast<SlotWord>(entries_.data()));
        std::vector<uint8_t> lastKey(keySize_);
        uint32_t lastRecord = 0;
        while (rc == 0 && count > 0) {
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* e = entries_.data() + static_cast<size_t>(i) * entrySize;
                const uint8_t* k = e + 4;
                if (++read_ % kRangeRecordsPerProgressStep == 0 && Engine().host.progressStep && Engine().host.progressStep())
                    return kEngineCancelled;
                if (range.upperKind != kBoundOpen) {
                    const int c = CmpValues(k, range.upper.data(), type_, 0);
                    if (c > 0 || (c == 0 && range.upperKind == kBoundLess)) return 0;
                }
                if (!range.prefix.empty() && !KeyBeginsWith(k, range.prefix)) {
                    if (CmpValues(k, prefixKey.data(), type_, 0) < 0) continue;
                    return 0;
                }
                if (!lowerBySearch && (range.lowerKind == kBoundGreater || range.lowerKind == kBoundGreaterEqual)) {
                    const int c = CmpValues(k, range.lower.data(), type_, 0);
                    if (c < 0 || (c == 0 && range.lowerKind == kBoundGreater)) continue;
                }
                uint32_t id;
                std::memcpy(&id, e, 4);
                if (dedupe && !seen_.insert(id).second) continue;
                ids_.push_back(id);
                if (ids_.size() > limit_) return kNoUsableRange;
            }
            // A driver may hand over fewer entries than asked before its
            // last (a cache in front of a source): only an empty batch or a
            // key past the range ends it.
            const uint8_t* last = entries_.data() + static_cast<size_t>(count - 1) * entrySize;
            std::memcpy(&lastRecord, last, 4);
            std::memcpy(lastKey.data(), last + 4, keySize_);
            wanted = std::min(capacity_, 4 * wanted);
            count = wanted;
            rc = XSearchNextIdx(h_, index_, key, reinterpret_cast<SlotWord>(lastKey.data()),
                                reinterpret_cast<SlotWord>(&lastRecord), mode, reinterpret_cast<SlotWord>(&count),
                                reinterpret_cast<SlotWord>(entries_.data()));
        }
        return rc == kEngineNotFound ? 0 : rc;
    }

    const ScanRequest& r_;
    TableHandle* h_;
    uint32_t index_;
    uint32_t type_;
    uint32_t keySize_;
    std::vector<uint8_t> entries_;
    int32_t capacity_ = 1;
    int32_t read_ = 0;
    size_t limit_ = SIZE_MAX;
    std::unordered_set<uint32_t> seen_;
};

// The gathered ids as the record source of a sort: each id, when the chain
// needs testing or a sort key needs the record, read back in batches.
class IdSource {
public:
    static constexpr uint32_t kAllRequests = 0xFFFFFFFFu;  // test the whole find, not one chain
    static constexpr uint32_t kNoTest = kIdsFound;

    IdSource(const ScanRequest& r, TableHandle* h, const std::vector<uint32_t>& ids, uint32_t first, bool readRecords)
        : r_(r), h_(h), ids_(ids), first_(first), readRecords_(readRecords),
          forCallback_(!readRecords && r.wholeRecords && r.recordFn && h->recordIdSize == 4), ahead_(h),
          evaluator_(r.find, r.doc, nullptr, nullptr, &records_) {
        records_.slots.push_back({r.table, nullptr});
        if (readRecords_) {
            const uint32_t recordSize = std::max<uint32_t>(h->recordSize, 16);
            perBatch_ = std::max<uint32_t>(1, kReadBatchBytes / recordSize);
            batch_.resize(std::max<size_t>(kReadBatchBytes, recordSize));
        }
        if (readRecords_) evaluator_.PrepareForScan(r.table);
    }

    int32_t found() const { return found_; }

    int NextFound(const void** entry) {
        for (;;) {
            const uint32_t* id = nullptr;
            if (const int rc = Next(&id); rc != 0) return rc;
            if (readRecords_ && !Holds()) continue;
            ++found_;
            *entry = id;
            if (r_.recordFn) {
                RecordInHand inHand(id, readRecords_ ? records_.slots[0].buffer : HeldFor(*id));
                if (const int rc = r_.recordFn(id, entry, r_.context); rc != 0) {
                    if (rc != kFindLeaveOut) return rc;
                    --found_;
                    continue;
                }
            }
            return 0;
        }
    }

    static int Fetch(void* self, const void** key, const void** data) {
        auto* s = static_cast<IdSource*>(self);
        if (const int rc = s->NextFound(data); rc != 0) return rc;
        *key = *data;
        if (s->r_.sortList) {
            uint8_t* k = nullptr;
            if (exprEvalS(s->r_.sortList, Evaluator::FormulaField, &s->evaluator_, &k) != 0 || !k)
                return kEngineGeneralFailure;
            s->key_.assign(k, k + exprSizeS(s->r_.sortList));
            *key = s->key_.data();
        }
        return 0;
    }

private:
    bool Holds() {
        if (first_ == kNoTest) return true;
        return first_ == kAllRequests ? evaluator_.Matches(kTableUnused) : evaluator_.ChainHolds(first_, false);
    }

    // For a caller's record callback without a test: the record of the
    // current id from a batch read ahead, or null (the callback then reads
    // by id).
    const RecordBuffer* HeldFor(uint32_t id) {
        if (!forCallback_) return nullptr;
        const size_t n = next_ - 1;
        if (n >= fetchEnd_) fetchEnd_ = n + ahead_.Read(&ids_[n], ids_.size() - n);
        return ahead_.Take(id);
    }

    int Next(const uint32_t** id) {
        if (next_ >= ids_.size()) return 1;
        if (!readRecords_) {
            *id = &ids_[next_++];
            return 0;
        }
        if (left_ == 0) {
            const uint32_t count = std::min<uint32_t>(perBatch_, static_cast<uint32_t>(ids_.size() - next_));
            uint32_t countBlock = count;
            const int rc = XReadRecord(h_, reinterpret_cast<SlotWord>(&countBlock),
                                       reinterpret_cast<SlotWord>(&ids_[next_]), static_cast<SlotWord>(batch_.size()),
                                       reinterpret_cast<SlotWord>(batch_.data()), 0);
            if (rc != 0) return rc;
            left_ = count;
            cursor_ = batch_.data();
        }
        records_.slots[0].buffer = reinterpret_cast<RecordBuffer*>(cursor_);
        cursor_ += BufferUsed(cursor_);
        --left_;
        *id = &ids_[next_++];
        return 0;
    }

    const ScanRequest& r_;
    TableHandle* h_;
    const std::vector<uint32_t>& ids_;
    uint32_t first_;
    bool readRecords_;
    bool forCallback_;          // records read only to hand them to the caller's callback
    RecordBatch ahead_;
    size_t fetchEnd_ = 0;       // ids before this were read ahead for the callback
    RecordContext records_;
    Evaluator evaluator_;
    std::vector<uint8_t> batch_;
    std::vector<uint8_t> key_;
    uint8_t* cursor_ = nullptr;
    uint32_t perBatch_ = 1;
    uint32_t left_ = 0;
    size_t next_ = 0;
    int32_t found_ = 0;
};

}  // namespace

int DeliverIds(const ScanRequest& request, TableHandle* h, const std::vector<uint32_t>& ids, uint32_t first,
               bool readRecords, int32_t* found) {
    IdSource source(request, h, ids, first, readRecords);
    // The records come in batches or, for the caller's callback, id by id.
    TableReadHold hold(h);
    const int rc = DeliverFound(request, source);
    *found = source.found();
    return rc;
}

namespace {

// The index of the key cell's field (made on demand where MayIndexField
// lets it: `readsToEnd` tells that the find reads every range to its end),
// the cell's ranges over its keys and the table's record count (-1:
// unknown), with the progress total set. 0, kNoUsableRange or -999.
int PrepareKeyCell(const ScanRequest& r, KeyCell* key, bool readsToEnd, uint32_t* index, int32_t* records) {
    TableRecord* t = TableById(r.doc, r.table);
    if (XRecordCount(t->engineTable, reinterpret_cast<SlotWord>(records), 0) != 0) *records = -1;
    if (!MayIndexField(t, key->field, *key->descriptor, readsToEnd, *records)) return kNoUsableRange;
    const int made = FieldIndex(t, key->field, *key->descriptor, index);
    if (made == kEngineCancelled) return made;
    if (made != 0) return kNoUsableRange;
    const bool caseSensitive = TableCaseSensitive(r.doc, r.table) != 0;
    key->cell = RangesOfCell(r.find, key->first, key->descriptor->valueType, key->descriptor->declaredLength,
                             key->field->keySize, caseSensitive, r.doc);
    if (!key->cell.usable) return kNoUsableRange;
    if (Engine().host.progressSetTotal)
        Engine().host.progressSetTotal(*records >= 0 ? std::max<int32_t>(10, *records / 50) : 50);
    return 0;
}

}  // namespace

int RunIndexRange(const ScanRequest& request, uint32_t first, int32_t* found) {
    *found = 0;
    TableRecord* t = TableById(request.doc, request.table);
    if (!TableIsOpen(t) || !request.find || t->engineTable->recordIdSize != 4) return kNoUsableRange;
    for (uint32_t r = 0; r < RequestCount(request.find); ++r)
        for (uint32_t row = 0; row < RowCount(request.find); ++row)
            if (r != 0 && RowSlot(request.find, row, r) != kNoPart) return kNoUsableRange;  // several requests
    KeyCell key;
    bool otherParts = false;
    if (!ChooseKeyCell(request, first, &key, &otherParts)) return kNoUsableRange;
    TableHandle* h = t->engineTable;
    // Reading records one by one in key order costs more than reading them
    // all in file order once the ranges hold a large share of the table:
    // the gathering stops there and the table is scanned.
    const bool readRecords = otherParts || !key.cell.exact || request.sortList != nullptr;
    uint32_t index = 0;
    int32_t records = -1;
    if (const int rc = PrepareKeyCell(request, &key, !readRecords, &index, &records); rc != 0) return rc;
    const size_t limit = readRecords && records > 0 ? static_cast<size_t>(records) / kScanShare : SIZE_MAX;
    RangeReader reader(request, h, index, key.descriptor->valueType, key.field->keySize);
    if (const int rc = reader.Gather(key.cell.ranges, limit); rc != 0) return ScanIfIndexDropped(rc, key.field);
    return DeliverIds(request, h, reader.ids_, first, readRecords, found);
}

namespace {

// The ids in ascending order. A range of one value mostly gives its ids
// ascending already: the runs that ascend are merged, two by two, where
// there are few of them, and sorted otherwise.
void InFileOrder(std::vector<uint32_t>* ids) {
    std::vector<size_t> ends;  // where each ascending run ends
    for (size_t i = 1; i < ids->size() && ends.size() <= kMaxAlternatives; ++i)
        if ((*ids)[i] < (*ids)[i - 1]) ends.push_back(i);
    if (ends.size() > kMaxAlternatives) {
        std::sort(ids->begin(), ids->end());
        return;
    }
    ends.push_back(ids->size());
    const auto at = [ids](size_t n) { return ids->begin() + static_cast<std::ptrdiff_t>(n); };
    while (ends.size() > 1) {
        std::vector<size_t> merged;
        size_t start = 0;
        for (size_t r = 0; r < ends.size(); r += 2) {
            if (r + 1 < ends.size()) std::inplace_merge(at(start), at(ends[r]), at(ends[r + 1]));
            start = ends[std::min(r + 1, ends.size() - 1)];
            merged.push_back(start);
        }
        ends.swap(merged);
    }
}

}  // namespace

int RunFormulaRange(const ScanRequest& request, EngineFind* narrow, int32_t* found, bool decides) {
    *found = 0;
    TableRecord* t = TableById(request.doc, request.table);
    if (!TableIsOpen(t) || !narrow || t->engineTable->recordIdSize != 4) return kNoUsableRange;
    ScanRequest keys = request;
    keys.find = narrow;
    KeyCell key;
    bool otherParts = false;
    if (!ChooseKeyCell(keys, 0, &key, &otherParts)) return kNoUsableRange;
    TableHandle* h = t->engineTable;
    uint32_t index = 0;
    int32_t records = -1;
    // A statement's find makes no index of its own: it reads one already there.
    if (const int rc = PrepareKeyCell(keys, &key, false, &index, &records); rc != 0) return rc;
    // The cell's ranges are the formula's answer (its cell known only now).
    const bool decided = decides && !otherParts && key.cell.exact;
    const bool readRecords = !decided || request.sortList != nullptr;
    const size_t limit = readRecords && records > 0 ? static_cast<size_t>(records) / kScanShare : SIZE_MAX;
    RangeReader reader(keys, h, index, key.descriptor->valueType, key.field->keySize);
    if (const int rc = reader.Gather(key.cell.ranges, limit); rc != 0) return ScanIfIndexDropped(rc, key.field);
    InFileOrder(&reader.ids_);
    reader.ids_.erase(std::unique(reader.ids_.begin(), reader.ids_.end()), reader.ids_.end());
    return DeliverIds(request, h, reader.ids_, decided ? IdSource::kNoTest : IdSource::kAllRequests, readRecords,
                      found);
}

int RunIndexIdSet(const ScanRequest& request, std::vector<uint32_t>* walk, int32_t* found, bool* walked,
                  std::vector<uint32_t>* dense) {
    *found = 0;
    *walked = false;
    TableRecord* t = TableById(request.doc, request.table);
    const EngineFind* f = request.find;
    if (!TableIsOpen(t) || !f || t->engineTable->recordIdSize != 4) return kNoUsableRange;
    const int row = FindRow(f, request.table);
    if (row < 0) return kNoUsableRange;
    std::vector<uint32_t> chains;
    for (uint32_t r = 0; r < RequestCount(f); ++r)
        if (const uint16_t first = RowSlot(f, static_cast<uint32_t>(row), r); first != kNoPart) chains.push_back(first);
    // One request is the index range's case; past 30 the ranges cost more than a scan.
    if (chains.size() < 2 || chains.size() > kMaxAlternatives) return kNoUsableRange;
    TableHandle* h = t->engineTable;
    const bool caseSensitive = TableCaseSensitive(request.doc, request.table) != 0;
    int32_t records = -1;
    if (XRecordCount(h, reinterpret_cast<SlotWord>(&records), 0) != 0) records = -1;
    if (Engine().host.progressSetTotal)
        Engine().host.progressSetTotal(std::max<int32_t>(1, records >= 0 ? records / 100 : 50) *
                                       static_cast<int32_t>(chains.size()));
    // Every chain's key cell first: whether the set needs its records read
    // (and may then be given up for a scan) decides which indexes may be made.
    std::vector<KeyCell> keys(chains.size());
    bool exact = true;
    for (size_t c = 0; c < chains.size(); ++c) {
        bool otherParts = false;
        if (!ChooseKeyCell(request, chains[c], &keys[c], &otherParts)) return kNoUsableRange;
        exact = exact && !otherParts && keys[c].cell.exact;
    }
    // Each chain's field is asked (and so marked as searched) even after one said no.
    const bool readsToEnd = exact && !request.sortList;
    bool mayIndex = true;
    for (KeyCell& key : keys) mayIndex = MayIndexField(t, key.field, *key.descriptor, readsToEnd, records) && mayIndex;
    if (!mayIndex) return kNoUsableRange;
    std::vector<bool> inSet;  // by record number
    for (KeyCell& key : keys) {
        uint32_t index = 0;
        const int made = FieldIndex(t, key.field, *key.descriptor, &index);
        if (made == kEngineCancelled) return made;
        if (made != 0) return kNoUsableRange;
        key.cell = RangesOfCell(f, key.first, key.descriptor->valueType, key.descriptor->declaredLength,
                                key.field->keySize, caseSensitive, request.doc);
        if (!key.cell.usable) return kNoUsableRange;
        exact = exact && key.cell.exact;
        RangeReader reader(request, h, index, key.descriptor->valueType, key.field->keySize);
        if (const int rc = reader.Gather(key.cell.ranges); rc != 0) return ScanIfIndexDropped(rc, key.field);
        for (const uint32_t id : reader.ids_) {
            if (id >= inSet.size()) inSet.resize(std::max<size_t>(id + 1, 2 * inSet.size()), false);
            inSet[id] = true;
        }
    }
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id < inSet.size(); ++id)
        if (inSet[id]) ids.push_back(id);
    if (dense && exact && request.sortList && records > 0 && ids.size() * kDenseShare > static_cast<size_t>(records)) {
        *dense = std::move(ids);
        return kDenseSet;
    }
    const bool readRecords = !exact || request.sortList != nullptr;
    if (readRecords && records > 0 && ids.size() > static_cast<size_t>(records) / kScanShare) return kNoUsableRange;
    if (walk && !readRecords) {
        *found = static_cast<int32_t>(ids.size());
        *walk = std::move(ids);
        *walked = true;
        return 0;
    }
    return DeliverIds(request, h, ids, IdSource::kAllRequests, readRecords, found);
}

}  // namespace qengine::find
