// The engine's libraries as the program loads them: the service manager's
// registry and loader, the instance library's entry "QSI" and the instances
// it makes, and the editor library's table of entries and its workspace.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win_module.h"
#include "date_text.h"
#include "qsi_service.h"
#include "qvs_services.h"
#include "script_editor_table.h"

namespace {

using namespace scriptengine;

// The user's settings for one test: WIN.INI's [intl] in a settings folder
// of the test's own, gone with the test.
class UserSettings {
public:
    // Must be constructed before the instance that is to see the settings. If the folder cannot be
    // made, its name is cleared and ready() returns false, so a test checks that before going on.
    explicit UserSettings(const std::string& intl) {
        const char* tmp = std::getenv("TMPDIR");
        folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/engine-libraries-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so folder_ holds the real, unique name afterwards.
        if (!mkdtemp(folder_.data())) folder_.clear();
        // The old value is copied into a string at once, because the setenv below may invalidate
        // the pointer getenv returned.
        const char* before = std::getenv("VELLOMAR_CONFIG_DIR");
        if (before) before_ = before;
        hadBefore_ = before != nullptr;
        setenv("VELLOMAR_CONFIG_DIR", folder_.c_str(), 1);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and is complete for whoever reads it next.
        std::ofstream(folder_ + "/WIN.INI") << "[intl]\n" << intl;
    }
    // Puts back the environment first and then the engine's process-wide conventions and error
    // texts, so later tests start from the state they would have had without this one.
    ~UserSettings() {
        if (hadBefore_) setenv("VELLOMAR_CONFIG_DIR", before_.c_str(), 1);
        else unsetenv("VELLOMAR_CONFIG_DIR");
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
        // What the engine took from them goes too.
        scriptlang::SetDateConventions({});
        // Null takes away the error texts that making an instance put in place.
        scriptlang::SetErrorTexts(nullptr);
    }
    bool ready() const { return !folder_.empty(); }

private:
    std::string folder_, before_;
    // Tells a variable that was unset from one that was set to an empty string, which before_
    // alone could not.
    bool hadBefore_ = false;
};

// The build folder comes from the environment, with the parent of the working directory as the
// fallback: unset, qrnsn40.dll becomes ../lib/vellomar/qrnsn40.dll.
std::string PluginPath(const char* file) {
    const char* build = std::getenv("VLMR_BUILD_DIR");
    return std::string(build ? build : "..") + "/lib/vellomar/" + file;
}

// The cast checks nothing, so Fn has to match the real signature of the entry. A name that is not
// found stays null, which is why callers assert the result before calling it.
template <typename Fn>
Fn Entry(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(library, name));
}

// A fake registered service that counts its references.
struct CountedService {
    // The count starts at 1 for the test's own reference. Release only counts down and frees
    // nothing, so the test can still read the count after the registry has let go.
    QvsComponentService face{QvsTag("ADPT"), 1, &AddRef, &Release};
    static void AddRef(QvsComponentService* s) { ++s->references; }
    static int32_t Release(QvsComponentService* s) { return --s->references; }
};

// Gives fixed answers whatever index it is asked for. A global is always the Long 7, which the
// scripts' results are worked out from, and function calls and object creation return nonzero
// error numbers.
class HostStub : public InstanceHost {
public:
    int GlobalValue(int, Value* value) override {
        *value = Value::Long(7);
        return 0;
    }
    int CallFunction(int, std::vector<Value>&, Value*) override { return 5; }
    int CreateObject(int, std::vector<Value>&, Value*) override { return 429; }
};

// Needed only for its identity: the conversion test checks that the same pointer comes back, and a
// member call on it is answered with an error.
class DummyObject : public scriptlang::ScriptObject {
public:
    std::string ClassName() const override { return "Dummy"; }
    int Invoke(const std::string&, scriptlang::MemberAccess, std::vector<Value>&, Value*) override { return 438; }
};

