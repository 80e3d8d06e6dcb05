/*
 * Builds a mailing-label view: the body shows one label, with a frame round it and an address of
 * fields and fixed texts inside. AMailAssistant::BuildView turns the label page's data into a
 * layout definition, creates the layout and gives the address to a single part, ALabelAddressPart.
 * That part measures each field and text with short-lived template objects, lets
 * AsstPlanLabelAddress work out the rectangles, then creates the objects. The planner touches no
 * layout and works only from the numbers it is given, so all measuring must be done before it is
 * called.
 */
#include "label_assistant.h"

#include <algorithm>
#include <memory>

#include "app_services.h"
#include "device_modes.h"
#include "band_objects.h"
#include "field_info.h"
#include "field_values.h"
#include "fields/field_objects.h"
#include "layout/layouts.h"
#include "measurements.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "part_placement.h"
#include "style_apply.h"
#include "platform/win_memory.h"
#include "view_context.h"

namespace asst {

namespace {

// The document's counter that numbers new label views' default names.
constexpr int kLabelNameCounter = 2;
constexpr uint32_t kPictureType = 6;
// Characters a memo field's object is made for (and measured with).
constexpr WPARAM kMemoPlacedChars = 254;
constexpr WPARAM kMemoProbeChars = 20;
// The standard style of mailing labels: the body, the frame and the fields.
constexpr int16_t kLabelStyle = 111;

// Thousandths of an inch (unit 4108) or of a millimetre, from a length in
// the page's unit.
int32_t Thousandths(int32_t value, int32_t unit) {
    // Any unit not listed, thousandths of an inch included, passes through unchanged. For example,
    // 250 in kUnitIn100 gives 2500, and 5 in kUnitCm100 gives 500, which is half a millimetre.
    switch (unit) {
    case fields::kUnitIn100: return value * 10;
    case fields::kUnitCm100: return value * 100;
    case fields::kUnitCm1000: return value * 10;
    default: return value;
    }
}

// What the address needs to know of a field. The defaults stand for a field that could not be
// looked up, and PlaceObjects leaves out an entry whose `valid` is false.
struct FieldFacts {
    bool valid = false;
    bool picture = false;
    bool memo = false;
    uint32_t width = 0;
};

FieldFacts FactsOf(DocumentRecord* doc, uint32_t field) {
    schema::FieldInfo info{};
    FieldFacts facts;
    if (!schema::FldGetInfoIfValid(doc, field, &info)) return facts;
    facts.valid = true;
    facts.picture = info.type == kPictureType;
    facts.memo = info.type == schema::kTypeMemo;
    facts.width = info.displayWidth;
    return facts;
}

// A field object's template for `field` at `rect`, made for `chars`
// characters without a label; false when the object refused.
bool MakeFieldTemplate(uint32_t field, const views::LRect& rect, WPARAM chars, views::ObjSlot* templ) {
    // After true the caller holds a live object in `templ`: it must either send OM_DESTROY, as the
    // two measuring functions below do, or hand it to ObjCreateFromTemplate, as PlaceField does.
    views::FldCreateParams params;
    params.base.rect = rect;
    params.field = field;
    params.noLabel = true;
    params.flags = 0;
    params.base.styleIndex = kLabelStyle;
    params.base.styleKind = 0;
    views::FldInitTemplate(templ);
    return views::ObjSend(templ, views::OM_CREATE, chars, reinterpret_cast<LPARAM>(&params)) != 0;
}

// The size the field's object takes by itself.
SIZE FieldObjectSize(uint32_t field, WPARAM chars) {
    views::ObjSlot probe;
    // The probe is created on an empty rectangle, so the size read back is the one the object set
    // during OM_CREATE. A refused object gives 0 by 0.
    if (!MakeFieldTemplate(field, views::LRect{0, 0, 0, 0}, chars, &probe)) return SIZE{0, 0};
    const SIZE size{probe.rect.right - probe.rect.left, probe.rect.bottom - probe.rect.top};
    views::ObjSend(&probe, views::OM_DESTROY);
    return size;
}

// The font the field's object shows its value in.
views::ObjFontPart FieldObjectFont(uint32_t field, WPARAM chars) {
    views::ObjSlot probe;
    if (!MakeFieldTemplate(field, views::LRect{0, 0, 0, 0}, chars, &probe)) return views::ObjFontPart{};
    // The font is copied out before the probe is destroyed; a refused object gives a default font
    // part instead.
    const views::ObjFontPart font = probe.font;
    views::ObjSend(&probe, views::OM_DESTROY);
    return font;
}

// The frame round one label: no fill, a black line, not shown in page
// view.
uint16_t PlaceFrame(views::LayoutRecord* layout, const views::PartRef& ref, const views::LRect& rect) {
    views::ObjSlot templ;
    views::ObjInitSlot(&templ);
    views::ObjGetProc(views::kObjRoundRect, &templ);
    views::ObjCreateParams params;
    params.rect = rect;
    params.styleIndex = kLabelStyle;
    params.styleKind = 0;
    if (!views::ObjSend(&templ, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params))) return 0;
    templ.rect = rect;
    views::ObjSend(&templ, views::OM_PAGEHIDE, views::kOmSet, 1);
    views::ObjSend(&templ, views::OM_FLAGS, views::kOmSet, 1);
    views::ObjSend(&templ, views::OM_COLORS, views::kOmSet | 1, static_cast<LPARAM>(views::kColourNone));
    views::ObjSend(&templ, views::OM_COLORS, views::kOmSet | 2, 0);
    const uint16_t slot = views::ObjCreateFromTemplate(layout, &templ, 0, ref);
    // Slot 0 means nothing was placed, so the template is still held here and has to be destroyed.
    // After success it must not be.
    if (!slot) views::ObjSend(&templ, views::OM_DESTROY);
    return slot;
}

// A field of the address: it slides up and left into the room that short
// or empty fields above and before it leave, and is drawn at once.
uint16_t PlaceField(views::LayoutRecord* layout, const views::PartRef& ref, uint32_t field, WPARAM chars,
                    const views::LRect& rect) {
    views::ObjSlot templ;
    if (!MakeFieldTemplate(field, rect, chars, &templ)) return 0;
    // Creating a field object can change its rectangle, which is what FieldObjectSize relies on,
    // so the planned one is put back before the object is placed.
    templ.rect = rect;
    views::ObjSend(&templ, views::OM_FLAG4000, views::kOmSet, 1);
    views::ObjSend(&templ, views::OM_FLAG2000, views::kOmSet, 1);
    views::ObjFontPart labelFont;
    views::ObjSend(&templ, views::OM_FONT, views::kOmQuery | 0x400, reinterpret_cast<LPARAM>(&labelFont));
    const uint16_t slot = views::ObjCreateFromTemplate(layout, &templ, 0, ref);
    if (!slot) {
        views::ObjSend(&templ, views::OM_DESTROY);
        return 0;
    }
    views::ObjSend(&layout->current.objects[slot], views::OM_INVALIDATE, 256);
    return slot;
}

// A text before or after a field: transparent, sliding with its fields,
// and in the fields' style and font, so that it stands on their line.
uint16_t PlaceText(views::LayoutRecord* layout, const views::PartRef& ref, const views::LRect& rect,
                   const std::string& text, const views::ObjFontPart& font) {
    const uint16_t slot = AsstCreateText(layout, ref, rect, text, false, kLabelStyle);
    if (!slot) return 0;
    // Unlike the frame and the fields, which are set up as templates first, a text is already in
    // the layout here, so the settings go to the placed object. Slot 0 has been ruled out before
    // the array is indexed.
    views::ObjSlot* placed = &layout->current.objects[slot];
    // The face and the size only: the text keeps its own style bits.
    views::ObjFontRecord shown;
    shown.font = font;
    shown.sizeGiven = 1;
    shown.faceGiven = 1;
    views::ObjSend(placed, views::OM_FONT, views::kOmSet, reinterpret_cast<LPARAM>(&shown));
    views::ObjSend(placed, views::OM_FLAGS, views::kOmClear, 15);
    views::ObjSend(placed, views::OM_FLAG4000, views::kOmSet, 1);
    views::ObjSend(placed, views::OM_FLAG2000, views::kOmSet, 1);
    views::ObjSend(placed, views::OM_COLORS, views::kOmSet | 3, static_cast<LPARAM>(views::kColourNone));
    return slot;
}

// Places the frame and the address of the one label the body shows.
class ALabelAddressPart : public APartAssistant {
public:
    // The entries are taken by value, so the part keeps its own list, apart from the assistant's
    // m_address.
    ALabelAddressPart(AAssistant* owner, std::vector<AddressEntry> entries)
        : APartAssistant(1, owner, RECT{}, -1, -1, -1), m_entries(std::move(entries)) {}
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ALabelAddressPart>(*this); }

