// style_form_document add DOC: reads the document DOC, gives it the default
// form over its fields (its first view) with a body tall enough to draw in
// and, below the fields, one rectangle whose fill the user set to red, saves
// it and prints the body's and the rectangle's places in pixels at 100 %
// ("body L T R B", "red L T R B").
// style_form_document show DOC: prints the document's own styles ("style
// NAME FILL", the fill as 0xBBGGRR) and each rectangle of the first view in
// list order ("rect L T R B REF FILL", REF the style reference word).
// Tests drive the program over such documents. Exit code 0, or the step
// that failed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "document_io.h"
#include "document_records.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "fields/tests/headless_form_tool.h"
#include "layout/layouts.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "objects_install.h"
#include "pane/fonts.h"
#include "pane/view_section.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_memory.h"
#include "platform/win_print.h"
#include "platform/win_resources.h"
#include "shapes/install.h"
#include "style_defaults.h"
#include "style_stream.h"
#include "view_context.h"
#include "view_list.h"

namespace {

enum Failure { kUsage = 2, kResources, kLoad, kLayout, kSave };

constexpr int32_t kPixel = 15 * 16;   // layout units of one pixel at 96 dpi
constexpr uint32_t kRed = 0x0000FF;

DocumentRecord* Read(const char* path) {
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path);
    if (docio::DocPrepareOpenRequest(path, false, &request) != 0) return nullptr;
    DocumentRecord* doc = nullptr;
    if (!docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &doc, nullptr)) return nullptr;
    return doc;
}

void PrintPixels(const char* what, const views::LRect& r) {
    std::printf("%s %d %d %d %d\n", what, r.left / kPixel, r.top / kPixel, r.right / kPixel, r.bottom / kPixel);
}

int Add(const char* path) {
    DocumentRecord* doc = Read(path);
    if (!doc) return kLoad;
    HGLOBAL h = views::ViewCreateLayoutFromFields(doc, views::kKindForm, nullptr, doc->name);
    if (!h) return kLayout;
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, h);
    doc->currentViewNumber = 1;
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(h));
    if (!l->root) return kLayout;
    views::LRect red{l->root->rect.left + kPixel * 40, 0, 0, 0};
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        red.top = std::max(red.top, l->current.objects[i].rect.bottom + kPixel * 24);
    red.right = red.left + kPixel * 80;
    red.bottom = red.top + kPixel * 50;
    // Room below for the rectangles a test draws.
    l->root->rect.bottom = std::max(l->root->rect.bottom, red.bottom + kPixel * 200);
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    views::ObjCreateParams params;
    params.rect = red;
    views::ObjSlot t;
    views::ObjInitSlot(&t);
    views::ObjGetProc(views::kObjRect, &t);
    bool made = views::ObjSend(&t, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params)) == 1;
    if (made) {
        // Black 1-point frame, red fill, no shadow, in no named style.
        t.style = views::ObjStyleBlock{0x000000, kRed, 0x000000, views::kColourNone, 320, 2};
        t.styleRef = views::StyleRef{};
        made = views::ObjCreateFromTemplate(l, &t, views::kCreateUnregistered,
                                            views::PartRef{views::kPartPanel, l->root}) != 0;
    }
    const views::LRect body = l->root->rect;
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(h);
    if (!made) return kLayout;
    if (docio::SaveDocument(doc, nullptr, nullptr) != 0) return kSave;
    PrintPixels("body", body);
    PrintPixels("red", red);
    docio::DocDiscard(doc);
    return 0;
}

int Show(const char* path) {
    DocumentRecord* doc = Read(path);
    if (!doc || !views::DocLayoutCount(doc)) return kLoad;
    if (const styles::AStyleArray* own = styles::StyleGetArray(1, doc, false))
        for (const auto& s : own->entries)
            if (s) std::printf("style %s 0x%06X\n", s->name.c_str(), s->objectStyle.fill);
    HGLOBAL h = views::DocLayoutAt(doc, 0);
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(h));
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        views::ObjSlot& s = l->current.objects[i];
        if (views::ObjSend(&s, views::OM_GETTYPE) != views::kObjRect) continue;
        std::printf("rect %d %d %d %d 0x%08X 0x%06X\n", s.rect.left / kPixel, s.rect.top / kPixel,
                    s.rect.right / kPixel, s.rect.bottom / kPixel, views::StyleRefWord(s.styleRef),
                    s.style.fillColour);
    }
    GlobalUnlock(h);
    docio::DocDiscard(doc);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "show") != 0)) {
        std::fprintf(stderr, "usage: style_form_document add DOC | show DOC\n");
        return kUsage;
    }
    if (!views::testing::StartHeadlessFormTool({views::InstallShapeObjects, objects::InstallObjects, styles::InstallStyleSection})) return kResources;
    return std::strcmp(argv[1], "add") == 0 ? Add(argv[2]) : Show(argv[2]);
}
