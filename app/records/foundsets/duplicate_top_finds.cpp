// Duplicate, distinct and top/lowest finds: the run entry has sorted the
// main table's records by the key; one walk over that sorted file compares
// neighbouring key values and writes the records kept into a new sort file,
// which replaces the old one.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "find_record.h"
#include "batch_reads.h"
#include "find_run.h"
#include "qengine.h"
#include "qengine_sort.h"
#include "row_layout.h"
#include "run_parts.h"
#include "vlmrexpr.h"

namespace foundsets {

namespace {

// Progress phases of the filters.
constexpr int kPhaseDistinct = 11;
constexpr int kPhaseDuplicates = 6;
constexpr int kPhaseTopLowest = 1;

// One main record of the sorted file: its rows (a record stands several
// times when the sort took rows of a joined table) and its key.
struct Unit {
    std::vector<uint8_t> rows;   // the rows' images, one after the other
    std::vector<uint8_t> key;
    std::vector<uint8_t> group;  // its group's break value (top or lowest within groups)
};

// A record's whole id, as the engine's reads by id take it.
std::string WholeId(const Run* run, const uint8_t* image) {
    std::string id = rows::RecordKey(run->table, image + 1, run->table->recordImageSize - 1u);
    if (id.size() < run->table->engineTable->recordIdSize) id.resize(run->table->engineTable->recordIdSize, '\0');
    return id;
}

// Walks the entry's sorted file unit by unit; each unit's record is read
// again from the table (a record another program deleted meanwhile is left
// out, one it changed counts with its new values) and keyed.
class SortedUnits {
public:
    SortedUnits(Run* run, FoundSetEntry* work, const ExpressionList* keys, const ExpressionList* groups = nullptr)
        : run_(run), work_(work), keys_(keys), groups_(groups), image_(run->imageSize), record_(RecordRoom(run->table)) {}

    // The next unit into *u; 1 at the end, 0, -999 or a status.
    int Next(Unit* u) {
        for (;;) {
            u->rows.clear();
            if (!pending_) {
                if (next_ > work_->count) return 1;
                if (const int s = ReadSort(work_->sortFile, next_++, image_.data())) return s;
                if (Stopped(run_)) return kStopped;
            }
            pending_ = false;
            const std::string id = WholeId(run_, image_.data());
            const int fresh = ReadFresh(id);
            if (fresh < 0) return fresh;
            // Further rows of the same record belong to the unit.
            Append(u);
            while (next_ <= work_->count) {
                if (const int s = ReadSort(work_->sortFile, next_++, image_.data())) return s;
                if (Stopped(run_)) return kStopped;
                if (WholeId(run_, image_.data()) != id) {
                    pending_ = true;
                    break;
                }
                Append(u);
            }
            if (fresh == 0) continue;  // the record is gone: the unit is left out
            RecordValues values{run_->doc, run_->main, reinterpret_cast<RecordBuffer*>(record_.data()),
                                run_->keyFigures};
            uint8_t* k = nullptr;
            if (const int s = exprEvalS(keys_, &KeyFieldValue, &values, &k); s != 0 || !k) return s ? s : -1;
            u->key.assign(k, k + exprSizeS(keys_));
            if (groups_) {
                uint8_t* g = nullptr;
                if (const int s = exprEvalS(groups_, &KeyFieldValue, &values, &g); s != 0 || !g) return s ? s : -1;
                u->group.assign(g, g + exprSizeS(groups_));
            }
            return 0;
        }
    }

private:
    static size_t RecordRoom(const TableRecord* t) {
        return std::max<size_t>(t->recordBufferSize, t->engineTable->recordSize) + 16u;
    }

    // 1 read, 0 the record no longer exists. The records of the next ids of
    // the sorted file are read ahead in batches; one the batch lacks is
    // read on its own.
    int ReadFresh(const std::string& id) {
        if (!requested_.count(id)) ReadAhead(id);
        const auto at = held_.find(id);
        if (at == held_.end()) return ReadOne(id);
        const uint8_t* record = ahead_.data() + at->second;
        uint32_t used = 0;
        std::memcpy(&used, record, 4);
        std::memcpy(record_.data(), record, std::min<size_t>(used, record_.size()));
        return 1;
    }

