/*
 * Brings the formatted text stored in a block to the current stream layout, or cuts a damaged one
 * down to plain text. A stream block holds a head with flags, a version, a text length, the
 * NUL-terminated text, then a header of counts followed by runs, fonts, pairs, paragraphs and wide
 * records. Conversion checks the text and the header against the block size before it copies
 * records into a new buffer. The block upgrades swap that buffer in for the caller's block and
 * free the old one. On read, the document format decides which steps apply, and layout A has to be
 * tried before layout B.
 */
#include "text_stream.h"

#include <algorithm>
#include <cstring>

#include "shapes/object_common.h"
#include "shapes/text_operations.h"

namespace objects {

namespace {

constexpr size_t kTextAt = kTextBlockHeadSize + 6;  // version 2, length 4
constexpr size_t kOldHeaderSize = 22;

// Values are put together byte by byte, low byte first, so the records may sit at odd addresses in
// the block.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void PutU16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    PutU16(v, x & 0xFFFF);
    PutU16(v, x >> 16);
}
void PutBytes(std::vector<uint8_t>& v, const uint8_t* p, size_t n) { v.insert(v.end(), p, p + n); }
void PutZeros(std::vector<uint8_t>& v, size_t n) { v.insert(v.end(), n, uint8_t{0}); }
// A signed 16-bit value widened to 32 bits.
void PutWidened(std::vector<uint8_t>& v, const uint8_t* p) {
    // The cast through int16_t carries the sign: 0xFFFE becomes 0xFFFFFFFE, not 0x0000FFFE.
    PutU32(v, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(U16(p)))));
}

uint16_t Flags(const uint8_t* block) { return U16(block + 2); }

// The record sizes and header of a layout.
struct LayoutSizes {
    size_t header, run, font, pair, paragraph, wide;
    // When false, the header has a single pair count and the later counts sit two bytes earlier.
    bool twoPairKinds;
};

// A and B differ here only in the run size, 18 against 20 bytes, so a wrong choice between them
// shifts every record after the first run.
LayoutSizes SizesOf(StreamLayout layout) {
    switch (layout) {
    case StreamLayout::Old: return {kOldHeaderSize, 16, 50, 6, 56, 24, false};
    case StreamLayout::A: return {kOldHeaderSize, 18, 61, 6, 66, 24, false};
    case StreamLayout::B: return {kOldHeaderSize, 20, 61, 6, 66, 24, false};
    case StreamLayout::Current: break;
    }
    return {kStreamHeaderSize, kStreamRunSize, kStreamFontSize, kStreamPairSize, kStreamParagraphSize,
            kStreamWideSize, true};
}

struct Counts {
    uint32_t runs = 0, fonts = 0, pairs1 = 0, pairs2 = 0, paragraphs = 0, wide = 0;
};

Counts CountsAt(const uint8_t* header, const LayoutSizes& s) {
    Counts c;
    c.runs = U16(header + 4);
    c.fonts = U16(header + 6);
    if (s.twoPairKinds) {
        c.pairs1 = U16(header + 8);
        c.pairs2 = U16(header + 10);
        c.paragraphs = U16(header + 12);
        c.wide = U16(header + 14);
    } else {
        // The single pair count of the older layouts goes to the second kind; the first stays 0
        // and is written as 0 in the new header.
        c.pairs2 = U16(header + 8);
        c.paragraphs = U16(header + 10);
        c.wide = U16(header + 12);
    }
    return c;
}

uint64_t RecordBytes(const Counts& c, const LayoutSizes& s) {
    return uint64_t{c.runs} * s.run + uint64_t{c.fonts} * s.font + uint64_t{c.pairs1 + c.pairs2} * s.pair +
           uint64_t{c.paragraphs} * s.paragraph + uint64_t{c.wide} * s.wide;
}

