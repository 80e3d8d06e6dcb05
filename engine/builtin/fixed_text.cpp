// Fixed-length text tables: every field takes fixed character columns of a
// line; the caller passes the layout when it opens a file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "../core/record_buffer_layout.h"
#include "platform/win_files.h"
#include "qengine_text.h"
#include "text_slots.h"
#include "text_table.h"
#include "vlmrexpr.h"

namespace qengine::text {
namespace {

constexpr uint32_t kPieceLimit = 255;        // characters read or passed over at a time
constexpr uint32_t kFirstLineLimit = 32767;  // bytes searched for the first line end
// Replaces a zero width when a memo field is created; with width 0 the field would be left out of
// the line.
constexpr uint32_t kMemoDefaultWidth = 1024;
constexpr uint32_t kNoDecimals = 0xFFFFFFFFu;


// Overwrites the words that carried the layout pointer and count on input, so call it only after
// the last use of both. The array itself is not freed here; a caller that owns it needs its own
// copy of the pointer.
void ReportFixedSuccess(SlotWord* block) {
    block[kFixedLayoutWord] = 0;
    block[kFixedCountWord] = kTypeCodeFixedText;
}

// One piece of a line: at most n characters, ended early by a line end (a CR
// with an optional LF, or an LF) or the end of the data.
struct Piece {
    // Characters consumed, not counting the line end.
    uint32_t count = 0;
    // Stays false when the piece fills up just before the line end: 5 characters of "abcde" CR LF
    // give count 5 and leave the CR in the stream for the next read.
    bool lineEnd = false;
    bool atEnd = false;
};

// With a null `out` the characters are consumed and counted but not stored, which is how PassOver
// uses it.
Piece ReadPiece(TextStream& s, uint32_t n, std::string* out) {
    Piece p;
    while (p.count < n) {
        const uint8_t c = NextChar(s);
        if (c == kEndMark) { p.atEnd = true; break; }
        if (c == '\r') { SkipLineFeed(s); p.lineEnd = true; break; }
        if (c == '\n') { p.lineEnd = true; break; }
        if (out) out->push_back(static_cast<char>(c));
        ++p.count;
    }
    return p;
}

// Passes over at most `n` characters and returns how many; a line end or the
// end of the data stops it early and sets `lineEnded`.
uint32_t PassOver(TextStream& s, uint32_t n, bool* lineEnded) {
    // Works in pieces, so 600 characters go as 255, 255 and 90. The flag is only ever set here,
    // never cleared, so the caller must start it at false.
    uint32_t passed = 0;
    while (passed < n) {
        const Piece p = ReadPiece(s, std::min(n - passed, kPieceLimit), nullptr);
        passed += p.count;
        if (p.lineEnd || p.atEnd) {
            *lineEnded = true;
            break;
        }
    }
    return passed;
}

// Finds the end of the first line; sets the line-end flag and, with a names
// line, the first data offset after it.
int FindFirstLineEnd(TextTableHandle* t) {
    // Reads the file directly into the stream's buffer instead of through NextChar, so the stream
    // has to be positioned again before characters are taken from it; FixedOpen does that with
    // SeekForReading.
    TextStream& s = t->stream;
    if (!SeekForReading(s, 0)) return kReadFailed;
    uint32_t passed = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(s.file, s.buffer, s.size, &got, nullptr)) return kReadFailed;
        for (DWORD i = 0; i < got; ++i) {
            const uint8_t c = s.buffer[i];
            if (c != '\r' && c != '\n') continue;
            t->lineEndSeen = true;
            if (!t->namesLine) return 0;
            // Offset of the byte after the line-end character. With ten characters before a CR LF,
            // the CR is at 10, this gives 11, and the LF found below makes it 12.
            uint32_t after = passed + i + 1;
            if (c == '\r') {
                uint8_t next = 0;
                DWORD one = 0;
                // When the CR is the last byte of the buffer, its LF can only be in the next one,
                // so a single byte is read ahead. At the end of the file there is none and the CR
                // stands alone.
                if (i + 1 < got) {
                    next = s.buffer[i + 1];
                } else if (!ReadFile(s.file, &next, 1, &one, nullptr) || one == 0) {
                    next = 0;
                }
                if (next == '\n') ++after;
            }
            t->firstDataOffset = after;
            return 0;
        }
        passed += got;
        // A short read means the end of the file. Finding no line end is not an error: lineEndSeen
        // stays unset and ReadOneRecord then takes records one straight after another. The limit
        // is tested after a whole buffer, so the search may go somewhat past it.
        if (got < s.size || passed > kFirstLineLimit) return 0;
    }
}

