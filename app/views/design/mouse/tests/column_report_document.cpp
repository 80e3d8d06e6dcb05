// column_report_document DOC: gives the document DOC (written over a table)
// one view, a report of two columns: its first two fields side by side in
// the body with their headings in the page header, the body panel marked
// columnar. Saves it and prints each column's heading and field in pixels
// at 100 % ("heading L T R B", "field L T R B"). Tests drive the program
// over such documents. Exit code 0, or the step that failed.
#include <cstdio>
#include <vector>

#include "app_state.h"
#include "document_io.h"
#include "document_records.h"
#include "design/columns.h"
#include "field_info.h"
#include "fields/layout_from_fields.h"
#include "fields/tests/headless_form_tool.h"
#include "layout/layouts.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "shapes/install.h"
#include "view_context.h"
#include "view_list.h"

namespace {

enum Failure { kUsage = 2, kResources, kLoad, kLayout, kSave };

constexpr int32_t kPixel = 15 * 16;   // layout units of one pixel at 96 dpi

DocumentRecord* Read(const char* path) {
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path);
    if (docio::DocPrepareOpenRequest(path, false, &request) != 0) return nullptr;
    DocumentRecord* doc = nullptr;
    if (!docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &doc, nullptr)) return nullptr;
    return doc;
}

int Write(const char* path) {
    DocumentRecord* doc = Read(path);
    if (!doc) return kLoad;
    std::vector<uint32_t> fields;
    schema::FieldInfo info{};
    for (int start = 1; fields.size() < 2 && schema::FldNextForLayout(doc, start, &info); start = 0)
        fields.push_back(info.id);
    HGLOBAL h = views::LayoutCreate(doc, views::kKindReport, nullptr);
    if (!h || fields.size() != 2) return kLayout;
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(h));
    if (!l->root) return kLayout;
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    views::PlaceOptions columns;
    columns.vertical = false;
    columns.columnar = true;
    const int placed = views::LayoutPlaceFields(l, fields, columns);
    l->root->kind |= views::kPanelKindColumnar;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const views::ObjSlot& s = l->current.objects[i];
        const views::LRect r = views::ObjGetDrawRect(&s);
        std::printf("%s %d %d %d %d\n", s.part.code == views::kPartAreaHeader ? "heading" : "field", r.left / kPixel,
                    r.top / kPixel, r.right / kPixel, r.bottom / kPixel);
    }
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(h);
    if (placed != 2) return kLayout;
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, h);
    doc->currentViewNumber = 1;
    if (docio::SaveDocument(doc, nullptr, nullptr) != 0) return kSave;
    docio::DocDiscard(doc);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: column_report_document DOC\n");
        return kUsage;
    }
    if (!views::testing::StartHeadlessFormTool({views::InstallShapeObjects})) return kResources;
    return Write(argv[1]);
}
