// AfxMessageBox and the common-dialog objects: what they add to the window
// system's dialogs (captions, default icons, filters, the chosen paths).
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "afx_test_support.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/afxres.h"
#include "platform/testing/test_paths.h"
#include "platform/win_error.h"
#include "testdata/AFXTEST_ids.h"

namespace {
namespace fs = std::filesystem;
using platform::DialogStep;

// Tests message boxes and file dialogs without a user: AnswerDialog queues the steps first, and
// the modal call that follows plays them and returns. The fixture gives each test a fresh
// temporary folder with three small files, an application object and a visible main frame.
// AnswerBox copies what can be seen only while a box is open into fixture fields, which the test
// checks afterwards. The multiple-selection test shows no dialog and writes result bytes straight
// into the file buffer.
class CommonDialogTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        char pattern[] = "/tmp/afx_dialogs_XXXXXX";
        // Replaces the X's in place, so the pattern is a writable array and the folder name is
        // read from it afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Set before the frame is created, so lookups from then on find this test's folder; the 1
        // replaces an inherited value.
        setenv("TMPDIR", folder.c_str(), 1);
        setenv("VELLOMAR_CONFIG_DIR", folder.c_str(), 1);
        // The file dialog test needs plan.txt on disk, because it asks for OFN_FILEMUSTEXIST.
        for (const char* name : {"notes.txt", "plan.txt", "data.bin"}) std::ofstream(folder + "/" + name) << "x";
        ASSERT_TRUE(frame.Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200)));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override {
        // Drops answers a failed test left queued, which could otherwise reach the next test's
        // dialog.
        platform::ClearDialogAnswers();
        if (frame.m_hWnd) frame.DestroyWindow();
        HeadlessTest::TearDown();
        fs::remove_all(folder);
    }
    // Answers the next message box with `button`, noting its caption, owner
    // and the help id the application holds meanwhile.
    void AnswerBox(int button) {
        // The lambda runs before the button press closes the box. That is the only time the box
        // has a window to read and the application holds the help id.
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([this](HWND box) {
                                                            char text[64] = "";
                                                            ::GetWindowTextA(box, text, sizeof text);
                                                            caption = text;
                                                            owner = ::GetWindow(box, GW_OWNER);
                                                            promptContext = app.m_dwPromptContext;
                                                        }),
                                                        DialogStep::Press(button)});
    }
    class Frame : public CFrameWnd {
    protected:
        // The frame is a member of the fixture. The base version deletes the object once its
        // window is gone, which would free memory that was never allocated on its own.
        void PostNcDestroy() override {}
    };
    std::string folder, caption;
    HWND owner = nullptr;
    DWORD promptContext = 0;
    // Declared before the frame, so it is constructed first and destroyed last.
    CWinApp app{"Dialog Test"};
    Frame frame;
};

TEST_F(CommonDialogTest, MessageBoxesBelongToTheApplication) {
    AnswerBox(IDNO);
    EXPECT_EQ(AfxMessageBox("Save the changes?", MB_YESNO, 77), IDNO);
    EXPECT_EQ(caption, "Dialog Test");
    EXPECT_EQ(owner, frame.m_hWnd);
    EXPECT_EQ(promptContext, 77u);
    // The help id lasts only as long as the box: 77 while it was open, 0 again here.
    EXPECT_EQ(app.m_dwPromptContext, 0u);

    // By string id: the help id comes from the prompt's id.
    HMODULE bundle = platform::LoadLanguageBundle(test_paths::Path("AFX_TESTDATA_DIR").c_str(), "AFXTEST", "EN");
    ASSERT_NE(bundle, nullptr);
    // String ids are looked up in this bundle from here on, until the handle is set back to null
    // at the end.
    AfxSetResourceHandle(bundle);
    AnswerBox(IDOK);
    EXPECT_EQ(AfxMessageBox(ID_EDIT_COPY), IDOK);
    EXPECT_EQ(promptContext, HID_BASE_PROMPT + ID_EDIT_COPY);
    // A prompt that does not exist shows nothing.
    ::SetLastError(0);
    EXPECT_EQ(AfxMessageBox(IDD_NAME), 0);
    // The last error was set to 0 just before, so this code comes from the failed call.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    AfxSetResourceHandle(nullptr);
}

