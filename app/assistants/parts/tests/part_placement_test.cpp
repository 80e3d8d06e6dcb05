#include "part_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "design/mouse/summary_commands.h"
#include "design/part_geometry.h"
#include "design/parts.h"
#include "fields/field_paint.h"
#include "pane/layout_services.h"
#include "VLMRES_ids.h"
#include "element_parts.h"
#include "group_part.h"
#include "summary_rules.h"
#include "panel_part.h"
#include "platform/win_dialogs.h"
#include "fields_fixture.h"
#include "shape_parts.h"
#include "shapes/install.h"
#include "text_object_ops.h"
#include "text_parts.h"
#include "platform/win_module.h"
#include "vlmrexpr.h"

namespace {

using namespace views;

class PartPlacementTest : public fieldtest::FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        InstallShapeObjects();
        // The date and time formats are compiled formulas.
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings_, &callbacks_, 1, "EN"), 0);
        owner_ = std::make_unique<asst::AAssistant>(doc_);
        owner_->SetRect(RECT{0, 0, 1000, 1000});
        scale_ = {(Layout()->page.right - Layout()->page.left) / 1000, (Layout()->page.bottom - Layout()->page.top) / 1000};
        ASSERT_GT(scale_.x, 0);
        ASSERT_GT(scale_.y, 0);
    }
    void TearDown() override {
        owner_.reset();
        ExprExit();
        FieldsTest::TearDown();
    }
    LRect Area(int code) { return LayoutGetPartRefRect(Layout(), asst::AsstTargetRef(Layout(), code)); }
    LRect Scaled(const RECT& r) const { return LRect{r.left * scale_.x, r.top * scale_.y, r.right * scale_.x, r.bottom * scale_.y}; }
    int Shown(int id) const {
        return static_cast<int>(std::count_if(shown.begin(), shown.end(), [id](const auto& m) { return m.id == id; }));
    }
    std::string StoredText(uint16_t slot) { return objects::TextBlockText(Slot(slot)->typeData); }
    void SetAreaLine(int code, uint16_t width) {
        PartRecord style;
        PartInit(&style);
        ASSERT_TRUE(PartGetStyle(Layout(), asst::AsstTargetRef(Layout(), code), &style));
        style.style.lineWidth = width;
        ASSERT_TRUE(PartSetStyle(Layout(), asst::AsstTargetRef(Layout(), code), style));
    }

    std::unique_ptr<asst::AAssistant> owner_;
    asst::ScaleFactors scale_{1, 1};
    ExpressionSettingsRecord* settings_ = nullptr;
    ExpressionCallbackTable* callbacks_ = nullptr;
};

TEST(PartGrid, RoundsToTheNearestLineAndBumpsExactLines) {
    const struct {
        int32_t value, origin, step, rounded, bumped;
    } cases[] = {
        {0, 0, 1920, 0, 1920},          // on a line: bumped a whole step
        {959, 0, 1920, 0, 959},         // below half: down
        {960, 0, 1920, 1920, 960},      // half: up
        {3840, 0, 1920, 3840, 5760},
        {999, 40, 1920, 40, 999},       // from an origin
        {1000, 40, 1920, 1960, 1000},
        {1960, 40, 1920, 1960, 3880},
        {500, 0, 0, 500, 500},          // no grid
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asst::AsstGridRound(c.value, c.origin, c.step), c.rounded) << c.value << " from " << c.origin;
        EXPECT_EQ(asst::AsstGridBump(c.value, c.origin, c.step), c.bumped) << c.value << " from " << c.origin;
    }
}

// Each header part grows the header by twice the frame's line width, even
// when the header was already high enough for it.
TEST_F(PartPlacementTest, TwoHeaderPartsGrowTheHeaderTwiceByTwiceTheLineWidth) {
    SetAreaLine(asst::kTargetHeader, 20);
    const LRect before = Area(asst::kTargetHeader);
    const asst::APartAssistant part(4, owner_.get(), RECT{0, 0, 200, 50}, -1, -1, -1);
    const int32_t tall = before.top + 50 * scale_.y;
    asst::FitHeaderArea(part, scale_.x, scale_.y, false);
    const int32_t once = Area(asst::kTargetHeader).bottom;
    EXPECT_EQ(once, std::max(before.bottom, tall) + 40);
    asst::FitHeaderArea(part, scale_.x, scale_.y, false);
    EXPECT_EQ(Area(asst::kTargetHeader).bottom, once + 40);
    EXPECT_FALSE(Layout()->kind & 0x1) << "no title page asked for";
}

