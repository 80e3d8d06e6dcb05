// The variables dialog on the grid window: one row per variable, its name
// in the row header and its value in the single, editable column.
#include "variables_dialog.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LQKLD_ids.h"
#include "lbox.h"
#include "lqkld_driver.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "vlmr_export.h"

namespace lqkld_driver {
namespace {

using namespace lbox;

constexpr int kGridId = 2002;
// Size of each value buffer, terminating null included, so snprintf cuts a longer value to 32739
// characters, the same number InitDialog puts in the column description.
constexpr size_t kValueBuffer = 32740;
constexpr size_t kNameWidth = 18;

// Lives from WM_INITDIALOG to WM_DESTROY. The vectors run parallel: index i is grid row i and pool
// variable i + 1.
struct DialogState {
    KLDVariableDialogBlock* block = nullptr;
    uint16_t rows = 0;
    std::vector<std::string> fullNames;      // what OK stores under
    std::vector<std::string> shownNames;     // cut to the header's 18 characters
    // Points into shownNames, which must not change once this list is filled.
    std::vector<const char*> nameList;
    // Separate heap buffers keep their addresses when the vector grows, and those addresses are
    // what SetRowText hands to the grid.
    std::vector<std::unique_ptr<char[]>> values;
    HWND grid = nullptr;
};

// The dialog procedure finds its state here, so one dialog can be open at a time. It is null
// before WM_INITDIALOG and after WM_DESTROY.
DialogState* g_dialog = nullptr;

void SetRowText(DialogState& d, uint16_t row) {
    LboxCellText cell{row, 0, d.values[row].get()};
    SendMessageA(d.grid, LBM_SETCELLTEXT, 0, reinterpret_cast<LPARAM>(&cell));
}

void InitDialog(HWND dialog, KLDVariableDialogBlock* block) {
    auto* d = new DialogState;
    g_dialog = d;
    d->block = block;
    d->rows = block && block->pool ? static_cast<uint16_t>(block->count) : 0;
    RECT client;
    GetClientRect(dialog, &client);
    // The grid starts 35 below the client top and ends 10 above its bottom. A client area of 300
    // by 200 gives a width of 300 * 2 / 3 + 20 = 220 and a height of 155.
    const int width = (client.right - client.left) * 2 / 3 + 20, height = client.bottom - client.top - 45;
    d->grid = CreateWindowExA(0, "LBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, client.left + 10, client.top + 35,
                              width, height, dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(kGridId)),
                              block ? block->instance : nullptr, nullptr);
    if (!d->grid) return;
    // Redrawing stays off until the size, headers and titles are set, and is switched on again
    // below.
    SendMessageA(d->grid, LBM_SETREDRAW, 0, 0);
    SendMessageA(d->grid, LBM_SETZONESTYLES, 4, 4);
    SendMessageA(d->grid, LBM_SETSTYLE, 0, 0xA901);
    LboxSize size{d->rows, 1};
    SendMessageA(d->grid, LBM_SETSIZE, 0, reinterpret_cast<LPARAM>(&size));
    LboxFrame frame{-1, kDefaultColor, kDefaultColor, kDefaultColor};
    SendMessageA(d->grid, LBM_SETFRAME, 0, reinterpret_cast<LPARAM>(&frame));
    LboxHeaderMetrics header{0, width / 2, kDefaultColor};
    SendMessageA(d->grid, LBM_SETHEADERMETRICS, 0, reinterpret_cast<LPARAM>(&header));
    LboxColumnInfo column{0, static_cast<uint16_t>(width / 2 + 20), 32739, 0x11, kDefaultColor, kDefaultColor,
                          1, kDefaultColor, kDefaultColor};
    SendMessageA(d->grid, LBM_SETCOLUMNRUN, 1, reinterpret_cast<LPARAM>(&column));
    for (uint16_t i = 0; i < d->rows; ++i) {
        // The pool counts from 1, the grid rows from 0.
        const lqkld::AKccVariable v = block->pool->Variable(i + 1u);
        d->fullNames.push_back(v.name);
        d->shownNames.push_back(v.name.substr(0, kNameWidth));
        auto buffer = std::make_unique<char[]>(kValueBuffer);
        // A second value, when there is one, is shown in place of the value: value "old" with
        // second value "5" shows "5", and with an empty second value shows "old".
        const std::string& shown = v.secondValue.empty() ? v.value : v.secondValue;
        std::snprintf(buffer.get(), kValueBuffer, "%s", shown.c_str());
        d->values.push_back(std::move(buffer));
    }
    // This needs a loop of its own after shownNames is complete: a push_back that moves the
    // strings would leave pointers taken earlier dangling.
    for (const std::string& name : d->shownNames) d->nameList.push_back(name.c_str());
    d->nameList.push_back(nullptr);
    LboxTitles titles{0, d->rows, d->nameList.data()};
    SendMessageA(d->grid, LBM_SETROWTITLES, 0, reinterpret_cast<LPARAM>(&titles));
    SendMessageA(d->grid, LBM_SETREDRAW, 1, 0);
    SendMessageA(d->grid, LBM_SETEDITOPTIONS, 1, 0);
    for (uint16_t i = 0; i < d->rows; ++i) SetRowText(*d, i);
}

// Enter and Escape in the grid are sent on as the OK and Cancel commands, so they take the same
// path through VariablesDialogProc as the buttons.
void GridNotice(HWND dialog, DialogState& d, WORD code) {
    switch (code) {
    case GRN_EDITCOMMIT: {
        // The text goes to a temporary buffer first, because the row it belongs to is read from
        // the structure only after the call. The row is checked before it is used as an index.
        auto buffer = std::make_unique<char[]>(kValueBuffer);
        LboxCellText edit{0, 0, buffer.get()};
        SendMessageA(d.grid, LBM_GETEDITTEXT, 1, reinterpret_cast<LPARAM>(&edit));
        if (edit.row < d.rows) {
            std::snprintf(d.values[edit.row].get(), kValueBuffer, "%s", buffer.get());
            SetRowText(d, edit.row);
        }
        break;
    }
    case GRN_ENTER:
    case GRN_CTRLENTER: SendMessageA(dialog, WM_COMMAND, IDOK, 0); break;
    case GRN_ESCAPE: SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); break;
    case GRN_SETFOCUS: {
        LboxPos first{kCell, 0, 0};
        SendMessageA(d.grid, LBM_SETCURSOR, 0, reinterpret_cast<LPARAM>(&first));
        break;
    }
    // Moving to another control commits the edit, so typed text is not left behind in the grid's
    // editor.
    case GRN_KILLFOCUS: SendMessageA(d.grid, LBM_COMMITEDIT, 0, 0); break;
    default: break;
    }
}

