// One engine instance over the language of script_lang.h: the operations of
// EngineInstance (strings, registration of constants, classes, functions and
// globals, compiling module text, running and finding procedures).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine_instance.h"
#include "script_lang.h"

namespace scriptengine {

using scriptlang::Value;

// The FNV-1a hash of a module's source, kept beside its compiled form.
uint64_t SourceHash(std::string_view text);

class ScriptInstance final : public EngineInstance {
public:
    explicit ScriptInstance(InstanceHost& host);
    ~ScriptInstance();

    char* MakeString(const char* text, uint32_t length, int flags) override;
    char* StringToText(const char* string, uint32_t length, int flags) override;
    void FreeString(char* string) override;
    uint32_t RegisterConstant(const std::string& name, int kind, const Value& value) override;
    uint32_t RegisterClass(const char* hostModule, int classNumber, const void* classIdTable,
                           const ScrClassDescriptor* descriptor) override;
    uint32_t ValueToObject(const Value& value, scriptlang::ScriptObject** object, uint8_t classId[16]) override;
    uint32_t MakeArray(const ArrayDescription& description, Value* array) override;
    void DateToSerial(const uint16_t date[3], double* days) override;
    void TimeToSerial(const uint16_t time[3], double* fraction) override;
    uint32_t RegisterFunction(const std::string& name, int functionId) override;
    void RaiseError(int number, const std::string& message) override;
    int TakeRaisedError();
    uint32_t Terminate() override;
    uint32_t RunStep(void* document, int kind) override;
    void SetLanguageMode(int mode) override { languageMode_ = mode; }
    void SetModulePath(const std::string& folders) override { modulePath_ = folders; }
    void WorkspaceOpened() override { workspaceOpened_ = true; }
    std::shared_ptr<CompiledModule> CompileText(std::string_view text, RunErrorCallback onError) override;
    uint32_t RunProcedure(const CompiledModule& module, const std::string& procedure, std::vector<Value>& args,
                          uint32_t result[5], Value* value = nullptr) override;
    void LoadExtension(const std::string& path, ExtensionModule** module) override;
    ExtensionModule* FindExtension(const std::string& name) override;
    void ReleaseExtension(ExtensionModule* module) override;
    uint32_t RegisterGlobal(const std::string& name, int index) override;
    uint32_t FindProcedure(const CompiledModule& module, const std::string& name, int* index) const override;

    void EnumerateProcedures(const CompiledModule& module,
                             const std::function<bool(const std::string&)>& each) const override;
    int languageMode() const override { return languageMode_; }
    const std::string& modulePath() const override { return modulePath_; }
    bool workspaceOpened() const override { return workspaceOpened_; }
    bool terminated() const override { return terminated_; }
    const std::string& languageCode() const override { return languageCode_; }
    void SetLanguageCode(const char* code);
    uint32_t MemberId(int classNumber, const std::string& name) const override;
    uint32_t RecordToValue(const ScrValueRecord& record, uint32_t type, Value* value) override;

    // Loads an extension's library by its file name: the instance library
    // sets it (tests leave it null, and nothing loads).
    using ExtensionLoader = std::function<void*(const std::string& baseName)>;
    using ExtensionFreer = std::function<void(void* library)>;
    void SetExtensionLoader(ExtensionLoader load, ExtensionFreer free) {
        loadExtension_ = std::move(load);
        freeExtension_ = std::move(free);
    }

    // Plays a SendKeys text: the engine's key player, the "IPC " service;
    // 0, or 5 for a text it cannot read. Without one (an instance made
    // without the service manager) texts are checked and nothing is played.
    using KeyPlayer = std::function<uint32_t(const std::string& text)>;
    void SetKeyPlayer(KeyPlayer play) { playKeys_ = std::move(play); }

    // Finds a class's procedure when the class is registered: the instance
    // library asks the engine's "DLIB" service (tests set their own).
    using ClassProcedureFinder = std::function<ScrClassProc(const char* module, int classNumber)>;
    void SetClassProcedureFinder(ClassProcedureFinder find) { findClassProcedure_ = std::move(find); }

    // What the objects of a class are reached through.
    struct MemberInfo {
        uint32_t id = 0;
        uint32_t type = 0;        // a property's type, a method's result type
        bool method = false;
        std::vector<uint32_t> arguments;  // a method's declared argument types
    };
    const MemberInfo* FindMember(int classNumber, const std::string& name) const;
    ScrClassProc ClassProcedure(int classNumber) const;
    std::string ClassName(int classNumber) const;
    // The class a record's identifier names; else the declared type's class
    // (0xFFFF: `described`); 0 when neither names a registered class.
    int ClassOfRecord(const ScrValueRecord& record, uint32_t type, int described) const;
    const void* ClassIdEntry(int classNumber) const;
    // Reads a record as RecordToValue does; `described` is the class a
    // type word's 0xFFFF names. Strings in the record are freed.
    uint32_t ReadRecord(ScrValueRecord& record, uint32_t type, int described, Value* value);
    uint32_t ReadConstantName(ScrValueRecord& record, Value* value);
    // Fills an argument or property record from a value: 0, or 13 for a
    // value no record holds.
    uint32_t WriteRecord(const Value& value, uint32_t type, ScrValueRecord* record);
    // The instance as class procedures receive it.
    void* context() { return static_cast<EngineInstance*>(this); }

private:
    class RunHost;
    bool Known(const std::string& key) const;

    InstanceHost& host_;
    std::map<std::string, Value> constants_;
    std::map<std::string, int> classes_, functions_, globals_;
    struct ClassMembers {
        int base = 0;
        std::string name;
        std::map<std::string, MemberInfo> members;  // lower-case names of properties and methods
        ScrClassProc proc = nullptr;
        const void* const* idTable = nullptr;  // entry c: the identifier of class c
    };
    std::map<int, ClassMembers> classMembers_;
    int languageMode_ = 1;
    std::string modulePath_;
    std::string languageCode_ = "EN";
    int raised_ = 0;
    int runDepth_ = 0;         // procedures running, nested ones counted
    bool endRequested_ = false;  // RunStep kEndRun: the run ends at its next statement
    std::string raisedMessage_;
    int lastRaised_ = 0;  // the last error a run took from the program, with its text
    std::string lastRaisedMessage_;
    bool terminated_ = false;
    bool workspaceOpened_ = false;
    std::vector<std::unique_ptr<ExtensionModule>> extensions_;
    ExtensionLoader loadExtension_;
    ExtensionFreer freeExtension_;
    ClassProcedureFinder findClassProcedure_;
    KeyPlayer playKeys_;
};

}  // namespace scriptengine
