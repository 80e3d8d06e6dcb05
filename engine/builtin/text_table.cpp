/*
 * Buffers the bytes of one text file and converts record values to text and back. OpenForReading
 * or CreateNew supplies the file, after which NextChar pulls bytes and refills the buffer, while
 * Put gathers bytes and writes whole buffers. Both directions share the buffer and the used
 * counter but give the counter a different meaning, so one stream must not mix them without a seek
 * or a flush between. The tail that Put leaves behind stays in memory until later output fills the
 * buffer or FlushWrites runs.
 */
#include "text_table.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "../core/record_buffer_layout.h"
#include "platform/win_error.h"
#include "platform/win_files.h"
#include "platform/win_text.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace qengine::text {
namespace {

// Serves both opening and creating. A system error without its own case ends as kOpenFailed, for
// example ERROR_FILE_EXISTS when CreateNew meets an existing file.
int MapOpenError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return kEngineNotFound;
        case ERROR_TOO_MANY_OPEN_FILES: return kEngineTooManyOpenFiles;
        case ERROR_ACCESS_DENIED: case ERROR_NETWORK_ACCESS_DENIED: return kEngineAccessDenied;
        case ERROR_SHARING_VIOLATION: return kEngineSharingViolation;
        default: return kOpenFailed;
    }
}

// A write that succeeds but stores fewer bytes than asked counts as a failure too.
bool WriteAll(HANDLE file, const void* bytes, uint32_t count) {
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

}  // namespace

TextTableHandle* NewHandle(uint32_t typeCode, const char* name) {
    // No constructor runs on this block, so the null file, empty buffer and cleared flags all rest
    // on the allocation being zeroed.
    auto* t = static_cast<TextTableHandle*>(dallocGFixed(sizeof(TextTableHandle)));
    if (!t) return nullptr;
    for (uint32_t size = kBufferSize; size >= kSmallestBuffer; size /= 2) {
        t->stream.buffer = static_cast<uint8_t*>(dallocGFixed(size));
        if (t->stream.buffer) {
            t->stream.size = size;
            break;
        }
    }
    if (!t->stream.buffer) {
        dfreeGFixed(t);
        return nullptr;
    }
    t->typeCode = typeCode;
    // A long name is cut; the last byte is never written and stays zero as the terminator.
    std::strncpy(t->head.tableName, name, sizeof t->head.tableName - 1);
    return t;
}

// Bytes still waiting in a writing stream are dropped here, so FlushWrites has to come first when
// they matter.
void FreeHandle(TextTableHandle* t) {
    if (!t) return;
    if (t->stream.file) CloseHandle(t->stream.file);
    dfreeGFixed(t->stream.buffer);
    dfreeGFixed(t->head.fields);
    dfreeGFixed(t);
}

int OpenForReading(const char* name, HANDLE* file) {
    *file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*file == INVALID_HANDLE_VALUE) {
        *file = nullptr;
        return MapOpenError(GetLastError());
    }
    return 0;
}

int CreateNew(const char* name, HANDLE* file) {
    SetErrorMode(SEM_FAILCRITICALERRORS);
    *file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Taken before the error mode is reset, because a later system call may overwrite the last
    // error.
    const DWORD error = GetLastError();
    SetErrorMode(0);
    if (*file == INVALID_HANDLE_VALUE) {
        *file = nullptr;
        return MapOpenError(error);
    }
    return 0;
}

void DeleteQuietly(const char* name) {
    SetErrorMode(SEM_FAILCRITICALERRORS);
    DeleteFileA(name);
    SetErrorMode(0);
}

// Hands out buffered bytes and refills the buffer once used reaches filled. A short read gets an
// end mark appended and a failed read becomes a lone end mark, so callers have one kind of end to
// test for. With 10 bytes left in the file, a 4096-byte read sets filled to 11, and the eleventh
// byte is the mark.
uint8_t NextChar(TextStream& s) {
    if (s.endSeen) return kEndMark;  // nothing follows the end mark, also one inside the file
    if (s.used < s.filled) {
        const uint8_t c = s.buffer[s.used++];
        if (c == kEndMark) s.endSeen = true;
        return c;
    }
    // Has to happen before nextOffset moves on, or Position would be wrong by one buffer.
    s.bufferOffset = s.nextOffset;
    DWORD got = 0;
    if (!ReadFile(s.file, s.buffer, s.size, &got, nullptr)) {
        s.buffer[0] = kEndMark;
        s.filled = 1;
    } else {
        s.nextOffset += got;
        s.filled = got;
        // A full read has no room for the mark and needs none: at the end of the file the next
        // read gets 0 bytes and supplies it.
        if (got < s.size) s.buffer[s.filled++] = kEndMark;
    }
    s.used = 1;
    if (s.buffer[0] == kEndMark) s.endSeen = true;
    return s.buffer[0];
}

