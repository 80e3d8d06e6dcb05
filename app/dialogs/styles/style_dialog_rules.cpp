/*
 * Converts style values to and from the list positions, items and texts that the style dialogs
 * show, and carries changed styles through a document. The line style, font style, effect and
 * label conversions come in pairs, one for each direction. On the document side StyleWalkDocument
 * makes one layout after another current and hands its objects and parts to a visitor. ChangeWalk
 * is that visitor here: it asks a lookup, Derived or Changed, which style a reference should now
 * show. StyleReapplyDerived and StyleCommitEdits set it up, walk, and store the new arrays last,
 * because the visitor reads the old styles straight from the document.
 */
#include "style_dialog_rules.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include "VLMRES_ids.h"
#include "document_records.h"
#include "layout/layouts.h"
#include "message_box.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "preferences.h"
#include "style_apply.h"
#include "style_defaults.h"
#include "style_stream.h"
#include "view_context.h"

namespace styles {

int StyleMessage(int id, unsigned style, const std::string& argument) {
    if (argument.empty()) return app::ShowMessageId(id, style, {});
    return app::ShowMessageId(id, style, {argument.c_str()});
}

int StyleNameMessage(int checkCode) { return checkCode == kMsgNameExists ? kMsgStyleNameTaken : checkCode; }

// Preferences are read by two routes, and the lambda names do not divide them by type: the line
// width and the borders also come through `colour`. Text and label text colours fall back to the
// line colour, so with none of the three set all are 0.
AStyleSheet StyleNewDefault(const std::string& name) {
    auto number = [](int id, uint32_t fallback) { return app::GetPreference(id, fallback); };
    auto colour = [](int id, uint32_t fallback) { return app::PrefGetIntApp(id, fallback); };
    const uint32_t lineColour = colour(VFLD_PREF_LINE_COLOUR, 0);
    StyleValues v;
    v.name = name;
    v.objectStyle = AObjectStyle{};
    v.partStyle = ObjectStyleFromValues(
        colour(STYLE_PREF_PART_FILL_COLOUR, 0xC0C0C0), colour(STYLE_PREF_PART_LINE_COLOUR, 0),
        colour(STYLE_PREF_PART_SHADOW_COLOUR, 0xFF000000u),
        static_cast<uint16_t>(colour(STYLE_PREF_PART_LINE_WIDTH, 320)),
        static_cast<uint16_t>(colour(STYLE_PREF_PART_BORDERS, 0)), number(STYLE_PREF_PART_LINE_STYLE, 0),
        colour(VFLD_PREF_TEXT_COLOUR, lineColour), colour(STYLE_PREF_LABEL_TEXT_COLOUR, lineColour),
        PrefState(number(STYLE_PREF_OPTION_96, 1)), PrefState(number(STYLE_PREF_TEXT_OPTION, 2)));
    v.fieldOption = ThreeState(static_cast<int>(number(VFLD_PREF_OBJECT_WORD_6, 0)));
    // A face of -1 names no font face; faces are numbered from 0. The size is given all the same,
    // 10 here and 8 for the label when no preference is set.
    v.face = -1;
    v.size = static_cast<int32_t>(number(VFLD_PREF_FONT_SIZE, 10));
    v.bits = number(VFLD_PREF_FONT_STYLE, 16);
    v.labelBits = number(VFLD_PREF_OBJECT_WORD_2, 32);
    v.labelFace = -1;
    v.labelSize = static_cast<int32_t>(number(VFLD_PREF_SECOND_FONT_SIZE, 8));
    v.labelFontBits = number(VFLD_PREF_SECOND_FONT_STYLE, 16);
    v.pictureBits = number(VFLD_PREF_OBJECT_WORD_4, 4);
    AStyleSheet made = StyleFromValues(v);
    // Cleared a second time, so that the result does not depend on what StyleFromValues made of
    // the object style it was given.
    made.objectStyle = AObjectStyle{};
    return made;
}

// The second scan stops where the first one ended, so a text of blanks gives first == last and an
// empty result. isspace needs the cast, since a plain char above 127 can be negative, which it
// does not accept.
std::string StyleTrim(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

int StyleCheckNameAndDescription(const std::string& name, const std::string& description) {
    const bool noName = StyleTrim(name).empty(), noDescription = StyleTrim(description).empty();
    if (noName && noDescription) return kMsgBothEmpty;
    if (noName) return kMsgNameEmpty;
    return noDescription ? kMsgDescriptionEmpty : 0;
}

namespace {
// Stored code for each list position, in an order of its own: position 3 holds code 7.
// LineStyleIndex searches the same table backwards from code to position, so a code must not
// appear twice.
constexpr uint32_t kStyleCodes[kLineStyleCount] = {0, 2, 1, 7, 3, 4, 5, 6};
}

int LineWidthIndex(uint16_t width) {
    for (int i = 0; i < kLineWidthCount; ++i)
        if (kLineWidths[i] == width) return i;
    return -1;
}

// The loop leaves out the last position because that is also the answer for a code not in the
// table: code 6 gives 7, and so does 99. Storing the position again would turn such a code into 6.
int LineStyleIndex(uint32_t code) {
    for (int i = 0; i < kLineStyleCount - 1; ++i)
        if (kStyleCodes[i] == code) return i;
    return kLineStyleCount - 1;
}

uint32_t LineStyleCode(int index) {
    return index >= 0 && index < kLineStyleCount ? kStyleCodes[index] : 0;
}

// Only style code 0 takes a chosen width: style position 1 gives code 2 and width 320, whatever
// the width list says. With style position 0, width position 4 gives 960, while -1 keeps a width
// that the list does not offer.
ABorderWidth LineFromLists(int styleIndex, int widthIndex, const ABorderWidth& kept) {
    ABorderWidth line;
    line.style = LineStyleCode(styleIndex);
    if (line.style != 0) line.width = kDefaultLineWidth;
    else line.width = widthIndex >= 0 && widthIndex < kLineWidthCount ? kLineWidths[widthIndex] : kept.width;
    return line;
}

namespace {
bool MeansBold(int entry) { return entry == kStrBold || entry == kStrBoldItalic; }
bool MeansItalic(int entry) { return entry == kStrItalic || entry == kStrBoldItalic; }
}  // namespace

// Italic and bold are settled one after the other, starting from the entry shown, so a weight
// other than 400 or 700 leaves the shown boldness alone. With 10503 shown and an upright style of
// weight 400, the first step gives 10502 and the second 10500; with weight 500 the result stays
// 10502.
int FontStyleEntry(const AFontStyle& style, int shown) {
    if (!style.Defined()) return 0;
    int entry = shown ? shown : kStrRegular;
    if (style.Italic()) {
        if (!MeansItalic(entry)) entry = MeansBold(entry) ? kStrBoldItalic : kStrItalic;
    } else if (MeansItalic(entry)) {
        entry = MeansBold(entry) ? kStrBold : kStrRegular;
    }
    if (style.weight == 400 && MeansBold(entry)) entry = MeansItalic(entry) ? kStrItalic : kStrRegular;
    else if (style.weight == 700 && !MeansBold(entry)) entry = MeansItalic(entry) ? kStrBoldItalic : kStrBold;
    return entry;
}

// The range test and the header's list rely on the four string numbers being consecutive. An entry
// outside the range leaves italic undetermined.
AFontStyle FontStyleFromEntry(int entry) {
    if (entry < kStrRegular || entry > kStrBoldItalic) return AFontStyle(ThreeState(-1), 400);
    return AFontStyle(ThreeState(MeansItalic(entry) ? 1 : 0), MeansBold(entry) ? 700 : 400);
}

// Positions and stored values cross over: value 2 sits at position 1 and value 1 at position 2. A
// defined effect with another value also shows as position 3, so choosing that position again
// through EffectFromIndex makes it undefined.
int EffectIndex(const AFlagged& effect) {
    if (!effect.Defined()) return 3;
    switch (effect.value) {
        case 0: return 0;
        case 2: return 1;
        case 1: return 2;
        default: return 3;
    }
}

AFlagged EffectFromIndex(int index) {
    AFlagged effect;
    if (index < 0 || index > 2) return effect;
    effect.flags = 1;
    effect.value = index == 0 ? 0 : index == 1 ? 2 : 1;
    return effect;
}

// Undetermined is tested first, because such a label is not On either and would otherwise be
// reported as off. The two bits of 0xC0 then choose the side, with 0x00 meaning above.
int LabelItem(const ALabelPos& label) {
    if (label.shown.Undetermined()) return kLabelUndetermined;
    if (!label.shown.On()) return kLabelOff;
    switch (label.Bits() & 0xC0) {
        case 0x40: return kLabelBelow;
        case 0x80: return kLabelLeft;
        case 0xC0: return kLabelRight;
        default: return kLabelAbove;
    }
}

// Undetermined and off touch only the shown state. The four positions replace the whole label:
// left is built from 0xA0, whose 0x80 is the side LabelItem tests for. An item outside the list
// changes nothing.
void LabelFromItem(int item, ALabelPos* label) {
    switch (item) {
        case kLabelUndetermined: label->shown = ThreeState(-1); return;
        case kLabelOff: label->shown = ThreeState(0); return;
        case kLabelAbove: *label = ALabelPos::FromBits(0x20 | 0x00); return;
        case kLabelBelow: *label = ALabelPos::FromBits(0x20 | 0x40); return;
        case kLabelLeft: *label = ALabelPos::FromBits(0x20 | 0x80); return;
        case kLabelRight: *label = ALabelPos::FromBits(0x20 | 0xC0); return;
        default: return;
    }
}

// Only blanks are skipped in front, so a text with a sign gives -1, while "12pt" gives 12. No more
// digits are taken once the value has reached 100000: "1234567" gives 123456, and the result stays
// below a million, within int32_t.
int32_t SizeFromText(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int64_t value = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 100000; ++i) {
        value = value * 10 + (text[i] - '0');
        digits = true;
    }
    return digits && value > 0 ? static_cast<int32_t>(value) : -1;
}

namespace {

// This bit shares the upper half of a reference with the kind and has to be masked off before the
// kind selects an array.
constexpr uint16_t kFollowsPart = 0x4000;

// The lower half is the index and the upper half the kind: 0x40010003 becomes index 3 of kind 1.
StyleRef RefOf(uint32_t word) {
    return StyleRef{static_cast<uint16_t>(word & 0xFFFF), static_cast<uint16_t>((word >> 16) & ~kFollowsPart)};
}

// A negative index or kind means no style. The test must come before the casts, which would turn
// -1 into 65535.
StyleRef RefOf(const views::StyleRef& stored) {
    if (stored.index < 0 || stored.kind < 0) return StyleRef{};
    return StyleRef{static_cast<uint16_t>(stored.index), static_cast<uint16_t>(stored.kind & ~kFollowsPart)};
}

// A part is visited before its children. The depth limit ends the recursion should child pointers
// form a loop, and the second loop condition keeps the index inside the child array whatever
// childCount says.
void WalkPart(views::PartRecord* part, StyleWalk* walk, int depth) {
    if (!part || depth > 64) return;
    walk->Part(part);
    for (uint16_t i = 0; i < part->childCount && i < views::kMaxChildPanels; ++i)
        WalkPart(part->children[i], walk, depth + 1);
}

// Objects are reached through the page entry in `current`, so each page has to be selected before
// its chain is followed. The chain links by index, and 0 or an index at or past the capacity ends
// it. The former page is selected again before the parts are visited.
void WalkLayout(views::LayoutRecord* layout, StyleWalk* walk) {
    const uint16_t previous = layout->currentPage;
    for (uint16_t p = 1; p <= layout->pageCount; ++p) {
        if (!views::LayoutSelectPage(layout, p)) continue;
        views::LayoutPageEntry& page = layout->current;
        for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
            walk->Object(&page.objects[i]);
    }
    if (previous) views::LayoutSelectPage(layout, previous);
    WalkPart(layout->root, walk, 0);
    for (auto& area : layout->areaParts) walk->Part(&area);
}

}  // namespace

void StyleWalkDocument(DocumentRecord* doc, StyleWalk* walk) {
    if (!doc || !walk) return;
    app::CurrentViewContext& view = app::CurrentView();
    // The current view is shared state. Leaving the loop below early would keep it pointing at a
    // layout this walk had locked for itself, so both fields are put back after the last layout.
    const HGLOBAL savedHandle = view.layoutHandle;
    void* const savedLayout = view.layout;
    const uint32_t count = views::DocLayoutCount(doc);
    for (uint32_t n = 0; n < count; ++n) {
        HGLOBAL handle = views::DocLayoutAt(doc, n);
        auto* layout = handle ? static_cast<views::LayoutRecord*>(GlobalLock(handle)) : nullptr;
        if (!layout) continue;
        view.layoutHandle = handle;
        view.layout = layout;
        WalkLayout(layout, walk);
        GlobalUnlock(handle);
    }
    view.layoutHandle = savedHandle;
    view.layout = savedLayout;
    if (view.window) InvalidateRect(view.window, nullptr, TRUE);
}

namespace {

// Sends the objects and stores into the parts and bands whose style
// changed: `now(ref)` is the style they are to show, null when theirs did
// not change; `before(ref)` the style they showed.
class ChangeWalk : public StyleWalk {
public:
    using Lookup = const AStyleSheet* (*)(const ChangeWalk&, StyleRef);
    ChangeWalk(const AStyleArrayArray* beforeArrays, Lookup now) : before_(beforeArrays), now_(now) {}

