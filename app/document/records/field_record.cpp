// Field records and the CALCTABLE section.
#include "field_record.h"

#include <cstring>
#include <vector>

#include "byte_order.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace docrecords {

namespace {

// Indexed by the value of SubRecordKind, so a new kind needs a larger array. A null entry means
// that no owner has installed a codec.
const SubRecordCodec* g_codecs[3] = {};

const SubRecordCodec* Codec(SubRecordKind kind) { return g_codecs[static_cast<int>(kind)]; }

SummaryViewMapper g_summaryViews = nullptr;
void* g_summaryViewsUser = nullptr;

// The file's 8 bytes, the view word as the installed mapper numbers it.
int WriteSummary(const void* definition) {
    // The view word is replaced in a copy, so the definition in memory keeps its own; the mapper
    // is handed the original.
    uint8_t stored[kSummarySize];
    std::memcpy(stored, definition, kSummarySize);
    if (g_summaryViews) bytes::Put16(stored, g_summaryViews(definition, g_summaryViewsUser));
    return DocWriteBytes(stored, kSummarySize);
}

struct SubRecord {
    SubRecordKind kind;
    void* FieldRecord::*slot;
    uint16_t bit;
};

// A typed text block starts with a two-byte number, and its text runs from byte 2 to a zero byte.
// The terminator is not counted.
uint32_t TypedTextLength(const void* typed) {
    return static_cast<uint32_t>(std::strlen(static_cast<const char*>(typed) + 2));
}

// An absent record takes no space. The missing flag is only ever raised here, so the caller can
// pass one flag through several calls and test it once at the end.
uint32_t CodecSize(SubRecordKind kind, const void* record, bool* missing) {
    if (!record) return 0;
    const SubRecordCodec* codec = Codec(kind);
    if (!codec) {
        *missing = true;
        return 0;
    }
    return codec->size(record);
}

int CodecWrite(SubRecordKind kind, const void* record) {
    const SubRecordCodec* codec = Codec(kind);
    return codec ? codec->write(record) : -2;
}

// The formula block read from a file as a block of the document's segment.
uint8_t* FormulaToSegment(uint8_t* read, uint16_t segment) {
    // The block's length comes from its own head: the head itself, the code and the extra part.
    const uint32_t size = kFormulaHeadSize + bytes::Get16(read + kFormulaCodeLengthAt) +
                          bytes::Get16(read + kFormulaExtraLengthAt);
    auto* block = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, size, segment));
    if (block) std::memcpy(block, read, size);
    // The block that was read is released even when the segment has no room, so the caller must
    // not touch it after this call, whatever the result.
    dfreeGFixed(read);
    return block;
}

// The entry is cleared first and the name copy stops one byte short, so a long name is cut but
// still ends in zero. The value is the field's index, which DocWriteCalcTableChanges later
// compares to find moved fields.
void KeepEntry(DocDirectoryEntry* entries, uint16_t i, const FieldRecord& f) {
    entries[i] = DocDirectoryEntry{};
    entries[i].recordId = f.recordId;
    entries[i].changeCount = f.changeCount;
    std::strncpy(entries[i].name, f.name, sizeof entries[i].name - 1);
    entries[i].value = i;
}

}  // namespace

// Only the pointer is kept, so the codec must live as long as fields are sized, written or read.
// Null takes a codec out again.
void FldSetSubRecordCodec(SubRecordKind kind, const SubRecordCodec* codec) {
    g_codecs[static_cast<int>(kind)] = codec;
}

void FldSetSummaryViewMapper(SummaryViewMapper mapper, void* user) {
    g_summaryViews = mapper;
    g_summaryViewsUser = user;
}

