// Maintained secondary indexes: file creation and opening, entries, the
// build (in-memory sort or sorted runs merged from one temporary file), the
// upkeep of single entries and the walk in entry order.
#include "px_secondary.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <queue>

#include "byte_order.h"
#include "px_create.h"
#include "px_files.h"
#include "px_status.h"
#include "px_tree_update.h"
#include "px_values.h"

namespace lqpdx {
namespace {

constexpr int kSecondaryCache = 8;
// Bytes one run holds in memory during the merge, rounded down to whole entries by Refill.
constexpr size_t kRunBuffer = 12288;

// Gives the path that exists on disk, trying the name as PxMemberFileName spells it first and then
// the same name with its extension in lower case. When neither exists the first spelling comes
// back, and when the name cannot be built the result is empty, so a caller that must tell a bad
// name apart has to call PxMemberFileName itself.
std::string MemberName(const std::string& table, const char* ext, int number) {
    std::string name;
    if (PxMemberFileName(table, ext, number, &name) != kPxOk) return std::string();
    if (PxFileExists(name)) return name;
    // Files written by other programs may carry a lower-case extension.
    std::string lower = name;
    // The extension is taken to be the last three characters; digits pass through tolower
    // unchanged, so only its letters differ from the first spelling.
    for (size_t i = lower.size() - 3; i < lower.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    return PxFileExists(lower) ? lower : name;
}

// The range test depends on the numeric order of the type codes: a new code placed between
// kTypeAlpha and kTypeNumber would become indexable without any change here.
bool Indexable(uint8_t type) {
    return (type >= kTypeAlpha && type <= kTypeNumber) || type == kTypeTime || type == kTypeTimestamp;
}

// Builds an order over the leading fields of `data`. Given an index data file's header, those are
// the indexed fields, because each entry starts with them. A count beyond the field list is cut to
// the list.
PxKeyOrder OrderOver(const PxHeader& data, size_t fieldCount) {
    PxKeyOrder order;
    order.sortCode = data.sortOrder;
    for (size_t i = 0; i < fieldCount && i < data.fields.size(); ++i) {
        const PxField& f = data.fields[i];
        order.fields.push_back(PxKeyField{f.type, static_cast<uint16_t>(f.width)});
        order.length += static_cast<size_t>(f.width);
    }
    return order;
}

// The indexed fields and the name as the data file's header records them:
// the field-number list and the index name of new headers; an old header
// names its single field by the index number.
int ReadDescription(PxSecondary* s, const PxHeader& table) {
    const PxHeader& h = s->data->h;
    // Each entry ends with the table's primary key and, under a new header, one more field for the
    // hint block. With 5 fields in a new index file and 2 key fields in the table, the trailer is
    // 3 and 2 indexed fields remain.
    const size_t trailer = table.keyFieldCount + (h.IsNew() ? 1u : 0u);
    // At least one indexed field must be left over; this test also keeps the unsigned subtraction
    // below from wrapping.
    if (h.fields.size() <= trailer) return PxFail(22001, kPxBadFile);
    const size_t count = h.fields.size() - trailer;
    s->fields.clear();
    if (!h.IsNew()) {
        if (s->number >= kFirstCompositeIndex || count != 1) return PxFail(22002, kPxBadFile);
        // Numbers below kFirstCompositeIndex are 1-based field numbers, so index 3 covers field 2
        // of the 0-based list.
        s->fields.push_back(s->number - 1);
    } else {
        std::vector<uint8_t> head(h.headerSize);
        if (PxReadAt(s->data->file, 0, head.data(), h.headerSize) != h.headerSize) return PxFail(22003, kPxIoError);
        const size_t numbers = hdr::kFixedSize + bytes::Get16(head.data() + 102);
        // The list holds two bytes for each indexed field and must end within the header before it
        // is read.
        if (numbers + 2 * count > head.size()) return PxFail(22004, kPxBadFile);
        // Field numbers are stored 1-based. A stored 0 becomes -1 here and is turned away by the
        // range check on `source` further down.
        for (size_t i = 0; i < count; ++i) s->fields.push_back(bytes::Get16(head.data() + numbers + 2 * i) - 1);
        const size_t nameAt = bytes::Get16(head.data() + 104);
        if (nameAt != 0) {
            const size_t at = hdr::kFixedSize + nameAt;
            if (at >= head.size()) return PxFail(22005, kPxBadFile);
            // strnlen stops at the end of the header, so a name without a terminating zero cannot
            // run past the buffer.
            s->name.assign(reinterpret_cast<const char*>(head.data() + at), strnlen(reinterpret_cast<const char*>(head.data() + at), head.size() - at));
        }
        s->caseInsensitive = h.caseInsensitive != 0;
    }
    // Checked for new headers as well, where the list read from the file could disagree with the
    // number in the file's name.
    if (s->number < kFirstCompositeIndex && (count != 1 || s->fields[0] != s->number - 1)) return PxFail(22006, kPxBadFile);
    // Every field must be the table's field of that type and width, and the
    // trailer its primary key.
    for (size_t i = 0; i < h.fields.size(); ++i) {
        // Past the indexed fields the entry repeats the table's first fields, which are its
        // primary key. With 2 indexed fields and 1 key field, entry fields 0 and 1 map through the
        // list, field 2 maps to table field 0, and field 3 is the hint, which has no table field
        // and must be a short.
        const int source = i < count ? s->fields[i] : static_cast<int>(i - count);
        if (i >= count + table.keyFieldCount) {
            if (h.fields[i].type != kTypeShort) return PxFail(22007, kPxBadFile);
            continue;
        }
        if (source < 0 || static_cast<size_t>(source) >= table.fields.size()) return PxFail(22008, kPxBadFile);
        const PxField& f = table.fields[static_cast<size_t>(source)];
        if (f.type != h.fields[i].type || f.width != h.fields[i].width) return PxFail(22009, kPxBadFile);
    }
    // The key covers the indexed fields and the primary key but leaves out the hint block number.
    if (h.keyFieldCount != count + table.keyFieldCount) return PxFail(22010, kPxBadFile);
    return kPxOk;
}

// Works at the field offsets of the index header, not those of the table, as `entry` is laid out
// like an index record. Only the bytes a to z change; other letters keep their stored form, and a
// key passed to a seek has to be folded the same way to match.
void UpperAlpha(const PxHeader& data, size_t fieldCount, uint8_t* entry) {
    for (size_t i = 0; i < fieldCount && i < data.fields.size(); ++i) {
        const PxField& f = data.fields[i];
        if (f.type != kTypeAlpha) continue;
        for (int j = 0; j < f.width; ++j) {
            uint8_t& c = entry[f.offset + j];
            if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
        }
    }
}

// Calls `visit(record, block)` for every record of the table's chain.
template <typename Visit>
int WalkTable(PxFileContext* table, Visit visit) {
    if (table->h.recordCount == 0) return kPxOk;
    uint16_t block = table->h.firstBlock;
    // A sound chain visits each block once at most, so needing more steps than there are blocks
    // means that it loops.
    for (uint32_t steps = 0; block != 0; ++steps) {
        if (steps >= table->h.totalBlocks || block > table->h.totalBlocks) return PxFail(22101, kPxBadFile);
        const int r = PxReadDataBlock(table, kOrdinalUnknown, block, 0);
        if (r != kPxOk) return r;
        const PxBlockDesc& d = table->descs[static_cast<size_t>(table->currentDesc)];
        // A nonzero result from `visit` ends the walk and becomes its result. The block's buffer
        // is still needed for the next record and for the link to the next block, so `visit` must
        // not read other blocks of this table.
        for (int i = 0; i < d.count; ++i)
            if (const int v = visit(table->Record(d, i), block)) return v;
        block = PxReadBlockHead(d.buffer).next;
    }
    return kPxOk;
}

// Sorts the entries of `run` (a whole number of records) in index order.
void SortRun(const PxKeyOrder& order, size_t size, std::vector<uint8_t>* run) {
    // Sorts record numbers instead of the records and then copies each record once into place. The
    // copy needs a second buffer as large as the run, so peak memory is more than twice the run's
    // size.
    const size_t n = run->size() / size;
    std::vector<uint32_t> ids(n);
    for (size_t i = 0; i < n; ++i) ids[i] = static_cast<uint32_t>(i);
    const uint8_t* base = run->data();
    std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
        return order.Compare(base + a * size, base + b * size) < 0;
    });
    std::vector<uint8_t> sorted(run->size());
    for (size_t i = 0; i < n; ++i) std::memcpy(sorted.data() + i * size, base + ids[i] * size, size);
    run->swap(sorted);
}

// One sorted run of the temporary file, read through a small buffer.
struct RunReader {
    // The byte range of the run in the temporary file that has not been read into the buffer yet.
    int64_t next = 0, end = 0;
    std::vector<uint8_t> buffer;
    size_t at = 0;

