// The variables dialog: the user gives values to host variables in a grid,
// and confirmed values are remembered for the rest of the process.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "variable_pool.h"

namespace lqkld_driver {

// The main program's four words.
struct KLDVariableDialogBlock {
    HINSTANCE instance;              // the caller's module (creates the grid)
    HWND owner;                      // owner of the dialog
    uintptr_t count;                 // number of variables
    lqkld::AKccVariablePool* pool;   // may be null
};

// The values remembered from every confirmed dialog.
lqkld::AKccVariablePool& RememberedVariables();

// Makes the host client's prompts go to the dialog.
void InstallVariablesDialog();

}  // namespace lqkld_driver

extern "C" __attribute__((visibility("default"))) int DoKldVarResDlg(lqkld_driver::KLDVariableDialogBlock* block);
