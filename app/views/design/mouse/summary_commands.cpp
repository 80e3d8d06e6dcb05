#include "design/mouse/summary_commands.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "design/columns.h"
#include "design/design_undo.h"
#include "design/part_geometry.h"
#include "design/parts.h"
#include "design/selection.h"
#include "document_records.h"
#include "expr_types.h"
#include "formula_block.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_bind_services.h"
#include "view_context.h"

namespace views {
namespace {

// A line of text when no reference DC measures one: 12 points.
constexpr int32_t kDefaultTextHeight = 240 * 16;
constexpr uint8_t kFormulaOverSummaries = 0x10;
// An average character when no reference DC measures one: 7 pixels.
constexpr int32_t kDefaultCharWidth = 7 * 15 * 16;
// A remainder this narrow (layout units) first takes from the first vertical band.
constexpr int32_t kNarrowRemainder = 3200;

SummaryFieldMaker& SummaryMaker() {
    static SummaryFieldMaker maker = nullptr;
    return maker;
}

// The field an object is bound to, kNoFieldId when none.
uint32_t BoundField(ObjSlot* s) {
    uint32_t field = kNoFieldId;
    ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field));
    return field == 0 ? kNoFieldId : field;
}

bool InBody(const LayoutRecord* l, const ObjSlot& s) { return s.part.code == kPartPanel && s.part.part == l->root; }

// The selected objects of the body bound to a field, in list order.
std::vector<uint16_t> SelectedBoundInBody(LayoutRecord* l) {
    std::vector<uint16_t> found;
    if (!l || !l->root || !l->current.objects) return found;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        ObjSlot& s = l->current.objects[i];
        if (s.proc && s.selected && InBody(l, s) && BoundField(&s) != kNoFieldId) found.push_back(i);
    }
    return found;
}

DocumentRecord* DocumentOf(const LayoutRecord* l) {
    return l->document ? l->document : app::CurrentView().document;
}

const FieldRecord* FieldOf(LayoutRecord* l, ObjSlot* s) {
    DocumentRecord* doc = DocumentOf(l);
    return doc ? schema::FldGetById(doc, BoundField(s)) : nullptr;
}

int32_t TextLineHeight() {
    const int32_t measured = LayoutTextHeight();
    return measured > 0 ? measured : kDefaultTextHeight;
}

// A new band of the body styled like the body: no lines or fill, black
// text, the body's named style.
BandEntry NewBand(const LayoutRecord* l, uint16_t flags) {
    BandEntry band;
    BandInit(&band);
    band.flags = flags;
    band.size = TextLineHeight() + kBandTextPadding * 16;
    band.style.lineColour = band.style.fillColour = band.style.shadowColour = kColourNone;
    band.style.textColour = 0;
    band.style.lineWidth = 320;
    band.styleRef = l->root->styleRef;
    return band;
}

uint16_t AddBand(LayoutRecord* l, BandEntry band) {
    if (!l || !l->root || l->root->bandCount >= kMaxBands) return 0;
    l->activePart = 0;
    PartRef ref{kPartPanel, l->root};
    if (!LayoutInsertBand(l, &ref, &band)) return 0;
    const ViewInstance* v = ObjCurrentView();
    LayoutRecalcParts(l, v ? v->mode : kViewModeDesign);
    LayoutMarkChanged(l);
    app::Neighbour().records->SumLayoutChanged(app::CurrentView().layoutHandle);
    if (HWND window = app::CurrentView().window) InvalidateRect(window, nullptr, TRUE);
    return ref.code;
}

BandDialogRunner& BandDialog() {
    static BandDialogRunner runner = nullptr;
    return runner;
}

// Eight average characters of the reference DC, layout units.
int32_t EightCharacters() {
    TEXTMETRICA metrics{};
    HDC dc = app::CurrentView().referenceDC;
    const int32_t average = dc && GetTextMetricsA(dc, &metrics) ? metrics.tmAveCharWidth * 16 : kDefaultCharWidth;
    return 8 * (average > 0 ? average : kDefaultCharWidth);
}

// The width of a new vertical band of the panel: what it wants, within
// what the other vertical bands leave; a narrow remainder is first widened
// by halving the difference with the panel's first vertical band.
int32_t VerticalBandSize(PartRecord* panel) {
    const int32_t wanted = panel->rect.bottom == panel->rect.top ? panel->rect.right - panel->rect.left
                                                                 : EightCharacters();
    int32_t left = PartVerticalBandsWidth(panel);
    if (left >= wanted) return wanted;
    if (left <= kNarrowRemainder) {
        for (int i = 0; i < panel->bandCount; ++i) {
            BandEntry& b = panel->bands[i];
            if (!(b.flags & (kBandLeft | kBandRight))) continue;
            b.size = (b.size + std::max(left, 0)) / 2;
            break;
        }
        left = PartVerticalBandsWidth(panel);
    }
    return std::max(left, 0);
}

