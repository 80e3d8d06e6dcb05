/*
 * Serves pages of a value list to a drop-down that scrolls both ways. Forward and Backward build
 * one text request each, and Backward turns the rows round so that both hand back items in list
 * order.
 */
#include "value_list_source.h"

#include <algorithm>
#include <utility>

namespace views {

ListFetch ValueListItemSource::Forward(const char* from, uint32_t n) {
    ListFetch out;
    // Without a list or a wanted count the page stays as ListFetch makes it.
    if (!list_ || n == 0) return out;
    rows::ValueListTextRequest request;
    // An empty start text counts as none, so the page then starts at item 0.
    request.typedText = from && *from ? from : nullptr;
    request.start = request.typedText ? -1 : 0;
    request.wanted = n;
    rows::ValueListText text = rows::ValueListBuildText(list_, request);
    out.items = std::move(text.items);
    out.first = text.first;
    return out;
}

ListFetch ValueListItemSource::Backward(const char* from, uint32_t n) {
    ListFetch out;
    if (!list_ || n == 0) return out;
    rows::ValueListTextRequest request;
    request.typedText = from && *from ? from : nullptr;
    request.backwards = true;
    request.wanted = n;
    rows::ValueListText text = rows::ValueListBuildText(list_, request);
    // Read nearest first; held in the list's order.
    std::reverse(text.items.begin(), text.items.end());
    out.items = std::move(text.items);
    out.first = text.next;
    return out;
}

bool ValueListItemSource::Complete(uint32_t* count) { return rows::ValueListStatus(list_, count); }

}  // namespace views
