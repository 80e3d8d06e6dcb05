// Procedures put into a document's script without the editor window: the
// text of a converted or recorded macro becomes a procedure of the
// document's own script module.
#pragma once

#include "document_records.h"

namespace app::script {

// Adds or replaces the procedure in the document's script and lists the
// document's procedures again; the document is marked changed. 0 when
// written; -1 without a name, a script object, or when the script cannot
// be read (another engine's) or written.
int ScrEditorTakeText(DocumentRecord* doc, const char* name, const char* text);

}  // namespace app::script