// Besides measuring, this rewrites the field's option bits and the two top flag bits from the
// pointers it holds. The mask 0xF4F1 clears exactly the six sub-record bits set below and keeps
// the rest, among them kFldTextNotStored.
uint32_t FldRecordSize(FieldRecord* f, FieldLayout layout) {
    uint16_t options = f->optionFlags & kFldSubRecordMask;
    if (f->formula) options |= kFldHasFormula;
    if (f->autoEnter) options |= kFldHasAutoEnter;
    if (f->validation) options |= kFldHasValidation;
    if (f->summaryDefinition) options |= kFldHasSummary;
    if (f->text && !(f->optionFlags & kFldTextNotStored)) options |= kFldHasText;
    if (f->typedText) options |= kFldHasTypedText;
    f->optionFlags = options;
    f->flags = (f->flags & ~(kFldHasOptionA | kFldHasOptionB)) | (f->optionRecordA ? kFldHasOptionA : 0) |
               (f->optionRecordB ? kFldHasOptionB : 0);

    bool missing = false;
    // The current layout has six words and the four-byte flags, 16 bytes in all; the previous one
    // lacks the position word and has 14. A number field adds a word for its decimals.
    uint32_t size = DocStringSize(f->name) + (layout == FieldLayout::kCurrent ? 16 : 14);
    if ((f->dataType & 0xFFFF) == kValueNumber) size += 2;
    if (f->formula) size += DocCountedBlockSize(f->formula);
    if (f->summaryDefinition) size += kSummarySize;
    size += CodecSize(SubRecordKind::kAutoEnter, f->autoEnter, &missing);
    size += CodecSize(SubRecordKind::kValidation, f->validation, &missing);
    // The 3 is the count word and the terminator: "abc" takes six bytes.
    if (options & kFldHasText) size += static_cast<uint32_t>(std::strlen(f->text)) + 3;
    if (f->typedText) size += TypedTextLength(f->typedText) + 6;
    if (f->optionRecordA || f->optionRecordB) {
        const SubRecordCodec* codec = Codec(SubRecordKind::kOptionRecords);
        if (!codec) missing = true;
        size += 4;
    }
    // Zero can serve as the refusal because a real record takes at least 14 bytes.
    return missing ? 0 : size;
}

// The size call comes first for its side effects: it refreshes the option bits written below and
// turns away a field whose sub-record has no codec before any byte goes out. The caller has
// already begun the record with that same size.
int FldWriteRecord(FieldRecord* f, uint16_t position, FieldLayout layout) {
    if (FldRecordSize(f, layout) == 0) return -2;
    const uint16_t type = static_cast<uint16_t>(f->dataType);
    int s = DocWriteU16(static_cast<uint16_t>(f->engineFieldNumber));
    if (s == 0 && layout == FieldLayout::kCurrent) s = DocWriteU16(position);
    if (s == 0) s = DocWriteU16(type);
    if (s == 0) s = DocWriteU16(static_cast<uint16_t>(f->width));
    // -1 and -2 go down as 0xFFFF and 0xFFFE.
    if (s == 0 && type == kValueNumber) s = DocWriteU16(static_cast<uint16_t>(f->decimals));
    if (s == 0) s = DocWriteU16(f->storageSize);
    if (s == 0) s = DocWriteU16(f->optionFlags);
    if (s == 0) s = DocWriteU32(f->flags);
    if (s == 0) s = DocWriteString(f->name);
    // Nothing between the sub-records says which one comes next, so the option bits and this fixed
    // order are all a reader has to go by.
    if (s == 0 && f->formula) s = DocWriteCountedBlock(f->formula);
    if (s == 0 && f->summaryDefinition) s = WriteSummary(f->summaryDefinition);
    if (s == 0 && f->autoEnter) s = CodecWrite(SubRecordKind::kAutoEnter, f->autoEnter);
    if (s == 0 && f->validation) s = CodecWrite(SubRecordKind::kValidation, f->validation);
    // The bit is tested and not the pointer, because a field marked kFldTextNotStored can hold a
    // text that must stay out of the file.
    if (s == 0 && (f->optionFlags & kFldHasText)) {
        // The count includes the terminator and must fit a word, so the longest text that can be
        // written has 65534 characters.
        const uint32_t n = static_cast<uint32_t>(std::strlen(f->text)) + 1;
        s = n > 0xFFFF ? -2 : DocWriteU16(static_cast<uint16_t>(n));
        if (s == 0) s = DocWriteBytes(f->text, n);
    }
    if (s == 0 && f->typedText) {
        const uint32_t n = TypedTextLength(f->typedText);
        s = DocWriteU16(static_cast<uint16_t>(n + 3));
        if (s == 0) s = DocWriteU16(bytes::Get16(static_cast<const uint8_t*>(f->typedText)));
        if (s == 0) s = DocWriteString(static_cast<const char*>(f->typedText) + 2);
    }
    // Both option records go through one codec call, which receives the field itself and not a
    // sub-record as the other codecs do.
    if (s == 0 && (f->optionRecordA || f->optionRecordB))
        s = CodecWrite(SubRecordKind::kOptionRecords, f);
    return s;
}

