// Memo values: text and text-list items read and written as memo text, and
// composite items either flattened to text or passed whole as rich-text
// values with the document's fonts and, between documents, its attachments.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LQVR_ids.h"
#include "byte_order.h"
#include "document_cache.h"
#include "item_values.h"
#include "memo_values.h"
#include "rich_text_value.h"
#include "view_tables.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

// Moves memo and picture field values between a caller's buffers and the items of a client
// document. ReadMemo and WriteMemo check their arguments and hand over to ReadMemoValue and
// WriteMemoValue, which take the record's document from the table's cache and choose a path by the
// field's value type and the item's type. Plain text is read through a chain of buffers kept on
// the table until FreeExtraBlocks releases them. A write removes the old items first, adds the new
// ones and saves at the end; if a step fails, the cached document is dropped.
struct VorloExtraBlock {
    // The next block of the table's chain, null in the last one. ExtraTextBlock tests it right
    // after allocation, so AllocateBlock has to deliver it as null.
    VorloExtraBlock* link;
    char text[kMemoTextLimit + 1];  // the item's text and its NUL
};

namespace {

using namespace vorlo;

// Returned by the functions here for input they turn down themselves; it travels the same way as a
// client status and ends in MapClientStatus.
constexpr Status kStatusRefused = 0xFFFF;
constexpr uint16_t kParagraphRecord = 129;
constexpr uint16_t kTextRunRecord = 0xFF85;
// Bytes ahead of the characters in a text run record: a record of 13 bytes carries 5 bytes of
// text.
constexpr uint32_t kTextRunHeader = 8;
constexpr uint32_t kCompositeFontId = 0x0A000001;

// A locked item value: the bytes after the type word.
class LockedValue {
public:
    // A failed lock or a value shorter than its type word leaves data() null and length() 0, so
    // callers test data() before reading. The length excludes the type word: a 10-byte item gives
    // 8.
    LockedValue(Handle value, uint32_t length) : handle_(value) {
        const auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(value));
        if (p && length >= 2) {
            data_ = p + 2;
            length_ = length - 2;
        }
    }
    // Ends the lock, so pointers from data() must not outlive the object.
    ~LockedValue() {
        if (handle_) ClientEntry<MemUnlockFn>(kSlotMemUnlock)(handle_);
    }
    // Not copyable, since a second owner of the handle would unlock the value twice.
    LockedValue(const LockedValue&) = delete;
    LockedValue& operator=(const LockedValue&) = delete;
    const uint8_t* data() const { return data_; }
    uint32_t length() const { return length_; }

private:
    Handle handle_;
    const uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
};

// Where a search stands: FindItem fills it and NextItem continues from `item`, so the same object
// has to be passed through a whole loop.
struct ItemRef {
    uint32_t item = 0;
    uint16_t type = 0;
    Handle value = 0;
    uint32_t length = 0;
};

// Starts a search by name; kStatusItemNotFound is the ordinary "no such item" answer, which
// callers keep apart from real failures.
Status FindItem(Handle document, const char* name, ItemRef& r) {
    return ClientEntry<ItemFindFn>(kSlotItemFind)(document, name, static_cast<uint16_t>(std::strlen(name)), &r.item,
                                                  &r.type, &r.value, &r.length);
}
// Overwrites `r` with the following item of that name. After the last one it gives
// kStatusItemNotFound, which is how the loops here end normally.
Status NextItem(Handle document, const char* name, ItemRef& r) {
    return ClientEntry<ItemNextFn>(kSlotItemNext)(document, r.item, name, static_cast<uint16_t>(std::strlen(name)),
                                                  &r.item, &r.type, &r.value, &r.length);
}

// A status other than 0 counts as absent, so a failing search looks the same as a missing item.
bool HasItem(Handle document, const char* name) {
    ItemRef r;
    return FindItem(document, name, r) == 0;
}

Status DeleteMemoItem(Handle document, const char* name) {
    return ClientEntry<ItemDeleteFn>(kSlotItemDelete)(document, name, static_cast<uint16_t>(std::strlen(name)));
}

// `type` is passed on its own and `length` covers only the bytes in `value`, which matches what
// LockedValue hands out.
Status AppendFlaggedItem(Handle document, uint16_t flags, const char* name, uint16_t type, const void* value,
                  uint32_t length) {
    return ClientEntry<ItemAppendFn>(kSlotItemAppend)(document, flags, name, static_cast<uint16_t>(std::strlen(name)),
                                                      type, value, length);
}

