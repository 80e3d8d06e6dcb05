// The picture of the current view in a saved document.
#include "load_fixture.h"

#include "neighbours.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_metafile.h"
#include "platform/win_user.h"
#include "quick_view.h"
#include "view_context.h"

using namespace load_test;

namespace {

// Records into a memory metafile (null file name) and never looks at the document, so PictureProc
// can call it with a null one. The handle goes to the caller, which owns it from then on. The
// fixed extents and layout name are the values SavedPictureReadsBack looks for in the file.
bool QuickDrawPicture(DocumentRecord*, docio::ViewPicture* picture) {
    HDC dc = CreateMetaFileA(nullptr);
    if (!dc) return false;
    Rectangle(dc, 10, 10, 200, 120);
    MoveToEx(dc, 10, 10, nullptr);
    LineTo(dc, 200, 120);
    picture->metafile = CloseMetaFile(dc);
    picture->xExtent = 2000;
    picture->yExtent = 1200;
    std::strcpy(picture->layoutName, "Customer form");
    return picture->metafile != nullptr;
}

class QuickView : public LoadTest {
protected:
    // Opens the saved file afresh and returns the reader's status. The metafile is deleted here,
    // so callers can check only the status and what the reader put in head, which may be null when
    // the status alone matters.
    int ReadPicture(docio::ViewPicture* head) {
        IStorage* root = nullptr;
        EXPECT_EQ(AnsStgOpenStorage(path_.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
        HMETAFILE picture = nullptr;
        const int r = docio::DocReadQuickViewPicture(root, &picture, head);
        if (picture) DeleteMetaFile(picture);
        root->Release();
        return r;
    }
    // Takes the current hooks first and replaces only takeViewPicture, so the other hooks stay as
    // they were installed.
    void WithPictures() {
        docio::DocIoHooks hooks = docio::DocGetIoHooks();
        hooks.takeViewPicture = QuickDrawPicture;
        docio::DocSetIoHooks(&hooks);
    }
};

TEST(QuickViewBuffer, GrowsOnlyPastItsFirstSize) {
    // Up to 16384 the buffer stays at 16384; beyond that it is the requested size plus 4096: 16385
    // gives 20481 and 20000 gives 24096.
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 16384}, {16384, 16384}, {16385, 20481}, {20000, 24096}};
    for (const auto& [bits, buffer] : cases) EXPECT_EQ(docio::QuickViewBufferSize(bits), buffer) << bits;
}

TEST_F(QuickView, SavedPictureReadsBack) {
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_EQ(ReadPicture(nullptr), docio::kQuickViewMissing);  // no view pane, no picture

    WithPictures();
    // The same document is saved over the same path throughout this test, so each later read also
    // shows that a save replaces what the one before it left.
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    docio::ViewPicture head;
    ASSERT_EQ(ReadPicture(&head), docio::kQuickViewRead);
    EXPECT_STREQ(head.layoutName, "Customer form");
    EXPECT_EQ(head.xExtent, 2000);
    EXPECT_EQ(head.yExtent, 1200);
    const Streams streams = FileStreams(path_);
    ASSERT_EQ(streams.count("QUICKVIEW/CurrentView"), 1u);
    EXPECT_EQ(bytes::Get32(streams.at("QUICKVIEW/CurrentView").data()), 0u);

    // A document that asks for a password keeps an empty QUICKVIEW.
    doc->passwordLength = 4;
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_EQ(ReadPicture(nullptr), docio::kQuickViewNoPicture);
    // Option bit 0x1000: no picture at all.
    doc->passwordLength = 0;
    // The password length was put back to 0 first, so this result comes from the option bit alone.
    // The two cases differ: the password leaves a storage without a picture, the bit gives the
    // status of a file that never had one.
    doc->optionBits |= 0x1000;
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_EQ(ReadPicture(nullptr), docio::kQuickViewMissing);
}

// A view pane answering the picture request as the pane does: a global
// METAFILEPICT. It notes whether both windows carried their marks.
struct PaneLog {
    int asked = 0;
    // Taken while the request is being answered, because the marks are expected to be gone again
    // once the save returns.
    bool marked = false;
};
// A window procedure has no test object to write to, so the log lives at namespace level and is
// reset for each case.
PaneLog paneLog;

LRESULT CALLBACK PictureProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    // Everything else, including the messages sent while the window is created, goes to the
    // default procedure and is not counted.
    if (message != docio::kMsgPanePicture || wParam != 3) return DefWindowProcA(pane, message, wParam, lParam);
    ++paneLog.asked;
    paneLog.marked = GetPropA(pane, "QuickViewRender") && GetPropA(GetParent(pane), "QuickViewSwitch");
    docio::ViewPicture drawn;
    // Only the metafile of this drawing is used. The reply announces 3000 by 1500 instead of the
    // 2000 by 1200 set by QuickDrawPicture, so the test can tell that the extents in the file came
    // from the pane's reply.
    QuickDrawPicture(nullptr, &drawn);
    HGLOBAL reply = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    *static_cast<METAFILEPICT*>(GlobalLock(reply)) = METAFILEPICT{MM_ANISOTROPIC, 3000, 1500, drawn.metafile};
    // The block is movable, so it is locked only while it is filled. Neither it nor the metafile
    // is freed here: both go to the sender with the returned handle.
    GlobalUnlock(reply);
    return reinterpret_cast<LRESULT>(reply);
}