// Returns 0, 1 when the segment has no room, or another status for a failed or damaged read.
// Sub-records are attached to the field as they arrive, so after a failure the caller still has to
// free the field's contents, as DocReadCalcTable does.
int FldReadRecord(FieldRecord* f, uint16_t* position, uint16_t segment, uint32_t version) {
    uint16_t engineIndex = 0, type = 0, width = 0, decimals = 0, options = 0;
    uint16_t pos = 0;
    int s = DocReadU16(&engineIndex);
    // Older files have no such word here; reading it anyway would shift every field after it by
    // two bytes.
    if (s == 0 && version > kVersionFieldPosition) s = DocReadU16(&pos);
    if (s == 0) s = DocReadU16(&type);
    if (s == 0) s = DocReadU16(&width);
    if (s == 0 && type == kValueNumber) s = DocReadU16(&decimals);
    if (s == 0) s = DocReadU16(&f->storageSize);
    if (s == 0) s = DocReadU16(&options);
    if (s == 0 && version > kVersionFieldFlags) s = DocReadU32(&f->flags);
    if (s == 0) s = DocReadString(f->name, sizeof f->name);
    if (s != 0) return s;
    f->engineFieldNumber = engineIndex;
    f->dataType = type;
    f->width = width;
    // 0xFFFF and 0xFFFE stand for -1 (not fixed) and -2 (kept from the file).
    f->decimals = type != kValueNumber ? 0 : decimals >= 0xFFFE ? decimals - 0x10000 : decimals;
    // The top four bits of the stored word are dropped, so 0x1002 becomes 0x0002.
    options &= 0x0FFF;
    f->optionFlags = options;
    if (position) *position = pos;

    if (options & kFldHasFormula) {
        uint8_t* read = nullptr;
        s = DocReadExpression(&read);
        if (s != 0) return s;
        // Code that is not whole operations is damage: the formula scans and
        // the evaluator walk it.
        if (read && !exprCodeFits(read + kFormulaHeadSize, bytes::Get16(read + kFormulaCodeLengthAt))) {
            dfreeGFixed(read);
            return -1;
        }
        // FormulaToSegment has released the read block in either case, so nothing is left to free
        // when it fails.
        if (read && !(f->formula = FormulaToSegment(read, segment))) return 1;
    }
    if (options & kFldHasSummary) {
        auto* summary = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kSummarySize, segment));
        if (!summary) return 1;
        // Attached before it is filled, so that a failed read leaves the block with the field and
        // it is freed along with it.
        f->summaryDefinition = summary;
        uint32_t n = kSummarySize;
        s = DocReadBytes(summary, &n);
        if (s == 0 && n != kSummarySize) s = -1;
        if (s != 0) return s;
    }
    if (options & kFldHasAutoEnter) {
        const SubRecordCodec* codec = Codec(SubRecordKind::kAutoEnter);
        if (!codec) return -1;  // its length is known only to its owner
        s = codec->read(&f->autoEnter, segment, version);
        if (s != 0) return s;
    }
    if (options & kFldHasTypedText) {
        uint16_t length = 0, number = 0;
        s = DocReadU16(&length);
        if (s == 0) s = DocReadU16(&number);
        if (s != 0) return s;
        // The stored length is three more than the text, so five characters give a length of 8 and
        // a buffer of 9 bytes. The unsigned 1 keeps a length of 0xFFFF from wrapping to zero.
        std::vector<char> text(length + 1u, 0);
        s = DocReadString(text.data(), static_cast<uint32_t>(text.size()));
        if (s != 0) return s;
        f->typedText = schema::DocNewNumberedString(number, text.data(), segment);
        if (!f->typedText) return 1;
    }
    return 0;
}

