// Start-up of the design objects of this library: their procedures by type.
#pragma once

namespace objects {

// Pictures (100), groups (102) and check groups (103).
void InstallObjects();

}  // namespace objects
