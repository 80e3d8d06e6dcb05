// What each step type does inside the runner's loop: most become a command
// of the main frame; Records, View, Find, Sort, Message, Run, Set, Page,
// Tab and Menu switch steps call the views, records and menus directly
// where the command alone cannot say what happened.
#include <strings.h>

#include <cstring>
#include <string>

#include "app_services.h"
#include "app_state.h"
#include "browse_state.h"
#include "calc_eval.h"
#include "current_record.h"
#include "error_report.h"
#include "find_run.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "field_text_objects.h"
#include "macro_dial.h"
#include "macro_field_refs.h"
#include "macro_files.h"
#include "macro_print_settings.h"
#include "macro_run_state.h"
#include "macro_send_keys.h"
#include "macro_trust.h"
#include "menu_maps.h"
#include "message_box.h"
#include "model/view_records.h"
#include "names.h"
#include "neighbours.h"
#include "pane/view_pane.h"
#include "platform/afx/afxwin.h"
#include "platform/win_user.h"
#include "print_view.h"
#include "progress_dialog.h"
#include "rec_navigation.h"
#include "recalc.h"
#include "record_moves.h"
#include "rows.h"
#include "status_bar.h"
#include "table_transfer.h"
#include "tab_moves.h"
#include "util_misc.h"
#include "view_helpers.h"
#include "view_activate.h"
#include "view_context.h"

