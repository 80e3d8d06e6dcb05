// What the sort commands and the key rules need of the view they work on
// and of the neighbouring subsystems: the current view (its document, main
// table, option word, find mode, the found set's sort and its summary order
// keys), the run that re-sorts the found set, the sort dialog of the dialog
// kit, the macro recorder and where the layout shows a field. Installed by
// whoever owns them; the default reads the current view context and
// answers as a program without found sets, sort dialog or summary parts.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_types.h"

struct ExpressionList;

namespace sorts {

// View option: the view shows its records in summary order.
inline constexpr uint32_t kViewSummaryOrder = 0x08;

struct SortView {
    DocumentRecord* doc = nullptr;
    HGLOBAL layout = nullptr;
    uint16_t mainTable = 0;
    bool findMode = false;
    uint32_t options = 0;
    const ExpressionList* foundSetSort = nullptr;      // the order the found set was made in
    const ExpressionList* summaryOrderKeys = nullptr;  // the view's summary order, null for none
};

// Macro step of a sort.
inline constexpr int kMacroStepSort = 18;
// Run flag: re-sort the records of the current found set.
inline constexpr int kRunResortCurrent = 0x0002;
// Template of the sort dialog.
inline constexpr int kSortDialogTemplate = 32714;

class SortServices {
public:
    virtual ~SortServices() = default;

    // The current view; false without one.
    virtual bool CurrentView(SortView* out);
    // Runs find `find` (0xFFFF: the view's current find) with the sort for
    // the current view (the found sets' run, see InstallFindRunner; the sort
    // is copied). 0, 33008, -999 or a status; without found sets nothing
    // runs (-1).
    virtual int FindRunForView(uint16_t find, const ExpressionList* sort, int flags);
    // Runs stored find `find` without a sort for the current view (a find
    // built by a script); 0 on success.
    virtual int RunFind(uint16_t find);
    // Posts a command to the main frame (WM_COMMAND).
    virtual void FrameCommand(int command);
    // The sort dialog on the table's fields with a start value; true with
    // the chosen sort in *sort (the caller frees it). Without the dialog
    // kit's dialog: false.
    virtual bool SortDialog(uint16_t table, const ExpressionList* start, ExpressionList** sort);
    // The macro recorder.
    virtual bool Recording();
    virtual void RecordStep(int kind, const void* value);
    // The summary part of the first layout object that shows the field; 0
    // when none does.
    virtual uint16_t PartShowingField(HGLOBAL /*layout*/, uint32_t /*fieldId*/) { return 0; }
    // The part of a summary field's placement when the placement belongs to
    // the layout; 0 when it belongs to another.
    virtual uint16_t PlacementPart(DocumentRecord*, uint32_t /*fieldId*/, HGLOBAL /*layout*/) { return 0; }
    // Flag 0x4000 on the tables the layout's repeating parts and portals
    // show (flags of `count` tables, table t at t - 1).
    virtual void MarkShownTables(uint16_t* /*flags*/, uint16_t /*count*/) {}
    // The placed instance of a summary field in a part of the current
    // layout (made when missing); 0 when none can be made.
    virtual uint32_t PlacedInstance(DocumentRecord*, uint32_t fieldId, uint16_t part);
};

// The found sets' run of a find with a sort for the current view (find,
// sort, run flags, per-table flags); installed by the program where found
// sets exist.
using FindRunner = int (*)(int find, const ExpressionList* sort, int flags, const uint8_t* perTableFlags);
void InstallFindRunner(FindRunner runner);

SortServices& Services();
// Installs the services (null: the default again).
void InstallServices(SortServices* services);

}  // namespace sorts
