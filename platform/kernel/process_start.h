// Internal: what CreateProcessA, WinExec and ShellExecuteExA share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel_object.h"

namespace platform::detail {

struct StartedProgram {
    DWORD pid = 0;
    std::shared_ptr<KernelObject> object;  // signalled when the program ends
    std::shared_ptr<KernelObject> thread;  // its first thread: the same, for its own handle
};

// The host path of a program: a name with a folder as given, else on PATH;
// a ".exe" ending is dropped when the name as written is not found. False
// with ERROR_FILE_NOT_FOUND.
bool FindProgram(const std::string& name, std::string& hostPath);
// System text as the host's (UTF-8).
std::vector<std::string> HostArguments(const std::vector<std::string>& args);
// Starts the program with `hostArgs` (host text; the first is its own name)
// in `folder` (system path; null or empty: ours). False with the error set.
bool StartProgram(const std::string& hostProgram, const std::vector<std::string>& hostArgs, const char* folder,
                  StartedProgram& started);

}  // namespace platform::detail
