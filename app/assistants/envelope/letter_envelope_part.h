// The envelope of a form letter: a second view, an envelope with the
// letter's address (and its return address when asked for), built by a
// temporary envelope assistant from the envelope template marked for
// letters.
#pragma once

#include <cstdint>
#include <memory>

#include "resource_tables.h"
#include "view_assistant.h"

namespace asst {

// The name of a letter's envelope: a format with the letter's name.
inline constexpr int kStringLetterEnvelopeName = 630;

class ALetterEnvelopePartAssistant : public APartAssistant {
public:
    ALetterEnvelopePartAssistant(int partType, int32_t returnAddress, int32_t landscape, uint16_t paperCode,
                                 const app::UnitLength& sideA, const app::UnitLength& sideB, AAssistant* owner)
        : APartAssistant(partType, owner, RECT{}, -1, -1, -1),
          m_returnAddress(returnAddress),
          m_landscape(landscape),
          m_paperCode(paperCode),
          m_sideA(sideA),
          m_sideB(sideB) {}
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::make_unique<ALetterEnvelopePartAssistant>(*this);
    }
    // Builds the envelope view; the letter's layout stays the current one.
    // Returns 0.
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
    // The envelope layout the last placing built; null before.
    HGLOBAL EnvelopeLayout() const { return m_built; }

private:
    int32_t m_returnAddress;
    int32_t m_landscape;
    uint16_t m_paperCode;
    app::UnitLength m_sideA;
    app::UnitLength m_sideB;
    HGLOBAL m_built = nullptr;
};

}  // namespace asst
