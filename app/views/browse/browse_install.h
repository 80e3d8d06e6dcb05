// Browse mode at start-up: the pane's seams, the views' answers about the
// current record, and the release of a view's browse state with its window.
#pragma once

namespace browse {

// Installs browse mode (after the pane and the found sets are installed).
void InstallBrowse();

}  // namespace browse
