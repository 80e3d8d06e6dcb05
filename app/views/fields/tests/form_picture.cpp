// views_fields_form_picture DOC OUT: reads the document DOC, gives it the
// default form over its fields (its first view), saves it, and writes the
// headless display's picture of that form in design mode to OUT ("width
// height" then one 0xRRGGBB value per pixel, row by row): the pane's client
// area from its top-left corner to just past the lowest and widest object.
// Tests compare the program's window on a real display with it.
// Exit code 0, or the step that failed.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "app_state.h"
#include "design/mouse/design_mouse.h"
#include "document_io.h"
#include "document_records.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "fields/tests/headless_form_tool.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "pane/view_pane.h"
#include "pane/view_section.h"
#include "platform/display.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_print.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "view_context.h"
#include "view_list.h"

namespace {

enum Failure { kUsage = 2, kResources, kLoad, kLayout, kSave, kRender };

constexpr int32_t kPixel = 15 * 16;   // layout units of one pixel at 96 dpi
constexpr int kMargin = 4;            // pixels past the objects

// The default form as the document's first view; the far corner of its
// objects in pixels.
bool AddDefaultForm(DocumentRecord* doc, POINT* extent) {
    std::vector<HGLOBAL> others;
    for (uint32_t i = 0; i < views::DocLayoutCount(doc); ++i) others.push_back(views::DocLayoutAt(doc, i));
    HGLOBAL h = views::ViewCreateLayoutFromFields(doc, views::kKindForm, nullptr, doc->name);
    if (!h) return false;
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, h);
    for (HGLOBAL o : others) docsupport::DocAddLayout(doc, o);
    doc->currentViewNumber = 1;
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(h));
    *extent = POINT{0, 0};
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const views::LRect& r = l->current.objects[i].rect;
        extent->x = std::max<LONG>(extent->x, r.right / kPixel);
        extent->y = std::max<LONG>(extent->y, r.bottom / kPixel);
    }
    GlobalUnlock(h);
    return extent->x > 0;
}

bool Render(DocumentRecord* doc, POINT extent, const char* out) {
    views::InstallViewsServices();
    // Design mode draws what the program draws there: the grid among it.
    views::InstallDesignSurface();
    views::RegisterViewPaneClass();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "FormPictureOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "FormPictureOwner", "form", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                                 nullptr, nullptr, nullptr);
    HGLOBAL instance = owner ? views::ViewInstanceCreate(owner) : nullptr;
    if (!instance) return false;
    auto* v = static_cast<views::ViewInstance*>(GlobalLock(instance));
    v->document = doc;
    v->layout = views::DocLayoutAt(doc, 0);
    v->mode = views::kViewModeDesign;
    GlobalUnlock(instance);
    HWND pane = CreateWindowExA(0, views::kViewPaneClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, owner,
                                nullptr, nullptr, nullptr);
    SetPropA(pane, views::kPaneOwnerProp, owner);
    UpdateWindow(pane);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!platform::GetWindowImage(owner, pixels, w, h)) return false;
    const int right = std::min<int>(w, extent.x + kMargin), bottom = std::min<int>(h, extent.y + kMargin);
    std::ofstream file(out);
    file << right << " " << bottom << "\n";
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < right; ++x) file << (pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF) << "\n";
    DestroyWindow(owner);
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: views_fields_form_picture DOC OUT\n");
        return kUsage;
    }
    if (!views::testing::StartHeadlessFormTool()) return kResources;
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", argv[1]);
    if (docio::DocPrepareOpenRequest(argv[1], false, &request) != 0) return kLoad;
    DocumentRecord* doc = nullptr;
    if (!docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &doc, nullptr)) return kLoad;
    POINT extent{};
    if (!AddDefaultForm(doc, &extent)) return kLayout;
    if (docio::SaveDocument(doc, nullptr, nullptr) != 0) return kSave;
    const bool rendered = Render(doc, extent, argv[2]);
    docio::DocDiscard(doc);
    return rendered ? 0 : kRender;
}
