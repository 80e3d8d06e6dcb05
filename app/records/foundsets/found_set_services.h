// The view data states behind the find code and the document's found-set
// binding: the current view's find words and found set as the find records
// and the engine find list read them.
#pragma once

namespace foundsets {

// Installs the find services and the binding services over the view data
// states (after the find records' own installation), and the found sets'
// run as the sort commands' runner, and the view windows' data states.
void InstallFoundSetServices();
// The views' data states made and released with their windows (a part of
// InstallFoundSetServices).
void InstallViewDataStates();
// The found-set binder of a view being prepared for browsing: the binding
// over the view's data state (a found set kept aside for a layout of
// another main table, put back when the view returns to it).
int FoundSetBindPreparedView(void* view);

}  // namespace foundsets
