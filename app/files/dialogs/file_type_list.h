// The type list of the file dialogs: the filter text of the type combo box
// ("label\0patterns\0" pairs) and, per filter, what it stands for; the
// program's own file types first, then the data-source types the dialog may
// offer, in the user's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace files {

// Dialog flags the list rules read.
inline constexpr uint32_t kDlgRestrictedTypes = 0x400;
inline constexpr uint32_t kDlgPreferredTypeFirst = 0x4000;
inline constexpr uint32_t kDlgAcceptAnyExtension = 0x400000;
inline constexpr uint32_t kDlgPictureExport = 0x8000000;
inline constexpr uint32_t kDlgMemoExport = 0x10000000;
inline constexpr uint32_t kDlgAllTypesFirst = 0x80000000;
inline constexpr uint32_t kDlgQueryFileInExport = 0x300000;

// What a type-list entry stands for.
enum FileDlgTypeKind : uint32_t {
    kTypeByExtension = 1,   // the all-types filter
    kTypeDataSource = 2,    // value: type index
    kTypeFileEntry = 3,     // value: file-type entry index; value2: its family
    kTypeQueryFile = 4,     // value: type index
};

// value2 of a file-type entry, by its display text.
inline constexpr int32_t kFamilyDocument = 1;
inline constexpr int32_t kFamilyReport = 2;
inline constexpr int32_t kFamilyCompanion = 3;
inline constexpr int32_t kFamilyOther = -1;

struct FileDlgTypeEntry {
    uint32_t kind;
    int32_t value;
    int32_t value2;
    bool operator==(const FileDlgTypeEntry&) const = default;
};

// One of the program's own file types a runner puts in front of the
// data-source types. `description` is a "label|patterns|" pair.
struct FileTypeItem {
    std::string extensions;   // "VLM;VMT;VEW"
    std::string displayText;
    uint32_t extensionCheck = 1;
    std::string description;
    uint32_t isDefault = 0;
};

// The fields of a data-source type the list rules read.
struct FileDlgTypeFacts {
    uint32_t code = 0;
    uint32_t usage = 0;
    uint32_t exportExcluded = 0;
    uint32_t browse = 0;
    std::string filter;        // "label|patterns|"
    std::string memoFilter;    // used for memo exports when not empty
    bool memoFields = false;
    bool pictureFields = false;
};

struct FileDlgTypeList {
    std::string filter;                     // NUL separators, as the common dialog reads it
    std::vector<FileDlgTypeEntry> entries;  // one per filter
    uint32_t typeCount = 0;                 // separators written (two per filter)
    int preselect = -1;                     // 1-based filter to preselect
};

// What the list builder needs beyond the flags and the program's own types.
struct FileDlgListContext {
    std::vector<FileDlgTypeFacts> types;   // the engine's type table, by index
    std::vector<int32_t> order;            // position per type, -1 hidden; empty: table order
    uint32_t preferredCode = 7;            // preference 364
    int preselectType = -1;                // the location's type index, or -1
    std::string allTypesFilter;            // string 256
    std::string documentText;              // string 162
    std::string reportText;                // string 40314
    std::string companionText;             // string 9584
};

// Whether a dialog with `flags` may offer type `index` (the location's own
// type given as `locationType`).
bool FileDlgTypeAllowed(uint32_t flags, const FileDlgListContext& context, int index, int locationType);

// The filter text and type list of a dialog with `flags`.
FileDlgTypeList FileDlgBuildFilterList(uint32_t flags, const std::vector<FileTypeItem>& items,
                                       const FileDlgListContext& context);

// The position of {kind, value} in a built list, -1 when absent.
int FileDlgFindTypeEntry(const std::vector<FileDlgTypeEntry>& entries, uint32_t kind, int32_t value);

}  // namespace files
