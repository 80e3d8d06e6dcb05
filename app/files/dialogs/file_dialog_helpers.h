// Small helpers of the file dialogs: the user's order of data-source types,
// document extensions, and fresh temporary folders.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace files {

// Position of each type in the type lists (0-based), -1 for a hidden type.
// `wanted` maps type names to 1-based positions (settings key 365),
// `hidden` names hidden types (key 366); names compare without case. Types
// with the same wanted position keep their table order; types without one
// follow in table order.
std::vector<int32_t> FileTypeOrderFrom(const std::vector<std::string>& typeNames,
                                       const std::map<std::string, uint32_t>& wanted,
                                       const std::set<std::string>& hidden);

// The same, with keys 365 and 366 read from the settings and the names of
// the engine's types; empty when the engine has no types.
std::vector<int32_t> FileTypeOrder();

// `source` with a "vmt", "nrp", "rpt" or "vew" extension (any case) turned
// into "vlm"; other names unchanged.
std::string FileDocExtToVlm(const std::string& source);

// Every space of `text` replaced by '_'.
void FileSpacesToUnderscores(std::string& text);

// A new, empty folder in `folder` whose name starts with `prefix`; its path
// in *made. False after 100 failed tries.
bool FileMakeTempFolder(const std::string& folder, const std::string& prefix, std::string* made);

}  // namespace files
