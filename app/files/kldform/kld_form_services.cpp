/*
 * Answers the form conversion's questions from the open document, the expression settings and the
 * driver's language bundle. Names are looked up by field id, while summaries and calculations are
 * found or created in the document first, so asking for a name can add a field. Where something is
 * missing the answer is an empty string or a zero id.
 */
#include "kld_form_services.h"

#include <cstdio>
#include <string>
#include <vector>

#include "calc_fields.h"
#include "names.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"

namespace kldimport {
namespace {

// Room after a formula text for the name the calculated field leaves.
constexpr size_t kNameRoom = 292;

std::string DisplayName(DocumentRecord* doc, uint32_t fieldId, uint32_t flags) {
    char name[512] = {};
    if (!doc || !schema::FldGetDisplayName(doc, fieldId, name, sizeof name, flags)) return std::string();
    return name;
}

// The settings' words may be null pointers, from which a std::string must not be built.
std::string Word(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

kldform::FormExpressionWords KldDocumentServices::Words() {
    kldform::FormExpressionWords words;
    if (!settings_) return words;
    words.timeFunction = Word(settings_->functionNames[kFunctionNow]);
    words.dateFunction = Word(settings_->functionNames[kFunctionToday]);
    // The operator entries stand in the order and, not, or.
    words.andWord = Word(settings_->wordOperators[0]);
    words.notWord = Word(settings_->wordOperators[1]);
    words.orWord = Word(settings_->wordOperators[2]);
    return words;
}

std::string KldDocumentServices::ColumnFieldName(uint32_t fieldId) {
    return DisplayName(doc_, fieldId, schema::kNameAlwaysPrefix | schema::kNameDriverRule);
}

std::string KldDocumentServices::SummaryFieldName(int code, uint32_t fieldId) {
    const uint32_t summary = schemaops::CalcFindOrCreateSummary(doc_, settings_, code, fieldId, 0);
    return summary ? DisplayName(doc_, summary, 0) : std::string();
}

uint32_t KldDocumentServices::CalcFromText(std::string& text, uint32_t baseFieldId, int flag) {
    // The call works in place and leaves the field's name in the buffer, hence the extra room: a
    // 10-character formula gets 10 + 292 + 1 = 303 bytes, zeroed so that the copied text is
    // terminated.
    std::vector<char> buffer(text.size() + kNameRoom + 1, '\0');
    text.copy(buffer.data(), text.size());
    const uint32_t id = schemaops::CalcFindOrCreateFromText(doc_, buffer.data(), buffer.size(), baseFieldId, flag);
    // The caller's formula is replaced by the name only on success; with id 0 it stays as it was.
    if (id) text = buffer.data();
    return id;
}

uint32_t KldDocumentServices::PercentOf(uint32_t fieldId) { return schemaops::CalcMakePercentOf(doc_, fieldId); }

std::string KldDocumentServices::TimeColumnSuffix() { return KldTimeColumnSuffix(languageCode_.c_str()); }

std::string KldTimeColumnSuffix(const char* languageCode) {
    const std::string code = languageCode && *languageCode ? languageCode : "EN";
    HMODULE bundle = LoadLibraryA(("LQKLD" + code + ".DLL").c_str());
    if (!bundle) return std::string();
    char text[kTimeSuffixMax + 1] = {};
    // The size counts the terminator, so 20 characters fit; when the string is absent the zeroed
    // buffer gives an empty suffix.
    LoadStringA(bundle, kStringTimeColumnSuffix, text, sizeof text);
    FreeLibrary(bundle);
    return text;
}

}  // namespace kldimport
