// Installs in-place field editing and the tab order at start-up.
#pragma once

namespace views {

// Registers the "FSFld", "FSHd" and "ZEDev" classes, the labels' answer of
// message 44, the field objects' answers of messages 15, 24 and 39 (around
// the field type's own procedure, so it runs after that one is registered)
// and the pane's tab moves and field edits.
void InstallFieldEditing();

}  // namespace views
