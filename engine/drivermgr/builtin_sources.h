// The engine's own data sources, registered after the drivers' types with a
// driver row of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "driver_interface.h"

namespace qengine {

struct BuiltInSource {
    // Fills the type record's DBInfo fields; 0 or a code (the source is left out).
    int (*setUp)(DataSourceTypeRecord& record);
    const char* group;                        // "ascii", "excel", "quarn"
    std::vector<std::pair<int, DriverSlot>> slots;
};

// The sources, in registration order. Each source's own code adds itself.
std::vector<BuiltInSource>& BuiltInSources();

// Appends one type record and one driver row per source whose set-up succeeds.
int RegisterBuiltInSources();

}  // namespace qengine
