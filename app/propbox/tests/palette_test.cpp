// The palette conversions and the embedded controls' slots and keys,
// against the recording stand-in of the panel library.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_state.h"
#include "pbx_binding.h"
#include "pbx_palette.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/test_paths.h"
#include "recording_library.h"
#include "shared_components.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ColourMap(uint16_t count, size_t entries, uint8_t fill = 0) {
    std::vector<uint8_t> bytes(4 + entries * 6, fill);
    bytes[0] = bytes[1] = 0;
    bytes[2] = static_cast<uint8_t>(count);
    bytes[3] = static_cast<uint8_t>(count >> 8);
    return bytes;
}

void SetEntry(std::vector<uint8_t>& bytes, size_t index, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* e = bytes.data() + 4 + index * 6;
    e[0] = r, e[2] = g, e[4] = b;
    e[1] = e[3] = e[5] = 0xAB;  // high bytes do not count
}

class PropboxPalette : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path().string() + "/pbx-palette-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        app::App() = app::AppState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        fs::copy_file(test_paths::Path("PBX_RECORDING_LIBRARY"), root_ + "/qruin22.so");
        app::SetSharedComponentFolder(root_.c_str());
        pbx::Bound() = pbx::Binding{};
        pbx::PbxFreePalette();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "PaletteOwner";
        RegisterClassA(&wc);
        owner_ = CreateWindowExA(0, "PaletteOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_EQ(pbx::PbxLoadLibrary(), 1);
        Recording()->parentForWindows = owner_;
    }
    void TearDown() override {
        // The controls' windows go with their owner, while the slots still
        // know the procedures they replaced.
        if (owner_) DestroyWindow(owner_);
        pbx::PbxUnloadLibrary();
        pbx::PbxFreeControls();
        pbx::PbxFreePalette();
        app::SetSharedComponentFolder(nullptr);
        platform::ResetWindowManager();
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
        fs::remove_all(root_);
    }
    RecordingControls* Recording() {
        return reinterpret_cast<RecordingFn>(GetProcAddress(pbx::Bound().module, kRecordingEntry))();
    }
    std::string root_;
    HWND owner_ = nullptr;
};

TEST_F(PropboxPalette, ColoursAndIndicesConvertBothWays) {
    // The program's own COLORMAP: 256 entries, of which the first 240 count.
    ASSERT_NE(pbx::PbxGetPalette(), nullptr);
    EXPECT_EQ(pbx::PbxColorToIndex(0xFF000000), -2);
    EXPECT_EQ(pbx::PbxColorToIndex(0x04000000), -2) << "above 0x3FFFFFF: no colour";
    EXPECT_EQ(pbx::PbxIndexToColor(-2), 0xFF000000u);
    for (int index : {0, 15, 129, 200, 239}) {
        const uint32_t colour = pbx::PbxIndexToColor(index);
        EXPECT_EQ(colour & 0xFF000000u, 0x02000000u);
        EXPECT_EQ(pbx::PbxIndexToColor(pbx::PbxColorToIndex(colour)), colour) << index;
    }
    EXPECT_EQ(pbx::PbxIndexToColor(240 + 100), 0u);
}

