// The DOCINFO record by file version.
#include "docinfo.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "doc_file.h"
#include "doc_layout.h"

namespace docrecords {

namespace {

// Hook shared by the whole process; while it is null, DocInfoRead leaves the passwords of old
// files in the case they were stored in.
PasswordUpperCaser g_upperCaser = nullptr;

inline constexpr uint16_t kOptionPref839 = 0x0400;
inline constexpr uint16_t kOptionToggledOld = 0x4000;
inline constexpr uint16_t kOption590 = 0x0080;
inline constexpr uint16_t kOption589 = 0x0040;
// Works in reverse of the two bits above: it is set when preference 582 is off or cannot be read.
inline constexpr uint16_t kOptionNot582 = 0x0100;
inline constexpr uint16_t kOptionKeepPath = 0x1000;
inline constexpr uint16_t kOptionNeedsKeepPath = 0x0800;
inline constexpr uint32_t kDwordOldDefault = 0x00000001;
inline constexpr uint32_t kDwordFindKept = 0x00000010;

// Gives the seven counts in their file order, so both readers and the writer share one sequence;
// changing the order here changes the format. The index must be 0 to 6, as nothing checks it.
uint16_t* Counts(DocInfo& info, int i) {
    uint16_t* counts[] = {&info.tableCount,      &info.joinCount,   &info.viewCount, &info.macroCount,
                          &info.connectionCount, &info.formatCount, &info.findCount};
    return counts[i];
}

int CheckCounts(const DocInfo& info) {
    return info.tableCount > kMaxTables ? -1 : 0;
}

// Files up to 0x80000004: {path text, counts from byte 80, three counters}.
int ReadFixedBlock(uint32_t payloadLength, DocInfo* info) {
    // The block is 100 bytes: 80 of path text, then seven counts and three view-kind counters of
    // two bytes each.
    if (payloadLength < kFixedBlockSize) return -1;
    uint8_t block[kFixedBlockSize];
    uint32_t n = kFixedBlockSize;
    int status = DocReadBytes(block, &n);
    if (status == 0 && n != kFixedBlockSize) status = -1;
    if (status != 0) return status;
    std::memcpy(info->path, block, kFixedBlockCountsAt);
    // The text may fill its 80 bytes without a terminator, so the last byte is forced to zero.
    info->path[kFixedBlockCountsAt - 1] = 0;
    const uint8_t* at = block + kFixedBlockCountsAt;
    for (int i = 0; i < 7; ++i, at += 2) *Counts(*info, i) = bytes::Get16(at);
    for (int i = 0; i < 3; ++i, at += 2) info->viewKinds[i] = bytes::Get16(at);
    // No current view is read from the block, so the number of views is used instead.
    info->currentView = info->viewCount;
    // The rest of an over-long block is skipped.
    for (uint32_t rest = payloadLength - kFixedBlockSize; status == 0 && rest; --rest) {
        uint8_t skip = 0;
        status = DocReadU8(&skip);
    }
    return status != 0 ? status : CheckCounts(*info);
}

}  // namespace

// The 42 fixed bytes are seven counts (14), eight view kinds (16), four single words (8) and the
// option dword (4). The password has no length word, so only its own bytes are added.
uint32_t DocInfoSize(const DocInfo& info) {
    return DocStringSize(info.path) + info.passwordLength + kDocInfoFixedPayload;
}

// The first failing step stops the writing and its status is returned. The field order must match
// DocInfoRead, and the bytes written must add up to DocInfoSize, which DocBeginRecord is given
// beforehand.
int DocInfoWrite(const DocInfo& info) {
    if (info.passwordLength > kDocInfoPasswordMax) return -2;
    int status = DocBeginRecord(DocInfoSize(info), docfile::kRecDocInfo);
    if (status == 0) status = DocWriteString(info.path);
    // Counts needs a record it can point into, so the const one is copied.
    DocInfo copy = info;
    for (int i = 0; status == 0 && i < 7; ++i) status = DocWriteU16(*Counts(copy, i));
    for (int i = 0; status == 0 && i < 8; ++i) status = DocWriteU16(info.viewKinds[i]);
    if (status == 0) status = DocWriteU16(info.documentWord);
    if (status == 0) status = DocWriteU16(info.optionWord);
    if (status == 0) status = DocWriteU32(info.optionDword);
    if (status == 0) status = DocWriteU16(info.currentView);
    if (status == 0) status = DocWriteU16(info.findNumber);
    if (status == 0 && info.passwordLength) status = DocWriteBytes(info.password, info.passwordLength);
    std::memset(copy.password, 0, sizeof copy.password);
    return status;
}

// Values go straight into info, so a failure leaves it partly filled. A file of version
// 0x80000010, for example, has four view kinds and the option word, but no document word, option
// dword or find number.
int DocInfoRead(uint32_t payloadLength, uint32_t version, DocInfo* info) {
    if (!info) return -1;
    if (version <= kVersionFixedDocInfo) return ReadFixedBlock(payloadLength, info);
    int status = DocReadString(info->path, sizeof info->path);
    for (int i = 0; status == 0 && i < 7; ++i) status = DocReadU16(Counts(*info, i));
    // Later tests override earlier ones, so they must stay in rising order of version.
    int kinds = 3;
    if (version >= kVersionViewKind4) kinds = 4;
    if (version >= kVersionViewKind5) kinds = 5;
    if (version >= kVersionViewKind67) kinds = 7;
    if (version >= kVersionViewKind8) kinds = 8;
    for (int i = 0; status == 0 && i < kinds; ++i) status = DocReadU16(&info->viewKinds[i]);
    if (status == 0 && version >= kVersionDocumentWord) status = DocReadU16(&info->documentWord);
    if (status == 0 && version >= kVersionOptionWord) status = DocReadU16(&info->optionWord);
    if (status == 0 && version >= kVersionOptionDword) status = DocReadU32(&info->optionDword);
    if (status == 0) status = DocReadU16(&info->currentView);
    if (status == 0 && version >= kVersionFindNumber) status = DocReadU16(&info->findNumber);
    if (status != 0) return status;
    if (version >= kVersionPassword) {
        // The record does not state the password's length: whatever is left after the other fields
        // is the password, which is why it must be read last.
        const int32_t left = DocContext().remaining;
        const uint32_t rest = left > 0 ? static_cast<uint32_t>(left) : 0;
        if (rest > kDocInfoPasswordMax) return -1;
        uint32_t n = rest;
        if (n) status = DocReadBytes(info->password, &n);
        if (status == 0 && n != rest) status = -1;
        if (status != 0) return status;
        info->passwordLength = static_cast<uint8_t>(rest);
        if (version <= kVersionMixedCasePassword && g_upperCaser && rest)
            g_upperCaser(info->password, info->passwordLength);
    }
    return CheckCounts(*info);
}

void DocInfoSetPasswordUpperCaser(PasswordUpperCaser upper) { g_upperCaser = upper; }

// Call this once per load, after DocInfoRead: for old files bit 0x4000 is flipped, not set, so a
// second call would undo it. A null preference function counts as every preference being off.
void DocInfoApplyLoadRules(DocInfo* info, uint32_t version, DocInfoPreference preference) {
    auto pref = [&](int n) { return preference && preference(n) != 0; };
    if (version < kVersionPref839Option) {
        if (pref(839)) info->optionWord |= kOptionPref839;
        info->optionWord ^= kOptionToggledOld;
    }
    if (version < kVersionPrefOptions) {
        if (pref(590)) info->optionWord |= kOption590;
        if (pref(589)) info->optionWord |= kOption589;
        if (!pref(582)) info->optionWord |= kOptionNot582;
    }
    if (version < kVersionOptionDword) info->optionDword |= kDwordOldDefault;
    // Applies to every version: 0x0800 survives only beside 0x1000, so 0x1800 stays and 0x0800
    // alone is cleared.
    if (!(info->optionWord & kOptionKeepPath)) info->optionWord &= static_cast<uint16_t>(~kOptionNeedsKeepPath);
    if (version < kVersionFindNumber || !(info->optionDword & kDwordFindKept)) info->findNumber = 0;
}

// A null real path counts as empty. The copy is cut to capacity - 1 characters, so "abcdefg" with
// capacity 5 becomes "abcd", while the result compares the full paths.
bool DocInfoApplyPathRule(const DocInfo& info, const char* realPath, char* documentPath, uint32_t capacity) {
    const char* real = realPath ? realPath : "";
    const bool keepStored = (info.optionWord & kOptionKeepPath) != 0;
    if (documentPath && capacity) {
        const char* chosen = keepStored ? info.path : real;
        const size_t n = std::min<size_t>(std::strlen(chosen), capacity - 1);
        std::memcpy(documentPath, chosen, n);
        documentPath[n] = '\0';
    }
    return !keepStored && std::strcmp(info.path, real) != 0;
}

}  // namespace docrecords
