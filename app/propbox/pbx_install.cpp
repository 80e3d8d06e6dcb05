/*
 * Connects the property panel to the rest of the program through two adapter objects. One answers
 * the core's panel interface by forwarding to the panel's own functions; the other puts the
 * panel's message translation ahead of the current message-loop filter. InstallPropertyPanel
 * registers both once, then sets up the target and the format dialog.
 */
#include "pbx_install.h"

#include "fmt_dialog.h"

#include "loop_services.h"
#include "neighbours.h"
#include "pbx_binding.h"
#include "pbx_button_values.h"
#include "pbx_fonts.h"
#include "pbx_locale_currency.h"
#include "pbx_palette.h"
#include "pbx_target.h"
#include "platform/win_dialogs.h"

namespace pbx {

namespace {

class PanelServices : public app::PropertyPanelServices {
public:
    void PbxTrackSelection(int /*what*/, int force) override { pbx::PbxTrackSelection(force, 0); }
    int PbxFilterMessage(MSG* m) override { return PbxPreTranslateMessage(m); }
    void PbxSetBubbleHelp(bool on) override { PbxSetClientState(on ? 1 : 0); }
    int PbxTargetCommandId() override { return PbxTargetCommandIdFor(PbxGetPanelCode()); }
    int PbxTargetTextCommandId() override { return PbxPanel32501CommandIdFor(PbxGetPanelCode()); }
    HWND PbxGetWindow() override { return Bound().window; }
    int PbxLoadLibrary() override { return pbx::PbxLoadLibrary(); }
    void PbxFillFontList() override { pbx::PbxFillFontList(); }
    void PbxPrepareLocaleData() override { pbx::PbxPrepareLocaleData(); }
    void LocaleFillCountryTexts(void* entry, uint16_t locale, uint16_t /*language*/) override {
        LocaleEntryBuild(locale, static_cast<app::NamedTexts*>(entry));
    }
    void PbxShutdown() override {
        PbxUnloadLibrary();
        PbxFreeControls();
        PbxFreePalette();
    }
    void PbxOpenFromStatusBar() override {
        // Set before either branch, so a refresh and a fresh open both find it.
        Bound().defaultInitialPanel = 1;
        if (Bound().window) PbxRefreshCommand();
        else pbx::PbxOpen();
    }
    void PbxOpen(unsigned firstPanel) override {
        // Zero asks for no particular panel and leaves an already pending one in place.
        if (firstPanel) Bound().pendingPanel = firstPanel;
        pbx::PbxOpen();
    }
    void PbxClose() override { pbx::PbxClose(); }
    // A check group just drawn: its field and buttons come from the values
    // dialog, the field chosen among the tables' fields.
    bool CheckGroupDefine(void* /*layout*/, void* groupSlot) override {
        return PbxDefineButtonValues(static_cast<views::ObjSlot*>(groupSlot), 0, 0) == IDOK;
    }
    void PbxRefresh() override { pbx::PbxRefresh(); }
};

class PanelLoop : public app::ForwardingLoopServices {
public:
    using ForwardingLoopServices::ForwardingLoopServices;
    // The panel gets the message first; a nonzero result ends the chain, so next_ does not see a
    // message the panel has taken.
    bool PropboxKeyFilter(MSG* m) override { return PbxPreTranslateMessage(m) != 0 || next_->PropboxKeyFilter(m); }
};

}  // namespace

void InstallPropertyPanel() {
    static PanelServices services;
    // Static because its address stays registered after this function returns. It wraps the loop
    // services current at the first call.
    static PanelLoop loop(&app::Loop());
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Works on a copy of the current set and replaces one pointer, so the other neighbours stay
    // installed.
    app::Neighbours n = app::Neighbour();
    n.panels = &services;
    app::InstallNeighbours(n);
    app::InstallLoopServices(&loop);
    InstallTarget();
    FmtInstallFormatDialog();
}

}  // namespace pbx
