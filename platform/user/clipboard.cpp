// The clipboard. Formats live in the process as handles the clipboard owns;
// CF_TEXT also goes to the desktop clipboard (UTF-8, LF line ends), and text
// another program put there shows up as CF_TEXT. Registered format names
// share the atom table with registered window messages.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "clipboard_internal.h"
#include "platform/display.h"
#include "platform/text_edge.h"
#include "platform/win_clipboard.h"
#include "platform/win_error.h"
#include "platform/win_memory.h"
#include "platform/win_metafile.h"

namespace {

// Keeps an ordered list of formats with their handles and mirrors text to and from the desktop
// clipboard. Callers open the clipboard, empty it to become owner, set data and close; an entry
// set with null is rendered when first asked for, by a message to the owner. Before most answers
// the desktop text is compared with what was last put there, to notice a copy by another program.
// One mutex guards the state and is released around messages to windows, whose handlers may call
// back in.
struct ClipEntry {
    UINT format;
    HANDLE data;  // null until the owner renders it on request
};

// While `ownsDesktop` is true the entries speak for the clipboard and `foreignText` is null.
// Otherwise text may come from the desktop, converted once and kept until its source changes.
struct Clipboard {
    std::mutex lock;
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    HWND rendering = nullptr;       // owner answering WM_RENDERFORMAT
    std::vector<ClipEntry> entries;
    bool ownsDesktop = false;       // the desktop still shows what we put there
    std::string desktopText;        // UTF-8 we last put there
    HANDLE foreignText = nullptr;   // CF_TEXT made from another program's text
    std::string foreignSource;      // the UTF-8 it was made from
};

Clipboard& Board() {
    static Clipboard board;
    return board;
}

bool IsGdiFormat(UINT format) {
    return format == CF_BITMAP || format == CF_PALETTE || format == CF_DSPBITMAP ||
           (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
}

// Frees a handle as its format says; private formats are the owner's to free.
void FreeFormatData(UINT format, HANDLE data) {
    // Null covers entries still waiting to be rendered. Owner-display data means something to its
    // owner alone, so it is left untouched.
    if (!data || format == CF_OWNERDISPLAY || (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST)) return;
    if (IsGdiFormat(format)) {
        DeleteObject(reinterpret_cast<HGDIOBJ>(data));
        return;
    }
    HGLOBAL block = reinterpret_cast<HGLOBAL>(data);
    // A picture record in a block too small for it holds no metafile to free.
    if ((format == CF_METAFILEPICT || format == CF_DSPMETAFILEPICT) && GlobalSize(block) >= sizeof(METAFILEPICT)) {
        if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(block))) {
            // The picture record only refers to its metafile, which must be deleted before the
            // block that names it.
            if (pict->hMF) DeleteMetaFile(pict->hMF);
            GlobalUnlock(block);
        }
    }
    GlobalFree(block);
}

void FreeForeignText(Clipboard& board) {
    FreeFormatData(CF_TEXT, board.foreignText);
    board.foreignText = nullptr;
    board.foreignSource.clear();
}

void FreeEntries(Clipboard& board) {
    for (const ClipEntry& e : board.entries) FreeFormatData(e.format, e.data);
    board.entries.clear();
    FreeForeignText(board);
}

// The pointer is into the entry vector, so it must not be kept across anything that adds or clears
// entries.
ClipEntry* FindFormat(Clipboard& board, UINT format) {
    for (ClipEntry& e : board.entries)
        if (e.format == format) return &e;
    return nullptr;
}

std::string DesktopText() {
    std::string utf8;
    // A desktop that cannot be read counts as one with no text.
    if (!platform::display::CurrentBackend().GetClipboardText(utf8)) utf8.clear();
    return utf8;
}