// Loads the three libraries and takes one use of the manager for each test. Tests get instances
// through MakeInstance and release the service themselves; the fixture gives back the manager and
// the libraries.
class EngineLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        managerLibrary = LoadLibraryA(PluginPath("qrnsn40.dll").c_str());
        instanceLibrary = LoadLibraryA(PluginPath("qrnin40.dll").c_str());
        editorLibrary = LoadLibraryA(PluginPath("qrnun40.dll").c_str());
        // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs, so it
        // has to cope with members that are still null.
        ASSERT_TRUE(managerLibrary && instanceLibrary && editorLibrary);
        auto init = Entry<QvsSrvMgrInitFn>(managerLibrary, "QVSSrvMgrInit");
        ASSERT_TRUE(init);
        manager = init();
        ASSERT_TRUE(manager && manager->registry);
        registry = manager->registry(manager);
        qsi = Entry<QsiEntryFn>(instanceLibrary, "QSI");
        ASSERT_TRUE(qsi);
    }
    void TearDown() override {
        // The manager goes before the libraries, because its release function is code inside
        // managerLibrary and could not be called once that is unloaded.
        if (manager) manager->release(manager);
        for (HMODULE m : {editorLibrary, instanceLibrary, managerLibrary})
            if (m) FreeLibrary(m);
    }
    // A fresh instance of the service made through the entry.
    EngineInstance* MakeInstance(QsiService** service, QvsManager* withManager = nullptr) {
        *service = qsi(manager->context, kQsiVersion, manager->context, 0);
        // The entry can refuse and return null, and the caller then sees both a null service and a
        // null instance.
        if (!*service) return nullptr;
        EngineInstance* instance = nullptr;
        // The host is passed by address, and as a fixture member it outlives the test body. On a
        // nonzero status the result is null while *service stays set, so the caller can tell a
        // refused create from a refused entry.
        const uint32_t status = (*service)->create(*service, "Vellomar", "VellomarDoc", &host, "en", 1, 768, 0,
                                                   &instance, withManager, 1);
        return status == 0 ? instance : nullptr;
    }

    HMODULE managerLibrary = nullptr, instanceLibrary = nullptr, editorLibrary = nullptr;
    QvsManager* manager = nullptr;
    QvsRegistry* registry = nullptr;
    QsiEntryFn qsi = nullptr;
    HostStub host;
};

