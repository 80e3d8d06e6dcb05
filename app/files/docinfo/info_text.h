// The properties text of a described file ("*.mlm"): the root stream
// "INFO" of a compound file, whose fields follow one another, each ended
// by an empty line.
#pragma once

#include <cstddef>
#include <string>

namespace startdlg {

inline constexpr size_t kInfoTextLimit = 4096;

// The first 4096 bytes (at most) of the file's "INFO" stream as text, each
// LF LF turned into CR LF, in a block of the program's heap the caller
// frees with FileFreeInfoText; null when the file is no compound file,
// has no such stream or cannot be read. The storage is closed on return.
char* FileReadInfoText(const char* path);
void FileFreeInfoText(char* text);

// Field `index` (1-based) of a properties text, cut to `limit` characters;
// a field counts only when CR LF follows it. Empty when there is none.
std::string InfoTextField(const char* text, int index, size_t limit);

// Field `index` of the file's properties text (empty when unreadable).
std::string DescribedFileField(const char* path, int index, size_t limit);

}  // namespace startdlg
