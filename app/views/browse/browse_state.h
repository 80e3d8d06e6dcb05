// What browse mode keeps per view beside the ViewInstance: the pending
// record number, the marked records, the held page rows, the repeating
// panels' scroll state, the saved mode word of find mode; and the
// program-wide record-moved flag. The view's current row itself is the
// instance's record state (a record position buffer).
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "rec_pos.h"

namespace browse {

using Row = app::RecPosBuffer;

// The marked records of a view. With markAll 0 the list holds the marked
// records; with 1 every record of the found set is marked except those in
// the list. Capacity grows by five as the stored list did.
struct MarkList {
    uint16_t capacity = 0;
    uint16_t entrySize = 0;
    int32_t markAll = 0;
    int panel = 0;
    std::vector<Row*> entries;   // owned copies
};
inline constexpr uint16_t kMarkGrowth = 5;

// The scroll state of one repeating panel of the body.
struct PanelScrollState {
    HWND bar = nullptr;
    uint16_t counted = 0;     // records counted so far
    uint16_t firstRow = 0;    // first shown row
    uint16_t flags = 0;       // kPanelMore: more records exist beyond the count
    Row* firstRecord = nullptr;
};
inline constexpr uint16_t kPanelMore = 0x1;
inline constexpr int kMaxRepeatingPanels = 10;

struct BrowseState {
    int32_t pendingRecord = -1;   // the current record's number, -1 not counted
    MarkList* marks = nullptr;
    int32_t heldFirst = 0, heldLast = 0;
    PanelScrollState panels[kMaxRepeatingPanels];
    uint16_t savedMode = 0;       // the mode word before find mode
    uint32_t editField = 0;       // the bound field of the field in edit
    int rowPanel = -1;            // the repeating panel (index) holding the current row, -1 none
    uint16_t panelRow = 0;        // that row, 0-based from the panel's first record
    bool closeAfterCommand = false;
};

// The state of a view (made on first use) and its release when the view
// goes (marks and panel records freed).
BrowseState& BrowseOf(const void* view);
void BrowseRelease(const void* view);
// The current view's state, or null without a current view.
BrowseState* CurrentBrowse();

// Set by every navigation that changed the current record; the macro and
// script code read and clear it.
bool& RecordMovedFlag();

// The current view's instance, layout and current row (null when none).
views::ViewInstance* CurrentInstance();
views::LayoutRecord* CurrentLayout();
Row* CurrentRow();
DocumentRecord* CurrentDocument();
// Mode tests of the current view.
bool InFindMode();
bool InPageView();
bool LayoutIsForm();

}  // namespace browse
