// The program's engine start over the language bundle: the classes,
// functions, globals and constants a script reaches after it, and the
// stop. Names are checked the way scripts meet them: by compiling and
// running procedures that use them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "command_enabling.h"
#include "dispatcher.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_menus.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "platform/win_resources.h"
#include "qvs_services.h"
#include "loop_services.h"
#include "script_application.h"
#include "script_event_queue.h"
#include "script_class_procs.h"
#include "script_collection.h"
#include "str_helpers.h"
#include "script_classes.h"
#include "script_color.h"
#include "script_descriptors.h"
#include "script_constants.h"
#include "script_program.h"
#include "script_yield.h"
#include "shared_components.h"
#include "view_context.h"

namespace {

using namespace app::script;
using scriptengine::Value;

class ScriptProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string folder = platform::testing::BuildTreeBundleFolder();
        app::App().resources = platform::LoadLanguageBundle(folder.c_str(), "VLMRES", "EN");
        // The engine's service library is found beside the bundle.
        app::SetSharedComponentFolder(folder.c_str());
        InstallScriptHost();
        started = ScrEnsureEngine();
    }

    // Runs Function T of a module made of `body`: the error number (0 when
    // it ran) and T's result.
    static int Run(const std::string& body, Value* result = nullptr) {
        scriptengine::EngineInstance* instance = ScriptEngineInstance();
        if (!instance) return -1;
        auto module = instance->CompileText("Function T()\n" + body + "\nEnd Function\n", nullptr);
        if (!module) return -2;
        std::vector<Value> args;
        uint32_t block[5];
        Value out;
        const int status = static_cast<int>(instance->RunProcedure(*module, "T", args, block, &out));
        if (result) *result = out;
        return status;
    }
    static bool started;
};
bool ScriptProgram::started = false;

TEST_F(ScriptProgram, StartsAndRegistersEveryClass) {
    ASSERT_TRUE(app::App().resources) << "no language bundle";
    ASSERT_TRUE(started);
    EXPECT_EQ(ScriptEngineStartState(), 1);
    // A class the engine knows reaches the program's class procedure: the
    // Application and ApplicationWindow hand out the program's ones, a
    // Collection and a Color are made new;
    // classes whose objects are not made yet answer 429; a name that is no
    // class is an undefined procedure (35).
    for (const ScriptClassInfo& c : ScriptClasses()) {
        const bool made = c.number == kClassApplication || c.number == kClassAppWindow ||
                          c.number == kClassCollection || c.number == kClassColor;
        EXPECT_EQ(Run(std::string("Set o = New ") + c.name), made ? 0 : 429) << c.name;
    }
    EXPECT_EQ(Run("Set o = New Vellomar"), 35);
    EXPECT_EQ(Run("Set o = New findtoplowest"), 429);  // names in any case
}

TEST_F(ScriptProgram, GlobalFunctionsAndGlobals) {
    ASSERT_TRUE(started);
    EXPECT_EQ(Run("RunVellomarMacro \"Startup\""), 5);
    EXPECT_EQ(Run("VellomarDial \"555 0100\""), 5);
    EXPECT_EQ(Run("VellomarRing \"555 0100\""), 35);
    for (const char* global : {"CurrentDocument", "CurrentWindow", "CurrentView"}) {
        Value v;
        EXPECT_EQ(Run(std::string("T = ") + global + " Is Nothing", &v), 0) << global;
        EXPECT_EQ(v.tag(), scriptlang::Tag::Boolean) << global;
        EXPECT_NE(v.integer(), 0) << global;
    }
    Value v;
    EXPECT_EQ(Run("T = IsEmpty(CurrentTable)", &v), 0);
    EXPECT_NE(v.integer(), 0);
}

