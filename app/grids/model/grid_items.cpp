/*
 * Builds, edits, stores and reloads the items along a grid's axes: a common head, the field column
 * on top of it, and the crosstab heading on top of that. Each write has a read that takes the same
 * fields in the same order, and the first nonzero status makes the remaining steps fall through.
 * Fields are looked up and created through one shared table of services, whose empty entries are
 * tolerated. A heading keeps settings per value under the value's caption, and a sixteen-slot
 * cache of summary fields that choosing, querying, remapping and storing a kind all rely on.
 */
#include "grid_items.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive.h"
#include "doc_file.h"
#include "grid_env.h"
#include "screen_units.h"

namespace grid {

namespace {

// A stored block is read in steps, so that a length past the end of a cut
// stream fails at the end of the stream instead of asking for its memory.
constexpr uint32_t kReadStep = 64 * 1024;

// Grows the buffer by one step at most before each read: 150,000 bytes arrive as 65,536, 65,536
// and 18,928. After a failure the buffer keeps its enlarged size, so its content must be dropped.
int ReadBlock(AArchive& a, uint32_t size, std::vector<uint8_t>* out) {
    out->clear();
    while (out->size() < size) {
        const uint32_t step = std::min<uint32_t>(kReadStep, size - static_cast<uint32_t>(out->size()));
        const size_t at = out->size();
        out->resize(at + step);
        if (int s = a.ReadRaw(out->data() + at, step)) return s;
    }
    return 0;
}

std::unique_ptr<CellFormat> CloneOf(const std::unique_ptr<CellFormat>& f) {
    return f ? f->Clone() : nullptr;
}

}  // namespace

// The table is returned by reference, so installing a service changes it for all items at once.
GridFieldServices& FieldServices() {
    static GridFieldServices services;
    return services;
}

// The answer -1 covers both an id that names no field and a missing service; it yields no kind
// bits and is never taken for the number type 0.
int FieldTypeOf(uint32_t fieldId) {
    if (fieldId == kNoField || fieldId == 0 || !FieldServices().fieldType) return -1;
    return FieldServices().fieldType(fieldId);
}

uint16_t KindBitsForType(int valueType) {
    switch (valueType) {
    case 0: return kItemKindNumber;
    case 4: return kItemKindMemo;
    case 6: return kItemKindPicture;
    default: return 0;
    }
}

// An absent string is a lone code 0, which keeps it distinct from a string that is present but
// empty.
int WriteTaggedString(AArchive& a, const std::optional<std::string>& s) {
    if (!s) return a.WriteU16(0);
    return a.WriteTaggedText(*s);
}

// The target is emptied first and filled only after the whole text has arrived, so a failed read
// leaves it absent. A length of 0 gives a present, empty string.
int ReadTaggedString(AArchive& a, std::optional<std::string>* s) {
    s->reset();
    uint16_t code = 0;
    if (int r = a.ReadU16(&code)) return r;
    if (code == 0) return 0;
    if (code != kArcString) return kDocReadError;
    uint16_t n = 0;
    if (int r = a.ReadU16(&n)) return r;
    std::string text(n, '\0');
    if (n)
        if (int r = a.ReadRaw(text.data(), n)) return r;
    *s = std::move(text);
    return 0;
}

// ---- Edit settings -------------------------------------------------------------

int FieldEditSettings::Write(AArchive& a) const {
    int s = a.WriteU32(flags);
    for (uint32_t id : ids)
        if (s == 0) s = a.WriteU32(id);
    // The flag comes before the size so that an empty block (1, then size 0) differs from no block
    // at all (0).
    if (s == 0) s = a.WriteU32(listBlock ? 1 : 0);
    if (s == 0 && listBlock) {
        s = a.WriteU32(static_cast<uint32_t>(listBlock->size()));
        if (s == 0 && !listBlock->empty()) s = a.WriteRaw(listBlock->data(), static_cast<uint32_t>(listBlock->size()));
    }
    return s;
}

// Expects a freshly made object: when the block flag is 0, listBlock is left as it was.
int FieldEditSettings::Read(AArchive& a) {
    int s = a.ReadU32(&flags);
    for (uint32_t& id : ids)
        if (s == 0) s = a.ReadU32(&id);
    uint32_t hasBlock = 0;
    if (s == 0) s = a.ReadU32(&hasBlock);
    if (s == 0 && hasBlock) {
        uint32_t size = 0;
        s = a.ReadU32(&size);
        std::vector<uint8_t> block;
        if (s == 0) s = ReadBlock(a, size, &block);
        if (s == 0) listBlock = std::move(block);
    }
    return s;
}

// ---- Item head -----------------------------------------------------------------

GridItem::GridItem(const GridItem& o)
    : GridPartBase(o),
      valueA(o.valueA),
      depth(o.depth),
      headingFormat(CloneOf(o.headingFormat)),
      bodyFormat(CloneOf(o.bodyFormat)),
      flags(o.flags),
      rowReference(nullptr) {}

// Rounds the stored length to the nearest whole pixel without changing it. At 15 twips per pixel a
// length of 100 becomes (100 + 7) / 15 = 7 pixels, so 105. The sum is done in 64 bits so that a
// very large length cannot wrap, and a pixel size of 0 or less counts as 1 to avoid dividing by
// zero.
uint32_t GridItem::GetExtent() const {
    if (ViewOptions().exactSizes) return lengthTwips;
    const int twips = app::ScreenTwipsPerPixel();
    const uint32_t u = twips > 0 ? static_cast<uint32_t>(twips) : 1;
    return static_cast<uint32_t>((uint64_t{lengthTwips} + u / 2) / u * u);
}

// The head holds no field ids, so only steps 2 to 4, which concern the formats, do anything here.
void GridItem::RemapIds(int k, uint32_t (*)(uint32_t), uint16_t (*mapFormat)(uint16_t)) {
    if (k < 2 || k > 4) return;
    for (CellFormat* f : {headingFormat.get(), bodyFormat.get()})
        if (f) f->RemapIds(k, mapFormat, nullptr, nullptr);
}

int GridItem::WriteHead(AArchive& a) const {
    int s = a.WriteU16(valueA);
    if (s == 0) s = a.WriteU16(depth);
    if (s == 0) s = WriteTaggedFormat(a, headingFormat.get());
    if (s == 0) s = WriteTaggedFormat(a, bodyFormat.get());
    if (s == 0) s = a.WriteU32(lengthTwips);
    if (s == 0) s = a.WriteU16(flags);
    return s;
}

// Must stay in step with WriteHead: the fields carry no names in the stream, so a changed order
// would misread everything after it.
int GridItem::ReadHead(AArchive& a) {
    int s = a.ReadU16(&valueA);
    if (s == 0) s = a.ReadU16(&depth);
    if (s == 0) s = ReadTaggedFormat(a, &headingFormat);
    if (s == 0) s = ReadTaggedFormat(a, &bodyFormat);
    if (s == 0) s = a.ReadU32(&lengthTwips);
    if (s == 0) s = a.ReadU16(&flags);
    return s;
}

// ---- Field column item ---------------------------------------------------------

FieldColumnItem::FieldColumnItem(uint32_t id, const std::string& t, uint32_t extent) : title(t) {
    kind = kCodeFieldColumnItem;
    flags = kItemSummaryValue | kItemOption2;
    lengthTwips = extent;
    fieldId = id;
    // A column without a field is marked as such and gets a present, empty substitute; for other
    // columns the substitute stays absent and the field's type supplies the kind bits.
    if (id == kNoField) {
        flags |= kItemNoField;
        substitute = std::string();
    } else {
        flags |= KindBitsForType(FieldTypeOf(id));
    }
}

FieldColumnItem::FieldColumnItem(const FieldColumnItem& o)
    : GridItem(o), fieldId(o.fieldId), title(o.title), substitute(o.substitute) {
    // The settings are owned, so the copy needs its own object.
    if (o.editSettings) editSettings = std::make_unique<FieldEditSettings>(*o.editSettings);
}

// Swaps the kind bits for those of the new field's type and keeps the other flags. A real field
// clears the no-field mark, but passing kNoField does not set it.
void FieldColumnItem::SetFieldId(uint32_t id) {
    fieldId = id;
    flags = static_cast<uint16_t>((flags & ~kItemKindBits) | KindBitsForType(FieldTypeOf(id)));
    if (id != kNoField) flags &= static_cast<uint16_t>(~kItemNoField);
}

// Step 1 translates the ids and leaves the kind bits alone; step 100 keeps the id and asks for its
// type again. Ids 0 and kNoField stand for no field and are never handed to the mapper.
void FieldColumnItem::RemapIds(int k, uint32_t (*mapId)(uint32_t), uint16_t (*mapFormat)(uint16_t)) {
    auto keep = [](uint32_t id) { return id == 0 || id == kNoField; };
    if (k == 1 && mapId) {
        if (!keep(fieldId)) fieldId = mapId(fieldId);
        if (editSettings)
            for (uint32_t& id : editSettings->ids)
                if (!keep(id)) id = mapId(id);
    } else if (k == 100) {
        SetFieldId(fieldId);
    }
    GridItem::RemapIds(k, mapId, mapFormat);
}

// Returns whether the column changed. Without a formula service each text counts as not compiled
// and is kept as the substitute.
bool FieldColumnItem::TakeFormula(const std::string& text) {
    const auto apply = FieldServices().applyFormula;
    uint32_t bound = fieldId;
    // The service is told kNoField when the column is marked as having none, whatever fieldId
    // still holds.
    const uint32_t shown = (flags & kItemNoField) ? kNoField : fieldId;
    const FormulaOutcome outcome = apply ? apply(shown, text, &bound) : FormulaOutcome::kNotCompiled;
    if (outcome == FormulaOutcome::kNotCompiled) {
        // Entering the same failing text again changes nothing, so no change is reported.
        if (substitute && *substitute == text) return false;
        substitute = text;
        return true;
    }
    // The text compiled: the column no longer shows an error, whether or
    // not anything was stored.
    const bool hadText = ShowsError();
    substitute = std::string();
    switch (outcome) {
    case FormulaOutcome::kStored:
        // The service may have put another id into bound, so the kind bits have to be worked out
        // again.
        SetFieldId(bound);
        return true;
    case FormulaOutcome::kUnchanged:
        // The field is the same, but the column still changed if an error had been showing.
        return hadText;
    default:
        return false;
    }
}

int FieldColumnItem::WriteColumn(AArchive& a) const {
    int s = WriteHead(a);
    if (s == 0) s = a.WriteU32(fieldId);
    if (s == 0) s = WriteTaggedString(a, title);
    if (s == 0) s = WriteTaggedString(a, substitute);
    if (s == 0) s = a.WriteTagged(editSettings.get(), kCodeFieldEditSettings);
    return s;
}

int FieldColumnItem::ReadColumn(AArchive& a, uint32_t formatVersion) {
    int s = ReadHead(a);
    if (s == 0) s = a.ReadU32(&fieldId);
    if (s == 0) s = ReadTaggedString(a, &title);
    if (s == 0) s = ReadTaggedString(a, &substitute);
    // Streams of version 0x80000108 or lower end the column here; reading a code from them would
    // eat into whatever follows.
    if (s == 0 && formatVersion > 0x80000108u) {
        uint16_t code = 0;
        s = a.ReadU16(&code);
        if (s == 0 && code == kCodeFieldEditSettings) {
            auto settings = std::make_unique<FieldEditSettings>();
            s = settings->Read(a);
            if (s == 0) editSettings = std::move(settings);
        } else if (s == 0 && code != 0) {
            // An unknown object has no known length, so it cannot be skipped and the read has to
            // fail.
            s = kDocReadError;
        }
    }
    return s;
}

// ---- Crosstab heading ----------------------------------------------------------

CrosstabHeadingOverride::CrosstabHeadingOverride(const CrosstabHeadingOverride& o)
    : GridPartBase(o), formatA(CloneOf(o.formatA)), formatB(CloneOf(o.formatB)), extent(o.extent) {}

int CrosstabHeadingOverride::Write(AArchive& a) const {
    int s = WriteTaggedFormat(a, formatA.get());
    if (s == 0) s = WriteTaggedFormat(a, formatB.get());
    if (s == 0) s = a.WriteU32(static_cast<uint32_t>(extent));
    return s;
}

int CrosstabHeadingOverride::Read(AArchive& a) {
    uint32_t e = 0;
    int s = ReadTaggedFormat(a, &formatA);
    if (s == 0) s = ReadTaggedFormat(a, &formatB);
    if (s == 0) s = a.ReadU32(&e);
    // The extent travels as an unsigned word; the cast brings back -1, which means that no extent
    // is set.
    extent = static_cast<int32_t>(e);
    return s;
}

bool SummaryFormulaText(const std::string& function, const std::string& fieldName, std::string* formula) {
    // A name is written as it stands only when it is a plain word; any
    // other name goes between double quotes, and one holding a double quote
    // cannot be quoted at all.
    if (fieldName.empty() || fieldName.find('"') != std::string::npos) return false;
    // With the function Sum, Net_1 gives Sum(Net_1), while 2nd gives Sum("2nd") because a plain
    // word may not start with a digit.
    const bool plain = std::all_of(fieldName.begin(), fieldName.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    }) && !std::isdigit(static_cast<unsigned char>(fieldName[0]));
    *formula = function + "(" + (plain ? fieldName : "\"" + fieldName + "\"") + ")";
    return true;
}

