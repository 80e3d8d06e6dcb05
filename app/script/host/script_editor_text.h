// Procedures put into a document's script without the editor window: the
// text of a converted or recorded macro becomes a procedure of the
// document's own script module.
#pragma once

#include "document_records.h"

namespace app::script {

// Adds or replaces the procedure in the document's script (through the
// editor, which opens on it, when the editor library is there) and lists
// the document's procedures again; the document is marked changed. An
// empty name puts the text into the editor at its caret instead. 0 when
// done; -1 without a script object or an editor for an empty name, or
// when the script cannot be read (another engine's) or written.
int ScrEditorTakeText(DocumentRecord* doc, const char* name, const char* text);

}  // namespace app::script
