// A document's named styles saved with it, in the sectioned and in the flat
// form, come back whole when it is opened again, and saving again writes
// the same STYLE record.
#include "load_fixture.h"

#include "archive.h"
#include "byte_order.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "schema.h"
#include "style_apply.h"
#include "style_stream.h"
#include "view_context.h"

using namespace load_test;
using namespace styles;

namespace {

// Round-trips a document's named styles through SaveDocument and the fixture's Load, then checks
// how they are reached in memory and how the painter carries formatting between objects. The
// fixture installs the style section around each test; AddStyles fills array 1, StylePayload cuts
// the raw record out of the saved streams and ExpectSameStyles checks what was loaded. The painter
// test needs no saved file: its hand-made slots answer messages from a local array reached through
// the pointer painted, which has to be set before a message is sent.
class StyleDocument : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        InstallStyleSection();
    }
    // The base class is torn down first, so the style section is still installed while it cleans
    // up.
    void TearDown() override {
        LoadTest::TearDown();
        UninstallStyleSection();
    }

    // Builds three entries at indexes 0, 1 and 2. The null pushed after "Default" is a hole that
    // the first AddStyle(heading) fills, so "Heading" lands at index 1; with no hole left, the
    // second call appends at index 2.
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
        // A reference is an entry index followed by an array kind, so this names entry 0 of array
        // 1, "Default".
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
            // The flat form keeps its records in the DOCUMENT stream; the sectioned form has them
            // in a stream under STYLE/, whose HEADER stream is not searched.
            if (flat ? name != "DOCUMENT" : (name.rfind("STYLE/", 0) != 0 || name == "STYLE/HEADER")) continue;
            for (size_t at = 0; at + 6 <= data.size();) {
                const uint32_t length = bytes::Get32(data.data() + at);
                // The length counts its own four bytes and the two of the type, so less than 6 is
                // malformed. Without this stop, a length of 0 would keep the walk at the same
                // place for ever, and one past the end would copy beyond the data.
                if (length < 6 || at + length > data.size()) break;
                // Only what follows the six header bytes is returned: a record of length 20 at
                // offset 0 yields bytes 6 to 19.
                if (bytes::Get16(data.data() + at + 4) == kStyleRecordType)
                    return std::vector<uint8_t>(data.begin() + at + 6, data.begin() + at + length);
                at += length;
            }
        }
        // An empty result stands for "no such record", which the test without styles relies on.
        return {};
    }

    // The ASSERT macros leave only this helper, so after a fatal failure here the calling test
    // still runs on.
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
    // Taken before the second save, because the streams are read from path_ again afterwards and
    // compared with these.
    const Streams first = FileStreams(path_);
    const std::vector<uint8_t> payload = StylePayload(first, false);
    // The expected bytes come from calling the writer directly on the same arrays, so the saved
    // record must hold exactly the writer's output after its header.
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
    // This version, set before saving, selects the flat form, which is why the payload is then
    // looked for in DOCUMENT.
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
    // Compares pointers, so the service must hand out the document's own array and not an equal
    // copy.
    EXPECT_EQ(objects->StyleGetArray(1, doc, 0), StyleArraysOf(doc)->At(1));
    EXPECT_EQ(objects->StyleGetArray(0, doc, 0), nullptr) << "the standard styles are made only when asked to";
}

}  // namespace

