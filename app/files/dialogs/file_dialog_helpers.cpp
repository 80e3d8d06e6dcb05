// Helpers of the file dialogs.
#include "file_dialog_helpers.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app_state.h"
#include "error_report.h"
#include "file_name_completion.h"
#include "preferences.h"
#include "util_misc.h"
#include "VLMRES_ids.h"

namespace files {
namespace {

// Works out the order of the data-source types, maps document extensions and makes temporary
// folders. FileTypeOrder collects the engine's names and both settings keys and leaves the
// ordering to FileTypeOrderFrom, which reads no settings itself. There, negative marks stand for
// types without a place, as the places handed out count up from 0.
constexpr int32_t kNoWantedPosition = -2;
constexpr int32_t kHidden = -1;

// The 32-bit values of a settings key, by lower-cased name.
std::map<std::string, uint32_t> KeyValues(int keyId) {
    std::map<std::string, uint32_t> values;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // The call gets the size by pointer and may change it, so it is set anew for each value.
        DWORD nameSize = sizeof name;
        DWORD value = 0;
        if (app::RegEnumDWordsById(keyId, index, name, &nameSize, &value) != 0) break;
        values[LowerText(std::string(name, std::min<size_t>(nameSize, sizeof name - 1)).c_str())] = value;
    }
    return values;
}

}  // namespace

std::vector<int32_t> FileTypeOrderFrom(const std::vector<std::string>& typeNames,
                                       const std::map<std::string, uint32_t>& wanted,
                                       const std::set<std::string>& hidden) {
    const size_t count = typeNames.size();
    std::vector<int32_t> want(count, kNoWantedPosition);
    for (size_t i = 0; i < count; ++i) {
        const std::string name = LowerText(typeNames[i]);
        for (const auto& [key, position] : wanted)
            if (LowerText(key) == name) want[i] = static_cast<int32_t>(position);
        // Hidden names are applied after the wanted positions, so a type named in both is hidden.
        for (const std::string& key : hidden)
            if (LowerText(key) == name) want[i] = kHidden;
    }
    std::vector<int32_t> positions(count, kNoWantedPosition);
    int32_t next = 0;
    // Wanted positions only rank the types, and gaps close up. With A unplaced, B wanting 2, C
    // hidden and D wanting 1, D gets 0, B gets 1, C gets -1 and A follows with 2. A wanted 0, or
    // one above the count, matches no turn and is treated as unplaced.
    for (size_t j = 1; j <= count; ++j)
        for (size_t i = 0; i < count; ++i)
            if (want[i] == static_cast<int32_t>(j)) positions[i] = next++;
    for (size_t i = 0; i < count; ++i)
        if (want[i] == kHidden) positions[i] = kHidden;
    for (size_t i = 0; i < count; ++i)
        if (positions[i] == kNoWantedPosition) positions[i] = next++;
    return positions;
}

std::vector<int32_t> FileTypeOrder() {
    const app::EngineLink& link = app::Engine();
    std::vector<std::string> names;
    for (uint32_t i = 0; link.types && i < link.typeCount; ++i) names.push_back(link.types[i].displayName);
    if (names.empty()) return {};
    std::set<std::string> hidden;
    // The name alone hides a type; its value is ignored, so even 0 hides it.
    for (const auto& [name, value] : KeyValues(IDS_KEY_TYPE_HIDDEN)) hidden.insert(name);
    return FileTypeOrderFrom(names, KeyValues(IDS_KEY_TYPE_ORDER), hidden);
}

std::string FileDocExtToVlm(const std::string& source) {
    const size_t dot = source.find_last_of('.');
    const size_t slash = source.find_last_of("\\/");
    // A dot before the last slash belongs to a folder, so "my.rpt\list" has no extension and stays
    // as it is.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return source;
    const std::string extension = LowerText(source.substr(dot + 1));
    if (extension != "vmt" && extension != "nrp" && extension != "rpt" && extension != "vew") return source;
    return source.substr(0, dot + 1) + "vlm";
}

void FileSpacesToUnderscores(std::string& text) { std::replace(text.begin(), text.end(), ' ', '_'); }

bool FileMakeTempFolder(const std::string& folder, const std::string& prefix, std::string* made) {
    for (int tries = 0; tries < 100; ++tries) {
        char name[MAX_PATH + 1] = {};
        if (!app::UtilGetTempFileName(folder.c_str(), prefix.c_str(), 0, name)) continue;
        std::string path = name;
        std::error_code ignored;
        // The folder's name loses the ".tmp", so a file under the full name would be left beside
        // it. A failed removal does not matter here, as creating the folder decides the try.
        std::filesystem::remove(path, ignored);
        const size_t cut = LowerText(path).rfind(".tmp");
        if (cut != std::string::npos) path.erase(cut);
        // An existing folder answers false without an error, so only a folder made by this call is
        // handed out; otherwise another name is tried.
        if (std::filesystem::create_directory(path, ignored)) {
            if (made) *made = path;
            return true;
        }
    }
    return false;
}

}  // namespace files
