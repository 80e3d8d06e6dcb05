// A document's scripts: the modules in its script storage, saved and read
// back with the document, its procedures listed for the macros, run by
// name, by Run steps and by events as the trust setting allows, and the
// file's SCRIPT tree read by other programs (python3-olefile, gsf).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "document_startup.h"
#include "load_fixture.h"
#include "macro_model.h"
#include "macro_recorder_host.h"
#include "macro_run.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/python_session.h"
#include "platform/win_dialogs.h"
#include "platform/win_menus.h"
#include "open_document.h"
#include "preferences.h"
#include "save_document.h"
#include "script_callbacks.h"
#include "script_classes.h"
#include "dispatcher.h"
#include "neighbours.h"
#include "script_doc_window.h"
#include "script_document.h"
#include "script_event_queue.h"
#include "script_modules.h"
#include "script_editor_commands.h"
#include "script_editor_frame.h"
#include "script_editor_print.h"
#include "script_editor_run.h"
#include "script_debugger.h"
#include "platform/win_print.h"
#include "script_editor_rules.h"
#include "dialog_runners.h"
#include "file_dialog_hook.h"
#include "message_box.h"
#include "script_editor_text.h"
#include "script_procedures.h"
#include "script_program.h"
#include "script_registry.h"
#include "script_run.h"
#include "script_storage.h"
#include "script_style_values.h"
#include "script_color.h"
#include "class_protocol.h"
#include "script_class_procs.h"
#include "platform/vlmrsup.h"
#include "script_trust.h"
#include "script_yield.h"
#include "object_code.h"
#include "shared_components.h"
#include "view_context.h"

namespace {

using namespace app::script;
using macros::DocumentCodePolicy;

constexpr char kGlobalsStream[] = "SCRIPT/A007VlmrGlobObj897.s";

constexpr int kDocumentWindowClass = 2;
constexpr int kLineClass = 6, kTextBoxClass = 9;

constexpr uint32_t B(int n) { return 1u << n; }

// A script-visible object with events (a document window's) under the
// Document.
class EventObject final : public AScriptObject {
public:
    std::string ScriptName() const override { return "Orders:Items"; }
    void* OwningDocument() const override { return Parent() ? Parent()->OwningDocument() : nullptr; }
    int ClassNumber() const override { return kDocumentWindowClass; }
};

class ScriptDocument : public load_test::LoadTest {
protected:
    static void SetUpTestSuite() {
        const std::string folder = platform::testing::BuildTreeBundleFolder();
        app::App().resources = platform::LoadLanguageBundle(folder.c_str(), "VLMRES", "EN");
        app::SetSharedComponentFolder(folder.c_str());
        InstallScriptHost();
        // The owners of the style-value test stand for a line and a text
        // box: their classes answer through the default procedure.
        for (int drawn : {kLineClass, kTextBoxClass}) SetScriptClassProc(drawn, &ScrDefaultClassProc);
        started = ScrEnsureEngine();
        ScrInstallDocumentScripts();
    }
    void SetUp() override {
        LoadTest::SetUp();
        AnswerBoxes(IDOK);
        SetPolicy("Always");
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        // The program frees a document's macro lists through the macros'
        // document sections, which these tests do not install.
        for (DocumentRecord* d : docs_) macros::MacFreeDocumentLists(d);
        LoadTest::TearDown();
    }
    static void AnswerBoxes(int button) {
        platform::ClearDialogAnswers();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP, IDD_MSGBOX_YESNO})
            platform::AnswerDialog(box, {platform::DialogStep::Press(button)});
    }
    static size_t Shown() { return platform::DialogsShown().size(); }
    static void SetPolicy(const char* policy) {
        app::RegWriteStringById(IDS_PREFS_KEY, "RunDocumentCode", policy);
        app::RegWriteStringById(IDS_PREFS_KEY, "TrustedFolders", "");
    }
    // The document's global script, written through the module requests.
    static bool WriteScript(DocumentRecord* doc, const std::string& text) {
        ScrDocumentWrapper(doc, true);
        ScrModuleHandle* handle = ScrOpenModule(ScrDocumentScriptObject(doc), kModuleSource, true);
        if (!handle) return false;
        uint32_t done = 0;
        const uint32_t status = ScrWriteModule(handle, text.data(), static_cast<uint32_t>(text.size()), &done);
        ScrCloseModule(handle);
        return status == 0 && done == text.size();
    }
    static std::vector<std::string> Offered(const DocumentRecord* doc) {
        const macros::AMacroArray* array = macros::MacArray(doc);
        return array ? array->procedures : std::vector<std::string>{};
    }
    static bool started;
};
bool ScriptDocument::started = false;

// Writing creates the storages on the way; reading an object that has
// none creates nothing; a second reader has its own position while the
// module is being written.
TEST_F(ScriptDocument, ModulesAreReadAndWrittenInTheObjectsStorages) {
    DocumentRecord* doc = BuildDocument();
    AScriptDocument* wrapper = ScrDocumentWrapper(doc, true);
    ASSERT_NE(wrapper, nullptr);
    AScriptObject* globals = ScrDocumentScriptObject(doc);
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(ScrScriptPath(globals), (std::vector<std::string>{"A007VlmrGlobObj897"}));

    auto* view = new EventObject;
    view->SetParent(wrapper);
    ScrRegisterWrapper(view, false);
    EXPECT_EQ(ScrScriptPath(view), (std::vector<std::string>{"OrdersA3Q470Items", "VellomarDoc"}));

    // Nothing is there yet: reading fails and makes no storage.
    EXPECT_EQ(ScrOpenModule(globals, kModuleSource, false), nullptr);
    EXPECT_EQ(docio::DocScriptStorage(doc), nullptr);
    ASSERT_TRUE(ScrWriteModuleText(view, kModuleObjectCode, "code"));
    IStorage* root = docio::DocScriptStorage(doc);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ScrOpenModule(globals, kModuleSource, false), nullptr) << "the view's code is not the globals' source";

    // An object below one without a storage: reading makes none on the way.
    auto* button = new EventObject;
    button->SetParent(view);
    ScrRegisterWrapper(button, false);
    EXPECT_EQ(ScrOpenModule(button, kModuleSource, false), nullptr);
    IStorage* level = nullptr;
    ASSERT_TRUE(SUCCEEDED(root->OpenStorage("VellomarDoc", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &level)));
    IStorage* missing = nullptr;
    EXPECT_TRUE(FAILED(level->OpenStorage("OrdersA3Q470Items", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                          &missing)));
    if (missing) missing->Release();
    level->Release();

    ScrModuleHandle* writer = ScrOpenModule(globals, kModuleSource, true);
    ASSERT_NE(writer, nullptr);
    uint32_t done = 0;
    EXPECT_EQ(ScrWriteModule(writer, "Sub A\r\nEnd Sub\r\n", 16, &done), 0u);
    EXPECT_EQ(done, 16u);
    ScrModuleHandle* first = ScrOpenModule(globals, kModuleSource, false);
    ScrModuleHandle* second = ScrOpenModule(globals, kModuleSource, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ScrModuleSize(first), 16u);
    char a[6] = {}, b[4] = {};
    EXPECT_EQ(ScrReadModule(first, a, 5), 5u);
    EXPECT_EQ(ScrReadModule(second, b, 3), 3u);
    EXPECT_STREQ(a, "Sub A");
    EXPECT_STREQ(b, "Sub");
    for (ScrModuleHandle* h : {first, second, writer}) ScrCloseModule(h);
    EXPECT_EQ(ScrOpenModuleCount(), 0u);
    EXPECT_EQ(ScrChangedScripts(doc).size(), 2u);

    std::string text;
    ASSERT_TRUE(ScrReadModuleText(globals, kModuleSource, &text));
    EXPECT_EQ(text, "Sub A\r\nEnd Sub\r\n");
    // The copy under a new name replaces what the destination has.
    IStorage* other = nullptr;
    ASSERT_TRUE(SUCCEEDED(AnsStgCreateDocfile(nullptr, STGM_DELETEONRELEASE | STGM_CREATE | STGM_READWRITE |
                                                           STGM_SHARE_EXCLUSIVE, 0, &other)));
    ScrCopyObjectScripts(root, other, globals, "Copy");
    ScrCopyObjectScripts(root, other, globals, "Copy");
    load_test::Streams copied;
    load_test::CollectStreams(other, "", &copied);
    other->Release();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.count("Copy.s"), 1u);
    // Renamed, the object's modules follow its new name; a name too long
    // for the storage renames nothing.
    class Renamed final : public AScriptObject {
    public:
        std::string StorageName() const override { return name; }
        void* OwningDocument() const override { return Parent() ? Parent()->OwningDocument() : nullptr; }
        std::string name = "Old";
    };
    auto* renamed = new Renamed;
    renamed->SetParent(wrapper);
    ScrRegisterWrapper(renamed, false);
    ASSERT_TRUE(ScrWriteModuleText(renamed, kModuleSource, "Sub R\r\nEnd Sub\r\n"));
    EXPECT_EQ(ScrRenameObjectScripts(renamed, "New:1"), 1);
    EXPECT_FALSE(ScrReadModuleText(renamed, kModuleSource, &text)) << "nothing left under the old name";
    renamed->name = "New:1";
    EXPECT_TRUE(ScrReadModuleText(renamed, kModuleSource, &text));
    EXPECT_EQ(text, "Sub R\r\nEnd Sub\r\n");
    AnswerBoxes(IDOK);
    EXPECT_EQ(ScrRenameObjectScripts(renamed, std::string(79, 'z') + "("), 0);
    EXPECT_EQ(Shown(), 1u);
    EXPECT_TRUE(ScrReadModuleText(renamed, kModuleSource, &text)) << "a refused name renames nothing";
    // A name that was longer than 80 characters is not refused for growing.
    EXPECT_EQ(ScrRenameObjectScripts(renamed, std::string(81, 'x') + "!"), 1);

    ScrDeleteObjectScripts(globals);
    EXPECT_FALSE(ScrReadModuleText(globals, kModuleSource, &text));
    EXPECT_TRUE(ScrReadModuleText(view, kModuleObjectCode, &text));
    EXPECT_EQ(text, "code");

    // An object that goes leaves the changed scripts; the document that
    // goes takes the wrappers under it.
    const auto changed = [&](const AScriptObject* w) {
        for (AScriptObject* c : ScrChangedScripts(doc))
            if (c == w) return true;
        return false;
    };
    ASSERT_TRUE(changed(renamed));
    ASSERT_TRUE(ScrReleaseWrapper(renamed));
    EXPECT_FALSE(changed(renamed));
    ScrReleaseDocumentWrapper(doc);
    EXPECT_FALSE(ScrWrapperKept(view));
    EXPECT_FALSE(ScrWrapperKept(button));
}

// A name that escaping makes longer than 80 characters cannot hold
// scripts: the path is refused with message 33004.
TEST_F(ScriptDocument, ANameTooLongForTheStorageIsRefused) {
    class Named final : public AScriptObject {
    public:
        explicit Named(std::string name) : name_(std::move(name)) {}
        std::string StorageName() const override { return name_; }
        void* OwningDocument() const override { return Parent() ? Parent()->OwningDocument() : nullptr; }
        std::string name_;
    };
    DocumentRecord* doc = BuildDocument();
    AScriptDocument* wrapper = ScrDocumentWrapper(doc, true);
    auto* fits = new Named(std::string(79, 'x'));
    auto* grows = new Named(std::string(78, 'x') + "/");
    for (Named* n : {fits, grows}) {
        n->SetParent(wrapper);
        ScrRegisterWrapper(n, false);
    }
    AnswerBoxes(IDOK);
    EXPECT_EQ(ScrScriptPath(fits).size(), 2u);
    EXPECT_EQ(Shown(), 0u);
    EXPECT_TRUE(ScrScriptPath(grows).empty());
    EXPECT_EQ(ScrOpenModule(grows, kModuleSource, true), nullptr);
    EXPECT_EQ(Shown(), 2u) << "each refusal says so";
}

// Saved, the document's scripts are in its SCRIPT storage; reopened, its
// procedures are offered to the macros at once; saved again without
// touching the scripts, SCRIPT is written from the private copy.
TEST_F(ScriptDocument, ScriptsGoThroughASaveAndAReopen) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    const std::string text = "Sub Greet\r\n  x = 1\r\nEnd Sub\r\nFunction Twice(n)\r\n  Twice = 2 * n\r\nEnd Function\r\n";
    ASSERT_TRUE(WriteScript(doc, text));
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    load_test::Streams saved = load_test::FileStreams(path_);
    ASSERT_EQ(saved.count(kGlobalsStream), 1u);
    EXPECT_EQ(std::string(saved.at(kGlobalsStream).begin(), saved.at(kGlobalsStream).end()), text);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Offered(back), (std::vector<std::string>{"Greet", "Twice"}));
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    load_test::Streams again = load_test::FileStreams(path_);
    ASSERT_EQ(again.count(kGlobalsStream), 1u);
    EXPECT_EQ(again.at(kGlobalsStream), saved.at(kGlobalsStream));
}

