#include "host_services.h"

#include "message_box.h"
#include "neighbours.h"
#include "view_context.h"

namespace app {

namespace {

constexpr int kMsgTableLocked = -9981;
constexpr UINT kRetryCancelQuestion = 0x125;  // Retry/Cancel, question icon, Cancel default

int HostCheckTableName(char* name, int ignored, int typeIndex) {
    return Neighbour().files->TblCheckFileName(name, ignored, typeIndex);
}
int HostProgressStep() { return Neighbour().dialogs->DlgProgressStep(); }
int HostProgressSetRange(int32_t ticks) {
    Neighbour().dialogs->DlgProgressSetRange(ticks);
    return 0;
}
int HostProgressSetPhase(int32_t step, int32_t phase) {
    Neighbour().dialogs->DlgProgressSetPhase(step, phase);
    return 0;
}
int HostProgressOpen(int32_t phases) {
    Neighbour().dialogs->DlgProgressOpen(phases);
    return 0;
}
int HostProgressClose() {
    Neighbour().dialogs->DlgProgressClose();
    return 0;
}

}  // namespace

int EngineAskRetryLocked(const char* tableName) {
    ViewsServices& views = *Neighbour().views;
    HWND view = CurrentView().window;
    bool suspended = false;
    if (view) {
        if (!views.ViewRedrawDeferred(view)) {
            views.ViewSetRedraw(view, false);
            suspended = true;
        }
        views.ViewSetProgressStop(view, false);
    }
    const int answer = ShowMessageId(kMsgTableLocked, kRetryCancelQuestion, {MsgArg(tableName ? tableName : "")});
    const bool retry = answer == IDRETRY;
    if (view) {
        if (!retry) views.ViewSetProgressStop(view, true);
        if (suspended) views.ViewSetRedraw(view, true);
    }
    return retry ? 1 : 0;
}

void FillInstalledHostServices(HostCallbackTable& table) {
    table.askRetryLocked = EngineAskRetryLocked;
    if (Neighbour().files->OffersTableNameCheck()) table.checkTableName = HostCheckTableName;
    if (Neighbour().dialogs->OffersProgress()) {
        table.progressStep = HostProgressStep;
        table.progressSetTotal = HostProgressSetRange;
        table.progressSetPhase = HostProgressSetPhase;
        table.progressOpen = HostProgressOpen;
        table.progressClose = HostProgressClose;
    }
}

}  // namespace app