    const uint8_t* Current() const { return buffer.data() + at; }
};

// Loads the next piece of a run, always in whole entries: at 100 bytes each, 12288 / 100 gives 122
// entries or 12200 bytes. An entry larger than the buffer size is still read one at a time. An
// empty buffer afterwards marks the end of the run.
int Refill(HANDLE file, size_t size, RunReader* r) {
    const size_t per = std::max<size_t>(1, kRunBuffer / size);
    const int64_t left = r->end - r->next;
    const size_t bytes = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(per * size)));
    r->buffer.resize(bytes);
    r->at = 0;
    if (bytes == 0) return kPxOk;
    if (PxReadAt(file, r->next, r->buffer.data(), static_cast<uint32_t>(bytes)) != static_cast<int64_t>(bytes))
        return PxFail(22201, kPxIoError);
    r->next += static_cast<int64_t>(bytes);
    return kPxOk;
}

// Adds every sorted entry to the data file's chain in order.
class Output {
public:
    explicit Output(PxSecondary* s) : s_(s) {}
    // Entries must arrive in index order, so a duplicate can only be the neighbour of its twin.
    // The order includes the primary key, hence two equal entries mean that two table records
    // share one, and the build fails. The entry is copied because the caller's buffer may be
    // refilled before the next call.
    int Add(const uint8_t* entry) {
        if (!last_.empty() && s_->order.Compare(last_.data(), entry) == 0) return PxFail(22301, kPxBadFile);
        last_.assign(entry, entry + s_->data->RecordSize());
        return PxAppendRecord(s_->data, entry, false);
    }

private:
    PxSecondary* s_;
    std::vector<uint8_t> last_;
};

