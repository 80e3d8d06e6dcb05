// Compiling display formats and evaluating them on one value.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "byte_order.h"
#include "display_format.h"
#include "format_templates.h"
#include "platform/win_resources.h"
#include "value_sizes.h"
#include "vlmrexpr.h"

namespace records {
namespace {

// Longest fallback formula text (string 33324).
constexpr int kFallbackTextMax = 99;
// The length in the operands of a value reference (type byte, u32 field id,
// u16 length).
constexpr uint32_t kReferenceLengthAt = 5;
// The compiled length of the value reference; the real one is set per value.
constexpr uint32_t kCompiledTextLength = 255;

// Every name of a format stands for the value shown.
int ResolveAsValue(const char*, const char*, uint32_t* fieldId, uint32_t* valueType, uint32_t* length,
                   uint32_t* caseSensitive, void*) {
    *fieldId = 0;
    *valueType = kValueText;
    *length = kCompiledTextLength;
    *caseSensitive = 0;
    return 0;
}

int FirstReference(uint8_t* operands, void* userData) {
    *static_cast<uint8_t**>(userData) = operands;
    return 1;
}

bool CompileInto(const char* text, uint8_t* format) {
    if (!text) return false;
    std::vector<uint8_t> code(kFormatCodeMax);
    uint32_t length = kFormatCodeMax, errorPosition = 0;
    if (exprParse(text, &length, code.data(), &ResolveAsValue, nullptr, &errorPosition, nullptr) != 0) return false;
    if (length == 0 || length > kFormatCodeMax) return false;
    uint8_t* body = format + kFormatHeaderSize;
    std::memcpy(body, code.data(), length);
    uint8_t* operands = nullptr;
    exprFindFld(body, &FirstReference, &operands);
    const uint16_t position = operands ? static_cast<uint16_t>(operands - body) : kNoValueReference;
    bytes::Put16(format, static_cast<uint16_t>(length + kFormatHeaderSize));
    bytes::Put16(format + 2, position);
    return true;
}

// What the value reference of a format delivers.
struct ShownValue {
    uint32_t type;
    const void* value;  // null: no value
    uint32_t textLength;
};

int DeliverValue(uint32_t, void* destination, uint32_t* blank, void* userData) {
    const auto* shown = static_cast<const ShownValue*>(userData);
    *blank = shown->value ? 0 : 1;
    if (!shown->value) return 0;
    void* out = *static_cast<void**>(destination);
    if (shown->type == kValueMemo) {
        auto* memo = static_cast<ExprMemoValue*>(out);
        memo->text = const_cast<char*>(static_cast<const char*>(shown->value));
        memo->length = shown->textLength;
    } else if (shown->type == kValueText) {
        std::memcpy(out, shown->value, shown->textLength);
        static_cast<char*>(out)[shown->textLength] = '\0';
    } else {
        std::memcpy(out, shown->value, FixedValueSize(shown->type));
    }
    return 0;
}

int TypeReference(uint8_t* operands, void* userData) {
    const auto* shown = static_cast<const ShownValue*>(userData);
    operands[0] = static_cast<uint8_t>(shown->type);
    bytes::Put16(operands + kReferenceLengthAt, static_cast<uint16_t>(shown->textLength));
    return 0;
}

}  // namespace

uint16_t FmtCompileFormula(const char* text, uint8_t* format) {
    if (!format) return 0;
    bytes::Put32(format + 4, 0);
    if (CompileInto(text, format)) return bytes::Get16(format);
    char fallback[kFallbackTextMax + 1] = {};
    if (app::App().resources &&
        LoadStringA(app::App().resources, kStringFallbackFormat, fallback, sizeof fallback) > 0 &&
        CompileInto(fallback, format))
        return bytes::Get16(format);
    bytes::Put16(format, 0);
    bytes::Put16(format + 2, kNoValueReference);
    return 0;
}

uint16_t FmtCompileArgFormula(const char* templateText, uint8_t* format, const char* pattern) {
    if (!templateText || !format) return 0;
    const std::string doubled = DoubleApostrophes(pattern ? pattern : "");
    std::vector<char> text(std::strlen(templateText) + doubled.size() + 1);
    std::snprintf(text.data(), text.size(), templateText, doubled.c_str());
    return FmtCompileFormula(text.data(), format);
}

int FmtEvalFormulaText(uint32_t type, const uint8_t* format, const void* value, int* length, char* text, int room) {
    if (length) *length = 0;
    if (text && room > 0) text[0] = '\0';
    if (!format || !text || room <= 0) return 0;
    const uint16_t total = bytes::Get16(format);
    if (total <= kFormatHeaderSize || total > kFormatBlobMax) return 0;
    const uint32_t codeLength = total - kFormatHeaderSize;
    // A format read from a file runs only when it holds whole operations.
    if (!exprCodeFits(format + kFormatHeaderSize, codeLength)) return 0;
    std::vector<uint8_t> code(format + kFormatHeaderSize, format + total);
    ShownValue shown{type, value, 0};
    if (value && (type == kValueText || type == kValueMemo))
        shown.textLength = static_cast<uint32_t>(strnlen(static_cast<const char*>(value), 0xFFFF));
    if (value && type != kValueText && type != kValueMemo && FixedValueSize(type) == 0) return 0;
    // Every reference stands for the value: each gets its type and length.
    exprFindFld(code.data(), &TypeReference, &shown);
    ExprResult result{};
    if (exprEval(code.data(), &result, &DeliverValue, nullptr, &shown) != 0) return 0;
    if (result.blank || result.type != kValueText || !result.value) return 0;
    // The shown text ends at the first zero byte a result may hold.
    const size_t most = std::min<size_t>(result.length, static_cast<size_t>(room - 1));
    const auto n = static_cast<int>(strnlen(static_cast<const char*>(result.value), most));
    std::memcpy(text, result.value, static_cast<size_t>(n));
    text[n] = '\0';
    if (length) *length = n;
    return 1;
}

}  // namespace records
