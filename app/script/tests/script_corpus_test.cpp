// The acceptance corpus: the text every kind of macro step converts into
// compiles and runs against an object model made of the class tables and
// the bundle's constants. Each member of a chain must be declared by the
// class the chain has reached (or a base of it); a name no class declares
// passes only where the object looks names up at run time (a document its
// views, a view its panels, a panel its objects), and from there on the
// chain is the running program's to answer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/build_bundle.h"
#include "platform/win_resources.h"
#include "script_classes.h"
#include "script_constants.h"
#include "script_lang.h"
#include "script_members.h"

namespace {

using namespace app::script;
using scriptlang::MemberAccess;
using scriptlang::ScriptObject;
using scriptlang::Value;

// The cast matters because tolower is undefined for negative values, which a plain char above 127
// can be.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One of these is shared by the host and all objects of a run. Names are added in the order they
// fail, so the first entry is the first failure.
struct Findings {
    std::vector<std::string> unresolved;
};

// An object that may be of any of `classes` (none: found by name at run time).
class TableObject : public ScriptObject {
public:
    // The path is the chain as written so far and serves only the messages. The findings are held
    // by reference and must outlive the object.
    TableObject(std::vector<int> classes, std::string path, Findings& findings)
        : classes_(std::move(classes)), path_(std::move(path)), findings_(findings) {}
    // With several possible classes the first one gives the name, so the object for CurrentView
    // calls itself "View".
    std::string ClassName() const override {
        return classes_.empty() ? "Object" : ScriptClassByNumber(classes_.front())->name;
    }
    // The kind of access and the arguments are ignored: reading, assigning and calling get the
    // same answer. What is checked is that names resolve, not how many arguments a method takes or
    // of what type.
    int Invoke(const std::string& member, MemberAccess, std::vector<Value>&, Value* result) override {
        const std::string path = path_ + "." + member;
        if (classes_.empty()) {
            // What a name found at run time is, and what its default
            // member gives, only the running program knows.
            if (member.empty()) {
                *result = Value::String("");
                return 0;
            }
            // A member of an unknown object is again unknown, so the rest of such a chain is
            // accepted whatever its names are.
            return Child({}, path, result);
        }
        // The first class that declares the member decides. For CurrentView.CurrentPageNum, View
        // (4) gives nothing, and the next candidate, Form (14), does. The bases of each class are
        // searched by FindScriptMember itself.
        for (int c : classes_) {
            if (const ScriptMember* m = FindScriptMember(c, member)) {
                // A member with an object class continues the chain as an object of that class.
                // Any other member ends in a plain 0, whatever its real type, which is enough for
                // the script to go on.
                if (m->objectClass) return Child({m->objectClass}, path, result);
                *result = Value::Long(0);
                return 0;
            }
        }
        // Children found by name come only after all the candidate classes have been tried for a
        // declared member. Otherwise a declared member could turn into an unknown object, and the
        // checks further down the chain would be lost.
        for (int c : classes_)
            if (ScriptClassFindsChildrenByName(c)) return Child({}, path, result);
        // The whole chain is noted, such as "CurrentWindow.Brows", and the error code tells the
        // running script that the member does not exist.
        findings_.unresolved.push_back(path);
        return scriptlang::kErrNoSuchMember;
    }

private:
    // The path already includes the new member. Each access makes a new object, so nothing
    // assigned earlier in the script is remembered.
    int Child(std::vector<int> classes, const std::string& path, Value* result) {
        *result = Value::Object(std::make_shared<TableObject>(std::move(classes), path, findings_));
        return 0;
    }
    std::vector<int> classes_;
    std::string path_;
    Findings& findings_;
};

class TableHost : public scriptlang::ScriptHost {
public:
    // Both arguments are kept by reference and must live as long as the host. The keys of the
    // constants must be in lower case, since lookups lower the name first.
    TableHost(const std::map<std::string, int32_t>& constants, Findings& findings)
        : constants_(constants), findings_(findings) {}
    bool LookupGlobal(const std::string& name, Value* value) override {
        // CurrentView may be any of nine view classes, because the text alone does not tell which
        // kind of view is open. A member passes if any one of them declares it.
        static const std::map<std::string, std::vector<int>> globals = {
            {"currentapplication", {26}},
            {"currentdocument", {27}},
            {"currentwindow", {2}},
            {"currentview", {4, 14, 15, 16, 17, 18, 19, 20, 42}},
        };
        // The lowered key is used for searching only; the name as written goes into paths and
        // findings.
        const std::string key = Lower(name);
        if (auto g = globals.find(key); g != globals.end()) {
            *value = Value::Object(std::make_shared<TableObject>(g->second, name, findings_));
            return true;
        }
        if (auto c = constants_.find(key); c != constants_.end()) {
            *value = Value::Long(c->second);
            return true;
        }
        // A name of the program's constant families that the bundle lacks.
        if (key.rfind("idm_", 0) == 0 || key.rfind("vlm", 0) == 0 || key.rfind("qrn", 0) == 0)
            findings_.unresolved.push_back(name);
        // Names outside those families, such as PhoneNumber or Amount in the corpus, are the
        // script's own variables and are refused without a finding.
        return false;
    }
    // Whether the function exists is told through found and not through the return value, which is
    // 0 either way.
    int CallFunction(const std::string& name, std::vector<Value>&, Value* result, bool* found) override {
        // The program's two functions and the engine's own.
        static const char* const known[] = {"runvellomarmacro", "vellomardial", "messagebox", "sendkeys"};
        *found = false;
        // Once a name has matched, the later entries cannot reset the answer.
        for (const char* k : known) *found = *found || Lower(name) == k;
        *result = Value::Long(0);
        return 0;
    }
    // Class names are matched in any case, so the corpus may write "Findduplicate". A class that
    // exists but has no constructor is treated like an unknown one and noted as "New " with its
    // name.
    int CreateObject(const std::string& className, std::vector<Value>&, Value* result) override {
        for (const ScriptClassInfo& c : ScriptClasses()) {
            if (Lower(c.name) != Lower(className)) continue;
            const ScriptMember* ctor = FindScriptMember(c.number, "NEW");
            // Class names are unique, so no later entry could match; leaving the loop goes
            // straight to the finding below.
            if (!ctor || !(ctor->flags & kMemberConstructor)) break;
            *result = Value::Object(std::make_shared<TableObject>(std::vector<int>{c.number}, c.name, findings_));
            return 0;
        }
        findings_.unresolved.push_back("New " + className);
        return scriptlang::kErrUndefinedProc;
    }

private:
    const std::map<std::string, int32_t>& constants_;
    Findings& findings_;
};

// The result is empty when the bundle or its lists are not there, and each caller decides what
// that means. Names are stored in lower case, as the host expects them.
std::map<std::string, int32_t> BundleConstants() {
    HMODULE bundle = platform::testing::LoadBuildTreeBundle();
    std::map<std::string, int32_t> out;
    // Each row is a resource name, a resource type and the width in bytes of the values. The width
    // must fit the list, since it also selects the end marker.
    const int lists[][3] = {{kConstantsShort, kConstantsShortType, 2},
                            {kConstantsLong, kConstantsLongType, 4},
                            {kConstantsEnumerated, kConstantsEnumeratedType, 4}};
    for (const auto& l : lists) {
        HRSRC found = bundle ? FindResourceA(bundle, MAKEINTRESOURCE(l[0]), MAKEINTRESOURCE(l[1])) : nullptr;
        // A missing list is skipped here, so its constants show up later as unresolved names.
        if (!found) continue;
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(bundle, found)));
        // The resource size bounds the reading, so a list without its marker ends with the data.
        // If two lists hold the same name, the later list wins.
        for (const ScriptConstant& c : ReadConstantList(data, SizeofResource(bundle, found), l[2]))
            out[Lower(c.name)] = c.value;
    }
    return out;
}

