// The current view context, the owner window, the wait cursor, the modal
// bracket, the design-access check and the OLE helpers, over recording fakes
// of the neighbouring subsystems.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app_services.h"
#include "core_fixture.h"
#include "document_records.h"
#include "handle_list.h"
#include "ole_helpers.h"
#include "platform/win_gdi.h"
#include "util_misc.h"
#include "platform/win_memory.h"
#include "VLMRES_ids.h"

using namespace app;
using platform::DialogStep;

namespace {

// Lives by value inside a global block. FakeViews casts the raw pointer it is given straight back
// to this type, so the blocks registered as views must hold exactly this struct.
struct FakeView {
    DocumentRecord* document;
    HGLOBAL layout;
    uint32_t flags;
};
struct FakeLayout {
    DocumentRecord* document;
};

// Answers from the window map and the blocks that ViewWindow fills. A window without a map entry
// gets null, which means it has no view state.
class FakeViews : public ViewsServices {
public:
    HGLOBAL ViewGetWindowState(HWND w) override {
        auto it = views.find(w);
        return it == views.end() ? nullptr : it->second;
    }
    DocumentRecord* ViewDocument(const void* v) override { return static_cast<const FakeView*>(v)->document; }
    HGLOBAL ViewLayoutHandle(const void* v) override { return static_cast<const FakeView*>(v)->layout; }
    uint32_t ViewFlags(const void* v) override { return static_cast<const FakeView*>(v)->flags; }
    DocumentRecord* LayoutDocument(const void* l) override { return static_cast<const FakeLayout*>(l)->document; }
    void* DocumentViewList(DocumentRecord* d) override { return d ? d->viewList : nullptr; }
    void DrawResetGdiCache() override { ++cacheResets; }
    std::map<HWND, HGLOBAL> views;
    int cacheResets = 0;
};

class FakeGrids : public GridServices {
public:
    int ViewSetDrawWindow(HWND w) override {
        drawWindow = w;
        // A recognisable result: the grid test expects ViewMakeCurrent to hand this 7 back for a
        // grid window.
        return 7;
    }
    HWND drawWindow = nullptr;
};

struct Log {
    std::vector<std::string> calls;
};

// Writes its calls to the shared log in the order they arrive, so tests can compare whole
// sequences. The public fields steer what it answers.
class FakeScript : public ScriptHostServices {
public:
    explicit FakeScript(Log* log) : log_(log) {}
    void ModalStateSave(ModalState*, int templateId, HWND) override {
        log_->calls.push_back("save " + std::to_string(templateId));
    }
    void ModalStateRestore(ModalState*) override { log_->calls.push_back("restore"); }
    void OleSetBusy(int on) override { log_->calls.push_back("busy " + std::to_string(on)); }
    OleInPlaceFrameRecord* InPlaceFrameRecord(HWND w) override { return w == frameWindow ? &frame : nullptr; }
    long ObjectUIDeactivate(void*) override {
        log_->calls.push_back("ui-deactivate");
        // Calls back into the function under test while its outer call is still running. This is
        // how the test sees what a nested deactivation returns.
        if (reenter) nestedResult = OleDeactivateInPlace(frameWindow);
        return uiResult;
    }
    bool SiteWantsDeferredDeactivation(void*) override { return deferred; }
    void ObjectInPlaceDeactivate(void*) override { log_->calls.push_back("deactivate"); }
    // One step up the parent chain. An item without an entry gives null, and an item mapped to
    // itself marks the top of the chain.
    void* ItemParent(void* item) override {
        auto it = parents.find(item);
        return it == parents.end() ? nullptr : it->second;
    }
    void* ItemDocumentObject(void* item) override { return item == documentOwner ? documentObject : nullptr; }
    intptr_t ForwardToDocumentObject(void* doc, intptr_t request) override {
        // Multiplying by ten shows that the request arrived: 4 comes back as 40. A wrong object
        // gives -1 instead.
        return doc == documentObject ? request * 10 : -1;
    }
    HWND frameWindow = nullptr;
    OleInPlaceFrameRecord frame;
    bool reenter = false, deferred = false;
    long uiResult = 0;
    // Starts at -1 so that a nested call that never ran cannot be mistaken for the expected 1.
    int nestedResult = -1;
    std::map<void*, void*> parents;
    void* documentOwner = nullptr;
    void* documentObject = nullptr;

private:
    Log* log_;
};

class FakeFiles : public FilesServices {
public:
    uint8_t* PasswordDialogGetEncoded() override {
        ++asked;
        // At most 16 bytes are copied into 17 zeroed ones, so the text stays terminated. "guess"
        // fills 5 bytes and leaves the rest zero. The fake keeps no pointer to the block.
        auto* block = static_cast<uint8_t*>(MemAllocZeroed(17));
        std::memcpy(block, entered.c_str(), std::min<size_t>(entered.size(), 16));
        return block;
    }
    std::string entered;
    int asked = 0;
};

class FakeDialogs : public DialogKitServices {
public:
    bool PasswordCheckDesign(DocumentRecord* d, const uint8_t* encoded) override {
        // Compares the full 16 bytes, padding included, so an entry matches only if the bytes
        // after the password agree as well.
        return std::memcmp(encoded, d->password, 16) == 0;
    }
};

// Reports that privileges exist, so the user's design right becomes the deciding answer. It also
// keeps the last `report` flag it was passed.
class FakePrivileges : public PrivilegeServices {
public:
    bool HasPrivileges(DocumentRecord*) override { return true; }
    bool UserHasDesignRight(DocumentRecord*, bool report) override {
        reported = report;
        return right;
    }
    bool right = false, reported = false;
};

class ContextTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The last slot, for privileges, stays null here; DesignPasswordFlow installs the whole
        // set again with that slot filled.
        InstallNeighbours({&views_, &grids_, &dialogs_, nullptr, &script_, &files_, nullptr});
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "tvGrid";
        RegisterClassA(&wc);
        wc.lpszClassName = "AppCoreView";
        RegisterClassA(&wc);
    }
    void TearDown() override {
        // The current view is released and its context cleared before the blocks are freed,
        // because the context can point into them. The base class comes last, as it takes down the
        // neighbours and the application state.
        ViewReleaseCurrent();
        CurrentView() = CurrentViewContext{};
        for (HGLOBAL h : blocks_) GlobalFree(h);
        CoreTest::TearDown();
    }
    // Copies the value into a movable block and returns it unlocked. The fixture owns the block
    // and frees it in TearDown, so a test must not free it itself.
    template <typename T>
    HGLOBAL Block(const T& value) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(T));
        *static_cast<T*>(GlobalLock(h)) = value;
        GlobalUnlock(h);
        blocks_.push_back(h);
        return h;
    }
    // Creates a window and registers its view, top-level without a parent and otherwise a visible
    // child carrying `id`. The layout block is made first because the view block stores its
    // handle; both name the same document.
    HWND ViewWindow(HWND parent, DocumentRecord* doc, int id = 0) {
        HWND w = CreateWindowExA(0, "AppCoreView", "", parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                 100, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        HGLOBAL layout = Block(FakeLayout{doc});
        views_.views[w] = Block(FakeView{doc, layout, 0});
        return w;
    }

    Log log_;
    FakeViews views_;
    FakeGrids grids_;
    FakeDialogs dialogs_;
    FakeScript script_{&log_};
    FakeFiles files_;
    std::vector<HGLOBAL> blocks_;
};

