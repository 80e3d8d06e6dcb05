// Message-map dispatch, command routing order, update handlers and reflected
// notifications.
#include <string>
#include <vector>

#include "afx_test_support.h"

namespace {
// Exercises message maps from several sides: inheritance between window classes, command routing
// from view to frame to application, update handlers, reflected control notifications and
// exceptions thrown by handlers. Handlers append a line to g_calls, so a test can compare both who
// ran and in what order; tests clear it after setup to drop anything logged during creation. The
// routing tests share a fixture whose frame creates its view dynamically, while the others build
// their windows on the spot.
std::vector<std::string> g_calls;
// The system assigns this id at run time, so it cannot be a compile-time constant like the WM_USER
// messages.
const UINT kRegistered = RegisterWindowMessageA("AfxTestRegistered");

// ID_NOBODY appears in no map, and ID_CONTINUE has update handlers but no command handler. ID_EX
// lies just past the inclusive range 200 to 299, so the range entry does not catch it.
enum : UINT { ID_VIEW_ONLY = 100, ID_ALL = 101, ID_FRAME_APP = 102, ID_APP_ONLY = 103, ID_NOBODY = 104,
              ID_DISABLED = 105, ID_CONTINUE = 106, ID_RANGE_FIRST = 200, ID_RANGE_LAST = 299, ID_EX = 300 };

class BaseWnd : public CWnd {
public:
    int created = 0;
    int sized[3] = {};
    // The handlers return different values (7, 8 and 9), so the result of SendMessage alone tells
    // which one answered.
    LRESULT OnUserOne(WPARAM w, LPARAM l) { g_calls.push_back("base user " + std::to_string(w + l)); return 7; }
    LRESULT OnRegistered(WPARAM w, LPARAM) { g_calls.push_back("registered " + std::to_string(w)); return 9; }
    int OnCreate(LPCREATESTRUCT cs) {
        // Stays 0 unless the creation data arrives with a window name, which is why the test
        // creates its window with one.
        created = (cs && cs->lpszName) ? 1 : 0;
        return CWnd::OnCreate(cs);
    }
    DECLARE_MESSAGE_MAP()
};

// Both user messages lead to OnUserOne here; DerivedWnd replaces only the second, which lets one
// test see an inherited entry and an overridden one.
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
    ON_WM_CREATE()
    ON_MESSAGE(WM_USER + 1, OnUserOne)
    ON_MESSAGE(WM_USER + 2, OnUserOne)
    ON_REGISTERED_MESSAGE(kRegistered, OnRegistered)
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd {
public:
    LRESULT OnUserTwo(WPARAM, LPARAM) { g_calls.push_back("derived user 2"); return 8; }
    void OnSize(UINT type, int cx, int cy) { sized[0] = static_cast<int>(type); sized[1] = cx; sized[2] = cy; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
    ON_MESSAGE(WM_USER + 2, OnUserTwo)
    ON_WM_SIZE()
END_MESSAGE_MAP()

TEST_F(HeadlessTest, WindowMessagesReachTheMostDerivedEntryAndUnpackArguments) {
    DerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "named", WS_OVERLAPPED, 0, 0, 100, 80, nullptr, nullptr));
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
    EXPECT_EQ(wnd.created, 1);  // WM_CREATE reached the object bound before creation finished
    g_calls.clear();
    EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 2, 3), 7);    // inherited entry
    EXPECT_EQ(wnd.SendMessage(WM_USER + 2, 0, 0), 8);    // overridden entry
    EXPECT_EQ(wnd.SendMessage(kRegistered, 4, 0), 9);    // registered message id
    EXPECT_EQ(g_calls, (std::vector<std::string>{"base user 5", "derived user 2", "registered 4"}));
    // Width and height travel as signed 16-bit halves: 0xFFFE must come out as -2, not 65534.
    wnd.SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELONG(640, 0xFFFE));
    EXPECT_EQ(wnd.sized[0], SIZE_MAXIMIZED);
    EXPECT_EQ(wnd.sized[1], 640);
    EXPECT_EQ(wnd.sized[2], -2);
    HWND h = wnd.m_hWnd;
    // Destroying the window also clears the object's handle and its entry in the permanent map,
    // though the object itself lives on the stack.
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

