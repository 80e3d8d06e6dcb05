// The engine's way to the class procedures: the table by class number, the
// get-procedure callback's answers, the host module by name in any case,
// and the order the callbacks are given to the "DLIB" service.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script_class_procs.h"

namespace {

using namespace app::script;

// Only the address of this procedure is compared; no test here calls it.
uint32_t FakeApplicationProc(void*, uint32_t message, void*, void*) { return message; }

// Class numbers start at 1 and the table at 0, so class 26 is entry 25. The loop checks that the
// callback hands out exactly those entries.
TEST(ScriptClassProcs, GetProcedureAnswersOnlyRequest1034AndClasses1To47) {
    for (uint32_t index = 1; index <= 47; ++index)
        EXPECT_EQ(ScrGetClassProc(0, 1034, 0, index, 0), reinterpret_cast<void*>(ScrClassProcTable()[index - 1]))
            << index;
    EXPECT_NE(ScrGetClassProc(0, 1034, 0, 47, 0), nullptr);
    struct Case {
        uint32_t request, index;
    };
    // The first four cases keep the right request and leave the class range on either side. The
    // last three keep class 26, which is valid, so only the request can be the reason for the null
    // answer.
    for (const Case& c : {Case{1034, 0}, Case{1034, 48}, Case{1034, 49}, Case{1034, 0xFFFF}, Case{1033, 26},
                          Case{1035, 26}, Case{0, 26}}) {
        EXPECT_EQ(ScrGetClassProc(0, c.request, 0, c.index, 0), nullptr) << c.request << " " << c.index;
    }
    // Only the low 16 bits of the index count.
    EXPECT_EQ(ScrGetClassProc(0, 1034, 0, 0x00050000 | 26, 0), ScrGetClassProc(0, 1034, 0, 26, 0));

    // An installed procedure is what the engine gets; numbers outside the classes are refused.
    ASSERT_TRUE(SetScriptClassProc(26, &FakeApplicationProc));
    EXPECT_EQ(ScrGetClassProc(0, 1034, 0, 26, 0), reinterpret_cast<void*>(&FakeApplicationProc));
    // Class 27 is in range, so its refusal comes from the null procedure alone, while 48 and 0 are
    // refused for their numbers.
    EXPECT_FALSE(SetScriptClassProc(48, &FakeApplicationProc));
    EXPECT_FALSE(SetScriptClassProc(0, &FakeApplicationProc));
    EXPECT_FALSE(SetScriptClassProc(27, nullptr));
    // The table outlives this test, so the fake procedure is replaced before the test ends.
    ASSERT_TRUE(SetScriptClassProc(26, &ScrUnavailableClassProc));
    // The error number is in the low 16 bits of the result; the mask keeps whatever the high half
    // holds out of the comparison.
    EXPECT_EQ(ScrUnavailableClassProc(nullptr, 257, nullptr, nullptr) & 0xFFFF, 429u);
}

// A loader record that notes which of its operations ran, with what.
struct RecordingLoader {
    // The callback is given only the address of this record, and the two static functions never
    // see the object around it. That is why the notes are kept in static members.
    QvsLoader record{&Host, &Load};
    static inline std::vector<std::string> calls;
    // Two distinct addresses to answer with, so a test can tell which operation gave the answer.
    // Their values are never read.
    static inline char host, library;
    static void* Host(QvsLoader*, uintptr_t zero, uint32_t key, uint32_t request, uint32_t one, uintptr_t c) {
        calls.push_back("host " + std::to_string(zero) + " " + std::to_string(key) + " " + std::to_string(request) +
                        " " + std::to_string(one) + " " + std::to_string(c));
        return &host;
    }
    static void* Load(QvsLoader*, const char* name, uintptr_t a, uintptr_t b, uint32_t one, uintptr_t c,
                      uint32_t alsoOne) {
        calls.push_back("load " + std::string(name) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                        std::to_string(one) + " " + std::to_string(c) + " " + std::to_string(alsoOne));
        return &library;
    }
};

TEST(ScriptClassProcs, HostModuleByNameInAnyCase) {
    RecordingLoader loader;
    struct Case {
        const char* name;
        bool host;
    };
    for (const Case& c : {Case{"vellomar.exe", true}, Case{"VELLOMAR.EXE", true}, Case{"Vellomar.Exe", true},
                          Case{"vellomar", false}, Case{"vellomar.exe.bak", false}, Case{"qrnin40.dll", false}}) {
        // The notes are shared by all cases. Clearing them makes the count of one below mean that
        // exactly one operation ran for this name.
        RecordingLoader::calls.clear();
        void* answer = ScrHostLoadCallback(c.name, 3, 4, &loader.record, 9);
        ASSERT_EQ(RecordingLoader::calls.size(), 1u) << c.name;
        if (c.host) {
            EXPECT_EQ(answer, &RecordingLoader::host) << c.name;
            // For the host's own name the arguments 3 and 4 are dropped and only the 9 is passed
            // on; 1034 is the request that ScrGetClassProc answers.
            EXPECT_EQ(RecordingLoader::calls[0], "host 0 52429 1034 1 9") << c.name;
        } else {
            EXPECT_EQ(answer, &RecordingLoader::library) << c.name;
            // Any other name is passed on as it was spelled, with 3, 4 and 9 in their places.
            EXPECT_EQ(RecordingLoader::calls[0], std::string("load ") + c.name + " 3 4 1 9 1") << c.name;
        }
    }
    // Without a loader record there is nothing to call, so even the host's name gives null.
    EXPECT_EQ(ScrHostLoadCallback("vellomar.exe", 0, 0, nullptr, 0), nullptr);
}

std::vector<std::string> g_setters;
// Each setter notes its turn and also stores the callback, so both the order and the final
// pointers can be checked.
void NoteLoad(QvsService* s, QvsDlibLoad f) { g_setters.push_back("load"), s->load = f; }
void NoteFree(QvsService* s, QvsDlibFree f) { g_setters.push_back("free"), s->free = f; }
void NoteGetProc(QvsService* s, QvsDlibGetProc f) { g_setters.push_back("getproc"), s->getProc = f; }

TEST(ScriptClassProcs, CallbacksGoToTheLibraryServiceInOrder) {
    // The callbacks start out null, so the pointers compared below can only have come through the
    // setters.
    QvsService libraries{};
    libraries.setLoad = &NoteLoad;
    libraries.setFree = &NoteFree;
    libraries.setGetProc = &NoteGetProc;
    ScrBindLibraryCallbacks(&libraries);
    EXPECT_EQ(g_setters, (std::vector<std::string>{"load", "free", "getproc"}));
    EXPECT_EQ(libraries.load, &ScrHostLoadCallback);
    EXPECT_EQ(libraries.free, &ScrFreeLibraryCallback);
    EXPECT_EQ(libraries.getProc, &ScrGetClassProc);
    ScrBindLibraryCallbacks(nullptr);  // no service: nothing to do
}

}  // namespace
