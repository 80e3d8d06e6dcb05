// The engine's field-id callback kept by a pushed-down slot, as the formula
// translator takes it.
#pragma once

#include <cstdint>

#include "vorlo_slots.h"

namespace lqvorlo {

struct FieldMapping {
    VorloEngineFieldFn map;
    void* context;
};

// A field id through the engine's callback (`context` is a FieldMapping);
// the pseudo-tables of calculated fields have no field of the table: -2003.
int MapField(uint32_t fieldId, uint32_t* field, void* context);

}  // namespace lqvorlo
