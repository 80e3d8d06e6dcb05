/*
 * Activating a view runs in a fixed order: check that the layout may be shown, leave the old
 * record, raise the old view's events, attach the new layout, prepare browsing, switch the mode,
 * then raise the new view's events. ViewActivate drives this and leans on ViewLeaveRecord,
 * ViewAttachLayout and ViewSwitchMode, while ViewPrepareBrowse sizes the page, binds the found set
 * and places the view on its first record. State travels through the current view context and
 * through window properties such as RestoreMode and NoBrowse, which are removed as they are read.
 * Calls that make another view current change that context, so pointers taken from it must be read
 * again.
 */
#include "view_activate.h"

#include "app_state.h"
#include "document_records.h"
#include "handle_list.h"
#include "layout_helpers.h"
#include "neighbours.h"
#include "platform/win_system.h"
#include "platform/win_user.h"
#include "rec_navigation.h"
#include "view_context.h"
#include "view_helpers.h"
#include "view_modes.h"
#include "vlmrexpr.h"

namespace app {

namespace {

// The same bit as kOptionNumbering in view_helpers.cpp: ViewPrepareBrowse sets it,
// ViewEndRecordState clears it, and ViewGetRecordNumber answers 0 while it is clear.
constexpr uint32_t kOptionPrepared = 0x10;
constexpr uint32_t kOptionDesignOnly = 0x40;
// ViewSwitchMode clears this bit by its literal value 0x80, so the two must change together.
constexpr uint32_t kOptionBodyFlag = 0x80;
constexpr uint8_t kDataOpenAsDialog = 0x10;
constexpr uint8_t kDataBodyFlag = 0x40;
constexpr uint32_t kDataStateRebind = 0x2000;
constexpr uint32_t kLayoutObjectsWantSummaries = 0x20;
constexpr uint32_t kLayoutOwnRow = 0x10;
constexpr uint32_t kLayoutWholePage = 0x0850;
constexpr uint32_t kModeReportPreview = kModeData | kModePreview;  // 66
constexpr uint16_t kDocReading = 0x2000;
constexpr uint16_t kDocReadingDone = 0x0800;
constexpr int kScaleFull = 16;
constexpr int32_t kRowsUnknown = -1;
constexpr LRESULT kObjAnswerSummaries = 12;
constexpr int kMacroLeave = 1;
constexpr int kMacroEnter = 2;

// The pointer lives in a function-local static and is null until SetFoundSetBinder runs, so
// callers test it before the call.
FoundSetBinderFn& Binder() {
    static FoundSetBinderFn binder = nullptr;
    return binder;
}

HGLOBAL NthView(DocumentRecord* doc, int number) {
    auto* list = static_cast<AHandleList*>(Neighbour().views->DocumentViewList(doc));
    // Numbers start at 1 and list indexes at 0, so view 3 is index 2; zero, negative and unlisted
    // numbers give null.
    AHandleList::Node* node = list && number > 0 ? list->FindIndex(static_cast<uint32_t>(number - 1)) : nullptr;
    return node ? reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(node->handle)) : nullptr;
}

// The mode the new layout opens in and whether the window keeps it as a
// restore mode (0: none).
uint32_t ChooseRestoreMode(HWND window, void* view, const void* newLayout) {
    // Besides choosing a mode, this changes the view's options, rulers and scale and the window's
    // properties, so it is to be called once per activation.
    ViewsServices* views = Neighbour().views;
    const uint32_t kind = views->LayoutKindWord(newLayout);
    const uint32_t mode = views->ViewModeWord(view);
    // A report or labels layout that would open in plain data mode goes to design if access allows
    // it.
    if ((kind & (kLayoutReport | kLayoutLabels)) && (mode & 0x43) == kModeData) {
        if (ViewCheckDesignAccess(newLayout, 0))
            return (views->ViewOptionWord(view) & kOptionDesignOnly) ? kModeDesign : kModeDesign | kModeData;
        // Without design access a report is browsed in print preview.
        SetPropA(window, "RestoreMode", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(2)));
        // The next ViewPrepareBrowse consumes this property and, outside grids and find, only
        // redisplays the view instead of building a page.
        SetPropA(window, "NoBrowse", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(1)));
        return kModeReportPreview;
    }
    // Removing the property while reading it makes a stored mode count for one activation only; a
    // missing property reads as 0.
    const auto stored = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(RemovePropA(window, "RestoreMode")));
    if (!stored) return 0;
    if (stored == 2 && !(kind & 0x1000)) views->ViewSetOptionWord(view, views->ViewOptionWord(view) & ~kOptionGrouped);
    // These cases open without rulers and at full scale, whatever the old view had set.
    if (stored == 2 || (kind & kLayoutWorksheet)) {
        views->ViewShowRulers(view, false);
        views->ViewSetScale(view, kScaleFull);
    }
    return stored;
}

