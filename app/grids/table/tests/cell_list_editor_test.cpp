// The program's editors of worksheet cells: a column whose field object
// shows a value list is edited through the list window (control 291, a
// drop-down without border, as many lines as a short list has), a letter
// picks the first value starting with it and Enter stores that value; a
// column shown as a combo only picks; other columns get the field edit
// window with the cell editors' properties, typed through the template the
// column's display format asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cell_editors.h"
#include "display_format.h"
#include "document_records.h"
#include "fieldedit/entry_template_window.h"
#include "format_records.h"
#include "field_column.h"
#include "fieldedit/field_edit_window.h"
#include "fieldedit/list_window.h"
#include "fields/field_objects.h"
#include "grid_items.h"
#include "grid_view_fixture.h"
#include "item_objects.h"
#include "objects/obj_slots.h"
#include "platform/win_controls.h"
#include "prop_atoms.h"
#include "shapes/install.h"
#include "view_context.h"

using namespace gridview;
using namespace gridview_test;

namespace {

// Every field holds text.
int TextFields(uint32_t) { return 1; }

// A custom list block: count, stride, then the items one stride apart.
std::vector<uint8_t> ListBlock(const std::vector<std::string>& items, uint16_t stride) {
    std::vector<uint8_t> block(4 + items.size() * stride, 0);
    const auto count = static_cast<uint16_t>(items.size());
    std::memcpy(block.data(), &count, 2);
    std::memcpy(block.data() + 2, &stride, 2);
    for (size_t i = 0; i < items.size(); ++i) std::memcpy(block.data() + 4 + i * stride, items[i].c_str(), items[i].size());
    return block;
}

struct StoredCells : CellTextSource {
    std::vector<std::string> stored;
    bool CellText(uint32_t field, const grid::GridRow& record, std::string* text) override {
        *text = field == 1 ? "Lyon" : std::to_string(field) + ":" + std::to_string(record.record);
        return true;
    }
    bool PrepareChange(uint32_t, const grid::GridRow&, int) override { return true; }
    bool StoreText(uint32_t field, const grid::GridRow& record, const std::string& text) override {
        stored.push_back(std::to_string(field) + "@" + std::to_string(record.record) + "=" + text);
        return true;
    }
};

class CellListEditorTest : public GridViewTest {
protected:
    void SetUp() override {
        GridViewTest::SetUp();
        grid::FieldServices().fieldType = TextFields;
        views::InstallFieldObjects();
        views::InstallShapeObjects();
        views::ObjRegisterProc(views::kObjColumnField, objects::FieldColumnObjProc);
    }
    void TearDown() override {
        gridtable::ReleaseItemObject();
        // The field edit classes go with this test's display.
        views::FldEditClearProcPointer();
        views::ObjRegisterProc(views::kObjColumnField, nullptr);
        grid::FieldServices() = grid::GridFieldServices();
        app::CurrentView() = app::CurrentViewContext{};
        GridViewTest::TearDown();
    }
    // A worksheet whose first column offers Lyon, Paris, Porto.
    GridView* Sheet(bool combo) {
        definition_ = Worksheet(&source, {1500, 1500});
        auto* first = static_cast<grid::FieldColumnItem*>(
            static_cast<grid::GridListPart*>(definition_->first)->items.front());
        first->editSettings = std::make_unique<grid::FieldEditSettings>();
        first->editSettings->listBlock = ListBlock({"Lyon", "Paris", "Porto"}, 12);
        // Shown as a drop-down, or as a combo (both list bits).
        first->flags = static_cast<uint16_t>((first->flags & ~grid::kItemOption2) | grid::kItemSummaryValue);
        if (combo) first->flags |= grid::kItemOption2;
        GridView* view = Host(*definition_);
        if (!view) return nullptr;
        view->SetCellTextSource(&cells);
        view->SetEditorMaker(&gridtable::MakeFieldCellEditor);
        return view;
    }
    StoredCells cells;
    std::unique_ptr<grid::GridSpec> definition_;
};

TEST_F(CellListEditorTest, ALetterPicksTheFirstValueStartingWithItAndEnterStoresIt) {
    for (bool combo : {false, true}) {
        cells.stored.clear();
        GridView* view = Sheet(combo);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->BeginCellEdit(2, 0));
        GridCellEditor* editor = view->ActiveEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->Kind(), combo ? kEditorDropList : kEditorDropEdit);
        HWND owner = view->cellEditor;
        ASSERT_TRUE(owner && IsWindow(owner));
        char name[32] = {};
        GetClassNameA(owner, name, sizeof name);
        EXPECT_STREQ(name, "COMBOBOX");
        EXPECT_EQ(GetDlgCtrlID(owner), kGridEditorControlId);
        EXPECT_EQ(GetWindowLongA(owner, GWL_STYLE) & WS_BORDER, 0);
        HWND list = views::FldGetListData(owner);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(views::FldListValue(owner, nullptr), "Lyon") << "the cell's value is chosen";
        // The drop-down part: one line high at the cell's bottom, raised by
        // its kind, eight lines of the window.
        RECT at{};
        GetWindowRect(owner, &at);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&at), 2);
        const RECT cell = editor->Rects().cell;
        EXPECT_EQ(at.left, cell.left - 3);
        EXPECT_EQ(at.right, cell.right + 3);

        SendMessageA(list, WM_CHAR, 'P', 0);
        EXPECT_EQ(views::FldListValue(owner, nullptr), "Paris");
        EXPECT_EQ(SendMessageA(window, WM_CHAR, '\r', 0), 1);
        EXPECT_EQ(view->ActiveEditor(), nullptr);
        EXPECT_FALSE(IsWindow(owner));
        EXPECT_EQ(cells.stored, std::vector<std::string>{"1@0=Paris"}) << (combo ? "combo" : "drop-down");
        DestroyWindow(window);
    }
}