// A script reaches the program's Application object through its class
// procedure: members by name, objects it answers, values both ways, errors
// it raises, names it resolves.
TEST_F(ScriptProgram, ScriptsReachTheApplication) {
    ASSERT_TRUE(started);
    char folder[261] = {};
    app::AppGetProgramFolder(folder);
    char file[301] = {};
    GetModuleFileNameA(nullptr, file, sizeof file);
    struct Case {
        const char* body;
        std::string wanted;
    };
    const Case cases[] = {
        {"T = CurrentApplication.Name", "Vellomar"},
        {"T = CurrentApplication.Parent.Application.name", "Vellomar"},
        {"Set a = New Application\nT = a.Language & \"/\" & a.Interactive", std::string(app::App().languageCode) + "/-1"},
        {"T = CurrentApplication.Path", std::string(folder).substr(0, 255)},
        {"T = CurrentApplication.FullName", file},
        {"T = CurrentApplication.CurrentPrinter + CurrentApplication.Location", "0"},
        {"T = CurrentApplication Is Nothing", "False"},
        // No main window in this test: not visible, and setting it is accepted.
        {"CurrentApplication.Visible = True\nT = CurrentApplication.Visible", "0"},
        {"CurrentApplication.NewDocument\nT = 1", "1"},
        // A name no member has resolves along the parents, to the Application last.
        {"T = CurrentApplication.ApplicationWindow.Vellomar.Interactive", "-1"},
    };
    for (const Case& c : cases) {
        Value v;
        ASSERT_EQ(Run(c.body, &v), 0) << c.body;
        EXPECT_EQ(scriptlang::ToText(v), c.wanted) << c.body;
    }
    // Errors the object raises, by number and with their texts.
    EXPECT_EQ(Run("T = CurrentApplication.Nonsense"), 11026);
    EXPECT_EQ(Run("CurrentApplication.Name = \"Other\""), 0);  // read-only in effect: nothing changes
    Value v;
    ASSERT_EQ(Run("T = CurrentApplication.Name", &v), 0);
    EXPECT_EQ(scriptlang::ToText(v), "Vellomar");
    ASSERT_EQ(Run("On Error Resume Next\nx = CurrentApplication.Nonsense\nT = Err.Number", &v), 0);
    EXPECT_EQ(v.integer(), 11026);
    // The engine lets go of every reference it took.
    ASSERT_TRUE(ScrApplicationObject());
    EXPECT_EQ(ScrApplicationObject()->engineReferences(), 0);
}

