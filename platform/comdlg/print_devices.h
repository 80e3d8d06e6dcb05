// What the print dialogs share: the chosen printer with its device mode,
// read from and written to the callers' global memory handles, the print
// set-up dialog, and running a dialog from the caller's template.
#pragma once

#include <string>
#include <vector>

#include "comdlg_internal.h"

namespace platform::comdlg {

struct PrinterChoice {
    std::string device;
    DEVMODEA mode{};
    bool toFile = false;
};

// The default printer with its default settings.
PrinterChoice DefaultChoice();
// The printer the caller's handles name (either may be null; both null: the
// default printer); 0 or the dialog error (PDERR_PRINTERNOTFOUND,
// PDERR_DNDMMISMATCH ...).
DWORD ReadChoice(HGLOBAL devMode, HGLOBAL devNames, PrinterChoice& choice);
// Stores the choice in the handles, reallocating them (new ones when null).
bool WriteChoice(const PrinterChoice& choice, HGLOBAL& devMode, HGLOBAL& devNames);
// `choice` moved to another printer, keeping the orientation and the paper
// when the new printer has it.
void SwitchPrinter(PrinterChoice& choice, const std::string& device);
std::string PortOf(const std::string& device);

// The papers a printer lists by name, without the custom size.
struct PaperList {
    std::vector<WORD> codes;
    std::vector<std::string> names;
    std::vector<POINT> sizes;  // tenths of a millimetre, portrait
};
PaperList PapersOf(const std::string& device);

// A modal dialog from the caller's template (by name in `instance`, or a
// template in global memory) or from the bundle's.
struct TemplateChoice {
    bool custom = false;
    HINSTANCE instance = nullptr;
    LPCSTR name = nullptr;
    HGLOBAL handle = nullptr;  // with `custom` and no name
};
INT_PTR RunPrintTemplate(const TemplateChoice& choice, int bundleId, HWND owner, DLGPROC proc, LPARAM param,
                         bool& created);
// CDERR_NOHINSTANCE / CDERR_NOTEMPLATE for an incomplete custom template.
DWORD CheckTemplate(const TemplateChoice& choice);

// The Help button: shown on the caller's request, it sends HELPMSGSTRING to
// `owner` with the dialog and the caller's structure.
struct HelpRequest {
    bool shown = false;
    HWND owner = nullptr;
    LPARAM data = 0;
};
void SendHelp(const HelpRequest& help, HWND dialog);
void ShowHelpButton(const HelpRequest& help, HWND dialog);

using HookProc = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
// The print set-up dialog over `choice`; true when confirmed.
bool RunSetupDialog(HWND owner, PrinterChoice& choice, const TemplateChoice& templ, HookProc hook, LPARAM hookData,
                    bool& failed, const HelpRequest& help = {});

// Combo helpers.
void FillCombo(HWND dialog, int id, const std::vector<std::string>& items, int selected);
int ComboSelection(HWND dialog, int id);

}  // namespace platform::comdlg
