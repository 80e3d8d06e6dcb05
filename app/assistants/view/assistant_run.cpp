#include "assistant_run.h"

#include <map>

#include "platform/win_dialogs.h"

namespace asst {

namespace {

struct KindEntry {
    AssistantMaker maker;
    AssistantDialogRunner runDialog;
};

std::map<int, KindEntry>& Kinds() {
    static std::map<int, KindEntry> kinds;
    return kinds;
}

constexpr int kModeDesign = 1;
constexpr int kModeData = 2;
constexpr int kModeFind = 4;
constexpr int kModePreview = 0x40;
constexpr int kRememberedModeMask = kModeDesign | kModeData | kModeFind | kModePreview;

// False when no view was built: the table question asked while building
// was cancelled, or the layout could not be made. The view then keeps the
// mode it had.
bool BuildAndShow(AAssistant& assistant, int kind, AssistantRunHost& host) {
    host.BeginWait();
    if (host.ModeWord() & kModeFind) host.LeaveFindMode();
    const int modeBefore = host.ModeWord();
    int remembered = modeBefore & kRememberedModeMask;
    bool optionBefore = host.OptionBit();
    host.LeaveRecord();
    bool letter = kind == kKindFormLetter;
    if (!letter) {
        host.SetModeWord((host.ModeWord() & ~(kModeData | kModePreview)) | kModeDesign);
        host.SetOptionBit(true);
        host.ZoomToActualSize();
    }
    HGLOBAL built = assistant.BuildView();
    // A letter that was not built is no success either, though its view
    // never left its mode.
    if (!built || assistant.TableDialogCancelled()) {
        if (!letter) {
            host.SetModeWord(modeBefore);
            host.SetOptionBit(optionBefore);
        }
        host.EndWait();
        return false;
    }
    if (!letter) {
        host.ActivateLayout(assistant.LayoutHandle());
        ModeAfterBuild after = AsstModeAfterBuild(kind, remembered, optionBefore, host.DesignAfterReportFromData());
        host.SetOptionBit(after.keepOptionBit);
        host.SwitchMode(after.mode);
        host.RebuildPanes();
    }
    host.MarkLayoutAndDocumentChanged();
    host.EndWait();
    return true;
}

}  // namespace

void RegisterViewAssistant(int kind, AssistantMaker maker, AssistantDialogRunner runDialog) {
    if (!maker || !runDialog) {
        Kinds().erase(kind);
        return;
    }
    Kinds()[kind] = KindEntry{maker, runDialog};
}

bool ViewAssistantRegistered(int kind) { return Kinds().count(kind) != 0; }

int AsstRunForViewKind(DocumentRecord* doc, int kind, AssistantRunHost& host) {
    auto found = Kinds().find(kind);
    if (found == Kinds().end()) return 0;
    std::unique_ptr<AAssistant> assistant = found->second.maker(doc);
    if (!assistant) return 0;
    assistant->SetTableChoice(kNoTableChoice);
    int result = found->second.runDialog(*assistant, doc, host.OwnerWindow());
    // A cancelled table question inside the steps cancels the run as well.
    bool ok = result == IDOK && !assistant->TableDialogCancelled();
    if (ok) ok = BuildAndShow(*assistant, kind, host);
    if (!ok) host.MarkCancelled();
    return ok ? 1 : 0;
}

}  // namespace asst