// Turns the caller's layout into the table's own field descriptors, so the layout array is not
// needed once this returns. The start column goes into driverWord1, where both the reader and the
// writer look for it.
int DescribeLayout(TextTableHandle* t, const FixedLengthFieldRecord* layout, uint32_t count) {
    FieldDescriptor* fields = NewFields(count);
    if (!fields) return kEngineOutOfMemory;
    for (uint32_t i = 0; i < count; ++i) {
        FieldDescriptor& d = fields[i];
        const FixedLengthFieldRecord& r = layout[i];
        d.valueType = r.valueType;
        d.declaredLength = r.width;
        d.decimals = r.valueType == kValueNumber ? kNoDecimals : 0;
        // Copied by size and then closed by hand, so a name that fills its array without a
        // terminator still ends properly.
        std::memcpy(d.name, r.name, sizeof d.name - 1);
        d.name[sizeof d.name - 1] = '\0';
        d.nativePosition = i;
        d.valueSlot = i;
        d.driverWord1 = r.startColumn;
    }
    t->head.fields = fields;
    t->head.fieldCount = count;
    UpdateRecordSize(t);
    return 0;
}

// One record of the layout from the current line.
int ReadOneRecord(TextTableHandle* t, RecordBuffer* record, uint32_t space, bool* noMore) {
    // Walks the fields in layout order while `column` tracks the position in the line, counted
    // from 1. A line that ends early is no error: the fields not reached keep the state
    // DataBuffInit gave them.
    TextStream& s = t->stream;
    DataBuffInit(t->head.fieldCount, 0, record);
    uint32_t column = 1;
    bool lineEnded = false, handled = false;
    std::string text;
    for (uint32_t i = 0; i < t->head.fieldCount && !lineEnded && !s.endSeen; ++i) {
        const FieldDescriptor& f = t->head.fields[i];
        // A zero-width field takes no columns and gets no value; FixedInsert and the names line
        // skip it too.
        if (f.declaredLength == 0) continue;
        // Skips the gap before the field. After a field at column 1 with width 10, `column` is 11,
        // so a start of 15 passes over 4 characters.
        if (column < f.driverWord1) {
            PassOver(s, f.driverWord1 - column, &lineEnded);
            if (lineEnded) break;
        }
        // The stream never moves back. A field whose start lies before `column` is read from the
        // current position, so a layout should list its fields in ascending column order.
        column = std::max(column, f.driverWord1);
        if (f.valueType == kValueMemo) {
            // A memo's record value is only the file offset of its text, which FixedReadMemo reads
            // later. The offset has to be taken before PassOver moves the stream.
            const uint32_t offset = Position(s);
            if (PassOver(s, f.declaredLength, &lineEnded) == 0) break;
            uint8_t word[4];
            bytes::Put32(word, offset);
            if (DataBuffSetValue(&f, record, space, word) != 0) return kRecordSpace;
            handled = true;
        } else {
            text.clear();
            const Piece p = ReadPiece(s, f.declaredLength, &text);
            // Nothing was left on the line for this field. Leaving without setting `handled` lets
            // the test after the loop tell the end of the data from a short or blank line.
            if (p.count == 0) {
                lineEnded = lineEnded || p.lineEnd || p.atEnd;
                break;
            }
            lineEnded = p.lineEnd || p.atEnd;
            handled = true;
            if (const int r = StoreTextValue(t, f, text, record, space)) return r;
        }
        column += f.declaredLength;
    }
    // The data ended before any field had content, as happens after the line end that closes the
    // last record; without this test an extra empty record would be delivered. A blank line inside
    // the data still counts as a record.
    if (s.endSeen && !handled) {
        *noMore = true;
        return 0;
    }
    // Drops what follows the last field, including a line end that an exactly filled field left
    // unread. In a file without line ends nothing may be dropped: with widths 3 and 2,
    // "abc12def34" holds records at offsets 0 and 5.
    if (t->lineEndSeen && !lineEnded && !s.endSeen) {
        for (;;) {
            const Piece p = ReadPiece(s, kPieceLimit, nullptr);
            if (p.lineEnd || p.atEnd) break;
        }
    }
    return 0;
}