// Cuts the entries into sorted runs in `temp`, then merges all runs at once.
class ExternalSort {
public:
    // A run holds at least 4 entries however small `memory` is. With 65280 bytes and 100-byte
    // entries it holds 652.
    ExternalSort(PxSecondary* s, size_t size, size_t memory)
        : s_(s), size_(size), perRun_(std::max<size_t>(4, memory / size)) {}
    // Runs on every way out of the build, so the temporary file also goes when the walk or the
    // merge fails.
    ~ExternalSort() {
        if (file_) {
            PxCloseFile(file_);
            PxDeleteFile(path_);
        }
    }
    int Open(const std::string& reference) {
        // The name is taken exclusively: a file made meanwhile by someone
        // else is never reused.
        for (int tries = 0; tries < 16; ++tries) {
            if (!PxTempFileName(reference, &path_)) return PxFail(22401, kPxIoError);
            const int r = PxCreateFile(path_, 0, &file_);
            if (r == kPxOk) return kPxOk;
            // Cleared so that the destructor does not close or delete a file this object did not
            // create.
            file_ = nullptr;
            // Only kPxFailed leads to another name; a different status would not be cured by one
            // and is returned at once.
            if (r != kPxFailed) return PxFail(22402, r);
        }
        return PxFail(22403, kPxIoError);
    }
    int Add(const uint8_t* entry) {
        run_.insert(run_.end(), entry, entry + size_);
        return run_.size() / size_ >= perRun_ ? Flush() : kPxOk;
    }
    int Finish(Output* out) {
        // Writes the last, partly filled run; without it the entries added since the previous
        // flush would be lost.
        if (const int r = Flush()) return r;
        std::vector<RunReader> readers(runs_.size());
        for (size_t i = 0; i < runs_.size(); ++i) {
            readers[i].next = runs_[i].first;
            readers[i].end = runs_[i].second;
            if (const int r = Refill(file_, size_, &readers[i])) return r;
        }
        // Ties go to the earlier run, which keeps the merge stable.
        const auto later = [&](size_t a, size_t b) {
            // priority_queue puts its greatest element on top, so the comparison is reversed to
            // bring up the smallest entry.
            const int c = s_->order.Compare(readers[a].Current(), readers[b].Current());
            return c != 0 ? c > 0 : a > b;
        };
        std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heap(later);
        for (size_t i = 0; i < readers.size(); ++i)
            if (!readers[i].buffer.empty()) heap.push(i);
        while (!heap.empty()) {
            const size_t i = heap.top();
            // The heap holds run numbers and compares through `readers`, so a run must be out of
            // the heap while its current entry changes; otherwise the heap's order would break.
            heap.pop();
            RunReader& r = readers[i];
            if (const int st = out->Add(r.Current())) return st;
            r.at += size_;
            if (r.at >= r.buffer.size())
                if (const int st = Refill(file_, size_, &r)) return st;
            // A run whose last entry has been handed over has an empty buffer after Refill and is
            // not put back, which is what ends the loop.
            if (!r.buffer.empty()) heap.push(i);
        }
        return kPxOk;
    }

private:
    int Flush() {
        // Avoids recording a run without entries when the count is an exact multiple of the run
        // size.
        if (run_.empty()) return kPxOk;
        SortRun(s_->order, size_, &run_);
        if (PxWriteAt(file_, written_, run_.data(), static_cast<uint32_t>(run_.size())) !=
            static_cast<int64_t>(run_.size()))
            return PxFail(22404, kPxIoError);
        // Recorded only after the whole run is written. Runs lie end to end: with 652 entries of
        // 100 bytes the first is bytes 0 to 65200 and the second starts at 65200.
        runs_.emplace_back(written_, written_ + static_cast<int64_t>(run_.size()));
        written_ += static_cast<int64_t>(run_.size());
        run_.clear();
        return kPxOk;
    }

