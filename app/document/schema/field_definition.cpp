// Reading a field definition of a table record.
#include "field_definition.h"

#include <cstring>
#include <vector>

#include "auto_enter.h"
#include "byte_order.h"
#include "doc_file.h"
#include "formula_block.h"
#include "qengine.h"
#include "schema.h"
#include "validation.h"

namespace schema {
namespace {

// Reads one field definition from the document stream into a field record and into blocks
// allocated in the document's segment. DocReadTableSubRecord drives it: ReadHead fills the fixed
// part in the form the file version calls for, and the option flags and field flags then decide
// which optional parts follow. The reads share one stream position, so leaving out or reordering a
// part would make the later ones start at the wrong bytes. The first nonzero status stops the
// reading and is passed up.
constexpr uint32_t kOldBlockSize = 45;

// The two top codes become negative: 0xFFFF gives -1 and 0xFFFE gives -2, while a stored 2 stays
// 2. DisplayWidth and FldDescriptor test for a value below zero before they use it as a count.
int32_t Decimals(uint16_t stored) {
    if (stored == 0xFFFF) return -1;
    if (stored == 0xFFFE) return -2;
    return stored;
}


// The length is checked before a byte goes into the buffer, which must hold kFieldNameMax + 1
// bytes. Clearing all of it first leaves a terminator even after a name of full length.
int ReadName(char* name) {
    uint16_t length = 0;
    if (int s = DocReadU16(&length)) return s;
    if (length > kFieldNameMax) return kDocReadError;
    std::memset(name, 0, kFieldNameMax + 1);
    return DocReadAll(name, length);
}

int ReadHead(FieldRecord* f, uint32_t version) {
    uint16_t w = 0;
    if (version > kVersionOldFieldBlock) {
        if (int s = DocReadU16(&w)) return s;
        f->engineFieldNumber = w;
        // This word is read only to step over it; the next read overwrites w.
        if (version > kVersionPositionWord)
            if (int s = DocReadU16(&w)) return s;
        if (int s = DocReadU16(&w)) return s;
        f->dataType = w;
        if (int s = DocReadU16(&w)) return s;
        f->width = w;
        // Only type 0, the number type, has a decimals word in this form. For other types
        // f->decimals keeps the value it came in with.
        if (f->dataType == 0) {
            if (int s = DocReadU16(&w)) return s;
            f->decimals = Decimals(w);
        }
        if (int s = DocReadU16(&f->storageSize)) return s;
        if (int s = DocReadU16(&f->optionFlags)) return s;
        if (version > kVersionFieldFlags)
            if (int s = DocReadU32(&f->flags)) return s;
        return ReadName(f->name);
    }
    // {u16 engine field, u16 width, u16 decimals, 4 bytes, char name[33], u16 type},
    // then u16 storage size and the low byte of the option flags.
    uint8_t block[kOldBlockSize];
    if (int s = DocReadAll(block, sizeof block)) return s;
    // The offsets add up from the sizes: the name starts at 2 + 2 + 2 + 4 = 10 and the type at 10
    // + 33 = 43.
    f->engineFieldNumber = bytes::Get16(block);
    f->width = bytes::Get16(block + 2);
    f->decimals = Decimals(bytes::Get16(block + 4));
    std::memcpy(f->name, block + 10, 33);
    f->name[kFieldNameMax] = '\0';
    f->dataType = bytes::Get16(block + 43);
    if (int s = DocReadU16(&f->storageSize)) return s;
    uint8_t options = 0;
    if (int s = DocReadU8(&options)) return s;
    // Only eight bits are stored here, so the summary, text and typed-text bits (0x0100 and up)
    // stay clear and those parts are not read for the old form.
    f->optionFlags = options;
    return kDocOk;
}

int ReadSummary(FieldRecord* f, uint16_t segment, uint32_t version) {
    uint16_t length = kSummaryDefinitionSize;
    if (version <= docfile::kVersionCountedBlocks)
        if (int s = DocReadU16(&length)) return s;
    // The block has at least kSummaryDefinitionSize bytes: a stored length of 4 gives 8 bytes with
    // the last 4 zero, a length of 12 gives 12.
    void* block = SubAlloc(kZeroFill, length > kSummaryDefinitionSize ? length : kSummaryDefinitionSize, segment);
    if (!block) return kDocNoMemory;
    // Attached before the read, so after a failed read the block still belongs to the field.
    f->summaryDefinition = block;
    return DocReadAll(block, length);
}

int ReadText(FieldRecord* f, uint16_t segment) {
    uint16_t length = 0;
    if (int s = DocReadU16(&length)) return s;
    // The extra zero-filled byte is the terminator; a length of 0 gives an empty string, not a
    // null pointer.
    auto* text = static_cast<char*>(SubAlloc(kZeroFill, length + 1u, segment));
    if (!text) return kDocNoMemory;
    f->text = text;
    return DocReadAll(text, length);
}

int ReadTypedText(FieldRecord* f, uint16_t segment) {
    uint16_t size = 0, number = 0, length = 0;
    if (int s = DocReadU16(&size)) return s;
    // A zero size word ends this part: no number, length or text is read after it.
    if (size == 0) return kDocOk;
    if (int s = DocReadU16(&number)) return s;
    if (int s = DocReadU16(&length)) return s;
    std::vector<char> text(length + 1u, '\0');
    if (int s = DocReadAll(text.data(), length)) return s;
    f->typedText = DocNewNumberedString(number, text.data(), segment);
    return f->typedText ? kDocOk : kDocNoMemory;
}

int ReadOptionRecords(FieldRecord* f, uint16_t segment, uint32_t version) {
    const bool hasA = f->flags & kFieldOptionA, hasB = f->flags & kFieldOptionB;
    if (!hasA && !hasB) return kDocOk;
    uint8_t* a = hasA ? static_cast<uint8_t*>(SubAlloc(kZeroFill, kOptionRecordASize, segment)) : nullptr;
    uint8_t* b = hasB ? static_cast<uint8_t*>(SubAlloc(kZeroFill, kOptionRecordBSize, segment)) : nullptr;
    f->optionRecordA = a;
    f->optionRecordB = b;
    if ((hasA && !a) || (hasB && !b)) return kDocNoMemory;
    if (version >= kVersionPackedOptions) {
        uint16_t packed = 0, reference = 0;
        // Both words are read even when only one record is present, which keeps the stream
        // position right for what follows.
        if (int s = DocReadU16(&packed)) return s;
        if (int s = DocReadU16(&reference)) return s;
        // Bits 0 to 4 are A's choices and bits 5 and 6 B's choice: packed 0x45 gives A 5 and B 2.
        // A's second word stays zero from the allocation.
        if (a) bytes::Put16(a, packed & 0x1F);
        if (b) {
            bytes::Put16(b, (packed >> 5) & 0x3);
            bytes::Put32(b + 2, reference);
        }
        return kDocOk;
    }
    if (hasA)
        if (int s = DocReadAll(a, kOptionRecordASize)) return s;
    if (hasB)
        if (int s = DocReadAll(b, kOptionRecordBSize)) return s;
    return kDocOk;
}

}  // namespace

int DocReadTableSubRecord(DocumentRecord* doc, FieldRecord* field, uint32_t version) {
    if (!doc || !field) return kDocReadError;
    const uint16_t segment = doc->segment;
    if (int s = ReadHead(field, version)) return s;
    // Masked before a bit is tested, so the top four bits of the file's word neither select a part
    // nor stay in the record.
    field->optionFlags &= kStoredOptionFlags;
    const uint16_t options = field->optionFlags;
    if (options & kFieldHasFormula)
        if (int s = FormulaBlockRead(segment, &field->formula)) return s;
    if (options & kFieldHasSummary)
        if (int s = ReadSummary(field, segment, version)) return s;
    if (options & kFieldHasAutoEnter) {
        AutoEnterRecord* r = nullptr;
        if (int s = AutoEnterRead(version, segment, &r)) return s;
        field->autoEnter = r;
    }
    if (options & kFieldHasValidation) {
        ValidationRecord* r = nullptr;
        if (int s = ValidationRead(version, segment, &r)) return s;
        field->validation = r;
    }
    if (options & kFieldHasText)
        if (int s = ReadText(field, segment)) return s;
    if (options & kFieldHasTypedText)
        if (int s = ReadTypedText(field, segment)) return s;
    return ReadOptionRecords(field, segment, version);
}

}  // namespace schema