// The footer reaches from the part's top to the bottom of the assistant's
// rectangle; a height on a grid line takes one more step.
TEST_F(PartPlacementTest, AFooterEndingOnAGridLineTakesOneMoreStep) {
    const int32_t step = asst::AsstGridStep().y;
    owner_->SetRect(RECT{0, 0, 1000, 1000});
    // A part whose top lies whole grid steps above the bottom.
    const int32_t pageTop = Layout()->page.top;
    ASSERT_EQ(pageTop % scale_.y, 0);
    const int32_t height = 2 * step * scale_.y;   // a whole number of steps in layout units
    const int32_t top = 1000 - height / scale_.y;
    const asst::APartAssistant part(4, owner_.get(), RECT{100, top, 400, top + 10}, -1, -1, -1);
    SetAreaLine(asst::kTargetFooter, 10);
    const LRect before = Area(asst::kTargetFooter);
    const int32_t offset = asst::FitFooterArea(part, scale_.x, scale_.y, false);
    EXPECT_EQ(offset, 20);
    const int32_t need = 1000 * scale_.y - top * scale_.y;
    const int32_t bumped = (need - pageTop) % step == 0 ? need + step : need;
    EXPECT_EQ(Area(asst::kTargetFooter).top, std::min(before.top, before.bottom - bumped) - 20);
    // The title-page footer: the layout gets its title page.
    asst::FitFooterArea(part, scale_.x, scale_.y, true);
    EXPECT_TRUE(Layout()->kind & 0x1);
    EXPECT_TRUE(Layout()->options & kLayoutOptTitleAreasMade);
}

// A form's body takes the title even when the template names the header;
// a narrow title is centred, one wider than the body starts at its left.
TEST_F(PartPlacementTest, ATitleGoesIntoTheFormBodyCentredOrFromItsLeftEdge) {
    const LRect body = LayoutGetPartRefRect(Layout(), PartRef{kPartPanel, Layout()->root});
    asst::ATitlePartAssistant narrow(2, nullptr, RECT{0, 100, 200, 150}, "People", asst::kTargetHeader, -1, -1, -1);
    const uint16_t a = narrow.PlaceObjects(scale_.x, scale_.y);
    ASSERT_NE(a, 0);
    EXPECT_EQ(Slot(a)->part.code, kPartPanel);
    EXPECT_EQ(StoredText(a), "People");
    const LRect r = Slot(a)->rect;
    EXPECT_EQ(r.right - r.left, 200 * scale_.x) << "keeps its width";
    EXPECT_LE(std::abs((r.left - body.left) - (body.right - r.right)), 1) << "centred";

    asst::ATitlePartAssistant wide(2, nullptr, RECT{-50, 100, 1100, 150}, "Wide", asst::kTargetHeader, -1, -1, -1);
    const uint16_t b = wide.PlaceObjects(scale_.x, scale_.y);
    ASSERT_NE(b, 0);
    EXPECT_EQ(Slot(b)->rect.left, body.left);
    EXPECT_EQ(Slot(b)->rect.right, body.right) << "cut at the body's right edge";
}

