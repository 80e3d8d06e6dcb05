/*
 * Gives the style values their packing, comparison and merging, and keeps styles in arrays. Merge3
 * takes a new value where the current one still equals the old and otherwise keeps the current
 * one; AStyleSheet builds its merge from those of its members. AStyleArray uses it to carry a
 * change or a deletion from a style to the styles based on it. Styles name their parents by index
 * and kind, so adding and deleting never shift an entry, and CutBadParents removes the links that
 * would make a chain loop.
 */
#include "style_classes.h"

#include <climits>
#include <cstdio>
#include <set>

namespace styles {

namespace {

int32_t CodeOfField(uint32_t field, uint32_t one, uint32_t two) {
    if (field == one) return 1;
    if (field == two) return 2;
    return 0;  // also the unused field value (both bits)
}

int32_t StateSum(ThreeState s) { return s.v; }

}  // namespace

// The two axes are taken apart separately: 0x90 holds 0x10 and 0x80 and gives h 1 and v 2.
APicturePos APicturePos::FromBits(uint32_t bits) {
    APicturePos p;
    p.h = CodeOfField(bits & 0x30, 0x10, 0x20);
    p.v = CodeOfField(bits & 0xC0, 0x40, 0x80);
    return p;
}

uint32_t APicturePos::Bits() const {
    static constexpr uint32_t kH[3] = {0x00, 0x10, 0x20};
    static constexpr uint32_t kV[3] = {0x00, 0x40, 0x80};
    return (h >= 0 && h < 3 ? kH[h] : 0) | (v >= 0 && v < 3 ? kV[v] : 0);
}

// Two bits choose among four placements, so h and v are not independent: 0xA0 is shown with h 0
// and v 1.
ALabelPos ALabelPos::FromBits(uint32_t bits) {
    ALabelPos p;
    p.shown = (bits & 0x20) ? 1 : 0;
    switch (bits & 0xC0) {
        case 0x00: p.h = 1; p.v = 0; break;
        case 0x40: p.h = 1; p.v = 2; break;
        case 0x80: p.h = 0; p.v = 1; break;
        default: p.h = 2; p.v = 1; break;
    }
    return p;
}

// h decides first, and v counts only when h is neither 0 nor 2. The pairs FromBits makes return to
// their own bits.
uint32_t ALabelPos::Bits() const {
    uint32_t bits = shown.On() ? 0x20 : 0;
    if (h == 0) bits |= 0x80;
    else if (h == 2) bits |= 0xC0;
    else if (v == 2) bits |= 0x40;
    return bits;
}

// Two undetermined labels are equal whatever positions they hold.
bool ALabelPos::Equals(const ALabelPos& o) const {
    if (shown != o.shown) return false;
    return shown.Undetermined() || (h == o.h && v == o.v);
}

// Flag 0x1 marks the style as defined and 0x2 as italic, so an undetermined italic leaves the
// whole style undefined even though a weight is stored.
AFontStyle::AFontStyle(ThreeState italic, uint16_t w) : weight(w) {
    flags = italic.Undetermined() ? 0 : static_cast<uint16_t>(1 | (italic.On() ? 2 : 0));
}

// Takes two kinds of value: from 100 up `v` is a weight, below that an italic state that leaves
// the weight alone. So 700 sets the weight, 1 turns italic on and -1 clears both flags.
void AFontStyle::SetWeight(int v) {
    if (v >= 100) {
        weight = static_cast<uint16_t>(v);
        flags |= 1;
        return;
    }
    const ThreeState italic(v);
    flags = italic.Undetermined() ? static_cast<uint16_t>(flags & ~3u)
                                  : static_cast<uint16_t>((flags & ~3u) | 1 | (italic.On() ? 2 : 0));
}

bool AFontStyle::Equals(const AFontStyle& o) const {
    if (Defined() != o.Defined()) return false;
    return !Defined() || (Italic() == o.Italic() && weight == o.weight);
}

// Italic and weight are settled separately, so a style that changed only its weight still takes
// the new italic. With weights old 400 and new 700, a current 400 becomes 700 and a current 600
// stays.
void AFontStyle::Merge3(const AFontStyle& old, const AFontStyle& now, const AFontStyle& current) {
    // Defined on one side only means the current style departed from the old one, so it is kept
    // whole.
    if (current.Defined() != old.Defined()) {
        *this = current;
        return;
    }
    flags = static_cast<uint16_t>((flags & ~1u) | (now.flags & 1));
    if (!Defined()) return;
    const bool italic = current.Italic() != old.Italic() ? current.Italic() : now.Italic();
    flags = static_cast<uint16_t>((flags & ~2u) | (italic ? 2 : 0));
    weight = current.weight == old.weight ? now.weight : current.weight;
}

// `current` must be another object than this one: the flag is overwritten before current.Defined()
// is asked.
void AFlagged::Merge3(const AFlagged& old, const AFlagged& now, const AFlagged& current) {
    if (current.Defined() != old.Defined()) {
        flags = static_cast<uint16_t>((flags & ~1u) | (current.flags & 1));
        return;
    }
    flags = static_cast<uint16_t>((flags & ~1u) | (now.flags & 1));
    value = current.Defined() && current.value == old.value ? now.value : current.value;
}

// The result is defined in every case; 0x10, no bit and a mix of bits all give 0. Whether an
// alignment was given at all is for the caller to decide.
AFlagged AFlagged::AlignFromBits(uint32_t bits) {
    AFlagged a{1, 0};
    switch (bits & 0x2070) {
        case 0x20: a.value = 1; break;
        case 0x40: a.value = 2; break;
        case 0x2000: a.value = 3; break;
        default: break;
    }
    return a;
}

// Both bits together give 0, just as neither does.
AFlagged AFlagged::EffectFromBits(uint32_t bits) {
    AFlagged a{1, 0};
    if ((bits & 0xC000) == 0x4000) a.value = 1;
    else if ((bits & 0xC000) == 0x8000) a.value = 2;
    return a;
}

// Unpacks a style word: 0x0382 is italic with weight 700. The style, alignment and effect come out
// defined even from bits of 0; only face and size can be left open with -1.
AFont::AFont(int32_t faceIndex, int32_t points, uint32_t bits)
    : size(points),
      strike((bits & 0x08) ? 1 : 0),
      underline((bits & 0x04) ? 1 : 0),
      style((bits & 0x02) ? 1 : 0, static_cast<uint16_t>(((bits >> 7) & 0x0F) * 100)),
      align(AFlagged::AlignFromBits(bits)),
      effect(AFlagged::EffectFromBits(bits)),
      face(faceIndex) {
    // A weight of 0 in bits 7 to 10 means none was stored, so bit 0x01 chooses between 700 and
    // 400.
    if (style.weight == 0) style.SetWeight((bits & 0x01) ? 700 : 400);
}

uint32_t AFont::Checksum() const {
    return style.Checksum() + align.Checksum() + effect.Checksum() + static_cast<uint32_t>(StateSum(strike)) +
           static_cast<uint32_t>(StateSum(underline)) + static_cast<uint32_t>(size) + static_cast<uint32_t>(face) + 6;
}

// Different sums settle the answer at once; equal sums prove nothing, so the members are compared
// as well.
bool AFont::Equals(const AFont& o) const {
    return Checksum() == o.Checksum() && strike == o.strike && underline == o.underline && style.Equals(o.style) &&
           align.Equals(o.align) && effect.Equals(o.effect) && face == o.face && size == o.size;
}

// A new size of 0 or less and a new face of -1 mean no choice and leave the current ones in place.
void AFont::Merge3(const AFont& old, const AFont& now, const AFont& current) {
    size = current.size == old.size && now.size > 0 ? now.size : current.size;
    face = current.face == old.face && now.face != -1 ? now.face : current.face;
    strike = ThreeState::Merge3(old.strike, now.strike, current.strike);
    underline = ThreeState::Merge3(old.underline, now.underline, current.underline);
    style.Merge3(old.style, now.style, current.style);
    align.Merge3(old.align, now.align, current.align);
    effect.Merge3(old.effect, now.effect, current.effect);
}

// ---- object style ----

namespace {

struct ColourField {
    uint16_t flag;
    uint32_t AObjectStyle::*value;
};
// Checksum, Equals and Merge3 all run over this table, so a colour without a row would be neither
// compared nor passed on.
constexpr ColourField kColours[] = {
    {kDefFill, &AObjectStyle::fill},     {kDefLineColour, &AObjectStyle::lineColour},
    {kDefShadow, &AObjectStyle::shadow}, {kDefText, &AObjectStyle::text},
    {kDefLabelText, &AObjectStyle::labelText},
};

}  // namespace

uint32_t AObjectStyle::Checksum() const {
    uint32_t sum = (flags & kDefFill) ? fill : 0;  // counted twice with the loop
    for (const ColourField& c : kColours)
        if (flags & c.flag) sum += this->*c.value;
    if (flags & kDefLine) sum += line.Checksum();
    // Counts the border bits that are set, so 0x03 and 0x05 both add 2; Equals therefore compares
    // the borders themselves too.
    if (flags & kDefBorders)
        for (int b = 0; b < 5; ++b) sum += (borders.bits >> b) & 1;
    return sum + static_cast<uint32_t>(StateSum(option96) + StateSum(textOption) + 2);
}

bool AObjectStyle::Equals(const AObjectStyle& o) const {
    if (Checksum() != o.Checksum() || (flags & 0x7F) != (o.flags & 0x7F)) return false;
    if (option96 != o.option96 || textOption != o.textOption) return false;
    for (const ColourField& c : kColours)
        if ((flags & c.flag) && this->*c.value != o.*c.value) return false;
    if ((flags & kDefLine) && !line.Equals(o.line)) return false;
    return !(flags & kDefBorders) || borders == o.borders;
}

// This object should start as a copy of `current`, because what does not follow the new style is
// left untouched. PropagateChange and DeleteStyle make that copy.
void AObjectStyle::Merge3(const AObjectStyle& old, const AObjectStyle& now, const AObjectStyle& current) {
    // True when both styles define the attribute or both lack it; otherwise the current one
    // departed from the old and keeps flag and value.
    auto agree = [&](uint16_t flag) { return (current.flags & flag) == (old.flags & flag); };
    auto takeFlag = [&](uint16_t flag) { flags = static_cast<uint16_t>((flags & ~flag) | (now.flags & flag)); };
    for (const ColourField& c : kColours) {
        if (!agree(c.flag)) continue;
        // A colour missing from both old and current has no local value to protect, so it follows
        // as well.
        const bool follow = !(current.flags & c.flag) || current.*c.value == old.*c.value;
        takeFlag(c.flag);
        if (follow) this->*c.value = now.*c.value;
    }
    if (agree(kDefLine)) {
        const bool follow = !(current.flags & kDefLine) || current.line.Equals(old.line);
        takeFlag(kDefLine);
        if (follow) line = now.line;
    }
    if (agree(kDefBorders)) {
        const bool follow = !(current.flags & kDefBorders) || current.borders == old.borders;
        takeFlag(kDefBorders);
        if (follow) borders = now.borders;
    }
    option96 = ThreeState::Merge3(old.option96, now.option96, current.option96);
    textOption = ThreeState::Merge3(old.textOption, now.textOption, current.textOption);
}

// ---- named style ----

uint32_t AStyleSheet::Checksum() const {
    uint32_t sum = (flags & kDefPicturePos) ? picturePos.Bits() : 0;
    sum += font.Checksum() + labelFont.Checksum() + objectStyle.Checksum() + partStyle.Checksum();
    sum += parent.Word() + label.Bits();
    for (ThreeState s : {fieldOption, shrinkPicture, enlargePicture, pictureOption})
        sum += static_cast<uint32_t>(StateSum(s));
    return sum + 5;
}

// Name and description take no part, so two styles with different names can be equal; the parent
// does count.
bool AStyleSheet::Equals(const AStyleSheet& o) const {
    if (this == &o) return true;
    if (Checksum() != o.Checksum() || (flags & kDefPicturePos) != (o.flags & kDefPicturePos)) return false;
    if (fieldOption != o.fieldOption || shrinkPicture != o.shrinkPicture || enlargePicture != o.enlargePicture ||
        pictureOption != o.pictureOption)
        return false;
    if ((flags & kDefPicturePos) && !(picturePos == o.picturePos)) return false;
    return label.Equals(o.label) && font.Equals(o.font) && labelFont.Equals(o.labelFont) &&
           objectStyle.Equals(o.objectStyle) && partStyle.Equals(o.partStyle) && parent == o.parent;
}

// Name, description and parent are not merged: a style keeps its identity while its attributes
// follow.
void AStyleSheet::Merge3(const AStyleSheet& old, const AStyleSheet& now, const AStyleSheet& current) {
    if ((current.flags & kDefPicturePos) == (old.flags & kDefPicturePos)) {
        const bool follow = !(current.flags & kDefPicturePos) || current.picturePos == old.picturePos;
        flags = static_cast<uint16_t>((flags & ~kDefPicturePos) | (now.flags & kDefPicturePos));
        if (follow) picturePos = now.picturePos;
    }
    // The label moves as one value, so a style that changed only the position keeps its shown
    // state as well.
    if (!old.label.shown.Undetermined() && !now.label.shown.Undetermined() && current.label.Equals(old.label)) {
        flags = static_cast<uint16_t>((flags & ~kDefLabel) | (now.flags & kDefLabel));
        label = now.label;
    }
    fieldOption = ThreeState::Merge3(old.fieldOption, now.fieldOption, current.fieldOption);
    shrinkPicture = ThreeState::Merge3(old.shrinkPicture, now.shrinkPicture, current.shrinkPicture);
    enlargePicture = ThreeState::Merge3(old.enlargePicture, now.enlargePicture, current.enlargePicture);
    pictureOption = ThreeState::Merge3(old.pictureOption, now.pictureOption, current.pictureOption);
    font.Merge3(old.font, now.font, current.font);
    labelFont.Merge3(old.labelFont, now.labelFont, current.labelFont);
    objectStyle.Merge3(old.objectStyle, now.objectStyle, current.objectStyle);
    partStyle.Merge3(old.partStyle, now.partStyle, current.partStyle);
}

// ---- arrays ----

AStyleArray::AStyleArray(const AStyleArray& o) { *this = o; }

// Clones each style and keeps empty slots empty, so that indexes and parent links still fit. The
// self test is needed because the entries are cleared before the source is read.
AStyleArray& AStyleArray::operator=(const AStyleArray& o) {
    if (this == &o) return *this;
    kind = o.kind;
    name = o.name;
    entries.clear();
    for (const auto& e : o.entries) entries.push_back(e ? std::make_unique<AStyleSheet>(*e) : nullptr);
    return *this;
}

// Null for an index out of range and for an empty slot alike. The array keeps ownership; growing
// it moves the owning pointers, not the styles.
AStyleSheet* AStyleArray::StyleAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < entries.size() ? entries[index].get() : nullptr;
}

