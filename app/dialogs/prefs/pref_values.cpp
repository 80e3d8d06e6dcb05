/*
 * Turns check boxes, combo choices and folder texts into stored preferences and option bits, and
 * back, without touching page controls. The apply functions share one rule: a command id and the
 * presence of a view decide whether a value goes to the caller's record, to the preferences or to
 * both. The unit functions translate between a packed word and a system with an index, using a
 * code string from the resources. The folder check works on the host file system and reports
 * through a result code and an optional record.
 */
#include "pref_values.h"

#include <sys/stat.h>

#include <cstring>
#include <utility>

#include "message_box.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "app_state.h"
#include "platform/paths.h"
#include "platform/win_files.h"
#include "preferences.h"

namespace app {

namespace {

constexpr int kFirstNameA = 282;
constexpr int kFirstNameB = 287;
constexpr int kCodesA = 293;
constexpr int kCodesB = 292;
constexpr int kDefaultPosition = 100;

// The code characters of a system, at most 11 as the page loads them.
std::string UnitCodes(int systemId)
{
    char codes[12] = {};
    UtilLoadString(systemId == kUnitSystemB ? kCodesB : kCodesA, codes, sizeof codes);
    return codes;
}

// The unset value is negative and travels as an unsigned DWORD; the casts on both ways bring back
// the same number.
int32_t ReadPosition(int id) { return static_cast<int32_t>(GetPreference(id, static_cast<DWORD>(kPositionUnset))); }

void WritePosition(int id, int32_t value) { PrefSetInt(id, static_cast<DWORD>(value)); }

bool StatDirectory(const std::string& text, struct stat& st)
{
    std::string host;
    return platform::HostPath(text.c_str(), host) && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A drive root on Linux: "/" or a folder on another device than its parent.
bool IsMountPoint(const std::string& text)
{
    struct stat self{}, parent{};
    if (text.empty() || !StatDirectory(text, self))
        return false;
    if (text == "/")
        return true;
    // Trailing slashes go first, so "/mnt/usb/" is compared through "/mnt/usb/..".
    std::string up = text;
    while (up.size() > 1 && up.back() == '/')
        up.pop_back();
    if (!StatDirectory(up + "/..", parent))
        return false;
    // A different device means something is mounted here. An equal inode on the same device means
    // the folder is its own parent, which holds for the root under any spelling.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

int FolderError(int messageId, const std::string& text, ErrorReportRecord* report)
{
    if (report) {
        *report = ErrorReportRecord{};
        report->messageId = messageId;
        report->msgArg1 = MsgArg::Text(text.c_str());
    }
    return kFolderError;
}

}  // namespace

UnitChoice UnitChoiceFromWord(uint16_t word)
{
    UnitChoice choice;
    // If system A's codes were "abcde", the word 0x1063 would give system A and, for 'c' (0x63),
    // index 2.
    choice.systemId = (word & kUnitSystemBit) ? kUnitSystemA : kUnitSystemB;
    const char code = static_cast<char>(word & 0x0FFF);
    const std::string codes = UnitCodes(choice.systemId);
    // The cast to char drops bits 8 to 11, so 0x0163 would pass for 'c'; a word with any of them
    // set is treated as an unknown code.
    const size_t at = (word & 0x0F00) ? std::string::npos : codes.find(code);
    choice.unitIndex = (code != 0 && at != std::string::npos && at < kUnitsPerSystem) ? static_cast<int>(at) : 0;
    return choice;
}

uint16_t UnitWordFromChoice(int systemId, int unitIndex)
{
    // The reverse of UnitChoiceFromWord: with codes "abcde", system A and index 2 give 0x1000 +
    // 0x63 = 0x1063.
    uint16_t word = systemId == kUnitSystemB ? 0 : kUnitSystemBit;
    const std::string codes = UnitCodes(systemId);
    if (unitIndex >= 0 && static_cast<size_t>(unitIndex) < codes.size())
        word = static_cast<uint16_t>(word + static_cast<unsigned char>(codes[static_cast<size_t>(unitIndex)]));
    return word;
}

int UnitNameId(int systemId, int unitIndex)
{
    // Unit 2 of system B is 287 + 2 = 289. The index is not checked, so the caller keeps it within
    // 0..4.
    return (systemId == kUnitSystemB ? kFirstNameB : kFirstNameA) + unitIndex;
}

void ApplyKeptPosition(bool keep, int xId, int yId)
{
    if (!keep) {
        WritePosition(xId, kPositionUnset);
        WritePosition(yId, kPositionUnset);
        return;
    }
    for (int id : {xId, yId}) {
        // Each coordinate is judged alone: a stored pair of -9999 and 40 becomes 100 and 40.
        if (ReadPosition(id) < 0)
            WritePosition(id, kDefaultPosition);
    }
}

void ApplyGeneralOptions(const GeneralOptionChecks& checks, uint16_t* optionWord, bool haveView, int commandId)
{
    // Bits are only added, so the caller clears the word first. With only check50 set, a zero word
    // becomes 0x0001 + 0x0400 + 0x8000 = 0x8401.
    if (optionWord && haveView) {
        *optionWord |= checks.check41 ? 2 : 1;
        if (checks.check50)
            *optionWord |= 0x0400;
        if (!checks.check80)
            *optionWord |= 0x8000;
    }
    if (!haveView || commandId == 16661) {
        PrefSetInt(353, checks.check41 ? 2 : 1);
        // Stored inverted, like bit 0x8000: 1 means the box is unchecked.
        PrefSetInt(354, checks.check80 ? 0 : 1);
        PrefSetInt(839, checks.check50 ? 1 : 0);
    }
}

DisplayChecks DisplayChecksFromPreferences()
{
    // The fallback values match the defaults in DisplayChecks. Preference 581 is inverted: 0 means
    // box 23 is checked.
    DisplayChecks c;
    c.c63 = GetPreference(585, 0) != 0;
    c.c62 = GetPreference(586, 0) != 0;
    c.c35 = GetPreference(583, 1) != 0;
    c.c22 = GetPreference(584, 0) != 0;
    c.c21 = GetPreference(587, 0) != 0;
    c.c20 = GetPreference(588, 0) != 0;
    c.c31 = GetPreference(591, 0) != 0;
    c.c23 = GetPreference(581, 0) == 0;
    c.c33 = GetPreference(589, 1) != 0;
    c.c32 = GetPreference(590, 1) != 0;
    c.c34 = GetPreference(582, 1) != 0;
    c.c36 = GetPreference(840, 1) != 0;
    return c;
}

void ApplyDisplayPreferences(const DisplayChecks& c, int commandId, bool haveView, bool statusBarShown)
{
    if (!haveView || commandId == 16661) {
        // Command 1 gets here only without a view. The message is posted, so it waits in the queue
        // while the writes below go on.
        if (commandId == 1 && statusBarShown != c.c33 && App().mainWindow)
            PostMessageA(App().mainWindow, WM_COMMAND, 1529, 0);
        const std::pair<int, bool> viewBound[] = {{583, c.c35}, {584, c.c22}, {587, c.c21}, {585, c.c63},
                                                  {586, c.c62}, {588, c.c20}, {591, c.c31}};
        for (const auto& [id, on] : viewBound)
            PrefSetInt(id, on ? 1 : 0);
    }
    PrefSetInt(581, c.c23 ? 0 : 1);
    PrefSetInt(589, c.c33 ? 1 : 0);
    PrefSetInt(590, c.c32 ? 1 : 0);
    PrefSetInt(582, c.c34 ? 1 : 0);
    // Compared with the stored value first, so the window property is touched only on a real
    // change.
    if ((GetPreference(840, 1) != 0) != c.c36) {
        PrefSetInt(840, c.c36 ? 1 : 0);
        if (App().mainWindow)
            SetPropA(App().mainWindow, PropName(13), PropValue(c.c36 ? 1 : 0));
    }
}

void ApplyUnitWord(uint16_t word, int commandId, bool haveView, uint16_t* viewUnitWord)
{
    if (viewUnitWord)
        *viewUnitWord = word;
    // With a view, OK changes only the caller's record and leaves the stored default alone.
    if (!haveView || commandId != 1)
        PrefSetInt(352, word);
}

int CheckFolderText(std::string& text, bool cancelling, ErrorReportRecord* report)
{
    if (cancelling)
        return kFolderAccepted;
    // Cutting comes before the slash check, so a slash left at the end by the cut is handled too.
    if (text.size() > 259)
        text.resize(259);
    if (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) {
        const char before = text[text.size() - 2];
        // "/home/me/" loses its slash if it is not a mount point, while "C:\" keeps it because of
        // the colon. A lone "/" is too short to get here.
        if (before != ':' && !IsMountPoint(text))
            text.pop_back();
    }
    if (text.empty())
        return kFolderAccepted;
    // Mount points are judged by drive type before the plain folder test; a type not listed falls
    // through to that test.
    if (IsMountPoint(text)) {
        switch (GetDriveTypeA(text.c_str())) {
        case DRIVE_REMOVABLE: return FolderError(-9844, text, report);
        case DRIVE_CDROM: return FolderError(-9843, text, report);
        case DRIVE_FIXED:
        case DRIVE_REMOTE:
        case DRIVE_RAMDISK: return kFolderAccepted;
        default: break;
        }
    }
    struct stat st{};
    if (StatDirectory(text, st))
        return kFolderExists;
    return FolderError(-9846, text, report);
}

}  // namespace app
