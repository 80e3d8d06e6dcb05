// The instance as the program uses it: registered constants, globals,
// functions and classes reached from compiled text, errors to the run-error
// callback, procedure lookup and enumeration, termination.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script_instance.h"

namespace {

using namespace scriptengine;
using scriptlang::MemberAccess;
using scriptlang::Tag;

// Stands for both the current document and the objects made by New, so a script result can be
// traced back to the host call that supplied the name or number.
class NamedObject : public scriptlang::ScriptObject {
public:
    explicit NamedObject(std::string name, int number = 0) : name_(std::move(name)), number_(number) {}
    std::string ClassName() const override { return "Document"; }
    int Invoke(const std::string& member, MemberAccess, std::vector<Value>&, Value* result) override {
        if (member == "Name") { *result = Value::String(name_); return 0; }
        if (member == "Number") { *result = Value::Long(number_); return 0; }
        return scriptlang::kErrNoSuchMember;
    }
    std::string name_;
    int number_;
};

class InstanceRecordingHost : public InstanceHost {
public:
    // Zero means the value was filled in. A new object takes documentName at the time of the call,
    // so changing that string between runs shows whether the engine asks again. Index 4,
    // registered as CurrentView, gets 1 here, and the script then sees Nothing.
    int GlobalValue(int index, Value* value) override {
        if (index != 2) return 1;
        *value = Value::Object(std::make_shared<NamedObject>(documentName));
        return 0;
    }
    int CallFunction(int functionId, std::vector<Value>& args, Value* result) override {
        calls.push_back(std::to_string(functionId) + ":" + (args.empty() ? "" : scriptlang::ToText(args[0])));
        // The failure travels through RaiseError while this method still returns 0, so the raised
        // error alone has to stop the script. The instance pointer must be set before a script
        // gets here.
        if (args.size() == 1 && scriptlang::ToText(args[0]) == "missing") instance->RaiseError(35, "no such macro");
        *result = Value();
        return 0;
    }
    // Number packs both inputs into one figure: class 40 made with two arguments gives 40 * 100 +
    // 2 = 4002.
    int CreateObject(int classNumber, std::vector<Value>& args, Value* result) override {
        *result = Value::Object(std::make_shared<NamedObject>("new", classNumber * 100 + static_cast<int>(args.size())));
        return 0;
    }
    // The count goes up before the comparison, so from zero with a limit of 50 the fiftieth call
    // is the first to answer false and break the run.
    bool Step() override { return ++steps < stepLimit; }