    int PlaceObjects(int32_t, int32_t) override {
        views::LayoutRecord* layout = AsstBuildLayout();
        if (!layout) return 0;
        DocumentRecord* doc = AsstBuildDocument(layout);
        const views::PartRef body = AsstTargetRef(layout, kTargetBody);
        const views::LRect label{layout->content.left, layout->content.top,
                                 layout->content.left + layout->labelSize[0], layout->content.top + layout->labelSize[1]};
        // The frame is made before the address, and its result is not used: without it the address
        // is still placed, and it is not in the returned count.
        PlaceFrame(layout, body, label);

        std::vector<LabelAddressItem> items;
        std::vector<WPARAM> chars;
        int32_t lineHeight = 0;
        views::ObjFontPart font;
        for (const AddressEntry& entry : m_entries) {
            const FieldFacts facts = FactsOf(doc, entry.field);
            if (!facts.valid) continue;
            LabelAddressItem item{entry.field, entry.line, entry.before, entry.after, facts.picture};
            // An ordinary field gets one character more than its display width, so a width of 20
            // is made for 21. A memo uses the fixed count instead.
            const WPARAM placed = facts.memo ? kMemoPlacedChars : facts.width + 1;
            if (!facts.picture) {
                item.fieldWidth = FieldObjectSize(entry.field, placed).cx;
                // The first text field, made for a line of its own, sets the
                // height of every line and the texts' font.
                if (!lineHeight) {
                    // A memo is measured here with 20 characters rather than the 254 it is placed
                    // with, so that the larger object does not set the line height. If the probe
                    // is refused the height stays 0, and the next text field is tried.
                    lineHeight = FieldObjectSize(entry.field, facts.memo ? kMemoProbeChars : placed).cy;
                    font = FieldObjectFont(entry.field, placed);
                }
            }
            if (!item.prefix.empty()) item.prefixWidth = AsstMeasureText(item.prefix).cx;
            if (!item.suffix.empty()) item.suffixWidth = AsstMeasureText(item.suffix).cx;
            items.push_back(std::move(item));
            // `items` and `chars` grow together, so one index means the same entry in both; the
            // lookup below depends on it.
            chars.push_back(placed);
        }
        const int32_t charWidth = AsstMeasureText("x").cx;
        int placedCount = 0;
        for (const PlannedLabelObject& object : AsstPlanLabelAddress(items, label, lineHeight, charWidth)) {
            if (!object.isField) {
                placedCount += PlaceText(layout, body, object.rect, object.text, font) ? 1 : 0;
                continue;
            }
            WPARAM placed = 1;
            // The plan carries only the field number, so the character count is found by field. A
            // field used twice in the address matches twice, but its count comes from the same
            // facts both times, so either match will do.
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].field == object.field) placed = chars[i];
            placedCount += PlaceField(layout, body, object.field, placed, object.rect) ? 1 : 0;
        }
        return placedCount;
    }

