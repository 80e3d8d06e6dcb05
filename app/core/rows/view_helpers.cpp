/*
 * These helpers work on whichever view is current: they convert units, count and number records,
 * keep scroll bars and the row cache in step, and move the view between modes. Counts are cached
 * in the table and found set, with -1 for unknown, and a caller must ask explicitly before a slow
 * count is run. Leaving a record goes through ViewLeaveRecord to ViewEndRecordState, which commits
 * first and then frees the view's buffers. ViewSwitchMode uses the same path before it enters
 * design, and ViewPrepareBrowse to build the browse state again. All of them read CurrentView(),
 * so the right view must be made current beforehand.
 */
#include "view_helpers.h"

#include <algorithm>
#include <cstring>

#include "app_state.h"
#include "neighbours.h"
#include "platform/win_gdi.h"
#include "platform/win_menus.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "rec_navigation.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_modes.h"
#include "window_title.h"

namespace app {

namespace {

constexpr uint32_t kOptionNumbering = 0x10;       // record numbering kept
// A view with this bit enters design without kModeData added and merely loses bit 0x80;
// ChooseRestoreMode tests the same bit to pick plain design.
constexpr uint32_t kOptionOnlyClear80 = 0x40;
constexpr uint32_t kOptionPropboxWasOpen = 0x1000;
constexpr uint32_t kLayoutRepeating = 0x0010;     // layout flags
constexpr uint32_t kLayoutListKinds = 0x0060;
constexpr uint32_t kLayoutColumns = 0x0040;
constexpr int32_t kDesignPanelsExtra = 4480;
constexpr int kCancelled = -999;

ViewsServices* Views() { return Neighbour().views; }
RecordsServices* Records() { return Neighbour().records; }

uint32_t LayoutKind() {
    const void* layout = CurrentView().layout;
    return layout ? Views()->LayoutKindWord(layout) : 0;
}

uint32_t LayoutFlagsNow() {
    const void* layout = CurrentView().layout;
    return layout ? Views()->LayoutFlags(layout) : 0;
}

bool GroupedOutsideFind(uint32_t options, uint32_t mode) {
    return (options & kOptionGrouped) && !(mode & kModeFind);
}

// The found set's own table comes first, and 0 falls back to the current main table. Table numbers
// start at 1, so number 3 is tables[2]; a number beyond the count gives null.
TableRecord* MainTableRecord(const FoundSetData* found) {
    DocumentRecord* doc = CurrentView().document;
    uint16_t table = found ? Records()->FoundSetTable(found) : 0;
    if (table == 0) table = CurrentMainTable();
    if (!doc || table == 0 || table > doc->tableCount) return nullptr;
    return doc->tables[table - 1];
}

// The view's reference DC is borrowed and must not be released; only a DC obtained here is given
// back. A failed query counts as 96 dpi, so callers can divide by the result.
int ScreenDpi(int axis = LOGPIXELSY) {
    HDC dc = CurrentView().referenceDC ? CurrentView().referenceDC : GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, axis) : 0;
    if (dc && dc != CurrentView().referenceDC) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// Layout units (1/16 twip) one device pixel covers at the view's scale
// (16 layout units a twip at 100 %), as the pane measures its window.
int32_t LayoutUnitsPerPixel(int axis) {
    const void* view = CurrentView().view;
    const int scale = view ? Views()->ViewScale(view) : 16;
    // At 96 dpi and scale 16 this is 1440 * 16 / 96 = 240; at scale 32 it is 480. The floor of 1
    // keeps a small scale from giving 0.
    return std::max<int32_t>(1, 1440 * (scale > 0 ? scale : 16) / ScreenDpi(axis));
}

void HideBars(HWND window) {
    ShowScrollBar(window, SB_HORZ, FALSE);
    ShowScrollBar(window, SB_VERT, FALSE);
}

}  // namespace

// Converts a device length, rounding halves away from zero. At 96 dpi and scale 16, a length of
// 100 gives 100 * 1440 * 16 / 1536 = 1500. The products are 64-bit so that long lengths don't
// overflow before the division.
int16_t ViewDevToLog(int length) {
    const void* view = CurrentView().view;
    const int scale = view ? Views()->ViewScale(view) : 16;
    const int64_t denominator = static_cast<int64_t>(ScreenDpi()) * (scale > 0 ? scale : 16);
    const int64_t numerator = static_cast<int64_t>(length) * 1440 * 16;
    const int64_t rounded = (numerator + (numerator >= 0 ? denominator / 2 : -denominator / 2)) / denominator;
    return static_cast<int16_t>(rounded);
}

bool ViewHasDropList() {
    const void* view = CurrentView().view;
    return view && Views()->ViewDropListAttached(view);
}

// Returns 1 only when the count is known; otherwise *count is -1. The count is cached in the table
// record, so the engine is asked once and later calls read the cache.
int ViewGetTableCount(int32_t* count, bool ask) {
    if (count) *count = -1;
    const void* view = CurrentView().view;
    TableRecord* table = MainTableRecord(view ? Views()->ViewFoundSet(view) : nullptr);
    if (!table || !count) return 0;
    // The engine is asked only if the count is unknown, the caller agreed to wait and the table is
    // open.
    if (table->recordCount == -1 && ask && TableIsOpen(table)) {
        DialogKitServices* dialogs = Neighbour().dialogs;
        dialogs->DlgProgressOpen(1);
        dialogs->DlgProgressSetPhase(1, kPhaseTableCount);
        int32_t records = -1;
        // A failed count is stored as -1, so the next call with ask tries again.
        if (XRecordCount(table->engineTable, reinterpret_cast<SlotWord>(&records), 0) != 0) records = -1;
        table->recordCount = records;
        dialogs->DlgProgressClose();
    }
    *count = table->recordCount;
    return *count != -1 ? 1 : 0;
}

// Tries the found set's cached count, then the engine, then a move to the last record, and uses
// the table's count where the found set has no find index. Without ask it may return 1 with *count
// still -1, so callers must look at the count as well as the result.
int ViewGetFoundCount(int32_t* count, bool ask) {
    if (!count) return 0;
    *count = -1;
    void* view = CurrentView().view;
    if (!view) return 0;
    RecordsServices* records = Records();
    FoundSetData* found = Views()->ViewFoundSet(view);
    TableRecord* table = MainTableRecord(found);
    const int32_t cached = table ? table->recordCount : -1;
    int32_t value = -1;
    if (found) {
        value = records->FoundSetCount(found);
        if (value != -1) {
            // A found set cannot hold more records than its table: with 100 cached and 103 found,
            // the table's count is raised to 103.
            if (table && cached != -1 && cached < value) table->recordCount = value;
            // A flagged find result is returned as it stands, without the subtraction made at the
            // end.
            if (records->FoundSetFindIndex(found) && records->FoundSetFindResultFlagged(found)) {
                *count = value;
                return 1;
            }
        } else if (records->FoundSetFindIndex(found) || cached == -1) {
            if (!ask) return 1;
            // If the list is already complete, no count is run and the value stays -1.
            if (!records->FoundSetListComplete(found)) {
                int32_t counted = -1;
                const int status = records->FndExecCount(records->FoundSetEngineFind(found), &counted);
                if (status == 0) {
                    records->FoundSetSetCount(found, counted);
                    value = counted;
                } else if (status == kCancelled) {
                    // The user's cancel ends the attempt here; the slower move to the last record
                    // is not tried, and *count stays -1.
                    return 0;
                } else if (RecPosBuffer* scratch = RecPosAlloc(0)) {
                    // Reaching the last record teaches the found set its count.
                    records->RecMoveLastForBody(scratch);
                    RecPosFree(scratch);
                    value = records->FoundSetCount(found);
                    if (value == -1) return 0;
                }
            }
        } else {
            // With no find index and a known table count, the found set is taken to have as many
            // records as the table.
            value = cached;
        }
    } else {
        value = cached;
        if (value == -1) ViewGetTableCount(&value, ask);
    }
    if (value != -1) {
        // The data state's count word is taken off and the result held at 0: 120 with a word of 3
        // gives 117, and 2 with 3 gives 0.
        const int32_t lowered = value - Records()->DataStateCountWord(view);
        value = lowered < 0 ? 0 : lowered;
    }
    *count = value;
    return value != -1 ? 1 : 0;
}

// Without ask only the status panes are refreshed. With ask both counts are fetched first, so the
// panes are drawn from fresh values.
void ViewRefreshRecordCounts(bool ask) {
    ViewsServices* views = Views();
    if (ask) {
        DialogKitServices* dialogs = Neighbour().dialogs;
        dialogs->DlgProgressOpen(1);
        dialogs->DlgProgressSetPhase(1, kPhaseRecount);
        int32_t found = -1, total = -1;
        // The table is counted first because ViewGetFoundCount reads its cached count. It may open
        // a progress display inside this one, so each open needs its own close.
        ViewGetTableCount(&total, true);
        ViewGetFoundCount(&found, true);
        dialogs->DlgProgressClose();
        // A worksheet gets the found count even when it is -1, meaning unknown.
        if (LayoutKind() & kLayoutWorksheet) Neighbour().grids->GridSetRecordCount(CurrentView().window, found);
    }
    views->StatusRefreshPane(kPaneCounts);
    views->StatusRefreshPane(kPaneTableCount);
}

// In a list, the number is worked out from the distance between the current row and the first
// visible one; elsewhere the stored number is returned. The answer is 0 before the view is
// prepared and for grouped lists outside find.
int32_t ViewGetRecordNumber() {
    void* view = CurrentView().view;
    if (!view) return 0;
    ViewsServices* views = Views();
    const uint32_t options = views->ViewOptionWord(view);
    const uint32_t mode = views->ViewModeWord(view);
    const uint32_t kind = LayoutFlagsNow();
    if (!(options & kOptionNumbering)) return 0;
    const bool list = (kind & kLayoutListKinds) != 0;
    if (list && GroupedOutsideFind(options, mode)) return 0;
    if (!list || views->ViewRecordNumberSuspended(view)) return views->ViewRecordNumber(view);
    const RecPosBuffer* current = views->ViewRowBuffer(view);
    const RecPosBuffer* first = views->ViewFirstVisibleRowBuffer(view);
    if (!current || !first) return views->ViewRecordNumber(view);
    // A difference of -1 is treated as no usable answer, and the stored number is returned
    // instead.
    const int difference = RowCompareMain(current, first);
    if (difference == -1) return views->ViewRecordNumber(view);
    int32_t perPage = views->ViewRowsPerPage(view);
    // A page with columns holds the rows once for each column, and the stored column count is one
    // less than the number of columns.
    if (kind & kLayoutColumns) perPage *= views->LayoutColumnCount(CurrentView().layout) + 1;
    // With 10 rows a page, a first visible row of 3 and a difference of 4, the number is 4 + 10 *
    // 2 + 1 = 25.
    const int32_t number = difference + perPage * (views->ViewFirstVisibleRow(view) - 1) + 1;
    // Stored so that the fallbacks above return the latest computed number.
    views->ViewSetRecordNumber(view, number);
    return number;
}

// Gives the client area in layout units, or an empty rectangle without a window. At 96 dpi and
// scale 16, a client of 800 by 600 pixels becomes 192000 by 144000.
void ViewGetClientRect(RECT* rectangle) {
    if (!rectangle) return;
    *rectangle = RECT{};
    const CurrentViewContext& ctx = CurrentView();
    if (!ctx.window) return;
    RECT client{};
    GetClientRect(ctx.window, &client);
    const int32_t across = LayoutUnitsPerPixel(LOGPIXELSX), down = LayoutUnitsPerPixel(LOGPIXELSY);
    *rectangle = RECT{client.left * across, client.top * down, client.right * across, client.bottom * down};
    if (!ctx.view || !ctx.layout) return;
    ViewsServices* views = Views();
    const uint32_t mode = views->ViewModeWord(ctx.view);
    // A fixed header and footer take space from the scrolling area, but only in data mode and not
    // while records are grouped outside find.
    if ((mode & kModeData) && (LayoutFlagsNow() & kLayoutFixedHeader) &&
        !GroupedOutsideFind(views->ViewOptionWord(ctx.view), mode)) {
        rectangle->top += views->LayoutHeaderHeight(ctx.layout);
        rectangle->bottom -= views->LayoutFooterHeight(ctx.layout);
    }
}

// Returns 1 if either scroll range differs from what the window had, and 0 if nothing changed,
// something is missing or the layout is a grid outside preview.
int ViewUpdateScrollBars(bool redraw) {
    const CurrentViewContext& ctx = CurrentView();
    if (!ctx.window || !ctx.view || !ctx.layout) return 0;
    ViewsServices* views = Views();
    const uint32_t mode = views->ViewModeWord(ctx.view);
    if (LayoutIsGrid(LayoutKind()) && !(mode & kModePreview)) {
        HideBars(ctx.window);
        return 0;
    }
    const bool panels = views->LayoutHasRepeatingPanels(ctx.layout);
    const SIZE layoutSize = views->LayoutSize(ctx.layout);
    int32_t width = layoutSize.cx, height = layoutSize.cy;
    if ((mode & kModeDesign) && panels) {
        height += kDesignPanelsExtra;
    } else if (!(mode & kModeData) && (LayoutFlagsNow() & kLayoutListKinds)) {
        height *= views->LayoutColumnCount(ctx.layout) + 1;
    }
    int changed = 0;
    RECT client{};
    ViewGetClientRect(&client);
    // Showing a bar narrows the client area: repeat until it holds still.
    for (int round = 0; round < 3; ++round) {
        int32_t visibleHeight = client.bottom - client.top;
        if ((mode & kModeData) && !panels) {
            const int32_t rows = views->ViewRowsPerPage(ctx.view);
            // With several rows on a page, each has only its share of the window: 144000 over 4
            // rows leaves 36000 to compare with the layout height.
            if (rows > 1) visibleHeight /= rows;
        }
        // The range is what does not fit, in scroll units; 0 means everything fits and the bar is
        // hidden below.
        const int32_t rangeX = ScrollUnits(std::max<int32_t>(0, width - (client.right - client.left)));
        const int32_t rangeY = ScrollUnits(std::max<int32_t>(0, height - visibleHeight));
        int oldMin = 0, oldX = 0, oldY = 0;
        GetScrollRange(ctx.window, SB_HORZ, &oldMin, &oldX);
        GetScrollRange(ctx.window, SB_VERT, &oldMin, &oldY);
        if (oldX != rangeX || oldY != rangeY) changed = 1;
        SetScrollRange(ctx.window, SB_HORZ, 0, rangeX, redraw);
        SetScrollRange(ctx.window, SB_VERT, 0, rangeY, redraw);
        ShowScrollBar(ctx.window, SB_HORZ, rangeX > 0);
        ShowScrollBar(ctx.window, SB_VERT, rangeY > 0);
        POINT origin = views->ViewScrollOrigin(ctx.view);
        const POINT before = origin;
        // An axis that no longer scrolls must go back to 0, or the layout would stay shifted with
        // no bar to bring it back.
        if (rangeX == 0) origin.x = 0;
        if (rangeY == 0) origin.y = 0;
        if (origin.x != before.x || origin.y != before.y) views->ViewSetScrollOrigin(ctx.view, origin);
        RECT again{};
        ViewGetClientRect(&again);
        const bool same = std::memcmp(&again, &client, sizeof client) == 0;
        client = again;
        // Stops once the client area is the same before and after; the limit of three rounds ends
        // a case where the bars keep changing it.
        if (same) break;
    }
    views->ViewSetScrollExtent(ctx.view, ViewScrollExtent{0, width, 0, height});
    return changed;
}

// A null origin means 0,0. Only an axis that moved has its bar updated, but the find combo is
// refreshed on each call that has a view.
void ViewSetScrollPos(const POINT* origin, bool redraw) {
    const CurrentViewContext& ctx = CurrentView();
    if (!ctx.view) return;
    ViewsServices* views = Views();
    const POINT wanted = origin ? *origin : POINT{0, 0};
    const POINT now = views->ViewScrollOrigin(ctx.view);
    if (wanted.x != now.x || wanted.y != now.y) views->ViewSetScrollOrigin(ctx.view, wanted);
    if (ctx.window) {
        if (wanted.x != now.x) SetScrollPos(ctx.window, SB_HORZ, ScrollUnits(wanted.x), redraw);
        if (wanted.y != now.y) SetScrollPos(ctx.window, SB_VERT, ScrollUnits(wanted.y), redraw);
    }
    Records()->FrameRefreshFindCombo();
}

// Returns the cache entry of a row, numbered from 1, moving the cached window if needed. The
// pointer leads into the cache itself, so a later call that grows or moves the window can make it
// invalid.
uint8_t* ViewGetRowCacheEntry(int32_t row) {
    void* view = CurrentView().view;
    if (!view || row < 1) return nullptr;
    ViewsServices* views = Views();
    ViewRowCache* cache = views->ViewGetRowCache(view);
    if (!cache) return nullptr;
    auto entry = [&]() -> uint8_t* {
        // A firstRow of 0 means the window never moved and starts at row 1. With firstRow 8 and an
        // entry size of 40, row 12 lies at offset 160.
        const int32_t start = cache->firstRow ? cache->firstRow : 1;
        if (!cache->entries || row < start || row >= start + cache->count) return nullptr;
        return cache->entries + static_cast<size_t>(row - start) * cache->entrySize;
    };
    if (uint8_t* e = entry()) return e;
    const int32_t start = cache->firstRow ? cache->firstRow : 1;
    if (cache->firstRow == 0 && row >= start) {
        // Rows are cached from the start while the window never moved.
        while (row >= start + cache->count && views->ViewGrowRowCache(view, 3)) {
        }
        if (uint8_t* e = entry()) return e;
        views->ViewRowCacheWriteBack(view);
        // The moved window keeps an overlap of five rows: rows 1 to 20 are followed by a window
        // starting at 16. The write-back above must come first, because the read refills the
        // entries.
        cache->firstRow = std::max<int32_t>(1, start + cache->count - 5);
        views->ViewRowCacheRead(view, cache->firstRow);
        if (uint8_t* e = entry()) return e;
    }
    views->ViewRowCacheWriteBack(view);
    // A row outside the window is read with five rows before it, so row 100 starts the window at
    // 95 and row 3 starts it at 1.
    cache->firstRow = std::max<int32_t>(1, row - 5);
    views->ViewRowCacheRead(view, cache->firstRow);
    return entry();
}

void ViewFreeRowCache(bool repaint) {
    void* view = CurrentView().view;
    if (!view) return;
    ViewsServices* views = Views();
    if (!(views->ViewModeWord(view) & kModeData) || !views->ViewGetRowCache(view)) return;
    // Repainting comes before the cache is freed, while its rows are still there.
    if (repaint) views->ViewRepaintRows(view);
    views->ViewRowCacheFree(view);
}

// Commits the current record and, if that succeeds, drops what the view holds for it. Returns 0 if
// the commit is refused, with the row buffers still in place so the user can go on editing, and 1
// if there is no view.
int ViewEndRecordState() {
    const CurrentViewContext& ctx = CurrentView();
    void* view = ctx.view;
    if (!view) return 1;
    ViewsServices* views = Views();
    views->StatusRefreshPane(kPaneRecord);
    int result = 1;
    if (LayoutIsGrid(LayoutKind())) {
        result = Neighbour().grids->GridCommit(ctx.window, kCommitLeave) ? 1 : 0;
    } else {
        ViewFreeRowCache(false);
        result = RecCommitCurrent(1, kCommitLeave) ? 1 : 0;
        views->FrameShowFindToolBar(views->ViewModeWord(view));
    }
    if (!result) return 0;
    RecPosFree(views->ViewSavedRow(view));
    // Each pointer is cleared after its buffer is freed, so that a later RecPosFree on the same
    // view does not free it twice.
    views->ViewSetSavedRow(view, nullptr);
    RecPosFree(views->ViewRowBuffer(view));
    views->ViewSetRowBuffer(view, nullptr);
    views->ViewFreePanelRows(view);
    views->ViewFreePageBlock(view);
    views->ViewFreePageCache(view);
    // From here ViewGetRecordNumber answers 0 until ViewPrepareBrowse sets the bit again.
    views->ViewSetOptionWord(view, views->ViewOptionWord(view) & ~kOptionNumbering);
    views->ViewSetScrollOrigin(view, POINT{0, 0});
    return 1;
}

// With kCommitSave the record is saved and the view stays on it; any other mode ends the record
// state. The result is nonzero when the record could be left, and also when there is no view.
int ViewLeaveRecord(int mode, int flag, int /*how*/) {
    const CurrentViewContext& ctx = CurrentView();
    void* view = ctx.view;
    if (!view) return 1;
    ViewsServices* views = Views();
    const bool grid = LayoutIsGrid(LayoutKind());
    const uint32_t viewMode = views->ViewModeWord(view);
    // Tab order editing is closed before the commit, except on a worksheet; its undo goes with it.
    if ((viewMode & kModeTabOrder) && !(LayoutKind() & kLayoutWorksheet)) {
        views->ViewEndTabOrder(view);
        views->ViewSetModeWord(view, viewMode & ~kModeTabOrder);
        views->ViewClearUndo(view);
    }
    if (mode == kCommitSave)
        return grid ? Neighbour().grids->GridCommit(ctx.window, kCommitSave) : RecCommitCurrent(flag, kCommitSave);
    const int result = ViewEndRecordState();
    if (grid && result && ctx.window) {
        SendMessageA(ctx.window, WM_COMMAND, kCmdGridRedisplay, 0);
        const uint32_t options = views->ViewOptionWord(view);
        // Once left, a grid shows its records ungrouped, so the found set is sorted again and the
        // grouped bit dropped.
        if (options & kOptionGrouped) {
            Records()->FoundSetResort(view);
            views->ViewSetOptionWord(view, options & ~kOptionGrouped);
        }
    }
    return result;
}

// Moves the view between design and the other modes, returning 0 if access or a commit refuses. A
// switch that stays on one side of design takes the short path, unless force asks for the full
// rebuild.
int ViewSwitchMode(uint32_t mode, bool force) {
    CurrentViewContext& ctx = CurrentView();
    void* view = ctx.view;
    void* layout = ctx.layout;
    if (!view || !layout) return 0;
    ViewsServices* views = Views();
    HWND window = ctx.window;
    const uint32_t old = views->ViewModeWord(view);
    const bool wasDesign = (old & kModeDesign) != 0, toDesign = (mode & kModeDesign) != 0;
    if (wasDesign == toDesign && !force) {
        // Only the mode word and its context change on one side of design.
        views->ViewSetModeWord(view, mode);
        views->IconBarSetContext(mode);
        ViewMakeCurrent(window);
        App().idle.propboxSync = true;
        return 1;
    }
    // The steps that can refuse come before anything is changed. With force they are skipped,
    // though ViewEndRecordState below can still refuse.
    if (!force) {
        if (toDesign && !ViewCheckDesignAccess(layout, 1)) {
            views->IconBarSetContext(old);
            return 0;
        }
        if (!wasDesign && !RecCommitCurrent(1, kCommitLeave)) return 0;
    }
    BeginWaitCursor();
    views->ViewOleDeactivate(view);
    // Saved now because ViewEndRecordState resets the scroll origin to 0,0.
    const POINT remembered = views->ViewScrollOrigin(view);
    if (wasDesign) {
        if (App().mainWindow) SendMessageA(App().mainWindow, WM_CANCELMODE, 0, 0);
        views->ViewEndTabOrder(view);
        // A forced re-entry into design keeps what the user had selected.
        if (!(force && toDesign)) views->LayoutDeselectAll(layout);
        views->ViewClearUndo(view);
    } else if (!ViewEndRecordState()) {
        // Each early exit after BeginWaitCursor has to end the wait cursor itself.
        EndWaitCursor();
        return 0;
    }
    const uint32_t kind = LayoutKind();
    uint32_t stored = mode;
    // The requested mode does not carry the grid bit, so it is added here from the layout's kind.
    if (LayoutIsGrid(kind)) stored |= kModeGrid;
    views->ViewSetModeWord(view, stored);
    views->ViewFitPages(view);
    ViewRefillViewList();
    uint32_t options = views->ViewOptionWord(view);
    if (!toDesign) {
        if (mode & kModePreview) views->ViewPreviewScale(view);
        views->ViewShowRulers(view, false);
        const bool keepSummary = (old & kModePreview) && (options & kOptionNumbering) && !(mode & kModePreview);
        if (!keepSummary) {
            if (!(mode & kModePreview)) {
                options &= ~kOptionGrouped;
                views->ViewSetOptionWord(view, options);
                Records()->FindRestoreSavedState();
            }
            // A grid is rebuilt through its own command, while other layouts go through
            // ViewPrepareBrowse.
            if (LayoutIsGrid(kind)) SendMessageA(window, WM_COMMAND, kCmdGridRedisplay, 1);
            else ViewPrepareBrowse();
        } else if (App().mainWindow) {
            SendMessageA(App().mainWindow, WM_COMMAND, kCmdSummaryPreview, 0);
        }
    } else {
        const SIZE size = views->LayoutSize(layout);
        // Design gets extra room below the layout: a height of 9600 gives an extent of 14400.
        views->LayoutSetPageExtent(layout, size.cx, size.cy + kEmptyBodyExtra);
        ViewSetScrollPos(nullptr, false);
        views->ViewShowRulers(view, (options & kOptionRulers) && !LayoutIsGrid(kind));
        if (options & kOptionOnlyClear80) {
            views->ViewSetOptionWord(view, options & ~0x80u);
        } else {
            // Design normally runs together with data mode, and the steps below see both bits in
            // the mode word.
            views->ViewSetModeWord(view, views->ViewModeWord(view) | kModeData);
            const uint32_t flags = views->LayoutFlags(layout);
            const bool browseAgain = (options & kOptionGrouped) || ((flags & 0x0800) && !(flags & 0x1000));
            if (browseAgain && !force && !(kind & kLayoutWorksheet)) {
                ViewPrepareBrowse();
                // ViewPrepareBrowse scrolled to the layout's origin, so the position the user had
                // is put back.
                ViewSetScrollPos(&remembered, false);
            } else {
                views->ViewRedisplay(view);
            }
        }
        views->ViewSetModeWord(view, views->ViewModeWord(view) & ~kModePreview);
    }
    EndWaitCursor();
    if (window) InvalidateRect(window, nullptr, TRUE);
    // Done after the mode word and page extent are settled, since the scroll ranges depend on
    // both.
    ViewUpdateScrollBars(true);
    views->IconBarSetContext(mode);
    views->StatusBarRebuild(mode);
    // Read again because the steps above change the option word; writing back the older copy would
    // undo them.
    options = views->ViewOptionWord(view);
    // Posted, not sent, so the property box opens after this switch has finished.
    if (toDesign && !wasDesign && (options & kOptionPropboxWasOpen) && App().mainWindow)
        PostMessageA(App().mainWindow, WM_COMMAND, kCmdPropboxAgain, 0);
    // Leaving design closes an open property box and remembers it for the next return to design;
    // in other cases the memory is cleared.
    if (!toDesign && wasDesign && views->PropboxIsOpen()) {
        views->ViewSetOptionWord(view, options | kOptionPropboxWasOpen);
        views->PropboxClose();
    } else {
        views->ViewSetOptionWord(view, options & ~kOptionPropboxWasOpen);
    }
    views->ViewOleActivate(view);
    if (!toDesign && !LayoutIsGrid(kind)) views->ViewHideFieldList();
    ViewMakeCurrent(window);
    App().idle.statusBar = true;
    App().idle.propboxSync = true;
    return 1;
}

// Attaches a layout to a view, updates the caption and makes the view current again. A view handle
// that is null or cannot be locked leaves everything as it was.
void ViewAttachLayout(HGLOBAL viewHandle, HGLOBAL layoutHandle, bool setTitle) {
    if (!viewHandle) return;
    void* view = GlobalLock(viewHandle);
    if (!view) return;
    ViewsServices* views = Views();
    views->ViewAttachLayoutRecord(view, layoutHandle);
    GlobalUnlock(viewHandle);
    HWND window = CurrentView().window;
    if (setTitle && layoutHandle && window) {
        if (const void* layout = GlobalLock(layoutHandle)) {
            // The document's file name stays in the caption, the view's
            // name after it.
            const std::string title = ViewWindowTitle(CurrentView().document, views->LayoutName(layout));
            HWND child = GetParent(window);
            // If the window's parent sits directly in the MDI client, the caption belongs to that
            // parent; otherwise the window itself gets the title.
            SetWindowTextA(child && GetParent(child) == App().mdiClient ? child : window, title.c_str());
            if (HWND ide = static_cast<HWND>(GetPropA(window, "hIDE"))) SendMessageA(ide, 1036, 0, 0);
            GlobalUnlock(layoutHandle);
        }
    }
    // Made current again so that the new layout is selected and laid out.
    HWND previous = CurrentView().window;
    // Passing null first lets go of the current view, so the next call selects it anew with its
    // new layout.
    ViewMakeCurrent(nullptr);
    ViewMakeCurrent(window);
    ViewRefillViewList();
    views->StatusRefreshPane(kPaneLayout);
    ViewMakeCurrent(previous);
}

// Brings an MDI window to the front and makes its view current. Without a window, only the client
// is told.
void MdiActivateView(HWND window, bool drawMenu, bool force) {
    ViewsServices* views = Views();
    HWND client = App().mdiClient;
    if (!window) {
        if (client) SendMessageA(client, WM_MDIACTIVATE, 0, 0);
        return;
    }
    HWND target = window;
    // A window can name another one to be activated in its place through this property.
    if (HWND named = static_cast<HWND>(GetPropA(window, "RARERizo"))) target = named;
    // A window that is already active gets no message unless force is set.
    if (client && (force || reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) != target))
        SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(target), 0);
    ViewMakeCurrent(target);
    // The focus goes to the view window found by ViewMakeCurrent, so that call has to come first.
    SetFocus(CurrentView().window ? CurrentView().window : target);
    App().idle.menuBar = true;
    App().idle.iconBarContext = true;
    const void* view = CurrentView().view;
    const uint32_t mode = view ? views->ViewModeWord(view) : 0;
    views->IconBarSetContext(mode);
    views->FrameShowFindToolBar(mode);
    App().idle.propboxSync = true;
    if (drawMenu && App().mainWindow) DrawMenuBar(App().mainWindow);
}

}  // namespace app
