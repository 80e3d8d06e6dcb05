#include "px_journal.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "platform/win_files.h"
#include "px_files.h"
#include "px_status.h"

namespace lqpdx {

// Journal file: "PXJ1", then records: 'P' u32 id, u16 length, path (a
// guarded file); 'S' u32 id, i64 size (its size when the unit began); 'B'
// u32 id, i64 offset, u32 length, bytes (what a write overwrote).
struct PxJournal {
    std::string path;
    HANDLE file = nullptr;  // open while a unit is (a kept file: from the first unit on)
    bool unitOpen = false;  // a unit's records are in the file
    bool keepFile = false;  // see PxJournalKeepFile
    int64_t end = 0;
    bool failed = false;
    bool appendFailed = false;  // the journal file may end in a torn record: no more writes this unit
    bool unsynced = false;      // saves not yet synced
    bool deferSyncs = false;    // see PxJournalDeferSyncs
    std::set<HANDLE> pendingSync;  // guarded files written since their last sync
    struct Guarded {
        uint32_t id = 0;
        std::string path;
        bool soft = false;
        bool sized = false;
        int64_t size = 0;
        std::set<std::pair<int64_t, uint32_t>> saved;
    };
    std::map<HANDLE, Guarded> guarded;
    uint32_t nextId = 1;
};

namespace {

constexpr char kMagic[4] = {'P', 'X', 'J', '1'};

std::vector<PxJournal*>& Journals() {
    static std::vector<PxJournal*> all;
    return all;
}

PxJournal* JournalOf(HANDLE file, PxJournal::Guarded** guarded) {
    for (PxJournal* j : Journals()) {
        auto it = j->guarded.find(file);
        if (it != j->guarded.end()) {
            *guarded = &it->second;
            return j;
        }
    }
    return nullptr;
}

constexpr int64_t kMarkSize = sizeof kMagic;

// Opens the journal file for a unit: a new file, or a kept one (opened once,
// shared with the other users' kept journals of the table).
bool OpenForUnit(PxJournal* j) {
    if (!j->file) {
        const int r = j->keepFile ? PxOpenSharedFile(j->path, &j->file) : PxCreateFile(j->path, kCreateTruncate, &j->file);
        if (r != kPxOk) {
            j->file = nullptr;
            return false;
        }
    }
    // A kept file was cut back to its mark by the last unit (another user's
    // too); it is cut again so that nothing stale follows this unit's records.
    if (PxWriteAt(j->file, 0, kMagic, 4) != 4 || (j->keepFile && !PxTruncateFile(j->file, kMarkSize))) {
        // Made again at the next record: a journal without its mark
        // would read as empty.
        PxCloseFile(j->file);
        j->file = nullptr;
        PxDeleteFile(j->path);
        return false;
    }
    j->end = kMarkSize;
    j->unitOpen = true;
    return true;
}

// The journal's own writes go around the hook.
bool Append(PxJournal* j, const std::vector<uint8_t>& record) {
    if (!j->unitOpen && !OpenForUnit(j)) return false;
    if (PxWriteAt(j->file, j->end, record.data(), static_cast<uint32_t>(record.size())) !=
        static_cast<int64_t>(record.size())) {
        // A torn record is cut off again, so that the journal ends with
        // whole records; when even that fails it takes no more.
        if (!PxTruncateFile(j->file, j->end)) j->appendFailed = true;
        return false;
    }
    j->end += static_cast<int64_t>(record.size());
    return true;
}

void Put(std::vector<uint8_t>* r, const void* p, size_t n) {
    r->insert(r->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}
void Put32(std::vector<uint8_t>* r, uint32_t v) {
    uint8_t b[4];
    bytes::Put32(b, v);
    Put(r, b, 4);
}
void Put64(std::vector<uint8_t>* r, int64_t v) {
    Put32(r, static_cast<uint32_t>(static_cast<uint64_t>(v)));
    Put32(r, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}
int64_t Get64(const uint8_t* p) {
    return static_cast<int64_t>(bytes::Get32(p) | static_cast<uint64_t>(bytes::Get32(p + 4)) << 32);
}

bool SaveSize(PxJournal* j, PxJournal::Guarded* g, HANDLE file) {
    if (g->sized) return true;
    std::vector<uint8_t> r{'P'};
    Put32(&r, g->id);
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(g->path.size(), 0xFFFF));
    r.push_back(static_cast<uint8_t>(length));
    r.push_back(static_cast<uint8_t>(length >> 8));
    Put(&r, g->path.data(), length);
    g->size = PxFileSize(file);
    if (g->size < 0) return false;
    r.push_back('S');
    Put32(&r, g->id);
    Put64(&r, g->size);
    if (!Append(j, r)) return false;
    g->sized = true;
    return true;
}

struct Restore {
    std::string path;
    int64_t size = -1;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> ranges;
};

}  // namespace

PxJournal* PxJournalCreate(const std::string& path) {
    auto* j = new PxJournal;
    j->path = path;
    Journals().push_back(j);
    return j;
}

void PxJournalDestroy(PxJournal* journal) {
    if (!journal) return;
    PxJournalSyncPending(journal);
    auto& all = Journals();
    all.erase(std::remove(all.begin(), all.end(), journal), all.end());
    if (journal->file) {
        PxCloseFile(journal->file);
        // A kept file without a unit goes; while another user keeps it open
        // the delete is refused and that user's close deletes it.
        if (journal->keepFile && !journal->unitOpen && !PxJournalHoldsUnit(journal->path))
            PxDeleteFile(journal->path);
    }
    delete journal;
}

void PxJournalKeepFile(PxJournal* journal, bool keep) {
    if (journal && !journal->unitOpen && !journal->file) journal->keepFile = keep;
}

bool PxJournalHoldsUnit(const std::string& path) { return PxOwnFileSize(path) > kMarkSize; }

void PxJournalGuard(PxJournal* journal, HANDLE file, const std::string& path, bool soft) {
    if (!journal || !file) return;
    PxJournal::Guarded g;
    g.id = journal->nextId++;
    g.path = path;
    g.soft = soft;
    journal->guarded[file] = std::move(g);
}

bool PxJournalFailed(const PxJournal* journal) { return journal && journal->failed; }

int PxJournalCommit(PxJournal* journal) {
    if (!journal || journal->failed) return journal ? PxFail(23701, kPxIoError) : kPxOk;
    if (!journal->unitOpen) return kPxOk;
    for (auto& [file, g] : journal->guarded) {
        if (!g.sized) continue;
        if (journal->deferSyncs) journal->pendingSync.insert(file);
        else if (PxCommitFile(file) != 0) return PxFail(23702, kPxIoError);
    }
    journal->unsynced = false;
    journal->unitOpen = false;
    // A kept file is cut back to its mark (its unit is over: nothing to
    // roll back); else, or when the cut fails, the file goes.
    if (!journal->keepFile || !PxTruncateFile(journal->file, kMarkSize)) {
        PxCloseFile(journal->file);
        journal->file = nullptr;
        PxDeleteFile(journal->path);
    }
    journal->appendFailed = false;
    for (auto& [file, g] : journal->guarded) {
        g.sized = false;
        g.saved.clear();
    }
    return kPxOk;
}

namespace {

int Save(HANDLE file, int64_t offset, uint32_t size, bool sync) {
    PxJournal::Guarded* g = nullptr;
    PxJournal* j = JournalOf(file, &g);
    if (!j) return kPxOk;
    // Nothing more until the unit is rolled back or, after a torn journal
    // record, ended.
    if (j->failed || j->appendFailed) return PxFail(23703, kPxIoError);
    if (!SaveSize(j, g, file)) {
        if (!g->soft) j->failed = true;
        return PxFail(23704, kPxIoError);
    }
    // Bytes past the size the unit began with go with the truncation.
    if (offset >= g->size || g->saved.count({offset, size})) {
        if (sync && j->unsynced && !j->deferSyncs) {
            if (PxCommitFile(j->file) != 0) {
                if (!g->soft) j->failed = true;
                return PxFail(23706, kPxIoError);
            }
            j->unsynced = false;
        }
        return kPxOk;
    }
    const uint32_t length = static_cast<uint32_t>(std::min<int64_t>(size, g->size - offset));
    std::vector<uint8_t> r{'B'};
    Put32(&r, g->id);
    Put64(&r, offset);
    Put32(&r, length);
    const size_t at = r.size();
    r.resize(at + length);
    if (PxReadAt(file, offset, r.data() + at, length) != static_cast<int64_t>(length) || !Append(j, r) ||
        (sync && !j->deferSyncs && PxCommitFile(j->file) != 0)) {
        if (!g->soft) j->failed = true;
        return PxFail(23705, kPxIoError);
    }
    j->unsynced = !sync || j->deferSyncs;
    g->saved.insert({offset, size});
    return kPxOk;
}

}  // namespace

int PxJournalBeforeWrite(HANDLE file, int64_t offset, uint32_t size) { return Save(file, offset, size, true); }

int PxJournalPrepare(HANDLE file, int64_t offset, uint32_t size) { return Save(file, offset, size, false); }

int PxJournalSync(HANDLE file) {
    PxJournal::Guarded* g = nullptr;
    PxJournal* j = JournalOf(file, &g);
    if (!j || !j->unsynced || j->deferSyncs) return kPxOk;
    if (PxCommitFile(j->file) != 0) {
        if (!g->soft) j->failed = true;
        return PxFail(23707, kPxIoError);
    }
    j->unsynced = false;
    return kPxOk;
}

void PxJournalWriteFailed(HANDLE file) {
    PxJournal::Guarded* g = nullptr;
    PxJournal* j = JournalOf(file, &g);
    if (j && !g->soft) j->failed = true;
}

void PxJournalForget(HANDLE file) {
    for (PxJournal* j : Journals()) {
        if (j->pendingSync.erase(file)) PxCommitFile(file);  // closed: its writes go to disk first
        j->guarded.erase(file);
    }
}

void PxJournalDeferSyncs(PxJournal* journal, bool defer) {
    if (journal) journal->deferSyncs = defer;
}

bool PxJournalDefersSyncs(const PxJournal* journal) { return journal && journal->deferSyncs; }

int PxJournalSyncPending(PxJournal* journal) {
    if (!journal) return kPxOk;
    int status = kPxOk;
    for (HANDLE file : journal->pendingSync)
        if (PxCommitFile(file) != 0) status = PxFail(23708, kPxIoError);
    journal->pendingSync.clear();
    return status;
}

int PxJournalSyncFile(HANDLE file) {
    PxJournal::Guarded* g = nullptr;
    PxJournal* j = JournalOf(file, &g);
    if (j && j->deferSyncs) {
        j->pendingSync.insert(file);
        return kPxOk;
    }
    return PxCommitFile(file) == 0 ? kPxOk : PxFail(23709, kPxIoError);
}

namespace {

// The journal's unit is over: the file is cut to nothing first (other users
// may keep it open, and a kept file is not deleted under them), then goes.
void EndRecovered(const std::string& path) {
    HANDLE f = nullptr;
    if (PxOpenSharedFile(path, &f) == kPxOk) {
        PxTruncateFile(f, 0);
        PxCloseFile(f);
    }
    PxDeleteFile(path);
}

}  // namespace

int PxJournalRecover(const std::string& path) {
    HANDLE in = nullptr;
    // Opened as the users' kept journals are, which may hold it open.
    if (!PxFileExists(path) || PxOpenFile(path, kOpenShared, &in) != kPxOk) return kPxOk;
    const int64_t size = PxFileSize(in);
    std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(size, 0)));
    const bool read = PxReadAt(in, 0, data.data(), static_cast<uint32_t>(data.size())) == size;
    PxCloseFile(in);
    if (!read) return PxFail(23801, kPxIoError);
    if (data.size() < 4 || std::equal(kMagic, kMagic + 4, data.begin()) == false) {
        // A journal cut before its first record saved nothing to restore.
        EndRecovered(path);
        return kPxOk;
    }
    std::map<uint32_t, Restore> files;
    // Records cut short by a crash were never followed by their write.
    for (size_t at = 4; at < data.size();) {
        const uint8_t type = data[at];
        if (type == 'P' && at + 7 <= data.size()) {
            const uint32_t id = bytes::Get32(&data[at + 1]);
            const size_t length = bytes::Get16(&data[at + 5]);
            if (at + 7 + length > data.size()) break;
            files[id].path.assign(reinterpret_cast<const char*>(&data[at + 7]), length);
            at += 7 + length;
        } else if (type == 'S' && at + 13 <= data.size()) {
            files[bytes::Get32(&data[at + 1])].size = Get64(&data[at + 5]);
            at += 13;
        } else if (type == 'B' && at + 17 <= data.size()) {
            const uint32_t id = bytes::Get32(&data[at + 1]);
            const int64_t offset = Get64(&data[at + 5]);
            const size_t length = bytes::Get32(&data[at + 13]);
            if (at + 17 + length > data.size()) break;
            files[id].ranges.emplace_back(offset, std::vector<uint8_t>(data.begin() + static_cast<long>(at + 17),
                                                                       data.begin() + static_cast<long>(at + 17 + length)));
            at += 17 + length;
        } else {
            break;
        }
    }
    for (auto& [id, r] : files) {
        if (r.path.empty()) continue;
        HANDLE f = nullptr;
        // Other users may hold a shared table's files open: its units are
        // rolled back under the table's lock, as they were written.
        if (PxOpenFile(r.path, kOpenShared, &f) != kPxOk) {
            if (!PxFileExists(r.path)) continue;  // gone with its family
            return PxFail(23802, kPxIoError);
        }
        bool ok = true;
        // Later saves first: the first save of a range holds its true bytes.
        for (auto it = r.ranges.rbegin(); ok && it != r.ranges.rend(); ++it)
            ok = PxWriteAt(f, it->first, it->second.data(), static_cast<uint32_t>(it->second.size())) ==
                 static_cast<int64_t>(it->second.size());
        if (ok && r.size >= 0) ok = PxTruncateFile(f, r.size);
        if (ok) ok = PxCommitFile(f) == 0;
        PxCloseFile(f);
        if (!ok) return PxFail(23803, kPxIoError);
    }
    EndRecovered(path);
    return kPxOk;
}

}  // namespace lqpdx
