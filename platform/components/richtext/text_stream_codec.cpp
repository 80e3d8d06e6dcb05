/*
 * Converts a document to and from a flat form, one string with a format per character and a record
 * per paragraph, and uses that form both for editing and for the byte stream. An edit flattens the
 * document and the insertion, splices text, formats and paragraph records, then rebuilds the
 * document. Writing goes from the flat form to bytes; reading checks the sizes first, fills a flat
 * form and rebuilds from it. Throughout, the formats must stay as long as the text, and the
 * paragraph records must follow the line feeds in it.
 */
#include "text_stream_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace rtext {

namespace {

// These sizes must equal the bytes WriteStream emits per record, since ReadStream steps through
// the records with them.
constexpr size_t kRunSize = 20, kFontSize = 61, kPairSize = 6, kParagraphSize = 66, kWideSize = 24;
constexpr size_t kHeaderSize = 24;
constexpr uint16_t kDefaultHalfPoints = 20;

// Low byte first whatever the machine's own order: 301 (0x012D) becomes 2D 01. Higher bits of `x`
// are dropped.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The high half is widened to unsigned before the shift, as Get16's result would promote to a
// signed int and 0x8000 or more would shift into its sign.
uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

// Every edit passes paragraphs through here, so a paragraph property that isn't copied is lost on
// the next edit. The runs stay behind because the flat text already holds them.
Paragraph IndentsOf(const Paragraph& p) {
    Paragraph q;
    q.leftIndent = p.leftIndent;
    q.firstIndent = p.firstIndent;
    q.rightIndent = p.rightIndent;
    q.alignment = p.alignment;
    q.spacing = p.spacing;
    q.tabs = p.tabs;
    q.tabKinds = p.tabKinds;
    return q;
}

}  // namespace

// Gives one format per character, breaks included, and one record per paragraph: paragraphs "ab"
// and "c" become "ab\nc" with 4 formats and 2 records.
FlatText Flatten(const TextDocument& document) {
    FlatText flat;
    for (size_t i = 0; i < document.paragraphs.size(); ++i) {
        const Paragraph& p = document.paragraphs[i];
        if (i > 0) {
            flat.text += '\n';
            flat.formats.push_back(flat.formats.empty() ? CharFormat{} : flat.formats.back());
        }
        for (const Run& r : p.runs) {
            flat.text += r.text;
            flat.formats.insert(flat.formats.end(), r.text.size(), r.format);
        }
        flat.paragraphs.push_back(IndentsOf(p));
    }
    return flat;
}

// Neighbouring characters of equal format join into one run, so runs that were split without need
// come back merged. Breaks lacking a record get a default paragraph, and surplus records are
// ignored.
TextDocument Unflatten(const FlatText& flat) {
    TextDocument document;
    size_t paragraph = 0;
    auto startParagraph = [&]() {
        Paragraph p = paragraph < flat.paragraphs.size() ? IndentsOf(flat.paragraphs[paragraph]) : Paragraph{};
        document.paragraphs.push_back(p);
        ++paragraph;
    };
    startParagraph();
    for (size_t i = 0; i < flat.text.size(); ++i) {
        if (flat.text[i] == '\n') {
            startParagraph();
            continue;
        }
        std::vector<Run>& runs = document.paragraphs.back().runs;
        const CharFormat& f = i < flat.formats.size() ? flat.formats[i] : CharFormat{};
        if (runs.empty() || !(runs.back().format == f)) runs.push_back(Run{f, {}});
        runs.back().text += flat.text[i];
    }
    // Tells a document without paragraphs from one holding a single empty paragraph: the latter
    // has a record and keeps its paragraph.
    if (flat.text.empty() && flat.paragraphs.empty()) document.paragraphs.clear();
    return document;
}