// The text part of a stream block: its length when the stored length
// matches a NUL-terminated text inside the block, else none.
bool StoredTextFits(const uint8_t* block, size_t size, uint32_t* length) {
    if (size < kTextAt) return false;
    const uint32_t n = U32(block + kTextBlockHeadSize + 2);
    // The terminator must lie inside the block too: with 6 bytes from kTextAt on, a length of 5
    // passes and 6 does not.
    if (n >= size - kTextAt) return false;
    // The first NUL has to be exactly at the stored length; an earlier one means that text and
    // length disagree.
    if (block[kTextAt + n] != 0 || std::memchr(block + kTextAt, 0, n)) return false;
    *length = n;
    return true;
}

// A damaged stream keeps its text (up to its first NUL or the block's end)
// as a plain block; of the flags only the field-reference ones stay.
void TextOnly(const uint8_t* block, size_t size, std::vector<uint8_t>* out) {
    // The stored length is not used here, as it may be the damaged part. A block that ends before
    // its text gives an empty text. The caller must have made sure that the block holds at least
    // its head.
    size_t n = 0;
    if (size > kTextAt) {
        const void* nul = std::memchr(block + kTextAt, 0, size - kTextAt);
        n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (block + kTextAt)) : size - kTextAt;
    }
    out->assign(block, block + kTextBlockHeadSize);
    const uint16_t flags = Flags(block) & (kTextFlagFieldRefs | kTextFlagAnyRefs);
    (*out)[2] = static_cast<uint8_t>(flags);
    (*out)[3] = static_cast<uint8_t>(flags >> 8);
    if (n) PutBytes(*out, block + kTextAt, n);
    out->push_back(0);
}

void CopyRun(std::vector<uint8_t>& v, const uint8_t* r, StreamLayout from) {
    switch (from) {
    case StreamLayout::Old:  // {16,16,16,s16,32,16,8,8}
        PutBytes(v, r, 6);
        PutWidened(v, r + 6);
        PutBytes(v, r + 8, 4);
        // The current run has a 16-bit field that the older ones lack; it is given 1. With the
        // widened value this takes an Old run from 16 to 20 bytes.
        PutU16(v, 1);
        PutBytes(v, r + 12, 4);
        return;
    case StreamLayout::A:  // {16,16,16,32,32,16,8,8}
        PutBytes(v, r, 14);
        PutU16(v, 1);
        PutBytes(v, r + 14, 4);
        return;
    case StreamLayout::B:
    case StreamLayout::Current: PutBytes(v, r, kStreamRunSize); return;
    }
}

void CopyFont(std::vector<uint8_t>& v, const uint8_t* f, StreamLayout from) {
    if (from != StreamLayout::Old) return PutBytes(v, f, kStreamFontSize);
    // Five 16-bit values become 32-bit ones, so 50 bytes grow to 61: 20 widened, 40 copied and a
    // closing zero that lengthens the face name field.
    for (int i = 0; i < 5; ++i) PutWidened(v, f + 2 * i);
    PutBytes(v, f + 10, 40);  // 8 bytes and the face name
    v.push_back(0);
}

void CopyParagraph(std::vector<uint8_t>& v, const uint8_t* p, StreamLayout from) {
    if (from != StreamLayout::Old) return PutBytes(v, p, kStreamParagraphSize);
    PutBytes(v, p, 2);
    // The widening adds 10 bytes, from 56 to 66; the leading 16-bit value and the tab stops keep
    // their form.
    for (int i = 0; i < 5; ++i) PutWidened(v, p + 2 + 2 * i);
    PutBytes(v, p + 12, 44);  // the 16-bit value and 14 tab stops
}

void CopyWide(std::vector<uint8_t>& v, const uint8_t* w, StreamLayout from) {
    if (from != StreamLayout::Old && from != StreamLayout::A) return PutBytes(v, w, kStreamWideSize);
    // The size stays 24 bytes, but bytes 0-1, 4-7 and 16-19 are cleared instead of carried over
    // from the Old and A layouts.
    PutZeros(v, 2);
    PutBytes(v, w + 2, 2);
    PutZeros(v, 4);
    PutBytes(v, w + 8, 8);
    PutZeros(v, 4);
    PutBytes(v, w + 20, 4);
}

