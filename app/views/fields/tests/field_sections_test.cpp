// Field objects through the document's VIEW and FONT sections: saved,
// loaded and saved again, with the label's face carried through FONT.
#include "sections_fixture.h"

#include <cstring>

#include "fields/field_objects.h"
#include "fields/views_remap.h"

using namespace sections_test;

namespace {

// Builds a form with two field objects, saves the document to path_, loads it back and compares
// what the objects hold. One test also saves the loaded copy and compares the two VIEW streams,
// while the other remaps the field ids before saving. The field object procedure is installed
// before any object is created or loaded, and AddFields makes its layout the current view only
// while it adds the objects.
class FieldSections : public ViewSections {
protected:
    void SetUp() override {
        ViewSections::SetUp();
        InstallFieldObjects();
    }
    void TearDown() override {
        // Takes the field procedure out again, so that it does not stay registered for later tests
        // in the same process.
        ObjRegisterProc(kObjField, nullptr);
        ViewSections::TearDown();
    }
    // The data contains zero bytes, so string functions would stop early. Its length is always
    // taken with sizeof, which also counts the closing zero.
    static constexpr char kOwnList[] = "\x02\x00\x05\x00Open\0Paid";
    // A form with two field objects: one with a label above in face 1, raised,
    // and a value list of its own; one without a label.
    void AddFields(DocumentRecord* doc) {
        HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
        LayoutSetName(h, "Fields");
        LayoutRecord* l = Lock(h);
        app::CurrentView().layout = l;
        app::CurrentView().layoutHandle = h;
        FldCreateParams p;
        p.base.rect = LRect{3200, 3200, 3200, 3200};
        p.flags = kFldLabelShown | kFldLabelAbove | 0xF;
        p.field = 0x00010002;
        p.label = "Amount due";
        ObjSlot t;
        FldInitTemplate(&t);
        ASSERT_EQ(ObjSend(&t, OM_CREATE, 12, reinterpret_cast<LPARAM>(&p)), 1);
        ObjFontPart label{280, 1, static_cast<uint16_t>(kFontRaised | (7 << 7))};
        ObjSend(&t, OM_FONT, kOmSet | 0x400, reinterpret_cast<LPARAM>(&label));
        // Message 46 with kOmSet sets the object's format, which the first test reads back as
        // 0x2004.
        ObjSend(&t, 46, kOmSet, 0x2004);
        // A value list of its own, which the object keeps in a block.
        HGLOBAL list = GlobalAlloc(GMEM_MOVEABLE, sizeof kOwnList);
        std::memcpy(GlobalLock(list), kOwnList, sizeof kOwnList);
        GlobalUnlock(list);
        FldData(&t)->valueList = list;
        ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
        p.base.rect = LRect{3200, 16000, 3200, 16000};
        // The parameters are reused and their flags still ask for a label. This setting wins, and
        // the test checks that kFldLabelShown is clear on the second object.
        p.noLabel = true;
        p.label = nullptr;
        p.field = 0x00010001;
        // Starts the template afresh, so the second object takes over neither the label font nor
        // the value list handle of the first.
        FldInitTemplate(&t);
        ASSERT_EQ(ObjSend(&t, OM_CREATE, 5, reinterpret_cast<LPARAM>(&p)), 1);
        ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
        GlobalUnlock(h);
        // Clears the current view, which would otherwise keep a pointer into the layout just
        // unlocked.
        app::CurrentView() = app::CurrentViewContext{};
    }
};

TEST_F(FieldSections, SavedFieldObjectsLoadAsTheyWereAndSaveTheSame) {
    DocumentRecord* doc = BuildDocument();
    AddFields(doc);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(shown.empty());
    // Read before the second save, which writes to the same path and replaces these streams.
    const Streams first = FileStreams(path_);
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(DocLayoutCount(back), 1u);
    HGLOBAL h = DocLayoutAt(back, 0);
    LayoutRecord* l = Lock(h);
    // This reference and the object pointers below point into the locked layout, so they are used
    // only until it is unlocked.
    const LayoutPageEntry& page = l->current;
    const uint16_t a = page.firstObject;
    ASSERT_NE(a, 0);
    const uint16_t b = page.objects[a].next;
    ASSERT_NE(b, 0);
    const ObjSlot& first_ = page.objects[a];
    const FldObjData* d = FldData(&first_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ObjSend(const_cast<ObjSlot*>(&first_), OM_GETTYPE), kObjField);
    EXPECT_EQ(d->field, 0x00010002u);
    EXPECT_EQ(d->label, "Amount due");
    EXPECT_EQ(d->format, 0x2004);
    EXPECT_EQ(d->labelFont.face, 1) << "the label's face through the FONT record";
    EXPECT_EQ(d->labelFont.style & kFontRaised, kFontRaised);
    EXPECT_EQ(d->scrollBar, nullptr);
    ASSERT_NE(d->valueList, nullptr) << "its own value list comes back";
    ASSERT_EQ(GlobalSize(d->valueList), sizeof kOwnList);
    EXPECT_EQ(std::memcmp(GlobalLock(d->valueList), kOwnList, sizeof kOwnList), 0);
    GlobalUnlock(d->valueList);
    EXPECT_EQ(first_.flags & 0xFF, kFldLabelShown | kFldLabelAbove | 0xF);
    const FldObjData* e = FldData(&page.objects[b]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->field, 0x00010001u);
    EXPECT_EQ(page.objects[b].flags & kFldLabelShown, 0);
    GlobalUnlock(h);
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    const Streams second = FileStreams(path_);
    const std::vector<uint8_t> v1 = ViewStream(first, 1), v2 = ViewStream(second, 1);
    // Equal sizes are required first, because the loop indexes both streams by the length of one.
    ASSERT_EQ(v2.size(), v1.size());
    for (size_t i = 0; i < v1.size(); ++i) ASSERT_EQ(v2[i], v1[i]) << "saved again byte for byte, at " << i;
}

// The first field deleted: the second moves up into its place.
uint32_t FirstFieldDeleted(uint32_t id, void*) { return id == 0x00010002 ? 0x00010001 : 0xAAAAAAAA; }

TEST_F(FieldSections, RemappedFieldObjectsAreSavedAndLoadedOnTheirNewFields) {
    DocumentRecord* doc = BuildDocument();
    AddFields(doc);
    // Each id must be mapped just once. The first object goes from 0x00010002 to 0x00010001, and a
    // second pass would turn that into 0xAAAAAAAA, the value meant for the other object.
    ViewsRemapFieldIds(doc, &FirstFieldDeleted, nullptr);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    HGLOBAL h = DocLayoutAt(back, 0);
    const LayoutPageEntry& page = Lock(h)->current;
    std::vector<uint32_t> fields;
    // Follows the chain in the order the objects were added. Index 0 ends it, and the capacity
    // check keeps a bad index from reading past the slots.
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
        fields.push_back(FldData(&page.objects[i])->field);
    EXPECT_EQ(fields, (std::vector<uint32_t>{0x00010001u, 0xAAAAAAAAu}));
    GlobalUnlock(h);
}

}  // namespace
