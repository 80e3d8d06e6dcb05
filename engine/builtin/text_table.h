// The table handle, buffered character reader and writer, and helpers that
// the delimited and fixed-length text sources share.
#pragma once

#include <cstdint>
#include <string>

#include "driver_interface.h"
#include "platform/win_types.h"

struct RecordBuffer;

namespace qengine::text {

// Status codes of the text sources.
inline constexpr int kBadLayout = -17;            // fixed-length open without a layout
inline constexpr int kNoField = -1025;            // nothing in the file looks like a field
inline constexpr int kNoSuchColumn = -1027;       // retyping names a column no field has
inline constexpr int kTypeRefused = -1038;        // a value type the source cannot hold
inline constexpr int kRecordSpace = -2000;        // a value does not fit the record space
inline constexpr int kReadFailed = -4101;
inline constexpr int kWriteFailed = -4102;
inline constexpr int kOpenFailed = -5009;
inline constexpr int kNoFirstLine = -5514;        // no word or no line end in the first 32 KB

inline constexpr uint8_t kEndMark = 26;           // Ctrl-Z: the end of the data
inline constexpr uint32_t kBufferSize = 4096;
inline constexpr uint32_t kSmallestBuffer = 128;

// Buffered reading and writing over one file. Reading hands out one byte at a
// time; a short read appends the end mark. Writing collects bytes and writes
// whole buffers.
struct TextStream {
    HANDLE file = nullptr;
    uint8_t* buffer = nullptr;
    uint32_t size = 0;           // buffer size
    uint32_t used = 0;           // reading: bytes handed out; writing: bytes waiting
    uint32_t filled = 0;         // reading: bytes in the buffer, end mark included
    uint32_t bufferOffset = 0;   // reading: file offset of buffer[0]
    uint32_t nextOffset = 0;     // reading: file offset of the next read
    bool endSeen = false;        // the end mark was handed out
};

// The handle of both text types: the common head, then the source's state.
struct TextTableHandle {
    TableHandle head;
    uint32_t typeCode;
    bool memoAllowed;
    bool forWriting;             // made by CreateTable
    bool written;                // an insert filled the buffer; close writes it out
    bool appendAtEnd;
    bool oem;                    // the file's text is in the OEM code page
    bool utf8;                   // delimited: the file begins with the UTF-8 byte-order mark
    bool namesLine;
    bool lineEndSeen;            // fixed-length: the file has line ends
    char separator;
    uint32_t firstDataOffset;
    TextStream stream;
};

// Allocates a zeroed handle with its buffer (4096 bytes, halved down to 128
// while memory is short); null when either cannot be had.
TextTableHandle* NewHandle(uint32_t typeCode, const char* name);
// Frees the buffer, the field array and the handle, and closes the file.
void FreeHandle(TextTableHandle* t);

// Opens an existing file for reading (others may write) or creates a new one
// for reading and writing; 0 or the mapped system error.
int OpenForReading(const char* name, HANDLE* file);
int CreateNew(const char* name, HANDLE* file);
// Deletes a file with critical-error boxes suppressed.
void DeleteQuietly(const char* name);

// Reading.
uint8_t NextChar(TextStream& s);
// Gives back the byte NextChar handed out last.
inline void UnreadChar(TextStream& s) { if (s.used > 0) --s.used; }
// File offset of the byte NextChar hands out next.
inline uint32_t Position(const TextStream& s) { return s.bufferOffset + s.used; }
// Moves to a file offset and empties the buffer; false when the move fails.
bool SeekForReading(TextStream& s, uint32_t offset);
// After a CR: consumes one LF that follows.
void SkipLineFeed(TextStream& s);

// Writing. Each returns 0 or kWriteFailed.
int Put(TextStream& s, const char* bytes, uint32_t count);
inline int Put(TextStream& s, const std::string& text) {
    return Put(s, text.data(), static_cast<uint32_t>(text.size()));
}
int PutSpaces(TextStream& s, uint32_t count);
int FlushWrites(TextStream& s);
// Writes straight to the file after what the buffer holds.
int PutDirect(TextStream& s, const char* bytes, uint32_t count);

// Field descriptors from the expression library's fixed-block memory.
FieldDescriptor* NewFields(uint32_t count);
// The handle's record size from its fields.
void UpdateRecordSize(TextTableHandle* t);

// Converts a field's text into its value and stores it in the record; empty
// text leaves the value absent, and so does text the conversion refuses.
int StoreTextValue(const TextTableHandle* t, const FieldDescriptor& f, std::string text, RecordBuffer* record,
                   uint32_t capacity);
// A field's value as text of at most `length` characters ("" when absent).
// A text result is OEM-converted when the table's text is OEM; `isText` tells
// whether the result is text (quoted in delimited files).
bool ValueAsText(const TextTableHandle* t, const FieldDescriptor& f, RecordBuffer* record, uint32_t length,
                 std::string* out, bool* isText);
// A memo field's text in a record handed to InsertRecord: the NUL-terminated
// text at the field's value offset; false when the field has no value.
bool MemoTextOf(const FieldDescriptor& f, RecordBuffer* record, std::string* out);

// Turns text from the OEM code page into ANSI and back.
void OemToAnsi(std::string& text);
void AnsiToOem(std::string& text);
// Turns UTF-8 text into ANSI; a character ANSI lacks, or a byte that is not
// UTF-8, becomes a question mark.
void Utf8ToAnsi(std::string& text);

inline TextTableHandle* AsText(TableHandle* h) { return reinterpret_cast<TextTableHandle*>(h); }

// Room for one memo value when a text table writes its records.
inline constexpr uint32_t kMemoScratch = 1024;
// Added to the longest value read when sizing a text field.
inline constexpr uint32_t kWidthSlack = 10;

}  // namespace qengine::text
