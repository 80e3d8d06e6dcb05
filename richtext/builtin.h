// The renderer's entries as the program calls them when the renderer's
// sources are linked into it (the built-in renderer), and their binding to
// the program's host services.
#pragma once

#include <cstdint>

#include "rich_text_host.h"

namespace rtext_renderer {

intptr_t Draw(app::ObjSlotData* object, HGLOBAL value, uint32_t paintFlags, const RECT* update);
int IsRText(app::ObjSlotData* object, LPARAM lParam);
intptr_t PreProcess(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam, RichTextResult** record,
                    int* handled);
intptr_t PostProcess(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam, RichTextResult* record,
                     intptr_t hostResult);
// Keeps a copy of the host table for the built-in entries.
void BindBuiltIn(const RichTextHostTable& host);

}  // namespace rtext_renderer
