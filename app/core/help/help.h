// Help: every help request of the program ends in AppShowHelp, which opens
// the help engine on the program's help file in the secondary window its
// context belongs to, after registering the file with the help owner.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_help.h"

namespace app {

// The help file's secondary windows.
inline constexpr char kHelpWindowSteps[] = "Steps";
inline constexpr char kHelpWindowOverview[] = "Overview";
// Data that asks for no help at all.
inline constexpr uintptr_t kNoHelpData1 = 32764, kNoHelpData2 = 26379;
// The help owner's component index.
inline constexpr int kHelpOwnerComponent = 19;

// The window of a help context: the first entry of the context table that
// names it, "Overview" for a context the table does not list.
const char* HelpWindowForContext(uintptr_t context);

// The result of the help engine; 1 for the data that asks for no help.
// Shows message 33276 when the help file cannot be opened.
int AppShowHelp(UINT command, uintptr_t data);

// Help for the active window (command 2007 and F1) with the command's id.
void AppContextHelp(UINT commandId);

// The help owner: the component, its "RegisterOwningFile" entry and the
// help file (the program's folder, then "%sQV1N60%s.HLP" with the language
// code). Made on first use; throws the class library's file exception when
// the component is missing.
struct HelpOwner {
    void* module = nullptr;
    BOOL (*registerOwningFile)(LPCSTR file, HWND owner) = nullptr;
    std::string helpFile;
};
HelpOwner& AppGetHelpOwner();
// Where the help file is looked for instead of the program's folder (tests).
void HelpSetFolder(const char* folder);

// Whether help is installed: the machine switch bit 2.
bool HelpAvailable();

// Installs AppShowHelp and AppContextHelp behind the dispatcher's help
// commands (once).
void InstallHelp();

}  // namespace app
