// The query engine and the dBASE plug-in copied into a temporary
// installation folder and started there, as the main program would.
#pragma once

#include "plugin_sandbox.h"

class DbfEngineSandbox : public PluginEngineSandbox {
public:
    DbfEngineSandbox() : PluginEngineSandbox("lqdbf", "dbf") {}
};