// A source that is not script text (another engine's format): the
// readable scripts load and run, the other is named once and saved back
// byte for byte.
TEST_F(ScriptDocument, UnreadableScriptsAreKeptAndNamedOnce) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    AScriptDocument* wrapper = ScrDocumentWrapper(doc, true);
    auto* view = new EventObject;
    view->SetParent(wrapper);
    ScrRegisterWrapper(view, false);
    const std::string binary("QS\0\x01\x02binary", 11);
    ASSERT_TRUE(ScrWriteModuleText(view, kModuleSource, binary));
    ASSERT_TRUE(WriteScript(doc, "Sub Greet\r\nEnd Sub\r\n"));
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    AScriptDocument* backWrapper = ScrDocumentWrapper(back, false);
    ASSERT_NE(backWrapper, nullptr);
    auto* backView = new EventObject;
    backView->SetParent(backWrapper);
    ScrRegisterWrapper(backView, false);
    AnswerBoxes(IDOK);
    std::vector<std::string> names;
    EXPECT_FALSE(ScrObjectProcedures(backView, &names));
    EXPECT_FALSE(ScrObjectProcedures(backView, &names));
    EXPECT_EQ(Shown(), 1u) << "named once";
    EXPECT_EQ(ScrRunProcedure(back, "Greet"), 0);
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    const load_test::Streams saved = load_test::FileStreams(path_);
    const std::string stream = "SCRIPT/VellomarDoc/OrdersA3Q470Items.s";
    ASSERT_EQ(saved.count(stream), 1u);
    EXPECT_EQ(std::string(saved.at(stream).begin(), saved.at(stream).end()), binary);
}

// Procedures are found with their exact names; a missing one answers -2
// without running; a run error shows the run-error box.
TEST_F(ScriptDocument, ProceduresRunByTheirExactNames) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    EXPECT_TRUE(ScrHasProcedure(doc, "Greet")) << "a document without a script object";
    EXPECT_EQ(ScrRunProcedure(doc, "Greet"), macros::kRunNotFound);
    ASSERT_TRUE(WriteScript(doc, "Sub Greet\r\nMessageBox \"hello\"\r\nEnd Sub\r\nSub Fail\r\nx = 1 / 0\r\nEnd Sub\r\n"));
    struct Case {
        const char* name;
        bool has;
        int result;
        size_t boxes;
    } cases[] = {
        {"Greet", true, 0, 1}, {"greet", false, -2, 0}, {"Fail", true, 0, 1}, {"Other", false, -2, 0}, {"", false, -2, 0},
    };
    for (const Case& c : cases) {
        AnswerBoxes(IDOK);
        EXPECT_EQ(ScrHasProcedure(doc, c.name), c.has) << c.name;
        EXPECT_EQ(ScrRunProcedure(doc, c.name), c.result) << c.name;
        EXPECT_EQ(Shown(), c.boxes) << c.name;
    }
    EXPECT_EQ(ScrRunProcedure(doc, nullptr), macros::kRunNotFound);
    EXPECT_EQ(ScrRunProcedure(nullptr, "Greet"), macros::kRunNotFound);
}

// A macro's text handed to the script: a procedure of the same name (other
// letters) is replaced, a new one added, both offered to the macros at
// once and saved; a script that cannot be read is never written over.
TEST_F(ScriptDocument, TakenTextBecomesAProcedureOfTheScript) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    EXPECT_EQ(ScrEditorTakeText(doc, "Show", "Beep\n"), -1) << "no script object";
    ASSERT_TRUE(WriteScript(doc, "Sub Keep\r\nEnd Sub\r\nSub Show\r\nx = 1\r\nEnd Sub\r\n"));
    doc->flags &= ~0x02u;
    EXPECT_EQ(ScrEditorTakeText(doc, "show", "CurrentWindow.Browse\n"), 0);
    EXPECT_NE(doc->flags & 0x02u, 0u);
    EXPECT_EQ(ScrEditorTakeText(doc, "Added", "x = 2\n"), 0);
    EXPECT_EQ(Offered(doc), (std::vector<std::string>{"Keep", "show", "Added"}));
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const load_test::Streams saved = load_test::FileStreams(path_);
    ASSERT_EQ(saved.count(kGlobalsStream), 1u);
    const std::string expected =
        "Sub Keep\r\nEnd Sub\r\nSub show\r\nCurrentWindow.Browse\r\nEnd Sub\r\n\r\nSub Added\r\nx = 2\r\nEnd Sub\r\n";
    EXPECT_EQ(std::string(saved.at(kGlobalsStream).begin(), saved.at(kGlobalsStream).end()), expected);
    // The editor opened on the script and shows what it holds now.
    HWND frame = ScrFindEditorFrame(doc);
    ASSERT_NE(frame, nullptr);
    HWND edit = GetWindow(GetDlgItem(frame, kEditorHostId), GW_CHILD);
    ASSERT_NE(edit, nullptr);
    char shown[256] = {};
    GetWindowTextA(edit, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), expected);
    ScrEngineCallback(nullptr, doc, kReqCloseEditorFrame, nullptr, nullptr);

    const std::string binary("QS\0\x01\x02binary", 11);
    ASSERT_TRUE(WriteScript(doc, binary));
    EXPECT_EQ(ScrEditorTakeText(doc, "Show", "Beep\n"), -1);
    std::string kept;
    ASSERT_TRUE(ScrReadModuleText(ScrDocumentScriptObject(doc), kModuleSource, &kept));
    EXPECT_EQ(kept, binary);
}

// The editor's frame as the editor library asks for it: its host child,
// its title with a long document name, its rectangle kept maximised or not
// from one frame to the next, and its menus' states from the editor flags.
TEST_F(ScriptDocument, EditorFramesKeepTheirPlaceAndTitle) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    app::PrefSetString(kPrefEditorFrameRect, "");
    const auto open = [&] {
        HWND host = nullptr;
        EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqCreateEditorFrame, nullptr, &host), 0u);
        return host ? GetParent(host) : nullptr;
    };
    const auto close = [&](HWND frame) {
        EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqCloseEditorFrame, nullptr, nullptr), 0u);
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_EQ(ScrFindEditorFrame(doc), nullptr);
    };
    const struct { const char* path; const char* title; } names[] = {
        {"/data/ABCDEFGHIJKLMNOP.VLM", "Script - ABCDEFGHIJKLMNOP.VLM"},        // 20 characters
        {"/data/ABCDEFGHIJKLMNOPQ.VLM", "Script - ABCDEFGHIJKLMNOPQ.VLM..."},   // 21
    };
    for (const auto& n : names) {
        std::snprintf(doc->name, sizeof doc->name, "%s", n.path);
        HWND frame = open();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(ScrFindEditorFrame(doc), frame);
        EXPECT_NE(GetDlgItem(frame, kEditorHostId), nullptr);
        char title[128] = {};
        GetWindowTextA(frame, title, sizeof title);
        EXPECT_STREQ(title, n.title);
        close(frame);
    }

    HWND frame = open();
    ASSERT_NE(frame, nullptr);
    MoveWindow(frame, 30, 40, 500, 300, TRUE);
    RECT client{}, host{};
    GetClientRect(frame, &client);
    GetClientRect(GetDlgItem(frame, kEditorHostId), &host);
    EXPECT_EQ(host.right, client.right) << "the host fills a frame without an icon bar";
    EXPECT_EQ(host.bottom, client.bottom);
    close(frame);
    frame = open();
    RECT placed{};
    GetWindowRect(frame, &placed);
    EXPECT_FALSE(IsZoomed(frame));
    EXPECT_EQ(placed.left, 30);
    EXPECT_EQ(placed.right, 530);
    ShowWindow(frame, SW_MAXIMIZE);
    close(frame);
    char stored[80] = {};
    app::PrefGetString(kPrefEditorFrameRect, "", stored, sizeof stored);
    EXPECT_NE(std::strchr(stored, '-'), nullptr) << stored;
    frame = open();
    EXPECT_TRUE(IsZoomed(frame)) << "closed maximised, reopened maximised";

    // No editor window is open in the library: its flag word is 0, so
    // commands that need a flag are off and those that need one clear are on.
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 1301, "Copy");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Edit");
    for (UINT id : {1300u, 1327u, 1280u, 1287u}) AppendMenuA(menu, MF_STRING, id, "item");
    SendMessageA(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED)) << "a submenu of disabled commands";
    EXPECT_EQ(GetMenuState(menu, 1300, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(menu, 1327, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(menu, 1280, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(menu, 1287, MF_BYCOMMAND) & MF_CHECKED, 0u) << "the frame has no visible icon bar";
    DestroyMenu(menu);
    close(frame);
}

// The editor opened by its command shows the document's script; what is
// typed there goes back to the document as the frame closes and runs; its
// flag word follows the selection.
TEST_F(ScriptDocument, TheEditorShowsTheScriptAndKeepsWhatIsTyped) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    ASSERT_TRUE(WriteScript(doc, "Sub Old\r\nEnd Sub\r\n"));
    app::CurrentView().document = doc;
    EXPECT_EQ(app::CommandNeighbours().ScrHandleIdeCommand(nullptr, 1279), 1);
    app::CurrentView().document = nullptr;
    HWND frame = ScrFindEditorFrame(doc);
    ASSERT_NE(frame, nullptr);
    HWND edit = GetWindow(GetDlgItem(frame, kEditorHostId), GW_CHILD);
    ASSERT_NE(edit, nullptr);
    char shown[128] = {};
    GetWindowTextA(edit, shown, sizeof shown);
    EXPECT_STREQ(shown, "Sub Old\r\nEnd Sub\r\n");

    // Recorded into the editor (no procedure name): the text goes in at the caret.
    SendMessageA(edit, EM_SETSEL, 0, 0);
    EXPECT_EQ(ScrEditorTakeText(doc, "", "CurrentWindow.NextRecord\n"), 0);
    GetWindowTextA(edit, shown, sizeof shown);
    EXPECT_STREQ(shown, "CurrentWindow.NextRecord\r\nSub Old\r\nEnd Sub\r\n");

    SendMessageA(edit, EM_SETSEL, 0, 0);
    const uint32_t noSelection = ScrEditorFlags(doc);
    EXPECT_EQ(noSelection & 0x100u, 0u) << "no cut without a selection";
    SendMessageA(edit, EM_SETSEL, 0, 3);
    EXPECT_NE(ScrEditorFlags(doc) & 0x100u, 0u);

    SetWindowTextA(edit, "Sub Hello\r\nMessageBox \"Hi\"\r\nEnd Sub\r\n");
    SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    SendMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(frame));
    std::string kept;
    ASSERT_TRUE(ScrReadModuleText(ScrDocumentScriptObject(doc), kModuleSource, &kept));
    EXPECT_EQ(kept, "Sub Hello\r\nMessageBox \"Hi\"\r\nEnd Sub\r\n");
    AnswerBoxes(IDOK);
    const size_t before = Shown();
    EXPECT_EQ(ScrRunProcedure(doc, "Hello"), 0);
    EXPECT_EQ(Shown(), before + 1) << "the box of MessageBox";
}

// The macros' references to procedures (8001 on) follow the procedures when
// the script changes; a reference to one that went is emptied.
TEST_F(ScriptDocument, MacroReferencesFollowTheProcedures) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    ASSERT_TRUE(WriteScript(doc, "Sub A\r\nEnd Sub\r\nSub B\r\nEnd Sub\r\nSub C\r\nEnd Sub\r\n"));
    ASSERT_EQ(ScrListDocumentProcedures(doc), 0);
    ASSERT_EQ(Offered(doc), (std::vector<std::string>{"A", "B", "C"}));
    auto macro = std::make_unique<macros::Macro30>();
    macro->name = "Calls";
    for (int n : {8001, 8002, 8003}) {
        macros::MacStep run(macros::kStepRun);
        run.SetValueHalves(static_cast<uint16_t>(n), 0);
        macro->steps.push_back(run);
    }
    macros::MacArrayEnsure(doc)->Append(std::move(macro));
    ASSERT_TRUE(WriteScript(doc, "Sub C\r\nEnd Sub\r\nSub A\r\nEnd Sub\r\nSub D\r\nEnd Sub\r\n"));
    ASSERT_EQ(ScrListDocumentProcedures(doc), 0);
    EXPECT_EQ(Offered(doc), (std::vector<std::string>{"C", "A", "D"}));
    const macros::Macro30& m = *macros::MacArray(doc)->At(0);
    EXPECT_EQ(m.steps[0].Value1(), 8002) << "A moved to the second place";
    EXPECT_EQ(static_cast<int16_t>(m.steps[1].Value1()), macros::kNoMacro) << "B went";
    EXPECT_EQ(m.steps[2].Value1(), 8001) << "C moved to the first place";
}

// A Run step to a procedure (macro 8001) and an event run only as the
// trust setting allows; with Ask, No runs nothing and Yes runs it.
TEST_F(ScriptDocument, RunStepsAndEventsAskTheTrustDecision) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    ASSERT_TRUE(WriteScript(doc, "Sub Greet\r\nMessageBox \"hello\"\r\nEnd Sub\r\n"));
    ASSERT_EQ(ScrListDocumentProcedures(doc), 0);
    auto* view = new EventObject;
    view->SetParent(ScrDocumentWrapper(doc, false));
    ScrRegisterWrapper(view, false);
    ASSERT_TRUE(ScrWriteModuleText(view, kModuleSource,
                                   "Sub Change(a, b)\r\nIf a = 3 And b = 4 Then MessageBox \"changed\"\r\nEnd Sub\r\n"));
    ScrCreateEventQueue();
    struct Case {
        const char* policy;
        int answer;
        size_t boxes;  // the question counts
    } cases[] = {
        {"Always", IDOK, 1}, {"Never", IDOK, 0}, {"Ask", IDNO, 1}, {"Ask", IDYES, 2},
    };
    for (const Case& c : cases) {
        SetPolicy(c.policy);
        AnswerBoxes(c.answer);
        platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
        macros::MacArray(doc)->trusted = false;
        macros::MacRunInDoc(doc, 8001, nullptr);
        EXPECT_EQ(Shown(), c.boxes) << c.policy << " run step";

        macros::MacArray(doc)->trusted = false;
        AnswerBoxes(c.answer);
        platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
        scriptengine::ScrValueRecord args[2] = {};
        args[0].tag = scriptengine::kRecLong;
        args[0].payload.i32 = 3;
        args[1].tag = scriptengine::kRecLong;
        args[1].payload.i32 = 4;
        ScrQueueEvent(nullptr, doc, view, 55500, 2, args, 0);
        ScrDrainEvents([] { return true; });
        EXPECT_EQ(Shown(), c.boxes) << c.policy << " event";
    }
    ScrDeleteEventQueue();
    EXPECT_EQ(ScrEventName(view, 55505), "RecordAdded");
    EXPECT_EQ(ScrEventName(view, 1), "");
}

