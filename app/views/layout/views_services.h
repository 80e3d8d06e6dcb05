// The views as the application core reaches them (its ViewsServices).
#pragma once

namespace views {

// Installs the views into the core's neighbour interfaces, keeping the
// other subsystems' interfaces as they are.
void InstallViewsServices();

}  // namespace views