// The fonts of every "$Fonts" item and the values of every composite item of
// the field's name, from byte 65 of `out` (room R bytes); the bytes the whole
// collection needs, which may be more than R (only what fits is written).
uint32_t CollectRichText(Handle document, const char* itemName, uint8_t* out, uint32_t room, Status& status) {
    status = 0;
    uint8_t* base = out + rich_text::kPrefixSize;
    // Writes a word only if it fits entirely, so with `room` 0 the function merely measures.
    auto put16 = [&](uint32_t at, uint32_t v) {
        if (at + 2 <= room) bytes::Put16(base + at, v);
    };
    // The first word is 1 for a usable collection; the error paths clear its low byte again. The
    // merged font table starts behind it, at base + 2.
    put16(0, 1);
    put16(2, rich_text::kFontTableSignature);
    // Length and count are provisional here and are written again once the fonts of all tables are
    // known.
    put16(4, rich_text::kFontTableHeader);
    put16(6, 0);
    // Counts the bytes needed, not those written, and therefore keeps growing after the room is
    // used up. It starts behind the flag word and the table header, which ends with the count at
    // base + 6.
    uint32_t used = 8, fonts = 0;
    ItemRef r;
    for (Status s = FindItem(document, "$Fonts", r); s != kStatusItemNotFound; s = NextItem(document, "$Fonts", r)) {
        if (s) {
            status = s;
            if (room) base[0] = 0;
            return 0;
        }
        LockedValue v(r.value, r.length);
        if (!v.data() || v.length() < rich_text::kFontTableHeader) continue;
        // The count comes from the document, so the copy below is also bounded by the bytes the
        // item really has behind its header.
        const uint32_t n = bytes::Get16(v.data() + 4);
        const uint32_t bytes =
            std::min<uint32_t>(n * rich_text::kFontEntrySize, v.length() - rich_text::kFontTableHeader);
        // Only entries are taken over, without each table's own header: tables of 3 and 2 fonts
        // become one table of 5. The test of `used` against `room` also keeps the subtraction from
        // wrapping.
        if (used < room) std::memcpy(base + used, v.data() + rich_text::kFontTableHeader, std::min(bytes, room - used));
        used += bytes;
        fonts += bytes / rich_text::kFontEntrySize;
    }
    put16(4, rich_text::kFontTableHeader + rich_text::kFontEntrySize * fonts);
    put16(6, fonts);
    // The word between fonts and body gets its place now but is set to 1 only when a composite
    // item turns up.
    const uint32_t bodyWordAt = used;
    used += 2;
    bool first = true;
    for (Status s = FindItem(document, itemName, r); s != kStatusItemNotFound; s = NextItem(document, itemName, r)) {
        if (s) {
            status = s;
            if (room) base[0] = 0;
            return 0;
        }
        // The first item of another type ends the collection; composite items found before it are
        // kept.
        if (r.type != kTypeComposite) break;
        if (first) put16(bodyWordAt, 1);
        first = false;
        LockedValue v(r.value, r.length);
        if (!v.data()) continue;
        if (used < room) std::memcpy(base + used, v.data(), std::min(v.length(), room - used));
        // Consecutive items are joined without a separator, so a body split over several items
        // comes out as one run of bytes.
        used += v.length();
    }
    return used;
}

// The state ExtractText carries from record to record, and from item to item, during one
// flattening. `used` excludes the NUL and stays below `capacity` unless that is 0; `atStart` holds
// until the first paragraph or text run.
struct ExtractContext {
    char* buffer;
    uint16_t capacity;
    uint16_t used;
    uint32_t atStart;
};

// The composite items of the field's name flattened to text within `capacity` bytes.
uint32_t FlattenRichText(Handle document, const char* itemName, char* buffer, uint16_t capacity, Status& status) {
    status = 0;
    ExtractContext context{buffer, capacity, 0, 1};
    if (capacity) buffer[0] = 0;
    ItemRef r;
    Status s = FindItem(document, itemName, r);
    // A first item that is not composite gives empty text and no error.
    if (s == 0 && r.type != kTypeComposite) return 0;
    for (; s == 0; s = NextItem(document, itemName, r)) {
        if (r.type != kTypeComposite) continue;
        LockedValue v(r.value, r.length);
        if (v.data())
            s = ClientEntry<CompositeWalkFn>(kSlotCompositeWalk)(v.data(), v.length(), &ExtractText, &context);
        if (s) break;
    }
    // Running out of items is the normal end of the loop; another nonzero status came from the
    // search or the walk, and partial text is not handed out.
    if (s != kStatusItemNotFound && s != 0) {
        status = s;
        if (capacity) buffer[0] = 0;
        return 0;
    }
    return context.used;
}

