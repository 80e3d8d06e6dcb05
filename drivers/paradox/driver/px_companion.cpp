// The companion file: created beside a table at its first open, opened for
// each operation and closed at once so that other users' changes are seen,
// checked against the table's columns once per attach.
#include "px_companion.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "byte_order.h"
#include "platform/win_profile.h"
#include "px_driver_state.h"
#include "px_table.h"

namespace lqpdx {
namespace {

// Keeps per-table extras in a file laid out as a fixed header (version, column count, flags,
// passwords), then one descriptor per column, then one sequence entry per column. CompanionOpen
// finds or creates the file, has it checked and leaves its descriptor in the handle. The read,
// write and lock functions work on that descriptor at computed offsets, so they need a successful
// CompanionOpen before them and CompanionClose after. CompanionUpgrade stands apart: it opens the
// file itself and rewrites older layouts in the current one.
constexpr int kErrTooManyFiles = -5015;

std::string CompanionPath(const PxTableHandle& t) {
    std::string stem = t.head.tableName;
    const size_t slash = stem.find_last_of('/');
    const size_t dot = stem.find_last_of('.');
    // A dot before the last slash belongs to a directory: /data.v2/ORDERS has no extension and
    // keeps its whole name.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.resize(dot);
    struct stat st;
    const std::string lower = stem + ".vmx";
    // The lower-case name is used only when it exists alone. With neither file there the result is
    // .VMX, the name a new companion gets.
    if (stat((stem + ".VMX").c_str(), &st) != 0 && stat(lower.c_str(), &st) == 0) return lower;
    return stem + ".VMX";
}

// A short transfer counts as failure, so a truncated file is reported and not taken for data. The
// file position is neither used nor moved.
bool ReadAt(int fd, size_t offset, void* out, size_t size) {
    return pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool WriteAt(int fd, size_t offset, const void* in, size_t size) {
    return pwrite(fd, in, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

std::vector<uint8_t> TableDescriptors(const PxTableHandle& t) {
    std::vector<uint8_t> bytes(t.fields.size() * kDescriptorBytes);
    for (size_t i = 0; i < t.fields.size(); ++i) DescriptorToBytes(t.fields[i], bytes.data() + i * kDescriptorBytes);
    return bytes;
}

// The language code of the user's settings (three letters).
void LanguageCode(uint8_t out[3]) {
    char code[16] = {};
    GetProfileStringA("intl", "sLanguage", "enu", code, sizeof code);
    for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(code[i]);
}

// Writes a new companion file: header (version 4, text as OEM, no
// passwords), the table's descriptors and one empty sequence entry per
// column. A half-written file is removed.
int CompanionCreate(PxTableHandle* t, const std::string& path) {
    if (!t->mayCreateCompanion) return kErrNoCompanion;
    // O_EXCL makes this fail if another user created the file since the first try to open it, so
    // that file is not overwritten.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return kErrNoCompanion;
    std::vector<uint8_t> file(kCompanionDescriptorsAt, 0);
    bytes::Put16(file.data(), kCompanionVersion);
    bytes::Put16(file.data() + 4, static_cast<uint16_t>(t->fields.size()));
    LanguageCode(file.data() + kLanguageAt);
    // The character set the table's header named, kept from now on.
    if (t->ansiText) bytes::Put32(file.data() + kCompanionFlagsAt, kCompanionAnsiBit);
    const std::vector<uint8_t> descriptors = TableDescriptors(*t);
    file.insert(file.end(), descriptors.begin(), descriptors.end());
    // With all bytes 0xFF the column word of an entry reads 65535, which marks it as holding no
    // sequence.
    file.insert(file.end(), t->fields.size() * kSequenceEntryBytes, 0xFF);
    if (!WriteAt(fd, 0, file.data(), file.size())) {
        close(fd);
        unlink(path.c_str());
        return kErrNoCompanion;
    }
    t->companionFd = fd;
    return 0;
}

// Compares the file's descriptors with the table's: a column that changed
// outside the system loses its sequence; a file of another column count is
// rewritten for the table. A read-only file that would need rewriting makes
// the companion unusable.
int CompanionVerify(PxTableHandle* t) {
    const int fd = t->companionFd;
    uint8_t header[kCompanionHeaderSize];
    if (!ReadAt(fd, 0, header, sizeof header)) return kErrCompanionHeader;
    const uint16_t version = bytes::Get16(header);
    const size_t c = bytes::Get16(header + 4);
    // Checked before the count is used to size buffers and compute offsets.
    if (c == 0 || c > 255) return kErrCompanionHeader;
    if (version < kCompanionVersion) return kErrCompanionOld;
    t->ansiText = (bytes::Get32(header + kCompanionFlagsAt) & kCompanionAnsiBit) != 0;
    const size_t n = t->fields.size();
    const size_t common = std::min(c, n);
    std::vector<uint8_t> stored(c * kDescriptorBytes);
    // Sized for the table and filled with 0xFF, so columns the file does not know yet start
    // without a sequence.
    std::vector<uint8_t> entries(n * kSequenceEntryBytes, 0xFF);
    // Entries are found behind the file's own c descriptors, not the table's n; using n would read
    // from the wrong place whenever the counts differ.
    if (!ReadAt(fd, kCompanionDescriptorsAt, stored.data(), stored.size()) ||
        !ReadAt(fd, kCompanionDescriptorsAt + c * kDescriptorBytes, entries.data(), common * kSequenceEntryBytes))
        return kErrCompanionRead;
    const std::vector<uint8_t> mine = TableDescriptors(*t);
    bool changed = c < n;
    for (size_t i = 0; i < common; ++i) {
        const uint8_t* a = stored.data() + i * kDescriptorBytes;
        const uint8_t* b = mine.data() + i * kDescriptorBytes;
        char nameA[34] = {}, nameB[34] = {};
        std::memcpy(nameA, a + 12, 33);
        std::memcpy(nameB, b + 12, 33);
        // The first 12 bytes are value type, length and decimals and must match exactly; names
        // match regardless of case. Later parts, such as position and flags, are not compared, so
        // a difference there costs no sequence.
        if (std::memcmp(a, b, 12) != 0 || strcasecmp(nameA, nameB) != 0) {
            changed = true;
            bytes::Put16(entries.data() + i * kSequenceEntryBytes, kNoSequenceColumn);
        }
    }
    if (changed || c != n) {
        // Returns 0 with the mark set; CompanionOpen sees the mark, closes the file and answers
        // kErrNoCompanion, now and on later calls.
        if (t->companionReadOnly) {
            t->companionUnusable = true;
            return 0;
        }
        // The entries move along with the descriptors: when a file of 5 columns meets a table of
        // 3, they go from behind the fifth descriptor to behind the third.
        if (!WriteAt(fd, kCompanionDescriptorsAt, mine.data(), mine.size()) ||
            !WriteAt(fd, kCompanionDescriptorsAt + mine.size(), entries.data(), entries.size()))
            return kErrCompanionWrite;
        if (c != n) {
            bytes::Put16(header + 4, static_cast<uint16_t>(n));
            if (!WriteAt(fd, 0, header, sizeof header)) return kErrCompanionWrite;
            // Cuts off what a longer file leaves behind the last entry.
            if (ftruncate(fd, static_cast<off_t>(kCompanionDescriptorsAt + mine.size() + entries.size())) != 0)
                return kErrCompanionWrite;
        }
    }
    return 0;
}

// One column record of a version-3 (51 bytes) or older (47 bytes) file as
// a descriptor; the record's position becomes the value slot.
void UpgradeColumn(const uint8_t* old, bool version3, uint32_t position, uint8_t out[kDescriptorBytes]) {
    std::memset(out, 0, kDescriptorBytes);
    bytes::Put32(out, bytes::Get16(old));
    bytes::Put32(out + 4, bytes::Get16(old + 2));
    // Widened with its sign: a stored 0xFFFF is -1 and must become 0xFFFFFFFF, not 65535.
    bytes::Put32(out + 8, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(bytes::Get16(old + 4)))));
    std::memcpy(out + 12, old + 6, 33);
    out[44] = 0;
    bytes::Put32(out + 45, bytes::Get16(old + 39));
    bytes::Put32(out + 49, position);
    bytes::Put32(out + 53, bytes::Get16(old + 43));
    bytes::Put32(out + 57, bytes::Get16(old + 45));
    // Records older than version 3 end at byte 47, so there are no flags to read.
    bytes::Put32(out + 61, version3 ? bytes::Get32(old + 47) : 0);
}

// A 28-byte sequence entry of an older file in the 32-byte form.
void UpgradeEntry(const uint8_t* old, uint8_t out[kSequenceEntryBytes]) {
    std::memset(out, 0, kSequenceEntryBytes);
    bytes::Put16(out, bytes::Get16(old));
    // This word and the one at 20 grow from 2 to 4 bytes, which accounts for the step from 28 to
    // 32 and shifts what follows them.
    bytes::Put32(out + 2, bytes::Get16(old + 2));
    std::memcpy(out + 6, old + 4, 16);  // next, maximum, minimum, increment
    bytes::Put32(out + 22, bytes::Get16(old + 20));
    std::memcpy(out + 26, old + 22, 6);
}

// 0 means an unknown level. It cannot be a real place, since the version word lies there, and the
// callers turn it into kErrIndexKind.
size_t PasswordOffset(int level) {
    return level == 1 ? kReadOnlyPasswordAt : level == 2 ? kFullPasswordAt : 0;
}

}  // namespace

// Writes each field at a fixed offset, some of them unaligned, so the file does not depend on how
// the compiler lays out the struct. CompanionVerify compares these bytes by position, so an offset
// changed here must change there and in UpgradeColumn too.
void DescriptorToBytes(const FieldDescriptor& d, uint8_t out[kDescriptorBytes]) {
    std::memset(out, 0, kDescriptorBytes);
    bytes::Put32(out, d.valueType);
    bytes::Put32(out + 4, d.declaredLength);
    bytes::Put32(out + 8, d.decimals);
    std::memcpy(out + 12, d.name, sizeof d.name);
    out[44] = 0;
    bytes::Put32(out + 45, d.nativePosition);
    bytes::Put32(out + 49, d.valueSlot);
    bytes::Put32(out + 53, d.driverWord1);
    bytes::Put32(out + 57, d.driverWord2);
    bytes::Put32(out + 61, d.flags);
}

// Does nothing if the file is already open. On failure no descriptor stays in the handle, so a
// caller has to close only after a result of 0.
int CompanionOpen(PxTableHandle* t) {
    if (t->companionUnusable) return kErrNoCompanion;
    if (t->companionFd >= 0) return 0;
    const std::string path = CompanionPath(*t);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            if (const int r = CompanionCreate(t, path); r != 0) return r;
            t->companionVerified = true;  // written from the table just now
            return 0;
        }
        if (error == EMFILE || error == ENFILE) return kErrTooManyFiles;
        // Only a refusal of write access leads to the read-only try; other errors end here.
        if (error != EACCES && error != EROFS && error != EPERM) return kErrNoCompanion;
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return kErrNoCompanion;
        // Must be set before CompanionVerify runs, which would otherwise try to rewrite a file it
        // cannot write.
        t->companionReadOnly = true;
    }
    t->companionFd = fd;
    if (t->companionVerified) return 0;
    const int r = CompanionVerify(t);
    if (r != 0 || t->companionUnusable) {
        CompanionClose(t);
        return r != 0 ? r : kErrNoCompanion;
    }
    t->companionVerified = true;
    return 0;
}