    PxSecondary* s_;
    size_t size_, perRun_;
    std::string path_;
    HANDLE file_ = nullptr;
    std::vector<uint8_t> run_;
    std::vector<std::pair<int64_t, int64_t>> runs_;
    int64_t written_ = 0;
};

// The deepest path of entries whose keys lie strictly below `key` (over the
// order's length): the data block where the first entry not below it is,
// or the block before it.
int DescendBelow(PxSecondary* s, const PxKeyOrder& order, const uint8_t* key, uint16_t* block) {
    PxFileContext* tree = s->tree;
    const PxHeader& h = tree->h;
    *block = s->data->h.firstBlock;
    // Without a tree to descend, the search starts at the first block of the data chain.
    if (h.recordCount == 0 || h.rootBlock == 0) return kPxOk;
    if (h.indexLevels < 1 || h.indexLevels > kMaxIndexLevels) return PxFail(22501, kPxBadFile);
    tree->path_.resize(h.indexLevels);
    uint16_t at = h.rootBlock;
    for (int level = 0; level < h.indexLevels; ++level) {
        PxBlockDesc* d = nullptr;
        if (const int r = PxReadIndexBlock(tree, &tree->path_[static_cast<size_t>(level)], at, &d)) return r;
        if (d->count == 0) return PxFail(22502, kPxBadFile);
        // Slot 0 stands when even the first entry is not below the key, so the descent then
        // follows the leftmost child.
        int chosen = 0;
        PxIndexEntry e;
        for (int slot = 0; slot < d->count; ++slot) {
            if (PxReadIndexEntry(d->buffer, h.BlockSize(), h, slot, &e) != kPxOk) return PxFail(22503, kPxBadFile);
            // Stopping at equality matters when several entries share the key's fields. If blocks
            // start with 10, 20, 20 and 30, a search for 20 goes to the block starting with 10,
            // because the first 20 may be at its end.
            if (order.Compare(e.key, key) >= 0) break;
            chosen = slot;
        }
        // Read again because `e` may now hold the entry that stopped the loop instead of the
        // chosen one.
        if (PxReadIndexEntry(d->buffer, h.BlockSize(), h, chosen, &e) != kPxOk) return PxFail(22504, kPxBadFile);
        at = e.child;
        if (at == 0) return PxFail(22505, kPxBadFile);
    }
    if (at > s->data->h.totalBlocks) return PxFail(22506, kPxBadFile);
    *block = at;
    return kPxOk;
}

}  // namespace

