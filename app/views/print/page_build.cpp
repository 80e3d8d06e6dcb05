/*
 * Divides the records of the current view's layout into pages. A page can be laid out once its
 * start is known: a record, how much of it was already shown, and the copies, ordinal and break
 * keys so far. BuildOne has LayOutPage place the records and hands the resulting end to the next
 * page as its start, so ViewBuildPage works forward in order. The view's PageTable keeps the
 * starts, while the entries and records of pages that are not held are dropped and laid out again
 * when asked for. When many starts are in memory, RowCacheSpill moves some to a temporary file and
 * RowCacheLoad brings them back.
 */
#include "page_build.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "current_record.h"
#include "browse_state.h"
#include "expr_types.h"
#include "layout/layouts.h"
#include "msg_args.h"
#include "message_box.h"
#include "neighbours.h"
#include "pending_services.h"
#include "page_printing.h"
#include "platform/win_files.h"
#include "print_refresh.h"
#include "print_sliding.h"
#include "rec_navigation.h"
#include "rec_pos.h"
#include "scroll_position.h"
#include "layout/views_services.h"
#include "temp_files.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace views {

namespace {

using Row = app::RecPosBufferData;

// Bounds a break key both when it is formatted and in its place in the spill file.
constexpr int kKeyTextSize = 256;
constexpr uint32_t kSpillMagic = 0x52524150;   // "PARR"

// How many page starts with a record may stay in memory before SpillIfCrowded writes some out;
// shared by all views.
int& MemoryLimit() {
    static int limit = 256;
    return limit;
}

// The position of the latest flow, set by LayOutPage and PageFlowRecord and read through
// PageFlowState; each flow overwrites it.
RowPos& FlowState() {
    static RowPos state;
    return state;
}

ViewInstance* View() { return static_cast<ViewInstance*>(app::CurrentView().view); }
LayoutRecord* Layout() { return static_cast<LayoutRecord*>(app::CurrentView().layout); }

PageRecord Own(Row* row) { return PageRecord(row); }
// Duplicates the row, so the page's record can be moved or kept without touching the caller's;
// null gives an empty record.
PageRecord Copy(const Row* row) { return row ? Own(app::RecPosDuplicateFor(browse::CurrentDocument(), row)) : PageRecord(); }

uint32_t MainId(const Row* row) { return row ? app::RecPosRecordId(row, app::CurrentMainTable()) : 0; }

// The text of each band's break field for a record (empty for others).
BandRecordKeys KeysOf(const Row* row, const PartRecord& panel, int32_t ordinal) {
    BandRecordKeys keys;
    keys.ordinal = ordinal;
    app::RecordsServices* records = app::Neighbour().records;
    const DocumentRecord* doc = browse::CurrentDocument();
    for (int i = 0; i < std::min<int>(panel.bandCount, kMaxBands); ++i) {
        const BandEntry& band = panel.bands[i];
        std::string key;
        if ((band.flags & kBandGroupKinds) == kBandBreakField && records && row) {
            const FieldRecord* field = app::FldGetById(doc, band.breakValue);
            const auto* flagged =
                static_cast<const uint8_t*>(records->RowGetFieldValue(band.breakValue, const_cast<Row*>(row)));
            // The first byte of the value holds its flags and the content follows it; a blank
            // value leaves the key empty.
            if (field && flagged && !(flagged[0] & kValueBlankFlag)) {
                char text[kKeyTextSize] = {};
                // Clamped because the formatter's result becomes a length: a negative one gives an
                // empty key.
                const int n = records->FmtFormatValue(text, kKeyTextSize - 1, flagged + 1, field, 0);
                key.assign(text, static_cast<size_t>(std::clamp(n, 0, kKeyTextSize - 1)));
            }
        }
        // Pushed for each band, even when empty, so that a key's index is its band's index.
        keys.keys.push_back(std::move(key));
    }
    return keys;
}

FlowGeometry GeometryOf(const ViewInstance* v, const LayoutRecord& l) {
    FlowGeometry g;
    g.room = ViewPrintRoom(l);
    g.columns = ViewPrintColumns(l);
    g.acrossFirst = (l.kind & kKindAcrossFirst) != 0;
    // Copies count for label-like layouts alone; other layouts show a record once.
    g.copies = (l.kind & kKindLabelLike) ? ViewLabelCopies(v) : 1;
    return g;
}

// Where one page of records comes from and how it ended.
struct PageSource {
    bool single = false;   // the start record alone
    bool blank = false;    // no record at all: the blank record once
};
struct PageEnd {
    PageStart next;
    bool ended = false;    // no record remains after the page
};

// Lays out the records of one page from its start; the page's entries and
// records go to `list`, where the next page starts to the result.
PageEnd LayOutPage(const ViewInstance* v, LayoutRecord* l, const PageStart& start, const PageSource& source,
                   PageRowList* list) {
    // The list may hold an earlier layout of the same page.
    list->entries.clear();
    list->records.clear();
    PageEnd end;
    PartRecord& root = *l->root;
    const bool form = (l->kind & kKindFormLike) != 0;
    FlowGeometry geometry = GeometryOf(v, *l);
    // A form shows one record at a time across the whole page, so columns and copies do not apply.
    if (form) geometry.columns = 1, geometry.copies = 1, geometry.acrossFirst = false;
    PrintFlow flow(geometry);
    PageRecord current = source.blank ? PageRecord() : Copy(start.record.get());
    // Lets the loop run once without a record; with neither a record nor this flag the page ends
    // at once, empty.
    bool blankPending = source.blank;
    int32_t ordinal = start.ordinal;
    // `firstCopy` and `shown` carry on a record begun on the page before. They concern the first
    // record here and are cleared after it.
    int firstCopy = start.copiesUsed;
    int32_t shown = start.split;
    BandRecordKeys previous;
    // The keys of the last record of the page before, so the first record here is compared with
    // its real predecessor when its bands are chosen.
    previous.keys = start.previousKeys;
    bool havePrevious = start.hasPrevious;
    const LRect body = PartBandRect(l, &root, kPartPanel, 0);
    while (current || blankPending) {
        blankPending = false;
        // Looks one record ahead on a copy, because the choice of bands needs the following
        // record's keys and whether there is one.
        PageRecord next = (source.single || source.blank) ? PageRecord() : Copy(current.get());
        if (next && !app::RecMoveNextForPanel(next.get(), browse::BrowseBodyPanel())) next.reset();
        BandRecordKeys keys = KeysOf(current.get(), root, ordinal);
        keys.last = next == nullptr;
        const BandRecordKeys following = next ? KeysOf(next.get(), root, ordinal + 1) : BandRecordKeys{};
        const BandChoice bands = form ? BandChoice{} : PrintBandsFor(root, havePrevious ? &previous : nullptr, keys,
                                                                      next ? &following : nullptr);
        FlowRecord record;
        if (form) {
            // A form record takes the full room of the page and, with `breakAfter` below, pushes
            // the next record to a page of its own. At least 1, so that a record has some height.
            record.height = std::max<int32_t>(1, geometry.room);
        } else {
            RecordPlacements placed;
            if (current) placed = PrintPlaceRecord(current.get(), &root, bands.mask);
            else placed.bodyHeight = body.bottom - body.top;
            record.height = PrintRecordHeight(root, bands.mask, placed.bodyHeight, placed.bandHeights);
        }
        record.newPageBefore = bands.newPageBefore;
        record.breakAfter = bands.breakAfter || form;
        FlowState() = RowPos{list->page, 1, root.rect.left, root.rect.top + flow.Page() - 1};
        bool moved = false;
        for (const FlowPlace& place : flow.PlaceFrom(record, firstCopy, shown)) {
            // Pages are counted from this one, so anything above 1 lies past its end.
            if (place.page > 1) {
                // The rest of the record starts the next page.
                end.next.record = Copy(current.get());
                end.next.split = place.split;
                end.next.copiesUsed = static_cast<uint16_t>(place.copy);
                end.next.ordinal = ordinal;
                // `previous` still describes the record before this one, so the next page chooses
                // the same bands for the rest of the record.
                end.next.hasPrevious = havePrevious;
                end.next.previousKeys = previous.keys;
                moved = true;
                break;
            }
            const int32_t dx = PageColumnOffset(*l, place.column);
            PageEntry e;
            e.left = (form ? root.rect.left : body.left) + dx;
            e.right = (form ? root.rect.right : body.right) + dx;
            // The top is moved up by the part already shown. With a root top of 0, a split of 300
            // and a height of 1000, the entry runs from -300 to 700 and the page shows the rest.
            e.top = root.rect.top + place.top - place.split;
            e.bottom = e.top + record.height;
            e.bandMask = bands.mask;
            e.flags = bands.groupStart ? 2 : 0;
            if (list->entries.size() == list->entries.capacity()) list->entries.reserve(list->entries.size() + 10);
            list->entries.push_back(e);
            // Goes in step with `entries`: PageEntryForRecord finds an index here that
            // ViewLocateRecordRow uses there. A record with several copies appears several times.
            list->records.push_back(PageEntryRecord{Copy(current.get()), static_cast<uint16_t>(place.column),
                                                    place.split, place.continues});
        }
        firstCopy = 0;
        shown = 0;
        // Returns with `ended` false, since the record goes on.
        if (moved) return end;
        previous = std::move(keys);
        havePrevious = true;
        ++ordinal;
        current = std::move(next);
    }
    // The records ran out, so `next` has no record, just the ordinal that would follow.
    end.ended = true;
    end.next.ordinal = ordinal;
    return end;
}

// ---- Spill file -----------------------------------------------------------------------------

void ReportSpillFailure(const PageTable& t) {
    app::ShowMessageId(IDS_MSG_PAGE_SPILL_FAILED, MB_OK | MB_ICONEXCLAMATION,
                       {app::MsgArg::Text(t.spillPath[0] ? t.spillPath : "PARR")});
}

uint32_t RowBytes() {
    const DocumentRecord* doc = browse::CurrentDocument();
    return doc ? app::RecPosSize(doc, 0) : 0;
}

// One spilled start: magic, page, split, copies used, ordinal, whether it
// has a record and a record before it, the key texts (each a u16 length and
// its bytes, within the key area), then the row.
uint32_t EntrySize(const LayoutRecord& l) {
    // With two bands the keys take 2 + 2 * 258 = 518 bytes and the entry 18 + 518 plus the row.
    // The 18 fixed bytes and the 2 of the key count are the 20 that Decode and RowCacheSpill test
    // for.
    const uint32_t keys = 2 + static_cast<uint32_t>(std::min<int>(l.root ? l.root->bandCount : 0, kMaxBands)) *
                                  (2 + kKeyTextSize);
    return 4 + 2 + 4 + 2 + 4 + 1 + 1 + keys + RowBytes();
}

template <typename T>
void Put(std::vector<uint8_t>* out, size_t* at, T value) {
    // Copied bytewise because the fields are packed without alignment; the caller makes sure there
    // is room.
    std::memcpy(out->data() + *at, &value, sizeof value);
    *at += sizeof value;
}
template <typename T>
T Take(const std::vector<uint8_t>& in, size_t* at) {
    T value{};
    // Reads what Put wrote, so the order of the Take calls in Decode must match the Put calls in
    // Encode.
    std::memcpy(&value, in.data() + *at, sizeof value);
    *at += sizeof value;
    return value;
}

std::vector<uint8_t> Encode(const PageStart& s, uint16_t page, uint32_t size, uint32_t rowBytes) {
    std::vector<uint8_t> out(size, 0);
    size_t at = 0;
    Put<uint32_t>(&out, &at, kSpillMagic);
    Put<uint16_t>(&out, &at, page);
    Put<int32_t>(&out, &at, s.split);
    Put<uint16_t>(&out, &at, s.copiesUsed);
    Put<int32_t>(&out, &at, s.ordinal);
    Put<uint8_t>(&out, &at, s.record ? 1 : 0);
    Put<uint8_t>(&out, &at, s.hasPrevious ? 1 : 0);
    // What lies between the fixed fields and the row. The row sits at the very end, so Decode
    // finds it without knowing how long the keys are.
    const size_t keyArea = size - at - rowBytes;
    const size_t keysEnd = at + keyArea;
    Put<uint16_t>(&out, &at, static_cast<uint16_t>(s.previousKeys.size()));
    for (const std::string& key : s.previousKeys) {
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(key.size(), kKeyTextSize));
        if (at + 2 + n > keysEnd) break;
        Put<uint16_t>(&out, &at, n);
        std::memcpy(out.data() + at, key.data(), n);
        at += n;
    }
    if (s.record) std::memcpy(out.data() + keysEnd, s.record.get(), rowBytes);
    return out;
}