// Turns a copy of a field column into a heading. A summary heading remembers the source's field as
// baseField and then moves on to a calculated field that summarises it.
CrosstabHeading::CrosstabHeading(const FieldColumnItem& source, uint16_t roleBits, int summaryKindIn)
    : FieldColumnItem(source) {
    kind = kCodeCrosstabHeading;
    editSettings.reset();
    // Bits 0x3000 come from the role alone and the source gives only those in 0x8FFF: role 0x2000
    // with source flags 0x1003 makes 0x2003.
    flags = static_cast<uint16_t>((roleBits & 0x3000) | (source.flags & 0x8FFF));
    if (flags & kItemSummaryValue) {
        baseField = source.fieldId;
        int k = summaryKindIn;
        // A negative kind asks for the default: 2 over a number field, 1 over any other.
        if (k < 0) k = FieldTypeOf(baseField) == 0 ? 2 : 1;
        summaryKind = static_cast<uint16_t>(k);
        std::string function, name, formula;
        const GridFieldServices& fs = FieldServices();
        if (baseField != kNoField && fs.functionName && fs.displayName && fs.makeCalculatedField &&
            fs.functionName(61 + k, function) && fs.displayName(baseField, name) &&
            SummaryFormulaText(function, name, &formula)) {
            // If no field could be made, the heading keeps showing the source's field and its
            // cache stays empty.
            if (const uint32_t made = fs.makeCalculatedField(formula)) {
                SetFieldId(made);
                // SummaryKind recognises the current kind by finding fieldId in the cache, so the
                // new field has to be entered there.
                if (k >= 0 && k < 16) cache[static_cast<size_t>(k)] = made;
            }
        }
    } else if (bodyFormat) {
        // This format is the heading's own clone, so the source column keeps its display format.
        bodyFormat->displayFormat = 0;
    }
}

