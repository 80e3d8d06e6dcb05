/*
 * Answers questions about what lies at a point or in a rectangle of the pane by walking the
 * objects and parts of the current layout with a callback instead of drawing them. A query resets
 * one shared state through Begin, sets its own conditions, and lets Walk feed the frames to its
 * callback, which tests them and notes the result. Conditions must therefore be set after Begin
 * and before Walk. The answer stays readable through ViewQuery until the next query begins, and
 * ViewHitFrameRect depends on the origin that the last query left there.
 */
#include "pane/view_queries.h"

#include <algorithm>

#include "design/parts.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "rec_pos.h"
#include "view_context.h"

namespace views {

namespace {

// Beyond an object's corners its handles reach this many pixels.
constexpr int32_t kHandleReachPixels = 8;

// What the running query looks for, beside its answer.
struct QueryState {
    ViewQueryRecord answer;
    LRect probeRect;                 // window logical units
    LRect selectRect;                // layout units of the surface (selection)
    int32_t baseOrigin[2] = {0, 0};  // the view's origin when the query began
    const PartRecord* panel = nullptr;
    uint16_t wanted = 0;             // one object, 0 the selection
    PartRef part;
    // Limits a part rectangle query to the frame of this record, compared by pointer; null accepts
    // the first frame of the part.
    const void* record = nullptr;
    // Zero tests whether the probe is inside a part; otherwise the outline is tested and this is
    // the highest part position accepted.
    int below = 0;
    int handle = 0;
    // The part search stores the position in the part table here instead of a count, so nonzero
    // still means a hit.
    int found = 0;                   // selected objects, frames met
    bool haveBand = false, bandEnded = false;
    bool keepRecord = false;
};

// One state serves all queries, so a query started from inside a callback would wipe the one still
// running.
QueryState& Query() {
    static QueryState state;
    return state;
}

// The copy of the hit row's record position (freed by the next query).
app::RecPosBuffer*& KeptRow() {
    static app::RecPosBuffer* row = nullptr;
    return row;
}

POINT OriginNow() {
    const ViewInstance* v = ObjCurrentView();
    return v ? POINT{v->origin[0], v->origin[1]} : POINT{0, 0};
}

// Starts a query: a clean record and the view's origin noted (the walk
// moves it to draw the rows of a report).
QueryState& Begin(POINT probe, const LRect& probeRect) {
    QueryState& q = Query();
    // The kept row lives outside this state, so the reset clears the answer's pointer without
    // losing the copy that KeepRecord has to free.
    q = QueryState{};
    q.answer.probe = probe;
    q.probeRect = probeRect;
    const POINT o = OriginNow();
    q.baseOrigin[0] = o.x, q.baseOrigin[1] = o.y;
    return q;
}

LRect Around(POINT p, int32_t reach) { return LRect{p.x - reach, p.y - reach, p.x + reach, p.y + reach}; }

// The drawing offset that draws the copy being walked when the view's
// origin is where the query found it.
POINT CopyOrigin() {
    // The offset less the origin stays the same. With offset 50, an origin now at 400 and a
    // starting origin of 1000, the result is 650, and both 50 - 400 and 650 - 1000 give -350.
    const QueryState& q = Query();
    const POINT offset = ObjDrawing().offset;
    const POINT now = OriginNow();
    return POINT{offset.x + q.baseOrigin[0] - now.x, offset.y + q.baseOrigin[1] - now.y};
}

LPARAM PointParam(POINT p) {
    // The casts to 16 bits keep a negative x from spilling into the half that holds y: x = -1, y =
    // 2 packs to 0x0002FFFF. A receiver has to sign-extend both halves.
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16) |
                               static_cast<uint16_t>(p.x));
}

ObjSlot* Slot(uint16_t i) { return ObjCurrentSlot(i); }

