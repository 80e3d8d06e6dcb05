// OpenTable, CloseTable, RecordCount and IsSameTable: a keyed table file and
// its primary index opened into engine contexts and described to the engine.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win_text.h"
#include "px_companion.h"
#include "px_driver_state.h"
#include "px_index_upkeep.h"
#include "px_write_safety.h"
#include "px_files.h"
#include "px_format.h"
#include "px_password.h"
#include "px_share.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_memo_slots.h"
#include "px_table.h"
#include "px_journal.h"
#include "px_tree.h"

namespace lqpdx {
namespace {

constexpr int kCacheBlocks = 16;
constexpr int kErrBlobKey = -3005;
constexpr int kErrPassword = -18;
constexpr uint16_t kAnsiCodePage = 1252;  // the Windows page the engine keeps text in

// The table's path with the extension ".DB" (an extension given is replaced).
std::string TableFilePath(const char* name) {
    std::string path = name;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path + ".DB";
}

// The member file beside the table: an existing file whose extension matches
// in either case, else the upper-case name.
std::string MemberFile(const std::string& stem, const char* upper, const char* lower) {
    struct stat st;
    const std::string a = stem + upper, b = stem + lower;
    if (stat(a.c_str(), &st) == 0) return a;
    if (stat(b.c_str(), &st) == 0) return b;
    return a;
}

// The table's sort order from its header code; an unknown code takes the
// driver's default.
int SortOrderOfCode(uint8_t code, int fallback) {
    switch (code) {
        case kSortAscii: return 0;
        case kSortIntl: return 1;
        case kSortNordan: return 2;
        case kSortSwedfin: return 3;
        default: return fallback;
    }
}

PxTableHandle* FindOpenTable(dev_t device, ino_t inode) {
    for (PxTableHandle* t = Driver().openTables; t; t = t->next)
        if (t->device == device && t->inode == inode) return t;
    return nullptr;
}

void Unlink(PxTableHandle* t) {
    for (PxTableHandle** p = &Driver().openTables; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            return;
        }
}

void CloseContexts(PxTableHandle* t) {
    PxCloseIndexes(t);
    if (t->primary) PxCloseContext(t->primary);
    if (t->data) PxCloseContext(t->data);
    t->primary = t->data = nullptr;
    PxCloseMemoFile(t);
}

// The version and kind checks of the probe, as engine codes.
int CheckProbe(int flags) {
    if (flags == kPxNotFound) return kErrNotFound;
    if (flags < 0 && flags != kPxAccessDenied) return PxMapStatus(flags);
    if (flags < 0) return 0;
    if (flags & kProbeNew) return kErrNewVersion;
    if (Driver().compatibility && (flags & kProbeMiddle)) return kErrOldFormatOnly;
    if (flags & kProbeUnkeyed) return kErrUnkeyed;
    return 0;
}

// Opens the table file and its primary index. A protected table opens with
// the password typed for it, else the engine password; without the right
// one it answers -18 (the caller may prompt), or -3003 when there is no
// primary index beside it to offer.
int OpenContexts(PxTableHandle* t, const std::string& stem, bool readOnly, bool encrypted) {
    PxOpenOptions options;
    options.cacheSize = kCacheBlocks;
    options.readOnly = readOnly;
    options.checkPassword = true;
    options.shared = t->shared;
    options.password = t->typedPassword[0] ? std::string(t->typedPassword) : PxEnginePassword();
    const std::string index = MemberFile(stem, ".PX", ".px");
    const int refused = PxFileExists(index) ? kErrPassword : kErrUnkeyed;
    if (encrypted && options.password.empty()) return refused;
    int r = PxOpenContext(MemberFile(stem, ".DB", ".db"), options, &t->data);
    if (r == kPxNotFound) return kErrNotFound;
    if (r == kPxWrongPassword || (r == kPxBadDefinition && options.password.empty())) return refused;
    if (r != 0) return r == kPxBadFile ? kErrBadFile : PxMapStatus(r);
    if (t->data->h.kind != kKindKeyed) return kErrUnkeyed;
    // A keyed table whose primary index is missing or unusable is refused and
    // left as it is; it never loses its key here.
    r = PxOpenContext(index, options, &t->primary);
    if (r != 0) return kErrUnkeyed;
    if (t->primary->h.kind != kKindPrimaryIndex) return kErrUnkeyed;
    // A primary index that takes no writes makes the whole table read-only.
    if (t->primary->readOnly) t->data->readOnly = true;
    // An index sorted under another order than its table would misplace keys.
    if (t->primary->h.sortOrder != t->data->h.sortOrder) return kErrBadVersion;
    return 0;
}

int BuildFieldArray(PxTableHandle* t, bool* readOnlyType) {
    const PxHeader& h = t->data->h;
    t->keyFieldCount = h.keyFieldCount;
    t->fields.assign(h.fields.size(), FieldDescriptor{});
    t->columns.assign(h.fields.size(), PxColumn{});
    uint32_t idSize = 0;
    for (size_t i = 0; i < h.fields.size(); ++i) {
        const PxField& f = h.fields[i];
        FieldDescriptor& d = t->fields[i];
        PxMapFieldType(f, &d, &t->hasMemo, readOnlyType);
        d.nativePosition = d.valueSlot = static_cast<uint32_t>(i);
        d.driverWord1 = static_cast<uint32_t>(f.offset);
        t->columns[i] = PxColumn{f.type, f.width, f.offset};
        if (i < h.keyFieldCount) {
            if (d.valueType == 4 || d.valueType == 6) return kErrBlobKey;
            idSize += static_cast<uint32_t>(f.width);
        }
    }
    t->head.fieldCount = static_cast<uint32_t>(t->fields.size());
    t->head.fields = t->fields.data();
    t->head.recordIdSize = idSize;
    t->head.recordSize = PxRecordBufferSize(*t);
    return 0;
}

// Finds descend the .PX only when it describes this table: the entry size
// fits the key and the root's counts add up to the record count. Otherwise
// the data chain answers (slower, but every record is still found).
bool TreeAgrees(PxTableHandle* t) {
    if (!PxIndexMatchesTable(t->primary->h, t->data->h)) return false;
    int64_t total = 0;
    if (PxIndexRecordTotal(t->primary, &total) != 0) return false;
    return total == t->data->h.recordCount;
}

void ConvertNamesFromOem(PxTableHandle* t) {
    for (FieldDescriptor& d : t->fields) OemToCharA(d.name, d.name);
}

// The companion file's password levels: with a password stored, the user
// must type one; the full-access password gives full access, the read-only
// password read-only access, anything else -6.
int ApplyPasswordLevels(PxTableHandle* t, bool readOnlyWanted, SlotWord* block) {
    uint8_t readOnlyPassword[kStoredPasswordSize] = {}, fullPassword[kStoredPasswordSize] = {};
    if (CompanionReadPassword(t, 1, readOnlyPassword) != 0) std::memset(readOnlyPassword, 0, kStoredPasswordSize);
    if (CompanionReadPassword(t, 2, fullPassword) != 0) std::memset(fullPassword, 0, kStoredPasswordSize);
    if (readOnlyPassword[0] == 0 && fullPassword[0] == 0) return 0;
    uint8_t typed[kStoredPasswordSize];
    if (const int r = PromptPasswordForCheck(t, typed); r != 0) return r;
    if (fullPassword[0] != 0 && PasswordsEqual(typed, fullPassword)) return 0;
    if (readOnlyPassword[0] == 0 || !PasswordsEqual(typed, readOnlyPassword)) return kErrReadOnly;
    if (!readOnlyWanted) {
        t->readOnly = true;
        block[0] |= kOpenReadOnly;
    }
    return 0;
}

// Opens the contexts and describes the columns; the companion file comes after.
int AttachContexts(PxTableHandle* t, bool readOnlyWanted) {
    const std::string path = t->head.tableName;
    int r = OpenContexts(t, path.substr(0, path.size() - 3), readOnlyWanted, t->encrypted);
    if (r != 0) return r;
    t->memoMode = t->data->h.IsNew() ? 2 : 1;
    t->caseInsensitive = t->memoMode == 2 && Driver().currentSort == 0 && SettingsReadNumber("ParadoxCaseSensitive", 0) == 0;
    t->sortOrder = SortOrderOfCode(t->data->h.sortOrder, Driver().defaultSort);
    bool readOnlyType = false;
    t->hasMemo = false;
    r = BuildFieldArray(t, &readOnlyType);
    if (r != 0) return r;
    t->order = PxKeyOrderOf(t->data->h);
    t->treeUsable = TreeAgrees(t);
    t->readOnly = readOnlyWanted || readOnlyType || t->data->readOnly || !PxJournalPossible(path);
    return 0;
}

// Old-format tables keep memo values in a .DBQ file beside them.
bool MemoFileMissing(const PxTableHandle& t) {
    if (!t.hasMemo || t.memoMode != 1) return false;
    const std::string path = t.head.tableName;
    const std::string stem = path.substr(0, path.size() - 3);
    return !PxFileExists(stem + ".DBQ") && !PxFileExists(stem + ".dbq");
}

}  // namespace

int PxAttachTable(PxTableHandle* t, SlotWord* block) {
    t->mayCreateCompanion = block ? (block[0] & kOpenNoCompanion) == 0 : true;
    // A change that failed and could not be rolled back is rolled back
    // now; until that works the table opens read-only.
    // A shared table's journal is another user's while that user holds the
    // lock file: it is applied at the next change, under the lock.
    if (t->shared || PxRecoverFamily(t->head.tableName) == 0) t->rollbackPending = false;
    else t->rollbackPending = true;
    const bool readOnlyWanted = (block && (block[0] & kOpenReadOnly) != 0) || t->rollbackPending;
    if (block && (block[0] & kOpenUpgradeCompanion)) {
        if (const int r = CompanionUpgrade(t); r != 0) return r;
    }
    if (block) block[0] = 0;
    t->companionUnusable = false;
    t->recordLocked = false;
    t->lockedKey.clear();
    CloseContexts(t);
    t->fields.clear();
    t->columns.clear();
    t->head.fields = nullptr;
    t->head.fieldCount = 0;
    t->cursor = PxCursor{};
    t->changed = false;
    if (const int r = AttachContexts(t, readOnlyWanted); r != 0) {
        CloseContexts(t);
        return r;
    }
    CompanionClose(t);
    t->companionVerified = false;
    t->companionReadOnly = false;
    // Text is stored in the code page the header names: the Windows page, or
    // one of the OEM pages; a header that names none is read as OEM. The
    // companion file, once made, keeps the choice (the user may change it).
    const uint16_t headerPage = t->data->h.codePage;
    t->oemPage = headerPage == 437 || headerPage == 850 ? headerPage : 0;
    t->ansiText = headerPage == kAnsiCodePage;
    int r = CompanionOpen(t);
    if (r == 0 && block) {
        r = ApplyPasswordLevels(t, readOnlyWanted, block);
    }
    CompanionClose(t);
    if (r != 0 && r != kErrNoCompanion) {
        CloseContexts(t);
        return r;
    }
    if (!t->ansiText) ConvertNamesFromOem(t);
    t->head.recordSize = PxRecordBufferSize(*t);
    PxOpenIndexes(t);
    PxGuardTable(t);
    return 0;
}

void PxDetachTable(PxTableHandle* t) {
    // What the caches hold goes to disk and ends the unit of writes first.
    if (t->journal && !PxJournalFailed(t->journal)) PxSettleTable(t);
    CompanionClose(t);
    CloseContexts(t);
    PxUnguardTable(t);
    t->recordLocked = false;
    t->lockedKey.clear();
}

void PxForgetTable(PxTableHandle* t) {
    PxDetachTable(t);
    Unlink(t);
    --Driver().openCount;
    delete t;
}

void PxRefreshFieldNames(PxTableHandle* t) {
    if (!t->data) return;
    const std::vector<PxField>& columns = t->data->h.fields;
    for (size_t i = 0; i < columns.size() && i < t->fields.size(); ++i) {
        FieldDescriptor mapped{};
        bool hasMemo = false, readOnlyType = false;
        PxMapFieldType(columns[i], &mapped, &hasMemo, &readOnlyType);
        std::memcpy(t->fields[i].name, mapped.name, sizeof mapped.name);
        if (!t->ansiText) OemToCharA(t->fields[i].name, t->fields[i].name);
    }
}

}  // namespace lqpdx

