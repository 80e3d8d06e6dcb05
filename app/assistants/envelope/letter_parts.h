// A form letter is one rich-text object kept in edit while the assistant
// builds it: the letter body part makes that object, and the letter's other
// parts (inserted text, salutation, inside address) each set the indents
// of the paragraph at the caret and write their text and field references
// into it. Outside a letter those parts make text objects of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "text_parts.h"
#include "view_assistant.h"

namespace asst {

// One piece written into a text: plain text, or a field reference when
// `field` is not 0.
struct TextPiece {
    std::string text;
    uint32_t field = 0;
};

// What the letter body part asks of the program before it makes the
// letter's object: show the new layout in design at actual size.
class LetterViewHost {
public:
    virtual ~LetterViewHost() = default;
    virtual void ShowLayoutInDesign(HGLOBAL layout) = 0;
};
// Null puts back the program's own.
void AsstSetLetterViewHost(LetterViewHost* host);
// Shows `layout` through the host: the letter is written in that view.
void AsstShowLetterLayout(HGLOBAL layout);

// The edit window of the owner's letter while the letter is being written
// (its letter index names a letter object of the layout being built that
// is in edit); null otherwise.
HWND AsstLetterEditor(const AAssistant* owner);
// The part's rectangle, scaled and kept inside the letter object, becomes
// the indents of the paragraph at the caret. False when the letter object
// or its editor is missing, or the editor refused the indents.
bool AsstPlaceLetterParagraph(const APartAssistant& part, int32_t xScale, int32_t yScale);
// Writes the pieces at the letter's caret: texts through message 86,
// references through 93. False when the letter object refused one.
bool AsstWriteIntoLetter(const AAssistant* owner, const std::vector<TextPiece>& pieces);

// The letter's text object (a letter body), made in the body at the part's
// rectangle; it becomes the owner's letter and stays in edit, its editor
// hidden. The object's slot, 0 when none was made.
class ALetterBodyPartAssistant : public APartAssistant {
public:
    ALetterBodyPartAssistant(int partType, AAssistant* owner, const RECT& rect, int style)
        : APartAssistant(partType, owner, rect, style, -1, -1) {}
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::make_unique<ALetterBodyPartAssistant>(*this);
    }
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
};

// A blank line of a form letter: an empty paragraph at the part's
// indents. Nothing outside a form letter.
class ABlankLinePartAssistant : public APartAssistant {
public:
    ABlankLinePartAssistant(int partType, AAssistant* owner, const RECT& rect)
        : APartAssistant(partType, owner, rect, -1, -1, -1) {}
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ABlankLinePartAssistant>(*this); }
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
};

// The current date. In a form letter a paragraph of the letter holding the
// date field in the long date format; elsewhere the date's own text object.
class ALetterDatePartAssistant : public ADatePartAssistant {
public:
    using ADatePartAssistant::ADatePartAssistant;
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ALetterDatePartAssistant>(*this); }
    // 0 in a letter; otherwise the text object's slot.
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
};

}  // namespace asst