// A title that lands lower than planned moves the later parts down; the
// last is cut at the bottom of the assistant's rectangle.
TEST_F(PartPlacementTest, ATitlePlacedLowerPushesTheLaterPartsDown) {
    // A header above the body: the title, planned at the top, is moved into
    // the body and so lands lower than planned.
    LRect header = Area(asst::kTargetHeader);
    header.bottom = header.top + 40 * scale_.y;
    LayoutSetPartRefRect(Layout(), asst::AsstTargetRef(Layout(), asst::kTargetHeader), &header);
    const LRect body = LayoutGetPartRefRect(Layout(), PartRef{kPartPanel, Layout()->root});
    ASSERT_GT(body.top, 0);
    owner_->m_name = "Staff";
    const std::vector<asst::TemplateEntry> entries = {
        {2, RECT{100, 0, 900, 50}, asst::kTargetHeader},
        {4, RECT{100, 600, 400, 700}, asst::kTargetBody},
        {5, RECT{100, 900, 400, 990}, asst::kTargetBody},
    };
    for (const auto& e : entries) owner_->Parts().Add(asst::AsstMakeElementPart(e, *owner_, asst::StyleWords{}));
    ASSERT_EQ(owner_->Parts().GetCount(), 3);
    auto* title = dynamic_cast<asst::ATitlePartAssistant*>(owner_->Parts().GetAt(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Text(), "Staff") << "the view's name";
    const uint16_t slot = title->PlaceObjects(scale_.x, scale_.y);
    ASSERT_NE(slot, 0);
    LRect outer{};
    ObjSend(Slot(slot), OM_GETRECT, 1, reinterpret_cast<LPARAM>(&outer));
    const int32_t shift = outer.top / scale_.y;
    ASSERT_GT(shift, 0);
    const RECT second = owner_->Parts().GetAt(1)->Rect(), last = owner_->Parts().GetAt(2)->Rect();
    EXPECT_EQ(second.top, 600 + shift);
    if (700 + shift <= 1000) {
        EXPECT_EQ(second.bottom, 700 + shift);
    } else {
        EXPECT_EQ(second.bottom, second.top + (1000 - second.top) / 2);
    }
    EXPECT_EQ(last.bottom, 1000) << "the last part ends at the assistant's bottom";
    EXPECT_GT(last.top, 900);
}

// The date, time and page number fill a header or footer from its top
// offset down, holding their field references in stored form.
TEST_F(PartPlacementTest, DateTimeAndPageNumberGoIntoTheirAreas) {
    const RECT rect{100, 20, 500, 60};
    asst::ADatePartAssistant date(5, owner_.get(), rect, asst::kTargetHeader, -1, -1, -1);
    const uint16_t d = date.PlaceObjects(scale_.x, scale_.y);
    ASSERT_NE(d, 0);
    EXPECT_EQ(Slot(d)->part.code, kPartAreaHeader);
    const LRect header = Area(asst::kTargetHeader);
    EXPECT_EQ(Slot(d)->rect.top, header.top);
    EXPECT_EQ(Slot(d)->rect.bottom, header.bottom);
    EXPECT_EQ(Slot(d)->rect.left, 100 * scale_.x);
    const std::string dateText = StoredText(d);
    objects::StoredRef ref;
    ASSERT_EQ(dateText.rfind("<<", 0), 0u) << dateText;
    ASSERT_TRUE(objects::ParseStoredRef(dateText.substr(2, dateText.size() - 4), &ref)) << dateText;
    EXPECT_EQ(ref.id, objects::kDateFieldId);
    EXPECT_NE(ref.format, 0) << "the long date format added to the document";
    EXPECT_EQ(asst::AsstLongDateFormat(doc_), ref.format) << "found again, not added twice";

    SetAreaLine(asst::kTargetFooter, 15);
    asst::ATimePartAssistant time(6, owner_.get(), RECT{100, 940, 300, 990}, asst::kTargetFooter, -1, -1, -1);
    const uint16_t t = time.PlaceObjects(scale_.x, scale_.y);
    ASSERT_NE(t, 0);
    const LRect footer = Area(asst::kTargetFooter);
    EXPECT_EQ(Slot(t)->part.code, kPartAreaFooter);
    EXPECT_EQ(Slot(t)->rect.top, footer.top + 30) << "below the footer's frame";
    EXPECT_EQ(StoredText(t).rfind("<<7eef0000\t1\t", 0), 0u) << StoredText(t);

    // The page number ends at its part's right edge, whatever its text.
    asst::APageNoPartAssistant page(4, owner_.get(), RECT{600, 940, 900, 990}, asst::kTargetTitleFooter, -1, -1, -1);
    const uint16_t p = page.PlaceObjects(scale_.x, scale_.y);
    ASSERT_NE(p, 0);
    EXPECT_EQ(Slot(p)->part.code, kPartAreaFooter2);
    EXPECT_EQ(Slot(p)->rect.right, 900 * scale_.x);
    EXPECT_EQ(StoredText(p), "Page <<#>>");
    EXPECT_TRUE(Layout()->kind & 0x1) << "the title-page footer switched the title page on";
}

// Shapes stay in the body, corner by corner; the proportion flag makes
// the rectangle 5 wide to 6 high.
TEST_F(PartPlacementTest, ShapesAreClampedIntoTheBody) {
    const LRect body = LayoutGetPartRefRect(Layout(), PartRef{kPartPanel, Layout()->root});
    asst::ACirclePartAssistant circle(24, owner_.get(), RECT{-100, -100, 200, 200}, -1);
    const uint16_t c = circle.PlaceObjects(scale_.x, scale_.y);
    ASSERT_NE(c, 0);
    EXPECT_EQ(ObjSend(Slot(c), OM_GETTYPE), kObjEllipse);
    EXPECT_EQ(Slot(c)->rect.left, body.left);
    EXPECT_EQ(Slot(c)->rect.top, body.top);
    asst::ALinePartAssistant right(23, owner_.get(), RECT{2000, 100, 2500, 200}, -1);
    const uint16_t l = right.PlaceObjects(scale_.x, scale_.y);
    ASSERT_NE(l, 0);
    EXPECT_EQ(Slot(l)->rect.left, body.right) << "wholly to the right: collapsed onto the right edge";
    EXPECT_EQ(Slot(l)->rect.right, body.right);
    asst::ARectPartAssistant square(25, owner_.get(), RECT{100, 100, 400, 400}, -1, 1);
    const uint16_t s = square.PlaceObjects(scale_.x, scale_.y);
    ASSERT_NE(s, 0);
    EXPECT_EQ(ObjSend(Slot(s), OM_GETTYPE), kObjRect);

    const struct {
        LRect in, out;
    } cases[] = {
        {{0, 0, 600, 600}, {0, 0, 500, 600}},     // square: 5/6 as wide
        {{0, 0, 100, 600}, {0, 0, 100, 120}},     // tall and narrow: 6/5 as high
        {{10, 20, 60, 80}, {10, 20, 60, 80}},     // already 5 : 6
    };
    for (const auto& c2 : cases) {
        const LRect r = asst::AsstProportionRect(c2.in);
        EXPECT_EQ(r.right, c2.out.right) << c2.in.right;
        EXPECT_EQ(r.bottom, c2.out.bottom) << c2.in.bottom;
    }
}

// Clones keep the class and every field.
TEST_F(PartPlacementTest, ClonesKeepTheirClassAndFields) {
    const asst::ATitlePartAssistant title(2, owner_.get(), RECT{1, 2, 3, 4}, "T", 3, 5, 6, 7);
    auto copy = title.Clone();
    auto* t = dynamic_cast<asst::ATitlePartAssistant*>(copy.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Text(), "T");
    EXPECT_EQ(t->Target(), 3);
    EXPECT_EQ(t->Owner(), owner_.get());
    EXPECT_EQ(t->Style(), 5);
    EXPECT_EQ(t->HeaderStyle(), 6);
    EXPECT_EQ(t->FooterStyle(), 7);
    EXPECT_EQ(t->Rect().bottom, 4);
    const asst::ARectPartAssistant rect(25, owner_.get(), RECT{1, 2, 3, 4}, 9, 1);
    auto* r = dynamic_cast<asst::ARectPartAssistant*>(rect.Clone().release());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Proportion(), 1);
    EXPECT_EQ(r->Style(), 9);
    delete r;
}