    ScriptInstance* instance = nullptr;
    std::string documentName = "Orders";
    std::vector<std::string> calls;
    long steps = 0, stepLimit = 100000;
};

const ScrMethodEntry kSortMethods[] = {{"NEW", 0x04007900, nullptr, nullptr, 1, kDescriptorConstructor, 0},
                                       {"Add", 0x04007901, nullptr, nullptr, 1, 0, 0}};
const ScrClassDescriptor kSortDescriptor{0, "Sort", 40, 0, 9, 2, 0, nullptr, 2, kSortMethods, 0, nullptr, 0, 0,
                                         nullptr, 62048};

struct InstanceFixture {
    InstanceFixture() : instance(host) {
        host.instance = &instance;
        EXPECT_EQ(instance.RegisterConstant("VlmWorkSheet", 2, Value::Constant(0x3F000010)), 0u);
        // 57601 does not fit a signed 16-bit Integer, so it is written as 57601 - 65536 = -7935,
        // which has the same 16 bits.
        EXPECT_EQ(instance.RegisterConstant("IDM_OPEN", 1, Value::Integer(57601 - 65536)), 0u);
        EXPECT_EQ(instance.RegisterConstant("QrnSortAscending", 2, Value::Long(0x3F0000A2)), 0u);
        EXPECT_EQ(instance.RegisterGlobal("CurrentDocument", 2), 0u);
        EXPECT_EQ(instance.RegisterGlobal("CurrentView", 4), 0u);
        EXPECT_EQ(instance.RegisterFunction("RunVellomarMacro", 21), 0u);
        EXPECT_EQ(instance.RegisterClass("vellomar.exe", 40, nullptr, &kSortDescriptor), 0u);
    }
    // The callback is handed over at compile time, but run-time errors of the module arrive
    // through it as well. It captures this, so the fixture must outlive the runs of the module.
    std::shared_ptr<CompiledModule> Compile(const std::string& text) {
        return instance.CompileText(text, [this](const ErrorReport& r) { reports.push_back(r); });
    }
    // Declaration order matters: the instance is constructed from host, so host has to come first
    // and is destroyed after it.
    InstanceRecordingHost host;
    ScriptInstance instance;
    std::vector<ErrorReport> reports;
};

TEST(ScriptInstance, RegisteredNamesReachTheProgram) {
    InstanceFixture f;
    auto m = f.Compile(
        "Function Probe()\n"
        " Probe = CurrentDocument.Name & \",\" & ($VlmWorkSheet = &H3F000010) & \",\" & (vlmworksheet = $VLMWORKSHEET)\n"
        " Probe = Probe & \",\" & (CurrentView Is Nothing) & \",\" & QrnSortAscending\n"
        " RunVellomarMacro \"Next\"\n"
        " Dim s As New Sort(1, 2)\n"
        " Probe = Probe & \",\" & s.Number\n"
        "End Function\n");
    ASSERT_NE(m, nullptr);
    // The tests read three of the five words: 0 holds the status, 1 the line of the error and 2
    // the tag of the returned value.
    uint32_t result[5];
    Value value;
    std::vector<Value> args;
    EXPECT_EQ(f.instance.RunProcedure(*m, "probe", args, result, &value), 0u);
    // The fields in order are the name from global 2, the constant matched with and without $ and
    // in differing case, CurrentView as Nothing, the Long in decimal, and the 4002 of the new
    // Sort.
    EXPECT_EQ(scriptlang::ToText(value), "Orders,True,True,True," + std::to_string(0x3F0000A2) + ",4002");
    EXPECT_EQ(result[2], static_cast<uint32_t>(Tag::String));
    EXPECT_EQ(f.host.calls, std::vector<std::string>{"21:Next"});
    // The global is asked for anew on every run.
    f.host.documentName = "Staff";
    f.instance.RunProcedure(*m, "Probe", args, result, &value);
    EXPECT_EQ(scriptlang::ToText(value).substr(0, 6), "Staff,");
}

TEST(ScriptInstance, RegistrationRefusesDuplicatesAndOtherConstantTypes) {
    InstanceFixture f;
    EXPECT_EQ(f.instance.RegisterConstant("vlmworksheet", 2, Value::Long(1)), kStatusDuplicate);
    // A function cannot take the name of a global either, and the comparison ignores case.
    EXPECT_EQ(f.instance.RegisterFunction("CURRENTDOCUMENT", 9), kStatusDuplicate);
    EXPECT_EQ(f.instance.RegisterConstant("Half", 2, Value::Double(0.5)), kStatusBadConstant);
    EXPECT_EQ(f.instance.RegisterConstant("Text", 2, Value::String("x")), kStatusBadConstant);
    // A class by a descriptor that is not its own, or registered twice.
    EXPECT_EQ(f.instance.RegisterClass("vellomar.exe", 41, nullptr, &kSortDescriptor), kStatusInvalidCall);
    // Class 40 is already registered, yet the null descriptor gives kStatusInvalidCall and not
    // kStatusDuplicate, so the descriptor is checked first.
    EXPECT_EQ(f.instance.RegisterClass("vellomar.exe", 40, nullptr, nullptr), kStatusInvalidCall);
    EXPECT_EQ(f.instance.RegisterClass("vellomar.exe", 40, nullptr, &kSortDescriptor), kStatusDuplicate);
}

TEST(ScriptInstance, ErrorsReachTheCallbackWithLineAndProcedure) {
    InstanceFixture f;
    // The text function is set outside the instance and would stay in force for later tests, hence
    // the reset to nullptr at the end.
    scriptlang::SetErrorTexts([](int number) { return "engine text " + std::to_string(number); });
    EXPECT_EQ(f.Compile("Sub A()\n x = (1\nEnd Sub\n"), nullptr);
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_TRUE(f.reports[0].whileCompiling);
    EXPECT_EQ(f.reports[0].line, 2);

    auto m = f.Compile("Sub Outer()\n Inner\nEnd Sub\nSub Inner()\n x = 1\n RunVellomarMacro \"missing\"\nEnd Sub\n");
    ASSERT_NE(m, nullptr);
    uint32_t result[5];
    std::vector<Value> args;
    EXPECT_EQ(f.instance.RunProcedure(*m, "Outer", args, result), 35u);
    EXPECT_EQ(result[0], 35u);
    EXPECT_EQ(result[1], 6u);
    ASSERT_EQ(f.reports.size(), 2u);
    EXPECT_FALSE(f.reports[1].whileCompiling);
    EXPECT_EQ(f.reports[1].procedure, "Inner");
    EXPECT_EQ(f.reports[1].line, 6);
    EXPECT_EQ(f.reports[1].text, "no such macro");  // the program's own text

    // A class not registered cannot be made; a break ends the run.
    m = f.Compile("Sub A()\n Dim x As New Nope\nEnd Sub\nSub B()\n Do\n Loop\nEnd Sub\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(f.instance.RunProcedure(*m, "A", args, result), 35u);
    EXPECT_EQ(f.reports.back().text, "engine text 35");
    // steps has been counting since the first run of this fixture, so the limit is set relative to
    // it and the endless loop is cut at its fiftieth step.
    f.host.stepLimit = f.host.steps + 50;
    EXPECT_EQ(f.instance.RunProcedure(*m, "B", args, result), 18u);
    EXPECT_EQ(f.reports.back().text, "engine text 18");
    scriptlang::SetErrorTexts(nullptr);
}

TEST(ScriptInstance, FindsAndEnumeratesProcedures) {
    InstanceFixture f;
    auto m = f.Compile("Sub First()\nEnd Sub\nFunction Second(x)\nEnd Function\nSub Third()\nEnd Sub\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sourceHash, SourceHash("Sub First()\nEnd Sub\nFunction Second(x)\nEnd Function\nSub Third()\nEnd Sub\n"));
    int index = -1;
    EXPECT_EQ(f.instance.FindProcedure(*m, "SECOND", &index), 0u);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(f.instance.FindProcedure(*m, "Fourth", &index), 35u);
    std::vector<std::string> seen;
    // Returning false ends the walk: with two names seen, 2 < 2 fails and Third is never passed.
    f.instance.EnumerateProcedures(*m, [&](const std::string& n) { seen.push_back(n); return seen.size() < 2; });
    EXPECT_EQ(seen, (std::vector<std::string>{"First", "Second"}));
    // ByRef arguments come back to the caller.
    auto byRef = f.Compile("Sub Twice(n)\n n = n * 2\nEnd Sub\n");
    std::vector<Value> args{Value::Integer(21)};
    uint32_t result[5];
    // The args vector is both input and output: n is written back into args[0] as 21 * 2 = 42.
    EXPECT_EQ(f.instance.RunProcedure(*byRef, "Twice", args, result), 0u);
    EXPECT_EQ(scriptlang::ToText(args[0]), "42");
}

TEST(ScriptInstance, StringsAndTermination) {
    InstanceFixture f;
    // The count 0xFFFF exceeds the five characters and the whole text comes back, while 3 cuts it
    // to hel. Both strings go back through FreeString of the instance that made them, before it is
    // terminated.
    char* s = f.instance.MakeString("hello", 0xFFFF, 0);
    char* t = f.instance.StringToText("hello", 3, 0);
    EXPECT_STREQ(s, "hello");
    EXPECT_STREQ(t, "hel");
    f.instance.FreeString(s);
    f.instance.FreeString(t);

    // Compiled before Terminate, so that the refusal to run it comes from the state of the
    // instance and not from a missing module.
    auto m = f.Compile("Sub A()\nEnd Sub\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(f.instance.Terminate(), 0u);
    EXPECT_EQ(f.instance.Terminate(), kStatusTerminated);
    uint32_t result[5];
    std::vector<Value> args;
    EXPECT_EQ(f.instance.RunProcedure(*m, "A", args, result), kStatusTerminated);
    EXPECT_EQ(f.Compile("Sub A()\nEnd Sub\n"), nullptr);
    EXPECT_EQ(f.instance.RegisterGlobal("Other", 9), kStatusTerminated);
}

}  // namespace

namespace descriptors {

using namespace scriptengine;

TEST(ScriptInstanceClasses, MembersByNameThroughTheBases) {
    struct NoHost : InstanceHost {
        int GlobalValue(int, Value*) override { return 1; }
        int CallFunction(int, std::vector<Value>&, Value*) override { return 5; }
        int CreateObject(int, std::vector<Value>&, Value*) override { return 429; }
    } host;
    ScriptInstance instance(host);
    const ScrPropertyEntry displayProperties[] = {{"Visible", 100, kTypeInteger, 0, 0}};
    const ScrPropertyEntry textProperties[] = {{"Font", 4001, ObjectType(33), 0, 0}};
    const ScrMethodEntry textMethods[] = {{"NEW", 0x04000FA0, nullptr, nullptr, 1, kDescriptorConstructor, 0}};
    const ScrEventEntry textEvents[] = {{"Click", 100, nullptr, nullptr, 0, 0}};
    const ScrClassDescriptor display{0, "Display", 5, 0, 9, 2, 1, displayProperties, 0, nullptr, 0, nullptr, 0, 0,
                                     nullptr, 62013};
    const ScrClassDescriptor text{0, "TextBox", 9, 5, 9, 2, 1, textProperties, 1, textMethods, 1, textEvents, 0, 0,
                                  nullptr, 62041};
    ASSERT_EQ(instance.RegisterClass("vellomar.exe", 5, nullptr, &display), 0u);
    ASSERT_EQ(instance.RegisterClass("vellomar.exe", 9, nullptr, &text), 0u);
    struct Case {
        int number;
        const char* name;
        uint32_t id;
    };
    // Lookup ignores case and climbs to the base: class 9 finds visible in class 5, but class 5
    // does not see the Font of class 9. Events are not found by this lookup, so Click gives 0, as
    // do an unknown name and the unregistered class 99.
    for (const Case& c : {Case{9, "visible", 100}, Case{9, "FONT", 4001}, Case{9, "New", 0x04000FA0},
                          Case{5, "Font", 0}, Case{9, "Click", 0}, Case{9, "Nope", 0}, Case{99, "Visible", 0}}) {
        EXPECT_EQ(instance.MemberId(c.number, c.name), c.id) << c.number << " " << c.name;
    }
    instance.Terminate();
    EXPECT_EQ(instance.MemberId(9, "Font"), 0u);
}

}  // namespace descriptors
