/*
 * Decides which condition operators and which fixed choices a field offers. A value type becomes
 * one type bit, AsstListOperators tests that bit against each row's mask and then against the
 * source's capabilities, and AsstChoiceIds filters the month and day choices by the same
 * capabilities. AsstReadCaps fills those in by asking the source, so it has to run before the
 * other two if their answers are to reflect that source.
 */
#include "condition_operators.h"

#include <cstddef>

namespace {

// Masks are unions of type bits and may overlap: 0x02 is in both the number mask and the text-only
// mask. The last one leaves out 0x20, so a field with that bit is offered no operator at all.
constexpr uint32_t kNumberMask = 0x12, kBooleanMask = 0x01, kTextMask = 0xC8, kDateMask = 0x04, kTimeMask = 0x100,
                   kTextOnlyMask = 0xCA, kAllButPicture = 0x19F;
constexpr uint32_t kMemoBit = 0x08;

}  // namespace

const std::vector<AsstConditionOperator>& AsstConditionOperators() {
    // Stored items refer to a row by its position, so inserting or reordering rows would change
    // what they mean. Each row whose mask includes 0x08 needs a memo bit of its own, since
    // AsstListOperators drops a row with memoBit 0 from memo fields.
    static const std::vector<AsstConditionOperator> table = {
        {40056, 40213, 40057, 40165, kNumberMask, kOpValueList, 0},
        {40058, 40214, 40059, 40166, kNumberMask, kOpValueSingle, 0},
        {40060, 40215, 40061, 40167, kNumberMask, kOpValueSingle, 0},
        {40062, 40216, 40063, 40168, kNumberMask, kOpValueSingle, 0},
        {40064, 40217, 40065, 40169, kNumberMask, kOpValueSingle, 0},
        {40066, 40218, 40067, 40170, kNumberMask, kOpValueSingle, 0},
        {40200, 40244, 40201, 40202, kBooleanMask, kOpValueChoice, 0},
        {40203, 40245, 40204, 40205, kBooleanMask, kOpValueChoice, 0},
        {40068, 40219, 40069, 40171, kTextMask, kOpValueList, 0x1},
        {40070, 40220, 40071, 40172, kTextMask, kOpValueSingle, 0x2},
        {40072, 40221, 40073, 40173, kTextMask, kOpValueSingle, 0x4},
        {40074, 40222, 40075, 40174, kTextMask, kOpValueSingle, 0x8},
        {40076, 40223, 40077, 40175, kTextMask, kOpValueSingle, 0x10},
        {40078, 40224, 40079, 40176, kTextMask, kOpValueSingle, 0x20},
        {40080, 40225, 40081, 40177, kDateMask, kOpValueList, 0},
        {40082, 40226, 40083, 40178, kDateMask, kOpValueSingle, 0},
        {40084, 40227, 40085, 40179, kDateMask, kOpValueSingle, 0},
        {40086, 40228, 40087, 40180, kDateMask, kOpValueSingle, 0},
        {40088, 40229, 40089, 40181, kDateMask, kOpValueSingle, 0},
        {40090, 40230, 40091, 40182, kDateMask, kOpValueSingle, 0},
        {40092, 40231, 40093, 40183, kTimeMask, kOpValueList, 0},
        {40094, 40232, 40095, 40184, kTimeMask, kOpValueSingle, 0},
        {40096, 40233, 40097, 40185, kTimeMask, kOpValueSingle, 0},
        {40098, 40234, 40099, 40186, kTimeMask, kOpValueSingle, 0},
        {40100, 40235, 40101, 40187, kTimeMask, kOpValueSingle, 0},
        {40102, 40236, 40103, 40188, kTimeMask, kOpValueSingle, 0},
        {40104, 40237, 40105, 40189, kNumberMask, kOpValueRange, 0},
        {40194, 40242, 40195, 40196, kDateMask, kOpValueRange, 0},
        {40197, 40243, 40198, 40199, kTimeMask, kOpValueRange, 0},
        {40106, 40238, 40107, 40190, kTextMask, kOpValueRange, 0x40},
        {40108, 40239, 40109, 40191, kDateMask, kOpValueChoice, 0},
        {40110, 40240, 40111, 40192, kDateMask, kOpValueChoice, 0},
        {40112, 40241, 40113, 40193, kDateMask, kOpValueList, 0},
        {40050, 40210, 40051, 40162, kTextOnlyMask, kOpValueList, 0x80},
        {40052, 40211, 40053, 40163, kTextOnlyMask, kOpValueList, 0x100},
        {40054, 40212, 40055, 40164, kTextOnlyMask, kOpValueList, 0x200},
        {40246, 40247, 40248, 40249, kAllButPicture, kOpValueNone, 0x400},
        {40250, 40251, 40252, 40253, kAllButPicture, kOpValueNone, 0x800},
    };
    return table;
}

