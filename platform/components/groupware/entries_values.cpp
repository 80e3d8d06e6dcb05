// Typed item writes, text items, summaries and attachments.
#include <strings.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "byte_order.h"
#include "client_entries.h"
#include "client_state.h"
#include "value_codec.h"

namespace vorlo {
namespace {

// 16 MiB, or 16777216 bytes. It applies to the file's content, without the head and name stored in
// front of it.
constexpr size_t kAttachmentLimit = 16u << 20;

// Replaces the first item of that name, or appends one.
Status PutItem(Handle document, const char* name, uint16_t nameLength, uint16_t type, const uint8_t* value,
               uint32_t length) {
    OpenDocument* doc = DocumentOf(document);
    if (!doc || !name) return kStatusBadHandle;
    // Only a bad handle stops the write. An item that was not there to delete is no error, since
    // the append creates it. The callers hold the client lock across both steps.
    if (ClientItemDelete(document, name, nameLength) == kStatusBadHandle) return kStatusBadHandle;
    return ClientItemAppend(document, 0, name, nameLength, type, value, length);
}

}  // namespace

// Returns the number of bytes copied. 0 can mean an empty text, no such item or an item of another
// type.
uint16_t ClientItemGetText(Handle document, const char* name, uint16_t nameLength, char* buffer, uint16_t size) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (!doc || !name || !buffer || size == 0) return 0;
    // Set before the search, so that each later return of 0 leaves an empty text in the buffer.
    buffer[0] = 0;
    for (const StoredItem& item : doc->note.items) {
        // The name comes with a length and need not end in a zero. Comparing the lengths first
        // makes this a match of whole names, not of a beginning.
        if (item.name.size() != nameLength || strncasecmp(item.name.c_str(), name, nameLength) != 0) continue;
        // While the document is sealed, a sealed item counts as absent, and the search goes on to
        // a later item of that name.
        if (doc->sealed && (item.flags & kItemSealed)) continue;
        // The first item that matches decides. A number or list is not converted to text, and a
        // later text item of the same name is not looked for.
        if (item.type != kTypeText) return 0;
        // One byte is kept for the closing zero: "hello" with a size of 4 is cut to "hel", and 3
        // is returned.
        const size_t n = std::min<size_t>(item.value.size(), size - 1u);
        if (n) std::memcpy(buffer, item.value.data(), n);  // an empty value may hold no storage
        buffer[n] = 0;
        return static_cast<uint16_t>(n);
    }
    return 0;
}

// The number goes through its 64-bit pattern, so that Put64 sets the byte order of the stored
// value.
Status ClientItemSetNumber(Handle document, const char* name, uint16_t nameLength, const double* number) {
    if (!number) return kStatusBadHandle;
    std::lock_guard guard(Client().lock);
    uint64_t bits;
    std::memcpy(&bits, number, 8);
    uint8_t v[8];
    bytes::Put64(v, bits);
    return PutItem(document, name, nameLength, kTypeNumber, v, 8);
}

// Stores the eight stamp bytes as they are, time first and then date, without a range check.
Status ClientItemSetTime(Handle document, const char* name, uint16_t nameLength, const uint8_t stamp[8]) {
    if (!stamp) return kStatusBadHandle;
    std::lock_guard guard(Client().lock);
    return PutItem(document, name, nameLength, kTypeTime, stamp, 8);
}

// A summary starts with its total size and entry count, followed by a pair of lengths for each
// entry and then the names and values themselves. *value points into the summary, so it is valid
// only as long as the summary is. The type, value and length pointers may each be null.
Status ClientSummaryValue(const void* summary, const char* name, const uint8_t** value, uint16_t* type,
                          uint16_t* length) {
    if (!summary || !name) return kStatusBadHandle;
    const auto* p = static_cast<const uint8_t*>(summary);
    const size_t total = bytes::Get16(p), count = bytes::Get16(p + 2);
    // The head and the table of lengths must fit in the total: 2 entries need at least 4 + 8 = 12
    // bytes. This also keeps total - at below from wrapping.
    if (total < 4 || 4 + 4 * count > total) return kStatusBadValue;
    const size_t wanted = std::strlen(name);
    size_t at = 4 + 4 * count;
    for (size_t i = 0; i < count; ++i) {
        const size_t n = bytes::Get16(p + 4 + 4 * i), v = bytes::Get16(p + 6 + 4 * i);
        // Checked before the entry is touched. As each step moves by no more than what is left, at
        // never passes total.
        if (n + v > total - at) return kStatusBadValue;
        if (n == wanted && strncasecmp(reinterpret_cast<const char*>(p + at), name, n) == 0) {
            // A value begins with its two-byte type, which the returned pointer and length leave
            // out.
            if (v < 2) return kStatusBadValue;
            if (type) *type = bytes::Get16(p + at + n);
            if (value) *value = p + at + n + 2;
            if (length) *length = static_cast<uint16_t>(v - 2);
            return kStatusOk;
        }
        at += n + v;
    }
    return kStatusItemNotFound;
}

