// X operations with an engine answer when the driver leaves the slot empty,
// and the engine-only operations on handles and types.
#include <cstring>
#include <string>

#include "../core/name_rules.h"
#include "slot_call.h"
#include "platform/win_text.h"

using namespace qengine;

namespace {

// Guards the calls that hand one driver two handles: null or a handle of another driver row is
// turned away first.
bool SameRow(const TableHandle* a, const TableHandle* b) {
    return a && b && a->driverRow == b->driverRow;
}

// The slot of a type whose driver is already loaded; never loads it.
DriverSlot LoadedTypeSlot(int typeIndex, int slot) {
    if (!ValidTypeIndex(typeIndex)) return nullptr;
    const uint32_t row = Engine().types[typeIndex].driverRow;
    // A row index beyond the table counts as no driver, so the caller sees an empty slot.
    if (row >= Engine().rows.size()) return nullptr;
    return Engine().rows[row][slot];
}

SlotWord TypeCode(int typeIndex) { return Engine().types[typeIndex].typeCode; }

}  // namespace

VLMR_EXPORT int XIsKeyField(TableHandle* h, SlotWord a1) {
    DriverSlot fn = HandleSlot(h, kSlotIsKeyField);
    return fn ? CallSlot(fn, h, a1) : 0;
}

VLMR_EXPORT int XIsSameTable(TableHandle* h, TableHandle* other) {
    if (!SameRow(h, other)) return 0;
    DriverSlot fn = HandleSlot(h, kSlotIsSameTable);
    return fn ? CallSlot(fn, h, other) : 0;
}

VLMR_EXPORT int XExtJoinTrue(TableHandle* h, TableHandle* other) {
    if (!SameRow(h, other)) return 0;
    DriverSlot fn = HandleSlot(h, kSlotExtJoinTrue);
    return fn ? CallSlot(fn, h, other) : 0;
}

VLMR_EXPORT int XGetCaseSensitivity(TableHandle* h, int* caseSensitive) {
    if (DriverSlot fn = HandleSlot(h, kSlotGetCaseSensitivity)) return CallSlot(fn, h, caseSensitive);
    *caseSensitive = 1;
    return 0;
}

VLMR_EXPORT int XFieldList(TableHandle* h, uint32_t* count, FieldDescriptor** fields) {
    if (DriverSlot fn = HandleSlot(h, kSlotFieldList)) return CallSlot(fn, h, count, fields);
    uint32_t n = h->fieldCount;
    // A raw field in last place is left out of the count: five fields ending in one are reported
    // as four. The array handed out is the handle's own, so the raw entry still follows the
    // counted ones.
    if (n > 0 && h->fields[n - 1].valueType == kValueTypeRaw) --n;
    *count = n;
    *fields = h->fields;
    return 0;
}

VLMR_EXPORT int XRecIdSize(TableHandle* h, uint32_t* size) {
    if (DriverSlot fn = HandleSlot(h, kSlotRecIdSz)) return CallSlot(fn, h, size);
    *size = h->recordIdSize;
    return 0;
}

VLMR_EXPORT int XRecordSize(TableHandle* h, uint32_t* size) {
    if (DriverSlot fn = HandleSlot(h, kSlotRecordSize)) return CallSlot(fn, h, size);
    *size = h->recordSize;
    return 0;
}

// Only kEngineNotSupported from TypeSlot leads to the engine's own check; another status goes back
// to the caller. With convert set, a name that passes is rewritten in place, so the text must be
// writable.
VLMR_EXPORT int XChkFldName(int typeIndex, SlotWord a1, SlotWord convert, char* name, SlotWord a4, SlotWord a5) {
    if (!ValidTypeIndex(typeIndex)) return kEngineNotSupported;
    int status;
    if (DriverSlot fn = TypeSlot(typeIndex, kSlotChkFldName, &status))
        return CallSlot(fn, TypeCode(typeIndex), a1, convert, name, a4, a5);
    if (status != kEngineNotSupported) return status;
    const int r = CheckName(name, true);
    if (r == 0 && convert) {
        // Characters the OEM set cannot hold come back replaced.
        CharToOemA(name, name);
        OemToCharA(name, name);
    }
    return r;
}

// The engine's own answer ignores case and is 1 for equal names and 0 otherwise, the reverse of
// strcmp.
VLMR_EXPORT int XCmpFldNm(int typeIndex, SlotWord a1, const char* name1, const char* name2) {
    if (!ValidTypeIndex(typeIndex)) return kEngineNotSupported;
    int status;
    if (DriverSlot fn = TypeSlot(typeIndex, kSlotCmpFldNm, &status))
        return CallSlot(fn, TypeCode(typeIndex), a1, name1, name2);
    if (status != kEngineNotSupported) return status;
    return lstrcmpiA(name1, name2) == 0 ? 1 : 0;
}

