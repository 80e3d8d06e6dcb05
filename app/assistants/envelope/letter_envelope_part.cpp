/*
 * Builds the envelope of a form letter as a view of its own, through an envelope assistant that
 * lives only while the part is placed. The paper, table and name are set on that assistant, then
 * each template entry becomes a part filled from the letter's address and return address, and
 * BuildView makes the layout. The letter's own parts must therefore still be in its list when this
 * part is placed.
 */
#include "letter_envelope_part.h"

#include <cstdio>
#include <string>

#include "element_parts.h"
#include "envelope_assistant.h"
#include "platform/win_resources.h"
#include "app_state.h"

namespace asst {

namespace {

constexpr int kAddressEntry = 15, kReturnAddressEntry = 35, kReturnAddressStepEntry = 12;

// The first template marked for letters, else the first one.
void SeekLetterTemplate(app::AAssistantRes& templates) {
    templates.Rewind();
    while (!templates.IsEnd() && !templates.GetFlag3()) templates.SeekRecord(1);
    if (templates.IsEnd()) templates.Rewind();
}

std::string EnvelopeName(const std::string& letterName) {
    char format[128] = {};
    // Without the format string the envelope simply bears the letter's name; a formatted name is
    // cut at 255 characters.
    if (::LoadStringA(app::App().resources, kStringLetterEnvelopeName, format, sizeof format) <= 0) return letterName;
    char name[256] = {};
    std::snprintf(name, sizeof name, format, letterName.c_str());
    return name;
}

// The part of one template entry for the letter's envelope; null for
// entries the letter has nothing for.
std::unique_ptr<APartAssistant> EnvelopeEntryPart(const app::TemplateEntry& entry, AAssistant& letter,
                                                  AEnvelopeAssistant& envelope, bool returnAddress) {
    if (entry.partCode == kAddressEntry) {
        const auto* address = dynamic_cast<const AInsideAddressPartAssistant*>(AsstFindPartById(letter.Parts(), kAddressEntry, 0));
        if (!address) return nullptr;
        return std::make_unique<AEnvelopeAddressPartAssistant>(kAddressEntry, &envelope, entry.rect, address->Entries(), -1);
    }
    if (entry.partCode == kReturnAddressEntry || entry.partCode == kReturnAddressStepEntry) {
        if (!returnAddress) return nullptr;
        // The text is looked up under type 12 whichever of the two entries, 12 or 35, asks for it.
        const auto* text =
            dynamic_cast<const AEnvelopeTextPartAssistant*>(AsstFindPartById(letter.Parts(), kReturnAddressStepEntry, 0));
        if (!text) return nullptr;
        return std::make_unique<AEnvelopeTextPartAssistant>(entry.partCode, &envelope, entry.rect, text->Text(), -1, true);
    }
    // Types 23 to 26 take nothing from the letter: they are made from the template entry alone,
    // with no style words.
    if (entry.partCode >= 23 && entry.partCode <= 26) {
        const TemplateEntry shape{entry.partCode, entry.rect, entry.parameter};
        return AsstMakeElementPart(shape, envelope, StyleWords{});
    }
    return nullptr;
}

}  // namespace

int ALetterEnvelopePartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    (void)xScale;
    (void)yScale;
    AAssistant* letter = Owner();
    if (!letter) return 0;
    // The parts added below point to this local as their owner and go with it; only the built
    // layout's handle outlives the call, in m_built.
    AEnvelopeAssistant envelope(letter->Document());
    envelope.SetEnvelopeOrientation(m_landscape);
    envelope.SetEnvelopeSize(m_paperCode);
    envelope.SetEnvelopeSideA(m_sideA);
    envelope.SetEnvelopeSideB(m_sideB);
    envelope.SetTableChoice(letter->ChooseMainTable(0));
    envelope.m_name = EnvelopeName(letter->m_name);
    app::AAssistantRes templates;
    SeekLetterTemplate(templates);
    // Still at the end after the rewind means an empty table: nothing is built and m_built stays
    // as it was.
    if (templates.IsEnd()) return 0;
    app::TemplateEntry entry{};
    // The list ends at the first entry that cannot be read or has part code 0.
    for (int i = 0; templates.GetEntry(i, entry) && entry.partCode != 0; ++i)
        envelope.Parts().Add(EnvelopeEntryPart(entry, *letter, envelope, m_returnAddress != 0));
    envelope.SetRect(templates.GetRect());
    m_built = envelope.BuildView();
    return 0;
}

}  // namespace asst