bool Decode(const std::vector<uint8_t>& in, uint16_t page, uint32_t rowBytes, PageStart* s) {
    size_t at = 0;
    // The fixed fields, the key count and the row must fit before anything is taken.
    if (in.size() < 20 + rowBytes) return false;
    // The page number is stored too, so a slot written for another page, or not written at all, is
    // refused.
    if (Take<uint32_t>(in, &at) != kSpillMagic || Take<uint16_t>(in, &at) != page) return false;
    s->split = Take<int32_t>(in, &at);
    s->copiesUsed = Take<uint16_t>(in, &at);
    s->ordinal = Take<int32_t>(in, &at);
    const bool hasRecord = Take<uint8_t>(in, &at) != 0;
    s->hasPrevious = Take<uint8_t>(in, &at) != 0;
    const size_t keysEnd = in.size() - rowBytes;
    const uint16_t count = Take<uint16_t>(in, &at);
    s->previousKeys.clear();
    for (uint16_t i = 0; i < count; ++i) {
        if (at + 2 > keysEnd) return false;
        const uint16_t n = Take<uint16_t>(in, &at);
        // A stored length must stay within the key area, or it would run into the row.
        if (n > kKeyTextSize || at + n > keysEnd) return false;
        s->previousKeys.emplace_back(reinterpret_cast<const char*>(in.data() + at), n);
        at += n;
    }
    s->record.reset();
    if (hasRecord) {
        // The row is allocated anew, as the old one was released when its start was spilled. On
        // failure `s` may be partly filled, which is why RowCacheLoad decodes into a local.
        Row* row = app::RecPosAllocFor(browse::CurrentDocument(), 0);
        if (!row) return false;
        std::memcpy(row, in.data() + keysEnd, rowBytes);
        s->record = Own(row);
    }
    return true;
}