// The panel placed last under the body.
PartRecord* LastPanel(LayoutRecord* l) { return l->root->childCount ? l->root->children[l->root->childCount - 1] : nullptr; }

std::vector<ObjSlot*> PanelObjects(LayoutRecord* l, PartRecord* panel) {
    std::vector<ObjSlot*> out;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (l->current.objects[i].part.part == panel) out.push_back(&l->current.objects[i]);
    return out;
}

// A repeating panel holds as many whole rows as its height allows, at
// least one; a panel lower than one row keeps its height.
TEST_F(PartPlacementTest, APanelKeepsWholeRowsAndAtLeastOne) {
    asst::APanelPartAssistant tall(3, owner_.get(), RECT{100, 100, 900, 900}, {kAge}, 1, -1);
    EXPECT_EQ(tall.PlaceObjects(scale_.x, scale_.y), 0);
    PartRecord* first = LastPanel(Layout());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->code, 1) << "the rows' table";
    EXPECT_TRUE(first->kind & kPartKindRepeated);
    const std::vector<ObjSlot*> objects = PanelObjects(Layout(), first);
    ASSERT_EQ(objects.size(), 1u);
    const int32_t innerTop = first->rect.top + asst::kPanelInset;
    const int32_t rowHeight = objects[0]->rect.bottom - innerTop;
    ASSERT_GT(rowHeight, scale_.y) << "a row is taller than one assistant unit";
    const int32_t tallRows = static_cast<int32_t>(first->kind & 0xFF);
    EXPECT_EQ(tallRows, (900 * scale_.y - asst::kPanelInset - innerTop) / rowHeight);
    EXPECT_EQ(first->rect.bottom - asst::kPanelInset, innerTop + tallRows * rowHeight) << "the rest of the height goes";

    const int32_t top = 100;
    const struct {
        const char* what;
        int32_t innerHeight;   // at least this, under one assistant unit more
        uint32_t rows;
        bool keepsHeight;
    } cases[] = {{"lower than a row", rowHeight / 2, 1, true}, {"two rows and a little", 2 * rowHeight + 1, 2, false}};
    for (const auto& c : cases) {
        const int32_t bottom = (top * scale_.y + 2 * asst::kPanelInset + c.innerHeight + scale_.y - 1) / scale_.y;
        asst::APanelPartAssistant panel(3, owner_.get(), RECT{100, top, 900, bottom}, {kAge}, 1, -1);
        panel.PlaceObjects(scale_.x, scale_.y);
        PartRecord* p = LastPanel(Layout());
        ASSERT_NE(p, first) << c.what;
        EXPECT_EQ(p->kind & 0xFF, c.rows) << c.what;
        if (c.keepsHeight) {
            EXPECT_EQ(p->rect.bottom, bottom * scale_.y) << c.what;
        } else {
            EXPECT_EQ(p->rect.bottom - p->rect.top - 2 * asst::kPanelInset, 2 * rowHeight) << c.what;
        }
    }
}

