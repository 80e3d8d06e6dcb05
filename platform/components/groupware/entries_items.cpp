// Items of open documents, text lists and the composite walk.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "byte_order.h"
#include "client_entries.h"
#include "client_state.h"
#include "platform/win_memory.h"
#include "value_codec.h"

namespace vorlo {
namespace {

// Looks up, reads, adds, changes and deletes the named items of open documents, and edits text
// lists held in global memory blocks. Names are compared without case, and reads pass over the
// sealed items of a sealed document. Callers number items from 1, so item n sits at index n - 1.
// Values handed out as blocks are cached per document under that number, so a change to the items
// must first drop the blocks it affects. Some calls nest while holding the client lock, so the
// same thread must be able to take it again.
bool NameIs(const StoredItem& item, const char* name, uint16_t nameLength) {
    return item.name.size() == nameLength && strncasecmp(item.name.data(), name, nameLength) == 0;
}

// An item is hidden only when both the document is sealed and the item carries the sealed flag; in
// an unsealed document the flag hides nothing.
bool Visible(const OpenDocument& doc, const StoredItem& item) { return !doc.sealed || !(item.flags & kItemSealed); }

// Hands out the item's value (type word first) as a memory block the
// document owns until it is closed.
Status ValueBlock(OpenDocument& doc, uint32_t index, Handle* value, uint32_t* length) {
    const StoredItem& item = doc.note.items[index];
    // The two extra bytes hold the type word, so a 5-byte text gives a 7-byte block and a reported
    // length of 7.
    const uint32_t size = static_cast<uint32_t>(item.value.size() + 2);
    // The cache key is the item number, not the index. A second request for the same item returns
    // the same handle, so the block must be dropped whenever the value changes, or callers would
    // get the old bytes.
    auto found = doc.valueBlocks.find(index + 1);
    if (found == doc.valueBlocks.end()) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
        if (!h) return kStatusNoMemory;
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        bytes::Put16(p, item.type);
        if (!item.value.empty()) std::memcpy(p + 2, item.value.data(), item.value.size());
        GlobalUnlock(h);
        found = doc.valueBlocks.emplace(index + 1, HandleToU32(h)).first;
    }
    if (value) *value = found->second;
    if (length) *length = size;
    return kStatusOk;
}

// Scans from index `start` for the next visible item of the name and fills in whichever outputs
// the caller gave. The block is built only when a value or a length is asked for, so a plain
// existence check allocates nothing.
Status FindFrom(Handle document, size_t start, const char* name, uint16_t nameLength, uint32_t* item,
                uint16_t* type, Handle* value, uint32_t* length) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (!doc || !name) return kStatusBadHandle;
    auto& items = doc->note.items;
    for (size_t i = start; i < items.size(); ++i) {
        if (!NameIs(items[i], name, nameLength) || !Visible(*doc, items[i])) continue;
        if (item) *item = static_cast<uint32_t>(i + 1);
        if (type) *type = items[i].type;
        return value || length ? ValueBlock(*doc, static_cast<uint32_t>(i), value, length) : kStatusOk;
    }
    return kStatusItemNotFound;
}

// Forgets the handed-out blocks of items from `index` on: their numbers move.
void DropBlocksFrom(OpenDocument& doc, uint32_t index) {
    // Keys are item numbers, so index 2 starts at key 3 and the blocks of items 1 and 2 stay
    // valid. Handles already given out for the later items are freed here and must not be used
    // again.
    for (auto it = doc.valueBlocks.lower_bound(index + 1); it != doc.valueBlocks.end();) {
        GlobalFree(U32ToHandle(it->second));
        it = doc.valueBlocks.erase(it);
    }
}

// Returns the first visible match as a pointer into the document's item vector. It holds only
// until an item is added or removed, so callers use it under the lock they already hold.
const StoredItem* FindItem(OpenDocument& doc, const char* name, uint16_t nameLength) {
    for (const StoredItem& item : doc.note.items)
        if (NameIs(item, name, nameLength) && Visible(doc, item)) return &item;
    return nullptr;
}

