// The instance library of the script engine: its entry "QSI" makes the
// instance service, whose create makes engine instances over the language.
// One service per process; the instances it made end with its last
// reference, so a program that releases the service may free the library.
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "date_text.h"
#include "extension_library.h"
#include "platform/win_module.h"
#include "platform/win_profile.h"
#include "platform/win_resources.h"
#include "qsi_service.h"
#include "script_instance.h"

namespace {

using scriptengine::EngineInstance;
using scriptengine::InstanceHost;
using scriptengine::ScriptInstance;

constexpr uint32_t kStatusInvalid = 5;

struct Service {
    std::mutex lock;
    QsiService face{};
    std::vector<std::unique_ptr<ScriptInstance>> instances;
};

Service& TheService() {
    static Service service;
    return service;
}

void AddReference(QvsComponentService* self) {
    std::lock_guard guard(TheService().lock);
    ++self->references;
}

int32_t Release(QvsComponentService* self) {
    std::vector<std::unique_ptr<ScriptInstance>> ending;
    int32_t left;
    {
        std::lock_guard guard(TheService().lock);
        if (self->references > 0) --self->references;
        left = self->references;
        if (left == 0) ending.swap(TheService().instances);
    }
    return left;  // `ending` goes here, outside the lock
}

void* LoadExtension(const std::string& baseName) { return scriptengine::LoadExtensionLibrary(baseName); }
void FreeExtensionLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

// Class procedures come from the modules that register classes, through
// the manager's "DLIB" service and the callbacks the program gave it.
ScriptInstance::ClassProcedureFinder ClassProcedureFinder(QvsManager* manager) {
    if (!manager || !manager->service) return nullptr;
    return [manager](const char* module, int classNumber) -> scriptengine::ScrClassProc {
        QvsService* libraries = manager->service(manager, QvsTag("DLIB"));
        if (!libraries || !libraries->classProcedure) return nullptr;
        return reinterpret_cast<scriptengine::ScrClassProc>(
            libraries->classProcedure(libraries, module, static_cast<uint32_t>(classNumber)));
    };
}

// The engine's texts in the program's language, English when that language
// has none. Bundles stay loaded: the texts are read while scripts run.
HMODULE TextBundle(const char* language) {
    static std::mutex lock;
    static std::map<std::string, HMODULE> loaded;  // by language code, loaded once
    std::string code = language && *language ? language : "EN";
    for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::lock_guard guard(lock);
    HMODULE& bundle = loaded[code];
    if (!bundle) bundle = LoadLibraryA(("QRNRS" + code + ".DLL").c_str());
    if (!bundle && code != "EN") bundle = LoadLibraryA("QRNRSEN.DLL");
    return bundle;
}

std::string LocaleText(LCTYPE type, const char* fallback) {
    char buffer[96] = "";
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) > 1 ? std::string(buffer) : fallback;
}

// What the language takes from the system: its error texts and the user's
// date and time patterns.
void UseSystemSettings(const char* language) {
    if (HMODULE bundle = TextBundle(language)) {
        scriptlang::SetErrorTexts([bundle](int number) {
            char text[256];
            const int length = LoadStringA(bundle, static_cast<UINT>(number), text, sizeof text);
            return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
        });
    }
    const scriptlang::DateConventions us;
    scriptlang::SetDateConventions({LocaleText(LOCALE_SSHORTDATE, us.shortDate.c_str()),
                                    LocaleText(LOCALE_SLONGDATE, us.longDate.c_str()),
                                    LocaleText(LOCALE_STIMEFORMAT, us.time.c_str()),
                                    LocaleText(LOCALE_S1159, us.am.c_str()), LocaleText(LOCALE_S2359, us.pm.c_str())});
}

// SendKeys goes to the manager's key player, the "IPC " service.
ScriptInstance::KeyPlayer KeyPlayer(QvsManager* manager) {
    if (!manager || !manager->service) return nullptr;
    return [manager](const std::string& text) -> uint32_t {
        QvsService* player = manager->service(manager, QvsTag("IPC "));
        return player && player->playKeys ? player->playKeys(player, text.c_str()) : kStatusInvalid;
    };
}

uint32_t Create(QsiService* self, const char* application, const char*, InstanceHost* callback, const char* language, uint32_t,
                uint32_t, uint32_t, EngineInstance** instance, QvsManager* manager, uint32_t) {
    if (!instance) return kStatusInvalid;
    *instance = nullptr;
    if (!callback || !application || !*application || self->base.references <= 0) return kStatusInvalid;
    UseSystemSettings(language);
    auto made = std::make_unique<ScriptInstance>(*callback);
    made->SetLanguageCode(language);
    made->SetExtensionLoader(&LoadExtension, &FreeExtensionLibrary);
    made->SetClassProcedureFinder(ClassProcedureFinder(manager));
    made->SetKeyPlayer(KeyPlayer(manager));
    std::lock_guard guard(TheService().lock);
    *instance = made.get();
    TheService().instances.push_back(std::move(made));
    return 0;
}

}  // namespace

extern "C" {

// Makes (or gives again) the instance service with one reference for the
// caller; null for another version of the protocol.
QVS_EXPORT QsiService* QSI(void* context, uint32_t version, void* sameContext, uintptr_t) {
    if (version != scriptengine::kQsiVersion || context != sameContext) return nullptr;
    Service& s = TheService();
    std::lock_guard guard(s.lock);
    if (s.face.base.tag == 0)
        s.face = QsiService{{QvsTag("QSI "), 0, &AddReference, &Release}, &Create};
    ++s.face.base.references;
    return &s.face;
}

}  // extern "C"
