// objects_picture_form_document DOC: reads the document DOC, gives it the
// default form over its fields (its first view), lets the user draw on its
// picture-plus object (the picture flag "drawing allowed"), saves it and
// prints the places in pixels at 100 %, one a line ("NAME LEFT TOP RIGHT
// BOTTOM"): field (the form's first field object), picture. Tests drive the
// program over such documents. Exit code 0, or the step that failed.
#include <cstdio>

#include "app_state.h"
#include "document_io.h"
#include "document_records.h"
#include "fields/layout_from_fields.h"
#include "fields/tests/headless_form_tool.h"
#include "layout/layouts.h"
#include "layout/views_services.h"
#include "objects/obj_slots.h"
#include "objects_install.h"
#include "picture_object.h"
#include "platform/win_memory.h"
#include "shapes/install.h"
#include "view_context.h"
#include "view_list.h"

namespace {

enum Failure { kUsage = 2, kResources, kLoad, kLayout, kObject, kSave };

constexpr int32_t kPixel = 15 * 16;   // layout units of one pixel at 96 dpi

DocumentRecord* Read(const char* path) {
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path);
    if (docio::DocPrepareOpenRequest(path, false, &request) != 0) return nullptr;
    DocumentRecord* doc = nullptr;
    if (!docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &doc, nullptr)) return nullptr;
    return doc;
}

void Print(const char* name, const views::LRect& r) {
    std::printf("%s %d %d %d %d\n", name, r.left / kPixel, r.top / kPixel, r.right / kPixel, r.bottom / kPixel);
}

int Make(const char* path) {
    DocumentRecord* doc = Read(path);
    if (!doc) return kLoad;
    HGLOBAL h = views::ViewCreateLayoutFromFields(doc, views::kKindForm, nullptr, doc->name);
    if (!h) return kLayout;
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, h);
    doc->currentViewNumber = 1;
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(h));
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    views::LRect field{}, picture{};
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        views::ObjSlot* s = &l->current.objects[i];
        const intptr_t type = views::ObjSend(s, views::OM_GETTYPE);
        if (type == views::kObjField && !field.right) field = s->rect;
        if (type == views::kObjPictPlus && !picture.right) {
            views::ObjSend(s, objects::kObjMsgPictDrawing, views::kOmSet, 1);
            picture = s->rect;
        }
    }
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(h);
    if (!field.right || !picture.right) return kObject;
    if (docio::SaveDocument(doc, nullptr, nullptr) != 0) return kSave;
    Print("field", field);
    Print("picture", picture);
    docio::DocDiscard(doc);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: objects_picture_form_document DOC\n");
        return kUsage;
    }
    if (!views::testing::StartHeadlessFormTool({views::InstallShapeObjects, objects::InstallObjects})) return kResources;
    return Make(argv[1]);
}
