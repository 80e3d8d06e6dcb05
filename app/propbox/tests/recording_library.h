// A stand-in for the Propbox panel library that records every command it
// receives; the test reads the log through RecordingLog.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/qruin22.h"

struct RecordedCommand {
    int code = 0;
    int clientId = 0;       // command 22
    int selector = 0;       // command 33
    int value = 0;          // command 33
    int controlId = 0;      // command 7
    uint32_t flags = 0;     // commands 6 and 22
    const int32_t* table = nullptr;  // command 6
};

struct RecordingControls {
    std::vector<RecordedCommand> log;
    intptr_t registerResult = 0;     // answer to command 22
    bool openMakesWindow = true;
    HWND parentForWindows = nullptr;
    QruiCallback lastCallback = nullptr;
};

extern "C" {
using RecordingFn = RecordingControls* (*)();
}
inline constexpr char kRecordingEntry[] = "RecordingLog";