// With Ask, a document that holds scripts asks as it opens: Yes lets its
// Run steps run without asking again; No skips them without asking again,
// until objects pasted from elsewhere mark it. Without scripts, or with
// Always or Never, nothing is asked as it opens.
TEST_F(ScriptDocument, ScriptsAreAskedAboutAsTheDocumentOpens) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    struct Case {
        const char* policy;
        bool scripts;
        int answer;
        size_t asked;     // questions as it opens
        size_t afterRun;  // every box once a Run step to the procedure ran
    } cases[] = {
        {"Ask", true, IDNO, 1, 1},  {"Ask", true, IDYES, 1, 2}, {"Always", true, IDNO, 0, 1},
        {"Never", true, IDNO, 0, 0}, {"Ask", false, IDNO, 0, 0},
    };
    for (const Case& c : cases) {
        DocumentRecord* d = BuildDocument();
        if (c.scripts) {
            ASSERT_TRUE(WriteScript(d, "Sub Greet\r\nMessageBox \"hello\"\r\nEnd Sub\r\n"));
            ASSERT_EQ(ScrListDocumentProcedures(d), 0);
        }
        SetPolicy(c.policy);
        AnswerBoxes(c.answer);
        platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
        docopen::DocRunStartupSteps(d);
        EXPECT_EQ(Shown(), c.asked) << c.policy << " " << c.scripts << " " << c.answer;
        if (c.scripts) macros::MacRunInDoc(d, 8001, nullptr);
        EXPECT_EQ(Shown(), c.afterRun) << c.policy << " " << c.scripts << " " << c.answer;
    }
    // Declined as it opened, then marked by a paste: asked again.
    SetPolicy("Ask");
    ASSERT_TRUE(WriteScript(doc, "Sub Greet\r\nMessageBox \"hello\"\r\nEnd Sub\r\n"));
    ASSERT_EQ(ScrListDocumentProcedures(doc), 0);
    AnswerBoxes(IDNO);
    docopen::DocRunStartupSteps(doc);
    ScrMarkForeignCode(doc);
    macros::MacRunInDoc(doc, 8001, nullptr);
    EXPECT_EQ(Shown(), 2u) << "the mark asks again";
}

// The engine's walk over a document's objects: the top-level chain (the
// globals' holder, then the Document), children first to last, parents;
// its module names; a module written and read through the requests.
TEST_F(ScriptDocument, TheEngineWalksTheObjectsAndTheirModules) {
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    AScriptDocument* document = ScrDocumentWrapper(doc, true);
    AScriptObject* globals = ScrDocumentScriptObject(doc);
    auto* first = new EventObject;
    auto* second = new EventObject;
    for (EventObject* child : {first, second}) {
        child->SetParent(document);
        ScrRegisterWrapper(child, false);
    }
    struct Case {
        int request;
        AScriptObject* from;
        AScriptObject* expected;  // null: no such object
    } cases[] = {
        {kReqFirstChild, nullptr, globals},   {kReqLastChild, nullptr, document},
        {kReqNextObject, globals, document},  {kReqNextObject, document, nullptr},
        {kReqPreviousObject, document, globals}, {kReqPreviousObject, globals, nullptr},
        {kReqFirstChild, document, first},    {kReqLastChild, document, second},
        {kReqNextObject, first, second},      {kReqNextObject, second, nullptr},
        {kReqPreviousObject, second, first},  {kReqParentObject, second, document},
        {kReqParentObject, document, nullptr}, {kReqSelf, first, first},
        {kReqScriptObjectIdentity, nullptr, globals}, {kReqFirstChild, globals, nullptr},
    };
    for (const Case& c : cases) {
        ScrIdentity identity;
        const uint32_t status = ScrEngineCallback(nullptr, doc, c.request, c.from, &identity);
        EXPECT_EQ(status, c.expected ? 0u : kReqNoObject) << c.request;
        EXPECT_EQ(identity.wrapper, c.expected) << c.request;
    }
    ScrIdentity docIdentity;
    ASSERT_EQ(ScrEngineCallback(nullptr, doc, kReqSelf, document, &docIdentity), 0u);
    EXPECT_EQ(docIdentity.name, "ORDERS");
    EXPECT_EQ(docIdentity.classNumber, kClassDocument);

    for (AScriptObject* from : {static_cast<AScriptObject*>(first), globals}) {
        ScrModuleNameList* list = nullptr;
        ASSERT_EQ(ScrEngineCallback(nullptr, doc, kReqModuleNames, from, &list), 0u);
        std::vector<std::string> names;
        for (const char* name = ""; name;) {
            ASSERT_EQ(ScrEngineCallback(nullptr, doc, kReqNextModuleName, list, &name), 0u);
            if (name) names.push_back(name);
        }
        ScrEngineCallback(nullptr, doc, kReqFreeModuleNames, list, nullptr);
        EXPECT_EQ(names, from == globals ? std::vector<std::string>{} : std::vector<std::string>{"(Globals)"});
    }

    ScrModuleRequest open{kModuleObjectCode, 1, second};
    ScrModuleHandle* handle = nullptr;
    ASSERT_EQ(ScrEngineCallback(nullptr, doc, kReqOpenModule, &open, &handle), 0u);
    ASSERT_NE(handle, nullptr);
    char code[] = "\x01\x02\x03";
    ScrTransferRecord write{3, 0, code};
    EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqWriteModule, handle, &write), 0u);
    EXPECT_EQ(write.done, 3u);
    uint32_t size = 0;
    EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqModuleSize, handle, &size), 0u);
    EXPECT_EQ(size, 3u);
    ScrEngineCallback(nullptr, doc, kReqCloseModule, handle, nullptr);
    ScrTransferRecord none{3, 7, code};
    EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqWriteModule, nullptr, &none), kModuleWriteFailed);
    EXPECT_EQ(none.done, 0u);
    open.write = 0;
    ASSERT_EQ(ScrEngineCallback(nullptr, doc, kReqOpenModule, &open, &handle), 0u);
    char back[8] = {};
    ScrTransferRecord read{8, 0, back};
    EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqReadModule, handle, &read), 0u);
    EXPECT_EQ(read.done, 3u);
    EXPECT_EQ(std::string(back, 3), std::string(code, 3));
    ScrEngineCallback(nullptr, doc, kReqCloseModule, handle, nullptr);
    open.kind = kModuleSource;
    ASSERT_EQ(ScrEngineCallback(nullptr, doc, kReqOpenModule, &open, &handle), 0u);
    EXPECT_EQ(handle, nullptr) << "no source was written";
    EXPECT_EQ(ScrOpenModuleCount(), 0u);
}

// Before every save the scripts written since the last one are compiled:
// one that compiles leaves the changed set; one that does not asks
// whether to correct it: Yes stops the save (the file keeps what it had),
// No saves it as it is.
TEST_F(ScriptDocument, ChangedScriptsCompileBeforeEverySave) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    const std::string good = "Sub Good\r\nEnd Sub\r\n";
    ASSERT_TRUE(WriteScript(doc, good));
    AnswerBoxes(IDYES);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_EQ(Shown(), 0u);
    EXPECT_TRUE(ScrChangedScripts(doc).empty()) << "compiled";
    const std::string broken = "Sub Bad\r\n  x = (1 +\r\nEnd Sub\r\n";
    struct Case {
        int answer;
        int result;
        const std::string* inFile;
        bool stillChanged;
    } cases[] = {{IDYES, docio::kSaveStoppedForScripts, &good, true}, {IDNO, 0, &broken, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteScript(doc, broken));
        AnswerBoxes(c.answer);
        EXPECT_EQ(docio::SaveDocument(doc, nullptr, nullptr), c.result) << c.answer;
        EXPECT_EQ(Shown(), 1u) << "asked once";
        EXPECT_EQ(ScrEngineState(), 0) << c.answer;
        const load_test::Streams saved = load_test::FileStreams(path_);
        ASSERT_EQ(saved.count(kGlobalsStream), 1u);
        EXPECT_EQ(std::string(saved.at(kGlobalsStream).begin(), saved.at(kGlobalsStream).end()), *c.inFile) << c.answer;
        EXPECT_EQ(!ScrChangedScripts(doc).empty(), c.stillChanged) << c.answer;
    }
}

// The engine's other questions: the events a script handles, module
// imports, the question before a script changes in each run state, its
// messages, the four-answer dialog, text lists, the run states and the
// document's file name.
TEST_F(ScriptDocument, TheEnginesOtherRequestsAreAnswered) {
    DocumentRecord* doc = BuildDocument();
    AScriptDocument* document = ScrDocumentWrapper(doc, true);
    auto* view = new EventObject;
    view->SetParent(document);
    ScrRegisterWrapper(view, false);
    for (const ScrEventListRecord& r : {ScrEventListRecord{view, 55500, 1}, ScrEventListRecord{view, 55505, 1},
                                        ScrEventListRecord{view, 55500, 1}, ScrEventListRecord{view, 55500, 0},
                                        ScrEventListRecord{view, 55502, 0}, ScrEventListRecord{view, 55501, 1}})
        EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqEventList, const_cast<ScrEventListRecord*>(&r), nullptr), 0u);
    ASSERT_NE(ScrObjectEventList(view), nullptr);
    EXPECT_EQ(*ScrObjectEventList(view), (std::vector<uint32_t>{55505, 55501}));

    // Imports: the stand-in's own and another engine's files are not
    // answered with an object; any other name as the script object.
    struct Import {
        const char* name;
        AScriptObject* answer;
    } imports[] = {{"m.qso", nullptr}, {"M.QSO", nullptr}, {"OLD.VLX", nullptr}, {"text.qss", ScrDocumentScriptObject(doc)}};
    for (const Import& i : imports) {
        ScrIdentity identity;
        EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqImportModule, const_cast<char*>(i.name), &identity), 0u);
        EXPECT_EQ(identity.wrapper, i.answer) << i.name;
    }

    struct Question {
        int state;
        int button;  // the box's answer; 0: no box
        int answer;
        int stateAfter;
    } questions[] = {{1, IDYES, 1, 0}, {1, IDNO, 0, 2}, {3, 0, 1, 4}, {4, 0, 1, 4}, {2, 0, 0, 2}, {0, 0, 1, 0}};
    for (const Question& q : questions) {
        ScrSetEngineState(q.state);
        AnswerBoxes(q.button ? q.button : IDOK);
        int answer = -1;
        EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqDesignQuestion, nullptr, &answer), 0u);
        EXPECT_EQ(answer, q.answer) << q.state;
        EXPECT_EQ(ScrEngineState(), q.stateAfter) << q.state;
        EXPECT_EQ(Shown(), q.button ? 1u : 0u) << q.state;
    }
    ScrSetEngineState(0);

    AnswerBoxes(IDOK);
    int refused = -1;
    EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqRefuseChange, const_cast<char*>("not now"), &refused), 0u);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(Shown(), 1u);
    int allowed = -1;
    EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqDesignChange, const_cast<char*>("no layout"), &allowed), 0u);
    EXPECT_EQ(allowed, 1) << "nothing to protect";
    EXPECT_EQ(Shown(), 1u);

    for (int button : {101, 102, 103, 104}) {
        platform::ClearDialogAnswers();
        std::string shown;
        platform::AnswerDialog(kDlgScriptChoice, {platform::DialogStep::Run([&shown](HWND d) {
                                                      char text[256] = {};
                                                      GetDlgItemTextA(d, kChoiceText, text, sizeof text);
                                                      shown = text;
                                                  }),
                                                  platform::DialogStep::Press(button)});
        ScrChoiceTexts texts{"Replace Total?", "It is used twice."};
        int choice = -1;
        EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqChoice, &texts, &choice), 0u);
        EXPECT_EQ(choice, button - 100);
        EXPECT_EQ(shown, "Replace Total?\n\nIt is used twice.");
    }

    std::vector<std::string> list;
    for (const ScrAddTextRecord& r : {ScrAddTextRecord{1, 1, "one"}, ScrAddTextRecord{0, 1, "no"},
                                      ScrAddTextRecord{1, 0, "no"}, ScrAddTextRecord{1, 1, nullptr},
                                      ScrAddTextRecord{2, 3, "two"}})
        ScrEngineCallback(nullptr, doc, kReqAddText, &list, const_cast<ScrAddTextRecord*>(&r));
    EXPECT_EQ(list, (std::vector<std::string>{"one", "two"}));

    struct RunState {
        int request;
        bool running, breakMode;
    } states[] = {{kReqRunning, true, false}, {kReqBreakMode, false, true}, {kReqStopped, false, false}};
    for (const RunState& r : states) {
        ScrRequestBreak();
        EXPECT_EQ(ScrEngineCallback(nullptr, doc, r.request, nullptr, nullptr), 0u);
        EXPECT_EQ(ScrScriptRunning(), r.running) << r.request;
        EXPECT_EQ(ScrScriptInBreakMode(), r.breakMode) << r.request;
        EXPECT_EQ(ScrBreakRequested(), r.request == kReqStopped) << "running and break mode clear the request";
    }
    ScrClearBreak();

    char name[kDocumentFileNameMax + 1] = {};
    EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqDocumentFileName, nullptr, name), 0u);
    EXPECT_STREQ(name, "ORDERS.VLM");
    // Request 58: the script help's file stem, only when its flag is 0.
    char stem[kDocumentFileNameMax + 1] = "unchanged";
    EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqHelpFileStem, reinterpret_cast<void*>(1), stem), 0u);
    EXPECT_STREQ(stem, "unchanged");
    EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqHelpFileStem, nullptr, stem), 0u);
    EXPECT_STREQ(stem, "QVSN60EN");
    EXPECT_EQ(ScrEngineCallback(nullptr, doc, kReqNothing, nullptr, nullptr), 0u);

    // A wrapper that goes takes its event list with it.
    ASSERT_TRUE(ScrReleaseWrapper(view));
    EXPECT_EQ(ScrObjectEventList(view), nullptr);
}

