// The file dialogs' type list: the program's own types, then the admitted
// data-source types in the user's order.
#include "file_type_list.h"

#include <algorithm>
#include <numeric>

#include "driver_interface.h"

namespace files {
namespace {

// Builds the filter text and a parallel entry list for the type combo box, and picks the filter to
// preselect. FileDlgBuildFilterList adds the all-types filter if asked, then the program's own
// items, then the data-source types in VisitOrder that pass FileDlgTypeAllowed and
// PassesRestriction. Each filter is appended together with its entry, so a filter's position leads
// to its entry; that pairing must be kept. Separators become NULs only at the end.
constexpr uint32_t kExportFlags = kDlgPictureExport | kDlgMemoExport;
constexpr uint32_t kQueryHostCode = 350;
constexpr uint32_t kQueryHostPartnerCode = 206;
constexpr uint32_t kReservedUsage = 2;
constexpr uint32_t kPictureLabelBrowse = 0x40;

int32_t FamilyOf(const FileTypeItem& item, const FileDlgListContext& context) {
    // Empty display texts are excluded, or an item without one would match a context text that is
    // empty too.
    if (!item.displayText.empty() && item.displayText == context.documentText) return kFamilyDocument;
    if (!item.displayText.empty() && item.displayText == context.reportText) return kFamilyReport;
    if (!item.displayText.empty() && item.displayText == context.companionText) return kFamilyCompanion;
    return kFamilyOther;
}

bool HasCode(const FileDlgListContext& context, uint32_t code) {
    return std::any_of(context.types.begin(), context.types.end(), [&](const FileDlgTypeFacts& t) { return t.code == code; });
}

// The restricted list (0x400) keeps out the types a plain file pick cannot use.
bool PassesRestriction(uint32_t flags, const FileDlgListContext& context, const FileDlgTypeFacts& type) {
    if (!(flags & kDlgRestrictedTypes)) return true;
    // This type passes without the tests below, provided its partner code is in the type table.
    if (type.code == kQueryHostCode && HasCode(context, kQueryHostPartnerCode)) return true;
    return type.usage != kReservedUsage && type.code != kTypeCodeSavedQuery && type.browse != kPictureLabelBrowse;
}

const std::string& FilterOf(uint32_t flags, const FileDlgTypeFacts& type) {
    return (flags & kDlgMemoExport) && !type.memoFilter.empty() ? type.memoFilter : type.filter;
}

// Types in the user's order: by position, hidden ones left out.
std::vector<int> VisitOrder(const FileDlgListContext& context) {
    std::vector<int> indexes(context.types.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    // An order of another length cannot be matched to the types, so table order is used and
    // nothing is hidden.
    if (context.order.size() != context.types.size()) return indexes;
    std::erase_if(indexes, [&](int i) { return context.order[i] < 0; });
    // With order {2, -1, 0} type 1 is dropped and the visit goes 2, 0. Equal positions keep table
    // order.
    std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) { return context.order[a] < context.order[b]; });
    return indexes;
}

}  // namespace

bool FileDlgTypeAllowed(uint32_t flags, const FileDlgListContext& context, int index, int locationType) {
    if (index < 0 || static_cast<size_t>(index) >= context.types.size()) return false;
    const FileDlgTypeFacts& type = context.types[index];
    // The type's usage and the dialog flags share bit positions; one common bit is enough.
    if (!(type.usage & flags)) return false;
    const bool exporting = (flags & kExportFlags) != 0;
    if (type.code == kTypeCodeSavedQuery) {
        if (index == locationType) return false;
        // The constant has two bits, and either one admits the saved query to an export.
        if (exporting && !(flags & kDlgQueryFileInExport)) return false;
    }
    if (exporting && type.exportExcluded) return false;
    if ((flags & kDlgMemoExport) && !type.memoFields) return false;
    if ((flags & kDlgPictureExport) && !type.pictureFields) return false;
    return true;
}

FileDlgTypeList FileDlgBuildFilterList(uint32_t flags, const std::vector<FileTypeItem>& items,
                                       const FileDlgListContext& context) {
    FileDlgTypeList list;
    std::string text;
    if (flags & kDlgAllTypesFirst) {
        text += context.allTypesFilter;
        list.entries.push_back({kTypeByExtension, 0, 0});
    }
    int defaultItem = -1;
    // An item with an empty description ends the list; items after it are ignored.
    for (size_t i = 0; i < items.size() && !items[i].description.empty(); ++i) {
        text += items[i].description;
        list.entries.push_back({kTypeFileEntry, static_cast<int32_t>(i), FamilyOf(items[i], context)});
        // The size after the push is the 1-based filter position: behind the all-types filter the
        // first item is 2.
        if (items[i].isDefault == 1) defaultItem = static_cast<int>(list.entries.size());
    }
    const bool preferDataSource = items.empty() || items.front().description.empty() || (flags & kDlgPreferredTypeFirst);
    int defaultType = -1, preselected = -1;
    for (int index : VisitOrder(context)) {
        const FileDlgTypeFacts& type = context.types[index];
        if (type.code == kTypeCodeScratch || !FileDlgTypeAllowed(flags, context, index, context.preselectType)) continue;
        if (!PassesRestriction(flags, context, type)) continue;
        const std::string& filter = FilterOf(flags, type);
        // A filter needs both separators: "Text|*.txt|" has two and is taken, "Text|*.txt" has one
        // and is skipped, as it would shift the label and pattern pairs after it.
        if (std::count(filter.begin(), filter.end(), '|') < 2) continue;
        text += filter;
        list.entries.push_back({type.code == kTypeCodeSavedQuery ? kTypeQueryFile : kTypeDataSource, index, 0});
        const int position = static_cast<int>(list.entries.size());
        if (preferDataSource && type.code == context.preferredCode) defaultType = position;
        if (index == context.preselectType) preselected = position;
    }
    // The location's own type wins, then the preferred type, then the default item, then the first
    // filter after the all-types one.
    if (preselected > 0) list.preselect = preselected;
    else if (defaultType > 0) list.preselect = defaultType;
    else if (defaultItem > 0) list.preselect = defaultItem;
    else list.preselect = (flags & kDlgAllTypesFirst) ? 2 : 1;
    // Each description ends with its separator; the dialog reads NULs.
    if (!text.empty()) {
        // The last character is taken as the separator, so every occurrence of it is replaced:
        // "Text|*.txt|" becomes two NUL-ended strings and typeCount 2. The string's own terminator
        // supplies the extra NUL that ends the list.
        const char separator = text.back();
        for (char& c : text)
            if (c == separator) {
                c = '\0';
                ++list.typeCount;
            }
    }
    list.filter = std::move(text);
    return list;
}

// The first match counts and value2 is not compared. The result is 0-based, while preselect is
// 1-based.
int FileDlgFindTypeEntry(const std::vector<FileDlgTypeEntry>& entries, uint32_t kind, int32_t value) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == kind && entries[i].value == value) return static_cast<int>(i);
    return -1;
}

}  // namespace files
