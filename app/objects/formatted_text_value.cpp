/*
 * Flattens a text document into one byte string. The paragraphs are walked once to gather the
 * joined text, a table of distinct character formats, and the runs and paragraph ranges that point
 * into them; the header, counts and tables are then written in the fixed order a reader must
 * follow. Numbers go out low byte first through Put16 and Put32.
 */
#include "formatted_text_value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "text_stream.h"

namespace objects {
namespace {

constexpr size_t kMaxPosition = 0xFFFF;
constexpr size_t kFaceAt = 28, kFaceBytes = kStreamFontSize - kFaceAt;

void Put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void Zeros(std::string* out, size_t n) { out->append(n, '\0'); }

struct CharRun {
    size_t format, first, length;
    uint32_t colour;
};
struct ParagraphRun {
    size_t first, last;
};

// Half-points become twips by a factor of ten, so 12 points, held as 24, is written as 240. The 23
// bytes up to the strike-out flag are padded to kFaceAt, and the face is cut one short of its
// field so that it always ends in a NUL.
void PutFormat(std::string* out, const rtext::CharFormat& f) {
    Put32(out, static_cast<uint32_t>(f.halfPoints) * 10);
    Zeros(out, 12);
    Put32(out, (f.attributes & rtext::kBold) ? 700 : 400);
    out->push_back((f.attributes & rtext::kItalic) ? 1 : 0);
    out->push_back((f.attributes & rtext::kUnderline) ? 1 : 0);
    out->push_back((f.attributes & rtext::kStrikeOut) ? 1 : 0);
    Zeros(out, kFaceAt - 23);
    std::string face = f.face.substr(0, kFaceBytes - 1);
    face.resize(kFaceBytes, '\0');
    *out += face;
}

void PutParagraph(std::string* out, const rtext::Paragraph& p) {
    Put16(out, p.alignment);
    Put32(out, static_cast<uint32_t>(p.leftIndent));
    Put32(out, static_cast<uint32_t>(p.rightIndent));
    Put32(out, static_cast<uint32_t>(p.firstIndent));
    Zeros(out, 8);
    Put16(out, std::min<uint32_t>(p.spacing, 0x7FFF));
    for (size_t t = 0; t < rtext::kTabStops; ++t) {
        out->push_back(static_cast<char>(p.tabs[t] ? p.tabKinds[t] : 0));
        Put16(out, p.tabs[t]);
    }
}

}  // namespace

std::string FormattedTextValueOf(const rtext::TextDocument& document) {
    std::string text;
    std::vector<rtext::CharFormat> formats;
    std::vector<CharRun> runs;
    std::vector<ParagraphRun> paragraphs;
    const size_t count = document.paragraphs.size();
    for (size_t k = 0; k < count; ++k) {
        const rtext::Paragraph& p = document.paragraphs[k];
        const size_t first = text.size() + 1;
        for (const rtext::Run& run : p.runs) {
            if (run.text.empty()) continue;
            // Equal formats share one entry; its number is the index plus one, since stored
            // numbers count from 1.
            auto same = std::find(formats.begin(), formats.end(), run.format);
            if (same == formats.end()) same = formats.insert(formats.end(), run.format);
            runs.push_back({static_cast<size_t>(same - formats.begin()) + 1, text.size() + 1, run.text.size(),
                            static_cast<uint32_t>(run.format.colour)});
            text += run.text;
        }
        if (k + 1 < count) text += '\n';
        // The line feed belongs to its paragraph: "ab" and "c" give the ranges 1 to 3 and 4 to 4.
        // An empty last paragraph ends one before it begins.
        paragraphs.push_back({first, text.size()});
    }
    // Runs need no test, since each holds at least one character and so they cannot outnumber the
    // positions.
    if (text.size() > kMaxPosition || formats.size() > kMaxPosition) return {};
    std::string out;
    Put16(&out, kTextStreamVersion);
    Put32(&out, static_cast<uint32_t>(text.size()));
    out += text;
    out.push_back('\0');
    Zeros(&out, 4);
    Put16(&out, static_cast<uint32_t>(runs.size()));
    Put16(&out, static_cast<uint32_t>(formats.size()));
    Put16(&out, 0);
    Put16(&out, static_cast<uint32_t>(paragraphs.size()));
    Put16(&out, static_cast<uint32_t>(paragraphs.size()));
    Put16(&out, 0);
    Zeros(&out, 8);
    for (const CharRun& r : runs) {
        Put16(&out, static_cast<uint32_t>(r.format));
        Put16(&out, static_cast<uint32_t>(r.first));
        Put16(&out, static_cast<uint32_t>(r.length));
        Put32(&out, 0);
        Put32(&out, r.colour);
        Zeros(&out, kStreamRunSize - 14);
    }
    for (const rtext::CharFormat& f : formats) PutFormat(&out, f);
    for (size_t k = 0; k < paragraphs.size(); ++k) {
        // Each paragraph has a format entry of its own, so its format number is simply its place
        // in the list.
        Put16(&out, static_cast<uint32_t>(k + 1));
        Put16(&out, static_cast<uint32_t>(paragraphs[k].first));
        Put16(&out, static_cast<uint32_t>(paragraphs[k].last));
    }
    for (const rtext::Paragraph& p : document.paragraphs) PutParagraph(&out, p);
    return out;
}

}  // namespace objects
