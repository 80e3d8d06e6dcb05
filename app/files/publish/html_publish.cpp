/*
 * Publishes a view as a chain of linked HTML files whose names derive from one target path.
 * HtmlPublishPages and HtmlPublishView each drive an HtmlRun: Start, then Page for every filled
 * page, then Finish for the index and closing pages. The page content is not passed along but
 * collected in state shared with the views code, which HtmlWritePage turns into a table and which
 * has to be reset between pages. The run also changes the shared row tolerance and puts it back
 * when it is destroyed.
 */
#include "html_publish.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "message_box.h"
#include "model/view_records.h"
#include "objects/publish_items.h"
#include "print/render_pages.h"
#include "preferences.h"
#include "view_context.h"

namespace publish {

namespace {

// The page head declares the bytes' code page: texts stay in code page 1252.
constexpr const char* kPageHeadFront = "<html><head><title>";
constexpr const char* kPageHeadBack =
    "</title><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"><vlm base></head>"
    "<body><vlm top>";
// With 32 pages the index shows rows of 15, 15 and 2 links.
constexpr int kLinksPerIndexRow = 15;

std::string Escaped(std::string_view text) {
    std::string out;
    views::HtmlAppendText(text, &out);
    return out;
}

// A bundle template with its "%s" and "%d" filled in order from `args`
// ("%%" is a percent sign); a template asking for more than given gets
// empty texts, so a damaged bundle string cannot read past the arguments.
std::string FillTemplate(int id, const std::vector<std::string>& args) {
    const std::string form = app::UtilLoadText(id);
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '%' && i + 1 < form.size()) {
            const char kind = form[i + 1];
            if (kind == 's' || kind == 'd') {
                // Both kinds insert the text as it stands, so callers turn numbers into text
                // first, and a percent sign inside an argument is not read again. "%s of %d%%"
                // with the single argument "3" gives "3 of %".
                if (next < args.size()) out += args[next];
                ++next;
                ++i;
                continue;
            }
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += form[i];
    }
    return out;
}

// Where the name part (after the folder) starts.
size_t NameStart(std::string_view target) {
    // The colon counts too, so the name in "C:list.htm" starts after the drive.
    const size_t cut = target.find_last_of("/\\:");
    return cut == std::string_view::npos ? 0 : cut + 1;
}

// Links use the short name without a folder, because the pages lie side by side.
std::string LinkName(std::string_view target, int page) { return Escaped(HtmlPageName(target, page, true)); }

// The links go in the order first, previous, next, last and index, which the templates must
// follow. The total is not known yet while a page is written, so "next" is simply page + 1 and
// "last" a fixed name; Finish later writes the closing page under both. On page 1, "previous"
// leads to page 1 itself.
std::string NavigationBar(int page, std::string_view target, const HtmlOptions& options) {
    std::vector<std::string> links{LinkName(target, 1), LinkName(target, page > 1 ? page - 1 : 1),
                                   LinkName(target, page + 1), LinkName(target, kPageLast)};
    if (options.index) links.push_back(LinkName(target, kPageIndex));
    return FillTemplate(options.index ? kStrNavBarIndex : kStrNavBar, links);
}

}  // namespace

// Without stored preferences only the bottom navigation bar is on and the row tolerance is 25. The
// footer is read into 256 bytes, its terminator included.
HtmlOptions HtmlOptionsInit() {
    HtmlOptions o;
    o.index = app::PrefGetIntApp(kPrefHtmlIndex, 0) != 0;
    o.border = app::PrefGetIntApp(kPrefHtmlBorder, 0) != 0;
    o.navTop = app::PrefGetIntApp(kPrefHtmlNavTop, 0) != 0;
    o.navBottom = app::PrefGetIntApp(kPrefHtmlNavBottom, 1) != 0;
    char footer[256] = {};
    app::PrefGetString(kPrefHtmlFooter, "", footer, sizeof footer);
    o.footer = footer;
    o.rowTolerance = static_cast<int32_t>(app::PrefGetIntApp(kPrefHtmlRowTolerance, 25));
    return o;
}