// The item's texts: one for a text, every entry of a list.
bool ItemTexts(const StoredItem& item, std::vector<std::string_view>& texts) {
    // Clearing first means a caller never sees texts from an earlier use. The views point at bytes
    // they do not own, so they must be copied before the item is changed or deleted.
    texts.clear();
    if (item.type == kTypeText) {
        texts.emplace_back(reinterpret_cast<const char*>(item.value.data()), item.value.size());
        return true;
    }
    if (item.type == kTypeTextList) return DecodeTextList(item.value.data(), item.value.size(), texts);
    return false;
}

}  // namespace

Status ClientItemFind(Handle document, const char* name, uint16_t nameLength, uint32_t* item, uint16_t* type,
                      Handle* value, uint32_t* length) {
    return FindFrom(document, 0, name, nameLength, item, type, value, length);
}

// `previous` is the 1-based number of the last hit, which is also the index just after it: after
// item 3 the scan starts at index 3, which is item 4. Passing 0 searches from the beginning.
Status ClientItemNext(Handle document, uint32_t previous, const char* name, uint16_t nameLength, uint32_t* item,
                      uint16_t* type, Handle* value, uint32_t* length) {
    return FindFrom(document, previous, name, nameLength, item, type, value, length);
}

// Adds an item at the end without looking for the name, so a document can hold several items of
// one name. Everything is checked before the push, and a refused value leaves the document as it
// was.
Status ClientItemAppend(Handle document, uint16_t flags, const char* name, uint16_t nameLength, uint16_t type,
                        const void* value, uint32_t length) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (!doc || !name || (!value && length)) return kStatusBadHandle;
    // Summary items have a size limit, and a longer value is refused rather than stored without
    // the flag.
    if ((flags & kItemSummary) && length > kSummaryItemLimit) return kStatusItemFlagsRefused;
    StoredItem item;
    item.name.assign(name, nameLength);
    item.type = type;
    item.flags = flags;
    const auto* v = static_cast<const uint8_t*>(value);
    if (length) item.value.assign(v, v + length);
    std::vector<std::string_view> entries;
    if (type == kTypeTextList && !DecodeTextList(item.value.data(), item.value.size(), entries)) return kStatusBadValue;
    // Walking with no callback serves purely as a check: a nonzero status means the records do not
    // parse, and the item is refused.
    if (type == kTypeComposite && WalkComposite(item.value.data(), item.value.size(), nullptr, nullptr))
        return kStatusBadValue;
    doc->note.items.push_back(std::move(item));
    return kStatusOk;
}

// Removes the first item of the name and leaves later ones of the same name, so a caller that
// wants them gone repeats the call until it reports not found.
Status ClientItemDelete(Handle document, const char* name, uint16_t nameLength) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (!doc || !name) return kStatusBadHandle;
    auto& items = doc->note.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!NameIs(items[i], name, nameLength)) continue;
        // The blocks go before the erase because every following item moves down by one. With
        // items 1 to 4, deleting item 2 drops blocks 2, 3 and 4; otherwise a request for the new
        // item 2 would get the old block.
        DropBlocksFrom(*doc, static_cast<uint32_t>(i));
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        return kStatusOk;
    }
    return kStatusItemNotFound;
}

// Overwrites the first item of the name in place, turning it into a text whatever its type was,
// and keeps its flags and position. When there is none, a new item without flags is appended.
Status ClientItemSetText(Handle document, const char* name, uint16_t nameLength, const char* text, uint16_t length) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (!doc || !name || (!text && length)) return kStatusBadHandle;
    // The limit applies to every text set here, whether or not the item has the summary flag.
    if (length > kSummaryItemLimit) return kStatusItemFlagsRefused;
    auto& items = doc->note.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!NameIs(items[i], name, nameLength)) continue;
        DropBlocksFrom(*doc, static_cast<uint32_t>(i));
        items[i].type = kTypeText;
        items[i].value.assign(text, text + length);
        return kStatusOk;
    }
    // The append takes the client lock a second time on this thread.
    return ClientItemAppend(document, 0, name, nameLength, kTypeText, text, length);
}