void RaiseViewEvent(DocumentRecord* doc, HWND target, int event) {
    ScrRaiseObjectEvent(doc ? doc->scriptObject : nullptr, doc, 0, target, event, 0, nullptr);
}

void QueueViewMacro(DocumentRecord* doc, const void* view, int which) {
    const int macro = Neighbour().views->ViewMacroNumber(view, which);
    if (macro > 0) Neighbour().macros->MacQueueRun(doc, macro, nullptr);
}

// Today as a day number and the time of day in hundredths of a second.
void StampDateTime(void* view) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const uint32_t day = toDate(now.wYear, now.wMonth, now.wDay);
    // 13:30:15.250 becomes 48615 seconds, then 4861500 plus 25, which is 4861525.
    const int32_t hundredths = ((now.wHour * 60 + now.wMinute) * 60 + now.wSecond) * 100 + now.wMilliseconds / 10;
    Neighbour().views->ViewSetDateTime(view, static_cast<int32_t>(day), hundredths);
}

// Layouts whose objects compute summaries: the first object answering 12
// to message 25 computes them all.
void LetObjectsComputeSummaries(void* layout) {
    ViewsServices* views = Neighbour().views;
    if (!(views->LayoutFlags(layout) & kLayoutObjectsWantSummaries)) return;
    const uint32_t count = views->LayoutObjectCount(layout);
    // Object slots are numbered from 1 and may be empty, hence the inclusive bound and the null
    // test.
    for (uint32_t i = 1; i <= count; ++i) {
        ObjSlotData* object = views->LayoutObjectSlot(layout, i);
        if (object && Neighbour().objects->ObjProc(object, kObjMsgType, 0, 0) == kObjAnswerSummaries) break;
    }
}

}  // namespace

void SetFoundSetBinder(FoundSetBinderFn binder) { Binder() = binder; }
FoundSetBinderFn FoundSetBinder() { return Binder(); }

// Puts the view at its starting scroll position. A browsed report starts at its own vertical
// origin, a browsed form with option bit 0x01 at its page origin, and the rest at 0,0. Grid kinds
// are left alone.
void ViewScrollToOrigin() {
    const CurrentViewContext& ctx = CurrentView();
    if (!ctx.view || !ctx.layout) return;
    ViewsServices* views = Neighbour().views;
    const uint32_t kind = views->LayoutKindWord(ctx.layout);
    if (kind & kLayoutGridKinds) return;
    const uint32_t mode = views->ViewModeWord(ctx.view);
    const bool browsing = !(mode & (kModeDesign | kModePreview));
    POINT origin{0, 0};
    if ((kind & kLayoutReport) && browsing) {
        origin = POINT{0, views->LayoutReportOrigin(ctx.layout).y};
    } else if ((kind & kLayoutForm) && browsing && (views->LayoutOptionBits(ctx.layout) & 0x01)) {
        origin = views->LayoutPageOrigin(ctx.layout);
    }
    // The origins are in device units and the view stores layout units, so both axes are converted
    // here.
    views->ViewSetScrollOrigin(ctx.view, POINT{ViewDevToLog(origin.x), ViewDevToLog(origin.y)});
}

