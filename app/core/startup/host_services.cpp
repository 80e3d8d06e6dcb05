/*
 * Answers the engine's calls back into the program. FillInstalledHostServices decides which slots
 * get a function at the moment the table is filled; the small forwarders then look up the
 * subsystem through Neighbour() at each call. EngineAskRetryLocked does more: it quiets the
 * current view, asks the user and puts the view's drawing back.
 */
#include "host_services.h"

#include "message_box.h"
#include "neighbours.h"
#include "view_context.h"

namespace app {

namespace {

constexpr int kMsgTableLocked = -9981;
constexpr UINT kRetryCancelQuestion = 0x125;  // Retry/Cancel, question icon, Cancel default
constexpr int kStatusLocked = -3;               // what the driver answered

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
    // Taken once, since messages can run while the box is open and the view put right afterwards
    // must be the one changed before.
    HWND view = CurrentView().window;
    // Records that this call turned redrawing off. If it was already deferred, turning it on here
    // would end someone else's deferral early.
    bool suspended = false;
    if (view) {
        if (!views.ViewRedrawDeferred(view)) {
            views.ViewSetRedraw(view, false);
            suspended = true;
        }
        views.ViewSetProgressStop(view, false);
    }
    // The message also reports lock failures (table name, status), so the
    // question names the status that raised it.
    const int answer = ShowMessageId(kMsgTableLocked, kRetryCancelQuestion,
                                     {MsgArg(tableName ? tableName : ""), MsgArg(kStatusLocked)});
    const bool retry = answer == IDRETRY;
    if (view) {
        if (!retry) views.ViewSetProgressStop(view, true);
        if (suspended) views.ViewSetRedraw(view, true);
    }
    return retry ? 1 : 0;
}

void FillInstalledHostServices(HostCallbackTable& table) {
    // Slots are written but not cleared, so the caller passes a zeroed table, as
    // BuildHostCallbacks does.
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
