// Table properties (the handle, the name, read-only, OEM or Windows text)
// and the companion file's table passwords.
#include <cstdio>
#include <cstring>
#include <string>

#include "px_companion.h"
#include "px_driver_state.h"
#include "px_password.h"
#include "px_share.h"
#include "px_slots.h"
#include "px_table.h"

namespace lqpdx {
namespace {

enum PxProperty : SlotWord { kPropHandle = 2, kPropZero = 5, kPropName = 7, kPropReadOnly = 8, kPropOemText = 9 };

// The file name of the path up to its first ".".
std::string TableName(const char* path) {
    // Cuts at the first point, not the last: "data/ORDERS.OLD.DB" gives "ORDERS".
    std::string name = path;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

// 1 when the companion file says the table's text is in the OEM code page
// (also without a companion file).
int ReadOemText(PxTableHandle* t, SlotWord* out) {
    int r = CompanionOpen(t);
    if (r == kErrNoCompanion) {
        *out = 1;
        return 0;
    }
    if (r != 0) return r;
    uint32_t flags = 0;
    r = CompanionReadFlags(t, &flags);
    CompanionClose(t);
    if (r != 0) return r;
    // Reading the property also brings the handle's own flag into line with the companion file.
    t->ansiText = (flags & kCompanionAnsiBit) != 0;
    *out = t->ansiText ? 0 : 1;
    return 0;
}

// Records the table's text as OEM (`oem` nonzero) or Windows text and
// shows the column names in that light.
int WriteOemText(PxTableHandle* t, SlotWord oem) {
    if (t->readOnly || t->companionReadOnly) return kErrReadOnly;
    const bool ansi = oem == 0;
    // Nothing to change, so the companion file is not even opened.
    if (t->ansiText == ansi) return 0;
    // Unlike in ReadOemText, a missing companion file is an error here, since there is nowhere to
    // record the choice.
    int r = CompanionOpen(t);
    if (r != 0) return r;
    uint32_t flags = 0;
    r = CompanionReadFlags(t, &flags);
    // Only the one bit is changed; the other flags are written back as they were read.
    if (r == 0) r = CompanionWriteFlags(t, ansi ? (flags | kCompanionAnsiBit) : (flags & ~kCompanionAnsiBit));
    CompanionClose(t);
    if (r != 0) return r;
    // The handle follows only after the write succeeded, so a failure leaves it and the column
    // names as they were. The names are refreshed after the flag is set, since they are shown
    // according to it.
    t->ansiText = ansi;
    PxRefreshFieldNames(t);
    return 0;
}

}  // namespace
}  // namespace lqpdx

using namespace lqpdx;

// Answers from the handle, except for the OEM text property, which is read from the companion
// file. Unknown properties give kErrNotSupported and leave `out` alone.
VLMR_EXPORT int GetTableProperty(TableHandle* h, SlotWord property, SlotWord* out) {
    PxTableHandle* t = AsPx(h);
    if (!t || !out) return kErrGeneral;
    switch (property) {
        case kPropHandle: *out = reinterpret_cast<SlotWord>(h); return 0;
        case kPropZero: *out = 0; return 0;
        case kPropName:
            // The result is a pointer into the handle, not a copy: the next query of the name
            // overwrites it, and it lives no longer than the handle. A name too long for the
            // buffer is cut.
            std::snprintf(t->name, sizeof t->name, "%s", TableName(t->head.tableName).c_str());
            *out = reinterpret_cast<SlotWord>(t->name);
            return 0;
        case kPropReadOnly: *out = t->readOnly ? 1 : 0; return 0;
        case kPropOemText: return ReadOemText(t, out);
        default: return kErrNotSupported;
    }
}

// Of the properties GetTableProperty knows, only the OEM text one can be set; the index read hold
// goes to the sharing code instead.
VLMR_EXPORT int SetTableProperty(TableHandle* h, SlotWord property, SlotWord value) {
    PxTableHandle* t = AsPx(h);
    if (!t) return kErrGeneral;
    if (property == kTablePropertyIndexReadHold) return PxShareSetReadHold(t, value != 0);
    if (property != kPropOemText) return kErrNotSupported;
    return WriteOemText(t, value);
}

// Stores a password, already in its stored form, for level 1 or 2. When `old` is given, it must
// equal the stored one in the sense of PasswordsEqual, otherwise nothing is written and
// kErrReadOnly comes back.
VLMR_EXPORT int SetPassword(TableHandle* h, SlotWord level, const uint8_t* password, const uint8_t* old) {
    PxTableHandle* t = AsPx(h);
    if (!t || !password) return kErrGeneral;
    if (t->readOnly || t->companionReadOnly) return kErrReadOnly;
    int r = CompanionOpen(t);
    if (r != 0) return r;
    // The companion file is open by now, so this early return has to close it too.
    if (level != 1 && level != 2) {
        CompanionClose(t);
        return kErrIndexKind;
    }
    if (old) {
        uint8_t stored[kStoredPasswordSize];
        r = CompanionReadPassword(t, static_cast<int>(level), stored);
        if (r == 0 && !PasswordsEqual(stored, old)) r = kErrReadOnly;
    }
    if (r == 0) r = CompanionWritePassword(t, static_cast<int>(level), password);
    CompanionClose(t);
    return r;
}

// Hands out the stored form, still masked, so `out` needs kStoredPasswordSize bytes. A missing
// companion file or a failed read gives all zeros with status 0, which reads as a password of
// length 0.
VLMR_EXPORT int GetPassword(TableHandle* h, SlotWord level, uint8_t* out) {
    PxTableHandle* t = AsPx(h);
    if (!t || !out) return kErrGeneral;
    int r = CompanionOpen(t);
    if (r == kErrNoCompanion) {
        std::memset(out, 0, kStoredPasswordSize);
        return 0;
    }
    if (r != 0) return r;
    if (level != 1 && level != 2) r = kErrIndexKind;
    else if (CompanionReadPassword(t, static_cast<int>(level), out) != 0) std::memset(out, 0, kStoredPasswordSize);
    CompanionClose(t);
    return r;
}
