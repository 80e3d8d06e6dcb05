// OpenTable: the header and field descriptors of an existing table file.
#include <cstdio>
#include <cstring>
#include <memory>

#include "LQDBF_ids.h"
#include "dbf_header.h"
#include "diag_log.h"
#include "field_values.h"
#include "driver_state.h"
#include "file_slot_pool.h"
#include "locks.h"
#include "own_index.h"
#include "platform/win_files.h"
#include "platform/win_resources.h"
#include "qengine.h"
#include "platform/win_text.h"
#include "slots.h"
#include "table_files.h"
#include "table_names.h"
#include "table_password_slots.h"

namespace lqdbf {
namespace {

// A name starting with two backslashes is a network path and needs no drive query. A letter and
// colon are asked about by their root, so "F:\data\a.dbf" asks about "F:\". For other names the
// null root makes Windows look at the current directory's drive.
bool OnNetwork(const char* name) {
    if (name[0] == '\\' && name[1] == '\\') return true;
    const char* colon = std::strchr(name, ':');
    if (colon && colon == name + 1) {
        const char root[4] = {name[0], ':', '\\', 0};
        return GetDriveTypeA(root) == DRIVE_REMOTE;
    }
    return GetDriveTypeA(nullptr) == DRIVE_REMOTE;
}

int OpenError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return kStatusNoSuchFile;
        case ERROR_TOO_MANY_OPEN_FILES: return kStatusTooManyFiles;
        case ERROR_SHARING_VIOLATION: return kStatusSharing;
        default: return kStatusOpenFailed;
    }
}

