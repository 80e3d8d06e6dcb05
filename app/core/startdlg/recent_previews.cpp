// The recent-files panel's part the application core fills: the preview
// of the selected document, rendered once per slot on a worker thread,
// its painting and colours, the panel's frame commands and its clean-up.
#include <memory>
#include <string>

#include "VLMRES_ids.h"
#include "forwarding_services.h"
#include "platform/vlmrans1.h"
#include "platform/win_system.h"
#include "preferences.h"
#include "preview_picture.h"
#include "prop_atoms.h"
#include "quick_view.h"
#include "startup_dlg.h"

namespace startdlg {

namespace {

// Picture states of a slot besides a metafile handle.
constexpr uintptr_t kPictureNone = 0;
// Values above this one are metafile handles, which is how OnDestroyPage knows what it has to
// delete.
constexpr uintptr_t kPictureUnreadable = 1;
constexpr int kPropPreviousDialogProc = 24;

// What a worker needs, collected beforehand so that it asks no window for sizes. The picture
// handle is borrowed: the page keeps it until OnDestroyPage, which deletes it after the workers
// have ended.
struct PreviewRequest {
    StartupDlg* dialog;
    AStartupRecentPage* page;
    int slot;
    HMETAFILE picture;
    int width, height;
    SIZE size;
};

// Gives null for a null page and for a page whose dialog is of another type; callers have to
// check.
StartupDlg* DialogOf(AStartupRecentPage* page) { return page ? dynamic_cast<StartupDlg*>(page->m_pDialog) : nullptr; }

DWORD WINAPI PreviewThread(LPVOID parameter) {
    // The thread takes over the request, which is thus freed on each way out.
    std::unique_ptr<PreviewRequest> request(static_cast<PreviewRequest*>(parameter));
    StartupDlg* dialog = request->dialog;
    if (dialog->m_bStopping || dialog->m_bTemplateShown) return 0;
    HBITMAP bitmap = RenderPreview(request->picture, request->width, request->height, request->size);
    if (!bitmap) return 0;
    std::lock_guard guard(dialog->m_previewLock);
    HBITMAP& slot = request->page->m_hBitmaps[request->slot];
    // The dialog may have begun to stop while the picture was being rendered, so this is asked
    // again. A bitmap that is not handed over to the slot has to be deleted here.
    if (dialog->m_bStopping || slot) {
        ::DeleteObject(bitmap);
        return 0;
    }
    slot = bitmap;
    // The worker just raises this flag; it does no painting.
    dialog->m_bPreviewReady = true;
    return 1;
}

// Reads the stored view picture of the slot's document once.
void ReadPicture(AStartupRecentPage* page, int slot, const char* path) {
    IStorage* root = nullptr;
    if (FAILED(AnsStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)) || !root) {
        page->m_nPictures[slot] = kPictureUnreadable;
        return;
    }
    HMETAFILE picture = nullptr;
    docio::ViewPicture head;
    const int read = docio::DocReadQuickViewPicture(root, &picture, &head);
    root->Release();
    // Extents of zero or less are refused because PreviewPlace and RenderPreview can make nothing
    // of them.
    if (read == docio::kQuickViewRead && picture && head.xExtent > 0 && head.yExtent > 0) {
        page->m_nPictures[slot] = reinterpret_cast<uintptr_t>(picture);
        page->m_nWidths[slot] = head.xExtent;
        page->m_nHeights[slot] = head.yExtent;
        return;
    }
    if (picture) ::DeleteMetaFile(picture);
    // A read that succeeded but gave no usable picture counts as unreadable, like a damaged one.
    // Other results leave the slot at kPictureNone, so the document is read again at its next
    // selection.
    page->m_nPictures[slot] = read == docio::kQuickViewDamaged || read == docio::kQuickViewRead ? kPictureUnreadable
                                                                                               : kPictureNone;
}

void StartPreview(StartupDlg* dialog, AStartupRecentPage* page, int slot) {
    // The handle stays in the slot after the thread has ended, so a slot gets no second thread
    // until StopPreviews has cleared it.
    if (page->m_hThreads[slot] || !page->m_pPreview) return;
    RECT client{};
    ::GetClientRect(page->m_pPreview->m_hWnd, &client);
    const RECT place = PreviewPlace(client.right, client.bottom, page->m_nWidths[slot], page->m_nHeights[slot]);
    auto* request = new PreviewRequest{dialog, page, slot, reinterpret_cast<HMETAFILE>(page->m_nPictures[slot]),
                                       page->m_nWidths[slot], page->m_nHeights[slot],
                                       SIZE{place.right - place.left, place.bottom - place.top}};
    page->m_hThreads[slot] = ::CreateThread(nullptr, 0, PreviewThread, request, 0, nullptr);
    // No thread took over the request, so it is freed here. The slot's handle stays null and a
    // later selection tries again.
    if (!page->m_hThreads[slot]) delete request;
}

// Maps the selected list entry to its preview slot. The entry's item data is a command id, and its
// distance from kFirstRecentCommand is the slot; the position in the list plays no part. The
// result is -1 without a selection or for a command outside the slots. Without a selection
// *command is left as it was, so callers set it first.
int SelectedSlot(AStartupRecentPage* page, LPARAM* command) {
    if (!page->m_pList) return -1;
    HWND list = page->m_pList->m_hWnd;
    const LRESULT selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected < 0) return -1;
    *command = ::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
    const int slot = static_cast<int>(*command) - static_cast<int>(kFirstRecentCommand);
    return slot >= 0 && slot < kStartupPreviewSlots ? slot : -1;
}

