// The renderer's exports. The program resolves InitRX only and reaches the
// rest through the entry table InitRX fills.
#include "renderer.h"

namespace rtext_renderer {
// These repeat the signatures of the definitions. Parameter types are part of a C++ function's
// linked name, so a changed parameter must be changed here as well.
intptr_t Draw(app::ObjSlotData* object, HGLOBAL value, uint32_t paintFlags, const RECT* update);
int IsRText(app::ObjSlotData* object, LPARAM lParam);
intptr_t PreProcess(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam, RichTextResult** record,
                    int* handled);
intptr_t PostProcess(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam, RichTextResult* record,
                     intptr_t hostResult);
}  // namespace rtext_renderer

extern "C" {

PLATFORM_API intptr_t DrawRTTX(app::ObjSlotData* object, HGLOBAL value, uint32_t paintFlags, const RECT* update) {
    return rtext_renderer::Draw(object, value, paintFlags, update);
}

// Accepts the message and wParam to fit the entry's signature but drops them; the answer depends
// on the object and lParam alone.
PLATFORM_API int RTextObj_IsRText(app::ObjSlotData* object, UINT, WPARAM, LPARAM lParam) {
    return rtext_renderer::IsRText(object, lParam);
}

PLATFORM_API intptr_t RTextObj_PreProcess(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam,
                                          RichTextResult** record, int* handled) {
    return rtext_renderer::PreProcess(object, message, wParam, lParam, record, handled);
}

PLATFORM_API intptr_t RTextObj_PostProcess(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam,
                                           RichTextResult* record, intptr_t hostResult) {
    return rtext_renderer::PostProcess(object, message, wParam, lParam, record, hostResult);
}

// Returns 1 once bound. A null argument or a single null host entry gives 0, with the module and
// the caller's table left untouched, because all checks precede the first write.
PLATFORM_API int InitRX(const RichTextHostTable* host, RichTextEntryTable* entries) {
    if (!host || !entries) return 0;
    for (void* entry : host->entries)
        if (!entry) return 0;
    rtext_renderer::Module& m = rtext_renderer::M();
    // The table is copied, so the caller's structure may go away afterwards, but the functions and
    // data it points to must stay valid.
    m.host = *host;
    m.bound = true;
    entries->draw = DrawRTTX;
    entries->isRText = RTextObj_IsRText;
    entries->preProcess = RTextObj_PreProcess;
    entries->postProcess = RTextObj_PostProcess;
    return 1;
}

}  // extern "C"
