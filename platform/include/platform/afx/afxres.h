// Command and string ids the framework itself answers or loads.
#pragma once

// Standard commands.
#define ID_FILE_NEW 0xE100
#define ID_APP_EXIT 0xE141
#define ID_HELP_INDEX 0xE142
#define ID_HELP_FINDER 0xE143
#define ID_HELP_USING 0xE144
#define ID_CONTEXT_HELP 0xE145  // Shift+F1: the next click asks for help
#define ID_HELP 0xE146          // F1 in a dialog or on a selected item
#define ID_DEFAULT_HELP 0xE147

// The window menu of a multiple-document frame.
#define ID_WINDOW_NEW 0xE130
#define ID_WINDOW_ARRANGE 0xE131
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_WINDOW_TILE_VERT 0xE134
#define ID_WINDOW_SPLIT 0xE135
#define AFX_IDM_WINDOW_FIRST 0xE130
#define AFX_IDM_WINDOW_LAST 0xE13F
// Menu ids of the listed child windows.
#define AFX_IDM_FIRST_MDICHILD 0xFF00

// Strings: the prompt shown in the status bar when nothing is selected.
#define AFX_IDS_IDLEMESSAGE 0xE001
#define AFX_IDS_HELPMODEMESSAGE 0xE002

// Messages between the framework's windows.
#define WM_SETMESSAGESTRING 0x0362  // wParam: string id, or lParam: text
#define WM_POPMESSAGESTRING 0x0375
#define WM_HELPHITTEST 0x0366       // lParam: client point; result: help id or 0
#define WM_COMMANDHELP 0x0365       // lParam: help id; TRUE when handled
#define WM_INITIALUPDATE 0x0364     // sent to a new frame's windows before it is first shown
#define WM_ACTIVATETOPLEVEL 0x036E  // wParam as WM_ACTIVATEAPP; to the frames when the application's activation changes

// WinHelp commands.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_FINDER 0x000B
// Help ids: command ids offset into their own range.
#define HID_BASE_COMMAND 0x00010000UL
#define HID_BASE_RESOURCE 0x00020000UL
#define HID_BASE_CONTROL 0x00020000UL  // controls and windows share the resource range
#define HID_BASE_PROMPT 0x00030000UL   // message boxes by their string id
