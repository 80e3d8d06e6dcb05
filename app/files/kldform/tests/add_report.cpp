// files_kldform_add_report DOC FORM [LISTED]: reads the document DOC,
// imports the host report form FORM into it (its report view with break
// bands and summary fields), makes that report the document's first view
// and saves the document. With LISTED, the field of that name gets a
// lookup rule on itself and is shown as a drop-down list in the report,
// offering the values its table holds (on the detail line too when the
// import moved it into a heading). Tests drive
// the program on a real display with the result. Exit code 0, or the step
// that failed.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app_state.h"
#include "document_io.h"
#include "document_records.h"
#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "kld_import.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "locale_settings.h"
#include "message_box.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "objects_install.h"
#include "pane/fonts.h"
#include "pane/view_section.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "schema.h"
#include "shapes/install.h"
#include "validation.h"
#include "view_context.h"
#include "view_list.h"
#include "vlmrexpr.h"

namespace {

enum Failure { kUsage = 2, kResources, kExpressions, kLoad, kImport, kList, kSave };

// The report first; the views the document had after it.
void MakeFirstView(DocumentRecord* doc, HGLOBAL report) {
    std::vector<HGLOBAL> others;
    for (uint32_t i = 0; i < views::DocLayoutCount(doc); ++i)
        if (views::DocLayoutAt(doc, i) != report) others.push_back(views::DocLayoutAt(doc, i));
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, report);
    for (HGLOBAL o : others) docsupport::DocAddLayout(doc, o);
    doc->currentViewNumber = 1;
}

// A field object for `id` on the detail line when the body has none (a
// break value moved into its heading): in the column the field's other
// object stands in, as high as the detail line's other fields.
void PlaceInDetail(views::LayoutRecord* l, uint32_t id) {
    views::LRect column{}, line{};
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const views::ObjSlot& s = l->current.objects[i];
        const views::FldObjData* d = views::FldData(&s);
        if (!d) continue;
        const bool detail = s.part.code == views::kPartPanel && s.part.part == l->root;
        if (d->field == id && detail) return;
        if (d->field == id) column = s.rect;
        else if (detail) line = s.rect;
    }
    if (column.right <= column.left || line.bottom <= line.top) return;
    views::FldCreateParams p;
    p.base.rect = views::LRect{column.left, line.top, column.right, line.bottom};
    p.flags = 0;
    p.field = id;
    views::ObjSlot t;
    views::FldInitTemplate(&t);
    if (!views::ObjSend(&t, views::OM_CREATE, 15, reinterpret_cast<LPARAM>(&p))) return;
    t.rect = p.base.rect;
    if (!views::ObjCreateFromTemplate(l, &t, 0, views::PartRef{views::kPartPanel, l->root}))
        views::ObjSend(&t, views::OM_DESTROY);
}

// The field `name` of the first table offers its own values: a lookup rule
// naming itself, and its objects in the report drop-down lists.
bool MakeDropDown(DocumentRecord* doc, HGLOBAL report, const char* name) {
    TableRecord* t = schema::DocGetTable(doc, 1);
    FieldRecord* field = nullptr;
    uint32_t id = 0;
    for (uint16_t i = 0; t && i < t->fieldCount && !field; ++i)
        if (std::strcmp(t->fields[i].name, name) == 0) field = &t->fields[i], id = MakeFieldId(1, i + 1);
    if (!field) return false;
    schema::ValidationRecord* rule = schema::ValidationNew(doc->segment);
    rule->lookupField = id;
    if (schema::ValidationCheckBounds(t, rule, field) != 0) return false;
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(report));
    PlaceInDetail(l, id);
    int lists = 0;
    for (uint16_t i = 1; i < l->current.capacity; ++i) {
        views::ObjSlot* s = &l->current.objects[i];
        if (!s->proc || views::ObjSend(s, views::OM_GETTYPE) != views::kObjField)
            continue;
        const views::FldObjData* d = views::FldData(s);
        if (!d || d->field != id) continue;
        s->flags = static_cast<uint16_t>((s->flags & ~views::kFldListMask) | views::kFldListDropDown);
        ++lists;
    }
    GlobalUnlock(report);
    return lists > 0;
}

int AddReport(const char* document, const char* form, const char* listed, ExpressionSettingsRecord* settings) {
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", document);
    if (docio::DocPrepareOpenRequest(document, false, &request) != 0) return kLoad;
    DocumentRecord* doc = nullptr;
    if (!docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &doc, nullptr)) return kLoad;
    // The import formats values with the document's display formats, which
    // are read from the current view's document (the program imports into
    // the document it shows).
    app::CurrentView().document = doc;
    views::ViewInstance view{};
    const int imported = kldimport::ImportKldForm(form, doc, settings, &view);
    app::CurrentView().document = nullptr;
    if (imported != 0 || !view.layout) {
        docio::DocDiscard(doc);
        return kImport;
    }
    if (listed && !MakeDropDown(doc, view.layout, listed)) {
        docio::DocDiscard(doc);
        return kList;
    }
    MakeFirstView(doc, view.layout);
    const int saved = docio::SaveDocument(doc, nullptr, nullptr);
    docio::DocDiscard(doc);
    return saved == 0 ? 0 : kSave;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: files_kldform_add_report DOC FORM [LISTED]\n");
        return kUsage;
    }
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    if (!app::App().resources) return kResources;
    // The report is laid out on the page of the printer the tests print
    // on, inside its printable area (as the program lays out a new view on
    // its default printer's).
    app::App().printerDC = CreateICA("WINSPOOL", "PDF file", nullptr, nullptr);
    ExpressionSettingsRecord* settings = nullptr;
    ExpressionCallbackTable* callbacks = nullptr;
    if (ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN") != 0) return kExpressions;
    app::LocaleLoadSettings(settings);
    app::LoadTextKeywords(&app::App().textKeywords);
    views::InstallViewsServices();
    views::InstallViewSectionOwners();
    views::FontBuildFaceTable();
    views::InstallShapeObjects();
    views::InstallFieldObjects();
    objects::InstallObjects();
    const int result = AddReport(argv[1], argv[2], argc == 4 ? argv[3] : nullptr, settings);
    app::LocaleReset();
    ExprExit();
    if (app::App().printerDC) DeleteDC(app::App().printerDC);
    return result;
}
