// Shared components by index (the search folders, the failure message and
// no search through the general path) and the OLE message filter's timing,
// given as elapsed milliseconds as OLE passes them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QRVB_ids.h"
#include "VLMRUI_ids.h"
#include "app_state.h"
#include "component_holders.h"
#include "message_box.h"
#include "platform/afx/afxobject.h"
#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_menus.h"
#include "platform/win_module.h"
#include "platform/win_registry.h"
#include "platform/win_resources.h"
#include "shared_components.h"
#include "startup_state.h"
#include "VLMRES_ids.h"
#include "platform/testing/build_bundle.h"

namespace {

namespace fs = std::filesystem;

// Checks the loading of shared components by index, the holder classes built on it, and the OLE
// message filter. The fixture points the component folder and the settings at a fresh temporary
// directory, loads the resource bundle, and records each message as its number and first argument
// while scripted dialogs answer OK. A test then copies a library into that directory or stores a
// folder in the registry, loads by index, and checks the handle and the recorded messages. The
// holders' fixture reuses this one but moves the component folder to the build's plug-ins.
class SharedComponents : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the directory's real name over the X's in place, so it needs a writable
        // buffer, and the string is copied to root_ only afterwards.
        std::string pattern = (fs::temp_directory_path() / "components-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        // Without the variable the build tree is taken to be the parent of the working directory.
        const char* build = getenv("VLMR_BUILD_DIR");
        build_ = build ? build : "..";
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        app::SetSharedComponentFolder(root_.c_str());
        // A message numbered 33357 with a text argument is recorded as "33357 text:the script
        // runtime"; one without arguments ends after the space.
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            shown.push_back(std::to_string(id) + " " + (args.empty() ? "" : args[0].Describe()));
        });
        platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
        platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        // The observer holds a pointer to this fixture, so it has to be gone before the fixture is
        // destroyed.
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        app::SetSharedComponentFolder(nullptr);
        app::App() = app::AppState{};
        std::error_code ignored;
        // With an error code remove_all reports failure instead of throwing, so a directory left
        // behind does not fail the test.
        fs::remove_all(root_, ignored);
    }
    // Where the settings say a shared component lives.
    static void PlaceComponentAt(int index, const std::string& folder) {
        // The ASSERT macros return from this helper only; a failure here marks the test as failed,
        // but the caller carries on.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, ("Software\\Quarn\\Components\\" + std::to_string(index)).c_str(),
                                &key),
                  ERROR_SUCCESS);
        // The size of a REG_SZ value counts the terminating null, hence the extra byte.
        ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                 static_cast<DWORD>(folder.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // A loadable library placed as the component's file.
    void Place(const std::string& relative) {
        // The parent is made first because a name such as "spell/qrnpln41.so" lies in a folder
        // that does not exist yet.
        fs::create_directories(fs::path(root_ + "/" + relative).parent_path());
        // One plug-in stands for whichever component is asked for, since the tests only look at
        // whether a handle comes back. The copy throws if the target already exists.
        fs::copy_file(build_ + "/lib/vellomar/enginefake_one.so", root_ + "/" + relative);
    }
    std::vector<std::string> shown;
    std::string root_, build_;
};

TEST_F(SharedComponents, TableNamesFilesAndTheAssistantsFollowTheLanguage) {
    char file[64];
    EXPECT_STREQ(app::SharedComponentFile(2, file, sizeof file), "qrdlgn03.dll");
    EXPECT_STREQ(app::SharedComponentFile(18, file, sizeof file), "qrcapn20.dll");
    // Indexes 6, 20 and 30 name no file; the answer is then null and not an empty buffer.
    EXPECT_EQ(app::SharedComponentFile(6, file, sizeof file), nullptr);
    EXPECT_EQ(app::SharedComponentFile(20, file, sizeof file), nullptr);
    EXPECT_EQ(app::SharedComponentFile(30, file, sizeof file), nullptr);
    // For index 9 the two letters become part of the file name, so 'D' and 'E' give
    // "vlmastDE.DLL".
    app::Startup().languageCode[0] = 'D';
    app::Startup().languageCode[1] = 'E';
    EXPECT_STREQ(app::SharedComponentFile(9, file, sizeof file), "vlmastDE.DLL");
    // The fixture resets App() but not Startup(), so the German code would otherwise carry over
    // into later tests.
    app::Startup() = app::StartupState{};
    EXPECT_EQ(app::SharedComponentNameId(21), 9006);
}

