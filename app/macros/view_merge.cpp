#include "view_merge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "layout/layout_objects.h"
#include "layout/layouts.h"
#include "macro_model.h"
#include "merge_calc_fields.h"
#include "remap_ids.h"
#include "view_context.h"
#include "model/view_records.h"
#include "neighbours.h"

namespace macros {
namespace {

bool NameTaken(DocumentRecord* doc, const char* name, HGLOBAL except) {
    const uint32_t n = views::DocLayoutCount(doc);
    for (uint32_t i = 0; i < n; ++i) {
        HGLOBAL h = views::DocLayoutAt(doc, i);
        if (h == except) continue;
        const auto* l = static_cast<const views::LayoutRecord*>(GlobalLock(h));
        const bool same = l && strcasecmp(l->name, name) == 0;
        GlobalUnlock(h);
        if (same) return true;
    }
    return false;
}

// The name with " 2", " 3" ... appended (the base cut to leave room) until
// neither document has it.
std::string FreeName(const char* name, DocumentRecord* source, DocumentRecord* target, HGLOBAL self) {
    if (!NameTaken(target, name, nullptr)) return name;
    for (int n = 2;; ++n) {
        const std::string suffix = " " + std::to_string(n);
        std::string candidate(name);
        candidate.resize(std::min(candidate.size(), static_cast<size_t>(views::kLayoutNameSize - 1) - suffix.size()));
        candidate += suffix;
        if (!NameTaken(target, candidate.c_str(), nullptr) && !NameTaken(source, candidate.c_str(), self))
            return candidate;
    }
}

}  // namespace

uint16_t MacroIdOffset(uint16_t macro, int offset) {
    return macro ? static_cast<uint16_t>(macro + offset) : 0;
}

bool ViewMergeOne(HGLOBAL layout, DocumentRecord* source, DocumentRecord* target, int offset, MacNameMap* names) {
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(layout));
    if (!l) return false;
    const std::string old = l->name;
    const std::string fresh = FreeName(l->name, source, target, layout);
    const bool renamed = fresh != old;
    if (renamed) std::snprintf(l->name, sizeof l->name, "%s", fresh.c_str());
    // Written anew by the target's save.
    l->partTreeRecord = 0;
    l->sectionRecord = 0;
    std::memset(l->pageRecordIds, 0, sizeof l->pageRecordIds);
    std::memset(l->pageRecordHeads, 0, sizeof l->pageRecordHeads);
    GlobalUnlock(layout);
    if (offset)
        views::LayoutEachObjectMacros(layout, [offset](uint16_t (&macros)[3]) {
            for (uint16_t& m : macros) m = MacroIdOffset(m, offset);
        });
    if (renamed) {
        if (names) (*names)[old] = fresh;
        if (app::Neighbour().script) app::Neighbour().script->ScrRenameObject(source, old.c_str(), fresh.c_str());
    }
    return renamed;
}

int DocMergeViews(DocumentRecord* source, DocumentRecord* target, MacNameMap* names) {
    if (!source || !target) return 0;
    if (source != target) {
        schemaops::DocAppendCalcTables(source, target);
        schemaops::DocCopyCalcTableArrays(source, target);
        // The views' fields and tables follow the links, with the source the
        // current document as for every renumbering.
        DocumentRecord* current = app::CurrentView().document;
        app::CurrentView().document = source;
        schemaops::DocRemapWithLinks(source, source, schemaops::kPassViews | schemaops::kPassTableIds);
        app::CurrentView().document = current;
    }
    const int offset = MacGetCount(target);
    int renamed = 0;
    const uint32_t n = views::DocLayoutCount(source);
    for (uint32_t i = 0; i < n; ++i)
        if (ViewMergeOne(views::DocLayoutAt(source, i), source, target, offset, names)) ++renamed;
    return renamed;
}

}  // namespace macros
