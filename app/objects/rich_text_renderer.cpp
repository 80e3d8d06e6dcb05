/*
 * Chooses who handles rich text: the built-in renderer or an external library that is handed a
 * table of host functions and addresses. RichTextLibraryLoader builds that table, binds the
 * built-in renderer to it, then loads the library and calls its init; the library's entries
 * replace the built-in ones only if init accepts and all four are set. Callers go through
 * RichTextHooks, which answers the built-in entries until then. The path, table, hooks and load
 * state live in one static Loader, which RichTextRendererReset returns to its starting state.
 */
#include "rich_text_renderer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app_services.h"
#include "builtin.h"
#include "app_state.h"
#include "design/parts.h"
#include "document_records.h"
#include "editing.h"
#include "fields/field_messages.h"
#include "fields/field_objects.h"
#include "layout/units.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "pane/fonts.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "schema.h"
#include "str_helpers.h"
#include "util_misc.h"
#include "view_context.h"


namespace objects {

namespace {

using namespace rich_text_host;

constexpr uint32_t kRichTextFieldBits = 0x30000;
constexpr size_t kFontIdTableSize = 256;

// ---- Host services ---------------------------------------------------------------------------------

int32_t drawingFlag = 0;
// The host table carries the address of this array and of drawingFlag, so both need static
// lifetime.
int32_t metafileExtent[2] = {};

int PartFromPoint(const POINT* p, views::PartRef* out) {
    const views::ViewInstance* v = views::ObjCurrentView();
    const views::LayoutRecord* l = views::ObjCurrentLayout();
    return p && out && l ? views::LayoutPartFromPoint(l, v, p->x, p->y, out) : 0;
}
HGLOBAL FieldValue(uint32_t field, void* record, uint32_t* size) {
    if (size) *size = 0;
    return app::Neighbour().objects ? app::Neighbour().objects->FldGetTextHandle(field, record, size) : nullptr;
}
const views::LRect* PartRect(const views::PartRef* ref) {
    // One static result, overwritten by the next call: copy it before asking for another part.
    // ToWindowRect and ToLogicalRect work the same way, each with a buffer of its own. A null
    // argument gives an empty rectangle, not a null pointer.
    static views::LRect out;
    const views::LayoutRecord* l = views::ObjCurrentLayout();
    out = l && ref ? views::LayoutGetPartRefRect(l, *ref) : views::LRect{};
    return &out;
}
void SelectPens(const views::ObjStyleBlock* style, uint32_t flags) {
    if (style) views::DrawSelectObjectPens(views::StyleOfPart(*style), flags);
}
// Memory from this entry goes back through FreeBlock, so that allocation and release use the same
// C runtime heap on either side of the library boundary.
void* AllocZeroed(size_t n) { return std::calloc(1, n); }
void FreeBlock(void* p) { std::free(p); }
const views::LRect* ToWindowRect(const views::LRect* r) {
    static views::LRect out;
    const views::ViewInstance* v = views::ObjCurrentView();
    const int32_t none[2] = {0, 0};
    out = r ? views::ViewLayoutToWindowRect(*r, v ? v->origin : none, v ? v->scale : 16) : views::LRect{};
    return &out;
}
const views::LRect* ToLogicalRect(const views::LRect* r) {
    static views::LRect out;
    const views::ViewInstance* v = views::ObjCurrentView();
    const int32_t none[2] = {0, 0};
    out = r ? views::ViewLayoutToLogicalRect(*r, v ? v->origin : none) : views::LRect{};
    return &out;
}
int SetFieldValue(uint32_t field, void* record, HGLOBAL value, uint32_t length, int) {
    // The value stays locked until the store has returned and is not freed here. A null handle
    // reaches the store as a null pointer with the length unchanged.
    const void* p = value ? GlobalLock(value) : nullptr;
    const int stored = editing::FldSetTextHandle(field, static_cast<editing::Row*>(record), static_cast<const char*>(p),
                                                 static_cast<int32_t>(length));
    if (p) GlobalUnlock(value);
    return stored;
}
int QueueMenuRefresh() { return app::AppQueueMenuRefresh(0, 0); }
// A null or unknown face answers 0, so the result is never negative but does not tell a miss from
// the face at index 0.
int FontFaceIndex(const char* face) {
    const int index = face ? views::FontFindFace(face) : -1;
    return index >= 0 ? index : 0;
}

RichTextHostTable MakeHostTable() {
    auto fn = [](auto f) { return reinterpret_cast<void*>(f); };
    app::CurrentViewContext& view = app::CurrentView();
    RichTextHostTable t;
    t.entries[kMapWindowPoints] = fn(&app::UtilMapWindowPoints);
    t.entries[kPartFromPoint] = fn(&PartFromPoint);
    t.entries[kModuleFolder] = fn(&app::UtilGetModuleFolder);
    t.entries[kFieldValue] = fn(&FieldValue);
    t.entries[kPartRect] = fn(&PartRect);
    t.entries[kDrawingFlag] = &drawingFlag;
    t.entries[kMetafileExtent] = metafileExtent;
    t.entries[kPixelsToMillimetres] = fn(&views::DrawPixelsToMillimetres);
    t.entries[kSelectObjectPens] = fn(&SelectPens);
    t.entries[kLanguageCode] = app::App().languageCode;
    // These slots hold the addresses of the variables, not their values, so a reader sees the DC,
    // window or view current at the time of use and the table need not be rebuilt when they
    // change.
    t.entries[kCurrentDC] = &view.drawDC;
    t.entries[kViewWindow] = &view.window;
    t.entries[kPrinterDC] = &app::App().printerDC;
    t.entries[kViewDC] = &view.paintDC;
    t.entries[kReferenceDC] = &view.referenceDC;
    t.entries[kMainFrame] = &app::App().mainWindow;
    t.entries[kAllocZeroed] = fn(&AllocZeroed);
    t.entries[kFree] = fn(&FreeBlock);
    t.entries[kCurrentView] = &view.view;
    t.entries[kLayoutToWindowRect] = fn(&ToWindowRect);
    t.entries[kLayoutToLogicalRect] = fn(&ToLogicalRect);
    t.entries[kSetFieldValue] = fn(&SetFieldValue);
    t.entries[kQueueMenuRefresh] = fn(&QueueMenuRefresh);
    // Go by the functions stored, not the slot names: these two entries carry the font id table
    // and the face lookup.
    t.entries[kRtfWriterOpen] = fn(&FontIdTableAdd);
    t.entries[kRtfWriterWrite] = fn(&FontFaceIndex);
    return t;
}

// ---- The built-in entries --------------------------------------------------------------------------

int BuiltInIsRText(app::ObjSlotData* object, UINT, WPARAM, LPARAM l) { return rtext_renderer::IsRText(object, l); }

RichTextEntryTable BuiltInEntries() {
    RichTextEntryTable t;
    t.draw = rtext_renderer::Draw;
    t.isRText = BuiltInIsRText;
    t.preProcess = rtext_renderer::PreProcess;
    t.postProcess = rtext_renderer::PostProcess;
    return t;
}

// The hooks start as the built-in entries, so they can be called before any load and after a
// failed one.
struct Loader {
    HMODULE library = nullptr;
    int loads = 0;
    bool attempted = false;
    bool bound = false;
    std::string path;
    RichTextHostTable host;
    RichTextEntryTable hooks = BuiltInEntries();
};

Loader& L() {
    static Loader loader;
    return loader;
}

std::string LibraryPath() {
    if (!L().path.empty()) return L().path;
    char folder[1024] = {};
    app::UtilGetModuleFolder(folder, sizeof folder);
    return std::string(folder) + "../lib/libvlmrtext.so";
}

}  // namespace

void RichTextLibraryLoader() {
    Loader& l = L();
    if (l.attempted) return;
    // Set before the outcome is known: a failed load is not tried again until
    // RichTextRendererReset. The count in loads therefore includes failures.
    l.attempted = true;
    l.host = MakeHostTable();
    rtext_renderer::BindBuiltIn(l.host);
    ++l.loads;
    l.library = LoadLibraryA(LibraryPath().c_str());
    auto init = l.library ? reinterpret_cast<InitRXFn>(GetProcAddress(l.library, kInitRX)) : nullptr;
    // Init works on a copy, so a refusal or a cleared entry leaves the active hooks whole. The
    // copy starts with the built-in entries: an init that sets only draw and accepts gives the
    // library's draw beside three built-in entries, and the library counts as bound.
    RichTextEntryTable entries = l.hooks;
    // A refusal leaves the library loaded until the program ends.
    if (init && init(&l.host, &entries) && entries.draw && entries.isRText && entries.preProcess && entries.postProcess) {
        l.hooks = entries;
        l.bound = true;
    }
}

const RichTextEntryTable& RichTextHooks() { return L().hooks; }
const RichTextHostTable& RichTextHostServices() {
    // Before the first load attempt the table is rebuilt on each call; afterwards the one given to
    // the library is answered as it stands.
    if (!L().attempted) L().host = MakeHostTable();
    return L().host;
}
bool RichTextLibraryBound() { return L().bound; }
int RichTextLibraryLoads() { return L().loads; }
bool RichTextDrawing() { return drawingFlag != 0; }

bool IsRichTextField(uint32_t field) {
    DocumentRecord* doc = views::FldObjDocument();
    const FieldRecord* f = doc && field != kNoFieldId ? schema::FldGetById(doc, field) : nullptr;
    // Either bit is enough: flags of 0x10000, 0x20000 or 0x30000 all qualify.
    return f && (f->flags & kRichTextFieldBits) != 0;
}

// Ids are positions counted from 1, because 0 means the table is full. Keys 7, 9, 7 in a fresh
// table give 1, 2, 1. With 256 keys stored a new key gets 0, while known ones still find their id.
// Keys are never removed, so an id stays valid while the program runs.
int FontIdTableAdd(uint32_t key) {
    static std::vector<uint32_t> keys;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return static_cast<int>(i + 1);
    if (keys.size() >= kFontIdTableSize) return 0;
    keys.push_back(key);
    return static_cast<int>(keys.size());
}

// Takes effect at the next load attempt; once one has been made, RichTextRendererReset must come
// first, and it keeps this path.
void RichTextRendererUsePath(const std::string& path) { L().path = path; }

void RichTextRendererReset() {
    Loader& l = L();
    if (l.library) FreeLibrary(l.library);
    const std::string path = l.path;
    const int loads = l.loads;
    // Puts the built-in entries back, as the library's own point into a module that was just
    // released. The path and the load count are saved around it because the assignment clears
    // every field.
    l = Loader{};
    l.path = path;
    l.loads = loads;
}

}  // namespace objects