// Whether the version is one `from` converts; 301 is already current.
bool TakesVersion(StreamLayout from, uint16_t version) {
    // Version 211 fits Old as well as A and B, so the version alone does not pick a layout; the
    // caller's choice of `from` does.
    switch (from) {
    case StreamLayout::Old: return version == 205 || version == 211;
    case StreamLayout::A:
    case StreamLayout::B: return version >= 206 && version <= 300;
    case StreamLayout::Current: return version == kTextStreamVersion;
    }
    return false;
}

// Expects a text that StoredTextFits has accepted, which keeps `area` within the block and the
// subtraction below from wrapping.
int Rebuild(const uint8_t* block, size_t size, StreamLayout from, uint32_t n, std::vector<uint8_t>* out) {
    const LayoutSizes s = SizesOf(from);
    const size_t area = kTextAt + n + 1;
    if (size - area < s.header) {
        TextOnly(block, size, out);
        return kStreamDone;
    }
    const uint8_t* header = block + area;
    const Counts c = CountsAt(header, s);
    const uint64_t records = RecordBytes(c, s);
    const uint32_t sizeField = U32(header);
    // The size field does not count its own 4 bytes. An Old stream with one run, one font and one
    // paragraph must hold 16 + 50 + 56 + 22 - 4 = 140.
    const uint64_t expected = records + s.header - 4;
    // The old versions' size field is their own check: a mismatch refuses.
    if (from == StreamLayout::Old && sizeField != expected) return kStreamRefused;
    if (records > size - area - s.header || sizeField != expected) {
        TextOnly(block, size, out);
        return kStreamDone;
    }

    out->clear();
    out->reserve(kTextAt + n + 1 + kStreamHeaderSize + c.runs * kStreamRunSize + c.fonts * kStreamFontSize +
                 (c.pairs1 + c.pairs2) * kStreamPairSize + c.paragraphs * kStreamParagraphSize +
                 c.wide * kStreamWideSize);
    PutBytes(*out, block, kTextBlockHeadSize);
    PutU16(*out, kTextStreamVersion);
    PutU32(*out, n);
    PutBytes(*out, block + kTextAt, n + 1);
    const size_t newHeader = out->size();
    // The header is reserved as zeros and filled in at the end, because the number of runs kept is
    // known only after the copy.
    PutZeros(*out, kStreamHeaderSize);

    // Runs past the text are dropped, and every run after the first dropped.
    const uint8_t* r = header + s.header;
    uint32_t runsKept = 0;
    for (uint32_t i = 0; i < c.runs; ++i, r += s.run) {
        const uint32_t start = U16(r + 2), length = U16(r + 4);
        // A run may also cover the terminator. With a text of 10 characters, start 8 and length 3
        // reach 11 and pass; length 4 stops the copy.
        if (start > n || start + length > n + 1) break;
        CopyRun(*out, r, from);
        ++runsKept;
    }
    // Found again from the stored run count, since the loop may have stopped early and left `r` in
    // the middle of the runs.
    r = header + s.header + size_t{c.runs} * s.run;
    for (uint32_t i = 0; i < c.fonts; ++i, r += s.font) CopyFont(*out, r, from);
    const size_t pairBytes = size_t{c.pairs1 + c.pairs2} * s.pair;
    PutBytes(*out, r, pairBytes);
    r += pairBytes;
    for (uint32_t i = 0; i < c.paragraphs; ++i, r += s.paragraph) CopyParagraph(*out, r, from);
    for (uint32_t i = 0; i < c.wide; ++i, r += s.wide) CopyWide(*out, r, from);

    // Taken only after the last append, as a growing vector may move its data.
    uint8_t* h = out->data() + newHeader;
    // Measured from the bytes written, so dropped runs are not counted. The Old example of 140
    // becomes 20 + 61 + 66 + 20 = 167.
    const uint32_t total = static_cast<uint32_t>(out->size() - newHeader - kStreamHeaderSize + 20);
    const uint16_t words[] = {static_cast<uint16_t>(runsKept), static_cast<uint16_t>(c.fonts),
                              static_cast<uint16_t>(c.pairs1), static_cast<uint16_t>(c.pairs2),
                              static_cast<uint16_t>(c.paragraphs), static_cast<uint16_t>(c.wide)};
    h[0] = static_cast<uint8_t>(total);
    h[1] = static_cast<uint8_t>(total >> 8);
    h[2] = static_cast<uint8_t>(total >> 16);
    h[3] = static_cast<uint8_t>(total >> 24);
    for (size_t i = 0; i < 6; ++i) {
        h[4 + 2 * i] = static_cast<uint8_t>(words[i]);
        h[5 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
    }
    return kStreamDone;
}

}  // namespace

