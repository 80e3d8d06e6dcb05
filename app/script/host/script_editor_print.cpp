/*
 * Prints a document's script as one or more jobs and keeps the printer choice with the frame. The
 * DEVMODE and DEVNAMES blocks are window properties that move into the PRINTDLG before a dialog
 * and back after it, so the frame owns them between calls. The script's lines pass through a
 * hidden edit control whose text limit decides where a chunk ends, and each chunk becomes one job
 * on the DC the dialog returned. For the PDF printer a file name is asked for before the first
 * job.
 */
#include "script_editor_print.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "dialog_runners.h"
#include "editor_requests.h"
#include "message_box.h"
#include "platform/win_commdlg.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_print.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "script_editor_commands.h"
#include "script_program.h"

namespace app::script {
namespace {

constexpr char kDevModeProperty[] = "VLMHDEVMODE", kDevNamesProperty[] = "VLMHDEVNAME";
constexpr int kPrefFontFace = 8191, kPrefFontHeight = 8192, kPrefFontCharset = 8197;

// Removes the properties instead of reading them, because the dialog may free or replace the
// blocks and a property left behind would then name a dead handle. On first use both are null and
// the dialog starts from the default printer.
void TakeProperties(HWND frame, PRINTDLGA& pd) {
    pd.hDevMode = static_cast<HGLOBAL>(RemovePropA(frame, kDevModeProperty));
    pd.hDevNames = static_cast<HGLOBAL>(RemovePropA(frame, kDevNamesProperty));
}

void PutProperties(HWND frame, const PRINTDLGA& pd) {
    if (pd.hDevMode) SetPropA(frame, kDevModeProperty, pd.hDevMode);
    if (pd.hDevNames) SetPropA(frame, kDevNamesProperty, pd.hDevNames);
}

std::string DeviceName(HGLOBAL devNames) {
    const auto* names = devNames ? static_cast<const DEVNAMES*>(GlobalLock(devNames)) : nullptr;
    if (!names) return std::string();
    // wDeviceOffset counts characters from the start of the block, which are bytes in the ANSI
    // form. The name is copied before the unlock, while the pointer still holds.
    const std::string device = reinterpret_cast<const char*>(names) + names->wDeviceOffset;
    GlobalUnlock(devNames);
    return device;
}

// The file a print to the PDF printer goes to; empty when cancelled.
std::string AskOutputFile(HWND owner) {
    std::string filter = UtilLoadText(IDS_PRINT_FILE_FILTER);
    if (!filter.empty()) {
        // The text's last character is its separator, and each one becomes a null: "PDF|*.pdf|"
        // turns into the pair "PDF" and "*.pdf". The null added after the loop closes the list.
        const char separator = filter.back();
        for (char& c : filter)
            if (c == separator) c = '\0';
    }
    filter.push_back('\0');
    const std::string title = UtilLoadText(IDS_PRINT_FILE_TITLE);
    char file[MAX_PATH + 1] = {};
    OPENFILENAMEA ofn = DlgFileRequest(owner, filter.c_str(), file, sizeof file, title.c_str(),
                                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    ofn.lpstrDefExt = "pdf";
    return DlgGetSaveFileName(&ofn) ? std::string(file) : std::string();
}

HFONT PrintFont(HDC dc) {
    char face[LF_FACESIZE] = {};
    PrefGetString(kPrefFontFace, "MS Sans Serif", face, sizeof face);
    const int points = static_cast<int>(GetPreference(kPrefFontHeight, 12));
    const auto charset = static_cast<DWORD>(GetPreference(kPrefFontCharset, 0));
    // The minus sign asks for the character height without internal leading: 12 points at 600 dots
    // per inch give -100. The caller deletes the font.
    return CreateFontA(-MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, face);
}

// One chunk as one job, page by page over the printable area.
bool PrintChunk(HDC dc, const std::vector<std::string>& chunk, const std::string& output) {
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = "";
    info.lpszOutput = output.empty() ? nullptr : output.c_str();
    if (StartDocA(dc, &info) <= 0) return false;
    HFONT font = PrintFont(dc);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // At least 1, since the next line divides by it. A printable height of 6600 with lines of 120
    // gives 55 rows a page.
    const int lineHeight = std::max(1, static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
    const int perPage = std::max(1, GetDeviceCaps(dc, VERTRES) / lineHeight);
    bool ok = true;
    size_t at = 0;
    for (int page = 0; ok && at < chunk.size() && page < kMaxPrintedPages; ++page) {
        if (StartPage(dc) <= 0) {
            ok = false;
            break;
        }
        // Selected again for each page, because StartPage resets the DC's attributes on some
        // Windows versions.
        SelectObject(dc, font);
        for (int row = 0; row < perPage && at < chunk.size(); ++row, ++at)
            TextOutA(dc, 0, row * lineHeight, chunk[at].c_str(), static_cast<int>(chunk[at].size()));
        ok = EndPage(dc) > 0;
    }
    // The font must leave the DC before it can be deleted; this runs after a failed page too,
    // ahead of AbortDoc.
    SelectObject(dc, old);
    DeleteObject(font);
    if (!ok) {
        AbortDoc(dc);
        return false;
    }
    return EndDoc(dc) > 0;
}

// The hidden edit view a chunk is measured in: a child of the main window
// (of the frame while there is none).
HWND MakePrintEdit(HWND frame) {
    HWND parent = App().mainWindow ? App().mainWindow : frame;
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kPrintEditId)), nullptr, nullptr);
    if (edit) SendMessageA(edit, EM_LIMITTEXT, kPrintChunkChars, 0);
    return edit;
}

// Takes lines from `lines` (from `next`) into the emptied edit until it
// accepts no more; at least one line (cut to what it takes) is taken.
std::vector<std::string> FillEdit(HWND edit, const std::vector<std::string>& lines, size_t* next) {
    SetWindowTextA(edit, "");
    std::vector<std::string> chunk;
    while (*next < lines.size()) {
        const std::string add = lines[*next] + "\r\n";
        const int before = GetWindowTextLengthA(edit);
        SendMessageA(edit, EM_SETSEL, before, before);
        SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
        // The growth of the text shows how much was accepted. With 29990 characters held, a line
        // of 20 plus its line end needs 22 and does not fit, so it stays at `next` and starts the
        // next chunk.
        const int taken = GetWindowTextLengthA(edit) - before;
        if (taken == static_cast<int>(add.size())) {
            chunk.push_back(lines[(*next)++]);
            continue;
        }
        if (chunk.empty()) {  // a line longer than the view: what it took
            // `next` moves on even if nothing was taken, so the caller's loop comes to an end.
            chunk.push_back(lines[(*next)++].substr(0, static_cast<size_t>(std::max(taken, 0))));
        }
        break;
    }
    return chunk;
}

}  // namespace