// Fills the caller's space with records until the wanted number, the end of the data or too little
// room stops it. `count` is the wanted number on entry and the delivered number on return, also
// when a record fails; it then covers the complete records before the failure.
int ReadFixedRecords(TextTableHandle* t, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    const int32_t wanted = *count;
    int32_t delivered = 0;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint64_t left = static_cast<uint64_t>(space);
    while (delivered < wanted && !t->stream.endSeen && left >= t->head.recordSize) {
        bool noMore = false;
        if (const int r = ReadOneRecord(t, reinterpret_cast<RecordBuffer*>(out), static_cast<uint32_t>(left), &noMore)) {
            *count = delivered;
            return r;
        }
        if (noMore) break;
        // Records are packed by the size they really use, while the loop test asks for the full
        // recordSize before starting one. With 1000 bytes of space and 120 used, the next record
        // starts at 120 with 880 left.
        const uint32_t used = BufferUsed(out);
        out += used;
        left -= used;
        ++delivered;
    }
    *count = delivered;
    return 0;
}

// A value in its columns: cut or padded with blanks to the width. A line
// break inside it (a memo of several lines) becomes a blank, or the rest of
// the record would start a line of its own and every later record shift.
std::string Fitted(std::string text, uint32_t width) {
    // Each break character is replaced singly, so the length stays exactly `width`: "a", CR, LF,
    // "b" at width 6 becomes "a", two blanks, "b", two blanks. Text that is too long loses its
    // right end.
    text.resize(width, ' ');
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

// The names are not aligned to the fields' columns, since reading with a names line skips the
// whole line. Blanks inside a name become underscores so that "First Name" stays one word for
// ProbeFirstLine, which splits at blanks.
int WriteFixedNamesLine(TextTableHandle* t) {
    std::string line;
    for (uint32_t i = 0; i < t->head.fieldCount; ++i) {
        const FieldDescriptor& f = t->head.fields[i];
        if (f.declaredLength == 0) continue;
        std::string name = f.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        line += name + std::string(10, ' ');
    }
    line += "\r\n";
    t->written = true;
    return Put(t->stream, line);
}

}  // namespace

// The block serves both ways: it brings the layout, count and option words in, and is overwritten
// only on success. After a failure it still holds the request, and `handleVar` has not been
// touched.
int FixedOpen(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE) {
    if (!name || !handleVar || !block) return kEngineBadArgument;
    const auto* layout = reinterpret_cast<const FixedLengthFieldRecord*>(block[kFixedLayoutWord]);
    const uint32_t count = static_cast<uint32_t>(block[kFixedCountWord]);
    if (count == 0 || !layout) return kBadLayout;
    // Checked before the handle and the file exist, so a refusal has nothing to undo.
    for (uint32_t i = 0; i < count; ++i)
        if (layout[i].valueType > kValueBoolean) return kTypeRefused;
    TextTableHandle* t = NewHandle(kTypeCodeFixedText, name);
    if (!t) return kEngineOutOfMemory;
    int r = OpenForReading(name, &t->stream.file);
    if (r == 0) {
        t->oem = block[kFixedOemWord] != 0;
        t->namesLine = block[kFixedNamesWord] != 0;
        t->appendAtEnd = true;
        t->memoAllowed = true;
        // Needs namesLine set first, because that flag decides whether the data starts at 0 or
        // after the first line.
        r = FindFirstLineEnd(t);
    }
    if (r == 0) r = DescribeLayout(t, layout, count);
    if (r == 0 && !SeekForReading(t->stream, t->firstDataOffset)) r = kReadFailed;
    if (r != 0) {
        FreeHandle(t);
        return r;
    }
    ReportFixedSuccess(block);
    *handleVar = &t->head;
    return 0;
}