using namespace lqpdx;

int lqpdx::PxOpenTable(const char* name, TableHandle** handleVar, SlotWord* block, HMODULE engineModule,
                       const char* typed) {
    PxDriverState& d = Driver();
    if (!name || !handleVar) return kErrGeneral;
    const std::string path = TableFilePath(name);
    const std::string stem = path.substr(0, path.size() - 3);
    const std::string file = MemberFile(stem, ".DB", ".db");
    struct stat st;
    if (stat(file.c_str(), &st) == 0) {
        if (PxTableHandle* open = FindOpenTable(st.st_dev, st.st_ino)) {
            ++open->openCount;
            ++d.openCount;
            if (block) {
                block[0] = open->readOnly ? 1 : 0;
                block[1] = 2;
            }
            *handleVar = &open->head;
            return 0;
        }
    }
    const int flags = PxProbeTableFile(file.substr(0, file.size() - 3));
    const int probe = CheckProbe(flags);
    if (probe != 0) return probe;
    auto* t = new PxTableHandle;
    t->head.engineModule = engineModule;
    std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", file.c_str());
    t->device = st.st_dev;
    t->inode = st.st_ino;
    t->sortOrder = d.defaultSort;
    t->encrypted = flags > 0 && (flags & kProbeEncrypted) != 0;
    if (typed) std::snprintf(t->typedPassword, sizeof t->typedPassword, "%s", typed);
    const SlotWord flagsIn = block ? block[0] : 0;
    // Every table on this system's drives counts as local: a logged-in
    // driver shares it when told to treat local tables as shared.
    t->shared = d.loggedIn && d.localAsShared != 0;
    const auto attach = [&] { return t->shared ? PxShareAttach(t, block) : PxAttachTable(t, block); };
    int r = t->shared ? PxShareJoin(t) : 0;
    if (r == 0) r = attach();
    if (r == kErrPassword && !(typed && typed[0])) {
        // Asked once; a second refusal stands.
        r = PromptTablePassword(t);
        if (r == 0) {
            if (block) block[0] = flagsIn;
            r = attach();
        }
    }
    if (r != 0) {
        PxShareLeave(t);
        CloseContexts(t);
        delete t;
        return r;
    }
    if (block && MemoFileMissing(*t)) block[0] |= kOpenMemoFileMissing;
    t->next = d.openTables;
    d.openTables = t;
    ++d.openCount;
    if (block) block[1] = 2;
    *handleVar = &t->head;
    return 0;
}

