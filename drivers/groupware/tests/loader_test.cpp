// Finding and loading the client and its thunk library, against the
// platform's registry (in a private settings folder) and fake libraries.
#include <unistd.h>

#include <cstring>
#include <map>

#include "driver_fixture.h"
#include "platform/win_registry.h"

namespace {

using namespace lqvorlo;

// Lives outside the fixture, so SetUp has to zero it: a count left by an earlier test in the same
// process would otherwise add to the next one.
int g_startCalls = 0;
vorlo::Status CountingStart() {
    ++g_startCalls;
    return 0;
}
// A status other than 0 makes EnsureClientLibrary give up with -1, although the table was filled.
vorlo::Status FailingStart() { return 7; }

// Plays the entry a thunk library exports. It sets the start slot alone and leaves the other slots
// as they were, so tests using it must not call the client through another slot.
int FillWithCountingStart(vorlo::ProcedureTable* t) {
    t->entries[vorlo::kSlotStart] = reinterpret_cast<vorlo::Procedure>(&CountingStart);
    return 0;
}
int FillWithFailingStart(vorlo::ProcedureTable* t) {
    t->entries[vorlo::kSlotStart] = reinterpret_cast<vorlo::Procedure>(&FailingStart);
    return 0;
}
// Leaves the table untouched and returns nonzero, which fails the load before a start procedure
// has been supplied.
int RefuseToFill(vorlo::ProcedureTable*) { return 3; }

// Libraries by name: those listed load, and a thunk exports the entry given.
class FakeLoader : public LoaderSystem {
public:
    // Load attempts and frees in call order. Names that fail to load are in loads too, so tests
    // can check what was tried as well as what was found.
    std::vector<std::string> loads, frees;
    // A thunk's handle is its position in this sorted map, so the map must not change while a
    // thunk is still loaded: Find and Free would then pick another entry.
    std::map<std::string, vorlo::GetProcsFn> thunks;  // name -> entry (null: loads without it)
    std::vector<std::string> clients;                 // names that load as the client
    std::string thunkSetting;

    // Registry reads go to the platform's own loader, so these tests run the real key and value
    // handling and only the libraries are made up.
    bool ReadMachineText(const std::string& key, const std::string& value, size_t limit, std::string& text) override {
        return system_->ReadMachineText(key, value, limit, text);
    }
    bool EnumMachineSubKey(const std::string& key, unsigned index, size_t size, std::string& name) override {
        return system_->EnumMachineSubKey(key, index, size, name);
    }
    // Handles are invented numbers: 100 plus the index in clients, 200 plus the position in
    // thunks. With thunks a.dll and c.dll, c.dll becomes 201. Find and Free tell the two kinds
    // apart by the 200 boundary, so clients must stay below 100 names. A name in both lists loads
    // as the client.
    HMODULE Load(const std::string& name) override {
        loads.push_back(name);
        for (size_t i = 0; i < clients.size(); ++i)
            if (clients[i] == name) return Module(100 + i);
        size_t i = 0;
        for (auto& [n, entry] : thunks) {
            if (n == name) return Module(200 + i);
            ++i;
        }
        return nullptr;
    }
    // Client handles export nothing here. A thunk listed with a null entry returns null as well,
    // just like a library that lacks the export.
    FARPROC Find(HMODULE module, const char* name) override {
        const auto id = reinterpret_cast<uintptr_t>(module);
        if (id < 200 || std::strcmp(name, "GetVorloProcsInternal") != 0) return nullptr;
        auto it = thunks.begin();
        std::advance(it, static_cast<long>(id - 200));
        return reinterpret_cast<FARPROC>(it->second);
    }
    void Free(HMODULE module) override {
        const auto id = reinterpret_cast<uintptr_t>(module);
        if (id >= 200) {
            auto it = thunks.begin();
            std::advance(it, static_cast<long>(id - 200));
            frees.push_back(it->first);
        } else {
            // An index outside the list throws from at(), so freeing a client handle that Load did
            // not give out ends the test instead of passing unnoticed.
            frees.push_back(clients.at(id - 100));
        }
    }
    std::string ThunkSetting() override { return thunkSetting; }

private:
    static HMODULE Module(uintptr_t id) { return reinterpret_cast<HMODULE>(id); }
    std::unique_ptr<LoaderSystem> system_ = MakeSystemLoader();
};

class LoaderTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Vorlo");
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Vellomar.exe");
        auto fake = std::make_unique<FakeLoader>();
        // Taken before the move, which empties the local pointer. The fixture only borrows the
        // fake from here on; the loader system owns it.
        fake_ = fake.get();
        SetLoaderSystem(std::move(fake));
        StartWithoutClient();
        g_startCalls = 0;
    }
    // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper, and
    // the calling test carries on.
    static void SetMachineText(const std::string& key, const char* name, const std::string& text) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        // The size of a REG_SZ value includes the closing zero, hence the extra byte.
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
        RegCloseKey(k);
    }
    static void MakeKey(const std::string& key) {
        HKEY k = nullptr;
        RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &k);
        RegCloseKey(k);
    }
    // Tells thunks from clients by the text "nVorlo" alone, which also matches full paths such as
    // /opt/vorlo/nVorlo.dll. A fake thunk's name must therefore not contain it.
    std::vector<std::string> ThunkLoads() const {
        std::vector<std::string> out;
        for (const std::string& n : fake_->loads)
            if (n.find("nVorlo") == std::string::npos) out.push_back(n);
        return out;
    }
    std::vector<std::string> ClientLoads() const {
        std::vector<std::string> out;
        for (const std::string& n : fake_->loads)
            if (n.find("nVorlo") != std::string::npos) out.push_back(n);
        return out;
    }
    FakeLoader* fake_ = nullptr;
};

