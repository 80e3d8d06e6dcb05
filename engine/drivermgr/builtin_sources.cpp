#include "builtin_sources.h"

#include <cstring>

#include "../core/engine_internal.h"

namespace qengine {

std::vector<BuiltInSource>& BuiltInSources() {
    static std::vector<BuiltInSource> sources;
    return sources;
}

int RegisterBuiltInSources() {
    EngineState& e = Engine();
    for (const BuiltInSource& source : BuiltInSources()) {
        DataSourceTypeRecord record{};
        if (source.setUp(record) != 0) continue;
        std::strncpy(record.libraryName, source.group, sizeof record.libraryName - 1);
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
        if (AppendTypeRecords(1) != 0) return kEngineOutOfMemory;
        e.types.back() = record;
        if (record.extensions == record.inlineExtension) e.types.back().extensions = e.types.back().inlineExtension;
    }
    return 0;
}

}  // namespace qengine