namespace macros {
namespace {

// The options bit that has the replication ask first.
constexpr uint16_t kReplicateAsk = 0x4000;

// Messages.
constexpr int kMsgNoView = 32803;
constexpr int kMsgRecordGone = 32809;
constexpr int kMsgSetFailedAsk = 32812;
constexpr int kMsgNoSuchMacro = 32815;
constexpr int kMsgBadSetTarget = 32822;
constexpr int kMsgSetRefused = 32826;
constexpr int kMsgDialRefused = 32827;
constexpr int kMsgFieldRefFailed = 32828;
constexpr int kMsgProcedureFailed = 32831;
constexpr int kMsgNothingFound = 33009;
constexpr int kMsgNotBoolean = 33110;
constexpr int kMsgNoSuchMenu = 33111;
constexpr int kMsgStopRecording = 33043;
constexpr int kMsgImportRefused = 55604;
constexpr int kMsgExportRefused = 55605;

// Commands.
constexpr UINT kCmdClose = 1014, kCmdExit = 1013, kCmdCloseDiscard = 942;
constexpr UINT kCmdEdit = 4202, kCmdZoom = 4326, kCmdPageView = 4349, kCmdBrowse = 4322;
constexpr UINT kCmdFind = 4401, kCmdFindAgain = 4414, kCmdShowAll = 4403, kCmdFindAssistant = 4445;
constexpr UINT kCmdSortDialog = 4408;
constexpr UINT kCmdNext = 4409, kCmdPrevious = 4410, kCmdFirst = 4411, kCmdLast = 4412, kCmdHide = 4407;
constexpr UINT kCmdNew = 4405, kCmdDuplicate = 4416, kCmdDeleteInGrid = 4406;
constexpr UINT kCmdSave = 1003, kCmdSaveAs = 1004, kCmdPrint = 1011;
constexpr UINT kCmdOpenDialog = 1002;

constexpr uint32_t kUnsetField = 0xAAAAAAAAu;
constexpr int kFindCancelled = -999;
constexpr int kFindNoMemory = 32800;
constexpr int kFindFailed = 32769;
constexpr int kFormulaBoolean = 5;
constexpr uint16_t kTabStopEvery = 30;

bool InFindMode() { return View() && (View()->mode & views::kViewModeFind); }
bool InPreview() { return View() && (View()->mode & views::kViewModePreview); }
bool HasRecordState() { return browse::CurrentRow() != nullptr; }

int Show(int id, UINT style, const app::MsgArgs& args) { return app::ShowMessageId(id, style, args); }

// Stops with -1 when the stop check says so; true to go on.
bool CheckStop(MacRunState& run) {
    if (MacStopCheck(run)) return true;
    run.stopDialogOpen = false;
    run.result = kRunStopped;
    return false;
}

// A script procedure number of the document's list.
bool IsProcedure(const MacRunState& run, int n) {
    return n >= kFirstProcedure && n - kFirstProcedure < static_cast<int>(run.array->procedures.size());
}

int RunProcedure(MacRunState& run, int n) { return MacRunInDoc(run.doc, n, run.key.get()); }

// The key becomes a copy of the view's current record position.
void KeyFromView(MacRunState& run) {
    if (const app::RecPosBuffer* row = browse::CurrentRow()) run.key = MacCopyKey(run.doc, row);
}

// The field references of a step text replaced by the key record's values;
// false (message 32828 with the text shown) when one cannot be.
bool ReplaceFieldRefs(MacRunState& run, std::string* text) {
    const std::string original = *text;
    if (MacConvertFieldRefs(run.doc, text, run.key.get(), kRefsToValues) >= 0) return true;
    Show(kMsgFieldRefFailed, MB_OK | MB_ICONEXCLAMATION, {original.c_str()});
    return false;
}

// Commands of the step-command table.
void CommandStep(MacRunState& run, const MacStep& s) {
    UINT id = MacStepCommand(s.type);
    if (!id) return;
    if (id == kCmdClose || id == kCmdExit || id == kCmdCloseDiscard) {
        if (id == kCmdClose && (s.Option1() & 1)) id = kCmdCloseDiscard;
        MacCloseStopDialog(run);
        app::MacroServices* services = app::Neighbour().macros;
        // Closing while recording: Yes keeps what was recorded.
        if (s.type == kStepClose && services->MacRecorderIsRecording() &&
            Show(kMsgStopRecording, MB_YESNO | MB_ICONQUESTION, {}) == IDYES) {
            services->MacRecorderStop();
            app::AppQueueMenuRefresh(0, 0);
        }
        // Posted: the window goes once the run has ended.
        PostMessageA(app::App().mainWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        run.result = kRunClosePosted;
        return;
    }
    if (!CheckStop(run)) return;
    if (id == kCmdEdit) {
        const uint32_t option = s.Option1();
        id = option == 4 ? 4205 : option == 3 ? 4212 : kCmdEdit + option;
    } else if (id == kCmdZoom) {
        static constexpr UINT kZoom[] = {4326, 4327, 4328, 4350, 4352, 4353, 4354, 4355};
        const uint32_t option = s.Option1() < 8 ? s.Option1() : 0;
        if (option != 1 && !InPreview()) {
            MacSendCommand(kCmdPageView, 0);
            MacUpdateKey(run);
        }
        id = kZoom[option];
    }
    MacSendCommand(id);
    if (!CheckStop(run)) return;
    if (id == kCmdPageView || id == kCmdBrowse) MacUpdateKey(run);
}

// Takes the no-records macro of a Find step (-1 none).
void NoRecordsMacro(MacRunState& run, int n) {
    if (n == kNoMacro || n == 0xFFFF) {
        Show(kMsgNothingFound, MB_OK | MB_ICONSTOP, {run.MacroName()});
        run.result = 33008;
    } else if (IsProcedure(run, n)) {
        if (RunProcedure(run, n) == 0) {
            run.result = kRunStopped;
        } else {
            Show(kMsgProcedureFailed, MB_OK | MB_ICONSTOP, {run.MacroName()});
            run.result = kRunNotFound;
        }
    } else if (!MacContinueIn(run, n, false)) {
        Show(kMsgNoSuchMacro, MB_OK | MB_ICONSTOP, {run.MacroName()});
        run.result = kRunNotFound;
    }
}

int16_t NoRecordsOf(const MacStep& s) { return static_cast<int16_t>(s.extra & 0xFFFF); }

// Closing messages end the wait of find mode.
bool IsClosing(const MSG& m) {
    if (m.message == WM_QUIT || m.message == WM_CLOSE || m.message == 1013 || m.message == 1014) return true;
    const UINT id = LOWORD(m.wParam);
    if (m.message == WM_COMMAND && (id == 1013 || id == 1014 || id == 4321)) return true;
    return (m.message == WM_SYSCOMMAND || m.message == WM_COMMAND) && (m.wParam & 0xFFF0) == SC_CLOSE;
}

// Waits while the user types a find or chooses a sort (the view stays in
// find mode). False when the run ends.
bool WaitInFindMode(MacRunState& run) {
    app::Neighbour().script->OleSetBusy(1);
    MSG m{};
    bool closed = false;
    while (View() && InFindMode()) {
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            closed = true;
            m.message = WM_QUIT;
            break;
        }
        if (IsClosing(m)) {
            closed = true;
            break;
        }
        CWinApp* app = AfxGetApp();
        if (app && app->PreTranslateMessage(&m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    app::Neighbour().script->OleSetBusy(0);
    if (!MacQueueReady()) {
        MacSetQueueReady(true);
        run.result = kRunStopped;
        return false;
    }
    if (closed) {
        if (m.message == WM_QUIT) PostQuitMessage(static_cast<int>(m.wParam));
        else PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
        run.result = kRunStopped;
        return false;
    }
    return true;
}

// Find commands 4401, 4414, 4403 and 4445 and the sort dialog 4408.
void CommandWithWait(MacRunState& run, const MacStep& s, UINT id) {
    const bool waits = id != kCmdShowAll;
    if (waits) MacCloseStopDialog(run);
    if (s.type == kStepFind && s.Option1() == 510) MacSetFindResult(0);
    MacSendCommand(id);
    if (waits && !WaitInFindMode(run)) return;
    if (!CheckStop(run)) return;
    if (waits) MacReopenStopDialog(run);
    if (s.type == kStepFind && s.Option1() == 510 && NoRecordsOf(s) != kNoMacro && MacFindResult() == 33008) {
        NoRecordsMacro(run, NoRecordsOf(s));
        return;
    }
    if (run.key) run.keyExists = rows::RecPosRefreshFromSort(run.key.get()) != 0;
    run.recordCommitted = false;
}

// A direct find or sort run and what its answer means for the run.
void DirectFind(MacRunState& run, int find, const ExpressionList* sort, int currentFindFlag, int noRecords) {
    if (!MacCommitForStep(run)) {
        run.result = kRunStopped;
        return;
    }
    const int answer = foundsets::FindRunForView(find, sort, currentFindFlag, nullptr);
    app::ViewPrepareBrowse();
    run.currentFind = false;
    switch (answer) {
    case 0:
        if (run.key) run.keyExists = true;
        run.recordCommitted = false;
        return;
    case 33008: NoRecordsMacro(run, noRecords); return;
    case kFindNoMemory:
        app::FatalMessageBox(3);
        run.result = kFindNoMemory;
        return;
    case kFindCancelled: run.result = kRunStopped; return;
    default: run.result = kFindFailed; return;
    }
}

const MacStep* NextStep(const MacRunState& run) {
    return run.step + 1 < run.macro->steps.size() ? &run.macro->steps[run.step + 1] : nullptr;
}

void FindStep(MacRunState& run, const MacStep& s) {
    const uint16_t option = s.Option1();
    switch (option) {
    case 510: CommandWithWait(run, s, kCmdFind); return;
    case 520: CommandWithWait(run, s, kCmdFindAgain); return;
    case 530: CommandWithWait(run, s, kCmdShowAll); return;
    case 590: CommandWithWait(run, s, kCmdFindAssistant); return;
    case 500:
    case 540: break;
    default: return;
    }
    const int find = option == 500 ? s.Option2() : 0xFFFF;
    const MacStep* next = NextStep(run);
    const bool takesSort = next && next->type == kStepSort && (next->Option1() & 1) && next->list;
    const int flag = option == 540 && !takesSort ? 1 : 0;
    DirectFind(run, find, takesSort ? next->list.get() : nullptr, flag, NoRecordsOf(s));
    // The combined run went through: the Sort step is done with it.
    if (takesSort && run.result == 0 && run.next == run.step + 1) run.next = run.step + 2;
    else if (takesSort && run.result != 0 && run.result != kRunStopped) run.result = 0;
}

void SortStep(MacRunState& run, const MacStep& s) {
    if (!(s.Option1() & 1)) {
        CommandWithWait(run, s, kCmdSortDialog);
        return;
    }
    if (!s.list) return;
    const MacStep* next = NextStep(run);
    int find = 0xFFFF, flag = 0;
    bool skipNext = false;
    if (next && next->type == kStepFind && next->Option1() == 500 && next->Option2()) {
        find = next->Option2();
        skipNext = true;
    } else if (next && next->type == kStepFind && next->Option1() == 540) {
        flag = 1;
        skipNext = true;
    }
    // A Sort step alone that finds nothing has no no-records macro of its
    // own: it tells so and ends the run with 33008.
    DirectFind(run, find, s.list.get(), flag, skipNext ? NoRecordsOf(*next) : kNoMacro);
    if (skipNext && run.result == 0 && run.next == run.step + 1) run.next = run.step + 2;
}

void RecordsStep(MacRunState& run, const MacStep& s) {
    const uint16_t option = s.Option1();
    switch (option) {
    case 510:
    case 520:
        // The view pane answers a command it took with 1 whatever the move
        // did: the record-moved flag tells whether there was a record to go to.
        browse::RecordMovedFlag() = false;
        MacSendCommand(option == 510 ? kCmdNext : kCmdPrevious, 0);
        if (!browse::RecordMovedFlag()) {
            MacEndCurrentMacro(run);
            return;
        }
        break;
    case 530: {
        if (MacViewRefusesChanges() || !run.key) return;
        run.keyExists = rows::RecPosRefreshFromSort(run.key.get()) != 0;
        if (run.keyExists) {
            MacCommitForStep(run);
            browse::ViewShowRecord(run.key.get(), 0);
        } else if (!app::RecIsMainEmpty(run.key.get()) && !run.shownMissingRecord) {
            run.shownMissingRecord = true;
            Show(kMsgRecordGone, MB_OK | MB_ICONEXCLAMATION, {run.MacroName()});
        }
        return;
    }
    case 540:
        browse::ViewGotoRecord(static_cast<int32_t>(s.value));
        break;
    case 550: MacSendCommand(kCmdFirst); break;
    case 560: MacSendCommand(kCmdLast); break;
    case 580: MacSendCommand(kCmdHide); break;
    case 570:
    case 590: {
        views::ViewInstance* v = View();
        const uint16_t inEdit = v ? v->fieldInEdit : 0;
        MacCommitForStep(run);
        if (v && View() == v) v->fieldInEdit = inEdit;
        if (!CheckStop(run)) return;
        MacSendCommand(option == 570 ? kCmdNew : kCmdDuplicate, 0);
        if (!CheckStop(run)) return;
        break;
    }
    default: return;
    }
    MacUpdateKey(run);
}

void ViewStep(MacRunState& run, const MacStep& s) {
    const std::string name = s.valueText.value_or("");
    HGLOBAL layout = name.empty() ? nullptr : views::LayoutFindByName(name.c_str());
    if (!layout) {
        Show(kMsgNoView, MB_OK | MB_ICONSTOP, {name.c_str()});
        run.result = kRunNoView;
        return;
    }
    const uint16_t option = s.Option1();
    if (option == kViewSwitch) {
        const int number = views::LayoutIndexByName(run.doc, name.c_str());
        MacCloseStopDialog(run);
        app::ViewActivate(number + 1, nullptr, true);
        MacReopenStopDialog(run);
    } else if (option == 660 || option == 670) {
        if (auto* l = static_cast<views::LayoutRecord*>(GlobalLock(layout))) {
            if (option == 660) l->kind &= static_cast<uint16_t>(~views::kKindPanelProperty);
            else l->kind |= views::kKindPanelProperty;
            GlobalUnlock(layout);
        }
        app::ViewRefillViewList();
    }
}

// Message steps: a box, and the macro its button names.
void MessageStep(MacRunState& run, const MacStep& s) {
    KeyFromView(run);
    std::string text = s.optionText.value_or("");
    std::string title = s.valueText.value_or("");
    if (!ReplaceFieldRefs(run, &text) || !ReplaceFieldRefs(run, &title)) return;
    if (text.size() > 1000) text.resize(1000);
    MacCloseStopDialog(run);
    run.stopDialogClosedForGood = true;
    HWND frame = app::App().mainWindow;
    if (!s.message) {
        app::DlgMessageBox(frame, text.c_str(), title.c_str(), MB_OK | MB_ICONASTERISK, 0);
        return;
    }
    const MacMessageData& m = *s.message;
    const bool two = !m.button2.empty();
    // A button without a caption keeps the box's own.
    const char* first = m.button1.empty() ? nullptr : m.button1.c_str();
    const INT_PTR answer = app::DlgMessageBoxEx(frame, text.c_str(), title.c_str(), two ? 68 : 64, 0, first,
                                                two ? m.button2.c_str() : nullptr, true);
    const bool firstPressed = two ? answer == IDYES : answer == IDOK;
    const int n = firstPressed ? m.macro1 : m.macro2;
    if (answer != IDCANCEL && run.array->At(n)) {
        run.stopDialogClosedForGood = false;
        run.paintingUnlockedForGood = true;
        MacContinueIn(run, n, true);
        MacReopenStopDialog(run);
        return;
    }
    if (n == kMessageStopMacro) {
        DlgStopFlag() = true;
    } else if (IsProcedure(run, n)) {
        run.stopDialogClosedForGood = false;
        MacReopenStopDialog(run);
        if (RunProcedure(run, n) != 0) {
            Show(kMsgProcedureFailed, MB_OK | MB_ICONSTOP, {run.MacroName()});
            run.result = kRunNotFound;
        }
    }
}

// Runs macro or procedure n as a Run step's action; `comeBack` for 8441 and
// the return bit.
void RunAction(MacRunState& run, int n, bool comeBack) {
    if (IsProcedure(run, n)) {
        if (RunProcedure(run, n) != 0) {
            Show(kMsgProcedureFailed, MB_OK | MB_ICONSTOP, {run.MacroName()});
            run.result = kRunNotFound;
        } else if (!comeBack) {
            run.result = kRunStopped;
        }
        return;
    }
    if (!MacContinueIn(run, n, comeBack)) {
        Show(kMsgNoSuchMacro, MB_OK | MB_ICONSTOP, {run.MacroName()});
        run.result = kRunNotFound;
    }
}

void RunStep(MacRunState& run, const MacStep& s) {
    if (s.Option2() == 0) {
        RunAction(run, static_cast<int16_t>(s.Value1()), (s.Option1() & 1) != 0);
        return;
    }
    if (HasRecordState()) MacUpdateKey(run);
    if (!s.formula || s.formula.get()[kFormulaResultTypeAt] != kFormulaBoolean) {
        Show(kMsgNotBoolean, MB_OK | MB_ICONSTOP, {run.MacroName()});
        run.result = kMsgNotBoolean;
        return;
    }
    int16_t truth = 0;
    uint8_t value[16] = {};
    records::CalcEvalIntoBuffer(s.formula.get(), run.key.get(), value, sizeof value);
    std::memcpy(&truth, value, sizeof truth);
    const uint16_t action = truth ? s.Option2() : s.Option1();
    const int n = static_cast<int16_t>(truth ? s.Value1() : s.Value2());
    if (action == kRunStop) {
        run.result = kRunStopped;
        return;
    }
    if (!ActionRunsMacro(action)) return;
    RunAction(run, n, action == kRunAndReturn);
}

// The field's name for a question, qualified when the document has more
// than one table.
std::string FieldName(DocumentRecord* doc, uint32_t id) {
    char name[300] = {};
    schema::FldGetDisplayName(doc, id, name, sizeof name, doc && doc->tableCount > 1 ? 9 : 1);
    return name;
}

void SetStep(MacRunState& run, const MacStep& s) {
    if (MacViewRefusesChanges()) {
        if (Show(kMsgSetRefused, MB_YESNO | MB_ICONSTOP, {run.MacroName()}) != IDYES) run.result = kMsgSetRefused;
        return;
    }
    const uint32_t field = s.value;
    if (!field || !HasRecordState()) return;
    const uint16_t table = static_cast<uint16_t>(field >> 16);
    if (field == kUnsetField || table == 0x7FFF || table == 0x7FFD) {
        app::ErrorReportRecord report;
        report.messageId = kMsgBadSetTarget;
        report.document = run.doc;
        report.fieldId = field;
        report.msgArg2 = run.MacroName();
        if (app::ReportError(&report) != IDYES) run.result = kRunSetFailed;
        return;
    }
    MacUpdateKey(run);
    if (!run.key) return;
    const uint8_t status = app::RecPosStatus(run.doc, run.key.get(), static_cast<uint16_t>(browse::BrowseMainTable()));
    if (!run.keyExists && status != app::kRowNew && status != app::kRowDuplicated && !app::RecIsMainEmpty(run.key.get())) {
        if (!run.shownMissingRecord) Show(kMsgRecordGone, MB_OK | MB_ICONEXCLAMATION, {run.MacroName()});
        run.shownMissingRecord = true;
        return;
    }
    if (!s.formula) {
        run.result = kRunSetFailed;
        return;
    }
    int changed = 0;
    const int answer = editing::FldSetFromFormula(run.key.get(), field, s.formula.get(), &changed);
    if (answer == 1) {
        run.result = kRunSetFailed;
        return;
    }
    if (answer != 0) {
        const std::string name = FieldName(run.doc, field);
        if (Show(kMsgSetFailedAsk, MB_YESNO | MB_ICONQUESTION, {run.MacroName(), name.c_str()}) != IDYES) {
            run.result = kRunSetFailed;
            return;
        }
    }
    browse::ViewSetCurrentRow(run.key.get(), true);
    if (HWND window = app::CurrentView().window) InvalidateRect(window, nullptr, FALSE);
}

void PageStep(const MacStep& s) {
    const views::ViewInstance* v = View();
    const views::LayoutRecord* l = Layout();
    HWND pane = app::CurrentView().window;
    if (!v || !l || !pane) return;
    const int count = l->pageCount ? l->pageCount : 1, current = v->currentPage;
    int target = current;
    switch (s.Option1()) {
    case 500: target = 1; break;
    case 510: target = count; break;
    case 520: target = current - 1; break;
    case 530: target = current + 1; break;
    case 540: target = static_cast<int>(s.value); break;
    default: return;
    }
    if (target < 1 || target > count || target == current) return;
    views::FormGotoPage(pane, static_cast<uint16_t>(target));
}

void TabStep(MacRunState& run, const MacStep& s) {
    if (InPreview()) return;
    if (browse::ViewRefreshRecord(0, 1) == 0) {
        run.result = kRunStopped;
        return;
    }
    const bool queueing = MacSetQueueEnabled(run.doc, false);
    bool stopped = false;
    for (uint32_t move = 1; move <= s.value; ++move) {
        views::ViewTabToNextField();
        if ((move - 1) % kTabStopEvery == 0 && !stopped && !MacStopCheck(run)) {
            stopped = true;
            run.stopDialogOpen = false;
        }
    }
    if (stopped) run.result = kRunStopped;
    run.editCommitted = false;
    if (HWND frame = app::App().mainWindow) SendMessageA(frame, WM_COMMAND, MAKEWPARAM(1540, 1), 0);
    app::AppQueueMenuRefresh(0, 0);
    MacSetQueueEnabled(run.doc, queueing);
}

void DeleteStep(MacRunState& run, const MacStep& s) {
    const uint32_t option = s.Option1();
    const bool quiet = (option & 4) != 0;
    switch (option & 3) {
    case 0: {
        if (MacViewRefusesChanges()) return;
        const views::LayoutRecord* l = Layout();
        if (l && (l->kind & views::kKindGrid)) {
            MacSendCommand(kCmdDeleteInGrid, quiet ? 1 : 0);
        } else if (InFindMode() || (HasRecordState() && app::RecIsMainNew(browse::CurrentRow()))) {
            SendMessageA(app::App().mainWindow, WM_CHAR, 27, 0);
        } else {
            browse::ViewDeleteRecord(kCmdDeleteInGrid, quiet ? browse::kDeleteNoQuestion : 0);
            status::StatusBarRefreshPane(browse::kPaneFoundCounts);
        }
        return;
    }
    case 1: browse::ViewDeleteFoundRecords(!quiet); return;
    case 2: {
        if (!s.valueText || s.valueText->empty() || !HasRecordState()) return;
        KeyFromView(run);
        MacDeleteFileStep(run, *s.valueText, quiet);
        return;
    }
    default: return;
    }
}

void OpenStep(MacRunState& run, const MacStep& s) {
    if (!(s.Option1() & 1) || !s.valueText || s.valueText->empty()) {
        MacSendCommand(kCmdOpenDialog, 0);
        return;
    }
    KeyFromView(run);
    MacOpenStep(run, *s.valueText);
}

// The name under which a map keeps the menu `wanted` names (compared
// without regard to case); empty when it keeps none.
std::string MenuNamed(const app::MenuMap* map, const std::string& wanted) {
    if (!map) return std::string();
    for (const auto& entry : *map)
        if (entry.second && strcasecmp(entry.first.c_str(), wanted.c_str()) == 0) return entry.first;
    return std::string();
}

// The view shows the named menu: the document's own menus first, then the
// program's. A document without menus of its own takes no switch.
void MenuSwitchStep(MacRunState& run, const MacStep& s) {
    const app::MenuMap* own = app::DocMenuMap(run.doc);
    if (!s.valueText || s.valueText->empty() || !own || own->empty()) return;
    std::string name = MenuNamed(own, *s.valueText);
    if (name.empty()) name = MenuNamed(app::MenuGetStandardMap(), *s.valueText);
    if (name.empty()) {
        Show(kMsgNoSuchMenu, MB_OK | MB_ICONSTOP, {run.MacroName(), s.valueText->c_str()});
        return;
    }
    void* layout = app::CurrentView().layout;
    if (!layout) return;
    app::Neighbour().views->LayoutSetMenuName(layout, name.c_str());
    app::AppQueueMenuRefresh(View() ? View()->mode : 0, reinterpret_cast<intptr_t>(layout));
}

// Mail: the view and document go out with the step's options and message;
// a step with neither asks through the mail dialogs, with the stop dialog
// out of their way. The step itself stays as stored.
void MailStep(MacRunState& run, const MacStep& s) {
    constexpr uint32_t kOptionsChosen = 0x4;
    uint32_t flags = s.option;
    const bool asks = !(flags & kOptionsChosen) && !s.mail;
    if (asks) MacCloseStopDialog(run);
    app::Neighbour().files->MailSendMessage(&flags, s.mail.get());
    if (asks) MacReopenStopDialog(run);
}

// Dial: the value of the step's field in the current record; how the call
// request ends does not change the run.
void DialStep(const MacStep& s) {
    constexpr size_t kValueRoom = 342;
    app::RecPosBuffer* row = browse::CurrentRow();
    if (!row) return;
    char value[kValueRoom] = {};
    rows::FldGetValueText(value, sizeof value, s.value, 0, row);
    MacDial(app::App().mainWindow, value);
}

// Print: the print dialog, or a job on the step's kept settings without it
// (to the file the settings keep, when the printer prints to a file).
void PrintStep(MacRunState& run, const MacStep& s) {
    if (!(s.Option1() & 1) || !s.print) {
        MacCloseStopDialog(run);
        MacSendCommand(kCmdPrint);
        MacReopenStopDialog(run);
        return;
    }
    PRINTDLGA record{};
    record.lStructSize = sizeof record;
    if (!MacPrintRecordFill(*s.print, &record)) {
        app::FatalMessageBox(3);
        return;
    }
    HWND view = app::CurrentView().window;
    if (view) {
        app::PrintSetJobOutput(s.print->customText ? s.print->customText->c_str() : nullptr);
        app::PrintView(view, app::kPrintNoDialog, &record);
        app::PrintSetJobOutput(nullptr);
    }
    MacPrintRecordFreeDevices(&record);
}

// Import and Export: the stored record runs without its dialog (an Export
// step whose option bit 0 is clear asks through the dialog first); the
// view's pending record is committed before. Page view refuses both.
void TransferStep(MacRunState& run, const MacStep& s) {
    const bool exporting = s.type == kStepExport;
    if (MacViewRefusesChanges()) {
        Show(exporting ? kMsgExportRefused : kMsgImportRefused, MB_OK | MB_ICONHAND, {});
        run.result = exporting ? kRunExportRefused : kRunImportRefused;
        return;
    }
    app::ViewFreeRowCache(true);
    if (!app::RecCommitCurrent(exporting ? 1 : 0, app::kCommitLeave)) return;
    if (exporting) {
        // Without kept settings the export asks through its dialog.
        const bool kept = (s.Option1() & 1) != 0;
        records::TblExport(kept ? s.exported.get() : nullptr, kept ? 1 : 0);
    } else {
        records::TblImport(s.imported.get(), 0);
    }
    app::ViewPrepareBrowse();
    if (!exporting) app::ViewRefreshRecordCounts(true);
}

}  // namespace

void MacExecuteStep(MacRunState& run) {
    const MacStep& s = run.macro->steps[run.step];
    switch (s.type) {
    case kStepBrowse:
    case kStepClose:
    case kStepEdit:
    case kStepEnter:
    case kStepExit:
    case kStepSpellCheck:
    case kStepPreview:
    case kStepZoom: CommandStep(run, s); return;
    case kStepDelete:
        if ((s.Option1() & 3) == 2 && !MacTrustGate(run)) return;
        DeleteStep(run, s);
        return;
    case kStepDial:
        if (MacViewRefusesChanges()) {
            if (Show(kMsgDialRefused, MB_YESNO | MB_ICONSTOP, {run.MacroName()}) != IDYES) run.result = kMsgDialRefused;
            return;
        }
        DialStep(s);
        return;
    case kStepReplicate: {
        if (!MacTrustGate(run)) return;
        // With its databases kept the step replicates without asking; the
        // interactive replication is not in the program yet, so without
        // them the step ends the run as a refused one.
        const uint16_t options = static_cast<uint16_t>(s.extra & 0xFFFF);
        if (options == 0 || !s.valueText || s.valueText->empty() || !s.optionText || s.optionText->empty()) {
            run.result = kRunNotFound;
            return;
        }
        std::string first = *s.valueText, second = *s.optionText;
        app::Neighbour().files->VorloChooseDatabase(options & ~kReplicateAsk, 0, &first, &second);
        return;
    }
    case kStepMail:
        if (!MacTrustGate(run)) return;
        MailStep(run, s);
        return;
    case kStepExport:
    case kStepImport:
        if (!MacTrustGate(run)) return;
        TransferStep(run, s);
        return;
    case kStepFind: FindStep(run, s); return;
    case kStepSort: SortStep(run, s); return;
    case kStepRecords: RecordsStep(run, s); return;
    case kStepView: ViewStep(run, s); return;
    case kStepMessage: MessageStep(run, s); return;
    case kStepOpen:
        if ((s.Option1() & 1) && !MacTrustGate(run)) return;
        OpenStep(run, s);
        return;
    case kStepPrint: PrintStep(run, s); return;
    case kStepRun: RunStep(run, s); return;
    case kStepSave:
        MacCloseStopDialog(run);
        MacSendCommand(s.Option1() == 1 ? kCmdSaveAs : kCmdSave);
        MacReopenStopDialog(run);
        return;
    case kStepSet: SetStep(run, s); return;
    case kStepPage: PageStep(s); return;
    case kStepTab: TabStep(run, s); return;
    case kStepMenuSwitch: MenuSwitchStep(run, s); return;
    case kStepSendKeys: MacPlaySendKeys(run.doc, s.valueText.value_or(std::string())); return;
    default:
        // Empty steps, older Find steps left unconverted, Enter field data,
        // internet tools, New and the reserved type do nothing.
        return;
    }
}

}  // namespace macros
