/*
 * Creates, copies, names, finds and frees a document's layouts and sends messages to the objects
 * on their pages. A layout is a LayoutRecord in a movable global block, reached by locking its
 * handle. The page being worked on sits in `current`, a working copy of its entry in `pages`;
 * LayoutSelectPage writes it back before loading another. LayoutCreate and LayoutDuplicate build a
 * layout and may list it in the document; the delete functions unlist it, then free it with
 * LayoutFree.
 */
#include "layout/layouts.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app_state.h"
#include "design/parts.h"
#include "document_records.h"
#include "handle_list.h"
#include "layout/page_metrics.h"
#include "layout/units.h"
#include "locale_settings.h"
#include "message_box.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "standard_menu_names.h"
#include "view_context.h"
#include "view_list.h"
#include "layout/view_instance.h"
#include "VLMRES_ids.h"

namespace views {

namespace {

constexpr int kCopyOfString = 308;
constexpr int kCopyNumberedString = 510;
constexpr int kPrefUnitCode = IDS_PREF_MEASURE_UNIT;
constexpr uint32_t kDocReusesFirstLayout = 0x800;

struct KindName {
    uint16_t kind;
    int stringId;
    int counter;   // index of the document's counter for the kind
};
constexpr KindName kKindNames[] = {
    {kKindForm, 601, 0},      {kKindReport, 602, 1},    {kKindLabels, 603, 2},   {kKindFormLetter, 604, 3},
    {kKindChart, 605, 4},     {kKindWorksheet, 606, 5}, {kKindCrosstab, 607, 6}, {kKindEnvelope, 631, 7},
};

const KindName* KindNameOf(uint16_t kind) {
    const uint16_t proper = kind & kLayoutKindMask;
    for (const KindName& k : kKindNames)
        if (k.kind == proper) return &k;
    return nullptr;
}

// Holds the lock for one scope: `layout` is null for a null handle or a failed lock, and the
// pointer must not be used after the scope ends.
struct Locked {
    explicit Locked(HGLOBAL h) : handle(h), layout(h ? static_cast<LayoutRecord*>(GlobalLock(h)) : nullptr) {}
    ~Locked() {
        if (layout) GlobalUnlock(handle);
    }
    HGLOBAL handle;
    LayoutRecord* layout;
};

app::AHandleList* ListOf(DocumentRecord* d) { return d ? static_cast<app::AHandleList*>(d->viewList) : nullptr; }
HGLOBAL HandleOf(uint32_t v) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(v)); }

// Whether a layout of the document other than `except` has the name (case ignored).
bool NameUsed(DocumentRecord* doc, const char* name, HGLOBAL except) {
    const uint32_t n = DocLayoutCount(doc);
    for (uint32_t i = 0; i < n; ++i) {
        HGLOBAL h = DocLayoutAt(doc, i);
        // The exception lets a layout be checked against all the others without meeting its own
        // name.
        if (h == except) continue;
        Locked l(h);
        if (l.layout && strcasecmp(l.layout->name, name) == 0) return true;
    }
    return false;
}

HGLOBAL CurrentViewLayout() {
    const auto* view = static_cast<const ViewInstance*>(app::CurrentView().view);
    return view ? view->layout : nullptr;
}

// In the other document the current view's layout does not count, so its name stays available
// there.
bool NameFree(DocumentRecord* doc, DocumentRecord* other, const char* name) {
    return !NameUsed(doc, name, nullptr) && !(other && NameUsed(other, name, CurrentViewLayout()));
}

// Falls back to 96 dots per inch when there is no device context or it reports nothing usable.
int32_t ScreenDpi(int index) {
    HDC dc = GetDC(app::App().mainWindow);
    int32_t dpi = dc ? GetDeviceCaps(dc, index) : 0;
    if (dc) ReleaseDC(app::App().mainWindow, dc);
    return dpi > 0 ? dpi : 96;
}

char* CopyText(const char* text) {
    if (!text) return nullptr;
    // The zeroed block has at least kBlockTextSize bytes, so a short text leaves room to grow in
    // place; a longer one gets its length plus the terminator.
    char* copy = static_cast<char*>(std::calloc(std::strlen(text) + 1 > kBlockTextSize ? std::strlen(text) + 1 : kBlockTextSize, 1));
    if (copy) std::strcpy(copy, text);
    return copy;
}

