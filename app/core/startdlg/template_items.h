// The item data of the template panel's list: catalogue entries by their
// 1-based place in the template catalogue, described files of the working
// folder by their list position, files without a description by a marker.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace startdlg {

inline constexpr LPARAM kFirstCatalogueItem = 1;
inline constexpr uint16_t kFileItemMark = 2000;

inline LPARAM DescribedFileItem(int position) {
    return static_cast<LPARAM>(static_cast<int32_t>((static_cast<uint32_t>(position) << 16) | kFileItemMark));
}
// High word 0xFFFF, low word 2000 (-63536 as a signed 32-bit value).
inline LPARAM UndescribedFileItem() { return static_cast<LPARAM>(static_cast<int32_t>(0xFFFF0000u | kFileItemMark)); }
inline bool IsFileItem(LPARAM data) { return (static_cast<uint32_t>(data) & 0xFFFF) == kFileItemMark; }
inline bool IsUndescribedFileItem(LPARAM data) { return data == UndescribedFileItem(); }
inline int FileItemPosition(LPARAM data) { return static_cast<int>((static_cast<uint32_t>(data) >> 16) & 0xFFFF); }

// The document a described file stands for: the last ".mlm" (found in a
// lower-case copy) turned into ".vlm". Empty when the name has none.
std::string DescribedDocumentName(const std::string& fileName);

}  // namespace startdlg
