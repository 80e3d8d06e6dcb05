// Multibyte-aware string helpers and the file-name helpers beside them.
// Texts are ANSI in the system's code page; walks step with CharNextA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace app {

char* StrFindChar(const char* text, int ch);
char* StrFindLastChar(const char* text, int ch);
char* StrTrimBlanks(char* text);
// Copies the text before the first `ch` into `buffer` and returns the text
// after it; without `ch` copies the whole text and returns null. `size`
// bounds the copy (the original has no bound; callers pass their buffer's).
const char* UtilSplitAtChar(const char* text, char* buffer, size_t size, int ch);
const char* UtilSplitAtSemicolon(const char* text, char* buffer, size_t size);

char* UtilLastChar(const char* text);
char* StrReplaceChar(char* text, int oldCh, int newCh);
unsigned StrToUInt(const char* text);
unsigned long UtilStrToULong(const char* text, char** end, int base);
char* StrCopyN(char* target, const char* source, size_t n);
size_t StrSpanUntilSet(const char* text, const char* set);
char* StrPbrkMb(const char* text, const char* set);
char* StrRPbrkMb(const char* text, const char* set);
// Doubles every `ch` in place; `size` is the buffer's size: a text that would
// not fit is left unchanged and false returned.
bool StrDoubleChar(char* text, size_t size, int ch);
char* StrUndoubleChar(char* text, int ch);
int StrIsNameDbcsChar(const char* text);

// The stretch around [start, end) up to (not over) the characters of
// `bounds` or a line end, less the characters of `skip` at either end: the
// word or phrase a Ctrl+click selects in a text being edited.
std::pair<size_t, size_t> DelimitedRange(const std::string& text, size_t start, size_t end, const std::string& bounds,
                                         const std::string& skip);

// Replaces the file name in `path` (a buffer of 260) by its full path and
// returns its file-name part.
char* UtilFullPathName(char* path);
// The extension's dot of the file-name part (after making the path full):
// the first dot without long file names, else the last; null when none.
char* UtilFileExtension(char* path);
// The folder of the program file, ending in a backslash.
char* UtilGetModuleFolder(char* buffer, size_t size);
// The program folder (installation setting, else the program file's folder)
// with a trailing backslash in a buffer of 261; 0 when both are empty.
int AppGetProgramFolder(char* buffer);
// The working folder: the program's language value under its settings key,
// else the program's folder; with a trailing separator. 0 when empty.
int FileGetWorkDirectory(char* buffer);  // buffer of 261
// The file-name part of `path`: the text after its last '\\', '/' or ':'.
const char* UtilFileNamePart(const char* path);
// The text after the last dot of the file-name part, or "" when it has none.
std::string UtilFileExtensionText(const char* path);
// Shortens a path for display to at most `maximum` characters.
void UtilShortenPath(char* path, int maximum);

}  // namespace app
