#include "px_net_control.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "px_files.h"
#include "px_net_locks.h"
#include "px_status.h"

namespace lqpdx {
namespace {

constexpr PxControlLayout kOld{true, 8076, 2, 10, 150, 5110, 5260};
constexpr PxControlLayout kNew{false, 13030, 4, 14, 300, 13030, 10214};

uint32_t SlotCount(const uint8_t* image, const PxControlLayout& l) {
    const uint32_t n = bytes::Get16(image + 4);
    return n < l.maxSlots ? n : l.maxSlots;  // a damaged count never reaches past the slots
}

uint8_t* SlotAt(uint8_t* image, const PxControlLayout& l, uint32_t i) { return image + l.slotsAt + i * kSlotSize; }

int WriteFreshControlImage(HANDLE file, const PxControlLayout& l) {
    std::vector<uint8_t> image(l.fileSize, 0);
    image[0] = l.formByte;
    if (!l.oldForm) bytes::Put32(image.data() + 8, PxFileStamp(file));
    return PxWriteAt(file, 0, image.data(), l.fileSize) == l.fileSize ? 0 : PxFail(2702, kPxIoError);
}

// Creates a fresh control file: 0, or -1 when another program created it
// first. The file gets its name only with its whole first image: it is
// written under a name of its own and then moved into place, never over a
// file of that name, so no other login ever opens it empty or half written.
int CreateControlFile(const std::string& path, const PxControlLayout& l) {
    static unsigned counter = 0;
    for (int tries = 0; tries < 64; ++tries) {
        const std::string temp = path + "." + std::to_string(getpid()) + "." + std::to_string(++counter);
        HANDLE file = nullptr;
        const int c = PxCreateFile(temp, 0, &file);
        if (c == kPxFailed) continue;  // a name another program is using
        if (c != 0) return c;
        int r = WriteFreshControlImage(file, l);
        PxCloseFile(file);
        if (r == 0) r = PxPublishFile(temp, path);
        if (r != 0) PxDeleteFile(temp);
        return r == kPxFailed || r == 0 ? r : PxFail(2706, kPxIoError);
    }
    return PxFail(2707, kPxIoError);
}

int OpenControlFile(const std::string& path, const PxControlLayout& l, HANDLE* file) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const int r = PxOpenFile(path, kOpenShared, file);
        if (r == 0) return 0;
        if (r == kPxTooManyFiles) return r;
        if (r == kPxNotFound) {
            const int c = CreateControlFile(path, l);
            if (c != 0 && c != kPxFailed) return c;  // -1: created by another program meanwhile
        } else if (r != kPxAccessDenied) {
            return PxFail(2701, kPxIoError);
        }
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(PxWaitBound()))
            return PxFail(2703, kPxWaitedOut);
        PxWaitMs(1);
    }
}

// A control file another program has just created stays empty until its
// first image is written, which on a busy machine can take far longer than a
// moment: an empty file is waited for as long as any other user. One still
// empty then was left by a create whose exclusive share mode lost to another
// open, and is never written by it: the caller, holding byte 0, writes it. A
// file that stays short after that is damaged, and reading it says so.
int WaitForControlImage(HANDLE control, const PxControlLayout& l) {
    const auto start = std::chrono::steady_clock::now();
    while (PxFileSize(control) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(PxWaitBound()))
        PxWaitMs(1);
    if (PxFileSize(control) == 0) return WriteFreshControlImage(control, l);
    PxWaitForSize(control, l.fileSize);
    return 0;
}

