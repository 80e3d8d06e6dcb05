// The tool bar's combo box of the document's named finds: choosing one
// runs it on the current view, the first entry shows all records, and a
// name typed in the box (Enter, or leaving the box) names the view's
// current find.
//
// The code that keeps the document's finds fills the box: it installs a
// FindComboSource, and calls ToolBarRefillFindCombo whenever the finds or
// the current view change.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxctl.h"
#include "platform/win_types.h"

namespace app {

class ASmartButtBar;

inline constexpr UINT kFindComboId = 2013;
inline constexpr int kFindUnnamed = 0xFFFF;

// What the box lists, as the finds code sees the current view.
struct FindComboFill {
    struct Find {
        std::string name;
        bool inUse = true;  // its reference count is not 0
    };
    bool hasView = false;      // a current document and view
    bool hasFindList = false;  // the view has a find list
    std::vector<Find> finds;   // the document's finds in list order
    // The view's current find: 0 all records, kFindUnnamed its unnamed
    // find, -1 none.
    int currentFind = 0;
    std::string currentName;         // the current find's name
    bool currentHasContent = false;  // it has conditions or a sort
};

class FindComboSource {
public:
    virtual ~FindComboSource() = default;
    virtual FindComboFill Gather() = 0;
    // Names the view's current find (the finds' store-named operation from
    // the view); its index, 0 when refused.
    virtual int StoreCurrentFind(const char* name) = 0;
};
// Null removes it; the box then keeps what it was last filled with and
// refuses typed names.
void SetFindComboSource(FindComboSource* source);
FindComboSource* GetFindComboSource();

// The main frame's tool bar, whose box the two calls below fill.
void SetMainToolBar(ASmartButtBar* bar);
ASmartButtBar* MainToolBar();
// The main tool bar's window, null without one.
HWND MainToolBarWindow();
// Shows or hides the main tool bar without touching the user's saved choice;
// the icon bars' states (the Button Bar check among them) follow at the next
// idle turn.
void ShowMainToolBar(bool shown);
// Refills the main tool bar's box from the source; with `fill`, from it.
void ToolBarRefillFindCombo();
void ToolBarFillFindCombo(const FindComboFill& fill);

class ToolBarFindCombo : public CComboBox {
public:
    // Owner-drawn, editable drop-down of id 2013 in the bar's control slot.
    BOOL Create(CWnd* bar, const RECT& rect, UINT id);
    void Refill();
    void Refill(const FindComboFill& fill);
    const std::string& KeptText() const { return kept_; }

    // Key-downs: refused with a beep when the view has nothing to name;
    // Enter names the current find with the typed text.
    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(const DRAWITEMSTRUCT* item);
    void MeasureItem(MEASUREITEMSTRUCT* item);
    // The bar hands on the box's notifications.
    void OnSelChange();
    void OnKillFocus();

    // The process-wide edit flags, cleared when a bar is made.
    static void ResetEditFlags();
    static bool Editing();

private:
    FindComboFill Current() const;
    void SelectKept();
    std::string EntryText(int index) const;

    std::string kept_;
    FindComboFill last_;
};

// String ids of the box's fixed texts.
inline constexpr int kStrAllRecords = 9686;
inline constexpr int kStrCurrentFind = 9687;
inline constexpr int kMsgFindFoundNothing = 33021;

}  // namespace app