// The texts of the message boxes answered with OK from now on.
std::vector<std::string>& BoxTexts() {
    static std::vector<std::string> texts;
    return texts;
}

void RecordBoxTexts() {
    BoxTexts().clear();
    platform::ClearDialogAnswers();
    const auto record = platform::DialogStep::Run([](HWND box) {
        std::string text;
        EnumChildWindows(
            box,
            [](HWND child, LPARAM data) {
                char buffer[512] = {};
                GetWindowTextA(child, buffer, sizeof buffer);
                if (std::string(buffer).find('|') != std::string::npos) *reinterpret_cast<std::string*>(data) = buffer;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&text));
        BoxTexts().push_back(text);
    });
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
        platform::AnswerDialog(box, {record, platform::DialogStep::Press(IDOK)});
}

// Scripts reach the current document: CurrentDocument, the Application's
// ActiveDocument and their properties, and RunProcedure with its argument.
TEST_F(ScriptDocument, ScriptsReachTheCurrentDocumentAndRunItsProcedures) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    ASSERT_TRUE(WriteScript(doc, "Sub Show(t)\r\n  MessageBox \"got|\" & t\r\nEnd Sub\r\n"));
    app::CurrentView().document = doc;
    RecordBoxTexts();
    EXPECT_TRUE(ScrRunScriptText("Sub Main\n"
                                 "  Set d = CurrentApplication.ActiveDocument\n"
                                 "  MessageBox d.Name & \"|\" & d.FileName & \"|\" & CurrentDocument.Name\n"
                                 "  CurrentApplication.RunProcedure \"Show\", \"abc\"\n"
                                 "  CurrentApplication.RunProcedure \"show\", \"case counts\"\n"
                                 "  MessageBox TypeName(d.Parent) & \"|\" & d.NumTables\n"
                                 "End Sub\n"));
    app::CurrentView().document = nullptr;
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"ORDERS|ORDERS.VLM|ORDERS", "got|abc", "Application|2"}));
}

// A view window's events reach its document window's script: the event
// after a command waits in the queue, Close (55502) runs at once, an event
// without a handler queues nothing. Windows are named DocumentWindow,
// DocumentWindow1, ...; a window that went takes its wrapper.
TEST_F(ScriptDocument, ViewWindowsRaiseTheirDocumentWindowsEvents) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    HWND first = CreateWindowExA(0, "STATIC", "first", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    HWND second = CreateWindowExA(0, "STATIC", "second", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first && second);
    AScriptDocWindow* window = ScrDocWindowWrapper(first, doc, true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ScrDocWindowWrapper(first, doc, true), window) << "one wrapper a window";
    AScriptDocWindow* other = ScrDocWindowWrapper(second, doc, true);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(window->ScriptName(), "DocumentWindow");
    EXPECT_EQ(other->ScriptName(), "DocumentWindow1");
    EXPECT_EQ(ScrMakeDocWindowName(doc), "DocumentWindow2");
    EXPECT_EQ(ScrScriptPath(window), (std::vector<std::string>{"DocumentWindow", "VellomarDoc"}));
    ASSERT_TRUE(ScrWriteModuleText(window, kModuleSource,
                                   "Sub Change\r\nMessageBox \"changed|\"\r\nEnd Sub\r\n"
                                   "Sub Close\r\nMessageBox \"closing|\"\r\nEnd Sub\r\n"));
    int view = 0;
    app::CurrentView().document = doc;
    app::CurrentView().window = first;
    app::CurrentView().view = &view;
    ScrCreateEventQueue();
    RecordBoxTexts();
    EXPECT_TRUE(app::CommandNeighbours().ScriptEngineRunning());
    EXPECT_TRUE(app::Neighbour().views->ViewHasScriptHandlers(&view));
    app::CommandNeighbours().ScrRaiseObjectEvent(first, 55500);
    app::Neighbour().script->ScrRaiseViewEvent(first, 55503, 0);  // no Activate handler
    app::Neighbour().script->ScrRaiseViewEvent(second, 55500, 0);  // the other window has no script
    EXPECT_EQ(ScrTheEventQueue()->size(), 1u);
    app::Neighbour().script->ScrRaiseViewEvent(first, 55502, 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"closing|"})) << "Close runs at once";
    ScrDrainEvents([] { return true; });
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"closing|", "changed|"}));
    app::Neighbour().views->ScrCallEvent(nullptr, 0, 55500, 0, nullptr);
    EXPECT_EQ(BoxTexts().size(), 3u) << "called at once for the current window";
    ScrDeleteEventQueue();
    app::CurrentView().document = nullptr;
    app::CurrentView().window = nullptr;
    app::CurrentView().view = nullptr;

    DestroyWindow(first);
    EXPECT_EQ(ScrDocWindowWrapper(first, doc, false), nullptr) << "its window went";
    DestroyWindow(second);
}

// A document without scripts that a script reached: when it goes, its
// wrappers go too (they would answer for a freed document).
TEST_F(ScriptDocument, ADocumentWithoutScriptsLetsGoOfItsWrappers) {
    DocumentRecord* doc = BuildDocument();
    AScriptDocument* wrapper = ScrDocumentWrapper(doc, true);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_EQ(docio::DocScriptStorage(doc), nullptr);
    docio::DocForgetScriptStorage(doc);  // as the document is freed
    EXPECT_EQ(ScrDocumentWrapper(doc, false), nullptr);
    EXPECT_FALSE(ScrWrapperKept(wrapper));
}

// GetColorFromRGB: red the lowest byte, then green, then blue; the
// colour's components, SameColor and GetRGB; the colours go when the
// script lets go of them.
TEST_F(ScriptDocument, ScriptsMakeColoursFromRGBValues) {
    ASSERT_TRUE(started);
    RecordBoxTexts();
    EXPECT_TRUE(ScrRunScriptText("Sub Main\n"
                                 "  Set c = CurrentApplication.GetColorFromRGB(33023)\n"
                                 "  MessageBox c.Red & \"|\" & c.Green & \"|\" & c.Blue & \"|\" & c.Black & \"|\" & "
                                 "c.Cyan & \"|\" & c.Magenta & \"|\" & c.Yellow & \"|\" & c.Transparent\n"
                                 "  Set d = CurrentApplication.GetColorFromRGB(6579300)\n"
                                 "  MessageBox d.Red & \"|\" & d.Green & \"|\" & d.Blue & \"|\" & d.Black & \"|\" & "
                                 "d.Cyan & \"|\" & d.Magenta & \"|\" & d.Yellow\n"
                                 "  Set e = CurrentApplication.GetColorFromRGB(33023 + 16777216)\n"
                                 "  MessageBox c.SameColor(d) & \"|\" & c.SameColor(e) & \"|\" & c.GetRGB\n"
                                 "End Sub\n"));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"255|128|0|0|0|127|255|0", "100|100|100|155|0|0|0",
                                                    "False|True|16744448"}));
}

// CreateTable and DeleteTable answer failure with their result alone (0),
// without a box (script_tables makes and deletes tables for real).
TEST_F(ScriptDocument, TablesScriptsCannotMakeAnswerZero) {
    ASSERT_TRUE(started);
    RecordBoxTexts();
    EXPECT_TRUE(ScrRunScriptText("Sub Main\n"
                                 "  a = CurrentApplication.CreateTable(\"x.dbf\", \"no such type\", \"\", \"\", \"\")\n"
                                 "  b = CurrentApplication.DeleteTable(\"x.dbf\", \"dBASE III+\", \"\", \"\", \"\")\n"
                                 "  MessageBox a & \"|\" & b\n"
                                 "End Sub\n"));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"0|0"}));
}

// Another program reads the saved SCRIPT tree (python3-olefile); a tree
// that gsf packs from folders loads, and its procedures are offered.
TEST_F(ScriptDocument, OtherProgramsReadAndWriteTheScriptTree) {
    ASSERT_TRUE(started);
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) GTEST_SKIP() << "python3-olefile missing";
    DocumentRecord* doc = BuildDocument();
    const std::string text = "Sub Greet\r\nEnd Sub\r\n";
    ASSERT_TRUE(WriteScript(doc, text));
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const std::string reader = (dir_ / "read_scripts.py").string();
    std::ofstream(reader) << "import sys, olefile\n"
                             "ole = olefile.OleFileIO(sys.argv[1])\n"
                             "for entry in sorted(ole.listdir(streams=True, storages=False)):\n"
                             "    if entry[0] == 'SCRIPT':\n"
                             "        print('/'.join(entry), ole.openstream(entry).read().hex())\n";
    debian_python::PythonSession python;
    int status = -1;
    const std::string out = python.Run({reader, path_}, &status, true);
    ASSERT_EQ(status, 0) << out;
    const auto hex = [](const std::string& bytes) {
        std::string out;
        for (unsigned char c : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            out += two;
        }
        return out;
    };
    // The save compiled the changed script: its code stream sits beside it.
    std::string codeStream = kGlobalsStream;
    codeStream.back() = 'o';
    EXPECT_EQ(debian_python::OutputLines(out),
              (std::vector<std::string>{codeStream + " " + hex(scriptengine::MakeObjectCode(text)),
                                        std::string(kGlobalsStream) + " " + hex(text)}));

    if (access("/usr/bin/gsf", X_OK) != 0) GTEST_SKIP() << "gsf is not installed";
    const std::filesystem::path tree = dir_ / "tree";
    std::filesystem::create_directories(tree / "SCRIPT");
    std::ofstream(tree / "SCRIPT" / "A007VlmrGlobObj897.s", std::ios::binary)
        << "Sub First\r\nEnd Sub\r\nSub Second\r\nEnd Sub\r\n";
    const std::string packed = (dir_ / "PACKED.VLM").string();
    ASSERT_EQ(std::system(("cd '" + tree.string() + "' && /usr/bin/gsf createole '" + packed + "' SCRIPT >/dev/null").c_str()),
              0);
    IStorage* root = nullptr;
    ASSERT_TRUE(SUCCEEDED(AnsStgOpenStorage(packed.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)));
    DocumentRecord* other = BuildDocument();
    docio::DocLoadScriptStorage(other, root);
    root->Release();
    EXPECT_EQ(Offered(other), (std::vector<std::string>{"First", "Second"}));
}


namespace editor_commands {

// The file the faked file dialogs pick ("" cancels) and what they were shown.
std::string picked;
std::string shownTitle;
BOOL Pick(OPENFILENAMEA* ofn) {
    shownTitle = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    if (picked.empty()) return FALSE;
    std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", picked.c_str());
    return TRUE;
}

// The dialog's own part made from its template under its hook: the whole
// text is offered first (wholeFirst), then `choose` (216 or 217) is
// clicked and the part closes before the file is picked.
int choose = 0;
bool wholeFirst = false;
BOOL PickWithPart(OPENFILENAMEA* ofn) {
    HWND part = nullptr;
    if ((ofn->Flags & OFN_ENABLETEMPLATE) && (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook)
        part = CreateDialogParamA(ofn->hInstance, ofn->lpTemplateName, ofn->hwndOwner,
                                  reinterpret_cast<DLGPROC>(ofn->lpfnHook), 0);
    if (part) {
        ofn->lpfnHook(part, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn));
        wholeFirst = IsDlgButtonChecked(part, 216) == BST_CHECKED && IsDlgButtonChecked(part, 217) != BST_CHECKED;
        if (choose) CheckRadioButton(part, 216, 217, choose);
        DestroyWindow(part);
    }
    return Pick(ofn);
}

// A stand-in file dialog with an OK button (and, for the newer dialogs, a
// part of the program's own) runs the hook's set-up and cancels; the OK
// button's text is kept.
std::string okText;
BOOL CancelAfterHook(OPENFILENAMEA* ofn) {
    okText = "(no hook)";
    if (!(ofn->Flags & OFN_ENABLEHOOK) || !ofn->lpfnHook) return FALSE;
    HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND ok = CreateWindowExA(0, "BUTTON", "Save", WS_CHILD, 0, 0, 50, 20, dialog,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(IDOK)), nullptr, nullptr);
    HWND part = (ofn->Flags & OFN_EXPLORER)
                    ? CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, dialog, nullptr, nullptr, nullptr)
                    : dialog;
    ofn->lpfnHook(part, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn));
    char text[64] = {};
    GetWindowTextA(ok, text, sizeof text);
    okText = text;
    DestroyWindow(dialog);
    return FALSE;
}