CrosstabHeading::CrosstabHeading(const CrosstabHeading& o)
    : FieldColumnItem(o),
      caption(o.caption),
      valueCount(o.valueCount),
      textWidth(o.textWidth),
      spare(o.spare),
      summaryIndex(o.summaryIndex),
      baseField(o.baseField),
      summaryKind(o.summaryKind),
      mixed(o.mixed),
      cache(o.cache),
      summaryContext(o.summaryContext) {
    // The map owns its entries, so each one is cloned. The overrideExtent and drawFormat members
    // are not carried over.
    for (const auto& [key, value] : o.overrides)
        overrides.emplace(key, std::make_unique<CrosstabHeadingOverride>(*value));
}

// Kinds 0 to 7 summarise the base field and 8 to 15 summarise the field shown now: index 10 asks
// for number 4427 over fieldId, index 2 for the same number over baseField. Both -1 and 0xFFFF
// mean the current field. A failure is not cached, so the next call tries again.
uint32_t CrosstabHeading::FieldForKind(int index) {
    if (index == 0xFFFF) index = -1;
    if (index == -1) return fieldId;
    if (index < 0 || index > 15) return kNoField;
    if (cache[static_cast<size_t>(index)] != 0) return cache[static_cast<size_t>(index)];
    if (baseField == 0 || baseField == kNoField) return kNoField;
    const uint32_t over = index < 8 ? baseField : fieldId;
    const auto make = FieldServices().findOrCreateSummary;
    const uint32_t made = make ? make(4425 + index % 8, over) : 0;
    if (made == 0) return kNoField;
    cache[static_cast<size_t>(index)] = made;
    return made;
}

