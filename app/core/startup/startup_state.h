// What start-up learns before anything else runs (language, how the program
// was started, the default login) and what the rest of the program reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct StartupState {
    char languageCode[3] = "EN";   // language of the user interface
    std::string languageOverride;  // the spreadsheet product's language, when embedded beside it
    int startedNormally = 1;
    int startedForEmbedding = 0;   // 1 EMBEDDING, 2 beside the spreadsheet product
    int startedForAutomation = 0;
    int hasFileArgs = 0;
    int showCommand = 1;           // SW_SHOWNORMAL
    bool noSplash = false;
    std::string iniFileName = "VELLOMAR.INI";
    // The default login handed to the engine. Never logged or shown; wiped
    // and freed at shutdown (WipeDefaultLogin).
    char* defaultUser = nullptr;
    char* defaultPassword = nullptr;
    std::vector<std::string> args;  // argv without the program name
    // The folder the program was started in: the frame makes the program's
    // folder current, so relative paths of the command line are taken here.
    std::string startFolder;
    int startupPreference591 = 0;
    uint16_t preference339 = 320;
    uint32_t machineSwitches = 0;
};

StartupState& Startup();

// Replaces a login text with a copy of `text` (the old one wiped first).
void SetLoginText(char*& slot, const std::string& text);
// Overwrites both login texts with zeros and frees them.
void WipeDefaultLogin();

}  // namespace app
