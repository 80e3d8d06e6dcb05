// Loading the groupware client for the program: the thunk list from the
// program's "ThunkDllList" setting, the client's folder from the installed
// versions, and a failed load that is never tried again. The libraries are
// fakes named by the test; the registry is the platform's private one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "groupware_files.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_registry.h"
#include "preferences.h"

namespace {

// Runs the client loader against fake libraries and checks which names it loads and frees, and in
// what order. A test sets the thunk setting or registry paths, calls Install to hand a
// FakeLibraries to the loader, and then calls VorloLoadClient. The records are kept in the
// fixture's loads and frees, because the loader owns the fake. FillTable and FakeStart stand for a
// working thunk.
vorlo::Status FakeStart() { return 0; }
// Entry 0 holds a number and not a function: the 2 comes back as the client version. The start
// slot gets a callable function, and the result 0 means the table was filled.
int FillTable(vorlo::ProcedureTable* t) {
    t->entries[0] = reinterpret_cast<vorlo::Procedure>(static_cast<uintptr_t>(2));
    t->entries[vorlo::kSlotStart] = reinterpret_cast<vorlo::Procedure>(&FakeStart);
    return 0;
}

// Libraries by name: clients listed load, thunks listed load and export
// the entry when one is given. Every load and free is recorded.
class FakeLibraries : public docfile::ProgramLoaderSystem {
public:
    // These point to vectors of the fixture, so the records can still be read once the loader has
    // dropped the fake.
    std::vector<std::string>* loads = nullptr;
    std::vector<std::string>* frees = nullptr;
    std::map<std::string, vorlo::GetProcsFn> thunks;
    std::vector<std::string> clients;

    HMODULE Load(const std::string& name) override {
        // The name is recorded before it is known whether the library loads, so failed attempts
        // show up in loads too.
        loads->push_back(name);
        names_.push_back(name);
        const bool known = thunks.count(name) || std::find(clients.begin(), clients.end(), name) != clients.end();
        // The handle is the name's position counted from 1, so a loaded library never looks like
        // null. Failed names take a position as well: the third name tried gets handle 3, and Find
        // and Free look it up at index 2.
        return known ? reinterpret_cast<HMODULE>(names_.size()) : nullptr;
    }
    FARPROC Find(HMODULE module, const char* entry) override {
        const std::string& name = names_.at(reinterpret_cast<uintptr_t>(module) - 1);
        auto it = thunks.find(name);
        // A thunk listed with a null function passes this test, and the null returned below reads
        // as a missing entry.
        if (it == thunks.end() || std::strcmp(entry, "GetVorloProcsInternal") != 0) return nullptr;
        return reinterpret_cast<FARPROC>(it->second);
    }
    void Free(HMODULE module) override { frees->push_back(names_.at(reinterpret_cast<uintptr_t>(module) - 1)); }

private:
    std::vector<std::string> names_;
};

void SetMachineText(const std::string& key, const char* name, const std::string& text) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value includes the terminating zero, hence the added 1.
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(k);
}

class GroupwareClientLoading : public ::testing::Test {
protected:
    void SetUp() override {
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr);
        // Client paths left in the registry would change which folder is searched. The empty
        // setting leaves only the two default thunk names.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Vorlo");
        app::RegWriteStringById(IDS_KEY_GROUPWARE, "ThunkDllList", "");
    }
    void TearDown() override {
        // The fake holds pointers to loads and frees, so it is taken out while the fixture still
        // exists.
        docfile::VorloSetLoaderSystem(nullptr);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Vorlo");
        app::App().resources = nullptr;
    }
    FakeLibraries& Install(std::map<std::string, vorlo::GetProcsFn> thunks, std::vector<std::string> clients = {}) {
        auto fake = std::make_unique<FakeLibraries>();
        fake->loads = &loads;
        fake->frees = &frees;
        fake->thunks = std::move(thunks);
        fake->clients = std::move(clients);
        // The reference is taken before the pointer is moved away, and is valid only while the
        // loader keeps this fake.
        FakeLibraries& f = *fake;
        docfile::VorloSetLoaderSystem(std::move(fake));
        return f;
    }
    // A name containing "nVorlo" counts as a client library and the rest as thunks; the order of
    // loading is kept within each group.
    std::vector<std::string> Loaded(bool clientLibrary) const {
        std::vector<std::string> out;
        for (const std::string& n : loads)
            if ((n.find("nVorlo") != std::string::npos) == clientLibrary) out.push_back(n);
        return out;
    }
    std::vector<std::string> loads, frees;
};

