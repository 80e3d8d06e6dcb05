// The query engine and the Paradox plug-in copied into a temporary
// installation folder and started there, as the main program would.
#pragma once

#include <string>

#include "qengine.h"

class PxEngineSandbox {
public:
    PxEngineSandbox();
    ~PxEngineSandbox();

    // XInit; the type index of a Paradox type code, or -1.
    int Start(const HostCallbackTable* host);
    int TypeIndex(uint32_t typeCode) const;
    const std::string& folder() const { return folder_; }

    template <typename Fn>
    Fn Get(const char* name) const { return reinterpret_cast<Fn>(Symbol(name)); }

private:
    void* Symbol(const char* name) const;
    std::string folder_;
    void* engine_ = nullptr;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t typeCount_ = 0;
    bool started_ = false;
};
