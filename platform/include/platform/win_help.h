// Help requests. There is no help engine on Linux: WinHelpA checks the
// request and the help file, records it, and hands it to a viewer the
// program (or a test) installs. No outside program is ever started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win_user.h"

#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_SETINDEX 0x0005
#define HELP_SETCONTENTS 0x0005
#define HELP_CONTEXTPOPUP 0x0008
#define HELP_FORCEFILE 0x0009
#define HELP_CONTEXTMENU 0x000A
#define HELP_FINDER 0x000B
#define HELP_WM_HELP 0x000C
#define HELP_SETPOPUP_POS 0x000D
#define HELP_KEY 0x0101
#define HELP_COMMAND 0x0102
#define HELP_PARTIALKEY 0x0105
#define HELP_MULTIKEY 0x0201
#define HELP_SETWINPOS 0x0203
#define HELP_TCARD 0x8000
#define HELP_TCARD_DATA 0x0010
#define HELP_TCARD_OTHER_CALLER 0x0011

struct MULTIKEYHELPA {
    DWORD mkSize;
    CHAR mkKeylist;
    CHAR szKeyphrase[1];
};

struct HELPWININFOA {
    int wStructSize;
    int x;
    int y;
    int dx;
    int dy;
    int wMax;
    CHAR rgchMember[2];
};

extern "C" {
PLATFORM_API BOOL WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data);
}
#define WinHelp WinHelpA

namespace platform {
struct HelpRequest {
    HWND owner = nullptr;
    std::string file;    // the help file found (empty for HELP_QUIT)
    std::string window;  // the secondary window after '>' in the file name
    UINT command = 0;    // without HELP_TCARD
    bool trainingCard = false;
    ULONG_PTR data = 0;
    std::string key;     // HELP_KEY, HELP_PARTIALKEY, HELP_COMMAND, HELP_MULTIKEY phrase
    char keyTable = 0;   // HELP_MULTIKEY
};
// The viewer answers whether it showed the request; without one, valid
// requests are only recorded and succeed.
using HelpViewer = std::function<BOOL(const HelpRequest&)>;
PLATFORM_API void SetHelpViewer(HelpViewer viewer);
// The valid requests made since the last call, oldest first.
PLATFORM_API std::vector<HelpRequest> TakeHelpRequests();
}  // namespace platform
