// The form-letter assistant: a one-page letter view whose body is one
// letter object, written by the letter's parts (date, addresses,
// salutation, blank lines, closing) as paragraphs, with an envelope view
// built first when the letter asks for one.
#pragma once

#include "document_records.h"
#include "envelope_pages.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// Part types of a letter's template (the envelope step is
// kLetterEnvelopeStep).
inline constexpr int kLetterBodyPart = 21;
inline constexpr int kBlankLinePart = 32;

class ALetterAssistant : public AAssistant {
    DECLARE_DYNAMIC(ALetterAssistant)
public:
    // doc null: the current document. The name is the next default name of
    // a form letter.
    explicit ALetterAssistant(DocumentRecord* doc);
    ALetterAssistant(const ALetterAssistant& other) = default;
    AAssistant* Clone() const override { return new ALetterAssistant(*this); }
    // The envelope part (when there is one) builds its envelope view and
    // leaves the list; then the letter layout is made, shown, and its parts
    // write the letter, which stays in edit with its editor shown. Null
    // when the table question was cancelled or no layout could be made.
    HGLOBAL BuildView() override;
};

// True when `owner` is a form-letter assistant.
bool AsstIsLetter(const AAssistant* owner);

}  // namespace asst