// The spill file opened again for one read or write (a file removed
// meanwhile fails here, not silently later).
HANDLE OpenSpill(const PageTable& t) {
    if (!t.spillPath[0]) return nullptr;
    // Opened without sharing, so each user must close the handle before the next can open the
    // file.
    HANDLE file = CreateFileA(t.spillPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// The offset needs 64 bits: page 65535 with entries of 65535 bytes lies beyond 2 GB.
bool Seek(HANDLE file, int64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// After a spill file failed: reported once, and the starts it held are
// forgotten (their pages are laid out again from the pages before).
void SpillFailed(PageTable* t) {
    // The flag keeps the message from being shown again and stops SpillIfCrowded from trying
    // further.
    if (!t->spillFailed) ReportSpillFailure(*t);
    t->spillFailed = true;
    for (auto& [page, list] : t->rows)
        if (list && list->startSpilled) list->startKnown = list->startSpilled = false;
}

// Makes sure a page's start is in memory (loading it when spilled); false
// when it is not known or cannot be read.
bool StartInMemory(PageTable* t, PageRowList* list) {
    if (!list->startKnown) return false;
    if (!list->startSpilled) return true;
    // RowCacheLoad also succeeds when it had nothing to load, so the flag is tested as well.
    if (RowCacheLoad(list->page, list->page) && !list->startSpilled) return true;
    SpillFailed(t);
    return false;
}

// Spills the oldest page starts that are neither shown nor being built
// when more than the limit are in memory.
void SpillIfCrowded(PageTable* t, uint16_t building) {
    int inMemory = 0;
    for (auto& [page, list] : t->rows)
        if (list && list->startKnown && !list->startSpilled && list->start.record) ++inMemory;
    // Counts just the starts that hold a record, since those are what a spill releases.
    if (inMemory <= MemoryLimit() || t->spillFailed) return;
    uint16_t first = 0, last = 0;
    for (auto& [page, list] : t->rows) {
        // Goes down to half the limit, so that the next page does not spill again at once: with
        // 256, a count of 257 falls to 128.
        if (inMemory <= MemoryLimit() / 2) break;
        // Page 1 is left because its start is read from the found set. The page just before the
        // one being built stays too, as do that page and those after it.
        if (page <= 1 || page + 1 >= building || !list || list->held || list->startSpilled || !list->startKnown ||
            !list->start.record)
            continue;
        if (!first) first = page;
        last = page;
        --inMemory;
    }
    // The range may include pages passed over above; RowCacheSpill skips the held, unknown and
    // already spilled ones itself.
    if (first && !RowCacheSpill(first, last)) SpillFailed(t);
}

// Drops the records of the pages built without `keep` (all but `except`).
void ReleaseTransient(PageTable* t, uint16_t except) {
    for (auto& [page, list] : t->rows) {
        // Page numbers start at 1, so an `except` of 0 spares no page. The start is kept, which is
        // all that laying the page out again needs.
        if (!list || list->held || page == except || list->records.empty()) continue;
        list->records.clear();
        list->entries.clear();
        list->built = false;
    }
}

PageStart FirstStart() {
    PageStart s;
    // Without any record the start stays empty, which BuildOne turns into a blank record in design
    // mode.
    s.record = Own(PageFirstRecordRow());
    return s;
}

bool SameStart(const PageStart& a, const PageStart& b) {
    // True when one start has a record and the other has none.
    if (!a.record != !b.record) return false;
    // Records are compared by their id in the main table, not by row contents; the break keys are
    // not compared.
    if (a.record && MainId(a.record.get()) != MainId(b.record.get())) return false;
    return a.split == b.split && a.copiesUsed == b.copiesUsed && a.ordinal == b.ordinal;
}

// Lays out one page whose start is known (page 1: the found set's first
// record); false when the page cannot be laid out.
bool BuildOne(ViewInstance* v, LayoutRecord* l, PageTable* t, uint16_t p) {
    // Also passes the end of the page on as the next page's start and keeps `nextPage` and
    // `lastPage` up to date.
    PageRowList* list = PageRowListGet(v, p);
    if (!list) return false;
    if (p == 1) {
        // Read afresh each time, so a changed found set takes effect when page 1 is rebuilt.
        list->start = FirstStart();
        list->startKnown = true;
        list->startSpilled = false;
    } else if (!StartInMemory(t, list)) {
        // A start that cannot be read back: the pages are laid out again
        // from the nearest page before whose start is in memory.
        uint16_t from = static_cast<uint16_t>(p - 1);
        // Stops at page 1 at the latest, which needs no stored start. If page 9 is lost and page 6
        // has its start in memory, 6, 7 and 8 are laid out and the last one supplies the start of
        // 9.
        while (from > 1) {
            auto it = t->rows.find(from);
            if (it != t->rows.end() && it->second && it->second->startKnown && !it->second->startSpilled) break;
            --from;
        }
        for (uint16_t q = from; q < p; ++q)
            if (!BuildOne(v, l, t, q)) return false;
        // Fetched again because the builds above may have dropped this list, or ended the records
        // before page `p`.
        list = PageRowListGet(v, p);
        if (!list || !list->startKnown || list->startSpilled) return false;
    }
    if (p == 1) PrintClearStartingIndicator();
    // Design without records shows the layout once, with the blank record.
    PageSource source;
    source.blank = p == 1 && !list->start.record && (v->mode & kViewModeDesign);
    PageEnd end = LayOutPage(v, l, list->start, source, list);
    list->built = true;
    // An empty page past the first cannot happen: its start would have
    // been the end, which the page before reports.
    PageRowList* next = PageRowListGet(v, static_cast<uint16_t>(p + 1));
    // The page itself is laid out, so having no list for the next one is no failure.
    if (!next) return true;
    // `nextPage` is the first page not laid out so far, so anything below it has been built once.
    const bool wasBuilt = p + 1 < t->nextPage;
    // The start is loaded first because a spilled one has no record in memory to compare.
    const bool changed = !StartInMemory(t, next) || !SameStart(next->start, end.next);
    // The pages after this one were laid out from the old start, so they are dropped and the last
    // page is unknown again.
    if (wasBuilt && changed) {
        PageTableDropFrom(v, static_cast<uint16_t>(p + 1));
        t->lastPage = 0;
        next = PageRowListGet(v, static_cast<uint16_t>(p + 1));
    }
    if (changed || !next->startKnown) {
        next->start = std::move(end.next);
        next->startKnown = true;
        next->startSpilled = false;
    }
    if (t->nextPage <= p) t->nextPage = static_cast<uint16_t>(p + 1);
    // Also removes the list just fetched for the page after the last.
    if (end.ended) {
        t->lastPage = p;
        // This page was taken for the last one or lies past it, yet records remain, so the end has
        // to be found anew.
        PageTableDropFrom(v, static_cast<uint16_t>(p + 1));
    } else if (t->lastPage && t->lastPage <= p) {
        t->lastPage = 0;
    }
    return true;
}

void BuildFirstPage(void* view) {
    const LayoutRecord* l = Layout();
    // Does nothing for a view other than the current one, because the builder works on the current
    // view, nor for form layouts.
    if (!view || view != View() || !l || (l->kind & kKindFormLike)) return;
    ViewBuildPage(1, true, false);
}

void FreePages(void* view) {
    if (view) ViewFreePages(static_cast<const ViewInstance*>(view));
}

bool BuildHeldRow(uint16_t row, bool keep) { return ViewBuildPage(row, false, keep) != nullptr; }

void ReleaseHeldRow(uint16_t row) { ViewReleaseRowEntry(row, true); }

}  // namespace

void InstallPageBuilder() {
    // Must run before the page table and the browse code can reach this builder, as both call it
    // through these hooks.
    InstallPageTableHooks(PageTableHooks{&BuildFirstPage, &FreePages});
    browse::InstallHeldRowServices(browse::HeldRowServices{&BuildHeldRow, &ReleaseHeldRow});
}

int32_t PageColumnOffset(const LayoutRecord& l, int column) {
    // Distance from the first column to the given one; starts of 36 and 236 give 200 for column 1.
    // Column 0 and numbers from 10 up give 0.
    return column > 0 && column < 10 ? l.columnStarts[column] - l.columnStarts[0] : 0;
}

app::RecPosBufferData* PageFirstRecordRow() {
    // Works on a copy, so the current record does not move. The caller owns the row returned; null
    // means there is no first record.
    Row* row = browse::CopyCurrentRow();
    if (!row) return nullptr;
    const int body = browse::BrowseBodyPanel();
    // When the body is a panel of its own, its first row must be found as well.
    if (!app::RecMoveFirst(row, browse::BrowseMainTable()) || (body && !app::RecMoveFirstForPanel(row, body))) {
        app::RecPosFree(row);
        return nullptr;
    }
    return row;
}

PageRowList* ViewBuildPage(uint16_t page, bool rebuild, bool keep) {
    ViewInstance* v = View();
    LayoutRecord* l = Layout();
    // Page numbers start at 1. Null is returned for a page that does not exist as well as for one
    // that cannot be built.
    if (!v || !l || !l->root || page == 0 || page > kMaxBuiltPages) return nullptr;
    PageTable* t = PageTableEnsure(v, browse::BrowseFoundCount());
    if (t->lastPage && page > t->lastPage) return nullptr;
    // Each page takes its start from the one before, so asking for page 5 when 3 is next lays out
    // 3 and 4 first. Their records are released as it goes, to keep memory low on long jumps.
    while (t->nextPage < page && !t->lastPage) {
        const uint16_t p = t->nextPage;
        if (!BuildOne(v, l, t, p)) return nullptr;
        ReleaseTransient(t, 0);
        SpillIfCrowded(t, p);
    }
    // The loop may have met the end of the records before reaching `page`.
    if (t->lastPage && page > t->lastPage) return nullptr;
    PageRowList* list = PageRowListGet(v, page);
    if (!list) return nullptr;
    // A page whose records were released still has its start but is no longer `built`, so it is
    // laid out again.
    if (rebuild || !list->built) {
        ReleaseTransient(t, page);
        if (!BuildOne(v, l, t, page)) return nullptr;
        // Building may have replaced the list, so the earlier pointer is not used further.
        list = PageRowListGet(v, page);
        SpillIfCrowded(t, page);
    }
    if (t->lastPage && page > t->lastPage) return nullptr;
    // A held page is spared by ReleaseTransient and by spilling until ViewReleaseRowEntry frees
    // it. The contents of a page that is not held may vanish with the next build.
    if (keep) list->held = true;
    return list;
}

PageRowList* ViewReleaseRowEntry(uint16_t page, bool free) {
    PageTable* t = PageTableOf(View());
    if (!t) return nullptr;
    auto it = t->rows.find(page);
    if (it == t->rows.end() || !it->second) return nullptr;
    PageRowList* list = it->second.get();
    // Without `free` this merely looks the page up. With it the start remains, so the page can be
    // built again.
    if (free) {
        list->entries.clear();
        list->records.clear();
        list->built = false;
        list->held = false;
    }
    return list;
}

int PageEntryForRecord(uint16_t page, const app::RecPosBufferData* record) {
    PageTable* t = PageTableOf(View());
    if (!t || !record) return -1;
    auto it = t->rows.find(page);
    if (it == t->rows.end() || !it->second) return -1;
    // Matches by main table id and returns the first entry, so for labels that is the first copy
    // on the page.
    const uint32_t id = MainId(record);
    const std::vector<PageEntryRecord>& records = it->second->records;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].record && MainId(records[i].record.get()) == id) return static_cast<int>(i);
    return -1;
}

