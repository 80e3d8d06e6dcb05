// The binding of the panel library against a stand-in that records every
// command: loading, registering, opening and closing, the chart target's
// own handling and the requests the library sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_state.h"
#include "pbx_binding.h"
#include "pbx_palette.h"
#include "platform/display.h"
#include "platform/keyio.h"
#include "platform/win_registry.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/test_paths.h"
#include "preferences.h"
#include "recording_library.h"
#include "shared_components.h"

namespace fs = std::filesystem;

namespace {

// Kept at namespace scope so that the isChart hook, which captures nothing, can read it. SetUp
// resets it for each test.
bool chartTarget = false;

// Each test gets its own temporary folder holding a copy of the recording library and the
// settings, plus a fresh binding. A test lets the binding act, then compares the command codes in
// the log with the expected order, clearing the log between steps.
class PropboxBinding : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path().string() + "/pbx-binding-XXXXXX";
        // mkdtemp writes the folder's final name over the X characters in place, so it needs the
        // string's own writable buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/config");
        // Set before anything opens the settings, so that what a test writes lands in the
        // temporary folder and is removed with it.
        setenv("VELLOMAR_CONFIG_DIR", (root_ + "/config").c_str(), 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        app::App() = app::AppState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        // The library is copied under the file name the binding loads, into the folder named as
        // the shared component folder on the next line. Both must be in place before
        // PbxLoadLibrary.
        fs::copy_file(test_paths::Path("PBX_RECORDING_LIBRARY"), root_ + "/qruin22.so");
        app::SetSharedComponentFolder(root_.c_str());
        chartTarget = false;
        pbx::TargetHooks hooks;
        hooks.isChart = [] { return chartTarget; };
        pbx::InstallTargetHooks(hooks);
        // The binding is global, so a window, client or callback from an earlier test would
        // otherwise still be in it.
        pbx::Bound() = pbx::Binding{};
        ASSERT_EQ(pbx::PbxLoadLibrary(), 1);
        // The controls live inside the loaded library, so the pointer is fetched after loading and
        // is no longer valid once TearDown unloads it. They are then reset to an empty log and
        // default answers.
        controls_ = reinterpret_cast<RecordingFn>(GetProcAddress(pbx::Bound().module, kRecordingEntry))();
        *controls_ = RecordingControls{};
    }
    void TearDown() override {
        pbx::PbxUnloadLibrary();
        pbx::PbxFreeControls();
        pbx::InstallTargetHooks({});
        app::SetSharedComponentFolder(nullptr);
        // The settings are closed before their folder is deleted, and the resources are freed
        // while App still holds their handle.
        app::AppSettingsClose();
        platform::ResetWindowManager();
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
        fs::remove_all(root_);
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const auto& c : controls_->log) codes.push_back(c.code);
        return codes;
    }
    std::string root_;
    RecordingControls* controls_ = nullptr;
};

TEST_F(PropboxBinding, LoadingTwiceLoadsOnceAndConnectingRegistersClient100) {
    HMODULE first = pbx::Bound().module;
    EXPECT_EQ(pbx::PbxLoadLibrary(), 1);
    EXPECT_EQ(pbx::Bound().module, first);
    EXPECT_TRUE(Codes().empty()) << "loading sends nothing";

    ASSERT_EQ(pbx::PbxConnect(), 1);
    // Connecting registers the client (22), fetches the library's colour table (5) and then sends
    // the program's own (6). Fetching comes before sending, so the library's table is there to be
    // given back later, as for a chart.
    EXPECT_EQ(Codes(), (std::vector<int>{22, 5, 6}));
    EXPECT_EQ(controls_->log[0].clientId, 100);
    EXPECT_EQ(controls_->log[0].flags & 4u, 4u);
    EXPECT_EQ(controls_->log[2].flags, 1u) << "the program's own table";
    EXPECT_EQ(controls_->log[2].table, pbx::kProgramColourTable);
    EXPECT_EQ(pbx::Bound().clientHandle, 7);
    EXPECT_EQ(pbx::Bound().libraryTable[3], 3) << "the library's table is kept";
    controls_->log.clear();
    EXPECT_EQ(pbx::PbxConnect(), 1);
    EXPECT_TRUE(Codes().empty()) << "registered once";
}

