// The values behind the General and Display preference pages that do not
// need a window: the measurement-unit word, the kept window positions, the
// document option bits and the folder check of the folders sub-dialog.
#pragma once

#include <cstdint>
#include <string>

#include "error_report.h"

namespace app {

// Unit systems: their string ids are the item data of the system combo.
constexpr int kUnitSystemA = 280;  // bit 0x1000 set; names 282..286, codes 293
constexpr int kUnitSystemB = 281;  // bit 0x1000 clear; names 287..291, codes 292
constexpr uint16_t kUnitSystemBit = 0x1000;
constexpr int kUnitsPerSystem = 5;

struct UnitChoice {
    int systemId = kUnitSystemB;
    int unitIndex = 0;  // 0..4
};

// The system and unit a stored word selects; a code character the system
// does not know selects its first unit.
UnitChoice UnitChoiceFromWord(uint16_t word);
// The word for `unitIndex` of `systemId`; 0 plus no code when the index is
// outside the system's code string.
uint16_t UnitWordFromChoice(int systemId, int unitIndex);
// The string id of a unit's name (282..291).
int UnitNameId(int systemId, int unitIndex);

// A kept window position pair (preferences xId, yId). Keeping it replaces
// an unset or negative coordinate by 100; not keeping it stores -9999 in
// both.
constexpr int32_t kPositionUnset = -9999;
void ApplyKeptPosition(bool keep, int xId, int yId);

// The General page's check boxes that reach the option word and the
// preferences: 41 (two-digit choice), 50, 80.
struct GeneralOptionChecks {
    bool check41 = false;
    bool check50 = false;
    bool check80 = false;
};
// With a view the option word gets the bits (2 or 1, 0x0400 for 50, 0x8000
// when 80 is unchecked); without one, or when saving as defaults
// (command 16661), preferences 353, 354 and 839 are written.
void ApplyGeneralOptions(const GeneralOptionChecks& checks, uint16_t* optionWord, bool haveView, int commandId);

// The Display page's check boxes as the preferences store them (control ids
// in the names). Without a view the view-bound boxes show preferences too.
struct DisplayChecks {
    bool c63 = false, c62 = false, c35 = true, c22 = false, c21 = false, c20 = false;
    bool c31 = false;  // the application's display flag
    bool c23 = true, c33 = true, c32 = true, c34 = true, c36 = true;
};
DisplayChecks DisplayChecksFromPreferences();
// Writes the Display page's preferences for command `commandId` (1 OK,
// 16661 save as defaults). The view-bound boxes and 31 are written without a
// view or when saving as defaults; then OK also posts command 1529 to the
// main window when the status bar's visibility differs from 33. 23, 33, 32
// and 34 are always written; 36 (preference 840 and the main window's
// property 13) only when it changed.
void ApplyDisplayPreferences(const DisplayChecks& checks, int commandId, bool haveView, bool statusBarShown);
// Stores the unit word into the caller's record and, without a view or when
// saving as defaults, into preference 352.
void ApplyUnitWord(uint16_t word, int commandId, bool haveView, uint16_t* viewUnitWord);

// Folder check results.
constexpr int kFolderError = 0;
constexpr int kFolderAccepted = 1;
constexpr int kFolderExists = 2;
// Checks one folder text of the folders sub-dialog. The text loses a
// trailing slash unless it names a drive root (a mount point) or follows a
// colon. An empty text, or any text while cancelling, is accepted. A
// mount point: removable -9844, optical -9843, else accepted. Any other
// text must be an existing folder, looked up as written (no wildcards);
// a missing one fills `report` with -9846 and the text. `text` is updated
// to the checked form; `report` only on an error.
int CheckFolderText(std::string& text, bool cancelling, ErrorReportRecord* report);

}  // namespace app
