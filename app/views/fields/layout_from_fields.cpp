#include "fields/layout_from_fields.h"

#include <algorithm>
#include <cstring>

#include "app_state.h"
#include "design/parts.h"
#include "document_records.h"
#include "field_info.h"
#include "fields/field_objects.h"
#include "fields/field_paint.h"
#include "fields/page_width.h"
#include "layout/current_layout.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "message_box.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/layout_services.h"
#include "platform/win_memory.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

constexpr int32_t kFirstOffset = 3200;    // the first position: this far in, snapped
constexpr int32_t kColumnGap = 6400;      // a new column: this far right of the widest object
constexpr size_t kStepSize = 22;
constexpr uint16_t kTypePicture = 6;
constexpr int32_t kHeadingRoom = 3200;    // the header's room around a column heading
constexpr int32_t kPixelUnits = 15 * 16;  // one pixel at 100 %
constexpr int kMaxPagesAdded = 64;

int32_t GridStep() {
    const ViewInstance* v = ObjCurrentView();
    return v && v->gridStep[0] ? static_cast<int32_t>(v->gridStep[0]) : kDefaultGridStep;
}

// origin + step x round((value - origin) / step), halves rounding up.
int32_t Snap(int32_t origin, int32_t value, int32_t step) {
    const int32_t d = value - origin;
    const int32_t q = d / step, r = d % step;
    return origin + step * (q + 2 * r / step);
}