TEST_F(SharedComponents, FoundBesideTheProgramOrTheSpellEngineInItsSubfolder) {
    // The table says "qrdlgn03.dll" while the file on disk ends in ".so"; the load has to map one
    // ending to the other.
    Place("qrdlgn03.so");
    Place("spell/qrnpln41.so");
    HMODULE dialogs = app::LoadSharedComponent(2);
    HMODULE spell = app::LoadSharedComponent(3);
    EXPECT_NE(dialogs, nullptr);
    EXPECT_NE(spell, nullptr);
    EXPECT_TRUE(shown.empty());
    // A successful load hands the caller a reference, which it gives back with FreeLibrary.
    FreeLibrary(dialogs);
    FreeLibrary(spell);
}

TEST_F(SharedComponents, MissingOneIsNamedInTheMessage) {
    // Neither folder holds the OLE user-interface library.
    PlaceComponentAt(21, root_);
    EXPECT_EQ(app::LoadSharedComponent(21), nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"33357 text:the OLE user-interface library"}));
    // An index without a component also gives null but shows no message, so the count below stays
    // at one.
    EXPECT_EQ(app::LoadSharedComponent(6), nullptr) << "names no component";
    EXPECT_EQ(shown.size(), 1u);
}

// A component found only where a bare library name is looked up (here the
// build's own dialog library) is not loaded: only the program's folder and
// the component's stored folder count.
TEST_F(SharedComponents, OneOnlyTheGeneralSearchWouldFindIsNotLoaded) {
    // This proves the premise: if the bare name could not be loaded, the null expected below would
    // say nothing about which folders are searched. The handle is freed at once so that a library
    // still in memory cannot influence the later load.
    HMODULE general = LoadLibraryA("qrdlgn03.dll");
    ASSERT_NE(general, nullptr) << "the build's dialog library is where bare names are looked up";
    FreeLibrary(general);
    // The component's stored folder is an empty one.
    const std::string stored = root_ + "/components";
    fs::create_directories(stored);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Components\\2", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                             static_cast<DWORD>(stored.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(app::LoadSharedComponent(2), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    // rfind with start position 0 can only match at the front, which makes this a test for the
    // prefix.
    EXPECT_EQ(shown[0].rfind("33357 ", 0), 0u) << shown[0];
}

// The filter's busy dialog, recorded.
struct BusyRecord {
    int calls = 0;
    bool notResponding = false;
    // What the recorded dialog returns as the user's choice; 0 stands for retrying at once.
    int answer = 0;
};

// The returned number follows COM's convention: -1 cancels the call, values below 100 retry at
// once, and larger ones are the milliseconds to wait before the next try.
TEST(MessageFilter, RejectedCallsRetryEveryHalfSecondForFiveSecondsThenAsk) {
    BusyRecord busy;
    app::COMMessageFilter* filter = app::COMMessageFilter::Create(
        nullptr, "Vellomar", nullptr, [&](HWND, const char*, HTASK, bool notResponding) {
            ++busy.calls;
            busy.notResponding = notResponding;
            return busy.answer;
        });
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->RetryRejectedCall(0, 0, SERVERCALL_RETRYLATER), 500u);
    // The limit is inclusive: at exactly 5000 ms the filter still retries quietly, and at 5001 it
    // asks.
    EXPECT_EQ(filter->RetryRejectedCall(0, 5000, SERVERCALL_RETRYLATER), 500u);
    EXPECT_EQ(busy.calls, 0);
    // An outright rejection is cancelled without asking, which is why the count at the end is
    // three: one question at 5001 ms and two at 9000.
    EXPECT_EQ(filter->RetryRejectedCall(0, 0, SERVERCALL_REJECTED), static_cast<DWORD>(-1));
    busy.answer = app::COMMessageFilter::kBusySwitchTo;
    EXPECT_EQ(filter->RetryRejectedCall(0, 5001, SERVERCALL_RETRYLATER), 5000u);
    busy.answer = app::COMMessageFilter::kBusyCancel;
    EXPECT_EQ(filter->RetryRejectedCall(0, 9000, SERVERCALL_RETRYLATER), static_cast<DWORD>(-1));
    busy.answer = 0;
    EXPECT_EQ(filter->RetryRejectedCall(0, 9000, SERVERCALL_RETRYLATER), 0u);
    EXPECT_EQ(busy.calls, 3);
    EXPECT_FALSE(busy.notResponding);
    // With retrying switched off even a call rejected at 0 ms is cancelled, where the first check
    // in this test got 500.
    filter->retryEnabled = false;
    EXPECT_EQ(filter->RetryRejectedCall(0, 0, SERVERCALL_RETRYLATER), static_cast<DWORD>(-1));
    // Incoming calls: nested and asynchronous ones are handled, top-level ones get the status.
    filter->incomingStatus = SERVERCALL_RETRYLATER;
    // Call types 1 and 2 are COM's top-level and nested calls.
    EXPECT_EQ(filter->HandleInComingCall(1, 0, 0, nullptr), static_cast<DWORD>(SERVERCALL_RETRYLATER));
    EXPECT_EQ(filter->HandleInComingCall(2, 0, 0, nullptr), static_cast<DWORD>(SERVERCALL_ISHANDLED));
    // Create hands over the only reference, so this release brings the count to zero. The busy
    // callback refers to locals of the test, so the filter must not outlive them.
    EXPECT_EQ(filter->Release(), 0u);
}

