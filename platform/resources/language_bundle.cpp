// Language bundles: <stem><language>.DLL with the English bundle as fallback.
#include <cctype>
#include <string>

#include "platform/win_error.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"

namespace {

// Without a folder the bare file name goes to LoadLibraryA. Folder "res", stem "RESTEST" and code
// "FR" give "res\RESTESTFR.DLL"; a folder that already ends in a slash of either kind gets no
// second one.
HMODULE LoadBundle(const char* folder, const std::string& stem, const std::string& code)
{
    std::string name = (folder != nullptr && folder[0] != '\0') ? std::string(folder) : std::string();
    if (!name.empty() && name.back() != '\\' && name.back() != '/') name += '\\';
    name += stem + code + ".DLL";
    return LoadLibraryA(name.c_str());
}

// Null becomes an empty string, so a null language code means English.
std::string Upper(const char* text)
{
    std::string out = text != nullptr ? text : "";
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

namespace platform {

HMODULE LoadLanguageBundle(const char* folder, const char* stem, const char* languageCode)
{
    if (stem == nullptr || stem[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string code = Upper(languageCode);
    // English is skipped here because the last line tries it anyway. If both attempts fail, the
    // last error is the one left by the English attempt.
    if (!code.empty() && code != "EN") {
        if (HMODULE module = LoadBundle(folder, stem, code)) return module;
    }
    return LoadBundle(folder, stem, "EN");
}

}  // namespace platform
