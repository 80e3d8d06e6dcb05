#include "px_lock_byname.h"

#include <cctype>

#include "px_lock_dir.h"
#include "px_lock_entries.h"
#include "px_net_control.h"
#include "px_net_locks.h"
#include "px_status.h"

namespace lqpdx {
namespace {

// The target name: the extension, upper case, at most 3 characters. The
// path itself keeps its case (this system's file names are case-sensitive).
std::string TargetOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1, 3);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

int PxLockByName(const std::string& filePath, int action, int kind, char* owner) {
    if ((action != 1 && action != 2) || (kind != 1 && kind != 2 && kind != 4 && kind != 8))
        return PxFail(21101, kPxBadArgument);
    if (!PxLoggedIn()) return PxFail(21103, kPxBadDefinition);
    const bool oldForm = PxNet().oldForm;
    const std::string target = TargetOf(filePath);
    if (action == 1) {
        const int r = oldForm ? PxAddDirLockOld(filePath) : PxJoinLockDir(filePath, kWaitMode);
        if (r != 0) return r;
    }
    auto unregister = [&] { oldForm ? PxRemoveDirLockOld(filePath) : PxLeaveLockDir(filePath); };
    PxLockImage image;
    HANDLE oldFile = nullptr;
    PxHeldBlock held;
    const int h = oldForm ? PxOpenLockFileOld(PxTableLockPath(filePath), kWaitMode, &image, &oldFile)
                          : PxHoldLockBlock(filePath, kWaitMode, &image, &held);
    if (h != 0) {
        if (action == 1) unregister();
        // Nothing was placed from here: the directory is not even joined.
        return action == 2 && h == kPxInvalidContext ? PxFail(21122, kPxNotFound) : h;
    }
    int status = action == 1 ? PxPlaceNamedLock(&image, kind, target.c_str(), owner)
                             : PxReleaseNamedLock(&image, kind, target.c_str());
    const int w = oldForm ? PxWriteLockFileOld(PxTableLockPath(filePath), oldFile, &image)
                          : PxReleaseLockBlock(filePath, &image, held, image.dirty);
    if (status == 0) status = w;
    // A release gives back the registration its place made; so does a place
    // that did not take.
    if ((action == 2) == (status == 0)) unregister();
    return status;
}

int PxLockMemberFile(const std::string& tablePath, const std::string& ext, int action, int kind, char* owner) {
    if (!PxLoggedIn()) return PxFail(21104, -28);
    std::string path = tablePath;
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) path.resize(dot);
    return PxLockByName(path + "." + ext, action, kind, owner);
}

}  // namespace lqpdx
