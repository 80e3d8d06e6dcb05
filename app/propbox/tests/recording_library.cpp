// The recording stand-in for the panel library (built as its own plug-in,
// copied into a test folder as the component's file).
#include "recording_library.h"

#include "platform/win_user.h"

namespace {

// Keeps one process-wide record of the commands sent through QruiCommand and answers them from
// settings a test can change. QruiCommand copies the fields it wants out of the argument, whose
// type depends on the code, and appends the entry to the log last. RecordingLog hands out that
// same object, so the settings must be written before the command they are meant for.
RecordingControls& Controls() {
    static RecordingControls c;
    return c;
}

int32_t ownTable[16] = {-2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

extern "C" PLATFORM_API RecordingControls* RecordingLog() { return &Controls(); }

extern "C" PLATFORM_API intptr_t QruiCommand(int code, void* argument) {
    RecordedCommand entry;
    entry.code = code;
    RecordingControls& c = Controls();
    intptr_t result = 1;
    switch (code) {
    case kQruiOpen:
        if (c.openMakesWindow) {
            result = reinterpret_cast<intptr_t>(CreateWindowExA(0, "STATIC", "Propbox", WS_POPUP, 0, 0, 40, 40,
                                                                c.parentForWindows, nullptr, nullptr, nullptr));
        } else {
            result = 0;
        }
        break;
    case kQruiRegister: {
        auto* r = static_cast<QruiClientRecord*>(argument);
        entry.clientId = r->clientId;
        entry.flags = r->flags;
        r->handle = 7;
        c.lastCallback = r->callback;
        // With registerResult left at 0 a registration answers 0, while a code without a case of
        // its own answers 1.
        result = c.registerResult;
        break;
    }
    case kQruiClientState: {
        auto* r = static_cast<QruiClientStateRecord*>(argument);
        entry.selector = r->selector;
        entry.value = r->value;
        break;
    }
    case kQruiGetColours:
        static_cast<QruiColourTableQuery*>(argument)->table = ownTable;
        break;
    case kQruiSetColours: {
        auto* r = static_cast<QruiColourSetRecord*>(argument);
        entry.flags = r->flags;
        // The pointer is kept, not the numbers, so the caller's table must still exist when the
        // log is read.
        entry.table = r->table;
        break;
    }
    case kQruiCreateControl: {
        auto* r = static_cast<QruiControlCreateRecord*>(argument);
        entry.controlId = r->controlId;
        result = r->controlId;  // the handle: the control id
        break;
    }
    case kQruiControlWindow:
        result = reinterpret_cast<intptr_t>(CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 20, 10,
                                                            c.parentForWindows, nullptr, nullptr, nullptr));
        break;
    default:
        break;
    }
    c.log.push_back(entry);
    return result;
}