// ViewMakeCurrent gives 1 when the context changes and 0 when it is already as asked. Both windows
// show one document, whose view list holds a third layout belonging to neither window, so the
// layout found after the release can only come from the list.
TEST_F(ContextTest, MakeCurrentAndRelease) {
    DocumentRecord doc{};
    AHandleList layouts;
    HGLOBAL firstLayout = Block(FakeLayout{&doc});
    layouts.AddTail(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(firstLayout)));
    doc.viewList = &layouts;
    HWND a = ViewWindow(nullptr, &doc), b = ViewWindow(nullptr, &doc);
    CurrentViewContext& c = CurrentView();

    EXPECT_EQ(ViewMakeCurrent(a), 1);
    EXPECT_EQ(c.window, a);
    EXPECT_EQ(c.document, &doc);
    ASSERT_NE(c.view, nullptr);
    EXPECT_NE(c.layoutHandle, nullptr);
    const HDC dc = c.drawDC;
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(ViewMakeCurrent(a), 0);  // already current: the DC stays
    EXPECT_EQ(c.drawDC, dc);

    const int resets = views_.cacheResets;
    EXPECT_EQ(ViewMakeCurrent(b), 1);  // the saved-and-restored pattern
    // Only a rise is required, so the test does not depend on how many resets a switch makes.
    EXPECT_GT(views_.cacheResets, resets);
    EXPECT_EQ(ViewMakeCurrent(a), 1);
    EXPECT_EQ(c.window, a);

    // Null while a window is current: released, the document's first layout
    // is the layout record, without a handle held.
    EXPECT_EQ(ViewMakeCurrent(nullptr), 1);
    EXPECT_EQ(c.window, nullptr);
    EXPECT_EQ(c.view, nullptr);
    EXPECT_EQ(c.layoutHandle, nullptr);
    ASSERT_NE(c.layout, nullptr);
    EXPECT_EQ(static_cast<FakeLayout*>(c.layout)->document, &doc);
    EXPECT_EQ(layouts.Next(), layouts.Head()->handle);  // the list was left rewound
    // The Next call in the check above moved the list's position, so it is put back before the
    // list is used again.
    layouts.Rewind();
    EXPECT_EQ(ViewMakeCurrent(nullptr), 0);  // nothing current: unchanged
    // Letting go of the window does not clear the document, and a repeated null call leaves it in
    // place too.
    EXPECT_EQ(c.document, &doc);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(ContextTest, ChildWithViewPaneAndGridWindows) {
    DocumentRecord doc{};
    HWND main = MakeMainWindow();
    HWND child = CreateWindowExA(0, "AppCoreView", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, main, nullptr, nullptr,
                                 nullptr);
    // The child has no view entry of its own, only this pane with id 666. Making the child current
    // therefore lands on the pane, and asking for the pane afterwards changes nothing and gives 0.
    HWND pane = ViewWindow(child, &doc, 666);
    EXPECT_EQ(ViewMakeCurrent(child), 1);
    EXPECT_EQ(CurrentView().window, pane);
    EXPECT_EQ(ViewMakeCurrent(pane), 0);

    HWND grid = CreateWindowExA(0, "tvGrid", "", WS_CHILD, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
    EXPECT_EQ(ViewMakeCurrent(grid), 7);  // only the drawing window changes
    EXPECT_EQ(grids_.drawWindow, grid);
    EXPECT_EQ(CurrentView().window, pane);
    EXPECT_TRUE(ViewHasLayout(pane));
    EXPECT_FALSE(ViewHasLayout(grid));
}

TEST_F(ContextTest, WaitCursorAndItsMarker) {
    HWND main = MakeMainWindow();
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT), arrow = LoadCursorA(nullptr, IDC_ARROW);
    // Starting from the arrow makes the change to the wait cursor visible in the check below.
    SetCursor(arrow);
    BeginWaitCursor();
    EXPECT_EQ(WaitCursorLevel(), 1u);
    EXPECT_EQ(GetCursor(), wait);
    EndWaitCursor();
    EndWaitCursor();  // never below 0
    EXPECT_EQ(WaitCursorLevel(), 0u);

    SetCursor(arrow);
    // With this property on the main window the level still counts up, but the cursor shape is
    // left alone.
    SetPropA(main, PropName(kAtomWaitCursorMarker), reinterpret_cast<HANDLE>(1));
    BeginWaitCursor();
    EXPECT_EQ(WaitCursorLevel(), 1u);
    EXPECT_EQ(GetCursor(), arrow);  // another component drives the cursor
    // Setting a level returns the one it replaces: 4 replaces 1, then 0 replaces 4. The test thus
    // ends at level zero.
    EXPECT_EQ(WaitCursorSetLevel(4), 1u);
    EXPECT_EQ(WaitCursorSetLevel(0), 4u);
    RemovePropA(main, PropName(kAtomWaitCursorMarker));
}

