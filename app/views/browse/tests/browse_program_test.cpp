// The program itself, started as `vellomar PEOPLE.DBF` on the headless
// display, over the same road as the Xvfb script: record 1 in the default
// form; next, next, previous, last, first through the accelerators, NAME
// selected and copied to the desktop clipboard; a value typed into CITY and
// Enter, read by python3-dbfread while the program runs; a find of Boston
// (its formula dialog opened and cancelled on the way) stepped through as
// sqlite3's WHERE selects; a sort by AGE descending and
// show all; the document changed, Alt+F4 asking to save and No ending with
// 0. Keys and clicks are injected into the program's own message loop, one
// at a time, each awaited through the program's trace lines or its state
// before the next. The program runs in a child process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "people_program.h"
#include "platform/display.h"
#include "platform/win_user.h"

// The program's own entry point, under another name beside the tests'
// (its headers first, so that the new name reaches its body alone).
#include "app_object.h"
#include "browse_install.h"
#include "dispatcher.h"
#include "define_fields.h"
#include "dialog_kit.h"
#include "platform/win_module.h"
#include "engine_start.h"
#include "menu_program.h"
#include "found_set_binding.h"
#include "found_set_services.h"
#include "help.h"
#include "open_document.h"
#include "document_loader.h"
#include "open_dialog.h"
#include "shapes/install.h"
#include "program_steps.h"
#include "rec_navigation.h"
#include "records_finds.h"
#include "anim_channel.h"
#include "startup_dlg.h"
#include "subsystems.h"
#include "view_tabs.h"
#include "status_install.h"
#include "status_view_source.h"
#include "view_activate.h"
#include "pane/fonts.h"
#include "pane/view_pane.h"
#include "fieldedit_install.h"
#include "fields/view_form.h"
#include "fields/views_remap.h"
#include "remap_ids.h"
#include "layout_printing.h"
#include "print_commands.h"
#include "win_main.h"
#define main VellomarProgramMain
#include "vellomar_main.cpp"
#undef main

#include "app_state.h"
#include "platform/testing/debian_python.h"
#include "view_context.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::display::Event;

using namespace people_program;

std::string Output(const std::string& command, const fs::path& out) {
    if (std::system((command + " > " + out.string() + " 2>/dev/null").c_str()) != 0) return "<failed>";
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- Inside the program's process ---------------------------------------------------------------

// One step of the script: what it does, then what it waits for.
struct Step {
    std::string what;
    std::function<void()> act;
    std::function<bool()> done;
};

struct Script {
    std::vector<Step> steps;
    size_t at = 0;
    bool acted = false;
    Clock::time_point deadline;
    FILE* log = nullptr;
    std::string traceFile;
    size_t traceRead = 0;
    std::vector<std::string> lines;   // trace lines not yet awaited
    std::vector<Event> pending;       // input not yet sent, one a tick as a user types
};

Script& S() {
    static Script script;
    return script;
}

// New trace lines of the program (its stdout goes to a file).
void ReadTrace() {
    std::ifstream in(S().traceFile);
    in.seekg(static_cast<std::streamoff>(S().traceRead));
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) break;   // a line still being written
        S().traceRead += line.size() + 1;
        S().lines.push_back(line);
    }
}

// Whether a trace line starting with `prefix` came (taken with those before).
bool Saw(const std::string& prefix) {
    ReadTrace();
    for (size_t i = 0; i < S().lines.size(); ++i) {
        if (S().lines[i].rfind(prefix, 0) == 0) {
            S().lines.erase(S().lines.begin(), S().lines.begin() + static_cast<long>(i) + 1);
            return true;
        }
    }
    return false;
}

void Forget() {
    ReadTrace();
    S().lines.clear();
}

HWND Frame() { return app::App().mainWindow; }

HWND Pane() {
    HWND client = app::App().mdiClient;
    HWND child = client ? GetWindow(client, GW_CHILD) : nullptr;
    return child ? app::WndFindViewPane(child) : nullptr;
}

void Inject(const Event& e) { S().pending.push_back(e); }

// Sends the next input event; false when none waits.
bool SendPending() {
    if (S().pending.empty()) return false;
    Event e = S().pending.front();
    S().pending.erase(S().pending.begin());
    e.window = platform::DisplayWindowId(Frame());
    platform::display::InjectEvent(e);
    return true;
}

void Key(int vk, bool down) {
    Event e;
    e.kind = down ? Event::KeyDown : Event::KeyUp;
    e.virtualKey = vk;
    Inject(e);
}

void Keys(std::initializer_list<int> held, int vk) {
    for (int k : held) Key(k, true);
    Key(vk, true);
    Key(vk, false);
    for (int k : held) Key(k, false);
}