// Builds the browse state of the current view from nothing: page size, scale, scroll origin, found
// set, row buffer and finally the page. The page is built last because it depends on the steps
// before it. Does nothing without a view and layout.
void ViewPrepareBrowse() {
    const CurrentViewContext& ctx = CurrentView();
    void* view = ctx.view;
    void* layout = ctx.layout;
    DocumentRecord* doc = ctx.document;
    if (!view || !layout) return;
    // While the document is still being read there is nothing to prepare yet.
    if (doc && (doc->optionBits & kDocReading) && !(doc->optionBits & kDocReadingDone)) return;
    ViewsServices* views = Neighbour().views;
    const uint32_t kind = views->LayoutKindWord(layout);
    const uint32_t flags = views->LayoutFlags(layout);
    const uint32_t mode = views->ViewModeWord(view);
    const bool grid = LayoutIsGrid(kind) || (mode & kModeGrid);
    const bool find = (mode & kModeFind) != 0;
    const SIZE size = views->LayoutSize(layout);
    const int32_t body = views->LayoutBodyHeight(layout);
    const bool emptyBody = body <= 0;
    // An empty body has no height to divide by, so a layout 6000 high counts as one page of 10800.
    int32_t pageHeight = emptyBody ? size.cy + kEmptyBodyExtra : body;
    const bool noBrowse = ctx.window && RemovePropA(ctx.window, "NoBrowse") != nullptr;
    // A page cache that is still filled means the view is already prepared, so a redisplay is
    // enough; grids and find always go through the full preparation.
    if (!((views->ViewPageCacheEmpty(view) && !noBrowse) || grid || find)) {
        views->ViewRedisplay(view);
        return;
    }
    views->ViewFreePageCache(view);
    const int64_t rows = pageHeight > 0 ? size.cy / pageHeight : 0;
    // A layout 7000 high with a body of 1500 gives 4 rows; a count above 0xFFFE is stored as -1.
    views->ViewSetRowsPerPage(view, rows > 0xFFFE ? kRowsUnknown : static_cast<int32_t>(rows));
    // These layouts take the full height. For the others, 4 rows of 1500 give a page of 6000, and
    // a body taller than the layout keeps its own height as the page.
    if ((grid && !find) || (flags & kLayoutWholePage) || emptyBody) {
        pageHeight = size.cy + kEmptyBodyExtra;
    } else if (rows > 0 && rows <= 0xFFFE) {
        pageHeight = body * static_cast<int32_t>(rows);  // whole bodies only
    }
    views->LayoutSetPageExtent(layout, size.cx + kEmptyBodyExtra, pageHeight);
    if ((!grid || find) && views->ViewScale(view) != kScaleFull) {
        views->ViewSetScale(view, kScaleFull);
        if (ctx.window) InvalidateRect(ctx.window, nullptr, TRUE);
    }
    ViewScrollToOrigin();
    StampDateTime(view);
    if (FoundSetBinderFn bind = Binder()) bind(view);
    views->ViewNewRecordState(view);
    LetObjectsComputeSummaries(layout);
    // A grid gets no row buffer here unless it is in find mode or its layout has the own-row flag.
    if (!grid || find || (flags & kLayoutOwnRow)) {
        // The old buffer is released before the view receives its replacement, so the view holds a
        // stale pointer until the set call below.
        RecPosFree(views->ViewRowBuffer(view));
        RecPosBuffer* row = RecPosAlloc(0);
        views->ViewSetRowBuffer(view, row);
        const uint16_t main = CurrentMainTable();
        bool onFirst = false;
        // Table numbers start at 1. If allocation fails or the number is out of range, no record
        // is reached and the record number becomes -1.
        if (row && doc && main >= 1 && main <= doc->tableCount) {
            onFirst = RecMoveFirst(row, main) != 0;
            const int panel = views->LayoutBodyPanel(layout);
            if (panel) RecMoveFirstForPanel(row, panel);
        }
        // The number the status bar shows belongs to the record left: the
        // view now stands on its first record (or on none, to be counted).
        views->ViewSetRecordNumber(view, onFirst ? 1 : -1);
        views->StatusRefreshPane(kPaneRecord);
    }
    views->ViewBuildPage(view);
    // Passing false only refreshes the panes; no counting is started here.
    ViewRefreshRecordCounts(false);
    views->ViewOleActivate(view);
    // Set after the page is built, since from here on the view's record number is taken as valid.
    views->ViewSetOptionWord(view, views->ViewOptionWord(view) | kOptionPrepared);
    if (grid && ctx.window) Neighbour().grids->GridRefreshAfterFoundSet(ctx.window);
    if (ctx.window) InvalidateRect(ctx.window, nullptr, TRUE);
}

