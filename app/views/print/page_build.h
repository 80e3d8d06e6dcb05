// The pages of a list view (report, labels, form letter, envelope), built
// once for the screen and the printer alike: each page is laid out from
// where the page before it ended (its first record, the part of that record
// already shown, the label copies of it already placed) by flowing records
// through the body with the summary bands their groups show, and kept in
// the view's page table. Page view, browse and printing all read the same
// pages. The pages' starts can spill to a temporary file so a found set of
// any size can be paged through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/view_records.h"
#include "pane/shared_drawing.h"
#include "pane/view_paint.h"
#include "print_bands.h"
#include "print_flow.h"

namespace app {
struct RecPosBufferData;
}  // namespace app

namespace views {

// The pages a found set fills at most (page numbers are 16-bit).
inline constexpr uint16_t kMaxBuiltPages = 0xFFFE;

// Builds page `page` of the current view (and the pages before it that are
// not built yet, in order) and returns its list; null when the page does
// not exist (0, or past the found set's last page). With `rebuild` a built
// page is laid out again; with `keep` its records stay in memory until
// released (the shown rows), else until the next page is built.
PageRowList* ViewBuildPage(uint16_t page, bool rebuild, bool keep);
// The page's list without building (null when not built) and, with `free`,
// its records and entries released (its start stays: it is laid out again
// on the next build).
PageRowList* ViewReleaseRowEntry(uint16_t page, bool free);
// The entry of a record on a built page: its index in the page's list, or
// -1 when the record is not on the page.
int PageEntryForRecord(uint16_t page, const app::RecPosBufferData* record);
// The place of a record on a built page: its page entry's rectangle (the
// first piece's when it continues), the page row in `row`; false when the
// record is not on the page. Forms: the body on page `row->row`.
bool ViewLocateRecordRow(RowPos* row, LRect* extent, const app::RecPosBufferData* record);

// Lays one record of the body out from `start` (its top, layout units,
// the page's top-left at (0, 0) of its room) for a band mask: where it ends
// (its bottom, and the page row it ends on when it goes past the room).
struct PageFlowEnd {
    uint16_t row = 1;
    int32_t bottom = 0;
};
PageFlowEnd PageFlowRecord(const RowPos& start, const app::RecPosBufferData* record, uint32_t bandMask);
// Where the record flowed last started (kept by the page builder).
RowPos PageFlowState();

// Where repeat column `column` (0-based) of a page lies from the first.
int32_t PageColumnOffset(const LayoutRecord& layout, int column);
// A copy of the current view's row moved to its found set's first record
// (null when there is none); the caller frees it.
app::RecPosBufferData* PageFirstRecordRow();

// ---- Pages of one print job that do not come from the found set -----------------------------
// The current record alone, or the blank record (no record: the fields
// show their names), flowed over pages as the found set's would be.
struct TransientPages {
    std::vector<std::unique_ptr<PageRowList>> pages;
};
TransientPages ViewBuildSingleRecordPages(const app::RecPosBufferData* record, bool blank);

// Lets the core and browse mode build and free the pages through the
// functions above (once, at start-up).
void InstallPageBuilder();

// ---- The row-cache spill ---------------------------------------------------------------------
// The spill file of the current view's page table: made once, exclusively,
// in the temporary folder with the prefix "PARR", readable by the user
// only, removed with the table. False when it cannot be made.
bool RowCacheTempFile();
// Writes the starts of pages first..last held in memory to the spill file
// (each at page x entry size) and frees them; false (nothing freed) when
// the file cannot be written.
bool RowCacheSpill(uint16_t first, uint16_t last);
// Reads the starts of pages first..last back; false when the file cannot
// be read (the pages are then laid out again from the page before).
bool RowCacheLoad(uint16_t first, uint16_t last);
// How many page starts stay in memory before the older ones spill (tests
// make it small); returns the old limit.
int RowCacheSetMemoryLimit(int starts);

}  // namespace views