// Makes the first block on demand and keeps it on the table, so later reads reuse the same memory.
// Null when the allocation fails.
VorloExtraBlock* TextBuffer(VorloTable& t) {
    if (!t.extraBlocks) t.extraBlocks = static_cast<VorloExtraBlock*>(AllocateBlock(sizeof(VorloExtraBlock)));
    return t.extraBlocks;
}

}  // namespace

// Follows `n` links from the first block and adds the ones that are absent: n = 2 on an empty
// chain allocates three blocks. If memory runs out midway, the blocks made so far stay in the
// chain for FreeExtraBlocks.
char* ExtraTextBlock(VorloTable& t, size_t n) {
    VorloExtraBlock* block = TextBuffer(t);
    for (size_t i = 0; block && i < n; ++i) {
        if (!block->link) block->link = static_cast<VorloExtraBlock*>(AllocateBlock(sizeof(VorloExtraBlock)));
        block = block->link;
    }
    return block ? block->text : nullptr;
}

void FreeExtraBlocks(VorloTable& t) {
    for (VorloExtraBlock* block = t.extraBlocks; block;) {
        // Read before the block is freed, because the link lies inside that memory.
        VorloExtraBlock* next = block->link;
        FreeBlock(block);
        block = next;
    }
    // Lets the table be used again: the next TextBuffer call starts a new chain instead of using
    // freed blocks.
    t.extraBlocks = nullptr;
}