// When another program has replaced the desktop clipboard, what we held is
// gone, as it would be after that program emptied the clipboard.
void SyncWithDesktop(Clipboard& board) {
    std::string now = DesktopText();
    if (board.ownsDesktop) {
        // The desktop still shows our text, so the entries stand. Any difference means another
        // program has copied something, and all formats and the owner are dropped, not just the
        // text.
        if (now == board.desktopText) return;
        FreeEntries(board);
        board.ownsDesktop = false;
        board.owner = nullptr;
    } else if (board.foreignText && now != board.foreignSource) {
        FreeForeignText(board);
    }
}

// After EmptyClipboard this is false even if the desktop has text, because the clipboard then
// counts as ours.
bool ForeignTextAvailable(const Clipboard& board) { return !board.ownsDesktop && !DesktopText().empty(); }

std::string CrLfToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Drops a CR only when an LF follows: "a\r\nb\rc" becomes "a\nb\rc".
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

std::string LfToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // An LF that already follows a CR is left alone, so text with CRLF line ends comes through
        // without doubled CRs.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte or an invalid lead counts as one byte, so the loop that uses this
    // length still moves forward.
    return 1;
}

// Desktop text to 1252: a character with no 1252 form becomes '?', so one
// such character does not make the whole text unreadable.
std::string DesktopToAnsi(std::string_view utf8) {
    std::string out;
    // The whole text is tried first; the slower walk character by character runs only when
    // something in it does not convert.
    if (platform::Utf8ToAnsi(utf8, out)) return out;
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        // The length is cut at the end of the text, so a sequence broken off there is not read
        // past. A 4-byte character with no 1252 form gives one '?', not four.
        size_t n = std::min(Utf8SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        std::string one;
        out += platform::Utf8ToAnsi(utf8.substr(i, n), one) ? one : std::string("?");
        i += n;
    }
    return out;
}

std::string TextOfBlock(HANDLE data) {
    HGLOBAL block = reinterpret_cast<HGLOBAL>(data);
    const char* text = static_cast<const char*>(GlobalLock(block));
    if (!text) return {};
    // The block's size bounds the search, because a program may hand over text with no terminator.
    std::string out(text, strnlen(text, GlobalSize(block)));
    GlobalUnlock(block);
    return out;
}

HANDLE NewTextBlock(const std::string& ansi) {
    // The extra byte holds the terminator that CF_TEXT readers expect.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, ansi.size() + 1);
    if (char* p = static_cast<char*>(GlobalLock(block))) {
        std::memcpy(p, ansi.c_str(), ansi.size() + 1);
        GlobalUnlock(block);
    }
    return reinterpret_cast<HANDLE>(block);
}

// Puts text on the desktop and marks the clipboard as ours; null data publishes empty text. The
// caller holds the lock.
void PublishText(Clipboard& board, HANDLE data) {
    board.desktopText = data ? platform::AnsiToUtf8(CrLfToLf(TextOfBlock(data))) : std::string();
    // If the desktop refused the text, remember what it shows so that we do
    // not mistake our own failure for another program's copy.
    if (!platform::display::CurrentBackend().SetClipboardText(board.desktopText)) board.desktopText = DesktopText();
    board.ownsDesktop = true;
    FreeForeignText(board);
}

// The formats in the order they were set, with desktop text as CF_TEXT.
std::vector<UINT> Formats(Clipboard& board) {
    std::vector<UINT> out;
    for (const ClipEntry& e : board.entries) out.push_back(e.format);
    if (ForeignTextAvailable(board) && !FindFormat(board, CF_TEXT)) out.push_back(CF_TEXT);
    return out;
}

bool RequireOpen(const Clipboard& board) {
    // A null opener is valid, since the clipboard may be opened without a window. If the opening
    // window has been destroyed, its hold no longer counts.
    if (board.open && (!board.opener || IsWindow(board.opener))) return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

}  // namespace