    // Reads the records of `id` and of the next ids of the sorted file (up
    // to a batch) into ahead_.
    void ReadAhead(const std::string& id) {
        requested_.clear();
        held_.clear();
        std::string ids = id;   // the ids one after the other
        size_t idCount = 1;
        requested_.insert(id);
        std::vector<uint8_t> probe(run_->imageSize);
        for (uint32_t n = next_; n <= work_->count && idCount < kBatch; ++n) {
            if (ReadSort(work_->sortFile, n, probe.data()) != 0) break;
            std::string more = WholeId(run_, probe.data());
            if (more.size() != id.size() || !requested_.insert(more).second) continue;
            ids += more;
            ++idCount;
        }
        ahead_.resize(idCount * record_.size());
        uint32_t count = static_cast<uint32_t>(idCount);
        if (XReadRecord(run_->table->engineTable, reinterpret_cast<SlotWord>(&count),
                        reinterpret_cast<SlotWord>(ids.data()), static_cast<SlotWord>(ahead_.size()),
                        reinterpret_cast<SlotWord>(ahead_.data()), 0) != 0)
            return;
        // Each buffer carries its id: the table's record key.
        size_t at = 0;
        for (uint32_t i = 0; i < std::min<uint32_t>(count, static_cast<uint32_t>(idCount)); ++i) {
            uint32_t used = 0;
            std::memcpy(&used, ahead_.data() + at, 4);
            if (used < 8 || used > run_->table->recordImageSize - 1u || at + used > ahead_.size()) break;
            std::string got = rows::RecordKey(run_->table, ahead_.data() + at, used);
            got.resize(id.size(), '\0');
            held_.emplace(std::move(got), at);
            at += used;
        }
    }

    int ReadOne(const std::string& id) {
        uint32_t count = 1;
        const int s = XReadRecord(run_->table->engineTable, reinterpret_cast<SlotWord>(&count),
                                  reinterpret_cast<SlotWord>(id.data()), static_cast<SlotWord>(record_.size()),
                                  reinterpret_cast<SlotWord>(record_.data()), 0);
        if (s != 0 || count == 0) return 0;
        uint32_t used = 0;
        std::memcpy(&used, record_.data(), 4);
        return used >= 8 && used <= run_->table->recordImageSize - 1u ? 1 : 0;
    }

    // The current row with the record as read now; its links stay.
    void Append(Unit* u) {
        uint32_t used = 0;
        std::memcpy(&used, record_.data(), 4);
        const size_t at = u->rows.size();
        u->rows.insert(u->rows.end(), image_.begin(), image_.end());
        if (used >= 8 && used <= run_->table->recordImageSize - 1u) {
            std::memset(u->rows.data() + at + 1, 0, run_->table->recordImageSize - 1u);
            std::memcpy(u->rows.data() + at + 1, record_.data(), used);
        }
        u->rows[at] = rows::kStateLoaded;
    }