// The section is opened even when there are no calculated fields, so it exists but gets no
// records. When entries is given it needs room for fieldCount items, because each is stored at its
// field's index.
int DocWriteCalcTable(DocumentRecord* doc, DocDirectoryEntry* entries) {
    TableRecord* calc = doc ? doc->calcTable : nullptr;
    int s = DocOpenSectionStorage("CALCTABLE");
    if (s != 0 || !calc || !calc->fields) return s;
    for (uint16_t i = 0; s == 0 && i < calc->fieldCount; ++i) {
        FieldRecord* f = &calc->fields[i];
        uint32_t id = 0;
        s = DocAddNamedDirEntry(&id, static_cast<uint16_t>(i + 1), f->name, i);
        const uint32_t size = s == 0 ? FldRecordSize(f, FieldLayout::kCurrent) : 0;
        if (s == 0 && size == 0) s = -2;
        if (s == 0) s = DocBeginRecord(size, docfile::kRecCalcField);
        if (s == 0) s = FldWriteRecord(f, i, FieldLayout::kCurrent);
        // The field takes its new id and loses its change marks only once its record is written,
        // so a field that failed still counts as changed.
        if (s == 0) {
            f->recordId = id;
            f->changeCount = 0;
            f->changedFlags = 0;
        }
        if (s == 0 && entries) KeepEntry(entries, i, *f);
    }
    return s;
}

// Works in two passes: stored records that no field claims by id are deleted, then each field is
// skipped, rewritten or added. The directory is copied before the first deletion, and the second
// pass uses that copy to see where each field stood.
int DocWriteCalcTableChanges(DocumentRecord* doc, DocDirectoryEntry* entries) {
    TableRecord* calc = doc ? doc->calcTable : nullptr;
    int s = DocOpenSectionStorage("CALCTABLE");
    if (s != 0 || !calc) return s;
    // Without a field array the count is zero, so every stored record is deleted below.
    const uint16_t count = calc->fields ? calc->fieldCount : 0;
    // Records of fields that are gone.
    uint16_t stored = 0;
    DocDirectoryEntry* directory = nullptr;
    s = DocReadCurrentDirectory(&stored, &directory, nullptr);
    // After a failed directory read the copy stays empty, so nothing is deleted on the strength of
    // a partial list.
    std::vector<DocDirectoryEntry> kept(directory, directory + (s == 0 ? stored : 0));
    delete[] directory;
    for (const DocDirectoryEntry& e : kept) {
        bool held = false;
        for (uint16_t i = 0; i < count && !held; ++i) held = calc->fields[i].recordId == e.recordId;
        if (!held && s == 0) s = DocDeleteRecord(e.recordId);
    }
    for (uint16_t i = 0; s == 0 && i < count; ++i) {
        FieldRecord* f = &calc->fields[i];
        // A field that moved is written again too: its record holds its position.
        bool moved = false;
        // If the first of three fields is removed, the second had value 1 and now has index 0, so
        // it is rewritten although its own content did not change. A field without a stored entry
        // does not count as moved.
        for (const DocDirectoryEntry& e : kept)
            if (e.recordId == f->recordId) moved = e.value != i;
        const bool changed = (f->changedFlags & 0x01) || moved;
        if (f->recordId && !changed) {
            if (entries) KeepEntry(entries, i, *f);
            continue;
        }
        // An id of zero means that the field has no record yet. It gets a new entry and a change
        // count of 0, while a rewritten record keeps its id and takes the count DocRewriteRecord
        // reports.
        uint32_t id = f->recordId, changes = 0;
        if (id) s = DocRewriteRecord(id, &changes);
        else s = DocAddNamedDirEntry(&id, 1, f->name, i);
        const uint32_t size = s == 0 ? FldRecordSize(f, FieldLayout::kCurrent) : 0;
        if (s == 0 && size == 0) s = -2;
        if (s == 0) s = DocBeginRecord(size, docfile::kRecCalcField);
        if (s == 0) s = FldWriteRecord(f, i, FieldLayout::kCurrent);
        if (s == 0) {
            f->recordId = id;
            f->changeCount = changes;
            f->changedFlags = 0;
            if (entries) KeepEntry(entries, i, *f);
        }
    }
    return s;
}

