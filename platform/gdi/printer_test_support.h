// Printer tests: a fresh settings and temporary folder, and a PATH holding
// only fake `lpstat` and `lp` scripts, so that no test depends on CUPS.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win_print.h"

// Gives each test its own folder tree and environment. InstallFakeCups is optional: a test that
// skips it runs as if CUPS were absent.
class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read once, before TMPDIR is changed below. Asking again in a later test would return the
        // previous test's folder, which TearDown has deleted.
        static const std::string base = std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/vlmr-print-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp has filled in the X characters in place. root is set only after success, so an
        // empty root tells TearDown that there is nothing to undo.
        root = pattern;
        for (const char* dir : {"/config", "/tmp", "/bin", "/out", "/cups"}) std::filesystem::create_directory(root + dir);
        setenv("VELLOMAR_CONFIG_DIR", (root + "/config").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        setenv("LC_ALL", "C", 1);  // US measures: Letter paper by default
        // getenv returns null for an unset variable, which a std::string can't be assigned from.
        oldPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (root + "/bin").c_str(), 1);
    }
    void TearDown() override {
        if (root.empty()) return;
        setenv("PATH", oldPath.c_str(), 1);
        std::filesystem::remove_all(root);
    }

    // Fake CUPS: `lpstat -e/-a/-d` from files, `lp` records its arguments
    // and keeps a copy of the file it was given.
    void InstallFakeCups(const std::vector<std::string>& printers, const std::string& defaultPrinter = {}) {
        std::string cups = root + "/cups";
        std::ofstream(cups + "/printers") << Join(printers);
        if (!defaultPrinter.empty()) std::ofstream(cups + "/default") << defaultPrinter << "\n";
        Script("lpstat", "case \"$1\" in\n"
                         "-e) cat " + cups + "/printers ;;\n"
                         "-a) while read p; do echo \"$p accepting requests since today\"; done < " + cups + "/printers ;;\n"
                         "-d) if [ -f " + cups + "/default ]; then echo \"system default destination: $(cat " + cups +
                         "/default)\"; else echo 'no system default destination'; fi ;;\n"
                         "*) exit 1 ;;\nesac\n");
        // Arguments are appended one per line, so those of several jobs add up in the file. The
        // last one is the spooled file, copied before lp returns.
        Script("lp", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> " + cups + "/lp-args; last=\"$a\"; done\n"
                     "cp \"$last\" " + cups + "/lp-received.pdf\n");
    }

    std::vector<std::string> LpArguments() const {
        std::ifstream in(root + "/cups/lp-args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // A missing file gives an empty string, so the caller's comparison fails instead of an
    // exception.
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Files left in a folder (the spooled PDFs must not stay behind).
    static std::vector<std::string> FilesIn(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    std::string root, oldPath;

private:
    static std::string Join(const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }
    void Script(const std::string& name, const std::string& body) {
        std::string path = root + "/bin/" + name;
        // The scripts inherit a PATH that holds only the fakes, so they set a normal one to find
        // cat and cp. The temporary stream closes at the end of the statement, before anything
        // runs the script.
        std::ofstream(path) << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body;
        chmod(path.c_str(), 0755);
    }
};