// Joins the item's texts into the caller's buffer and returns the length without the terminator. A
// return of 0 stands for a bad handle, a missing item, another type or an empty text alike.
uint16_t ClientItemText(Handle document, const char* name, uint16_t nameLength, char* buffer, uint16_t size,
                        char separator) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (!doc || !name || !buffer || size == 0) return 0;
    // Ends the buffer early, so that it holds an empty string on the failures below.
    buffer[0] = 0;
    const StoredItem* item = FindItem(*doc, name, nameLength);
    std::vector<std::string_view> texts;
    if (!item || !ItemTexts(*item, texts)) return 0;
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        // A zero separator means "; ". The entries "a" and "b" then give "a; b", four characters.
        if (i) joined += separator ? std::string(1, separator) : std::string("; ");
        joined += texts[i];
    }
    // One byte is kept for the terminator, and longer text is cut without an error. With "a; b"
    // and a size of 4, three characters are copied and 3 is returned.
    const size_t n = joined.size() < size - 1u ? joined.size() : size - 1u;
    std::memcpy(buffer, joined.data(), n);
    buffer[n] = 0;
    return static_cast<uint16_t>(n);
}

Status ClientListEntry(Handle document, const char* name, uint16_t nameLength, uint16_t index, char* buffer,
                       uint16_t size, uint16_t* length) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (!doc || !name || !buffer || size == 0) return kStatusBadHandle;
    const StoredItem* item = FindItem(*doc, name, nameLength);
    if (!item) return kStatusItemNotFound;
    std::vector<std::string_view> texts;
    if (!ItemTexts(*item, texts)) return kStatusBadValue;
    // The index counts from 0. A plain text item counts as a list of one entry, so index 0 returns
    // it and index 1 is not found.
    if (index >= texts.size()) return kStatusItemNotFound;
    const size_t n = texts[index].size() < size - 1u ? texts[index].size() : size - 1u;
    std::memcpy(buffer, texts[index].data(), n);
    buffer[n] = 0;
    if (length) *length = static_cast<uint16_t>(n);
    return kStatusOk;
}

// Text-list items entry by entry.

uint16_t ClientTextListCount(Handle document, const char* name, uint16_t nameLength) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (!doc || !name) return 0;
    const StoredItem* item = FindItem(*doc, name, nameLength);
    std::vector<std::string_view> texts;
    if (!item || !ItemTexts(*item, texts)) return 0;
    return static_cast<uint16_t>(texts.size());
}

namespace {

// The first 8-byte entry of a number or time item (or of its list); null
// when the item is missing or of another type.
const uint8_t* FirstEntry(Handle document, const char* name, uint16_t nameLength, uint16_t single, uint16_t list,
                          uint8_t out[8]) {
    // Takes no lock of its own, so the caller must hold the client lock.
    OpenDocument* doc = DocumentOf(document);
    if (!doc || !name) return nullptr;
    const StoredItem* item = FindItem(*doc, name, nameLength);
    if (!item) return nullptr;
    size_t at = 0;
    if (item->type == list) {
        // A list starts with its entry count as a word and its entries begin at byte 4, so a value
        // too short for that head, or with a count of 0, has no first entry.
        if (item->value.size() < 4 || bytes::Get16(item->value.data()) == 0) return nullptr;
        at = 4;
    } else if (item->type != single) {
        return nullptr;
    }
    // The stored size is checked before the copy: a single value needs 8 bytes, and a list needs
    // 12 for its first entry.
    if (item->value.size() < at + 8) return nullptr;
    std::memcpy(out, item->value.data() + at, 8);
    return out;
}

}  // namespace

