// The Macros dialog: the document's macros in a list where the user runs,
// deletes, creates, copies and edits them and chooses which are offered in
// the macro menu.
#pragma once

#include <vector>

#include "document_records.h"
#include "macro_model.h"

namespace macros {

inline constexpr int kMacrosDialog = 32454;

// Runs the dialog (n: a macro to open for editing at once, -1 none); the
// macro chosen with Run is queued afterwards. 0 without showing anything
// when the user may not change the current view's document.
int MacOpenMacrosDialog(DocumentRecord* doc, int n);

// The macro definition dialog on macro n (-1 a new one, `macro` the working
// copy); the stored macro's number, or -1 when the user cancelled.
int MacEditMacro(DocumentRecord* doc, int n, const Macro30* macro);

// The document's macros changed: it is marked changed and the menus follow.
void MacMarkDocumentChanged(DocumentRecord* doc);

// Deletes the macros given by number (any order), from the highest down;
// the references of the others follow each deletion.
void MacDeleteMacros(DocumentRecord* doc, std::vector<int> numbers);

}  // namespace macros