std::vector<WPARAM> g_frameCommands;
LRESULT CALLBACK RecordingFrame(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) g_frameCommands.push_back(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// The main frame as scripts drive it, the way converted macros do: menu
// commands reach the frame's window; the frame's object leads back to the
// Application.
TEST_F(ScriptProgram, ScriptsSendMenuCommandsThroughTheApplicationWindow) {
    ASSERT_TRUE(started);
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingFrame;
    wc.lpszClassName = "ScriptTestFrame";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "ScriptTestFrame", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(frame);
    HWND saved = app::App().mainWindow;
    app::App().mainWindow = frame;
    g_frameCommands.clear();
    EXPECT_EQ(Run("CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_SORT)"), 0);
    EXPECT_EQ(Run("Set w = New ApplicationWindow\nw.DoMenuCommand IDM_FIND"), 0);
    EXPECT_EQ(g_frameCommands, (std::vector<WPARAM>{4408, 4401}));
    Value v;
    ASSERT_EQ(Run("T = CurrentApplication.ApplicationWindow.Parent.Name", &v), 0);
    EXPECT_EQ(scriptlang::ToText(v), "Vellomar");
    ASSERT_EQ(Run("T = CurrentApplication.ApplicationWindow.GetHandle()", &v), 0);
    EXPECT_EQ(v.integer(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(frame)));
    // With no view open Sort is greyed and Open can run: False and True.
    ASSERT_EQ(app::CurrentView().view, nullptr);
    for (const auto& [command, wanted] : {std::pair<std::string, int>{"IDM_SORT", 0}, {"IDM_OPEN", -1}}) {
        ASSERT_EQ(Run("T = CurrentApplication.ApplicationWindow.IsCommandEnabled(" + command + ")", &v), 0);
        EXPECT_EQ(v.integer(), wanted) << command;
    }
    // Without a frame the command goes nowhere and nothing fails.
    app::App().mainWindow = nullptr;
    EXPECT_EQ(Run("CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_SORT)"), 0);
    EXPECT_EQ(g_frameCommands.size(), 2u);
    app::App().mainWindow = saved;
    DestroyWindow(frame);
}

// The frame a quit asks to close: it counts the requests and stays.
int g_closeRequests = 0;
LRESULT CALLBACK ClosingFrame(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        ++g_closeRequests;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
void DeliverPosted() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Quit (and CloseWindow) asked while a script runs waits for the run's
// end: the frame is not closed under the script, not even by the messages
// its yields let through. Asked with no script running, it goes at once.
TEST_F(ScriptProgram, AQuitAskedWhileAScriptRunsWaitsForTheRunsEnd) {
    ASSERT_TRUE(started);
    WNDCLASSA wc{};
    wc.lpfnWndProc = ClosingFrame;
    wc.lpszClassName = "ScriptQuitFrame";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "ScriptQuitFrame", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(frame);
    HWND saved = app::App().mainWindow;
    app::App().mainWindow = frame;
    DeliverPosted();
    struct Case {
        const char* name;
        int state;  // the engine's state while the script runs
        const char* body;
    };
    const Case cases[] = {
        {"no run", 0, "CurrentApplication.Quit"},
        {"run", 3, "CurrentApplication.Quit"},
        {"run that yields after", 3, "CurrentApplication.Quit\nFor i = 1 To 2 * 151\nx = i\nNext"},
        {"close window in a run", 3, "CurrentApplication.CloseWindow"},
        {"design question in a run", 4, "CurrentApplication.Quit"},
    };
    for (const Case& c : cases) {
        g_closeRequests = 0;
        ScrSetEngineState(c.state);
        EXPECT_EQ(Run(c.body), 0) << c.name;
        DeliverPosted();
        const bool running = c.state != 0;
        EXPECT_EQ(g_closeRequests, running ? 0 : 1) << c.name;
        EXPECT_EQ(ScrQuitPending(), running) << c.name;
        ScrSetEngineState(0);
        DeliverPosted();
        EXPECT_EQ(g_closeRequests, 1) << c.name << ": asked once, when the run is over";
        EXPECT_FALSE(ScrQuitPending()) << c.name;
    }
    app::App().mainWindow = saved;
    DestroyWindow(frame);
}

// The start-up makes the deferred event queue through the loop services,
// the pump drains it while the engine exists, the exit deletes it.
// Collections made by scripts: counted, indexed from 0, walked by For Each
// in the order added, changed by Add, Remove, SetAt and Merge.
TEST_F(ScriptProgram, ScriptsMakeAndWalkCollections) {
    ASSERT_TRUE(started);
    const char* fill =
        "Set c = New Collection\nn = c.Add(CurrentApplication)\n"
        "n = c.Add(CurrentApplication.ApplicationWindow)\n";
    struct Case {
        std::string body;
        int error;
        std::string wanted;
    };
    const Case cases[] = {
        {"Set c = New Collection\nT = c.Count & c.IsEmpty", 0, "0-1"},
        {std::string(fill) + "T = n & c.Count & c.IsEmpty", 0, "220"},
        {std::string(fill) + "For Each o In c\nT = T & TypeName(o) & \";\"\nNext", 0, "Application;ApplicationWindow;"},
        {std::string(fill) + "T = c(1).Parent.Name & c(0).Name", 0, "VellomarVellomar"},
        {std::string(fill) + "T = c.Merge(c) & TypeName(c(3))", 0, "4ApplicationWindow"},
        // The script holds the Application too: Remove gives it back.
        {std::string(fill) + "Set a = CurrentApplication\nSet r = c.Remove(0)\nT = c.Count & TypeName(r) & TypeName(c(0))",
         0, "1ApplicationApplicationWindow"},
        // Only the collection held the Application: nothing comes back.
        {std::string(fill) + "x = c.Remove(0)\nT = IsEmpty(x) & c.Count", 0, "True1"},
        {std::string(fill) + "x = c.SetAt(1, CurrentApplication)\nT = TypeName(c(1))", 0, "Application"},
        {std::string(fill) + "Set d = New Collection\nn = d.Add(c)\nFor Each e In d\nT = e.Count\nNext", 0, "2"},
        {"Set c = New Collection\nx = c.Remove(0)", 9, ""},
        {std::string(fill) + "x = c.SetAt(2, CurrentApplication)", 9, ""},
        {"Set c = New Collection\nn = c.Add(5)", 11036, ""},
        {"Set c = New Collection\nn = c.Merge(Nothing)", 11036, ""},
        {"Set c = New Collection\nT = c(0)", 9, ""},
        {"T = CurrentApplication.Documents.Count & CurrentApplication.Colors.IsEmpty & TypeName(CurrentApplication.Dialogs)",
         0, "0-1BaseCollection"},
        {"For Each d In CurrentApplication.Documents\nT = 1\nNext\nT = T & \"none\"", 0, "none"},
        {"n = CurrentApplication.Documents.Add(CurrentApplication)", 438, ""},  // a BaseCollection has no Add
        // Objects that are no collections refuse to be walked.
        {"For Each o In CurrentApplication\nNext", 11010, ""},
    };
    AScriptObject* application = ScrApplicationObject();
    ASSERT_TRUE(application);
    const int32_t before = application->engineReferences();
    for (const Case& c : cases) {
        Value v;
        ASSERT_EQ(Run(c.body, &v), c.error) << c.body;
        if (!c.error) {
            EXPECT_EQ(scriptlang::ToText(v), c.wanted) << c.body;
        }
        // Whatever the collections took, they gave back.
        EXPECT_EQ(application->engineReferences(), before) << c.body;
    }
}

// ClassName("name") finds the class's object of that name.
TEST_F(ScriptProgram, ClassesFindTheirObjectsByName) {
    ASSERT_TRUE(started);
    Value v;
    ASSERT_EQ(Run("T = Application(\"vellomar\").Name", &v), 0);
    EXPECT_EQ(scriptlang::ToText(v), "Vellomar");
    EXPECT_EQ(Run("Set a = Application(\"Other\")"), 11019);
    // The application window has its name while there is a main window.
    EXPECT_EQ(Run("Set w = ApplicationWindow(\"VellomarWindow\")"), 11019);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ScriptFindFrame";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "ScriptFindFrame", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(frame);
    HWND saved = app::App().mainWindow;
    app::App().mainWindow = frame;
    ASSERT_EQ(Run("T = ApplicationWindow(\"vellomarwindow\").Parent.Name", &v), 0);
    EXPECT_EQ(scriptlang::ToText(v), "Vellomar");
    EXPECT_EQ(Run("Set w = ApplicationWindow(\"Vellomar\")"), 11019);
    // A class without a finder of its own looks from the running script.
    ASSERT_EQ(Run("T = Window(\"VellomarWindow\").GetHandle() = CurrentApplication.ApplicationWindow.GetHandle()", &v), 0);
    EXPECT_EQ(scriptlang::ToText(v), "True");
    EXPECT_EQ(Run("Set w = Window(\"Nowhere\")"), 11007);
    app::App().mainWindow = saved;
    DestroyWindow(frame);
}

TEST_F(ScriptProgram, EventQueueFollowsTheStartUpAndThePump) {
    ASSERT_TRUE(started);
    app::Loop().CreateScriptQueue();
    ASSERT_TRUE(ScrTheEventQueue());
    std::vector<uint32_t> fired;
    SetScrEventFiring([&](const ScrEventRequest& r) {
        fired.push_back(r.eventId);
        return 0u;
    });
    ScrQueueEvent(nullptr, nullptr, nullptr, 100, 0, nullptr, 0);
    ScrQueueEvent(nullptr, nullptr, nullptr, 107, 0, nullptr, 0);
    EXPECT_TRUE(fired.empty());
    app::Loop().RunScriptEvents();
    EXPECT_EQ(fired, (std::vector<uint32_t>{107, 100}));
    app::Loop().DeleteScriptQueue();
    EXPECT_EQ(ScrTheEventQueue(), nullptr);
    SetScrEventFiring(nullptr);
}

TEST_F(ScriptProgram, ConstantsOfTheBundle) {
    ASSERT_TRUE(started);
    // Every entry of the three lists reads as its value.
    struct List {
        int id, type, bytes;
        size_t atLeast;
    };
    size_t total = 0;
    for (const List& list : {List{kConstantsShort, kConstantsShortType, 2, 25}, List{kConstantsLong, kConstantsLongType, 4, 0},
                             List{kConstantsEnumerated, kConstantsEnumeratedType, 4, 116}}) {
        HMODULE bundle = app::App().resources;
        HRSRC found = FindResourceA(bundle, MAKEINTRESOURCE(list.id), MAKEINTRESOURCE(list.type));
        ASSERT_TRUE(found) << list.id;
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(bundle, found)));
        const auto entries = ReadConstantList(data, SizeofResource(bundle, found), list.bytes);
        EXPECT_GE(entries.size(), list.atLeast) << list.id;
        for (const ScriptConstant& c : entries) {
            Value v;
            ASSERT_EQ(Run("T = " + c.name, &v), 0) << c.name;
            EXPECT_EQ(v.integer(), c.value) << c.name;
        }
        total += entries.size();
    }
    EXPECT_GE(total, 141u);

    // The names converted macros write, with the values the program and
    // the find and sort classes take.
    struct Named {
        const char* name;
        int64_t value;
    };
    const Named names[] = {
        {"QrnSortAscending", 0x3F0000A2},   {"QrnSortDescending", 0x3F0000A3}, {"VlmFindTop", 0x3F100240},
        {"VlmFindTopPercent", 0x3F100241},  {"VlmFindLowest", 0x3F100242},     {"VlmFindLowestPercent", 0x3F100243},
        {"$VlmWorkSheet", 0x3F100124},      {"VlmForm", 0x3F100120},           {"IDM_OPEN", app::kCmdOpen},
        {"IDM_SAVEAS", app::kCmdSaveAs},    {"IDM_CLOSEANDDISC", app::kCmdCloseAndDisconnect},
        {"IDM_FINDASSISTANT", app::kCmdFindAssistant},
        {"idm_find", 4401},                 {"IDM_SORT", 4408},                 {"IDM_ZOOMOUT", 4328},
    };
    for (const Named& n : names) {
        Value v;
        ASSERT_EQ(Run(std::string("T = ") + n.name, &v), 0) << n.name;
        EXPECT_EQ(v.integer(), n.value) << n.name;
    }
}