uint16_t ClientItemGetNumber(Handle document, const char* name, uint16_t nameLength, double* number) {
    std::lock_guard guard(Client().lock);
    uint8_t bits[8];
    if (!FirstEntry(document, name, nameLength, kTypeNumber, kTypeNumberList, bits)) return 0;
    if (number) {
        // The eight bytes are read as one word in the stored byte order, then copied bit for bit
        // into the double; a cast would convert the integer's value instead.
        const uint64_t word = bytes::Get64(bits);
        std::memcpy(number, &word, 8);
    }
    return 1;
}

int32_t ClientItemGetInt(Handle document, const char* name, uint16_t nameLength, int32_t fallback) {
    double number = 0;
    // `number != number` is true only for NaN, which has no integer value and takes the fallback
    // like a missing item.
    if (!ClientItemGetNumber(document, name, nameLength, &number) || number != number) return fallback;
    // Values beyond the 32-bit range are clamped first, because converting them would be
    // undefined. Between the limits the cast drops the fraction, so 2.9 becomes 2 and -2.9 becomes
    // -2.
    if (number >= 2147483647.0) return INT32_MAX;
    if (number <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(number);
}

uint16_t ClientItemGetTime(Handle document, const char* name, uint16_t nameLength, uint8_t stamp[8]) {
    std::lock_guard guard(Client().lock);
    uint8_t bits[8];
    if (!FirstEntry(document, name, nameLength, kTypeTime, kTypeTimeList, bits)) return 0;
    if (stamp) std::memcpy(stamp, bits, 8);
    return 1;
}

uint16_t ClientTextListEntry(Handle document, const char* name, uint16_t nameLength, uint16_t index, char* buffer,
                             uint16_t size) {
    uint16_t length = 0;
    // A failure and an empty entry both return 0; callers that must tell them apart use
    // ClientListEntry, which gives a status.
    return ClientListEntry(document, name, nameLength, index, buffer, size, &length) ? 0 : length;
}

Status ClientTextListSet(Handle document, const char* name, uint16_t nameLength, const char* text, uint16_t length) {
    if (!text && length) return kStatusBadHandle;
    std::vector<std::string> entries;
    // A length of 0 makes a list with no entries, not a list with one empty text.
    if (length) entries.emplace_back(text, length);
    const std::vector<uint8_t> value = EncodeTextList(entries);
    // The result is ignored because a missing item is no error here. The new item goes to the end,
    // so the item's number can change.
    ClientItemDelete(document, name, nameLength);
    return ClientItemAppend(document, 0, name, nameLength, kTypeTextList, value.data(),
                            static_cast<uint32_t>(value.size()));
}

Status ClientTextListAppend(Handle document, const char* name, uint16_t nameLength, const char* text, uint16_t length,
                            uint16_t) {
    if (!text && length) return kStatusBadHandle;
    // The entries are copied into strings, since the decoded views would dangle once the old item
    // is deleted below.
    std::vector<std::string> entries;
    {
        std::lock_guard guard(Client().lock);
        OpenDocument* doc = DocumentOf(document);
        if (!doc || !name) return kStatusBadHandle;
        std::vector<std::string_view> texts;
        // A plain text item becomes the first entry of the new list. An item of another type
        // yields no texts, so it is replaced by a list holding just the new text.
        if (const StoredItem* item = FindItem(*doc, name, nameLength); item && ItemTexts(*item, texts))
            entries.assign(texts.begin(), texts.end());
    }
    entries.emplace_back(text ? text : "", length);
    const std::vector<uint8_t> value = EncodeTextList(entries);
    ClientItemDelete(document, name, nameLength);
    return ClientItemAppend(document, 0, name, nameLength, kTypeTextList, value.data(),
                            static_cast<uint32_t>(value.size()));
}

// Text lists in memory.

Status ClientListAllocate(uint16_t count, uint16_t quota, Handle* list, uint32_t* size) {
    // Reserves the count word, one length word per entry, and `quota` bytes for text. With a count
    // of 3 and a quota of 20 the block has 28 bytes, while `size` reports 8, the part used so far.
    if (!list) return kStatusBadHandle;
    const uint32_t bytes = 2u + 2u * count + quota;
    // Zeroed memory makes the length words 0, so the new block already reads as a list of `count`
    // empty entries.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!h) return kStatusNoMemory;
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    bytes::Put16(p, count);
    GlobalUnlock(h);
    *list = HandleToU32(h);
    if (size) *size = 2u + 2u * count;
    return kStatusOk;
}

namespace {

// Rebuilds a list block with entry `index` set (or appended when it equals
// the count).
Status RewriteList(Handle list, uint16_t index, const char* text, uint16_t length, bool append) {
    HGLOBAL h = U32ToHandle(list);
    const SIZE_T blockSize = GlobalSize(h);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    if (!p || blockSize < 2) return kStatusBadHandle;
    const uint16_t count = bytes::Get16(p);
    // A freshly allocated list has zero lengths: decode only what it holds.
    size_t used = 2 + 2u * count;
    // The size is tested before each length is read, so a count too large for the block stops the
    // loop at once. Lengths of 3 and 4 give 2 + 4 + 7 = 13 used bytes; whatever follows is spare
    // room.
    for (uint16_t i = 0; i < count && used <= blockSize; ++i) used += bytes::Get16(p + 2 + 2 * i);
    std::vector<std::string_view> entries;
    const bool whole = used <= blockSize && DecodeTextList(p, used, entries);
    // The entries are copied while the block is locked, because the views must not be used after
    // the unlock.
    std::vector<std::string> texts(entries.begin(), entries.end());
    GlobalUnlock(h);
    if (!whole) return kStatusBadValue;
    if (append) index = count;
    // Setting needs an existing entry, while appending uses the index just past the last one. In a
    // list of 2, index 2 is valid only for an append.
    if (index > texts.size() || (!append && index == texts.size())) return kStatusBadValue;
    if (index == texts.size()) texts.emplace_back();
    texts[index].assign(text ? text : "", length);
    const std::vector<uint8_t> encoded = EncodeTextList(texts);
    // Keeps the encoded list within what a 16-bit size can express.
    if (encoded.size() > 0xFFFF) return kStatusBufferSmall;
    // The block only grows. After a shorter text the old size stays and the leftover bytes are
    // ignored, since the next call adds up the lengths again.
    if (encoded.size() > blockSize) {
        HGLOBAL grown = GlobalReAlloc(h, encoded.size(), GMEM_MOVEABLE);
        if (!grown) return kStatusNoMemory;
        h = grown;
    }
    p = static_cast<uint8_t*>(GlobalLock(h));
    std::memcpy(p, encoded.data(), encoded.size());
    GlobalUnlock(h);
    return kStatusOk;
}

}  // namespace

Status ClientListSetEntry(Handle list, uint16_t, uint16_t index, const char* text, uint16_t length) {
    return RewriteList(list, index, text, length, false);
}

Status ClientListAppend(Handle list, uint16_t, const char* text, uint16_t length) {
    return RewriteList(list, 0, text, length, true);
}

// GlobalFree returns null on success and the handle on failure, so a nonzero result is the error
// case.
Status ClientListRelease(Handle list) { return GlobalFree(U32ToHandle(list)) ? kStatusBadHandle : kStatusOk; }

Status ClientCompositeWalk(const void* value, uint32_t length, CompositeCallback callback, void* context) {
    if (!value && length) return kStatusBadHandle;
    return WalkComposite(static_cast<const uint8_t*>(value), length, callback, context);
}

}  // namespace vorlo