// The commit must come before the loop: the loop reads d.values, which the grid's GRN_EDITCOMMIT
// notice brings up to date through GridNotice.
void Confirm(HWND dialog, DialogState& d) {
    // The edit in progress counts as given.
    if (d.grid) SendMessageA(d.grid, LBM_COMMITEDIT, 0, 0);
    // Every row is written back, edited or not, with the shown text as value and an empty second
    // value. A second value "5" that the user left alone thus comes back as the value "5".
    if (d.block && d.block->pool)
        for (uint16_t i = 0; i < d.rows; ++i) d.block->pool->Set(d.fullNames[i], d.values[i].get(), "");
    EndDialog(dialog, 1);
}

INT_PTR CALLBACK VariablesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: InitDialog(dialog, reinterpret_cast<KLDVariableDialogBlock*>(lParam)); return TRUE;
    case WM_SHOWWINDOW:
        // A zero lParam means the window is shown by a ShowWindow call. Focus on the grid leads to
        // GRN_SETFOCUS, which puts the cursor on the first cell, so the user can type at once.
        if (wParam && lParam == 0 && g_dialog && g_dialog->grid) SetFocus(g_dialog->grid);
        return FALSE;
    case WM_COMMAND:
        if (!g_dialog) return FALSE;
        // The handle is compared as well as the id. Notices sent while CreateWindowExA is still
        // running find the stored grid null and do not match.
        if (LOWORD(wParam) == kGridId && reinterpret_cast<HWND>(lParam) == g_dialog->grid) {
            GridNotice(dialog, *g_dialog, HIWORD(wParam));
            return TRUE;
        }
        switch (LOWORD(wParam)) {
        case IDOK: Confirm(dialog, *g_dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case IDC_KLD_VARIABLES_HELP: SendHelpCommand(IDD_KLD_VARIABLES); return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY:
        delete g_dialog;
        // The grid is destroyed after its parent gets this message; notices it still sends stop at
        // the null test under WM_COMMAND.
        g_dialog = nullptr;
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

lqkld::AKccVariablePool& RememberedVariables() {
    static lqkld::AKccVariablePool remembered;
    return remembered;
}

void InstallVariablesDialog() {
    lqkld::AKccVariablePool::SetResolver([](lqkld::AKccVariablePool& pool) {
        // The block can live on the stack because the dialog is modal: DoKldVarResDlg returns only
        // once it is closed.
        KLDVariableDialogBlock block{nullptr, ParentWindow(), pool.Count(), &pool};
        return DoKldVarResDlg(&block) == 1;
    });
}

}  // namespace lqkld_driver

using lqkld_driver::KLDVariableDialogBlock;

VLMR_EXPORT int DoKldVarResDlg(KLDVariableDialogBlock* block) {
    // The class takes its cursors from the driver's bundle. Its window
    // procedure is this driver's code, so a class registered here lives only
    // as long as the dialog: left behind, it would outlive the driver once
    // the engine unloads it.
    const bool registeredHere = lbox::LboxRegister(lqkld_driver::Globals().language, "LBOX") != 0;
    lqkld::AKccVariablePool& remembered = lqkld_driver::RememberedVariables();
    // Once something is remembered, each variable's value is replaced by what ValueOf gives for
    // its name, while its second value stays and still takes precedence on screen. This writes to
    // the caller's pool before the dialog opens, so it remains after Cancel.
    if (block && block->pool && remembered.Count() != 0) {
        for (size_t i = 1; i <= block->count && i <= block->pool->Count(); ++i) {
            lqkld::AKccVariable v = block->pool->Variable(i);
            v.value = remembered.ValueOf(v.name);
            block->pool->AddOrReplace(v);
        }
    }
    const INT_PTR result =
        DialogBoxParamA(lqkld_driver::Globals().language, MAKEINTRESOURCE(IDD_KLD_VARIABLES),
                        block ? block->owner : nullptr, lqkld_driver::VariablesDialogProc, reinterpret_cast<LPARAM>(block));
    // This comes after the modal call because a class can be unregistered only when no window of
    // it is left.
    if (registeredHere) UnregisterClassA("LBOX", lqkld_driver::Globals().language);
    // A dialog that could not be shown is not a confirmation.
    if (result == 0 || result == -1) return 0;
    // Confirm has already put the typed texts into the caller's pool, so they are copied from
    // there. Cancel returns earlier and leaves the remembered values as they were.
    if (block && block->pool)
        for (size_t i = 1; i <= block->count && i <= block->pool->Count(); ++i)
            remembered.AddOrReplace(block->pool->Variable(i));
    return 1;
}
