// Lengths typed and shown with or without a unit (centimetres or inches in
// hundredths or thousandths), conversions between the units, layout units,
// and the string ids by which dialogs name field types and kinds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document_records.h"
#include "platform/win_types.h"

namespace fields {

// Units of a MeasureValue.
inline constexpr uint16_t kUnitNone = 1;
inline constexpr uint16_t kUnitCm100 = 2;    // centimetres, value in hundredths
inline constexpr uint16_t kUnitCm1000 = 3;   // centimetres, value in thousandths
inline constexpr uint16_t kUnitIn100 = 4;    // inches, value in hundredths
inline constexpr uint16_t kUnitIn1000 = 5;   // inches, value in thousandths

// String ids of the unit word lists (words separated by ';').
inline constexpr int kStringInchWords = 274;
inline constexpr int kStringMillimetreWords = 275;
inline constexpr int kStringCentimetreWords = 276;

struct MeasureValue {
    uint16_t unit;
    int32_t value;
};

// 5 (thousandths of an inch) with the U.S. measurement system, else 2.
uint16_t MeasureDefaultUnit();

// Text to a value in the target unit (0 for the default unit). On failure
// *error is set and the value is 0.
MeasureValue ParseMeasurement(const char* text, uint16_t targetUnit, bool* error);
// The text of a value in the target unit (0: the default unit), with the
// unit's first word. Units 2 to 5 only; anything else writes "".
void FormatMeasurement(MeasureValue value, uint16_t targetUnit, char* buffer, size_t size);
void FormatMeasurementPair(int32_t value, uint16_t unit, uint16_t targetUnit, char* buffer, size_t size);

// Dialog data exchange of a length typed in the dialog's item `id`: saving
// reads the text in the default unit and fails (false, value unchanged)
// when it is not a length; loading shows the value in the default unit.
bool DdxMeasurement(bool save, HWND dialog, int id, MeasureValue* value);

MeasureValue MeasureConvert(MeasureValue value, uint16_t targetUnit);
int32_t MeasureConvertValue(int32_t value, uint16_t unit, uint16_t targetUnit);
// Whether b's value equals a converted into b's unit.
bool MeasureEqual(MeasureValue a, MeasureValue b);
// Twips x 16 of the length.
int32_t MeasureToLayoutUnits(int32_t value, uint16_t unit);
int64_t PowerOfTen(int64_t base, int count);

// Field type codes and the string ids that name them.
inline constexpr int kStringTypeNumber = 144;
inline constexpr int kStringTypeText = 145;
inline constexpr int kStringTypeDate = 146;
inline constexpr int kStringTypeTime = 147;
inline constexpr int kStringTypeBoolean = 148;
inline constexpr int kStringTypeMemo = 149;
inline constexpr int kStringKindCalculated = 150;
inline constexpr int kStringTypePicture = 151;
inline constexpr int kStringKindVariable = 152;
inline constexpr uint32_t kTypePicture = 6;
inline constexpr int kNoSuchType = -3;

int FldTypeStringId(uint32_t type);
int FldTypeFromChoiceId(int stringId);
// 150 for a field with a formula, 152 for a variable field, else the type's id.
int FldKindStringId(DocumentRecord* doc, uint32_t fieldId);
// Clears the record's option word and, except for the calculated and variable
// kinds, sets its type from the id. 0, or -3 outside 144..152.
int FldKindToType(int stringId, FieldRecord* definition);

}  // namespace fields
