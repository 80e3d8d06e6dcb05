// The parts that keep which fields feed a chart or a crosstab until its
// view is built: one field with a kind and a value (a series or the x
// axis), or several fields each with a value (y axis, values). They place
// nothing; the chart and crosstab builds read them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "group_part.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// The kind the series and x-axis steps give their part.
inline constexpr int kSeriesKindField = 2;

class ASeriesPartAssistant : public APartAssistant {
public:
    // `field` -1 for a series without a field.
    ASeriesPartAssistant(int partType, AAssistant* owner, const RECT& rect, uint32_t field, int kind, int32_t value)
        : APartAssistant(partType, owner, rect, -1, -1, -1), m_field(field), m_kind(kind), m_value(value) {}
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::unique_ptr<APartAssistant>(new ASeriesPartAssistant(*this));
    }
    int GetFieldIds(uint32_t* ids, int max) const override;
    int GetFieldValues(int32_t* values, int max) const override;
    int GetKind() const override { return m_kind; }

private:
    uint32_t m_field;
    int m_kind;
    int32_t m_value;
};

class AXAxisPartAssistant : public ASeriesPartAssistant {
public:
    using ASeriesPartAssistant::ASeriesPartAssistant;
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::unique_ptr<APartAssistant>(new AXAxisPartAssistant(*this));
    }
};

// Several fields, each with its value (the image chosen for it on its step).
class AMultiSeriesPartAssistant : public APartAssistant {
public:
    AMultiSeriesPartAssistant(int partType, AAssistant* owner, const RECT& rect, std::vector<BreakFieldData> fields)
        : APartAssistant(partType, owner, rect, -1, -1, -1), m_fields(std::move(fields)) {}
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::unique_ptr<APartAssistant>(new AMultiSeriesPartAssistant(*this));
    }
    int GetFieldIds(uint32_t* ids, int max) const override;
    int GetFieldValues(int32_t* values, int max) const override;
    const std::vector<BreakFieldData>& Fields() const { return m_fields; }

private:
    std::vector<BreakFieldData> m_fields;
};

}  // namespace asst