// Builds one item value from a fixed head, the shown name and the file's content. It always
// appends, so attaching twice gives two items, and nothing is added to the document unless every
// check has passed.
Status ClientAttachFile(Handle document, const char* name, uint16_t nameLength, const char* file,
                        const char* attachmentName, uint16_t flags) {
    if (!file || !attachmentName) return kStatusBadHandle;
    std::lock_guard guard(Client().lock);
    if (!DocumentOf(document)) return kStatusBadHandle;
    std::ifstream in(file, std::ios::binary);
    if (!in) return kStatusNoFile;
    std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.size() > kAttachmentLimit) return kStatusBufferSmall;
    const size_t shown = std::strlen(attachmentName);
    // The head stores the length of the name in 16 bits.
    if (shown > 0xFFFF) return kStatusBadValue;
    std::vector<uint8_t> value(kAttachmentNameAt + shown);
    bytes::Put16(value.data() + kAttachmentNameLengthAt, static_cast<uint32_t>(shown));
    bytes::Put16(value.data() + kAttachmentFlagsAt, flags);
    bytes::Put32(value.data() + kAttachmentSizeAt, static_cast<uint32_t>(content.size()));
    std::memcpy(value.data() + kAttachmentNameAt, attachmentName, shown);
    value.insert(value.end(), content.begin(), content.end());
    return ClientItemAppend(document, 0, name, nameLength, kTypeAttachment, value.data(),
                            static_cast<uint32_t>(value.size()));
}

// Items are numbered from 1. The item is checked before the output file is opened, because opening
// empties a file that already exists.
Status ClientExtractFile(Handle document, uint32_t item, const char* file, uint16_t) {
    if (!file) return kStatusBadHandle;
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (!doc) return kStatusBadHandle;
    if (item == 0 || item > doc->note.items.size()) return kStatusItemNotFound;
    const StoredItem& it = doc->note.items[item - 1];
    // The value must at least hold the fixed head before the name length can be read from it.
    if (it.type != kTypeAttachment || it.value.size() < kAttachmentNameAt) return kStatusBadValue;
    const size_t shown = bytes::Get16(it.value.data() + kAttachmentNameLengthAt);
    // Without this check, a name length larger than the value would make the size of the content
    // wrap below.
    if (kAttachmentNameAt + shown > it.value.size()) return kStatusBadValue;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return kStatusIo;
    out.write(reinterpret_cast<const char*>(it.value.data() + kAttachmentNameAt + shown),
              static_cast<std::streamsize>(it.value.size() - kAttachmentNameAt - shown));
    return out ? kStatusOk : kStatusIo;
}

// Returns 1 if any item carries the sealed flag, even after the document has been unsealed;
// *sealed tells whether it is still closed. *signedFlag is set to 0 in every case.
uint16_t ClientSealInfo(Handle document, uint16_t* signedFlag, uint16_t* sealed) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (signedFlag) *signedFlag = 0;
    if (sealed) *sealed = 0;
    if (!doc) return 0;
    bool any = false;
    for (const StoredItem& item : doc->note.items) any |= (item.flags & kItemSealed) != 0;
    if (!any) return 0;
    if (sealed) *sealed = doc->sealed ? 1 : 0;
    return 1;
}

// Opens the document if the current user is named in a $Readers item. Only the document's sealed
// mark is cleared; the items keep their flags, which is why ClientSealInfo goes on returning 1.
Status ClientUnseal(Handle document, uint32_t, uint32_t) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = DocumentOf(document);
    if (!doc) return kStatusBadHandle;
    if (!doc->sealed) return kStatusOk;
    char user[256];
    const uint16_t n = ClientUserName(user, sizeof user);
    for (const StoredItem& item : doc->note.items) {
        if (strcasecmp(item.name.c_str(), "$Readers") != 0) continue;
        // Filled afresh for each $Readers item, so several such items are tried in turn. A text
        // counts as one name and a list as many; a list that cannot be decoded ends the call with
        // kStatusBadValue.
        std::vector<std::string_view> readers;
        if (item.type == kTypeText)
            readers.emplace_back(reinterpret_cast<const char*>(item.value.data()), item.value.size());
        else if (item.type == kTypeTextList && !DecodeTextList(item.value.data(), item.value.size(), readers))
            return kStatusBadValue;
        for (std::string_view r : readers)
            if (r.size() == n && strncasecmp(r.data(), user, n) == 0) {
                doc->sealed = false;
                return kStatusOk;
            }
    }
    return kStatusNotReader;
}

}  // namespace vorlo