namespace {

// Fills 16 bytes: the record id at 0, the value handle at 4, the item in two bytes at 8 and the
// length at 10. The last two bytes stay zero.
void FillLocator(uint8_t* locator, uint32_t id, const ItemRef& r) {
    std::memset(locator, 0, 16);
    bytes::Put32(locator, id);
    bytes::Put32(locator + 4, r.value);
    bytes::Put16(locator + 8, static_cast<uint16_t>(r.item));
    bytes::Put32(locator + 10, r.length);
}

// The locator describes the first item of the name. `valueLength` is the full length of what was
// produced, including the NUL for text; a rich-text value may need more than the buffer holds.
int ReadMemoValue(VorloTable& t, uint32_t id, uint32_t field, uint8_t* nullFlag, uint32_t* bufferSize,
                  uint8_t* buffer, uint32_t* valueLength, uint8_t* locator) {
    const uint32_t valueType = t.head.fields[field].valueType;
    if (valueType != kFieldMemo && valueType != kFieldPicture) return kErrGeneral;
    uint32_t document = 0;
    if (const int r = CachedDocument(t, id, document)) return r;
    const char* name = FieldItemName(t, field);
    ItemRef item;
    // A document without the item is a blank value and no error; `valueLength` keeps the 0 that
    // ReadMemo gave it.
    if (Status s = FindItem(document, name, item)) {
        if (s != kStatusItemNotFound) return MapClientStatus(s, 0);
        *nullFlag = kBlankValue;
        return kOk;
    }
    if (locator) FillLocator(locator, id, item);
    const uint32_t size = *bufferSize;
    // A caller that only wants the locator passes no buffer and is done here.
    if (size == 0 || !buffer) return kOk;
    Status status = 0;
    uint32_t length = 0;
    if (item.type == kTypeComposite) {
        if (valueType == kFieldMemo) {
            // One byte is held back before the cast to 16 bits. For a buffer of 256 the capacity
            // is 255; ExtractText keeps one more for its NUL, so at most 254 characters arrive and
            // the length is 255 with the NUL.
            const auto capacity = static_cast<uint16_t>(std::min<uint32_t>(size - 1, kMemoTextLimit));
            length = FlattenRichText(document, name, reinterpret_cast<char*>(buffer), capacity, status) + 1;
        } else {
            // Held at 0 when the buffer cannot take more than the prefix, where the subtraction
            // would wrap. CollectRichText then only measures and no prefix is written.
            const uint32_t room = size > rich_text::kPrefixSize ? size - rich_text::kPrefixSize : 0;
            length = rich_text::kPrefixSize + CollectRichText(document, name, buffer, room, status);
            if (room && status == 0) rich_text::WritePrefix(buffer, length, t.connection->database, id, name);
        }
    } else {
        // A picture field can only be served from composite items, as plain text has no rich-text
        // form here.
        if (valueType == kFieldPicture) return kErrGeneral;
        VorloExtraBlock* block = TextBuffer(t);
        if (!block) return kErrNoMemory;
        const auto limit = static_cast<uint16_t>(std::min<uint32_t>(size - 1, kMemoTextLimit));
        const auto nameLength = static_cast<uint16_t>(std::strlen(name));
        // The client's text goes to the table's block first, because conversion and line breaks
        // can change its length before it reaches the caller's buffer.
        const uint16_t n = ClientEntry<ItemTextFn>(kSlotItemText)(document, name, nameLength, block->text,
                                                                  static_cast<uint16_t>(limit + 1), 0);
        std::string converted;
        // When the conversion fails, the client's bytes are used unconverted, so the read still
        // gives text.
        if (!FromClientText(std::string_view(block->text, n), converted, std::min<size_t>(size - 1, kMemoTextLimit)))
            converted.assign(block->text, n);
        length = static_cast<uint32_t>(CopyLinesAsCrLf(converted, size - 1, reinterpret_cast<char*>(buffer))) + 1;
    }
    *nullFlag = length ? 0 : kBlankValue;
    *valueLength = length;
    // The size only shrinks: 300 bytes in a buffer of 1000 report 300. A rich-text value needing
    // 5000 leaves 1000 here and 5000 in `valueLength`, which shows the caller that it was cut.
    if (length < *bufferSize) *bufferSize = length;
    return status ? MapClientStatus(status, 0) : kOk;
}

// Deletes the item when the document has one (546 is success).
Status DeleteIfPresent(Handle document, const char* name) {
    if (!HasItem(document, name)) return 0;
    return DeleteMemoItem(document, name);
}

// A private folder for attachment files on their way between documents:
// made on first need, only this user may enter it, and it goes when the copy
// is done (each file in it is deleted as soon as it is attached).
class AttachmentFolder {
public:
    AttachmentFolder() = default;
    AttachmentFolder(const AttachmentFolder&) = delete;
    AttachmentFolder& operator=(const AttachmentFolder&) = delete;
    // rmdir removes only an empty folder, so each file must be unlinked before the object goes, as
    // CopyAttachments does.
    ~AttachmentFolder() {
        if (!folder_.empty()) rmdir(folder_.c_str());
    }

    // A new empty file in the folder, made with O_EXCL under the attachment name.
    bool NewFile(std::string& path) {
        // The folder is made once and reused for later files; if it cannot be made, no file is
        // tried.
        if (folder_.empty() && (folder_ = MakePrivateFolder("vlmr-att-")).empty()) return false;
        // Each failed open leads to a new name. O_EXCL makes a name that already exists fail
        // instead of opening that file, and the limit ends the loop when the folder itself cannot
        // be written.
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name;
            std::string candidate;
            if (!AttachmentFileName(candidate, name)) return false;
            path = folder_ + "/" + name;
            const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (fd >= 0) {
                close(fd);
                return true;
            }
        }
        return false;
    }

private:
    std::string folder_;
};