// Quotes a bare name in place if it holds a blank or another listed character, so the buffer needs
// room for two more characters and the terminator. Last Name, 9 characters long, moves to index 1,
// gets its quotes at 0 and 10 and ends at 11.
VLMR_EXPORT int XFldNmConvert(int typeIndex, SlotWord a1, char* name) {
    if (!ValidTypeIndex(typeIndex)) return kEngineNotSupported;
    int status;
    if (DriverSlot fn = TypeSlot(typeIndex, kSlotFldNmConvert, &status))
        return CallSlot(fn, TypeCode(typeIndex), a1, name);
    if (status != kEngineNotSupported) return status;
    const size_t len = std::strlen(name);
    const bool quoted = len >= 2 && name[0] == '"' && name[len - 1] == '"';
    if (!quoted && std::strpbrk(name, " \\\t/*+-=<>().,'")) {
        std::memmove(name + 1, name, len);
        name[0] = '"';
        name[len + 1] = '"';
        name[len + 2] = '\0';
    }
    return 0;
}

VLMR_EXPORT int XIsFieldTypeModifiable(int typeIndex, SlotWord a1, SlotWord a2, SlotWord a3) {
    if (!ValidTypeIndex(typeIndex)) return kEngineNotSupported;
    int status;
    if (DriverSlot fn = TypeSlot(typeIndex, kSlotIsFieldTypeModifiable, &status))
        return CallSlot(fn, a1, a2, a3);
    // An empty slot counts as permission and gives 1; another status from the lookup passes
    // through unchanged.
    return status == kEngineNotSupported ? 1 : status;
}

// The driver is loaded before the bitmap is read, and a failed load answers 0 just as an
// unsupported slot does.
VLMR_EXPORT int XIsSupported(int typeIndex, int slot) {
    if (!ValidTypeIndex(typeIndex) || slot < 0 || slot >= kDriverRowEntries) return 0;
    if (EnsureDriverLoaded(typeIndex) != 0) return 0;
    const DataSourceTypeRecord& type = Engine().types[typeIndex];
    // For this type code, creating, deleting and altering tables are reported as unsupported even
    // if the bitmap has their bits set.
    if (type.typeCode == kTypeCodeOdbcNoCreate &&
        (slot == kSlotCreateTable || slot == kSlotDeleteTable || slot == kSlotAlterTable))
        return 0;
    return SlotBitSet(type.slotBitmap, slot) ? 1 : 0;
}

// Never loads a driver: a type with no row has nothing to refresh and gets 0, while an empty slot
// gives kEngineNotSupported.
VLMR_EXPORT int XRefreshPKState(int typeIndex) {
    if (!ValidTypeIndex(typeIndex)) return kEngineNotSupported;
    if (Engine().types[typeIndex].driverRow == kNoDriverRow) return 0;
    DriverSlot fn = LoadedTypeSlot(typeIndex, kSlotRefreshPKState);
    return fn ? CallSlot(fn, TypeCode(typeIndex)) : kEngineNotSupported;
}

VLMR_EXPORT int XGetConnectionProperty(int typeIndex, SlotWord a1, SlotWord a2, SlotWord a3) {
    DriverSlot fn = LoadedTypeSlot(typeIndex, kSlotGetConnectionProperty);
    return fn ? CallSlot(fn, a1, a2, a3) : kEngineNotSupported;
}

VLMR_EXPORT int XSetConnectionProperty(int typeIndex, SlotWord a1, SlotWord a2, SlotWord a3) {
    DriverSlot fn = LoadedTypeSlot(typeIndex, kSlotSetConnectionProperty);
    return fn ? CallSlot(fn, a1, a2, a3) : kEngineNotSupported;
}

// Without a loaded driver the answer is kEngineNotSupported, the same as for an empty slot, so the
// caller cannot tell the two apart.
VLMR_EXPORT int XTransaction(int typeIndex, SlotWord a1, SlotWord a2) {
    DriverSlot fn = LoadedTypeSlot(typeIndex, kSlotTransaction);
    return fn ? CallSlot(fn, a1, a2) : kEngineNotSupported;
}

// If several types share a driver row, the lowest index among them is returned, which need not be
// the type the table was opened with.
VLMR_EXPORT int XGetType(const TableHandle* h) {
    if (!h) return -1;
    const auto& types = Engine().types;
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].driverRow == h->driverRow) return static_cast<int>(i);
    return -1;
}

VLMR_EXPORT const char* XTableName(TableHandle* h) { return h ? h->tableName : nullptr; }

VLMR_EXPORT int XExecEnd(void) {
    const EngineState& e = Engine();
    for (const DataSourceTypeRecord& type : e.types) {
        // Types without a library name, not loaded or built in are passed over.
        if (type.libraryName[0] == '\0' || type.library == 0 || type.library == kBuiltInLibrary) continue;
        if (type.driverRow >= e.rows.size()) continue;
        if (DriverSlot fn = e.rows[type.driverRow][kSlotExecEnd]) {
            // The first non-zero answer ends the loop, so the drivers of later types are not
            // called.
            const int r = CallSlot(fn);
            if (r != 0) return r;
        }
    }
    return 0;
}
