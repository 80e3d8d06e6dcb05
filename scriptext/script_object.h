// What every object of the three classes shares: its reference count and
// last error, the raising of errors to the script, the three error methods,
// and the reading and writing of value records.
#pragma once

#include <cstdint>
#include <string>

#include "qsx_extension.h"

namespace qsxdata {

using qsx::ScrValue;

class ScriptObject {
public:
    virtual ~ScriptObject() = default;
    virtual void GetProperty(uint32_t id, ScrValue* value) = 0;
    virtual void SetProperty(uint32_t id, ScrValue* value) = 0;
    virtual void CallMethod(uint32_t id, uint16_t count, ScrValue* arguments) = 0;

    uint32_t references = 0;
    uint32_t lastError = 1000;

    // Stores the code as the last error and raises it to the running script.
    void Raise(uint32_t code);
    void StartOperation() { lastError = 1000; }

    // The three error methods; the argument is the ErrorCode argument or null.
    void GetError(ScrValue* result) const;
    void GetErrorMessage(ScrValue* result, const ScrValue* code) const;
    void GetExtendedErrorMessage(ScrValue* result, const ScrValue* code) const;
};

// Answers a class message for an object of one class: create through
// `create` (null when memory runs out), references, properties and methods.
using ObjectFactory = ScriptObject* (*)(void* call);
uint16_t AnswerClassMessage(uint32_t message, void** object, void* call, ObjectFactory create);

// --- value records ---
inline uint16_t TypeOf(const ScrValue& v) { return static_cast<uint16_t>(v.type & qsx::kScrTypeMask); }
inline bool Omitted(const ScrValue& v) { return (v.type & qsx::kScrOmitted) != 0; }
// The argument's text when it is a String; empty otherwise or when left out.
std::string ArgumentText(const ScrValue* argument);
// An Integer or Long argument's value, the default for any other.
int32_t ArgumentInteger(const ScrValue* argument, int32_t otherwise);
void SetInteger(ScrValue* result, int32_t value);  // 16-bit Integer
void SetBoolean(ScrValue* result, bool value);     // Integer -1 or 0
void SetLong(ScrValue* result, int32_t value);
void SetString(ScrValue* result, const std::string& text);
void SetObject(ScrValue* result, void* object, uint16_t classId);

// Copies text into a fixed limit: false (nothing stored) when it is longer.
bool FitsLimit(const std::string& text, size_t limit);

}  // namespace qsxdata