// A frame's rectangle in window logical units, as the walk draws it.
LRect FrameWindowRect(const PaintFrame& frame) {
    const ViewInstance* v = ObjCurrentView();
    const POINT o = ObjDrawing().offset;
    LRect r = frame.rect;
    // Area frames still need the drawing offset added; the other frames go into the conversion as
    // they are.
    if (frame.partCode >= kPartAreaHeader && frame.partCode <= kPartAreaFooter2)
        r = LRect{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
    const int32_t none[2] = {0, 0};
    return ViewLayoutToWindowRect(r, v ? v->origin : none, ObjCurrentScale());
}

LRect CopyWindowRect(ObjSlot* s) {
    LRect r{};
    ObjSend(s, OM_GETRECT, 0x40, reinterpret_cast<LPARAM>(&r));
    return r;
}

// Overwrites any earlier hit completely, so the last call in a walk decides the answer. It must
// run inside the callback, while the drawing offset and the view's origin still belong to this
// copy.
void NoteHit(uint16_t object, const PaintFrame& frame) {
    QueryState& q = Query();
    ViewQueryRecord& a = q.answer;
    ObjSlot* s = Slot(object);
    a.frame = frame;
    a.partCode = frame.partCode;
    a.object = object;
    a.hit = CopyWindowRect(s);
    a.origin = CopyOrigin();
    a.record = frame.record;
    // This value marks "no field". It survives when the object writes nothing and is put back when
    // the object answers 0 with field 0; a field of 0 with a nonzero answer is kept.
    uint32_t field = 0xAAAAAAAA;
    if (ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field)) == 0 && field == 0) field = 0xAAAAAAAA;
    a.field = field;
}

// The part reference of a frame: a panel's block, a band or an area.
PartRef FrameRef(const PaintFrame& frame) {
    if (frame.partCode == kPartPanel || PartCodeIsBand(frame.partCode))
        return PartRef{frame.partCode, frame.panel};
    // The panel pointer is dropped for areas so that the reference compares equal to one built
    // without a panel.
    return PartRef{frame.partCode, nullptr};
}

// Gives the index in the part table plus one, so that 0 can mean "not listed": the entry at index
// 2 gives 3. The search runs backwards, so the later of two equal entries wins.
int PartPosition(const PartRef& ref) {
    const LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->partTable) return 0;
    for (int i = l->partCount - 1; i >= 0; --i)
        if (l->partTable[i].code == ref.code && l->partTable[i].part == ref.part) return i + 1;
    return 0;
}

// ---- callbacks --------------------------------------------------------------------------------

int ObjectHitCallback(uint16_t object, const PaintFrame& frame) {
    QueryState& q = Query();
    if (!object) return 1;
    ObjSlot* s = Slot(object);
    if (!s || (q.panel && s->part.part != q.panel)) return 1;
    if (ObjSend(s, OM_INTERSECTS, 0, PointParam(q.answer.probe))) NoteHit(object, frame);
    return 1;   // a later copy drawn over it wins
}

int HandleHitCallback(uint16_t object, const PaintFrame& frame) {
    QueryState& q = Query();
    ObjSlot* s = Slot(object);
    if (!s || !s->selected) return 1;
    // Unlike the object search, the first handle met ends the walk, because returning 0 stops it.
    if (const auto h = static_cast<int>(ObjSend(s, OM_HITHANDLE, 0, PointParam(q.answer.probe)))) {
        NoteHit(object, frame);
        q.handle = h;
        return 0;
    }
    return 1;
}

int SelectCallback(uint16_t object, const PaintFrame&) {
    QueryState& q = Query();
    ObjSlot* s = Slot(object);
    // An object drawn once for each row comes by several times; skipping selected ones counts it
    // once and leaves an earlier selection alone.
    if (!s || s->selected) return 1;
    // The band in the drawing coordinates of this copy.
    const POINT now = OriginNow();
    // The walk may have moved the origin for this row, so the band moves with it: from 1000 to 400
    // gives dx = -600, and a left edge of 1200 is tested as 600.
    const int32_t dx = now.x - q.baseOrigin[0], dy = now.y - q.baseOrigin[1];
    const LRect r{q.selectRect.left + dx, q.selectRect.top + dy, q.selectRect.right + dx, q.selectRect.bottom + dy};
    if (!ObjSend(s, OM_INTERSECTS, 2, reinterpret_cast<LPARAM>(&r))) return 1;
    LayoutRecord* l = ObjCurrentLayout();
    // The flag and the layout's count must change together.
    s->selected = 1;
    ++l->selectedCount;
    ++q.found;
    return 1;
}

