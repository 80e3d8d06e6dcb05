// Installing what the program's subsystems provide to the application core
// (their services, their archived classes). Called once before start-up.
#pragma once

namespace app {

// Installs every subsystem that is part of the program; a second call
// changes nothing.
void InstallSubsystems();

}  // namespace app
