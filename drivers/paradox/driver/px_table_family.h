// The files of a table family beside its table file.
#pragma once

#include <string>

namespace lqpdx {

// A table path without its extension, and the folder it lies in.
std::string PxTableStem(const std::string& path);
std::string PxTableDir(const std::string& path);
// Whether the table file `file` is open in this process.
bool PxTableIsOpen(const std::string& file);

// Deletes the members that belong to the table itself (primary and
// secondary indexes, memo file of the given memo mode, companion file),
// not the table file and not what other programs keep beside it.
void PxDeleteOwnMembers(const std::string& tablePath, int memoMode);

// A fresh family name in `dir` (a stem without extension): no file has its
// base name, and its ".DB" is created empty and exclusively, so that no
// other caller takes it. "" when none could be made.
std::string PxReserveTemporaryStem(const std::string& dir);
// Deletes every file whose base name is the stem's (a family built under a
// temporary name).
void PxDeleteStemFiles(const std::string& stem);
// Puts the family built under `fromStem` in the place of the table family
// `toStem` (which need not exist): the old family's own files move aside
// under a temporary name, the new ones move in without replacing anything,
// and only then is the old family deleted. Any failed step moves everything
// back (the old family stays whole) and answers -5.
int PxSwapInFamily(const std::string& fromStem, const std::string& toStem);
// Copies a file into a new one that must not exist yet: 0 or -5 (nothing
// left behind).
int PxCopyFileNew(const std::string& from, const std::string& to);

}  // namespace lqpdx