// The record is copied whole first, then what must not be shared is replaced: parent, texts and
// sort order. A child that cannot be allocated is left out and the others close up, so childCount
// matches the filled entries.
PartRecord* CopyPartTree(const PartRecord* source, PartRecord* parent) {
    auto* p = new (std::nothrow) PartRecord(*source);
    if (!p) return nullptr;
    p->parent = parent;
    p->text = CopyText(source->text);
    p->sortOrder = nullptr;
    for (int i = 0; i < p->bandCount; ++i) p->bands[i].text = CopyText(source->bands[i].text);
    p->childCount = 0;
    for (int i = 0; i < source->childCount; ++i)
        if (PartRecord* c = CopyPartTree(source->children[i], p)) p->children[p->childCount++] = c;
    return p;
}

// The four area parts lie inside the layout record, outside the root's tree, so they are matched
// by position in the array; a part of the tree is matched through PartCounterpart. A reference
// without a part keeps just its code.
PartRef PartRefInCopy(const LayoutRecord& from, LayoutRecord* to, const PartRef& ref) {
    PartRef mapped{ref.code, nullptr};
    if (!ref.part) return mapped;
    for (int i = 0; i < 4; ++i)
        if (ref.part == &from.areaParts[i]) mapped.part = &to->areaParts[i];
    if (!mapped.part) mapped.part = PartCounterpart(from.root, to->root, ref.part);
    return mapped;
}

// Every page's objects go into the copy through their own object scripts
// (messages 34 and 35), in drawing order, in the copy's parts and in their
// tab order; the page names go with them.
void CopyPageObjects(LayoutRecord* from, LayoutRecord* to) {
    const uint16_t shown = from->currentPage;
    for (uint16_t p = 1; p <= from->pageCount && p <= kMaxPages; ++p) {
        // Both layouts must show the same page, since objects are read from and created in
        // `current`.
        if (!LayoutSelectPage(from, p) || !LayoutSelectPage(to, p)) continue;
        const LayoutPageEntry& page = from->current;
        // Maps a source index to the index in the copy, 0 for not copied; an object may land
        // elsewhere, say source 5 at 2, so made[5] is 2.
        std::vector<uint16_t> made(page.capacity, 0);
        for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
            ObjSlot& source = page.objects[i];
            MemBuf script;
            if (!ObjSend(&source, OM_SAVE, 0, reinterpret_cast<LPARAM>(&script))) continue;
            ObjSlot copy;
            ObjInitSlot(&copy);
            copy.proc = source.proc;
            if (!ObjSend(&copy, OM_LOAD, 0, reinterpret_cast<LPARAM>(&script))) {
                ObjSend(&copy, OM_DESTROY, 0, 0);
                continue;
            }
            const uint16_t index = ObjCreateFromTemplate(to, &copy, kCreateCopy, PartRefInCopy(*from, to, source.part));
            // Without a slot the rest of the page's objects are given up, but the tab order of
            // those made and the page name are still carried over.
            if (!index) {
                ObjSend(&copy, OM_DESTROY, 0, 0);
                break;
            }
            to->current.objects[index].partFlags = source.partFlags;
            made[i] = index;
        }
        // Tab order is independent of drawing order, so it is rebuilt once the page's objects have
        // their new indexes.
        for (int32_t i = page.tabFirst; i > 0 && i < page.capacity; i = page.objects[i].tabNext)
            if (made[i]) TabOrderAppendObject(&to->current, made[i]);
        if (page.pageName) to->current.pageName = CopyText(page.pageName);
    }
    // The source goes back to the page it showed; the copy is left on page 1.
    if (shown) LayoutSelectPage(from, shown);
    LayoutSelectPage(to, 1);
}

void SetupAreasAndParts(LayoutRecord* l) {
    const LRect& page = l->page;
    const LRect& pr = l->printable;
    // The wider of the two margins is used on both sides, which centres the content: page 0 to
    // 1000 with printable 20 to 950 gives dx 50 and content 50 to 950.
    const int32_t dx = std::max(pr.left - page.left, page.right - pr.right);
    const int32_t dy = std::max(pr.top - page.top, page.bottom - pr.bottom);
    l->content = LRect{page.left + std::max(dx, 0), page.top + std::max(dy, 0), page.right - std::max(dx, 0),
                       page.bottom - std::max(dy, 0)};
    l->repeatColumns = 0;
    l->columnStarts[0] = l->content.left;
    l->columnStarts[1] = l->content.right;
    // Areas 0 and 2 start with no height at the top of the content, 1 and 3 at its bottom;
    // LayoutApplyPageSetup relies on this even and odd split.
    l->areas[0] = LRect{l->content.left, l->content.top, l->content.right, l->content.top};
    l->areas[1] = LRect{l->content.left, l->content.bottom, l->content.right, l->content.bottom};
    l->areas[2] = l->areas[0];
    l->areas[3] = l->areas[1];
}

