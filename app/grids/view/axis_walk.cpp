/*
 * Walks a header's rows from the first visible one, using the rows kept in the current paint pass
 * before any others. When they run out, it goes on with its own clone of the last, moved one step,
 * unless the kept list is marked complete.
 */
#include "axis_walk.h"

#include <memory>
#include <vector>

#include "grid_view.h"

namespace gridview {
namespace {

const WalkedRows* KeptThisPass(const GridHeaderPane& header) {
    const WalkedRows& walked = header.Walked();
    const uint32_t pass = header.Owner()->PaintPass();
    // Pass 0 never matches, so nothing kept is used then.
    return pass != 0 && walked.pass == pass ? &walked : nullptr;
}

const std::vector<std::unique_ptr<grid::VPos>>& NoRows() {
    static const std::vector<std::unique_ptr<grid::VPos>> none;
    return none;
}

}  // namespace

AxisWalk::AxisWalk(const GridHeaderPane& header)
    : rows_(KeptThisPass(header) ? KeptThisPass(header)->rows : NoRows()),
      complete_(KeptThisPass(header) && KeptThisPass(header)->complete) {
    if (rows_.empty() && !complete_) own_ = header.FirstVisible()->Clone();
}

void AxisWalk::StepPastKept() {
    if (own_ || complete_ || kept_ < rows_.size() || rows_.empty()) return;
    own_ = rows_.back()->Clone();
    own_->Next();
}

grid::VPos& AxisWalk::At() {
    if (kept_ < rows_.size()) return *rows_[kept_];
    StepPastKept();
    // Past a complete list there is no position to return, so callers check AtEnd first.
    return *own_;
}

bool AxisWalk::AtEnd() {
    if (kept_ < rows_.size()) return false;
    StepPastKept();
    return own_ ? own_->AtEnd() : true;
}

void AxisWalk::Next() {
    if (kept_ < rows_.size()) {
        ++kept_;
        return;
    }
    if (own_) own_->Next();
}

}  // namespace gridview