bool ViewLocateRecordRow(RowPos* row, LRect* extent, const app::RecPosBufferData* record) {
    const LayoutRecord* l = Layout();
    if (!row || !l || !l->root) return false;
    // A form fills the layout's whole area, so it needs no built page.
    if (l->kind & kKindFormLike) {
        if (extent) *extent = l->root->rect;
        row->x = l->root->rect.left;
        row->y = l->root->rect.top;
        return true;
    }
    // `row->row` must already name the page; if its records are released or lack this one, the
    // result is false and `row` is unchanged.
    const int index = PageEntryForRecord(row->row, record);
    if (index < 0) return false;
    const PageEntry& e = PageTableOf(View())->rows[row->row]->entries[static_cast<size_t>(index)];
    if (extent) *extent = LRect{e.left, e.top, e.right, e.bottom};
    row->x = e.left;
    row->y = e.top;
    return true;
}

PageFlowEnd PageFlowRecord(const RowPos& start, const app::RecPosBufferData* record, uint32_t bandMask) {
    PageFlowEnd end;
    LayoutRecord* l = Layout();
    // Stored even when there is no layout, so PageFlowState reports this start either way.
    FlowState() = start;
    end.row = start.row;
    if (!l || !l->root) return end;
    RecordPlacements placed;
    if (record) {
        placed = PrintPlaceRecord(record, l->root, bandMask);
    } else {
        const LRect body = PartBandRect(l, l->root, kPartPanel, 0);
        placed.bodyHeight = body.bottom - body.top;
    }
    const int32_t height = PrintRecordHeight(*l->root, bandMask, placed.bodyHeight, placed.bandHeights);
    // At least 1, so each turn of the loop below moves the bottom up and it comes to an end.
    const int32_t room = std::max<int32_t>(1, ViewPrintRoom(*l));
    const int32_t top = l->root->rect.top;
    int32_t bottom = start.y + height;
    uint16_t row = start.row;
    // What does not fit goes on at the next page's top.
    while (bottom > top + room && row < kMaxBuiltPages) {
        bottom = top + (bottom - (top + room));
        ++row;
    }
    end.row = row;
    end.bottom = bottom;
    return end;
}