// An active splash window is passed over in favour of the main window, while an active dialog is
// returned as the owner itself.
TEST_F(ContextTest, OwnerWindowSkipsMainAndSplash) {
    HWND main = MakeMainWindow();
    HWND splash = CreateWindowExA(0, "AppCoreView", "Splash", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    App().splashWindow = splash;
    SetActiveWindow(splash);
    EXPECT_EQ(AppGetOwnerWindow(), main);
    HWND dialog = CreateWindowExA(0, "AppCoreView", "Other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, main, nullptr,
                                  nullptr, nullptr);
    SetActiveWindow(dialog);
    EXPECT_EQ(AppGetOwnerWindow(), dialog);
    DestroyWindow(dialog);
    DestroyWindow(splash);
}

TEST_F(ContextTest, ModalBracket) {
    ModalState state;
    AppEnterModalState(&state, 31020, nullptr);
    AppLeaveModalState(&state);
    // A null state makes both calls do nothing: the log below holds only the four entries of the
    // first pair, with the state saved before busy goes on and restored after it goes off.
    AppEnterModalState(nullptr, 1, nullptr);
    AppLeaveModalState(nullptr);
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"save 31020", "busy 1", "busy 0", "restore"}));
    // A message box runs inside the bracket too.
    log_.calls.clear();
    // The answer is registered beforehand because ShowMessageId returns only once the box has been
    // closed.
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {DialogStep::Press(IDOK)});
    EXPECT_EQ(ShowMessageId(IDS_MSG_GENERIC_ERROR, MB_OK, {1}), IDOK);
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"save 32611", "busy 1", "busy 0", "restore"}));
}

