// Document windows make their tab bar; the idle task lays it out. The idle
// work goes on to the loop services installed before.
#include "child_window.h"
#include "loop_services.h"
#include "platform/win_module.h"
#include "view_tabs.h"

namespace tabbar {

namespace {

class TabBarLoop : public app::ForwardingLoopServices {
public:
    using ForwardingLoopServices::ForwardingLoopServices;
    void RelayoutViewTabBar() override {
        ViewTabsLayout(true);
        next_->RelayoutViewTabBar();
    }
};

}  // namespace

void InstallViewTabs() {
    ViewTabsRegisterClass(::GetModuleHandleA(nullptr));
    app::ChildTabBar().create = ViewTabsCreate;
    static TabBarLoop loop(&app::Loop());
    app::InstallLoopServices(&loop);
}

}  // namespace tabbar
