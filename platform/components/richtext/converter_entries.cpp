// The converter's entries: values become documents of the text control's
// registry, which the control loads by handle.
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/vlmtxvrs.h"
#include "rich_text_reader.h"
#include "text_document.h"

namespace {

constexpr size_t kMaxLanguage = 15;

std::string& Language() {
    static std::string language;
    return language;
}

}  // namespace

extern "C" {

PLATFORM_API LONG VrsSetLocale(const char* language) {
    if (!language) return 0;
    const size_t n = strnlen(language, kMaxLanguage + 1);
    if (n > kMaxLanguage) return 0;
    Language().assign(language, n);
    return 1;
}

PLATFORM_API uint32_t CreateDBVDOC(uint32_t, uint32_t, uint32_t, uint32_t, const char*, HWND, const VrsBytes* body,
                                   uint32_t bodyCount, const VrsBytes* head, uint32_t headCount) {
    // The identifiers describe where the value came from; the document is
    // made from the bytes alone.
    if (!body || !head || bodyCount != 1 || headCount != 1) return 0;
    std::optional<rtext::TextDocument> document = rtext::ReadRichText(head->data, head->length, body->data, body->length);
    if (!document) return 0;
    return rtext::AdoptDocument(std::make_unique<rtext::TextDocument>(std::move(*document)));
}

PLATFORM_API LONG FreeDBVDOC(uint32_t document) { return document && rtext::ReleaseDocument(document) ? 1 : 0; }

}  // extern "C"
