// The program's bindings of its outside components: the shared dialog
// library bound as start-up binds it, a missing one reported, the option
// entry, the caption bar over a real frame and WndSetTextIfChanged.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app_state.h"
#include "message_box.h"
#include "outside_components.h"
#include "platform/display.h"
#include "platform/resource_templates.h"
#include "platform/win_dialogs.h"
#include "platform/win_registry.h"
#include "platform/win_resources.h"
#include "shared_components.h"
#include "VLMRES_ids.h"
#include "platform/testing/build_bundle.h"

namespace {

namespace fs = std::filesystem;

// Binds the shared dialog library and the caption hook as the program does, and checks what each
// does to real windows on a headless display. SetUp gives the settings a temporary folder, which
// also serves as the shared component folder, and records messages in `shown` as the id followed
// by the first argument. The bindings are application-wide, so TearDown releases them before it
// resets the window manager and the state. One test redirects a component through the settings
// store to make binding fail.
class OutsideComponents : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "outside-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        app::SetSharedComponentFolder(root_.c_str());  // nothing beside the "program"
        // Captures this fixture, so TearDown must remove it. Some messages may carry no arguments,
        // hence the empty check before the first is read.
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            shown.push_back(std::to_string(id) + " " + (args.empty() ? "" : args[0].Describe()));
        });
        platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
        platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        app::AppReleaseOutsideComponents();
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        app::SetSharedComponentFolder(nullptr);
        platform::ResetWindowManager();
        app::App() = app::AppState{};
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::vector<std::string> shown;
    std::string root_;
};

TEST_F(OutsideComponents, DialogLibraryIsBoundWithAllOptionsAndTheDefaultFont) {
    app::DlgLibBinding& binding = app::AppDialogLibrary();
    // RegisterWindowMessageA gives the same number for the same string, so equality proves the
    // binding registered exactly these names.
    EXPECT_EQ(binding.setFontMessage, RegisterWindowMessageA("QRNDLG_SETFONT"));
    EXPECT_EQ(binding.subclassMessage, RegisterWindowMessageA("QRNDLG_SUBCLASSWND"));
    EXPECT_EQ(binding.helpMessage, RegisterWindowMessageA("QRNDLG_HELP"));
    EXPECT_NE(binding.setFontMessage, binding.subclassMessage);
    // Without a bound library the call answers 0 and does not fail.
    EXPECT_EQ(app::DlgLibSetOptions(11), 0u) << "unbound";

    ASSERT_TRUE(app::AppBindDialogLibrary());  // found in the shared-component folder
    EXPECT_TRUE(shown.empty());
    // The call returns the previous options. Binding left 15, so setting 11 answers 15, and
    // setting 15 again answers 11 and restores the full set.
    EXPECT_EQ(app::DlgLibSetOptions(11), 15u);
    EXPECT_EQ(app::DlgLibSetOptions(15), 11u);

    // This extra reference keeps getFont valid through the checks and is paired with the
    // FreeLibrary below.
    HMODULE library = LoadLibraryA("qrdlgn03.dll");  // the same module, one more reference
    ASSERT_NE(library, nullptr);
    auto getFont = reinterpret_cast<QrDlgGetFontFn>(GetProcAddress(library, QrDlgEntryName(107)));
    LOGFONTA font{};
    ASSERT_GT(GetObjectA(getFont(), sizeof font, &font), 0);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Eight points at 72 to the inch, with 36 added for rounding. At 96 dpi this is (768 + 36) /
    // 72 = 11, so the height is -11; the minus sign asks for character height instead of cell
    // height.
    EXPECT_EQ(font.lfHeight, -((8 * dpi + 36) / 72));
    EXPECT_EQ(font.lfWeight, 400);

    // A dialog gets the font on its first activation.
    platform::DialogTemplate t;
    // The template names no font, so one found in the control has come from the library.
    // WS_VISIBLE lets the dialog be activated as it is created.
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 100, t.cy = 40;
    platform::DialogControl edit;
    edit.className = platform::TemplateRef::Name("EDIT");
    edit.text = platform::TemplateRef::Name("");
    edit.id = 7;
    edit.style = WS_CHILD | WS_VISIBLE;
    edit.cx = 80, edit.cy = 12;
    t.controls = {edit};
    // The procedure returns FALSE for every message, so it takes no part in setting the font.
    HWND d = platform::CreateDialogFromTemplate(t, nullptr, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(d, nullptr);
    // The handles themselves are compared: the control must hold the library's own font, not one
    // that looks the same.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageA(d, 7, WM_GETFONT, 0, 0)), getFont());
    DestroyWindow(d);
    FreeLibrary(library);

    app::AppReleaseOutsideComponents();
    // The binding is a reference to the shared object, so it shows the release directly, and the
    // option call is back to answering 0.
    EXPECT_FALSE(binding.Bound());
    EXPECT_EQ(app::DlgLibSetOptions(11), 0u);
}

TEST_F(OutsideComponents, MissingDialogLibraryIsNamedAndBindingFails) {
    // The settings store points component 2 at an empty folder.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Components\\2", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const std::string empty = root_;
    // The stored path takes effect although the test above found the library without it. The size
    // includes the terminating null.
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(empty.c_str()),
                   static_cast<DWORD>(empty.size() + 1));
    RegCloseKey(key);
    // A missing library is reported as a message and a false result, not as an exception, and the
    // binding stays unbound.
    EXPECT_FALSE(app::AppBindDialogLibrary());
    EXPECT_EQ(shown, (std::vector<std::string>{"33357 text:the shared dialog library"}));
    EXPECT_FALSE(app::AppDialogLibrary().Bound());
}

// A window that counts the texts it is given.
int textsSet = 0;
LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Counted and then passed on, so the default procedure still stores the text that is read back
    // later.
    if (m == WM_SETTEXT) ++textsSet;
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(OutsideComponents, TextIsSetOnlyWhenItDiffersAndTheCaptionBarFollowsTheFrame) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "CountingFrame";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND frame = CreateWindowExA(0, "CountingFrame", "Same", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    // Reset once the window exists, so that only the calls below are counted.
    textsSet = 0;
    app::WndSetTextIfChanged(frame, "Same");
    // The frame already has this text, so no WM_SETTEXT reaches it.
    EXPECT_EQ(textsSet, 0);
    app::WndSetTextIfChanged(frame, "Other");
    EXPECT_EQ(textsSet, 1);
    char text[32] = {};
    GetWindowTextA(frame, text, sizeof text);
    EXPECT_STREQ(text, "Other");

    app::CaptionHookLibrary& hook = app::AppGetCaptionHook();
    HBITMAP bitmap = LoadBitmapA(app::App().resources, MAKEINTRESOURCE(IDB_CAPTION));
    ASSERT_NE(bitmap, nullptr) << "the bundle's caption bitmap";
    // The hook is bound by the time this returns, and it has put its own window procedure in front
    // of the frame's.
    ASSERT_TRUE(hook.FrameCreated(frame, bitmap, "Vellomar"));
    EXPECT_TRUE(hook.Bound());
    EXPECT_NE(GetWindowLongPtrA(frame, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&CountingProc));
    // Called while the window still exists, so the original procedure can be put back before the
    // frame is destroyed.
    hook.FrameClosing(frame);
    EXPECT_EQ(GetWindowLongPtrA(frame, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&CountingProc));
    DestroyWindow(frame);
}

}  // namespace
