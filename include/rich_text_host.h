// What the program and the rich-text renderer (libvlmrtext.so) hand each
// other: the host table of 25 pointer-sized entries the program passes to
// InitRX, the entry table InitRX fills, and the record of one message's
// pre-processing. Entries are native pointers; data entries are addresses of
// the program's own values, read at the time of each call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"
#include "view_objects.h"

namespace rich_text_host {

inline constexpr size_t kHostEntries = 25;

enum HostEntry : size_t {
    kMapWindowPoints = 0,       // BOOL (HWND from, HWND to, POINT*, UINT count)
    kPartFromPoint = 1,         // not used by the renderer
    kModuleFolder = 2,          // char* (char* buffer, size_t size): the program folder, separator at the end
    kFieldValue = 3,            // HGLOBAL (uint32_t field, void* record, uint32_t* size): stays the host's
    kPartRect = 4,              // not used by the renderer
    kDrawingFlag = 5,           // int32_t: nonzero while a rich-text value is drawn
    kMetafileExtent = 6,        // int32_t[2]: the picture being recorded into a metafile
    kPixelsToMillimetres = 7,   // HDC (HDC, POINT*, int count, int zoom percent)
    kSelectObjectPens = 8,      // void (const views::ObjStyleBlock*, uint32_t flags)
    kLanguageCode = 9,          // char[]: the program's language code
    kCurrentDC = 10,            // HDC: drawn into now
    kViewWindow = 11,           // HWND: the current view window
    kPrinterDC = 12,            // HDC
    kViewDC = 13,               // HDC: the view window's
    kReferenceDC = 14,          // HDC: kept while drawing into another DC
    kMainFrame = 15,            // HWND
    kAllocZeroed = 16,          // void* (size_t)
    kFree = 17,                 // void (void*)
    kCurrentView = 18,          // views::ViewInstance*: scale and mode of the current view
    kLayoutToWindowRect = 19,   // const views::LRect* (const views::LRect*): the view's scale
    kLayoutToLogicalRect = 20,  // const views::LRect* (const views::LRect*): scale 16
    kSetFieldValue = 21,        // entries 21 to 24 are the program's and not used by the renderer
    kQueueMenuRefresh = 22,
    kRtfWriterOpen = 23,
    kRtfWriterWrite = 24,
};

using MapWindowPointsFn = BOOL (*)(HWND from, HWND to, POINT* points, UINT count);
using ModuleFolderFn = char* (*)(char* buffer, size_t size);
using FieldValueFn = HGLOBAL (*)(uint32_t field, void* record, uint32_t* size);
using PixelsToMillimetresFn = HDC (*)(HDC dc, POINT* points, int count, int zoom);
using SelectObjectPensFn = void (*)(const views::ObjStyleBlock* style, uint32_t flags);
using AllocZeroedFn = void* (*)(size_t size);
using FreeFn = void (*)(void* block);
using LayoutRectFn = const views::LRect* (*)(const views::LRect* rect);

// The type data of a picture-plus object: a run-time area of 16 bytes,
// then the id of its field.
struct PicturePlusTypeHead {
    uint8_t runtime[16] = {};
    uint32_t field = 0;
};

// The object type and message numbers the renderer uses.
inline constexpr intptr_t kPicturePlusType = 15;
inline constexpr UINT kMsgGetRect = 5;       // wParam 2: with the frame; lParam views::LRect*
inline constexpr UINT kMsgGetType = 25;
inline constexpr UINT kMsgPaint = 3;
inline constexpr UINT kMsgEdit = 15;
inline constexpr UINT kMsgCommand = 33;
inline constexpr UINT kMsgCommandEnabled = 39;
inline constexpr UINT kMsgFlags = 40;
inline constexpr UINT kMsgStyleBit = 83;

}  // namespace rich_text_host

struct RichTextHostTable {
    void* entries[rich_text_host::kHostEntries] = {};
};

// One message's pre-processing answer, made by RTextObj_PreProcess and freed
// by RTextObj_PostProcess through the host's entries.
struct RichTextResult {
    int32_t result = 0;
    int32_t handled = 0;
};

// (object, value block, paint flags, update rectangle of the paint in
// logical units of the current DC, or null)
using DrawRTTXFn = intptr_t (*)(app::ObjSlotData* object, HGLOBAL value, uint32_t paintFlags, const RECT* update);
// (object, message, wParam, lParam): lParam points at the record reference.
using RTextObjIsRTextFn = int (*)(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam);
using RTextObjPreProcessFn = intptr_t (*)(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam,
                                          RichTextResult** record, int* handled);
using RTextObjPostProcessFn = intptr_t (*)(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam,
                                           RichTextResult* record, intptr_t hostResult);

struct RichTextEntryTable {
    DrawRTTXFn draw = nullptr;
    RTextObjIsRTextFn isRText = nullptr;
    RTextObjPreProcessFn preProcess = nullptr;
    RTextObjPostProcessFn postProcess = nullptr;
};

using InitRXFn = int (*)(const RichTextHostTable* host, RichTextEntryTable* entries);
inline constexpr const char kInitRX[] = "InitRX";
