// Starts the linked query engine for a test suite the way the program does:
// the data-source types become the program's engine link, and the dBASE III
// type is looked up among them.
#pragma once

#include <cstdint>
#include <string>

#include "driver_interface.h"
#include "error_report.h"
#include "qengine.h"

namespace schema_test {

// The engine's start status; *dbaseType is the index of the dBASE III type,
// or stays as it was when the engine has none.
inline int StartProgramEngine(HostCallbackTable* host, int* dbaseType) {
    DataSourceTypeRecord* types = nullptr;
    uint32_t typeCount = 0;
    const int status = XInit(&types, &typeCount, nullptr, nullptr, host, nullptr, nullptr, "EN", 0, 0);
    if (status != 0) return status;
    for (uint32_t i = 0; i < typeCount; ++i)
        if (types[i].typeCode == kTypeCodeDbase3 && std::string(types[i].inlineExtension) == "dbf")
            *dbaseType = static_cast<int>(i);
    app::Engine().types = types;
    app::Engine().typeCount = typeCount;
    return 0;
}

// Ends what StartProgramEngine started (given its status).
inline void StopProgramEngine(int startStatus) {
    if (startStatus == 0) XExit();
    app::Engine() = app::EngineLink{};
}

}  // namespace schema_test