// The second argument selects the mode: 0 checks silently, 1 may ask and report, and 2 passes over
// the shared document's refusal. The steps build on each other, since the password unlocked midway
// stays unlocked for the flag and privilege checks that follow.
TEST_F(ContextTest, DesignPasswordFlow) {
    DocumentRecord doc{};
    std::strcpy(doc.name, "C:\\docs\\orders.vlm");
    doc.passwordLength = 6;
    // Six bytes without a terminator suffice: the record was zeroed, so the remaining bytes match
    // the zero padding of the entered password.
    std::memcpy(doc.password, "secret", 6);
    HGLOBAL layoutBlock = Block(FakeLayout{&doc});
    // The block stays locked until the end of the test, because each check uses this raw pointer.
    const void* layout = GlobalLock(layoutBlock);
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {DialogStep::Press(IDOK)});

    EXPECT_EQ(ViewCheckDesignAccess(layout, 0), 0);  // not asked, nothing shown
    EXPECT_EQ(files_.asked, 0);
    EXPECT_TRUE(shown.empty());

    files_.entered = "guess";
    EXPECT_EQ(ViewCheckDesignAccess(layout, 1), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, IDS_MSG_DESIGN_PASSWORD_WRONG);
    EXPECT_EQ(shown[0].ArgTexts(), std::vector<std::string>{"text:C:\\docs\\orders.vlm"});

    files_.entered = "secret";
    // Cleared first, so that a set menuBar flag afterwards can only come from the successful
    // unlock.
    App().idle = IdleFlags{};
    EXPECT_EQ(ViewCheckDesignAccess(layout, 1), 1);
    EXPECT_TRUE(App().idle.menuBar);
    EXPECT_EQ(ViewCheckDesignAccess(layout, 0), 1);  // unlocked since
    // Two prompts in all, for "guess" and "secret"; the silent checks added none.
    EXPECT_EQ(files_.asked, 2);

    // A shared document refuses design unless its flags are ignored.
    doc.flags = 0x200;
    shown.clear();
    EXPECT_EQ(ViewCheckDesignAccess(layout, 0), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(ViewCheckDesignAccess(layout, 1), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, IDS_MSG_DESIGN_LOCKED);
    EXPECT_EQ(ViewCheckDesignAccess(layout, 2), 1);
    // Adding 0x1000 to 0x200 lifts the refusal, so even the silent check passes.
    doc.flags = 0x200 | 0x1000;
    EXPECT_EQ(ViewCheckDesignAccess(layout, 0), 1);

    // With users and privileges the user's design right decides.
    FakePrivileges privileges;
    // The flags set just above would permit design, so the refusal that follows comes from the
    // missing right alone. Installing takes the full set, hence the other fakes are repeated.
    InstallNeighbours({&views_, &grids_, &dialogs_, nullptr, &script_, &files_, &privileges});
    shown.clear();
    EXPECT_EQ(ViewCheckDesignAccess(layout, 1), 0);
    EXPECT_TRUE(privileges.reported);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, IDS_MSG_NO_DESIGN_RIGHT);
    privileges.right = true;
    EXPECT_EQ(ViewCheckDesignAccess(layout, 0), 1);
    GlobalUnlock(layoutBlock);
}

