// Fields dragged from a field list and dropped on the design surface become
// real field objects bound to the dragged fields.
#include "fields_fixture.h"

#include <vector>

#include "design/mouse/design_mouse.h"
#include "design/mouse/field_drop.h"
#include "design/parts.h"
#include "design/selection.h"
#include "field_drag_record.h"

namespace fieldtest {
namespace {

class FieldDropTest : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        if (HasFatalFailure()) return;
        // The pane hands message 1041 to the design surface only when the
        // surface is installed, as the program does at start.
        InstallDesignSurface();
        DesignSetTool(kObjSelectTool);
        View()->mode = kViewModeDesign;
    }
    void TearDown() override {
        DesignClearDropFeedback();
        FieldsTest::TearDown();
    }
    static int32_t Px(int n) { return DesignDeviceToLayout(n, 0).x - DesignDeviceToLayout(0, 0).x; }
    // A fresh layout of `kind` made current, without objects.
    void UseLayout(uint16_t kind) {
        HGLOBAL fresh = LayoutCreate(doc_, kind, nullptr, true);
        ASSERT_NE(fresh, nullptr);
        app::ViewReleaseCurrent();
        View()->layout = fresh;
        LayoutFree(layout_);
        layout_ = fresh;
        app::ViewMakeCurrent(pane_);
        LayoutRecord* l = Layout();
        ASSERT_EQ(ObjCurrentLayout(), l);
        for (uint16_t k = l->current.firstObject; k && k < l->current.capacity; k = l->current.objects[k].next)
            if (!l->current.objects[k].selected) l->current.objects[k].selected = 1, ++l->selectedCount;
        SelDeleteAll(l, false);
        LayoutRecalcParts(l, View()->mode);
    }
    LRESULT Drop(int x, int y, const std::vector<uint32_t>& fields) {
        FieldDragRecord record;
        record.fields = fields.data();
        record.count = static_cast<uint32_t>(fields.size());
        record.x = x, record.y = y;
        return SendMessageA(pane_, kMsgFieldDrag, kFieldDragDrop, reinterpret_cast<LPARAM>(&record));
    }
    std::vector<const ObjSlot*> Objects() {
        std::vector<const ObjSlot*> out;
        LayoutRecord* l = Layout();
        for (uint16_t k = l->current.firstObject; k && k < l->current.capacity; k = l->current.objects[k].next)
            out.push_back(&l->current.objects[k]);
        return out;
    }
};

// Each dragged field becomes a field object bound to it in the body of a
// form or a report, one under the other from the drop point, all selected.
TEST_F(FieldDropTest, DroppedFieldsBecomeFieldObjectsBoundToThem) {
    struct Case {
        const char* what;
        uint16_t kind;
        std::vector<uint32_t> fields;
    };
    const Case cases[] = {
        {"one text field on a form", kKindForm, {kName}},
        {"a number, a date and a memo on a form", kKindForm, {kAge, kBorn, kNotes}},
        {"two fields in a report's body", kKindReport, {kName, kAge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseLayout(c.kind);
        if (HasFatalFailure()) return;
        LayoutRecord* l = Layout();
        PartRef body;
        ASSERT_NE(LayoutPartFromPoint(l, View(), Px(40), Px(60), &body), 0);
        EXPECT_EQ(Drop(40, 60, c.fields), 1);
        const std::vector<const ObjSlot*> made = Objects();
        ASSERT_EQ(made.size(), c.fields.size());
        EXPECT_EQ(SelCount(l), static_cast<int>(c.fields.size()));
        for (size_t k = 0; k < made.size(); ++k) {
            SCOPED_TRACE(k);
            const ObjSlot* s = made[k];
            EXPECT_EQ(s->proc, FieldObjProc);
            EXPECT_EQ(static_cast<uint32_t>(ObjSend(const_cast<ObjSlot*>(s), OM_GETFIELD, kOmQuery)), c.fields[k]);
            EXPECT_EQ(s->part, body) << "in the part under the drop";
            EXPECT_GT(s->rect.right, s->rect.left);
            EXPECT_GT(s->rect.bottom, s->rect.top);
            if (k) {
                EXPECT_EQ(s->rect.left, made[0]->rect.left);
                EXPECT_GT(s->rect.top, made[k - 1]->rect.bottom) << "below the one before";
            }
        }
    }
}

}  // namespace
}  // namespace fieldtest
