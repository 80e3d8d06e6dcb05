// The script language of the engine stand-in: values, the objects and host a
// running script reaches, compiling module text and running its procedures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scriptlang {

// Value tags as the engine's value records carry them.
enum class Tag : uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Date = 7,
    String = 8,
    Object = 9,
    Boolean = 11,
    Constant = 259,  // a registered enumerated constant (0x3F000000 or 0x3F100000 plus a small number)
    Array = 0x200C,  // an array of values
};

// Run-time error numbers of the language.
enum ErrorNumber : int {
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrOutOfMemory = 7,
    kErrSubscript = 9,
    kErrDivideByZero = 11,
    kErrTypeMismatch = 13,
    kErrUserInterrupt = 18,
    kErrOutOfStack = 28,
    kErrSyntax = 1002,
    kErrUndefinedProc = 35,
    kErrObjectNotSet = 91,
    kErrNoSuchMember = 438,
    kErrArgumentNotOptional = 449,
    kErrObjectRequired = 424,
    kErrCannotCreateObject = 429,
    kErrNotEnumerable = 451,
    kErrWrongArgCount = 450,
};

class ScriptObject;
struct ValueArray;

class Value {
public:
    Value() = default;
    static Value Integer(int16_t v) { return Value(Tag::Integer, v); }
    static Value Long(int32_t v) { return Value(Tag::Long, v); }
    static Value Single(float v) { Value r; r.tag_ = Tag::Single; r.d_ = v; return r; }
    static Value Double(double v) { Value r; r.tag_ = Tag::Double; r.d_ = v; return r; }
    // Days since 30 December 1899; the time of day is the fraction.
    static Value Date(double serial) { Value r; r.tag_ = Tag::Date; r.d_ = serial; return r; }
    static Value Boolean(bool v) { return Value(Tag::Boolean, v ? -1 : 0); }
    static Value Constant(int32_t v) { return Value(Tag::Constant, v); }
    static Value String(std::string s) { Value r; r.tag_ = Tag::String; r.s_ = std::move(s); return r; }
    static Value Object(std::shared_ptr<ScriptObject> o) { Value r; r.tag_ = Tag::Object; r.o_ = std::move(o); return r; }
    static Value Nothing() { return Object(nullptr); }
    static Value Null() { Value r; r.tag_ = Tag::Null; return r; }
    static Value Array(std::shared_ptr<ValueArray> a) { Value r; r.tag_ = Tag::Array; r.a_ = std::move(a); return r; }

    Tag tag() const { return tag_; }
    bool IsNumeric() const;  // Integer, Long, Single, Double, Date, Boolean, Constant, Empty
    int64_t integer() const { return i_; }
    double number() const;   // numeric tags only
    const std::string& string() const { return s_; }
    const std::shared_ptr<ScriptObject>& object() const { return o_; }
    const std::shared_ptr<ValueArray>& array() const { return a_; }

private:
    Value(Tag t, int64_t v) : tag_(t), i_(v) {}
    Tag tag_ = Tag::Empty;
    int64_t i_ = 0;
    double d_ = 0;
    std::string s_;
    std::shared_ptr<ScriptObject> o_;
    std::shared_ptr<ValueArray> a_;
};

// A 1-D or 2-D array; bounds are inclusive.
struct ValueArray {
    std::vector<int32_t> lower, upper;
    std::vector<Value> items;
    std::shared_ptr<ValueArray> Copy() const { return std::make_shared<ValueArray>(*this); }
};

// How a member is reached: read (with or without arguments), written, or
// called as a statement.
enum class MemberAccess { Get, Put, Call };

// How the script wrote the arguments of a member call, one entry per
// argument: the variable or array element it named (not in parentheses),
// else null; and whether it left the argument out (a, , c), in which case
// the argument's value is Empty.
struct ArgumentForms {
    std::vector<Value*> variables;
    std::vector<bool> omitted;
};

// A program object as a script sees it, bound late by member name. The
// default member has the empty name. Answers 0 or an error number.
class ScriptObject {
public:
    virtual ~ScriptObject() = default;
    virtual std::string ClassName() const = 0;
    virtual int Invoke(const std::string& member, MemberAccess access, std::vector<Value>& args, Value* result) = 0;
    // The same, told how the script wrote each argument (ArgumentForms). A
    // member taking an argument by reference writes the variable; by
    // default every argument is passed by value and a left-out one is Empty.
    virtual int InvokeWithForms(const std::string& member, MemberAccess access, std::vector<Value>& args,
                                const ArgumentForms& forms, Value* result) {
        (void)forms;
        return Invoke(member, access, args, result);
    }
    // The members of a collection, for For Each.
    virtual int Enumerate(std::vector<Value>* items) {
        (void)items;
        return kErrNotEnumerable;
    }
};

// What a running script reaches outside itself.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Called before every statement; false ends the run with error 18.
    virtual bool Yield() { return true; }
    // A global variable or constant (a "$" name comes without its "$").
    virtual bool LookupGlobal(const std::string& name, Value* value) {
        (void)name, (void)value;
        return false;
    }
    // A function of the host (MessageBox, InputBox, SendKeys, ...). Sets
    // *found to false when there is none of that name.
    virtual int CallFunction(const std::string& name, std::vector<Value>& args, Value* result, bool* found) {
        (void)name, (void)args, (void)result;
        *found = false;
        return 0;
    }
    // New ClassName(args).
    virtual int CreateObject(const std::string& className, std::vector<Value>& args, Value* result) {
        (void)className, (void)args, (void)result;
        return kErrUndefinedProc;
    }
};

struct CompileError {
    int line = 0;   // 1-based
    int number = 0; // error number (1002 syntax, 28 nesting too deep, 7 too large)
    std::string message;
};

struct RunError {
    int line = 0;
    int number = 0;
    std::string procedure;
};

struct Module;

// Compiles module text. Answers the module, or null with *error filled.
std::shared_ptr<Module> Compile(std::string_view source, CompileError* error);

// The procedure names of a module, in source order.
std::vector<std::string> ProcedureNames(const Module& module);

// Runs one procedure of a module: 0 on success, else the error number with
// *error filled. Arguments passed ByRef are written back into args.
int Run(const Module& module, const std::string& procedure, std::vector<Value>& args, ScriptHost& host,
        Value* result, RunError* error);

// Dates: the day number of a calendar date (months past 12 or below 1
// move the year), and a date value's parts. A time that rounds to midnight
// is the next day's.
double DateSerial(int64_t year, int64_t month, int64_t day);
struct DateParts {
    int64_t year, month, day;
    int hour, minute, second;
};
DateParts SplitDate(double serial);

// The engine's text for an error number it raises, from the texts the
// engine set (its language bundle): the number's own text, else the bundle's
// text for other errors followed by the number ("Error N" without texts).
using ErrorTextSource = std::function<std::string(int number)>;  // empty: no text
void SetErrorTexts(ErrorTextSource source);
std::string ErrorText(int number);

// Conversions by the language's rules (for hosts and tests).
std::string ToText(const Value& v);  // CStr; throws nothing, objects give their class name
int ToNumber(const Value& v, Value* out);  // 0 or kErrTypeMismatch

}  // namespace scriptlang