// The registry of the service manager as the program left it: whether the
// instance service is bound, and which library "ADPT" names.
struct RegistryView {
    bool instanceServiceBound = false;
    std::string adapterLibrary;
};
RegistryView ReadRegistry() {
    RegistryView view;
    HMODULE library = LoadLibraryA("qrnsn40.dll");
    if (!library) return view;
    auto init = reinterpret_cast<QvsSrvMgrInitFn>(GetProcAddress(library, "QVSSrvMgrInit"));
    QvsManager* manager = init ? init() : nullptr;
    if (manager) {
        QvsRegistry* registry = manager->registry(manager);
        if (QvsComponentService* s = registry->find(registry, QvsTag("QSI "))) {
            view.instanceServiceBound = true;
            s->release(s);
        }
        if (const char* adapter = registry->libraryOf(registry, QvsTag("ADPT"))) view.adapterLibrary = adapter;
        manager->release(manager);
    }
    FreeLibrary(library);
    return view;
}

TEST_F(ScriptProgram, InstanceAndWorkspaceComeFromTheEngineLibraries) {
    ASSERT_TRUE(started);
    const RegistryView view = ReadRegistry();
    EXPECT_TRUE(view.instanceServiceBound);
    EXPECT_EQ(view.adapterLibrary, "qrlrn40.dll");
    EXPECT_TRUE(ScriptEditorWorkspace());
    scriptengine::EngineInstance* instance = ScriptEngineInstance();
    ASSERT_TRUE(instance);
    EXPECT_TRUE(instance->workspaceOpened());
    EXPECT_EQ(instance->languageMode(), 1);
    // The classes came with their descriptors: members by name through the
    // bases, and the help stem written into each.
    EXPECT_EQ(instance->MemberId(19, "objectlistall"), 0x04007727u);  // MailingLabels
    EXPECT_EQ(instance->MemberId(15, "ObjectList"), 30010u);          // Report, its own
    EXPECT_EQ(instance->MemberId(23, "Height"), 20003u);  // RepeatingPanel through its base Panel
    EXPECT_EQ(instance->MemberId(46, "NEW"), 0x04000000u | 7900);
    EXPECT_EQ(instance->MemberId(46, "Visible"), 0u);
    for (const auto& d : ScrClassDescriptors()) {
        ASSERT_TRUE(d.helpStem) << d.name;
        EXPECT_EQ(std::string(d.helpStem).substr(0, 6), "QVSN60");
        EXPECT_EQ(std::strlen(d.helpStem), 8u) << d.helpStem;
    }
    // The program's folder and the editor library's folder.
    EXPECT_NE(instance->modulePath().find(';'), std::string::npos) << instance->modulePath();
}