// Fills the first empty slot before growing: with slots 0 and 2 in use the new style gets 1. An
// entry cleared by DeleteStyle still occupies its slot.
int AStyleArray::AddStyle(const AStyleSheet& style) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) {
            entries[i] = std::make_unique<AStyleSheet>(style);
            return static_cast<int>(i);
        }
    }
    entries.push_back(std::make_unique<AStyleSheet>(style));
    return static_cast<int>(entries.size() - 1);
}

void AStyleArray::ReplaceStyle(int index, const AStyleSheet& style) {
    AStyleSheet* entry = StyleAt(index);
    if (!entry) return;
    // Must run while the slot holds the old form, which PropagateChange reads as its base; storing
    // first would leave no difference to pass on.
    PropagateChange(index, style);
    *entry = style;
}

void AStyleArray::PropagateChange(int index, const AStyleSheet& now) { PropagateChange(index, now, 0); }

// Passes the step from the stored style to `now` down the tree. When a size goes from 10 to 12, a
// child at 10 takes 12 and hands the step on, while a child at 14 stays and its own children see
// no change.
void AStyleArray::PropagateChange(int index, const AStyleSheet& now, int depth) {
    const AStyleSheet* old = StyleAt(index);
    // Parents are cut where they close a cycle, so the depth is at most the
    // number of entries; the bound keeps a damaged array from recursing on.
    if (!old || depth > static_cast<int>(entries.size())) return;
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        AStyleSheet* child = entries[i].get();
        // The kind must match as well, since the same index in another array is a different style.
        if (!child || child->parent.index != index || child->parent.kind != kind || i == index) continue;
        AStyleSheet temp = *child;
        temp.Merge3(*old, now, *child);
        // The child's own children go first, because the call compares them with the child as
        // still stored.
        PropagateChange(i, temp, depth + 1);
        *child = temp;
    }
}

