// The program's command line: switches (after "/" or "-"), documents, and
// the instance broadcast that ends a second copy at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "startup_state.h"

namespace app {

// Longest argument taken; a longer one is dropped (a note goes to stderr).
constexpr size_t kMaxArgumentLength = 1024;

struct CommandLineOutcome {
    bool broadcast = false;               // a BROADCAST= switch was met: post and end
    std::optional<uint32_t> broadcastValue;  // its number; none when it had no leading digits
    int droppedArguments = 0;             // over-long arguments left out
};

// The installed language list (HKEY_LOCAL_MACHINE "Languages"/"Installed").
using InstalledLanguagesFn = std::function<std::string()>;

// Reads `args` (without the program name) into `state`, in the order the
// switches are tested. Parsing stops at a BROADCAST= switch.
CommandLineOutcome ParseCommandLine(const std::vector<std::string>& args, StartupState& state,
                                    const InstalledLanguagesFn& installedLanguages);

// The leading decimal digits of `text` as a number; none when there are no
// digits or the number does not fit in 32 bits.
std::optional<uint32_t> LeadingNumber(const std::string& text);

// Documents of the command line for the frame, in order. The shell has
// already split the line: an argument that names no existing file and is
// followed by further non-switch arguments is rejoined with them by single
// blanks while the joined text stays under 260 characters and until it names
// an existing file (a path with blanks typed without quotes). Quotes around
// an argument are removed; the text keeps its case.
std::vector<std::string> CommandLineDocuments(const std::vector<std::string>& args,
                                              const std::function<bool(const std::string&)>& exists);
// `path` taken in `folder` when it is relative (and `folder` not empty).
std::string PathInFolder(const std::string& folder, const std::string& path);
// The process's current folder; empty when it cannot be read.
std::string CurrentFolder();
// "/" or "-" begins a switch; on this system a "/" argument whose text before
// any "=" holds another "/" is an absolute path instead.
bool IsSwitch(const std::string& arg);

}  // namespace app
