// Whether the process's backend will be the sdl one, by VELLOMAR_DISPLAY and
// the desktop's display variables (the rule CurrentBackend() follows).
#pragma once

namespace platform::display {

bool SdlBackendWanted();

}  // namespace platform::display
