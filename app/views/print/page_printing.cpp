#include "page_printing.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browse_commit.h"
#include "current_record.h"
#include "layout/layouts.h"
#include "layout/page_metrics.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "objects/publish_items.h"
#include "pane/draw_state.h"
#include "pane/shared_drawing.h"
#include "pane/view_paint.h"
#include "pane/view_pane.h"
#include "expr_types.h"
#include "fields/page_width.h"
#include "formatted_text_rtf.h"
#include "neighbours.h"
#include "pending_services.h"
#include "platform/win_gdi.h"
#include "print_bands.h"
#include "print_dialogs.h"
#include "print_flow.h"
#include "page_build.h"
#include "layout_printing.h"
#include "print_refresh.h"
#include "render_pages.h"
#include "print_sliding.h"
#include "rec_navigation.h"
#include "view_context.h"

namespace views {

namespace {

// The whole printed page in logical units: nothing is left out by the walk.
constexpr LRect kWholePage{-0x7FFF, -0x7FFF, 0x7FFF, 0x7FFF};
constexpr uint32_t kPrintFlags = kPaintDraw | kPaintNoStop;
// Root panel kind bit: the body's records are clipped to its part.
constexpr uint32_t kPanelClipsToPart = 0x400;

std::map<const ViewInstance*, int>& LabelCopies() {
    static std::map<const ViewInstance*, int> copies;
    return copies;
}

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

// Records of the designed body height one column of a printed page holds.
int32_t RowsPerColumn(const LayoutRecord& l) {
    if (!l.root) return 1;
    const LRect body = PartBandRect(&l, l.root, kPartPanel, 0);
    const int32_t rowHeight = body.bottom - body.top;
    const int32_t room = ViewPrintRoom(l);
    if (rowHeight <= 0 || room <= 0) return 1;
    return std::max<int32_t>(1, room / rowHeight);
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

browse::Row* FirstRecordRow() { return PageFirstRecordRow(); }

bool NextRecord(browse::Row* row) { return app::RecMoveNextForPanel(row, browse::BrowseBodyPanel()) != 0; }

// Forms: each record on a page of its own, once per form page and copy;
// objects that slide or size themselves print at their place for it.
int PrintFormRecords(HDC dc, ViewInstance* v, LayoutRecord* l, const ViewPrintRange& range) {
    const bool currentOnly = range.blank || (range.from == 0 && range.to == 0);
    browse::Row* row = range.blank ? nullptr : currentOnly ? browse::CopyCurrentRow() : FirstRecordRow();
    if (!row && !range.blank) return 0;
    const uint16_t firstPage = std::max<uint16_t>(1, range.firstFormPage);
    const uint16_t lastPage = std::min<uint16_t>(std::max<uint16_t>(1, l->pageCount), range.lastFormPage);
    RecordPlacements placements;
    const auto paintRecord = [&] {
        const RowPos at{1, 1, l->root->rect.left, l->root->rect.top};
        PrintUsePlacements(&placements);
        ViewPaintPanelRows(row, l->root, at, kWholePage, 0, kPrintFlags, &PaintFilterPrinted);
        PrintUsePlacements(nullptr);
    };
    int failed = 0;
    for (int32_t n = 1; !failed && (currentOnly || n <= range.to); ++n) {
        if (currentOnly || n >= range.from) {
            for (uint16_t page = firstPage; !failed && page <= lastPage; ++page) {
                // A letter's pages after its text (for this record) do not
                // print.
                if (l->pageCount > 1 && !FormPageIsShown(page)) continue;
                if (page != l->currentPage && !LayoutSelectPage(l, page)) continue;
                v->currentPage = page;
                placements = row ? PrintPlaceRecord(row, l->root, 0) : RecordPlacements{};
                for (int copy = 0; !failed && copy < range.copies; ++copy) {
                    if (!PrintPage(dc, paintRecord)) failed = 1;
                    browse::RefreshPane(browse::kPaneRecordNumber);
                }
            }
        }
        if (currentOnly || !NextRecord(row)) break;
    }
    if (row) app::RecPosFree(row);
    if (!currentOnly) v->firstRow = 1;
    return failed;
}

// One record (copy) of a printed page of a list layout.
struct PageItem {
    const browse::Row* record = nullptr;
    FlowPlace place;
    BandChoice bands;
    std::shared_ptr<const RecordPlacements> placements;
};

class ListPagePrinter {
public:
    ListPagePrinter(HDC dc, ViewInstance* v, LayoutRecord* l) : dc_(dc), v_(v), l_(l) {
        baseX_ = v->origin[0];
        baseY_ = v->origin[1];
        body_ = PartBandRect(l, l->root, kPartPanel, 0);
        pageWidth_ = std::max<int32_t>(1, l->page.right - l->page.left);
        across_ = LayoutPagesAcross(l);
        pageAcross_ = v->pageAcross;
    }

    // Prints one built page `copies` times, each page across in turn;
    // false when a page failed or the job was stopped.
    bool Print(const PageRowList& list, int32_t page, int copies) { return Print(ItemsOf(list), page, copies); }

private:
    // The page's entries as the painter places them; the objects of each
    // record measured and slid once for it and its band mask.
    std::vector<PageItem> ItemsOf(const PageRowList& list) {
        std::vector<PageItem> items;
        const PartRecord& root = *l_->root;
        std::shared_ptr<const RecordPlacements> placed;
        const browse::Row* placedFor = nullptr;
        uint32_t placedMask = 0;
        for (size_t i = 0; i < list.entries.size() && i < list.records.size(); ++i) {
            const PageEntry& e = list.entries[i];
            const PageEntryRecord& r = list.records[i];
            PageItem item;
            item.record = r.record.get();
            item.place.page = list.page;
            item.place.column = r.column;
            item.place.split = r.split;
            item.place.continues = r.continues;
            item.place.top = e.top - root.rect.top + r.split;
            item.bands.mask = e.bandMask;
            item.bands.groupStart = (e.flags & 2) != 0;
            if (!placed || placedFor != item.record || placedMask != e.bandMask) {
                RecordPlacements p;
                if (item.record) {
                    p = PrintPlaceRecord(item.record, l_->root, e.bandMask);
                } else {
                    const LRect body = PartBandRect(l_, l_->root, kPartPanel, 0);
                    p.bodyHeight = body.bottom - body.top;
                }
                placed = std::make_shared<const RecordPlacements>(std::move(p));
                placedFor = item.record;
                placedMask = e.bandMask;
            }
            item.placements = placed;
            items.push_back(std::move(item));
        }
        return items;
    }

    bool Print(const std::vector<PageItem>& items, int32_t page, int copies) {
        for (int c = 0; c <= across_; ++c) {
            const auto paint = [&] { Paint(items, page, c); };
            for (int copy = 0; copy < copies; ++copy) {
                if (!PrintPage(dc_, paint)) return false;
                browse::RefreshPane(browse::kPaneRecordNumber);
            }
        }
        return true;
    }

    void Place(int32_t dx, int32_t dy) {
        v_->origin[0] = baseX_ - dx;
        v_->origin[1] = baseY_ - dy;
    }

    void Paint(const std::vector<PageItem>& items, int32_t page, int across) {
        const int32_t ax = across * pageWidth_;
        v_->pageAcross = static_cast<uint16_t>(across);
        const RowPos at{static_cast<uint16_t>(std::min<int32_t>(page, 0xFFFF)), static_cast<uint16_t>(across + 1),
                        l_->page.left, l_->page.top};
        Place(-ax, 0);
        ViewPaintArea(kPartAreaHeader, &at, kWholePage, 0, 0, kPrintFlags, &PaintFilterPageView);
        for (const PageItem& item : items) PaintItem(item, at, ax);
        Place(-ax, 0);
        ViewPaintArea(kPartAreaFooter, &at, kWholePage, 0, 0, kPrintFlags, &PaintFilterPageView);
        Place(0, 0);
        v_->pageAcross = pageAcross_;
    }

    // The record's pieces top to bottom: the shown leading bands, the
    // body, the shown trailing bands, each at its printed height. A record
    // continued over pages prints each piece raised by what the pieces
    // before it showed, clipped to the room (so is every record of a body
    // that clips to its part).
    void PaintItem(const PageItem& item, const RowPos& at, int32_t ax) {
        PartRecord* root = l_->root;
        const int32_t dx = PageColumnOffset(*l_, item.place.column) - ax;
        const bool clip = item.place.IsPiece() || (root->kind & kPanelClipsToPart);
        const int saved = clip ? ClipToRoom(dx) : 0;
        PaintRecord(item, at, dx);
        if (clip) {
            DrawResetGdiCache();
            RestoreDC(dc_, saved);
        }
    }

    // Clips the DC to the room of the page's column `dx` over: the room's
    // height, and the body's width when the body clips to its part.
    int ClipToRoom(int32_t dx) {
        DrawResetGdiCache();
        const int saved = SaveDC(dc_);
        Place(dx, 0);
        const LRect room{body_.left, l_->root->rect.top, body_.right, l_->root->rect.top + ViewPrintRoom(*l_)};
        LRect r = ViewLayoutToWindowRect(room, v_->origin, v_->scale);
        if (!(l_->root->kind & kPanelClipsToPart)) r.left = -0x7FFF, r.right = 0x7FFF;
        const auto cap = [](int32_t c) { return static_cast<int>(std::clamp<int32_t>(c, -0x7FFF, 0x7FFF)); };
        IntersectClipRect(dc_, cap(r.left), cap(r.top), cap(r.right), cap(r.bottom));
        return saved;
    }

    void PaintRecord(const PageItem& item, const RowPos& at, int32_t dx) {
        PartRecord* root = l_->root;
        const RecordPlacements& placed = *item.placements;
        const uint32_t group = item.bands.groupStart ? kPaintGroupStart : 0;
        int32_t y = root->rect.top + item.place.top - item.place.split;
        const int bands = std::min<int>(root->bandCount, kMaxBands);
        PrintUsePlacements(&placed);
        for (int i = 0; i < bands; ++i)
            if ((root->bands[i].flags & kBandTop) && (item.bands.mask & (1u << i)))
                y += PaintBand(item, i, at, dx, y, group);
        const int32_t dy = y - body_.top;
        Place(dx, dy);
        const RowPos place{at.row, static_cast<uint16_t>(item.place.column + 1), body_.left + dx, body_.top + dy};
        ViewPaintPanelRows(item.record, root, place, kWholePage, 0, kPrintFlags | group, &PaintFilterPrinted);
        y += placed.bodyHeight;
        for (int i = bands - 1; i >= 0; --i)
            if ((root->bands[i].flags & kBandBottom) && (item.bands.mask & (1u << i)))
                y += PaintBand(item, i, at, dx, y, group);
        PrintUsePlacements(nullptr);
    }

    // One band of a record with its top at `top`; its printed height.
    int32_t PaintBand(const PageItem& item, int index, const RowPos& at, int32_t dx, int32_t top, uint32_t group) {
        PartRecord* root = l_->root;
        BandEntry& band = root->bands[index];
        const int32_t height = index < static_cast<int>(item.placements->bandHeights.size())
                                   ? item.placements->bandHeights[index]
                                   : band.size;
        const LRect designed = PartBandRect(l_, root, band.code, 0);
        const int32_t dy = top - designed.top;
        Place(dx, dy);
        LRect printed{designed.left, designed.top, designed.right, designed.top + height};
        ViewDrawPartBackground(ViewLayoutToWindowRect(printed, v_->origin, v_->scale), band.style, band.frameFlags);
        PaintFrame frame;
        frame.record = item.record;
        frame.panel = root;
        frame.row = RowPos{at.row, static_cast<uint16_t>(item.place.column + 1), designed.left + dx, top};
        frame.rect = printed;
        frame.partCode = band.code;
        frame.style = &band.style;
        frame.groupStart = group;
        frame.flags = kPrintFlags | group;
        ViewWalkPartObjects(root, band.code, frame, kWholePage, kPrintFlags | group, &PaintFilterPrinted);
        return height;
    }

    HDC dc_;
    ViewInstance* v_;
    LayoutRecord* l_;
    int32_t baseX_ = 0, baseY_ = 0;
    LRect body_;
    int32_t pageWidth_ = 1;
    int across_ = 0;
    uint16_t pageAcross_ = 0;
};

// List layouts: the view's pages as its page table builds them (records
// at their printed heights with the summary bands their groups show, label
// copies, columns), pages from..to printed with the header and footer
// areas, each page across and each copy. The current record alone or the
// blank record flows over pages of their own.
int PrintListPages(HDC dc, ViewInstance* v, LayoutRecord* l, const ViewPrintRange& asked) {
    const bool single = asked.blank || (asked.from == 0 && asked.to == 0);
    ListPagePrinter printer(dc, v, l);
    if (single) {
        browse::Row* current = asked.blank ? nullptr : browse::CopyCurrentRow();
        if (!current && !asked.blank) return 0;
        PrintClearStartingIndicator();
        const TransientPages pages = ViewBuildSingleRecordPages(current, asked.blank);
        if (current) app::RecPosFree(current);
        for (const auto& list : pages.pages)
            if (!list->entries.empty() && !printer.Print(*list, list->page, asked.copies)) return 1;
        return 0;
    }
    for (int32_t page = 1; page <= asked.to && page <= kMaxBuiltPages; ++page) {
        PageRowList* list = ViewBuildPage(static_cast<uint16_t>(page), true, false);
        if (!list) break;
        if (page >= asked.from && !list->entries.empty() && !printer.Print(*list, page, asked.copies)) return 1;
    }
    return 0;
}

LayoutRecord* AsLayout(void* layout) { return static_cast<LayoutRecord*>(layout); }

}  // namespace

int ViewPrintColumns(const LayoutRecord& l) {
    const int repeat = std::min<int>(l.repeatColumns, 9);
    return (l.kind & (kKindLabelLike | kKindAcrossFirst)) && repeat > 0 ? repeat + 1 : 1;
}

int32_t ViewPrintRoom(const LayoutRecord& l) {
    if (!l.root) return 0;
    const int32_t top = l.root->rect.top;
    const LRect& footer = l.areas[kPartAreaFooter - 1];
    int32_t bottom = footer.bottom > footer.top ? footer.top : l.content.bottom;
    if (bottom <= top) bottom = l.page.bottom;
    return std::max<int32_t>(0, bottom - top);
}

int ViewLabelCopies(const ViewInstance* view) {
    const auto it = LabelCopies().find(view);
    return it == LabelCopies().end() ? 1 : it->second;
}

void ViewSetLabelCopies(const ViewInstance* view, int copies) {
    if (!view) return;
    // The pages hold each label's copies: laid out again.
    if (std::max(1, std::min(copies, kMaxLabelCopies)) != ViewLabelCopies(view)) ViewFreePages(view);
    if (copies <= 1) LabelCopies().erase(view);
    else LabelCopies()[view] = std::min(copies, kMaxLabelCopies);
}

int32_t ViewPrintRecordsPerPage(const LayoutRecord& l) {
    return RowsPerColumn(l) * ViewPrintColumns(l);
}

ViewPrintRange ViewPrintRangeFor(const app::PrintJobRange& job, const LayoutRecord& l, int firstFormPage,
                                 int lastFormPage, int copies) {
    ViewPrintRange range;
    range.copies = std::max(1, copies);
    const bool form = (l.kind & kKindFormLike) != 0;
    const int kind = app::LayoutPrintInfoOf(const_cast<LayoutRecord*>(&l)).printKind;
    if (kind == app::kPrintKindSixteen || kind == app::kPrintKindFormLetter) {
        if (job.pages) range.from = range.to = 0;
        else if (job.selection) range.blank = true;
    } else if (job.pages) {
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
    return ViewPrintPages(ViewPrintRange{from, to, firstFormPage, lastFormPage, copies, false});
}

int ViewPrintPages(const ViewPrintRange& asked) {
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
    ViewPrintRange range = asked;
    range.copies = std::max(1, range.copies);
    return (l->kind & kKindFormLike) ? PrintFormRecords(dc, v, l, range) : PrintListPages(dc, v, l, range);
}

LRESULT ViewPrintOnPane(HWND, HDC printer) {
    app::CurrentViewContext& c = app::CurrentView();
    const auto* l = static_cast<const LayoutRecord*>(c.layout);
    if (!l || !printer) return 0;
    // The pages are drawn on the DC given, whatever the current one was.
    const HDC paint = c.paintDC, draw = c.drawDC, reference = c.referenceDC;
    c.paintDC = c.drawDC = c.referenceDC = printer;
    ViewPrintRange range = ViewPrintRangeFor(app::PrintCurrentRange(), *l, app::PrintGetFirstPage(),
                                             app::PrintGetLastPage(), JobCopies());
    // Design mode prints what it shows: the layout once, without records,
    // its fields showing their names.
    const auto* v = static_cast<const ViewInstance*>(c.view);
    if (v && (v->mode & kViewModeDesign)) range.blank = true;
    ViewPrintPages(range);
    c.paintDC = paint;
    c.drawDC = draw;
    c.referenceDC = reference;
    // Found again on the view's own DCs.
    ViewRunFindTwiceAfterPrint();
    return 1;
}

bool ViewPrinting::LayoutPrint(void* layout, app::LayoutPrintInfo* info) {
    if (!app::LayoutPrinting::LayoutPrint(layout, info)) return false;
    info->copyCount = &JobCopies();
    // Forms offer the current record beside the records being browsed;
    // layouts whose dialog names records offer the blank record there.
    const auto* v = static_cast<const ViewInstance*>(app::CurrentView().view);
    const bool browsing = v && !(v->mode & (kViewModeDesign | kViewModeFind));
    const bool records = info->printKind == app::kPrintKindSixteen || info->printKind == app::kPrintKindFormLetter;
    info->selection =
        browsing && (records || ((AsLayout(layout)->kind & kKindFormLike) && browse::CurrentRow() != nullptr));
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
    InstallPageBuilder();
    PublishInstallFormattedText(&PublishAddFormattedTextItem);
}

}  // namespace views