// What the conversion writes for each kind of step (one line shape per
// option), the named finds and sorts included.
const char* const kCorpus[] = {
    "CurrentWindow.Browse",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_CLOSEANDDISC)",
    "CurrentWindow.Close",
    "CurrentWindow.DeleteRecord",
    "CurrentWindow.DeleteFoundSet",
    "CurrentWindow.DeleteFile \"C:\\data\\old.dbf\", FALSE",
    "PhoneNumber = CurrentView.body.Phone~ No.text\nVellomarDial(PhoneNumber)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_REPLICATE)",
    "CurrentWindow.Cut",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_COPY)",
    "CurrentWindow.Paste",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_PASTELINK)",
    "CurrentWindow.SelectAll",
    "SendKeys \"{ENTER}\", True",
    "CurrentApplication.Quit",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_EXPORT)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_FIND)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_FINDAGAIN)",
    "CurrentDocument.Window.FindAll",
    "CurrentDocument.Window.Refresh",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_FINDASSISTANT)",
    "CurrentWindow.NextRecord",
    "CurrentWindow.PrevRecord",
    "CurrentWindow.CurrentRecord = 12",
    "CurrentWindow.FirstRecord",
    "CurrentWindow.LastRecord",
    "CurrentWindow.NewRecord",
    "CurrentWindow.HideRecord",
    "CurrentWindow.DuplicateRecord",
    "Set CurrentWindow.ActiveView = CurrentDocument.~2nd~ View",
    "Dim vView as Variant\nSet vView = CurrentWindow.ActiveView\nSet CurrentWindow.ActiveView = CurrentDocument.Form1\n"
    "CurrentView.visible = True\nSet CurrentWindow.ActiveView = vView",
    "Dim vView as Variant\nSet vView = CurrentWindow.ActiveView\nSet CurrentWindow.ActiveView = CurrentDocument.Form1\n"
    "CurrentView.visible = False\nSet CurrentWindow.ActiveView = vView",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_IMPORT)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_SENDMAIL)\n"
    "'Recording of mail options not supported in this release",
    "'Menu Switch not available in QuarnScript",
    "MessageBox \"Saved \"\"all\"\"\",1,\"Note\"\n'Not all macro message options are available in QuarnScript,\n"
    "'please see QuarnScript help for details.",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_SPELLCHECK)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_OPEN)",
    "CurrentApplication.OpenDocument \"orders.vlm\", \"C:\\data\"",
    "CurrentWindow.PrintPreview",
    "CurrentWindow.Print",
    "RunVellomarMacro(\"Next\")",
    "If Amount > 10 Then RunVellomarMacro(\"Next\") Else Exit Sub\nCurrentWindow.Print",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_SAVEAS)",
    "CurrentWindow.SaveChanges",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_ZOOMIN)",
    "CurrentWindow.Zoom(100)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_ZOOMOUT)",
    "CurrentWindow.Zoom(25)",
    "if CurrentView.Type = $VlmWorkSheet then\nCurrentView.SetText \"abc\",\"Name\"\nelse\n"
    "CurrentView.Body.Name.Text = \"abc\"\nend if",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_SORT)",
    "CurrentView.CurrentPageNum = 1",
    "CurrentView.CurrentPageNum = CurrentView.CurrentPageNum - 1",
    "CurrentView.CurrentPageNum = CurrentView.CurrentPageNum + 1",
    "CurrentWindow.TabTo 3",
    "SendKeys \"abc{TAB}\", True\n",
    "CurrentWindow.FillField \"Orders.Amount\",\"12\"",
    "CurrentWindow.FillField \"Orders.Amount\",Price * 2",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_SHOW_INTERNET_TOOLS)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_NEWFORM)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_NEWREPORT)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_NEWLABELS)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_NEWLETTER)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_NEWWORKSHEET)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_NEWXTAB)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_NEWCHART)",
    "CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_NEWENVELOPE)",
    "Dim fFind1 as new Find\nfFind1.And \"Name\", \"=\"\"Smith\"\"\"\nfFind1.Or \"City\", \"<>'Oslo'\"\n"
    "CurrentWindow.FindSort fFind1",
    "Dim fDups1 as new Findduplicate\nfDups1.Excludefirst =True\nfDups1.Add \"Name\"\nCurrentWindow.FindSort fDups1",
    "Dim fDist1 as new Finddistinct\nfDist1.Add \"City\"\nCurrentWindow.FindSort fDist1",
    "Dim fTopl1 as new FindTopLowest(\"Amount\",5,VlmFindTopPercent)\nCurrentWindow.FindSort fTopl1",
    "Dim fTopl2 as new FindTopLowest(\"Amount\",10,VlmFindLowest)\nCurrentWindow.FindSort fTopl2",
    "Dim sSort as new Sort\nsSort.Add \"Name\", QrnSortAscending\nsSort.Add \"Orders.Date\", QrnSortDescending\n"
    "CurrentWindow.FindSort sSort",
};

