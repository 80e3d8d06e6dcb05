// The one open field list's state and the small questions its handlers ask
// of the document: chosen marks, summaries and their placements on the
// current layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "icon_lists.h"
#include "platform/win_types.h"

struct FieldListRequest;

namespace fieldlist {

inline constexpr uint32_t kMemoType = 4;

// One entry of the placement combo: a whole table (layout 0) or one
// placement of the field on a layout.
struct SummaryPlacement {
    uint32_t layout = 0;
    uint16_t table = 0;
    const void* part = nullptr;
    uint16_t bandPosition = 0;
};

struct FieldListState {
    FieldListRequest* request = nullptr;
    std::vector<SummaryPlacement> placements;  // item data of the combo index it
    bool hasPlacements = false;
    AIconCtrl icons;             // control 105: the chosen fields
    AIconBuddyCombo directions;  // control 106: their direction
};

FieldListState& State();
DocumentRecord* Doc();
LRESULT Send(HWND window, int item, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// A chosen field carries a mark in its field record while the list is open.
bool Marked(uint32_t fieldId);
void SetMark(uint32_t fieldId, bool on);
// A calculated field (or placed instance) whose formula summarises records.
bool IsSummary(uint32_t fieldId);
// The calculated field of a placed instance; other ids as they are.
uint32_t CalculatedOf(uint32_t fieldId);
std::string DisplayName(uint32_t fieldId, uint32_t flags = 0);
// The field references of a part's code, in order (0xAAAAAAAA left out).
std::vector<uint32_t> CodeFields(const uint8_t* code);

// How many times the field is placed on the current layout.
uint32_t PlacementCount(uint32_t fieldId);
bool HasPlacements();
void ClearPlacements(HWND window);
// The entry selected in the placement combo; null without one.
const SummaryPlacement* SelectedPlacement(HWND window);
// The instance of a summary for one placement (found or made).
uint32_t InstanceFor(uint32_t calcField, const SummaryPlacement& placement);

}  // namespace fieldlist
