// The field objects in the program (installed at start-up).
#pragma once

#include <cstdint>

namespace views {

// Registers the field object's procedure, builds the default form of view
// windows of documents without a view and gives each new view its current
// record; a mode switch for design and browse when none is installed.
void InstallFieldObjectsInProgram();
// The current view between design and browse: its mode word, and the pane
// painted again; 0 without a view.
int ViewFormSwitchMode(uint16_t mode);

}  // namespace views
