// The folders the Explorer-style dialogs make in the temporary folder to
// show a server data source's tables: the settings remember one per
// data-source type, and those left from an earlier run are removed when the
// main window is created and when it closes.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace files {

// Settings key: value name the type's folder name, data its mirror folder's
// name in the temporary folder ("none" when it has none).
inline constexpr int kKeyMirrorFolders = 38080;  // IDS_KEY_MIRROR_FOLDERS
inline constexpr char kNoMirrorFolder[] = "none";

// The next remembered mirror folder's name, which the settings then forget
// ("none" once there is none left). With `from`, the values are read from
// that index on and it is moved past the value taken, so a walk ends even
// when the settings cannot record what was taken (a store that refuses
// writes, a value name too long to write back under the same name).
std::string MirrorTakeTypeFolder(DWORD* from = nullptr);

// The folder the mirror tree is built in: a folder of this user's own in
// `parent` (made with mode 0700; an existing one must be a real folder
// owned by the user, never a link, and is narrowed to 0700). False, with
// `folder` untouched, when it cannot be had safely.
inline constexpr char kMirrorBaseName[] = "vellomar-mirror-";
bool MirrorPrivateFolder(const std::string& parent, std::string* folder);
// The same in the temporary folder (else the desktop folder).
bool MirrorBaseFolder(std::string* folder);

// Deletes what `path` holds (and the folder itself with `removeItself`),
// but only strictly below `base` (compared component by component with
// links resolved, so ".." and a link out of the base lead nowhere): a path
// outside it, the base itself or a root is left alone. Links inside are
// removed, never followed. The shown names of deleted files are forgotten.
// False when something could not be removed.
bool MirrorClearFolder(const std::string& base, const std::string& path, bool removeItself);

// Removes every remembered mirror folder (Explorer style only).
void FileDlgRemoveMirrorFolders();

}  // namespace files