void Type(const char* text) {
    Event e;
    e.kind = Event::Text;
    e.text = text;
    Inject(e);
}

// A click at a point of the pane (pixels from its top-left corner).
void ClickPane(int x, int y) {
    RECT pane{}, frame{};
    GetWindowRect(Pane(), &pane);
    GetWindowRect(Frame(), &frame);
    Event e;
    e.x = pane.left + x - frame.left;
    e.y = pane.top + y - frame.top;
    e.button = 1;
    e.kind = Event::MouseMove;
    Inject(e);
    e.kind = Event::ButtonDown;
    Inject(e);
    e.kind = Event::ButtonUp;
    Inject(e);
}

std::string Clipboard() {
    std::string text;
    platform::display::CurrentBackend().GetClipboardText(text);
    return text;
}

// The view of the program's document window.
views::ViewInstance* View() {
    HWND pane = Pane();
    if (!pane) return nullptr;
    app::ViewMakeCurrent(pane);
    return static_cast<views::ViewInstance*>(app::CurrentView().view);
}

std::string EditText() {
    views::ViewInstance* v = View();
    char text[256] = {};
    if (v && v->editWindow) GetWindowTextA(v->editWindow, text, sizeof text);
    return text;
}

// Whether a dialog holds the formula dialog's page (its formula edit, 274).
bool HoldsFormulaEdit(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, 274)) return true;
    return false;
}

// Waits until the pane has kept its place for a while: after a command the
// idle task may lay the frame out again (the find bar comes and goes), and
// a click must land where the user sees the field.
void Settle(std::vector<Step>& steps) {
    static RECT last{};
    static int still = 0;
    steps.push_back({"the pane settles", [] { still = 0; }, [] {
                         RECT now{};
                         GetWindowRect(Pane(), &now);
                         still = EqualRect(&now, &last) ? still + 1 : 0;
                         last = now;
                         return still >= 10;
                     }});
}

// The steps that copy NAME of the record shown to the clipboard and await
// the expected text there.
void CopyName(std::vector<Step>& steps, const std::string& expected) {
    // Clicks on NAME fall by turns on two places of its box: two quick
    // clicks on one place would make a double click.
    static int turn = 0;
    const int x = kNameX + 30 * (turn++ % 2);
    Settle(steps);
    steps.push_back({"click NAME for " + expected, [x] {
                         Forget();
                         ClickPane(x, kNameY);
                     },
                     [] { return Saw("field edit begun"); }});
    steps.push_back({"copy NAME " + expected, [] {
                         Keys({}, VK_HOME);
                         Keys({VK_SHIFT}, VK_END);
                         Keys({VK_CONTROL}, 'C');
                     },
                     [expected] { return Clipboard() == expected; }});
}

// A browse command's trace line with its result.
std::function<bool()> CommandResult(unsigned id, int result) {
    const std::string line = "browse command " + std::to_string(id) + " result " + std::to_string(result);
    return [line] { return Saw(line); };
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script& s = S();
    if (SendPending()) return;
    if (s.at >= s.steps.size()) return;
    Step& step = s.steps[s.at];
    if (!s.acted) {
        s.acted = true;
        s.deadline = Clock::now() + std::chrono::seconds(20);
        if (step.act) step.act();
        SendPending();
        return;
    }
    if (step.done && !step.done()) {
        if (Clock::now() < s.deadline) return;
        std::fprintf(s.log, "failed %s (editing \"%s\", clipboard \"%s\")\n", step.what.c_str(), EditText().c_str(),
                     Clipboard().c_str());
        std::fflush(s.log);
        _exit(3);
    }
    std::fprintf(s.log, "ok %s\n", step.what.c_str());
    std::fflush(s.log);
    ++s.at;
    s.acted = false;
}

