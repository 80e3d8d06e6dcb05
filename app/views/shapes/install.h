// Start-up of the drawn objects: their procedures by type code and the
// check boxes' editor window class.
#pragma once

namespace views {

void InstallShapeObjects();

}  // namespace views
