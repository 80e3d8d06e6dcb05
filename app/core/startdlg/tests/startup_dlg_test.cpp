// The start-up dialog run modally against a fake main frame: preference
// 581, the reduced form, the described files of the working folder, the
// recent documents' previews and a recent document that does not open.
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "VLMRES_ids.h"
#include "document_records.h"
#include "platform/storage.h"
#include "platform/vlmrans1.h"
#include "platform/win_metafile.h"
#include "platform/win_system.h"
#include "preview_picture.h"
#include "quick_view.h"
#include "startdlg_fixture.h"
#include "startup_dlg.h"
#include "template_items.h"
#include "template_panel.h"

namespace {

using platform::DialogStep;

// The fake frame: records the commands it gets; opens a child in the fake
// MDI client for a recent-file command when asked to.
struct Frame {
    // Low words of the WM_COMMAND messages in order of arrival. Tests compare the whole vector, so
    // an extra or repeated command fails them too.
    std::vector<UINT> commands;
    bool opensDocuments = false;
    HWND window = nullptr, client = nullptr;
};
// A window procedure gets no test object, so FrameProc reaches the running test's Frame through
// this pointer. It is null outside a test, and commands then go to DefWindowProcA.
Frame* frame = nullptr;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && frame) {
        frame->commands.push_back(LOWORD(wParam));
        // Commands 1050 to 1059 stand for the recent documents; the tests see 1050 for slot 0. The
        // child exists in the client window before this procedure returns, which is how a document
        // counts as opened here.
        if (frame->opensDocuments && LOWORD(wParam) >= 1050 && LOWORD(wParam) <= 1059)
            CreateWindowExA(0, "Static", "document", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, frame->client, nullptr,
                            nullptr, nullptr);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class StartupDlgTest : public StartdlgTest {
protected:
    void SetUp() override {
        // Has to run first: it replaces the whole application state, which would wipe the
        // mainWindow and mdiClient set below.
        StartdlgTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "StartdlgTestFrame";
        RegisterClassA(&wc);
        fake.window = CreateWindowExA(0, "StartdlgTestFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800,
                                      600, nullptr, nullptr, nullptr, nullptr);
        fake.client = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, fake.window, nullptr,
                                      nullptr, nullptr);
        app::App().mainWindow = fake.window;
        app::App().mdiClient = fake.client;
        frame = &fake;
        startdlg::InstallStartupDialog();
    }
    void TearDown() override {
        // Cleared before the windows go, so a late command cannot be recorded in a Frame that is
        // about to end with the test.
        frame = nullptr;
        StartupHooks() = StartupDialogHooks{};
        StartdlgTest::TearDown();
    }
    // Valid only while the dialog is up, so tests call it, and Preview below, from inside a
    // DialogStep::Run. Once the dialog has closed, TheStartupDialog returns null and there is
    // nothing to dereference.
    static startdlg::StartupDlg& Open() { return *startdlg::TheStartupDialog(); }
    static HWND Preview() { return Open().m_pRecentPage->m_pPreview->m_hWnd; }
    static std::string Text(HWND window) {
        char text[256] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
    // A document file holding only the view picture the saver writes.
    void WriteDocument(const std::string& path, HMETAFILE picture, int width, int height) {
        IStorage* root = nullptr;
        // A failed ASSERT leaves only this helper; the test itself records the failure and runs
        // on.
        ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        // Without a picture the storage is committed empty: a proper document file that has no
        // preview.
        if (picture) {
            DocumentRecord doc{};
            docio::ViewPicture view;
            // The view only borrows the metafile. The callers delete it themselves after this
            // helper returns.
            view.metafile = picture;
            view.xExtent = width;
            view.yExtent = height;
            std::strcpy(view.layoutName, "Form");
            ASSERT_EQ(docio::DocWriteQuickView(&doc, root, view), 0);
        }
        root->Commit(0);
        root->Release();
    }
    // Slots count from 0 and rely on consecutive preference ids, so slot 2 writes
    // IDS_PREF_RECENT_1 + 2, the third entry. The path is stored as it stands, whether or not a
    // file exists there.
    void Recent(int slot, const std::string& path) { app::PrefSetString(IDS_PREF_RECENT_1 + slot, path.c_str()); }

    // Each test gets a new fixture object, so the command list starts empty and opensDocuments
    // starts false.
    Frame fake;
};

TEST_F(StartupDlgTest, Preference581SilencesTheStartupCommandButNotNewDocument) {
    app::PrefSetInt(IDS_PREF_NO_STARTUP_DIALOG, 1);
    // Queued although no dialog is due. If one did appear, the Cancel would make the call return
    // IDCANCEL, which is 2, and not the expected 0.
    platform::AnswerDialog(IDD_STARTUP, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(startdlg::AppShowStartupDialog(fake.window), 0);
    EXPECT_TRUE(platform::DialogsShown().empty());

    // Filled in while the dialog is up and checked after it has closed, because the dialog object
    // is gone by then. The other tests here follow the same pattern.
    bool reduced = false;
    std::string caption;
    platform::AnswerDialog(IDD_STARTUP, {DialogStep::Run([&](HWND dialog) {
                                             reduced = Open().TemplateCurrent() &&
                                                       !IsWindowVisible(GetDlgItem(dialog, 500));
                                             caption = Text(dialog);
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(startdlg::StartupNewDlgShow(fake.window), IDCANCEL);
    // The preference is still set to 1 here, so this also shows that the new-document path does
    // not heed it.
    EXPECT_TRUE(reduced);
    EXPECT_EQ(caption, "New document");
    EXPECT_EQ(startdlg::TheStartupDialog(), nullptr);
}

TEST_F(StartupDlgTest, AnEmptyRecentListStartsOnTheTemplates) {
    bool templates = false;
    int entries = 0;
    LPARAM first = 0;
    // No Recent call comes before this, and the fresh settings folder holds no entries, so the
    // recent list is empty.
    platform::AnswerDialog(IDD_STARTUP, {DialogStep::Run([&](HWND) {
                                             templates = Open().TemplateCurrent();
                                             HWND list = Open().m_pTemplatePanel->m_hList;
                                             entries = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
                                             first = SendMessageA(list, LB_GETITEMDATA, 0, 0);
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(startdlg::AppShowStartupDialog(fake.window), IDCANCEL);
    EXPECT_TRUE(templates);
    // No described files: the catalogue's first entry alone.
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(first, startdlg::kFirstCatalogueItem);
}

TEST_F(StartupDlgTest, DescribedFilesShowTheirDescriptionOrKeepTheirName) {
    // The trailing slash lets the file names below be appended directly.
    const std::string work = Path("work/");
    std::filesystem::create_directories(work);
    app::RegWriteAppString(IDS_APPKEY_LANGUAGE_VALUE1, "EN", work.c_str());
    // Writes a compound file holding one stream with the given name and text. The stream is
    // released before the storage is committed and closed.
    const auto compound = [](const std::string& path, const char* stream, const std::string& data) {
        IStorage* root = nullptr;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        IStream* s = nullptr;
        ASSERT_EQ(root->CreateStream(stream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
        ULONG put = 0;
        s->Write(data.data(), static_cast<ULONG>(data.size()), &put);
        s->Release();
        root->Commit(0);
        root->Release();
    };
    // Fields end with a blank line. This file has one field; the next has three, of which the
    // first becomes the list text and the third the description shown under the list.
    compound(work + "a_one.mlm", "INFO", "Orders\n\n");
    compound(work + "b_two.mlm", "INFO", "Invoices\n\nInvoices\n\nInvoices and their payments\n\n");
    // The text has fields, but they sit in a stream that is not called INFO, so the entry keeps
    // its file name.
    compound(work + "c_bare.mlm", "OTHER", "Stock\n\nStock\n\n");
    // An ordinary text file rather than a compound one; it is still listed, under its file name.
    std::ofstream(work + "d_plain.mlm") << "Plain\n\nPlain text\n\n";

    struct Entry {
        std::string text;
        LPARAM data;
        std::string description;
    };
    std::vector<Entry> seen;
    platform::AnswerDialog(IDD_STARTUP, {DialogStep::Run([&](HWND) {
                                             startdlg::StartupTemplatePanel* panel = Open().m_pTemplatePanel;
                                             const int count = static_cast<int>(SendMessageA(panel->m_hList, LB_GETCOUNT, 0, 0));
                                             for (int i = 0; i < count; ++i) {
                                                 char text[256] = {};
                                                 SendMessageA(panel->m_hList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                                                 // Setting the selection by message sends no
                                                 // selection-change notification, so the description
                                                 // has to be updated by hand before it is read.
                                                 SendMessageA(panel->m_hList, LB_SETCURSEL, i, 0);
                                                 panel->UpdateDescription();
                                                 seen.push_back({text, SendMessageA(panel->m_hList, LB_GETITEMDATA, i, 0),
                                                                 Text(panel->m_hDescription)});
                                             }
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    startdlg::StartupNewDlgShow(fake.window);
    // One catalogue entry and the four files: a file without a description is listed, not dropped.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].data, startdlg::kFirstCatalogueItem);
    EXPECT_EQ(seen[0].text, "Blank document");
    EXPECT_NE(seen[0].description, "");
    EXPECT_EQ(seen[1].text, "a_one.mlm");  // one field: no description
    // The same packing as the described file below, index * 65536 + 2000, with -1 as the index
    // when there is no description: -65536 + 2000 = -63536.
    EXPECT_EQ(seen[1].data, -63536);
    EXPECT_EQ(seen[2].text, "Invoices");   // position 1 when it was listed
    EXPECT_EQ(seen[2].data, 1 * 65536 + 2000);
    EXPECT_EQ(seen[2].description, "Invoices and their payments");
    EXPECT_EQ(seen[3].text, "c_bare.mlm");
    EXPECT_EQ(seen[3].data, -63536);
    EXPECT_EQ(seen[4].text, "d_plain.mlm");
    EXPECT_EQ(seen[4].data, -63536);
}

TEST_F(StartupDlgTest, ARecentDocumentThatDoesNotOpenBringsTheDialogBack) {
    // This file is never created, but the fake frame does not look at paths. The document fails to
    // open because opensDocuments is still false, so the command adds no child window.
    Recent(0, Path("gone.vlm"));
    bool back = false;
    // The first step accepts the selected recent document. The second can only run if the dialog
    // is still there, or there again, after the command came to nothing.
    platform::AnswerDialog(IDD_STARTUP, {DialogStep::Press(IDOK), DialogStep::Run([&](HWND dialog) {
                                             RECT r{};
                                             GetWindowRect(dialog, &r);
                                             // Being visible is not enough, since a window shrunk
                                             // to nothing would pass; the width has to exceed 100
                                             // as well. The recent page must also still be the
                                             // current one.
                                             back = IsWindowVisible(dialog) && r.right - r.left > 100 &&
                                                    !Open().TemplateCurrent();
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(startdlg::AppShowStartupDialog(fake.window), IDCANCEL);
    EXPECT_EQ(fake.commands, std::vector<UINT>({1050}));
    EXPECT_TRUE(back);

    // One that opens ends the dialog, and then the command shows nothing.
    fake.commands.clear();
    // The only change from the first round: the same command now leaves a child in the client
    // window, so the dialog ends with 1 (IDOK) and does not come back.
    fake.opensDocuments = true;
    platform::AnswerDialog(IDD_STARTUP, {DialogStep::Press(IDOK)});
    EXPECT_EQ(startdlg::AppShowStartupDialog(fake.window), 1);
    EXPECT_EQ(fake.commands, std::vector<UINT>({1050}));
    // Also empties the record of dialogs shown, so the check at the end speaks for the last call
    // alone. That call finds the child window left by the previous round and returns 0.
    platform::ClearDialogAnswers();
    EXPECT_EQ(startdlg::AppShowStartupDialog(fake.window), 0);
    EXPECT_TRUE(platform::DialogsShown().empty());
}

// The coloured pieces (yellow headlines and status line, its black frame,
// the grey caption band) make one banner above the panels: the status line
// sits inside the band, the frame one pixel around it, and none of them
// reaches into the tab strip or a panel.
TEST_F(StartupDlgTest, TheColouredBannerStaysAboveThePanels) {
    // Any entry makes the dialog start on the recent page instead of the templates; the file
    // itself need not exist.
    Recent(0, Path("some.vlm"));
    std::map<int, RECT> at;
    std::vector<RECT> panels;
    platform::AnswerDialog(IDD_STARTUP, {DialogStep::Run([&](HWND dialog) {
                                             for (int id : {IDC_STARTUP_HEADLINE, IDC_STARTUP_SUBHEADLINE, IDC_STARTUP_FRAME,
                                                            IDC_STARTUP_STATUS, IDC_PANEL_CAPTION, IDC_PANEL_STRIP}) {
                                                 RECT r{};
                                                 // Window rectangles are in screen coordinates, so
                                                 // controls and panels with different parents can be
                                                 // compared directly.
                                                 GetWindowRect(GetDlgItem(dialog, id), &r);
                                                 at[id] = r;
                                             }
                                             // Both panels are measured, including the one not on
                                             // show, as a hidden window still has its rectangle.
                                             for (HWND page : {Open().m_pRecentPage->m_hWnd, Open().m_pTemplatePanel->m_hWnd}) {
                                                 RECT r{};
                                                 GetWindowRect(page, &r);
                                                 panels.push_back(r);
                                             }
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(startdlg::AppShowStartupDialog(fake.window), IDCANCEL);
    // Checked before the lookups below, because operator[] would quietly add an empty rectangle
    // for a missing id.
    ASSERT_EQ(at.size(), 6u);
    const RECT band = at[IDC_PANEL_CAPTION], line = at[IDC_STARTUP_STATUS], frame = at[IDC_STARTUP_FRAME];
    EXPECT_GT(line.bottom - line.top, 4) << "the status line has a height";
    EXPECT_GT(line.right - line.left, 4);
    RECT inside{};
    IntersectRect(&inside, &line, &band);
    // The intersection equals the status line only if no part of the line lies outside the band.
    EXPECT_TRUE(EqualRect(&inside, &line)) << "the status line lies in the grey band";
    // One pixel out on each side: a status line from 20 to 120 needs a frame from 19 to 121.
    EXPECT_EQ(frame.left, line.left - 1);
    EXPECT_EQ(frame.top, line.top - 1);
    EXPECT_EQ(frame.right, line.right + 1);
    EXPECT_EQ(frame.bottom, line.bottom + 1);
    EXPECT_EQ(at[IDC_STARTUP_SUBHEADLINE].bottom, line.top) << "the sub-headline reaches down to the status line";
    EXPECT_EQ(line.left, at[IDC_STARTUP_HEADLINE].left) << "the status line starts under the headline";
    EXPECT_EQ(line.right, at[IDC_STARTUP_HEADLINE].right) << "the status line reaches past the headline";
    for (int id : {IDC_STARTUP_HEADLINE, IDC_STARTUP_SUBHEADLINE, IDC_STARTUP_FRAME, IDC_STARTUP_STATUS, IDC_PANEL_CAPTION}) {
        RECT overlap{};
        // Right and bottom edges are exclusive, so rectangles that merely touch do not intersect.
        // A control ending at 60 may sit directly on a strip starting at 60.
        EXPECT_FALSE(IntersectRect(&overlap, &at[id], &at[IDC_PANEL_STRIP])) << id << " covers the tab strip";
        for (const RECT& panel : panels) EXPECT_FALSE(IntersectRect(&overlap, &at[id], &panel)) << id << " covers a panel";
    }
}

// Switching panels repaints the grey band under the headlines; the status
// line's black frame is painted again over it, on each side.
TEST_F(StartupDlgTest, TheStatusLineKeepsItsFrameWhenThePanelsSwitch) {
    Recent(0, Path("some.vlm"));
    std::vector<std::vector<COLORREF>> rings;
    // Paint messages are produced only when the queue is read, so without this the pixels would be
    // fetched before the switch had been repainted.
    const auto pump = [] {
        MSG m{};
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    };
    platform::AnswerDialog(IDD_STARTUP, {DialogStep::Run([&](HWND dialog) {
                                             HWND frame = GetDlgItem(dialog, IDC_STARTUP_FRAME);
                                             // Goes to the second panel and back, so the band is
                                             // repainted in both directions.
                                             for (int panel : {0, 1, 0}) {
                                                 Open().SelectPanel(panel);
                                                 pump();
                                                 RECT r{};
                                                 GetClientRect(frame, &r);
                                                 HDC dc = GetDC(frame);
                                                 // Takes the middle of each side: left, right, top,
                                                 // bottom. The last column and row are right - 1 and
                                                 // bottom - 1, because the client rectangle excludes
                                                 // its end.
                                                 rings.push_back({GetPixel(dc, 0, r.bottom / 2),
                                                                  GetPixel(dc, r.right - 1, r.bottom / 2),
                                                                  GetPixel(dc, r.right / 2, 0),
                                                                  GetPixel(dc, r.right / 2, r.bottom - 1)});
                                                 ReleaseDC(frame, dc);
                                             }
                                         }),
                                         DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(startdlg::AppShowStartupDialog(fake.window), IDCANCEL);
    ASSERT_EQ(rings.size(), 3u);
    const std::vector<COLORREF> black(4, RGB(0, 0, 0));
    for (size_t i = 0; i < rings.size(); ++i) EXPECT_EQ(rings[i], black) << "switch " << i << ": left, right, top, bottom";
}

TEST_F(StartupDlgTest, RecentDocumentsShowTheirPictureOrSayWhyNot) {
    HDC meta = CreateMetaFileA(nullptr);
    SelectObject(meta, GetStockObject(BLACK_BRUSH));
    // The box fills the whole 1000 by 500 extent, so the middle of the preview must come out
    // black.
    Rectangle(meta, 0, 0, 1000, 500);
    HMETAFILE picture = CloseMetaFile(meta);
    WriteDocument(Path("pictured.vlm"), picture, 1000, 500);
    DeleteMetaFile(picture);
    WriteDocument(Path("bare.vlm"), nullptr, 0, 0);
    std::ofstream(Path("broken.vlm")) << "not a document";
    Recent(0, Path("pictured.vlm"));
    Recent(1, Path("bare.vlm"));
    Recent(2, Path("broken.vlm"));

    std::vector<std::string> texts;
    std::vector<COLORREF> painted;
    SIZE bitmapSize{};
    RECT expected{};
    platform::AnswerDialog(
        IDD_STARTUP,
        {DialogStep::Run([&](HWND) {
             AStartupRecentPage* page = Open().m_pRecentPage;
             // A failed ASSERT in here leaves only this step; the Cancel that follows still closes
             // the dialog.
             ASSERT_NE(page->m_hThreads[0], nullptr);
             // The preview thread stores the bitmap, so the slot may be read only after the thread
             // has ended. The limit of ten seconds keeps a stuck thread from hanging the test.
             ASSERT_EQ(WaitForSingleObject(page->m_hThreads[0], 10000), WAIT_OBJECT_0);
             ASSERT_NE(page->m_hBitmaps[0], nullptr);
             BITMAP info{};
             GetObjectA(page->m_hBitmaps[0], sizeof info, &info);
             bitmapSize = SIZE{info.bmWidth, info.bmHeight};
             RECT client{};
             GetClientRect(Preview(), &client);
             expected = startdlg::PreviewPlace(client.right, client.bottom, 1000, 500);
             // Painted centred in the preview, in a frame on the navy ground.
             const RECT place = startdlg::PreviewPlace(client.right, client.bottom, 1000, 500);
             const RECT frame = startdlg::PreviewFrame(place, client.bottom);
             // RDW_UPDATENOW paints before the call returns, so the pixels read next belong to the
             // finished picture.
             RedrawWindow(Preview(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
             HDC dc = GetDC(Preview());
             // Reads the centre of the picture and a point just left of its frame near the top. In
             // a 200 by 200 control the place is 10, 55, 190, 145 and the frame starts at 5, so
             // the points are 100, 100 and 4, 1. The clamp to 0 keeps the second point inside the
             // control.
             painted = {GetPixel(dc, (place.left + place.right) / 2, (place.top + place.bottom) / 2),
                        GetPixel(dc, frame.left - 1 > 0 ? frame.left - 1 : 0, 1)};
             ReleaseDC(Preview(), dc);
             // Slot 0 is selected when the dialog opens, so it comes last: returning to it shows
             // that the message of the broken document is taken away again.
             for (int i : {1, 2, 0}) {
                 SendMessageA(page->m_pList->m_hWnd, LB_SETCURSEL, i, 0);
                 page->OnSelChange();
                 texts.push_back(Text(Preview()));
             }
         }),
         DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(startdlg::AppShowStartupDialog(fake.window), IDCANCEL);
    EXPECT_EQ(bitmapSize.cx, expected.right - expected.left);
    EXPECT_EQ(bitmapSize.cy, expected.bottom - expected.top);
    EXPECT_EQ(painted, std::vector<COLORREF>({RGB(0, 0, 0), RGB(0, 0, 128)}));
    EXPECT_EQ(texts, std::vector<std::string>({"No preview was saved with this document.",
                                               "The preview cannot be read.", ""}));
}

// Closing the dialog stops its preview threads by a flag each one reads
// before it renders and again before it stores its picture: a thread
// started once stopping is under way ends by itself, keeps nothing, and is
// never killed.
TEST_F(StartupDlgTest, PreviewThreadsStopThemselvesWhenTheDialogIsClosing) {
    for (const char* name : {"first.vlm", "second.vlm"}) {
        HDC meta = CreateMetaFileA(nullptr);
        Rectangle(meta, 0, 0, 800, 800);
        HMETAFILE picture = CloseMetaFile(meta);
        WriteDocument(Path(name), picture, 800, 800);
        DeleteMetaFile(picture);
    }
    Recent(0, Path("first.vlm"));
    Recent(1, Path("second.vlm"));
    // Both start at the failing value, so the test cannot pass if the step stops before it sets
    // them.
    DWORD exitCode = STILL_ACTIVE;
    bool stored = true;
    platform::AnswerDialog(
        IDD_STARTUP,
        {DialogStep::Run([&](HWND) {
             startdlg::StartupDlg& dialog = Open();
             AStartupRecentPage* page = dialog.m_pRecentPage;
             ASSERT_NE(page->m_hThreads[0], nullptr);
             // The first document's thread must be finished before the flag goes up, so that the
             // flag affects the second thread alone.
             ASSERT_EQ(WaitForSingleObject(page->m_hThreads[0], 10000), WAIT_OBJECT_0);
             // Set by hand while the dialog is still open, which gives the second thread a dialog
             // already closing without a race against the real closing.
             dialog.m_bStopping = true;
             SendMessageA(page->m_pList->m_hWnd, LB_SETCURSEL, 1, 0);
             page->OnSelChange();
             // The thread is started even though the flag is up; reading the flag is the thread's
             // own task, and that is what this test exercises.
             ASSERT_NE(page->m_hThreads[1], nullptr) << "no preview thread for the second document";
             ASSERT_EQ(WaitForSingleObject(page->m_hThreads[1], 10000), WAIT_OBJECT_0);
             // Read only after the wait, since a running thread would report STILL_ACTIVE.
             GetExitCodeThread(page->m_hThreads[1], &exitCode);
             stored = page->m_hBitmaps[1] != nullptr;
         }),
         DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(startdlg::AppShowStartupDialog(fake.window), IDCANCEL);
    EXPECT_EQ(exitCode, 0u) << "the thread did not end by itself";
    EXPECT_FALSE(stored) << "a picture was stored while the dialog was closing";
}

}  // namespace
