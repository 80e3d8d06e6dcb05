// The rich-text renderer's module-wide state and the services its entries
// share: the host table, the outside libraries (the text control and the
// converter), the two controls and the conversion of values into documents.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vlmrchtx.h"
#include "platform/vlmtxvrs.h"
#include "platform/win_user.h"
#include "rich_text_host.h"
#include "view_objects.h"

namespace rtext_renderer {

// The outside libraries and their entries, allocated through the host.
struct RichTextState {
    HMODULE control = nullptr;
    HMODULE converter = nullptr;
    CreateTextControlIndirectFn createControl = nullptr;
    GetErrorCodeFn errorCode = nullptr;
    CreateDBVDOCFn createDocument = nullptr;
    FreeDBVDOCFn freeDocument = nullptr;
};

struct Module {
    RichTextHostTable host;
    bool bound = false;
    HWND drawingControl = nullptr;
    HWND inPlaceControl = nullptr;
    app::ObjSlotData* active = nullptr;
    RichTextState* state = nullptr;
    bool unavailable = false;
    uint32_t activeDocument = 0;
};

Module& M();

template <typename F>
F HostFn(rich_text_host::HostEntry entry) {
    return reinterpret_cast<F>(M().host.entries[entry]);
}
template <typename T>
T& HostData(rich_text_host::HostEntry entry) {
    return *static_cast<T*>(M().host.entries[entry]);
}

// The current view's scale (16 = 100 %) and the low byte of its mode word.
uint32_t ViewScale();
uint8_t ViewMode();

// The library files: the program folder's ../lib/vellomar/ under the
// platform's names of "VLMTX.DLL" and "VLMTXVRS.DLL".
std::string LibraryPath(const char* programFolder, const char* windowsName);

// Makes the holder's control once (starting the libraries when needed);
// null when that fails, so that the next request tries again.
HWND EnsureControl(HWND& holder);
// Converts a value for a control and loads it there; the document handle,
// or 0. The caller frees it with FreeDocument.
uint32_t ConvertValue(HWND control, HGLOBAL value);
void FreeDocument(uint32_t document);
void SetSelection(HWND control, int32_t start, int32_t end);

// The object's rectangle (with its frame) in logical units: at the view's
// scale when it is 4, else at scale 16.
RECT PlacementRect(app::ObjSlotData* object);
RECT ToRect(const views::LRect* r);
views::LRect ObjectRect(app::ObjSlotData* object);

// The value handle of a picture-plus object's rich-text field, or null.
HGLOBAL RichValueOf(app::ObjSlotData* object, LPARAM lParam);

}  // namespace rtext_renderer
