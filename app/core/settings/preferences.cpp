/*
 * Reads and writes the program's settings through one store handle, opened on first use and kept
 * in the application state until it is closed. Callers name keys and values mostly by string id;
 * the texts are loaded afresh for each call and handed to the store functions under the current
 * user. On top of this sit folder lookups that fall back from one source to the next, the start of
 * companion programs, and a recent files list kept in consecutive value slots.
 */
#include "preferences.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "error_report.h"
#include "message_box.h"
#include "platform/paths.h"
#include "platform/win_files.h"
#include "platform/win_profile.h"
#include "platform/win_registry.h"
#include "platform/win_text.h"
#include "str_helpers.h"
#include "string_holder.h"
#include "version_text.h"
#include "view_context.h"
#include "VLMRES_ids.h"

// POSIX leaves this declaration to the program; both the program start and EnvGetValue use it.
extern char** environ;

namespace app {

namespace {

constexpr char kMaker[] = "Quarn";
// The written null and the literal's own closing one leave two at the end, the form of a list of
// texts. The version list below ends the same way, so keep the trailing null when editing either.
constexpr char kApplication[] = "Vellomar\0";
constexpr char kVersions[] = "99.0\0" "97.0\0";
constexpr char kIniFile[] = "VELLOMAR.INI";
constexpr char kSharedIni[] = "QUARN.INI";

// A key path (79 characters) or value name (31) loaded from its string id.
struct KeyText {
    // The size given to the constructor must not exceed these 80 bytes.
    char text[80] = {};
    KeyText(int id, int size) { UtilLoadString(id, text, size); }
};
// Used as a temporary inside a call: the text lives only until the full expression ends, so its
// pointer must not be kept.
struct Key : KeyText {
    explicit Key(int id) : KeyText(id, 80) {}
};
struct Name : KeyText {
    explicit Name(int id) : KeyText(id, 32) {}
};

// "<38108>\<key>": the application subkey of a key id.
std::string AppSubkey(int keyId) { return std::string(Key(IDS_APPKEY_INSTALL).text) + "\\" + Key(keyId).text; }

}  // namespace

// While the handle is zero, each call tries to open the store again.
HKEYIO AppSettingsHandle() {
    AppState& a = App();
    if (!a.settings) a.settings = KeyIoOpen(kMaker, 0, kApplication, kVersions, kIniFile);
    return a.settings;
}

HKEYIO PrefGetRegistryHandle() { return AppSettingsHandle(); }

// Zeroing the handle lets the next access reopen the store instead of using a closed one.
void AppSettingsClose() {
    if (App().settings) KeyIoClose(App().settings);
    App().settings = 0;
}

DWORD RegGetIntById(int keyId, int valueId, DWORD defaultValue) {
    return KeyIoReadNumber(AppSettingsHandle(), HKEY_CURRENT_USER, Key(keyId).text, Name(valueId).text, defaultValue);
}

// A null default is passed on as an empty text.
DWORD RegGetStringById(int keyId, int valueId, const char* defaultText, char* buffer, DWORD size) {
    return KeyIoReadString(AppSettingsHandle(), HKEY_CURRENT_USER, Key(keyId).text, Name(valueId).text,
                           defaultText ? defaultText : "", buffer, size);
}

BOOL RegWriteUserNumber(int keyId, int valueId, DWORD value) {
    return KeyIoWriteNumber(AppSettingsHandle(), HKEY_CURRENT_USER, Key(keyId).text, Name(valueId).text, value);
}

BOOL RegWriteIntById(int keyId, int valueId, DWORD value) { return RegWriteUserNumber(keyId, valueId, value); }

// A null text is written as an empty string; it does not remove the value.
BOOL RegSetStringById(int keyId, int valueId, const char* text) {
    return KeyIoWriteString(AppSettingsHandle(), HKEY_CURRENT_USER, Key(keyId).text, Name(valueId).text,
                            text ? text : "");
}

BOOL RegWriteStringById(int keyId, const char* valueName, const char* text) {
    return KeyIoWriteString(AppSettingsHandle(), HKEY_CURRENT_USER, Key(keyId).text, valueName, text ? text : "");
}

DWORD RegGetStringNamed(int keyId, const char* valueName, const char* defaultText, char* buffer, DWORD size) {
    return KeyIoReadString(AppSettingsHandle(), HKEY_CURRENT_USER, Key(keyId).text, valueName,
                           defaultText ? defaultText : "", buffer, size);
}

// Reads below the install key: AppSubkey joins that key's text and the given one with a backslash.
// RegWriteAppString builds the same path, so the two match.
DWORD RegReadAppString(int keyId, const char* valueName, const char* defaultText, char* buffer, DWORD size) {
    return KeyIoReadString(AppSettingsHandle(), HKEY_CURRENT_USER, AppSubkey(keyId).c_str(), valueName,
                           defaultText ? defaultText : "", buffer, size);
}

DWORD RegReadAppStringPrefixed(int keyId, const char* suffix, const char* defaultText, char* buffer, DWORD size) {
    // A null suffix leaves the bare prefix as the value name.
    const std::string name = std::string(Name(IDS_APPKEY_VALUE_PREFIX).text) + (suffix ? suffix : "");
    return RegReadAppString(keyId, name.c_str(), defaultText, buffer, size);
}

BOOL RegWriteAppString(int keyId, const char* valueName, const char* text) {
    return KeyIoWriteString(AppSettingsHandle(), HKEY_CURRENT_USER, AppSubkey(keyId).c_str(), valueName,
                            text ? text : "");
}

// The value name is the language code, so each language has its own entry. FileGetWorkDirectory
// reads it back. Null is refused here, whereas RegWriteAppString would store an empty text.
BOOL AppWriteLanguageValue1(const char* text) {
    return text ? RegWriteAppString(IDS_APPKEY_LANGUAGE_VALUE1, App().languageCode, text) : FALSE;
}

// Stores the folder that AppGetProgramFolder looks up first, again under the language code.
BOOL AppWriteLanguageValue2(const char* text) {
    return text ? RegWriteAppString(IDS_APPKEY_PROGRAM_FOLDER, App().languageCode, text) : FALSE;
}

// The caller counts the index up from call to call. A key id of 0 passes an empty key text instead
// of loading one.
LONG RegEnumStringsById(int keyId, DWORD index, char* name, DWORD* nameSize, char* data, DWORD* dataSize) {
    return EnumKeyString(AppSettingsHandle(), HKEY_CURRENT_USER, index, name, nameSize, data, dataSize,
                         keyId ? Key(keyId).text : "");
}

LONG RegEnumDWordsById(int keyId, DWORD index, char* name, DWORD* nameSize, DWORD* value) {
    return EnumKeyDWord(AppSettingsHandle(), HKEY_CURRENT_USER, index, name, nameSize, value,
                        keyId ? Key(keyId).text : "");
}

DWORD GetPreference(int valueId, DWORD defaultValue) { return RegGetIntById(IDS_PREFS_KEY, valueId, defaultValue); }
DWORD PrefGetIntApp(int valueId, DWORD defaultValue) { return RegGetIntById(IDS_PREFS_KEY, valueId, defaultValue); }
BOOL PrefSetInt(int valueId, DWORD value) { return RegWriteUserNumber(IDS_PREFS_KEY, valueId, value); }
BOOL PrefSetIntApp(int valueId, DWORD value) { return RegWriteIntById(IDS_PREFS_KEY, valueId, value); }

DWORD PrefGetString(int valueId, const char* defaultText, char* buffer, DWORD size) {
    return RegGetStringById(IDS_PREFS_KEY, valueId, defaultText, buffer, size);
}

int PrefReadStringInto(AStringHolder& holder, int valueId, const AStringHolder& defaultHolder) {
    char buffer[261];
    const DWORD n = PrefGetString(valueId, defaultHolder.Text(), buffer, sizeof buffer);
    // Nothing read leaves the holder's old text in place. The smaller of the two lengths is taken,
    // so a count that reaches past the text's null adds no stray bytes.
    if (n) holder.Assign(buffer, std::min<size_t>(n, std::strlen(buffer)));
    return static_cast<int>(n);
}

BOOL PrefSetString(int valueId, const char* text) { return RegSetStringById(IDS_PREFS_KEY, valueId, text); }

int AStringHolder::ReadSetting(int keyId, int valueId) {
    char buffer[261];
    // The holder's present text serves as the default, unlike PrefReadStringInto, which takes it
    // from a second holder.
    const DWORD n = RegGetStringById(keyId, valueId, Text(), buffer, sizeof buffer);
    if (n) Assign(buffer, std::min<size_t>(n, std::strlen(buffer)));
    return static_cast<int>(n);
}

// The buffer must hold 261 bytes. The language's own entry comes first, then the module's folder.
char* UtilGetLanguageFolder(char* buffer) {
    RegReadAppString(IDS_APPKEY_LANGUAGE_FOLDER, App().languageCode, "", buffer, 261);
    if (!*buffer) UtilGetModuleFolder(buffer, 261);
    const char* last = UtilLastChar(buffer);
    if (!*buffer || (*last != '\\' && *last != '/')) {
        const size_t n = std::strlen(buffer);
        // Below 260 characters there is still room for the backslash and the null in 261 bytes; a
        // longer path stays without one.
        if (n < 260) std::strcpy(buffer + n, "\\");
    }
    return buffer;
}

int AppGetProgramFolder(char* buffer) {
    if (!buffer) return 0;
    buffer[0] = '\0';
    RegReadAppString(IDS_APPKEY_PROGRAM_FOLDER, App().languageCode, "", buffer, 261);
    if (!*buffer) UtilGetModuleFolder(buffer, 261);
    // With neither an entry nor a module folder the result is 0 and the buffer stays empty.
    if (!*buffer) return 0;
    const char* last = UtilLastChar(buffer);
    if (*last != '\\' && *last != '/') {
        const size_t n = std::strlen(buffer);
        if (n < 260) std::strcpy(buffer + n, "\\");
    }
    return 1;
}

int FileGetWorkDirectory(char* buffer) {
    if (!buffer) return 0;
    buffer[0] = '\0';
    RegReadAppString(IDS_APPKEY_LANGUAGE_VALUE1, App().languageCode, "", buffer, MAX_PATH + 1);
    // The second choice is the program folder, which itself falls back to the module's folder. It
    // may write up to 261 bytes, so the caller's buffer must be that large.
    if (!buffer[0]) AppGetProgramFolder(buffer);
    size_t length = std::strlen(buffer);
    if (!length) return 0;
    if (buffer[length - 1] != '\\' && buffer[length - 1] != '/' && length < MAX_PATH) {
        buffer[length++] = '/';
        buffer[length] = '\0';
    }
    return 1;
}

// Goes straight to the shared INI file, not through the settings store.
DWORD IniReadSharedString(int sectionId, int keyId, const char* defaultText, char* buffer, DWORD size) {
    return GetPrivateProfileStringA(Key(sectionId).text, Key(keyId).text, defaultText ? defaultText : "", buffer,
                                    size, kSharedIni);
}

// Looks under the local machine, not the current user. A result of 0 lets AppLaunchCompanion turn
// to the shared INI file.
DWORD RegReadCompanionPath(int productKeyId, char* buffer, DWORD size) {
    const Name productKey(productKeyId);
    HKEYIO store = AppSettingsHandle();
    char version[20] = {};
    char name[20];
    // Subkeys whose names do not start with a positive number are passed over; of the others the
    // last one enumerated is kept. Both buffers have the same size, so the copy fits.
    for (DWORD i = 0; KeyIoEnumSubKey(store, HKEY_LOCAL_MACHINE, i, productKey.text, name, sizeof name); ++i)
        if (std::atof(name) > 0) std::strcpy(version, name);
    if (!version[0]) return 0;
    return KeyIoReadVersionedValue(store, HKEY_LOCAL_MACHINE, productKey.text, version,
                                   Name(IDS_KEY_COMPANION_PATH).text, Name(IDS_KEY_COMPANION_PATH2).text, buffer,
                                   size);
}

// --- companion programs ---

namespace {

// Answers in the manner of WinExec, where a result above 32 means the program was started. The
// program gets no arguments beyond its own path.
int SpawnProgram(const char* hostProgram) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(hostProgram), nullptr};
    if (posix_spawn(&pid, hostProgram, nullptr, nullptr, argv, environ) != 0) return 2;  // file not found
    return 33;
}