// Follows the reference count of one bound service through the whole life of the manager: 1 for
// the test, 2 once bound, 3 while found, and back to 1 when the last use of the manager ends.
TEST_F(EngineLibraries, RegistryKeepsLibrariesAndBoundServicesUntilTheLastUse) {
    EXPECT_EQ(registry->libraryOf(registry, QvsTag("QSI ")), nullptr);
    EXPECT_EQ(registry->registerLibrary(registry, QvsTag("QSI "), "qrnin40.dll"), 0u);
    // An empty library name is refused with 5, and the tag stays unknown.
    EXPECT_EQ(registry->registerLibrary(registry, QvsTag("ADPT"), ""), 5u);
    EXPECT_STREQ(registry->libraryOf(registry, QvsTag("QSI ")), "qrnin40.dll");
    EXPECT_EQ(registry->find(registry, QvsTag("ADPT")), nullptr);

    CountedService adapter;
    EXPECT_EQ(registry->bind(registry, QvsTag("ADPT"), &adapter.face, nullptr), 0u);
    EXPECT_EQ(adapter.face.references, 2);
    // A second bind under the same tag answers 10 and must not add a reference; the count of 3
    // after the find below would otherwise be 4.
    EXPECT_EQ(registry->bind(registry, QvsTag("ADPT"), &adapter.face, nullptr), 10u);  // bound once
    // A successful find adds a reference that belongs to the caller, hence the release a few lines
    // on.
    QvsComponentService* found = registry->find(registry, QvsTag("ADPT"));
    EXPECT_EQ(found, &adapter.face);
    EXPECT_EQ(adapter.face.references, 3);
    found->release(found);

    // Another use of the manager keeps everything; the last one ends the
    // registry's reference and forgets the names.
    QvsManager* again = Entry<QvsSrvMgrInitFn>(managerLibrary, "QVSSrvMgrInit")();
    // Initialising again hands out the same manager with one more use, so each call needs its own
    // release; the return value is the number of uses left, here 1 and then 0.
    EXPECT_EQ(again, manager);
    EXPECT_EQ(again->release(again), 1);
    EXPECT_EQ(adapter.face.references, 2);
    EXPECT_EQ(manager->release(manager), 0);
    EXPECT_EQ(adapter.face.references, 1);
    // The registry is called through the old pointer after the last use ended, so it has to stay
    // callable as long as the library is loaded, with its names gone.
    EXPECT_EQ(registry->libraryOf(registry, QvsTag("QSI ")), nullptr);
    // Takes a new use, because TearDown releases manager once more. The registry starts empty
    // again and no longer refers to adapter, which lives on this test's stack.
    manager = Entry<QvsSrvMgrInitFn>(managerLibrary, "QVSSrvMgrInit")();
    EXPECT_EQ(registry->find(registry, QvsTag("ADPT")), nullptr);

    // The loader finds engine libraries by plain name.
    void* library = manager->loadLibrary(manager, "qrnin40.dll");
    ASSERT_TRUE(library);
    // The same address as the fixture's own lookup shows that the loader reached the library
    // already loaded and not a second copy.
    EXPECT_EQ(manager->entry(manager, library, "QSI"), reinterpret_cast<void*>(qsi));
    EXPECT_EQ(manager->entry(manager, library, "QSX"), nullptr);
    // Gives back only the use taken by loadLibrary; the fixture's handle keeps the library, and so
    // qsi, valid.
    manager->freeLibrary(manager, library);
    EXPECT_EQ(manager->loadLibrary(manager, "qrnzz40.dll"), nullptr);
}