TEST_F(CellListEditorTest, EscapeLeavesTheValueAndOtherColumnsGetTheFieldEditWindow) {
    GridView* view = Sheet(false);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->BeginCellEdit(2, 0));
    HWND owner = view->cellEditor;
    SendMessageA(views::FldGetListData(owner), WM_CHAR, 'P', 0);
    EXPECT_EQ(SendMessageA(window, WM_CHAR, 27, 0), 1);
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_TRUE(cells.stored.empty());

    // The second column has no list: a field edit window typed into.
    std::unique_ptr<grid::VPos> second = view->ColumnAxis()->First()->Clone();
    second->Next();
    view->GridBodyPart()->CurrentColumn()->Assign(*second);
    EXPECT_EQ(SendMessageA(window, WM_CHAR, 'Z', 0), 1);
    HWND edit = view->cellEditor;
    ASSERT_TRUE(edit && IsWindow(edit));
    char name[32] = {};
    GetClassNameA(edit, name, sizeof name);
    EXPECT_STREQ(name, views::kFieldEditClass);
    EXPECT_EQ(GetDlgCtrlID(edit), kGridEditorControlId);
    EXPECT_EQ(GetPropA(edit, app::PropName(app::kAtomEditArrowsLeave)), app::PropValue(1));
    EXPECT_EQ(GetPropA(edit, app::PropName(app::kAtomEditOneLine)), app::PropValue(1));
    EXPECT_NE(GetPropA(edit, views::kSuperProcProp), nullptr);
    SendMessageA(edit, WM_CHAR, 'u', 0);
    EXPECT_EQ(SendMessageA(window, WM_CHAR, '\r', 0), 1);
    EXPECT_EQ(cells.stored, std::vector<std::string>{"2@0=Zu"});
}

// A display format block: its header and the compiled code.
std::vector<uint8_t> FormatBlob(const std::vector<uint8_t>& code) {
    std::vector<uint8_t> blob(records::kFormatHeaderSize, 0);
    const auto total = static_cast<uint16_t>(blob.size() + code.size());
    const uint16_t noReference = records::kNoValueReference;
    std::memcpy(blob.data(), &total, 2);
    std::memcpy(blob.data() + 2, &noReference, 2);
    blob.insert(blob.end(), code.begin(), code.end());
    return blob;
}

