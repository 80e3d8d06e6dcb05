// References between macros and the rest of a document: searches before
// something named is deleted, renames and renumbers of views, menus and
// named finds, and the merge of another document's macros.
#pragma once

#include <map>
#include <string>

#include "macro_model.h"

namespace macros {

enum MacReferenceMode : int {
    kRefView = 1,          // a View step naming the view
    kRefMenu = 2,          // a Menu switch step naming the menu
    kRefMacro = 3,         // a Run or Find step running the macro
    kRefNothing = 4,
    kRenameView = 5,       // View steps follow a view's new name
    kRenameMenu = 6,       // Menu switch steps follow a menu's new name
    kRefNamedFind = 8,     // a Find step running the named find
    kRenumberFind = 9,     // Find steps follow a named find's new id
};

// What a search or rename is about: a name (modes 1, 2), old and new names
// (5, 6), a number (3, 8) or old and new numbers (9).
struct MacReferenceArgument {
    std::string name;
    std::string newName;
    int number = 0;
    int newNumber = 0;
};

// 1 when a search mode found a reference, else 0 (renames answer 0).
int MacFindReferences(AMacroArray* list, int mode, const MacReferenceArgument& argument);

// Old view name to the name the view takes in the target of a merge.
using MacNameMap = std::map<std::string, std::string>;

// Macro numbers of the source's own macros move up by `offset`; View steps
// whose view was renamed by the merge follow the new name.
void MacRebaseSteps(Macro30* macro, int sourceCount, int offset, const MacNameMap* views);

// Appends copies of the source list's macros to the target (created when
// missing): rebased, renamed when their name is taken. 0; -1 without
// source macros; 32829 when the total would pass 7999 (nothing changed).
inline constexpr int kMsgTooManyMacros = 32829;
int MacMergeFrom(DocumentRecord* target, const AMacroArray* source, const MacNameMap* views);

// After macro n (0-based) was removed from the document's list: the custom
// menus' commands and every object of every view that ran it (event macro
// n + 1) run none, and those running a later macro follow it down by one.
void MacDeleteRenumberViews(DocumentRecord* doc, int n);

}  // namespace macros