void CopyRootStyleToAreas(LayoutRecord* l) {
    for (PartRecord& a : l->areaParts) {
        a.style = l->root->style;
        a.frameFlags = l->root->frameFlags;
        a.styleRef = l->root->styleRef;
    }
}

uint16_t ViewMode() {
    const auto* view = static_cast<const ViewInstance*>(app::CurrentView().view);
    return view ? view->mode : kViewModeDesign;
}

// Sends message 32 with `flags` to the current page's objects from the
// first, following the next links unless an object names the index to go
// on from; the last object visited.
uint16_t MarkCurrentPage(LayoutRecord* l, uint32_t flags) {
    LayoutPageEntry& page = l->current;
    uint16_t last = 0;
    for (uint16_t i = page.firstObject; i && i < page.capacity;) {
        last = i;
        const intptr_t next = ObjSend(&page.objects[i], OM_MARK, flags, 0);
        // The reply is used when it is a valid index other than the object's own; anything else
        // means the ordinary next link.
        i = next > 0 && next < page.capacity && next != i ? static_cast<uint16_t>(next) : page.objects[i].next;
    }
    return last;
}

void MarkPages(LayoutRecord* l, uint32_t flags, bool reselect) {
    const uint16_t previous = l->currentPage;
    for (uint16_t p = 1; p <= l->pageCount; ++p) {
        if (!LayoutSelectPage(l, p)) continue;
        // lastObject is set in the working entry and reaches `pages` when the next page is
        // selected.
        l->current.lastObject = MarkCurrentPage(l, flags);
    }
    // Without `reselect` the layout stays on the last page selected here.
    if (reselect && previous) LayoutSelectPage(l, previous);
}

}  // namespace

// An inch value of 2000 becomes 2880, then 46080. Any unit code but inches counts as metric: 25400
// becomes 1000 thousandths of an inch, then 23040. The 64-bit steps keep the products from
// overflowing before the final cast.
int32_t UnitsFromThousandths(int32_t value, uint16_t unitCode) {
    // To thousandths of an inch first, then x 1440 / 1000 x 16.
    const int64_t milliInches = unitCode == kUnitInches ? value : int64_t{value} * 1000 / 254 / 100;
    return static_cast<int32_t>(milliInches * 1440 / 1000 * 16);
}

uint32_t DocLayoutCount(DocumentRecord* document) {
    app::AHandleList* list = ListOf(document);
    return list ? list->Count() : 0;
}

HGLOBAL DocLayoutAt(DocumentRecord* document, uint32_t n) {
    app::AHandleList* list = ListOf(document);
    app::AHandleList::Node* node = list ? list->FindIndex(n) : nullptr;
    return node ? HandleOf(node->handle) : nullptr;
}

bool LayoutSelectPage(LayoutRecord* l, uint16_t page) {
    if (page < 1 || page > kMaxPages) return false;
    // The table test matters as well as the number: a page can be current and still have no table.
    if (l->currentPage == page && l->current.objectTable) return true;
    // Page 0, which LayoutDuplicate sets, means there is no working entry to write back; otherwise
    // skipping this would lose changes made since the page was selected.
    if (l->currentPage >= 1 && l->currentPage <= kMaxPages) l->pages[l->currentPage - 1] = l->current;
    l->currentPage = page;
    l->current = l->pages[page - 1];
    if (!LayoutPageEnsureTable(&l->current)) return false;
    // Ensuring the table may have filled in `current`, so the entry in `pages` is brought level
    // with it.
    l->pages[page - 1] = l->current;
    return true;
}