// A summary heading switches to another field; other headings only record the kind, and group
// headings ignore the call.
void CrosstabHeading::SetSummaryKind(int index, bool toggle) {
    if (IsGroupHeading()) return;
    if (Role() & kItemSummaryValue) {
        if (baseField == kNoField) return;
        const uint32_t f = FieldForKind(index);
        if (f == kNoField) return;
        // Slots 8 to 15 were made over the field being left and would be wrong for the next one;
        // slots 0 to 7 depend on the base field and stay valid.
        if (f != fieldId)
            for (size_t i = 8; i < 16; ++i) cache[i] = 0;
        SetFieldId(f);
        summaryKind = static_cast<uint16_t>(index);
        return;
    }
    // Here index is an on/off state, and the kind moves by 8 along with the option: 3 becomes 11
    // when switched on and 3 again when switched off. Repeating a state shifts nothing, and
    // 0xFFFF, no kind, is left alone.
    if (toggle) {
        if (index == 0) {
            if ((flags & kItemOption2) && summaryKind != 0xFFFF) summaryKind = static_cast<uint16_t>(summaryKind - 8);
            flags &= static_cast<uint16_t>(~kItemOption2);
        } else {
            if (!(flags & kItemOption2) && summaryKind != 0xFFFF) summaryKind = static_cast<uint16_t>(summaryKind + 8);
            flags |= kItemOption2;
        }
    } else {
        summaryKind = static_cast<uint16_t>(index);
        // While the option is on, kinds are kept in the upper half, so 2 is stored as 10.
        if ((flags & kItemOption2) && index != 0xFFFF) summaryKind = static_cast<uint16_t>(summaryKind + 8);
    }
}