bool SeekForReading(TextStream& s, uint32_t offset) {
    // With both counters equal the next NextChar has to read from the file, so no byte from the
    // old position is handed out.
    s.used = s.filled = 0;
    s.endSeen = false;
    s.bufferOffset = s.nextOffset = offset;
    return SetFilePointer(s.file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == offset;
}

void SkipLineFeed(TextStream& s) {
    if (NextChar(s) != '\n') {
        UnreadChar(s);
        s.endSeen = false;  // an end mark given back is met again
    }
}

int Put(TextStream& s, const char* bytes, uint32_t count) {
    // With 4000 of 4096 bytes used, a call with 200 bytes copies 96, writes the full buffer and
    // keeps the other 104. A successful call therefore leaves used below size, and the next one
    // has room to copy into.
    while (count > 0) {
        const uint32_t n = std::min(count, s.size - s.used);
        std::memcpy(s.buffer + s.used, bytes, n);
        s.used += n;
        bytes += n;
        count -= n;
        if (s.used == s.size) {
            if (!WriteAll(s.file, s.buffer, s.size)) return kWriteFailed;
            s.used = 0;
        }
    }
    return 0;
}

int PutSpaces(TextStream& s, uint32_t count) {
    static const std::string spaces(512, ' ');
    while (count > 0) {
        const uint32_t n = std::min<uint32_t>(count, 512);
        if (const int r = Put(s, spaces.data(), n)) return r;
        count -= n;
    }
    return 0;
}

int FlushWrites(TextStream& s) {
    if (s.used == 0) return 0;
    const bool ok = WriteAll(s.file, s.buffer, s.used);
    // The buffer is emptied even when the write failed, so the same bytes are not written again
    // later.
    s.used = 0;
    return ok ? 0 : kWriteFailed;
}

int PutDirect(TextStream& s, const char* bytes, uint32_t count) {
    // Flushing first keeps the bytes in the file in the order of the calls.
    if (const int r = FlushWrites(s)) return r;
    return count == 0 || WriteAll(s.file, bytes, count) ? 0 : kWriteFailed;
}

FieldDescriptor* NewFields(uint32_t count) {
    // A count of zero still allocates one descriptor, so a null result means that memory is short.
    return static_cast<FieldDescriptor*>(dallocGFixed(std::max<uint32_t>(count, 1) * sizeof(FieldDescriptor)));
}

void UpdateRecordSize(TextTableHandle* t) {
    t->head.recordIdSize = 0;
    t->head.recordSize = DataBuffRecSize(&t->head);
}

int StoreTextValue(const TextTableHandle* t, const FieldDescriptor& f, std::string text, RecordBuffer* record,
                   uint32_t capacity) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Trailing spaces are gone by now, so a field of blanks alone counts as absent, and that is
    // not an error.
    if (text.empty()) return 0;
    const ConversionTarget target{f.valueType, f.declaredLength, f.decimals};
    std::vector<char> value(std::max<uint32_t>(258, XFieldSize(&f) + 1));
    int error = 0;
    ConvertVal(kValueText, 0, text.c_str(), &target, &error, value.data());
    if (error) return 0;  // text the field's type cannot take reads as no value
    if (t->oem && f.valueType == kValueText) {
        const size_t n = strnlen(value.data(), value.size());
        OemToCharBuffA(value.data(), value.data(), static_cast<DWORD>(n));
    }
    if (DataBuffSetValue(&f, record, capacity, value.data()) != 0) return kRecordSpace;
    return 0;
}

bool ValueAsText(const TextTableHandle* t, const FieldDescriptor& f, RecordBuffer* record, uint32_t length,
                 std::string* out, bool* isText) {
    out->clear();
    *isText = f.valueType == kValueText;
    const void* value = DataBuffGetValuePtr(&f, record);
    if (!value) return false;
    const ConversionTarget target{kValueText, length, 0};
    std::vector<char> text(length + 2, '\0');
    int error = 0;
    ConvertVal(f.valueType, 0, value, &target, &error, text.data());
    if (error) return false;
    // The length is capped again here, since the converted text may fill its buffer without a
    // terminator in the first length bytes.
    out->assign(text.data(), strnlen(text.data(), length));
    if (t->oem && *isText) AnsiToOem(*out);
    return true;
}

bool MemoTextOf(const FieldDescriptor& f, RecordBuffer* record, std::string* out) {
    out->clear();
    const auto* b = reinterpret_cast<const uint8_t*>(record);
    const uint32_t offset = ValueOffset(b, f.valueSlot);
    const uint32_t used = BufferUsed(b);
    // Offset 0 means no value, and an offset at or past the used part points outside the record's
    // data. The search for the terminator below is bounded by the same limit.
    if (offset == 0 || offset >= used) return false;
    const char* text = reinterpret_cast<const char*>(b + offset);
    out->assign(text, strnlen(text, used - offset));
    return true;
}

void OemToAnsi(std::string& text) {
    if (!text.empty()) OemToCharBuffA(text.data(), text.data(), static_cast<DWORD>(text.size()));
}

void AnsiToOem(std::string& text) {
    if (!text.empty()) CharToOemBuffA(text.data(), text.data(), static_cast<DWORD>(text.size()));
}

void Utf8ToAnsi(std::string& text) {
    if (text.empty()) return;
    const int n = static_cast<int>(text.size());
    // One wide character per input byte is enough, because UTF-8 never yields more UTF-16 units
    // than it has bytes.
    std::vector<WCHAR> wide(text.size());
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), n, wide.data(), n);
    if (count <= 0) {
        // When nothing can be converted the text keeps its length but becomes all question marks.
        text.assign(text.size(), '?');
        return;
    }
    std::string out(static_cast<size_t>(count), '\0');
    const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), count, out.data(), count, "?",
                                            nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    text = std::move(out);
}

}  // namespace qengine::text
