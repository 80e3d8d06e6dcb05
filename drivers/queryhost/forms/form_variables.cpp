/*
 * Finds the variable tokens in a form's text and puts the user's answers in their place. A scan
 * notes the lines of each token by pointer, the callback is given the sorted names, and the
 * substitution rewrites those lines, so the lines must stay alive from scan to substitution.
 * Scanning can also add calculation fields to the form, so it is not a read-only step.
 */
#include "form_variables.h"

#include <algorithm>

#include "form_expression.h"

namespace kldform {
namespace {

// "&" is among them so that "&A&B" reads as two tokens.
constexpr const char* kVariableDelimiters = "&*()_-+=:;\"'/,. ";

void ScanBlock(AKcfForm& form, FormTextBlock& block, int kind, FormDocumentServices& services,
               FormVariableScan& scan) {
    for (const auto& line : block.lines) {
        const FormString& text = line->text;
        for (size_t at = text.Find("&", 1); at; ) {
            const size_t end = text.FindOneOf(kVariableDelimiters, static_cast<long>(at) + 1);
            const FormString token = end ? FormString(text.Text().substr(at - 1, end - at)) : text.From(at);
            if (IsFormVariableToken(form, token, services)) {
                auto& list = scan.occurrences[token.Text()];
                // Only the first sighting adds the name, so the user is asked for it once.
                if (list.empty()) scan.names.push_back(token.From(2).Text());
                list.push_back({kind, line.get()});
            }
            // Resumes at the delimiter itself: in "&A&B" the first token ends at 3, where the next
            // one starts.
            at = end ? text.Find("&", static_cast<long>(end)) : 0;
        }
    }
}

// "SUM2" fits "SUM"; "SUM" and "SUMX" do not.
bool NameThenDigits(const FormString& rest, const char* name) {
    const size_t n = std::char_traits<char>::length(name);
    return rest.Length() > n && rest.Text().compare(0, n, name) == 0 && rest.From(n + 1).IsAllDigits();
}

}  // namespace

bool IsFormVariableToken(AKcfForm& form, const FormString& token, FormDocumentServices& services) {
    const std::string& t = token.Text();
    if (t == "&DATE" || t == "&PAGE" || t == "&TIME") return false;
    const FormString rest = token.From(2);
    if (rest.IsAllDigits()) return false;
    // Tries to make the calculation field; when that fails, the token counts as a variable and the
    // user is asked for it.
    if (NameThenDigits(rest, "CALC") && MakeFormCalcField(form, rest.From(5).ToInteger(), services)) return false;
    for (const char* summary : {"AVG", "MAX", "MIN", "SUM", "COUNT", "STDEV"})
        if (NameThenDigits(rest, summary)) return false;
    return !rest.Empty();  // a lone "&" names nothing
}

FormVariableScan CollectFormVariables(AKcfForm& form, FormDocumentServices& services) {
    FormVariableScan scan;
    if (!form.finalText.lines.empty() && form.finalSummaryLine != 0) ScanBlock(form, form.finalText, 0, services, scan);
    if (!form.pageFooting.lines.empty()) ScanBlock(form, form.pageFooting, 1, services, scan);
    for (int level = 1; level <= 6; ++level) {
        FormBreak* found = form.BreakAt(level);
        if (!found) continue;
        ScanBlock(form, found->heading, 2 * level, services, scan);
        ScanBlock(form, found->footing, 2 * level + 1, services, scan);
    }
    std::sort(scan.names.begin(), scan.names.end());
    return scan;
}

void SubstituteFormVariables(const FormVariableScan& scan,
                             const std::function<std::string(const std::string& name)>& valueOf) {
    for (const std::string& name : scan.names) {
        const std::string token = "&" + name;
        const auto found = scan.occurrences.find(token);
        if (found == scan.occurrences.end()) continue;
        const FormString value(valueOf(name));
        for (const FormVariableOccurrence& occurrence : found->second)
            FormReplaceToken(occurrence.line->text, FormString(token), value, kVariableDelimiters);
    }
}

void ResolveFormVariables(AKcfForm& form, FormDocumentServices& services, const FormVariableAnswer& answer) {
    const FormVariableScan scan = CollectFormVariables(form, services);
    if (scan.names.empty()) return;
    std::map<std::string, std::string> values;
    // An empty callback counts as cancelled; no line has been changed at this point.
    if (!answer || !answer(scan.names, values)) return;
    SubstituteFormVariables(scan, [&values](const std::string& name) {
        const auto found = values.find(name);
        // A name without an answer becomes empty text, which removes its token.
        return found == values.end() ? std::string() : found->second;
    });
}

}  // namespace kldform
