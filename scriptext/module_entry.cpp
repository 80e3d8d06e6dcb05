// The module's exports: the entry point, the message procedure with load and
// unload, and the registration of the three classes.
#include <cstring>
#include <new>
#include <string>

#include "class_tables.h"
#include "engine_services.h"
#include "module_state.h"
#include "platform/keyio.h"
#include "platform/win_registry.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "vlmr_export.h"

namespace qsxdata {

// The single instance is built on first use, so callers in other source files do not depend on the
// order of static initialisation.
ModuleGlobals& Module() {
    static ModuleGlobals globals;
    return globals;
}

namespace {

// The script editor library: the engine's editor component of this program.
constexpr const char* kEditorLibrary = "qrnun40.dll";
// The engine's language code and .DLL are appended: a code of EN gives DBTXT1EN.DLL.
constexpr const char* kStringLibraryStem = "DBTXT1";
constexpr const char* kModuleName = "QSXDATA.QSX";
constexpr size_t kPathValueSize = 261;

// Status 17 is accepted like 0, for classes and constants alike. Another status stops the loop and
// is returned, with the earlier registrations left in place.
uint16_t RegisterClasses(QsxEngine* engine, const char* moduleName) {
    for (const ClassRegistration& c : kClassRegistrations) {
        // The help file must be in the descriptor before the class is registered, which is why
        // Load fills Module().helpFile before calling this.
        c.descriptor->helpFile = Module().helpFile;
        const uint16_t status = Service<QsxRegisterClassFn>(engine, kQsxServiceRegisterClass)(
            engine, 1, moduleName, c.procedureName, c.registrationNumber, kClassIdTable, c.descriptor, 0, 0);
        if (status != 0 && status != 17) return status;
        for (uint32_t i = 0; i < c.constantCount; ++i) {
            const uint16_t r = Service<QsxRegisterConstantFn>(engine, kQsxServiceRegisterConstant)(
                engine, 0, c.constants[i].name, 1, 1, &c.constants[i].value, kClassIdTable, 0);
            if (r != 0 && r != 17) return r;
        }
    }
    return 0;
}

// Returns null only when the state cannot be allocated. The type table comes from XInit and is not
// copied, so deleting the state does not free it; only the names are copies.
ModuleState* CreateState(QsxEngine* engine, const std::string& language) {
    auto* state = new (std::nothrow) ModuleState;
    if (!state) return nullptr;
    state->engine = engine;
    XInit(&state->types, &state->typeCount, nullptr, nullptr, nullptr, nullptr, nullptr, language.c_str(), 0, 0);
    // Caps the count at 50, so 60 reported types become 50, and sets it to 0 when there is no
    // table. The loops over types rely on this.
    if (!state->types || state->typeCount > kMaxTypes) state->typeCount = state->types ? kMaxTypes : 0;
    for (uint32_t i = 0; i < state->typeCount; ++i)
        state->typeNames.emplace_back(state->types[i].displayName,
                                      strnlen(state->types[i].displayName, sizeof state->types[i].displayName));
    for (std::string& name : state->typeNames)
        if (name.size() > kTypeNameLimit) name.resize(kTypeNameLimit);
    return state;
}

// Clearing the pointer makes Engine() and the type lookups report that nothing is loaded. A second
// call does no harm.
void DestroyState() {
    delete Module().state;
    Module().state = nullptr;
}

void Complain(const char* text) { MessageBoxA(GetActiveWindow(), text, "", MB_OK); }

// Tries the normal library search first and then the folder from the settings. Returns null when
// neither works.
HMODULE LoadStringLibrary(HKEYIO settings, const std::string& language) {
    const std::string file = kStringLibraryStem + language + ".DLL";
    if (HMODULE library = LoadLibraryA(file.c_str())) return library;
    char folder[kPathValueSize] = {};
    KeyIoReadString(settings, HKEY_LOCAL_MACHINE, "", "Path", "", folder, sizeof folder);
    if (folder[0] == '\0') return nullptr;
    // The folder is joined as it is: it must end with its separator.
    return LoadLibraryA((std::string(folder) + file).c_str());
}

// Returns 0 on success and 1 on failure. The steps build on each other: help text, classes, state,
// then the two libraries. A later failure releases the state and libraries obtained so far.
int32_t Load(QsxEngine* engine) {
    if (!engine || !engine->services) return 1;
    HKEYIO settings = KeyIoOpen("Quarn", 0, "Vellomar\0", "99.0\0", "VELLOMAR.INI");
    const std::string language = EngineLanguage(engine);
    const std::string help = "QVSN60" + language;
    // Zeroing first removes the rest of a longer earlier name. At most 39 of the 40 bytes are then
    // copied, so the text stays terminated.
    std::memset(Module().helpFile, 0, sizeof Module().helpFile);
    std::memcpy(Module().helpFile, help.c_str(), std::min(help.size(), kHelpFileLimit));
    // Every return from here on goes through this, so the settings handle is closed on success and
    // failure alike.
    auto done = [&](int32_t result) {
        if (settings) KeyIoClose(settings);
        return result;
    };
    if (RegisterClasses(engine, kModuleName) != 0) return done(1);
    Module().state = CreateState(engine, language);
    if (!Module().state) return done(1);
    Module().editor = LoadLibraryA(kEditorLibrary);
    if (!Module().editor) {
        Complain("Unable to load QSEDIT");
        DestroyState();
        return done(1);
    }
    Module().strings = LoadStringLibrary(settings, language);
    if (Module().strings) return done(0);
    Complain("Unable to load DBTXT1 resource DLL");
    FreeLibrary(Module().editor);
    Module().editor = nullptr;
    DestroyState();
    return done(1);
}

// Also works after a failed load, when these pointers are null. Resetting the handles keeps a
// repeated unload from freeing a library twice.
void Unload() {
    DestroyState();
    if (Module().strings) FreeLibrary(Module().strings);
    if (Module().editor) FreeLibrary(Module().editor);
    Module().strings = nullptr;
    Module().editor = nullptr;
}

}  // namespace

// Returns -1 before load as well. With equal names the first type wins, and the index also fits
// the types table, since both lists are built in the same order.
int TypeIndexByName(const std::string& name) {
    const ModuleState* state = Module().state;
    if (!state) return -1;
    for (size_t i = 0; i < state->typeNames.size(); ++i)
        if (lstrcmpiA(state->typeNames[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

// The index is written only when a type is found; otherwise the caller's value stays.
bool TypeIndexByCode(uint32_t typeCode, int* index) {
    const ModuleState* state = Module().state;
    if (!state) return false;
    for (uint32_t i = 0; i < state->typeCount; ++i)
        if (state->types[i].typeCode == typeCode) {
            *index = static_cast<int>(i);
            return true;
        }
    return false;
}

// Accepts the -1 that stands for no type and answers null, as it does past the end or before load.
// The pointer leads into the query engine's own table.
const DataSourceTypeRecord* TypeAt(int index) {
    const ModuleState* state = Module().state;
    if (!state || index < 0 || static_cast<uint32_t>(index) >= state->typeCount) return nullptr;
    return &state->types[index];
}

// LoadStringA cuts the text to 511 characters plus the terminator. Without a loaded library the
// zeroed buffer gives an empty text.
std::string LibraryText(uint32_t messageNumber) {
    char text[512] = {};
    if (Module().strings) LoadStringA(Module().strings, messageNumber, text, sizeof text);
    return text;
}

}  // namespace qsxdata



// The meaning of the return value depends on the message: a version check answers 1 for a match,
// while load answers 0 for success. Unknown messages give -1.
VLMR_EXPORT int32_t QsxMsgProc(uint32_t message, void* argument, void*) {
    using namespace qsxdata;
    switch (message) {
    // For this message the argument is a plain number carried in the pointer, so it must not be
    // dereferenced.
    case kQsxMsgVersionCheck: return reinterpret_cast<uintptr_t>(argument) == kQsxVersionCheckArgument ? 1 : 0;
    case kQsxMsgVersion:
        if (argument) static_cast<QsxEntryRecord*>(argument)->version = kQsxVersion;
        return 0;
    case kQsxMsgLoad: return Load(static_cast<QsxEngine*>(argument));
    case kQsxMsgUnload: Unload(); return 0;
    case 4:
    case 5: return 1;
    default: return -1;
    }
}

// Fills in the caller's record and returns the same pointer, null included. The message procedure
// stored here is how the engine later reaches load and unload.
VLMR_EXPORT qsx::QsxEntryRecord* QsxEntryPoint(qsx::QsxEntryRecord* record, void*) {
    if (record) {
        record->version = qsx::kQsxVersion;
        record->messageProc = &QsxMsgProc;
    }
    return record;
}


