// The dialog kit's pieces of the start-up dialog: the dialog class on the
// panel frame (template 32747), its answer to the shared dialog library's
// control queries, and the recent-files page (template 32745). What the
// dialog does with a selection, the preview worker and its painting belong
// to the application core, which fills the hooks below; until then they
// do nothing.
#pragma once

#include <cstdint>

#include "VLMRES_ids.h"
#include "panel_frame.h"

class AStartupDlg;
class AStartupRecentPage;

constexpr int kStartupPreviewSlots = 10;

// The start-up dialog's handlers the application core provides.
struct StartupDialogHooks {
    // The list's selection changed (also once at initialisation): enable
    // OK while an entry is selected, prepare its preview.
    void (*onSelChange)(AStartupRecentPage* page) = nullptr;
    // Paints the selected entry's preview into control 100.
    void (*onPaint)(AStartupRecentPage* page) = nullptr;
    // WM_CTLCOLORSTATIC of the page; null for the default colours.
    HBRUSH (*onCtlColor)(AStartupRecentPage* page, HDC dc, HWND control) = nullptr;
    // The page's colour procedure, chained before its dialog procedure.
    DLGPROC ctlColorProc = nullptr;
    // A main-frame command run from the dialog (1002 new, 2010 SQL).
    void (*runFrameCommand)(AStartupDlg* dialog, UINT command) = nullptr;
    // The page's destructor body: previews, workers, brush.
    void (*destroyPage)(AStartupRecentPage* page) = nullptr;
};
StartupDialogHooks& StartupHooks();

// The registered messages of the shared dialog library's control queries.
UINT DlgLibSetFontMessage();
UINT DlgLibSubclassMessage();

class AStartupDlg : public ASqlAssPanelFrame {
public:
    explicit AStartupDlg(CWnd* parent, UINT templateId = IDD_STARTUP);

    // "QRNDLG_SETFONT" / "QRNDLG_SUBCLASSWND": clears the flag for the
    // headline (85), the sub-headline (86) and the caption (501); the flag.
    LRESULT OnDlgLibControl(HWND control, int32_t* flag);
    void RunFrameCommand(UINT command);

    ASqlAssPanel* m_pFirstPage = nullptr;
    AStartupRecentPage* m_pRecentPage = nullptr;
    HBRUSH m_hStaticBrush = nullptr;
    CWnd* m_pOkButton = nullptr;
    CWnd* m_pCancelButton = nullptr;
    uint32_t m_nCoreWord = 0;
    CWnd* m_pHelpButton = nullptr;
    void* m_pRecord = nullptr;
    std::vector<CObject*> m_objects;
    int32_t m_nObjects = 0;
    CWnd* m_pText85 = nullptr;
    CWnd* m_pText86 = nullptr;
    CWnd* m_pControl108 = nullptr;
    CWnd* m_pText87 = nullptr;
    CWnd* m_pCaption501 = nullptr;
    char* m_pPathBuffer = nullptr;
    HFONT m_hBoldFont = nullptr;
    HFONT m_hRegularFont = nullptr;
    // While nonzero every size change of the dialog is refused.
    int32_t m_bKeepSize = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Constructs a start-up dialog in memory the caller allocated.
AStartupDlg* StartupDlgConstruct(void* object, CWnd* parent);

class AStartupRecentPage : public ASqlAssPanel {
public:
    explicit AStartupRecentPage(AStartupDlg* dialog, UINT templateId = IDD_STARTUP_RECENT);
    ~AStartupRecentPage() override;

    BOOL OnInitDialog() override;
    // Clears the flag for the preview area (100); the flag.
    LRESULT OnDlgLibControl(HWND control, int32_t* flag);
    void OnSelChange();

    HBRUSH m_hStaticBrush = nullptr;
    HANDLE m_hThreads[kStartupPreviewSlots] = {};
    void* m_pRequests[kStartupPreviewSlots] = {};
    CWnd* m_pList = nullptr;
    CWnd* m_pPreview = nullptr;
    CWnd* m_pPreviewFrame = nullptr;
    AStartupDlg* m_pDialog = nullptr;
    int32_t m_nWidths[kStartupPreviewSlots] = {};
    int32_t m_nHeights[kStartupPreviewSlots] = {};
    HBITMAP m_hBitmaps[kStartupPreviewSlots] = {};
    uintptr_t m_nPictures[kStartupPreviewSlots] = {};

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
