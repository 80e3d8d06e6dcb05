// How a text file is laid out for an import or an export: the options of
// delimited text and the field layout of fixed-length text, with the rules
// the two layout dialogs apply to what the user enters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "qengine_text.h"
#include "platform/win_types.h"

namespace files {

// The options of delimited text as the import and export parameters and the
// engine's open block keep them: the delimiter (0: "other" chosen with an
// empty box), the first option (1: radio 111, the DOS character set) and the
// second (1: the first line names the fields).
#pragma pack(push, 1)
struct DelimitedTextOptions {
    char delimiter = ',';
    uint32_t firstOption = 0;
    uint32_t secondOption = 1;
};
#pragma pack(pop)
static_assert(sizeof(DelimitedTextOptions) == 9);

// A fixed-length layout being edited: the entries (the engine's array,
// AllocFixedLengthFieldInfo), their count, the first option as above, the
// text file's path (imports only: its first line can propose the layout) and
// whether the field names come from that first line.
struct FixedLengthLayout {
    FixedLengthFieldRecord* entries = nullptr;
    uint32_t count = 0;
    uint32_t firstOption = 0;
    const char* path = nullptr;
    uint32_t namesFromFirstLine = 0;
};

// Controls of the delimiter dialog, and the option controls the layout
// dialog shares with it.
inline constexpr int kDelimiterComma = 101;
inline constexpr int kDelimiterSpace = 102;
inline constexpr int kDelimiterTab = 103;
inline constexpr int kDelimiterOther = 104;
inline constexpr int kDelimiterSemicolon = 105;
inline constexpr int kDelimiterOtherText = 106;
inline constexpr int kFirstOptionOff = 110;
inline constexpr int kFirstOptionOn = 111;
inline constexpr int kNamesLineBox = 113;

// The radio button that shows a delimiter.
int DelimiterRadio(char delimiter);
// The delimiter a chosen radio button stands for; "other" takes the first
// character of the box's text (0 when it is empty).
char DelimiterOfRadio(int radio, const char* otherText);

// ---- Fixed-length layouts -----------------------------------------------------------

// Frees an entry array (null allowed); always 0.
int FileFreeFixedFieldInfo(FixedLengthFieldRecord* entries);
// A new array of n entries made from n field records: each field's name and
// type; width 10 or more for dates, 13 or more for times, a number's size
// plus its decimals and point (10 when it has neither); the fields follow
// each other from column 1. Null when the engine cannot allocate it.
FixedLengthFieldRecord* FileFixedLayoutFromFields(uint32_t n, const FieldRecord* fields);
// Copies each field's type into its entry; true when any entry's name differs
// from its field's name (case counts).
bool FileFixedLayoutSameNames(uint32_t n, const FieldRecord* fields, FixedLengthFieldRecord* entries);
// What the dialog shows of a stored layout: pictures take no columns, memos
// 1,024, numbers without a width 13, and every entry after the first starts
// where the one before it ends.
void FixedLayoutNormalise(FixedLengthFieldRecord* entries, uint32_t n);
// The first column after the last entry that is shown (pictures have no
// row); 0 when none is.
uint32_t FixedLayoutNextFree(const FixedLengthFieldRecord* entries, uint32_t n);

// One row of the layout grid as the user left it: the cells' texts and the
// string id of the chosen type (0: the type cell is empty).
struct FixedLayoutRow {
    std::string name;
    int typeId = 0;
    std::string start;
    std::string width;
};

// The numeric value of a start or width cell; 0 when it holds no number.
long FixedLayoutCellValue(const std::string& text);
// After the start or width of row `edited` changed from `remembered` to
// `now`, every later row moves by the difference; a later row without a
// start takes the edited row's start (1 when it has none) plus the
// difference.
void FixedLayoutShiftStarts(std::vector<FixedLayoutRow>& rows, size_t edited, long remembered, long now);
// The first other row whose name equals row `current`'s (case counts); -1
// when there is none or the name is empty.
int FixedLayoutDuplicate(const std::vector<FixedLayoutRow>& rows, size_t current);

// What OK makes of the rows: the accepted entries, or the message that keeps
// the dialog open (with its argument: the heading's string id for 55649, the
// earlier count for 55699) and the row it is about.
struct FixedLayoutAcceptance {
    int messageId = 0;
    int argument = 0;
    size_t row = 0;
    std::vector<FixedLengthFieldRecord> entries;
};
// Rows without a name are skipped. A named row needs a type and a nonzero
// width; its name is cut to 32 characters, its width to `maxWidth[type]`
// (types 0 to 7); an empty start follows the entry before (1 for the first),
// a later start inside the entry before is raised to its end. No entry
// refuses with 55650, fewer than `previousCount` with 55699.
FixedLayoutAcceptance FixedLayoutAccept(const std::vector<FixedLayoutRow>& rows, uint32_t previousCount,
                                        const uint32_t (&maxWidth)[8]);
// The widest value of each type that delimited text holds (its type record
// in the engine); all zero without one, when nothing is cut.
void DelimitedTextMaxWidths(uint32_t (&maxWidth)[8]);

// Fills a combo or list box with the names of the types 0 to 5 that
// delimited text stores, in type order, each with its string id as data.
// The number of entries added.
int FileFillTextTypeList(HWND control);

}  // namespace files