// The entry stays in its slot without name or parent, so no other index shifts, and its children
// pass to its parent.
void AStyleArray::DeleteStyle(int index) {
    AStyleSheet* gone = StyleAt(index);
    if (!gone) return;
    gone->name.clear();
    gone->description.clear();
    const StyleRef grand = gone->parent;
    // A parent of another kind cannot be looked up here; the children then keep their values and
    // only their link changes.
    const AStyleSheet* grandStyle = grand.kind == kind ? StyleAt(grand.index) : nullptr;
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        AStyleSheet* child = entries[i].get();
        if (!child || i == index || child->parent.index != index || child->parent.kind != kind) continue;
        if (grandStyle) {
            AStyleSheet temp = *child;
            // Treats deletion as a change from the deleted style to its parent: with sizes 12 and
            // 10, a child at 12 goes to 10 and a child at 14 stays.
            temp.Merge3(*gone, *grandStyle, *child);
            PropagateChange(i, temp);
            *child = temp;
        }
        child->parent = grand;
    }
    gone->parent = StyleRef{};
}

// Searches from the end, so of two equal names the later entry wins. The match is exact, and an
// empty name can find a deleted style.
int AStyleArray::FindByName(const std::string& wanted) const {
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i)
        if (entries[i] && entries[i]->name == wanted) return i;
    return -1;
}