TEST_F(PropboxBinding, OpenRefreshAndCloseFollowTheRegistration) {
    controls_->registerResult = -1;
    pbx::PbxOpen();
    EXPECT_EQ(Codes(), std::vector<int>{22}) << "a refused client opens nothing";
    EXPECT_EQ(pbx::Bound().openState, 0);
    // After the refusal the client number is put back to -1, so the next open registers again and
    // 22 heads the list once more. The later open finds the client registered and sends only 1.
    pbx::Bound() .clientNumber = -1;
    controls_->registerResult = 0;
    controls_->log.clear();
    pbx::PbxOpen();
    EXPECT_EQ(Codes(), (std::vector<int>{22, 5, 6, 1, 2}));
    EXPECT_NE(pbx::Bound().window, nullptr);
    EXPECT_EQ(pbx::Bound().openState, 1);
    controls_->log.clear();
    pbx::PbxClose();
    EXPECT_EQ(Codes(), std::vector<int>{3});
    EXPECT_EQ(pbx::Bound().window, nullptr);
    EXPECT_EQ(pbx::Bound().openState, 0);

    controls_->openMakesWindow = false;
    controls_->log.clear();
    pbx::PbxOpen();
    EXPECT_EQ(Codes(), std::vector<int>{1}) << "no window: no refresh";
    EXPECT_EQ(pbx::Bound().openState, 0);
}

// With the setting on, a close without a window sends nothing. Once PbxOpen has made a window, the
// same call does send 3, so the setting does not keep an open window from closing.
TEST_F(PropboxBinding, ACloseWithoutWindowWhileHidingIsStoppedSendsNothing) {
    ASSERT_TRUE(KeyIoWriteNumber(app::AppSettingsHandle(), HKEY_CURRENT_USER, "General", "TempStopPropboxHide", 1));
    pbx::PbxConnect();
    controls_->log.clear();
    pbx::PbxClose();
    EXPECT_TRUE(Codes().empty());
    pbx::PbxOpen();
    controls_->log.clear();
    pbx::PbxClose();
    EXPECT_EQ(Codes(), std::vector<int>{3}) << "a window held is still closed";
}

TEST_F(PropboxBinding, AChartTargetKeepsTheExternalClientFromTheLibrary) {
    pbx::PbxConnect();
    chartTarget = true;
    controls_->log.clear();
    QruiClientRecord program;
    program.clientId = 100;
    pbx::PbxCommand(kQruiRegister, &program);
    EXPECT_EQ(Codes(), std::vector<int>{22}) << "client 100 still reaches the library";

    controls_->log.clear();
    QruiClientRecord chart;
    chart.clientId = 55;
    // The 9 is an arbitrary answer that makes it visible below that a request reached this
    // callback and was not answered by the binding.
    chart.callback = [](int, int, void*) { return 9; };
    // Client 55 is kept in the binding instead of being sent on, so no 22 appears. The log shows
    // only command 6 with flags 0, which puts the library's own colours back; detaching sends it
    // with flags 1 for the program's table.
    EXPECT_EQ(pbx::PbxCommand(kQruiRegister, &chart), 1);
    EXPECT_EQ(Codes(), std::vector<int>{6}) << "only the library's colours go back";
    EXPECT_EQ(controls_->log[0].flags, 0u);
    EXPECT_EQ(pbx::Bound().externalId, 55);

    // While the chart is edited the chart engine answers the requests.
    pbx::Bound().chartEditing = true;
    QruiValueRecord r;
    r.id = 40974;
    EXPECT_EQ(pbx::PbxOnLibRequest(100, kQruiReqGet, &r), 9);
    controls_->log.clear();
    pbx::PbxCommand(kQruiDetach, nullptr);
    EXPECT_EQ(Codes(), std::vector<int>{6});
    EXPECT_EQ(controls_->log[0].flags, 1u);
    EXPECT_EQ(pbx::Bound().externalCallback, nullptr);
}