TEST_F(HeadlessTest, TemporaryObjectsForForeignHandlesLastUntilTheTempMapIsCleared) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    // Created through the API directly, so no CWnd is bound to it and FromHandle has to supply a
    // temporary wrapper.
    HWND foreign = CreateWindowExA(0, "STATIC", "x", WS_CHILD, 0, 0, 5, 5, owner.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    CWnd* temp = CWnd::FromHandle(foreign);
    EXPECT_EQ(CWnd::FromHandle(foreign), temp);
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
    // The parent does have a permanent object, so the lookup yields owner itself rather than a new
    // wrapper.
    EXPECT_EQ(temp->GetParent(), &owner);
    // From here on temp is dangling and must not be used.
    CWnd::DeleteTempMap();
    EXPECT_TRUE(IsWindow(foreign));  // freeing the wrapper leaves the window alone
    // Subclassing a window of a foreign class keeps its own procedure as the default.
    CWnd sub;
    ASSERT_TRUE(sub.SubclassWindow(foreign));
    sub.SetWindowText("changed");
    CString text;
    sub.GetWindowText(text);
    EXPECT_STREQ(text, "changed");
    // Gives the window back, so sub no longer holds a handle when it goes out of scope.
    EXPECT_EQ(sub.UnsubclassWindow(), foreign);
}

// --- command routing --------------------------------------------------------

class TestView : public CWnd {
    // Dynamic creation is needed because the fixture looks the class up by name and the frame
    // constructs the view itself.
    DECLARE_DYNCREATE(TestView)
public:
    void OnViewOnly() { g_calls.push_back("view only"); }
    void OnAll() { g_calls.push_back("view all"); }
    // Leaves its text in place and lets routing go on, so the frame's handler can add a check to
    // the same item.
    void OnUpdateContinue(CCmdUI* ui) { ui->SetText("view"); ui->ContinueRouting(); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TestView, CWnd)
BEGIN_MESSAGE_MAP(TestView, CWnd)
    ON_COMMAND(ID_VIEW_ONLY, OnViewOnly)
    ON_COMMAND(ID_ALL, OnAll)
    ON_UPDATE_COMMAND_UI(ID_CONTINUE, OnUpdateContinue)
END_MESSAGE_MAP()

class TestFrame : public CFrameWnd {
public:
    void OnAll() { g_calls.push_back("frame all"); }
    void OnFrameApp() { g_calls.push_back("frame frame-app"); }
    void OnDisabled() { g_calls.push_back("disabled ran"); }
    void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnUpdateContinue(CCmdUI* ui) { ui->SetCheck(1); }
    // Text and mark both derive from the id: 203 gives "203" and a set mark, 204 gives "204" and a
    // cleared one.
    void OnUpdateRange(CCmdUI* ui) { ui->SetText(std::to_string(ui->m_nID).c_str()); ui->SetRadio(ui->m_nID % 2); }
    void OnRange(UINT id) { g_calls.push_back("range " + std::to_string(id)); }
    // The return value decides the routing: TRUE ends it here, FALSE offers the command to the
    // next target, in this setup the application.
    BOOL OnEx(UINT id) { g_calls.push_back("ex " + std::to_string(id)); return passOn ? FALSE : TRUE; }
    BOOL passOn = FALSE;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestFrame, CFrameWnd)
    ON_COMMAND(ID_ALL, OnAll)
    ON_COMMAND(ID_FRAME_APP, OnFrameApp)
    ON_COMMAND(ID_DISABLED, OnDisabled)
    ON_UPDATE_COMMAND_UI(ID_DISABLED, OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(ID_CONTINUE, OnUpdateContinue)
    ON_UPDATE_COMMAND_UI_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, OnUpdateRange)
    ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, OnRange)
    ON_COMMAND_EX(ID_EX, OnEx)
END_MESSAGE_MAP()