TEST_F(LoaderTest, ThunkListIsTheSettingThenTheDefaults) {
    // With or without a closing semicolon, the setting is joined to the defaults by exactly one.
    for (const char* setting : {"a.dll;b.dll", "a.dll;b.dll;"}) {
        EXPECT_EQ(BuildThunkList(setting, "c.dll;d.dll"), "a.dll;b.dll;c.dll;d.dll") << setting;
    }
    EXPECT_EQ(BuildThunkList("", "c.dll;d.dll"), "c.dll;d.dll");
    // 250 characters, a semicolon and the 11 of the defaults would make 262; the list is cut at
    // 255.
    EXPECT_EQ(BuildThunkList(std::string(250, 'x'), "c.dll;d.dll").size(), 255u);
}

TEST_F(LoaderTest, ThunksAreTriedInOrderAndFailureIsFinal) {
    fake_->thunkSetting = "a.dll;b.dll;";
    // a.dll loads but lacks the entry, b.dll does not load, and c.dll is on no list, so it must
    // not be asked for.
    fake_->thunks = {{"a.dll", nullptr}, {"c.dll", nullptr}};
    Globals().procedures = nullptr;
    // The default list comes from the bundle ("vrthx40.dll;vrthx3x.dll").
    EXPECT_EQ(EnsureClientLibrary(), -1);
    EXPECT_EQ(ThunkLoads(), (std::vector<std::string>{"a.dll", "b.dll", "vrthx40.dll", "vrthx3x.dll"}));
    EXPECT_EQ(fake_->frees, (std::vector<std::string>{"a.dll"}));  // loaded without the entry: freed once
    EXPECT_EQ(Globals().state->thunkModule, kFailedModule);
    EXPECT_EQ(Globals().state->clientModule, kFailedModule);

    // Installing the libraries now changes nothing: no second attempt.
    fake_->loads.clear();
    fake_->thunks = {{"a.dll", &FillWithCountingStart}};
    fake_->clients = {"nVorlo.dll"};
    EXPECT_EQ(EnsureClientLibrary(), -1);
    EXPECT_TRUE(fake_->loads.empty());
}

TEST_F(LoaderTest, OrderOfAFullThunkListIsABCD) {
    fake_->thunkSetting = "A.dll;B.dll";
    fake_->thunks = {{"D.dll", &FillWithCountingStart}};
    fake_->clients = {"nVorlo.dll"};
    // Replace the default list's names by a setting covering C and D too.
    fake_->thunkSetting = "A.dll;B.dll;C.dll;D.dll";
    EXPECT_EQ(EnsureClientLibrary(), 0);
    const std::vector<std::string> t = ThunkLoads();
    // Guards the begin() + 4 below, which would run past the end of a shorter list.
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 4),
              (std::vector<std::string>{"A.dll", "B.dll", "C.dll", "D.dll"}));
}

TEST_F(LoaderTest, SecondSuccessfulCallDoesNotStartTheClientAgain) {
    fake_->thunks = {{"vrthx40.dll", &FillWithCountingStart}};
    fake_->clients = {"nVorlo.dll"};
    EXPECT_EQ(EnsureClientLibrary(), 0);
    EXPECT_EQ(EnsureClientLibrary(), 0);
    EXPECT_EQ(g_startCalls, 1);
    EXPECT_EQ(fake_->loads.size(), 2u);  // the bare-name client and the first thunk
}

TEST_F(LoaderTest, FailedEntryOrStartFreesEverything) {
    for (vorlo::GetProcsFn entry : {&RefuseToFill, &FillWithFailingStart}) {
        // A failure is remembered, so the second entry needs a fresh start to be tried at all. The
        // lists are cleared afterwards, so that frees made by ExitDB are not counted.
        ExitDB(0);
        StartWithoutClient();
        fake_->loads.clear();
        fake_->frees.clear();
        fake_->thunks = {{"vrthx40.dll", entry}};
        fake_->clients = {"nVorlo.dll"};
        EXPECT_EQ(EnsureClientLibrary(), -1);
        // The thunk is freed before the client.
        EXPECT_EQ(fake_->frees, (std::vector<std::string>{"vrthx40.dll", "nVorlo.dll"}));
        EXPECT_EQ(Globals().procedures, nullptr);
    }
}

