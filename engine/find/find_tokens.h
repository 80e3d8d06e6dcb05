// The tokens of typed find conditions, taken once from the engine's language
// bundle, and the list separator of the engine's locale.
#pragma once

#include <cstdint>
#include <string>

namespace qengine::find {

struct FindOperator {
    std::string text;
    uint8_t code;
};

struct FindTokenTable {
    FindOperator operators[8];   // "~", "if", "=", "<=", ">=", "<>", "<", ">"
    std::string rangeThree, rangeTwo, exactCase, formula, andToken, noFieldReference;
    char wildcardRun = 0, wildcardOne = 0;
    char listSeparator = ',';
    char decimalSeparator = '.';
    char thousandsSeparator = ',';

    const std::string& OperatorText(uint8_t code) const;
};

// Null when the table cannot be built.
const FindTokenTable* FindTokens();

}  // namespace qengine::find