int OpenFile(DbfTable* t, bool readOnly) {
    // Without sharing the mode is 0, so no second open of the file succeeds while this handle
    // lives, not even one from this process.
    const DWORD share = t->shared ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    const DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    t->file = CreateFileA(t->head.tableName, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A write open refused for lack of rights is tried again for reading only, and the table is
    // marked read-only. Other errors, such as a sharing violation, return at once. The error is
    // fetched first because a later Windows call may overwrite it.
    if (t->file == INVALID_HANDLE_VALUE && !readOnly) {
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_NETWORK_ACCESS_DENIED) return OpenError(error);
        t->file = CreateFileA(t->head.tableName, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
        t->readOnly = true;
    }
    if (t->file == INVALID_HANDLE_VALUE) return OpenError(GetLastError());
    t->readOnly = t->readOnly || readOnly;
    return 0;
}

// Reads `size` bytes at 0, under a lock of them on a shared table.
int ReadHeaderBytes(DbfTable* t, uint8_t* bytes, uint32_t size, uint32_t* got) {
    const ByteRange range{0, size};
    if (t->shared && LockRange(t, t->file, range) != 0) return kEngineLocked;
    const int r = ReadWithRetry(t->file, 0, bytes, size, got);
    if (t->shared) UnlockRange(t, t->file, range);
    // Only a locked range is passed on as an error. A short or failed read also returns 0, so the
    // caller must judge the result by `got`.
    return r == kEngineLocked ? kEngineLocked : 0;
}

// Reads in two steps because the length of the whole header is known only from its fixed start.
// Members of `t` are filled along the way, so a failure leaves them partly set, and OpenTable then
// discards the table.
int ReadLayout(DbfTable* t) {
    uint8_t start[kHeaderStartSize];
    uint32_t got = 0;
    int r = ReadHeaderBytes(t, start, sizeof start, &got);
    if (r != 0) return r;
    DbfHeaderStart header;
    r = ParseHeaderStart(start, got, &header);
    if (r != 0) return r;
    t->passwordProtected = header.passwordMarker == kPasswordMarker;
    // The caller's type code goes in and may come back changed. OpenTable hands the result back in
    // word 1 of its block.
    const MemoKind memo = MemoKindOf(header.version, t->typeCode);
    t->hasMemoFields = memo.hasMemo;
    t->typeCode = memo.typeCode;
    // A missing memo file does not fail the open. It only sets a flag, which OpenTable reports to
    // the caller.
    if (memo.hasMemo && !FileExists(CompanionName(t->head.tableName, memo.extension))) t->memoMissing = true;
    std::vector<uint8_t> whole(header.headerLength);
    r = ReadHeaderBytes(t, whole.data(), header.headerLength, &got);
    if (r != 0) return r;
    if (got < header.headerLength) return kStatusBadHeader;
    // The language byte tells the character set other programs wrote the text in.
    const uint8_t language = header.headerLength > kLanguageByte ? whole[kLanguageByte] : 0;
    t->ansiText = LanguageIsAnsi(language);
    t->oemCodePage = static_cast<uint16_t>(OemPageOfLanguage(language));
    DbfLayout layout;
    r = ParseFieldDescriptors(whole.data(), whole.size(), header.recordLength, &layout);
    if (r != 0) return r;
    t->headerLength = header.headerLength;
    t->recordLength = layout.recordLength;
    t->layout = std::move(layout.all);
    t->fields = std::move(layout.kept);
    t->hasUnsupportedFields = layout.unsupported;
    return 0;
}

// Needs the finished field list: the handle gets a raw pointer into t->fields, so adding or
// removing fields later would leave it dangling. The count, pointer and record id size are set
// before DataBuffRecSize, which is given the handle they belong to.
void SetUpState(DbfTable* t) {
    t->recordCount = -1;
    t->memoSlot = t->indexSlot = -1;
    t->head.fieldCount = static_cast<uint32_t>(t->fields.size());
    t->head.fields = t->fields.data();
    t->head.recordIdSize = 4;
    t->head.recordSize = DataBuffRecSize(&t->head);
    t->image.assign(t->recordLength + 1, ' ');
    t->oldImage.assign(t->recordLength + 1, ' ');
}

// A table whose header does not name an ANSI code page keeps its names and
// text in OEM.
void UseOemNames(DbfTable* t) {
    if (t->ansiText) return;
    // Converts in place in the array that head.fields already points to, so users of the handle
    // see the converted names.
    for (FieldDescriptor& f : t->fields) platform::OemPageToAnsi(f.name, f.name, std::strlen(f.name), TextCodePage(*t));
}

// A protected table: the caller's value or the dialog decides the access;
// read-only access reopens the file for reading only. A reopen inside the
// driver (`given` null, no asking) takes the stored table password.
int CheckTablePassword(DbfTable* t, const PasswordValue* given, bool ask) {
    if (!ask) return UseStoredTransform(t);
    bool readOnlyAccess = false;
    int r = didxCheckPassword(t, given, &readOnlyAccess);
    if (r != 0 || !readOnlyAccess || t->readOnly) return r;
    // The first handle has to go before the reopen, since an unshared handle would make the second
    // open fail. The transform set by the password check lives in `t` and survives the change of
    // handle.
    CloseHandle(t->file);
    t->file = INVALID_HANDLE_VALUE;
    return OpenFile(t, true);
}

// A refusal the status number alone does not explain is logged and kept as
// the driver's last error text, which the error report shows to the user.
void NoteRefusal(DbfTable* t, int status) {
    if (status != kStatusForeignVersion) return;
    char text[200] = {};
    LoadStringA(Driver().languageLibrary, IDS_FOREIGN_VERSION, text, sizeof text);
    LogWrite(t, kLogNoCategory, "Open refused (%d): %s", status, text);
    Driver().lastErrorText = text;
}

// A header that counts records the file lacks: the table opens with the
// records the file holds and the opener is told once, here.
void NoteCountBeyondFile(DbfTable* t) {
    const int64_t stated = ReadStatedCount(t);
    // Zero or a negative result leaves nothing to compare. With 100 records stated and room for
    // 90, the flag is set and both numbers are logged; the header itself is not changed.
    if (stated <= 0) return;
    const uint32_t held = RecordsTheFileHolds(t, static_cast<uint32_t>(stated));
    if (held >= stated) return;
    t->countBeyondFile = true;
    LogWrite(t, kLogNoCategory, "The header counts %lu records, the file holds %lu",
             static_cast<unsigned long>(stated), static_cast<unsigned long>(held));
}

}  // namespace

