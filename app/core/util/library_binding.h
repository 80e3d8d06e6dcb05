// Libraries the program binds at run time by entry name: one entry taken
// (the library freed and the class library's file exception thrown when it
// is missing), and the program's one binding of a library made on first use.
#pragma once

#include <memory>
#include <mutex>

#include "platform/afx/afxobject.h"
#include "platform/win_module.h"

namespace app {

template <class Entry>
void BindLibraryEntry(HMODULE module, const char* name, Entry* entry, int cause) {
    *entry = reinterpret_cast<Entry>(GetProcAddress(module, name));
    if (!*entry) {
        FreeLibrary(module);
        AfxThrowFileException(cause, -1, name);
    }
}

// The binding's constructor may throw; a later call tries again.
template <class Library>
Library& LibraryBoundOnFirstUse() {
    static std::mutex lock;
    static std::unique_ptr<Library> library;
    std::lock_guard guard(lock);
    if (!library) library = std::make_unique<Library>();
    return *library;
}

}  // namespace app
