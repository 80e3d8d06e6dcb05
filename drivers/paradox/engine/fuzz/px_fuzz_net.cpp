/*
 * Feeds fuzz bytes to the lock and control file readers by first arranging a login state they can
 * work against. Lock images are handled in memory, while the two kinds of file are written to a
 * scratch directory, read through the ordinary calls and then deleted. The login state behind
 * PxNet() is shared by these paths, so the image and lock directory runs save it, play a user and
 * put it back. The seed builder makes its inputs with the same lock calls, in the layout that the
 * selector switch takes apart.
 */
#include "px_fuzz_net.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "px_files.h"
#include "px_lock_dir.h"
#include "px_lock_entries.h"
#include "px_net_control.h"

using namespace lqpdx;

namespace {

// The process id keeps parallel fuzz processes out of each other's files. The path ends in a
// slash, so callers append file names directly, and a directory left over from an earlier run is
// simply used again.
std::string FuzzDir() {
    const char* dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir ? dir : "/tmp") + "/pxnet" + std::to_string(getpid()) + "/";
    mkdir(path.c_str(), 0700);
    return path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
}

// The login state of a user, without a control file: every other owner
// counts as alive.
PxNetState& PlayUser(const char* name, uint16_t number, int slot) {
    PxNetState& s = PxNet();
    std::snprintf(s.user, sizeof s.user, "%s", name);
    s.userNumber = number;
    s.slot = slot;
    s.control = nullptr;
    return s;
}

// Plays user 1 against whatever the image holds; no control file is open,
// so every other owner counts as alive.
void FuzzImage(bool oldForm, const uint8_t* data, size_t size) {
    PxLockImage image;
    image.oldForm = oldForm;
    // A short input fills just the front of the image, and one longer than kLockImageSize is cut
    // off.
    std::memcpy(image.bytes, data, size < kLockImageSize ? size : kLockImageSize);
    const PxNetState saved = PxNet();
    PlayUser("fuzz", 1, 0);
    PxTableLockState table;
    char owner[16];
    // The last input byte picks a record from 0 to 39, so a byte of 85 gives record 5. Inputs of
    // four bytes or fewer use record 1.
    const uint32_t record = size > 4 ? data[size - 1] % 40u : 1u;
    PxRecordLockInImage(&image, &table, 1, record, owner);
    PxRecordLockInImage(&image, &table, 4, record + 1, owner);
    PxCheckRecordChange(image, 0, record, owner);
    PxPlaceNamedLock(&image, 4, "X02", owner);
    PxPlaceNamedLock(&image, 8, "X02", owner);
    PxReleaseNamedLock(&image, 4, "X02");
    PxPlaceTableLock(&image, &table, 4, owner);
    uint32_t at = 0;
    if (PxAddPositionEntry(&image, &at) == 0) PxSetPosition(&image, at, {record + 30, 1, 0});
    PxShiftLocks(&image, 1, {record, 1, 0});
    PxShiftLocks(&image, 2, {record + 2, 1, 0});
    uint32_t translated = 0;
    if (PxFindOwnPosition(image, &at) == 0) PxLookupPosition(image, at, record + 30, &translated);
    PxRecordLockInImage(&image, &table, 2, record, owner);
    // Removing the entries comes last, so that it meets whatever the locks, shifts and position
    // entry above left behind.
    PxRemoveOwnEntries(&image, &table);
    PxNet() = saved;
}

void FuzzDirectoryFile(const uint8_t* data, size_t size) {
    const std::string dir = FuzzDir();
    WriteFile(dir + "PDOXUSRS.LCK", data, size);
    const PxNetState saved = PxNet();
    PxNetState& s = PlayUser("fuzz", 1, 0);
    // The directory name and stamp are cut from the same bytes that were written to the file, so
    // the login state agrees with it. The name starts at offset 110 and ends at a zero byte, after
    // 127 bytes or at the end of the input, whichever comes first.
    s.directory = size > 111 ? std::string(reinterpret_cast<const char*>(data + 110), strnlen(reinterpret_cast<const char*>(data + 110), size - 110 < 127 ? size - 110 : 127)) : "";
    // The stamp is little-endian. The top byte is widened to unsigned before its shift, because
    // shifting it as an int could reach the sign bit.
    s.stamp = size >= 273 ? static_cast<uint32_t>(data[269] | data[270] << 8 | data[271] << 16 | static_cast<uint32_t>(data[272]) << 24) : 0;
    const std::string table = dir + "T.DB";
    if (PxJoinLockDir(table, 0) == 0) {
        PxLockImage image;
        PxHeldBlock held;
        if (PxHoldLockBlock(table, 0, &image, &held) == 0) {
            char owner[16];
            PxTableLockState state;
            PxRecordLockInImage(&image, &state, 1, 3, owner);
            PxReleaseLockBlock(table, &image, held, true);
        }
        PxLeaveLockDir(table);
    }
    PxNet() = saved;
    // The directory must be empty before rmdir can remove it, so both lock files go first.
    PxDeleteFile(dir + "PDOXUSRS.LCK");
    PxDeleteFile(dir + "PARADOX.LCK");
    rmdir(dir.c_str());
}