// Fields that do not fit in the panel's row are left out and reported once
// with the number placed; the panel ends after the last that fit.
TEST_F(PartPlacementTest, FieldsPastThePanelsEdgeAreLeftOutAndReported) {
    platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    asst::APanelPartAssistant wide(3, owner_.get(), RECT{50, 100, 950, 300}, {kName, kAge}, 1, -1);
    wide.PlaceObjects(scale_.x, scale_.y);
    EXPECT_EQ(Shown(asst::kMsgPanelFieldsNotPlaced), 0) << "both fit";
    PartRecord* first = LastPanel(Layout());
    ASSERT_NE(first, nullptr);
    const std::vector<ObjSlot*> both = PanelObjects(Layout(), first);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_GT(both[1]->rect.left, both[0]->rect.right) << "side by side";
    EXPECT_LT(first->rect.right, 950 * scale_.x) << "the panel ends after its last field";
    // Room for the first field and two characters of the second.
    const int32_t twoChars = 2 * FldMeasureFont(ObjStyleFromPreferences().font).averageWidth;
    const int32_t right = (both[1]->rect.left + twoChars + asst::kPanelInset) / scale_.x;
    asst::APanelPartAssistant narrow(3, owner_.get(), RECT{50, 400, right, 600}, {kName, kAge, kBorn}, 1, -1);
    narrow.PlaceObjects(scale_.x, scale_.y);
    PartRecord* p = LastPanel(Layout());
    ASSERT_NE(p, first);
    EXPECT_EQ(PanelObjects(Layout(), p).size(), 1u);
    EXPECT_EQ(Shown(asst::kMsgPanelFieldsNotPlaced), 1);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().args, std::vector<std::string>{"number:1"});
}

}  // namespace

