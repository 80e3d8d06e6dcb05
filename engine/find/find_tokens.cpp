// Building the condition token table from the language bundle.
#include "find/find_tokens.h"

#include <cstring>
#include <new>

#include "QENGRS_ids.h"
#include "core/engine_internal.h"
#include "platform/win_resources.h"

namespace qengine::find {
namespace {

constexpr int kTokenRoom = 4096;

struct TokenReader {
    char buffer[kTokenRoom];
    int used = 0;
    // Strings are stacked in one buffer, each followed by its terminator, so all tokens share the
    // 4096 bytes. A string that fails to load gives an empty token and uses no room.
    std::string Read(UINT id) {
        const int n = LoadStringA(Engine().languageLibrary, id, buffer + used, kTokenRoom - used);
        if (n <= 0) return {};
        std::string s(buffer + used, static_cast<size_t>(n));
        used += n + 1;
        return s;
    }
};

char ListSeparator(char list, char decimal) {
    // Anything but these three becomes a comma, and a clash with the decimal sign is then
    // resolved: comma with decimal comma gives a semicolon, semicolon with decimal semicolon gives
    // a comma.
    if (list != ',' && list != ';' && list != '.') list = ',';
    if (list == decimal) list = decimal == ';' ? ',' : ';';
    return list;
}

FindTokenTable* Build() {
    auto* t = new (std::nothrow) FindTokenTable;
    if (!t) return nullptr;
    TokenReader r;
    // Two-character signs stand before the one-character signs they begin with, so a scan from the
    // front meets <= before <. The first entry also serves OperatorText as its fallback.
    const struct { UINT id; uint8_t code; } ops[8] = {
        {IDS_FIND_SOUNDS_LIKE, 9}, {IDS_FIND_IF, 10}, {IDS_FIND_EQUAL, 7}, {IDS_FIND_LESS_EQUAL, 5},
        {IDS_FIND_GREATER_EQUAL, 1}, {IDS_FIND_NOT_EQUAL, 8}, {IDS_FIND_LESS, 6}, {IDS_FIND_GREATER, 2},
    };
    for (int i = 0; i < 8; ++i) t->operators[i] = {r.Read(ops[i].id), ops[i].code};
    t->rangeThree = r.Read(IDS_FIND_RANGE_THREE_DOTS);
    t->rangeTwo = r.Read(IDS_FIND_RANGE_TWO_DOTS);
    t->exactCase = r.Read(IDS_FIND_EXACT_CASE);
    t->formula = r.Read(IDS_FIND_FORMULA);
    t->andToken = r.Read(IDS_FIND_AND);
    // An empty token yields the character 0 here.
    t->wildcardRun = r.Read(IDS_FIND_WILDCARD_RUN).c_str()[0];
    t->wildcardOne = r.Read(IDS_FIND_WILDCARD_ONE).c_str()[0];
    t->noFieldReference = r.Read(IDS_FIND_NO_FIELD_REFERENCE);
    if (const InternationalSettingsRecord* intl = Engine().intl) {
        t->decimalSeparator = intl->decimalSeparator;
        t->thousandsSeparator = intl->thousandsSeparator;
        t->listSeparator = ListSeparator(intl->listSeparator, intl->decimalSeparator);
    }
    return t;
}

}  // namespace

const std::string& FindTokenTable::OperatorText(uint8_t code) const {
    for (const FindOperator& op : operators)
        if (op.code == code) return op.text;
    // An unknown code gets the first entry's text, not an empty string.
    return operators[0].text;
}

const FindTokenTable* FindTokens() {
    // Built once the engine has its language bundle and locale.
    static FindTokenTable* table = nullptr;
    // Until the language library is loaded the result is null, and a later call tries again.
    if (!table && Engine().languageLibrary) table = Build();
    return table;
}

}  // namespace qengine::find