// Results seen here are 0 when there is nothing to deactivate, 1 when a call is already under way
// or the object's UI step fails, and 2 when the deactivation goes through or is deferred.
TEST_F(ContextTest, InPlaceDeactivation) {
    HWND w = MakeMainWindow();
    EXPECT_EQ(OleDeactivateInPlace(w), 0);  // no frame record
    script_.frameWindow = w;
    EXPECT_EQ(OleDeactivateInPlace(w), 0);  // nothing active
    int object = 0;
    script_.frame.active = true;
    script_.frame.object = &object;

    script_.reenter = true;
    EXPECT_EQ(OleDeactivateInPlace(w), 2);
    EXPECT_EQ(script_.nestedResult, 1);  // a second call while one is under way
    // The outer call must take its mark back, or each later call would look like a nested one.
    EXPECT_EQ(script_.frame.deactivating, 0);
    script_.reenter = false;

    script_.uiResult = -1;
    EXPECT_EQ(OleDeactivateInPlace(w), 1);
    script_.uiResult = 0;
    script_.deferred = true;
    // Emptied so that the earlier rounds do not count. In the deferred case the pending flag is
    // set and no "deactivate" entry may follow "ui-deactivate".
    log_.calls.clear();
    EXPECT_EQ(OleDeactivateInPlace(w), 2);
    EXPECT_TRUE(script_.frame.deactivationPending);
    EXPECT_EQ(log_.calls, std::vector<std::string>{"ui-deactivate"});
}

// UtilReleaseInterface needs only a Release method, so a plain counter will do. From 3 references
// one release leaves 2.
struct Counted {
    unsigned long Release() { return --references; }
    unsigned long references = 3;
};

TEST_F(ContextTest, ItemRootsAndInterfaceRelease) {
    int a, b, root, docObject;
    // The chain runs from a to b to root, and root is its own parent, which ends the walk.
    script_.parents = {{&a, &b}, {&b, &root}, {&root, &root}};
    EXPECT_EQ(OleItemCallRoot(&a, 4), reinterpret_cast<intptr_t>(&root));  // no document object: the last link
    script_.documentOwner = &root;
    script_.documentObject = &docObject;
    EXPECT_EQ(OleItemCallRoot(&a, 4), 40);
    // Without its self-link the root's parent is null, so the walk from b ends with 0 instead of
    // the root's address.
    script_.parents.erase(&root);
    script_.documentOwner = nullptr;
    EXPECT_EQ(OleItemCallRoot(&b, 4), 0);  // the root has no parent link
    Counted c;
    EXPECT_EQ(UtilReleaseInterface(&c), 2u);
    EXPECT_EQ(UtilReleaseInterface(static_cast<Counted*>(nullptr)), 0u);
}