namespace {

// A group part below the field area puts one band per break field into the
// body, each keyed by its field and holding the field's value in columns
// half an inch apart on the grid.
TEST_F(PartPlacementTest, ThreeBreakFieldsBelowTheFieldAreaTakeColumnsOnTheGrid) {
    ViewInstance* view = View();
    view->gridStep[0] = view->gridStep[1] = 1920;
    GlobalUnlock(instance_);
    Layout()->page.left = 0;
    Layout()->root->rect.left = 0;
    owner_->Parts().Add(std::make_unique<asst::APartAssistant>(1, owner_.get(), RECT{0, 0, 1000, 300}, -1, -1, -1));
    const std::vector<asst::BreakFieldData> fields{{kName, 0}, {kAge, 0}, {kBorn, 0}};
    asst::AGroupPartAssistant group(9, fields, owner_.get(), RECT{0, 400, 1000, 500}, -1, -1, 0, -1);
    const auto used = [this] {
        std::vector<uint16_t> slots;
        for (uint16_t s = 1; s < Layout()->current.capacity; ++s)
            if (Slot(s)->proc) slots.push_back(s);
        return slots;
    };
    const std::vector<uint16_t> before = used();
    EXPECT_EQ(group.PlaceObjects(scale_.x, scale_.y), 0);

    const PartRecord* body = Layout()->root;
    ASSERT_EQ(body->bandCount, 3);
    std::vector<int32_t> lefts;
    for (int i = 0; i < 3; ++i) {
        const BandEntry& band = body->bands[i];
        EXPECT_EQ(band.flags, 0x242) << i;   // below the area, following the records, keyed by a field
        EXPECT_EQ(band.breakValue, fields[static_cast<size_t>(i)].field);
        EXPECT_EQ(band.style.lineWidth, 320);
        EXPECT_GT(band.size, 160);
    }
    for (uint16_t s : used())
        if (std::find(before.begin(), before.end(), s) == before.end()) lefts.push_back(Slot(s)->rect.left);
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ(lefts, (std::vector<int32_t>{3840, 19200, 34560}));
    // Each band holds its object: its height + 160, one grid step more on a grid line.
    for (uint16_t s : used()) {
        if (std::find(before.begin(), before.end(), s) != before.end()) continue;
        const int32_t height = Slot(s)->rect.bottom - Slot(s)->rect.top;
        int32_t want = height + 160;
        if ((want - Layout()->page.top) % 1920 == 0) want += 1920;
        const auto band = std::find_if(body->bands, body->bands + 3, [&](const BandEntry& b) {
            const LRect r = LayoutGetPartRefRect(Layout(), PartRef{b.code, Layout()->root});
            return r.top <= Slot(s)->rect.top && Slot(s)->rect.top < r.bottom;
        });
        ASSERT_NE(band, body->bands + 3);
        EXPECT_EQ(band->size, want) << height;
    }
}

// A calculated summary goes under its field's column; a field without one
// puts it right of the last field-like object + 960.
TEST_F(PartPlacementTest, ACalculatedSummaryTakesItsFieldsColumnElseGoesRightOfTheFields) {
    const uint16_t name = AddField(kName, 3200, 3200);
    const uint16_t age = AddField(kAge, 20000, 3200);
    ASSERT_NE(name, 0);
    ASSERT_NE(age, 0);
    // The column is the value's box (message 5 with 2), right of the label.
    const auto valueBox = [this](uint16_t slot) {
        LRect r;
        ObjSend(Slot(slot), OM_GETRECT, 2, reinterpret_cast<LPARAM>(&r));
        return r;
    };
    const LRect ageRect = valueBox(age);
    const LRect nameRect = valueBox(name);
    ASSERT_GT(ageRect.right, nameRect.right);
    ASSERT_LT(nameRect.left, 30000);
    const int32_t right = ageRect.right + 960;
    const int32_t past = right % 1920 == 0 ? right + 1920 : right;
    const struct {
        uint32_t field;
        int32_t running;
        int32_t want;
    } cases[] = {
        {kAge, 0, ageRect.left},    // under its column
        {kName, 0, nameRect.left},
        {kName, 30000, 30000},      // never left of the running x
        {kBorn, 0, past},           // no column: right of the last field
    };
    for (const auto& c : cases)
        EXPECT_EQ(asst::AsstCalcColumnX(Layout(), c.field, c.running, 0, 1920), c.want) << c.field << " from " << c.running;
    // On a grid line the column moves one step further.
    EXPECT_EQ(asst::AsstCalcColumnX(Layout(), kBorn, 0, right, 1920), right + 1920);
    EXPECT_EQ(asst::AsstCalcColumnX(nullptr, kBorn, 500, 0, 1920), 500);
}

// With calculated summaries in the owner each break gets a second band on
// the other side of the records; without a field area it does not.
TEST_F(PartPlacementTest, CalculatedSummariesGiveEachBreakASecondBandOnTheOtherSide) {
    const RECT areaRect{0, 0, 1000, 300};
    const std::vector<asst::BreakFieldData> breaks{{kName, 0}, {kAge, 0}};
    const struct {
        bool area;
        bool calcFields;
        std::vector<uint16_t> flags;
    } cases[] = {
        {true, true, {0x102, 0x102, 0x242, 0x242}},
        {true, false, {0x242, 0x242}},
        {false, true, {0x102, 0x102}},
    };
    for (const auto& c : cases) {
        PartRecord* body = Layout()->root;
        while (body->bandCount) {
            PartRef ref{body->bands[0].code, body};
            ASSERT_TRUE(PartRemoveBand(&ref));
        }
        owner_->Parts().RemoveAll();
        if (c.area) owner_->Parts().Add(std::make_unique<asst::APartAssistant>(1, owner_.get(), areaRect, -1, -1, -1));
        std::vector<asst::BreakFieldData> summed;
        if (c.calcFields) summed.push_back({kAge, 2});
        owner_->Parts().Add(std::make_unique<asst::ACalcPartAssistant>(10, summed, owner_.get(), RECT{0, 600, 1000, 700},
                                                                       -1, -1, -1));
        asst::AGroupPartAssistant group(9, breaks, owner_.get(), RECT{0, 400, 1000, 500}, -1, -1, 0, -1);
        group.PlaceObjects(scale_.x, scale_.y);
        std::vector<uint16_t> flags;
        for (int i = 0; i < body->bandCount; ++i) flags.push_back(body->bands[i].flags);
        std::sort(flags.begin(), flags.end());   // the panel keeps its bands in its own order
        EXPECT_EQ(flags, c.flags) << c.area << c.calcFields;
    }
}

// The summary fields the parts ask for, and the field each answer gives.
struct MadeSummaries {
    static std::vector<std::pair<int, uint32_t>>& Asked() {
        static std::vector<std::pair<int, uint32_t>> asked;
        return asked;
    }
    // BORN stands for every summary field made.
    static uint32_t Make(DocumentRecord*, int code, uint32_t field) {
        Asked().emplace_back(code, field);
        return 0x00010003;
    }
};

class SummaryPlacementTest : public PartPlacementTest {
protected:
    void SetUp() override {
        PartPlacementTest::SetUp();
        MadeSummaries::Asked().clear();
        InstallSummaryFieldMaker(&MadeSummaries::Make);
    }
    void TearDown() override {
        InstallSummaryFieldMaker(nullptr);
        PartPlacementTest::TearDown();
    }
    // The objects of band or area `code`, in list order.
    std::vector<uint16_t> ObjectsIn(uint16_t code) {
        std::vector<uint16_t> out;
        for (uint16_t i = Layout()->current.firstObject; i && i < Layout()->current.capacity; i = Slot(i)->next)
            if (Slot(i)->proc && Slot(i)->part.code == code) out.push_back(i);
        return out;
    }
    uint32_t FieldOf(uint16_t slot) {
        uint32_t field = 0;
        ObjSend(Slot(slot), OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field));
        return field;
    }
};