HGLOBAL LayoutCreate(DocumentRecord* doc, uint16_t kind, const LabelDefinition* def, bool unlisted) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(LayoutRecord));
    if (!handle) return nullptr;
    // The block is raw memory, so the record is constructed in place; LayoutFree calls the
    // destructor by hand to match.
    auto* l = new (GlobalLock(handle)) LayoutRecord();
    uint32_t unit = app::GetPreference(kPrefUnitCode, 0);
    if (unit == 0) unit = app::Locale().measurement == 1 ? kUnitInches : kUnitMetric;
    l->unitCode = static_cast<uint16_t>(unit);
    l->linkCount = 1;
    l->document = doc;
    l->kind = kind;
    if ((kind & kKindFormLike) && !(kind & 0x100) && !KindIsEnvelope(kind)) l->options |= kLayoutOptNewForm;
    l->pageCount = 1;
    LayoutSelectPage(l, 1);
    l->screenDpi[0] = ScreenDpi(LOGPIXELSX);
    l->screenDpi[1] = ScreenDpi(LOGPIXELSY);
    if (def) {
        l->printerSettings = def->printerSettings;
        l->paperCode = def->paperCode;
        // Set before the metrics are fetched, because PrintGetPageMetrics is passed this kind.
        if (def->feed == 1) l->kind |= kKindPageGiven;
        const int32_t w = UnitsFromThousandths(def->labelWidth, def->unitCode);
        const int32_t h = UnitsFromThousandths(def->labelHeight, def->unitCode);
        const int32_t gx = UnitsFromThousandths(def->horizontalGap, def->unitCode);
        const int32_t gy = UnitsFromThousandths(def->verticalGap, def->unitCode);
        if (KindIsEnvelope(kind) && w < h) l->options |= kLayoutOptTallEnvelope;
        l->labelSize[0] = w, l->labelSize[1] = h;
        l->labelGaps[0] = gx, l->labelGaps[1] = gy;
        // A tractor feed's paper is the block of labels, past the feed's edge.
        l->page.left = UnitsFromThousandths(def->leftOffset, def->unitCode) + (def->feed == 1 ? kTractorFeedEdge : 0);
        l->page.top = UnitsFromThousandths(def->topOffset, def->unitCode);
        // Each column brings its gap, the last one too: three columns of 100 with a gap of 10 make
        // a page 330 wide.
        l->page.right = l->page.left + (def->columnsLessOne + 1) * (w + gx);
        l->page.bottom = l->page.top + def->rows * (h + gy);
        l->printable = l->page;
    }
    PageMetrics m;
    m.page = l->page;
    m.printable = l->printable;
    PrintGetPageMetrics(l->kind, l->printerSettings, l->screenDpi[0], l->screenDpi[1], &m);
    std::memcpy(l->printerDpi, m.resolution, sizeof l->printerDpi);
    l->page = m.page;
    l->printable = m.printable;
    std::memcpy(l->surfaceExtent, m.surfaceExtent, sizeof l->surfaceExtent);
    SetupAreasAndParts(l);
    if (!LayoutPartTableInit(l)) {
        GlobalUnlock(handle);
        LayoutFree(handle);
        return nullptr;
    }
    l->root = PartCreate(1, 256, nullptr, &l->content);
    if (!l->root) {
        GlobalUnlock(handle);
        LayoutFree(handle);
        return nullptr;
    }
    CopyRootStyleToAreas(l);
    l->rememberedPage = 1;
    std::string menu;
    app::StrHolderLoadDefaultName(&menu);
    if (!menu.empty()) l->menuName = CopyText(menu.c_str());
    LayoutMakeUniqueName(doc, kKindForm, l->name);
    LayoutRecalcParts(l, ViewMode());
    // Labels several across repeat the body in that many columns; one across
    // keeps the single column over the content.
    if (def && def->columnsLessOne > 0) LayoutSetColumns(l, def->columnsLessOne);
    GlobalUnlock(handle);
    // An unlisted layout, or one for a document with this flag, is not added to the document's
    // list here, so the caller has to keep the handle.
    const bool reuses = doc && (doc->flags & kDocReusesFirstLayout);
    if (doc && !unlisted && !reuses) docsupport::DocAddLayout(doc, handle);
    return handle;
}

void LayoutFreePageObjects(LayoutPageEntry* page) {
    if (page->objects) {
        // Walks from the top of the drawing order down; the previous link is read first because
        // OM_DESTROY may clear the slot. The table goes last, since the slots live in it.
        for (uint16_t i = page->lastObject; i && i < page->capacity;) {
            ObjSlot& s = page->objects[i];
            const uint16_t previous = s.previous;
            ObjSend(&s, OM_DESTROY, 0, 0);
            std::free(s.name);
            s.name = nullptr;
            i = previous;
        }
    }
    LayoutPageFreeTable(page);
}

