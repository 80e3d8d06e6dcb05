// Delimited text tables: one record per line, fields divided by a separator
// character and optionally enclosed in double quotes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "../core/engine_internal.h"
#include "../core/record_buffer_layout.h"
#include "platform/win_files.h"
#include "platform/win_resources.h"
#include "QENGRS_ids.h"
#include "text_slots.h"
#include "text_table.h"
#include "vlmrexpr.h"

namespace qengine::text {
namespace {

constexpr uint32_t kKeptCharacters = 256;   // characters of a field kept for its value
constexpr uint32_t kUtf8BytesPerCharacter = 4;
constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr uint32_t kLongestField = 255;
constexpr uint32_t kNameLength = 32;

struct DelimitedOptions {
    char separator;
    bool oem;
    bool namesLine;
};

DelimitedOptions OptionsOf(const SlotWord* block) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(block);
    return {static_cast<char>(bytes[0]), bytes::Get32(bytes + 1) != 0, bytes::Get32(bytes + 5) != 0};
}

void ReportSuccess(SlotWord* block) {
    block[0] = 0;
    block[1] = kTypeCodeDelimitedText;
}

// One field as the reader met it.
struct FieldText {
    std::string text;      // at most the kept characters
    uint32_t length = 0;   // characters of the field, kept or not
    bool more = false;     // ended at the separator: more fields follow on the line
    bool atEnd = false;    // ended at the end of the data
};

bool IsBlank(uint8_t c, char separator) {
    return (c == ' ' && separator != ' ') || (c == '\t' && separator != '\t');
}

// Reads one field. A quoted part runs to the next lone double quote (two
// stand for one) and may hold separators and line ends; what follows it up to
// the separator or line end is taken unquoted, and only unquoted characters
// lose their trailing blanks.
void ReadField(TextStream& s, char separator, uint32_t keep, FieldText* f) {
    f->text.clear();
    f->length = 0;
    f->more = f->atEnd = false;
    auto take = [&](uint8_t c) {
        if (f->length < keep) f->text.push_back(static_cast<char>(c));
        ++f->length;
    };
    uint8_t c = NextChar(s);
    while (IsBlank(c, separator)) c = NextChar(s);
    size_t quotedKept = 0;
    uint32_t quotedLength = 0;
    if (c == '"') {
        for (;;) {
            c = NextChar(s);
            if (c == kEndMark) break;
            if (c == '"') {
                c = NextChar(s);
                if (c != '"') break;
            }
            take(c);
        }
        quotedKept = f->text.size();
        quotedLength = f->length;
    }
    while (c != static_cast<uint8_t>(separator) && c != '\r' && c != '\n' && c != kEndMark) {
        take(c);
        c = NextChar(s);
    }
    while (f->text.size() > quotedKept && (f->text.back() == ' ' || f->text.back() == '\t')) f->text.pop_back();
    if (keep > 0 && f->length <= keep) f->length = std::max<uint32_t>(quotedLength, static_cast<uint32_t>(f->text.size()));
    if (c == static_cast<uint8_t>(separator) && c != kEndMark) f->more = true;
    else if (c == '\r') SkipLineFeed(s);
    else if (c == kEndMark) f->atEnd = true;
}

bool IsEmptyField(const FieldText& f) { return f.length == 0; }

std::string Truncated(const std::string& s, size_t n) { return s.substr(0, std::min(s.size(), n)); }

// The names line: the first non-empty field of the file and the non-empty
// fields after it on its line, up to the first empty one. Columns count the
// fields of the line from 0.
int ReadNames(TextTableHandle* t, std::vector<std::string>* names, std::vector<uint32_t>* columns) {
    TextStream& s = t->stream;
    FieldText f;
    uint32_t position = 0;
    for (;;) {
        ReadField(s, t->separator, kKeptCharacters, &f);
        if (!IsEmptyField(f)) break;
        if (f.atEnd) return kNoField;
        position = f.more ? position + 1 : 0;
    }
    for (;;) {
        if (t->utf8) Utf8ToAnsi(f.text);
        names->push_back(Truncated(f.text, kNameLength));
        columns->push_back(position);
        if (!f.more) break;
        ++position;
        ReadField(s, t->separator, kKeptCharacters, &f);
        if (IsEmptyField(f)) break;
    }
    while (f.more) ReadField(s, t->separator, 0, &f);  // the rest of the names line
    t->firstDataOffset = Position(s);
    return 0;
}

// The widths of the fields by their position in the line, from every line of
// the data: 10 more than the longest value, at most 255.
std::vector<uint32_t> ScanWidths(TextTableHandle* t) {
    TextStream& s = t->stream;
    std::vector<uint32_t> widths;
    FieldText f;
    uint32_t position = 0;
    for (;;) {
        ReadField(s, t->separator, kKeptCharacters, &f);
        if (f.more || !IsEmptyField(f)) {
            if (widths.size() <= position) widths.resize(position + 1, kWidthSlack);
            widths[position] = std::max(widths[position], std::min(f.length + kWidthSlack, kLongestField));
        }
        if (f.more) {
            ++position;
            continue;
        }
        if (f.atEnd) break;
        position = 0;
    }
    return widths;
}

std::string DefaultName(uint32_t i) {
    char prefix[27] = "Field";
    if (Engine().languageLibrary) {
        // Loaded straight into the prefix: a longer text is cut to fit.
        char loaded[sizeof prefix] = {};
        if (LoadStringA(Engine().languageLibrary, IDS_TEXT_FIELD_NAME, loaded, sizeof loaded) > 0)
            std::memcpy(prefix, loaded, sizeof prefix);
    }
    return std::string(prefix) + std::to_string(i + 1);
}

int DescribeFields(TextTableHandle* t) {
    std::vector<std::string> names;
    std::vector<uint32_t> columns;
    if (t->namesLine) {
        if (const int r = ReadNames(t, &names, &columns)) return r;
    }
    const std::vector<uint32_t> widths = ScanWidths(t);
    if (!t->namesLine) {
        for (uint32_t i = 0; i < widths.size(); ++i) {
            names.push_back(DefaultName(i));
            columns.push_back(i);
        }
    }
    if (names.empty()) return kNoField;
    FieldDescriptor* fields = NewFields(static_cast<uint32_t>(names.size()));
    if (!fields) return kEngineOutOfMemory;
    for (uint32_t i = 0; i < names.size(); ++i) {
        FieldDescriptor& d = fields[i];
        d.valueType = kValueText;
        d.declaredLength = columns[i] < widths.size() ? widths[columns[i]] : kWidthSlack;
        d.decimals = 0;
        std::snprintf(d.name, sizeof d.name, "%s", names[i].c_str());
        d.nativePosition = columns[i];
        d.valueSlot = i;
    }
    t->head.fields = fields;
    t->head.fieldCount = static_cast<uint32_t>(names.size());
    UpdateRecordSize(t);
    return 0;
}

std::string QuotedValue(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

int WriteNamesLine(TextTableHandle* t) {
    std::string line;
    for (uint32_t i = 0; i < t->head.fieldCount; ++i) {
        std::string name = t->head.fields[i].name;
        if (t->oem) AnsiToOem(name);
        line += QuotedValue(name);
        if (i + 1 < t->head.fieldCount) line += t->separator;
    }
    line += "\r\n";
    t->written = true;
    return Put(t->stream, line);
}


// Bytes of a field kept to make its value: a UTF-8 character takes up to four.
uint32_t KeptBytes(const TextTableHandle* t) {
    return t->utf8 ? kKeptCharacters * kUtf8BytesPerCharacter : kKeptCharacters;
}

// A file that begins with the UTF-8 byte-order mark is UTF-8 text (whatever
// the OEM option says); its data starts after the mark.
uint32_t SkipByteOrderMark(TextTableHandle* t) {
    TextStream& s = t->stream;
    SeekForReading(s, 0);
    for (uint8_t expected : kByteOrderMark) {
        if (NextChar(s) != expected) return 0;
    }
    t->utf8 = true;
    t->oem = false;
    return sizeof kByteOrderMark;
}

// Reads the records of one call: as many as wanted, while the space holds a
// whole record and the data has not ended.
int ReadRecords(TextTableHandle* t, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    TextStream& s = t->stream;
    const uint32_t n = t->head.fieldCount;
    const int32_t wanted = *count;
    int32_t delivered = 0;
    auto* out = reinterpret_cast<uint8_t*>(buffers);
    uint64_t left = static_cast<uint64_t>(space);
    FieldText f;
    while (delivered < wanted && !s.endSeen && left >= t->head.recordSize) {
        auto* record = reinterpret_cast<RecordBuffer*>(out);
        DataBuffInit(n, 0, record);
        uint32_t position = 0, next = 0;
        bool first = true, stop = false;
        for (;;) {
            const FieldDescriptor* field = next < n ? &t->head.fields[next] : nullptr;
            const bool here = field && field->nativePosition == position;
            const bool memo = here && field->valueType == kValueMemo;
            const uint32_t offset = Position(s);
            ReadField(s, t->separator, here && !memo ? KeptBytes(t) : 0, &f);
            if (first && IsEmptyField(f) && !f.more && f.atEnd) {
                stop = true;
                break;
            }
            first = false;
            if (here) {
                if (memo && !IsEmptyField(f)) {
                    uint8_t word[4];
                    bytes::Put32(word, offset);
                    if (DataBuffSetValue(field, record, static_cast<uint32_t>(left), word) != 0) return kRecordSpace;
                } else if (!memo && !IsEmptyField(f)) {
                    if (t->utf8) {
                        Utf8ToAnsi(f.text);
                        if (f.text.size() > kKeptCharacters) f.text.resize(kKeptCharacters);
                    }
                    if (const int r = StoreTextValue(t, *field, f.text, record, static_cast<uint32_t>(left))) return r;
                }
                ++next;
            }
            if (!f.more) break;
            ++position;
        }
        if (stop) break;
        const uint32_t used = BufferUsed(out);
        out += used;
        left -= used;
        ++delivered;
    }
    *count = delivered;
    return 0;
}

}  // namespace

int DelimitedOpen(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE) {
    if (!name || !handleVar || !block) return kEngineBadArgument;
    const DelimitedOptions options = OptionsOf(block);
    TextTableHandle* t = NewHandle(kTypeCodeDelimitedText, name);
    if (!t) return kEngineOutOfMemory;
    int r = OpenForReading(name, &t->stream.file);
    if (r == 0) {
        t->separator = options.separator;
        t->oem = options.oem;
        t->namesLine = options.namesLine;
        t->appendAtEnd = true;
        t->memoAllowed = true;
        t->firstDataOffset = SkipByteOrderMark(t);
        SeekForReading(t->stream, t->firstDataOffset);
        r = DescribeFields(t);
    }
    if (r == 0 && !SeekForReading(t->stream, t->firstDataOffset)) r = kReadFailed;
    if (r != 0) {
        FreeHandle(t);
        return r;
    }
    ReportSuccess(block);
    *handleVar = &t->head;
    return 0;
}

int DelimitedCreate(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields,
                    TableHandle** handleVar, SlotWord* block, HMODULE) {
    if (!name || !handleVar || !block || fieldCount < 0 || (fieldCount > 0 && !fields)) return kEngineBadArgument;
    const uint32_t n = static_cast<uint32_t>(fieldCount);
    // Refused types are found before the file exists, so that nothing is left behind.
    for (uint32_t i = 0; i < n; ++i)
        if (fields[i].valueType > kValueBoolean) return kTypeRefused;
    const DelimitedOptions options = OptionsOf(block);
    TextTableHandle* t = NewHandle(kTypeCodeDelimitedText, name);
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
    t->separator = options.separator;
    t->oem = options.oem;
    t->namesLine = options.namesLine;
    t->forWriting = true;
    t->head.fieldCount = n;
    for (uint32_t i = 0; i < n; ++i) {
        t->head.fields[i] = fields[i];
        t->head.fields[i].nativePosition = i;
        t->head.fields[i].valueSlot = i;
    }
    if (t->namesLine && WriteNamesLine(t) != 0) {
        FreeHandle(t);
        DeleteQuietly(name);
        return kWriteFailed;
    }
    UpdateRecordSize(t);
    ReportSuccess(block);
    *handleVar = &t->head;
    return 0;
}

int DelimitedReadFirst(TableHandle* h, SlotWord, int32_t* count, SlotWord space, RecordBuffer* buffers) {
    TextTableHandle* t = AsText(h);
    if (!t || !count) return kEngineBadArgument;
    if (t->forWriting) return kEngineNotSupported;
    if (!SeekForReading(t->stream, t->firstDataOffset)) return kReadFailed;
    return ReadRecords(t, count, space, buffers);
}

int DelimitedReadNext(TableHandle* h, SlotWord, const void*, const uint32_t*, int32_t* count, SlotWord space,
                      RecordBuffer* buffers) {
    TextTableHandle* t = AsText(h);
    if (!t || !count) return kEngineBadArgument;
    if (t->forWriting) return kEngineNotSupported;
    return ReadRecords(t, count, space, buffers);
}

int DelimitedInsert(TableHandle* h, RecordBuffer* record, SlotWord) {
    TextTableHandle* t = AsText(h);
    if (!t || !record) return kEngineBadArgument;
    // An opened file is open for reading only: say so now rather than lose
    // the record at close.
    if (!t->forWriting) return kWriteFailed;
    t->written = true;
    std::string line, text;
    for (uint32_t i = 0; i < t->head.fieldCount; ++i) {
        const FieldDescriptor& f = t->head.fields[i];
        bool isText = false;
        if (f.valueType == kValueMemo) {
            if (MemoTextOf(f, record, &text)) line += QuotedValue(text);
        } else if (ValueAsText(t, f, record, kLongestField, &text, &isText)) {
            line += isText ? QuotedValue(text) : text;
        }
        if (i + 1 < t->head.fieldCount) line += t->separator;
    }
    line += "\r\n";
    return Put(t->stream, line);
}

int DelimitedReadMemo(TableHandle* h, SlotWord, SlotWord, const uint8_t* reference, uint32_t* capacity, char* buffer,
                      uint32_t* needed, SlotWord) {
    TextTableHandle* t = AsText(h);
    if (!t || !reference || !capacity || !needed) return kEngineBadArgument;
    if (reference[0] & 0x80) {
        *capacity = 0;
        *needed = 0;
        return 0;
    }
    // The memo is read through a scratch stream of its own; the table's
    // stream and file position are left as they were.
    uint8_t scratch[kMemoScratch];
    TextStream memo;
    memo.file = t->stream.file;
    memo.buffer = scratch;
    memo.size = sizeof scratch;
    if (!SeekForReading(memo, bytes::Get32(reference + 1))) return kReadFailed;
    std::string text;
    uint8_t c = NextChar(memo);
    if (c == '"') {
        for (;;) {
            c = NextChar(memo);
            if (c == kEndMark) break;
            if (c == '"') {
                c = NextChar(memo);
                if (c != '"') break;
            }
            text += static_cast<char>(c);
        }
    }
    while (c != static_cast<uint8_t>(t->separator) && c != '\r' && c != '\n' && c != kEndMark) {
        text += static_cast<char>(c);
        c = NextChar(memo);
    }
    SetFilePointer(t->stream.file, static_cast<LONG>(t->stream.nextOffset), nullptr, FILE_BEGIN);
    if (t->utf8) Utf8ToAnsi(text);
    else if (t->oem) OemToAnsi(text);
    const uint32_t count = static_cast<uint32_t>(text.size()) + 1;
    if (!buffer || *capacity < count) {
        *capacity = 0;
    } else {
        std::memcpy(buffer, text.c_str(), count);
        *capacity = count;
    }
    *needed = count;
    return 0;
}

}  // namespace qengine::text