// Tells A from B, which share versions and header form, by where the first font falls. Skipping 18
// bytes per run must land on a font whose face name, at offset 28, starts with two ASCII letters.
// With B's 20-byte runs, three runs would put the guess 6 bytes too early. Without fonts there is
// nothing to judge by and the answer is no.
bool TextStreamIsLayoutA(const uint8_t* block, size_t size) {
    uint32_t n = 0;
    if (!StoredTextFits(block, size, &n)) return false;
    const size_t area = kTextAt + n + 1;
    if (size - area < kOldHeaderSize) return false;
    const uint8_t* header = block + area;
    if (U16(header + 6) == 0) return false;
    const size_t font = area + kOldHeaderSize + size_t{U16(header + 4)} * 18;
    if (font + 30 > size) return false;
    auto letter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return letter(block[font + 28]) && letter(block[font + 29]);
}

// An empty `out` with kStreamDone means that the block needs no change and stays as it is; callers
// must test for both. Otherwise `out` holds the complete new block.
int TextStreamConvert(const uint8_t* block, size_t size, StreamLayout from, uint32_t docFormat,
                      std::vector<uint8_t>* out) {
    out->clear();
    if (!block) return kStreamNoBlock;
    if (size < kTextBlockHeadSize) return kStreamRefused;
    if (!(Flags(block) & kTextFlagStream)) return kStreamDone;
    if ((from == StreamLayout::A || from == StreamLayout::B) && docFormat < kDocFormatStreamsAB)
        return kStreamNotApplicable;
    if (from == StreamLayout::Current && docFormat <= kDocFormatStreamsCurrent) return kStreamNotApplicable;

    uint32_t n = 0;
    if (!StoredTextFits(block, size, &n)) {
        TextOnly(block, size, out);
        return kStreamDone;
    }
    const uint16_t version = U16(block + kTextBlockHeadSize);
    // Has to come before the version test, which would refuse a stream that an earlier step has
    // already made current.
    if (version == kTextStreamVersion && from != StreamLayout::Current) return kStreamDone;
    if (!TakesVersion(from, version)) return kStreamRefused;
    // Left untouched so that the B step can take it.
    if (from == StreamLayout::A && !TextStreamIsLayoutA(block, size)) return kStreamDone;
    return Rebuild(block, size, from, n, out);
}