// Replaceable through SetProgramStarter, where null brings back SpawnProgram. A replacement must
// keep to the same result convention.
ProgramStarter starter = SpawnProgram;

bool IsProgramFile(const std::string& systemPath, std::string& host) {
    struct stat st{};
    // Only regular files count, so a folder that happens to match the leading part of a path is
    // not taken for the program.
    return platform::HostPath(systemPath.c_str(), host) && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// String ids belonging to a menu command: the registry key, the key in the shared INI file, and
// the name that goes into the error report.
struct Companion {
    int command, productKey, iniKey, name;
};
constexpr Companion kCompanions[] = {
    {1630, 9610, 9627, 10602}, {1631, 9611, 9628, 10603}, {1632, 9601, 9634, 10601},
    {1633, 9612, 9629, 10604}, {1634, 38381, 38380, 38382}, {1635, 9615, 9632, 10607},
    {1636, 9616, 9633, 10608}, {1637, 9613, 9630, 10605}, {1638, 9609, 9626, 10609},
};

}  // namespace

void SetProgramStarter(ProgramStarter s) { starter = s ? s : SpawnProgram; }

int AppLaunchCompanion(int command) {
    // A command missing from the table uses its own number for all the ids.
    Companion c{command, command, command, command};
    for (const Companion& k : kCompanions)
        if (k.command == command) c = k;
    char path[261] = {};
    if (!RegReadCompanionPath(c.productKey, path, sizeof path))
        IniReadSharedString(IDS_INI_COMPANION_SECTION, c.iniKey, "", path, sizeof path);
    int result = 0;
    if (path[0]) {
        // No shell: the longest leading part of the text, ending before a
        // blank or at the end, that names an existing file is the program;
        // whatever follows it (a switch) is dropped.
        const std::string text = path;
        std::string host;
        bool found = false;
        // For C:\My Apps\run.exe /s the whole text is tried first, then C:\My Apps\run.exe; C:\My
        // would follow only if that were no file. The blank found lies before the current end, so
        // the text gets shorter each round and the loop ends.
        for (size_t end = text.size(); end > 0;) {
            if ((found = IsProgramFile(text.substr(0, end), host))) break;
            const size_t blank = text.rfind(' ', end - 1);
            if (blank == std::string::npos) break;
            end = blank;
        }
        if (found) {
            // Error mode and wait cursor are changed only around the start and restored whatever
            // its result.
            const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
            BeginWaitCursor();
            result = starter(host.c_str());
            EndWaitCursor();
            SetErrorMode(oldMode);
        }
    }
    // The result is still 0 when no path was stored or no file matched, so these cases share the
    // report with a failed start.
    if (result <= 32) {
        ErrorReportRecord r;
        r.messageId = IDS_MSG_COMPANION_NOT_FOUND;
        r.status = IDS_MSG_COMPANION_NOT_FOUND;
        r.kind = static_cast<uint16_t>(c.name);
        ReportError(&r);
    }
    return result;
}