class TestApp : public CWinApp {
public:
    void OnAll() { g_calls.push_back("app all"); }
    void OnFrameApp() { g_calls.push_back("app frame-app"); }
    void OnAppOnly() { g_calls.push_back("app only"); }
    // A plain entry for the same id as the frame's extended one, so it runs only if the frame
    // passes the command on.
    void OnEx() { g_calls.push_back("app ex"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
    ON_COMMAND(ID_ALL, OnAll)
    ON_COMMAND(ID_FRAME_APP, OnFrameApp)
    ON_COMMAND(ID_APP_ONLY, OnAppOnly)
    ON_COMMAND(ID_EX, OnEx)
END_MESSAGE_MAP()

// Records what an update handler asked for.
class RecordingCmdUI : public CCmdUI {
public:
    // The override does not call the base, so it sets the inherited flag itself.
    void Enable(BOOL on) override { m_bEnableChanged = TRUE; enabled = on; }
    void SetCheck(int c) override { check = c; }
    void SetText(LPCSTR t) override { text = t; }
    // -1 means that the method was never called, which keeps "left alone" distinct from FALSE or
    // 0.
    int enabled = -1;
    int check = -1;
    std::string text;
};

class RoutingTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frame = new TestFrame;
        CCreateContext context;
        // The frame gets only a runtime class here and creates the view from it during Create.
        context.m_pNewViewClass = CRuntimeClass::FromName("TestView");
        ASSERT_TRUE(frame->Create(nullptr, "Routing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300),
                                  nullptr, nullptr, 0, &context));
        g_calls.clear();
    }
    void TearDown() override {
        if (frame->m_hWnd) frame->DestroyWindow();  // deletes the frame
        HeadlessTest::TearDown();
    }
    // A zero high word and a zero LPARAM mark the message as coming from a menu, not from an
    // accelerator or a control.
    void Menu(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    TestApp app;
    TestFrame* frame = nullptr;
};

TEST_F(RoutingTest, DynamicallyCreatedViewFillsTheClientArea) {
    CWnd* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(TestView)));
    EXPECT_EQ(view->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_EQ(view->GetParentFrame(), frame);
    CRect client, pane;
    frame->GetClientRect(client);
    view->GetClientRect(pane);
    // The frame has no bars, so the pane should cover the whole client area.
    EXPECT_EQ(pane.Size(), client.Size());
}

TEST_F(RoutingTest, CommandsGoViewFrameApplicationFirstTakerWins) {
    struct Case { UINT id; const char* handler; };
    // ID_ALL has handlers in the view, the frame and the application, and ID_FRAME_APP in the last
    // two; a single logged call proves that routing stopped at the first taker.
    const Case cases[] = {{ID_VIEW_ONLY, "view only"}, {ID_ALL, "view all"}, {ID_FRAME_APP, "frame frame-app"},
                          {ID_APP_ONLY, "app only"}, {ID_RANGE_FIRST + 7, "range 207"}};
    for (const Case& c : cases) {
        g_calls.clear();
        Menu(c.id);
        EXPECT_EQ(g_calls, std::vector<std::string>{c.handler}) << c.id;
    }
    g_calls.clear();
    EXPECT_FALSE(frame->OnCmdMsg(ID_NOBODY, CN_COMMAND, nullptr, nullptr));
    // Passing a handler-info structure turns the call into a query: it fills in the target that
    // would take the command instead of calling it.
    AFX_CMDHANDLERINFO info{};
    EXPECT_TRUE(frame->OnCmdMsg(ID_APP_ONLY, CN_COMMAND, nullptr, &info));  // a query runs nothing
    EXPECT_EQ(info.pTarget, &app);
    EXPECT_TRUE(g_calls.empty());
    // An extended handler that answers FALSE passes the command on.
    Menu(ID_EX);
    frame->passOn = TRUE;
    Menu(ID_EX);
    // The first command ends at the frame. The second reaches the frame again, is declined there
    // because passOn is set, and goes on to the application.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ex 300", "ex 300", "app ex"}));
}

TEST_F(RoutingTest, UpdateHandlersSetStateAndUnhandledCommandsAreDisabled) {
    // The handled field is the expected result of DoUpdate, which reports whether an update
    // handler took the item. It is separate from enabled: ID_APP_ONLY has no update handler, so it
    // yields FALSE, yet it is enabled because a command handler exists.
    struct Case { UINT id; BOOL disableIfNoHandler; int enabled; int check; const char* text; BOOL handled; };
    const Case cases[] = {
        {ID_DISABLED, TRUE, FALSE, -1, "", TRUE},
        {ID_CONTINUE, TRUE, -1, 1, "view", TRUE},  // view passes on after setting text; frame checks
        {ID_RANGE_FIRST + 3, TRUE, -1, 1, "203", TRUE},
        {ID_RANGE_FIRST + 4, TRUE, -1, 0, "204", TRUE},
        {ID_APP_ONLY, TRUE, TRUE, -1, "", FALSE},  // a command handler anywhere keeps it enabled
        {ID_NOBODY, TRUE, FALSE, -1, "", FALSE},
        {ID_NOBODY, FALSE, -1, -1, "", FALSE}};
    for (const Case& c : cases) {
        // A fresh recorder for each case, so that no value carries over from the one before.
        RecordingCmdUI ui;
        ui.m_nID = c.id;
        EXPECT_EQ(ui.DoUpdate(frame, c.disableIfNoHandler), c.handled) << c.id;
        EXPECT_EQ(ui.enabled, c.enabled) << c.id;
        EXPECT_EQ(ui.check, c.check) << c.id;
        EXPECT_EQ(ui.text, c.text) << c.id;
    }
}

TEST_F(RoutingTest, DisabledMenuCommandsDoNotRun) {
    // The frame asks the update handler before it runs a menu command, and OnUpdateDisabled says
    // no.
    Menu(ID_DISABLED);
    EXPECT_TRUE(g_calls.empty());
    // A direct route (not from a menu) still reaches the handler.
    frame->OnCmdMsg(ID_DISABLED, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(g_calls, std::vector<std::string>{"disabled ran"});
}

// --- reflected notifications -----------------------------------------------

constexpr UINT kNotifyCode = 5;
constexpr int kChildId = 42;

class ReflectingChild : public CWnd {
public:
    void OnReflected() { g_calls.push_back("child reflected"); }
    DECLARE_MESSAGE_MAP()
};
// No ON_CONTROL here: the child answers for itself through a reflected entry, which needs only the
// code because the sender is the control itself.
BEGIN_MESSAGE_MAP(ReflectingChild, CWnd)
    ON_CONTROL_REFLECT(kNotifyCode, OnReflected)
END_MESSAGE_MAP()

class NotifiedParent : public CWnd {
public:
    void OnChildCode() { g_calls.push_back("parent notified"); }
    DECLARE_MESSAGE_MAP()
};
// The parent has an entry for both children. Its silence about kChildId therefore shows that
// reflection claimed the message, not that an entry was lacking.
BEGIN_MESSAGE_MAP(NotifiedParent, CWnd)
    ON_CONTROL(kNotifyCode, kChildId, OnChildCode)
    ON_CONTROL(kNotifyCode, kChildId + 1, OnChildCode)
END_MESSAGE_MAP()

TEST_F(HeadlessTest, NotificationsAreReflectedToTheControlBeforeTheParentSeesThem) {
    NotifiedParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr));
    ReflectingChild reflecting;
    CWnd plain;
    ASSERT_TRUE(reflecting.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, kChildId));
    ASSERT_TRUE(plain.Create(nullptr, "", WS_VISIBLE, CRect(0, 20, 10, 30), &parent, kChildId + 1));
    g_calls.clear();
    // The low word carries the control's id and the high word its code; the LPARAM names the
    // window that gets the reflected message first.
    parent.SendMessage(WM_COMMAND, MAKELONG(kChildId, kNotifyCode), reinterpret_cast<LPARAM>(reflecting.m_hWnd));
    parent.SendMessage(WM_COMMAND, MAKELONG(kChildId + 1, kNotifyCode), reinterpret_cast<LPARAM>(plain.m_hWnd));
    // Code 6 matches no entry in either map, so it must leave no trace in g_calls.
    parent.SendMessage(WM_COMMAND, MAKELONG(kChildId + 1, kNotifyCode + 1), reinterpret_cast<LPARAM>(plain.m_hWnd));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"child reflected", "parent notified"}));
    parent.DestroyWindow();
    EXPECT_EQ(reflecting.m_hWnd, nullptr);  // children's objects are released with the windows
}
}  // namespace

