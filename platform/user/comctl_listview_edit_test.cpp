// List view label editing: how it starts and ends, and what the parent is told.
#include "comctl_listview_test_support.h"

namespace {

// The fixture's clock returns this value, so tests advance time by adding to it instead of
// sleeping.
uint64_t gNow = 1000;

class LabelEditTest : public ListViewFixture {
protected:
    void SetUp() override {
        ListViewFixture::SetUp();
        gNow = 1000;
        // The lambda reads gNow at each call, so a later change to the variable is seen without
        // installing the clock again.
        platform::SetMessageClock([] { return gNow; });
        list = Make(LVS_REPORT | LVS_EDITLABELS | LVS_SHOWSELALWAYS);
        AddColumn(list, 0, "Name", 150);
        for (const char* name : {"alpha", "beta", "gamma"}) AddItem(list, 99, name);
        // Focus has to come before the click, because Click does not arm the edit timer for a list
        // that was unfocused when the click arrived.
        SetFocus(list);
        ClickLabel(1);  // selects and focuses "beta"
        // Drops the notices caused by the setup itself, so that the counts in the tests start from
        // zero.
        Sink().notices.clear();
    }
    void TearDown() override {
        platform::SetMessageClock(nullptr);
        ListViewFixture::TearDown();
    }
    // Sends the button messages straight to the list, so Click has finished on return and just the
    // edit timer can still be pending. The point lies 4 pixels inside the label's left edge at
    // half its height. Passing WM_LBUTTONDBLCLK replaces the first message to give the second half
    // of a double click.
    void ClickLabel(int item, UINT message = WM_LBUTTONDOWN) {
        RECT r = ItemRect(list, item, LVIR_LABEL);
        SendMessageA(list, message, MK_LBUTTON, At(r.left + 4, (r.top + r.bottom) / 2));
        SendMessageA(list, WM_LBUTTONUP, 0, At(r.left + 4, (r.top + r.bottom) / 2));
    }
    HWND Edit() const { return reinterpret_cast<HWND>(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0)); }
    // Keeps the order of arrival and drops the other notices that the same gestures cause, such as
    // NM_CLICK and LVN_KEYDOWN.
    std::vector<LvNotice> EditNotices() const {
        std::vector<LvNotice> out;
        for (const LvNotice& n : Sink().notices)
            if (n.code == LVN_BEGINLABELEDITA || n.code == LVN_ENDLABELEDITA) out.push_back(n);
        return out;
    }
    // Moves the clock one past the delay that Click gives its timer, then pumps so that the timer
    // message is delivered. With a double-click time of 500, a clock at 1000 goes to 1501.
    void WaitPastDoubleClick() {
        gNow += GetDoubleClickTime() + 1;
        platform::PumpPendingMessages();
    }
    HWND list = nullptr;
};

enum class Start { F2, Message };
enum class End { Enter, Escape, FocusLoss, CancelMessage };