// The print dialog picks the "PDF file" printer and gives its DC.
BOOL PickPdfPrinter(PRINTDLGA* pd) {
    if (!(pd->Flags & PD_RETURNDC)) return TRUE;
    const std::string device = platform::kPdfPrinterName;
    HGLOBAL names = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVNAMES) + device.size() + 8);
    auto* n = static_cast<DEVNAMES*>(GlobalLock(names));
    n->wDriverOffset = sizeof(DEVNAMES);
    n->wDeviceOffset = sizeof(DEVNAMES) + 1;
    n->wOutputOffset = static_cast<WORD>(n->wDeviceOffset + device.size() + 1);
    std::memcpy(reinterpret_cast<char*>(n) + n->wDeviceOffset, device.c_str(), device.size() + 1);
    GlobalUnlock(names);
    if (pd->hDevNames) GlobalFree(pd->hDevNames);
    pd->hDevNames = names;
    pd->hDC = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    return TRUE;
}

}  // namespace editor_commands

// The editor's own dialogs on an open editor: find and replace, import and
// export of script text with files that are not script text, a new
// procedure and the options' tab width.
class EditorCommands : public ScriptDocument {
protected:
    void SetUp() override {
        ScriptDocument::SetUp();
        saved_ = DlgCommonDialogs();
        DlgCommonDialogs().getOpenFileName = &editor_commands::Pick;
        DlgCommonDialogs().getSaveFileName = &editor_commands::Pick;
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { messages_.push_back(id); });
        doc_ = BuildDocument();
        ASSERT_TRUE(WriteScript(doc_, kScript));
        app::CurrentView().document = doc_;
        EXPECT_EQ(app::CommandNeighbours().ScrHandleIdeCommand(nullptr, 1279), 1);
        app::CurrentView().document = nullptr;
        frame_ = ScrFindEditorFrame(doc_);
        ASSERT_NE(frame_, nullptr);
        edit_ = GetWindow(GetDlgItem(frame_, kEditorHostId), GW_CHILD);
        ASSERT_NE(edit_, nullptr);
    }
    void TearDown() override {
        if (IsWindow(frame_)) DestroyWindow(frame_);
        app::SetMessageObserver(nullptr);
        DlgCommonDialogs() = saved_;
        editor_commands::picked.clear();
        ScriptDocument::TearDown();
    }
    std::string Text() const {
        std::string text(static_cast<size_t>(GetWindowTextLengthA(edit_)) + 1, '\0');
        GetWindowTextA(edit_, text.data(), static_cast<int>(text.size()));
        text.resize(text.size() - 1);
        return text;
    }
    DWORD Caret() const {
        DWORD start = 0, end = 0;
        SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return end;
    }
    LRESULT Command(UINT id) { return app::CommandNeighbours().ScrHandleIdeCommand(frame_, id); }
    std::string Folder() const { return dir_.string() + "/"; }
    static constexpr char kScript[] = "Sub Go\r\n  n = n + 1\r\n  n = n + 1\r\n  n = n + 1\r\nEnd Sub\r\n";
    CommonDialogBinding saved_;
    std::vector<int> messages_;
    DocumentRecord* doc_ = nullptr;
    HWND frame_ = nullptr;
    HWND edit_ = nullptr;
};

TEST_F(EditorCommands, ReplaceAllReplacesEveryOneAndLeavesTheCaretAfterTheLast) {
    // The caret between the second and the third: all three are replaced.
    const DWORD middle = static_cast<DWORD>(std::string(kScript).find("n + 1\r\n  n = n + 1\r\nEnd"));
    SendMessageA(edit_, EM_SETSEL, middle, middle);
    EXPECT_EQ(ScrEditorReplaceAll(doc_, "N + 1", "n + 2", 0x08), 3);
    const std::string wanted = "Sub Go\r\n  n = n + 2\r\n  n = n + 2\r\n  n = n + 2\r\nEnd Sub\r\n";
    EXPECT_EQ(Text(), wanted);
    EXPECT_EQ(Caret(), wanted.rfind("n + 2") + 5) << "after the last one replaced";
    // Letter case counts without the ignore-case bit.
    EXPECT_EQ(ScrEditorReplaceAll(doc_, "N + 2", "x", 0), 0);
    EXPECT_EQ(Text(), wanted);

    // Through the dialog: the find text starts as the selection; Replace
    // takes the selection and finds the next; a missing text says 8182.
    const auto first = static_cast<WPARAM>(wanted.find("n + 2"));
    SendMessageA(edit_, EM_SETSEL, first, first + 5);
    std::string started;
    platform::AnswerDialog(kReplaceDialog, {platform::DialogStep::Run([&](HWND d) {
                                                char text[64] = {};
                                                GetDlgItemTextA(d, 100, text, sizeof text);
                                                started = text;
                                            }),
                                            platform::DialogStep::SetText(110, "m"),
                                            platform::DialogStep::Press(210),
                                            platform::DialogStep::SetText(100, "absent"),
                                            platform::DialogStep::Press(230),
                                            platform::DialogStep::SetText(100, ""),
                                            platform::DialogStep::Run([&](HWND d) {
                                                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 240)));
                                            }),
                                            platform::DialogStep::Press(220)});
    EXPECT_EQ(Command(1310), 1);
    EXPECT_EQ(started, "n + 2");
    EXPECT_EQ(Text(), "Sub Go\r\n  n = m\r\n  n = n + 2\r\n  n = n + 2\r\nEnd Sub\r\n");
    EXPECT_EQ(messages_, std::vector<int>{kMsgTextNotFound});
}

TEST_F(EditorCommands, ImportTakesScriptTextOnlyAndExportWritesIt) {
    const std::string good = Folder() + "good.qss";
    std::ofstream(good, std::ios::binary) << "Sub Added\r\nEnd Sub\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"nul.qss", std::string("Sub A\r\n\0End Sub\r\n", 17)},
        {"undefined.qss", "Sub A\r\n  s = \"\x81\"\r\nEnd Sub\r\n"},
        {"large.qss", std::string(10u << 20, 'x')},
        {"longline.qss", "Sub A\r\n" + std::string(1u << 20, 'x') + "\r\nEnd Sub\r\n"},
    };
    for (const auto& b : bad) {
        std::ofstream(Folder() + b.name, std::ios::binary) << b.bytes;
        editor_commands::picked = Folder() + b.name;
        messages_.clear();
        Command(1281);
        EXPECT_EQ(Text(), kScript) << b.name;
        EXPECT_EQ(messages_, std::vector<int>{kMsgFileNotRead}) << b.name;
    }
    EXPECT_EQ(editor_commands::shownTitle, "Import");
    editor_commands::picked = Folder() + "missing.qss";
    messages_.clear();
    Command(1281);
    EXPECT_EQ(messages_, std::vector<int>{kMsgFileNotRead});

    SendMessageA(edit_, EM_SETSEL, 0, 0);
    editor_commands::picked = good;
    messages_.clear();
    Command(1281);
    EXPECT_TRUE(messages_.empty());
    const std::string imported = std::string("Sub Added\r\nEnd Sub\r\n") + kScript;
    EXPECT_EQ(Text(), imported);

    editor_commands::picked = Folder() + "out.qss";
    Command(1282);
    EXPECT_EQ(load_test::FileBytes(Folder() + "out.qss"), std::vector<uint8_t>(imported.begin(), imported.end()));
    editor_commands::picked = Folder() + "no/such/folder/out.qss";
    Command(1282);
    EXPECT_EQ(messages_, std::vector<int>{kMsgFileNotWritten});
}

// Compiled code goes out as one ".qso" (".qso.qso" loses its second
// ending) equal to the code module the save stored, which another program
// reads from the document; it comes back in as the source it was made
// from. Code files without the tag, cut short or damaged change nothing.
TEST_F(EditorCommands, CompiledCodeGoesOutAndComesBackIn) {
    ASSERT_TRUE(started);
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) GTEST_SKIP() << "python3-olefile missing";
    ASSERT_EQ(docio::SaveDocument(doc_, nullptr, nullptr), 0);
    doc_->flags &= static_cast<uint16_t>(~kDocModified);
    editor_commands::picked = Folder() + "go.qso.qso";
    messages_.clear();
    EXPECT_EQ(Command(1283), 1);
    EXPECT_EQ(editor_commands::shownTitle, "Export Compiled Script");
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(std::filesystem::exists(Folder() + "go.qso.qso"));
    const std::vector<uint8_t> code = load_test::FileBytes(Folder() + "go.qso");
    std::string source;
    ASSERT_EQ(scriptengine::ReadObjectCode(std::string(code.begin(), code.end()), &source),
              scriptengine::ObjectCodeCheck::kAccepted);
    EXPECT_EQ(source, kScript);
    EXPECT_FALSE(doc_->flags & kDocModified) << "the code the save stored is not written again";

    const std::string reader = (dir_ / "read_code.py").string();
    std::ofstream(reader) << "import sys, olefile\n"
                             "ole = olefile.OleFileIO(sys.argv[1])\n"
                             "sys.stdout.write(ole.openstream('SCRIPT/A007VlmrGlobObj897.o').read().hex())\n";
    debian_python::PythonSession python;
    int status = -1;
    const std::string hex = python.Run({reader, path_}, &status, true);
    ASSERT_EQ(status, 0) << hex;
    std::string wanted;
    for (uint8_t c : code) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        wanted += two;
    }
    EXPECT_EQ(hex, wanted);

    const std::string bytes(code.begin(), code.end());
    std::string flipped = bytes;
    flipped.back() ^= 0x20;
    const struct {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"text.qso", kScript},
        {"header.qso", bytes.substr(0, 12)},
        {"cut.qso", bytes.substr(0, bytes.size() - 3)},
        {"longer.qso", bytes + "x"},
        {"flipped.qso", flipped},
    };
    for (const auto& b : bad) {
        std::ofstream(Folder() + b.name, std::ios::binary) << b.bytes;
        editor_commands::picked = Folder() + b.name;
        messages_.clear();
        Command(1281);
        EXPECT_EQ(Text(), kScript) << b.name;
        EXPECT_EQ(messages_, std::vector<int>{kMsgFileNotRead}) << b.name;
    }
    SendMessageA(edit_, EM_SETSEL, 0, 0);
    editor_commands::picked = Folder() + "go.qso";
    messages_.clear();
    Command(1281);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(Text(), std::string(kScript) + kScript);

    // A folder that does not exist: message -9998, no file.
    editor_commands::picked = Folder() + "no/such/folder/go.qso";
    messages_.clear();
    Command(1283);
    EXPECT_EQ(messages_, std::vector<int>{kMsgFileNotWritten});
}

// A script that does not compile exports nothing, not the code an earlier
// save stored for it either, and no file, not even an empty one, is left.
TEST_F(EditorCommands, AScriptThatDoesNotCompileExportsNothing) {
    ASSERT_EQ(docio::SaveDocument(doc_, nullptr, nullptr), 0);
    ASSERT_TRUE(WriteScript(doc_, "Sub Broken(\r\nEnd Sub\r\n"));
    const std::string path = Folder() + "broken.qso";
    EXPECT_FALSE(ScrExportCompiledCode(doc_, path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), kMsgFileNotWritten), 0);
    ScrSetEngineState(0);
}

// Export of script text writes the whole text, or with the dialog's
// "selected text only" only the selection.
TEST_F(EditorCommands, ExportWritesTheWholeTextOrTheSelection) {
    DlgCommonDialogs().getSaveFileName = &editor_commands::PickWithPart;
    const auto first = static_cast<WPARAM>(std::string(kScript).find("n = n + 1"));
    SendMessageA(edit_, EM_SETSEL, first, first + 9);
    const struct {
        int choose;
        const char* name;
        std::string wanted;
    } cases[] = {{216, "all.qss", kScript}, {217, "part.qss", "n = n + 1"}, {0, "kept.qss", kScript}};
    for (const auto& c : cases) {
        editor_commands::choose = c.choose;
        editor_commands::wholeFirst = false;
        editor_commands::picked = Folder() + c.name;
        Command(1282);
        EXPECT_TRUE(editor_commands::wholeFirst) << c.name;
        const std::vector<uint8_t> bytes = load_test::FileBytes(Folder() + c.name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.wanted) << c.name;
    }
    editor_commands::choose = 0;
}

// The import and code export dialogs name what their OK button does, in
// both dialog styles.
TEST_F(EditorCommands, ImportAndCodeExportNameTheirOkButton) {
    DlgCommonDialogs().getOpenFileName = &editor_commands::CancelAfterHook;
    DlgCommonDialogs().getSaveFileName = &editor_commands::CancelAfterHook;
    const struct {
        bool newer;
        UINT command;
        const char* ok;
    } cases[] = {{true, 1281, "Import"}, {true, 1283, "Export"}, {false, 1281, "Import"}, {false, 1283, "Export"}};
    for (const auto& c : cases) {
        files::FileDlgSetNewShell(c.newer);
        editor_commands::okText.clear();
        Command(c.command);
        EXPECT_EQ(editor_commands::okText, c.ok) << c.command << (c.newer ? " newer" : " classic");
    }
    files::FileDlgSetNewShell(true);
}

