// A host of the real query engine for the progress dialog under Xvfb: it
// finds every record of a dBASE table and sorts them by their number field,
// descending, with
// the engine's progress calls answered by the dialog kit as the program
// answers them, under a current view. It writes what happens to stdout:
// "ready", "shown <ms since the sort began> <dialog caption>", "sort <status>
// <records sorted>", "stop flag <0|1>".
//
// Arguments: program bundle folder, table path, pacing in microseconds per
// clock read (the sort's steps take at least that long, so that a person,
// or a test, has the time to answer the dialog; 0 runs at full speed).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app_state.h"
#include "dialog_kit.h"
#include "document_records.h"
#include "find/find_block.h"
#include "find_sandbox.h"
#include "host_services.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "progress_dialog.h"
#include "view_context.h"

namespace {

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

using Clock = std::chrono::steady_clock;
Clock::time_point g_begun;
long g_pacingMicros = 0;
bool g_announced = false;

uint64_t SinceBegun() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_begun).count());
}

// The dialog's clock: the real one, read by every progress step. The first
// read after the dialog came up announces it.
uint64_t PacedNow() {
    if (!g_announced && DlgProgressShown()) {
        g_announced = true;
        char caption[128] = {};
        GetWindowTextA(DlgProgressWindow(), caption, sizeof caption);
        Line("shown " + std::to_string(SinceBegun()) + " " + caption);
    }
    if (g_pacingMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(g_pacingMicros));
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// The program links the engine: the sandbox's own copy would answer for
// some calls and the linked one for others, so every call goes to the
// linked engine (which finds its drivers beside it, as the program's does).
void UseLinkedEngine(FindApi& api) {
#define USE_LINKED(name) api.name = &::name;
    FIND_SANDBOX_EXPORTS(USE_LINKED)
#undef USE_LINKED
}

LRESULT CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program bundle folder> <table.dbf> <pacing us>\n", argv[0]);
        return 2;
    }
    app::App().resources = platform::LoadLanguageBundle(argv[1], "VLMRES", "EN");
    if (!app::App().resources || !DlgRegisterClasses(nullptr)) {
        std::fprintf(stderr, "cannot load the program bundle\n");
        return 3;
    }
    g_pacingMicros = std::atol(argv[3]);
    DlgInstallKit();

    WNDCLASSA wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "SortHostMain";
    RegisterClassA(&wc);
    HWND main = CreateWindowExA(0, "SortHostMain", "Sort host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 640, 400,
                                nullptr, nullptr, nullptr, nullptr);
    app::App().mainWindow = main;
    // The view the sort runs for: the dialog kit asks only that there is one.
    static int viewFake = 0;
    app::CurrentView().window = CreateWindowExA(0, "STATIC", "view", WS_CHILD | WS_VISIBLE, 0, 0, 600, 360, main,
                                                nullptr, nullptr, nullptr);
    app::CurrentView().view = &viewFake;

    FindSandbox box;
    UseLinkedEngine(box.api);
    HostCallbackTable host{};
    app::FillInstalledHostServices(host);
    if (!host.progressStep || !host.progressOpen || box.Start(&host) != 0 || box.DbaseType() < 0) {
        std::fprintf(stderr, "the engine did not start with the progress services\n");
        return 4;
    }
    int status = 0;
    int32_t delivered = 0;
    {
        TestDocument doc(box.api);
        const uint16_t table = doc.AddDbfTable(argv[2], box.DbaseType(), "rows");
        // Sort key: the number field NUM, descending.
        uint8_t code[10] = {25, 21, 0};
        const uint32_t fieldId = MakeFieldId(table, static_cast<uint16_t>(doc.FieldIndex(table, "NUM") + 1));
        const uint16_t length = 8;
        std::memcpy(code + 3, &fieldId, 4);
        std::memcpy(code + 7, &length, 2);
        ExpressionList* sortList = nullptr;
        if (box.api.exprCreateS(&sortList) != 0 || box.api.exprAddS(code, sizeof code, 0, 8, 0, &sortList) != 0) {
            std::fprintf(stderr, "no sort list\n");
            return 5;
        }
        // Every record: NUM >= 0 (the rows' numbers are 0 and up).
        EngineFind* find = box.api.FndAlloc(1, 3);
        int first = -1;
        if (box.api.FndParse(">=0", &find, table, doc.FieldIndex(table, "NUM"), &first, doc.doc()) != 0) {
            std::fprintf(stderr, "no find\n");
            return 5;
        }
        qengine::find::Part(find, qengine::find::PartCount(find) - 1)->connector =
            qengine::find::kConnectLastRequest;
        box.api.FndAddTblPtr(&find, 0, table, static_cast<uint16_t>(first));
        DlgSetProgressClock(PacedNow, nullptr);
        Line("ready");
        g_begun = Clock::now();
        // As the program runs a sort: the progress bracket around the run.
        host.progressOpen(2);
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        status = box.api.FndExecStart(&find, &result, nullptr, nullptr, 4, &sortNumber, sortList, nullptr, nullptr,
                                      nullptr, table, doc.doc());
        if (status == 0) box.api.FndExecCount(nullptr, result, &delivered);
        const bool stopped = DlgStopFlag();
        host.progressClose();
        Line("sort " + std::to_string(status) + " " + std::to_string(delivered));
        Line(std::string("stop flag ") + (stopped ? "1" : "0"));
        if (sortNumber) box.api.dsortFree(sortNumber);
        if (result) box.api.FndResultFree(result);
        box.api.exprDelS(sortList);
        box.api.FndFree(find);
    }
    DlgProgressReleaseRecords();
    DlgSetProgressClock(nullptr, nullptr);
    DestroyWindow(main);
    return 0;
}