int HandlesCallback(uint16_t object, const PaintFrame&) {
    const QueryState& q = Query();
    ObjSlot* s = Slot(object);
    if (!s || (q.wanted ? object != q.wanted : !s->selected)) return 1;
    ObjSend(s, OM_HANDLES, 1);
    return 1;
}

int BandCallback(uint16_t object, const PaintFrame& frame) {
    QueryState& q = Query();
    // Once closed, the band stays closed, so callbacks that still arrive cannot stretch it over a
    // later run of rows.
    if (q.bandEnded) return 0;
    if (frame.partCode != kPartPanel) {
        // Another part ends a band begun in the body.
        if (q.haveBand) q.bandEnded = true;
        return q.haveBand ? 0 : 1;
    }
    ObjSlot* s = Slot(object);
    if (!s || (q.wanted ? object != q.wanted : !s->selected)) return 1;
    const LRect r = CopyWindowRect(s);
    LRect& band = q.answer.band;
    if (!q.haveBand) {
        band = r;
        q.haveBand = true;
    } else {
        // The top is left at that of the first copy, which relies on rows being met from the top
        // down. Rows spanning 100 to 200 and 200 to 300 give a band from 100 to 300.
        band.left = std::min(band.left, r.left);
        band.right = std::max(band.right, r.right);
        band.bottom = std::max(band.bottom, r.bottom);
    }
    return 1;
}

int PartCallback(uint16_t object, const PaintFrame& frame) {
    QueryState& q = Query();
    if (object) return 1;
    const PartRef ref = FrameRef(frame);
    const int position = PartPosition(ref);
    // Parts missing from the table are passed over, as are those beyond the limit of an outline
    // search.
    if (!position || (q.below && position > q.below)) return 1;
    const LRect r = FrameWindowRect(frame);
    const POINT p = q.answer.probe;
    const bool meets = q.below ? RectOnOutline(r, p.x, p.y, 1, ObjDrawing().pixel) : RectContainsPoint(r, p.x, p.y);
    if (!meets) return 1;
    // The innermost: a frame inside the one found before replaces it.
    const LRect& prior = q.answer.hit;
    // A frame with the same rectangle also counts as inside, so the later of two equal frames
    // wins. One that only partly overlaps the earlier hit is ignored, even though the probe meets
    // it.
    const bool inside = !q.found || (r.left >= prior.left && r.top >= prior.top && r.right <= prior.right &&
                                     r.bottom <= prior.bottom);
    if (!inside) return 1;
    q.found = position;
    q.part = ref;
    q.answer.hit = r;
    q.answer.frame = frame;
    q.answer.partCode = frame.partCode;
    q.answer.record = frame.record;
    q.answer.origin = CopyOrigin();
    return 1;
}

int PartRectCallback(uint16_t object, const PaintFrame& frame) {
    QueryState& q = Query();
    if (object || !(FrameRef(frame) == q.part)) return 1;
    if (q.record && frame.record != q.record) return 1;
    q.answer.hit = FrameWindowRect(frame);
    q.answer.frame = frame;
    q.found = 1;
    return 0;
}

int InvalidatePartCallback(uint16_t object, const PaintFrame& frame) {
    QueryState& q = Query();
    HWND window = app::CurrentView().window;
    if (object || !window || !(FrameRef(frame) == q.part)) return 1;
    const LRect r = FrameWindowRect(frame);
    HDC dc = GetDC(window);
    const int dpiX = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSX)) : 96;
    const int dpiY = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSY)) : 96;
    if (dc) ReleaseDC(window, dc);
    // Rounds outwards and adds a pixel on each side so that border lines are repainted too. At 96
    // dpi, a left edge of 1000 twips becomes 66 - 1 = 65 and a right edge of 1000 becomes 67 + 1 =
    // 68.
    const RECT device{r.left * dpiX / kTwipsPerInch - 1, r.top * dpiY / kTwipsPerInch - 1,
                      (r.right * dpiX + kTwipsPerInch - 1) / kTwipsPerInch + 1,
                      (r.bottom * dpiY + kTwipsPerInch - 1) / kTwipsPerInch + 1};
    InvalidateRect(window, &device, TRUE);
    ++q.found;
    // Goes on after a match, since a part can be shown once for each record and every copy met
    // needs repainting.
    return 1;
}

