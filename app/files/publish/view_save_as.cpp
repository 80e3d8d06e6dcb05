/*
 * Writes the current view to disk as linked HTML pages, rich text or plain text, and puts the
 * rendered texts on the clipboard for mail. One table ties an output to its filter text, pattern,
 * extension and HTML options flag; the dialog's filter, the meaning of a list index and the
 * extension added to a bare name come from it. The command asks through ViewSaveAsDialog, then
 * hands path, output and options to ViewSaveAsTo. InstallViewSaveAsCommand hooks the command and
 * the mail renderer in.
 */
#include "view_save_as.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "forwarding_services.h"
#include "html_publish.h"
#include "mail_library.h"
#include "message_box.h"
#include "platform/win_clipboard.h"
#include "platform/win_memory.h"
#include "print/render_pages.h"
#include "trace.h"
#include "view_context.h"
#include "view_save_dialog.h"

namespace publish {
namespace {

// One row of the type list. A row's place is the dialog's filter index less one, so moving a row
// changes what that index means.
struct OutputType {
    ViewOutput output;
    int text;
    const char* pattern;
    const char* extension;
    bool options;  // the HTML options are offered
};
// In the order of the dialog's type list.
constexpr OutputType kTypes[] = {
    {ViewOutput::kHtml, IDS_VIEW_SAVE_AS_HTML, "*.htm;*.html", ".htm", true},
    {ViewOutput::kRichText, IDS_VIEW_SAVE_AS_RTF, "*.rtf", ".rtf", false},
    {ViewOutput::kText, IDS_VIEW_SAVE_AS_TEXT, "*.txt", ".txt", false},
};

// The name must be longer than the extension: "a.rtf" ends with ".rtf", but a file named just
// ".rtf" does not count.
bool EndsWith(const std::string& name, const char* extension) {
    const size_t n = std::strlen(extension);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, extension) == 0;
}

// A dot counts only after the last slash or backslash: "v1.2/list" has no extension, "list.old"
// has one.
bool HasExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

class ViewSaveAsService : public app::ForwardingCommandServices {
public:
    void ViewSaveAs(HWND frame) override { ViewSaveAsCommand(frame); }
};

}  // namespace

ViewOutput ViewOutputFor(std::string* name, ViewOutput chosen) {
    if (EndsWith(*name, ".htm") || EndsWith(*name, ".html")) return ViewOutput::kHtml;
    if (EndsWith(*name, ".rtf")) return ViewOutput::kRichText;
    if (EndsWith(*name, ".txt")) return ViewOutput::kText;
    // With the text type chosen "list" becomes "list.txt", while "list.old" keeps its name and is
    // still written as text.
    if (!HasExtension(*name))
        for (const OutputType& t : kTypes)
            if (t.output == chosen) *name += t.extension;
    return chosen;
}

ViewSaveType ViewSaveTypeAt(int index) {
    const OutputType& t = index >= 0 && index < static_cast<int>(std::size(kTypes)) ? kTypes[index] : kTypes[0];
    return {t.output, t.options};
}

std::string ViewSaveTypeFilter() {
    std::string filter;
    for (const OutputType& t : kTypes) {
        filter += app::UtilLoadText(t.text);
        filter += '\0';
        filter += t.pattern;
        filter += '\0';
    }
    // The second NUL that closes the list is the string's own terminator, so it is there through
    // c_str() but not counted in size().
    return filter;
}

bool ViewSaveAsTo(const std::string& path, ViewOutput output) {
    return ViewSaveAsTo(path, output, HtmlOptionsInit());
}

bool ViewSaveAsTo(const std::string& path, ViewOutput output, const HtmlOptions& options) {
    if (output == ViewOutput::kHtml) return HtmlPublishView(path, options) > 0;
    std::string rtf, text;
    if (!views::ViewRenderAllPages(&rtf, &text, 0)) return false;
    if (WriteBlockToFile(path, output == ViewOutput::kRichText ? rtf : text)) return true;
    app::ShowMessageId(kMsgPageNotWritten, MB_OK | MB_ICONSTOP, {path.c_str()});
    return false;
}

bool ViewSaveAsCommand(HWND frame) {
    if (!app::CurrentView().layout) return false;
    std::string path;
    ViewOutput output = ViewOutput::kHtml;
    HtmlOptions options = HtmlOptionsInit();
    if (!ViewSaveAsDialog(frame, &path, &output, &options)) return false;
    const bool saved = ViewSaveAsTo(path, output, options);
    if (saved && app::TraceEnabled()) app::Trace("view saved as %s", path.c_str());
    return saved;
}

namespace {

// A moveable block holding `text` and its terminator.
HGLOBAL TextBlock(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (void* bytes = block ? GlobalLock(block) : nullptr) {
        std::memcpy(bytes, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
    }
    return block;
}

// A mailed view's body: every page of the view as rich text and as text.
bool MailViewToClipboard() {
    std::string rtf, text;
    // Rendered before the clipboard is opened, so a failure here leaves the user's clipboard as it
    // was.
    if (!views::ViewRenderAllPages(&rtf, &text, 0)) return false;
    if (!OpenClipboard(app::App().mainWindow)) return false;
    EmptyClipboard();
    for (const auto& [format, data] : {std::pair<UINT, const std::string*>{RegisterClipboardFormatA("Rich Text Format"), &rtf},
                                       std::pair<UINT, const std::string*>{CF_TEXT, &text}}) {
        HGLOBAL block = TextBlock(*data);
        // Once SetClipboardData succeeds the system owns the block and it must not be freed; only
        // a refused block is still ours.
        if (block && !SetClipboardData(format, block)) GlobalFree(block);
    }
    CloseClipboard();
    return true;
}

}  // namespace

void InstallViewSaveAsCommand() {
    // Static, so the service outlives this call and can go on receiving commands.
    static ViewSaveAsService service;
    service.InstallInFront();
    files::MailInstallViewRenderer(&MailViewToClipboard);
}

}  // namespace publish