// The new fields are built completely before the old ones are given up, so any failure leaves the
// calculated table as it was. An empty section also leaves it unchanged and returns the
// directory's status.
int DocReadCalcTable(DocumentRecord* doc, uint32_t version) {
    TableRecord* calc = doc ? doc->calcTable : nullptr;
    if (!calc) return -1;
    uint16_t count = 0;
    DocDirectoryEntry* directory = nullptr;
    int s = DocReadSectionDirectory("CALCTABLE", &count, &directory);
    if (s != 0 || count == 0) {
        delete[] directory;
        return s;
    }
    // Read in directory order, then placed by position word.
    auto* read = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * count));
    std::vector<uint16_t> positions(count, 0);
    if (!read) {
        delete[] directory;
        return 1;
    }
    uint16_t done = 0;
    // The increment runs before the status is tested again, so done also covers the record that
    // failed and the cleanup below frees what it had read.
    for (; s == 0 && done < count; ++done) {
        s = DocOpenRecordStream(directory[done].recordId);
        uint32_t length = 0;
        uint16_t type = 0;
        if (s == 0) s = DocReadRecordHeader(&length, &type);
        if (s == 0 && type != docfile::kRecCalcField) s = -1;
        // Files without position words keep the directory order.
        positions[done] = done;
        uint16_t position = 0;
        if (s == 0) s = FldReadRecord(&read[done], &position, doc->segment, version);
        if (s == 0) {
            // The record does not hold its own id or change count; both come from its directory
            // entry.
            read[done].recordId = directory[done].recordId;
            read[done].changeCount = directory[done].changeCount;
        }
        if (s == 0 && version > kVersionFieldPosition) positions[done] = position;
        if (s == 0) s = DocCheckRecordComplete();
    }
    delete[] directory;
    // With three records, positions 2, 0, 0 fail on the repeat and 0, 3, 1 on the range. When all
    // pass, every index below count is used exactly once, so the placed array has no gaps.
    std::vector<bool> taken(count, false);
    for (uint16_t i = 0; s == 0 && i < count; ++i) {
        if (positions[i] >= count || taken[positions[i]]) s = -1;
        else taken[positions[i]] = true;
    }
    if (s != 0) {
        for (uint16_t i = 0; i < done; ++i) schema::FldFreeContents(&read[i]);
        dfreeGFixed(read);
        return s;
    }
    auto* fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * count));
    if (!fields) {
        for (uint16_t i = 0; i < count; ++i) schema::FldFreeContents(&read[i]);
        dfreeGFixed(read);
        return 1;
    }
    // The copies take over the pointers to the sub-records, so only the array itself is released
    // next; freeing the contents too would destroy the fields just placed.
    for (uint16_t i = 0; i < count; ++i) fields[positions[i]] = read[i];
    dfreeGFixed(read);
    // From here on nothing can fail, so the old fields can go.
    for (uint16_t i = 0; calc->fields && i < calc->fieldCount; ++i) schema::FldFreeContents(&calc->fields[i]);
    dfreeGFixed(calc->fields);
    calc->fields = fields;
    calc->fieldCount = count;
    return 0;
}

}  // namespace docrecords
