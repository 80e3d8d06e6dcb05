/*
 * Sorts the arguments into switches, which change the start-up state, and documents, which are
 * collected later in a separate pass. Both passes rely on IsSwitch and the same length limit, so
 * they agree on what each argument is. ParseCommandLine only notes that file arguments exist;
 * CommandLineDocuments works out their names, asking the caller's function which files exist.
 */
#include "command_line.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace app {

namespace {

std::string Upper(std::string text) {
    // The cast matters: toupper is undefined for negative values, which letters beyond ASCII would
    // give where char is signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Whether one of the installed entries (split at blanks, commas and
// semicolons) begins with the two letters, compared as typed.
bool LanguageInstalled(const std::string& letters, const std::string& installed) {
    size_t at = 0;
    while (at < installed.size()) {
        size_t end = installed.find_first_of(" ,;", at);
        if (end == std::string::npos) end = installed.size();
        const std::string token = installed.substr(at, end - at);
        // Two separators in a row yield an empty token, which the length test skips: "en, de" is
        // read as "en", "" and "de".
        if (token.size() >= 2 && token.compare(0, 2, letters) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Names are matched in upper case, but values are cut from the text as typed, so -user=Abc stores
// "Abc". The order of tests counts: "PWD=" must come before the bare "P", which would otherwise
// swallow it.
void ApplySwitch(const std::string& arg, StartupState& state, const InstalledLanguagesFn& installedLanguages,
                 CommandLineOutcome& outcome) {
    const std::string typed = arg.substr(1);
    const std::string test = Upper(typed);
    if (test.starts_with("USER=")) {
        SetLoginText(state.defaultUser, typed.substr(5));
    } else if (test.starts_with("BROADCAST=")) {
        outcome.broadcast = true;
        outcome.broadcastValue = LeadingNumber(typed.substr(10));
    } else if (test.starts_with("PWD=")) {
        SetLoginText(state.defaultPassword, typed.substr(4));
    } else if (test.starts_with("INI=")) {
        // An empty value keeps the file name already set.
        if (typed.size() > 4) state.iniFileName = typed.substr(4);
    } else if (test.starts_with("P")) {
        // printing: the frame reads it when it takes the documents
    } else if (test.starts_with("S")) {
        state.noSplash = true;
    } else if (test == "EMBEDDING") {
        state.showCommand = 0;  // SW_HIDE
        state.startedNormally = 0;
        state.startedForEmbedding = 1;
    } else if (test == "AUTOMATION") {
        state.showCommand = 0;
        state.startedNormally = 0;
        state.startedForAutomation = 1;
    } else if (test.starts_with("L=")) {
        // Fewer than two letters after "L=" leave the language alone, as does a missing lookup
        // function. The list is fetched only when this switch is used.
        if (typed.size() < 4 || !installedLanguages) return;
        const std::string letters = typed.substr(2, 2);
        if (LanguageInstalled(letters, installedLanguages())) {
            state.languageCode[0] = letters[0];
            state.languageCode[1] = letters[1];
            state.languageCode[2] = '\0';
        }
    }
}

}  // namespace

// Only the text before "=" is searched for a second slash: "/INI=/etc/x" is a switch, "/home/x" is
// a path. A "-" at the start makes a switch whatever follows.
bool IsSwitch(const std::string& arg) {
    if (arg.empty()) return false;
    if (arg[0] == '-') return true;
    if (arg[0] != '/') return false;
    const std::string name = arg.substr(1, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 1);
    return name.find('/') == std::string::npos;
}

// Stops at the first character that is not a digit: "12ab" gives 12, "ab" gives none.
std::optional<uint32_t> LeadingNumber(const std::string& text) {
    uint64_t value = 0;
    size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Tested after each digit, so even a very long run of digits cannot overflow the 64-bit
        // sum.
        if (value > UINT32_MAX) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<uint32_t>(value);
}

CommandLineOutcome ParseCommandLine(const std::vector<std::string>& args, StartupState& state,
                                    const InstalledLanguagesFn& installedLanguages) {
    CommandLineOutcome outcome;
    for (const std::string& arg : args) {
        if (arg.size() > kMaxArgumentLength) {
            // The text itself is never printed: it may hold a password.
            std::fprintf(stderr, "vellomar: an argument of %zu characters was left out\n", arg.size());
            ++outcome.droppedArguments;
            continue;
        }
        if (IsSwitch(arg)) {
            ApplySwitch(arg, state, installedLanguages, outcome);
            // Switches before this one have already changed the state; arguments after it are not
            // looked at.
            if (outcome.broadcast) return outcome;
        } else if (!arg.empty()) {
            state.hasFileArgs = 1;
        }
    }
    return outcome;
}

std::vector<std::string> CommandLineDocuments(const std::vector<std::string>& args,
                                              const std::function<bool(const std::string&)>& exists) {
    std::vector<std::string> documents;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsSwitch(arg) || arg.empty() || arg.size() > kMaxArgumentLength) continue;
        // Quotes that survived the shell mark a complete name, so it is taken without asking
        // whether it exists and is never joined with what follows.
        const bool quoted = arg.size() >= 2 && arg.front() == '"' && arg.back() == '"';
        if (quoted) {
            documents.push_back(arg.substr(1, arg.size() - 2));
            continue;
        }
        std::string text = arg;
        size_t last = i;
        // Try the longest rejoin that names a file; keep the single argument otherwise.
        std::string joined = arg;
        // Stops at the first joined text that exists. For "My", "old", "file" with only "My old
        // file" on disk, "My old" fails, the next join succeeds and last moves to the third
        // argument. If nothing matches, text stays "My" and the others are treated on their own.
        for (size_t k = i + 1; k < args.size() && !exists(text); ++k) {
            if (IsSwitch(args[k]) || args[k].empty()) break;
            joined += " " + args[k];
            if (joined.size() >= 260) break;
            if (exists(joined)) {
                text = joined;
                last = k;
            }
        }
        documents.push_back(text);
        // Skips the arguments used up by the join; without one, i does not change.
        i = last;
    }
    return documents;
}

std::string PathInFolder(const std::string& folder, const std::string& path) {
    // Backslashes and a colon in second place count too, so "C:x" is left as it is.
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
    if (folder.empty() || path.empty() || absolute) return path;
    const char last = folder.back();
    // "docs" and "a" give "docs/a"; a folder that already ends in a separator gets no second one.
    return folder + (last == '/' || last == '\\' ? "" : "/") + path;
}

std::string CurrentFolder() {
    // With an error code the library reports a failure, such as a deleted folder, instead of
    // throwing.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

}  // namespace app