void HtmlOptionsSave(const HtmlOptions& o) {
    app::PrefSetIntApp(kPrefHtmlIndex, o.index);
    app::PrefSetIntApp(kPrefHtmlBorder, o.border);
    app::PrefSetIntApp(kPrefHtmlNavTop, o.navTop);
    app::PrefSetIntApp(kPrefHtmlNavBottom, o.navBottom);
    app::PrefSetString(kPrefHtmlFooter, o.footer.c_str());
}

// For "/w/list.htm", page 1 keeps the name, page 3 is "/w/list_3.htm" and the last page
// "/w/list_last.htm"; the short form drops "/w/". A dot in a folder name is no extension, and a
// name without one ends in a dot: page 2 of "list" is "list_2.".
std::string HtmlPageName(std::string_view target, int page, bool shortForm) {
    const size_t start = NameStart(target);
    const size_t dot = target.find_last_of('.');
    const bool hasDot = dot != std::string_view::npos && dot >= start;
    std::string_view base = hasDot ? target.substr(0, dot) : target;
    const std::string_view ext = hasDot ? target.substr(dot + 1) : std::string_view{};
    if (shortForm) base = base.substr(start);
    std::string out(base);
    if (page == kPageLast) out += "_last";
    else if (page == kPageIndex) out += "_index";
    else if (page > 1) out += "_" + std::to_string(page);
    out += '.';
    out += ext;
    return out;
}

// Binary mode keeps the line ends as they were built. A full disk may show only at the flush or
// the close, so both results count, and the file is closed even after a failed write.
bool WriteBlockToFile(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    return written && flushed && closed;
}

bool HtmlWritePage(int page, std::string_view target, std::string_view viewName, const HtmlOptions& options,
                   std::string* out) {
    std::string table;
    // The table is made first, so `out` stays untouched when there is none.
    if (!out || !views::HtmlWritePageTable(options.border, &table)) return false;
    out->clear();
    *out += kPageHeadFront;
    *out += Escaped(viewName);
    *out += kPageHeadBack;
    if (options.navTop) *out += NavigationBar(page, target, options);
    *out += table;
    if (options.navBottom) *out += NavigationBar(page, target, options);
    if (!options.footer.empty()) {
        // Passed twice because the template can show the footer text in two places.
        const std::string footer = Escaped(options.footer);
        *out += FillTemplate(kStrFooter, {footer, footer});
    }
    *out += FillTemplate(kStrPageEnd, {});
    return true;
}

bool HtmlWriteIndexPage(int pages, std::string_view target, std::string_view viewName, const HtmlOptions& options,
                        std::string* out) {
    // False here also means that no index is wanted, so Finish does not take it as a failure.
    if (!out || !options.index) return false;
    *out = FillTemplate(kStrIndexHead, {Escaped(viewName)});
    for (int j = 1; j <= pages; ++j) {
        *out += "<td><a href=\"" + LinkName(target, j) + "\">" + std::to_string(j) + "</a></td>";
        if (j % kLinksPerIndexRow == 0) *out += "<tr>\r\n";
    }
    *out += FillTemplate(kStrIndexEnd, {LinkName(target, 1), LinkName(target, pages)});
    return true;
}

std::string HtmlClosingPage(std::string_view target, int pages) {
    return "<html><head><title>Last Page</title></head><body><hr><a href=\"" + LinkName(target, 1) +
           "\">First</a> | <a href=\"" + LinkName(target, pages) + "\">Previous</a><br><hr></body></html>";
}

HtmlRun::HtmlRun(std::string target, std::string viewName, HtmlOptions options)
    : target_(std::move(target)), viewName_(std::move(viewName)), options_(std::move(options)) {}

// Covers each way out of a run, early returns included. A run that never started has saved no
// tolerance and must not set one.
HtmlRun::~HtmlRun() {
    if (started_) {
        views::PublishResetPage(true);
        views::PublishSetRowTolerance(tolerance_);
    }
}

