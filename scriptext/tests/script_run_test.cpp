// One script file run by the program's own script engine: the engine's
// libraries as the program loads them, qsxdata heard through the service
// manager as the program hands it the instance, and the script's changes to
// a dBASE table read back by python3-dbf.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_instance.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "platform/win_module.h"
#include "qsi_service.h"
#include "qvs_services.h"

namespace {

namespace fs = std::filesystem;
using namespace scriptengine;

// Makes a dBASE III table with a memo field in the folder given as argument. The rows cover a
// quote in a name and an empty date, and their ids 1 to 3 are what the expected texts of the first
// test count from.
constexpr char kWriter[] = R"(
import dbf, sys, datetime
t = dbf.Table(sys.argv[1] + '/PEOPLE.DBF', 'ID N(5,0); NAME C(20); BORN D; NOTES M', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append((1, 'Ann', datetime.date(1990, 1, 2), 'short note'))
t.append((2, "O'Brien", datetime.date(1985, 5, 6), 'second'))
t.append((3, 'Cy', None, 'third'))
t.close()
)";

// Every live row: id, name and the memo.
constexpr char kReader[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    if not dbf.is_deleted(r):
        print('%d|%s|%s' % (r.id, r.name.strip(), (r.notes or '').strip()))
t.close()
)";

// Looks in the build folder named by the environment, or one level above the working folder when
// the variable isn't set.
std::string PluginPath(const char* file) {
    const char* build = std::getenv("VLMR_BUILD_DIR");
    return std::string(build ? build : "..") + "/lib/vellomar/" + file;
}

template <typename Fn>
Fn Entry(HMODULE library, const char* name) {
    // GetProcAddress gives null for a name the library doesn't export, and most callers call the
    // result at once, so the names must match the exports exactly.
    return reinterpret_cast<Fn>(GetProcAddress(library, name));
}

// Stands in for the program behind the engine. It answers every request with a nonzero code and
// leaves the value untouched, so the scripts can rely only on their own code and the extension's
// classes.
class NoProgram : public InstanceHost {
public:
    int GlobalValue(int, Value*) override { return 5; }
    int CallFunction(int, std::vector<Value>&, Value*) override { return 5; }
    int CreateObject(int, std::vector<Value>&, Value*) override { return 429; }
};

class ScriptRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Asked once for the whole suite, since it has to look for Python and its module outside
        // this process.
        havePython_ = fs::exists(debian_python::kPython) && debian_python::PythonModuleAvailable("dbf");
    }
    void SetUp() override {
        // Skipping leaves SetUp here but TearDown still runs, which is why everything below starts
        // as null and is tested before its release.
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        std::string pattern = (fs::temp_directory_path() / "qsxscript-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::ofstream(root_ + "/writer.py") << kWriter;
        std::ofstream(root_ + "/reader.py") << kReader;
        folder_ = root_ + "/data";
        fs::create_directories(folder_);
        // The table must be complete and closed before the engine opens it.
        Python({root_ + "/writer.py", folder_});

        managerLibrary_ = LoadLibraryA(PluginPath("qrnsn40.dll").c_str());
        instanceLibrary_ = LoadLibraryA(PluginPath("qrnin40.dll").c_str());
        ASSERT_TRUE(managerLibrary_ && instanceLibrary_);
        manager_ = Entry<QvsSrvMgrInitFn>(managerLibrary_, "QVSSrvMgrInit")();
        ASSERT_TRUE(manager_);
        // The program's library callbacks: modules by the engine's loader.
        libraries_ = Entry<QvsServiceInitFn>(managerLibrary_, "QVSServiceInit")(QvsTag("DLIB"));
        ASSERT_TRUE(libraries_);
        // The lambda captures nothing, so it can be passed as a plain function pointer. It hands
        // the request on to the loader record the engine supplies.
        libraries_->setLoad(libraries_, [](const char* module, uintptr_t a, uintptr_t b, void* loader, uintptr_t c) {
            auto* record = static_cast<QvsLoader*>(loader);
            return record->load(record, module, a, b, 1, c, 1);
        });
        libraries_->setGetProc(libraries_,
                               [](uintptr_t, uint32_t, uintptr_t, uint32_t, uintptr_t) -> void* { return nullptr; });
        service_ = Entry<QsiEntryFn>(instanceLibrary_, "QSI")(manager_->context, kQsiVersion, manager_->context, 0);
        ASSERT_TRUE(service_);
        // Gives 0 and fills in instance_. The instance gets host_ by address, so host_ has to live
        // as long as the service.
        ASSERT_EQ(service_->create(service_, "Vellomar", "VellomarDoc", &host_, "en", 1, 768, 0, &instance_, manager_,
                                   1),
                  0u);
        ASSERT_TRUE(instance_);

        // As the program's engine start hands the data extension the instance.
        const std::string path = "/opt/vellomar/qsxdata.qsx";
        // Three steps belong together: load the extension, ask the service manager for its message
        // procedure under the very same path, and send that procedure message 2 with the instance
        // and module, on which it registers its classes.
        ExtensionModule* module = nullptr;
        instance_->LoadExtension(path, &module);
        ASSERT_TRUE(module);
        auto messageProcOf = Entry<QvsQsxGetMsgProcFn>(managerLibrary_, "QVSQSXGetMsgProc");
        void* moduleData = nullptr;
        QvsExtensionProc proc = messageProcOf(path.c_str(), &moduleData);
        ASSERT_TRUE(proc) << "qsxdata answers through the service manager";
        EXPECT_TRUE(moduleData);
        ASSERT_EQ(proc(2, instance_, module), 0u);
        // Gives back only the reference taken by LoadExtension. It must come after the
        // registration, since from then on the classes hold the module.
        instance_->ReleaseExtension(module);
        EXPECT_TRUE(instance_->FindExtension("qsxdata.qsx")) << "its classes keep the module loaded";
    }
    void TearDown() override {
        // Runs against the order of SetUp: first the service with its instance, then the library
        // callbacks, and last the manager they were built on.
        if (service_) service_->base.release(&service_->base);
        if (libraries_) Entry<QvsServiceTermFn>(managerLibrary_, "QVSServiceTerm")(QvsTag("DLIB"));
        if (manager_) manager_->release(manager_);
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    std::string Python(const std::vector<std::string>& argv) {
        // Starts at -1 so that a run that never reports a status fails too.
        int status = -1;
        std::string out = python_.Run(argv, &status, true);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    // The script file beside this test (its folder given by the test's environment).
    std::shared_ptr<CompiledModule> CompileScript() {
        const char* folder = std::getenv("QSXDATA_SCRIPTS_DIR");
        std::ifstream file(std::string(folder ? folder : "scripts") + "/edit_people.bas");
        // ADD_FAILURE because ASSERT can't be used in a function that returns a value. The code
        // goes on and compiles an empty text, but the test is already marked as failed.
        if (!file) ADD_FAILURE() << "the script file is missing";
        std::stringstream text;
        text << file.rdbuf();
        // The callback stays with the compiled module: errors raised later by RunProcedure land in
        // errors_ as well, which the second test relies on. It holds this, so the module must not
        // outlive the fixture.
        return instance_->CompileText(text.str(), [this](const ErrorReport& e) { errors_.push_back(e); });
    }

    static inline bool havePython_ = false;
    // One session serves all tests of the suite.
    static inline debian_python::PythonSession python_;
    std::string root_, folder_;
    HMODULE managerLibrary_ = nullptr, instanceLibrary_ = nullptr;
    QvsManager* manager_ = nullptr;
    QvsService* libraries_ = nullptr;
    QsiService* service_ = nullptr;
    EngineInstance* instance_ = nullptr;
    NoProgram host_;
    std::vector<ErrorReport> errors_;
};

// The script's own account is checked first, then the table on disk. Reading it back in Python
// shows that the changes reached the file: row 1 is now Anna, row 2 is marked deleted and so not
// printed, and row 4 is new with its memo.
TEST_F(ScriptRun, AScriptReadsAndEditsATableThroughAllThreeClasses) {
    auto compiled = CompileScript();
    ASSERT_TRUE(compiled) << (errors_.empty() ? "" : errors_[0].text);
    std::vector<Value> args{Value::String(folder_)};
    uint32_t result[5];
    Value out;
    // 0 means the procedure ran to its end. On failure the message takes the line from result[1].
    ASSERT_EQ(instance_->RunProcedure(*compiled, "EditPeople", args, result, &out), 0u)
        << (errors_.empty() ? "" : errors_[0].text) << " line " << result[1];
    EXPECT_EQ(scriptlang::ToText(out), "1:Ann;2:O'Brien;3:Cy; rows 3 over 1: Cy;Dee;");
    EXPECT_EQ(debian_python::OutputLines(Python({root_ + "/reader.py", folder_ + "/PEOPLE.DBF"})),
              (std::vector<std::string>{"1|Anna|short note", "3|Cy|third", "4|Dee|added by a script"}));
}

// An error a class raises ends the script with its number and the string
// library's text.
TEST_F(ScriptRun, AnErrorRaisedByAClassEndsTheScriptWithItsText) {
    auto compiled = CompileScript();
    ASSERT_TRUE(compiled);
    std::vector<Value> args{Value::String(folder_)};
    uint32_t result[5];
    // The number the class raised comes back as the procedure's own result, and the same number is
    // in the one report.
    EXPECT_EQ(instance_->RunProcedure(*compiled, "OpenMissing", args, result), 13003u);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].number, 13003);
    EXPECT_EQ(errors_[0].procedure, "OpenMissing");
    EXPECT_FALSE(errors_[0].text.empty());
    EXPECT_EQ(errors_[0].text.find("13003"), std::string::npos) << "the library's own text: " << errors_[0].text;
}

}  // namespace