// A given handle takes precedence over the number. Failures up to the refusal in step 3 leave the
// old layout attached. The copy in kept belongs to this function and is freed on each path that
// leaves after it is made.
bool ViewActivate(int number, HGLOBAL viewHandle, bool keepRecord) {
    CurrentViewContext& ctx = CurrentView();
    DocumentRecord* doc = ctx.document;
    HWND window = ctx.window;
    void* view = ctx.view;
    if (!doc || !window || !view) return false;
    ViewsServices* views = Neighbour().views;
    // 1. The view, unless the privileges restrict it; a view that opens as a
    // dialog runs as a modal form dialog.
    HGLOBAL layoutHandle = viewHandle ? viewHandle : NthView(doc, number);
    // The pointer holds only while the handle is locked, which is why the layout is locked again
    // in step 4.
    const void* newLayout = layoutHandle ? GlobalLock(layoutHandle) : nullptr;
    if (!newLayout) return false;
    const bool allowed = Neighbour().privileges->UserMayViewLayout(doc, views->LayoutName(newLayout));
    const bool asDialog = (views->LayoutDataByte(newLayout) & kDataOpenAsDialog) != 0;
    GlobalUnlock(layoutHandle);
    if (!allowed) return false;
    // The flag is 2 while the dialog runs, so an activation made from inside it skips this branch
    // and attaches the layout in the ordinary way.
    if (FormDialogFlag() == 0 && asDialog && ModeIsBrowse(views->ViewModeWord(view)) &&
        !views->ViewShownInDialog(view)) {
        FormDialogFlag() = 2;
        views->FormDialogRun(window, layoutHandle);
        FormDialogFlag() = 0;
        FormDialogViewWindow() = nullptr;
        return true;
    }
    // 2. What the old view showed.
    const bool quickSwitch = GetPropA(window, "QuickViewSwitch") != nullptr;
    // Read before the record is left and the layout replaced, because steps 7 and 8 need to know
    // what the old view had.
    const bool summaries = Neighbour().records->DataStateHasSummaries(view);
    RecPosBuffer* kept = nullptr;
    // A copy is needed because ViewLeaveRecord frees the view's own row buffer.
    if (keepRecord && ModeIsBrowse(views->ViewModeWord(view)))
        if (const RecPosBuffer* row = views->ViewRowBuffer(view)) kept = RecPosDuplicate(row);
    // 3. Leave the record.
    views->ViewOleDeactivate(view);
    // A record that cannot be committed stops the switch, with the old layout still attached.
    if (!ViewLeaveRecord(kCommitLeave, 0, 0)) {
        RecPosFree(kept);
        return false;
    }
    if (views->ViewShownInDialog(view)) views->ViewCloseDialog(view);
    // 4. The new mode.
    newLayout = GlobalLock(layoutHandle);
    const uint32_t restore = newLayout ? ChooseRestoreMode(window, view, newLayout) : 0;
    if (newLayout) GlobalUnlock(layoutHandle);
    // 5. The old view's events and leave macro.
    if (views->ViewHasScriptHandlers(view)) {
        RaiseViewEvent(doc, GetParent(window) ? GetParent(window) : window, kEventDocumentViewLeave);
        RaiseViewEvent(doc, window, kEventViewLeave);
    }
    QueueViewMacro(doc, view, kMacroLeave);
    if (ctx.layout) views->ViewRememberPage(view, views->LayoutCurrentPart(ctx.layout));
    // 6. The new layout.
    ViewAttachLayout(ctx.viewHandle, layoutHandle, true);
    ViewMakeCurrent(window);
    // ViewAttachLayout and ViewMakeCurrent may have changed the context, so the view and layout
    // are read from it again.
    view = ctx.view;
    void* layout = ctx.layout;
    if (!view || !layout) {
        RecPosFree(kept);
        return false;
    }
    // The grid bit of the old layout must not reach the new one; step 9 relies on the bit being
    // set again below for grids.
    views->ViewSetModeWord(view, views->ViewModeWord(view) & ~kModeGrid);
    if (!quickSwitch) InvalidateRect(window, nullptr, TRUE);
    const uint32_t options = views->ViewOptionWord(view);
    const bool bodyFlag = (views->LayoutDataByte(layout) & kDataBodyFlag) != 0;
    views->ViewSetOptionWord(view, bodyFlag ? options | kOptionBodyFlag : options & ~kOptionBodyFlag);
    RecordsServices* records = Neighbour().records;
    records->DataStateSetFlags(view, records->DataStateFlags(view) & ~kDataStateRebind);
    views->StatusBarRebuild(views->ViewModeWord(view));
    // 7. Browse: prepare and show the kept record.
    const uint32_t kind = views->LayoutKindWord(layout);
    const bool grid = LayoutIsGrid(kind);
    if (ModeIsBrowse(views->ViewModeWord(view)) && !grid) {
        ViewPrepareBrowse();
        if (kept) {
            // The found index is looked up only if the old view had summaries; otherwise -1 is
            // passed on.
            const int32_t foundIndex = summaries ? views->ViewRowFoundIndex(view, kept) : -1;
            views->ViewShowRecord(view, kept);
            views->ViewSetPendingRecord(view, kept, foundIndex);
        }
    }
    // 8. The mode switched in.
    if (restore) {
        ViewSwitchMode(restore, false);
        if (kept && summaries) views->ViewShowRecord(view, kept);
    } else {
        // With no restore mode the view keeps its own mode, and a mode word of 0 falls back to
        // data mode.
        const uint32_t own = views->ViewModeWord(view);
        ViewSwitchMode(own ? own : kModeData, false);
    }
    if (grid) {
        views->ViewSetModeWord(view, views->ViewModeWord(view) | kModeGrid);
        // Sent rather than posted, so the grid has handled the redisplay before the kept record is
        // shown in it.
        SendMessageA(window, WM_COMMAND, kCmdGridRedisplay, 0);
        if (kept) views->GridShowRecord(view, kept);
    }
    // 9. Icon bar, rulers, the row copy.
    const uint32_t mode = views->ViewModeWord(view);
    views->IconBarSetContext(mode);
    views->ViewShowRulers(view, (mode & kModeDesign) && (views->ViewOptionWord(view) & kOptionRulers) && !grid);
    RecPosFree(kept);
    // 10. The new view's events and enter macro.
    if (views->ViewHasScriptHandlers(view)) RaiseViewEvent(doc, window, kEventViewEnter);
    views->ScrViewSwitched(window);
    QueueViewMacro(doc, view, kMacroEnter);
    views->ViewOleActivate(view);
    ViewReleaseCurrent();
    return true;
}

}  // namespace app
