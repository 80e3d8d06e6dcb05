// One engine instance: the operations the program calls on it (strings,
// registration of constants, classes, functions and globals, compiling module
// text, running and finding procedures) over the language of script_lang.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script_lang.h"

namespace scriptengine {

using scriptlang::Value;

// What the instance asks of the program while scripts run.
class InstanceHost {
public:
    virtual ~InstanceHost() = default;
    // The value of registered global number index.
    virtual int GlobalValue(int index, Value* value) = 0;
    // A registered function by its id.
    virtual int CallFunction(int functionId, std::vector<Value>& args, Value* result) = 0;
    // New of a registered class by its number.
    virtual int CreateObject(int classNumber, std::vector<Value>& args, Value* result) = 0;
    // Called before every statement; false stops the run (Ctrl+Break).
    virtual bool Step() { return true; }
};

// A compile or run error as the run-error callback hears of it.
struct ErrorReport {
    int number = 0;
    int line = 0;
    bool whileCompiling = false;
    std::string procedure;
    std::string text;
};
using RunErrorCallback = std::function<void(const ErrorReport&)>;

struct CompiledModule {
    std::shared_ptr<scriptlang::Module> module;
    uint64_t sourceHash = 0;
    RunErrorCallback onError;
};

// Status values: 0 success, else an error number in the low 16 bits.
constexpr uint32_t kStatusTerminated = 3;     // the instance was terminated
constexpr uint32_t kStatusDuplicate = 10;     // a name registered twice
constexpr uint32_t kStatusBadConstant = 173;  // a constant value the engine does not keep

// The FNV-1a hash of a module's source, kept beside its compiled form.
uint64_t SourceHash(std::string_view text);

class ScriptInstance {
public:
    explicit ScriptInstance(InstanceHost& host) : host_(host) {}

    // Engine strings are NUL-terminated copies; length 0xFFFF means up to
    // the terminator. Either kind is freed with FreeString.
    char* MakeString(const char* text, uint32_t length, int flags);
    char* StringToText(const char* string, uint32_t length, int flags);
    void FreeString(char* string);

    // Constants keep Integer, Long and registered enumerated values.
    uint32_t RegisterConstant(const std::string& name, int kind, const Value& value);
    uint32_t RegisterClass(const std::string& name, int classNumber);
    uint32_t RegisterFunction(const std::string& name, int functionId);
    uint32_t RegisterGlobal(const std::string& name, int index);
    // An error raised by a class procedure for the member it is answering;
    // the member's call ends with it.
    void RaiseError(int number, const std::string& message);
    int TakeRaisedError();

    void SetLanguageMode(int mode) { languageMode_ = mode; }
    int languageMode() const { return languageMode_; }
    void SetModulePath(const std::string& folders) { modulePath_ = folders; }
    const std::string& modulePath() const { return modulePath_; }

    // Null when the text does not compile; the callback hears the error.
    std::shared_ptr<CompiledModule> CompileText(std::string_view text, RunErrorCallback onError);
    // result[0] the error number, [1] its line, [2] the result's tag, [3]
    // the result as a 32-bit integer when it has one, [4] 0.
    uint32_t RunProcedure(const CompiledModule& module, const std::string& procedure, std::vector<Value>& args,
                          uint32_t result[5], Value* value = nullptr);
    // The procedure's position in the module, or status 35.
    uint32_t FindProcedure(const CompiledModule& module, const std::string& name, int* index) const;
    // Each procedure name in source order until the callback answers false.
    void EnumerateProcedures(const CompiledModule& module, const std::function<bool(const std::string&)>& each) const;

    uint32_t Terminate();
    bool terminated() const { return terminated_; }

private:
    class RunHost;
    bool Known(const std::string& key) const;

    InstanceHost& host_;
    std::map<std::string, Value> constants_;
    std::map<std::string, int> classes_, functions_, globals_;
    int languageMode_ = 1;
    std::string modulePath_;
    int raised_ = 0;
    std::string raisedMessage_;
    bool terminated_ = false;
};

}  // namespace scriptengine