// The status is 0 for success, the negated error number when the text does not compile, and
// otherwise what the run returned. The findings are filled only by a run.
Findings RunCorpusText(const std::string& body, const std::map<std::string, int32_t>& constants, int* status) {
    Findings findings;
    scriptlang::CompileError compileError;
    // The line break before End Sub is needed because some texts end in a comment line, which
    // would otherwise swallow it.
    auto module = scriptlang::Compile("Sub Converted\n" + body + "\nEnd Sub\n", &compileError);
    if (!module) {
        *status = -compileError.number;
        return findings;
    }
    // The host writes into the findings declared above, so they have to exist before it and stay
    // until the run is over.
    TableHost host(constants, findings);
    std::vector<Value> args;
    Value result;
    scriptlang::RunError runError;
    *status = scriptlang::Run(*module, "Converted", args, host, &result, &runError);
    return findings;
}

TEST(ScriptCorpus, EveryConvertedTextCompilesAndResolves) {
    const auto constants = BundleConstants();
    // Without the constants each IDM_ name in the corpus would be reported as unresolved, so the
    // test stops here with the real cause.
    ASSERT_FALSE(constants.empty()) << "no constants in the language bundle";
    for (const char* text : kCorpus) {
        int status = 0;
        const Findings f = RunCorpusText(text, constants, &status);
        // The status and the findings are both checked: a text that does not compile has no
        // findings, and a missing constant is noted without the lookup itself returning an error
        // code.
        EXPECT_EQ(status, 0) << text;
        std::string missing;
        // All the names are joined into one message, so a failing text shows everything it lacks
        // at once.
        for (const std::string& u : f.unresolved) missing += " " + u;
        EXPECT_TRUE(f.unresolved.empty()) << text << "\n  unresolved:" << missing;
    }
}