bool HasTrailingGrandSummary(const PartRecord* root) {
    for (int i = 0; i < root->bandCount; ++i)
        if ((root->bands[i].flags & kBandFlagsNewBand) == kBandFlagsNewBand) return true;
    return false;
}

bool Overlaps(int32_t aLeft, int32_t aRight, int32_t bLeft, int32_t bRight) { return aLeft < bRight && bLeft < aRight; }

// Below the lowest object of the band under the column, or the band's top.
int32_t TopUnderColumn(LayoutRecord* l, uint16_t band, const LRect& column, const LRect& bandRect) {
    int32_t top = bandRect.top;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const ObjSlot& s = l->current.objects[i];
        if (!s.proc || s.part.part != l->root || s.part.code != band) continue;
        const LRect r = ObjGetDrawRect(&s);
        if (Overlaps(r.left, r.right, column.left, column.right)) top = std::max(top, r.bottom);
    }
    return top;
}

// Grows a band of the body to reach `bottom`, the blank layout on for the
// call so that the selection stays.
void GrowBand(LayoutRecord* l, uint16_t band, LRect bandRect, int32_t bottom) {
    if (bottom <= bandRect.bottom) return;
    bandRect.bottom = bottom;
    auto* v = const_cast<ViewInstance*>(ObjCurrentView());
    const uint16_t options = v ? v->options : 0;
    if (v) v->options |= kViewOptBlankLayout;
    LayoutSetPartRefRect(l, PartRef{band, l->root}, &bandRect);
    if (v) v->options = options;
}

// A copy of the column object bound to `field` at `rect` in the band; its
// index, 0 when the page is full or the copy fails.
uint16_t PlaceCopy(LayoutRecord* l, ObjSlot* column, uint32_t field, const LRect& rect, uint16_t band) {
    MemBuf script;
    if (!ObjSend(column, OM_SAVE, 0, reinterpret_cast<LPARAM>(&script))) return 0;
    ObjSlot copy;
    ObjInitSlot(&copy);
    copy.proc = column->proc;
    if (!ObjSend(&copy, OM_LOAD, 0, reinterpret_cast<LPARAM>(&script))) {
        ObjSend(&copy, OM_DESTROY, 0, 0);
        return 0;
    }
    ObjSend(&copy, OM_GETFIELD, kOmSet, static_cast<LPARAM>(field));
    copy.rect = rect;
    const uint16_t index = ObjCreateFromTemplate(l, &copy, 0, PartRef{band, l->root});
    if (!index) {
        ObjSend(&copy, OM_DESTROY, 0, 0);
        return 0;
    }
    ObjSlot& made = l->current.objects[index];
    made.flags |= kObjFlagColumnMember;
    return index;
}

}  // namespace

void InstallSummaryFieldMaker(SummaryFieldMaker maker) { SummaryMaker() = maker; }

uint32_t MakeSummaryField(DocumentRecord* doc, int command, uint32_t field) {
    return SummaryMaker() ? SummaryMaker()(doc, command, field) : 0;
}

uint32_t SummaryFieldInBand(DocumentRecord* doc, HGLOBAL layout, uint32_t field, uint16_t band) {
    if (FieldIdTable(field) != kTableCalculated) return field;
    const uint32_t placed = schema::CalcInstanceFindOrAdd(doc, field, viewbind::LayoutInstanceId(layout), band, 0);
    return placed && placed != kNoFieldId ? placed : field;
}

uint16_t LayoutAddSummaryBand(LayoutRecord* l, UINT command) {
    if (!l || !l->root || (command != kCmdLeadingSummaryBand && command != kCmdTrailingSummaryBand)) return 0;
    BandEntry band = NewBand(l, command == kCmdLeadingSummaryBand ? kBandFlagsLeadingSummary
                                                                  : kBandFlagsTrailingSummary);
    // The one selected object with a field gives the break.
    uint32_t breakField = kNoFieldId;
    int bound = 0;
    for (uint16_t i = l->current.firstObject; l->current.objects && i && i < l->current.capacity;
         i = l->current.objects[i].next) {
        ObjSlot& s = l->current.objects[i];
        if (!s.proc || !s.selected) continue;
        if (const uint32_t field = BoundField(&s); field != kNoFieldId) {
            breakField = field;
            ++bound;
        }
    }
    if (bound == 1) {
        band.flags |= kBandBreakField;
        band.breakValue = breakField;
    } else {
        band.flags |= kBandGrandSummary;
        band.breakValue = l->root->code;
    }
    return AddBand(l, band);
}