int PxChooseIndexNumber(const std::string& table, const std::vector<int>& fields, bool caseInsensitive) {
    if (fields.size() == 1 && !caseInsensitive) return fields[0] + 1;
    for (int n = kFirstCompositeIndex; n <= kLastCompositeIndex; ++n) {
        std::string name;
        // Checked here because MemberName reports a bad name only as an empty string, which would
        // not be told apart from a free number.
        if (PxMemberFileName(table, "X", n, &name) != kPxOk) return PxFail(22601, kPxBadArgument);
        // Going through MemberName makes a file with a lower-case extension count as taken too.
        if (!PxFileExists(MemberName(table, "X", n))) return n;
    }
    return PxFail(22602, kPxBadArgument);
}

int PxCreateIndexFiles(const std::string& table, const PxHeader& header, int number, const std::vector<int>& fields,
                       bool caseInsensitive, const std::string& name, const std::string& password) {
    // A table without a primary key cannot be indexed, since each entry ends with that key.
    if (fields.empty() || header.keyFieldCount == 0) return PxFail(22701, kPxBadDefinition);
    // A single field also counts as composite when case is ignored, so it needs a name and a
    // number from the composite range.
    const bool composite = fields.size() > 1 || caseInsensitive;
    if (composite && name.empty()) return PxFail(22702, kPxBadDefinition);
    for (int f : fields) {
        if (f < 0 || static_cast<size_t>(f) >= header.fields.size()) return PxFail(22703, kPxBadArgument);
        if (!Indexable(header.fields[static_cast<size_t>(f)].type)) return PxFail(22704, kPxBadDefinition);
    }
    PxCreateRequest r;
    r.source = 1;
    r.table = &header;
    r.password = password;
    for (int f : fields) r.indexFields.push_back(f + 1);
    r.indexName = composite ? name : std::string();
    const unsigned kind = composite ? kKindMaintainedComposite : kKindMaintainedSingle;
    std::string dataName, treeName;
    if (const int st = PxMemberFileName(table, "X", number, &dataName)) return st;
    if (const int st = PxMemberFileName(table, "Y", number, &treeName)) return st;
    r.kindWord = kind | (caseInsensitive ? 0x8000u : 0u);
    r.path = dataName;
    if (const int st = PxCreateTableFile(r)) return st;
    // The tree's word carries the data file's kind above its own: kinds 5 and 4 give 0x54, kinds 8
    // and 4 give 0x84. The case flag is set in the data file only.
    r.kindWord = (kind << 4) | kKindSecondaryTree;
    r.path = treeName;
    if (const int st = PxCreateTableFile(r)) {
        // Removes the data file again so that a failed call does not leave half an index.
        PxDeleteFile(dataName);
        return st;
    }
    return kPxOk;
}

