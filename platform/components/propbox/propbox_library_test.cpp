// The Propbox panel library against a recording client: what it asks when
// it opens, what it sends when the user edits, how it shows the states, and
// that answers it cannot trust are read within their buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "pbxtest_ids.h"
#include "platform/display.h"
#include "platform/qruin22.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/test_paths.h"
#include "platform/win_commctrl.h"
#include "platform/win_controls.h"
#include "platform/win_module.h"

namespace {

// One request as the client saw it. Client takes id and value before it writes an answer, so value
// is what the library sent: the new number of a set, or whatever the value slot held on a get. For
// a text set the number is the text's address, so the text itself is copied into text. Requests
// that concern no property keep id 0.
struct Asked {
    int request = 0;
    int id = 0;
    intptr_t value = 0;
    std::string text;
};

// What the recording client answers per property: a state and a number or
// a text; choice lists as item texts.
struct Answer {
    // The defaults make a property that no test has named answer as the plain number 0, because
    // Client looks answers up with operator[], which inserts a default entry. A check box without
    // an answer of its own therefore counts as having a value and stays enabled.
    uint16_t state = kQruiValue;
    intptr_t number = 0;
    std::string text;
    bool isText = false;
    std::vector<std::string> choices;
    // Zero means the true number of items is written. Any other number goes into both header
    // counts as it stands, while the byte size still covers just the items written. A test can
    // thus offer a count of 5000 over two items.
    uint32_t claimedCount = 0;  // a header count larger than the items written
};

// The client callback is a plain function without a fixture pointer, so its log and its settings
// live at namespace scope. SetUp puts them back before each test. Entries are in the order the
// requests were answered, and tests clear the log just before an action so that what follows
// belongs to that action.
std::vector<Asked> asked;
std::map<int, Answer> answers;
// The module handed out as the source of the panels. TearDown frees whatever module is held here
// at the end, so a test that puts in another must free the first one itself.
HMODULE resources = nullptr;
int panelSet = IDR_PBX_PANELS;
int panelCode = 32;
int initialPanel = 0;  // the panel the client asks to show first
// It serves one refusal: Client sets it back to 0 once it has named this size, and the repeated
// request is measured against the real text. It is spent on whichever text property is asked
// first, not on a chosen one.
int needBytes = 0;  // answer the first text request with state 7 and this size

// Writes a choice list as a header followed by, for each item, its text, a zero byte and a tail of
// fixed size. The second word of the request carries the buffer size on the way in and the size
// needed or used on the way out.
void WriteChoices(QruiRequestObject& r, const Answer& a) {
    size_t need = sizeof(QruiChoiceHeader);
    for (const auto& t : a.choices) need += t.size() + 1 + kQruiItemTail;
    auto* out = reinterpret_cast<uint8_t*>(r.Value());
    // Nothing is written unless the whole list fits. The answer then names the full size and tells
    // a missing buffer from a short one, so that the library can come back with enough room. For
    // the items "Solid" and "Dashed" the texts take 6 and 7 bytes, to which the header and two
    // tails are added.
    if (!out || r.SecondWord() < need) {
        r.SetSecondWord(static_cast<uint16_t>(need));
        r.SetState(out ? kQruiBufferSmall : kQruiNeedBuffer);
        return;
    }
    QruiChoiceHeader head;
    // Both counts get the same number, true or inflated. The size set at the end remains the
    // honest one, so a reader that has to stop in time must go by the bytes and not by this count.
    head.count = head.count2 = a.claimedCount ? a.claimedCount : static_cast<uint32_t>(a.choices.size());
    std::memcpy(out, &head, sizeof head);
    size_t at = sizeof head;
    int32_t value = 0;
    for (const auto& t : a.choices) {
        // The terminating zero is copied along, so an empty text still takes one byte and remains
        // an item of its own.
        std::memcpy(out + at, t.c_str(), t.size() + 1);
        at += t.size() + 1;
        // The number of an item is its position counted from 0, stored in the first four bytes of
        // the tail. That is why the tests can compare a list index with the value sent: choosing
        // the third item sends 2.
        std::memcpy(out + at, &value, 4);
        ++value;
        at += kQruiItemTail;
    }
    r.SetSecondWord(static_cast<uint16_t>(at));
    r.SetState(kQruiValue);
}

// Plays the program's side of the protocol. It describes the panel set, gives the title, and
// answers property requests from the answers map, then logs the request and reports success. A set
// is stored back into the map, so that a page which asks again after sending gets the new value.
int Client(int source, int request, void* buffer) {
    EXPECT_EQ(source, kQruiProgramClient);
    Asked a{request, 0, 0, {}};
    if (request == kQruiReqPanelInfo) {
        auto* info = static_cast<QruiPanelInfo*>(buffer);
        // The module and the panel choice are read from the globals at the time of the request, so
        // a test has to set them before it opens the panel.
        info->resources = info->resources2 = resources;
        info->panelSet = panelSet;
        info->panelCode = panelCode;
        info->initialPanel = initialPanel;
    } else if (request == kQruiReqTitle) {
        std::snprintf(static_cast<char*>(buffer), kQruiTitleSize, "Properties");
    } else if (request == kQruiReqGet || request == kQruiReqSet) {
        auto& r = *static_cast<QruiRequestObject*>(buffer);
        a.id = r.PropertyId();
        a.value = r.Value();
        if (request == kQruiReqSet) {
            // Whether the value is a number or the address of a text follows from the stored
            // answer, not from the request. A test must therefore mark a text property with isText
            // before the library sends to it, or the address itself would be stored as the number.
            if (answers[a.id].isText) {
                a.text = reinterpret_cast<const char*>(r.Value());
                answers[a.id].text = a.text;
            } else {
                answers[a.id].number = r.Value();
            }
            r.SetState(kQruiValue);
        } else if (r.ChoicesWanted()) {
            a.request = 50;  // recorded apart from value requests
            WriteChoices(r, answers[a.id]);
        } else {
            const Answer& want = answers[a.id];
            r.SetState(want.state);
            if (want.isText) {
                // The size asked for is the text plus 2, so "1.5" needs 5 bytes although the copy
                // below writes 4. A forced size from needBytes takes the place of this sum for one
                // request.
                const size_t need = needBytes ? static_cast<size_t>(needBytes) : want.text.size() + 2;
                // The size check comes before the wanted state. A text property set to no value or
                // mixed thus first answers that a buffer is needed, and its own state is seen on
                // the repeated request, with the buffer left as it was.
                if (!r.Value() || r.SecondWord() < need) {
                    r.SetSecondWord(static_cast<uint16_t>(need));
                    r.SetState(r.Value() ? kQruiBufferSmall : kQruiNeedBuffer);
                    // Without this the repeated request would be measured against the forced size
                    // again, and not against the text.
                    needBytes = 0;
                } else if (want.state == kQruiValue) {
                    std::strcpy(reinterpret_cast<char*>(r.Value()), want.text.c_str());
                }
            } else {
                // The number is written whatever the state is, so a mixed or valueless property
                // still carries one. The library has to look at the state to know whether it
                // counts.
                r.SetValue(want.number);
            }
        }
    }
    asked.push_back(a);
    return 1;
}

// Loads the library, finds its single command entry and registers Client as the program's client,
// so that a test drives everything through command numbers. Each test gets a fresh registration, a
// fresh host window and the default answers.
class PropboxLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // The display is made headless before the library is loaded and before any window exists,
        // so the tests run without a screen.
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        module_ = LoadLibraryA("qruin22.dll");
        ASSERT_NE(module_, nullptr);
        command_ = reinterpret_cast<QruiCommandFn>(GetProcAddress(module_, kQruiEntryName));
        ASSERT_NE(command_, nullptr);
        resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(resources, nullptr) << "run through ctest";
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "PropboxHost";
        // The owner of the panel is a plain window with the default procedure. It has no handling
        // of its own, so what the tests observe comes from the library and its pages.
        RegisterClassA(&wc);
        frame_ = CreateWindowExA(0, "PropboxHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 500, nullptr,
                                 nullptr, nullptr, nullptr);
        asked.clear();
        answers.clear();
        panelSet = IDR_PBX_PANELS;
        panelCode = 32;
        initialPanel = 0;
        needBytes = 0;
        // These are the text controls on the panels of code 32, all answering "1.5" at first.
        // Tests that call answers.clear() lose these entries too and must mark their own text
        // properties again.
        for (int id : {19968, 19969, 19970, 19971, 191}) {
            answers[id].isText = true;
            answers[id].text = "1.5";
        }
        QruiClientRecord client;
        client.owner = frame_;
        client.callback = Client;
        client.clientId = kQruiProgramClient;
        client.language = "EN";
        client.flags = 4;
        ASSERT_GE(command_(kQruiRegister, &client), 0);
        EXPECT_GT(client.handle, 0);
    }
    // The order matters: the library is told to detach while its code, its windows and the panel
    // resources still exist. The resources and the library itself are released last, since
    // command_ points into that module.
    void TearDown() override {
        command_(kQruiDetach, nullptr);
        platform::ResetWindowManager();
        FreeLibrary(resources);
        FreeLibrary(module_);
    }
    // Open returns the window that is already there if the panel is open. A test that changes the
    // code or the answers for another round has to close the panel first, which is why the loops
    // below end with kQruiClose.
    HWND Open() { return reinterpret_cast<HWND>(command_(kQruiOpen, nullptr)); }
    // Collects the property ids of one kind of request in the order they came, for sets as well as
    // gets. Comparing the result with a one-element vector proves both that the right property was
    // used and that nothing else was sent.
    std::vector<int> GetsOf(int request) {
        std::vector<int> ids;
        for (const Asked& a : asked)
            if (a.request == request) ids.push_back(a.id);
        return ids;
    }
    // Looks through the visible children, so a control on a hidden page is not found even if its
    // id matches. The tests use this to prove which page is shown: a null result means the id is
    // not on a visible page. Visible children that do not hold the id, such as the tab control,
    // are passed over.
    HWND Control(HWND panel, int id) {
        // The page is the panel's visible dialog child.
        for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (IsWindowVisible(c))
                if (HWND found = GetDlgItem(c, id)) return found;
        return nullptr;
    }
    HMODULE module_ = nullptr;
    QruiCommandFn command_ = nullptr;
    HWND frame_ = nullptr;
};

