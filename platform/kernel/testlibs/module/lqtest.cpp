// A plug-in the module tests load: a version stamp, two entries and a
// data export.
#include "platform/version_stamp.h"
#include "platform/win_module.h"

VELLOMAR_VERSION_STAMP(9, 5, 1234, 7);

extern "C" {
PLATFORM_API int lqtestLoads = 0;

PLATFORM_API int LqTestAnswer() { return 42; }

// The module handle the library finds for itself.
PLATFORM_API HMODULE LqTestOwnModule() { return platform::ModuleOfAddress(reinterpret_cast<const void*>(&LqTestAnswer)); }
}

__attribute__((constructor)) static void CountLoad() { ++lqtestLoads; }