TEST_F(CommonDialogTest, FileDialogTakesBarFiltersAndReportsTheChoice) {
    CFileDialog dialog(TRUE, "txt", nullptr, OFN_FILEMUSTEXIST, "Text (*.txt)|*.txt|All files (*.*)|*.*||", &frame);
    const char expected[] = "Text (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
    // Comparing by size goes past the inner NULs, where a string compare would stop after the
    // first entry. The literal's own final NUL makes the closing pair, so the end of the list is
    // checked too.
    EXPECT_EQ(std::memcmp(dialog.m_ofn.lpstrFilter, expected, sizeof expected), 0);
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(1152, "plan"), DialogStep::Press(IDOK)});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::string(dialog.GetPathName()), folder + "/plan.txt");  // the default extension added
    EXPECT_EQ(std::string(dialog.GetFileName()), "plan.txt");
    EXPECT_EQ(std::string(dialog.GetFileExt()), "txt");
    EXPECT_EQ(std::string(dialog.GetFileTitle()), "plan");
    POSITION pos = dialog.GetStartPosition();
    EXPECT_EQ(std::string(dialog.GetNextPathName(pos)), folder + "/plan.txt");
    // One file is one step: the first call already ends the walk.
    EXPECT_EQ(pos, nullptr);

    // The same object runs again, with the earlier path still in its buffer, and must still report
    // the cancel.
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// A literal with its inner NULs (and the final one).
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the literal's final NUL, so "a\0b" gives 4 bytes, where building from a plain
    // pointer would stop after "a".
    return std::string(text, N);
}

TEST_F(CommonDialogTest, MultipleSelectionsWalkEveryPath) {
    // The rows cover a list and a single path in each style, then a dialog without multiple
    // selection, whose spaces must not split the name.
    struct Case {
        DWORD flags;
        std::string result;  // what the dialog leaves in the file buffer
        std::vector<std::string> paths;
    } cases[] = {
        {OFN_ALLOWMULTISELECT | OFN_EXPLORER, Bytes("/d/x\0a.txt\0b c.txt\0"), {"/d/x/a.txt", "/d/x/b c.txt"}},
        {OFN_ALLOWMULTISELECT | OFN_EXPLORER, Bytes("/d/x/only.txt\0"), {"/d/x/only.txt"}},
        {OFN_ALLOWMULTISELECT, "/d/x a.txt b.txt", {"/d/x/a.txt", "/d/x/b.txt"}},
        {OFN_ALLOWMULTISELECT, "/d/x/one.txt", {"/d/x/one.txt"}},
        {0, "/d/x/plain name.txt", {"/d/x/plain name.txt"}},
    };
    for (const Case& c : cases) {
        CFileDialog dialog(TRUE);
        // Replaces the flags outright, since the constructor adds OFN_EXPLORER and the older style
        // would go untested.
        dialog.m_ofn.Flags = c.flags;
        // Rows given as plain strings copy no NUL, so they rely on the rest of the new buffer
        // being zero.
        std::memcpy(dialog.m_ofn.lpstrFile, c.result.data(), c.result.size());
        std::vector<std::string> got;
        // The limit of five stops a walk that never reaches a null position, so such an error
        // fails the test instead of hanging it.
        for (POSITION pos = dialog.GetStartPosition(); pos && got.size() < 5;)
            got.push_back(std::string(dialog.GetNextPathName(pos)));
        EXPECT_EQ(got, c.paths) << c.result;
        // Asked after the walk, this also shows that walking leaves the buffer unchanged.
        EXPECT_EQ(std::string(dialog.GetPathName()), c.paths[0]) << c.result;
    }
    CFileDialog empty(FALSE);
    EXPECT_EQ(empty.GetStartPosition(), nullptr);
}
}  // namespace
