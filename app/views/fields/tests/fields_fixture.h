// A document with one table of five fields (text, number, date, boolean,
// memo), a form layout made current in a view pane on the headless display,
// and rows whose values a test sets by field.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "document_records.h"
#include "field_values.h"
#include "fields/field_objects.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "neighbour_records.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/tests/pane_host.h"
#include "pane/view_pane.h"
#include "platform/display.h"
#include "platform/win_memory.h"
#include "schema.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace fieldtest {

using namespace views;

// Rows of the tests: a value is its text; the formatted text is the value
// with the format number in brackets when one is given.
class TextRecords : public app::RecordsServices {
public:
    std::map<uint32_t, std::string> values;
    // The result points into flagged_, so it holds only until the next call. The text follows one
    // leading zero byte: "1234" is returned as 0, '1', '2', '3', '4', 0. A field without an entry
    // in values gives null, which differs from an entry holding an empty text.
    const void* RowGetFieldValue(uint32_t fieldId, void* /*row*/) override {
        auto it = values.find(fieldId);
        if (it == values.end()) return nullptr;
        flagged_.assign(1, 0);
        flagged_.append(it->second);
        flagged_.push_back(0);
        return flagged_.data();
    }
    // Null formats as empty text, with the bracketed format still added. length counts the
    // terminator and must be at least 1. With "1234", format 2 and length 6, the seven characters
    // of "1234[2]" are cut to "1234[" and 5 is returned. value is read from its first byte, so a
    // pointer to the leading zero byte of RowGetFieldValue would read as empty.
    int FmtFormatValue(char* text, int length, const void* value, const FieldRecord*, int format) override {
        std::string out = value ? static_cast<const char*>(value) : "";
        if (format) out += "[" + std::to_string(format) + "]";
        const int n = static_cast<int>(std::min<size_t>(out.size(), static_cast<size_t>(length - 1)));
        std::memcpy(text, out.data(), static_cast<size_t>(n));
        text[n] = 0;
        return n;
    }

private:
    std::string flagged_;
};

class FieldsTest : public CoreTest {
protected:
    // The low word is the field's position, counted from 1, in the list SetUp gives to SetFields;
    // the high word matches the table number 1 used there. Reordering that list changes which
    // field each constant names.
    static constexpr uint32_t kName = 0x00010001, kAge = 0x00010002, kBorn = 0x00010003, kActive = 0x00010004,
                              kNotes = 0x00010005;

    void SetUp() override {
        CoreTest::SetUp();
        InstallViewsServices();
        InstallFieldObjects();
        ASSERT_TRUE(RegisterViewPaneClass());
        // Faces left by an earlier test would change which fonts are found, so the list is emptied
        // before Arial is added.
        FontFreeAll();
        FontAddFace("Arial", 0, 0x22);
        // Starts from the installed set and replaces only the records, so the other services stay
        // as they were.
        app::Neighbours n = app::Neighbour();
        n.records = &records_;
        app::InstallNeighbours(n);
        doc_ = schema::DocCreate("people", 0);
        ASSERT_NE(doc_, nullptr);
        SetFields(schema::DocGetTable(doc_, 1), {{"NAME", schema::kTypeText, 20}, {"AGE", schema::kTypeNumber, 3},
                                               {"BORN", schema::kTypeDate, 8}, {"ACTIVE", schema::kTypeBoolean, 1},
                                               {"NOTES", schema::kTypeMemo, 10}});
        owner_ = pane_test::CreateOwnerWindow("FieldsTestOwner", 640, 480);
        ASSERT_NE(owner_, nullptr);
        instance_ = ViewInstanceCreate(owner_);
        ASSERT_NE(instance_, nullptr);
        layout_ = LayoutCreate(doc_, kKindForm, nullptr, true);
        ASSERT_NE(layout_, nullptr);
        View()->document = doc_;
        View()->layout = layout_;
        View()->mode = kViewModeData;
        View()->recordState = &row_;
        pane_ = pane_test::CreatePaneIn(owner_);
        ASSERT_NE(pane_, nullptr);
        app::ViewMakeCurrent(pane_);
        ASSERT_EQ(ObjCurrentLayout(), Layout());
        // The drawing state is shared by all tests of the process, so each one starts from its
        // defaults.
        ObjDrawing() = ObjDrawState{};
        LayoutRecord* l = Layout();
        l->root->style = ObjStyleBlock{kColourNone, 0xFFFFFF, 0, kColourNone, 320, 0};
    }
    void TearDown() override {
        app::ViewReleaseCurrent();
        app::CurrentView() = app::CurrentViewContext{};
        if (IsWindow(owner_)) DestroyWindow(owner_);
        GlobalUnlock(instance_);
        LayoutFree(layout_);
        while (ViewInstanceCount()) ViewInstanceFree(ViewInstanceAt(0));
        // A window class cannot be unregistered while one of its windows exists, so this comes
        // after the owner window is destroyed.
        UnregisterClassA(kViewPaneClassName, nullptr);
        schema::DocDestroy(doc_, 1);
        FontFreeAll();
        CoreTest::TearDown();
    }

