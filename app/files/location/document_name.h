// The document file name under which a table opened by itself is saved:
// the table's own name, made a valid file name, in the current folder (the
// program folder when the current folder is a mirror folder), with the
// document extension.
#pragma once

namespace files {

inline constexpr int kDocumentNameSize = 261;

// `out` (kDocumentNameSize bytes) := the table name as it is (derive false),
// else the full document path derived from it. The table name is passed as
// shown, without its file extension; typeIndex is its data-source type.
void FileMakeDocumentName(char* out, const char* tableName, bool derive, int typeIndex);

// Whether a folder is one the application keeps in its folder map (mirror
// folders); installed by the application, none by default.
using KnownFolderLookup = bool (*)(const char* folder);
void FileSetKnownFolderLookup(KnownFolderLookup lookup);

}  // namespace files