    Run* run_;
    FoundSetEntry* work_;
    const ExpressionList* keys_;
    const ExpressionList* groups_;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> record_;
    static constexpr size_t kBatch = 50;
    std::unordered_set<std::string> requested_;       // ids of the batch read ahead
    std::unordered_map<std::string, size_t> held_;    // id -> its record in ahead_
    std::vector<uint8_t> ahead_;
    uint32_t next_ = 1;
    bool pending_ = false;   // image_ holds the first row of the next unit
};

// The records kept, in a new sort file that replaces the entry's.
class KeptFile {
public:
    explicit KeptFile(Run* run) : run_(run), file_(SortFileEmpty(run->imageSize)) {}
    ~KeptFile() {
        if (file_) CloseSort(file_, 0);
    }
    bool ok() const { return file_ != 0; }
    int Add(const Unit& u) {
        for (size_t at = 0; at < u.rows.size(); at += run_->imageSize) {
            uint32_t total = 0;
            if (const int s = AppendSort(file_, u.rows.data() + at, &total)) return s;
            rows_ = total;
        }
        ++units_;
        return 0;
    }
    // The entry takes the file; its found count becomes the records kept.
    void Replace(FindRunEntry* e, FoundSetEntry* work) {
        if (work->sortFile) CloseSort(work->sortFile, 0);
        work->sortFile = file_;
        work->count = rows_;
        file_ = 0;
        e->found = static_cast<int32_t>(units_);
    }

private:
    Run* run_;
    uint32_t file_;
    uint32_t rows_ = 0;
    uint32_t units_ = 0;
};

bool SameKey(const Unit& a, const Unit& b, const ExpressionList* keys) {
    return exprCmpValS(a.key.data(), b.key.data(), keys) == 0;
}

void SetPhase(Run* run, FindRunEntry* e, const FoundSetEntry* work, int phase) {
    const int32_t expected = e->found >= 0 ? e->found : static_cast<int32_t>(work->count);
    run->dialogs->DlgProgressSetPhase(expected + 1, phase);
}

}  // namespace

int FoundSetFindDuplicates(Run* run, FindRunEntry* e, const ExpressionList* keys) {
    FoundSetEntry* work = &e->work[run->main - 1];
    if (!keys || !work->sortFile) return kRunFailed;
    const bool distinct = e->specialKind == finds::kSpecialDistinct;
    const bool withFirst = e->specialKind == finds::kSpecialDuplicates;
    SetPhase(run, e, work, distinct ? kPhaseDistinct : kPhaseDuplicates);
    KeptFile kept(run);
    if (!kept.ok()) return kOutOfMemory;
    SortedUnits units(run, work, keys);
    // The units of the current group of equal keys; a group of one is no
    // duplicate.
    std::vector<Unit> group;
    const auto closeGroup = [&]() -> int {
        if (group.empty()) return 0;
        int s = 0;
        if (distinct) s = kept.Add(group.front());
        else if (group.size() > 1)
            for (size_t i = withFirst ? 0 : 1; s == 0 && i < group.size(); ++i) s = kept.Add(group[i]);
        group.clear();
        return s;
    };
    Unit u;
    int status = 0;
    while ((status = units.Next(&u)) == 0) {
        if (!group.empty() && !SameKey(group.front(), u, keys))
            if ((status = closeGroup()) != 0) break;
        // Distinct keeps the first unit of a group only: the others need not be kept.
        if (!distinct || group.empty()) group.push_back(std::move(u));
        u = Unit{};
    }
    if (status == 1) status = closeGroup();
    if (status != 0) return status;
    kept.Replace(e, work);
    return 0;
}

int FoundSetFindTopLowest(Run* run, FindRunEntry* e, const ExpressionList* keys) {
    FoundSetEntry* work = &e->work[run->main - 1];
    if (!keys || !work->sortFile) return kRunFailed;
    SetPhase(run, e, work, kPhaseTopLowest);
    const bool percent = e->topType == finds::kTopPercent || e->topType == finds::kLowestPercent;
    const uint64_t found = e->found >= 0 ? static_cast<uint64_t>(e->found) : work->count;
    const uint64_t wanted = percent ? std::max<uint64_t>(1, uint64_t{e->topCount} * found / 100) : e->topCount;
    KeptFile kept(run);
    if (!kept.ok()) return kOutOfMemory;
    // Within groups the count restarts at each group's first record.
    const ExpressionList* groups = e->groupKeys;
    SortedUnits units(run, work, keys, groups);
    Unit u, last;
    uint64_t taken = 0;
    int status = 0;
    while ((status = units.Next(&u)) == 0) {
        const bool sameGroup = taken > 0 && (!groups || exprCmpValS(last.group.data(), u.group.data(), groups) == 0);
        if (!sameGroup) {
            taken = 0;
        } else if (taken >= wanted && !SameKey(last, u, keys)) {
            // After the n-th record only its ties stay in.
            if (!groups) break;
            continue;
        }
        if ((status = kept.Add(u)) != 0) break;
        ++taken;
        last = std::move(u);
        u = Unit{};
    }
    if (status < 0) return status;
    kept.Replace(e, work);
    return 0;
}

}  // namespace foundsets
