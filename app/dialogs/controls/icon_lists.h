// Single-column list views of the program: AListCtrl with selection
// helpers and a refined hit test for owner-drawn rows; ACheckList, whose
// items carry a check box that a click anywhere on the item toggles;
// AIconCtrl, whose items carry an icon the user changes through an
// owner-drawn icon menu (AIconMenu) or a companion combo (AIconBuddyCombo).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "list_controls.h"
#include "platform/afx/afxcmn.h"
#include "platform/afx/afxmenu.h"

class AListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(AListCtrl)
public:
    // One column as wide as the client area.
    virtual void InitColumns();
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    // Subclasses the dialog item `id` of `parent` and sets up its columns;
    // false when there is no such item.
    BOOL AttachItem(UINT id, CWnd* parent);

    void ClearSelection();
    void SelectItem(int index);
    void FocusItem(int index);
    // Deletes every selected item; -1.
    int DeleteSelected();
    std::vector<int> GetSelectedIndices() const;
    // Inserted at the end; the index.
    int AppendItem(LPCSTR text, int image, LPARAM data);
    BOOL SetItemImage(int index, int image);
    int GetRawItemImage(int index) const;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The list view's own answer to LVM_HITTEST, refined for owner-drawn
    // report rows: icon, state icon or label by the x position.
    LRESULT RefineHitTest(LRESULT item, LVHITTESTINFO* info);
};

class ACheckList : public AListCtrl {
    DECLARE_DYNAMIC(ACheckList)
public:
    // The column and the check images (bitmap 27097).
    void InitColumns() override;
    int AppendItem(LPCSTR text, BOOL checked, LPARAM data);
    BOOL IsChecked(int index) const;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class AIconMenu : public CMenu {
    DECLARE_DYNCREATE(AIconMenu)
public:
    ~AIconMenu() override;
    // Rebuilds the pop-up from `items` (a menu whose items are the icons'
    // names, ids from 1), drawing image (base + id - 1) of a copy of
    // `images` beside each.
    void Fill(HIMAGELIST images, HMENU items, int imageBase);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    virtual void DrawItem(DRAWITEMSTRUCT* item);

    std::vector<std::string> m_texts;  // index = item id - 1
    HIMAGELIST m_hImages = nullptr;
    int m_nWidestText = 0;
    int m_nImageBase = 0;
};

class AIconBuddyCombo;

class AIconCtrl : public AListCtrl {
    DECLARE_DYNAMIC(AIconCtrl)
public:
    ~AIconCtrl() override;

    void SetBuddy(AIconBuddyCombo* combo) { m_pBuddy = combo; }
    void SetTypedIcons(BOOL typed) { m_bTypedIcons = typed ? 1 : 0; }
    // The item's image, less its field type's first icon when typed.
    int GetItemImage(int index) const;
    LPARAM GetItemData(int index) const;
    BOOL SetItemData(int index, LPARAM value);
    int GetNextSelected(int after) const;
    int GetBuddySelection() const;
    // The image of the last selected item (typed: less the type's first
    // icon); -1 when nothing is selected.
    int GetSelectedImage() const;
    // Makes and fills the icon menu, fills the buddy with the same texts
    // and images, and gives the list a copy of the images.
    void SetIconMenu(HIMAGELIST images, HMENU items, int imageBase);
    // The icons and menu of a field's type (bitmap 27098, menus 26451-26455).
    void ShowTypeIcons(uint32_t fieldId);
    // Every selected item takes icon `command` (1 to 15) of the menu.
    void OnIconChosen(UINT command);

    // The field type of a field id; the document's answer once installed
    // (0xFFFF: no such field).
    static uint32_t (*s_fieldType)(uint32_t fieldId);
    // The icon menu's state of an item (MF_CHECKED ...); 0 without a menu.
    UINT GetMenuState(UINT id) const;
    static int TypeOffset(uint32_t fieldType);

    AIconBuddyCombo* m_pBuddy = nullptr;
    AIconMenu* m_pIconMenu = nullptr;
    void* m_pReserved = nullptr;
    int32_t m_bTypedIcons = 0;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Shows the icon menu at a client point with the selection's icon checked.
    void TrackIconMenu(POINT client);
    void FitColumnTo(int index);
};

class AIconBuddyCombo : public AComboBox {
    DECLARE_DYNAMIC(AIconBuddyCombo)
public:
    ~AIconBuddyCombo() override;
    // The names (empty ones left out), each with item data index + 1, then
    // the entry of the icon control's selection.
    void Fill(const std::vector<std::string>& texts, HIMAGELIST images);
    // Selects the entry of the icon control's selection: its icon + 1, -1
    // when the selected items differ, 0 when nothing is selected.
    void SelectFromIcons();

    AIconCtrl* m_pIconCtrl = nullptr;
    std::vector<std::string> m_strings;
    HIMAGELIST m_hImages = nullptr;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
