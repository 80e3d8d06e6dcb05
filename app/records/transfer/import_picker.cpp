/*
 * Lets the user pick a data file and turns the choice into a location and format options for an
 * import. ImportPickSource runs the steps in order: file dialog, type from the chosen filter entry
 * or the file's extension, location, proposed text format, layout dialog. Each step needs the one
 * before it, since the type decides whether a layout is asked for at all. Results are gathered in
 * local copies, so a cancel at any step leaves the caller's location and options as they were.
 */
#include "import_picker.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "delimited_open.h"
#include "dialog_runners.h"
#include "driver_interface.h"
#include "error_report.h"
#include "file_pickers.h"
#include "file_type_list.h"
#include "message_box.h"
#include "name_rules.h"
#include "open_dialog.h"
#include "platform/win_commdlg.h"
#include "platform/win_types.h"
#include "str_helpers.h"
#include "text_file_layout.h"
#include "text_file_layout_dialogs.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace transfer {
namespace {

// A location whose type has no row counts as kind 0.
uint32_t TextKindOf(const TransferLocation& where) {
    const DataSourceTypeRecord* type = TypeRow(where.tableSpec.typeIndex);
    return type ? type->textFileKind : 0;
}

// Works on a copy of the three settings, so a cancelled dialog changes nothing in `format`.
bool AskDelimiter(FormatOptions* format) {
    files::DelimitedTextOptions options;
    options.delimiter = static_cast<char>(format->separator);
    options.firstOption = format->textWord1;
    options.secondOption = format->textWord2;
    if (files::FileDelimiterDialog(&options) != 1) return false;
    // The cast back to an unsigned byte keeps a separator above 127 from turning negative where
    // char is signed.
    format->separator = static_cast<uint8_t>(options.delimiter);
    format->textWord1 = options.firstOption;
    format->textWord2 = options.secondOption;
    return true;
}

bool AskFixedLayout(const char* path, FormatOptions* format) {
    files::FixedLengthLayout layout;
    layout.firstOption = format->fixedOem;
    layout.path = path;
    if (files::FileFixedLayoutDialog(&layout, true) != 1) return false;
    // The layout the dialog made replaces any the options held.
    files::FileFreeFixedFieldInfo(format->fixedFields);
    // The entries are taken over by pointer, not copied: from here `format` holds them, and they
    // are released through FileFreeFixedFieldInfo.
    format->fixedFields = layout.entries;
    format->fixedCount = layout.count;
    format->fixedOem = layout.firstOption;
    format->fixedFromFirstLine = layout.namesFromFirstLine;
    return true;
}

// The pattern list of the n-th pair (0-based) of a filter list.
std::string FilterPatterns(const std::string& filter, size_t n) {
    // The list alternates names and patterns, each ended by a null, so pair n's patterns follow
    // 2n+1 nulls. With "A", "*.a", "B", "*.c" and n = 1, three nulls are skipped and "*.c" is
    // returned.
    size_t at = 0;
    for (size_t skip = 0; skip < 2 * n + 1 && at < filter.size(); ++skip) at = filter.find('\0', at) + 1;
    if (at == 0 || at >= filter.size()) return {};
    return filter.substr(at, filter.find('\0', at) - at);
}

}  // namespace

// The extension may overrule the filter entry. -1 means the entry has no type.
int ImportTypeOfChoice(const std::string& filter, const std::vector<int>& typeOfEntry, size_t entry,
                       const char* path) {
    if (entry >= typeOfEntry.size()) return -1;
    const int chosen = typeOfEntry[entry];
    const app::EngineLink& link = app::Engine();
    const int byName = files::FileTypeIndexByExtension(path, link.typeCount, link.types, nullptr, 0);
    // The lookup counts from 1, with 0 or less for no match, while `chosen` counts from 0. With
    // chosen 4, a result of 5 is the same type; 8 gives type 7, unless entry's own patterns list
    // the extension.
    if (byName <= 0 || byName - 1 == chosen) return chosen;
    // A name the chosen type also takes stays with it.
    const std::string extension = app::UtilFileExtensionText(path);
    const std::string patterns = FilterPatterns(filter, entry);
    if (!extension.empty() && files::StrListHasItem(patterns.c_str(), ("*." + extension).c_str())) return chosen;
    return byName - 1;
}

