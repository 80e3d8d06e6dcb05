// The envelope assistant: a one-page envelope view whose page is the
// envelope, with the recipient's address and, when the template has one,
// the return address.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document_records.h"
#include "letter_parts.h"
#include "platform/win_types.h"
#include "resource_tables.h"
#include "view_assistant.h"

namespace asst {

// One element of an address: the field, the line it goes on and the texts
// around it.
struct AddressEntry {
    uint32_t field = 0;
    int line = 0;
    std::string before;
    std::string after;
};

// The entries of the current format of `formats` whose slots hold a field,
// in format order.
std::vector<AddressEntry> AsstAddressEntries(const app::AMailAssistantRes& formats);

// The address: entries of one line joined by single blanks, a line break
// where the line number grows; fields that do not exist and pictures are
// left out.
std::vector<TextPiece> AsstAddressPieces(DocumentRecord* doc, const std::vector<AddressEntry>& entries);
// The same as a text with stored field references.
std::string AsstAddressText(DocumentRecord* doc, const std::vector<AddressEntry>& entries);

// A text: the return address and the closing of a letter, written at the
// letter's caret in a paragraph of its own; outside a letter (and always
// for `ownObject`) a text object of its own in the body.
class AEnvelopeTextPartAssistant : public APartAssistant {
public:
    AEnvelopeTextPartAssistant(int partType, AAssistant* owner, const RECT& rect, std::string text, int style,
                               bool ownObject = false)
        : APartAssistant(partType, owner, rect, style, -1, -1), m_text(std::move(text)), m_ownObject(ownObject) {}
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::make_unique<AEnvelopeTextPartAssistant>(*this);
    }
    // The object's slot; 0 when nothing was made (an empty text) or the
    // text went into the letter.
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    bool m_ownObject;
};

// The recipient's address: in a letter a paragraph at the caret between
// line breaks; otherwise a text object of its own.
class AInsideAddressPartAssistant : public APartAssistant {
public:
    AInsideAddressPartAssistant(int partType, AAssistant* owner, const RECT& rect, std::vector<AddressEntry> entries,
                                int style)
        : APartAssistant(partType, owner, rect, style, -1, -1), m_entries(std::move(entries)) {}
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::make_unique<AInsideAddressPartAssistant>(*this);
    }
    // The slot of the object of its own; 0 in a letter or when none was
    // made.
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
    const std::vector<AddressEntry>& Entries() const { return m_entries; }

protected:
    uint16_t PlaceOwnObject(int32_t xScale, int32_t yScale);

private:
    std::vector<AddressEntry> m_entries;
};

// The address on a letter's envelope: always an object of its own, which
// becomes the owner's letter object. No object for an address without
// entries.
class AEnvelopeAddressPartAssistant : public AInsideAddressPartAssistant {
public:
    using AInsideAddressPartAssistant::AInsideAddressPartAssistant;
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::make_unique<AEnvelopeAddressPartAssistant>(*this);
    }
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
};

// The salutation: the opening, the fields (a blank before each one that
// follows something) and the closing; a field of kNoFieldId is left out.
inline constexpr uint32_t kNoFieldId = 0xFFFFFFFF;
std::vector<TextPiece> AsstSalutationPieces(uint32_t firstField, uint32_t secondField, const std::string& opening,
                                            const std::string& closing);
// The same as a text with stored field references.
std::string AsstSalutationText(uint32_t firstField, uint32_t secondField, const std::string& opening,
                               const std::string& closing);

// The salutation: in a letter a paragraph at the caret between line
// breaks; outside a letter a text object of its own.
class ASalutationPartAssistant : public APartAssistant {
public:
    ASalutationPartAssistant(int partType, AAssistant* owner, const RECT& rect, uint32_t firstField, uint32_t secondField,
                             std::string opening, std::string closing)
        : APartAssistant(partType, owner, rect, -1, -1, -1),
          m_first(firstField),
          m_second(secondField),
          m_opening(std::move(opening)),
          m_closing(std::move(closing)) {}
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ASalutationPartAssistant>(*this); }
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
    std::string Text() const { return AsstSalutationText(m_first, m_second, m_opening, m_closing); }

private:
    uint32_t m_first;
    uint32_t m_second;
    std::string m_opening;
    std::string m_closing;
};

class AEnvelopeAssistant : public AAssistant {
public:
    // doc null: the current document. The name is the next default
    // envelope name.
    explicit AEnvelopeAssistant(DocumentRecord* doc);
    AEnvelopeAssistant(const AEnvelopeAssistant& other);
    void Assign(const AAssistant& other) override;
    AAssistant* Clone() const override { return new AEnvelopeAssistant(*this); }
    int SetEnvelopeOrientation(int32_t landscape) override {
        m_landscape = landscape;
        return 1;
    }
    int SetEnvelopeSize(uint16_t code) override {
        m_paperCode = code;
        return 1;
    }
    int SetEnvelopeSideA(const app::UnitLength& side) override {
        m_sideA = side;
        return 1;
    }
    int SetEnvelopeSideB(const app::UnitLength& side) override {
        m_sideB = side;
        return 1;
    }
    // The envelope layout, its page the envelope (always wider than high),
    // the default printer's settings turned as chosen; null when no layout
    // could be made.
    HGLOBAL BuildView() override;

    int32_t Landscape() const { return m_landscape; }
    uint16_t PaperCode() const { return m_paperCode; }
    const app::UnitLength& SideA() const { return m_sideA; }
    const app::UnitLength& SideB() const { return m_sideB; }

private:
    int32_t m_landscape = 1;
    uint16_t m_paperCode = 0;
    app::UnitLength m_sideA{2, 0};
    app::UnitLength m_sideB{2, 0};
};

}  // namespace asst
