// The service manager library as the program loads it: its four entries by
// name, the eight services by tag with their use counts, the class
// service's start and the library callbacks of "DLIB".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win_module.h"
#include "platform/win_user.h"
#include "qvs_services.h"

namespace {

// The three callbacks do nothing; the test compares the addresses the service stores and does not
// call through them.
void* LoadCallback(const char*, uintptr_t, uintptr_t, void*, uintptr_t) { return nullptr; }
void FreeCallback(uintptr_t, uintptr_t, uintptr_t) {}
void* GetProcCallback(uintptr_t, uint32_t, uintptr_t, uint32_t, uintptr_t) { return nullptr; }

TEST(ServiceManager, ServicesByTagAndTheirUses) {
    const char* build = std::getenv("VLMR_BUILD_DIR");
    // Without VLMR_BUILD_DIR the path is relative to the working directory, which then has to be a
    // direct subdirectory of the build tree.
    const std::string path = std::string(build ? build : "..") + "/lib/vellomar/qrnsn40.dll";
    HMODULE library = LoadLibraryA(path.c_str());
    ASSERT_TRUE(library) << path;
    auto managerInit = reinterpret_cast<QvsSrvMgrInitFn>(GetProcAddress(library, "QVSSrvMgrInit"));
    auto init = reinterpret_cast<QvsServiceInitFn>(GetProcAddress(library, "QVSServiceInit"));
    auto term = reinterpret_cast<QvsServiceTermFn>(GetProcAddress(library, "QVSServiceTerm"));
    auto extension = reinterpret_cast<QvsQsxGetMsgProcFn>(GetProcAddress(library, "QVSQSXGetMsgProc"));
    ASSERT_TRUE(managerInit && init && term && extension);
    QvsManager* manager = managerInit();
    ASSERT_TRUE(manager);
    // A repeated call hands out the same manager and adds a use, so two releases are needed to
    // bring the count from 2 to 0.
    EXPECT_EQ(managerInit(), manager);
    // Each call was one use.
    EXPECT_EQ(manager->release(manager), 1);
    EXPECT_EQ(manager->release(manager), 0);
    EXPECT_EQ(manager->release(manager), 0);  // one release too many changes nothing

    for (const char* tag : {"MEM ", "SAM ", "DLIB", "CLS ", "ESTR", "IPC ", "PLAT", "FILE"}) {
        // Packs the tag with its first character in the lowest byte: "MEM " is 4D 45 4D 20 and
        // becomes 0x204D454D. Spelling this out here fixes the byte order without relying on
        // QvsTag.
        const uint32_t value = static_cast<uint32_t>(tag[0]) | static_cast<uint32_t>(tag[1]) << 8 |
                               static_cast<uint32_t>(tag[2]) << 16 | static_cast<uint32_t>(tag[3]) << 24;
        QvsService* s = init(value);
        ASSERT_TRUE(s) << tag;
        EXPECT_EQ(s->tag, value) << tag;
        // Expects 1, so nothing may have taken a use of these services earlier in the process. The
        // loop does not end its uses; the counts checked further down build on them.
        EXPECT_EQ(s->uses, 1) << tag;
    }
    EXPECT_EQ(init(QvsTag("QSI ")), nullptr);
    EXPECT_EQ(init(QvsTag("cls ")), nullptr);  // tags are exact

    QvsService* classes = init(QvsTag("CLS "));
    ASSERT_TRUE(classes && classes->start);
    // One use from the loop above and one from this init.
    EXPECT_EQ(classes->uses, 2);
    EXPECT_EQ(classes->start(classes, 0), 0u);

    // This is the second use of "DLIB", which is why two calls of term are needed below before the
    // callbacks are dropped.
    QvsService* libraries = init(QvsTag("DLIB"));
    ASSERT_TRUE(libraries && libraries->setLoad && libraries->setFree && libraries->setGetProc);
    libraries->setLoad(libraries, &LoadCallback);
    libraries->setFree(libraries, &FreeCallback);
    libraries->setGetProc(libraries, &GetProcCallback);
    EXPECT_EQ(libraries->load, &LoadCallback);
    EXPECT_EQ(libraries->getProc, &GetProcCallback);
    // The callbacks stay until the last use ends.
    term(QvsTag("DLIB"));
    EXPECT_EQ(libraries->load, &LoadCallback);
    term(QvsTag("DLIB"));
    EXPECT_EQ(libraries->uses, 0);
    EXPECT_EQ(libraries->load, nullptr);
    term(QvsTag("DLIB"));  // one end too many changes nothing
    EXPECT_EQ(libraries->uses, 0);

    // Points at itself just to be non-null, so the check below proves that the failed load cleared
    // it.
    void* data = &data;
    EXPECT_EQ(extension("/opt/vellomar/qsxmissing.qsx", &data), nullptr);
    EXPECT_EQ(data, nullptr);
    FreeLibrary(library);
}

// The "IPC " key player types into the calling thread's focused window:
// each stroke as the keyboard gives it.
std::vector<std::string> g_keys;
// Notes the message and passes it on. The list is a global because a window procedure has no
// parameter through which the test could hand it one.
LRESULT CALLBACK KeyWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const char* kind = message == WM_KEYDOWN      ? "down "
                       : message == WM_KEYUP      ? "up "
                       : message == WM_SYSKEYDOWN ? "sysdown "
                       : message == WM_SYSKEYUP   ? "sysup "
                       : message == WM_CHAR       ? "char "
                                                  : nullptr;
    // The number is wParam in decimal: a key code for the key messages, a character code for
    // WM_CHAR. Typing "a" therefore gives "down 65" but "char 97". Other messages, WM_SYSCHAR
    // among them, leave no entry.
    if (kind) g_keys.push_back(kind + std::to_string(wParam));
    // Default handling is needed even for a window that just listens: without it WM_NCCREATE would
    // return 0 and the window would not be created.
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(ServiceManager, KeyPlayerTypesIntoTheFocusedWindow) {
    const char* build = std::getenv("VLMR_BUILD_DIR");
    HMODULE library = LoadLibraryA((std::string(build ? build : "..") + "/lib/vellomar/qrnsn40.dll").c_str());
    ASSERT_TRUE(library);
    auto init = reinterpret_cast<QvsServiceInitFn>(GetProcAddress(library, "QVSServiceInit"));
    auto term = reinterpret_cast<QvsServiceTermFn>(GetProcAddress(library, "QVSServiceTerm"));
    ASSERT_TRUE(init && term);
    QvsService* player = init(QvsTag("IPC "));
    ASSERT_TRUE(player && player->playKeys);

    WNDCLASSA wc{};
    wc.lpfnWndProc = KeyWindow;
    wc.lpszClassName = "KeyPlayerWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "KeyPlayerWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    SetFocus(window);
    // Stops here if the focus did not arrive, since the strokes would then miss this window and
    // each case would fail for the wrong reason.
    ASSERT_EQ(GetFocus(), window);
    // "+", "^" and "%" hold Shift (16), Ctrl (17) and Alt (18) around the next key. With Ctrl, "c"
    // arrives as character 3. With Alt the strokes are system messages until the letter is up, and
    // Alt's own release is a plain "up 18". "{+}" yields the character alone, with no key
    // messages.
    const struct {
        const char* text;
        uint32_t status;
        std::vector<std::string> keys;
    } cases[] = {
        {"a1", 0, {"down 65", "char 97", "up 65", "down 49", "char 49", "up 49"}},
        {"+b", 0, {"down 16", "down 66", "char 66", "up 66", "up 16"}},
        {"^c", 0, {"down 17", "down 67", "char 3", "up 67", "up 17"}},
        {"%f", 0, {"sysdown 18", "sysdown 70", "sysup 70", "up 18"}},
        {"{ENTER}{+}", 0, {"down 13", "char 13", "up 13", "char 43"}},
        {"{TAB 2}", 0, {"down 9", "char 9", "up 9", "down 9", "char 9", "up 9"}},
        // Text the player cannot read plays nothing.
        {"ab{NOSUCHKEY}", 5, {}},
        {"{TAB", 5, {}},
    };
    for (const auto& c : cases) {
        g_keys.clear();
        EXPECT_EQ(player->playKeys(player, c.text), c.status) << c.text;
        // Delivers what is still queued before comparing. The loop does not call TranslateMessage,
        // so it makes no WM_CHAR of its own.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        // For "ab{NOSUCHKEY}" the empty list shows that the readable "ab" in front is held back
        // too, so the text has to be checked whole before the first stroke.
        EXPECT_EQ(g_keys, c.keys) << c.text;
    }
    // A null text gets the same status as an unreadable one.
    EXPECT_EQ(player->playKeys(player, nullptr), 5u);
    DestroyWindow(window);
    term(QvsTag("IPC "));
    FreeLibrary(library);
}

}  // namespace