// The field block of a template: picture fields make picture-plus objects,
// whose type data is a block of their own.
FldObjData* FieldBlock(const ObjSlot* t) {
    return ObjSend(const_cast<ObjSlot*>(t), OM_GETTYPE) == kObjField ? FldData(t) : nullptr;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool ResourceBytes(int id, const uint8_t** data, size_t* size) {
    HMODULE module = app::App().resources;
    HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCE(id), RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    *data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    *size = found ? SizeofResource(module, found) : 0;
    return *data != nullptr;
}

// A new field object made `lines` text lines high (never lower).
void GrowToLines(ObjSlot* t, uint8_t lines) {
    FldObjData* d = FieldBlock(t);
    if (!d || d->lineHeight <= 0 || lines <= d->lineCount) return;
    t->rect.bottom += (lines - d->lineCount) * d->lineHeight;
    FldObjLayoutLabel(t, true);
}

// A field object for one field at (x, y), not yet in the layout.
bool MakeFieldTemplate(ObjSlot* t, DocumentRecord* doc, uint32_t field, int32_t x, int32_t y,
                       const PlaceOptions& o) {
    schema::FieldInfo info{};
    schema::FldGetInfo(doc, field, &info);
    if ((info.type & 0xFFFF) == kTypePicture && ObjTypeRegistered(kObjPictPlus)) {
        // A picture field gets a picture-plus object of the default size.
        PictPlusCreateParams p;
        p.base.rect = LRect{x, y, x, y};
        p.field = field;
        ObjInitSlot(t);
        ObjGetProc(kObjPictPlus, t);
        return ObjSend(t, OM_CREATE, 1, reinterpret_cast<LPARAM>(&p)) != 0;
    }
    const bool memo = (info.type & 0xFFFF) == 4;
    uint16_t chars = o.memoWidth;
    if (!memo && info.displayWidth >= 1 && info.displayWidth <= o.widestField)
        chars = static_cast<uint16_t>(info.displayWidth);
    FldCreateParams p;
    p.base.rect = LRect{x, y, x, y};
    p.flags = o.fieldFlags;
    p.field = field;
    FldInitTemplate(t);
    if (!ObjSend(t, OM_CREATE, chars, reinterpret_cast<LPARAM>(&p))) return false;
    if (o.labelOffFrame) ObjSend(t, kFldMsgLabelOffFrame, kOmSet, 1);
    if (memo && o.vertical && !o.columnar) GrowToLines(t, o.memoLines);
    return true;
}

// The widest label left of its value box among the fields (layout units):
// the value boxes of a vertical flow start that far right of the column's
// edge, so that they stand in one column.
int32_t WidestLeftLabel(DocumentRecord* doc, const std::vector<uint32_t>& fields, const PlaceOptions& o) {
    if ((o.fieldFlags & (kFldLabelShown | kFldLabelSideMask)) != (kFldLabelShown | kFldLabelLeft)) return 0;
    int32_t widest = 0;
    for (uint32_t field : fields) {
        ObjSlot t;
        if (!MakeFieldTemplate(&t, doc, field, 0, 0, o)) continue;
        if (const FldObjData* d = FieldBlock(&t)) widest = std::max(widest, d->labelWidth);
        ObjSend(&t, OM_DESTROY);
    }
    return widest;
}

// How far right of the column's edge an object stands so that its value
// box starts at the shared value column.
int32_t LabelIndent(const ObjSlot* t, int32_t widestLabel) {
    const FldObjData* d = FieldBlock(t);
    if (!widestLabel || !d || (t->flags & (kFldLabelShown | kFldLabelSideMask)) != (kFldLabelShown | kFldLabelLeft))
        return 0;
    return std::max(0, widestLabel - d->labelWidth);
}

void MoveTo(ObjSlot* t, int32_t x, int32_t y) {
    const int32_t dx = x - t->rect.left, dy = y - t->rect.top;
    t->rect.left += dx, t->rect.right += dx, t->rect.top += dy, t->rect.bottom += dy;
}

// The next position after an object: a gap, one grid step more when that
// lands on the grid.
int32_t Advance(int32_t edge, int32_t origin, int32_t gap, int32_t step) {
    int32_t next = edge + gap;
    if ((next - origin) % step == 0) next += step;
    return next;
}

// The headings of a columnar placing: their style and height.
struct Headings {
    ObjStyleBlock style;
    ObjFontPart font;
    int32_t height = 0;
};

Headings HeadingStyle(const PlaceOptions& o) {
    const DefaultObjectStyle d = ObjStyleFromPreferences();
    Headings h{d.style, d.font, 0};
    h.height = o.fixedLabels ? 5 * kPixelUnits : 2 * FldMeasureFont(h.font).height;
    return h;
}

// Grows the header (area 1) and, for kind bit 0x1, the footer (area 2) to
// hold a heading; the body gives way.
void MakeHeadingRoom(LayoutRecord* l, const Headings& h) {
    const int32_t need = h.height + kHeadingRoom;
    LRect& header = l->areas[kPartAreaHeader - 1];
    if (header.bottom - header.top < need) header.bottom = header.top + need;
    if (l->root->rect.top < header.bottom) l->root->rect.top = header.bottom;
    if (!(l->kind & 0x1)) return;
    LRect& footer = l->areas[kPartAreaFooter - 1];
    if (footer.bottom - footer.top < need) footer.top = footer.bottom - need;
    if (l->root->rect.bottom > footer.top) l->root->rect.bottom = footer.top;
}

// The heading of a column: the field object's label, else the field's name.
std::string HeadingText(ObjSlot* s) {
    const FldObjData* d = FieldBlock(s);
    if (d && !d->label.empty()) return d->label;
    char name[64] = {};
    FldObjDisplayName(s, name, sizeof name);
    return name;
}

// A text object holding the heading over the column in an area.
void AddHeading(LayoutRecord* l, int area, const std::string& text, int32_t left, int32_t right, const Headings& h) {
    const LRect& a = l->areas[area - 1];
    const int32_t top = a.top + kHeadingRoom / 2;
    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjText, &t);
    ObjCreateParams p;
    p.rect = LRect{left, top, right, top + h.height};
    p.text = text.c_str();
    if (!ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p))) return;
    t.rect = p.rect;
    t.style = h.style;
    t.font = h.font;
    t.partFlags |= kObjColumnMember;
    if (!ObjCreateFromTemplate(l, &t, 0, PartRef{static_cast<uint16_t>(area), nullptr})) ObjSend(&t, OM_DESTROY);
}

}  // namespace

