/*
 * Turns the stored bytes of a formatted text into a positioned RTF frame, into plain text or into
 * a publishing item, and wraps a metafile as an RTF picture. ReadRecord first works out where the
 * runs and format tables of the first record lie. RtfFromFormattedText then walks the text one
 * character at a time, letting WriteParagraph, WriteCharacters and WriteCharacter add control
 * words wherever a run begins or ends. All stored numbers are read little-endian through Reader,
 * and run positions and format numbers count from 1.
 */
#include "formatted_text_rtf.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "objects/publish_items.h"
#include "print/render_pages.h"

namespace views {
namespace {

// Byte sizes of the packed entries; the table offsets in ReadRecord are built from them, so a
// wrong size shifts each table after it.
constexpr size_t kCharRunSize = 20, kCharFormatSize = 61, kSixSize = 6, kParaRunSize = 6, kParaFormatSize = 66,
                 kTwentyFourSize = 24;
constexpr int kTabSlots = 14;
constexpr int32_t kDefaultTab = 720;

// Little-endian reads inside the value; a read past its end marks it short.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    // Compares by subtraction, so a large `n` cannot wrap `at + n` round to a small number.
    bool Has(size_t at, size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
    // Gives 0 when the bytes are not all there, so a caller that must tell a missing value from a
    // stored zero asks Has first. Bytes are joined from the highest down: 2C 01 becomes 0x012C,
    // 300.
    uint32_t U(size_t at, size_t n) const {
        if (!Has(at, n)) return 0;
        uint32_t v = 0;
        for (size_t i = n; i-- > 0;) v = v << 8 | static_cast<uint8_t>(bytes_[at + i]);
        return v;
    }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(U(at, 2)); }
    uint32_t U32(size_t at) const { return U(at, 4); }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U(at, 4)); }
    uint8_t Byte(size_t at) const { return static_cast<uint8_t>(U(at, 1)); }
    std::string_view Bytes(size_t at, size_t n) const { return Has(at, n) ? bytes_.substr(at, n) : std::string_view(); }

private:
    std::string_view bytes_;
};

// Where the parts of the first text record are.
struct Record {
    // Offsets count bytes from the start of the whole value, not of the record.
    size_t text = 0;
    uint32_t length = 0;
    uint16_t charRuns = 0, paraRuns = 0, paraFormats = 0;
    size_t charRunAt = 0, charFormatAt = 0, paraRunAt = 0, paraFormatAt = 0;
};

// Fills `r` and tells whether the tables fit in the value; on false `r` may be partly filled. With
// 5 characters of text and one character run, the text is at 6, the counts at 6 + 5 + 5 = 16, the
// character runs at 36 and the character formats at 56.
bool ReadRecord(const Reader& in, Record* r) {
    const size_t at = 2;
    if (!in.Has(at, 4)) return false;
    r->length = in.U32(at);
    r->text = at + 4;
    const size_t counts = r->text + r->length + 1 + 4;
    if (!in.Has(counts, 20)) return false;
    r->charRuns = in.U16(counts);
    const uint16_t charFormats = in.U16(counts + 2), six = in.U16(counts + 4);
    r->paraRuns = in.U16(counts + 6);
    r->paraFormats = in.U16(counts + 8);
    const uint16_t twentyFour = in.U16(counts + 10);
    r->charRunAt = counts + 20;
    r->charFormatAt = r->charRunAt + r->charRuns * kCharRunSize;
    r->paraRunAt = r->charFormatAt + charFormats * kCharFormatSize + six * kSixSize;
    r->paraFormatAt = r->paraRunAt + r->paraRuns * kParaRunSize;
    // The second test also covers the paragraph runs, since they end where the paragraph formats
    // begin.
    return in.Has(r->charFormatAt, charFormats * kCharFormatSize) &&
           in.Has(r->paraFormatAt, r->paraFormats * kParaFormatSize + twentyFour * kTwentyFourSize);
}

// `format` must take exactly one long, and the result must stay under 48 characters or it is cut.
void Append(std::string* out, const char* format, long value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    *out += text;
}

