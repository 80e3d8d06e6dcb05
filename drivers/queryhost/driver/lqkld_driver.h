// Driver-wide state of the query-host driver and what its parts share.
#pragma once

#include <cstdint>
#include <string>

#include "driver_interface.h"
#include "lqkld_records.h"
#include "platform/keyio.h"
#include "platform/win_registry.h"

namespace lqkld {
class AKccException;
}

namespace lqkld_driver {

// Results of this driver (engine codes).
enum : int {
    kOk = 0,
    kErrGeneral = -1,
    kErrHost = -4,
    kErrNoColumns = -17,
    kErrNoMemory = -1000,
    kErrCellsNotTaken = -1005,
    kErrNoResult = -1008,
    kErrKeyNotFound = -1025,
    kErrBadFormType = -1038,
    kErrBufferSmall = -2000,
    kErrBadArgument = -2008,
    kErrNotSupported = -3001,
    kErrNotInCatalogue = -4006,
    kErrHasFailureText = -5018,
    kErrNoUserBuffer = -5100,
    kErrNoConnectBuffer = -5102,
    kErrEmptyName = -5507,
    kErrLoginCancelled = -7002,
    kErrConnectFailed = -7019,
    kErrWrongType = -7051,
};

struct DriverGlobals {
    HMODULE language = nullptr;        // the driver's bundle, kept for the process
    HMODULE engineLanguage = nullptr;  // what the last DBInfo received
    const HostCallbackTable* host = nullptr;
    HKEYIO settings = 0;
    LqkldTableRecord* openTables = nullptr;
    std::string failureText;  // empty: none
    bool hasFailureText = false;
    std::string propertyText;
    bool hasPropertyText = false;
};

DriverGlobals& Globals();

// A numbered string of the driver's bundle, at most `limit` characters.
std::string OwnString(unsigned id, size_t limit = 255);
// A numbered string of the engine module's bundle.
std::string EngineString(HMODULE engine, unsigned id, size_t limit);

// The one failure text the main program fetches through property 27.
void SetFailureText(const std::string& text);
void SetFailureText(const lqkld::AKccException& e);
// The parent window for dialogs (host entry 11), and the main frame above it.
HWND ParentWindow();
HWND MainWindow();
// Sends the main frame the help command of a dialog.
void SendHelpCommand(unsigned dialogId);

// Copies text into a fixed field; false (nothing copied) when it does not fit.
bool FitInto(char* field, size_t width, const std::string& text);
// Leading and trailing white space removed, runs reduced to their first character.
std::string Squeezed(const std::string& text);

// Installs the host client's hooks (strings, settings) on the driver's.
void InstallHostClientHooks();

}  // namespace lqkld_driver
