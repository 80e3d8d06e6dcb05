// Forms built from a data source's form information over the fixture's
// people table: lines, tab stops, texts and fields, records delivered over
// several calls, a form taller than the page, damaged buffers and a driver
// without the operation.
#include "fields_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

#include "fields/field_object_data.h"
#include "fields/form_from_info.h"
#include "layout/units.h"
#include "view_list.h"
#include "shapes/install.h"

namespace fieldtest {
namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> Record(uint16_t type, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> r;
    Put16(r, type);
    Put16(r, static_cast<uint32_t>(4 + content.size()));
    r.insert(r.end(), content.begin(), content.end());
    return r;
}

// A line: alignment, the right margin and left origin (twips), tab stops.
std::vector<uint8_t> LineRecord(uint16_t rightMargin, uint16_t origin, const std::vector<uint16_t>& tabs) {
    std::vector<uint8_t> c;
    for (uint32_t v : {0u, 0u, 0u, static_cast<uint32_t>(rightMargin), 0u, static_cast<uint32_t>(origin)}) Put16(c, v);
    Put16(c, static_cast<uint32_t>(tabs.size()));
    for (uint16_t t : tabs) Put16(c, t);
    return Record(kFormInfoParagraph, c);
}

std::vector<uint8_t> FieldRecord(uint16_t number) {
    std::vector<uint8_t> c;
    Put16(c, number);
    Put16(c, 0);
    return Record(kFormInfoField, c);
}

std::vector<uint8_t> TextRecord(const std::string& text, uint8_t colour = 0) {
    std::vector<uint8_t> c{0, 0, colour, 0};
    Put16(c, static_cast<uint32_t>(text.size()));
    c.insert(c.end(), text.begin(), text.end());
    c.push_back(0);
    return Record(kFormInfoText, c);
}

std::vector<uint8_t> FontsRecord(const std::string& face) {
    std::vector<uint8_t> c;
    Put16(c, 1);
    std::vector<uint8_t> entry(kFormInfoFontEntry, 0);
    std::copy(face.begin(), face.end(), entry.begin() + 2);
    c.insert(c.end(), entry.begin(), entry.end());
    return Record(kFormInfoFonts, c);
}

// The driver of the tests: its records, handed out a few per call.
struct Script {
    std::vector<std::vector<uint8_t>> records;
    size_t perCall = 2;
    size_t next = 0;
    int status = 0;
    int calls = 0;
    int closes = 0;
    std::vector<uint8_t> raw;  // when given, one call hands out these bytes as `rawCount` records
    uint32_t rawCount = 0;
};
Script* script = nullptr;

int ScriptedSource(TableHandle*, const char* name, FormInfoBlock* block) {
    EXPECT_STREQ(name, "Contact");
    if (block->flags & kFormInfoClose) {
        ++script->closes;
        return 0;
    }
    ++script->calls;
    if (script->status) return script->status;
    block->flags &= static_cast<uint16_t>(~kFormInfoMore);
    if (!script->raw.empty()) {
        std::copy(script->raw.begin(), script->raw.end(), block->buffer);
        block->records = script->rawCount;
        return 0;
    }
    uint32_t at = 0;
    block->records = 0;
    for (size_t n = 0; n < script->perCall && script->next < script->records.size(); ++n, ++script->next) {
        const auto& r = script->records[script->next];
        std::copy(r.begin(), r.end(), block->buffer + at);
        at += static_cast<uint32_t>(r.size());
        ++block->records;
    }
    if (script->next < script->records.size()) block->flags |= kFormInfoMore;
    return 0;
}

class FormFromInfoTest : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        InstallShapeObjects();
        script = &script_;
    }
    // The forms built are listed in the document: freed here, after the
    // view is back on the fixture's layout.
    void TearDown() override {
        script = nullptr;
        app::ViewReleaseCurrent();
        View()->layout = layout_;
        std::vector<HGLOBAL> built;
        for (uint32_t i = 0; i < DocLayoutCount(doc_); ++i) built.push_back(DocLayoutAt(doc_, i));
        for (HGLOBAL h : built)
            if (h != layout_) LayoutFree(h);
        docsupport::DocFreeViewList(doc_);
        FieldsTest::TearDown();
    }
    struct Shown {
        intptr_t type;
        LRect rect;
        uint32_t field;
        uint32_t colour;
    };
    static std::vector<Shown> Objects(HGLOBAL h) {
        std::vector<Shown> out;
        auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
            ObjSlot* s = &l->current.objects[i];
            const intptr_t type = ObjSend(s, OM_GETTYPE);
            out.push_back({type, s->rect, type == kObjField ? FldData(s)->field : 0, s->style.textColour});
        }
        GlobalUnlock(h);
        return out;
    }
    static LRect Content(HGLOBAL h) {
        auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
        const LRect c = l->content;
        GlobalUnlock(h);
        return c;
    }
    Script script_;
};

TEST(FormInfoStops, NextStopColourCodes) {
    const int32_t left = 1000, right = 1000 + 3 * 11520 + 500;
    const struct {
        std::vector<int32_t> stops;
        int32_t x, want;
    } cases[] = {
        {{5000, 9000}, 1000, 5000},
        {{5000, 9000}, 5000, 9000},                   // a stop at the position is passed
        {{5000, 9000}, 9000, 1000 + 11520},           // past the last: the next half inch
        {{}, 1000 + 11520, 1000 + 2 * 11520},
        {{}, 1000 + 3 * 11520, right},                // no half inch left: the right edge
        {{60000}, 2000, right},                       // a stop past the content ends at its edge
    };
    for (const auto& c : cases) EXPECT_EQ(FormInfoNextStop(c.stops, c.x, left, right), c.want) << c.x;
    const struct {
        uint8_t code;
        uint32_t colour;
    } colours[] = {{0, 0}, {1, 0xFFFFFF}, {6, 0xFFFFFF}, {2, 0x0000FF}, {5, 0x0000FF}, {3, 0x00FF00},
                   {4, 0xFF0000}, {7, 0xFF0000}, {14, 0xC0C0C0}, {15, 0xC0C0C0}, {9, 0}};
    for (const auto& c : colours) EXPECT_EQ(FormInfoColour(c.code), c.colour) << int(c.code);
}