TEST_F(EngineLibraries, InstanceServiceEntryAndCreate) {
    EXPECT_EQ(qsi(manager->context, 1, manager->context, 0), nullptr);    // another protocol version
    // The first and third arguments must be the same context; the host's address serves here as
    // any other pointer.
    EXPECT_EQ(qsi(manager->context, kQsiVersion, &host, 0), nullptr);     // contexts differ
    QsiService* service = nullptr;
    EngineInstance* instance = MakeInstance(&service);
    ASSERT_TRUE(instance);
    EXPECT_EQ(service->base.tag, QvsTag("QSI "));
    // Starts out non-null, so the null check after the refused create proves that create clears
    // its result.
    EngineInstance* out = instance;
    EXPECT_EQ(service->create(service, "", "VellomarDoc", &host, "en", 1, 768, 0, &out, nullptr, 1), 5u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(service->create(service, "Vellomar", "VellomarDoc", nullptr, "en", 1, 768, 0, &out, nullptr, 1), 5u);

    // The instance runs what it compiles and reaches the program's globals.
    EXPECT_EQ(instance->RegisterGlobal("CurrentWindow", 3), 0u);
    auto module = instance->CompileText("Function T()\n T = CurrentWindow * 6\nEnd Function\n", nullptr);
    ASSERT_TRUE(module);
    std::vector<Value> args;
    uint32_t block[5];
    EXPECT_EQ(instance->RunProcedure(*module, "T", args, block), 0u);
    // The function's result arrives in the fourth element of the block, while the return value
    // carries only the error number.
    EXPECT_EQ(block[3], 42u);

    // The last reference ends the service's instances; a create after it is refused.
    EXPECT_EQ(service->base.release(&service->base), 0);
    EXPECT_EQ(service->create(service, "Vellomar", "VellomarDoc", &host, "en", 1, 768, 0, &out, nullptr, 1), 5u);
}

// Instances made by the library take their error texts from the engine's
// bundle and write and read dates in the user's settings.
TEST_F(EngineLibraries, InstancesSpeakTheBundleAndTheUsersSettings) {
    // Day-first dates and a 24-hour clock.
    UserSettings settings("sShortDate=dd.MM.yyyy\niTime=1\niTLZero=1\nsTime=:\n");
    // The settings object is declared ahead of the service, so it is in place when the instance is
    // made and is destroyed only after the service has been released below.
    ASSERT_TRUE(settings.ready());
    QsiService* service = nullptr;
    EngineInstance* instance = MakeInstance(&service);
    ASSERT_TRUE(instance);
    // The handler keeps a reference to this vector and is called again when procedures fail at run
    // time, so the vector has to outlive those runs.
    std::vector<ErrorReport> reports;
    // Each Sub fails in its own way, and the two Functions cover writing and reading dates; one
    // module serves all the runs below.
    auto module = instance->CompileText(
        "Function Written()\n Written = CStr(DateSerial(2026, 12, 16) + 0.25)\nEnd Function\n"
        "Function Read()\n Read = CDbl(CDate(\"01.02.2026 18:00\"))\nEnd Function\n"
        "Sub Divide()\n x = 1 / 0\nEnd Sub\n"
        "Sub Mismatch()\n x = \"a\" * 2\nEnd Sub\n"
        "Sub Subscript()\n Dim a(2)\n a(5) = 1\nEnd Sub\n"
        "Sub Missing()\n Nowhere 1\nEnd Sub\n"
        "Sub Unlisted()\n Err.Raise 31999\nEnd Sub\n",
        [&reports](const ErrorReport& r) { reports.push_back(r); });
    ASSERT_TRUE(module);
    std::vector<Value> args;
    uint32_t block[5];
    Value value;
    ASSERT_EQ(instance->RunProcedure(*module, "Written", args, block, &value), 0u);
    // A fraction of 0.25 is 6 in the morning, written with a leading zero and no marker, as the
    // settings above ask.
    EXPECT_EQ(scriptlang::ToText(value), "16.12.2026 06:00:00");
    ASSERT_EQ(instance->RunProcedure(*module, "Read", args, block, &value), 0u);
    // 18:00 adds 18 / 24 = 0.75 to the day. Read month-first, the same text would be 2 January and
    // give 46024.75, so the value also proves the order.
    EXPECT_DOUBLE_EQ(value.number(), 46054.75);  // 1 February 2026 (Python's datetime), 6 PM

    const struct {
        const char* procedure;
        uint32_t number;
        const char* text;
    } errors[] = {
        {"Divide", 11, "Division by zero"},
        {"Mismatch", 13, "Type mismatch"},
        {"Subscript", 9, "Subscript out of range"},
        {"Missing", 35, "Sub or Function not defined"},
        {"Unlisted", 31999, "Run-time error 31999"},
    };
    // The same number must come back as the return value and lead to the text in the report. 31999
    // has no text of its own in the table and gets the general wording with its number.
    for (const auto& e : errors) {
        EXPECT_EQ(instance->RunProcedure(*module, e.procedure, args, block), e.number) << e.procedure;
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // reported.
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().text, e.text) << e.procedure;
    }
    service->base.release(&service->base);
}