TEST_F(ContextTest, SmallServices) {
    // The calls depend on their order: after 1 only B is set, after 9 both are, and 0 drops B
    // while A keeps its earlier value.
    AppSetScriptState(1);
    EXPECT_FALSE(App().scriptOutcomeA);
    EXPECT_TRUE(App().scriptOutcomeB);
    AppSetScriptState(9);
    EXPECT_TRUE(App().scriptOutcomeA);
    EXPECT_TRUE(App().scriptOutcomeB);
    AppSetScriptState(0);
    EXPECT_TRUE(App().scriptOutcomeA);
    EXPECT_FALSE(App().scriptOutcomeB);
    AppQueueBarRefresh();
    EXPECT_TRUE(App().idle.iconBarButtons);

    HWND main = MakeMainWindow();
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 50, 20, main, nullptr, nullptr, nullptr);
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 50, 50, main, nullptr, nullptr, nullptr);
    // -2 marks a control that is not a list, and -1 a list with nothing selected.
    EXPECT_EQ(CtlGetSelectedData(edit), -2);
    EXPECT_EQ(CtlGetSelectedData(list), -1);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    SendMessageA(list, LB_SETITEMDATA, 0, 77);
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(CtlGetSelectedData(list), 77);
    EXPECT_EQ(WndFindChildEdit(main), edit);

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 32);
    auto* words = static_cast<uintptr_t*>(GlobalLock(block));
    // The block's first word holds its own handle. A byte-for-byte copy would still name the old
    // block, so the duplicate must carry its new handle there while the payload in the third word
    // stays equal.
    words[0] = reinterpret_cast<uintptr_t>(block);
    words[1] = 32;
    words[2] = 0xABCD;
    GlobalUnlock(block);
    HGLOBAL copy = GlobalDupBlock(block);
    ASSERT_NE(copy, nullptr);
    auto* copied = static_cast<uintptr_t*>(GlobalLock(copy));
    EXPECT_EQ(copied[0], reinterpret_cast<uintptr_t>(copy));
    EXPECT_EQ(copied[2], 0xABCDu);
    GlobalUnlock(copy);
    GlobalFree(copy);
    GlobalFree(block);
    EXPECT_EQ(GlobalDupBlock(nullptr), nullptr);
}

}  // namespace

namespace {

TEST_F(ContextTest, TransparentBitmapLeavesItsKeyColourUnpainted) {
    HDC screen = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, 4, 4);
    HGDIOBJ oldSource = SelectObject(source, picture);
    const COLORREF key = RGB(255, 0, 255), ink = RGB(0, 0, 200);
    // The left two columns get the key colour and the right two the ink. Drawn from 4 to 8 pixels,
    // each source pixel covers two: target x 1 falls in column 0 and stays paper, x 6 falls in
    // column 3 and becomes ink.
    for (int yy = 0; yy < 4; ++yy)
        for (int xx = 0; xx < 4; ++xx) SetPixel(source, xx, yy, xx < 2 ? key : ink);
    // A bitmap can be selected into only one device context at a time, so it is taken out here
    // before the drawing function needs it.
    SelectObject(source, oldSource);

    HDC target = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 8, 8);
    HGDIOBJ oldTarget = SelectObject(target, canvas);
    const COLORREF paper = RGB(10, 200, 10);
    for (int yy = 0; yy < 8; ++yy)
        for (int xx = 0; xx < 8; ++xx) SetPixel(target, xx, yy, paper);
    DrawTransparentBitmap(target, picture, 0, 0, 8, 8, key, 0, 0, 4, 4);
    EXPECT_EQ(GetPixel(target, 1, 1), paper);  // stretched key pixels: unpainted
    EXPECT_EQ(GetPixel(target, 6, 6), ink);
    SelectObject(source, picture);
    EXPECT_EQ(GetPixel(source, 0, 0), key);  // the bitmap is given back unchanged
    EXPECT_EQ(GetPixel(source, 3, 3), ink);
    // Both bitmaps must leave their contexts before they can be deleted.
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
    DeleteObject(canvas);
    DeleteObject(picture);
    DeleteDC(target);
    DeleteDC(source);
    ReleaseDC(nullptr, screen);
}

}  // namespace