// The editor's frame class carries icon 29987; the two context menus come
// from the bundle, the debug one with the commands whose texts the editor
// sets at positions 6 to 9.
TEST_F(ScriptProgram, EditorFrameClassIconAndContextMenus) {
    ASSERT_TRUE(started);
    WNDCLASSA wc{};
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "ScrFrameWindow", &wc));
    // The icon-bar glue keeps two pointer-wide words, the view window a third.
    EXPECT_EQ(wc.cbWndExtra, static_cast<int>(3 * sizeof(LONG_PTR)));
    EXPECT_TRUE(wc.hIcon);
    EXPECT_TRUE(LoadIconA(app::App().resources, MAKEINTRESOURCE(29987)));
    struct Expect {
        const char* name;
        int position;
        UINT command;
    };
    for (const Expect& e : {Expect{"IDMENU_SCRIPT_RIGHT_EDIT_MENU", 10, 1321},
                            Expect{"IDMENU_SCRIPT_RIGHT_EDIT_MENU", 11, 1322},
                            Expect{"IDMENU_SCRIPT_RIGHT_DEBUG_MENU", 6, 1345},
                            Expect{"IDMENU_SCRIPT_RIGHT_DEBUG_MENU", 7, 1347},
                            Expect{"IDMENU_SCRIPT_RIGHT_DEBUG_MENU", 8, 1349},
                            Expect{"IDMENU_SCRIPT_RIGHT_DEBUG_MENU", 9, 1350}}) {
        HMENU menu = LoadMenuA(app::App().resources, e.name);
        ASSERT_TRUE(menu) << e.name;
        HMENU first = GetSubMenu(menu, 0);
        ASSERT_TRUE(first) << e.name;
        EXPECT_EQ(GetMenuItemID(first, e.position), e.command) << e.name << " " << e.position;
        DestroyMenu(menu);
    }
}

