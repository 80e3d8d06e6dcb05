// A main frame with the program's language bundle (the commands' fixture),
// a fake `lpstat` first on PATH that lists the given CUPS printers (none by
// default, so that only the "PDF file" printer exists) and a fresh
// temporary folder; the printer forgotten before and after each test.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "message_box.h"
#include "platform/win_dialogs.h"
#include "pending_services.h"
#include "platform/win_profile.h"
#include "printer_state.h"

namespace print_test {

// What a command writes to its standard output.
inline std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    return out;
}

class PrintFixture : public commands_test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* dir : {"/bin", "/tmp", "/out"}) std::filesystem::create_directories(root + dir);
        oldPath = getenv("PATH") ? getenv("PATH") : "";
        oldTemp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        setenv("PATH", (root + "/bin:" + oldPath).c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        InstallCups({});
        setenv("LC_ALL", "C", 1);  // inches: Letter paper by default
        app::PrintReleaseReferenceDC();
        app::PrintInstallRefresh();
        // Messages are noted and their boxes answered.
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { messages.push_back(id); });
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        ASSERT_TRUE(MakeFrame());
    }
    void TearDown() override {
        app::PrintReleaseReferenceDC();
        app::InstallPrinterRefresh({});
        setenv("PATH", oldPath.c_str(), 1);
        if (oldTemp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTemp.c_str(), 1);
        FrameFixture::TearDown();
    }
    // Fake CUPS printers listed by `lpstat -e`.
    void InstallCups(const std::vector<std::string>& printers) {
        const std::string list = root + "/bin/printers";
        std::ofstream out(list);
        for (const std::string& p : printers) out << p << "\n";
        out.close();
        const std::string script = root + "/bin/lpstat";
        std::ofstream(script) << "#!/bin/sh\ncase \"$1\" in\n-e) cat " << list
                              << " ;;\n-d) echo 'no system default destination' ;;\n*) exit 1 ;;\nesac\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // `lp` notes its arguments and keeps the file it was given.
        const std::string lp = root + "/bin/lp";
        std::ofstream(lp) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " << root
                          << "/bin/lp-args; last=\"$a\"; done\ncp \"$last\" " << root << "/bin/lp-received.pdf\n";
        std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
    }
    std::vector<std::string> LpArguments() const {
        std::ifstream in(root + "/bin/lp-args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static void SetDeviceEntry(const char* entry) { WriteProfileStringA("windows", "device", entry); }

    std::vector<int> messages;
    std::string oldPath, oldTemp;
};

}  // namespace print_test
