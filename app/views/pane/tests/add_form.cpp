// views_pane_add_form DOC OUT [drawn]: reads the document DOC, gives it a
// form (a filled body, a red object framed in black, a blue one) shown
// first, saves it, and writes the headless display's picture of the form
// around the red object to OUT ("width height" then one 0xRRGGBB value per
// pixel, row by row). Tests compare the program's window on a real display
// with it. With "drawn" the red object is a rectangle with a raised frame
// and a shadow holding an ellipse, a line and a check box.
// Exit code 0, or the step that failed.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app_state.h"
#include "design/parts.h"
#include "document_io.h"
#include "document_records.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/view_pane.h"
#include "pane/view_section.h"
#include "shapes/check_box.h"
#include "shapes/install.h"
#include "platform/display.h"
#include "platform/win_memory.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "view_context.h"
#include "view_list.h"

namespace {

enum Failure { kUsage = 2, kResources, kLoad, kLayout, kSave, kRender, kWrite };

constexpr int32_t kPixel = 15 * 16;   // layout units of one pixel at 96 dpi

uint16_t AddObject(views::LayoutRecord* l, views::LRect r, uint32_t fill) {
    views::ObjSlot t;
    views::ObjInitSlot(&t);
    views::ObjGetProc(views::kObjRect, &t);
    t.rect = r;
    t.style = views::ObjStyleBlock{0x000000, fill, 0, views::kColourNone, 320, 0};
    t.flags = 0xF;
    return views::ObjCreateFromTemplate(l, &t, views::kCreateUnregistered, views::PartRef{views::kPartPanel, l->root});
}

// A drawn object of the type, made by its own creation message.
void AddDrawn(views::LayoutRecord* l, uint16_t type, const void* params, const views::ObjStyleBlock& style) {
    views::ObjSlot t;
    views::ObjInitSlot(&t);
    views::ObjGetProc(type, &t);
    views::ObjSend(&t, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(params));
    t.style = style;
    views::ObjCreateFromTemplate(l, &t, views::kCreateUnregistered, views::PartRef{views::kPartPanel, l->root});
}

void AddDrawnObjects(views::LayoutRecord* l) {
    using views::LRect;
    using views::ObjStyleBlock;
    views::ObjCreateParams p;
    p.rect = LRect{60 * kPixel, 60 * kPixel, 180 * kPixel, 120 * kPixel};
    AddDrawn(l, views::kObjRect, &p, ObjStyleBlock{0x000000, 0x0000FF, 0, 0x808080, 320, 1});
    p.rect = LRect{70 * kPixel, 70 * kPixel, 110 * kPixel, 110 * kPixel};
    AddDrawn(l, views::kObjEllipse, &p, ObjStyleBlock{0x000000, 0xFFFFFF, 0, views::kColourNone, 320, 0});
    p.rect = LRect{120 * kPixel, 70 * kPixel, 170 * kPixel, 110 * kPixel};
    p.end = POINT{p.rect.right, p.rect.top};
    AddDrawn(l, views::kObjLine, &p, ObjStyleBlock{0x000000, views::kColourNone, 0, views::kColourNone, 320, 7});
    views::CheckBoxCreateParams box;
    box.base.rect = LRect{112 * kPixel, 100 * kPixel, 126 * kPixel, 114 * kPixel};
    box.fieldId = 0xAAAAAAAA;
    AddDrawn(l, views::kObjCheckBox, &box, ObjStyleBlock{0x000000, 0xFFFFFF, 0, views::kColourNone, 320, 0});
}

bool AddForm(DocumentRecord* doc, bool drawn) {
    HGLOBAL h = views::LayoutCreate(doc, views::kKindForm, nullptr, true);
    if (!h) return false;
    views::LayoutSetName(h, "Pane form");
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(h));
    app::CurrentView().layout = l;
    l->root->style = views::ObjStyleBlock{views::kColourNone, 0xFFE8D0, 0, views::kColourNone, 320, 0};
    if (drawn) AddDrawnObjects(l);
    else AddObject(l, views::LRect{60 * kPixel, 60 * kPixel, 180 * kPixel, 120 * kPixel}, 0x0000FF);
    AddObject(l, views::LRect{200 * kPixel, 60 * kPixel, 260 * kPixel, 200 * kPixel}, 0xFF0000);
    app::CurrentView().layout = nullptr;
    GlobalUnlock(h);
    // The form becomes the document's first view.
    std::vector<HGLOBAL> others;
    for (uint32_t i = 0; i < views::DocLayoutCount(doc); ++i) others.push_back(views::DocLayoutAt(doc, i));
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, h);
    for (HGLOBAL o : others) docsupport::DocAddLayout(doc, o);
    doc->currentViewNumber = 1;
    return true;
}

// The picture of the form on the headless display around the red object.
bool Render(DocumentRecord* doc, const char* out) {
    views::InstallViewsServices();
    views::RegisterViewPaneClass();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "AddFormOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "AddFormOwner", "form", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr,
                                 nullptr, nullptr);
    HGLOBAL instance = owner ? views::ViewInstanceCreate(owner) : nullptr;
    if (!instance) return false;
    auto* v = static_cast<views::ViewInstance*>(GlobalLock(instance));
    v->document = doc;
    v->layout = views::DocLayoutAt(doc, 0);
    v->mode = views::kViewModeData;
    GlobalUnlock(instance);
    HWND pane = CreateWindowExA(0, views::kViewPaneClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 500, 400, owner,
                                nullptr, nullptr, nullptr);
    SetPropA(pane, views::kPaneOwnerProp, owner);
    UpdateWindow(pane);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!platform::GetWindowImage(owner, pixels, w, h)) return false;
    // The red object's box.
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF) == 0xFF0000) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
            }
    if (right < 0) return false;
    left -= 8, top -= 8, right += 8, bottom += 8;
    std::ofstream file(out);
    file << (right - left + 1) << " " << (bottom - top + 1) << "\n";
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) file << (pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF) << "\n";
    DestroyWindow(owner);
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    const bool drawn = argc == 4 && std::string(argv[3]) == "drawn";
    if (argc != 3 && !drawn) {
        std::fprintf(stderr, "usage: views_pane_add_form DOC OUT [drawn]\n");
        return kUsage;
    }
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    if (!app::App().resources) return kResources;
    views::InstallViewSectionOwners();
    views::FontBuildFaceTable();
    views::InstallShapeObjects();
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", argv[1]);
    if (docio::DocPrepareOpenRequest(argv[1], false, &request) != 0) return kLoad;
    DocumentRecord* doc = nullptr;
    if (!docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &doc, nullptr)) return kLoad;
    if (!AddForm(doc, drawn)) return kLayout;
    if (docio::SaveDocument(doc, nullptr, nullptr) != 0) return kSave;
    const bool rendered = Render(doc, argv[2]);
    docio::DocDiscard(doc);
    return rendered ? 0 : kRender;
}