TEST_F(FormFromInfoTest, LinesOfTextsAndFieldsAtTabStopsOverSeveralCalls) {
    script_.records = {FontsRecord("Arial"),
                       LineRecord(8640, 1440, {4320}),
                       TextRecord("Name"),
                       FieldRecord(0),
                       LineRecord(8640, 1440, {2880, 5760}),
                       TextRecord("Age\tBorn", 2),
                       TextRecord(""),  // skipped
                       FieldRecord(2)};
    HGLOBAL h = FormFromFormInfo(doc_, "Contact", &ScriptedSource);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(script_.calls, 4) << "two records a call";
    EXPECT_EQ(script_.closes, 1);
    const LRect c = Content(h);
    const auto objects = Objects(h);
    ASSERT_EQ(objects.size(), 5u);
    const intptr_t types[] = {kObjText, kObjField, kObjText, kObjText, kObjField};
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i].type, types[i]) << i;

    // Line 1: the text at the left edge, the field after it up to the
    // content's right edge (a line follows it).
    EXPECT_EQ(objects[0].rect.left, c.left);
    EXPECT_EQ(objects[0].rect.top, c.top);
    EXPECT_GT(objects[0].rect.right - objects[0].rect.left, 2000) << "measured text plus 2000";
    EXPECT_EQ(objects[1].rect.left, objects[0].rect.right);
    EXPECT_EQ(objects[1].rect.right, c.right);
    EXPECT_EQ(objects[1].field, kName);
    // Line 2, 5000 units lower: two pieces, the second at the first stop
    // beyond the first piece (2880 twips from the origin of 1440).
    EXPECT_EQ(objects[2].rect.top, c.top + 5000);
    EXPECT_EQ(objects[2].rect.left, c.left);
    EXPECT_EQ(objects[3].rect.left, c.left + (2880 - 1440) * kUnitsPerTwip);
    EXPECT_EQ(objects[2].colour, 0x0000FFu);
    EXPECT_EQ(objects[4].rect.left, objects[3].rect.right);
    EXPECT_EQ(objects[4].rect.right, c.right) << "the last record runs to the edge";
    EXPECT_EQ(objects[4].field, kBorn);

    // Asked again by its form name, the form is the same layout, not read again.
    auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
    EXPECT_STREQ(l->formName, "Contact");
    EXPECT_STREQ(l->name, "Contact");
    GlobalUnlock(h);
    EXPECT_EQ(FormFromFormInfo(doc_, "Contact", &ScriptedSource), h);
    EXPECT_EQ(script_.calls, 4);
    EXPECT_EQ(View()->layout, h) << "the current view shows the new form";
}

TEST_F(FormFromInfoTest, AFormLongerThanThePageStopsAtTheLastLineThatFits) {
    // Enough lines to pass the bottom of the content.
    script_.perCall = 100;
    int lines = 0;
    for (; lines < 200; ++lines) {
        script_.records.push_back(LineRecord(8640, 1440, {}));
        script_.records.push_back(TextRecord("Line"));
    }
    HGLOBAL h = FormFromFormInfo(doc_, "Contact", &ScriptedSource);
    ASSERT_NE(h, nullptr);
    const LRect c = Content(h);
    const auto objects = Objects(h);
    const auto fit = static_cast<size_t>((c.bottom - c.top) / 5000);
    ASSERT_GT(fit, 1u);
    ASSERT_LT(fit, 200u);
    EXPECT_EQ(objects.size(), fit);
    EXPECT_LE(objects.back().rect.bottom, c.bottom);
    EXPECT_EQ(script_.closes, 1);
}

TEST_F(FormFromInfoTest, DamagedBuffersAndAMissingOperationBuildNothingPastTheDamage) {
    const std::vector<uint8_t> good = TextRecord("Kept");
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;  // after one good record
        uint32_t count;
        int status;
        size_t objects;
    };
    std::vector<uint8_t> shortHead = {kFormInfoText, 0, 3, 0};
    std::vector<uint8_t> pastEnd = {kFormInfoText, 0, 0xFF, 0xFF};
    const Case cases[] = {
        {"a record shorter than its head", shortHead, 3, 0, 1},
        {"a record past the buffer", pastEnd, 2, 0, 1},
        {"more records counted than written", {}, 40, 0, 1},
        {"no GetFormInfo in the driver", {}, 1, -3001, 0},
    };
    for (const Case& c : cases) {
        script_ = Script{};
        script_.raw = good;
        script_.raw.insert(script_.raw.end(), c.tail.begin(), c.tail.end());
        script_.rawCount = c.count;
        script_.status = c.status;
        const std::string name = "Contact";
        HGLOBAL h = FormFromFormInfo(doc_, name.c_str(), &ScriptedSource);
        ASSERT_NE(h, nullptr) << c.what;
        EXPECT_EQ(Objects(h).size(), c.objects) << c.what;
        // The next case builds its own form.
        auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
        l->formName[0] = '\0';
        GlobalUnlock(h);
    }
}

}  // namespace
}  // namespace fieldtest