bool HtmlRun::Start() {
    if (target_.empty()) return false;
    // The longest name a run can write: the index page or the highest page number.
    const size_t longest = std::max(HtmlPageName(target_, kPageIndex, false).size(),
                                    HtmlPageName(target_, kMaxHtmlPages, false).size());
    // Checked before anything is written, so a run does not stop halfway over a long name. The
    // "_last" name needs no check, being one character shorter than "_index".
    if (longest > kMaxPageName) {
        app::ShowMessageId(kMsgPageNameTooLong, MB_OK | MB_ICONSTOP, {target_.c_str()});
        return false;
    }
    // The old tolerance has to be read before it is replaced, since the destructor restores it
    // from here.
    tolerance_ = views::PublishRowTolerance();
    views::PublishSetRowTolerance(options_.rowTolerance);
    views::PublishResetPage(true);
    started_ = true;
    return true;
}

bool HtmlRun::Write(int page, const std::string& text) {
    const std::string path = HtmlPageName(target_, page, false);
    if (WriteBlockToFile(path, text)) return true;
    app::ShowMessageId(kMsgPageNotWritten, MB_OK | MB_ICONSTOP, {path.c_str()});
    // Stays set, so later calls of Page and Finish stop at once and the user sees one message
    // rather than one per page.
    failed_ = true;
    return false;
}

bool HtmlRun::Page() {
    if (!started_ || failed_) return false;
    std::string text;
    const bool made = HtmlWritePage(next_, target_, viewName_, options_, &text);
    views::PublishResetPage(true);
    // A page without a table is no failure, and its number is not used up, so the file numbers
    // stay without gaps.
    if (!made) return true;
    if (!Write(next_, text)) return false;
    ++next_;
    return true;
}

int HtmlRun::Finish() {
    if (!started_ || failed_) return 0;
    const int pages = Pages();
    std::string index;
    if (HtmlWriteIndexPage(pages, target_, viewName_, options_, &index) && !Write(kPageIndex, index)) return 0;
    const std::string closing = HtmlClosingPage(target_, pages);
    // The same text goes out twice: as page + 1 it answers the "next" link of the last real page,
    // and as the last page it answers the "last" links. After 3 pages of "list.htm" these are
    // "list_4.htm" and "list_last.htm", and the result is 4.
    if (!Write(pages + 1, closing) || !Write(kPageLast, closing)) return 0;
    return pages + 1;
}

int HtmlPublishPages(const std::string& target, std::string_view viewName, const HtmlOptions& options,
                     const PageSource& source, int maxPages) {
    if (!source) return 0;
    HtmlRun run(target, std::string(viewName), options);
    if (!run.Start()) return 0;
    // `b` counts the source's pages, while the run numbers its files itself: if page 2 is skipped,
    // page 3 goes into the file numbered 2.
    for (int b = 1; b <= std::min(maxPages, kMaxHtmlPages); ++b) {
        views::PublishResetPage(true);
        const PageFill fill = source(b);
        if (fill == PageFill::kNoMorePages) break;
        if (fill == PageFill::kSkipped) {
            // Drops whatever the source had collected before it skipped the page.
            views::PublishResetPage(true);
            continue;
        }
        if (!run.Page()) return 0;
    }
    return run.Finish();
}

int HtmlPublishView(const std::string& target, const HtmlOptions& options) {
    const auto* l = static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
    if (!l) return 0;
    // The name may fill its whole field without a terminator, so its length is bounded by the
    // field's size.
    HtmlRun run(target, std::string(l->name, strnlen(l->name, sizeof l->name)), options);
    if (!run.Start()) return 0;
    bool failed = false;
    views::ViewWalkPublishPages(true, kMaxHtmlPages, [&] {
        // Returning false ends the walk at the first page that could not be written; `failed`
        // carries that past the walk, so Finish is not called.
        failed = !run.Page();
        return !failed;
    });
    return failed ? 0 : run.Finish();
}

}  // namespace publish
