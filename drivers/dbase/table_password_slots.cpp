// SetPassword and GetPassword, and the password check of a protected table.
// A table without a table password keeps its two password values in its own
// index file (only empty ones are ever written there); a protected table
// keeps them in the password block of its table file.
#include <cstring>

#include "driver_state.h"
#include "locks.h"
#include "own_index.h"
#include "password_dialog.h"
#include "record_io.h"
#include "slots.h"
#include "table_password.h"
#include "table_manage.h"
#include "table_password_slots.h"

namespace lqdbf {
namespace {

constexpr uint32_t kWhichReadOnly = 1;
constexpr uint32_t kWhichTable = 2;
constexpr uint32_t kReadOnlyHeaderAt = 50;
constexpr uint32_t kTableHeaderAt = 67;

bool IsEmptyValue(const PasswordValue& v) { return v[0] == kPasswordUnset || v[0] == kPasswordEmpty; }

// Where the block lies: after the descriptors and their end mark.
uint64_t PasswordBlockOffset(const DbfTable* t) { return 32ull * t->layout.size() + 33; }

int WriteIndexPassword(DbfTable* t, uint32_t which, const PasswordValue& v) {
    int r = didxOpen(t);
    if (r != 0) return r;
    if (t->indexReadOnly) return kStatusReadOnlyTable;
    TableIndexes& ti = IndexesOf(t);
    if ((r = ReadHeader(ti)) != 0) return r;
    std::memcpy(which == kWhichTable ? ti.header.password : ti.header.readOnlyPassword, v.data(), v.size());
    return IdxWriteAt(t->indexFile, which == kWhichTable ? kTableHeaderAt : kReadOnlyHeaderAt, v.data(),
                      static_cast<uint32_t>(v.size()))
               ? 0
               : kIdxWriteFailed;
}

}  // namespace

int ReadTablePasswords(DbfTable* t, TablePasswords* out) {
    *out = TablePasswords{};
    if (t->passwordProtected) {
        uint8_t block[kPasswordBlockSize];
        uint32_t got = 0;
        const int r = ReadWithRetry(t->file, PasswordBlockOffset(t), block, sizeof block, &got);
        if (r != 0 && r != kShortRead) return r;
        if (got == sizeof block) *out = ParsePasswordBlock(block);
        return 0;
    }
    if (didxOpen(t) != 0) return 0;   // no own index file: no passwords
    TableIndexes& ti = IndexesOf(t);
    if (ReadHeader(ti) != 0) return 0;
    std::memcpy(out->readOnly.data(), ti.header.readOnlyPassword, out->readOnly.size());
    std::memcpy(out->table.data(), ti.header.password, out->table.size());
    return 0;
}

namespace {
void SetTransform(DbfTable* t, const PasswordValue& table) {
    const ScrambleKey key = ScrambleKeyFor(table);
    t->passwordTransform[0] = key.mask;
    t->passwordTransform[1] = key.rotation;
}
}  // namespace

int UseStoredTransform(DbfTable* t) {
    TablePasswords stored;
    const int r = ReadTablePasswords(t, &stored);
    if (r != 0) return r;
    if (IsEmptyValue(stored.table)) return kStatusBadPasswordMarker;
    SetTransform(t, stored.table);
    return 0;
}

int didxCheckPassword(DbfTable* t, const PasswordValue* given, bool* readOnlyAccess) {
    *readOnlyAccess = false;
    TablePasswords stored;
    int r = ReadTablePasswords(t, &stored);
    if (r != 0) return r;
    if (stored.table[0] == kPasswordUnset || stored.table[0] == kPasswordEmpty)
        return t->passwordProtected ? kStatusBadPasswordMarker : 0;
    bool granted = false;
    if (given) {
        granted = PasswordOpens(stored.table, *given);
        if (!granted && PasswordOpens(stored.readOnly, *given)) granted = *readOnlyAccess = true;
    }
    if (!granted) {
        PasswordValue typed{};
        if ((r = didxPasswordDialog(t->head.tableName, &typed)) != 0) return r;
        granted = PasswordOpens(stored.table, typed);
        if (!granted && PasswordOpens(stored.readOnly, typed)) granted = *readOnlyAccess = true;
        typed.fill(0);
    }
    if (!granted) return kStatusReadOnlyTable;
    if (t->passwordProtected) SetTransform(t, stored.table);
    return 0;
}

}  // namespace lqdbf

using namespace lqdbf;

VLMR_EXPORT int GetPassword(TableHandle* h, SlotWord which, uint8_t* value) {
    if (!h || !value) return kEngineBadArgument;
    if (which != kWhichReadOnly && which != kWhichTable) return kEngineBadArgument;
    DbfTable* t = SelectTable(h);
    TablePasswords stored;
    const int r = ReadTablePasswords(t, &stored);
    if (r != 0) return r;
    const PasswordValue& v = which == kWhichTable ? stored.table : stored.readOnly;
    std::memcpy(value, v.data(), v.size());
    return 0;
}

namespace {

// The read-only slot of a protected table's password block, written in
// place. An empty value removes the read-only password, so that an empty
// answer never opens the table.
int WriteReadOnlySlot(DbfTable* t, const PasswordValue& v) {
    TablePasswords stored;
    int r = ReadTablePasswords(t, &stored);
    if (r != 0) return r;
    stored.readOnly = IsEmptyValue(v) ? PasswordValue{} : v;
    uint8_t block[kPasswordBlockSize];
    BuildPasswordBlock(stored, block);
    return WriteAt(t->file, PasswordBlockOffset(t), block, sizeof block) ? 0 : kStatusMoveFailed;
}

// A new table password: the table rewritten beside itself under the new
// passwords (an empty value leaves it plain and drops the read-only one).
int ChangeTablePassword(DbfTable* t, const void* context) {
    const auto& v = *static_cast<const PasswordValue*>(context);
    TablePasswords stored;
    int r = ReadTablePasswords(t, &stored);
    if (r != 0) return r;
    if (PasswordsEqual(stored.table, v) || (IsEmptyValue(stored.table) && IsEmptyValue(v))) return 0;
    TablePasswords next;
    if (!IsEmptyValue(v)) {
        next.table = v;
        if (t->passwordProtected) next.readOnly = stored.readOnly;
    }
    r = CompactWithPasswords(t, &next);
    next.table.fill(0);
    next.readOnly.fill(0);
    return r;
}

}  // namespace

VLMR_EXPORT int SetPassword(TableHandle* h, SlotWord which, const uint8_t* value, SlotWord) {
    if (!h || !value) return kEngineBadArgument;
    DbfTable* t = SelectTable(h);
    if (t->readOnly || t->indexReadOnly) return kStatusReadOnlyTable;
    if (which != kWhichReadOnly && which != kWhichTable) return kEngineBadArgument;
    PasswordValue v;
    std::memcpy(v.data(), value, v.size());
    int r = 0;
    if (which == kWhichReadOnly) {
        // A read-only password needs a table password first.
        if (t->passwordProtected) r = WriteReadOnlySlot(t, v);
        else r = IsEmptyValue(v) ? WriteIndexPassword(t, kWhichReadOnly, v) : kEngineBadArgument;
    } else if (!t->passwordProtected && IsEmptyValue(v)) {
        r = WriteIndexPassword(t, kWhichTable, v);
    } else if (t->hasUnsupportedFields) {
        r = kStatusUnknownFieldType;
    } else if (t->openCount > 1) {
        r = kStatusSharing;
    } else {
        r = WithTableAlone(t, ChangeTablePassword, &v);
    }
    v.fill(0);
    return r;
}
