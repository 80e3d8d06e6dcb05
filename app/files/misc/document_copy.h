// Copying a document with its table files from one folder into another:
// folder tests by path components, re-rooting the document's paths, the
// list of files a copy would replace, copying every table file with its
// memo and index companions (all of them or none), and the question asked
// when copies already exist.
#pragma once

#include <string>
#include <vector>

#include "document_records.h"
#include "platform/win_types.h"

namespace files {

// Answers of the existing-files question.
inline constexpr int kCopyNumbered = 1;
inline constexpr int kCopyReplace = 0;
inline constexpr int kCopyCancel = 2;

// True when `path` lies in `folder` or below it: folder components compared
// whole and case-blind ("/a/WORK" does not hold "/a/working/x").
bool FilePathInFolder(const std::string& path, const std::string& folder);

// The file-name part of a path (after the last '/' or '\').
std::string FileNamePart(const std::string& path);

// The names joined for a message: quoted with flag 2; the last pair joined
// by "and" (flag 1) or "or", or by the list separator with flag 4.
std::string FileJoinNames(const std::vector<std::string>& names, unsigned flags);

// Moves the document's path and every table file's path into `folder`
// (keeping their file names) when it is given, and puts `suffix` before the
// extension of each when it is given. Tables without a file are left alone.
// The document's file-name part.
std::string FileRerootDocument(const char* folder, DocumentRecord* doc, const char* suffix);
// Takes the last `suffix` before each extension out again.
void FileRemoveSuffix(DocumentRecord* doc, const char* suffix);
// Appends the document's path and every table path that exists on disk;
// true when any does.
bool FileListExistingFiles(const DocumentRecord* doc, std::vector<std::string>* existing);

// One file to copy.
struct FileCopyPair {
    std::string source;
    std::string target;
};

// The table files of doc copied into `targetFolder` under their file names
// (suffix before the extension when given), with their ".dbt" and ".vdx"
// companions when the sources have them.
std::vector<FileCopyPair> TableFileCopies(const DocumentRecord* doc, const std::string& targetFolder,
                                          const char* suffix);

// A table of its own file: not a special table, not a connection's.
bool TableHasOwnFile(const TableRecord* t);

// The pair for a table file and those for its ".dbt" and ".vdx" companions
// when the source has them.
void AppendTableFileCopies(const std::string& source, const std::string& target, std::vector<FileCopyPair>* pairs);

// Copies made in two steps: staged under temporary names beside their
// targets, then put in place; the files they replaced are kept until the
// copies are finished (kept for good) or undone (the old files come back).
struct StagedCopies {
    std::vector<FileCopyPair> pairs;
    std::vector<std::string> staged;
    std::vector<std::string> kept;  // per pair: where the replaced file waits ("" none)
};
// False when a copy could not be made: `failed` names its source and no
// temporary copy is left.
bool FileStageCopies(const std::vector<FileCopyPair>& pairs, StagedCopies* copies, std::string* failed);
// Puts the staged copies in place; false (everything as before) when one
// could not be.
bool FileCommitCopies(StagedCopies* copies, std::string* failed);
void FileFinishCopies(StagedCopies* copies);
void FileUndoCopies(StagedCopies* copies);

// Copies every pair, each to a temporary name beside its target first; the
// targets are replaced only when every copy was made, and the copies are
// writable. On failure nothing is replaced, the temporary copies go, and
// `failed` (when given) names the first source that could not be copied.
bool FileCopyAllOrNothing(const std::vector<FileCopyPair>& pairs, std::string* failed);

// FileCopyAllOrNothing over TableFileCopies.
bool FileCopyTableFiles(const DocumentRecord* doc, const std::string& targetFolder, const char* suffix,
                        std::string* failed);

// Appends the paths the document's file and table files would take in
// `folder` (suffix before the extension when given) that exist already;
// true when any does.
bool ExistingCopies(const DocumentRecord* doc, const std::string& folder, const char* suffix,
                    std::vector<std::string>* existing);
// The lowest number n (from 1) for which no copy with the suffix n exists
// in `folder`.
int FileFreeSuffix(const DocumentRecord* doc, const std::string& folder);

// Copies the table files of an opened document into `targetFolder`, asking `question` (existing names, free suffix) when
// copies exist there; the document is left pointing at the copies. 1 when
// copied, 0 when the user cancelled, -1 when a copy failed (`failed` names
// the file; nothing was replaced and the document keeps its paths).
using ExistingFilesQuestion = int (*)(HWND owner, const std::vector<std::string>& existing, int suffix);
int FileCopyDocumentFiles(DocumentRecord* doc, const std::string& targetFolder, HWND owner, ExistingFilesQuestion question, std::string* failed);

// The question dialog: kCopyNumbered, kCopyReplace or kCopyCancel.
int FileExistsQuestion(HWND owner, const std::vector<std::string>& existing, int suffix);

}  // namespace files