TEST_F(EngineLibraries, InstanceValuesDatesAndArrays) {
    QsiService* service = nullptr;
    EngineInstance* instance = MakeInstance(&service);
    ASSERT_TRUE(instance);
    struct DateCase {
        uint16_t date[3];
        double serial;
    };
    // The dates sit around the places where day counts go wrong. 1 January 1900 is 2, and 31 + 28
    // days later 1 March is 61, so 1900 has no leap day; 2000 has one, as 36526 + 31 + 29 = 36586.
    // Dates before the start count down below zero.
    for (const DateCase& c : {DateCase{{1899, 12, 30}, 0}, DateCase{{1899, 12, 31}, 1}, DateCase{{1900, 3, 1}, 61},
                              DateCase{{2000, 1, 1}, 36526}, DateCase{{2000, 3, 1}, 36586},
                              DateCase{{1800, 1, 1}, -36522}}) {
        // -1 is not the expected result of any case, so a call that stores nothing is noticed.
        double days = -1;
        instance->DateToSerial(c.date, &days);
        EXPECT_EQ(days, c.serial) << c.date[0] << "-" << c.date[1] << "-" << c.date[2];
    }
    const uint16_t noon[3] = {12, 0, 0}, evening[3] = {18, 30, 36};
    double fraction = -1;
    instance->TimeToSerial(noon, &fraction);
    EXPECT_DOUBLE_EQ(fraction, 0.5);
    instance->TimeToSerial(evening, &fraction);
    // 18:30:36 is 66636 seconds, and divided by 86400 that is 0.77125 of a day.
    EXPECT_DOUBLE_EQ(fraction, (18 * 3600 + 30 * 60 + 36) / 86400.0);

    Value array;
    // The last two numbers are the lower and upper bound, both included: 0 to 3 makes four items
    // and 2 to 2 makes one. The first number picks the type of the items, 8 for String and 3 for
    // Long.
    EXPECT_EQ(instance->MakeArray(ArrayDescription{8, 1, 0, 3}, &array), 0u);
    // Stops the test before array() is used on a value that is not an array.
    ASSERT_EQ(array.tag(), scriptlang::Tag::Array);
    ASSERT_EQ(array.array()->items.size(), 4u);
    EXPECT_EQ(array.array()->items[3].tag(), scriptlang::Tag::String);
    EXPECT_EQ(array.array()->upper[0], 3);
    EXPECT_EQ(instance->MakeArray(ArrayDescription{3, 1, 2, 2}, &array), 0u);
    EXPECT_EQ(array.array()->items.size(), 1u);
    EXPECT_EQ(array.array()->items[0].tag(), scriptlang::Tag::Long);
    EXPECT_EQ(instance->MakeArray(ArrayDescription{3, 2, 0, 2}, &array), 5u);
    // Bounds that run backwards, 4 to 2, are refused with 5 and do not give an empty array.
    EXPECT_EQ(instance->MakeArray(ArrayDescription{3, 1, 4, 2}, &array), 5u);

    auto object = std::make_shared<DummyObject>();
    scriptlang::ScriptObject* wrapper = nullptr;
    uint8_t classId[16];
    EXPECT_EQ(instance->ValueToObject(Value::Object(object), &wrapper, classId), 0u);
    // The raw pointer is the object itself, and the shared pointer above keeps it alive while the
    // test compares the two.
    EXPECT_EQ(wrapper, object.get());
    // Nothing is answered with 424 and clears the result, so the pointer left by the successful
    // call before it cannot be mistaken for a new one.
    EXPECT_EQ(instance->ValueToObject(Value::Nothing(), &wrapper, classId), 424u);
    EXPECT_EQ(wrapper, nullptr);
    EXPECT_EQ(instance->ValueToObject(Value::Long(1), &wrapper, classId), 424u);

    // Kinds 0 to 4 are accepted even with a null first argument; the two calls after the loop try
    // the values just outside the range.
    for (int kind = 0; kind <= 4; ++kind) EXPECT_EQ(instance->RunStep(nullptr, kind), 0u) << kind;
    EXPECT_EQ(instance->RunStep(nullptr, 5), 5u);
    EXPECT_EQ(instance->RunStep(nullptr, -1), 5u);
    service->base.release(&service->base);
}