int FirstClearBit(const uint8_t* bitmap) {
    for (int byte = 0; byte < 16; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (!(bitmap[byte] & (1u << bit))) return byte * 8 + bit;
    return -1;
}

int Register(PxNetState& s, const PxControlLayout& l) {
    std::vector<uint8_t> image(l.fileSize, 0);
    // The old form's liveness bytes lie inside the file: the header and the
    // name table are read around them.
    if (PxReadAt(s.control, 0, image.data(), l.headerBytes) != l.headerBytes ||
        PxReadAt(s.control, l.nameTableAt, image.data() + l.nameTableAt, kNameTableSize) != kNameTableSize)
        return PxFail(2710, kPxIoError);
    uint8_t* p = image.data();
    if (!l.oldForm) s.stamp = bytes::Get32(p + 8);

    const uint32_t count = SlotCount(p, l);
    int firstFree = -1, lastLive = -1, live = 0;
    uint8_t names[16] = {};
    std::vector<uint16_t> liveNumbers;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* slot = SlotAt(p, l, i);
        const uint16_t number = bytes::Get16(slot + 16);
        bool free = !l.oldForm && number == 0;
        if (!free) {
            const uint32_t probe = PxLivenessByte(l.oldForm, static_cast<int>(i), number);
            const int r = PxLockByte(s.control, probe);
            if (r == 0) {
                PxUnlockByte(s.control, probe);
                free = true;
            } else if (r == kLockViolation) {
                ++live;
                lastLive = static_cast<int>(i);
                liveNumbers.push_back(number);
                for (int b = 0; b < 16; ++b) names[b] |= slot[18 + b];
            } else {
                return PxFail(2711, kPxLockFailed);
            }
        }
        if (free && firstFree < 0) firstFree = static_cast<int>(i);
    }
    const int own = firstFree >= 0 ? firstFree : static_cast<int>(count);
    // Every slot holds a live login: the slot area ends at the liveness bytes
    // and the name table, so the login is refused rather than written there.
    if (own >= static_cast<int>(l.maxSlots)) return PxFail(2712, kPxAccessDenied);

    if (live == 0) std::memset(p + 1, 0, l.fileSize - 1);  // everybody is gone: start afresh
    if (!l.oldForm) bytes::Put32(p + 8, s.stamp);
    // The next number after the last one handed out, from 1 again after
    // 32768. Numbers wrap while a login lives on: one still held by a live
    // user is passed over, as two logins of one number would take each
    // other's lock entries for their own (and the new form's liveness byte
    // is the number's).
    uint32_t number = bytes::Get16(p + 2);
    do {
        number = number >= 32768 ? 1 : number + 1;
    } while (std::find(liveNumbers.begin(), liveNumbers.end(), number) != liveNumbers.end());
    bytes::Put16(p + 2, number);

    if (PxLockByte(s.control, PxLivenessByte(l.oldForm, own, static_cast<uint16_t>(number))) != 0)
        return PxFail(2713, kPxLockFailed);
    s.slot = own;
    s.userNumber = static_cast<uint16_t>(number);

    bytes::Put16(p + 4, static_cast<uint32_t>(1 + (lastLive > own ? lastLive : own)));
    uint8_t* slot = SlotAt(p, l, static_cast<uint32_t>(own));
    std::memset(slot, 0, kSlotSize);
    std::memcpy(slot, s.user, std::strlen(s.user));
    bytes::Put16(slot + 16, number);
    const int bit = FirstClearBit(names);
    if (bit >= 0) slot[18 + bit / 8] = static_cast<uint8_t>(1u << (bit % 8));

    int status = 0;
    if (PxWriteAt(s.control, 0, p, l.headerBytes) != l.headerBytes) status = PxFail(2714, kPxIoError);
    if (status == 0 && bit >= 0) {
        PxMakePrivateName(s.userNumber, p + l.nameTableAt + bit * kNameEntrySize);
        if (PxWriteAt(s.control, l.nameTableAt, p + l.nameTableAt, kNameTableSize) != kNameTableSize)
            status = PxFail(2715, kPxIoError);
    }
    if (status != 0) {
        PxUnlockByte(s.control, PxLivenessByte(l.oldForm, own, s.userNumber));
        s.slot = -1;
        s.userNumber = 0;
    }
    return status;
}

}  // namespace

const PxControlLayout& PxControlLayoutOf(bool oldForm) { return oldForm ? kOld : kNew; }
const char* PxControlFileName(bool oldForm) { return oldForm ? "PARADOX.NET" : "PDOXUSRS.NET"; }

uint32_t PxLivenessByte(bool oldForm, int slot, uint16_t userNumber) {
    return oldForm ? 5110u + static_cast<uint32_t>(slot) : 0x8000u + userNumber;
}

PxNetState& PxNet() {
    static PxNetState state;
    return state;
}

bool PxLoggedIn() { return PxNet().user[0] != 0; }

