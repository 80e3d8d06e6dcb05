// Small services every part of the groupware driver uses: its memory
// blocks, text and path helpers, calendar arithmetic in the engine's units,
// the fallback text order, and the universal-id text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lqvorlo {

// Table words of field ids that name no column of a data source: placed
// calculations, variables, calculations and the unused id.
inline constexpr uint16_t kCalculatedTableIds[] = {0x7FFD, 0x7FFE, 0x7FFF, 0xAAAA};

// Driver blocks: moveable zero-filled system memory whose own 32-bit handle
// sits in its first 4 bytes; the address handed out is 8 bytes in.
void* AllocateBlock(size_t size);
int FreeBlock(void* address);
// Size 0 frees the block and nulls the address; -1000 keeps the old block
// when it cannot grow.
int ResizeBlock(void** address, size_t size);
// The system block's size (the asked size + 8, possibly more), 0 for none.
size_t BlockSize(const void* address);

// Copies n bytes, ends them with a NUL and returns the end.
char* CopyWithEnd(char* destination, const char* source, size_t n);
// The path part at the start of `text` (after a leading separator) copied to
// `part`; the separator that ends it, or null at the end.
const char* NextPathPart(const char* text, char separator, std::string& part);
// The text after the last "\" or ":".
const char* FileNameOfPath(const char* path);
const char* FirstOfSet(const char* text, const char* set);
// The first occurrence of `pattern` outside double quotes (a quote after "\"
// does not count); with unbalanced quotes the first occurrence at all.
const char* FindOutsideQuotes(const char* text, const char* pattern);

// Each "\" of `text` doubled, within `size` bytes with the NUL; false (and
// an empty destination) when the budget does not hold the whole text.
bool DoubleBackslashes(char* destination, const char* text, size_t size);
// `text` as a formula literal in double quotes, "\" and '"' escaped; false
// (and an empty destination) when it does not fit `size` bytes.
bool QuoteForFormula(char* destination, const char* text, size_t size);

// The decimal text of a value; 0xFFFF (nothing written) when it needs `size`
// characters or more, else its length, also placed in `size`.
uint16_t NumberText(char* destination, uint16_t* size, int32_t value);
// Appends the time suffix to a field name (before a closing ")" when the
// name is in parentheses); cut to 32 characters.
std::string AppendTimeSuffix(const std::string& name, const std::string& suffix);
// 0 when the first n characters of text1 equal text2 (letters outside quotes
// without regard to case), else -1.
int FormulaTextsEqual(const char* text1, const char* text2, size_t n);
// 0 when the formula names an @-function the driver refuses in columns, else 1.
int AllowedInColumn(const char* formula);

// Dates and times in engine units.
int32_t DayNumber(int32_t year, int32_t month, int32_t day);
// False for -1.
bool DateOfDayNumber(int32_t number, int32_t& year, int32_t& month, int32_t& day);
int32_t TimeValue(int32_t hour, int32_t minute, int32_t second, int32_t hundredth);
void TimeOfValue(uint32_t value, int32_t& hour, int32_t& minute, int32_t& second, int32_t& hundredth);

// A text converted by the client (slot 100): to its character set, or back to
// the system's code page. False when the client is not loaded, the text has
// no form there or the result passes `room` bytes.
bool ToClientText(std::string_view text, std::string& out, size_t room = 1024);
bool FromClientText(std::string_view text, std::string& out, size_t room = 1024);

// The fallback text order by the collation table.
int CollatedCompare(const char* text1, const char* text2);
// Through the client (slots 100 and 122), else the fallback.
int TextOrder(const char* text1, const char* text2);

// A universal id as 32 upper-case hexadecimal digits, and back (either case).
std::string UnidText(const uint8_t unid[16]);
bool UnidFromText(const char* text, uint8_t unid[16]);

// A unique temporary file name in the folder with the prefix (100 tries);
// empty when every try fails.
std::string TemporaryFileName(const std::string& folder, const std::string& prefix);

// A new folder that only this user may enter, named `prefix` and six random
// characters, in TMPDIR (else /tmp); empty when it cannot be made.
std::string MakePrivateFolder(const char* prefix);

// Appends the low 16 bits of `v`, low byte first.
inline void Append16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace lqvorlo