TEST_F(PropboxLibrary, OpeningAsksLayoutTitleAndEachControlOfTheFirstPanel) {
    HWND panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(GetWindow(panel, GW_OWNER), frame_);
    EXPECT_FALSE(GetsOf(kQruiReqPanelInfo).empty());
    EXPECT_FALSE(GetsOf(kQruiReqTitle).empty());
    std::vector<int> gets = GetsOf(kQruiReqGet);
    for (int id : {19970, 19971, 19968, 19969, 191, 261})
        EXPECT_NE(std::find(gets.begin(), gets.end(), id), gets.end()) << id;
    // Controls on a page that has not been shown cost the client no request, so opening must ask
    // for nothing here.
    for (int id : {50, 768, 770, 1025})
        EXPECT_EQ(std::find(gets.begin(), gets.end(), id), gets.end()) << id << " lies on the second panel";
    char title[64] = {};
    GetWindowTextA(panel, title, sizeof title);
    EXPECT_STREQ(title, "Properties");
    EXPECT_EQ(Open(), panel) << "a second open keeps the one window";
    command_(kQruiClose, nullptr);
    EXPECT_FALSE(IsWindow(panel));
}

TEST_F(PropboxLibrary, AnEditSendsTheTypedValueOnEnterAndOnFocusLoss) {
    HWND panel = Open();
    HWND width = Control(panel, 19970);
    ASSERT_NE(width, nullptr);
    SetFocus(width);
    SetWindowTextA(width, "2.25");
    // Setting the text from code leaves an edit's modify flag clear, while typing would set it.
    // The flag is raised by hand so that the page takes the text for the user's edit.
    SendMessageA(width, EM_SETMODIFY, TRUE, 0);
    asked.clear();
    SendMessageA(width, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{19970});
    // The set is the first entry because the log was cleared just before the key and the page asks
    // for the value only after sending it.
    EXPECT_EQ(asked.front().text, "2.25");
    char shown[32] = {};
    GetWindowTextA(width, shown, sizeof shown);
    EXPECT_STREQ(shown, "2.25") << "the edit shows the value asked again";

    HWND height = Control(panel, 19971);
    SetFocus(height);
    SetWindowTextA(height, "3");
    SendMessageA(height, EM_SETMODIFY, TRUE, 0);
    asked.clear();
    // Moving the focus away is what sends the height here, without Enter. The two moves that
    // follow leave both edits unmodified and must send nothing, so merely tabbing through a panel
    // does not change the client's properties.
    SetFocus(width);
    EXPECT_EQ(GetsOf(kQruiReqSet), std::vector<int>{19971});
    asked.clear();
    SetFocus(height);
    SetFocus(width);
    EXPECT_TRUE(GetsOf(kQruiReqSet).empty()) << "an unchanged edit sends nothing";
}

