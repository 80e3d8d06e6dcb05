// The query engine, the scratch driver and the slow fake source copied into
// a temporary installation folder and started there, as the main program
// would.
#pragma once

#include <string>

#include "qengine.h"

class CacheSandbox {
public:
    CacheSandbox();
    ~CacheSandbox();

    int Start();
    const std::string& folder() const { return folder_; }
    bool leftover_ = false;
    // The type index of a type code, or -1.
    int TypeIndex(uint32_t typeCode) const;

    template <typename Fn>
    Fn Engine(const char* name) const { return reinterpret_cast<Fn>(Symbol(engine_, name)); }
    // An export of the slow source (loaded by the engine on first use).
    template <typename Fn>
    Fn Source(const char* name) const { return reinterpret_cast<Fn>(SourceSymbol(name)); }

private:
    static void* Symbol(void* library, const char* name);
    void* SourceSymbol(const char* name) const;
    std::string folder_;
    std::string savedTmp_;
    void* engine_ = nullptr;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t typeCount_ = 0;
    bool started_ = false;
    HostCallbackTable host_{};
};