// The model refuses what the tables do not declare, so the corpus check
// above can fail.
TEST(ScriptCorpus, UndeclaredMembersClassesAndConstantsAreFound) {
    const auto constants = BundleConstants();
    struct Case {
        const char* text;
        const char* unresolved;
    };
    // The cases cover each way to fail: an unknown member at the first or a later step, a member
    // declared by another class only, a missing constant of the IDM_ and Qrn families, and
    // Background, a real class that scripts cannot create.
    const Case cases[] = {
        {"CurrentWindow.Brows", "CurrentWindow.Brows"},
        {"CurrentApplication.ApplicationWindow.DoMenuComand(IDM_FIND)", "CurrentApplication.ApplicationWindow.DoMenuComand"},
        {"CurrentApplication.ApplicationWindow.DoMenuCommand(IDM_FINDX)", "IDM_FINDX"},
        {"CurrentDocument.Window.DoMenuCommand(IDM_FIND)", "CurrentDocument.Window.DoMenuCommand"},
        {"Dim f as new Background", "New Background"},
        {"CurrentWindow.FindSort QrnSortSideways", "QrnSortSideways"},
    };
    for (const Case& c : cases) {
        int status = 0;
        const Findings f = RunCorpusText(c.text, constants, &status);
        // This has to stop the test, because taking the first element of an empty list is
        // undefined.
        ASSERT_FALSE(f.unresolved.empty()) << c.text;
        // Only the first finding is compared, since the script may go on after it and add others.
        EXPECT_EQ(f.unresolved.front(), c.unresolved) << c.text;
    }
}

}  // namespace
