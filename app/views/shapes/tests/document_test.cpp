// A form of drawn objects saved with its document and opened again: every
// object comes back with its own procedure and data, and saving again
// writes the same VIEW records.
#include "sections_fixture.h"

#include <cstring>

#include "shapes/check_box.h"
#include "shapes/check_box_data.h"
#include "shapes/drawing_objects.h"
#include "shapes/install.h"
#include "shapes/object_common.h"
#include "shapes/text_operations.h"

using namespace sections_test;

namespace {

// Builds a form with a text, a button, a line, an ellipse and a check box, saves it, loads the
// file into a second document and compares both the live objects and the stored bytes. The fixture
// installs the shape procedures after the base fixture is up, and Add turns creation parameters
// into an object of a locked layout. The test depends on order: the streams of the first save are
// copied before the loaded document is written to the same path.
class DrawnObjectsDocument : public ViewSections {
protected:
    void SetUp() override {
        ViewSections::SetUp();
        InstallShapeObjects();   // after the fixture's own text procedure
    }
    // Works on a template slot outside the layout: the slot gets its type's procedure, fills
    // itself from params on OM_CREATE, and is then made into an object under the layout's root.
    // The layout must be locked. A failed ASSERT here ends Add but not the calling test.
    void Add(LayoutRecord* l, uint16_t type, const void* params, uint32_t shadow = kColourNone) {
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(type, &t);
        ASSERT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(params)), 1);
        // Set after OM_CREATE, so the colour given here is what the template holds when the object
        // is made from it.
        t.style.shadowColour = shadow;
        ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
    }
};

TEST_F(DrawnObjectsDocument, ObjectsComeBackWithTheirData) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
    LayoutRecord* l = Lock(h);
    app::CurrentView().layout = l;
    ObjCreateParams text;
    text.rect = LRect{0, 0, 6400, 1600};
    text.text = "Dear customer";
    Add(l, kObjText, &text, 0x808080);
    text.rect = LRect{0, 3200, 6400, 4800};
    text.text = "Print";
    Add(l, kObjButton, &text);
    ObjCreateParams line;
    line.rect = LRect{0, 6400, 3200, 9600};
    // The end point is the top-right corner of the rectangle (right 3200, top 6400), so the line
    // runs up from the bottom left and must carry kLineRising after loading.
    line.end = POINT{3200, 6400};
    Add(l, kObjLine, &line);
    Add(l, kObjEllipse, &line);
    CheckBoxCreateParams box;
    box.base.rect = LRect{0, 12800, 6400, 14400};
    box.label = "Member";
    box.flags = kCheckHasLabel | 0xC0;   // a radio button, label on the right
    box.fieldId = 0x00010001;
    Add(l, kObjCheckBox, &box);
    // Cleared before the unlock, so that the current view keeps no pointer into an unlocked block.
    app::CurrentView().layout = nullptr;
    GlobalUnlock(h);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const Streams first = FileStreams(path_);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    LayoutRecord* b = Lock(DocLayoutAt(back, 0));
    std::vector<ObjSlot*> objects;
    // Objects are chained by slot index and index 0 ends the chain. The walk follows that chain,
    // so the types below are checked in the order of creation.
    for (uint16_t i = b->current.firstObject; i; i = b->current.objects[i].next) objects.push_back(&b->current.objects[i]);
    ASSERT_EQ(objects.size(), 5u);
    const uint16_t types[] = {kObjText, kObjButton, kObjLine, kObjEllipse, kObjCheckBox};
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(ObjSend(objects[i], OM_GETTYPE), types[i]) << i;
    EXPECT_STREQ(TextBlockBody(objects[0]->typeData), "Dear customer");
    EXPECT_EQ(objects[0]->style.shadowColour, 0x808080u);
    // The button's data is read as a plain string, while the text object's string is reached
    // through TextBlockBody.
    EXPECT_STREQ(static_cast<const char*>(objects[1]->typeData), "Print");
    EXPECT_EQ(objects[2]->flags & kLineRising, kLineRising);
    const CheckBoxContents c = CheckBoxDataRead(objects[4]->typeData, TypeDataSize(objects[4]->typeData));
    EXPECT_EQ(c.label, "Member");
    EXPECT_EQ(c.fieldId, 0x00010001u);
    EXPECT_EQ(objects[4]->flags, box.flags);
    GlobalUnlock(DocLayoutAt(back, 0));

    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    Streams second = FileStreams(path_);
    for (const auto& [name, data] : first) {
        if (name.rfind("VIEW", 0) == 0) {
            // A VIEW stream absent from the second save is created empty by operator[], and so
            // differs from a first one that holds data.
            EXPECT_EQ(second[name], data) << name;
        }
    }
}

}  // namespace
