// Replacing installed files by the patch's: the copy rule by version and
// modification time, and the replacement that never leaves half a file.
#pragma once

namespace install {

// Copies `source` over `target` when the rule says so; true when the file
// is up to date afterwards or needs no copy (also when the target's folder
// does not exist); false when the source is missing or the copy failed.
bool InstallCopyIfNewer(const char* source, const char* target);

// Copies `source` to a new file beside `target` with the source's
// permission bits, then renames it over `target`. On failure the target is
// as it was and no new file is left.
bool ReplaceFile(const char* source, const char* target);

}  // namespace install
