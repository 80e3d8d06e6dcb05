// The envelope's paper: the size table's choice of a named or custom size,
// the sides the user types matched back to a named size, the choice kept
// in the registry, and the page an envelope layout gets from two sides.
#pragma once

#include <cstdint>
#include <string>

#include "measurements.h"
#include "resource_tables.h"

namespace asst {

// Registry: subkey string and value names (string ids).
inline constexpr int kEnvelopeRegKey = 9714;
inline constexpr int kRegEnvelopeOrientation = 9715;
inline constexpr int kRegEnvelopeSizeIndex = 9711;
inline constexpr int kRegEnvelopeSideA = 9712;
inline constexpr int kRegEnvelopeSideB = 9713;
inline constexpr int kRegEnvelopeWithLetter = 9710;

// What the envelope step holds: portrait 0 or landscape 1, the chosen
// record of the size table and the two sides.
struct EnvelopeChoice {
    int orientation = 1;
    int sizeIndex = 0;
    fields::MeasureValue sideA{fields::kUnitCm100, 0};
    fields::MeasureValue sideB{fields::kUnitCm100, 0};
};

fields::MeasureValue ToMeasure(const app::UnitLength& side);

// The record at `index` (the cursor left on it).
void EnvelopeSeek(app::AEnvelopeDescriptionRes& table, int index);

// The remembered choice: a named size takes the record's sides, the custom
// record the typed texts (0 in hundredths of a centimetre when a text is
// not a length).
EnvelopeChoice EnvelopeReadChoice(app::AEnvelopeDescriptionRes& table);
// Writes the choice back for the next run.
void EnvelopeWriteChoice(const EnvelopeChoice& choice);

// The record the typed sides select, given the one selected now:
// unchanged while the texts still show the selected record's sides (or it
// has no paper code); else the first record with those sides in any unit,
// else the custom record (or the count of records when there is none).
int EnvelopeMatchTypedSides(app::AEnvelopeDescriptionRes& table, int selected, const std::string& textA,
                            const std::string& textB);

// The text a side box shows.
std::string EnvelopeSideText(const fields::MeasureValue& side);

// The page of an envelope: both sides in side A's unit, the larger one the
// width. `unit` is thousandths of an inch (5) for inch units, else
// hundredths of a centimetre (2).
struct EnvelopePage {
    uint16_t unit;
    int32_t width;
    int32_t height;
};
EnvelopePage EnvelopePageOf(const fields::MeasureValue& sideA, const fields::MeasureValue& sideB);

}  // namespace asst
