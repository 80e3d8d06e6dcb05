// WM_NOTIFY through message maps (by id, by range, reflected to the
// control) and the list-view wrapper on a real list view.
#include <string>
#include <vector>

#include "afx_test_support.h"
#include "platform/afx/afxcmn.h"

namespace {
// Sends WM_NOTIFY messages to a host frame and checks who answers, then drives the list wrapper
// against a live control. A notification goes first to the control that sent it, by reflection,
// and reaches the host's map only if the control declines or has no entry. Handlers log to g_seen
// and write distinct results, so the value returned to the sender shows whose answer counted.
std::vector<std::string> g_seen;
constexpr UINT IDC_LIST = 300;
constexpr UINT IDC_FIRST = 400;
// Notification codes are negative numbers kept in a UINT, so the subtraction wraps on purpose: 0 -
// 777 becomes 4294966519.
constexpr UINT NM_TEST = 0U - 777U;

// A list that takes its own clicks when told to, and lets them through otherwise.
class ReflectingList : public CListCtrl {
public:
    // Writes its result even when it then declines; in that case OnListClick overwrites the 7 with
    // 3.
    BOOL OnClickReflect(NMHDR* header, LRESULT* result) {
        g_seen.push_back("reflect " + std::to_string(header->idFrom));
        *result = 7;
        return keep;
    }
    // Has no return value with which to decline, so the parent never gets this code.
    void OnTestReflect(NMHDR*, LRESULT* result) {
        g_seen.push_back("reflect test");
        *result = 9;
    }
    BOOL keep = TRUE;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ReflectingList, CListCtrl)
    ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClickReflect)
    ON_NOTIFY_REFLECT(NM_TEST, OnTestReflect)
END_MESSAGE_MAP()

class Host : public CFrameWnd {
public:
    void OnListClick(NMHDR* header, LRESULT* result) {
        g_seen.push_back("parent click " + std::to_string(header->idFrom));
        *result = 3;
    }
    void OnRangeDblClick(UINT id, NMHDR*, LRESULT*) { g_seen.push_back("range " + std::to_string(id)); }
    // Logs before it decides, so a refused id such as 401 still shows up in g_seen.
    BOOL OnRangeRClick(UINT id, NMHDR*, LRESULT*) {
        g_seen.push_back("ex " + std::to_string(id));
        return id != IDC_FIRST + 1;  // refused: nobody else answers
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Host, CFrameWnd)
    ON_NOTIFY(NM_CLICK, IDC_LIST, OnListClick)
    ON_NOTIFY_RANGE(NM_DBLCLK, IDC_FIRST, IDC_FIRST + 9, OnRangeDblClick)
    ON_NOTIFY_EX_RANGE(NM_RCLICK, IDC_FIRST, IDC_FIRST + 9, OnRangeRClick)
END_MESSAGE_MAP()

class NotifyTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        host = new Host;
        ASSERT_TRUE(host->Create(nullptr, "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), host, IDC_LIST));
        g_seen.clear();
    }
    void TearDown() override {
        if (host->m_hWnd) host->DestroyWindow();
        HeadlessTest::TearDown();
    }
    LRESULT Notify(HWND from, UINT_PTR id, UINT code) {
        // A local header is enough, because SendMessage returns only after the handlers have
        // finished with it.
        NMHDR header{from, id, code};
        return host->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    }
    Host* host = nullptr;
    ReflectingList list;
};

TEST_F(NotifyTest, ReflectedFirstThenTheParentsMap) {
    EXPECT_EQ(Notify(list.m_hWnd, IDC_LIST, NM_CLICK), 7);
    EXPECT_EQ(g_seen, std::vector<std::string>{"reflect 300"});

    // The _EX reflection says no: the parent answers too.
    g_seen.clear();
    list.keep = FALSE;
    EXPECT_EQ(Notify(list.m_hWnd, IDC_LIST, NM_CLICK), 3);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"reflect 300", "parent click 300"}));

    g_seen.clear();
    EXPECT_EQ(Notify(list.m_hWnd, IDC_LIST, NM_TEST), 9);
    EXPECT_EQ(g_seen, std::vector<std::string>{"reflect test"});
}

TEST_F(NotifyTest, RangesPassTheSendersId) {
    // With no sending window there is nothing to reflect to, so these go straight to the host's
    // map. Its ranges include both ends, 400 to 409, which leaves 410 out.
    Notify(nullptr, IDC_FIRST + 4, NM_DBLCLK);
    Notify(nullptr, IDC_FIRST + 10, NM_DBLCLK);  // outside the range
    Notify(nullptr, IDC_FIRST + 2, NM_RCLICK);
    Notify(nullptr, IDC_FIRST + 1, NM_RCLICK);
    Notify(nullptr, IDC_LIST, NM_DBLCLK);  // no entry for this pair
    EXPECT_EQ(g_seen, (std::vector<std::string>{"range 404", "ex 402", "ex 401"}));
}

// The third argument is the value given to SortItems. With -1, comparing 10 to 30 gives -1 * -1 =
// 1, which puts 10 after 30.
int CALLBACK ByDataDescending(LPARAM a, LPARAM b, LPARAM sign) {
    return static_cast<int>(sign) * (a < b ? -1 : a > b ? 1 : 0);
}

TEST_F(NotifyTest, ListItemsColumnsStateAndSorting) {
    EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list.InsertColumn(1, "Size", LVCFMT_LEFT, 60, 1), 1);
    EXPECT_EQ(list.GetColumnWidth(0), 120);
    const char* names[] = {"beta", "alpha", "gamma"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(list.InsertItem(i, names[i]), i);
        // Gives beta 10, alpha 20 and gamma 30, the keys for the later sort.
        list.SetItemData(i, static_cast<DWORD_PTR>(10 * (i + 1)));
        list.SetItemText(i, 1, std::to_string(i).c_str());
    }
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(1, 0), CString("alpha"));
    EXPECT_EQ(list.GetItemText(2, 1), CString("2"));
    EXPECT_EQ(list.GetItemData(2), 30u);

    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(list.GetSelectedCount(), 2u);
    // The search begins after the given index, so -1 includes item 0, and passing the last hit
    // steps to the next one.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    EXPECT_EQ(list.GetNextItem(0, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), -1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);

    // Sorted by item data, largest first: the texts follow their items.
    ASSERT_TRUE(list.SortItems(ByDataDescending, static_cast<DWORD_PTR>(-1)));
    EXPECT_EQ(list.GetItemText(0, 0), CString("gamma"));
    EXPECT_EQ(list.GetItemText(2, 0), CString("beta"));
    // Gamma was selected at index 2 and is now at 0, so the selection moved with the item.
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));

    LVFINDINFOA find{LVFI_STRING, "alpha", 0, {0, 0}, 0};
    EXPECT_EQ(list.FindItem(&find), 1);
    EXPECT_TRUE(list.DeleteItem(1));
    EXPECT_EQ(list.FindItem(&find), -1);
    // Index -1 applies the change to every item, here clearing the whole selection.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 0u);

    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, 0, 2, 2));
    list.SetImageList(&images, LVSIL_SMALL);
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), images.GetSafeHandle());
    // Detached before images goes out of scope, so the control does not keep a handle to a
    // destroyed image list.
    list.SetImageList(nullptr, LVSIL_SMALL);
}
}  // namespace
