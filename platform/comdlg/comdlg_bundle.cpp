// The language bundle holding the common dialogs' templates and texts.
#include "comdlg_internal.h"
#include "platform/win_resources.h"

namespace platform::comdlg {

HMODULE Bundle() {
    static HMODULE bundle = platform::LoadLanguageBundle(nullptr, "COMDLG", "EN");
    return bundle;
}

std::string BundleString(UINT id, const std::string& argument) {
    char text[512];
    if (LoadStringA(Bundle(), id, text, sizeof text) <= 0) return argument;
    std::string s = text;
    if (size_t at = s.find("%s"); at != std::string::npos) s.replace(at, 2, argument);
    return s;
}

}  // namespace platform::comdlg
