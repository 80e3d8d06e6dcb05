// The status bar joins the application's idle work: created at the first
// idle turn while it is missing, rebuilt when asked. The rest of the idle
// work goes on to the loop services installed before.
#include "status_install.h"

#include "loop_services.h"
#include "status_bar.h"

namespace status {

namespace {

class StatusLoop : public app::ForwardingLoopServices {
public:
    using ForwardingLoopServices::ForwardingLoopServices;
    // A document window came or went, or its view changed: the panes
    // follow the mode of the view now current.
    void RelayoutViewTabBar() override {
        next_->RelayoutViewTabBar();
        status::StatusBarSyncMode();
    }
    // The deferred refresh a command asked for: the panes show the state
    // it left.
    void PropboxSyncSelection() override {
        status::StatusBarRefresh();
        next_->PropboxSyncSelection();
    }
    bool StatusBarMissing() override { return status::StatusBarMissing() != 0; }
    void StatusBarCreate(HWND frame) override { status::StatusBarCreate(frame); }
    void StatusBarRebuild() override {
        status::StatusBarRebuild();
        next_->StatusBarRebuild();
    }
};

}  // namespace

void InstallStatusBar() {
    static StatusLoop loop(&app::Loop());
    app::InstallLoopServices(&loop);
}

}  // namespace status
