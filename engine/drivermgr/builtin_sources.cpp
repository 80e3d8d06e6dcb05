/*
 * Gives each built-in type that has slots a driver row and a type record, so that it is called
 * through the same tables as a loaded driver.
 */
#include "builtin_sources.h"

#include <cstring>

#include "../builtin/builtin_types.h"
#include "../core/engine_internal.h"
#include "vlmrexpr.h"

namespace qengine {

int RegisterBuiltInSources() {
    EngineState& e = Engine();
    for (const BuiltInTypeDescriptor& source : BuiltInTypeDescriptors()) {
        if (source.slots.empty()) continue;  // a source not served yet
        DataSourceTypeRecord record{};
        if (DescribeBuiltInType(source, record) != 0) continue;
        std::strncpy(record.libraryName, source.libraryName, sizeof record.libraryName - 1);
        record.library = kBuiltInLibrary;
        record.openCount = 0;
        record.libraryKind = kLibraryKindBuiltIn;
        record.lastConnection = nullptr;
        e.rows.emplace_back();
        DriverRow& row = e.rows.back();
        row.fill(nullptr);
        for (const auto& [slot, fn] : source.slots) row[slot] = fn;
        record.driverRow = static_cast<uint32_t>(e.rows.size() - 1);
        SetSlotBitmap(record, row);
        // The row is already in place, so a failure here must take it back and free the texts,
        // except extensions kept inside the record.
        if (AppendTypeRecords(1) != 0) {
            e.rows.pop_back();
            if (record.extensions != record.inlineExtension) dfreeGFixed(record.extensions);
            dfreeGFixed(record.saveFilter);
            return kEngineOutOfMemory;
        }
        e.types.back() = record;
        // The copied pointer still aims at the local record's inline array, which ends with this
        // pass, so it is aimed at the stored record's own array.
        if (record.extensions == record.inlineExtension) e.types.back().extensions = e.types.back().inlineExtension;
    }
    return 0;
}

}  // namespace qengine