TEST_F(EditorCommands, NewProceduresAndTheTabWidth) {
    const auto add = [&](UINT command, int dialog, const char* name) {
        platform::AnswerDialog(dialog, {platform::DialogStep::SetText(101, name), platform::DialogStep::Press(IDOK)});
        messages_.clear();
        Command(command);
    };
    add(1323, kNewSubDialog, "Added");
    EXPECT_TRUE(messages_.empty());
    std::string wanted = std::string(kScript) + "\r\nSub Added()\r\n\r\nEnd Sub\r\n";
    EXPECT_EQ(Text(), wanted);
    EXPECT_EQ(Caret(), wanted.size() - std::strlen("\r\nEnd Sub\r\n")) << "on the new procedure's empty line";
    add(1324, kNewFunctionDialog, "Twice");
    wanted += "\r\nFunction Twice()\r\n\r\nEnd Function\r\n";
    EXPECT_EQ(Text(), wanted);
    for (const char* refused : {"added", "9lives", "two words"}) {
        add(1323, kNewSubDialog, refused);
        EXPECT_EQ(messages_, std::vector<int>{kMsgProcedureRefused}) << refused;
    }
    EXPECT_EQ(Text(), wanted);

    // Tab widths 1 and 17 are refused (8185, the dialog stays); 16 is kept.
    std::vector<platform::DialogStep> steps;
    for (const char* width : {"1", "17", "2", "16"}) {
        steps.push_back(platform::DialogStep::SetText(120, width));
        if (std::string(width) != "2") steps.push_back(platform::DialogStep::Press(300));
    }
    platform::AnswerDialog(kOptionsDialog, steps);
    messages_.clear();
    EXPECT_EQ(Command(1286), 1);
    EXPECT_EQ(messages_, (std::vector<int>{kMsgTabWidthOutOfRange, kMsgTabWidthOutOfRange}));
    EXPECT_EQ(app::RegGetIntById(8196, 8193, 0), 16u);
    platform::AnswerDialog(kOptionsDialog, {platform::DialogStep::SetText(120, "2"), platform::DialogStep::Press(300)});
    messages_.clear();
    Command(1286);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(app::RegGetIntById(8196, 8193, 0), 2u);
}

TEST_F(EditorCommands, TheEditorGoesWithItsDocument) {
    SetWindowTextA(edit_, "Sub Typed\r\nEnd Sub\r\n");
    SendMessageA(edit_, EM_SETMODIFY, TRUE, 0);
    docio::DocForgetScriptStorage(doc_);
    EXPECT_FALSE(IsWindow(frame_));
    EXPECT_EQ(ScrFindEditorFrame(doc_), nullptr);
    EXPECT_EQ(ScrEditorFlags(doc_), 0u) << "the library has no editor for it any more";
}

// A document that went leaves nothing behind in the editor library: one
// that comes at its place (here: the same record) starts afresh.
TEST_F(EditorCommands, ANewEditorStartsAfresh) {
    ASSERT_TRUE(ScrEditorFindNext(doc_, "Sub", 0));
    EXPECT_NE(ScrEditorFlags(doc_) & (1u << 6), 0u);
    docio::DocForgetScriptStorage(doc_);
    ASSERT_TRUE(WriteScript(doc_, kScript));
    app::CurrentView().document = doc_;
    EXPECT_EQ(app::CommandNeighbours().ScrHandleIdeCommand(nullptr, 1279), 1);
    app::CurrentView().document = nullptr;
    frame_ = ScrFindEditorFrame(doc_);
    ASSERT_NE(frame_, nullptr);
    EXPECT_EQ(ScrEditorFlags(doc_) & (1u << 6), 0u) << "no find to repeat in a new editor";
}

// A script longer than the print view prints as several jobs (to the PDF
// printer: the chosen file, then name-2, name-3); poppler reads the lines
// back in order.
TEST_F(EditorCommands, ALongScriptPrintsAsSeveralJobs) {
    if (access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "poppler-utils is not installed";
    constexpr int kLines = 330;
    std::string script;
    // Long lines: fewer of them to draw (each is cut at the page's edge).
    for (int i = 1; i <= kLines; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "' Line %04d ", i);
        script += line + std::string(190, 'x') + "\r\n";
    }
    ASSERT_GT(script.size(), 30000u * 2);
    SetWindowTextA(edit_, script.c_str());
    DlgCommonDialogs().printDlg = &editor_commands::PickPdfPrinter;
    editor_commands::picked = Folder() + "script.pdf";
    EXPECT_EQ(ScrPrintScript(frame_, doc_), 3);
    std::string text;
    for (const char* file : {"script.pdf", "script-2.pdf", "script-3.pdf"}) {
        const std::string pdf = Folder() + file;
        ASSERT_TRUE(std::filesystem::exists(pdf)) << file;
        FILE* pipe = popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    EXPECT_FALSE(std::filesystem::exists(Folder() + "script-4.pdf"));
    size_t at = 0;
    for (int i = 1; i <= kLines; ++i) {
        char wanted[32];
        std::snprintf(wanted, sizeof wanted, "Line %04d", i);
        const size_t found = text.find(wanted, at);
        ASSERT_NE(found, std::string::npos) << wanted << " in order";
        at = found;
    }
}

// The edit context menu names the document and the script object; cut and
// copy follow the selection.
TEST_F(EditorCommands, TheEditMenuNamesTheDocumentAndFollowsTheSelection) {
    HMENU loaded = LoadMenuA(app::App().resources, "IDMENU_SCRIPT_RIGHT_EDIT_MENU");
    ASSERT_NE(loaded, nullptr);
    HMENU menu = GetSubMenu(loaded, 0);
    const auto text = [&](UINT id) {
        char buffer[128] = {};
        GetMenuStringA(menu, id, buffer, sizeof buffer, MF_BYCOMMAND);
        return std::string(buffer);
    };
    const auto grayed = [&](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    SendMessageA(edit_, EM_SETSEL, 0, 0);
    ScrSetEditorMenuTexts(frame_, menu);
    ScrAdjustEditorMenu(frame_, menu);
    EXPECT_EQ(text(1322), "Go to Procedure in ORDERS.VLM");
    EXPECT_EQ(text(1321).rfind("&Object: ", 0), 0u) << text(1321);
    EXPECT_TRUE(grayed(1300));
    EXPECT_TRUE(grayed(1301));
    EXPECT_TRUE(grayed(1305)) << "the editor has no find of its own: Replace finds";
    EXPECT_FALSE(grayed(1310));
    SendMessageA(edit_, EM_SETSEL, 0, 3);
    ScrAdjustEditorMenu(frame_, menu);
    EXPECT_FALSE(grayed(1300));
    EXPECT_FALSE(grayed(1301));
    DestroyMenu(loaded);
}

// Templates list under their titles (first line, third line, else the
// path); the chosen one goes in at the caret; one that is not script text
// puts nothing in.
TEST_F(EditorCommands, TemplatesListUnderTheirTitlesAndGoInAtTheCaret) {
    const std::string folder = Folder() + "SCRIPTS/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "A.TPL", std::ios::binary) << "'First line title\r\nSub A\r\nEnd Sub\r\n";
    std::ofstream(folder + "B.TPL", std::ios::binary) << "one\r\ntwo\r\n'Third line title\r\nSub B\r\nEnd Sub\r\n";
    std::ofstream(folder + "C.TPL", std::ios::binary) << "Sub C\r\nEnd Sub\r\n";
    std::ofstream(folder + "D.TPL", std::ios::binary) << std::string("'Broken\r\nSub D\0\r\n", 17);
    std::ofstream(folder + "notes.txt", std::ios::binary) << "' Not a template\r\n";
    const std::vector<ScrScriptTemplate> listed = ScrListTemplates(folder);
    std::vector<std::string> titles;
    for (const ScrScriptTemplate& t : listed) titles.push_back(t.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"First line title", "Third line title", folder + "C.TPL", "Broken"}));

    const auto choose = [&](int index) {
        platform::AnswerDialog(kTemplateDialog, {platform::DialogStep::Select(105, index),
                                                 platform::DialogStep::Press(IDOK)});
        SendMessageA(edit_, EM_SETSEL, 0, 0);
        ScrTemplateDialogIn(doc_, folder);
    };
    choose(1);
    EXPECT_EQ(Text(), "one\r\ntwo\r\n'Third line title\r\nSub B\r\nEnd Sub\r\n" + std::string(kScript));
    SetWindowTextA(edit_, kScript);
    choose(3);
    EXPECT_EQ(Text(), kScript) << "a template with a NUL byte";

    // An empty folder: OK is off.
    bool okEnabled = true;
    platform::AnswerDialog(kTemplateDialog, {platform::DialogStep::Run([&](HWND d) {
                                                 okEnabled = IsWindowEnabled(GetDlgItem(d, IDOK));
                                             }),
                                             platform::DialogStep::Press(IDCANCEL)});
    std::filesystem::create_directories(Folder() + "EMPTY");
    ScrTemplateDialogIn(doc_, Folder() + "EMPTY/");
    EXPECT_FALSE(okEnabled);
}

// Save (1280) puts the editor's text into the document and saves it: the
// reopened document has it; the clipboard commands and find next work on
// the editor.
TEST_F(EditorCommands, SaveKeepsTheEditorsTextAndTheEditCommandsWork) {
    ASSERT_EQ(docio::SaveDocument(doc_, nullptr, nullptr), 0);
    docopen::DocClaimFile(doc_);  // as a document opened from its file
    const std::string typed = "Sub Hello\r\nMessageBox \"Hi\"\r\nEnd Sub\r\n";
    SetWindowTextA(edit_, typed.c_str());
    EXPECT_EQ(ScrEditorSave(doc_), 0);
    EXPECT_TRUE(messages_.empty());
    load_test::Streams saved = load_test::FileStreams(path_);
    ASSERT_EQ(saved.count(kGlobalsStream), 1u);
    EXPECT_EQ(std::string(saved.at(kGlobalsStream).begin(), saved.at(kGlobalsStream).end()), typed);

    SendMessageA(edit_, EM_SETSEL, 0, 4);  // "Sub "
    Command(1300);
    EXPECT_EQ(Text(), typed.substr(4));
    Command(1306);
    EXPECT_EQ(Text(), typed) << "undo";
    Command(1304);
    DWORD start = 1, end = 0;
    SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, typed.size()) << "select all";

    SendMessageA(edit_, EM_SETSEL, 0, 0);
    EXPECT_EQ(ScrEditorFlags(doc_) & (1u << 6), 0u) << "no find next before a find";
    ASSERT_TRUE(ScrEditorFindNext(doc_, "sub", 0x08));
    EXPECT_EQ(Caret(), 3u);
    EXPECT_NE(ScrEditorFlags(doc_) & (1u << 6), 0u);
    Command(1309);
    EXPECT_EQ(Caret(), typed.rfind("Sub") + 3) << "find next goes on to \"End Sub\"";
}

// While the editor is open the loop's filter gives it every key typed in
// it: its own keys become its frame's commands, other keys are typed into
// it, and none reaches the main frame's accelerators; keys for other
// windows go on.
TEST_F(EditorCommands, TheEditorsKeysReachItsFrame) {
    const auto press = [&](WPARAM key, HWND to) {
        MSG message{};
        message.hwnd = to;
        message.message = WM_KEYDOWN;
        message.wParam = key;
        return ScrPreTranslateForEditor(&message);
    };
    const auto control = [&](bool down) {
        platform::display::Event e{};
        e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        e.virtualKey = VK_CONTROL;
        e.window = platform::DisplayWindowId(frame_);
        platform::display::InjectEvent(e);
        platform::PumpPendingMessages();
    };
    SetFocus(edit_);
    const std::string script = kScript;
    ASSERT_TRUE(ScrEditorFindNext(doc_, "n + 1", 0x08));
    EXPECT_EQ(Caret(), script.find("n + 1") + 5);
    EXPECT_TRUE(press(VK_F3, edit_));
    EXPECT_EQ(Caret(), script.find("n + 1", script.find("n + 1") + 1) + 5) << "F3 finds the next";

    // Keys that are not the editor's are dispatched and translated to it.
    SendMessageA(edit_, EM_SETSEL, 0, 0);
    EXPECT_TRUE(press(VK_END, edit_));
    EXPECT_TRUE(press(VK_BACK, edit_));
    platform::PumpPendingMessages();
    EXPECT_EQ(Text(), "Sub G" + script.substr(6)) << "End, then Backspace, in the editor";

    control(true);
    EXPECT_TRUE(press('Z', edit_));
    EXPECT_EQ(Text(), script) << "Ctrl+Z undoes";
    EXPECT_TRUE(press('A', edit_));
    DWORD start = 1, end = 0;
    SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, script.size()) << "Ctrl+A selects all";

    MSG mouse{};
    mouse.hwnd = edit_;
    mouse.message = WM_MOUSEMOVE;
    EXPECT_FALSE(ScrPreTranslateForEditor(&mouse)) << "not a key";
    EXPECT_FALSE(press('Q', nullptr)) << "a key for another window goes on to the main frame's accelerators";

    EXPECT_TRUE(press(VK_F4, edit_));
    platform::PumpPendingMessages();
    control(false);
    EXPECT_FALSE(IsWindow(frame_)) << "Ctrl+F4 closes the editor";
    EXPECT_FALSE(press('Q', nullptr)) << "no editor open: the key goes on to the frame";
}

// The recorder tells the editor when it starts and ends for a document;
// a start while it records is answered, not taken twice.
TEST_F(EditorCommands, TheRecorderTellsTheEditor) {
    macros::MacRecorder& recorder = macros::MacAppRecorder();
    app::CurrentView().document = doc_;
    EXPECT_EQ(recorder.Start(), 0);
    EXPECT_EQ(recorder.Start(), static_cast<int>(scriptengine::kWorkspaceAlreadyRecording));
    recorder.Cancel();
    EXPECT_EQ(recorder.Start(), 0) << "the end was told";
    recorder.Cancel();
    app::CurrentView().document = nullptr;
}