bool ImportLocationFor(int typeIndex, const char* path, TransferLocation* where) {
    const DataSourceTypeRecord* type = TypeRow(typeIndex);
    // A path that would not fit with its terminator is refused rather than cut short, and `where`
    // stays untouched.
    if (!type || !path || !path[0] || std::strlen(path) >= sizeof where->tableSpec.name) return false;
    *where = TransferLocation{};
    std::snprintf(where->tableSpec.name, sizeof where->tableSpec.name, "%s", path);
    where->tableSpec.typeIndex = typeIndex;
    where->typeCode = type->typeCode;
    return true;
}

// Fills in only the starting values the delimiter dialog will show; other kinds keep their
// options.
void ImportProposedFormat(const TransferLocation& where, FormatOptions* format) {
    if (TextKindOf(where) != kTextDelimited) return;
    const docopen::DelimitedChoice choice = docopen::ProposedDelimitedChoice(where.tableSpec.name);
    format->separator = static_cast<uint8_t>(choice.separator);
    format->textWord1 = choice.oem ? 1 : 0;
    format->textWord2 = choice.namesLine ? 1 : 0;
}

// Kinds without a text layout succeed at once, with no dialog.
bool ImportAskTextLayout(const TransferLocation& where, FormatOptions* format) {
    switch (TextKindOf(where)) {
        case kTextDelimited: return AskDelimiter(format);
        case kTextFixedLength: return AskFixedLayout(where.tableSpec.name, format);
        default: return true;
    }
}

bool ImportPickSource(TransferLocation* where, FormatOptions* format) {
    // The data-source types only; the table is opened later, as the layout
    // the user gives says, so the dialog only names the file.
    std::vector<int> typeOfEntry;
    std::string filter = docopen::DataSourceFilter(&typeOfEntry);
    if (typeOfEntry.empty()) return false;
    // Windows reads the filter up to two nulls in a row; c_str() supplies the second.
    filter += '\0';
    std::vector<files::FileDlgTypeEntry> entries;
    // Kept in the order of the filter's pairs, so one index serves both lists.
    for (const int type : typeOfEntry) entries.push_back({files::kTypeDataSource, type, 0});
    char file[MAX_PATH + 1] = {};
    const std::string title = app::UtilLoadText(IDS_OPEN_TITLE);
    OPENFILENAMEA ofn = DlgFileRequest(app::AppGetOwnerWindow(), filter.c_str(), file, sizeof file, title.c_str(),
                                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    ofn.nFilterIndex = 1;
    // A name keeps the extension it was given: its type goes by it when the
    // chosen entry does not take it.
    if (!docopen::RunFilePicker(ofn, IDD_FDLG_GENERAL, files::kDlgAcceptAnyExtension, false, nullptr,
                                std::move(entries)))
        return false;
    // The dialog counts filter entries from 1, hence the `chosen - 1` below.
    const DWORD chosen = ofn.nFilterIndex;
    if (chosen < 1) return false;
    TransferLocation picked;
    if (!ImportLocationFor(ImportTypeOfChoice(filter, typeOfEntry, chosen - 1, file), file, &picked)) return false;
    FormatOptions asked;
    ImportProposedFormat(picked, &asked);
    if (!ImportAskTextLayout(picked, &asked)) return false;
    *where = picked;
    // The old column list is freed only once nothing can cancel any more, and before the
    // assignment overwrites the pointer to it. The caller's options then hold the new list.
    files::FileFreeFixedFieldInfo(format->fixedFields);
    *format = asked;
    return true;
}

}  // namespace transfer
