// Without the converter library the first request marks the renderer
// unavailable for the life of the process: nothing is drawn, nothing is
// allocated, the host's answers stand, and no load is tried again. A
// process of its own, as the state is final.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "renderer_host.h"

namespace {

using namespace rtext_host;
namespace fs = std::filesystem;

// Builds a throwaway install in the temp directory, loads the renderer library by hand and fills
// the shared host values with windows and a field value. It then sends draw, postProcess and
// preProcess calls through the entry table and checks the answers against the host's counters. The
// order matters: the first draw sets the folder count that the later checks compare with.
TEST(RendererWithoutConverter, IsUnavailableForGood) {
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    // Two levels up from the executable: /b/bin/tests/t gives /b/bin, so the library loads from
    // /b/bin/../lib.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    // An install whose lib/vellomar/ holds the text control only.
    const fs::path root = fs::temp_directory_path() / ("rtext-missing-" + std::to_string(getpid()));
    fs::create_directories(root / "bin");
    fs::create_directories(root / "lib" / "vellomar");
    // canonical makes the target absolute, so the link resolves from inside the temporary tree; it
    // throws if the control is absent.
    fs::create_symlink(fs::canonical(bin / ".." / "lib" / "vellomar" / "vlmrchtx.so"),
                       root / "lib" / "vellomar" / "vlmrchtx.so");
    HMODULE library = LoadLibraryA((bin.string() + "/../lib/libvlmrtext.so").c_str());
    ASSERT_NE(library, nullptr);
    auto init = reinterpret_cast<InitRXFn>(GetProcAddress(library, kInitRX));
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MissingHost";
    RegisterClassA(&wc);
    HostValues& v = Values();
    v.programFolder = (root / "bin").string() + "\\";
    v.mainFrame = CreateWindowExA(0, "MissingHost", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    v.viewWindow = CreateWindowExA(0, "MissingHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, v.mainFrame, nullptr,
                                   nullptr, nullptr);
    v.viewDC = v.currentDC = GetDC(v.viewWindow);
    views::ViewInstance view;
    v.currentView = &view;
    const RichTextHostTable table = MakeHostTable();
    RichTextEntryTable entries;
    ASSERT_EQ(init(&table, &entries), 1);
    TestObject object;
    Prepare(object);
    HGLOBAL value = MakeValue(BoldAndPlainRecords());
    v.fieldValue = value;

    entries.draw(&object.slot, value, 1, nullptr);
    EXPECT_EQ(v.folderCalls, 2) << "the control found, the converter not";
    EXPECT_EQ(v.liveBlocks, 0) << "the state was freed";
    EXPECT_EQ(v.drawingFlag, 0);
    entries.draw(&object.slot, value, 1, nullptr);
    void* record = &object;
    // The last argument is the result so far; 33 must come back unchanged.
    EXPECT_EQ(entries.postProcess(&object.slot, 15, 1, reinterpret_cast<LPARAM>(&record), nullptr, 33), 33);
    // Both outputs start at values that differ from the expected null and 0, so the checks prove
    // that preProcess writes them.
    RichTextResult* result = reinterpret_cast<RichTextResult*>(1);
    int handled = 5;
    EXPECT_EQ(entries.preProcess(&object.slot, 39, 4203, 0, &result, &handled), 0);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(handled, 0);
    RichTextResult given{1, 1};
    EXPECT_EQ(entries.postProcess(&object.slot, 39, 4203, 0, &given, 8), 8) << "the host result stands";
    EXPECT_EQ(v.folderCalls, 2) << "no second load";
    EXPECT_EQ(v.liveBlocks, 0);
    EXPECT_EQ(FindWindowExA(v.mainFrame, nullptr, "VlmrTextControl", nullptr), nullptr);
    GlobalFree(value);
    // remove_all deletes the symlink itself and leaves its target alone.
    fs::remove_all(root);
}

}  // namespace