int LayoutPlaceFields(LayoutRecord* layout, const std::vector<uint32_t>& fields, const PlaceOptions& o) {
    if (!layout || !layout->root || fields.empty()) return 0;
    if (o.deselect && layout->current.objects) {
        for (uint16_t i = layout->current.firstObject; i && i < layout->current.capacity;
             i = layout->current.objects[i].next)
            layout->current.objects[i].selected = 0;
        layout->selectedCount = 0;
    }
    PartRecord* body = layout->root;
    LRect area = body->rect;
    if (o.target) {
        area.left = std::clamp(o.target->left, body->rect.left, body->rect.right);
        area.right = std::clamp(o.target->right, body->rect.left, body->rect.right);
        area.top = std::clamp(o.target->top, body->rect.top, body->rect.bottom);
        area.bottom = std::clamp(o.target->bottom, body->rect.top, body->rect.bottom);
    }
    const Headings headings = o.columnar ? HeadingStyle(o) : Headings{};
    if (o.columnar) {
        MakeHeadingRoom(layout, headings);
        area.top = std::max(area.top, body->rect.top);
        area.bottom = std::min(area.bottom, body->rect.bottom);
    }
    const bool widenByPages = o.columnar && (layout->kind & kKindReportLike);
    const bool vertical = o.vertical && !o.columnar;   // columns stand side by side
    const int32_t step = GridStep();
    const int32_t contentLeft = layout->content.left;
    const int32_t firstX = Snap(contentLeft, area.left + kFirstOffset, step);
    const int32_t firstY = o.columnar ? Snap(area.top, area.top + kFirstOffset, step) : area.top;
    int32_t x = firstX, y = firstY;
    int32_t widest = firstX, lowest = area.top;
    int placed = 0;
    DocumentRecord* doc = layout->document;
    const PartRef part{kPartPanel, body};
    const int32_t widestLabel = vertical ? WidestLeftLabel(doc, fields, o) : 0;
    for (uint32_t field : fields) {
        ObjSlot t;
        PlaceOptions fieldOptions = o;
        if (o.columnar) fieldOptions.fieldFlags &= static_cast<uint16_t>(~kFldLabelBits);   // the heading is its label
        if (!MakeFieldTemplate(&t, doc, field, x, y, fieldOptions)) break;
        std::string heading;
        if (o.columnar) {
            // The column: as wide as the field or its heading.
            heading = HeadingText(&t);
            const int32_t headingWidth = FldTextWidth(headings.font, heading) + 2 * FldTextMargin();
            t.rect.right = std::max(t.rect.right, t.rect.left + headingWidth);
        }
        const int32_t indent = LabelIndent(&t, widestLabel);
        const int32_t w = t.rect.right - t.rect.left + indent, h = t.rect.bottom - t.rect.top;
        if (widenByPages)
            for (int n = 0; n < kMaxPagesAdded && x + w > area.right; ++n) {
                LayoutAddPageWidth(layout);
                area.right = body->rect.right;
            }
        bool fits = h <= area.bottom - area.top && w <= area.right - area.left;
        if (fits && vertical && y + h > area.bottom) {
            // A new column right of the widest object.
            x = Snap(contentLeft, widest + kColumnGap, step);
            y = firstY;
            fits = x + w <= area.right;
        } else if (fits && !vertical && x + w > area.right) {
            y = Snap(area.top, lowest + 960, step);
            x = firstX;
            fits = y + h <= area.bottom;
        }
        if (fits && (x + w > area.right || y + h > area.bottom)) fits = false;
        if (!fits) {
            ObjSend(&t, OM_DESTROY);
            break;
        }
        MoveTo(&t, x + indent, y);
        const uint16_t index = ObjCreateFromTemplate(layout, &t, 0, part);
        if (!index) {
            ObjSend(&t, OM_DESTROY);
            break;
        }
        ObjSlot* s = &layout->current.objects[index];
        ObjSend(s, OM_INVALIDATE, 256);
        LRect r{};
        ObjSend(s, OM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
        if (o.columnar) {
            s->partFlags |= kObjColumnMember;
            AddHeading(layout, kPartAreaHeader, heading, r.left, r.right, headings);
            if (layout->kind & 0x1) AddHeading(layout, kPartAreaFooter, heading, r.left, r.right, headings);
            s = &layout->current.objects[index];   // the object table may have moved
        }
        widest = std::max(widest, r.right);
        lowest = std::max(lowest, r.bottom);
        if (vertical) y = Advance(r.bottom, area.top, o.gap, step);
        else x = Advance(r.right, contentLeft, o.gap, step);
        ++placed;
    }
    // A body without a target ends at the lowest placed object.
    if (placed && !o.target) body->rect.bottom = lowest;
    if (placed < static_cast<int>(fields.size()))
        app::ShowMessageId(kMsgFieldsNotPlaced, MB_ICONEXCLAMATION, {app::MsgArg(placed)});
    LayoutMarkChanged(layout);
    return placed;
}

std::vector<FormScriptStep> ParseFormScript(const uint8_t* data, size_t size) {
    std::vector<FormScriptStep> steps;
    for (size_t at = 0; data && at + kStepSize <= size; at += kStepSize) {
        FormScriptStep s;
        s.code = Get16(data + at);
        for (int i = 0; i < 10; ++i) s.params[i] = Get16(data + at + 2 + 2 * i);
        steps.push_back(s);
        if (s.code == 0) break;
    }
    return steps;
}

std::vector<FieldAreaTemplate> ParsePartTemplates(const uint8_t* data, size_t size) {
    std::vector<FieldAreaTemplate> out;
    if (!data || size < 2) return out;
    const uint16_t count = Get16(data);
    for (size_t i = 0; i < count && 2 + (i + 1) * 12 <= size; ++i) {
        const uint8_t* p = data + 2 + i * 12;
        out.push_back(FieldAreaTemplate{Get16(p), Get16(p + 2), Get16(p + 4), Get16(p + 6), Get16(p + 8),
                                        Get16(p + 10)});
    }
    return out;
}

PlaceOptions DefaultFormOptions() {
    PlaceOptions o;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!ResourceBytes(kRcFormScript, &data, &size)) return o;
    const std::vector<FormScriptStep> steps = ParseFormScript(data, size);
    // The first step that places the fields, and the template it names.
    const auto step = std::find_if(steps.begin(), steps.end(), [](const FormScriptStep& s) {
        return s.code == 1 || s.code == 28 || s.code == 30;
    });
    if (step == steps.end() || !ResourceBytes(kRcPartTemplates, &data, &size)) return o;
    const std::vector<FieldAreaTemplate> templates = ParsePartTemplates(data, size);
    const uint16_t which = step->params[1];
    if (which >= templates.size()) return o;
    const FieldAreaTemplate& t = templates[which];
    o.vertical = (step->params[0] & 0x3) == 0;
    o.columnar = (step->params[0] & 0x4) != 0;
    o.fieldFlags = t.fieldFlags;
    o.memoWidth = t.memoWidth ? t.memoWidth : o.memoWidth;
    o.widestField = t.widestField ? t.widestField : o.widestField;
    o.gap = t.gap;
    o.labelOffFrame = t.labelOffFrame != 0;
    return o;
}

