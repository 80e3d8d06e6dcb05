// A form shown in a dialog: a view pane (control 666) over a copy of the
// calling view, with a tab box across the top when the form has more than
// one page.
#pragma once

#include <cstdint>
#include <string>

#include "dialog_classes.h"
#include "model/view_records.h"
#include "platform/win_types.h"

namespace views {

inline constexpr int kFormDialogTabsId = 100;
inline constexpr DWORD kFormDialogTabStyle = 0x50000851;
// A form's area in a dialog is at least this large (pixels).
inline constexpr int kFormDialogMinWidth = 50;
inline constexpr int kFormDialogMinHeight = 25;

// The area (pixels at `dpi`, zoom 100 %) a form needs in a dialog: the
// union over its pages of the objects' rectangles widened by the page's
// right and bottom margins and of the body's child panels widened by 4480
// layout units. The layout's page shown stays.
SIZE FormDialogArea(LayoutRecord* layout, int dpi);

// A tab's label: the page's name, else "Page n".
std::string FormDialogTabLabel(const LayoutRecord* layout, uint16_t page);

class AFormDlg : public ASuperDialog {
public:
    // The view shown is a copy of `callerView` (an instance handle), showing
    // `layout` when given, else the caller's layout.
    AFormDlg(HGLOBAL callerView, CWnd* parent, HGLOBAL layout = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND Pane() const { return pane_; }
    HWND Tabs() const { return tabs_; }
    HGLOBAL View() const { return view_; }

private:
    void Close(int result);
    HGLOBAL caller_;
    HGLOBAL layout_;
    HGLOBAL view_ = nullptr;
    HWND pane_ = nullptr;
    HWND tabs_ = nullptr;
};

// Shows the calling view's form (or `layout`) modally in a dialog; the
// dialog's end code.
INT_PTR FormRunInDialog(HGLOBAL callerView, CWnd* parent, HGLOBAL layout = nullptr);

// Lets the core run views that open as dialogs through AFormDlg.
void InstallFormDialog();

}  // namespace views