void ReplaceRangeWith(TextDocument* document, size_t at, size_t end, const TextDocument& insert, bool ownParagraphs) {
    FlatText flat = Flatten(*document);
    const FlatText add = Flatten(insert);
    // Out-of-range positions are clamped, and an `end` before `at` makes this a plain insertion.
    at = std::min(at, flat.text.size());
    end = std::clamp(end, at, flat.text.size());
    // The paragraph records follow the breaks: those removed go, and each
    // break added makes a paragraph with the indents of the one it splits.
    const auto before = std::count(flat.text.begin(), flat.text.begin() + static_cast<ptrdiff_t>(at), '\n');
    const auto removed = std::count(flat.text.begin() + static_cast<ptrdiff_t>(at),
                                    flat.text.begin() + static_cast<ptrdiff_t>(end), '\n');
    const auto added = std::count(add.text.begin(), add.text.end(), '\n');
    // Guarantees a record for the paragraph holding `at` and for each one merged into it, even
    // when the document has no paragraphs.
    flat.paragraphs.resize(std::max<size_t>(flat.paragraphs.size(), static_cast<size_t>(before + removed + 1)));
    // A copy, because the erase and insert below move the vector's elements.
    const Paragraph host = flat.paragraphs[static_cast<size_t>(before)];
    // With "a\nb\nc" and [1, 4) replaced by "x\ny", before is 0, removed 2 and added 1: the
    // records of b and c go, one copy of a's comes in, and "ax\nyc" has its two records.
    flat.paragraphs.erase(flat.paragraphs.begin() + before + 1, flat.paragraphs.begin() + before + 1 + removed);
    flat.paragraphs.insert(flat.paragraphs.begin() + before + 1, static_cast<size_t>(added), host);
    if (ownParagraphs) {
        // The inserted paragraphs keep their records; the first one too when
        // it starts the paragraph it lands in.
        for (ptrdiff_t i = 1; i <= added && static_cast<size_t>(i) < add.paragraphs.size(); ++i)
            flat.paragraphs[static_cast<size_t>(before + i)] = add.paragraphs[static_cast<size_t>(i)];
        const bool startsParagraph = at == 0 || flat.text[at - 1] == '\n';
        if (startsParagraph && !add.paragraphs.empty()) flat.paragraphs[static_cast<size_t>(before)] = add.paragraphs[0];
    }
    flat.text.replace(at, end - at, add.text);
    // The same splice as on the text, which keeps one format per character.
    flat.formats.erase(flat.formats.begin() + static_cast<ptrdiff_t>(at), flat.formats.begin() + static_cast<ptrdiff_t>(end));
    flat.formats.insert(flat.formats.begin() + static_cast<ptrdiff_t>(at), add.formats.begin(), add.formats.end());
    *document = Unflatten(flat);
}

void ReplaceRange(TextDocument* document, size_t start, size_t end, const std::string& text, const CharFormat& format) {
    TextDocument insert;
    insert.paragraphs.push_back(Paragraph{});
    for (char c : text) {
        // Dropping carriage returns makes "\r\n" a single break; the inserted length can therefore
        // be less than text.size().
        if (c == '\r') continue;
        if (c == '\n') {
            insert.paragraphs.push_back(Paragraph{});
            continue;
        }
        std::vector<Run>& runs = insert.paragraphs.back().runs;
        if (runs.empty()) runs.push_back(Run{format, {}});
        runs.back().text += c;
    }
    ReplaceRangeWith(document, start, end, insert, false);
}

