// Formatted text as a rich-text frame: golden frames from small stored
// values, the version gate and values cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "formatted_text_rtf.h"
#include "objects/publish_items.h"
#include "pane/fonts.h"
#include "render_pages.h"

namespace {

// A stretch of text sharing one character format. Both format and first count from 1: {1, 1, 2,
// ...} applies the first CharFormat to characters 1 and 2. Value() stores the fields in this
// order, followed by six zero bytes, 20 bytes in all.
struct CharRun {
    uint16_t format, first, length;
    int32_t offset;
    uint32_t colour;
};
// Height is in twips, which the frame writes as half-points: 240 becomes \fs24 and 200 becomes
// \fs20.
struct CharFormat {
    int32_t height, weight;
    uint8_t italic, underline, strike;
    std::string face;
};
// Unlike CharRun, a paragraph run stores its last character rather than a length, so {1, 1, 8}
// spans characters 1 to 8 inclusive.
struct ParaRun {
    uint16_t format, first, last;
};
// In the values tested, align 0x8000 comes out as \qc and 0x4000 as \qr. Each tab is a kind and a
// position in twips; kind 1 is a left stop and kind 3 a centred one.
struct ParaFormat {
    uint16_t align;
    int32_t left, right, firstLine, before, after;
    uint16_t spacing;
    std::vector<std::pair<uint8_t, uint16_t>> tabs;
};

// Appends the low bytes of v, least significant first, so the stored bytes don't depend on the
// byte order of the machine running the test.
void Put(std::string* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// A stored value of one text record.
std::string Value(uint16_t version, const std::string& text, const std::vector<CharRun>& runs,
                  const std::vector<CharFormat>& formats, const std::vector<ParaRun>& paras,
                  const std::vector<ParaFormat>& paraFormats) {
    // With a text of n bytes the fixed part takes n + 31 bytes: version 2, length 4, the text and
    // its NUL, 4 zeros, six counts of 2 and 8 zeros. The record arrays follow in the order of
    // their counts.
    std::string v;
    Put(&v, version, 2);
    Put(&v, static_cast<uint32_t>(text.size()), 4);
    v += text;
    v.push_back('\0');
    Put(&v, 0, 4);
    // The third and sixth counts stay 0, and no records are written for them below.
    for (size_t n : {runs.size(), formats.size(), size_t{0}, paras.size(), paraFormats.size(), size_t{0}})
        Put(&v, static_cast<uint32_t>(n), 2);
    v.append(8, '\0');
    for (const CharRun& r : runs) {
        Put(&v, r.format, 2), Put(&v, r.first, 2), Put(&v, r.length, 2);
        Put(&v, static_cast<uint32_t>(r.offset), 4), Put(&v, r.colour, 4);
        v.append(6, '\0');
    }
    for (const CharFormat& f : formats) {
        // The offsets are those of a Windows LOGFONTA (weight at 16, face name at 28) in a block
        // of 61 bytes. A face longer than 33 bytes would lengthen the block and shift every record
        // after it.
        std::string block(61, '\0');
        std::string head;
        Put(&head, static_cast<uint32_t>(f.height), 4);
        block.replace(0, 4, head);
        head.clear();
        Put(&head, static_cast<uint32_t>(f.weight), 4);
        block.replace(16, 4, head);
        block[20] = static_cast<char>(f.italic), block[21] = static_cast<char>(f.underline);
        block[22] = static_cast<char>(f.strike);
        block.replace(28, f.face.size(), f.face);
        v += block;
    }
    for (const ParaRun& p : paras) Put(&v, p.format, 2), Put(&v, p.first, 2), Put(&v, p.last, 2);
    for (const ParaFormat& f : paraFormats) {
        std::string block;
        Put(&block, f.align, 2);
        for (int32_t n : {f.left, f.right, f.firstLine, f.before, f.after}) Put(&block, static_cast<uint32_t>(n), 4);
        Put(&block, f.spacing, 2);
        // The value has room for 14 stops whatever the paragraph uses; unused ones are zero, which
        // keeps each paragraph format at 66 bytes.
        for (int t = 0; t < 14; ++t) {
            const auto tab = t < static_cast<int>(f.tabs.size()) ? f.tabs[t] : std::pair<uint8_t, uint16_t>{0, 0};
            Put(&block, tab.first, 1), Put(&block, tab.second, 2);
        }
        v += block;
    }
    return v;
}

const views::LRect kRect{100, 200, 1100, 500};

class FormattedTextRtf : public testing::Test {
protected:
    void SetUp() override {
        views::FontFreeAll();
        // The order matters: the tests ask for Mono as face number 1.
        ASSERT_TRUE(views::FontAddFace("Serif", 0, 0));
        ASSERT_TRUE(views::FontAddFace("Mono", 0, 0));
        // The colour list outlives a single conversion, so without this reset \cf1 and \cf2 could
        // depend on an earlier test.
        views::PublishResetColours();
    }
    void TearDown() override {
        views::PublishResetColours();
        views::FontFreeAll();
    }
};

// Two runs (raised bold underlined Mono in red, dropped italic struck-out
// text of an unknown face in green), one centred paragraph spaced at 150 %
// of 12 points with a centre tab; a tab, é, 0x80 and braces in the text.
TEST_F(FormattedTextRtf, AFrameWithItsParagraphAndCharacterFormats) {
    const std::string text = "Hi\t\xE9\x80{x}";
    const std::string value =
        Value(300, text, {{1, 1, 2, 60, 0x0000FF}, {2, 3, 6, -60, 0x00FF00}},
              {{240, 700, 0, 1, 0, "Mono"}, {200, 400, 1, 0, 1, "Nowhere"}}, {{1, 1, 8}},
              {{0x8000, 100, 200, -50, 10, 20, 150, {{1, 0}, {1, 1440}, {3, 1000}, {1, 2160}}}});
    const std::string mono = std::to_string(views::RtfFontNumber(1)), none = std::to_string(views::RtfFontNumber(0));
    // Position and size come from kRect: 1100 - 100 is \absw1000 and 500 - 200 is \absh300.
    // Spacing 150 % of 240 twips gives \sl360. The left stop at 2160 leaves no \tx, though the one
    // at 1440 does.
    const std::string wanted = "\\pard\\pvpg\\phpg\\posx100\\posy200\\absh300\\absw1000\\deftab720"
                               "\\qc \\fi-50 \\li100 \\ri200 \\sb10 \\sa20 \\sl360 \\tx0 \\tx1440 \\tqc\\tx1000 "
                               "{\\f" + mono + " \\fs24 \\b \\i0 \\ul \\strike0 \\cf1 \\up6 Hi}"
                               "{\\f" + none + " \\fs20 \\b0 \\i \\ul0 \\strike \\cf2 \\dn6 \\tab \\'e9\x80\\{x\\}}\\par ";
    EXPECT_EQ(views::RtfFromFormattedText(value, kRect), wanted);
    EXPECT_EQ(views::PublishColours(), (std::vector<uint32_t>{0x0000FF, 0x00FF00}));
    EXPECT_EQ(views::FormattedTextPlain(value), text);

    // A page writes the frame in place of the item's own formatting.
    views::PublishItem item;
    item.text = text;
    item.rtf = views::RtfFromFormattedText(value, kRect);
    std::string page;
    views::RtfWritePage({item}, true, &page);
    EXPECT_EQ(page, wanted + "\r\n");
}

TEST_F(FormattedTextRtf, VersionsSpacingTabsAndControlBytes) {
    const std::vector<CharRun> run{{1, 1, 4, 0, 0}};
    const std::vector<CharFormat> format{{240, 400, 0, 0, 0, "Serif"}};
    const std::vector<ParaRun> para{{1, 1, 4}};
    auto paragraph = [](uint16_t spacing, uint16_t firstTab) {
        return std::vector<ParaFormat>{{0x4000, 0, 0, 0, 0, 0, spacing, {{1, firstTab}}}};
    };
    // The literal is split before the b because "\x0bb" would be read as one hexadecimal escape.
    const std::string older = Value(299, "a\x01\x0b" "b", run, format, para, paragraph(0x80F0, 360));
    EXPECT_EQ(views::RtfFromFormattedText(older, kRect), "") << "no rich text below version 300";

    const std::string value = Value(300, "a\x01\x0b" "b", run, format, para, paragraph(0x80F0, 360));
    const std::string frame = views::RtfFromFormattedText(value, kRect);
    EXPECT_NE(frame.find("\\deftab360\\qr "), std::string::npos) << frame;
    // The top bit of 0x80F0 marks the spacing as absolute; the rest, 0xF0, is the 240 expected
    // here.
    EXPECT_NE(frame.find("\\sl240 "), std::string::npos) << "absolute spacing in twips: " << frame;
    EXPECT_EQ(frame.find("\\tx360"), std::string::npos) << "a left stop on the default grid adds nothing: " << frame;
    EXPECT_NE(frame.find(" a\\line b}\\par "), std::string::npos) << "control byte 1 dropped: " << frame;
    EXPECT_EQ(frame.find("\\up"), std::string::npos);
    EXPECT_EQ(frame.find("\\dn"), std::string::npos);

    // The whole value has 188 bytes. The cuts fall in the version, in the text length, in the
    // zeros behind the text and one byte short of the last tab stop.
    for (size_t cut : {size_t{1}, size_t{5}, size_t{12}, value.size() - 1})
        EXPECT_EQ(views::RtfFromFormattedText(value.substr(0, cut), kRect), "") << "cut at " << cut;
    // Seven bytes hold the version, the length 4 and just the "a": a text cut short gives nothing,
    // not its beginning.
    EXPECT_EQ(views::FormattedTextPlain(value.substr(0, 7)), "");
}

// The smallest metafile: its header (12 words in all) and the closing record.
std::string SmallMetafile(uint32_t words = 12) {
    std::string m;
    // The header takes 18 bytes (9 words) and the closing record 6 (3 words). A larger `words`
    // claims more than the 24 bytes present, as a truncated file would.
    Put(&m, 1, 2), Put(&m, 9, 2), Put(&m, 0x300, 2), Put(&m, words, 4), Put(&m, 0, 2), Put(&m, 3, 4), Put(&m, 0, 2);
    Put(&m, 3, 4), Put(&m, 0, 2);
    return m;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char two[3];
    // The unsigned char matters: a negative char would widen to ffffff.. and its first two digits
    // would be printed instead.
    for (unsigned char c : bytes) std::snprintf(two, sizeof two, "%02x", c), out += two;
    return out;
}

// A picture taller than the page less two inches is scaled to that height
// with its aspect kept; a smaller one keeps its own size (0.01 mm to twips).
TEST(RtfPicturePage, MarginsGoalSizeAndTheMetafileInHex) {
    // The right margin is 12240 - 10800 = 1440 and the bottom one 15840 - 15120 = 720. The page is
    // 14400 high, so a picture may take 14400 - 2880 = 11520; at 10000 by 40000 its width becomes
    // a quarter of that, 2880.
    const views::LRect page{1440, 720, 10800, 15120}, paper{0, 0, 12240, 15840};
    const std::string meta = SmallMetafile();
    EXPECT_EQ(views::RtfPicturePage(8, 10000, 40000, meta, page, paper),
              "\\margl1440\\margt720\\margr1440\\margb720{\\pict\\wmetafile8\\picw10000\\pich40000"
              "\\picwgoal2880\\pichgoal11520 " + Hex(meta) + "}\\par");
    // 2540 hundredths of a millimetre are one inch, 1440 twips, so this picture is small enough to
    // keep its size.
    const std::string small = views::RtfPicturePage(8, 2540, 1270, meta + "trailing", page, paper);
    EXPECT_NE(small.find("\\picwgoal1440\\pichgoal720 " + Hex(meta) + "}"), std::string::npos)
        << "only the metafile's own words: " << small;
    EXPECT_EQ(views::RtfPicturePage(8, 2540, 0, meta, page, paper), "");
    // The header claims 40 words, 80 bytes, but only 24 are there.
    EXPECT_EQ(views::RtfPicturePage(8, 2540, 1270, SmallMetafile(40), page, paper), "") << "a metafile cut short";
    EXPECT_EQ(views::RtfPicturePage(8, 2540, 1270, meta.substr(0, 10), page, paper), "");
}

}  // namespace
