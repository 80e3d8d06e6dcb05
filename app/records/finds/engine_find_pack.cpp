/*
 * Saves an engine find as a flat stream through the document file calls and rebuilds it from
 * there. The stream holds the request and table-row counts, then groups of table, request and
 * chained parts, and ends with a table number of 0. Writing and sizing walk the find with the same
 * two visitors, ForEachGroup and ForEachPart, while reading checks each count, field and length
 * before adding it to a new find. Values kept in the find's value area travel as bytes with a
 * length and get new offsets on reading. The size, write and read functions must agree on the
 * layout, so a change to one needs the same change in the others.
 */
#include "engine_find_pack.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "condition_matrix.h"
#include "doc_file.h"
#include "find/find_block.h"
#include "find_record.h"
#include "qengine_find.h"

namespace finds {
namespace {

using namespace qengine::find;

constexpr uint16_t kNoSlot = 0xFFFF;
constexpr uint8_t kLastOperator = kOpLike;
// Part indexes therefore stay below 0x7FFF, which fits the 16-bit slot of a group and cannot
// collide with kNoSlot.
constexpr uint16_t kMostParts = 0x7FFF;

// Bytes of a value stored in the find's value area: the text's flag byte,
// characters and NUL, or a formula's 16-byte header and its code.
uint32_t StoredLength(const EngineFind* f, const FindOperand& o) {
    // For text the operand word is an offset into the find: a flag byte, then the characters. "ab"
    // takes 4 bytes: flag, two characters and NUL.
    const uint32_t at = OperandWord(o);
    if (o.type == kOperandFormula) return FormulaWord(f, o, 0) + kFormulaHeaderSize;
    return static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(Bytes(f) + at + 1))) + 2;
}

// Mirrors WriteOperand: type, mark and empty take 4 bytes, so a number is 4 + 8 = 12 and a date 4
// + 4 = 8. Stored values add a 4-byte length, hence the 8.
uint32_t OperandSize(const EngineFind* f, const FindOperand& o) {
    switch (o.type) {
        case kValueNumber: return 12;
        case kValueDate: case kValueTime: return 8;
        case kValueBoolean: return 6;
        case kValueText: case kValueMemo: case kOperandFormula: return StoredLength(f, o) + 8;
        default: return 4;
    }
}

bool Packable(uint16_t type) {
    return type == kValueNumber || type == kValueText || type == kValueDate || type == kValueTime ||
           type == kValueMemo || type == kValueBoolean || type == kOperandFormula;
}

// Visits the groups: (table, request row, first part) in table-row order.
template <class Visit>
bool ForEachGroup(const EngineFind* f, Visit visit) {
    for (uint32_t row = 0; row < RowCount(f); ++row) {
        const uint16_t table = RowTable(f, row);
        // Table 0 must not be written as a group, since the reader takes it as the end of the
        // list.
        if (table == kFreeRow || table == 0) continue;
        for (uint32_t r = 0; r < RequestCount(f); ++r) {
            const uint16_t first = RowSlot(f, row, r);
            if (first == kNoSlot || first >= PartCount(f)) continue;
            if (!visit(table, static_cast<uint16_t>(r), first)) return false;
        }
    }
    return true;
}

// Visits the parts of one group: up to the part whose link word ends it.
template <class Visit>
bool ForEachPart(const EngineFind* f, uint16_t first, Visit visit) {
    for (uint32_t n = first; n < PartCount(f); ++n) {
        const FindPart* p = Part(f, n);
        if (!visit(*p)) return false;
        // Tested after the visit, so the closing part is visited too. The parts of a group are
        // consecutive; without a closing link the walk runs to the last part of the find.
        if (EndsChain(p->connector)) break;
    }
    return true;
}

int WriteOperand(const EngineFind* f, const FindOperand& o) {
    // Refused before anything of this operand is written; the default case below thus sees only
    // texts, memos and formulas.
    if (!Packable(o.type)) return kPackRefused;
    int s = DocWriteU16(o.type);
    if (s == 0) s = DocWriteU8(o.mark);
    if (s == 0) s = DocWriteU8(o.empty);
    if (s != 0) return s;
    switch (o.type) {
        case kValueNumber: return DocWriteBytes(o.value, 8);
        case kValueDate: case kValueTime: return DocWriteU32(OperandWord(o));
        case kValueBoolean: return DocWriteBytes(o.value, 2);
        default: {
            const uint32_t n = StoredLength(f, o);
            s = DocWriteU32(n);
            return s == 0 ? DocWriteBytes(Bytes(f) + OperandWord(o), n) : s;
        }
    }
}

