// The main frame's tool bar: a bitmap tool bar whose buttons, labels and
// control slots come from a layout resource chosen by the view mode, which
// docks at any side or floats, remembers its place between sessions and
// offers a docking menu on the right button.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bubble_help.h"
#include "find_combo.h"
#include "old_tool_bar.h"

namespace app {

// One entry of a layout resource (RCDATA, 8 bytes each; command -1 ends).
struct ToolBarResourceEntry {
    int16_t command;
    uint16_t kind;      // 0 button, 1 separator, 4 control slot
    uint16_t hasImage;  // the button takes the next picture of the strip
    uint16_t label;     // string id of the label, 0 none
};
inline constexpr uint16_t kEntryButton = 0, kEntrySeparator = 1, kEntryControl = 4;

// The entries of layout `id` of the language bundle (ASmartButtBarRes),
// without the end entry. False when the resource is missing or has no end
// entry within its size (then `entries` is left empty).
bool ReadToolBarLayout(UINT id, std::vector<ToolBarResourceEntry>& entries);

// The layout and strip for a view mode word: find request (0x4) with 0x10,
// find request, design (0x8), anything else.
UINT ToolBarLayoutForMode(uint32_t viewMode);
UINT ToolBarBitmapForMode(uint32_t viewMode);

// The string naming the bar combo boxes' font face.
inline constexpr UINT kStrFontFace = 8200;

// Docking commands of the bar and its menu.
inline constexpr UINT kCmdBarToggleVisible = 1042;
inline constexpr UINT kCmdBarDockLeft = 1043;
inline constexpr UINT kCmdBarDockRight = 1044;
inline constexpr UINT kCmdBarDockTop = 1045;
inline constexpr UINT kCmdBarDockBottom = 1046;
inline constexpr UINT kCmdBarFloat = 1047;

// Where the start animation of a view mode begins.
struct ModeAnimation {
    int mode;  // 0 browse, 1 design, 2 preview, 3 find, 4 show all
    RECT rect;
    HWND bar;
};

class ASmartButtBar : public COldToolBar {
    DECLARE_DYNAMIC(ASmartButtBar)
public:
    ASmartButtBar();
    ~ASmartButtBar() override;

    // The bar without the system's tip control: its tips are the program's
    // own (the tip tracker).
    BOOL Create(CWnd* parent, DWORD style, UINT id);
    // Posts the docking command the saved preferences ask for.
    void RestorePosition();
    void SavePosition();
    // Loads layout `id` over the strip just loaded with LoadBitmap; nothing
    // happens when it is the current layout. 0 on failure (the bar is then
    // unchanged).
    BOOL LoadLayout(int id);
    BOOL ReloadLayout(int id);
    int CurrentLayout() const { return m_nCurrentLayout; }
    // The strip and layout of a view mode word; the current layout stays
    // when it is already the mode's, and without the strip the layout is
    // skipped.
    void SelectForMode(uint32_t viewMode);
    // The bar shown or hidden; only with a current document. The choice is
    // kept for the next session.
    void ToggleVisible();
    // The bar shown or hidden, the frame laid out again; nothing is kept.
    void SetShown(bool shown);
    // 0 with the mode's button rectangle in `record`, 4 when the bar has
    // no button for the mode.
    int GetModeButtonRect(ModeAnimation* record) const;
    CPoint FloatPoint() const { return m_ptFloat; }

    // The find combo of the layout's control slot (null before a layout
    // with one), refilled when the document's finds change.
    ToolBarFindCombo* FindCombo() const { return m_pFindCombo.get(); }
    void RefillFindCombo();
    // The bar's bubble binding, made and registered on the first bubble.
    BubbleHelpBinding* Bubble() const { return m_pBubble.get(); }
    BubbleHelpBinding& EnsureBubble();
    // Where the bar's commands and prompts go.
    CWnd* CommandOwner() const { return Owner(); }
    // Every message goes to the tip tracker first while the bar has tool
    // tips or fly-by help.
    BOOL PreTranslateMessage(MSG* msg) override;

    // Control slots are never hit.
    int HitTest(CPoint point) const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnLButtonDown(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    // A held button or a drag as the bitmap bar; the fly-by prompt is the
    // tip tracker's.
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnSysColorChangeMessage(WPARAM, LPARAM);
    LRESULT OnCloseMessage(WPARAM, LPARAM);
    LRESULT OnSizeMessage(WPARAM, LPARAM);
    void OnTimer(UINT_PTR id);
    // The view mode the bar's layout follows (the frame sets it).
    uint32_t m_viewMode = 0;

protected:
    // A control slot is its width along a horizontal bar and a button
    // high along a vertical one.
    int EntryLength(int index, bool horz) const override;
    UINT PromptFor(UINT id) const override;
    // Posted, 4435 as 4401; after 4445 the owner gets 3408 at once.
    void SendButtonCommand(CWnd* owner, UINT id) override;
    BOOL BuildLayout(int id, bool reload);
    void Dock(UINT dockBar, int orientation);
    void PlaceControls();
    // The combo of a control slot: the bar's child of that id, else a new
    // one; false when it cannot be made.
    bool PlaceFindCombo(UINT id, const CRect& slot, int dropHeight, int imageHeight, bool reload);
    LRESULT ComboMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

    CPoint m_ptFloat{0, 0};
    int m_nOrientation = 0;
    HFONT m_hLabelFont = nullptr;
    HFONT m_hComboFont = nullptr;
    std::unique_ptr<BubbleHelpBinding> m_pBubble;
    std::unique_ptr<ToolBarFindCombo> m_pFindCombo;
    int m_nCurrentLayout = 0;
    std::vector<int> m_controlSlots;  // indexes of control-slot entries
    DECLARE_MESSAGE_MAP()
};

}  // namespace app