TEST_F(GroupwareClientLoading, TheSettingsLibraryIsTriedFirstThenTheTwoDefaults) {
    app::RegWriteStringById(IDS_KEY_GROUPWARE, "ThunkDllList", "ownthunk.dll");
    // No client library is listed, yet the load succeeds: a thunk that fills the table is enough.
    Install({{"vrthx3x.dll", &FillTable}});
    ASSERT_EQ(docfile::VorloLoadClient(), 1);
    EXPECT_EQ(Loaded(false), (std::vector<std::string>{"ownthunk.dll", "vrthx40.dll", "vrthx3x.dll"}));
    EXPECT_EQ(docfile::VorloClientVersion(), 2);
    EXPECT_EQ(docfile::VorloLoadClient(), 1);  // loaded: nothing loaded again
    EXPECT_EQ(Loaded(false).size(), 3u);
    docfile::VorloUnloadClient();
    EXPECT_EQ(docfile::VorloTable(), nullptr);
    // Only the third thunk was ever loaded, so it is the only one freed; failed loads have no
    // handle to give back.
    EXPECT_EQ(frees, (std::vector<std::string>{"vrthx3x.dll"}));
}

TEST_F(GroupwareClientLoading, ThunksWithoutTheEntryFailOnceAndAreNotTriedAgain) {
    Install({{"vrthx40.dll", nullptr}, {"vrthx3x.dll", nullptr}}, {"nVorlo.dll"});
    EXPECT_EQ(docfile::VorloLoadClient(), 0);
    EXPECT_EQ(Loaded(false), (std::vector<std::string>{"vrthx40.dll", "vrthx3x.dll"}));
    // Both thunks and the client found are freed again.
    EXPECT_EQ(frees, (std::vector<std::string>{"vrthx40.dll", "vrthx3x.dll", "nVorlo.dll"}));
    // The failure is remembered, and the unload in between does not clear it: the count of
    // attempts must stay the same through both later calls.
    const size_t before = loads.size();
    EXPECT_EQ(docfile::VorloLoadClient(), 0);
    docfile::VorloUnloadClient();
    EXPECT_EQ(docfile::VorloLoadClient(), 0);
    EXPECT_EQ(loads.size(), before);
    EXPECT_EQ(docfile::VorloTable(), nullptr);
}

TEST_F(GroupwareClientLoading, TheVersionTextOrderPicksTheClientFolder) {
    // 4.6 counts as 104.6 and goes before 99.1; an unreadable Path is passed over.
    SetMachineText("Software\\Quarn\\Vorlo\\99.1", "Path", "/v991/");
    SetMachineText("Software\\Quarn\\Vorlo\\4.6", "Path", "/v46/");
    Install({{"vrthx40.dll", &FillTable}}, {"/v46/nVorlo.dll"});
    ASSERT_EQ(docfile::VorloLoadClient(), 1);
    // The 99.1 folder is missing from the list, so the search stopped at the first client that
    // loaded.
    EXPECT_EQ(Loaded(true), (std::vector<std::string>{"/v46/nVorlo.dll"}));
    docfile::VorloUnloadClient();
    // The thunk is freed before the client.
    EXPECT_EQ(frees, (std::vector<std::string>{"vrthx40.dll", "/v46/nVorlo.dll"}));
}

}  // namespace
