// The pages of the steps that act on files, fields, menus, messages, runs
// and finds: Delete, Open, Dial, Set, Menu switch, Message, Run and Find.
#pragma once

#include <cstdint>
#include <memory>

#include "document_records.h"
#include "macro_step_pages.h"

namespace macros {

// The page of one of these types (its template id stored); null for any
// other type.
std::unique_ptr<MacroPageWindow> MakeActionPage(int16_t type, DocumentRecord* doc, int* templateId);

}  // namespace macros
