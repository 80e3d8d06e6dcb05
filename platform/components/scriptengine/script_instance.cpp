// The engine instance over the language: registered names reach the program
// through InstanceHost while a procedure runs.
#include "script_instance.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "class_object.h"
#include "extension_module.h"
#include "script_ast.h"
#include "send_keys.h"

namespace scriptengine {

using scriptlang::Tag;

namespace {

// Keeps the names a program registers and runs compiled procedures against them. Registration
// fills tables keyed by lower-case name; CompileText turns source into a module, and RunProcedure
// hands the evaluator a RunHost that resolves outside names from those tables, passing the work to
// InstanceHost or to a class's own procedure. An error the program raises during such a call is
// parked in the instance and collected as soon as the call returns. Terminate empties the tables,
// after which registering, compiling and running are refused.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An array item of the element type before anything is stored in it.
Value InitialItem(uint32_t elementType) {
    switch (static_cast<Tag>(elementType)) {
    case Tag::Integer: return Value::Integer(0);
    case Tag::Long: return Value::Long(0);
    case Tag::Single:
    case Tag::Double: return Value::Double(0);
    case Tag::String: return Value::String({});
    case Tag::Object: return Value::Nothing();
    case Tag::Boolean: return Value::Boolean(false);
    default: return Value();
    }
}


// The copy comes from new[] and belongs to the caller, who gives it back through FreeString. A
// null text is copied as an empty string, so the result is never null.
char* CopyText(const char* text, uint32_t length) {
    if (!text) text = "";
    // A length of 0xFFFF means "up to the terminator"; any other length is an upper limit.
    // "abcdef" with length 3 gives "abc" in a buffer of 4 bytes, while "abc" with length 10 stops
    // at its own terminator and copies 3.
    size_t n = length == 0xFFFF ? std::strlen(text) : strnlen(text, length);
    char* out = new char[n + 1];
    std::memcpy(out, text, n);
    out[n] = '\0';
    return out;
}

}  // namespace

uint64_t SourceHash(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    // Read as unsigned char: a signed byte above 0x7F would be sign-extended and change the upper
    // bits of the hash as well.
    for (unsigned char c : text) {
        h ^= c;
        // The product wraps modulo 2^64, as the hash intends. The xor has to come before the
        // multiplication, or the values would no longer be FNV-1a.
        h *= 1099511628211ull;
    }
    return h;
}

char* ScriptInstance::MakeString(const char* text, uint32_t length, int) { return CopyText(text, length); }
char* ScriptInstance::StringToText(const char* string, uint32_t length, int) { return CopyText(string, length); }
// Pairs with the new[] in CopyText, so only strings made by MakeString or StringToText belong
// here; null is harmless.
void ScriptInstance::FreeString(char* string) { delete[] string; }

struct ExtensionModule {
    std::string name;  // its base name, as scripts and FindExtension name it
    void* library = nullptr;
    // One for each LoadExtension that returned this module and one for each class registered from
    // it; the library is freed when ReleaseExtension brings the count to 0.
    int uses = 0;
};

ScriptInstance::ScriptInstance(InstanceHost& host) : host_(host) {}

// Null or empty text falls back to "EN"; anything else is stored in upper case, so "de" becomes
// "DE".
void ScriptInstance::SetLanguageCode(const char* code) {
    languageCode_ = code && *code ? code : "EN";
    for (auto& c : languageCode_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

ScriptInstance::~ScriptInstance() {
    // Libraries still loaded are freed here whatever their use count. This runs in the destructor
    // body, while freeExtension_ and the list still exist.
    for (auto& e : extensions_)
        if (freeExtension_ && e->library) freeExtension_(e->library);
}

// Both outputs are cleared before the check, so a caller that ignores the status still finds null
// and a zeroed identifier. The object pointer is borrowed: it carries no ownership and lasts only
// while something else holds the object.
uint32_t ScriptInstance::ValueToObject(const Value& value, scriptlang::ScriptObject** object, uint8_t classId[16]) {
    if (classId) std::fill(classId, classId + 16, uint8_t{0});
    if (object) *object = nullptr;
    if (value.tag() != Tag::Object || !value.object()) return kStatusNotObject;
    if (object) *object = value.object().get();
    return 0;
}

uint32_t ScriptInstance::MakeArray(const ArrayDescription& description, Value* array) {
    if (terminated_) return kStatusTerminated;
    // Only one dimension is made, and an upper bound below the lower one is refused, so an array
    // made here has at least one item.
    if (description.dimensions != 1 || description.upperBound < description.lowerBound) return kStatusInvalidCall;
    auto made = std::make_shared<scriptlang::ValueArray>();
    made->lower = {description.lowerBound};
    made->upper = {description.upperBound};
    // Both bounds are inclusive, hence the added 1: bounds 1 to 5 give 5 - 1 + 1 = 5 items, each
    // starting as the empty value of the element type.
    made->items.assign(static_cast<size_t>(description.upperBound - description.lowerBound) + 1,
                       InitialItem(description.elementType));
    *array = Value::Array(std::move(made));
    return 0;
}

void ScriptInstance::DateToSerial(const uint16_t date[3], double* days) {
    *days = scriptlang::DateSerial(date[0], date[1], date[2]);
}

// The result is a fraction of a day of 86400 seconds: 18, 0, 0 gives 64800 / 86400 = 0.75. The
// parts are not range-checked, so 24, 0, 0 gives 1.0.
void ScriptInstance::TimeToSerial(const uint16_t time[3], double* fraction) {
    *fraction = (time[0] * 3600.0 + time[1] * 60.0 + time[2]) / 86400.0;
}

// Kinds 0 to 4 are accepted, but only kRunStepEndRun changes anything. It sets a flag that
// RunHost::Yield reads, so the run stops when the evaluator next yields and not inside this call.
uint32_t ScriptInstance::RunStep(void*, int kind) {
    if (terminated_) return kStatusTerminated;
    if (kind < 0 || kind > 4) return kStatusInvalidCall;
    // Only a run under way can be ended: a request between runs would end
    // the next one at its first statement.
    if (kind == kRunStepEndRun && runDepth_ > 0) endRequested_ = true;
    return 0;
}

// Only the base name counts: an extension comes from the plug-in folder,
// never from a folder the caller names.
void ScriptInstance::LoadExtension(const std::string& path, ExtensionModule** module) {
    *module = nullptr;
    if (terminated_ || !loadExtension_) return;
    const std::string name = ExtensionBaseName(path);
    if (name.empty()) return;
    if (ExtensionModule* loaded = FindExtension(name)) {
        // A repeated load shares the library already there and only raises the count, so each
        // successful load needs its own ReleaseExtension.
        ++loaded->uses;
        *module = loaded;
        return;
    }
    void* library = loadExtension_(name);
    if (!library) return;
    // Callers keep the raw pointer, so the record lives behind a unique_ptr: its address stays the
    // same when the vector grows.
    extensions_.push_back(std::make_unique<ExtensionModule>(ExtensionModule{name, library, 1}));
    *module = extensions_.back().get();
}

// A name with a folder in it names no loaded module.
ExtensionModule* ScriptInstance::FindExtension(const std::string& name) {
    if (name.find_first_of("/\\") != std::string::npos) return nullptr;
    const std::string key = Lower(name);
    for (auto& e : extensions_)
        if (Lower(e->name) == key) return e.get();
    return nullptr;
}

// The module is looked up by address and touched only after a match, so null or a pointer no
// longer in the list does nothing. A module loaded once with one class registered has a count of
// 2, and one release leaves it loaded.
void ScriptInstance::ReleaseExtension(ExtensionModule* module) {
    for (auto it = extensions_.begin(); it != extensions_.end(); ++it) {
        if (it->get() != module) continue;
        if (--module->uses > 0) return;
        // The library has to be freed before the erase, which destroys the record that holds its
        // handle.
        if (freeExtension_ && module->library) freeExtension_(module->library);
        extensions_.erase(it);
        return;
    }
}

// Constants, classes, functions and globals share one set of names, so a name can't mean two
// things to a script. The key must already be in lower case.
bool ScriptInstance::Known(const std::string& key) const {
    return constants_.count(key) || classes_.count(key) || functions_.count(key) || globals_.count(key);
}

uint32_t ScriptInstance::RegisterConstant(const std::string& name, int, const Value& value) {
    if (terminated_) return kStatusTerminated;
    // The value's own tag decides whether it can be a constant; the kind argument is not
    // consulted.
    if (value.tag() != Tag::Integer && value.tag() != Tag::Long && value.tag() != Tag::Constant) return kStatusBadConstant;
    std::string key = Lower(name);
    if (Known(key)) return kStatusDuplicate;
    constants_[key] = value;
    return 0;
}

uint32_t ScriptInstance::RegisterClass(const char* hostModule, int classNumber, const void* classIdTable,
                                      const ScrClassDescriptor* descriptor) {
    if (terminated_) return kStatusTerminated;
    // The number must be positive because 0 ends the chain of base classes in FindMember, and it
    // must agree with the one in the descriptor.
    if (!descriptor || !descriptor->name || descriptor->number != classNumber || classNumber <= 0)
        return kStatusInvalidCall;
    std::string key = Lower(descriptor->name);
    if (Known(key) || classMembers_.count(classNumber)) return kStatusDuplicate;
    ClassMembers members;
    members.base = descriptor->base;
    members.name = descriptor->name;
    // Only the pointer is kept, so the table has to stay in place for as long as ClassIdEntry may
    // read it.
    members.idTable = static_cast<const void* const*>(classIdTable);
    for (uint16_t i = 0; i < descriptor->propertyCount; ++i) {
        const ScrPropertyEntry& p = descriptor->properties[i];
        // emplace keeps the first entry for a key. Properties go in before methods, so a property
        // wins over a method whose name differs only in case or not at all.
        members.members.emplace(Lower(p.name), MemberInfo{p.id, p.type, false, {}});
    }
    for (uint16_t i = 0; i < descriptor->methodCount; ++i) {
        const ScrMethodEntry& m = descriptor->methods[i];
        // Without a type list the result counts as a Variant and no argument types are recorded.
        // With one, argumentCount includes the object itself: a count of 3 takes entries 2 and 3
        // as the types of two arguments, and a count of 1 means none.
        MemberInfo info{m.id, m.types ? m.types[0] : kTypeVariant, true, {}};
        // The type list: result, the object itself, then one per argument.
        if (m.types && m.argumentCount > 1) info.arguments.assign(m.types + 2, m.types + 1 + m.argumentCount);
        members.members.emplace(Lower(m.name), std::move(info));
    }
    // Looked up once, at registration. If it stays null, objects of the class are created through
    // InstanceHost instead.
    if (findClassProcedure_ && hostModule) members.proc = findClassProcedure_(hostModule, classNumber);
    // An extension's classes keep its module loaded while the instance lives.
    if (hostModule) {
        if (ExtensionModule* module = FindExtension(ExtensionBaseName(hostModule))) ++module->uses;
    }
    // The tables are written only after the checks have passed, so a refused registration leaves
    // no half-known class behind.
    classes_[key] = classNumber;
    classMembers_[classNumber] = std::move(members);
    return 0;
}

// Searches the class first and then its bases, so a member of a derived class hides one of the
// same name further up. The pointer returned leads into classMembers_ and dies when Terminate
// clears it.
const ScriptInstance::MemberInfo* ScriptInstance::FindMember(int classNumber, const std::string& name) const {
    const std::string key = Lower(name);
    // A base is registered before its classes; the walk is bounded all the same.
    for (size_t depth = 0; classNumber && depth <= classMembers_.size(); ++depth) {
        auto c = classMembers_.find(classNumber);
        if (c == classMembers_.end()) return nullptr;
        if (auto m = c->second.members.find(key); m != c->second.members.end()) return &m->second;
        classNumber = c->second.base;
    }
    return nullptr;
}

// Returns 0 when neither the class nor a base has the name.
uint32_t ScriptInstance::MemberId(int classNumber, const std::string& name) const {
    const MemberInfo* member = FindMember(classNumber, name);
    return member ? member->id : 0;
}

ScrClassProc ScriptInstance::ClassProcedure(int classNumber) const {
    auto c = classMembers_.find(classNumber);
    return c == classMembers_.end() ? nullptr : c->second.proc;
}

std::string ScriptInstance::ClassName(int classNumber) const {
    auto c = classMembers_.find(classNumber);
    return c == classMembers_.end() ? std::string() : c->second.name;
}

const void* ScriptInstance::ClassIdEntry(int classNumber) const {
    auto c = classMembers_.find(classNumber);
    // The table is indexed by the class number itself, not by order of registration, so it must
    // reach at least that far.
    return c == classMembers_.end() || !c->second.idTable ? nullptr : c->second.idTable[classNumber];
}

uint32_t ScriptInstance::RegisterFunction(const std::string& name, int functionId) {
    if (terminated_) return kStatusTerminated;
    std::string key = Lower(name);
    if (Known(key)) return kStatusDuplicate;
    functions_[key] = functionId;
    return 0;
}

// Only the index is stored. The value is asked of the host at each lookup, so a script sees the
// current one.
uint32_t ScriptInstance::RegisterGlobal(const std::string& name, int index) {
    if (terminated_) return kStatusTerminated;
    std::string key = Lower(name);
    if (Known(key)) return kStatusDuplicate;
    globals_[key] = index;
    return 0;
}

// The error is only parked here and takes effect when the call in progress returns and
// TakeRaisedError collects it. A second error raised before then replaces the first.
void ScriptInstance::RaiseError(int number, const std::string& message) {
    raised_ = number;
    raisedMessage_ = message;
}

int ScriptInstance::TakeRaisedError() {
    int n = raised_;
    // Cleared on reading, so one raised error can't also fail the next call. The number and text
    // are kept as the last raised ones, from which RunProcedure takes the message for its report.
    raised_ = 0;
    if (n) {
        lastRaised_ = n;
        lastRaisedMessage_ = raisedMessage_;
    }
    return n;
}

// The names a running procedure reaches beyond its module.
class ScriptInstance::RunHost : public scriptlang::ScriptHost {
public:
    explicit RunHost(ScriptInstance& in) : in_(in) {}
    // Returning false ends the run. The end request is tested first, so the host is not stepped
    // again once the end has been asked for.
    bool Yield() override { return !in_.endRequested_ && in_.host_.Step(); }
    bool LookupGlobal(const std::string& name, Value* value) override {
        std::string key = Lower(name);
        if (auto c = in_.constants_.find(key); c != in_.constants_.end()) {
            *value = c->second;
            return true;
        }
        auto g = in_.globals_.find(key);
        if (g == in_.globals_.end()) return false;
        status_ = in_.host_.GlobalValue(g->second, value);
        // A global the program cannot answer reads as Nothing.
        if (status_) *value = Value::Nothing();
        return true;
    }
    int CallFunction(const std::string& name, std::vector<Value>& args, Value* result, bool* found) override {
        auto f = in_.functions_.find(Lower(name));
        *found = f != in_.functions_.end();
        // Built-in names are tried only when no registered function matches, so a program can
        // replace MessageBox, InputBox or SendKeys by registering its own.
        if (!*found && Lower(name) == "messagebox") return MessageBox(args, result, found);
        if (!*found && Lower(name) == "inputbox") return InputBox(args, result, found);
        if (!*found && Lower(name) == "sendkeys") return SendKeys(args, result, found);
        if (!*found) return FindThroughClass(name, args, result, found);
        int status = in_.host_.CallFunction(f->second, args, result);
        // Collected even when the status is 0: an error raised during the call fails it and takes
        // precedence over the returned status.
        int raised = in_.TakeRaisedError();
        return raised ? raised : status;
    }
    int CreateObject(const std::string& className, std::vector<Value>& args, Value* result) override {
        auto c = in_.classes_.find(Lower(className));
        if (c == in_.classes_.end()) return scriptlang::kErrUndefinedProc;
        if (in_.ClassProcedure(c->second)) return CreateThroughClass(c->second, result);
        int status = in_.host_.CreateObject(c->second, args, result);
        int raised = in_.TakeRaisedError();
        return raised ? raised : status;
    }

private:
    // MessageBox(text[, style[, caption]]): the host shows it.
    int MessageBox(std::vector<Value>& args, Value* result, bool* found) {
        *found = true;
        if (args.empty() || args.size() > 3) return scriptlang::kErrWrongArgCount;
        Value style = Value::Integer(0);
        if (args.size() > 1 && scriptlang::ToNumber(args[1], &style)) return scriptlang::kErrTypeMismatch;
        const std::string caption = args.size() > 2 ? scriptlang::ToText(args[2]) : std::string();
        const int button =
            in_.host_.ShowMessageBox(scriptlang::ToText(args[0]), caption, static_cast<int>(style.number()));
        *result = Value::Integer(static_cast<int16_t>(button));
        return 0;
    }

    // SendKeys(text[, wait]): the key player plays the text; text it
    // cannot read is an invalid call.
    int SendKeys(std::vector<Value>& args, Value* result, bool* found) {
        *found = true;
        if (args.empty() || args.size() > 2) return scriptlang::kErrWrongArgCount;
        const std::string text = scriptlang::ToText(args[0]);
        if (in_.playKeys_) {
            if (in_.playKeys_(text)) return scriptlang::kErrInvalidCall;
        } else {
            std::vector<scriptlang::KeyStroke> strokes;
            size_t errorAt = 0;
            if (!scriptlang::ParseSendKeys(text, &strokes, &errorAt)) return scriptlang::kErrInvalidCall;
        }
        *result = Value();
        return 0;
    }

    // InputBox(prompt[, caption[, default[, x, y]]]): always a string.
    int InputBox(std::vector<Value>& args, Value* result, bool* found) {
        *found = true;
        if (args.empty() || args.size() > 5) return scriptlang::kErrWrongArgCount;
        auto text = [&args](size_t i) { return i < args.size() ? scriptlang::ToText(args[i]) : std::string(); };
        // -1 marks a coordinate that was not given. With four arguments, the last being 100, the
        // place is 100 and -1; the limit of five arguments keeps i - 3 within the two entries.
        int place[2] = {-1, -1};
        for (size_t i = 3; i < args.size(); ++i) {
            Value n;
            if (scriptlang::ToNumber(args[i], &n)) return scriptlang::kErrTypeMismatch;
            place[i - 3] = static_cast<int>(n.number());
        }
        *result = Value::String(in_.host_.ShowInputBox(text(0), text(1), text(2), place[0], place[1]));
        return 0;
    }

    // ClassName("name"): message 259 asks the class for its object of
    // that name, which the class puts in the slot (or raises an error).
    int FindThroughClass(const std::string& className, std::vector<Value>& args, Value* result, bool* found) {
        auto c = in_.classes_.find(Lower(className));
        // Returning 0 with *found still false reports an unknown name, not a successful call.
        if (c == in_.classes_.end() || args.size() != 1 || !in_.ClassProcedure(c->second)) return 0;
        *found = true;
        if (args[0].tag() != scriptlang::Tag::String) return scriptlang::kErrTypeMismatch;
        void* slot = nullptr;
        // A local copy keeps the characters alive while the class procedure reads them. Only the
        // low 16 bits of its answer are the status.
        const std::string name = args[0].string();
        const uint32_t status =
            in_.ClassProcedure(c->second)(in_.context(), kMsgFindByName, &slot, const_cast<char*>(name.c_str())) &
            0xFFFF;
        // The raised error is checked before the status, so the number the program chose is the
        // one the script sees.
        if (int raised = in_.TakeRaisedError()) return raised;
        if (status) return static_cast<int>(status);
        *result = slot ? MakeClassObject(in_, c->second, slot) : Value::Nothing();
        return 0;
    }

    // Message 257: the class procedure puts the new object's wrapper in
    // the slot; an empty slot means the class makes no objects.
    int CreateThroughClass(int classNumber, Value* result) {
        void* slot = nullptr;
        const uint32_t status = in_.ClassProcedure(classNumber)(in_.context(), kMsgCreate, &slot, nullptr) & 0xFFFF;
        if (int raised = in_.TakeRaisedError()) return raised;
        if (status) return static_cast<int>(status);
        if (!slot) return kErrCannotCreate;
        *result = MakeClassObject(in_, classNumber, slot);
        return 0;
    }

    ScriptInstance& in_;
    int status_ = 0;
};

std::shared_ptr<CompiledModule> ScriptInstance::CompileText(std::string_view text, RunErrorCallback onError) {
    if (terminated_) return nullptr;
    scriptlang::CompileError error;
    auto module = scriptlang::Compile(text, &error);
    if (!module) {
        // The flag true marks a compile error, and the procedure name is left empty; RunProcedure
        // passes false and the procedure's name.
        if (onError) onError(ErrorReport{error.number, error.line, true, {}, error.message});
        return nullptr;
    }
    auto compiled = std::make_shared<CompiledModule>();
    compiled->module = std::move(module);
    compiled->sourceHash = SourceHash(text);
    // The callback moves into the module so that later runs report their errors to the same place.
    // It must not be moved earlier, since the failure path above still calls it.
    compiled->onError = std::move(onError);
    return compiled;
}

uint32_t ScriptInstance::RunProcedure(const CompiledModule& module, const std::string& procedure,
                                      std::vector<Value>& args, uint32_t result[5], Value* value) {
    // Layout: 0 status, 1 error line, 2 type tag of the result, 3 its integer value; entry 4 stays
    // 0. Clearing first means a failed run shows no type or value.
    std::fill(result, result + 5, 0u);
    if (terminated_) return result[0] = kStatusTerminated;
    RunHost runHost(*this);
    Value out;
    scriptlang::RunError error;
    // Without this reset, an error of the same number from an earlier run could lend its text to
    // this one.
    lastRaised_ = 0;
    ++runDepth_;
    int status = scriptlang::Run(*module.module, procedure, args, runHost, &out, &error);
    // The request is dropped only when the outermost run returns. If a procedure started from
    // within another is told to end, the depth goes from 2 to 1 and the flag stays set, so the
    // outer one stops too.
    if (--runDepth_ == 0) endRequested_ = false;
    if (status) {
        result[0] = static_cast<uint32_t>(status);
        result[1] = static_cast<uint32_t>(error.line);
        if (module.onError) {
            // An error the program raised carries the program's text.
            const bool raised = status == lastRaised_ && !lastRaisedMessage_.empty();
            module.onError(ErrorReport{status, error.line, false, error.procedure,
                                       raised ? lastRaisedMessage_ : scriptlang::ErrorText(status)});
        }
        return static_cast<uint32_t>(status);
    }
    result[2] = static_cast<uint32_t>(out.tag());
    // Only these tags fit the integer entry. For a string, double or object just the tag is filled
    // in, and the value itself is available only through the value pointer.
    if (out.tag() == Tag::Integer || out.tag() == Tag::Long || out.tag() == Tag::Boolean || out.tag() == Tag::Constant)
        result[3] = static_cast<uint32_t>(out.integer());
    if (value) *value = out;
    return 0;
}

// Gives the procedure's position in the module, ignoring case; on failure *index is left
// untouched.
uint32_t ScriptInstance::FindProcedure(const CompiledModule& module, const std::string& name, int* index) const {
    const auto& procs = module.module->procedures;
    std::string key = Lower(name);
    for (size_t i = 0; i < procs.size(); ++i) {
        if (procs[i]->key == key) {
            *index = static_cast<int>(i);
            return 0;
        }
    }
    return scriptlang::kErrUndefinedProc;
}

void ScriptInstance::EnumerateProcedures(const CompiledModule& module,
                                         const std::function<bool(const std::string&)>& each) const {
    for (const auto& name : scriptlang::ProcedureNames(*module.module)) {
        // The callback returns false to stop early.
        if (!each(name)) break;
    }
}

// A second call changes nothing and returns kStatusTerminated. Extensions are not freed here: they
// stay loaded until they are released or the instance is destroyed.
uint32_t ScriptInstance::Terminate() {
    if (terminated_) return kStatusTerminated;
    terminated_ = true;
    constants_.clear();
    classes_.clear();
    functions_.clear();
    globals_.clear();
    classMembers_.clear();
    return 0;
}

}  // namespace scriptengine