// Three answers are told apart. No value empties an edit and disables it, mixed empties it but
// leaves it open to typing, and a mixed check box shows the third state.
TEST_F(PropboxLibrary, StatesShowEmptyDisabledOrIndeterminate) {
    answers[19971].state = kQruiNoValue;
    answers[19969].state = kQruiMixed;
    answers[261].state = kQruiMixed;
    answers[191].state = kQruiNoValue;
    HWND panel = Open();
    // The buffer starts with a letter, so that the empty string compared below must have been
    // written by the call.
    char text[32] = "x";
    GetWindowTextA(Control(panel, 19971), text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(IsWindowEnabled(Control(panel, 19971)));
    GetWindowTextA(Control(panel, 19969), text, sizeof text);
    EXPECT_STREQ(text, "") << "indeterminate shows empty";
    EXPECT_TRUE(IsWindowEnabled(Control(panel, 19969)));
    EXPECT_EQ(SendMessageA(Control(panel, 261), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_TRUE(IsWindowEnabled(Control(panel, 19970)));
    // Setting the check mark from code sends no click, so the notification is sent to the page by
    // hand afterwards. The mark has to be set first, since the value sent is taken from the
    // button: checked gives 1.
    SendMessageA(Control(panel, 261), BM_SETCHECK, BST_CHECKED, 0);
    asked.clear();
    SendMessageA(GetParent(Control(panel, 261)), WM_COMMAND, MAKEWPARAM(261, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(panel, 261)));
    ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{261});
    EXPECT_EQ(asked.front().value, 1);
}

TEST_F(PropboxLibrary, AShortBufferIsAskedAgainWithTheSizeTheClientNamed) {
    answers[19970].text = std::string(300, 'w');
    // 302 is the 300 characters plus the 2 that Client adds, so the forced size and the real one
    // agree. The edit can hold the full text only if the library comes back with a buffer of the
    // size it was told.
    needBytes = 302;
    HWND panel = Open();
    char text[400] = {};
    GetWindowTextA(Control(panel, 19970), text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(300, 'w'));
}

TEST_F(PropboxLibrary, ChoiceListsAreReadWithinTheirBlock) {
    panelCode = 72;
    struct Case {
        std::vector<std::string> items;
        uint32_t claimed;
        int shown;
    } cases[] = {
        {{"Solid", "Dashed", "None"}, 0, 3},
        {{"Solid", "Dashed"}, 5000, 2},  // a count past the block
        {{}, 0, 0},
        {{std::string(5000, 'x'), "b"}, 0, 2},  // grown once past the first buffer
    };
    // Each round opens a new window, so the list is read afresh from the new answers. Closing at
    // the end of the round is needed for that.
    for (const Case& c : cases) {
        answers[50].choices = c.items;
        answers[50].claimedCount = c.claimed;
        answers[50].number = 1;
        HWND panel = Open();
        // The second tab holds the pattern list.
        SendMessageA(GetDlgItem(panel, 100), TCM_SETCURSEL, 1, 0);
        // Selecting a tab from code does not notify the parent, so the change is reported by hand.
        // The page with the list is shown in response to this message.
        NMHDR note{GetDlgItem(panel, 100), 100, TCN_SELCHANGE};
        SendMessageA(panel, WM_NOTIFY, 100, reinterpret_cast<LPARAM>(&note));
        HWND pattern = Control(panel, 50);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(SendMessageA(pattern, CB_GETCOUNT, 0, 0), c.shown);
        // The client answers 1, so the second item must be selected wherever there is one. In the
        // empty case there is nothing to select and the check is left out.
        if (c.shown > 1) { EXPECT_EQ(SendMessageA(pattern, CB_GETCURSEL, 0, 0), 1); }
        command_(kQruiClose, nullptr);
    }
}

TEST_F(PropboxLibrary, EmbeddedControlsAskAndSendTheirSlotProperty) {
    answers[2003].number = 129;
    answers[2101].number = 2;
    // An embedded control sits directly in the host window, outside the panel. Its property
    // follows from its place in the id range: the picker at offset 3 asks for 2003, and the
    // selector at offset 1 below uses 2101.
    QruiControlCreateRecord picker{frame_, kQruiPickerFirstId + 3, resources, resources, 0x50010000, 5, 5, 60, 16};
    const intptr_t handle = command_(kQruiCreateControl, &picker);
    ASSERT_NE(handle, 0);
    HWND window = reinterpret_cast<HWND>(command_(kQruiControlWindow, reinterpret_cast<void*>(handle)));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), frame_);
    asked.clear();
    command_(kQruiControlRefresh, reinterpret_cast<void*>(handle));
    EXPECT_EQ(GetsOf(kQruiReqGet), std::vector<int>{2003});

    QruiControlCreateRecord selector{frame_, kQruiSelectorFirstId + 1, resources, resources, 0x50010000, 5, 30, 80, 16};
    const intptr_t second = command_(kQruiCreateControl, &selector);
    HWND sw = reinterpret_cast<HWND>(command_(kQruiControlWindow, reinterpret_cast<void*>(second)));
    command_(kQruiControlRefresh, reinterpret_cast<void*>(second));
    asked.clear();
    // The selector is 80 wide and has four parts of 20 each. A release at 75 lies in the part from
    // 60 to 79, which is number 3 counted from 0, and differs from the 2 the client answered.
    SendMessageA(sw, WM_LBUTTONUP, 0, MAKELPARAM(75, 5));  // the last quarter
    ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{2101});
    EXPECT_EQ(asked.front().value, 3);

    // These ids lie just past the end of the picker range, just before the selector range, and at
    // zero. Creation must answer 0 for them and not make a control without a property.
    for (int bad : {kQruiPickerFirstId + kQruiPickerIds, kQruiSelectorFirstId - 1, 0}) {
        QruiControlCreateRecord r{frame_, bad, resources, resources, 0x50010000, 0, 0, 10, 10};
        EXPECT_EQ(command_(kQruiCreateControl, &r), 0) << bad;
    }
    command_(kQruiControlDestroy, reinterpret_cast<void*>(handle));
    command_(kQruiControlRelease, reinterpret_cast<void*>(handle));
    EXPECT_FALSE(IsWindow(window));
    // A released handle and a number that was not handed out must both answer 0, so a caller that
    // kept an old handle gets no window back.
    EXPECT_EQ(command_(kQruiControlWindow, reinterpret_cast<void*>(handle)), 0);
    EXPECT_EQ(command_(kQruiControlWindow, reinterpret_cast<void*>(intptr_t{999})), 0);
}

