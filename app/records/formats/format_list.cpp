// The document's display-format list: lookups, additions, the format dialog
// and renumbering.
#include "format_list.h"

#include <cstring>
#include <vector>

#include "byte_order.h"
#include "display_format.h"
#include "document_records.h"
#include "neighbours.h"
#include "platform/mempool.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "schema.h"

namespace records {
namespace {

using formats::FormatEntry;

// Shared by all documents and null until FmtSetFormatIdWalk is called; until then
// FmtCompactFormats returns without changing anything.
FormatIdWalk installedWalk = nullptr;

// The renumbering under way: the list renumbered, the target document (null
// when compacting) and the last number given in first-use order.
struct Renumbering {
    DocumentRecord* doc = nullptr;
    DocumentRecord* target = nullptr;
    uint16_t lastNumber = 0;
};
// FmtRemapId is passed to the walk as a plain function pointer with no context argument, so its
// state has to stand here. Only one renumbering can therefore run at a time.
Renumbering renumbering;

uint16_t BlobLength(const uint8_t* blob) { return blob ? bytes::Get16(blob) : 0; }
bool Usable(const uint8_t* blob) { return BlobLength(blob) > kFormatHeaderSize; }

// Returns the position plus one, which leaves 0 free to mean that no equal format exists.
uint16_t FindEqual(const DocumentRecord* doc, const uint8_t* blob) {
    const FormatEntry* entries = formats::FormatEntries(doc);
    for (uint16_t i = 0; entries && i < doc->formatCount; ++i)
        if (entries[i].blob && formats::FormatBlobsEqual(entries[i].blob, blob)) return static_cast<uint16_t>(i + 1);
    return 0;
}

// The working number of another entry with an equal blob, 0 when none.
uint16_t EqualNumbered(const DocumentRecord* doc, uint16_t index) {
    const FormatEntry* entries = formats::FormatEntries(doc);
    // Entries without a working number are passed over, so the first of several equal formats gets
    // a number of its own and the later ones take it over.
    for (uint16_t i = 0; i < doc->formatCount; ++i)
        if (i != index && entries[i].useCount && entries[i].blob &&
            formats::FormatBlobsEqual(entries[i].blob, entries[index].blob))
            return entries[i].useCount;
    return 0;
}

// During a renumbering `useCount` holds an entry's new number. It must be zero beforehand, or an
// old count would be taken for a number already given.
void ClearWorkingNumbers(DocumentRecord* doc) {
    FormatEntry* entries = formats::FormatEntries(doc);
    for (uint16_t i = 0; entries && i < doc->formatCount; ++i) entries[i].useCount = 0;
}

// Keeps the entries in use, each at its working number; equal entries that
// got one number keep the first; the list shrinks to the highest number.
void PlaceByWorkingNumber(DocumentRecord* doc) {
    FormatEntry* entries = formats::FormatEntries(doc);
    const uint16_t count = renumbering.lastNumber;
    std::vector<FormatEntry> placed(count, FormatEntry{nullptr, 0});
    // With the list A, B, C and objects that use C and then A, C holds 1, A holds 2 and B holds 0.
    // B is freed and the new list is C, A.
    for (uint16_t i = 0; i < doc->formatCount; ++i) {
        const uint16_t number = entries[i].useCount;
        if (number == 0 || number > count || placed[number - 1].blob) {
            FmtEntryFree(&entries[i]);
            continue;
        }
        // The blob's ownership moves to the new place; an equal entry that comes later with the
        // same number has its own blob freed above.
        placed[number - 1] = FormatEntry{entries[i].blob, 0};
    }
    // With no format in use the list block itself is released, and the document goes back to
    // having no list.
    if (count == 0) {
        schema::DocHeapFree(entries);
        doc->formatList = nullptr;
        doc->formatCount = 0;
        return;
    }
    // Copied back before the block shrinks. The count cannot exceed the old one, because each new
    // number was given to a different entry.
    std::memcpy(entries, placed.data(), sizeof(FormatEntry) * count);
    void* shrunk = SubReAlloc(entries, sizeof(FormatEntry) * count, 0);
    // If shrinking fails, the old block stays in use with the smaller count.
    doc->formatList = shrunk ? shrunk : entries;
    doc->formatCount = count;
}

}  // namespace

uint16_t FmtFindOrAdd(DocumentRecord* doc, const uint8_t* blob) {
    if (!doc || !Usable(blob)) return 0;
    if (const uint16_t found = FindEqual(doc, blob)) return found;
    if (doc->formatCount == 0xFFFF || doc->formatCount >= kFormatNumberBits) return 0;
    const uint16_t length = BlobLength(blob);
    // The blob is copied before the list grows, so that a failure to grow only has to free this
    // copy and the document stays unchanged.
    auto* copy = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, length, doc->segment));
    if (!copy) return 0;
    std::memcpy(copy, blob, length);
    const uint32_t size = sizeof(FormatEntry) * (doc->formatCount + 1u);
    void* list = doc->formatList ? SubReAlloc(doc->formatList, size, schema::kZeroFill)
                                 : SubAlloc(schema::kZeroFill, size, doc->segment);
    if (!list) {
        schema::DocHeapFree(copy);
        return 0;
    }
    doc->formatList = list;
    auto* entries = static_cast<FormatEntry*>(list);
    entries[doc->formatCount] = FormatEntry{copy, 0};
    // The new entry sits at the old count, so the raised count is its 1-based number: with four
    // formats it is written at index 4 and 5 is returned.
    return ++doc->formatCount;
}

