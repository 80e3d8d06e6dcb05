// Save As with the document's tables, asked table by table: where each
// table file goes and whether it goes whole, with its found records only,
// or stays where it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document_records.h"
#include "platform/win_types.h"
#include "save_as.h"

namespace docopen {

// The choices of a table's save dialog (the ids of its radio buttons).
inline constexpr uint16_t kSaveTableCopyAll = 130;
inline constexpr uint16_t kSaveTableCopyFound = 131;
inline constexpr uint16_t kSaveTableKeep = 132;

// What the save dialog of one table answered.
struct TablePlaceAnswer {
    bool chosen = false;  // false: cancelled
    std::string path;
    uint16_t kind = kSaveTableCopyAll;
};

// Runs the save dialog of table tableId of doc, proposing `proposed`.
TablePlaceAnswer AskTablePlace(HWND owner, const DocumentRecord* doc, uint16_t tableId, const std::string& proposed);

using TablePlaceQuestion = std::function<TablePlaceAnswer(uint16_t tableId, const std::string& proposed)>;

// Asks `ask` for each table of doc that has a file of its own (tables of
// one file go together), proposing the table's file name in the folder of
// `target`. A table that would go onto its own file ends the choice (the
// message shown); a name another table of the document has or goes to is
// refused (shown) and asked again. False when cancelled or refused; else
// the places of the tables that move, in *placements.
bool SaveAsChooseTablePlaces(const DocumentRecord* doc, const std::string& target, const TablePlaceQuestion& ask,
                             std::vector<SaveAsPlacement>* placements);

// After a file dialog that chose nothing: a dialog that could not run is
// reported (status -900 with its extended error, message 33104). True when
// it failed, false when the user cancelled.
bool SaveAsDialogFailed();

}  // namespace docopen