void OnRecentPaint(AStartupRecentPage* page);

constexpr char kPreviewProcProp[] = "StartdlgPreviewProc";
constexpr char kPreviewPageProp[] = "StartdlgPreviewPage";

// The preview control paints its ground and text itself; the picture goes
// on top whenever it paints, also when only the control was invalidated.
LRESULT CALLBACK PreviewProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    // Both properties are read before WM_NCDESTROY removes them, because the previous procedure
    // still has to receive that message.
    auto previous = reinterpret_cast<WNDPROC>(::GetPropA(control, kPreviewProcProp));
    auto* page = static_cast<AStartupRecentPage*>(::GetPropA(control, kPreviewPageProp));
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        ::RemovePropA(control, kPreviewProcProp);
        ::RemovePropA(control, kPreviewPageProp);
    }
    const LRESULT result = previous ? ::CallWindowProcA(previous, control, message, wParam, lParam)
                                    : ::DefWindowProcA(control, message, wParam, lParam);
    if (message == WM_PAINT && page) OnRecentPaint(page);
    return result;
}

void HookPreview(AStartupRecentPage* page) {
    HWND control = page->m_pPreview ? page->m_pPreview->m_hWnd : nullptr;
    // The property marks a control that is already hooked, as this runs at each selection change.
    // Hooking twice would store PreviewProc as its own predecessor, and it would call itself
    // without end.
    if (!control || ::GetPropA(control, kPreviewProcProp)) return;
    ::SetPropA(control, kPreviewPageProp, page);
    const LONG_PTR previous = ::SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PreviewProc));
    ::SetPropA(control, kPreviewProcProp, reinterpret_cast<HANDLE>(previous));
}

// Brings the panel in line with the selection: enables OK, reads the picture if the slot has none
// yet, starts the rendering and sets the text shown meanwhile. The preview control is hooked here
// at the latest, before its first picture can be painted.
void OnRecentSelChange(AStartupRecentPage* page) {
    StartupDlg* dialog = DialogOf(page);
    LPARAM command = 0;
    const int slot = SelectedSlot(page, &command);
    if (dialog && dialog->m_hWnd)
        if (HWND ok = ::GetDlgItem(dialog->m_hWnd, IDOK)) ::EnableWindow(ok, slot >= 0);
    if (!page->m_pPreview) return;
    HookPreview(page);
    if (slot < 0 || !dialog) {
        page->m_pPreview->SetWindowText("");
        return;
    }
    HBITMAP bitmap = nullptr;
    {
        // Workers store their bitmaps under this lock. It is released before the document is read,
        // so a slow file does not hold them up.
        std::lock_guard guard(dialog->m_previewLock);
        bitmap = page->m_hBitmaps[slot];
    }
    if (!bitmap && page->m_nPictures[slot] == kPictureNone) {
        char path[MAX_PATH + 1] = {};
        // The command id less this offset is the id of the preference that holds the document's
        // path.
        app::PrefGetString(static_cast<int>(command) - kRecentPreferenceOffset, "", path, sizeof path);
        ReadPicture(page, slot, path);
    }
    UINT text = 0;
    switch (page->m_nPictures[slot]) {
    case kPictureNone: text = bitmap ? 0 : IDS_STARTUP_NO_PREVIEW; break;
    case kPictureUnreadable: text = IDS_STARTUP_PREVIEW_UNREADABLE; break;
    default:
        text = bitmap ? 0 : IDS_STARTUP_PREVIEW_PREPARING;
        // Also reached when the bitmap exists already; StartPreview then finds the slot's thread
        // handle and returns.
        StartPreview(dialog, page, slot);
        break;
    }
    char shown[256] = {};
    if (text) ::LoadStringA(AfxGetResourceHandle(), text, shown, sizeof shown);
    page->m_pPreview->SetWindowText(shown);
    ::InvalidateRect(page->m_pPreview->m_hWnd, nullptr, TRUE);
}

