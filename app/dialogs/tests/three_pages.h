// The tests' super dialog: a tab box over three pages, switched by the
// tab box's selection; the second page starts disabled in the tests that
// ask for it.
#pragma once

#include <memory>
#include <vector>

#include "dialog_classes.h"
#include "dlgkit_ids.h"
#include "tab_box.h"

// A page that notes the buttons clicked on it.
class RecordingPage : public ASubDialog {
public:
    RecordingPage(UINT id, CWnd* parent, std::vector<int>* clicked) : ASubDialog(id, parent), clicked_(clicked) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == BN_CLICKED && lParam) clicked_->push_back(LOWORD(wParam));
        return ASubDialog::OnCommand(wParam, lParam);
    }

private:
    std::vector<int>* clicked_;
};

class ThreePages : public ASuperDialog {
public:
    explicit ThreePages(CWnd* parent = nullptr, UINT templateId = IDD_SUPER) : ASuperDialog(templateId, parent) {}

    // Pages and tabs first, so that the frame is placed under a measured
    // tab row; then the pages go inside the frame.
    BOOL OnInitDialog() override {
        HWND tabs = ::GetDlgItem(m_hWnd, IDC_TABS);
        const char* names[] = {"General", "Style", "Extras"};
        const UINT ids[] = {IDD_PAGE_ONE, IDD_PAGE_TWO, IDD_PAGE_THREE};
        for (int i = 0; i < 3; ++i) {
            auto page = std::make_unique<RecordingPage>(ids[i], this, &clicked);
            if (!page->Create(ids[i], this)) continue;
            if (tabs) ::SendMessageA(tabs, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i]));
            pages.push_back(std::move(page));
        }
        if (tabs) ::SendMessageA(tabs, LB_SETCURSEL, 0, 0);
        const BOOL result = ASuperDialog::OnInitDialog();
        if (HWND frame = ::GetDlgItem(m_hWnd, IDC_PAGEFRAME)) {
            RECT place{};
            ::GetWindowRect(frame, &place);
            ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
            for (auto& page : pages) ::MoveWindow(page->m_hWnd, place.left + 2, place.top + 2, 240, 100, FALSE);
        }
        Show(0);
        return result;
    }

    void Show(int index) {
        for (size_t i = 0; i < pages.size(); ++i)
            if (static_cast<int>(i) != index) pages[i]->ShowWindow(SW_HIDE);
        if (index >= 0 && index < static_cast<int>(pages.size())) pages[static_cast<size_t>(index)]->ShowWindow(SW_SHOW);
        shown = index;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == IDC_TABS && HIWORD(wParam) == TBXN_SELCHANGE) {
            Show(static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_TABS, LB_GETCURSEL, 0, 0)));
            return TRUE;
        }
        if (HIWORD(wParam) == BN_CLICKED && lParam) clicked.push_back(LOWORD(wParam));
        return ASuperDialog::OnCommand(wParam, lParam);
    }

    std::vector<std::unique_ptr<ASubDialog>> pages;
    std::vector<int> clicked;
    int shown = -1;
};
