/*
 * Turns field options and formulas into the text the user reads, and runs the formula dialog on
 * formulas held as text. Language strings come through LoadedString, and lists of options grow
 * part by part through JoinOptionParts. Editing compiles the text, hands the compiled form to the
 * dialog and converts the result back to text, so the formula pointer has to be freed on the way
 * out.
 */
#include "page_text.h"

#include <cstring>
#include <vector>

#include "auto_enter.h"
#include "formulas.h"
#include "locale_settings.h"
#include "msg_args.h"
#include "names.h"
#include "validation.h"
#include "message_box.h"
#include "option_pages.h"
#include "platform/win_user.h"

std::string LoadedString(int id) {
    char text[512] = {};
    if (id) app::UtilLoadString(id, text, sizeof text);
    return text;
}

std::string FormulaDisplayText(DocumentRecord* doc, const uint8_t* formula, uint16_t table) {
    if (!doc || !formula) return {};
    std::vector<char> text(4096, '\0');
    // The room passed on is one less than the buffer, 4095 of 4096, so the last zero byte still
    // ends the text.
    uint32_t room = static_cast<uint32_t>(text.size() - 1);
    if (schema::FldFormulaText(FormulaCode(formula), doc, table, 0, &room, text.data()) != 0) return {};
    return text.data();
}

bool EditFormulaText(HWND owner, DocumentRecord* doc, uint16_t table, std::string* text) {
    uint8_t* formula = nullptr;
    // Text that does not compile is not an error here: the dialog then starts without a formula.
    if (!text->empty() && schema::FormulaCompile(text->c_str(), doc, table, 0, &formula) != 0) formula = nullptr;
    // OK alone is not enough, since the slot may still be null. The dialog replaces the formula in
    // the slot itself, so the pointer freed below is the current one, after a cancel too.
    const bool chosen = FormulaDlgRun(owner, doc, &formula, nullptr) && formula;
    if (chosen) *text = FormulaDisplayText(doc, formula, table);
    if (formula) schema::FormulaFree(formula);
    return chosen;
}

bool EditFormulaTextInBuffer(DocumentRecord* doc, uint16_t table, char* text, uint32_t size) {
    if (!text || size == 0) return false;
    // The length search stops at size, so a buffer without a terminator is not read past its end.
    std::string edited(text, strnlen(text, size));
    // The terminator needs a place too: with size 80, a text of 79 characters fits and one of 80
    // is refused, leaving the buffer unchanged.
    if (!EditFormulaText(GetActiveWindow(), doc, table, &edited) || edited.size() >= size) return false;
    std::memcpy(text, edited.c_str(), edited.size() + 1);
    return true;
}

std::string JoinOptionParts(const std::string& first, const std::string& second) {
    // Returning the other part unchanged lets callers start from an empty string and add parts in
    // a loop-free chain without a leading separator. With a comma as separator, A and B give "A,
    // B".
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + app::Locale().listSep + " " + second;
}

std::string VariableTypeText(const std::string& typeName) {
    constexpr int kStringVariableText = 8492;
    char text[300] = {};
    app::FormatMessageText(text, sizeof text, LoadedString(kStringVariableText).c_str(), {typeName.c_str()});
    return text;
}

std::string AutoEnterOptionsText(const void* autoEnter) {
    // Indexed by the record's kind, and not in plain numeric order: kind 1 takes 9529 and kind 2
    // takes 9528. A new kind needs an entry here and a higher limit in the check below.
    static const int kTexts[] = {0, 9529, 9528, 9530, 9531, 9532, 9533, 9534, 9535, 9536};
    const auto* record = static_cast<const schema::AutoEnterRecord*>(autoEnter);
    if (!record || record->kind == 0 || record->kind > 9) return {};
    return LoadedString(kTexts[record->kind]);
}

std::string ValidationOptionsText(DocumentRecord* doc, const void* validation) {
    const auto* record = static_cast<const schema::ValidationRecord*>(validation);
    if (!record) return {};
    std::string text;
    if (record->notEmpty) text = JoinOptionParts(text, LoadedString(9537));
    if (record->unique) text = JoinOptionParts(text, LoadedString(9538));
    if (record->range) text = JoinOptionParts(text, LoadedString(9539));
    if (record->members) text = JoinOptionParts(text, LoadedString(9540));
    // Both 0 and kNoFieldId mean that no lookup field is set.
    if (record->lookupField && record->lookupField != kNoFieldId) {
        char name[300] = {}, shown[400] = {};
        schema::FldGetDisplayName(doc, record->lookupField, name, sizeof name, 0);
        app::FormatMessageText(shown, sizeof shown, LoadedString(9541).c_str(), {name});
        text = JoinOptionParts(text, shown);
    }
    if (record->formula) text = JoinOptionParts(text, LoadedString(9542));
    return text;
}
