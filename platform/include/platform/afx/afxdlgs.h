// The common dialogs as class-library objects: the caller fills or reads
// the public structure, DoModal runs the window system's dialog.
#pragma once

#include "platform/afx/afxdlg.h"
#include "platform/afx/afxstr.h"
#include "platform/win_commdlg.h"

class PLATFORM_API CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* parent) { m_pParentWnd = parent; }

protected:
    // The owner the dialog gets: the parent given, else the main window.
    HWND OwnerHandle() const;
};

// Open and Save As. `filter` is "Text (*.txt)|*.txt|All files|*.*||":
// pairs of description and patterns separated by '|'.
class PLATFORM_API CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    explicit CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                         CWnd* parent = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;
    // IDOK with the choice in m_ofn, else IDCANCEL (CommDlgExtendedError
    // tells a failure from the user's cancel).
    INT_PTR DoModal() override;

    // The first chosen file's full path, its name, extension and name
    // without extension.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // Walks the chosen files of a multiple selection (a single choice too):
    // the position of the first, then each full path in turn.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    OPENFILENAMEA m_ofn{};
    BOOL m_bOpenFileDialog;

protected:
    char m_szFileName[MAX_PATH * 8] = {};
    char m_szFileTitle[MAX_PATH] = {};
    CString m_strFilter;
    CString m_strDefExt;
};

class PLATFORM_API CFontDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFontDialog)
public:
    // Starts from `initial` when given; `printer` lists that device's fonts
    // (CF_PRINTERFONTS in `flags`).
    explicit CFontDialog(const LOGFONTA* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                         HDC printer = nullptr, CWnd* parent = nullptr);
    INT_PTR DoModal() override;
    void GetCurrentFont(LOGFONTA* font) const { *font = m_lf; }
    CString GetFaceName() const { return CString(m_lf.lfFaceName); }
    // The size in tenths of a point.
    int GetSize() const { return m_cf.iPointSize; }
    COLORREF GetColor() const { return m_cf.rgbColors; }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }
    BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
    BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD; }
    BOOL IsItalic() const { return m_lf.lfItalic != 0; }

    CHOOSEFONTA m_cf{};
    LOGFONTA m_lf{};
};

class PLATFORM_API CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF colour) { m_cc.rgbResult = colour; }
    // The sixteen custom colours, kept for the whole process.
    static COLORREF* GetSavedCustomColors();

    CHOOSECOLORA m_cc{};
};
