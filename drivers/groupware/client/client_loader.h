// Loading and starting the groupware client for the driver through the
// shared search steps (client_search.h); the driver reads the thunk list
// setting from its own settings.
#pragma once

#include <memory>

#include "client_search.h"

namespace lqvorlo {

using vorloload::BuildThunkList;
using vorloload::LoaderSystem;
using vorloload::VersionSubKeyOrder;

// The system's own registry, libraries and settings.
std::unique_ptr<LoaderSystem> MakeSystemLoader();
// Tests replace the loader; null restores the system's.
void SetLoaderSystem(std::unique_ptr<LoaderSystem> system);

// 0 when the procedure table is present and the client was started, else -1.
int EnsureClientLibrary();

// Frees the table and both libraries (ExitDB, after the client's end call).
void UnloadClientLibrary();

}  // namespace lqvorlo
