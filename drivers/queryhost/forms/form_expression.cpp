/*
 * Rewrites host expressions into formula text and turns calculations into fields.
 * TranslateFormExpression first replaces fixed words and operators, then walks the "&" tokens from
 * left to right, swapping column and summary references for names supplied by the services. The
 * calculation functions run the translated text through CalcFromText and treat an id of 0 as
 * failure. Text positions count from 1, and 0 means not found.
 */
#include "form_expression.h"

#include <string>

namespace kldform {
namespace {

constexpr const char* kExpressionDelimiters = "+-*/%=><& ";
constexpr size_t kReplaceAll = 9999;

void ReplaceAll(FormString& text, const char* old, const std::string& with) {
    if (text.Contains(old)) text.Replace(old, FormString(with), 1, kReplaceAll);
}

// The token that starts at `at` (an "&"): up to the next delimiter.
FormString TokenAt(const FormString& text, size_t at) {
    // The search starts one past the "&", which is a delimiter itself. In "&SUM3/2" the slash is
    // found at 6, so the token is the five characters "&SUM3".
    const size_t end = text.FindOneOf(kExpressionDelimiters, static_cast<long>(at) + 1);
    return end ? FormString(text.Text().substr(at - 1, end - at)) : text.From(at);
}

bool HasDigitsFrom(const FormString& text, size_t position) {
    return text.From(position).IsAllDigits();
}

}  // namespace

int FormSummaryCodeOf(const FormString& rest, long& column) {
    static const char* const kWords[] = {"AVG", "MAX", "MIN", "SUM", "COUNT", "STDEV"};
    bool named = false;
    for (const char* word : kWords) named = named || rest.Contains(word);
    if (!named) return 0;
    // "SUM3" has digits from its fourth character, giving column 3; "COUNT12" fails here and is
    // taken by the next test with column 12.
    if (rest.Length() > 3 && HasDigitsFrom(rest, 4)) {
        column = rest.From(4).ToInteger();
        const std::string three = rest.Text().substr(0, 3);
        if (three == "AVG") return kSummaryAverage;
        if (three == "MAX") return kSummaryMaximum;
        if (three == "MIN") return kSummaryMinimum;
        return kSummaryTotal;
    }
    if (rest.Length() > 5 && HasDigitsFrom(rest, 6)) {
        column = rest.From(6).ToInteger();
        return rest.Text().substr(0, 5) == "COUNT" ? kSummaryCount : kSummaryStdDev;
    }
    return 0;
}

void TranslateFormExpression(const AKcfForm& form, FormString& text, FormDocumentServices& services) {
    const FormExpressionWords words = services.Words();
    // These two must go before the loop, which knows only column and summary references and would
    // leave them as they are.
    ReplaceAll(text, "&TIME", words.timeFunction + "()");
    ReplaceAll(text, "&DATE", words.dateFunction + "()");
    ReplaceAll(text, "|", words.orWord);
    ReplaceAll(text, "\xAA", words.notWord + " ");

    for (size_t at = text.Find("&", 1); at; ) {
        const FormString token = TokenAt(text, at);
        size_t next = at + token.Length();
        const FormString rest = token.From(2);
        long column = 0;
        std::string name;
        if (rest.Empty()) {
            // A lone "&" is the logical and, at this place only.
            text = FormString(text.Text().substr(0, at - 1) + words.andWord + text.Text().substr(at));
            // Resumes behind the inserted word, so the word itself is not searched for "&".
            next = at + words.andWord.size();
        } else if (rest.IsAllDigits()) {
            column = rest.ToInteger();
            // A number without a column leaves the name empty, so the token stays in the text and
            // the search moves past it.
            if (form.ColumnNumbered(column)) name = services.ColumnFieldName(FormColumnFieldId(column));
        } else if (const int code = FormSummaryCodeOf(rest, column); code && form.ColumnNumbered(column)) {
            name = services.SummaryFieldName(code, FormColumnFieldId(column));
        }
        if (!name.empty()) {
            // Every occurrence of the whole token goes (an earlier one would
            // have gone with its own); the search goes on after this name.
            FormReplaceToken(text, token, FormString(name), kExpressionDelimiters);
            // In "&1+&2" a six-character name for "&1" makes the search resume at 7, on the plus
            // sign.
            next = at + name.size();
        }
        at = next > text.Length() ? 0 : text.Find("&", static_cast<long>(next));
    }
}

uint32_t FormCalcFieldId(const AKcfForm& form, long id, FormDocumentServices& services, FormString* name) {
    const FormCalc* calc = form.CalcWithId(id);
    if (!calc) return 0;
    // Translation works on a copy, so the stored calculation keeps its host text for later calls.
    FormString expression = calc->expression;
    TranslateFormExpression(form, expression, services);
    std::string buffer = expression.Text();
    const uint32_t field = services.CalcFromText(buffer, 0, 0);
    if (field && name) *name = FormString(buffer);
    return field;
}

int MakeFormCalcField(AKcfForm& form, long id, FormDocumentServices& services) {
    FormString name;
    if (!FormCalcFieldId(form, id, services, &name)) return 0;
    // Cannot be null here, since the call above returns 0 for a missing calculation.
    const FormCalc* calc = form.CalcWithId(id);
    auto made = std::make_unique<FormCalcField>();
    made->id = calc->id;
    made->width = calc->width;
    made->editCode = calc->editCode;
    // The code was cut from a fixed field and may carry trailing blanks; an all-blank one becomes
    // empty and gets kind 2.
    made->editCode.TrimRight();
    made->kind = FormCalcField::KindOfEditCode(made->editCode);
    made->fieldName = name;
    form.calcFields.push_back(std::move(made));
    return 1;
}

}  // namespace kldform