// Creates the file and builds its descriptors from the caller's fields, filling in missing widths.
// Types are checked before the file is made; a later failure frees the handle and then deletes the
// new file, in that order because Windows does not normally delete a file that is still open.
int FixedCreate(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields,
                TableHandle** handleVar, SlotWord* block, HMODULE) {
    if (!name || !handleVar || !block || fieldCount < 0 || (fieldCount > 0 && !fields)) return kEngineBadArgument;
    const uint32_t n = static_cast<uint32_t>(fieldCount);
    for (uint32_t i = 0; i < n; ++i)
        if (fields[i].valueType > kValueBoolean) return kTypeRefused;
    TextTableHandle* t = NewHandle(kTypeCodeFixedText, name);
    if (!t) return kEngineOutOfMemory;
    if (const int r = CreateNew(name, &t->stream.file)) {
        FreeHandle(t);
        return r;
    }
    t->head.fields = NewFields(n);
    if (!t->head.fields) {
        FreeHandle(t);
        DeleteQuietly(name);
        return kEngineOutOfMemory;
    }
    t->oem = block[kFixedOemWord] != 0;
    t->namesLine = block[kFixedNamesWord] != 0;
    t->memoAllowed = true;
    t->forWriting = true;
    t->head.fieldCount = n;
    for (uint32_t i = 0; i < n; ++i) {
        FieldDescriptor& d = t->head.fields[i];
        d = fields[i];
        d.driverWord1 = fields[i].valueSlot;  // the caller's start column
        d.nativePosition = i;
        d.valueSlot = i;
        // Zero decimals are replaced by the width less one, so width 8 gives 7. The width test
        // keeps a zero width from wrapping around to 4294967295.
        if (d.valueType == kValueNumber && d.decimals == 0 && d.declaredLength > 0) d.decimals = d.declaredLength - 1;
        // Memo and boolean fields get a default width because zero-width fields are never written;
        // other types with width 0 stay out of the file.
        if (d.valueType == kValueMemo && d.declaredLength == 0) d.declaredLength = kMemoDefaultWidth;
        if (d.valueType == kValueBoolean && d.declaredLength == 0) d.declaredLength = 1;
    }
    // Comes after the loop above because WriteFixedNamesLine skips zero-width fields: a memo still
    // lacking its default width would lose its name.
    if (t->namesLine && WriteFixedNamesLine(t) != 0) {
        FreeHandle(t);
        DeleteQuietly(name);
        return kWriteFailed;
    }
    UpdateRecordSize(t);
    ReportFixedSuccess(block);
    *handleVar = &t->head;
    return 0;
}

int FixedReadFirst(TableHandle* h, SlotWord, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    TextTableHandle* t = AsText(h);
    if (!t || !count) return kEngineBadArgument;
    if (t->forWriting) return kEngineNotSupported;
    // Starts over from the first record, past any names line, however far earlier reads had come.
    if (!SeekForReading(t->stream, t->firstDataOffset)) return kReadFailed;
    return ReadFixedRecords(t, count, space, buffers);
}

int FixedReadNext(TableHandle* h, SlotWord, const void*, const uint32_t*, int32_t* count, SlotWord space,
                  RecordBuffer* buffers) {
    TextTableHandle* t = AsText(h);
    if (!t || !count) return kEngineBadArgument;
    if (t->forWriting) return kEngineNotSupported;
    // Goes on from the stream's current position; the record and key arguments are ignored. Right
    // after an open this is the first record, since FixedOpen leaves the stream there.
    return ReadFixedRecords(t, count, space, buffers);
}

// Builds the whole line in memory and writes it with one Put. Columns follow the same rule as in
// ReadOneRecord: gaps are filled with blanks, and a field whose start is already passed goes at
// the current column.
int FixedInsert(TableHandle* h, RecordBuffer* record, SlotWord) {
    TextTableHandle* t = AsText(h);
    if (!t || !record) return kEngineBadArgument;
    if (!t->forWriting) return kWriteFailed;  // an opened file is read only
    t->written = true;
    std::string line, text;
    uint32_t column = 1;
    for (uint32_t i = 0; i < t->head.fieldCount; ++i) {
        const FieldDescriptor& f = t->head.fields[i];
        if (f.declaredLength == 0) continue;
        if (column < f.driverWord1) {
            line.append(f.driverWord1 - column, ' ');
            column = f.driverWord1;
        }
        bool isText = false;
        if (f.valueType == kValueMemo) {
            MemoTextOf(f, record, &text);
        } else {
            // A boolean is asked for as one character whatever its width; Fitted pads the rest of
            // its columns.
            const uint32_t length = f.valueType == kValueBoolean ? 1 : f.declaredLength;
            ValueAsText(t, f, record, length, &text, &isText);
        }
        // Fitted returns exactly declaredLength characters, which keeps `column` in step with the
        // length of the line.
        line += Fitted(text, f.declaredLength);
        column += f.declaredLength;
    }
    line += "\r\n";
    return Put(t->stream, line);
}

