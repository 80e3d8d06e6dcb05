/*
 * Passes on the shell answer that app::UtilIsNewShell gives, adding nothing.
 */
#include "small_services.h"

#include "util_misc.h"

namespace objects {

bool AppHasNewShell() { return app::UtilIsNewShell(); }

}  // namespace objects
