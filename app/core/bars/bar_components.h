// The outside components the bars use (bubble help, the icon-bar manager)
// are loaded through the program's shared-component loader, which the main
// frame installs; tests install their own.
#pragma once

#include "platform/win_types.h"

namespace app {

inline constexpr int kIconBarManagerComponent = 0;
inline constexpr int kBubbleHelpComponent = 8;

using BarComponentLoader = HMODULE (*)(int index);
void SetBarComponentLoader(BarComponentLoader loader);
// The component's module, or null (no loader, or the loader failed and has
// said so).
HMODULE LoadBarComponent(int index);

}  // namespace app
