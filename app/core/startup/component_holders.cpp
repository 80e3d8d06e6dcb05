/*
 * Loads two shared libraries when first needed and keeps their entry points as function pointers
 * until the holder goes. Each constructor loads the component, binds its entries and then opens a
 * resource module for the program's language; the destructor undoes this in reverse, while the
 * component's code is still loaded. The two accessors near the end create the holders on demand,
 * and the busy dialog callback reaches the OLE library through one of them.
 */
#include "component_holders.h"

#include <string>

#include "app_state.h"
#include "library_binding.h"

namespace app {

namespace {

constexpr int kScriptComponent = 17;
constexpr int kOleUiComponent = 21;
constexpr int kOpenResources = 0x40, kCloseResources = 0x41;

HMODULE LoadComponent(int index) {
    HMODULE module = LoadSharedComponent(index);
    if (!module) AfxThrowFileException(CFileException::generic, -1, nullptr);
    return module;
}

template <class Entry>
void BindOrdinal(HMODULE module, int ordinal, Entry* entry) {
    BindLibraryEntry(module, QrVbEntryName(ordinal), entry, CFileException::generic);
}

}  // namespace

ScriptComponent::ScriptComponent() {
    module_ = LoadComponent(kScriptComponent);
    // Request entries fill requests_ in table order with the open and close ordinals left out.
    // Call counts the same way, so the two loops must skip alike. The array has two slots fewer
    // than the table, which therefore has to list both of those ordinals exactly once. Were the
    // table 0x3F, 0x40, 0x41, 0x42, entry 0x42 would land in slot 1.
    size_t next = 0;
    for (int ordinal : kQrVbOrdinals) {
        if (ordinal == kOpenResources) BindOrdinal(module_, ordinal, &open_);
        else if (ordinal == kCloseResources) BindOrdinal(module_, ordinal, &close_);
        else BindOrdinal(module_, ordinal, &requests_[next++]);
    }
    resources_ = open_(App().languageCode);
    if (!resources_) {
        // A constructor that throws gets no destructor call, so the component is released by hand.
        FreeLibrary(module_);
        AfxThrowFileException(CFileException::fileNotFound, -1, nullptr);
    }
}

ScriptComponent::~ScriptComponent() {
    // close_ points into module_, so it has to run before that library is freed.
    close_();
    FreeLibrary(resources_);
    FreeLibrary(module_);
}

LONG ScriptComponent::Call(int ordinal, LPARAM request) const {
    size_t next = 0;
    for (int bound : kQrVbOrdinals) {
        if (bound == kOpenResources || bound == kCloseResources) continue;
        if (bound == ordinal) return requests_[next](request);
        ++next;
    }
    return 0;
}

OleUiLibrary::OleUiLibrary() {
    module_ = LoadComponent(kOleUiComponent);
    BindLibraryEntry(module_, "OleUIAddVerbMenu", &addVerbMenu, CFileException::generic);
    BindLibraryEntry(module_, "OleUIBusy", &busy, CFileException::generic);
    BindLibraryEntry(module_, "OleUIEditLinks", &editLinks, CFileException::generic);
    BindLibraryEntry(module_, "OleUIInitializeRes", &initializeRes, CFileException::generic);
    BindLibraryEntry(module_, "OleUIInsertObject", &insertObject, CFileException::generic);
    BindLibraryEntry(module_, "OleUIPasteSpecial", &pasteSpecial, CFileException::generic);
    const std::string file = std::string("VLMRUI") + App().languageCode + ".DLL";
    resources_ = LoadLibraryA(file.c_str());
    if (!resources_) {
        FreeLibrary(module_);
        AfxThrowFileException(CFileException::generic, -1, file.c_str());
    }
    initializeRes(resources_);
}

OleUiLibrary::~OleUiLibrary() {
    initializeRes(nullptr);
    FreeLibrary(resources_);
    FreeLibrary(module_);
}

ScriptComponent& AppGetScriptComponent() { return LibraryBoundOnFirstUse<ScriptComponent>(); }
OleUiLibrary& AppGetOleUiLibrary() { return LibraryBoundOnFirstUse<OleUiLibrary>(); }

COMMessageFilter::BusyDialog OleUiBusyDialog() {
    return [](HWND owner, const char* caption, HTASK callee, bool notResponding) {
        // The library is loaded at the first question, not when the callback is handed out, so a
        // load failure surfaces here and is turned into an answer.
        try {
            OleUiBusyRequest request{sizeof(OleUiBusyRequest), notResponding ? kOleUiBusyNotResponding : 0u, owner,
                                     caption, callee, nullptr};
            switch (AppGetOleUiLibrary().busy(&request)) {
            case kOleUiBusySwitchTo: return COMMessageFilter::kBusySwitchTo;
            case kOleUiCancel: return COMMessageFilter::kBusyCancel;
            default: return 0;
            }
        } catch (CException* e) {
            e->Delete();
            return COMMessageFilter::kBusyCancel;
        }
    };
}

}  // namespace app
