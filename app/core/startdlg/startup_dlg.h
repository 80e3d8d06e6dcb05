// The start-up dialog: the recent documents with their previews and the
// ways to begin a new document, on the kit's start-up panel frame. What
// it decides ends in a command to the main frame; the dialog opens no
// document itself.
#pragma once

#include <atomic>
#include <mutex>

#include "startup_dialog.h"

namespace startdlg {

class StartupTemplatePanel;

inline constexpr UINT kCmdNewFromCatalogue = 1034;
inline constexpr UINT kCmdOpenDocument = 1002;
inline constexpr UINT kCmdContextHelp = 2007;
inline constexpr UINT kFirstRecentCommand = 1050;
// A recent file's preference id is its command less this.
inline constexpr int kRecentPreferenceOffset = 603;

class StartupDlg : public AStartupDlg {
public:
    // `reduced`: only the template panel, for command 1001.
    StartupDlg(CWnd* parent, bool reduced);
    ~StartupDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void UpdateState() override;

    // Runs a main-frame command from the dialog (Open, SQL): the dialog
    // hides while it runs and ends when a document window exists then.
    void SendCommand(UINT command);
    // Lets every preview thread finish (each checks the stop flag before
    // storing its bitmap) and closes their handles.
    void StopPreviews();
    bool TemplateCurrent() const;

    StartupTemplatePanel* m_pTemplatePanel = nullptr;
    bool m_bReduced = false;
    // Guards the preview slots the threads write.
    std::mutex m_previewLock;
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bTemplateShown{false};
    std::atomic<bool> m_bPreviewReady{false};
    HBRUSH m_hYellow = nullptr, m_hGrey = nullptr, m_hBlack = nullptr, m_hNavy = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SetHeadlines();
    void MakeFonts();
    void LayOut();
    void UpdateCurrentPanel();
    // Hides the dialog by shrinking it around its centre.
    void HideForCommand();
    // Ends the dialog when a document window exists, else shows it again.
    void EndOrRestore();
    RECT m_shownRect{};
};

// The one open start-up dialog, or null.
StartupDlg* TheStartupDialog();

// Command 1550: the whole dialog, unless preference 581 says no, one is
// open already or a document window exists. 0 when it was not shown,
// else how it ended: 1 a document window exists, IDCANCEL cancelled.
int AppShowStartupDialog(HWND owner);
// Command 1001: the dialog reduced to its template panel.
int StartupNewDlgShow(HWND owner);

// Whether a document child window exists.
bool MdiChildExists();

// Fills the kit's start-up hooks and puts the two commands behind the
// dispatcher's services.
void InstallStartupDialog();

}  // namespace startdlg