RowPos PageFlowState() { return FlowState(); }

TransientPages ViewBuildSingleRecordPages(const app::RecPosBufferData* record, bool blank) {
    TransientPages out;
    const ViewInstance* v = View();
    LayoutRecord* l = Layout();
    // With neither a record nor `blank` there is nothing to show, and the result has no pages.
    if (!v || !l || !l->root || (!record && !blank)) return out;
    PageStart start;
    start.record = blank ? PageRecord() : Copy(record);
    PageSource source;
    // Keeps LayOutPage from looking for a following record, so the pages end with this one.
    source.single = true;
    source.blank = blank;
    // A tall record takes several pages, each begun where the last left off. These lists belong to
    // the result and do not enter the view's page table.
    for (uint16_t page = 1; page < kMaxBuiltPages; ++page) {
        auto list = std::make_unique<PageRowList>();
        list->page = page;
        PageEnd end = LayOutPage(v, l, start, source, list.get());
        list->built = true;
        out.pages.push_back(std::move(list));
        if (end.ended) break;
        start = std::move(end.next);
    }
    return out;
}

bool RowCacheTempFile() {
    PageTable* t = PageTableOf(View());
    if (!t) return false;
    // One file serves the table for as long as it is marked spilled.
    if (t->spilled && t->spillPath[0]) return true;
    HANDLE file = app::TempFileCreate("PARR", t->spillPath);
    if (!file) return false;
    // Closed at once because OpenSpill opens it by path without sharing.
    CloseHandle(file);
    t->spilled = true;
    return true;
}