int LayoutFree(HGLOBAL handle) {
    if (!handle) return 0;
    app::Neighbour().script->ScrLayoutGoing(handle);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
    if (!l) return 0;
    app::CurrentViewContext& ctx = app::CurrentView();
    void* previousLayout = ctx.layout;
    // Object procedures look up their layout in the current context, so this one stands in while
    // its objects are destroyed.
    ctx.layout = l;
    // The working entry may hold newer links than `pages`; clearing it after the loop keeps no
    // second reference to the freed tables.
    if (l->currentPage >= 1 && l->currentPage <= kMaxPages) l->pages[l->currentPage - 1] = l->current;
    for (LayoutPageEntry& page : l->pages) LayoutFreePageObjects(&page);
    l->current = LayoutPageEntry{};
    PartFree(l->root);
    for (PartRecord& a : l->areaParts) std::free(a.text);
    if (l->printerSettings) GlobalFree(l->printerSettings);
    LayoutPartTableFree(l);
    std::free(l->menuName);
    std::free(l->worksheetName);
    std::free(l->description);
    delete l->fieldList;
    ctx.layout = previousLayout;
    // If the context pointed at this layout before the call, it is emptied rather than left
    // pointing at freed memory.
    if (ctx.layoutHandle == handle || ctx.layout == l) {
        ctx.layoutHandle = nullptr;
        ctx.layout = nullptr;
    }
    if (auto* view = static_cast<ViewInstance*>(ctx.view); view && view->layout == handle) view->layout = nullptr;
    l->~LayoutRecord();
    GlobalUnlock(handle);
    GlobalFree(handle);
    return 1;
}

// Returns 0 without a change for an empty name or one that another layout of the document bears;
// the layout's own name is excepted, so a change of case alone is accepted.
int LayoutSetName(HGLOBAL handle, const char* name) {
    Locked l(handle);
    if (!l.layout || !name || !*name) return 0;
    // The document's directory of views refuses two views of one name.
    if (NameUsed(l.layout->document, name, handle)) return 0;
    std::snprintf(l.layout->name, sizeof l.layout->name, "%s", name);
    LayoutMarkChanged(l.layout);
    return 1;
}

// Letter case counts here, unlike in DocFindLayoutByName.
int LayoutIndexByName(DocumentRecord* doc, const char* name) {
    const uint32_t n = DocLayoutCount(doc);
    for (uint32_t i = 0; i < n && name; ++i) {
        Locked l(DocLayoutAt(doc, i));
        if (l.layout && std::strcmp(l.layout->name, name) == 0) return static_cast<int>(i);
    }
    return 0;
}

// The handle comes back unlocked; a null name finds nothing.
HGLOBAL DocFindLayoutByName(const char* name, DocumentRecord* doc) {
    const uint32_t n = DocLayoutCount(doc);
    for (uint32_t i = 0; i < n && name; ++i) {
        HGLOBAL h = DocLayoutAt(doc, i);
        Locked l(h);
        if (l.layout && strcasecmp(l.layout->name, name) == 0) return h;
    }
    return nullptr;
}

HGLOBAL LayoutFindByName(const char* name) { return DocFindLayoutByName(name, app::CurrentView().document); }

HGLOBAL LayoutFindByFormName(DocumentRecord* doc, const char* name) {
    const uint32_t n = DocLayoutCount(doc);
    for (uint32_t i = 0; i < n && name; ++i) {
        HGLOBAL h = DocLayoutAt(doc, i);
        Locked l(h);
        if (l.layout && std::strcmp(l.layout->formName, name) == 0) return h;
    }
    return nullptr;
}

int DocGetLayoutName(DocumentRecord* doc, uint32_t n, char* text, int size) {
    if (n >= DocLayoutCount(doc) || !text || size <= 0) return 0;
    Locked l(DocLayoutAt(doc, n));
    if (!l.layout) return 0;
    std::snprintf(text, static_cast<size_t>(size), "%s", l.layout->name);
    return 1;
}

