/*
 * Hands out the stored fields and values through caller-supplied arrays, returning how many
 * entries were written and 0 for a null array or no room.
 */
#include "chart_parts.h"

#include <algorithm>

namespace asst {

namespace {

constexpr uint32_t kNoSeriesField = 0xFFFFFFFFu;

}  // namespace

// A field of -1 is stored as 0xFFFFFFFF and counts as no field, though GetFieldValues still
// reports its value.
int ASeriesPartAssistant::GetFieldIds(uint32_t* ids, int max) const {
    if (!ids || max <= 0 || m_field == kNoSeriesField) return 0;
    ids[0] = m_field;
    return 1;
}

int ASeriesPartAssistant::GetFieldValues(int32_t* values, int max) const {
    if (!values || max <= 0) return 0;
    values[0] = m_value;
    return 1;
}

int AMultiSeriesPartAssistant::GetFieldIds(uint32_t* ids, int max) const {
    if (!ids || max <= 0) return 0;
    const int count = std::min(max, static_cast<int>(m_fields.size()));
    for (int i = 0; i < count; ++i) ids[i] = m_fields[static_cast<size_t>(i)].field;
    return count;
}

// Entry i belongs to id i of GetFieldIds; three fields with room for two give two.
int AMultiSeriesPartAssistant::GetFieldValues(int32_t* values, int max) const {
    if (!values || max <= 0) return 0;
    const int count = std::min(max, static_cast<int>(m_fields.size()));
    for (int i = 0; i < count; ++i) values[i] = m_fields[static_cast<size_t>(i)].grouping;
    return count;
}

}  // namespace asst
