// The query engine started in a benchmark's own process, with the index of
// its dBASE type, for the benchmarks that drive the program's modules over
// dBASE tables.
#pragma once

#include <cstdint>
#include <string>

#include "qengine.h"

namespace bench {

struct StartedEngine {
    bool started = false;  // XExit is owed
    int dbaseType = -1;    // -1: the engine has no dBASE type
};

inline StartedEngine StartEngineForDbase(HostCallbackTable* host) {
    StartedEngine engine;
    DataSourceTypeRecord* types = nullptr;
    uint32_t typeCount = 0;
    if (XInit(&types, &typeCount, nullptr, nullptr, host, nullptr, nullptr, "EN", 0, 0) != 0) return engine;
    engine.started = true;
    for (uint32_t i = 0; i < typeCount; ++i)
        if (types[i].typeCode == kTypeCodeDbase3 && std::string(types[i].inlineExtension) == "dbf")
            engine.dbaseType = static_cast<int>(i);
    return engine;
}

}  // namespace bench