int CompareVersionText(const char* a, const char* b) { return CompareVersionNumbers(a, b); }

void RegFindSpreadsheetVersion(char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    // Emptied first, so a missing key or one without subkeys leaves an empty text.
    buffer[0] = '\0';
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Tabra\\", 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::vector<std::string> names;
    char name[10];
    for (DWORD i = 0; i < 25; ++i) {
        if (RegEnumKeyA(key, i, name, sizeof name) != ERROR_SUCCESS) break;
        if (i < 24) names.emplace_back(name);
    }
    RegCloseKey(key);
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return CompareVersionText(x.c_str(), y.c_str()) < 0; });
    // Hands out the name that CompareVersionText sorts to the front, cut to the caller's size if
    // need be.
    if (!names.empty()) StrCopyN(buffer, names.front().c_str(), size);
}

// The resource's default is offered to the read, so without a stored choice that default decides.
// Case is ignored.
bool PrefCharSetIsNotOem() {
    char defaultText[80] = {}, value[80] = {};
    UtilLoadString(IDS_CHARSET_DEFAULT, defaultText, sizeof defaultText);
    PrefGetString(IDS_PREF_NAME_CHARSET, defaultText, value, sizeof value);
    return lstrcmpiA(value, "OEM") != 0;
}

bool PrefIsNonDefaultChoice() {
    char defaultText[80] = {}, value[80] = {};
    UtilLoadString(IDS_CHARSET_DEFAULT, defaultText, sizeof defaultText);
    PrefGetString(IDS_PREF_NAME_CHARSET, defaultText, value, sizeof value);
    // Compared with the same default that was offered to the read, so an unset preference counts
    // as the default choice.
    return lstrcmpiA(value, defaultText) != 0;
}

