// What the menu sets dialog does to the document when an editor run or a
// delete is accepted: the document's map of sets, the menu name each view
// shows, and the macro steps that switch to a set by name.
#pragma once

#include <string>

#include "menu_list.h"

struct DocumentRecord;

namespace app {

// Every view of the document that shows the set `oldName` shows `newName`
// instead; the number of views changed.
int MenuSetRenameInViews(DocumentRecord* document, const std::string& oldName, const std::string& newName);

// A new set (or a copy) accepted by the editor: the document's map takes it
// under its name.
void MenuSetStoreNew(DocumentRecord* document, AMenuList* set);

// An existing set edited under `oldName`: the old entry goes, the edited
// copy (taken) is stored under its own name, and the views and the macros'
// menu switch steps follow a new name.
void MenuSetStoreEdited(DocumentRecord* document, const std::string& oldName, AMenuList* edited);

// Deletes the document's set: the views that showed it show the set named
// `defaultName`. False when the document has no set of that name.
bool MenuSetDelete(DocumentRecord* document, const std::string& name, const std::string& defaultName);

// The set the dialog copies for a name: the program's built-in set when the
// name is one of `builtIn1`, `builtIn2`, else the document's; null when
// there is none.
const AMenuList* MenuSetSource(DocumentRecord* document, const std::string& name, const std::string& builtIn1,
                               const std::string& builtIn2);

}  // namespace app