void InstallBandDialog(BandDialogRunner runner) { BandDialog() = runner; }

uint16_t LayoutAddBandWithDialog(LayoutRecord* l, bool noDialog) {
    if (!l || !l->root || l->root->bandCount >= kMaxBands) return 0;
    BandEntry band = NewBand(l, kBandFlagsNewBand);
    band.breakValue = l->root->code;
    if (!noDialog && (!BandDialog() || !BandDialog()(&band))) return 0;
    PartRecord* panel = l->root;
    if (band.flags & (kBandLeft | kBandRight)) band.size = VerticalBandSize(panel);
    const uint16_t code = AddBand(l, band);
    if (code && !noDialog) {
        const int index = LayoutPartIndexOf(l, PartRef{code, panel});
        if (index > 0) LayoutSetActivePart(l, index, true);
    }
    return code;
}

int DesignAddSummaryFields(LayoutRecord* l, UINT command) {
    if (!l || !l->root || !(l->kind & kKindReportLike) || command < kCmdSummaryFirst || command > kCmdSummaryLast ||
        !SummaryMaker())
        return 0;
    DocumentRecord* doc = DocumentOf(l);
    HGLOBAL handle = app::CurrentView().layoutHandle;
    const std::vector<uint16_t> columns = SelectedBoundInBody(l);
    if (!doc || columns.empty()) return 0;
    // The summary fields first: a function whose formula cannot be made
    // over a lone field (the net present value wants a rate too) leaves
    // the layout as it was.
    std::vector<std::pair<uint16_t, uint32_t>> summaries;
    for (const uint16_t c : columns) {
        const uint32_t summary = SummaryMaker()(doc, static_cast<int>(command), BoundField(&l->current.objects[c]));
        if (summary && summary != kNoFieldId) summaries.emplace_back(c, summary);
    }
    if (summaries.empty()) return 0;
    if (!HasTrailingGrandSummary(l->root) && !LayoutAddBandWithDialog(l, true)) return 0;
    ObjDeselectAll(l);
    std::vector<uint16_t> placed;
    for (const auto& [c, summary] : summaries) {
        // The bands by code: growing one moves the others.
        std::vector<uint16_t> bands;
        for (int b = 0; b < l->root->bandCount; ++b)
            if (l->root->bands[b].flags & (kBandTop | kBandBottom)) bands.push_back(l->root->bands[b].code);
        for (const uint16_t band : bands) {
            const LRect column = ObjGetDrawRect(&l->current.objects[c]);
            const LRect bandRect = LayoutGetPartRefRect(l, PartRef{band, l->root});
            const int32_t top = TopUnderColumn(l, band, column, bandRect);
            const int32_t height = l->current.objects[c].rect.bottom - l->current.objects[c].rect.top;
            GrowBand(l, band, bandRect, top + height);
            const LRect at{column.left, top, column.right, top + height};
            const uint32_t field = SummaryFieldInBand(doc, handle, summary, band);
            if (const uint16_t made = PlaceCopy(l, &l->current.objects[c], field, at, band)) placed.push_back(made);
        }
    }
    for (const uint16_t i : placed) ObjSelect(l, i, MK_SHIFT);
    if (!placed.empty()) {
        ViewSetUndo(nullptr, kUndoNoData);
        LayoutMarkChanged(l);
        app::Neighbour().records->SumLayoutChanged(handle);
        if (HWND window = app::CurrentView().window) InvalidateRect(window, nullptr, TRUE);
    }
    return static_cast<int>(placed.size());
}

bool SelectionSummarisable(LayoutRecord* l) {
    const std::vector<uint16_t> bound = SelectedBoundInBody(l);
    if (bound.empty()) return false;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        ObjSlot& s = l->current.objects[i];
        if (!s.proc || !s.selected || !InBody(l, s)) continue;
        const FieldRecord* f = FieldOf(l, &s);
        if (!f || (f->dataType & 0xFFFF) == kValuePicture) return false;
        if (f->formula && (FormulaFlags(f->formula) & kFormulaOverSummaries)) return false;
    }
    return true;
}

bool SelectionBreakable(LayoutRecord* l) {
    const std::vector<uint16_t> bound = SelectedBoundInBody(l);
    if (bound.size() != 1) return false;
    ObjSlot* s = &l->current.objects[bound.front()];
    const FieldRecord* f = FieldOf(l, s);
    // A summary (or a formula over one) gives no break.
    if (!f || (f->formula && schema::FormulaIsSummary(f->formula))) return false;
    return app::Neighbour().records->FldIsSortable(BoundField(s));
}

}  // namespace views