// An empty name takes the kind's string as the format and the document's counter as the start; a
// given name is kept if free, else numbered on. `name` must have room for kLayoutNameSize bytes,
// and is left as it was when 0 is returned.
int LayoutMakeDefaultName(DocumentRecord* doc, uint16_t kind, char* name, DocumentRecord* other) {
    std::string format;
    long number = 0;
    if (!name[0]) {
        const KindName* k = KindNameOf(kind);
        char text[kLayoutNameSize] = {};
        if (!k || app::UtilLoadString(k->stringId, text, sizeof text) <= 0) return 0;
        format = text;
        number = doc ? doc->viewKindCounters[k->counter] : 0;
    } else {
        if (NameFree(doc, other, name)) return 1;
        size_t end = std::strlen(name), digits = end;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
        // "Report 9" continues as "Report 10", while "Sales" becomes "Sales 1". Nine or more
        // digits are treated as text, which keeps the number within an int.
        if (digits < end && end - digits < 9) {
            number = std::strtol(name + digits, nullptr, 10);
            format.assign(name, digits);
        } else {
            format.assign(name);
            format += ' ';
        }
        std::string escaped;
        // The name becomes a printf format, so its own percent signs are doubled: "50% off" gives
        // "50%% off %d".
        for (char c : format) escaped += c == '%' ? std::string("%%") : std::string(1, c);
        format = escaped + "%d";
    }
    // The search starts one past the number found and gives up after 99999 tries.
    for (long candidate = number + 1; candidate < number + 100000; ++candidate) {
        char text[kLayoutNameSize];
        std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(candidate));
        if (NameFree(doc, other, text)) {
            std::snprintf(name, kLayoutNameSize, "%s", text);
            return 1;
        }
    }
    return 0;
}

int LayoutMakeUniqueName(DocumentRecord* doc, uint16_t kind, char* name) {
    return LayoutMakeDefaultName(doc, kind, name, nullptr);
}

HGLOBAL LayoutDuplicate(HGLOBAL source, bool unlisted, bool freshPartTree) {
    Locked src(source);
    if (!src.layout) return nullptr;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(LayoutRecord));
    if (!handle) return nullptr;
    // The copy starts with the source's pointers; the owned ones must be replaced below, or
    // freeing one layout would leave the other with freed memory.
    auto* l = new (GlobalLock(handle)) LayoutRecord(*src.layout);
    const LayoutRecord& s = *src.layout;
    l->root = freshPartTree || !s.root ? PartCreate(1, 256, nullptr, &l->content) : CopyPartTree(s.root, nullptr);
    for (int i = 0; i < 4; ++i) l->areaParts[i].text = CopyText(s.areaParts[i].text);
    // The copied entries still refer to the source's object tables, so they are emptied, not
    // freed, before pages are selected in the copy.
    for (LayoutPageEntry& p : l->pages) p = LayoutPageEntry{};
    std::memset(l->pageRecordIds, 0, sizeof l->pageRecordIds);
    std::memset(l->pageRecordHeads, 0, sizeof l->pageRecordHeads);
    l->current = LayoutPageEntry{};
    l->currentPage = 0;
    l->partTable = nullptr;
    l->activePart = 0;
    LayoutPartTableInit(l);
    l->linkCount = 1;
    l->menuName = CopyText(s.menuName);
    l->worksheetName = CopyText(s.worksheetName);
    l->description = CopyText(s.description);
    l->fieldList = s.fieldList ? new (std::nothrow) LayoutFieldList(*s.fieldList) : nullptr;
    l->rememberedPage = 1;
    // LayoutFree frees this handle, so the copy must not share the source's.
    l->printerSettings = nullptr;
    l->sectionRecord = 0;
    l->changeCount = 0;
    l->selectedCount = 0;
    if (freshPartTree) LayoutSelectPage(l, 1);
    else CopyPageObjects(src.layout, l);
    if (!unlisted && l->document) {
        char format[kLayoutNameSize] = {};
        char text[kLayoutNameSize * 2] = {};
        if (app::UtilLoadString(kCopyOfString, format, sizeof format) > 0)
            std::snprintf(text, sizeof text, format, s.name);
        // Cut before the comparison, so the name tested is the name stored.
        text[kLayoutNameSize - 1] = 0;
        if (!text[0] || NameUsed(l->document, text, nullptr)) {
            text[0] = 0;
            if (app::UtilLoadString(kCopyNumberedString, format, sizeof format) > 0) {
                for (int n = 2; n < 100000; ++n) {
                    std::snprintf(text, sizeof text, format, n, s.name);
                    text[kLayoutNameSize - 1] = 0;
                    if (!NameUsed(l->document, text, nullptr)) break;
                }
            }
        }
        // Every road above leaves the text ended within the name's size.
        std::memcpy(l->name, text, sizeof l->name);
        docsupport::DocAddLayout(l->document, handle);
    }
    LayoutRecalcParts(l, ViewMode());
    GlobalUnlock(handle);
    return handle;
}

