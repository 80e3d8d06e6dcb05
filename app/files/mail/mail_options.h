// The mail send options dialog: whether the document goes with the message
// as an attached copy, in which form and save type, and whether the view is
// put into the message body. It edits the 32-bit send flags word.
#pragma once

#include <cstdint>

namespace files {

inline constexpr int kMailOptionsTemplate = 32459;
// Controls of the template.
inline constexpr int kMailOptSaveTypeList = 400;
inline constexpr int kMailOptSaveTypeCheck = 420;
inline constexpr int kMailOptViewInBody = 430;
inline constexpr int kMailOptAttach = 450;
inline constexpr int kMailOptFirstForm = 460;
inline constexpr int kMailOptSecondForm = 470;

// Send flags (the low word) and the save mode (the high word).
inline constexpr uint32_t kMailAttachCopy = 0x2;
inline constexpr uint32_t kMailOptionsChosen = 0x4;
inline constexpr uint32_t kMailViewInBody = 0x8;
inline constexpr uint32_t kMailTwoTypesRule = 0x20;
inline constexpr uint32_t kMailNoViewInBody = 0x40;
inline constexpr uint32_t kMailSecondForm = 0x80000000u;
inline constexpr uint32_t kMailSaveCopyMode = 0x4000;
inline constexpr uint32_t kMailSaveSecondForm = 0x8000;
// The save types' names: string 714 - type for types 1 to 5.
inline constexpr int kMailSaveTypeStringBase = 714;
inline constexpr int kMailSaveTypeDefault = 5;

// What the dialog asks about the current view. The views install their
// answers; without them the view has a record state when there is a
// current view, and no field of a joined table is shown.
struct MailViewFacts {
    bool (*hasRecordState)() = nullptr;
    bool (*usesJoinedTables)() = nullptr;
};
void MailInstallViewFacts(const MailViewFacts& facts);
bool MailViewHasRecordState();
bool ViewUsesJoinedTables();

// The state of the dialog's controls the flags are built from.
struct MailOptionsState {
    bool attach = false;        // 450
    bool secondForm = false;    // 470 (else 460)
    bool typeChosen = false;    // 420 checked and enabled
    bool viewInBody = false;    // 430
    int selectedType = 0;       // 1 to 5, 0 without a selection
};

// The save types offered (bit n for type n).
uint32_t MailSaveTypeMask(uint32_t entryFlags, const MailOptionsState& state, bool hasRecordState,
                          bool joinedTables);
// The save type the entry flags preselect (bits 16-29), 0 for none.
inline int MailPreselectedType(uint32_t flags) { return static_cast<int>((flags >> 16) & 0x3FFF); }
// The flags OK returns.
uint32_t MailOptionsResult(uint32_t entryFlags, const MailOptionsState& state);

// Runs the dialog over the main window: the flags with bit 2 set on OK,
// the entry flags unchanged on Cancel.
uint32_t MailOptionsDialog(uint32_t flags);

}  // namespace files
