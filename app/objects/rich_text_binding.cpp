/*
 * Loads a text-control library on demand, creates controls through its entry point and keeps one
 * hidden converter window for reuse. A loaded library is published through TheLibrary, which is
 * read and written under LibraryLock; the converter handle and its window procedure sit outside
 * that lock. RichTextGetModule can load the library and then create or empty the converter.
 * Freeing runs the other way round, window before library.
 */
#include "rich_text_binding.h"

#include <mutex>
#include <thread>

#include "app_state.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "platform/vlmrchtx.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "str_helpers.h"

namespace objects {

namespace {

// Published only when the module and both entry points were found, so code holding a non-null
// Library calls them unchecked.
struct Library {
    HMODULE module = nullptr;
    CreateTextControlFn create = nullptr;
    GetErrorCodeFn errorCode = nullptr;
};

std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}
Library*& TheLibrary() {
    static Library* library = nullptr;
    return library;
}
std::string& LibraryPathOverride() {
    static std::string path;
    return path;
}
HWND converter = nullptr;
WNDPROC converterProc = nullptr;

std::string LibraryPath() {
    if (!LibraryPathOverride().empty()) return LibraryPathOverride();
    char folder[1024] = {};
    app::UtilGetModuleFolder(folder, sizeof folder);
    return std::string(folder) + "../lib/vellomar/vlmrchtx.so";
}

// The converter is a child of the main frame; a frame gone takes it along.
bool ConverterAlive() {
    if (converter && !IsWindow(converter)) {
        converter = nullptr;
        converterProc = nullptr;
    }
    return converter != nullptr;
}

}  // namespace

// Answers 0 on success and failure alike; RichTextLibraryLoaded tells them apart. A failed load
// leaves TheLibrary null, so the next call tries again.
int RichTextLoadLibrary() {
    std::lock_guard<std::mutex> hold(LibraryLock());
    if (TheLibrary()) return 0;
    auto* library = new Library;
    library->module = LoadLibraryA(LibraryPath().c_str());
    if (library->module) {
        library->create = reinterpret_cast<CreateTextControlFn>(GetProcAddress(library->module, kCreateTextControl));
        library->errorCode = reinterpret_cast<GetErrorCodeFn>(GetProcAddress(library->module, kGetErrorCode));
    }
    if (!library->module || !library->create || !library->errorCode) {
        if (library->module) FreeLibrary(library->module);
        delete library;
        return 0;
    }
    TheLibrary() = library;
    return 0;
}

bool RichTextLibraryLoaded() {
    std::lock_guard<std::mutex> hold(LibraryLock());
    return TheLibrary() != nullptr;
}

// The join makes this synchronous. The loader thread takes LibraryLock itself, so a caller holding
// it would wait forever.
bool RichTextLoadLibraryAsync() {
    if (ConverterAlive()) return true;
    std::thread loader([] { RichTextLoadLibrary(); });
    loader.join();
    return RichTextLibraryLoaded();
}

int RichTextFreeLibrary() {
    // The window goes first because its procedure is code inside the module freed below.
    if (ConverterAlive()) DestroyWindow(converter);
    converter = nullptr;
    converterProc = nullptr;
    std::lock_guard<std::mutex> hold(LibraryLock());
    Library* library = TheLibrary();
    if (!library) return 0;
    FreeLibrary(library->module);
    delete library;
    TheLibrary() = nullptr;
    return 1;
}

LONG RichTextErrorCode() {
    std::lock_guard<std::mutex> hold(LibraryLock());
    return TheLibrary() ? TheLibrary()->errorCode() : 0;
}

HWND RichTextCreateControl(HWND parent, int id, const RECT* rect, DWORD style) {
    RichTextLoadLibraryAsync();
    CreateTextControlFn create = nullptr;
    {
        // Only the pointer is fetched under the lock: RichTextErrorCode below takes the same
        // non-recursive mutex, so holding it across the retry would deadlock.
        std::lock_guard<std::mutex> hold(LibraryLock());
        if (TheLibrary()) create = TheLibrary()->create;
    }
    if (!create) return nullptr;
    HWND window = create(parent, id, rect, style, 0);
    if (!window) {
        RichTextErrorCode();  // clears the library's error state
        window = create(parent, id, rect, style, 0);
    }
    return window;
}

namespace {

void EnsureConverter() {
    if (!RichTextLibraryLoaded()) return;
    if (!ConverterAlive()) {
        HWND frame = app::App().mainWindow;
        HDC dc = GetDC(nullptr);
        const RECT screen{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
        ReleaseDC(nullptr, dc);
        converter = RichTextCreateControl(frame, kConverterControlId, &screen, 0);
        if (!converter) return;
        // Read right after creation, before a caller can subclass the window, so it is the
        // control's own procedure.
        converterProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(converter, GWLP_WNDPROC));
        SendMessageA(converter, kTextSetOptions, kConverterOptions, 0);
    }
    // The clear removes only what is selected, so the range from 0 to -1 is set first; a reused
    // converter would otherwise keep its previous text.
    int32_t all[2] = {0, -1};
    SendMessageA(converter, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    SendMessageA(converter, WM_CLEAR, 0, 0);
    // A line of 22.2 inches.
    HDC dc = GetDC(nullptr);
    // At 96 dpi: 96 * 3200000 / 144000 = 2133 pixels. The 64-bit product matters from 672 dpi,
    // where it passes the signed 32-bit limit.
    const int width = static_cast<int>(int64_t{GetDeviceCaps(dc, LOGPIXELSX)} * 3200000 / 144000);
    ReleaseDC(nullptr, dc);
    SetWindowPos(converter, nullptr, 0, 0, width, 32000, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

HWND RichTextGetModule(bool load, bool reset) {
    if (load && !RichTextLibraryLoaded()) RichTextLoadLibrary();
    if (reset) EnsureConverter();
    return ConverterAlive() ? converter : nullptr;
}

WNDPROC RichTextConverterProc() { return ConverterAlive() ? converterProc : nullptr; }

void RichTextUseLibraryPath(const std::string& path) { LibraryPathOverride() = path; }

namespace {

// The objects services with the library's loading and freeing; everything
// else goes to the services installed before.
class RichTextServices : public app::ForwardingObjectsServices {
public:
    bool RichTextLibLoad() override { return RichTextLoadLibraryAsync(); }
    void RichTextLibFree() override { RichTextFreeLibrary(); }
};

}  // namespace

void InstallRichTextServices() {
    static RichTextServices services;
    app::Neighbours n = app::Neighbour();
    // Installing twice in a row would make services.next point at itself, and forwarded calls
    // would never end.
    if (n.objects == &services) return;
    services.next = n.objects;
    n.objects = &services;
    app::InstallNeighbours(n);
}

}  // namespace objects