void PxMakePrivateName(uint16_t userNumber, uint8_t* entry) {
    std::memset(entry, 0, kNameEntrySize);
    char digits[8];
    const int n = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(userNumber));
    char text[24];
    std::snprintf(text, sizeof text, "%*s%s-001", n + 3, "", digits);
    std::memcpy(entry, text, std::strlen(text));
    entry[20] = 1;
}

int PxNetLogin(const char* user, const char* directory, bool oldForm) {
    PxNetState& s = PxNet();
    if (PxLoggedIn()) return PxFail(2700, -27);
    if (!user || !directory || !user[0] || !directory[0]) return PxFail(2704, kPxBadArgument);
    const PxControlLayout& l = PxControlLayoutOf(oldForm);
    std::string dir = directory;
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    if (dir.size() >= 80) return PxFail(2705, kPxBadArgument);

    HANDLE control = nullptr;
    if (const int r = OpenControlFile(dir + PxControlFileName(oldForm), l, &control); r != 0) return r;
    if (const int r = PxLockGuardByte(control, 0); r != 0) {
        PxCloseFile(control);
        return r;
    }
    if (const int r = WaitForControlImage(control, l); r != 0) {
        PxUnlockByte(control, 0);
        PxCloseFile(control);
        return r;
    }
    PxNetState fresh;
    std::snprintf(fresh.user, sizeof fresh.user, "%.15s", user);
    fresh.directory = dir;
    fresh.oldForm = oldForm;
    fresh.control = control;
    const int r = Register(fresh, l);
    PxUnlockByte(control, 0);
    if (r != 0) {
        PxCloseFile(control);
        return r;
    }
    s = fresh;
    return 0;
}

int PxNetLogout() {
    PxNetState& s = PxNet();
    if (!PxLoggedIn()) return PxFail(2720, kPxBadDefinition);
    s.user[0] = 0;
    int status = 0;
    if (s.control) {
        status = PxLockGuardByte(s.control, 0);
        if (status == 0) {
            PxUnlockByte(s.control, PxLivenessByte(s.oldForm, s.slot, s.userNumber));
            PxUnlockByte(s.control, 0);
        }
        // Closing the handle releases its locks in any case.
        PxCloseFile(s.control);
        s.control = nullptr;
    }
    s.slot = -1;
    s.userNumber = 0;
    return status;
}

int PxFindUserSlot(const uint8_t* image, uint32_t size, bool oldForm, uint16_t userNumber) {
    const PxControlLayout& l = PxControlLayoutOf(oldForm);
    if (size < l.headerBytes) return -1;
    const uint32_t count = SlotCount(image, l);
    for (uint32_t i = 0; i < count; ++i)
        if (bytes::Get16(image + l.slotsAt + i * kSlotSize + 16) == userNumber) return static_cast<int>(i);
    return -1;
}

int PxIsOwnerAlive(uint16_t userNumber, char* name) {
    PxNetState& s = PxNet();
    if (name) name[0] = 0;
    if (!s.control) return 1;
    const PxControlLayout& l = PxControlLayoutOf(s.oldForm);
    std::vector<uint8_t> image(l.headerBytes, 0);
    if (const int r = PxLockGuardByte(s.control, 0); r != 0) return r;
    if (PxReadAt(s.control, 0, image.data(), l.headerBytes) != l.headerBytes) {
        PxUnlockByte(s.control, 0);
        return PxFail(2261, kPxIoError);
    }
    const uint32_t count = SlotCount(image.data(), l);
    int found = -1;
    for (uint32_t i = 0; i < count && found < 0; ++i)
        if (static_cast<int>(i) != s.slot &&
            bytes::Get16(image.data() + l.slotsAt + i * kSlotSize + 16) == userNumber)
            found = static_cast<int>(i);
    int alive = 0;
    if (found >= 0) {
        const uint32_t probe = PxLivenessByte(s.oldForm, found, userNumber);
        const int r = PxLockByte(s.control, probe);
        if (r == 0) PxUnlockByte(s.control, probe);
        else if (r == kLockViolation) alive = 1;
        else alive = PxFail(2262, kPxLockFailed);
        if (alive == 1 && name)
            std::snprintf(name, 16, "%.15s", reinterpret_cast<const char*>(image.data() + l.slotsAt + found * kSlotSize));
    }
    PxUnlockByte(s.control, 0);
    return alive;
}

}  // namespace lqpdx