// On success the table heads the open list with a count of 1. On failure it is not linked and its
// handle is closed, while the DbfTable itself still belongs to the caller.
int OpenDbfFile(DbfTable* t, bool readOnly, const PasswordValue* given, bool askPassword) {
    DriverState& d = Driver();
    d.lastErrorText.clear();
    // Settled before OpenFile, which derives the share mode from it. A file on a local drive is
    // shared only when local sharing is switched on.
    t->shared = d.lockScheme != kNoSharing && (d.localSharing || OnNetwork(t->head.tableName));
    t->sharedAtOpen = t->shared;
    int r = OpenFile(t, readOnly);
    if (r != 0) return r;
    t->lockScheme = d.lockScheme;
    if (t->lockScheme == kSchemeFox && FileExists(WithExtension(t->head.tableName, ".cdx"))) t->lockScheme = kSchemeFoxCdx;
    t->indexTimeCheck = d.indexTimeCheck;
    LogOpen(t);
    // Rotation 0 means no transform, so an unprotected table's bytes are used as stored. Clearing
    // comes before the password check, which may set a real key.
    t->passwordTransform[0] = t->passwordTransform[1] = 0;
    r = ReadLayout(t);
    // Must follow ReadLayout: that call finds the password marker and the field count from which
    // the password block's offset is computed.
    if (r == 0 && t->passwordProtected) r = CheckTablePassword(t, given, askPassword);
    // An own index file of a newer version refuses the table, not just its indexes.
    if (r == 0) r = didxVersionChk(t);
    if (r == 0) {
        SetUpState(t);
        NoteCountBeyondFile(t);
        t->fileSlot = Pool().Acquire(t, kSlotTableFile, &t->file);
        // A negative slot number is itself the error status and goes through the same clean-up
        // below.
        if (t->fileSlot < 0) r = t->fileSlot;
    }
    if (r != 0) {
        NoteRefusal(t, r);
        LogClose(t);
        CloseHandle(t->file);
        t->file = INVALID_HANDLE_VALUE;
        return r;
    }
    UseOemNames(t);
    t->next = d.openTables;
    d.openTables = t;
    t->openCount = 1;
    return 0;
}

// Walks the links rather than the tables, so removing the first entry needs no special case. A
// table not in the list only has its `next` cleared. Nothing is closed or freed here.
void Unlink(DbfTable* t) {
    for (DbfTable** p = &Driver().openTables; *p; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            break;
        }
    }
    t->next = nullptr;
}

}  // namespace lqdbf

using namespace lqdbf;

// `block` carries values both ways: flags, type code and password pointer go in; state flags and
// the final type code come out for a newly opened table. *handleVar is written only on success.
VLMR_EXPORT int OpenTable(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE) {
    if (!name || !handleVar || !block) return kEngineBadArgument;
    const SlotWord flags = block[0];
    for (DbfTable* open = Driver().openTables; open; open = open->next) {
        if (!SameTableName(open->head.tableName, name)) continue;
        // A table already open gets the same handle back with a higher count. SetPassword relies
        // on this count to refuse a table password change while it is above 1.
        ++open->openCount;
        open->convertOldIndexInfo = (flags & kOpenFlagConvertOldIndex) != 0;
        block[0] = open->readOnly ? 1 : 0;
        SelectTable(&open->head);
        *handleVar = &open->head;
        return 0;
    }
    char full[MAX_PATH + 1] = {};
    const std::string withExtension = WithExtension(name, ".dbf");
    // The stored name is absolute, so a later change of the current directory does not affect
    // reopening the file or finding its companions.
    if (!GetFullPathNameA(withExtension.c_str(), sizeof full, full, nullptr)) return kStatusNoSuchFile;
    if (std::strlen(full) > 260) return kEngineTableNameTooLong;
    auto t = std::make_unique<DbfTable>();
    std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", full);
    t->typeCode = static_cast<uint32_t>(block[1]);
    t->convertOldIndexInfo = (flags & kOpenFlagConvertOldIndex) != 0;
    t->indexMayCreate = (flags & kOpenFlagNoIndexCreate) == 0;
    SelectTable(&t->head);
    // Word 2 may point to the 17-byte password value to check.
    PasswordValue given{};
    if (block[2]) std::memcpy(given.data(), reinterpret_cast<const uint8_t*>(block[2]), given.size());
    const int r = OpenDbfFile(t.get(), (flags & kOpenFlagReadOnly) != 0, block[2] ? &given : nullptr, true);
    given.fill(0);
    if (r != 0) {
        // The table is destroyed on return, so the driver must not keep it as the current one.
        Driver().current = nullptr;
        return r;
    }
    // Read-only may be reported without having been requested, after the access fallback or a
    // read-only password.
    block[0] = (t->readOnly ? kOpenFlagReadOnly : 0) | (t->memoMissing ? kOpenFlagMemoMissing : 0) |
               (t->countBeyondFile ? kOpenFlagCountBeyondFile : 0);
    block[1] = t->typeCode;
    LogWrite(t.get(), kLogNoCategory, "Open(net type=%u, local share=%u)", Driver().lockScheme,
             Driver().localSharing ? 1u : 0u);
    *handleVar = &t.release()->head;
    return 0;
}

// Different handles are compared by path without extension, so "C:\D\A.DBF" and "C:\D\A" match.
// Unless both are the same pointer, neither may be null.
VLMR_EXPORT int IsSameTable(TableHandle* a, TableHandle* b) {
    if (a == b) return 1;
    return SameTableName(a->tableName, b->tableName) ? 1 : 0;
}
