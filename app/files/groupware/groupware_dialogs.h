// The groupware database commands: copying a groupware database into a new
// local one (template 32420, command 1616) and creating one (template 32417,
// command 1617), with the rules their dialogs follow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vorlo_client.h"

namespace files {

inline constexpr int kCopyDatabaseTemplate = 32420;
inline constexpr int kNewDatabaseTemplate = 32417;

// Controls of the copy dialog.
inline constexpr int kCopyLimitBox = 101, kCopyDaysField = 102, kCopyServerList = 103, kCopySourceField = 104,
                     kCopyTargetField = 105, kCopyFolderList = 106, kCopySizeText = 107;
// Controls of the new-database dialog.
inline constexpr int kNewServerList = 103, kNewPathField = 114, kNewOptionFirst = 110, kNewOptionSecond = 111,
                     kNewOptionThird = 112, kNewOptionFourthOff = 113;

// The bit of VorloChooseDatabase's result that marks a confirmed dialog.
inline constexpr uint16_t kChosenConfirmed = 0x4000;

// The known servers of the client (slot 92), read from the client's list,
// which is then unlocked and freed. The client's status.
vorlo::Status VorloKnownServers(std::vector<std::string>& names);

// The days the copy keeps: -1 (all documents) when box 101 is off,
// otherwise the field's unsigned number, kept within what the time move takes.
int VorloCopyDays(bool limited, const char* field);

// The check boxes 110 to 113 of an options word, and the word they make
// (box 113 is on exactly when bit 10 is clear); bits other than 0, 1, 9 and
// 10 are not kept.
struct NewDatabaseBoxes {
    bool first = false, second = false, third = false, fourthOff = false;
};
NewDatabaseBoxes VorloOptionBoxes(uint16_t options);
uint16_t VorloOptionsFromBoxes(const NewDatabaseBoxes& boxes);

// Command 1616: the copy dialog with the client loaded and started for it.
// 1 when the client was available and started, else 0.
int VorloCopyDatabaseCommand();

// Shown (show nonzero): the user picks server, path and options; the
// result is the options with kChosenConfirmed after OK (0 otherwise), the
// choice copied into the strings given. The database is created when the
// dialog was not shown, or was confirmed with no server string given (a
// caller that gives one records the choice only). Either string may be null.
uint16_t VorloChooseDatabase(uint16_t options, uint16_t show, std::string* server, std::string* path);

// Command 1617: VorloChooseDatabase(515, 1, none, none).
uint16_t VorloNewDatabaseCommand();

}  // namespace files
