// Control wrappers over real controls, and a notification reflected to a
// combo box's own class.
#include <string>

#include "afx_test_support.h"
#include "platform/afx/afxctl.h"

namespace {
constexpr UINT kCombo = 20;

// A combo box that answers its own selection changes, as derived controls do.
class PickCombo : public CComboBox {
public:
    void OnSelChange() { ++changes; }
    int changes = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PickCombo, CComboBox)
    ON_CONTROL_REFLECT(CBN_SELCHANGE, OnSelChange)
END_MESSAGE_MAP()

TEST_F(HeadlessTest, ComboBoxWrapperDrivesTheControl) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    PickCombo combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(5, 5, 150, 120), &parent, kCombo));
    EXPECT_EQ(CWnd::FromHandlePermanent(combo.m_hWnd), &combo);  // foreign class, subclassed
    combo.AddString("pear");
    combo.AddString("apple");
    const int fig = combo.AddString("fig");
    combo.SetItemData(fig, 77);
    EXPECT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.FindStringExact(-1, "apple"), 0);  // sorted
    EXPECT_EQ(combo.SelectString(-1, "fi"), fig);
    EXPECT_EQ(combo.GetCurSel(), fig);
    EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), 77u);
    CString text;
    combo.GetLBText(2, text);
    EXPECT_STREQ(text, "pear");
    combo.GetLBText(9, text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(combo.FindString(-1, "zzz"), CB_ERR);
    parent.SendMessage(WM_COMMAND, MAKELONG(kCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo.m_hWnd));
    EXPECT_EQ(combo.changes, 1);
    parent.DestroyWindow();
    EXPECT_EQ(combo.m_hWnd, nullptr);
}
}  // namespace
