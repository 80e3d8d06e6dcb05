// The title of a document window: the file name of the document and the
// name of the view it shows.
#pragma once

#include <cstdint>
#include <string>

struct DocumentRecord;

namespace app {

// The document option that keeps the view's name out of the title.
inline constexpr uint16_t kDocOptionNoFileName = 0x1000;

// The file-name part of the document's path, then ":" and the view's name
// when there is one, unless the document's option bit 0x1000 hides it.
std::string ViewWindowTitle(const DocumentRecord* doc, const char* viewName);

}  // namespace app
