// Internal: the settings folder and safe access to the files in it.
//
// Reads see the file as last written by any process (the cache is checked
// against the file's identity, size and times on every access). Changes are
// read-modify-write under an exclusive flock of the file's folder, and land
// atomically: a temporary file made with O_EXCL in the same folder, fsync,
// rename.
#pragma once

#include <functional>
#include <string>

#include "ini_document.h"

namespace platform::settings {

// $VELLOMAR_CONFIG_DIR, else $XDG_CONFIG_HOME/vellomar, else ~/.config/vellomar.
std::string SettingsFolder();

// Host path of a profile file name: a bare name is a file of the settings
// folder (null is WIN.INI), any other name goes through the platform's path
// conversion.
// False (last error set) when the name has no host form.
bool ProfileFilePath(const char* fileName, std::string& hostPath);

// Calls `reader` with the current content (empty when the file is missing or
// unreadable).
void ReadSettingsFile(const std::string& hostPath, const std::function<void(const IniDocument&)>& reader);

// Calls `change` with the current content under the folder's lock; when it
// returns true the document is written back. The settings folder is made
// when missing; other folders must exist. False (last error set) when the
// file could not be written.
bool ChangeSettingsFile(const std::string& hostPath, const std::function<bool(IniDocument&)>& change);

}  // namespace platform::settings