int PxOpenSecondary(const std::string& table, const PxHeader& header, int number, const PxOpenOptions& options,
                    PxSecondary** out) {
    *out = nullptr;
    auto s = std::make_unique<PxSecondary>();
    s->number = number;
    PxOpenOptions o = options;
    o.cacheSize = kSecondaryCache;
    int r = PxOpenContext(MemberName(table, "X", number), o, &s->data);
    if (r != kPxOk) return r;
    if (!PxIsMaintainedKind(s->data->h.kind)) {
        // The unique_ptr would free only the structure, so ownership passes to PxCloseSecondary,
        // which closes the opened files as well.
        PxCloseSecondary(s.release());
        return PxFail(22801, kPxBadDefinition);
    }
    // A different sort order would make the index's entry order disagree with the table's, so it
    // is refused even when the description fits.
    if ((r = ReadDescription(s.get(), header)) != kPxOk || s->data->h.sortOrder != header.sortOrder) {
        PxCloseSecondary(s.release());
        return r != kPxOk ? r : PxFail(22802, kPxBadFile);
    }
    if ((r = PxOpenContext(MemberName(table, "Y", number), o, &s->tree)) != kPxOk) {
        PxCloseSecondary(s.release());
        return r;
    }
    if (!PxIndexMatchesTable(s->tree->h, s->data->h)) {
        PxCloseSecondary(s.release());
        return PxFail(22803, kPxBadFile);
    }
    s->order = PxKeyOrderOf(s->data->h);
    s->fieldOrder = OrderOver(s->data->h, s->fields.size());
    // Runs from 0 up to and including the field count, so that a number of fields serves directly
    // as the subscript. This relies on ReadDescription having filled `fields`.
    for (size_t n = 0; n <= s->fields.size(); ++n) s->prefixOrders.push_back(OrderOver(s->data->h, n));
    *out = s.release();
    return kPxOk;
}

// Reads the data file alone, without opening the tree or comparing sort orders. `out` is written
// only on success and receives no contexts or orders, so it cannot be used for steps or seeks.
int PxDescribeSecondary(const std::string& table, const PxHeader& header, int number, const PxOpenOptions& options,
                        PxSecondary* out) {
    PxSecondary s;
    s.number = number;
    PxOpenOptions o = options;
    o.cacheSize = 3;
    o.readOnly = true;
    int r = PxOpenContext(MemberName(table, "X", number), o, &s.data);
    if (r != kPxOk) return r;
    r = PxIsMaintainedKind(s.data->h.kind) ? ReadDescription(&s, header) : PxFail(22804, kPxBadDefinition);
    PxCloseContext(s.data);
    s.data = nullptr;
    if (r == kPxOk) {
        out->number = number;
        out->fields = s.fields;
        out->caseInsensitive = s.caseInsensitive;
        out->name = s.name;
    }
    return r;
}

// Accepts null and an index with only one file open, which the failure paths of PxOpenSecondary
// depend on.
void PxCloseSecondary(PxSecondary* index) {
    if (!index) return;
    if (index->tree) PxCloseContext(index->tree);
    if (index->data) PxCloseContext(index->data);
    delete index;
}

int PxDeleteIndexFiles(const std::string& table, int number) {
    // Resolved once, before the delete, because MemberName's answer depends on which files exist
    // and the later check must look at the same path.
    const std::string data = MemberName(table, "X", number);
    const int r = PxDeleteFile(data);
    // A data file that stays (another program holds it) keeps its tree.
    if (r == 0 || !PxFileExists(data)) PxDeleteFile(MemberName(table, "Y", number));
    return r;
}

