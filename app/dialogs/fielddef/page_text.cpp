#include "page_text.h"

#include <vector>

#include "formulas.h"
#include "message_box.h"
#include "option_pages.h"

std::string LoadedString(int id) {
    char text[512] = {};
    if (id) app::UtilLoadString(id, text, sizeof text);
    return text;
}

std::string FormulaDisplayText(DocumentRecord* doc, const uint8_t* formula, uint16_t table) {
    if (!doc || !formula) return {};
    std::vector<char> text(4096, '\0');
    uint32_t room = static_cast<uint32_t>(text.size() - 1);
    if (schema::FldFormulaText(FormulaCode(formula), doc, table, 0, &room, text.data()) != 0) return {};
    return text.data();
}

bool EditFormulaText(HWND owner, DocumentRecord* doc, uint16_t table, std::string* text) {
    uint8_t* formula = nullptr;
    if (!text->empty() && schema::FormulaCompile(text->c_str(), doc, table, 0, &formula) != 0) formula = nullptr;
    const bool chosen = FormulaDlgRun(owner, doc, &formula, nullptr) && formula;
    if (chosen) *text = FormulaDisplayText(doc, formula, table);
    if (formula) schema::FormulaFree(formula);
    return chosen;
}
