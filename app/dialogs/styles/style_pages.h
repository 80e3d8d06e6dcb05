// The style editor's pages: each is a child dialog that shows one part of
// a style (Load) and writes it back (Save). Colours are chosen in lists
// made in place of the templates' placeholders.
#pragma once

#include <array>
#include <cstdint>

#include "dialog_classes.h"
#include "style_classes.h"

namespace styles {

// Pages by tab index and their templates.
enum StylePageIndex { kPageTextFont, kPageObjectLines, kPageLabelFont, kPagePicture, kPagePartLines };
inline constexpr UINT kPageTemplates[] = {32678, 32680, 32676, 32677, 32679};

class StylePage : public ASubDialog {
public:
    StylePage(UINT templateId, CWnd* editor) : ASubDialog(templateId, editor) {}
    virtual void Load(const AStyleSheet& style) = 0;
    virtual void Save(AStyleSheet* style) = 0;
};

// Null for an index outside the five pages.
StylePage* StylePageCreate(int index, CWnd* editor);

// A colour list made in place of a placeholder control (hidden and
// disabled); null when the placeholder is missing. The list's id is the
// placeholder's + 1000.
HWND ColourListCreate(HWND page, int placeholder);
void ColourListSet(HWND list, uint32_t colour);
// False when the list is missing or shows no colour: the caller keeps its own.
bool ColourListGet(HWND list, uint32_t* colour);
inline constexpr int kColourListOffset = 1000;

}  // namespace styles
