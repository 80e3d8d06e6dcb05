// Exception classes and the throw helpers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/afx/afxwin.h"
#include "platform/win_dialogs.h"

// Supplies the message texts, the disposal and the throwing of the exception classes. The AfxThrow
// helpers throw pointers: the file helper allocates a new object, while the others throw one
// static object per class. Delete is what lets a catcher treat both kinds alike, since it frees
// only objects marked for automatic deletion. ReportError shows the text GetErrorMessage supplies,
// or a fallback if there is none.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

namespace {
// Longer messages are cut to fit and still terminated; FALSE means there was no room to write at
// all.
BOOL CopyMessage(LPCSTR message, LPSTR text, UINT maxChars) {
    if (!text || maxChars == 0) return FALSE;
    std::snprintf(text, maxChars, "%s", message);
    return TRUE;
}
}  // namespace

// The shared objects are built with FALSE and survive this call. For other objects the pointer may
// be dead afterwards.
void CException::Delete() {
    if (m_bAutoDelete) delete this;
}

// The base class has no text of its own, and its FALSE sends ReportError to the fallback.
BOOL CException::GetErrorMessage(LPSTR text, UINT maxChars, UINT* helpContext) {
    if (helpContext) *helpContext = 0;
    if (text && maxChars) *text = '\0';
    return FALSE;
}

int CException::ReportError(UINT type, UINT messageId) {
    char text[512];
    if (!GetErrorMessage(text, sizeof text)) {
        CString fallback;
        // The fixed text is used when no id was given or the id has no string.
        if (!messageId || !fallback.LoadString(messageId)) fallback = "An unexpected error occurred.";
        std::snprintf(text, sizeof text, "%s", static_cast<LPCSTR>(fallback));
    }
    CWnd* owner = AfxGetMainWnd();
    CWinApp* app = AfxGetApp();
    return MessageBoxA(owner ? owner->m_hWnd : nullptr, text, app && app->m_pszAppName ? app->m_pszAppName : "",
                       type | MB_ICONEXCLAMATION);
}

BOOL CMemoryException::GetErrorMessage(LPSTR text, UINT maxChars, UINT* helpContext) {
    if (helpContext) *helpContext = 0;
    return CopyMessage("Out of memory.", text, maxChars);
}

BOOL CResourceException::GetErrorMessage(LPSTR text, UINT maxChars, UINT* helpContext) {
    if (helpContext) *helpContext = 0;
    return CopyMessage("A required resource was unavailable.", text, maxChars);
}

// Keeps its own copy of the name, so the caller's string may go away. strdup allocates with
// malloc, hence std::free in the destructor.
CFileException::CFileException(int cause, LONG osError, LPCSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName ? strdup(fileName) : nullptr) {}

CFileException::~CFileException() { std::free(m_strFileName); }

BOOL CFileException::GetErrorMessage(LPSTR text, UINT maxChars, UINT* helpContext) {
    // Indexed directly by the cause value, so the order of the texts must follow the cause
    // constants.
    static const char* const kCauses[] = {
        "No error", "An unspecified error occurred", "was not found", "contains an invalid path",
        "could not be opened because there are too many open files", "could not be accessed",
        "is not a valid file", "could not be removed because it is the current directory",
        "could not be created because the directory is full", "had an error while seeking",
        "had a hardware error", "could not be accessed because of a sharing violation",
        "could not be accessed because of a lock violation", "could not be written because the disk is full",
        "was read past its end"};
    if (helpContext) *helpContext = 0;
    if (!text || maxChars == 0) return FALSE;
    // A cause outside the table becomes generic, which keeps the index in range.
    int cause = (m_cause >= none && m_cause <= endOfFile) ? m_cause : generic;
    // Joins name and text: "a.txt" and "was not found" give "a.txt was not found." Without a name
    // the text stands alone.
    std::snprintf(text, maxChars, "%s%s%s.", m_strFileName ? m_strFileName : "", m_strFileName ? " " : "",
                  kCauses[cause]);
    return TRUE;
}

// Several system errors can share one cause, and unlisted ones become generic; m_lOsError still
// holds whatever exact code was passed to the constructor.
int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: case ERROR_WRITE_PROTECT: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return generic;
    }
}

void AfxThrowMemoryException() {
    // A static object needs no heap memory at the throw, which matters when memory has just run
    // out. FALSE keeps Delete from freeing it.
    static CMemoryException shared(FALSE);
    throw &shared;
}

void AfxThrowResourceException() {
    static CResourceException shared(FALSE);
    throw &shared;
}

void AfxThrowNotSupportedException() {
    static CNotSupportedException shared(FALSE);
    throw &shared;
}

void AfxThrowUserException() {
    static CUserException shared(FALSE);
    throw &shared;
}

void AfxThrowFileException(int cause, LONG osError, LPCSTR fileName) {
    // Allocated per throw because each one carries its own cause and file name.
    throw new CFileException(cause, osError, fileName);
}