// Total of AGE breaking on NAME below a field area: a band keyed by NAME with
// NAME's value and the total, and a second band of the same group with the
// labelled total; the calculated field asked for is the total's (4427).
TEST_F(SummaryPlacementTest, ASummaryLineBreaksOnItsFieldAndHasAValueBand) {
    owner_->Parts().Add(std::make_unique<asst::APartAssistant>(1, owner_.get(), RECT{0, 0, 1000, 300}, -1, -1, -1));
    asst::ASummaryPartAssistant line(29, owner_.get(), RECT{0, 400, 1000, 500}, kAge, kName, 8703, 0, -1, -1, -1, -1);
    EXPECT_EQ(line.PlaceObjects(scale_.x, scale_.y), 0);
    EXPECT_EQ(MadeSummaries::Asked(), (std::vector<std::pair<int, uint32_t>>{{4427, kAge}, {4427, kAge}}));
    const PartRecord* body = Layout()->root;
    ASSERT_EQ(body->bandCount, 2);
    std::vector<uint16_t> flags;
    for (int i = 0; i < 2; ++i) flags.push_back(body->bands[i].flags);
    std::sort(flags.begin(), flags.end());
    EXPECT_EQ(flags, (std::vector<uint16_t>{0x242, 0x242}));
    std::vector<size_t> counts;
    for (int i = 0; i < 2; ++i) {
        const BandEntry& band = body->bands[i];
        const std::vector<uint16_t> objects = ObjectsIn(band.code);
        counts.push_back(objects.size());
        EXPECT_EQ(band.breakValue, kName);
        if (objects.size() == 2) {
            EXPECT_EQ(FieldOf(objects[0]), kBorn) << "the total";
            EXPECT_EQ(FieldOf(objects[1]), kName) << "the break's value";
            // The total follows the break's value.
            EXPECT_EQ(Slot(objects[0])->rect.left, Slot(objects[1])->rect.right + 960);
        } else {
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(FieldOf(objects[0]), kBorn);
        }
    }
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<size_t>{1, 2}));
}

