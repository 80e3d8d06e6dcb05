// Every shape of line that converting a macro writes compiles and runs
// against a permissive object model, and the member chains reach the objects
// they name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script_lang.h"

namespace {

using namespace scriptlang;

// Answers any member with another such object (Type with a number) and
// records every write and call by its path.
class PathObject : public ScriptObject {
public:
    // The log is borrowed from the ModelHost that made the first object of the chain, so that host
    // must outlive each object reached from it.
    PathObject(std::string path, std::vector<std::string>* log) : path_(std::move(path)), log_(log) {}
    std::string ClassName() const override { return "Object"; }
    // A read without arguments answers and leaves no log entry; anything else, including a read
    // with arguments, is logged and answers an empty value. For "CurrentDocument.Window.FindAll"
    // the log thus has a single line, whose path shows that the call went through Window. The
    // return value 0 means success.
    int Invoke(const std::string& member, MemberAccess access, std::vector<Value>& args, Value* result) override {
        std::string path = path_ + "." + member;
        if (access == MemberAccess::Get && args.empty()) {
            // The same number ModelHost gives for VlmWorkSheet, so the shape comparing the two
            // takes its Then branch.
            if (member == "Type") { *result = Value::Constant(0x3F000010); return 0; }
            // An empty member name asks for the object's default value. Answering with the path
            // lets a plain assignment such as "PhoneNumber = CurrentView.body.Phone~ No.text"
            // carry the path on into the VellomarDial call, where the log shows it.
            if (member.empty()) { *result = Value::String(path_); return 0; }
            *result = Value::Object(std::make_shared<PathObject>(path, log_));
            return 0;
        }
        // For a write, the value being put arrives in args as well, which gives "put
        // CurrentWindow.CurrentRecord 12".
        std::string line = (access == MemberAccess::Put ? "put " : "call ") + path;
        // Angle brackets set an object apart from a string with the same text.
        for (auto& a : args) line += " " + (a.tag() == Tag::Object ? "<" + ToText(a) + ">" : ToText(a));
        log_->push_back(line);
        *result = Value();
        return 0;
    }

private:
    // Dotted way from the global or the created class to this object, as it appears in the log.
    std::string path_;
    std::vector<std::string>* log_;
};

// Plays the application for one shape: it supplies the global objects and constants, a few
// functions and any class asked for, all writing to one log so that the order across them can be
// checked.
class ModelHost : public ScriptHost {
public:
    // Names are compared exactly, including case. Returning false tells the engine that the host
    // does not know the name.
    bool LookupGlobal(const std::string& name, Value* value) override {
        for (const char* g : {"CurrentApplication", "CurrentDocument", "CurrentWindow", "CurrentView"}) {
            if (name == g) { *value = Value::Object(std::make_shared<PathObject>(name, &log)); return true; }
        }
        // With 12, "Amount > 10" holds and "Amount < 10" does not, so the If shapes reach both the
        // Then and the Else side.
        if (name == "Amount") { *value = Value::Long(amount); return true; }
        // rfind with position 0 is a test for a prefix. Constants other than VlmWorkSheet share
        // 0x3F000001, which is the 1056964609 in the expected logs.
        if (name.rfind("IDM_", 0) == 0 || name.rfind("Vlm", 0) == 0 || name.rfind("Qrn", 0) == 0) {
            *value = Value::Constant(name == "VlmWorkSheet" ? 0x3F000010 : 0x3F000001);
            return true;
        }
        return false;
    }
    // An unlisted name reports not found and is not logged. The listed ones answer 1 whatever
    // their arguments.
    int CallFunction(const std::string& name, std::vector<Value>& args, Value* result, bool* found) override {
        *found = name == "RunVellomarMacro" || name == "VellomarDial" || name == "MessageBox" || name == "SendKeys";
        if (!*found) return 0;
        std::string line = "fn " + name;
        for (auto& a : args) line += " " + ToText(a);
        log.push_back(line);
        *result = Value::Integer(1);
        return 0;
    }
    // The new object's path is its class name, so calls on the variable fFind1 are logged as
    // "Find.And" rather than by the variable.
    int CreateObject(const std::string& className, std::vector<Value>& args, Value* result) override {
        std::string line = "new " + className;
        for (auto& a : args) line += " " + ToText(a);
        log.push_back(line);
        *result = Value::Object(std::make_shared<PathObject>(className, &log));
        return 0;
    }
    // Objects keep a pointer to this vector, so the host must stay in place while they live.
    std::vector<std::string> log;
    int amount = 12;
};

// A procedure body and the log it must leave, entry by entry in order.
struct Shape {
    const char* text;
    std::vector<std::string> log;
};

TEST(ScriptConvertedText, EveryShapeCompilesAndReachesItsObjects) {
    // A tilde makes the character after it part of a name: "Phone~ No" reaches the member "Phone
    // No". An empty log is an expectation too: with "Amount < 10" false, Exit Sub must also keep
    // the following CurrentWindow.Print from running.
    const Shape shapes[] = {
        {"CurrentWindow.Browse", {"call CurrentWindow.Browse"}},
        {"CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_CLOSEANDDISC)",
         {"call CurrentApplication.ApplicationWindow.DoMenuCommand 1056964609"}},
        {"CurrentWindow.DeleteFile \"C:\\data\\a.dbf\", FALSE", {"call CurrentWindow.DeleteFile C:\\data\\a.dbf False"}},
        {"PhoneNumber = CurrentView.body.Phone~ No.text\nVellomarDial(PhoneNumber)",
         {"fn VellomarDial CurrentView.body.Phone No.text"}},
        {"SendKeys \"{ENTER}\", True", {"fn SendKeys {ENTER} True"}},
        {"CurrentDocument.Window.FindAll", {"call CurrentDocument.Window.FindAll"}},
        {"CurrentWindow.CurrentRecord = 12", {"put CurrentWindow.CurrentRecord 12"}},
        {"Set CurrentWindow.ActiveView = CurrentDocument.~2nd~ View",
         {"put CurrentWindow.ActiveView <Object>"}},
        {"Dim vView as Variant\nSet vView = CurrentWindow.ActiveView\nSet CurrentWindow.ActiveView = CurrentDocument.Form1\n"
         "CurrentView.visible = False\nSet CurrentWindow.ActiveView = vView",
         {"put CurrentWindow.ActiveView <Object>", "put CurrentView.visible False", "put CurrentWindow.ActiveView <Object>"}},
        {"'Menu Switch not available in QuarnScript", {}},
        {"MessageBox \"Saved \"\"all\"\"\",1,\"Note\"\n'Not all macro message options are available in QuarnScript,",
         {"fn MessageBox Saved \"all\" 1 Note"}},
        {"CurrentApplication.OpenDocument \"orders.vlm\", \"C:\\data\"", {"call CurrentApplication.OpenDocument orders.vlm C:\\data"}},
        {"CurrentWindow.Zoom(85)", {"call CurrentWindow.Zoom 85"}},
        {"if CurrentView.Type = $VlmWorkSheet then\nCurrentView.SetText \"abc\",\"Name\"\nelse\n"
         "CurrentView.Body.Name.Text = \"abc\"\nend if",
         {"call CurrentView.SetText abc Name"}},
        {"CurrentWindow.FillField \"Orders.Amount\",\"12\"", {"call CurrentWindow.FillField Orders.Amount 12"}},
        {"RunVellomarMacro(\"Next\")", {"fn RunVellomarMacro Next"}},
        {"If Amount > 10 Then RunVellomarMacro(\"Next\") Else Exit Sub\nCurrentWindow.Print", {"fn RunVellomarMacro Next", "call CurrentWindow.Print"}},
        {"If Amount < 10 Then RunVellomarMacro(\"Next\") Else Exit Sub\nCurrentWindow.Print", {}},
        {"If Amount > 10 Then  Else RunVellomarMacro(\"Other\")", {}},
        {"If Amount < 10 Then  Else RunVellomarMacro(\"Other\")", {"fn RunVellomarMacro Other"}},
        {"Dim fFind1 as new Find\nfFind1.And \"Name\", \"=\"\"Smith\"\"\"\nfFind1.Or \"City\", \"<>'Oslo'\"\n"
         "CurrentWindow.FindSort fFind1\n",
         {"new Find", "call Find.And Name =\"Smith\"", "call Find.Or City <>'Oslo'", "call CurrentWindow.FindSort <Object>"}},
        {"Dim fDups1 as new Findduplicate\nfDups1.Excludefirst =True\nfDups1.Add \"Name\"\nCurrentWindow.FindSort fDups1",
         {"new Findduplicate", "put Findduplicate.Excludefirst True", "call Findduplicate.Add Name",
          "call CurrentWindow.FindSort <Object>"}},
        {"Dim fTopl1 as new FindTopLowest(Amount,5,VlmFindTopPercent)", {"new FindTopLowest 12 5 1056964609"}},
        {"Dim sSort2 as new Sort\nsSort2.Add \"Orders.Date\", QrnSortDescending\nCurrentWindow.FindSort sSort2\n",
         {"new Sort", "call Sort.Add Orders.Date 1056964609", "call CurrentWindow.FindSort <Object>"}},
        {"CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_NEWWORKSHEET)",
         {"call CurrentApplication.ApplicationWindow.DoMenuCommand 1056964609"}},
    };
    for (const auto& s : shapes) {
        CompileError error;
        auto module = Compile(std::string("Sub Converted()\n") + s.text + "\nEnd Sub\n", &error);
        ASSERT_NE(module, nullptr) << s.text << "\nline " << error.line << ": " << error.message;
        // A fresh host for each shape starts with an empty log.
        ModelHost host;
        std::vector<Value> args;
        RunError runError;
        EXPECT_EQ(scriptlang::Run(*module, "Converted", args, host, nullptr, &runError), 0) << s.text << " line " << runError.line;
        // Comparing whole logs also catches extra entries, such as both branches of an If having
        // run.
        EXPECT_EQ(host.log, s.log) << s.text;
    }
}

}  // namespace
