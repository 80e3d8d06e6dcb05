/*
 * Gives the script objects their common ground: answering class messages, keeping the last error
 * and moving values in and out of script records. AnswerClassMessage creates an object through the
 * given factory, counts its references and passes property and method calls to its virtual
 * methods. Those can report failure through Raise, which stores the code before telling the
 * engine, so the error methods can return it later. The argument readers answer with a default for
 * a type they do not take, and the Set functions need a result that is not null.
 */
#include "script_object.h"

#include <cstring>
#include <new>

#include "class_tables.h"
#include "engine_services.h"
#include "error_codes.h"
#include "module_state.h"

namespace qsxdata {

void ScriptObject::Raise(uint32_t code) {
    lastError = code;
    QsxEngine* engine = Engine();
    if (!engine) return;
    // Codes below kFirstError, such as 173, go out without a text; the rest bring their message
    // from the library.
    if (code < kFirstError) {
        RaiseEngineError(engine, code, 0);
        return;
    }
    const std::string text = LibraryText(code);
    RaiseEngineError(engine, code, MakeEngineString(engine, text.c_str()));
}

void ScriptObject::GetError(ScrValue* result) const {
    if (result) SetInteger(result, lastError == kNoError ? 0 : static_cast<int32_t>(lastError));
}

namespace {

bool InTable(uint32_t code) { return code >= kFirstError && code <= kLastError; }

// Answers 0 for a missing or omitted argument, which the callers take as a request for the last
// error.
uint16_t ErrorCodeArgument(const ScrValue* code) {
    if (!code || Omitted(*code)) return 0;
    return static_cast<uint16_t>(ArgumentInteger(code, 0));
}

}  // namespace

void ScriptObject::GetErrorMessage(ScrValue* result, const ScrValue* code) const {
    const uint16_t asked = ErrorCodeArgument(code);
    // A code that is neither kNoError nor in the library's range keeps this general text.
    uint32_t number = kOtherErrorText;
    if (asked == 0) number = lastError;
    else if (asked == kNoError || InTable(asked)) number = asked;
    if (result) SetString(result, LibraryText(number));
}

void ScriptObject::GetExtendedErrorMessage(ScrValue* result, const ScrValue* code) const {
    const uint16_t asked = ErrorCodeArgument(code);
    uint32_t number = kOtherErrorText;
    // Extended texts lie a fixed distance above the plain ones. "No error" has none and keeps its
    // own number.
    if (asked == 0) number = lastError == kNoError ? kNoError : lastError + kExtendedOffset;
    else if (asked == kNoError) number = kNoError;
    else if (InTable(asked)) number = asked + kExtendedOffset;
    if (result) SetString(result, LibraryText(number));
}

uint16_t AnswerClassMessage(uint32_t message, void** object, void* call, ObjectFactory create) {
    if (!object) return 0;
    // May be null, for instance before creation, so each case that uses it tests it first. The
    // answer is 0 for every message, and a failed creation shows as a null object.
    auto* self = static_cast<ScriptObject*>(*object);
    switch (message) {
    case qsx::kScrMsgCreate: *object = create(call); break;
    case qsx::kScrMsgAddRef:
        if (self) ++self->references;
        break;
    case qsx::kScrMsgRelease:
        // An object starts with no references. The test for more than 0 keeps an unmatched release
        // from wrapping the unsigned count.
        if (self && self->references > 0 && --self->references == 0) delete self;
        break;
    case qsx::kScrMsgGetProperty:
    case qsx::kScrMsgSetProperty: {
        auto* property = static_cast<qsx::ScrPropertyCall*>(call);
        if (!self || !property) break;
        if (message == qsx::kScrMsgGetProperty) self->GetProperty(property->propertyId, property->value);
        else self->SetProperty(property->propertyId, property->value);
        break;
    }
    case qsx::kScrMsgCallMethod: {
        auto* method = static_cast<qsx::ScrMethodCall*>(call);
        if (self && method) self->CallMethod(method->methodId, method->count, method->arguments);
        break;
    }
    default: break;
    }
    return 0;
}

std::string ArgumentText(const ScrValue* argument) {
    // Numbers are not turned into text: a type other than String gives an empty one.
    if (!argument || Omitted(*argument) || TypeOf(*argument) != qsx::kScrString) return {};
    QsxEngine* engine = Engine();
    return engine ? EngineStringText(engine, argument->value.string) : std::string();
}

int32_t ArgumentInteger(const ScrValue* argument, int32_t otherwise) {
    if (!argument) return otherwise;
    switch (TypeOf(*argument)) {
    case qsx::kScrInteger:
    case qsx::kScrBoolean: return argument->value.i16;
    case qsx::kScrLong: return argument->value.i32;
    // Fractions are cut toward zero, so 1.7 gives 1.
    case qsx::kScrSingle: return static_cast<int32_t>(argument->value.f32);
    case qsx::kScrDouble: return static_cast<int32_t>(argument->value.f64);
    default: return otherwise;
    }
}

void SetInteger(ScrValue* result, int32_t value) {
    // Zeroes the full eight bytes, since just two of them are written next.
    result->value.f64 = 0;
    result->value.i16 = static_cast<int16_t>(value);
    result->type = qsx::kScrInteger;
}

void SetBoolean(ScrValue* result, bool value) { SetInteger(result, value ? -1 : 0); }

void SetLong(ScrValue* result, int32_t value) {
    result->value.f64 = 0;
    result->value.i32 = value;
    result->type = qsx::kScrLong;
}

void SetString(ScrValue* result, const std::string& text) {
    QsxEngine* engine = Engine();
    // Without an engine no string can be made, and the result keeps its former value and type.
    if (!engine) return;
    result->value.f64 = 0;
    result->value.string = MakeEngineString(engine, text.c_str());
    result->type = qsx::kScrString;
}

void SetObject(ScrValue* result, void* object, uint16_t classId) {
    result->value.f64 = 0;
    result->value.object = object;
    // The entry is found by position, so classId must be a valid index of the table; nothing
    // checks it here.
    result->classEntry = &kClassIdTable[classId];
    result->type = qsx::kScrObject;
}

bool FitsLimit(const std::string& text, size_t limit) { return text.size() <= limit; }

}  // namespace qsxdata