void PxMakeIndexEntry(const PxHeader& table, const PxSecondary& index, const uint8_t* record, uint16_t block,
                      uint8_t* entry) {
    const PxHeader& h = index.data->h;
    // Bytes that no field below fills stay zero instead of keeping what the caller's reused buffer
    // held.
    std::memset(entry, 0, h.recordSize);
    size_t at = 0;
    for (int f : index.fields) {
        const PxField& field = table.fields[static_cast<size_t>(f)];
        std::memcpy(entry + at, record + field.offset, static_cast<size_t>(field.width));
        at += static_cast<size_t>(field.width);
    }
    // The primary key is the table's leading fields. A 20-byte indexed field and a 4-byte key put
    // the hint at byte 24 and make a 26-byte entry.
    for (size_t i = 0; i < table.keyFieldCount; ++i) {
        const PxField& field = table.fields[i];
        std::memcpy(entry + at, record + field.offset, static_cast<size_t>(field.width));
        at += static_cast<size_t>(field.width);
    }
    if (h.IsNew() && at + 2 <= h.recordSize) PutKeyInt16(block, entry + at);
    // Folds the indexed copies only; the primary key in the entry keeps its case and still matches
    // the table record.
    if (index.caseInsensitive) UpperAlpha(h, index.fields.size(), entry);
}

// Entries are appended, so the index must be empty at the start. Both paths end in the same
// Output, which gives them the same check for duplicates, and the tree is written last, once the
// data file is complete.
int PxBuildSecondary(PxFileContext* table, PxSecondary* index, size_t memory) {
    if (!table || !index || !index->data || !index->tree) return PxFail(22901, kPxInvalidContext);
    if (const int r = PxFlushTable(table)) return r;
    const size_t size = index->data->RecordSize();
    std::vector<uint8_t> entry(size);
    Output out(index);
    int r;
    // Multiplied in 64 bits so that a large table cannot wrap to a small size. At 100 bytes an
    // entry, 600 records take 60000 bytes and fit the default 65280, while 700 go through the
    // temporary file.
    if (static_cast<uint64_t>(table->h.recordCount) * size <= memory) {
        std::vector<uint8_t> all;
        r = WalkTable(table, [&](const uint8_t* record, uint16_t block) {
            PxMakeIndexEntry(table->h, *index, record, block, entry.data());
            all.insert(all.end(), entry.begin(), entry.end());
            return 0;
        });
        if (r != kPxOk) return r;
        SortRun(index->order, size, &all);
        for (size_t at = 0; at < all.size(); at += size)
            if ((r = out.Add(all.data() + at)) != kPxOk) return r;
    } else {
        ExternalSort sort(index, size, memory);
        if ((r = sort.Open(table->path)) != kPxOk) return r;
        r = WalkTable(table, [&](const uint8_t* record, uint16_t block) {
            PxMakeIndexEntry(table->h, *index, record, block, entry.data());
            return sort.Add(entry.data());
        });
        if (r != kPxOk || (r = sort.Finish(&out)) != kPxOk) return r;
    }
    if ((r = PxFlushTable(index->data)) != kPxOk) return r;
    return PxWritePrimaryTree(index->tree, index->data);
}

int PxSecondaryAdd(PxSecondary* index, const uint8_t* entry) {
    return PxInsertKeyed(index->tree, index->data, entry, true);
}

int PxSecondaryRemove(PxSecondary* index, const uint8_t* entry) {
    return PxDeleteKeyed(index->tree, index->data, entry);
}