TEST_F(EngineLibraries, ExtensionsComeFromThePluginFolderByBaseName) {
    QsiService* service = nullptr;
    EngineInstance* instance = MakeInstance(&service);
    ASSERT_TRUE(instance);
    ExtensionModule* module = nullptr;
    // The folder named is not where it is looked for: only the base name counts.
    instance->LoadExtension("/nowhere/at/all/qsxprobe.qsx", &module);
    ASSERT_TRUE(module);
    // The lookup ignores case but, unlike LoadExtension, does not strip a folder: a name with
    // either kind of slash is not found.
    EXPECT_EQ(instance->FindExtension("QSXPROBE.QSX"), module);
    EXPECT_EQ(instance->FindExtension("/nowhere/at/all/qsxprobe.qsx"), nullptr);
    EXPECT_EQ(instance->FindExtension("sub\\qsxprobe.qsx"), nullptr);
    ExtensionModule* again = nullptr;
    // Backslashes separate folders too, so this is the same base name. It returns the module
    // already loaded and adds a use, which is why two releases follow.
    instance->LoadExtension("C:\\other\\qsxprobe.qsx", &again);
    EXPECT_EQ(again, module);
    instance->ReleaseExtension(module);
    EXPECT_EQ(instance->FindExtension("qsxprobe.qsx"), module);  // one use left
    instance->ReleaseExtension(module);
    EXPECT_EQ(instance->FindExtension("qsxprobe.qsx"), nullptr);

    // module still holds the pointer released above, so the null afterwards shows that a failed
    // load clears it.
    instance->LoadExtension("/opt/vellomar/qsxdata-missing.qsx", &module);
    EXPECT_EQ(module, nullptr);
    // A path ending in a slash leaves an empty base name, which loads nothing.
    instance->LoadExtension("/opt/vellomar/", &module);
    EXPECT_EQ(module, nullptr);
    service->base.release(&service->base);
}

// An extension told the instance registers its classes; the engine reaches
// their objects through the class procedures the module gives by number,
// and the module stays loaded for them after the start let it go.
TEST_F(EngineLibraries, AnExtensionHeardTheInstanceServesItsClasses) {
    auto serviceInit = Entry<QvsServiceInitFn>(managerLibrary, "QVSServiceInit");
    auto serviceTerm = Entry<QvsServiceTermFn>(managerLibrary, "QVSServiceTerm");
    auto messageProcOf = Entry<QvsQsxGetMsgProcFn>(managerLibrary, "QVSQSXGetMsgProc");
    ASSERT_TRUE(serviceInit && serviceTerm && messageProcOf);
    // The program's callbacks: modules other than its own by the engine's loader.
    QvsService* libraries = serviceInit(QvsTag("DLIB"));
    ASSERT_TRUE(libraries);
    // The lambda captures nothing, so it can be passed as a plain function pointer; all it needs
    // comes in through the loader argument, whose own load function does the work.
    libraries->setLoad(libraries, [](const char* module, uintptr_t a, uintptr_t b, void* loader, uintptr_t c) {
        auto* record = static_cast<QvsLoader*>(loader);
        return record->load(record, module, a, b, 1, c, 1);
    });
    libraries->setGetProc(libraries, [](uintptr_t, uint32_t, uintptr_t, uint32_t, uintptr_t) -> void* { return nullptr; });

    QsiService* service = nullptr;
    // Passes the manager to create, which the other tests leave null.
    EngineInstance* instance = MakeInstance(&service, manager);
    ASSERT_TRUE(instance);
    const std::string path = "/opt/vellomar/qsxprobe.qsx";
    ExtensionModule* module = nullptr;
    instance->LoadExtension(path, &module);
    ASSERT_TRUE(module);
    void* moduleData = nullptr;
    // Also stores the module's handle in moduleData, which is used further down to look up another
    // entry of the same module.
    QvsExtensionProc proc = messageProcOf(path.c_str(), &moduleData);
    ASSERT_TRUE(proc);
    // Message 2 hands the extension the instance, and this is when its classes get registered;
    // without it the script below could not make a Probe.
    EXPECT_EQ(proc(2, instance, module), 0u);
    instance->ReleaseExtension(module);
    // The test's only use has just been given back, so the module is still found because the
    // registered classes hold it.
    EXPECT_EQ(instance->FindExtension("qsxprobe.qsx"), module);

    auto compiled = instance->CompileText("Function T()\nSet p = New Probe\np.Echo = 7\nT = p.Answer + p.Echo\n"
                                          "End Function\n", nullptr);
    ASSERT_TRUE(compiled);
    std::vector<Value> args;
    uint32_t result[5];
    Value out;
    ASSERT_EQ(instance->RunProcedure(*compiled, "T", args, result, &out), 0u);
    // Echo reads back the 7 written to it and Answer supplies the other 42, so the sum covers both
    // setting and getting a member.
    EXPECT_EQ(scriptlang::ToText(out), "49");
    auto references = Entry<int (*)()>(static_cast<HMODULE>(moduleData), "QsxProbeReferences");
    ASSERT_TRUE(references);
    // The script's p went away with the end of the procedure and out holds just a number, so no
    // object of the extension may be left.
    EXPECT_EQ(references(), 0);

    // No message procedure: a library without one, or no library at all.
    EXPECT_EQ(messageProcOf("qrnun40.dll", nullptr), nullptr);
    EXPECT_EQ(messageProcOf("/opt/vellomar/qsxdata-missing.qsx", nullptr), nullptr);
    service->base.release(&service->base);
    // Ends the DLIB service begun at the top of the test, after the instance that was made while
    // it was in place has been released.
    serviceTerm(QvsTag("DLIB"));
}

