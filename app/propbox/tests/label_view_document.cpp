// propbox_label_view_document DOC: reads the document DOC, gives it a
// mailing-label view shown first (3 across, 10 down, labels of 2.625 by
// 1 inch with a gap of 0.125 inch between columns, on a page of exactly
// those labels) and saves it.
// propbox_label_view_document DOC read: prints the geometry the document's
// first mailing-label view holds, as "labels columns <repeat columns> size
// <w> <h> gaps <x> <y>" in layout units.
// propbox_label_view_document DOC form: gives the document its default form
// over its fields as its only view and saves it.
// propbox_label_view_document DOC top: prints the top margin of the
// document's first view, as "top <layout units>".
// propbox_label_view_document DOC band: gives the document a report over
// its fields as its only view, with an empty band above the records that
// breaks on the first field; saves it and prints the band's rectangle and
// the body's, as "band L T R B body L T R B" in layout units.
// propbox_label_view_document DOC breaks: prints the break field of each
// band of the first view's body, as "breaks <field id in hex> ...".
// Tests drive the program over such documents. Exit code 0, or the step
// that failed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document_io.h"
#include "document_records.h"
#include "fields/layout_from_fields.h"
#include "design/parts.h"
#include "field_info.h"
#include "fields/tests/headless_form_tool.h"
#include "layout/layouts.h"
#include "layout/views_services.h"
#include "platform/win_memory.h"
#include "view_list.h"

namespace {

enum Failure { kUsage = 2, kResources, kLoad, kLayout, kSave, kNoLabels };

DocumentRecord* Read(const char* path) {
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path);
    if (docio::DocPrepareOpenRequest(path, false, &request) != 0) return nullptr;
    DocumentRecord* doc = nullptr;
    if (!docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &doc, nullptr)) return nullptr;
    return doc;
}

int Add(DocumentRecord* doc) {
    views::LabelDefinition labels;
    labels.columnsLessOne = 2;
    labels.rows = 10;
    labels.feed = 1;
    labels.unitCode = 4108;
    labels.labelWidth = 2625;
    labels.labelHeight = 1000;
    labels.horizontalGap = 125;
    labels.leftOffset = 250;  // a quarter inch in
    HGLOBAL h = views::LayoutCreate(doc, views::kKindLabels, &labels, true);
    if (!h) return kLayout;
    views::LayoutSetName(h, "Labels");
    // The labels become the document's first view.
    std::vector<HGLOBAL> others;
    for (uint32_t i = 0; i < views::DocLayoutCount(doc); ++i) others.push_back(views::DocLayoutAt(doc, i));
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, h);
    for (HGLOBAL o : others) docsupport::DocAddLayout(doc, o);
    doc->currentViewNumber = 1;
    return docio::SaveDocument(doc, nullptr, nullptr) == 0 ? 0 : kSave;
}

int Print(DocumentRecord* doc) {
    for (uint32_t i = 0; i < views::DocLayoutCount(doc); ++i) {
        HGLOBAL h = views::DocLayoutAt(doc, i);
        const auto* l = static_cast<const views::LayoutRecord*>(GlobalLock(h));
        const bool labels = l && (l->kind & views::kKindLabels);
        if (labels)
            std::printf("labels columns %u size %d %d gaps %d %d paper at %d\n", static_cast<unsigned>(l->repeatColumns),
                        l->labelSize[0], l->labelSize[1], l->labelGaps[0], l->labelGaps[1], l->page.left);
        GlobalUnlock(h);
        if (labels) return 0;
    }
    return kNoLabels;
}

int AddForm(DocumentRecord* doc) {
    HGLOBAL h = views::ViewCreateLayoutFromFields(doc, views::kKindForm, nullptr, doc->name);
    if (!h) return kLayout;
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, h);
    doc->currentViewNumber = 1;
    return docio::SaveDocument(doc, nullptr, nullptr) == 0 ? 0 : kSave;
}

int PrintTop(DocumentRecord* doc) {
    if (views::DocLayoutCount(doc) == 0) return kLayout;
    HGLOBAL h = views::DocLayoutAt(doc, 0);
    const auto* l = static_cast<const views::LayoutRecord*>(GlobalLock(h));
    if (!l) return kLayout;
    std::printf("top %d\n", l->content.top - l->page.top);
    GlobalUnlock(h);
    return 0;
}

std::string RectText(const views::LRect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

int AddReport(DocumentRecord* doc) {
    HGLOBAL h = views::ViewCreateLayoutFromFields(doc, views::kKindReport, nullptr, doc->name);
    if (!h) return kLayout;
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, h);
    doc->currentViewNumber = 1;
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(h));
    schema::FieldInfo info{};
    const uint32_t first = schema::FldNextForLayout(doc, 1, &info) ? info.id : 0;
    views::BandEntry band;
    views::BandInit(&band);
    band.size = 9600;
    band.flags = views::kBandTop | views::kBandBreakField;
    band.breakValue = first;
    views::PartRef ref{views::kPartPanel, l->root};
    const bool inserted = first && views::LayoutInsertBand(l, &ref, &band) != 0;
    views::LayoutRecalcParts(l, views::kViewModeDesign);
    const std::string rects = "band " + RectText(views::LayoutGetPartRefRect(l, ref)) + " body " +
                              RectText(views::LayoutGetPartRefRect(l, views::PartRef{views::kPartPanel, l->root}));
    GlobalUnlock(h);
    if (!inserted) return kLayout;
    if (docio::SaveDocument(doc, nullptr, nullptr) != 0) return kSave;
    std::printf("%s\n", rects.c_str());
    return 0;
}

int PrintBreaks(DocumentRecord* doc) {
    if (views::DocLayoutCount(doc) == 0) return kLayout;
    HGLOBAL h = views::DocLayoutAt(doc, 0);
    const auto* l = static_cast<const views::LayoutRecord*>(GlobalLock(h));
    if (!l || !l->root) return kLayout;
    std::string text = "breaks";
    for (int i = 0; i < l->root->bandCount; ++i) {
        char field[16];
        std::snprintf(field, sizeof field, " %X", l->root->bands[i].breakValue);
        text += field;
    }
    GlobalUnlock(h);
    std::printf("%s\n", text.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool read = argc == 3 && std::strcmp(argv[2], "read") == 0;
    const bool top = argc == 3 && std::strcmp(argv[2], "top") == 0;
    const bool form = argc == 3 && std::strcmp(argv[2], "form") == 0;
    const bool band = argc == 3 && std::strcmp(argv[2], "band") == 0;
    const bool breaks = argc == 3 && std::strcmp(argv[2], "breaks") == 0;
    if (argc != 2 && !read && !top && !form && !band && !breaks) {
        std::fprintf(stderr, "usage: propbox_label_view_document DOC [read | form | top | band | breaks]\n");
        return kUsage;
    }
    if (!views::testing::StartHeadlessFormTool()) return kResources;
    DocumentRecord* doc = Read(argv[1]);
    if (!doc) return kLoad;
    const int result = read     ? Print(doc)
                       : top    ? PrintTop(doc)
                       : form   ? AddForm(doc)
                       : band   ? AddReport(doc)
                       : breaks ? PrintBreaks(doc)
                                : Add(doc);
    docio::DocDiscard(doc);
    return result;
}
