// What the Password and Database pages of the preferences dialog collect
// per table of the current document until OK: passwords in their stored
// form, protection, shared and compaction choices, and the driver options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"

namespace app {

inline constexpr int kPrefsStoredPasswordSize = 17;  // length byte, 16 bytes
// The length byte of a read password whose box was checked over an empty edit.
inline constexpr uint8_t kPrefsEmptyPasswordMark = 255;

struct PrefsTableEntry {
    int32_t readOnly = 0;
    int32_t shared = 0;
    int32_t compactRequested = 0;
    int32_t readProtection = 0;
    int32_t writeProtection = 0;
    int32_t property9 = 0;
    uint8_t readPassword[kPrefsStoredPasswordSize] = {};
    uint8_t writePassword[kPrefsStoredPasswordSize] = {};
    HWND subPage = nullptr;
    int32_t tableType = 0;
    void* subPageObject = nullptr;
    int32_t subPageTemplate = 0;
};

struct PrefsTablePageState {
    HWND shown = nullptr;      // the window holding the current table's controls
    HWND page = nullptr;       // the page's own window, null until it started
    uint16_t currentTable = 0;
    std::vector<PrefsTableEntry> entries;  // entry table - 1
    int32_t option81 = 0, option83 = 0, option82 = 0;
    int32_t paradoxOption = 0;
    uint8_t documentPassword[kPrefsStoredPasswordSize] = {};
    int32_t kind = 0;          // 0 Database, 1 Password
    PrefsTablePageState* passwordState = nullptr;
    PrefsTablePageState* databaseState = nullptr;
    void* pageObject = nullptr;

    PrefsTablePageState() = default;
    PrefsTablePageState(const PrefsTablePageState&) = delete;
    PrefsTablePageState& operator=(const PrefsTablePageState&) = delete;
    ~PrefsTablePageState() { Wipe(); }

    PrefsTableEntry* Current() {
        return currentTable >= 1 && currentTable <= entries.size() ? &entries[currentTable - 1u] : nullptr;
    }
    // Passwords are not left behind in freed memory.
    void Wipe() {
        for (PrefsTableEntry& e : entries) {
            SecureWipe(e.readPassword, sizeof e.readPassword);
            SecureWipe(e.writePassword, sizeof e.writePassword);
        }
        entries.clear();
        SecureWipe(documentPassword, sizeof documentPassword);
    }
    static void SecureWipe(void* block, size_t size) {
        volatile uint8_t* p = static_cast<volatile uint8_t*>(block);
        for (size_t i = 0; i < size; ++i) p[i] = 0;
    }
};

}  // namespace app