    // The lookup works with the masked reference, but the object is sent the word as it answered
    // it, flag bit included.
    void Object(void* p) override {
        auto* slot = static_cast<views::ObjSlot*>(p);
        const auto word = static_cast<uint32_t>(views::ObjSend(slot, views::OM_STYLEREF, views::kOmQuery, 0));
        const StyleRef ref = RefOf(word);
        const AStyleSheet* now = ref.None() ? nullptr : now_(*this, ref);
        if (!now) return;
        views::ObjSend(slot, views::OM_APPLYSTYLE, word, reinterpret_cast<LPARAM>(now));
        views::ObjSend(slot, views::OM_INVALIDATE, 256, 0);
        ++changed;
    }

    // Parts and bands are written directly instead of being sent messages, and they do not add to
    // `changed`.
    void Part(void* p) override {
        auto* part = static_cast<views::PartRecord*>(p);
        Apply(part->styleRef, &part->style, &part->frameFlags);
        for (uint16_t i = 0; i < part->bandCount && i < views::kMaxBands; ++i)
            Apply(part->bands[i].styleRef, &part->bands[i].style, &part->bands[i].frameFlags);
    }

    const AStyleArrayArray* before_;
    // Filled in before the walk to suit the lookup: Derived uses kindOne and target, Changed uses
    // kindOne with marks and standard with standardMarks. An array left null makes the lookup
    // answer that nothing changed.
    const AStyleArray* kindOne = nullptr;
    const AStyleArray* standard = nullptr;
    std::vector<bool> marks;   // per index of kindOne, or of standard
    std::vector<bool> standardMarks;
    StyleRef target;
    int changed = 0;

private:
    // The block is updated by comparing the old style with the new one, so a reference that leads
    // to no style on either side leaves it alone.
    void Apply(const views::StyleRef& stored, views::ObjStyleBlock* block, uint16_t* borders) {
        const StyleRef ref = RefOf(stored);
        if (ref.None()) return;
        const AStyleSheet* now = now_(*this, ref);
        const AStyleSheet* old = before_ ? before_->StyleAt(ref) : nullptr;
        if (!now || !old) return;
        ObjectStyleApplyToBlock(now->partStyle, block, borders, old->partStyle);
    }
    Lookup now_;
};

// Ancestry is looked up in the arrays from before the change, and only styles of kind 1 can match.
// The first comparison takes in the target itself.
const AStyleSheet* Derived(const ChangeWalk& w, StyleRef ref) {
    if (ref.kind != 1 || !w.kindOne) return nullptr;
    if (!(ref == w.target) && !StyleIsDerivedFrom(w.target, ref, w.before_)) return nullptr;
    return w.kindOne->StyleAt(ref.index);
}

// An index past the marks counts as unchanged: when an array shrinks from 5 entries to 3,
// references to 3 and 4 are left alone. An emptied entry is marked but gives a null style, with
// the same effect.
const AStyleSheet* Changed(const ChangeWalk& w, StyleRef ref) {
    if (ref.kind == 1 && w.kindOne) {
        if (ref.index >= w.marks.size() || !w.marks[ref.index]) return nullptr;
        return w.kindOne->StyleAt(ref.index);
    }
    if (ref.kind == 0 && w.standard) {
        if (ref.index >= w.standardMarks.size() || !w.standardMarks[ref.index]) return nullptr;
        return w.standard->StyleAt(ref.index);
    }
    return nullptr;
}

// Stores a copy, so the caller keeps its own array. Pointers taken earlier from the document's
// array of this kind must not be used afterwards.
void SetArray(DocumentRecord* doc, int kind, const AStyleArray& array) {
    AStyleArrayArray* arrays = StyleArraysOf(doc);
    if (!arrays) {
        StyleArraysSet(doc, std::make_unique<AStyleArrayArray>());
        arrays = StyleArraysOf(doc);
    }
    if (arrays) arrays->SetAt(kind, std::make_unique<AStyleArray>(array));
}

}  // namespace

int StyleReapplyDerived(DocumentRecord* doc, StyleRef ref, const AStyleArray& now) {
    if (!doc) return 0;
    ChangeWalk walk(StyleArraysOf(doc), &Derived);
    walk.kindOne = &now;
    walk.target = ref;
    StyleWalkDocument(doc, &walk);
    SetArray(doc, 1, now);
    return walk.changed;
}

int StyleCommitEdits(DocumentRecord* doc, const AStyleArray& working) {
    if (!doc) return 0;
    const AStyleArray* source = StyleGetArray(1, doc, true);
    if (!source) return 0;
    ChangeWalk walk(StyleArraysOf(doc), &Changed);
    walk.kindOne = &working;
    // Entries dropped from the end are not met by the loop below, which runs over `working`, so a
    // different length counts as a change by itself.
    bool any = source->entries.size() != working.entries.size();
    walk.marks.assign(working.entries.size(), false);
    for (size_t i = working.entries.size(); i-- > 0;) {
        const AStyleSheet* was = source->StyleAt(static_cast<int>(i));
        const AStyleSheet* is = working.StyleAt(static_cast<int>(i));
        // An entry present on one side only counts as changed. Name, description and parent are
        // compared beside Equals, so a new description alone marks the style.
        const bool differs = (was == nullptr) != (is == nullptr) ||
                             (was && is && (!was->Equals(*is) || was->name != is->name ||
                                            was->description != is->description || !(was->parent == is->parent)));
        walk.marks[i] = differs;
        any = any || differs;
    }
    // The standard styles based on a changed first style follow it.
    std::unique_ptr<AStyleArray> standards;
    // Entry 0 must exist on both sides, since the merge below dereferences both.
    const bool firstChanged = !walk.marks.empty() && walk.marks[0] && source->StyleAt(0) && working.StyleAt(0);
    if (firstChanged) {
        if (const AStyleArray* standard = StyleGetArray(0, doc, true)) {
            // The merge works on a copy, because the walk still needs the document's standard
            // styles with their old values.
            standards = std::make_unique<AStyleArray>(*standard);
            walk.standardMarks.assign(standards->entries.size(), false);
            for (size_t i = 0; i < standards->entries.size(); ++i) {
                AStyleSheet* s = standards->entries[i].get();
                // Only styles whose direct parent is index 0 of kind 1 are merged and marked.
                if (!s || !(s->parent == StyleRef{0, 1})) continue;
                s->Merge3(*source->StyleAt(0), *working.StyleAt(0), *s);
                walk.standardMarks[i] = true;
            }
            walk.standard = standards.get();
        }
    }
    StyleWalkDocument(doc, &walk);
    // The arrays are replaced after the walk: the objects compare what they
    // show with the styles as they were.
    if (standards) SetArray(doc, 0, *standards);
    SetArray(doc, 1, working);
    if (any) doc->changedFlags |= 0x02;
    return walk.changed;
}

}  // namespace styles
