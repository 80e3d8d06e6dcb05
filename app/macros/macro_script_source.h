// What converted script text needs of an open document: its field names
// and types, formula texts, named finds and sorts, the current layout's
// page count and its macro and procedure names.
#pragma once

#include <memory>

#include "document_records.h"
#include "macro_to_script.h"

namespace macros {

std::unique_ptr<ScriptTextSource> MacDocumentScriptSource(DocumentRecord* doc);

}  // namespace macros