int LayoutBuildFromFields(HGLOBAL handle, uint16_t kind, uint16_t flags, const ViewDefinition* definition,
                          const char* /*title*/) {
    auto* layout = handle ? static_cast<LayoutRecord*>(GlobalLock(handle)) : nullptr;
    if (!layout) return -1;
    int status = 0;
    // The body of a layout made for a table shows that table (a crosstab's
    // body shows the crosstab's own rows).
    if (definition && definition->mainTable && layout->root && !(kind & kKindCrosstabBit))
        layout->root->code = definition->mainTable;
    // Worksheets, crosstabs and charts have builders of their own.
    if ((kind & kKindGrid) || (kind & kLayoutKindMask) == kKindChart) {
        app::ObjectsServices* objects = app::Neighbour().objects;
        const bool built = objects && ((kind & kKindGrid) ? objects->LayoutBuildGrid(handle, kind, flags, definition)
                                                          : objects->LayoutBuildChart(handle, definition));
        status = built ? 0 : 1;
    } else {
        CurrentLayout current(handle, layout);
        std::vector<uint32_t> fields;
        if (definition) {
            fields = definition->fields;
        } else {
            schema::FieldInfo info{};
            for (int start = 1; schema::FldNextForLayout(layout->document, start, &info); start = 0)
                fields.push_back(info.id);
        }
        LayoutPlaceFields(layout, fields, DefaultFormOptions());
        layout->kind = kind;
        LayoutRecalcParts(layout, kViewModeData);
    }
    GlobalUnlock(handle);
    return status;
}

HGLOBAL ViewCreateLayoutFromFields(DocumentRecord* doc, uint16_t kind, const ViewDefinition* definition,
                                   const char* title) {
    HGLOBAL handle = LayoutCreate(doc, kind, nullptr);
    if (!handle) return nullptr;
    LayoutBuildFromFields(handle, kind, 0, definition, title);
    return handle;
}

}  // namespace views
