/*
 * Adds text to the document model, copies ranges out of it and cuts ranges from it. Text and Erase
 * walk the runs with a running offset and clamp the range to each run, so a range may begin or end
 * in mid-run. Erase relies on Length to bound its end, and on that bound to know that a paragraph
 * exists.
 */
#include "text_document.h"

#include <algorithm>
#include <utility>

namespace rtext {

std::array<uint16_t, kTabStops> DefaultTabStops() {
    std::array<uint16_t, kTabStops> stops{};
    for (size_t i = 0; i < kTabStops; ++i) stops[i] = static_cast<uint16_t>(kDefaultTabStep * (i + 1));
    return stops;
}

std::array<uint8_t, kTabStops> DefaultTabKinds() {
    std::array<uint8_t, kTabStops> kinds{};
    kinds.fill(kTabLeft);
    return kinds;
}

size_t Paragraph::Length() const {
    size_t n = 0;
    for (const Run& r : runs) n += r.text.size();
    return n;
}

// The sum counts one break too many, which is taken off at the end. The test for zero keeps a
// document without paragraphs from wrapping round to a huge value.
size_t TextDocument::Length() const {
    size_t n = 0;
    for (const Paragraph& p : paragraphs) n += p.Length() + 1;
    return n ? n - 1 : 0;
}

std::string TextDocument::Text(size_t start, size_t end) const {
    std::string out;
    size_t at = 0;
    for (size_t i = 0; i < paragraphs.size() && at < end; ++i) {
        if (i > 0) {
            // A break takes one position but yields two characters, so the result can be longer
            // than end - start.
            if (at >= start) out += "\r\n";
            ++at;
        }
        for (const Run& r : paragraphs[i].runs) {
            const size_t from = std::clamp(start, at, at + r.text.size()) - at;
            const size_t to = std::clamp(end, at, at + r.text.size()) - at;
            out.append(r.text, from, to - from);
            at += r.text.size();
        }
    }
    return out;
}

namespace {

// Removes [start, end) of one paragraph's runs (positions inside it).
void EraseInParagraph(Paragraph& p, size_t start, size_t end) {
    size_t at = 0;
    for (Run& r : p.runs) {
        const size_t from = std::clamp(start, at, at + r.text.size()) - at;
        const size_t to = std::clamp(end, at, at + r.text.size()) - at;
        // Advanced before the erase, so that start and end keep referring to offsets in the text
        // as it was.
        at += r.text.size();
        r.text.erase(from, to - from);
    }
    std::erase_if(p.runs, [](const Run& r) { return r.text.empty(); });
}

}  // namespace

void TextDocument::Erase(size_t start, size_t end) {
    end = std::min(end, Length());
    if (start >= end) return;
    // Paragraph of a position and the position inside it.
    auto locate = [&](size_t pos) {
        size_t at = 0, i = 0;
        for (; i + 1 < paragraphs.size(); ++i) {
            const size_t len = paragraphs[i].Length();
            // A position at the end of a paragraph stays in it. With "ab" and "cd", Erase(2, 3)
            // runs from offset 2 of the first to offset 0 of the second, which removes only the
            // break.
            if (pos <= at + len) break;
            at += len + 1;
        }
        return std::pair<size_t, size_t>{i, pos - at};
    };
    const auto [first, inFirst] = locate(start);
    const auto [last, inLast] = locate(end);
    if (first == last) {
        EraseInParagraph(paragraphs[first], inFirst, inLast);
        return;
    }
    EraseInParagraph(paragraphs[first], inFirst, paragraphs[first].Length());
    EraseInParagraph(paragraphs[last], 0, inLast);
    // The merged paragraph keeps the first one's indents, alignment and tabs; only the runs move
    // over.
    for (Run& r : paragraphs[last].runs) paragraphs[first].runs.push_back(std::move(r));
    paragraphs.erase(paragraphs.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                     paragraphs.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

void TextDocument::AddRun(const CharFormat& format, std::string text) {
    if (paragraphs.empty()) paragraphs.emplace_back();
    std::vector<Run>& runs = paragraphs.back().runs;
    if (!runs.empty() && runs.back().format == format)
        runs.back().text += text;
    else
        runs.push_back(Run{format, std::move(text)});
}

}  // namespace rtext
