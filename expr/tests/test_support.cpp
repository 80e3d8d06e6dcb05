/*
 * Sets up the process-wide surroundings of the tests: a temporary settings folder, registry and
 * settings values, and a started library with fixed locale values. FreshConfigDir redirects the
 * environment, so tests call it before they write settings or start the library. Set-up failures
 * are thrown as runtime_error, which ends the test before it can run on half-prepared settings.
 */
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/keyio.h"
#include "platform/win_module.h"
#include "platform/win_registry.h"

namespace exprtest {

namespace {

// The test's settings and temporary files go when the program ends.
void RemoveAtExit(const std::string& folder) {
    // Static, so the exit handler can reach it without a capture. It is constructed before the
    // handler is registered and therefore destroyed only after the handler has run.
    static std::vector<std::string> folders;
    if (folders.empty())
        std::atexit([] {
            for (const std::string& f : folders) {
                // With an error code remove_all reports failure without throwing, so the other
                // folders are still removed during exit.
                std::error_code ec;
                std::filesystem::remove_all(f, ec);
            }
        });
    folders.push_back(folder);
}

}  // namespace

std::string FreshConfigDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vlmrexpr-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path from here on.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    RemoveAtExit(pattern);
    setenv("VELLOMAR_CONFIG_DIR", pattern.c_str(), 1);
    // A second call in the same program therefore creates its folder inside the first one.
    setenv("TMPDIR", pattern.c_str(), 1);
    return pattern;
}

void SetYearWindow(DWORD range) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quarn\\Y2K", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot create the Y2K key");
    }
    RegSetValueExA(key, "Range", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&range), sizeof range);
    RegCloseKey(key);
}

void SetInstalledPath(const std::string& path) {
    // With the written \0 these two strings end in two zero bytes.
    HKEYIO store = KeyIoOpen("Quarn", 0, "Vellomar\0", "99.0\0", "VELLOMAR.INI");
    if (!KeyIoWriteString(store, HKEY_LOCAL_MACHINE, "", "Path", path.c_str())) {
        // The store has to be closed on this path as well, since the throw skips the close below.
        KeyIoClose(store);
        throw std::runtime_error("cannot write Path");
    }
    KeyIoClose(store);
}

std::string BuildDir() {
    const char* dir = std::getenv("VLMR_BUILD_DIR");
    if (!dir) throw std::runtime_error("VLMR_BUILD_DIR is not set");
    return dir;
}

HMODULE EngineBundle() {
    HMODULE engine = LoadLibraryA("QENGRSEN.DLL");
    if (!engine) throw std::runtime_error("QENGRSEN.DLL not found");
    return engine;
}

ExpressionSettingsRecord* StartWithUsLocale(const char* language) {
    ExpressionSettingsRecord* s = nullptr;
    ExpressionCallbackTable* callbacks = nullptr;
    if (ExprInit(EngineBundle(), &s, &callbacks, 1, language) != 0) throw std::runtime_error("ExprInit failed");
    // Written after the start because ExprInit supplies the record. Each call sets the same
    // values, so expected texts don't depend on the machine's locale.
    s->thousandSep = ',';
    s->decimalSep = '.';
    s->listSep = ',';
    s->use24Hour = 0;
    s->timeSep = ':';
    std::strcpy(s->amText, "AM");
    std::strcpy(s->pmText, "PM");
    s->dateOrder = 0;
    s->dateSep = '/';
    std::strcpy(s->currencySymbol, "$");
    return s;
}

}  // namespace exprtest