TEST_F(PropboxBinding, RequestsAnswerFromTheBindingItself) {
    struct Case {
        uint16_t id;
        uint16_t state;
        intptr_t value;
    } cases[] = {
        {2010, kQruiValue, 0},   // past the ten pickers: no slot, value 0
        {2105, kQruiValue, 0},   // past the five selectors
        {290, kQruiValue, 289},  // the two-state panel value, not set
        {44544, kQruiValue, 10}, // no target: no panel
        {771, kQruiNoValue, 0},  // no target: no value
    };
    for (const Case& c : cases) {
        QruiValueRecord r;
        r.id = c.id;
        r.state = kQruiValue;
        // State and value are filled in beforehand, so an answer of 0 must really have been
        // written and cannot be a record left untouched.
        r.value = 1234;
        EXPECT_EQ(pbx::PbxOnLibRequest(3, kQruiReqGet, &r), 1);
        EXPECT_EQ(r.state, c.state) << c.id;
        EXPECT_EQ(r.value, c.value) << c.id;
    }
    // 290 is the id, while 288 and 289 are its two values. The table above read 289 for not set;
    // setting 288 turns twoStatePanel to 1.
    QruiValueRecord set;
    set.id = 290;
    set.value = 288;
    pbx::PbxOnLibRequest(3, kQruiReqSet, &set);
    EXPECT_EQ(pbx::Bound().twoStatePanel, 1);
    QruiValueRecord limit;
    pbx::PbxOnLibRequest(3, kQruiReqLimit, &limit);
    EXPECT_EQ(limit.value, 255);

    char title[200];
    // The buffer is longer than the title size and filled with x, so the count below proves that
    // nothing was written past kQruiTitleSize.
    std::memset(title, 'x', sizeof title);
    pbx::PbxOnLibRequest(100, kQruiReqTitle, title);
    EXPECT_STREQ(title, "Properties");
    EXPECT_EQ(std::count(title + kQruiTitleSize, title + sizeof title, 'x'), 200 - kQruiTitleSize);

    QruiPanelInfo info;
    info.eighth = 77;
    // A pending panel is used once: the request hands it out as the initial panel and sets it back
    // to 0, so a later request does not open it again.
    pbx::Bound().pendingPanel = 32393;
    pbx::PbxOnLibRequest(100, kQruiReqPanelInfo, &info);
    EXPECT_EQ(info.resources, app::App().resources);
    EXPECT_EQ(info.panelSet, 32399);
    EXPECT_EQ(info.panelCode, 10);
    EXPECT_EQ(info.initialPanel, 32393);
    EXPECT_EQ(info.eighth, 77) << "fields not ours stay";
    EXPECT_EQ(pbx::Bound().pendingPanel, 0u);
    pbx::PbxOnLibRequest(100, kQruiReqGet, nullptr);  // a null buffer is ignored
}

TEST_F(PropboxBinding, AnotherActiveClientIsReplacedBeforeTheNextCommand) {
    pbx::PbxConnect();
    // This request carries the active client's handle in the pointer itself, not the address of
    // one. The program's handle is 7, so 3 means that another client is active.
    pbx::PbxOnLibRequest(100, kQruiReqActiveClient, reinterpret_cast<void*>(intptr_t{3}));
    EXPECT_EQ(pbx::Bound().clientActive, 0);
    controls_->log.clear();
    pbx::PbxRefreshCommand();
    // Because another client was active, command 33 with the program's handle 7 goes out before
    // the refresh (2), which would otherwise reach the library while the other client is active.
    ASSERT_EQ(Codes(), (std::vector<int>{33, 2}));
    EXPECT_EQ(controls_->log[0].selector, 2);
    EXPECT_EQ(controls_->log[0].value, 7);
    pbx::PbxOnLibRequest(100, kQruiReqActiveClient, reinterpret_cast<void*>(intptr_t{7}));
    EXPECT_EQ(pbx::Bound().clientActive, 1);
}

TEST_F(PropboxBinding, PanelCodesMapToFirstPanelsAndCommandIds) {
    // The three mappings are independent, so a code may have one and lack another: 38 has a target
    // command but no first panel, and 100 has a first panel but no target command. A 0 means the
    // code has none.
    struct Case {
        int code, first, target, panel32501;
    } cases[] = {
        {10, 0, 0, 0},          {11, 32358, 32308, 32501}, {20, 32323, 32309, 32501},
        {25, 32304, 32308, 32501}, {29, 32500, 32308, 32501}, {32, 32303, 32308, 32501},
        {33, 32303, 32308, 32501}, {38, 0, 32307, 0},      {71, 0, 32307, 0},
        {72, 32305, 32308, 32501}, {100, 32306, 0, 32501},  {104, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pbx::PbxInitialPanel(c.code), c.first) << c.code;
        EXPECT_EQ(pbx::PbxTargetCommandIdFor(c.code), c.target) << c.code;
        EXPECT_EQ(pbx::PbxPanel32501CommandIdFor(c.code), c.panel32501) << c.code;
    }
}

}  // namespace