// Fetches the text behind the reference that ReadOneRecord stored: a first byte whose top bit
// marks a value without a memo, then the four-byte file offset. The field index is needed for the
// width, because the reference does not hold the length.
int FixedReadMemo(TableHandle* h, SlotWord, SlotWord fieldIndex, const uint8_t* reference, uint32_t* capacity,
                  char* buffer, uint32_t* needed, SlotWord) {
    TextTableHandle* t = AsText(h);
    if (!t || !reference || !capacity || !needed) return kEngineBadArgument;
    if (fieldIndex < 0 || static_cast<uint32_t>(fieldIndex) >= t->head.fieldCount) return kEngineBadArgument;
    if (reference[0] & 0x80) {
        *capacity = 0;
        *needed = 0;
        return 0;
    }
    const uint32_t width = t->head.fields[fieldIndex].declaredLength;
    // A call without a buffer only asks for the size. The answer is the upper bound, the field's
    // width plus a terminator, given without reading the file.
    if (*capacity == 0 || !buffer) {
        *capacity = 0;
        *needed = width + 1;
        return 0;
    }
    // The scratch stream keeps the table's buffered characters intact, but both streams share one
    // file handle, so reading here moves the file pointer.
    uint8_t scratch[kMemoScratch];
    TextStream memo;
    memo.file = t->stream.file;
    memo.buffer = scratch;
    memo.size = sizeof scratch;
    if (!SeekForReading(memo, bytes::Get32(reference + 1))) return kReadFailed;
    std::string text;
    // One byte is held back for the terminator: width 1024 with capacity 256 reads at most 255
    // characters.
    const uint32_t limit = std::min(width, *capacity - 1);
    while (text.size() < limit) {
        const uint8_t c = NextChar(memo);
        if (c == '\r' || c == '\n' || c == kEndMark) break;
        text += static_cast<char>(c);
    }
    // Puts the file pointer back where the table's stream expects its next block; otherwise the
    // next FixedReadNext could continue from the memo's position.
    SetFilePointer(t->stream.file, static_cast<LONG>(t->stream.nextOffset), nullptr, FILE_BEGIN);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (t->oem) OemToAnsi(text);
    // The limit was applied before the conversion, so this copy depends on the conversion not
    // making the text longer.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *capacity = *needed = static_cast<uint32_t>(text.size()) + 1;
    return 0;
}

}  // namespace qengine::text

using namespace qengine::text;

namespace {

constexpr uint32_t kProbePiece = 81;
constexpr uint32_t kProbeLimit = 32768;
constexpr uint32_t kProposedWidth = 10;

bool IsWordBreak(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Counts the words of the first line and finds its end (the offset of the
// line-end character); false when no line end comes within the limit.
int ProbeFirstLine(HANDLE file, uint32_t* words, uint32_t* lineEnd) {
    // Returns 0 with both outputs set, kNoField when the file is empty or a read fails, and
    // kNoFirstLine when the line has no words or its end is not found. `lineEnd` is set only when
    // a line end is met.
    uint8_t piece[kProbePiece];
    uint32_t passed = 0;
    // Starts true so that a word at the first byte counts, and lives outside the loop so that a
    // word split between two pieces counts once.
    bool afterBreak = true;
    *words = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, piece, kProbePiece, &got, nullptr) || (got == 0 && passed == 0)) return kNoField;
        for (DWORD i = 0; i < got; ++i) {
            const uint8_t c = piece[i];
            if (c == '\r' || c == '\n') {
                *lineEnd = passed + i;
                return *words > 0 ? 0 : kNoFirstLine;
            }
            if (c == ' ' || c == '\t') afterBreak = true;
            else if (afterBreak) ++*words, afterBreak = false;
        }
        passed += got;
        // A short piece is the end of the file, so a file of one line without a line end is
        // refused even if it holds words.
        if (got < kProbePiece || passed >= kProbeLimit) return kNoFirstLine;
    }
}

void ForgetLayout(OpenParameterBlock* block) {
    block->words[kFixedLayoutWord] = 0;
    block->words[kFixedCountWord] = 0;
}