// Copies every attachment and OLE object description of the source document
// into the target (saved first).
Status CopyAttachments(Handle target, Handle source) {
    bool hasOle = HasItem(source, "$OLEOBJINFO");
    AttachmentFolder folder;
    ItemRef r;
    Status s = FindItem(source, "$FILE", r);
    for (; s == 0; s = NextItem(source, "$FILE", r)) {
        std::vector<uint8_t> work;
        {
            LockedValue v(r.value, r.length);
            if (!v.data()) return kStatusRefused;
            // Copied so that the lock ends with this block, before the client is asked to extract
            // from the same item.
            work.assign(v.data(), v.data() + std::min<uint32_t>(v.length(), kMemoTextLimit));
        }
        // Has to come before the next test, whose subtraction would wrap for a shorter value.
        if (work.size() < kAttachmentNameAt) return kStatusRefused;
        const uint32_t nameLength = bytes::Get16(work.data() + kAttachmentNameLengthAt);
        if (nameLength > work.size() - kAttachmentNameAt) return kStatusRefused;
        const std::string shown(reinterpret_cast<const char*>(work.data() + kAttachmentNameAt), nameLength);
        std::string file;
        if (!folder.NewFile(file)) return kStatusRefused;
        // The temporary path and the shown name are kept apart: the name stored in the document is
        // passed to the target as a label and is not used as a path.
        Status step = ClientEntry<ExtractFileFn>(kSlotExtractFile)(source, r.item, file.c_str(), 0);
        if (!step)
            step = ClientEntry<AttachFileFn>(kSlotAttachFile)(target, "$FILE", 5, file.c_str(), shown.c_str(),
                                                              bytes::Get16(work.data() + kAttachmentFlagsAt));
        // Done whether or not the two steps worked, since a file left behind would keep the folder
        // from being removed.
        unlink(file.c_str());
        if (step) return step;
    }
    if (s != kStatusItemNotFound) return s;
    if (!hasOle) return 0;
    for (s = FindItem(source, "$OLEOBJINFO", r); s == 0; s = NextItem(source, "$OLEOBJINFO", r)) {
        LockedValue v(r.value, r.length);
        if (!v.data()) continue;
        // Two bytes below the limit: 63998 bytes and the two-byte type word make 64000.
        if (Status a = AppendFlaggedItem(target, 4, "$OLEOBJINFO", r.type, v.data(),
                                  std::min<uint32_t>(v.length(), kMemoTextLimit - 2)))
            return a;
    }
    return s == kStatusItemNotFound ? 0 : s;
}

// True when the handle is one of this connection's open databases.
bool OwnDatabase(const VorloConnection& c, uint32_t database) {
    return database && (database == c.database || database == c.tempDatabase);
}

// Outlives WriteRichText on purpose: `source` is the document opened there, and WriteMemoValue
// closes it after success and failure alike, so the early returns need no cleanup.
struct WriteState {
    Status status = 0;
    Handle source = 0;
};

// Splits the value into font table and body, stores both as items and then decides about
// attachments. Expects that the caller has removed the old items of `name`; `nullFlag` is cleared
// on the paths that return 0.
Status WriteRichText(VorloTable& t, uint32_t id, Handle document, const char* name, uint16_t itemType,
                     const uint8_t* data, uint32_t length, uint8_t* nullFlag, WriteState& w) {
    if (itemType != kTypeComposite) return kStatusRefused;
    rich_text::RichTextMemoValue parts;
    const rich_text::ReadResult read = rich_text::Read(data, length, parts);
    if (read == rich_text::ReadResult::kNotRichText) {
        // Another kind of value with a sound header is not this item's: nothing is written.
        *nullFlag = 0;
        return 0;
    }
    if (read != rich_text::ReadResult::kOk) return kStatusRefused;
    // The value's font table replaces the document's.
    while (HasItem(document, "$Fonts"))
        if (Status s = DeleteMemoItem(document, "$Fonts")) return s;
    if (Status s = AppendFlaggedItem(document, 0, "$Fonts", kTypeComposite, parts.fontTable, parts.fontTableLength)) return s;
    if (parts.bodyLength)
        if (Status s = AppendFlaggedItem(document, 0, name, kTypeComposite, parts.body,
                                  std::min<uint32_t>(parts.bodyLength, kMemoTextLimit)))
            return s;
    const VorloConnection& c = *t.connection;
    // The value came from this very record, so its attachments are already in the document and
    // copying would double them.
    const bool sameDocument = parts.documentId == id && parts.database == c.database;
    if (!parts.bodyLength || parts.database == 0 || sameDocument) {
        if (parts.bodyLength) {
            *nullFlag = 0;
            return 0;
        }
        // An empty body means the content is gone, so the attachments and OLE descriptions that
        // belonged to it are removed too, after a save.
        if (Status s = ClientEntry<DocSaveFn>(kSlotDocSave)(document, 0)) return s;
        if (Status s = DeleteIfPresent(document, "$FILE")) return s;
        if (Status s = DeleteIfPresent(document, "$OLEOBJINFO")) return s;
        *nullFlag = 0;
        return 0;
    }
    // A value from elsewhere brings its attachments only from a database this
    // connection has open and a document that opens there; a pasted or
    // foreign value is written without them.
    if (!OwnDatabase(c, parts.database)) {
        *nullFlag = 0;
        return 0;
    }
    // The target is saved before attachments are added, as CopyAttachments expects.
    if (Status s = ClientEntry<DocSaveFn>(kSlotDocSave)(document, 0)) return s;
    // A source that does not open is no error: the text is kept and only the attachments are left
    // out. The handle is reset so that the caller does not close it.
    if (ClientEntry<DocOpenFn>(kSlotDocOpen)(parts.database, parts.documentId, 0, &w.source) != 0) {
        w.source = 0;
        *nullFlag = 0;
        return 0;
    }
    uint16_t signedFlag = 0, sealed = 0;
    // Has to happen before CopyAttachments reads the source's items.
    if (ClientEntry<SealInfoFn>(kSlotSealInfo)(w.source, &signedFlag, &sealed) == 1 && sealed == 1)
        ClientEntry<UnsealFn>(kSlotUnseal)(w.source, 0, 0);
    if (Status s = CopyAttachments(document, w.source)) return s;
    *nullFlag = 0;
    return 0;
}