TEST(MessageFilter, InputWaitingLongerThanFiveSecondsShowsNotResponding) {
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(640, 480));
    BusyRecord busy;
    int decided = 0;
    app::COMMessageFilter* filter = app::COMMessageFilter::Create(
        nullptr, "Vellomar",
        [&](const MSG&) {
            // Returning true makes the filter answer that it goes on waiting. Two messages are
            // queued, yet the callback is asked once.
            ++decided;
            return true;
        },
        [&](HWND, const char*, HTASK, bool notResponding) {
            ++busy.calls;
            busy.notResponding = notResponding;
            return 0;
        });
    ASSERT_NE(filter, nullptr);
    PostMessageA(nullptr, WM_KEYDOWN, 'A', 0);
    PostMessageA(nullptr, WM_CLOSE, 0, 0);
    EXPECT_EQ(filter->MessagePending(0, 1000, 0), static_cast<DWORD>(PENDINGMSG_WAITNOPROCESS)) << "callback said so";
    EXPECT_EQ(decided, 1);
    // At 6000 ms the wait is past five seconds and input is queued, so the busy dialog comes up in
    // its "not responding" form.
    EXPECT_EQ(filter->MessagePending(0, 6000, 0), static_cast<DWORD>(PENDINGMSG_WAITNOPROCESS));
    EXPECT_EQ(busy.calls, 1);
    EXPECT_TRUE(busy.notResponding);
    MSG m;
    // PM_NOREMOVE only looks, so the peek itself cannot be what takes a close message out of the
    // queue.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) << "waiting closes are dropped";
    // While the busy dialog is open the filter falls back to default processing, although 6000 ms
    // is past the limit.
    filter->inBusyDialog = true;
    EXPECT_EQ(filter->MessagePending(0, 6000, 0), static_cast<DWORD>(PENDINGMSG_WAITDEFPROCESS));
    filter->inBusyDialog = false;
    // The queue is emptied so that the last check sees the same long wait with no input behind it.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(filter->MessagePending(0, 6000, 0), static_cast<DWORD>(PENDINGMSG_WAITDEFPROCESS)) << "nothing waits";
    filter->Release();
}

// The holders of the script component and the OLE user-interface library
// over their stand-ins in the build's plug-in folder.
class ComponentHolders : public SharedComponents {
protected:
    void SetUp() override {
        SharedComponents::SetUp();
        // The base set-up comes first because it fills in build_ and sets the folder that is
        // replaced here.
        app::SetSharedComponentFolder((build_ + "/lib/vellomar").c_str());
    }
    void TearDown() override {
        // The handle has to be freed before the base tear-down, which overwrites App() and with it
        // the only copy kept here.
        FreeLibrary(app::App().resources);
        SharedComponents::TearDown();
    }
    // The cause of the file exception `make` throws; -1 when none.
    template <class Make>
    int ThrownCause(Make make) {
        // MFC exceptions are thrown by pointer and released with Delete, so the cause is copied
        // out first. Other exception types pass through and fail the test.
        try {
            make();
        } catch (CFileException* e) {
            const int cause = e->m_cause;
            e->Delete();
            return cause;
        }
        return -1;
    }
    std::string String(HMODULE module, UINT id) {
        // The zeroed buffer turns an id that cannot be loaded into an empty string.
        char text[256] = {};
        LoadStringA(module, id, text, sizeof text);
        return text;
    }
};

TEST_F(ComponentHolders, ScriptComponentBindsItsOrdinalsAndOpensItsLanguage) {
    app::ScriptComponent script;
    ASSERT_NE(script.Resources(), nullptr);
    EXPECT_EQ(String(script.Resources(), IDS_QRVB_NAME), "Script component");
    for (int ordinal : kQrVbOrdinals) {
        if (ordinal < 0x40) {
            EXPECT_EQ(script.Call(ordinal, 7), 0) << "no script engine: " << ordinal;
        }
    }
    // A number that is no entry gives 0 just as an entry without an engine does, so the result
    // alone does not tell the two apart.
    EXPECT_EQ(script.Call(0x99, 7), 0) << "not an entry";
    EXPECT_TRUE(shown.empty());
}