// Proposes one field per word of the first line, in two passes: the first counts the words to size
// the array, the second cuts out the names. Unless the probe succeeds, the layout word is left
// alone and its array still belongs to the block.
int ProposeLayout(HANDLE file, OpenParameterBlock* block) {
    uint32_t words = 0, lineEnd = 0;
    const int probe = ProbeFirstLine(file, &words, &lineEnd);
    if (probe == kNoFirstLine) {
        block->words[kFixedCountWord] = 0;
        block->words[kFixedNamesWord] = 0;
    }
    if (probe != 0) return probe;
    // The array the block named goes now; the block never keeps it after this.
    FreeFixedLengthFieldInfo(reinterpret_cast<FixedLengthFieldRecord*>(block->words[kFixedLayoutWord]));
    // Cleared before the allocation, so that a failure from here on leaves a null layout and a
    // zero count instead of a pointer to the freed array.
    ForgetLayout(block);
    FixedLengthFieldRecord* layout = AllocFixedLengthFieldInfo(words);
    if (!layout) return kEngineOutOfMemory;
    // Holds the line, its line-end character and a spare zero: with the line end at offset 20, 21
    // bytes are read into 22.
    std::vector<char> line(lineEnd + 2, '\0');
    DWORD got = 0;
    // The probe moved the file pointer, so the line is read again from the start; fewer bytes than
    // the probe saw counts as a failure.
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 || !ReadFile(file, line.data(), lineEnd + 1, &got, nullptr) ||
        got != lineEnd + 1) {
        FreeFixedLengthFieldInfo(layout);
        return kReadFailed;
    }
    uint32_t k = 0;
    // The line-end character is included because it is the break that closes the last word. "Name
    // City" has it at offset 9 and yields two fields, starting at columns 1 and 11.
    for (uint32_t i = 0; i <= lineEnd && k < words;) {
        while (i <= lineEnd && IsWordBreak(static_cast<uint8_t>(line[i]))) ++i;
        const uint32_t start = i;
        while (i <= lineEnd && !IsWordBreak(static_cast<uint8_t>(line[i]))) ++i;
        if (i == start) break;
        FixedLengthFieldRecord& r = layout[k];
        std::memcpy(r.name, line.data() + start, std::min<uint32_t>(i - start, sizeof r.name - 1));
        r.valueType = kValueText;
        // Starts run 1, 11, 21 and so on, wherever the words stand in the line; the proposal takes
        // only names from the file, not column positions.
        r.startColumn = 1 + kProposedWidth * k;
        r.width = kProposedWidth;
        ++k;
    }
    // The block now owns the array, until FreeFixedLengthFieldInfo or the next successful probe
    // releases it.
    block->words[kFixedLayoutWord] = reinterpret_cast<SlotWord>(layout);
    block->words[kFixedCountWord] = k;
    block->words[kFixedNamesWord] = 1;
    return 0;
}

}  // namespace

// Fills the block words that FixedOpen reads. On entry the layout word must be null or an array
// from AllocFixedLengthFieldInfo, because ProposeLayout frees it. The file is closed whatever the
// result.
VLMR_EXPORT int ExtGetFixedFields(const char* name, OpenParameterBlock* block) {
    if (!name || !block) return kEngineBadArgument;
    HANDLE file = nullptr;
    if (const int r = OpenForReading(name, &file)) return r;
    const int r = ProposeLayout(file, block);
    CloseHandle(file);
    return r;
}

// Null means either a zero count or no memory, so callers that must tell them apart check the
// count first.
VLMR_EXPORT FixedLengthFieldRecord* AllocFixedLengthFieldInfo(uint32_t count) {
    if (count == 0) return nullptr;
    return static_cast<FixedLengthFieldRecord*>(dallocGFixed(count * sizeof(FixedLengthFieldRecord)));
}

// After success only the returned pointer is valid, since the block may have moved. A count of 0
// returns null without freeing the array, which remains the caller's.
VLMR_EXPORT FixedLengthFieldRecord* ReAllocFixedLengthFieldInfo(FixedLengthFieldRecord* array, uint32_t count) {
    if (count == 0) return nullptr;
    void* block = array;
    if (dreallocGFixed(&block, count * static_cast<uint32_t>(sizeof(FixedLengthFieldRecord))) != 0) return nullptr;
    return static_cast<FixedLengthFieldRecord*>(block);
}

// For arrays from the two functions above, which share this allocator; the result is always 0.
VLMR_EXPORT int FreeFixedLengthFieldInfo(FixedLengthFieldRecord* array) {
    dfreeGFixed(array);
    return 0;
}
