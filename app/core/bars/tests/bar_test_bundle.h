// The headless window system and the program's language bundle for the
// tool bar tests. Header-only.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/afx/afxwin.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_resources.h"

namespace bars_test {

// Starts the headless window system and makes the bundle the resource
// module; null when the bundle is missing (run through ctest).
inline HMODULE StartWithProgramBundle() {
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    HMODULE bundle = platform::testing::LoadBuildTreeBundle();
    AfxSetResourceHandle(bundle);
    return bundle;
}

}  // namespace bars_test
