// Every setting of the program, read and written through one settings-store
// handle kept for the application object. Key paths and value names are
// string ids of the language bundle, loaded at each call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keyio.h"
#include "platform/win_types.h"

namespace app {

class AStringHolder;

// The store handle, opened on first use (retried while it is 0); closed by
// AppSettingsClose at exit.
HKEYIO AppSettingsHandle();
HKEYIO PrefGetRegistryHandle();
void AppSettingsClose();

DWORD GetPreference(int valueId, DWORD defaultValue);
DWORD PrefGetIntApp(int valueId, DWORD defaultValue);
BOOL PrefSetInt(int valueId, DWORD value);
BOOL PrefSetIntApp(int valueId, DWORD value);
DWORD PrefGetString(int valueId, const char* defaultText, char* buffer, DWORD size);
int PrefReadStringInto(AStringHolder& holder, int valueId, const AStringHolder& defaultHolder);
BOOL PrefSetString(int valueId, const char* text);

DWORD RegGetIntById(int keyId, int valueId, DWORD defaultValue);
DWORD RegGetStringById(int keyId, int valueId, const char* defaultText, char* buffer, DWORD size);
BOOL RegWriteUserNumber(int keyId, int valueId, DWORD value);
BOOL RegWriteIntById(int keyId, int valueId, DWORD value);
BOOL RegSetStringById(int keyId, int valueId, const char* text);
BOOL RegWriteStringById(int keyId, const char* valueName, const char* text);
DWORD RegGetStringNamed(int keyId, const char* valueName, const char* defaultText, char* buffer, DWORD size);
DWORD RegReadAppString(int keyId, const char* valueName, const char* defaultText, char* buffer, DWORD size);
DWORD RegReadAppStringPrefixed(int keyId, const char* suffix, const char* defaultText, char* buffer, DWORD size);
BOOL RegWriteAppString(int keyId, const char* valueName, const char* text);
BOOL AppWriteLanguageValue1(const char* text);
BOOL AppWriteLanguageValue2(const char* text);
LONG RegEnumStringsById(int keyId, DWORD index, char* name, DWORD* nameSize, char* data, DWORD* dataSize);
LONG RegEnumDWordsById(int keyId, DWORD index, char* name, DWORD* nameSize, DWORD* value);

char* UtilGetLanguageFolder(char* buffer);  // buffer of 261
DWORD IniReadSharedString(int sectionId, int keyId, const char* defaultText, char* buffer, DWORD size);
DWORD RegReadCompanionPath(int productKeyId, char* buffer, DWORD size);
// Starts companion program `command` (1630..1638, or any id as all three
// ids); reports 33358 when it cannot. Returns above 32 on success.
int AppLaunchCompanion(int command);
void RegFindSpreadsheetVersion(char* buffer, size_t size);
// < 0 when a sorts first: the higher version first, values below 50 count
// as the value plus 100.
int CompareVersionText(const char* a, const char* b);
bool PrefCharSetIsNotOem();
// Whether the user changed preference 816 (the character set of names)
// from its built-in choice (string 118).
bool PrefIsNonDefaultChoice();
int PrefGetStringOrResource(char* buffer);  // buffer of 32
const char* EnvGetValue(const char* name);
// Adds a document path to the recent-file list (preferences 447..456).
void AppAddRecentFile(const char* path);

// How a companion program is started: tests replace it. Returns the
// process start's result (above 32 on success).
using ProgramStarter = int (*)(const char* hostProgram);
void SetProgramStarter(ProgramStarter starter);

}  // namespace app
