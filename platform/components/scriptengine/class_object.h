// A program object as the engine's scripts reach it: its wrapper, kept in
// an instance slot, and the class procedure of its class. Every member is a
// class message: properties by 263 and 264, methods by 265, names the class
// does not declare by 270. The object holds one engine reference (261 when
// made, 262 when it goes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script_instance.h"
#include "script_lang.h"

namespace scriptengine {

constexpr int kErrCannotCreate = scriptlang::kErrCannotCreateObject;

class ClassObject final : public scriptlang::ScriptObject {
public:
    ClassObject(ScriptInstance& instance, int classNumber, void* wrapper);
    ~ClassObject() override;
    ClassObject(const ClassObject&) = delete;
    ClassObject& operator=(const ClassObject&) = delete;

    std::string ClassName() const override { return name_; }
    int Invoke(const std::string& member, scriptlang::MemberAccess access, std::vector<Value>& args,
               Value* result) override;
    // A method argument the class takes by reference and the script gave as
    // a variable reaches the class as a pointer to that variable's record;
    // what the class writes there becomes the variable's value. A left-out
    // argument is a record marked omitted (error 449 where the class
    // declares the argument not optional).
    int InvokeWithForms(const std::string& member, scriptlang::MemberAccess access, std::vector<Value>& args,
                        const scriptlang::ArgumentForms& forms, Value* result) override;
    // For Each: the class walks its elements with messages 272 to 274.
    int Enumerate(std::vector<Value>* items) override;

    int classNumber() const { return classNumber_; }
    void* wrapper() const { return slot_; }
    const ScriptInstance* instance() const { return &instance_; }

private:
    int Send(uint32_t message, void* block);
    int GetProperty(uint32_t id, uint32_t type, Value* result);
    int SetProperty(uint32_t id, uint32_t type, const Value& value);
    int CallMethod(uint32_t id, uint32_t resultType, const std::vector<uint32_t>& declared, std::vector<Value>& args,
                   const scriptlang::ArgumentForms& forms, Value* result);
    int Resolve(const std::string& name, Value* result);
    int ElementAt(const Value& index, Value* result);

    ScriptInstance& instance_;
    int classNumber_;
    std::string name_;
    ScrClassProc proc_;
    void* context_;
    void* slot_;
};

// The most elements one For Each takes from a collection.
constexpr size_t kMaxEnumeratedElements = size_t{1} << 24;

// An object value over a wrapper of a registered class.
Value MakeClassObject(ScriptInstance& instance, int classNumber, void* wrapper);

}  // namespace scriptengine
