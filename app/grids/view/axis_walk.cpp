#include "axis_walk.h"

#include <memory>
#include <vector>

#include "grid_view.h"

namespace gridview {
namespace {

const WalkedRows* KeptThisPass(const GridHeaderPane& header) {
    const WalkedRows& walked = header.Walked();
    const uint32_t pass = header.Owner()->PaintPass();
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

bool AxisWalk::AtEnd() const {
    if (kept_ < rows_.size()) return false;
    return own_ ? own_->AtEnd() : true;
}

void AxisWalk::Next() {
    if (kept_ < rows_.size()) {
        ++kept_;
        // Past the kept rows a walk that stopped at the pane's edge goes on
        // through the records.
        if (kept_ == rows_.size() && !complete_) {
            own_ = rows_.back()->Clone();
            own_->Next();
        }
        return;
    }
    if (own_) own_->Next();
}

}  // namespace gridview