TEST_F(PropboxPalette, TheNearestEntryPastTheLastIndexAnswers239) {
    auto bytes = ColourMap(256, 256);
    SetEntry(bytes, 250, 255, 0, 0);
    ASSERT_TRUE(pbx::PbxPaletteFromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(pbx::PbxColorToIndex(0x020000FF), 239);
    EXPECT_EQ(pbx::PbxColorToIndex(0x02000000), 0);
}

TEST_F(PropboxPalette, AColourMapIsReadOnlyWithinItsBytes) {
    struct Case {
        uint16_t count;
        size_t entries;
        bool ok;
    } cases[] = {
        {4, 4, true},
        {240, 10, false},  // a count past the resource
        {0, 0, false},
        {300, 300, false}, // more than a palette holds
    };
    for (const Case& c : cases) {
        auto bytes = ColourMap(c.count, c.entries, 9);
        EXPECT_EQ(pbx::PbxPaletteFromBytes(bytes.data(), bytes.size()), c.ok) << c.count;
    }
    EXPECT_FALSE(pbx::PbxPaletteFromBytes(nullptr, 0));
    EXPECT_FALSE(pbx::PbxPaletteFromBytes(ColourMap(1, 1).data(), 3));
}

TEST_F(PropboxPalette, SlotsRunOutAndOutOfRangeSlotsAreRefused) {
    std::vector<int> pickers, selectors;
    for (int i = 0; i < 11; ++i) pickers.push_back(pbx::PbxCreateCtrl(owner_, 500 + i, 0, 0, 40, 12));
    for (int i = 0; i < 6; ++i) selectors.push_back(pbx::PbxCreateGroupCtrl(owner_, 600 + i, 0, 0));
    EXPECT_EQ(pickers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}));
    EXPECT_EQ(selectors, (std::vector<int>{0, 1, 2, 3, 4, -1}));
    std::vector<int> ids;
    for (const auto& c : Recording()->log)
        if (c.code == kQruiCreateControl) ids.push_back(c.controlId);
    EXPECT_EQ(ids.front(), 32360);
    EXPECT_EQ(ids[9], 32369);
    EXPECT_EQ(ids[10], 32330);

    EXPECT_EQ(pbx::PbxSetCtrlValue(3, 129), 129);
    EXPECT_EQ(pbx::PbxGetCtrlValue(3), 129);
    for (int bad : {-1, 10, 99}) {
        EXPECT_EQ(pbx::PbxSetCtrlValue(bad, 5), 0) << bad;
        EXPECT_EQ(pbx::PbxGetCtrlValue(bad), 0) << bad;
        EXPECT_EQ(pbx::PbxGetCtrlWindow(bad), nullptr) << bad;
    }
    EXPECT_EQ(pbx::PbxSetGroupCtrlValue(5, 1), 0);
    Recording()->log.clear();
    pbx::PbxDestroyCtrl(3);
    ASSERT_EQ(Recording()->log.size(), 2u);
    EXPECT_EQ(Recording()->log[0].code, kQruiControlDestroy);
    EXPECT_EQ(Recording()->log[1].code, kQruiControlRelease);
    EXPECT_EQ(pbx::PbxCreateCtrl(owner_, 700, 0, 0, 40, 12), 3) << "a freed slot is taken again";

    // The value a user picks reaches the slot and its owner through request 6.
    QruiValueRecord set;
    set.id = 2003;
    set.value = 77;
    pbx::PbxOnLibRequest(1, kQruiReqSet, &set);
    EXPECT_EQ(pbx::PbxGetCtrlValue(3), 77);
    MSG posted;
    ASSERT_TRUE(PeekMessageA(&posted, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(LOWORD(posted.wParam), 700);
}

TEST_F(PropboxPalette, SelectorKeysStayWithinTheFourPositions) {
    const int slot = pbx::PbxCreateGroupCtrl(owner_, 600, 0, 0);
    ASSERT_EQ(slot, 0);
    HWND window = pbx::PbxGetGroupCtrlWindow(slot);
    ASSERT_NE(window, nullptr);
    struct Case {
        intptr_t start;
        WPARAM key;
        intptr_t after;
        LRESULT answer;
    } cases[] = {
        {0, VK_LEFT, 0, 0}, {3, VK_RIGHT, 3, 0}, {1, VK_RIGHT, 2, 0},
        {2, VK_LEFT, 1, 0}, {2, VK_DOWN, 2, 1},  {2, 'A', 2, 1},
    };
    for (const Case& c : cases) {
        pbx::PbxStoreGroupCtrlValue(slot, c.start);
        EXPECT_EQ(SendMessageA(window, WM_KEYDOWN, c.key, 0), c.answer) << c.key;
        EXPECT_EQ(pbx::PbxGetGroupCtrlValue(slot), c.after) << c.start << " " << c.key;
    }
    EXPECT_EQ(SendMessageA(window, WM_GETDLGCODE, 0, 0), 1);
    const int picker = pbx::PbxCreateCtrl(owner_, 500, 0, 0, 40, 12);
    EXPECT_EQ(SendMessageA(pbx::PbxGetCtrlWindow(picker), WM_GETDLGCODE, 0, 0), 0x80);
    SendMessageA(window, WM_DESTROY, 0, 0);
    EXPECT_EQ(GetPropA(window, "SACtrlType"), nullptr);
}

}  // namespace