void FuzzControlFile(bool oldForm, const uint8_t* data, size_t size) {
    const std::string dir = FuzzDir();
    WriteFile(dir + PxControlFileName(oldForm), data, size);
    if (PxNetLogin("fuzz", dir.c_str(), oldForm) == 0) {
        PxIsOwnerAlive(2);
        // The input length, cut to 16 bits, serves as a second owner number that varies from input
        // to input.
        PxIsOwnerAlive(static_cast<uint16_t>(size));
        PxNetLogout();
    }
    PxDeleteFile(dir + PxControlFileName(oldForm));
    rmdir(dir.c_str());
}

}  // namespace

int PxFuzzNetOne(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // A first byte of 7 gives kind 2. Kinds 3 and 4 share the default branch, where 4 means the
    // old form.
    const uint8_t kind = data[0] % 5;
    ++data;
    --size;
    switch (kind) {
        case 0: FuzzImage(false, data, size); break;
        case 1: FuzzImage(true, data, size); break;
        case 2: FuzzDirectoryFile(data, size); break;
        default: FuzzControlFile(kind == 4, data, size); break;
    }
    return 0;
}

std::vector<std::vector<uint8_t>> PxFuzzNetSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const PxNetState saved = PxNet();
    PlayUser("seed", 2, 1);
    for (bool oldForm : {false, true}) {
        PxLockImage image;
        if (oldForm) PxInitOldLockImage(&image, "/net/");
        else PxInitNewLockBlock(&image, 2);
        PxTableLockState table;
        char owner[16];
        for (uint32_t n = 1; n <= 5; ++n) PxRecordLockInImage(&image, &table, 1, n, owner);
        PxPlaceNamedLock(&image, 4, "X02", owner);
        uint32_t at = 0;
        if (PxAddPositionEntry(&image, &at) == 0) PxSetPosition(&image, at, {40, 1, 0});
        std::vector<uint8_t> seed{static_cast<uint8_t>(oldForm ? 1 : 0)};
        // The seed ends 16 bytes after the used part of the image, which keeps it much shorter
        // than a whole image when few entries are set.
        seed.insert(seed.end(), image.bytes, image.bytes + PxUsedEnd(image) + 16);
        seeds.push_back(seed);
    }
    PxNet() = saved;
    {
        const std::string dir = FuzzDir();
        // The state was restored just above, so the directory and stamp for the new lock file are
        // set afresh here and undone at the end of the block.
        PxNet().directory = dir;
        PxNet().stamp = 7;
        if (PxCreateLockDirFile(dir, false) == 0) {
            std::vector<uint8_t> seed{2};
            if (FILE* in = std::fopen((dir + "PDOXUSRS.LCK").c_str(), "rb")) {
                uint8_t buffer[4096];
                const size_t got = std::fread(buffer, 1, sizeof buffer, in);
                seed.insert(seed.end(), buffer, buffer + got);
                std::fclose(in);
            }
            seeds.push_back(seed);
        }
        PxDeleteFile(dir + "PDOXUSRS.LCK");
        rmdir(dir.c_str());
        PxNet() = saved;
    }
    for (bool oldForm : {false, true}) {
        const PxControlLayout& l = PxControlLayoutOf(oldForm);
        // Every file offset is shifted by one for the selector byte, so seed[1 + 4] is byte 4 of
        // the control file.
        std::vector<uint8_t> seed(1 + l.fileSize, 0);
        seed[0] = static_cast<uint8_t>(oldForm ? 4 : 3);
        seed[1] = l.formByte;
        seed[1 + 4] = 2;  // two slots
        for (int i = 0; i < 2; ++i) {
            uint8_t* slot = seed.data() + 1 + l.slotsAt + i * kSlotSize;
            std::snprintf(reinterpret_cast<char*>(slot), 16, "u%d", i);
            // Slot 0 becomes user "u0" with number 1 and bit value 1, slot 1 becomes "u1" with
            // number 2 and bit value 2.
            slot[16] = static_cast<uint8_t>(i + 1);
            slot[18] = static_cast<uint8_t>(1u << i);
        }
        seeds.push_back(seed);
    }
    return seeds;
}
