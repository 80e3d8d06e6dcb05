// The rules by which the program accepts a file or table name, matches a
// file to a data-source type by its extension, and reads file times and
// hexadecimal numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "driver_interface.h"

namespace files {

inline constexpr int kNameTooLong = -5500;
inline constexpr int kNameExtensionTooLong = -5501;
inline constexpr int kNameExtensionHasPeriod = -5502;
inline constexpr int kNameExtensionNotOfType = -5503;
inline constexpr int kNameDevice = -5505;
inline constexpr int kNameForbiddenCharacter = -5506;
inline constexpr int kNameEmpty = -5507;

// Trims blanks and double quotes around the name in place, then checks it:
// 0 or one of the codes above. The extension checks (text after the last
// period) apply for a type index above 0 whose type requires its extensions.
int FileCheckTableName(char* name, int ignored, int typeIndex);

// Whether the ';'-separated list holds the text as an item, ignoring case.
bool StrListHasItem(const char* list, const char* text);

// 1-based index of the data-source type the path's extension selects, -(n+1)
// for the n-th of the extra lists (`extraLists`, `extraCount` of them), or 0.
// "DBF" and "TXT" take the first dBASE IV and delimited-text types.
int FileTypeIndexByExtension(const char* path, uint32_t typeCount, const DataSourceTypeRecord* types,
                             const char* const* extraLists, size_t extraCount);

// Splits a spreadsheet range reference file, extension, "!", range name,
// ":RANGE" (compared without case) into the file with its extension and the
// range name, both upper-cased; false when it has no such form (the outputs
// are then empty). Each output holds 261 characters.
bool FileParseSpreadsheetRange(const char* reference, char* file, char* range);

// The expression library's day number (1970-01-01 is 719163) and time of
// day in hundredths of a second of an instant, in the platform's local time.
int32_t FileTimeToDayNumber(time_t seconds);
int32_t FileTimeToTimeOfDay(time_t seconds);

// The value of a hexadecimal text of at most 9 characters ("h" and "x" count
// as the digit 0); 0 for any other character or a longer text.
int32_t StrParseHex(const char* text);

}  // namespace files
