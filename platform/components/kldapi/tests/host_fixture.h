// Tests of the query host stand-in: a private temporary folder holding the
// settings (KLDPROF.INI), the catalogue and the socket, and a kldhost
// started for the test and always stopped at its end.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kldapi.h"
#include "platform/testing/test_paths.h"

namespace kldtest {

// One transaction's replies, following "more" a bounded number of times.
struct Replies {
    // Result of the last DSSSend; when it is not 0, Transact stopped there.
    int32_t sendResult = 0;
    int32_t getResult = 0;  // 0, or the GetValue result that ended the reading
    std::vector<std::string> lines;
};

// A test prepares a catalogue or script file, passes it to StartHost, then calls Connect and after
// that Transact as often as it likes. A zero pid_ or handle_ means there is nothing to release, so
// TearDown also works after a failure at an early step.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/kldhost-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", dir_.c_str(), 1);
        WriteProfile("DEMO", "Transport=SRPI\nServer=DEMOHOST\nSocket=" + SocketPath() +
                                 "\nProfile=Demo host\nStartup=KDQSIROW=100,KDQSDBCS=NO\n");
    }

    void TearDown() override {
        // The handle is freed while the host still runs, and the host is stopped before the folder
        // with its socket and catalogue is removed.
        if (handle_) DasFree(&handle_);
        StopHost();
        std::filesystem::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string SocketPath() const { return Path("host.sock"); }

    void WriteProfile(const std::string& section, const std::string& body) {
        // Appending lets a test add further servers after DEMO. The temporary stream closes at the
        // end of the statement, so the section is in the file when the method returns.
        std::ofstream(Path("KLDPROF.INI"), std::ios::app) << "[" << section << "]\n" << body << "\n";
    }

    // A catalogue with owner SALES's objects and the tables they read.
    std::string MakeCatalogue(const std::vector<std::string>& extraSql = {}) {
        const std::string path = Path("catalogue.db");
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The staff rows cover full values, nulls, a fraction of a second and an apostrophe.
        // STAFF_BY_DEPT names two variables, while &NOTAVAR in HEADS stands inside a quoted
        // literal.
        std::string sql =
            "CREATE TABLE kld_objects(owner CHAR(8), name CHAR(18), type CHAR(5), subtype CHAR(8), flag CHAR(1),"
            " created TIMESTAMP, modified TIMESTAMP, last_used TIMESTAMP, remarks VARCHAR(254), body TEXT);"
            "CREATE TABLE staff(id INTEGER, name VARCHAR(20), dept CHAR(4), salary DECIMAL(9,2), rating FLOAT,"
            " hired DATE, shift TIME, changed TIMESTAMP);"
            "INSERT INTO staff VALUES(1,'Ann','D01',52000.5,4.25,'2001-03-05','14:07:00','2001-03-05 14:07:00'),"
            "(2,'Bob','D02',48000,NULL,'1999-12-31','08:00:00','2000-01-01 00:00:00.5'),"
            "(3,'Cy''s','D01',NULL,3.5,NULL,NULL,NULL);"
            "INSERT INTO kld_objects VALUES"
            "('SALES','STAFF','QUERY','SQL','Y','2001-03-05 14:07:00',NULL,NULL,'All staff',"
            " 'SELECT id, name, dept, salary, rating, hired, shift, changed FROM staff ORDER BY id'),"
            "('SALES','STAFF_BY_DEPT','QUERY','SQL','N',NULL,NULL,NULL,'Staff of one department',"
            " 'SELECT id, name FROM staff WHERE dept = &DEPT AND id >= &MINID ORDER BY id'),"
            "('SALES','MONTHLY','PROC','SQL','N',NULL,NULL,NULL,'Monthly run','SELECT count(*) AS n FROM staff'),"
            "('HR','HEADS','QUERY','QBE','N',NULL,NULL,NULL,'Heads',"
            " 'SELECT name FROM staff WHERE name <> ''&NOTAVAR'' ORDER BY name');";
        // Extra statements run after the tables are filled and may use them. They are joined
        // without a separator, so each needs its own semicolon.
        for (const auto& extra : extraSql) sql += extra;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        return path;
    }

    // The option is --catalogue or --script and says how the host takes the file.
    void StartHost(const std::string& option, const std::string& file) {
        const std::string host = test_paths::Path("KLDHOST_PATH");  // read before fork: the child only execs
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a test that died
            close(ready[0]);
            // A plain pipe stays open across exec, so the host can use this descriptor under the
            // same number.
            const std::string fd = std::to_string(ready[1]);
            execl(host.c_str(), "kldhost", "--socket", SocketPath().c_str(), option.c_str(), file.c_str(),
                  "--ready-fd", fd.c_str(), static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit skips the exit handlers inherited from the test
            // process, and the pipe closes, so the parent's read returns 0.
            _exit(127);
        }
        // The parent must drop its own write end, or the read below would wait forever when the
        // host dies before it is ready.
        close(ready[1]);
        char byte = 0;
        const ssize_t n = read(ready[0], &byte, 1);  // blocks until the host listens or dies
        close(ready[0]);
        ASSERT_EQ(n, 1) << "kldhost did not start";
    }

    void StopHost() {
        // Makes a second call harmless, so a test may stop the host itself before TearDown. It
        // also keeps a failed fork's -1 away from kill, where it would signal every process the
        // user may reach.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

    // Allocates and connects handle_ to the server.
    void Connect(const char* server = "DEMO") {
        // A failed ASSERT leaves only this method, and the calling test goes on unless it checks
        // for a fatal failure.
        const KldAllocateBlock allocate{8, "", "", 0};
        ASSERT_EQ(DasAllocate(&handle_, &allocate), 0);
        char details[kKldServerDetailsSize] = {};
        // The same block carries the server's name into the query and is then handed to
        // DasConnect, so the query has to come first.
        std::snprintf(details, sizeof details, "%s", server);
        ASSERT_EQ(DasQueryServerDetails(&handle_, 1, details, sizeof details), 0);
        const KldConnectBlock connect{details, kKldServerDetailsSize, 37, 0, 0, 0};
        ASSERT_EQ(DasConnect(&handle_, &connect), 0);
    }

    // Puts the values (sending early on a full buffer), sends under the
    // code and reads every reply, fetching more with 6405.
    Replies Transact(int32_t code, const std::vector<std::string>& values, int fetchRounds = 20) {
        Replies out;
        EXPECT_EQ(CallInit(&handle_), 0);
        StartPutBuffer(&handle_);
        for (const auto& v : values) {
            int32_t rc = PutValue(&handle_, 1, v.data(), static_cast<uint32_t>(v.size()));
            // The value that met the full buffer was not taken, so it is put again after the send.
            // From then on the code is 6405, which carries on the same request.
            if (rc == kKldBufferFull) {
                if ((out.sendResult = DSSSend(&handle_, code)) != 0) return out;
                DrainReplies(out);
                code = 6405;
                rc = PutValue(&handle_, 1, v.data(), static_cast<uint32_t>(v.size()));
            }
            EXPECT_EQ(rc, 0);
        }
        out.sendResult = DSSSend(&handle_, code);
        if (out.sendResult != 0) return out;
        // The limit keeps a host that always answers "more" from holding the test forever. When
        // the rounds run out, getResult is still kKldMoreReplies.
        for (int round = 0; round < fetchRounds; ++round) {
            DrainReplies(out);
            if (out.getResult != kKldMoreReplies) break;
            StartPutBuffer(&handle_);
            if ((out.sendResult = DSSSend(&handle_, 6405)) != 0) break;
        }
        CallTerm(&handle_);
        return out;
    }

    void DrainReplies(Replies& out) {
        std::vector<char> buffer(kKldValueBufferSize);
        for (;;) {
            uint32_t length = 0;
            // Lines are added to those of earlier fetches, and the first result other than 0 ends
            // the reading and stays in getResult for Transact to judge.
            out.getResult = GetValue(&handle_, 1, buffer.data(), kKldValueBufferSize, &length, 6405);
            if (out.getResult != 0) return;
            out.lines.emplace_back(buffer.data(), length);
        }
    }

    std::string dir_;
    pid_t pid_ = 0;
    uint32_t handle_ = 0;
};

// Request records as the host client lays them out: a 55-byte header
// ("HIXF" image, "A" at 42, the command at 43), then the fields.
inline std::string Record(const std::string& command, size_t length,
                          const std::vector<std::pair<size_t, std::string>>& fields) {
    // The length includes the closing zero byte, which overwrites the last character, so fields
    // must end before it. A field that starts beyond the record makes replace throw, and one that
    // runs over the end makes the record longer.
    std::string r(length, ' ');
    r.replace(0, 20, "HIXF0000KLD3200010  ");
    r[42] = 'A';
    r.replace(43, command.size(), command);
    for (const auto& [offset, text] : fields) r.replace(offset, text.size(), text);
    r.back() = '\0';
    return r;
}

// The global-variables file of a pool: name at 7-24, length at 26-30.
inline std::vector<std::string> VariableRows(const std::vector<std::pair<std::string, std::string>>& vars) {
    std::vector<std::string> rows{"HIXF0000KLD320001001", "T11GLOBAL VARS", "C08VARIABLE", "C05VALUE"};
    for (const auto& [name, value] : vars) {
        char length[8];
        std::snprintf(length, sizeof length, "%05zu", value.size());
        std::string padded = name;
        // Pads the name to 18 characters and cuts a longer one, which keeps the length field in
        // place. DEPT with value D01 ends in 00003D01.
        padded.resize(18, ' ');
        rows.push_back("D     " + padded + " " + length + value);
    }
    // The closing rows are added even when there are no variables.
    rows.push_back("E");
    rows.push_back("");
    return rows;
}

}  // namespace kldtest
