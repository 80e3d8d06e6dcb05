// The icon-bar manager: tables and set files read (damaged ones refused
// without harm), a set applied to a bar that docks in its owner's area,
// icons walked, pressed and chosen by a click that reaches the program's
// notify callback.
#include <sys/wait.h>

#include <cstdlib>

#include "icon_bar_manager_fixture.h"

namespace {

using icon_bar_test::IconBarManager;
using icon_bar_test::Notes;

TEST_F(IconBarManager, ASetAppliedToABarDocksItAndAClickChoosesAnIcon) {
    ASSERT_EQ(Send(kIbmLoadTable, 0, Write("MAIN.TBL", "4321\n4322 # browse\n3426 2\n").c_str()), 1);
    ASSERT_EQ(Send(kIbmSetFolder, 22, dir_.c_str()), 1);
    ASSERT_NE(Send(kIbmLoadSetFile, 0, Write("default.tbs", "[Main]\n4321\n4322\n3426\n[Extra]\n1011\n").c_str() +
                                             dir_.string().size() + 1),
              0);
    EXPECT_STREQ(reinterpret_cast<const char*>(Send(kIbmSetName, 0, nullptr)), "Main");
    EXPECT_EQ(Send(kIbmNextSet, 0, nullptr), 1);
    EXPECT_EQ(Send(kIbmNextSet, 0, nullptr), 0) << "after the last set";
    ASSERT_EQ(Send(kIbmSelectSet, 0, "main"), 1) << "names match without case";

    const LONG bar = static_cast<LONG>(Send(kIbmCreateBar, 0, owner_));
    ASSERT_GT(bar, 0);
    ASSERT_EQ(Send(kIbmApplySet, bar, nullptr), 1);
    EXPECT_EQ(Send(kIbmIconCount, bar, nullptr), 3);
    EXPECT_EQ(Send(kIbmBarState, bar, nullptr), 0);
    ASSERT_EQ(Send(kIbmShowBar, bar, nullptr), 1);
    EXPECT_EQ(Send(kIbmBarState, bar, nullptr), 0x20);
    // Before its first bar shows, the window asks for the icon style kept
    // (none here) and wants the library of style 2; then the docking area.
    ASSERT_GE(Notes().size(), 3u);
    EXPECT_EQ(Notes()[0].code, kIbnIconStyleKept);
    EXPECT_EQ(Notes()[1].code, kIbnIconStyleChanged);
    EXPECT_EQ(Notes()[1].value, 2);
    EXPECT_EQ(Notes()[2].code, kIbnDockArea);
    RECT r;
    ASSERT_EQ(Send(kIbmBarRect, bar, &r), 1);
    POINT origin{0, 30};
    ClientToScreen(owner_, &origin);
    EXPECT_EQ(r.top, origin.y) << "at the top of the docking area the program gave";

    // The walk visits each icon once; the value icon says so.
    std::vector<LRESULT> walked;
    Send(kIbmWalkStart, 0, nullptr);
    while (Send(kIbmWalkNext, 0, nullptr)) walked.push_back(Send(kIbmIconId, 0, nullptr));
    EXPECT_EQ(walked, (std::vector<LRESULT>{4321, 4322, 3426}));
    ASSERT_EQ(Send(kIbmFindIcon, 3426, nullptr), 1);
    EXPECT_EQ(Send(kIbmIconFlags, 0, nullptr) & 2, 2);
    ASSERT_EQ(Send(kIbmFindIcon, 4322, nullptr), 1);
    Send(kIbmPress, 0, nullptr);
    Send(kIbmShowFace, 4322 + 30, nullptr);
    EXPECT_EQ(Send(kIbmTestIconState, bar, reinterpret_cast<const void*>(4322)), 1 | ((4322 + 30) << 8));

    // A click on the first icon: chosen; on the pressed one: chosen again.
    HWND strip = reinterpret_cast<HWND>(Send(kIbmTestBarWindow, bar, nullptr));
    ASSERT_NE(strip, nullptr);
    Notes().clear();
    SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2 + 12, 2 + 10));
    SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2 + 24 + 12, 2 + 10));
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[0].code, kIbnChosen);
    EXPECT_EQ(Notes()[1].code, kIbnRepeated);
    EXPECT_EQ(Send(kIbmIconId, 0, nullptr), 4322);
    // Resting on an icon asks its help once, with that icon current; leaving
    // the icons ends it.
    Notes().clear();
    SendMessageA(strip, WM_MOUSEMOVE, 0, MAKELPARAM(2 + 12, 2 + 10));
    SendMessageA(strip, WM_MOUSEMOVE, 0, MAKELPARAM(2 + 14, 2 + 11));
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].code, kIbnHelp);
    EXPECT_EQ(Send(kIbmIconId, 0, nullptr), 4321);
    SendMessageA(strip, WM_MOUSEMOVE, 0, MAKELPARAM(2 + 3 * 24 + 40, 2 + 10));
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[1].code, kIbnHelpEnd);
    // A right click asks the owner for its context menu at the screen point.
    static std::vector<LPARAM> menus;
    menus.clear();
    SetWindowLongPtrA(owner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m != WM_CONTEXTMENU) return DefWindowProcA(w, m, wp, lp);
        menus.push_back(lp);
        return 0;
    }));
    SendMessageA(strip, WM_RBUTTONUP, 0, MAKELPARAM(40, 8));
    POINT pressed{40, 8};
    ClientToScreen(strip, &pressed);
    EXPECT_EQ(menus, std::vector<LPARAM>{MAKELPARAM(pressed.x, pressed.y)});
    // A disabled bar takes no clicks.
    Send(kIbmDisableBar, bar, nullptr);
    EXPECT_EQ(Send(kIbmBarEnabled, bar, nullptr), 0);
    SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(14, 12));
    EXPECT_EQ(Notes().size(), 2u);

    ASSERT_EQ(Send(kIbmHideBar, bar, nullptr), 1);
    EXPECT_EQ(Notes().back().code, kIbnResized);
    EXPECT_EQ(Notes()[Notes().size() - 2].code, kIbnShown);
    EXPECT_EQ(Notes()[Notes().size() - 2].value, 0);
}

