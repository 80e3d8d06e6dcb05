// The form assistant: a new form view whose body shows the fields the user
// chose, placed in the chosen layout template's body area.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document_records.h"
#include "part_placement.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// Places field objects, with their labels, in its rectangle of the body.
class ABodyPartAssistant : public APartAssistant {
public:
    ABodyPartAssistant(int partType, AAssistant& owner, const RECT& rect, std::vector<uint32_t> fieldIds,
                       uint16_t table);
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ABodyPartAssistant>(*this); }
    // Into the current layout, the rectangle scaled into layout units.
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
    const std::vector<uint32_t>& FieldIds() const { return m_fieldIds; }
    // Every occurrence of `field` leaves the list.
    void RemoveField(uint32_t field) { std::erase(m_fieldIds, field); }
    uint16_t Table() const { return m_table; }

private:
    AAssistant* m_owner;
    std::vector<uint32_t> m_fieldIds;
    uint16_t m_table;
};

class AFormAssistant : public AAssistant {
public:
    // doc null: the current document. The name is the next default form name.
    explicit AFormAssistant(DocumentRecord* doc);
    AFormAssistant(const AFormAssistant& other);
    void Assign(const AAssistant& other) override;
    AAssistant* Clone() const override { return new AFormAssistant(*this); }
    int GetFieldArrangement() const override { return m_fieldArrangement; }
    int SetFieldArrangement(int value) override {
        m_fieldArrangement = value;
        return 1;
    }
    int GetDetailTable() const override { return m_detailTable; }
    int SetDetailTable(uint16_t table) override {
        m_detailTable = static_cast<int16_t>(table);
        return 1;
    }
    // The new form layout, shown in the current window, with every part
    // placed; null when no layout could be made.
    HGLOBAL BuildView() override;

private:
    int m_fieldArrangement = 1;
    int16_t m_detailTable = -1;
};

}  // namespace asst
