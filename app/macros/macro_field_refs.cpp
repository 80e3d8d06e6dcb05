/*
 * Finds field references in step texts and replaces them with display names, record values or
 * remapped ids. A text is scanned once into a list of positions and ids, and the conversion then
 * copies the stretches between them into a new string, so the positions stay valid although
 * replacements differ in length. Values are given only while the current view is not in design
 * mode, and the first reference without one switches the rest to names.
 */
#include "macro_field_refs.h"

#include <cstdlib>
#include <vector>

#include "field_text_objects.h"
#include "layout/view_instance.h"
#include "macro_remap.h"
#include "model/view_records.h"
#include "names.h"
#include "pending_services.h"
#include "rec_navigation.h"
#include "view_context.h"

namespace macros {
namespace {

constexpr uint32_t kNewRecordField = 32766;
constexpr int kValueRoom = 343;
constexpr uint32_t kQualifiedDisplayName = 9;

// Id 0 and ids from 0xFFFFFFFD upward are refused before the lookup; 32766 passes without one.
bool ValidId(const DocumentRecord* doc, uint32_t id) {
    return id != 0 && id < 0xFFFFFFFDu && (id == kNewRecordField || app::FldGetById(doc, id) != nullptr);
}

std::string DisplayName(DocumentRecord* doc, uint32_t id) {
    char name[300] = {};
    if (!doc || !schema::FldGetDisplayName(doc, id, name, sizeof name, kQualifiedDisplayName)) return {};
    return name;
}

bool BrowsingView() {
    const auto* v = static_cast<const views::ViewInstance*>(app::CurrentView().view);
    return v && app::CurrentView().document && !(v->mode & views::kViewModeDesign);
}

// The value of a field for the record of the key (none: id 32766 on a new
// position at the first record of the current layout). False when there is
// no value to give.
bool ValueText(DocumentRecord* doc, uint32_t id, const app::RecPosBuffer* key, std::string* out) {
    char value[kValueRoom] = {};
    if (key) {
        rows::FldGetValueText(value, kValueRoom, id, 0, const_cast<app::RecPosBuffer*>(key));
        *out = value;
        return true;
    }
    if (id != kNewRecordField) return false;
    // This position serves a single read and has to be freed before returning. When none can be
    // allocated, the reference counts as having no value.
    app::RecPosBuffer* first = app::RecPosAllocFor(doc, 0);
    if (!first) return false;
    app::RecMoveFirstForPanel(first, 0);
    rows::FldGetValueText(value, kValueRoom, id, 0, first);
    app::RecPosFree(first);
    *out = value;
    return true;
}

}  // namespace

std::vector<FieldRef> MacFindFieldRefs(const std::string& text) {
    std::vector<FieldRef> refs;
    size_t at = 0;
    while ((at = text.find("<<", at)) != std::string::npos) {
        const size_t close = text.find(">>", at + 2);
        // An opening mark that is never closed ends the scan and stays in the text as plain
        // characters.
        if (close == std::string::npos) break;
        FieldRef r;
        r.start = at;
        r.end = close + 2;
        const std::string inside = text.substr(at + 2, close - at - 2);
        char* stop = nullptr;
        const unsigned long id = inside.empty() ? 0 : std::strtoul(inside.c_str(), &stop, 16);
        // The digit check is needed besides the end check, because strtoul also takes leading
        // blanks, a sign or a 0x prefix. So <<1A>> gives id 26, while << 1A>> and <<0x1A>> keep id
        // 0.
        if (stop && *stop == '\0' && inside.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            r.fieldId = static_cast<uint32_t>(id);
        refs.push_back(r);
        at = r.end;
    }
    return refs;
}

bool MacFieldRefsResolve(const DocumentRecord* doc, const std::string& text) {
    for (const FieldRef& r : MacFindFieldRefs(text))
        if (!ValidId(doc, r.fieldId)) return false;
    return true;
}

int MacConvertFieldRefs(DocumentRecord* doc, std::string* text, const app::RecPosBuffer* key, int mode) {
    // The positions in refs index the unchanged *text, which is why it is replaced only after the
    // loop.
    const std::vector<FieldRef> refs = MacFindFieldRefs(*text);
    if (refs.empty()) return 0;
    if (mode == kRefsRemapped) {
        MacRemapTextFieldRefs(text, doc);
        return static_cast<int>(refs.size());
    }
    std::string out;
    size_t copied = 0;
    int result = 0;
    bool failed = false;
    for (const FieldRef& r : refs) {
        out.append(*text, copied, r.start - copied);
        copied = r.end;
        std::string replacement;
        const bool asValue = mode == kRefsToValues && !failed;
        if (asValue && ValidId(doc, r.fieldId) && BrowsingView() && ValueText(doc, r.fieldId, key, &replacement)) {
            ++result;
        } else if (asValue) {
            // The reference stays as the field's name; the ones after it too.
            failed = true;
            replacement = DisplayName(doc, r.fieldId);
            result = -1;
        } else {
            replacement = DisplayName(doc, r.fieldId);
            // Once a reference has failed, the -1 must survive the names written after it.
            result = result < 0 ? result : result + 1;
        }
        out += replacement;
    }
    out.append(*text, copied, std::string::npos);
    *text = std::move(out);
    return result;
}

}  // namespace macros
