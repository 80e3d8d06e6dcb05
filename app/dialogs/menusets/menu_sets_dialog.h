// The menu sets dialog (template 32421): the built-in and the document's
// menu sets by name, with New, Copy, Edit and Delete of the document's own
// sets through the custom menu editor.
#pragma once

#include <string>

#include "menu_maps.h"

struct DocumentRecord;

namespace app {

inline constexpr int kMenuSetsDialog = 32421;
inline constexpr int kMenuSetsNew = 101;
inline constexpr int kMenuSetsCopy = 102;
inline constexpr int kMenuSetsEdit = 103;
inline constexpr int kMenuSetsDelete = 104;
inline constexpr int kMenuSetsList = 106;

// Runs the custom menu editor on the caller's set: IDOK when the set was
// accepted under its (edited) name, 0 when cancelled.
using MenuSetEditorRunner = int (*)(MenuMap* sets, AMenuList* set, const std::string& name, int mode,
                                    const AMenuList* stored);
// Replaces the editor the dialog runs (null: the program's editor); the
// previous runner.
MenuSetEditorRunner MenuSetInstallEditor(MenuSetEditorRunner runner);

// The dialog over a document's sets: IDOK or IDCANCEL.
int MenuSetsDialogRun(DocumentRecord* document);
// The dialog over the current view's document.
int DlgRunNamedItemList();
// Makes the main window's command 5548 run DlgRunNamedItemList over the
// current document.
void InstallNamedItemsCommand();

}  // namespace app
