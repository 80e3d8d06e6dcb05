// The engine instance as the program holds it: its operations in the order
// of the instance's table, made by the instance service ("QSI ") of the
// instance library. The library and the program are built together, so the
// table is a C++ interface; its order is part of the protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "class_descriptor.h"
#include "class_messages.h"
#include "script_lang.h"

namespace scriptengine {

using scriptlang::Value;

// What the instance asks of the program while scripts run (the
// application callback handed to the instance service's create).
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
    // MessageBox(text, style, caption): the button pressed (1 OK when
    // there is no one to ask).
    virtual int ShowMessageBox(const std::string& text, const std::string& caption, int style) {
        (void)text, (void)caption, (void)style;
        return 1;
    }
    // InputBox(prompt, caption, default, x, y): the text entered; empty
    // when cancelled or when there is no one to ask.
    virtual std::string ShowInputBox(const std::string& prompt, const std::string& caption,
                                     const std::string& initial, int x, int y) {
        (void)prompt, (void)caption, (void)initial, (void)x, (void)y;
        return {};
    }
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
constexpr uint32_t kStatusInvalidCall = 5;     // an argument out of its range
constexpr uint32_t kStatusTerminated = 3;      // the instance was terminated
constexpr uint32_t kStatusDuplicate = 10;      // a name registered twice
constexpr uint32_t kStatusNotObject = 424;     // a value that holds no object
constexpr uint32_t kStatusBadConstant = 173;   // a constant value the engine does not keep

// RunStep's kind that ends the running procedure.
constexpr int kRunStepEndRun = 4;

// MakeArray's description: one dimension from lowerBound to upperBound.
struct ArrayDescription {
    uint32_t elementType = 0;
    uint16_t dimensions = 1;
    uint16_t lowerBound = 0;
    uint16_t upperBound = 0;
};

// A loaded extension module, as LoadExtension hands it out.
struct ExtensionModule;

class EngineInstance {
public:
    // Engine strings are NUL-terminated copies; length 0xFFFF means up to
    // the terminator. Either kind is freed with FreeString.
    virtual char* MakeString(const char* text, uint32_t length, int flags) = 0;
    virtual char* StringToText(const char* string, uint32_t length, int flags) = 0;
    virtual void FreeString(char* string) = 0;
    // Constants keep Integer, Long and registered enumerated values.
    virtual uint32_t RegisterConstant(const std::string& name, int kind, const Value& value) = 0;
    // A class of the host module by its descriptor: the engine learns its
    // name and members. Status 5 for a descriptor that is not the class's.
    virtual uint32_t RegisterClass(const char* hostModule, int classNumber, const void* classIdTable,
                                   const ScrClassDescriptor* descriptor) = 0;
    // 0 and the object when the value holds one (the identifier is zeros:
    // this engine keeps classes by number, not by identifier).
    virtual uint32_t ValueToObject(const Value& value, scriptlang::ScriptObject** object, uint8_t classId[16]) = 0;
    virtual uint32_t MakeArray(const ArrayDescription& description, Value* array) = 0;
    // (year, month, day) to days since 30 December 1899; (hour, minute,
    // second) to the fraction of a day.
    virtual void DateToSerial(const uint16_t date[3], double* days) = 0;
    virtual void TimeToSerial(const uint16_t time[3], double* fraction) = 0;
    virtual uint32_t RegisterFunction(const std::string& name, int functionId) = 0;
    // An error raised by a class procedure for the member it is answering;
    // the member's call ends with it.
    virtual void RaiseError(int number, const std::string& message) = 0;
    virtual uint32_t Terminate() = 0;
    // One step of the engine for a document; kind 0 to 4. This engine has
    // no break mode: kEndRun ends a running procedure at its next statement
    // (as a user interrupt); the other kinds have nothing to do.
    virtual uint32_t RunStep(void* document, int kind) = 0;
    virtual void SetLanguageMode(int mode) = 0;
    virtual void SetModulePath(const std::string& folders) = 0;
    virtual void WorkspaceOpened() = 0;
    // Null when the text does not compile; the callback hears the error.
    virtual std::shared_ptr<CompiledModule> CompileText(std::string_view text, RunErrorCallback onError) = 0;
    // result[0] the error number, [1] its line, [2] the result's tag, [3]
    // the result as a 32-bit integer when it has one, [4] 0.
    virtual uint32_t RunProcedure(const CompiledModule& module, const std::string& procedure, std::vector<Value>& args,
                                  uint32_t result[5], Value* value = nullptr) = 0;
    // Extension modules come from the plug-in folder by their base name.
    virtual void LoadExtension(const std::string& path, ExtensionModule** module) = 0;
    virtual ExtensionModule* FindExtension(const std::string& name) = 0;
    virtual void ReleaseExtension(ExtensionModule* module) = 0;
    virtual uint32_t RegisterGlobal(const std::string& name, int index) = 0;
    // The procedure's position in the module, or status 35.
    virtual uint32_t FindProcedure(const CompiledModule& module, const std::string& name, int* index) const = 0;

    // Beyond the program's table: what the editor library asks.
    virtual void EnumerateProcedures(const CompiledModule& module,
                                     const std::function<bool(const std::string&)>& each) const = 0;
    virtual int languageMode() const = 0;
    virtual const std::string& modulePath() const = 0;
    virtual bool workspaceOpened() const = 0;
    virtual bool terminated() const = 0;
    // The program's language code the instance was made with ("EN" when
    // it gave none), upper case.
    virtual const std::string& languageCode() const = 0;
    // The id of a registered class's property or method (not an event) by
    // name, in the class or its bases; 0 when it has none.
    virtual uint32_t MemberId(int classNumber, const std::string& name) const = 0;
    // A value record the program filled, read as a value of the declared
    // type (a type word of the class descriptors); an object record becomes
    // an object the engine reaches through its class procedure. 0, or 13
    // for a record the type cannot hold.
    virtual uint32_t RecordToValue(const ScrValueRecord& record, uint32_t type, Value* value) = 0;

protected:
    ~EngineInstance() = default;
};

}  // namespace scriptengine