namespace {

// A field object as the painter sees it: its field, display format and
// fill colour.
struct PaintedField {
    uint32_t field = 0;
    uint32_t format = 0;
    uint32_t fill = 0xFFFFFF;
};
PaintedField* painted = nullptr;

// Stands in for an object's procedure. The slot's flags hold its index in painted, so each slot
// needs a matching element there.
intptr_t PaintedProc(views::ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    PaintedField& o = painted[s->flags];
    switch (m) {
        case views::OM_GETFIELD: return o.field;
        case kMsgDisplayFormat:
            if (w & views::kOmSet) o.format = static_cast<uint32_t>(l);
            return o.format;
        case views::OM_COLORS:
            // The low four bits of w choose the colour; only 1, the fill, is answered. A read
            // stores the colour through l and returns 1, a write returns 0.
            if ((w & 0xF) != 1) return 0;
            if (w & views::kOmSet) o.fill = static_cast<uint32_t>(l);
            else *reinterpret_cast<uint32_t*>(l) = o.fill;
            return (w & views::kOmSet) ? 0 : 1;
        // Handed to the default procedure, whose reads and writes of format and fill come back
        // here as further messages.
        case views::OM_APPLYSTYLE: return views::ObjDefaultProc(s, m, w, l);
        default: return 0;
    }
}

// The painter picked from a date field carries its display format to
// another date field, not to a number field; picked from a part it carries
// none. The fill goes along in every case.
TEST_F(StyleDocument, ThePainterCarriesADateFormatOnlyToDateFields) {
    DocumentRecord* doc = schema::DocCreate(path_.c_str(), 0);
    docs_.push_back(doc);
    FieldRecord* f = NewFields(doc->tables[0], 3);
    Name(f[0], "Ordered", kValueDate, 8);
    Name(f[1], "Shipped", kValueDate, 8);
    Name(f[2], "Amount", kValueNumber, 10);
    // PaintedProc returns only a field id, so the field's value type has to be found through the
    // current document.
    app::CurrentView().document = doc;
    // The second and third fields keep the white default fill, which makes the carried green
    // visible.
    PaintedField fields[3] = {{MakeFieldId(1, 1), 0x0123, 0x00FF00}, {MakeFieldId(1, 2), 0x0001}, {MakeFieldId(1, 3), 0x0002}};
    painted = fields;
    views::ObjSlot slots[3];
    for (uint16_t i = 0; i < 3; ++i) {
        views::ObjInitSlot(&slots[i]);
        slots[i].proc = PaintedProc;
        slots[i].flags = i;
    }
    const AFastFormatTempStyle painter = PainterFromObject(&slots[0]);
    EXPECT_EQ(painter.fieldType, uint32_t{kValueDate});
    for (int target : {1, 2}) PainterApplyToObject(painter, &slots[target], PainterFromObject(&slots[target]));
    EXPECT_EQ(fields[1].format, 0x0123u) << "date to date";
    EXPECT_EQ(fields[2].format, 0x0002u) << "not to a number field";
    EXPECT_EQ(fields[1].fill, 0x00FF00u);
    EXPECT_EQ(fields[2].fill, 0x00FF00u);

    views::PartRecord part;
    part.style = views::ObjStyleBlock{0, 0x0000FF, 0, 0, 320, 0};
    const AFastFormatTempStyle fromPart = PainterFromPart(part);
    EXPECT_EQ(fromPart.fieldType, AFastFormatTempStyle::kNoFieldType);
    // Put back to a value other than 0x0123, so a format carried over by mistake would show.
    fields[1].format = 0x0001;
    PainterApplyToObject(fromPart, &slots[1], PainterFromObject(&slots[1]));
    EXPECT_EQ(fields[1].format, 0x0001u) << "a part carries no display format";
    // A click with the painter: message 105 with the painter style.
    fields[1].format = fields[2].format = 0x0007;
    for (int target : {1, 2})
        EXPECT_EQ(ObjSend(&slots[target], views::OM_APPLYSTYLE, static_cast<WPARAM>(0xFFFFFFFFu),
                          reinterpret_cast<LPARAM>(&painter)), 1);
    EXPECT_EQ(fields[1].format, 0x0123u) << "the painter through the object's message";
    EXPECT_EQ(fields[2].format, 0x0007u);
    // Copying into the plain type leaves behind the display format that the painter style adds.
    AStyleSheet plain = painter;
    fields[1].format = 0x0007;
    ObjSend(&slots[1], views::OM_APPLYSTYLE, static_cast<WPARAM>(0xFFFFFFFFu), reinterpret_cast<LPARAM>(&plain));
    EXPECT_EQ(fields[1].format, 0x0007u) << "a plain style carries no display format";
    // The pointer refers to a local array and must not outlive this test.
    painted = nullptr;
    app::CurrentView().document = nullptr;
}

}  // namespace
