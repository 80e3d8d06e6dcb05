/*
 * Loads the text control and the converter on demand and turns a field's stored bytes into a
 * document shown in a control. EnsureControl loads both libraries the first time and makes the
 * window; RichValueOf picks out the values that qualify, ConvertValue makes a document of one and
 * loads it, and FreeDocument gives the document back. The shared state is the one Module that M()
 * returns. The program is reached through the entries of its host table, so the table has to be
 * filled before a call that uses it.
 */
#include "renderer.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "rich_text_value.h"

namespace rtext_renderer {

using namespace rich_text_host;

namespace {

constexpr size_t kFolderBuffer = 256;
constexpr uint16_t kControlId = 11111;
constexpr WPARAM kOptionsAfterCreation = 65;

// The name rule of the install layout: the text control is vlmrchtx.so, the
// converter keeps its own stem.
std::string PlatformName(const char* windowsName) {
    if (strcasecmp(windowsName, "VLMTX.DLL") == 0) return "vlmrchtx.so";
    std::string stem(windowsName);
    // A name has to be longer than the extension to lose it: "VLMTXVRS.DLL" gives "vlmtxvrs.so",
    // while a bare ".DLL" becomes ".dll.so".
    if (stem.size() > 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".DLL") == 0) stem.resize(stem.size() - 4);
    for (char& c : stem) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return stem + ".so";
}

std::string ProgramFolder() {
    char folder[kFolderBuffer] = {};
    HostFn<ModuleFolderFn>(kModuleFolder)(folder, sizeof folder);
    folder[kFolderBuffer - 1] = 0;
    return folder;
}

// Undoes LoadLibraries from whatever point it stopped at, hence the null checks. The state was
// built by placement new in a block from the host, so it is destroyed by hand and the block goes
// back to the host. With unavailable set, EnsureControl gives up at once instead of loading again.
void Unload(RichTextState* s) {
    if (s->converter) FreeLibrary(s->converter);
    if (s->control) FreeLibrary(s->control);
    s->~RichTextState();
    HostFn<FreeFn>(kFree)(s);
    M().state = nullptr;
    M().unavailable = true;
}

// Gives null for a null module too, so one test of the entry covers both a library that did not
// load and a name it does not export.
template <typename F>
F Entry(HMODULE module, const char* name) {
    return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}

bool LoadLibraries() {
    Module& m = M();
    void* block = HostFn<AllocZeroedFn>(kAllocZeroed)(sizeof(RichTextState));
    if (!block) {
        m.unavailable = true;
        return false;
    }
    RichTextState* s = new (block) RichTextState{};
    m.state = s;
    s->control = LoadLibraryA(LibraryPath(ProgramFolder().c_str(), "VLMTX.DLL").c_str());
    s->createControl = Entry<CreateTextControlIndirectFn>(s->control, kCreateTextControlIndirect);
    s->errorCode = Entry<GetErrorCodeFn>(s->control, kGetErrorCode);
    if (!s->createControl || !s->errorCode) {
        Unload(s);
        return false;
    }
    s->converter = LoadLibraryA(LibraryPath(ProgramFolder().c_str(), "VLMTXVRS.DLL").c_str());
    auto setLocale = Entry<VrsSetLocaleFn>(s->converter, kVrsSetLocale);
    if (!setLocale || !setLocale(&HostData<char>(kLanguageCode))) {
        Unload(s);
        return false;
    }
    s->createDocument = Entry<CreateDBVDOCFn>(s->converter, kCreateDBVDOC);
    s->freeDocument = Entry<FreeDBVDOCFn>(s->converter, kFreeDBVDOC);
    if (!s->createDocument || !s->freeDocument) {
        Unload(s);
        return false;
    }
    return true;
}

}  // namespace

Module& M() {
    static Module module;
    return module;
}

uint32_t ViewScale() {
    const views::ViewInstance* view = HostData<views::ViewInstance*>(kCurrentView);
    return view && view->scale ? view->scale : 16;
}

uint8_t ViewMode() {
    const views::ViewInstance* view = HostData<views::ViewInstance*>(kCurrentView);
    return view ? static_cast<uint8_t>(view->mode & 0xFF) : 0;
}

std::string LibraryPath(const char* programFolder, const char* windowsName) {
    std::string folder(programFolder ? programFolder : "");
    for (char& c : folder)
        if (c == '\\') c = '/';
    // An empty folder gets no slash, which would turn the relative path into an absolute one.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "../lib/vellomar/" + PlatformName(windowsName);
}

