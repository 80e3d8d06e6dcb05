// The holders of the script component and the OLE user-interface library
// over their stand-ins: binding, the language resources each opens, the
// failures they throw, and the message filter's busy dialog through the
// library.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "QRVB_ids.h"
#include "VLMRES_ids.h"
#include "VLMRUI_ids.h"
#include "app_state.h"
#include "component_holders.h"
#include "message_box.h"
#include "platform/afx/afxobject.h"
#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_menus.h"
#include "platform/win_registry.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"

namespace {

namespace fs = std::filesystem;

// Builds the script component, the OLE user-interface library and the message filter against the
// libraries in the build tree. SetUp makes a temporary folder for the settings, loads the English
// bundle and answers the plain message boxes with OK, while an observer collects message ids in
// `shown`. Failure tests change the language code or the component folders, then construct a
// holder inside ThrownCause, which turns the exception into a comparable number. TearDown takes
// the global state back, so one test's language or folder does not reach the next.
class ComponentHolders : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "holders-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string;
        // afterwards it holds the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        const char* build = getenv("VLMR_BUILD_DIR");
        plugins_ = std::string(build ? build : "..") + "/lib/vellomar";
        app::App().resources = platform::LoadLanguageBundle(plugins_.c_str(), "VLMRES", "EN");
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        app::SetSharedComponentFolder(plugins_.c_str());
        // The observer captures this fixture, so TearDown has to remove it before the fixture
        // ends.
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
        platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
        platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        app::SetSharedComponentFolder(nullptr);
        // Freed before the state is reset, because the reset overwrites the only handle kept here.
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The cause of the file exception `make` throws; -1 when none.
    template <class Make>
    int ThrownCause(Make make) {
        try {
            make();
        } catch (CFileException* e) {
            // The cause is read before Delete, as the exception must not be touched afterwards.
            const int cause = e->m_cause;
            e->Delete();
            return cause;
        }
        return -1;
    }
    // Where the settings say a shared component lives.
    static void PlaceComponentAt(int index, const std::string& folder) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, ("Software\\Quarn\\Components\\" + std::to_string(index)).c_str(),
                                &key),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                 static_cast<DWORD>(folder.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    std::string String(HMODULE module, UINT id) {
        char text[256] = {};
        LoadStringA(module, id, text, sizeof text);
        return text;
    }
    std::vector<int> shown;
    std::string root_, plugins_;
};

TEST_F(ComponentHolders, ScriptComponentBindsItsOrdinalsAndOpensItsLanguage) {
    app::ScriptComponent script;
    ASSERT_NE(script.Resources(), nullptr);
    EXPECT_EQ(String(script.Resources(), IDS_QRVB_NAME), "Script component");
    for (int ordinal : kQrVbOrdinals) {
        // Entries from 0x40 up are bound too but not called in this loop.
        if (ordinal < 0x40) {
            EXPECT_EQ(script.Call(ordinal, 7), 0) << "no script engine: " << ordinal;
        }
    }
    // An unknown ordinal also answers 0, so the result alone does not tell a missing entry from
    // one that did nothing.
    EXPECT_EQ(script.Call(0x99, 7), 0) << "not an entry";
    EXPECT_TRUE(shown.empty());
}

TEST_F(ComponentHolders, ScriptComponentWithoutResourcesOrMissingThrowsItsCause) {
    // Three bytes are the two letters and the terminator. No resources exist for "XX", so the
    // constructor fails on its language library although the component itself is present.
    std::memcpy(app::App().languageCode, "XX", 3);
    EXPECT_EQ(ThrownCause([] { app::ScriptComponent script; }), CFileException::fileNotFound);
    // English is restored first, so that the next failures come from the missing components and
    // not from the language.
    std::memcpy(app::App().languageCode, "EN", 3);
    // The shared folder and the stored paths of components 17 and 21 must all lead to the empty
    // folder; a path left alone could still find the library.
    app::SetSharedComponentFolder(root_.c_str());
    PlaceComponentAt(17, root_);
    PlaceComponentAt(21, root_);
    EXPECT_EQ(ThrownCause([] { app::ScriptComponent script; }), CFileException::generic);
    EXPECT_EQ(ThrownCause([] { app::OleUiLibrary library; }), CFileException::generic);
    // Two ids for three failures: the missing language resources above threw without showing a
    // message.
    EXPECT_EQ(shown, (std::vector<int>{33357, 33357})) << "each missing component is named";
}

TEST_F(ComponentHolders, OleUiLibraryTakesItsResourcesAndAddsTheObjectItem) {
    app::OleUiLibrary library;
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 10, "First");
    AppendMenuA(menu, MF_STRING, 11, "Verbs");
    // Starts as a non-null value, so the null check below proves that the call itself clears it.
    HMENU popup = reinterpret_cast<HMENU>(1);
    // With no object the call still edits the menu: the item at position 1 becomes a grayed
    // "&Object". The count stays at 2 because "Verbs" is replaced and nothing is inserted.
    EXPECT_FALSE(library.addVerbMenu(nullptr, "Picture", menu, 1, 500, 520, FALSE, 0, &popup));
    EXPECT_EQ(popup, nullptr);
    char text[32] = {};
    GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Object");
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    DestroyMenu(menu);

    // The first field carries the structure's own size. A filled request ends as a cancel, while a
    // null one is refused as bad arguments.
    OleUiDialogRequest request{sizeof request, 0, nullptr, "Insert Object"};
    EXPECT_EQ(library.insertObject(&request), kOleUiCancel) << "no objects to insert here";
    EXPECT_EQ(library.pasteSpecial(nullptr), kOleUiBadArguments);
}

TEST_F(ComponentHolders, OleUiLibraryWithoutItsResourceLibraryThrows) {
    // The same unknown language gives a generic cause here, where the script component reports
    // fileNotFound.
    std::memcpy(app::App().languageCode, "XX", 3);
    EXPECT_EQ(ThrownCause([] { app::OleUiLibrary library; }), CFileException::generic);
}

TEST_F(ComponentHolders, MessageFilterAsksThroughTheBusyDialog) {
    app::COMMessageFilter* filter =
        app::COMMessageFilter::Create(nullptr, "Vellomar", nullptr, app::OleUiBusyDialog());
    ASSERT_NE(filter, nullptr);
    bool cancelShown = true;
    std::string busyText;
    platform::AnswerDialog(IDD_OLEUI_BUSY, {platform::DialogStep::Press(IDC_OLEUI_SWITCH_TO)});
    // COM reads this result as a delay: -1 cancels the call, values below 100 retry at once, and
    // larger ones wait that many milliseconds, so 5000 is five seconds.
    EXPECT_EQ(filter->RetryRejectedCall(1, 6000, SERVERCALL_RETRYLATER), 5000u) << "switch to: retry in 5 s";
    platform::AnswerDialog(IDD_OLEUI_BUSY, {platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(filter->RetryRejectedCall(1, 6000, SERVERCALL_RETRYLATER), static_cast<DWORD>(-1));
    // The Run step reads the controls while the dialog is open, since they are gone after the
    // Retry press that follows it.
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