namespace {
bool UserMayView(DocumentRecord* doc, HGLOBAL layout) {
    Locked l(layout);
    return l.layout && app::Neighbour().privileges->UserMayViewLayout(doc, l.layout->name);
}
}  // namespace

namespace {
// Takes the layout out of the document's list, marked deleted, its part
// texts freed.
void Unlist(DocumentRecord* doc, app::AHandleList* list, app::AHandleList::Node* node, HGLOBAL handle) {
    list->RemoveAt(node);
    // The document keeps its own count of views, which has to follow the list.
    doc->viewCount = static_cast<uint16_t>(list->Count());
    Locked l(handle);
    if (!l.layout) return;
    l.layout->deleted = 1;
    // The texts are set to null because LayoutFree goes over the same parts later and would free
    // them twice.
    std::free(l.layout->root ? l.layout->root->text : nullptr);
    if (l.layout->root) l.layout->root->text = nullptr;
    for (PartRecord& a : l.layout->areaParts) {
        std::free(a.text);
        a.text = nullptr;
    }
}
}  // namespace

int LayoutDelete(DocumentRecord* doc, HGLOBAL handle) {
    app::AHandleList* list = ListOf(doc);
    app::AHandleList::Node* node =
        list && handle ? list->Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle))) : nullptr;
    if (!node) return 0;
    Unlist(doc, list, node, handle);
    app::CurrentViewContext& c = app::CurrentView();
    if (c.layoutHandle == handle) {
        // The current layout is held locked by the context, so that lock is given up before the
        // block is freed.
        GlobalUnlock(handle);
        c.layoutHandle = nullptr;
        c.layout = nullptr;
    }
    LayoutFree(handle);
    return 1;
}

int LayoutDeleteCurrent() {
    app::CurrentViewContext& c = app::CurrentView();
    auto* view = static_cast<ViewInstance*>(c.view);
    HGLOBAL handle = view ? view->layout : nullptr;
    DocumentRecord* doc = view ? view->document : nullptr;
    app::AHandleList* list = ListOf(doc);
    if (!handle || !list || list->Count() < 2) return 0;
    app::AHandleList::Node* node = list->Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
    if (!node) return 0;
    // The window goes on with the first other view the user may see; with
    // none the view stays (a window never keeps a deleted layout).
    HGLOBAL next = nullptr;
    for (app::AHandleList::Node* n = list->Head(); n && !next; n = n->next)
        if (n != node && UserMayView(doc, HandleOf(n->handle))) next = HandleOf(n->handle);
    if (!next) return 0;
    Unlist(doc, list, node, handle);
    if (c.layoutHandle == handle) {
        GlobalUnlock(handle);
        c.layoutHandle = nullptr;
        c.layout = nullptr;
    }
    const auto activate = InstalledViewWindowServices().activateLayout;
    // With no activation service installed the view is simply pointed at the next layout. The old
    // one is freed only once the switch succeeded, as the view might otherwise still use it.
    const bool shown = activate ? activate(next) != 0 : (view->layout = next, true);
    if (shown) LayoutFree(handle);
    return 1;
}

