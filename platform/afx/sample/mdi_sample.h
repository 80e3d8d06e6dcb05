// A small multiple-document application written with the class library:
// a frame with a docked tool bar and a status bar, sheets as children, a
// modal dialog, and commands answered by the sheet, the frame or the
// application.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afx.h"

namespace sample {

class SheetView : public CWnd {
    DECLARE_DYNCREATE(SheetView)
};

class Sheet : public CMDIChildWnd {
public:
    void OnSum() { ++sums; }
    void OnUpdateSum(CCmdUI* ui) { ui->SetCheck(sums > 0 ? 1 : 0); }
    void OnCopy() { ++copies; }
    void OnUpdateCopy(CCmdUI* ui) { ui->Enable(sums > 0); }
    // Asks for a new name in a modal dialog.
    void OnName();
    int sums = 0;
    int copies = 0;
    DECLARE_MESSAGE_MAP()
};

class SampleFrame : public CMDIFrameWnd {
public:
    int OnCreate(LPCREATESTRUCT cs);
    CToolBar toolBar;
    HWND statusBar = nullptr;
    DECLARE_MESSAGE_MAP()
};

class SampleApp : public CWinApp {
public:
    // `resourceFolder`: where the AFXTEST bundle is.
    explicit SampleApp(std::string resourceFolder);
    BOOL InitInstance() override;
    int ExitInstance() override;
    Sheet* NewSheet(const char* title);
    void OnFileNew();
    void OnAppExit();
    SampleFrame* Frame() const { return static_cast<SampleFrame*>(m_pMainWnd); }

    std::vector<std::string> log;  // what answered, in order
    int sheetsMade = 0;

private:
    std::string m_resourceFolder;
    HMODULE m_bundle = nullptr;
    DECLARE_MESSAGE_MAP()
};

}  // namespace sample
