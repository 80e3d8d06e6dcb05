// What the installer keeps for the whole run: the installation folder (a
// 260-byte buffer, at most 259 characters, ending in a separator once
// chosen), the patch folder and the installer's resources.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace install {

constexpr size_t kFolderSize = 260;

char* InstallFolder();
// Copies `folder` into the installation folder; false (nothing changed)
// when it does not fit.
bool SetInstallFolder(const std::string& folder);
// `folder` with a separator at its end.
std::string WithSeparator(std::string folder);
// The folder part of a path, with its separator; empty when it has none.
std::string FolderOf(const std::string& path);

// The patch folder: the folder above the one the installer's program file
// is in (the program lives in bin/), with a separator at its end.
std::string PatchFolder();
void SetPatchFolder(const std::string& folder);  // tests; empty: from the program file

// The installer's resource bundle and its strings.
HINSTANCE Resources();
void SetResources(HINSTANCE bundle);
std::string LoadText(UINT id);
// A string with one %s filled in.
std::string FormatText(UINT id, const std::string& argument);

}  // namespace install