// When it returns false, *out is untouched.
bool CrosstabHeading::SummaryKind(int* out, bool which) const {
    if (IsGroupHeading()) return false;
    if (Role() & kItemSummaryValue) {
        if (baseField == kNoField) return false;
        // The slot that holds the current field is the answer, not the stored summaryKind, and the
        // argument which plays no part. The lowest matching slot wins.
        for (size_t i = 0; i < cache.size(); ++i) {
            if (cache[i] == fieldId) {
                *out = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    *out = which ? ((flags & kItemOption2) ? 1 : 0) : summaryKind;
    return true;
}

// Looks up whatever value the caption names at the moment, so the caption must be set before the
// call.
CrosstabHeadingOverride* CrosstabHeading::FindOverride() {
    auto it = overrides.find(caption);
    return it == overrides.end() ? nullptr : it->second.get();
}

// At depth 1 or less the extent belongs to the current caption alone, and its entry is made when
// missing. Deeper positions share the heading's own length, where a negative extent becomes 0.
void CrosstabHeading::SetExtentForCaption(int32_t extent, int positionDepth) {
    if (positionDepth <= 1) {
        auto& slot = overrides[caption];
        if (!slot) slot = std::make_unique<CrosstabHeadingOverride>();
        slot->extent = extent;
    } else {
        lengthTwips = static_cast<uint32_t>(std::max<int32_t>(extent, 0));
    }
}

namespace {

// Whether two formats show the same: font, colours, borders and display format.
bool SameLook(const CellFormat& a, const CellFormat& b) {
    return a.fontHeight == b.fontHeight && a.fontId == b.fontId && a.fontStyle == b.fontStyle &&
           a.fillColour == b.fillColour && a.lineColour == b.lineColour && a.textColour == b.textColour &&
           a.borders == b.borders && a.displayFormat == b.displayFormat;
}

}  // namespace

// Folds the per-value settings into the heading's own without removing them, and rebuilds mixed: 1
// for extents, 2 for heading formats, 4 for body formats. It compares against valueCount, which
// must be up to date.
void CrosstabHeading::UpdateCommonValues() {
    mixed = 0;
    std::vector<int32_t> extents;
    for (const auto& [key, value] : overrides)
        if (value->extent != -1) extents.push_back(value->extent);
    if (!extents.empty()) {
        const bool same = std::all_of(extents.begin(), extents.end(), [&](int32_t e) { return e == extents[0]; });
        // Values without an extent count as different: with three values and only two extents of
        // 900, the length stays and bit 1 is set.
        if (same && extents.size() == valueCount) lengthTwips = static_cast<uint32_t>(extents[0]);
        else mixed |= 1;
    }
    // A format every value shares becomes the heading's own; values that
    // differ, or values without one, leave it mixed.
    auto common = [&](std::unique_ptr<CellFormat> CrosstabHeadingOverride::*which, std::unique_ptr<CellFormat>& own,
                      uint16_t mixedBit) {
        const CellFormat* first = nullptr;
        uint32_t count = 0;
        bool differ = false;
        for (const auto& [key, value] : overrides) {
            const CellFormat* f = (value.get()->*which).get();
            if (!f) continue;
            ++count;
            if (!first) first = f;
            else if (!SameLook(*first, *f)) differ = true;
        }
        // When no value has a format, the heading keeps its own and is not mixed.
        if (!first) return;
        // Three equal formats among four values are still mixed, since the fourth value has none.
        if (differ || count < valueCount) mixed |= mixedBit;
        else own = first->Clone();
    };
    common(&CrosstabHeadingOverride::formatB, bodyFormat, 4);
    common(&CrosstabHeadingOverride::formatA, headingFormat, 2);
}

// Stands in for the column's version instead of extending it. Step 1 also maps the base field and
// the cache; steps 2 to 4 reach the formats kept per value as well as the heading's own.
void CrosstabHeading::RemapIds(int k, uint32_t (*mapId)(uint32_t), uint16_t (*mapFormat)(uint16_t)) {
    if (k == 1 && mapId) {
        auto keep = [](uint32_t id) { return id == 0 || id == kNoField; };
        if (!keep(fieldId)) fieldId = mapId(fieldId);
        if (!keep(baseField)) baseField = mapId(baseField);
        // The cache goes through the same mapper as fieldId, so SummaryKind can still match the
        // two. A zero marks an empty slot and must stay zero.
        for (uint32_t& c : cache)
            if (c != 0) c = mapId(c);
        return;
    }
    if (k >= 2 && k <= 4) {
        GridItem::RemapIds(k, mapId, mapFormat);
        for (auto& [key, value] : overrides)
            for (CellFormat* f : {value->formatA.get(), value->formatB.get()})
                if (f) f->RemapIds(k, mapFormat, nullptr, nullptr);
    }
}

int CrosstabHeading::Write(AArchive& a) const {
    int s = WriteColumn(a);
    if (s == 0) s = a.WriteU16(static_cast<uint16_t>(overrides.size()));
    for (const auto& [key, value] : overrides) {
        if (s == 0) s = a.WriteTaggedText(key);
        if (s == 0) s = a.WriteTagged(value.get(), kCodeHeadingOverride);
    }
    if (s == 0) s = a.WriteU32(baseField);
    if (s == 0) s = a.WriteU16(summaryKind);
    // Only filled slots are stored, announced by a bit each: slots 1 and 9 give the mask 0x0202
    // followed by two ids.
    uint16_t mask = 0;
    for (size_t i = 0; i < cache.size(); ++i)
        if (cache[i] != 0) mask |= static_cast<uint16_t>(1u << i);
    if (s == 0) s = a.WriteU16(mask);
    for (uint32_t c : cache)
        if (s == 0 && c != 0) s = a.WriteU32(c);
    return s;
}

int CrosstabHeading::Read(AArchive& a, uint32_t formatVersion) {
    int s = ReadColumn(a, formatVersion);
    // The column's settings must be read to get past them, but a heading does not keep them.
    editSettings.reset();
    uint16_t n = 0;
    if (s == 0) s = a.ReadU16(&n);
    for (uint16_t i = 0; s == 0 && i < n; ++i) {
        std::optional<std::string> key;
        s = ReadTaggedString(a, &key);
        uint16_t code = 0;
        if (s == 0) s = a.ReadU16(&code);
        if (s == 0 && code != kCodeHeadingOverride) s = kDocReadError;
        auto value = std::make_unique<CrosstabHeadingOverride>();
        if (s == 0) s = value->Read(a);
        // An absent key stands for the empty caption, and a repeated key replaces the earlier
        // entry.
        if (s == 0) overrides[key.value_or(std::string())] = std::move(value);
    }
    if (s == 0) s = a.ReadU32(&baseField);
    // Version 0x80000046 and older store neither kind nor cache, so these defaults remain for
    // them: no kind and sixteen empty slots.
    cache.fill(0);
    summaryKind = 0xFFFF;
    if (s == 0 && formatVersion > 0x80000046u) {
        uint16_t mask = 0;
        s = a.ReadU16(&summaryKind);
        if (s == 0) s = a.ReadU16(&mask);
        for (size_t i = 0; s == 0 && i < cache.size(); ++i)
            if (mask & (1u << i)) s = a.ReadU32(&cache[i]);
    }
    // These three are not in the stream, so they are reset to their neutral state, even after a
    // failed read.
    overrideExtent = -1;
    drawFormat = nullptr;
    mixed = 0;
    return s;
}

}  // namespace grid
