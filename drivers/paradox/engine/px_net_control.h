// The network login: the control file PDOXUSRS.NET (new form) or PARADOX.NET
// (old form) in the network directory, in which every user of shared tables
// registers under a user number, and the liveness test of another user's
// lock entries.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace lqpdx {

struct PxControlLayout {
    bool oldForm;
    uint32_t fileSize;     // 8076 or 13030
    uint8_t formByte;      // byte 0: 2 or 4
    uint32_t slotsAt;      // 10 or 14
    uint32_t maxSlots;     // 150 or 300
    uint32_t headerBytes;  // header and slots as read and written: 5110 or 13030
    uint32_t nameTableAt;  // 5260 or 10214
};

inline constexpr uint32_t kSlotSize = 34;
inline constexpr uint32_t kNameEntrySize = 22;
inline constexpr uint32_t kNameTableSize = 128 * kNameEntrySize;

const PxControlLayout& PxControlLayoutOf(bool oldForm);
const char* PxControlFileName(bool oldForm);
// The liveness byte of a login: 5110 + slot (old form), 0x8000 + user number (new).
uint32_t PxLivenessByte(bool oldForm, int slot, uint16_t userNumber);

struct PxNetState {
    char user[16] = {};         // empty: nobody logged in
    std::string directory;      // ends in a separator
    bool oldForm = false;
    HANDLE control = nullptr;   // open while logged in
    uint16_t userNumber = 0;
    int slot = -1;
    uint32_t stamp = 0;         // new form: offset 8 of the control file
};

PxNetState& PxNet();
bool PxLoggedIn();

// Logs in: 0, -27 (already logged in), -4, -13, -16, -17, -18 (every slot
// holds a live login), -29, -3 (the control file stayed busy).
int PxNetLogin(const char* user, const char* directory, bool oldForm);
// -12 without a login; -3 or -29 when byte 0 of the control file could not be held.
int PxNetLogout();

// Whether the login with this user number is alive: 1 alive, 0 gone, or a
// negative status. Without an open control file every owner counts as alive.
// The owner's slot name goes to `name` (16 bytes) when given.
int PxIsOwnerAlive(uint16_t userNumber, char* name = nullptr);

// The slot of the control-file image that carries the user number, or -1.
int PxFindUserSlot(const uint8_t* image, uint32_t size, bool oldForm, uint16_t userNumber);
// The 22-byte private name entry of a user number.
void PxMakePrivateName(uint16_t userNumber, uint8_t* entry);

}  // namespace lqpdx