extern "C" {

PLATFORM_API BOOL OpenClipboard(HWND owner) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A destroyed window can't close the clipboard any more, so its hold is taken over. The
    // current opener may open again, but one CloseClipboard ends it, as opens are not counted.
    bool staleOpener = board.open && board.opener && !IsWindow(board.opener);
    if (board.open && !staleOpener && board.opener != owner) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Formats that another program's copy has replaced are dropped before the caller looks at the
    // list.
    SyncWithDesktop(board);
    board.open = true;
    board.opener = owner;
    return TRUE;
}

PLATFORM_API BOOL CloseClipboard(void) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    if (!board.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    board.open = false;
    board.opener = nullptr;
    return TRUE;
}

PLATFORM_API BOOL EmptyClipboard(void) {
    Clipboard& board = Board();
    // The owner is read under the lock and messaged outside it: its handler may call clipboard
    // functions, and the mutex is not recursive.
    HWND previousOwner = nullptr;
    {
        std::lock_guard guard(board.lock);
        if (!RequireOpen(board)) return FALSE;
        previousOwner = board.owner;
    }
    // The old owner frees what it keeps for its formats.
    if (previousOwner && IsWindow(previousOwner)) SendMessageA(previousOwner, WM_DESTROYCLIPBOARD, 0, 0);
    std::lock_guard guard(board.lock);
    FreeEntries(board);
    // Ownership passes to the window that opened the clipboard, or to none if it was opened with
    // null.
    board.owner = board.opener;
    // Clears the desktop text as well, so the old text does not come back as foreign text.
    PublishText(board, nullptr);
    return TRUE;
}

PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    // An owner answering WM_RENDERFORMAT may set data without opening the clipboard, which the
    // requesting program holds open at that moment.
    bool rendering = board.rendering && board.rendering == board.owner;
    if (!rendering && !RequireOpen(board)) return nullptr;
    if (format == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (ClipEntry* old = FindFormat(board, format)) {
        // Setting the same handle again must not free it. A replaced format keeps its place in the
        // order.
        if (old->data != data) FreeFormatData(format, old->data);
        old->data = data;
    } else {
        board.entries.push_back(ClipEntry{format, data});
    }
    // A null CF_TEXT is a promise, so the desktop gets the text only once the owner has rendered
    // it.
    if (format == CF_TEXT && data) PublishText(board, data);
    return data;
}

// Returns a handle that still belongs to the clipboard: callers read or copy it but must not free
// it. It may be freed when the format is replaced or the clipboard emptied.
PLATFORM_API HANDLE GetClipboardData(UINT format) {
    Clipboard& board = Board();
    HWND renderer = nullptr;
    {
        std::lock_guard guard(board.lock);
        if (!RequireOpen(board)) return nullptr;
        if (ClipEntry* e = FindFormat(board, format)) {
            if (e->data) return e->data;
            renderer = board.owner;
        } else if (format == CF_TEXT && ForeignTextAvailable(board)) {
            // Frees the converted text if the desktop has changed since, so the handle kept from
            // an earlier call is reused only for the same source.
            SyncWithDesktop(board);
            if (!board.foreignText) {
                board.foreignSource = DesktopText();
                board.foreignText = NewTextBlock(LfToCrLf(DesktopToAnsi(board.foreignSource)));
            }
            return board.foreignText;
        } else {
            return nullptr;
        }
        // Data that was promised by an owner now gone can no longer be produced.
        if (!renderer || !IsWindow(renderer)) return nullptr;
        board.rendering = renderer;
    }
    // Delayed rendering: the owner puts the data in with SetClipboardData.
    SendMessageA(renderer, WM_RENDERFORMAT, format, 0);
    std::lock_guard guard(board.lock);
    board.rendering = nullptr;
    // The entry is looked up again, as the owner's handler may have changed the list. If it
    // rendered nothing, the handle is still null.
    ClipEntry* e = FindFormat(board, format);
    return e ? e->data : nullptr;
}

PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    SyncWithDesktop(board);
    std::vector<UINT> formats = Formats(board);
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