TEST_F(IconBarManager, DamagedFilesAreRefusedAndKeepWhatWasLoaded) {
    ASSERT_EQ(Send(kIbmSetFolder, 22, dir_.c_str()), 1);
    ASSERT_NE(Send(kIbmLoadSetFile, 0, (Write("good.tbs", "[Kept]\n4321\n"), "good.tbs")), 0);
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {{"empty", ""},
                 {"no set", "4321\n4322\n"},
                 {"unclosed name", "[Broken\n4321\n"},
                 {"binary", std::string("\x00\xff[\x01]\n", 6)},
                 {"name too long", "[" + std::string(40, 'n') + "]\n4321\n"}};
    for (const Case& c : cases) {
        Write("bad.tbs", c.text);
        EXPECT_EQ(Send(kIbmLoadSetFile, 0, "bad.tbs"), 0) << c.what;
        EXPECT_STREQ(reinterpret_cast<const char*>(Send(kIbmSetName, 0, nullptr)), "Kept") << c.what;
    }
    EXPECT_EQ(Send(kIbmLoadSetFile, 0, "../good.tbs"), 0) << "outside the set folder";
    EXPECT_EQ(Send(kIbmLoadSetFile, 0, "missing.tbs"), 0);
    // Numbers out of range and words in a set are skipped.
    Write("mixed.tbs", "[Mixed]\n99999999\nword\n4401\n-3\n");
    ASSERT_NE(Send(kIbmLoadSetFile, 0, "mixed.tbs"), 0);
    const LONG bar = static_cast<LONG>(Send(kIbmCreateBar, 0, owner_));
    ASSERT_EQ(Send(kIbmApplySet, bar, nullptr), 1);
    EXPECT_EQ(Send(kIbmIconCount, bar, nullptr), 1);
    EXPECT_EQ(Send(kIbmLoadTable, 0, Write("bad.tbl", "x y\n").c_str()), 0);
    EXPECT_EQ(Send(kIbmLoadLibrary, 2, "/nonexistent/vlxicnv.dll"), 0);
    EXPECT_EQ(Send(kIbmSetupDialog, bar, nullptr), 0);
}

TEST_F(IconBarManager, TheSetMapKeepsOneRecordPerContext) {
    EXPECT_EQ(Send(kIbmContextSet, 40, nullptr), 0) << "no set map before the first set";
    const IconBarSetRecord first{500, 10}, second{7, 90};
    EXPECT_EQ(Send(kIbmSetContextSet, 40, nullptr), 0);
    EXPECT_EQ(Send(kIbmSetContextSet, 40, &first), 1);
    auto found = reinterpret_cast<const IconBarSetRecord*>(Send(kIbmContextSet, 40, nullptr));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->first, 500);
    EXPECT_EQ(found->referenceId, 10);
    EXPECT_EQ(Send(kIbmSetContextSet, 40, &second), 1) << "a context's set is replaced";
    found = reinterpret_cast<const IconBarSetRecord*>(Send(kIbmContextSet, 40, nullptr));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->referenceId, 90);
    EXPECT_EQ(Send(kIbmContextSet, 41, nullptr), 0);
}

