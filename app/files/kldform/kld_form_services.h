// The open document answering the host form conversion: field names,
// summary and calculated fields, the formula language's words and the
// query-host driver's texts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "document_records.h"
#include "expr_types.h"
#include "form_services.h"

namespace kldimport {

// The expression settings' entries of the words the rewrite needs.
inline constexpr int kFunctionToday = 54;
inline constexpr int kFunctionNow = 78;
// String of the driver's language bundle: the time column's heading suffix.
inline constexpr int kStringTimeColumnSuffix = 7;
inline constexpr int kTimeSuffixMax = 20;

class KldDocumentServices : public kldform::FormDocumentServices {
public:
    // languageCode: the program's language, which names the driver's bundle.
    KldDocumentServices(DocumentRecord* doc, const ExpressionSettingsRecord* settings, std::string languageCode)
        : doc_(doc), settings_(settings), languageCode_(std::move(languageCode)) {}

    kldform::FormExpressionWords Words() override;
    std::string ColumnFieldName(uint32_t fieldId) override;
    std::string SummaryFieldName(int code, uint32_t fieldId) override;
    uint32_t CalcFromText(std::string& text, uint32_t baseFieldId, int flag) override;
    uint32_t PercentOf(uint32_t fieldId) override;
    std::string TimeColumnSuffix() override;

private:
    DocumentRecord* doc_;
    const ExpressionSettingsRecord* settings_;
    std::string languageCode_;
};

// String 7 of "LQKLD" + language code + ".DLL" ("LQKLDEN.DLL" without a
// code), at most 20 characters; empty when the bundle cannot be loaded.
std::string KldTimeColumnSuffix(const char* languageCode);

}  // namespace kldimport