int WritePart(const EngineFind* f, const FindPart& p) {
    int s = DocWriteU8(p.op);
    if (s == 0) s = DocWriteU8(p.exactCase);
    if (s == 0) s = DocWriteU16(p.connector);
    if (s == 0) s = DocWriteU16(p.fieldIndex);
    if (s == 0) s = DocWriteU16(p.tableId);
    if (s == 0) s = WriteOperand(f, p.first);
    // The second operand is present only for a range. The reader decides by the same operator,
    // with no flag in the stream.
    if (s == 0 && p.op == kOpRange) s = WriteOperand(f, p.second);
    return s;
}

// An operand as read, before its value has a place in the find.
struct ReadOperand {
    FindOperand operand{};
    std::vector<uint8_t> stored;  // a text or formula value
};

int ReadOperandBytes(ReadOperand* r) {
    FindOperand& o = r->operand;
    int s = DocReadU16(&o.type);
    if (s == 0) s = DocReadU8(&o.mark);
    if (s == 0) s = DocReadU8(&o.empty);
    if (s != 0) return s;
    uint32_t word = 0, n = 0;
    switch (o.type) {
        case kValueNumber: n = 8; return DocReadBytes(o.value, &n) == 0 && n == 8 ? 0 : kDocReadError;
        case kValueDate: case kValueTime:
            if ((s = DocReadU32(&word)) != 0) return s;
            SetOperandWord(o, word);
            return 0;
        case kValueBoolean: n = 2; return DocReadBytes(o.value, &n) == 0 && n == 2 ? 0 : kDocReadError;
        case kValueText: case kValueMemo: case kOperandFormula: break;
        default: return kPackRefused;
    }
    if ((s = DocReadU32(&n)) != 0) return s;
    const bool formula = o.type == kOperandFormula;
    // The length is checked against the bytes left in the document before the buffer is sized by
    // it. The least text is 2 bytes, flag and NUL; the least formula is its header alone.
    if (n < (formula ? kFormulaHeaderSize : 2u) || n > static_cast<uint32_t>(std::max(DocContext().remaining, 0)))
        return kPackRefused;
    r->stored.resize(n);
    uint32_t got = n;
    if ((s = DocReadBytes(r->stored.data(), &got)) != 0 || got != n) return s ? s : kDocReadError;
    if (formula) {
        uint32_t codeLength = 0;
        // The formula's header begins with its code length, which must agree with the stored
        // length: 40 stored bytes need a code length of 24.
        std::memcpy(&codeLength, r->stored.data(), 4);
        return codeLength == n - kFormulaHeaderSize ? 0 : kPackRefused;
    }
    // A text ends at its one NUL.
    return std::memchr(r->stored.data() + 1, 0, n - 1) == r->stored.data() + n - 1 ? 0 : kPackRefused;
}

// Puts the stored values of both operands into the find's value area.
int PlaceValues(EngineFind** f, ReadOperand& a, ReadOperand& b) {
    const uint32_t total = static_cast<uint32_t>(a.stored.size() + b.stored.size());
    if (total == 0) return 0;
    // Both values share one allocation. With 4 and 6 bytes placed at offset 200, the first operand
    // gets 200 and the second 204. Bytes(*f) is taken after the call because the allocation may
    // replace the find.
    const uint32_t at = FndAllocVal(f, total);
    if (at == 0) return kOutOfMemory;
    uint32_t next = at;
    for (ReadOperand* r : {&a, &b}) {
        if (r->stored.empty()) continue;
        std::memcpy(Bytes(*f) + next, r->stored.data(), r->stored.size());
        SetOperandWord(r->operand, next);
        next += static_cast<uint32_t>(r->stored.size());
    }
    SetU32(*f, kOffLowMark, at);
    return 0;
}

bool KnownField(const DocumentRecord* doc, uint16_t table, uint16_t fieldIndex) {
    return fieldIndex < TableFieldCount(doc, table);
}

