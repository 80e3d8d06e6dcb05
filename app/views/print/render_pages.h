// Every page of a list view rendered as rich text and plain text (for
// publishing and sending a view): the pages the page table builds, each
// page across, header, records and footer, each object describing itself
// as a publishing item.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "objects/publish_items.h"

namespace views {

// Rendering stops after this many pages (the page counter is 16 bits).
inline constexpr int kMaxRenderedPages = 32000;
// Shown when a view renders no rich text at all.
inline constexpr int kMsgNothingRendered = 33459;

// The position of the first face of the font-face table named exactly
// `name` (case counts); 0 when none.
int PublishFindFace(const char* name);

// The number of face `face` in the font table of the rich text being
// rendered (faces are numbered as the pages first use them).
int RtfFontNumber(int face);

// The RTF of one page's items: each item a paragraph in its font size,
// bold, italic, underline and colour (numbered in the publishing colour
// table); an item with a rich-text frame is that frame; a page break
// before every page but the first.
void RtfWritePage(const std::vector<PublishItem>& items, bool first, std::string* out);
// The RTF document around the pages: header with the font table and the
// colour table the pages used, and the closing brace.
std::string RtfComplete(const std::string& pages);

// Walks every page of the current list view, each page across on its own,
// with every object of the header, the records and the footer describing
// itself as a publishing item (HTML mode with `html`); `pageDone` sees each
// page's items and returns false to stop. A form walks its pages for the
// record it shows. The pages seen; -1 without a view. The view's scale, origin and pages are as before
// afterwards.
int ViewWalkPublishPages(bool html, int maxPages, const std::function<bool()>& pageDone);

// Whether page `page` of the current form can be shown (a multi-page
// letter's pages after its text cannot); the walk passes over the pages it
// refuses. Without one every page of a form is walked.
using FormPageShownTest = bool (*)(int page);
void PublishSetFormPageTest(FormPageShownTest test);
// The installed test's answer for `page`; true without a test.
bool FormPageIsShown(int page);

// Renders every page of the current view (at most `maxPages`) into `rtf`
// and `text`: 1 when rich text was produced; 0 when nothing was produced
// (message 33459 shown). The view's scale, origin, page view and current
// page are as before afterwards.
int ViewRenderAllPages(std::string* rtf, std::string* text, uint32_t flags, int maxPages = kMaxRenderedPages);

}  // namespace views