// A set file's context sets fill the set map (the first context of a set
// holds its position, the others refer to it); a bar given a context set
// shows the set of the context selected, and follows each new context. A
// plain set stays as it is, and an icon applied again keeps its state.
TEST_F(IconBarManager, ContextSetsFillTheSetMapAndTheBarFollowsTheContext) {
    ASSERT_EQ(Send(kIbmSetFolder, 22, dir_.c_str()), 1);
    Write("default.tbs", "[Main] 1 3 0\n4321\n4322\n4403\n[Design] 7 12\n4322\n1530\n"
                         "[Find] 6 word 9\n4401\n[Mine]\n1011\n");
    ASSERT_NE(Send(kIbmLoadSetFile, 0, "default.tbs"), 0);
    struct Entry {
        int context, first, reference;
    } entries[] = {{1, 1, 0}, {3, 0, 1}, {0, 0, 1}, {7, 2, 0}, {12, 0, 7}, {6, 3, 0}};
    for (const Entry& e : entries) {
        auto found = reinterpret_cast<const IconBarSetRecord*>(Send(kIbmContextSet, static_cast<WPARAM>(e.context), nullptr));
        ASSERT_NE(found, nullptr) << e.context;
        EXPECT_EQ(found->first, e.first) << e.context;
        EXPECT_EQ(found->referenceId, e.reference) << e.context;
    }
    EXPECT_EQ(Send(kIbmContextSet, 9, nullptr), 0) << "contexts end at the first word that does not read";

    const LONG bar = static_cast<LONG>(Send(kIbmCreateBar, 0, owner_));
    const LONG mine = static_cast<LONG>(Send(kIbmCreateBar, 0, owner_));
    Send(kIbmSelectSet, 0, "Mine");
    ASSERT_EQ(Send(kIbmApplySet, mine, nullptr), 1);
    Send(kIbmFirstSet, 0, nullptr);
    ASSERT_EQ(Send(kIbmApplySet, bar, nullptr), 1);
    auto shows = [&](LONG b) {
        std::string name = std::to_string(Send(kIbmIconCount, b, nullptr)) + ":";
        for (int id : {4321, 4322, 4403, 1530, 4401, 1011})
            if (Send(kIbmTestIconState, b, reinterpret_cast<const void*>(static_cast<intptr_t>(id))) >= 0)
                name += " " + std::to_string(id);
        return name;
    };
    EXPECT_EQ(shows(bar), "3: 4321 4322 4403") << "no context selected yet";
    ASSERT_EQ(Send(kIbmFindIcon, 4322, nullptr), 1);
    Send(kIbmDisableIcon, 0, nullptr);
    struct Step {
        int context;
        const char* shown;
        const char* currentSet;
    } steps[] = {{12, "2: 4322 1530", "Design"}, {6, "1: 4401", "Find"}, {42, "2: 4322 1530", "Design"},
                 {0, "3: 4321 4322 4403", "Main"}, {5, "3: 4321 4322 4403", "Main"}, {36, "1: 4401", "Find"}};
    for (const Step& s : steps) {
        Send(kIbmSelectContext, static_cast<WPARAM>(s.context), nullptr);
        EXPECT_EQ(shows(bar), s.shown) << "context " << s.context;
        EXPECT_STREQ(reinterpret_cast<const char*>(Send(kIbmSetName, 0, nullptr)), s.currentSet) << s.context;
        EXPECT_EQ(shows(mine), "1: 1011") << "a plain set stays";
    }
    // Applying the first set again gives the current context's set.
    Send(kIbmFirstSet, 0, nullptr);
    ASSERT_EQ(Send(kIbmApplySet, bar, nullptr), 1);
    EXPECT_EQ(shows(bar), "1: 4401");
    Send(kIbmSelectContext, 3, nullptr);
    EXPECT_EQ(Send(kIbmTestIconState, bar, reinterpret_cast<const void*>(4322)) & 2, 2)
        << "the icon keeps the disabled state sent for it";
}

// The manager registers its class when it is loaded and unregisters it when
// it is unloaded; a program that keeps it loaded to the end unregisters it
// after its own exit handlers have run, which must not crash the exit.
TEST(IconBarManagerLoading, LoadedToTheProcessEndExitsCleanly) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) std::exit(LoadLibraryA("qricnc90.dll") ? 0 : 3);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

}  // namespace