// A paragraph format (1-based number) with the default tab width and the
// font height its line spacing may be relative to.
void WriteParagraph(const Reader& in, const Record& r, uint16_t number, int32_t defaultTab, int32_t fontHeight,
                    std::string* out) {
    // A number outside the table writes nothing, so the paragraph keeps the settings in force
    // before it.
    if (number < 1 || number > r.paraFormats) return;
    const size_t f = r.paraFormatAt + (number - 1) * kParaFormatSize;
    // The top two bits of the first word pick the alignment, so the index stays within 0 to 3:
    // 0x4000 gives `\qr`.
    static const char* const kAlign[] = {"\\ql ", "\\qr ", "\\qc ", "\\qj "};
    *out += kAlign[in.U16(f) >> 14];
    Append(out, "\\fi%ld ", in.I32(f + 10));
    Append(out, "\\li%ld ", in.I32(f + 2));
    Append(out, "\\ri%ld ", in.I32(f + 6));
    Append(out, "\\sb%ld ", in.I32(f + 14));
    Append(out, "\\sa%ld ", in.I32(f + 18));
    // With the high bit set the low 15 bits are the line height itself; otherwise the word is a
    // percentage of the font height. A height of 240 with spacing 120 gives `\sl288`.
    const uint16_t spacing = in.U16(f + 22);
    const uint16_t line = (spacing & 0x8000) ? spacing & 0x7FFF : static_cast<uint16_t>(fontHeight * spacing / 100);
    Append(out, "\\sl%ld ", line);
    // Left stops on the default grid add nothing; the slots up to the last
    // one that does are written.
    int last = -1;
    // Each slot is a kind byte and a 16-bit position. With a default tab of 720, the stops left
    // 720, right 1000, left 1440 make `last` 1: the third is dropped, but the first is written
    // because a later slot needs writing.
    for (int t = 0; t < kTabSlots; ++t) {
        const uint8_t kind = in.Byte(f + 24 + t * 3);
        const uint16_t at = in.U16(f + 25 + t * 3);
        if (kind != 0 && !(kind == 1 && defaultTab > 0 && at % defaultTab == 0)) last = t;
    }
    for (int t = 0; t <= last; ++t) {
        // Kind 1 has no word of its own, because a bare `\tx` is a left stop; the other kinds must
        // stand before the `\tx` they describe.
        const uint8_t kind = in.Byte(f + 24 + t * 3);
        if (kind == 0) continue;
        if (kind == 2) *out += "\\tqr";
        if (kind == 3) *out += "\\tqc";
        if (kind == 4) *out += "\\tqdec";
        Append(out, "\\tx%ld ", in.U16(f + 25 + t * 3));
    }
}

// A character run's format, offset and colour.
void WriteCharacters(const Reader& in, const Record& r, size_t run, std::string* out) {
    const uint16_t number = in.U16(run);
    const int32_t offset = in.I32(run + 6);
    const uint32_t colour = in.U32(run + 10);
    // Format numbers start at 1; 0 is taken as the first format.
    const size_t f = r.charFormatAt + (number >= 1 ? number - 1 : 0) * kCharFormatSize;
    const std::string_view faceBytes = in.Bytes(f + 28, kCharFormatSize - 28);
    // The face name may fill its 33 bytes without a terminator, hence the bounded length.
    const std::string face = faceBytes.empty() ? std::string()
                                               : std::string(faceBytes.data(), strnlen(faceBytes.data(), faceBytes.size()));
    Append(out, "\\f%ld ", RtfFontNumber(PublishFindFace(face.c_str())));
    // `\fs` counts half points, so a stored height of 240 (12 points) becomes 24.
    Append(out, "\\fs%ld ", in.I32(f) / 10);
    *out += in.I32(f + 16) == 700 ? "\\b " : "\\b0 ";
    *out += in.Byte(f + 20) ? "\\i " : "\\i0 ";
    *out += in.Byte(f + 21) ? "\\ul " : "\\ul0 ";
    *out += in.Byte(f + 22) ? "\\strike " : "\\strike0 ";
    Append(out, "\\cf%ld ", PublishColourNumber(colour));
    if (offset > 0) Append(out, "\\up%ld ", offset / 10);
    if (offset < 0) Append(out, "\\dn%ld ", offset / -10);
}

void WriteCharacter(uint8_t c, std::string* out) {
    // The control words end in a space that the RTF reader swallows, so following text is not read
    // as part of the word.
    if (c == 9) *out += "\\tab ";
    else if (c == 11) *out += "\\line ";
    else if (c > 128) Append(out, "\\'%02lx", c);
    else if (c == '\\' || c == '{' || c == '}') *out += '\\', *out += static_cast<char>(c);
    else if (c >= 32) *out += static_cast<char>(c);
}

}  // namespace

