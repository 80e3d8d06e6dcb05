// A view published as linked HTML pages: one file per content page named
// after the target file, optional navigation bars, an index page and a
// closing page. The pages themselves come from a page source that fills
// the publishing items (views/objects/publish_items.h) one page at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace publish {

// Preferences (value-name string ids) of the HTML options.
inline constexpr int kPrefHtmlIndex = 38371, kPrefHtmlBorder = 38372, kPrefHtmlNavTop = 38373,
                     kPrefHtmlNavBottom = 38374, kPrefHtmlFooter = 38375, kPrefHtmlRowTolerance = 38377;
// Page texts of the language bundle.
inline constexpr int kStrIndexHead = 38383, kStrIndexEnd = 38384, kStrNavBar = 38385, kStrNavBarIndex = 38386,
                     kStrFooter = 38387, kStrPageEnd = 38388;
// Messages: a page file that cannot be written; a target whose page names
// would be too long.
inline constexpr int kMsgPageNotWritten = 33693, kMsgPageNameTooLong = 33694;

// Page numbers of the two extra pages.
inline constexpr int kPageLast = -1, kPageIndex = -2;
// A run stops after this many content pages.
inline constexpr int kMaxHtmlPages = 32000;
// The longest page file name accepted (a path).
inline constexpr size_t kMaxPageName = 259;

struct HtmlOptions {
    bool index = false;
    bool border = false;
    bool navTop = false;
    bool navBottom = true;
    std::string footer;
    int32_t rowTolerance = 25;
};

// The options as the preferences hold them.
HtmlOptions HtmlOptionsInit();
// Stores the options in the preferences.
void HtmlOptionsSave(const HtmlOptions& options);

// The file name of page `page` of a run writing `target`: page 0 or 1 the
// target itself, kPageLast "<base>_last.<ext>", kPageIndex
// "<base>_index.<ext>", others "<base>_<n>.<ext>". The extension is what
// follows the name's last full stop (none: empty, the name still ends in a
// full stop). The short form drops the folder (for links between pages).
std::string HtmlPageName(std::string_view target, int page, bool shortForm);

// Creates or truncates `path` and writes `data` whole; false when the file
// cannot be created or any write (or the close) fails.
bool WriteBlockToFile(const std::string& path, std::string_view data);

// What a page source did for page `page` (counted from 1).
enum class PageFill { kFilled, kSkipped, kNoMorePages };
using PageSource = std::function<PageFill(int page)>;

// One content page from the collected items: head, navigation, the item
// table, footer and page end; false (nothing written) when nothing was
// collected.
bool HtmlWritePage(int page, std::string_view target, std::string_view viewName, const HtmlOptions& options,
                   std::string* out);
// The index page linking content pages 1 .. pages; false when the options
// ask for none.
bool HtmlWriteIndexPage(int pages, std::string_view target, std::string_view viewName, const HtmlOptions& options,
                        std::string* out);
// The closing page, linked from the last content page's "next".
std::string HtmlClosingPage(std::string_view target, int pages);

// One publishing run, fed page by page: Start checks the names and takes
// the options' row tolerance, Page writes the items collected so far as the
// next content page (none collected: no page) and clears them, Finish
// writes the index and closing pages and puts the tolerance back.
class HtmlRun {
public:
    HtmlRun(std::string target, std::string viewName, HtmlOptions options);
    ~HtmlRun();
    HtmlRun(const HtmlRun&) = delete;
    HtmlRun& operator=(const HtmlRun&) = delete;
    // False (kMsgPageNameTooLong shown) when no name or too long a name.
    bool Start();
    // False when the page could not be written (kMsgPageNotWritten shown
    // naming the file); the run is then over.
    bool Page();
    // Content pages written plus 1; 0 when the run failed.
    int Finish();
    int Pages() const { return next_ - 1; }

private:
    bool Write(int page, const std::string& text);
    std::string target_, viewName_;
    HtmlOptions options_;
    int32_t tolerance_ = 0;
    int next_ = 1;
    bool started_ = false, failed_ = false;
};

// Publishes the pages `source` fills: each filled page that collected
// items is written as the next content page; then the index page and the
// closing page (as page N + 1 and as the last page). The number of content
// pages plus 1; 0 when no target is given, its page names are too long
// (kMsgPageNameTooLong shown) or a page cannot
// be written (kMsgPageNotWritten naming the file; the run stops there).
int HtmlPublishPages(const std::string& target, std::string_view viewName, const HtmlOptions& options,
                     const PageSource& source, int maxPages = kMaxHtmlPages);

// Publishes the current view through its page walk (every page, each page
// across on its own; a form's pages for the record it shows) as
// HtmlPublishPages does; 0 without a view.
int HtmlPublishView(const std::string& target, const HtmlOptions& options);

}  // namespace publish
