// The script editor frame's rules that hold without a window: which editor
// commands are enabled and checked for the editor's flag word, the frame's
// title and stored rectangle, how much an icon bar takes from the editor,
// the names and settings its dialogs accept, template titles, the find
// options word and the help window of a help id.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace app::script {

inline constexpr int kStrLongNameSuffix = 9983;
inline constexpr int kStrEditorTitle = 11001;
inline constexpr int kMsgTabWidthOutOfRange = 8185;
inline constexpr int kMinTabWidth = 2, kMaxTabWidth = 16;
inline constexpr size_t kLongDocumentName = 20;
inline constexpr int kMaxIconBarShare = 80;

// Commands outside 1280 to 1351 are enabled; `hasDocument`: the frame has
// a document; `flags`: the editor's flag word (entry 36).
bool ScrIdeCommandEnabled(int command, bool hasDocument, uint32_t flags);
bool ScrIdeCommandChecked(int command, bool iconBarVisible, uint32_t flags);

// Whether a document name is long enough to take string 9983 as the
// second argument of a title or menu text.
inline bool ScrNameIsLong(const std::string& name) { return name.size() > kLongDocumentName; }
// A text with the document name: `format` filled with the name and, for a
// long name, `longSuffix` (else the empty text).
std::string ScrTextWithName(const std::string& format, const std::string& name, const std::string& longSuffix);

// Icon-bar sides of the manager's message 1067.
enum ScrBarSide : int { kBarLeft = 1, kBarTop = 2, kBarRight = 3, kBarBottom = 4, kBarFloating = 5 };
// The editor host's rectangle: the client rectangle less what a visible,
// docked icon bar takes from its side (at most 80 pixels).
RECT ScrEditorHostRect(const RECT& client, bool barVisible, const RECT& bar, int side);

// The frame's rectangle as preference 716 keeps it (a maximised frame has
// its right edge negated), and read back.
RECT ScrFrameRectToStore(const RECT& frame, bool maximised);
bool ScrStoredFrameMaximised(const RECT& stored);
RECT ScrStoredFrameRect(const RECT& stored);

// The file name of an export of compiled code: a name ending in ".qso.qso"
// (any case) loses its last four characters.
std::string ScrCompiledExportName(const std::string& path);

inline bool ScrTabWidthAccepted(int width) { return width >= kMinTabWidth && width <= kMaxTabWidth; }

// A template's list title from the start of its text (at most 512 bytes
// are looked at); the file's path when it has none.
std::string ScrTemplateTitle(const std::string& text, const std::string& path);

// The replace dialog's check boxes as the editor's find options word.
struct ScrFindChecks {
    bool box120 = false, box130 = false, box140 = false, box150 = false, box160 = false, box170 = false,
         box180 = false;
};
uint32_t ScrFindOptions(const ScrFindChecks& checks);
inline constexpr uint32_t kFindIgnoreCase = 0x08;

// The help window a help id opens in: ">Classdef", ">Memdef" or
// ">Overview" for the script help file (`file` equal to `stem` without
// regard to case), ">Overview" for any other file.
const char* ScrHelpWindow(const std::string& file, const std::string& stem, uint32_t helpId);

}  // namespace app::script
