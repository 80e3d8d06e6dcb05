// The group part: one band per break field, keyed by the field and holding
// the field's value.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// A break field and the grouping chosen for it (0 none).
struct BreakFieldData {
    uint32_t field = 0;
    int grouping = 0;
};

// The part whose field area is the owner's part of type 1, else 28, else
// 30; null without one.
const APartAssistant* AsstFieldAreaPart(const AAssistant* owner);

// Calculated summaries of a list of fields, each with its summary function
// number (0 average, 1 count, 2 total ...): one summary band, and each
// field's summary in every band that shows summaries, under the field's
// column. The group part gives its bands a second band on the other side
// when the owner has one with fields.
class ACalcPartAssistant : public APartAssistant {
public:
    ACalcPartAssistant(int partType, std::vector<BreakFieldData> fields, AAssistant* owner, const RECT& rect, int style,
                       int bandStyle, int headerStyle)
        : APartAssistant(partType, owner, rect, style, headerStyle, -1), m_fields(std::move(fields)),
          m_bandStyle(bandStyle) {}
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::unique_ptr<APartAssistant>(new ACalcPartAssistant(*this));
    }
    // The summarised fields; `grouping` holds each one's function number.
    const std::vector<BreakFieldData>& Fields() const { return m_fields; }
    int BandStyle() const { return m_bandStyle; }
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
    // The summary field `summaryField` (labelled `label`, none when null)
    // in every band of the body that shows summaries, from `x` on, aligned
    // with `existing` (the summarised field's object, 0 none) where that
    // lies over the band; the rightmost edge of the placed
    // objects, `x` when none was placed.
    virtual int32_t PlaceSummaryFields(uint32_t summaryField, const char* label, uint16_t existing, int32_t x,
                                       bool noFieldArea);

private:
    std::vector<BreakFieldData> m_fields;
    int m_bandStyle;
};

// The owner's calculated-summary part (type 10, else 31) when it has fields.
const ACalcPartAssistant* AsstCalcPartWithFields(const AAssistant* owner);

class AGroupPartAssistant : public APartAssistant {
public:
    AGroupPartAssistant(int partType, std::vector<BreakFieldData> fields, AAssistant* owner, const RECT& rect, int style,
                        int secondBandStyle, int value, int headerStyle)
        : APartAssistant(partType, owner, rect, style, headerStyle, -1), m_fields(std::move(fields)),
          m_secondBandStyle(secondBandStyle), m_value(value) {}
    std::unique_ptr<APartAssistant> Clone() const override {
        return std::unique_ptr<APartAssistant>(new AGroupPartAssistant(*this));
    }
    // Adds a band for each break field to the body, beside the field area,
    // with the field's value in it; the bands grow to hold their objects.
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
    const std::vector<BreakFieldData>& Fields() const { return m_fields; }
    // The break fields in order.
    int GetFieldIds(uint32_t* ids, int max) const override {
        int n = 0;
        for (; ids && n < max && n < static_cast<int>(m_fields.size()); ++n) ids[n] = m_fields[static_cast<size_t>(n)].field;
        return n;
    }
    // Each break field's grouping, parallel to GetFieldIds.
    int GetFieldValues(int32_t* values, int max) const override {
        int n = 0;
        for (; values && n < max && n < static_cast<int>(m_fields.size()); ++n)
            values[n] = m_fields[static_cast<size_t>(n)].grouping;
        return n;
    }
    int SecondBandStyle() const { return m_secondBandStyle; }
    int Value() const { return m_value; }

private:
    std::vector<BreakFieldData> m_fields;
    int m_secondBandStyle;
    int m_value;
};

}  // namespace asst