// The engine reaches the class procedures through the callbacks the start
// gave its "DLIB" service: the program by its module name, then procedure n.
TEST_F(ScriptProgram, EngineFindsClassProceduresThroughTheLibraryService) {
    ASSERT_TRUE(started);
    HMODULE library = LoadLibraryA("qrnsn40.dll");
    ASSERT_TRUE(library);
    auto init = reinterpret_cast<QvsServiceInitFn>(GetProcAddress(library, "QVSServiceInit"));
    auto term = reinterpret_cast<QvsServiceTermFn>(GetProcAddress(library, "QVSServiceTerm"));
    ASSERT_TRUE(init && term);
    QvsService* libraries = init(QvsTag("DLIB"));
    ASSERT_TRUE(libraries && libraries->classProcedure);
    for (int number : {1, 26, 27, 47})
        EXPECT_EQ(libraries->classProcedure(libraries, "VELLOMAR.EXE", number),
                  reinterpret_cast<void*>(ScrClassProcTable()[number - 1]))
            << number;
    EXPECT_EQ(libraries->classProcedure(libraries, "Vellomar.exe", 48), nullptr);
    // Another module is loaded as a library; it has no class procedures.
    EXPECT_EQ(libraries->classProcedure(libraries, "nosuchmodule.dll", 26), nullptr);
    term(QvsTag("DLIB"));
    FreeLibrary(library);
}

// Last: the stop ends the instance.
TEST_F(ScriptProgram, ZzStopEndsTheInstance) {
    ASSERT_TRUE(started);
    StopScriptEngine();
    EXPECT_EQ(ScriptEngineInstance(), nullptr);
    EXPECT_EQ(ScriptEditorWorkspace(), nullptr);
    EXPECT_EQ(ScrApplicationObject(), nullptr);
    EXPECT_EQ(Run("T = 1"), -1);
    // The manager's last use ended with the instance: nothing stays bound.
    const RegistryView view = ReadRegistry();
    EXPECT_FALSE(view.instanceServiceBound);
    EXPECT_EQ(view.adapterLibrary, "");
}

}  // namespace