VLMR_EXPORT int OpenTable(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE engineModule) {
    return PxOpenTable(name, handleVar, block, engineModule, nullptr);
}

VLMR_EXPORT int CloseTable(TableHandle* h) {
    PxDriverState& d = Driver();
    PxTableHandle* t = AsPx(h);
    if (t->openCount > 1) {
        --t->openCount;
        --d.openCount;
        return 0;
    }
    int kept = PxSettleTable(t);
    PxShareLeave(t);
    if (PxCloseIndexes(t) != 0 && kept == 0) kept = kErrGeneral;
    if (t->primary && PxCloseContext(t->primary) != 0) kept = kErrGeneral;
    if (t->data) {
        const int r = PxCloseContext(t->data);
        if (r != 0) kept = PxMapStatus(r);
    }
    t->primary = t->data = nullptr;
    PxCloseMemoFile(t);
    PxUnguardTable(t);
    --d.openCount;
    Unlink(t);
    delete t;
    return kept;
}

VLMR_EXPORT int RecordCount(TableHandle* h, int32_t* count, SlotWord) {
    PxTableHandle* t = AsPx(h);
    PxSharedRead shared(t);
    if (shared.status != 0) return shared.status;
    *count = t->data->h.recordCount;
    return 0;
}

// The same file by device and inode: two path forms of one table agree, and
// nothing is written into the user's folder to find out.
VLMR_EXPORT int IsSameTable(TableHandle* a, TableHandle* b) {
    if (!a || !b) return 0;
    const PxTableHandle* x = AsPx(a);
    const PxTableHandle* y = AsPx(b);
    return x->device == y->device && x->inode == y->inode ? 1 : 0;
}
