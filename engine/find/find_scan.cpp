// Scanning a table in batches of records, evaluating the find on each.
#include "find/find_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/engine_internal.h"
#include "core/record_buffer_layout.h"
#include "find/find_deliver.h"
#include "find/find_direct.h"
#include "find/find_document.h"
#include "find/find_eval.h"
#include "find/find_in_hand.h"
#include "find/find_join.h"
#include "find/find_pushdown.h"
#include "qengine.h"
#include "qengine_sort.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {


class Scanner {
public:
    Scanner(const ScanRequest& r, TableHandle* table, uint32_t typeIndex)
        : r_(r), table_(table), evaluator_(r.find, r.doc, nullptr, nullptr, &records_) {
        const uint32_t recordSize = std::max<uint32_t>(table->recordSize, 16);
        // A driver's query is read at least four records at a time.
        const int32_t least = r.query ? 4 : 1;
        perBatch_ = std::max<int32_t>(least, static_cast<int32_t>(kReadBatchBytes / recordSize));
        batch_.resize(std::max<size_t>(kReadBatchBytes, static_cast<size_t>(recordSize) * least));
        records_.slots.push_back({r.table, nullptr});
        if (r.joins) r.joins->AddSlots(&records_);
        if (r.find) evaluator_.PrepareForScan(r.table);
        if (UseDirectAccess(typeIndex)) {
            records_.slots[0].direct = &direct_;
            if (r.joins) r.joins->ReadAhead(table, typeIndex);
            return;
        }
        ChooseReadFields();
        ChooseFilter();
    }

    int32_t found() const { return found_; }

    void StartProgress() {
        if (r_.query) {
            // A query's records are counted by batch, out of an unknown total.
            if (Engine().host.progressSetTotal) Engine().host.progressSetTotal(100);
            return;
        }
        int32_t count = 0;
        int32_t total = 50;
        if (XRecordCount(table_, reinterpret_cast<SlotWord>(&count), 0) == 0 && count >= 0)
            total = std::max<int32_t>(2, count / kRecordsPerProgressStep);
        if (Engine().host.progressSetTotal) Engine().host.progressSetTotal(total);
    }

    // Steps to the next found record; 0 found, 1 at the end, negative on failure.
    int NextFound(const void** entry) {
        for (;;) {
            if (const int r = NextRecord(); r != 0) return r;
            if (const int r = CountRead(1); r != 0) return r;
            if (r_.find && !Holds()) {
                if (failure_ != 0) return failure_;
                continue;
            }
            // Without conditions the related records are still wanted by the sort keys.
            if (!r_.find && r_.joins)
                if (const int r = r_.joins->AnyCombination(&records_, [] { return true; }); r < 0) return r;
            ++found_;
            const void* id = direct_.started() ? static_cast<const void*>(direct_.id())
                                               : current_ + StatusOffset(table_->fieldCount) + 1;
            *entry = id;
            if (r_.recordFn) {
                // A record read with only some fields converted is not handed on.
                const bool whole = !direct_.started() && readFields_.empty();
                RecordInHand inHand(id, whole ? records_.slots[0].buffer : nullptr);
                if (const int r = r_.recordFn(id, entry, r_.context); r != 0) {
                    if (r != kFindLeaveOut) return r;
                    --found_;
                    continue;
                }
            }
            return 0;
        }
    }