TEST_F(PropboxLibrary, ColourTablesAndGeometry) {
    QruiColourTableQuery query;
    command_(kQruiGetColours, &query);
    ASSERT_NE(query.table, nullptr);
    EXPECT_EQ(query.table[0], -2);
    // The record is first sent without a window and must be refused. The same record with the
    // panel's window is then accepted and gets a rectangle with a real width.
    QruiGeometryRecord g;
    EXPECT_EQ(command_(kQruiGeometry, &g), 0) << "no window";
    g.window = Open();
    EXPECT_NE(command_(kQruiGeometry, &g), 0);
    EXPECT_GT(g.rect.right, g.rect.left);
}

// A static with an id of its own is an area the client fills: a new page
// hands its window over (request 6) before asking for it, labels are left
// alone, and a refresh asks for the area again without handing it twice.
TEST_F(PropboxLibrary, AnAreaIsHandedToTheClientOncePerPage) {
    HMODULE panels = platform::LoadLanguageBundle(test_paths::Path("PBXTEST_DATA_DIR").c_str(), "PBXTEST", "EN");
    ASSERT_NE(panels, nullptr);
    // The test takes over the ownership here: the module loaded by SetUp is freed now, and
    // TearDown frees the replacement. This has to happen before the panel is opened, because
    // Client names the module when it is asked.
    FreeLibrary(resources);
    resources = panels;
    panelSet = IDR_TEST_PANELS;
    panelCode = 20;
    answers[191].isText = true;
    HWND panel = Open();
    ASSERT_NE(panel, nullptr);
    HWND area = Control(panel, IDC_TEST_AREA);
    ASSERT_NE(area, nullptr);
    // The pointers lead into the asked vector, so comparing two of them compares the order of the
    // requests. They hold until the log next changes, and the checks on them end before it is
    // cleared below.
    std::vector<const Asked*> sets, gets;
    for (const Asked& a : asked) {
        if (a.request == kQruiReqSet) sets.push_back(&a);
        if (a.request == kQruiReqGet && a.id == IDC_TEST_AREA) gets.push_back(&a);
    }
    ASSERT_EQ(sets.size(), 1u) << "only the area is handed over";
    EXPECT_EQ(sets[0]->id, IDC_TEST_AREA);
    EXPECT_EQ(sets[0]->value, reinterpret_cast<intptr_t>(area));
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_LT(sets[0], gets[0]) << "handed before it is asked";
    asked.clear();
    command_(kQruiRefresh, nullptr);
    // The area still has the window it was handed over with, so a refresh repeats the question
    // without the set.
    EXPECT_TRUE(GetsOf(kQruiReqSet).empty());
    const std::vector<int> again = GetsOf(kQruiReqGet);
    EXPECT_NE(std::find(again.begin(), again.end(), IDC_TEST_AREA), again.end());
}

