// Visiting every open view window of a document with that view current.
#pragma once

#include <functional>

struct DocumentRecord;

namespace schemaops {

// Makes every view window of `doc` current in turn (the document's windows
// among the frame's document windows, front to back) and calls `visit`,
// with the window's redrawing deferred during the call unless it already
// was; afterwards the view that was current is current again. The number of
// windows visited.
int DocForEachView(DocumentRecord* doc, const std::function<void()>& visit);

}  // namespace schemaops
