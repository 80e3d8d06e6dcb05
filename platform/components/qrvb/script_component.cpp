// The script component: its language resources and the script entries,
// which have no engine behind them here.
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/qrvb.h"
#include "platform/win_module.h"

namespace {

std::mutex lock;
HMODULE resources = nullptr;

bool IsLanguageCode(const char* code) {
    return code && std::strlen(code) == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
           std::isalpha(static_cast<unsigned char>(code[1]));
}

LONG NotDone(LPARAM) { return 0; }

}  // namespace

#define VLMR_EXPORT extern "C" __attribute__((visibility("default")))

// The resources of a language as a library the caller frees after entry
// 0x41; null for a code that is not two letters or a language without them.
VLMR_EXPORT HMODULE QrVbOpenResources(const char* languageCode) {
    if (!IsLanguageCode(languageCode)) return nullptr;
    std::lock_guard guard(lock);
    resources = LoadLibraryA((std::string("QRVB") + languageCode + ".DLL").c_str());
    return resources;
}

VLMR_EXPORT void QrVbCloseResources() {
    std::lock_guard guard(lock);
    resources = nullptr;
}

VLMR_EXPORT LONG QrVbEntry12(LPARAM r) { return NotDone(r); }
VLMR_EXPORT LONG QrVbEntry13(LPARAM r) { return NotDone(r); }
VLMR_EXPORT LONG QrVbEntry16(LPARAM r) { return NotDone(r); }
VLMR_EXPORT LONG QrVbEntry18(LPARAM r) { return NotDone(r); }
VLMR_EXPORT LONG QrVbEntry19(LPARAM r) { return NotDone(r); }
VLMR_EXPORT LONG QrVbEntry1B(LPARAM r) { return NotDone(r); }
VLMR_EXPORT LONG QrVbEntry1C(LPARAM r) { return NotDone(r); }
VLMR_EXPORT LONG QrVbEntry20(LPARAM r) { return NotDone(r); }
VLMR_EXPORT LONG QrVbEntry21(LPARAM r) { return NotDone(r); }
VLMR_EXPORT LONG QrVbEntry22(LPARAM r) { return NotDone(r); }
VLMR_EXPORT LONG QrVbEntry2C(LPARAM r) { return NotDone(r); }
