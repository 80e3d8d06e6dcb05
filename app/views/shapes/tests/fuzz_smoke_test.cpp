// The VIEW fuzz target over a form of drawn objects: texts, shapes, a line,
// a button and a check box; their damaged records, read as every format,
// give layouts or a status and never a crash, a hang or a read past a
// record.
#include "sections_fixture.h"
#include "shapes/check_box.h"
#include "shapes/drawing_objects.h"
#include "shapes/install.h"
#include "shapes/text_operations.h"
#include "view_fuzz_runs.h"

using namespace sections_test;

namespace {

// Saves one form holding seven objects of different types, joins its VIEW and FONT streams into a
// seed, and hands that to the shared runner, which loads damaged variants of it. The fixture
// brings up the core, the section owners, the font table and the shape procedures before the seed
// is built. The current view is process-wide state, so it is reset after each test, before the
// core goes down.
class ShapesFuzzSmoke : public LoadTest {
protected:
    void SetUp() override {
        core_.Up();
        LoadTest::SetUp();
        InstallViewSectionOwners();
        FontBuildFaceTable();
        InstallShapeObjects();
    }
    // Undoes SetUp from the outside in: the section owners go first, the core last, since it was
    // up before the base fixture started.
    void TearDown() override {
        UninstallViewSectionOwners();
        app::CurrentView() = app::CurrentViewContext{};
        LoadTest::TearDown();
        core_.Down();
    }
    void Add(LayoutRecord* l, uint16_t type, const void* params) {
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(type, &t);
        ASSERT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(params)), 1);
        ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
    }
    // Returns the bytes of VIEW/1 followed by those of FONT/1. As the function returns a value it
    // cannot use ASSERT macros, so a failed save is recorded with EXPECT and the caller's size
    // check stops the test.
    std::vector<uint8_t> SeedRecords() {
        DocumentRecord* doc = BuildDocument();
        HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
        LayoutRecord* l = static_cast<LayoutRecord*>(GlobalLock(h));
        app::CurrentView().layout = l;
        ObjCreateParams text;
        text.rect = LRect{0, 0, 6400, 1600};
        text.text = "Dear <<Name>>";
        Add(l, kObjText, &text);
        // The same parameter block serves the button, so its text and rectangle are replaced after
        // the text object has been created.
        text.text = "Print";
        text.rect = LRect{0, 3200, 6400, 4800};
        Add(l, kObjButton, &text);
        ObjCreateParams plain;
        plain.rect = LRect{0, 6400, 3200, 9600};
        Add(l, kObjRect, &plain);
        Add(l, kObjEllipse, &plain);
        Add(l, kObjRoundRect, &plain);
        ObjCreateParams line;
        line.rect = plain.rect;
        // Top-right corner of the shared rectangle, which makes this a rising line.
        line.end = POINT{3200, 6400};
        Add(l, kObjLine, &line);
        CheckBoxCreateParams box;
        box.base.rect = LRect{0, 12800, 6400, 14400};
        box.label = "Member";
        box.flags = kCheckIsBox | kCheckHasLabel | 0xC0;
        box.fieldId = 0x00010001;
        Add(l, kObjCheckBox, &box);
        app::CurrentView().layout = nullptr;
        GlobalUnlock(h);
        EXPECT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
        Streams s = FileStreams(path_);
        std::vector<uint8_t> out = s["VIEW/1"];
        out.insert(out.end(), s["FONT/1"].begin(), s["FONT/1"].end());
        return out;
    }
    CoreEnv core_;
};

TEST_F(ShapesFuzzSmoke, DamagedObjectRecordsOfEveryFormatFailCleanly) {
    const std::vector<uint8_t> seed = SeedRecords();
    // Stops the test when the save gave little or nothing, because damaging an almost empty seed
    // would exercise no object records.
    ASSERT_GT(seed.size(), 400u);
    const view_fuzz::DamagedLoads run = view_fuzz::RunDamagedLoads(seed, 59, 100);
    EXPECT_EQ(run.goodLayouts, 1u) << "the undamaged records read";
    // An exact count, so a run that ends early fails even if nothing crashed.
    EXPECT_EQ(run.loads, 1200);
}

}  // namespace