int AStyleArray::CheckNewName(const std::string& wanted) const {
    if (FindByName(wanted) >= 0) return kMsgNameExists;
    if (wanted.find(':') != std::string::npos) return kMsgNameHasColon;
    return 0;
}

// Numbers are appended from 1 up: with Note and Note1 taken the answer is Note2.
std::string AStyleArray::MakeUniqueName(const std::string& wanted, const std::string& emptyName) const {
    const std::string base = wanted.empty() ? emptyName : wanted;
    if (FindByName(base) < 0) return base;
    for (int n = 1; n < INT_MAX; ++n) {
        const std::string name = base + std::to_string(n);
        if (FindByName(name) < 0) return name;
    }
    return base;
}

// Returns how many links were cut. The first pass drops links that lead nowhere in this array, so
// that the walk after it has real styles to follow.
int AStyleArray::CutBadParents() {
    int cut = 0;
    for (auto& e : entries) {
        if (!e || e->parent.None()) continue;
        if (e->parent.kind > 1 || (e->parent.kind == kind && !StyleAt(e->parent.index))) {
            e->parent = StyleRef{};
            ++cut;
        }
    }
    // Walk each chain inside this array; the link that returns to a style
    // already on the walk is cut.
    for (size_t start = 0; start < entries.size(); ++start) {
        std::set<int> seen{static_cast<int>(start)};
        AStyleSheet* s = entries[start].get();
        while (s && !s->parent.None() && s->parent.kind == kind) {
            // With links 0 to 1, 1 to 2 and 2 back to 1, the walk from 0 meets 1 again at style 2
            // and cuts the link there, leaving the rest of the chain whole.
            if (!seen.insert(s->parent.index).second) {
                s->parent = StyleRef{};
                ++cut;
                break;
            }
            s = StyleAt(s->parent.index);
        }
    }
    return cut;
}