private:
    std::vector<AddressEntry> m_entries;
};

}  // namespace

std::vector<PlannedLabelObject> AsstPlanLabelAddress(const std::vector<LabelAddressItem>& items,
                                                     const views::LRect& label, int32_t lineHeight, int32_t charWidth) {
    std::vector<PlannedLabelObject> out;
    int lines = 0, highest = -1;
    for (const LabelAddressItem& item : items)
        if (item.line > highest) ++lines, highest = item.line;
    int32_t top = label.top;
    const int32_t spare = (label.bottom - label.top) - lineHeight * lines;
    // The spare height is negative when the lines are taller than the label, and the block then
    // sticks out equally at both ends. With a label 6000 high and three lines of 2500, the spare
    // is -1500 and the first line starts 750 above the label.
    if (spare != 0) top += spare / 2;
    const int32_t indented = label.left + kLabelAddressIndent;
    const int32_t right = label.right;

    highest = -1;
    int32_t lineTop = top, lineBottom = top, x = indented;
    int slotsLeft = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const LabelAddressItem& item = items[i];
        if (item.picture) continue;
        if (item.line > highest) {
            highest = item.line;
            slotsLeft = 0;
            // Counts the slots still to come on this line, this one included and pictures left
            // out, so that the width can be shared among them.
            for (size_t j = i; j < items.size(); ++j)
                if (!items[j].picture && items[j].line == item.line) ++slotsLeft;
            lineTop = lineBottom;
            lineBottom = lineTop + lineHeight;
            x = indented;
        } else {
            x += charWidth;
        }
        // No room is left on this line, so the slot is dropped with its texts. The line's top and
        // bottom are already set, so later lines keep their places.
        if (x >= right) continue;
        if (!item.prefix.empty()) {
            const int32_t textRight = std::min(right, x + item.prefixWidth + kLabelTextPadding);
            out.push_back(PlannedLabelObject{false, 0, item.prefix, views::LRect{x, lineTop, textRight, lineBottom}});
            x = textRight + 1;
        }
        // The share is worked out afresh for each slot, so width a short field does not use passes
        // to those after it. With 47120 left and two slots, a field 30000 wide is cut to 23560,
        // while one 10000 wide keeps its size and leaves more for the second. If the prefix was
        // cut off at the right edge, x is one past it, and the lower bound of 0 gives the field an
        // empty width instead of a negative one.
        const int32_t share = slotsLeft > 0 ? (right - x) / slotsLeft : right - x;
        const int32_t width = std::max<int32_t>(0, std::min(item.fieldWidth, share));
        out.push_back(PlannedLabelObject{true, item.field, {}, views::LRect{x, lineTop, x + width, lineBottom}});
        x += width;
        if (!item.suffix.empty()) {
            const int32_t textRight = std::min(right, x + item.suffixWidth + kLabelTextPadding);
            out.push_back(PlannedLabelObject{false, 0, item.suffix, views::LRect{x, lineTop, textRight, lineBottom}});
            x = textRight;
        }
        --slotsLeft;
    }
    return out;
}