// The pieces of the text between ";" separators, the last one included.
std::vector<std::string_view> ListPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(';', at);
        pieces.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return pieces;
}

Status WriteTextList(Handle document, const char* name, const std::string& text) {
    const std::vector<std::string_view> pieces = ListPieces(text);
    // The client takes the number of entries as a 16-bit value, so a larger count would be cut by
    // the cast below.
    if (pieces.size() > 0xFFFF) return kStatusRefused;
    Handle list = 0;
    uint32_t size = 0;
    if (Status s = ClientEntry<ListAllocateFn>(kSlotListAllocate)(static_cast<uint16_t>(pieces.size()),
                                                                  static_cast<uint16_t>(text.size()), &list, &size))
        return s;
    Status s = 0;
    for (size_t k = 0; k < pieces.size() && !s; ++k)
        s = ClientEntry<ListSetEntryFn>(kSlotListSetEntry)(list, 0, static_cast<uint16_t>(k), pieces[k].data(),
                                                           static_cast<uint16_t>(pieces[k].size()));
    if (!s) {
        // The list's whole size: the count, the lengths and the texts.
        size = 2 + 2 * static_cast<uint32_t>(pieces.size());
        for (std::string_view piece : pieces) size += static_cast<uint32_t>(piece.size());
        const auto* block = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(list));
        s = AppendFlaggedItem(document, 4, name, kTypeTextList, block, size);
        // Some documents refuse the flag for this item; the same list is then added without flags.
        if (s == kStatusItemFlagsRefused) s = AppendFlaggedItem(document, 0, name, kTypeTextList, block, size);
        ClientEntry<MemUnlockFn>(kSlotMemUnlock)(list);
    }
    // The client's list release frees the list's memory too.
    ClientEntry<ListReleaseFn>(kSlotListRelease)(list);
    return s;
}

// Turns each CR LF into a single NUL, the line break in stored text: "a\r\nb" becomes the three
// bytes a, NUL, b. A CR or LF standing alone is kept. Because of the NULs the length must come
// from size(), not from strlen.
Status WriteText(Handle document, const char* name, std::string text) {
    std::string stored;
    stored.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            stored.push_back('\0');
            ++i;
        } else {
            stored.push_back(text[i]);
        }
    }
    const auto nameLength = static_cast<uint16_t>(std::strlen(name));
    Status s = ClientEntry<ItemSetTextFn>(kSlotItemSetText)(document, name, nameLength, stored.data(),
                                                            static_cast<uint16_t>(stored.size()));
    if (s == kStatusItemFlagsRefused) {
        // Clears what may exist under the name, so that the append without flags does not leave a
        // second item beside it.
        DeleteMemoItem(document, name);
        s = AppendFlaggedItem(document, 0, name, kTypeText, stored.data(), static_cast<uint32_t>(stored.size()));
    }
    return s;
}

}  // namespace

Status AppendTextList(Handle document, const char* name, const std::string& text) {
    return WriteTextList(document, name, text);
}

