// The folders the Explorer-style dialogs make in the temporary folder to
// show a server data source's tables: the settings remember one per
// data-source type, and those left from an earlier run are removed when the
// main window is created and when it closes.
#pragma once

#include <string>

namespace files {

// Settings key: value name the type's folder name, data its mirror folder's
// name in the temporary folder ("none" when it has none).
inline constexpr int kKeyMirrorFolders = 38080;  // IDS_KEY_MIRROR_FOLDERS
inline constexpr char kNoMirrorFolder[] = "none";

// The next remembered mirror folder's name, which the settings then forget
// ("none" once there is none left).
std::string MirrorTakeTypeFolder();

// Deletes what `path` holds (and the folder itself with `removeItself`),
// but only below `base`: a path outside it, the base itself or a drive's
// root is left alone. False when something could not be removed.
bool MirrorClearFolder(const std::string& base, const std::string& path, bool removeItself);

// Removes every remembered mirror folder (Explorer style only).
void FileDlgRemoveMirrorFolders();

}  // namespace files
