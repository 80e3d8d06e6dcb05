// A host for the rich-text renderer in tests: a main frame with a view
// window under the headless backend, the host table made of the program's
// landed services (UtilMapWindowPoints and DrawPixelsToMillimetres as they
// stand; the unit conversions of entries 19 and 20 and DrawSelectObjectPens
// through thin adapters to the table's form) and counting stand-ins for the
// program folder, field values and memory; a picture-plus object whose
// procedure records what it is asked; values in the groupware's stored form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "layout/units.h"
#include "app_services.h"
#include "pane/draw_state.h"
#include "view_context.h"
#include "platform/display.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "rich_text_bytes.h"
#include "rich_text_host.h"
#include "rich_text_value.h"

namespace rtext_host {

using namespace rich_text_host;

// The program's values the data entries point at.
struct HostValues {
    int32_t drawingFlag = 0;
    int32_t metafileExtent[2] = {};
    char language[4] = "EN";
    HDC currentDC = nullptr;
    HWND viewWindow = nullptr;
    HDC printerDC = nullptr;
    HDC viewDC = nullptr;
    HDC referenceDC = nullptr;
    HWND mainFrame = nullptr;
    views::ViewInstance* currentView = nullptr;
    std::string programFolder;  // with the separator at the end
    int folderCalls = 0;
    int liveBlocks = 0;
    std::vector<views::ObjStyleBlock> stylesSelected;
    HGLOBAL fieldValue = nullptr;
    uint32_t fieldAsked = 0;
    void* recordAsked = nullptr;
};

inline HostValues& Values() {
    static HostValues values;
    return values;
}

inline char* ModuleFolder(char* buffer, size_t size) {
    ++Values().folderCalls;
    std::snprintf(buffer, size, "%s", Values().programFolder.c_str());
    return buffer;
}
inline HGLOBAL FieldValue(uint32_t field, void* record, uint32_t* size) {
    Values().fieldAsked = field;
    Values().recordAsked = record;
    if (size) *size = Values().fieldValue ? static_cast<uint32_t>(GlobalSize(Values().fieldValue)) : 0;
    return Values().fieldValue;
}
// The program's DrawSelectObjectPens on the DC of entry 10, which the
// program keeps as the current view's drawing DC (its cache reset when that
// DC changes, as the program does).
inline void SelectPens(const views::ObjStyleBlock* style, uint32_t flags) {
    Values().stylesSelected.push_back(*style);
    if (app::CurrentView().drawDC != Values().currentDC) {
        views::DrawResetGdiCache();
        app::CurrentView().drawDC = Values().currentDC;
    }
    views::DrawSelectObjectPens(views::StyleOfPart(*style), flags);
}
inline void* AllocZeroed(size_t n) {
    ++Values().liveBlocks;
    return std::calloc(1, n);
}
inline void FreeBlock(void* p) {
    if (p) --Values().liveBlocks;
    std::free(p);
}
// The program's conversions of Views, at the current view's origin.
inline const views::LRect* ToWindowRect(const views::LRect* r) {
    static views::LRect out;
    const views::ViewInstance* v = Values().currentView;
    out = views::ViewLayoutToWindowRect(*r, v->origin, v->scale);
    return &out;
}
inline const views::LRect* ToLogicalRect(const views::LRect* r) {
    static views::LRect out;
    out = views::ViewLayoutToLogicalRect(*r, Values().currentView->origin);
    return &out;
}
inline intptr_t Unused() { return 0; }

inline RichTextHostTable MakeHostTable() {
    HostValues& v = Values();
    RichTextHostTable t;
    auto fn = [](auto f) { return reinterpret_cast<void*>(f); };
    t.entries[kMapWindowPoints] = fn(&app::UtilMapWindowPoints);
    t.entries[kPartFromPoint] = fn(&Unused);
    t.entries[kModuleFolder] = fn(&ModuleFolder);
    t.entries[kFieldValue] = fn(&FieldValue);
    t.entries[kPartRect] = fn(&Unused);
    t.entries[kDrawingFlag] = &v.drawingFlag;
    t.entries[kMetafileExtent] = v.metafileExtent;
    t.entries[kPixelsToMillimetres] = fn(&views::DrawPixelsToMillimetres);
    t.entries[kSelectObjectPens] = fn(&SelectPens);
    t.entries[kLanguageCode] = v.language;
    t.entries[kCurrentDC] = &v.currentDC;
    t.entries[kViewWindow] = &v.viewWindow;
    t.entries[kPrinterDC] = &v.printerDC;
    t.entries[kViewDC] = &v.viewDC;
    t.entries[kReferenceDC] = &v.referenceDC;
    t.entries[kMainFrame] = &v.mainFrame;
    t.entries[kAllocZeroed] = fn(&AllocZeroed);
    t.entries[kFree] = fn(&FreeBlock);
    t.entries[kCurrentView] = &v.currentView;
    t.entries[kLayoutToWindowRect] = fn(&ToWindowRect);
    t.entries[kLayoutToLogicalRect] = fn(&ToLogicalRect);
    for (size_t i = kSetFieldValue; i < kHostEntries; ++i) t.entries[i] = fn(&Unused);
    return t;
}

// A picture-plus object: its procedure answers the type and the rectangle
// and records every message.
struct TestObject {
    app::ObjSlotData slot;
    PicturePlusTypeHead typeHead{{}, 7};
    views::LRect rect{1600, 1600, 16000, 4800};  // layout units
    intptr_t type = kPicturePlusType;
    std::vector<UINT> messages;
};

inline TestObject*& CurrentObject() {
    static TestObject* object = nullptr;
    return object;
}

inline intptr_t ObjectProc(app::ObjSlotData* slot, UINT message, WPARAM, LPARAM lParam) {
    TestObject* o = CurrentObject();
    if (!o || slot != &o->slot) return 0;
    o->messages.push_back(message);
    if (message == kMsgGetType) return o->type;
    if (message == kMsgGetRect && lParam) *reinterpret_cast<views::LRect*>(lParam) = o->rect;
    return 0;
}

inline void Prepare(TestObject& o) {
    o.slot.proc = &ObjectProc;
    o.slot.typeData = &o.typeHead;
    o.slot.style.fillColour = views::kColourNone;
    CurrentObject() = &o;
}

// A stored rich-text value: the memo header with `tag`, the prefix, no
// fonts and the records given.
inline HGLOBAL MakeValue(const std::vector<uint8_t>& records, const char* tag = "VRTF") {
    const uint32_t size = rich_text::ValueSize(0, static_cast<uint32_t>(records.size()));
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    rich_text::Write(p, 0x1234, 0x5678, "Body", nullptr, 0, records.data(), static_cast<uint32_t>(records.size()));
    std::memset(p + 10, 0, 5);
    std::memcpy(p + 10, tag, std::min<size_t>(std::strlen(tag), 4));
    GlobalUnlock(h);
    return h;
}

inline std::vector<uint8_t> BoldAndPlainRecords() {
    using namespace rtext_test;
    std::vector<uint8_t> r;
    for (const auto& rec : {ParagraphRecord(), RunRecord(FontId(1, 1, 0, 14), "Heavy"),
                            RunRecord(FontId(1, 0, 0, 14), " light")})
        r.insert(r.end(), rec.begin(), rec.end());
    return r;
}

// The renderer bound once per process to a main frame with a view window
// (and the view's pane child, id 21) on the headless backend.
struct Shared {
    HMODULE library = nullptr;
    InitRXFn init = nullptr;
    RichTextEntryTable entries;
    HWND frame = nullptr;
    HWND view = nullptr;
    HWND pane = nullptr;
    views::ViewInstance instance;
};

inline Shared& S() {
    static Shared shared;
    return shared;
}

inline std::string BinFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/";
}