// The buffer must hold 32 bytes. The result is 1 for the user's own text and 0 when the resource's
// text was filled in.
int PrefGetStringOrResource(char* buffer) {
    buffer[0] = '\0';
    PrefGetString(IDS_PREF_USER_TEXT, "", buffer, 32);
    if (buffer[0]) return 1;
    UtilLoadString(IDS_USER_TEXT_STANDIN, buffer, 32);
    return 0;
}

// The equals sign must follow the name directly, so PATH does not match PATHEXT. The result points
// into the environment itself: do not free it, and do not rely on it after the environment
// changes.
const char* EnvGetValue(const char* name) {
    if (!name) return nullptr;
    const size_t n = std::strlen(name);
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
    return nullptr;
}

// --- recent files ---

namespace {

// Two paths name the same file when the file system says so; paths of files
// that do not exist compare by their text, ignoring case.
bool SameFile(const char* a, const char* b) {
    std::string ha, hb;
    struct stat sa{}, sb{};
    if (platform::HostPath(a, ha) && platform::HostPath(b, hb) && stat(ha.c_str(), &sa) == 0 &&
        stat(hb.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return lstrcmpiA(a, b) == 0;
}

}  // namespace

// Puts the path in the first slot and closes the gap it leaves. With A, B, C stored, adding C
// finds slot 3, moves B to 3 and A to 2, and writes C to 1. The slot ids must be consecutive,
// since neighbours are reached by adding or subtracting one.
void AppAddRecentFile(const char* path) {
    if (!path) return;
    char full[MAX_PATH];
    StrCopyN(full, path, sizeof full);
    const char* ext = UtilFileExtension(full);
    char wanted[5] = {};
    UtilLoadString(IDS_DOCUMENT_EXTENSION, wanted, sizeof wanted);
    // Files without the document extension are not listed; case is ignored.
    if (!ext || lstrcmpiA(ext, wanted) != 0) return;
    constexpr int kFirst = IDS_PREF_RECENT_1, kLast = IDS_PREF_RECENT_10;
    int found = 0;
    char slot[MAX_PATH + 1];
    // The last slot need not be searched: a match there and no match at all both shift the whole
    // list.
    for (int id = kFirst; id < kLast && !found; ++id)
        if (PrefGetString(id, "", slot, sizeof slot) && SameFile(slot, full)) found = id;
    // Slots from the top down to the found one (or the last) move down by one.
    const int bottom = found ? found : kLast;
    // Running from the bottom up copies each entry before it is overwritten.
    for (int id = bottom; id > kFirst; --id)
        if (PrefGetString(id - 1, "", slot, sizeof slot)) PrefSetString(id, slot);
    PrefSetString(kFirst, full);
}

}  // namespace app