// The script of the Done-when road; `data` holds PEOPLE.DBF, `records`
// gives python3-dbfread's lines of it.
std::vector<Step> DoneWhenScript(const std::vector<std::string>& boston, const std::string& oldest,
                                 const std::function<std::string()>& records, const std::string& before,
                                 const std::string& after) {
    std::vector<Step> steps;
    // 1. Record 1 in the default form.
    steps.push_back({"the view shows", nullptr, [] {
                         views::ViewInstance* v = Pane() ? View() : nullptr;
                         return v && v->recordState && Saw("view pane painted");
                     }});
    CopyName(steps, "Person 01");
    // 2. Next, next, previous, last, first.
    const struct {
        int key;
        unsigned command;
        const char* name;
    } moves[] = {{VK_DOWN, 4409, "Person 02"}, {VK_DOWN, 4409, "Person 03"}, {VK_UP, 4410, "Person 02"},
                 {VK_END, 4412, "Person 40"},  {VK_HOME, 4411, "Person 01"}};
    for (const auto& m : moves) {
        const int key = m.key;
        steps.push_back({std::string("move to ") + m.name, [key] { Keys({VK_CONTROL}, key); },
                         CommandResult(m.command, 1)});
        CopyName(steps, m.name);
    }
    // 3. A value typed into CITY and Enter: written while the program runs.
    Settle(steps);
    steps.push_back({"click CITY", [] { ClickPane(kCityX, kCityY); }, [] { return Saw("field edit begun"); }});
    steps.push_back({"type Lisbon", [] {
                         Keys({}, VK_HOME);
                         Keys({VK_SHIFT}, VK_END);
                         Type("Lisbon");
                     },
                     [records, before] { return EditText() == "Lisbon" && records() == before; }});
    steps.push_back({"Enter commits", [] { Keys({}, VK_RETURN); }, CommandResult(3403, 1)});
    steps.push_back({"python3-dbfread reads Lisbon", nullptr, [records, after] { return records() == after; }});
    // 4. Find, Boston into CITY, Enter; stepping until next refuses.
    steps.push_back({"find mode", [] { Keys({VK_CONTROL}, 'F'); }, CommandResult(4401, 1)});
    Settle(steps);
    steps.push_back({"click CITY in find mode", [] {
                         Forget();
                         ClickPane(kCityX, kCityY);
                     },
                     [] { return Saw("field edit begun"); }});
    steps.push_back({"type Boston", [] { Type("Boston"); }, [] { return EditText() == "Boston"; }});
    // The formula command opens the formula dialog over the condition;
    // cancelled, the condition stays as typed.
    steps.push_back({"the formula command opens the formula dialog",
                     [] { PostMessageA(Frame(), WM_COMMAND, 3815, 0); }, [] {
                         HWND dialog = GetActiveWindow();
                         if (!dialog || dialog == Frame() || !HoldsFormulaEdit(dialog)) return false;
                         PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                         return true;
                     }});
    steps.push_back({"cancelled, Boston stays", nullptr, [] {
                         return GetActiveWindow() == Frame() && EditText() == "Boston" &&
                                Saw("browse command 3815 result 0");
                     }});
    steps.push_back({"the find runs", [] { Keys({}, VK_RETURN); }, CommandResult(3403, 1)});
    for (size_t i = 0; i < boston.size(); ++i) {
        CopyName(steps, boston[i]);
        const bool last = i + 1 == boston.size();
        steps.push_back({last ? "next refuses at the last found record" : "next found record",
                         [] { Keys({VK_CONTROL}, VK_DOWN); }, CommandResult(4409, last ? 0 : 1)});
    }
    // 5. Sorted by AGE descending, then show all.
    Settle(steps);
    steps.push_back({"click AGE", [] {
                         Forget();
                         ClickPane(kAgeX, kAgeY);
                     },
                     [] { return Saw("field edit begun"); }});
    steps.push_back({"sort by AGE descending", [] { Keys({VK_CONTROL, VK_SHIFT}, VK_F9); }, CommandResult(4398, 1)});
    CopyName(steps, oldest);
    steps.push_back({"show all", [] { Keys({VK_CONTROL}, 'J'); }, CommandResult(4403, 1)});
    steps.push_back({"the last of 40 records", [] { Keys({VK_CONTROL}, VK_END); },
                     [] { return Saw("browse command 4412 result 1 record 40"); }});
    // 6. The document changed; Alt+F4 asks to save and No ends the program.
    steps.push_back({"the document changes", [] {
                         // The field definitions taken with OK change the document.
                         PostMessageA(Frame(), WM_COMMAND, app::kCmdDefineFields, 0);
                     },
                     [] {
                         HWND dialog = GetActiveWindow();
                         if (!dialog || dialog == Frame()) return false;
                         PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                         return true;
                     }});
    steps.push_back({"the definitions are taken", nullptr, [] {
                         DocumentRecord* doc = app::CurrentView().document;
                         return GetActiveWindow() == Frame() && doc && (doc->changedFlags & 0x01);
                     }});
    steps.push_back({"Alt+F4 asks to save", [] { Keys({VK_MENU}, VK_F4); }, [] {
                         HWND box = GetActiveWindow();
                         return box && box != Frame() && GetDlgItem(box, IDNO);
                     }});
    // The key and its character, as a keyboard gives them.
    steps.push_back({"No", [] {
                         Key('N', true);
                         Type("n");
                         Key('N', false);
                     },
                     nullptr});
    return steps;
}

// ---- The test -----------------------------------------------------------------------------------

class BrowseProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!debian_python::PythonModuleAvailable("dbf, dbfread"))
            GTEST_SKIP() << "python3-dbf or python3-dbfread is not installed for /usr/bin/python3";
        home = fs::temp_directory_path() / ("vlmr-browse-program-" + std::to_string(getpid()));
        fs::create_directories(home / "run");
        fs::create_directories(home / "data");
        std::ofstream(home / "writer.py") << kPeopleWriter;
        std::ofstream(home / "reader.py") << kCityReader;
        table = (home / "data" / "PEOPLE.DBF").string();
        const std::string csv = (home / "people.csv").string();
        ASSERT_EQ(std::system((std::string(kPython) + " " + (home / "writer.py").string() + " " + table + " " + csv).c_str()),
                  0);
        ASSERT_EQ(std::system(("sqlite3 " + (home / "people.db").string() +
                               " 'CREATE TABLE people (ID INTEGER, NAME TEXT, CITY TEXT, AGE INTEGER);' "
                               "'.import --csv " + csv + " people'")
                                  .c_str()),
                  0);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!home.empty()) fs::remove_all(home, ignored);
    }
    std::string Records() const {
        return Output(std::string(kPython) + " " + (home / "reader.py").string() + " " + table, home / "records.txt");
    }
    std::vector<std::string> Sqlite(const std::string& query) const {
        std::vector<std::string> names;
        std::istringstream in(Output("sqlite3 " + (home / "people.db").string() + " \"" + query + "\"", home / "sql.txt"));
        for (std::string line; std::getline(in, line);) names.push_back(line);
        return names;
    }

    fs::path home;
    std::string table;
};

TEST_F(BrowseProgram, TheDoneWhenRoadRunsHeadless) {
    const std::vector<std::string> boston = Sqlite("SELECT NAME FROM people WHERE CITY = 'Boston' ORDER BY rowid");
    const std::vector<std::string> byAge =
        Sqlite("SELECT NAME FROM people WHERE CITY = 'Boston' ORDER BY AGE DESC, rowid");
    ASSERT_FALSE(boston.empty());
    ASSERT_FALSE(byAge.empty());
    const std::string before = Records();
    ASSERT_EQ(before.substr(0, 9), "1|Denver\n");
    std::string after = before;
    after.replace(0, 9, "1|Lisbon\n");
    const fs::path log = home / "script.txt";
    const fs::path trace = home / "trace.txt";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(180);   // a program that never ends is stopped, and the log tells where
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        setenv("VELLOMAR_CONFIG_DIR", home.c_str(), 1);
        setenv("TMPDIR", home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        setenv("VELLOMAR_TRACE", "1", 1);
        unsetenv("DISPLAY");
        const int out = open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) _exit(4);
        dup2(out, 1);
        close(out);
        S().log = std::fopen(log.c_str(), "w");
        if (!S().log) _exit(4);
        S().traceFile = trace.string();
        const fs::path folder = home;
        const std::string path = table;
        S().steps = DoneWhenScript(boston, byAge.front(),
                                   [folder, path] {
                                       return Output(std::string(kPython) + " " + (folder / "reader.py").string() + " " +
                                                      path,
                                                  folder / "records-child.txt");
                                   },
                                   before, after);
        SetTimer(nullptr, 0, 20, &Tick);
        char program[] = "vellomar";
        std::vector<char> argument(path.begin(), path.end());
        argument.push_back('\0');
        char* argv[] = {program, argument.data(), nullptr};
        const int result = VellomarProgramMain(2, argv);
        // The last step (the answer No) ends the program itself.
        if (S().at + 1 == S().steps.size() && S().acted) {
            std::fprintf(S().log, "ok %s\n", S().steps.back().what.c_str());
            ++S().at;
        }
        std::fprintf(S().log, "%s %zu of %zu steps, exit %d\n", S().at == S().steps.size() ? "ended" : "stopped", S().at,
                     S().steps.size(), result);
        std::fclose(S().log);
        std::fflush(stdout);
        _exit(result == 0 && S().at == S().steps.size() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(log);
    std::stringstream steps;
    steps << in.rdbuf();
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself:\n" << steps.str();
    EXPECT_EQ(steps.str().find("failed"), std::string::npos) << steps.str();
    EXPECT_EQ(WEXITSTATUS(status), 0) << steps.str();
    EXPECT_NE(steps.str().find("\nended "), std::string::npos) << steps.str();
    EXPECT_NE(steps.str().find("ok next refuses at the last found record"), std::string::npos) << steps.str();
    // No wrote no document; the table holds only the committed change.
    EXPECT_EQ(Records(), after);
    for (const auto& entry : fs::directory_iterator(home / "data"))
        EXPECT_NE(entry.path().extension(), ".VLM") << entry.path();
}

}  // namespace
