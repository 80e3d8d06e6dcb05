/*
 * Builds a text document from two byte blocks: the head, which holds the font table, and the body,
 * a chain of records after a type word. The fonts are read first because each text run names its
 * font by number. The records are then taken in order and change the state of one builder, so an
 * indent set by a style record holds for the paragraphs started after it. Records of other kinds
 * are skipped, while a bad font table or a broken record gives no document at all.
 */
#include "rich_text_reader.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "platform/win_gdi.h"
#include "value_codec.h"

namespace rtext {
namespace {

constexpr uint16_t kFontTableSignature = 0xFF8B;
// An entry is two bytes, the first of them the face number, followed by the name.
constexpr size_t kFontEntrySize = 34, kFontNameSize = 32;
constexpr uint16_t kParagraphStyle = 0xFF83;
constexpr uint16_t kParagraph = 129;
constexpr uint16_t kTextRun = 0xFF85;
constexpr uint16_t kDocumentLink = 0xFF8C;
constexpr size_t kLinkIds = 40;

// The sixteen colours of a font id's colour index.
constexpr std::array<COLORREF, 16> kColours = {
    RGB(0, 0, 0),     RGB(255, 255, 255), RGB(255, 0, 0),     RGB(0, 255, 0),   RGB(0, 0, 255),   RGB(255, 0, 255),
    RGB(255, 255, 0), RGB(0, 255, 255),   RGB(128, 0, 0),     RGB(0, 128, 0),   RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(128, 128, 0), RGB(0, 128, 128),   RGB(128, 128, 128), RGB(192, 192, 192)};

struct FontName {
    uint8_t face;
    std::string name;
};

bool ReadFonts(const uint8_t* head, size_t length, std::vector<FontName>& fonts) {
    if (!head || length < 8 || bytes::Get16(head + 2) != kFontTableSignature) return false;
    const size_t count = bytes::Get16(head + 6);
    // A head of 76 bytes has room for (76 - 8) / 34 = 2 entries; a larger count is refused before
    // any entry is read.
    if (count > (length - 8) / kFontEntrySize) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = head + 8 + kFontEntrySize * i;
        const char* name = reinterpret_cast<const char*>(e + 2);
        // A name that fills all 32 bytes has no NUL to end it.
        fonts.push_back(FontName{e[0], std::string(name, strnlen(name, kFontNameSize))});
    }
    return true;
}

std::string FaceOf(uint8_t face, const std::vector<FontName>& fonts) {
    for (const FontName& f : fonts)
        if (f.face == face && !f.name.empty()) return f.name;
    switch (face) {
    case 0: return "Times New Roman";
    case 4: return "Courier New";
    default: return "Arial";
    }
}

// The id holds, from the low byte up, the face, the attributes, the colour index and the size in
// points. 0x0C020100 is face 0, attribute byte 0x01, colour 2 (red) and 12 points, stored as 24
// half points. A size of 0 counts as 10 points, and the colour is masked to stay inside the table.
CharFormat FormatOf(uint32_t fontId, const std::vector<FontName>& fonts) {
    CharFormat f;
    f.face = FaceOf(static_cast<uint8_t>(fontId), fonts);
    f.attributes = static_cast<uint16_t>((fontId >> 8) & (kBold | kItalic | kUnderline | kStrikeOut));
    f.colour = kColours[(fontId >> 16) & 0x0F];
    const uint32_t points = fontId >> 24;
    f.halfPoints = static_cast<uint16_t>(2 * (points ? points : 10));
    return f;
}

class Builder {
public:
    explicit Builder(std::vector<FontName> fonts) : fonts_(std::move(fonts)) {}

    void Style(const uint8_t* p, size_t length) {
        if (length < 4 + 14) return;
        const int32_t left = bytes::Get16(p + 8);
        left_ = left;
        // The record gives the first line's indent from the same edge as the left one, the
        // document keeps it relative to the left one: 1080 with a left of 1440 becomes -360, a
        // hanging indent.
        first_ = static_cast<int32_t>(bytes::Get16(p + 10)) - left;
        right_ = bytes::Get16(p + 12);
    }
    void NewParagraph() {
        // The first paragraph record opens the document's first paragraph. When text came before
        // it, that text has already opened one, and the record adds another.
        if (atStart_) {
            atStart_ = false;
            Ensure();
            return;
        }
        Start();
    }
    // Text of one format; NUL bytes break paragraphs.
    void Text(const CharFormat& format, const char* text, size_t length) {
        atStart_ = false;
        Ensure();
        size_t at = 0;
        for (;;) {
            // "ab", NUL, NUL, "cd" gives three paragraphs, the middle one empty, and a NUL at the
            // very end leaves an empty last paragraph.
            const void* nul = length > at ? std::memchr(text + at, 0, length - at) : nullptr;
            const size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length;
            if (end > at) document_.AddRun(format, std::string(text + at, end - at));
            if (!nul) break;
            Start();
            at = end + 1;
        }
    }
    void Run(const uint8_t* p, size_t length) {
        if (length < 8) return;
        Text(FormatOf(bytes::Get32(p + 4), fonts_), reinterpret_cast<const char*>(p + 8), length - 8);
    }
    void Link(const uint8_t* p, size_t length) {
        if (length < 4 + kLinkIds) return;
        CharFormat f;
        f.attributes = kUnderline;
        f.colour = RGB(0, 0, 255);
        Text(f, reinterpret_cast<const char*>(p + 4 + kLinkIds), length - 4 - kLinkIds);
    }
    TextDocument Take() { return std::move(document_); }

private:
    void Start() {
        Paragraph p;
        p.leftIndent = left_;
        p.firstIndent = first_;
        p.rightIndent = right_;
        document_.paragraphs.push_back(std::move(p));
    }
    void Ensure() {
        if (document_.paragraphs.empty()) Start();
    }
    std::vector<FontName> fonts_;
    TextDocument document_;
    bool atStart_ = true;
    int32_t left_ = 0, first_ = 0, right_ = 0;
};

}  // namespace

std::optional<TextDocument> ReadRichText(const uint8_t* head, size_t headLength, const uint8_t* body,
                                         size_t bodyLength) {
    std::vector<FontName> fonts;
    if (!ReadFonts(head, headLength, fonts)) return std::nullopt;
    if (!body || bodyLength < 2) return std::nullopt;
    Builder builder(std::move(fonts));
    size_t offset = 2;  // past the body's type word
    while (offset < bodyLength) {
        vorlo::CompositeRecord r{};
        size_t next = 0;
        // One unreadable record discards the paragraphs built so far. The loop relies on `next`
        // lying past `offset` to come to an end.
        if (!vorlo::ReadCompositeRecord(body, bodyLength, offset, r, next)) return std::nullopt;
        switch (r.signature) {
        case kParagraphStyle: builder.Style(r.bytes, r.length); break;
        case kParagraph: builder.NewParagraph(); break;
        case kTextRun: builder.Run(r.bytes, r.length); break;
        case kDocumentLink: builder.Link(r.bytes, r.length); break;
        default: break;
        }
        offset = next;
    }
    return builder.Take();
}

}  // namespace rtext
