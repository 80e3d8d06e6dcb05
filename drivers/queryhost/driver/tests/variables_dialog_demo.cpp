// A small program for the variables dialog under a real display: it shows
// the dialog for one variable A and prints where its value cell lies, then
// what the dialog returned. With "--host CONNECT OWNER QUERY PROMPT" it signs
// in to the query host instead (the login dialog answered with OK) and runs
// the saved query, whose prompt for a variable the dialog answers; it prints
// the rows the run gave and the values the dialog remembered. With "--form
// CONNECT OWNER FORM" it fetches the host's report form, reads it whole and
// converts it, the form's variables answered in the dialog; it prints the
// page footing and the report fields the conversion gave.
#include <cstdio>
#include <cstring>
#include <string>

#include "LQKLD_ids.h"
#include "fake_services.h"
#include "form_conversion.h"
#include "form_variables.h"
#include "lbox.h"
#include "lqkld_slots.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "variable_pool.h"
#include "variables_dialog.h"

namespace {

HWND g_frame = nullptr;

// Prints the value cell's middle, relative to the dialog window, once the
// dialog shows.
void ReportDialog(HWND frame) {
    HWND dialog = FindWindowA(nullptr, "Host Variables");
    if (!dialog || !IsWindowVisible(dialog)) return;
    KillTimer(frame, 1);
    HWND grid = GetDlgItem(dialog, IDC_KLD_VARIABLES_GRID);
    RECT window, gridRect;
    GetWindowRect(dialog, &window);
    GetWindowRect(grid, &gridRect);
    lbox::LboxHeaderMetrics header{};
    SendMessageA(grid, lbox::LBM_GETHEADERMETRICS, 0, reinterpret_cast<LPARAM>(&header));
    HDC dc = GetDC(grid);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(grid, dc);
    const long x = gridRect.left - window.left + header.rowHeaderWidth + 20;
    const long y = gridRect.top - window.top + (tm.tmHeight + 3) / 2;
    std::printf("dialog ready %ld %ld\n", x, y);
    std::fflush(stdout);
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) ReportDialog(window);
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND Owner() { return g_frame; }

// The dialog for the caller's own pool of one variable A.
int AskForA() {
    lqkld::AKccVariablePool pool;
    pool.Set("A", "old", "");
    lqkld_driver::KLDVariableDialogBlock block{nullptr, g_frame, 1, &pool};
    const int result = DoKldVarResDlg(&block);
    std::printf("result %d A=%s\n", result, pool.ValueOf("A").c_str());
    return 0;
}

// A saved query run on the host: its prompt goes to the dialog.
int RunHostQuery(const char* connect, const char* owner, const char* query, const char* prompt) {
    platform::AnswerDialog(IDD_KLD_LOGIN, {platform::DialogStep::Press(IDOK)});
    char user[16] = {}, text[128] = {}, shown[128] = {};
    std::snprintf(text, sizeof text, "%s", connect);
    LqkldConnectionRecord* connection = nullptr;
    if (DBLogin(350, user, 0, text, shown, &connection, 0, nullptr) != 0) return 3;
    int status = OpenCategory(connection, 0, owner);
    LqkldTableRecord* table = nullptr;
    SlotWord block[5] = {0, 0, 0, reinterpret_cast<SlotWord>(prompt), 1};
    if (status == 0) status = OpenSelect(connection, query, &table, block, nullptr, 0);
    uint32_t count = 0;
    if (status == 0) status = RecordCount(table, &count, 1);
    std::string remembered;
    lqkld::AKccVariablePool& pool = lqkld_driver::RememberedVariables();
    for (size_t i = 1; i <= pool.Count(); ++i)
        remembered += " " + pool.Variable(i).name + "=" + pool.Variable(i).value;
    std::printf("result %d rows %u%s\n", status, count, remembered.c_str());
    if (table) CloseSelect(table);
    DBLogout(connection);
    return 0;
}

// A report form of the host: fetched, read, its variables asked, converted.
int ConvertHostForm(const char* connect, const char* owner, const char* name) {
    platform::AnswerDialog(IDD_KLD_LOGIN, {platform::DialogStep::Press(IDOK)});
    char user[16] = {}, text[128] = {}, shown[128] = {};
    std::snprintf(text, sizeof text, "%s", connect);
    LqkldConnectionRecord* connection = nullptr;
    if (DBLogin(352, user, 0, text, shown, &connection, 0, nullptr) != 0) return 3;
    LqkldTableRecord* table = nullptr;
    int status = OpenCategory(connection, 0, owner);
    if (status == 0) status = OpenTable(connection, name, &table, nullptr, 0);
    if (status != 0) {
        std::printf("result %d\n", status);
        DBLogout(connection);
        return 0;
    }
    kldform::AKcfForm form;
    form.Load(std::string(table->fetchedFile));
    kldform_samples::FakeDocument document;
    int confirmed = -1;
    const kldform::FormConversion converted = kldform::ConvertForm(form, document, [&](kldform::AKcfForm& f) {
        kldform::ResolveFormVariables(f, document, [&](const auto& names, auto& values) {
            lqkld::AKccVariablePool pool;
            for (const auto& n : names) pool.Set(n, "", "");
            lqkld_driver::KLDVariableDialogBlock block{nullptr, g_frame, pool.Count(), &pool};
            confirmed = DoKldVarResDlg(&block);
            for (size_t i = 1; i <= pool.Count(); ++i) values[pool.Variable(i).name] = pool.Variable(i).value;
            return confirmed != 0;
        });
    });
    const std::string footing = form.pageFooting.lines.empty() ? "" : form.pageFooting.lines[0]->text.Text();
    std::printf("result %d footing \"%s\" fields %zu summaries %zu\n", confirmed, footing.c_str(),
                converted.reportFieldIds.size(), converted.summaries.fieldData.size());
    CloseTable(table);
    DBLogout(connection);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = "VellomarWClass";
    RegisterClassA(&wc);
    g_frame = CreateWindowExA(0, "VellomarWClass", "Vellomar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                              nullptr, nullptr, nullptr, nullptr);
    HostCallbackTable host{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, &Owner};
    uint32_t number = 1;
    if (DBInfo(nullptr, LoadLibraryA("QENGRSEN.DLL"), &host, 0, &number, "EN") != 0 || InitDB() != 0) return 2;
    // The modal loop runs the frame's timer, which reports the dialog.
    SetTimer(g_frame, 1, 20, nullptr);
    const bool onHost = argc == 6 && std::strcmp(argv[1], "--host") == 0;
    const bool aForm = argc == 5 && std::strcmp(argv[1], "--form") == 0;
    const int code = onHost  ? RunHostQuery(argv[2], argv[3], argv[4], argv[5])
                     : aForm ? ConvertHostForm(argv[2], argv[3], argv[4])
                             : AskForA();
    std::fflush(stdout);
    ExitDB(0);
    DestroyWindow(g_frame);
    return code;
}
