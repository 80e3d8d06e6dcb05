// The query engine and the Paradox plug-in copied into a temporary
// installation folder and started there, as the main program would.
#pragma once

#include "plugin_sandbox.h"

class PxEngineSandbox : public PluginEngineSandbox {
public:
    PxEngineSandbox() : PluginEngineSandbox("lqpdx", "db") {}
};