// One group's parts; its first part in *first.
int ReadGroup(DocumentRecord* doc, EngineFind** f, int* first) {
    *first = -1;
    for (;;) {
        uint8_t op = 0, flags = 0;
        uint16_t link = 0, fieldIndex = 0, table = 0;
        int s = DocReadU8(&op);
        if (s == 0) s = DocReadU8(&flags);
        if (s == 0) s = DocReadU16(&link);
        if (s == 0) s = DocReadU16(&fieldIndex);
        if (s == 0) s = DocReadU16(&table);
        if (s != 0) return s;
        // `fieldIndex` is 0-based, so it must be below the field count of its table in the present
        // document; a find naming a field beyond it is refused.
        if (op > kLastOperator || !KnownField(doc, table, fieldIndex) || PartCount(*f) >= kMostParts)
            return kPackRefused;
        ReadOperand a, b;
        // Stays as the second operand for every operator but a range.
        b.operand.type = kOperandNone;
        if ((s = ReadOperandBytes(&a)) != 0) return s;
        if (op == kOpRange && (s = ReadOperandBytes(&b)) != 0) return s;
        if ((s = PlaceValues(f, a, b)) != 0) return s;
        int n = 0;
        if ((s = FndAddExpr(&n, op, table, fieldIndex, &a.operand, &b.operand, flags, f)) != 0) return s;
        // FndAddExpr is not given the link word, so it is set on the new part afterwards. Bit 0x80
        // marks the last part and ends the group.
        Part(*f, static_cast<uint32_t>(n))->connector = link;
        if (*first < 0) *first = n;
        if (link & 0x80) return 0;
    }
}

int ReadGroups(DocumentRecord* doc, EngineFind** f, uint16_t rows) {
    for (;;) {
        uint16_t table = 0, request = 0;
        int s = DocReadU16(&table);
        // The end marker returns 0, as s is 0 then; a failed read returns its own error.
        if (s != 0 || table == 0) return s;
        if ((s = DocReadU16(&request)) != 0) return s;
        if (request >= rows || TableFieldCount(doc, table) == 0) return kPackRefused;
        int first = -1;
        if ((s = ReadGroup(doc, f, &first)) != 0) return s;
        if (FndAddTblPtr(f, request, table, static_cast<uint16_t>(first)) != 0) return kPackRefused;
    }
}

}  // namespace

uint32_t EngineFindPackedSize(const EngineFind* f) {
    uint32_t size = 4 + 4 + 2;
    bool packable = true;
    // One operand that cannot be packed makes the whole result 0, so 0 means the find cannot be
    // saved and not that it is empty.
    ForEachGroup(f, [&](uint16_t, uint16_t, uint16_t first) {
        size += 4;
        return ForEachPart(f, first, [&](const FindPart& p) {
            size += 8 + OperandSize(f, p.first) + (p.op == kOpRange ? OperandSize(f, p.second) : 0);
            packable = packable && Packable(p.first.type) && (p.op != kOpRange || Packable(p.second.type));
            return true;
        });
    });
    return packable ? size : 0;
}

int EngineFindWrite(const EngineFind* f) {
    int s = DocWriteU16(RequestCount(f));
    if (s == 0) s = DocWriteU16(RowCount(f));
    if (s != 0) return s;
    // The visitors return false on the first error, which stops both walks and leaves the code in
    // `s`; their own results are not needed.
    ForEachGroup(f, [&](uint16_t table, uint16_t request, uint16_t first) {
        s = DocWriteU16(table);
        if (s == 0) s = DocWriteU16(request);
        if (s == 0) ForEachPart(f, first, [&](const FindPart& p) { return (s = WritePart(f, p)) == 0; });
        return s == 0;
    });
    return s == 0 ? DocWriteU16(0) : s;
}

int EngineFindRead(DocumentRecord* doc, EngineFind** find) {
    *find = nullptr;
    uint16_t rows = 0, tableRows = 0;
    int s = DocReadU16(&rows);
    if (s == 0) s = DocReadU16(&tableRows);
    if (s != 0) return s;
    if (rows == 0 || tableRows == 0) return kPackRefused;
    EngineFind* f = FndAlloc(rows, tableRows);
    if (!f) return kOutOfMemory;
    // The find is passed by address because adding parts and values can replace it, so `f` is the
    // one to free on failure. The caller's pointer stays null until everything has been read.
    s = ReadGroups(doc, &f, rows);
    if (s == 0 && PartCount(f) == 0) s = kPackRefused;
    if (s != 0) {
        FndFree(f);
        return s;
    }
    *find = f;
    return 0;
}

}  // namespace finds