// A group box with an id is one property with a value per radio button: the
// button of the value shown is checked, a click sends its value under the
// group's id, ids from 0xF000 stand for small values, and a radio button of
// its own run keeps sending 1 under its own id.
TEST_F(PropboxLibrary, ARadioGroupSendsItsChoiceUnderTheGroupsProperty) {
    HMODULE panels = platform::LoadLanguageBundle(test_paths::Path("PBXTEST_DATA_DIR").c_str(), "PBXTEST", "EN");
    ASSERT_NE(panels, nullptr);
    FreeLibrary(resources);
    resources = panels;
    panelSet = IDR_TEST_PANELS;
    panelCode = 21;
    // The group answers with the id of one of its buttons, while the second group answers with 2.
    // The latter stands for the button at IDC_TEST_SIDE_FIRST + 2, since ids from 0xF000 carry
    // their distance from that base as the value.
    answers[IDC_TEST_BREAK].number = IDC_TEST_BREAK_TABLE;
    answers[IDC_TEST_SIDE].number = 2;
    HWND panel = Open();
    ASSERT_NE(panel, nullptr);
    auto checked = [&](int id) { return SendMessageA(Control(panel, id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    const std::vector<int> gets = GetsOf(kQruiReqGet);
    // A button inside a group must not be asked for under its own id. The client would otherwise
    // get requests for properties that are really values of the group.
    for (int id : {IDC_TEST_BREAK_COUNT, IDC_TEST_BREAK_TABLE, IDC_TEST_SIDE_FIRST, IDC_TEST_SIDE_FIRST + 2})
        EXPECT_EQ(std::find(gets.begin(), gets.end(), id), gets.end()) << id << " is a value, not a property";
    EXPECT_NE(std::find(gets.begin(), gets.end(), IDC_TEST_LONE_RADIO), gets.end());
    struct Shown {
        int id;
        bool on;
    };
    for (const Shown s : {Shown{IDC_TEST_BREAK_COUNT, false}, Shown{IDC_TEST_BREAK_TABLE, true},
                          Shown{IDC_TEST_BREAK_FIELD, false}, Shown{IDC_TEST_SIDE_FIRST, false},
                          Shown{IDC_TEST_SIDE_FIRST + 1, false}, Shown{IDC_TEST_SIDE_FIRST + 2, true}})
        EXPECT_EQ(checked(s.id), s.on) << s.id;

    struct Click {
        int radio;
        int property;
        intptr_t value;
    };
    for (const Click c : {Click{IDC_TEST_BREAK_FIELD, IDC_TEST_BREAK, IDC_TEST_BREAK_FIELD},
                          Click{IDC_TEST_SIDE_FIRST, IDC_TEST_SIDE, 0}, Click{IDC_TEST_SIDE_FIRST + 1, IDC_TEST_SIDE, 1},
                          Click{IDC_TEST_LONE_RADIO, IDC_TEST_LONE_RADIO, 1}}) {
        SCOPED_TRACE(c.radio);
        HWND radio = Control(panel, c.radio);
        ASSERT_NE(radio, nullptr);
        asked.clear();
        // The check mark is not set here, just the click is reported. The button can turn on only
        // because the page sends the value, Client stores it, and the page shows what it is then
        // told.
        SendMessageA(GetParent(radio), WM_COMMAND, MAKEWPARAM(c.radio, BN_CLICKED), reinterpret_cast<LPARAM>(radio));
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{c.property});
        EXPECT_EQ(asked.front().value, c.value);
        // The lone radio button is left out of this check. It is its own property, and no mark has
        // been set on it before the click was reported.
        if (c.property != c.radio) {
            EXPECT_TRUE(checked(c.radio)) << "the page shows the value asked again";
        }
    }
    // The buttons shown at first must have gone off as others in their groups were chosen, so each
    // group still has a single mark.
    EXPECT_FALSE(checked(IDC_TEST_BREAK_TABLE));
    EXPECT_FALSE(checked(IDC_TEST_SIDE_FIRST + 2));

    // No value: the group's buttons are off and disabled; mixed: none on.
    answers[IDC_TEST_SIDE].state = kQruiNoValue;
    // The stored numbers still name a button in both groups, so the marks can go off only if the
    // page lets the state outweigh the number.
    answers[IDC_TEST_BREAK].state = kQruiMixed;
    command_(kQruiRefresh, nullptr);
    for (int id : {IDC_TEST_SIDE_FIRST, IDC_TEST_SIDE_FIRST + 1, IDC_TEST_SIDE_FIRST + 2}) {
        EXPECT_FALSE(checked(id)) << id;
        EXPECT_FALSE(IsWindowEnabled(Control(panel, id))) << id;
    }
    for (int id : {IDC_TEST_BREAK_COUNT, IDC_TEST_BREAK_TABLE, IDC_TEST_BREAK_FIELD}) {
        EXPECT_FALSE(checked(id)) << id;
        EXPECT_TRUE(IsWindowEnabled(Control(panel, id))) << id;
    }
}

// The program's band panel: its break, placing and side groups show the
// band's values and send the choice under 60, 65 and 70.
TEST_F(PropboxLibrary, TheBandPanelSendsTheBreakPlacingAndSideOfABand) {
    panelCode = 52;
    answers[60].number = 61;
    answers[65].number = 66;
    answers[70].number = 1;
    HWND panel = Open();
    ASSERT_NE(panel, nullptr);
    auto checked = [&](int id) { return SendMessageA(Control(panel, id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    // The first two groups answer with button ids. The third answers 1, which belongs to 0xF001,
    // one above the base 0xF000.
    for (int id : {61, 66, 0xF001}) EXPECT_TRUE(checked(id)) << id;
    for (int id : {63, 64, 67, 0xF000, 0xF002}) EXPECT_FALSE(checked(id)) << id;
    struct Click {
        int radio;
        int property;
        intptr_t value;
    };
    for (const Click c : {Click{64, 60, 64}, Click{63, 60, 63}, Click{67, 65, 67}, Click{0xF000, 70, 0},
                          Click{0xF002, 70, 2}}) {
        SCOPED_TRACE(c.radio);
        HWND radio = Control(panel, c.radio);
        ASSERT_NE(radio, nullptr);
        asked.clear();
        SendMessageA(GetParent(radio), WM_COMMAND, MAKEWPARAM(c.radio, BN_CLICKED), reinterpret_cast<LPARAM>(radio));
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{c.property});
        EXPECT_EQ(asked.front().value, c.value);
        EXPECT_TRUE(checked(c.radio));
    }
}

}  // namespace

namespace {

// The program's part and grid panels, first in their panel codes' sets: a
// check box and a text edit of each show what the client answers, and a
// click or a typed text is sent back under its property.
TEST_F(PropboxLibrary, PartAndGridPanelsShowTheirValuesAndSendChanges) {
    struct Case {
        int code;
        int check;
        int edit;
    };
    // The codes share a test because each opens on a panel with a check box and a text edit. Just
    // the ids differ, and several codes reach the same pair, such as 85 and 191 for 50, 53 and 51.
    const Case cases[] = {{50, 85, 191},  {53, 85, 191},     {51, 85, 191}, {104, 180, 181},
                          {105, 184, 18688}, {110, 279, 181}, {111, 280, 181}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        panelCode = c.code;
        answers.clear();
        answers[c.check].number = 1;
        answers[c.edit].isText = true;
        answers[c.edit].text = "Totals";
        asked.clear();
        HWND panel = Open();
        ASSERT_NE(panel, nullptr);
        HWND check = Control(panel, c.check), edit = Control(panel, c.edit);
        ASSERT_NE(check, nullptr) << "the panel shown first lacks the check box";
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
        char text[32] = {};
        GetWindowTextA(edit, text, sizeof text);
        EXPECT_STREQ(text, "Totals");

        asked.clear();
        // The box was checked by the answer 1, so it is cleared before the click is reported, and
        // the page must send 0. Reporting the click alone would leave the mark on and send the old
        // value.
        SendMessageA(check, BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageA(GetParent(check), WM_COMMAND, MAKEWPARAM(c.check, BN_CLICKED), reinterpret_cast<LPARAM>(check));
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{c.check});
        EXPECT_EQ(asked.front().value, 0);

        SetFocus(edit);
        SetWindowTextA(edit, "By town");
        SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
        asked.clear();
        SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{c.edit});
        EXPECT_EQ(asked.front().text, "By town");
        command_(kQruiClose, nullptr);
    }
}

// The picture and table-object panels: the choice the client answers is
// checked, and another choice is sent under the group's property.
TEST_F(PropboxLibrary, PictureAndTablePanelsSendTheirChoices) {
    struct Case {
        int code;
        int group;
        int shown;
        int clicked;
    };
    // Some codes that share a group swap the shown and the clicked choice, as 22 and 35 do with 82
    // and 83. Each of the two is thus seen both as the answered value and as the newly sent one.
    const Case cases[] = {{22, 80, 82, 83}, {35, 80, 83, 82}, {60, 283, 284, 285}, {61, 283, 285, 284},
                          {112, 283, 284, 285}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        panelCode = c.code;
        answers.clear();
        answers[c.group].number = c.shown;
        HWND panel = Open();
        ASSERT_NE(panel, nullptr);
        HWND shown = Control(panel, c.shown), clicked = Control(panel, c.clicked);
        ASSERT_NE(shown, nullptr) << "the panel shown first lacks the choice";
        ASSERT_NE(clicked, nullptr);
        EXPECT_EQ(SendMessageA(shown, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(SendMessageA(clicked, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        asked.clear();
        SendMessageA(GetParent(clicked), WM_COMMAND, MAKEWPARAM(c.clicked, BN_CLICKED),
                     reinterpret_cast<LPARAM>(clicked));
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{c.group});
        EXPECT_EQ(asked.front().value, c.clicked);
        command_(kQruiClose, nullptr);
    }
}

// The check-box and radio-button panels: the style, the label and the look
// of the marks show what the client answers; a new style or look, a typed
// text and the values button are sent back. Radio buttons have no off text.
TEST_F(PropboxLibrary, CheckBoxAndRadioPanelsShowTheirButtonsAndSendChanges) {
    struct Case {
        int code;
        int style;
        int otherStyle;
        bool offText;
    };
    const Case cases[] = {{23, 125, 124, true}, {24, 125, 120, true}, {25, 125, 122, true}, {26, 125, 124, true},
                          {27, 124, 125, false}, {28, 124, 120, false}, {29, 124, 122, false}, {30, 124, 125, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        panelCode = c.code;
        answers.clear();
        // Property 90 takes the id of a style button as its value, whereas 295 takes a small
        // number, so the 1 below must check 0xF001. The edits 18688 and 25 hold the label and the
        // text for the on state.
        answers[90].number = c.style;
        answers[295].number = 1;
        answers[18688].isText = true;
        answers[18688].text = "Paid";
        answers[25].isText = true;
        answers[25].text = "Yes";
        HWND panel = Open();
        ASSERT_NE(panel, nullptr);
        auto checked = [&](int id) { return SendMessageA(Control(panel, id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
        ASSERT_NE(Control(panel, c.style), nullptr) << "the panel shown first lacks the style";
        EXPECT_TRUE(checked(c.style));
        EXPECT_FALSE(checked(c.otherStyle));
        EXPECT_TRUE(checked(0xF001));
        EXPECT_FALSE(checked(0xF000));
        // Control 26 has to be present for the check-box codes and absent for the radio codes, so
        // this comparison checks both directions in one line.
        EXPECT_EQ(Control(panel, 26) != nullptr, c.offText);
        char text[32] = {};
        GetWindowTextA(Control(panel, 18688), text, sizeof text);
        EXPECT_STREQ(text, "Paid");
        GetWindowTextA(Control(panel, 25), text, sizeof text);
        EXPECT_STREQ(text, "Yes");

        struct Click {
            int control;
            int property;
            intptr_t value;
        };
        for (const Click k : {Click{c.otherStyle, 90, c.otherStyle}, Click{0xF002, 295, 2}, Click{126, 126, 0}}) {
            SCOPED_TRACE(k.control);
            HWND button = Control(panel, k.control);
            ASSERT_NE(button, nullptr);
            asked.clear();
            SendMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(k.control, BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{k.property});
            // Button 126 reports a click and not a choice. The test holds the library to the
            // property it sends under and leaves the number open.
            if (k.property != 126) {
                EXPECT_EQ(asked.front().value, k.value);
            }
        }

        HWND on = Control(panel, 25);
        SetFocus(on);
        SetWindowTextA(on, "Settled");
        SendMessageA(on, EM_SETMODIFY, TRUE, 0);
        asked.clear();
        SendMessageA(on, WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{25});
        EXPECT_EQ(asked.front().text, "Settled");
        command_(kQruiClose, nullptr);
    }
}

// A picture's panel: the macro run on a click and its style are chosen from
// the client's lists and sent back; the styles button is sent as a click.
TEST_F(PropboxLibrary, ThePicturePanelChoosesItsMacroAndStyle) {
    panelCode = 70;
    // The first item is an empty text and must still count, which makes three items. Losing it
    // would shift the rest, and the answered 1 would then select "Print" instead of "Open orders".
    answers[113].choices = {"", "Open orders", "Print"};
    answers[113].number = 1;
    answers[141].choices = {"Plain", "Framed"};
    answers[141].number = 0;
    HWND panel = Open();
    ASSERT_NE(panel, nullptr);
    HWND macro = Control(panel, 113), style = Control(panel, 141);
    ASSERT_NE(macro, nullptr) << "the panel shown first lacks the macro list";
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(SendMessageA(macro, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(macro, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(style, CB_GETCURSEL, 0, 0), 0);
    for (HWND list : {macro, style}) {
        const int id = GetDlgCtrlID(list);
        SCOPED_TRACE(id);
        // The new choice differs from the answered one in both lists: 1 becomes 2 in the macro
        // list and 0 becomes 1 in the style list. Selecting from code sends no notice, so the
        // change is reported by hand below.
        SendMessageA(list, CB_SETCURSEL, id == 113 ? 2 : 1, 0);
        asked.clear();
        SendMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{id});
        EXPECT_EQ(asked.front().value, id == 113 ? 2 : 1);
    }
    HWND styles = Control(panel, 303);
    ASSERT_NE(styles, nullptr);
    asked.clear();
    SendMessageA(GetParent(styles), WM_COMMAND, MAKEWPARAM(303, BN_CLICKED), reinterpret_cast<LPARAM>(styles));
    EXPECT_EQ(GetsOf(kQruiReqSet), std::vector<int>{303});
}

// The panels the program names to show first, or for its text command, are
// in their codes' sets: each opens on a page that holds its own controls.
TEST_F(PropboxLibrary, ThePanelNamedFirstIsTheOneShown) {
    struct Case {
        int code;
        int panel;
        int control;
    };
    // One panel number can appear under several codes with other controls, as 32501 does with
    // 1280, 1284 and 1292. The control looked for therefore shows that the number was resolved
    // within the set of the current code.
    const Case cases[] = {{25, 32304, 26},   {29, 32500, 124},  {70, 32359, 113},  {20, 32501, 1280},
                          {11, 32501, 1284}, {61, 32501, 1292}, {23, 32501, 1280}, {22, 32302, 81}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        SCOPED_TRACE(c.code);
        panelCode = c.code;
        initialPanel = c.panel;
        HWND panel = Open();
        ASSERT_NE(panel, nullptr);
        // Control searches the visible page, so finding the id proves that the named page is in
        // front and not merely part of the set.
        EXPECT_NE(Control(panel, c.control), nullptr);
        command_(kQruiClose, nullptr);
    }
    initialPanel = 0;
}

// The picture field's drawing option and a table object's summary show the
// client's value and send a change under their property.
TEST_F(PropboxLibrary, PictureDrawingAndTableSummaryAreShownAndSent) {
    struct Case {
        int code;
        int property;
        intptr_t answered;
        int shown;
        int clicked;
        intptr_t sent;
    };
    // The check box 93 sends its mark, so an answered 1 is switched off and sends 0. A shown value
    // of 0 in the second row means that no button is expected to be on. For 190 the value is the
    // distance from 0xF000: the answer 3 checks 0xF003, and a click on 0xF007 sends 7.
    const Case cases[] = {{22, 93, 1, 93, 93, 0},          {35, 93, 0, 0, 93, 1},
                          {112, 190, 3, 0xF003, 0xF007, 7}, {60, 190, 0, 0xF000, 0xF005, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        panelCode = c.code;
        answers.clear();
        answers[c.property].number = c.answered;
        HWND panel = Open();
        ASSERT_NE(panel, nullptr);
        HWND clicked = Control(panel, c.clicked);
        ASSERT_NE(clicked, nullptr) << "the panel shown first lacks the control";
        if (c.shown) EXPECT_EQ(SendMessageA(Control(panel, c.shown), BM_GETCHECK, 0, 0), BST_CHECKED);
        else EXPECT_EQ(SendMessageA(clicked, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        // Just the check box needs its mark changed before the click, because its value is read
        // from the mark. A radio button's value comes from its id.
        if (c.property == 93) SendMessageA(clicked, BM_SETCHECK, c.sent ? BST_CHECKED : BST_UNCHECKED, 0);
        asked.clear();
        SendMessageA(GetParent(clicked), WM_COMMAND, MAKEWPARAM(c.clicked, BN_CLICKED),
                     reinterpret_cast<LPARAM>(clicked));
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{c.property});
        EXPECT_EQ(asked.front().value, c.sent);
        command_(kQruiClose, nullptr);
    }
}

// The object panel's style: the list shows the common style, the new-style
// button is sent as a click, and the redefine button is disabled while the
// client answers it has nothing to redefine.
TEST_F(PropboxLibrary, TheObjectPanelOffersItsStyleDialogsOnlyWhenTheyApply) {
    for (const int code : {32, 20, 70}) {
        for (const bool redefinable : {false, true}) {
            SCOPED_TRACE(code);
            SCOPED_TRACE(redefinable);
            panelCode = code;
            initialPanel = 32303;
            answers.clear();
            answers[141].choices = {"Plain", "Framed"};
            answers[141].number = 1;
            // The state alone decides whether the redefine button can be used; its number stays 0
            // in both rounds. The button for a new style has no answer set, so it gets the default
            // value state and must be enabled each time.
            answers[315].state = redefinable ? kQruiValue : kQruiNoValue;
            HWND panel = Open();
            ASSERT_NE(panel, nullptr);
            HWND style = Control(panel, 141), define = Control(panel, 314), redefine = Control(panel, 315);
            ASSERT_NE(style, nullptr);
            ASSERT_NE(define, nullptr);
            ASSERT_NE(redefine, nullptr);
            EXPECT_EQ(SendMessageA(style, CB_GETCURSEL, 0, 0), 1);
            EXPECT_TRUE(IsWindowEnabled(define));
            EXPECT_EQ(IsWindowEnabled(redefine) != FALSE, redefinable);
            asked.clear();
            SendMessageA(GetParent(define), WM_COMMAND, MAKEWPARAM(314, BN_CLICKED), reinterpret_cast<LPARAM>(define));
            EXPECT_EQ(GetsOf(kQruiReqSet), std::vector<int>{314});
            command_(kQruiClose, nullptr);
        }
    }
    initialPanel = 0;
}

// The view's and the parts' panels offer the same two style dialogs: a new
// style always, a redefinition only when the client answers one.
TEST_F(PropboxLibrary, TheViewAndPartPanelsOfferTheirStyleDialogs) {
    for (const int code : {100, 50, 51}) {
        for (const bool redefinable : {false, true}) {
            SCOPED_TRACE(code);
            SCOPED_TRACE(redefinable);
            // No panel is named here, so the buttons must be on the panel that each code shows by
            // default.
            panelCode = code;
            answers.clear();
            answers[315].state = redefinable ? kQruiValue : kQruiNoValue;
            HWND panel = Open();
            ASSERT_NE(panel, nullptr);
            HWND define = Control(panel, 314), redefine = Control(panel, 315);
            ASSERT_NE(define, nullptr) << "the panel shown first has no style buttons";
            ASSERT_NE(redefine, nullptr);
            EXPECT_TRUE(IsWindowEnabled(define));
            EXPECT_EQ(IsWindowEnabled(redefine) != FALSE, redefinable);
            asked.clear();
            SendMessageA(GetParent(define), WM_COMMAND, MAKEWPARAM(314, BN_CLICKED), reinterpret_cast<LPARAM>(define));
            EXPECT_EQ(GetsOf(kQruiReqSet), std::vector<int>{314});
            command_(kQruiClose, nullptr);
        }
    }
}

// A band's break field: its own page after the band's, with the table list
// and the area for the program's field list, handed over once shown.
TEST_F(PropboxLibrary, ABandsBreakFieldPageHandsItsFieldListArea) {
    panelCode = 52;
    initialPanel = 32317;
    // The list and the area both belong to the page named above. The answer 1 selects "Pets", the
    // second item.
    answers[1].choices = {"People", "Pets"};
    answers[1].number = 1;
    HWND panel = Open();
    ASSERT_NE(panel, nullptr);
    HWND tables = Control(panel, 1), area = Control(panel, 5);
    ASSERT_NE(tables, nullptr) << "the band has no break field page";
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(SendMessageA(tables, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(tables, CB_GETCURSEL, 0, 0), 1);
    bool handed = false;
    for (const Asked& a : asked)
        if (a.request == kQruiReqSet && a.id == 5) handed = a.value == reinterpret_cast<intptr_t>(area);
    EXPECT_TRUE(handed);
    initialPanel = 0;
}

// A report's list part and a chart's band (53) keep the part's panel first
// and have a page of their records: a band's break and place are shown and
// sent, and a part that answers no break leaves those choices off.
TEST_F(PropboxLibrary, AListPartsRecordsPageSendsTheBreakThePlaceAndTheShading) {
    panelCode = 53;
    // This first round names no panel, to prove that the added records page does not displace the
    // part's own. The panel is closed before the page is named, because an open panel would be
    // returned unchanged.
    HWND first = Open();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(Control(first, 11), nullptr) << "the part's panel is not shown first";
    command_(kQruiClose, nullptr);

    auto checked = [](HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; };
    auto click = [](HWND button, int id) {
        SendMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    };
    initialPanel = 32318;
    answers[60].number = 63;
    answers[65].number = 67;
    answers[171].number = 1;
    HWND panel = Open();
    ASSERT_NE(panel, nullptr);
    for (int id : {61, 63, 64, 66, 67, 171}) ASSERT_NE(Control(panel, id), nullptr) << id;
    for (int id : {63, 67, 171}) EXPECT_TRUE(checked(Control(panel, id))) << id;
    for (int id : {61, 64, 66}) EXPECT_FALSE(checked(Control(panel, id))) << id;
    struct Click {
        int id;
        int property;
        intptr_t value;
    };
    // The first two rows pick another button of groups 60 and 65 and send its id. The last row
    // switches off the check box that the answer 1 had turned on, so its mark has to be cleared
    // before the click.
    for (const Click c : {Click{64, 60, 64}, Click{66, 65, 66}, Click{171, 171, 0}}) {
        SCOPED_TRACE(c.id);
        HWND button = Control(panel, c.id);
        if (c.id == 171) SendMessageA(button, BM_SETCHECK, BST_UNCHECKED, 0);
        asked.clear();
        click(button, c.id);
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{c.property});
        EXPECT_EQ(asked.front().value, c.value);
    }
    command_(kQruiClose, nullptr);

    // The page named above is still asked for, now with fresh answers. The two groups have no
    // value and every button of theirs must be disabled, while 171 falls back to the default
    // answer and stays usable.
    answers.clear();
    answers[60].state = kQruiNoValue;
    answers[65].state = kQruiNoValue;
    panel = Open();
    ASSERT_NE(panel, nullptr);
    for (int id : {61, 63, 64, 66, 67}) EXPECT_FALSE(IsWindowEnabled(Control(panel, id))) << id;
    EXPECT_TRUE(IsWindowEnabled(Control(panel, 171)));
    command_(kQruiClose, nullptr);
    initialPanel = 0;
}

// The view kinds' pages after the view's own: each shows what the client
// answers and sends a click, a typed value or a choice under its property.
TEST_F(PropboxLibrary, TheViewKindsPagesSendTheirOwnProperties) {
    // The kind decides how the user's action is imitated: a mark and a click, a selection and its
    // notice, or a typed number and Enter. The three ways all end in a set for the control's own
    // id.
    enum Kind { kCheck, kEdit, kCombo };
    struct Case {
        int code, page, control;
        Kind kind;
        intptr_t sent;
    };
    const Case cases[] = {
        {100, 32320, 23, kCheck, 1},    {100, 32320, 24, kCheck, 1},    {101, 32321, 20, kCheck, 1},
        {101, 32321, 72, kCheck, 1},    {101, 32321, 286, kCheck, 1},   {101, 32321, 287, kCombo, 1},
        {101, 32321, 313, kCombo, 1},   {101, 32321, 170, kEdit, 3},    {103, 32319, 1, kCombo, 1},
        {107, 32319, 150, kCombo, 1},   {106, 32319, 262, kCombo, 1},   {102, 32319, 111, kCombo, 1},
        {100, 32319, 112, kCombo, 1},   {101, 32319, 141, kCombo, 1},   {103, 32319, 21, kCheck, 1},
        {102, 32319, 18436, kCheck, 1}, {101, 32311, 130, kCheck, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        panelCode = c.code;
        initialPanel = c.page;
        answers.clear();
        if (c.kind == kCombo) answers[c.control].choices = {"None", "People"};
        // The property stays a number here although its control is an edit. The page must turn 2
        // into the text "2" and, after typing, send the number 3 and not the address of a text.
        if (c.kind == kEdit) answers[c.control].number = 2;
        HWND panel = Open();
        ASSERT_NE(panel, nullptr);
        HWND control = Control(panel, c.control);
        ASSERT_NE(control, nullptr) << "code " << c.code << " has no such page";
        asked.clear();
        if (c.kind == kCheck) {
            SendMessageA(control, BM_SETCHECK, BST_CHECKED, 0);
            SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(c.control, BN_CLICKED),
                         reinterpret_cast<LPARAM>(control));
        } else if (c.kind == kCombo) {
            EXPECT_EQ(SendMessageA(control, CB_GETCOUNT, 0, 0), 2);
            SendMessageA(control, CB_SETCURSEL, 1, 0);
            SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(c.control, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(control));
        } else {
            char shown[16] = {};
            GetWindowTextA(control, shown, sizeof shown);
            EXPECT_STREQ(shown, "2") << "a count shows as its number";
            SetFocus(control);
            SetWindowTextA(control, "3");
            SendMessageA(control, EM_SETMODIFY, TRUE, 0);
            SendMessageA(control, WM_KEYDOWN, VK_RETURN, 0);
        }
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{c.control});
        // For the edit the log was cleared before the focus moved, so other requests may stand
        // ahead of the set. It is searched for and not taken from the front; the assertion above
        // ensures that there is one.
        const auto set = std::find_if(asked.begin(), asked.end(), [](const Asked& a) { return a.request == kQruiReqSet; });
        EXPECT_EQ(set->value, c.sent) << "a count goes back as its number";
        command_(kQruiClose, nullptr);
    }
    initialPanel = 0;
}

// One button (40) and several (37) open on the button panel: the label
// and the click macro show the client's values, a typed label is sent on
// Enter and a new macro on its choice. The picture panel hands its area
// over for the program's picker.
TEST_F(PropboxLibrary, TheButtonPanelSendsItsLabelAndMacroAndThePicturePanelHandsItsArea) {
    for (int code : {40, 37}) {
        SCOPED_TRACE(code);
        panelCode = code;
        answers.clear();
        answers[18688].isText = true;
        answers[18688].text = "Print";
        // The empty first item keeps its place, so the answered 2 selects "Print" and the later
        // choice of index 1 sends 1.
        answers[113].choices = {"", "Open orders", "Print"};
        answers[113].number = 2;
        HWND panel = Open();
        ASSERT_NE(panel, nullptr);
        HWND label = Control(panel, 18688), macro = Control(panel, 113);
        ASSERT_NE(label, nullptr) << "the panel shown first is not the button panel";
        ASSERT_NE(macro, nullptr);
        char text[32] = {};
        GetWindowTextA(label, text, sizeof text);
        EXPECT_STREQ(text, "Print");
        EXPECT_EQ(SendMessageA(macro, CB_GETCURSEL, 0, 0), 2);
        SetWindowTextA(label, "Stop");
        SendMessageA(label, EM_SETMODIFY, TRUE, 0);
        asked.clear();
        SendMessageA(label, WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{18688});
        EXPECT_EQ(asked.front().text, "Stop");
        SendMessageA(macro, CB_SETCURSEL, 1, 0);
        asked.clear();
        SendMessageA(GetParent(macro), WM_COMMAND, MAKEWPARAM(113, CBN_SELCHANGE), reinterpret_cast<LPARAM>(macro));
        ASSERT_EQ(GetsOf(kQruiReqSet), std::vector<int>{113});
        EXPECT_EQ(asked.front().value, 1);
        command_(kQruiClose, nullptr);
    }
    panelCode = 22;
    answers.clear();
    // The log still holds the requests of the button panels. It is emptied before opening so that
    // a handover found below comes from the picture panel.
    asked.clear();
    HWND panel = Open();
    ASSERT_NE(panel, nullptr);
    HWND area = Control(panel, 36);
    ASSERT_NE(area, nullptr) << "the picture panel has no area for the picker";
    bool handed = false;
    for (const Asked& a : asked)
        if (a.request == kQruiReqSet && a.id == 36) handed = a.value == reinterpret_cast<intptr_t>(area);
    EXPECT_TRUE(handed);
}

}  // namespace