// The blank layout shows every object and part once, where the layout
// puts it: the queries meet the object list and the part table.
void WalkBlankLayout(PaintFilter filter, uint32_t flags) {
    LayoutRecord* l = ObjCurrentLayout();
    // A visiting walk reports parts only, with object number 0; other walks report objects only.
    // The callbacks tell the two apart by that number.
    if (flags & kPaintVisit) {
        for (int i = 0; l->partTable && i < l->partCount; ++i) {
            const PartTableEntry& e = l->partTable[i];
            PaintFrame frame;
            frame.panel = e.part;
            frame.partCode = e.code;
            frame.rect = e.rect;
            frame.flags = flags;
            if (!filter(0, frame)) return;
        }
        return;
    }
    if (!l->current.objects) return;
    LayoutPageEntry& page = l->current;
    // Follows the drawing order through the next links. Index 0 ends the list, and the capacity
    // check stops a link that points outside the array.
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot& s = page.objects[i];
        if (!s.proc) continue;
        PaintFrame frame;
        frame.panel = s.part.part;
        frame.partCode = s.part.code;
        frame.rect = LayoutGetPartRefRect(l, s.part);
        frame.flags = flags;
        if (!filter(i, frame)) return;
    }
}

// The walk over the probe (report areas placed where a browsing report
// shows them), without drawing.
void Walk(PaintFilter filter, uint32_t flags) {
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* l = ObjCurrentLayout();
    // Without a view or layout no callback runs, so the query keeps the empty answer made by
    // Begin.
    if (!v || !l) return;
    if ((v->mode & kViewModeDesign) && (v->options & kViewOptBlankLayout)) {
        const POINT saved = ObjDrawing().offset;
        // Layout positions are used directly here, so an offset left from drawing must not shift
        // them; it is restored afterwards.
        ObjDrawing().offset = POINT{0, 0};
        WalkBlankLayout(filter, flags);
        ObjDrawing().offset = saved;
        return;
    }
    const bool pageView = (v->options & kViewOptPageView) && !(v->mode & kViewModeFind);
    // Where the pane shows a report's header and footer fixed at its top
    // and bottom (browsing, and designing over the records), the queries
    // meet them there.
    const bool fixedAreas = (l->kind & kKindReportLike) && !(l->kind & kKindFormLike) && !pageView;
    const POINT savedOffset = ObjDrawing().offset;
    ViewPaint(Query().probeRect, filter, flags | (fixedAreas ? kPaintAreasAlways : 0), false);
    ObjDrawing().offset = savedOffset;
}

// Keeps a copy of the hit row's record position for the caller.
void KeepRecord() {
    QueryState& q = Query();
    // The previous copy is freed before the new one is made, so a caller must not hold on to a
    // record from an earlier query. Without a document or a hit record the answer's record becomes
    // null.
    app::RecPosFree(KeptRow());
    KeptRow() = nullptr;
    DocumentRecord* doc = app::CurrentView().document;
    if (doc && q.answer.record)
        KeptRow() = app::RecPosDuplicateFor(doc, static_cast<const app::RecPosBuffer*>(q.answer.record));
    q.answer.record = KeptRow();
}

}  // namespace

// The reference is to the shared state; copy what must outlast the next query.
const ViewQueryRecord& ViewQuery() { return Query().answer; }

uint16_t ViewObjectAt(int32_t x, int32_t y) {
    const POINT p{x, y};
    Begin(p, Around(p, 1));
    // No copy of the row is kept here, so the answer's record is still the pointer supplied by the
    // walk. Callers that need the record later use ViewObjectAtWithRecord.
    Walk(&ObjectHitCallback, 0);
    return Query().answer.object;
}

uint16_t ViewObjectAtWithRecord(POINT point, const PartRecord* panel) {
    QueryState& q = Begin(point, Around(point, 1));
    q.panel = panel;
    Walk(&ObjectHitCallback, 0);
    if (q.answer.object) KeepRecord();
    return q.answer.object;
}