// A one-byte region lock far beyond the data, so that readers are never
// blocked: open-file-description locks, which belong to this open of the
// file (two handles in one process exclude each other too) and end with it.
int CompanionLock(PxTableHandle* t) {
    // The braces zero l_pid as well, which open-file-description locks require.
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(kCompanionLockAt);
    region.l_len = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // F_OFD_SETLK returns at once instead of waiting, so the loop can give up after 500 ms. EAGAIN
    // and EACCES mean someone else holds the region; other errors are not retried.
    while (fcntl(t->companionFd, F_OFD_SETLK, &region) != 0) {
        if (errno == EBADF) return 0;  // opened read-only: nothing is written under the lock
        if (errno != EAGAIN && errno != EACCES) return kErrCompanionLocked;
        if (std::chrono::steady_clock::now() >= deadline) return kErrCompanionLocked;
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // the holder is between two transfers
    }
    return 0;
}

void CompanionUnlock(PxTableHandle* t) {
    struct flock region {};
    region.l_type = F_UNLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(kCompanionLockAt);
    region.l_len = 1;
    fcntl(t->companionFd, F_OFD_SETLK, &region);
}

// Closing also ends a lock still held through this descriptor. -1 is what CompanionOpen takes as
// not open.
void CompanionClose(PxTableHandle* t) {
    if (t->companionFd >= 0) close(t->companionFd);
    t->companionFd = -1;
}

