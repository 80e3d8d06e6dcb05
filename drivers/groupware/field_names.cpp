// Field names of created and changed tables, and which field types may be
// changed.
#include <cstring>
#include <string>

#include "client/client_loader.h"
#include "platform/win_text.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

constexpr int kErrNameEmpty = -5011;
constexpr int kErrNameLong = -5012;
constexpr int kErrNameQuotes = -5013;
constexpr int kErrNameCharacters = -5014;
constexpr size_t kNameBytes = 32;

// Takes the double quotes off a quoted name in place: -5013 for a lone or
// unclosed quote, -5011 for nothing between them; 0 for an unquoted name.
int Unquote(char* name) {
    if (name[0] != '"') return kOk;
    size_t end = std::strlen(name);
    while (end > 1 && name[end - 1] == ' ') --end;
    if (end < 2 || name[end - 1] != '"') return kErrNameQuotes;
    if (end == 2) return kErrNameEmpty;
    std::memmove(name, name + 1, end - 2);
    name[end - 2] = 0;
    return kOk;
}

}  // namespace
}  // namespace lqvorlo

using namespace lqvorlo;

VLMR_EXPORT int ChkFldName(SlotWord, SlotWord, SlotWord, char* name, SlotWord mode, SlotWord) {
    if (const int r = EnsureClientLibrary()) return r;
    if (!name) return kErrBadArgument;
    if (const int r = Unquote(name)) return r;
    if (mode == static_cast<SlotWord>(-1) || mode == 0xFFFF) return kOk;
    if (!IsCharAlphaA(name[0])) return name[0] ? kErrNameCharacters : kErrNameEmpty;
    for (const char* p = name; *p; ++p)
        if (!IsCharAlphaNumericA(*p) && *p != '_' && *p != '$') return kErrNameCharacters;
    std::string converted;
    if (!ToClientText(name, converted, kNameBytes + 1)) return kErrNameLong;
    if (converted.empty()) return kErrNameEmpty;
    return converted.size() > kNameBytes ? kErrNameLong : kOk;
}

VLMR_EXPORT int IsFieldTypeModifiable(SlotWord, SlotWord type, SlotWord mode) {
    if (mode == 0 || mode == 1) return type != 6 ? 1 : 0;
    if (mode == 2) return type == 1 || type == 4 || type == 6 ? 1 : 0;
    return 0;
}