// Cells of a text field whose column shows it through a mask picture or in
// upper case: the editor takes the keys through the template and the cell
// stores what the field takes, not the template's shown places.
TEST_F(CellListEditorTest, ACellIsTypedThroughTheTemplateOfItsColumnsFormat) {
    struct EmptyCells : CellTextSource {
        std::vector<std::string> stored;
        bool CellText(uint32_t, const grid::GridRow&, std::string* text) override {
            text->clear();
            return true;
        }
        bool PrepareChange(uint32_t, const grid::GridRow&, int) override { return true; }
        bool StoreText(uint32_t field, const grid::GridRow& record, const std::string& text) override {
            stored.push_back(std::to_string(field) + "@" + std::to_string(record.record) + "=" + text);
            return true;
        }
    } empty;
    // Compiled formats: the picture "(000) 000-0000" (operation 23, "0" as
    // code 8), and a call of Upper (operation 15, function 58).
    std::vector<uint8_t> mask = FormatBlob({23, 14, '(', 8, 8, 8, ')', ' ', 8, 8, 8, '-', 8, 8, 8, 8, 0, 0});
    std::vector<uint8_t> upper = FormatBlob({21, 0, 0, 0, 0, 0, 0, 0, 15, 58, 0, 1, 0, 0});
    formats::FormatEntry entries[] = {{mask.data(), 1}, {upper.data(), 1}};
    FieldRecord fields[1] = {};
    std::strcpy(fields[0].name, "PHONE");
    fields[0].dataType = kValueText;
    fields[0].width = 14;
    TableRecord table{};
    table.fields = fields;
    table.fieldCount = 1;
    TableRecord* tables[] = {&table};
    DocumentRecord doc{};
    doc.tables = tables;
    doc.tableCount = 1;
    doc.formatList = entries;
    doc.formatCount = 2;
    app::CurrentView().document = &doc;

    const uint32_t phone = MakeFieldId(1, 1);
    struct Case {
        uint16_t format;
        const char* keys;
        const char* shown;   // the mask's places, "" without a mask
        std::string stored;
    };
    const Case cases[] = {
        {1, "555x1234567", "(555) 123-4567", std::to_string(phone) + "@0=5551234567"},
        {1, "55512", "(555) 12_-____", std::to_string(phone) + "@0=55512"},
        {2, "lyon", "", std::to_string(phone) + "@0=LYON"},
    };
    for (const Case& c : cases) {
        empty.stored.clear();
        definition_ = std::make_unique<grid::GridSpec>(std::vector<std::pair<uint32_t, std::string>>{{phone, "PHONE"}},
                                                       grid::ColumnMeasure{}, &source);
        grid::GridItem* column = static_cast<grid::GridListPart*>(definition_->first)->items.front();
        column->SetExtent(2400);
        column->bodyFormat = std::make_unique<grid::CellFormat>();
        column->bodyFormat->displayFormat = static_cast<uint16_t>(c.format | 0x8000);
        GridView* view = Host(*definition_);
        ASSERT_NE(view, nullptr);
        view->SetCellTextSource(&empty);
        view->SetEditorMaker(&gridtable::MakeFieldCellEditor);
        ASSERT_TRUE(view->BeginCellEdit(2, 0)) << c.keys;
        HWND edit = view->cellEditor;
        ASSERT_TRUE(edit && IsWindow(edit));
        EXPECT_TRUE(views::FldHasFieldTemplate(edit)) << c.keys;
        for (const char* k = c.keys; *k; ++k) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*k), 0);
        if (*c.shown) {
            ASSERT_NE(views::FldEntryTemplateOf(edit), nullptr);
            EXPECT_EQ(views::FldEntryTemplateOf(edit)->Shown(), c.shown);
        }
        EXPECT_EQ(SendMessageA(window, WM_CHAR, '\r', 0), 1);
        EXPECT_EQ(empty.stored, std::vector<std::string>{c.stored}) << c.keys;
        DestroyWindow(window);
    }
}

}  // namespace