TEST_F(LabelEditTest, NotificationSequences) {
    struct Case {
        const char* name;
        Start start;
        // Becomes the answer to LVN_BEGINLABELEDITA, where TRUE forbids the edit.
        bool refuse;
        End end;
        // Becomes the answer to LVN_ENDLABELEDITA, where TRUE accepts the new text. It has no
        // effect in the cancelled rows, which expect "beta" although it is TRUE.
        LRESULT keep;
        // Counts begin and end notices together: a refused start yields the begin notice alone, so
        // 1 instead of 2.
        size_t notices;
        bool endHasText;
        const char* after;
    } cases[] = {
        {"accepted with Enter", Start::F2, false, End::Enter, TRUE, 2, true, "delta"},
        {"refused at the end", Start::F2, false, End::Enter, FALSE, 2, true, "beta"},
        {"cancelled with Esc", Start::Message, false, End::Escape, TRUE, 2, false, "beta"},
        {"cancelled by message", Start::Message, false, End::CancelMessage, TRUE, 2, false, "beta"},
        {"ended by focus loss", Start::F2, false, End::FocusLoss, TRUE, 2, true, "delta"},
        {"refused at the start", Start::Message, true, End::Enter, TRUE, 1, false, "beta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LVITEMA reset{};
        // An earlier row may have left "delta" behind. The zeroed structure also selects sub-item
        // 0, the label.
        reset.pszText = const_cast<LPSTR>("beta");
        SendMessageA(list, LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&reset));
        SetFocus(list);
        Sink().notices.clear();
        HWND duringBegin = nullptr;
        std::string shownText;
        // The callback runs inside the call that starts the edit, so it sees the edit window
        // before that call has returned.
        Sink().answer = [&](NMHDR* n, LRESULT& result) {
            if (n->code == LVN_BEGINLABELEDITA) {
                duringBegin = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0));
                char text[32] = "";
                if (duringBegin) GetWindowTextA(duringBegin, text, sizeof text);
                shownText = text;
                result = c.refuse;
                return true;
            }
            if (n->code == LVN_ENDLABELEDITA) {
                result = c.keep;
                return true;
            }
            return false;
        };
        // A key press returns no window, so the F2 rows ask for the edit afterwards. F2 acts on
        // the focused item, which is item 1 from SetUp, while the message names its item.
        HWND edit = c.start == Start::F2 ? (SendMessageA(list, WM_KEYDOWN, VK_F2, 0), Edit())
                                         : reinterpret_cast<HWND>(SendMessageA(list, LVM_EDITLABELA, 1, 0));
        ASSERT_NE(duringBegin, nullptr);  // the parent may limit or subclass it
        EXPECT_EQ(shownText, "beta");
        // The window existed during the notice, so a refusal has to destroy it again as well as
        // return null.
        if (c.refuse) {
            EXPECT_EQ(edit, nullptr);
            EXPECT_EQ(Edit(), nullptr);
            EXPECT_FALSE(IsWindow(duringBegin));
        } else {
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit, duringBegin);
            EXPECT_EQ(GetFocus(), edit);
            EXPECT_EQ(GetParent(edit), list);
            // The edit lies over the label.
            RECT label = ItemRect(list, 1, LVIR_LABEL), placed{};
            GetWindowRect(edit, &placed);
            // ItemRect gives client coordinates and GetWindowRect gives screen coordinates, so the
            // corner is converted before comparing.
            POINT corner{label.left, label.top};
            ClientToScreen(list, &corner);
            EXPECT_EQ(placed.left, corner.x);
            EXPECT_EQ(placed.top, corner.y);
            // Each row types the same text, so a final "beta" proves that the typed text was
            // discarded.
            SetWindowTextA(edit, "delta");
            switch (c.end) {
            case End::Enter: SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0); break;
            case End::Escape: SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0); break;
            case End::FocusLoss: SetFocus(parent); break;
            case End::CancelMessage: SendMessageA(list, LVM_CANCELEDITLABEL, 0, 0); break;
            }
            EXPECT_FALSE(IsWindow(edit));
            EXPECT_EQ(Edit(), nullptr);
            // Focus loss has already moved the focus to the parent, so the return of focus to the
            // list is checked just for the two keys.
            if (c.end == End::Enter || c.end == End::Escape) {
                EXPECT_EQ(GetFocus(), list);
            }
        }
        std::vector<LvNotice> seen = EditNotices();
        // Stops here on a wrong count, since the checks below index into the vector.
        ASSERT_EQ(seen.size(), c.notices);
        EXPECT_EQ(seen[0].code, static_cast<UINT>(LVN_BEGINLABELEDITA));
        EXPECT_EQ(seen[0].item, 1);
        EXPECT_EQ(seen[0].text, "beta");
        if (c.notices > 1) {
            EXPECT_EQ(seen[1].code, static_cast<UINT>(LVN_ENDLABELEDITA));
            EXPECT_EQ(seen[1].item, 1);
            EXPECT_EQ(seen[1].noText, !c.endHasText);
            if (c.endHasText) {
                EXPECT_EQ(seen[1].text, "delta");
            }
        }
        EXPECT_EQ(TextOf(list, 1), c.after);
    }
}

TEST_F(LabelEditTest, SlowSecondClickOnTheLabelStartsEditing) {
    struct Case {
        const char* name;
        int item;
        bool doubleClick;
        DWORD style;
        bool edits;
    } cases[] = {
        {"second click on the focused item", 1, false, LVS_EDITLABELS, true},
        {"double click instead", 1, true, LVS_EDITLABELS, false},
        {"first click on another item", 2, false, LVS_EDITLABELS, false},
        {"labels not editable", 1, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD style = static_cast<DWORD>(GetWindowLongA(list, GWL_STYLE));
        // Changes the one style bit and keeps the others, so the list stays in report view.
        SetWindowLongA(list, GWL_STYLE, static_cast<LONG>((style & ~static_cast<DWORD>(LVS_EDITLABELS)) | c.style));
        SetFocus(list);
        // Makes item 1 focused and selected for this row. If it was so already, this click may
        // itself start an edit, hence the wait and the Escape before the notices are cleared.
        ClickLabel(1);
        WaitPastDoubleClick();
        if (HWND e = Edit()) SendMessageA(e, WM_KEYDOWN, VK_ESCAPE, 0);
        Sink().notices.clear();
        ClickLabel(c.item);
        // The single click before this arms the timer and the double click must disarm it, so no
        // edit appears after the wait.
        if (c.doubleClick) ClickLabel(c.item, WM_LBUTTONDBLCLK);
        EXPECT_EQ(Edit(), nullptr);  // never at once: a double click may follow
        WaitPastDoubleClick();
        EXPECT_EQ(Edit() != nullptr, c.edits);
        // The edit is still open here, so a successful row has its begin notice but no end notice
        // yet.
        EXPECT_EQ(EditNotices().size(), c.edits ? 1u : 0u);
        if (HWND e = Edit()) SendMessageA(e, WM_KEYDOWN, VK_ESCAPE, 0);
    }
}

TEST_F(LabelEditTest, DeletingTheItemCancelsTheEdit) {
    // Item 0 is not the focused item, as SetUp clicked item 1; the message edits whichever item it
    // names.
    HWND edit = reinterpret_cast<HWND>(SendMessageA(list, LVM_EDITLABELA, 0, 0));
    ASSERT_NE(edit, nullptr);
    SendMessageA(list, LVM_DELETEITEM, 0, 0);
    EXPECT_FALSE(IsWindow(edit));
    std::vector<LvNotice> seen = EditNotices();
    ASSERT_EQ(seen.size(), 2u);
    // An end notice without text tells the parent that the edit was cancelled.
    EXPECT_TRUE(seen[1].noText);
    EXPECT_EQ(SendMessageA(list, LVM_EDITLABELA, 7, 0), 0);  // no such item
}

}  // namespace
