// CFileDialog, CFontDialog and CColorDialog over the common dialogs.
#include <algorithm>
#include <cstring>

#include "platform/afx/afxdlgs.h"

// Runs the system's file, font and colour dialogs from objects that hold the structure each call
// reads and fills in. A constructor prepares that structure, and DoModal adds the owner window,
// shows the dialog and turns its answer into IDOK or IDCANCEL. The file getters then parse the
// result buffer afresh at each call: GetPathName supplies GetFileName, which supplies the
// extension and the title. The structures point into their own objects, so they are valid only
// while the object lives.
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)

HWND CCommonDialog::OwnerHandle() const {
    // A parent without a window is passed over for the application's main window. DoModal asks at
    // each run, so a window created after the constructor still counts.
    if (m_pParentWnd && m_pParentWnd->m_hWnd) return m_pParentWnd->m_hWnd;
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

// --- open and save ----------------------------------------------------------

namespace {
// The window system's filter form: each '|' becomes a NUL. The CString keeps
// its length, so the NULs stay inside it.
CString FilterWithNuls(LPCSTR filter) {
    // "Text|*.txt||" keeps its 12 characters and becomes two strings followed by an extra NUL. The
    // closing "||" thus supplies the double NUL that ends the list.
    CString out(filter);
    for (int i = 0; i < out.GetLength(); ++i)
        if (out[i] == '|') out.SetAt(i, '\0');
    return out;
}

CString JoinPath(const CString& folder, LPCSTR name) {
    // Also keeps the next line from indexing before the start of an empty string.
    if (folder.IsEmpty()) return CString(name);
    const char last = folder[folder.GetLength() - 1];
    // "/d/x" and "a.txt" give "/d/x/a.txt"; the root "/" gives "/a.txt", without a doubled slash.
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}
}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent)
    : CCommonDialog(parent), m_bOpenFileDialog(openFileDialog) {
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.Flags = flags | OFN_EXPLORER;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    if (fileName) {
        // A longer name is cut to leave the last byte free. No terminator is copied, so it has to
        // come from what the buffer already holds.
        const size_t n = std::min(std::strlen(fileName), sizeof m_szFileName - 1);
        std::memcpy(m_szFileName, fileName, n);
    }
    if (defExt) {
        // The structure keeps only a pointer, so the text is copied to a member that lasts until
        // DoModal.
        m_strDefExt = defExt;
        m_ofn.lpstrDefExt = m_strDefExt;
    }
    if (filter) {
        m_strFilter = FilterWithNuls(filter);
        m_ofn.lpstrFilter = m_strFilter;
        // Filters are numbered from 1, so this picks the first pair.
        m_ofn.nFilterIndex = 1;
    }
}

INT_PTR CFileDialog::DoModal() {
    m_ofn.hwndOwner = OwnerHandle();
    const BOOL chosen = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    // FALSE covers a cancel and a failed dialog alike.
    return chosen ? IDOK : IDCANCEL;
}

POSITION CFileDialog::GetStartPosition() const {
    // The position is a pointer into the file buffer, so a later DoModal that rewrites the buffer
    // makes it stale.
    return m_ofn.lpstrFile && *m_ofn.lpstrFile ? reinterpret_cast<POSITION>(m_ofn.lpstrFile) : nullptr;
}

// A multiple selection is the folder, then each name: separated by NULs
// (Explorer style) or by spaces (the older style). A single choice is one
// full path either way.
CString CFileDialog::GetNextPathName(POSITION& pos) const {
    const char* at = reinterpret_cast<const char*>(pos);
    // Cleared first, so every early return ends the caller's walk; only the last step sets it
    // again.
    pos = nullptr;
    if (!at) return CString();
    const bool explorer = (m_ofn.Flags & OFN_EXPLORER) != 0;
    const char separator = explorer ? '\0' : ' ';
    const char* text = m_ofn.lpstrFile;
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT)) return CString(text);
    // Searching for NUL finds the terminator itself, so this can be null only in the older style.
    const char* folderEnd = std::strchr(text, separator);
    if (!folderEnd || (explorer && folderEnd[1] == '\0')) return CString(text);  // one file chosen
    const CString folder(text, static_cast<int>(folderEnd - text));
    // In "/d/x", "a.txt", "b c.txt" the folder ends at offset 4 and the first name starts at 5. It
    // ends at 10, and the byte at 11 is not NUL, so the next call starts there; that name ends at
    // 18 with a NUL after it, and the walk stops.
    if (at == text) at = folderEnd + 1;  // the start: the first name
    const char* end = explorer ? at + std::strlen(at) : std::strchr(at, ' ');
    // In the older style the last name has no space after it and runs to the end of the text.
    if (!end) end = at + std::strlen(at);
    const CString name(at, static_cast<int>(end - at));
    // The next name, unless this was the last.
    if (explorer ? end[1] != '\0' : *end == ' ' && end[1] != '\0') pos = reinterpret_cast<POSITION>(const_cast<char*>(end + 1));
    return JoinPath(folder, name);
}

CString CFileDialog::GetPathName() const {
    if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
        POSITION pos = GetStartPosition();
        // Gives the first chosen path; the position is local, so a caller's own walk is not
        // disturbed.
        return GetNextPathName(pos);
    }
    return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
    const CString path = GetPathName();
    // The later of the two separators wins. With neither, -1 + 1 keeps the whole path.
    int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    // "a.tar.gz" gives "gz" here and "a.tar" as the title; a name without a dot has no extension.
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

// --- fonts and colours ------------------------------------------------------

CFontDialog::CFontDialog(const LOGFONTA* initial, DWORD flags, HDC printer, CWnd* parent) : CCommonDialog(parent) {
    m_cf.lStructSize = sizeof m_cf;
    m_cf.Flags = flags;
    m_cf.hDC = printer;
    m_cf.lpLogFont = &m_lf;
    if (initial) {
        m_lf = *initial;
        // Without this flag the dialog would ignore the font just copied into m_lf.
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
}

INT_PTR CFontDialog::DoModal() {
    m_cf.hwndOwner = OwnerHandle();
    // Set again at each run, so the result lands in this object's m_lf even if m_cf was changed in
    // between.
    m_cf.lpLogFont = &m_lf;
    return ::ChooseFontA(&m_cf) ? IDOK : IDCANCEL;
}

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) : CCommonDialog(parent) {
    m_cc.lStructSize = sizeof m_cc;
    // Black is 0 and leaves the flag off, which still starts the dialog on black, its default.
    m_cc.Flags = flags | (initial ? CC_RGBINIT : 0);
    m_cc.rgbResult = initial;
    m_cc.lpCustColors = GetSavedCustomColors();
}

INT_PTR CColorDialog::DoModal() {
    m_cc.hwndOwner = OwnerHandle();
    return ::ChooseColorA(&m_cc) ? IDOK : IDCANCEL;
}

COLORREF* CColorDialog::GetSavedCustomColors() {
    // One array serves every colour dialog in the process. The dialog writes the user's custom
    // colours back into it, so they last until the program ends.
    static COLORREF colours[16] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                   RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                   RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                   RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
    return colours;
}
