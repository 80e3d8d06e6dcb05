// The host services the query engine and its drivers call back into: the
// lock-conflict question, and the forwarders to the table-name check of the
// files subsystem and the dialog kit's progress dialog.
#pragma once

#include "driver_interface.h"

namespace app {

// Asks whether to try a locked table again: message -9981 with Retry and
// Cancel and the table's name. While a view is current its redrawing is
// deferred around the question and its progress stop flag cleared; any
// answer but Retry sets that flag. 1 to retry, 0 to give up.
int EngineAskRetryLocked(const char* tableName);

// Fills slots 0 to 6 from what is installed: slot 1 always; slot 0 when
// the files subsystem offers its name check; 2 to 6 when the dialog kit
// offers a progress dialog. The others stay empty.
void FillInstalledHostServices(HostCallbackTable& table);

}  // namespace app
