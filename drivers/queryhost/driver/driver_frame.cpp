// What the driver tells the engine (DBInfo, GetFuncVec), its start and end,
// its failure text and the answers of GetPKProperty.
#include <cstdio>
#include <cstring>

#include "LQKLD_ids.h"
#include "QENGRS_ids.h"
#include "comm_link.h"
#include "form_string.h"
#include "kcc_errors.h"
#include "lqkld_driver.h"
#include "lqkld_slots.h"
#include "platform/version_stamp.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "vlmr_export.h"

VELLOMAR_VERSION_STAMP(9, 5, 0, 1);

namespace lqkld_driver {
namespace {

// FillTypeRecord relies on this count: each type has one name and one description string, six in
// all.
constexpr uint32_t kTypeCount = 3;
constexpr char kSettingsSection[] = "KLD";

// Tries the library for the given language first, so DE gives LQKLDDE.DLL, and falls back to the
// English one when the code is empty or that library does not load.
HMODULE LoadLanguageLibrary(const char* code) {
    if (code && code[0]) {
        char name[16];
        const int n = std::snprintf(name, sizeof name, "LQKLD%s.DLL", code);
        // snprintf returns the length it wanted to write, so a name that was cut is never loaded.
        // The 16 bytes leave room for a code of six characters.
        if (n > 0 && static_cast<size_t>(n) < sizeof name)
            if (HMODULE m = LoadLibraryA(name)) return m;
    }
    return LoadLibraryA("LQKLDEN.DLL");
}

// Cuts the text to size - 1 bytes and always terminates it. The size must be at least 1, since
// size - 1 would wrap around at zero.
void Put(char* out, size_t size, const std::string& text) {
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Expects a number from 1 to 3, which DBInfo checks beforehand. Type codes run consecutively from
// kTypeQueries, so number 1 gets kTypeQueries itself.
void FillTypeRecord(DataSourceTypeRecord* r, uint32_t number) {
    for (TypeCapability& c : r->capabilities) {
        c.maxLength = c.maxDecimals = c.lengthLimit = 0xFFFF;
        c.defineLimit = 32;
        c.yesNo = 0;
        c.storable = 1;
    }
    // Has to follow the loop, which gives every entry the same defaults.
    r->capabilities[2].maxLength = 0;
    r->typeCode = kTypeQueries + number - 1;
    r->kindFlags = 8;
    r->odbcYesNo244 = 1;
    r->odbcYesNo248 = 1;
    r->flags252 = 64;
    r->cap336 = r->cap340 = r->textFileKind = 0;
    r->libraryKind = r->typeCode == kTypeForms ? kLibraryKindQueryHost : kLibraryKindDriver;
    r->dbaseCap352 = r->extensionCheck = r->cap360 = r->extendedQueries = 0;
    r->dbaseCap368 = r->dbaseCap372 = r->dbaseCap376 = r->dbaseCap380 = 0;
    r->hostSettingSeen = 1;
    std::memset(r->reserved388, 0, sizeof r->reserved388);
    const unsigned name = 2 * number - 1;  // strings 1, 3, 5; descriptions 2, 4, 6
    Put(r->displayName, 64, OwnString(name, 63));
    // Points into the record itself, so a bytewise copy of the record would still refer to the
    // original's buffer.
    r->extensions = r->inlineExtension;
    r->inlineExtension[0] = 0;
    r->maxFields = 756;
    Put(r->openFilter, 80, OwnString(name + 1, 79));
}

}  // namespace

DriverGlobals& Globals() {
    static DriverGlobals g;
    return g;
}

// The extra byte is for the NUL that LoadStringA writes and leaves out of its count. A missing
// string gives an empty result.
std::string OwnString(unsigned id, size_t limit) {
    std::string text(limit + 1, '\0');
    const int n = LoadStringA(Globals().language, id, text.data(), static_cast<int>(limit + 1));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

std::string EngineString(HMODULE engine, unsigned id, size_t limit) {
    std::string text(limit + 1, '\0');
    int n = engine ? LoadStringA(engine, id, text.data(), static_cast<int>(limit + 1)) : 0;
    // Falls back to the language library passed to DBInfo when there is no engine module or it
    // lacks the string.
    if (n <= 0) n = LoadStringA(Globals().engineLanguage, id, text.data(), static_cast<int>(limit + 1));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

std::string Squeezed(const std::string& text) { return kldform::FormString(text).Squeeze().Text(); }

// Holds one text at a time, replacing the previous one, until GetPKProperty hands it out as
// property 27. A text that is empty after squeezing counts as no failure text.
void SetFailureText(const std::string& text) {
    DriverGlobals& g = Globals();
    const std::string squeezed = Squeezed(text);
    g.failureText = squeezed;
    g.hasFailureText = !squeezed.empty();
}

void SetFailureText(const lqkld::AKccException& e) {
    SetFailureText(e.FullText([](int id) { return OwnString(static_cast<unsigned>(id), 255); }));
}

// The width leaves out the NUL, so the field must have width + 1 bytes. Text that is too long is
// refused and the field keeps its old content.
bool FitInto(char* field, size_t width, const std::string& text) {
    if (text.size() > width) return false;
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = 0;
    return true;
}

HWND ParentWindow() {
    const HostCallbackTable* host = Globals().host;
    return host && host->ownerWindow ? host->ownerWindow() : nullptr;
}

HWND MainWindow() {
    // Climbs from the host's window through its parents until the class name matches; null means
    // none did.
    for (HWND w = ParentWindow(); w; w = GetParent(w)) {
        char name[49] = {};
        if (GetClassNameA(w, name, sizeof name) > 0 && std::strcmp(name, "VellomarWClass") == 0) return w;
    }
    return nullptr;
}

void SendHelpCommand(unsigned dialogId) {
    HWND frame = MainWindow();
    if (!frame) return;
    // The low word carries 2007 as the control id and the high word the dialog, so only the lower
    // 16 bits of dialogId get through.
    SendMessageA(frame, WM_COMMAND, MAKEWPARAM(2007, dialogId), reinterpret_cast<LPARAM>(GetDlgItem(frame, 2007)));
}

// Both callbacks look up the globals when they are called, so they can be installed here before
// InitDB has opened the settings.
void InstallHostClientHooks() {
    lqkld::SetDriverStrings([](int id) { return OwnString(static_cast<unsigned>(id), 500); });
    lqkld::SetKldSettingReader([](const char* name, size_t size) {
        std::string text(size + 1, '\0');
        const DWORD n = KeyIoReadString(Globals().settings, HKEY_CURRENT_USER, kSettingsSection, name, "",
                                        text.data(), static_cast<DWORD>(size + 1));
        text.resize(n);
        return text;
    });
}

}  // namespace lqkld_driver

using namespace lqkld_driver;

// The number is read as the type wanted, counting from 1, and overwritten with the count of types.
// A caller that passes no record just gets the count, and then a number above 3 is accepted.
VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE engineLanguage, const HostCallbackTable* host, int,
                       uint32_t* number, const char* languageCode) {
    DriverGlobals& g = Globals();
    g.host = host;
    if (!number || *number < 1) return kErrGeneral;
    g.engineLanguage = engineLanguage;
    // Done on the first call only. It must come before FillTypeRecord, whose names are loaded from
    // this library.
    if (!g.language) {
        g.language = LoadLanguageLibrary(languageCode);
        if (!g.language) return kErrGeneral;
        InstallHostClientHooks();
    }
    if (record) {
        if (*number > kTypeCount) return kErrGeneral;
        FillTypeRecord(record, *number);
    }
    *number = kTypeCount;
    return kOk;
}

VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void) { return &Vector(); }

VLMR_EXPORT int InitDB(void) {
    DriverGlobals& g = Globals();
    g.openTables = nullptr;
    g.failureText.clear();
    g.hasFailureText = false;
    g.propertyText.clear();
    g.hasPropertyText = false;
    // Opened once and kept until ExitDB. The application name comes from the engine's language
    // library, so DBInfo has to run before this.
    if (!g.settings) {
        std::string application = EngineString(nullptr, IDS_APPLICATION_NAME, 80);
        application.push_back('\0');  // a list of one
        g.settings = KeyIoOpen("Quarn", 0, application.c_str(), "99.0\0", "VELLOMAR.INI");  // the main program's file
    }
    return kOk;
}

VLMR_EXPORT int ExitDB(SlotWord) {
    DriverGlobals& g = Globals();
    g.failureText.clear();
    g.hasFailureText = false;
    g.propertyText.clear();
    g.hasPropertyText = false;
    if (g.settings) KeyIoClose(g.settings);
    // Clearing the handle lets a later InitDB open the settings again. The language library stays
    // loaded.
    g.settings = 0;
    return kOk;
}

VLMR_EXPORT int GetSpecialCategories(SlotWord, SlotWord, SlotWord, SlotWord) { return kErrBadArgument; }

VLMR_EXPORT int GetPKProperty(SlotWord typeCode, SlotWord property, const int32_t* in, void* out) {
    // A null output pointer is accepted: nothing is written and the result is still kOk.
    auto put = [out](int32_t value) {
        if (out) *static_cast<int32_t*>(out) = value;
        return kOk;
    };
    switch (property) {
    case 8: return put(0);
    case 9: return put(3004);
    case 10:
        // Maps the input 1, 2 or 3 to 3004, 3001 or 3000; other inputs are not supported, and no
        // input at all leaves the output untouched.
        if (!in) return kOk;
        if (*in == 1) return put(3004);
        if (*in == 2) return put(3001);
        if (*in == 3) return put(3000);
        return kErrNotSupported;
    case 11: return put(0);
    case 12: return put(1);
    case 13: return put(in && *in == 3004 ? 1 : 0);
    case 14: return put(1);
    case 16: return put(0);
    case 17: return put(typeCode >= 100 ? 1 : 0);
    case 18: return put(2);
    // Here the output is a character buffer of kFailureTextRoom bytes, not an int32_t as in the
    // other cases.
    case 27: {
        DriverGlobals& g = Globals();
        if (!g.hasFailureText) return kErrNotSupported;
        // The main program's error reporting reads 255 characters and a NUL.
        if (out) Put(static_cast<char*>(out), kFailureTextRoom, g.failureText);
        // The text can be fetched once: it is dropped even when no buffer was given, and the next
        // request gets kErrNotSupported until a new failure is set.
        g.failureText.clear();
        g.hasFailureText = false;
        return kOk;
    }
    default: return kErrNotSupported;
    }
}
