#include "chart_drill.h"

#include <string>

#include "find_script.h"

namespace views {

int ChartSetDrillConditions(const std::vector<grid::ChartDrillTerm>& terms, ChartConditionSetter set) {
    int setAny = 0;
    for (const grid::ChartDrillTerm& term : terms) {
        // Room for every character doubled, the "=", two quotes and the NUL.
        std::string condition(2 * term.text.size() + 4, '\0');
        if (sorts::FindQuoteTextCondition(condition.data(), static_cast<int>(condition.size()), term.text.c_str()) <= 0)
            continue;
        if (set && set(term.fieldId, condition.c_str()) == 1) setAny = 1;
    }
    return setAny;
}

}  // namespace views
