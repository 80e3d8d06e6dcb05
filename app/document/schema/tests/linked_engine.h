// Runs a test program against the query engine it is linked with, loaded
// from a temporary installation folder that holds only that engine and the
// dBASE plug-in (and the plug-ins named in SCHEMA_TEST_MORE_PLUGINS): the
// program starts itself again with the folder's copy of the engine
// preloaded, so the copy takes the place of the linked library.
#pragma once

#include <string>

namespace schema_test {

// The installation folder of the running child ("" in the parent).
const std::string& EngineFolder();

}  // namespace schema_test