class NamedLayouts : public app::ViewsServices {
public:
    const char* LayoutName(const void*) override { return "Orders by date"; }
};

// No takeViewPicture hook is set here, unlike in the tests that call WithPictures: the picture has
// to come from a real window that answers the request.
TEST_F(QuickView, TheCurrentViewsPaneGivesThePicture) {
    DocumentRecord* doc = BuildDocument();
    WNDCLASSA wc{};
    wc.lpfnWndProc = PictureProc;
    wc.lpszClassName = "QuickViewTestPane";
    RegisterClassA(&wc);
    // The same structure registers the second class. The outer view gets the default procedure, so
    // only the pane can answer.
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "QuickViewTestView";
    RegisterClassA(&wc);
    HWND view = CreateWindowExA(0, "QuickViewTestView", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
    HWND pane = CreateWindowExA(0, "QuickViewTestPane", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, view,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(666)), nullptr, nullptr);
    ASSERT_NE(pane, nullptr);
    NamedLayouts layouts;
    app::Neighbours n{};
    n.views = &layouts;
    app::InstallNeighbours(n);
    // Only the address matters, as a layout that is not null: LayoutName ignores its argument.
    int layout = 0;
    DocumentRecord other{};
    // The first two rows must lead to the same pane, whether the view or the pane itself is
    // current. Each of the others spoils one condition of the first row: the document, the layout
    // or the window.
    struct Case {
        const char* what;
        HWND window;
        DocumentRecord* document;
        void* layout;
        int result;
    } cases[] = {
        {"view window current", view, doc, &layout, docio::kQuickViewRead},
        {"pane current", pane, doc, &layout, docio::kQuickViewRead},
        {"another document's view", view, &other, &layout, docio::kQuickViewMissing},
        {"no layout", view, doc, nullptr, docio::kQuickViewMissing},
        {"no view", nullptr, doc, &layout, docio::kQuickViewMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paneLog = PaneLog{};
        app::CurrentViewContext& current = app::CurrentView();
        // Starts from an empty context, so nothing set for the previous row carries over.
        current = app::CurrentViewContext{};
        current.window = c.window;
        current.document = c.document;
        current.layout = c.layout;
        ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
        docio::ViewPicture head;
        EXPECT_EQ(ReadPicture(&head), c.result);
        // A row without a picture must not even send the request; a row with one sends it exactly
        // once.
        EXPECT_EQ(paneLog.asked, c.result == docio::kQuickViewRead ? 1 : 0);
        if (c.result == docio::kQuickViewRead) {
            EXPECT_TRUE(paneLog.marked);
            EXPECT_STREQ(head.layoutName, "Orders by date");
            EXPECT_EQ(head.xExtent, 3000);
            EXPECT_EQ(head.yExtent, 1500);
        }
        // Checked for every row: the marks must not outlast the save, whether or not a picture was
        // taken.
        EXPECT_EQ(GetPropA(pane, "QuickViewRender"), nullptr);
        EXPECT_EQ(GetPropA(view, "QuickViewSwitch"), nullptr);
    }
    app::CurrentView() = app::CurrentViewContext{};
    // The installed services point to the local layouts object, so they are replaced before it
    // goes out of scope.
    app::InstallNeighbours(app::Neighbours{});
    // Destroying the parent also destroys the pane, its child.
    DestroyWindow(view);
}

TEST_F(QuickView, DamagedPictureIsRefused) {
    DocumentRecord* doc = BuildDocument();
    WithPictures();
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const std::vector<uint8_t> good = FileStreams(path_).at("QUICKVIEW/CurrentView");
    // Covers an empty stream, lengths of 91 and 92 bytes, one byte too few and ten zero bytes too
    // many. A stream longer than its picture must be refused just like a short one.
    for (size_t size : {size_t{0}, size_t{91}, size_t{92}, good.size() - 1, good.size() + 10}) {
        std::vector<uint8_t> bad = good;
        bad.resize(size, 0);
        IStorage* root = nullptr;
        ASSERT_EQ(AnsStgOpenStorage(path_.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), S_OK);
        IStorage* qv = nullptr;
        ASSERT_EQ(root->OpenStorage("QUICKVIEW", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &qv), S_OK);
        IStream* s = nullptr;
        // STGM_CREATE replaces the existing stream, so a shorter version leaves no old bytes
        // behind it.
        ASSERT_EQ(qv->CreateStream("CurrentView", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
        ULONG put = 0;
        if (!bad.empty()) s->Write(bad.data(), static_cast<ULONG>(bad.size()), &put);
        s->Release();
        qv->Commit(0);
        qv->Release();
        // The exclusive root must be released before ReadPicture opens the same file again.
        root->Commit(0);
        root->Release();
        EXPECT_EQ(ReadPicture(nullptr), docio::kQuickViewDamaged) << size;
    }
}

}  // namespace
