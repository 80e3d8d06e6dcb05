// The content model keeps positions across paragraph breaks, and the reader
// turns stored rich text into paragraphs and runs without reading past the
// bytes it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win_gdi.h"
#include "rich_text_bytes.h"
#include "rich_text_reader.h"
#include "text_document.h"

namespace {

using namespace rtext_test;

// Builds "Bold plain", "second" and "third", the text the position tables count in. The first
// paragraph holds two runs so that a range can cross a format change; "Bold plain" is 0 to 10, its
// break is position 10, "second" starts at 11 and "third" at 18.
rtext::TextDocument ThreeParagraphs() {
    rtext::TextDocument d;
    rtext::CharFormat bold;
    bold.attributes = rtext::kBold;
    d.AddRun(bold, "Bold");
    d.AddRun(rtext::CharFormat{}, " plain");
    d.paragraphs.emplace_back();
    d.AddRun(rtext::CharFormat{}, "second");
    d.paragraphs.emplace_back();
    d.AddRun(rtext::CharFormat{}, "third");
    return d;
}

TEST(TextDocument, TextAndEraseCountOneCharacterPerParagraphBreak) {
    struct Case {
        size_t start, end;
        const char* text;       // Text(start, end)
        const char* afterErase;  // whole text after Erase(start, end)
    };
    // Range 8 to 12 takes "in", the break at 10 and the "s" at 11, so erasing it joins two
    // paragraphs. A break is one position but comes out of Text as two bytes, "\r\n". An end past
    // the text stops at its end, and an empty range changes nothing.
    const Case cases[] = {
        {0, 4, "Bold", " plain\r\nsecond\r\nthird"},
        {2, 8, "ld pla", "Boin\r\nsecond\r\nthird"},
        {8, 12, "in\r\ns", "Bold plaecond\r\nthird"},
        {10, 11, "\r\n", "Bold plainsecond\r\nthird"},
        {0, 100, "Bold plain\r\nsecond\r\nthird", ""},
        {17, 18, "\r\n", "Bold plain\r\nsecondthird"},
        {5, 5, "", "Bold plain\r\nsecond\r\nthird"},
    };
    // Every case needs a fresh document because Erase changes it. The length is 10 + 1 + 6 + 1 + 5
    // = 23, with each break counted once.
    for (const Case& c : cases) {
        rtext::TextDocument d = ThreeParagraphs();
        EXPECT_EQ(d.Length(), 23u);
        EXPECT_EQ(d.Text(c.start, c.end), c.text) << c.start << "-" << c.end;
        d.Erase(c.start, c.end);
        EXPECT_EQ(d.Text(0, d.Length()), c.afterErase) << c.start << "-" << c.end;
    }
}

TEST(RichTextReader, RunsKeepFaceSizeAttributesAndColourAndParagraphsBreak) {
    // The table names face 5 only. Faces 1 and 4, used by the runs below, are not in it, and the
    // reader still has to answer "Arial" and "Courier New" for them.
    const auto head = Head(FontEntries({{5, "Liberation Serif"}}));
    // The string with a NUL is built with its length, since a plain literal would end at the "a".
    // Its record is 11 bytes long plus a pad byte that its length leaves out, so the link after it
    // is found only if the reader steps over the pad. The last record is of an unhandled kind and
    // must leave no text.
    const auto body = Body({StyleRecord(720, 1440, 0), ParagraphRecord(), RunRecord(FontId(5, 1, 2, 12), "Bold"),
                            RunRecord(FontId(1, 0, 0, 0), " plain"), ParagraphRecord(),
                            RunRecord(FontId(4, 6, 4, 9), std::string("a\0b", 3)), LinkRecord("the link"),
                            std::vector<uint8_t>{0x42, 4, 1, 2}});
    auto d = rtext::ReadRichText(head.data(), head.size(), body.data(), body.size());
    ASSERT_TRUE(d);
    // Two paragraph records give three paragraphs because the NUL inside "a\0b" breaks the
    // paragraph too. The "b" and the link's comment then share the third.
    ASSERT_EQ(d->paragraphs.size(), 3u);
    EXPECT_EQ(d->Text(0, d->Length()), "Bold plain\r\na\r\nbthe link");
    const rtext::Paragraph& first = d->paragraphs[0];
    EXPECT_EQ(first.leftIndent, 720);
    // The style record stores the first line's edge from the margin, while the model keeps it
    // relative to the left indent: 1440 - 720 = 720.
    EXPECT_EQ(first.firstIndent, 720);
    ASSERT_EQ(first.runs.size(), 2u);
    EXPECT_EQ(first.runs[0].format.face, "Liberation Serif");
    // Sizes are kept in half points, so 12 points from the font id become 24.
    EXPECT_EQ(first.runs[0].format.halfPoints, 24);
    EXPECT_EQ(first.runs[0].format.attributes, rtext::kBold);
    EXPECT_EQ(first.runs[0].format.colour, RGB(255, 0, 0));
    EXPECT_EQ(first.runs[1].format.face, "Arial");
    EXPECT_EQ(first.runs[1].format.halfPoints, 20) << "size 0 is ten points";
    EXPECT_EQ(first.runs[1].format.attributes, 0);
    const rtext::Run& mono = d->paragraphs[1].runs[0];
    EXPECT_EQ(mono.format.face, "Courier New");
    EXPECT_EQ(mono.format.attributes, rtext::kItalic | rtext::kUnderline);
    EXPECT_EQ(mono.format.colour, RGB(0, 0, 255));
    const rtext::Run& link = d->paragraphs[2].runs.back();
    EXPECT_EQ(link.text, "the link");
    EXPECT_EQ(link.format.attributes, rtext::kUnderline);
}

TEST(RichTextReader, DamagedHeadsAndBodiesGiveNoDocument) {
    const auto head = Head(FontEntries({{5, "Serif"}, {6, "Mono"}}));
    const auto body = Body({ParagraphRecord(), RunRecord(FontId(1, 0, 0, 10), "text")});
    struct Case {
        const char* what;
        std::vector<uint8_t> head, body;
    };
    // The table's own length still claims the byte removed here.
    std::vector<uint8_t> shortHead(head.begin(), head.end() - 1);
    std::vector<uint8_t> wrongSignature = head;
    // Bytes 2 and 3 hold the signature 0xFF8B with the low byte first, so this turns it into
    // 0xFF8C.
    wrongSignature[2] = 0x8C;
    std::vector<uint8_t> countTooBig = head;
    // The count is at byte 6. Three entries need 6 + 3 * 34 = 108 bytes, but the table says it is
    // 6 + 2 * 34 = 74 long.
    countTooBig[6] = 3;
    std::vector<uint8_t> cutBody(body.begin(), body.end() - 3);
    // The record gives its length as 0x40, 64 bytes, and only 8 are there.
    std::vector<uint8_t> longRecord = Body({{0x85, 0xFF, 0x40, 0x00, 1, 0, 0, 0}});
    const Case cases[] = {
        {"font table past the head", shortHead, body},
        {"no font table signature", wrongSignature, body},
        {"font count past the head", countTooBig, body},
        {"head below its fixed part", std::vector<uint8_t>(head.begin(), head.begin() + 7), body},
        {"body cut inside a record", head, cutBody},
        {"record longer than the body", head, longRecord},
        {"body without its type word", head, std::vector<uint8_t>{1}},
    };
    for (const Case& c : cases) {
        // Exact-size copies: a read past either shows under the sanitizers.
        std::vector<uint8_t> h(c.head), b(c.body);
        EXPECT_FALSE(rtext::ReadRichText(h.data(), h.size(), b.data(), b.size())) << c.what;
    }
    // The undamaged pair is accepted, so the refusals above come from the damage and not from the
    // bytes they started from.
    EXPECT_TRUE(rtext::ReadRichText(head.data(), head.size(), body.data(), body.size()));
}

}  // namespace