uint32_t AsstTypeBit(uint32_t valueType) {
    // The position in this array is the value type: type 2 gives 0x04. Types from 7 up give 0,
    // which matches no mask and so lists nothing.
    static const uint32_t bits[] = {0x10, 0x80, 0x04, 0x100, 0x08, 0x01, 0x20};
    return valueType < sizeof bits / sizeof bits[0] ? bits[valueType] : 0;
}

std::vector<int> AsstListOperators(uint32_t typeBit, const AsstSourceCaps& caps) {
    std::vector<int> listed;
    const auto& table = AsstConditionOperators();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const AsstConditionOperator& op = table[i];
        if (!(op.typeMask & typeBit)) continue;
        // Memo fields need the source's consent for each operator. If memoOperators is 0x3, only
        // the rows with memo bits 0x1 and 0x2 pass, and the result is {8, 9}.
        if (typeBit == kMemoBit && !(op.memoBit & caps.memoOperators)) continue;
        if ((op.nameId == 40108 && !caps.hasMonth) || (op.nameId == 40110 && !caps.hasDayOfWeek) ||
            (op.nameId == 40112 && !caps.hasYear))
            continue;
        // These two operators take no value. They are dropped only when there is a context whose
        // source does not speak SQL; without a context they stay listed.
        if ((op.nameId == 40246 || op.nameId == 40250) && caps.hasContext && !caps.speaksSql) continue;
        listed.push_back(static_cast<int>(i));
    }
    return listed;
}

std::vector<int> AsstChoiceIds(int operatorNameId, const AsstSourceCaps& caps) {
    std::vector<int> ids;
    if (operatorNameId == 40108) {
        for (int id = 40114; id <= 40128; ++id) {
            // The capabilities count only with a context. Without this test the defaults, where
            // both shifts are false, would hide 40115 and 40116 even when no source has been
            // asked.
            if (caps.hasContext && ((id == 40114 && !caps.hasCurrentDate) || (id == 40115 && !caps.shiftsForward) ||
                                    (id == 40116 && !caps.shiftsBack)))
                continue;
            ids.push_back(id);
        }
    } else if (operatorNameId == 40110) {
        for (int id = 40129; id <= 40138; ++id) {
            // The first three day choices depend on the current date. Without it, 40132 to 40138
            // remain, seven choices.
            if (caps.hasContext && id <= 40131 && !caps.hasCurrentDate) continue;
            ids.push_back(id);
        }
    } else if (operatorNameId == 40200 || operatorNameId == 40203) {
        ids = {40208, 40209};
    }
    return ids;
}

AsstSourceCaps AsstReadCaps(bool hasContext, bool speaksSql, bool (*number)(void* source, int property, uint32_t* value),
                            void* source) {
    AsstSourceCaps caps;
    caps.hasContext = hasContext;
    caps.speaksSql = speaksSql;
    // Returning here keeps the struct's defaults: year, month, day of week and current date
    // available, both shifts off and every memo operator allowed.
    if (!hasContext || !speaksSql || !number) return caps;
    // An unanswered property and an answer of 0 both count as not supported.
    auto ask = [&](int property) {
        uint32_t v = 0;
        return number(source, property, &v) && v != 0;
    };
    caps.hasYear = ask(11);
    caps.hasMonth = ask(12);
    caps.hasDayOfWeek = ask(13);
    caps.hasCurrentDate = ask(14);
    caps.shiftsForward = ask(17);
    caps.shiftsBack = ask(18);
    uint32_t memo = 0;
    // Here the two cases differ: an unanswered property allows every memo operator, while an
    // answered 0 allows none.
    caps.memoOperators = number(source, 19, &memo) ? memo : 0xFFFFFFFFu;
    return caps;
}