uint16_t ViewHandleAt(POINT point, int* handle) {
    // The probe is widened because handles stick out beyond their object: with 15 units to a pixel
    // the reach is 120 units. The lower bound of 1 keeps it from collapsing when the pixel size is
    // 0.
    const int32_t reach = kHandleReachPixels * std::max<int32_t>(1, ObjDrawing().pixel);
    QueryState& q = Begin(point, Around(point, reach));
    Walk(&HandleHitCallback, kPaintEveryObject);
    if (handle) *handle = q.answer.object ? q.handle : 0;
    return q.answer.object;
}

int ViewSelectInRect(const LRect& rect) {
    const ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l) return 0;
    // The walk needs the rectangle in window units, while the callback compares objects with the
    // original in layout units, so both are stored.
    const LRect window = ViewLayoutToWindowRect(rect, v->origin, ObjCurrentScale());
    QueryState& q = Begin(POINT{window.left, window.top}, window);
    q.selectRect = rect;
    Walk(&SelectCallback, 0);
    const int found = q.found;
    if (found && app::CurrentView().window) InvalidateRect(app::CurrentView().window, nullptr, TRUE);
    return found;
}

void ViewDrawHandles(uint16_t object) {
    if (!app::CurrentView().drawDC) return;
    QueryState& q = Begin(POINT{0, 0}, ViewClientLogical());
    q.wanted = object;
    Walk(&HandlesCallback, kPaintEveryObject);
}

int ViewHighlightBand(uint16_t object, const POINT* point, LRect* out) {
    QueryState& q = Begin(point ? *point : POINT{0, 0}, ViewClientLogical());
    q.wanted = object;
    Walk(&BandCallback, kPaintEveryObject | kPaintNoStop);
    if (!q.haveBand) return 0;
    const LRect band = q.answer.band;
    // With a point this only tests and reports the band. Without one it also inverts the band on
    // the draw DC, so a second call over the same band restores the pixels.
    if (point) {
        if (!RectContainsPoint(band, point->x, point->y)) return 0;
        if (out) *out = band;
        return 1;
    }
    if (out) *out = band;
    if (HDC dc = app::CurrentView().drawDC) {
        const RECT r{band.left, band.top, band.right, band.bottom};
        InvertRect(dc, &r);
    }
    return 1;
}

int ViewPartAt(POINT point, PartRef* out) {
    QueryState& q = Begin(point, Around(point, 1));
    Walk(&PartCallback, kPaintVisit | kPaintBandFrames);
    if (q.found) KeepRecord();
    if (out && q.found) *out = q.part;
    return q.found;
}

int ViewPartOutlineAt(POINT point, int below, PartRef* out) {
    const int32_t reach = 8 * std::max<int32_t>(1, ObjDrawing().pixel);
    QueryState& q = Begin(point, Around(point, reach));
    // Only parts before the given one qualify: below = 4 admits positions 1 to 3. The minimum of 1
    // also keeps the callback in outline mode.
    q.below = std::max(1, below - 1);
    if (below <= 1) return 0;
    Walk(&PartCallback, kPaintVisit | kPaintBandFrames);
    if (out && q.found) *out = q.part;
    return q.found;
}

// Returns 1 with the rectangle of the first matching frame in the client area, or 0 with `out`
// untouched.
int ViewPartRect(const PartRef& part, const void* record, LRect* out) {
    QueryState& q = Begin(POINT{0, 0}, ViewClientLogical());
    q.part = part;
    q.record = record;
    Walk(&PartRectCallback, kPaintVisit | kPaintBandFrames | kPaintNoStop);
    if (q.found && out) *out = q.answer.hit;
    return q.found;
}

void ViewInvalidatePart(const PartRef& part) {
    QueryState& q = Begin(POINT{0, 0}, ViewClientLogical());
    q.part = part;
    Walk(&InvalidatePartCallback, kPaintVisit | kPaintBandFrames);
}

LRect ViewHitFrameRect(const ObjSlot* slot) {
    const POINT saved = ObjDrawing().offset;
    // Puts back the offset of the copy that was hit, so the slot's rectangle comes out for that
    // row and not for wherever drawing stands now. Call it before another query replaces the
    // origin.
    ObjDrawing().offset = Query().answer.origin;
    const LRect r = ObjGetDrawRect(slot);
    ObjDrawing().offset = saved;
    return r;
}

}  // namespace views
