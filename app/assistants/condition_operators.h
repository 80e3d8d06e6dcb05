// The condition panels' operators: which ones a field offers, and the
// choices of the choice grid, by the field's type and what the chosen
// table's source can do.
#pragma once

#include <cstdint>
#include <vector>

// Value kinds of an operator.
inline constexpr uint16_t kOpValueList = 1;
inline constexpr uint16_t kOpValueRange = 2;
inline constexpr uint16_t kOpValueChoice = 4;
inline constexpr uint16_t kOpValueSingle = 8;
inline constexpr uint16_t kOpValueNone = 16;

struct AsstConditionOperator {
    int nameId;         // the operator's name (the list's text)
    int readableId;     // its words in the readable summary
    int sqlTemplateId;  // %1 column, %2 value, %3 second value
    int formulaTemplateId;
    uint32_t typeMask;  // type bits of the fields it applies to
    uint16_t valueKind;
    uint32_t memoBit;   // bit of property 19 that allows it on memo columns (0: none)
};

// The 38 operators in their fixed order (the index is what items store).
const std::vector<AsstConditionOperator>& AsstConditionOperators();

// The type bit of a field's value type (0 for an unknown type).
uint32_t AsstTypeBit(uint32_t valueType);

// What the chosen table's source can do (the capability properties).
struct AsstSourceCaps {
    bool hasYear = true, hasMonth = true, hasDayOfWeek = true, hasCurrentDate = true;  // 11-14
    bool shiftsForward = false, shiftsBack = false;                                   // 17, 18
    uint32_t memoOperators = 0xFFFFFFFFu;                                             // 19
    bool speaksSql = false;
    bool hasContext = false;
};

// The indexes of the operators offered for a field of the type bit.
std::vector<int> AsstListOperators(uint32_t typeBit, const AsstSourceCaps& caps);

// The choice texts' ids of the choice grid for an operator: months (40108),
// days (40110) or yes/no (40200, 40203); empty for others.
std::vector<int> AsstChoiceIds(int operatorNameId, const AsstSourceCaps& caps);

// The capabilities read from a source's answers (`number` asks property n
// of the source as a whole; false when unanswered). With a context and a
// source that speaks SQL an unanswered property counts as 0 (19 as every
// operator); otherwise 11-14 count as 1, 17 and 18 as 0, 19 as every one.
AsstSourceCaps AsstReadCaps(bool hasContext, bool speaksSql, bool (*number)(void* source, int property, uint32_t* value),
                            void* source);
