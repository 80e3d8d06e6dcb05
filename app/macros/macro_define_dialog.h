// The macro definition dialog: the window over MacroDefinition, with the
// name and key at the top, the step grid and the shown step's page.
#pragma once

#include "macro_define.h"

namespace macros {

inline constexpr int kMacroDefineDialog = 32455;
inline constexpr int kDefineName = 101;       // combo with an edit field
inline constexpr int kDefineKey = 102;        // drop-down list of function keys
inline constexpr int kDefineGridPlace = 400;  // hidden frame of the step grid
inline constexpr int kDefinePagePlace = 410;  // hidden frame of the pages
inline constexpr int kDefineInsert = 420;
inline constexpr int kDefineDelete = 430;
inline constexpr int kDefineClear = 445;
inline constexpr int kDefinePrint = 450;
inline constexpr int kDefineGrid = 460;
inline constexpr int kDefineTypes = 470;      // the grid's type column editor
inline constexpr int kDefineTypeSample = 480;  // a quarter of its width: the type column

// The page maker the dialog uses; null gives no step a page.
MacroPageFactory& MacDefinitionPages();

}  // namespace macros
