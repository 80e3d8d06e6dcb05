// A document beside the program's language bundle, with the VIEW and FONT
// owners installed, and a form with objects, a band and two pages.
#pragma once

#include "load_fixture.h"
#include "core_fixture.h"

#include "byte_order.h"
#include "design/parts.h"
#include "layout/layouts.h"
#include "model/byte_io.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/view_section.h"
#include "platform/win_memory.h"
#include "shapes/drawing_objects.h"
#include "view_context.h"
#include "view_list.h"

namespace sections_test {

using namespace load_test;
using namespace views;


// An object kind that stores its font after the common record, so that the
// FONT section's face map reaches it.
inline intptr_t FontedProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    switch (m & 0xFFFF) {
        case OM_GETTYPE: return kObjText;
        case OM_WRITESIZE: return ObjDefaultProc(s, m, w, l) + 8;
        case OM_WRITE: {
            if (!ObjDefaultProc(s, m, w, l)) return 0;
            return DocWriteU32(static_cast<uint32_t>(s->font.height)) == 0 && DocWriteU16(s->font.face) == 0 &&
                   DocWriteU16(s->font.style) == 0;
        }
        case OM_READ: {
            ObjDefaultProc(s, m, w, l);
            uint32_t h = 0;
            DocReadU32(&h);
            s->font.height = static_cast<int32_t>(h);
            DocReadU16(&s->font.face);
            DocReadU16(&s->font.style);
            return 1;
        }
        default: return ObjDefaultProc(s, m, w, l);
    }
}

// The program's language bundle and a headless screen beside a document.
struct CoreEnv : CoreTest {
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    void TestBody() override {}
};

class ViewSections : public LoadTest {
protected:
    void SetUp() override {
        core_.Up();
        LoadTest::SetUp();
        InstallViewSectionOwners();
        FontBuildFaceTable();
        // Text in a kind of its own, the program's rectangles (the older
        // files' objects); the plain objects these tests place (type 0) carry
        // only the common part, which the default procedure reads.
        ObjRegisterProc(kObjText, FontedProc);
        ObjRegisterProc(kObjRect, RectObjProc);
        ObjRegisterProc(0, ObjDefaultProc);
    }
    void TearDown() override {
        for (uint16_t type : {uint16_t{0}, kObjText, kObjRect}) ObjRegisterProc(type, nullptr);
        UninstallViewSectionOwners();
        app::CurrentView() = app::CurrentViewContext{};
        LoadTest::TearDown();
        core_.Down();
    }
    CoreEnv core_;
    static LayoutRecord* Lock(HGLOBAL h) { return static_cast<LayoutRecord*>(GlobalLock(h)); }

    // A form: a filled, framed rectangle in the body, a second object in
    // the tab order with a font, a band, and a second page with one object.
    HGLOBAL AddForm(DocumentRecord* doc, const char* name) {
        HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
        EXPECT_NE(h, nullptr);
        LayoutSetName(h, name);
        LayoutRecord* l = Lock(h);
        app::CurrentView().layout = l;
        app::CurrentView().layoutHandle = h;
        l->root->style = ObjStyleBlock{0x000000, 0xC0FFC0, 0, kColourNone, 320, 0};
        BandEntry band;
        BandInit(&band);
        band.size = 3200;
        band.flags = kBandTop;
        PartRef ref{kPartPanel, l->root};
        PartInsertBand(l, &ref, &band);
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = ObjDefaultProc;
        t.rect = LRect{3200, 3200, 32000, 9600};
        t.style = ObjStyleBlock{0x0000FF, 0xFFFF00, 0x000000, 0x808080, 640, 0};
        t.flags = 0xF;
        const uint16_t a = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
        t.rect = LRect{3200, 12800, 32000, 16000};
        t.proc = FontedProc;
        t.font = ObjFontPart{240, 1, 0x2 | (7 << 7)};
        const uint16_t b = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
        TabOrderAppendObject(&l->current, b);
        TabOrderAppendObject(&l->current, a);
        l->pageCount = 2;
        LayoutSelectPage(l, 2);
        t.rect = LRect{0, 0, 6400, 6400};
        ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartAreaHeader, nullptr});
        LayoutSelectPage(l, 1);
        GlobalUnlock(h);
        app::CurrentView() = app::CurrentViewContext{};
        return h;
    }

    static std::vector<uint8_t> ViewStream(const Streams& s, int n) {
        const auto it = s.find("VIEW/" + std::to_string(n));
        return it == s.end() ? std::vector<uint8_t>{} : it->second;
    }
};

}  // namespace sections_test
