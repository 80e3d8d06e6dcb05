// Text objects with the design objects' text operations: blocks read from
// old documents come out current, stored references show as names in
// design mode, formatted texts are painted as text without the control
// library, and message 17 appends a field reference.
#include "shapes_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "doc_file.h"
#include "objects_install.h"
#include "shapes/object_common.h"
#include "shapes/text_operations.h"
#include "text_object_ops.h"
#include "text_stream.h"
#include "text_tokens.h"

using namespace shapes_test;

namespace {

using Raw = std::vector<uint8_t>;

void Put32(Raw& r, uint32_t v) {
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A version-211 stream of `text` with no records.
Raw Stream211(const char* text, uint16_t flags) {
    Raw b(16, 0);
    b[0] = 1;
    b[2] = static_cast<uint8_t>(flags);
    b.insert(b.end(), {211, 0});
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    Put32(b, n);
    b.insert(b.end(), text, text + n + 1);
    Put32(b, 18);
    b.insert(b.end(), 18, 0);
    return b;
}

void* BlockOf(const Raw& bytes) {
    void* block = TypeDataAlloc(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

class TextObjectOpsTest : public ShapesTest {
protected:
    void SetUp() override {
        ShapesTest::SetUp();
        objects::InstallObjects();
        std::snprintf(app::App().textKeywords.page, sizeof app::App().textKeywords.page, "Page");
        file_ = std::string(root_) + "/text.bin";
    }
    void TearDown() override {
        InstallTextObjectOps(nullptr);
        ShapesTest::TearDown();
    }
    // Reads a text object's record of format 0x8000001C holding `block`.
    void ReadText(ObjSlot* out, const Raw& block, uint32_t version) {
        Raw r;
        for (uint32_t v : {320u, 320u, 3200u, 800u}) Put32(r, v);
        for (uint32_t v : {0u, 0xFFFFFFu, 0u, 0x0000FFu}) Put32(r, v);
        r.insert(r.end(), {16, 0, 0, 0, 0});
        r.push_back(static_cast<uint8_t>(block.size()));
        r.push_back(static_cast<uint8_t>(block.size() >> 8));
        r.insert(r.end(), block.begin(), block.end());
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(r.size()), 99), 0);
        ASSERT_EQ(DocWriteBytes(r.data(), static_cast<uint32_t>(r.size())), 0);
        CloseHandle(DocContext().flatFile);
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        uint32_t length = 0;
        uint16_t type = 0;
        ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
        ObjInitSlot(out);
        ObjGetProc(kObjText, out);
        ObjReadContext ctx;
        ctx.version = version;
        EXPECT_EQ(ObjSend(out, OM_READ, 0, reinterpret_cast<LPARAM>(&ctx)), 1);
        CloseHandle(DocContext().flatFile);
        DocResetContext();
    }
    std::string Text(ObjSlot* s) {
        char text[200] = {};
        ObjSend(s, 87, sizeof text, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Dark pixels in the object's area of the picture.
    int Ink() {
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 220; ++x)
                if ((Pixel(x, y) & 0xFF) < 0x80) ++n;
        return n;
    }
    std::string file_;
};

TEST_F(TextObjectOpsTest, AStreamReadFromAnOldDocumentIsMadeCurrent) {
    ObjSlot s;
    ReadText(&s, Stream211("Dear <<12-1-0>>", 0x33), 0x8000001C);
    ASSERT_GE(TypeDataSize(s.typeData), 18u);
    const auto* b = static_cast<const uint8_t*>(s.typeData);
    EXPECT_EQ(b[2] & objects::kTextFlagStream, objects::kTextFlagStream);
    EXPECT_EQ(b[16] | (b[17] << 8), objects::kTextStreamVersion);
    EXPECT_EQ(Text(&s), "Dear <<12\t1\t0>>") << "the separators upgraded inside the stream";
    ObjSend(&s, OM_DESTROY);

    // A 211 stream whose size does not add up is an empty text.
    Raw bad = Stream211("lost", 0x13);
    bad[16 + 6 + 5] = 19;
    ReadText(&s, bad, 0x8000001C);
    EXPECT_EQ(Text(&s), "");
    EXPECT_EQ(TypeDataSize(s.typeData), 18u);
    ObjSend(&s, OM_DESTROY);
}

TEST_F(TextObjectOpsTest, OldPlainTextsGetTheirUpgradeSteps) {
    ObjSlot s = Make(kObjText, 0, 0, 200, 50);
    s.flags = static_cast<uint16_t>((s.flags & ~0xFFF) | 0x0A3);  // the date format
    const char old[] = "On <<DATE>>\r\n<<12-1-0>>";
    Raw plain(16, 0);
    plain.insert(plain.end(), old, old + sizeof old);
    TypeDataFree(s.typeData);
    s.typeData = BlockOf(plain);
    for (uint32_t format : {0x80000014u, 0x80000017u, 0x8000004Fu}) TextOps().TextUpgradeStep(&s, format);
    EXPECT_EQ(Text(&s), "On <<7eee0000\t1\ta3>>\n<<12\t1\t0>>");
    const auto* b = static_cast<const uint8_t*>(s.typeData);
    EXPECT_EQ(b[0], 1) << "the first word of an upgraded plain text";
    EXPECT_EQ(b[2], 0x22);
    // A missing block becomes an empty text at the separators' step.
    TypeDataFree(s.typeData);
    s.typeData = nullptr;
    TextOps().TextUpgradeStep(&s, 0x8000004F);
    EXPECT_EQ(TypeDataSize(s.typeData), 18u);
    ObjSend(&s, OM_DESTROY);
}

TEST_F(TextObjectOpsTest, ReferencesShowAsNamesAndAFormattedTextIsPaintedWithoutTheControl) {
    EXPECT_EQ(objects::RichTextOps::ShownText(nullptr, "p. <<#>> <<zz>>", 0, 0), "p. <<Page>> <<zz>>");
    // A current stream of "WWWW" painted: ink where the text is.
    Raw current = Stream211("WWWW WWWW", 0x10);
    void* block = BlockOf(current);
    ASSERT_EQ(objects::TextStreamUpgradeOld(&block), objects::kStreamDone);
    ObjSlot s = Make(kObjText, 0, 0, 200, 50);
    TypeDataFree(s.typeData);
    s.typeData = block;
    s.style = Style(kWhite, kWhite);
    Clear(kWhite);
    ObjSend(&s, OM_PAINT, 0, 0);
    EXPECT_GT(Ink(), 20) << "the stream's text is painted";
    // A damaged stream paints nothing and reads as empty.
    static_cast<uint8_t*>(s.typeData)[18] = 3;
    Clear(kWhite);
    ObjSend(&s, OM_PAINT, 0, 0);
    EXPECT_EQ(Ink(), 0);
    ObjSend(&s, OM_DESTROY);
}

TEST_F(TextObjectOpsTest, Message17AppendsAFieldReferenceToAPlainText) {
    ObjCreateParams p;
    p.rect = LRect{0, 0, 3200, 800};
    p.text = "To:\n";
    ObjSlot s = Make(kObjText, 0, 0, 0, 0, &p);
    EXPECT_EQ(ObjSend(&s, 17, 0x4040, 0), 0);
    EXPECT_EQ(ObjSend(&s, 17, 1, 0x1A), 1);
    EXPECT_EQ(Text(&s), "To:\n<<1a\t1\t0>>\n");
    EXPECT_EQ(ObjSend(&s, 17, 0x4040, 0), 1);
    EXPECT_EQ(ObjSend(&s, 17, 0, 0x1A), 0) << "neither adding nor asking";
    ObjSend(&s, OM_DESTROY);
}

}  // namespace