// A dot counts as the extension's only after the last slash: job 2 of "out/a.pdf" is
// "out/a-2.pdf", and of "my.dir/a" it is "my.dir/a-2".
std::string ScrPrintJobFile(const std::string& chosen, int job) {
    if (job <= 1) return chosen;
    const size_t slash = chosen.find_last_of("/\\");
    const size_t dot = chosen.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string suffix = "-" + std::to_string(job);
    return hasExtension ? chosen.substr(0, dot) + suffix + chosen.substr(dot) : chosen + suffix;
}

void ScrFreePrintProperties(HWND frame) {
    for (const char* name : {kDevModeProperty, kDevNamesProperty})
        if (HGLOBAL block = static_cast<HGLOBAL>(RemovePropA(frame, name))) GlobalFree(block);
}

bool ScrPrintSetup(HWND frame) {
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = frame;
    pd.Flags = PD_PRINTSETUP | PD_USEDEVMODECOPIES | PD_HIDEPRINTTOFILE | PD_NONETWORKBUTTON | PD_SHOWHELP;
    pd.nCopies = 1;
    pd.nFromPage = pd.nToPage = pd.nMinPage = pd.nMaxPage = 1;
    TakeProperties(frame, pd);
    const bool ok = DlgPrintDlg(&pd) != FALSE;
    PutProperties(frame, pd);
    return ok;
}

int ScrPrintScript(HWND frame, const DocumentRecord* doc) {
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = frame;
    pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NONETWORKBUTTON |
               PD_USEDEVMODECOPIES;
    pd.nCopies = 1;
    TakeProperties(frame, pd);
    const bool chosen = DlgPrintDlg(&pd) != FALSE;
    // Put back before the early return, so a cancelled dialog does not lose the set-up. `pd` keeps
    // copies of the handles for the printer name below.
    PutProperties(frame, pd);
    if (!chosen || !pd.hDC) return 0;
    HDC dc = pd.hDC;
    std::string output;
    const bool toFile = DeviceName(pd.hDevNames) == platform::kPdfPrinterName;
    if (toFile) output = AskOutputFile(frame);
    int jobs = 0;
    const std::vector<std::string> lines = ScrEditorLines(doc);
    // Without a chosen file there is no edit, so the loop is skipped, the DC is still deleted and
    // the result is 0.
    HWND edit = (toFile && output.empty()) ? nullptr : MakePrintEdit(frame);
    size_t next = 0;
    while (edit && next < lines.size()) {
        const std::vector<std::string> chunk = FillEdit(edit, lines, &next);
        if (chunk.empty()) break;
        // The number in the file name follows the count of jobs that succeeded, not the count of
        // chunks.
        if (PrintChunk(dc, chunk, toFile ? ScrPrintJobFile(output, jobs + 1) : std::string())) ++jobs;
    }
    if (edit) DestroyWindow(edit);
    DeleteDC(dc);
    return jobs;
}

}  // namespace app::script