std::string RtfFromFormattedText(std::string_view value, const LRect& rect) {
    const Reader in(value);
    Record r;
    if (!in.Has(0, 2) || in.U16(0) < kFormattedTextRtfVersion || !ReadRecord(in, &r)) return {};
    std::string out;
    Append(&out, "\\pard\\pvpg\\phpg\\posx%ld", rect.left);
    Append(&out, "\\posy%ld", rect.top);
    Append(&out, "\\absh%ld", rect.bottom - rect.top);
    Append(&out, "\\absw%ld", rect.right - rect.left);
    // The first tab position of the first format in the table serves as the default width for the
    // whole frame; 0 or no format falls back to 720.
    const int32_t firstTab = r.paraFormats ? in.U16(r.paraFormatAt + 25) : 0;
    const int32_t defaultTab = firstTab ? firstTab : kDefaultTab;
    Append(&out, "\\deftab%ld", defaultTab);
    size_t charRun = 0, paraRun = 0;
    auto runAt = [&](size_t n) { return r.charRunAt + n * kCharRunSize; };
    auto paraAt = [&](size_t n) { return r.paraRunAt + n * kParaRunSize; };
    // `i` starts at 1 to match the stored run positions, hence the `- 1` when a character is
    // fetched. Empty text yields just the frame's opening words.
    for (uint32_t i = 1; i <= r.length; ++i) {
        // The first paragraph opens at character 1 whatever start its run stores.
        if (paraRun < r.paraRuns && (i == 1 || i == in.U16(paraAt(paraRun) + 2))) {
            // Proportional line spacing needs a font height, taken from the run now open or about
            // to open, or from the first run once all are used up.
            const size_t run = charRun < r.charRuns ? runAt(charRun) : r.charRunAt;
            const uint16_t format = r.charRuns ? in.U16(run) : 0;
            const int32_t height = format ? in.I32(r.charFormatAt + (format - 1) * kCharFormatSize) : 0;
            WriteParagraph(in, r, in.U16(paraAt(paraRun)), defaultTab, height, &out);
        }
        // When a paragraph and a run start together, the paragraph's words come before the brace,
        // so closing the run's group does not undo them.
        const bool runHere = charRun < r.charRuns && i == in.U16(runAt(charRun) + 2);
        if (runHere) {
            out += '{';
            WriteCharacters(in, r, runAt(charRun), &out);
        }
        WriteCharacter(static_cast<uint8_t>(value[r.text + i - 1]), &out);
        // A run stores its start and length: start 1 and length 5 close the group after character
        // 5, and the next run can open at 6.
        if (charRun < r.charRuns && i == static_cast<uint32_t>(in.U16(runAt(charRun) + 2)) + in.U16(runAt(charRun) + 4) - 1) {
            out += '}';
            ++charRun;
        }
        // The last character ends a paragraph even if the run stores a later end; the single test
        // keeps `\par` from being written twice there.
        if ((paraRun < r.paraRuns && i == in.U16(paraAt(paraRun) + 4)) || i == r.length) {
            out += "\\par ";
            ++paraRun;
        }
    }
    return out;
}

// Does not look at the version, so older values that have no RTF form still give their text.
std::string FormattedTextPlain(std::string_view value) {
    const Reader in(value);
    if (!in.Has(0, 6)) return {};
    const uint32_t length = in.U32(2);
    const std::string_view text = in.Bytes(6, length);
    // Bytes returns an empty view for a text cut short, so the size differs from the stored
    // length.
    return text.size() == length ? std::string(text) : std::string();
}

std::string RtfPicturePage(int mapMode, int32_t xExt, int32_t yExt, std::string_view metafile, const LRect& page,
                           const LRect& paper) {
    const Reader in(metafile);
    // The header's size word counts 16-bit words of the whole metafile.
    const uint64_t bytes = uint64_t{in.U32(6)} * 2;
    if (xExt <= 0 || yExt <= 0 || !in.Has(0, 18) || bytes < 18 || bytes > metafile.size()) return {};
    const int64_t available = int64_t{page.bottom - page.top} - 2880;
    // Hundredths of a millimetre to twips: 2540 make one inch, 1440 twips, hence 144/254.
    int64_t goalH = int64_t{yExt} * 144 / 254, goalW = int64_t{xExt} * 144 / 254;
    // Just the height is limited. For extents 10160 by 20320 the goal is 5760 by 11520; with 10080
    // available it becomes 5040 by 10080.
    if (goalH > available) {
        goalH = available;
        goalW = available * xExt / yExt;
    }
    char head[256];
    std::snprintf(head, sizeof head,
                  "\\margl%d\\margt%d\\margr%d\\margb%d{\\pict\\wmetafile%1d\\picw%d\\pich%d\\picwgoal%lld"
                  "\\pichgoal%lld ",
                  1440, page.top, paper.right - page.left - page.right + 1440, paper.bottom - page.bottom, mapMode, xExt,
                  yExt, static_cast<long long>(goalW), static_cast<long long>(goalH));
    std::string out = head;
    static const char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + bytes * 2 + 8);
    for (uint64_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<uint8_t>(metafile[i]);
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    out += "}\\par";
    return out;
}

int PublishAddFormattedTextItem(ObjSlot* slot, std::string_view value, bool html) {
    if (!slot || PublishSkipsObject(slot)) return 0;
    PublishItem item = PublishItemOf(slot);
    // An item is added with its plain text even when the RTF comes back empty, and the result is
    // still 1.
    item.text = FormattedTextPlain(value);
    if (!html) item.rtf = RtfFromFormattedText(value, item.rect);
    PublishAddItem(std::move(item), html);
    return 1;
}

}  // namespace views