// Run from the editor: the procedure the caret is in runs, Main when it is
// in none; a missing procedure or a compile error is shown over the editor
// with the failing line selected. While it runs, the editor's flags offer
// Break and End, a second run is refused with 11006, and Break ends the
// run at its next statement.
TEST_F(EditorCommands, TheProcedureAtTheCaretRunsFromTheEditor) {
    ASSERT_TRUE(started);
    std::vector<std::string> boxes, errors;
    uint32_t flagsWhileRunning = 0;
    // Each box's text is kept; `whileShown` runs inside the first one.
    const auto answerBoxes = [&](std::function<void()> whileShown) {
        platform::ClearDialogAnswers();
        auto once = std::make_shared<std::function<void()>>(std::move(whileShown));
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Run([&, once](HWND d) {
                                             char text[100] = {};
                                             GetDlgItemTextA(d, IDC_MSGBOX_TEXT, text, sizeof text);
                                             boxes.push_back(text);
                                             if (std::function<void()> now = std::exchange(*once, nullptr)) now();
                                         }),
                                         platform::DialogStep::Press(IDOK)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Run([&](HWND d) {
                                                            char caption[100] = {};
                                                            GetWindowTextA(d, caption, sizeof caption);
                                                            errors.push_back(caption);
                                                        }),
                                                        platform::DialogStep::Press(IDOK)});
    };
    const std::string script = "Sub Main\r\nMessageBox \"main\"\r\nEnd Sub\r\n\r\n"
                               "Sub Hello\r\nMessageBox \"Hi\"\r\nMessageBox \"again\"\r\nEnd Sub\r\n";
    SetWindowTextA(edit_, script.c_str());
    const struct {
        const char* what;
        size_t caret;
        std::vector<std::string> boxes;
    } runs[] = {
        {"inside Hello", script.find("\"Hi\""), {"Hi", "again"}},
        {"on Main's End line", script.find("End Sub"), {"main"}},
        {"between the procedures: Main", script.find("\r\n\r\n") + 2, {"main"}},
    };
    for (const auto& r : runs) {
        boxes.clear();
        answerBoxes(nullptr);
        SendMessageA(edit_, EM_SETSEL, r.caret, r.caret);
        EXPECT_EQ(Command(1340), 1) << r.what;
        EXPECT_EQ(boxes, r.boxes) << r.what;
    }
    EXPECT_TRUE(errors.empty());

    // While Hello's first box is up: running, a second run is refused, and
    // Break ends the run before the second box.
    boxes.clear();
    messages_.clear();
    answerBoxes([&] {
        flagsWhileRunning = ScrEditorFlags(doc_);
        Command(1340);
        Command(1341);
    });
    SendMessageA(edit_, EM_SETSEL, script.find("\"Hi\""), script.find("\"Hi\""));
    Command(1340);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Hi", app::UtilLoadText(kMsgScriptBusy)})) << "Break ends the run";
    EXPECT_EQ(flagsWhileRunning & (B(18) | B(19) | B(20)), B(19) | B(20)) << "Break and End while running";
    EXPECT_EQ(ScrEditorFlags(doc_) & (B(18) | B(19) | B(20)), B(18)) << "Run again afterwards";
    EXPECT_EQ(messages_, std::vector<int>{kMsgScriptBusy}) << "one run at a time";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("error 18"), std::string::npos) << errors[0] << ": the user interrupt";

    // Errors: a text without Main run from outside every procedure, and a
    // line that does not compile (selected).
    const std::string broken = "Sub Bad\r\nx = (\r\nEnd Sub\r\n";
    const struct {
        const char* what;
        std::string text;
        size_t caret;
        const char* error;
    } failures[] = {
        {"no Main", "Dim n\r\nSub Other\r\nEnd Sub\r\n", 0, "error 35"},
        {"a compile error", broken, 0, "error"},
    };
    for (const auto& f : failures) {
        errors.clear();
        boxes.clear();
        answerBoxes(nullptr);
        SetWindowTextA(edit_, f.text.c_str());
        SendMessageA(edit_, EM_SETSEL, f.caret, f.caret);
        Command(1340);
        ASSERT_EQ(errors.size(), 1u) << f.what;
        EXPECT_NE(errors[0].find(f.error), std::string::npos) << f.what << ": " << errors[0];
        EXPECT_TRUE(boxes.empty()) << f.what;
    }
    DWORD start = 0, end = 0;
    SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(broken.substr(start, end - start), "x = (") << "the failing line is selected";
}

// The program knows while an editor is open (request 59): the editor's
// keys are offered to it only then.
TEST_F(EditorCommands, TheProgramHearsWhenTheLastEditorCloses) {
    EXPECT_NE(ScrOpenEditorValue(), nullptr);
    SendMessageA(frame_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(frame_));
    EXPECT_EQ(ScrOpenEditorValue(), nullptr);
    app::CurrentView().document = doc_;
    EXPECT_EQ(Command(1279), 1);
    app::CurrentView().document = nullptr;
    frame_ = ScrFindEditorFrame(doc_);
    EXPECT_NE(ScrOpenEditorValue(), nullptr) << "opened again";
}

namespace fake_debugger {
// A debugger library as the host sees it: what it was told, in order. F9
// is its own key: taken, and (as a pane closing would) it ends a modal run.
struct Debugger final : ScrDebuggerInterface {
    std::vector<std::string> calls;
    ScrDebuggerHostRecord* host = nullptr;
    bool FilterMessage(MSG* message) override {
        calls.push_back("key " + std::to_string(message->wParam));
        if (message->wParam != VK_F9) return false;
        const uintptr_t end[5] = {1};
        host->operations[13](host, end);
        return true;
    }
    void SetDocument(void*) override { calls.push_back("document"); }
    void Open(void*, HWND) override { calls.push_back("open"); }
};
Debugger* debugger = nullptr;
uint32_t refusal = 0;
int starts = 0;
uint32_t Entry(void*, void*, ScrDebuggerHostRecord* host, ScrDebuggerInterface** out, uintptr_t) {
    ++starts;
    if (refusal) return refusal;
    debugger->host = host;
    *out = debugger;
    return 0;
}
struct Object final : ScrDebuggerObject {
    HWND target = nullptr;
    uint32_t answer = 0;
    std::vector<std::string> calls;
    uint32_t Start(uintptr_t first, uintptr_t second, int flag) override {
        calls.push_back("start " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(flag));
        PostMessageA(target, WM_KEYDOWN, VK_F8, 0);
        PostMessageA(target, WM_KEYDOWN, VK_F9, 0);
        return answer;
    }
    void Stop(uintptr_t, uintptr_t) override { calls.push_back("stop"); }
};
}  // namespace fake_debugger

// The debugger host against a recording debugger: binding (11004 when
// there is none or it refuses, tried again each time), its host
// operations (texts cut to their buffers, nesting, docked panes, the
// modal run, its streams in the document's script storage, its key
// filter) and command 1359's upgrade question.
TEST_F(EditorCommands, TheDebuggerHostServesARecordingDebugger) {
    namespace fd = fake_debugger;
    fd::Debugger debugger;
    fd::debugger = &debugger;
    fd::starts = 0;
    SetScrDebuggerEntrySource([] { return ScrDebuggerEntry{nullptr}; });
    EXPECT_EQ(ScrInitDebugger(), nullptr);
    EXPECT_EQ(ScrInitDebugger(), nullptr);
    SetScrDebuggerEntrySource([] { return &fd::Entry; });
    fd::refusal = 7;
    EXPECT_EQ(ScrInitDebugger(), nullptr);
    EXPECT_EQ(messages_, (std::vector<int>{kMsgNoDebugger, kMsgNoDebugger, kMsgNoDebugger}));
    fd::refusal = 0;
    ASSERT_EQ(ScrInitDebugger(), &debugger);
    EXPECT_EQ(ScrInitDebugger(), &debugger);
    EXPECT_EQ(fd::starts, 2) << "bound once";
    ScrDebuggerHostRecord* host = debugger.host;
    ASSERT_NE(host, nullptr);
    const auto op = [&](int n, std::vector<uintptr_t> args) {
        args.resize(5);
        return host->operations[n](host, args.data());
    };

    char text[6] = {};
    op(3, {reinterpret_cast<uintptr_t>(text), sizeof text});
    EXPECT_STREQ(text, "(Glob") << "cut to its buffer";
    EXPECT_EQ(op(0, {reinterpret_cast<uintptr_t>("ab"), reinterpret_cast<uintptr_t>(text), sizeof text}),
              reinterpret_cast<uintptr_t>(app::App().mainWindow));
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(op(12, {1}), reinterpret_cast<uintptr_t>(host));
    EXPECT_EQ(host->nesting, 1);
    op(13, {1});
    EXPECT_EQ(host->nesting, 0);

    // Panes: top 50 high, left 100 wide, bottom 30 high; a side above 3 and
    // an unknown kind are refused.
    RECT top{0, 0, 10, 50}, left{0, 0, 100, 10}, bottom{0, 0, 10, 30}, bad{};
    EXPECT_EQ(op(10, {2, 1, 1, 0, reinterpret_cast<uintptr_t>(&top)}), 0u);
    EXPECT_EQ(op(10, {2, 2, 1, 2, reinterpret_cast<uintptr_t>(&left)}), 0u);
    EXPECT_EQ(op(10, {2, 3, 1, 1, reinterpret_cast<uintptr_t>(&bottom)}), 0u);
    EXPECT_EQ(op(10, {2, 4, 1, 4, reinterpret_cast<uintptr_t>(&bad)}), 2u);
    EXPECT_EQ(op(10, {3}), 2u);
    HWND pane = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND inside = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 1, 1, pane, nullptr, nullptr, nullptr);
    op(12, {2, 2, 1, reinterpret_cast<uintptr_t>(pane)});
    RECT space{0, 0, 800, 600};
    ScrLayoutDebuggerPanes(&space, 1);
    ScrLayoutDebuggerPanes(&space, 0);
    ASSERT_EQ(ScrDebuggerPanes().size(), 3u);
    const auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    EXPECT_TRUE(same(ScrDebuggerPanes()[0].placed, RECT{0, 0, 800, 50}));
    EXPECT_TRUE(same(ScrDebuggerPanes()[1].placed, RECT{0, 50, 100, 600}));
    EXPECT_TRUE(same(ScrDebuggerPanes()[2].placed, RECT{100, 570, 800, 600}));
    EXPECT_TRUE(same(space, RECT{100, 50, 800, 570})) << "what the panes leave";
    RECT placed{};
    GetWindowRect(pane, &placed);
    EXPECT_EQ(placed.bottom - placed.top, 550) << "the pane's window moved to its place";
    EXPECT_TRUE(ScrIsDebuggerPane(pane));
    EXPECT_TRUE(ScrIsDebuggerPane(inside));
    EXPECT_FALSE(ScrIsDebuggerPane(edit_));
    op(13, {2, 2, 1});
    EXPECT_FALSE(ScrIsDebuggerPane(pane));
    EXPECT_EQ(ScrDebuggerPanes().size(), 2u);
    DestroyWindow(pane);

    // The modal run: keys go to the debugger first; F9 ends the run.
    fd::Object object;
    object.target = edit_;
    EXPECT_EQ(op(10, {1, reinterpret_cast<uintptr_t>(&object), 4, 5}), 1u);
    EXPECT_EQ(object.calls, std::vector<std::string>{"start 4 5 1"});
    EXPECT_EQ(debugger.calls, (std::vector<std::string>{"key " + std::to_string(VK_F8), "key " + std::to_string(VK_F9)}));
    object.answer = 5;
    EXPECT_EQ(op(10, {1, reinterpret_cast<uintptr_t>(&object), 4, 5}), 2u) << "a refused start";
    platform::PumpPendingMessages();

    // Keys reach its filter only while its state is set.
    debugger.calls.clear();
    MSG key{};
    key.hwnd = edit_;
    key.message = WM_KEYDOWN;
    key.wParam = VK_F8;
    EXPECT_FALSE(ScrDebuggerFilter(&key));
    op(18, {1});
    EXPECT_FALSE(ScrDebuggerFilter(&key)) << "offered, not taken";
    EXPECT_EQ(debugger.calls.size(), 1u);
    op(18, {0});

    // Streams "DLG" + number in the document's script storage.
    app::CurrentView().document = doc_;
    const uintptr_t stream = op(19, {7, 1});
    ASSERT_NE(stream, 0u);
    char bytes[4] = "abc";
    EXPECT_EQ(op(20, {stream, reinterpret_cast<uintptr_t>(bytes), 3}), 3u);
    EXPECT_EQ(op(22, {stream, 0}), 0u);
    char back[4] = {};
    EXPECT_EQ(op(21, {stream, reinterpret_cast<uintptr_t>(back), 3}), 3u);
    EXPECT_STREQ(back, "abc");
    EXPECT_EQ(op(23, {stream}), 3u);
    EXPECT_EQ(op(24, {stream}), 0u);
    const uintptr_t again = op(19, {7, 0});
    ASSERT_NE(again, 0u) << "opened again";
    op(24, {again});
    op(15, {7});
    EXPECT_EQ(op(19, {7, 0}), 0u) << "deleted";

    // 1359: an older document is upgraded only after Yes.
    const uint32_t older = 0x80000135u;
    doc_->formatVersion = older;
    doc_->flags = 0;
    for (int answer : {IDNO, IDYES}) {
        platform::ClearDialogAnswers();
        platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(answer)});
        debugger.calls.clear();
        EXPECT_EQ(Command(1359), 1);
        if (answer == IDNO) {
            EXPECT_EQ(doc_->formatVersion, older);
            EXPECT_TRUE(debugger.calls.empty());
        }
    }
    EXPECT_EQ(doc_->formatVersion, kDebuggerFileVersion);
    EXPECT_NE(doc_->flags & 0x02, 0) << "marked changed";
    EXPECT_EQ(debugger.calls, (std::vector<std::string>{"document", "open"}));

    // A document never read from a file is already of the current version:
    // no question, and it stays unchanged.
    doc_->formatVersion = 0;
    doc_->flags = 0;
    platform::ClearDialogAnswers();
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDNO)});
    debugger.calls.clear();
    EXPECT_EQ(Command(1359), 1);
    EXPECT_EQ(Shown(), 0u) << "no upgrade question";
    EXPECT_EQ(doc_->formatVersion, 0u);
    EXPECT_EQ(doc_->flags & 0x02, 0) << "not marked changed";
    EXPECT_EQ(debugger.calls, (std::vector<std::string>{"document", "open"}));
    app::CurrentView().document = nullptr;
    SetScrDebuggerEntrySource([] { return ScrDebuggerEntry{nullptr}; });
}

