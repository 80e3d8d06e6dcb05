/*
 * Builds a document window's caption; a null document gives an empty title, and an empty view name
 * adds no colon.
 */
#include "window_title.h"

#include "document_records.h"
#include "str_helpers.h"

namespace app {

std::string ViewWindowTitle(const DocumentRecord* doc, const char* viewName) {
    if (!doc) return {};
    std::string title = UtilFileNamePart(doc->name);
    if (viewName && *viewName && !(doc->optionBits & kDocOptionNoFileName)) title += std::string(":") + viewName;
    return title;
}

}  // namespace app
