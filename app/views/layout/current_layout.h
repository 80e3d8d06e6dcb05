// A layout made the current one (the object procedures' layout) for the
// time of a scope, and the previous one restored afterwards.
#pragma once

#include "model/view_records.h"
#include "view_context.h"

namespace views {

class CurrentLayout {
public:
    CurrentLayout(HGLOBAL handle, LayoutRecord* layout) : ctx_(app::CurrentView()), saved_(ctx_) {
        ctx_.layoutHandle = handle;
        ctx_.layout = layout;
    }
    ~CurrentLayout() {
        ctx_.layoutHandle = saved_.layoutHandle;
        ctx_.layout = saved_.layout;
    }
    CurrentLayout(const CurrentLayout&) = delete;
    CurrentLayout& operator=(const CurrentLayout&) = delete;

private:
    app::CurrentViewContext& ctx_;
    app::CurrentViewContext saved_;
};

}  // namespace views
