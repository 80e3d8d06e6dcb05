// The query engine started in a sandbox installation that binds lqvorlo
// from its own folder and the client stand-in from the build's libraries.
#pragma once

#include "platform/win_types.h"
#include "plugin_sandbox.h"

namespace lqvorlo_test {

class Sandbox : public PluginEngineSandbox {
public:
    Sandbox() : PluginEngineSandbox("lqvorlo", nullptr) {}
    int Start() { return PluginEngineSandbox::Start(&host_); }

private:
    static HWND NoOwner() { return nullptr; }
    HostCallbackTable host_{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, &NoOwner};
};

}  // namespace lqvorlo_test
