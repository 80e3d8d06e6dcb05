/*
 * Keeps the envelope paper choice in the registry and matches typed sides to the records of the
 * size table. A choice names its size by record number, and the sides come from that record unless
 * it is the custom size. The functions share the table's current position with their callers and
 * move it, so a caller must seek again before reading a record.
 */
#include "envelope_paper.h"

#include <algorithm>

#include "preferences.h"

namespace asst {

namespace {

// Longest side text kept in the registry.
constexpr DWORD kSideTextSize = 64;

// On a text that is not a length, *out keeps its old value.
bool ParseSide(const std::string& text, uint16_t unit, fields::MeasureValue* out) {
    bool error = false;
    const fields::MeasureValue value = fields::ParseMeasurement(text.c_str(), unit, &error);
    if (error) return false;
    *out = value;
    return true;
}

// A missing or unreadable text gives a side of 0 in kUnitCm100.
fields::MeasureValue RememberedSide(int valueId) {
    char text[kSideTextSize] = {};
    app::RegGetStringById(kEnvelopeRegKey, valueId, "", text, sizeof text);
    fields::MeasureValue side{fields::kUnitCm100, 0};
    if (!ParseSide(text, fields::MeasureDefaultUnit(), &side)) side = {fields::kUnitCm100, 0};
    return side;
}

// Index of the first record satisfying `matches`; the count of records
// when none does.
template <typename Match>
int FirstRecord(app::AEnvelopeDescriptionRes& table, Match matches) {
    // Leaves the table on the record found, or at its end; the caller's old position is lost.
    table.Rewind();
    int index = 0;
    for (; !table.IsEnd(); table.SeekRecord(1), ++index)
        if (matches(table)) break;
    return index;
}

}  // namespace

fields::MeasureValue ToMeasure(const app::UnitLength& side) { return fields::MeasureValue{side.unit, side.amount}; }

void EnvelopeSeek(app::AEnvelopeDescriptionRes& table, int index) {
    table.Rewind();
    table.SeekRecord(std::max(index, 0));
}

EnvelopeChoice EnvelopeReadChoice(app::AEnvelopeDescriptionRes& table) {
    EnvelopeChoice choice;
    choice.orientation = static_cast<int>(app::RegGetIntById(kEnvelopeRegKey, kRegEnvelopeOrientation, 1));
    choice.sizeIndex = static_cast<int>(app::RegGetIntById(kEnvelopeRegKey, kRegEnvelopeSizeIndex, 0));
    // A negative number in the registry would not name a record, so the first one is used.
    if (choice.sizeIndex < 0) choice.sizeIndex = 0;
    EnvelopeSeek(table, choice.sizeIndex);
    // Only the custom size takes its sides from the registry. For a named size the stored texts
    // are ignored in favour of the table.
    if (table.GetSizeCode() == app::AEnvelopeDescriptionRes::kCustomSize) {
        choice.sideA = RememberedSide(kRegEnvelopeSideA);
        choice.sideB = RememberedSide(kRegEnvelopeSideB);
    } else {
        choice.sideA = ToMeasure(table.GetSideA());
        choice.sideB = ToMeasure(table.GetSideB());
    }
    return choice;
}

void EnvelopeWriteChoice(const EnvelopeChoice& choice) {
    app::RegWriteUserNumber(kEnvelopeRegKey, kRegEnvelopeOrientation, static_cast<DWORD>(choice.orientation));
    app::RegWriteUserNumber(kEnvelopeRegKey, kRegEnvelopeSizeIndex, static_cast<DWORD>(choice.sizeIndex));
    app::RegSetStringById(kEnvelopeRegKey, kRegEnvelopeSideA, EnvelopeSideText(choice.sideA).c_str());
    app::RegSetStringById(kEnvelopeRegKey, kRegEnvelopeSideB, EnvelopeSideText(choice.sideB).c_str());
}

std::string EnvelopeSideText(const fields::MeasureValue& side) {
    char text[kSideTextSize] = {};
    fields::FormatMeasurement(side, 0, text, sizeof text);
    return text;
}

// Returns the record to select: the current one if the texts still equal its formatted sides, else
// the first named size that fits, else the custom one. Side A is compared with A and B with B, so
// swapped sides do not match.
int EnvelopeMatchTypedSides(app::AEnvelopeDescriptionRes& table, int selected, const std::string& textA,
                            const std::string& textB) {
    EnvelopeSeek(table, selected);
    if (table.IsEnd() || table.GetSizeCode() == 0) return selected;
    const fields::MeasureValue recordA = ToMeasure(table.GetSideA()), recordB = ToMeasure(table.GetSideB());
    if (textA == EnvelopeSideText(recordA) && textB == EnvelopeSideText(recordB)) return selected;
    // Each record is compared with the texts read in its own units, so a
    // size typed in another unit is not lost to rounding.
    const int named = FirstRecord(table, [&](const app::AEnvelopeDescriptionRes& r) {
        const fields::MeasureValue a = ToMeasure(r.GetSideA()), b = ToMeasure(r.GetSideB());
        fields::MeasureValue typedA{}, typedB{};
        return r.GetSizeCode() != app::AEnvelopeDescriptionRes::kCustomSize && ParseSide(textA, a.unit, &typedA) &&
               ParseSide(textB, b.unit, &typedB) && typedA.value == a.value && typedB.value == b.value;
    });
    // FirstRecord returns the record count when nothing fits. Seeking there ends the table, which
    // tells a miss from a hit.
    table.Rewind();
    table.SeekRecord(named);
    if (!table.IsEnd()) return named;
    // If there is no custom record either, the count comes back; SelectIndex finds no such entry
    // and keeps the selection.
    return FirstRecord(table, [](const app::AEnvelopeDescriptionRes& r) {
        return r.GetSizeCode() == app::AEnvelopeDescriptionRes::kCustomSize;
    });
}

// Side A's unit alone decides the page's unit, and side B is converted to it even if it was given
// in another. The longer side comes first: 1100 by 2200 in kUnitCm100 gives 2200, then 1100.
EnvelopePage EnvelopePageOf(const fields::MeasureValue& sideA, const fields::MeasureValue& sideB) {
    const bool inches = sideA.unit == fields::kUnitIn100 || sideA.unit == fields::kUnitIn1000;
    const uint16_t unit = inches ? fields::kUnitIn1000 : fields::kUnitCm100;
    const int32_t a = fields::MeasureConvertValue(sideA.value, sideA.unit, unit);
    const int32_t b = fields::MeasureConvertValue(sideB.value, sideB.unit, unit);
    return EnvelopePage{unit, std::max(a, b), std::min(a, b)};
}

}  // namespace asst