namespace {
// Covers both ways an exception can be held: the memory exception is a shared object that must
// survive being reported, while the file exception is allocated for each throw and must be freed.
class Thrower : public CWnd {
public:
    LRESULT OnMemory(WPARAM, LPARAM) { AfxThrowMemoryException(); }
    LRESULT OnFile(WPARAM, LPARAM) { AfxThrowFileException(CFileException::accessDenied, 5, "x.dbf"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Thrower, CWnd)
    ON_MESSAGE(WM_USER + 10, OnMemory)
    ON_MESSAGE(WM_USER + 11, OnFile)
END_MESSAGE_MAP()

class ReportingApp : public CWinApp {
public:
    // Only records the text, prefixed with the message's offset from WM_USER, and leaves e to the
    // caller to dispose of. The returned 0 becomes the result of the SendMessage that led to the
    // throw.
    LRESULT ProcessWndProcException(CException* e, const MSG* msg) override {
        char text[128];
        e->GetErrorMessage(text, sizeof text);
        reports.push_back(std::to_string(msg->message - WM_USER) + ": " + text);
        return 0;
    }
    std::vector<std::string> reports;
};

TEST_F(HeadlessTest, ExceptionsLeavingAHandlerAreReportedAndDeleted) {
    // Must exist before the messages are sent, since exceptions that leave a handler are reported
    // to the current application object.
    ReportingApp app;
    Thrower wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(wnd.SendMessage(WM_USER + 10), 0);
    EXPECT_EQ(wnd.SendMessage(WM_USER + 11), 0);  // heap exception: freed (the sanitizer build checks)
    EXPECT_EQ(wnd.SendMessage(WM_USER + 10), 0);  // the shared one is still usable
    EXPECT_EQ(app.reports, (std::vector<std::string>{"10: Out of memory.", "11: x.dbf could not be accessed.",
                                                    "10: Out of memory."}));
    wnd.DestroyWindow();
}
}  // namespace
