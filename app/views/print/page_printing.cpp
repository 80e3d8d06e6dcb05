#include "page_printing.h"

#include <algorithm>

#include "browse_commit.h"
#include "current_record.h"
#include "layout/layouts.h"
#include "layout/page_metrics.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/view_paint.h"
#include "pane/view_pane.h"
#include "platform/win_gdi.h"
#include "print_dialogs.h"
#include "rec_navigation.h"
#include "view_context.h"

namespace views {

namespace {

constexpr int32_t kTwipsPerInch = 1440;
// The whole printed page in logical units: nothing is left out by the walk.
constexpr LRect kWholePage{-0x7FFF, -0x7FFF, 0x7FFF, 0x7FFF};
constexpr uint32_t kPrintFlags = kPaintDraw | kPaintNoStop;

// The job's copy count of the layout being printed: what the print dialog
// added for this job; 0 outside a job.
int& JobCopies() {
    static int copies = 0;
    return copies;
}

// What a job changed of the layout and the view, put back at its end.
struct SavedForJob {
    LayoutRecord* layout = nullptr;
    int32_t printerDpi[2] = {};
    LRect page, printable;
    int32_t surfaceExtent[2] = {};
    ViewInstance* view = nullptr;
    uint32_t scale = kScale100;
};
SavedForJob& Saved() {
    static SavedForJob saved;
    return saved;
}

// The view state one printing run moves (origin, first row, form page and
// the objects' drawing state), restored when the run ends.
class RunState {
public:
    RunState(ViewInstance* v, LayoutRecord* l)
        : v_(v), l_(l), scale_(v->scale), firstRow_(v->firstRow), formPage_(v->currentPage), drawing_(ObjDrawing()) {
        origin_[0] = v->origin[0];
        origin_[1] = v->origin[1];
    }
    ~RunState() {
        v_->scale = scale_;
        v_->origin[0] = origin_[0];
        v_->origin[1] = origin_[1];
        v_->firstRow = firstRow_;
        if (v_->currentPage != formPage_ && formPage_ >= 1 && formPage_ <= l_->pageCount) {
            v_->currentPage = formPage_;
            LayoutSelectPage(l_, formPage_);
        }
        ObjDrawing() = drawing_;
    }
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

private:
    ViewInstance* v_;
    LayoutRecord* l_;
    uint32_t scale_;
    int32_t origin_[2];
    uint16_t firstRow_;
    uint16_t formPage_;
    ObjDrawState drawing_;
};

// Where the printer's first dot lies on the sheet: the printable area's
// corner (the page's when the layout knows no printable area).
POINT PrintedOrigin(const LayoutRecord& l) {
    const bool printable = l.printable.right > l.printable.left && l.printable.bottom > l.printable.top;
    return printable ? POINT{l.printable.left, l.printable.top} : POINT{l.page.left, l.page.top};
}

bool Stopped() { return app::PrintAborted(); }

// Records one column of a printed page holds.
int32_t RowsPerColumn(const LayoutRecord& l) {
    if (!l.root) return 1;
    const LRect body = PartBandRect(&l, l.root, kPartPanel, 0);
    const int32_t rowHeight = body.bottom - body.top;
    const LRect& footer = l.areas[kPartAreaFooter - 1];
    int32_t bottom = footer.bottom > footer.top ? footer.top : l.content.bottom;
    if (bottom <= body.top) bottom = l.page.bottom;
    if (rowHeight <= 0 || bottom <= body.top) return 1;
    return std::max<int32_t>(1, (bottom - body.top) / rowHeight);
}

// Where column c of a printed page lies from the first (layout units).
int32_t ColumnOffset(const LayoutRecord& l, int column) {
    return column > 0 ? l.columnStarts[column] - l.columnStarts[0] : 0;
}

// One printed page: started, painted once per band of the printer (the
// whole page at once for a printer without bands), ended. False when the
// page could not be started or ended, or the job was stopped.
template <typename Paint>
bool PrintPage(HDC dc, Paint paint) {
    if (app::PrintStartPage(dc) <= 0) return false;
    ObjDrawing().pixel = std::max(1, kTwipsPerInch / std::max(1, GetDeviceCaps(dc, LOGPIXELSX)));
    int bands = 0;
    RECT band{};
    while (!app::PrintNextBand(&band)) {
        paint();
        ++bands;
    }
    if (Stopped()) {
        EndPage(dc);
        return false;
    }
    if (bands == 0) paint();
    return EndPage(dc) > 0;
}

// A row of the current view moved to the first record of its found set.
browse::Row* FirstRecordRow() {
    browse::Row* row = browse::CopyCurrentRow();
    if (!row) return nullptr;
    const int body = browse::BrowseBodyPanel();
    if (!app::RecMoveFirst(row, browse::BrowseMainTable()) || (body && !app::RecMoveFirstForPanel(row, body))) {
        app::RecPosFree(row);
        return nullptr;
    }
    return row;
}

bool NextRecord(browse::Row* row) { return app::RecMoveNextForPanel(row, browse::BrowseBodyPanel()) != 0; }

browse::Row* Duplicate(const browse::Row* row) { return app::RecPosDuplicateFor(browse::CurrentDocument(), row); }

// Forms: each record on a page of its own, once per form page and copy.
int PrintFormRecords(HDC dc, ViewInstance* v, LayoutRecord* l, const ViewPrintRange& range) {
    const bool currentOnly = range.from == 0 && range.to == 0;
    browse::Row* row = currentOnly ? browse::CopyCurrentRow() : FirstRecordRow();
    if (!row) return 0;
    const uint16_t firstPage = std::max<uint16_t>(1, range.firstFormPage);
    const uint16_t lastPage = std::min<uint16_t>(std::max<uint16_t>(1, l->pageCount), range.lastFormPage);
    const auto paintRecord = [&] {
        const RowPos at{1, 1, l->root->rect.left, l->root->rect.top};
        ViewPaintPanelRows(row, l->root, at, kWholePage, 0, kPrintFlags, &PaintFilterPageView);
    };
    int failed = 0;
    for (int32_t n = 1; !failed && (currentOnly || n <= range.to); ++n) {
        if (currentOnly || n >= range.from) {
            for (uint16_t page = firstPage; !failed && page <= lastPage; ++page) {
                if (page != l->currentPage && !LayoutSelectPage(l, page)) continue;
                v->currentPage = page;
                for (int copy = 0; !failed && copy < range.copies; ++copy)
                    if (!PrintPage(dc, paintRecord)) failed = 1;
            }
        }
        if (currentOnly || !NextRecord(row)) break;
    }
    app::RecPosFree(row);
    if (!currentOnly) v->firstRow = 1;
    return failed;
}

// List layouts: the header area, the page's records stacked in the body,
// the footer area; pages from..to, each printed `copies` times.
int PrintListPages(HDC dc, ViewInstance* v, LayoutRecord* l, const ViewPrintRange& range) {
    browse::Row* row = FirstRecordRow();
    if (!row) return 0;
    const LRect body = PartBandRect(l, l->root, kPartPanel, 0);
    const int32_t rowHeight = std::max<int32_t>(1, body.bottom - body.top);
    const int32_t rows = RowsPerColumn(*l);
    const int32_t perPage = ViewPrintRecordsPerPage(*l);
    const int32_t baseX = v->origin[0], baseY = v->origin[1];
    int failed = 0;
    bool more = true;
    for (int32_t page = 1; more && !failed && page <= range.to; ++page) {
        browse::Row* first = Duplicate(row);
        // The records of this page, each drawn one body height lower than
        // the one before, a column at a time (the objects keep their
        // designed places; the origin moves).
        for (int32_t k = 0; more && k < perPage; ++k) more = NextRecord(row);
        if (page < range.from || !first) {
            if (first) app::RecPosFree(first);
            continue;
        }
        const RowPos at{static_cast<uint16_t>(std::min<int32_t>(page, 0xFFFF)), 1, l->page.left, l->page.top};
        const auto paintPage = [&] {
            v->origin[0] = baseX;
            v->origin[1] = baseY;
            ViewPaintArea(kPartAreaHeader, &at, kWholePage, 0, 0, kPrintFlags, &PaintFilterPageView);
            browse::Row* record = Duplicate(first);
            for (int32_t k = 0; record && k < perPage; ++k) {
                const int32_t row = k % rows, column = k / rows;
                const int32_t dx = ColumnOffset(*l, column), dy = row * rowHeight;
                v->origin[0] = baseX - dx;
                v->origin[1] = baseY - dy;
                const RowPos place{at.row, static_cast<uint16_t>(column + 1), body.left + dx, body.top + dy};
                ViewPaintPanelRows(record, l->root, place, kWholePage, 0, kPrintFlags, &PaintFilterPageView);
                if (k + 1 < perPage && !NextRecord(record)) break;
            }
            if (record) app::RecPosFree(record);
            v->origin[0] = baseX;
            v->origin[1] = baseY;
            ViewPaintArea(kPartAreaFooter, &at, kWholePage, 0, 0, kPrintFlags, &PaintFilterPageView);
        };
        for (int copy = 0; !failed && copy < range.copies; ++copy)
            if (!PrintPage(dc, paintPage)) failed = 1;
        app::RecPosFree(first);
    }
    app::RecPosFree(row);
    return failed;
}

LayoutRecord* AsLayout(void* layout) { return static_cast<LayoutRecord*>(layout); }

}  // namespace

int ViewPrintColumns(const LayoutRecord& l) {
    const int repeat = std::min<int>(l.repeatColumns, 9);
    return (l.kind & kKindLabelLike) && repeat > 0 ? repeat + 1 : 1;
}

int32_t ViewPrintRecordsPerPage(const LayoutRecord& l) {
    return RowsPerColumn(l) * ViewPrintColumns(l);
}

ViewPrintRange ViewPrintRangeFor(const app::PrintJobRange& job, const LayoutRecord& l, int firstFormPage,
                                 int lastFormPage, int copies) {
    ViewPrintRange range;
    range.copies = std::max(1, copies);
    const bool form = (l.kind & kKindFormLike) != 0;
    if (job.pages) {
        range.from = std::max(1, job.from);
        range.to = std::max(range.from, job.to);
    } else if (job.selection && form) {
        range.from = range.to = 0;
    }
    const int pages = std::max<int>(1, l.pageCount);
    if (firstFormPage >= 1 && lastFormPage >= firstFormPage && firstFormPage <= pages) {
        range.firstFormPage = static_cast<uint16_t>(firstFormPage);
        range.lastFormPage = static_cast<uint16_t>(std::min(lastFormPage, pages));
    } else {
        range.firstFormPage = 1;
        range.lastFormPage = static_cast<uint16_t>(pages);
    }
    return range;
}

int ViewPrintPages(int32_t from, int32_t to, uint16_t firstFormPage, uint16_t lastFormPage, int copies) {
    auto* v = static_cast<ViewInstance*>(app::CurrentView().view);
    auto* l = static_cast<LayoutRecord*>(app::CurrentView().layout);
    HDC dc = app::CurrentView().drawDC;
    if (!v || !l || !l->root || !dc) return 1;
    const RunState keep(v, l);
    // Printing is at 100 %, the sheet's corner at the printer's first dot.
    v->scale = kScale100;
    const POINT origin = PrintedOrigin(*l);
    v->origin[0] = origin.x;
    v->origin[1] = origin.y;
    ObjDrawing().offset = POINT{0, 0};
    const ViewPrintRange range{from, to, firstFormPage, lastFormPage, std::max(1, copies)};
    return (l->kind & kKindFormLike) ? PrintFormRecords(dc, v, l, range) : PrintListPages(dc, v, l, range);
}

LRESULT ViewPrintOnPane(HWND, HDC printer) {
    app::CurrentViewContext& c = app::CurrentView();
    const auto* l = static_cast<const LayoutRecord*>(c.layout);
    if (!l || !printer) return 0;
    // The pages are drawn on the DC given, whatever the current one was.
    const HDC paint = c.paintDC, draw = c.drawDC, reference = c.referenceDC;
    c.paintDC = c.drawDC = c.referenceDC = printer;
    const ViewPrintRange range = ViewPrintRangeFor(app::PrintCurrentRange(), *l, app::PrintGetFirstPage(),
                                                   app::PrintGetLastPage(), JobCopies());
    ViewPrintPages(range.from, range.to, range.firstFormPage, range.lastFormPage, range.copies);
    c.paintDC = paint;
    c.drawDC = draw;
    c.referenceDC = reference;
    return 1;
}

bool ViewPrinting::LayoutPrint(void* layout, app::LayoutPrintInfo* info) {
    if (!app::LayoutPrinting::LayoutPrint(layout, info)) return false;
    info->copyCount = &JobCopies();
    // Forms offer the current record beside the records being browsed.
    const auto* v = static_cast<const ViewInstance*>(app::CurrentView().view);
    info->selection = (AsLayout(layout)->kind & kKindFormLike) && v && !(v->mode & (kViewModeDesign | kViewModeFind)) &&
                      browse::CurrentRow() != nullptr;
    return true;
}

bool ViewPrinting::ViewLeaveRecord(HWND) { return browse::CurrentRow() == nullptr || browse::CommitCurrent(0, 0) != 0; }

void ViewPrinting::BeginPrinting(void* layout, HDC printer) {
    LayoutRecord* l = AsLayout(layout);
    auto* v = static_cast<ViewInstance*>(app::CurrentView().view);
    SavedForJob& saved = Saved();
    saved = SavedForJob{};
    if (v) {
        saved.view = v;
        saved.scale = v->scale;
        v->scale = kScale100;
    }
    if (!l || !printer) return;
    saved.layout = l;
    std::copy(l->printerDpi, l->printerDpi + 2, saved.printerDpi);
    saved.page = l->page;
    saved.printable = l->printable;
    std::copy(l->surfaceExtent, l->surfaceExtent + 2, saved.surfaceExtent);
    PageMetrics metrics;
    metrics.page = l->page;
    metrics.printable = l->printable;
    PageMetricsFromDevice(l->kind, PageDeviceInfoFromDC(printer), l->screenDpi[0], l->screenDpi[1], &metrics);
    std::copy(metrics.resolution, metrics.resolution + 2, l->printerDpi);
    l->page = metrics.page;
    l->printable = metrics.printable;
    std::copy(metrics.surfaceExtent, metrics.surfaceExtent + 2, l->surfaceExtent);
}

void ViewPrinting::EndPrinting(void* layout) {
    SavedForJob& saved = Saved();
    if (saved.view) saved.view->scale = saved.scale;
    if (LayoutRecord* l = saved.layout; l && l == AsLayout(layout)) {
        std::copy(saved.printerDpi, saved.printerDpi + 2, l->printerDpi);
        l->page = saved.page;
        l->printable = saved.printable;
        std::copy(saved.surfaceExtent, saved.surfaceExtent + 2, l->surfaceExtent);
    }
    saved = SavedForJob{};
    JobCopies() = 0;
}

void InstallViewPrinting() {
    static ViewPrinting printing;
    app::InstallPrintLayoutServices(&printing);
    InstallPanePagePrinter(&ViewPrintOnPane);
}

}  // namespace views