std::vector<uint8_t> WriteStream(const TextDocument& document) {
    const FlatText flat = Flatten(document);
    struct Segment {
        size_t start, length;
        const CharFormat* format;
    };
    // Segments point into flat.formats, which must stay unchanged until the runs are written.
    // Breaks have formats too, so the segments cover the text without gaps.
    std::vector<Segment> segments;
    for (size_t i = 0; i < flat.text.size(); ++i) {
        if (!segments.empty() && *segments.back().format == flat.formats[i]) ++segments.back().length;
        else segments.push_back({i, 1, &flat.formats[i]});
    }
    std::vector<std::pair<std::string, uint16_t>> fonts;
    // Returns the index of a face and size pair, adding it on first use. Runs go to their own
    // buffer because the header in front of them needs the final font count.
    auto fontOf = [&](const CharFormat& f) {
        const std::pair<std::string, uint16_t> key{f.face, f.halfPoints};
        auto it = std::find(fonts.begin(), fonts.end(), key);
        if (it != fonts.end()) return static_cast<uint32_t>(it - fonts.begin());
        fonts.push_back(key);
        return static_cast<uint32_t>(fonts.size() - 1);
    };
    std::vector<uint8_t> runs;
    for (const Segment& s : segments) {
        Put16(runs, s.format->attributes);
        Put16(runs, static_cast<uint32_t>(s.start));
        Put16(runs, static_cast<uint32_t>(s.length));
        Put32(runs, s.format->colour);
        Put32(runs, fontOf(*s.format));
        Put16(runs, 1);
        Put16(runs, 0);
        runs.push_back(0);
        runs.push_back(0);
    }
    std::vector<uint8_t> out;
    Put16(out, kStreamVersion);
    Put32(out, static_cast<uint32_t>(flat.text.size()));
    out.insert(out.end(), flat.text.begin(), flat.text.end());
    out.push_back(0);
    const size_t records = segments.size() * kRunSize + fonts.size() * kFontSize + flat.paragraphs.size() * kParagraphSize;
    // The 20 counts the header bytes after this field: six 16-bit counts and 8 zero bytes. One
    // run, one font and one paragraph give 20 + 61 + 66 + 20 = 167.
    Put32(out, static_cast<uint32_t>(records + 20));
    Put16(out, static_cast<uint32_t>(segments.size()));
    Put16(out, static_cast<uint32_t>(fonts.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(flat.paragraphs.size()));
    Put16(out, 0);
    out.insert(out.end(), 8, uint8_t{0});
    out.insert(out.end(), runs.begin(), runs.end());
    for (const auto& [face, halfPoints] : fonts) {
        Put32(out, halfPoints);
        out.insert(out.end(), 16 + 8, uint8_t{0});
        char name[32] = {};
        // Copies at most 31 bytes, so a longer face name is cut and its NUL remains.
        std::memcpy(name, face.data(), std::min<size_t>(face.size(), sizeof name - 1));
        out.insert(out.end(), name, name + sizeof name);
        out.push_back(0);
    }
    for (const Paragraph& p : flat.paragraphs) {
        Put16(out, p.alignment);
        Put32(out, static_cast<uint32_t>(p.leftIndent));
        Put32(out, static_cast<uint32_t>(p.firstIndent));
        Put32(out, static_cast<uint32_t>(p.rightIndent));
        Put32(out, p.spacing);
        Put32(out, 0);
        Put16(out, 0);
        for (size_t t = 0; t < kTabStops; ++t) {
            // Kind 0 marks an unused stop, so a stop at position 0 isn't stored.
            out.push_back(p.tabs[t] ? p.tabKinds[t] : 0);
            Put16(out, p.tabs[t]);
        }
    }
    return out;
}

// Only the length field is checked against `limit`; the size returned can exceed it, so the caller
// has to compare. For the text "ab" the record area starts at 9, and a length of 167 gives 9 + 4 +
// 167 = 180.
size_t StreamSizeOf(const uint8_t* bytes, size_t limit) {
    if (!bytes || limit < 6) return 0;
    const uint64_t n = Get32(bytes + 2);
    const uint64_t area = 6 + n + 1;
    if (area + 4 > limit) return 0;
    return static_cast<size_t>(area + 4 + Get32(bytes + area));
}

// `document` is assigned only at the end, so a rejected stream leaves it as it was.
bool ReadStream(const uint8_t* bytes, size_t size, TextDocument* document) {
    if (!bytes || size < 6 || Get16(bytes) != kStreamVersion) return false;
    const uint32_t n = Get32(bytes + 2);
    // The length test comes first because it keeps the terminator and the search inside the block.
    // A NUL within the text is refused.
    if (n >= size - 6 || bytes[6 + n] != 0 || std::memchr(bytes + 6, 0, n)) return false;
    const size_t area = 6 + size_t{n} + 1;
    if (size - area < kHeaderSize) return false;
    const uint8_t* h = bytes + area;
    const size_t runs = Get16(h + 4), fonts = Get16(h + 6), pairs = size_t{Get16(h + 8)} + Get16(h + 10),
                 paragraphs = Get16(h + 12), wide = Get16(h + 14);
    const size_t records = runs * kRunSize + fonts * kFontSize + pairs * kPairSize + paragraphs * kParagraphSize +
                           wide * kWideSize;
    // The declared length must match the counts exactly, but bytes after the records are
    // tolerated. Passing this test is what lets the loops below read records without further
    // bounds checks.
    if (records > size - area - kHeaderSize || Get32(h) != records + 20) return false;

    FlatText flat;
    flat.text.assign(reinterpret_cast<const char*>(bytes + 6), n);
    flat.formats.assign(n, CharFormat{});
    const uint8_t* r = h + kHeaderSize;
    const uint8_t* f = r + runs * kRunSize;
    for (size_t i = 0; i < runs; ++i, r += kRunSize) {
        const size_t start = Get16(r + 2), length = Get16(r + 4);
        // A run may reach one past the text, over its NUL: with n = 5, start 3 and length 3 pass,
        // and characters 3 and 4 are formatted. A run beyond that ends the run loop, while earlier
        // runs stay and reading goes on.
        if (start > n || start + length > size_t{n} + 1) break;
        CharFormat format;
        format.attributes = Get16(r) & (kBold | kItalic | kUnderline | kStrikeOut);
        format.colour = Get32(r + 6);
        const uint32_t font = Get32(r + 10);
        // An index outside the font table leaves the default face and size.
        if (font < fonts) {
            const uint8_t* fr = f + size_t{font} * kFontSize;
            const uint32_t halfPoints = Get32(fr);
            format.halfPoints = static_cast<uint16_t>(halfPoints >= 2 && halfPoints <= 3276 ? halfPoints : kDefaultHalfPoints);
            const char* name = reinterpret_cast<const char*>(fr + 28);
            // The length is bounded because the 32-byte field may lack a NUL.
            format.face.assign(name, strnlen(name, 32));
            if (format.face.empty()) format.face = CharFormat{}.face;
        }
        // Where runs overlap, the later one wins.
        for (size_t k = start; k < std::min<size_t>(start + length, n); ++k) flat.formats[k] = format;
    }
    // Pair records lie between fonts and paragraphs and are skipped unread.
    const uint8_t* p = f + fonts * kFontSize + pairs * kPairSize;
    for (size_t i = 0; i < paragraphs; ++i, p += kParagraphSize) {
        Paragraph q;
        q.alignment = Get16(p) & 0xC000;
        q.leftIndent = static_cast<int32_t>(Get32(p + 2));
        q.firstIndent = static_cast<int32_t>(Get32(p + 6));
        q.rightIndent = static_cast<int32_t>(Get32(p + 10));
        q.spacing = Get32(p + 14);
        // A spacing past ten lines is not one this control wrote.
        if (q.spacing > 1000) q.spacing = 0;
        for (size_t t = 0; t < kTabStops; ++t) {
            const uint8_t kind = p[24 + 3 * t];
            // Stops are 3 bytes each from offset 24, a kind byte and then the position; kind 0
            // reads back as position 0.
            q.tabs[t] = kind ? Get16(p + 25 + 3 * t) : 0;
            // A kind this control does not know is a left stop.
            q.tabKinds[t] = kind >= kTabLeft && kind <= kTabDecimal ? kind : kTabLeft;
        }
        flat.paragraphs.push_back(q);
    }
    *document = Unflatten(flat);
    return true;
}

}  // namespace rtext