// Builds the composite in memory: style first, since the text refers to its id, then text, then
// the optional link. Nothing reaches the document before the close at the end.
Status WriteCompositeText(Handle document, const char* name, const std::string& text, const CompositeLink* link) {
    Handle composite = 0;
    if (Status s = ClientEntry<CompositeCreateFn>(kSlotCompositeCreate)(&composite)) return s;
    const std::string styleName = OwnString(IDS_VR_PARAGRAPH_STYLE, 64);
    const std::string delimiter = OwnString(IDS_VR_LINE_DELIMITER, 8);
    ParagraphStyle style{};
    style.leftMargin = 1440;
    style.firstLineLeftMargin = 1440;
    uint32_t styleId = 0;
    Status s = ClientEntry<CompositeDefineStyleFn>(kSlotCompositeDefineStyle)(
        composite, &style, styleName.c_str(), static_cast<uint16_t>(styleName.size()), &styleId);
    // Feeds the text in pieces of at most 64000 bytes: 130000 bytes go as 64000, 64000 and 2000.
    // Empty text still makes one call, because `at == 0` lets the first round through.
    for (size_t at = 0; !s && (at < text.size() || at == 0); at += kMemoTextLimit) {
        const size_t n = std::min<size_t>(text.size() - at, kMemoTextLimit);
        s = ClientEntry<CompositeAddTextFn>(kSlotCompositeAddText)(composite, styleId, kCompositeFontId,
                                                                   text.data() + at, static_cast<uint32_t>(n),
                                                                   delimiter.c_str(), 2, 0);
        if (text.empty()) break;
    }
    if (!s && link)
        s = ClientEntry<CompositeAddLinkFn>(kSlotCompositeAddLink)(composite, link->database, link->view,
                                                                   link->document, link->comment.data(),
                                                                   static_cast<uint16_t>(link->comment.size()));
    if (!s)
        return ClientEntry<CompositeCloseFn>(kSlotCompositeClose)(composite, document, name,
                                                                  static_cast<uint16_t>(std::strlen(name)));
    // Only for failures before the close; a composite that was closed does not come here.
    ClientEntry<CompositeDiscardFn>(kSlotCompositeDiscard)(composite);
    return s;
}

namespace {

// The arguments are checked before the first deletion, so a refused call leaves the old value in
// place. Picture fields go to WriteRichText; memo text is converted and written by the item's
// type.
int WriteMemoValue(VorloTable& t, uint32_t id, uint32_t field, uint8_t* nullFlag, uint32_t length,
                   const uint8_t* data) {
    const uint32_t valueType = t.head.fields[field].valueType;
    if (valueType != kFieldMemo && valueType != kFieldPicture) return kErrGeneral;
    const uint16_t itemType = t.fieldInfos[field]->itemType;
    // Text items and text lists refuse overlong input outright, while text for a composite item is
    // cut at the limit further down.
    if ((itemType == kTypeText || itemType == kTypeTextList) && length > kMemoTextLimit) return kErrGeneral;
    if (length && !data) return kErrBadArgument;
    uint32_t document = 0;
    if (const int r = CachedDocument(t, id, document)) return r;
    const char* name = FieldItemName(t, field);
    WriteState w;
    // Every item of the name goes: a rich-text value may span several.
    do w.status = DeleteMemoItem(document, name);
    while (w.status == 0);
    // The loop above runs until a deletion fails, so "not found" is its success; a different
    // status is a real error and stops the write.
    if (w.status == kStatusItemNotFound) w.status = 0;
    if (!w.status) {
        *nullFlag = kBlankValue;
        if (length == 0) {
        } else if (valueType == kFieldPicture) {
            w.status = WriteRichText(t, id, document, name, itemType, data, length, nullFlag, w);
        } else {
            std::string text;
            const std::string_view plain(reinterpret_cast<const char*>(data),
                                         std::min<uint32_t>(length, kMemoTextLimit));
            // The converted text may grow to twice its size, but not past 64000 bytes. If the
            // conversion fails, the bytes are stored as they came.
            if (!ToClientText(plain, text, std::min<size_t>(2 * plain.size(), kMemoTextLimit))) text.assign(plain);
            if (itemType == kTypeTextList)
                w.status = WriteTextList(document, name, text);
            else if (itemType == kTypeText)
                w.status = WriteText(document, name, text);
            else
                w.status = WriteCompositeText(document, name, text);
            if (!w.status) *nullFlag = 0;
        }
    }
    // On failure the document is not saved here but dropped from the cache: its old items may
    // already be deleted, and a later call must not go on with that state.
    if (!w.status) w.status = ClientEntry<DocSaveFn>(kSlotDocSave)(document, 0);
    if (w.status) DropCachedDocument(t);
    if (w.source) ClientEntry<DocCloseFn>(kSlotDocClose)(w.source);
    return w.status ? MapClientStatus(w.status, 0) : kOk;
}

}  // namespace
}  // namespace lqvorlo