// A position entering a block is set just outside it, at slot -1 going forward or at the count
// going backward, so that one step lands on its first or last entry. At the end of the chain the
// position is not moved any further: on the last entry, +1 returns 1 and the position still names
// that entry.
int PxIndexStep(PxSecondary* index, PxIndexPos* pos, int step) {
    PxFileContext* data = index->data;
    const PxHeader& h = data->h;
    const auto load = [&](uint16_t block, const PxBlockDesc** d) {
        if (const int r = PxReadDataBlock(data, kOrdinalUnknown, block, 0)) return r;
        *d = PxCurrentDesc(data);
        return *d ? kPxOk : PxFail(23001, kPxBadFile);
    };
    const PxBlockDesc* d = nullptr;
    if (pos->block == 0) {
        const uint16_t start = step > 0 ? h.firstBlock : h.lastBlock;
        if (h.recordCount == 0 || start == 0) return 1;
        if (const int r = load(start, &d)) return r;
        *pos = PxIndexPos{start, step > 0 ? -1 : d->count};
    } else if (const int r = load(pos->block, &d)) {
        return r;
    }
    // Each hop moves to a neighbouring block, and blocks without entries are passed over. More
    // hops than blocks means that the chain loops.
    for (uint32_t hops = 0;; ++hops) {
        const int slot = pos->slot + step;
        if (slot >= 0 && slot < d->count) {
            pos->slot = slot;
            return kPxOk;
        }
        if (hops > h.totalBlocks) return PxFail(23002, kPxBadFile);
        const PxBlockHead head = PxReadBlockHead(d->buffer);
        const uint16_t next = step > 0 ? head.next : head.prev;
        if (next == 0) return 1;
        if (const int r = load(next, &d)) return r;
        *pos = PxIndexPos{next, step > 0 ? -1 : d->count};
    }
}

// Null stands for an empty position, a slot outside the block and a failed read alike. The pointer
// leads into the block's cached record, so it should not be kept across further reads of the
// index.
const uint8_t* PxIndexAt(PxSecondary* index, const PxIndexPos& pos) {
    if (pos.block == 0 || PxReadDataBlock(index->data, kOrdinalUnknown, pos.block, 0) != kPxOk) return nullptr;
    const PxBlockDesc* d = PxCurrentDesc(index->data);
    if (!d || pos.slot < 0 || pos.slot >= d->count) return nullptr;
    return index->data->Record(*d, pos.slot);
}

size_t PxIndexPrefixLength(const PxSecondary& index, size_t fieldCount) {
    size_t n = 0;
    for (size_t i = 0; i < fieldCount && i < index.fieldOrder.fields.size(); ++i) n += index.fieldOrder.fields[i].width;
    return n;
}

int PxIndexCompare(const PxSecondary& index, const uint8_t* entry, const uint8_t* key, size_t fieldCount) {
    // A count above the number of indexed fields is cut to all of them. The index must come from
    // PxOpenSecondary: with an empty prefixOrders, size() - 1 would wrap.
    return index.prefixOrders[std::min(fieldCount, index.prefixOrders.size() - 1)].Compare(entry, key);
}

int PxIndexSeek(PxSecondary* index, const uint8_t* key, size_t fieldCount, bool wholeEntry, PxIndexPos* pos) {
    const PxKeyOrder& order =
        wholeEntry ? index->order : index->prefixOrders[std::min(fieldCount, index->prefixOrders.size() - 1)];
    *pos = PxIndexPos{};
    if (index->data->h.recordCount == 0) return 1;
    uint16_t block = 0;
    if (const int r = DescendBelow(index, order, key, &block)) return r;
    PxIndexPos at{block, -1};
    // The first entry not below the key is in this block or starts the next.
    for (int64_t seen = 0; seen <= index->data->h.recordCount; ++seen) {
        const int r = PxIndexStep(index, &at, 1);
        if (r != kPxOk) return r;
        const uint8_t* e = PxIndexAt(index, at);
        if (!e) return PxFail(23101, kPxBadFile);
        if (order.Compare(e, key) >= 0) {
            *pos = at;
            return kPxOk;
        }
    }
    return PxFail(23102, kPxBadFile);
}

}  // namespace lqpdx
