// The variables of a host form answered through the query-host driver's
// variables dialog: lqkld is loaded from the engine's folder and its
// DoKldVarResDlg is bound by name.
#pragma once

#include <string>

#include "form_model.h"
#include "form_services.h"
#include "platform/win_types.h"
#include "variable_pool.h"
#include "variables_dialog.h"

namespace kldimport {

// The variables of a form travel to the driver in the driver's own pool.
using FormVariableList = lqkld::AKccVariablePool;
using KldVariableDialogProc = int (*)(lqkld_driver::KLDVariableDialogBlock*);

// The driver's file name in the folder of the query engine.
std::string KldDriverPath();

// Asks the dialog for the form's variables (none: a cancelled dialog) and
// writes confirmed values into the form's text.
void KldResolveVariablesWith(kldform::AKcfForm& form, kldform::FormDocumentServices& services,
                             KldVariableDialogProc dialog, HINSTANCE instance, HWND owner);

// Loads lqkld only when the form has variables; a driver that cannot be
// loaded, or lacks the dialog, leaves the tokens in the text.
void KldResolveVariables(kldform::AKcfForm& form, kldform::FormDocumentServices& services, HINSTANCE instance,
                         HWND owner);

}  // namespace kldimport