HWND EnsureControl(HWND& holder) {
    if (holder && IsWindow(holder)) return holder;
    // A control destroyed with its parent is made again rather than used.
    holder = nullptr;
    Module& m = M();
    HWND frame = HostData<HWND>(kMainFrame);
    HDC dc = GetDC(frame);
    const int width = dc ? GetDeviceCaps(dc, HORZRES) : 0;
    const int height = dc ? GetDeviceCaps(dc, VERTRES) : 0;
    if (dc) ReleaseDC(frame, dc);
    if (!m.state && (m.unavailable || !LoadLibraries())) return nullptr;
    RECT rect{0, 0, width, height};
    TextControlCreateBlock block{frame, kControlId, &rect, 1};
    HWND control = m.state->createControl(&block);
    if (!control) {
        // A failed creation is tried once more, so a request makes at most two attempts. The
        // holder is set only on success, which lets the next request start afresh.
        m.state->errorCode();
        control = m.state->createControl(&block);
    }
    if (!control) {
        if (m.state) m.state->errorCode();
        return nullptr;
    }
    holder = control;
    SendMessageA(control, kTextSetOptions, kOptionsAfterCreation, 0);
    return control;
}

uint32_t ConvertValue(HWND control, HGLOBAL value) {
    Module& m = M();
    if (!m.state || !value) return 0;
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(value));
    if (!bytes) return 0;
    uint32_t document = 0;
    // The reader checks the lengths against the block; the tag was tested
    // exactly before the value came here.
    rich_text::RichTextMemoValue parts;
    if (rich_text::Read(bytes, GlobalSize(value), parts) == rich_text::ReadResult::kOk) {
        const uint8_t* data = bytes + memo_header::kSize;
        const uint32_t n = parts.fontCount;
        // The head covers 8 bytes plus n font entries and the body starts right behind it: for n =
        // 0 the head is offsets 42 to 49 and the body begins at 50. Both point into the locked
        // block, so the unlock waits until the document is made and loaded.
        const VrsBytes head{data + 42, 8 + rich_text::kFontEntrySize * n};
        const VrsBytes body{data + 50 + rich_text::kFontEntrySize * n, parts.bodyLength + 2};
        const char* name = parts.itemName[0] ? parts.itemName : nullptr;
        document = m.state->createDocument(parts.database, 0, parts.documentId, 0, name, control, &body, 1, &head, 1);
        if (document) SendMessageA(control, kTextLoadDocument, document, reinterpret_cast<LPARAM>("VLMTXVRS.DLL"));
    }
    GlobalUnlock(value);
    return document;
}

void FreeDocument(uint32_t document) {
    if (M().state) M().state->freeDocument(document);
}

void SetSelection(HWND control, int32_t start, int32_t end) {
    int32_t range[2] = {start, end};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
}

views::LRect ObjectRect(app::ObjSlotData* object) {
    views::LRect r;
    if (object && object->proc) object->proc(object, kMsgGetRect, 2, reinterpret_cast<LPARAM>(&r));
    return r;
}

RECT ToRect(const views::LRect* r) { return r ? RECT{r->left, r->top, r->right, r->bottom} : RECT{}; }

RECT PlacementRect(app::ObjSlotData* object) {
    const views::LRect r = ObjectRect(object);
    // With the origin at 0, a layout edge of 1600 becomes 1600 / 4 = 400 at scale 4 and 1600 / 16
    // = 100 at the other scales, 8 included.
    return ToRect(ViewScale() == 4 ? HostFn<LayoutRectFn>(kLayoutToWindowRect)(&r)
                                   : HostFn<LayoutRectFn>(kLayoutToLogicalRect)(&r));
}

HGLOBAL RichValueOf(app::ObjSlotData* object, LPARAM lParam) {
    if (!object || !object->proc || object->proc(object, kMsgGetType, 0, 0) != kPicturePlusType) return nullptr;
    if (!object->typeData || !lParam) return nullptr;
    const auto* head = static_cast<const PicturePlusTypeHead*>(object->typeData);
    // lParam is the address of a record pointer, not of the record itself.
    void* record = *reinterpret_cast<void* const*>(lParam);
    uint32_t size = 0;
    HGLOBAL value = HostFn<FieldValueFn>(kFieldValue)(head->field, record, &size);
    if (!value) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(value));
    if (!bytes) return nullptr;
    // The tag is compared exactly, case and all.
    const bool rich = GlobalSize(value) >= memo_header::kSize && std::memcmp(bytes + 10, "VRTF", 5) == 0;
    GlobalUnlock(value);
    return rich ? value : nullptr;
}

}  // namespace rtext_renderer
