// objects_design_form_document DOC JPEG: reads the document DOC, gives it
// the default form over its fields (its first view) and adds below the
// fields a red rectangle, a blue dashed line, a button, a group of a green
// and a yellow rectangle, and a picture object made from the file JPEG and
// sized 160 x 120 pixels; saves it and prints each object's place in pixels
// at 100 %, one a line ("NAME LEFT TOP RIGHT BOTTOM"): field (the form's
// first field), rect, line, button, group, member1, member2, picture.
// Tests drive the program over such documents. Exit code 0, or the step
// that failed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "document_io.h"
#include "document_records.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "fields/tests/headless_form_tool.h"
#include "layout/layouts.h"
#include "layout/views_services.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "objects_install.h"
#include "pane/fonts.h"
#include "pane/layout_services.h"
#include "pane/view_section.h"
#include "picture_object.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_memory.h"
#include "platform/win_print.h"
#include "platform/win_resources.h"
#include "shapes/install.h"
#include "view_context.h"
#include "view_list.h"

namespace {

enum Failure { kUsage = 2, kResources, kLoad, kLayout, kObject, kSave };

constexpr int32_t kPixel = 15 * 16;   // layout units of one pixel at 96 dpi
constexpr uint32_t kDashed = 3;       // line kind drawn with a dashed pen

// Colours as the style block keeps them (0x00BBGGRR).
constexpr uint32_t kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00C000, kYellow = 0x00FFFF;

DocumentRecord* Read(const char* path) {
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path);
    if (docio::DocPrepareOpenRequest(path, false, &request) != 0) return nullptr;
    DocumentRecord* doc = nullptr;
    if (!docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &doc, nullptr)) return nullptr;
    return doc;
}

views::LRect Pixels(int32_t left, int32_t top, int32_t width, int32_t height) {
    return views::LRect{left * kPixel, top * kPixel, (left + width) * kPixel, (top + height) * kPixel};
}

void Print(const char* name, const views::LRect& r) {
    std::printf("%s %d %d %d %d\n", name, r.left / kPixel, r.top / kPixel, r.right / kPixel, r.bottom / kPixel);
}

class FormBuilder {
public:
    explicit FormBuilder(views::LayoutRecord* layout) : layout_(layout) {}

    // A new object of `type` over `r` through its own creation message.
    uint16_t Add(uint16_t type, const views::LRect& r, const views::ObjStyleBlock& style, const char* text = nullptr,
                 const views::ObjFontPart* font = nullptr) {
        views::ObjSlot t;
        views::ObjInitSlot(&t);
        views::ObjGetProc(type, &t);
        views::ObjCreateParams params;
        params.rect = r;
        params.text = text;
        if (views::ObjSend(&t, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params)) != 1) return 0;
        t.rect = r;
        t.style = style;
        if (font) t.font = *font;
        return Place(&t);
    }
    uint16_t AddPicture(const char* file, const views::LRect& r) {
        views::ObjSlot t;
        views::ObjInitSlot(&t);
        views::ObjGetProc(views::kObjPicture, &t);
        objects::PictureFileRequest request{file};
        if (views::ObjSend(&t, objects::kObjMsgFromFile, 0, reinterpret_cast<LPARAM>(&request)) != 1) return 0;
        t.rect = r;
        return Place(&t);
    }
    // A group over the objects `members`, selected alone.
    uint16_t Group(std::initializer_list<uint16_t> members, const views::LRect& r) {
        auto& page = layout_->current;
        for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) page.objects[i].selected = 0;
        for (uint16_t m : members) page.objects[m].selected = 1;
        views::ObjSlot g;
        views::ObjInitSlot(&g);
        views::ObjGetProc(views::kObjGroup, &g);
        views::ObjCreateParams params;
        params.rect = r;
        if (views::ObjSend(&g, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params)) != 1) return 0;
        const uint16_t made = Place(&g);
        for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) page.objects[i].selected = 0;
        return made;
    }

private:
    uint16_t Place(views::ObjSlot* t) {
        return views::ObjCreateFromTemplate(layout_, t, views::kCreateUnregistered,
                                            views::PartRef{views::kPartPanel, layout_->root});
    }
    views::LayoutRecord* layout_;
};

int Add(const char* path, const char* picture) {
    DocumentRecord* doc = Read(path);
    if (!doc) return kLoad;
    HGLOBAL h = views::ViewCreateLayoutFromFields(doc, views::kKindForm, nullptr, doc->name);
    if (!h) return kLayout;
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, h);
    doc->currentViewNumber = 1;
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(h));
    // Below the fields, inside the form's body (which grows to hold them).
    int32_t left = 8, top = 0;
    views::LRect field{};
    // The button in the program's default object font, as its tool makes it.
    const views::ObjFontPart font = views::ObjStyleFromPreferences().font;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const views::ObjSlot& s = l->current.objects[i];
        left = std::min(left, s.rect.left / kPixel);
        top = std::max(top, s.rect.bottom / kPixel + 16);
        if (!field.right && views::ObjSend(&l->current.objects[i], views::OM_GETTYPE) == views::kObjField) field = s.rect;
    }
    if (l->root) left = std::max(left, l->root->rect.left / kPixel + 4);
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;

    const views::LRect rect = Pixels(left, top, 80, 40), line = Pixels(left + 100, top + 20, 140, 0),
                       shown = Pixels(left + 260, top, 160, 120), button = Pixels(left, top + 60, 120, 30),
                       member1 = Pixels(left + 140, top + 60, 40, 40), member2 = Pixels(left + 190, top + 60, 40, 40),
                       group = Pixels(left + 140, top + 60, 90, 40);
    if (l->root) l->root->rect.bottom = std::max(l->root->rect.bottom, shown.bottom + kPixel * 8);
    using views::kColourNone;
    FormBuilder form(l);
    const uint16_t m1 = form.Add(views::kObjRect, member1, {kBlack, kGreen, kBlack, kColourNone, 0, 0});
    const uint16_t m2 = form.Add(views::kObjRect, member2, {kBlack, kYellow, kBlack, kColourNone, 0, 0});
    const bool made = form.Add(views::kObjRect, rect, {kBlack, kRed, kBlack, kColourNone, 0, 0}) &&
                      form.Add(views::kObjLine, line, {kBlue, kColourNone, kBlack, kColourNone, 0, kDashed}) &&
                      form.Add(views::kObjButton, button, {kBlack, 0xC0C0C0, kBlack, kColourNone, 0, 0}, "Go",
                               &font) &&
                      m1 && m2 && form.Group({m1, m2}, group) && form.AddPicture(picture, shown);
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(h);
    if (!made) return kObject;
    if (docio::SaveDocument(doc, nullptr, nullptr) != 0) return kSave;
    Print("field", field);
    Print("rect", rect);
    Print("line", line);
    Print("button", button);
    Print("group", group);
    Print("member1", member1);
    Print("member2", member2);
    Print("picture", shown);
    docio::DocDiscard(doc);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: objects_design_form_document DOC JPEG\n");
        return kUsage;
    }
    if (!views::testing::StartHeadlessFormTool({views::InstallShapeObjects, objects::InstallObjects})) return kResources;
    return Add(argv[1], argv[2]);
}
