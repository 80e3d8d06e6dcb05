// Found records of a record source handed on as a find's result: only
// counted, written in arrival order, or sorted by the request's sort list.
#pragma once

#include "core/engine_internal.h"
#include "find/find_scan.h"
#include "qengine_sort.h"
#include "vlmrexpr.h"

namespace qengine::find {

// Source offers NextFound(const void**) (0 while records come, >0 at the
// end, <0 on failure), a SortFetchFn Fetch and found().
template <class Source>
int DeliverFound(const ScanRequest& request, Source& source) {
    if (!request.sortHandle) {
        const void* entry = nullptr;
        int r = 0;
        while ((r = source.NextFound(&entry)) == 0) {
        }
        return r > 0 ? 0 : r;
    }
    if (!request.sortList) return NoSort(Source::Fetch, &source, 0, 0, request.entrySize, request.sortHandle);
    const int r = Sort(Source::Fetch, &source, 0, exprSizeS(request.sortList), request.entrySize, request.sortHandle,
                       request.sortList);
    if (r == 0 && Engine().host.progressSetPhase) Engine().host.progressSetPhase(source.found() / 100, 2);
    return r;
}

}  // namespace qengine::find
