// The icon-bar manager (component 0, qricnc90): windows of class
// "MgrQRN90_C" that keep icon tables, named bar sets and bars of icons,
// docked along their owner's sides or floating, and tell the program what
// the user does through a notify callback. The program talks to a manager
// window only with the messages below.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "platform/win_user.h"

inline constexpr char kIconBarManagerClass[] = "MgrQRN90_C";

// The callback table a manager window gets with kIbmInstall: memory
// functions (moveable, zero-filled blocks) and the notification entry.
struct IconBarCallbacks {
    HGLOBAL (*alloc)(DWORD bytes);
    HGLOBAL (*realloc)(HGLOBAL block, DWORD bytes);
    void* (*lock)(HGLOBAL block);
    BOOL (*unlock)(HGLOBAL block);
    DWORD (*size)(HGLOBAL block);
    BOOL (*free)(HGLOBAL block);
    LONG (*notify)(HWND window, HWND manager, LONG bar, LONG code, LONG value, void* pointer);
};

// Messages (wParam, lParam).
enum IconBarMessage : UINT {
    kIbmInstall = 1025,         // 0, IconBarCallbacks*
    kIbmBarApplied = 1026,      // bar, 0
    kIbmShowBar = 1027,         // bar, 0
    kIbmHideBar = 1028,         // bar, 0
    kIbmDrawingSetup = 1030,    // 0 or bar, 5
    kIbmLoadLibrary = 1031,     // kind, path; 0 when refused
    kIbmRefresh = 1032,         // 0, 0
    kIbmSetFolder = 1033,       // 22, folder
    kIbmLoadSetFile = 1034,     // 0, file name in the set folder; non-zero when loaded
    kIbmApplySet = 1035,        // bar, 0; 0 when nothing was applied
    kIbmSetupDialog = 1036,     // bar, 0; 1 when confirmed
    kIbmIconFlags = 1037,       // 0, 0: flags of the current icon (bit 1: value icon)
    kIbmIconId = 1038,          // 0, 0
    kIbmFindIcon = 1040,        // id, 0: make current; non-zero when found
    kIbmShowFace = 1042,        // face id, 0
    kIbmFirstSet = 1044,        // 0, 0
    kIbmNextSet = 1045,         // 0, 0; 0 after the last
    kIbmSetName = 1046,         // 0, 0: const char* of the current set
    kIbmSelectSet = 1047,       // 0, name; non-zero when found
    kIbmGroupReset = 1048,      // 0, 0
    kIbmWalkStart = 1049,       // 0, 0
    kIbmWalkNext = 1050,        // 0, 0; 0 at the end
    kIbmCreateBar = 1054,       // 0, owner; the bar id
    kIbmSetFloatRect = 1057,    // bar, RECT*
    kIbmValueText = 1059,       // 0, 0: const char*
    kIbmLoadTable = 1063,       // 0, path
    kIbmBarState = 1065,        // bar, 0: bit 0x20 visible
    kIbmBarRect = 1066,         // bar, RECT* (screen)
    kIbmBarSide = 1067,         // bar, 0: 1 left, 2 top, 3 right, 4 bottom, 5 floating
    kIbmEnableBar = 1068,       // bar, 0
    kIbmDisableBar = 1069,      // bar, 0
    kIbmDestroyBar = 1070,      // bar, 0
    kIbmCurrentBar = 1077,      // bar, 0
    kIbmFloatRect = 1086,       // bar, RECT*
    kIbmIconSize = 1088,        // 0, SIZE*
    kIbmPress = 1094,           // 0, 0: the current icon
    kIbmRelease = 1095,         // 0, 0
    kIbmSticky = 1101,          // 0, 1
    kIbmBubblesOn = 1102,       // bar or 0, 0
    kIbmBubblesOff = 1103,      // bar or 0, 0
    kIbmIconCount = 1104,       // bar, 0
    kIbmBubblesShown = 1107,    // 0, 0
    kIbmBarEnabled = 1109,      // bar, 0
    kIbmDisableIcon = 1110,     // 0, 0: the current icon
    kIbmEnableIcon = 1111,      // 0, 0
    kIbmSetOwner = 1114,        // 0, owner
    kIbmSelectContext = 1115,   // context index, 0
    kIbmUserValue = 1120,       // bar, value
    kIbmLanguage = 1123,        // 0, language code
    kIbmNoMainIcons = 1125,     // 0, 0
    kIbmNoneVisible = 1126,     // 0, 0
};

// The set map: a context's icon set by context id, with the set's first
// value and the id of the set it refers to.
struct IconBarSetRecord {
    uint16_t first;
    uint16_t referenceId;
};
// context id, const IconBarSetRecord*: enters or replaces the context's set
// (0 for a null record); the manager's set map is made on first use.
inline constexpr UINT kIbmSetContextSet = 1130;
// context id, 0: the context's const IconBarSetRecord*; null without a set
// map or without that context's set.
inline constexpr UINT kIbmContextSet = 1131;

// For tests: the state of an icon of a bar (bit 0 pressed, bit 1
// disabled, bit 2 sticky; the face id above bit 8), -1 without it.
inline constexpr UINT kIbmTestIconState = 1200;  // bar, id
// For tests: the context index last selected.
inline constexpr UINT kIbmTestContext = 1201;    // 0, 0
// For tests: the bar's window (null without it).
inline constexpr UINT kIbmTestBarWindow = 1202;  // bar, 0
// For tests: puts the bar on a side (1 to 4) or floating (5), as a user's drag would.
inline constexpr UINT kIbmTestSetSide = 1203;    // bar, side

// Notification codes the manager sends (value, pointer).
enum IconBarNotify : LONG {
    kIbnChosen = 2,        // the current icon was chosen
    kIbnHelp = 3,          // pointer: the current icon's help text
    kIbnResized = 4,       // a docked bar changed size
    kIbnDockArea = 5,      // pointer: RECT to fill with the docking area
    kIbnHelpEnd = 6,
    kIbnRepeated = 8,      // the chosen icon was chosen again
    kIbnIconStyleChanged = 10,  // value: the icon style (2 or 3) whose library the window wants
    kIbnDestroyed = 15,    // the manager window is going
    kIbnFirstFloat = 16,   // pointer: RECT to fill with a new floating bar's place
    kIbnIconStyleKept = 18,  // the icon style the program keeps (0: none)
    kIbnShown = 20,        // value: 1 shown, 0 hidden
};
