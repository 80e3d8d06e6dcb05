/*
 * Turns a type index or a handle into the driver function to call. TypeSlot loads the driver on
 * first use, and CompleteHandle copies the type's driver row into the new handle. HandleSlot later
 * needs only that row to reach the same driver's functions.
 */
#include "slot_call.h"

namespace qengine {

DriverSlot HandleSlot(const TableHandle* h, int slot) {
    if (!h) return nullptr;
    const auto& rows = Engine().rows;
    if (h->driverRow >= rows.size()) return nullptr;
    return rows[h->driverRow][slot];
}

bool ValidTypeIndex(int typeIndex) {
    return typeIndex >= 0 && static_cast<size_t>(typeIndex) < Engine().types.size();
}

DriverSlot TypeSlot(int typeIndex, int slot, int* status) {
    *status = kEngineNotSupported;
    if (!ValidTypeIndex(typeIndex)) return nullptr;
    const int loaded = EnsureDriverLoaded(typeIndex);
    if (loaded != 0) {
        *status = loaded;
        return nullptr;
    }
    const auto& rows = Engine().rows;
    const uint32_t row = Engine().types[typeIndex].driverRow;
    if (row >= rows.size()) return nullptr;
    DriverSlot fn = rows[row][slot];
    // Until here *status says not supported, which covers a bad index, a bad row and an empty slot
    // alike.
    if (fn) *status = 0;
    return fn;
}

int AskRetryLocked(const char* name) {
    const auto ask = Engine().host.askRetryLocked;
    return ask ? ask(name ? name : "") : 0;
}

void CompleteHandle(TableHandle* h, int typeIndex) {
    DataSourceTypeRecord& type = Engine().types[typeIndex];
    h->driverRow = type.driverRow;
    h->engineModule = EngineModule();
    ++type.openCount;
}

SlotWord TableProperty(TableHandle* h, int property) {
    SlotWord value = 0;
    // The value comes back through its address, passed as a slot word.
    if (XGetTableProperty(h, property, reinterpret_cast<SlotWord>(&value)) != 0) return 0;
    return value;
}

}  // namespace qengine