    // Sort-source callback: key from the sort list, data the caller's entry.
    static int Fetch(void* self, const void** key, const void** data) {
        auto* s = static_cast<Scanner*>(self);
        const int r = s->NextFound(data);
        if (r != 0) return r;
        *key = *data;  // arrival order: no key bytes are taken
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
    // The driver's direct access serves a scan of the whole table (no
    // driver's query) of a document table whose driver offers it, when the
    // caller's record callback does not ask for the whole record: the scan
    // then converts only the fields its conditions, sort keys and join keys
    // read.
    bool UseDirectAccess(uint32_t typeIndex) {
        if (r_.query || r_.wholeRecords || r_.table < 1 || r_.table > 255) return false;
        return direct_.Start(table_, typeIndex);
    }

    // The find holds for the current record (with some combination of its
    // related records, when the scan has join steps).
    bool Holds() {
        if (!r_.joins) return evaluator_.Matches(kTableUnused);
        const int r = r_.joins->AnyCombination(&records_, [this] { return evaluator_.Matches(kTableUnused); });
        if (r < 0) failure_ = r;
        return r > 0;
    }

    // Plain operand values only: a formula may name any field.
    static bool PlainOperand(const FindOperand& o) { return o.type != kOperandFormula; }

    // When every condition compares one field of this table with a plain
    // value, the driver may leave out the records failing them (see
    // ChooseFilter); when besides nothing else looks at the record (no sort
    // key, no caller's record callback), only those fields need converting:
    // the driver is asked to fill just them (readFields_ stays empty when
    // every field is wanted).
    void ChooseReadFields() {
        const EngineFind* f = r_.find;
        if (!f || Kind(f) != kKindConditions || (Flags(f) & kFlagCalculated)) return;
        const TableRecord* t = TableById(r_.doc, r_.table);
        std::vector<uint8_t> wanted(table_->fieldCount, 0);
        for (uint32_t n = 0; n < PartCount(f); ++n) {
            const FindPart* p = Part(f, n);
            if (p->op == kOpUndefined) continue;
            if (p->tableId != r_.table || p->op == kOpIf || !PlainOperand(p->first) || !PlainOperand(p->second))
                return;
            if (!t || p->fieldIndex >= t->fieldCount) return;
            const uint32_t field = t->fields[p->fieldIndex].engineFieldNumber;
            if (field >= table_->fieldCount) return;
            wanted[field] = 1;
        }
        plainConditions_ = true;
        if (!r_.sortList && !r_.wholeRecords) readFields_ = std::move(wanted);
    }

    // When the find is one chain of parts that must all hold (no "or"), each
    // a plain comparison of this table's fields, the driver may leave out
    // the records failing one of them unconverted. Every record it passes
    // is still tested here.
    void ChooseFilter() {
        const EngineFind* f = r_.find;
        if (!plainConditions_ || r_.joins || RequestCount(f) != 1) return;
        uint16_t first = kNoPart;
        for (uint32_t row = 0; row < RowCount(f); ++row) {
            const uint16_t slot = RowSlot(f, row, 0);
            if (RowTable(f, row) == kFreeRow || slot == kNoPart) continue;
            if (RowTable(f, row) != r_.table || first != kNoPart) return;
            first = slot;
        }
        std::vector<RecordFilterTest> tests;
        for (uint32_t n = first; first != kNoPart && n < PartCount(f); ++n) {
            const FindPart* p = Part(f, n);
            RecordFilterTest test;
            if (p->connector == kConnectOr || !evaluator_.FilterTest(n, &test)) return;
            tests.push_back(test);
            if (EndsChain(p->connector)) {
                filterTests_ = std::move(tests);
                filter_ = {static_cast<uint32_t>(filterTests_.size()), filterTests_.data(), 0};
                return;
            }
        }
    }

    // One read of the driver, with only the wanted fields filled and the
    // records failing the filter left out where the driver can; the requests
    // never outlive the call.
    template <typename Read>
    int ReadWithFields(Read read) {
        const bool some = !readFields_.empty() &&
                          XSetTableProperty(table_, kTablePropertyReadFields,
                                            reinterpret_cast<SlotWord>(readFields_.data())) == 0;
        if (!readFields_.empty() && !some) readFields_.clear();  // the driver fills every field
        const bool filtered = filter_.count > 0 &&
                              XSetTableProperty(table_, kTablePropertyRecordFilter,
                                                reinterpret_cast<SlotWord>(&filter_)) == 0;
        if (!filtered) filter_.count = 0;  // the driver passes every record
        const int r = read();
        if (filtered) XSetTableProperty(table_, kTablePropertyRecordFilter, 0);
        if (some) XSetTableProperty(table_, kTablePropertyReadFields, 0);
        return r;
    }

    // Steps the progress once every kRecordsPerProgressStep records read.
    int CountRead(uint32_t records) {
        if (r_.query) return 0;  // ticked once per batch
        const int64_t before = read_;
        read_ += records;
        for (int64_t step = before / kRecordsPerProgressStep; step < read_ / kRecordsPerProgressStep; ++step)
            if (Engine().host.progressStep && Engine().host.progressStep()) return kEngineCancelled;
        return 0;
    }

    int ReadBatch() {
        int32_t count = perBatch_;
        const SlotWord space = static_cast<SlotWord>(batch_.size());
        const SlotWord buffers = reinterpret_cast<SlotWord>(batch_.data());
        int r;
        if (r_.query) return ReadQueryBatch(count, space, buffers);
        if (!started_) {
            r = ReadWithFields([&] { return XReadFirst(table_, 0, reinterpret_cast<SlotWord>(&count), space, buffers); });
            started_ = true;
        } else {
            r = ReadWithFields([&] {
                return XReadNext(table_, 0, 0, reinterpret_cast<SlotWord>(&lastId_),
                                 reinterpret_cast<SlotWord>(&count), space, buffers);
            });
        }
        if (r != 0) return r;
        left_ = count;
        next_ = batch_.data();
        // The records the driver's filter left out count as read.
        const uint32_t leftOut = filter_.leftOut;
        filter_.leftOut = 0;
        return CountRead(leftOut);
    }

    // The next batch of record images of the driver's query.
    int ReadQueryBatch(int32_t count, SlotWord space, SlotWord buffers) {
        int r;
        if (!started_) {
            r = XSearch(table_, static_cast<SlotWord>(r_.query), 0, kSearchOrderedEntries,
                        reinterpret_cast<SlotWord>(&count), space, buffers);
            started_ = true;
        } else {
            uint32_t lastRecord = 0;
            std::memcpy(&lastRecord, lastId_.data(), std::min<size_t>(4, table_->recordIdSize));
            const uint8_t noKey = 0;
            r = XSearchNext(table_, static_cast<SlotWord>(r_.query), 0, reinterpret_cast<SlotWord>(&noKey),
                            reinterpret_cast<SlotWord>(&lastRecord), kSearchOrderedEntries,
                            reinterpret_cast<SlotWord>(&count), space, buffers);
        }
        if (r == kEngineNotFound) count = 0;
        else if (r != 0) return r;
        left_ = count;
        next_ = batch_.data();
        if (Engine().host.progressStep && Engine().host.progressStep()) return kEngineCancelled;
        return 0;
    }

    int NextRecord() {
        if (direct_.started()) {
            if (ended_) return 1;
            const int r = direct_.Next();
            if (r == 1) ended_ = true;
            return r;
        }
        if (left_ == 0) {
            if (ended_) return 1;
            if (const int r = ReadBatch(); r != 0) return r;
            if (left_ == 0) {
                ended_ = true;
                return 1;
            }
        }
        current_ = next_;
        next_ += BufferUsed(current_);
        --left_;
        records_.slots[0].buffer = reinterpret_cast<RecordBuffer*>(current_);
        std::memcpy(lastId_.data(), current_ + StatusOffset(table_->fieldCount) + 1,
                    std::min<size_t>(table_->recordIdSize, lastId_.size()));
        return 0;
    }

    const ScanRequest& r_;
    TableHandle* table_;
    RecordContext records_;
    Evaluator evaluator_;
    DirectRecords direct_;
    std::vector<uint8_t> batch_;
    std::vector<uint8_t> key_;
    std::vector<uint8_t> readFields_;  // per field of the table, 1: converted by the reads
    bool plainConditions_ = false;     // every condition a plain comparison of this table's fields
    std::vector<RecordFilterTest> filterTests_;
    RecordFilter filter_{0, nullptr, 0};  // count 0: no filter
    std::array<uint8_t, 64> lastId_{};
    uint8_t* next_ = nullptr;
    uint8_t* current_ = nullptr;
    int32_t perBatch_ = 1;
    int32_t left_ = 0;
    int32_t found_ = 0;
    int64_t read_ = 0;
    bool started_ = false;
    bool ended_ = false;
    int failure_ = 0;
};

}  // namespace

int ScanTable(const ScanRequest& request, int32_t* found) {
    *found = 0;
    const TableRecord* t = TableById(request.doc, request.table);
    if (!TableIsOpen(t)) return kEngineGeneralFailure;
    Scanner scanner(request, t->engineTable, t->typeIndex);
    scanner.StartProgress();
    const int r = DeliverFound(request, scanner);
    *found = scanner.found();
    return r;
}

}  // namespace qengine::find