bool RowCacheSpill(uint16_t first, uint16_t last) {
    PageTable* t = PageTableOf(View());
    const LayoutRecord* l = Layout();
    if (!t || !l || first == 0 || last < first) return false;
    if (!RowCacheTempFile()) return false;
    // Fixed at the first spill, since it sets where each page lies: with 1000 bytes, page 3 is at
    // 3000. A later change would misplace the entries already written.
    if (!t->entrySize) t->entrySize = static_cast<uint16_t>(std::min<uint32_t>(EntrySize(*l), 0xFFFF));
    const uint32_t rowBytes = RowBytes();
    // The size is capped at 65535, so a very large row may not fit; then nothing is spilled.
    if (t->entrySize < 20 + rowBytes) return false;
    HANDLE file = OpenSpill(*t);
    if (!file) return false;
    bool ok = true;
    std::vector<PageRowList*> written;
    for (uint16_t p = first; ok && p <= last; ++p) {
        auto it = t->rows.find(p);
        if (it == t->rows.end() || !it->second) continue;
        PageRowList* list = it->second.get();
        if (!list->startKnown || list->startSpilled || list->held) continue;
        const std::vector<uint8_t> bytes = Encode(list->start, p, t->entrySize, rowBytes);
        DWORD done = 0;
        // A short write counts as a failure, as a partial entry could not be read back.
        ok = Seek(file, int64_t{p} * t->entrySize) &&
             WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
        if (ok) written.push_back(list);
    }
    CloseHandle(file);
    // After a failure all starts stay in memory, even those already written.
    if (!ok) return false;
    // Only what was written whole leaves memory.
    for (PageRowList* list : written) {
        // The split, copies and ordinal stay in place but are not to be used while `startSpilled`
        // is set; StartInMemory sees to that.
        list->start.record.reset();
        list->start.previousKeys.clear();
        list->startSpilled = true;
        // The laid-out contents go as well, so the page is built again after its start is loaded.
        list->records.clear();
        list->entries.clear();
        list->built = false;
    }
    return true;
}