int CompanionReadFlags(PxTableHandle* t, uint32_t* flags) {
    uint8_t word[4];
    if (!ReadAt(t->companionFd, kCompanionFlagsAt, word, sizeof word)) return kErrCompanionRead;
    *flags = bytes::Get32(word);
    return 0;
}

// Replaces the whole word, character set bit included, so a caller changing one flag has to read
// the word first. The handle's ansiText is not updated here.
int CompanionWriteFlags(PxTableHandle* t, uint32_t flags) {
    uint8_t word[4];
    bytes::Put32(word, flags);
    return WriteAt(t->companionFd, kCompanionFlagsAt, word, sizeof word) ? 0 : kErrCompanionWrite;
}

int CompanionReadPassword(PxTableHandle* t, int level, uint8_t out[17]) {
    const size_t at = PasswordOffset(level);
    if (at == 0) return kErrIndexKind;
    return ReadAt(t->companionFd, at, out, 17) ? 0 : kErrCompanionHeader;
}

int CompanionWritePassword(PxTableHandle* t, int level, const uint8_t in[17]) {
    const size_t at = PasswordOffset(level);
    if (at == 0) return kErrIndexKind;
    return WriteAt(t->companionFd, at, in, 17) ? 0 : kErrCompanionTransfer;
}

int CompanionUpgrade(PxTableHandle* t) {
    const int fd = open(CompanionPath(*t).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;  // nothing to upgrade
    uint8_t header[kCompanionHeaderSize];
    int r = 0;
    if (!ReadAt(fd, 0, header, sizeof header)) r = kErrCompanionHeader;
    const uint16_t version = bytes::Get16(header);
    const size_t c = bytes::Get16(header + 4);
    if (r == 0 && version >= kCompanionVersion) {
        close(fd);
        return 0;
    }
    const bool version3 = version == 3;
    const size_t recordSize = version3 ? 51 : 47, oldEntrySize = 28;
    // The whole old body is read before anything is written, because the new records are larger
    // and would overwrite old ones not yet converted. The file only grows, so nothing has to be
    // cut off.
    std::vector<uint8_t> old(c * (recordSize + oldEntrySize));
    if (r == 0 && (c == 0 || c > 255 || !ReadAt(fd, kCompanionDescriptorsAt, old.data(), old.size())))
        r = kErrCompanionHeader;
    if (r == 0) {
        std::vector<uint8_t> body(c * (kDescriptorBytes + kSequenceEntryBytes));
        for (size_t i = 0; i < c; ++i) {
            UpgradeColumn(old.data() + i * recordSize, version3, static_cast<uint32_t>(i), body.data() + i * kDescriptorBytes);
            UpgradeEntry(old.data() + c * recordSize + i * oldEntrySize,
                         body.data() + c * kDescriptorBytes + i * kSequenceEntryBytes);
        }
        bytes::Put16(header, kCompanionVersion);
        bytes::Put16(header + 2, 0);
        if (!WriteAt(fd, 0, header, sizeof header) || !WriteAt(fd, kCompanionDescriptorsAt, body.data(), body.size()))
            r = kErrCompanionTransfer;
    }
    close(fd);
    return r;
}

// Counts descriptors by the table's columns, which fits the file only after CompanionVerify has
// made both counts agree. The column is not checked and must be below the field count.
static size_t EntryOffset(const PxTableHandle& t, size_t column) {
    return kCompanionDescriptorsAt + t.fields.size() * kDescriptorBytes + column * kSequenceEntryBytes;
}

// The 0xFF filling makes the entry read as having no sequence if nothing could be read.
int CompanionReadEntry(PxTableHandle* t, size_t column, uint8_t out[kSequenceEntryBytes]) {
    std::memset(out, 0xFF, kSequenceEntryBytes);
    return ReadAt(t->companionFd, EntryOffset(*t, column), out, kSequenceEntryBytes) ? 0 : kErrCompanionTransfer;
}

int CompanionWriteEntry(PxTableHandle* t, size_t column, const uint8_t in[kSequenceEntryBytes]) {
    return WriteAt(t->companionFd, EntryOffset(*t, column), in, kSequenceEntryBytes) ? 0 : kErrCompanionTransfer;
}

}  // namespace lqpdx