// Changes the first 32-bit value of each font in place, by the ratio `to` / `from`. The whole
// stream is checked first, so a false result leaves the block unchanged; equal units still need a
// valid stream to give true.
bool TextScaleStreamFonts(uint8_t* block, size_t size, uint32_t from, uint32_t to) {
    uint32_t n = 0;
    if (!block || size < kTextBlockHeadSize || !(Flags(block) & kTextFlagStream) || from == 0 ||
        U16(block + kTextBlockHeadSize) != kTextStreamVersion || !StoredTextFits(block, size, &n))
        return false;
    const size_t area = kTextAt + n + 1;
    const LayoutSizes s = SizesOf(StreamLayout::Current);
    if (size - area < s.header) return false;
    const Counts c = CountsAt(block + area, s);
    if (RecordBytes(c, s) > size - area - s.header || U32(block + area) != RecordBytes(c, s) + s.header - 4) return false;
    if (from == to) return true;
    uint8_t* font = block + area + s.header + size_t{c.runs} * s.run;
    for (uint32_t i = 0; i < c.fonts; ++i, font += s.font) {
        // Multiplied in 64 bits before dividing, which keeps precision: 240 from 1440 to 720 gives
        // 120. The fraction is cut off and a result too large for the field is held at its
        // maximum.
        const uint64_t scaled = uint64_t{U32(font)} * to / from;
        const auto v = static_cast<uint32_t>(std::min<uint64_t>(scaled, 0xFFFFFFFF));
        font[0] = static_cast<uint8_t>(v);
        font[1] = static_cast<uint8_t>(v >> 8);
        font[2] = static_cast<uint8_t>(v >> 16);
        font[3] = static_cast<uint8_t>(v >> 24);
    }
    return true;
}

namespace {

// On success `*block` points to new memory and the old block is freed, so no other pointer to it
// may be kept.
int Replace(void** block, StreamLayout from, uint32_t docFormat) {
    if (!block || !*block) return kStreamNoBlock;
    std::vector<uint8_t> out;
    const int result = TextStreamConvert(static_cast<const uint8_t*>(*block), views::TypeDataSize(*block), from,
                                         docFormat, &out);
    if (result != kStreamDone || out.empty()) return result;
    void* fresh = views::TypeDataAlloc(out.size());
    // Allocation comes before the free, so the caller still has its old block when memory is
    // short.
    if (!fresh) return kStreamNoMemory;
    std::memcpy(fresh, out.data(), out.size());
    views::TypeDataFree(*block);
    *block = fresh;
    return kStreamDone;
}

// A new empty text in place of a block a step could not take.
void EmptyText(void** block, int result) {
    // With kStreamNoBlock there is nothing to free; after the other failures the old block is
    // still owned here.
    if (result != kStreamNoBlock) views::TypeDataFree(*block);
    *block = views::TextBlockMake(nullptr);
}

}  // namespace

// Old has no document format condition in the conversion, so the 0 passed here has no effect.
int TextStreamUpgradeOld(void** block) { return Replace(block, StreamLayout::Old, 0); }
int TextStreamUpgradeA(void** block, uint32_t docFormat) { return Replace(block, StreamLayout::A, docFormat); }
int TextStreamUpgradeB(void** block, uint32_t docFormat) { return Replace(block, StreamLayout::B, docFormat); }
int TextStreamRepair(void** block, uint32_t docFormat) { return Replace(block, StreamLayout::Current, docFormat); }

// A block that the first or the Old step fails on is replaced by an empty text, so the object
// loses that text but can still be read.
void TextStreamUpgradeOnRead(void** block, uint32_t docFormat) {
    // A goes before B because B accepts the same versions without looking at the run size and
    // would misread A's records.
    const int first = docFormat > kDocFormatStreamsCurrent ? TextStreamRepair(block, docFormat)
                                                           : TextStreamUpgradeA(block, docFormat);
    if (first != kStreamDone && first != kStreamNotApplicable) EmptyText(block, first);
    if (docFormat < kDocFormatStreamsAB) {
        if (const int old = TextStreamUpgradeOld(block); old != kStreamDone) EmptyText(block, old);
    }
    // Does nothing to a stream already made current above. Versions outside its range were
    // replaced by then, so the result is not needed.
    TextStreamUpgradeB(block, docFormat);
}

}  // namespace objects