AStyleArray* AStyleArrayArray::At(int kind) const {
    return kind >= 0 && static_cast<size_t>(kind) < arrays.size() ? arrays[kind].get() : nullptr;
}

// Kinds skipped over become null places: setting kind 1 in an empty list makes places 0 and 1. An
// array already there is destroyed together with its styles, so pointers to them end here.
void AStyleArrayArray::SetAt(int kind, std::unique_ptr<AStyleArray> array) {
    if (kind < 0) return;
    if (arrays.size() <= static_cast<size_t>(kind)) arrays.resize(kind + 1);
    arrays[kind] = std::move(array);
}

AStyleArray* AStyleArrayArray::FindArrayByName(const std::string& name) const {
    for (const auto& a : arrays)
        if (a && a->name == name) return a.get();
    return nullptr;
}

AStyleSheet* AStyleArrayArray::StyleAt(StyleRef ref) const {
    const AStyleArray* a = ref.kind == 0xFFFF ? nullptr : At(ref.kind);
    return a ? a->StyleAt(ref.index) : nullptr;
}

// Follows parent links upward, from one array into another where they lead. A direct parent
// counts, the style itself does not unless its links return to it. Style 112 of kind 0 gives 0 at
// once.
int StyleIsDerivedFrom(StyleRef ancestor, StyleRef style, const AStyleArrayArray* arrays) {
    if (!arrays || ancestor.None() || style.None() || (style.index == 112 && style.kind == 0)) return 0;
    // A chain can be no longer than the styles there are.
    size_t steps = 0;
    for (const auto& a : arrays->arrays) steps += a ? a->entries.size() : 0;
    // Should the links form a loop that misses the ancestor, the count ends the walk and the
    // answer is 0.
    for (size_t n = 0; n <= steps; ++n) {
        const AStyleSheet* s = arrays->StyleAt(style);
        if (!s || s->parent.None()) return 0;
        if (s->parent == ancestor) return 1;
        style = s->parent;
    }
    return 0;
}

}  // namespace styles
