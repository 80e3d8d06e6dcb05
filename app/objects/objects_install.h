// Start-up of the design objects of this library: their procedures by type.
#pragma once

namespace objects {

// Pictures (100), groups (102), check groups (103) and the field columns
// of table objects (105).
void InstallObjects();

}  // namespace objects