// Leaves the slot in the list with a null blob; the count does not change.
void FmtEntryFree(FormatEntry* entry) {
    if (!entry) return;
    schema::DocHeapFree(entry->blob);
    entry->blob = nullptr;
}

int FmtEditFieldFormat(DocumentRecord* doc, uint16_t* result, uint16_t format, uint16_t* kindMask) {
    if (!doc || !result) return 0;
    // Zero-filled, so that without a current format the dialog starts from a blob of length 0.
    std::vector<uint8_t> copy(kFormatBlobMax, 0);
    const uint16_t number = format & kFormatNumberBits;
    const uint8_t* current = nullptr;
    // A list number takes precedence over the locale bits: 0x2003 means format 3, while 0x2000 has
    // number 0 and means the shared short date.
    if (format != kFormatUnchecked && number && number <= doc->formatCount)
        current = formats::FormatEntries(doc)[number - 1].blob;
    else if (format != kFormatUnchecked && (format & kFormatKindBits))
        current = FmtDefaultFormat(format & kFormatKindBits);
    if (Usable(current)) std::memcpy(copy.data(), current, BlobLength(current));
    uint16_t mask = kindMask ? *kindMask : 0xFFFF;
    if (app::Neighbour().dialogs->FmtFormatDialog(copy.data(), &mask) != IDOK) return 0;
    // Handed back once the dialog is accepted, even when the format turns out unchanged and 0 is
    // returned.
    if (kindMask) *kindMask = mask;
    const bool wasEmpty = !Usable(current), isEmpty = !Usable(copy.data());
    if (wasEmpty && isEmpty) return 0;
    if (!wasEmpty && !isEmpty && formats::FormatBlobsEqual(current, copy.data())) return 0;
    if (isEmpty) {
        *result = kFormatNone;
        return 1;
    }
    // An accepted format equal to a listed one reuses that number. If nothing can be added,
    // *result keeps its old value.
    const uint16_t added = FmtFindOrAdd(doc, copy.data());
    if (!added) return 0;
    *result = added;
    return 1;
}

void FmtSetFormatIdWalk(FormatIdWalk walk) { installedWalk = walk; }

// Outside a renumbering there is no document in the shared state and the id comes back unchanged.
// The number found is kept in the entry, so later objects with the same format get it without
// another search.
uint16_t FmtRemapId(uint16_t formatId) {
    DocumentRecord* doc = renumbering.doc;
    if (!doc || formatId == kFormatUnchecked) return formatId;
    const uint16_t kind = formatId & kFormatKindBits;
    const uint16_t number = formatId & kFormatNumberBits;
    // A plain locale format such as 0x4000 has no list entry to renumber.
    if (number == 0) return formatId;
    FormatEntry* entries = formats::FormatEntries(doc);
    // A number past the list names nothing: the object keeps only its kind.
    if (!entries || number > doc->formatCount || !entries[number - 1].blob) return kind;
    FormatEntry& entry = entries[number - 1];
    if (!entry.useCount && renumbering.target) {
        // A format the target already holds is reused; otherwise a copy is added. If adding fails
        // the number stays 0 and the object keeps only its kind bits.
        entry.useCount = FindEqual(renumbering.target, entry.blob);
        if (!entry.useCount) entry.useCount = EqualNumbered(doc, static_cast<uint16_t>(number - 1));
        if (!entry.useCount) entry.useCount = FmtFindOrAdd(renumbering.target, entry.blob);
    } else if (!entry.useCount) {
        entry.useCount = EqualNumbered(doc, static_cast<uint16_t>(number - 1));
        if (!entry.useCount) entry.useCount = ++renumbering.lastNumber;
    }
    // The kind bits are carried over: id 0x4003 whose entry got number 1 becomes 0x4001.
    return static_cast<uint16_t>(kind | entry.useCount);
}

// FmtRemapId takes its document from the shared state and not from `doc`, so this has an effect
// only while FmtCompactFormats has set that state.
void FmtRemapAll(DocumentRecord* doc) {
    if (installedWalk && doc) installedWalk(doc, &FmtRemapId);
}

// The walk must finish before the list is rebuilt, since it both hands out the numbers and
// rewrites the ids. With a target, the source list keeps its entries although the objects' ids now
// refer to the target's list.
void FmtCompactFormats(DocumentRecord* doc, DocumentRecord* target) {
    if (!doc || !installedWalk) return;
    ClearWorkingNumbers(doc);
    renumbering = Renumbering{doc, target, 0};
    FmtRemapAll(doc);
    if (!target) PlaceByWorkingNumber(doc);
    ClearWorkingNumbers(doc);
    renumbering = Renumbering{};
}

}  // namespace records
