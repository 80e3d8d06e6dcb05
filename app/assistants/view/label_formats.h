// The user's own mailing-label formats: one section of VELLOMAR.INI per
// format, numbered from 1; their number is a preference. The assistant
// lists them after the stock formats and reads one into the same record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace asst {

// A label format: the counts across and down, the page-margin flag, the
// unit of the measurements (thousandths of that unit) and the label's
// size, margins and gaps.
struct LabelFormatRecord {
    uint16_t columns = 0;      // control 340
    uint16_t rows = 0;         // control 341
    uint16_t pageMargins = 0;  // check box 379
    int32_t unit = 0;
    int32_t width = 0;         // control 366
    int32_t height = 0;        // control 365
    int32_t leftMargin = 0;    // control 388
    int32_t topMargin = 0;     // control 386
    int32_t columnGap = 0;     // control 390
    int32_t rowGap = 0;        // control 392
};

// Item data of a custom format in the list: its number + this; stock
// formats have data below it.
inline constexpr uint32_t kCustomLabelFormat = 0x10000;
// What a key that is not there reads as.
inline constexpr int32_t kLabelKeyMissing = 3855;
// No more formats are listed than this, whatever the preference says.
inline constexpr uint32_t kMostCustomLabelFormats = 999;

// Appends the named custom formats to the combo box; a format without a
// name is left out and the numbers of the others stay. The count listed.
int AsstLabelFormatsFill(HWND combo);
// 1 and the record filled when format `number` exists (its flag key is
// there); 0 and the record untouched otherwise.
int AsstLabelFormatRead(int number, LabelFormatRecord* record);

// The number a new custom format takes: the first one up to the count whose
// section has no width, else the count + 1.
int AsstLabelFormatNextNumber();
// Writes format `number` under `name` and raises the count to it when it
// is lower; 0 when the file could not be written.
int AsstLabelFormatWrite(int number, const char* name, const LabelFormatRecord& record);
// Removes format `number`'s section.
int AsstLabelFormatDelete(int number);
// The section name of format `number` ("Label Format 3"): the text a new
// format's name starts as.
std::string AsstLabelFormatSection(int number);

// A format of the stock table: its name and record; a format that only
// chooses the unit carries the user's default unit and nothing else.
struct StockLabelFormat {
    std::string name;
    bool unitOnly = false;
    LabelFormatRecord format;
};
// Message shown when the language library has no stock table.
inline constexpr int kMsgNoStockLabels = 32769;
// The stock formats of the language library in table order; false when it
// has no table. A record cut short by the resource's end ends the table.
bool AsstStockLabelFormats(std::vector<StockLabelFormat>* out);
// The format list: the custom formats (item data number + 0x10000), then
// the stock ones (item data their index). How many were listed.
int AsstLabelFormatsFillAll(HWND combo, const std::vector<StockLabelFormat>& stock);
// A stock format chosen over `record`: a unit-only format changes the unit
// alone.
void AsstApplyStockFormat(const StockLabelFormat& stock, LabelFormatRecord* record);

}  // namespace asst