TEST_F(EngineLibraries, EditorTableAndWorkspace) {
    char name[16];
    // Entries are exported under names derived from their ordinals, and each one in the table has
    // to be present, including those that only answer that they are not available.
    for (uint16_t ordinal : kEditorOrdinals) {
        EditorEntryName(ordinal, name);
        EXPECT_TRUE(GetProcAddress(editorLibrary, name)) << name;
    }
    EditorEntryName(kNotifyWorkspaceOrdinal, name);
    EXPECT_TRUE(GetProcAddress(editorLibrary, name));

    // Takes a position in the table, not an ordinal, and overwrites the shared name buffer on each
    // call.
    auto entry = [&](int position) {
        EditorEntryName(kEditorOrdinals[position], name);
        return reinterpret_cast<void*>(GetProcAddress(editorLibrary, name));
    };
    using MakeFn = uint32_t (*)(void*, void*, void*, EngineInstance*, uintptr_t, const char*, uintptr_t, const char*,
                                void**);
    using OpenFn = uint32_t (*)(void*, uint32_t);
    using EndFn = uint32_t (*)(void*);
    using SetStateFn = uint32_t (*)(void*, const void*, uint32_t);
    using GetStateFn = uint32_t (*)(void*, const void*);
    using WindowFn = uint32_t (*)(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
    using SharedFn = const CompiledModule* (*)(void*);
    auto make = reinterpret_cast<MakeFn>(entry(kEditorMakeWorkspace));
    auto open = reinterpret_cast<OpenFn>(entry(kEditorOpenWorkspace));
    auto end = reinterpret_cast<EndFn>(entry(kEditorEndWorkspace));
    auto setState = reinterpret_cast<SetStateFn>(entry(kEditorSetState));
    auto getState = reinterpret_cast<GetStateFn>(entry(kEditorGetState));
    auto shared = Entry<SharedFn>(editorLibrary, "QrnEditorSharedProcedures");
    ASSERT_TRUE(make && open && end && setState && getState && shared);

    QsiService* service = nullptr;
    EngineInstance* instance = MakeInstance(&service);
    ASSERT_TRUE(instance);
    // Points at itself just to be non-null, so the check after the refused call proves that the
    // result is cleared.
    void* workspace = &workspace;
    EXPECT_EQ(make(nullptr, nullptr, nullptr, nullptr, 0, "", 0, "Vellomar", &workspace), 5u);
    EXPECT_EQ(workspace, nullptr);

    // The shared procedures' library is compiled when the workspace opens;
    // a library that does not compile leaves none, and the workspace opens.
    const std::string library = std::string(std::getenv("VLMR_BUILD_DIR") ? std::getenv("VLMR_BUILD_DIR") : "..") +
                                "/test-shared-procedures.qsl";
    struct LibraryCase {
        const char* text;  // null: no file
        bool compiled;
    };
    for (const LibraryCase& c : {LibraryCase{"Sub Shared()\nEnd Sub\n", true}, LibraryCase{"Sub Broken(\n", false},
                                 LibraryCase{nullptr, false}}) {
        // Removes the text of the case before, so that the case without a file really finds none.
        std::remove(library.c_str());
        // The temporary stream closes the file before the workspace is made and opened.
        if (c.text) std::ofstream(library, std::ios::binary) << c.text;
        ASSERT_EQ(make(nullptr, nullptr, nullptr, instance, 0, library.c_str(), 0, "Vellomar", &workspace), 0u);
        ASSERT_TRUE(workspace);
        EXPECT_EQ(shared(workspace), nullptr);  // not before it opens
        EXPECT_EQ(open(workspace, 1), 0u);
        EXPECT_EQ(shared(workspace) != nullptr, c.compiled) << (c.text ? c.text : "no file");
        if (c.compiled) {
            int index = -1;
            // The script declares Shared and the lookup asks for shared, so procedure names are
            // found without regard to case.
            EXPECT_EQ(instance->FindProcedure(*shared(workspace), "shared", &index), 0u);
        }
        EXPECT_EQ(end(workspace), 0u);
    }
    std::remove(library.c_str());

    // A document's state is kept per document; 0 forgets it.
    ASSERT_EQ(make(nullptr, nullptr, nullptr, instance, 0, "", 0, "Vellomar", &workspace), 0u);
    // Only the addresses matter: they stand for two documents, and the values are not used.
    int first = 0, second = 0;
    // State is refused with 5 until the workspace has been opened, so the open below has to come
    // before the calls that store it.
    EXPECT_EQ(setState(workspace, &first, 3), 5u);  // not open yet
    ASSERT_EQ(open(workspace, 1), 0u);
    EXPECT_EQ(setState(workspace, &first, 3), 0u);
    EXPECT_EQ(setState(workspace, &second, 1), 0u);
    EXPECT_EQ(getState(workspace, &first), 3u);
    EXPECT_EQ(getState(workspace, &second), 1u);
    EXPECT_EQ(setState(workspace, &first, 0), 0u);
    // A document that has been forgotten reads as 0, the same number that was passed to forget it.
    EXPECT_EQ(getState(workspace, &first), 0u);

    // Entries of the editor window not built answer that it is not there;
    // the editor's own (open, a new procedure, its script object, compiling
    // an object's script, showing a document's scripts, replacing
    // the selection, running) refuse a call without a document or an open editor.
    for (int position : {30, 31, 43}) {
        auto window = reinterpret_cast<WindowFn>(entry(position));
        EXPECT_EQ(window(workspace, 0, 0, 0, 0, 0, 0, 0), kEditorNotAvailable) << position;
    }
    for (int position : {6, 16, 17, 26, 27, 40, 64}) {
        // Only the workspace is passed and the other arguments are zero, so these entries have no
        // document to work on and must refuse before using one.
        auto window = reinterpret_cast<WindowFn>(entry(position));
        EXPECT_EQ(window(workspace, 0, 0, 0, 0, 0, 0, 0), 5u) << position;
    }
    // The workspace was made on the instance, so it ends before the service, and the instance with
    // it, is released.
    EXPECT_EQ(end(workspace), 0u);
    service->base.release(&service->base);
}

}  // namespace