views::LabelDefinition AsstLabelDefinition(const LabelPageData& page) {
    const LabelFormatRecord& f = page.format;
    views::LabelDefinition def;
    def.printerSettings = page.pageSetup;
    def.columnsLessOne = page.columnNumber;
    def.rows = f.rows;
    def.feed = f.pageMargins ? 1 : 0;
    // This must agree with Thousandths: sizes in either inch unit come out as thousandths of an
    // inch, all others as thousandths of a millimetre.
    const bool inches = f.unit == fields::kUnitIn100 || f.unit == fields::kUnitIn1000;
    def.unitCode = inches ? views::kUnitInches : 0;
    def.labelWidth = Thousandths(f.width, f.unit);
    def.labelHeight = Thousandths(f.height, f.unit);
    def.leftOffset = Thousandths(f.leftMargin, f.unit);
    def.topOffset = Thousandths(f.topMargin, f.unit);
    def.horizontalGap = Thousandths(f.columnGap, f.unit);
    def.verticalGap = Thousandths(f.rowGap, f.unit);
    return def;
}

AMailAssistant::AMailAssistant(DocumentRecord* doc) : AAssistant(doc) {
    char name[views::kLayoutNameSize] = {};
    DocumentRecord* target = doc ? doc : app::CurrentView().document;
    // If no default name can be made, m_name stays as the base class left it.
    if (views::LayoutMakeDefaultName(target, views::kKindLabels, name, nullptr)) m_name = name;
}

void AMailAssistant::Assign(const AAssistant& other) {
    AAssistant::Assign(other);
    const auto* mail = dynamic_cast<const AMailAssistant*>(&other);
    // For another kind of assistant only the base part, already copied above, is taken over; the
    // label and address here stay as they are.
    if (!mail || mail == this) return;
    m_label = mail->m_label;
    m_address = mail->m_address;
}

HGLOBAL AMailAssistant::BuildView() {
    DocumentRecord* doc = Document() ? Document() : app::CurrentView().document;
    CDWordArray fields;
    for (const AddressEntry& entry : m_address) fields.Add(entry.field);
    AddTablesOf(fields);
    const uint16_t mainTable = m_label.table ? m_label.table : ChooseMainTable(1);
    // Asked only after ChooseMainTable, and before anything is allocated, so a cancelled choice
    // leaves nothing to release.
    if (TableDialogCancelled()) return nullptr;
    views::LabelDefinition def = AsstLabelDefinition(m_label);
    // The layout owns the printer settings it is given; without any it
    // takes the default printer's.
    const bool ownSetup = def.printerSettings == nullptr;
    if (ownSetup) def.printerSettings = app::PrintGetDefaultDevMode(nullptr);
    HGLOBAL handle = views::LayoutCreate(doc, views::kKindLabels, &def);
    if (!handle) {
        // With no layout to take them over, the default settings fetched above are freed here.
        // Settings that came with m_label are not, as this method did not obtain them.
        if (ownSetup && def.printerSettings) ::GlobalFree(def.printerSettings);
        return nullptr;
    }
    if (auto* layout = static_cast<views::LayoutRecord*>(::GlobalLock(handle))) {
        if (layout->root) {
            layout->root->kind = 0;
            styles::StyleApplyToPart(static_cast<uint32_t>(kLabelStyle), layout->root);
            layout->root->style.fillColour = views::kColourNone;
        }
        ::GlobalUnlock(handle);
    }
    // Parts left from an earlier build are cleared first; otherwise a second call would place the
    // address twice.
    Parts().RemoveAll();
    Parts().Add(std::make_unique<ALabelAddressPart>(this, m_address));
    // Of the page's options only the down-first bit is passed on. A format with page margins also
    // sets kKindPageGiven, the same condition that sets `feed` in the definition.
    const uint32_t kindBits = (m_label.options & kLabelDownFirst) | (m_label.format.pageMargins ? views::kKindPageGiven : 0);
    return PlacePartsOnNewLayout(handle, mainTable, kindBits, false, RECT{}, kLabelNameCounter);
}

}  // namespace asst
