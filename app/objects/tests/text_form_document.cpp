// objects_text_form_document add DOC TEXT: reads the document DOC, gives it
// the default form over its fields (its first view) with a text object
// below them holding TEXT (field references by name, "<<ORDNO>>", stored
// as references) as a formatted text whose first word is bold, saves it,
// and prints the
// object's place in pixels at 100 % ("text LEFT TOP RIGHT BOTTOM").
// objects_text_form_document show DOC: prints the first text object of the
// first view: "stream" when its block holds a current stream (else
// "plain"), then its text on the next line.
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
#include "pane/view_section.h"
#include "platform/display.h"
#include "platform/win_memory.h"
#include "platform/win_print.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_resources.h"
#include "shapes/install.h"
#include "shapes/object_common.h"
#include "text_document.h"
#include "text_object_ops.h"
#include "text_stream.h"
#include "text_stream_codec.h"
#include "text_tokens.h"
#include "view_context.h"
#include "view_list.h"

namespace {

enum Failure { kUsage = 2, kResources, kLoad, kLayout, kSave, kNoText };

constexpr int32_t kPixel = 15 * 16;   // layout units of one pixel at 96 dpi

DocumentRecord* Read(const char* path) {
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path);
    if (docio::DocPrepareOpenRequest(path, false, &request) != 0) return nullptr;
    DocumentRecord* doc = nullptr;
    if (!docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, nullptr, nullptr, &doc, nullptr)) return nullptr;
    return doc;
}

// The text block: a current stream of `text`, its first word bold.
void* FormattedBlock(const std::string& text) {
    const size_t space = std::min(text.find(' '), text.size());
    rtext::TextDocument document;
    rtext::CharFormat bold;
    bold.attributes = rtext::kBold;
    document.AddRun(bold, text.substr(0, space));
    if (space < text.size()) document.AddRun(rtext::CharFormat{}, text.substr(space));
    const std::vector<uint8_t> stream = rtext::WriteStream(document);
    const uint16_t flags = objects::kTextFlagStream | objects::kTextFlagManyFormats |
                           (text.find("<<") != std::string::npos ? objects::kTextFlagAnyRefs | objects::kTextFlagFieldRefs
                                                                 : 0);
    auto* b = static_cast<uint8_t*>(views::TypeDataAlloc(objects::kTextBlockHeadSize + stream.size()));
    if (!b) return nullptr;
    b[0] = 1;
    b[2] = static_cast<uint8_t>(flags);
    std::memcpy(b + objects::kTextBlockHeadSize, stream.data(), stream.size());
    return b;
}

int Add(const char* path, const std::string& text) {
    DocumentRecord* doc = Read(path);
    if (!doc) return kLoad;
    HGLOBAL h = views::ViewCreateLayoutFromFields(doc, views::kKindForm, nullptr, doc->name);
    if (!h) return kLayout;
    docsupport::DocFreeViewList(doc);
    docsupport::DocAddLayout(doc, h);
    doc->currentViewNumber = 1;
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(h));
    views::LRect below{kPixel * 8, 0, 0, 0};
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        below.left = std::min(below.left, l->current.objects[i].rect.left);
        below.top = std::max(below.top, l->current.objects[i].rect.bottom + kPixel * 16);
    }
    // Inside the form's body, which grows to hold the object.
    if (l->root) below.left = std::max(below.left, l->root->rect.left + kPixel * 4);
    below.right = below.left + kPixel * 320;
    below.bottom = below.top + kPixel * 24;
    if (l->root) l->root->rect.bottom = std::max(l->root->rect.bottom, below.bottom + kPixel * 8);
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    views::ObjCreateParams params;
    params.rect = below;
    params.text = "";
    views::ObjSlot t;
    views::ObjInitSlot(&t);
    views::ObjGetProc(views::kObjText, &t);
    bool made = views::ObjSend(&t, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params)) == 1;
    objects::DocumentTextFields fields(doc, nullptr, 1);
    objects::FieldRefTable refs;
    std::string stored;
    objects::TextRewriteTokens(text, objects::kRewriteDisplayToStored, &fields, &refs, 0, &stored);
    if (made) {
        views::TypeDataFree(t.typeData);
        t.typeData = FormattedBlock(stored);
        // Black text on white, without a frame or a shadow.
        t.style = views::ObjStyleBlock{views::kColourNone, 0xFFFFFF, 0x000000, views::kColourNone, 0, 0};
        made = t.typeData && views::ObjCreateFromTemplate(l, &t, views::kCreateUnregistered,
                                                          views::PartRef{views::kPartPanel, l->root}) != 0;
    }
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(h);
    if (!made) return kLayout;
    if (docio::SaveDocument(doc, nullptr, nullptr) != 0) return kSave;
    std::printf("text %d %d %d %d\n", below.left / kPixel, below.top / kPixel, below.right / kPixel,
                below.bottom / kPixel);
    docio::DocDiscard(doc);
    return 0;
}

int Show(const char* path) {
    DocumentRecord* doc = Read(path);
    if (!doc || !views::DocLayoutCount(doc)) return kLoad;
    HGLOBAL h = views::DocLayoutAt(doc, 0);
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(h));
    int result = kNoText;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const views::ObjSlot& s = l->current.objects[i];
        if (views::ObjSend(const_cast<views::ObjSlot*>(&s), views::OM_GETTYPE) != views::kObjText) continue;
        const auto* b = static_cast<const uint8_t*>(s.typeData);
        const size_t size = views::TypeDataSize(s.typeData);
        const bool stream = size > objects::kTextBlockHeadSize + 2 && (b[2] & objects::kTextFlagStream) &&
                            (b[16] | (b[17] << 8)) == rtext::kStreamVersion;
        std::printf("%s\n%s\n", stream ? "stream" : "plain", objects::TextBlockText(s.typeData).c_str());
        result = 0;
        break;
    }
    GlobalUnlock(h);
    docio::DocDiscard(doc);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const bool add = argc == 4 && std::strcmp(argv[1], "add") == 0;
    if (!add && !(argc == 3 && std::strcmp(argv[1], "show") == 0)) {
        std::fprintf(stderr, "usage: objects_text_form_document add DOC TEXT | show DOC\n");
        return kUsage;
    }
    if (!views::testing::StartHeadlessFormTool({views::InstallShapeObjects, objects::InstallObjects})) return kResources;
    return add ? Add(argv[2], argv[3]) : Show(argv[2]);
}