// With `headless` false the process's backend is left as the caller set it.
inline bool BindRenderer(bool headless = true) {
    Shared& s = S();
    if (!s.library) {
        if (headless) {
            setenv("VELLOMAR_DISPLAY", "headless", 1);
            platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        }
        s.library = LoadLibraryA((BinFolder() + "../lib/libvlmrtext.so").c_str());
        if (!s.library) return false;
        s.init = reinterpret_cast<InitRXFn>(GetProcAddress(s.library, kInitRX));
        if (!s.init) return false;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "RendererTestWindow";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassA(&wc);
    }
    if (s.frame && IsWindow(s.frame)) return true;
    s.frame = CreateWindowExA(0, "RendererTestWindow", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                              0, 900, 600, nullptr, nullptr, nullptr, nullptr);
    s.view = CreateWindowExA(0, "RendererTestWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 860, 540, s.frame, nullptr,
                             nullptr, nullptr);
    s.pane = CreateWindowExA(0, "RendererTestWindow", "", WS_CHILD, 0, 0, 5, 5, s.view,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(21)), nullptr, nullptr);
    if (!s.frame || !s.view || !s.pane) return false;
    HostValues& v = Values();
    v.programFolder = BinFolder();
    v.mainFrame = s.frame;
    v.viewWindow = s.view;
    v.viewDC = GetDC(s.view);
    v.currentDC = v.viewDC;
    v.currentView = &s.instance;
    const RichTextHostTable table = MakeHostTable();
    if (s.init(&table, &s.entries) != 1) return false;
    platform::PumpPendingMessages();
    return true;
}

// Destroys the frame with the view and the controls the renderer keeps under
// it (their state is freed with them); the next BindRenderer makes new ones
// and the renderer makes its controls again.
inline void ReleaseWindows() {
    Shared& s = S();
    if (!s.frame || !IsWindow(s.frame)) return;
    ReleaseDC(s.view, Values().viewDC);
    Values().viewDC = Values().currentDC = nullptr;
    DestroyWindow(s.frame);
    s.frame = s.view = s.pane = nullptr;
    platform::PumpPendingMessages();
}

// A point of the view window in the frame's image (which holds its frame).
inline POINT ViewToImage(POINT p) {
    MapWindowPoints(S().view, S().frame, &p, 1);
    POINT client{0, 0};
    ClientToScreen(S().frame, &client);
    RECT outer{};
    GetWindowRect(S().frame, &outer);
    return POINT{client.x - outer.left + p.x, client.y - outer.top + p.y};
}

struct Image {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    uint32_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF
                                                           : 0xDEADBEEF;
    }
};

inline Image FrameImage() {
    platform::PumpPendingMessages();
    Image image;
    platform::GetWindowImage(S().frame, image.pixels, image.width, image.height);
    return image;
}

}  // namespace rtext_host