namespace busy_debugger {
// A debugger that notes the run state each notice came in.
struct Debugger final : ScrDebuggerInterface {
    std::vector<std::string> calls;
    bool FilterMessage(MSG*) override { return false; }
    void SetDocument(void*) override {}
    void Open(void*, HWND) override {}
    void AboutToRun(void*) override { calls.push_back("run " + std::to_string(ScrEngineState())); }
    void Compiled(void*) override { calls.push_back("compiled " + std::to_string(ScrEngineState())); }
};
Debugger* debugger = nullptr;
uint32_t Entry(void*, void*, ScrDebuggerHostRecord*, ScrDebuggerInterface** out, uintptr_t) {
    *out = debugger;
    return 0;
}
}  // namespace busy_debugger

// The frame compiles the editor's text as it is activated, under the
// compile state: an error's line is selected, the same text again leaves
// the caret; ScrCallBusy runs under the busy state; both restore the state
// they found. A save stopped for a broken script shows it in the editor.
TEST_F(EditorCommands, TheEditorsScriptsCompileUnderTheBusyState) {
    ASSERT_TRUE(started);
    busy_debugger::Debugger debugger;
    busy_debugger::debugger = &debugger;
    SetScrDebuggerEntrySource([] { return &busy_debugger::Entry; });
    ASSERT_EQ(ScrInitDebugger(), &debugger);
    const auto selected = [this] {
        DWORD start = 0, end = 0;
        SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return Text().substr(start, end - start);
    };
    const std::string broken = "Sub Go\r\n  x = (1 +\r\nEnd Sub\r\n";
    SetWindowTextA(edit_, broken.c_str());
    SendMessageA(edit_, EM_SETSEL, 0, 0);
    ScrSetEngineState(2);
    SendMessageA(frame_, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(selected(), "  x = (1 +");
    EXPECT_EQ(ScrEngineState(), 2) << "restored";
    SendMessageA(edit_, EM_SETSEL, 0, 0);
    SendMessageA(frame_, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(Caret(), 0u) << "the same text is not compiled again";
    SetWindowTextA(edit_, kScript);
    SendMessageA(edit_, EM_SETSEL, 0, 0);
    SendMessageA(frame_, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(Caret(), 0u);
    EXPECT_EQ(debugger.calls, (std::vector<std::string>{"compiled 1", "compiled 1", "compiled 1"}));

    debugger.calls.clear();
    EXPECT_EQ(ScrCallBusy(ScriptEditorWorkspace(), doc_, 8), 1);
    EXPECT_EQ(debugger.calls, (std::vector<std::string>{"run 3"}));
    EXPECT_EQ(ScrEngineState(), 2) << "restored";
    ScrSetEngineState(0);
    for (const auto& [version, kind] : {std::pair{0x8000012Du, 2}, {0x8000012Eu, 8}, {0x80000136u, 8}}) {
        doc_->formatVersion = version;
        EXPECT_EQ(ScrOpenedDocumentKind(doc_), kind) << std::hex << version;
    }

    SendMessageA(frame_, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(frame_));
    ASSERT_TRUE(WriteScript(doc_, broken));
    AnswerBoxes(IDYES);
    app::CurrentView().document = doc_;
    EXPECT_EQ(docio::SaveDocument(doc_, nullptr, nullptr), docio::kSaveStoppedForScripts);
    app::CurrentView().document = nullptr;
    EXPECT_EQ(Shown(), 1u) << "asked once";
    frame_ = ScrFindEditorFrame(doc_);
    ASSERT_NE(frame_, nullptr) << "the editor shows the script";
    edit_ = GetWindow(GetDlgItem(frame_, kEditorHostId), GW_CHILD);
    EXPECT_EQ(Text(), broken);
    EXPECT_EQ(selected(), "  x = (1 +");
    SetScrDebuggerEntrySource([] { return ScrDebuggerEntry{nullptr}; });
}

// Before an event that names a window's wrapper, the scripts of the
// documents with windows are compiled: without asking, the first failure
// answered; a document without a script is passed over.
TEST_F(ScriptDocument, WindowScriptsCompileWithoutAsking) {
    ASSERT_TRUE(started);
    DocumentRecord* doc = BuildDocument();
    EXPECT_EQ(ScrPrepareScriptsOf({doc}), 0u) << "no script";
    ASSERT_TRUE(WriteScript(doc, "Sub Good\r\nEnd Sub\r\n"));
    EXPECT_EQ(ScrPrepareScriptsOf({doc}), 0u);
    ASSERT_TRUE(WriteScript(doc, "Sub Bad\r\n  x = (1 +\r\nEnd Sub\r\n"));
    EXPECT_NE(ScrPrepareScriptsOf({doc}), 0u);
    EXPECT_EQ(Shown(), 0u) << "not asked";
    EXPECT_EQ(ScrEngineState(), 0);
}

// An owner of style values as the drawn objects are: its colours by
// selector, a border, a font (selector 16) and a line style; the faces of
// its document are "Arial" (3) alone.
class StyleOwner final : public AScriptObject {
public:
    StyleOwner(int classNumber, std::string name) : classNumber_(classNumber), name_(std::move(name)) {}
    std::string ScriptName() const override { return name_; }
    std::string StorageName() const override { return {}; }
    int ClassNumber() const override { return classNumber_; }
    ScrIdentity Identity() override {
        ScrIdentity identity = AScriptObject::Identity();
        identity.classNumber = classNumber_;
        return identity;
    }
    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override {
        if (!ScrClassGate(context, message, slot, block, classNumber_)) return 0;
        auto* get = static_cast<scriptengine::ScrPropertyBlock*>(block);
        if (message == scriptengine::kMsgGetProperty && get && get->record) {
            const struct {
                uint32_t id;
                int valueClass;
                uint16_t selector;
            } members[] = {{117, kClassBackground, 0}, {118, kClassBorder, 0}, {4001, kClassFont, kFontSelector},
                           {1001, kClassLineStyle, 0}};
            for (const auto& m : members)
                if (m.id == get->id) {
                    ScrMakeObjectValue(ScrStyleValueCreate(m.valueClass, this, m.selector), get->record);
                    return 0;
                }
        }
        return ScrDispatchMessage(this, context, message, slot, block);
    }
    bool ReadStyleValue(uint16_t code, void* block) override { return Exchange(code, block, false); }
    bool WriteStyleValue(uint16_t code, const void* block) override {
        ++writes;
        return Exchange(code, const_cast<void*>(block), true);
    }
    int FindFontFace(const std::string& name) const override { return name == "Arial" ? 3 : -1; }
    std::string FontFaceName(int face) const override { return face == 3 ? "Arial" : ""; }

    static constexpr uint16_t kFontSelector = 16;
    ScrColorBlock colors[32];
    ScrBorderBlock border{320, kBorderFourSides, 0, 0};
    ScrFontBlock font;
    ScrLineStyleBlock line;
    int writes = 0;

private:
    template <typename T>
    static bool Move(T& kept, void* block, bool write) {
        if (write) kept = *static_cast<const T*>(block);
        else *static_cast<T*>(block) = kept;
        return true;
    }
    bool Exchange(uint16_t code, void* block, bool write) {
        const uint16_t selector = code & 0xFF;
        if (code & kStyleAccessLineStyle) return Move(line, block, write);
        if (code & kStyleAccessFont) return selector == kFontSelector && Move(font, block, write);
        if (code & kStyleAccessBorder) return Move(border, block, write);
        return (code & kStyleAccessColor) && selector < 32 && Move(colors[selector], block, write);
    }
    int classNumber_;
    std::string name_;
};

// Widths, border and line patterns as scripts name them: widths not in the
// table read as the first; a line pattern without a constant reports an
// internal error once and reads as the solid line.
TEST(ScriptStyleValues, ConstantsMapToStoredValues) {
    for (uint16_t width : {76, 160, 320, 640, 960, 1920, 3840}) {
        uint16_t back = 0;
        ASSERT_TRUE(ScrWidthOfConstant(ScrWidthConstant(width), &back));
        EXPECT_EQ(back, width);
    }
    EXPECT_EQ(ScrWidthConstant(100), 0x3F100170);
    uint16_t stored = 0;
    EXPECT_FALSE(ScrWidthOfConstant(0x3F100177, &stored));
    EXPECT_FALSE(ScrBorderPatternOf(0x3F000030, &stored));
    EXPECT_FALSE(ScrBorderPatternOf(0x3F00003B, &stored));
    for (uint16_t pattern = 0; pattern <= 8; ++pattern) {
        ASSERT_TRUE(ScrBorderPatternOf(ScrBorderPatternConstant(pattern), &stored));
        EXPECT_EQ(stored, pattern);
    }
    const unsigned long before = platform::InternalErrorCount();
    EXPECT_EQ(ScrLinePatternConstant(1), 0x3F000097);
    EXPECT_EQ(platform::InternalErrorCount(), before + 1);
    EXPECT_EQ(ScrLinePatternConstant(5), 0x3F00009E);
    EXPECT_EQ(platform::InternalErrorCount(), before + 1);
    EXPECT_FALSE(ScrLinePatternOf(0x3F100051, &stored));
    ASSERT_TRUE(ScrLinePatternOf(0x3F00009C, &stored));
    EXPECT_EQ(stored, 3);
}

// Borders, fonts, backgrounds and line styles of an owner: each set reads
// the owner's value, changes it and writes it back; constants, Nothing and
// faces the document does not have are refused and change nothing.
TEST_F(ScriptDocument, ScriptsChangeTheStyleValuesOfTheirOwners) {
    ASSERT_TRUE(started);
    auto* label = new StyleOwner(kTextBoxClass, "Label1");
    label->SetParent(ScrApplicationWrapper());
    ScrRegisterWrapper(label, false);
    auto* rule = new StyleOwner(kLineClass, "Rule1");
    rule->SetParent(ScrApplicationWrapper());
    ScrRegisterWrapper(rule, false);
    ASSERT_NE(ScrApplicationWrapper(), nullptr);
    ASSERT_EQ(ScrFindChildByName(ScrApplicationWrapper(), "label1"), label);
    RecordBoxTexts();
    EXPECT_TRUE(ScrRunScriptText(
        "Sub Main\n"
        "  Set o = CurrentApplication.Label1\n"
        "  Set b = o.Border\n"
        "  b.Width = VlmWidthHairline\n"
        "  b.Pattern = VlmBorderDouble\n"
        "  MessageBox \"border|\" & (b.Width = VlmWidthHairline) & \"|\" & (b.Pattern = VlmBorderDoubleLine) & \"|\" & "
        "b.Left & b.Top\n"
        "  b.Pattern = VlmBorderNone\n"
        "  p = b.Pattern\n"
        "  MessageBox \"none|\" & (p = VlmBorderNone) & \"|\" & b.Left & b.Bottom\n"
        "  b.Pattern = VlmBorderDash\n"
        "  MessageBox \"again|\" & b.Left & b.Right\n"
        "  On Error Resume Next\n"
        "  Set b.Color = Nothing\n"
        "  e1 = Err.Number\n"
        "  Err.Clear\n"
        "  b.Width = 12345\n"
        "  e2 = Err.Number\n"
        "  Err.Clear\n"
        "  Set f = o.Font\n"
        "  f.Size = 10.55\n"
        "  f.Bold = True\n"
        "  f.FontName = \"Nope\"\n"
        "  e3 = Err.Number\n"
        "  Err.Clear\n"
        "  f.FontName = \"Arial\"\n"
        "  f.Relief = VlmReliefRaised\n"
        "  MessageBox \"font|\" & e1 & \"|\" & e2 & \"|\" & e3 & \"|\" & f.Size & \"|\" & f.Bold & \"|\" & f.FontName & "
        "\"|\" & (f.Relief = VlmReliefRaised) & \"|\" & f.Italic\n"
        "  Set c = o.Background.Color\n"
        "  c.SetRGB 16744448\n"
        "  Set o.Font.Color = c\n"
        "  MessageBox \"color|\" & c.Red & \"|\" & c.Green & \"|\" & o.Font.Color.Green & \"|\" & c.Cyan & \"|\" & "
        "c.Magenta & \"|\" & c.Yellow\n"
        "  Set l = CurrentApplication.Rule1.LineStyle\n"
        "  l.Pattern = VlmLineDot\n"
        "  l.Pattern = 7\n"
        "  MessageBox \"line|\" & (l.Pattern = VlmLineDot) & \"|\" & Err.Number\n"
        "End Sub\n"));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"border|True|True|-1-1", "none|True|00", "again|-1-1",
                                                    "font|11036|173|11027|10.55|-1|Arial|True|0",
                                                    "color|255|128|128|0|127|255", "line|True|173"}));
    EXPECT_EQ(label->border.width, 76);
    EXPECT_EQ(label->border.pattern, 5) << "VlmBorderDash";
    EXPECT_EQ(label->font.size, 211u);
    EXPECT_EQ(label->font.face, 3);
    EXPECT_EQ(label->font.mask, 0x4000) << "the last set marks what it changed";
    EXPECT_EQ(label->colors[2].red, 255);
    EXPECT_EQ(label->colors[StyleOwner::kFontSelector].green, 128);
    EXPECT_EQ(rule->line.pattern, 5);
    ScrReleaseWrapper(label);
    ScrReleaseWrapper(rule);
}

}  // namespace