void LayoutApplyPageSetup(LayoutRecord* l) {
    LayoutMarkChanged(l);
    l->screenDpi[0] = ScreenDpi(LOGPIXELSX);
    l->screenDpi[1] = ScreenDpi(LOGPIXELSY);
    // Kept from before the metrics are fetched, to tell how far each page edge moves.
    const LRect before = l->page;
    PageMetrics m;
    m.page = l->page;
    m.printable = l->printable;
    PrintGetPageMetrics(static_cast<uint16_t>(l->kind & 0xd9f0), l->printerSettings, l->screenDpi[0],
                        l->screenDpi[1], &m);
    std::memcpy(l->printerDpi, m.resolution, sizeof l->printerDpi);
    l->page = m.page;
    l->printable = m.printable;
    std::memcpy(l->surfaceExtent, m.surfaceExtent, sizeof l->surfaceExtent);
    if ((l->kind & kLayoutKindMask) != kKindLabels) {
        // Each content edge follows its page edge, so margins stay: a page right edge moved by 100
        // moves the content's by 100. Labels skip this.
        LRect content{l->content.left + l->page.left - before.left, l->content.top + l->page.top - before.top,
                      l->content.right + l->page.right - before.right,
                      l->content.bottom + l->page.bottom - before.bottom};
        LRect inside = content;
        // Content that no longer meets the printable area is replaced by that whole area.
        if (!RectIntersect(&inside, content, l->printable)) inside = l->printable;
        // The header areas move with the content's top, the footers with its bottom.
        const int32_t dTop = inside.top - l->content.top, dBottom = inside.bottom - l->content.bottom;
        for (int i = 0; i < 4; ++i) {
            const int32_t d = (i % 2 == 0) ? dTop : dBottom;
            l->areas[i].top += d;
            l->areas[i].bottom += d;
            l->areas[i].left = inside.left;
            l->areas[i].right = inside.right;
        }
        l->content = inside;
    }
    LayoutRecalcParts(l, ViewMode());
}

void LayoutSetAreaVariant(LayoutRecord* layout, bool on) {
    const bool current = (layout->kind & kKindAreaVariant) != 0;
    if (current != on) {
        if (on) layout->kind |= kKindAreaVariant;
        else layout->kind &= static_cast<uint16_t>(~kKindAreaVariant);
    }
    // Runs even when the flag was already right, so the call also serves as a plain recalculation.
    LayoutRecalcParts(layout, ViewMode());
}

int LayoutBodyIsEmpty(const LayoutRecord* layout) {
    if (!layout->root) return 1;
    const LRect body = LayoutGetPartRefRect(layout, PartRef{kPartPanel, layout->root});
    return body.bottom <= body.top || body.right <= body.left ? 1 : 0;
}

namespace {
// Goes down the whole tree; a part with no bands or children passes.
bool AllBandsGrand(const PartRecord* p) {
    for (int i = 0; i < p->bandCount; ++i)
        if (!(p->bands[i].flags & kBandGrandSummary)) return false;
    for (int i = 0; i < p->childCount; ++i)
        if (!AllBandsGrand(p->children[i])) return false;
    return true;
}
}  // namespace

int LayoutHasOnlyEmptyBands(const LayoutRecord* layout) {
    return LayoutBodyIsEmpty(layout) && (!layout->root || AllBandsGrand(layout->root)) ? 1 : 0;
}

void LayoutObjMarkAll(HGLOBAL handle, bool reselect) {
    Locked l(handle);
    // The bit makes a second call do nothing until LayoutObjUnmarkAll clears it, so objects are
    // not marked twice.
    if (!l.layout || (l.layout->kind & kKindObjectsMarked)) return;
    MarkPages(l.layout, 8, reselect);
    l.layout->kind |= kKindObjectsMarked;
}

void LayoutObjUnmarkAll(HGLOBAL handle, bool reselect, uint32_t flags) {
    Locked l(handle);
    if (!l.layout || !(l.layout->kind & kKindObjectsMarked)) return;
    MarkPages(l.layout, flags | 0x10, reselect);
    l.layout->kind &= static_cast<uint16_t>(~kKindObjectsMarked);
}

// Unlike LayoutObjUnmarkAll it leaves the kind word's marked bit alone and covers the current page
// only.
void LayoutObjNotifyPage(LayoutRecord* layout) {
    if (layout && layout->current.objects) MarkCurrentPage(layout, 0x10);
}

// The objects are sent flag 8 on the way, and their replies steer the walk, so this is no plain
// lookup.
uint16_t LayoutObjFindLast(LayoutRecord* layout) {
    if (!layout || !layout->current.objects) return 0;
    layout->current.lastObject = MarkCurrentPage(layout, 8);
    return layout->current.lastObject;
}

HGLOBAL LayoutOpenWorksheetView(const ObjSlot* /*object*/) {
    const auto* current = static_cast<const LayoutRecord*>(app::CurrentView().layout);
    if (!current || !current->worksheetName || !*current->worksheetName) return nullptr;
    // The linked layout is found by name, case ignored, in the current layout's document.
    HGLOBAL linked = DocFindLayoutByName(current->worksheetName, current->document);
    Locked l(linked);
    return l.layout && !(l.layout->options & kLayoutOptNoWorksheetReuse) ? linked : nullptr;
}

}  // namespace views
