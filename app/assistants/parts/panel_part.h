// The repeating panel of a form: a part of its own in the body that repeats
// one row of a related table's records, its fields side by side in the row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// Reported when not every chosen field fits in the panel's row (the number
// placed as its argument).
inline constexpr int kMsgPanelFieldsNotPlaced = 33624;
// A panel lies this far inside its rectangle (one point).
inline constexpr int32_t kPanelInset = 320;

class APanelPartAssistant : public APartAssistant {
public:
    APanelPartAssistant(int partType, AAssistant* owner, const RECT& rect, std::vector<uint32_t> fieldIds,
                        uint16_t table, int style)
        : APartAssistant(partType, owner, rect, style, -1, -1), m_fieldIds(std::move(fieldIds)), m_table(table) {}
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<APanelPartAssistant>(*this); }
    // The panel under the current layout's body, as many rows high as fit,
    // as wide as the fields that fit in its row; 0.
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
    const std::vector<uint32_t>& FieldIds() const { return m_fieldIds; }
    uint16_t Table() const { return m_table; }

private:
    std::vector<uint32_t> m_fieldIds;
    uint16_t m_table;
};

}  // namespace asst
