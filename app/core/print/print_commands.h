// The print commands of the dispatcher (941, 1011, 1016, 1017 and the
// command line's print requests print the view, 1012 runs Print Setup) and
// the printer refresh behind the core's reference DC.
#pragma once

namespace app {

// Installs printing (once): the printer refresh, then the print commands in
// front of the command services installed before.
void InstallPrinting();

}  // namespace app
