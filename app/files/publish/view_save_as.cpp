#include "view_save_as.h"

#include <strings.h>

#include <cstring>

#include "VLMRES_ids.h"
#include "dialog_runners.h"
#include "forwarding_services.h"
#include "html_publish.h"
#include "message_box.h"
#include "print/render_pages.h"
#include "trace.h"
#include "view_context.h"

namespace publish {
namespace {

struct OutputType {
    ViewOutput output;
    int text;
    const char* pattern;
    const char* extension;
};
// In the order of the dialog's type list.
constexpr OutputType kTypes[] = {
    {ViewOutput::kHtml, IDS_VIEW_SAVE_AS_HTML, "*.htm;*.html", ".htm"},
    {ViewOutput::kRichText, IDS_VIEW_SAVE_AS_RTF, "*.rtf", ".rtf"},
    {ViewOutput::kText, IDS_VIEW_SAVE_AS_TEXT, "*.txt", ".txt"},
};

bool EndsWith(const std::string& name, const char* extension) {
    const size_t n = std::strlen(extension);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, extension) == 0;
}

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
    if (!HasExtension(*name))
        for (const OutputType& t : kTypes)
            if (t.output == chosen) *name += t.extension;
    return chosen;
}

bool ViewSaveAsTo(const std::string& path, ViewOutput output) {
    if (output == ViewOutput::kHtml) return HtmlPublishView(path, HtmlOptionsInit()) > 0;
    std::string rtf, text;
    if (!views::ViewRenderAllPages(&rtf, &text, 0)) return false;
    if (WriteBlockToFile(path, output == ViewOutput::kRichText ? rtf : text)) return true;
    app::ShowMessageId(kMsgPageNotWritten, MB_OK | MB_ICONSTOP, {path.c_str()});
    return false;
}

bool ViewSaveAsCommand(HWND frame) {
    if (!app::CurrentView().layout) return false;
    std::string filter;
    for (const OutputType& t : kTypes) {
        filter += app::UtilLoadText(t.text);
        filter += '\0';
        filter += t.pattern;
        filter += '\0';
    }
    char file[260] = {};
    OPENFILENAMEA ofn = DlgFileRequest(frame, filter.c_str(), file, sizeof file, nullptr,
                                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    if (!DlgGetSaveFileName(&ofn) || !file[0]) return false;
    const DWORD index = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= std::size(kTypes) ? ofn.nFilterIndex : 1;
    std::string path = file;
    const ViewOutput output = ViewOutputFor(&path, kTypes[index - 1].output);
    const bool saved = ViewSaveAsTo(path, output);
    if (saved && app::TraceEnabled()) app::Trace("view saved as %s", path.c_str());
    return saved;
}

void InstallViewSaveAsCommand() {
    static ViewSaveAsService service;
    service.InstallInFront();
}

}  // namespace publish