using namespace lqvorlo;

// Callback of FlattenRichText, called once per record. It returns 0 on each path, even with a full
// buffer, so the walk goes on and later text is simply left out.
VLMR_EXPORT uint16_t ExtractText(const uint8_t* record, uint16_t type, uint32_t length, void* context) {
    auto* c = static_cast<ExtractContext*>(context);
    if (type == kParagraphRecord) {
        // Breaks go between paragraphs, not before the first: paragraph, "ab", paragraph, "cd"
        // gives "ab\r\ncd".
        if (c->atStart) {
            c->atStart = 0;
        } else if (c->used + 2 < c->capacity) {
            c->buffer[c->used++] = '\r';
            c->buffer[c->used++] = '\n';
            c->buffer[c->used] = 0;
        }
        return 0;
    }
    if (type != kTextRunRecord) return 0;
    // Text ahead of the first paragraph record also ends the start, so the next paragraph gets its
    // break.
    c->atStart = 0;
    // The first test covers capacity 0, where the subtraction below would wrap; the second skips
    // runs that have no characters behind their header.
    if (c->used >= c->capacity || length <= kTextRunHeader) return 0;
    // Leaves one byte for the NUL: with capacity 255 and 250 used, at most 4 bytes are taken.
    const uint32_t n = std::min<uint32_t>(length - kTextRunHeader, c->capacity - c->used - 1u);
    if (n == 0) return 0;
    std::string converted;
    const std::string_view run(reinterpret_cast<const char*>(record + kTextRunHeader), n);
    if (!FromClientText(run, converted, c->capacity - c->used - 1u)) converted.assign(run);
    char* at = c->buffer + c->used;
    std::memcpy(at, converted.data(), converted.size());
    c->used = static_cast<uint16_t>(c->used + converted.size());
    c->buffer[c->used] = 0;
    // A NUL inside the run is a line break: it becomes CR LF while room lasts.
    size_t count = converted.size();
    // strlen stops at the first NUL, so a result below `count` means one lies inside the run. The
    // tail moves up by one and CR LF takes the NUL's place: "a", NUL, "b" grows from 3 to 4 bytes.
    // Without room for the extra byte the remaining NULs stay.
    while (std::strlen(at) < count && c->used < c->capacity - 1u) {
        char* nul = at + std::strlen(at);
        std::memmove(nul + 1, nul, static_cast<size_t>(c->buffer + c->used - nul));
        nul[0] = '\r';
        nul[1] = '\n';
        ++c->used;
        ++count;
        c->buffer[c->used] = 0;
    }
    return 0;
}

VLMR_EXPORT int ReadMemo(lqvorlo::VorloTable* t, const uint32_t* id, SlotWord field, uint8_t* nullFlag,
                         uint32_t* bufferSize, uint8_t* buffer, uint32_t* valueLength, uint8_t* locator) {
    if (!t || !id || !nullFlag || !bufferSize || !valueLength) return kErrBadArgument;
    // Tested at full width, before the cast to 32 bits and before the number is used as an index.
    if (field >= t->head.fieldCount) return kErrNotSupported;
    *valueLength = 0;
    // A caller that already marks the value as blank gets length 0 without the document being
    // looked up.
    if (*nullFlag & kBlankValue) return kOk;
    return ReadMemoValue(*t, SlotRecordNumber(id), static_cast<uint32_t>(field), nullFlag, bufferSize, buffer,
                         valueLength, locator);
}

VLMR_EXPORT int WriteMemo(lqvorlo::VorloTable* t, const uint32_t* id, SlotWord field, uint8_t* nullFlag,
                          uint32_t length, const uint8_t* data) {
    // `data` may be null here, since a blank value has none; WriteMemoValue refuses null only
    // together with a nonzero length.
    if (!t || !id || !nullFlag) return kErrBadArgument;
    if (field >= t->head.fieldCount) return kErrNotSupported;
    return WriteMemoValue(*t, SlotRecordNumber(id), static_cast<uint32_t>(field), nullFlag, length, data);
}