TEST_F(LoaderTest, RegistryPathFolderIsJoinedWithoutChangingTheCurrentDirectory) {
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    SetMachineText("Software\\Quarn\\Vorlo\\", "Path", "/opt/vorlo");
    fake_->clients = {"/opt/vorlo/nVorlo.dll"};
    fake_->thunks = {{"vrthx40.dll", &FillWithCountingStart}};
    EXPECT_EQ(EnsureClientLibrary(), 0);
    EXPECT_EQ(ClientLoads(), (std::vector<std::string>{"/opt/vorlo/nVorlo.dll"}));
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST_F(LoaderTest, VersionSubKeysAreTriedByNumberAndUnreadableOnesPassedOver) {
    SetMachineText("Software\\Quarn\\Vorlo\\4.6", "Path", "/v46");
    SetMachineText("Software\\Quarn\\Vorlo\\5.0", "Path", "/v50");
    MakeKey("Software\\Quarn\\Vorlo\\10.1");  // no Path
    std::unique_ptr<LoaderSystem> sys = MakeSystemLoader();
    // The result holds the Path values, not the key names. 10.1 has no Path yet and is left out;
    // once it has one it comes first, although as text "10.1" sorts before "4.6".
    EXPECT_EQ(VersionSubKeyOrder(*sys), (std::vector<std::string>{"/v50", "/v46"}));
    SetMachineText("Software\\Quarn\\Vorlo\\10.1", "Path", "/v101");
    EXPECT_EQ(VersionSubKeyOrder(*sys), (std::vector<std::string>{"/v101", "/v50", "/v46"}));

    fake_->thunks = {{"vrthx40.dll", &FillWithCountingStart}};
    fake_->clients = {"/v101/nVorlo.dll"};
    EXPECT_EQ(EnsureClientLibrary(), 0);
    // A single attempt shows that the newest version's folder is tried first and that the search
    // stops at the first success.
    EXPECT_EQ(ClientLoads(), (std::vector<std::string>{"/v101/nVorlo.dll"}));
}

TEST_F(LoaderTest, VersionsBelowFiftyCountAsNewerThanTwoDigitOnes) {
    SetMachineText("Software\\Quarn\\Vorlo\\99.1", "Path", "/v991");
    SetMachineText("Software\\Quarn\\Vorlo\\4.6", "Path", "/v46");
    std::unique_ptr<LoaderSystem> sys = MakeSystemLoader();
    EXPECT_EQ(VersionSubKeyOrder(*sys), (std::vector<std::string>{"/v46", "/v991"}));
}

TEST_F(LoaderTest, ALongSubKeyNameEndsTheEnumeration) {
    SetMachineText("Software\\Quarn\\Vorlo\\4.6", "Path", "/v46");
    // Ten characters are too many for a subkey name, while four, as in 10.1, are read. The
    // enumeration stops there instead of skipping the name, so versions listed after it are lost.
    SetMachineText("Software\\Quarn\\Vorlo\\9999999999", "Path", "/long");  // sorts after 4.6
    std::unique_ptr<LoaderSystem> sys = MakeSystemLoader();
    EXPECT_EQ(VersionSubKeyOrder(*sys), (std::vector<std::string>{"/v46"}));
    SetMachineText("Software\\Quarn\\Vorlo\\0000000000", "Path", "/first");  // sorts first: nothing read
    EXPECT_TRUE(VersionSubKeyOrder(*sys).empty());
}

TEST_F(LoaderTest, AppPathsFoldersAreTriedInOrderSkippingEmptyEntries) {
    // Splits into an empty entry, /A, an empty one, /B/ and an empty one. Only the two folders are
    // tried, and the slash that /B/ already ends with is not doubled.
    SetMachineText("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Vellomar.exe", "Path",
                   ";/A;;/B/;");
    fake_->clients = {"/B/nVorlo.dll"};
    fake_->thunks = {{"vrthx40.dll", &FillWithCountingStart}};
    EXPECT_EQ(EnsureClientLibrary(), 0);
    EXPECT_EQ(ClientLoads(), (std::vector<std::string>{"nVorlo.dll", "nVorlo.dll", "/A/nVorlo.dll",
                                                       "/B/nVorlo.dll"}));
}

TEST_F(LoaderTest, OverlongRegistryValuesAndThunkFoldersAreRefused) {
    SetMachineText("Software\\Quarn\\Vorlo\\", "Path", std::string(600, 'p'));
    // A parent folder, an absolute path and a backslash folder: none of the three reaches Load,
    // and the search goes on with the default list.
    fake_->thunkSetting = "../evil.dll;/tmp/evil.dll;sub\\x.dll";
    fake_->thunks = {{"vrthx40.dll", &FillWithCountingStart}};
    fake_->clients = {"nVorlo.dll"};
    EXPECT_EQ(EnsureClientLibrary(), 0);
    // The long Path counts as missing: no subkey, so the bare name (twice).
    EXPECT_EQ(ClientLoads(), (std::vector<std::string>{"nVorlo.dll"}));
    EXPECT_EQ(ThunkLoads(), (std::vector<std::string>{"vrthx40.dll"}));
}

}  // namespace
