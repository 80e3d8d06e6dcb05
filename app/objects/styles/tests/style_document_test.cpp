// A document's named styles saved with it, in the sectioned and in the flat
// form, come back whole when it is opened again, and saving again writes
// the same STYLE record.
#include "load_fixture.h"

#include "archive.h"
#include "byte_order.h"
#include "neighbours.h"
#include "style_stream.h"

using namespace load_test;
using namespace styles;

namespace {

class StyleDocument : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        InstallStyleSection();
    }
    void TearDown() override {
        LoadTest::TearDown();
        UninstallStyleSection();
    }

    static void AddStyles(DocumentRecord* doc) {
        auto arrays = std::make_unique<AStyleArrayArray>();
        auto own = std::make_unique<AStyleArray>();
        AStyleSheet base;
        base.name = "Default";
        base.objectStyle.flags = kDefFill | kDefLineColour;
        base.objectStyle.fill = 0xC0FFEE;
        base.font = AFont(1, 14, 0x01);
        own->AddStyle(base);
        own->entries.push_back(nullptr);
        AStyleSheet heading = base;
        heading.name = "Heading";
        heading.description = "For titles";
        heading.parent = StyleRef{0, 1};
        heading.objectStyle.fill = 0x102030;
        own->AddStyle(heading);  // fills the empty entry
        own->AddStyle(heading);
        own->StyleAt(2)->name = "Heading2";
        arrays->SetAt(1, std::move(own));
        StyleArraysSet(doc, std::move(arrays));
    }

    // The payload of the one STYLE record among the file's streams.
    static std::vector<uint8_t> StylePayload(const Streams& streams, bool flat) {
        for (const auto& [name, data] : streams) {
            if (flat ? name != "DOCUMENT" : (name.rfind("STYLE/", 0) != 0 || name == "STYLE/HEADER")) continue;
            for (size_t at = 0; at + 6 <= data.size();) {
                const uint32_t length = bytes::Get32(data.data() + at);
                if (length < 6 || at + length > data.size()) break;
                if (bytes::Get16(data.data() + at + 4) == kStyleRecordType)
                    return std::vector<uint8_t>(data.begin() + at + 6, data.begin() + at + length);
                at += length;
            }
        }
        return {};
    }

    static void ExpectSameStyles(const DocumentRecord* back) {
        const AStyleArrayArray* arrays = StyleArraysOf(back);
        ASSERT_TRUE(arrays);
        const AStyleArray* own = arrays->At(1);
        ASSERT_TRUE(own);
        ASSERT_EQ(own->entries.size(), 3u);
        ASSERT_TRUE(own->StyleAt(0) && own->StyleAt(1) && own->StyleAt(2));
        EXPECT_EQ(own->StyleAt(0)->name, "Default");
        EXPECT_EQ(own->StyleAt(0)->objectStyle.fill, 0xC0FFEEu);
        EXPECT_EQ(own->StyleAt(0)->font.size, 14);
        EXPECT_EQ(own->StyleAt(0)->font.style.weight, 700);
        EXPECT_EQ(own->StyleAt(1)->name, "Heading");
        EXPECT_EQ(own->StyleAt(1)->description, "For titles");
        EXPECT_EQ(own->StyleAt(1)->parent, (StyleRef{0, 1}));
        EXPECT_EQ(own->StyleAt(2)->objectStyle.fill, 0x102030u);
    }
};

TEST_F(StyleDocument, StylesComeBackFromTheSectionedForm) {
    DocumentRecord* doc = BuildDocument();
    AddStyles(doc);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const Streams first = FileStreams(path_);
    const std::vector<uint8_t> payload = StylePayload(first, false);
    AArchive expected(true);
    ASSERT_EQ(WriteStyleArrays(expected, *StyleArraysOf(doc)), 0);
    EXPECT_EQ(payload, std::vector<uint8_t>(expected.buffer, expected.buffer + expected.count));

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ExpectSameStyles(back);
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    EXPECT_EQ(StylePayload(FileStreams(path_), false), payload);
}

TEST_F(StyleDocument, StylesComeBackFromTheFlatForm) {
    DocumentRecord* doc = BuildDocument();
    doc->formatVersion = 0x8000012E;
    AddStyles(doc);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const std::vector<uint8_t> payload = StylePayload(FileStreams(path_), true);
    EXPECT_FALSE(payload.empty());
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ExpectSameStyles(back);
}

TEST_F(StyleDocument, ADocumentWithoutStylesWritesNoRecord) {
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(StylePayload(FileStreams(path_), false).empty());
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(StyleArraysOf(back));
}

}  // namespace

namespace {

TEST_F(StyleDocument, TheCoreReachesTheDocumentsStyles) {
    DocumentRecord* doc = BuildDocument();
    AddStyles(doc);
    app::ObjectsServices* objects = app::Neighbour().objects;
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->StyleGetArray(1, doc, 0), StyleArraysOf(doc)->At(1));
    EXPECT_EQ(objects->StyleGetArray(0, doc, 0), nullptr) << "the standard styles are made only when asked to";
}

}  // namespace
