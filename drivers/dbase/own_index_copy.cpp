// What a restructure carries from a table's own index file into the new
// table's: the character-set flag, the passwords, the text list and the
// sequences of the fields kept; and the field and name tables rewritten
// after fields were renamed in place. Indexes are never carried.
#include <cstring>
#include <vector>

#include "own_index.h"

namespace lqdbf {
namespace {

// Asks twice: the first call, without a buffer, only learns the length in needed, and the second
// fills a buffer of that size. A length of 0 or 1 holds no text, so the target's list is then left
// as it is.
int CopyTexts(DbfTable* from, DbfTable* to) {
    uint32_t capacity = 0, needed = 0;
    int r = didxReadTexts(from, &capacity, &needed, nullptr);
    if (r != 0) return r;
    std::vector<char> texts(needed + 1, 0);
    capacity = needed;
    if ((r = didxReadTexts(from, &capacity, &needed, texts.data())) != 0) return r;
    if (needed <= 1) return 0;
    return didxWriteTexts(to, needed, texts.data());
}

// fieldMap is indexed by the source field and gives the target field, or kNoSequence for a field
// that was dropped. With {0, kNoSequence, 1}, the entry of source field 2 is read from slot 2 and
// written to slot 1, with its own field number changed from 2 to 1 as well.
int CopySequences(DbfTable* from, DbfTable* to, const std::vector<uint32_t>& fieldMap) {
    const IndexFileHeader& source = IndexesOf(from).header;
    const IndexFileHeader& target = IndexesOf(to).header;
    for (uint32_t field = 0; field < fieldMap.size() && field < source.fieldCount; ++field) {
        const uint32_t kept = fieldMap[field];
        if (kept == kNoSequence || kept >= target.fieldCount) continue;
        uint8_t bytes[kIdxSequenceSize];
        if (!IdxReadAt(from->indexFile, SequenceOffset(source, field), bytes, sizeof bytes)) return kIdxReadFailed;
        SequenceEntry e = ReadSequenceEntry(bytes);
        if (e.field == kNoSequence) continue;
        e.field = static_cast<uint16_t>(kept);
        WriteSequenceEntry(e, bytes);
        if (!IdxWriteAt(to->indexFile, SequenceOffset(target, kept), bytes, sizeof bytes)) return kIdxWriteFailed;
    }
    return 0;
}

}  // namespace

int didxCopyFile(DbfTable* from, DbfTable* to, const std::vector<uint32_t>& fieldMap) {
    int r = didxOpen(from);
    if (r == 0) r = didxOpen(to);
    // didxOpen returns at once for a file that is already open, so both headers are read again
    // here. The offsets and counts used below come from them, and WriteHeader puts the whole
    // target header back.
    if (r == 0) r = ReadHeader(IndexesOf(from));
    if (r == 0) r = ReadHeader(IndexesOf(to));
    if (r != 0) return r;
    // The new table's file was made just now: read-only there means it could not be opened for writing.
    if (to->indexReadOnly) return kIdxReadOnly;
    if (from->indexReadOnly) return 0;
    TableIndexes& target = IndexesOf(to);
    const IndexFileHeader& source = IndexesOf(from).header;
    target.header.flags = (target.header.flags & ~kIdxAnsiFlag) | (source.flags & kIdxAnsiFlag);
    std::memcpy(target.header.readOnlyPassword, source.readOnlyPassword, sizeof source.readOnlyPassword);
    std::memcpy(target.header.password, source.password, sizeof source.password);
    if ((r = WriteHeader(target)) != 0) return r;
    if ((r = CopyTexts(from, to)) != 0) return r;
    return CopySequences(from, to, fieldMap);
}

int didxRewriteFieldNames(DbfTable* t) {
    int r = didxOpen(t);
    TableIndexes& ti = IndexesOf(t);
    if (r == 0) r = ReadHeader(ti);
    if (r != 0) return r;
    if (t->indexReadOnly) return kIdxReadOnly;
    const IndexFileHeader& h = ti.header;
    for (uint32_t i = 0; i < h.fieldCount && i < t->fields.size(); ++i) {
        uint8_t entry[kIdxFieldEntrySize];
        if (!IdxReadAt(t->indexFile, h.fieldTableOffset + kIdxFieldEntrySize * i, entry, sizeof entry))
            return kIdxReadFailed;
        // Read, change one part, write back: the types, positions and flags in the entry must
        // survive, since only the names changed. The name is cleared first so that a shorter one
        // leaves no tail of the old.
        IndexFieldEntry e = ReadFieldEntry(entry);
        std::memset(e.displayName, 0, sizeof e.displayName);
        std::memcpy(e.displayName, t->fields[i].name, strnlen(t->fields[i].name, 32));
        WriteFieldEntry(e, entry);
        // The name table holds at most 10 characters of the name in the table's layout, padded
        // with zeros.
        char name[kIdxNameSize] = {};
        const DbfField* f = LayoutField(t, i);
        if (f) std::memcpy(name, f->name, strnlen(f->name, 10));
        if (!IdxWriteAt(t->indexFile, h.fieldTableOffset + kIdxFieldEntrySize * i, entry, sizeof entry) ||
            !IdxWriteAt(t->indexFile, NameTableOffset(h) + kIdxNameSize * i, name, kIdxNameSize))
            return kIdxFieldWriteFailed;
    }
    return 0;
}

}  // namespace lqdbf
