// End to end: the query engine started in a sandbox installation binds
// lqodbc, lists the fixture's data-source types, logs in to both data sources
// and lists their tables.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "odbc_fixture.h"
#include "qengine.h"
#include "qengine_ops.h"

namespace fs = std::filesystem;
using namespace odbctest;

namespace {

class EngineSandbox {
public:
    EngineSandbox() {
        Env();
        const char* build = getenv("VLMR_BUILD_DIR");
        const std::string lib = std::string(build ? build : ".") + "/lib/";
        folder_ = Env().folder + "/install";
        fs::create_directories(folder_ + "/vellomar");
        fs::copy_file(lib + "libqengine.so", folder_ + "/libqengine.so");
        fs::copy_file(lib + "vellomar/lqodbc.so", folder_ + "/vellomar/lqodbc.so");
        for (const char* dependency :
             {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so", "libplatform_user.so", "libvlmrans1.so"})
            if (!dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL)) throw std::runtime_error(dlerror());
        engine_ = dlopen((folder_ + "/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!engine_) throw std::runtime_error(dlerror());
    }
    ~EngineSandbox() {
        if (started_) Get<decltype(&XExit)>("XExit")();
    }
    template <typename Fn>
    Fn Get(const char* name) const {
        void* s = dlsym(engine_, name);
        if (!s) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(s);
    }
    int Start() {
        const int r = Get<decltype(&XInit)>("XInit")(&types_, &count_, nullptr, nullptr, &host_, nullptr, nullptr, "EN",
                                                     0, 0);
        started_ = r == 0;
        return r;
    }
    int IndexOf(const std::string& name) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (name == types_[i].displayName) return static_cast<int>(i);
        return -1;
    }
    std::vector<uint32_t> OdbcCodes() const {
        std::vector<uint32_t> codes;
        for (uint32_t i = 0; i < count_; ++i)
            if (types_[i].typeCode >= 200 && types_[i].typeCode < 300) codes.push_back(types_[i].typeCode);
        return codes;
    }

private:
    std::string folder_;
    void* engine_ = nullptr;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t count_ = 0;
    bool started_ = false;
    HostCallbackTable host_{};
};

int CollectName(const char* name, SlotWord value) {
    reinterpret_cast<std::vector<std::string>*>(value)->push_back(name);
    return 0;
}

struct Session {
    char user[41] = {};
    char password[32] = {};
    char server[261] = {};
    char description[565] = {};
    SlotWord connection = 0;
};

TEST(ThroughEngine, TypesLoginsAndTables) {
    EngineSandbox box;
    ASSERT_EQ(box.Start(), 0);
    EXPECT_EQ(box.OdbcCodes(), (std::vector<uint32_t>{220, 221, 222, 223, 299}));
    const int sqlite = box.IndexOf(kSqliteDriver);
    const int generic = box.IndexOf("ODBC Data Sources");
    ASSERT_GE(sqlite, 0);
    ASSERT_GE(generic, 0);
    auto login = box.Get<decltype(&XDBLogin)>("XDBLogin");
    auto tables = box.Get<decltype(&XGetTables)>("XGetTables");
    auto logout = box.Get<decltype(&XDBLogout)>("XDBLogout");

    Session s;
    ASSERT_EQ(login(sqlite, reinterpret_cast<SlotWord>(s.user), reinterpret_cast<SlotWord>(s.password),
                    reinterpret_cast<SlotWord>(s.server), reinterpret_cast<SlotWord>(s.description),
                    reinterpret_cast<SlotWord>(&s.connection)),
              0);
    std::vector<std::string> names;
    EXPECT_EQ(tables(sqlite, s.connection, reinterpret_cast<SlotWord>(&CollectName), reinterpret_cast<SlotWord>(&names)),
              0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"customers", "orders"}));
    EXPECT_EQ(logout(sqlite, s.connection), 0);

    if (!StartPostgres()) GTEST_SKIP() << "PostgreSQL server did not start: " << Env().pgLog;
    Session p;
    std::snprintf(p.server, sizeof p.server, "!%s", kPgDsn);
    ASSERT_EQ(login(generic, reinterpret_cast<SlotWord>(p.user), reinterpret_cast<SlotWord>(p.password),
                    reinterpret_cast<SlotWord>(p.server), reinterpret_cast<SlotWord>(p.description),
                    reinterpret_cast<SlotWord>(&p.connection)),
              0);
    EXPECT_STREQ(p.user, "postgres");
    names.clear();
    EXPECT_EQ(tables(generic, p.connection, reinterpret_cast<SlotWord>(&CollectName), reinterpret_cast<SlotWord>(&names)),
              0);
    for (const char* t : {"a.t1", "c.t2", "public.pt"})
        EXPECT_NE(std::find(names.begin(), names.end(), t), names.end()) << t;
    EXPECT_EQ(logout(generic, p.connection), 0);
}

}  // namespace
