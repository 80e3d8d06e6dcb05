// Driver-wide state of the groupware driver and the operations its parts
// share.
#pragma once

#include <cstdint>
#include <string>

#include "driver_interface.h"
#include "platform/keyio.h"
#include "platform/vorlo_client.h"

namespace lqvorlo {

// Results of this driver (engine codes).
enum : int {
    kOk = 0,
    kErrGeneral = -1,
    kErrCancelled = -999,
    kErrNoMemory = -1000,
    kErrNotFound = -1001,
    kErrNameTaken = -1010,
    kErrLocked1013 = -1013,
    kErrListField = -1054,
    kErrBufferSmall = -2000,
    kErrBadArgument = -2008,
    kErrNotSupported = -3001,
};

struct VorloDesktopList;

// One per process, made by the first DBInfo and freed by ExitDB.
struct VorloDriverState {
    uint32_t startCount = 0;
    uint32_t clientStartCount = 0;
    uint32_t serverListHandle = 0;
    VorloDesktopList* desktopList = nullptr;
    HMODULE thunkModule = nullptr;   // kFailedModule after a failed load
    HMODULE clientModule = nullptr;  // kFailedModule after a failed load
    HKEYIO settings = 0;
};

inline const HMODULE kFailedModule = reinterpret_cast<HMODULE>(static_cast<intptr_t>(-1));

// Process-wide values.
struct DriverGlobals {
    VorloDriverState* state = nullptr;
    HMODULE language = nullptr;        // the driver's resource bundle, kept for the process
    HMODULE engineHandle = nullptr;    // what the last DBInfo received
    HWND (*ownerWindow)(void) = nullptr;
    bool ownerTaken = false;
    vorlo::ProcedureTable* procedures = nullptr;
    std::string currentCategory;
};

DriverGlobals& Globals();

// A numbered string of the language bundle, at most `limit` characters.
std::string OwnString(unsigned id, size_t limit = 255);
// The window owning the driver's message boxes (null without one).
HWND OwnerWindow();

// Client entry `slot` of the loaded procedure table, or null.
template <typename Fn>
Fn ClientEntry(int slot) {
    vorlo::ProcedureTable* t = Globals().procedures;
    return t ? reinterpret_cast<Fn>(t->entries[slot]) : nullptr;
}

// The driver's result for a client status; shows the client's text for a
// status without an engine meaning and then returns -1.
int MapClientStatus(uint16_t status, int readFlag);

// Starts the driver at the first DBInfo; false when it cannot start.
bool StartDriver();
// Ends it (ExitDB).
void EndDriver();

// The desktop list is read by the catalogue; the start only asks for it.
VorloDesktopList* ReadDesktopList();
void FreeDesktopList(VorloDesktopList* list);

}  // namespace lqvorlo

namespace lqvorlo {

// A warning box (caption string 21, text string 27) with Yes and No, No the
// default; true for Yes.
bool AskYesNo();
// The character between a server's name and a database's path in a
// sign-in name (string 32 of the language library).
char ServerSeparator();
// The client's list of known servers, fetched once after the client started
// and kept until ExitDB; 0 when it cannot be had (reported once).
uint32_t KnownServers();
// A temporary file for an attachment: in the system's temporary folder,
// prefix "VDOC", the file the system made deleted, the last three characters
// of the name "ATT", a leading "~" of the name dropped. False when no name
// could be made.
bool AttachmentFileName(std::string& path, std::string& name);

}  // namespace lqvorlo