    struct FieldShape {
        const char* name;
        uint32_t type;
        uint32_t width;
    };
    // Replaces the table's field array, so pointers into the old one are dead afterwards. Names
    // are copied without a length check and must fit FieldRecord::name.
    static void SetFields(TableRecord* t, const std::vector<FieldShape>& shapes) {
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * shapes.size())));
        t->fieldCount = static_cast<uint16_t>(shapes.size());
        for (size_t i = 0; i < shapes.size(); ++i) {
            FieldRecord& f = t->fields[i];
            std::strcpy(f.name, shapes[i].name);
            f.dataType = shapes[i].type;
            f.width = shapes[i].width;
            f.decimals = -1;
            f.storageSize = static_cast<uint16_t>(shapes[i].width);
            // Counted from 0, unlike the field ids: AGE has 1 here, while kAge ends in 2.
            f.engineFieldNumber = static_cast<uint32_t>(i);
        }
    }

    ViewInstance* View() { return static_cast<ViewInstance*>(GlobalLock(instance_)); }
    LayoutRecord* Layout() { return static_cast<LayoutRecord*>(GlobalLock(layout_)); }
    ObjSlot* Slot(uint16_t index) { return &Layout()->current.objects[index]; }

    // A field object of the body at (x, y) for `field`, `chars` wide.
    uint16_t AddField(uint32_t field, int32_t x, int32_t y, uint16_t flags = kFldLabelShown | kFldLabelLeft,
                      WPARAM chars = 10) {
        // The rectangle starts empty at (x, y), and the wanted width travels as the OM_CREATE
        // argument. The object is first set up in a local template and copied into the layout only
        // if it accepts that message; 0 means it refused.
        FldCreateParams p;
        p.base.rect = LRect{x, y, x, y};
        p.flags = flags;
        p.field = field;
        ObjSlot t;
        FldInitTemplate(&t);
        if (!ObjSend(&t, OM_CREATE, chars, reinterpret_cast<LPARAM>(&p))) return 0;
        return ObjCreateFromTemplate(Layout(), &t, kCreateUnregistered, PartRef{kPartPanel, Layout()->root});
    }

    // UpdateWindow paints before it returns, so a capture made next sees the new state.
    void Repaint() {
        InvalidateRect(pane_, nullptr, TRUE);
        UpdateWindow(pane_);
    }
    // The pane's pixel at client pixel (x, y), 0xRRGGBB.
    uint32_t Pixel(int x, int y) {
        const pane_test::PaneImage image = pane_test::CapturePane(owner_, pane_);
        EXPECT_TRUE(image.ok);
        return image.At(x, y);
    }
    // Pixels of a layout rectangle's client pixels (scale 100 %, origin 0).
    static int ToPx(int32_t units) { return units / (15 * 16); }
    // One pixel is 15 twips of 16 units, so Px(20) is 4800. ToPx drops the remainder: 4799 gives
    // 19.
    static int32_t Px(int n) { return n * 15 * 16; }
    // How many pixels of a client rectangle are not `colour`.
    int CountNot(int left, int top, int right, int bottom, uint32_t colour) {
        const pane_test::PaneImage image = pane_test::CapturePane(owner_, pane_);
        EXPECT_TRUE(image.ok);
        return image.CountNot(left, top, right, bottom, colour);
    }

    TextRecords records_;
    DocumentRecord* doc_ = nullptr;
    // Only its address is used as the record; TextRecords ignores the row, so every row shows the
    // same values.
    uint8_t row_[16] = {};
    HWND owner_ = nullptr;
    HWND pane_ = nullptr;
    HGLOBAL instance_ = nullptr;
    HGLOBAL layout_ = nullptr;
};

}  // namespace fieldtest
