/*
 * Fills a spelling session from two sources: a registry key gives the dictionary folder and file
 * names, and the program's preferences give the language and options. Loading needs its order,
 * because the user dictionary's path can fall back on the main folder read just before it. Saving
 * writes back the language and options only; the paths are worked out again at each load.
 */
#include "spell_settings.h"

#include <cstdlib>

#include "VLMRES_ids.h"
#include "message_box.h"
#include "platform/win_registry.h"
#include "platform/win_text.h"
#include "preferences.h"

namespace files {

namespace {

std::string BeforeSemicolon(const std::string& text) { return text.substr(0, text.find(';')); }

std::string Lower(std::string text) {
    if (!text.empty()) CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// A string value of the spelling key; false when it is missing.
bool ReadValue(HKEY root, const char* name, std::string* out) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kSpellKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char data[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH, type = 0;
    const LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return false;
    // The query does not promise a terminating zero, and WriteValue stores none. The buffer is one
    // byte longer than the size offered, so even a value of MAX_PATH bytes gets its zero.
    data[std::min<DWORD>(size, MAX_PATH)] = '\0';
    *out = data;
    return true;
}

void WriteValue(HKEY root, const char* name, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, kSpellKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
    // Stored without its terminating zero in the length, as other programs
    // that share the key write it.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size()));
    RegCloseKey(key);
}

}  // namespace

std::string SpellUserDictionaryPath(const std::string& files, const std::string& multiUserPath,
                                    const std::string& mainFolder) {
    const std::string name = BeforeSemicolon(files);
    if (name.find('\\') != std::string::npos) return name;
    std::string folder = BeforeSemicolon(multiUserPath);
    if (folder.empty()) folder = mainFolder;
    if (folder.empty()) return platform::UserSettingsFolder() + name;
    // Only the folder is lowered, the name keeps its case: "C:\Shared" with "Mine.udc;b.udc" gives
    // "c:\shared\Mine.udc".
    folder = Lower(folder);
    if (folder.back() != '\\') folder += '\\';
    return folder + name;
}

void SpellLoadSettings(SpellSession* s) {
    std::string text;
    s->mainFolder = ReadValue(HKEY_LOCAL_MACHINE, "Data Path", &text) ? Lower(text) : std::string();
    std::string files;
    if (!ReadValue(HKEY_CURRENT_USER, "UserDictionaryFiles", &files)) {
        files = kSpellDefaultUserDictionary;
        WriteValue(HKEY_CURRENT_USER, "UserDictionaryFiles", files);
    }
    std::string multiUser;
    // The result can be ignored: a missing value leaves the text empty, which sends the path on to
    // the next folder in line.
    ReadValue(HKEY_CURRENT_USER, "Multi User Path", &multiUser);
    s->userPath = SpellUserDictionaryPath(files, multiUser, s->mainFolder);
    char number[16] = {};
    app::UtilLoadString(IDS_SPELL_DEFAULT_LANGUAGE, number, sizeof number);
    const DWORD language = app::GetPreference(kPrefSpellLanguage, static_cast<DWORD>(std::strtoul(number, nullptr, 10)));
    s->language = SpellLanguageOfPreference(language);
    s->options = app::GetPreference(kPrefSpellOptions, 0);
    s->tempFolder = SpellTempFolder();
}

void SpellSaveSettings(const SpellSession* s) {
    // The language id itself is stored, not a table index; an id of 32 or more comes back
    // unchanged on loading.
    app::PrefSetInt(kPrefSpellLanguage, static_cast<DWORD>(s->language));
    app::PrefSetInt(kPrefSpellOptions, s->options);
}

}  // namespace files