// Command 8700 shows the summarised field itself, no summary field is made,
// and without a field area its heading is the field's name alone; the header
// grows to hold the heading, and the title page's header gets it too.
TEST_F(SummaryPlacementTest, TheFieldItselfWithoutAFieldAreaIsHeadedByItsName) {
    asst::AsstGiveTitlePage(Layout());
    const LRect headerBefore = Area(asst::kTargetHeader);
    asst::ASummaryPartAssistant line(29, owner_.get(), RECT{0, 400, 1000, 500}, kAge, 0xFFFFFFFFu, 8700, 0, -1, -1, -1, -1);
    line.PlaceObjects(scale_.x, scale_.y);
    EXPECT_TRUE(MadeSummaries::Asked().empty());
    const PartRecord* body = Layout()->root;
    ASSERT_EQ(body->bandCount, 1);
    EXPECT_EQ(body->bands[0].flags, 0x244) << "a summary band below, following the records";
    EXPECT_EQ(body->bands[0].breakValue, 1u) << "keyed by the field's table";
    const std::vector<uint16_t> values = ObjectsIn(body->bands[0].code);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(FieldOf(values[0]), kAge);
    const std::vector<uint16_t> headings = ObjectsIn(asst::kTargetHeader);
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(StoredText(headings[0]), "AGE");
    EXPECT_EQ(Slot(headings[0])->rect.left, Slot(values[0])->rect.left) << "over its column";
    const LRect header = Area(asst::kTargetHeader);
    EXPECT_GE(header.bottom, Slot(headings[0])->rect.bottom + 3200);
    EXPECT_GT(header.bottom, headerBefore.bottom);
    const std::vector<uint16_t> titleHeadings = ObjectsIn(asst::kTargetTitleHeader);
    ASSERT_EQ(titleHeadings.size(), 1u);
    EXPECT_EQ(StoredText(titleHeadings[0]), "AGE");
}

// Calculated summaries: a field with a column in the body gets its total
// under that column; without a field area the function's heading goes into
// the header over each column.
TEST_F(SummaryPlacementTest, CalculatedSummariesGoUnderTheirColumnsOrGetHeadings) {
    const uint16_t age = AddField(kAge, 20000, 3200);
    ASSERT_NE(age, 0);
    LRect ageBox;
    ObjSend(Slot(age), OM_GETRECT, 2, reinterpret_cast<LPARAM>(&ageBox));
    owner_->Parts().Add(std::make_unique<asst::APartAssistant>(1, owner_.get(), RECT{0, 0, 1000, 300}, -1, -1, -1));
    asst::ACalcPartAssistant calc(10, {{kAge, 2}}, owner_.get(), RECT{0, 600, 1000, 700}, -1, -1, -1);
    calc.PlaceObjects(scale_.x, scale_.y);
    EXPECT_EQ(MadeSummaries::Asked(), (std::vector<std::pair<int, uint32_t>>{{4427, kAge}}));
    const PartRecord* body = Layout()->root;
    ASSERT_EQ(body->bandCount, 1);
    EXPECT_EQ(body->bands[0].flags, 0x244);
    const std::vector<uint16_t> totals = ObjectsIn(body->bands[0].code);
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(FieldOf(totals[0]), kBorn);
    EXPECT_EQ(Slot(totals[0])->rect.left, ageBox.left) << "under AGE's column";

    // No field area: two fields, each headed by its function's heading.
    while (body->bandCount) {
        PartRef ref{body->bands[0].code, Layout()->root};
        ASSERT_TRUE(PartRemoveBand(&ref));
    }
    owner_->Parts().RemoveAll();
    MadeSummaries::Asked().clear();
    asst::ACalcPartAssistant headed(10, {{kAge, 2}, {kName, 1}}, owner_.get(), RECT{0, 600, 1000, 700}, -1, -1, -1);
    headed.PlaceObjects(scale_.x, scale_.y);
    EXPECT_EQ(MadeSummaries::Asked(), (std::vector<std::pair<int, uint32_t>>{{4427, kAge}, {4426, kName}}));
    std::vector<std::string> texts;
    int32_t lowest = 0, previousRight = 0;
    for (uint16_t h : ObjectsIn(asst::kTargetHeader)) {
        texts.push_back(StoredText(h));
        lowest = std::max(lowest, Slot(h)->rect.bottom);
        EXPECT_GE(Slot(h)->rect.left, previousRight + 3200) << "each column starts 3200 after the one before";
        previousRight = Slot(h)->rect.right;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Total of AGE", "Count of NAME"}));
    EXPECT_GE(Area(asst::kTargetHeader).bottom, lowest + 3200) << "the header holds its headings";
}

}  // namespace
