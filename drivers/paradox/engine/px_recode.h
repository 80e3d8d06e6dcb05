// Re-encoding the files of a table family under another protection word:
// every block read under the old table key and written under the new one
// (either may be none) into a new file, the header's protection word
// replaced. The source is never changed.
#pragma once

#include <cstdint>
#include <string>

namespace lqpdx {

// A table, primary index or secondary index file into `target` (created
// exclusively): its blocks under the key of `protection`. -4 for a header
// this engine does not read, -16 for a failed transfer (the target then
// removed), the create status when the target exists.
int PxRecodeTableFile(const std::string& source, const std::string& target, uint32_t protection);
// A memo file into `target`: every 4096-byte block from the key of
// `oldProtection` to that of `protection`.
int PxRecodeMemoFile(const std::string& source, const std::string& target, uint32_t oldProtection,
                     uint32_t protection);
// The protection word of a password (first check word low, second high):
// 0 and the word, or the status of the derivation (-12 empty, -4 too long,
// -43 without the scramble tables).
int PxProtectionOfPassword(const std::string& password, uint32_t* protection);

}  // namespace lqpdx