PLATFORM_API UINT EnumClipboardFormats(UINT format) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    if (!RequireOpen(board)) return 0;
    // Zero means both "end of list" and "failed"; clearing the error first lets the caller tell
    // them apart.
    SetLastError(ERROR_SUCCESS);
    std::vector<UINT> formats = Formats(board);
    if (format == 0) return formats.empty() ? 0 : formats.front();
    auto it = std::find(formats.begin(), formats.end(), format);
    // Each call finds the previous format and returns the one after it: with formats 13 and 1,
    // passing 0 gives 13, 13 gives 1, and 1 gives 0.
    if (it == formats.end() || ++it == formats.end()) return 0;
    return *it;
}

PLATFORM_API int CountClipboardFormats(void) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    // Works without opening the clipboard, so it has to check the desktop itself.
    SyncWithDesktop(board);
    return static_cast<int>(Formats(board).size());
}

PLATFORM_API int GetPriorityClipboardFormat(UINT* formats, int count) {
    if (!formats || count <= 0) return 0;
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    SyncWithDesktop(board);
    std::vector<UINT> present = Formats(board);
    // An empty clipboard gives 0, while one that holds formats but none of those asked for gives
    // -1.
    if (present.empty()) return 0;
    // The caller's order decides, not the order in which the formats were set.
    for (int i = 0; i < count; ++i)
        if (std::find(present.begin(), present.end(), formats[i]) != present.end()) return static_cast<int>(formats[i]);
    return -1;
}

PLATFORM_API UINT RegisterClipboardFormatA(LPCSTR name) { return RegisterWindowMessageA(name); }

PLATFORM_API int GetClipboardFormatNameA(UINT format, LPSTR name, int size) {
    // Registered formats are atoms from 0xC000 to 0xFFFF. Standard formats such as CF_TEXT have no
    // stored name and are refused.
    if (format < 0xC000 || format > 0xFFFF || !name || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(GlobalGetAtomNameA(static_cast<ATOM>(format), name, size));
}

PLATFORM_API HWND GetClipboardOwner(void) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    SyncWithDesktop(board);
    return board.owner && IsWindow(board.owner) ? board.owner : nullptr;
}

PLATFORM_API HWND GetOpenClipboardWindow(void) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    return board.open ? board.opener : nullptr;
}

}  // extern "C"

namespace platform::user {
// True while this owner still has a promised format without data, which would be lost if the
// window went away unrendered.
bool ClipboardAwaitsRendering(HWND owner) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    if (!owner || board.owner != owner) return false;
    return std::any_of(board.entries.begin(), board.entries.end(), [](const ClipEntry& e) { return !e.data; });
}
}  // namespace platform::user

namespace platform {
PLATFORM_API void ResetClipboard() {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    // Frees the clipboard's own state without sending WM_DESTROYCLIPBOARD and without changing the
    // desktop's text, which counts as foreign from here on.
    FreeEntries(board);
    board.open = false;
    board.opener = board.owner = board.rendering = nullptr;
    board.ownsDesktop = false;
    board.desktopText.clear();
}

PLATFORM_API std::string ClipboardText(HWND owner) {
    if (!OpenClipboard(owner)) return {};
    std::string text;
    HGLOBAL block = reinterpret_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    if (const char* p = block ? static_cast<const char*>(GlobalLock(block)) : nullptr) {
        // The text is copied before the clipboard is closed, because the block stays the
        // clipboard's property and may be freed later.
        text.assign(p, strnlen(p, GlobalSize(block)));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

PLATFORM_API bool DesktopTextFitsCodePage() {
    std::string utf8, ansi;
    // Having no readable desktop text also counts as fitting, since there is nothing to lose in
    // conversion.
    return !display::CurrentBackend().GetClipboardText(utf8) || Utf8ToAnsi(utf8, ansi);
}
}  // namespace platform
