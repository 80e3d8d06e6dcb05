// The status bar joins the application's idle work: created at the first
// idle turn while it is missing, rebuilt when asked. The rest of the idle
// work goes on to the loop services installed before.
#include "status_install.h"

#include "loop_services.h"
#include "status_bar.h"

namespace status {

namespace {

class StatusLoop : public app::LoopServices {
public:
    explicit StatusLoop(app::LoopServices* next) : next_(next) {}
    bool OleKeyFilter(MSG* m) override { return next_->OleKeyFilter(m); }
    bool PropboxKeyFilter(MSG* m) override { return next_->PropboxKeyFilter(m); }
    bool ScriptEditorFilter(MSG* m) override { return next_->ScriptEditorFilter(m); }
    bool DialogEditorPreFilter(MSG* m) override { return next_->DialogEditorPreFilter(m); }
    bool DialogEditorExists() override { return next_->DialogEditorExists(); }
    bool DialogEditorTranslate(MSG* m) override { return next_->DialogEditorTranslate(m); }
    bool InPlaceObjectActive() override { return next_->InPlaceObjectActive(); }
    bool InPlaceTranslateAccelerator(MSG* m) override { return next_->InPlaceTranslateAccelerator(m); }
    bool MacroRunQueue(MSG* m) override { return next_->MacroRunQueue(m); }
    bool ScriptEngineExists() override { return next_->ScriptEngineExists(); }
    int ScriptEngineState() override { return next_->ScriptEngineState(); }
    void RunScriptEvents() override { next_->RunScriptEvents(); }
    // A document window came or went, or its view changed: the panes
    // follow the mode of the view now current.
    void RelayoutViewTabBar() override {
        next_->RelayoutViewTabBar();
        status::StatusBarSyncMode();
    }
    void PropboxSyncSelection() override { next_->PropboxSyncSelection(); }
    void RestoreLayoutMenu() override { next_->RestoreLayoutMenu(); }
    void IconBarUpdateContext() override { next_->IconBarUpdateContext(); }
    void IconBarRefreshButtons() override { next_->IconBarRefreshButtons(); }
    bool StatusBarMissing() override { return status::StatusBarMissing() != 0; }
    void StatusBarCreate(HWND frame) override { status::StatusBarCreate(frame); }
    void StatusBarRebuild() override {
        status::StatusBarRebuild();
        next_->StatusBarRebuild();
    }
    bool IconBarVisible() override { return next_->IconBarVisible(); }
    void FieldPickerShow() override { next_->FieldPickerShow(); }
    void IconBarTellSecondState() override { next_->IconBarTellSecondState(); }
    void OleContainerUpdates() override { next_->OleContainerUpdates(); }
    void OleNotifyServerItem() override { next_->OleNotifyServerItem(); }
    bool BuildDefaultStyles() override { return next_->BuildDefaultStyles(); }
    bool BuildCountryList() override { return next_->BuildCountryList(); }

private:
    app::LoopServices* next_;
};

}  // namespace

void InstallStatusBar() {
    static StatusLoop loop(&app::Loop());
    app::InstallLoopServices(&loop);
}

}  // namespace status