TEST_F(ComponentHolders, ScriptComponentWithoutResourcesOrMissingThrowsItsCause) {
    // No resources exist for language "XX", so the constructor fails with fileNotFound. It shows
    // no message: the list checked at the end holds only the two missing components.
    std::memcpy(app::App().languageCode, "XX", 3);
    EXPECT_EQ(ThrownCause([] { app::ScriptComponent script; }), CFileException::fileNotFound);
    // The language is put back so that the next failures come from the missing libraries; three
    // bytes include the terminating null.
    std::memcpy(app::App().languageCode, "EN", 3);
    app::SetSharedComponentFolder(root_.c_str());
    PlaceComponentAt(17, root_);
    PlaceComponentAt(21, root_);
    EXPECT_EQ(ThrownCause([] { app::ScriptComponent script; }), CFileException::generic);
    EXPECT_EQ(ThrownCause([] { app::OleUiLibrary library; }), CFileException::generic);
    EXPECT_EQ(shown, (std::vector<std::string>{"33357 text:the script runtime", "33357 text:the OLE user-interface library"}))
        << "each missing component is named";
}

TEST_F(ComponentHolders, OleUiLibraryTakesItsResourcesAndAddsTheObjectItem) {
    app::OleUiLibrary library;
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 10, "First");
    AppendMenuA(menu, MF_STRING, 11, "Verbs");
    // The pointer starts as a value that is not null, so the null seen afterwards proves that the
    // call wrote it.
    HMENU popup = reinterpret_cast<HMENU>(1);
    // Without an object the call returns FALSE but still replaces the item at position 1: "Verbs"
    // becomes a greyed "&Object" and the count stays at two.
    EXPECT_FALSE(library.addVerbMenu(nullptr, "Picture", menu, 1, 500, 520, FALSE, 0, &popup));
    EXPECT_EQ(popup, nullptr);
    char text[32] = {};
    GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Object");
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    DestroyMenu(menu);

    // The first field carries the structure's own size, as OLE dialog structures do.
    OleUiDialogRequest request{sizeof request, 0, nullptr, "Insert Object"};
    EXPECT_EQ(library.insertObject(&request), kOleUiCancel) << "no objects to insert here";
    EXPECT_EQ(library.pasteSpecial(nullptr), kOleUiBadArguments);
}

TEST_F(ComponentHolders, OleUiLibraryWithoutItsResourceLibraryThrows) {
    std::memcpy(app::App().languageCode, "XX", 3);
    // The cause here is generic, whereas the script component reports fileNotFound for the same
    // missing language.
    EXPECT_EQ(ThrownCause([] { app::OleUiLibrary library; }), CFileException::generic);
}

TEST_F(ComponentHolders, MessageFilterAsksThroughTheBusyDialog) {
    app::COMMessageFilter* filter =
        app::COMMessageFilter::Create(nullptr, "Vellomar", nullptr, app::OleUiBusyDialog());
    ASSERT_NE(filter, nullptr);
    bool cancelShown = true;
    std::string busyText;
    // Each answer is scripted before the call that opens the dialog, because the call returns only
    // once the dialog has closed. The 6000 ms are past the limit, so every call here asks.
    platform::AnswerDialog(IDD_OLEUI_BUSY, {platform::DialogStep::Press(IDC_OLEUI_SWITCH_TO)});
    EXPECT_EQ(filter->RetryRejectedCall(1, 6000, SERVERCALL_RETRYLATER), 5000u) << "switch to: retry in 5 s";
    platform::AnswerDialog(IDD_OLEUI_BUSY, {platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(filter->RetryRejectedCall(1, 6000, SERVERCALL_RETRYLATER), static_cast<DWORD>(-1));
    // The controls can only be read while the dialog is open, so this step runs before the one
    // that presses Retry.
    platform::AnswerDialog(IDD_OLEUI_BUSY, {platform::DialogStep::Run([&](HWND dialog) {
                                                cancelShown = IsWindowVisible(GetDlgItem(dialog, IDCANCEL));
                                                char text[512] = {};
                                                GetDlgItemTextA(dialog, IDC_OLEUI_BUSY_TEXT, text, sizeof text);
                                                busyText = text;
                                            }),
                                            platform::DialogStep::Press(IDC_OLEUI_RETRY)});
    EXPECT_EQ(filter->RetryRejectedCall(1, 6000, SERVERCALL_RETRYLATER), 0u) << "retry at once";
    EXPECT_TRUE(cancelShown);
    EXPECT_NE(busyText.find("is busy"), std::string::npos) << busyText;
    filter->Release();
}

}  // namespace
