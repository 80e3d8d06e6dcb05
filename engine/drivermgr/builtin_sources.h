// The engine's own data sources, registered after the drivers' types with a
// driver row of their own (the descriptors are in builtin/builtin_types.h).
#pragma once

namespace qengine {

// Appends one type record and one driver row per built-in type that has
// slots and whose record can be made.
int RegisterBuiltInSources();

}  // namespace qengine