void OnRecentPaint(AStartupRecentPage* page) {
    StartupDlg* dialog = DialogOf(page);
    LPARAM command = 0;
    const int slot = SelectedSlot(page, &command);
    if (!dialog || slot < 0 || dialog->TemplateCurrent() || !page->m_pPreview) return;
    std::lock_guard guard(dialog->m_previewLock);
    HBITMAP bitmap = page->m_hBitmaps[slot];
    if (!bitmap) return;
    HWND control = page->m_pPreview->m_hWnd;
    RECT client{};
    ::GetClientRect(control, &client);
    // Computed from the same sizes as in StartPreview, so in an unchanged control the rectangle
    // matches the bitmap and BitBlt copies it pixel for pixel.
    const RECT place = PreviewPlace(client.right, client.bottom, page->m_nWidths[slot], page->m_nHeights[slot]);
    const RECT frame = PreviewFrame(place, client.bottom);
    // When PreviewProc calls, the control has finished its own painting and BeginPaint would find
    // no area left to update, so the DC comes from GetDC. ValidateRect at the end drops a pending
    // paint that would cover the picture again.
    HDC dc = ::GetDC(control);
    ::Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(dc, place.left, place.top, place.right - place.left, place.bottom - place.top, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, previous);
    ::DeleteDC(memory);
    ::ReleaseDC(control, dc);
    ::ValidateRect(control, nullptr);
}

// Answers for the preview control alone: white text on the navy brush, which stays the dialog's
// property. Null means that no colour was chosen for the control.
HBRUSH OnRecentColour(AStartupRecentPage* page, HDC dc, HWND control) {
    StartupDlg* dialog = DialogOf(page);
    if (!dialog || !page->m_pPreview || control != page->m_pPreview->m_hWnd) return nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 255, 255));
    return dialog->m_hNavy;
}

// The colour procedure chained before the page's own dialog procedure.
INT_PTR CALLBACK ColourProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the property is removed, so that the page's own procedure still gets
    // WM_NCDESTROY.
    auto previous = reinterpret_cast<DLGPROC>(::GetPropA(window, app::PropName(kPropPreviousDialogProc)));
    if (message == WM_NCDESTROY) ::RemovePropA(window, app::PropName(kPropPreviousDialogProc));
    return previous ? previous(window, message, wParam, lParam) : FALSE;
}

void OnRunFrameCommand(AStartupDlg* dialog, UINT command) {
    if (auto* own = dynamic_cast<StartupDlg*>(dialog)) own->SendCommand(command);
}

void OnDestroyPage(AStartupRecentPage* page) {
    // The workers draw from the metafiles and store into the bitmap slots, so they have to end
    // before either is deleted. After that the slots can be cleared without the lock.
    if (StartupDlg* dialog = DialogOf(page)) dialog->StopPreviews();
    for (int i = 0; i < kStartupPreviewSlots; ++i) {
        if (page->m_hBitmaps[i]) ::DeleteObject(page->m_hBitmaps[i]);
        page->m_hBitmaps[i] = nullptr;
        if (page->m_nPictures[i] > kPictureUnreadable)
            ::DeleteMetaFile(reinterpret_cast<HMETAFILE>(page->m_nPictures[i]));
        page->m_nPictures[i] = kPictureNone;
    }
}

// The dispatcher's services with the two start-up commands; everything
// else goes on to the services installed before.
class StartupCommands : public app::ForwardingCommandServices {
public:
    // The namespace has to be written out: inside the class the bare name means this method, which
    // would then call itself forever.
    void AppShowStartupDialog(HWND frame) override { startdlg::AppShowStartupDialog(frame); }
    void StartupNewDlgShow(HWND owner) override { startdlg::StartupNewDlgShow(owner); }
};

}  // namespace

void StartupDlg::StopPreviews() {
    AStartupRecentPage* page = m_pRecentPage;
    if (!page) return;
    // Set before the waiting starts, so that a worker that has not begun to render gives up at
    // once and a later one discards its bitmap. The wait must not hold m_previewLock, which a
    // worker needs in order to finish. A second call finds no handles left and does nothing.
    m_bStopping = true;
    for (int i = 0; i < kStartupPreviewSlots; ++i) {
        if (!page->m_hThreads[i]) continue;
        ::WaitForSingleObject(page->m_hThreads[i], INFINITE);
        ::CloseHandle(page->m_hThreads[i]);
        page->m_hThreads[i] = nullptr;
    }
}

// Connects the panel to the functions above; it has to run before the dialog is shown for previews
// to appear.
void InstallStartupDialog() {
    StartupDialogHooks& hooks = StartupHooks();
    hooks.onSelChange = OnRecentSelChange;
    hooks.onPaint = OnRecentPaint;
    hooks.onCtlColor = OnRecentColour;
    hooks.ctlColorProc = ColourProc;
    hooks.runFrameCommand = OnRunFrameCommand;
    hooks.destroyPage = OnDestroyPage;
    // Static because the object stays in use in front of the earlier services after this function
    // has returned.
    static StartupCommands services;
    services.InstallInFront();
}

}  // namespace startdlg
