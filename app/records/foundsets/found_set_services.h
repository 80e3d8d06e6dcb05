// The view data states behind the find code and the document's found-set
// binding: the current view's find words and found set as the find records
// and the engine find list read them.
#pragma once

namespace foundsets {

// Installs the find services and the binding services over the view data
// states (after the find records' own installation).
void InstallFoundSetServices();

}  // namespace foundsets
