// Damaged VIEW and FONT records from fixed-seed mutations of a saved
// document's own records, read as every file format the readers know:
// each load gives layouts or fails with a status, and never crashes, hangs
// or reads past what it was given.
#include "sections_fixture.h"
#include "fields/field_objects.h"
#include "design/parts.h"
#include "layout/layouts.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/view_section.h"
#include "platform/win_memory.h"
#include "view_context.h"
#include "view_fuzz_runs.h"

using namespace sections_test;

namespace {

class ViewFuzzSmoke : public LoadTest {
protected:
    void SetUp() override {
        core_.Up();
        LoadTest::SetUp();
        InstallViewSectionOwners();
        FontBuildFaceTable();
        ObjRegisterProc(0, ObjDefaultProc);   // the plain objects of the seed form
    }
    void TearDown() override {
        ObjRegisterProc(0, nullptr);
        UninstallViewSectionOwners();
        app::CurrentView() = app::CurrentViewContext{};
        LoadTest::TearDown();
        core_.Down();
    }
    // The records of a saved form with objects, bands and two pages, as one
    // flat sequence: the layout's stream, then the FONT record.
    std::vector<uint8_t> SeedRecords() {
        DocumentRecord* doc = BuildDocument();
        HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
        LayoutRecord* l = static_cast<LayoutRecord*>(GlobalLock(h));
        app::CurrentView().layout = l;
        BandEntry band;
        BandInit(&band);
        band.size = 1600;
        PartRef ref{kPartPanel, l->root};
        PartInsertBand(l, &ref, &band);
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = ObjDefaultProc;
        t.rect = LRect{0, 0, 3200, 3200};
        for (int i = 0; i < 3; ++i) ObjCreateFromTemplate(l, &t, kCreateUnregistered, ref);
        // Field objects with their data blocks, labelled and not.
        views::InstallFieldObjects();
        for (const char* label : {"Amount", static_cast<const char*>(nullptr)}) {
            views::FldCreateParams p;
            p.base.rect = LRect{0, 3200, 0, 3200};
            p.field = 0x00010001;
            p.label = label;
            p.noLabel = label == nullptr;
            views::FldInitTemplate(&t);
            ObjSend(&t, OM_CREATE, 8, reinterpret_cast<LPARAM>(&p));
            ObjCreateFromTemplate(l, &t, kCreateUnregistered, ref);
        }
        l->pageCount = 2;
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

TEST_F(ViewFuzzSmoke, DamagedRecordsOfEveryFormatFailCleanly) {
    const std::vector<uint8_t> seed = SeedRecords();
    ASSERT_GT(seed.size(), 200u);
    const view_fuzz::DamagedLoads run = view_fuzz::RunDamagedLoads(seed, 58, 120);
    EXPECT_EQ(run.goodLayouts, 1u);
    EXPECT_EQ(run.loads, 12 * 120);
}

}  // namespace