bool RowCacheLoad(uint16_t first, uint16_t last) {
    PageTable* t = PageTableOf(View());
    if (!t || !t->spilled || !t->entrySize) return false;
    HANDLE file = OpenSpill(*t);
    if (!file) return false;
    const uint32_t rowBytes = RowBytes();
    bool ok = true;
    for (uint16_t p = first; ok && p <= last; ++p) {
        auto it = t->rows.find(p);
        // Pages whose start is in memory are passed over, so a range with nothing spilled
        // succeeds.
        if (it == t->rows.end() || !it->second || !it->second->startSpilled) continue;
        std::vector<uint8_t> bytes(t->entrySize);
        DWORD done = 0;
        PageStart start;
        ok = Seek(file, int64_t{p} * t->entrySize) &&
             ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size() &&
             Decode(bytes, p, rowBytes, &start);
        if (ok) {
            // Taken over only after the whole entry decoded, so a failed read leaves the page
            // marked as spilled. Pages loaded before the failure stay loaded.
            it->second->start = std::move(start);
            it->second->startSpilled = false;
        }
    }
    CloseHandle(file);
    return ok;
}

int RowCacheSetMemoryLimit(int starts) {
    const int old = MemoryLimit();
    // At least 2, so that half of it still leaves one start in memory. The old limit is returned
    // so that a caller can put it back.
    MemoryLimit() = std::max(2, starts);
    return old;
}

}  // namespace views
