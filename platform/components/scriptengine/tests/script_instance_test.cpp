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
    int GlobalValue(int index, Value* value) override {
        if (index != 2) return 1;
        *value = Value::Object(std::make_shared<NamedObject>(documentName));
        return 0;
    }
    int CallFunction(int functionId, std::vector<Value>& args, Value* result) override {
        calls.push_back(std::to_string(functionId) + ":" + (args.empty() ? "" : scriptlang::ToText(args[0])));
        if (args.size() == 1 && scriptlang::ToText(args[0]) == "missing") instance->RaiseError(35, "no such macro");
        *result = Value();
        return 0;
    }
    int CreateObject(int classNumber, std::vector<Value>& args, Value* result) override {
        *result = Value::Object(std::make_shared<NamedObject>("new", classNumber * 100 + static_cast<int>(args.size())));
        return 0;
    }
    bool Step() override { return ++steps < stepLimit; }

    ScriptInstance* instance = nullptr;
    std::string documentName = "Orders";
    std::vector<std::string> calls;
    long steps = 0, stepLimit = 100000;
};

struct InstanceFixture {
    InstanceFixture() : instance(host) {
        host.instance = &instance;
        EXPECT_EQ(instance.RegisterConstant("VlmWorkSheet", 2, Value::Constant(0x3F000010)), 0u);
        EXPECT_EQ(instance.RegisterConstant("IDM_OPEN", 1, Value::Integer(57601 - 65536)), 0u);
        EXPECT_EQ(instance.RegisterConstant("QrnSortAscending", 2, Value::Long(0x3F0000A2)), 0u);
        EXPECT_EQ(instance.RegisterGlobal("CurrentDocument", 2), 0u);
        EXPECT_EQ(instance.RegisterGlobal("CurrentView", 4), 0u);
        EXPECT_EQ(instance.RegisterFunction("RunVellomarMacro", 21), 0u);
        EXPECT_EQ(instance.RegisterClass("Sort", 40), 0u);
    }
    std::shared_ptr<CompiledModule> Compile(const std::string& text) {
        return instance.CompileText(text, [this](const ErrorReport& r) { reports.push_back(r); });
    }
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
    uint32_t result[5];
    Value value;
    std::vector<Value> args;
    EXPECT_EQ(f.instance.RunProcedure(*m, "probe", args, result, &value), 0u);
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
    EXPECT_EQ(f.instance.RegisterFunction("CURRENTDOCUMENT", 9), kStatusDuplicate);
    EXPECT_EQ(f.instance.RegisterConstant("Half", 2, Value::Double(0.5)), kStatusBadConstant);
    EXPECT_EQ(f.instance.RegisterConstant("Text", 2, Value::String("x")), kStatusBadConstant);
}

TEST(ScriptInstance, ErrorsReachTheCallbackWithLineAndProcedure) {
    InstanceFixture f;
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

    // A class not registered cannot be made; a break ends the run.
    m = f.Compile("Sub A()\n Dim x As New Nope\nEnd Sub\nSub B()\n Do\n Loop\nEnd Sub\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(f.instance.RunProcedure(*m, "A", args, result), 35u);
    f.host.stepLimit = f.host.steps + 50;
    EXPECT_EQ(f.instance.RunProcedure(*m, "B", args, result), 18u);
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
    f.instance.EnumerateProcedures(*m, [&](const std::string& n) { seen.push_back(n); return seen.size() < 2; });
    EXPECT_EQ(seen, (std::vector<std::string>{"First", "Second"}));
    // ByRef arguments come back to the caller.
    auto byRef = f.Compile("Sub Twice(n)\n n = n * 2\nEnd Sub\n");
    std::vector<Value> args{Value::Integer(21)};
    uint32_t result[5];
    EXPECT_EQ(f.instance.RunProcedure(*byRef, "Twice", args, result), 0u);
    EXPECT_EQ(scriptlang::ToText(args[0]), "42");
}

TEST(ScriptInstance, StringsAndTermination) {
    InstanceFixture f;
    char* s = f.instance.MakeString("hello", 0xFFFF, 0);
    char* t = f.instance.StringToText("hello", 3, 0);
    EXPECT_STREQ(s, "hello");
    EXPECT_STREQ(t, "hel");
    f.instance.FreeString(s);
    f.instance.FreeString(t);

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
