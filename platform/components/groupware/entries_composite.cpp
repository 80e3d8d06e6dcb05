// Composite text built from plain text: paragraphs and text runs collected
// under a handle, then closed into a document's item.
#include <cstring>
#include <string_view>

#include "byte_order.h"
#include "client_entries.h"
#include "client_state.h"
#include "value_codec.h"

namespace vorlo {
namespace {

constexpr uint16_t kParagraph = 129;
constexpr uint16_t kTextRun = 0xFF85;
constexpr uint16_t kLinkRecord = 0xFF8C;   // database id, view and document unids, comment
constexpr uint16_t kStyleRecord = 0xFF83;  // u32 style id, five u16 style values, the name

// The pointer is good while the client lock is held and the composite has not been erased.
std::vector<uint8_t>* CompositeOf(Handle composite) {
    auto it = Client().composites.find(composite);
    return it == Client().composites.end() ? nullptr : &it->second;
}

// Each run opens a paragraph of its own with a record that has no body. The run's body is the font
// id and then the bare text, without a closing zero: "Hi" takes 6 bytes, and an empty text leaves
// an empty paragraph.
void AddRun(std::vector<uint8_t>& stream, uint32_t fontId, std::string_view text) {
    AppendCompositeRecord(stream, kParagraph, nullptr, 0);
    std::vector<uint8_t> body(4 + text.size());
    bytes::Put32(body.data(), fontId);
    std::memcpy(body.data() + 4, text.data(), text.size());
    AppendCompositeRecord(stream, kTextRun, body.data(), body.size());
}

}  // namespace

Status ClientCompositeCreate(Handle* composite) {
    if (!composite) return kStatusBadHandle;
    std::lock_guard guard(Client().lock);
    *composite = Client().nextHandle++;
    // Indexing the map creates the empty stream, which makes the handle known before any text is
    // added.
    Client().composites[*composite];
    return kStatusOk;
}

Status ClientCompositeDefineStyle(Handle composite, const ParagraphStyle* style, const char* name, uint16_t nameLength,
                                  uint32_t* styleId) {
    if (!style || !styleId || (!name && nameLength)) return kStatusBadHandle;
    std::lock_guard guard(Client().lock);
    std::vector<uint8_t>* stream = CompositeOf(composite);
    if (!stream) return kStatusBadHandle;
    *styleId = Client().nextHandle++;
    // The fixed part is 4 bytes of id and five 2-byte values, 14 in all; the values stand at
    // offsets 4, 6, 8, 10 and 12, and the name follows. Style ids come from the counter that also
    // numbers the composites, so two composites do not share one.
    std::vector<uint8_t> body(14 + nameLength);
    bytes::Put32(body.data(), *styleId);
    const uint16_t values[5] = {style->leftMargin, style->firstLineLeftMargin, style->rightMargin, style->spacing,
                                style->flags};
    for (int i = 0; i < 5; ++i) bytes::Put16(body.data() + 4 + 2 * i, values[i]);
    if (nameLength) std::memcpy(body.data() + 14, name, nameLength);
    AppendCompositeRecord(*stream, kStyleRecord, body.data(), body.size());
    return kStatusOk;
}

// Adds the text as one paragraph, or in delimiter mode 2 as one paragraph per piece between
// delimiters. The font id applies to all pieces.
Status ClientCompositeAddText(Handle composite, uint32_t, uint32_t fontId, const char* text, uint32_t length,
                              const char* lineDelimiter, uint16_t delimiterMode, uint32_t) {
    if (!text && length) return kStatusBadHandle;
    // The limit of 65527 bytes applies to the whole text before it is divided, so a long text is
    // refused even if its pieces would be short.
    if (length > 0xFFFF - 8) return kStatusBufferSmall;
    std::lock_guard guard(Client().lock);
    std::vector<uint8_t>* stream = CompositeOf(composite);
    if (!stream) return kStatusBadHandle;
    const std::string_view all(text ? text : "", length);
    // An empty delimiter means no division. Searching for it would match at the same place again
    // and again, and the loop would not end.
    const std::string_view delimiter = delimiterMode == 2 && lineDelimiter ? lineDelimiter : "";
    size_t at = 0;
    for (;;) {
        const size_t end = delimiter.empty() ? std::string_view::npos : all.find(delimiter, at);
        // With "\r\n", "a\r\nb" gives "a" from 0 to 1 and goes on at 3 with "b". A delimiter at
        // the very end adds one last empty paragraph, and an empty text still gives one.
        AddRun(*stream, fontId, all.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + delimiter.size();
    }
    return kStatusOk;
}

Status ClientCompositeAddLink(Handle composite, const uint8_t* database, const uint8_t* view, const uint8_t* document,
                              const char* comment, uint16_t commentLength) {
    if (!database || !view || !document || (!comment && commentLength)) return kStatusBadHandle;
    // The comment shares the record with 40 bytes of ids: 8 for the database and 16 each for the
    // view and the document. The limit is therefore 65491 bytes.
    if (commentLength > 0xFFFF - 4 - 40) return kStatusBufferSmall;
    std::lock_guard guard(Client().lock);
    std::vector<uint8_t>* stream = CompositeOf(composite);
    if (!stream) return kStatusBadHandle;
    std::vector<uint8_t> body(40 + commentLength);
    std::memcpy(body.data(), database, 8);
    std::memcpy(body.data() + 8, view, 16);
    std::memcpy(body.data() + 24, document, 16);
    if (commentLength) std::memcpy(body.data() + 40, comment, commentLength);
    // The link gets its own paragraph and does not join the text before it.
    AppendCompositeRecord(*stream, kParagraph, nullptr, 0);
    AppendCompositeRecord(*stream, kLinkRecord, body.data(), body.size());
    return kStatusOk;
}

Status ClientCompositeClose(Handle composite, Handle document, const char* name, uint16_t nameLength) {
    std::lock_guard guard(Client().lock);
    std::vector<uint8_t>* stream = CompositeOf(composite);
    if (!stream) return kStatusBadHandle;
    // The stream is moved out first because erasing the composite ends the life of what the
    // pointer refers to.
    const std::vector<uint8_t> value = std::move(*stream);
    // The handle is used up here, before the item is appended. If the append fails, its status is
    // returned and the composite has to be built anew.
    Client().composites.erase(composite);
    return ClientItemAppend(document, 0, name, nameLength, kTypeComposite, value.data(),
                            static_cast<uint32_t>(value.size()));
}

Status ClientCompositeDiscard(Handle composite) {
    std::lock_guard guard(Client().lock);
    // A composite already closed or discarded is no longer in the map and gives a bad handle.
    return Client().composites.erase(composite) ? kStatusOk : kStatusBadHandle;
}

}  // namespace vorlo
